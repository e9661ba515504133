// LINE blocks and the byte operations: the only code that moves a buffer's
// bytes, and the repair of every position that points at them.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "data/data.h"
#include "data/internal.h"
#include "windows/window.h"

uint8_t pattern_entry_active = 0;

namespace {

// Room left in a block made by an insertion, so that typing on at that place
// does not allocate again for a while.
constexpr uint32_t INSERT_SPARE = 4096;

// After bytes go in place the cursor moves over them byte by byte, so that
// it ends behind them even in a word window, and bytes inserted one after
// another keep their order. The screen update puts the cursor back on the
// unit grid.
constexpr uint8_t INSERT_MOVE = MOVE_CURSOR | MOVE_UNALIGNED | MOVE_RELATIVE;

// Set while insert_run keeps later blocks' addresses stale; a failed
// allocation redraws the screen, which must then see true addresses.
LINE* deferred_readdress = nullptr;

// While a replace-all puts re-addressing off (readdress_defer_begin), the
// blocks of stale_buffer before stale_from have true addresses, and every
// block from stale_from on holds its true address less stale_shift. Null
// stale_from: nothing is stale.
BUFFER* stale_buffer = nullptr;
LINE* stale_from = nullptr;
address_t stale_shift = 0;

// The old one-walk re-addressing: every block after lp from lp's end on.
void readdress_rest(LINE* lp) {
  address_t a = lp->l_address + static_cast<address_t>(lp->l_used);
  for (LINE* p = lp->l_next; !is_header(p); p = p->l_next) {
    p->l_address = a;
    a += static_cast<address_t>(p->l_used);
  }
}

// Every address made true at once, for a redraw that reads them; the
// blocks from stale_from on are then stale by nothing.
void readdress_stale_now() {
  if (stale_from == nullptr) return;
  readdress_rest(stale_from->l_prev);
  stale_shift = 0;
}

// The spare room for a block that will hold `held` bytes: INSERT_SPARE, or
// less so that the block stays within what l_size can count (quib16).
uint32_t spare_for(uint64_t held) {
  if (held >= BLOCK_SIZE_MAX) return 0;
  return static_cast<uint32_t>(std::min<uint64_t>(INSERT_SPARE, BLOCK_SIZE_MAX - held));
}


// A fresh block for n inserted bytes and its spare room.
LINE* alloc_insert_block(uint32_t n) { return line_alloc(n + spare_for(n)); }

// After the bytes from offset u of lp moved to the block sp (an insertion
// that split lp): tops keep their addresses, cursors and marks their bytes.
void repair_moved_tail(LINE* lp, LINE* sp, uint32_t u) {
  for_each_window([&](WINDOW* wp) {
    if (wp->w_top_line == lp && wp->w_top_offset >= u)
      set_position(wp->w_top_line, wp->w_top_offset, {sp, static_cast<offset_t>(wp->w_top_offset - u)});
    if (wp->w_dot_line == lp && wp->w_dot_offset >= u)
      set_cursor(wp, {sp, static_cast<offset_t>(wp->w_dot_offset - u + 1)});
    if (wp->w_mark_line == lp && wp->w_mark_offset >= u)
      set_position(wp->w_mark_line, wp->w_mark_offset,
                   {sp, static_cast<offset_t>(wp->w_mark_offset - u + 1)});
  });
}

// An insertion into a full block: lp has no room for `left` bytes at offset o. The
// tail moves into a new block sp, the first byte goes into lp at the split
// point, and the cursor stands on sp's first byte. Addresses are left to the
// caller. Null when the block cannot be had (nothing changed).
LINE* split_for_insert(WINDOW* wp, LINE* lp, uint32_t o, uint32_t left, uint8_t first) {
  uint32_t moved = lp->l_used - o;
  uint64_t held = static_cast<uint64_t>(moved) + left;
  // When the tail and every byte cannot share one block (quib16), the tail
  // block gets only its spare room and the caller puts the rest in between.
  uint32_t extra = held <= BLOCK_SIZE_MAX ? left + spare_for(held) : spare_for(moved);
  LINE* sp = line_split(lp, static_cast<offset_t>(o), extra);
  if (sp == nullptr) return nullptr;
  lp->l_data[o] = first;
  lp->l_used = static_cast<blocksize_t>(o + 1);
  set_cursor(wp, {sp, 0});
  repair_moved_tail(lp, sp, o + 1);
  return sp;
}

// An insertion on a file stretch, which holds no bytes to move: the
// stretch is split at the cursor, and up to n bytes (from `bytes`, or n of
// `value`) go in at the end of an ordinary block in front of the tail: the
// block before it when that has the room, else a new one. The cursor stays
// on the tail's first byte, behind them, where a move over them leaves it;
// other cursors and marks there go to the first of them and tops keep their
// address, as at a split. The tail's address is brought up to date, the
// later blocks' are the caller's. The bytes that went in; 0 when no block
// could be had (nothing changed).
uint32_t insert_before_stretch(WINDOW* wp, uint32_t n, const uint8_t* bytes, uint8_t value) {
  LINE* tail = wp->w_dot_line;
  const offset_t o = wp->w_dot_offset;
  if (o > 0) {
    LINE* np = stretch_split(tail, o);
    if (np == nullptr) return 0;
    move_positions(tail, o, np);
    tail = np;
  }
  LINE* gap = tail->l_prev;
  uint32_t k = n;
  if (is_header(gap) || is_stretch(gap) || gap->l_used == gap->l_size) {
    // Blocks of the size an insertion makes elsewhere: a later insertion in
    // front of their bytes moves and splits no more than that.
    k = std::min<uint32_t>(n, INSERT_SPARE);
    LINE* np = alloc_insert_block(k);
    if (np == nullptr) return 0;
    np->l_address = tail->l_address;
    link_after(gap, np);
    gap = np;
  } else {
    k = std::min<uint32_t>(n, gap->l_size - gap->l_used);
  }
  const offset_t first = static_cast<offset_t>(gap->l_used);
  if (bytes != nullptr)
    memcpy(gap->l_data + first, bytes, k);
  else
    memset(gap->l_data + first, value, k);
  gap->l_used = static_cast<blocksize_t>(first + k);
  tail->l_address = gap->l_address + static_cast<address_t>(gap->l_used);
  for_each_window([&](WINDOW* w) {
    if (w->w_top_line == tail)
      set_position(w->w_top_line, w->w_top_offset,
                   w->w_top_offset < k ? POSITION{gap, static_cast<offset_t>(first + w->w_top_offset)}
                                       : POSITION{tail, static_cast<offset_t>(w->w_top_offset - k)});
    if (w != wp && w->w_dot_line == tail && w->w_dot_offset == 0) set_cursor(w, {gap, first});
    if (w->w_mark_line == tail && w->w_mark_offset == 0)
      set_position(w->w_mark_line, w->w_mark_offset, {gap, first});
  });
  return k;
}

// n bytes went in at offset o of lp, in place: every cursor and mark behind
// them in lp stays on its byte, as those in later blocks do. One at o itself
// keeps its address, as at a split. Tops keep their addresses, as at a split;
// the current window's cursor is moved over the bytes by the caller.
void shift_after_insert(LINE* lp, uint32_t o, uint32_t n) {
  for_each_window([&](WINDOW* wp) {
    if (wp->w_dot_line == lp && wp->w_dot_offset > o)
      wp->w_dot_offset = static_cast<offset_t>(wp->w_dot_offset + n);
    if (wp->w_mark_line == lp && wp->w_mark_offset > o)
      wp->w_mark_offset = static_cast<offset_t>(wp->w_mark_offset + n);
  });
}

bool has_room(const LINE* lp, uint32_t n) {
  return static_cast<uint64_t>(lp->l_used) + n <= lp->l_size;
}

// An insertion into a block with room: n bytes of value go in place at offset o. Later
// blocks are re-addressed before the cursor moves, so that the move sees the
// buffer's true end.
void insert_in_place(WINDOW* wp, LINE* lp, uint32_t o, uint32_t n, uint8_t value) {
  memmove(lp->l_data + o + n, lp->l_data + o, lp->l_used - o);
  memset(lp->l_data + o, value, n);
  lp->l_used = static_cast<blocksize_t>(lp->l_used + n);
  shift_after_insert(lp, o, n);
  readdress_from(lp);
  move_pos(wp, static_cast<address_t>(n), INSERT_MOVE);
}

// A buffer's last byte must have an address (ADDRESS_MOST at most). A
// larger insertion is reported as the block it would need being unavailable.
bool address_room(uint32_t n) {
  const int64_t end = buffer_end_address(current_buffer);
  if (static_cast<int64_t>(n) <= int64_t{ADDRESS_MOST} - end) return true;
  report_no_block(n);
  return false;
}

bool size_locked(const char* message) {
  if ((current_buffer->b_flags & BF_SIZE_LOCKED) == 0) return false;
  data_ui.message(message);
  return true;
}

}  // namespace

