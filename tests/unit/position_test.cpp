// move_pos and frame_cursor.
#include <gtest/gtest.h>

#include <vector>

#include "data/data.h"
#include "display/display.h"
#include "windows/window.h"
#include "data_fixture.h"

namespace {

// A buffer whose blocks hold the given numbers of bytes (counting bytes from
// the base address), and a window on it in the HEX byte layout.
WINDOW* window_on_blocks(const std::vector<int>& used, address_t base = 0) {
  BUFFER* bp = make_buffer("b");
  bp->b_header->l_address = base;
  uint8_t next = static_cast<uint8_t>(base);
  for (int n : used) {
    Bytes bytes = counting_bytes(static_cast<size_t>(n), next);
    next = static_cast<uint8_t>(next + n);
    append_block(bp, bytes, static_cast<uint32_t>(n + 8));
  }
  WINDOW* wp = open_window(bp, hex_byte_layout());
  return wp;
}

address_t dot(const WINDOW* wp) { return dot_address(wp); }
address_t top(const WINDOW* wp) { return top_address(wp); }

using MovePos = DataTest;
using FrameCursor = DataTest;

struct GridCase {
  int shift;
  int size;
  address_t target;
  address_t lands;
  bool result;
};

TEST_F(MovePos, WordGridShiftsAndLimits) {
  const GridCase cases[] = {
      // shift 0 over 7 bytes: units at 0, 2, 4, 6 and the end address 7
      {0, 7, -1, 0, false}, {0, 7, 0, 0, true}, {0, 7, 1, 0, true}, {0, 7, 3, 2, true},
      {0, 7, 6, 6, true}, {0, 7, 7, 6, true}, {0, 7, 8, 7, false}, {0, 7, 100, 7, false},
      // shift 1 over 8 bytes: units at 1, 3, 5, 7; the end 8 is out of reach
      {1, 8, 0, 1, false}, {1, 8, 1, 1, true}, {1, 8, 2, 3, true}, {1, 8, 6, 7, true},
      {1, 8, 7, 7, true}, {1, 8, 8, 7, false}, {1, 8, 9, 7, false},
      // shift 1 over 9 bytes: the end 9 can be reached
      {1, 9, 8, 9, true}, {1, 9, 9, 9, true}, {1, 9, 10, 9, false},
  };
  for (const GridCase& c : cases) {
    // Blocks of 3, 0 and the rest, so that the walk crosses an empty block.
    data_world_reset();
    WINDOW* wp = window_on_blocks({3, 0, c.size - 3});
    wp->w_layout = display_layout(HEX, SIZE_WORD);
    wp->w_shift = static_cast<int8_t>(c.shift);
    put_cursor(wp, 4);
    const bool result = move_pos(wp, c.target, MOVE_CURSOR | MOVE_ALIGNED | MOVE_ABSOLUTE);
    EXPECT_EQ(dot(wp), c.lands) << "shift " << c.shift << " size " << c.size << " target " << c.target;
    EXPECT_EQ(result, c.result) << "shift " << c.shift << " size " << c.size << " target " << c.target;
    EXPECT_TRUE(data_ok());
  }
}

TEST_F(MovePos, TopAlignsToRows) {
  WINDOW* wp = window_on_blocks({100});
  EXPECT_TRUE(move_pos(wp, 50, MOVE_TOP | MOVE_ALIGNED | MOVE_ABSOLUTE));
  EXPECT_EQ(top(wp), 48);
  EXPECT_FALSE(move_pos(wp, 200, MOVE_TOP | MOVE_ALIGNED | MOVE_ABSOLUTE));
  EXPECT_EQ(top(wp), 100);  // the end is on no row boundary but is the limit
  wp->w_shift = 3;
  EXPECT_TRUE(move_pos(wp, -30, MOVE_TOP | MOVE_ALIGNED | MOVE_RELATIVE));
  EXPECT_EQ(top(wp), 67);  // 70 rounded down to the grid, plus the shift
  EXPECT_EQ(dot(wp), 0);   // the cursor did not move
}

TEST_F(MovePos, UnalignedWalkAndItsEnds) {
  WINDOW* wp = window_on_blocks({4, 4, 4});
  put_cursor(wp, 3);
  // Onto the end of a LINE that is not the last: continue in the next one.
  EXPECT_TRUE(move_pos(wp, 1, MOVE_CURSOR | MOVE_UNALIGNED | MOVE_RELATIVE));
  EXPECT_EQ(wp->w_dot_line, nth_block(wp->w_buffer, 2));
  EXPECT_EQ(wp->w_dot_offset, 0u);
  // Back by one from offset 0: the last byte of the previous LINE.
  EXPECT_TRUE(move_pos(wp, -1, MOVE_CURSOR | MOVE_UNALIGNED | MOVE_RELATIVE));
  EXPECT_EQ(wp->w_dot_line, nth_block(wp->w_buffer, 1));
  EXPECT_EQ(wp->w_dot_offset, 3u);
  // Back to offset 0 of the LINE it is in: stays there.
  put_cursor(wp, 6);
  EXPECT_TRUE(move_pos(wp, -2, MOVE_CURSOR | MOVE_UNALIGNED | MOVE_RELATIVE));
  EXPECT_EQ(wp->w_dot_line, nth_block(wp->w_buffer, 2));
  EXPECT_EQ(wp->w_dot_offset, 0u);
  // Reaching the end position and passing it both report the end.
  EXPECT_FALSE(move_pos(wp, 12, MOVE_CURSOR | MOVE_UNALIGNED | MOVE_ABSOLUTE));
  EXPECT_EQ(wp->w_dot_line, nth_block(wp->w_buffer, 3));
  EXPECT_EQ(wp->w_dot_offset, 4u);
  put_cursor(wp, 10);
  EXPECT_FALSE(move_pos(wp, 5, MOVE_CURSOR | MOVE_UNALIGNED | MOVE_RELATIVE));
  EXPECT_EQ(dot(wp), 12);
  // Passing the start stops on the first byte.
  EXPECT_FALSE(move_pos(wp, -20, MOVE_CURSOR | MOVE_UNALIGNED | MOVE_RELATIVE));
  EXPECT_EQ(wp->w_dot_line, nth_block(wp->w_buffer, 1));
  EXPECT_EQ(wp->w_dot_offset, 0u);
}

TEST_F(MovePos, AlignedMoveOntoTheEndIsNoClamp) {
  WINDOW* wp = window_on_blocks({10});
  put_cursor(wp, 9);
  EXPECT_TRUE(move_pos(wp, 1, MOVE_CURSOR | MOVE_ALIGNED | MOVE_RELATIVE));
  EXPECT_EQ(dot(wp), 10);
  EXPECT_TRUE(move_pos(wp, 0, MOVE_CURSOR | MOVE_ALIGNED | MOVE_RELATIVE));  // re-aligning at the end
  EXPECT_FALSE(move_pos(wp, 1, MOVE_CURSOR | MOVE_ALIGNED | MOVE_RELATIVE));
  EXPECT_EQ(dot(wp), 10);
}

TEST_F(MovePos, EmptyBufferStaysOnTheHeader) {
  WINDOW* wp = window_on_blocks({});
  LINE* header = wp->w_dot_line;
  EXPECT_EQ(header->l_size, 0u);
  move_pos(wp, 5, MOVE_CURSOR | MOVE_ALIGNED | MOVE_RELATIVE);
  EXPECT_EQ(wp->w_dot_line, header);
  EXPECT_EQ(wp->w_dot_offset, 0u);
  EXPECT_FALSE(move_pos(wp, -1, MOVE_CURSOR | MOVE_UNALIGNED | MOVE_RELATIVE));
  EXPECT_EQ(wp->w_dot_line, header);
}

TEST_F(MovePos, BaseAddressAndLongWalk) {
  // A chain of 1000 blocks of 16 bytes at base address 0x1000.
  WINDOW* wp = window_on_blocks(std::vector<int>(1000, 16), 0x1000);
  EXPECT_TRUE(move_pos(wp, 0x1000 + 16 * 700 + 5, MOVE_CURSOR | MOVE_ALIGNED | MOVE_ABSOLUTE));
  EXPECT_EQ(wp->w_dot_line, nth_block(wp->w_buffer, 701));
  EXPECT_EQ(wp->w_dot_offset, 5u);
  // Below the base: the walk stops on the first byte.
  EXPECT_FALSE(move_pos(wp, 0, MOVE_CURSOR | MOVE_ALIGNED | MOVE_ABSOLUTE));
  EXPECT_EQ(dot(wp), 0x1000);
}

#ifndef QUIB16
// Buffers whose base address lies just below 2^31, 2^32 and 2^40: the moves
// reach the bytes on both sides of the boundary and clamp at the real ends,
// and no target is cut to 32 bits on the way.
TEST_F(MovePos, AddressesAroundTheBoundariesOf32Bits) {
  for (const address_t edge : {address_t{1} << 31, address_t{1} << 32, address_t{1} << 40}) {
    SCOPED_TRACE(edge);
    data_world_reset();
    // 16 bytes from edge - 8, in blocks of 5, 0 and 11: edge is byte 3 of the third.
    WINDOW* wp = window_on_blocks({5, 0, 11}, edge - 8);
    wp->w_layout = display_layout(HEX, SIZE_WORD);
    const address_t end = edge + 8;

    EXPECT_TRUE(move_pos(wp, edge + 1, MOVE_CURSOR | MOVE_ALIGNED | MOVE_ABSOLUTE));
    EXPECT_EQ(dot(wp), edge);
    EXPECT_EQ(wp->w_dot_line, nth_block(wp->w_buffer, 3));
    EXPECT_EQ(wp->w_dot_offset, 3u);
    EXPECT_TRUE(move_pos(wp, -2, MOVE_CURSOR | MOVE_ALIGNED | MOVE_RELATIVE));
    EXPECT_EQ(dot(wp), edge - 2);
    EXPECT_TRUE(move_pos(wp, 1, MOVE_CURSOR | MOVE_UNALIGNED | MOVE_RELATIVE));
    EXPECT_EQ(dot(wp), edge - 1);

    // A target 2^32 past the buffer is past its end, not back inside it.
    EXPECT_FALSE(move_pos(wp, edge + (address_t{1} << 32), MOVE_CURSOR | MOVE_ALIGNED | MOVE_ABSOLUTE));
    EXPECT_EQ(dot(wp), end);
    EXPECT_FALSE(move_pos(wp, address_t{1} << 32, MOVE_CURSOR | MOVE_ALIGNED | MOVE_RELATIVE));
    EXPECT_EQ(dot(wp), end);
    EXPECT_FALSE(move_pos(wp, -(address_t{1} << 32), MOVE_CURSOR | MOVE_ALIGNED | MOVE_RELATIVE));
    EXPECT_EQ(dot(wp), edge - 8);
    EXPECT_FALSE(move_pos(wp, 0, MOVE_CURSOR | MOVE_ALIGNED | MOVE_ABSOLUTE));
    EXPECT_EQ(dot(wp), edge - 8);

    // The top follows the cursor onto the row grid, which edge is on.
    put_top(wp, edge - 8);
    wp->w_rows = 1;
    put_cursor(wp, end);
    EXPECT_TRUE(frame_cursor(wp));
    EXPECT_EQ(top(wp), edge);
  }
}
#endif

// A window just switched to a buffer has its top on the header, whose l_prev
// is the last block: a backward walk from there must not wrap to the end.
TEST_F(FrameCursor, TopOnTheHeaderOfAnOffGridBaseStaysAtTheBase) {
  WINDOW* wp = window_on_blocks({40, 40}, 0x1DAB);
  wp->w_top_line = wp->w_buffer->b_header;
  wp->w_top_offset = 0;
  put_cursor(wp, 0x1DAB + 5);
  frame_cursor(wp);
  EXPECT_EQ(top(wp), 0x1DAB);
  EXPECT_FALSE(move_pos(wp, -1, MOVE_TOP | MOVE_UNALIGNED | MOVE_RELATIVE));
  EXPECT_EQ(top(wp), 0x1DAB);
}

// A window of one row: the extra row the scroll adds must not carry the top
// past the cursor, whatever the cursor's place in its row.
TEST_F(FrameCursor, OneRowWindowKeepsTheCursorInView) {
  WINDOW* wp = window_on_blocks({1000});
  wp->w_rows = 1;
  for (address_t cur : {0x30F, 0x310, 0x31F, 0x305, 0x3E7}) {
    SCOPED_TRACE(cur);
    put_top(wp, 0);
    put_cursor(wp, cur);
    EXPECT_TRUE(frame_cursor(wp));
    EXPECT_LE(top(wp), cur);
    EXPECT_GT(top(wp) + 16, cur);
  }
}

TEST_F(FrameCursor, ScrollAmounts) {
  WINDOW* wp = window_on_blocks({4000});
  // One row below a 20-row window at 0: a whole row more than needed plus a
  // third of the window, on the row grid.
  put_cursor(wp, 320);
  EXPECT_TRUE(frame_cursor(wp));
  EXPECT_EQ(top(wp), 112);
  EXPECT_TRUE(wp->w_flags & UPD_ALL);
  // Above the top: the top goes a third of the window before the cursor.
  put_top(wp, 320);
  put_cursor(wp, 304);
  EXPECT_TRUE(frame_cursor(wp));
  EXPECT_EQ(top(wp), 192);
  // Visible and on the grid: nothing to do.
  wp->w_flags = 0;
  EXPECT_FALSE(frame_cursor(wp));
  EXPECT_EQ(top(wp), 192);
  EXPECT_EQ(wp->w_flags, 0);
  // Last byte shown: still visible.
  put_cursor(wp, 192 + 319);
  EXPECT_FALSE(frame_cursor(wp));
}

TEST_F(FrameCursor, RealignsTopAfterLayoutOrShiftChange) {
  WINDOW* wp = window_on_blocks({4000});
  put_top(wp, 21);
  put_cursor(wp, 40);
  EXPECT_TRUE(frame_cursor(wp));
  EXPECT_EQ(top(wp), 16);
  EXPECT_TRUE(wp->w_flags & UPD_ALL);
  wp->w_shift = 1;
  EXPECT_TRUE(frame_cursor(wp));
  EXPECT_EQ(top(wp), 17);
  // BINARY double words: 8-byte rows.
  wp->w_layout = display_layout(BINARY, SIZE_DWORD);
  wp->w_shift = 3;
  EXPECT_TRUE(frame_cursor(wp));
  EXPECT_EQ(top(wp), 19);
  EXPECT_FALSE(frame_cursor(wp));
}

}  // namespace
