// The calls from the data model up to the echo line, the screen and the
// commands, with the silent set that holds until start-up registers the real
// ones.
#include "data/data.h"
#include "data/internal.h"

namespace {

void quiet_text(const char*) {}
void nothing() {}

}  // namespace

DATA_UI data_ui = {quiet_text, quiet_text, nothing, nothing};

void data_ui_defaults() {
  data_ui = DATA_UI{quiet_text, quiet_text, nothing, nothing};
}

int data_fail_countdown = 0;

bool allocation_refused() {
  if (data_fail_countdown <= 0) return false;
  return --data_fail_countdown == 0;
}
