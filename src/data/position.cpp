// Positions: moving a cursor or a window top through a buffer's chain, and
// keeping the cursor inside its window.
#include "data/data.h"
#include "windows/window.h"

namespace {

enum class Walk { reached, reached_end, stopped };

// Steps (lp, offset) by delta bytes. Forward moves never rest at the end of a
// LINE but the last, where the end position is; backward moves rest at
// offset 0 of the LINE they started in.
Walk walk(LINE*& lp, offset_t& offset, address_t delta) {
  int64_t d = delta;
  int64_t o = offset;
  while (d < 0 && o + d < 0) {
    // The header's l_prev is the last block: from the header, as from the
    // first block, there is nothing before.
    if (is_header(lp) || is_header(lp->l_prev)) {
      offset = 0;
      return Walk::stopped;
    }
    d += o;
    lp = lp->l_prev;
    o = lp->l_used;
  }
  while (d >= 0 && o + d >= lp->l_used) {
    if (is_header(lp->l_next)) {
      const bool exact = o + d == lp->l_used;
      offset = static_cast<offset_t>(lp->l_used);
      return exact ? Walk::reached_end : Walk::stopped;
    }
    d -= lp->l_used - o;
    o = 0;
    lp = next_block(lp);
  }
  offset = static_cast<offset_t>(o + d);
  return Walk::reached;
}

}  // namespace

POSITION cursor_of(const WINDOW* wp) { return {wp->w_dot_line, wp->w_dot_offset}; }

address_t cursor_address(const WINDOW* wp) { return position_address(wp->w_dot_line, wp->w_dot_offset); }

void set_cursor(WINDOW* wp, POSITION p) { set_position(wp->w_dot_line, wp->w_dot_offset, p); }

void exchange_cursor_and_mark(WINDOW* wp) {
  const POSITION dot = cursor_of(wp);
  set_cursor(wp, {wp->w_mark_line, wp->w_mark_offset});
  set_position(wp->w_mark_line, wp->w_mark_offset, dot);
}

bool move_pos(WINDOW* wp, address_t amount, uint8_t how) {
  const bool on_cursor = (how & MOVE_CURSOR) != 0;
  const bool align = (how & MOVE_ALIGNED) != 0;
  const bool relative = (how & MOVE_RELATIVE) != 0;
  LINE*& lp = on_cursor ? wp->w_dot_line : wp->w_top_line;
  offset_t& offset = on_cursor ? wp->w_dot_offset : wp->w_top_offset;
  const ROWLAYOUT* layout = wp->w_layout;

  const address_t cur = position_address(lp, offset);
  address_t target = relative ? add_address(cur, amount) : amount;
  bool result = true;

  if (align) {
    const address_bits_t mask = on_cursor ? layout->r_size : layout->r_align - 1u;
    const address_t shift = wp->w_shift;
    if (target < shift) {
      target = shift;
      result = false;
    } else {
      target = static_cast<address_t>((static_cast<address_bits_t>(target) & ~mask) + shift);
      const address_t end = buffer_end_address(wp->w_buffer);
      const address_t e2 = static_cast<address_t>((static_cast<address_bits_t>(end) & ~mask) + shift);
      // A unit that would stick out past the end cannot be stood on.
      const address_t limit = end >= e2 ? end : add_address(e2, -static_cast<address_t>(mask + 1u));
      if (static_cast<address_bits_t>(target) > static_cast<address_bits_t>(limit)) {
        target = limit;
        result = false;
      }
    }
  }

  const address_t delta = address_difference(target, cur);
  const Walk walked = walk(lp, offset, delta);
  // Unaligned moves report reaching either end (search and compare stop
  // there); an aligned move reports only that it was held short of its target.
  if (!align) return walked == Walk::reached;
  return result && walked != Walk::stopped;
}

bool frame_cursor(WINDOW* wp) {
  const ROWLAYOUT* layout = wp->w_layout;
  const address_t top = position_address(wp->w_top_line, wp->w_top_offset);
  const address_t cur = cursor_address(wp);
  const int32_t span = static_cast<int32_t>(layout->r_bytes) * wp->w_rows;
  const auto third = static_cast<int32_t>(static_cast<uint32_t>(span) / 3u);
  const address_t align = layout->r_align;
  const address_t d = address_difference(cur, top);

  if (d < 0) {
    // Above the window: the cursor comes to lie about a third of the way down.
    move_pos(wp, d - third, MOVE_TOP | MOVE_ALIGNED | MOVE_RELATIVE);
  } else {
    address_t d2 = d + 1 - span;  // how far past the last byte shown
    if (d2 > 0) {
      if (align != 1) d2 = (d2 & -align) + align;
      move_pos(wp, d2 + third, MOVE_TOP | MOVE_ALIGNED | MOVE_RELATIVE);
      // In a window of one row the whole extra row overshoots: the top comes
      // back to the cursor's row.
      const address_t new_top = position_address(wp->w_top_line, wp->w_top_offset);
      const address_t over = address_difference(cur, new_top);
      if (over < 0) move_pos(wp, over, MOVE_TOP | MOVE_ALIGNED | MOVE_RELATIVE);
    } else {
      // Visible: only a top left off the grid by a layout or shift change moves.
      if (top == (top & -align) + wp->w_shift) return false;
      move_pos(wp, 0, MOVE_TOP | MOVE_ALIGNED | MOVE_RELATIVE);
    }
  }
  wp->w_flags |= UPD_ALL;
  return true;
}
