// The terminal changes size while the program runs.
#include <gtest/gtest.h>

#include <string>

#include "programs.h"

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

TEST_P(ResizeTest, ASizeChangeDuringAPromptWaitsForItsEnd) {
  PtyScreen s;
  ASSERT_TRUE(s.start_and_wait(GetParam().path));
  ASSERT_TRUE(s.keys("\x18g1"));
  ASSERT_TRUE(s.resize(16, 80));
  ASSERT_TRUE(s.wait_idle());
  // The prompt is still being answered: Return ends it, then the redraw comes.
  ASSERT_TRUE(s.send("\r"));
  ASSERT_TRUE(settles(s, 14));
  EXPECT_EQ(mode_rows(s), (std::vector<int>{14})) << s.dump();
  ASSERT_TRUE(s.send("\x03"));
  EXPECT_TRUE(s.exits_with(0));
}

INSTANTIATE_TEST_SUITE_P(Programs, ResizeTest, testing::ValuesIn(kPrograms), program_name);

}  // namespace
}  // namespace screen
