// Data entry and deletion: typing in every display type, zero units, literal
// bytes, unit swaps, the insert switch, and the deletions with their
// save-buffer chaining.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "core/core.h"
#include "core_fixture.h"
#include "data/data.h"
#include "data_fixture.h"
#include "display/display.h"
#include "edit/edit.h"
#include "search/search.h"
#include "terminal/terminal.h"
#include "windows/window.h"

namespace {


// A buffer cut into blocks of 3 bytes, so that units straddle blocks, in the
// current window with a real layout; the screen of the command core for the
// echo line; the terminal's bytes go nowhere.
class Entry : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    echo_message("");
  }

  void TearDown() override {
    data_world_free();
    term_flush();
  }

  WINDOW* world(const Bytes& bytes, int type = HEX, int size = SIZE_BYTE, int swap = 0, int shift = 0) {
    data_world_reset();
    bp_ = make_buffer("entry", bytes, 3);
    wp_ = open_window(bp_, display_layout(type, size));
    wp_->w_swap = static_cast<uint8_t>(swap);
    wp_->w_shift = static_cast<int8_t>(shift);
    move_pos(wp_, 0, MOVE_CURSOR | MOVE_ALIGNED | MOVE_RELATIVE);
    move_pos(wp_, 0, MOVE_TOP | MOVE_ALIGNED | MOVE_RELATIVE);
    return wp_;
  }

  void place(address_t a, int unit_char = 0) {
    put_cursor(wp_, a);
    wp_->w_unit_char = static_cast<uint8_t>(unit_char);
  }

  // Each character as the key code it is, through the command dispatcher;
  // the result of the last.
  int type_keys(const std::string& keys) {
    int result = CMD_OK;
    for (unsigned char c : keys) result = execute_key(c, 0, 1);
    return result;
  }

  address_t dot() const { return dot_address(wp_); }
  Bytes bytes() const { return bytes_of(bp_); }

  BUFFER* bp_ = nullptr;
  WINDOW* wp_ = nullptr;
};

// ---- ins-self in each display type -------------------------------------------

struct TypingCase {
  const char* name;
  Bytes before;
  int type;
  int size;
  int swap;
  address_t at;
  int unit_char;
  int insert;  // insert_mode
  const char* keys;
  Bytes after;
  address_t at_after;
  int unit_char_after;
};

void PrintTo(const TypingCase& c, std::ostream* os) { *os << c.name; }

