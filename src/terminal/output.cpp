// Screen output: a buffered byte stream and the few sequences the display
// needs, taken from the terminal's termcap description.
#include <termcap.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "terminal/terminal.h"

int term_rows = 24;
int term_cols = 132;
int term_cursor_row = 999;
int term_cursor_col = 999;
int term_output_fd = 1;

namespace {

unsigned char out_buffer[TERM_OUTBUF_SIZE];
int out_count = 0;

char term_entry[TERM_ENTRY_SIZE];
// tgetstr copies into this area.  It is larger than the capability area so
// that an oversized description is counted and refused, never written past.
char cap_area[TERM_CAPAREA_SIZE + 1024];

const char* cap_ti = nullptr;
const char* cap_te = nullptr;
const char* cap_cl = nullptr;
const char* cap_cm = nullptr;
const char* cap_ce = nullptr;
const char* cap_up = nullptr;
const char* cap_so = nullptr;
const char* cap_se = nullptr;

// The character attributes, kept apart from the capability area: they came
// later, and a description that fitted before must still fit.
char attr_area[128];
char* attr_next = attr_area;
const char* cap_md = nullptr;
const char* cap_us = nullptr;
const char* cap_ue = nullptr;
const char* cap_mr = nullptr;
const char* cap_me = nullptr;
unsigned attr_shown = 0;  // the TERM_ATTR_ bits this terminal can show and end again
unsigned attr_state = 0;  // the TERM_ATTR_ bits in force on the terminal now

constexpr unsigned BOLD = TERM_ATTR_BOLD;
constexpr unsigned UNDERLINE = TERM_ATTR_UNDERLINE;
constexpr unsigned REVERSE = TERM_ATTR_REVERSE;

// The output mode found at term_open, put back by term_close.
bool out_mode_saved = false;
termios out_mode;

void write_all(const unsigned char* bytes, int n) {
  while (n > 0) {
    ssize_t r = write(term_output_fd, bytes, static_cast<size_t>(n));
    if (r > 0) {
      bytes += r;
      n -= static_cast<int>(r);
    } else if (r < 0 && errno == EINTR) {
      continue;
    } else {
      return;  // write errors are not reported; the output is lost
    }
  }
}

int put_for_tputs(int byte) {
  term_put(byte);
  return byte;
}

void send(const char* cap) {
  if (cap != nullptr) tputs(cap, 1, put_for_tputs);
}

// Fetches one string into the area and counts the room it takes.
char* area_next = cap_area;
int area_used = 0;

const char* fetch(const char* name) {
  const char* s = tgetstr(name, nullptr);
  if (s == nullptr) return nullptr;
  int len = static_cast<int>(std::strlen(s)) + 1;
  area_used += len;
  if (area_next + len > cap_area + sizeof cap_area) return s;  // refused below as too big
  char* copy = tgetstr(name, &area_next);
  return copy != nullptr ? copy : s;
}

// An attribute string in its own area; one that does not fit is left out.
const char* fetch_attribute(const char* name) {
  const char* s = tgetstr(name, nullptr);
  if (s == nullptr) return nullptr;
  size_t len = std::strlen(s) + 1;
  if (attr_next + len > attr_area + sizeof attr_area) return nullptr;
  char* copy = attr_next;
  std::memcpy(copy, s, len);
  attr_next += len;
  return copy;
}

// Bold and reverse end only with "me", underline with "ue" or "me". A
// terminal that spends a cell on an attribute change ("sg", "ug") would
// shift the text, so it gets none.
void describe_attributes() {
  attr_next = attr_area;
  cap_md = fetch_attribute("md");
  cap_us = fetch_attribute("us");
  cap_ue = fetch_attribute("ue");
  cap_mr = fetch_attribute("mr");
  cap_me = fetch_attribute("me");
  attr_shown = 0;
  attr_state = 0;
  if (tgetnum(const_cast<char*>("sg")) > 0 || tgetnum(const_cast<char*>("ug")) > 0) return;
  if (cap_me != nullptr) {
    if (cap_md != nullptr) attr_shown |= BOLD;
    if (cap_mr != nullptr) attr_shown |= REVERSE;
  }
  if (cap_us != nullptr && (cap_ue != nullptr || cap_me != nullptr)) attr_shown |= UNDERLINE;
}

// Before an erase, a move to a mode line or a standout change: the terminal
// may erase in the attributes in force, and "se" may end more than standout.
void attributes_off() {
  if (attr_state == 0) return;
  if (attr_state == UNDERLINE && cap_ue != nullptr)
    send(cap_ue);
  else
    send(cap_me);
  attr_state = 0;
}

[[noreturn]] void give_up(const char* message) {
  term_flush();
  static const unsigned char line_end[] = {'\n'};
  write_all(reinterpret_cast<const unsigned char*>(message), static_cast<int>(std::strlen(message)));
  write_all(line_end, 1);
  term_close();
  std::exit(1);
}

}  // namespace

