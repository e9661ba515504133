// Keys typed on a real terminal reach the program as the right key codes:
// binding-for-key (Ctl-X ?) names the key it reads and its command.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <tuple>

#include "programs.h"
#include "pty_screen.h"
#include "temp_folder.h"

namespace screen {
namespace {

constexpr const char* kBindingPrompt = "Display key binding for which key? (hit key now!)";

struct KeyCase {
  const char* name;
  const char* term;
  const char* cap;  // termcap capability holding the sequence, or null
  const char* seq;  // the bytes themselves when cap is null
  const char* expected;
};

// The cursor keys of xterm come in two forms: the description's (keypad
// mode, which the program never asks for) and what xterm sends by default.
const KeyCase kKeyCases[] = {
    {"up_cap", "xterm-256color", "ku", nullptr, "North is bound to move-back-line"},
    {"up", "xterm-256color", nullptr, "\033[A", "North is bound to move-back-line"},
    {"down", "xterm-256color", nullptr, "\033[B", "South is bound to move-forw-line"},
    {"right", "xterm-256color", nullptr, "\033[C", "East is bound to move-forw-char"},
    {"left_cap", "xterm-256color", "kl", nullptr, "West is bound to move-back-char"},
    {"f1", "xterm-256color", "k1", nullptr, "F1 is bound to help"},
    {"f2", "xterm-256color", "k2", nullptr, "F2 is bound to mark-set"},
    {"f10", "xterm-256color", "k;", nullptr, "F10 is unbound"},
    {"f11", "xterm-256color", "F1", nullptr, "F11 is unbound"},
    {"page_down", "xterm-256color", "kN", nullptr, "PageDown is bound to move-forw-page"},
    {"page_up", "xterm-256color", "kP", nullptr, "PageUp is bound to move-back-page"},
    {"delete", "xterm-256color", "kD", nullptr, "Delete is bound to delete-forw-char"},
    {"insert", "xterm-256color", "kI", nullptr, "Insert is bound to insert-toggle"},
    {"home_cap", "xterm-256color", "kh", nullptr, "Home is bound to move-to-begining"},
    {"home", "xterm-256color", nullptr, "\033[H", "Home is bound to move-to-begining"},
    {"end", "xterm-256color", nullptr, "\033[F", "End is bound to move-to-end"},
    {"ctl_up", "xterm-256color", nullptr, "\033[1;5A", "Ctl-North is bound to move-back-line"},
    {"ctl_left", "xterm-256color", nullptr, "\033[1;5D", "Ctl-West is bound to move-back-unit"},
    {"ctl_page_down", "xterm-256color", nullptr, "\033[6;5~", "Ctl-PageDown is bound to change-window-forw"},
    {"sh_f1", "xterm-256color", nullptr, "\033[1;2P", "Sh-F1 is bound to binding-for-key"},
    {"ctl_f1", "xterm-256color", nullptr, "\033[1;5P", "Ctl-F1 is bound to buffers-display"},
    // Plain and prefixed keys, whatever the terminal.
    {"ctl_c", "xterm-256color", nullptr, "\x03", "Ctl-C is bound to quit-no-save"},
    {"ctlx_ctl_c", "xterm-256color", nullptr, "\x18\x03", "Ctl-X,Ctl-C is bound to quit-no-save"},
    {"esc_x", "xterm-256color", nullptr, "\033x", "Esc,X is bound to extended-command"},
    {"esc_backspace", "xterm-256color", nullptr, "\033\x08", "Esc,Backspace is bound to display-hex"},
    {"rubout", "xterm-256color", nullptr, "\x7f", "Rubout is bound to delete-back-char"},
    {"letter", "xterm-256color", nullptr, "a", "a is bound to ins-self"},
    {"screen_up", "screen", "ku", nullptr, "North is bound to move-back-line"},
    {"screen_up_normal", "screen", nullptr, "\033[A", "North is bound to move-back-line"},
    {"screen_f1", "screen", "k1", nullptr, "F1 is bound to help"},
    {"screen_page_down", "screen", "kN", nullptr, "PageDown is bound to move-forw-page"},
    {"screen_home", "screen", "kh", nullptr, "Home is bound to move-to-begining"},
    {"screen_delete", "screen", "kD", nullptr, "Delete is bound to delete-forw-char"},
    {"linux_up", "linux", "ku", nullptr, "North is bound to move-back-line"},
    {"linux_f1", "linux", "k1", nullptr, "F1 is bound to help"},
    {"linux_f5", "linux", "k5", nullptr, "F5 is bound to replace"},
    {"linux_f10", "linux", "k;", nullptr, "F10 is unbound"},
    {"linux_page_down", "linux", "kN", nullptr, "PageDown is bound to move-forw-page"},
    {"linux_home", "linux", "kh", nullptr, "Home is bound to move-to-begining"},
    {"linux_delete", "linux", "kD", nullptr, "Delete is bound to delete-forw-char"},
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

std::string key_bytes(const KeyCase& c) { return c.cap ? termcap_string(c.term, c.cap) : std::string(c.seq); }

class BindingForKeyTest : public testing::TestWithParam<std::tuple<Program, KeyCase>> {};

TEST_P(BindingForKeyTest, NamesKeyAndCommand) {
  const auto& [program, c] = GetParam();
  std::string bytes = key_bytes(c);
  ASSERT_FALSE(bytes.empty()) << "the description of " << c.term << " has no " << c.cap;

  PtyScreen s;
  ASSERT_TRUE(s.start_and_wait(program.path, options_for_term(c.term)));
  ASSERT_TRUE(s.keys("\x18?"));
  ASSERT_EQ(s.echo_line(), kBindingPrompt) << s.dump();
  ASSERT_TRUE(s.keys(bytes));
  EXPECT_EQ(s.echo_line(), c.expected) << "key \"" << printable(bytes) << "\"\n" << s.dump();

  ASSERT_TRUE(s.send("\x03"));
  EXPECT_TRUE(s.exits_with(0));
}

INSTANTIATE_TEST_SUITE_P(Programs, BindingForKeyTest,
                         testing::Combine(testing::ValuesIn(kPrograms), testing::ValuesIn(kKeyCases)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

struct BadKeyCase {
  const char* name;
  const char* seq;
  const char* expected;
};

const BadKeyCase kBadKeyCases[] = {
    {"ctlx_q", "\x18q", "ERROR: bad key = Ctl-X,Q, 451"},
    {"f10", "\033[21~", "ERROR: bad key = F10, C44"},
    // An Esc [ sequence no terminal key uses keeps its own code.
    {"esc_bracket_q", "\033[q", "ERROR: bad key = FN,Q, 751"},
};

void PrintTo(const BadKeyCase& c, std::ostream* os) { *os << c.name; }

class BadKeyTest : public testing::TestWithParam<std::tuple<Program, BadKeyCase>> {};

// A key without a command is reported with its name and code, and the
// program carries on.
TEST_P(BadKeyTest, ReportsNameAndCode) {
  const auto& [program, c] = GetParam();
  PtyScreen s;
  ASSERT_TRUE(s.start_and_wait(program.path));
  ASSERT_TRUE(s.keys(c.seq));
  EXPECT_EQ(s.echo_line(), c.expected) << s.dump();

  ASSERT_TRUE(s.send("\x03"));
  EXPECT_TRUE(s.exits_with(0));
}

INSTANTIATE_TEST_SUITE_P(Programs, BadKeyTest,
                         testing::Combine(testing::ValuesIn(kPrograms), testing::ValuesIn(kBadKeyCases)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

struct SplitKeyCase {
  const char* name;
  const char* before;  // keys that put the cursor where the case starts
  const char* first;   // the bytes the terminal sends first ...
  bool settle;         // ... and the program has read them and waits again
  int pause_ms;        // before the rest arrives
  const char* rest;
  int escdelay_ms;
  std::pair<int, int> cursor;  // where the key leaves the cursor
  const char* echo;
};

// In a HEX byte window on 32 bytes the cursor starts at (0, 13); Ctl-N takes
// it to (1, 13). Esc [ 1 ; 5 C is Ctl-East (move-forw-unit), Esc [ A North,
// Esc [ C East.
const SplitKeyCase kSplitKeyCases[] = {
    {"ctl_right_50", "", "\033[1", false, 50, ";5C", 25, {0, 16}, ""},
    {"ctl_right_200", "", "\033[1", false, 200, ";5C", 25, {0, 16}, ""},
    {"ctl_right_600", "", "\033[1", false, 600, ";5C", 25, {0, 16}, ""},
    {"f10_200", "", "\033[2", false, 200, "1~", 25, {0, 13}, "ERROR: bad key = F10, C44"},
    // Within the escape delay Esc is still the start of a sequence.
    {"up_50", "\x0e", "\033", false, 50, "[A", 1000, {0, 13}, ""},
    {"up_200", "\x0e", "\033", false, 200, "[A", 1000, {0, 13}, ""},
    {"up_600", "\x0e", "\033", false, 600, "[A", 1000, {0, 13}, ""},
    // Past it, Esc was the Esc key, and Esc [ A is the key FN,A; a longer
    // rest cannot be one key after Esc and is one bad key.
    {"up_after_esc", "\x0e", "\033", true, 200, "[A", 25, {1, 13}, "ERROR: bad key = FN,A, 741"},
    {"ctl_right_after_esc", "", "\033", true, 200, "[1;5C", 25, {0, 13}, "ERROR: bad key = , EFF"},
    // The rest never comes, or is garbled, or a new sequence cuts it short.
    {"never_completes", "", "\033[1;5", true, 0, "", 25, {0, 13}, "ERROR: bad key = , CFF"},
    {"garbled", "", "\033[1;5\x80", false, 0, "", 25, {0, 13}, "ERROR: bad key = , CFF"},
    {"cut_short", "", "\033[1;5", false, 200, "\033[C", 25, {0, 14}, ""},
};

void PrintTo(const SplitKeyCase& c, std::ostream* os) { *os << c.name; }

class SplitKeyTest : public testing::TestWithParam<std::tuple<Program, SplitKeyCase>> {};

// A terminal's key whose bytes arrive with pauses between them is that key,
// or one bad key; none of its bytes is typed into the data.
TEST_P(SplitKeyTest, IsOneKeyAndNoData) {
  const auto& [program, c] = GetParam();
  TempFolder dir;
  ASSERT_TRUE(dir.ok());
  dir.put("data.bin", std::string("0123456789abcdefghijklmnopqrstuv"));
  Options o;
  o.cwd = dir.dir();
  o.args = {"data.bin"};
  o.escdelay_ms = c.escdelay_ms;
  PtyScreen s;
  ASSERT_TRUE(s.start_and_wait(program.path, o));
  ASSERT_TRUE(s.keys(c.before));
  // The data rows, and the mode line's word for a changed buffer.
  const std::string rows[] = {s.row_text(0), s.row_text(1), s.row_text(s.rows() - 2).substr(0, 7)};

  ASSERT_TRUE(c.settle ? s.keys(c.first) : s.send(c.first));
  std::this_thread::sleep_for(std::chrono::milliseconds(c.pause_ms));
  ASSERT_TRUE(s.keys(c.rest));
  EXPECT_EQ(s.echo_line(), c.echo) << s.dump();
  EXPECT_EQ(s.cursor(), c.cursor) << s.dump();
  EXPECT_EQ(s.row_text(0), rows[0]) << s.dump();
  EXPECT_EQ(s.row_text(1), rows[1]) << s.dump();
  EXPECT_EQ(s.row_text(s.rows() - 2).substr(0, 7), rows[2]) << s.dump();

  ASSERT_TRUE(s.send("\x03"));
  EXPECT_TRUE(s.exits_with(0));
  EXPECT_EQ(dir.get("data.bin"), "0123456789abcdefghijklmnopqrstuv");
}

INSTANTIATE_TEST_SUITE_P(Programs, SplitKeyTest,
                         testing::Combine(testing::ValuesIn(kPrograms), testing::ValuesIn(kSplitKeyCases)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });


class SplitKeyResizeTest : public testing::TestWithParam<Program> {};

// While the rest of a sequence is awaited, a size change is drawn at once,
// and the sequence still ends as its key.
TEST_P(SplitKeyResizeTest, SizeChangeWhileTheRestIsAwaited) {
  TempFolder dir;
  ASSERT_TRUE(dir.ok());
  dir.put("data.bin", std::string("0123456789abcdef"));
  Options o;
  o.cwd = dir.dir();
  o.args = {"data.bin"};
  PtyScreen s;
  ASSERT_TRUE(s.start_and_wait(GetParam().path, o));
  ASSERT_TRUE(s.send("\033[1"));
  ASSERT_TRUE(s.resize(16, 80));
  ASSERT_TRUE(s.wait_for_text("QUIB", 14)) << s.dump();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_TRUE(s.keys(";5C"));
  EXPECT_EQ(s.cursor(), std::make_pair(0, 16)) << s.dump();
  EXPECT_EQ(s.row_trimmed(0).substr(0, 40), "          0: 30 31 32 33 34 35 36 37  38") << s.dump();
  EXPECT_EQ(s.row_text(14).substr(0, 7), "QUIB  I") << s.dump();

  ASSERT_TRUE(s.send("\x03"));
  EXPECT_TRUE(s.exits_with(0));
}

INSTANTIATE_TEST_SUITE_P(Programs, SplitKeyResizeTest, testing::ValuesIn(kPrograms), program_name);


class EscPrefixTest : public testing::TestWithParam<Program> {};

// Esc still works as a prefix key although terminal keys begin with it:
// Esc x starts extended-command, both typed together and with a pause.
TEST_P(EscPrefixTest, EscXPromptsForCommand) {
  for (bool pause : {false, true}) {
    SCOPED_TRACE(pause ? "Esc, pause, x" : "Esc x together");
    PtyScreen s;
    ASSERT_TRUE(s.start_and_wait(GetParam().path));
    if (pause) {
      // Idle again only once the program has given up waiting for the rest
      // of a terminal sequence.
      ASSERT_TRUE(s.keys("\033"));
      ASSERT_TRUE(s.keys("x"));
    } else {
      ASSERT_TRUE(s.keys("\033x"));
    }
    std::string line = s.row_text(s.rows() - 1);
    EXPECT_EQ(line.rfind("Command to execute: ", 0), 0u) << s.dump();
    EXPECT_EQ(s.cursor(), std::make_pair(s.rows() - 1, 20)) << s.dump();

    ASSERT_TRUE(s.keys("\x07"));
    EXPECT_EQ(s.echo_line(), "Command to execute: ^G") << s.dump();

    ASSERT_TRUE(s.send("\x03"));
    EXPECT_TRUE(s.exits_with(0));
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, EscPrefixTest, testing::ValuesIn(kPrograms), program_name);

}  // namespace
}  // namespace screen
