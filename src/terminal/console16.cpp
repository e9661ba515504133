// quib16's keyboard layer: a small console keyboard API (character in with
// scan code, peek, status get and set, video mode) over the decoded
// terminal stream, and the keyboard operations built on it.
#ifdef QUIB16

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>

#include "terminal/terminal.h"

static_assert(sizeof(termios) <= sizeof(KBD_STATUS::ks_state), "keyboard state does not fit");

namespace {

bool scan_pending = false;  // the second half of a special key
int pending_scan = 0;

KBD_STATUS saved_status = {};

// The key at the head of the decoded stream; special keys come as a pair.
void key_at_head(KBD_KEYINFO* kp) {
  int c = console_peek(0);
  kp->k_char = static_cast<unsigned char>(c);
  kp->k_scan = 0;
  if (c == 0x00 || c == 0xE0) kp->k_scan = static_cast<unsigned char>(console_peek(1));
}

}  // namespace

int kbd_char_in(KBD_KEYINFO* kp) {
  console_ready(true);
  key_at_head(kp);
  console_take();
  if (kp->k_char == 0x00 || kp->k_char == 0xE0) console_take();
  return 0;
}

bool kbd_peek(KBD_KEYINFO* kp) {
  if (!console_ready(false)) return false;
  key_at_head(kp);
  return true;
}

bool kbd_get_status(KBD_STATUS* sp) {
  termios t;
  sp->ks_valid = tcgetattr(term_input_fd, &t) == 0;
  if (sp->ks_valid) std::memcpy(sp->ks_state, &t, sizeof t);
  return sp->ks_valid;
}

bool kbd_set_status(const KBD_STATUS* sp) {
  if (!sp->ks_valid) return false;
  termios t;
  std::memcpy(&t, sp->ks_state, sizeof t);
  return tcsetattr(term_input_fd, TCSANOW, &t) == 0;
}

bool vio_get_mode(VIO_MODEINFO* mp) {
  winsize ws;
  const int fds[] = {term_output_fd, term_input_fd};
  for (int fd : fds) {
    if (ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
      mp->v_rows = ws.ws_row;
      mp->v_cols = ws.ws_col;
      return true;
    }
  }
  return false;
}

bool term_console_size(int* rows, int* cols) {
  VIO_MODEINFO mode;
  if (!vio_get_mode(&mode)) return false;
  *rows = mode.v_rows;
  *cols = mode.v_cols;
  return true;
}

int term_get_key() {
  if (scan_pending) {
    scan_pending = false;
    return pending_scan;
  }
  term_flush();
  KBD_KEYINFO key;
  kbd_char_in(&key);
  if (key.k_char == 0x00 || key.k_char == 0xE0) {
    pending_scan = key.k_scan;
    scan_pending = true;
    return 0xE0;
  }
  return key.k_char;
}

bool term_key_waiting() {
  // The scan code of a special key already begun is typed and not yet read.
  if (scan_pending) return true;
  KBD_KEYINFO key;
  return kbd_peek(&key);
}

void keyboard_reset() {
  scan_pending = false;
  console_reset();
}

void keyboard_take() {
  keyboard_take_common();
  if (kbd_get_status(&saved_status)) {
    // Binary mode, no echo: every key as it is typed.
    KBD_STATUS binary = saved_status;
    termios t;
    std::memcpy(&t, binary.ks_state, sizeof t);
    term_make_raw(&t);
    std::memcpy(binary.ks_state, &t, sizeof t);
    kbd_set_status(&binary);
  }
  term_output_binary(true);
}

void keyboard_give() {
  term_flush();  // what is written so far still goes out untranslated
  kbd_set_status(&saved_status);
  term_output_binary(false);  // a shell run meanwhile needs its line ends translated
}

#endif
