// Display mode commands: the current window's display type, unit size, byte
// order and byte shift. They only repoint w_layout or change w_swap and
// w_shift; the data is never touched.
#include "core/core.h"
#include "data/data.h"
#include "display/display.h"
#include "windows/window.h"

namespace {

bool is_radix_type(uint8_t type) { return type == OCTAL || type == DECIMAL || type == HEX || type == BINARY; }

// The pattern window shows the pattern twin of every layout.
const ROWLAYOUT* for_window(const ROWLAYOUT* layout) {
  return is_pattern_layout(current_window->w_layout) ? layout->r_twin : layout;
}

void redraw_now(WINDOW* wp) {
  wp->w_flags = UPD_ALL;
  update_screen();
}

// The last steps of every type change; a null layout keeps the current one.
int finish_type_change(const ROWLAYOUT* layout) {
  WINDOW* wp = current_window;
  wp->w_shift = 0;
  wp->w_unit_char = 0;
  if (layout != nullptr) wp->w_layout = for_window(layout);
  frame_cursor(wp);
  redraw_now(wp);
  return CMD_OK;
}

int set_fixed_type(uint8_t type, uint8_t size) { return finish_type_change(display_layout(type, size)); }

// The radix types keep the unit size: characters become bytes, FLOAT's
// 8-byte units double words.
int set_radix_type(uint8_t type, const char* unknown_size_message) {
  const ROWLAYOUT* layout = nullptr;
  switch (current_window->w_layout->r_size) {
    case SIZE_BYTE: layout = display_layout(type, SIZE_BYTE); break;
    case SIZE_WORD: layout = display_layout(type, SIZE_WORD); break;
    case SIZE_DWORD:
    case SIZE_QWORD: layout = display_layout(type, SIZE_DWORD); break;
    default: echo_message(unknown_size_message); break;
  }
  return finish_type_change(layout);
}

int set_unit_size(uint8_t size) {
  WINDOW* wp = current_window;
  wp->w_shift = 0;
  wp->w_unit_char = 0;
  // Characters and FLOAT come in one unit size only.
  if (!is_radix_type(wp->w_layout->r_type)) return CMD_OK;
  wp->w_layout = for_window(display_layout(wp->w_layout->r_type, size));
  move_pos(wp, 0, MOVE_CURSOR | MOVE_ALIGNED | MOVE_RELATIVE);
  frame_cursor(wp);
  redraw_now(wp);
  return CMD_OK;
}

}  // namespace

int display_ascii(int, arg_t, int) { return set_fixed_type(ASCII, SIZE_BYTE); }

int display_ebcdic(int, arg_t, int) { return set_fixed_type(EBCDIC, SIZE_BYTE); }

int display_float(int, arg_t, int) { return set_fixed_type(FLOAT, SIZE_QWORD); }

int display_decimal(int, arg_t, int) { return set_radix_type(DECIMAL, "ERROR: unknown r_size in random #4"); }

int display_hex(int, arg_t, int) { return set_radix_type(HEX, "ERROR: unknown r_size in random #5"); }

int display_octal(int, arg_t, int) { return set_radix_type(OCTAL, "ERROR: unknown r_size in random #6"); }

int display_binary(int, arg_t, int) { return set_radix_type(BINARY, "ERROR: unknown r_size in random #7"); }

int display_bytes(int, arg_t, int) { return set_unit_size(SIZE_BYTE); }

int display_words(int, arg_t, int) { return set_unit_size(SIZE_WORD); }

int display_double_words(int, arg_t, int) { return set_unit_size(SIZE_DWORD); }

int display_swap_order(int, arg_t, int) {
  WINDOW* wp = current_window;
  if (wp->w_layout->r_size == SIZE_BYTE) return CMD_OK;
  wp->w_swap = wp->w_swap ? 0 : 1;
  redraw_now(wp);
  return CMD_OK;
}

int display_byte_shift(int, arg_t, int) {
  WINDOW* wp = current_window;
  const ROWLAYOUT* layout = wp->w_layout;
  // The shift runs through the byte positions of one unit and back to 0.
  if ((is_radix_type(layout->r_type) || layout->r_type == FLOAT) && layout->r_size != SIZE_BYTE)
    wp->w_shift = wp->w_shift >= layout->r_size ? 0 : static_cast<int8_t>(wp->w_shift + 1);
  else
    wp->w_shift = 0;
  move_pos(wp, 0, MOVE_CURSOR | MOVE_ALIGNED | MOVE_RELATIVE);
  frame_cursor(wp);
  wp->w_flags = UPD_ALL;
  return CMD_OK;
}
