// Data entry and deletion: typed keys become bytes in the window's display
// type; zero units, literal bytes, unit swaps, the insert/overwrite switch,
// and deletions by byte and by unit with their save-buffer chaining.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "buffers/buffers.h"
#include "core/core.h"
#include "data/data.h"
#include "display/display.h"
#include "edit/edit.h"
#include "terminal/terminal.h"
#include "windows/window.h"

namespace {

// ---- The unit under the cursor -----------------------------------------------

// Overwriting a byte of a file stretch gives it a block of its own, so a
// cursor is noted by its address while a unit is edited.

// Appends the zero bytes the unit under the cursor lacks at the end of the
// buffer, and puts the cursor back on the unit. False when the buffer
// refused the bytes (size-locked): the unit then stays short.
bool complete_unit(WINDOW* wp) {
  const address_t end = buffer_end_address(wp->w_buffer);
  const address_t cur = cursor_address(wp);
  const int64_t needed = static_cast<int64_t>(cur) + wp->w_layout->r_unit_bytes - end;
  if (needed <= 0) return true;
  buffer_changed(UPD_ALL);
  move_pos(wp, end, MOVE_CURSOR | MOVE_UNALIGNED | MOVE_ABSOLUTE);
  const bool inserted = insert_bytes(static_cast<blocksize_t>(needed), 0);
  move_pos(wp, cur, MOVE_CURSOR | MOVE_ALIGNED | MOVE_ABSOLUTE);
  return inserted;
}

// Byte j of the unit that starts at the cursor: clears the bits of `clear`
// and sets those of `set`. A byte past the end of the buffer (a unit that
// could not be completed) is left alone and gives false. The cursor ends
// where it started.
bool change_unit_byte(WINDOW* wp, int j, uint8_t clear, uint8_t set) {
  const address_t start = cursor_address(wp);
  bool exists = move_pos(wp, j, MOVE_CURSOR | MOVE_UNALIGNED | MOVE_RELATIVE);
  if (exists) {
    const uint8_t old = wp->w_dot_line->l_data[wp->w_dot_offset];
    overwrite_bytes(1, static_cast<uint8_t>((old & ~clear) | set));
  }
  move_pos(wp, start, MOVE_CURSOR | MOVE_UNALIGNED | MOVE_ABSOLUTE);
  return exists;
}

// ---- ins-self by display type ------------------------------------------------

int index_from_left(const WINDOW* wp) { return wp->w_unit_char; }

int index_from_right(const WINDOW* wp) { return wp->w_layout->r_chars - 1 - wp->w_unit_char; }

// The byte of the unit that holds the cursor's digit, for digits of
// chars_per_byte to a byte: counted from the right when the first byte is
// the least significant.
int digit_byte(const WINDOW* wp, int chars_per_byte) {
  const int index = wp->w_swap ? index_from_right(wp) : index_from_left(wp);
  return index / chars_per_byte;
}

int hex_value(int ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  return -1;
}

// Each numeric type returns true when the digit was taken (the cursor then
// steps on), false after a bad key; *result is the command's result then.
// A unit that could not be completed (a size-locked buffer) takes only the
// digits whose bits lie in bytes it has; the others fail without a change,
// after the refused insertion has said why.

bool enter_hex(WINDOW* wp, int ch, int key, int* result) {
  const int digit = hex_value(ch);
  if (digit < 0) {
    report_unbound_key(key);
    *result = CMD_FAIL;
    return false;
  }
  complete_unit(wp);
  const int j = digit_byte(wp, 2);
  const bool low = index_from_left(wp) % 2 != 0;
  if (!change_unit_byte(wp, j, low ? 0x0F : 0xF0, static_cast<uint8_t>(low ? digit : digit << 4))) {
    *result = CMD_FAIL;
    return false;
  }
  return true;
}

bool enter_binary(WINDOW* wp, int ch, int key, int* result) {
  if (ch != '0' && ch != '1') {
    report_unbound_key(key);
    *result = CMD_FAIL;
    return false;
  }
  const int j = digit_byte(wp, 8);
  complete_unit(wp);
  const auto bit = static_cast<uint8_t>(1u << (index_from_right(wp) % 8));
  if (!change_unit_byte(wp, j, bit, ch == '1' ? bit : 0)) {
    *result = CMD_FAIL;
    return false;
  }
  return true;
}

bool enter_octal(WINDOW* wp, int ch, int key, int* result) {
  const ROWLAYOUT* layout = wp->w_layout;
  // The first digit of a unit holds only the bits left over above the others.
  const int highest = index_from_left(wp) != 0 ? '7' : layout->r_size == SIZE_WORD ? '1' : '3';
  if (ch < '0' || ch > highest) {
    report_unbound_key(key);
    *result = CMD_FAIL;
    return false;
  }
  const int shift = 3 * index_from_right(wp);
  uint32_t value = static_cast<uint32_t>(ch - '0') << shift;
  uint32_t mask = 7u << shift;
  complete_unit(wp);
  // The low 8 bits belong to the least significant byte: the first one when
  // swapped, else the last.
  const int u = layout->r_unit_bytes;
  bool changed = false;
  for (int i = 0; i < u; ++i) {
    const int j = wp->w_swap ? i : u - 1 - i;
    if ((mask & 0xFF) != 0 &&
        change_unit_byte(wp, j, static_cast<uint8_t>(mask & 0xFF), static_cast<uint8_t>(value & 0xFF)))
      changed = true;
    mask >>= 8;
    value >>= 8;
  }
  if (!changed) *result = CMD_FAIL;
  return changed;
}

void encode_unit(uint8_t* bytes, int size, uint32_t value, int order) {
  const int n = size + 1;
  for (int i = 0; i < n; ++i) {
    const auto b = static_cast<uint8_t>(value >> (8 * (n - 1 - i)));  // most significant first
    bytes[order != 0 ? n - 1 - i : i] = b;
  }
}

bool enter_decimal(WINDOW* wp, int ch, int key, int* result) {
  const ROWLAYOUT* layout = wp->w_layout;
  complete_unit(wp);
  uint8_t image[4] = {};
  const int u = layout->r_unit_bytes < 4 ? layout->r_unit_bytes : 4;
  // A unit that could not be completed reads with its missing bytes as zero,
  // as its row shows it, and only its present bytes are written back.
  const int present = gather_row_bytes(wp, wp->w_dot_line, wp->w_dot_offset, image, u);
  if (present == 0) {
    *result = CMD_FAIL;
    return false;
  }

  char text[16];
  const char* limit;
  switch (layout->r_size) {
    case SIZE_BYTE:
      std::snprintf(text, sizeof text, "%03u", static_cast<unsigned>(image[0]));
      limit = "255";
      break;
    case SIZE_WORD:
      std::snprintf(text, sizeof text, "%05u", static_cast<unsigned>(decode_word(image, wp->w_swap)));
      limit = "65535";
      break;
    case SIZE_DWORD:
      std::snprintf(text, sizeof text, "%010lu", static_cast<unsigned long>(decode_dword(image, wp->w_swap)));
      limit = "4294967295";
      break;
    default:
      echo_message("ERROR: unknown r_size in random #2");
      return true;
  }
  const int at = index_from_left(wp);
  if (at >= static_cast<int>(std::strlen(text))) return true;
  text[at] = static_cast<char>(ch);
  // Same width, so comparing the texts compares the digits from the left.
  if (ch < '0' || ch > '9' || std::strcmp(text, limit) > 0) {
    report_unbound_key(key);
    *result = CMD_OK;
    return false;
  }
  const auto value = static_cast<uint32_t>(std::strtoul(text, nullptr, 10));
  encode_unit(image, layout->r_size, value, wp->w_swap);
  const address_t start = cursor_address(wp);
  for (int i = 0; i < present; ++i) overwrite_bytes(1, image[i]);
  move_pos(wp, start, MOVE_CURSOR | MOVE_UNALIGNED | MOVE_ABSOLUTE);
  return true;
}

// ASCII and EBCDIC: whole characters, inserted or written over.
void enter_character(WINDOW* wp, uint8_t ch, arg_t n) {
  const bool at_end = cursor_address(wp) >= buffer_end_address(wp->w_buffer);
  if (insert_mode || at_end)
    insert_bytes(static_cast<blocksize_t>(n), ch);
  else
    overwrite_bytes(static_cast<uint32_t>(n), ch);
}

uint8_t ebcdic_code(const WINDOW* wp, uint8_t ch) {
  for (int i = 0; i < 256; ++i)
    if (ebcdic_table[i] == ch) return static_cast<uint8_t>(i);
  char format[80];
  radix_format(format, sizeof format, "ERROR: Character %s not found in EBCDIC table", wp->w_layout->r_int_fmt);
  char text[96];
  std::snprintf(text, sizeof text, format, static_cast<unsigned>(ch));
  echo_message(text);
  return 0x00;
}

// The typed character: the key's low byte, or the control character of a
// Ctl- key.
uint8_t typed_char(int key) {
  const int low = key & 0xFF;
  if ((key & KEY_CTRL) && low >= '@' && low <= '_') return static_cast<uint8_t>(low - '@');
  return static_cast<uint8_t>(low);
}

// ---- Deletions ---------------------------------------------------------------

// A deletion that saves its bytes starts the save buffer afresh unless the
// previous command was one too.
void chain_kill() {
  if (!(last_command_flags & CFLAG_KILL)) buffer_clear(save_buffer);
  this_command_flags |= CFLAG_KILL;
}

int deletion_result(bool ok) { return ok ? CMD_OK : CMD_FAIL; }

// Counts are 64-bit so that negating the most negative argument of either
// program gives a real count.
int delete_chars_forw(int has_arg, int64_t n);
int delete_chars_back(int has_arg, int64_t n);

int delete_chars_forw(int has_arg, int64_t n) {
  if (n < 0) return delete_chars_back(has_arg, -n);
  WINDOW* wp = current_window;
  if (wp->w_layout->r_size != SIZE_BYTE) return CMD_FAIL;
  if (has_arg) chain_kill();
  bool ok = true;
  if (n > 0) ok = delete_bytes(n > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(n), has_arg != 0);
  wp->w_unit_char = 0;
  return deletion_result(ok);
}

int delete_chars_back(int has_arg, int64_t n) {
  if (n < 0) return delete_chars_forw(has_arg, -n);
  WINDOW* wp = current_window;
  if (wp->w_layout->r_size != SIZE_BYTE) return CMD_FAIL;
  const uint8_t unit_char = wp->w_unit_char;
  wp->w_unit_char = 0;
  // From index 0, a unit's worth of characters back is one byte back.
  const auto chars = static_cast<arg_t>(wp->w_layout->r_chars);
  int moved = CMD_OK;
  for (int64_t i = 0; i < n && moved == CMD_OK; ++i) moved = move_back_char(0, chars, KEY_NONE);
  if (moved != CMD_OK) {
    wp->w_unit_char = unit_char;
    return moved;
  }
  if (has_arg) chain_kill();
  bool ok = true;
  if (n > 0) ok = delete_bytes(n > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(n), has_arg != 0);
  wp->w_unit_char = unit_char;
  return deletion_result(ok);
}

// insert_bytes takes a 16-bit count in quib16; longer runs go in pieces that
// leave room for a block's spare bytes.
constexpr uint32_t INSERT_PIECE = BLOCK_SIZE_MAX == 0xFFFF ? 0x4000 : 0x40000000;

bool insert_zeros(uint64_t count) {
  while (count > 0) {
    const uint64_t piece = count < INSERT_PIECE ? count : INSERT_PIECE;
    if (!insert_bytes(static_cast<blocksize_t>(piece), 0)) return false;
    count -= piece;
  }
  return true;
}

}  // namespace

