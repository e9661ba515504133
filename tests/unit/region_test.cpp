// The region commands: delete, copy and yank through the save buffer with
// their chaining, saving a region into a named buffer, n-way combine and
// split, and the progress points where Ctl-G stops them. The stop test's
// keyboard is a pipe the tests type into.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <string>
#include <vector>

#include "core/core.h"
#include "core_fixture.h"
#include "data/data.h"
#include "data_fixture.h"
#include "display/display.h"
#include "edit/edit.h"
#include "edit/regions.h"
#include "terminal/terminal.h"
#include "windows/window.h"

namespace {

constexpr int KEY_DELETE_REGION = ctl('W');  // delete-mark-to-cursor
constexpr int KEY_COPY_REGION = esc('W');    // copy-mark-to-cursor
constexpr int KEY_FORW_CHAR = ctl('F');      // move-forw-char


Bytes pattern_bytes(size_t n, unsigned seed) {
  Bytes out(n);
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>((i * 131 + seed * 17 + (i >> 7)) & 0xFF);
  return out;
}

class Regions : public TerminalTest {
 protected:
  void SetUp() override {
    TerminalTest::SetUp();
    term_cols = 132;
  }
  void TearDown() override {
    EXPECT_TRUE(script_empty()) << "keys typed for a prompt that never came";
    data_world_free();
    TerminalTest::TearDown();
  }

  // A window on a new buffer cut into blocks of `block` bytes, at the
  // bottom of the screen; the first one is current.
  WINDOW* window(const char* name, const Bytes& bytes, uint32_t block = 5,
                 const ROWLAYOUT* layout = display_layout(HEX, SIZE_BYTE)) {
    BUFFER* bp = make_buffer(name, bytes, block);
    WINDOW* wp = open_window(bp, layout);
    return wp;
  }

