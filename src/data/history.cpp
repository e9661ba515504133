// The undo history: every change of a buffer's bytes, noted by the byte
// operations as it happens and grouped into steps by the command loop, so
// that the newest steps can be taken back and made again.
//
// A change is noted in the form that is cheapest to keep: an insertion by
// where it went and how long it was, a deletion and an overwrite with the
// bytes that left the buffer. Taking a change back turns it round (an
// insertion's bytes are then copied out, a deletion's go back in and are
// let go, an overwrite's old and new bytes trade places), so that making it
// again is the same walk forward. Addresses are kept from the buffer's base
// address, which buffer-set-file-name may move.
#include <algorithm>
#include <deque>
#include <new>
#include <vector>

#include "data/data.h"
#include "data/internal.h"
#include "windows/window.h"

namespace {

enum : uint8_t { CH_INSERT, CH_DELETE, CH_OVERWRITE };

struct CHANGE {
  uint8_t kind;
  uint64_t at;      // from the base address
  uint64_t length;  // bytes inserted, deleted or overwritten
  // The bytes that are not in the buffer: a deletion's while it stands, an
  // insertion's while it is taken back, an overwrite's other bytes.
  std::vector<uint8_t> bytes;
};

// What a change costs the history, for its limit.
constexpr uint64_t CHANGE_COST = sizeof(CHANGE) + 16;

struct STEP {
  uint64_t id;       // the state the step leads to
  uint64_t command;  // the command that made it, or last joined it
  uint64_t cursor_before;
  uint64_t cursor_after;
  uint8_t unit_before;
  uint8_t unit_after;
  uint16_t keys;  // typed keys joined into it
  bool resizes;
  uint64_t cost;
  std::vector<CHANGE> changes;
};

}  // namespace

struct UNDO_HISTORY {
  std::deque<STEP> undo;   // oldest first
  std::vector<STEP> redo;  // the newest step taken back last
  uint64_t cost = 0;
  uint64_t base = 0;   // the state with nothing left to undo
  uint64_t saved = 0;  // the state that matches the file; 0: none
  uint64_t ignored_command = 0;  // a step too large to keep: not noted
  bool dropped = false;  // nothing to undo because such a step dropped it
};

uint64_t history_limit = HISTORY_LIMIT;

