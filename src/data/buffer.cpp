// Buffers: the buffer list, the list buffer and the save buffer, and how a
// window leaves a buffer and shows another.
#include <cstdlib>
#include <cstring>
#include <new>

#include "data/data.h"
#include "data/internal.h"
#include "windows/window.h"

// Keeps the buffers on a singly linked list and carries cursor and mark between windows and
// buffers. While a window shows a buffer, the live positions are the window's. leave_buffer stores
// them in the buffer when its last window goes, and show_buffer takes them from there or from
// another window. The save buffer uses the same saved cursor as the read position for drawing its
// bytes out one by one. save_buffer_init has to run before that, since until then its record is
// zeroed and has no header.
BUFFER* buffer_list = nullptr;
BUFFER* list_buffer = nullptr;

namespace {

// The save buffer and its header live for the whole run.
LINE save_header = {&save_header, &save_header, 0, 0, 0};
BUFFER save_record = {};

void set_name(char* field, const char* name, size_t size) {
  strncpy(field, name, size - 1);
  // strncpy writes no NUL when the name fills the field. In the 13 bytes of b_name, a 15-character
  // name keeps its first 12.
  field[size - 1] = '\0';
}

// An empty buffer's fields: kind, saved positions on its header, no flags.
void init_buffer(BUFFER* bp, LINE* header, const char* name) {
  // Linked to itself both ways, the header is a complete empty chain, so a walk that starts at
  // l_next stops at once.
  header->l_next = header->l_prev = header;
  header->l_address = 0;
  header->l_used = 0;
  header->l_size = 0;
  bp->b_kind = BK_ORDINARY;
  bp->b_next = nullptr;
  bp->b_dot_line = header;
  bp->b_dot_offset = 0;
  bp->b_unit_char = 0;
  bp->b_mark_line = nullptr;
  bp->b_mark_offset = 0;
  bp->b_header = header;
  bp->b_windows = 0;
  bp->b_flags = 0;
  bp->b_file_size = 0;
  bp->b_file_name[0] = '\0';
  set_name(bp->b_name, name, sizeof bp->b_name);
  bp->b_history = nullptr;
  bp->b_changes = nullptr;
}

void unlink_buffer(BUFFER* bp) {
  // link is the pointer that leads to the buffer, so the head of the list needs no case of its
  // own. A buffer that is not on the list changes nothing.
  for (BUFFER** link = &buffer_list; *link != nullptr; link = &(*link)->b_next) {
    if (*link == bp) {
      *link = bp->b_next;
      return;
    }
  }
}

}  // namespace

BUFFER* save_buffer = &save_record;

BUFFER* buffer_create(const char* name) {
  // The new record's fields hold no defined values until init_buffer sets them, so a field added
  // to BUFFER needs a line there too.
  BUFFER* bp = allocation_refused() ? nullptr : new (std::nothrow) BUFFER;
  if (bp == nullptr) {
    data_ui.wait_abort("ERROR: Cannot allocate BUFFER block");
    return nullptr;
  }
  LINE* header = line_alloc(0);
  if (header == nullptr) {
    delete bp;
    return nullptr;
  }
  init_buffer(bp, header, name);
  // Has to follow init_buffer, which sets b_history to null and would lose a history made earlier.
  history_start(bp);
  return bp;
}

BUFFER* find_buffer(const char* name, bool create) {
  for (BUFFER* bp = buffer_list; bp != nullptr; bp = bp->b_next)
    if (strcmp(bp->b_name, name) == 0) return bp;
  if (!create) return nullptr;
  BUFFER* bp = buffer_create(name);
  if (bp != nullptr) {
    bp->b_next = buffer_list;
    buffer_list = bp;
  }
  return bp;
}

void buffer_empty(BUFFER* bp) {
  bp->b_flags &= static_cast<uint8_t>(~BF_CHANGED);
  LINE* header = bp->b_header;
  while (!is_header(header->l_next)) line_free(header->l_next);
  // The saved positions may have named blocks that are now gone, so they return to the header.
  bp->b_dot_line = header;
  bp->b_dot_offset = 0;
  bp->b_unit_char = 0;
  bp->b_mark_line = nullptr;
  bp->b_mark_offset = 0;
  history_start(bp);
}

void buffer_free(BUFFER* bp) {
  // Only the header is freed here, so the data blocks must already be gone. The record itself goes
  // last, because unlink_buffer still reads its b_next.
  free(bp->b_header);
  history_free(bp);
  unlink_buffer(bp);
  delete bp;
}

