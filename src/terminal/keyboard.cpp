// Keyboard input shared by both programs: the raw terminal mode, the byte
// stream read from the terminal and decoded into console bytes, and the
// raw key values built from those bytes.
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "terminal/terminal.h"

int term_input_fd = 0;
void (*term_emergency_hook)() = nullptr;
volatile sig_atomic_t term_emergency_signal = 0;
volatile sig_atomic_t term_size_changed = 0;
void (*term_resize_hook)() = nullptr;

namespace {

constexpr int DEFAULT_ESCAPE_DELAY = 100;  // ms
constexpr int MAX_ESCAPE_DELAY = 60000;
// Once Esc [ or Esc O has come, the rest is a terminal's, which may lag
// behind on a slow line: it is waited for far longer than a lone Esc.
constexpr int SEQUENCE_DELAY = 1000;  // ms

unsigned char in_buffer[64];  // read from the terminal, not yet decoded
int in_head = 0;
int in_count = 0;

KEY_DECODER console_decoder = {&term_keymap, 0, {}, false, false, 0, 0, {}};

int escape_delay = DEFAULT_ESCAPE_DELAY;

// Reads what the terminal has sent.  timeout_ms < 0 waits in read() itself;
// otherwise poll() waits at most that long.  False when nothing came in time.
bool read_terminal(int timeout_ms) {
  for (;;) {
    // Checked before every wait and after every interrupted one.
    if (term_emergency_signal) term_hangup();
    if (term_size_changed && term_resize_hook != nullptr) term_resize_hook();
    if (timeout_ms >= 0) {
      pollfd pfd = {term_input_fd, POLLIN, 0};
      int r = poll(&pfd, 1, timeout_ms);
      if (r < 0 && errno == EINTR) continue;
      if (r == 0) return false;
      // Ready, at its end or in error: read() tells which.
    }
    ssize_t n = read(term_input_fd, in_buffer, sizeof in_buffer);
    if (n > 0) {
      in_head = 0;
      in_count = static_cast<int>(n);
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A non-blocking descriptor: wait for it rather than spin.
      if (timeout_ms < 0) {
        pollfd pfd = {term_input_fd, POLLIN, 0};
        poll(&pfd, 1, -1);
        continue;
      }
      return false;
    }
    term_hangup();  // end of input or a dead terminal
  }
}

}  // namespace

int term_escape_delay(const char* text) {
  if (text == nullptr || *text == '\0') return DEFAULT_ESCAPE_DELAY;
  long ms = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return DEFAULT_ESCAPE_DELAY;
    ms = ms * 10 + (*p - '0');
    if (ms > MAX_ESCAPE_DELAY) return DEFAULT_ESCAPE_DELAY;
  }
  return static_cast<int>(ms);
}

void term_make_raw(termios* t) {
  t->c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                       IXON | IXOFF | IXANY);
  t->c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t->c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  t->c_cflag |= CS8;
  t->c_cc[VMIN] = 1;
  t->c_cc[VTIME] = 0;
}

static void on_window_change(int) { term_size_changed = 1; }

void keyboard_take_common() {
  signal(SIGINT, SIG_IGN);
  signal(SIGQUIT, SIG_IGN);
  // No SA_RESTART: a size change must wake up a blocked read.
  struct sigaction sa = {};
  sa.sa_handler = on_window_change;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGWINCH, &sa, nullptr);
  escape_delay = term_escape_delay(std::getenv("ESCDELAY"));
}

[[noreturn]] void term_hangup() {
  // Whatever called, the hook runs once: a hang-up also sends a signal.
  static bool hook_ran = false;
  if (!hook_ran && term_emergency_hook != nullptr) {
    hook_ran = true;
    term_emergency_hook();
  }
  // Nobody may be left to read the screen, but the terminal may live on.
  term_stop();
  term_flush();
  term_close();
  std::exit(1);
}

void term_check_ending() {
  // A loop that never waits for a key asks here, so that the ending signal
  // is honoured in it as in the read.
  if (term_emergency_signal) term_hangup();
}

bool console_ready(bool wait) {
  for (;;) {
    if (console_decoder.d_out_count > 0) return true;
    if (in_count > 0) {
      --in_count;
      decoder_feed(&console_decoder, in_buffer[in_head++]);
      continue;
    }
    if (decoder_waiting(&console_decoder)) {
      // The escape delay only tells a lone Esc from the start of a sequence.
      int wait_ms = escape_delay;
      if (decoder_sequence_begun(&console_decoder) && wait_ms < SEQUENCE_DELAY) wait_ms = SEQUENCE_DELAY;
      if (!read_terminal(wait_ms)) decoder_timeout(&console_decoder);
      continue;
    }
    if (!wait) {
      if (!read_terminal(0)) return false;
      continue;
    }
    read_terminal(-1);
  }
}

int console_take() { return decoder_take(&console_decoder); }

int console_peek(int index) { return decoder_peek(&console_decoder, index); }

void console_reset() {
  in_head = 0;
  in_count = 0;
  decoder_init(&console_decoder, &term_keymap);
}

int read_terminal_key() {
  int b = term_get_key();
  if (b == 0x00 || b == 0xE0) return 0x0C00 + term_get_key();
  if (b == 0x1F) {
    int s = term_get_key();
    if (s == 0xCD || s == 0xDD) return 0x1B;
    return 0x0100 + s;
  }
  return b;
}
