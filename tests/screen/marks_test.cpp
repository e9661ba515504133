// The marks of the data rows on a real terminal: the region in every window
// on its buffer, changed bytes until the file is saved, the cursor's twin
// (in the character column, and in the other window of a linked pair), a
// search match and a compare difference until the next command, all turned
// off from a binding file; show-value's line; and what a keystroke sends.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "programs.h"
#include "pty_screen.h"
#include "screen_keys.h"
#include "temp_folder.h"

namespace screen {
namespace {

constexpr int kModeRow = 22;  // of a single window

// The cells of byte k (0-15) of a HEX byte row: the first of its two
// digits, and its character.
int digit_column(int k) { return 13 + 3 * k + (k >= 8 ? 1 : 0); }
int char_column(int k) { return 63 + k; }

// The attributes a HEX byte row should read as row_attributes() gives
// them: '.' but for the cells named.
class RowMarks {
 public:
  RowMarks& digits(int k, char a) {
    cells_[digit_column(k)] = cells_[digit_column(k) + 1] = a;
    return *this;
  }
  RowMarks& character(int k, char a) {
    cells_[char_column(k)] = a;
    return *this;
  }
  RowMarks& byte(int k, char a) { return digits(k, a).character(k, a); }
  RowMarks& bytes(int from, int to, char a) {
    for (int k = from; k < to; ++k) byte(k, a);
    return *this;
  }
  operator std::string() const { return cells_; }

 private:
  std::string cells_ = std::string(80, '.');
};

std::string letters(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>('A' + i % 26);
  return s;
}

// The screen rows where a window's bytes from address 0 begin, top down.
std::vector<int> first_rows(const PtyScreen& s) {
  std::vector<int> rows;
  for (int r = 0; r < s.rows(); ++r)
    if (s.row_text(r).compare(0, 12, "          0:") == 0) rows.push_back(r);
  return rows;
}

// The rows named read these attributes; every other row has none, but for
// the mode lines' standout.
void expect_marks(const PtyScreen& s, const std::map<int, std::string>& marked) {
  for (int r = 0; r < s.rows(); ++r) {
    const auto it = marked.find(r);
    const bool mode_line = s.row_text(r).compare(0, 4, "QUIB") == 0;
    const std::string expected =
        it != marked.end() ? it->second : std::string(static_cast<size_t>(s.cols()), mode_line ? '4' : '.');
    EXPECT_EQ(s.row_attributes(r), expected) << "row " << r << "\n" << s.dump();
  }
}

std::vector<std::string> texts(const PtyScreen& s) {
  std::vector<std::string> rows;
  for (int r = 0; r < s.rows(); ++r) rows.push_back(s.row_text(r));
  return rows;
}

class MarksTest : public testing::TestWithParam<Program> {
 protected:
  void SetUp() override { ASSERT_TRUE(t_.ok()); }

  testing::AssertionResult start(PtyScreen* s, std::vector<std::string> args, Options o = {}) {
    o.cwd = t_.dir();
    o.args = std::move(args);
    return s->start_and_wait(GetParam().path, o);
  }
  testing::AssertionResult start(std::vector<std::string> args, Options o = {}) {
    return start(&s_, std::move(args), std::move(o));
  }
  static void quit(PtyScreen* s) {
    ASSERT_TRUE(s->send("\x15\x03"));  // Ctl-U Ctl-C: no question about changes
    EXPECT_TRUE(s->exits_with(0)) << s->dump();
  }
  void quit() { quit(&s_); }

