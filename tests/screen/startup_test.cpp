// Start-up and exit of the programs on a real terminal.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "programs.h"
#include "pty_screen.h"

namespace screen {
namespace {

struct StartCase {
  const char* name;
  const char* term;  // "" leaves TERM unset, so "ansi" is used
  int rows;
  int cols;
};

const StartCase kStartCases[] = {
    {"xterm", "xterm-256color", 24, 80},
    {"screen", "screen", 24, 80},
    {"linux", "linux", 24, 80},
    {"no_term", "", 24, 80},
    // The size comes from the terminal, not from presets or the description.
    {"xterm_30x100", "xterm-256color", 30, 100},
};

void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

class StartupTest : public testing::TestWithParam<std::tuple<Program, StartCase>> {};

// The mode line of the first window sits just above the echo line, in
// standout; Ctl-C with nothing changed ends the program at once with 0.
TEST_P(StartupTest, ShowsModeLineAndQuitsOnCtlC) {
  const auto& [program, c] = GetParam();
  Options o = options_for_term(c.term);
  o.rows = c.rows;
  o.cols = c.cols;
  PtyScreen s;
  ASSERT_TRUE(s.start_and_wait(program.path, o));

  const int mode_row = c.rows - 2;
  EXPECT_EQ(s.row_text(mode_row).substr(0, 4), "QUIB") << s.dump();
  EXPECT_TRUE(s.cell(mode_row, 0).standout()) << "mode line not in standout\n" << s.dump();

  ASSERT_TRUE(s.send("\x03"));
  EXPECT_TRUE(s.exits_with(0));
}

INSTANTIATE_TEST_SUITE_P(Programs, StartupTest, testing::Combine(testing::ValuesIn(kPrograms), testing::ValuesIn(kStartCases)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

class FatalStartTest : public testing::TestWithParam<Program> {};

// An unusable terminal ends the program with 1 before anything is drawn.
TEST_P(FatalStartTest, UnknownTerminalType) {
  PtyScreen s;
  ASSERT_TRUE(s.start(GetParam().path, options_for_term("nosuchterm")));
  ASSERT_TRUE(s.exits_with(1));
  EXPECT_NE(s.output().find("Unknown terminal type nosuchterm!"), std::string::npos)
      << "output: \"" << printable(s.output()) << "\"";
  EXPECT_TRUE(s.screen_contains("Unknown terminal type nosuchterm!")) << s.dump();
  EXPECT_EQ(s.output().find("QUIB"), std::string::npos) << "a mode line was drawn: \"" << printable(s.output()) << "\"";
}

INSTANTIATE_TEST_SUITE_P(Programs, FatalStartTest, testing::ValuesIn(kPrograms), program_name);

}  // namespace
}  // namespace screen
