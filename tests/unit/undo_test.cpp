// undo and redo: every kind of change taken back and made again through the
// command loop, typed runs as steps, the changed flag, refusals and the
// history's bound.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>

#include "buffers/buffers.h"
#include "core/core.h"
#include "core_fixture.h"
#include "data/data.h"
#include "data_fixture.h"
#include "display/display.h"
#include "temp_folder.h"
#include "terminal/terminal.h"
#include "windows/window.h"

namespace {

// The first prompt's keys stand ahead of the second's, because a command reads its replies from
// the front in the order it asks. Replace needs this for its two strings, and file reading for a
// path and a "y".
std::deque<int> replies(const std::string& first, const std::string& second) {
  std::deque<int> keys = reply(first);
  for (int k : reply(second)) keys.push_back(k);
  return keys;
}

// Byte i holds the value i, so a byte that comes back in the wrong place shows up in a comparison.
// Values would repeat from n = 257 on; the largest count used here is 250.
Bytes counting(int n) {
  Bytes b;
  for (int i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(i));
  return b;
}

constexpr keycode_t UNDO = ctlx('U');
constexpr keycode_t REDO = ctlx('R');

// Commands run on real buffers and windows but read scripted keys. The base class is set up before
// the data world and torn down after it, so the buffers are freed while the terminal state they
// were used with still stands.
class Undo : public TerminalTest {
 public:
  void SetUp() override {
    TerminalTest::SetUp();
    term_cols = 132;
    data_world_reset();
  }
  void TearDown() override {
    EXPECT_TRUE(script_empty()) << "keys typed for a prompt that never came";
    data_world_free();
    TerminalTest::TearDown();
  }

  // A window on a new buffer in blocks of `block` bytes, at the bottom of
  // the screen; the first one is current.
  WINDOW* window(const char* name, const Bytes& bytes, int type = HEX, int size = SIZE_BYTE, uint32_t block = 4) {
    return open_window(make_buffer(name, bytes, block), display_layout(type, size));
  }

  // A command by its key, through the loop's dispatcher, with the replies
  // its prompts read.
  int run(keycode_t key, std::deque<int> replies = {}, int has_arg = 0, arg_t arg = 1) {
    // The replies must be in the script before the key is dispatched, since the command reads them
    // while execute_key is still running.
    script_keys(std::move(replies));
    return execute_key(key, has_arg, arg);
  }
  // The replace cases call this before run(), whose own replies answer the prompts for the two
  // strings; the keys given here are for the question about the matches.
  void answers(const std::string& keys) { keyboard(keys); }
  // Each character is dispatched as a command of its own without an argument, so joining keys into
  // one step is left to the history. The result is that of the last key, or CMD_OK for an empty
  // string. Going through unsigned char keeps bytes above 0x7F from becoming negative keys.
  int type(const std::string& keys) {
    int result = CMD_OK;
    for (unsigned char c : keys) result = execute_key(c, 0, 1);
    return result;
  }

