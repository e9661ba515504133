// The command table: the built-in definitions, the name chains and the
// binding table, and the three commands that work with command names.
//
// This file lists every command of every room, so it includes their headers:
// it is the one place in core that looks up a floor.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "buffers/buffers.h"
#include "core/core.h"
#include "data/data.h"
#include "display/display.h"
#include "edit/edit.h"
#include "files/files.h"
#include "search/search.h"
#include "terminal/terminal.h"
#include "windows/window.h"

namespace {

constexpr uint8_t M = CF_MODIFIES;
constexpr uint8_t R = CF_RESIZES;
constexpr uint8_t S = CF_SEARCH_OK;
constexpr uint8_t P = CF_REPLACE_OK;

}  // namespace

// clang-format off
const COMMAND_DEFINITION command_definitions[COMMAND_COUNT] = {
  {0x141, display_byte_shift,    "display-byte-shift",    0},
  {0x142, move_back_char,        "move-back-char",        S | P},
  {0x143, quit_no_save,          "quit-no-save",          0},
  {0x144, delete_forw_char,      "delete-forw-char",      M | R | S | P},
  {0x145, display_swap_order,    "display-swap-order",    S | P},
  {0x146, move_forw_char,        "move-forw-char",        S | P},
  {0x147, abort_cmd,             "abort-cmd",             S | P},
  {0x149, ins_self,              "ins-self",              M | S | P},
  {0x148, delete_back_char,      "delete-back-char",      M | R | S | P},
  {0x14C, refresh_screen,        "refresh-screen",        S | P},
  {0x14E, move_forw_line,        "move-forw-line",        S | P},
  {0x150, move_back_line,        "move-back-line",        S | P},
  {0x151, insert_literally,      "insert-literally",      0},
  {0x152, recall_srch_string,    "recall-srch-string",    S | P},
  {0x154, unit_twiddle,          "unit-twiddle",          M | S | P},
  {0x156, move_forw_page,        "move-forw-page",        P},
  {0x157, delete_mark_to_cursor, "delete-mark-to-cursor", M | R},
  {0x159, yank,                  "yank",                  M | R},
  {0x15A, move_window_down,      "move-window-down",      0},
  {0x541, insert_toggle,         "insert-toggle",         S | P},
  {0x542, buffers_display,       "buffers-display",       0},
  {0x543, quit_no_save,          "quit-no-save",          0},
  {0x545, quit_save_all,         "quit-save-all",         0},
  {0x546, buffer_set_file_name,  "buffer-set-file-name",  M},
  {0x549, insert_file,           "insert-file",           M | R},
  {0x54C, buffer_size_lock,      "buffer-size-lock",      0},
  {0x54D, save_all_buffers,      "save-all-buffers",      0},
  {0x54E, move_window_down,      "move-window-down",      0},
  {0x550, move_window_up,        "move-window-up",        0},
  {0x552, file_read,             "file-read",             0},
  {0x553, file_save,             "file-save",             0},
  {0x556, file_visit,            "file-visit",            0},
  {0x557, file_write,            "file-write",            0},
  {0x558, swap_cursor_and_mark,  "swap-cursor-and-mark",  0},
  {0x55A, window_shrink,         "window-shrink",         0},
  {0x43D, show_position,         "show-position",         0},
  {0x428, macro_start,           "macro-start",           0},
  {0x429, macro_end,             "macro-end",             0},
  {0x43F, binding_for_key,       "binding-for-key",       0},
  {0x430, window_delete,         "window-delete",         0},
  {0x431, window_single,         "window-single",         0},
  {0x432, window_split,          "window-split",          0},
  {0x442, change_buffer,         "change-buffer",         0},
  {0x443, spawn_shell,           "spawn-shell",           0},
  {0x445, macro_execute,         "macro-execute",         0},
  {0x447, move_to_byte,          "move-to-byte",          0},
  {0x449, insert_unit,           "insert-unit",           M | R | S | P},
  {0x44B, kill_buffer,           "kill-buffer",           0},
  {0x44C, bindings_load,         "bindings-load",         0},
  {0x44E, change_window_forw,    "change-window-forw",    0},
  {0x450, change_window_back,    "change-window-back",    0},
  {0x456, file_view,             "file-view",             0},
  {0x45A, window_enlarge,        "window-enlarge",        0},
  {0x341, display_ascii,         "display-ascii",         S | P},
  {0x342, display_binary,        "display-binary",        S | P},
  {0x344, display_decimal,       "display-decimal",       S | P},
  {0x345, display_ebcdic,        "display-ebcdic",        S | P},
  {0x346, display_float,         "display-float",         S | P},
  {0x348, display_hex,           "display-hex",           S | P},
  {0x34B, delete_back_unit,      "delete-back-unit",      M | R | S | P},
  {0x34E, buffer_set_name,       "buffer-set-name",       0},
  {0x34F, display_octal,         "display-octal",         S | P},
  {0x350, n_way_combine,         "n-way-combine",         M | R},
  {0x352, screen_rows,           "screen-rows",           0},
  {0x353, n_way_split,           "n-way-split",           0},
  {0x356, show_version,          "show-version",          0},
  {0x357, show_save_buf,         "show-save-buf",         0},
  {0x231, display_bytes,         "display-bytes",         S | P},
  {0x232, display_words,         "display-words",         S | P},
  {0x234, display_double_words,  "display-double-words",  S | P},
  {0x221, window_reposition,     "window-reposition",     0},
  {0x22E, mark_set,              "mark-set",              0},
  {0x23E, move_to_end,           "move-to-end",           S | P},
  {0x23C, move_to_begining,      "move-to-begining",      S | P},
  {0x22B, change_to_next_buffer, "change-to-next-buffer", 0},
  {0x22D, change_to_prev_buffer, "change-to-prev-buffer", 0},
  {0x225, replace,               "replace",               M},
  {0x23F, help,                  "help",                  0},
  {0x241, auto_save,             "auto-save",             0},
  {0x242, move_back_unit,        "move-back-unit",        S | P},
  {0x243, compare,               "compare",               0},
  {0x244, delete_forw_unit,      "delete-forw-unit",      M | R | S | P},
  {0x246, move_forw_unit,        "move-forw-unit",        S | P},
  {0x247, move_to_buffer_split,  "move-to-buffer-split",  0},
  {0x24B, bind_to_key,           "bind-to-key",           0},
  {0x24C, window_link,           "window-link",           0},
  {0x24F, save_mark_to_cursor,   "save-mark-to-cursor",   0},
  {0x250, print_mark_to_cursor,  "print-mark-to-cursor",  0},
  {0x252, search_back,           "search-back",           0},
  {0x253, search_forw,           "search-forw",           0},
  {0x254, search_again,          "search-again",          0},
  {0x255, file_visit_split,      "file-visit-split",      0},
  {0x256, move_back_page,        "move-back-page",        P},
  {0x257, copy_mark_to_cursor,   "copy-mark-to-cursor",   0},
  {0x258, extended_command,      "extended-command",      0},
  {0x259, yank_buffer,           "yank-buffer",           M | R},
  {0x25A, move_window_up,        "move-window-up",        0},
};
// clang-format on

