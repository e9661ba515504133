// The region commands: deleting, copying and yanking through the save
// buffer, saving a region into a named buffer, and interleaving or dealing
// out bytes across the windows on the screen.
#include "buffers/buffers.h"
#include "edit/regions.h"

#include <cstdio>
#include <cstring>

#include "core/core.h"
#include "data/data.h"
#include "display/display.h"
#include "edit/edit.h"
#include "windows/window.h"

namespace {

constexpr const char* DESTINATION_REFUSED = "Destination buffer must be empty and modifiable";

// The long loops show their progress whenever the count of bytes done so
// far has these bits clear: after bytes 1, 257, 1025, 1281, 2049, ...
constexpr uint32_t PROGRESS_MASK = 0x2FF;
constexpr uint32_t PROGRESS_GAP_MAX = 0x300;  // the longest stretch between two points

bool progress_point(uint64_t done_before) { return (done_before & PROGRESS_MASK) == 0; }

bool buffer_empty(const BUFFER* bp) { return buffer_end_address(bp) == bp->b_header->l_address; }

void set_current(WINDOW* wp) {
  current_window = wp;
  current_buffer = wp->w_buffer;
}

void show_progress(address_t at) {
  progress_show("Processing at %s, Hit Ctl-G to quit.", address_number(at));
}

// The stop test of a progress point; any key but Ctl-G is dropped. The
// windows are reframed first, as the screen then stands.
bool stop_requested() {
  if (!progress_key_waiting()) return false;
  frame_all_windows();
  return progress_take_key();
}

void refresh_save_buffer_view() {
  if (save_buffer->b_windows > 0) show_save_buf(0, 1, KEY_NONE);
}

// A command that collects bytes in the save buffer starts it afresh unless
// the previous command collected too. A region of the save buffer itself is
// never cleared from under the command.
void start_collecting() {
  if (!(last_command_flags & CFLAG_KILL) && current_buffer != save_buffer) buffer_clear(save_buffer);
  this_command_flags |= CFLAG_KILL;
}

// ---- Inserting the bytes of the n-way commands in runs ----------------------
//
// combine and split put one byte at a time at the end of a destination. A
// byte that is sure to fit into the room left in the destination's last
// block waits here instead, and the waiting bytes go in with one run per
// destination before anything looks at the destinations again. Since a
// waiting byte cannot fail to go in, and no other window sees its buffer,
// the outcome is that of inserting every byte at once, failures included.

constexpr uint32_t DEFER_CAPACITY = 4096;
constexpr int DEFER_WINDOWS = 64;  // more than a screen of 127 rows can hold

struct DEFERRED_INSERTS {
  int windows;
  WINDOW* window[DEFER_WINDOWS];
  uint32_t pending[DEFER_WINDOWS];
  uint32_t count;
  uint8_t target[DEFER_CAPACITY];  // index into window[]
  uint8_t byte[DEFER_CAPACITY];
};

DEFERRED_INSERTS deferred;
uint8_t run_bytes[DEFER_CAPACITY];

void defer_reset() {
  deferred.windows = 0;
  deferred.count = 0;
}

int defer_slot(WINDOW* wp) {
  for (int d = 0; d < deferred.windows; ++d)
    if (deferred.window[d] == wp) return d;
  if (deferred.windows == DEFER_WINDOWS) return -1;
  deferred.window[deferred.windows] = wp;
  deferred.pending[deferred.windows] = 0;
  return deferred.windows++;
}

// The waiting bytes go in, one run per destination. The current window
// stays what it was.
bool defer_flush() {
  if (deferred.count == 0) return true;
  WINDOW* keep = current_window;
  bool ok = true;
  for (int d = 0; d < deferred.windows; ++d) {
    if (deferred.pending[d] == 0) continue;
    uint32_t n = 0;
    for (uint32_t i = 0; i < deferred.count; ++i)
      if (deferred.target[i] == d) run_bytes[n++] = deferred.byte[i];
    set_current(deferred.window[d]);
    if (!insert_run(run_bytes, n)) ok = false;
  }
  set_current(keep);
  defer_reset();
  return ok;
}

// A byte for wp may wait when wp's cursor follows the bytes to the end of
// the buffer's last block (a byte grid, no other window on the buffer) and
// that block has room for it after the bytes already waiting.
bool may_defer(const WINDOW* wp, uint32_t waiting) {
  const BUFFER* bp = wp->w_buffer;
  const LINE* last = bp->b_header->l_prev;
  return wp->w_layout->r_size == 0 && wp->w_shift == 0 && bp->b_windows == 1 &&
         (bp->b_flags & BF_SIZE_LOCKED) == 0 && !is_header(last) && wp->w_dot_line == last &&
         wp->w_dot_offset == last->l_used && uint32_t{last->l_size} - last->l_used > waiting;
}

// Inserts one byte at the cursor of the destination wp, as insert_bytes
// with wp current would. On failure wp is left current.
bool insert_into(WINDOW* wp, uint8_t value) {
  if (deferred.count == DEFER_CAPACITY && !defer_flush()) return false;
  int d = defer_slot(wp);
  if (d >= 0 && may_defer(wp, deferred.pending[d])) {
    deferred.target[deferred.count] = static_cast<uint8_t>(d);
    deferred.byte[deferred.count++] = value;
    ++deferred.pending[d];
    return true;
  }
  if (!defer_flush()) return false;
  WINDOW* keep = current_window;
  set_current(wp);
  if (!insert_bytes(1, value)) return false;
  set_current(keep);
  return true;
}

// A progress point of the n-way commands: true when Ctl-G stops them. The
// windows are reframed with every byte in place.
bool n_way_stop(address_t shown) {
  show_progress(shown);
  if (!progress_key_waiting()) return false;
  const bool flushed = defer_flush();
  frame_all_windows();
  return progress_take_key() || !flushed;
}

// ---- yank ------------------------------------------------------------------

// The save buffer is fed to insert_feed in pieces that end at a progress
// point; the number shown is the count of bytes of this copy in place.
uint64_t yank_given;  // bytes of this copy given to the feed

bool next_yank_piece(uint8_t* out, uint32_t* length, bool* point) {
  uint32_t n = 0;
  *point = false;
  for (uint16_t c = save_buffer_next_byte(); c != 0xFFFF; c = save_buffer_next_byte()) {
    out[n++] = static_cast<uint8_t>(c);
    if (progress_point(yank_given++)) {
      *point = true;
      break;
    }
  }
  *length = n;
  return n > 0;
}

void show_yank_progress(uint64_t total) { show_progress(static_cast<address_t>(total)); }

constexpr INSERT_FEED YANK_FEED = {next_yank_piece, show_yank_progress, progress_key_waiting, stop_requested};
static_assert(PROGRESS_GAP_MAX <= INSERT_FEED_PIECE, "a yank piece ends at the next progress point");

int yank_once() {
  save_buffer_rewind();
  yank_given = 0;
  return insert_feed(YANK_FEED) ? CMD_OK : CMD_FAIL;
}

}  // namespace

