// The changed ranges of a buffer: kept by the byte operations through
// overwrites, insertions and deletions, bounded, and cleared when the
// buffer is read, saved, or brought back to that state by undo.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "core/core.h"
#include "core_fixture.h"
#include "data/data.h"
#include "data_fixture.h"
#include "temp_folder.h"
#include "windows/window.h"

namespace {

using Ranges = std::vector<std::pair<address_t, address_t>>;

Ranges ranges_of(const BUFFER* bp) {
  Ranges out;
  address_t start, end;
  for (address_t from = bp->b_header->l_address; next_change(bp, from, &start, &end); from = end)
    out.emplace_back(start, end);
  return out;
}

enum Op { OVERWRITE, INSERT, DELETE };

struct ChangeStep {
  Op op;
  address_t at;
  uint32_t n;
  Ranges after;
};

// One buffer through a run of changes, the ranges after each.
TEST_F(DataTest, ChangedRangesFollowOverwritesInsertionsAndDeletions) {
  BUFFER* bp = make_buffer("b", counting_bytes(20), 4);
  WINDOW* wp = open_window(bp);
  const ChangeStep steps[] = {
      {OVERWRITE, 3, 2, {{3, 5}}},
      {OVERWRITE, 5, 1, {{3, 6}}},  // touching: one range
      {OVERWRITE, 10, 1, {{3, 6}, {10, 11}}},
      {INSERT, 1, 2, {{1, 3}, {5, 8}, {12, 13}}},  // the later ranges move on
      {INSERT, 6, 1, {{1, 3}, {5, 9}, {13, 14}}},  // inside a range: it grows
      {DELETE, 2, 3, {{1, 6}, {10, 11}}},          // cut across two: they meet
      {DELETE, 9, 2, {{1, 6}}},                    // a range deleted whole
      {OVERWRITE, 0, 1, {{0, 6}}},
      {DELETE, 0, 7, {}},
  };
  for (const ChangeStep& s : steps) {
    put_cursor(wp, s.at);
    if (s.op == OVERWRITE) overwrite_bytes(s.n, 0xAA);
    if (s.op == INSERT) ASSERT_TRUE(insert_bytes(static_cast<blocksize_t>(s.n), 0xBB));
    if (s.op == DELETE) ASSERT_TRUE(delete_bytes(s.n, false));
    EXPECT_EQ(ranges_of(bp), s.after) << "after the change at " << s.at;
  }

  // A run of inserted bytes, then the buffer emptied for a read.
  put_cursor(wp, 2);
  const uint8_t run[] = {1, 2, 3};
  ASSERT_TRUE(insert_run(run, 3));
  EXPECT_EQ(ranges_of(bp), (Ranges{{2, 5}}));
  buffer_empty(bp);
  EXPECT_EQ(ranges_of(bp), Ranges{});
}

// The ranges count from the base address: moving it moves them.
TEST_F(DataTest, ChangedRangesMoveWithTheBaseAddress) {
  BUFFER* bp = make_buffer("b", counting_bytes(16), 4);
  WINDOW* wp = open_window(bp);
  put_cursor(wp, 2);
  overwrite_bytes(1, 0);
  bp->b_header->l_address = 0x100;
  readdress_from(bp->b_header);
  EXPECT_EQ(ranges_of(bp), (Ranges{{0x102, 0x103}}));
  put_cursor(wp, 0x105);
  overwrite_bytes(2, 0);
  EXPECT_EQ(ranges_of(bp), (Ranges{{0x102, 0x103}, {0x105, 0x107}}));
}

TEST_F(DataTest, ChangedRangesAreNotKeptForTheSaveBufferNorThePattern) {
  open_window(save_buffer);
  ASSERT_TRUE(insert_bytes(3, 1));
  EXPECT_EQ(ranges_of(save_buffer), Ranges{});

  BUFFER* bp = make_buffer("b", counting_bytes(8));
  make_current(open_window(bp));
  pattern_entry_active = 1;
  overwrite_bytes(1, 0);
  pattern_entry_active = 0;
  EXPECT_EQ(ranges_of(bp), Ranges{});
}

// Far more separate changes than the bound: the closest ranges merge, and
// every changed byte is still inside one.
TEST_F(DataTest, ChangedRangesStayBoundedAndCoverEveryChange) {
  const uint32_t changes = 3 * CHANGED_RANGES_MOST;
  BUFFER* bp = make_buffer("b", Bytes(4 * changes), 4096);
  WINDOW* wp = open_window(bp);
  std::vector<address_t> changed;
  for (uint32_t i = 0; i < changes; ++i) {
    // Gaps of 1 and 5 bytes by turns, so that there are close ones to merge.
    const address_t at = static_cast<address_t>(i / 2 * 8 + (i % 2 == 0 ? 0 : 2));
    put_cursor(wp, at);
    overwrite_bytes(1, 0xFF);
    changed.push_back(at);
  }
  const Ranges ranges = ranges_of(bp);
  EXPECT_LE(ranges.size(), CHANGED_RANGES_MOST);
  EXPECT_GT(ranges.size(), CHANGED_RANGES_MOST / 4);
  EXPECT_EQ(ranges.front().first, changed.front());
  EXPECT_EQ(ranges.back().second, changed.back() + 1);
  size_t r = 0;
  for (address_t at : changed) {
    while (r < ranges.size() && ranges[r].second <= at) ++r;
    ASSERT_LT(r, ranges.size()) << at;
    EXPECT_LE(ranges[r].first, at) << "byte " << at << " not in a range";
  }
}

// ---- Saving and undo, through the commands -------------------------------------

class ChangedRanges : public TerminalTest {
 protected:
  void SetUp() override {
    TerminalTest::SetUp();
    term_cols = 132;
    data_world_reset();
  }
  void TearDown() override {
    data_world_free();
    TerminalTest::TearDown();
  }
  int run(keycode_t key, int has_arg = 0, arg_t arg = 1) { return execute_key(key, has_arg, arg); }
  void type(const std::string& keys) {
    for (unsigned char c : keys) execute_key(c, 0, 1);
  }
  TempFolder folder;
};

TEST_F(ChangedRanges, ClearedBySavingAndByUndoBackToTheSavedState) {
  const std::string path = folder.path("f.bin");
  folder.put("f.bin", "abcdef");
  BUFFER* bp = make_buffer("f.bin", Bytes{'a', 'b', 'c', 'd', 'e', 'f'}, 4);
  WINDOW* wp = open_window(bp, display_layout(ASCII, SIZE_BYTE));
  std::snprintf(bp->b_file_name, FILE_NAME_SIZE, "%s", path.c_str());
  constexpr keycode_t UNDO = ctlx('U');
  constexpr keycode_t REDO = ctlx('R');
  insert_mode = 0;

  type("X");
  EXPECT_EQ(ranges_of(bp), (Ranges{{0, 1}}));
  run(UNDO);
  EXPECT_EQ(ranges_of(bp), Ranges{}) << "back at the state read";
  run(REDO);
  EXPECT_EQ(ranges_of(bp), (Ranges{{0, 1}}));
  type("Y");
  EXPECT_EQ(ranges_of(bp), (Ranges{{0, 2}}));
  ASSERT_EQ(run(ctlx(ctl('S'))), CMD_OK);
  EXPECT_EQ(ranges_of(bp), Ranges{});
  run(UNDO);
  EXPECT_EQ(ranges_of(bp), (Ranges{{1, 2}})) << "undo changes the byte again";
  run(REDO);
  EXPECT_EQ(ranges_of(bp), Ranges{}) << "back at the saved state";

  // An insertion and its deletion leave nothing.
  insert_mode = 1;
  put_cursor(wp, 3);
  type("Z");
  EXPECT_EQ(ranges_of(bp), (Ranges{{3, 4}}));
  run(KEY_BACKSPACE);
  EXPECT_EQ(ranges_of(bp), Ranges{});
}

}  // namespace