void refresh_list_if_shown() {
  if (list_buffer != nullptr && list_buffer->b_windows > 0 && list_buffer->b_kind == BK_LIST)
    data_ui.list_refresh();
}

void leave_buffer(const WINDOW* wp) {
  BUFFER* bp = wp->w_buffer;
  // The test keeps the unsigned count from wrapping from 0 to 255.
  if (bp->b_windows > 0) --bp->b_windows;
  if (bp->b_windows != 0) return;
  set_position(bp->b_dot_line, bp->b_dot_offset, cursor_of(wp));
  bp->b_unit_char = wp->w_unit_char;
  set_position(bp->b_mark_line, bp->b_mark_offset, {wp->w_mark_line, wp->w_mark_offset});
}

void show_buffer(WINDOW* wp, BUFFER* bp) {
  WINDOW* other = nullptr;
  if (bp->b_windows != 0)
    for (WINDOW* w = window_list; w != nullptr && other == nullptr; w = w->w_next)
      if (w != wp && w->w_buffer == bp) other = w;
  wp->w_buffer = bp;
  set_position(wp->w_top_line, wp->w_top_offset, {bp->b_header, 0});
  wp->w_flags |= UPD_KEEP_TOP | UPD_ALL | UPD_MODE;
  if (other != nullptr) {
    copy_positions(wp, other);
  } else {
    set_cursor(wp, {bp->b_dot_line, bp->b_dot_offset});
    wp->w_unit_char = 0;
    set_position(wp->w_mark_line, wp->w_mark_offset, {bp->b_mark_line, bp->b_mark_offset});
  }
  // The count of the buffer shown before is not lowered here; that takes a leave_buffer call
  // before w_buffer is replaced.
  ++bp->b_windows;
  frame_cursor(wp);
}

void copy_positions(WINDOW* to, const WINDOW* from) {
  set_cursor(to, cursor_of(from));
  to->w_unit_char = from->w_unit_char;
  set_position(to->w_mark_line, to->w_mark_offset, {from->w_mark_line, from->w_mark_offset});
}

bool list_append_row(const char* text) {
  constexpr uint32_t ROW = 128;
  LINE* lp = line_alloc(ROW);
  if (lp == nullptr) return false;
  size_t length = strnlen(text, ROW);
  memcpy(lp->l_data, text, length);
  // Each row fills its block: a text of 40 characters gets 88 spaces, and one longer than 128 is
  // cut.
  memset(lp->l_data + length, ' ', ROW - length);
  lp->l_used = ROW;
  buffer_append_block(list_buffer, lp);
  // Only the first row moves the saved cursor off the header; later rows leave it there.
  if (list_buffer->b_dot_line == list_buffer->b_header) {
    list_buffer->b_dot_line = lp;
    list_buffer->b_dot_offset = 0;
  }
  return true;
}

bool any_buffer_changed() {
  for (BUFFER* bp = buffer_list; bp != nullptr; bp = bp->b_next)
    if (bp->b_flags & BF_CHANGED) return true;
  return false;
}

// ---- The save buffer -------------------------------------------------------

void save_buffer_init() {
  // Runs once: with the record already last in the list, the walk below would end at its own
  // b_next and link it to itself.
  init_buffer(&save_record, &save_header, "save-buffer");
  save_record.b_kind = BK_SAVE;
  save_record.b_flags = BF_READ_ONLY;
  save_buffer = &save_record;
  BUFFER** link = &buffer_list;
  while (*link != nullptr) link = &(*link)->b_next;
  *link = save_buffer;
}

void save_buffer_rewind() {
  save_buffer->b_dot_line = save_buffer->b_header->l_next;
  save_buffer->b_dot_offset = 0;
  save_buffer->b_flags = BF_READ_ONLY;
}

uint16_t save_buffer_next_byte() {
  LINE*& line = save_buffer->b_dot_line;
  offset_t& offset = save_buffer->b_dot_offset;
  while (!is_header(line) && offset >= line->l_used) {
    line = line->l_next;
    offset = 0;
  }
  if (is_header(line)) return 0xFFFF;
  uint8_t byte = line->l_data[offset];
  // Steps on at once after a block's last byte: with 3 bytes in use, reading offset 2 leaves the
  // position at offset 0 of the next block.
  if (++offset >= line->l_used) {
    line = line->l_next;
    offset = 0;
  }
  return byte;
}