namespace {

uint64_t last_state_id = 0;
uint64_t command_number = 0;
bool command_typing = false;
// The step the last typed key went into, while the next key may join it.
BUFFER* typing_buffer = nullptr;
uint64_t typing_step = 0;
// Where the current command started, for the cursor a step goes back to:
// the buffer of the current window then, or null.
const BUFFER* begin_buffer = nullptr;
uint64_t begin_cursor = 0;
uint8_t begin_unit = 0;
bool applying = false;       // undo or redo at work: nothing is noted
bool dropped_message = false;

// A deletion's bytes, copied out before the blocks go.
std::vector<uint8_t> pending_bytes;
uint64_t pending_at = 0;
bool pending_valid = false;

uint64_t new_state() { return ++last_state_id; }

uint64_t from_base(const BUFFER* bp, address_t a) {
  return static_cast<uint64_t>(static_cast<int64_t>(a) - bp->b_header->l_address);
}

address_t to_address(const BUFFER* bp, uint64_t at) {
  return static_cast<address_t>(bp->b_header->l_address + static_cast<int64_t>(at));
}

uint64_t buffer_size(const BUFFER* bp) { return from_base(bp, buffer_end_address(bp)); }

uint64_t limit_of(const BUFFER* bp) { return std::max<uint64_t>(history_limit, buffer_size(bp) / 4); }

uint64_t state_of(const UNDO_HISTORY* h) { return h->undo.empty() ? h->base : h->undo.back().id; }

void drop_redo(UNDO_HISTORY* h) {
  for (const STEP& s : h->redo) h->cost -= s.cost;
  h->redo.clear();
}

void drop_all(UNDO_HISTORY* h) {
  h->undo.clear();
  h->redo.clear();
  h->cost = 0;
  h->base = new_state();
}

// The history that notes bp's changes now: none while undo applies its own.
UNDO_HISTORY* noting(const BUFFER* bp) {
  if (applying || !notes_changes(bp)) return nullptr;
  UNDO_HISTORY* h = bp->b_history;
  if (h == nullptr || h->ignored_command == command_number) return nullptr;
  return h;
}

// A step too large for the limit, or for memory: it is done, and the
// history before it goes with it.
void give_up(BUFFER* bp) {
  UNDO_HISTORY* h = bp->b_history;
  drop_all(h);
  h->ignored_command = command_number;
  h->dropped = true;
  dropped_message = true;
}

// The step of the current command on bp, opened by its first change.
STEP* open_step(BUFFER* bp, UNDO_HISTORY* h) {
  if (!h->undo.empty() && h->undo.back().command == command_number) return &h->undo.back();
  drop_redo(h);
  h->dropped = false;
  STEP s{};
  s.id = new_state();
  s.command = command_number;
  const WINDOW* wp = current_window;
  if (bp == begin_buffer) {
    s.cursor_before = begin_cursor;
    s.unit_before = begin_unit;
  } else if (wp != nullptr && wp->w_buffer == bp) {
    s.cursor_before = from_base(bp, cursor_address(wp));
    s.unit_before = wp->w_unit_char;
  }
  s.cursor_after = s.cursor_before;
  s.unit_after = s.unit_before;
  s.keys = command_typing ? 1 : 0;
  s.cost = sizeof(STEP);
  h->undo.push_back(std::move(s));
  h->cost += sizeof(STEP);
  return &h->undo.back();
}

// Room for `extra` more bytes of the step; false after giving up.
bool room_for(BUFFER* bp, const STEP* s, uint64_t extra) {
  if (s->cost + extra <= limit_of(bp)) return true;
  give_up(bp);
  return false;
}

void add_cost(UNDO_HISTORY* h, STEP* s, uint64_t n) {
  s->cost += n;
  h->cost += n;
}

// n bytes from (lp, o) on, into out.
void copy_out(const LINE* lp, offset_t o, uint64_t n, uint8_t* out) {
  LINE* line = const_cast<LINE*>(lp);
  offset_t offset = o;
  while (n > 0 && settle(line, offset)) {
    const uint64_t take = std::min<uint64_t>(n, line->l_used - offset);
    std::copy_n(line->l_data + offset, take, out);
    out += take;
    n -= take;
    offset = static_cast<offset_t>(offset + take);
  }
}

// The containers tell of memory running out by an exception, the one this
// program catches: a history that cannot grow is dropped, and the change
// itself goes on.
template <typename F>
void noted(BUFFER* bp, F note) {
  try {
    note();
  } catch (const std::bad_alloc&) {
    give_up(bp);
  }
}

}  // namespace

// ---- Noting changes ----------------------------------------------------------

void history_note_insert(address_t at, uint64_t n) {
  BUFFER* bp = current_buffer;
  UNDO_HISTORY* h = noting(bp);
  if (h == nullptr || n == 0) return;
  noted(bp, [&] {
    STEP* s = open_step(bp, h);
    s->resizes = true;
    const uint64_t a = from_base(bp, at);
    if (!s->changes.empty()) {
      CHANGE& last = s->changes.back();
      // Bytes put in among or beside the ones this step put in.
      if (last.kind == CH_INSERT && a >= last.at && a <= last.at + last.length) {
        last.length += n;
        return;
      }
    }
    if (!room_for(bp, s, CHANGE_COST)) return;
    s->changes.push_back(CHANGE{CH_INSERT, a, n, {}});
    add_cost(h, s, CHANGE_COST);
  });
}

void history_note_delete(const LINE* lp, offset_t o, address_t at, uint64_t n) {
  pending_valid = false;
  BUFFER* bp = current_buffer;
  UNDO_HISTORY* h = noting(bp);
  if (h == nullptr || n == 0) return;
  noted(bp, [&] {
    STEP* s = open_step(bp, h);
    if (!room_for(bp, s, n + CHANGE_COST)) return;
    pending_bytes.resize(n);
    copy_out(lp, o, n, pending_bytes.data());
    pending_at = from_base(bp, at);
    pending_valid = true;
  });
}

