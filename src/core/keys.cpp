// Key codes: raw keyboard values folded with their prefix keys into one code
// below 4096, and the printable name of every code.
#include <cstdio>
#include <cstring>

#include "core/core.h"
#include "terminal/terminal.h"

int (*raw_key_source)() = read_terminal_key;

namespace {

constexpr uint8_t C = CC_CONTROL;
constexpr uint8_t L = CC_LOWER;

}  // namespace

// clang-format off
const uint8_t character_class_table[256] = {
  C, C, C, C, C, C, C, C, C, C, C, C, C, C, C, C,  // 0x00
  C, C, C, C, C, C, C, C, C, C, C, C, C, C, C, C,  // 0x10
  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0x20
  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0x30
  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0x40
  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0x50
  0, L, L, L, L, L, L, L, L, L, L, L, L, L, L, L,  // 0x60
  L, L, L, L, L, L, L, L, L, L, L, 0, 0, 0, 0, C,  // 0x70
  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0x80
  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0x90
  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0xA0
  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0xB0
  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0xC0
  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0xD0
  L, L, L, L, L, L, L, L, L, L, L, L, L, L, L, L,  // 0xE0
  0, L, L, L, L, L, L, L, L, L, L, L, L, L, 0, 0,  // 0xF0
};

const SPECIAL_KEY special_key_table[] = {
#define SPECIAL_KEY_ROW(code, command, name) {code, command, name},
#include "core/scan_keys.def"
  {0, nullptr, nullptr},
};
// clang-format on

namespace {

// The raw prefix keys, as the keyboard delivers them.
constexpr int RAW_ESC = 0x1B;
constexpr int RAW_CTL_CARET = 0x1E;      // control prefix: Ctl-^ a is Ctl-A
constexpr int RAW_CTL_BACKSLASH = 0x1C;  // Esc-and-control prefix: Ctl-\ a is Esc Ctl-A
constexpr int RAW_CONTROL_LAST = 0x1F;

// A raw control character as its key code: 0x01 is Ctl-A.
keycode_t control_key(int raw) { return (raw + '@') | KEY_CTRL; }

// The upper-casing that follows a prefix: only the low byte changes.
keycode_t fold_case(keycode_t k) {
  if (character_class_table[k & 0xFF] & CC_LOWER) k -= 0x20;
  return k;
}

}  // namespace

keycode_t read_prefixed_key() {
  keycode_t k = raw_key_source();
  if (k == RAW_ESC)
    k = read_prefixed_key() | KEY_ESC;
  else if (k == RAW_CTL_CARET)
    k = read_prefixed_key() | KEY_CTRL;
  else if (k == RAW_CTL_BACKSLASH)
    k = read_prefixed_key() | KEY_CTRL | KEY_ESC;
  else if (k <= RAW_CONTROL_LAST)
    k = control_key(k);
  return fold_case(k);
}

keycode_t read_command_key() {
  keycode_t k = raw_key_source();
  if (k == RAW_ESC) {
    keycode_t n = read_prefixed_key();
    if ((n & 0xFF) == '[')
      k = read_prefixed_key() | KEY_FN;
    else
      k = n | KEY_ESC;
  } else if (k == RAW_CTL_CARET) {
    k = read_prefixed_key() | KEY_CTRL;
  } else if (k == RAW_CTL_BACKSLASH) {
    k = read_prefixed_key() | KEY_CTRL | KEY_ESC;
  } else if (k <= RAW_CONTROL_LAST) {
    k = control_key(k);
  }
  // Typed text keeps its case; only a Ctl-X prefix reads on.
  if (k == KEY_CTL_X) k = read_prefixed_key() | KEY_CTLX;
  return k;
}

const char* special_key_name(keycode_t code) {
  for (const SPECIAL_KEY* sk = special_key_table; sk->code != 0; ++sk)
    if (sk->code == code) return sk->name;
  return nullptr;
}

void key_name(char* out, keycode_t code) {
  out[0] = '\0';
  if ((code & KEY_FN) == KEY_FN) {
    std::snprintf(out, KEY_NAME_SIZE, "FN,%c", code & 0xFF);
    return;
  }
  if (code & KEY_SPECIAL) {
    const char* name = special_key_name(code);
    if (name == nullptr) return;
    std::snprintf(out, KEY_NAME_SIZE, "%s%s", (code & KEY_ESC) ? "Esc," : "", name);
    return;
  }
  if (code & KEY_CTLX) {
    std::strcat(out, "Ctl-X,");
    code &= ~KEY_CTLX;
  }
  if (code & KEY_ESC) {
    std::strcat(out, "Esc,");
    code &= ~KEY_ESC;
  }
  const char* word = nullptr;
  switch (code) {
    case KEY_TAB: word = "Tab"; break;
    case KEY_RETURN: word = "Return"; break;
    case KEY_BACKSPACE: word = "Backspace"; break;
    case KEY_SPACE: word = "Space"; break;
    case KEY_RUBOUT: word = "Rubout"; break;
  }
  if (word != nullptr) {
    std::strcat(out, word);
    return;
  }
  if (code & KEY_CTRL) std::strcat(out, "Ctl-");
  int c = code & 0xFF;
  size_t len = std::strlen(out);
  if ((c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFE)) {
    out[len] = static_cast<char>(c);
    out[len + 1] = '\0';
  } else {
    std::snprintf(out + len, KEY_NAME_SIZE - len, "%02X", c);
  }
}
