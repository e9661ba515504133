// The window list and the first window.
#include <new>

#include "data/data.h"
#include "terminal/terminal.h"
#include "windows/window.h"

WINDOW* window_list = nullptr;
WINDOW* current_window = nullptr;
BUFFER* current_buffer = nullptr;

WINDOW* create_first_window(BUFFER* bp) {
  WINDOW* wp = new (std::nothrow) WINDOW{};
  if (wp == nullptr) return nullptr;
  window_list = current_window = wp;
  current_buffer = bp;
  bp->b_windows = 1;
  wp->w_next = nullptr;
  wp->w_buffer = bp;
  wp->w_layout = hex_byte_layout();
  // The header at offset 0: the first update moves both onto the first byte.
  wp->w_top_line = wp->w_dot_line = bp->b_header;
  wp->w_top_offset = wp->w_dot_offset = 0;
  wp->w_mark_line = nullptr;
  wp->w_mark_offset = 0;
  wp->w_top_row = 0;
  wp->w_rows = static_cast<int8_t>(term_rows - 2);
  wp->w_flags = UPD_ALL | UPD_MODE;
  wp->w_swap = 0;
  wp->w_shift = 0;
  wp->w_unit_char = 0;
  return wp;
}

void flag_windows(const BUFFER* bp, uint8_t flags) {
  for (WINDOW* wp = window_list; wp != nullptr; wp = wp->w_next)
    if (wp->w_buffer == bp) wp->w_flags |= flags;
}