int ins_self(int, arg_t arg, int key) {
  if (arg < 0) {
    term_beep();
    return CMD_FAIL;
  }
  if (arg == 0) {
    term_beep();
    return CMD_OK;
  }
  WINDOW* wp = current_window;
  uint8_t ch = typed_char(key);
  // Where the last update left the terminal's cursor: a cursor that ends up
  // further left has wrapped to another row.
  const int column_before = term_cursor_col;

  int result = CMD_OK;
  bool digit_taken = false;
  POSITION unit_start{};
  switch (wp->w_layout->r_type) {
    case EBCDIC:
      ch = ebcdic_code(wp, ch);
      [[fallthrough]];
    case ASCII:
      enter_character(wp, ch, arg);
      break;
    case HEX:
      digit_taken = enter_hex(wp, ch, key, &result);
      unit_start = cursor_of(wp);
      break;
    case BINARY:
      digit_taken = enter_binary(wp, ch, key, &result);
      unit_start = cursor_of(wp);
      break;
    case OCTAL:
      digit_taken = enter_octal(wp, ch, key, &result);
      unit_start = cursor_of(wp);
      break;
    case DECIMAL:
      digit_taken = enter_decimal(wp, ch, key, &result);
      unit_start = cursor_of(wp);
      break;
    case FLOAT:
      echo_message("ERROR: Cannot edit floating point display.");
      return CMD_FAIL;
    default:
      echo_message("ERROR: unknown r_type in random #3");
      break;
  }
  const uint8_t type = wp->w_layout->r_type;
  const bool numeric = type == HEX || type == BINARY || type == OCTAL || type == DECIMAL;
  if (numeric) {
    if (!digit_taken) return result;
    set_cursor(wp, unit_start);
    move_forw_char(0, 1, KEY_NONE);
  }
  buffer_changed(cursor_column(wp) < column_before ? UPD_ALL : UPD_LINE);
  return CMD_OK;
}

