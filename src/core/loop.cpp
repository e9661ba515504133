// The command loop, execute_key with its refusals and the automatic flush.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/core.h"
#include "data/data.h"
#include "display/display.h"
#include "files/files.h"
#include "terminal/terminal.h"
#include "windows/window.h"

int this_command_flags = 0;
int last_command_flags = 0;
modcount_t modification_count = 0;
modcount_t auto_save_threshold = 500;
modcount_t auto_save_enabled = 0;
uint8_t search_prompt_active = 0;
uint8_t replace_prompt_active = 0;
int loading_arguments = 0;
int insert_mode = 1;
void (*after_each_command)(const COMMAND* cp) = nullptr;

namespace {

bool is_digit_key(keycode_t k) { return k >= '0' && k <= '9'; }

bool macro_busy() { return macro_record_ptr != nullptr || macro_play_ptr != nullptr; }

// The argument wraps around like the int it lives in; no overflow checks.
arg_t wrap(uint32_t v) { return static_cast<arg_t>(v); }

#ifdef QUIB_CHECKED
// The checked build stops at the first command that leaves the chain or a
// position inconsistent, so that a soak run finds the command that did it.
void check_after_command(const COMMAND* cp) {
  std::string why;
  if (check_data(&why, CHECK_LENIENT_REST)) return;
  term_flush();
  std::fprintf(stderr, "quib: data check failed after %s: %s\n", cp->command_name, why.c_str());
  std::abort();
}
#endif

// True while the command loop waits for the first key of a command. Then,
// or while a prompt or the pattern dialogue (dialogue_redraw) waits for a
// key, a size change redraws at once; a long operation has text on the
// terminal that the screen images do not know of, and waits for its end.
bool awaiting_command = false;

// The console's size as last taken, to tell after a shell escape whether it
// changed meanwhile (the shell may have had the size change signals to itself).
int console_rows = 0;
int console_cols = 0;

// A prompt may hold a window across its keys: a size change that would
// delete windows (the lowest no longer fits) waits until the command is done.
bool new_size_keeps_windows() {
  int rows = term_rows, cols = term_cols;
  if (!term_console_size(&rows, &cols)) return true;
  clamp_screen_size(&rows, &cols);
  const WINDOW* lowest = window_list;
  for (const WINDOW* wp = window_list; wp != nullptr; wp = wp->w_next)
    if (wp->w_top_row > lowest->w_top_row) lowest = wp;
  return lowest == nullptr || lowest->w_top_row == 0 || lowest->w_top_row + 3 < rows;
}

void redraw_for_new_size() {
  if (awaiting_command) {
    apply_terminal_size();
    update_screen();
  } else if (dialogue_redraw != nullptr && new_size_keeps_windows()) {
    dialogue_redraw();
  }
}

void take_terminal_size() {
  term_size_changed = 0;
  int rows = term_rows, cols = term_cols;
  if (!term_console_size(&rows, &cols)) return;
  console_rows = rows;
  console_cols = cols;
  clamp_screen_size(&rows, &cols);
  term_cols = cols;
  set_screen_rows(rows);
}

}  // namespace

void (*dialogue_redraw)() = nullptr;

void clamp_screen_size(int* rows, int* cols) {
  // The real size is remembered: too few rows show only a notice.
  screen_too_small = *rows < SCREEN_ROWS_LEAST;
  if (*rows < SCREEN_ROWS_LEAST) *rows = SCREEN_ROWS_LEAST;
  if (*rows > SCREEN_ROWS_MOST) *rows = SCREEN_ROWS_MOST;
  if (*cols < 1) *cols = 1;
}

void apply_terminal_size() {
  if (term_size_changed) take_terminal_size();
}

void recheck_terminal_size() {
  int rows = 0, cols = 0;
  if (term_size_changed || (term_console_size(&rows, &cols) && (rows != console_rows || cols != console_cols)))
    take_terminal_size();
}

void watch_terminal_size() {
  if (!term_console_size(&console_rows, &console_cols)) console_rows = console_cols = 0;
  term_resize_hook = redraw_for_new_size;
}

void report_unbound_key(keycode_t key) {
  term_beep();
  char name[KEY_NAME_SIZE];
  key_name(name, key);
  char text[KEY_NAME_SIZE + 40];
  std::snprintf(text, sizeof text, "ERROR: bad key = %s, %X", name, static_cast<unsigned>(key));
  echo_message(text);
}