void report_no_block(uint32_t capacity) {
  const char* conversion = "%lX";
  if (current_window != nullptr && current_window->w_layout != nullptr &&
      current_window->w_layout->r_long_fmt != nullptr)
    conversion = current_window->w_layout->r_long_fmt;
  char format[96];
  radix_format(format, sizeof format, "ERROR: Cannot allocate %s bytes for a line", conversion);
#ifdef QUIB16
  // The 16-bit build shows the capacity as a signed 16-bit count widened to a long.
  unsigned long shown = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(capacity)));
#else
  unsigned long shown = capacity;
#endif
  char text[160];
  snprintf(text, sizeof text, format, shown);
  if (deferred_readdress != nullptr) readdress_from(deferred_readdress);
  readdress_stale_now();
  data_ui.wait_abort(text);
  if (current_buffer != nullptr) current_buffer->b_flags |= BF_NOMEM;
  if (current_window != nullptr) {
    current_window->w_flags |= UPD_MODE;
    data_ui.update_screen();
  }
}

// ---- Blocks ----------------------------------------------------------------

LINE* line_alloc(uint32_t capacity) {
  if (pattern_entry_active) {
    fputs("ERROR: new line was allocated during read pattern\n", stdout);
    fflush(stdout);
  }
  LINE* lp = nullptr;
  if (capacity <= BLOCK_SIZE_MAX && !allocation_refused())
    lp = static_cast<LINE*>(malloc(sizeof(LINE) + capacity));
  if (lp == nullptr) {
    report_no_block(capacity);
    return nullptr;
  }
  lp->l_next = lp->l_prev = lp;
  lp->l_address = 0;
  lp->l_size = static_cast<blocksize_t>(capacity);
  lp->l_used = 0;
  lp->l_data = reinterpret_cast<uint8_t*>(lp + 1);
  return lp;
}

