// The window commands: switching, scrolling, splitting, deleting, resizing,
// linking, redrawing and changing the number of screen rows.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "core/core.h"
#include "data/data.h"
#include "display/display.h"
#include "terminal/terminal.h"
#include "windows/window.h"

namespace {

// Row fields are signed 8 bits: with one window of count − 2 rows, 127 is the
// largest screen the fields hold with room to spare.
constexpr int32_t SCREEN_ROWS_MAX = 127;
constexpr int32_t SCREEN_ROWS_MIN = 4;  // one window of 2 rows, its mode line, the echo line

void make_current(WINDOW* wp) {
  current_window = wp;
  current_buffer = wp->w_buffer;
}

bool only_one_window() { return window_list->w_next == nullptr; }

WINDOW* window_above(const WINDOW* wp) {
  for (WINDOW* up = window_list; up != nullptr; up = up->w_next)
    if (up->w_next == wp) return up;
  return nullptr;
}

WINDOW* lowest_window() {
  WINDOW* wp = window_list;
  while (wp->w_next != nullptr) wp = wp->w_next;
  return wp;
}

void unlink_window(WINDOW* wp) {
  if (window_list == wp) {
    window_list = wp->w_next;
    return;
  }
  window_above(wp)->w_next = wp->w_next;
}

// The window's top moves by whole LINEs, never past the first or the last
// data LINE of its buffer. The offset stays, but is held inside the new LINE
// so that the position stays one the walk of move_pos can start from; the
// next update puts the top back on the row grid.
void step_top_lines(WINDOW* wp, int32_t count) {
  LINE* header = wp->w_buffer->b_header;
  LINE* lp = wp->w_top_line;
  if (lp == header) return;
  for (; count < 0 && lp->l_prev != header; ++count) lp = lp->l_prev;
  for (; count > 0 && lp->l_next != header; --count) lp = lp->l_next;
  if (lp == wp->w_top_line) return;
  wp->w_top_line = lp;
  if (wp->w_top_offset >= lp->l_used && lp->l_next != header)
    wp->w_top_offset = lp->l_used > 0 ? static_cast<offset_t>(lp->l_used - 1) : 0;
  else if (wp->w_top_offset > lp->l_used)
    wp->w_top_offset = static_cast<offset_t>(lp->l_used);
}

void set_redraw(WINDOW* wp) { wp->w_flags |= UPD_ALL | UPD_MODE; }

// The window below the current one, or the one above when it is the lowest.
WINDOW* resize_neighbour() {
  if (current_window->w_next != nullptr) return current_window->w_next;
  return window_above(current_window);
}

// A distance too far for an address is as good as the farthest one.
address_t row_distance(int64_t rows, int32_t row_bytes) {
  const int64_t d = rows * row_bytes;
  if (d > ADDRESS_MOST) return ADDRESS_MOST;
  if (d < -int64_t{ADDRESS_MOST} - 1) return -ADDRESS_MOST - 1;
  return static_cast<address_t>(d);
}

int scroll_window(int64_t n) {
  WINDOW* wp = current_window;
  const int32_t row_bytes = wp->w_layout->r_bytes;
  move_pos(wp, row_distance(n, row_bytes), MOVE_TOP | MOVE_ALIGNED | MOVE_RELATIVE);
  // Keep the cursor inside; a clamped move ends the walk, so that a cursor
  // held at the end of the buffer cannot loop.
  while (cursor_address(wp) < position_address(wp->w_top_line, wp->w_top_offset))
    if (!move_pos(wp, row_bytes, MOVE_CURSOR | MOVE_ALIGNED | MOVE_RELATIVE)) break;
  const int64_t span = int64_t{row_bytes} * wp->w_rows;
  while (cursor_address(wp) >= position_address(wp->w_top_line, wp->w_top_offset) + span)
    if (!move_pos(wp, -row_bytes, MOVE_CURSOR | MOVE_ALIGNED | MOVE_RELATIVE)) break;
  wp->w_flags |= UPD_ALL;
  return CMD_OK;
}

int shrink_by(int64_t n);

int enlarge_by(int64_t n) {
  if (n < 0) return shrink_by(-n);
  if (only_one_window()) {
    echo_message("ERROR: Only one window");
    return CMD_FAIL;
  }
  WINDOW* wp = current_window;
  WINDOW* np = resize_neighbour();
  if (n >= np->w_rows) {
    echo_message("ERROR: Impossible change");
    return CMD_FAIL;
  }
  if (np == wp->w_next) {
    step_top_lines(np, static_cast<int32_t>(n));
    np->w_top_row = static_cast<int8_t>(np->w_top_row + n);
  } else {
    step_top_lines(wp, static_cast<int32_t>(-n));
    wp->w_top_row = static_cast<int8_t>(wp->w_top_row - n);
  }
  wp->w_rows = static_cast<int8_t>(wp->w_rows + n);
  np->w_rows = static_cast<int8_t>(np->w_rows - n);
  set_redraw(wp);
  set_redraw(np);
  return CMD_OK;
}

int shrink_by(int64_t n) {
  if (n < 0) return enlarge_by(-n);
  if (only_one_window()) {
    echo_message("ERROR: Only one window");
    return CMD_FAIL;
  }
  WINDOW* wp = current_window;
  WINDOW* np = resize_neighbour();
  if (n >= wp->w_rows) {
    echo_message("ERROR: Impossible change");
    return CMD_FAIL;
  }
  if (np == wp->w_next) {
    step_top_lines(np, static_cast<int32_t>(-n));
    np->w_top_row = static_cast<int8_t>(np->w_top_row - n);
  } else {
    step_top_lines(wp, static_cast<int32_t>(n));
    wp->w_top_row = static_cast<int8_t>(wp->w_top_row + n);
  }
  wp->w_rows = static_cast<int8_t>(wp->w_rows - n);
  np->w_rows = static_cast<int8_t>(np->w_rows + n);
  set_redraw(wp);
  set_redraw(np);
  return CMD_OK;
}

// The row count the user asked for; false when nothing should change.
bool ask_screen_rows(int32_t* count) {
  char prompt[80];
  std::snprintf(prompt, sizeof prompt, "%s [%d] ", "Number of screen rows: ", term_rows);
  char reply[81];
  if (echo_read_reply(prompt, reply, sizeof reply, nullptr) != CMD_OK) return false;
  char* end = nullptr;
  errno = 0;
  long value = std::strtol(reply, &end, 10);
  if (end == reply) {
    *count = term_rows;  // no number: the count stays
  } else if (errno == ERANGE || value > SCREEN_ROWS_MAX || value < 0) {
    *count = value < 0 ? 0 : SCREEN_ROWS_MAX + 1;  // refused below
  } else {
    *count = static_cast<int32_t>(value);
  }
  return true;
}

// New screens for the new count before any window is touched: when they
// cannot be had, the old size is taken back and the windows stay as they
// were. Without even the old screens there is nothing left to draw on.
bool reopen_screens(int32_t count) {
  const int old_rows = term_rows;
  vt_close();
  term_rows = count;
  if (vt_open()) return true;
  term_rows = old_rows;
  if (!vt_open()) {
    display_close();
    std::fputs("ERROR: Cannot allocate WINDOW block\r\n", stdout);
    std::exit(1);
  }
  echo_wait_abort("ERROR: Cannot allocate WINDOW block");
  return false;
}

}  // namespace

