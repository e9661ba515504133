// Prompts on the echo line: the editing keys of a reply, command-name
// completion, yes/no questions, and the character writer under them, all
// checked on the bytes that reach the terminal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "core_fixture.h"
#include "data/data.h"
#include "display/display.h"
#include "terminal/terminal.h"

namespace {

// The sequences of xterm-256color, the description these tests load.
const std::string SE = "\033[27m";
const std::string CE = "\033[K";
// Rows count from 0 here, so 23 is the last row of the 24-row screen that SetUp insists on.
constexpr int ECHO_ROW = 23;
// Takes a row and column counted from 0 and adds 1 to each, since the terminal counts from 1:
// mv(23, 0) gives "\033[24;1H".
std::string mv(int row, int col) { return "\033[" + std::to_string(row + 1) + ";" + std::to_string(col + 1) + "H"; }
const std::string RUB = "\b \b";  // one cell erased

// Raw keys as the console delivers them.
constexpr int RETURN = 0x0D, CTL_J = 0x0A, CTL_G = 0x07, BACKSPACE = 0x08, RUBOUT = 0x7F, CTL_Q = 0x11,
              CTL_U = 0x15, CTL_A = 0x01, TAB = 0x09, ESC = 0x1B, CTL_X = 0x18, WEST = 0xC4B;

// Only for plain ASCII text: where char is signed, a byte above 0x7F would turn into a negative
// int. The cases therefore give such keys as numbers, like 0xE9.
std::deque<int> typed(const std::string& text) { return std::deque<int>(text.begin(), text.end()); }
std::deque<int> operator+(std::deque<int> a, const std::deque<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The command table, a 24 x 80 screen on a pipe and an xterm description.
class EchoTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    // Saved before anything can fail, because TearDown writes it back even when the assertion
    // below ends SetUp early.
    saved_cols_ = term_cols;
    screen_.emplace();
    setenv("TERM", "xterm-256color", 1);
    term_describe();
    // Every expected prompt moves to ECHO_ROW, so with another height all the comparisons would
    // fail. A fatal failure here keeps the test body from running.
    ASSERT_EQ(term_rows, 24) << "the screen image has 24 rows";
    term_cols = 80;
    // A position off the 24 x 80 screen, so no test begins with the cursor recorded where its
    // output should go.
    term_cursor_row = term_cursor_col = 999;
    // Throws away what the setup itself wrote; the first comparison in a test then sees only the
    // bytes of that test.
    sent();
  }

  void TearDown() override {
    screen_.reset();
    term_cols = saved_cols_;
  }

  std::string written() { return screen_->written(); }
  // The tests rely on each call giving just the bytes written since the one before. A table case
  // that left its output unread would spoil the comparison of the next case.
  std::string sent() { return screen_->sent(); }

  // What a prompt from the start of the echo line sends before any key.
  static std::string prompt_bytes(const std::string& prompt) { return SE + mv(ECHO_ROW, 0) + prompt + CE; }

  EnvGuard term_{"TERM"};
  std::optional<ScreenPipe> screen_;
  int saved_cols_ = 0;
};

// ---- Editing a reply ---------------------------------------------------------

