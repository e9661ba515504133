// The commands on whole buffers: showing, stepping through, deleting,
// renaming and size-locking them, inserting one into another, and the
// buffer list with the action on its rows.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "buffers/buffers.h"
#include "core/core.h"
#include "data/data.h"
#include "display/display.h"
#include "edit/edit.h"
#include "files/files.h"
#include "windows/window.h"

namespace {

// A reply of this size holds a buffer name: 12 characters and the NUL.
constexpr int NAME_REPLY_SIZE = BUFFER_NAME_SIZE;

constexpr uint32_t YANK_PROGRESS_EVERY = 2048;

// The columns of a buffer-list row.
constexpr int LIST_NAME_COLUMN = 13;
constexpr int LIST_FILE_COLUMN = 25;
constexpr int LIST_ROW_END = 127;   // a file name ends before this column
constexpr int LIST_ROW_MIN = 80;    // shorter rows are padded to this width
constexpr int LIST_ROW_SIZE = 128;  // the bytes of one row

bool in_buffer_list(const BUFFER* target) {
  for (BUFFER* bp = buffer_list; bp != nullptr; bp = bp->b_next)
    if (bp == target) return true;
  return false;
}

int buffer_count() {
  int n = 0;
  for (BUFFER* bp = buffer_list; bp != nullptr; bp = bp->b_next) ++n;
  return n;
}

// The list's own kinds and the save kind are not stepped to.
bool skipped_by_next(const BUFFER* bp) {
  return bp->b_kind == BK_SAVE || bp->b_kind == BK_LIST || bp->b_kind == BK_HELP;
}

int ask_buffer_name(const char* prompt, char* reply) {
  return echo_read_reply(prompt, reply, NAME_REPLY_SIZE, nullptr);
}

// Appends text to a row under construction, never past its last column.
void row_append(char* row, int* len, const char* text, int limit) {
  while (*text != '\0' && *len < limit) row[(*len)++] = *text++;
  row[*len] = '\0';
}

void row_pad(char* row, int* len, int column) {
  while (*len < column) row[(*len)++] = ' ';
  row[*len] = '\0';
}

// One row of the list: flags, size in hex, name, and the file name when
// there is one.
void format_list_row(const BUFFER* bp, char* row) {
  char head[40];
  char changed = ' ';
  if (bp->b_flags & BF_CHANGED) changed = '*';
  else if (bp->b_flags & BF_READ_ONLY) changed = 'R';
  // A size of more than 8 digits pushes the rest of its row right.
  std::snprintf(head, sizeof head, "%c %c %8lx ", changed, (bp->b_flags & BF_NOMEM) ? '?' : ' ',
                static_cast<unsigned long>(address_number(buffer_end_address(bp))));
  int len = 0;
  row[0] = '\0';
  row_append(row, &len, head, LIST_ROW_END);
  row_append(row, &len, bp->b_name, LIST_ROW_END);
  row_append(row, &len, "  ", LIST_ROW_END);
  if (bp->b_file_name[0] != '\0') {
    row_pad(row, &len, LIST_FILE_COLUMN);
    row_append(row, &len, bp->b_file_name, LIST_ROW_END);
  }
  row_pad(row, &len, LIST_ROW_MIN);
}

// The stop test of the yank: Ctl-G stops it, any other key is dropped.
// Every window is framed first, as the screen then stands.
bool stop_requested() {
  if (!progress_key_waiting()) return false;
  for (WINDOW* wp = window_list; wp != nullptr; wp = wp->w_next) frame_cursor(wp);
  return progress_take_key();
}

void show_yank_progress(uint64_t total) { progress_show("Insert %s bytes, Hit Ctl-G to quit.", total); }

// The yanked buffer is fed to insert_feed block by block (a block longer
// than a piece in several pieces). A progress point follows every block but
// the last whose running total is a multiple of 2048.
LINE* yank_block;        // the block the next piece comes from
uint32_t yank_offset;    // where in it
uint64_t yank_total;     // bytes given so far

bool next_yank_piece(uint8_t* out, uint32_t* length, bool* point) {
  if (is_header(yank_block)) return false;
  const uint32_t left = yank_block->l_used - yank_offset;
  const uint32_t n = left < INSERT_FEED_PIECE ? left : INSERT_FEED_PIECE;
  std::memcpy(out, yank_block->l_data + yank_offset, n);
  yank_offset += n;
  yank_total += n;
  *length = n;
  *point = false;
  if (yank_offset == yank_block->l_used) {
    yank_block = yank_block->l_next;
    yank_offset = 0;
    *point = !is_header(yank_block) && yank_total % YANK_PROGRESS_EVERY == 0;
  }
  return true;
}

constexpr INSERT_FEED YANK_FEED = {next_yank_piece, show_yank_progress, progress_key_waiting, stop_requested};

// The buffer name on a list row: column 13 up to the first blank, or as
// many columns further as a size of more than 8 digits took. False when the
// row has no bytes or the text is too long to be a name.
bool name_on_row(const LINE* lp, char* name) {
  if (lp->l_used == 0) return false;
  uint32_t from = LIST_NAME_COLUMN;
  while (from - 1 < lp->l_used && std::isxdigit(lp->l_data[from - 1])) ++from;
  int len = 0;
  for (uint32_t col = from; col < lp->l_used && lp->l_data[col] != ' '; ++col) {
    if (len == BUFFER_NAME_SIZE - 1) return false;
    name[len++] = static_cast<char>(lp->l_data[col]);
  }
  name[len] = '\0';
  return true;
}

// The row question, asked until it gets one of its letters; 0 when the
// user gives none.
int ask_row_action(const char* name) {
  for (;;) {
    char reply[2];
    if (echo_read_reply("%s: G(oto) or K(ill) S(ave) ", reply, sizeof reply, name) != CMD_OK) return 0;
    char c = reply[0];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c == 'G' || c == 'K' || c == 'S') return c;
  }
}

}  // namespace