const TypingCase kTypingCases[] = {
    // HEX: nibbles, in the window's byte order; the end completes a unit.
    {"hex_first_nibble", {0x00, 0x00}, HEX, SIZE_BYTE, 0, 0, 0, 1, "a", {0xA0, 0x00}, 0, 1},
    {"hex_both_nibbles", {0x00, 0x00}, HEX, SIZE_BYTE, 0, 0, 0, 1, "a5", {0xA5, 0x00}, 1, 0},
    {"hex_upper_and_digit", {0x00}, HEX, SIZE_BYTE, 0, 0, 0, 1, "C3", {0xC3}, 1, 0},
    {"hex_word_order0", {0x12, 0x34}, HEX, SIZE_WORD, 0, 0, 2, 1, "F", {0x12, 0xF4}, 0, 3},
    {"hex_word_order1", {0x12, 0x34}, HEX, SIZE_WORD, 1, 0, 2, 1, "F", {0xF2, 0x34}, 0, 3},
    {"hex_word_last_digit_steps_on", {0x12, 0x34, 0x56, 0x78}, HEX, SIZE_WORD, 0, 0, 3, 1, "0",
     {0x12, 0x30, 0x56, 0x78}, 2, 0},
    {"hex_dword_order1_first_digit", {0, 0, 0, 0}, HEX, SIZE_DWORD, 1, 0, 0, 1, "9", {0, 0, 0, 0x90}, 0, 1},
    {"hex_end_appends_zero_unit", {0x01, 0x02, 0x03}, HEX, SIZE_BYTE, 0, 3, 0, 1, "7", {0x01, 0x02, 0x03, 0x70}, 3,
     1},
    {"hex_word_partial_unit", {0x01, 0x02, 0x03}, HEX, SIZE_WORD, 0, 2, 0, 1, "F", {0x01, 0x02, 0xF3, 0x00}, 2, 1},
    {"hex_empty_buffer", {}, HEX, SIZE_BYTE, 0, 0, 0, 1, "0102", {0x01, 0x02}, 2, 0},
    // OCTAL: three bits a digit, the first digit of a unit limited.
    {"octal_377", {0x00, 0x00}, OCTAL, SIZE_BYTE, 0, 0, 0, 1, "377", {0xFF, 0x00}, 1, 0},
    {"octal_first_digit_4_refused", {0x00}, OCTAL, SIZE_BYTE, 0, 0, 0, 1, "4", {0x00}, 0, 0},
    {"octal_word_first_digit_1", {0x00, 0x00}, OCTAL, SIZE_WORD, 0, 0, 0, 1, "1", {0x80, 0x00}, 0, 1},
    {"octal_word_first_digit_2_refused", {0x00, 0x00}, OCTAL, SIZE_WORD, 0, 0, 0, 1, "2", {0x00, 0x00}, 0, 0},
    {"octal_word_digit_across_bytes", {0x00, 0x00}, OCTAL, SIZE_WORD, 0, 0, 3, 1, "7", {0x01, 0xC0}, 0, 4},
    {"octal_word_across_bytes_order1", {0x00, 0x00}, OCTAL, SIZE_WORD, 1, 0, 3, 1, "7", {0xC0, 0x01}, 0, 4},
    {"octal_dword_first_digit_3", {0, 0, 0, 0}, OCTAL, SIZE_DWORD, 0, 0, 0, 1, "3", {0xC0, 0, 0, 0}, 0, 1},
    // DECIMAL: digit by digit against the largest value of the unit.
    {"decimal_259_refused", {250}, DECIMAL, SIZE_BYTE, 0, 0, 2, 1, "9", {250}, 0, 2},
    {"decimal_150", {250}, DECIMAL, SIZE_BYTE, 0, 0, 0, 1, "1", {0x96}, 0, 1},
    {"decimal_word_258", {0, 0, 0, 0}, DECIMAL, SIZE_WORD, 0, 0, 0, 1, "00258", {0x01, 0x02, 0, 0}, 2, 0},
    {"decimal_word_258_order1", {0, 0, 0, 0}, DECIMAL, SIZE_WORD, 1, 0, 0, 1, "00258", {0x02, 0x01, 0, 0}, 2, 0},
    {"decimal_word_7_refused", {0, 0}, DECIMAL, SIZE_WORD, 0, 0, 0, 1, "7", {0, 0}, 0, 0},
    {"decimal_dword_max", {0, 0, 0, 0}, DECIMAL, SIZE_DWORD, 0, 0, 0, 1, "4294967295", {0xFF, 0xFF, 0xFF, 0xFF}, 4,
     0},
    {"decimal_dword_5_refused", {0, 0, 0, 0}, DECIMAL, SIZE_DWORD, 0, 0, 0, 1, "5", {0, 0, 0, 0}, 0, 0},
    {"decimal_end_completes_unit", {0x07}, DECIMAL, SIZE_WORD, 0, 0, 4, 1, "3", {0x07, 0x01}, 2, 0},
    // BINARY: one bit a character, most significant first.
    {"binary_bit7", {0x00}, BINARY, SIZE_BYTE, 0, 0, 0, 1, "1", {0x80}, 0, 1},
    {"binary_bit0_steps_on", {0x00, 0x00}, BINARY, SIZE_BYTE, 0, 0, 7, 1, "1", {0x01, 0x00}, 1, 0},
    {"binary_clear", {0xFF}, BINARY, SIZE_BYTE, 0, 0, 0, 1, "0", {0x7F}, 0, 1},
    {"binary_word_order0", {0x00, 0x00}, BINARY, SIZE_WORD, 0, 0, 0, 1, "1", {0x80, 0x00}, 0, 1},
    {"binary_word_order1", {0x00, 0x00}, BINARY, SIZE_WORD, 1, 0, 0, 1, "1", {0x00, 0x80}, 0, 1},
    {"binary_2_refused", {0x00}, BINARY, SIZE_BYTE, 0, 0, 0, 1, "2", {0x00}, 0, 0},
    // EBCDIC: the lowest code showing the character.
    {"ebcdic_A", {0x00}, EBCDIC, SIZE_BYTE, 0, 0, 0, 1, "A", {0xC1, 0x00}, 1, 0},
    {"ebcdic_dot_and_blank", {}, EBCDIC, SIZE_BYTE, 0, 0, 0, 1, ". 9", {0x00, 0x40, 0xF9}, 3, 0},
    {"ebcdic_not_in_table", {0x11}, EBCDIC, SIZE_BYTE, 0, 0, 0, 0, "[", {0x00}, 1, 0},
    // ASCII: inserted, or written over; the end position always inserts.
    {"ascii_insert", {0x61, 0x62}, ASCII, SIZE_BYTE, 0, 1, 0, 1, "z", {0x61, 0x7A, 0x62}, 2, 0},
    {"ascii_overwrite_then_append", {0x61, 0x62}, ASCII, SIZE_BYTE, 0, 1, 0, 0, "xy", {0x61, 0x78, 0x79}, 3, 0},
};

class Typing : public Entry, public testing::WithParamInterface<TypingCase> {};