int insert_unit(int, arg_t arg, int) {
  // A negative count inserts nothing, like a zero one, but says it failed.
  if (arg < 0) return CMD_FAIL;
  if (arg == 0) return CMD_OK;
  buffer_changed(UPD_LINE);
  const uint64_t count = static_cast<uint64_t>(arg) * current_window->w_layout->r_unit_bytes;
  return insert_zeros(count) ? CMD_OK : CMD_FAIL;
}

int insert_literally(int, arg_t arg, int) {
  int raw;
  if (macro_play_ptr != nullptr)
    raw = *macro_play_ptr++;
  else
    raw = raw_key_source();
  if (macro_record_ptr != nullptr) {
    const uint16_t word = static_cast<uint16_t>(raw);
    if (!macro_record(&word, 1, 1)) {
      abort_cmd(0, 1, KEY_NONE);
      return CMD_ABORT;
    }
  }
  // Refused only now, with its key taken: else that key would run as a command.
  if (buffer_refuses(CF_MODIFIES | CF_RESIZES)) return CMD_ABORT;
  if (arg < 0) return CMD_FAIL;
  if (arg == 0) return CMD_OK;
  return insert_bytes(static_cast<blocksize_t>(arg), static_cast<uint8_t>(raw & 0xFF)) ? CMD_OK : CMD_FAIL;
}