void line_free(LINE* lp) {
  if (pattern_entry_active) {
    fputs("ERROR: line was deallocated during read pattern\n", stdout);
    fflush(stdout);
  }
  LINE* next = lp->l_next;
  for_each_window([&](WINDOW* wp) {
    if (wp->w_top_line == lp) set_position(wp->w_top_line, wp->w_top_offset, {next, 0});
    if (wp->w_dot_line == lp) set_cursor(wp, {next, 0});
    if (wp->w_mark_line == lp) set_position(wp->w_mark_line, wp->w_mark_offset, {next, 0});
  });
  auto repair_saved = [&](BUFFER* bp) {
    if (bp->b_windows != 0) return;
    if (bp->b_dot_line == lp) set_position(bp->b_dot_line, bp->b_dot_offset, {next, 0});
    if (bp->b_mark_line == lp) set_position(bp->b_mark_line, bp->b_mark_offset, {next, 0});
  };
  for (BUFFER* bp = buffer_list; bp != nullptr; bp = bp->b_next) repair_saved(bp);
  // The list buffer is in no list but keeps a saved cursor all the same.
  if (list_buffer != nullptr) repair_saved(list_buffer);
  if (lp == stale_from) stale_from = is_header(next) ? nullptr : next;
  unlink_block(lp);
  if (is_stretch(lp))
    stretch_free(lp);
  else
    free(lp);
}

LINE* line_split(LINE* lp, offset_t offset, uint32_t extra) {
  // A stretch takes no bytes: its two parts share the mapping.
  if (is_stretch(lp) && extra == 0) return stretch_split(lp, offset);
  uint32_t count = lp->l_used - offset;
  // A data block never has capacity 0: that marks the header.
  LINE* np = line_alloc(std::max<uint32_t>(count + extra, 1));
  if (np == nullptr) return nullptr;
  memcpy(np->l_data, lp->l_data + offset, count);
  lp->l_used = offset;
  np->l_used = static_cast<blocksize_t>(count);
  // The tail keeps the address it had in lp, true or stale alike.
  np->l_address = add_address(lp->l_address, static_cast<address_t>(offset));
  link_after(lp, np);
  return np;
}

void readdress_from(LINE* lp) {
  if (stale_from == nullptr) {
    readdress_rest(lp);
    return;
  }
  // Put off: only the blocks up to the first stale one, which then tells
  // how far all the stale ones are off.
  LINE* p = lp;
  for (; p->l_next != stale_from && !is_header(p->l_next); p = p->l_next)
    p->l_next->l_address = p->l_address + static_cast<address_t>(p->l_used);
  if (p->l_next != stale_from) return;  // never met: lp lay past it
  stale_shift = address_difference(p->l_address + static_cast<address_t>(p->l_used), stale_from->l_address);
}

