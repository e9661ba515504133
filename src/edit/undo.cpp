// undo and redo: the current buffer's history, a step at a time.
#include "core/core.h"
#include "data/data.h"
#include "display/display.h"
#include "edit/edit.h"

namespace {

// n steps back (or again, redo); a negative n goes the other way.
int take_steps(arg_t arg, bool redo) {
  int64_t n = arg;
  if (n < 0) {
    n = -n;
    redo = !redo;
  }
  for (int64_t i = 0; i < n; ++i) {
    const HISTORY_RESULT result = history_step(redo);
    switch (result) {
      case HISTORY_DONE:
        break;
      case HISTORY_NOTHING:
      case HISTORY_DROPPED:
        // Fewer steps than asked for: the ones there were are taken.
        if (i > 0) return CMD_OK;
        if (result == HISTORY_DROPPED) echo_message(HISTORY_DROPPED_MESSAGE);
        else echo_message(redo ? "Nothing to redo" : "Nothing to undo");
        return CMD_FAIL;
      case HISTORY_SIZE_LOCKED:
        echo_message("ERROR: Buffer size can not be changed");
        return CMD_FAIL;
      case HISTORY_FAILED:
        // A block that could not be had has said so already.
        if (!echo_line_in_use) echo_message(HISTORY_DROPPED_MESSAGE);
        return CMD_FAIL;
    }
  }
  return CMD_OK;
}

}  // namespace

int undo(int, arg_t arg, int) { return take_steps(arg, false); }

int redo(int, arg_t arg, int) { return take_steps(arg, true); }