  void preload_save_buffer(const Bytes& bytes) {
    for (uint8_t b : bytes) ASSERT_TRUE(buffer_append_byte(save_buffer, b));
  }

};

// The next screen update draws the window's mode line.
bool mode_line_due(const WINDOW* wp) { return (wp->w_flags & (UPD_ALL | UPD_TAIL | UPD_MODE)) != 0; }

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes slice(const Bytes& b, size_t from, size_t to) {
  return Bytes(b.begin() + static_cast<long>(from), b.begin() + static_cast<long>(to));
}

// ---- delete, copy, yank ------------------------------------------------------

struct EndsCase {
  address_t mark;
  address_t cursor;
};

class DeleteRegion : public Regions, public testing::WithParamInterface<EndsCase> {};

// Whichever end is lower starts the region; deleting it leaves cursor and
// mark at its start, and yank puts the bytes back behind the cursor.
TEST_P(DeleteRegion, DeletesFourToNineAndYankPutsThemBack) {
  WINDOW* wp = window("b", counting_bytes(16), 3);
  put_mark(wp, GetParam().mark);
  put_cursor(wp, GetParam().cursor);

  EXPECT_EQ(delete_mark_to_cursor(0, 1, KEY_NONE), CMD_OK);
  EXPECT_EQ(bytes_of(wp->w_buffer), concat({counting_bytes(4), counting_bytes(6, 10)}));
  EXPECT_EQ(dot_address(wp), 4);
  EXPECT_EQ(mark_address(wp), 4);
  EXPECT_EQ(save_buffer_contents(), counting_bytes(6, 4));
  EXPECT_EQ(echo_line_text(), "ok");
  EXPECT_TRUE(wp->w_buffer->b_flags & BF_CHANGED);
  EXPECT_TRUE(this_command_flags & CFLAG_KILL);
  EXPECT_TRUE(data_ok());

  EXPECT_EQ(yank(0, 1, KEY_NONE), CMD_OK);
  EXPECT_EQ(bytes_of(wp->w_buffer), counting_bytes(16));
  EXPECT_EQ(dot_address(wp), 10);
  EXPECT_TRUE(wp->w_flags & UPD_ALL);
  EXPECT_TRUE(data_ok());
}

INSTANTIATE_TEST_SUITE_P(Ends, DeleteRegion, testing::Values(EndsCase{10, 4}, EndsCase{4, 10}),
                         [](const auto& info) {
                           return info.param.mark > info.param.cursor ? "mark_above" : "mark_below";
                         });

// Collecting commands in a row add to the save buffer; after any other
// command the next one starts it afresh.
TEST_F(Regions, SuccessiveKillsCollectAndAnotherCommandStartsAfresh) {
  WINDOW* wp = window("b", counting_bytes(16), 4);
  put_cursor(wp, 2);
  put_mark(wp, 4);
  EXPECT_EQ(execute_key(KEY_DELETE_REGION, 0, 1), CMD_OK);
  put_mark(wp, 4);  // now on the byte 6
  EXPECT_EQ(execute_key(KEY_DELETE_REGION, 0, 1), CMD_OK);
  EXPECT_EQ(save_buffer_contents(), (Bytes{2, 3, 4, 5}));
  EXPECT_EQ(bytes_of(wp->w_buffer), concat({counting_bytes(2), counting_bytes(10, 6)}));

  // A copy right after a kill adds to it as well...
  put_mark(wp, 3);
  EXPECT_EQ(execute_key(KEY_COPY_REGION, 0, 1), CMD_OK);
  EXPECT_EQ(save_buffer_contents(), (Bytes{2, 3, 4, 5, 6}));

  // ...but not after a motion.
  EXPECT_EQ(execute_key(KEY_FORW_CHAR, 0, 1), CMD_OK);
  put_cursor(wp, 2);
  put_mark(wp, 4);
  EXPECT_EQ(execute_key(KEY_COPY_REGION, 0, 1), CMD_OK);
  EXPECT_EQ(save_buffer_contents(), (Bytes{6, 7}));
  EXPECT_TRUE(data_ok());
}

TEST_F(Regions, CopyLeavesTheBufferAsItWas) {
  WINDOW* wp = window("b", counting_bytes(10), 3);
  preload_save_buffer({0xEE});
  put_mark(wp, 2);
  put_cursor(wp, 7);
  wp->w_flags = 0;

  EXPECT_EQ(copy_mark_to_cursor(0, 1, KEY_NONE), CMD_OK);
  EXPECT_EQ(save_buffer_contents(), counting_bytes(5, 2));
  EXPECT_EQ(bytes_of(wp->w_buffer), counting_bytes(10));
  EXPECT_FALSE(wp->w_buffer->b_flags & BF_CHANGED);
  EXPECT_EQ(wp->w_flags, 0);
  EXPECT_EQ(dot_address(wp), 7);
  EXPECT_EQ(mark_address(wp), 2);
  EXPECT_EQ(echo_line_text(), "ok");

  // Cursor and mark on one byte: an empty region, an empty save buffer.
  put_mark(wp, 7);
  EXPECT_EQ(copy_mark_to_cursor(0, 1, KEY_NONE), CMD_OK);
  EXPECT_EQ(save_buffer_contents(), Bytes{});
  EXPECT_TRUE(data_ok());
}

struct YankCountCase {
  arg_t n;
  int result;
  Bytes after;
  address_t cursor;
};

class YankCount : public Regions, public testing::WithParamInterface<YankCountCase> {};

TEST_P(YankCount, InsertsTheSaveBufferNTimes) {
  WINDOW* wp = window("b", {0x01, 0x02});
  preload_save_buffer({0xA0, 0xB0});
  put_cursor(wp, 1);
  EXPECT_EQ(yank(1, GetParam().n, KEY_NONE), GetParam().result);
  EXPECT_EQ(bytes_of(wp->w_buffer), GetParam().after);
  EXPECT_EQ(dot_address(wp), GetParam().cursor);
  EXPECT_EQ(save_buffer_contents(), (Bytes{0xA0, 0xB0}));
  EXPECT_TRUE(data_ok());
}

INSTANTIATE_TEST_SUITE_P(
    Counts, YankCount,
    testing::Values(YankCountCase{3, CMD_OK, {0x01, 0xA0, 0xB0, 0xA0, 0xB0, 0xA0, 0xB0, 0x02}, 7},
                    YankCountCase{0, CMD_OK, {0x01, 0x02}, 1}, YankCountCase{-1, CMD_FAIL, {0x01, 0x02}, 1}),
    [](const auto& info) { return info.param.n < 0 ? std::string("negative") : "n" + std::to_string(info.param.n); });

TEST_F(Regions, WithoutAMarkNothingChanges) {
  WINDOW* wp = window("b", counting_bytes(8));
  preload_save_buffer({0xEE});
  put_cursor(wp, 3);
  for (command_fn command : {delete_mark_to_cursor, copy_mark_to_cursor}) {
    echo_message("");
    EXPECT_EQ(command(0, 1, KEY_NONE), CMD_FAIL);
    EXPECT_EQ(echo_line_text(), "No mark in this window");
  }
  EXPECT_EQ(bytes_of(wp->w_buffer), counting_bytes(8));
  EXPECT_EQ(save_buffer_contents(), Bytes{0xEE});
  EXPECT_FALSE(wp->w_buffer->b_flags & BF_CHANGED);
}

// A yank of a long save buffer goes in by runs: the bytes, the cursor and
// the blocks are those of byte-by-byte insertion.
TEST_F(Regions, LongYankAcrossBlocks) {
  const Bytes base = pattern_bytes(9000, 1);
  const Bytes saved = pattern_bytes(150000, 2);
  WINDOW* wp = window("b", base, 4096);
  preload_save_buffer(saved);
  put_cursor(wp, 5000);
  EXPECT_EQ(yank(1, 2, KEY_NONE), CMD_OK);
  EXPECT_EQ(bytes_of(wp->w_buffer), concat({slice(base, 0, 5000), saved, saved, slice(base, 5000, 9000)}));
  EXPECT_EQ(dot_address(wp), 5000 + 2 * 150000);
  EXPECT_TRUE(data_ok());
}

// ---- save-mark-to-cursor -------------------------------------------------------

TEST_F(Regions, SaveIntoANewBufferAndBack) {
  WINDOW* wp = window("b", counting_bytes(10));
  BUFFER* home = wp->w_buffer;
  put_mark(wp, 3);
  put_cursor(wp, 6);
  script_keys(reply("keep"));
  EXPECT_EQ(save_mark_to_cursor(1, 2, KEY_NONE), CMD_OK);

  BUFFER* keep = find_buffer("keep", false);
  ASSERT_NE(keep, nullptr);
  EXPECT_EQ(bytes_of(keep), (Bytes{3, 4, 5, 3, 4, 5}));
  EXPECT_EQ(keep->b_kind, BK_SAVE);
  EXPECT_EQ(current_buffer, home);
  EXPECT_EQ(wp->w_buffer, home);
  EXPECT_EQ(dot_address(wp), 6);
  EXPECT_EQ(bytes_of(home), counting_bytes(10));
  EXPECT_EQ(save_buffer_contents(), (Bytes{3, 4, 5}));
  EXPECT_EQ(echo_line_text(), "ok");
  EXPECT_TRUE(data_ok());
}

struct RefusedSaveCase {
  const char* name;
  const char* reply;
  bool mark;
  int result;
  const char* message;
};

void PrintTo(const RefusedSaveCase& c, std::ostream* os) { *os << c.name; }

class RefusedSave : public Regions, public testing::WithParamInterface<RefusedSaveCase> {};

TEST_P(RefusedSave, CreatesNothing) {
  const RefusedSaveCase& c = GetParam();
  WINDOW* wp = window("here", counting_bytes(10));
  if (c.mark) put_mark(wp, 2);
  put_cursor(wp, 5);
  script_keys(reply(c.reply));
  EXPECT_EQ(save_mark_to_cursor(0, 1, KEY_NONE), c.result);
  EXPECT_EQ(echo_line_text(), c.message);
  EXPECT_EQ(save_buffer_contents(), Bytes{});
  EXPECT_EQ(find_buffer("other", false), nullptr);
  EXPECT_EQ(current_buffer, wp->w_buffer);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedSave,
    testing::Values(RefusedSaveCase{"self", "here", true, CMD_FAIL, "ERROR: Can't save to self!"},
                    // The region reaches the save buffer anyway; yanking it into itself would not end.
                    RefusedSaveCase{"save_buffer", "save-buffer", true, CMD_FAIL, "ERROR: Can't save to self!"},
                    RefusedSaveCase{"no_mark", "other", false, CMD_FAIL, "No mark in this window"},
                    RefusedSaveCase{"empty_reply", "", true, CMD_FAIL, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- progress points and Ctl-G -------------------------------------------------

// Other keys are dropped at a progress point, Ctl-G stops at the next one:
// "x" at the first point (after byte 1), Ctl-G at the second (byte 257).
TEST_F(Regions, YankStopsAtAProgressPoint) {
  WINDOW* wp = window("b", {});
  preload_save_buffer(pattern_bytes(2000, 3));
  keyboard("x\x07");
  EXPECT_EQ(yank(1, 3, KEY_NONE), CMD_FAIL);
  EXPECT_EQ(bytes_of(wp->w_buffer), slice(pattern_bytes(2000, 3), 0, 257));
  EXPECT_EQ(echo_line_text(), "Processing at 101, Hit Ctl-G to quit.");
  EXPECT_TRUE(keyboard_drained());
  EXPECT_TRUE(data_ok(CHECK_LENIENT_REST));
}

// Without keys the last message is that of the last point passed, in the
// window's radix: byte 2305 of 3000, octal 4401.
TEST_F(Regions, YankProgressInTheWindowsRadix) {
  WINDOW* wp = window("b", {}, 5, display_layout(OCTAL, SIZE_BYTE));
  preload_save_buffer(pattern_bytes(3000, 4));
  EXPECT_EQ(yank(0, 1, KEY_NONE), CMD_OK);
  EXPECT_EQ(bytes_of(wp->w_buffer), pattern_bytes(3000, 4));
  EXPECT_EQ(echo_line_text(), "Processing at 4401, Hit Ctl-G to quit.");
}

// The copy's progress shows the cursor address, which does not move; what
// was copied before the stop stays in the save buffer.
TEST_F(Regions, CopyStopsAtAProgressPoint) {
  const Bytes data = pattern_bytes(3000, 5);
  WINDOW* wp = window("b", data, 100);
  put_mark(wp, 0x10);
  put_cursor(wp, 0x7E0);
  keyboard("x\x07");
  EXPECT_EQ(copy_mark_to_cursor(0, 1, KEY_NONE), CMD_FAIL);
  EXPECT_EQ(save_buffer_contents(), slice(data, 0x10, 0x10 + 257));
  EXPECT_EQ(echo_line_text(), "Processing at 7E0, Hit Ctl-G to quit.");
  EXPECT_EQ(dot_address(wp), 0x7E0);
  EXPECT_TRUE(keyboard_drained());
}

// ---- n-way-combine -------------------------------------------------------------

struct CombineCase {
  const char* name;
  Bytes a;
  Bytes b;
  address_t a_from;
  Bytes combined;
  int current;  // 1: A is current afterwards, 2: B
};

void PrintTo(const CombineCase& c, std::ostream* os) { *os << c.name; }

class Combine : public Regions, public testing::WithParamInterface<CombineCase> {};

// D on top, empty; A and B below. Each source gives a byte in turn, from its
// cursor on, until one is found at its end when its turn comes.
TEST_P(Combine, InterleavesTheSources) {
  const CombineCase& c = GetParam();
  WINDOW* d = window("d", {});
  WINDOW* a = window("a", c.a, 2);
  WINDOW* b = window("b", c.b, 2);
  put_cursor(a, c.a_from);
  a->w_flags = b->w_flags = 0;
  EXPECT_EQ(n_way_combine(0, 1, KEY_NONE), CMD_OK);
  // A source whose cursor moved shows its new address on its mode line.
  EXPECT_EQ(mode_line_due(a), dot_address(a) != c.a_from);
  EXPECT_EQ(mode_line_due(b), dot_address(b) != 0);
  EXPECT_EQ(bytes_of(d->w_buffer), c.combined);
  EXPECT_EQ(echo_line_text(), "ok");
  EXPECT_EQ(current_window, c.current == 1 ? a : b);
  EXPECT_EQ(current_buffer, current_window->w_buffer);
  EXPECT_EQ(dot_address(d), static_cast<address_t>(c.combined.size()));
  EXPECT_EQ((d->w_buffer->b_flags & BF_CHANGED) != 0, !c.combined.empty());
  EXPECT_EQ(bytes_of(a->w_buffer), c.a);
  EXPECT_TRUE(data_ok(CHECK_LENIENT_REST));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Combine,
    testing::Values(
        CombineCase{"equal", {0xA0, 0xA1, 0xA2}, {0xB0, 0xB1, 0xB2}, 0, {0xA0, 0xB0, 0xA1, 0xB1, 0xA2, 0xB2}, 1},
        CombineCase{"b_shorter", {0xA0, 0xA1, 0xA2}, {0xB0, 0xB1}, 0, {0xA0, 0xB0, 0xA1, 0xB1, 0xA2}, 2},
        CombineCase{"a_from_its_cursor", {0xA0, 0xA1, 0xA2}, {0xB0, 0xB1}, 1, {0xA1, 0xB0, 0xA2, 0xB1}, 1},
        CombineCase{"a_empty", {}, {0xB0}, 0, {}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Thousands of bytes through the runs of the destination: the same bytes
// as one at a time, across the destination's blocks.
TEST_F(Regions, CombineLongSources) {
  const Bytes a_bytes = pattern_bytes(6000, 6);
  const Bytes b_bytes = pattern_bytes(5000, 7);
  WINDOW* d = window("d", {});
  window("a", a_bytes, 1000);
  WINDOW* b = window("b", b_bytes, 333);
  EXPECT_EQ(n_way_combine(0, 1, KEY_NONE), CMD_OK);
  Bytes expected;
  for (size_t i = 0; i < 5000; ++i) {
    expected.push_back(a_bytes[i]);
    expected.push_back(b_bytes[i]);
  }
  expected.push_back(a_bytes[5000]);
  EXPECT_EQ(bytes_of(d->w_buffer), expected);
  EXPECT_EQ(current_window, b);
  EXPECT_TRUE(data_ok(CHECK_LENIENT_REST));
}

// When the destination's second block cannot be had, the command stops at
// that very byte: 4097 bytes in place, each source's cursor past the bytes
// it gave, the one whose byte failed included, and D current.
TEST_F(Regions, CombineStopsWhereTheInsertionFails) {
  WINDOW* d = window("d", {});
  WINDOW* a = window("a", pattern_bytes(2100, 8), 700);
  WINDOW* b = window("b", pattern_bytes(2100, 9), 700);
  data_fail_countdown = 2;
  EXPECT_EQ(n_way_combine(0, 1, KEY_NONE), CMD_FAIL);
  EXPECT_EQ(bytes_of(d->w_buffer).size(), 4097u);
  EXPECT_EQ(dot_address(a), 2049);
  EXPECT_EQ(dot_address(b), 2049);
  EXPECT_EQ(current_window, d);
  EXPECT_TRUE(d->w_buffer->b_flags & BF_NOMEM);
  EXPECT_EQ(fake_ui.count("wait_abort"), 1);
  EXPECT_TRUE(data_ok(CHECK_LENIENT_REST));
}

// A source window on the destination's own buffer reads the bytes the
// destination received before its turn, one a turn.
TEST_F(Regions, CombineWithTheDestinationShownByASource) {
  WINDOW* d = window("d", {});
  WINDOW* a = window("a", {0xA0, 0xA1, 0xA2});
  open_window(d->w_buffer, display_layout(HEX, SIZE_BYTE));
  EXPECT_EQ(n_way_combine(0, 1, KEY_NONE), CMD_OK);
  EXPECT_EQ(bytes_of(d->w_buffer), (Bytes{0xA0, 0xA0, 0xA1, 0xA0, 0xA2, 0xA1}));
  EXPECT_EQ(current_window, a);
  EXPECT_TRUE(data_ok(CHECK_LENIENT_REST));
}

// Type-ahead is seen at the first progress point, after the first byte.
TEST_F(Regions, CombineStopsOnCtlG) {
  WINDOW* d = window("d", {});
  WINDOW* a = window("a", {0xA0, 0xA1});
  window("b", {0xB0, 0xB1});
  keyboard("\x07");
  EXPECT_EQ(n_way_combine(0, 1, KEY_NONE), CMD_FAIL);
  EXPECT_EQ(bytes_of(d->w_buffer), Bytes{0xA0});
  EXPECT_EQ(echo_line_text(), "Processing at 0, Hit Ctl-G to quit.");
  EXPECT_EQ(current_window, a);
  EXPECT_TRUE(keyboard_drained());
}

struct CombineRefusalCase {
  const char* name;
  Bytes d;
  bool d_lowest;
  uint8_t d_flags;
};

void PrintTo(const CombineRefusalCase& c, std::ostream* os) { *os << c.name; }

class CombineRefusal : public Regions, public testing::WithParamInterface<CombineRefusalCase> {};

TEST_P(CombineRefusal, DestinationMessage) {
  const CombineRefusalCase& c = GetParam();
  WINDOW* a = window("a", {0xA0});
  WINDOW* d = window("d", c.d);
  if (!c.d_lowest) {
    // Move D to the top.
    a->w_next = nullptr;
    d->w_next = a;
    window_list = d;
  }
  d->w_buffer->b_flags |= c.d_flags;
  make_current(d);
  EXPECT_EQ(n_way_combine(0, 1, KEY_NONE), CMD_FAIL);
  EXPECT_EQ(echo_line_text(), "Destination buffer must be empty and modifiable");
  EXPECT_EQ(bytes_of(d->w_buffer), c.d);
  EXPECT_EQ(current_window, d);
  EXPECT_EQ(dot_address(a), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, CombineRefusal,
                         testing::Values(CombineRefusalCase{"lowest", {}, true, 0},
                                         CombineRefusalCase{"not_empty", {0xDD}, false, 0},
                                         CombineRefusalCase{"read_only", {}, false, BF_READ_ONLY},
                                         CombineRefusalCase{"size_locked", {}, false, BF_SIZE_LOCKED}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- n-way-split ---------------------------------------------------------------

struct SplitCase {
  const char* name;
  bool source_in_middle;  // windows D1, S, D2 instead of S, D1, D2
  address_t from;
  Bytes first;   // what the window below S gets
  Bytes second;  // what the next one gets
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class Split : public Regions, public testing::WithParamInterface<SplitCase> {};

TEST_P(Split, DealsTheBytesOut) {
  const SplitCase& c = GetParam();
  WINDOW *s, *below, *next;
  if (c.source_in_middle) {
    next = window("d1", {});
    s = window("s", counting_bytes(5), 2);
    below = window("d2", {});
  } else {
    s = window("s", counting_bytes(5), 2);
    below = window("d1", {});
    next = window("d2", {});
  }
  make_current(s);
  put_cursor(s, c.from);
  s->w_flags = 0;
  EXPECT_EQ(n_way_split(0, 1, KEY_NONE), CMD_OK);
  EXPECT_TRUE(mode_line_due(s)) << "it shows the cursor at the end";
  EXPECT_EQ(bytes_of(below->w_buffer), c.first);
  EXPECT_EQ(bytes_of(next->w_buffer), c.second);
  EXPECT_EQ(echo_line_text(), "ok");
  EXPECT_EQ(dot_address(s), 5);
  EXPECT_EQ(bytes_of(s->w_buffer), counting_bytes(5));
  // The destination that took the last byte.
  EXPECT_EQ(current_window, c.first.size() > c.second.size() ? below : next);
  EXPECT_TRUE(below->w_buffer->b_flags & BF_CHANGED);
  EXPECT_TRUE(next->w_buffer->b_flags & BF_CHANGED);
  EXPECT_TRUE(data_ok(CHECK_LENIENT_REST));
}

INSTANTIATE_TEST_SUITE_P(Cases, Split,
                         testing::Values(SplitCase{"from_the_start", false, 0, {0, 2, 4}, {1, 3}},
                                         SplitCase{"from_the_cursor", false, 2, {2, 4}, {3}},
                                         SplitCase{"wrapping_past_the_bottom", true, 0, {0, 2, 4}, {1, 3}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Regions, SplitLongSourceIntoThree) {
  const Bytes data = pattern_bytes(20000, 10);
  WINDOW* s = window("s", data, 4096);
  WINDOW* d[3] = {window("d1", {}), window("d2", {}), window("d3", {})};
  EXPECT_EQ(n_way_split(0, 1, KEY_NONE), CMD_OK);
  for (int k = 0; k < 3; ++k) {
    Bytes expected;
    for (size_t i = static_cast<size_t>(k); i < data.size(); i += 3) expected.push_back(data[i]);
    EXPECT_EQ(bytes_of(d[k]->w_buffer), expected) << "destination " << k + 1;
  }
  EXPECT_EQ(current_window, d[(20000 - 1) % 3]);
  EXPECT_EQ(dot_address(s), 20000);
  EXPECT_TRUE(data_ok(CHECK_LENIENT_REST));
}

// "x" is dropped after the first byte, Ctl-G stops after byte 257, whose
// address the message shows; that byte went to the first destination.
TEST_F(Regions, SplitStopsAtAProgressPoint) {
  const Bytes data = pattern_bytes(1000, 11);
  WINDOW* s = window("s", data, 64);
  WINDOW* d1 = window("d1", {});
  WINDOW* d2 = window("d2", {});
  keyboard("x\x07");
  EXPECT_EQ(n_way_split(0, 1, KEY_NONE), CMD_FAIL);
  EXPECT_EQ(bytes_of(d1->w_buffer).size() + bytes_of(d2->w_buffer).size(), 257u);
  EXPECT_EQ(bytes_of(d1->w_buffer).back(), data[256]);
  EXPECT_EQ(echo_line_text(), "Processing at 100, Hit Ctl-G to quit.");
  EXPECT_EQ(current_window, d1);  // the stop reframes from the destination and comes back to it
  EXPECT_EQ(dot_address(s), 0x100);
  EXPECT_TRUE(keyboard_drained());
  EXPECT_TRUE(data_ok(CHECK_LENIENT_REST));
}

struct SplitRefusalCase {
  const char* name;
  Bytes second;     // the second destination's bytes
  uint8_t flags;    // and flags
};

void PrintTo(const SplitRefusalCase& c, std::ostream* os) { *os << c.name; }

class SplitRefusal : public Regions, public testing::WithParamInterface<SplitRefusalCase> {};

// The window being examined when the refusal comes stays current; the
// destinations examined before it are marked changed.
TEST_P(SplitRefusal, DestinationMessage) {
  const SplitRefusalCase& c = GetParam();
  WINDOW* s = window("s", counting_bytes(5));
  WINDOW* d1 = window("d1", {});
  WINDOW* d2 = window("d2", c.second);
  d2->w_buffer->b_flags |= c.flags;
  EXPECT_EQ(n_way_split(0, 1, KEY_NONE), CMD_FAIL);
  EXPECT_EQ(echo_line_text(), "Destination buffer must be empty and modifiable");
  EXPECT_EQ(current_window, d2);
  EXPECT_EQ(bytes_of(d1->w_buffer), Bytes{});
  EXPECT_TRUE(d1->w_buffer->b_flags & BF_CHANGED);
  EXPECT_EQ(dot_address(s), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, SplitRefusal,
                         testing::Values(SplitRefusalCase{"not_empty", {0xDD}, 0},
                                         SplitRefusalCase{"read_only", {}, BF_READ_ONLY},
                                         SplitRefusalCase{"size_locked", {}, BF_SIZE_LOCKED}),
                         [](const auto& info) { return std::string(info.param.name); });

// Alone on the screen the source is examined as a destination: refused
// when it holds bytes; when it is empty there is nothing to deal out.
TEST_F(Regions, SplitWithTheSourceAlone) {
  WINDOW* s = window("s", counting_bytes(3));
  EXPECT_EQ(n_way_split(0, 1, KEY_NONE), CMD_FAIL);
  EXPECT_EQ(echo_line_text(), "Destination buffer must be empty and modifiable");

  data_world_reset();
  s = window("s", {});
  EXPECT_EQ(n_way_split(0, 1, KEY_NONE), CMD_OK);
  EXPECT_EQ(echo_line_text(), "ok");
  EXPECT_EQ(current_window, s);
  EXPECT_EQ(bytes_of(s->w_buffer), Bytes{});
}

// An empty source with destinations stops at once, the first destination
// current.
TEST_F(Regions, SplitOfAnEmptySource) {
  WINDOW* s = window("s", {});
  WINDOW* d1 = window("d1", {});
  window("d2", {});
  EXPECT_EQ(n_way_split(0, 1, KEY_NONE), CMD_OK);
  EXPECT_EQ(echo_line_text(), "ok");
  EXPECT_EQ(current_window, d1);
  EXPECT_EQ(bytes_of(d1->w_buffer), Bytes{});
  (void)s;
}

// ---- frame_all_windows -----------------------------------------------------------

TEST_F(Regions, FrameAllWindowsComesBackToTheCurrentWindow) {
  WINDOW* w[3] = {window("a", counting_bytes(4000), 512), window("b", counting_bytes(4000), 512),
                  window("c", counting_bytes(4000), 512)};
  for (WINDOW* wp : w) put_cursor(wp, 3000);  // far below the top at 0
  make_current(w[1]);
  frame_all_windows();
  EXPECT_EQ(current_window, w[1]);
  for (WINDOW* wp : w) {
    address_t rows = static_cast<address_t>(wp->w_rows) * wp->w_layout->r_bytes;
    EXPECT_LE(top_address(wp), 3000);
    EXPECT_GT(top_address(wp) + rows, 3000);
  }
}

}  // namespace
