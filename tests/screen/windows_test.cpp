// The window commands on a real 24-row terminal: where the mode lines land
// after splitting, deleting and resizing, which window the cursor is in,
// linked cursors, scrolling, and a smaller screen-row count.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "programs.h"
#include "pty_screen.h"

namespace screen {
namespace {

// Keys as the terminal sends them.
constexpr const char* kSplit = "\x18" "2";         // Ctl-X 2
constexpr const char* kDelete = "\x18" "0";        // Ctl-X 0
constexpr const char* kSingle = "\x18" "1";        // Ctl-X 1
constexpr const char* kEnlarge = "\x18z";          // Ctl-X Z
constexpr const char* kShrink = "\x18\x1a";        // Ctl-X Ctl-Z
constexpr const char* kForw = "\x18n";             // Ctl-X N
constexpr const char* kBack = "\x18p";             // Ctl-X P
constexpr const char* kLink = "\x1bl";             // Esc L
constexpr const char* kScreenRows = "\x1b\x12";    // Esc Ctl-R
constexpr const char* kWindowUp = "\x1bz";         // Esc Z      move-window-up
constexpr const char* kWindowDown = "\x1a";        // Ctl-Z      move-window-down
constexpr const char* kReposition = "\x1b!";       // Esc !
constexpr const char* kForwLine = "\x0e";          // Ctl-N
constexpr const char* kGoto = "\x18g";             // Ctl-X G

class WindowsTest : public testing::TestWithParam<Program> {
 protected:
  // A 24 x 80 terminal showing 1 KiB of counting bytes.
  void SetUp() override {
    char name[] = "/tmp/quib-windows-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
    std::string bytes;
    for (int i = 0; i < 0x400; ++i) bytes += static_cast<char>(i & 0xFF);
    std::ofstream(dir_ + "/data.bin", std::ios::binary) << bytes;
    Options o;
    o.cwd = dir_;
    o.args = {"data.bin"};
    ASSERT_TRUE(s_.start_and_wait(GetParam().path, o));
  }
  void TearDown() override {
    if (s_.running()) {
      EXPECT_TRUE(s_.send("\x07\x15\x03"));
      EXPECT_TRUE(s_.exits_with(0)) << s_.dump();
    }
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // The rows that hold a mode line: "QUIB" in standout.
  std::vector<int> mode_rows() const {
    std::vector<int> rows;
    for (int r = 0; r < s_.rows(); ++r)
      if (s_.row_text(r).compare(0, 4, "QUIB") == 0 && s_.cell(r, 0).standout()) rows.push_back(r);
    return rows;
  }
  // The address a row starts with, as text ("" for a row without one).
  std::string row_address(int row) const {
    const std::string text = s_.row_text(row);
    const size_t colon = text.find(':');
    if (colon == std::string::npos || colon > 11) return "";
    return text.substr(text.find_first_not_of(' '), colon - text.find_first_not_of(' '));
  }
  std::string cursor_field(int mode_row) const {
    const std::string text = s_.row_text(mode_row);
    const size_t at = text.find("CURSOR=");
    return at == std::string::npos ? "" : text.substr(at + 7, 8);
  }

  std::string dir_;
  PtyScreen s_;
};

using Rows = std::vector<int>;

TEST_P(WindowsTest, SplitGivesTenAndElevenRows) {
  ASSERT_EQ(mode_rows(), Rows{22}) << s_.dump();
  ASSERT_TRUE(s_.keys(kSplit));
  EXPECT_EQ(mode_rows(), (Rows{10, 22})) << s_.dump();
  EXPECT_EQ(row_address(0), "0") << s_.dump();
  EXPECT_EQ(row_address(9), "90") << s_.dump();
  EXPECT_EQ(row_address(11), "0") << "the lower window starts at the same top\n" << s_.dump();
  EXPECT_EQ(row_address(21), "A0") << s_.dump();
  EXPECT_EQ(s_.cursor(), std::make_pair(0, 13)) << "the upper window stays current\n" << s_.dump();
}

TEST_P(WindowsTest, DeleteAndSingle) {
  // Deleting the upper window gives its rows to the lower one.
  ASSERT_TRUE(s_.keys(kSplit));
  ASSERT_TRUE(s_.keys(kDelete));
  EXPECT_EQ(mode_rows(), Rows{22}) << s_.dump();
  EXPECT_EQ(row_address(0), "0") << s_.dump();
  EXPECT_EQ(row_address(21), "150") << s_.dump();
  // With one window left delete does nothing and says nothing.
  ASSERT_TRUE(s_.keys(kDelete));
  EXPECT_EQ(mode_rows(), Rows{22});
  EXPECT_EQ(s_.echo_line(), "") << s_.dump();

  // Three windows, the middle one current: single keeps only that one.
  ASSERT_TRUE(s_.keys(kSplit));
  ASSERT_TRUE(s_.keys(kForw));
  ASSERT_TRUE(s_.keys(kSplit));
  ASSERT_EQ(mode_rows(), (Rows{10, 16, 22})) << s_.dump();
  ASSERT_TRUE(s_.keys(kSingle));
  EXPECT_EQ(mode_rows(), Rows{22}) << s_.dump();
  EXPECT_EQ(s_.cursor(), std::make_pair(0, 13)) << s_.dump();
}

TEST_P(WindowsTest, EnlargeAndShrinkMoveTheBorder) {
  ASSERT_TRUE(s_.keys(kSplit));
  struct Step {
    std::string keys;
    Rows modes;
    const char* message;
  };
  const Step steps[] = {
      {kEnlarge, {11, 22}, ""},
      {kShrink, {10, 22}, ""},
      {std::string("\x15" "3") + kShrink, {7, 22}, ""},
      {std::string("\x15" "14") + kEnlarge, {7, 22}, "ERROR: Impossible change"},
      {std::string("\x15" "13") + kEnlarge, {20, 22}, ""},  // the neighbour keeps one row
      {std::string("\x15" "20") + kShrink, {20, 22}, "ERROR: Impossible change"},
      // A negative count goes the other way.
      {std::string("\x15-2") + kEnlarge, {18, 22}, ""},
  };
  for (const Step& st : steps) {
    SCOPED_TRACE(printable(st.keys));
    ASSERT_TRUE(s_.keys(st.keys));
    EXPECT_EQ(mode_rows(), st.modes) << s_.dump();
    EXPECT_EQ(s_.echo_line(), st.message) << s_.dump();
  }
}

TEST_P(WindowsTest, ChangeWindowWrapsAround) {
  ASSERT_TRUE(s_.keys(kSplit));
  const std::pair<const char*, int> steps[] = {{kForw, 11}, {kForw, 0}, {kBack, 11}, {kBack, 0}};
  for (const auto& [keys, row] : steps) {
    SCOPED_TRACE(printable(keys));
    ASSERT_TRUE(s_.keys(keys));
    EXPECT_EQ(s_.cursor(), std::make_pair(row, 13)) << s_.dump();
  }
}

// Linked, the other window's cursor follows (switching to it shows where it
// is), and that window scrolls when its cursor would leave it; unlinked,
// each window keeps its own.
TEST_P(WindowsTest, LinkMovesTheOtherCursor) {
  ASSERT_TRUE(s_.keys(kSplit));
  ASSERT_TRUE(s_.keys(kForwLine));
  EXPECT_EQ(cursor_field(10), "00000010") << s_.dump();
  ASSERT_TRUE(s_.keys(kForw));
  EXPECT_EQ(s_.cursor(), std::make_pair(11, 13)) << "not linked yet\n" << s_.dump();
  ASSERT_TRUE(s_.keys(kBack));

  ASSERT_TRUE(s_.keys(kLink));
  EXPECT_EQ(s_.echo_line(), "All windows on buffer <data.bin> are linked") << s_.dump();
  ASSERT_TRUE(s_.keys(kForwLine));
  EXPECT_EQ(cursor_field(10), "00000020") << s_.dump();
  ASSERT_TRUE(s_.keys(kForw));
  EXPECT_EQ(s_.cursor(), std::make_pair(13, 13)) << s_.dump();
  ASSERT_TRUE(s_.keys(kBack));
  EXPECT_EQ(s_.cursor(), std::make_pair(2, 13)) << s_.dump();

  ASSERT_TRUE(s_.keys(std::string(kGoto) + "300\r"));
  EXPECT_EQ(cursor_field(10), "00000300") << s_.dump();
  EXPECT_EQ(cursor_field(22), "00000300") << "the lower window scrolled and was redrawn\n" << s_.dump();
  int lower_row = -1;
  for (int r = 11; r < 22; ++r)
    if (row_address(r) == "300") lower_row = r;
  EXPECT_NE(lower_row, -1) << "the lower window shows its cursor\n" << s_.dump();

  ASSERT_TRUE(s_.keys(kLink));
  EXPECT_EQ(s_.echo_line(), "All windows on buffer <data.bin> are unlinked") << s_.dump();
  ASSERT_TRUE(s_.keys(kForwLine));
  EXPECT_EQ(cursor_field(10), "00000310") << s_.dump();
  ASSERT_TRUE(s_.keys(kForw));
  EXPECT_EQ(s_.cursor(), std::make_pair(lower_row, 13)) << "the lower cursor stayed\n" << s_.dump();
}

TEST_P(WindowsTest, ScrollingAndReposition) {
  ASSERT_TRUE(s_.keys(kWindowUp));
  EXPECT_EQ(row_address(0), "10") << s_.dump();
  EXPECT_EQ(s_.cursor(), std::make_pair(0, 13)) << "the cursor went down with the data\n" << s_.dump();
  EXPECT_EQ(cursor_field(22), "00000010") << s_.dump();
  ASSERT_TRUE(s_.keys(kWindowDown));
  EXPECT_EQ(row_address(0), "0") << s_.dump();
  EXPECT_EQ(s_.cursor(), std::make_pair(1, 13)) << s_.dump();

  ASSERT_TRUE(s_.keys(std::string(kGoto) + "150\r"));
  ASSERT_TRUE(s_.keys(kReposition));
  EXPECT_EQ(row_address(0), "A0") << s_.dump();
  EXPECT_EQ(s_.cursor(), std::make_pair(11, 13)) << "the cursor row is in the middle\n" << s_.dump();
}

// screen-rows 10 with windows starting at rows 0, 11 and 17 leaves the first
// window alone with 8 rows; the rows below the new count stay blank.
TEST_P(WindowsTest, FewerScreenRowsDeleteWindowsThatNoLongerFit) {
  ASSERT_TRUE(s_.keys(kSplit));
  ASSERT_TRUE(s_.keys(kForw));
  ASSERT_TRUE(s_.keys(kSplit));
  ASSERT_EQ(mode_rows(), (Rows{10, 16, 22})) << s_.dump();

  ASSERT_TRUE(s_.keys(kScreenRows));
  EXPECT_EQ(s_.row_text(23).substr(0, 29), "Number of screen rows:  [24] ") << s_.dump();
  EXPECT_EQ(s_.cursor(), std::make_pair(23, 29)) << s_.dump();
  ASSERT_TRUE(s_.keys("10\r"));
  EXPECT_EQ(mode_rows(), Rows{8}) << s_.dump();
  EXPECT_EQ(row_address(7), "70") << s_.dump();
  for (int r = 9; r < 24; ++r) EXPECT_EQ(s_.row_trimmed(r), "") << "row " << r << "\n" << s_.dump();
  EXPECT_EQ(s_.cursor(), std::make_pair(0, 13)) << s_.dump();

  // The prompt now sits on the new last row and shows the new count; an
  // empty reply changes nothing.
  ASSERT_TRUE(s_.keys(kScreenRows));
  EXPECT_EQ(s_.row_trimmed(9), "Number of screen rows:  [10]") << s_.dump();
  ASSERT_TRUE(s_.keys("\r"));
  EXPECT_EQ(mode_rows(), Rows{8}) << s_.dump();
}

TEST_P(WindowsTest, SplitNeedsMoreThanTwoRows) {
  ASSERT_TRUE(s_.keys(std::string("\x15" "5") + kScreenRows));
  ASSERT_EQ(mode_rows(), Rows{3}) << s_.dump();
  ASSERT_TRUE(s_.keys(kSplit));
  EXPECT_EQ(mode_rows(), (Rows{1, 3})) << "a 3-row window splits into 1 and 1\n" << s_.dump();
  ASSERT_TRUE(s_.keys(kSplit));
  EXPECT_EQ(s_.row_trimmed(4), "ERROR: Cannot split a 1 line window") << s_.dump();
  EXPECT_EQ(mode_rows(), (Rows{1, 3})) << s_.dump();
}

INSTANTIATE_TEST_SUITE_P(Programs, WindowsTest, testing::ValuesIn(kPrograms), program_name);

}  // namespace
}  // namespace screen
