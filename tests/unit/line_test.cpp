// Blocks and the byte operations: insertion, deletion, overwriting, replacing
// and appending, with the repair of every window's positions.
#include <cstdio>
#include <cstring>
#include <random>

#include "data_fixture.h"

namespace {

using LineTest = DataTest;

Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes slice(const Bytes& b, size_t from, size_t to) {
  return Bytes(b.begin() + static_cast<long>(from), b.begin() + static_cast<long>(to));
}

TEST_F(LineTest, InsertIntoEmptyBufferMakesOneBlockAtTheBase) {
  for (address_t base : {0, 0x100}) {
    data_world_reset();
    BUFFER* bp = make_buffer("main");
    bp->b_header->l_address = base;
    WINDOW* wp = open_window(bp);
    ASSERT_TRUE(insert_bytes(3, 0xAA));
    ASSERT_EQ(block_count(bp), 1);
    LINE* lp = nth_block(bp, 1);
    EXPECT_EQ(lp->l_size, 3u + 4096u);
    EXPECT_EQ(lp->l_address, base);
    EXPECT_EQ(wp->w_dot_line, lp);
    EXPECT_EQ(wp->w_dot_offset, 3u);
    EXPECT_EQ(dot_address(wp), base + 3);
    EXPECT_EQ(bytes_of(bp), Bytes(3, 0xAA));
    EXPECT_TRUE(bp->b_flags & BF_CHANGED);
    EXPECT_EQ(wp->w_flags, UPD_TAIL | UPD_MODE);
    EXPECT_TRUE(data_ok());
  }
}

TEST_F(LineTest, InsertAtEndOfExactlyFullBlockAppendsABlock) {
  BUFFER* bp = make_buffer("main", counting_bytes(4096));
  WINDOW* wp = open_window(bp);
  put_cursor(wp, 4096);
  LINE* full = nth_block(bp, 1);
  ASSERT_TRUE(insert_bytes(1, 0x55));
  EXPECT_EQ(full->l_used, 4096u);
  EXPECT_EQ(full->l_size, 4096u);
  ASSERT_EQ(block_count(bp), 2);
  LINE* added = nth_block(bp, 2);
  EXPECT_EQ(added->l_size, 4097u);
  EXPECT_EQ(added->l_address, 4096);
  EXPECT_EQ(wp->w_dot_line, added);
  EXPECT_EQ(dot_address(wp), 4097);
  EXPECT_TRUE(data_ok());
}

TEST_F(LineTest, InsertTwoIntoTheMiddleOfAFullBlock) {
  Bytes data = counting_bytes(4096 + 100);
  BUFFER* bp = make_buffer("main", data);
  WINDOW* wp = open_window(bp);
  put_cursor(wp, 1000);
  LINE* later = nth_block(bp, 2);
  ASSERT_TRUE(insert_bytes(2, 0xEE));
  ASSERT_EQ(block_count(bp), 3);
  LINE* first = nth_block(bp, 1);
  LINE* split = nth_block(bp, 2);
  EXPECT_EQ(first->l_used, 1001u);
  EXPECT_EQ(first->l_data[1000], 0xEE);
  EXPECT_EQ(split->l_size, 3096u + 2u + 4096u);
  EXPECT_EQ(split->l_used, 3097u);
  EXPECT_EQ(split->l_data[0], 0xEE);
  EXPECT_EQ(split->l_data[1], data[1000]);
  EXPECT_EQ(later->l_address, 4096 + 2);
  EXPECT_EQ(dot_address(wp), 1002);
  Bytes expected = concat(concat(slice(data, 0, 1000), Bytes(2, 0xEE)), slice(data, 1000, data.size()));
  EXPECT_EQ(bytes_of(bp), expected);
  EXPECT_TRUE(data_ok());
}

TEST_F(LineTest, InsertIntoFullBlockKeepsOtherWindowsOnTheirBytes) {
  Bytes data = counting_bytes(4096);
  BUFFER* bp = make_buffer("main", data);
  WINDOW* wp = open_window(bp);
  WINDOW* other = open_window(bp);
  put_cursor(wp, 1000);
  put_cursor(other, 3000);
  put_top(other, 2048);
  put_mark(other, 3500);
  ASSERT_TRUE(insert_bytes(1, 0x00));
  // The cursor and mark follow their bytes; the top keeps its address.
  EXPECT_EQ(dot_address(other), 3001);
  EXPECT_EQ(other->w_dot_line->l_data[other->w_dot_offset], data[3000]);
  EXPECT_EQ(mark_address(other), 3501);
  EXPECT_EQ(top_address(other), 2048);
  EXPECT_EQ(dot_address(wp), 1001);
  // Two windows on the buffer: both are redrawn whole.
  EXPECT_TRUE(other->w_flags & UPD_ALL);
  EXPECT_TRUE(data_ok());
}

TEST_F(LineTest, InsertInPlaceKeepsMarksAndCursorsOnTheirBytes) {
  BUFFER* bp = make_buffer("main");
  append_block(bp, counting_bytes(10), 100);
  append_block(bp, counting_bytes(10, 50));
  WINDOW* wp = open_window(bp);
  WINDOW* other = open_window(bp);
  put_cursor(wp, 4);
  put_cursor(other, 12);
  put_mark(other, 7);
  ASSERT_TRUE(insert_bytes(3, 0xFF));
  EXPECT_EQ(block_count(bp), 2);
  EXPECT_EQ(dot_address(wp), 7);
  EXPECT_EQ(mark_address(other), 10);  // same block: same byte
  EXPECT_EQ(other->w_mark_line->l_data[other->w_mark_offset], 7);
  EXPECT_EQ(dot_address(other), 15);  // later block: same byte
  EXPECT_EQ(other->w_dot_line->l_data[other->w_dot_offset], 52);
  EXPECT_TRUE(data_ok());
}

// Whichever way the bytes go in (in place in a block with room, or by a
// split of a full one, then in place in the tail), the cursors and marks
// behind the insertion point keep their bytes, the current window's own
// mark included; a position on the insertion point and the tops keep their
// addresses; the current window's cursor ends behind the bytes.
TEST_F(LineTest, InsertKeepsCursorsAndMarksBehindItOnTheirBytes) {
  struct Case {
    const char* name;
    uint32_t capacity;  // of the one block of 10 bytes
    uint32_t count;
    bool run;  // insert_run instead of insert_bytes
  };
  const Case cases[] = {
      {"room, one byte", 100, 1, false}, {"room, three bytes", 100, 3, false},
      {"full, one byte", 10, 1, false},  {"full, three bytes", 10, 3, false},
      {"run, room", 100, 3, true},       {"run, full", 10, 3, true},
  };
  auto byte_on = [](const LINE* lp, offset_t o) { return lp->l_data[o]; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    data_world_reset();
    BUFFER* bp = make_buffer("main");
    append_block(bp, counting_bytes(10), c.capacity);
    WINDOW* wp = open_window(bp);
    WINDOW* other = open_window(bp);
    WINDOW* at = open_window(bp);
    put_cursor(wp, 4);
    put_mark(wp, 8);
    put_cursor(other, 7);
    put_mark(other, 9);
    put_top(other, 6);
    put_cursor(at, 4);
    put_mark(at, 2);
    put_top(at, 10);  // the end
    const address_t n = static_cast<address_t>(c.count);
    const Bytes run(c.count, 0xEE);
    ASSERT_TRUE(c.run ? insert_run(run.data(), c.count) : insert_bytes(static_cast<blocksize_t>(c.count), 0xEE));
    EXPECT_EQ(bytes_of(bp), concat(concat(counting_bytes(4), run), counting_bytes(6, 4)));
    EXPECT_EQ(dot_address(wp), 4 + n);
    EXPECT_EQ(mark_address(wp), 8 + n);
    EXPECT_EQ(byte_on(wp->w_mark_line, wp->w_mark_offset), 8);
    EXPECT_EQ(dot_address(other), 7 + n);
    EXPECT_EQ(byte_on(other->w_dot_line, other->w_dot_offset), 7);
    EXPECT_EQ(mark_address(other), 9 + n);
    EXPECT_EQ(byte_on(other->w_mark_line, other->w_mark_offset), 9);
    EXPECT_EQ(top_address(other), 6);
    EXPECT_EQ(dot_address(at), 4);
    EXPECT_EQ(mark_address(at), 2);
    EXPECT_EQ(top_address(at), 10);
    EXPECT_TRUE(data_ok());
  }
}

TEST_F(LineTest, WindowLeftOnTheHeaderInsertsAtTheStart) {
  BUFFER* bp = make_buffer("main");
  WINDOW* first = open_window(bp);
  WINDOW* second = open_window(bp);
  ASSERT_TRUE(insert_bytes(2, 0x11));  // fills the buffer; second stays on the header
  make_current(second);
  ASSERT_EQ(second->w_dot_line, bp->b_header);
  ASSERT_TRUE(insert_bytes(1, 0x22));
  EXPECT_EQ(bytes_of(bp), (Bytes{0x22, 0x11, 0x11}));
  EXPECT_EQ(dot_address(second), 1);
  EXPECT_EQ(dot_address(first), 3);
  EXPECT_TRUE(data_ok(CHECK_LENIENT_REST));
}

TEST_F(LineTest, DeleteIsCutAtTheEndOfTheBuffer) {
  BUFFER* bp = make_buffer("main", counting_bytes(10));
  WINDOW* wp = open_window(bp);
  put_cursor(wp, 6);
  ASSERT_TRUE(delete_bytes(10, false));
  EXPECT_EQ(bytes_of(bp), counting_bytes(6));
  EXPECT_EQ(dot_address(wp), 6);
  EXPECT_TRUE(data_ok());
}

TEST_F(LineTest, DeleteAtTheEndChangesNothingButTheFlag) {
  BUFFER* bp = make_buffer("main", counting_bytes(10));
  WINDOW* wp = open_window(bp);
  put_cursor(wp, 10);
  ASSERT_TRUE(delete_bytes(3, true));
  EXPECT_EQ(bytes_of(bp), counting_bytes(10));
  EXPECT_TRUE(bp->b_flags & BF_CHANGED);
  EXPECT_EQ(block_count(save_buffer), 0);
  EXPECT_TRUE(data_ok());
}

TEST_F(LineTest, DeleteAcrossThreeBlocksMovesTheMiddleOneIntoTheSaveBuffer) {
  Bytes data = counting_bytes(300);
  BUFFER* bp = make_buffer("main", data, 100);
  WINDOW* wp = open_window(bp);
  put_cursor(wp, 50);
  LINE* middle = nth_block(bp, 2);
  ASSERT_TRUE(delete_bytes(200, true));
  EXPECT_EQ(bytes_of(bp), concat(slice(data, 0, 50), slice(data, 250, 300)));
  EXPECT_EQ(dot_address(wp), 50);
  ASSERT_EQ(block_count(save_buffer), 3);
  EXPECT_EQ(nth_block(save_buffer, 2), middle);  // moved, not copied
  // The boundary blocks were split without spare room.
  EXPECT_EQ(nth_block(save_buffer, 1)->l_size, 50u);
  EXPECT_EQ(nth_block(bp, 2)->l_size, 50u);
  EXPECT_EQ(save_buffer_contents(), slice(data, 50, 250));
  EXPECT_EQ(buffer_end_address(save_buffer), 200);
  EXPECT_TRUE(data_ok());
}

TEST_F(LineTest, DeleteRepairsCursorsMarksAndTopsByAddress) {
  // Within one block and across blocks.
  for (uint32_t block : {100u, 16u}) {
    SCOPED_TRACE(block);
    data_world_reset();
    BUFFER* bp = make_buffer("main", counting_bytes(100), block);
    WINDOW* wp = open_window(bp);
    WINDOW* after = open_window(bp);
    WINDOW* inside = open_window(bp);
    put_cursor(wp, 20);
    put_cursor(after, 35);  // A + n + 5
    put_mark(after, 60);
    put_top(after, 0);
    put_cursor(inside, 25);
    put_mark(inside, 10);  // before the run: kept
    put_top(inside, 32);
    LINE* inside_mark_line = inside->w_mark_line;
    ASSERT_TRUE(delete_bytes(10, false));
    EXPECT_EQ(dot_address(wp), 20);
    EXPECT_EQ(dot_address(after), 25);
    EXPECT_EQ(mark_address(after), 50);
    EXPECT_EQ(top_address(after), 0);
    EXPECT_EQ(dot_address(inside), 20);
    EXPECT_EQ(inside->w_mark_line, inside_mark_line);
    EXPECT_EQ(mark_address(inside), 10);
    EXPECT_LE(top_address(inside), 20);  // reframed onto the cursor
    EXPECT_TRUE(data_ok());
  }
}

// Deleting at a window's top puts the top on the start of the cursor's
// block: every row now shows other bytes, so the whole window is redrawn,
// also when the cursor stays in view and the window need not scroll.
TEST_F(LineTest, DeleteAtTheTopRedrawsTheWholeWindow) {
  // Blocks of 48 bytes: the cursor's block starts at 288, on the row grid.
  BUFFER* bp = make_buffer("main", counting_bytes(1000), 48);
  WINDOW* wp = open_window(bp);
  put_top(wp, 320);
  put_cursor(wp, 320);
  wp->w_flags = 0;
  ASSERT_TRUE(delete_bytes(1, false));
  EXPECT_EQ(top_address(wp), 288);
  EXPECT_TRUE(wp->w_flags & UPD_ALL);
  EXPECT_TRUE(data_ok());
}

TEST_F(LineTest, DeleteRefreshesTheBufferListOnlyWhenItIsShown) {
  BUFFER* bp = make_buffer("main", counting_bytes(10));
  open_window(bp);
  ASSERT_TRUE(delete_bytes(1, false));
  EXPECT_EQ(fake_ui.count("list_refresh"), 0);
  WINDOW* list_window = open_window(list_buffer, test_layout(TEXT, SIZE_BYTE));
  list_buffer->b_kind = BK_HELP;
  ASSERT_TRUE(delete_bytes(1, false));
  EXPECT_EQ(fake_ui.count("list_refresh"), 0);
  list_buffer->b_kind = BK_LIST;
  ASSERT_TRUE(delete_bytes(1, false));
  EXPECT_EQ(fake_ui.count("list_refresh"), 1);
  ASSERT_TRUE(insert_bytes(1, 0));
  EXPECT_EQ(fake_ui.count("list_refresh"), 1);
  (void)list_window;
}

TEST_F(LineTest, SizeLockRefusesInsertAndDelete) {
  BUFFER* bp = make_buffer("main", counting_bytes(10));
  WINDOW* wp = open_window(bp);
  bp->b_flags |= BF_SIZE_LOCKED;
  put_cursor(wp, 4);
  const uint8_t run[2] = {1, 2};
  EXPECT_FALSE(insert_bytes(1, 0));
  EXPECT_FALSE(insert_run(run, 2));
  EXPECT_FALSE(delete_bytes(1, true));
  EXPECT_EQ(fake_ui.messages,
            (std::vector<std::string>{"ERROR: This is size locked, cannot insert.",
                                      "ERROR: This is size locked, cannot insert.",
                                      "ERROR: This is size locked, cannot delete."}));
  EXPECT_EQ(bytes_of(bp), counting_bytes(10));
  EXPECT_FALSE(bp->b_flags & BF_CHANGED);
  EXPECT_EQ(wp->w_flags, 0);
  EXPECT_EQ(block_count(save_buffer), 0);
}

TEST_F(LineTest, OverwriteStopsAtTheEnd) {
  BUFFER* bp = make_buffer("main", counting_bytes(8), 4);
  WINDOW* wp = open_window(bp);
  put_cursor(wp, 2);
  overwrite_bytes(3, 0xCC);
  EXPECT_EQ(bytes_of(bp), (Bytes{0, 1, 0xCC, 0xCC, 0xCC, 5, 6, 7}));
  EXPECT_EQ(dot_address(wp), 5);
  EXPECT_EQ(wp->w_flags, UPD_LINE | UPD_MODE);
  overwrite_bytes(10, 0xDD);
  EXPECT_EQ(bytes_of(bp), (Bytes{0, 1, 0xCC, 0xCC, 0xCC, 0xDD, 0xDD, 0xDD}));
  EXPECT_EQ(dot_address(wp), 8);
  EXPECT_EQ(block_count(bp), 2);
  EXPECT_TRUE(data_ok());
}

LINE* make_pattern(const Bytes& bytes) {
  LINE* lp = line_alloc(266);
  memcpy(lp->l_data, bytes.data(), bytes.size());
  lp->l_used = static_cast<blocksize_t>(bytes.size());
  return lp;
}

TEST_F(LineTest, ReplaceResizesTheMatchAndWritesUnderTheMask) {
  struct Case {
    const char* name;
    std::string before;
    uint32_t matched;
    std::string pattern;
    Bytes mask;
    std::string after;
  };
  const Case cases[] = {
      // The filler spaces go in at the start of the match; the mask keeps them.
      {"longer, mask on the fillers", "aXYZb", 3, "PQRST", {0xFF, 0xFF, 0, 0, 0}, "a  RSTb"},
      // A kept byte is whatever lies there after the insertion: the match moved up.
      {"longer, mask on the last two", "aXYZb", 3, "PQRST", {0, 0, 0, 0xFF, 0xFF}, "aPQRYZb"},
      {"shorter", "aXYZb", 3, "P", {0}, "aPb"},
      {"same length, half a byte kept", "aXb", 1, "\x30", {0x0F}, std::string("a") + char(0x38) + "b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    data_world_reset();
    BUFFER* bp = make_buffer("main", Bytes(c.before.begin(), c.before.end()));
    WINDOW* wp = open_window(bp);
    put_cursor(wp, 1);
    LINE* pattern = make_pattern(Bytes(c.pattern.begin(), c.pattern.end()));
    LINE* mask = make_pattern(c.mask);
    EXPECT_TRUE(replace_bytes(c.matched, pattern, mask));
    EXPECT_EQ(bytes_of(bp), Bytes(c.after.begin(), c.after.end()));
    EXPECT_EQ(dot_address(wp), 1);
    EXPECT_TRUE(wp->w_flags & UPD_ALL);
    EXPECT_TRUE(data_ok());
    free(pattern);
    free(mask);
  }
}

TEST_F(LineTest, AllocationFailureReportsInTheWindowRadix) {
  struct Case {
    uint8_t type;
    const char* text;
  };
  for (const Case& c : {Case{HEX, "ERROR: Cannot allocate 1001 bytes for a line"},
                        Case{OCTAL, "ERROR: Cannot allocate 10001 bytes for a line"},
                        Case{DECIMAL, "ERROR: Cannot allocate 4097 bytes for a line"}}) {
    data_world_reset();
    BUFFER* bp = make_buffer("main");
    WINDOW* wp = open_window(bp, test_layout(c.type, SIZE_BYTE));
    data_fail_countdown = 1;
    EXPECT_FALSE(insert_bytes(1, 0));
    EXPECT_EQ(fake_ui.messages, std::vector<std::string>{c.text});
    EXPECT_EQ(fake_ui.calls, (std::vector<std::string>{"wait_abort", "update_screen"}));
    EXPECT_TRUE(bp->b_flags & BF_NOMEM);
    EXPECT_TRUE(wp->w_flags & UPD_MODE);
    EXPECT_EQ(block_count(bp), 0);
    EXPECT_TRUE(data_ok());
  }
}

TEST_F(LineTest, AllocationFailureShowsTheCapacityAsTheBuildCountsIt) {
  BUFFER* bp = make_buffer("main");
  open_window(bp);
  data_fail_countdown = 1;
  EXPECT_EQ(line_alloc(0x9000), nullptr);
#ifdef QUIB16
  EXPECT_EQ(fake_ui.messages[0], "ERROR: Cannot allocate FFFF9000 bytes for a line");
#else
  EXPECT_EQ(fake_ui.messages[0], "ERROR: Cannot allocate 9000 bytes for a line");
#endif
}

TEST_F(LineTest, BlocksMadeOrFreedWhileAPatternIsEnteredAreReported) {
  pattern_entry_active = 1;
  testing::internal::CaptureStdout();
  LINE* lp = line_alloc(10);
  ASSERT_NE(lp, nullptr);
  BUFFER* bp = make_buffer("main");
  buffer_append_block(bp, lp);
  line_free(lp);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "ERROR: new line was allocated during read pattern\n"  // the block
            "ERROR: new line was allocated during read pattern\n"  // the header of main
            "ERROR: line was deallocated during read pattern\n");
}

TEST_F(LineTest, FailedSplitInsertsNothing) {
  Bytes data = counting_bytes(4096);
  BUFFER* bp = make_buffer("main", data);
  WINDOW* wp = open_window(bp);
  put_cursor(wp, 100);
  data_fail_countdown = 1;
  EXPECT_FALSE(insert_bytes(2, 0xEE));
  EXPECT_EQ(bytes_of(bp), data);
  EXPECT_EQ(block_count(bp), 1);
  EXPECT_EQ(dot_address(wp), 100);
  EXPECT_TRUE(data_ok());
}

TEST_F(LineTest, FailedSplitAtTheCursorDeletesNothing) {
  Bytes data = counting_bytes(300);
  BUFFER* bp = make_buffer("main", data, 100);
  WINDOW* wp = open_window(bp);
  put_cursor(wp, 50);
  data_fail_countdown = 1;
  EXPECT_FALSE(delete_bytes(100, true));
  EXPECT_EQ(bytes_of(bp), data);
  EXPECT_EQ(block_count(save_buffer), 0);
  EXPECT_TRUE(data_ok());
}

TEST_F(LineTest, FailedLastSplitLeavesEverythingConsistent) {
  Bytes data = counting_bytes(400);
  BUFFER* bp = make_buffer("main", data, 100);
  WINDOW* wp = open_window(bp);
  WINDOW* other = open_window(bp);
  put_cursor(wp, 50);
  put_cursor(other, 380);
  put_mark(other, 260);
  put_top(other, 240);
  // The split at the cursor succeeds, the one at the run's end does not:
  // the blocks of bytes 50..199 are gone by then.
  data_fail_countdown = 2;
  EXPECT_FALSE(delete_bytes(200, true));
  EXPECT_EQ(bytes_of(bp), concat(slice(data, 0, 50), slice(data, 200, 400)));
  EXPECT_EQ(save_buffer_contents(), slice(data, 50, 200));
  EXPECT_EQ(dot_address(wp), 50);
  EXPECT_EQ(dot_address(other), 380 - 150);
  EXPECT_EQ(mark_address(other), 260 - 150);
  EXPECT_TRUE(data_ok());
}

TEST_F(LineTest, FailedSaveAppendWithinABlockDeletesNothing) {
  Bytes data = counting_bytes(100);
  BUFFER* bp = make_buffer("main", data);
  WINDOW* wp = open_window(bp);
  append_block(save_buffer, Bytes(4095, 0x77), 4096);  // room for one more byte
  put_cursor(wp, 10);
  data_fail_countdown = 1;
  EXPECT_FALSE(delete_bytes(5, true));
  EXPECT_EQ(bytes_of(bp), data);
  Bytes saved = save_buffer_contents();
  ASSERT_EQ(saved.size(), 4096u);  // the one byte that fitted stays
  EXPECT_EQ(saved.back(), data[10]);
  EXPECT_TRUE(data_ok());
}

TEST_F(LineTest, AppendByteFillsTheLastBlockThenAddsBlocksOf4096) {
  BUFFER* bp = make_buffer("scratch");
  bp->b_header->l_address = 16;
  for (int i = 0; i < 5000; ++i) ASSERT_TRUE(buffer_append_byte(bp, static_cast<uint8_t>(i)));
  ASSERT_EQ(block_count(bp), 2);
  EXPECT_EQ(nth_block(bp, 1)->l_size, 4096u);
  EXPECT_EQ(nth_block(bp, 2)->l_address, 16 + 4096);
  EXPECT_EQ(buffer_end_address(bp), 16 + 5000);
  std::string why;
  EXPECT_TRUE(check_buffer(bp, &why)) << why;
}

// quib16 counts block sizes in 16 bits: insertions that would make a block
// larger must still leave the right bytes (and quib is unaffected).
TEST_F(LineTest, LargeInsertionsKeepBlocksWithinTheBuildsLimit) {
  struct Case {
    uint32_t block;
    uint32_t at;
    uint32_t count;
  };
  for (const Case& c : {Case{65535, 0, 2}, Case{65535, 30000, 1}, Case{40000, 100, 65000},
                        Case{1000, 1000, 65535}, Case{60000, 60000, 5000}}) {
    SCOPED_TRACE(c.count);
    data_world_reset();
    Bytes data = counting_bytes(c.block);
    BUFFER* bp = make_buffer("main", data, c.block);
    WINDOW* wp = open_window(bp);
    put_cursor(wp, static_cast<address_t>(c.at));
    ASSERT_TRUE(insert_bytes(static_cast<blocksize_t>(c.count), 0xAB));
    Bytes expected = concat(concat(slice(data, 0, c.at), Bytes(c.count, 0xAB)), slice(data, c.at, data.size()));
    EXPECT_EQ(bytes_of(bp), expected);
    EXPECT_EQ(dot_address(wp), static_cast<address_t>(c.at + c.count));
    EXPECT_TRUE(data_ok());
  }
}

// ---- insert_run against insertion byte by byte -----------------------------

struct Snapshot {
  std::vector<std::vector<uint32_t>> blocks;  // size, used, address per block
  Bytes bytes;
  std::vector<std::vector<long>> positions;   // per window: top, cursor, mark as block/offset
  uint8_t flags = 0;
  std::vector<uint8_t> window_flags;
  bool operator==(const Snapshot&) const = default;
};

long index_of(const BUFFER* bp, const LINE* lp) {
  if (lp == nullptr) return -1;
  long i = 0;
  for (const LINE* p = bp->b_header;; p = p->l_next, ++i) {
    if (p == lp) return i;
    if (p->l_next == bp->b_header) return -2;
  }
}

Snapshot snapshot(const BUFFER* bp) {
  Snapshot s;
  for (const LINE* lp = bp->b_header->l_next; lp != bp->b_header; lp = lp->l_next)
    s.blocks.push_back({lp->l_size, lp->l_used, static_cast<uint32_t>(lp->l_address)});
  s.bytes = bytes_of(bp);
  for (const WINDOW* wp = window_list; wp != nullptr; wp = wp->w_next) {
    s.positions.push_back({index_of(bp, wp->w_top_line), static_cast<long>(wp->w_top_offset),
                           index_of(bp, wp->w_dot_line), static_cast<long>(wp->w_dot_offset),
                           index_of(bp, wp->w_mark_line), static_cast<long>(wp->w_mark_offset)});
    s.window_flags.push_back(wp->w_flags);
  }
  s.flags = bp->b_flags;
  return s;
}

// One random world, built the same way twice from its seed: blocks of mixed
// fill and spare room (some empty), two or three windows in byte, word or
// double-word layouts with a shift, one of them perhaps left on the header.
struct World {
  uint32_t seed;
  Bytes run;