// ---- Operations ------------------------------------------------------------

int region_bounds(POSITION* start, uint64_t* size) {
  const WINDOW* wp = current_window;
  if (wp->w_mark_line == nullptr) {
    echo_message("No mark in this window");
    return CMD_FAIL;
  }
  const address_t dot = cursor_address(wp);
  const address_t mark = position_address(wp->w_mark_line, wp->w_mark_offset);
  *start = dot < mark ? cursor_of(wp) : POSITION{wp->w_mark_line, wp->w_mark_offset};
  *size = address_number(dot < mark ? address_difference(mark, dot) : address_difference(dot, mark));
  return CMD_OK;
}

void frame_all_windows() {
  WINDOW* start = current_window;
  bool listed = false;
  for (const WINDOW* wp = window_list; wp != nullptr; wp = wp->w_next)
    if (wp == start) listed = true;
  // Going round a list the window is not in would never come back to it.
  if (!listed) {
    frame_cursor(start);
    return;
  }
  do {
    frame_cursor(current_window);
    change_window_forw(0, 1, KEY_NONE);
  } while (current_window != start);
}

// ---- Commands --------------------------------------------------------------

int delete_mark_to_cursor(int, arg_t, int) {
  POSITION start;
  uint64_t size;
  if (region_bounds(&start, &size) != CMD_OK) return CMD_FAIL;
  start_collecting();
  set_cursor(current_window, start);
  const bool deleted = delete_bytes(size, true);
  buffer_changed(UPD_ALL);
  refresh_save_buffer_view();
  echo_message("ok");
  return deleted ? CMD_OK : CMD_FAIL;
}

int copy_mark_to_cursor(int, arg_t, int) {
  POSITION start;
  uint64_t size;
  if (region_bounds(&start, &size) != CMD_OK) return CMD_FAIL;
  start_collecting();
  const address_t shown = cursor_address(current_window);
  LINE* lp = start.p_line;
  offset_t offset = start.p_offset;
  for (uint64_t done = 0; done < size; ++done) {
    if (!settle(lp, offset)) break;
    if (!buffer_append_byte(save_buffer, lp->l_data[offset++])) return CMD_FAIL;
    if (progress_point(done)) {
      show_progress(shown);
      if (stop_requested()) return CMD_FAIL;
    }
  }
  refresh_save_buffer_view();
  refresh_list_if_shown();
  echo_message("ok");
  return CMD_OK;
}

int yank(int, arg_t arg, int) {
  if (arg < 0) return CMD_FAIL;
  // Reading the save buffer while it grows would never end.
  if (current_buffer == save_buffer) return CMD_FAIL;
  for (arg_t copy = 0; copy < arg; ++copy)
    if (yank_once() != CMD_OK) return CMD_FAIL;
  refresh_list_if_shown();
  current_window->w_flags |= UPD_ALL;
  return CMD_OK;
}