void term_output_binary(bool binary) {
  if (!out_mode_saved) return;
  termios t;
  if (tcgetattr(term_output_fd, &t) != 0) return;
  t.c_oflag = binary ? (out_mode.c_oflag & ~static_cast<tcflag_t>(OPOST)) : out_mode.c_oflag;
  tcsetattr(term_output_fd, TCSANOW, &t);
}

void term_open() {
  out_count = 0;
  out_mode_saved = tcgetattr(term_output_fd, &out_mode) == 0;
  term_output_binary(true);  // the program sends its own carriage returns
  term_cursor_row = 999;
  term_cursor_col = 999;
  term_rows = 24;
  term_cols = 132;
  attr_state = 0;
}

void term_start() {
  keyboard_take();
  term_describe();
  term_move(0, 0);
  term_erase_screen();
}

void term_describe() {
  term_rows = 24;
  const char* name = std::getenv("TERM");
  if (name == nullptr) name = "ansi";
  if (tgetent(term_entry, name) != 1) {
    char message[160];
    std::snprintf(message, sizeof message, "Unknown terminal type %s!\r", name);
    give_up(message);
  }

  int rows = 0;
  int cols = 0;
  if (term_console_size(&rows, &cols)) {
    term_rows = rows;
    term_cols = cols;
  }

  area_next = cap_area;
  area_used = 0;
  const char* pc = fetch("pc");
  if (pc != nullptr) PC = pc[0];
  // A terminal with XON/XOFF flow control holds the output itself; padding
  // it with NULs (a vt100 would get 20 after every cursor move) is waste.
  if (tgetflag(const_cast<char*>("xo"))) ospeed = 0;
  cap_ti = fetch("ti");
  cap_te = fetch("te");
  cap_cl = fetch("cl");
  cap_cm = fetch("cm");
  cap_ce = fetch("ce");
  cap_up = fetch("up");
  cap_so = fetch("so");
  cap_se = fetch("se");

  if (cap_cl == nullptr || cap_cm == nullptr || cap_up == nullptr) give_up("Incomplete termcap entry\r");
  if (area_used >= TERM_CAPAREA_SIZE) give_up("Terminal description too big!\r");

  describe_attributes();
  keymap_build(&term_keymap);
  send(cap_ti);
}

void term_stop() {
  keyboard_give();
  send(cap_te);
}

void term_close() {
  if (out_mode_saved) {
    tcsetattr(term_output_fd, TCSANOW, &out_mode);
    out_mode_saved = false;
  }
}

void term_put(int byte) {
  if (out_count >= TERM_OUTBUF_SIZE) term_flush();
  out_buffer[out_count++] = static_cast<unsigned char>(byte);
}

void term_flush() {
  if (out_count == 0) return;
  int n = out_count;
  out_count = 0;
  write_all(out_buffer, n);
}

void term_move(int row, int column) {
  if (cap_cm != nullptr) send(tgoto(cap_cm, column, row));
  term_cursor_row = row;
  term_cursor_col = column;
}

void term_erase_line() {
  attributes_off();
  send(cap_ce);
}

void term_erase_screen() {
  attributes_off();
  send(cap_cl);
}

void term_color(int color) {
  attributes_off();
  send(color != 1 ? cap_so : cap_se);
}

// Only the changes go out. Ending one attribute takes "me", which ends them
// all, so those still wanted are started again; underline alone ends with "ue".
void term_attributes(unsigned attr) {
  const unsigned want = attr & attr_shown;
  if (want == attr_state) return;
  unsigned start = want & ~attr_state;
  if ((attr_state & ~want) != 0) {
    attributes_off();
    start = want;
  }
  if (start & BOLD) send(cap_md);
  if (start & UNDERLINE) send(cap_us);
  if (start & REVERSE) send(cap_mr);
  attr_state = want;
}

unsigned term_attributes_shown() { return attr_shown; }

void term_beep() {
  term_put(0x07);
  term_flush();
}
