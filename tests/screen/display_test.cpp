// The screen as a user sees it: the first screen, a file in HEX bytes, the
// mode line's cursor field, prompts and their editing keys, the messages of
// the window and command-name commands, and how few bytes an update sends.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <termcap.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <utility>

#include "programs.h"
#include "pty_screen.h"
#include "screen_keys.h"

namespace screen {
namespace {

constexpr const char* kTerm = "xterm-256color";
constexpr int kModeRow = 22;
constexpr int kEchoRow = 23;

// Keys as the terminal sends them.

std::string blanks(size_t n) { return std::string(n, ' '); }

// The bytes the program sends for the terminal operations, from the same
// description it reads.
std::string cap(const char* name) { return termcap_string(kTerm, name); }
std::string move_to(int row, int col) {
  const std::string cm = cap("cm");
  return tgoto(cm.c_str(), col, row);
}

// The mode line of a HEX byte window on an unchanged buffer, without the
// blanks that fill it to the screen width.
std::string hex_mode_line(const std::string& name, const std::string& file, const std::string& cursor) {
  auto field = [](const std::string& s) { return s.size() < 12 ? s + blanks(12 - s.size()) : s; };
  return "QUIB  I " + field(name) + " File: " + field(file) + " [RW]    CURSOR=" + cursor + "   HEX 8   0";
}

// A folder of its own for the files a test shows.
class FileDir {
 public:
  FileDir() {
    char name[] = "/tmp/quib-display-XXXXXX";
    if (mkdtemp(name) != nullptr) path_ = name;
  }
  ~FileDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path_ + "/" + name, std::ios::binary) << bytes;
  }

 private:
  std::string path_;
};

// Bytes first, first + 1, ...
std::string counting(size_t n, int first = 0) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += static_cast<char>((first + static_cast<int>(i)) & 0xFF);
  return s;
}

class DisplayTest : public testing::TestWithParam<Program> {
 protected:
  void SetUp() override { ASSERT_FALSE(dir_.path().empty()); }

  // Starts the program on a 24 x 80 xterm, with a file when one is given.
  // plain_terminal: the same description without bold, underline and
  // reverse, so that the marks send nothing.
  testing::AssertionResult start(const std::string& file_bytes = std::string(), bool with_file = false,
                                 bool plain_terminal = false) {
    Options o = options_for_term(kTerm);
    if (plain_terminal) {
      auto plain = use_terminal_without_attributes(&o);
      if (!plain) return plain;
    }
    o.cwd = dir_.path();
    if (with_file) {
      dir_.write("data.bin", file_bytes);
      o.args = {"data.bin"};
    }
    return s_.start_and_wait(GetParam().path, o);
  }
  testing::AssertionResult quit() { return s_.quit_discarding(); }
  std::string mode_line() const { return s_.row_trimmed(kModeRow); }

  FileDir dir_;
  PtyScreen s_;
};

// ---- The first screen ------------------------------------------------------

TEST_P(DisplayTest, FirstScreenWithoutAFile) {
  ASSERT_TRUE(start());
  EXPECT_EQ(s_.row_text(kModeRow), hex_mode_line("main", "", "00000000, 1") + blanks(2)) << s_.dump();
  for (int col = 0; col < s_.cols(); ++col)
    EXPECT_TRUE(s_.cell(kModeRow, col).standout()) << "column " << col << " of the mode line";
  for (int row = 0; row < kModeRow; ++row) EXPECT_EQ(s_.row_trimmed(row), "") << "row " << row << "\n" << s_.dump();
  EXPECT_FALSE(s_.cell(0, 13).standout());
  EXPECT_EQ(s_.echo_line(), "");
  EXPECT_EQ(s_.cursor(), std::make_pair(0, 13)) << "on the first digit";
  EXPECT_TRUE(quit());
}

TEST_P(DisplayTest, SmallFileInHexBytes) {
  ASSERT_TRUE(start(counting(40, 0x30), true));
  EXPECT_EQ(s_.row_trimmed(0),
            "          0: 30 31 32 33 34 35 36 37  38 39 3A 3B 3C 3D 3E 3F  0123456789:;<=>?") << s_.dump();
  EXPECT_EQ(s_.row_trimmed(1),
            "         10: 40 41 42 43 44 45 46 47  48 49 4A 4B 4C 4D 4E 4F  @ABCDEFGHIJKLMNO") << s_.dump();
  EXPECT_EQ(s_.row_trimmed(2), "         20: 50 51 52 53 54 55 56 57" + blanks(27) + "PQRSTUVW") << s_.dump();
  EXPECT_EQ(s_.row_trimmed(3), "") << s_.dump();
  EXPECT_EQ(mode_line(), hex_mode_line("data.bin", "data.bin", "00000000, 1")) << s_.dump();

  struct Move {
    const char* name;
    std::string keys;
    const char* cursor_field;
    std::pair<int, int> cursor;
  };
  const Move moves[] = {
      {"second digit", key("move-forw-char"), "00000000, 0", {0, 14}},
      {"next unit", key("move-forw-char"), "00000001, 1", {0, 16}},
      {"next row", key("move-forw-line"), "00000011, 1", {1, 16}},
      {"goto 1A", key("move-to-byte") + "1a\r", "0000001A, 1", {1, 44}},
      {"end of the data", key("move-to-end"), "00000028, 1", {2, 38}},
  };
  for (const Move& m : moves) {
    SCOPED_TRACE(m.name);
    ASSERT_TRUE(s_.keys(m.keys));
    EXPECT_EQ(mode_line(), hex_mode_line("data.bin", "data.bin", m.cursor_field)) << s_.dump();
    EXPECT_EQ(s_.cursor(), m.cursor) << s_.dump();
  }
  EXPECT_TRUE(quit());
}

