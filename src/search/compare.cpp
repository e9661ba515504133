// compare: walks the cursors of the two windows on the screen forward in
// step until the bytes under them differ.
#include <algorithm>
#include <cstring>

#include "core/core.h"
#include "data/data.h"
#include "display/display.h"
#include "search/search.h"
#include "terminal/terminal.h"
#include "windows/window.h"

namespace {

constexpr uint32_t PROGRESS_STEPS = 0x100;  // a progress point every 256 steps

constexpr const char* DIFFERENCE = "Difference is detected at the two cursor positions";
constexpr const char* BUFFER_END = "Compare reached the end of a buffer";
constexpr const char* STOPPED = "Compare terminated by user";

void show_progress() {
  progress_show("Comparing at %s, Hit Ctl-G to quit.", address_number(cursor_address(current_window)));
}

// The equal bytes from the two cursors on, at most `limit`, within the
// blocks the cursors stand in.
uint32_t equal_run(const LINE* la, offset_t oa, const LINE* lb, offset_t ob, uint32_t limit) {
  const uint32_t span = std::min({limit, static_cast<uint32_t>(la->l_used - oa), static_cast<uint32_t>(lb->l_used - ob)});
  // Mostly the bytes are equal: one memcmp says so, the loop finds where not.
  if (std::memcmp(la->l_data + oa, lb->l_data + ob, span) == 0) return span;
  uint32_t n = 0;
  while (la->l_data[oa + n] == lb->l_data[ob + n]) ++n;
  return n;
}

// Steps both cursors over equal bytes until they differ; the outcome. The
// steps between two progress points are taken as one move of each cursor,
// which lands where as many single steps would.
const char* compare_forward(WINDOW* a, WINDOW* b) {
  uint32_t counter = static_cast<uint32_t>(cursor_address(current_window)) & 0xFFFF;
  // The bytes under the cursors: a cursor at the end of a block (or on the
  // header) stands on the first byte after it.
  LINE* la = a->w_dot_line;
  LINE* lb = b->w_dot_line;
  offset_t oa = a->w_dot_offset;
  offset_t ob = b->w_dot_offset;
  if (!settle(la, oa) || !settle(lb, ob)) return BUFFER_END;
  for (;;) {
    if (la->l_data[oa] != lb->l_data[ob]) return DIFFERENCE;
    if (counter % PROGRESS_STEPS == 0) {
      show_progress();
      if (progress_stopped()) return STOPPED;
    }
    const uint32_t steps = equal_run(la, oa, lb, ob, PROGRESS_STEPS - counter % PROGRESS_STEPS);
    counter += steps;
    const bool moved_a = move_pos(a, static_cast<int32_t>(steps), MOVE_CURSOR | MOVE_UNALIGNED | MOVE_RELATIVE);
    const bool moved_b = move_pos(b, static_cast<int32_t>(steps), MOVE_CURSOR | MOVE_UNALIGNED | MOVE_RELATIVE);
    if (!moved_a || !moved_b) return BUFFER_END;
    // The moves stopped short of each buffer's end: both cursors are on a byte.
    la = a->w_dot_line;
    oa = a->w_dot_offset;
    lb = b->w_dot_line;
    ob = b->w_dot_offset;
  }
}

}  // namespace

int compare(int, arg_t, int) {
  WINDOW* a = window_list;
  WINDOW* b = a != nullptr ? a->w_next : nullptr;
  if (b == nullptr || b->w_next != nullptr) {
    echo_message("ERROR: There must be exactly two windows displayed to use Compare");
    return CMD_FAIL;
  }
  a->w_flags |= UPD_TAIL;
  b->w_flags |= UPD_TAIL;
  const char* outcome = compare_forward(a, b);
  if (outcome == DIFFERENCE) mark_difference(a, cursor_address(a), b, cursor_address(b));
  echo_message(outcome);
  frame_cursor(a);
  frame_cursor(b);
  return CMD_OK;
}
