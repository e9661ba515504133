// The row layouts: every display and pattern layout a row of one table.
#include <array>

#include "windows/window.h"

// ---- Column tables -----------------------------------------------------------

namespace {

// Entry k is first + step * k, narrowed to a byte, so the last one must stay below 256. The
// highest here is 127, from stepped<128>(0, 1).
template <std::size_t N>
constexpr std::array<uint8_t, N> stepped(int first, int step) {
  // The braces are needed: before C++20 a constexpr function may not leave a variable
  // uninitialised.
  std::array<uint8_t, N> columns{};
  for (std::size_t k = 0; k < N; ++k) columns[k] = static_cast<uint8_t>(first + step * static_cast<int>(k));
  return columns;
}

// The HEX byte row carries the character column from index 16 on.
constexpr std::array<uint8_t, 32> hex_byte_row_columns() {
  // Two digits and a blank make a step of 3, with one more blank after the eighth byte, so 34 is
  // followed by 38 and not 37.
  constexpr uint8_t digits[16] = {13, 16, 19, 22, 25, 28, 31, 34, 38, 41, 44, 47, 50, 53, 56, 59};
  std::array<uint8_t, 32> columns{};
  for (int k = 0; k < 16; ++k) columns[k] = digits[k];
  // Byte k has its digits at index k and its character at index 16 + k: byte 5 shows at columns 28
  // and 68.
  for (int k = 0; k < 16; ++k) columns[16 + k] = static_cast<uint8_t>(63 + k);
  return columns;
}

// Pattern twin of the above: the spare entries put the cursor behind the
// last unit shown.
constexpr std::array<uint8_t, 32> hex_byte_pattern_columns() {
  std::array<uint8_t, 32> columns{};
  // The 27 regular entries end at 3 * 26 = 78; the others all stay at 80.
  for (int k = 0; k < 27; ++k) columns[k] = static_cast<uint8_t>(3 * k);
  for (int k = 27; k < 32; ++k) columns[k] = 80;
  return columns;
}

// Display rows: data from column 13, behind the address column.
constexpr auto text_cols = stepped<128>(0, 1);
constexpr auto char_row_cols = stepped<64>(13, 1);
// Three digits and a blank make a step of 4, with one more blank in the middle: 41 is followed by
// 46. DECIMAL bytes share this table, being three characters wide too.
constexpr uint8_t octal_byte_cols[] = {13, 17, 21, 25, 29, 33, 37, 41, 46, 50, 54, 58, 62, 66, 70, 74};
constexpr uint8_t octal_word_cols[] = {13, 20, 27, 34, 42, 49, 56, 63};
constexpr uint8_t octal_dword_cols[] = {13, 25, 38, 50};
constexpr uint8_t decimal_word_cols[] = {13, 19, 25, 31, 38, 44, 50, 56};
constexpr uint8_t decimal_dword_cols[] = {13, 24, 36, 47};
constexpr uint8_t float_cols[] = {13, 45};
constexpr auto hex_byte_cols = hex_byte_row_columns();
constexpr uint8_t hex_word_cols[] = {13, 18, 23, 28, 34, 39, 44, 49};
constexpr uint8_t hex_dword_cols[] = {13, 22, 32, 41};
constexpr uint8_t binary_byte_cols[] = {13, 22, 32, 41};
// These units stand evenly, 17 apart, with no wider gap in the middle; the last covers columns 64
// to 79.
constexpr uint8_t binary_word_cols[] = {13, 30, 47, 64};
constexpr uint8_t binary_dword_cols[] = {13, 46};

// Pattern rows: columns count from the start of the pattern text.
constexpr auto char_pat_cols = stepped<80>(0, 1);
// The step is the unit's characters plus one blank, without the wider gap of the display rows:
// unit 8 is at 32 here, but 46 - 13 = 33 columns into a display row.
constexpr auto octal_byte_pat_cols = stepped<21>(0, 4);
constexpr auto octal_word_pat_cols = stepped<12>(0, 7);
constexpr auto octal_dword_pat_cols = stepped<7>(0, 12);
constexpr auto decimal_word_pat_cols = stepped<14>(0, 6);
constexpr auto decimal_dword_pat_cols = stepped<8>(0, 11);
constexpr uint8_t float_pat_cols[] = {0, 30};
constexpr auto hex_byte_pat_cols = hex_byte_pattern_columns();
constexpr auto hex_word_pat_cols = stepped<16>(0, 5);
constexpr auto hex_dword_pat_cols = stepped<9>(0, 9);  // also the BINARY byte pattern
constexpr uint8_t binary_word_pat_cols[] = {0, 17, 34, 51, 68};
constexpr uint8_t binary_dword_pat_cols[] = {0, 33};

// ---- The layouts -------------------------------------------------------------

constexpr int PAIRED_LAYOUTS = 15;

// Fields: type, size, units, bytes, align, unit bytes, chars, flag, unit
// conversion, long conversion, int conversion, columns, twin.
ROWLAYOUT text_row = {TEXT, SIZE_BYTE, 128, 128, 128, 1, 1, 0, "%c", "%lX", "%X", text_cols.data(), nullptr};

// In each row units times unit bytes gives bytes, and size is unit bytes minus one. The order
// counts: pattern_rows pairs with it by index and HEX_BYTE_INDEX points into it. The rows are not
// const because link_layouts fills in the twins.
ROWLAYOUT display_rows[PAIRED_LAYOUTS] = {
    {ASCII, SIZE_BYTE, 64, 64, 64, 1, 1, 0, "%c", "%lX", "%X", char_row_cols.data(), nullptr},
    {EBCDIC, SIZE_BYTE, 64, 64, 64, 1, 1, 0, "%c", "%lX", "%X", char_row_cols.data(), nullptr},
    {OCTAL, SIZE_BYTE, 16, 16, 16, 1, 3, 1, "%o", "%lo", "%o", octal_byte_cols, nullptr},
    {OCTAL, SIZE_WORD, 8, 16, 16, 2, 6, 1, "%o", "%lo", "%o", octal_word_cols, nullptr},
    {OCTAL, SIZE_DWORD, 4, 16, 16, 4, 11, 1, "%lo", "%lo", "%o", octal_dword_cols, nullptr},
    {DECIMAL, SIZE_BYTE, 16, 16, 16, 1, 3, 1, "%u", "%lu", "%u", octal_byte_cols, nullptr},
    {DECIMAL, SIZE_WORD, 8, 16, 16, 2, 5, 1, "%u", "%lu", "%u", decimal_word_cols, nullptr},
    {DECIMAL, SIZE_DWORD, 4, 16, 16, 4, 10, 1, "%lu", "%lu", "%u", decimal_dword_cols, nullptr},
    {FLOAT, SIZE_QWORD, 2, 16, 16, 8, 24, 1, "%e", "%lu", "%u", float_cols, nullptr},
    {HEX, SIZE_BYTE, 16, 16, 16, 1, 2, 1, "%X", "%lX", "%X", hex_byte_cols.data(), nullptr},
    {HEX, SIZE_WORD, 8, 16, 16, 2, 4, 1, "%X", "%lX", "%X", hex_word_cols, nullptr},
    {HEX, SIZE_DWORD, 4, 16, 16, 4, 8, 1, "%lX", "%lX", "%X", hex_dword_cols, nullptr},
    {BINARY, SIZE_BYTE, 4, 4, 4, 1, 8, 0, "%X", "%lX", "%X", binary_byte_cols, nullptr},
    {BINARY, SIZE_WORD, 4, 8, 8, 2, 16, 0, "%X", "%lX", "%X", binary_word_cols, nullptr},
    {BINARY, SIZE_DWORD, 2, 8, 8, 4, 32, 0, "%lX", "%lX", "%X", binary_dword_cols, nullptr},
};

// pattern_rows[i] is the twin of display_rows[i].
ROWLAYOUT pattern_rows[PAIRED_LAYOUTS] = {
    {ASCII, SIZE_BYTE, 32, 32, 1, 1, 1, 0, "%c", "%lX", "%X", char_pat_cols.data(), nullptr},
    {EBCDIC, SIZE_BYTE, 32, 32, 1, 1, 1, 0, "%c", "%lX", "%X", char_pat_cols.data(), nullptr},
    {OCTAL, SIZE_BYTE, 8, 8, 1, 1, 3, 1, "%o", "%lo", "%o", octal_byte_pat_cols.data(), nullptr},
    {OCTAL, SIZE_WORD, 4, 8, 2, 2, 6, 1, "%o", "%lo", "%o", octal_word_pat_cols.data(), nullptr},
    {OCTAL, SIZE_DWORD, 2, 8, 4, 4, 11, 1, "%lo", "%lo", "%o", octal_dword_pat_cols.data(), nullptr},
    {DECIMAL, SIZE_BYTE, 8, 8, 1, 1, 3, 1, "%u", "%lu", "%u", octal_byte_pat_cols.data(), nullptr},
    {DECIMAL, SIZE_WORD, 4, 8, 2, 2, 5, 1, "%u", "%lu", "%u", decimal_word_pat_cols.data(), nullptr},
    {DECIMAL, SIZE_DWORD, 4, 16, 4, 4, 10, 1, "%lu", "%lu", "%u", decimal_dword_pat_cols.data(), nullptr},
    {FLOAT, SIZE_QWORD, 2, 16, 4, 8, 22, 1, "%e", "%lu", "%u", float_pat_cols, nullptr},
    {HEX, SIZE_BYTE, 8, 8, 1, 1, 2, 1, "%X", "%lX", "%X", hex_byte_pat_cols.data(), nullptr},
    {HEX, SIZE_WORD, 8, 16, 2, 2, 4, 1, "%X", "%lX", "%X", hex_word_pat_cols.data(), nullptr},
    {HEX, SIZE_DWORD, 4, 16, 4, 4, 8, 1, "%lX", "%lX", "%X", hex_dword_pat_cols.data(), nullptr},
    {BINARY, SIZE_BYTE, 4, 4, 1, 1, 8, 0, "%X", "%lX", "%X", hex_dword_pat_cols.data(), nullptr},
    {BINARY, SIZE_WORD, 2, 4, 2, 2, 16, 0, "%X", "%lX", "%X", binary_word_pat_cols, nullptr},
    {BINARY, SIZE_DWORD, 1, 4, 4, 4, 32, 0, "%lX", "%lX", "%X", binary_dword_pat_cols, nullptr},
};

// Two character rows, three OCTAL, three DECIMAL and one FLOAT come first, at 0 to 8. A row added
// or moved before HEX bytes changes this number.
constexpr int HEX_BYTE_INDEX = 9;

}  // namespace

