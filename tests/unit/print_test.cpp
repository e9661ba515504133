// print-mark-to-cursor: the rows between mark and cursor written as text,
// the row grid, the line count in the window's radix, the window put back,
// and the ways it ends early. Files go to a temporary folder; the stop test
// and the Ctl-G waits read a pipe the tests type into.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "core/core.h"
#include "core_fixture.h"
#include "data/data.h"
#include "data_fixture.h"
#include "display/display.h"
#include "files/files.h"
#include "folder_files.h"
#include "terminal/terminal.h"
#include "windows/window.h"

namespace {

namespace fs = std::filesystem;


class Print : public TerminalTest, protected FolderFiles {
 protected:
  void SetUp() override {
    TerminalTest::SetUp();
    ASSERT_TRUE(folder_.ok());
  }
  void TearDown() override {
    EXPECT_TRUE(script_empty()) << "keys typed for a prompt that never came";
    data_world_free();
    TerminalTest::TearDown();
  }

  WINDOW* window(const Bytes& bytes, const ROWLAYOUT* layout = display_layout(HEX, SIZE_BYTE), int shift = 0) {
    wp_ = open_window(make_buffer("b", bytes, 7), layout);
    wp_->w_shift = static_cast<int8_t>(shift);
    move_pos(wp_, 0, MOVE_CURSOR | MOVE_ALIGNED | MOVE_RELATIVE);
    move_pos(wp_, 0, MOVE_TOP | MOVE_ALIGNED | MOVE_RELATIVE);
    return wp_;
  }

  std::string contents(const std::string& name) const { return get_text(name); }
  // The printed lines, each without its "\r\n"; a line not ended so fails.
  std::vector<std::string> lines(const std::string& name) const {
    std::vector<std::string> out;
    std::string text = contents(name);
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find("\r\n", at);
      if (end == std::string::npos) {
        ADD_FAILURE() << "unterminated line: " << text.substr(at);
        break;
      }
      out.push_back(text.substr(at, end - at));
      at = end + 2;
    }
    return out;
  }

  int print_to(const std::string& name) {
    script_keys(reply(name));
    return print_mark_to_cursor(0, 1, KEY_NONE);
  }

  WINDOW* wp_ = nullptr;
};

TEST_F(Print, HexRowAsTheWindowShowsIt) {
  window({0x41, 0x42, 0x43, 0x44});
  put_mark(wp_, 3);
  EXPECT_EQ(print_to(path("row.txt")), CMD_OK);
  EXPECT_EQ(contents("row.txt"), "          0: 41 42 43 44" + std::string(39, ' ') + "ABCD\r\n");
  EXPECT_EQ(echo_line_text(), "Wrote 1 lines");
}

struct RowsCase {
  const char* name;
  size_t size;
  uint8_t type;
  uint8_t unit;
  int shift;
  address_t mark;  // -1: no mark
  address_t cursor;
  std::vector<std::string> addresses;  // each line's address column, trimmed
  const char* message;
};

void PrintTo(const RowsCase& c, std::ostream* os) { *os << c.name; }

const RowsCase kRowsCases[] = {
    {"no_mark_from_the_start", 40, HEX, SIZE_BYTE, 0, -1, 0x20, {"0:", "10:", "20:"}, "Wrote 3 lines"},
    {"one_row", 40, HEX, SIZE_BYTE, 0, 3, 9, {"0:"}, "Wrote 1 lines"},
    {"cursor_above_the_mark", 40, HEX, SIZE_BYTE, 0, 0x13, 0x25, {"10:", "20:"}, "Wrote 2 lines"},
    {"mark_at_the_end_of_20", 20, HEX, SIZE_BYTE, 0, 20, 0, {"0:", "10:"}, "Wrote 2 lines"},
    {"mark_at_the_end_of_32", 32, HEX, SIZE_BYTE, 0, 32, 0, {"0:", "10:"}, "Wrote 2 lines"},
    {"binary_dwords_shift_2", 24, BINARY, SIZE_DWORD, 2, 23, 2, {"2:", "A:", "12:"}, "Wrote 3 lines"},
    {"octal_count", 160, OCTAL, SIZE_BYTE, 0, -1, 150,
     {"0:", "20:", "40:", "60:", "100:", "120:", "140:", "160:", "200:", "220:"}, "Wrote 12 lines"},
    {"empty_buffer", 0, HEX, SIZE_BYTE, 0, -1, 0, {}, "Wrote 0 lines"},
};

class PrintRows : public Print, public testing::WithParamInterface<RowsCase> {};