void history_commit_delete(uint64_t deleted) {
  if (!pending_valid) return;
  pending_valid = false;
  BUFFER* bp = current_buffer;
  UNDO_HISTORY* h = noting(bp);
  if (h == nullptr || deleted == 0) return;
  noted(bp, [&] {
    STEP* s = open_step(bp, h);
    s->resizes = true;
    const uint64_t a = pending_at;
    const uint8_t* bytes = pending_bytes.data();
    add_cost(h, s, deleted);
    if (!s->changes.empty()) {
      CHANGE& last = s->changes.back();
      // Bytes this step put in and takes out again were never there.
      if (last.kind == CH_INSERT && a >= last.at && a + deleted <= last.at + last.length) {
        last.length -= deleted;
        s->cost -= deleted;
        h->cost -= deleted;
        if (last.length == 0) {
          s->changes.pop_back();
          s->cost -= CHANGE_COST;
          h->cost -= CHANGE_COST;
        }
        return;
      }
      if (last.kind == CH_DELETE && a == last.at) {  // deleting forward
        last.bytes.insert(last.bytes.end(), bytes, bytes + deleted);
        last.length += deleted;
        return;
      }
      if (last.kind == CH_DELETE && a + deleted == last.at) {  // deleting backward
        last.bytes.insert(last.bytes.begin(), bytes, bytes + deleted);
        last.length += deleted;
        last.at = a;
        return;
      }
    }
    s->changes.push_back(CHANGE{CH_DELETE, a, deleted, std::vector<uint8_t>(bytes, bytes + deleted)});
    add_cost(h, s, CHANGE_COST);
  });
  if (pending_bytes.capacity() > (1u << 20)) std::vector<uint8_t>().swap(pending_bytes);
}

void history_note_overwrite(address_t at, uint8_t old) {
  BUFFER* bp = current_buffer;
  UNDO_HISTORY* h = noting(bp);
  if (h == nullptr) return;
  noted(bp, [&] {
    STEP* s = open_step(bp, h);
    const uint64_t a = from_base(bp, at);
    if (!s->changes.empty()) {
      CHANGE& last = s->changes.back();
      // A byte this step put in, or one it already wrote over, keeps the
      // record it has.
      if ((last.kind == CH_INSERT || last.kind == CH_OVERWRITE) && a >= last.at && a < last.at + last.length)
        return;
      if (last.kind == CH_OVERWRITE && a == last.at + last.length) {
        if (!room_for(bp, s, 1)) return;
        last.bytes.push_back(old);
        ++last.length;
        add_cost(h, s, 1);
        return;
      }
    }
    if (!room_for(bp, s, CHANGE_COST + 1)) return;
    s->changes.push_back(CHANGE{CH_OVERWRITE, a, 1, {old}});
    add_cost(h, s, CHANGE_COST + 1);
  });
}

// ---- Steps -------------------------------------------------------------------

void history_start(BUFFER* bp) {
  changes_clear(bp);
  if (bp->b_history == nullptr) bp->b_history = new (std::nothrow) UNDO_HISTORY;
  if (bp->b_history == nullptr) return;
  drop_all(bp->b_history);
  bp->b_history->saved = bp->b_history->base;
  bp->b_history->dropped = false;
}

void history_free(BUFFER* bp) {
  changes_clear(bp);
  delete bp->b_history;
  bp->b_history = nullptr;
  if (typing_buffer == bp) typing_buffer = nullptr;
  if (begin_buffer == bp) begin_buffer = nullptr;
}

void history_saved(BUFFER* bp) {
  changes_clear(bp);
  if (bp->b_history != nullptr) bp->b_history->saved = state_of(bp->b_history);
}

void history_unsaved(BUFFER* bp) {
  if (bp->b_history != nullptr) bp->b_history->saved = 0;
}

void history_command_begin(bool typing) {
  ++command_number;
  command_typing = typing;
  const WINDOW* wp = current_window;
  BUFFER* bp = current_buffer;
  begin_buffer = nullptr;
  if (wp != nullptr && wp->w_buffer == bp) {
    begin_buffer = bp;
    begin_cursor = from_base(bp, cursor_address(wp));
    begin_unit = wp->w_unit_char;
  }
  // A typed key joins the keys typed just before it, while nothing else
  // came between and the cursor is where they left it.
  if (typing && typing_buffer == bp && typing_step != 0 && begin_buffer != nullptr) {
    UNDO_HISTORY* h = bp->b_history;
    if (h != nullptr && !h->undo.empty()) {
      STEP& s = h->undo.back();
      if (s.id == typing_step && s.keys < TYPING_STEP_KEYS && s.cursor_after == begin_cursor) {
        s.command = command_number;
        ++s.keys;
      }
    }
  }
  typing_step = 0;
  typing_buffer = nullptr;
}