  BUFFER* build() const {
    std::mt19937 rng(seed);
    data_world_reset();
    BUFFER* bp = make_buffer("main");
    int blocks = static_cast<int>(rng() % 6);
    uint8_t value = 0;
    for (int i = 0; i < blocks; ++i) {
      uint32_t used = rng() % 4 == 0 ? 0 : 1 + rng() % 5000;
      uint32_t capacity = used + (rng() % 2 == 0 ? 0 : 1 + rng() % 50);
      Bytes bytes(used);
      for (auto& b : bytes) b = value++;
      append_block(bp, bytes, capacity);
    }
    static const uint8_t sizes[] = {SIZE_BYTE, SIZE_WORD, SIZE_DWORD};
    int windows = 2 + static_cast<int>(rng() % 2);
    address_t end = buffer_end_address(bp);
    for (int i = 0; i < windows; ++i) {
      uint8_t size = sizes[rng() % 3];
      WINDOW* wp = open_window(bp, test_layout(HEX, size));
      wp->w_shift = static_cast<int8_t>(rng() % (size + 1u));
      if (rng() % 8 == 0) {
        // As the first window starts, and as a second one stays when the
        // first fills an empty buffer.
        wp->w_top_line = wp->w_dot_line = bp->b_header;
        continue;
      }
      put_cursor(wp, static_cast<address_t>(rng() % (static_cast<uint32_t>(end) + 1)));
      put_top(wp, static_cast<address_t>(rng() % (static_cast<uint32_t>(end) + 1)));
      if (rng() % 2) put_mark(wp, static_cast<address_t>(rng() % (static_cast<uint32_t>(end) + 1)));
    }
    return bp;
  }
};

TEST_F(LineTest, InsertRunLeavesWhatByteByByteInsertionLeaves) {
  std::mt19937 pick(20240601);
  for (int round = 0; round < 300; ++round) {
    World world{static_cast<uint32_t>(pick()), {}};
    world.run.resize(pick() % 3 == 0 ? 1 + pick() % 20 : 1 + pick() % 12000);
    for (auto& b : world.run) b = static_cast<uint8_t>(pick());
    SCOPED_TRACE(testing::Message() << "seed " << world.seed << ", run of " << world.run.size());

    BUFFER* bp = world.build();
    for (uint8_t b : world.run) ASSERT_TRUE(insert_bytes(1, b));
    Snapshot byte_by_byte = snapshot(bp);

    bp = world.build();
    uint32_t inserted = 0;
    ASSERT_TRUE(insert_run(world.run.data(), static_cast<uint32_t>(world.run.size()), &inserted));
    EXPECT_EQ(inserted, world.run.size());
    Snapshot run = snapshot(bp);
    ASSERT_TRUE(byte_by_byte == run);
    ASSERT_TRUE(data_ok(CHECK_LENIENT_REST));
  }
}

TEST_F(LineTest, InsertRunStopsAtAFailedAllocationWithTrueAddresses) {
  Bytes data = counting_bytes(9000);
  BUFFER* bp = make_buffer("main", data);
  WINDOW* wp = open_window(bp);
  put_cursor(wp, 10);
  Bytes run(10000, 0x5A);
  data_fail_countdown = 2;  // the first split works, the second does not
  uint32_t inserted = 0;
  EXPECT_FALSE(insert_run(run.data(), static_cast<uint32_t>(run.size()), &inserted));
  EXPECT_GT(inserted, 0u);
  EXPECT_LT(inserted, run.size());
  EXPECT_EQ(bytes_of(bp), concat(concat(slice(data, 0, 10), Bytes(inserted, 0x5A)), slice(data, 10, data.size())));
  EXPECT_EQ(dot_address(wp), static_cast<address_t>(10 + inserted));
  EXPECT_TRUE(data_ok());
}

// ---- insert_feed ---------------------------------------------------------------

// A scripted feed: its pieces, whether a key waits at each run's start, and
// what the stop tests answer; what it was asked is written down in order.
struct ScriptedFeed {
  struct Piece {
    uint32_t length;
    bool point;
  };
  std::vector<Piece> pieces;
  std::vector<bool> key_at_run;  // missing entries: no key
  std::vector<bool> stops;       // missing entries: go on
  size_t next = 0, runs = 0, tests = 0;
  uint8_t value = 0;
  std::vector<std::string> events;
};
ScriptedFeed* feed_script = nullptr;

bool scripted_piece(uint8_t* out, uint32_t* length, bool* point) {
  ScriptedFeed& f = *feed_script;
  if (f.next == f.pieces.size()) return false;
  const ScriptedFeed::Piece p = f.pieces[f.next++];
  for (uint32_t i = 0; i < p.length; ++i) out[i] = f.value++;
  *length = p.length;
  *point = p.point;
  return true;
}
void scripted_show(uint64_t total) { feed_script->events.push_back("show " + std::to_string(total)); }
bool scripted_key() {
  ScriptedFeed& f = *feed_script;
  const size_t run = f.runs++;
  return run < f.key_at_run.size() && f.key_at_run[run];
}
bool scripted_stop() {
  ScriptedFeed& f = *feed_script;
  f.events.push_back("test");
  const size_t test = f.tests++;
  return test < f.stops.size() && f.stops[test];
}

// A run shows the points it passed in order and then runs one stop test; a
// key waiting at a run's start makes it one piece. A stop leaves the bytes
// of the runs before it.
TEST_F(LineTest, InsertFeedShowsThePointsOfARunAndTestsOnceAfterIt) {
  const std::vector<ScriptedFeed::Piece> pieces = {{3, true}, {4, false}, {5, true}, {2, false}};
  struct Case {
    const char* what;
    std::vector<bool> key_at_run;
    std::vector<bool> stops;
    bool result;
    uint32_t bytes_in;
    std::vector<std::string> events;
  };
  const Case cases[] = {
      {"no key: one run", {}, {}, true, 14, {"show 3", "show 12", "test"}},
      {"a key at the start: the first piece alone", {true}, {}, true, 14, {"show 3", "test", "show 12", "test"}},
      {"keys all along: piece by piece", {true, true, true, true}, {}, true, 14,
       {"show 3", "test", "show 12", "test"}},
      {"Ctl-G at the first point", {true}, {true}, false, 3, {"show 3", "test"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BUFFER* bp = make_buffer("main");
    open_window(bp);
    ScriptedFeed script;
    script.pieces = pieces;
    script.key_at_run = c.key_at_run;
    script.stops = c.stops;
    feed_script = &script;
    const INSERT_FEED feed = {scripted_piece, scripted_show, scripted_key, scripted_stop};
    EXPECT_EQ(insert_feed(feed), c.result);
    feed_script = nullptr;
    EXPECT_EQ(script.events, c.events);
    EXPECT_EQ(bytes_of(bp), counting_bytes(c.bytes_in));
    EXPECT_TRUE(data_ok(CHECK_LENIENT_REST));
    data_world_reset();
  }
}

}  // namespace

// Addresses are signed 32 bits: an insertion that would take the buffer past
// 0x7FFFFFFF bytes is refused like a block that cannot be had.
TEST_F(DataTest, InsertionPastTheAddressRangeIsRefused) {
  BUFFER* bp = make_buffer("big", {1, 2, 3});
  WINDOW* wp = open_window(bp);
  bp->b_header->l_address = ADDRESS_MOST - 4;  // a base address near the top
  readdress_from(bp->b_header);
  put_cursor(wp, ADDRESS_MOST - 4);
  EXPECT_TRUE(insert_bytes(1, 0xAA));  // ends at ADDRESS_MOST exactly
  EXPECT_FALSE(insert_bytes(1, 0xBB));
  const uint8_t run[2] = {7, 8};
  EXPECT_FALSE(insert_run(run, 2));
  EXPECT_EQ(bytes_of(bp), (Bytes{0xAA, 1, 2, 3}));
  EXPECT_EQ(buffer_end_address(bp), ADDRESS_MOST);
  EXPECT_TRUE(data_ok());
}
