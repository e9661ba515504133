// The changed bytes of each buffer: a sorted set of disjoint ranges, kept
// up to date by the byte operations so that the screen can show what was
// overwritten or inserted since the buffer was read or saved. Offsets count
// from the buffer's base address, which buffer-set-file-name may move.
#include <algorithm>
#include <cstdlib>
#include <new>

#include "data/data.h"
#include "data/internal.h"
#include "windows/window.h"  // current_buffer

namespace {

// An offset from the base address: as wide as the buffer's addresses.
using place_t = uint64_t;

struct RANGE {
  place_t start;  // [start, end), from the base address
  place_t end;
};

}  // namespace

struct CHANGED_RANGES {
  RANGE* ranges = nullptr;  // sorted; a gap of at least one byte between two
  uint32_t count = 0;
  uint32_t capacity = 0;
};

namespace {

constexpr uint32_t FIRST_CAPACITY = 16;

// The gaps of a set being thinned out, for finding the smallest: static, as
// thinning is also the answer to memory running out.
place_t gap_scratch[CHANGED_RANGES_MOST];

CHANGED_RANGES* set_of(BUFFER* bp) {
  if (!notes_changes(bp)) return nullptr;
  if (bp->b_changes == nullptr) bp->b_changes = new (std::nothrow) CHANGED_RANGES;
  return bp->b_changes;
}

place_t from_base(const BUFFER* bp, address_t a) {
  return static_cast<place_t>(address_number(address_difference(a, bp->b_header->l_address)));
}

// A buffer holds at most ADDRESS_MOST bytes: a count that says more is cut there.
place_t length_of(uint64_t n) { return std::min<uint64_t>(n, static_cast<uint64_t>(ADDRESS_MOST)); }

// The first range that ends after offset p.
uint32_t first_ending_after(const CHANGED_RANGES* c, place_t p) {
  const RANGE* found = std::upper_bound(c->ranges, c->ranges + c->count, p,
                                        [](place_t value, const RANGE& r) { return value < r.end; });
  return static_cast<uint32_t>(found - c->ranges);
}

// Merges the ranges across the smallest gaps until at most `target` are
// left, in one pass: the gaps below the threshold all close, the gaps equal
// to it from the left as many as still needed.
void thin_out(CHANGED_RANGES* c, uint32_t target) {
  if (c->count <= target || c->count < 2) return;
  RANGE* r = c->ranges;
  const uint32_t gaps = c->count - 1;
  for (uint32_t i = 0; i < gaps; ++i) gap_scratch[i] = r[i + 1].start - r[i].end;
  const uint32_t need = c->count - std::max<uint32_t>(target, 1);
  std::nth_element(gap_scratch, gap_scratch + need - 1, gap_scratch + gaps);
  const place_t threshold = gap_scratch[need - 1];
  uint32_t below = 0;
  for (uint32_t i = 0; i < gaps; ++i)
    if (gap_scratch[i] < threshold) ++below;
  uint32_t equal_left = need - below;
  uint32_t out = 0;
  for (uint32_t i = 1; i < c->count; ++i) {
    const place_t gap = r[i].start - r[out].end;
    bool merge = gap < threshold;
    if (!merge && gap == threshold && equal_left > 0) {
      merge = true;
      --equal_left;
    }
    if (merge) r[out].end = r[i].end;
    else r[++out] = r[i];
  }
  c->count = out + 1;
}

// Room for one more range: the array grows up to the bound; at the bound,
// or when it cannot grow, the closest ranges merge into half as many.
bool make_room(CHANGED_RANGES* c) {
  if (c->count >= CHANGED_RANGES_MOST) {
    thin_out(c, CHANGED_RANGES_MOST / 2);
    return true;
  }
  if (c->count < c->capacity) return true;
  const uint32_t capacity = c->capacity == 0 ? FIRST_CAPACITY : std::min(2 * c->capacity, CHANGED_RANGES_MOST);
  void* grown = std::realloc(c->ranges, capacity * sizeof(RANGE));
  if (grown != nullptr) {
    c->ranges = static_cast<RANGE*>(grown);
    c->capacity = capacity;
    return true;
  }
  if (c->count < 2) return false;  // nothing to merge: the change goes unshown
  thin_out(c, c->count / 2);
  return true;
}

// [s, e) joins the set, merged with every range it overlaps or touches.
void add_range(CHANGED_RANGES* c, place_t s, place_t e) {
  if (s >= e) return;
  // The first range that ends at s or later, and the ranges from it that
  // start no later than e: all of them become one.
  uint32_t i = s == 0 ? 0 : first_ending_after(c, s - 1);
  uint32_t j = i;
  while (j < c->count && c->ranges[j].start <= e) ++j;
  if (j > i) {
    RANGE* r = c->ranges;
    r[i].start = std::min(r[i].start, s);
    r[i].end = std::max(r[j - 1].end, e);
    std::copy(r + j, r + c->count, r + i + 1);
    c->count -= j - i - 1;
    return;
  }
  if (!make_room(c)) return;
  // Thinning out may have moved the ranges, so the place is looked up again;
  // it may also have covered s and e.
  i = s == 0 ? 0 : first_ending_after(c, s - 1);
  if (i < c->count && c->ranges[i].start <= e) {
    add_range(c, s, e);
    return;
  }
  RANGE* r = c->ranges;
  std::copy_backward(r + i, r + c->count, r + c->count + 1);
  r[i] = RANGE{s, e};
  ++c->count;
}

}  // namespace

