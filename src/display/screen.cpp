// The screen update: a virtual and a physical image of the screen, the rows
// that differ sent through the terminal, the mode lines, the echo line.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/core.h"
#include "data/data.h"
#include "display/display.h"
#include "terminal/terminal.h"
#include "windows/window.h"

VIDEO** vscreen = nullptr;
VIDEO** pscreen = nullptr;
bool full_redraw = false;
int vt_row = 0;
int vt_col = 0;
int echo_line_in_use = 0;
bool screen_too_small = false;
void (*echo_message_sent)(const char* text) = nullptr;

namespace {

VIDEO* screen_block = nullptr;  // rows x 2 VIDEO records, virtual then physical
VIDEO blank_row;
bool size_notice_shown = false;

constexpr const char SIZE_NOTICE[] = "Terminal too small";

static_assert(ATTR_BOLD == TERM_ATTR_BOLD && ATTR_UNDERLINE == TERM_ATTR_UNDERLINE &&
              ATTR_REVERSE == TERM_ATTR_REVERSE);

// Columns a row can show: the screen width, but never more than a row holds.
int row_width() { return term_cols < ROW_WIDTH ? term_cols : ROW_WIDTH; }

void clear_video(VIDEO* vp) {
  vp->v_flags = 0;
  vp->v_color = COLOR_NORMAL;
  std::memset(vp->v_text, ' ', ROW_WIDTH);
  std::memset(vp->v_attr, 0, ROW_WIDTH);
}

// Each character in its own attributes; none are left in force after it.
void send_text(const VIDEO* vp, int from, int to) {
  for (int i = from; i < to; ++i) {
    term_attributes(vp->v_attr[i]);
    term_put(static_cast<unsigned char>(vp->v_text[i]));
    ++term_cursor_col;
  }
  term_attributes(0);
}

// Attributes the terminal cannot show are no difference: there the rows
// go out as they would without them.
bool same_char(const VIDEO* vp, const VIDEO* pp, int i, unsigned shown) {
  return vp->v_text[i] == pp->v_text[i] && ((vp->v_attr[i] ^ pp->v_attr[i]) & shown) == 0;
}

// A blank with attributes shows (underlined, reversed): an erase would lose it.
bool plain_blank(const VIDEO* vp, int i, unsigned shown) {
  return vp->v_text[i] == ' ' && (vp->v_attr[i] & shown) == 0;
}

// Unchanged characters worth less than a cursor move are sent again.
constexpr int SKIP_LEAST = 8;

bool has_marks(const VIDEO* vp, unsigned shown) {
  for (int i = 0; i < row_width(); ++i)
    if ((vp->v_attr[i] & shown) != 0) return true;
  return false;
}

// Sends screen row r so that the terminal, showing reference row pp, comes
// to show vp. Only the stretch between the first and the last difference,
// of text or of attributes, goes out; a trailing run of more than 3 plain
// blanks becomes one erase.
void send_row(const VIDEO* vp, const VIDEO* pp, int r) {
  int width = row_width();
  if (vp->v_color != pp->v_color) {
    term_move(r, 0);
    term_color(vp->v_color);
    send_text(vp, 0, width);
    return;
  }
  const unsigned shown = term_attributes_shown();
  int first = 0;
  while (first < width && same_char(vp, pp, first, shown)) ++first;
  if (first == width) return;

  int end = width;
  bool tail_has_text = false;
  while (end > first && same_char(vp, pp, end - 1, shown)) {
    if (!plain_blank(vp, end - 1, shown)) tail_has_text = true;
    --end;
  }
  int stop = end;
  if (!tail_has_text && vp->v_color == COLOR_NORMAL) {
    while (stop > first && plain_blank(vp, stop - 1, shown)) --stop;
    if (end - stop <= 3) stop = end;
  }
  term_move(r, first);
  term_color(vp->v_color);
  int from = first;
  // A mark moving along a row (the cursor's twin, the region's end) changes
  // it in two places far apart: on a row with marks, a run of unchanged
  // characters longer than a cursor move is skipped. Rows without marks go
  // out in one stretch, as they always have.
  if (has_marks(vp, shown) || has_marks(pp, shown)) {
    int last = first;  // the last difference of the piece being gathered
    for (int i = first + 1; i < stop; ++i) {
      if (same_char(vp, pp, i, shown)) continue;
      if (i - last > SKIP_LEAST) {
        send_text(vp, from, last + 1);
        term_move(r, i);
        from = i;
      }
      last = i;
    }
  }
  send_text(vp, from, stop);
  if (stop < end) term_erase_line();
}

void copy_to_physical(int r) {
  VIDEO* vp = vscreen[r];
  VIDEO* pp = pscreen[r];
  vp->v_flags &= ~VFCHANGED;
  pp->v_flags &= ~VFCHANGED;
  pp->v_color = vp->v_color;
  std::memcpy(pp->v_text, vp->v_text, row_width());
  std::memcpy(pp->v_attr, vp->v_attr, row_width());
}

// A TEXT row is one LINE, and a byte shown in its visible form takes more
// than one cell: the cursor stands after the forms of the bytes before it.
int text_cursor_column(const WINDOW* wp, int index) {
  const LINE* lp = wp->w_dot_line;
  const int start = static_cast<int>(wp->w_dot_offset) - index;
  int column = wp->w_layout->r_columns[0];
  char form[VISIBLE_FORM_MAX];
  for (int i = start < 0 ? -start : 0; i < index && start + i < static_cast<int>(lp->l_used); ++i)
    column += visible_form(lp->l_data[start + i], form);
  return column;
}

// Fewer rows than a window, its mode line and the echo line need: rows drawn
// anyway would run into each other, so the terminal shows only a notice, sent
// again whenever the screen was cleared.
void show_size_notice() {
  if (full_redraw || !size_notice_shown) {
    term_color(COLOR_NORMAL);
    term_move(0, 0);
    term_erase_screen();
    for (const char* p = SIZE_NOTICE; *p != '\0' && term_cursor_col < term_cols; ++p) {
      term_put(*p);
      ++term_cursor_col;
    }
  }
  full_redraw = false;
  size_notice_shown = true;
  term_flush();
}

void put_text(const char* s) {
  while (*s) vt_put(static_cast<unsigned char>(*s++));
}

// Writes s and pads it with blanks to width characters (longer is kept whole).
void put_field(const char* s, int width) {
  int n = 0;
  for (; s[n]; ++n) vt_put(static_cast<unsigned char>(s[n]));
  for (; n < width; ++n) vt_put(' ');
}

void draw_mode_line(const WINDOW* wp) {
  const BUFFER* bp = wp->w_buffer;
  const ROWLAYOUT* lp = wp->w_layout;
  int row = wp->w_top_row + wp->w_rows;
  VIDEO* vp = vscreen[row];
  vp->v_color = COLOR_MODE;
  vp->v_flags |= VFCHANGED;
  std::memset(vp->v_attr, 0, ROW_WIDTH);  // a row that showed data may be a mode line now
  vt_move(row, 0);

  put_text("QUIB");
  vt_put((bp->b_flags & BF_NOMEM) ? '?' : ' ');
  vt_put((bp->b_flags & BF_CHANGED) ? '*' : ' ');
  vt_put(insert_mode ? 'I' : 'O');
  if (bp == list_buffer) {
    put_text(" Buffer List ");
    vt_erase_rest();
    return;
  }
  vt_put(' ');
  put_field(bp->b_name, 12);
  put_text(" File: ");
  put_field(bp->b_file_name, 12);
  if (bp->b_flags & BF_READ_ONLY)
    put_text(" [RO]");
  else if (bp->b_flags & BF_SIZE_LOCKED)
    put_text(" [WL]");
  else
    put_text(" [RW]");
  if (auto_save_enabled != 0 && !(bp->b_flags & BF_READ_ONLY) && bp->b_name[0] != '\0')
    put_text("[AU]");
  else
    put_text("    ");

  const auto a = static_cast<unsigned long>(address_number(cursor_address(wp)));
  int d = lp->r_chars - wp->w_unit_char - 1;
  if (d < 0) d = 0;
  char text[64];
  text[0] = '\0';
  switch (lp->r_type) {
    case ASCII:
    case TEXT: std::snprintf(text, sizeof text, "CURSOR=%08lX,   ASCII", a); break;
    case EBCDIC: std::snprintf(text, sizeof text, "CURSOR=%08lX,  EBCDIC", a); break;
    case HEX: std::snprintf(text, sizeof text, "CURSOR=%08lX,%2X   HEX", a, static_cast<unsigned>(d)); break;
    case BINARY: std::snprintf(text, sizeof text, "CURSOR=%08lX,%2X   BIN", a, static_cast<unsigned>(d)); break;
    case DECIMAL: std::snprintf(text, sizeof text, "CURSOR=%08lu,%2u   DEC", a, static_cast<unsigned>(d)); break;
    case FLOAT: std::snprintf(text, sizeof text, "CURSOR=%08lu,%2u FLOAT", a, static_cast<unsigned>(d)); break;
    case OCTAL: std::snprintf(text, sizeof text, "CURSOR=%08lo,%2o OCTAL", a, static_cast<unsigned>(d)); break;
    default: echo_message("ERROR: unknown r_type in display #3"); break;
  }
  put_text(text);

  if (lp->r_type == OCTAL || lp->r_type == DECIMAL || lp->r_type == HEX) {
    switch (lp->r_size) {
      case SIZE_BYTE: put_text(" 8 "); break;
      case SIZE_WORD: put_text(" 16"); break;
      case SIZE_DWORD: put_text(" 32"); break;
      default: echo_message("ERROR: unknown r_size in display "); break;
    }
  } else {
    put_text("   ");
  }
  std::snprintf(text, sizeof text, wp->w_swap ? " S%X" : "  %X", static_cast<unsigned>(wp->w_shift));
  put_text(text);
  vt_erase_rest();
}

void redraw_row(WINDOW* wp, int row) {
  int r = wp->w_top_row + row;
  VIDEO* vp = vscreen[r];
  vp->v_color = COLOR_NORMAL;
  vp->v_flags |= VFCHANGED;
  vt_move(r, 0);
  if (!format_row(wp, row)) vt_erase_rest();
}

void update_window(WINDOW* wp) {
  // save-all-buffers makes each buffer current without changing the window:
  // only a current window on the current buffer has a cursor to share.
  if ((current_buffer->b_flags & BF_LINKED) && wp->w_buffer == current_buffer &&
      current_window->w_buffer == current_buffer) {
    // Its mode line shows the cursor address too.
    if (wp->w_dot_line != current_window->w_dot_line || wp->w_dot_offset != current_window->w_dot_offset)
      wp->w_flags |= UPD_MODE;
    wp->w_dot_line = current_window->w_dot_line;
    wp->w_dot_offset = current_window->w_dot_offset;
    move_pos(wp, 0, MOVE_CURSOR | MOVE_ALIGNED | MOVE_RELATIVE);
    frame_cursor(wp);
  }
  if (wp->w_flags == 0) return;
  move_pos(wp, 0, MOVE_TOP | MOVE_ALIGNED | MOVE_RELATIVE);
  move_pos(wp, 0, MOVE_CURSOR | MOVE_ALIGNED | MOVE_RELATIVE);
  if (!(wp->w_flags & UPD_KEEP_TOP)) frame_cursor(wp);
  int crow = cursor_row(wp) - wp->w_top_row;

  uint8_t f = wp->w_flags & ~UPD_MODE;
  if (f == UPD_LINE) {
    redraw_row(wp, crow);
  } else if (f == UPD_TAIL) {
    for (int row = crow; row < wp->w_rows; ++row) redraw_row(wp, row);
  } else if (f & (UPD_LINE | UPD_ALL)) {
    for (int row = 0; row < wp->w_rows; ++row) redraw_row(wp, row);
  }
  if (wp->w_flags & (UPD_ALL | UPD_TAIL | UPD_MODE)) draw_mode_line(wp);
  wp->w_flags = 0;
}

}  // namespace