LINE* next_block(LINE* lp) {
  LINE* next = lp->l_next;
  if (stale_from == nullptr || is_header(next)) return next;
  // From a true block the address comes out true, from a stale one stale by
  // the same amount.
  next->l_address = lp->l_address + static_cast<address_t>(lp->l_used);
  if (next == stale_from) stale_from = is_header(next->l_next) ? nullptr : next->l_next;
  return next;
}

bool readdress_defer_begin(bool deleting) {
  BUFFER* bp = current_buffer;
  WINDOW* wp = current_window;
  const address_t at = cursor_address(wp);
  // A deletion repairs every other position at or after it by its address,
  // which a stale block would give wrong: those must all lie behind.
  if (deleting) {
    bool behind = true;
    auto is_behind = [&](LINE* line, offset_t offset) {
      if (line != nullptr && position_address(line, offset) > at) behind = false;
    };
    for_each_window([&](WINDOW* w) {
      if (w->w_buffer != bp) return;
      is_behind(w->w_top_line, w->w_top_offset);
      is_behind(w->w_mark_line, w->w_mark_offset);
      if (w != wp) is_behind(w->w_dot_line, w->w_dot_offset);
    });
    if (!behind) return false;
  }
  LINE* lp = wp->w_dot_line;
  if (is_header(lp)) lp = lp->l_next;
  stale_buffer = bp;
  stale_from = is_header(lp) || is_header(lp->l_next) ? nullptr : lp->l_next;
  stale_shift = 0;
  return true;
}

void readdress_defer_end() {
  readdress_stale_now();
  stale_from = nullptr;
  stale_buffer = nullptr;
}

address_t buffer_end_address(const BUFFER* bp) {
  const LINE* last = bp->b_header->l_prev;
  const address_t end = last->l_address + static_cast<address_t>(last->l_used);
  // The last block is among the stale ones whenever there are any.
  if (bp == stale_buffer && stale_from != nullptr) return add_address(end, stale_shift);
  return end;
}

void buffer_changed(uint8_t flag) {
  BUFFER* bp = current_buffer;
  if (bp->b_windows != 1) flag = UPD_ALL;
  if ((bp->b_flags & BF_CHANGED) == 0) {
    bp->b_flags |= BF_CHANGED;
    flag |= UPD_MODE;
  }
  for_each_window([&](WINDOW* wp) {
    if (wp->w_buffer == bp) wp->w_flags |= flag;
  });
}

// ---- Insertion -------------------------------------------------------------

namespace {

bool insert_at_cursor(blocksize_t n, uint8_t value) {
  WINDOW* wp = current_window;
  LINE* lp = wp->w_dot_line;
  uint32_t o = wp->w_dot_offset;

  // An empty buffer (the cursor on the header), or the end of a full block:
  // a new block after it holds the bytes, the cursor behind them.
  if (is_header(lp) || (o >= lp->l_used && lp->l_used >= lp->l_size)) {
    LINE* np = alloc_insert_block(n);
    if (np == nullptr) return false;
    link_after(lp, np);
    memset(np->l_data, value, n);
    np->l_used = n;
    // Other positions at the end of a block left behind stand on the new bytes.
    if (!is_header(lp)) move_positions(lp, static_cast<offset_t>(lp->l_used), np);
    set_cursor(wp, {np, n});
    readdress_from(lp);
    return true;
  }

  if (has_room(lp, n)) {
    insert_in_place(wp, lp, o, n, value);
    return true;
  }

  if (is_stretch(lp)) {
    for (uint32_t done = 0; done < n;) {
      const uint32_t k = insert_before_stretch(wp, n - done, nullptr, value);
      if (k == 0) return false;
      done += k;
    }
    readdress_from(lp);
    return true;
  }

  LINE* sp = split_for_insert(wp, lp, o, n, value);
  if (sp == nullptr) return false;
  readdress_from(lp);
  uint32_t left = n - 1u;
  if (left == 0) return true;
  // The rest goes in at the start of the tail's block, which has the room.
  if (has_room(sp, left)) {
    insert_in_place(wp, sp, 0, left, value);
    return true;
  }
  // quib16: the rest would not fit beside the tail; it gets a block of its
  // own between the two, and the cursor stays on the tail's first byte.
  LINE* np = alloc_insert_block(left);
  if (np == nullptr) return false;
  link_after(lp, np);
  memset(np->l_data, value, left);
  np->l_used = static_cast<blocksize_t>(left);
  readdress_from(lp);
  return true;
}

}  // namespace