// The rows of the window's grid from the lower of cursor and mark to the
// higher, each once; the window is as before afterwards.
TEST_P(PrintRows, LinesAndTheWindowPutBack) {
  const RowsCase& c = GetParam();
  window(counting_bytes(c.size), display_layout(c.type, c.unit), c.shift);
  if (c.mark >= 0) put_mark(wp_, c.mark);
  put_cursor(wp_, c.cursor);
  wp_->w_unit_char = 1;
  const LINE* dot_line = wp_->w_dot_line;
  const offset_t dot_offset = wp_->w_dot_offset;
  const LINE* mark_line = wp_->w_mark_line;
  const offset_t mark_offset = wp_->w_mark_offset;
  const LINE* top_line = wp_->w_top_line;
  const offset_t top_offset = wp_->w_top_offset;
  wp_->w_flags = 0;

  EXPECT_EQ(print_to(path("out.txt")), CMD_OK);
  std::vector<std::string> got;
  for (const std::string& line : lines("out.txt")) {
    got.push_back(line.substr(0, 12).substr(line.substr(0, 12).find_first_not_of(' ')));
    EXPECT_NE(line.back(), ' ') << "trailing blank in: " << line;
  }
  EXPECT_EQ(got, c.addresses);
  EXPECT_EQ(echo_line_text(), c.message);

  EXPECT_EQ(wp_->w_dot_line, dot_line);
  EXPECT_EQ(wp_->w_dot_offset, dot_offset);
  EXPECT_EQ(wp_->w_mark_line, mark_line);
  EXPECT_EQ(wp_->w_mark_offset, mark_offset);
  EXPECT_EQ(wp_->w_top_line, top_line);
  EXPECT_EQ(wp_->w_top_offset, top_offset);
  EXPECT_EQ(wp_->w_unit_char, 1);
  EXPECT_TRUE(wp_->w_flags & UPD_ALL);
}

INSTANTIATE_TEST_SUITE_P(Cases, PrintRows, testing::ValuesIn(kRowsCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Print, LineCountInHex) {
  window(counting_bytes(26 * 16));
  put_cursor(wp_, 25 * 16);
  EXPECT_EQ(print_to(path("out.txt")), CMD_OK);
  EXPECT_EQ(lines("out.txt").size(), 26u);
  EXPECT_EQ(echo_line_text(), "Wrote 1A lines");
}

// A row of blanks in the TEXT layout has no address column: an empty line.
TEST_F(Print, BlankTextRowIsAnEmptyLine) {
  window(Bytes(128, ' '), display_layout(TEXT, SIZE_BYTE));
  EXPECT_EQ(print_to(path("out.txt")), CMD_OK);
  EXPECT_EQ(contents("out.txt"), "\r\n");
}

TEST_F(Print, TheNameIsUsedAsTyped) {
  window(counting_bytes(4));
  EXPECT_EQ(print_to(path("Out.TXT")), CMD_OK);
  EXPECT_TRUE(fs::exists(path("Out.TXT")));
  EXPECT_FALSE(fs::exists(path("out.txt")));
  EXPECT_EQ(echo_line_text(), "Wrote 1 lines");
}

// The early ends put nothing back: a window without a mark keeps the one
// at the start of the buffer that printing gave it.
TEST_F(Print, AbortedPrompt) {
  window(counting_bytes(40));
  put_cursor(wp_, 0x20);
  script_keys({0x07});
  EXPECT_EQ(print_mark_to_cursor(0, 1, KEY_NONE), CMD_ABORT);
  ASSERT_NE(wp_->w_mark_line, nullptr);
  EXPECT_EQ(mark_address(wp_), 0);
  EXPECT_EQ(dot_address(wp_), 0x20);
}

TEST_F(Print, FileThatCannotBeOpened) {
  for (const std::string& name : {std::string(), path("no/such/dir")}) {
    window(counting_bytes(40));
    keyboard("\x07");  // the error waits for it
    EXPECT_EQ(print_to(name), CMD_FAIL) << name;
    EXPECT_EQ(echo_line_text(), "ERROR: Cannot open file for writing  Hit Ctl-G to continue") << name;
    EXPECT_FALSE(term_key_waiting());
    data_world_reset();
  }
}

// Ctl-G is looked for before each row: waiting at once, nothing is written;
// after an "x" (dropped at the first row), one row is.
TEST_F(Print, CtlGStopsTheWriting) {
  for (const auto& [keys, count] : {std::pair<std::string, size_t>{"\x07", 0}, {"x\x07", 1}}) {
    window(counting_bytes(100));
    put_cursor(wp_, 0x50);
    keyboard(keys);
    EXPECT_EQ(print_to(path("out.txt")), CMD_OK);
    EXPECT_EQ(lines("out.txt").size(), count);
    EXPECT_EQ(echo_line_text(), "Wrote " + std::to_string(count) + " lines");
    EXPECT_EQ(wp_->w_mark_line, nullptr);
    data_world_reset();
  }
}

// A failed write ends the printing with the lines written before it.
TEST_F(Print, WriteErrorEndsThePrinting) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  window(counting_bytes(100));
  put_cursor(wp_, 0x50);
  keyboard("x\x07");  // the first row's stop test drops x; the write error's wait takes Ctl-G
  EXPECT_EQ(print_to("/dev/full"), CMD_OK);
  EXPECT_EQ(echo_line_text(), "Wrote 0 lines");
  EXPECT_FALSE(term_key_waiting());
  EXPECT_EQ(current_file, -1);
}

}  // namespace