bool history_command_end() {
  for (BUFFER* bp = buffer_list; bp != nullptr; bp = bp->b_next) {
    UNDO_HISTORY* h = bp->b_history;
    if (h == nullptr || h->undo.empty() || h->undo.back().command != command_number) continue;
    STEP& s = h->undo.back();
    if (s.changes.empty()) {
      // Changes that cancelled out: nothing to take back.
      h->cost -= s.cost;
      h->undo.pop_back();
      continue;
    }
    const WINDOW* wp = current_window;
    if (wp != nullptr && wp->w_buffer == bp) {
      s.cursor_after = from_base(bp, cursor_address(wp));
      s.unit_after = wp->w_unit_char;
    } else {
      const CHANGE& last = s.changes.back();
      s.cursor_after = last.kind == CH_DELETE ? last.at : last.at + last.length;
      s.unit_after = 0;
    }
    if (command_typing && bp == current_buffer) {
      typing_buffer = bp;
      typing_step = s.id;
    }
    // The oldest steps go while the history is past its limit.
    const uint64_t limit = limit_of(bp);
    while (h->cost > limit && h->undo.size() > 1) {
      h->cost -= h->undo.front().cost;
      h->base = h->undo.front().id;
      h->undo.pop_front();
    }
  }
  const bool dropped = dropped_message;
  dropped_message = false;
  return dropped;
}

namespace {

void cursor_to(WINDOW* wp, uint64_t at) {
  move_pos(wp, to_address(wp->w_buffer, at), MOVE_CURSOR | MOVE_UNALIGNED | MOVE_ABSOLUTE);
}

// The change's bytes leave the buffer and are kept in it.
bool take_out(WINDOW* wp, CHANGE& c) {
  cursor_to(wp, c.at);
  c.bytes.resize(c.length);
  LINE* lp = wp->w_dot_line;
  offset_t o = wp->w_dot_offset;
  copy_out(lp, o, c.length, c.bytes.data());
  return delete_bytes(c.length, false);
}

// The change's kept bytes go back into the buffer and are let go.
bool put_back(WINDOW* wp, CHANGE& c) {
  cursor_to(wp, c.at);
  // insert_run counts in 32 bits; a longer change goes back in pieces.
  constexpr uint64_t PIECE = 1u << 30;
  bool ok = true;
  for (uint64_t done = 0; ok && done < c.length; done += PIECE)
    ok = insert_run(c.bytes.data() + done, static_cast<uint32_t>(std::min(PIECE, c.length - done)));
  std::vector<uint8_t>().swap(c.bytes);
  return ok;
}

// False when a byte of a file stretch could not get memory of its own: the
// bytes traded so far are no longer those the change keeps.
bool trade(WINDOW* wp, CHANGE& c) {
  cursor_to(wp, c.at);
  LINE* lp = wp->w_dot_line;
  offset_t o = wp->w_dot_offset;
  changes_note_overwrite(cursor_address(wp), c.length);
  for (uint64_t i = 0; i < c.length && settle(lp, o); ++i, ++o) {
    if (!own_byte(lp, o)) return false;
    std::swap(lp->l_data[o], c.bytes[i]);
  }
  return true;
}

// One change taken back (back) or made again; its cost before and after.
bool apply(WINDOW* wp, CHANGE& c, bool back) {
  if (c.kind == CH_OVERWRITE) return trade(wp, c);
  const bool removes = (c.kind == CH_INSERT) == back;
  return removes ? take_out(wp, c) : put_back(wp, c);
}

uint64_t kept_bytes(const STEP& s) {
  uint64_t n = 0;
  for (const CHANGE& c : s.changes) n += c.bytes.size();
  return n;
}

}  // namespace

