// The terminal changes size while the program runs.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "programs.h"
#include "temp_folder.h"

namespace screen {
namespace {

class ResizeTest : public testing::TestWithParam<Program> {
 protected:
  // Rows whose text starts with the mode line's "QUIB".
  std::vector<int> mode_rows(const PtyScreen& s) {
    std::vector<int> rows;
    for (int r = 0; r < s.rows(); ++r)
      if (s.row_text(r).rfind("QUIB", 0) == 0) rows.push_back(r);
    return rows;
  }
  // After a resize the program redraws; wait until the mode line is where
  // the new size puts it.
  testing::AssertionResult settles(PtyScreen& s, int mode_row) {
    testing::AssertionResult r = s.wait_for_text("QUIB", mode_row);
    if (!r) return r;
    return s.wait_idle();
  }
};

TEST_P(ResizeTest, WindowsFitTheNewSize) {
  PtyScreen s;
  ASSERT_TRUE(s.start_and_wait(GetParam().path));
  ASSERT_TRUE(s.keys("\x18"
                     "2"));
  EXPECT_EQ(mode_rows(s), (std::vector<int>{10, 22}));

  // Shrinking: the lower window no longer fits; the upper takes what is left.
  ASSERT_TRUE(s.resize(12, 40));
  ASSERT_TRUE(settles(s, 10));
  EXPECT_EQ(mode_rows(s), (std::vector<int>{10})) << s.dump();
  EXPECT_TRUE(s.cell(10, 0).standout());
  EXPECT_EQ(s.row_text(10).back(), '$') << "a mode line wider than the screen ends in $";

  // Growing: the one window takes every row above its mode line.
  ASSERT_TRUE(s.resize(30, 100));
  ASSERT_TRUE(settles(s, 28));
  EXPECT_EQ(mode_rows(s), (std::vector<int>{28})) << s.dump();

  // The program still works at the new size.
  ASSERT_TRUE(s.keys("\x18"
                     "2"));
  EXPECT_EQ(mode_rows(s), (std::vector<int>{13, 28})) << s.dump();
  ASSERT_TRUE(s.send("\x03"));
  EXPECT_TRUE(s.exits_with(0));
}

TEST_P(ResizeTest, TinyAndWideTerminals) {
  PtyScreen s;
  Options o;
  o.args = {"data"};
  ASSERT_TRUE(s.start(GetParam().path, o));
  ASSERT_TRUE(s.wait_idle());
  ASSERT_TRUE(s.resize(3, 20));
  ASSERT_TRUE(settles(s, 1));
  EXPECT_EQ(mode_rows(s), (std::vector<int>{1})) << s.dump();
  // Moving and a prompt on the tiny screen.
  ASSERT_TRUE(s.keys("\x0e\x06\x18g"));
  EXPECT_EQ(s.row_trimmed(2).rfind("Goto byte", 0), 0u) << s.dump();
  ASSERT_TRUE(s.keys("\x07"));

  ASSERT_TRUE(s.resize(50, 300));
  ASSERT_TRUE(settles(s, 48));
  EXPECT_EQ(mode_rows(s), (std::vector<int>{48})) << s.dump();
  // Rows keep their 132 characters; nothing is drawn beyond them.
  for (int r = 0; r < s.rows(); ++r)
    EXPECT_EQ(s.row_text(r).find_first_not_of(' ', 132), std::string::npos) << "row " << r;
  ASSERT_TRUE(s.keys("\x18"
                     "2"));
  ASSERT_TRUE(s.send("\x03"));
  EXPECT_TRUE(s.exits_with(0));
}

// A prompt is drawn again at the new size with the reply so far, and the
// reply goes on where it was.
TEST_P(ResizeTest, APromptRedrawsAtTheNewSizeAndGoesOn) {
  PtyScreen s;
  ASSERT_TRUE(s.start_and_wait(GetParam().path));
  ASSERT_TRUE(s.keys("12345678"));
  ASSERT_TRUE(s.keys("\x18g1"));
  ASSERT_TRUE(s.resize(16, 90));
  ASSERT_TRUE(settles(s, 14));
  EXPECT_EQ(mode_rows(s), (std::vector<int>{14})) << s.dump();
  EXPECT_EQ(s.row_trimmed(15), "Goto byte number: 1") << s.dump();
  EXPECT_EQ(s.cursor(), std::make_pair(15, 19)) << s.dump();
  // Drawn anew, not only moved up by the terminal: the data from the top,
  // the mode line as wide as the screen.
  EXPECT_EQ(s.row_trimmed(0).rfind("          0: 12 34 56 78  ", 0), 0u) << s.dump();
  EXPECT_TRUE(s.cell(14, 89).standout()) << s.dump();
  for (int r = 1; r < 14; ++r) EXPECT_EQ(s.row_trimmed(r), "") << "row " << r << "\n" << s.dump();

  ASSERT_TRUE(s.keys("\x08" "3\r"));  // the reply is "3"
  EXPECT_NE(s.row_text(14).find("CURSOR=00000003"), std::string::npos) << s.dump();
  EXPECT_EQ(mode_rows(s), (std::vector<int>{14})) << s.dump();
  ASSERT_TRUE(s.send("\x15\x03"));
  EXPECT_TRUE(s.exits_with(0));
}

// The pattern dialogue is drawn again at the new size and goes on; the
// search then finds the pattern and says so on the new echo line.
TEST_P(ResizeTest, ThePatternDialogueRedrawsAtTheNewSizeAndGoesOn) {
  TempFolder dir;
  dir.put("data", std::string("\x00\x11\x41\x42\x43", 5));
  Options o;
  o.cwd = dir.dir();
  o.args = {"data"};
  PtyScreen s;
  ASSERT_TRUE(s.start_and_wait(GetParam().path, o));
  ASSERT_TRUE(s.keys("\x1bs" "4"));  // search-forw, the first digit
  ASSERT_TRUE(s.resize(16, 100));
  ASSERT_TRUE(settles(s, 14));
  EXPECT_EQ(mode_rows(s), (std::vector<int>{14})) << s.dump();
  EXPECT_EQ(s.row_trimmed(15).rfind(" Search String; Curs = 0, 0 Len = 1 => 40", 0), 0u) << s.dump();
  EXPECT_EQ(s.cursor(), std::make_pair(15, 40)) << s.dump();

  ASSERT_TRUE(s.keys("2"));
  EXPECT_EQ(s.row_trimmed(15).rfind(" Search String; Curs = 1, 1 Len = 1 => 42", 0), 0u) << s.dump();
  ASSERT_TRUE(s.keys("\r"));
  EXPECT_EQ(s.row_trimmed(15), "Pattern found at 3") << s.dump();
  EXPECT_EQ(mode_rows(s), (std::vector<int>{14})) << s.dump();
  EXPECT_EQ(s.cursor(), std::make_pair(0, 22)) << s.dump();
  ASSERT_TRUE(s.send("\x15\x03"));
  EXPECT_TRUE(s.exits_with(0));
}

// A shell that takes the terminal for its own jobs gets the size changes
// made meanwhile; the editor reads the size when the shell returns.
TEST_P(ResizeTest, ASizeChangeDuringTheShellEscapeIsSeenOnReturn) {
  TempFolder dir;
  dir.script("shell",
             "set -m\n"  // jobs in their own process group, in the foreground
             "sh -c 'printf \"shell ready\\n\"; read line'\n");
  Options o;
  o.env = {{"SHELL", dir.path("shell")}};
  PtyScreen s;
  ASSERT_TRUE(s.start_and_wait(GetParam().path, o));
  ASSERT_TRUE(s.keys("12ab"));
  ASSERT_TRUE(s.send("\x18" "c"));
  ASSERT_TRUE(s.wait_for_text("shell ready")) << s.dump();
  ASSERT_TRUE(s.resize(14, 50));
  ASSERT_TRUE(s.keys("\r"));
  ASSERT_TRUE(settles(s, 12));
  EXPECT_EQ(mode_rows(s), (std::vector<int>{12})) << s.dump();
  EXPECT_EQ(s.row_trimmed(0), "          0: 12 AB") << s.dump();
  EXPECT_EQ(s.row_text(12).back(), '$') << "the mode line is cut at the new width\n" << s.dump();
  EXPECT_EQ(s.echo_line(), "");
  // Drawn at the new width: no row ran onto the next.
  for (int r = 1; r < 12; ++r) EXPECT_EQ(s.row_trimmed(r), "") << "row " << r << "\n" << s.dump();
  ASSERT_TRUE(s.keys("5"));
  EXPECT_EQ(s.row_trimmed(0), "          0: 12 AB 50") << s.dump();
  ASSERT_TRUE(s.send("\x15\x03"));
  EXPECT_TRUE(s.exits_with(0));
}

// Fewer rows than the screen needs show only a notice, at start-up or
// later; once the terminal is larger the screen comes back whole.
TEST_P(ResizeTest, TooFewRowsShowOnlyANotice) {
  for (const bool from_start : {false, true}) {
    SCOPED_TRACE(from_start ? "started small" : "made small");
    Options o;
    if (from_start) o.rows = 2;
    PtyScreen s;
    ASSERT_TRUE(s.start_and_wait(GetParam().path, o));
    if (!from_start) {
      ASSERT_TRUE(s.keys("12"));
      ASSERT_TRUE(s.resize(2, 40));
    }
    ASSERT_TRUE(s.wait_for_text("Terminal too small", 0)) << s.dump();
    ASSERT_TRUE(s.wait_idle());
    EXPECT_EQ(s.row_trimmed(0), "Terminal too small") << s.dump();
    EXPECT_EQ(s.row_trimmed(1), "") << s.dump();
    // Keys still work meanwhile, a message included, and draw nothing.
    ASSERT_TRUE(s.keys("34\x18="));
    EXPECT_EQ(s.row_trimmed(0), "Terminal too small") << s.dump();
    EXPECT_EQ(s.row_trimmed(1), "") << s.dump();

    ASSERT_TRUE(s.resize(24, 80));
    ASSERT_TRUE(settles(s, 22));
    EXPECT_EQ(mode_rows(s), (std::vector<int>{22})) << s.dump();
    EXPECT_EQ(s.row_trimmed(0).rfind(from_start ? "          0: 34  " : "          0: 12 34  ", 0), 0u) << s.dump();
    EXPECT_FALSE(s.screen_contains("Terminal too small")) << s.dump();
    ASSERT_TRUE(s.send("\x15\x03"));
    EXPECT_TRUE(s.exits_with(0));
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, ResizeTest, testing::ValuesIn(kPrograms), program_name);

}  // namespace
}  // namespace screen
