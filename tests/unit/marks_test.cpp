// The marks of the data rows: the attribute map of a row after an update,
// for the region, the changes, the twin, a match, a difference, and
// highlight-toggle turning them off.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "core/core.h"
#include "core_fixture.h"
#include "data/data.h"
#include "data_fixture.h"
#include "display/display.h"
#include "temp_folder.h"
#include "terminal/terminal.h"
#include "windows/window.h"

namespace {

// A row's attributes as one character a column: '.' none, 'b' bold, 'u'
// underline, 'r' reverse; 'B' bold and underline, 'R' reverse and bold,
// 'U' reverse and underline, '*' all three.
std::string attributes(int screen_row, int width = 80) {
  static const char kForm[] = ".buBrRU*";
  std::string out;
  for (int c = 0; c < width; ++c) out += kForm[vscreen[screen_row]->v_attr[c] & 7];
  return out;
}

// The marks expected of columns 0-79: segments of marks at their columns,
// nothing elsewhere.
std::string marked(std::initializer_list<std::pair<int, std::string>> segments = {}) {
  std::string out(80, '.');
  for (const auto& [column, marks] : segments) out.replace(static_cast<size_t>(column), marks.size(), marks);
  return out;
}

class Marks : public TerminalTest {
 protected:
  void SetUp() override {
    TerminalTest::SetUp();
    term_cols = 132;
    data_world_reset();
    clear_transient_marks();
  }
  void TearDown() override {
    EXPECT_TRUE(script_empty()) << "keys typed for a prompt that never came";
    data_world_free();
    TerminalTest::TearDown();
  }

  // A window of `rows` rows below the others, on bp or on a new buffer.
  WINDOW* window(BUFFER* bp, int type, int size = SIZE_BYTE, int rows = 5) {
    WINDOW* wp = open_window(bp, display_layout(type, size));
    wp->w_rows = static_cast<int8_t>(rows);
    return wp;
  }
  WINDOW* window(const Bytes& bytes, int type, int size = SIZE_BYTE, int rows = 5) {
    return window(make_buffer("data", bytes, 7), type, size, rows);
  }

  // Every window redrawn and marked, as after a command.
  void update() {
    for (WINDOW* wp = window_list; wp != nullptr; wp = wp->w_next) wp->w_flags |= UPD_ALL;
    update_screen();
  }
  std::string row_marks(const WINDOW* wp, int row) { return attributes(wp->w_top_row + row); }

