// How the current window changes its buffer, the buffer list in a window,
// and the questions of clearing and deleting buffers, with the real echo
// line, windows and display commands behind them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "buffers/buffers.h"
#include "core/core.h"
#include "core_fixture.h"
#include "data_fixture.h"
#include "display/display.h"
#include "windows/window.h"

namespace {

// Runs buffer switching, clearing and deletion against the real echo line and screen. It opens no
// window of its own: each test makes its buffers and windows first, then scripts the answers.
// Questions are read back from the terminal output and messages from the echo line.
class BuffersTest : public TerminalTest {
 protected:
  void SetUp() override {
    TerminalTest::SetUp();
    data_ui.message = echo_message;
    data_ui.wait_abort = echo_wait_abort;
    // With the real redraw behind the hook, tests can see on the screen rows whether a command
    // drew the window.
    data_ui.update_screen = update_screen;
    data_ui.list_refresh = [] { buffers_display(0, 1, KEY_NONE); };
  }

  void TearDown() override {
    // Catches answers that were not asked for. The consistency of the data is not checked here, so
    // tests that care call data_ok themselves.
    EXPECT_TRUE(script_empty()) << "keys typed for a question that never came";
    data_world_free();
    TerminalTest::TearDown();
  }

  // Replies to questions: each text and Return, "" for Ctl-G.
  static std::deque<int> keys_of(std::initializer_list<std::string> answers) {
    std::deque<int> keys;
    for (const std::string& a : answers) {
      if (a.empty()) {
        // Ctl-G ends a question at once. A Return behind it would be left over and answer the next
        // question.
        keys.push_back(0x07);
        continue;
      }
      // Through unsigned char, so that a character above 0x7F does not become a negative key.
      for (char c : a) keys.push_back(static_cast<unsigned char>(c));
      keys.push_back(0x0D);
    }
    return keys;
  }

  // The yes/no questions of a deletion sent to the terminal so far, in order.
  std::vector<std::string> questions() {
    static const char* const known[] = {"Discard changes", "ERROR: Buffer is displayed - continue"};
    std::vector<std::string> found;
    const std::string out = terminal_output();
    const std::string tail = " [y/n]? ";
    // Each question ends in the same tail, so the tail is searched for and the text in front of it
    // compared with the known questions. One that matches none is recorded as "?", which keeps the
    // count right and makes a comparison fail.
    for (size_t at = out.find(tail); at != std::string::npos; at = out.find(tail, at + 1)) {
      std::string asked = "?";
      for (const char* q : known)
        if (out.compare(at - std::min(at, std::strlen(q)), std::strlen(q), q) == 0) asked = q;
      found.push_back(asked);
    }
    return found;
  }

  static std::string screen_row(int row) {
    // Takes the full row by its width and then drops the blanks at the end; a row of blanks alone
    // comes out empty.
    std::string text(vscreen[row]->v_text, ROW_WIDTH);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }

  static int window_count() {
    int n = 0;
    for (WINDOW* wp = window_list; wp != nullptr; wp = wp->w_next) ++n;
    return n;
  }

