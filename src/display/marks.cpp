// The marks of the data rows: character attributes from the region, the
// changes, the cursor's twin, the match and the difference.
//
// Every kind has an attribute of its own, so where marks meet they add up
// and none hides another: the region is underlined, changed bytes are bold,
// the twin, the match and the difference are reversed (these three never
// need telling apart: the twin follows the cursor, and a match or a
// difference lasts only until the next command). A unit of several bytes
// takes the marks of every byte it holds; the character column of a HEX
// byte row shows the marks of its byte, and the twin there alone.
#include "display/display.h"

#include <cstring>

#include "core/core.h"
#include "data/data.h"
#include "terminal/terminal.h"
#include "windows/window.h"

uint8_t marks_shown = MARK_ALL;

namespace {

// The match a search found.
const BUFFER* match_buffer = nullptr;
address_t match_start = 0;
uint32_t match_length = 0;

// The byte compare stopped at in each of its two windows.
const WINDOW* difference_window[2] = {nullptr, nullptr};
address_t difference_at[2] = {0, 0};

// Bytes [from, to) that take attr.
struct STRETCH {
  int64_t from;
  int64_t to;
  uint8_t attr;
};

// What marks one window's bytes: the stretches, the buffer whose changed
// ranges are looked up row by row (null: none), and the byte whose
// character is the twin (-1: none).
struct WINDOW_MARKS {
  STRETCH stretches[5];
  int count;
  const BUFFER* changes;
  int64_t twin_char;
};

bool shown(uint8_t kind) { return (marks_shown & kind) != 0; }

// The buffer list, help and the pattern carry no marks.
bool takes_marks(const WINDOW* wp) {
  const ROWLAYOUT* layout = wp->w_layout;
  return layout != nullptr && layout->r_type != TEXT && !is_pattern_layout(layout);
}

bool has_character_column(const ROWLAYOUT* layout) { return layout->r_type == HEX && layout->r_size == SIZE_BYTE; }

void add_stretch(WINDOW_MARKS* m, int64_t from, int64_t to, uint8_t attr) {
  if (from < to) m->stretches[m->count++] = STRETCH{from, to, attr};
}

// The bytes of the unit the window's cursor is on.
STRETCH cursor_unit(const WINDOW* wp) {
  const ROWLAYOUT* layout = wp->w_layout;
  const int64_t at = cursor_address(wp);
  int64_t start = at;
  if (at >= wp->w_shift) start = ((at - wp->w_shift) & ~static_cast<int64_t>(layout->r_size)) + wp->w_shift;
  return STRETCH{start, start + layout->r_unit_bytes, ATTR_REVERSE};
}

WINDOW_MARKS marks_of(const WINDOW* wp) {
  WINDOW_MARKS m{};
  m.twin_char = -1;
  const BUFFER* bp = wp->w_buffer;
  const WINDOW* cw = current_window;
  const bool on_current = cw != nullptr && cw->w_buffer == bp;
  if (shown(MARK_REGION) && on_current && cw->w_mark_line != nullptr) {
    const int64_t dot = cursor_address(cw);
    const int64_t mark = position_address(cw->w_mark_line, cw->w_mark_offset);
    add_stretch(&m, dot < mark ? dot : mark, dot < mark ? mark : dot, ATTR_UNDERLINE);
  }
  if (shown(MARK_MATCH) && match_buffer == bp)
    add_stretch(&m, match_start, static_cast<int64_t>(match_start) + match_length, ATTR_REVERSE);
  for (int i = 0; i < 2; ++i)
    if (shown(MARK_DIFFERENCE) && difference_window[i] == wp)
      add_stretch(&m, difference_at[i], static_cast<int64_t>(difference_at[i]) + 1, ATTR_REVERSE);
  if (shown(MARK_TWIN) && on_current && wp != cw && (bp->b_flags & BF_LINKED) && takes_marks(cw)) {
    // Linked windows share the cursor: the others show where it is.
    const STRETCH unit = cursor_unit(cw);
    add_stretch(&m, unit.from, unit.to, ATTR_REVERSE);
  }
  if (shown(MARK_TWIN) && wp == cw && has_character_column(wp->w_layout)) m.twin_char = cursor_address(cw);
  if (shown(MARK_CHANGES)) m.changes = bp;
  return m;
}

// The bytes of [from, to) that lie in the row's count bytes from a.
void mark_bytes(uint8_t* bytes, int64_t a, int count, int64_t from, int64_t to, uint8_t attr) {
  const int64_t first = from > a ? from - a : 0;
  const int64_t stop = to < a + count ? to - a : count;
  for (int64_t i = first; i < stop; ++i) bytes[i] |= attr;
}

// Unit k's characters: its digits from its column on, and in a HEX byte row
// its character too.
// widening: the extra columns of the window's address column.
void paint_unit(uint8_t* attr, const ROWLAYOUT* layout, int widening, int k, uint8_t bits) {
  const int first = layout->r_columns[k] + widening;
  for (int c = first; c < first + layout->r_chars && c < ROW_WIDTH; ++c) attr[c] |= bits;
  if (has_character_column(layout) && layout->r_columns[16 + k] + widening < ROW_WIDTH)
    attr[layout->r_columns[16 + k] + widening] |= bits;
}

// The attributes of the window's data row, as format_row lays its bytes out.
void row_attributes(const WINDOW* wp, const WINDOW_MARKS& m, int row, uint8_t* attr) {
  std::memset(attr, 0, ROW_WIDTH);
  const ROWLAYOUT* layout = wp->w_layout;
  const int64_t a = static_cast<int64_t>(position_address(wp->w_top_line, wp->w_top_offset)) +
                    static_cast<int64_t>(row) * layout->r_bytes;
  const int64_t end = buffer_end_address(wp->w_buffer);
  if (a >= end) return;  // past the end: no bytes
  const int count = end - a < layout->r_bytes ? static_cast<int>(end - a) : layout->r_bytes;

  uint8_t bytes[128] = {};  // the marks of each byte of the row (as format_row gathers them)
  for (int i = 0; i < m.count; ++i) {
    const STRETCH& st = m.stretches[i];
    mark_bytes(bytes, a, count, st.from, st.to, st.attr);
  }
  if (m.changes != nullptr) {
    address_t start, stop;
    for (address_t from = static_cast<address_t>(a);
         next_change(m.changes, from, &start, &stop) && start < a + count; from = stop)
      mark_bytes(bytes, a, count, start, stop, ATTR_BOLD);
  }
  const int unit_bytes = layout->r_unit_bytes;
  const int widening = address_widening(wp);
  for (int k = 0; k * unit_bytes < count; ++k) {
    uint8_t bits = 0;
    for (int i = k * unit_bytes; i < (k + 1) * unit_bytes && i < count; ++i) bits |= bytes[i];
    if (bits != 0) paint_unit(attr, layout, widening, k, bits);
  }
  if (m.twin_char >= a && m.twin_char < a + count)
    attr[layout->r_columns[16 + (m.twin_char - a)] + widening] |= ATTR_REVERSE;
}

}  // namespace

