// Helpers shared by the files of data/ and nobody else.
#pragma once
#include "data/data.h"
#include "windows/window.h"

// Every window of window_list, and the current window when it is not in the
// list (the pattern window of a search is current without being listed).
template <typename F>
void for_each_window(F visit) {
  bool current_seen = false;
  for (WINDOW* wp = window_list; wp != nullptr; wp = wp->w_next) {
    if (wp == current_window) current_seen = true;
    visit(wp);
  }
  if (current_window != nullptr && !current_seen) visit(current_window);
}

// Links lp into a chain right after at.
inline void link_after(LINE* at, LINE* lp) {
  lp->l_prev = at;
  lp->l_next = at->l_next;
  at->l_next->l_prev = lp;
  at->l_next = lp;
}

inline void unlink_block(LINE* lp) {
  lp->l_prev->l_next = lp->l_next;
  lp->l_next->l_prev = lp->l_prev;
}

// A block and a buffer record count as allocations for data_fail_countdown.
bool allocation_refused();

// The buffers whose changes the byte operations note, for undo and for the
// marks of changed bytes: not the save buffer, the buffer list and help, nor
// the pattern being typed.
inline bool notes_changes(const BUFFER* bp) {
  return bp != nullptr && bp != save_buffer && bp != list_buffer && !pattern_entry_active;
}

// The undo history, told by the byte operations: n bytes went in at `at`; n
// bytes from (lp, o), at `at`, are about to go, of which `deleted` went;
// the byte at `at`, which was `old`, is about to be written over.
void history_note_insert(address_t at, uint64_t n);
void history_note_delete(const LINE* lp, offset_t o, address_t at, uint64_t n);
void history_commit_delete(uint64_t deleted);
void history_note_overwrite(address_t at, uint8_t old);
// The changed ranges, told by the byte operations of current_buffer's
// changes (the ones of undo too): n bytes went in at `at`, n bytes at `at`
// went out, n bytes at `at` were written over.
void changes_note_insert(address_t at, uint64_t n);
void changes_note_delete(address_t at, uint64_t n);
void changes_note_overwrite(address_t at, uint64_t n);

// What is wrong with the buffer's history, for the checks; null when nothing.
const char* history_fault(const BUFFER* bp);

// A block could not be had: the message, and the screen brought up to date.
void report_no_block(uint32_t capacity);

// ---- File stretches (data/stretch.cpp) ----
// A stretch becomes two at offset (0 < offset < l_used), without copying;
// positions are the caller's to repair, as for line_split.
LINE* stretch_split(LINE* lp, offset_t offset);
// Every position on `from` at or after offset `at` moves to `to`, at the
// same byte: to holds from's bytes from `at` on.
void move_positions(LINE* from, offset_t at, LINE* to);
// The record of a stretch goes, and its share of the mapping.
void stretch_free(LINE* lp);
// What is wrong with a stretch, for the checks; null when nothing.
const char* stretch_fault(const LINE* lp);
// How many bytes around a byte written in a stretch get memory of their own.
constexpr uint32_t OWN_CHUNK = 4096;
// Before the byte at (line, offset) is written: when it lies in a stretch,
// the bytes around it move into an ordinary block (every position follows
// its byte, and line and offset too). False when memory ran out, after the
// message; nothing is lost then.
bool own_byte(LINE*& line, offset_t& offset);