WINDOW* other_window() {
  if (only_one_window() && window_split(0, 1, KEY_NONE) != CMD_OK) return nullptr;
  for (WINDOW* wp = window_list; wp != nullptr; wp = wp->w_next)
    if (wp != current_window) return wp;
  return nullptr;
}

int change_window_forw(int, arg_t, int) {
  WINDOW* wp = current_window->w_next;
  make_current(wp != nullptr ? wp : window_list);
  return CMD_OK;
}

int change_window_back(int, arg_t, int) {
  WINDOW* wp = window_above(current_window);
  make_current(wp != nullptr ? wp : lowest_window());
  return CMD_OK;
}

int move_window_up(int, arg_t arg, int) { return scroll_window(arg); }

int move_window_down(int, arg_t arg, int) { return scroll_window(-int64_t{arg}); }

int window_reposition(int, arg_t, int) {
  WINDOW* wp = current_window;
  const int32_t half = wp->w_rows * static_cast<int32_t>(wp->w_layout->r_bytes) / 2;
  move_pos(wp, cursor_address(wp) - half, MOVE_TOP | MOVE_ALIGNED | MOVE_ABSOLUTE);
  wp->w_flags |= UPD_ALL;
  return CMD_OK;
}

int window_split(int, arg_t, int) {
  WINDOW* wp = current_window;
  if (wp->w_rows <= 2) {
    char format[64];
    char text[80];
    radix_format(format, sizeof format, "ERROR: Cannot split a %s line window", wp->w_layout->r_int_fmt);
    std::snprintf(text, sizeof text, format, static_cast<unsigned>(wp->w_rows));
    echo_message(text);
    return CMD_FAIL;
  }
  WINDOW* np = new (std::nothrow) WINDOW{};
  if (np == nullptr) {
    echo_wait_abort("ERROR: Cannot allocate WINDOW block");
    return CMD_FAIL;
  }
  ++wp->w_buffer->b_windows;
  np->w_buffer = wp->w_buffer;
  copy_positions(np, wp);
  np->w_shift = wp->w_shift;
  np->w_swap = wp->w_swap;
  np->w_layout = wp->w_layout;
  np->w_flags = 0;

  const int rows = wp->w_rows;
  const int upper = (rows - 1) / 2;
  wp->w_rows = static_cast<int8_t>(upper);
  np->w_rows = static_cast<int8_t>(rows - upper - 1);
  np->w_top_row = static_cast<int8_t>(wp->w_top_row + upper + 1);
  np->w_next = wp->w_next;
  wp->w_next = np;

  frame_cursor(wp);
  np->w_top_line = wp->w_top_line;
  np->w_top_offset = wp->w_top_offset;
  set_redraw(wp);
  set_redraw(np);
  return CMD_OK;
}

