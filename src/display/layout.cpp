// Row layouts and the formatting of bytes into row text.
#include <array>
#include <cstdio>
#include <cstring>

#include "data/data.h"
#include "display/display.h"
#include "windows/window.h"

// ---- Column tables -----------------------------------------------------------

namespace {

template <std::size_t N>
constexpr std::array<uint8_t, N> stepped(int first, int step) {
  std::array<uint8_t, N> columns{};
  for (std::size_t k = 0; k < N; ++k) columns[k] = static_cast<uint8_t>(first + step * static_cast<int>(k));
  return columns;
}

// The HEX byte row carries the character column from index 16 on.
constexpr std::array<uint8_t, 32> hex_byte_row_columns() {
  constexpr uint8_t digits[16] = {13, 16, 19, 22, 25, 28, 31, 34, 38, 41, 44, 47, 50, 53, 56, 59};
  std::array<uint8_t, 32> columns{};
  for (int k = 0; k < 16; ++k) columns[k] = digits[k];
  for (int k = 0; k < 16; ++k) columns[16 + k] = static_cast<uint8_t>(63 + k);
  return columns;
}

// Pattern twin of the above: the spare entries put the cursor behind the
// last unit shown.
constexpr std::array<uint8_t, 32> hex_byte_pattern_columns() {
  std::array<uint8_t, 32> columns{};
  for (int k = 0; k < 27; ++k) columns[k] = static_cast<uint8_t>(3 * k);
  for (int k = 27; k < 32; ++k) columns[k] = 80;
  return columns;
}

// Display rows: data from column 13, behind the address column.
constexpr auto text_cols = stepped<128>(0, 1);
constexpr auto char_row_cols = stepped<64>(13, 1);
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
constexpr uint8_t binary_word_cols[] = {13, 30, 47, 64};
constexpr uint8_t binary_dword_cols[] = {13, 46};

// Pattern rows: columns count from the start of the pattern text.
constexpr auto char_pat_cols = stepped<80>(0, 1);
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

constexpr int HEX_BYTE_INDEX = 9;

}  // namespace

// clang-format off
const uint8_t ebcdic_table[256] = {
    '.', '.', '.', '.', '.', '.', '.', '.', '.', '.', '.', '.', '.', '.', '.', '.',  // 00
    '.', '.', '.', '.', '.', '.', '.', '.', '.', '.', '.', '.', '.', '.', '.', '.',  // 10
    '.', '.', '.', '.', '.', '.', '.', '.', '.', '.', '.', '.', '.', '.', '.', '.',  // 20
    '.', '.', '.', '.', '.', '.', '.', '.', '.', '.', '.', '.', '.', '.', '.', '.',  // 30
    ' ', '.', '.', '.', '.', '.', '.', '.', '.', '.', '.', '.', '<', '(', '+', '.',  // 40
    '&', '.', '.', '.', '.', '.', '.', '.', '.', '.', '!', '$', '*', ')', ';', '^',  // 50
    '-', '/', '.', '.', '.', '.', '.', '.', '.', '.', '|', '.', '%', '_', '>', '?',  // 60
    '.', '.', '.', '.', '.', '\'', '.', '.', '.', '`', ':', '#', '@', ',', '=', '"',  // 70
    '.', 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', '.', '.', '.', '.', '.', '.',  // 80
    '.', 'j', 'k', 'l', 'm', 'n', 'o', 'p', 'q', 'r', '.', '.', '.', '.', '.', '.',  // 90
    '.', '~', 's', 't', 'u', 'v', 'w', 'x', 'y', 'z', '.', '.', '.', '.', '.', '.',  // A0
    '.', '.', '.', '.', '.', '.', '.', '.', '.', '.', '.', '.', '.', '.', '.', '.',  // B0
    '{', 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', '.', '.', '.', '.', '.', '.',  // C0
    '}', 'J', 'K', 'L', 'M', 'N', 'O', 'P', 'Q', 'R', '.', '.', '.', '.', '.', '.',  // D0
    '\\', '.', 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z', '.', '.', '.', '.', '.', '.',  // E0
    '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '.', '.', '.', '.', '.', '.',  // F0
};
// clang-format on

void link_layouts() {
  for (int i = 0; i < PAIRED_LAYOUTS; ++i) {
    display_rows[i].r_twin = &pattern_rows[i];
    pattern_rows[i].r_twin = &display_rows[i];
  }
  text_row.r_twin = &text_row;
}