int save_mark_to_cursor(int has_arg, arg_t arg, int key) {
  char name[BUFFER_NAME_SIZE];
  const int replied = echo_read_reply("Save in buffer: ", name, sizeof name, nullptr);
  if (replied != CMD_OK) return replied;
  // The save buffer is where the region goes first: yanking it into
  // itself would never end.
  if (std::strcmp(name, current_buffer->b_name) == 0 || find_buffer(name, false) == save_buffer) {
    echo_message("ERROR: Can't save to self!");
    return CMD_FAIL;
  }
  char back[BUFFER_NAME_SIZE];
  std::snprintf(back, sizeof back, "%s", current_buffer->b_name);
  // The list buffer has no name to be found by.
  const bool from_list = current_buffer == list_buffer;
  const int copied = copy_mark_to_cursor(has_arg, arg, key);
  if (copied != CMD_OK) return copied;
  if (!switch_to_buffer(name)) return CMD_FAIL;
  current_buffer->b_kind = BK_SAVE;
  yank(has_arg, arg, key);
  switch_to_buffer(from_list ? LIST_BUFFER_NAME : back);
  echo_message("ok");
  return CMD_OK;
}

int n_way_combine(int, arg_t, int) {
  WINDOW* const dest = current_window;
  const BUFFER* db = dest->w_buffer;
  if (!buffer_empty(db) || dest->w_next == nullptr || (db->b_flags & (BF_READ_ONLY | BF_SIZE_LOCKED))) {
    echo_message(DESTINATION_REFUSED);
    return CMD_FAIL;
  }
  defer_reset();
  uint64_t done = 0;
  change_window_forw(0, 1, KEY_NONE);
  for (;;) {
    WINDOW* source = current_window;
    if (source == dest) {
      change_window_forw(0, 1, KEY_NONE);
      continue;
    }
    // The byte under the cursor, read after the step (which may reach the end).
    LINE* line = source->w_dot_line;
    offset_t offset = source->w_dot_offset;
    const address_t a = cursor_address(source);
    uint8_t value = 0;
    if (!move_pos(source, 1, MOVE_CURSOR | MOVE_UNALIGNED | MOVE_RELATIVE) && cursor_address(source) == a) break;
    source->w_flags |= UPD_MODE;  // its mode line shows the cursor's address
    if (settle(line, offset)) value = line->l_data[offset];
    if (!insert_into(dest, value)) {
      frame_all_windows();
      return CMD_FAIL;
    }
    if (progress_point(done) && n_way_stop(a)) return CMD_FAIL;
    ++done;
    change_window_forw(0, 1, KEY_NONE);
  }
  if (!defer_flush()) {
    frame_all_windows();
    return CMD_FAIL;
  }
  frame_all_windows();
  echo_message("ok");
  return CMD_OK;
}

int n_way_split(int, arg_t, int) {
  WINDOW* const source = current_window;
  // Every other window must take bytes. With the source alone on the
  // screen its own buffer is the one examined.
  change_window_forw(0, 1, KEY_NONE);
  do {
    const BUFFER* bp = current_buffer;
    if (!buffer_empty(bp) || (bp->b_flags & (BF_READ_ONLY | BF_SIZE_LOCKED))) {
      echo_message(DESTINATION_REFUSED);
      return CMD_FAIL;
    }
    buffer_changed(UPD_ALL);
    change_window_forw(0, 1, KEY_NONE);
  } while (current_window != source);

  const address_t end = buffer_end_address(source->w_buffer);
  defer_reset();
  uint64_t done = 0;
  change_window_forw(0, 1, KEY_NONE);
  for (;;) {
    WINDOW* dest = current_window;
    if (dest == source) {
      // No destination at all (an empty source alone): nothing to deal out.
      if (window_list->w_next == nullptr) break;
      change_window_forw(0, 1, KEY_NONE);
      continue;
    }
    LINE* line = source->w_dot_line;
    offset_t offset = source->w_dot_offset;
    if (cursor_address(source) == end || !settle(line, offset)) break;
    const uint8_t value = line->l_data[offset];
    if (!insert_into(dest, value)) {
      frame_all_windows();
      return CMD_FAIL;
    }
    if (progress_point(done) && n_way_stop(cursor_address(source))) return CMD_FAIL;
    ++done;
    source->w_flags |= UPD_MODE;  // its mode line shows the cursor's address
    if (!move_pos(source, 1, MOVE_CURSOR | MOVE_UNALIGNED | MOVE_RELATIVE)) break;
    change_window_forw(0, 1, KEY_NONE);
  }
  if (!defer_flush()) {
    frame_all_windows();
    return CMD_FAIL;
  }
  frame_all_windows();
  echo_message("ok");
  return CMD_OK;
}