void changes_note_insert(address_t at, uint64_t n) {
  if (n == 0) return;
  BUFFER* bp = current_buffer;
  CHANGED_RANGES* c = set_of(bp);
  if (c == nullptr) return;
  const place_t p = from_base(bp, at);
  const place_t k = length_of(n);
  // A range holding p grows by the bytes; those behind p move on.
  for (uint32_t i = first_ending_after(c, p); i < c->count; ++i) {
    RANGE& r = c->ranges[i];
    if (r.start >= p) r.start += k;
    r.end += k;
  }
  add_range(c, p, p + k);
}

void changes_note_delete(address_t at, uint64_t n) {
  if (n == 0) return;
  BUFFER* bp = current_buffer;
  CHANGED_RANGES* c = bp == nullptr ? nullptr : bp->b_changes;
  if (c == nullptr || !notes_changes(bp)) return;
  const place_t p = from_base(bp, at);
  const place_t k = length_of(n);
  // Offsets inside [p, p + k) come to p, those behind move back by k.
  auto cut = [&](place_t x) { return x <= p ? x : (x - p >= k ? x - k : p); };
  RANGE* r = c->ranges;
  uint32_t out = first_ending_after(c, p);
  for (uint32_t i = out; i < c->count; ++i) {
    const place_t s = cut(r[i].start);
    const place_t e = cut(r[i].end);
    if (s >= e) continue;
    // Ranges on both sides of the cut now touch.
    if (out > 0 && r[out - 1].end >= s) {
      r[out - 1].end = std::max(r[out - 1].end, e);
    } else {
      r[out++] = RANGE{s, e};
    }
  }
  c->count = out;
}

void changes_note_overwrite(address_t at, uint64_t n) {
  if (n == 0) return;
  BUFFER* bp = current_buffer;
  CHANGED_RANGES* c = set_of(bp);
  if (c == nullptr) return;
  const place_t p = from_base(bp, at);
  add_range(c, p, p + length_of(n));
}

void changes_clear(BUFFER* bp) {
  if (bp->b_changes == nullptr) return;
  std::free(bp->b_changes->ranges);
  delete bp->b_changes;
  bp->b_changes = nullptr;
}

bool next_change(const BUFFER* bp, address_t from, address_t* start, address_t* end) {
  const CHANGED_RANGES* c = bp->b_changes;
  if (c == nullptr || c->count == 0) return false;
  const address_t base = bp->b_header->l_address;
  const int64_t f = static_cast<int64_t>(from) - base;
  const uint32_t i = f < 0 ? 0 : first_ending_after(c, static_cast<place_t>(f));
  if (i >= c->count) return false;
  *start = add_address(base, static_cast<address_t>(c->ranges[i].start));
  *end = add_address(base, static_cast<address_t>(c->ranges[i].end));
  return true;
}
