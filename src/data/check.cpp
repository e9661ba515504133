// Consistency checks of the chains, the positions and the window counts, for
// tests and for hunting faults in long sessions.
#include <cstdarg>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "data/data.h"
#include "data/internal.h"
#include "windows/window.h"

namespace {

// Far more blocks than memory holds: a walk that gets here is going round
// in a loop that misses the header.
constexpr long CHAIN_LIMIT = 1L << 30;

// The result is false in every case, so a check can report and return in one statement. The text
// is cut at 255 characters, and a null why drops the reason but not the verdict.
bool fail(std::string* why, const char* format, ...) {
  if (why != nullptr) {
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    *why = text;
  }
  return false;
}

const char* name_of(const BUFFER* bp) {
  if (bp == list_buffer) return "<list buffer>";
  return bp->b_name;
}

// The index of lp in the chain of bp (0 = header), or -1.
long block_index(const BUFFER* bp, const LINE* lp) {
  // lp is only compared, not read, so a pointer to a block outside the chain gives -1 instead of
  // being followed. The links themselves must be sound, which is why check_data runs check_buffer
  // on the buffers before it checks positions.
  long index = 0;
  const LINE* p = bp->b_header;
  do {
    if (p == lp) return index;
    p = p->l_next;
    ++index;
  } while (p != bp->b_header && index < CHAIN_LIMIT);
  return -1;
}

bool check_saved(const BUFFER* bp, std::string* why, unsigned options) {
  // While a window shows the buffer, the saved fields may be out of date and are not looked at.
  if (bp->b_windows != 0) return true;
  std::string reason;
  if (bp == save_buffer) {
    // Its saved cursor is the read position of save_buffer_next_byte, which
    // may rest anywhere up to l_used.
    options |= CHECK_LENIENT_REST;
  }
  if (!check_position(bp, bp->b_dot_line, bp->b_dot_offset, &reason, options))
    return fail(why, "buffer '%s': saved cursor: %s", name_of(bp), reason.c_str());
  if (bp->b_mark_line != nullptr &&
      !check_position(bp, bp->b_mark_line, bp->b_mark_offset, &reason, options))
    return fail(why, "buffer '%s': saved mark: %s", name_of(bp), reason.c_str());
  return true;
}

}  // namespace

bool check_buffer(const BUFFER* bp, std::string* why, unsigned) {
  if (bp == nullptr) return fail(why, "no buffer");
  const LINE* header = bp->b_header;
  if (header == nullptr) return fail(why, "buffer '%s': no header", name_of(bp));
  if (header->l_size != 0 || header->l_used != 0)
    return fail(why, "buffer '%s': header has capacity %lu and %lu bytes in use", name_of(bp),
                static_cast<unsigned long>(header->l_size),
                static_cast<unsigned long>(header->l_used));
  // The address the next block must have: the base plus the bytes in use so far. With base 100 and
  // blocks using 10 and 5 bytes, the blocks must stand at 100 and 110.
  int64_t expected = header->l_address;
  long index = 0;
  for (const LINE* p = header;;) {
    const LINE* next = p->l_next;
    // Tested before the walk can end, so the link from the last block back to the header is
    // covered too.
    if (next == nullptr || next->l_prev != p)
      return fail(why, "buffer '%s': links of block %ld do not agree", name_of(bp), index);
    if (next == header) break;
    ++index;
    if (index >= CHAIN_LIMIT) return fail(why, "buffer '%s': chain does not close", name_of(bp));
    // is_header goes by capacity alone, so such a block would pass for the header and end other
    // walks early.
    if (next->l_size == 0)
      return fail(why, "buffer '%s': data block %ld has capacity 0", name_of(bp), index);
    if (next->l_used > next->l_size)
      return fail(why, "buffer '%s': block %ld uses %lu of %lu bytes", name_of(bp), index,
                  static_cast<unsigned long>(next->l_used),
                  static_cast<unsigned long>(next->l_size));
    if (is_stretch(next)) {
      if (const char* fault = stretch_fault(next))
        return fail(why, "buffer '%s': block %ld: %s", name_of(bp), index, fault);
    }
    if (next->l_address != expected)
      return fail(why, "buffer '%s': block %ld at address %ld, expected %lld", name_of(bp), index,
                  static_cast<long>(next->l_address), static_cast<long long>(expected));
    expected += next->l_used;
    p = next;
  }
  if (const char* fault = history_fault(bp)) return fail(why, "buffer '%s': %s", name_of(bp), fault);
  return true;
}

