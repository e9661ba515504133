// The bubble sort of the list buffer's rows that help runs: whole blocks
// change places, their addresses stay ascending.
#include <cstring>

#include "data/data.h"

namespace {

// Rows compare by their text from the fourth character on, as unsigned bytes.
bool row_after(const LINE* a, const LINE* b) {
  blocksize_t n = a->l_used < b->l_used ? a->l_used : b->l_used;
  if (n <= 3) return false;
  int c = std::memcmp(a->l_data + 3, b->l_data + 3, n - 3);
  return c > 0 || (c == 0 && a->l_used > b->l_used);
}

// b, the block after a, moves in front of it and takes a's address.
void swap_with_next(LINE* a, LINE* b) {
  LINE* before = a->l_prev;
  LINE* after = b->l_next;
  before->l_next = b;
  b->l_prev = before;
  b->l_next = a;
  a->l_prev = b;
  a->l_next = after;
  after->l_prev = a;
  b->l_address = a->l_address;
  a->l_address = b->l_address + b->l_used;
}

}  // namespace

void sort_list_lines(BUFFER* bp, int n) {
  LINE* header = bp->b_header;
  for (int pass = 0; pass < n; ++pass) {
    bool swapped = false;
    for (LINE* lp = header->l_next; lp != header && lp->l_next != header;) {
      LINE* next = lp->l_next;
      if (row_after(lp, next)) {
        swap_with_next(lp, next);
        swapped = true;  // lp moved down: compare it with its new neighbour
      } else {
        lp = next;
      }
    }
    if (!swapped) break;
  }
}
