// How the current window changes the buffer it shows, the buffer list in a
// window, and clearing and deleting buffers with their questions.
#include <cstring>

#include "buffers/buffers.h"
#include "core/core.h"
#include "data/data.h"
#include "display/display.h"
#include "windows/window.h"

namespace {

// Only the high four bits of r_type tell the layout's kind here; a window without a layout is not
// TEXT.
bool is_text_layout(const WINDOW* wp) {
  return wp->w_layout != nullptr && (wp->w_layout->r_type & 0xF0) == TEXT;
}

bool shown_in_window(const BUFFER* bp) {
  for (WINDOW* wp = window_list; wp != nullptr; wp = wp->w_next)
    if (wp->w_buffer == bp) return true;
  // The current window is tested on its own as well, so the answer doesn't depend on its being
  // linked in window_list.
  return current_window != nullptr && current_window->w_buffer == bp;
}

}  // namespace

// Longer than any buffer name a reply can give, so never a name.
const char* const LIST_BUFFER_NAME = "\x01<the buffer list>";

void leave_current_buffer() {
  WINDOW* wp = current_window;
  // The layout is changed while the window still shows the list, before leave_buffer takes it off.
  if (current_buffer == list_buffer && is_text_layout(wp)) {
    display_bytes(0, 1, KEY_NONE);
    display_hex(0, 1, KEY_NONE);
  }
  leave_buffer(wp);
}

void show_in_current_window(BUFFER* bp) {
  current_buffer = bp;
  show_buffer(current_window, bp);
}

void show_from_the_start(const BUFFER* bp) {
  LINE* first = bp->b_header->l_next;
  for (WINDOW* wp = window_list; wp != nullptr; wp = wp->w_next) {
    if (wp->w_buffer != bp) continue;
    // Top, cursor and mark are reset together, so that no window on bp keeps a line from the
    // buffer's earlier contents.
    wp->w_top_line = wp->w_dot_line = first;
    wp->w_top_offset = wp->w_dot_offset = 0;
    wp->w_unit_char = 0;
    wp->w_mark_line = nullptr;
    wp->w_mark_offset = 0;
    wp->w_flags |= UPD_ALL | UPD_MODE;
  }
}

bool switch_to_buffer(const char* target) {
  // The list buffer is taken directly, not looked up by name; strcmp also accepts a copy of the
  // special name.
  BUFFER* bp = (target == LIST_BUFFER_NAME || strcmp(target, LIST_BUFFER_NAME) == 0)
                   ? list_buffer
                   : find_buffer(target, true);
  // The target is found or made before the old buffer is left, so a failure here changes nothing
  // in the window.
  if (bp == nullptr) return false;
  leave_current_buffer();
  show_in_current_window(bp);
  if (is_text_layout(current_window)) display_hex(0, 1, KEY_NONE);
  return true;
}

bool show_list_buffer() {
  if (list_buffer->b_windows == 0) {
    WINDOW* wp = other_window();
    if (wp == nullptr) return false;
    leave_buffer(wp);
    current_window = wp;
    current_buffer = list_buffer;
    // w_buffer and the b_windows count must change together, and before show_from_the_start, which
    // picks its windows by w_buffer.
    wp->w_buffer = list_buffer;
    ++list_buffer->b_windows;
  }
  show_from_the_start(list_buffer);
  for (WINDOW* wp = window_list; wp != nullptr; wp = wp->w_next) {
    if (wp->w_buffer != list_buffer) continue;
    wp->w_shift = 0;
    wp->w_swap = 0;
    wp->w_layout = text_layout();
  }
  return true;
}

int buffer_clear(BUFFER* bp) {
  // An unchanged buffer is emptied without a question; buffers_display clears BF_CHANGED first to
  // rely on this.
  if (bp->b_flags & BF_CHANGED) {
    ANSWER answer = echo_ask_yes_no("Discard changes");
    if (answer != ANSWER_YES) return answer_result(answer);
  }
  buffer_empty(bp);
  return CMD_OK;
}

int buffer_delete(const char* name) {
  BUFFER* bp = find_buffer(name, false);
  // The save buffer is refused by name and by pointer, with the same message as an unknown name.
  if (bp == nullptr || strcmp(name, "save-buffer") == 0 || bp == save_buffer) {
    echo_message("Not found");
    return CMD_FAIL;
  }
  if (strcmp(bp->b_name, "main") == 0) {
    // "main" may go only while some other buffer is not of the save kind: beside a lone BK_SAVE
    // buffer it is refused.
    bool only_save_kind = true;
    for (BUFFER* other = buffer_list; other != nullptr; other = other->b_next)
      if (other != bp && other->b_kind != BK_SAVE) only_save_kind = false;
    if (only_save_kind) {
      echo_message("ERROR: Can't delete 'main'");
      return CMD_FAIL;
    }
  }
  bool fallback = false;
  if (bp->b_windows > 0) {
    ANSWER answer = echo_ask_yes_no("ERROR: Buffer is displayed - continue");
    if (answer != ANSWER_YES) return answer_result(answer);
    window_single(0, 1, KEY_NONE);
    if (bp == current_buffer) {
      change_to_next_buffer(0, 1, KEY_NONE);
      // change_to_next_buffer returns CMD_OK even when it finds nothing to step to, so
      // current_buffer is tested instead of the result.
      if (current_buffer == bp) fallback = true;  // no other buffer could be shown
    }
  }
  int r = buffer_clear(bp);
  if (r != CMD_OK) {
    // With fallback set the current window never left bp, so there is nothing to switch back to.
    if (!fallback) switch_to_buffer(bp->b_name);
    return r;
  }
  // bp has been emptied but is still in the current window, which must move to another buffer
  // before the block is freed.
  if (fallback) switch_to_buffer("main");
  // Still on screen (no "main" could be made, or a window was not given up):
  // freeing it now would leave a window on freed blocks.
  if (shown_in_window(bp)) return CMD_FAIL;
  buffer_free(bp);
  if (fallback) update_screen();
  refresh_list_if_shown();
  return CMD_OK;
}
