// The motion and mark commands.
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "core/core.h"
#include "core_fixture.h"
#include "data_fixture.h"
#include "data/data.h"
#include "display/display.h"
#include "edit/edit.h"
#include "terminal/terminal.h"
#include "windows/window.h"

namespace {

// A buffer of `size` bytes in blocks of 7, so that motion crosses block
// boundaries, shown in the current window; the screen image and the
// scripted keyboard of the command core's tests for messages and replies.
class Motion : public ::testing::Test {
 protected:
  void SetUp() override {
    standard_screen();
    reset_editor_state();
  }
  void TearDown() override { data_world_free(); }

  WINDOW* buffer_of(int size, int type = HEX, int unit = SIZE_BYTE, int shift = 0, int rows = 20) {
    data_world_reset();
    wp_ = open_window(make_buffer("b", counting_bytes(static_cast<size_t>(size)), 7), display_layout(type, unit));
    wp_->w_shift = static_cast<int8_t>(shift);
    wp_->w_rows = static_cast<int8_t>(rows);
    move_pos(wp_, 0, MOVE_CURSOR | MOVE_ALIGNED | MOVE_RELATIVE);
    move_pos(wp_, 0, MOVE_TOP | MOVE_ALIGNED | MOVE_RELATIVE);
    return wp_;
  }

  void place(address_t a, int unit_char = 0) {
    put_cursor(wp_, a);
    wp_->w_unit_char = static_cast<uint8_t>(unit_char);
  }
  void place_top(address_t a) { put_top(wp_, a); }

  address_t dot() const { return dot_address(wp_); }
  address_t top() const { return top_address(wp_); }
  int unit_char() const { return wp_->w_unit_char; }