const ROWLAYOUT* display_layout(int type, int size) {
  if (type == TEXT && size == SIZE_BYTE) return &text_row;
  for (const ROWLAYOUT& layout : display_rows)
    if (layout.r_type == type && layout.r_size == size) return &layout;
  return nullptr;
}

const ROWLAYOUT* text_layout() { return &text_row; }

const ROWLAYOUT* hex_byte_layout() { return &display_rows[HEX_BYTE_INDEX]; }

// ---- Unit decoding -----------------------------------------------------------

uint16_t decode_word(const uint8_t* bytes, int order) {
  if (order != 0) return static_cast<uint16_t>(bytes[1] << 8 | bytes[0]);
  return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
}

uint32_t decode_dword(const uint8_t* bytes, int order) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value = value << 8 | bytes[order != 0 ? 3 - i : i];
  return value;
}

double decode_double(const uint8_t* bytes, int order) {
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits = bits << 8 | bytes[order != 0 ? 7 - i : i];
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// ---- Formatting --------------------------------------------------------------

namespace {

char shown_char(uint8_t byte) { return byte >= 0x20 && byte <= 0x7E ? static_cast<char>(byte) : '.'; }

// Puts a converted number into the row. The blank behind it stands where
// the conversion's terminating NUL would land, so it clears the same cell.
void put_field(char* text, int column, const char* field) {
  for (; *field != '\0' && column < ROW_WIDTH; ++field) text[column++] = *field;
  if (column < ROW_WIDTH) text[column] = ' ';
}

void put_bits(char* text, int column, uint32_t value, int bits) {
  char field[33];
  for (int i = 0; i < bits; ++i) field[i] = (value >> (bits - 1 - i) & 1) != 0 ? '1' : '0';
  field[bits] = '\0';
  put_field(text, column, field);
}

// One unit of a radix layout, already decoded to its value.
void put_number(char* text, int column, uint8_t type, uint8_t size, uint32_t value) {
  char field[40];
  const unsigned long v = value;
  switch (type) {
    case OCTAL:
      if (size == SIZE_BYTE) std::snprintf(field, sizeof field, "%03lo", v);
      else if (size == SIZE_WORD) std::snprintf(field, sizeof field, "%06lo", v);
      else std::snprintf(field, sizeof field, "%011lo", v);
      break;
    case DECIMAL:
      if (size == SIZE_BYTE) std::snprintf(field, sizeof field, "%03lu", v);
      else if (size == SIZE_WORD) std::snprintf(field, sizeof field, "%05lu", v);
      else std::snprintf(field, sizeof field, "%010lu", v);
      break;
    case HEX:
      if (size == SIZE_BYTE) std::snprintf(field, sizeof field, "%02lX", v);
      else if (size == SIZE_WORD) std::snprintf(field, sizeof field, "%04lX", v);
      else std::snprintf(field, sizeof field, "%08lX", v);
      break;
    default:  // BINARY
      put_bits(text, column, value, 8 * (size + 1));
      return;
  }
  put_field(text, column, field);
}

bool known_type(uint8_t type) {
  switch (type) {
    case ASCII: case OCTAL: case DECIMAL: case HEX: case BINARY: case EBCDIC: case TEXT: case FLOAT:
      return true;
    default:
      return false;
  }
}

}  // namespace

void format_units(const uint8_t* bytes, int count, char* text, const ROWLAYOUT* layout, int order) {
  const uint8_t type = layout->r_type;
  if (!known_type(type)) {
    echo_message("ERROR: unknown r_type in display #2");
    return;
  }
  // No layout's column table reaches past one row's worth of bytes.
  if (count > layout->r_bytes) count = layout->r_bytes;
  const uint8_t* columns = layout->r_columns;

  if (type == TEXT) {
    // The buffer list: names as every message shows them, each byte in its
    // visible form, cut at the row's end.
    int column = columns[0];
    char form[VISIBLE_FORM_MAX];
    for (int i = 0; i < count && column < ROW_WIDTH; ++i) {
      const int n = visible_form(bytes[i], form);
      for (int k = 0; k < n && column < ROW_WIDTH; ++k) text[column++] = form[k];
    }
    return;
  }
  if (type == ASCII || type == EBCDIC) {
    for (int i = 0; i < count && columns[0] + i < ROW_WIDTH; ++i)
      text[columns[0] + i] = static_cast<char>(type == EBCDIC ? ebcdic_table[bytes[i]] : shown_char(bytes[i]));
    return;
  }

  const uint8_t size = layout->r_size;
  if (type != FLOAT && size != SIZE_BYTE && size != SIZE_WORD && size != SIZE_DWORD) return;
  const int unit_bytes = layout->r_unit_bytes;

  for (int k = 0; k * unit_bytes < count; ++k) {
    // A unit cut short by the end of the data counts its missing bytes as zero.
    uint8_t unit[8] = {};
    const int have = count - k * unit_bytes < unit_bytes ? count - k * unit_bytes : unit_bytes;
    std::memcpy(unit, bytes + k * unit_bytes, static_cast<std::size_t>(have));

    if (type == FLOAT) {
      char field[40];
      std::snprintf(field, sizeof field, "%+1.16e", decode_double(unit, order));
      put_field(text, columns[k], field);
      continue;
    }
    if (type == HEX && size == SIZE_BYTE) text[columns[16 + k]] = shown_char(unit[0]);
    uint32_t value = unit[0];
    if (size == SIZE_WORD) value = decode_word(unit, order);
    else if (size == SIZE_DWORD) value = decode_dword(unit, order);
    put_number(text, columns[k], type, size, value);
  }
}

int gather_row_bytes(const WINDOW* wp, const LINE* lp, offset_t offset, uint8_t* out, int count) {
  // A TEXT row is one LINE of the buffer list, so it never runs on.
  const bool one_line = wp->w_layout->r_type == TEXT;
  int copied = 0;
  while (copied < count && !is_header(lp)) {
    int take = offset < lp->l_used ? static_cast<int>(lp->l_used - offset) : 0;
    if (take > count - copied) take = count - copied;
    std::memcpy(out + copied, lp->l_data + offset, static_cast<std::size_t>(take));
    copied += take;
    if (one_line) break;
    lp = lp->l_next;
    offset = 0;
  }
  std::memset(out + copied, 0, static_cast<std::size_t>(count - copied));
  return copied;
}

namespace {

// The address column: 11 characters of address and a colon.
void put_address(char* text, uint8_t type, address_t address) {
  char field[24];
  switch (type) {
    case HEX: case ASCII: case EBCDIC: case BINARY:
      std::snprintf(field, sizeof field, "%11lX:", static_cast<unsigned long>(static_cast<uint32_t>(address)));
      break;
    case OCTAL:
      std::snprintf(field, sizeof field, "%11lo:", static_cast<unsigned long>(static_cast<uint32_t>(address)));
      break;
    case DECIMAL: case FLOAT:
      std::snprintf(field, sizeof field, "%11ld:", static_cast<long>(address));
      break;
    case TEXT:
      return;
    default:
      echo_message("ERROR: unknown r_type in display #1");
      return;
  }
  put_field(text, 0, field);
}

}  // namespace

bool format_row(WINDOW* wp, int row) {
  const ROWLAYOUT* layout = wp->w_layout;
  const LINE* lp = wp->w_top_line;
  const address_t address = add_address(position_address(lp, wp->w_top_offset),
                                        static_cast<int32_t>(static_cast<uint32_t>(row) * layout->r_bytes));

  // Find the LINE holding the row's first byte, walking from the top line.
  for (;;) {
    if (address < lp->l_address) lp = lp->l_prev;
    else if (static_cast<int64_t>(address) - lp->l_address >= lp->l_used) lp = lp->l_next;
    else break;
    if (is_header(lp)) return false;
  }

  uint8_t scratch[128];
  const auto offset = static_cast<offset_t>(address - lp->l_address);
  const int count = gather_row_bytes(wp, lp, offset, scratch, layout->r_bytes);

  char* text = vscreen[vt_row]->v_text;
  std::memset(text, ' ', ROW_WIDTH);
  put_address(text, layout->r_type, address);
  format_units(scratch, count, text, layout, wp->w_swap);
  vt_col = ROW_WIDTH;
  return true;
}

void radix_format(char* out, int out_size, const char* templ, const char* conversion) {
  if (out_size <= 0) return;
  int n = 0;
  auto put = [&](char c) {
    if (n < out_size - 1) out[n++] = c;
  };
  for (const char* p = templ; *p != '\0'; ++p) {
    if (p[0] == '%' && p[1] == 's') {
      for (const char* c = conversion; *c != '\0'; ++c) put(*c);
      ++p;
    } else if (p[0] == '%' && p[1] == '%') {  // a literal percent sign stays one
      put('%');
      put('%');
      ++p;
    } else {
      put(*p);
    }
  }
  out[n] = '\0';
}