TEST_F(EchoTest, ReplyEditingKeys) {
  struct Case {
    const char* name;
    std::deque<int> keys;
    // Counts the terminating NUL: with size 4, typing "abcdef" keeps and echoes only "abc".
    int size;
    int result;
    std::string reply;
    std::string echoed;  // bytes sent after the prompt
    // The final "\r" does not count in the tracked column: "Goto: " takes 6 cells and "abc" 3, so
    // 9 is expected although the carriage return was sent.
    int column;          // terminal cursor column at the end
  };
  // Two cases traced. In "other keys are ignored", Esc x and Ctl-X a are prefix sequences, so the
  // x and the a vanish with their prefixes and only q is stored. In "room again after an erase",
  // size 4 drops the d, Backspace removes the c, x takes its place and y is dropped again, leaving
  // "abx".
  const Case cases[] = {
      {"typed and Return", typed("abc") + std::deque<int>{RETURN}, 32, CMD_OK, "abc", "abc\r", 9},
      {"Ctl-J ends too", typed("ab") + std::deque<int>{CTL_J}, 32, CMD_OK, "ab", "ab\r", 8},
      {"empty reply", {RETURN}, 32, CMD_FAIL, "", "\r", 6},
      {"Backspace erases the last", typed("ab") + std::deque<int>{BACKSPACE} + typed("c") + std::deque<int>{RETURN},
       32, CMD_OK, "ac", "ab" + RUB + "c\r", 8},
      {"Rubout erases the last", typed("ab") + std::deque<int>{RUBOUT, RETURN}, 32, CMD_OK, "a", "ab" + RUB + "\r", 7},
      {"Backspace on an empty reply", {BACKSPACE, RUBOUT, 'x', RETURN}, 32, CMD_OK, "x", "x\r", 7},
      {"Ctl-Q Return is a character", {CTL_Q, RETURN, 'z', RETURN}, 32, CMD_OK, "\x0dz", "^Mz\r", 9},
      {"Ctl-Q a is Ctl-A", {CTL_Q, 'a', RETURN}, 32, CMD_OK, "\x01", "^A\r", 8},
      {"Ctl-Q Ctl-G is a character", {CTL_Q, CTL_G, RETURN}, 32, CMD_OK, "\x07", "^G\r", 8},
      {"a control character takes two cells", {'a', CTL_Q, CTL_A, RUBOUT, RETURN}, 32, CMD_OK, "a",
       "a^A" + RUB + RUB + "\r", 7},
      {"Ctl-U erases four cells", {'a', CTL_Q, CTL_A, 'b', CTL_U, 'c', RETURN}, 32, CMD_OK, "c",
       "a^Ab" + RUB + RUB + RUB + RUB + "c\r", 7},
      {"a byte above 0x7F takes four cells", {'a', 0xE9, RUBOUT, RETURN}, 32, CMD_OK, "a",
       "a\\xE9" + RUB + RUB + RUB + RUB + "\r", 7},
      {"other keys are ignored", {TAB, WEST, ESC, 'x', CTL_X, 'a', CTL_A, 'q', RETURN}, 32, CMD_OK, "q", "q\r", 7},
      {"size limit", typed("abcdef") + std::deque<int>{RETURN}, 4, CMD_OK, "abc", "abc\r", 9},
      {"room again after an erase", typed("abcd") + std::deque<int>{BACKSPACE} + typed("xy") + std::deque<int>{RETURN},
       4, CMD_OK, "abx", "abc" + RUB + "x\r", 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char reply[32];
    script_keys(c.keys);
    EXPECT_EQ(echo_read_reply("Goto: ", reply, c.size, nullptr), c.result);
    // An empty script shows that the reply ended on the last key given, not earlier.
    EXPECT_TRUE(script_empty());
    EXPECT_EQ(std::string(reply), c.reply);
    EXPECT_EQ(sent(), prompt_bytes("Goto: ") + c.echoed);
    EXPECT_EQ(term_cursor_col, c.column);
    EXPECT_EQ(echo_line_in_use, 1);
  }
}

// A reply's visible forms cut by the edge of a 10-column line: a rubout
// erases only the cells that were written, never the prompt.
TEST_F(EchoTest, ErasingAFormCutByTheEdge) {
  struct Case {
    const char* name;
    std::deque<int> keys;
    std::string echoed;
  };
  // The prompt fills 6 of the 10 columns and leaves 4 cells. In the first case \xFF uses all four,
  // so the b is stored but not shown, and its rubout sends nothing. In the second, a takes one
  // cell and \xFF is cut to three; the two rubouts then erase three cells and one cell, four in
  // all.
  const Case cases[] = {
      {"a whole form at the edge, then one that has no room", {0xFF, 'b', RUBOUT, RUBOUT, RETURN},
       "\\xFF" + RUB + RUB + RUB + RUB + "\r"},
      {"a form of which three cells fit", {'a', 0xFF, RUBOUT, RUBOUT, 'c', RETURN},
       "a\\xF" + RUB + RUB + RUB + RUB + "c\r"},
  };
  term_cols = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char reply[32];
    script_keys(c.keys);
    echo_read_reply("Goto: ", reply, sizeof reply, nullptr);
    EXPECT_EQ(sent(), prompt_bytes("Goto: ") + c.echoed);
  }
}

