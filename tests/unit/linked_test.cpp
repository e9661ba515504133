#include <gtest/gtest.h>

#include <string>

#include "core_fixture.h"
#include "data/data.h"
#include "data_fixture.h"
#include "display/display.h"
#include "windows/window.h"

namespace {

// save-all-buffers makes every buffer current in turn while the current window
// stays where it is; a linked buffer must then not take that window's cursor,
// which points into another buffer's blocks.
TEST_F(DataTest, LinkedWindowsShareOnlyACursorOfTheirOwnBuffer) {
  core_test_setup();
  BUFFER* a = make_buffer("a", counting_bytes(64));
  BUFFER* b = make_buffer("b", counting_bytes(64));
  WINDOW* wa = open_window(a, hex_byte_layout());
  WINDOW* wb = open_window(b, hex_byte_layout());
  wa->w_rows = wb->w_rows = 5;
  wb->w_top_row = 6;
  b->b_flags |= BF_LINKED;
  put_cursor(wa, 40);
  put_cursor(wb, 8);
  current_window = wa;
  current_buffer = b;  // as save-all-buffers leaves it while it saves b
  update_screen();
  EXPECT_EQ(dot_address(wb), 8);
  current_buffer = a;
  EXPECT_TRUE(data_ok());

  // With the current window on the linked buffer the cursor is shared.
  wa->w_buffer = b;
  --a->b_windows;
  ++b->b_windows;
  put_top(wa, 0);
  put_cursor(wa, 24);
  current_buffer = b;
  update_screen();
  EXPECT_EQ(dot_address(wb), 24);
  EXPECT_TRUE(data_ok());
}

// The other window on a linked buffer follows the cursor, its mode line's
// cursor address too, also when it need not scroll.
TEST_F(DataTest, LinkedWindowsModeLineFollowsTheCursor) {
  core_test_setup();
  BUFFER* a = make_buffer("a", counting_bytes(64));
  WINDOW* first = open_window(a, hex_byte_layout());
  WINDOW* second = open_window(a, hex_byte_layout());
  first->w_rows = second->w_rows = 5;
  second->w_top_row = 6;
  a->b_flags |= BF_LINKED;
  current_window = first;
  current_buffer = a;
  update_screen();
  put_cursor(first, 0x21);
  first->w_flags |= UPD_MODE;
  update_screen();
  EXPECT_EQ(dot_address(second), 0x21);
  const VIDEO* mode_line = vscreen[second->w_top_row + second->w_rows];
  const std::string text(mode_line->v_text, mode_line->v_text + 80);
  EXPECT_NE(text.find("CURSOR=00000021"), std::string::npos) << text;
  EXPECT_TRUE(data_ok());
}

}  // namespace
