#include <gtest/gtest.h>

#include "core_fixture.h"

namespace {

std::deque<int> scripted;

int scripted_key() {
  if (scripted.empty()) {
    ADD_FAILURE() << "the command read more keys than the test scripted";
    return 0x07;  // Ctl-G ends whatever is waiting for keys
  }
  int k = scripted.front();
  scripted.pop_front();
  return k;
}

}  // namespace

void script_keys(std::deque<int> keys) {
  scripted = std::move(keys);
  raw_key_source = scripted_key;
}

bool script_empty() { return scripted.empty(); }

std::string echo_line_text() {
  const VIDEO* vp = vscreen[term_rows - 1];
  std::string s(vp->v_text, ROW_WIDTH);
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

void CoreTest::SetUp() {
  static bool screen_open = false;
  if (!screen_open) {
    term_open();
    ASSERT_TRUE(vt_open());
    screen_open = true;
  }
  build_command_table();
  scripted.clear();
  raw_key_source = scripted_key;
}