  TempFolder t_;
  PtyScreen s_;
};

// Mark on byte 0, three unit moves: bytes 0-2 underlined, their digits and
// their characters, byte 3's character the twin; the window split off shows
// the same region without a twin, and grows with the current window's move.
TEST_P(MarksTest, RegionUnderlinedInEveryWindowOnTheBuffer) {
  t_.put("data.bin", letters(64));
  ASSERT_TRUE(start({"data.bin"}));
  ASSERT_TRUE(s_.keys(key("mark-set")));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(s_.keys(key("move-forw-unit")));
  ASSERT_EQ(s_.cursor(), std::make_pair(0, digit_column(3))) << s_.dump();
  expect_marks(s_, {{0, RowMarks().bytes(0, 3, '2').character(3, '4')}});

  ASSERT_TRUE(s_.keys(key("window-split")));
  const std::vector<int> rows = first_rows(s_);
  ASSERT_EQ(rows.size(), 2u) << s_.dump();
  ASSERT_EQ(s_.cursor(), std::make_pair(rows[0], digit_column(3))) << "the upper window is current\n" << s_.dump();
  expect_marks(s_, {{rows[0], RowMarks().bytes(0, 3, '2').character(3, '4')}, {rows[1], RowMarks().bytes(0, 3, '2')}});

  ASSERT_TRUE(s_.keys(key("move-forw-unit")));
  expect_marks(s_, {{rows[0], RowMarks().bytes(0, 4, '2').character(4, '4')}, {rows[1], RowMarks().bytes(0, 4, '2')}});
  quit();
}

// One digit typed over byte 2 makes it bold, digits and character (the
// character is the twin as well); file-save makes it plain. The rows read
// as they do on a terminal that shows no attributes.
TEST_P(MarksTest, TypedDigitBoldUntilSaved) {
  auto run = [&](const Options& o, bool marks, std::vector<std::string>* typed, std::vector<std::string>* saved) {
    t_.put("data.bin", letters(64));
    PtyScreen s;
    ASSERT_TRUE(start(&s, {"data.bin"}, o));
    ASSERT_TRUE(s.keys(key("insert-toggle")));  // overwrite
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(s.keys(key("move-forw-unit")));
    ASSERT_TRUE(s.keys("7"));
    EXPECT_EQ(s.row_text(0).substr(static_cast<size_t>(digit_column(2)), 2), "73") << s.dump();
    if (marks) expect_marks(s, {{0, RowMarks().digits(2, '1').character(2, '5')}});
    *typed = texts(s);
    ASSERT_TRUE(s.keys(key("file-save")));
    EXPECT_EQ(t_.get("data.bin").substr(0, 4), "ABsD");
    if (marks) expect_marks(s, {{0, RowMarks().character(2, '4')}});
    *saved = texts(s);
    quit(&s);
  };
  std::vector<std::string> typed, saved, plain_typed, plain_saved;
  ASSERT_NO_FATAL_FAILURE(run(Options{}, true, &typed, &saved));
  Options plain;
  ASSERT_TRUE(use_terminal_without_attributes(&plain));
  ASSERT_NO_FATAL_FAILURE(run(plain, false, &plain_typed, &plain_saved));
  EXPECT_EQ(plain_typed, typed);
  EXPECT_EQ(plain_saved, saved);
}

// The twin is the cursor's byte's character and goes with the cursor, to
// the next byte and to the next row.
TEST_P(MarksTest, TwinFollowsTheCursor) {
  t_.put("data.bin", letters(64));
  ASSERT_TRUE(start({"data.bin"}));
  expect_marks(s_, {{0, RowMarks().character(0, '4')}});
  ASSERT_TRUE(s_.keys(key("move-forw-unit")));
  expect_marks(s_, {{0, RowMarks().character(1, '4')}});
  ASSERT_TRUE(s_.keys(key("move-forw-line")));
  ASSERT_EQ(s_.cursor(), std::make_pair(1, digit_column(1))) << s_.dump();
  expect_marks(s_, {{1, RowMarks().character(1, '4')}});
  quit();
}

// With the cursor in the character window of a linked pair, the HEX
// window shows the cursor's byte reversed, digits and character.
TEST_P(MarksTest, LinkedWindowShowsTheCursorsUnit) {
  t_.put("data.bin", letters(64));
  ASSERT_TRUE(start({"data.bin"}));
  ASSERT_TRUE(s_.keys(key("window-split")));
  ASSERT_TRUE(s_.keys(key("window-link")));
  ASSERT_TRUE(s_.keys(key("display-ascii")));
  ASSERT_TRUE(s_.keys(key("move-forw-unit")));
  const std::vector<int> rows = first_rows(s_);
  ASSERT_EQ(rows.size(), 2u) << s_.dump();
  ASSERT_EQ(s_.cursor(), std::make_pair(rows[0], 14)) << "the character window is current\n" << s_.dump();
  expect_marks(s_, {{rows[1], RowMarks().byte(1, '4')}});
  ASSERT_TRUE(s_.keys(key("move-forw-unit")));
  expect_marks(s_, {{rows[1], RowMarks().byte(2, '4')}});
  quit();
}

// The bytes found stay reversed until the next command.
TEST_P(MarksTest, SearchMatchReversedUntilTheNextCommand) {
  t_.put("data.bin", letters(64));
  ASSERT_TRUE(start({"data.bin"}));
  ASSERT_TRUE(s_.keys(key("search-forw") + "4445" + kReturn));
  ASSERT_EQ(s_.echo_line(), "Pattern found at 3") << s_.dump();
  expect_marks(s_, {{0, RowMarks().bytes(3, 5, '4')}});
  ASSERT_TRUE(s_.keys(key("move-back-unit")));
  expect_marks(s_, {{0, RowMarks().character(2, '4')}});
  quit();
}

// Compare stops at byte 2 in both windows and marks it in both, until the
// next command.
TEST_P(MarksTest, CompareMarksTheDifferenceInBothWindows) {
  t_.put("x.bin", "ABCDE");
  t_.put("y.bin", "ABXDE");
  ASSERT_TRUE(start({"x.bin"}));
  ASSERT_TRUE(s_.keys(key("file-visit-split") + "y.bin" + kReturn));
  const std::vector<int> rows = first_rows(s_);
  ASSERT_EQ(rows.size(), 2u) << s_.dump();
  ASSERT_TRUE(s_.keys(key("compare")));
  ASSERT_EQ(s_.echo_line(), "Difference is detected at the two cursor positions") << s_.dump();
  ASSERT_EQ(s_.cursor(), std::make_pair(rows[0], digit_column(2))) << s_.dump();
  expect_marks(s_, {{rows[0], RowMarks().byte(2, '4')}, {rows[1], RowMarks().byte(2, '4')}});
  ASSERT_TRUE(s_.keys(key("move-back-unit")));
  expect_marks(s_, {{rows[0], RowMarks().character(1, '4')}});
  quit();
}

// highlight-toggle run from the binding file turns the kinds its argument
// names off: the text stays as it is, the marks of the others stay too.
TEST_P(MarksTest, HighlightToggleFromTheBindingFile) {
  struct Case {
    const char* line;  // of ~/.quibrc; empty: no binding file
    std::string row0;
  };
  // Byte 0 typed over, then the mark on it and a search for byte 3: the
  // region 0-2 (underlined), the change (bold), the match and the twin
  // (reversed). Off: 1 the region, 2 the changes, 8 the match (the twin
  // stays), C the twin and the match, 1F all.
  const Case cases[] = {
      {"", RowMarks().byte(0, '3').bytes(1, 3, '2').byte(3, '4')},
      {"extended-command highlight-toggle 1\n", RowMarks().byte(0, '1').byte(3, '4')},
      {"extended-command highlight-toggle 2\n", RowMarks().bytes(0, 3, '2').byte(3, '4')},
      {"extended-command highlight-toggle 8\n", RowMarks().byte(0, '3').bytes(1, 3, '2').character(3, '4')},
      {"extended-command highlight-toggle C\n", RowMarks().byte(0, '3').bytes(1, 3, '2')},
      {"extended-command highlight-toggle 1F\n", RowMarks()},
  };
  std::vector<std::string> marked_text;
  for (const Case& c : cases) {
    SCOPED_TRACE(*c.line != '\0' ? c.line : "no binding file");
    TempFolder home;
    ASSERT_TRUE(home.ok());
    if (*c.line != '\0') home.put(".quibrc", c.line);
    t_.put("data.bin", letters(64));
    Options o;
    o.home = home.dir();
    PtyScreen s;
    ASSERT_TRUE(start(&s, {"data.bin"}, o));
    ASSERT_TRUE(s.keys(key("insert-toggle") + "71" + key("move-back-unit") + key("mark-set")));
    ASSERT_TRUE(s.keys(key("search-forw") + "44" + kReturn));
    ASSERT_EQ(s.echo_line(), "Pattern found at 3") << s.dump();
    expect_marks(s, {{0, c.row0}});
    if (marked_text.empty())
      marked_text = texts(s);
    else
      EXPECT_EQ(texts(s), marked_text);
    quit(&s);
  }
}

// The same four bytes as the unit test's line for them, on a screen wide
// enough for it; with Ctl-U the line follows the cursor until Ctl-G.
TEST_P(MarksTest, ShowValueLine) {
  t_.put("data.bin", std::string("\x55\x55\x55\x55\x3F\xC0\x00\x00", 8));
  Options o;
  o.cols = 132;
  ASSERT_TRUE(start({"data.bin"}, o));
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(s_.keys(key("move-forw-unit")));
  const std::string line =
      "@4 (4)  u8 63  u16 BE 16320  u32 BE 1069547520  f32 BE 1.5  u16 LE 49215 (-16321)  u32 LE 49215  "
      "(4 bytes to the end)";
  ASSERT_TRUE(s_.keys(key("show-value")));
  EXPECT_EQ(s_.echo_line(), line) << s_.dump();
  ASSERT_TRUE(s_.keys(key("move-back-unit")));
  EXPECT_EQ(s_.echo_line(), "") << "without an argument the line went with the next key";

  ASSERT_TRUE(s_.keys(key("move-forw-unit") + kCtlU + key("show-value")));
  EXPECT_EQ(s_.echo_line(), line) << s_.dump();
  ASSERT_TRUE(s_.keys(key("move-back-unit")));
  EXPECT_EQ(s_.echo_line().substr(0, 30), "@3 (3)  u8 85  u16 BE 21823  u") << s_.dump();
  ASSERT_TRUE(s_.keys(kCtlG));
  EXPECT_EQ(s_.echo_line(), "") << s_.dump();
  ASSERT_TRUE(s_.keys(key("move-forw-unit")));
  EXPECT_EQ(s_.echo_line(), "") << "Ctl-G ended it";
  quit();
}

// Where output wrote or erased text: the row of each stretch, in order.
// The program positions by "cm" alone; any other motion, which would make
// the rows unknown, is reported in *unknown.
std::vector<int> stretch_rows(const std::string& out, std::string* unknown) {
  std::vector<int> rows;
  int row = -1;
  bool open = false;  // text written since the last positioning
  for (size_t i = 0; i < out.size();) {
    const unsigned char c = static_cast<unsigned char>(out[i]);
    if (c == 0x1b && i + 1 < out.size() && out[i + 1] == '[') {
      size_t j = i + 2;
      while (j < out.size() && (out[j] == ';' || (out[j] >= '0' && out[j] <= '9'))) ++j;
      if (j == out.size()) break;
      const char final = out[j];
      if (final == 'H') {
        row = std::atoi(out.c_str() + i + 2) - 1;
        open = false;
      } else if (final == 'K') {
        if (!open) rows.push_back(row);  // an erase changes the row as text does
        open = true;
      } else if (final != 'm') {
        *unknown += printable(out.substr(i, j + 1 - i));
      }
      i = j + 1;
    } else if (c == 0x1b && i + 2 < out.size() && out[i + 1] == '(') {
      i += 3;  // a character set, as in "me"
    } else if (c < 0x20 || c == 0x7f) {
      *unknown += printable(out.substr(i, 1));
      ++i;
    } else {
      if (!open) rows.push_back(row);
      open = true;
      ++i;
    }
  }
  return rows;
}

// Bytes per keystroke on a 64-byte file, for the record; a unit move sends
// no more than two stretches of its own row and one of the mode line.
TEST_P(MarksTest, BytesPerKeystroke) {
  t_.put("data.bin", letters(64));
  ASSERT_TRUE(start({"data.bin"}));
  std::string figures;
  auto measure = [&](const std::string& keys, const std::string& what) {
    s_.mark();
    EXPECT_TRUE(s_.keys(keys));
    const size_t n = s_.bytes_since_mark();
    figures += what + " " + std::to_string(n) + "\n";
    RecordProperty(what, static_cast<int>(n));
    return s_.output_since_mark();
  };
  // The first key also erases the start-up message.
  measure(key("move-forw-unit"), "unit_move_after_message");
  for (int i = 0; i < 3; ++i) {
    const std::pair<int, int> from = s_.cursor();
    const std::string out = measure(key("move-forw-unit"), "unit_move_" + std::to_string(i + 1));
    std::string unknown;
    const std::vector<int> rows = stretch_rows(out, &unknown);
    EXPECT_EQ(unknown, "") << printable(out);
    EXPECT_EQ(s_.cursor().first, from.first);
    int own = 0, mode = 0;
    for (int r : rows) {
      if (r == from.first)
        ++own;
      else if (r == kModeRow)
        ++mode;
      else
        ADD_FAILURE() << "a stretch on row " << r << ": " << printable(out);
    }
    EXPECT_LE(own, 2) << printable(out);
    EXPECT_LE(mode, 1) << printable(out);
  }
  measure("7", "typed_digit");
  measure(key("mark-set"), "mark_set");
  for (int i = 0; i < 10; ++i) measure(key("move-forw-unit"), "region_move_" + std::to_string(i + 1));
  std::printf("%s bytes per keystroke:\n%s", GetParam().name, figures.c_str());
  quit();
}

INSTANTIATE_TEST_SUITE_P(Programs, MarksTest, testing::ValuesIn(kPrograms), program_name);

}  // namespace
}  // namespace screen