  // Whether a row of the buffer list names the buffer.
  static bool list_names(const char* name) {
    // The blank after the name keeps "gone" from matching a longer name that starts the same way.
    const std::string wanted = std::string(name) + " ";
    for (LINE* lp = list_buffer->b_header->l_next; lp != list_buffer->b_header; lp = lp->l_next)
      if (std::string(reinterpret_cast<const char*>(lp->l_data), lp->l_used).compare(13, wanted.size(), wanted) == 0)
        return true;
    return false;
  }
};

// Gives the order of the chain, newest buffer first.
std::vector<std::string> names_in_list() {
  std::vector<std::string> names;
  for (BUFFER* bp = buffer_list; bp != nullptr; bp = bp->b_next) names.emplace_back(bp->b_name);
  return names;
}

TEST_F(BuffersTest, SwitchToAnUnknownNameCreatesAndShowsIt) {
  BUFFER* main = make_buffer("main", counting_bytes(50));
  WINDOW* wp = open_window(main, hex_byte_layout());
  put_cursor(wp, 30);
  wp->w_unit_char = 1;
  // Cursor, unit char and mark all get values other than those of a new buffer, so it shows both
  // that main keeps them and that fresh does not inherit them.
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
  // The last window on main has left, so its positions moved into the buffer, ready for the next
  // window that shows it.
  EXPECT_EQ(main->b_dot_offset, 30u);
  EXPECT_EQ(main->b_unit_char, 1);
  EXPECT_EQ(main->b_mark_offset, 10u);
  EXPECT_TRUE(data_ok());
}

TEST_F(BuffersTest, SwitchingAwayAndBackRestoresCursorAndMarkWithUnitCharZero) {
  BUFFER* main = make_buffer("main", counting_bytes(5000));
  WINDOW* wp = open_window(main, hex_byte_layout());
  put_cursor(wp, 4000);
  put_mark(wp, 100);
  wp->w_unit_char = 1;
  LINE* dot_line = wp->w_dot_line;
  ASSERT_TRUE(switch_to_buffer("other"));
  ASSERT_TRUE(switch_to_buffer("main"));
  EXPECT_EQ(wp->w_dot_line, dot_line);
  EXPECT_EQ(dot_address(wp), 4000);
  EXPECT_EQ(mark_address(wp), 100);
  // The 1 set before leaving does not come back, although cursor and mark do.
  EXPECT_EQ(wp->w_unit_char, 0);
  // Framed: the top starts on the header and moves to show the cursor.
  EXPECT_LE(top_address(wp), 4000);
  // The upper bound allows 20 rows of 16 bytes: the cursor at 4000 must lie less than 320 bytes
  // below the top.
  EXPECT_GT(top_address(wp) + 16 * 20, 4000);
  EXPECT_TRUE(data_ok());
}

TEST_F(BuffersTest, ASecondWindowCopiesTheFirstWindowsCursorAndMark) {
  BUFFER* main = make_buffer("main", counting_bytes(100));
  BUFFER* other = make_buffer("other", counting_bytes(10));
  WINDOW* first = open_window(main, hex_byte_layout());
  WINDOW* second = open_window(other, hex_byte_layout());
  put_cursor(first, 70);
  first->w_unit_char = 1;
  put_mark(first, 20);
  // The second window is made current because switching acts on the current window. As main is
  // still shown in the first, positions are copied from that window and not from the buffer.
  make_current(second);
  ASSERT_TRUE(switch_to_buffer("main"));
  EXPECT_EQ(main->b_windows, 2);
  EXPECT_EQ(second->w_dot_line, first->w_dot_line);
  EXPECT_EQ(second->w_dot_offset, first->w_dot_offset);
  // Copied from the other window, the unit char stays 1, unlike a return to a buffer that was
  // shown nowhere.
  EXPECT_EQ(second->w_unit_char, 1);
  EXPECT_EQ(mark_address(second), 20);
  EXPECT_EQ(other->b_windows, 0);
  EXPECT_TRUE(data_ok());
}

TEST_F(BuffersTest, LeavingTheListInTextLayoutGoesBackToHexBytes) {
  BUFFER* main = make_buffer("main", counting_bytes(10));
  WINDOW* wp = open_window(main, hex_byte_layout());
  ASSERT_TRUE(list_append_row("row"));
  ASSERT_TRUE(switch_to_buffer(LIST_BUFFER_NAME));
  EXPECT_EQ(current_buffer, list_buffer);
  wp->w_layout = text_layout();
  ASSERT_TRUE(switch_to_buffer("main"));
  // The text layout suits the rows of the list and not ordinary data, so it is not carried over to
  // main.
  EXPECT_EQ(wp->w_layout, hex_byte_layout());
  // The list, shown again, starts from the byte-wise HEX layout it was left in.
  ASSERT_TRUE(switch_to_buffer(LIST_BUFFER_NAME));
  EXPECT_EQ(wp->w_layout, hex_byte_layout());
  EXPECT_TRUE(data_ok());
}

TEST_F(BuffersTest, ClearAsksForAChangedBuffer) {
  BUFFER* bp = make_buffer("main", counting_bytes(300), 100);
  WINDOW* wp = open_window(bp, hex_byte_layout());
  put_cursor(wp, 150);
  put_mark(wp, 250);
  bp->b_flags |= BF_CHANGED | BF_READ_ONLY;
  // The kind is set to something out of the ordinary to show that clearing leaves it alone.
  bp->b_kind = BK_SAVE;
  // One answer for each of the first three calls: n fails, Ctl-G aborts, and y clears. The three
  // blocks must still be there after the first two.
  script_keys(keys_of({"n", "", "y"}));
  EXPECT_EQ(buffer_clear(bp), CMD_FAIL);
  EXPECT_EQ(buffer_clear(bp), CMD_ABORT);
  EXPECT_EQ(block_count(bp), 3);
  EXPECT_EQ(buffer_clear(bp), CMD_OK);
  EXPECT_EQ(questions(), std::vector<std::string>(3, "Discard changes"));
  EXPECT_EQ(block_count(bp), 0);
  // Clearing drops the changed flag but not read-only, which belongs to the buffer and not to its
  // contents.
  EXPECT_EQ(bp->b_flags, BF_READ_ONLY);
  EXPECT_EQ(bp->b_kind, BK_SAVE);
  EXPECT_EQ(wp->w_dot_line, bp->b_header);
  // The mark stays set and moves to the header with the cursor, since the block it pointed to is
  // gone.
  EXPECT_EQ(wp->w_mark_line, bp->b_header);
  EXPECT_TRUE(data_ok());
  EXPECT_EQ(buffer_clear(bp), CMD_OK);  // unchanged now: no question
  EXPECT_EQ(questions().size(), 3u);
}

TEST_F(BuffersTest, DeleteRefusesUnknownNamesTheSaveBufferAndTheLastMain) {
  BUFFER* main = make_buffer("main");
  open_window(main, hex_byte_layout());
  EXPECT_EQ(buffer_delete("nothing"), CMD_FAIL);
  EXPECT_EQ(echo_line_text(), "Not found");
  echo_erase();
  // The save buffer exists, but it may not be deleted and is reported as if there were no such
  // name.
  EXPECT_EQ(buffer_delete("save-buffer"), CMD_FAIL);
  EXPECT_EQ(echo_line_text(), "Not found");
  // The buffer is main and no other ordinary one is there to take its place, so it is refused with
  // a message of its own.
  EXPECT_EQ(buffer_delete("main"), CMD_FAIL);
  EXPECT_EQ(echo_line_text(), "ERROR: Can't delete 'main'");
  EXPECT_EQ(names_in_list(), (std::vector<std::string>{"main", "save-buffer"}));
}

TEST_F(BuffersTest, DeleteABufferShownNowhere) {
  BUFFER* main = make_buffer("main");
  open_window(main, hex_byte_layout());
  make_buffer("gone", counting_bytes(5000));
  EXPECT_EQ(buffer_delete("gone"), CMD_OK);
  // The buffer is neither shown nor changed, so there is nothing to ask.
  EXPECT_TRUE(questions().empty());
  EXPECT_EQ(names_in_list(), (std::vector<std::string>{"main", "save-buffer"}));
  EXPECT_EQ(list_buffer->b_header->l_next, list_buffer->b_header);  // no list was made
  EXPECT_TRUE(data_ok());
}

TEST_F(BuffersTest, DeleteTheCurrentBufferShowsTheNextOrdinaryOne) {
  BUFFER* main = make_buffer("main", counting_bytes(10));
  BUFFER* gone = make_buffer("gone", counting_bytes(10));
  // Two windows show the buffer and a third shows main between them, so the deletion has more than
  // one window to deal with.
  WINDOW* wp = open_window(gone, hex_byte_layout());
  open_window(main, hex_byte_layout());
  open_window(gone, hex_byte_layout());
  script_keys(keys_of({"y"}));
  EXPECT_EQ(buffer_delete("gone"), CMD_OK);
  EXPECT_EQ(questions(), std::vector<std::string>{"ERROR: Buffer is displayed - continue"});
  EXPECT_EQ(screen_row(wp->w_top_row + wp->w_rows), "");  // not drawn: another buffer was shown
  // A single window is left, and it shows main, the next ordinary buffer. The question was asked
  // once, not once for each window.
  EXPECT_EQ(window_list, wp);
  EXPECT_EQ(wp->w_next, nullptr);
  EXPECT_EQ(current_buffer, main);
  EXPECT_EQ(main->b_windows, 1);
  EXPECT_EQ(names_in_list(), (std::vector<std::string>{"main", "save-buffer"}));
  EXPECT_TRUE(data_ok());
}

TEST_F(BuffersTest, DeleteTheOnlyBufferFallsBackToANewMain) {
  BUFFER* only = make_buffer("only", counting_bytes(10));
  open_window(only, hex_byte_layout());
  script_keys(keys_of({"y"}));
  EXPECT_EQ(buffer_delete("only"), CMD_OK);
  // save-buffer cannot serve as a replacement, so an empty main is created before the last
  // ordinary buffer goes.
  EXPECT_EQ(names_in_list(), (std::vector<std::string>{"main", "save-buffer"}));
  EXPECT_STREQ(current_buffer->b_name, "main");
  EXPECT_EQ(buffer_end_address(current_buffer), 0);
  // Drawn at once: the mode line names the new main.
  EXPECT_NE(screen_row(current_window->w_top_row + current_window->w_rows).find("main"), std::string::npos);
  EXPECT_TRUE(data_ok());
}

TEST_F(BuffersTest, DeleteAnsweredNoChangesNothing) {
  BUFFER* main = make_buffer("main");
  BUFFER* shown = make_buffer("shown", counting_bytes(10));
  open_window(main, hex_byte_layout());
  open_window(shown, hex_byte_layout());
  // An answer of n fails and Ctl-G aborts, so a caller can tell a refusal from a cancelled
  // command.
  script_keys(keys_of({"n"}));
  EXPECT_EQ(buffer_delete("shown"), CMD_FAIL);
  EXPECT_EQ(window_count(), 2);  // no window was given up
  script_keys(keys_of({""}));
  EXPECT_EQ(buffer_delete("shown"), CMD_ABORT);
  EXPECT_EQ(shown->b_windows, 1);
  EXPECT_TRUE(data_ok());
}

TEST_F(BuffersTest, KeepingTheChangesShowsTheBufferInTheCurrentWindow) {
  BUFFER* main = make_buffer("main");
  BUFFER* changed = make_buffer("changed", counting_bytes(10));
  changed->b_flags |= BF_CHANGED;
  WINDOW* wp = open_window(main, hex_byte_layout());
  open_window(changed, hex_byte_layout());
  // The windows are dealt with after the first answer, before the second question. So when the
  // changes are kept, the second window is already gone and the buffer has to be shown again in
  // the one that remains.
  script_keys(keys_of({"y", "n"}));  // continue; do not discard
  EXPECT_EQ(buffer_delete("changed"), CMD_FAIL);
  EXPECT_EQ(questions(),
            (std::vector<std::string>{"ERROR: Buffer is displayed - continue", "Discard changes"}));
  EXPECT_EQ(window_list, wp);
  // This window showed main before. It now shows the kept buffer, so unsaved changes do not drop
  // out of sight.
  EXPECT_EQ(wp->w_buffer, changed);
  EXPECT_EQ(current_buffer, changed);
  EXPECT_EQ(bytes_of(changed), counting_bytes(10));
  EXPECT_EQ(main->b_windows, 0);
  EXPECT_TRUE(data_ok());
}

TEST_F(BuffersTest, DeleteRefreshesTheListWhenItShowsTheBuffers) {
  BUFFER* main = make_buffer("main");
  make_buffer("gone");
  open_window(main, hex_byte_layout());
  // The list has to be on screen for the deletion to rebuild it; DeleteABufferShownNowhere checks
  // that no list is made otherwise.
  ASSERT_EQ(buffers_display(0, 1, KEY_NONE), CMD_OK);
  ASSERT_TRUE(list_names("gone"));
  EXPECT_EQ(buffer_delete("gone"), CMD_OK);
  EXPECT_FALSE(list_names("gone"));
}

TEST_F(BuffersTest, ShowListBufferTakesAnotherWindowAndPutsItsRowsInView) {
  BUFFER* main = make_buffer("main", counting_bytes(100));
  WINDOW* wp = open_window(main, hex_byte_layout());
  put_cursor(wp, 40);
  wp->w_unit_char = 1;
  ASSERT_TRUE(list_append_row("S T    Size  Buffer           File"));
  ASSERT_TRUE(list_append_row("x"));
  ASSERT_TRUE(show_list_buffer());
  EXPECT_EQ(window_count(), 2);
  WINDOW* lw = current_window;
  ASSERT_NE(lw, wp);
  EXPECT_EQ(current_buffer, list_buffer);
  EXPECT_EQ(lw->w_buffer, list_buffer);
  EXPECT_EQ(list_buffer->b_windows, 1);
  EXPECT_EQ(main->b_windows, 1);
  // The cursor goes to the first row and not to the header, where it would stand on no row at all.
  EXPECT_EQ(lw->w_dot_line, nth_block(list_buffer, 1));
  EXPECT_EQ(lw->w_top_line, nth_block(list_buffer, 1));
  EXPECT_EQ(lw->w_unit_char, 0);
  EXPECT_EQ(lw->w_layout, text_layout());
  EXPECT_EQ(lw->w_flags & (UPD_ALL | UPD_MODE), UPD_ALL | UPD_MODE);
  // Splitting the window must not disturb the cursor of the one that stays on main.
  EXPECT_EQ(dot_address(wp), 40);
  EXPECT_TRUE(data_ok());
  // Shown already: no other window is taken, the rows are put in view again.
  put_cursor(lw, 200);
  make_current(wp);
  ASSERT_TRUE(show_list_buffer());
  EXPECT_EQ(window_count(), 2);
  // A list already on screen is refreshed in its own window, and the current window does not
  // change.
  EXPECT_EQ(current_window, wp);
  EXPECT_EQ(dot_address(lw), 0);
}

TEST_F(BuffersTest, ShowListBufferFailsWithoutAWindow) {
  BUFFER* main = make_buffer("main");
  open_window(main, hex_byte_layout());
  current_window->w_rows = 2;  // too small to split
  EXPECT_FALSE(show_list_buffer());
  // The failure must leave the list counted as shown nowhere, or a later call would take it for
  // being on screen.
  EXPECT_EQ(list_buffer->b_windows, 0);
}

}  // namespace
