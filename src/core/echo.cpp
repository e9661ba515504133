// The echo line: messages, typed replies with their editing keys and
// command-name completion, yes/no questions, the wait for Ctl-G.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/core.h"
#include "data/data.h"
#include "display/display.h"
#include "terminal/terminal.h"

namespace {

int echo_row() { return term_rows - 1; }

int form_width(int c) {
  char form[VISIBLE_FORM_MAX];
  return visible_form(c, form);
}

// The prompt being answered, so that a size change can draw it again with
// the reply so far, and the column where its reply begins.
struct PROMPT {
  const char* p_format;
  const void* p_arg;
  const char* p_reply;
  const int* p_len;
  int p_reply_column;
};
PROMPT* active_prompt = nullptr;

void erase_cell() {
  term_put(0x08);
  term_put(' ');
  term_put(0x08);
  --term_cursor_col;
}

// Erases the last character of the reply from the screen: the cells of its
// visible form that the line had room for (a ^X form takes two, \xHH four).
void erase_last(char* reply, int* len, int reply_column) {
  int start = reply_column;
  for (int i = 0; i < *len - 1; ++i) start += form_width(static_cast<unsigned char>(reply[i]));
  const int end = start + form_width(static_cast<unsigned char>(reply[*len - 1]));
  reply[--*len] = '\0';
  if (screen_too_small) return;
  for (int cells = std::min(end, term_cols) - std::min(start, term_cols); cells > 0; --cells) erase_cell();
}

// The prompt and the reply so far, from column 0 of the echo line.
void draw_prompt(PROMPT* pp) {
  term_color(COLOR_NORMAL);
  term_move(echo_row(), 0);
  echo_line_in_use = 1;
  echo_printf(pp->p_format, pp->p_arg);
  pp->p_reply_column = term_cursor_col;
  for (int i = 0; i < *pp->p_len; ++i) echo_put_char(static_cast<unsigned char>(pp->p_reply[i]));
  if (!screen_too_small) term_erase_line();
  term_flush();
  echo_line_written();
}

// The terminal changed size while a reply was typed: the screen is drawn at
// the new size and the prompt under it, and reading goes on. Inside the
// pattern dialogue the dialogue redraws once this prompt is done.
void redraw_prompt() {
  if (active_prompt == nullptr || pattern_entry_active) return;
  apply_terminal_size();
  update_screen();
  if (!screen_too_small) draw_prompt(active_prompt);
}

void put_number(unsigned value, unsigned base) {
  char digits[16];
  int n = 0;
  do {
    digits[n++] = "0123456789ABCDEF"[value % base];
    value /= base;
  } while (value != 0);
  while (n > 0) echo_put_char(digits[--n]);
}

// During playback the reply comes from the macro store, up to its 0 word.
int reply_from_macro(char* reply, int size) {
  int len = 0;
  uint16_t* end = macro_store + MACRO_STORE_WORDS;
  while (macro_play_ptr < end) {
    uint16_t w = *macro_play_ptr++;
    if (w == 0) break;
    // A reply recorded for a longer prompt is cut, never written past the buffer.
    if (len < size - 1) reply[len++] = static_cast<char>(w);
  }
  reply[len] = '\0';
  return len > 0 ? CMD_OK : CMD_FAIL;
}

// While recording, a finished reply goes into the store with a 0 word.
bool record_reply(const char* reply, int len) {
  if (len >= MACRO_STORE_WORDS) return false;  // could never fit
  uint16_t words[MACRO_STORE_WORDS];
  for (int i = 0; i < len; ++i) words[i] = static_cast<unsigned char>(reply[i]);
  words[len] = 0;
  return macro_record(words, len + 1, len + 1);
}

// Space at a command-name prompt: append the part that all names beginning
// with the reply share. Returns true when one name alone matched.
bool complete_name(char* reply, int* len, int size) {
  const char* reference = nullptr;
  int common = 1000;
  int matches = 0;
  for (COMMAND* head : command_chains) {
    for (COMMAND* cp = head; cp != nullptr; cp = cp->chain_next) {
      const char* name = cp->command_name;
      if (std::strncmp(name, reply, *len) != 0 || static_cast<int>(std::strlen(name)) < *len) continue;
      ++matches;
      if (reference == nullptr) reference = name;
      int agree = 0;
      while (name[*len + agree] != '\0' && reference[*len + agree] != '\0' &&
             name[*len + agree] == reference[*len + agree])
        ++agree;
      if (agree < common) common = agree;
    }
  }
  if (matches == 0) return false;
  for (int i = 0; i < common && *len < size - 1; ++i) {
    char c = reference[*len];
    reply[(*len)++] = c;
    reply[*len] = '\0';
    echo_put_char(static_cast<unsigned char>(c));
  }
  term_flush();
  return matches == 1;
}

// A key of the reply; a size change meanwhile redraws the prompt.
keycode_t read_reply_key(PROMPT* pp) {
  PROMPT* outer_prompt = active_prompt;
  void (*outer_redraw)() = dialogue_redraw;
  active_prompt = pp;
  dialogue_redraw = redraw_prompt;
  const keycode_t key = read_command_key();
  dialogue_redraw = outer_redraw;
  active_prompt = outer_prompt;
  return key;
}

int finish_reply(char* reply, int len, int options) {
  if (macro_record_ptr != nullptr && !record_reply(reply, len)) {
    abort_cmd(0, 1, KEY_NONE);
    term_flush();
    return CMD_ABORT;
  }
  if (options & ECHO_SEND_CR) {
    term_put(0x0D);
    term_flush();
  }
  return len > 0 ? CMD_OK : CMD_FAIL;
}

}  // namespace

