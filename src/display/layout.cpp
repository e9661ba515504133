// Row layouts and the formatting of bytes into row text.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "data/data.h"
#include "display/display.h"
#include "windows/window.h"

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

// The address column: 11 characters of address (more when the window's
// addresses need them, address_widening) and a colon.
void put_address(char* text, uint8_t type, address_t address, int digits) {
  char field[40];
  digits = std::clamp(digits, ADDRESS_DIGITS, 30);  // 30: more than any address has
  const auto number = static_cast<unsigned long>(address_number(address));
  switch (type) {
    case HEX: case ASCII: case EBCDIC: case BINARY:
      std::snprintf(field, sizeof field, "%*lX:", digits, number);
      break;
    case OCTAL:
      std::snprintf(field, sizeof field, "%*lo:", digits, number);
      break;
    case DECIMAL: case FLOAT:
      std::snprintf(field, sizeof field, "%*ld:", digits, static_cast<long>(address));
      break;
    case TEXT:
      return;
    default:
      echo_message("ERROR: unknown r_type in display #1");
      return;
  }
  put_field(text, 0, field);
}

// The radix of a layout's address column; 0 for a layout without one.
unsigned address_radix(uint8_t type) {
  switch (type) {
    case HEX: case ASCII: case EBCDIC: case BINARY: return 16;
    case OCTAL: return 8;
    case DECIMAL: case FLOAT: return 10;
    default: return 0;
  }
}

int digits_of(uint64_t value, unsigned radix) {
  int n = 1;
  for (; value >= radix; value /= radix) ++n;
  return n;
}

}  // namespace

int address_widening(const WINDOW* wp) {
  const unsigned radix = address_radix(wp->w_layout->r_type);
  if (radix == 0 || wp->w_buffer == nullptr) return 0;
  // The buffer's last byte has its highest address (an empty buffer: none
  // beyond its base).
  const BUFFER* bp = wp->w_buffer;
  const address_t end = buffer_end_address(bp);
  const address_t last = end > bp->b_header->l_address ? end - 1 : end;
  if (last < 0) return 0;
  const int digits = digits_of(address_number(last), radix);
  return digits > ADDRESS_DIGITS ? digits - ADDRESS_DIGITS : 0;
}

bool format_row(WINDOW* wp, int row) {
  const ROWLAYOUT* layout = wp->w_layout;
  const LINE* lp = wp->w_top_line;
  const address_t address = add_address(position_address(lp, wp->w_top_offset),
                                        static_cast<address_t>(static_cast<uint32_t>(row) * layout->r_bytes));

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

  // A wider address column shifts the units right; they are laid out in a
  // row of twice the width, of which the screen row takes the first part.
  const int widening = address_widening(wp);
  char text[2 * ROW_WIDTH];
  std::memset(text, ' ', sizeof text);
  put_address(text, layout->r_type, address, ADDRESS_DIGITS + widening);
  format_units(scratch, count, text + widening, layout, wp->w_swap);
  std::memcpy(vscreen[vt_row]->v_text, text, ROW_WIDTH);
  vt_col = ROW_WIDTH;
  return true;
}

