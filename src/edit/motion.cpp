// Cursor motion and the mark.
#include <cstdio>
#include <cstring>

#include "buffers/buffers.h"
#include "core/core.h"
#include "data/data.h"
#include "display/display.h"
#include "edit/edit.h"
#include "windows/window.h"

namespace {

// n rows or units as a byte distance, formed in the width of the addresses.
address_t distance(int64_t n, int bytes) {
  return static_cast<address_t>(static_cast<address_bits_t>(n) * static_cast<address_bits_t>(bytes));
}

bool move_cursor(WINDOW* wp, address_t amount) {
  return move_pos(wp, amount, MOVE_CURSOR | MOVE_ALIGNED | MOVE_RELATIVE);
}

// The counts are taken as 64-bit so that negating the most negative
// argument of either program gives a real count.
int forw_chars(int64_t n);
int back_chars(int64_t n);

int forw_chars(int64_t n) {
  if (n < 0) return back_chars(-n);
  WINDOW* wp = current_window;
  const ROWLAYOUT* layout = wp->w_layout;
  wp->w_flags |= UPD_MODE;
  LOOP_WATCH watch;
  loop_watch_start(&watch);
  for (int64_t i = 0; i < n; ++i) {
    if (loop_stopped(&watch)) return CMD_ABORT;
    if (wp->w_unit_char < layout->r_chars - 1) {
      // At the end position there is no unit to step into, and every step
      // left would find the same: the count ends here.
      if (cursor_address(wp) >= buffer_end_address(wp->w_buffer)) return CMD_OK;
      ++wp->w_unit_char;
    } else {
      wp->w_unit_char = 0;
      if (!move_cursor(wp, layout->r_unit_bytes)) return CMD_FAIL;
      frame_cursor(wp);
    }
  }
  return CMD_OK;
}

int back_chars(int64_t n) {
  if (n < 0) return forw_chars(-n);
  WINDOW* wp = current_window;
  const ROWLAYOUT* layout = wp->w_layout;
  // The mode line follows every step, also those before a stop at the start.
  wp->w_flags |= UPD_MODE;
  LOOP_WATCH watch;
  loop_watch_start(&watch);
  for (int64_t i = 0; i < n; ++i) {
    if (loop_stopped(&watch)) return CMD_ABORT;
    if (wp->w_unit_char > 0) {
      --wp->w_unit_char;
    } else {
      if (!move_cursor(wp, -static_cast<int32_t>(layout->r_unit_bytes))) return CMD_FAIL;
      wp->w_unit_char = static_cast<uint8_t>(layout->r_chars - 1);
      frame_cursor(wp);
    }
  }
  return CMD_OK;
}

int back_units(int64_t n);

int forw_units(int64_t n) {
  if (n < 0) return back_units(-n);
  WINDOW* wp = current_window;
  wp->w_unit_char = 0;
  LOOP_WATCH watch;
  loop_watch_start(&watch);
  int result = CMD_OK;
  // Once clamped, further steps would change nothing.
  for (int64_t i = 0; i < n; ++i) {
    if (loop_stopped(&watch)) {
      result = CMD_ABORT;
      break;
    }
    if (!move_cursor(wp, wp->w_layout->r_unit_bytes)) break;
  }
  frame_cursor(wp);
  wp->w_flags |= UPD_MODE;
  return result;
}

int back_units(int64_t n) {
  if (n < 0) return forw_units(-n);
  WINDOW* wp = current_window;
  wp->w_unit_char = 0;
  bool moved = false;
  bool stopped = false;
  LOOP_WATCH watch;
  loop_watch_start(&watch);
  for (int64_t i = 0; i < n; ++i) {
    if (loop_stopped(&watch)) {
      stopped = true;
      break;
    }
    moved = move_cursor(wp, -static_cast<int32_t>(wp->w_layout->r_unit_bytes));
    if (!moved) break;  // clamped at the start: the rest would be too
  }
  frame_cursor(wp);
  wp->w_flags |= UPD_MODE;
  if (stopped) return CMD_ABORT;
  return moved ? CMD_OK : CMD_FAIL;
}

// Rows forward (n > 0) or back (n < 0); the character index survives unless
// the move was held at an end.
int move_rows(int64_t n) {
  WINDOW* wp = current_window;
  if (!move_cursor(wp, distance(n, wp->w_layout->r_bytes))) wp->w_unit_char = 0;
  frame_cursor(wp);
  wp->w_flags |= UPD_MODE;
  return CMD_OK;
}

int move_page(bool forward) {
  WINDOW* wp = current_window;
  const int rows = wp->w_rows > 2 ? wp->w_rows - 2 : 2;
  const address_t amount = distance(forward ? rows : -rows, wp->w_layout->r_bytes);
  const int32_t shown = static_cast<int32_t>(wp->w_layout->r_bytes) * wp->w_rows;
  // Forward, a window that already shows the end keeps its top.
  const address_t top = position_address(wp->w_top_line, wp->w_top_offset);
  if (!forward || top + shown < buffer_end_address(wp->w_buffer))
    move_pos(wp, amount, MOVE_TOP | MOVE_ALIGNED | MOVE_RELATIVE);
  if (!move_cursor(wp, amount)) wp->w_unit_char = 0;
  wp->w_flags |= UPD_ALL;
  return CMD_OK;
}

// The conversion with which a typed address is read in a layout's radix.
const char* address_scan_format(uint8_t type) {
  switch (type) {
    case ASCII: case HEX: case BINARY: case EBCDIC: case TEXT:
      return "%lX";
    case OCTAL:
      return "%lo";
    case DECIMAL: case FLOAT:
      return "%ld";
    default:
      return nullptr;
  }
}

// Reads the target of move-to-byte; false when there is none to go to.
int read_byte_number(const WINDOW* wp, address_t* target) {
  char reply[32];
  const int answer = echo_read_reply("Goto byte number: ", reply, sizeof reply, nullptr);
  if (answer != CMD_OK) return answer;
  const char* format = address_scan_format(wp->w_layout->r_type);
  if (format == nullptr) {
    echo_message("ERROR: unknown r_type in basic #1");
    format = "%lX";
  }
  // Only the low bits of the addresses' width form the address; a negative
  // decimal stays negative.
  if (format[2] == 'd') {
    long value = 0;
    if (std::sscanf(reply, format, &value) != 1) return CMD_FAIL;
    *target = static_cast<address_t>(static_cast<address_bits_t>(static_cast<unsigned long>(value)));
  } else {
    unsigned long value = 0;
    if (std::sscanf(reply, format, &value) != 1) return CMD_FAIL;
    *target = static_cast<address_t>(static_cast<address_bits_t>(value));
  }
  return CMD_OK;
}

}  // namespace

