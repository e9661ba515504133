// Buffers: the buffer list, the list buffer and the save buffer, and how a
// window changes the buffer it shows.
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/core.h"
#include "data/data.h"
#include "data/internal.h"
#include "windows/window.h"

BUFFER* buffer_list = nullptr;
BUFFER* list_buffer = nullptr;

namespace {

// The save buffer and its header live for the whole run.
LINE save_header = {&save_header, &save_header, 0, 0, 0};
BUFFER save_record = {};

void set_name(char* field, const char* name, size_t size) {
  strncpy(field, name, size - 1);
  field[size - 1] = '\0';
}

// An empty buffer's fields: kind, saved positions on its header, no flags.
void init_buffer(BUFFER* bp, LINE* header, const char* name) {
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
}

bool is_text_layout(const WINDOW* wp) {
  return wp->w_layout != nullptr && (wp->w_layout->r_type & 0xF0) == TEXT;
}

bool shown_in_window(const BUFFER* bp) {
  for (WINDOW* wp = window_list; wp != nullptr; wp = wp->w_next)
    if (wp->w_buffer == bp) return true;
  return current_window != nullptr && current_window->w_buffer == bp;
}

void unlink_buffer(BUFFER* bp) {
  for (BUFFER** link = &buffer_list; *link != nullptr; link = &(*link)->b_next) {
    if (*link == bp) {
      *link = bp->b_next;
      return;
    }
  }
}

}  // namespace

BUFFER* save_buffer = &save_record;

// Longer than any buffer name a reply can give, so never a name.
const char* const LIST_BUFFER_NAME = "\x01<the buffer list>";

BUFFER* buffer_create(const char* name) {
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

int buffer_clear(BUFFER* bp) {
  if (bp->b_flags & BF_CHANGED) {
    ANSWER answer = data_ui.ask_yes_no("Discard changes");
    if (answer != ANSWER_YES) return answer_result(answer);
  }
  bp->b_flags &= static_cast<uint8_t>(~BF_CHANGED);
  LINE* header = bp->b_header;
  while (!is_header(header->l_next)) line_free(header->l_next);
  bp->b_dot_line = header;
  bp->b_dot_offset = 0;
  bp->b_unit_char = 0;
  bp->b_mark_line = nullptr;
  bp->b_mark_offset = 0;
  return CMD_OK;
}

int buffer_delete(const char* name) {
  BUFFER* bp = find_buffer(name, false);
  if (bp == nullptr || strcmp(name, "save-buffer") == 0 || bp == save_buffer) {
    data_ui.message("Not found");
    return CMD_FAIL;
  }
  if (strcmp(bp->b_name, "main") == 0) {
    bool only_save_kind = true;
    for (BUFFER* other = buffer_list; other != nullptr; other = other->b_next)
      if (other != bp && other->b_kind != BK_SAVE) only_save_kind = false;
    if (only_save_kind) {
      data_ui.message("ERROR: Can't delete 'main'");
      return CMD_FAIL;
    }
  }
  bool fallback = false;
  if (bp->b_windows > 0) {
    ANSWER answer = data_ui.ask_yes_no("ERROR: Buffer is displayed - continue");
    if (answer != ANSWER_YES) return answer_result(answer);
    data_ui.window_single();
    if (bp == current_buffer) {
      data_ui.next_buffer();
      if (current_buffer == bp) fallback = true;  // no other buffer could be shown
    }
  }
  int r = buffer_clear(bp);
  if (r != CMD_OK) {
    if (!fallback) switch_to_buffer(bp->b_name);
    return r;
  }
  if (fallback) switch_to_buffer("main");
  // Still on screen (no "main" could be made, or a window was not given up):
  // freeing it now would leave a window on freed blocks.
  if (shown_in_window(bp)) return CMD_FAIL;
  free(bp->b_header);
  unlink_buffer(bp);
  delete bp;
  if (fallback) data_ui.update_screen();
  refresh_list_if_shown();
  return CMD_OK;
}

void refresh_list_if_shown() {
  if (list_buffer != nullptr && list_buffer->b_windows > 0 && list_buffer->b_kind == BK_LIST)
    data_ui.list_refresh();
}

bool switch_to_buffer(const char* target) {
  BUFFER* bp = (target == LIST_BUFFER_NAME || strcmp(target, LIST_BUFFER_NAME) == 0)
                   ? list_buffer
                   : find_buffer(target, true);
  if (bp == nullptr) return false;
  WINDOW* wp = current_window;
  if (current_buffer == list_buffer && is_text_layout(wp)) {
    // Leave the list in the byte-wise HEX layout.
    data_ui.display_bytes();
    data_ui.display_hex();
  }
  leave_buffer(wp);
  current_buffer = bp;
  show_buffer(wp, bp);
  if (is_text_layout(wp)) data_ui.display_hex();
  return true;
}

void leave_buffer(const WINDOW* wp) {
  BUFFER* bp = wp->w_buffer;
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
  ++bp->b_windows;
  frame_cursor(wp);
}

void copy_positions(WINDOW* to, const WINDOW* from) {
  set_cursor(to, cursor_of(from));
  to->w_unit_char = from->w_unit_char;
  set_position(to->w_mark_line, to->w_mark_offset, {from->w_mark_line, from->w_mark_offset});
}

bool show_list_buffer() {
  if (list_buffer->b_windows == 0) {
    WINDOW* wp = data_ui.other_window();
    if (wp == nullptr) return false;
    leave_buffer(wp);
    current_window = wp;
    current_buffer = list_buffer;
    wp->w_buffer = list_buffer;
    ++list_buffer->b_windows;
  }
  LINE* first = list_buffer->b_header->l_next;
  const ROWLAYOUT* text = data_ui.text_layout();
  for (WINDOW* wp = window_list; wp != nullptr; wp = wp->w_next) {
    if (wp->w_buffer != list_buffer) continue;
    wp->w_top_line = wp->w_dot_line = first;
    wp->w_top_offset = wp->w_dot_offset = 0;
    wp->w_unit_char = 0;
    wp->w_mark_line = nullptr;
    wp->w_mark_offset = 0;
    wp->w_shift = 0;
    wp->w_swap = 0;
    if (text != nullptr) wp->w_layout = text;
    wp->w_flags |= UPD_ALL | UPD_MODE;
  }
  return true;
}

bool list_append_row(const char* text) {
  constexpr uint32_t ROW = 128;
  LINE* lp = line_alloc(ROW);
  if (lp == nullptr) return false;
  size_t length = strnlen(text, ROW);
  memcpy(lp->l_data, text, length);
  memset(lp->l_data + length, ' ', ROW - length);
  lp->l_used = ROW;
  buffer_append_block(list_buffer, lp);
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
  if (++offset >= line->l_used) {
    line = line->l_next;
    offset = 0;
  }
  return byte;
}
