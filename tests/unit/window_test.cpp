// The window commands on a 24-row screen: splitting, deleting, resizing,
// switching, scrolling, linking and changing the screen's row count.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "buffers/buffers.h"
#include "core_fixture.h"
#include "data_fixture.h"
#include "data/data.h"
#include "windows/window.h"

namespace {

// Data LINEs counted from 0: the n-th of a buffer, and the number of one.
LINE* nth_line(const BUFFER* bp, int n) { return nth_block(bp, n + 1); }
// The list is a ring closed by the header, so the walk ends on reaching the header again. The
// header is not counted, and a position resting on it gives -1, as does a LINE of another buffer.
int line_index(const BUFFER* bp, const LINE* target) {
  int i = 0;
  for (const LINE* lp = bp->b_header->l_next; lp != bp->b_header; lp = lp->l_next, ++i)
    if (lp == target) return i;
  return -1;
}

int windows_in_list() {
  int n = 0;
  for (const WINDOW* wp = window_list; wp != nullptr; wp = wp->w_next) ++n;
  return n;
}

// Tests compare w_flags with this exactly where no other bit may be set, and mask with it where
// the command may have set further bits.
constexpr uint8_t REDRAW = UPD_ALL | UPD_MODE;

// The data world of the data tests, a 24-row screen image for the messages,
// and the first window of start-up on a 1024-byte buffer of 256-byte blocks.
class WindowTest : public DataTest {
 protected:
  void SetUp() override {
    // The data world must stand before the screen and the first window are made on top of it.
    DataTest::SetUp();
    standard_screen();
    saved_output_fd_ = term_output_fd;
    // A descriptor of its own: capture_output closes it.
    term_output_fd = open("/dev/null", O_WRONLY);
    term_cols = 80;
    echo_erase();
    // 1024 bytes in blocks of 256 are four LINEs, or 64 rows of 16 bytes, so a 22-row window
    // always has data to scroll to.
    a_ = make_buffer("win-a", counting_bytes(1024), 256);
    ASSERT_NE(create_first_window(a_), nullptr);
    put_top(current_window, 0);
    put_cursor(current_window, 0);
  }

  void TearDown() override {
    EXPECT_TRUE(data_ok());
    // Bytes still buffered must go out while the test's own descriptor is in place; after the
    // switch below they would land in the restored one.
    term_flush();
    // The screen-rows tests leave another row count behind, and term_rows is a global that the
    // next test would inherit.
    set_screen_rows(24);
    close(term_output_fd);
    term_output_fd = saved_output_fd_;
    DataTest::TearDown();
  }

  // The screen image is sized by term_rows, so it is closed under the old count and opened under
  // the new one. The windows are not touched: a caller that needs matching w_rows sets it itself.
  static void set_screen_rows(int rows) {
    if (term_rows == rows) return;
    vt_close();
    term_rows = rows;
    ASSERT_TRUE(vt_open());
  }

  // Splitting and switching buffers during a test's preparation can mark windows for redrawing.
  // Clearing the flags just before the tested command makes sure that those seen afterwards are
  // its own.
  static void clear_flags() {
    for (WINDOW* wp = window_list; wp != nullptr; wp = wp->w_next) wp->w_flags = 0;
  }

  // The current window split in two, as window-split makes them.
  static WINDOW* split_once() {
    EXPECT_EQ(window_split(0, 1, KEY_NONE), CMD_OK);
    // The upper half stays current and the new window is linked right after it, so w_next is the
    // lower half.
    return current_window->w_next;
  }

  // Shows another buffer in the current window.
  static void show(const BUFFER* bp) { ASSERT_TRUE(switch_to_buffer(bp->b_name)); }

