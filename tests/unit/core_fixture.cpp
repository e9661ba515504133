#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include "core_fixture.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace {

// Screen bytes of the tests go nowhere unless a test captures them itself,
// so that the log shows only the results.
const int null_output = open("/dev/null", O_WRONLY);
const bool quiet_screen = [] {
  term_output_fd = null_output;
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

std::deque<int> reply(const std::string& text) {
  std::deque<int> keys;
  for (char c : text) keys.push_back(static_cast<unsigned char>(c));
  keys.push_back(0x0D);
  return keys;
}

std::string echo_line_text() {
  const VIDEO* vp = vscreen[term_rows - 1];
  std::string s(vp->v_text, ROW_WIDTH);
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

void CoreTest::SetUp() {
  reset_editor_state();
  core_test_setup();
}

void TerminalTest::SetUp() {
  CoreTest::SetUp();
  saved_out_ = term_output_fd;
  char name[] = "/tmp/quib-unit-terminal-XXXXXX";
  out_fd_ = mkstemp(name);
  ASSERT_GE(out_fd_, 0);
  unlink(name);
  term_output_fd = out_fd_;
  keys_.emplace();
  echo_erase();
}

void TerminalTest::TearDown() {
  term_flush();
  keys_.reset();
  echo_erase();  // the next test finds the echo line blank
  term_flush();
  if (out_fd_ >= 0) close(out_fd_);
  term_output_fd = saved_out_;
}

void TerminalTest::keyboard(const std::string& bytes) { keys_->type(bytes); }

void TerminalTest::close_keyboard() { keys_->hang_up(); }

std::string TerminalTest::terminal_output() {
  term_flush();
  std::string all;
  char chunk[4096];
  lseek(out_fd_, 0, SEEK_SET);
  for (ssize_t n; (n = read(out_fd_, chunk, sizeof chunk)) > 0;) all.append(chunk, static_cast<size_t>(n));
  return all;
}

void TerminalTest::clear_output() {
  term_flush();
  forget_sent_messages();
  lseek(out_fd_, 0, SEEK_SET);
  EXPECT_EQ(ftruncate(out_fd_, 0), 0);
}

void standard_screen() {
  term_output_fd = null_output;
  term_cols = 132;
  if (vscreen != nullptr && term_rows == 24) return;
  // The preset screen, without touching the terminal the tests run in.
  if (vscreen == nullptr) term_cursor_row = term_cursor_col = 999;
  vt_close();
  term_rows = 24;
  ASSERT_TRUE(vt_open()) << "no screen image";
}

void core_test_setup() {
  standard_screen();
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