int unit_twiddle(int, arg_t, int) {
  WINDOW* wp = current_window;
  const int u = wp->w_layout->r_unit_bytes;
  const POSITION on_unit = cursor_of(wp);
  auto refuse = [&] {
    set_cursor(wp, on_unit);
    term_beep();
    return CMD_FAIL;
  };
  if (!move_pos(wp, -u, MOVE_CURSOR | MOVE_ALIGNED | MOVE_RELATIVE)) return refuse();
  const POSITION previous = cursor_of(wp);
  uint8_t prev_bytes[8];
  uint8_t this_bytes[8];
  gather_row_bytes(wp, wp->w_dot_line, wp->w_dot_offset, prev_bytes, u);
  move_pos(wp, u, MOVE_CURSOR | MOVE_UNALIGNED | MOVE_RELATIVE);
  gather_row_bytes(wp, wp->w_dot_line, wp->w_dot_offset, this_bytes, u);
  // The unit under the cursor must be whole to trade places.
  if (!move_pos(wp, u - 1, MOVE_CURSOR | MOVE_UNALIGNED | MOVE_RELATIVE)) return refuse();
  set_cursor(wp, previous);
  const address_t unit = position_address(on_unit.p_line, on_unit.p_offset);
  for (int i = 0; i < u; ++i) overwrite_bytes(1, this_bytes[i]);
  for (int i = 0; i < u; ++i) overwrite_bytes(1, prev_bytes[i]);
  move_pos(wp, unit, MOVE_CURSOR | MOVE_UNALIGNED | MOVE_ABSOLUTE);
  buffer_changed(UPD_ALL);
  return CMD_OK;
}

int insert_toggle(int, arg_t, int) {
  if (current_buffer->b_flags & BF_SIZE_LOCKED) return CMD_OK;
  insert_mode = !insert_mode;
  for (WINDOW* wp = window_list; wp != nullptr; wp = wp->w_next) wp->w_flags |= UPD_MODE;
  return CMD_OK;
}

int delete_forw_char(int has_arg, arg_t arg, int) { return delete_chars_forw(has_arg, arg); }

int delete_back_char(int has_arg, arg_t arg, int) { return delete_chars_back(has_arg, arg); }

int delete_forw_unit(int, arg_t arg, int) {
  if (arg < 0) return CMD_FAIL;
  chain_kill();
  WINDOW* wp = current_window;
  const uint32_t u = wp->w_layout->r_unit_bytes;
  bool ok = true;
  for (arg_t i = 0; i < arg && ok; ++i) {
    // Past the end further deletions would only repeat the first's no-op.
    if (i > 0 && cursor_address(wp) >= buffer_end_address(wp->w_buffer)) break;
    ok = delete_bytes(u, true);
  }
  wp->w_flags |= UPD_ALL;
  wp->w_unit_char = 0;
  return ok ? CMD_OK : CMD_FAIL;
}

int delete_back_unit(int, arg_t arg, int) {
  if (arg < 0) return CMD_FAIL;
  chain_kill();
  WINDOW* wp = current_window;
  const int u = wp->w_layout->r_unit_bytes;
  bool ok = true;
  for (arg_t i = 0; i < arg && ok; ++i) {
    // Held at the first unit: every further step would be held too.
    if (!move_pos(wp, -u, MOVE_CURSOR | MOVE_ALIGNED | MOVE_RELATIVE)) break;
    ok = delete_bytes(static_cast<uint32_t>(u), true);
  }
  wp->w_flags |= UPD_ALL;
  return ok ? CMD_OK : CMD_FAIL;
}
