// The display mode commands: type, unit size, byte order and byte shift of
// the current window, and the screen they leave behind.
#include <gtest/gtest.h>

#include <string>

#include "core/core.h"
#include "core_fixture.h"
#include "data/data.h"
#include "data_fixture.h"
#include "display/display.h"
#include "terminal/terminal.h"
#include "windows/window.h"

namespace {

// 32 bytes from 0x41 on in one window of 20 rows; the commands redraw the
// screen image of the command core, whose bytes go nowhere.
class Modes : public CoreTest {
 protected:
  void TearDown() override {
    data_world_free();
    term_flush();
  }

  WINDOW* world(int type, int size, const Bytes& bytes = counting_bytes(32, 0x41)) {
    data_world_reset();
    bp_ = make_buffer("modes", bytes, 5);
    wp_ = open_window(bp_, display_layout(type, size));
    return wp_;
  }

  // Screen row r from column `from`, without trailing blanks.
  static std::string row(int r, int from = 0) {
    std::string s(vscreen[r]->v_text + from, ROW_WIDTH - from);
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
  }
  std::string mode_line() const { return row(wp_->w_top_row + wp_->w_rows); }

  bool layout_is(int type, int size) const { return wp_->w_layout == display_layout(type, size); }

  BUFFER* bp_ = nullptr;
  WINDOW* wp_ = nullptr;
};

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

using command = int (*)(int, arg_t, int);

struct ModeCase {
  const char* name;
  int from_type;
  int from_size;
  command run;
  int to_type;
  int to_size;
  const char* first_units;  // the start of row 0's data, column 13 on
};

void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

const ModeCase kModeCases[] = {
    {"hex_from_ascii", ASCII, SIZE_BYTE, display_hex, HEX, SIZE_BYTE, "41 42 43"},
    {"hex_from_float", FLOAT, SIZE_QWORD, display_hex, HEX, SIZE_DWORD, "41424344 45464748"},
    {"octal_from_float", FLOAT, SIZE_QWORD, display_octal, OCTAL, SIZE_DWORD, "10120441504 10521443510"},
    {"decimal_from_hex_words", HEX, SIZE_WORD, display_decimal, DECIMAL, SIZE_WORD, "16706 17220"},
    {"decimal_from_ascii", ASCII, SIZE_BYTE, display_decimal, DECIMAL, SIZE_BYTE, "065 066"},
    {"binary_from_hex_dwords", HEX, SIZE_DWORD, display_binary, BINARY, SIZE_DWORD,
     "01000001010000100100001101000100"},
    {"octal_from_ebcdic", EBCDIC, SIZE_BYTE, display_octal, OCTAL, SIZE_BYTE, "101 102"},
    {"hex_from_binary_words", BINARY, SIZE_WORD, display_hex, HEX, SIZE_WORD, "4142 4344"},
    {"ascii_from_octal_dwords", OCTAL, SIZE_DWORD, display_ascii, ASCII, SIZE_BYTE, "ABCDEFGH"},
    {"ebcdic_from_hex", HEX, SIZE_BYTE, display_ebcdic, EBCDIC, SIZE_BYTE, "........"},
    {"float_from_hex_bytes", HEX, SIZE_BYTE, display_float, FLOAT, SIZE_QWORD, "+2.3937365412072279e+06"},
    {"words_in_hex", HEX, SIZE_BYTE, display_words, HEX, SIZE_WORD, "4142 4344"},
    {"double_words_in_octal", OCTAL, SIZE_BYTE, display_double_words, OCTAL, SIZE_DWORD, "10120441504"},
    {"bytes_in_decimal_dwords", DECIMAL, SIZE_DWORD, display_bytes, DECIMAL, SIZE_BYTE, "065 066"},
    {"words_in_binary_dwords", BINARY, SIZE_DWORD, display_words, BINARY, SIZE_WORD, "0100000101000010"},
};

class ModeChange : public Modes, public testing::WithParamInterface<ModeCase> {};

// The layout reached, the shift and character index reset, and the screen
// redrawn at once.
TEST_P(ModeChange, LayoutAndScreen) {
  const ModeCase& c = GetParam();
  world(c.from_type, c.from_size);
  wp_->w_shift = 1;
  wp_->w_unit_char = 1;
  EXPECT_EQ(c.run(0, 1, 0), CMD_OK);
  EXPECT_TRUE(layout_is(c.to_type, c.to_size));
  EXPECT_EQ(wp_->w_shift, 0);
  EXPECT_EQ(wp_->w_unit_char, 0);
  EXPECT_EQ(wp_->w_flags, 0) << "the screen was not updated";
  EXPECT_EQ(row(0, 13).rfind(c.first_units, 0), 0u) << row(0);
}

INSTANTIATE_TEST_SUITE_P(Commands, ModeChange, testing::ValuesIn(kModeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Modes, SizeCommandsLeaveCharacterTypesAlone) {
  for (int type : {ASCII, EBCDIC, FLOAT}) {
    SCOPED_TRACE(type);
    world(type, type == FLOAT ? SIZE_QWORD : SIZE_BYTE);
    const ROWLAYOUT* before = wp_->w_layout;
    wp_->w_shift = 2;
    wp_->w_unit_char = 3;
    wp_->w_flags = 0;
    EXPECT_EQ(display_words(0, 1, 0), CMD_OK);
    EXPECT_EQ(display_double_words(0, 1, 0), CMD_OK);
    EXPECT_EQ(wp_->w_layout, before);
    EXPECT_EQ(wp_->w_shift, 0);
    EXPECT_EQ(wp_->w_unit_char, 0);
    EXPECT_EQ(wp_->w_flags, 0);
  }
}

TEST_F(Modes, CursorFollowsTheNewUnitSize) {
  world(HEX, SIZE_BYTE);
  put_cursor(wp_, 7);
  display_double_words(0, 1, 0);
  EXPECT_EQ(dot_address(wp_), 4);
  put_cursor(wp_, 6);
  display_words(0, 1, 0);
  EXPECT_EQ(dot_address(wp_), 6);
  // A type change re-aligns through the screen update.
  put_cursor(wp_, 13);
  display_float(0, 1, 0);
  EXPECT_EQ(dot_address(wp_), 8);
  // The byte order stays with the window.
  wp_->w_swap = 1;
  display_decimal(0, 1, 0);
  display_ascii(0, 1, 0);
  EXPECT_EQ(wp_->w_swap, 1);
}

TEST_F(Modes, SwapOrder) {
  world(HEX, SIZE_BYTE, {0x01, 0x02, 0x03, 0x04});
  EXPECT_EQ(display_swap_order(0, 1, 0), CMD_OK);
  EXPECT_EQ(wp_->w_swap, 0);

  world(HEX, SIZE_WORD, {0x01, 0x02, 0x03, 0x04});
  wp_->w_flags = UPD_ALL;
  update_screen();
  EXPECT_EQ(row(0), "          0: 0102 0304");
  EXPECT_TRUE(ends_with(mode_line(), "HEX 16  0")) << mode_line();
  EXPECT_EQ(display_swap_order(0, 1, 0), CMD_OK);
  EXPECT_EQ(wp_->w_swap, 1);
  EXPECT_EQ(row(0), "          0: 0201 0403");
  EXPECT_TRUE(ends_with(mode_line(), "HEX 16 S0")) << mode_line();
  EXPECT_EQ(display_swap_order(0, 1, 0), CMD_OK);
  EXPECT_EQ(wp_->w_swap, 0);
  EXPECT_EQ(row(0), "          0: 0102 0304");
}

TEST_F(Modes, ByteShiftCycles) {
  struct {
    int type;
    int size;
    int period;
  } cases[] = {{HEX, SIZE_DWORD, 4}, {OCTAL, SIZE_WORD, 2}, {FLOAT, SIZE_QWORD, 8},
               {HEX, SIZE_BYTE, 1},  {ASCII, SIZE_BYTE, 1}, {EBCDIC, SIZE_BYTE, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << "/" << c.size);
    world(c.type, c.size);
    for (int step = 1; step <= c.period; ++step) {
      EXPECT_EQ(display_byte_shift(0, 1, ctl('A')), CMD_OK);
      EXPECT_EQ(wp_->w_shift, step % c.period);
      EXPECT_EQ(wp_->w_flags, UPD_ALL);  // drawn by the next turn of the loop
    }
  }
}

TEST_F(Modes, ShiftedWordsOnScreen) {
  world(HEX, SIZE_WORD, {0x00, 0x01, 0x02, 0x03, 0x04});
  display_byte_shift(0, 1, ctl('A'));
  EXPECT_EQ(dot_address(wp_), 1);
  EXPECT_EQ(top_address(wp_), 1);
  update_screen();
  EXPECT_EQ(row(0), "          1: 0102 0304");
  EXPECT_EQ(row(1), "");
  EXPECT_TRUE(ends_with(mode_line(), "HEX 16  1")) << mode_line();
}

// While a pattern is typed the pattern window takes the pattern twin of the
// chosen layout, and the shift cannot change.
TEST_F(Modes, PatternWindowGetsPatternLayouts) {
  world(HEX, SIZE_BYTE);
  WINDOW pattern = *wp_;
  pattern.w_next = nullptr;
  pattern.w_layout = display_layout(HEX, SIZE_BYTE)->r_twin;
  current_window = &pattern;

  EXPECT_EQ(display_octal(0, 1, 0), CMD_OK);
  EXPECT_EQ(pattern.w_layout, display_layout(OCTAL, SIZE_BYTE)->r_twin);
  EXPECT_EQ(display_words(0, 1, 0), CMD_OK);
  EXPECT_EQ(pattern.w_layout, display_layout(OCTAL, SIZE_WORD)->r_twin);
  EXPECT_EQ(display_ascii(0, 1, 0), CMD_OK);
  EXPECT_EQ(pattern.w_layout, display_layout(ASCII, SIZE_BYTE)->r_twin);
  EXPECT_EQ(wp_->w_layout, display_layout(HEX, SIZE_BYTE));  // the searched window keeps its own

  current_window = wp_;
}

// A layout of a unit size outside the table is reported and kept.
TEST_F(Modes, UnknownUnitSizeIsReported) {
  struct {
    command run;
    const char* message;
  } cases[] = {{display_decimal, "ERROR: unknown r_size in random #4"},
               {display_hex, "ERROR: unknown r_size in random #5"},
               {display_octal, "ERROR: unknown r_size in random #6"},
               {display_binary, "ERROR: unknown r_size in random #7"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    // BINARY, whose mode line has no unit size to complain about.
    world(BINARY, SIZE_WORD);
    ROWLAYOUT odd = *wp_->w_layout;
    odd.r_size = 2;
    wp_->w_layout = &odd;
    EXPECT_EQ(c.run(0, 1, 0), CMD_OK);
    EXPECT_EQ(echo_line_text(), c.message);
    EXPECT_EQ(wp_->w_layout, &odd);
    data_world_free();  // before `odd` goes away
  }
}

}  // namespace
