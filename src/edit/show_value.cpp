// show-value: the bytes at the cursor read as numbers of every common kind.
#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/core.h"
#include "data/data.h"
#include "display/display.h"
#include "edit/edit.h"
#include "terminal/terminal.h"
#include "windows/window.h"

namespace {

constexpr int VALUE_BYTES = 8;  // the widest reading, a 64-bit float

// Up to count bytes from the cursor on, across blocks: how many there are.
int bytes_at_cursor(const WINDOW* wp, uint8_t* out, int count) {
  LINE* lp = wp->w_dot_line;
  offset_t offset = wp->w_dot_offset;
  int n = 0;
  while (n < count && settle(lp, offset)) {
    out[n++] = lp->l_data[offset];
    ++offset;
  }
  return n;
}

// The line as it grows: fields separated by two blanks, each one whole or
// not at all. Once a field does not fit, none after it goes in either, so
// that a narrow screen shows the first fields, never a gap.
struct VALUE_LINE {
  char text[ROW_WIDTH + 1];
  int length;
  int width;
  bool full;
};

void add_field(VALUE_LINE* vl, const char* field) {
  const int gap = vl->length == 0 ? 0 : 2;
  const int n = static_cast<int>(std::strlen(field));
  // The first field goes in whatever the width: the screen cuts it.
  if (vl->full || (vl->length > 0 && vl->length + gap + n > vl->width)) {
    vl->full = true;
    return;
  }
  std::snprintf(vl->text + vl->length, sizeof vl->text - static_cast<size_t>(vl->length), "%s%s",
                gap != 0 ? "  " : "", field);
  vl->length = static_cast<int>(std::strlen(vl->text));
}

// An integer of `size` bytes in one byte order: its unsigned value, and the
// signed one after it where the two differ (the top bit is set).
void add_integer(VALUE_LINE* vl, const uint8_t* bytes, int size, int order) {
  uint32_t value = bytes[0];
  int32_t as_signed = static_cast<int8_t>(bytes[0]);
  if (size == 2) {
    value = decode_word(bytes, order);
    as_signed = static_cast<int16_t>(value);
  } else if (size == 4) {
    value = decode_dword(bytes, order);
    as_signed = static_cast<int32_t>(value);
  }
  char field[48];
  int n = size == 1 ? std::snprintf(field, sizeof field, "u8")
                    : std::snprintf(field, sizeof field, "u%d %s", size * 8, order != 0 ? "LE" : "BE");
  n += std::snprintf(field + n, sizeof field - static_cast<size_t>(n), " %lu", static_cast<unsigned long>(value));
  if (as_signed < 0) std::snprintf(field + n, sizeof field - static_cast<size_t>(n), " (%ld)", static_cast<long>(as_signed));
  add_field(vl, field);
}

// Every digit shown is one the float's precision holds.
void add_float(VALUE_LINE* vl, const uint8_t* bytes, int size, int order) {
  char field[48];
  const char* label = order != 0 ? "LE" : "BE";
  if (size == 4) {
    const uint32_t bits = decode_dword(bytes, order);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    std::snprintf(field, sizeof field, "f32 %s %.*g", label, FLT_DIG, static_cast<double>(f));
  } else {
    std::snprintf(field, sizeof field, "f64 %s %.*g", label, DBL_DIG, decode_double(bytes, order));
  }
  add_field(vl, field);
}

// The address, then the readings by how often they are wanted: those in
// the window's byte order (bytes, words, double words, floats), then the
// words and double words in the other order. Near the end of the buffer
// only those the bytes there make up, and a word on how many there are.
void form_value_line(const WINDOW* wp, VALUE_LINE* vl) {
  vl->text[0] = '\0';
  vl->length = 0;
  vl->width = term_cols < ROW_WIDTH ? term_cols : ROW_WIDTH;
  vl->full = false;

  uint8_t bytes[VALUE_BYTES];
  const int count = bytes_at_cursor(wp, bytes, VALUE_BYTES);
  const auto at = static_cast<unsigned long>(address_number(cursor_address(wp)));
  char field[48];
  std::snprintf(field, sizeof field, "@%lX (%lu)", at, at);
  add_field(vl, field);
  const int order = wp->w_swap != 0 ? 1 : 0;
  for (int size : {1, 2, 4})
    if (count >= size) add_integer(vl, bytes, size, order);
  for (int size : {4, 8})
    if (count >= size) add_float(vl, bytes, size, order);
  for (int size : {2, 4})
    if (count >= size) add_integer(vl, bytes, size, 1 - order);
  if (count < VALUE_BYTES) {
    if (count == 0) std::snprintf(field, sizeof field, "(at the end)");
    else std::snprintf(field, sizeof field, "(%d byte%s to the end)", count, count == 1 ? "" : "s");
    add_field(vl, field);
  }
}

// The line for the current window. The standing line is the state of the
// stay-on mode, not a message: the next key leaves it on the screen, and
// the command after that updates only what changed of it.
void show_values(bool standing) {
  const WINDOW* wp = current_window;
  if (buffer_end_address(wp->w_buffer) == 0) {
    echo_message("Buffer is empty");
  } else {
    VALUE_LINE vl;
    form_value_line(wp, &vl);
    echo_message(vl.text);
  }
  if (standing) echo_line_in_use = 0;
}

void stay_off() {
  after_each_command = nullptr;
  echo_erase();
}

// After every command while the line stays on, which abort-cmd ends. A
// command that wrote a message or left a reply keeps it; the values come
// back after the next one.
void show_values_again(const COMMAND* cp) {
  if (cp->command_function == abort_cmd) stay_off();
  else if (!echo_line_in_use) show_values(true);
}

}  // namespace

int show_value(int has_arg, arg_t, int) {
  if (after_each_command == show_values_again) {
    stay_off();
    return CMD_OK;
  }
  if (has_arg) after_each_command = show_values_again;
  show_values(has_arg != 0);
  return CMD_OK;
}
