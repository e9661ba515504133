// Buffers: lookup and creation, switching a window between buffers, clearing
// and deleting, the list buffer and the save buffer.
#include <cstring>

#include "core/core.h"
#include "data_fixture.h"

namespace {

using BufferTest = DataTest;

std::vector<std::string> names_in_list() {
  std::vector<std::string> names;
  for (BUFFER* bp = buffer_list; bp != nullptr; bp = bp->b_next) names.emplace_back(bp->b_name);
  return names;
}

TEST_F(BufferTest, SwitchToAnUnknownNameCreatesAndShowsIt) {
  BUFFER* main = make_buffer("main", counting_bytes(50));
  WINDOW* wp = open_window(main);
  put_cursor(wp, 30);
  wp->w_unit_char = 1;
  put_mark(wp, 10);
  ASSERT_TRUE(switch_to_buffer("fresh"));
  EXPECT_EQ(names_in_list(), (std::vector<std::string>{"fresh", "main", "save-buffer"}));
  BUFFER* fresh = buffer_list;
  EXPECT_EQ(current_buffer, fresh);
  EXPECT_EQ(wp->w_buffer, fresh);
  EXPECT_EQ(fresh->b_windows, 1);
  EXPECT_EQ(wp->w_dot_line, fresh->b_header);
  EXPECT_EQ(wp->w_mark_line, nullptr);
  EXPECT_EQ(wp->w_flags & (UPD_KEEP_TOP | UPD_ALL | UPD_MODE), UPD_KEEP_TOP | UPD_ALL | UPD_MODE);
  // main is shown nowhere now and keeps what the window had.
  EXPECT_EQ(main->b_windows, 0);
  EXPECT_EQ(main->b_dot_offset, 30u);
  EXPECT_EQ(main->b_unit_char, 1);
  EXPECT_EQ(main->b_mark_offset, 10u);
  EXPECT_TRUE(data_ok());
}

TEST_F(BufferTest, SwitchingAwayAndBackRestoresCursorAndMarkWithUnitCharZero) {
  BUFFER* main = make_buffer("main", counting_bytes(5000));
  WINDOW* wp = open_window(main);
  put_cursor(wp, 4000);
  put_mark(wp, 100);
  wp->w_unit_char = 1;
  LINE* dot_line = wp->w_dot_line;
  ASSERT_TRUE(switch_to_buffer("other"));
  ASSERT_TRUE(switch_to_buffer("main"));
  EXPECT_EQ(wp->w_dot_line, dot_line);
  EXPECT_EQ(dot_address(wp), 4000);
  EXPECT_EQ(mark_address(wp), 100);
  EXPECT_EQ(wp->w_unit_char, 0);
  // Framed: the top starts on the header and moves to show the cursor.
  EXPECT_LE(top_address(wp), 4000);
  EXPECT_GT(top_address(wp) + 16 * 20, 4000);
  EXPECT_TRUE(data_ok());
}

TEST_F(BufferTest, ASecondWindowCopiesTheFirstWindowsCursorAndMark) {
  BUFFER* main = make_buffer("main", counting_bytes(100));
  BUFFER* other = make_buffer("other", counting_bytes(10));
  WINDOW* first = open_window(main);
  WINDOW* second = open_window(other);
  put_cursor(first, 70);
  first->w_unit_char = 1;
  put_mark(first, 20);
  make_current(second);
  ASSERT_TRUE(switch_to_buffer("main"));
  EXPECT_EQ(main->b_windows, 2);
  EXPECT_EQ(second->w_dot_line, first->w_dot_line);
  EXPECT_EQ(second->w_dot_offset, first->w_dot_offset);
  EXPECT_EQ(second->w_unit_char, 1);
  EXPECT_EQ(mark_address(second), 20);
  EXPECT_EQ(other->b_windows, 0);
  EXPECT_TRUE(data_ok());
}

TEST_F(BufferTest, LeavingTheListInTextLayoutGoesBackToHexBytes) {
  BUFFER* main = make_buffer("main", counting_bytes(10));
  WINDOW* wp = open_window(main);
  ASSERT_TRUE(list_append_row("row"));
  ASSERT_TRUE(switch_to_buffer(LIST_BUFFER_NAME));
  EXPECT_EQ(current_buffer, list_buffer);
  wp->w_layout = test_layout(TEXT, SIZE_BYTE);
  fake_ui.calls.clear();
  ASSERT_TRUE(switch_to_buffer("main"));
  EXPECT_EQ(fake_ui.calls, (std::vector<std::string>{"display_bytes", "display_hex"}));
  EXPECT_EQ(wp->w_layout, test_layout(HEX, SIZE_BYTE));
  EXPECT_TRUE(data_ok());
}

TEST_F(BufferTest, FindBufferTakesExactNamesAndNeverTheListBuffer) {
  make_buffer("main");
  EXPECT_EQ(find_buffer("", false), nullptr);  // the list buffer is named "" too
  EXPECT_EQ(find_buffer("Main", false), nullptr);
  EXPECT_EQ(find_buffer(LIST_BUFFER_NAME, false), nullptr);
  BUFFER* blank = make_buffer("");
  EXPECT_EQ(find_buffer("", false), blank);
  BUFFER* twin = make_buffer("main");
  EXPECT_EQ(find_buffer("main", false), twin);  // the one nearer the head
  EXPECT_EQ(find_buffer("save-buffer", false), save_buffer);
}

TEST_F(BufferTest, NamesAreCutToTwelveCharacters) {
  BUFFER* bp = find_buffer("abcdefghijklmnop", true);
  ASSERT_NE(bp, nullptr);
  EXPECT_STREQ(bp->b_name, "abcdefghijkl");
  EXPECT_EQ(buffer_list, bp);
}

TEST_F(BufferTest, CreationFailuresShowTheirMessagesAndCreateNothing) {
  data_fail_countdown = 1;  // the record
  EXPECT_EQ(find_buffer("one", true), nullptr);
  data_fail_countdown = 2;  // its header
  EXPECT_EQ(find_buffer("two", true), nullptr);
  ASSERT_EQ(fake_ui.messages.size(), 2u);
  EXPECT_EQ(fake_ui.messages[0], "ERROR: Cannot allocate BUFFER block");
  EXPECT_EQ(fake_ui.messages[1], "ERROR: Cannot allocate 0 bytes for a line");
  EXPECT_EQ(fake_ui.count("wait_abort"), 2);
  EXPECT_EQ(names_in_list(), std::vector<std::string>{"save-buffer"});
}

TEST_F(BufferTest, ClearAsksForAChangedBuffer) {
  BUFFER* bp = make_buffer("main", counting_bytes(300), 100);
  WINDOW* wp = open_window(bp);
  put_cursor(wp, 150);
  put_mark(wp, 250);
  bp->b_flags |= BF_CHANGED | BF_READ_ONLY;
  bp->b_kind = BK_SAVE;
  fake_ui.answers = {ANSWER_NO, ANSWER_ABORT, ANSWER_YES};
  EXPECT_EQ(buffer_clear(bp), CMD_FAIL);
  EXPECT_EQ(buffer_clear(bp), CMD_ABORT);
  EXPECT_EQ(block_count(bp), 3);
  EXPECT_EQ(buffer_clear(bp), CMD_OK);
  EXPECT_EQ(fake_ui.questions, std::vector<std::string>(3, "Discard changes"));
  EXPECT_EQ(block_count(bp), 0);
  EXPECT_EQ(bp->b_flags, BF_READ_ONLY);
  EXPECT_EQ(bp->b_kind, BK_SAVE);
  EXPECT_EQ(wp->w_dot_line, bp->b_header);
  EXPECT_EQ(wp->w_mark_line, bp->b_header);
  EXPECT_TRUE(data_ok());
  EXPECT_EQ(buffer_clear(bp), CMD_OK);  // unchanged now: no question
  EXPECT_EQ(fake_ui.questions.size(), 3u);
}

TEST_F(BufferTest, ClearingABufferShownNowhereResetsItsSavedPositions) {
  BUFFER* bp = make_buffer("data", counting_bytes(300), 100);
  make_buffer("main");
  open_window(buffer_list);
  bp->b_dot_line = nth_block(bp, 2);
  bp->b_dot_offset = 5;
  bp->b_mark_line = nth_block(bp, 3);
  bp->b_unit_char = 1;
  EXPECT_EQ(buffer_clear(bp), CMD_OK);
  EXPECT_EQ(bp->b_dot_line, bp->b_header);
  EXPECT_EQ(bp->b_dot_offset, 0u);
  EXPECT_EQ(bp->b_unit_char, 0);
  EXPECT_EQ(bp->b_mark_line, nullptr);
  EXPECT_TRUE(data_ok());
}

TEST_F(BufferTest, DeleteRefusesUnknownNamesTheSaveBufferAndTheLastMain) {
  BUFFER* main = make_buffer("main");
  open_window(main);
  EXPECT_EQ(buffer_delete("nothing"), CMD_FAIL);
  EXPECT_EQ(buffer_delete("save-buffer"), CMD_FAIL);
  EXPECT_EQ(buffer_delete("main"), CMD_FAIL);
  EXPECT_EQ(fake_ui.messages,
            (std::vector<std::string>{"Not found", "Not found", "ERROR: Can't delete 'main'"}));
  EXPECT_EQ(names_in_list(), (std::vector<std::string>{"main", "save-buffer"}));
}

TEST_F(BufferTest, DeleteABufferShownNowhere) {
  BUFFER* main = make_buffer("main");
  open_window(main);
  make_buffer("gone", counting_bytes(5000));
  EXPECT_EQ(buffer_delete("gone"), CMD_OK);
  EXPECT_TRUE(fake_ui.questions.empty());
  EXPECT_EQ(names_in_list(), (std::vector<std::string>{"main", "save-buffer"}));
  EXPECT_EQ(fake_ui.count("list_refresh"), 0);
  EXPECT_TRUE(data_ok());
}

TEST_F(BufferTest, DeleteTheCurrentBufferShowsTheNextOrdinaryOne) {
  BUFFER* main = make_buffer("main", counting_bytes(10));
  BUFFER* gone = make_buffer("gone", counting_bytes(10));
  WINDOW* wp = open_window(gone);
  open_window(main);
  open_window(gone);
  fake_ui.answers = {ANSWER_YES};
  EXPECT_EQ(buffer_delete("gone"), CMD_OK);
  EXPECT_EQ(fake_ui.questions, std::vector<std::string>{"ERROR: Buffer is displayed - continue"});
  EXPECT_EQ(fake_ui.count("window_single"), 1);
  EXPECT_EQ(fake_ui.count("update_screen"), 0);
  EXPECT_EQ(window_list, wp);
  EXPECT_EQ(wp->w_next, nullptr);
  EXPECT_EQ(current_buffer, main);
  EXPECT_EQ(main->b_windows, 1);
  EXPECT_EQ(names_in_list(), (std::vector<std::string>{"main", "save-buffer"}));
  EXPECT_TRUE(data_ok());
}

TEST_F(BufferTest, DeleteTheOnlyBufferFallsBackToANewMain) {
  BUFFER* only = make_buffer("only", counting_bytes(10));
  open_window(only);
  fake_ui.answers = {ANSWER_YES};
  EXPECT_EQ(buffer_delete("only"), CMD_OK);
  EXPECT_EQ(names_in_list(), (std::vector<std::string>{"main", "save-buffer"}));
  EXPECT_STREQ(current_buffer->b_name, "main");
  EXPECT_EQ(buffer_end_address(current_buffer), 0);
  EXPECT_EQ(fake_ui.count("update_screen"), 1);
  EXPECT_TRUE(data_ok());
}

TEST_F(BufferTest, DeleteAnsweredNoChangesNothing) {
  BUFFER* main = make_buffer("main");
  BUFFER* shown = make_buffer("shown", counting_bytes(10));
  open_window(main);
  open_window(shown);
  fake_ui.answers = {ANSWER_NO};
  EXPECT_EQ(buffer_delete("shown"), CMD_FAIL);
  EXPECT_EQ(fake_ui.count("window_single"), 0);
  fake_ui.answers = {ANSWER_ABORT};
  EXPECT_EQ(buffer_delete("shown"), CMD_ABORT);
  EXPECT_EQ(shown->b_windows, 1);
  EXPECT_TRUE(data_ok());
}

TEST_F(BufferTest, KeepingTheChangesShowsTheBufferInTheCurrentWindow) {
  BUFFER* main = make_buffer("main");
  BUFFER* changed = make_buffer("changed", counting_bytes(10));
  changed->b_flags |= BF_CHANGED;
  WINDOW* wp = open_window(main);
  open_window(changed);
  fake_ui.answers = {ANSWER_YES, ANSWER_NO};  // continue; do not discard
  EXPECT_EQ(buffer_delete("changed"), CMD_FAIL);
  EXPECT_EQ(fake_ui.questions,
            (std::vector<std::string>{"ERROR: Buffer is displayed - continue", "Discard changes"}));
  EXPECT_EQ(window_list, wp);
  EXPECT_EQ(wp->w_buffer, changed);
  EXPECT_EQ(current_buffer, changed);
  EXPECT_EQ(bytes_of(changed), counting_bytes(10));
  EXPECT_EQ(main->b_windows, 0);
  EXPECT_TRUE(data_ok());
}

TEST_F(BufferTest, DeleteRefreshesTheListWhenItShowsTheBuffers) {
  BUFFER* main = make_buffer("main");
  make_buffer("gone");
  open_window(main);
  open_window(list_buffer, test_layout(TEXT, SIZE_BYTE));
  list_buffer->b_kind = BK_LIST;
  EXPECT_EQ(buffer_delete("gone"), CMD_OK);
  EXPECT_EQ(fake_ui.count("list_refresh"), 1);
}

TEST_F(BufferTest, ShowListBufferTakesAnotherWindowAndPutsItsRowsInView) {
  BUFFER* main = make_buffer("main", counting_bytes(100));
  WINDOW* wp = open_window(main);
  put_cursor(wp, 40);
  wp->w_unit_char = 1;
  ASSERT_TRUE(list_append_row("S T    Size  Buffer           File"));
  ASSERT_TRUE(list_append_row("x"));
  ASSERT_TRUE(show_list_buffer());
  EXPECT_EQ(fake_ui.count("other_window"), 1);
  WINDOW* lw = current_window;
  ASSERT_NE(lw, wp);
  EXPECT_EQ(current_buffer, list_buffer);
  EXPECT_EQ(lw->w_buffer, list_buffer);
  EXPECT_EQ(list_buffer->b_windows, 1);
  EXPECT_EQ(main->b_windows, 1);
  EXPECT_EQ(lw->w_dot_line, nth_block(list_buffer, 1));
  EXPECT_EQ(lw->w_top_line, nth_block(list_buffer, 1));
  EXPECT_EQ(lw->w_unit_char, 0);
  EXPECT_EQ(lw->w_layout, test_layout(TEXT, SIZE_BYTE));
  EXPECT_EQ(lw->w_flags & (UPD_ALL | UPD_MODE), UPD_ALL | UPD_MODE);
  EXPECT_EQ(dot_address(wp), 40);
  EXPECT_TRUE(data_ok());
  // Shown already: no other window is taken, the rows are put in view again.
  put_cursor(lw, 200);
  make_current(wp);
  ASSERT_TRUE(show_list_buffer());
  EXPECT_EQ(fake_ui.count("other_window"), 1);
  EXPECT_EQ(current_window, wp);
  EXPECT_EQ(dot_address(lw), 0);
}

TEST_F(BufferTest, ShowListBufferFailsWithoutAWindow) {
  BUFFER* main = make_buffer("main");
  open_window(main);
  data_ui.other_window = [] { return static_cast<WINDOW*>(nullptr); };
  EXPECT_FALSE(show_list_buffer());
  EXPECT_EQ(list_buffer->b_windows, 0);
}

TEST_F(BufferTest, ListRowsAre128BytesPaddedWithBlanks) {
  ASSERT_TRUE(list_append_row("abc"));
  std::string long_text(200, 'x');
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
  EXPECT_EQ(save_buffer_next_byte(), 0xFFFF);  // empty
}

TEST_F(BufferTest, SaveBufferYieldsTheDeletedBytesAcrossAnEmptiedBlock) {
  Bytes data = counting_bytes(30);
  BUFFER* bp = make_buffer("main", data, 10);
  WINDOW* wp = open_window(bp);
  put_cursor(wp, 10);
  ASSERT_TRUE(delete_bytes(10, false));  // empties the middle block, which stays
  ASSERT_EQ(block_count(bp), 3);
  ASSERT_EQ(nth_block(bp, 2)->l_used, 0u);
  put_cursor(wp, 5);
  ASSERT_TRUE(delete_bytes(10, true));  // 5..9, the empty block, 20..24
  EXPECT_EQ(nth_block(save_buffer, 2)->l_used, 0u);
  Bytes expected(data.begin() + 5, data.begin() + 10);
  expected.insert(expected.end(), data.begin() + 20, data.begin() + 25);
  EXPECT_EQ(save_buffer_contents(), expected);
  EXPECT_EQ(save_buffer_next_byte(), 0xFFFF);
  Bytes left(data.begin(), data.begin() + 5);
  left.insert(left.end(), data.begin() + 25, data.end());
  EXPECT_EQ(bytes_of(bp), left);
  EXPECT_TRUE(data_ok());
}

TEST_F(BufferTest, SaveBufferRewindClearsItsFlagsButReadOnly) {
  append_block(save_buffer, {1, 2});
  save_buffer->b_flags |= BF_CHANGED | BF_NOMEM;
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
  nth_block(bp, 2)->l_address += 1;
  EXPECT_FALSE(data_ok());
  readdress_from(bp->b_header);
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
  bp->b_windows = 2;
  EXPECT_FALSE(data_ok());
  bp->b_windows = 1;
  EXPECT_TRUE(data_ok());
}

}  // namespace