// Has to run before r_twin is followed, as the tables start with null there. Running it again sets
// the same pointers.
void link_layouts() {
  for (int i = 0; i < PAIRED_LAYOUTS; ++i) {
    // Twins share type and size but not always the row length: OCTAL bytes have 16 to a display
    // row and 8 to a pattern row.
    display_rows[i].r_twin = &pattern_rows[i];
    pattern_rows[i].r_twin = &display_rows[i];
  }
  // TEXT has no pattern layout, so it is its own twin and r_twin is not null here either.
  text_row.r_twin = &text_row;
}

// Finds display layouts only; a pattern layout is reached through r_twin. A pair without a row,
// such as HEX with SIZE_QWORD, gives null.
const ROWLAYOUT* display_layout(int type, int size) {
  if (type == TEXT && size == SIZE_BYTE) return &text_row;
  for (const ROWLAYOUT& layout : display_rows)
    if (layout.r_type == type && layout.r_size == size) return &layout;
  return nullptr;
}

const ROWLAYOUT* text_layout() { return &text_row; }

// Twins have the same type and size, so those fields cannot tell them apart; the test asks whether
// the pointer lies within pattern_rows.
bool is_pattern_layout(const ROWLAYOUT* layout) {
  return layout >= pattern_rows && layout < pattern_rows + PAIRED_LAYOUTS;
}

