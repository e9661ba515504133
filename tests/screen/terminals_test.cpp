// The main paths under every terminal type users run quib in, and under
// descriptions that lack the optional erase and standout sequences: the
// program drives each one only through its own description.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "programs.h"
#include "pty_screen.h"

namespace screen {
namespace {

// A key capability and what binding-for-key says about the key it sends.
struct KeyCap {
  const char* cap;
  const char* answer;
};

const KeyCap kKeyCaps[] = {
    {"ku", "North is bound to move-back-line"},
    {"kd", "South is bound to move-forw-line"},
    {"kl", "West is bound to move-back-char"},
    {"kr", "East is bound to move-forw-char"},
    {"kh", "Home is bound to move-to-begining"},
    {"@7", "End is bound to move-to-end"},
    {"kP", "PageUp is bound to move-back-page"},
    {"kN", "PageDown is bound to move-forw-page"},
    {"kI", "Insert is bound to insert-toggle"},
    {"kD", "Delete is bound to delete-forw-char"},
    {"K2", "Center is unbound"},
    {"kB", "Sh-Tab is unbound"},
    {"k1", "F1 is bound to help"},
    {"k2", "F2 is bound to mark-set"},
    {"k3", "F3 is bound to search-forw"},
    {"k4", "F4 is bound to search-again"},
    {"k5", "F5 is bound to replace"},
    {"k6", "F6 is bound to yank"},
    {"k7", "F7 is bound to copy-mark-to-cursor"},
    {"k8", "F8 is bound to delete-mark-to-cursor"},
    {"k9", "F9 is bound to move-to-byte"},
    {"k;", "F10 is unbound"},
    {"F1", "F11 is unbound"},
    {"F2", "F12 is unbound"},
};

const char* answer_for(const std::string& cap) {
  for (const KeyCap& k : kKeyCaps)
    if (cap == k.cap) return k.answer;
  return nullptr;
}

std::vector<std::string> words(const char* text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

struct TermCase {
  const char* name;
  const char* term;
  bool is_private;  // one of the harness's private descriptions
  // The description whose key capabilities the keys test sends (a private
  // description has those of the one it is built on).
  const char* keys_of;
  // The key capabilities this description has, all of which are sent.
  const char* caps;
  bool has_so;  // mode lines in standout
  bool has_ce;  // erase to end of line
};

void PrintTo(const TermCase& c, std::ostream* os) { *os << c.name; }

const TermCase kTermCases[] = {
    {"xterm_256color", "xterm-256color", false, "xterm-256color",
     "ku kd kl kr kh @7 kP kN kI kD K2 kB k1 k2 k3 k4 k5 k6 k7 k8 k9 k; F1 F2", true, true},
    {"screen", "screen", false, "screen",
     "ku kd kl kr kh @7 kP kN kI kD kB k1 k2 k3 k4 k5 k6 k7 k8 k9 k; F1 F2", true, true},
    {"tmux_256color", "tmux-256color", false, "tmux-256color",
     "ku kd kl kr kh @7 kP kN kI kD kB k1 k2 k3 k4 k5 k6 k7 k8 k9 k; F1 F2", true, true},
    {"linux", "linux", false, "linux",
     "ku kd kl kr kh @7 kP kN kI kD K2 kB k1 k2 k3 k4 k5 k6 k7 k8 k9 k; F1 F2", true, true},
    {"vt100", "vt100", false, "vt100", "ku kd kl kr K2 k1 k2 k3 k4 k5 k6 k7 k8 k9 k;", true, true},
    {"vt220", "vt220", false, "vt220", "ku kd kl kr kP kN kI kD k1 k2 k3 k4 k6 k7 k8 k9 k; F1 F2", true, true},
    {"ansi", "ansi", false, "ansi", "ku kd kl kr kh kI kB", true, true},
    {"no_ce", "quib-noce", true, "xterm-256color", "ku kd kl kr k1", true, false},
    {"no_so", "quib-noso", true, "xterm-256color", "ku kd kl kr k1", false, true},
};

// The file every case starts on: one HEX row of 16 bytes.
constexpr const char* kFirstRow = "          0: 00 11 22 33 44 55 66 77  88 99 AA BB CC DD EE FF  ..\"3DUfw........";

class TerminalTest : public testing::TestWithParam<std::tuple<Program, TermCase>> {
 protected:
  void SetUp() override {
    char name[] = "/tmp/quib-terminals-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
    std::ofstream out(dir_ + "/data.bin", std::ios::binary);
    for (int b = 0; b < 16; ++b) out.put(static_cast<char>(b * 0x11));
  }
  void TearDown() override {
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }

  testing::AssertionResult start() {
    const auto& [program, c] = GetParam();
    Options o = options_for_term(c.term);
    if (c.is_private) {
      auto made = use_private_terminfo(&o);
      if (!made) return made;
    }
    o.cwd = dir_;
    o.args = {"data.bin"};
    return s.start_and_wait(program.path, o);
  }

  bool has_so() const { return std::get<1>(GetParam()).has_so; }
  int mode_row() const { return s.rows() - 2; }
  std::vector<int> mode_line_rows() const {
    std::vector<int> rows;
    for (int r = 0; r < s.rows() - 1; ++r)
      if (s.row_text(r).compare(0, 4, "QUIB") == 0) rows.push_back(r);
    return rows;
  }
  // The echo line holds `text`. Without erase to end of line the tail of a
  // longer message before it stays on the terminal, so only the start counts.
  testing::AssertionResult echo_shows(const std::string& text) const {
    std::string line = std::get<1>(GetParam()).has_ce ? s.echo_line() : s.row_text(s.rows() - 1).substr(0, text.size());
    if (line == text) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "echo line \"" << s.echo_line() << "\", expected \"" << text << "\"";
  }
  // Every cell of the row in standout, or none; but the column `except`.
  bool row_standout(int row, bool on, int except = -1) const {
    for (int col = 0; col < s.cols(); ++col)
      if (col != except && s.cell(row, col).standout() != on) return false;
    return true;
  }

  PtyScreen s;
  std::string dir_;
};

constexpr int kTwinColumn = 63;  // the character of the first byte, the cursor's twin

// The first screen: the row of data, the mode line above the echo line
// (in standout where the description has it), the cursor on the first digit.
// Typing a hex digit overwrites the high nibble of the first byte.
TEST_P(TerminalTest, FirstScreenAndTyping) {
  ASSERT_TRUE(start());
  EXPECT_EQ(s.row_trimmed(0), kFirstRow) << s.dump();
  EXPECT_EQ(s.row_text(mode_row()).substr(0, 35), "QUIB  I data.bin     File: data.bin") << s.dump();
  EXPECT_EQ(mode_line_rows(), std::vector<int>{mode_row()}) << s.dump();
  EXPECT_TRUE(row_standout(mode_row(), has_so())) << "mode line standout should be " << has_so() << "\n" << s.dump();
  // The cursor's twin in the character column may be reversed, nothing else.
  EXPECT_TRUE(row_standout(0, false, kTwinColumn)) << s.dump();
  EXPECT_TRUE(row_standout(s.rows() - 1, false)) << s.dump();
  EXPECT_EQ(s.cursor(), std::make_pair(0, 13)) << s.dump();

  ASSERT_TRUE(s.keys("7"));
  EXPECT_EQ(s.row_trimmed(0).substr(0, 22), "          0: 70 11 22 ") << s.dump();
  EXPECT_EQ(s.row_trimmed(0).substr(63), "p.\"3DUfw........") << s.dump();
  EXPECT_EQ(s.row_text(mode_row()).substr(0, 7), "QUIB *I") << s.dump();
  EXPECT_TRUE(row_standout(mode_row(), has_so())) << s.dump();
  EXPECT_EQ(s.cursor(), std::make_pair(0, 14)) << s.dump();

  ASSERT_TRUE(s.keys("\x03"));
  EXPECT_TRUE(echo_shows("quit-no-save [y/n]?")) << s.dump();
  ASSERT_TRUE(s.send("y\r"));
  EXPECT_TRUE(s.exits_with(0)) << s.dump();
}

// Ctl-X 2 splits the window: two mode lines, both windows on the data.
TEST_P(TerminalTest, SplitShowsTwoModeLines) {
  ASSERT_TRUE(start());
  ASSERT_TRUE(s.keys("\x18\x32"));  // Ctl-X 2
  std::vector<int> modes = mode_line_rows();
  ASSERT_EQ(modes.size(), 2u) << s.dump();
  EXPECT_EQ(modes[1], mode_row()) << s.dump();
  for (int r : modes) EXPECT_TRUE(row_standout(r, has_so())) << "mode line in row " << r << "\n" << s.dump();
  EXPECT_EQ(s.row_trimmed(0), kFirstRow) << s.dump();
  EXPECT_EQ(s.row_trimmed(modes[0] + 1), kFirstRow) << s.dump();
  EXPECT_TRUE(row_standout(modes[0] + 1, false)) << s.dump();

  ASSERT_TRUE(s.send("\x03"));
  EXPECT_TRUE(s.exits_with(0)) << s.dump();
}

// A prompt on the echo line, answered: the cursor goes to the byte.
TEST_P(TerminalTest, PromptOnTheEchoLine) {
  ASSERT_TRUE(start());
  ASSERT_TRUE(s.keys("\x18g"));
  EXPECT_TRUE(echo_shows("Goto byte number:")) << s.dump();
  EXPECT_EQ(s.cursor(), std::make_pair(s.rows() - 1, 18)) << s.dump();
  ASSERT_TRUE(s.keys("C\r"));
  EXPECT_EQ(s.cursor(), std::make_pair(0, 50)) << s.dump();
  EXPECT_NE(s.row_text(mode_row()).find("CURSOR=0000000C"), std::string::npos) << s.dump();
  EXPECT_EQ(s.row_trimmed(0), kFirstRow) << s.dump();

  ASSERT_TRUE(s.send("\x03"));
  EXPECT_TRUE(s.exits_with(0)) << s.dump();
}

// Every key the description names reaches the command it is bound to, as
// binding-for-key (Ctl-X ?) reports; then a cursor key moves the cursor.
TEST_P(TerminalTest, DescribedKeysReachTheirCommands) {
  const TermCase& c = std::get<1>(GetParam());
  ASSERT_TRUE(start());
  for (const std::string& cap : words(c.caps)) {
    const char* answer = answer_for(cap);
    ASSERT_NE(answer, nullptr) << "no answer for " << cap;
    std::string bytes = termcap_string(c.keys_of, cap.c_str());
    ASSERT_FALSE(bytes.empty()) << "the description of " << c.keys_of << " has no " << cap;
    ASSERT_TRUE(s.keys("\x18?"));
    ASSERT_TRUE(echo_shows("Display key binding for which key? (hit key now!)")) << s.dump();
    ASSERT_TRUE(s.keys(bytes));
    EXPECT_TRUE(echo_shows(answer)) << cap << " = \"" << printable(bytes) << "\"\n" << s.dump();
  }

  ASSERT_TRUE(s.keys(termcap_string(c.keys_of, "kr")));
  ASSERT_TRUE(s.keys(termcap_string(c.keys_of, "kr")));
  EXPECT_EQ(s.cursor(), std::make_pair(0, 16)) << s.dump();
  ASSERT_TRUE(s.keys(termcap_string(c.keys_of, "kl")));
  EXPECT_EQ(s.cursor(), std::make_pair(0, 14)) << s.dump();
  EXPECT_EQ(s.row_trimmed(0), kFirstRow) << s.dump();
  EXPECT_NE(s.row_text(mode_row()).find("CURSOR=00000000, 0"), std::string::npos) << s.dump();

  ASSERT_TRUE(s.send("\x03"));
  EXPECT_TRUE(s.exits_with(0)) << s.dump();
}

// A message is erased by the next key. The display erases that stretch with
// the description's erase to end of line; without one the text stays.
TEST_P(TerminalTest, MessageErasedByTheNextKey) {
  const TermCase& c = std::get<1>(GetParam());
  ASSERT_TRUE(start());
  ASSERT_TRUE(s.keys("\x1b\x16"));  // Esc,Ctl-V: show-version
  const std::string version = "QUIB, Ver 1.40,  March 31, 1993";
  ASSERT_TRUE(echo_shows(version)) << s.dump();
  ASSERT_TRUE(s.keys("\x06"));  // Ctl-F: the cursor moves, nothing else is drawn
  if (c.has_ce) {
    EXPECT_EQ(s.echo_line(), "") << s.dump();
  } else {
    EXPECT_TRUE(echo_shows(version)) << "erased without an erase sequence?\n" << s.dump();
  }
  EXPECT_EQ(s.cursor(), std::make_pair(0, 14)) << s.dump();
  EXPECT_EQ(s.row_trimmed(0), kFirstRow) << s.dump();

  ASSERT_TRUE(s.send("\x03"));
  EXPECT_TRUE(s.exits_with(0)) << s.dump();
}

INSTANTIATE_TEST_SUITE_P(Programs, TerminalTest,
                         testing::Combine(testing::ValuesIn(kPrograms), testing::ValuesIn(kTermCases)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// Descriptions the program cannot drive: it says so and ends with 1 before
// anything is drawn.
struct FatalCase {
  const char* name;
  const char* term;
  bool is_private;
};

void PrintTo(const FatalCase& c, std::ostream* os) { *os << c.name; }

const FatalCase kFatalCases[] = {
    {"dumb", "dumb", false},  // neither cursor motion nor clear screen
    {"no_cl", "quib-nocl", true},
    {"no_cm", "quib-nocm", true},
    {"no_up", "quib-noup", true},  // required though never sent
};

class IncompleteTerminalTest : public testing::TestWithParam<std::tuple<Program, FatalCase>> {};

TEST_P(IncompleteTerminalTest, ExitsWithOne) {
  const auto& [program, c] = GetParam();
  Options o = options_for_term(c.term);
  if (c.is_private) ASSERT_TRUE(use_private_terminfo(&o));
  PtyScreen s;
  ASSERT_TRUE(s.start(program.path, o));
  ASSERT_TRUE(s.exits_with(1)) << s.dump();
  EXPECT_NE(s.output().find("Incomplete termcap entry"), std::string::npos)
      << "output: \"" << printable(s.output()) << "\"";
  EXPECT_TRUE(s.screen_contains("Incomplete termcap entry")) << s.dump();
  EXPECT_EQ(s.output().find("QUIB"), std::string::npos) << "a mode line was drawn: \"" << printable(s.output()) << "\"";
}

INSTANTIATE_TEST_SUITE_P(Programs, IncompleteTerminalTest,
                         testing::Combine(testing::ValuesIn(kPrograms), testing::ValuesIn(kFatalCases)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace screen