int change_buffer(int, arg_t, int) {
  char name[NAME_REPLY_SIZE];
  int s = ask_buffer_name("Enter name of buffer to goto: ", name);
  if (s != CMD_OK) return s;
  return switch_to_buffer(name) ? CMD_OK : CMD_FAIL;
}

int move_to_buffer_split(int, arg_t, int) {
  char name[NAME_REPLY_SIZE];
  int s = ask_buffer_name("Enter name of buffer to goto: ", name);
  if (s != CMD_OK) return s;
  // No second window, no second view: the split's message says why.
  if (window_split(0, 1, KEY_NONE) != CMD_OK) return CMD_FAIL;
  return switch_to_buffer(name) ? CMD_OK : CMD_FAIL;
}

int change_to_next_buffer(int, arg_t, int) {
  BUFFER* start = current_buffer;
  BUFFER* bp = in_buffer_list(start) ? start : nullptr;
  // One turn: every buffer once, the current one last.
  for (int n = buffer_count(); n > 0; --n) {
    bp = (bp == nullptr || bp->b_next == nullptr) ? buffer_list : bp->b_next;
    if (bp == start) break;
    if (!skipped_by_next(bp)) {
      switch_to_buffer(bp->b_name);
      break;
    }
  }
  return CMD_OK;
}

int change_to_prev_buffer(int, arg_t, int) {
  if (buffer_list == nullptr) return CMD_FAIL;
  BUFFER* prev = buffer_list;
  if (current_buffer == buffer_list) {
    while (prev->b_next != nullptr) prev = prev->b_next;
  } else {
    // The one before the current buffer; the last when it is not listed.
    while (prev->b_next != nullptr && prev->b_next != current_buffer) prev = prev->b_next;
  }
  return switch_to_buffer(prev->b_name) ? CMD_OK : CMD_FAIL;
}

int kill_buffer(int, arg_t, int) {
  char name[NAME_REPLY_SIZE];
  int s = ask_buffer_name("Enter name of buffer to delete: ", name);
  if (s != CMD_OK) return s;
  int r = buffer_delete(name);
  // A question answered with Ctl-G deleted nothing: that is no success.
  if (r == CMD_OK) echo_message("ok");
  return r;
}