int move_forw_char(int, arg_t arg, int) { return forw_chars(arg); }

int move_back_char(int, arg_t arg, int) { return back_chars(arg); }

int move_forw_unit(int, arg_t arg, int) { return forw_units(arg); }

int move_back_unit(int, arg_t arg, int) { return back_units(arg); }

int move_forw_line(int, arg_t arg, int) { return move_rows(arg); }

int move_back_line(int, arg_t arg, int) { return move_rows(-static_cast<int64_t>(arg)); }

int move_forw_page(int, arg_t, int) { return move_page(true); }

int move_back_page(int, arg_t, int) { return move_page(false); }

int move_to_begining(int, arg_t, int) {
  WINDOW* wp = current_window;
  move_pos(wp, 0, MOVE_CURSOR | MOVE_ALIGNED | MOVE_ABSOLUTE);
  move_pos(wp, 0, MOVE_TOP | MOVE_ALIGNED | MOVE_ABSOLUTE);
  wp->w_unit_char = 0;
  wp->w_flags |= UPD_ALL;
  return CMD_OK;
}

int move_to_end(int, arg_t, int) {
  WINDOW* wp = current_window;
  move_pos(wp, buffer_end_address(wp->w_buffer), MOVE_CURSOR | MOVE_ALIGNED | MOVE_ABSOLUTE);
  wp->w_unit_char = 0;
  frame_cursor(wp);
  // The mode line shows the new address even when the window did not scroll.
  wp->w_flags |= UPD_MODE;
  return CMD_OK;
}

int move_to_byte(int has_arg, arg_t arg, int) {
  WINDOW* wp = current_window;
  address_t target;
  if (has_arg) {
    if (arg <= 0) {
      echo_message("ERROR: Bad number");
      return CMD_FAIL;
    }
    target = arg;
  } else {
    const int answer = read_byte_number(wp, &target);
    if (answer != CMD_OK) return answer;
  }
  move_pos(wp, target, MOVE_CURSOR | MOVE_ALIGNED | MOVE_ABSOLUTE);
  wp->w_unit_char = 0;
  wp->w_flags |= UPD_MODE;
  frame_cursor(wp);
  return CMD_OK;
}

int mark_set(int, arg_t, int) {
  if (current_buffer == list_buffer) {
    list_row_action();
    return CMD_OK;
  }
  WINDOW* wp = current_window;
  wp->w_mark_line = wp->w_dot_line;
  wp->w_mark_offset = wp->w_dot_offset;
  if (macro_play_ptr == nullptr) echo_message("Mark set");
  return CMD_OK;
}

int swap_cursor_and_mark(int, arg_t, int) {
  WINDOW* wp = current_window;
  if (wp->w_mark_line == nullptr) {
    echo_message("No mark in this window");
    return CMD_FAIL;
  }
  exchange_cursor_and_mark(wp);
  frame_cursor(wp);
  wp->w_flags |= UPD_MODE;
  return CMD_OK;
}

int show_position(int, arg_t, int) {
  const WINDOW* wp = current_window;
  auto as_number = [](address_t a) { return static_cast<unsigned long>(address_number(a)); };
  unsigned long cursor = as_number(cursor_address(wp));
  unsigned long size = as_number(buffer_end_address(wp->w_buffer));
  unsigned long file_size = as_number(current_buffer->b_file_size);
  char format[160];
  char text[400];
  if (wp->w_mark_line != nullptr) {
    unsigned long mark = as_number(position_address(wp->w_mark_line, wp->w_mark_offset));
    radix_format(format, sizeof format, "Cursor: %s, Mark: %s,  Buffer Size: %s, File Size: %s",
                 wp->w_layout->r_long_fmt);
    std::snprintf(text, sizeof text, format, cursor, mark, size, file_size);
  } else {
    radix_format(format, sizeof format, "Cursor: %s, No Mark, Buffer Size: %s, File Size: %s",
                 wp->w_layout->r_long_fmt);
    std::snprintf(text, sizeof text, format, cursor, size, file_size);
  }
  size_t n = std::strlen(text);
  std::snprintf(text + n, sizeof text - n, ", File: <%s>", current_buffer->b_file_name);
  echo_message(text);
  return CMD_OK;
}
