// The progress points of the long operations: their messages with a number
// in the current window's radix, and the stop test. Every long operation
// comes through here, so that one place decides when the echo line and the
// keyboard are really touched: by the clock, a few times a second for the
// message and once a millisecond for the keyboard.
#include <time.h>

#include <cstdio>

#include "core/core.h"
#include "display/display.h"
#include "terminal/terminal.h"
#include "windows/window.h"

int64_t (*progress_clock)() = monotonic_us;

namespace {

// About 25 messages a second: more than the eye follows, far fewer than a
// scan makes. A Ctl-G is seen within a millisecond of the next point.
constexpr int64_t SEND_EVERY_US = 40000;
constexpr int64_t LOOK_EVERY_US = 1000;

// The message of the last progress point while it is not on the screen:
// its parts, so that it costs nothing to form until it goes out.
struct HELD_MESSAGE {
  bool h_waiting;
  const char* h_templ;
  const char* h_conversion;  // the radix of the window it was shown in
  uint64_t h_number;
};
HELD_MESSAGE held;

// When the last message went out and the keyboard was last looked at; no
// time at all before the first.
bool sent_before = false;
int64_t last_send = 0;
bool looked_before = false;
int64_t last_look = 0;

void format_number(char* out, int out_size, const char* templ, const char* conversion, uint64_t first,
                   uint64_t second) {
  char format[160];
  radix_format(format, sizeof format, templ, conversion);
  std::snprintf(out, static_cast<size_t>(out_size), format, static_cast<unsigned long>(first),
                static_cast<unsigned long>(second));
}

// True when the interval has passed since *last (or nothing came before),
// which then becomes now.
bool interval_passed(bool* before, int64_t* last, int64_t interval) {
  const int64_t now = progress_clock();
  if (*before && now - *last < interval) return false;
  *before = true;
  *last = now;
  return true;
}

}  // namespace

int64_t monotonic_us() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

void progress_restart() {
  held.h_waiting = false;
  sent_before = looked_before = false;
  last_send = last_look = 0;
}

void number_message(char* out, int out_size, const char* templ, uint64_t first, uint64_t second) {
  format_number(out, out_size, templ, current_window->w_layout->r_long_fmt, first, second);
}

void show_number(const char* templ, uint64_t first, uint64_t second) {
  char text[200];
  number_message(text, sizeof text, templ, first, second);
  echo_message(text);
}

void progress_show(const char* templ, uint64_t number) {
  held = {true, templ, current_window->w_layout->r_long_fmt, number};
  if (interval_passed(&sent_before, &last_send, SEND_EVERY_US)) progress_send_held();
}

void progress_send_held() {
  if (!held.h_waiting) return;
  held.h_waiting = false;
  char text[200];
  format_number(text, sizeof text, held.h_templ, held.h_conversion, held.h_number, 0);
  echo_message(text);
}

void progress_forget_held() { held.h_waiting = false; }

bool progress_key_waiting() {
  return interval_passed(&looked_before, &last_look, LOOK_EVERY_US) && term_key_waiting();
}

bool progress_take_key() { return term_get_key() == TERM_CTL_G; }

bool progress_stopped() { return progress_key_waiting() && progress_take_key(); }

bool stop_among_waiting_keys() {
  if (!interval_passed(&looked_before, &last_look, LOOK_EVERY_US)) return false;
  while (term_key_waiting())
    if (term_get_key() == TERM_CTL_G) return true;
  return false;
}