// A name in a prompt shows in its visible form, escape sequences and all.
TEST_F(EchoTest, PromptShowsANameInItsVisibleForm) {
  char reply[32];
  script_keys({RETURN});
  // Sent raw, ESC ]0; up to the BEL would set the terminal's title. The expected bytes hold the
  // two control characters as ^[ and ^G, and the byte 0xFE as \xFE.
  echo_read_reply("%s: G(oto) ", reply, sizeof reply, "\x1b]0;pwned\x07\xfe");
  EXPECT_EQ(sent(), prompt_bytes("^[]0;pwned^G\\xFE: G(oto) ") + "\r");
}

TEST_F(EchoTest, CtlGShowsCaretGAndAborts) {
  // A pointer into the store, not null, means that a recording is under way, here with five slots
  // already used.
  macro_record_ptr = macro_store + 5;  // abort-cmd ends a recording
  char reply[32];
  script_keys({'a', 'b', CTL_G});
  EXPECT_EQ(echo_read_reply("Goto: ", reply, sizeof reply, nullptr), CMD_ABORT);
  EXPECT_EQ(sent(), prompt_bytes("Goto: ") + "ab^G");
  EXPECT_EQ(macro_record_ptr, nullptr);
  // The end marker in the first slot means that the aborted recording is left empty, not kept up
  // to the point of the abort.
  EXPECT_EQ(macro_store[0], MACRO_END_KEY);
}

// Without ECHO_SEND_CR nothing follows the reply; without ECHO_FROM_START a
// prompt continues the echo line the cursor is already on.
TEST_F(EchoTest, PromptPlacementAndCarriageReturn) {
  char reply[32];
  script_keys({'a', RETURN});
  EXPECT_EQ(echo_read_string("One: ", reply, sizeof reply, 0, nullptr), CMD_OK);
  EXPECT_EQ(sent(), prompt_bytes("One: ") + "a");

  script_keys({'b', RETURN});
  EXPECT_EQ(echo_read_string("Two: ", reply, sizeof reply, 0, nullptr), CMD_OK);
  // No cursor move comes first, and a blank sets the new prompt off from the old reply. "One: a"
  // ends at column 6, " Two: " adds 6 and b adds 1, which gives the 13 below.
  EXPECT_EQ(sent(), " Two: " + CE + "b");
  EXPECT_EQ(term_cursor_col, 13);

  // Numbers for a prompt are passed by address, as the argument is an untyped pointer.
  const int count = 24;
  script_keys({RETURN});
  EXPECT_EQ(echo_read_string("Rows [%d] ", reply, sizeof reply, ECHO_FROM_START, &count), CMD_FAIL);
  EXPECT_EQ(sent(), prompt_bytes("Rows [24] "));
}

// ---- Completion ------------------------------------------------------------------

