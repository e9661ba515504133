// What commands report and what the screen shows after them: no "ok" for a
// question answered with Ctl-G, search-again at the first byte, the mode
// lines after the n-way commands, a mark that keeps its byte across an
// insertion, and the "?" of the pattern line.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "programs.h"
#include "pty_screen.h"
#include "screen_keys.h"
#include "temp_folder.h"

namespace screen {
namespace {

using Bytes = std::vector<unsigned char>;


// The cursor text of the mode line on `row`.
std::string mode_cursor(const PtyScreen& s, int row) {
  const std::string text = s.row_text(row);
  const size_t at = text.find("CURSOR=");
  return at == std::string::npos ? std::string() : text.substr(at, 15);
}

int row_showing(const PtyScreen& s, const std::string& text) {
  for (int r = 0; r < s.rows(); ++r)
    if (s.row_text(r).find(text) != std::string::npos) return r;
  return -1;
}

void quit(PtyScreen& s) {
  ASSERT_TRUE(s.send("\x15\x03"));  // quit-no-save with an argument: no question
  EXPECT_TRUE(s.exits_with(0)) << s.dump();
}

class ResultsTest : public testing::TestWithParam<Program> {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.ok()); }

  // A new run of the program in the test's folder on the named files, with
  // the files given put there first.
  PtyScreen& start(const std::vector<std::pair<std::string, Bytes>>& files, std::vector<std::string> args,
                   int cols = 80) {
    for (const auto& [name, bytes] : files) dir_.put(name, bytes);
    Options o;
    o.cols = cols;
    o.cwd = dir_.dir();
    o.args = std::move(args);
    screen_ = std::make_unique<PtyScreen>();
    EXPECT_TRUE(screen_->start_and_wait(GetParam().path, o));
    return *screen_;
  }

  TempFolder dir_;
  std::unique_ptr<PtyScreen> screen_;
};

