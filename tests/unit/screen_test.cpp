// The screen update: which rows go out and which bytes of them, vt_put's
// edge and control-character rules, the mode line, the cursor position and
// the echo line, all checked on the bytes that reach the terminal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core_fixture.h"
#include "data/data.h"
#include "data_fixture.h"
#include "display/display.h"
#include "private_terminfo.h"
#include "terminal/terminal.h"
#include "windows/window.h"

namespace {

// The sequences of xterm-256color, the description these tests load.
const std::string SO = "\033[7m";
const std::string SE = "\033[27m";
const std::string CE = "\033[K";
const std::string CL = "\033[H\033[2J";
std::string mv(int row, int col) { return "\033[" + std::to_string(row + 1) + ";" + std::to_string(col + 1) + "H"; }
std::string blanks(int n) { return std::string(static_cast<size_t>(n), ' '); }

constexpr int ROWS = 24;
constexpr int ECHO_ROW = ROWS - 1;

// A 24 x 80 screen on a pipe, an xterm description, and the first window of
// start-up (22 rows, HEX bytes) on 256 counting bytes, drawn once.
class ScreenTest : public DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    core_test_setup();
    saved_rows_ = term_rows;
    saved_cols_ = term_cols;
    screen_.emplace();
    setenv("TERM", "xterm-256color", 1);
    term_describe();

    vt_close();
    term_rows = ROWS;
    term_cols = 80;
    ASSERT_TRUE(vt_open());

    bp_ = make_buffer("main", counting_bytes(0x100));
    wp_ = open_window(bp_, hex_byte_layout());
    wp_->w_rows = 22;
    wp_->w_flags = UPD_ALL | UPD_MODE;
    update_screen();
    sent();
  }

  void TearDown() override {
    term_flush();
    vt_close();
    term_rows = saved_rows_;
    term_cols = saved_cols_;
    EXPECT_TRUE(vt_open());
    screen_.reset();
    DataTest::TearDown();
  }

  // What reached the terminal so far, without flushing.
  std::string written() { return screen_->written(); }
  std::string sent() { return screen_->sent(); }

  static std::string row_text(const VIDEO* vp) { return std::string(vp->v_text, static_cast<size_t>(term_cols)); }
  static void set_row(VIDEO* vp, const std::string& text, uint16_t color = COLOR_NORMAL) {
    std::memset(vp->v_text, ' ', ROW_WIDTH);
    std::memcpy(vp->v_text, text.data(), text.size());
    vp->v_color = color;
  }

  // The mode line the update draws for wp now.
  std::string mode_line(WINDOW* wp) {
    wp->w_flags |= UPD_MODE;
    update_screen();
    sent();
    return row_text(vscreen[wp->w_top_row + wp->w_rows]);
  }

  // The first window's cursor position is where every update ends.
  std::string home() const { return mv(0, 13); }

  EnvGuard term_{"TERM"};
  std::optional<ScreenPipe> screen_;
  int saved_rows_ = 0, saved_cols_ = 0;
  BUFFER* bp_ = nullptr;
  WINDOW* wp_ = nullptr;
};

// ---- Sending rows -----------------------------------------------------------

struct RowCase {
  const char* name;
  std::string before;  // what the terminal shows
  std::string after;   // what the program wants
  uint16_t before_color;
  uint16_t after_color;
  std::string expected;  // the bytes sent for screen row 5
};

TEST_F(ScreenTest, ChangedRowSendsOnlyItsDifferences) {
  const RowCase cases[] = {
      {"no difference", "ABC", "ABC", 1, 1, ""},
      {"one character", "ABCDEFGH", "ABxDEFGH", 1, 1, mv(5, 2) + SE + "x"},
      {"first to last difference", "ABCDEFGH", "AxCDExGH", 1, 1, mv(5, 1) + SE + "xCDEx"},
      {"two blanks are sent", "AB", "", 1, 1, mv(5, 0) + SE + "  "},
      {"three blanks are sent", "ABC", "", 1, 1, mv(5, 0) + SE + "   "},
      {"four blanks become an erase", "ABCD", "", 1, 1, mv(5, 0) + SE + CE},
      {"ABCDE to blanks is one erase", "ABCDE", "", 1, 1, mv(5, 0) + SE + CE},
      {"text then an erase", "Hello world", "Help", 1, 1, mv(5, 3) + SE + "p" + CE},
      {"three blanks after text are sent", "Hello", "He", 1, 1, mv(5, 2) + SE + "   "},
      {"text behind the difference keeps the blanks", "ABCDEFGH  Z", "A         Z", 1, 1,
       mv(5, 1) + SE + blanks(7)},
      {"last column", "", blanks(79) + "Z", 1, 1, mv(5, 79) + SE + "Z"},
      {"beyond the screen width nothing counts", blanks(100) + "X", "", 1, 1, ""},
      {"colour change sends the whole row", "ABC", "ABC", 1, 2, mv(5, 0) + SO + "ABC" + blanks(77)},
      {"back to normal sends the whole row", "M", "", 2, 1, mv(5, 0) + SE + blanks(80)},
      {"standout rows are never erased", "ABCDE", "", 2, 2, mv(5, 0) + SO + blanks(5)},
  };
  for (const RowCase& c : cases) {
    SCOPED_TRACE(c.name);
    set_row(pscreen[5], c.before, c.before_color);
    set_row(vscreen[5], c.after, c.after_color);
    vscreen[5]->v_flags |= VFCHANGED;
    update_screen();
    EXPECT_EQ(sent(), c.expected + home());
    EXPECT_EQ(row_text(pscreen[5]), row_text(vscreen[5]));
    EXPECT_EQ(pscreen[5]->v_color, c.after_color);
    EXPECT_EQ(vscreen[5]->v_flags & VFCHANGED, 0);
  }
}

