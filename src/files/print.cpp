// print-mark-to-cursor: the rows of the current window between the mark
// and the cursor, written to a file as the window shows them.
#include <cstdint>
#include <cstdio>

#include "core/core.h"
#include "data/data.h"
#include "display/display.h"
#include "files/files.h"
#include "windows/window.h"

namespace {

constexpr int PRINT_NAME_SIZE = 256;

// The lower of cursor and mark becomes the cursor, as swap-cursor-and-mark
// would make it; the window is put back afterwards anyway.
void cursor_to_lower_end(WINDOW* wp) {
  if (cursor_address(wp) > position_address(wp->w_mark_line, wp->w_mark_offset)) exchange_cursor_and_mark(wp);
}

// Row 0 of the window, formatted into the window's own first screen row
// (which the final redraw of the window puts right again), as one line of
// text cut after its last visible character. False when the row holds no
// data or the write failed.
bool print_row(WINDOW* wp) {
  vt_move(wp->w_top_row, 0);
  if (!format_row(wp, 0)) return false;
  const char* text = vscreen[wp->w_top_row]->v_text;
  uint8_t line[ROW_WIDTH + 2];
  int n = 0;
  for (int c = 0; c < ROW_WIDTH; ++c)
    if (text[c] >= 0x21 && text[c] <= 0x7E) n = c + 1;
  for (int c = 0; c < n; ++c) line[c] = static_cast<uint8_t>(text[c]);
  line[n] = '\r';
  line[n + 1] = '\n';
  return file_write_block(line, static_cast<uint32_t>(n + 2)) == FILE_OK;
}

// Prints from the cursor's row to the mark's; the number of lines written.
uint32_t print_rows(WINDOW* wp) {
  uint32_t lines = 0;
  while (cursor_address(wp) <= position_address(wp->w_mark_line, wp->w_mark_offset)) {
    if (progress_stopped()) break;
    move_pos(wp, cursor_address(wp), MOVE_TOP | MOVE_ALIGNED | MOVE_ABSOLUTE);
    if (!print_row(wp)) break;
    ++lines;
    // A clamped step means this row held the end of the buffer.
    if (!move_pos(wp, wp->w_layout->r_bytes, MOVE_CURSOR | MOVE_ALIGNED | MOVE_RELATIVE)) break;
  }
  return lines;
}

}  // namespace

int print_mark_to_cursor(int, arg_t, int) {
  WINDOW* wp = current_window;
  // What printing moves, to be put back.
  const POSITION dot = cursor_of(wp);
  const POSITION mark = {wp->w_mark_line, wp->w_mark_offset};
  const POSITION top = {wp->w_top_line, wp->w_top_offset};
  if (wp->w_mark_line == nullptr) {
    wp->w_mark_line = wp->w_buffer->b_header->l_next;
    wp->w_mark_offset = 0;
  }

  char name[PRINT_NAME_SIZE];
  if (echo_read_reply("Print to: ", name, sizeof name, nullptr) == CMD_ABORT) return CMD_ABORT;
  // An empty name is refused by the open, with its message.
  const int opened = file_result(file_open_write(name, PERMISSION_READ_WRITE));
  if (opened != CMD_OK) return opened;
  char text[PRINT_NAME_SIZE + 40];
  std::snprintf(text, sizeof text, "Writing: %s; Hit Ctl-G to quit", name);
  echo_message(text);

  cursor_to_lower_end(wp);
  const uint32_t lines = print_rows(wp);
  file_close();

  show_number("Wrote %s lines", lines);

  set_cursor(wp, dot);
  set_position(wp->w_mark_line, wp->w_mark_offset, mark);
  set_position(wp->w_top_line, wp->w_top_offset, top);
  wp->w_flags |= UPD_ALL;
  return CMD_OK;
}
