// quib's console layer: keys straight from the decoded terminal stream,
// with one key held back when the stop test finds one.
#ifndef QUIB16

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "terminal/terminal.h"

namespace {

int waiting_key = -1;  // found by term_key_waiting, handed out by term_get_key

bool keyboard_saved = false;
termios keyboard_mode;

}  // namespace

int term_get_key() {
  if (waiting_key >= 0) {
    int key = waiting_key;
    waiting_key = -1;
    return key;
  }
  console_ready(true);
  return console_take();
}

bool term_key_waiting() {
  if (waiting_key >= 0) return true;
  if (!console_ready(false)) return false;
  waiting_key = console_take();
  return true;
}

void keyboard_reset() {
  waiting_key = -1;
  console_reset();
}

void keyboard_take() {
  keyboard_take_common();
  keyboard_saved = tcgetattr(term_input_fd, &keyboard_mode) == 0;
  if (keyboard_saved) {
    termios raw = keyboard_mode;
    term_make_raw(&raw);
    tcsetattr(term_input_fd, TCSANOW, &raw);
  }
  term_output_binary(true);
}

void keyboard_give() {
  // What is written so far still goes out untranslated.
  term_flush();
  if (keyboard_saved) tcsetattr(term_input_fd, TCSANOW, &keyboard_mode);
  term_output_binary(false);  // a shell run meanwhile needs its line ends translated
}

bool term_console_size(int* rows, int* cols) {
  winsize ws;
  const int fds[] = {term_output_fd, term_input_fd};
  for (int fd : fds) {
    if (ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
      *rows = ws.ws_row;
      *cols = ws.ws_col;
      return true;
    }
  }
  return false;
}

#endif
