// The progress points by the clock: which messages reach the terminal, when
// a held one goes out, and when the keyboard is looked at, on a clock the
// tests move by hand or by a step per read.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "core/core.h"
#include "core_fixture.h"
#include "data/data.h"
#include "data_fixture.h"
#include "display/display.h"
#include "search/search.h"
#include "terminal/terminal.h"
#include "windows/window.h"

namespace {

constexpr int64_t SEND_EVERY_US = 40000;
constexpr int64_t LOOK_EVERY_US = 1000;
constexpr char CTL_G = 0x07;
constexpr char RET = 0x0D;

// The time the clock shows, and how far each read moves it.
int64_t now_us = 0;
int64_t step_us = 0;
int64_t test_clock() {
  const int64_t t = now_us;
  now_us += step_us;
  return t;
}

// Each message that went out, with the time it went at.
std::vector<std::pair<int64_t, std::string>> sends;
void record_send(const char* text) { sends.emplace_back(now_us, text); }

class Progress : public TerminalTest {
 protected:
  void SetUp() override {
    TerminalTest::SetUp();
    term_cols = 132;
    now_us = 1000000;
    step_us = 0;
    progress_clock = test_clock;
    progress_restart();
    sends.clear();
    echo_message_sent = record_send;
  }

  void TearDown() override {
    data_world_free();
    TerminalTest::TearDown();
  }

  WINDOW* window(const Bytes& bytes, uint32_t block = 512, int type = HEX) {
    static int count = 0;
    const std::string name = "p" + std::to_string(++count);
    WINDOW* wp = open_window(make_buffer(name.c_str(), bytes, block), display_layout(type, SIZE_BYTE));
    make_current(wp);
    return wp;
  }

  static std::vector<std::string> texts() {
    std::vector<std::string> out;
    for (const auto& s : sends) out.push_back(s.second);
    return out;
  }

