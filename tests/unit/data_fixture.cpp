/*
 * Builds and frees the global buffers and windows that data tests work on, and records the calls
 * made through data_ui in fake_ui. A test starts with data_world_reset, adds buffers and windows,
 * which are linked into buffer_list and window_list, and ends with data_world_free. Positions are
 * kept as a block and an offset; the helpers turn addresses into such pairs and back.
 */
#include "data_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

FAKE_UI fake_ui;

int FAKE_UI::count(const char* call) const {
  return static_cast<int>(std::count(calls.begin(), calls.end(), std::string(call)));
}

namespace {

const ROWLAYOUT test_layouts[] = {
    {HEX, SIZE_BYTE, 16, 16, 16, 1, 2, 1, "%X", "%lX", "%X", nullptr, nullptr},
    {HEX, SIZE_WORD, 8, 16, 16, 2, 4, 1, "%X", "%lX", "%X", nullptr, nullptr},
    {HEX, SIZE_DWORD, 4, 16, 16, 4, 8, 1, "%lX", "%lX", "%X", nullptr, nullptr},
    {OCTAL, SIZE_BYTE, 16, 16, 16, 1, 3, 1, "%o", "%lo", "%o", nullptr, nullptr},
    {DECIMAL, SIZE_BYTE, 16, 16, 16, 1, 3, 1, "%u", "%lu", "%u", nullptr, nullptr},
    {TEXT, SIZE_BYTE, 128, 128, 128, 1, 1, 0, "%c", "%lX", "%X", nullptr, nullptr},
};

void fake_message(const char* text) { fake_ui.messages.emplace_back(text); }

// Recorded twice, as a message and as a call, so a test can tell it from a plain message.
void fake_wait_abort(const char* text) {
  fake_ui.messages.emplace_back(text);
  fake_ui.calls.emplace_back("wait_abort");
}

void fake_update_screen() { fake_ui.calls.emplace_back("update_screen"); }

void fake_list_refresh() { fake_ui.calls.emplace_back("list_refresh"); }

// Frees the data blocks and leaves the header linked to itself, which is an empty chain. Pass
// free_header as false when the header stays in use.
void free_chain(LINE* header, bool free_header) {
  for (LINE* lp = header->l_next; lp != header;) {
    LINE* next = lp->l_next;
    free(lp);
    lp = next;
  }
  header->l_next = header->l_prev = header;
  if (free_header) free(header);
}

// The save buffer keeps its header and its BUFFER object; only its blocks go. For the others,
// history_free needs bp and so comes before delete.
void free_buffer(BUFFER* bp) {
  if (bp == save_buffer) {
    free_chain(bp->b_header, false);
    return;
  }
  free_chain(bp->b_header, true);
  history_free(bp);
  delete bp;
}

// Finds the block that holds an address. With blocks of 4 bytes from address 0, address 4 is
// offset 0 of the second block, not offset 4 of the first. An address at or past the end gives the
// last block with its l_used as offset; in an empty buffer that block is the header.
LINE* position_at(const BUFFER* bp, address_t address, offset_t* offset) {
  LINE* header = bp->b_header;
  for (LINE* lp = header->l_next; lp != header; lp = lp->l_next) {
    if (address < lp->l_address + static_cast<address_t>(lp->l_used)) {
      *offset = static_cast<offset_t>(address - lp->l_address);
      return lp;
    }
  }
  LINE* last = header->l_prev;
  *offset = last->l_used;
  return last;
}

}  // namespace

// The result points into a static table, so a window may keep it. A pair not in the table gives
// nullptr, which open_window takes as hex bytes.
const ROWLAYOUT* test_layout(uint8_t type, uint8_t size) {
  for (const ROWLAYOUT& layout : test_layouts)
    if (layout.r_type == type && layout.r_size == size) return &layout;
  return nullptr;
}

void data_world_free() {
  for (WINDOW* wp = window_list; wp != nullptr;) {
    WINDOW* next = wp->w_next;
    delete wp;
    wp = next;
  }
  window_list = current_window = nullptr;
  current_buffer = nullptr;
  for (BUFFER* bp = buffer_list; bp != nullptr;) {
    BUFFER* next = bp->b_next;
    free_buffer(bp);
    bp = next;
  }
  buffer_list = nullptr;
  // list_buffer and save_buffer are not linked into buffer_list by data_world_reset, so the loop
  // above does not reach them.
  if (list_buffer != nullptr) free_buffer(list_buffer);
  list_buffer = nullptr;
  if (save_buffer->b_header != nullptr) free_chain(save_buffer->b_header, false);
  pattern_entry_active = 0;
  data_fail_countdown = 0;
  data_ui_defaults();
}

// Frees the old world first, so a test may call it again between rounds. The hooks are set after
// that, because data_world_free ends by calling data_ui_defaults.
void data_world_reset() {
  data_world_free();
  fake_ui = FAKE_UI{};
  data_ui.message = fake_message;
  data_ui.wait_abort = fake_wait_abort;
  data_ui.update_screen = fake_update_screen;
  data_ui.list_refresh = fake_list_refresh;
  list_buffer = buffer_create("");
  save_buffer_init();
}