bool vt_open() {
  int rows = term_rows;
  screen_block = static_cast<VIDEO*>(std::malloc(sizeof(VIDEO) * rows * 2));
  vscreen = static_cast<VIDEO**>(std::malloc(sizeof(VIDEO*) * rows));
  pscreen = static_cast<VIDEO**>(std::malloc(sizeof(VIDEO*) * rows));
  if (screen_block == nullptr || vscreen == nullptr || pscreen == nullptr) {
    vt_close();
    return false;
  }
  for (int r = 0; r < rows; ++r) {
    vscreen[r] = &screen_block[r];
    pscreen[r] = &screen_block[rows + r];
    clear_video(vscreen[r]);
    clear_video(pscreen[r]);
  }
  clear_video(&blank_row);
  return true;
}

void vt_close() {
  std::free(screen_block);
  std::free(vscreen);
  std::free(pscreen);
  screen_block = nullptr;
  vscreen = pscreen = nullptr;
}

void vt_move(int row, int column) {
  vt_row = row;
  vt_col = column;
}

void vt_put(int c) {
  int width = row_width();
  VIDEO* vp = vscreen[vt_row];
  if (vt_col >= width) {
    vp->v_text[width - 1] = '$';
    return;
  }
  char form[VISIBLE_FORM_MAX];
  const int n = visible_form(c, form);
  if (n > 1) {
    for (int i = 0; i < n; ++i) vt_put(static_cast<unsigned char>(form[i]));
    return;
  }
  vp->v_text[vt_col++] = form[0];
}