// kill-buffer reports "ok" only when the buffer is gone: a question answered
// with Ctl-G deleted nothing.
TEST_P(ResultsTest, KillBufferShowsOkOnlyWhenTheBufferIsGone) {
  struct Case {
    const char* name;
    bool displayed;     // the buffer to kill is the one on screen
    const char* answers;
    const char* shown;  // the echo line afterwards
    bool gone;
  };
  const Case cases[] = {
      {"displayed, Ctl-G", true, "\x07", "ERROR: Buffer is displayed - continue [y/n]? ^G", false},
      {"displayed, y, discard Ctl-G", true, "y\r\x07", "Discard changes [y/n]? ^G", false},
      {"not displayed, discard Ctl-G", false, "\x07", "Discard changes [y/n]? ^G", false},
      {"displayed, n", true, "n\r", "ERROR: Buffer is displayed - continue [y/n]? n", false},
      {"not displayed, discard n", false, "n\r", "Discard changes [y/n]? n", false},
      {"displayed, y, y", true, "y\ry\r", "ok", true},
      {"not displayed, y", false, "y\r", "ok", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyScreen& s = start({}, {});
    // "other" holds a change; "main" stays on screen unless "other" is to be.
    ASSERT_TRUE(s.keys(key("change-buffer") + "other\r" + "41"));
    if (!c.displayed) {
      ASSERT_TRUE(s.keys(key("change-buffer") + "main\r"));
    }
    ASSERT_TRUE(s.keys(key("kill-buffer") + "other\r" + c.answers));
    EXPECT_EQ(s.echo_line(), c.shown) << s.dump();
    // Asking for "other" again creates an empty buffer when it was deleted.
    ASSERT_TRUE(s.keys(key("change-buffer") + "other\r"));
    EXPECT_EQ(s.row_trimmed(0), c.gone ? "" : "          0: 41" + std::string(63 - 15, ' ') + "A") << s.dump();
    quit(s);
  }
}

// Backward, search-again finds the earlier matches and then reports "Not
// found" at the first byte, however often it is pressed, the cursor staying.
TEST_P(ResultsTest, SearchAgainBackwardStopsAtTheFirstByte) {
  PtyScreen& s = start({{"data.bin", {0x41, 0x42, 0x41, 0x42}}}, {"data.bin"}, 132);
  ASSERT_TRUE(s.keys(key("move-to-byte") + "3\r"));
  ASSERT_TRUE(s.keys(key("search-back") + "41\r"));
  EXPECT_EQ(s.echo_line(), "Pattern found at 2") << s.dump();
  ASSERT_TRUE(s.keys(key("search-again")));
  EXPECT_EQ(s.echo_line(), "Pattern found at 0") << s.dump();
  for (int press = 0; press < 2; ++press) {
    ASSERT_TRUE(s.keys(key("search-again")));
    EXPECT_EQ(s.echo_line(), "Not found") << "press " << press << "\n" << s.dump();
    EXPECT_EQ(s.cursor(), std::make_pair(0, 13)) << s.dump();
    EXPECT_EQ(mode_cursor(s, 22), "CURSOR=00000000") << s.dump();
  }
  // Forward from there: the match at the cursor, then the later one.
  ASSERT_TRUE(s.keys(key("search-forw") + "41\r"));
  EXPECT_EQ(s.echo_line(), "Pattern found at 0") << s.dump();
  ASSERT_TRUE(s.keys(key("search-again")));
  EXPECT_EQ(s.echo_line(), "Pattern found at 2") << s.dump();
  quit(s);
}

// After n-way-combine every source window's mode line shows where its
// cursor ended, and so does the screen redrawn by refresh-screen.
TEST_P(ResultsTest, CombineShowsTheSourcesCursors) {
  PtyScreen& s = start({{"a.bin", {0xA0, 0xA1, 0xA2}}, {"b.bin", {0xB0, 0xB1}}}, {"b.bin"});
  ASSERT_TRUE(s.keys(key("file-visit-split") + "a.bin\r"));
  ASSERT_TRUE(s.keys(key("file-visit-split") + "d.bin\r"));
  const int a_mode = row_showing(s, "a.bin");
  const int b_mode = row_showing(s, "b.bin");
  ASSERT_GT(a_mode, 0) << s.dump();
  ASSERT_GT(b_mode, a_mode) << s.dump();
  ASSERT_EQ(mode_cursor(s, a_mode), "CURSOR=00000000") << s.dump();

  ASSERT_TRUE(s.keys(key("n-way-combine")));
  ASSERT_EQ(s.echo_line(), "ok") << s.dump();
  for (const std::string& keys : {std::string(), key("refresh-screen")}) {
    ASSERT_TRUE(s.keys(keys));
    // a gave three bytes, b two and stopped at its end when its turn came.
    EXPECT_EQ(mode_cursor(s, a_mode), "CURSOR=00000003") << s.dump();
    EXPECT_EQ(mode_cursor(s, b_mode), "CURSOR=00000002") << s.dump();
  }
  quit(s);
}

// After n-way-split the source's mode line shows its cursor at its end.
TEST_P(ResultsTest, SplitShowsTheSourcesCursor) {
  PtyScreen& s = start({{"s.bin", {0, 1, 2, 3, 4}}}, {"d2.bin"});
  ASSERT_TRUE(s.keys(key("file-visit-split") + "d1.bin\r"));
  ASSERT_TRUE(s.keys(key("file-visit-split") + "s.bin\r"));
  const int source_mode = row_showing(s, "s.bin");
  ASSERT_GT(source_mode, 0) << s.dump();

  ASSERT_TRUE(s.keys(key("n-way-split")));
  ASSERT_EQ(s.echo_line(), "ok") << s.dump();
  for (const std::string& keys : {std::string(), key("refresh-screen")}) {
    ASSERT_TRUE(s.keys(keys));
    EXPECT_EQ(mode_cursor(s, source_mode), "CURSOR=00000005") << s.dump();
  }
  quit(s);
}

// Bytes typed in a block with room to spare: the mark behind them and the
// other window's cursor stay on their bytes, so the region is the same bytes.
TEST_P(ResultsTest, MarkAndOtherCursorKeepTheirBytesAcrossAnInsertion) {
  PtyScreen& s = start({}, {});
  // Typed bytes go into a block with room to spare.
  ASSERT_TRUE(s.keys("0001020304050607"));
  ASSERT_TRUE(s.keys(key("move-to-byte") + "6\r" + key("mark-set")));
  ASSERT_TRUE(s.keys(key("window-split") + key("change-window-forw")));
  ASSERT_TRUE(s.keys(key("move-to-byte") + "6\r"));
  const int lower_mode = 22;
  ASSERT_EQ(mode_cursor(s, lower_mode), "CURSOR=00000006") << s.dump();
  ASSERT_TRUE(s.keys(key("change-window-forw")));  // the upper window again, with the mark

  // Three bytes 5A at 2: two with one insertion (an argument), then one more.
  for (const char* insert : {"\x15" "2" "\x11" "Z", "\x11" "Z"}) {
    ASSERT_TRUE(s.keys(key("move-to-byte") + "2\r" + insert));
  }
  EXPECT_EQ(s.row_trimmed(0).substr(0, 43), "          0: 00 01 5A 5A 5A 02 03 04  05 06") << s.dump();
  EXPECT_EQ(mode_cursor(s, lower_mode), "CURSOR=00000009") << "on byte 06 still\n" << s.dump();
  ASSERT_TRUE(s.keys(key("delete-mark-to-cursor")));
  EXPECT_EQ(s.echo_line(), "ok") << s.dump();
  // 5A 5A 02 03 04 05 went, from the cursor behind the first 5A to the mark on 06.
  EXPECT_EQ(s.row_trimmed(0).substr(0, 27), "          0: 00 01 5A 06 07") << s.dump();
  quit(s);
}

// On the pattern line only what was typed as "?" shows as "?": in a HEX
// byte window the character column shows the exact bytes as characters.
TEST_P(ResultsTest, PatternLineShowsOnlyDontCareAsQuestionMarks) {
  struct Case {
    const char* name;
    std::string display;
    std::string typed;
    std::string shown;  // behind the prompt
  };
  const Case cases[] = {
      {"hex, nothing masked", "", "414243", "41 42 43" + std::string(40, ' ') + "A  B  C"},
      {"hex, a whole byte", "", "41??", "41 ??" + std::string(43, ' ') + "A  ?"},
      {"hex, one digit", "", "3?", "3?" + std::string(46, ' ') + "?"},
      {"binary, one bit", key("display-binary"), "1?000000", "1?000000"},
      {"octal, nothing masked", key("display-octal"), "101", "101"},
      {"octal, one digit", key("display-octal"), "1?1", "1?1"},
      {"words, nothing masked", key("display-words"), "4142", "4142"},
      {"hex, then float", "", std::string("0000000000000000") + key("display-float"), "+0.0000000000000000e+00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyScreen& s = start({{"data.bin", {0x41, 0x42, 0x43}}}, {"data.bin"}, 132);
    ASSERT_TRUE(s.keys(c.display + key("search-forw") + c.typed));
    const std::string line = s.echo_line();
    const size_t p = line.find("=> ");
    ASSERT_NE(p, std::string::npos) << s.dump();
    EXPECT_EQ(line.substr(p + 3), c.shown) << s.dump();
    quit(s);
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, ResultsTest, testing::ValuesIn(kPrograms), program_name);

}  // namespace
}  // namespace screen