TEST_F(ScreenTest, RowsNotMarkedChangedAreNotCompared) {
  const std::string shown = row_text(pscreen[5]);
  set_row(vscreen[5], "different");
  update_screen();
  EXPECT_EQ(sent(), home());
  EXPECT_EQ(row_text(pscreen[5]), shown);
}

// A full redraw erases the terminal and sends every row against blanks,
// whatever the physical image says; the message flag goes with it.
TEST_F(ScreenTest, FullRedrawSendsEveryNonBlankStretch) {
  marks_shown = 0;  // the rows are set by hand, not by the window
  for (int r = 0; r < ROWS; ++r) {
    set_row(vscreen[r], "");
    set_row(pscreen[r], "stale");
  }
  set_row(vscreen[3], "abc");
  set_row(vscreen[7], "  x");
  set_row(vscreen[9], "M", COLOR_MODE);
  full_redraw = true;
  echo_line_in_use = 1;
  update_screen();
  // Standout goes off before the erase, so the cleared screen is not painted
  // in reverse where the terminal erases in the current colour.
  EXPECT_EQ(sent(),
            mv(0, 0) + SE + CL + mv(3, 0) + SE + "abc" + mv(7, 2) + SE + "x" + mv(9, 0) + SO + "M" + blanks(79) + home());
  EXPECT_FALSE(full_redraw);
  EXPECT_EQ(echo_line_in_use, 0);
  for (int r = 0; r < ROWS; ++r) EXPECT_EQ(row_text(pscreen[r]), row_text(vscreen[r])) << r;
  update_screen();
  EXPECT_EQ(sent(), home()) << "the physical image is up to date";
}

// ---- Character attributes ---------------------------------------------------

const std::string MD = "\033[1m";
const std::string US = "\033[4m";
const std::string UE = "\033[24m";
const std::string MR = "\033[7m";
const std::string ME = "\033[0m";

// Attribute bits on columns [from, to) of a row.
struct Span {
  int from, to;
  uint8_t attr;
};
void set_attrs(VIDEO* vp, const std::vector<Span>& spans) {
  std::memset(vp->v_attr, 0, ROW_WIDTH);
  for (const Span& s : spans) std::memset(vp->v_attr + s.from, s.attr, static_cast<size_t>(s.to - s.from));
}

struct AttrRowCase {
  const char* name;
  std::string before;
  std::vector<Span> before_attrs;
  std::string after;
  std::vector<Span> after_attrs;
  std::string expected;  // the bytes sent for screen row AROW on xterm
  uint16_t before_color = COLOR_NORMAL;
};

constexpr uint8_t B = ATTR_BOLD, U = ATTR_UNDERLINE, R = ATTR_REVERSE;

// Row 10 with a window of 4 rows: no window's row, so nothing but the test
// writes its attributes.
constexpr int AROW = 10;

