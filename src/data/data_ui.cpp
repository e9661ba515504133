// The calls from the data model up to the echo line, the screen and the
// commands, with the silent set that holds until start-up registers the real
// ones.
#include "data/data.h"
#include "data/internal.h"

namespace {

void quiet_text(const char*) {}
ANSWER answer_no(const char*) { return ANSWER_NO; }
void nothing() {}
WINDOW* no_window() { return nullptr; }
const ROWLAYOUT* no_layout() { return nullptr; }

}  // namespace

DATA_UI data_ui = {quiet_text, quiet_text, answer_no, nothing, no_window, nothing,
                   nothing,    nothing,    nothing,   nothing, no_layout};

void data_ui_defaults() {
  data_ui = DATA_UI{quiet_text, quiet_text, answer_no, nothing, no_window, nothing,
                    nothing,    nothing,    nothing,   nothing, no_layout};
}

int data_fail_countdown = 0;

bool allocation_refused() {
  if (data_fail_countdown <= 0) return false;
  return --data_fail_countdown == 0;
}