TEST_P(Typing, BytesAndCursor) {
  const TypingCase& c = GetParam();
  world(c.before, c.type, c.size, c.swap);
  place(c.at, c.unit_char);
  insert_mode = c.insert;
  type_keys(c.keys);
  EXPECT_EQ(bytes(), c.after);
  EXPECT_EQ(dot(), c.at_after);
  EXPECT_EQ(wp_->w_unit_char, c.unit_char_after);
  // A window opened on an empty buffer keeps its top on the header.
  EXPECT_TRUE(data_ok(c.before.empty() ? CHECK_LENIENT_REST : 0));
}

INSTANTIATE_TEST_SUITE_P(Types, Typing, testing::ValuesIn(kTypingCases),
                         [](const auto& info) { return std::string(info.param.name); });

// What a refused or impossible key says, and what it returns.
struct RefusalCase {
  const char* name;
  int type;
  int size;
  int unit_char;
  int key;
  int result;
  const char* message;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

const RefusalCase kRefusalCases[] = {
    {"hex_g", HEX, SIZE_BYTE, 0, 'g', CMD_FAIL, "ERROR: bad key = g, 67"},
    {"octal_8", OCTAL, SIZE_BYTE, 1, '8', CMD_FAIL, "ERROR: bad key = 8, 38"},
    {"octal_first_4", OCTAL, SIZE_BYTE, 0, '4', CMD_FAIL, "ERROR: bad key = 4, 34"},
    {"binary_2", BINARY, SIZE_BYTE, 0, '2', CMD_FAIL, "ERROR: bad key = 2, 32"},
    // DECIMAL reports the key but does not fail, so a macro goes on.
    {"decimal_x", DECIMAL, SIZE_BYTE, 0, 'x', CMD_OK, "ERROR: bad key = x, 78"},
    {"decimal_too_big", DECIMAL, SIZE_BYTE, 0, '3', CMD_OK, "ERROR: bad key = 3, 33"},
    {"float", FLOAT, SIZE_QWORD, 0, '1', CMD_FAIL, "ERROR: Cannot edit floating point display."},
    {"ebcdic_bracket", EBCDIC, SIZE_BYTE, 0, '[', CMD_OK, "ERROR: Character 5B not found in EBCDIC table"},
};

class Refusal : public Entry, public testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusal, MessageAndResult) {
  const RefusalCase& c = GetParam();
  const Bytes before = counting_bytes(16, 0x10);
  world(before, c.type, c.size);
  place(0, c.unit_char);
  EXPECT_EQ(execute_key(c.key, 0, 1), c.result);
  EXPECT_EQ(echo_line_text(), c.message);
  if (c.type != EBCDIC) {
    EXPECT_EQ(bytes(), before);
    EXPECT_EQ(dot(), 0);
    EXPECT_EQ(wp_->w_unit_char, c.unit_char);
    EXPECT_FALSE(bp_->b_flags & BF_CHANGED);
  }
}