int visible_form(int byte, char* out) {
  const unsigned c = static_cast<unsigned>(byte) & 0xFF;
  if (c < 0x20 || c == 0x7F) {
    out[0] = '^';
    out[1] = static_cast<char>(c ^ 0x40);
    return 2;
  }
  if (c >= 0x80) {
    out[0] = '\\';
    out[1] = 'x';
    out[2] = "0123456789ABCDEF"[c >> 4];
    out[3] = "0123456789ABCDEF"[c & 0x0F];
    return 4;
  }
  out[0] = static_cast<char>(c);
  return 1;
}

void vt_erase_rest() {
  int width = row_width();
  VIDEO* vp = vscreen[vt_row];
  for (; vt_col < width; ++vt_col) vp->v_text[vt_col] = ' ';
}

int cursor_row(const WINDOW* wp) {
  address_t cur = cursor_address(wp);
  address_t top = position_address(wp->w_top_line, wp->w_top_offset);
  const address_t d = address_difference(cur, top);
  const uint64_t rows = address_number(d) / wp->w_layout->r_bytes;
  int row = static_cast<int>(static_cast<address_bits_t>(static_cast<address_bits_t>(wp->w_top_row) + rows));
  // The unsigned quotient of a cursor above the top is a large row, so the
  // addresses tell which side of the window the cursor is on.
  const bool above = d < 0;
  if (above || rows > static_cast<uint64_t>(wp->w_rows)) {
    term_flush();
    std::fputs(above ? "ERROR: row less than zero\n" : "ERROR: row greater then window size\n", stdout);
    std::fflush(stdout);
    echo_line_written();  // the text may have landed on the echo line
  }
  return row;
}