  int run(keycode_t key, std::deque<int> replies = {}, int has_arg = 0, arg_t arg = 1) {
    script_keys(std::move(replies));
    return execute_key(key, has_arg, arg);
  }
};

// ---- The region --------------------------------------------------------------

struct RegionCase {
  const char* name;
  int type;
  int size;
  int shift;
  address_t mark;
  address_t cursor;
  std::vector<std::pair<int, std::string>> rows;  // row, its marks
};

void PrintTo(const RegionCase& c, std::ostream* os) { *os << c.name; }

const RegionCase kRegionCases[] = {
    // Bytes 3..12: their digits and their characters; the cursor's own
    // character is its twin.
    {"hex_bytes", HEX, SIZE_BYTE, 0, 3, 13,
     {{0, marked({{22, "uu.uu.uu.uu.uu"}, {38, "uu.uu.uu.uu.uu"}, {66, "uuuuuuuuuur"}})}, {1, marked()}}},
    // Units start at odd addresses; the mark on the second byte of the unit
    // at 3 takes that whole unit, the cursor's unit at 9 is not in it.
    {"hex_words_shifted", HEX, SIZE_WORD, 1, 4, 9,
     {{0, marked({{18, "uuuu.uuuu.uuuu"}})}}},
    // From byte 5 of the first row to byte 5 of the second (cursor before mark).
    {"characters", ASCII, SIZE_BYTE, 0, 70, 5,
     {{0, marked({{18, std::string(59, 'u')}})}, {1, marked({{13, "uuuuuu"}})}, {2, marked()}}},
};

class RegionMarks : public Marks, public testing::WithParamInterface<RegionCase> {};

TEST_P(RegionMarks, StartAndEndMidRow) {
  const RegionCase& c = GetParam();
  WINDOW* wp = window(counting_bytes(200), c.type, c.size);
  wp->w_shift = static_cast<int8_t>(c.shift);
  put_mark(wp, c.mark);
  put_cursor(wp, c.cursor);
  update();
  for (const auto& [row, expected] : c.rows) EXPECT_EQ(row_marks(wp, row), expected) << "row " << row;
}

INSTANTIATE_TEST_SUITE_P(Cases, RegionMarks, testing::ValuesIn(kRegionCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The current window's region shows in every window on its buffer, and in
// no other; without a mark there is none.
TEST_F(Marks, RegionShowsInEveryWindowOnItsBuffer) {
  WINDOW* current = window(counting_bytes(64), HEX);
  WINDOW* same = window(current->w_buffer, ASCII, SIZE_BYTE, 3);
  WINDOW* other = window(counting_bytes(64), ASCII, SIZE_BYTE, 3);
  put_mark(current, 2);
  put_cursor(current, 4);
  update();
  EXPECT_EQ(row_marks(same, 0), marked({{15, "uu"}}));
  EXPECT_EQ(row_marks(other, 0), marked());

  current->w_mark_line = nullptr;
  update();
  EXPECT_EQ(row_marks(same, 0), marked());
  EXPECT_EQ(row_marks(current, 0), marked({{67, "r"}}));
}

// ---- Changes -----------------------------------------------------------------

// Typed digits make their bytes bold in every window on the buffer until
// the file is saved; a word with one changed byte is bold as a whole.
TEST_F(Marks, ChangedBytesAreBoldUntilSaved) {
  TempFolder folder;
  const std::string path = folder.path("f.bin");
  folder.put("f.bin", counting_bytes(32));
  WINDOW* wp = window(counting_bytes(32), HEX);
  WINDOW* words = window(wp->w_buffer, HEX, SIZE_WORD, 3);
  std::snprintf(wp->w_buffer->b_file_name, FILE_NAME_SIZE, "%s", path.c_str());
  make_current(wp);
  insert_mode = 0;
  put_cursor(wp, 3);
  for (int key : {'A', 'B'}) ASSERT_EQ(run(key), CMD_OK);
  update();
  EXPECT_EQ(row_marks(wp, 0), marked({{22, "bb"}, {66, "br"}}));
  EXPECT_EQ(row_marks(words, 0), marked({{18, "bbbb"}}));

  ASSERT_EQ(run(ctlx(ctl('S'))), CMD_OK);
  update();
  EXPECT_EQ(row_marks(wp, 0), marked({{67, "r"}}));
  EXPECT_EQ(row_marks(words, 0), marked());
}

#ifndef QUIB16
// A window whose address column is wider (addresses of 12 hex digits) marks
// its units as far right as its rows show them.
TEST_F(Marks, MarksFollowAWidenedAddressColumn) {
  constexpr address_t kBase = address_t{1} << 44;
  BUFFER* bp = make_buffer("data", counting_bytes(32), 7);
  bp->b_header->l_address = kBase;
  readdress_from(bp->b_header);
  WINDOW* wp = window(bp, HEX);
  make_current(wp);
  insert_mode = 0;
  put_cursor(wp, kBase + 3);
  for (int key : {'A', 'B'}) ASSERT_EQ(run(key), CMD_OK);
  update();
  EXPECT_EQ(row_marks(wp, 0), marked({{23, "bb"}, {67, "br"}}));
}
#endif

// ---- The twin ----------------------------------------------------------------

TEST_F(Marks, TwinInTheCharacterColumn) {
  WINDOW* wp = window(counting_bytes(64), HEX);
  put_cursor(wp, 0x15);
  update();
  EXPECT_EQ(row_marks(wp, 0), marked());
  EXPECT_EQ(row_marks(wp, 1), marked({{68, "r"}}));
  // Past the last byte there is no twin.
  put_cursor(wp, 64);
  update();
  for (int row = 0; row < wp->w_rows; ++row) EXPECT_EQ(row_marks(wp, row), marked()) << row;
}

// In a linked pair the other window shows the unit of the cursor, from the
// character window and towards it.
TEST_F(Marks, TwinInTheOtherWindowOfALinkedPair) {
  WINDOW* chars = window(counting_bytes(128), ASCII, SIZE_BYTE, 3);
  WINDOW* words = window(chars->w_buffer, HEX, SIZE_WORD, 5);
  make_current(chars);
  put_cursor(chars, 0x25);
  update();
  EXPECT_EQ(row_marks(words, 2), marked()) << "not linked";

  chars->w_buffer->b_flags |= BF_LINKED;
  update();
  EXPECT_EQ(row_marks(words, 2), marked({{23, "rrrr"}}));
  EXPECT_EQ(row_marks(chars, 0), marked());

  make_current(words);
  update();
  // The words' cursor took the character window's on the unit grid: 0x24.
  EXPECT_EQ(row_marks(chars, 0), marked({{13 + 0x24, "rr"}}));
}

// ---- Match and difference ----------------------------------------------------

TEST_F(Marks, SearchMatchIsReversedUntilTheNextCommand) {
  WINDOW* wp = window(text("..ABC...ABC....."), ASCII);
  WINDOW* other = window(wp->w_buffer, HEX, SIZE_BYTE, 3);
  make_current(wp);
  ASSERT_EQ(run(esc('S'), reply("ABC")), CMD_OK);
  update();
  EXPECT_EQ(row_marks(wp, 0), marked({{15, "rrr"}}));
  EXPECT_EQ(row_marks(other, 0), marked({{19, "rr.rr.rr"}, {65, "rrr"}}));

  ASSERT_EQ(run(esc('T')), CMD_OK);  // search-again finds the next one
  update();
  EXPECT_EQ(row_marks(wp, 0), marked({{21, "rrr"}}));

  ASSERT_EQ(run(ctl('F')), CMD_OK);
  update();
  EXPECT_EQ(row_marks(wp, 0), marked());
}

TEST_F(Marks, CompareDifferenceInBothWindows) {
  Bytes changed = counting_bytes(40);
  changed[0x13] = 0xEE;
  WINDOW* a = window(counting_bytes(40), HEX, SIZE_BYTE, 4);
  WINDOW* b = window(changed, HEX, SIZE_WORD, 4);
  ASSERT_EQ(run(esc('C')), CMD_OK);
  update();
  // The byte in a, its twin too (a is current); the word holding it in b.
  EXPECT_EQ(row_marks(a, 1), marked({{22, "rr"}, {66, "r"}}));
  EXPECT_EQ(row_marks(b, 1), marked({{18, "rrrr"}}));
  ASSERT_EQ(run(ctl('F')), CMD_OK);
  update();
  EXPECT_EQ(row_marks(b, 1), marked());
}

// ---- highlight-toggle --------------------------------------------------------

// One kind off and on again by its bit; without an argument all go off,
// then all come back.
TEST_F(Marks, HighlightToggleTurnsKindsOverOneByOneOrAll) {
  WINDOW* wp = window(counting_bytes(32), HEX);
  put_cursor(wp, 1);
  insert_mode = 0;
  ASSERT_EQ(run('7'), CMD_OK);  // byte 1 changed, the cursor on its second digit
  put_mark(wp, 0);
  put_cursor(wp, 2);
  const std::string all = marked({{13, "uu.BB"}, {63, "uBr"}});
  update();
  ASSERT_EQ(row_marks(wp, 0), all);

  highlight_toggle(1, MARK_CHANGES, KEY_NONE);
  update();
  EXPECT_EQ(row_marks(wp, 0), marked({{13, "uu.uu"}, {63, "uur"}}));
  highlight_toggle(1, MARK_CHANGES | MARK_TWIN, KEY_NONE);
  update();
  EXPECT_EQ(row_marks(wp, 0), marked({{13, "uu.BB"}, {63, "uB"}}));
  highlight_toggle(1, MARK_TWIN, KEY_NONE);
  update();
  EXPECT_EQ(row_marks(wp, 0), all);

  highlight_toggle(0, 1, KEY_NONE);
  update();
  EXPECT_EQ(row_marks(wp, 0), marked());
  highlight_toggle(0, 1, KEY_NONE);
  update();
  EXPECT_EQ(row_marks(wp, 0), all);
}

// A binding file's command line turns the region off; loading it again
// turns it back on.
TEST_F(Marks, BindingFileLineTurnsAKindOff) {
  TempFolder folder;
  folder.put("marks", "extended-command highlight-toggle 1\n");
  WINDOW* wp = window(counting_bytes(32), HEX);
  put_mark(wp, 0);
  put_cursor(wp, 1);
  update();
  ASSERT_EQ(row_marks(wp, 0).substr(13, 2), "uu");
  ASSERT_TRUE(load_binding_file(folder.path("marks").c_str()));
  update();
  EXPECT_EQ(row_marks(wp, 0).substr(13, 2), "..");
  ASSERT_TRUE(load_binding_file(folder.path("marks").c_str()));
  update();
  EXPECT_EQ(row_marks(wp, 0).substr(13, 2), "uu");
}

// ---- Rows without marks --------------------------------------------------------

// A row whose marks stay is not sent again for them; the list's rows carry
// none.
TEST_F(Marks, RowsFlaggedOnlyWhenTheirMarksChange) {
  WINDOW* wp = window(counting_bytes(64), HEX);
  put_cursor(wp, 0x15);
  update();
  for (int r = 0; r < term_rows; ++r) vscreen[r]->v_flags &= static_cast<uint16_t>(~VFCHANGED);
  mark_rows();
  for (int r = 0; r < term_rows; ++r) EXPECT_EQ(vscreen[r]->v_flags & VFCHANGED, 0) << r;

  put_cursor(wp, 0x25);
  mark_rows();
  EXPECT_NE(vscreen[wp->w_top_row + 1]->v_flags & VFCHANGED, 0);
  EXPECT_NE(vscreen[wp->w_top_row + 2]->v_flags & VFCHANGED, 0);
  EXPECT_EQ(vscreen[wp->w_top_row + 0]->v_flags & VFCHANGED, 0);
  EXPECT_EQ(vscreen[wp->w_top_row + 3]->v_flags & VFCHANGED, 0);

  // The same rows showing the buffer list: every mark goes.
  wp->w_layout = text_layout();
  mark_rows();
  EXPECT_EQ(row_marks(wp, 2), marked());
}

}  // namespace