const AttrRowCase kAttrRowCases[] = {
    {"the same attributes are no difference", "ABCDEFGH", {{2, 5, B}}, "ABCDEFGH", {{2, 5, B}}, ""},
    {"gaining an attribute in the middle", "ABCDEFGH", {}, "ABCDEFGH", {{2, 5, B}}, mv(AROW, 2) + SE + MD + "CDE" + ME},
    {"losing it sends the characters plain", "ABCDEFGH", {{2, 5, B}}, "ABCDEFGH", {}, mv(AROW, 2) + SE + "CDE"},
    {"attributes change within the stretch", "ABCDEFGH", {}, "ABCDEFGH", {{1, 3, B}, {3, 4, B | U}, {4, 6, U}},
     mv(AROW, 1) + SE + MD + "BC" + US + "D" + ME + US + "EF" + UE},
    {"text and attribute differences make one stretch", "ABCDEFGH", {}, "AxCDEFGH", {{6, 7, R}},
     mv(AROW, 1) + SE + "xCDEF" + MR + "G" + ME},
    {"attributes end before the erase", "ABCDEFGHIJ", {}, "Ab", {{1, 2, B}}, mv(AROW, 1) + SE + MD + "b" + ME + CE},
    {"a marked blank at the end is sent, not erased", "ABCDEFGH", {}, "A", {{7, 8, U}},
     mv(AROW, 1) + SE + blanks(6) + US + " " + UE},
    {"a marked blank behind the stretch keeps the erase away", "ABCDE", {{20, 21, U}}, "", {{20, 21, U}},
     mv(AROW, 0) + SE + blanks(5)},
    {"blanks losing their mark may be erased", "", {{10, 15, U}}, "", {}, mv(AROW, 10) + SE + CE},
    {"reversed blanks alone", "", {}, "", {{3, 5, R}}, mv(AROW, 3) + SE + MR + "  " + ME},
    {"a colour change sends the whole row in its attributes", "M", {}, "AB", {{0, 1, B}},
     mv(AROW, 0) + SE + MD + "A" + ME + "B" + blanks(78), COLOR_MODE},
};

class ScreenAttrTest : public ScreenTest {
 protected:
  // Sends row AROW from the case's before to its after, and the bytes.
  std::string send_case(const AttrRowCase& c) {
    set_row(pscreen[AROW], c.before, c.before_color);
    set_attrs(pscreen[AROW], c.before_attrs);
    set_row(vscreen[AROW], c.after);
    set_attrs(vscreen[AROW], c.after_attrs);
    vscreen[AROW]->v_flags |= VFCHANGED;
    update_screen();
    return sent();
  }
};

TEST_F(ScreenAttrTest, RowAttributesGoOutWhereTheyChange) {
  wp_->w_rows = 4;
  for (const AttrRowCase& c : kAttrRowCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(send_case(c), c.expected + home());
    EXPECT_EQ(row_text(pscreen[AROW]), row_text(vscreen[AROW]));
    EXPECT_EQ(std::memcmp(pscreen[AROW]->v_attr, vscreen[AROW]->v_attr, 80), 0) << "the image keeps the attributes";
  }
}

// A terminal without bold, underline and reverse gets the bytes the rows
// would send without any attributes: a change of attributes alone sends
// nothing, and a marked blank is erased like any other.
TEST_F(ScreenAttrTest, WithoutTheCapabilitiesRowsGoOutPlain) {
  EnvGuard terminfo("TERMINFO");
  const std::string& dir = private_terminfo_dir();
  if (dir.empty()) GTEST_SKIP() << "tic could not build the test descriptions";
  setenv("TERMINFO", dir.c_str(), 1);
  setenv("TERM", "quib-noattr", 1);
  term_describe();
  sent();
  wp_->w_rows = 4;
  for (const AttrRowCase& c : kAttrRowCases) {
    SCOPED_TRACE(c.name);
    const std::string with = send_case(c);
    const AttrRowCase plain = {c.name, c.before, {}, c.after, {}, "", c.before_color};
    EXPECT_EQ(with, send_case(plain));
    EXPECT_EQ(with.find("\033[0m"), std::string::npos) << with;
  }
  const AttrRowCase& marked_blank = kAttrRowCases[6];
  ASSERT_EQ(std::string(marked_blank.name), "a marked blank at the end is sent, not erased");
  EXPECT_EQ(send_case(marked_blank), mv(AROW, 1) + SE + CE + home());
}

// Mode lines and the echo line show no attributes, whatever the row showed
// before; a full redraw sends each row's attributes after the erase.
TEST_F(ScreenAttrTest, AttributesOnlyWhereTheRowsHaveThem) {
  wp_->w_rows = 4;
  const int mode_row = 4;
  for (int r : {mode_row, ECHO_ROW}) set_attrs(vscreen[r], {{0, ROW_WIDTH, B | U | R}});
  wp_->w_flags = UPD_MODE;
  update_screen();
  echo_message("Hello");
  std::string out = sent();
  EXPECT_NE(out.find("QUIB"), std::string::npos) << out;
  EXPECT_NE(out.find("Hello"), std::string::npos) << out;
  EXPECT_EQ(out.find(MD), std::string::npos) << out;
  EXPECT_EQ(out.find(US), std::string::npos) << out;
  EXPECT_EQ(out.find(ME), std::string::npos) << out;

  for (int r = 5; r < ECHO_ROW; ++r) set_row(vscreen[r], "");
  set_row(vscreen[AROW], "abc");
  set_attrs(vscreen[AROW], {{1, 2, B}, {5, 6, U}});
  full_redraw = true;
  update_screen();
  out = sent();
  const std::string row = mv(AROW, 0) + SE + "a" + MD + "b" + ME + "c  " + US + " " + UE;
  EXPECT_NE(out.find(mv(0, 0) + SE + CL), std::string::npos) << out;
  EXPECT_NE(out.find(row + mv(ECHO_ROW, 0)), std::string::npos) << out;
}