bool insert_bytes(blocksize_t n, uint8_t value) {
  if (size_locked("ERROR: This is size locked, cannot insert.")) return false;
  if (!address_room(n)) return false;
  if (n == 0) return true;
  buffer_changed(UPD_TAIL);
  // What went in is told by the size: a failure part way leaves some.
  const address_t at = cursor_address(current_window);
  const address_t end = buffer_end_address(current_buffer);
  const bool ok = insert_at_cursor(n, value);
  const auto inserted = static_cast<uint64_t>(address_difference(buffer_end_address(current_buffer), end));
  history_note_insert(at, inserted);
  changes_note_insert(at, inserted);
  return ok;
}

namespace {

// insert_run keeps every block up to the cursor's block rightly addressed
// (move_pos counts from the cursor's block). After a move from `from` to
// `to`, the blocks passed over on the way forward get their addresses;
// a move back lands on blocks that were right all along. Both directions
// are tried in step, so the cost is that of the move.
void readdress_passed(LINE* from, LINE* to) {
  if (to == from) return;
  LINE* ahead = from;
  LINE* behind = from;
  bool ahead_live = true;
  bool behind_live = true;
  while (ahead_live || behind_live) {
    if (ahead_live) {
      ahead = ahead->l_next;
      if (is_header(ahead)) {
        ahead_live = false;
      } else if (ahead == to) {
        for (LINE* p = from; p != to; p = p->l_next)
          p->l_next->l_address = p->l_address + static_cast<address_t>(p->l_used);
        return;
      }
    }
    if (behind_live) {
      behind = behind->l_prev;
      if (is_header(behind)) behind_live = false;
      else if (behind == to) return;
    }
  }
}

}  // namespace

bool insert_run(const uint8_t* bytes, uint32_t n, uint32_t* inserted) {
  if (inserted != nullptr) *inserted = 0;
  if (n == 0) return true;
  if (size_locked("ERROR: This is size locked, cannot insert.")) return false;
  if (!address_room(n)) return false;
  buffer_changed(UPD_TAIL);
  WINDOW* wp = current_window;
  BUFFER* bp = current_buffer;
  LINE* header = bp->b_header;

  // The one walk at the end starts far enough back to cover the cursor's
  // moves back onto the unit grid (less than one 8-byte unit).
  LINE* start = wp->w_dot_line;
  uint32_t back = wp->w_dot_offset;
  while (back < 8 && !is_header(start)) {
    start = start->l_prev;
    back += start->l_used;
  }
  const address_t end0 = buffer_end_address(bp);
  // On a byte grid the cursor simply follows the bytes, so the bytes that
  // fit in place go in with one move; on a unit grid every byte's aligned
  // move decides where the next one goes.
  const bool byte_grid = (INSERT_MOVE & MOVE_ALIGNED) == 0 ||
                         (wp->w_layout != nullptr && wp->w_layout->r_size == 0 && wp->w_shift == 0);
  const address_t at = cursor_address(wp);
  deferred_readdress = start;
  uint32_t done = 0;
  bool ok = true;
  while (done < n) {
    LINE* lp = wp->w_dot_line;
    uint32_t o = wp->w_dot_offset;
    if (is_header(lp) || (o >= lp->l_used && lp->l_used >= lp->l_size)) {
      LINE* np = alloc_insert_block(1);
      if (np == nullptr) {
        ok = false;
        break;
      }
      link_after(lp, np);
      np->l_data[0] = bytes[done++];
      np->l_used = 1;
      np->l_address = lp->l_address + static_cast<address_t>(lp->l_used);
      if (!is_header(lp)) move_positions(lp, static_cast<offset_t>(lp->l_used), np);
      set_cursor(wp, {np, 1});
      continue;
    }
    if (lp->l_used < lp->l_size) {
      uint32_t k = 1;
      if (byte_grid && (o < lp->l_used || is_header(lp->l_next)))
        k = std::min<uint32_t>(n - done, lp->l_size - lp->l_used);
      memmove(lp->l_data + o + k, lp->l_data + o, lp->l_used - o);
      memcpy(lp->l_data + o, bytes + done, k);
      lp->l_used = static_cast<blocksize_t>(lp->l_used + k);
      shift_after_insert(lp, o, k);
      done += k;
      LINE* last = header->l_prev;
      last->l_address = end0 + static_cast<address_t>(done) - static_cast<address_t>(last->l_used);
      move_pos(wp, static_cast<address_t>(k), INSERT_MOVE);
      readdress_passed(lp, wp->w_dot_line);
      continue;
    }
    if (is_stretch(lp)) {
      const uint32_t k = insert_before_stretch(wp, n - done, bytes + done, 0);
      if (k == 0) {
        ok = false;
        break;
      }
      done += k;
      LINE* last = header->l_prev;
      last->l_address = end0 + static_cast<address_t>(done) - static_cast<address_t>(last->l_used);
      continue;
    }
    LINE* sp = split_for_insert(wp, lp, o, 1, bytes[done]);
    if (sp == nullptr) {
      ok = false;
      break;
    }
    ++done;
    sp->l_address = lp->l_address + static_cast<address_t>(lp->l_used);
  }
  deferred_readdress = nullptr;
  readdress_from(start);
  history_note_insert(at, done);
  changes_note_insert(at, done);
  if (inserted != nullptr) *inserted = done;
  return ok;
}

