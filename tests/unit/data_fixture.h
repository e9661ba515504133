// A small world for data-model tests: buffers built from bytes, windows on
// them, and fake echo-line and screen hooks that record what they are asked.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "data/data.h"
#include "display/display.h"
#include "editor_state.h"
#include "windows/window.h"

using Bytes = std::vector<uint8_t>;

// The bytes of a string.
inline Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// What the data model asked of the user interface.
struct FAKE_UI {
  std::vector<std::string> messages;  // message and wait_abort texts, in order
  std::vector<std::string> calls;     // "wait_abort", "update_screen", "list_refresh"
  int count(const char* call) const;
};
extern FAKE_UI fake_ui;

// Layouts with the fields the data model and move_pos read (display type,
// unit size, bytes per row, alignment, radix of messages).
const ROWLAYOUT* test_layout(uint8_t type, uint8_t size);

// Empty world: no windows, an empty list buffer, the save buffer alone in
// buffer_list, the fakes registered. data_world_free frees everything.
void data_world_reset();
void data_world_free();

struct DataTest : ::testing::Test {
  void SetUp() override { reset_editor_state(); }
  void TearDown() override { data_world_free(); }
};

// A buffer pushed at the head of buffer_list, its bytes cut into full blocks
// of `block` bytes (as a file is read).
BUFFER* make_buffer(const char* name, const Bytes& bytes = {}, uint32_t block = 4096);
// Appends a block holding bytes, of the given capacity (0: just the bytes,
// at least 1).
LINE* append_block(BUFFER* bp, const Bytes& bytes, uint32_t capacity = 0);
// A window on bp at the bottom of window_list, top and cursor at the start
// (the header when bp is empty), 20 rows, the HEX byte layout by default.
// The first window made becomes the current window.
WINDOW* open_window(BUFFER* bp, const ROWLAYOUT* layout = nullptr);
void make_current(WINDOW* wp);

// Positions by address: the block that holds the byte, or the end position.
void put_cursor(WINDOW* wp, address_t address);
void put_top(WINDOW* wp, address_t address);
void put_mark(WINDOW* wp, address_t address);
address_t dot_address(const WINDOW* wp);
address_t top_address(const WINDOW* wp);
address_t mark_address(const WINDOW* wp);

Bytes bytes_of(const BUFFER* bp);
Bytes save_buffer_contents();  // read through save_buffer_rewind/next_byte
int block_count(const BUFFER* bp);
LINE* nth_block(const BUFFER* bp, int n);  // 1 = first data block
Bytes counting_bytes(size_t n, uint8_t first = 0);

// The checker over everything, as a gtest assertion.
::testing::AssertionResult data_ok(unsigned options = 0);