// ---- vt_put and vt_erase_rest --------------------------------------------

TEST_F(ScreenTest, VtPutDollarAtTheEdgeAndCaretForControls) {
  struct Case {
    const char* name;
    int cols;
    int start;
    std::string chars;
    std::string expected;  // the row's first cols characters
  };
  const Case cases[] = {
      {"plain", 20, 0, "ab", "ab" + blanks(18)},
      {"control as caret form", 20, 0, "a\x01\x1b" "b", "a^A^[b" + blanks(14)},
      {"rubout as the echo line shows it", 20, 0, "\x7f", "^?" + blanks(18)},
      {"a byte above 0x7F as \\x and two digits", 20, 0, "a\xff\x80", "a\\xFF\\x80" + blanks(11)},
      {"\\xHH form cut by the edge", 10, 8, "\xfe", blanks(8) + "\\$"},
      {"fits exactly", 10, 8, "ab", blanks(8) + "ab"},
      {"runs over: $ in the last column", 10, 8, "abcd", blanks(8) + "a$"},
      {"caret form cut by the edge", 10, 9, "\x01", blanks(9) + "$"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    term_cols = c.cols;
    set_row(vscreen[5], "");
    vt_move(5, c.start);
    for (char ch : c.chars) vt_put(static_cast<unsigned char>(ch));
    EXPECT_EQ(row_text(vscreen[5]), c.expected);
  }
}

TEST_F(ScreenTest, VtEraseRestBlanksToTheScreenWidth) {
  std::memset(vscreen[5]->v_text, 'x', ROW_WIDTH);
  vt_move(5, 3);
  vt_erase_rest();
  EXPECT_EQ(std::string(vscreen[5]->v_text, ROW_WIDTH), "xxx" + blanks(77) + std::string(52, 'x'));
  EXPECT_EQ(vt_col, 80);
}

// ---- Which rows an update redraws -----------------------------------------

TEST_F(ScreenTest, UpdateFlagsChooseTheRowsRedrawn) {
  // A window of 6 rows at screen rows 2..7, its mode line on 8, the cursor
  // on its fourth row.
  wp_->w_top_row = 2;
  wp_->w_rows = 6;
  put_top(wp_, 0);
  put_cursor(wp_, 0x30);
  struct Case {
    uint8_t flags;
    std::set<int> rows;  // window rows reformatted
    bool mode_line;
  };
  const std::set<int> all = {0, 1, 2, 3, 4, 5};
  const Case cases[] = {
      {UPD_LINE, {3}, false},
      {UPD_LINE | UPD_MODE, {3}, true},
      {UPD_TAIL, {3, 4, 5}, true},
      {UPD_ALL, all, true},
      {UPD_LINE | UPD_TAIL, all, true},
      {UPD_KEEP_TOP | UPD_LINE, all, false},
      {UPD_KEEP_TOP, {}, false},
      {UPD_MODE, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << int{c.flags});
    for (int r = 2; r <= 8; ++r) set_row(vscreen[r], "X");
    wp_->w_flags = c.flags;
    update_screen();
    sent();
    for (int row = 0; row < 6; ++row)
      EXPECT_EQ(row_text(vscreen[2 + row]) != "X" + blanks(79), c.rows.count(row) == 1) << "row " << row;
    EXPECT_EQ(row_text(vscreen[8]).substr(0, 4) == "QUIB", c.mode_line);
    EXPECT_EQ(wp_->w_flags, 0);
    if (c.flags == UPD_LINE) {
      EXPECT_EQ(row_text(vscreen[5]).substr(0, 17), "         30: 30 3");
    }
  }
}

// Moving within the window: the rows stay, the mode line's changed
// characters go out, and the cursor lands on the new unit.
TEST_F(ScreenTest, CursorMoveSendsOnlyTheModeLineDifference) {
  marks_shown = 0;
  wp_->w_flags = UPD_ALL;
  update_screen();
  sent();
  put_cursor(wp_, 0x1B);
  wp_->w_flags = UPD_MODE;
  update_screen();
  EXPECT_EQ(sent(), mv(22, 61) + SO + "1B" + mv(1, 47));
}

// With the marks, the cursor's twin in the character column leaves one cell
// and comes to another: those two cells and the mode line, nothing between.
TEST_F(ScreenTest, CursorMoveSendsTheTwinsTwoCellsAndTheModeLine) {
  put_cursor(wp_, 0x1B);
  wp_->w_flags = UPD_MODE;
  update_screen();
  EXPECT_EQ(sent(), mv(0, 63) + SE + "." + mv(1, 74) + SE + MR + "." + ME + mv(22, 61) + SO + "1B" + mv(1, 47));
  put_cursor(wp_, 0x1C);
  wp_->w_flags = UPD_MODE;
  update_screen();
  EXPECT_EQ(sent(), mv(1, 74) + SE + "." + MR + "." + ME + mv(22, 62) + SO + "C" + mv(1, 50));
  put_cursor(wp_, 0x1F);
  wp_->w_flags = UPD_MODE;
  update_screen();
  // Cells between that cost less than a move go out again.
  EXPECT_EQ(sent(), mv(1, 75) + SE + "..." + MR + "." + ME + mv(22, 62) + SO + "F" + mv(1, 59));
}

// Linked windows follow the current window's cursor and scroll to it;
// unlinked ones keep their own.
TEST_F(ScreenTest, LinkedWindowsFollowTheCurrentCursor) {
  wp_->w_rows = 10;
  WINDOW* lower = open_window(bp_, hex_byte_layout());
  lower->w_top_row = 11;
  lower->w_rows = 4;
  update_screen();
  sent();

  put_cursor(wp_, 0x90);
  wp_->w_flags = UPD_MODE;
  update_screen();
  EXPECT_EQ(dot_address(lower), 0) << "not linked";

  bp_->b_flags |= BF_LINKED;
  put_cursor(wp_, 0xA0);
  wp_->w_flags = UPD_MODE;
  update_screen();
  sent();
  EXPECT_EQ(dot_address(lower), 0xA0);
  EXPECT_LE(top_address(lower), 0xA0u);
  EXPECT_GT(top_address(lower) + 4 * 16, 0xA0u) << "the lower window scrolled to its cursor";
  EXPECT_NE(row_text(vscreen[15]).find("CURSOR=000000A0"), std::string::npos) << row_text(vscreen[15]);
  const std::string first_row = row_text(vscreen[11]);
  char expected[16];
  std::snprintf(expected, sizeof expected, "%11lX:", static_cast<unsigned long>(top_address(lower)));
  EXPECT_EQ(first_row.substr(0, 12), expected) << "and was redrawn";
}

// ---- The mode line -------------------------------------------------------------

TEST_F(ScreenTest, ModeLineOfTheExample) {
  const std::string example = "QUIB  I main         File:              [RW]    CURSOR=0000001A, 1   HEX 8   0";
  ASSERT_EQ(example.size(), 78u);
  EXPECT_EQ(example.find("[RW]"), 40u);
  EXPECT_EQ(example.find("CURSOR"), 48u);
  put_cursor(wp_, 0x1A);
  for (int cols : {80, 132}) {
    term_cols = cols;
    EXPECT_EQ(mode_line(wp_), example + blanks(cols - 78));
    EXPECT_EQ(vscreen[22]->v_color, COLOR_MODE);
  }
}

TEST_F(ScreenTest, ModeLineFields) {
  struct Case {
    const char* name;
    std::function<void()> setup;
    std::string expected;  // without the trailing blanks
  };
  const std::string tail = "    CURSOR=0000001A, 1   HEX 8   0";
  const std::string mid = " main         File:              [RW]";
  term_cols = 132;  // room for the long names
  const Case cases[] = {
      {"changed, out of memory, overwrite", [&] { bp_->b_flags |= BF_CHANGED | BF_NOMEM; insert_mode = 0; },
       "QUIB?*O" + mid + tail},
      {"second digit of the unit", [&] { wp_->w_unit_char = 1; },
       "QUIB  I" + mid + "    CURSOR=0000001A, 0   HEX 8   0"},
      {"file name padded", [&] { std::strcpy(bp_->b_file_name, "a.bin"); },
       "QUIB  I main         File: a.bin        [RW]" + tail},
      {"long names written whole",
       [&] { std::strcpy(bp_->b_name, "twelve-chars"); std::strcpy(bp_->b_file_name, "/tmp/a-longer-name.bin"); },
       "QUIB  I twelve-chars File: /tmp/a-longer-name.bin [RW]" + tail},
      {"read only, never [AU]", [&] { bp_->b_flags |= BF_READ_ONLY | BF_SIZE_LOCKED; auto_save_enabled = 1; },
       "QUIB  I main         File:              [RO]" + tail},
      {"size locked", [&] { bp_->b_flags |= BF_SIZE_LOCKED; },
       "QUIB  I main         File:              [WL]" + tail},
      {"automatic saving", [&] { auto_save_enabled = 1; },
       "QUIB  I" + mid + "[AU]CURSOR=0000001A, 1   HEX 8   0"},
      {"no [AU] without a name", [&] { auto_save_enabled = 1; bp_->b_name[0] = '\0'; },
       "QUIB  I              File:              [RW]" + tail},
      {"swapped and shifted words",
       [&] { wp_->w_layout = display_layout(HEX, SIZE_WORD); wp_->w_swap = 1; wp_->w_shift = 1; },
       "QUIB  I" + mid + "    CURSOR=0000001B, 3   HEX 16 S1"},
      {"ASCII", [&] { wp_->w_layout = display_layout(ASCII, SIZE_BYTE); },
       "QUIB  I" + mid + "    CURSOR=0000001A,   ASCII     0"},
      {"TEXT", [&] { wp_->w_layout = text_layout(); },
       "QUIB  I" + mid + "    CURSOR=0000001A,   ASCII     0"},
      {"EBCDIC", [&] { wp_->w_layout = display_layout(EBCDIC, SIZE_BYTE); },
       "QUIB  I" + mid + "    CURSOR=0000001A,  EBCDIC     0"},
      {"HEX words", [&] { wp_->w_layout = display_layout(HEX, SIZE_WORD); },
       "QUIB  I" + mid + "    CURSOR=0000001A, 3   HEX 16  0"},
      {"HEX double words", [&] { wp_->w_layout = display_layout(HEX, SIZE_DWORD); },
       "QUIB  I" + mid + "    CURSOR=00000018, 7   HEX 32  0"},
      {"BINARY", [&] { wp_->w_layout = display_layout(BINARY, SIZE_BYTE); },
       "QUIB  I" + mid + "    CURSOR=0000001A, 7   BIN     0"},
      {"DECIMAL words, in decimal", [&] { wp_->w_layout = display_layout(DECIMAL, SIZE_WORD); },
       "QUIB  I" + mid + "    CURSOR=00000026, 4   DEC 16  0"},
      {"OCTAL double words, in octal", [&] { wp_->w_layout = display_layout(OCTAL, SIZE_DWORD); },
       "QUIB  I" + mid + "    CURSOR=00000030,12 OCTAL 32  0"},
      {"FLOAT", [&] { wp_->w_layout = display_layout(FLOAT, SIZE_QWORD); },
       "QUIB  I" + mid + "    CURSOR=00000024,23 FLOAT     0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bp_->b_flags = 0;
    std::strcpy(bp_->b_name, "main");
    bp_->b_file_name[0] = '\0';
    insert_mode = 1;
    auto_save_enabled = 0;
    wp_->w_layout = hex_byte_layout();
    wp_->w_unit_char = 0;
    wp_->w_swap = 0;
    wp_->w_shift = 0;
    put_top(wp_, 0);
    put_cursor(wp_, 0x1A);
    c.setup();
    const std::string line = mode_line(wp_);
    EXPECT_EQ(line, c.expected + blanks(132 - static_cast<int>(c.expected.size())));
  }
}

TEST_F(ScreenTest, ModeLineOfTheBufferListStopsAfterItsName) {
  wp_->w_rows = 10;
  WINDOW* wp = open_window(list_buffer, text_layout());
  wp->w_top_row = 11;
  wp->w_rows = 11;
  wp->w_flags = UPD_MODE;
  update_screen();
  EXPECT_EQ(row_text(vscreen[22]), "QUIB  I Buffer List " + blanks(60));
}

TEST_F(ScreenTest, ModeLineOnANarrowScreenEndsInDollar) {
  term_cols = 40;
  put_cursor(wp_, 0x1A);
  EXPECT_EQ(mode_line(wp_), "QUIB  I main         File:             $");
}

// Layouts outside the built-in table: the mode line leaves out the field it
// cannot write and says why on the echo line.
TEST_F(ScreenTest, ModeLineReportsUnknownTypeAndSize) {
  ROWLAYOUT odd_type = *hex_byte_layout();
  odd_type.r_type = 0x90;
  ROWLAYOUT odd_size = *hex_byte_layout();
  odd_size.r_size = 2;
  const std::string head = "QUIB  I main         File:              [RW]    ";
  struct Case {
    const ROWLAYOUT* layout;
    std::string line;
    const char* message;
  };
  const Case cases[] = {
      {&odd_type, head + "     0", "ERROR: unknown r_type in display #3"},
      {&odd_size, head + "CURSOR=00000000, 1   HEX  0", "ERROR: unknown r_size in display"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    wp_->w_layout = c.layout;
    wp_->w_flags = UPD_MODE;
    update_screen();
    EXPECT_EQ(row_text(vscreen[22]), c.line + blanks(80 - static_cast<int>(c.line.size())));
    EXPECT_EQ(echo_line_text(), c.message);
  }
}

// ---- Cursor position -----------------------------------------------------------

TEST_F(ScreenTest, CursorRowAndItsDiagnostics) {
  struct Case {
    address_t top;
    address_t cursor;
    int row;  // -1: not checked
    const char* diagnostic;
  };
  // A window of 6 rows from screen row 5; its mode line is row 11.
  const Case cases[] = {
      {0x20, 0x20, 5, ""},
      {0x20, 0x45, 7, ""},
      {0x20, 0x80, 11, ""},
      {0x20, 0x90, 12, "ERROR: row greater then window size\n"},
      {0x20, 0x10, -1, "ERROR: row less than zero\n"},
  };
  wp_->w_top_row = 5;
  wp_->w_rows = 6;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "top " << c.top << " cursor " << c.cursor);
    put_top(wp_, c.top);
    put_cursor(wp_, c.cursor);
    testing::internal::CaptureStdout();
    const int row = cursor_row(wp_);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.diagnostic);
    if (c.row >= 0) {
      EXPECT_EQ(row, c.row);
    }
  }
}