  WINDOW* wp_ = nullptr;
};

TEST_F(Motion, ForwCharThroughDigitsAndAtTheEnd) {
  buffer_of(10);
  place(9);
  EXPECT_EQ(move_forw_char(0, 1, 0), CMD_OK);
  EXPECT_EQ(dot(), 9);
  EXPECT_EQ(unit_char(), 1);
  EXPECT_EQ(move_forw_char(0, 1, 0), CMD_OK);
  EXPECT_EQ(dot(), 10);
  EXPECT_EQ(unit_char(), 0);
  // At the end position the digit index cannot advance, and that is no failure.
  EXPECT_EQ(move_forw_char(0, 1, 0), CMD_OK);
  EXPECT_EQ(dot(), 10);
  EXPECT_EQ(unit_char(), 0);
  EXPECT_TRUE(wp_->w_flags & UPD_MODE);

  // One character per unit: at the end there is nowhere to go.
  buffer_of(10, ASCII);
  place(10);
  EXPECT_EQ(move_forw_char(0, 1, 0), CMD_FAIL);
  EXPECT_EQ(dot(), 10);

  // Eight bits per BINARY byte.
  buffer_of(10, BINARY);
  EXPECT_EQ(move_forw_char(1, 9, 0), CMD_OK);
  EXPECT_EQ(dot(), 1);
  EXPECT_EQ(unit_char(), 1);
}

TEST_F(Motion, BackChar) {
  buffer_of(10);
  EXPECT_EQ(move_back_char(0, 1, 0), CMD_FAIL);
  EXPECT_EQ(dot(), 0);
  EXPECT_EQ(unit_char(), 0);

  place(4);
  EXPECT_EQ(move_forw_char(1, -2, 0), CMD_OK);  // a negative count goes back
  EXPECT_EQ(dot(), 3);
  EXPECT_EQ(unit_char(), 0);
  EXPECT_EQ(move_back_char(1, -1, 0), CMD_OK);
  EXPECT_EQ(unit_char(), 1);

  // From the first digit of a HEX word into the last digit of the one before.
  buffer_of(10, HEX, SIZE_WORD);
  place(2);
  EXPECT_EQ(move_back_char(0, 1, 0), CMD_OK);
  EXPECT_EQ(dot(), 0);
  EXPECT_EQ(unit_char(), 3);
}

TEST_F(Motion, Units) {
  buffer_of(30, HEX, SIZE_DWORD);
  place(0, 5);
  EXPECT_EQ(move_forw_unit(1, 3, 0), CMD_OK);
  EXPECT_EQ(dot(), 12);
  EXPECT_EQ(unit_char(), 0);
  EXPECT_EQ(move_forw_unit(1, 100, 0), CMD_OK);  // clamped, still no failure
  EXPECT_EQ(dot(), 30);
  EXPECT_EQ(move_back_unit(1, 0, 0), CMD_FAIL);
  EXPECT_EQ(dot(), 30);
  place(8);
  EXPECT_EQ(move_back_unit(1, 2, 0), CMD_OK);
  EXPECT_EQ(dot(), 0);
  EXPECT_EQ(move_back_unit(0, 1, 0), CMD_FAIL);
  place(8);
  EXPECT_EQ(move_back_unit(1, 5, 0), CMD_FAIL);
  EXPECT_EQ(dot(), 0);
  EXPECT_EQ(move_forw_unit(1, -1, 0), CMD_FAIL);  // back one from the start
}

TEST_F(Motion, Lines) {
  buffer_of(100);
  place(80, 1);
  EXPECT_EQ(move_forw_line(1, -3, 0), CMD_OK);
  EXPECT_EQ(dot(), 32);
  EXPECT_EQ(unit_char(), 1);
  EXPECT_EQ(move_forw_line(1, 0, 0), CMD_OK);
  EXPECT_EQ(dot(), 32);
  EXPECT_EQ(move_forw_line(0, 1, 0), CMD_OK);
  EXPECT_EQ(dot(), 48);
  EXPECT_EQ(unit_char(), 1);  // away from the ends the digit column stays
  EXPECT_EQ(move_forw_line(1, 10, 0), CMD_OK);
  EXPECT_EQ(dot(), 100);
  EXPECT_EQ(unit_char(), 0);  // clamped at the end
  place(5, 1);
  EXPECT_EQ(move_back_line(0, 1, 0), CMD_OK);
  EXPECT_EQ(dot(), 0);
  EXPECT_EQ(unit_char(), 0);
}

TEST_F(Motion, LinesScrollTheWindow) {
  buffer_of(2000);
  place(19 * 16);
  EXPECT_EQ(move_forw_line(0, 1, 0), CMD_OK);
  EXPECT_EQ(dot(), 320);
  EXPECT_EQ(top(), 112);
  EXPECT_TRUE(wp_->w_flags & UPD_ALL);
}

TEST_F(Motion, Pages) {
  struct Case {
    int rows;
    int size;
    address_t top_before, dot_before;
    bool forward;
    address_t top_after, dot_after;
  };
  const Case cases[] = {
      {20, 1000, 0, 5, true, 288, 293},    // 18 rows on
      {2, 1000, 0, 5, true, 32, 37},       // small windows page by 2 rows
      {20, 1000, 288, 293, false, 0, 5},
      {20, 100, 0, 5, true, 0, 100},       // the end is shown: the top stays
      {20, 1000, 16, 40, false, 0, 0},     // both clamped at the start
  };
  for (const Case& c : cases) {
    buffer_of(c.size, HEX, SIZE_BYTE, 0, c.rows);
    place_top(c.top_before);
    place(c.dot_before, 1);
    wp_->w_flags = 0;
    EXPECT_EQ(c.forward ? move_forw_page(1, 7, 0) : move_back_page(1, 7, 0), CMD_OK);
    EXPECT_EQ(top(), c.top_after) << c.rows << " rows, size " << c.size;
    EXPECT_EQ(dot(), c.dot_after) << c.rows << " rows, size " << c.size;
    EXPECT_EQ(wp_->w_flags, UPD_ALL);
    const bool clamped = c.dot_after == 0 || c.dot_after == c.size;
    EXPECT_EQ(unit_char(), clamped ? 0 : 1);
  }
}

TEST_F(Motion, BeginningAndEndOnAShiftedGrid) {
  buffer_of(20, HEX, SIZE_WORD, 1);
  place(9, 2);
  EXPECT_EQ(move_to_end(0, 1, 0), CMD_OK);
  EXPECT_EQ(dot(), 19);  // the last whole word; the end 20 is off the grid
  EXPECT_EQ(unit_char(), 0);
  wp_->w_unit_char = 2;
  EXPECT_EQ(move_to_begining(0, 1, 0), CMD_OK);
  EXPECT_EQ(dot(), 1);
  EXPECT_EQ(top(), 1);
  EXPECT_EQ(unit_char(), 0);
  EXPECT_TRUE(wp_->w_flags & UPD_ALL);
}

TEST_F(Motion, MarkAndSwap) {
  buffer_of(1000);
  EXPECT_EQ(swap_cursor_and_mark(0, 1, 0), CMD_FAIL);
  EXPECT_EQ(echo_line_text(), "No mark in this window");

  place(500, 1);
  EXPECT_EQ(mark_set(0, 1, 0), CMD_OK);
  EXPECT_EQ(echo_line_text(), "Mark set");
  place(20);
  EXPECT_EQ(swap_cursor_and_mark(0, 1, 0), CMD_OK);
  EXPECT_EQ(dot(), 500);
  EXPECT_EQ(unit_char(), 0);  // the index belongs to the window, not the mark
  EXPECT_LE(top(), 500);      // framed onto the cursor
  EXPECT_GT(top() + 320, 500);
  EXPECT_EQ(swap_cursor_and_mark(0, 1, 0), CMD_OK);
  EXPECT_EQ(dot(), 20);
  EXPECT_EQ(mark_address(wp_), 500);

  // Quiet while a macro plays.
  echo_erase();
  uint16_t* saved = macro_play_ptr;
  macro_play_ptr = macro_store;
  EXPECT_EQ(mark_set(0, 1, 0), CMD_OK);
  macro_play_ptr = saved;
  EXPECT_EQ(echo_line_text(), "");
  EXPECT_EQ(dot(), 20);
}

TEST_F(Motion, MarkSetInTheListBufferActsOnTheRow) {
  // A row that names no buffer: whatever the row action says, mark-set is done.
  list_append_row("  not a buffer row");
  WINDOW* wp = open_window(list_buffer, text_layout());
  make_current(wp);
  EXPECT_EQ(mark_set(0, 1, 0), CMD_OK);
  EXPECT_EQ(wp->w_mark_line, nullptr);
  EXPECT_NE(echo_line_text(), "Mark set");
}

TEST_F(Motion, MoveToByte) {
  struct Case {
    int type, unit, shift;
    std::deque<int> keys;
    int result;
    address_t lands;
  };
  const Case cases[] = {
      {OCTAL, SIZE_BYTE, 0, {'2', '0', '\r'}, CMD_OK, 16},
      {HEX, SIZE_BYTE, 0, {'1', 'a', '\r'}, CMD_OK, 26},
      {DECIMAL, SIZE_BYTE, 0, {'2', '0', '\r'}, CMD_OK, 20},
      {DECIMAL, SIZE_WORD, 1, {'-', '5', '\r'}, CMD_OK, 1},   // before the start: the first unit
      {BINARY, SIZE_BYTE, 0, {'F', 'F', 'F', '\r'}, CMD_OK, 100},  // past the end: the end
      {HEX, SIZE_WORD, 1, {'6', '\r'}, CMD_OK, 7},
      {HEX, SIZE_BYTE, 0, {'\r'}, CMD_FAIL, 50},
      {HEX, SIZE_BYTE, 0, {'1', 0x07}, CMD_ABORT, 50},
  };
  for (const Case& c : cases) {
    buffer_of(100, c.type, c.unit, c.shift);
    place(50 + c.shift, 1);
    script_keys(c.keys);
    EXPECT_EQ(move_to_byte(0, 1, 0), c.result) << c.type << " " << c.keys.size();
    EXPECT_EQ(dot(), c.lands) << c.type << " " << c.keys.size();
    EXPECT_TRUE(script_empty());
    EXPECT_EQ(unit_char(), c.result == CMD_OK ? 0 : 1);
  }
}

#ifndef QUIB16
// A buffer set at a base address below 2^32: move-to-byte takes an address
// past 32 bits in each radix, and show-position tells every number whole.
TEST_F(Motion, MoveToByteAndShowPositionPast32Bits) {
  constexpr address_t kBase = (address_t{1} << 32) - 0x32;  // 100 bytes: to 2^32 + 0x32
  struct Case {
    int type;
    std::deque<int> keys;
    const char* position;
  };
  const Case cases[] = {
      {HEX, {'1', '0', '0', '0', '0', '0', '0', '1', '0', '\r'},
       "Cursor: 100000010, No Mark, Buffer Size: 100000032, File Size: 0, File: <>"},
      {OCTAL, {'4', '0', '0', '0', '0', '0', '0', '0', '0', '2', '0', '\r'},
       "Cursor: 40000000020, No Mark, Buffer Size: 40000000062, File Size: 0, File: <>"},
      {DECIMAL, {'4', '2', '9', '4', '9', '6', '7', '3', '1', '2', '\r'},
       "Cursor: 4294967312, No Mark, Buffer Size: 4294967346, File Size: 0, File: <>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    buffer_of(100, c.type);
    wp_->w_buffer->b_header->l_address = kBase;
    readdress_from(wp_->w_buffer->b_header);
    place(kBase);
    place_top(kBase);
    script_keys(c.keys);
    EXPECT_EQ(move_to_byte(0, 1, 0), CMD_OK);
    EXPECT_EQ(dot(), (address_t{1} << 32) + 0x10);
    EXPECT_EQ(show_position(0, 1, 0), CMD_OK);
    EXPECT_EQ(echo_line_text(), c.position);
    // A row up crosses back below 2^32.
    EXPECT_EQ(move_back_line(0, 1, 0), CMD_OK);
    EXPECT_EQ(dot(), (address_t{1} << 32));
    EXPECT_EQ(move_back_line(0, 1, 0), CMD_OK);
    EXPECT_EQ(dot(), (address_t{1} << 32) - 0x10);
  }
}
#endif

TEST_F(Motion, MoveToByteWithArgument) {
  buffer_of(100, HEX, SIZE_WORD, 1);
  EXPECT_EQ(move_to_byte(1, 6, 0), CMD_OK);
  EXPECT_EQ(dot(), 7);
  EXPECT_EQ(move_to_byte(1, 7, 0), CMD_OK);
  EXPECT_EQ(dot(), 7);
  EXPECT_EQ(move_to_byte(1, 0, 0), CMD_FAIL);
  EXPECT_EQ(echo_line_text(), "ERROR: Bad number");
  EXPECT_EQ(dot(), 7);
  EXPECT_EQ(move_to_byte(1, -4, 0), CMD_FAIL);
  EXPECT_EQ(dot(), 7);
}

}  // namespace
