// show-value: the line for known bytes in both byte orders, near the end of
// the buffer and on a narrow screen; the stay-on mode through the command
// loop, ended by show-value and by abort-cmd.
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "core/core.h"
#include "core_fixture.h"
#include "data/data.h"
#include "data_fixture.h"
#include "display/display.h"
#include "edit/edit.h"
#include "terminal/terminal.h"
#include "windows/window.h"

namespace {

constexpr int CTL_D = 0x04, CTL_G = 0x07, CTL_U = 0x15, CTL_X = 0x18, ESC = 0x1B;
const std::deque<int> STAY_ON = {CTL_U, CTL_X, CTL_D};
const std::deque<int> SHOW_VALUE = {CTL_X, CTL_D};
const std::deque<int> FORW_UNIT = {ESC, 'F'};

class ShowValue : public TerminalTest {
 protected:
  void SetUp() override {
    TerminalTest::SetUp();
    data_world_reset();
  }
  void TearDown() override {
    if (after_each_command != nullptr) show_value(0, 1, KEY_NONE);  // the mode ends with the test
    EXPECT_TRUE(script_empty()) << "keys typed that no command read";
    data_world_free();
    TerminalTest::TearDown();
  }

  // `before` bytes of filler, then the bytes, in blocks of 3 so that the
  // reading crosses blocks; the cursor on the first of the bytes.
  WINDOW* buffer_of(const Bytes& bytes, address_t before = 0, int swap = 0) {
    Bytes all(static_cast<size_t>(before), 0x55);
    all.insert(all.end(), bytes.begin(), bytes.end());
    WINDOW* wp = open_window(make_buffer("b", all, 3), display_layout(HEX, SIZE_BYTE));
    wp->w_swap = static_cast<uint8_t>(swap);
    put_cursor(wp, before);
    return wp;
  }

