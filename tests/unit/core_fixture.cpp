#include <fcntl.h>
#include <gtest/gtest.h>

#include "core_fixture.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace {

// Screen bytes of the tests go nowhere unless a test captures them itself,
// so that the log shows only the results.
const bool quiet_screen = [] {
  term_output_fd = open("/dev/null", O_WRONLY);
  return true;
}();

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

void CoreTest::SetUp() { core_test_setup(); }

void core_test_setup() {
  static bool screen_open = false;
  if (!screen_open) {
    // The preset screen, without touching the terminal the tests run in.
    term_rows = 24;
    term_cols = 132;
    term_cursor_row = term_cursor_col = 999;
    // The screen bytes of these tests are of no interest; keep the log clean.
    term_output_fd = open("/dev/null", O_WRONLY);
    if (!vt_open()) ADD_FAILURE() << "no screen image";
    screen_open = true;
  }
  // The table is built once (its records live for the whole run, as in the
  // program); later tests get the bindings and counts of a fresh start back.
  static bool built = false;
  static COMMAND* bindings[BINDING_SLOTS];
  struct Saved {
    COMMAND* cp;
    uint16_t count;
    uint8_t flags;
  };
  static std::vector<Saved> records;
  if (!built) {
    build_command_table();
    std::copy(std::begin(binding_table), std::end(binding_table), bindings);
    for (COMMAND* head : command_chains)
      for (COMMAND* cp = head; cp != nullptr; cp = cp->chain_next)
        records.push_back({cp, cp->binding_count, cp->command_flags});
    built = true;
  }
  std::copy(std::begin(bindings), std::end(bindings), binding_table);
  for (const Saved& r : records) {
    r.cp->binding_count = r.count;
    r.cp->command_flags = r.flags;
  }
  scripted.clear();
  raw_key_source = scripted_key;
  echo_erase();  // a message left by an earlier test is not this test's
}
