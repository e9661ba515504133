// Long operations on a real terminal: a search and a compare over 16 MiB run
// through many progress intervals, so that most of their messages are held
// back, and the screen still ends as if every one had gone out.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "programs.h"
#include "pty_screen.h"
#include "screen_keys.h"
#include "temp_folder.h"

namespace screen {
namespace {

constexpr size_t BIG = 16u << 20;
constexpr size_t AT = BIG - 0x64;  // 0xFFFF9C, far from any progress point
// The sanitizer build on a loaded machine reads and scans slowly.
constexpr int LONG_MS = 120000;

class ProgressTest : public testing::TestWithParam<Program> {
 protected:
  void SetUp() override { ASSERT_TRUE(t_.ok()); }

  testing::AssertionResult start(std::vector<std::string> args) {
    Options o;
    o.cols = 132;
    o.cwd = t_.dir();
    o.args = std::move(args);
    return s_.start_and_wait(GetParam().path, o, LONG_MS);
  }

  testing::AssertionResult quit() { return s_.quit_discarding(); }

  TempFolder t_;
  PtyScreen s_;
};

TEST_P(ProgressTest, SearchToFarAwayShowsWhereItFound) {
  std::string data(BIG, '\0');
  data[AT] = 'A';
  data[AT + 1] = 'B';
  t_.put("big.bin", data);
  ASSERT_TRUE(start({"big.bin"}));
  ASSERT_TRUE(s_.keys(key("search-forw")));
  ASSERT_TRUE(s_.keys("4142\r", LONG_MS));
  // Exactly the outcome: nothing of a longer progress message left behind it.
  EXPECT_EQ(s_.echo_line(), "Pattern found at FFFF9C") << s_.dump();
  EXPECT_TRUE(s_.screen_contains("CURSOR=00FFFF9C")) << s_.dump();
  EXPECT_TRUE(s_.screen_contains("  FFFF90: 00 00 00 00 00 00 00 00  00 00 00 00 41 42 00 00")) << s_.dump();

  // Back again to the start: not found, the cursor where it was.
  ASSERT_TRUE(s_.keys(key("search-back")));
  ASSERT_TRUE(s_.keys("43\r", LONG_MS));
  EXPECT_EQ(s_.echo_line(), "Not found") << s_.dump();
  EXPECT_TRUE(s_.screen_contains("CURSOR=00FFFF9C")) << s_.dump();
  EXPECT_TRUE(quit());
}

// Compare walks faster than search scans: twice the bytes.
TEST_P(ProgressTest, CompareToFarAwayShowsTheDifference) {
  std::string data(2 * BIG, '\0');
  t_.put("x.bin", data);
  data[BIG + AT] = '\x01';
  t_.put("y.bin", data);
  ASSERT_TRUE(start({"y.bin"}));
  ASSERT_TRUE(s_.keys(key("file-visit-split") + "x.bin\r", LONG_MS));
  ASSERT_TRUE(s_.keys(key("compare"), LONG_MS));
  EXPECT_EQ(s_.echo_line(), "Difference is detected at the two cursor positions") << s_.dump();
  EXPECT_TRUE(s_.screen_contains(" 1FFFF90: 00 00 00 00 00 00 00 00  00 00 00 00 01 00 00 00")) << s_.dump();
  int cursors = 0;
  for (int r = 0; r < 24; ++r) cursors += s_.row_text(r).find("CURSOR=01FFFF9C") != std::string::npos;
  EXPECT_EQ(cursors, 2) << "both windows' mode lines\n" << s_.dump();
  EXPECT_TRUE(quit());
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgressTest, testing::ValuesIn(kPrograms), program_name);

}  // namespace
}  // namespace screen