// ---- Prompts --------------------------------------------------------------------

TEST_P(DisplayTest, PromptEditingKeys) {
  ASSERT_TRUE(start(counting(0x100), true));
  const std::string prompt = "Goto byte number: ";
  struct Step {
    std::string keys;
    std::string line;
    int column;
  };
  const Step steps[] = {
      {key("move-to-byte"), prompt, 18},
      {"12", prompt + "12", 20},
      {"\x08", prompt + "1", 19},
      {"\x7f", prompt, 18},
      {"\x08", prompt, 18},  // nothing left to erase
      {"a\x11\x01" "b", prompt + "a^Ab", 22},
      {"\x15", prompt, 18},
      {"\x11\r", prompt + "^M", 20},  // quoted: not the end of the reply
      {"\x15" "20", prompt + "20", 20},
  };
  for (const Step& st : steps) {
    SCOPED_TRACE(printable(st.keys));
    ASSERT_TRUE(s_.keys(st.keys));
    EXPECT_EQ(s_.row_text(kEchoRow), st.line + blanks(80 - st.line.size())) << s_.dump();
    EXPECT_EQ(s_.cursor(), std::make_pair(kEchoRow, st.column)) << s_.dump();
  }
  ASSERT_TRUE(s_.keys("\r"));
  EXPECT_EQ(s_.cursor(), std::make_pair(2, 13)) << s_.dump();
  EXPECT_NE(mode_line().find("CURSOR=00000020, 1"), std::string::npos) << s_.dump();
  EXPECT_TRUE(quit());
}

TEST_P(DisplayTest, CtlGShowsCaretGAndAbortsThePrompt) {
  ASSERT_TRUE(start(counting(0x100), true));
  ASSERT_TRUE(s_.keys(key("move-to-byte") + "40\x07"));
  EXPECT_EQ(s_.echo_line(), "Goto byte number: 40^G") << s_.dump();
  EXPECT_EQ(s_.cursor(), std::make_pair(0, 13)) << "the cursor did not move\n" << s_.dump();
  EXPECT_NE(mode_line().find("CURSOR=00000000"), std::string::npos) << s_.dump();
  // The next key clears the echo line.
  ASSERT_TRUE(s_.keys(key("move-forw-char")));
  EXPECT_EQ(s_.echo_line(), "") << s_.dump();
  EXPECT_TRUE(quit());
}

TEST_P(DisplayTest, CommandNameCompletion) {
  ASSERT_TRUE(start(counting(0x40), true));
  ASSERT_TRUE(s_.keys(key("extended-command")));
  ASSERT_TRUE(s_.keys("dis "));
  EXPECT_EQ(s_.echo_line(), "Command to execute: display-") << s_.dump();
  EXPECT_EQ(s_.cursor(), std::make_pair(kEchoRow, 28));
  // One name left: Space ends the reply and the command runs.
  ASSERT_TRUE(s_.keys("a "));
  EXPECT_EQ(s_.echo_line(), "Command to execute: display-ascii") << s_.dump();
  EXPECT_NE(mode_line().find("ASCII"), std::string::npos) << s_.dump();
  EXPECT_EQ(s_.cursor(), std::make_pair(0, 13)) << s_.dump();

  // "ext" + Space runs extended-command, which asks again from the start.
  ASSERT_TRUE(s_.keys(key("extended-command")));
  ASSERT_TRUE(s_.keys("ext "));
  EXPECT_EQ(s_.echo_line(), "Command to execute:") << s_.dump();
  EXPECT_EQ(s_.cursor(), std::make_pair(kEchoRow, 20)) << s_.dump();
  // A name defined twice never ends the reply by itself.
  ASSERT_TRUE(s_.keys("quit-n "));
  EXPECT_EQ(s_.echo_line(), "Command to execute: quit-no-save") << s_.dump();
  EXPECT_EQ(s_.cursor(), std::make_pair(kEchoRow, 32)) << s_.dump();
  ASSERT_TRUE(s_.keys("\x07"));
  EXPECT_EQ(s_.echo_line(), "Command to execute: quit-no-save^G") << s_.dump();
  EXPECT_TRUE(quit());
}

