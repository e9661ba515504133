// The progress points of the long operations: their messages with a number
// in the current window's radix, and the stop test. Every long operation
// comes through here, so that one place decides when the echo line and the
// keyboard are really touched; today both are touched at every point.
#include <cstdio>

#include "core/core.h"
#include "display/display.h"
#include "terminal/terminal.h"
#include "windows/window.h"

void number_message(char* out, int out_size, const char* templ, uint32_t first, uint32_t second) {
  char format[160];
  radix_format(format, sizeof format, templ, current_window->w_layout->r_long_fmt);
  std::snprintf(out, static_cast<size_t>(out_size), format, static_cast<unsigned long>(first),
                static_cast<unsigned long>(second));
}

void show_number(const char* templ, uint32_t first, uint32_t second) {
  char text[200];
  number_message(text, sizeof text, templ, first, second);
  echo_message(text);
}

void progress_show(const char* templ, uint32_t number) { show_number(templ, number); }

bool progress_key_waiting() { return term_key_waiting(); }

bool progress_take_key() { return term_get_key() == TERM_CTL_G; }

bool progress_stopped() { return progress_key_waiting() && progress_take_key(); }

bool stop_among_waiting_keys() {
  while (term_key_waiting())
    if (term_get_key() == TERM_CTL_G) return true;
  return false;
}