int cursor_column(const WINDOW* wp) {
  const ROWLAYOUT* lp = wp->w_layout;
  uint32_t a = static_cast<uint32_t>(cursor_address(wp)) -
               static_cast<uint32_t>(wp->w_shift);
  uint32_t unit = ((a & ~static_cast<uint32_t>(lp->r_size)) % lp->r_bytes) / lp->r_unit_bytes;
  if (lp->r_type == TEXT) return text_cursor_column(wp, static_cast<int>(unit));
  return lp->r_columns[unit] + address_widening(wp) + wp->w_unit_char;
}

void update_screen() {
  progress_send_held();  // a long operation's last word comes before the redraw
  for (WINDOW* wp = window_list; wp != nullptr; wp = wp->w_next) update_window(wp);
  mark_rows();

  if (screen_too_small) {
    show_size_notice();
    return;
  }
  if (size_notice_shown) {
    size_notice_shown = false;
    full_redraw = true;  // the notice goes, everything comes back
  }
  if (full_redraw) {
    full_redraw = false;
    echo_line_in_use = 0;
    term_move(0, 0);
    term_color(COLOR_NORMAL);  // the erase must not paint the screen in standout
    term_erase_screen();
    for (int r = 0; r < term_rows; ++r) {
      send_row(vscreen[r], &blank_row, r);
      copy_to_physical(r);
    }
  } else {
    for (int r = 0; r < term_rows; ++r) {
      if (vscreen[r]->v_flags & VFCHANGED) {
        send_row(vscreen[r], pscreen[r], r);
        copy_to_physical(r);
      }
    }
  }

  int col = cursor_column(current_window);
  if (col >= term_cols) col = term_cols - 1;  // a 128-column list row on a narrow screen
  term_move(cursor_row(current_window), col);
  term_flush();
}

void echo_message(const char* text) {
  progress_forget_held();  // this text replaces it on the terminal
  int r = term_rows - 1;
  VIDEO* vp = vscreen[r];
  vp->v_color = COLOR_NORMAL;
  vp->v_flags |= VFCHANGED;
  echo_line_in_use = 1;
  int n = 0;
  char form[VISIBLE_FORM_MAX];
  for (const char* p = text; *p != '\0' && n < ROW_WIDTH; ++p) {
    const int k = visible_form(static_cast<unsigned char>(*p), form);
    for (int i = 0; i < k && n < ROW_WIDTH; ++i) vp->v_text[n++] = form[i];
  }
  std::memset(vp->v_text + n, ' ', static_cast<size_t>(ROW_WIDTH - n));
  std::memset(vp->v_attr, 0, ROW_WIDTH);
  if (screen_too_small) return;  // shown with everything once the terminal grows
  // Only what differs from the terminal's image: whatever writes the row
  // behind the image's back says so through echo_line_written.
  send_row(vp, pscreen[r], r);
  copy_to_physical(r);
  term_flush();
  if (echo_message_sent != nullptr) echo_message_sent(text);
}

void echo_line_written() {
  // No message holds a NUL, so every column differs from this image.
  std::memset(pscreen[term_rows - 1]->v_text, '\0', ROW_WIDTH);
}

void display_close() {
  term_color(COLOR_NORMAL);
  term_move(term_rows - 1, 0);
  term_erase_line();
  term_stop();
  term_flush();
  term_close();
}