  // Everything the terminal is sent from now on, read through a pipe.
  void capture_output() {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // Reading an empty pipe then returns at once instead of blocking the test. Nothing reads until
    // captured() is called, so the output in between must fit into the pipe.
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    close(term_output_fd);
    term_output_fd = fds[1];
    capture_fd_ = fds[0];
  }
  std::string captured() {
    // The order matters: the flush moves buffered bytes into the pipe, closing the write end lets
    // the read loop meet the end of the data, and a fresh descriptor gives later output and
    // TearDown something valid to use.
    term_flush();
    close(term_output_fd);
    term_output_fd = open("/dev/null", O_WRONLY);
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(capture_fd_, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    close(capture_fd_);
    return out;
  }

  BUFFER* a_ = nullptr;
  int saved_output_fd_ = 1;
  int capture_fd_ = -1;
};

// ---- window-split ------------------------------------------------------------

struct SplitCase {
  int rows, upper, lower, lower_top_row;
};

// One row goes to the new mode line and the rest is halved, the odd row going to the lower window.
// From 22 rows, 21 remain: 10 above and 11 below, starting at row 10 + 1 = 11. From 4, 3 remain: 1
// and 2.
TEST_F(WindowTest, SplitSharesOutTheRows) {
  for (const SplitCase& c : {SplitCase{22, 10, 11, 11}, SplitCase{3, 1, 1, 2}, SplitCase{4, 1, 2, 2}}) {
    SCOPED_TRACE(c.rows);
    while (window_list->w_next != nullptr) window_delete(0, 1, KEY_NONE);
    WINDOW* wp = current_window;
    wp->w_rows = static_cast<int8_t>(c.rows);
    ASSERT_EQ(window_split(0, 1, KEY_NONE), CMD_OK);
    WINDOW* np = wp->w_next;
    ASSERT_NE(np, nullptr);
    EXPECT_EQ(current_window, wp);
    EXPECT_EQ(window_list, wp);
    EXPECT_EQ(np->w_next, nullptr);
    EXPECT_EQ(wp->w_top_row, 0);
    EXPECT_EQ(wp->w_rows, c.upper);
    EXPECT_EQ(np->w_top_row, c.lower_top_row);
    EXPECT_EQ(np->w_rows, c.lower);
    EXPECT_EQ(a_->b_windows, 2);
  }
}

TEST_F(WindowTest, SplitOf24RowScreenHasModeLinesAt10And22) {
  WINDOW* wp = current_window;
  ASSERT_EQ(wp->w_rows, 22);
  // The cursor on the last row of the 22-row window: the upper half must scroll to it.
  wp->w_layout = display_layout(OCTAL, SIZE_WORD);
  wp->w_swap = 1;
  put_cursor(wp, 0x150);
  wp->w_unit_char = 3;
  // The cursor visits 0x20 just to supply a line and offset for the mark, then goes back to 0x150.
  // Mark and cursor thus differ, and a split that mixed them up would be noticed.
  put_cursor(wp, 0x20);
  wp->w_mark_line = wp->w_dot_line;
  wp->w_mark_offset = wp->w_dot_offset;
  put_cursor(wp, 0x150);
  wp->w_flags = 0;

  WINDOW* np = split_once();
  // The row after a window's text is its mode line, so these sums are the mode lines' rows: 10 for
  // the upper window and 22 for the lower.
  EXPECT_EQ(wp->w_top_row + wp->w_rows, 10);
  EXPECT_EQ(np->w_top_row, 11);
  EXPECT_EQ(np->w_top_row + np->w_rows, 22);

  const address_t span = 10 * wp->w_layout->r_bytes;
  EXPECT_GE(dot_address(wp), top_address(wp));
  EXPECT_LT(dot_address(wp), top_address(wp) + span) << "the upper window was not reframed";
  // The lower window takes the top that the upper one has after being reframed, not the old top at
  // 0. With one more row from the same top, it shows the cursor too.
  EXPECT_EQ(np->w_top_line, wp->w_top_line);
  EXPECT_EQ(np->w_top_offset, wp->w_top_offset);
  EXPECT_EQ(dot_address(np), 0x150);
  EXPECT_EQ(np->w_unit_char, 3);
  EXPECT_EQ(np->w_mark_line, wp->w_mark_line);
  EXPECT_EQ(np->w_mark_offset, wp->w_mark_offset);
  EXPECT_EQ(np->w_layout, wp->w_layout);
  EXPECT_EQ(np->w_swap, 1);
  EXPECT_EQ(np->w_buffer, a_);
  EXPECT_EQ(wp->w_flags & REDRAW, REDRAW);
  EXPECT_EQ(np->w_flags, REDRAW);
}

TEST_F(WindowTest, SplitRefusesTwoRowWindow) {
  // After the mode line is taken, a single row would be left for two windows.
  current_window->w_rows = 2;
  EXPECT_EQ(window_split(0, 1, KEY_NONE), CMD_FAIL);
  EXPECT_EQ(echo_line_text(), "ERROR: Cannot split a 2 line window");
  EXPECT_EQ(windows_in_list(), 1);
  EXPECT_EQ(a_->b_windows, 1);
  EXPECT_EQ(current_window->w_rows, 2);
}

// ---- window-delete and window-single ----------------------------------------------

TEST_F(WindowTest, DeleteGivesTheRowsToTheNeighbour) {
  // The topmost window: the one below takes rows 0 on and keeps its top.
  WINDOW* upper = current_window;
  WINDOW* lower = split_once();
  // A top different from the upper window's shows whether the survivor keeps its own place or
  // takes over that of the deleted one.
  put_top(lower, 0x230);
  EXPECT_EQ(window_delete(0, 1, KEY_NONE), CMD_OK);
  EXPECT_EQ(window_list, lower);
  EXPECT_EQ(lower->w_next, nullptr);
  EXPECT_EQ(current_window, lower);
  EXPECT_EQ(current_buffer, a_);
  EXPECT_EQ(lower->w_top_row, 0);
  // The 10 rows of the deleted window, its mode line and the 11 rows of the survivor add up to 22.
  EXPECT_EQ(lower->w_rows, 22);
  EXPECT_EQ(top_address(lower), 0x230);
  EXPECT_EQ(lower->w_flags & REDRAW, REDRAW);
  EXPECT_EQ(a_->b_windows, 1);

  // A lower window: the one above grows down over it.
  upper = current_window;
  lower = split_once();
  change_window_forw(0, 1, KEY_NONE);
  EXPECT_EQ(window_delete(0, 1, KEY_NONE), CMD_OK);
  EXPECT_EQ(current_window, upper);
  EXPECT_EQ(windows_in_list(), 1);
  EXPECT_EQ(upper->w_top_row, 0);
  EXPECT_EQ(upper->w_rows, 22);

  // The middle one of three: the window above takes it, the lowest stays.
  split_once();
  change_window_forw(0, 1, KEY_NONE);
  WINDOW* middle = current_window;
  WINDOW* lowest = split_once();  // 11 rows at 11 -> 5 at 11 and 5 at 17
  ASSERT_EQ(middle->w_rows, 5);
  EXPECT_EQ(window_delete(0, 1, KEY_NONE), CMD_OK);
  EXPECT_EQ(current_window, upper);
  EXPECT_EQ(upper->w_next, lowest);
  // The upper window's 10 rows, the mode line it had at row 10 and the middle window's 5 rows make
  // 16. Its mode line moves to row 16, directly above the lowest window at 17.
  EXPECT_EQ(upper->w_rows, 16);
  EXPECT_EQ(upper->w_top_row + upper->w_rows + 1, lowest->w_top_row);
  EXPECT_EQ(lowest->w_rows, 5);
  EXPECT_EQ(a_->b_windows, 2);
}

// The refusal shows in the result alone. The window and its buffer's window count must come
// through untouched.
TEST_F(WindowTest, DeleteOfTheOnlyWindowFailsSilently) {
  EXPECT_EQ(window_delete(0, 1, KEY_NONE), CMD_FAIL);
  EXPECT_EQ(echo_line_text(), "");
  EXPECT_EQ(windows_in_list(), 1);
  EXPECT_EQ(a_->b_windows, 1);
}

TEST_F(WindowTest, LastWindowOnABufferLeavesItsPositionsWithIt) {
  BUFFER* b = make_buffer("win-b", counting_bytes(128), 64);
  WINDOW* lower = split_once();
  // The upper window is split again, so the list is now upper, new, lower, and two moves forward
  // reach the lower one.
  split_once();  // a second window on A, above the lower one
  change_window_forw(0, 1, KEY_NONE);
  change_window_forw(0, 1, KEY_NONE);
  ASSERT_EQ(current_window, lower);
  show(b);
  ASSERT_EQ(b->b_windows, 1);
  ASSERT_EQ(a_->b_windows, 2);
  put_cursor(lower, 0x10);
  lower->w_mark_line = lower->w_dot_line;
  lower->w_mark_offset = lower->w_dot_offset;
  put_cursor(lower, 0x45);
  lower->w_unit_char = 1;

  EXPECT_EQ(window_delete(0, 1, KEY_NONE), CMD_OK);
  EXPECT_EQ(b->b_windows, 0);
  EXPECT_EQ(a_->b_windows, 2);
  EXPECT_EQ(b->b_dot_line, nth_line(b, 1));
  EXPECT_EQ(b->b_dot_offset, 5u);
  EXPECT_EQ(b->b_unit_char, 1);
  EXPECT_EQ(b->b_mark_line, nth_line(b, 0));
  EXPECT_EQ(b->b_mark_offset, 0x10u);
  EXPECT_EQ(current_buffer, a_);

  // A's other window going away leaves A shown, so nothing is saved.
  LINE* saved = a_->b_dot_line;
  // The current window is now one of the two on A. Deleting it brings the count from 2 to 1, and
  // positions are handed to a buffer when its count reaches 0.
  EXPECT_EQ(window_delete(0, 1, KEY_NONE), CMD_OK);
  EXPECT_EQ(a_->b_windows, 1);
  EXPECT_EQ(a_->b_dot_line, saved);
}

TEST_F(WindowTest, SingleFreesWindowsAboveThenBelow) {
  // B above and below the current window on A: the lower window goes last,
  // so B keeps its cursor.
  BUFFER* b = make_buffer("win-b", counting_bytes(192), 64);
  WINDOW* upper = current_window;
  show(b);
  WINDOW* middle = split_once();
  change_window_forw(0, 1, KEY_NONE);
  WINDOW* lowest = split_once();
  change_window_forw(0, 1, KEY_NONE);
  put_cursor(current_window, 0x30);
  change_window_back(0, 1, KEY_NONE);
  ASSERT_EQ(current_window, middle);
  show(a_);
  put_cursor(upper, 0x90);
  ASSERT_EQ(b->b_windows, 2);
  ASSERT_EQ(dot_address(lowest), 0x30);

  EXPECT_EQ(window_single(0, 1, KEY_NONE), CMD_OK);
  EXPECT_EQ(window_list, middle);
  EXPECT_EQ(middle->w_next, nullptr);
  EXPECT_EQ(current_window, middle);
  EXPECT_EQ(current_buffer, a_);
  EXPECT_EQ(middle->w_top_row, 0);
  EXPECT_EQ(middle->w_rows, 22);
  EXPECT_EQ(middle->w_flags & REDRAW, REDRAW);
  EXPECT_EQ(b->b_windows, 0);
  EXPECT_EQ(a_->b_windows, 1);
  EXPECT_EQ(b->b_dot_line, nth_line(b, 0));
  EXPECT_EQ(b->b_dot_offset, 0x30u);
}

struct SingleTopCase {
  int top_row;
  int line, offset;              // the current window's top before
  int line_after, offset_after;  // and after
};

TEST_F(WindowTest, SingleStepsTheTopBackByTheOldTopRow) {
  // Blocks of 16 bytes but one of 4, where an offset of 9 cannot stay.
  BUFFER* c = make_buffer("win-c", counting_bytes(14 * 16), 16);
  append_block(c, counting_bytes(4));
  append_block(c, counting_bytes(16));
  const SingleTopCase cases[] = {
      {11, 13, 5, 2, 5},  // 11 LINEs back, the offset kept
      {11, 4, 9, 0, 9},   // stops at the first LINE
      {11, 0, 3, 0, 3},
      {2, 15, 9, 13, 9},
      {1, 15, 9, 14, 3},  // onto the 4-byte LINE: held on its last byte
  };
  show(c);
  for (const SingleTopCase& k : cases) {
    SCOPED_TRACE(k.line);
    WINDOW* wp = current_window;
    // The position is written straight into the window, with no other window above it, because the
    // old top row is what decides how far the top goes back.
    wp->w_top_row = static_cast<int8_t>(k.top_row);
    wp->w_rows = 5;
    wp->w_top_line = nth_line(c, k.line);
    wp->w_top_offset = static_cast<offset_t>(k.offset);
    EXPECT_EQ(window_single(0, 1, KEY_NONE), CMD_OK);
    EXPECT_EQ(line_index(c, wp->w_top_line), k.line_after);
    EXPECT_EQ(wp->w_top_offset, static_cast<offset_t>(k.offset_after));
    EXPECT_EQ(wp->w_top_row, 0);
    EXPECT_EQ(wp->w_rows, 22);
  }
}

// ---- window-enlarge and window-shrink ---------------------------------------------

struct ResizeCase {
  // The expected values describe both windows after the command, including the refused cases,
  // where they equal the start: 10 rows at 0 and 11 rows at 11. A starting LINE other than 6 is
  // given as the last member.
  const char* what;
  bool lower_current;
  bool enlarge;
  int n;
  int result;
  const char* message;
  int upper_rows, lower_top_row, lower_rows;
  int upper_top_line, lower_top_line;  // from LINE 5 and LINE 6 (or 18)
  int lower_start_line = 6;
};

TEST_F(WindowTest, EnlargeAndShrinkMoveTheSharedBorder) {
  BUFFER* c = make_buffer("win-c", counting_bytes(20 * 16), 16);
  const ResizeCase cases[] = {
      {"enlarge upper", false, true, 3, CMD_OK, "", 13, 14, 8, 5, 9},
      {"enlarge upper to leave 1", false, true, 10, CMD_OK, "", 20, 21, 1, 5, 16},
      {"enlarge upper by all", false, true, 11, CMD_FAIL, "ERROR: Impossible change", 10, 11, 11, 5, 6},
      {"lower top held at end", false, true, 3, CMD_OK, "", 13, 14, 8, 5, 19, 18},
      {"shrink upper", false, false, 9, CMD_OK, "", 1, 2, 20, 5, 0},
      {"shrink upper by all", false, false, 10, CMD_FAIL, "ERROR: Impossible change", 10, 11, 11, 5, 6},
      {"enlarge by -2 shrinks", false, true, -2, CMD_OK, "", 8, 9, 13, 5, 4},
      {"shrink by -2 enlarges", false, false, -2, CMD_OK, "", 12, 13, 9, 5, 8},
      {"enlarge lower", true, true, 2, CMD_OK, "", 8, 9, 13, 5, 4},
      {"enlarge lower by all", true, true, 10, CMD_FAIL, "ERROR: Impossible change", 10, 11, 11, 5, 6},
      {"shrink lower", true, false, 3, CMD_OK, "", 13, 14, 8, 5, 9},
      {"shrink lower by all", true, false, 11, CMD_FAIL, "ERROR: Impossible change", 10, 11, 11, 5, 6},
  };
  show(c);
  for (const ResizeCase& k : cases) {
    SCOPED_TRACE(k.what);
    // Joins the two windows left by the previous case, so that each case starts from a fresh split
    // of 22 rows.
    window_single(0, 1, KEY_NONE);
    WINDOW* upper = current_window;
    WINDOW* lower = split_once();
    upper->w_top_line = nth_line(c, 5);
    lower->w_top_line = nth_line(c, k.lower_start_line);
    upper->w_top_offset = lower->w_top_offset = 0;
    if (k.lower_current) change_window_forw(0, 1, KEY_NONE);
    echo_erase();
    // The split has just marked both windows. Without this, the refused cases could not show that
    // they ask for no redraw.
    clear_flags();

    const arg_t n = static_cast<arg_t>(k.n);
    EXPECT_EQ((k.enlarge ? window_enlarge : window_shrink)(1, n, KEY_NONE), k.result);
    EXPECT_EQ(echo_line_text(), k.message);
    EXPECT_EQ(upper->w_top_row, 0);
    EXPECT_EQ(upper->w_rows, k.upper_rows);
    EXPECT_EQ(lower->w_top_row, k.lower_top_row);
    EXPECT_EQ(lower->w_rows, k.lower_rows);
    EXPECT_EQ(line_index(c, upper->w_top_line), k.upper_top_line);
    // The window that grows upwards is the current one when it is the lower.
    EXPECT_EQ(line_index(c, lower->w_top_line), k.lower_top_line);
    // A refused change must leave no trace: neither window may be marked, just as neither may have
    // moved.
    const uint8_t flags = k.result == CMD_OK ? REDRAW : 0;
    EXPECT_EQ(upper->w_flags, flags);
    EXPECT_EQ(lower->w_flags, flags);
  }
}

TEST_F(WindowTest, EnlargeAndShrinkNeedTwoWindows) {
  // Both commands have the same signature, so one loop covers them. The message is erased for
  // each, or the second could pass on the first one's text.
  for (auto* command : {window_enlarge, window_shrink}) {
    echo_erase();
    EXPECT_EQ(command(1, 1, KEY_NONE), CMD_FAIL);
    EXPECT_EQ(echo_line_text(), "ERROR: Only one window");
    EXPECT_EQ(current_window->w_rows, 22);
  }
}

// ---- change-window-forw and -back ---------------------------------------------

TEST_F(WindowTest, ChangeWindowWrapsAround) {
  BUFFER* b = make_buffer("win-b", counting_bytes(64));
  WINDOW* upper = current_window;
  WINDOW* middle = split_once();
  change_window_forw(0, 1, KEY_NONE);
  WINDOW* lowest = split_once();
  change_window_forw(0, 1, KEY_NONE);
  // Just the lowest window shows B, so current_buffer tells whether a switch of windows also
  // switched the buffer.
  show(b);
  clear_flags();

  const struct {
    int (*command)(int, arg_t, int);
    WINDOW* from;
    WINDOW* to;
  } steps[] = {
      {change_window_forw, lowest, upper}, {change_window_forw, upper, middle},
      {change_window_back, middle, upper}, {change_window_back, upper, lowest},
  };
  // The steps form a chain, each starting where the one before it ended: past the bottom to the
  // top, down, up, and past the top to the bottom.
  for (const auto& s : steps) {
    ASSERT_EQ(current_window, s.from);
    EXPECT_EQ(s.command(0, 1, KEY_NONE), CMD_OK);
    EXPECT_EQ(current_window, s.to);
    EXPECT_EQ(current_buffer, s.to == lowest ? b : a_);
  }
  // Changing the current window alters nothing on display in any of them, so none may be marked
  // for redrawing.
  for (WINDOW* wp = window_list; wp != nullptr; wp = wp->w_next) EXPECT_EQ(wp->w_flags, 0);
}

// ---- move-window-up and -down, window-reposition ------------------------------------

struct ScrollCase {
  const char* what;
  int (*command)(int, arg_t, int);
  int n;
  address_t top, dot;
  address_t top_after, dot_after;
};

// From top 0x20 the window shows 0x20 to 0x5F. One row up shows 0x30 to 0x6F: a cursor at 0x23 has
// left it and goes to 0x33 in the new top row, same column, while 0x45 stays. One row down shows
// 0x10 to 0x4F, so 0x5A goes to 0x4A in the last row.
TEST_F(WindowTest, ScrollingKeepsTheCursorInside) {
  // HEX bytes, 16 to a row, a window of 4 rows over 1024 bytes.
  const ScrollCase cases[] = {
      {"cursor on the top row moves down with the data", move_window_up, 1, 0x20, 0x23, 0x30, 0x33},
      {"cursor inside stays", move_window_up, 1, 0x20, 0x45, 0x30, 0x45},
      {"-1 moves the data down, the last row's cursor up", move_window_up, -1, 0x20, 0x5A, 0x10, 0x4A},
      {"down is up with -n", move_window_down, 1, 0x20, 0x5A, 0x10, 0x4A},
      {"down 2", move_window_down, 2, 0x40, 0x7F, 0x20, 0x5F},
      {"held at the start", move_window_down, 5, 0x20, 0x5A, 0x00, 0x3A},
      {"held at the end", move_window_up, 1000, 0x20, 0x23, 0x400, 0x400},
      {"n of 0", move_window_up, 0, 0x20, 0x23, 0x20, 0x23},
  };
  WINDOW* wp = current_window;
  wp->w_rows = 4;
  for (const ScrollCase& c : cases) {
    SCOPED_TRACE(c.what);
    put_top(wp, c.top);
    put_cursor(wp, c.dot);
    wp->w_flags = 0;
    EXPECT_EQ(c.command(1, static_cast<arg_t>(c.n), KEY_NONE), CMD_OK);
    EXPECT_EQ(top_address(wp), c.top_after);
    EXPECT_EQ(dot_address(wp), c.dot_after);
    // The equality also excludes UPD_MODE, and it holds for an argument of 0, where neither top
    // nor cursor moves.
    EXPECT_EQ(wp->w_flags, UPD_ALL);
  }
}

// With the shift, the units start at odd addresses, 1, 3 and so on to 17, and the last one has a
// single byte. The cursor therefore cannot be given the same address as the top.
TEST_F(WindowTest, ScrollingToTheEndStopsWhereTheCursorCannotFollow) {
  // Words with shift 1 over 18 bytes: the top may rest on the end (18), the
  // last unit the cursor can stand on starts at 17.
  show(make_buffer("win-d", counting_bytes(18)));
  WINDOW* wp = current_window;
  wp->w_layout = display_layout(OCTAL, SIZE_WORD);
  wp->w_shift = 1;
  wp->w_rows = 4;
  put_top(wp, 1);
  put_cursor(wp, 1);
  EXPECT_EQ(move_window_up(1, 1000, KEY_NONE), CMD_OK);
  EXPECT_EQ(top_address(wp), 18);
  EXPECT_EQ(dot_address(wp), 17);
}

// Five of the ten rows go above the cursor's row: 0x205 lies in row 0x200, and 0x200 - 0x50 =
// 0x1B0. For 0x20 there are just two rows above, so the top stops at 0. Near the end there is no
// such stop, and 0x3FF gives 0x3F0 - 0x50 = 0x3A0.
TEST_F(WindowTest, RepositionPutsTheCursorRowInTheMiddle) {
  WINDOW* wp = current_window;
  wp->w_rows = 10;
  const struct {
    address_t dot, top_after;
  } cases[] = {{0x205, 0x1B0}, {0x20, 0x00}, {0x3FF, 0x3A0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dot);
    put_top(wp, 0);
    put_cursor(wp, c.dot);
    wp->w_flags = 0;
    EXPECT_EQ(window_reposition(0, 1, KEY_NONE), CMD_OK);
    EXPECT_EQ(top_address(wp), c.top_after);
    EXPECT_EQ(dot_address(wp), c.dot);
    EXPECT_EQ(wp->w_flags, UPD_ALL);
  }
}

// ---- window-link ------------------------------------------------------------

TEST_F(WindowTest, LinkTogglesTheBufferFlag) {
  // The flag belongs to the buffer and not to a window, so one command given in either half links
  // or unlinks both.
  split_once();
  EXPECT_EQ(window_link(0, 1, KEY_NONE), CMD_OK);
  EXPECT_TRUE(a_->b_flags & BF_LINKED);
  EXPECT_EQ(echo_line_text(), "All windows on buffer <win-a> are linked");
  EXPECT_EQ(window_link(0, 1, KEY_NONE), CMD_OK);
  EXPECT_FALSE(a_->b_flags & BF_LINKED);
  EXPECT_EQ(echo_line_text(), "All windows on buffer <win-a> are unlinked");
}

// ---- screen-rows ------------------------------------------------------------

TEST_F(WindowTest, ScreenRowsDeletesWindowsThatNoLongerFit) {
  // Windows at rows 0, 7 and 15; the lowest on B.
  BUFFER* b = make_buffer("win-b", counting_bytes(64));
  WINDOW* first = current_window;
  WINDOW* second = split_once();
  change_window_forw(0, 1, KEY_NONE);
  WINDOW* third = split_once();
  change_window_forw(0, 1, KEY_NONE);
  show(b);
  put_cursor(third, 0x21);
  // The layout is set by hand so that each window begins right after the mode line above it: 6 + 1
  // = 7 and 7 + 7 + 1 = 15.
  first->w_rows = 6;
  second->w_top_row = 7;
  second->w_rows = 7;
  third->w_top_row = 15;
  third->w_rows = 7;
  put_cursor(first, 0x3F0);  // below the 8 rows the first window keeps
  full_redraw = false;

  // Ten rows leave 8 for text above the mode line and the echo line. The third window starts
  // beyond that; the second would keep just 10 - 7 - 2 = 1 row and goes as well. The current
  // window is among those deleted, so the first must become current.
  EXPECT_EQ(screen_rows(1, 10, KEY_NONE), CMD_OK);
  EXPECT_EQ(term_rows, 10);
  EXPECT_TRUE(full_redraw);
  EXPECT_EQ(window_list, first);
  EXPECT_EQ(first->w_next, nullptr);
  EXPECT_EQ(current_window, first);
  EXPECT_EQ(first->w_top_row, 0);
  EXPECT_EQ(first->w_rows, 8);
  EXPECT_EQ(first->w_flags & UPD_ALL, UPD_ALL);
  EXPECT_GE(dot_address(first), top_address(first));
  EXPECT_LT(dot_address(first), top_address(first) + 8 * 16) << "the remaining window was not reframed";
  EXPECT_EQ(a_->b_windows, 1);
  EXPECT_EQ(b->b_windows, 0);
  // The third window was the last one on B, so its cursor has to pass to the buffer here too, as
  // with window-delete.
  EXPECT_EQ(b->b_dot_offset, 0x21u);
  EXPECT_EQ(echo_line_text(), "");  // the echo line of the new screen
}

TEST_F(WindowTest, ScreenRowsKeepsWindowsThatStillFit) {
  WINDOW* upper = current_window;
  WINDOW* lower = split_once();  // 10 rows at 0, 11 at 11
  EXPECT_EQ(screen_rows(1, 15, KEY_NONE), CMD_OK);
  EXPECT_EQ(upper->w_next, lower);
  EXPECT_EQ(upper->w_rows, 10);
  EXPECT_EQ(lower->w_top_row, 11);
  EXPECT_EQ(lower->w_rows, 2);  // the lowest takes what is left: 15 - 11 - 2
  EXPECT_EQ(current_window, upper);

  EXPECT_EQ(screen_rows(1, 40, KEY_NONE), CMD_OK);
  // Growth goes to the lowest window as well: 40 - 11 - 2 = 27.
  EXPECT_EQ(lower->w_rows, 27);
  EXPECT_EQ(term_rows, 40);
}

// The accepted counts run from 4, which leaves a window of 2 rows, to 127, the largest value an
// int8_t can hold. The refused ones include the nearest on either side, 3 and 128, and must change
// neither the screen nor the window.
TEST_F(WindowTest, ScreenRowsRefusesCountsTheRowsCannotHold) {
  for (int count : {3, 0, -5, 128, 1000}) {
    SCOPED_TRACE(count);
    echo_erase();
    EXPECT_EQ(screen_rows(1, static_cast<arg_t>(count), KEY_NONE), CMD_FAIL);
    EXPECT_EQ(echo_line_text(), "ERROR: Bad number");
    EXPECT_EQ(term_rows, 24);
    EXPECT_EQ(current_window->w_rows, 22);
  }
  for (int count : {4, 127}) {
    EXPECT_EQ(screen_rows(1, static_cast<arg_t>(count), KEY_NONE), CMD_OK);
    EXPECT_EQ(current_window->w_rows, count - 2);
  }
}

struct PromptCase {
  const char* what;
  std::vector<int> keys;
  int rows_after;
  bool redrawn;
};

// Without an argument the command asks for the count and returns CMD_OK whatever the reply. An
// empty or aborted reply ends it without a redraw, while a reply that is no number goes on with
// the old count and does redraw.
TEST_F(WindowTest, ScreenRowsAsksForTheCount) {
  const PromptCase cases[] = {
      {"a count", {'1', '2', 0x0D}, 12, true},
      {"empty reply", {0x0D}, 24, false},
      {"aborted", {'1', '2', 0x07}, 24, false},
      {"no number keeps the count", {'x', 0x0D}, 24, true},
  };
  for (const PromptCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The first case leaves 12 rows, and the prompt is expected to offer 24. The window's rows are
    // set separately because this helper rebuilds the screen image alone.
    set_screen_rows(24);
    current_window->w_rows = 22;
    full_redraw = false;
    capture_output();
    script_keys(std::deque<int>(c.keys.begin(), c.keys.end()));
    EXPECT_EQ(screen_rows(0, 1, KEY_NONE), CMD_OK);
    // captured() also puts a fresh output descriptor in place, so it has to run once per case,
    // after the command.
    EXPECT_NE(captured().find("Number of screen rows:  [24] "), std::string::npos);
    EXPECT_TRUE(script_empty());
    EXPECT_EQ(term_rows, c.rows_after);
    EXPECT_EQ(current_window->w_rows, c.rows_after - 2);
    EXPECT_EQ(full_redraw, c.redrawn);
  }
}

// ---- other_window -------------------------------------------------------------

TEST_F(WindowTest, OtherWindowSplitsWhenAlone) {
  WINDOW* upper = current_window;
  WINDOW* other = other_window();
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other, upper->w_next);
  EXPECT_EQ(current_window, upper);
  EXPECT_EQ(windows_in_list(), 2);

  // With two, the first that is not current, without a split.
  change_window_forw(0, 1, KEY_NONE);
  // The lower window is current now, and the search from the top of the list finds the upper one
  // first.
  EXPECT_EQ(other_window(), upper);
  EXPECT_EQ(windows_in_list(), 2);
}

TEST_F(WindowTest, OtherWindowFailsWhenTheSplitFails) {
  // Two rows are too few to split, so no second window can be made. The caller gets a null
  // pointer, and the message is the one from the split.
  current_window->w_rows = 2;
  EXPECT_EQ(other_window(), nullptr);
  EXPECT_EQ(echo_line_text(), "ERROR: Cannot split a 2 line window");
  EXPECT_EQ(windows_in_list(), 1);
}

}  // namespace