TEST_F(ScreenTest, CursorColumnFromTheUnitIndex) {
  struct Case {
    const char* name;
    const ROWLAYOUT* layout;
    int shift;
    address_t cursor;
    int unit_char;
    int column;
  };
  const Case cases[] = {
      {"HEX byte, first digit", hex_byte_layout(), 0, 0x00, 0, 13},
      {"HEX byte, second digit", hex_byte_layout(), 0, 0x00, 1, 14},
      {"HEX byte, last unit of a row", hex_byte_layout(), 0, 0x2F, 0, 59},
      {"HEX word, shifted", display_layout(HEX, SIZE_WORD), 1, 0x13, 3, 21},
      {"HEX double word", display_layout(HEX, SIZE_DWORD), 0, 0x2E, 0, 41},
      {"ASCII", display_layout(ASCII, SIZE_BYTE), 0, 0x45, 0, 18},
      // Before it in its row stand 0x80 to 0x84, four cells each as \x80 ...
      {"TEXT, after bytes in their visible form", text_layout(), 0, 0x85, 0, 20},
      {"FLOAT", display_layout(FLOAT, SIZE_QWORD), 0, 0x1C, 2, 47},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wp_->w_layout = c.layout;
    wp_->w_shift = static_cast<int8_t>(c.shift);
    wp_->w_unit_char = static_cast<uint8_t>(c.unit_char);
    put_cursor(wp_, c.cursor);
    EXPECT_EQ(cursor_column(wp_), c.column);
  }
}

