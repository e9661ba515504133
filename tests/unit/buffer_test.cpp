// Buffers: lookup and creation, emptying, the list buffer's rows and the save
// buffer.
#include <cstring>

#include "buffers/buffers.h"
#include "core/core.h"
#include "data_fixture.h"

namespace {

using BufferTest = DataTest;

// Lists the chain from its head, which is where new buffers are put. The list buffer has no place
// in it.
std::vector<std::string> names_in_list() {
  std::vector<std::string> names;
  for (BUFFER* bp = buffer_list; bp != nullptr; bp = bp->b_next) names.emplace_back(bp->b_name);
  return names;
}

TEST_F(BufferTest, FindBufferTakesExactNamesAndNeverTheListBuffer) {
  make_buffer("main");
  EXPECT_EQ(find_buffer("", false), nullptr);  // the list buffer is named "" too
  EXPECT_EQ(find_buffer("Main", false), nullptr);
  EXPECT_EQ(find_buffer(LIST_BUFFER_NAME, false), nullptr);
  // A buffer whose name is really empty can be found, although the list buffer has the same name:
  // lookup goes through the chain, and the list buffer is not on it.
  BUFFER* blank = make_buffer("");
  EXPECT_EQ(find_buffer("", false), blank);
  BUFFER* twin = make_buffer("main");
  EXPECT_EQ(find_buffer("main", false), twin);  // the one nearer the head
  EXPECT_EQ(find_buffer("save-buffer", false), save_buffer);
}

TEST_F(BufferTest, NamesAreCutToTwelveCharacters) {
  // Sixteen letters are given and the first twelve kept. Looking up a name that does not exist
  // creates the buffer here because the second argument is true.
  BUFFER* bp = find_buffer("abcdefghijklmnop", true);
  ASSERT_NE(bp, nullptr);
  EXPECT_STREQ(bp->b_name, "abcdefghijkl");
  EXPECT_EQ(buffer_list, bp);
}

TEST_F(BufferTest, CreationFailuresShowTheirMessagesAndCreateNothing) {
  // The countdown picks which allocation fails, counted from here. Creating a buffer takes one for
  // the record and then one for the header, so 1 and 2 reach both failures.
  data_fail_countdown = 1;  // the record
  EXPECT_EQ(find_buffer("one", true), nullptr);
  data_fail_countdown = 2;  // its header
  EXPECT_EQ(find_buffer("two", true), nullptr);
  ASSERT_EQ(fake_ui.messages.size(), 2u);
  EXPECT_EQ(fake_ui.messages[0], "ERROR: Cannot allocate BUFFER block");
  EXPECT_EQ(fake_ui.messages[1], "ERROR: Cannot allocate 0 bytes for a line");
  // Each failure waits once for the user, so its message can be read.
  EXPECT_EQ(fake_ui.count("wait_abort"), 2);
  // The second failure came after the record had been allocated, and still no half-made buffer is
  // left in the chain.
  EXPECT_EQ(names_in_list(), std::vector<std::string>{"save-buffer"});
}

TEST_F(BufferTest, EmptyingABufferShownNowhereResetsItsSavedPositions) {
  BUFFER* bp = make_buffer("data", counting_bytes(300), 100);
  make_buffer("main");
  // The head of the chain is main, so data has no window. Its positions are then held in its own
  // b_ fields, and these must not go on pointing at freed blocks.
  open_window(buffer_list);
  bp->b_dot_line = nth_block(bp, 2);
  bp->b_dot_offset = 5;
  bp->b_mark_line = nth_block(bp, 3);
  bp->b_unit_char = 1;
  buffer_empty(bp);
  EXPECT_EQ(bp->b_dot_line, bp->b_header);
  EXPECT_EQ(bp->b_dot_offset, 0u);
  EXPECT_EQ(bp->b_unit_char, 0);
  EXPECT_EQ(bp->b_mark_line, nullptr);
  EXPECT_TRUE(data_ok());
}

TEST_F(BufferTest, ListRowsAre128BytesPaddedWithBlanks) {
  ASSERT_TRUE(list_append_row("abc"));
  std::string long_text(200, 'x');
  // 200 characters are cut to 128, while the three of the first row are filled up with 125 blanks.
  ASSERT_TRUE(list_append_row(long_text.c_str()));
  ASSERT_EQ(block_count(list_buffer), 2);
  LINE* row = nth_block(list_buffer, 1);
  EXPECT_EQ(row->l_size, 128u);
  EXPECT_EQ(row->l_used, 128u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(row->l_data), 128), "abc" + std::string(125, ' '));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(nth_block(list_buffer, 2)->l_data), 128),
            std::string(128, 'x'));
  EXPECT_EQ(nth_block(list_buffer, 2)->l_address, 128);
  EXPECT_EQ(list_buffer->b_dot_line, row);  // moved off the header by the first row
  EXPECT_TRUE(data_ok());
}