INSTANTIATE_TEST_SUITE_P(Types, Refusal, testing::ValuesIn(kRefusalCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Entry, ArgumentRepeatsCharactersOnly) {
  world({0x61, 0x62, 0x63, 0x64, 0x65}, ASCII);
  place(1);
  EXPECT_EQ(ins_self(1, 3, 'z'), CMD_OK);
  EXPECT_EQ(bytes(), (Bytes{0x61, 0x7A, 0x7A, 0x7A, 0x62, 0x63, 0x64, 0x65}));
  EXPECT_EQ(dot(), 4);

  world({0x61, 0x62, 0x63, 0x64, 0x65}, ASCII);
  place(1);
  insert_mode = 0;
  EXPECT_EQ(ins_self(1, 3, 'z'), CMD_OK);
  EXPECT_EQ(bytes(), (Bytes{0x61, 0x7A, 0x7A, 0x7A, 0x65}));
  EXPECT_EQ(dot(), 4);
  // Overwriting stops at the end of the buffer.
  EXPECT_EQ(ins_self(1, 3, 'q'), CMD_OK);
  EXPECT_EQ(bytes(), (Bytes{0x61, 0x7A, 0x7A, 0x7A, 0x71}));

  // A numeric type takes one digit whatever the count.
  world({0x00, 0x00}, HEX);
  EXPECT_EQ(ins_self(1, 4, 'f'), CMD_OK);
  EXPECT_EQ(bytes(), (Bytes{0xF0, 0x00}));

  // Zero and negative counts only beep.
  world({0x61}, ASCII);
  EXPECT_EQ(ins_self(1, 0, 'z'), CMD_OK);
  EXPECT_EQ(ins_self(1, -2, 'z'), CMD_FAIL);
  EXPECT_EQ(bytes(), (Bytes{0x61}));
}

TEST_F(Entry, ControlKeysEnterControlCharacters) {
  world({}, ASCII);
  EXPECT_EQ(execute_key(KEY_TAB, 0, 1), CMD_OK);
  EXPECT_EQ(ins_self(0, 1, KEY_CTRL | 'A'), CMD_OK);
  EXPECT_EQ(bytes(), (Bytes{0x09, 0x01}));
}

// The cursor row is redrawn alone unless the cursor wrapped to another row.
TEST_F(Entry, RedrawsTheRowOrAllWhenTheCursorWraps) {
  world(Bytes(32, 0x00), HEX);
  place(0);
  bp_->b_flags |= BF_CHANGED;
  term_cursor_col = cursor_column(wp_);
  wp_->w_flags = 0;
  type_keys("1");
  EXPECT_TRUE(wp_->w_flags & UPD_LINE);
  EXPECT_FALSE(wp_->w_flags & UPD_ALL);

  place(15, 1);
  term_cursor_col = cursor_column(wp_);
  wp_->w_flags = 0;
  type_keys("1");
  EXPECT_EQ(dot(), 16);
  EXPECT_TRUE(wp_->w_flags & UPD_ALL);
}

// Shifted units: the grid starts at the shift, and the last unit is completed.
TEST_F(Entry, ShiftedWordsCompleteTheLastUnit) {
  world({0x00, 0x11, 0x22, 0x33}, HEX, SIZE_WORD, 0, 1);
  place(3, 0);
  type_keys("ab");
  EXPECT_EQ(bytes(), (Bytes{0x00, 0x11, 0x22, 0xAB, 0x00}));
  EXPECT_EQ(dot(), 3);
  EXPECT_EQ(wp_->w_unit_char, 2);
  EXPECT_TRUE(data_ok());
}

// A size-locked buffer refuses the bytes that would complete a unit: only
// the digits of bytes it has are taken.
TEST_F(Entry, SizeLockedBufferChangesOnlyBytesItHas) {
  world({0x01, 0x02, 0x03}, HEX, SIZE_WORD);
  bp_->b_flags |= BF_SIZE_LOCKED;
  place(2, 0);
  EXPECT_EQ(type_keys("f"), CMD_OK);
  EXPECT_EQ(bytes(), (Bytes{0x01, 0x02, 0xF3}));
  EXPECT_EQ(wp_->w_unit_char, 1);
  EXPECT_EQ(fake_ui.messages.back(), "ERROR: This is size locked, cannot insert.");
  place(2, 2);
  EXPECT_EQ(type_keys("e"), CMD_FAIL);
  EXPECT_EQ(bytes(), (Bytes{0x01, 0x02, 0xF3}));
  EXPECT_EQ(dot(), 2);
  EXPECT_EQ(wp_->w_unit_char, 2);

  // Nothing at all at the end position.
  world({0x01}, HEX);
  bp_->b_flags |= BF_SIZE_LOCKED;
  place(1);
  EXPECT_EQ(type_keys("7"), CMD_FAIL);
  EXPECT_EQ(bytes(), (Bytes{0x01}));

  // DECIMAL: the present byte takes the value's bytes that fit on it.
  world({0x01, 0x02, 0x03}, DECIMAL, SIZE_WORD);
  bp_->b_flags |= BF_SIZE_LOCKED;
  place(2, 0);
  EXPECT_EQ(type_keys("2"), CMD_OK);  // 0x0300 + 20000 = 20768 = 0x5120
  EXPECT_EQ(bytes(), (Bytes{0x01, 0x02, 0x51}));
  EXPECT_TRUE(data_ok());

  // Characters in insert mode are refused; overwriting goes on.
  world({0x61}, ASCII);
  bp_->b_flags |= BF_SIZE_LOCKED;
  type_keys("x");
  EXPECT_EQ(bytes(), (Bytes{0x61}));
  insert_mode = 0;
  type_keys("y");
  EXPECT_EQ(bytes(), (Bytes{0x79}));
}

// ---- insert-unit, insert-literally ----------------------------------------------

TEST_F(Entry, InsertUnitInsertsZeroUnits) {
  world({1, 2, 3, 4}, HEX, SIZE_WORD);
  place(2, 3);
  insert_mode = 0;  // zero units go in whatever the mode
  EXPECT_EQ(insert_unit(1, 2, ctlx('I')), CMD_OK);
  EXPECT_EQ(bytes(), (Bytes{1, 2, 0, 0, 0, 0, 3, 4}));
  EXPECT_EQ(dot(), 6);

  world({1, 2}, FLOAT, SIZE_QWORD);
  EXPECT_EQ(insert_unit(0, 1, ctlx('I')), CMD_OK);
  EXPECT_EQ(bytes(), (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 1, 2}));

  // No count inserts nothing.
  world({1, 2}, HEX, SIZE_DWORD);
  EXPECT_EQ(insert_unit(1, 0, ctlx('I')), CMD_OK);
  EXPECT_EQ(insert_unit(1, -3, ctlx('I')), CMD_FAIL);
  EXPECT_EQ(bytes(), (Bytes{1, 2}));
  EXPECT_FALSE(bp_->b_flags & BF_CHANGED);
  EXPECT_TRUE(data_ok());
}