bool check_position(const BUFFER* bp, const LINE* lp, offset_t offset, std::string* why,
                    unsigned options) {
  if (lp == nullptr) return fail(why, "null block");
  // Comes before any field of lp is read, as a block outside the chain may no longer exist.
  long index = block_index(bp, lp);
  if (index < 0) return fail(why, "block not in the chain of '%s'", name_of(bp));
  if (offset > lp->l_used)
    return fail(why, "offset %lu beyond %lu bytes of block %ld", static_cast<unsigned long>(offset),
                static_cast<unsigned long>(lp->l_used), index);
  // In a block with 8 bytes in use, offsets 0 to 7 lie on a byte and pass here. Offset 8 passes
  // here only with the lenient option; otherwise the block decides below.
  if (offset < lp->l_used || (options & CHECK_LENIENT_REST)) return true;
  // The header at offset 0 is where the first window starts and where
  // switch_to_buffer puts a top; the next move or update steps off it.
  if (is_header(lp)) return true;
  // The end of such a block and offset 0 of the next have the same address: with a block at 100
  // using 8 bytes, both are 108. Only the second form is accepted, so that a position rests on the
  // byte it stands for.
  if (!is_header(lp->l_next))
    return fail(why, "resting at the end (offset %lu) of block %ld, which is not the last",
                static_cast<unsigned long>(offset), index);
  return true;
}

// Works in an order where each stage relies on the one before: the buffers are gathered, their
// chains checked, then the windows' positions on those chains, and last the window counts and
// saved positions. The first fault ends the check.
bool check_data(std::string* why, unsigned options) {
  std::vector<const BUFFER*> buffers;
  std::unordered_set<const BUFFER*> known;
  long count = 0;
  for (const BUFFER* bp = buffer_list; bp != nullptr; bp = bp->b_next) {
    // insert reports a buffer met before, which ends the walk at the first repeat.
    if (!known.insert(bp).second || ++count >= CHAIN_LIMIT)
      return fail(why, "buffer_list runs in a loop at '%s'", bp->b_name);
    buffers.push_back(bp);
  }
  if (list_buffer != nullptr) {
    if (known.count(list_buffer)) return fail(why, "the list buffer is in buffer_list");
    known.insert(list_buffer);
    buffers.push_back(list_buffer);
  }
  // Once save_buffer_init has put it in buffer_list, the save buffer is already known and insert
  // refuses it, so it is not checked twice. Before that it has no header and is left out.
  if (save_buffer != nullptr && save_buffer->b_header != nullptr && known.insert(save_buffer).second)
    buffers.push_back(save_buffer);
  for (const BUFFER* bp : buffers)
    if (!check_buffer(bp, why, options)) return false;

  std::unordered_map<const BUFFER*, int> shown;
  std::unordered_set<const WINDOW*> seen;
  int index = 0;
  for (const WINDOW* wp = window_list; wp != nullptr; wp = wp->w_next, ++index) {
    if (!seen.insert(wp).second) return fail(why, "window_list runs in a loop");
    const BUFFER* bp = wp->w_buffer;
    // Tested before anything is read through bp, so a window left on a freed buffer is reported by
    // its number, not by the buffer's name.
    if (bp == nullptr || known.count(bp) == 0)
      return fail(why, "window %d shows a buffer that is not known", index);
    ++shown[bp];
    std::string reason;
    if (!check_position(bp, wp->w_top_line, wp->w_top_offset, &reason, options))
      return fail(why, "window %d on '%s': top: %s", index, name_of(bp), reason.c_str());
    if (!check_position(bp, wp->w_dot_line, wp->w_dot_offset, &reason, options))
      return fail(why, "window %d on '%s': cursor: %s", index, name_of(bp), reason.c_str());
    if (wp->w_mark_line != nullptr &&
        !check_position(bp, wp->w_mark_line, wp->w_mark_offset, &reason, options))
      return fail(why, "window %d on '%s': mark: %s", index, name_of(bp), reason.c_str());
  }
  // A current window outside window_list is a fault only when it shows one of the buffers gathered
  // above; one on some other buffer is accepted.
  if (current_window != nullptr && window_list != nullptr && seen.count(current_window) == 0 &&
      known.count(current_window->w_buffer) != 0)
    return fail(why, "the current window is not in window_list");
  if (current_window != nullptr && current_window->w_buffer != current_buffer)
    return fail(why, "current_buffer is not the current window's buffer");
  for (const BUFFER* bp : buffers) {
    // A buffer that no window shows has no entry yet, and the lookup then gives 0, so a count left
    // too high is found as well.
    if (bp->b_windows != shown[bp])
      return fail(why, "buffer '%s' counts %d windows, %d show it", name_of(bp), bp->b_windows,
                  shown[bp]);
    // Follows the count check because check_saved takes a b_windows of 0 to mean that the saved
    // positions are in force.
    if (!check_saved(bp, why, options)) return false;
  }
  return true;
}