TEST_F(EchoTest, SpaceCompletesCommandNames) {
  struct Case {
    const char* name;
    std::deque<int> keys;
    int size;
    int result;
    std::string reply;
    std::string echoed;
  };
  // Completion echoes only the missing characters, so the echoed text equals the reply. A single
  // match ends the reply by itself, which is why those cases have no Return. A name defined twice
  // gives two matches: Space fills in the whole name, but Return is still needed. Size 6 leaves
  // room for five characters, and a single match cut to "exten" ends the reply all the same.
  const Case cases[] = {
      {"common part of the display commands", typed("dis ") + typed("hex") + std::deque<int>{RETURN}, 64, CMD_OK,
       "display-hex", "display-hex"},
      {"a single match ends the reply", typed("ext "), 64, CMD_OK, "extended-command", "extended-command"},
      {"Ctl-Q Space still completes", typed("ext") + std::deque<int>{CTL_Q, ' '}, 64, CMD_OK, "extended-command",
       "extended-command"},
      {"quit-no-save is defined twice", typed("quit-n ") + std::deque<int>{RETURN}, 64, CMD_OK, "quit-no-save",
       "quit-no-save"},
      {"move-window-down is defined twice", typed("move-window-d ") + std::deque<int>{RETURN}, 64, CMD_OK,
       "move-window-down", "move-window-down"},
      {"move-window-up is defined twice", typed("move-window-u ") + std::deque<int>{RETURN}, 64, CMD_OK,
       "move-window-up", "move-window-up"},
      {"nothing typed: no common part", typed(" ext "), 64, CMD_OK, "extended-command", "extended-command"},
      {"no match: the Space is ignored", typed("zz ") + std::deque<int>{RETURN}, 64, CMD_OK, "zz", "zz"},
      {"two names sharing a stem", typed("display-by ") + std::deque<int>{RETURN}, 64, CMD_OK, "display-byte",
       "display-byte"},
      {"cut at the reply size", typed("dis ") + std::deque<int>{RETURN}, 6, CMD_OK, "displ", "displ"},
      {"a cut single match still ends", typed("ext "), 6, CMD_OK, "exten", "exten"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char reply[64];
    script_keys(c.keys);
    // ECHO_SEND_CR is not given, so no "\r" follows the echoed text in the table.
    EXPECT_EQ(echo_read_string("Command to execute: ", reply, c.size, ECHO_FROM_START | ECHO_COMPLETE, nullptr),
              c.result);
    EXPECT_TRUE(script_empty()) << "keys left over";
    EXPECT_EQ(std::string(reply), c.reply);
    EXPECT_EQ(sent(), prompt_bytes("Command to execute: ") + c.echoed);
  }
}

// With completion on, the Space after "ext" would end the reply as extended-command and leave the
// a unread.
TEST_F(EchoTest, SpaceIsACharacterWithoutCompletion) {
  char reply[32];
  script_keys(typed("ext a") + std::deque<int>{RETURN});
  EXPECT_EQ(echo_read_reply("Name: ", reply, sizeof reply, nullptr), CMD_OK);
  EXPECT_STREQ(reply, "ext a");
}

// ---- Yes or no ---------------------------------------------------------------------

TEST_F(EchoTest, AskYesNo) {
  struct Case {
    const char* name;
    std::deque<int> keys;
    ANSWER result;
    int asked;
  };
  // The first character decides, in either case, so "Nope" is a no. A leading blank is not
  // skipped: x, then " y", then N asks three times and ends as a no.
  const Case cases[] = {
      {"Y", {'Y', RETURN}, ANSWER_YES, 1},
      {"yes", typed("yes") + std::deque<int>{RETURN}, ANSWER_YES, 1},
      {"n", {'n', RETURN}, ANSWER_NO, 1},
      {"Nope", typed("Nope") + std::deque<int>{RETURN}, ANSWER_NO, 1},
      {"empty asks again", {RETURN, 'y', RETURN}, ANSWER_YES, 2},
      {"other answers ask again", {'x', RETURN, ' ', 'y', RETURN, 'N', RETURN}, ANSWER_NO, 3},
      {"Ctl-G", {CTL_G}, ANSWER_ABORT, 1},
  };
  const std::string question = prompt_bytes("Really [y/n]? ");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    script_keys(c.keys);
    EXPECT_EQ(echo_ask_yes_no("Really"), c.result);
    EXPECT_TRUE(script_empty());
    const std::string out = sent();
    int asked = 0;
    // Counts how often the whole prompt was sent; each search starts one byte past the last hit so
    // as not to find it again.
    for (size_t at = out.find(question); at != std::string::npos; at = out.find(question, at + 1)) ++asked;
    EXPECT_EQ(asked, c.asked) << out;
  }
}

// ---- Writing characters --------------------------------------------------------