#ifndef QUIB16
// A buffer whose addresses need more digits than the address column has
// widens the column of its windows: the cursor stands as many columns
// further right, and a buffer within 32 bits keeps today's columns.
TEST_F(ScreenTest, CursorColumnFollowsAWidenedAddressColumn) {
  struct Case {
    const char* name;
    const ROWLAYOUT* layout;
    address_t base;
    int column;  // of the cursor on the byte 0x12 bytes after the base
  };
  const Case cases[] = {
      {"HEX, 32 bits", hex_byte_layout(), 0xFFFFFE00, 19},
      {"HEX, 11 digits", hex_byte_layout(), 0xFFFFFFFFE00, 19},
      {"HEX, 12 digits", hex_byte_layout(), 0xFFFFFFFFFE00, 20},
      {"OCTAL, 32 bits", display_layout(OCTAL, SIZE_BYTE), 0xFFFFFE00, 21},
      {"OCTAL, 12 digits", display_layout(OCTAL, SIZE_BYTE), 0x1FFFFFF80, 22},
      {"DECIMAL, 13 digits", display_layout(DECIMAL, SIZE_BYTE), 1LL << 40, 23},
      {"OCTAL double word, 14 digits", display_layout(OCTAL, SIZE_DWORD), 1LL << 40, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bp_->b_header->l_address = c.base;
    readdress_from(bp_->b_header);
    wp_->w_layout = c.layout;
    wp_->w_unit_char = 0;
    put_top(wp_, c.base);
    put_cursor(wp_, c.base + 0x12);
    EXPECT_EQ(cursor_column(wp_), c.column);
  }
}
#endif

// ---- The echo line -------------------------------------------------------------

TEST_F(ScreenTest, EchoMessageGoesOutAtOnceOnlyWhereItDiffers) {
  echo_message("Hello");
  // Written without a flush by the caller, once.
  EXPECT_EQ(written(), mv(ECHO_ROW, 0) + SE + "Hello");
  EXPECT_EQ(echo_line_in_use, 1);
  EXPECT_EQ(row_text(pscreen[ECHO_ROW]), "Hello" + blanks(75));

  echo_message("Hi");
  EXPECT_EQ(written(), mv(ECHO_ROW, 1) + SE + "i   ");
  echo_message("Hi");
  EXPECT_EQ(written(), "");

  // An update that redraws nothing leaves the message alone.
  update_screen();
  EXPECT_EQ(sent(), home());
  EXPECT_EQ(row_text(vscreen[ECHO_ROW]), "Hi" + blanks(78));

  echo_erase();
  EXPECT_EQ(written(), mv(ECHO_ROW, 0) + SE + "  ");
  EXPECT_EQ(echo_line_in_use, 0);
}

TEST_F(ScreenTest, EchoMessageIsCutAt132) {
  term_cols = 132;
  const std::string text = std::string(132, 'a') + std::string(68, 'b');
  echo_message(text.c_str());
  EXPECT_EQ(std::string(vscreen[ECHO_ROW]->v_text, ROW_WIDTH), std::string(132, 'a'));
  const std::string out = sent();
  EXPECT_EQ(out, mv(ECHO_ROW, 0) + SE + std::string(132, 'a'));
}

// After a prompt wrote the echo line past the image, the next message does
// not trust the image: an empty one erases the whole line.
TEST_F(ScreenTest, EmptyMessageAfterAPromptErasesTheLine) {
  echo_line_written();
  echo_message("");
  EXPECT_EQ(written(), mv(ECHO_ROW, 0) + SE + CE);
}

// Names reach the screen in their visible form, whatever bytes they hold:
// no byte of them goes to the terminal raw, and plain names are unchanged.
TEST_F(ScreenTest, NamesShowInTheirVisibleForm) {
  struct Case {
    const char* name;
    std::string file;
    std::string shown;
  };
  const Case cases[] = {
      {"plain", "a.bin", "a.bin"},
      {"title sequence", "\x1b]0;pwned\x07", "^[]0;pwned^G"},
      {"erase sequence", "\x1b[2J", "^[[2J"},
      {"line feed and rubout", "a\nb\x7f", "a^Jb^?"},
      {"not UTF-8", "\xff\xfe", "\\xFF\\xFE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string message = "reading <" + c.file + ">";
    echo_message(message.c_str());
    const std::string expected = "reading <" + c.shown + ">";
    EXPECT_EQ(row_text(vscreen[ECHO_ROW]), expected + blanks(80 - static_cast<int>(expected.size())));
    const std::string out = sent();
    if (c.file != c.shown) {
      EXPECT_EQ(out.find(c.file), std::string::npos) << "sent raw";
    }

    std::strcpy(bp_->b_file_name, c.file.c_str());
    EXPECT_EQ(mode_line(wp_).substr(21, 6 + c.shown.size()), "File: " + c.shown);
  }
}

// An echo line whose text grows when escaped is still cut at 132 cells.
TEST_F(ScreenTest, EscapedMessageIsCutAt132) {
  term_cols = 132;
  const std::string text = std::string(130, 'a') + "\xff";
  echo_message(text.c_str());
  EXPECT_EQ(std::string(vscreen[ECHO_ROW]->v_text, ROW_WIDTH), std::string(130, 'a') + "\\x");
}

// Fewer rows than the screen needs: only the notice, messages kept back;
// once there is room the whole screen comes back.
TEST_F(ScreenTest, TooSmallATerminalShowsOnlyANotice) {
  screen_too_small = true;
  wp_->w_flags |= UPD_ALL;
  update_screen();
  EXPECT_EQ(sent(), SE + mv(0, 0) + CL + "Terminal too small");
  echo_message("Hello");
  update_screen();
  EXPECT_EQ(sent(), "") << "nothing more while it stays small";

  screen_too_small = false;
  update_screen();
  const std::string out = sent();
  EXPECT_EQ(out.rfind(mv(0, 0) + SE + CL, 0), 0u) << out;
  EXPECT_NE(out.find("Hello"), std::string::npos) << out;
  EXPECT_NE(out.find("QUIB"), std::string::npos) << out;
}

}  // namespace