TEST_F(Entry, InsertLiterallyTakesTheRawKey) {
  world({0x61}, HEX, SIZE_WORD);
  // The raw value of F1 (0xC00 + its scan code) gives its low byte.
  script_keys({0xC3B});
  EXPECT_EQ(execute_key(KEY_CTL_Q, 1, 3), CMD_OK);
  EXPECT_EQ(bytes(), (Bytes{0x3B, 0x3B, 0x3B, 0x61}));
  EXPECT_EQ(dot(), 3);  // behind the bytes; the update re-aligns it

  // A count of 0 or less inserts nothing but still takes the key.
  world({0x61}, ASCII);
  script_keys({0x07});
  EXPECT_EQ(execute_key(KEY_CTL_Q, 0, 1), CMD_OK);
  EXPECT_EQ(bytes(), (Bytes{0x07, 0x61}));
  script_keys({0x41, 0x42});
  EXPECT_EQ(insert_literally(1, 0, KEY_CTL_Q), CMD_OK);
  EXPECT_EQ(insert_literally(1, -1, KEY_CTL_Q), CMD_FAIL);
  EXPECT_TRUE(script_empty());
  EXPECT_EQ(bytes(), (Bytes{0x07, 0x61}));
}

TEST_F(Entry, InsertLiterallyInMacros) {
  world({}, ASCII);
  // Recording stores the raw key as one word.
  macro_record_ptr = macro_store + 10;
  script_keys({0x1B});
  EXPECT_EQ(insert_literally(0, 1, KEY_CTL_Q), CMD_OK);
  EXPECT_EQ(macro_store[10], 0x1B);
  EXPECT_EQ(macro_record_ptr, macro_store + 11);

  // A full store discards the recording and inserts nothing.
  macro_record_ptr = macro_store + 253;
  script_keys({0x41});
  EXPECT_EQ(insert_literally(0, 1, KEY_CTL_Q), CMD_ABORT);
  EXPECT_EQ(macro_record_ptr, nullptr);
  EXPECT_EQ(macro_store[0], MACRO_END_KEY);
  EXPECT_EQ(bytes(), (Bytes{0x1B}));

  // Playback takes the key from the store, not from the keyboard.
  macro_store[20] = 0x7F;
  macro_play_ptr = macro_store + 20;
  script_keys({});
  EXPECT_EQ(insert_literally(1, 2, KEY_CTL_Q), CMD_OK);
  EXPECT_EQ(macro_play_ptr, macro_store + 21);
  EXPECT_EQ(bytes(), (Bytes{0x1B, 0x7F, 0x7F}));
}