void echo_erase() {
  echo_message("");
  echo_line_in_use = 0;
}

// Each cell of the visible form while the line has room: a form cut at the
// edge never runs onto a next line, which on the last row scrolls the screen.
void echo_put_char(int c) {
  if (screen_too_small) return;
  char form[VISIBLE_FORM_MAX];
  const int n = visible_form(c, form);
  for (int i = 0; i < n && term_cursor_col < term_cols; ++i) {
    term_put(static_cast<unsigned char>(form[i]));
    ++term_cursor_col;
  }
}

void echo_put_string(const char* text) {
  while (*text) echo_put_char(static_cast<unsigned char>(*text++));
}

void echo_printf(const char* format, const void* arg) {
  for (const char* p = format; *p; ++p) {
    if (*p != '%') {
      echo_put_char(static_cast<unsigned char>(*p));
      continue;
    }
    char conv = *++p;
    if (conv == '\0') break;
    switch (conv) {
      case 's': echo_put_string(arg ? static_cast<const char*>(arg) : ""); break;
      case 'd': put_number(static_cast<unsigned>(*static_cast<const int*>(arg)), 10); break;
      case 'o': put_number(static_cast<unsigned>(*static_cast<const int*>(arg)), 8); break;
      case 'x': put_number(static_cast<unsigned>(*static_cast<const int*>(arg)), 16); break;
      default: echo_put_char(static_cast<unsigned char>(conv)); break;
    }
  }
}

int echo_read_string(const char* format, char* reply, int size, int options, const void* arg) {
  if (macro_play_ptr != nullptr) return reply_from_macro(reply, size);
  progress_send_held();  // the question comes after the progress it ends

  if ((options & ECHO_FROM_START) || term_cursor_row != echo_row()) {
    term_color(COLOR_NORMAL);
    term_move(echo_row(), 0);
    echo_line_in_use = 1;
  } else {
    echo_put_char(' ');
  }
  echo_printf(format, arg);
  if (!screen_too_small) term_erase_line();
  term_flush();
  echo_line_written();

  int len = 0;
  reply[0] = '\0';
  PROMPT prompt = {format, arg, reply, &len, term_cursor_col};
  bool quoted = false;
  for (;;) {
    keycode_t key = read_reply_key(&prompt);
    if (key == ' ' && (options & ECHO_COMPLETE)) {
      quoted = false;
      if (complete_name(reply, &len, size)) return finish_reply(reply, len, options);
      continue;
    }
    if (quoted) {
      key &= 0x1F;
      quoted = false;
    } else if (key == KEY_RETURN || key == KEY_LINEFEED) {
      return finish_reply(reply, len, options);
    } else if (key == KEY_CTL_G) {
      echo_put_char(TERM_CTL_G);
      abort_cmd(0, 1, KEY_NONE);
      term_flush();
      return CMD_ABORT;
    } else if (key == KEY_RUBOUT || key == KEY_BACKSPACE) {
      if (len > 0) erase_last(reply, &len, prompt.p_reply_column);
      term_flush();
      continue;
    } else if (key == KEY_CTL_Q) {
      quoted = true;
      continue;
    } else if (key == KEY_CTL_U) {
      while (len > 0) erase_last(reply, &len, prompt.p_reply_column);
      term_flush();
      continue;
    }
    if (len < size - 1 && key <= 0xFF) {
      reply[len++] = static_cast<char>(key);
      reply[len] = '\0';
      echo_put_char(key);
      term_flush();
    }
  }
}

int echo_read_reply(const char* format, char* reply, int size, const void* arg) {
  return echo_read_string(format, reply, size, ECHO_FROM_START | ECHO_SEND_CR, arg);
}

ANSWER echo_ask_yes_no(const char* question) {
  char reply[132];
  for (;;) {
    int s = echo_read_reply("%s [y/n]? ", reply, sizeof reply, question);
    if (s == CMD_ABORT) return ANSWER_ABORT;
    if (s != CMD_OK) continue;
    if (reply[0] == 'y' || reply[0] == 'Y') return ANSWER_YES;
    if (reply[0] == 'n' || reply[0] == 'N') return ANSWER_NO;
  }
}

int answer_result(ANSWER answer) {
  if (answer == ANSWER_YES) return CMD_OK;
  return answer == ANSWER_ABORT ? CMD_ABORT : CMD_FAIL;
}

void echo_wait_abort(const char* text) {
  char line[300];
  std::snprintf(line, sizeof line, "%.240s  Hit Ctl-G to continue", text);
  echo_message(line);
  term_beep();
  while (term_get_key() != TERM_CTL_G) {
  }
  term_beep();
  term_flush();
}