COMMAND* command_chains[CHAIN_COUNT];
COMMAND* binding_table[BINDING_SLOTS];

namespace {

int chain_of(const char* name) {
  unsigned sum = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) sum += *p;
  return static_cast<int>(sum % CHAIN_COUNT);
}

// Stores a command in a key's slot for the user (bind-to-key, binding files).
void bind_user(keycode_t key, COMMAND* cp) {
  if (binding_table[key] != nullptr) --binding_table[key]->binding_count;
  binding_table[key] = cp;
  ++cp->binding_count;
  cp->command_flags |= CF_USER_BOUND;
}

}  // namespace

[[noreturn]] void abnormal_end() {
  // Give the terminal back before leaving, so the user's shell still works.
  term_flush();
  keyboard_give();
  term_close();
  std::fflush(stdout);
  std::_Exit(3);
}

COMMAND* find_command(const char* name) {
  for (COMMAND* cp = command_chains[chain_of(name)]; cp != nullptr; cp = cp->chain_next)
    if (std::strcmp(cp->command_name, name) == 0) return cp;
  return nullptr;
}

void bind_default(keycode_t key, const char* name) {
  COMMAND* cp = find_command(name);
  if (binding_table[key] != nullptr || cp == nullptr) {
    std::printf("ERROR: Could not find <%s> in look up table\n", name);
    abnormal_end();
  }
  binding_table[key] = cp;
  ++cp->binding_count;
}