int buffers_display(int, arg_t, int) {
  // The list is rebuilt from nothing; its own changes are never worth a question.
  list_buffer->b_flags &= static_cast<uint8_t>(~BF_CHANGED);
  buffer_clear(list_buffer);
  list_buffer->b_flags |= BF_READ_ONLY;
  list_buffer->b_kind = BK_LIST;
  std::strcpy(list_buffer->b_file_name, "^");

  int result = CMD_OK;
  if (!list_append_row("S T    Size  Buffer           File") ||
      !list_append_row("- -   ------ ------           ----")) {
    result = CMD_FAIL;
  }
  for (BUFFER* bp = buffer_list; bp != nullptr && result == CMD_OK; bp = bp->b_next) {
    char row[LIST_ROW_SIZE + 1];
    format_list_row(bp, row);
    if (!list_append_row(row)) result = CMD_FAIL;
  }
  // What could be listed is shown even when a row was missing.
  if (!show_list_buffer()) return CMD_FAIL;
  return result;
}

int show_save_buf(int, arg_t, int) {
  if (save_buffer->b_windows == 0) {
    if (window_split(0, 1, KEY_NONE) != CMD_OK) return CMD_FAIL;
    switch_to_buffer("save-buffer");
    return CMD_OK;
  }
  for (WINDOW* wp = window_list; wp != nullptr; wp = wp->w_next) {
    if (wp->w_buffer == save_buffer) {
      wp->w_flags |= UPD_KEEP_TOP | UPD_ALL | UPD_MODE;
      break;
    }
  }
  return CMD_OK;
}

int buffer_set_name(int, arg_t, int) {
  char name[NAME_REPLY_SIZE];
  if (ask_buffer_name("Buffer name: ", name) == CMD_ABORT) return CMD_ABORT;
  char* blank = std::strchr(name, ' ');
  if (blank != nullptr) *blank = '\0';
  std::strcpy(current_buffer->b_name, name);
  flag_windows(current_buffer, UPD_MODE);
  refresh_list_if_shown();
  return CMD_OK;
}

int yank_buffer(int, arg_t, int) {
  char name[NAME_REPLY_SIZE];
  if (ask_buffer_name("Yank from buffer: ", name) != CMD_OK) return CMD_FAIL;
  return buffer_yank(name);
}

int buffer_yank(const char* name) {
  BUFFER* bp = find_buffer(name, false);
  if (bp == nullptr) {
    echo_message("ERROR: no such buffer");
    return CMD_FAIL;
  }
  if (std::strcmp(bp->b_name, current_buffer->b_name) == 0) {
    echo_message("ERROR: can't yank to self!");
    return CMD_FAIL;
  }
  yank_block = bp->b_header->l_next;
  yank_offset = 0;
  yank_total = 0;
  if (!insert_feed(YANK_FEED)) return CMD_FAIL;
  echo_message("ok");
  return CMD_OK;
}

int buffer_size_lock(int, arg_t, int) {
  BUFFER* bp = current_buffer;
  if (bp->b_flags & BF_SIZE_LOCKED) {
    bp->b_flags &= static_cast<uint8_t>(~BF_SIZE_LOCKED);
    echo_message("Current buffer size may be changed");
  } else {
    // Typing must overwrite once nothing may be inserted.
    if (insert_mode) insert_toggle(0, 1, KEY_NONE);
    bp->b_flags |= BF_SIZE_LOCKED;
    echo_message("Current buffer size is locked");
  }
  flag_windows(bp, UPD_MODE);  // the mode line shows the lock
  return CMD_OK;
}

int list_row_action() {
  char name[BUFFER_NAME_SIZE];
  if (!name_on_row(current_window->w_dot_line, name) || find_buffer(name, false) == nullptr) {
    echo_message("ERROR: Bad line!");
    return CMD_FAIL;
  }
  switch (ask_row_action(name)) {
    case 'G':
      switch_to_buffer(name);
      break;
    case 'K':
      buffer_delete(name);
      break;
    case 'S':
      switch_to_buffer(name);
      file_save(0, 1, KEY_NONE);
      switch_to_buffer(LIST_BUFFER_NAME);
      buffers_display(0, 1, KEY_NONE);
      break;
    default:
      return CMD_FAIL;
  }
  echo_message("");
  return CMD_OK;
}
