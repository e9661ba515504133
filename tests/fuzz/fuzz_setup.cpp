/*
 * Runs the start-up steps behind a static flag, with the screen size set before vt_open makes the
 * image; a failed check prints its text to stderr and aborts.
 */
#include "fuzz_setup.h"

#include <fcntl.h>

#include <cstdio>
#include <cstdlib>

#include "core/core.h"
#include "display/display.h"
#include "terminal/terminal.h"

void fuzz_setup() {
  static bool done = false;
  if (done) return;
  done = true;
  link_layouts();
  term_rows = 24;
  term_cols = 132;
  term_cursor_row = term_cursor_col = 999;
  term_output_fd = open("/dev/null", O_WRONLY);
  if (!vt_open()) fuzz_require(false, "no screen image");
  build_command_table();
}

void fuzz_require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz invariant failed: %s\n", what);
  // The abort is what libFuzzer reports as a crash, saving the input.
  std::abort();
}