HISTORY_RESULT history_step(bool redo) {
  WINDOW* wp = current_window;
  BUFFER* bp = current_buffer;
  UNDO_HISTORY* h = bp->b_history;
  if (h == nullptr || (redo ? h->redo.empty() : h->undo.empty()))
    return !redo && h != nullptr && h->dropped ? HISTORY_DROPPED : HISTORY_NOTHING;
  STEP& s = redo ? h->redo.back() : h->undo.back();
  if (s.resizes && (bp->b_flags & BF_SIZE_LOCKED)) return HISTORY_SIZE_LOCKED;
  typing_step = 0;
  typing_buffer = nullptr;

  const uint64_t kept_before = kept_bytes(s);
  bool ok = true;
  applying = true;
  try {
    if (redo) {
      for (CHANGE& c : s.changes)
        if (ok) ok = apply(wp, c, false);
    } else {
      for (auto c = s.changes.rbegin(); c != s.changes.rend(); ++c)
        if (ok) ok = apply(wp, *c, true);
    }
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  applying = false;
  if (!ok) {
    // What is in the buffer now matches no step: the history starts here.
    drop_all(h);
    h->saved = 0;
    bp->b_flags |= BF_CHANGED;
    buffer_changed(UPD_ALL);
    return HISTORY_FAILED;
  }
  const uint64_t kept_after = kept_bytes(s);
  s.cost = s.cost + kept_after - kept_before;
  h->cost = h->cost + kept_after - kept_before;

  const uint64_t cursor = redo ? s.cursor_after : s.cursor_before;
  uint8_t unit = redo ? s.unit_after : s.unit_before;
  if (redo) {
    h->undo.push_back(std::move(s));
    h->redo.pop_back();
  } else {
    h->redo.push_back(std::move(s));
    h->undo.pop_back();
  }
  move_pos(wp, to_address(bp, cursor), MOVE_CURSOR | MOVE_ALIGNED | MOVE_ABSOLUTE);
  if (wp->w_layout != nullptr && unit >= wp->w_layout->r_chars) unit = 0;
  wp->w_unit_char = unit;
  frame_cursor(wp);
  buffer_changed(UPD_ALL);
  if (state_of(h) == h->saved) {
    bp->b_flags &= static_cast<uint8_t>(~BF_CHANGED);
    changes_clear(bp);
  } else {
    bp->b_flags |= BF_CHANGED;
  }
  for_each_window([&](WINDOW* w) {
    if (w->w_buffer == bp) w->w_flags |= UPD_MODE;
  });
  return HISTORY_DONE;
}

uint64_t history_cost(const BUFFER* bp) { return bp->b_history == nullptr ? 0 : bp->b_history->cost; }

const char* history_fault(const BUFFER* bp) {
  const UNDO_HISTORY* h = bp->b_history;
  if (h == nullptr) return nullptr;
  uint64_t cost = 0;
  // Back through the steps from the bytes there are now: every change must
  // lie within the buffer as it was then, and keep the bytes its direction
  // needs.
  uint64_t size = buffer_size(bp);
  for (auto s = h->undo.rbegin(); s != h->undo.rend(); ++s) {
    cost += s->cost;
    for (auto c = s->changes.rbegin(); c != s->changes.rend(); ++c) {
      const bool keeps = c->kind != CH_INSERT;
      if ((c->bytes.size() == c->length) != keeps || c->length == 0) return "a change to undo keeps the wrong bytes";
      if (c->kind == CH_DELETE) {
        if (c->at > size) return "a deletion to undo lies past the end";
        size += c->length;
      } else {
        if (c->at + c->length > size) return "a change to undo lies past the end";
        if (c->kind == CH_INSERT) size -= c->length;
      }
    }
  }
  size = buffer_size(bp);
  for (auto s = h->redo.rbegin(); s != h->redo.rend(); ++s) {
    cost += s->cost;
    for (const CHANGE& c : s->changes) {
      const bool keeps = c.kind != CH_DELETE;
      if ((c.bytes.size() == c.length) != keeps || c.length == 0) return "a change to redo keeps the wrong bytes";
      if (c.kind == CH_INSERT) {
        if (c.at > size) return "an insertion to redo lies past the end";
        size += c.length;
      } else {
        if (c.at + c.length > size) return "a change to redo lies past the end";
        if (c.kind == CH_DELETE) size -= c.length;
      }
    }
  }
  if (cost != h->cost) return "the history's cost does not add up";
  return nullptr;
}
