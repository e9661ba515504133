// The buffer commands in-process: showing and stepping through buffers, the
// buffer list and the action on its rows, renaming, size locking, and
// yanking one buffer into another. Prompts get scripted keys; the stop test
// of the yank reads a pipe posing as the keyboard.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "buffers/buffers.h"
#include "core/core.h"
#include "core_fixture.h"
#include "data_fixture.h"
#include "edit/edit.h"
#include "files/files.h"
#include "folder_files.h"
#include "terminal/terminal.h"

namespace {

namespace fs = std::filesystem;


// Joins the keys of several answers into one script, in the order given, so that a command which
// asks again finds its next answer right behind the last one.
std::deque<int> replies(std::initializer_list<std::string> texts) {
  std::deque<int> keys;
  for (const std::string& t : texts) {
    std::deque<int> one = reply(t);
    keys.insert(keys.end(), one.begin(), one.end());
  }
  return keys;
}

// Follows b_next from the head, so the names come out newest first. The list buffer is not on this
// chain and does not turn up here.
std::vector<std::string> names_in_list() {
  std::vector<std::string> names;
  for (BUFFER* bp = buffer_list; bp != nullptr; bp = bp->b_next) names.emplace_back(bp->b_name);
  return names;
}

// Counts along w_next from window_list, whichever window is current.
int window_count() {
  int n = 0;
  for (WINDOW* wp = window_list; wp != nullptr; wp = wp->w_next) ++n;
  return n;
}

// The list buffer's rows as text, one per block.
std::vector<std::string> list_rows() {
  std::vector<std::string> rows;
  // The blocks form a ring through the header, which holds no row itself. The walk ends when it is
  // back there, so an emptied list gives no rows.
  for (LINE* lp = list_buffer->b_header->l_next; lp != list_buffer->b_header; lp = lp->l_next)
    rows.emplace_back(reinterpret_cast<const char*>(lp->l_data), lp->l_used);
  return rows;
}

std::string trimmed(std::string s) {
  // For a text of blanks alone find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
  // text goes and an empty string is left.
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// The data world with the real commands behind the data model's calls up,
// a 24-row screen image for the echo line, and the first window of start-up
// on "main" (newest first: main, save-buffer).
class BufferCommandsTest : public TerminalTest, protected FolderFiles {
 protected:
  void SetUp() override {
    TerminalTest::SetUp();
    data_ui.message = echo_message;
    data_ui.wait_abort = echo_wait_abort;
    // The lambda supplies the command arguments that buffers_display wants and drops its result,
    // since the hook passes neither on.
    data_ui.list_refresh = [] { buffers_display(0, 1, KEY_NONE); };

    // 300 bytes in blocks of 100 make three blocks. Tests below count on this size: it is the 12c
    // in the list row of main, and the 300 in the sums after a yank.
    main_ = make_buffer("main", counting_bytes(300), 100);
    ASSERT_NE(create_first_window(main_), nullptr);
    put_top(current_window, 0);
    put_cursor(current_window, 0);
  }

  void TearDown() override {
    // A key left in the script means that a prompt did not come or took fewer keys than planned,
    // which the results of the commands alone might not show.
    EXPECT_TRUE(script_empty()) << "keys typed for a prompt that never came";
    // Has to run before the data world is freed, since it checks the chains and positions. The
    // lenient form accepts a cursor resting at the end of a block that is not the last, which the
    // strict form rejects.
    EXPECT_TRUE(data_ok(CHECK_LENIENT_REST));
    data_world_free();
    TerminalTest::TearDown();
  }

  // Puts the cursor of the list's window on the list row that names bp.
  bool cursor_on_row_of(const char* name) {
    // Counts from 1 as nth_block does, so n is the block number of the row under test, headings
    // included.
    int n = 1;
    for (const std::string& row : list_rows()) {
      // The name starts in column 13. The blank compared after it keeps a short name from matching
      // a longer one: "A " does not match a row that names "ABC".
      if (row.compare(13, std::strlen(name) + 1, std::string(name) + " ") == 0) {
        current_window->w_dot_line = nth_block(list_buffer, n);
        current_window->w_dot_offset = 0;
        return true;
      }
      ++n;
    }
    return false;
  }

  // Renaming changes b_name and leaves the record where it is, so tests can compare with this
  // pointer even after main has another name.
  BUFFER* main_ = nullptr;
};

// ---- Showing buffers ---------------------------------------------------------

TEST_F(BufferCommandsTest, ChangeBufferToANewNameCreatesItFirstInTheList) {
  script_keys(reply("fresh"));
  EXPECT_EQ(change_buffer(0, 1, KEY_NONE), CMD_OK);
  EXPECT_EQ(names_in_list(), (std::vector<std::string>{"fresh", "main", "save-buffer"}));
  EXPECT_EQ(current_buffer, buffer_list);
  EXPECT_EQ(current_window->w_buffer, buffer_list);
  // A buffer created by its name alone has a header and no blocks yet.
  EXPECT_EQ(block_count(buffer_list), 0);
  // b_windows counts the windows showing a buffer. The single window went over to the new buffer,
  // so main is down to 0 but still in the list.
  EXPECT_EQ(main_->b_windows, 0);

  ASSERT_EQ(buffers_display(0, 1, KEY_NONE), CMD_OK);
  // Rows 0 and 1 are headings, so row 2 belongs to the newest buffer. Seven characters are
  // compared to see that blanks follow the five of the name.
  EXPECT_EQ(list_rows()[2].substr(13, 7), "fresh  ");
}

TEST_F(BufferCommandsTest, ChangeBufferPromptsThatGiveNoNameChangeNothing) {
  struct Case {
    std::deque<int> keys;
    int result;
  };
  // Return alone is a failure, while Ctl-G (0x07) aborts even after a letter has been typed.
  const Case cases[] = {{reply(""), CMD_FAIL}, {{'x', 0x07}, CMD_ABORT}};
  for (const Case& c : cases) {
    script_keys(c.keys);
    EXPECT_EQ(change_buffer(0, 1, KEY_NONE), c.result);
    // The first command used up the keys, so the same answer is loaded again for the second one.
    script_keys(c.keys);
    EXPECT_EQ(move_to_buffer_split(0, 1, KEY_NONE), c.result);
    EXPECT_EQ(current_buffer, main_);
    EXPECT_EQ(window_count(), 1);
    // Had the typed x been taken as a name in spite of Ctl-G, a new buffer would head this list.
    EXPECT_EQ(names_in_list(), (std::vector<std::string>{"main", "save-buffer"}));
  }
}

TEST_F(BufferCommandsTest, MoveToBufferSplitShowsTheBufferInTheUpperWindow) {
  BUFFER* other = make_buffer("other", counting_bytes(10));
  script_keys(reply("other"));
  EXPECT_EQ(move_to_buffer_split(0, 1, KEY_NONE), CMD_OK);
  ASSERT_EQ(window_count(), 2);
  // The upper window comes first in window_list. It is the one that becomes current and takes the
  // other buffer, while the lower one stays on main.
  EXPECT_EQ(current_window, window_list);
  EXPECT_EQ(current_buffer, other);
  EXPECT_EQ(window_list->w_next->w_buffer, main_);
  EXPECT_EQ(other->b_windows, 1);
  EXPECT_EQ(main_->b_windows, 1);
}

TEST_F(BufferCommandsTest, MoveToBufferSplitOfATwoRowWindowSwitchesNothing) {
  // Two rows are too few to split, so the command has to give up before it switches anything.
  current_window->w_rows = 2;
  script_keys(reply("other"));
  EXPECT_EQ(move_to_buffer_split(0, 1, KEY_NONE), CMD_FAIL);
  EXPECT_EQ(echo_line_text(), "ERROR: Cannot split a 2 line window");
  EXPECT_EQ(window_count(), 1);
  EXPECT_EQ(current_buffer, main_);
  // The name was new. Finding it now would mean that the buffer had been created before the split
  // was refused.
  EXPECT_EQ(find_buffer("other", false), nullptr);
}

// Newest first: A, main, save-buffer.
TEST_F(BufferCommandsTest, NextSkipsTheSaveBufferAndWrapsPrevReachesIt) {
  BUFFER* a = make_buffer("A", counting_bytes(5));
  struct Case {
    const char* from;  // "" for the list buffer
    bool next;
    const char* to;
  };
  // Stepping on from main meets save-buffer, skips it and wraps to A at the head. Stepping back
  // from A wraps to the tail, and there save-buffer is accepted. From the list buffer, which is
  // not on the chain, next starts at the head and prev at the tail.
  const Case cases[] = {
      {"main", true, "A"},         {"A", true, "main"},  {"save-buffer", true, "A"},
      {"A", false, "save-buffer"}, {"main", false, "A"}, {"save-buffer", false, "main"},
      {"", true, "A"},             {"", false, "save-buffer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + (c.next ? " next" : " prev"));
    // Each case first moves the window to its starting buffer, so the cases do not depend on where
    // the one before ended.
    ASSERT_TRUE(switch_to_buffer(c.from[0] ? c.from : LIST_BUFFER_NAME));
    int r = c.next ? change_to_next_buffer(0, 1, KEY_NONE) : change_to_prev_buffer(0, 1, KEY_NONE);
    EXPECT_EQ(r, CMD_OK);
    EXPECT_STREQ(current_buffer->b_name, c.to);
    EXPECT_EQ(current_window->w_buffer, current_buffer);
  }
  // One window shows one buffer, so the four counts must add up to 1 after all the switching. A
  // switch that forgot to count down the old buffer or count up the new one would change the sum.
  EXPECT_EQ(a->b_windows + main_->b_windows + save_buffer->b_windows + list_buffer->b_windows, 1);
}

TEST_F(BufferCommandsTest, NextWithNoOtherOrdinaryBufferChangesNothing) {
  // These two values would give away a switch from main to itself: switching back to a buffer sets
  // the unit char to 0 and raises update flags.
  current_window->w_unit_char = 1;
  current_window->w_flags = 0;
  // A buffer filled by save-mark-to-cursor is of the save kind too.
  make_buffer("saved")->b_kind = BK_SAVE;
  // Finding nowhere to go is not an error. With "saved" and save-buffer both of the save kind,
  // main is the sole candidate and stays.
  EXPECT_EQ(change_to_next_buffer(0, 1, KEY_NONE), CMD_OK);
  EXPECT_EQ(current_buffer, main_);
  EXPECT_EQ(current_window->w_unit_char, 1);
  EXPECT_EQ(current_window->w_flags, 0);
}

TEST_F(BufferCommandsTest, ShowSaveBufSplitsOnceThenOnlyRedrawsItsWindow) {
  EXPECT_EQ(show_save_buf(0, 1, KEY_NONE), CMD_OK);
  ASSERT_EQ(window_count(), 2);
  EXPECT_EQ(current_buffer, save_buffer);
  // The window that showed main is now the lower one and keeps its buffer, so the save buffer
  // appears beside it and not in its place.
  EXPECT_EQ(window_list->w_next->w_buffer, main_);

  // Shown already: its window is redrawn where it stands, nothing is split.
  make_current(window_list->w_next);
  // Cleared so that the comparison below sees just the flags set by the second call.
  window_list->w_flags = 0;
  EXPECT_EQ(show_save_buf(0, 1, KEY_NONE), CMD_OK);
  EXPECT_EQ(window_count(), 2);
  // Redrawing the window of the save buffer does not make it current; the cursor stays in the
  // window on main.
  EXPECT_EQ(current_buffer, main_);
  EXPECT_EQ(window_list->w_flags, UPD_KEEP_TOP | UPD_ALL | UPD_MODE);
}

TEST_F(BufferCommandsTest, KillBufferSaysOkUnlessNothingWasDeleted) {
  make_buffer("gone", counting_bytes(10));
  script_keys(reply("gone"));
  EXPECT_EQ(kill_buffer(0, 1, KEY_NONE), CMD_OK);
  EXPECT_EQ(echo_line_text(), "ok");
  EXPECT_EQ(find_buffer("gone", false), nullptr);

  // The same name again, now that its buffer is gone, takes the path where nothing is deleted.
  script_keys(reply("gone"));
  EXPECT_EQ(kill_buffer(0, 1, KEY_NONE), CMD_FAIL);
  EXPECT_EQ(echo_line_text(), "Not found");

  script_keys({0x07});
  EXPECT_EQ(kill_buffer(0, 1, KEY_NONE), CMD_ABORT);
}

// The questions of a deletion: an answer that keeps the buffer, Ctl-G
// included, shows no "ok"; the buffer kept is the one in the current window.
TEST_F(BufferCommandsTest, KillBufferAnsweredWithCtlGShowsNoOk) {
  struct Case {
    const char* name;  // also the buffer's
    bool displayed;
    std::vector<std::string> answers;  // "" for Ctl-G
    int result;
    const char* shown;
  };
  // The questions go to the terminal; the screen's echo line holds messages.
  const Case cases[] = {
      {"shown-g", true, {""}, CMD_ABORT, ""},         {"shown-y-g", true, {"y", ""}, CMD_ABORT, ""},
      {"shown-n", true, {"n"}, CMD_FAIL, ""},         {"hidden-g", false, {""}, CMD_ABORT, ""},
      {"hidden-n", false, {"n"}, CMD_FAIL, ""},       {"hidden-y", false, {"y"}, CMD_OK, "ok"},
      {"shown-y-y", true, {"y", "y"}, CMD_OK, "ok"},
  };
  // The cases share one data world. Buffers that are kept stay in the list, which does no harm
  // because each case uses a name of its own.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BUFFER* bp = make_buffer(c.name, counting_bytes(10));
    // Without this flag there would be no question about discarding changes. A hidden buffer is
    // asked that one question; a shown one is first asked whether to continue although it is
    // displayed.
    bp->b_flags |= BF_CHANGED;
    if (c.displayed) {
      ASSERT_TRUE(switch_to_buffer(c.name));
    }
    // Removes the message of the case before, so an "ok" found later can only come from this
    // deletion.
    echo_erase();
    std::deque<int> keys = reply(c.name);
    for (const std::string& a : c.answers) {
      // Ctl-G ends a question by itself and gets no Return behind it. For "shown-y-g" the script
      // is the name and Return, y and Return, then 0x07.
      std::deque<int> one = a.empty() ? std::deque<int>{0x07} : reply(a);
      keys.insert(keys.end(), one.begin(), one.end());
    }
    script_keys(keys);
    EXPECT_EQ(kill_buffer(0, 1, KEY_NONE), c.result);
    EXPECT_EQ(echo_line_text(), c.shown);
    if (c.result == CMD_OK) {
      EXPECT_EQ(find_buffer(c.name, false), nullptr);
    } else {
      EXPECT_EQ(find_buffer(c.name, false), bp);
      // This holds for the hidden cases too: a buffer whose changes are kept ends up in the
      // current window even if no window showed it before.
      EXPECT_EQ(current_buffer, bp);
      EXPECT_EQ(bytes_of(bp), counting_bytes(10));
    }
    // Back to main, so that a buffer made for the next case starts out hidden unless that case
    // shows it.
    if (current_buffer != main_) {
      ASSERT_TRUE(switch_to_buffer("main"));
    }
  }
}

// ---- The buffer list ---------------------------------------------------------

TEST_F(BufferCommandsTest, ListRowOfAChangedBufferWithAFileName) {
  // 0x1234 gives a size of four digits, which leaves the upper half of the eight-digit size column
  // blank.
  BUFFER* bp = make_buffer("main2", counting_bytes(0x1234));
  std::strcpy(bp->b_file_name, "/data/file.bin");
  bp->b_flags |= BF_CHANGED | BF_READ_ONLY;
  ASSERT_EQ(buffers_display(0, 1, KEY_NONE), CMD_OK);
  std::vector<std::string> rows = list_rows();
  // Two headings, then main2, main and save-buffer.
  ASSERT_EQ(rows.size(), 5u);
  const std::string& row = rows[2];
  ASSERT_EQ(row.size(), 128u);
  EXPECT_EQ(row[0], '*');  // changed wins over read-only
  EXPECT_EQ(row.substr(1, 7), "       ");
  // The size is right-aligned in columns 4 to 11, so its four digits start at column 8.
  EXPECT_EQ(row.substr(8, 4), "1234");
  EXPECT_EQ(row[12], ' ');
  EXPECT_EQ(row.substr(13, 5), "main2");
  // The name takes columns 13 to 17 and is padded as far as column 24, so that the file name
  // starts at 25.
  EXPECT_EQ(row.substr(18, 7), std::string(7, ' '));
  EXPECT_EQ(row.substr(25, 14), "/data/file.bin");
  EXPECT_EQ(row.substr(39), std::string(128 - 39, ' '));
}

TEST_F(BufferCommandsTest, ListShowsHeadingsThenEveryBufferNewestFirst) {
  BUFFER* lost = make_buffer("lost", counting_bytes(0xABCDE));
  // This flag shows as "?" in column 2, apart from the star or R in column 0.
  lost->b_flags |= BF_NOMEM;
  BUFFER* longname = make_buffer("twelve_chars", counting_bytes(1));
  // Too long for a row on purpose. The twelve-character name fills columns 13 to 24 and two blanks
  // follow, so the file name starts at 27 and is cut after 100 characters, at column 126.
  std::strcpy(longname->b_file_name, std::string(150, 'f').c_str());
  // Another window's radix changes nothing: sizes are hexadecimal.
  display_octal(0, 1, KEY_NONE);
  ASSERT_EQ(buffers_display(0, 1, KEY_NONE), CMD_OK);
  std::vector<std::string> rows = list_rows();
  // Flags and blanks in columns 0-3, the size in 4-11, the name from 13, and
  // the file name from 25, or later after a long name, up to column 126.
  std::vector<std::string> expected = {
      "S T    Size  Buffer           File",
      "- -   ------ ------           ----",
      "    " "       1" " twelve_chars  " + std::string(127 - 27, 'f'),
      "  ? " "   abcde" " lost",
      "    " "     12c" " main",
      "R   " "       0" " save-buffer",
  };
  ASSERT_EQ(rows.size(), expected.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    // Compared without the padding to keep the expected texts readable; the full width is checked
    // separately on the next line.
    EXPECT_EQ(trimmed(rows[i]), expected[i]) << "row " << i;
    EXPECT_EQ(rows[i].size(), 128u);
  }
  // Filling the list must leave it marked as what it is: of the list kind, with its own file name,
  // and read-only again although rows were just written to it.
  EXPECT_EQ(list_buffer->b_kind, BK_LIST);
  EXPECT_STREQ(list_buffer->b_file_name, "^");
  EXPECT_TRUE(list_buffer->b_flags & BF_READ_ONLY);
}

#ifndef QUIB16
// A size (end address) of more than 8 digits pushes its row's name right by
// the extra digits, and the row still acts on that buffer.
TEST_F(BufferCommandsTest, ListRowOfABufferPast32Bits) {
  BUFFER* big = make_buffer("big", counting_bytes(0x20));
  // The base address of the buffer lies 0x10 below 2 to the 40th. With 0x20 bytes the end address
  // is 0x10000000010, which has 11 digits.
  big->b_header->l_address = (address_t{1} << 40) - 0x10;
  // The blocks carry addresses of their own, which must follow the new base or the size shown
  // would still be the old one.
  readdress_from(big->b_header);
  std::strcpy(big->b_file_name, "/data/big.bin");
  ASSERT_EQ(buffers_display(0, 1, KEY_NONE), CMD_OK);
  std::vector<std::string> rows = list_rows();
  ASSERT_EQ(rows.size(), 5u);
  // The file name keeps its column.
  EXPECT_EQ(trimmed(rows[2]), "    " "10000000010" " big" "      " "/data/big.bin");
  // The next row is laid out as usual: the shift caused by the long size stays within its own row.
  EXPECT_EQ(trimmed(rows[3]), "    " "     12c" " main");

  // Block 3 is the first row after the two headings, the one for big. Its name starts at column 16
  // and not 13, three digits further on, and the action has to find it there.
  current_window->w_dot_line = nth_block(list_buffer, 3);
  current_window->w_dot_offset = 0;
  script_keys(reply("g"));
  EXPECT_EQ(list_row_action(), CMD_OK);
  EXPECT_EQ(current_buffer, big);
}
#endif

TEST_F(BufferCommandsTest, BuffersDisplayTakesAWindowAndRebuildsInPlace) {
  ASSERT_EQ(buffers_display(0, 1, KEY_NONE), CMD_OK);
  // The list did not replace main in the only window; that window was split to make room.
  ASSERT_EQ(window_count(), 2);
  WINDOW* list_window = current_window;
  EXPECT_EQ(current_buffer, list_buffer);
  EXPECT_EQ(list_window->w_layout, text_layout());
  EXPECT_EQ(list_window->w_dot_line, nth_block(list_buffer, 1));
  EXPECT_EQ(main_->b_windows, 1);

  // Again, with the cursor further down: the same window, from the top.
  make_buffer("new");
  list_window->w_dot_line = nth_block(list_buffer, 3);
  ASSERT_EQ(buffers_display(0, 1, KEY_NONE), CMD_OK);
  EXPECT_EQ(window_count(), 2);
  EXPECT_EQ(current_window, list_window);
  EXPECT_EQ(list_window->w_dot_line, nth_block(list_buffer, 1));
  // Five rows, not nine: the old four were cleared before the headings, new, main and save-buffer
  // were written.
  EXPECT_EQ(list_rows().size(), 5u);
}

TEST_F(BufferCommandsTest, BuffersDisplayWithoutAWindowForTheListFails) {
  current_window->w_rows = 2;  // cannot be split
  EXPECT_EQ(buffers_display(0, 1, KEY_NONE), CMD_FAIL);
  // When no window can be had for the list, the user stays where they were.
  EXPECT_EQ(current_buffer, main_);
}

TEST_F(BufferCommandsTest, RowsWithoutABufferNameAreBadLines) {
  ASSERT_EQ(buffers_display(0, 1, KEY_NONE), CMD_OK);
  // The two heading rows name "Buffer" and "------", which do not exist.
  for (int n : {1, 2}) {
    current_window->w_dot_line = nth_block(list_buffer, n);
    // Both halves of the loop expect the same message, so the line is wiped before each to prove
    // that it was shown anew.
    echo_erase();
    EXPECT_EQ(mark_set(0, 1, KEY_NONE), CMD_OK);  // mark-set acts on the row instead
    EXPECT_EQ(echo_line_text(), "ERROR: Bad line!");
    // The command returns CMD_OK even for a bad row, so the missing mark is what shows that it did
    // not act as an ordinary mark-set.
    EXPECT_EQ(current_window->w_mark_line, nullptr);
    echo_erase();
    EXPECT_EQ(list_row_action(), CMD_FAIL);
    EXPECT_EQ(echo_line_text(), "ERROR: Bad line!");
  }
  // An empty list: the cursor on the header holds no bytes.
  list_buffer->b_flags &= static_cast<uint8_t>(~BF_CHANGED);
  // Clearing a changed buffer asks about its changes. With the flag taken off just before, no key
  // needs to be scripted.
  buffer_clear(list_buffer);
  current_window->w_dot_line = list_buffer->b_header;
  current_window->w_dot_offset = 0;
  echo_erase();
  EXPECT_EQ(list_row_action(), CMD_FAIL);
  EXPECT_EQ(echo_line_text(), "ERROR: Bad line!");
}

TEST_F(BufferCommandsTest, AHeadingRowActsWhenABufferHasItsName) {
  // The first heading has the word "Buffer" in column 13, where other rows have the name. With a
  // buffer so named the heading acts like its row, because rows are resolved by their text and not
  // by their position.
  make_buffer("Buffer");
  ASSERT_EQ(buffers_display(0, 1, KEY_NONE), CMD_OK);
  current_window->w_dot_line = nth_block(list_buffer, 1);
  script_keys(reply("g"));
  EXPECT_EQ(list_row_action(), CMD_OK);
  EXPECT_STREQ(current_buffer->b_name, "Buffer");
}

TEST_F(BufferCommandsTest, RowActionGotoAsksAgainForOtherLetters) {
  BUFFER* a = make_buffer("A", counting_bytes(5));
  ASSERT_EQ(buffers_display(0, 1, KEY_NONE), CMD_OK);
  ASSERT_TRUE(cursor_on_row_of("A"));
  // No action belongs to x, so the question comes again and takes the g. If x ended the action,
  // the g would be left over and TearDown would report it.
  script_keys(replies({"x", "g"}));
  EXPECT_EQ(list_row_action(), CMD_OK);
  EXPECT_EQ(current_buffer, a);
  EXPECT_EQ(current_window->w_buffer, a);
  // Goto shows the buffer in the window that held the list, so the list is no longer on screen.
  EXPECT_EQ(list_buffer->b_windows, 0);
  EXPECT_EQ(echo_line_text(), "");
}

TEST_F(BufferCommandsTest, RowActionWithoutAnAnswerDoesNothing) {
  make_buffer("A", counting_bytes(5));
  ASSERT_EQ(buffers_display(0, 1, KEY_NONE), CMD_OK);
  ASSERT_TRUE(cursor_on_row_of("A"));
  // Here Return alone and Ctl-G give the same result, unlike the prompt of change_buffer, which
  // aborts on Ctl-G.
  for (const std::deque<int>& keys : {reply(""), std::deque<int>{0x07}}) {
    script_keys(keys);
    EXPECT_EQ(list_row_action(), CMD_FAIL);
    EXPECT_EQ(current_buffer, list_buffer);
    EXPECT_NE(find_buffer("A", false), nullptr);
  }
}

TEST_F(BufferCommandsTest, RowActionKillDeletesAndRebuildsTheList) {
  make_buffer("A", counting_bytes(5));
  ASSERT_EQ(buffers_display(0, 1, KEY_NONE), CMD_OK);
  ASSERT_EQ(list_rows().size(), 5u);
  ASSERT_TRUE(cursor_on_row_of("A"));
  // An upper-case letter is accepted; the other row tests type theirs in lower case.
  script_keys(reply("K"));
  EXPECT_EQ(list_row_action(), CMD_OK);
  EXPECT_EQ(find_buffer("A", false), nullptr);
  // The window stays on the list after the deletion, so further rows can be acted on.
  EXPECT_EQ(current_buffer, list_buffer);
  std::vector<std::string> rows = list_rows();
  ASSERT_EQ(rows.size(), 4u);
  // The row of main moved up to the place right after the headings, which shows that the list was
  // rebuilt and not just left with a dead row.
  EXPECT_EQ(trimmed(rows[2]), "    " "     12c" " main");
}

TEST_F(BufferCommandsTest, RowActionSaveWritesTheFileAndClearsTheStar) {
  BUFFER* bp = make_buffer("tosave", counting_bytes(40));
  std::strcpy(bp->b_file_name, path("saved.bin").c_str());
  bp->b_flags |= BF_CHANGED;
  ASSERT_EQ(buffers_display(0, 1, KEY_NONE), CMD_OK);
  ASSERT_TRUE(cursor_on_row_of("tosave"));
  // The star has to be there first, or its absence after the save would prove nothing.
  ASSERT_EQ(list_rows()[2][0], '*');
  WINDOW* list_window = current_window;

  script_keys(reply("s"));
  EXPECT_EQ(list_row_action(), CMD_OK);
  EXPECT_EQ(current_window, list_window);
  EXPECT_EQ(current_buffer, list_buffer);
  // Leaving the list resets its text layout to hex bytes, so an action that passed through the
  // saved buffer in this window has to set the text layout again.
  EXPECT_EQ(list_window->w_layout, text_layout());
  EXPECT_EQ(list_rows()[2][0], ' ');
  EXPECT_EQ(list_rows()[2].substr(13, 6), "tosave");
  EXPECT_FALSE(bp->b_flags & BF_CHANGED);
  // The saved buffer must not stay counted as shown once the window is back on the list.
  EXPECT_EQ(bp->b_windows, 0);
  EXPECT_EQ(echo_line_text(), "");

  EXPECT_EQ(get("saved.bin"), counting_bytes(40));
}

// ---- Renaming and locking ----------------------------------------------------

TEST_F(BufferCommandsTest, BufferSetNameKeepsThePartBeforeABlank) {
  struct Case {
    std::deque<int> keys;
    int result;
    const char* name;
  };
  // The cases run on the same buffer, each starting from the name the last one left. That is why
  // the aborted prompt expects "twelve_chars" and not "z". An empty name is accepted.
  const Case cases[] = {
      {reply("new name"), CMD_OK, "new"},
      {reply(""), CMD_OK, ""},
      {reply("twelve_chars"), CMD_OK, "twelve_chars"},
      {{'z', 0x07}, CMD_ABORT, "twelve_chars"},
  };
  for (const Case& c : cases) {
    // Reset in each round, so that the flag to redraw the mode line can be seen to come with a
    // successful renaming and to stay away after Ctl-G.
    current_window->w_flags = 0;
    script_keys(c.keys);
    EXPECT_EQ(buffer_set_name(0, 1, KEY_NONE), c.result);
    EXPECT_STREQ(main_->b_name, c.name);
    EXPECT_EQ(current_window->w_flags & UPD_MODE, c.result == CMD_OK ? UPD_MODE : 0);
  }
  // Lookup follows the new name at once and finds the same record.
  EXPECT_EQ(find_buffer("twelve_chars", false), main_);
}

TEST_F(BufferCommandsTest, BufferSetNameRebuildsTheListOnScreen) {
  ASSERT_EQ(buffers_display(0, 1, KEY_NONE), CMD_OK);
  make_current(window_list);  // the upper window, still on main
  ASSERT_EQ(current_buffer, main_);
  script_keys(reply("renamed"));
  EXPECT_EQ(buffer_set_name(0, 1, KEY_NONE), CMD_OK);
  // The list was on screen in the other window and had to be rebuilt, or this row would still say
  // main.
  EXPECT_EQ(list_rows()[2].substr(13, 9), "renamed  ");
}

TEST_F(BufferCommandsTest, SizeLockSwitchesToOverwriteAndUnlockLeavesIt) {
  struct Case {
    int mode_before;
    bool locked_after;
    int mode_after;
    const char* message;
  };
  // The command toggles, and the lock carries over from case to case: on, off, on, off. Only the
  // insert mode is set afresh. Unlocking leaves the mode alone, so overwrite stays after the
  // second case and insert after the fourth.
  const Case cases[] = {
      {1, true, 0, "Current buffer size is locked"},
      {0, false, 0, "Current buffer size may be changed"},
      {0, true, 0, "Current buffer size is locked"},  // overwrite stays overwrite
      {1, false, 1, "Current buffer size may be changed"},
  };
  for (const Case& c : cases) {
    insert_mode = c.mode_before;
    current_window->w_flags = 0;
    EXPECT_EQ(buffer_size_lock(0, 1, KEY_NONE), CMD_OK);
    EXPECT_EQ((main_->b_flags & BF_SIZE_LOCKED) != 0, c.locked_after);
    EXPECT_EQ(insert_mode, c.mode_after);
    EXPECT_EQ(echo_line_text(), c.message);
    // The mode line is redrawn on locking and on unlocking alike, even when the insert mode did
    // not change.
    EXPECT_TRUE(current_window->w_flags & UPD_MODE);
  }
}

// ---- Yanking a buffer --------------------------------------------------------

TEST_F(BufferCommandsTest, YankRefusesUnknownNamesAndItself) {
  // A lookup of "main" finds this newer buffer, since it is nearer the head. The yank is refused
  // all the same, so sharing the current buffer's name is enough to count as itself.
  BUFFER* twin = make_buffer("main", counting_bytes(5));  // an older "main" is current
  struct Case {
    const char* name;
    const char* message;
  };
  const Case cases[] = {
      {"nothing", "ERROR: no such buffer"},
      {"main", "ERROR: can't yank to self!"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(buffer_yank(c.name), CMD_FAIL);
    EXPECT_EQ(echo_line_text(), c.message);
  }
  EXPECT_EQ(bytes_of(main_), counting_bytes(300));
  // A refused yank must not mark the buffer changed, or leaving it would ask about changes that
  // were not made.
  EXPECT_FALSE(main_->b_flags & BF_CHANGED);
  EXPECT_EQ(twin->b_windows, 0);
}

TEST_F(BufferCommandsTest, YankOfAnEmptyBufferSucceedsAndChangesNothing) {
  make_buffer("empty");
  EXPECT_EQ(buffer_yank("empty"), CMD_OK);
  EXPECT_EQ(echo_line_text(), "ok");
  EXPECT_EQ(bytes_of(main_), counting_bytes(300));
  // Yanking no bytes succeeds, but it does not count as a change.
  EXPECT_FALSE(main_->b_flags & BF_CHANGED);
}

TEST_F(BufferCommandsTest, YankInsertsEveryBlockAtTheCursor) {
  // 6244 bytes in blocks of 2048 give three full blocks and one of 100, so the last, partly filled
  // block is covered as well.
  Bytes source = counting_bytes(2048 * 3 + 100, 0x40);
  make_buffer("src", source, 2048);
  // Address 150 lies in the middle of the second 100-byte block of main, so the bytes behind the
  // cursor have to move after all the inserted ones.
  put_cursor(current_window, 150);
  EXPECT_EQ(buffer_yank("src"), CMD_OK);
  EXPECT_EQ(echo_line_text(), "ok");
  Bytes expected = counting_bytes(300);
  expected.insert(expected.begin() + 150, source.begin(), source.end());
  EXPECT_EQ(bytes_of(main_), expected);
  // The cursor ends behind the inserted bytes, at 150 + 6244 = 6394. Each block goes in where the
  // one before ended, which keeps them in order.
  EXPECT_EQ(dot_address(current_window), static_cast<address_t>(150 + source.size()));
  EXPECT_TRUE(main_->b_flags & BF_CHANGED);
}

TEST_F(BufferCommandsTest, CtlGStopsTheYankAtTheFirstProgressPoint) {
  Bytes source = counting_bytes(2048 * 3, 1);
  make_buffer("src", source, 2048);
  struct Case {
    int (*radix)(int, arg_t, int);
    const char* progress;
  };
  // The count follows the radix in use: 2048 is 800 in hex and 4000 in octal.
  const Case cases[] = {
      {display_hex, "Insert 800 bytes, Hit Ctl-G to quit."},
      {display_octal, "Insert 4000 bytes, Hit Ctl-G to quit."},
      {display_decimal, "Insert 2048 bytes, Hit Ctl-G to quit."},
  };
  Bytes expected = counting_bytes(300);
  for (const Case& c : cases) {
    c.radix(0, 1, KEY_NONE);
    // main grows with each case, so the cursor goes to its present end: 300, then 2348, then 4396.
    put_cursor(current_window, static_cast<address_t>(expected.size()));
    // The key is waiting before the yank begins, yet it is not looked at until the first block is
    // in.
    keyboard("\x07");
    EXPECT_EQ(buffer_yank("src"), CMD_FAIL);
    // One block of 2048 bytes arrives before the stop, and it stays: stopping does not take back
    // what was inserted.
    expected.insert(expected.end(), source.begin(), source.begin() + 2048);
    EXPECT_EQ(bytes_of(main_), expected);
    // The progress text is still on the echo line, since a stopped yank does not replace it with
    // "ok".
    EXPECT_EQ(echo_line_text(), c.progress);
  }
}

TEST_F(BufferCommandsTest, OtherKeysAreDroppedAndTheYankGoesOn) {
  make_buffer("src", counting_bytes(4096 + 10), 2048);
  // The running total is 2048 after the first block and 4096 after the second, so there are two
  // looks at the keyboard. The first reads the x and finds that it is not Ctl-G.
  keyboard("x");
  EXPECT_EQ(buffer_yank("src"), CMD_OK);
  EXPECT_EQ(bytes_of(main_).size(), 300u + 4096 + 10);
  // The x was consumed by the yank and will not reach the next command as typed input.
  EXPECT_FALSE(term_key_waiting());
  EXPECT_EQ(echo_line_text(), "ok");
}

TEST_F(BufferCommandsTest, OnlyRunningTotalsOf2048BytesLookAtTheKeyboard) {
  // 1000-byte blocks reach no multiple of 2048 before the end.
  make_buffer("src", counting_bytes(5000), 1000);
  keyboard("\x07");
  // The totals are 1000, 2000, 3000, 4000 and 5000, none of them divisible by 2048, so Ctl-G goes
  // unread and the yank runs to its end.
  EXPECT_EQ(buffer_yank("src"), CMD_OK);
  EXPECT_EQ(bytes_of(main_).size(), 5300u);
  EXPECT_TRUE(term_key_waiting());
}

TEST_F(BufferCommandsTest, YankIntoASizeLockedBufferIsRefused) {
  make_buffer("src", counting_bytes(10));
  // The lock protects the size of the buffer being inserted into, and a yank always makes that
  // larger when the source has bytes.
  main_->b_flags |= BF_SIZE_LOCKED;
  EXPECT_EQ(buffer_yank("src"), CMD_FAIL);
  EXPECT_EQ(echo_line_text(), "ERROR: This is size locked, cannot insert.");
  EXPECT_EQ(bytes_of(main_), counting_bytes(300));
}

TEST_F(BufferCommandsTest, YankBufferPromptsForTheName) {
  make_buffer("src", counting_bytes(10, 0xA0));
  script_keys(reply("src"));
  EXPECT_EQ(yank_buffer(0, 1, KEY_NONE), CMD_OK);
  // The 300 bytes of main plus the 10 yanked; the two prompts that fail below must leave this
  // total as it is.
  EXPECT_EQ(bytes_of(main_).size(), 310u);
  // Ctl-G at the prompt fails rather than aborts.
  script_keys({'s', 0x07});
  EXPECT_EQ(yank_buffer(0, 1, KEY_NONE), CMD_FAIL);
  script_keys(reply(""));
  EXPECT_EQ(yank_buffer(0, 1, KEY_NONE), CMD_FAIL);
  EXPECT_EQ(bytes_of(main_).size(), 310u);
}

}  // namespace