void mark_rows() {
  if (vscreen == nullptr) return;
  for (const WINDOW* wp = window_list; wp != nullptr; wp = wp->w_next) {
    const bool marked = takes_marks(wp);
    WINDOW_MARKS m{};
    if (marked) m = marks_of(wp);
    for (int row = 0; row < wp->w_rows; ++row) {
      const int r = wp->w_top_row + row;
      if (r < 0 || r >= term_rows) continue;
      uint8_t attr[ROW_WIDTH];
      if (marked) row_attributes(wp, m, row, attr);
      else std::memset(attr, 0, ROW_WIDTH);
      VIDEO* vp = vscreen[r];
      if (std::memcmp(vp->v_attr, attr, ROW_WIDTH) == 0) continue;
      std::memcpy(vp->v_attr, attr, ROW_WIDTH);
      vp->v_flags |= VFCHANGED;
    }
  }
}

void mark_match(const BUFFER* bp, address_t at, uint32_t length) {
  match_buffer = length > 0 ? bp : nullptr;
  match_start = at;
  match_length = length;
}

void mark_difference(const WINDOW* a, address_t at_a, const WINDOW* b, address_t at_b) {
  difference_window[0] = a;
  difference_at[0] = at_a;
  difference_window[1] = b;
  difference_at[1] = at_b;
}

void clear_transient_marks() {
  match_buffer = nullptr;
  match_length = 0;
  difference_window[0] = difference_window[1] = nullptr;
}

int highlight_toggle(int has_arg, arg_t arg, int) {
  if (has_arg) marks_shown ^= static_cast<uint8_t>(arg & MARK_ALL);
  else marks_shown = marks_shown != 0 ? 0 : MARK_ALL;
  return CMD_OK;
}