// ---- Moving a buffer's blocks in -------------------------------------------

bool insert_chain(BUFFER* from) {
  if (size_locked("ERROR: This is size locked, cannot insert.")) return false;
  LINE* const source = from->b_header;
  const address_t n = address_difference(buffer_end_address(from), source->l_address);
  if (n <= 0) return true;
  const int64_t end = buffer_end_address(current_buffer);
  if (n > int64_t{ADDRESS_MOST} - end) {
    report_no_block(UINT32_MAX);
    return false;
  }
  WINDOW* wp = current_window;
  LINE* lp = wp->w_dot_line;
  const offset_t o = wp->w_dot_offset;
  // The blocks go in between prev and next; positions at the cursor end up
  // on next's first byte, or at the end of prev when next is the header.
  LINE* prev = lp;
  if (is_header(lp)) {
    prev = lp;
  } else if (o == 0) {
    prev = lp->l_prev;
  } else if (o < lp->l_used) {
    LINE* tail = line_split(lp, o, 0);
    if (tail == nullptr) return false;
    move_positions(lp, o, tail);
  }
  buffer_changed(UPD_TAIL);
  const address_t at = cursor_address(wp);
  LINE* next = prev->l_next;
  LINE* first = source->l_next;
  LINE* last = source->l_prev;
  auto at_point = [&](const LINE* line, offset_t offset) {
    return (line == next && offset == 0) || (line == prev && !is_header(prev) && offset == prev->l_used);
  };
  // Where a top that keeps its address lands: t bytes into what went in,
  // or past it in next.
  auto keep_address = [&](offset_t t) -> POSITION {
    if (static_cast<address_t>(t) >= n) return {next, static_cast<offset_t>(t - n)};
    uint64_t left = t;
    LINE* p = first;
    while (left >= p->l_used) {
      left -= p->l_used;
      p = p->l_next;
    }
    return {p, static_cast<offset_t>(left)};
  };
  for_each_window([&](WINDOW* w) {
    if (w->w_buffer != current_buffer) return;
    if (w->w_top_line == next && !is_header(next))
      set_position(w->w_top_line, w->w_top_offset, keep_address(w->w_top_offset));
    else if (at_point(w->w_top_line, w->w_top_offset))
      set_position(w->w_top_line, w->w_top_offset, {first, 0});
    if (w != wp && at_point(w->w_dot_line, w->w_dot_offset)) set_cursor(w, {first, 0});
    if (w->w_mark_line != nullptr && at_point(w->w_mark_line, w->w_mark_offset))
      set_position(w->w_mark_line, w->w_mark_offset, {first, 0});
  });
  prev->l_next = first;
  first->l_prev = prev;
  last->l_next = next;
  next->l_prev = last;
  source->l_next = source->l_prev = source;
  from->b_dot_line = source;
  from->b_dot_offset = 0;
  from->b_mark_line = nullptr;
  // Behind what went in.
  if (is_header(next))
    set_cursor(wp, {last, static_cast<offset_t>(last->l_used)});
  else
    set_cursor(wp, {next, 0});
  readdress_from(prev);
  history_note_insert(at, static_cast<uint64_t>(n));
  changes_note_insert(at, static_cast<uint64_t>(n));
  history_start(from);
  return true;
}

// ---- Long insertions ---------------------------------------------------------