TEST_F(BufferTest, AnyBufferChangedLooksAtTheListOnly) {
  BUFFER* main = make_buffer("main");
  EXPECT_FALSE(any_buffer_changed());
  // The list buffer lies outside the chain, so a change to it does not count as unsaved work.
  list_buffer->b_flags |= BF_CHANGED;
  EXPECT_FALSE(any_buffer_changed());
  main->b_flags |= BF_CHANGED;
  EXPECT_TRUE(any_buffer_changed());
}

TEST_F(BufferTest, SaveBufferStaysLastAndIsReadOnly) {
  make_buffer("main");
  make_buffer("newer");
  EXPECT_EQ(names_in_list(), (std::vector<std::string>{"newer", "main", "save-buffer"}));
  EXPECT_EQ(save_buffer->b_kind, BK_SAVE);
  EXPECT_EQ(save_buffer->b_flags, BF_READ_ONLY);
  // The end is reported as 0xFFFF, which no byte can equal, so a stored 0xFF is not taken for it.
  EXPECT_EQ(save_buffer_next_byte(), 0xFFFF);  // empty
}

TEST_F(BufferTest, SaveBufferYieldsTheDeletedBytesAcrossAnEmptiedBlock) {
  Bytes data = counting_bytes(30);
  BUFFER* bp = make_buffer("main", data, 10);
  WINDOW* wp = open_window(bp);
  put_cursor(wp, 10);
  // The block with bytes 10 to 19 is left in the chain with nothing in it, which sets up the gap
  // that the next deletion runs across.
  ASSERT_TRUE(delete_bytes(10, false));  // empties the middle block, which stays
  ASSERT_EQ(block_count(bp), 3);
  ASSERT_EQ(nth_block(bp, 2)->l_used, 0u);
  put_cursor(wp, 5);
  ASSERT_TRUE(delete_bytes(10, true));  // 5..9, the empty block, 20..24
  // The emptied block went into the save buffer along with the others, so reading has to step over
  // a block with no bytes rather than take it for the end.
  EXPECT_EQ(nth_block(save_buffer, 2)->l_used, 0u);
  Bytes expected(data.begin() + 5, data.begin() + 10);
  expected.insert(expected.end(), data.begin() + 20, data.begin() + 25);
  EXPECT_EQ(save_buffer_contents(), expected);
  EXPECT_EQ(save_buffer_next_byte(), 0xFFFF);
  // What remains is 0 to 4 and 25 to 29.
  Bytes left(data.begin(), data.begin() + 5);
  left.insert(left.end(), data.begin() + 25, data.end());
  EXPECT_EQ(bytes_of(bp), left);
  EXPECT_TRUE(data_ok());
}

TEST_F(BufferTest, SaveBufferRewindClearsItsFlagsButReadOnly) {
  append_block(save_buffer, {1, 2});
  save_buffer->b_flags |= BF_CHANGED | BF_NOMEM;
  // Besides resetting the flags this puts reading back to the first byte, as the reads below show.
  save_buffer_rewind();
  EXPECT_EQ(save_buffer->b_flags, BF_READ_ONLY);
  EXPECT_EQ(save_buffer_next_byte(), 1);
  EXPECT_EQ(save_buffer_next_byte(), 2);
  EXPECT_EQ(save_buffer_next_byte(), 0xFFFF);
}

TEST_F(BufferTest, CheckerCatchesBrokenChainsAndPositions) {
  BUFFER* bp = make_buffer("main", counting_bytes(30), 10);
  WINDOW* wp = open_window(bp);
  ASSERT_TRUE(data_ok());
  // Each fault is undone before the next is made, so a rejection has a single cause. Here an
  // address no longer follows from the block before it.
  nth_block(bp, 2)->l_address += 1;
  EXPECT_FALSE(data_ok());
  readdress_from(bp->b_header);
  // More bytes in use than the ten the block was made with.
  nth_block(bp, 2)->l_used = 11;
  EXPECT_FALSE(data_ok());
  nth_block(bp, 2)->l_used = 10;
  wp->w_dot_line = nth_block(bp, 1);
  wp->w_dot_offset = 10;  // the end of a block that is not the last
  EXPECT_FALSE(data_ok());
  EXPECT_TRUE(data_ok(CHECK_LENIENT_REST));
  wp->w_dot_offset = 0;
  wp->w_top_line = save_buffer->b_header;  // another buffer's block
  EXPECT_FALSE(data_ok());
  put_top(wp, 0);
  // The count must equal the number of windows that really show the buffer, which is one.
  bp->b_windows = 2;
  EXPECT_FALSE(data_ok());
  bp->b_windows = 1;
  EXPECT_TRUE(data_ok());
}

}  // namespace
