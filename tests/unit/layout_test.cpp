// Row layouts, unit decoding and the formatting of rows.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core_fixture.h"
#include "data_fixture.h"
#include "display/display.h"
#include "terminal/terminal.h"

namespace {

// Text expected at a column of the row, counted from 0. Columns that no field covers are expected
// to be blank.
struct Field {
  int column;
  const char* text;
};

// A blank row with the given fields written into it.
std::string row_of(const std::vector<Field>& fields) {
  std::string row(ROW_WIDTH, ' ');
  // Each field replaces as many characters as it has, so the row keeps its width as long as the
  // field ends within it. A field that ran past the end would lengthen the row and fail every
  // comparison.
  for (const Field& f : fields) row.replace(f.column, std::strlen(f.text), f.text);
  return row;
}

// Formats the bytes into a blank row, so that a column format_units does not touch compares equal
// to the blanks of row_of(). The order is 0 for the most significant byte first and 1 for the
// least significant first.
std::string units_row(const ROWLAYOUT* layout, const std::vector<uint8_t>& bytes, int order) {
  std::string row(ROW_WIDTH, ' ');
  format_units(bytes.data(), static_cast<int>(bytes.size()), row.data(), layout, order);
  return row;
}

struct UnitCase {
  const char* name;
  int type;
  int size;
  // The count need not fill the last unit. The missing bytes count as zeros behind the given ones,
  // so a lone 5 in a word reads 0500 in order 0 and 0005 in order 1.
  std::vector<uint8_t> bytes;
  std::vector<Field> order0;  // first byte most significant
  std::vector<Field> order1;  // first byte least significant
};

// The same bytes are expected in both orders, which differ only where a unit has several bytes.
// The decimal word {0, 1} is 1 in order 0 and 256 in order 1; the octal word {1, 0} is 256, or
// 000400, in order 0 and 1 in order 1. The bytes of the float 1.0 read backwards give the tiny
// 3.0386519416174186e-319.
const std::vector<UnitCase>& unit_cases() {
  static const std::vector<UnitCase> cases = {
      {"hex bytes with their characters", HEX, SIZE_BYTE, {0x41, 0x00, 0x7F, 0x20},
       {{13, "41"}, {16, "00"}, {19, "7F"}, {22, "20"}, {63, "A.."}},
       {{13, "41"}, {16, "00"}, {19, "7F"}, {22, "20"}, {63, "A.."}}},
      {"hex bytes across the middle gap", HEX, SIZE_BYTE,
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0x7E},
       {{13, "00 01 02 03 04 05 06 07  08 09 0A 0B 0C 0D 0E 7E"}, {63, "...............~"}},
       {{13, "00 01 02 03 04 05 06 07  08 09 0A 0B 0C 0D 0E 7E"}, {63, "...............~"}}},
      {"hex words, the last one short", HEX, SIZE_WORD, {1, 2, 3, 4, 5},
       {{13, "0102"}, {18, "0304"}, {23, "0500"}},
       {{13, "0201"}, {18, "0403"}, {23, "0005"}}},
      {"hex double words", HEX, SIZE_DWORD, {1, 2, 3, 4, 5},
       {{13, "01020304"}, {22, "05000000"}},
       {{13, "04030201"}, {22, "00000005"}}},
      {"octal bytes", OCTAL, SIZE_BYTE, {8, 0xFF}, {{13, "010"}, {17, "377"}}, {{13, "010"}, {17, "377"}}},
      {"octal word", OCTAL, SIZE_WORD, {1, 0}, {{13, "000400"}}, {{13, "000001"}}},
      {"octal double word of all ones", OCTAL, SIZE_DWORD, {0xFF, 0xFF, 0xFF, 0xFF},
       {{13, "37777777777"}}, {{13, "37777777777"}}},
      {"decimal bytes", DECIMAL, SIZE_BYTE, {7, 0xFF}, {{13, "007"}, {17, "255"}}, {{13, "007"}, {17, "255"}}},
      {"decimal word", DECIMAL, SIZE_WORD, {0, 1}, {{13, "00001"}}, {{13, "00256"}}},
      {"decimal double words", DECIMAL, SIZE_DWORD, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 1, 0},
       {{13, "4294967295"}, {24, "0000000256"}}, {{13, "4294967295"}, {24, "0000065536"}}},
      {"binary byte", BINARY, SIZE_BYTE, {0xA5, 0x01}, {{13, "10100101"}, {22, "00000001"}},
       {{13, "10100101"}, {22, "00000001"}}},
      {"binary word", BINARY, SIZE_WORD, {0x12, 0x34}, {{13, "0001001000110100"}}, {{13, "0011010000010010"}}},
      {"binary double word", BINARY, SIZE_DWORD, {0x80, 0, 0, 1},
       {{13, "10000000000000000000000000000001"}}, {{13, "00000001000000000000000010000000"}}},
      {"float zero", FLOAT, SIZE_QWORD, {0, 0, 0, 0, 0, 0, 0, 0},
       {{13, "+0.0000000000000000e+00"}}, {{13, "+0.0000000000000000e+00"}}},
      {"float one and minus two", FLOAT, SIZE_QWORD,
       {0x3F, 0xF0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0},
       {{13, "+1.0000000000000000e+00"}, {45, "-2.0000000000000000e+00"}},
       {{13, "+3.0386519416174186e-319"}, {45, "+9.4860604001519336e-322"}}},
      {"ascii", ASCII, SIZE_BYTE, {0x41, 0x00, 0x7F, 0x7E, 0x20, 0x80}, {{13, "A..~ ."}}, {{13, "A..~ ."}}},
      {"ebcdic", EBCDIC, SIZE_BYTE, {0xC1, 0x81, 0xF0, 0x7D, 0x75, 0x6B, 0x4F, 0x40, 0xE0, 0x7F},
       {{13, "Aa0,'.. \\\""}}, {{13, "Aa0,'.. \\\""}}},
      // The buffer list's rows show names as messages do: ^X and \xHH forms.
      {"text", TEXT, SIZE_BYTE, {'H', 'i', 0x09, 0xFF, '!'}, {{0, "Hi^I\\xFF!"}}, {{0, "Hi^I\\xFF!"}}},
  };
  return cases;
}