// The same pointer that display_layout(HEX, SIZE_BYTE) finds, without the search.
const ROWLAYOUT* hex_byte_layout() { return &display_rows[HEX_BYTE_INDEX]; }

// "At %s, 50%%" with "%lX" becomes "At %lX, 50%%", itself a format for a later printf. out_size
// counts the closing null, and out must have room for the whole result if the format is to stay
// whole. With a size of 0 or less nothing is written.
void radix_format(char* out, int out_size, const char* templ, const char* conversion) {
  if (out_size <= 0) return;
  int n = 0;
  auto put = [&](char c) {
    // Characters past out_size - 1 are dropped, which keeps a place for the null written at the
    // end.
    if (n < out_size - 1) out[n++] = c;
  };
  for (const char* p = templ; *p != '\0'; ++p) {
    // Looking at p[1] stays inside the string: p[0] is not the null, so p[1] is at worst the null
    // itself.
    if (p[0] == '%' && p[1] == 's') {
      for (const char* c = conversion; *c != '\0'; ++c) put(*c);
      ++p;
    } else if (p[0] == '%' && p[1] == '%') {  // a literal percent sign stays one
      // Both signs are copied because the later printf turns the pair into one. Taking them as a
      // pair also keeps the "%s" inside "%%s" from being replaced.
      put('%');
      put('%');
      ++p;
    } else {
      // Other conversions, such as "%d", pass through unchanged.
      put(*p);
    }
  }
  out[n] = '\0';
}