  WINDOW* target = nullptr;  // the window on the buffer the step changes
  TempFolder folder;
};

// ---- Every kind of step ------------------------------------------------------

struct StepCase {
  // The name also becomes the test's name, so it must be unique and hold just letters, digits and
  // underscores. setup must set target and place the cursor, because the test notes the bytes and
  // the cursor between setup and act.
  const char* name;
  void (*setup)(Undo&);
  void (*act)(Undo&);
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StepCase. Without it a failing case would be printed as the raw bytes of its pointers.
void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

class Steps : public Undo, public testing::WithParamInterface<StepCase> {};

// The step, undo, redo: the bytes and size, and the cursor where the step
// began and where it ended. There is exactly one step to take each way.
TEST_P(Steps, UndoAndRedoRestoreBytesAndCursor) {
  const StepCase& c = GetParam();
  c.setup(*this);
  WINDOW* t = target;
  BUFFER* bp = t->w_buffer;
  // Taken after setup and before act, so whatever setup does to the buffer is not counted as part
  // of the step.
  const Bytes before = bytes_of(bp);
  const address_t began = dot_address(t);
  c.act(*this);
  const Bytes after = bytes_of(bp);
  ASSERT_NE(after, before) << "the step changed nothing";
  // Where the command left the cursor; a window that was not current at its
  // end goes to the end of the change.
  const address_t ended = current_window == t ? dot_address(t) : static_cast<address_t>(after.size());
  // Undo and redo work on the current buffer, and some steps end with another window current.
  make_current(t);

  EXPECT_EQ(run(UNDO), CMD_OK);
  EXPECT_EQ(bytes_of(bp), before);
  EXPECT_EQ(dot_address(t), began);
  EXPECT_TRUE(data_ok(CHECK_LENIENT_REST));
  // The failure of a second undo proves that the command made one step, however many bytes or
  // replacements it covered.
  EXPECT_EQ(run(UNDO), CMD_FAIL);
  EXPECT_EQ(echo_line_text(), "Nothing to undo");

  EXPECT_EQ(run(REDO), CMD_OK);
  EXPECT_EQ(bytes_of(bp), after);
  EXPECT_EQ(dot_address(t), ended);
  EXPECT_TRUE(data_ok(CHECK_LENIENT_REST));
  EXPECT_EQ(run(REDO), CMD_FAIL);
  EXPECT_EQ(echo_line_text(), "Nothing to redo");
}

const StepCase kStepCases[] = {
    {"overwrite_hex_digits",
     [](Undo& u) {
       u.target = u.window("b", text("ABCDEF"));
       put_cursor(u.target, 1);
       // With insert off, the four digits write 0x41 and 0x42 over B and C, giving "AABDEF" with
       // the size unchanged.
       insert_mode = 0;
     },
     [](Undo& u) { u.type("4142"); }},
    {"insert_characters",
     [](Undo& u) {
       u.target = u.window("b", text("ABCDEF"), ASCII);
       put_cursor(u.target, 2);
     },
     [](Undo& u) { u.type("xyz"); }},
    {"insert_hex_digits_in_words",
     [](Undo& u) {
       // Five digits are one more than a word's four, so the typing stops inside a second word,
       // and undo has to take back that unfinished unit as well.
       u.target = u.window("b", text("ABCDEF"), HEX, SIZE_WORD);
       put_cursor(u.target, 2);
     },
     [](Undo& u) { u.type("12345"); }},
    {"delete_forw_with_argument",
     [](Undo& u) {
       // In blocks of 4, the five bytes from address 2 are 2 to 6: two from the first block and
       // three from the second. Undo must therefore put bytes back on both sides of a block
       // border.
       u.target = u.window("b", counting(10));
       put_cursor(u.target, 2);
     },
     [](Undo& u) { u.run(ctl('D'), {}, 1, 5); }},
    {"delete_back_char",
     [](Undo& u) {
       // The key removes byte 4 and leaves the cursor there, so undo has to bring the cursor
       // forward to 5 and not just restore the byte.
       u.target = u.window("b", counting(10));
       put_cursor(u.target, 5);
     },
     [](Undo& u) { u.run(KEY_BACKSPACE); }},
    {"unit_twiddle",
     [](Undo& u) {
       u.target = u.window("b", counting(8), HEX, SIZE_WORD);
       put_cursor(u.target, 2);
     },
     [](Undo& u) { u.run(ctl('T')); }},
    {"insert_unit",
     [](Undo& u) {
       u.target = u.window("b", counting(8), HEX, SIZE_WORD);
       put_cursor(u.target, 4);
     },
     [](Undo& u) { u.run(ctlx('I'), {}, 1, 3); }},
    {"insert_literally",
     [](Undo& u) {
       u.target = u.window("b", counting(4), ASCII);
       put_cursor(u.target, 1);
     },
     [](Undo& u) { u.run(ctl('Q'), {0x01}); }},
    {"yank_twice",
     [](Undo& u) {
       u.target = u.window("b", counting(6));
       // The save buffer is filled by hand, so no deletion enters the history before the step.
       // With an argument of 2 the yank inserts "PQRPQR", which must come out again in one undo.
       for (uint8_t b : text("PQR")) ASSERT_TRUE(buffer_append_byte(save_buffer, b));
       put_cursor(u.target, 1);
     },
     [](Undo& u) { u.run(ctl('Y'), {}, 1, 2); }},
    {"yank_buffer",
     [](Undo& u) {
       // Blocks of 2 bytes spread the five source bytes over three blocks, while the target uses
       // blocks of 4.
       make_buffer("src", text("12345"), 2);
       u.target = u.window("b", counting(6));
       make_current(u.target);
       put_cursor(u.target, 3);
     },
     [](Undo& u) { u.run(esc('Y'), reply("src")); }},
    {"insert_file",
     [](Undo& u) {
       u.folder.put("piece", "file bytes");
       u.target = u.window("b", counting(6));
       put_cursor(u.target, 2);
     },
     [](Undo& u) { u.run(ctlx(KEY_TAB), reply(u.folder.path("piece"))); }},
    {"replace_one_answer",
     [](Undo& u) {
       u.target = u.window("b", text("-aXbXc"), ASCII);
       put_cursor(u.target, 1);
     },
     [](Undo& u) {
       u.answers(".");
       u.run(esc('%'), replies("X", "YY"));
     }},
    {"replace_all_longer",
     [](Undo& u) {
       // The three matches turn "-aXbXcX" into "-aYYbYYcYY", from 7 bytes to 10. The growth shifts
       // each later match, and one undo must reverse the three replacements together.
       u.target = u.window("b", text("-aXbXcX"), ASCII);
       put_cursor(u.target, 1);
     },
     [](Undo& u) {
       u.answers("!");
       u.run(esc('%'), replies("X", "YY"));
     }},
    {"replace_all_shorter",
     [](Undo& u) {
       // Here the text shrinks from 9 bytes to 6, "-XXaXXbXX" becoming "-ZaZbZ", so undo has to
       // lengthen the buffer at three places.
       u.target = u.window("b", text("-XXaXXbXX"), ASCII);
       put_cursor(u.target, 1);
     },
     [](Undo& u) {
       u.answers("!");
       u.run(esc('%'), replies("XX", "Z"));
     }},
    {"delete_mark_to_cursor",
     [](Undo& u) {
       u.target = u.window("b", counting(12));
       put_mark(u.target, 2);
       put_cursor(u.target, 9);
     },
     [](Undo& u) { u.run(ctl('W')); }},
    {"n_way_combine_into_the_empty_window",
     [](Undo& u) {
       u.target = u.window("d", {});
       u.window("a", {0xA0, 0xA1, 0xA2});
       u.window("b", {0xB0, 0xB1});
     },
     [](Undo& u) { u.run(esc(ctl('P'))); }},
    {"n_way_split_into_the_window_below",
     [](Undo& u) {
       // The command starts in s while the checked buffer is d1, so the test has to find the step
       // in the history of a buffer that was not current.
       WINDOW* s = u.window("s", counting(5), HEX, SIZE_BYTE, 2);
       u.target = u.window("d1", {});
       u.window("d2", {});
       make_current(s);
     },
     [](Undo& u) { u.run(esc(ctl('S'))); }},
    {"save_mark_to_cursor_into_its_buffer",
     [](Undo& u) {
       // Bytes 3, 4 and 5 lie between mark and cursor and go to "keep". The step belongs to that
       // buffer and not to "home", where the command is given.
       WINDOW* home = u.window("home", counting(10));
       u.target = u.window("keep", {});
       make_current(home);
       put_mark(home, 3);
       put_cursor(home, 6);
     },
     [](Undo& u) { u.run(esc('O'), reply("keep")); }},
};

INSTANTIATE_TEST_SUITE_P(Kinds, Steps, testing::ValuesIn(kStepCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- What one step is --------------------------------------------------------

TEST_F(Undo, TypedKeysJoinUpToTwentyAndEndWhenTheCursorMoves) {
  WINDOW* wp = window("b", {}, ASCII);
  // 25 keys make a step of 20 and one of 5. The first undo therefore leaves 20 bytes, the second
  // none, and a third finds nothing.
  type(std::string(25, 'a'));
  EXPECT_EQ(run(UNDO), CMD_OK);
  EXPECT_EQ(bytes_of(wp->w_buffer), text(std::string(20, 'a')));
  EXPECT_EQ(dot_address(wp), 20);
  EXPECT_EQ(run(UNDO), CMD_OK);
  EXPECT_TRUE(bytes_of(wp->w_buffer).empty());
  EXPECT_EQ(run(UNDO), CMD_FAIL);

  // A move away and back ends the run, though the cursor is where it was.
  run(REDO, {}, 1, 2);
  // Typing straight after a redo does not join the redone run of five: the last undo of this test
  // takes "bc" alone and leaves the 25 letters.
  type("bc");
  run(ctl('B'));
  run(ctl('F'));
  type("d");
  EXPECT_EQ(run(UNDO), CMD_OK);
  EXPECT_EQ(bytes_of(wp->w_buffer), text(std::string(25, 'a') + "bc"));
  EXPECT_EQ(run(UNDO), CMD_OK);
  EXPECT_EQ(bytes_of(wp->w_buffer), text(std::string(25, 'a')));
}

TEST_F(Undo, APlayedMacroIsOneStep) {
  WINDOW* wp = window("b", text("0123456789"), ASCII);
  insert_mode = 0;
  // Recorded (and so done once), then played once.
  script_keys({0x18, '(', 'x', 0x06, 'y', 0x18, ')', 0x18, 'E'});
  // Five turns cover the start of recording, x, the cursor move, y and the end of recording. The x
  // goes over 0, the move skips 1 and the y goes over 2, leaving the cursor at 3.
  for (int i = 0; i < 5; ++i) command_turn();
  ASSERT_EQ(bytes_of(wp->w_buffer), text("x1y3456789"));
  command_turn();
  ASSERT_EQ(bytes_of(wp->w_buffer), text("x1yx4y6789"));
  // The playback wrote x over 3 and y over 5 with a cursor move between them. That move would end
  // a typed run, so taking both back at once shows that the playback is grouped as a whole.
  EXPECT_EQ(run(UNDO), CMD_OK);
  EXPECT_EQ(bytes_of(wp->w_buffer), text("x1y3456789"));
  EXPECT_EQ(dot_address(wp), 3) << "where the playback began";
}

TEST_F(Undo, ANewChangeDropsWhatCouldBeRedone) {
  WINDOW* wp = window("b", counting(6));
  run(ctl('D'));
  run(UNDO);
  run(ctl('F'));
  // This deletes byte 1, whereas the undone step deleted byte 0. Redoing the old step on top of it
  // would apply to bytes it was not recorded for.
  run(ctl('D'));
  EXPECT_EQ(run(REDO), CMD_FAIL);
  EXPECT_EQ(echo_line_text(), "Nothing to redo");
  EXPECT_EQ(run(UNDO), CMD_OK);
  EXPECT_EQ(bytes_of(wp->w_buffer), counting(6));
}

// A window behind the change, and a mark, follow the bytes back and forth.
TEST_F(Undo, OtherWindowsAndTheMarkFollow) {
  WINDOW* wp = window("b", counting(12), ASCII);
  WINDOW* other = open_window(wp->w_buffer, display_layout(HEX, SIZE_BYTE));
  put_cursor(other, 9);
  put_mark(wp, 8);
  put_cursor(wp, 2);
  type("xyz");
  // The three bytes inserted at 2 push the window from 9 to 12 and the mark from 8 to 11; undo
  // subtracts the same 3.
  ASSERT_EQ(dot_address(other), 12);
  EXPECT_EQ(run(UNDO), CMD_OK);
  EXPECT_EQ(dot_address(other), 9);
  EXPECT_EQ(mark_address(wp), 8);
  EXPECT_EQ(run(REDO), CMD_OK);
  EXPECT_EQ(dot_address(other), 12);
  EXPECT_EQ(mark_address(wp), 11);
  EXPECT_TRUE(data_ok(CHECK_LENIENT_REST));
}

// ---- The changed flag, refusals, the bound -----------------------------------

TEST_F(Undo, ChangedFlagIsClearExactlyAtTheSavedState) {
  const std::string path = folder.path("f.bin");
  folder.put("f.bin", "abcdef");
  WINDOW* wp = window("f.bin", text("abcdef"), ASCII);
  BUFFER* bp = wp->w_buffer;
  // The save command writes to the buffer's file name, so it is pointed at the temporary folder
  // before any save.
  std::strcpy(bp->b_file_name, path.c_str());
  insert_mode = 0;
  auto changed = [&] { return (bp->b_flags & BF_CHANGED) != 0; };

  type("X");
  EXPECT_TRUE(changed());
  run(UNDO);
  EXPECT_FALSE(changed()) << "back at the state read";
  run(REDO);
  EXPECT_TRUE(changed());
  // Y is a separate step from the redone X, which is why one undo after the save gives "Xbcdef"
  // and two give "abcdef".
  type("Y");
  ASSERT_EQ(run(ctlx(ctl('S'))), CMD_OK);
  ASSERT_EQ(folder.get("f.bin"), "XYcdef");
  EXPECT_FALSE(changed());
  run(UNDO);
  EXPECT_TRUE(changed()) << "past the saved state";
  EXPECT_EQ(bytes_of(bp), text("Xbcdef"));
  run(REDO);
  EXPECT_FALSE(changed()) << "back at the saved state";
  run(UNDO, {}, 1, 2);
  EXPECT_EQ(bytes_of(bp), text("abcdef"));
  EXPECT_TRUE(changed()) << "the file now holds the saved bytes";
}

// The history holds an insertion of two bytes, which took the size from 6 to 8, and then an
// overwrite. A refused undo must leave its step in place: each refusal below is followed by an
// undo that succeeds once the flag is cleared.
TEST_F(Undo, RefusedInAReadOnlyBufferAndForASizeChangeWhenLocked) {
  WINDOW* wp = window("b", counting(6), ASCII);
  BUFFER* bp = wp->w_buffer;
  type("ab");
  run(ctl('B'));  // ends the typed run
  run(ctl('F'));
  insert_mode = 0;
  type("c");
  const Bytes edited = bytes_of(bp);

  bp->b_flags |= BF_READ_ONLY;
  EXPECT_EQ(run(UNDO), CMD_ABORT);
  EXPECT_EQ(echo_line_text(), "ERROR: Buffer can not be modified");
  EXPECT_EQ(bytes_of(bp), edited);
  bp->b_flags &= static_cast<uint8_t>(~BF_READ_ONLY);

  bp->b_flags |= BF_SIZE_LOCKED;
  EXPECT_EQ(run(UNDO), CMD_OK) << "an overwrite keeps the size";
  // Taking back the insertion would shrink the buffer from 8 bytes to 6, which the size lock
  // forbids.
  EXPECT_EQ(run(UNDO), CMD_FAIL);
  EXPECT_EQ(echo_line_text(), "ERROR: Buffer size can not be changed");
  EXPECT_EQ(bytes_of(bp).size(), edited.size());
  bp->b_flags &= static_cast<uint8_t>(~BF_SIZE_LOCKED);
  EXPECT_EQ(run(UNDO), CMD_OK);
  EXPECT_EQ(bytes_of(bp), counting(6));
}

TEST_F(Undo, ReadingAFileStartsTheHistoryAfresh) {
  folder.put("g.bin", "ghij");
  WINDOW* wp = window("b", counting(6));
  // The deletion puts a step in the history. Undoing it after the read would insert an old byte
  // into the new file's contents.
  run(ctl('D'));
  ASSERT_EQ(run(ctlx(ctl('R')), replies(folder.path("g.bin"), "y")), CMD_OK);
  ASSERT_EQ(bytes_of(wp->w_buffer), text("ghij"));
  EXPECT_EQ(run(UNDO), CMD_FAIL);
  EXPECT_EQ(echo_line_text(), "Nothing to undo");
}

TEST_F(Undo, TheOldestStepsGoPastTheLimit) {
  history_limit = 1000;
  WINDOW* wp = window("b", counting(250), HEX, SIZE_BYTE, 64);
  BUFFER* bp = wp->w_buffer;
  // Six deletions of 40 bytes and their records cannot all stay.
  for (int i = 0; i < 6; ++i) {
    run(ctl('D'), {}, 1, 40);
    // The bound is checked after each deletion, so the history has to make room as steps arrive
    // and not just at the end.
    EXPECT_LE(history_cost(bp), 1000u);
  }
  int undone = 0;
  while (run(UNDO) == CMD_OK) ++undone;
  EXPECT_GT(undone, 0);
  EXPECT_LT(undone, 6);
  // Six deletions of 40 leave 10 of the 250 bytes, and each step still held gives 40 back. Because
  // the oldest steps were dropped, the ones that remain still fit the buffer as it stands.
  EXPECT_EQ(bytes_of(bp).size(), static_cast<size_t>(10 + 40 * undone));
  EXPECT_TRUE(data_ok());
}

TEST_F(Undo, AStepLargerThanTheLimitIsDoneAndDropsTheHistory) {
  history_limit = 1000;
  WINDOW* wp = window("b", Bytes(3200, 0x55), HEX, SIZE_BYTE, 64);
  BUFFER* bp = wp->w_buffer;
  run(ctl('D'));
  // 3200 bytes less the first deletion and these 3100 leave 99. The command succeeds although its
  // bytes alone exceed the limit of 1000; what is given up is the history.
  EXPECT_EQ(run(ctl('D'), {}, 1, 3100), CMD_OK);
  EXPECT_EQ(echo_line_text(), "Undo history dropped: change too large");
  EXPECT_EQ(bytes_of(bp).size(), 99u);
  EXPECT_EQ(run(UNDO), CMD_FAIL) << "the step before it is gone too";
  EXPECT_EQ(echo_line_text(), "Undo history dropped: change too large");

  // A command's own message stays; undo tells what happened.
  move_pos(wp, 99, MOVE_CURSOR | MOVE_UNALIGNED | MOVE_ABSOLUTE);
  ASSERT_EQ(run(ctl('Y'), {}, 1, 40), CMD_OK);  // what the deletion saved: 3100 bytes, 40 times
  // The yank adds 40 times 3100 bytes to the 99, so the cursor is at 124099. Deleting from the
  // mark at 50 up to there leaves the first 50 bytes.
  put_mark(wp, 50);
  EXPECT_EQ(run(ctl('W')), CMD_OK);
  ASSERT_EQ(bytes_of(bp).size(), 50u);
  EXPECT_EQ(echo_line_text(), "ok");
  EXPECT_EQ(run(UNDO), CMD_FAIL);
  EXPECT_EQ(echo_line_text(), "Undo history dropped: change too large");
  // The history goes on after it.
  move_pos(wp, 0, MOVE_CURSOR | MOVE_UNALIGNED | MOVE_ABSOLUTE);
  run(ctl('D'), {}, 1, 2);
  EXPECT_EQ(run(UNDO), CMD_OK);
  EXPECT_EQ(bytes_of(bp).size(), 50u);
}

}  // namespace

namespace {

// Out of memory while bytes go back: what went back stays, the buffer stays
// whole, and the history starts again from there.
TEST_F(Undo, ABlockRefusedPartWayDropsTheHistory) {
  WINDOW* wp = window("b", counting(16));
  BUFFER* bp = wp->w_buffer;
  put_cursor(wp, 4);
  run(ctl('D'), {}, 1, 8);  // two whole blocks go
  ASSERT_EQ(bytes_of(bp).size(), 8u);
  // Armed after the deletion, so that the refusal falls in the undo and not while the buffer is
  // built or cut. It is cleared right afterwards to let later allocations succeed.
  data_fail_countdown = 1;
  EXPECT_EQ(run(UNDO), CMD_FAIL);
  data_fail_countdown = 0;
  ASSERT_EQ(fake_ui.count("wait_abort"), 1);
  EXPECT_EQ(fake_ui.messages.back().rfind("ERROR: Cannot allocate", 0), 0u) << fake_ui.messages.back();
  EXPECT_TRUE(data_ok(CHECK_LENIENT_REST));
  // The buffer may now match neither the state before the undo nor the one after it, so it has to
  // count as changed.
  EXPECT_TRUE(bp->b_flags & BF_CHANGED);
  EXPECT_EQ(run(UNDO), CMD_FAIL);
  EXPECT_EQ(echo_line_text(), "Nothing to undo");
}

}  // namespace