TEST(FormatUnits, EveryTypeInBothByteOrders) {
  for (const UnitCase& c : unit_cases()) {
    const ROWLAYOUT* layout = display_layout(c.type, c.size);
    // The assertion ends the test here, as the layout is used by the next calls.
    ASSERT_NE(layout, nullptr) << c.name;
    EXPECT_EQ(units_row(layout, c.bytes, 0), row_of(c.order0)) << c.name << ", order 0";
    EXPECT_EQ(units_row(layout, c.bytes, 1), row_of(c.order1)) << c.name << ", order 1";
  }
}

// The pattern layout is reached through r_twin of the display layout, so the links have to be made
// first.
TEST(FormatUnits, PatternLayoutsWriteFromColumnZero) {
  link_layouts();
  const ROWLAYOUT* hex = display_layout(HEX, SIZE_BYTE)->r_twin;
  // A hex byte layout keeps the columns of the characters behind those of the 16 units, from entry
  // 16 of its list. In the pattern these are 48, 51 and so on, three apart like the units, hence
  // the two blanks between A and B.
  EXPECT_EQ(units_row(hex, {0x41, 0x42}, 0), row_of({{0, "41 42"}, {48, "A  B"}}));
  const ROWLAYOUT* dec = display_layout(DECIMAL, SIZE_DWORD)->r_twin;
  // Ten digits and a blank make a step of 11 columns, so the second number starts at column 11.
  EXPECT_EQ(units_row(dec, {0, 0, 0, 1, 0, 0, 0, 2}, 0), row_of({{0, "0000000001 0000000002"}}));
}

TEST(FormatUnits, StaleTextBehindANumberIsBlanked) {
  // Where a conversion's terminator lands, the cell ends up blank.
  std::string row(ROW_WIDTH, 'x');
  const uint8_t byte = 0xAB;
  format_units(&byte, 1, row.data(), display_layout(HEX, SIZE_BYTE), 0);
  // The digits take columns 13 and 14, and column 15 behind them turns blank. Column 12 in front
  // keeps its old text, so the function does not clear the row itself and callers must hand it a
  // blank one.
  EXPECT_EQ(row.substr(12, 4), "xAB ");
  EXPECT_EQ(row[63], '.');
}