// The command table gives insert-literally no flags (it learns its byte
// only while it runs), so it refuses a protected buffer itself: after its
// key is taken, and recorded, so that the key never runs as a command.
TEST_F(Entry, InsertLiterallyRefusesAProtectedBufferAfterTakingItsKey) {
  struct Case {
    uint8_t buffer_flags;
    int has_arg;
    arg_t arg;
    const char* message;
  };
  const Case cases[] = {
      {BF_READ_ONLY, 0, 1, "ERROR: Buffer can not be modified"},
      {BF_READ_ONLY, 1, 0, "ERROR: Buffer can not be modified"},
      {BF_SIZE_LOCKED, 0, 1, "ERROR: Buffer size can not be changed"},
      {BF_SIZE_LOCKED, 1, 4, "ERROR: Buffer size can not be changed"},
      {BF_READ_ONLY | BF_SIZE_LOCKED, 0, 1, "ERROR: Buffer can not be modified"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    world({0x61, 0x62}, ASCII);
    bp_->b_flags |= c.buffer_flags;
    const int mode_before = insert_mode;

    // From the keyboard, while a macro is recorded: the key is in the store.
    macro_record_ptr = macro_store + 10;
    macro_store[10] = 0;
    echo_message("");
    script_keys({'a'});
    EXPECT_EQ(execute_key(KEY_CTL_Q, c.has_arg, c.arg), CMD_ABORT);
    EXPECT_TRUE(script_empty());
    EXPECT_EQ(macro_store[10], 'a');
    EXPECT_EQ(macro_record_ptr, macro_store + 11);
    EXPECT_EQ(echo_line_text(), c.message);
    macro_record_ptr = nullptr;

    // From a macro being played: the key comes out of the store.
    macro_store[20] = 'b';
    macro_play_ptr = macro_store + 20;
    script_keys({});
    echo_message("");
    EXPECT_EQ(execute_key(KEY_CTL_Q, c.has_arg, c.arg), CMD_ABORT);
    EXPECT_EQ(macro_play_ptr, macro_store + 21);
    EXPECT_EQ(echo_line_text(), c.message);
    macro_play_ptr = nullptr;

    EXPECT_EQ(bytes(), (Bytes{0x61, 0x62}));
    EXPECT_EQ(dot(), 0);
    EXPECT_FALSE(bp_->b_flags & BF_CHANGED);
    EXPECT_EQ(insert_mode, mode_before);
    EXPECT_TRUE(data_ok());
  }
}

// A command run by name through extended-command meets the refusals of its
// key; where nothing refuses it, it runs as before.
TEST_F(Entry, ExtendedCommandRefusesWhereTheKeyWould) {
  auto run_by_name = [](const char* name) {
    std::deque<int> keys(name, name + std::strlen(name));
    keys.push_back(0x0D);
    script_keys(keys);
    echo_message("");
    int result = extended_command(0, 1, esc('X'));
    EXPECT_TRUE(script_empty());
    return result;
  };
  struct Case {
    const char* name;
    uint8_t buffer_flags;
    int result;
    const char* message;
    Bytes after;
  };
  const Case cases[] = {
      {"delete-forw-char", BF_READ_ONLY, CMD_ABORT, "ERROR: Buffer can not be modified", {0x61, 0x62}},
      {"ins-self", BF_READ_ONLY, CMD_ABORT, "ERROR: Buffer can not be modified", {0x61, 0x62}},
      {"delete-forw-char", BF_SIZE_LOCKED, CMD_ABORT, "ERROR: Buffer size can not be changed", {0x61, 0x62}},
      {"insert-unit", BF_SIZE_LOCKED, CMD_ABORT, "ERROR: Buffer size can not be changed", {0x61, 0x62}},
      {"delete-forw-char", 0, CMD_OK, "", {0x62}},
      {"insert-unit", 0, CMD_OK, "", {0x00, 0x61, 0x62}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    world({0x61, 0x62}, ASCII);
    bp_->b_flags |= c.buffer_flags;
    EXPECT_EQ(run_by_name(c.name), c.result);
    EXPECT_EQ(echo_line_text(), c.message);
    EXPECT_EQ(bytes(), c.after);
    EXPECT_TRUE(data_ok());
  }

  // The search dialogue ignores a command it does not allow, with a beep
  // and no message, and lets one through that it allows.
  world({0x61, 0x62}, ASCII);
  search_prompt_active = 1;
  EXPECT_EQ(run_by_name("mark-set"), CMD_OK);
  EXPECT_EQ(wp_->w_mark_line, nullptr);
  EXPECT_EQ(echo_line_text(), "");
  EXPECT_EQ(run_by_name("move-forw-char"), CMD_OK);
  EXPECT_EQ(dot(), 1);
  search_prompt_active = 0;
}

// ---- unit-twiddle ----------------------------------------------------------------

struct TwiddleCase {
  const char* name;
  Bytes before;
  int type;
  int size;
  int swap;
  address_t at;
  int result;
  Bytes after;
};

void PrintTo(const TwiddleCase& c, std::ostream* os) { *os << c.name; }

const TwiddleCase kTwiddleCases[] = {
    {"bytes", {1, 2, 3}, HEX, SIZE_BYTE, 0, 2, CMD_OK, {1, 3, 2}},
    {"words_order1", {1, 2, 3, 4, 5}, HEX, SIZE_WORD, 1, 2, CMD_OK, {3, 4, 1, 2, 5}},
    {"double_words",
     {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88},
     HEX,
     SIZE_DWORD,
     0,
     4,
     CMD_OK,
     {0x55, 0x66, 0x77, 0x88, 0x11, 0x22, 0x33, 0x44}},
    {"float_units", counting_bytes(17), FLOAT, SIZE_QWORD, 0, 8, CMD_OK,
     Bytes{8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7, 16}},
    {"first_unit", {1, 2, 3, 4}, HEX, SIZE_WORD, 0, 0, CMD_FAIL, {1, 2, 3, 4}},
    {"incomplete_unit", {1, 2, 3}, HEX, SIZE_WORD, 0, 2, CMD_FAIL, {1, 2, 3}},
    {"end_position", {1, 2}, ASCII, SIZE_BYTE, 0, 2, CMD_FAIL, {1, 2}},
};

class Twiddle : public Entry, public testing::WithParamInterface<TwiddleCase> {};

TEST_P(Twiddle, SwapsWholeUnits) {
  const TwiddleCase& c = GetParam();
  world(c.before, c.type, c.size, c.swap);
  place(c.at, 1);
  EXPECT_EQ(unit_twiddle(0, 1, ctl('T')), c.result);
  EXPECT_EQ(bytes(), c.after);
  EXPECT_EQ(dot(), c.at);
  EXPECT_EQ(wp_->w_unit_char, 1);
  EXPECT_EQ((bp_->b_flags & BF_CHANGED) != 0, c.result == CMD_OK);
  EXPECT_TRUE(data_ok());
}

INSTANTIATE_TEST_SUITE_P(Units, Twiddle, testing::ValuesIn(kTwiddleCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- insert-toggle -----------------------------------------------------------------

TEST_F(Entry, InsertToggle) {
  world({1});
  WINDOW* other = open_window(bp_, display_layout(ASCII, SIZE_BYTE));
  wp_->w_flags = other->w_flags = 0;
  EXPECT_EQ(insert_toggle(0, 1, ctlx(ctl('A'))), CMD_OK);
  EXPECT_EQ(insert_mode, 0);
  EXPECT_TRUE(wp_->w_flags & UPD_MODE);
  EXPECT_TRUE(other->w_flags & UPD_MODE);
  EXPECT_EQ(insert_toggle(0, 1, ctlx(ctl('A'))), CMD_OK);
  EXPECT_EQ(insert_mode, 1);

  // A size-locked buffer keeps the mode.
  bp_->b_flags |= BF_SIZE_LOCKED;
  wp_->w_flags = 0;
  EXPECT_EQ(insert_toggle(0, 1, ctlx(ctl('A'))), CMD_OK);
  EXPECT_EQ(insert_mode, 1);
  EXPECT_EQ(wp_->w_flags, 0);
}

// ---- Deletions ------------------------------------------------------------------------

TEST_F(Entry, DeleteForwChar) {
  // Only in byte layouts.
  world({1, 2, 3, 4}, HEX, SIZE_WORD);
  EXPECT_EQ(delete_forw_char(0, 1, ctl('D')), CMD_FAIL);
  EXPECT_EQ(bytes(), (Bytes{1, 2, 3, 4}));

  // Without an argument nothing goes to the save buffer; the index resets.
  world({1, 2, 3, 4, 5});
  buffer_append_byte(save_buffer, 0xEE);
  place(1, 1);
  EXPECT_EQ(execute_key(ctl('D'), 0, 1), CMD_OK);
  EXPECT_EQ(bytes(), (Bytes{1, 3, 4, 5}));
  EXPECT_EQ(dot(), 1);
  EXPECT_EQ(wp_->w_unit_char, 0);
  EXPECT_EQ(save_buffer_contents(), (Bytes{0xEE}));
  EXPECT_FALSE(last_command_flags & CFLAG_KILL);

  // With one, the bytes start the save buffer afresh, and a second such
  // deletion adds to it.
  EXPECT_EQ(execute_key(ctl('D'), 1, 2), CMD_OK);
  EXPECT_EQ(execute_key(ctl('D'), 1, 1), CMD_OK);
  EXPECT_EQ(bytes(), (Bytes{1}));
  EXPECT_EQ(save_buffer_contents(), (Bytes{3, 4, 5}));

  // A negative count deletes backward.
  world({1, 2, 3, 4, 5}, ASCII);
  place(3);
  EXPECT_EQ(delete_forw_char(1, -2, ctl('D')), CMD_OK);
  EXPECT_EQ(bytes(), (Bytes{1, 4, 5}));
  EXPECT_EQ(dot(), 1);
  EXPECT_TRUE(data_ok());
}

TEST_F(Entry, DeleteBackChar) {
  world({1, 2, 3, 4, 5});
  EXPECT_EQ(delete_back_char(0, 1, KEY_BACKSPACE), CMD_FAIL);  // at the start
  EXPECT_EQ(bytes(), (Bytes{1, 2, 3, 4, 5}));

  // Five back from address 2 stops at the start and deletes nothing.
  place(2, 1);
  EXPECT_EQ(delete_back_char(1, 5, KEY_BACKSPACE), CMD_FAIL);
  EXPECT_EQ(dot(), 0);
  EXPECT_EQ(wp_->w_unit_char, 1);
  EXPECT_EQ(bytes(), (Bytes{1, 2, 3, 4, 5}));

  // The byte before goes; the digit index stays.
  place(3, 1);
  EXPECT_EQ(delete_back_char(0, 1, KEY_BACKSPACE), CMD_OK);
  EXPECT_EQ(bytes(), (Bytes{1, 2, 4, 5}));
  EXPECT_EQ(dot(), 2);
  EXPECT_EQ(wp_->w_unit_char, 1);

  // With an argument into the save buffer; the count is bytes in every
  // byte layout, whatever its characters per unit.
  world({1, 2, 3, 4, 5, 6}, BINARY);
  place(5, 3);
  EXPECT_EQ(delete_back_char(1, 3, KEY_BACKSPACE), CMD_OK);
  EXPECT_EQ(bytes(), (Bytes{1, 2, 6}));
  EXPECT_EQ(save_buffer_contents(), (Bytes{3, 4, 5}));
  EXPECT_EQ(dot(), 2);
  EXPECT_EQ(wp_->w_unit_char, 3);

  world({1, 2, 3, 4}, DECIMAL, SIZE_WORD);
  place(2);
  EXPECT_EQ(delete_back_char(0, 1, KEY_BACKSPACE), CMD_FAIL);
  EXPECT_EQ(bytes(), (Bytes{1, 2, 3, 4}));
  EXPECT_TRUE(data_ok());
}

TEST_F(Entry, UnitDeletionsChainInTheSaveBuffer) {
  world({0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}, HEX, SIZE_WORD);
  place(0, 2);
  EXPECT_EQ(execute_key(esc('D'), 0, 1), CMD_OK);
  EXPECT_EQ(execute_key(esc('D'), 0, 1), CMD_OK);
  EXPECT_EQ(bytes(), (Bytes{0x55, 0x66, 0x77, 0x88}));
  EXPECT_EQ(save_buffer_contents(), (Bytes{0x11, 0x22, 0x33, 0x44}));
  EXPECT_EQ(wp_->w_unit_char, 0);
  EXPECT_TRUE(wp_->w_flags & UPD_ALL);

  // A motion in between (here within the unit): the next deletion starts afresh.
  EXPECT_EQ(execute_key(ctl('F'), 0, 1), CMD_OK);
  EXPECT_EQ(execute_key(esc('D'), 0, 1), CMD_OK);
  EXPECT_EQ(bytes(), (Bytes{0x77, 0x88}));
  EXPECT_EQ(save_buffer_contents(), (Bytes{0x55, 0x66}));

  // Unit deletions also chain with character deletions that save.
  world({1, 2, 3, 4, 5, 6});
  EXPECT_EQ(execute_key(esc('D'), 1, 2), CMD_OK);
  EXPECT_EQ(execute_key(ctl('D'), 1, 1), CMD_OK);
  EXPECT_EQ(save_buffer_contents(), (Bytes{1, 2, 3}));
  EXPECT_EQ(execute_key(esc('D'), 1, 100), CMD_OK);  // runs out at the end
  EXPECT_EQ(bytes(), Bytes{});
  EXPECT_EQ(save_buffer_contents(), (Bytes{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(delete_forw_unit(1, -1, esc('D')), CMD_FAIL);
  EXPECT_TRUE(data_ok());
}

TEST_F(Entry, DeleteBackUnit) {
  world({0x11, 0x22, 0x33, 0x44, 0x55, 0x66}, HEX, SIZE_WORD);
  place(4, 2);
  EXPECT_EQ(execute_key(esc(ctl('K')), 1, 3), CMD_OK);
  EXPECT_EQ(bytes(), (Bytes{0x55, 0x66}));
  EXPECT_EQ(save_buffer_contents(), (Bytes{0x33, 0x44, 0x11, 0x22}));
  EXPECT_EQ(dot(), 0);
  EXPECT_EQ(wp_->w_unit_char, 2);  // the index stays
  EXPECT_TRUE(wp_->w_flags & UPD_ALL);

  // At the start nothing is deleted, but the save buffer starts afresh.
  EXPECT_EQ(execute_key(ctl('F'), 0, 1), CMD_OK);
  place(0);
  EXPECT_EQ(execute_key(esc(ctl('K')), 0, 1), CMD_OK);
  EXPECT_EQ(bytes(), (Bytes{0x55, 0x66}));
  EXPECT_EQ(save_buffer_contents(), Bytes{});
  EXPECT_EQ(delete_back_unit(1, -1, esc(ctl('K'))), CMD_FAIL);
  EXPECT_TRUE(data_ok());
}

// Entry and deletion work the same on a pattern: a fixed block edited in
// place, which must not cause a block to be made or freed.
TEST_F(Entry, EditsAPatternBlockInPlace) {
  world({});
  LINE* pattern = append_block(bp_, {}, 266);
  put_cursor(wp_, 0);
  pattern_entry_active = 1;
  type_keys("12ab");
  EXPECT_EQ(execute_key(KEY_BACKSPACE, 0, 1), CMD_OK);  // delete-back-char
  pattern_entry_active = 0;
  EXPECT_EQ(bytes(), (Bytes{0x12}));
  EXPECT_EQ(block_count(bp_), 1);
  EXPECT_EQ(bp_->b_header->l_next, pattern);
}

}  // namespace
