// Editing on a real terminal: typing in the display types, the display mode
// commands, and a whole session from opening a file to saving it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "programs.h"
#include "pty_screen.h"
#include "screen_keys.h"
#include "temp_folder.h"

namespace screen {
namespace {

using Bytes = std::vector<unsigned char>;

// Control keys as the terminal sends them.

bool starts_with(const std::string& s, const std::string& head) { return s.compare(0, head.size(), head) == 0; }

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// quit-no-save with an argument (Ctl-U Ctl-C) does not ask about changes.
void quit_changed(PtyScreen& s) {
  ASSERT_TRUE(s.send("\x15\x03"));
  EXPECT_TRUE(s.exits_with(0)) << s.dump();
}

class EditingTest : public testing::TestWithParam<Program> {
 protected:
  std::string mode_line() const { return s.row_trimmed(s.rows() - 2); }
  std::string first_row() const { return s.row_trimmed(0); }

  PtyScreen s;
};

// Open a file, change two bytes in HEX, insert text in ASCII, delete a byte
// on each side of the cursor, save: the file holds exactly those bytes, and
// the old one is kept as its back-up.
TEST_P(EditingTest, TypicalSession) {
  TempFolder dir;
  ASSERT_FALSE(dir.dir().empty());
  const Bytes original = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
  dir.put("data.bin", original);
  Options o;
  o.cwd = dir.dir();
  o.args = {"data.bin"};
  ASSERT_TRUE(s.start_and_wait(GetParam().path, o));
  // HEX byte rows carry the characters from column 63.
  ASSERT_EQ(first_row(), "          0: 00 11 22 33 44 55 66 77" + std::string(27, ' ') + "..\"3DUfw") << s.dump();

  ASSERT_TRUE(s.keys("abCD"));
  EXPECT_TRUE(starts_with(first_row(), "          0: AB CD 22 33 ")) << s.dump();
  EXPECT_EQ(mode_line().substr(0, 7), "QUIB *I") << s.dump();

  ASSERT_TRUE(s.keys(key("display-ascii")));
  EXPECT_EQ(first_row(), "          0: ..\"3DUfw") << s.dump();
  EXPECT_EQ(s.cursor(), std::make_pair(0, 15)) << s.dump();

  ASSERT_TRUE(s.keys("Hi"));
  EXPECT_EQ(first_row(), "          0: ..Hi\"3DUfw") << s.dump();
  ASSERT_TRUE(s.keys(key("delete-forw-char")));
  ASSERT_TRUE(s.keys(key("delete-back-char")));
  EXPECT_EQ(first_row(), "          0: ..H3DUfw") << s.dump();
  EXPECT_EQ(s.cursor(), std::make_pair(0, 16)) << s.dump();

  ASSERT_TRUE(s.keys(key("file-save")));
  EXPECT_EQ(mode_line().substr(0, 7), "QUIB  I") << s.dump();
  EXPECT_EQ(dir.get_bytes("data.bin"), (Bytes{0xAB, 0xCD, 0x48, 0x33, 0x44, 0x55, 0x66, 0x77}));
  EXPECT_EQ(dir.get_bytes("data.bin~"), original);

  ASSERT_TRUE(s.send("\x03"));
  EXPECT_TRUE(s.exits_with(0));
}

// A viewed file refuses every change, whatever way the command comes in: by
// its key, by name through extended-command, or as insert-literally, whose
// literal key is taken and then neither inserted nor run as a command.
TEST_P(EditingTest, ViewedFileRefusesEveryWayIn) {
  TempFolder dir;
  ASSERT_FALSE(dir.dir().empty());
  const Bytes original = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
  dir.put("data.bin", original);
  Options o;
  o.cwd = dir.dir();
  ASSERT_TRUE(s.start_and_wait(GetParam().path, o));
  ASSERT_TRUE(s.keys(key("file-view") + "data.bin\r"));
  const std::string shown = first_row();
  ASSERT_TRUE(starts_with(shown, "          0: 00 11 22 33 ")) << s.dump();
  const auto cursor = s.cursor();

  const std::string ways[] = {
      key("insert-literally") + "a",
      key("insert-literally") + "\x06",  // as a command, Ctl-F would move the cursor
      std::string("\x1bq") + "\x06",          // Esc,Q is insert-literally too
      key("extended-command") + "ins-self\r",
      key("extended-command") + "delete-forw-char\r",
      key("extended-command") + "insert-unit\r",
      key("extended-command") + "insert-literally\r" + "\x06",
      "7",
  };
  for (const std::string& keys : ways) {
    ASSERT_TRUE(s.keys(keys)) << printable(keys);
    EXPECT_EQ(s.echo_line(), "ERROR: Buffer can not be modified") << printable(keys) << "\n" << s.dump();
    EXPECT_EQ(first_row(), shown) << printable(keys) << "\n" << s.dump();
    EXPECT_EQ(s.cursor(), cursor) << printable(keys) << "\n" << s.dump();
    EXPECT_EQ(mode_line().substr(0, 6), "QUIB  ") << printable(keys) << "\n" << s.dump();
  }
  EXPECT_EQ(dir.get_bytes("data.bin"), original);
  // Nothing is changed, so quit-no-save does not ask.
  ASSERT_TRUE(s.send("\x03"));
  EXPECT_TRUE(s.exits_with(0)) << s.dump();
}

// Typing at the end of an empty buffer appends units; words, their byte
// order and the byte shift change only what is shown.
TEST_P(EditingTest, SwapAndShiftOnScreen) {
  ASSERT_TRUE(s.start_and_wait(GetParam().path));
  ASSERT_TRUE(s.keys("0001020304"));
  EXPECT_TRUE(starts_with(first_row(), "          0: 00 01 02 03 04 ")) << s.dump();

  ASSERT_TRUE(s.keys(key("display-words")));
  EXPECT_EQ(first_row(), "          0: 0001 0203 0400") << s.dump();
  EXPECT_TRUE(ends_with(mode_line(), "HEX 16  0")) << s.dump();
  ASSERT_TRUE(s.keys(key("display-swap-order")));
  EXPECT_EQ(first_row(), "          0: 0100 0302 0004") << s.dump();
  EXPECT_TRUE(ends_with(mode_line(), "HEX 16 S0")) << s.dump();
  ASSERT_TRUE(s.keys(key("display-swap-order")));
  EXPECT_TRUE(ends_with(mode_line(), "HEX 16  0")) << s.dump();

  // Shift 1: the rows start at address 1 and the byte at 0 is not shown.
  ASSERT_TRUE(s.keys(key("display-byte-shift")));
  EXPECT_EQ(first_row(), "          1: 0102 0304") << s.dump();
  EXPECT_TRUE(ends_with(mode_line(), "HEX 16  1")) << s.dump();

  ASSERT_TRUE(s.keys(key("display-double-words")));
  EXPECT_TRUE(ends_with(mode_line(), "HEX 32  0")) << s.dump();
  for (const char* shift : {"1", "2", "3", "0"}) {
    ASSERT_TRUE(s.keys(key("display-byte-shift")));
    EXPECT_TRUE(ends_with(mode_line(), std::string("HEX 32  ") + shift)) << s.dump();
  }
  EXPECT_EQ(first_row(), "          0: 00010203 04000000") << s.dump();

  quit_changed(s);
}

// Insert and overwrite mode, as the mode line shows it.
TEST_P(EditingTest, OverwriteMode) {
  ASSERT_TRUE(s.start_and_wait(GetParam().path));
  ASSERT_TRUE(s.keys(key("display-ascii")));
  ASSERT_TRUE(s.keys("abc"));
  ASSERT_TRUE(s.keys(key("move-to-begining")));
  ASSERT_TRUE(s.keys(key("insert-toggle")));
  EXPECT_EQ(mode_line().substr(0, 7), "QUIB *O") << s.dump();
  ASSERT_TRUE(s.keys("XY"));
  EXPECT_EQ(first_row(), "          0: XYc") << s.dump();
  ASSERT_TRUE(s.keys(key("insert-toggle")));
  EXPECT_EQ(mode_line().substr(0, 7), "QUIB *I") << s.dump();
  ASSERT_TRUE(s.keys("Z"));
  EXPECT_EQ(first_row(), "          0: XYZc") << s.dump();
  quit_changed(s);
}

struct MessageCase {
  const char* name;
  std::string mode;  // display mode keys, typed first
  const char* keys;
  const char* message;
  const char* row;  // the first row afterwards
};

void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.name; }

const MessageCase kMessageCases[] = {
    {"ebcdic_not_in_table", key("display-ebcdic"), "A[", "ERROR: Character 5B not found in EBCDIC table",
     "          0: A."},
    {"float", key("display-float"), "1", "ERROR: Cannot edit floating point display.", ""},
    {"hex_bad_digit", "", "g", "ERROR: bad key = g, 67", ""},
    // The unit is completed before the digit is refused.
    {"decimal_too_big", key("display-decimal"), "9", "ERROR: bad key = 9, 39", "          0: 000"},
};

class EntryMessageTest : public testing::TestWithParam<std::tuple<Program, MessageCase>> {};

TEST_P(EntryMessageTest, ShowsMessageAndKeepsTheScreen) {
  const auto& [program, c] = GetParam();
  PtyScreen s;
  ASSERT_TRUE(s.start_and_wait(program.path));
  ASSERT_TRUE(s.keys(c.mode));
  ASSERT_TRUE(s.keys(c.keys));
  EXPECT_EQ(s.echo_line(), c.message) << s.dump();
  EXPECT_EQ(s.row_trimmed(0), c.row) << s.dump();
  EXPECT_EQ(s.row_text(s.rows() - 2).substr(0, 4), "QUIB") << "the screen moved\n" << s.dump();
  quit_changed(s);
}

INSTANTIATE_TEST_SUITE_P(Programs, EditingTest, testing::ValuesIn(kPrograms), program_name);

INSTANTIATE_TEST_SUITE_P(Programs, EntryMessageTest,
                         testing::Combine(testing::ValuesIn(kPrograms), testing::ValuesIn(kMessageCases)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace screen
