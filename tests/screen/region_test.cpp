// Regions, n-way combine and split, compare and printing on a real
// terminal: what the windows show and what ends up on disk.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "programs.h"
#include "pty_screen.h"
#include "screen_keys.h"
#include "temp_folder.h"

namespace screen {
namespace {

namespace fs = std::filesystem;


std::string hex_row(const std::string& address, const std::vector<int>& bytes) {
  std::string row = std::string(11 - address.size(), ' ') + address + ":";
  char b[4];
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(b, sizeof b, "%02X", bytes[i]);
    row += i == 8 ? "  " : " ";
    row += b;
  }
  return row;
}

std::string chars(const std::vector<int>& bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

class RegionTest : public testing::TestWithParam<Program> {
 protected:
  void SetUp() override { ASSERT_TRUE(t_.ok()); }

  testing::AssertionResult start(std::vector<std::string> args) {
    Options o;
    o.cwd = t_.dir();
    o.args = std::move(args);
    return s_.start_and_wait(GetParam().path, o);
  }
  // Another file in a new window above the current one.
  testing::AssertionResult visit_split(const std::string& name) {
    return s_.keys(key("file-visit-split") + name + "\r");
  }
  testing::AssertionResult go_to(const std::string& hex_address) {
    return s_.keys(key("move-to-byte") + hex_address + "\r");
  }
  testing::AssertionResult quit() { return s_.quit_discarding(); }

  TempFolder t_;
  PtyScreen s_;
};

// Mark at 10, cursor at 4: Ctl-W takes 4..9 out, Ctl-Y puts them back, and
// two more copies at the end go to disk with the file.
TEST_P(RegionTest, DeleteYankAndSave) {
  std::vector<int> all;
  for (int i = 0; i < 16; ++i) all.push_back(i);
  t_.put("data.bin", chars(all));
  ASSERT_TRUE(start({"data.bin"}));
  ASSERT_TRUE(go_to("a"));
  ASSERT_TRUE(s_.keys(key("mark-set")));
  ASSERT_TRUE(go_to("4"));

  ASSERT_TRUE(s_.keys(key("delete-mark-to-cursor")));
  EXPECT_EQ(s_.echo_line(), "ok") << s_.dump();
  const std::string shorter = hex_row("0", {0, 1, 2, 3, 10, 11, 12, 13, 14, 15});
  EXPECT_EQ(s_.row_text(0).substr(0, 63), shorter + std::string(63 - shorter.size(), ' ')) << s_.dump();
  EXPECT_EQ(s_.cursor(), std::make_pair(0, 25)) << s_.dump();

  ASSERT_TRUE(s_.keys(key("yank")));
  EXPECT_EQ(s_.row_text(0).substr(0, 61), hex_row("0", all)) << s_.dump();
  EXPECT_EQ(s_.cursor(), std::make_pair(0, 44)) << s_.dump();

  ASSERT_TRUE(s_.keys(key("move-to-end")));
  ASSERT_TRUE(s_.keys(std::string("\x15") + "2" + key("yank")));
  ASSERT_TRUE(s_.keys(key("file-save")));
  EXPECT_EQ(t_.get("data.bin"), chars(all) + chars({4, 5, 6, 7, 8, 9, 4, 5, 6, 7, 8, 9})) << s_.dump();
  EXPECT_TRUE(quit());
}

// The top window on a new, empty file takes the bytes of the two below it
// in turn; the source found at its end is current afterwards.
TEST_P(RegionTest, CombineThreeWindows) {
  t_.put("a.bin", chars({0xA0, 0xA1, 0xA2}));
  t_.put("b.bin", chars({0xB0, 0xB1, 0xB2}));
  ASSERT_TRUE(start({"b.bin"}));
  ASSERT_TRUE(visit_split("a.bin"));
  ASSERT_TRUE(visit_split("d.bin"));
  // d on rows 0-3, a on rows 5-9, b from row 11.
  ASSERT_EQ(s_.row_trimmed(5), hex_row("0", {0xA0, 0xA1, 0xA2}) + std::string(63 - 21, ' ') + "...") << s_.dump();

  ASSERT_TRUE(s_.keys(key("n-way-combine")));
  EXPECT_EQ(s_.echo_line(), "ok") << s_.dump();
  EXPECT_EQ(s_.row_text(0).substr(0, 30), hex_row("0", {0xA0, 0xB0, 0xA1, 0xB1, 0xA2, 0xB2})) << s_.dump();
  EXPECT_EQ(s_.cursor().first, 5) << s_.dump();  // in a's window

  ASSERT_TRUE(s_.keys(key("change-window-back")));
  ASSERT_TRUE(s_.keys(key("file-save")));
  EXPECT_EQ(t_.get("d.bin"), chars({0xA0, 0xB0, 0xA1, 0xB1, 0xA2, 0xB2})) << s_.dump();

  // Now that d holds bytes it can take no more.
  ASSERT_TRUE(s_.keys(key("n-way-combine")));
  EXPECT_EQ(s_.echo_line(), "Destination buffer must be empty and modifiable") << s_.dump();
  EXPECT_TRUE(quit());
}

// The top window's bytes dealt out to the two empty ones below it.
TEST_P(RegionTest, SplitIntoTwoWindows) {
  t_.put("s.bin", chars({0, 1, 2, 3, 4}));
  ASSERT_TRUE(start({"d2.bin"}));
  ASSERT_TRUE(visit_split("d1.bin"));
  ASSERT_TRUE(visit_split("s.bin"));

  ASSERT_TRUE(s_.keys(key("n-way-split")));
  EXPECT_EQ(s_.echo_line(), "ok") << s_.dump();
  EXPECT_EQ(s_.row_text(5).substr(0, 21), hex_row("0", {0, 2, 4})) << s_.dump();
  EXPECT_EQ(s_.row_text(11).substr(0, 18), hex_row("0", {1, 3})) << s_.dump();
  // d1 took the last byte and is current, its cursor behind the bytes.
  EXPECT_EQ(s_.cursor(), std::make_pair(5, 22)) << s_.dump();
  ASSERT_TRUE(s_.keys(key("file-save")));
  EXPECT_EQ(t_.get("d1.bin"), chars({0, 2, 4}));
  EXPECT_TRUE(quit());
}

TEST_P(RegionTest, CompareFindsTheDifference) {
  t_.put("x.bin", chars({0, 1, 2, 3}));
  t_.put("y.bin", chars({0, 1, 0xFF, 3}));
  ASSERT_TRUE(start({"y.bin"}));
  ASSERT_TRUE(visit_split("x.bin"));

  ASSERT_TRUE(s_.keys(key("compare")));
  EXPECT_EQ(s_.echo_line(), "Difference is detected at the two cursor positions") << s_.dump();
  EXPECT_EQ(s_.cursor(), std::make_pair(0, 19)) << s_.dump();
  // Again at once, without moving.
  ASSERT_TRUE(s_.keys(key("compare")));
  EXPECT_EQ(s_.cursor(), std::make_pair(0, 19)) << s_.dump();

  ASSERT_TRUE(s_.keys(key("window-single")));
  ASSERT_TRUE(s_.keys(key("compare")));
  EXPECT_EQ(s_.echo_line(), "ERROR: There must be exactly two windows displayed to use Compare") << s_.dump();
  EXPECT_TRUE(quit());
}

// Mark at the end of 20 bytes, cursor at the start: two rows, as shown,
// and the window as it was.
TEST_P(RegionTest, PrintRowsToAFile) {
  std::vector<int> bytes;
  for (int i = 0; i < 20; ++i) bytes.push_back(0x41 + i);
  t_.put("p.bin", chars(bytes));
  ASSERT_TRUE(start({"p.bin"}));
  ASSERT_TRUE(s_.keys(key("move-to-end")));
  ASSERT_TRUE(s_.keys(key("mark-set")));
  ASSERT_TRUE(s_.keys(key("move-to-begining")));
  const std::string row0 = s_.row_text(0);

  ASSERT_TRUE(s_.keys(key("print-mark-to-cursor") + "out.txt\r"));
  EXPECT_EQ(s_.echo_line(), "Wrote 2 lines") << s_.dump();
  const std::vector<int> first(bytes.begin(), bytes.begin() + 16);
  const std::vector<int> second(bytes.begin() + 16, bytes.end());
  EXPECT_EQ(t_.get("out.txt"), hex_row("0", first) + "  " + chars(first) + "\r\n" + hex_row("10", second) +
                                   std::string(63 - 24, ' ') + chars(second) + "\r\n");
  EXPECT_EQ(s_.row_text(0), row0) << s_.dump();
  EXPECT_EQ(s_.cursor(), std::make_pair(0, 13)) << s_.dump();
  EXPECT_TRUE(quit());
}

INSTANTIATE_TEST_SUITE_P(Programs, RegionTest, testing::ValuesIn(kPrograms), program_name);

}  // namespace
}  // namespace screen