  // One turn of the command loop on these keys: the update, the keys, the
  // command, as the program runs it.
  void turn(const std::deque<int>& keys) {
    script_keys(keys);
    command_turn();
  }
};

struct LineCase {
  const char* name;
  Bytes bytes;
  address_t at;
  int swap;
  int cols;
  const char* line;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class ValueLine : public ShowValue, public testing::WithParamInterface<LineCase> {};

TEST_P(ValueLine, ShowsTheReadingsThatFit) {
  const LineCase& c = GetParam();
  buffer_of(c.bytes, c.at, c.swap);
  term_cols = c.cols;
  EXPECT_EQ(show_value(0, 1, KEY_NONE), CMD_OK);
  EXPECT_EQ(echo_line_text(), c.line);
  EXPECT_EQ(after_each_command, nullptr) << "without an argument the line does not stay on";
}

const Bytes ASCENDING = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
const Bytes NEGATIVE = {0xBF, 0xF0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01};

const LineCase kLineCases[] = {
    {"big_endian", ASCENDING, 0, 0, 132,
     "@0 (0)  u8 18  u16 BE 4660  u32 BE 305419896  f32 BE 5.69046e-28  f64 BE 5.6263492749012e-221  "
     "u16 LE 13330  u32 LE 2018915346"},
    {"little_endian", ASCENDING, 0, 1, 132,
     "@0 (0)  u8 18  u16 LE 13330  u32 LE 2018915346  f32 LE 1.73782e+34  f64 LE -4.88645965504377e+235  "
     "u16 BE 4660  u32 BE 305419896"},
    // The last field, u32 LE, does not fit in 132 columns.
    {"negative_big_endian", NEGATIVE, 0, 0, 132,
     "@0 (0)  u8 191 (-65)  u16 BE 49136 (-16400)  u32 BE 3220176896 (-1074790400)  f32 BE -1.875  f64 BE -1  "
     "u16 LE 61631 (-3905)"},
    {"negative_little_endian", NEGATIVE, 0, 1, 132,
     "@0 (0)  u8 191 (-65)  u16 LE 61631 (-3905)  u32 LE 61631  f32 LE 8.63634e-41  f64 LE 7.29112201965618e-304  "
     "u16 BE 49136 (-16400)"},
    {"address_in_hex_and_decimal", {0x3F, 0xF8, 0, 0, 0, 0, 0, 0}, 0x1A2B, 0, 132,
     "@1A2B (6699)  u8 63  u16 BE 16376  u32 BE 1073217536  f32 BE 1.9375  f64 BE 1.5  u16 LE 63551 (-1985)  "
     "u32 LE 63551"},
    {"four_bytes_to_the_end", {0x3F, 0xC0, 0x00, 0x00}, 4, 0, 132,
     "@4 (4)  u8 63  u16 BE 16320  u32 BE 1069547520  f32 BE 1.5  u16 LE 49215 (-16321)  u32 LE 49215  "
     "(4 bytes to the end)"},
    {"three_bytes_to_the_end", {0x12, 0x34, 0x56}, 16, 1, 132,
     "@10 (16)  u8 18  u16 LE 13330  u16 BE 4660  (3 bytes to the end)"},
    {"one_byte_to_the_end", {0xFF}, 9, 0, 132, "@9 (9)  u8 255 (-1)  (1 byte to the end)"},
    {"cursor_at_the_end", {}, 4, 0, 132, "@4 (4)  (at the end)"},
    // A narrow screen: whole fields, the first ones; the address always.
    {"eighty_columns", NEGATIVE, 0x1A2B, 0, 80, "@1A2B (6699)  u8 191 (-65)  u16 BE 49136 (-16400)"},
    {"forty_columns", NEGATIVE, 0x1A2B, 0, 40, "@1A2B (6699)  u8 191 (-65)"},
    {"ten_columns", NEGATIVE, 0x1A2B, 0, 10, "@1A2B (6699)"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ValueLine, testing::ValuesIn(kLineCases),
                         [](const testing::TestParamInfo<LineCase>& i) { return std::string(i.param.name); });

TEST_F(ShowValue, EmptyBufferHasAMessageOfItsOwn) {
  buffer_of({});
  EXPECT_EQ(show_value(0, 1, KEY_NONE), CMD_OK);
  EXPECT_EQ(echo_line_text(), "Buffer is empty");
}

TEST_F(ShowValue, WithoutArgumentTheLineGoesAtTheNextKey) {
  buffer_of(ASCENDING);
  turn(SHOW_VALUE);
  EXPECT_EQ(echo_line_text().substr(0, 14), "@0 (0)  u8 18 ");
  turn(FORW_UNIT);
  EXPECT_EQ(echo_line_text(), "");
}

// Stays on through motions; a command's own message is kept until the next
// command, which brings the values back; show-value again ends it, blank.
TEST_F(ShowValue, StayOnFollowsTheCursorUntilShowValueAgain) {
  buffer_of(ASCENDING);
  turn(STAY_ON);
  EXPECT_EQ(echo_line_text().substr(0, 14), "@0 (0)  u8 18 ");
  turn(FORW_UNIT);
  EXPECT_EQ(echo_line_text().substr(0, 16), "@1 (1)  u8 52  u");

  // A command that changes nothing the line shows sends nothing of it: the
  // key did not erase it to draw it again.
  clear_output();
  turn({ESC, '>'});  // move-to-end: the values of the end
  EXPECT_EQ(echo_line_text(), "@8 (8)  (at the end)");
  turn({ESC, '<'});
  clear_output();
  turn({ESC, '<'});  // already at the start
  EXPECT_EQ(echo_line_text().substr(0, 14), "@0 (0)  u8 18 ");
  EXPECT_EQ(terminal_output().find("u8"), std::string::npos) << "the standing line was sent again";

  turn({ESC, '.'});
  EXPECT_EQ(echo_line_text(), "Mark set");
  turn(FORW_UNIT);
  EXPECT_EQ(echo_line_text().substr(0, 14), "@1 (1)  u8 52 ");

  turn(SHOW_VALUE);
  EXPECT_EQ(echo_line_text(), "");
  EXPECT_EQ(after_each_command, nullptr);
  turn(FORW_UNIT);
  EXPECT_EQ(echo_line_text(), "");
}

// Every key of abort-cmd ends the mode (and still does what abort-cmd does:
// it ends a recording); abort-cmd afterwards is abort-cmd again.
TEST_F(ShowValue, AbortCmdEndsStayOn) {
  for (const std::deque<int>& abort_keys : {std::deque<int>{CTL_G}, std::deque<int>{CTL_X, CTL_G}}) {
    SCOPED_TRACE(abort_keys.size() == 1 ? "Ctl-G" : "Ctl-X Ctl-G");
    buffer_of(ASCENDING);
    turn({CTL_X, '('});
    ASSERT_NE(macro_record_ptr, nullptr);
    turn(STAY_ON);
    EXPECT_EQ(echo_line_text().substr(0, 14), "@0 (0)  u8 18 ");
    turn(abort_keys);
    EXPECT_EQ(echo_line_text(), "");
    EXPECT_EQ(after_each_command, nullptr);
    EXPECT_EQ(macro_record_ptr, nullptr) << "abort-cmd ended no recording";
    turn(FORW_UNIT);
    EXPECT_EQ(echo_line_text(), "");
    data_world_free();
    data_world_reset();
  }
}

// The line follows the bytes too: typing over the cursor's byte.
TEST_F(ShowValue, StayOnShowsTheTypedDigits) {
  buffer_of(ASCENDING);
  insert_mode = 0;
  turn(STAY_ON);
  turn({'F'});
  turn({'F'});
  EXPECT_EQ(echo_line_text().substr(0, 22), "@1 (1)  u8 52  u16 BE ");
  turn({ESC, 'B'});
  EXPECT_EQ(echo_line_text().substr(0, 20), "@0 (0)  u8 255 (-1) ");
}

}  // namespace