void build_command_table() {
  for (COMMAND*& slot : binding_table) slot = nullptr;
  for (COMMAND*& head : command_chains) head = nullptr;

  for (const COMMAND_DEFINITION& def : command_definitions) {
    COMMAND* cp = new (std::nothrow) COMMAND;
    if (cp == nullptr) abnormal_end();
    int chain = chain_of(def.name);
    cp->chain_next = command_chains[chain];
    command_chains[chain] = cp;
    cp->binding_count = 0;
    cp->command_name = def.name;
    cp->command_function = def.function;
    cp->command_flags = def.flags;
    if (def.key >= 0) {
      if (binding_table[def.key] != nullptr) abnormal_end();
      binding_table[def.key] = cp;
      cp->binding_count = 1;
    }
  }

  bind_default(0x547, "abort-cmd");
  bind_default(0x347, "abort-cmd");
  bind_default(0x07F, "delete-back-char");
  bind_default(0x251, "insert-literally");
  bind_default(0x27F, "delete-back-unit");

  COMMAND* self = find_command("ins-self");
  if (self == nullptr) abnormal_end();
  for (keycode_t k = 0x20; k <= 0x7E; ++k) {
    if (binding_table[k] != nullptr) abnormal_end();
    binding_table[k] = self;
    ++self->binding_count;
  }

  for (const SPECIAL_KEY* sk = special_key_table; sk->code != 0; ++sk)
    if (sk->command != nullptr) bind_default(sk->code, sk->command);
}

int bind_to_key(int, arg_t, int) {
  if (macro_record_ptr != nullptr || macro_play_ptr != nullptr) {
    echo_message("Not now");
    return CMD_FAIL;
  }
  char name[64];
  int s = echo_read_string("Function: ", name, sizeof name, ECHO_COMPLETE, nullptr);
  if (s != CMD_OK) return s;
  COMMAND* cp = find_command(name);
  if (cp == nullptr) {
    echo_message("ERROR: Unknown function for binding");
    return CMD_FAIL;
  }
  for (const char* p = " Key: "; *p; ++p) echo_put_char(*p);
  term_flush();
  keycode_t key = read_command_key();
  char kname[KEY_NAME_SIZE];
  key_name(kname, key);
  echo_put_string(kname);
  term_flush();
  bind_user(key, cp);
  return CMD_OK;
}

int extended_command(int has_arg, arg_t arg, int) {
  char name[64];
  int s = echo_read_string("Command to execute: ", name, sizeof name, ECHO_FROM_START | ECHO_COMPLETE,
                           nullptr);
  if (s != CMD_OK) return s;
  COMMAND* cp = find_command(name);
  if (cp == nullptr) {
    echo_message("ERROR: Unknown extended command");
    return CMD_ABORT;
  }
  // A command started by name is refused where its key would be.
  int refusal;
  if (command_refused(cp, &refusal)) return refusal;
  return cp->command_function(has_arg, arg, KEY_NONE);
}

int binding_for_key(int, arg_t, int) {
  echo_message("Display key binding for which key? (hit key now!)");
  keycode_t key = read_command_key();
  char kname[KEY_NAME_SIZE];
  key_name(kname, key);
  char text[KEY_NAME_SIZE + 80];
  COMMAND* cp = (key >= 0 && key < BINDING_SLOTS) ? binding_table[key] : nullptr;
  if (cp == nullptr)
    std::snprintf(text, sizeof text, "%s is unbound", kname);
  else
    std::snprintf(text, sizeof text, "%s is bound to %s", kname, cp->command_name);
  echo_message(text);
  return CMD_OK;
}

// For the binding-file reader.
void bind_key_for_user(keycode_t key, COMMAND* cp) { bind_user(key, cp); }