TEST_F(EchoTest, PutCharStopsAtTheColumnCount) {
  struct Case {
    int column;
    int c;
    std::string out;
    int after;
  };
  term_cols = 10;
  const Case cases[] = {
      {3, 'a', "a", 4},
      {9, 'a', "a", 10},
      {10, 'a', "", 10},
      {12, 'a', "", 12},
      {3, 0x01, "^A", 5},
      {3, 0x7F, "^?", 5},
      {3, 0x1B, "^[", 5},
      {3, 0xFF, "\\xFF", 7},
      {3, 0x80, "\\x80", 7},
      // A form cut by the edge: only the cells that fit, so that nothing runs
      // onto a next line (on the last row that scrolls the screen).
      {9, 0x01, "^", 10},
      {8, 0xFF, "\\x", 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "column " << c.column << " char " << c.c);
    // Sets only the recorded column, without moving the terminal. The writer decides from this
    // value what still fits, so a case can start even past the edge, as with 12 of 10.
    term_cursor_col = c.column;
    echo_put_char(c.c);
    EXPECT_EQ(sent(), c.out);
    EXPECT_EQ(term_cursor_col, c.after);
  }
}

TEST_F(EchoTest, PrintfConversions) {
  struct Case {
    const char* format;
    const void* arg;
    std::string out;
  };
  const int n1234 = 1234, eight = 8, n255 = 255, zero = 0;
  // Strings are passed as they are, numbers by address. Hexadecimal digits come out in capitals.
  // An unknown conversion such as %q loses its percent sign and takes no argument, so nullptr will
  // do there.
  const Case cases[] = {
      {"Name %s!", "x\x01y", "Name x^Ay!"},
      {"%d rows", &n1234, "1234 rows"},
      {"%o", &eight, "10"},
      {"%x", &n255, "FF"},
      {"[%d]", &zero, "[0]"},
      {"100%% %q", nullptr, "100% q"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    term_cursor_col = 0;
    echo_printf(c.format, c.arg);
    EXPECT_EQ(sent(), c.out);
    // Each output byte is a printable character one cell wide, and none reaches column 80, so the
    // column equals the byte count.
    EXPECT_EQ(term_cursor_col, static_cast<int>(c.out.size()));
  }
  term_cursor_col = 0;
  echo_put_string("a\x1b");
  EXPECT_EQ(sent(), "a^[");
}

// ---- Waiting for Ctl-G -------------------------------------------------------------

TEST_F(EchoTest, WaitAbortReadsRawKeysUntilCtlG) {
  // The wait reads raw keys from the terminal's input descriptor, not from the key script, so the
  // test puts a pipe in its place.
  int keys[2];
  ASSERT_EQ(pipe(keys), 0);
  const int saved_in = term_input_fd;
  term_input_fd = keys[0];
  keyboard_reset();
  const std::string typed_keys = "ab\x18q\x07z";
  // All the keys are written before the wait starts. The six bytes fit in the pipe without
  // blocking, and the Ctl-G is already there; without it the read would hang, as the write end
  // stays open.
  ASSERT_EQ(write(keys[1], typed_keys.data(), typed_keys.size()), static_cast<ssize_t>(typed_keys.size()));
  echo_wait_abort("ERROR: Disk full");
  EXPECT_EQ(echo_line_text(), "ERROR: Disk full  Hit Ctl-G to continue");
  const std::string out = sent();
  // "continue" has 8 letters, so the first beep must come directly after the last of them.
  EXPECT_EQ(out.rfind("continue") + 8, out.find('\a')) << "a beep after the message";
  // Comparing everything from the first beep to the end also shows that a, b, Ctl-X and q are
  // swallowed without an echo or a beep.
  EXPECT_EQ(out.substr(out.find('\a')), "\a\a") << "and one after Ctl-G";
  EXPECT_EQ(term_get_key(), 'z') << "the key after Ctl-G is left for the next read";
  keyboard_reset();
  // Put back before the pipe is closed, so that later tests do not read from a closed descriptor.
  term_input_fd = saved_in;
  close(keys[0]);
  close(keys[1]);
}

}  // namespace