int window_delete(int, arg_t, int) {
  if (only_one_window()) return CMD_FAIL;
  WINDOW* wp = current_window;
  WINDOW* taker = nullptr;
  if (wp->w_top_row == 0) {
    for (WINDOW* p = window_list; p != nullptr && taker == nullptr; p = p->w_next)
      if (p != wp && p->w_top_row == wp->w_rows + 1) taker = p;
    if (taker == nullptr) return CMD_FAIL;
    taker->w_top_row = 0;
  } else {
    for (WINDOW* p = window_list; p != nullptr && taker == nullptr; p = p->w_next)
      if (p != wp && p->w_top_row + p->w_rows == wp->w_top_row - 1) taker = p;
    if (taker == nullptr) return CMD_FAIL;
  }
  taker->w_rows = static_cast<int8_t>(taker->w_rows + wp->w_rows + 1);

  leave_buffer(wp);
  unlink_window(wp);
  delete wp;
  make_current(taker);
  set_redraw(taker);
  return CMD_OK;
}

int window_single(int, arg_t, int) {
  WINDOW* keep = current_window;
  WINDOW* wp = window_list;
  while (wp != nullptr) {
    WINDOW* next = wp->w_next;
    if (wp != keep) {
      leave_buffer(wp);
      delete wp;
    }
    wp = next;
  }
  window_list = keep;
  keep->w_next = nullptr;

  step_top_lines(keep, -keep->w_top_row);
  keep->w_top_row = 0;
  keep->w_rows = static_cast<int8_t>(term_rows - 2);
  set_redraw(keep);
  return CMD_OK;
}

int window_enlarge(int, arg_t arg, int) { return enlarge_by(arg); }

int window_shrink(int, arg_t arg, int) { return shrink_by(arg); }

int window_link(int, arg_t, int) {
  BUFFER* bp = current_window->w_buffer;
  bp->b_flags ^= BF_LINKED;
  char text[80];
  std::snprintf(text, sizeof text, "All windows on buffer <%s> are %s", bp->b_name,
                (bp->b_flags & BF_LINKED) ? "linked" : "unlinked");
  echo_message(text);
  return CMD_OK;
}

int refresh_screen(int, arg_t, int) {
  full_redraw = true;
  return CMD_OK;
}

bool set_screen_rows(int32_t count) {
  term_move(0, 0);
  term_erase_screen();
  full_redraw = true;
  if (!reopen_screens(count)) {
    // The screens came back blank at the old size: draw everything again.
    for (WINDOW* wp = window_list; wp != nullptr; wp = wp->w_next) set_redraw(wp);
    return false;
  }

  for (WINDOW* wp = window_list; wp != nullptr; wp = wp->w_next) wp->w_flags |= UPD_ALL;
  // A window must keep 2 rows and its mode line above the echo line.
  for (WINDOW* wp = lowest_window(); wp->w_top_row + 3 >= count; wp = lowest_window()) {
    make_current(wp);
    if (window_delete(0, 1, KEY_NONE) != CMD_OK) break;
  }
  WINDOW* wp = lowest_window();
  wp->w_rows = static_cast<int8_t>(count - wp->w_top_row - 2);
  frame_cursor(wp);
  echo_erase();
  return true;
}

int screen_rows(int has_arg, arg_t arg, int) {
  int32_t count = arg;
  if (!has_arg && !ask_screen_rows(&count)) return CMD_OK;
  if (count < SCREEN_ROWS_MIN || count > SCREEN_ROWS_MAX) {
    echo_message("ERROR: Bad number");
    return CMD_FAIL;
  }
  return set_screen_rows(count) ? CMD_OK : CMD_FAIL;
}