// bind-to-key continues its prompt on the echo line with the key's name.
TEST_P(DisplayTest, BindToKeyPromptsForNameAndKey) {
  ASSERT_TRUE(start());
  ASSERT_TRUE(s_.keys(key("bind-to-key")));
  EXPECT_EQ(s_.echo_line(), "Function:") << s_.dump();
  EXPECT_EQ(s_.cursor(), std::make_pair(kEchoRow, 10));
  ASSERT_TRUE(s_.keys("ext "));
  EXPECT_EQ(s_.echo_line(), "Function: extended-command Key:") << s_.dump();
  ASSERT_TRUE(s_.keys("\x01"));
  EXPECT_EQ(s_.echo_line(), "Function: extended-command Key: Ctl-A") << s_.dump();
  ASSERT_TRUE(s_.keys("\x01"));
  EXPECT_EQ(s_.echo_line(), "Command to execute:") << s_.dump();
  ASSERT_TRUE(s_.keys("\x07"));
  EXPECT_TRUE(quit());
}

TEST_P(DisplayTest, YesNoQuestionAsksUntilAnswered) {
  ASSERT_TRUE(start());
  ASSERT_TRUE(s_.keys("a"));
  const std::string question = "quit-no-save [y/n]?";
  for (const char* keys : {"\x03", "\r", "x\r"}) {
    SCOPED_TRACE(printable(keys));
    ASSERT_TRUE(s_.keys(keys));
    EXPECT_EQ(s_.echo_line(), question) << s_.dump();
    EXPECT_EQ(s_.cursor(), std::make_pair(kEchoRow, 20)) << s_.dump();
  }
  ASSERT_TRUE(s_.keys("n\r"));
  EXPECT_TRUE(s_.running());
  EXPECT_EQ(s_.cursor(), std::make_pair(0, 14)) << s_.dump();
  ASSERT_TRUE(s_.keys("\x03"));
  EXPECT_EQ(s_.echo_line(), question) << s_.dump();
  ASSERT_TRUE(s_.send("Y\r"));
  EXPECT_TRUE(s_.exits_with(0));
}

// ---- Messages ---------------------------------------------------------------------

struct MessageCase {
  const char* name;
  std::string keys;
  std::string line;  // the echo line, trimmed
  int echo_row;
};

void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.name; }

const MessageCase kMessageCases[] = {
    {"enlarge_one_window", "\x18z", "ERROR: Only one window", kEchoRow},
    {"shrink_one_window", "\x18\x1a", "ERROR: Only one window", kEchoRow},
    {"enlarge_by_the_neighbours_rows", "\x18" "2\x15" "11\x18z", "ERROR: Impossible change", kEchoRow},
    {"shrink_by_its_own_rows", "\x18" "2\x15" "10\x18\x1a", "ERROR: Impossible change", kEchoRow},
    {"split_two_rows", "\x15" "4\x1b\x12\x18" "2", "ERROR: Cannot split a 2 line window", 3},
    {"link", "\x18" "2\x1bl", "All windows on buffer <main> are linked", kEchoRow},
    {"unlink", "\x1bl\x1bl", "All windows on buffer <main> are unlinked", kEchoRow},
    {"screen_rows_prompt", "\x1b\x12", "Number of screen rows:  [24]", kEchoRow},
    {"screen_rows_bad", "\x1b\x12" "3\r", "ERROR: Bad number", kEchoRow},
    {"screen_rows_bad_argument", "\x15" "3\x1b\x12", "ERROR: Bad number", kEchoRow},
    {"unknown_extended_command", "\x1bxnosuch\r", "ERROR: Unknown extended command", kEchoRow},
    {"unknown_function", "\x1bknosuch\r", "ERROR: Unknown function for binding", kEchoRow},
    {"bind_while_recording", "\x18(\x1bk", "Not now", kEchoRow},
    {"binding_for_key", "\x18?", "Display key binding for which key? (hit key now!)", kEchoRow},
    {"goto_prompt", "\x18g", "Goto byte number:", kEchoRow},
};

class MessageTest : public testing::TestWithParam<std::tuple<Program, MessageCase>> {};

TEST_P(MessageTest, ShowsTheText) {
  const auto& [program, c] = GetParam();
  PtyScreen s;
  ASSERT_TRUE(s.start_and_wait(program.path, options_for_term(kTerm)));
  ASSERT_TRUE(s.keys(c.keys));
  EXPECT_EQ(s.row_trimmed(c.echo_row), c.line) << s.dump();
  EXPECT_FALSE(s.cell(c.echo_row, 0).standout()) << s.dump();
  ASSERT_TRUE(s.send("\x07\x15\x03"));
  EXPECT_TRUE(s.exits_with(0)) << s.dump();
}

