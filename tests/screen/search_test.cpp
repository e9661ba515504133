// Search and replace on a real terminal: the pattern line on the echo line,
// the cursor on the match, the replace question and its summary, and a
// search inside a keyboard macro.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "programs.h"
#include "pty_screen.h"
#include "screen_keys.h"
#include "temp_folder.h"

namespace screen {
namespace {

using Bytes = std::vector<unsigned char>;


class SearchTest : public testing::TestWithParam<Program> {
 protected:
  // The program on a 132-column terminal, so that the whole echo line shows,
  // with data.bin holding `bytes`.
  void start_on(const Bytes& bytes) {
    ASSERT_FALSE(dir_.dir().empty());
    dir_.put("data.bin", bytes);
    Options o;
    o.cols = 132;
    o.cwd = dir_.dir();
    o.args = {"data.bin"};
    ASSERT_TRUE(s.start_and_wait(GetParam().path, o));
  }

  void quit() {
    ASSERT_TRUE(s.send("\x15\x03"));  // quit-no-save with an argument: no question
    EXPECT_TRUE(s.exits_with(0)) << s.dump();
  }

  TempFolder dir_;
  PtyScreen s;
};

// In a HEX window "?" makes a digit don't-care: the echo line shows "?" for
// it (the character column too: "A" for the exact byte, "?" for the other),
// and the pattern 41 ?? matches 41 followed by any byte.
TEST_P(SearchTest, HexPatternWithDontCareDigits) {
  start_on({0x00, 0x11, 0x41, 0x42, 0x41, 0x7F});
  ASSERT_TRUE(s.keys(key("search-forw")));
  EXPECT_EQ(s.echo_line(), " Search String; Curs = 0, 1 Len = 0 =>") << s.dump();
  EXPECT_EQ(s.cursor(), std::make_pair(23, 39)) << s.dump();

  ASSERT_TRUE(s.keys("41??"));
  const std::string prompt = " Search String; Curs = 2, 1 Len = 2 => ";
  std::string line = prompt + "41 ??";
  line.resize(prompt.size() + 48, ' ');
  line += "A  ?";
  EXPECT_EQ(s.echo_line(), line) << s.dump();
  EXPECT_EQ(s.cursor(), std::make_pair(23, 45)) << "on the first digit of the third byte\n" << s.dump();

  ASSERT_TRUE(s.keys("\r"));
  EXPECT_EQ(s.echo_line(), "Pattern found at 2") << s.dump();
  EXPECT_EQ(s.cursor(), std::make_pair(0, 19)) << s.dump();

  ASSERT_TRUE(s.keys(key("search-again")));
  EXPECT_EQ(s.echo_line(), "Pattern found at 4") << s.dump();
  EXPECT_EQ(s.cursor(), std::make_pair(0, 25)) << s.dump();
  ASSERT_TRUE(s.keys(key("search-again")));
  EXPECT_EQ(s.echo_line(), "Not found") << s.dump();
  EXPECT_EQ(s.cursor(), std::make_pair(0, 25)) << s.dump();

  // Backward from there, the match at the cursor comes first; Ctl-G in the
  // dialogue leaves an erased echo line and the cursor where it was.
  ASSERT_TRUE(s.keys(key("search-back")));
  EXPECT_EQ(s.echo_line(), "Back Search String; Curs = 0, 1 Len = 0 =>") << s.dump();
  ASSERT_TRUE(s.keys("\x07"));
  EXPECT_EQ(s.echo_line(), "") << s.dump();
  EXPECT_EQ(s.cursor(), std::make_pair(0, 25)) << s.dump();
  quit();
}

// a X b X c: X becomes YY everywhere with "!", the cursor goes back to the
// start, and the file saved afterwards holds the new bytes.
TEST_P(SearchTest, ReplaceAllWithTheQuestion) {
  start_on({'a', 'X', 'b', 'X', 'c'});
  ASSERT_TRUE(s.keys(key("display-ascii")));
  ASSERT_TRUE(s.keys(key("replace")));
  EXPECT_EQ(s.echo_line(), " Search String; Curs = 0, 0 Len = 0 =>") << s.dump();
  ASSERT_TRUE(s.keys("X\r"));
  EXPECT_EQ(s.echo_line(), "Replace String; Curs = 0, 0 Len = 0 =>") << s.dump();
  ASSERT_TRUE(s.keys("YY\r"));
  EXPECT_EQ(s.echo_line(), "Found at 1, (R)eplace, (S)kip, (A)ll, (O)ne, (Q)uit.") << s.dump();
  EXPECT_EQ(s.cursor(), std::make_pair(0, 14)) << s.dump();

  ASSERT_TRUE(s.keys("!"));
  EXPECT_EQ(s.echo_line(), "2 replacements done") << s.dump();
  EXPECT_EQ(s.row_trimmed(0), "          0: aYYbYYc") << s.dump();
  EXPECT_EQ(s.cursor(), std::make_pair(0, 13)) << s.dump();

  ASSERT_TRUE(s.keys(key("file-save")));
  EXPECT_EQ(dir_.get_bytes("data.bin"), (Bytes{'a', 'Y', 'Y', 'b', 'Y', 'Y', 'c'}));
  quit();
}

// A skip, then a replacement; the summary counts one.
TEST_P(SearchTest, SkipThenReplace) {
  start_on({'a', 'X', 'b', 'X', 'c'});
  ASSERT_TRUE(s.keys(key("display-ascii")));
  ASSERT_TRUE(s.keys(key("replace")));
  ASSERT_TRUE(s.keys("X\rYY\r"));
  ASSERT_TRUE(s.keys("s"));
  EXPECT_EQ(s.echo_line(), "Found at 3, (R)eplace, (S)kip, (A)ll, (O)ne, (Q)uit.") << s.dump();
  ASSERT_TRUE(s.keys("r"));
  EXPECT_EQ(s.echo_line(), "1 replacement done") << s.dump();
  EXPECT_EQ(s.row_trimmed(0), "          0: aXbYYc") << s.dump();
  quit();
}

// The dialogue's keys are read from the keyboard, not recorded: a macro
// holding a search waits for the pattern each time it runs.
TEST_P(SearchTest, MacroWaitsForThePattern) {
  start_on({0x41, 0x42, 0x43, 0x41, 0x42});
  ASSERT_TRUE(s.keys(key("macro-start")));
  ASSERT_TRUE(s.keys(key("search-forw")));
  ASSERT_TRUE(s.keys("43\r"));
  EXPECT_EQ(s.echo_line(), "Pattern found at 2") << s.dump();
  ASSERT_TRUE(s.keys(key("macro-end")));

  ASSERT_TRUE(s.keys(key("macro-execute")));
  EXPECT_EQ(s.echo_line(), " Search String; Curs = 0, 1 Len = 0 =>") << s.dump();
  ASSERT_TRUE(s.keys("42\r"));
  EXPECT_EQ(s.echo_line(), "Pattern found at 4") << s.dump();
  EXPECT_EQ(s.cursor(), std::make_pair(0, 25)) << s.dump();
  quit();
}

INSTANTIATE_TEST_SUITE_P(Programs, SearchTest, testing::ValuesIn(kPrograms), program_name);

}  // namespace
}  // namespace screen