TEST(Decode, ByteOrders) {
  const uint8_t b[8] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
  EXPECT_EQ(decode_word(b, 0), 0x1234);
  EXPECT_EQ(decode_word(b, 1), 0x3412);
  EXPECT_EQ(decode_dword(b, 0), 0x12345678u);
  EXPECT_EQ(decode_dword(b, 1), 0x78563412u);
  const uint8_t minus_two_big[8] = {0xC0, 0, 0, 0, 0, 0, 0, 0};
  const uint8_t minus_two_little[8] = {0, 0, 0, 0, 0, 0, 0, 0xC0};
  // Both arrays hold the same number, 0xC000000000000000, once from each end, so each must be read
  // in its own order to give -2.
  EXPECT_EQ(decode_double(minus_two_big, 0), -2.0);
  EXPECT_EQ(decode_double(minus_two_little, 1), -2.0);
}

// ---- The layout table ----------------------------------------------------------

std::vector<int> stepped(int first, int step, int count) {
  std::vector<int> v;
  // For example, stepped(0, 4, 21) gives 0, 4, 8 and so on up to 80; a count of 0 gives an empty
  // list.
  for (int k = 0; k < count; ++k) v.push_back(first + step * k);
  return v;
}

// The first list is taken by value, so the appending changes only this copy and the caller's list
// stays whole.
std::vector<int> joined(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The expected contents of one ROWLAYOUT, filled by position in the tables below. The six numbers
// have the same type, so two of them in the wrong order would still compile and show up only as a
// failed comparison.
struct LayoutRow {
  // In every row below, bytes is units times unit_bytes. The align of a display layout is its
  // whole row, while that of a pattern is one unit, except for the float pattern, which has units
  // of 8 bytes but an align of 4. The flag is compared with r_numeric.
  int units, bytes, align, unit_bytes, chars, flag;
  const char* unit_fmt;
  const char* long_fmt;
  const char* int_fmt;
  // May be longer than units: hex bytes add the columns of their characters, and many patterns
  // list more positions than they have units.
  std::vector<int> columns;
};

// One type and size with both of its layouts, which are each other's r_twin.
struct LayoutCase {
  int type;
  int size;
  LayoutRow display;
  LayoutRow pattern;
};

const std::vector<LayoutCase>& layout_cases() {
  // Three digits and a blank make a step of 4; the step from 41 to 46 leaves one more blank in the
  // middle of the row. Decimal bytes have three digits too and share these columns.
  const std::vector<int> octal_byte = {13, 17, 21, 25, 29, 33, 37, 41, 46, 50, 54, 58, 62, 66, 70, 74};
  // Built on the first call and kept, so the reference handed out stays valid for the whole run.
  static const std::vector<LayoutCase> cases = {
      {ASCII, SIZE_BYTE, {64, 64, 64, 1, 1, 0, "%c", "%lX", "%X", stepped(13, 1, 64)},
       {32, 32, 1, 1, 1, 0, "%c", "%lX", "%X", stepped(0, 1, 80)}},
      {EBCDIC, SIZE_BYTE, {64, 64, 64, 1, 1, 0, "%c", "%lX", "%X", stepped(13, 1, 64)},
       {32, 32, 1, 1, 1, 0, "%c", "%lX", "%X", stepped(0, 1, 80)}},
      {OCTAL, SIZE_BYTE, {16, 16, 16, 1, 3, 1, "%o", "%lo", "%o", octal_byte},
       {8, 8, 1, 1, 3, 1, "%o", "%lo", "%o", stepped(0, 4, 21)}},
      {OCTAL, SIZE_WORD, {8, 16, 16, 2, 6, 1, "%o", "%lo", "%o", {13, 20, 27, 34, 42, 49, 56, 63}},
       {4, 8, 2, 2, 6, 1, "%o", "%lo", "%o", stepped(0, 7, 12)}},
      {OCTAL, SIZE_DWORD, {4, 16, 16, 4, 11, 1, "%lo", "%lo", "%o", {13, 25, 38, 50}},
       {2, 8, 4, 4, 11, 1, "%lo", "%lo", "%o", stepped(0, 12, 7)}},
      {DECIMAL, SIZE_BYTE, {16, 16, 16, 1, 3, 1, "%u", "%lu", "%u", octal_byte},
       {8, 8, 1, 1, 3, 1, "%u", "%lu", "%u", stepped(0, 4, 21)}},
      {DECIMAL, SIZE_WORD, {8, 16, 16, 2, 5, 1, "%u", "%lu", "%u", {13, 19, 25, 31, 38, 44, 50, 56}},
       {4, 8, 2, 2, 5, 1, "%u", "%lu", "%u", stepped(0, 6, 14)}},
      {DECIMAL, SIZE_DWORD, {4, 16, 16, 4, 10, 1, "%lu", "%lu", "%u", {13, 24, 36, 47}},
       {4, 16, 4, 4, 10, 1, "%lu", "%lu", "%u", stepped(0, 11, 8)}},
      {FLOAT, SIZE_QWORD, {2, 16, 16, 8, 24, 1, "%e", "%lu", "%u", {13, 45}},
       {2, 16, 4, 8, 22, 1, "%e", "%lu", "%u", {0, 30}}},
      {HEX, SIZE_BYTE,
       {16, 16, 16, 1, 2, 1, "%X", "%lX", "%X",
        joined({13, 16, 19, 22, 25, 28, 31, 34, 38, 41, 44, 47, 50, 53, 56, 59}, stepped(63, 1, 16))},
       {8, 8, 1, 1, 2, 1, "%X", "%lX", "%X", joined(stepped(0, 3, 27), {80, 80, 80, 80, 80})}},
      {HEX, SIZE_WORD, {8, 16, 16, 2, 4, 1, "%X", "%lX", "%X", {13, 18, 23, 28, 34, 39, 44, 49}},
       {8, 16, 2, 2, 4, 1, "%X", "%lX", "%X", stepped(0, 5, 16)}},
      {HEX, SIZE_DWORD, {4, 16, 16, 4, 8, 1, "%lX", "%lX", "%X", {13, 22, 32, 41}},
       {4, 16, 4, 4, 8, 1, "%lX", "%lX", "%X", stepped(0, 9, 9)}},
      {BINARY, SIZE_BYTE, {4, 4, 4, 1, 8, 0, "%X", "%lX", "%X", {13, 22, 32, 41}},
       {4, 4, 1, 1, 8, 0, "%X", "%lX", "%X", stepped(0, 9, 9)}},
      {BINARY, SIZE_WORD, {4, 8, 8, 2, 16, 0, "%X", "%lX", "%X", {13, 30, 47, 64}},
       {2, 4, 2, 2, 16, 0, "%X", "%lX", "%X", {0, 17, 34, 51, 68}}},
      {BINARY, SIZE_DWORD, {2, 8, 8, 4, 32, 0, "%lX", "%lX", "%X", {13, 46}},
       {1, 4, 4, 4, 32, 0, "%lX", "%lX", "%X", {0, 33}}},
  };
  return cases;
}

void expect_layout(const ROWLAYOUT* lp, int type, int size, const LayoutRow& want, const std::string& what) {
  // Puts the name of the layout into the message of each failure below, which otherwise would not
  // tell which of the many calls it came from.
  SCOPED_TRACE(what);
  EXPECT_EQ(lp->r_type, type);
  EXPECT_EQ(lp->r_size, size);
  EXPECT_EQ(lp->r_units, want.units);
  EXPECT_EQ(lp->r_bytes, want.bytes);
  EXPECT_EQ(lp->r_align, want.align);
  EXPECT_EQ(lp->r_unit_bytes, want.unit_bytes);
  EXPECT_EQ(lp->r_chars, want.chars);
  EXPECT_EQ(lp->r_numeric, want.flag);
  EXPECT_STREQ(lp->r_unit_fmt, want.unit_fmt);
  EXPECT_STREQ(lp->r_long_fmt, want.long_fmt);
  EXPECT_STREQ(lp->r_int_fmt, want.int_fmt);
  // Only as many columns as the case lists are read and compared. The list must therefore never be
  // longer than r_columns, and further entries in the layout go unchecked.
  std::vector<int> columns(lp->r_columns, lp->r_columns + want.columns.size());
  EXPECT_EQ(columns, want.columns);
}

TEST(Layouts, FieldsColumnsAndTwins) {
  link_layouts();
  for (const LayoutCase& c : layout_cases()) {
    const std::string name = "type " + std::to_string(c.type) + " size " + std::to_string(c.size);
    const ROWLAYOUT* display = display_layout(c.type, c.size);
    ASSERT_NE(display, nullptr) << name;
    expect_layout(display, c.type, c.size, c.display, name + " display");
    const ROWLAYOUT* pattern = display->r_twin;
    // Both pointers are checked before use: a missing twin ends the test, and so does a layout
    // that is its own twin, which is right for text alone.
    ASSERT_NE(pattern, nullptr) << name;
    ASSERT_NE(pattern, display) << name;
    // The link has to lead back as well, so that switching twice between the two layouts returns
    // to the first.
    EXPECT_EQ(pattern->r_twin, display) << name;
    expect_layout(pattern, c.type, c.size, c.pattern, name + " pattern");
  }
  const ROWLAYOUT* text = text_layout();
  expect_layout(text, TEXT, SIZE_BYTE, {128, 128, 128, 1, 1, 0, "%c", "%lX", "%X", stepped(0, 1, 128)}, "text");
  // Text has no separate pattern layout, so its twin is itself and following r_twin is harmless
  // there too.
  EXPECT_EQ(text->r_twin, text);
  EXPECT_EQ(display_layout(TEXT, SIZE_BYTE), text);
  EXPECT_EQ(hex_byte_layout(), display_layout(HEX, SIZE_BYTE));
  // A type has layouts only for the sizes it can show: characters come in bytes, floats in 8
  // bytes, and hex units end at 4 bytes. Other pairs give null, which callers have to expect.
  EXPECT_EQ(display_layout(ASCII, SIZE_WORD), nullptr);
  EXPECT_EQ(display_layout(FLOAT, SIZE_BYTE), nullptr);
  EXPECT_EQ(display_layout(HEX, SIZE_QWORD), nullptr);
}

TEST(Layouts, EbcdicTable) {
  const std::pair<int, char> shown[] = {
      {0x40, ' '}, {0x4C, '<'}, {0x4E, '+'}, {0x50, '&'}, {0x5A, '!'}, {0x61, '/'}, {0x6A, '|'},
      {0x6F, '?'}, {0x75, '\''}, {0x79, '`'}, {0x7D, ','}, {0x7F, '"'}, {0x81, 'a'}, {0x89, 'i'},
      {0x91, 'j'}, {0x99, 'r'}, {0xA1, '~'}, {0xA2, 's'}, {0xA9, 'z'}, {0xC0, '{'}, {0xC1, 'A'},
      {0xC9, 'I'}, {0xD0, '}'}, {0xD1, 'J'}, {0xD9, 'R'}, {0xE0, '\\'}, {0xE2, 'S'}, {0xE9, 'Z'},
      {0xF0, '0'}, {0xF9, '9'}, {0x6B, '.'}, {0x4F, '.'}, {0x00, '.'}, {0xFF, '.'}, {0xE1, '.'},
  };
  for (auto [byte, c] : shown) EXPECT_EQ(ebcdic_table[byte], c) << std::hex << byte;
  int with_character = 0;
  // Bytes without a character are shown as '.', so a byte that maps to '.' is never counted. The
  // total catches a change between '.' and a character in entries that the list above does not
  // name.
  for (int b = 0; b < 256; ++b) with_character += ebcdic_table[b] != '.';
  EXPECT_EQ(with_character, 92);
}

TEST(RadixFormat, ReplacesEveryPlaceholder) {
  char out[64];
  radix_format(out, sizeof out, "Read %s bytes, Hit Ctl-G to quit.", "%lo");
  EXPECT_STREQ(out, "Read %lo bytes, Hit Ctl-G to quit.");
  // The result is again a format string, so the pair %% is copied whole and the s behind it is
  // plain text, not a placeholder.
  radix_format(out, sizeof out, "%s to %s, 100%%s", "%lX");
  EXPECT_STREQ(out, "%lX to %lX, 100%%s");
  // The size includes the terminator, so 8 leaves room for 7 characters. The cut may fall inside
  // an inserted conversion, as it does here after the % of %lu.
  radix_format(out, 8, "Wrote %s lines", "%lu");
  EXPECT_STREQ(out, "Wrote %");
}

// ---- Rows of a window ------------------------------------------------------------

class FormatRow : public ::testing::Test {
 protected:
  void SetUp() override {
    standard_screen();
    reset_editor_state();
  }
  void TearDown() override { data_world_free(); }

  // The row as format_row leaves it in a screen row filled with '#'; empty
  // when it reports no data (the row is then checked to be untouched).
  std::optional<std::string> formatted(WINDOW* wp, int row) {
    // The fill character occurs in no expected row, so any column that format_row leaves out shows
    // up in the comparison. The row filled here must be the one vt_move() goes to.
    std::memset(vscreen[1]->v_text, '#', ROW_WIDTH);
    vt_move(1, 0);
    const bool shown = format_row(wp, row);
    // The length is given because the row is taken as ROW_WIDTH characters and not as a terminated
    // string.
    std::string text(vscreen[1]->v_text, ROW_WIDTH);
    if (!shown) {
      EXPECT_EQ(text, std::string(ROW_WIDTH, '#'));
      return std::nullopt;
    }
    // A row with data is written to its full width, blanks included, and leaves the cursor behind
    // its last column.
    EXPECT_EQ(vt_col, ROW_WIDTH);
    return text;
  }
};

// One window on a buffer of its own and the row expected from it. The base is the address of the
// buffer's first byte, and top is an address too, not an offset, so with a base of -16 the first
// row has a top of -16.
struct RowCase {
  const char* name;
  int type;
  int size;
  Bytes bytes;
  address_t base;
  address_t top;
  int row;
  int swap;
  // Without a value, format_row must report that the row has no data; this differs from an empty
  // list of fields, which would mean a blank row.
  std::optional<std::vector<Field>> shows;  // none: the row holds no data
};

TEST_F(FormatRow, AddressColumnsAndUnits) {
  // The address of a row is top plus row times the bytes of a row: binary double words show 8
  // bytes, so top 2 and row 1 give 10, shown as A. Past 11 digits the units move right by one
  // column per extra digit, so 13 digits put them at 15 instead of 13. The low row of a widened
  // window moves as well, to stay in line with the row that needs the width.
  const RowCase cases[] = {
      {"hex words", HEX, SIZE_WORD, {1, 2, 3, 4, 5}, 0, 0, 0, 0,
       std::vector<Field>{{0, "          0:"}, {13, "0102"}, {18, "0304"}, {23, "0500"}}},
      {"hex words swapped", HEX, SIZE_WORD, {1, 2, 3, 4, 5}, 0, 0, 0, 1,
       std::vector<Field>{{0, "          0:"}, {13, "0201"}, {18, "0403"}, {23, "0005"}}},
      {"hex bytes", HEX, SIZE_BYTE, {0x41, 0x00, 0x7F, 0x20}, 0, 0, 0, 0,
       std::vector<Field>{{0, "          0:"}, {13, "41 00 7F 20"}, {63, "A.."}}},
      {"second row across blocks", HEX, SIZE_BYTE, counting_bytes(40, 0x30), 0, 0, 1, 0,
       std::vector<Field>{{0, "         10:"},
                          {13, "40 41 42 43 44 45 46 47  48 49 4A 4B 4C 4D 4E 4F"},
                          {63, "@ABCDEFGHIJKLMNO"}}},
      {"octal address 8", OCTAL, SIZE_BYTE, counting_bytes(20), 0, 8, 0, 0,
       std::vector<Field>{{0, "         10:"}, {13, "010 011 012 013 014 015 016 017"}, {46, "020 021 022 023"}}},
      {"decimal address 8", DECIMAL, SIZE_BYTE, counting_bytes(20), 0, 8, 0, 0,
       std::vector<Field>{{0, "          8:"}, {13, "008 009 010 011 012 013 014 015"}, {46, "016 017 018 019"}}},
      {"float", FLOAT, SIZE_QWORD, Bytes(8, 0), 0, 0, 0, 0,
       std::vector<Field>{{0, "          0:"}, {13, "+0.0000000000000000e+00"}}},
      {"binary double words, shift 2", BINARY, SIZE_DWORD, counting_bytes(20), 0, 2, 1, 0,
       std::vector<Field>{{0, "          A:"}, {13, "00001010000010110000110000001101"},
                          {46, "00001110000011110001000000010001"}}},
      {"ascii", ASCII, SIZE_BYTE, {'h', 'i', 0}, 0, 0, 0, 0, std::vector<Field>{{0, "          0:"}, {13, "hi."}}},
      {"ebcdic", EBCDIC, SIZE_BYTE, {0xC8, 0x89}, 0, 0, 0, 0, std::vector<Field>{{0, "          0:"}, {13, "Hi"}}},
#ifdef QUIB16
      // quib16's addresses are 32 bits, shown as such.
      {"high hex address as 32 bits", HEX, SIZE_BYTE, {0xAB}, -16, -16, 0, 0,
       std::vector<Field>{{0, "   FFFFFFF0:"}, {13, "AB"}, {63, "."}}},
      {"high octal address as 32 bits", OCTAL, SIZE_BYTE, {0xAB}, -16, -16, 0, 0,
       std::vector<Field>{{0, "37777777760:"}, {13, "253"}}},
      {"negative decimal address", DECIMAL, SIZE_BYTE, {0xAB}, -16, -16, 0, 0,
       std::vector<Field>{{0, "        -16:"}, {13, "171"}}},
#else
      // Past 32 bits the column holds the address whole; where its 11
      // digits are too few the column widens and the units move right.
      {"hex address past 32 bits", HEX, SIZE_BYTE, {0xAB}, 0x100000000, 0x100000000, 0, 0,
       std::vector<Field>{{0, "  100000000:"}, {13, "AB"}, {63, "."}}},
      {"largest octal address of 11 digits", OCTAL, SIZE_BYTE, counting_bytes(16), 0x1FFFFFFF0, 0x1FFFFFFF0, 0, 0,
       std::vector<Field>{{0, "77777777760:"}, {13, "000 001 002 003 004 005 006 007"}, {46, "010 011 012 013 014 015 016 017"}}},
      {"octal address of 12 digits", OCTAL, SIZE_BYTE, counting_bytes(17), 0x1FFFFFFF0, 0x1FFFFFFF0, 1, 0,
       std::vector<Field>{{0, "100000000000:"}, {14, "020"}}},
      {"low row of a widened octal window", OCTAL, SIZE_BYTE, counting_bytes(17), 0x1FFFFFFF0, 0x1FFFFFFF0, 0, 0,
       std::vector<Field>{{0, " 77777777760:"}, {14, "000 001 002 003 004 005 006 007"}, {47, "010 011 012 013 014 015 016 017"}}},
      {"decimal address of 13 digits", DECIMAL, SIZE_WORD, {1, 2, 3}, 1LL << 40, 1LL << 40, 0, 0,
       std::vector<Field>{{0, "1099511627776:"}, {15, "00258 00768"}}},
      {"hex address of 12 digits", HEX, SIZE_BYTE, {0x41, 0x42}, 1LL << 44, 1LL << 44, 0, 0,
       std::vector<Field>{{0, "100000000000:"}, {14, "41 42"}, {64, "AB"}}},
      {"float at a decimal address of 12 digits", FLOAT, SIZE_QWORD, Bytes(8, 0), 100000000000, 100000000000, 0, 0,
       std::vector<Field>{{0, "100000000000:"}, {14, "+0.0000000000000000e+00"}}},
      {"binary at a hex address of 12 digits", BINARY, SIZE_WORD, {0x80, 0x01}, 1LL << 44, 1LL << 44, 0, 0,
       std::vector<Field>{{0, "100000000000:"}, {14, "1000000000000001"}}},
      {"ascii at a hex address of 16 digits", ASCII, SIZE_BYTE, {'o', 'k'}, ADDRESS_MOST - 2, ADDRESS_MOST - 2, 0, 0,
       std::vector<Field>{{0, "7FFFFFFFFFFFFFFD:"}, {18, "ok"}}},
#endif
      {"row at the end", HEX, SIZE_BYTE, counting_bytes(32), 0, 0, 2, 0, std::nullopt},
      {"row beyond the end", HEX, SIZE_BYTE, counting_bytes(32), 0, 0, 5, 0, std::nullopt},
      {"empty buffer", HEX, SIZE_BYTE, {}, 0, 0, 0, 0, std::nullopt},
  };
  for (const RowCase& c : cases) {
    // Each case starts from an empty world, so that no buffer or window of the case before takes
    // part.
    data_world_reset();
    BUFFER* bp = make_buffer("b");
    bp->b_header->l_address = c.base;
    // Blocks of 7 bytes fit no unit of 2, 4 or 8, so units and rows run across block ends: the
    // second row of hex bytes, offsets 16 to 31, takes bytes from three blocks. With no bytes the
    // loop does nothing and the buffer stays empty.
    for (size_t at = 0; at < c.bytes.size(); at += 7)
      append_block(bp, Bytes(c.bytes.begin() + static_cast<long>(at),
                             c.bytes.begin() + static_cast<long>(std::min(at + 7, c.bytes.size()))));
    WINDOW* wp = open_window(bp, display_layout(c.type, c.size));
    put_top(wp, c.top);
    wp->w_swap = static_cast<uint8_t>(c.swap);
    const std::optional<std::string> text = formatted(wp, c.row);
    if (!c.shows) {
      EXPECT_FALSE(text) << c.name;
    } else {
      // Stops before the next line, which reads the value and must not do so when there is none.
      ASSERT_TRUE(text) << c.name;
      EXPECT_EQ(*text, row_of(*c.shows)) << c.name;
    }
  }
}

TEST_F(FormatRow, TextRowIsOneLineWithoutAddress) {
  list_append_row("first");
  list_append_row("second");
  WINDOW* wp = open_window(list_buffer, text_layout());
  // Each appended string is a row of its own, however short, whereas the other layouts fill a row
  // from as many blocks as it takes.
  EXPECT_EQ(formatted(wp, 0), row_of({{0, "first"}}));
  EXPECT_EQ(formatted(wp, 1), row_of({{0, "second"}}));
  // A short LINE ends its row: nothing of the next LINE is appended.
  BUFFER* bp = make_buffer("b");
  append_block(bp, {'a', 'b'});
  append_block(bp, {'c', 'd'});
  EXPECT_EQ(formatted(open_window(bp, text_layout()), 0), row_of({{0, "ab"}}));
}

// The byte order belongs to the window and not to the buffer: the bytes 12 34 are 0x1234 = 4660 in
// one window and 0x3412 = 13330 in the other, and formatting one must not disturb the other.
TEST_F(FormatRow, TwoWindowsInOppositeOrders) {
  BUFFER* bp = make_buffer("b", {0x12, 0x34});
  WINDOW* plain = open_window(bp, display_layout(DECIMAL, SIZE_WORD));
  WINDOW* swapped = open_window(bp, display_layout(DECIMAL, SIZE_WORD));
  swapped->w_swap = 1;
  EXPECT_EQ(formatted(plain, 0), row_of({{0, "          0:"}, {13, "04660"}}));
  EXPECT_EQ(formatted(swapped, 0), row_of({{0, "          0:"}, {13, "13330"}}));
}

TEST_F(FormatRow, UnknownTypeIsReportedAndTheRowGoesOn) {
  // A changed copy, so that the shared hex layout stays intact for the other tests. Only the type
  // is unknown; sizes and columns remain valid.
  ROWLAYOUT odd = *hex_byte_layout();
  odd.r_type = 0x90;
  WINDOW* wp = open_window(make_buffer("b", {1, 2}), &odd);

  // Both reports go to the terminal at once.
  forget_sent_messages();
  // The messages are forgotten just before this call, so the list compared below holds only what
  // this one row reports.
  const std::optional<std::string> text = formatted(wp, 0);

  // The row still counts as shown and is filled with blanks, without address or units, so an
  // unknown type cannot leave old text on the screen.
  EXPECT_EQ(text, std::string(ROW_WIDTH, ' '));
  EXPECT_EQ(sent_messages(), (std::vector<std::string>{"ERROR: unknown r_type in display #1",
                                                       "ERROR: unknown r_type in display #2"}));
  // The echo line has room for the latest report only, while the sent messages keep both in their
  // order.
  EXPECT_EQ(echo_line_text(), "ERROR: unknown r_type in display #2");
}

}  // namespace