// Puts the new buffer at the head of buffer_list and cuts the bytes into blocks: 10 bytes with
// block 4 give 4, 4 and 2. No bytes give no blocks; block must be above 0, as the loop steps by
// it.
BUFFER* make_buffer(const char* name, const Bytes& bytes, uint32_t block) {
  BUFFER* bp = buffer_create(name);
  bp->b_next = buffer_list;
  buffer_list = bp;
  for (size_t at = 0; at < bytes.size(); at += block) {
    size_t n = std::min<size_t>(block, bytes.size() - at);
    append_block(bp, Bytes(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + n)));
  }
  return bp;
}

// Capacity 0 means just large enough; any other value must hold all the bytes.
LINE* append_block(BUFFER* bp, const Bytes& bytes, uint32_t capacity) {
  // A data block never has capacity 0.
  uint32_t size = capacity != 0 ? capacity : std::max<uint32_t>(1, static_cast<uint32_t>(bytes.size()));
  LINE* lp = line_alloc(size);
  if (!bytes.empty()) memcpy(lp->l_data, bytes.data(), bytes.size());
  lp->l_used = static_cast<blocksize_t>(bytes.size());
  buffer_append_block(bp, lp);
  return lp;
}

// Adds the window at the end of window_list, one row below the last: with 20 rows each they start
// at 0, 21 and 42. Top and cursor begin at the first block, and the first window opened becomes
// current.
WINDOW* open_window(BUFFER* bp, const ROWLAYOUT* layout) {
  WINDOW* wp = new WINDOW{};
  wp->w_buffer = bp;
  wp->w_layout = layout != nullptr ? layout : test_layout(HEX, SIZE_BYTE);
  wp->w_rows = 20;
  LINE* first = bp->b_header->l_next;
  wp->w_top_line = wp->w_dot_line = first;
  ++bp->b_windows;
  WINDOW** link = &window_list;
  int row = 0;
  while (*link != nullptr) {
    row = (*link)->w_top_row + (*link)->w_rows + 1;
    link = &(*link)->w_next;
  }
  wp->w_top_row = static_cast<int8_t>(row);
  *link = wp;
  if (current_window == nullptr) make_current(wp);
  return wp;
}

// Both globals change together, so current_buffer stays the current window's buffer.
void make_current(WINDOW* wp) {
  current_window = wp;
  current_buffer = wp->w_buffer;
}

// Moves only the cursor; the top of the window stays where it was.
void put_cursor(WINDOW* wp, address_t address) {
  wp->w_dot_line = position_at(wp->w_buffer, address, &wp->w_dot_offset);
}
void put_top(WINDOW* wp, address_t address) {
  wp->w_top_line = position_at(wp->w_buffer, address, &wp->w_top_offset);
}
void put_mark(WINDOW* wp, address_t address) {
  wp->w_mark_line = position_at(wp->w_buffer, address, &wp->w_mark_offset);
}

// Uses the block's present l_address, so the result follows when blocks are readdressed.
address_t dot_address(const WINDOW* wp) {
  return wp->w_dot_line->l_address + static_cast<address_t>(wp->w_dot_offset);
}
address_t top_address(const WINDOW* wp) {
  return wp->w_top_line->l_address + static_cast<address_t>(wp->w_top_offset);
}
address_t mark_address(const WINDOW* wp) {
  return wp->w_mark_line->l_address + static_cast<address_t>(wp->w_mark_offset);
}

Bytes bytes_of(const BUFFER* bp) {
  Bytes out;
  for (const LINE* lp = bp->b_header->l_next; lp != bp->b_header; lp = lp->l_next)
    out.insert(out.end(), lp->l_data, lp->l_data + lp->l_used);
  return out;
}

Bytes save_buffer_contents() {
  save_buffer_rewind();
  Bytes out;
  // The 16-bit result keeps the end mark 0xFFFF apart from a data byte 0xFF.
  for (uint16_t b = save_buffer_next_byte(); b != 0xFFFF; b = save_buffer_next_byte())
    out.push_back(static_cast<uint8_t>(b));
  return out;
}

int block_count(const BUFFER* bp) {
  int n = 0;
  for (const LINE* lp = bp->b_header->l_next; lp != bp->b_header; lp = lp->l_next) ++n;
  return n;
}

// Counts from 1; 0 gives the header, and so does one past the last block, since the chain is a
// ring.
LINE* nth_block(const BUFFER* bp, int n) {
  LINE* lp = bp->b_header;
  for (int i = 0; i < n; ++i) lp = lp->l_next;
  return lp;
}

// Values wrap after 0xFF: with first 251, index 5 holds 0.
Bytes counting_bytes(size_t n, uint8_t first) {
  Bytes out(n);
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(first + i);
  return out;
}

::testing::AssertionResult data_ok(unsigned options) {
  std::string why;
  if (check_data(&why, options)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << why;
}
