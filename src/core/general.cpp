// The small general commands: abort-cmd and show-version.
#include "core/core.h"
#include "display/display.h"

int abort_cmd(int, arg_t, int) {
  if (macro_record_ptr != nullptr) {
    // With the end key in word 0, a later playback stops at once instead of running the
    // half-recorded keys.
    macro_store[0] = MACRO_END_KEY;
    macro_record_ptr = nullptr;
  }
  return CMD_ABORT;
}

const char QUIB_VERSION[] = "QUIB, Ver 1.40,  March 31, 1993";

int show_version(int, arg_t, int) {
  echo_message(QUIB_VERSION);
  return CMD_OK;
}