namespace {

// A run ends early when it has passed this many points.
constexpr int FEED_POINTS_MOST = 4096;

// The run under construction, with room for the piece that overflows it,
// and where in it the progress points fall.
uint8_t feed_run[INSERT_FEED_RUN + INSERT_FEED_PIECE];
uint32_t feed_point_at[FEED_POINTS_MOST];

struct FEED_PIECE {
  uint32_t length;
  bool point;
};

}  // namespace

bool insert_feed(const INSERT_FEED& feed) {
  uint64_t total = 0;  // bytes of the feed in place
  FEED_PIECE piece;    // taken, and not yet in a run
  bool more = feed.next_piece(feed_run, &piece.length, &piece.point);
  while (more) {
    // The run: the piece taken, then more while they fit and no key waits.
    // The piece that ends it waits behind the run for the next one.
    const bool one_piece = feed.key_waiting();
    uint32_t n = 0;
    int points = 0;
    do {
      n += piece.length;
      if (piece.point) feed_point_at[points++] = n;
      more = feed.next_piece(feed_run + n, &piece.length, &piece.point);
    } while (more && !one_piece && points < FEED_POINTS_MOST && n + piece.length <= INSERT_FEED_RUN);
    uint32_t inserted = 0;
    const bool ok = insert_run(feed_run, n, &inserted);
    for (int i = 0; i < points && feed_point_at[i] <= inserted; ++i) feed.show(total + feed_point_at[i]);
    if (!ok) return false;
    total += n;
    if (points > 0 && feed.stopped()) return false;
    if (more) std::memmove(feed_run, feed_run + n, piece.length);
  }
  return true;
}

// ---- Deletion --------------------------------------------------------------

namespace {

// The end of a deletion of n bytes at address a: every window on the buffer
// gets its positions back from the addresses noted before, moved onto the
// unit grid from the block p that survived in front of the deletion.
void repair_after_delete(BUFFER* bp, LINE* p, address_t a, uint64_t n) {
  const int64_t after = static_cast<int64_t>(a) + static_cast<int64_t>(n);
  auto target = [&](address_t x) {
    return x > after ? static_cast<address_t>(x - static_cast<address_t>(n)) : a;
  };
  for_each_window([&](WINDOW* wp) {
    if (wp->w_buffer != bp) return;
    if (wp->w_dot_address >= a) {
      set_cursor(wp, {p, 0});
      move_pos(wp, target(wp->w_dot_address), MOVE_CURSOR | MOVE_ALIGNED | MOVE_ABSOLUTE);
    }
    if (wp->w_mark_line != nullptr && wp->w_mark_address >= a) {
      // move_pos moves cursors: carry the mark as a cursor for a moment.
      const POSITION dot = cursor_of(wp);
      set_cursor(wp, {p, 0});
      move_pos(wp, target(wp->w_mark_address), MOVE_CURSOR | MOVE_ALIGNED | MOVE_ABSOLUTE);
      set_position(wp->w_mark_line, wp->w_mark_offset, cursor_of(wp));
      set_cursor(wp, dot);
    }
    if (wp->w_top_address >= a) {
      set_position(wp->w_top_line, wp->w_top_offset, {wp->w_dot_line, 0});
      // The rows above the cursor now start elsewhere: all of them are redrawn.
      if (!frame_cursor(wp)) wp->w_flags |= UPD_ALL;
    }
  });
}

}  // namespace

