// compare: the two windows' cursors walk forward together to the first
// difference or the end of a buffer; Ctl-G at a progress point stops them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "core/core.h"
#include "core_fixture.h"
#include "data/data.h"
#include "data_fixture.h"
#include "display/display.h"
#include "search/search.h"
#include "terminal/terminal.h"
#include "windows/window.h"

namespace {

constexpr const char* DIFFERENCE = "Difference is detected at the two cursor positions";
constexpr const char* BUFFER_END = "Compare reached the end of a buffer";
constexpr const char* STOPPED = "Compare terminated by user";
constexpr const char* NOT_TWO = "ERROR: There must be exactly two windows displayed to use Compare";

class Compare : public TerminalTest {
 protected:
  void TearDown() override {
    data_world_free();
    TerminalTest::TearDown();
  }

  WINDOW* window(const Bytes& bytes, uint32_t block, address_t cursor) {
    static int count = 0;
    std::string name = "b" + std::to_string(++count);
    WINDOW* wp = open_window(make_buffer(name.c_str(), bytes, block), display_layout(HEX, SIZE_BYTE));
    put_cursor(wp, cursor);
    return wp;
  }
};

Bytes counting_with(size_t n, size_t at, uint8_t value) {
  Bytes b = counting_bytes(n);
  if (at < n) b[at] = value;
  return b;
}

struct CompareCase {
  const char* name;
  Bytes a;
  uint32_t a_block;
  address_t a_from;
  Bytes b;
  uint32_t b_block;
  address_t b_from;
  const char* message;
  address_t a_to;
  address_t b_to;
};

void PrintTo(const CompareCase& c, std::ostream* os) { *os << c.name; }

const CompareCase kCases[] = {
    {"difference_at_2", {0, 1, 2, 3}, 4, 0, {0, 1, 0xFF, 3}, 4, 0, DIFFERENCE, 2, 2},
    {"different_at_once", {5, 1}, 4, 0, {6, 1}, 4, 0, DIFFERENCE, 0, 0},
    {"identical", counting_bytes(5), 2, 0, counting_bytes(5), 3, 0, BUFFER_END, 5, 5},
    // The first cursor on its end position, the second one byte further on.
    {"first_shorter", {0, 1}, 4, 0, {0, 1, 2}, 4, 0, BUFFER_END, 2, 2},
    {"second_shorter", {0, 1, 2}, 1, 0, {0, 1}, 1, 0, BUFFER_END, 2, 2},
    {"at_an_end_already", {0, 1}, 4, 2, {0, 1}, 4, 0, BUFFER_END, 2, 0},
    {"from_different_addresses", {9, 0, 1, 2, 7}, 2, 1, {0, 1, 2, 8}, 3, 0, DIFFERENCE, 4, 3},
    // Blocks of different sizes, progress points on the way.
    {"long_run", counting_with(3000, 2777, 0xEE), 7, 0, counting_bytes(3000), 13, 0, DIFFERENCE, 2777, 2777},
    {"long_identical", counting_bytes(3000), 4096, 100, counting_bytes(3000), 1, 100, BUFFER_END, 3000, 3000},
};

class CompareCases : public Compare, public testing::WithParamInterface<CompareCase> {};

TEST_P(CompareCases, CursorsAndOutcome) {
  const CompareCase& c = GetParam();
  WINDOW* a = window(c.a, c.a_block, c.a_from);
  WINDOW* b = window(c.b, c.b_block, c.b_from);
  a->w_unit_char = 1;
  EXPECT_EQ(compare(0, 1, KEY_NONE), CMD_OK);
  EXPECT_EQ(echo_line_text(), c.message);
  EXPECT_EQ(dot_address(a), c.a_to);
  EXPECT_EQ(dot_address(b), c.b_to);
  EXPECT_EQ(a->w_unit_char, 1);
  EXPECT_TRUE(a->w_flags & UPD_TAIL);
  EXPECT_TRUE(b->w_flags & UPD_TAIL);
  // Both windows framed on their cursors.
  for (WINDOW* wp : {a, b}) {
    EXPECT_LE(top_address(wp), dot_address(wp));
    EXPECT_GT(top_address(wp) + wp->w_rows * wp->w_layout->r_bytes, dot_address(wp));
  }
  EXPECT_TRUE(data_ok());
}

INSTANTIATE_TEST_SUITE_P(Cases, CompareCases, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// One buffer in both windows: the first 256 bytes against the next ones.
TEST_F(Compare, TwoPlacesOfOneBuffer) {
  Bytes data(512);
  for (size_t i = 0; i < 512; ++i) data[i] = static_cast<uint8_t>(i);
  data[0x1F0] = 0x55;
  WINDOW* a = window(data, 100, 0);
  WINDOW* b = open_window(a->w_buffer, display_layout(HEX, SIZE_BYTE));
  put_cursor(b, 0x100);
  EXPECT_EQ(compare(0, 1, KEY_NONE), CMD_OK);
  EXPECT_EQ(echo_line_text(), DIFFERENCE);
  EXPECT_EQ(dot_address(a), 0xF0);
  EXPECT_EQ(dot_address(b), 0x1F0);
}

TEST_F(Compare, NeedsExactlyTwoWindows) {
  for (int windows : {1, 3}) {
    data_world_reset();
    echo_message("");
    WINDOW* first = window(counting_bytes(4), 4, 1);
    for (int k = 1; k < windows; ++k) window(counting_bytes(4), 4, 1);
    EXPECT_EQ(compare(0, 1, KEY_NONE), CMD_FAIL) << windows << " windows";
    EXPECT_EQ(echo_line_text(), NOT_TWO) << windows << " windows";
    EXPECT_EQ(dot_address(first), 1);
  }
}

// The progress counter starts at the low 16 bits of the current window's
// cursor: from 0x10 the first point comes at 0x100 (where "x" is dropped),
// the next at 0x200, where Ctl-G stops the walk.
TEST_F(Compare, CtlGAtAProgressPoint) {
  WINDOW* a = window(counting_bytes(4000), 64, 0x10);
  WINDOW* b = window(counting_bytes(4000), 100, 0x10);
  keyboard("x\x07");
  EXPECT_EQ(compare(0, 1, KEY_NONE), CMD_OK);
  EXPECT_EQ(echo_line_text(), STOPPED);
  EXPECT_EQ(dot_address(a), 0x200);
  EXPECT_EQ(dot_address(b), 0x200);
  EXPECT_FALSE(term_key_waiting());
}

// The counter follows the current window's cursor: from the upper one at 0
// the first point comes before any step, from the lower one at 5 after 251.
TEST_F(Compare, CtlGCountsFromTheCurrentWindow) {
  for (bool lower_current : {false, true}) {
    data_world_reset();
    WINDOW* a = window(counting_bytes(600), 64, 0);
    WINDOW* b = window(counting_bytes(600, 251), 64, 5);
    make_current(lower_current ? b : a);
    keyboard("\x07");
    EXPECT_EQ(compare(0, 1, KEY_NONE), CMD_OK);
    EXPECT_EQ(echo_line_text(), STOPPED);
    EXPECT_EQ(dot_address(a), lower_current ? 251 : 0);
    EXPECT_EQ(dot_address(b), lower_current ? 256 : 5);
  }
}

}  // namespace