// ---- Output economy -----------------------------------------------------------

// Overwriting one digit sends the changed digit, the changed characters of
// the mode line and the cursor move, nothing else: 36 bytes on xterm.
TEST_P(DisplayTest, OverwritingOneDigitSendsOnlyWhatChanged) {
  ASSERT_TRUE(start(counting(0x40, 0x30), true));
  ASSERT_TRUE(s_.keys(key("insert-toggle")));
  ASSERT_TRUE(s_.keys("a"));
  ASSERT_EQ(s_.row_trimmed(0).substr(0, 15), "          0: A0") << s_.dump();
  s_.mark();
  ASSERT_TRUE(s_.keys("b"));
  // The digit, changed and so bold; then, a move further, the byte's
  // character (bold) and the cursor's twin coming to the next one's.
  const std::string expected = move_to(0, 14) + cap("se") + cap("md") + "B" + cap("me") + move_to(0, 63) + cap("md") +
                               "." + cap("me") + cap("mr") + "1" + cap("me") + move_to(kModeRow, 62) + cap("so") +
                               "1, 1" + move_to(0, 16);
  EXPECT_EQ(printable(s_.output_since_mark()), printable(expected)) << s_.dump();
  EXPECT_TRUE(quit());
}

TEST_P(DisplayTest, RowTurningBlankIsOneErase) {
  ASSERT_TRUE(start());
  ASSERT_TRUE(s_.keys("\x18z"));
  ASSERT_EQ(s_.echo_line(), "ERROR: Only one window");
  s_.mark();
  ASSERT_TRUE(s_.keys(key("move-forw-char")));
  EXPECT_EQ(s_.echo_line(), "");
  const std::string out = s_.output_since_mark();
  EXPECT_NE(out.find(move_to(kEchoRow, 0) + cap("se") + cap("ce")), std::string::npos) << printable(out);
  EXPECT_EQ(out.find("    "), std::string::npos) << "blanks sent instead of the erase: " << printable(out);
  EXPECT_TRUE(quit());
}

// Two characters going from a row are sent as two blanks, not an erase.
TEST_P(DisplayTest, ShortTailIsSentAsBlanks) {
  ASSERT_TRUE(start());
  ASSERT_TRUE(s_.keys("\x1b\x01" "xyAB"));  // display-ascii, then text
  ASSERT_EQ(s_.row_trimmed(0), "          0: xyAB") << s_.dump();
  s_.mark();
  ASSERT_TRUE(s_.keys("\x15" "2\x08"));  // delete-back-char twice
  EXPECT_EQ(s_.row_trimmed(0), "          0: xy") << s_.dump();
  const std::string out = s_.output_since_mark();
  EXPECT_NE(out.find(move_to(0, 15) + cap("se") + "  "), std::string::npos) << printable(out);
  EXPECT_EQ(out.find(cap("ce")), std::string::npos) << printable(out);
  EXPECT_TRUE(quit());
}

// After refresh-screen the terminal is cleared and every row's non-blank
// stretch is sent again, the mode line whole in standout.
// On a terminal that shows no attributes, so that the rows are their text.
TEST_P(DisplayTest, RefreshRedrawsEverything) {
  ASSERT_TRUE(start(counting(40, 0x30), true, /*plain_terminal=*/true));
  ASSERT_TRUE(s_.keys(key("refresh-screen")));  // also clears the message of the file read
  const std::string before = s_.dump();
  std::string expected = move_to(0, 0) + cap("se") + cap("cl");  // standout off before the erase
  for (int row = 0; row < s_.rows(); ++row) {
    const std::string text = s_.row_trimmed(row);
    if (row == kModeRow) {
      expected += move_to(row, 0) + cap("so") + s_.row_text(row);
    } else if (!text.empty()) {
      const size_t first = text.find_first_not_of(' ');
      expected += move_to(row, static_cast<int>(first)) + cap("se") + text.substr(first);
    }
  }
  expected += move_to(0, 13);
  s_.mark();
  ASSERT_TRUE(s_.keys(key("refresh-screen")));
  EXPECT_EQ(printable(s_.output_since_mark()), printable(expected));
  EXPECT_EQ(s_.dump(), before);
  EXPECT_TRUE(quit());
}

INSTANTIATE_TEST_SUITE_P(Programs, DisplayTest, testing::ValuesIn(kPrograms), program_name);
INSTANTIATE_TEST_SUITE_P(Programs, MessageTest,
                         testing::Combine(testing::ValuesIn(kPrograms), testing::ValuesIn(kMessageCases)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace screen