bool delete_bytes(uint64_t n, bool to_save) {
  if (size_locked("ERROR: This is size locked, cannot delete.")) return false;
  buffer_changed(UPD_TAIL);
  BUFFER* bp = current_buffer;
  WINDOW* wp = current_window;
  // Never feed the save buffer from itself.
  if (bp == save_buffer) to_save = false;
  LINE* lp = wp->w_dot_line;
  uint32_t o = wp->w_dot_offset;
  // A window left on the header of a buffer filled meanwhile deletes from
  // the first byte on, which is the same address.
  if (is_header(lp) && !is_header(lp->l_next)) {
    lp = lp->l_next;
    o = 0;
  }
  LINE* p = lp->l_prev;
  const address_t a = position_address(lp, o);
  const address_t end = buffer_end_address(bp);
  if (n == 0 || a >= end) {
    readdress_from(lp);
    return true;
  }
  n = std::min<uint64_t>(n, static_cast<uint64_t>(end - a));
  history_note_delete(lp, static_cast<offset_t>(o), a, n);

  for_each_window([](WINDOW* w) {
    w->w_dot_address = cursor_address(w);
    w->w_top_address = position_address(w->w_top_line, w->w_top_offset);
    if (w->w_mark_line != nullptr) w->w_mark_address = position_address(w->w_mark_line, w->w_mark_offset);
  });

  uint64_t deleted = n;
  bool ok = true;
  // A stretch has no bytes to move: it is cut around the deleted ones.
  if (o + n <= lp->l_used && !is_stretch(lp)) {
    if (to_save)
      for (uint64_t i = 0; i < n; ++i)
        if (!buffer_append_byte(save_buffer, lp->l_data[o + i])) return false;
    memmove(lp->l_data + o, lp->l_data + o + n, lp->l_used - o - n);
    lp->l_used = static_cast<blocksize_t>(lp->l_used - n);
  } else {
    LINE* bl = lp;
    if (o >= lp->l_used) {
      bl = lp->l_next;
    } else if (o > 0) {
      bl = line_split(lp, static_cast<offset_t>(o), 0);
      if (bl == nullptr) return false;
    }
    uint64_t r = n;
    while (r > 0 && !is_header(bl)) {
      LINE* next = bl->l_next;
      if (bl->l_used > r) {
        // The bytes after the run stay in the buffer, in a block of their own.
        next = line_split(bl, static_cast<offset_t>(r), 0);
        if (next == nullptr) {
          ok = false;
          break;
        }
      }
      r -= bl->l_used;
      if (to_save) {
        unlink_block(bl);
        buffer_append_block(save_buffer, bl);
      } else {
        line_free(bl);
      }
      bl = next;
    }
    deleted = n - r;
  }
  history_commit_delete(deleted);
  changes_note_delete(a, deleted);
  readdress_from(p);
  repair_after_delete(bp, p, a, deleted);
  refresh_list_if_shown();
  return ok;
}

// ---- Overwriting and replacing ---------------------------------------------

void overwrite_bytes(uint64_t n, uint8_t value) {
  buffer_changed(UPD_LINE);
  WINDOW* wp = current_window;
  for (uint64_t i = 0; i < n; ++i) {
    if (!settle(wp->w_dot_line, wp->w_dot_offset) || !own_byte(wp->w_dot_line, wp->w_dot_offset)) return;
    uint8_t& b = wp->w_dot_line->l_data[wp->w_dot_offset];
    history_note_overwrite(cursor_address(wp), b);
    changes_note_overwrite(cursor_address(wp), 1);
    b = value;
    move_pos(wp, 1, MOVE_CURSOR | MOVE_UNALIGNED | MOVE_RELATIVE);
  }
}

bool replace_bytes(uint32_t matched, const LINE* pattern, const LINE* mask) {
  WINDOW* wp = current_window;
  const address_t a = cursor_address(wp);
  const uint32_t k = pattern->l_used;
  if (k < matched) delete_bytes(matched - k, false);  // refused when size-locked: then overwrite only
  if (k > matched && !insert_bytes(static_cast<blocksize_t>(k - matched), 0x20)) return false;
  move_pos(wp, a, MOVE_CURSOR | MOVE_UNALIGNED | MOVE_ABSOLUTE);
  for (uint32_t i = 0; i < k; ++i) {
    if (!settle(wp->w_dot_line, wp->w_dot_offset) || !own_byte(wp->w_dot_line, wp->w_dot_offset)) break;
    uint8_t& b = wp->w_dot_line->l_data[wp->w_dot_offset];
    history_note_overwrite(cursor_address(wp), b);
    changes_note_overwrite(cursor_address(wp), 1);
    b = static_cast<uint8_t>((b & mask->l_data[i]) | (pattern->l_data[i] & ~mask->l_data[i]));
    move_pos(wp, 1, MOVE_CURSOR | MOVE_UNALIGNED | MOVE_RELATIVE);
  }
  move_pos(wp, a, MOVE_CURSOR | MOVE_UNALIGNED | MOVE_ABSOLUTE);
  buffer_changed(UPD_ALL);
  return true;
}

// ---- Appending -------------------------------------------------------------

bool buffer_append_byte(BUFFER* bp, uint8_t value) {
  LINE* last = bp->b_header->l_prev;
  if (last->l_used >= last->l_size) {
    LINE* np = line_alloc(INSERT_SPARE);
    if (np == nullptr) return false;
    buffer_append_block(bp, np);
    last = np;
  }
  last->l_data[last->l_used] = value;
  last->l_used = static_cast<blocksize_t>(last->l_used + 1);
  return true;
}

void buffer_append_block(BUFFER* bp, LINE* lp) {
  LINE* last = bp->b_header->l_prev;
  link_after(last, lp);
  lp->l_address = last->l_address + static_cast<address_t>(last->l_used);
}