  static int search(const std::string& hex) {
    search_pattern->l_used = 0;
    std::deque<int> keys;
    for (char c : hex) keys.push_back(static_cast<unsigned char>(c));
    keys.push_back(RET);
    script_keys(keys);
    return search_forw(0, 1, KEY_NONE);
  }
};

// A clock that stands still: the first message goes out, the ones after it
// wait; the one left waiting goes out at the screen update, or not at all
// when the operation's own last word replaces it.
TEST_F(Progress, StillClockLetsOutOnlyTheFirstAndTheLast) {
  window(Bytes(100, 0));
  for (uint32_t n : {0x100u, 0x200u, 0x300u}) progress_show("Read %s bytes, Hit Ctl-G to quit.", n);
  EXPECT_EQ(texts(), (std::vector<std::string>{"Read 100 bytes, Hit Ctl-G to quit."}));
  update_screen();
  EXPECT_EQ(texts(), (std::vector<std::string>{"Read 100 bytes, Hit Ctl-G to quit.",
                                               "Read 300 bytes, Hit Ctl-G to quit."}));
  EXPECT_EQ(echo_line_text(), "Read 300 bytes, Hit Ctl-G to quit.");

  // A whole scan, long after: its first point, then its outcome.
  now_us += SEND_EVERY_US;
  sends.clear();
  data_world_reset();
  window(Bytes(3000, 0), 700);
  EXPECT_EQ(search("41"), CMD_FAIL);
  update_screen();
  const std::vector<std::string> all = texts();
  ASSERT_GE(all.size(), 2u);
  EXPECT_EQ(all[all.size() - 2], "Searching at 0, Hit Ctl-G to quit.");
  EXPECT_EQ(all.back(), "Not found");
  int progress = 0;
  for (const std::string& t : all) progress += t.rfind("Searching at", 0) == 0;
  EXPECT_EQ(progress, 1);
}

// A held message goes out before a question, and in the radix of the
// window it was shown in, whatever the window shows by then.
TEST_F(Progress, HeldMessageGoesOutBeforeAQuestion) {
  WINDOW* wp = window(Bytes(100, 0));
  progress_show("Insert %s bytes, Hit Ctl-G to quit.", 0x10);
  progress_show("Insert %s bytes, Hit Ctl-G to quit.", 0x20);
  clear_output();
  wp->w_layout = display_layout(OCTAL, SIZE_BYTE);
  char reply[20];
  script_keys({'y', RET});
  EXPECT_EQ(echo_read_reply("Go on? ", reply, sizeof reply, nullptr), CMD_OK);
  EXPECT_EQ(texts(), (std::vector<std::string>{"Insert 10 bytes, Hit Ctl-G to quit.",
                                               "Insert 20 bytes, Hit Ctl-G to quit."}));
  const std::string out = terminal_output();
  const size_t number = out.find("2");
  const size_t prompt = out.find("Go on? ");
  ASSERT_NE(number, std::string::npos);
  ASSERT_NE(prompt, std::string::npos);
  EXPECT_LT(number, prompt) << "the progress message, then the question";
}

// A clock that moves: every message that goes out does so at least the
// interval after the one before, and the points between go unsent.
TEST_F(Progress, MovingClockSpacesTheSends) {
  window(Bytes(64 * 1024, 0), 4096);
  step_us = 7000;
  EXPECT_EQ(search("41"), CMD_FAIL);
  std::vector<int64_t> times;
  for (const auto& s : sends)
    if (s.second.rfind("Searching at", 0) == 0) times.push_back(s.first);
  ASSERT_GE(times.size(), 3u);
  EXPECT_LT(times.size(), 128u) << "128 points, not all of them sent";
  for (size_t i = 1; i < times.size(); ++i) EXPECT_GE(times[i] - times[i - 1], SEND_EVERY_US) << "send " << i;
}

// The keyboard is looked at once the interval has passed since the last
// look, not before: a Ctl-G waiting meanwhile stays waiting.
TEST_F(Progress, KeyboardIsLookedAtAfterTheInterval) {
  window(Bytes(100, 0));
  EXPECT_FALSE(progress_stopped());  // the first look, nothing typed
  keyboard(std::string(1, CTL_G));
  now_us += LOOK_EVERY_US - 1;
  EXPECT_FALSE(progress_stopped());
  EXPECT_FALSE(progress_key_waiting());
  EXPECT_FALSE(keyboard_drained());
  now_us += 1;
  EXPECT_TRUE(progress_stopped());
  EXPECT_TRUE(keyboard_drained());

  // The loops that read no keys go by the same rule.
  keyboard(std::string("x") + CTL_G);
  EXPECT_FALSE(stop_among_waiting_keys());
  now_us += LOOK_EVERY_US;
  EXPECT_TRUE(stop_among_waiting_keys());
  EXPECT_TRUE(keyboard_drained());
}

// In a compare, a Ctl-G typed after a look is read at the first progress
// point past the interval: with two clock reads of 0.3 ms per point, the
// fourth point (the cursors at 0x300), not the first.
TEST_F(Progress, CtlGStopsACompareAtTheFirstPointAfterTheInterval) {
  WINDOW* a = window(counting_bytes(4000), 64);
  WINDOW* b = window(counting_bytes(4000), 100);
  make_current(a);
  step_us = 150;
  EXPECT_FALSE(progress_key_waiting());
  keyboard(std::string(1, CTL_G));
  EXPECT_EQ(compare(0, 1, KEY_NONE), CMD_OK);
  EXPECT_EQ(echo_line_text(), "Compare terminated by user");
  EXPECT_EQ(dot_address(a), 0x300);
  EXPECT_EQ(dot_address(b), 0x300);
}

// Each message goes out once: a new one sends the stretch that differs, so
// a run of progress messages puts their common words on the wire once.
TEST_F(Progress, EachMessageGoesOutOnce) {
  window(Bytes(100, 0));
  clear_output();
  echo_line_written();
  echo_message("Comparing at 100, Hit Ctl-G to quit.");
  std::string out = terminal_output();
  EXPECT_EQ(out.find("Comparing at 100, Hit Ctl-G to quit."), out.rfind("Comparing at 100, Hit Ctl-G to quit."));
  clear_output();
  echo_message("Comparing at 200, Hit Ctl-G to quit.");
  out = terminal_output();
  EXPECT_EQ(out.find("Comparing"), std::string::npos) << "only the number changed";
  EXPECT_NE(out.find('2'), std::string::npos);
}

}  // namespace