keycode_t gather_argument(keycode_t key, int* has_arg, arg_t* arg) {
  *has_arg = 0;
  *arg = 1;
  if (key != KEY_CTL_U) return key;
  *has_arg = 1;
  *arg = 4;
  for (;;) {
    key = read_command_key();
    if (key != KEY_CTL_U) break;
    *arg = wrap(static_cast<uint32_t>(*arg) * 4u);
  }
  if (key != '-' && !is_digit_key(key)) return key;
  bool negative = key == '-';
  *arg = negative ? 0 : static_cast<arg_t>(key - '0');
  for (;;) {
    key = read_command_key();
    if (!is_digit_key(key)) break;
    *arg = wrap(static_cast<uint32_t>(*arg) * 10u + static_cast<uint32_t>(key - '0'));
  }
  if (negative) *arg = wrap(0u - static_cast<uint32_t>(*arg));
  return key;
}

void command_turn() {
  apply_terminal_size();
  update_screen();
  // Another program cut a mapped file short: its lost pages read as zeros
  // now, and the user must know before trusting them.
  if (stretch_cut_noticed()) {
    echo_message(FILE_CUT_MESSAGE);
    update_screen();
  }
  awaiting_command = true;
  keycode_t key = read_command_key();
  awaiting_command = false;
  if (echo_line_in_use) {
    echo_erase();
    update_screen();
  }
  int has_arg;
  arg_t arg;
  key = gather_argument(key, &has_arg, &arg);
  if (macro_record_ptr != nullptr) {
    // Room is kept for the most a command takes (Ctl-U, its argument, the
    // key); the key that ends the recording always goes in.
    const uint16_t words[] = {static_cast<uint16_t>(KEY_CTL_U), static_cast<uint16_t>(arg),
                              static_cast<uint16_t>(key)};
    const int first = has_arg ? 0 : 2;
    if (!macro_record(words + first, 3 - first, key == MACRO_END_KEY ? 0 : 3)) {
      abort_cmd(0, 1, KEY_NONE);
      return;
    }
  }
  execute_key(key, has_arg, arg);
}

[[noreturn]] void command_loop() {
  for (;;) command_turn();
}

int execute_key(keycode_t key, int has_arg, arg_t arg) {
  COMMAND* cp = command_for_key(key);
  if (cp == nullptr) {
    report_unbound_key(key);
    last_command_flags = 0;
    return CMD_ABORT;
  }
  this_command_flags = 0;
  int refusal;
  if (command_refused(cp, &refusal)) return refusal;
  // A command run inside another (a macro's keys, extended-command's
  // choice) is part of the outer one's undo step.
  static int depth = 0;
  if (depth++ == 0) {
    clear_transient_marks();
    history_command_begin((cp->command_flags & CF_TYPING) != 0);
  }
  int result = cp->command_function(has_arg, arg, key);
  if (--depth == 0) {
    if (history_command_end() && !echo_line_in_use) echo_message(HISTORY_DROPPED_MESSAGE);
    if (after_each_command != nullptr) after_each_command(cp);
  }
#ifdef QUIB_CHECKED
  check_after_command(cp);
#endif
  if (cp->command_flags & CF_MODIFIES) ++modification_count;
  // Not from inside the pattern dialogue, whose window and buffer are current:
  // the count stands, and the flush follows the search command.
  if (modification_count >= auto_save_threshold && auto_save_enabled != 0 && !macro_busy() &&
      !pattern_entry_active) {
    term_beep();
    echo_message("Doing auto buffer flush");
    save_all_buffers(0, 1, KEY_NONE);
#ifdef QUIB_CHECKED
    check_after_command(cp);  // the flush moves through every buffer too
#endif
  }
  last_command_flags = this_command_flags;
  return result;
}

bool buffer_refuses(uint8_t command_flags) {
  if ((command_flags & CF_MODIFIES) && (current_buffer->b_flags & BF_READ_ONLY)) {
    echo_message("ERROR: Buffer can not be modified");
    return true;
  }
  if ((command_flags & CF_RESIZES) && (current_buffer->b_flags & BF_SIZE_LOCKED)) {
    echo_message("ERROR: Buffer size can not be changed");
    return true;
  }
  return false;
}

bool command_refused(const COMMAND* cp, int* result) {
  if (buffer_refuses(cp->command_flags)) {
    *result = CMD_ABORT;
    return true;
  }
  // Ignored rather than failed: a macro being played goes on.
  if ((search_prompt_active && !(cp->command_flags & CF_SEARCH_OK)) ||
      (replace_prompt_active && !(cp->command_flags & CF_REPLACE_OK))) {
    term_beep();
    *result = CMD_OK;
    return true;
  }
  return false;
}
