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
  {0xC3B, "help", "F1"},
  {0xC3C, "mark-set", "F2"},
  {0xC3D, "search-forw", "F3"},
  {0xC3E, "search-again", "F4"},
  {0xC3F, "replace", "F5"},
  {0xC40, "yank", "F6"},
  {0xC41, "copy-mark-to-cursor", "F7"},
  {0xC42, "delete-mark-to-cursor", "F8"},
  {0xC43, "move-to-byte", "F9"},
  {0xC44, nullptr, "F10"},
  {0xC85, nullptr, "F11"},
  {0xC86, nullptr, "F12"},
  {0xC54, "binding-for-key", "Sh-F1"},
  {0xC55, "file-read", "Sh-F2"},
  {0xC56, "file-save", "Sh-F3"},
  {0xC57, "file-visit", "Sh-F4"},
  {0xC58, "file-write", "Sh-F5"},
  {0xC59, "save-all-buffers", "Sh-F6"},
  {0xC5A, "buffer-set-file-name", "Sh-F7"},
  {0xC5B, "insert-file", "Sh-F8"},
  {0xC5C, "quit-save-all", "Sh-F9"},
  {0xC5D, "quit-no-save", "Sh-F10"},
  {0xC87, nullptr, "Sh-F11"},
  {0xC88, nullptr, "Sh-F12"},
  {0xC5E, "buffers-display", "Ctl-F1"},
  {0xC5F, "change-buffer", "Ctl-F2"},
  {0xC60, "kill-buffer", "Ctl-F3"},
  {0xC61, "change-to-next-buffer", "Ctl-F4"},
  {0xC62, "change-to-prev-buffer", "Ctl-F5"},
  {0xC63, "yank-buffer", "Ctl-F6"},
  {0xC64, "buffer-set-file-name", "Ctl-F7"},
  {0xC65, "insert-file", "Ctl-F8"},
  {0xC66, "quit-save-all", "Ctl-F9"},
  {0xC67, "quit-no-save", "Ctl-F10"},
  {0xC89, nullptr, "Ctl-F11"},
  {0xC8A, nullptr, "Ctl-F12"},
  {0xC68, nullptr, "Alt-F1"},
  {0xC69, nullptr, "Alt-F2"},
  {0xC6A, nullptr, "Alt-F3"},
  {0xC6B, nullptr, "Alt-F4"},
  {0xC6C, nullptr, "Alt-F5"},
  {0xC6D, nullptr, "Alt-F6"},
  {0xC6E, nullptr, "Alt-F7"},
  {0xC6F, nullptr, "Alt-F8"},
  {0xC70, nullptr, "Alt-F9"},
  {0xC71, nullptr, "Alt-F10"},
  {0xC8B, nullptr, "Alt-F11"},
  {0xC8C, nullptr, "Alt-F12"},
  {0xC48, "move-back-line", "North"},
  {0xC4D, "move-forw-char", "East"},
  {0xC50, "move-forw-line", "South"},
  {0xC4B, "move-back-char", "West"},
  {0xC8D, "move-back-line", "Ctl-North"},
  {0xC74, "move-forw-unit", "Ctl-East"},
  {0xC91, "move-forw-line", "Ctl-South"},
  {0xC73, "move-back-unit", "Ctl-West"},
  {0xC98, nullptr, "Alt-North"},
  {0xC9D, nullptr, "Alt-East"},
  {0xCA0, nullptr, "Alt-South"},
  {0xC9B, nullptr, "Alt-West"},
  {0xC49, "move-back-page", "PageUp"},
  {0xC51, "move-forw-page", "PageDown"},
  {0xC47, "move-to-begining", "Home"},
  {0xC4F, "move-to-end", "End"},
  {0xC4C, nullptr, "Center"},
  {0xC76, "change-window-forw", "Ctl-PageDown"},
  {0xC84, "change-window-back", "Ctl-PageUp"},
  {0xC77, "move-to-begining", "Ctl-Home"},
  {0xC75, "move-to-end", "Ctl-End"},
  {0xC8F, nullptr, "Ctl-Center"},
  {0xCA1, nullptr, "Alt-PageDown"},
  {0xC99, nullptr, "Alt-PageUp"},
  {0xC97, nullptr, "Alt-Home"},
  {0xC9F, nullptr, "Alt-End"},
  {0xC52, "insert-toggle", "Insert"},
  {0xC53, "delete-forw-char", "Delete"},
  {0xC92, nullptr, "Ctl-Insert"},
  {0xC93, nullptr, "Ctl-Delete"},
  {0xCA2, nullptr, "Alt-Insert"},
  {0xCA3, nullptr, "Alt-Delete"},
  {0xC72, "print-mark-to-cursor", "Ctl-Print"},
  {0xC0F, nullptr, "Sh-Tab"},
  {0xC94, nullptr, "Ctl-Tab"},
  {0xCA5, nullptr, "Alt-Tab"},
  {0xC95, nullptr, "Ctrl-Num/"},
  {0xC96, nullptr, "Ctrl-Num*"},
  {0xC8E, nullptr, "Ctrl-Num-"},
  {0xC90, nullptr, "Ctrl-Num+"},
  {0xCA4, nullptr, "Alt-Num/"},
  {0xC37, nullptr, "Alt-Num*"},
  {0xC4A, nullptr, "Alt-Num-"},
  {0xC4E, nullptr, "Alt-Num+"},
  {0xCA6, nullptr, "Alt-NumEnter"},
  {0xC01, nullptr, "Alt-Esc"},
  {0xC1C, nullptr, "Alt-Enter"},
  {0xC0E, nullptr, "Alt-Backspace"},
  {0xC1E, nullptr, "Alt-A"},
  {0xC30, nullptr, "Alt-B"},
  {0xC2E, nullptr, "Alt-C"},
  {0xC20, nullptr, "Alt-D"},
  {0xC12, nullptr, "Alt-E"},
  {0xC21, nullptr, "Alt-F"},
  {0xC22, nullptr, "Alt-G"},
  {0xC23, nullptr, "Alt-H"},
  {0xC17, nullptr, "Alt-I"},
  {0xC24, nullptr, "Alt-J"},
  {0xC25, nullptr, "Alt-K"},
  {0xC26, nullptr, "Alt-L"},
  {0xC32, nullptr, "Alt-M"},
  {0xC31, nullptr, "Alt-N"},
  {0xC18, nullptr, "Alt-O"},
  {0xC19, nullptr, "Alt-P"},
  {0xC10, nullptr, "Alt-Q"},
  {0xC13, nullptr, "Alt-R"},
  {0xC1F, nullptr, "Alt-S"},
  {0xC14, nullptr, "Alt-T"},
  {0xC16, nullptr, "Alt-U"},
  {0xC2F, nullptr, "Alt-V"},
  {0xC11, nullptr, "Alt-W"},
  {0xC2D, nullptr, "Alt-X"},
  {0xC15, nullptr, "Alt-Y"},
  {0xC2C, nullptr, "Alt-Z"},
  {0xC78, nullptr, "Alt-1"},
  {0xC79, nullptr, "Alt-2"},
  {0xC7A, nullptr, "Alt-3"},
  {0xC7B, nullptr, "Alt-4"},
  {0xC7C, nullptr, "Alt-5"},
  {0xC7D, nullptr, "Alt-6"},
  {0xC7E, nullptr, "Alt-7"},
  {0xC7F, nullptr, "Alt-8"},
  {0xC80, nullptr, "Alt-9"},
  {0xC81, nullptr, "Alt-0"},
  {0, nullptr, nullptr},
};
// clang-format on

namespace {

// The upper-casing that follows a prefix: only the low byte changes.
keycode_t fold_case(keycode_t k) {
  if (character_class_table[k & 0xFF] & CC_LOWER) k -= 0x20;
  return k;
}

}  // namespace

keycode_t read_prefixed_key() {
  keycode_t k = raw_key_source();
  if (k == 0x1B)
    k = read_prefixed_key() | KEY_ESC;
  else if (k == 0x1E)
    k = read_prefixed_key() | KEY_CTRL;
  else if (k == 0x1C)
    k = read_prefixed_key() | KEY_CTRL | KEY_ESC;
  else if (k <= 0x1F)
    k = (k + 0x40) | KEY_CTRL;
  return fold_case(k);
}

keycode_t read_command_key() {
  keycode_t k = raw_key_source();
  if (k == 0x1B) {
    keycode_t n = read_prefixed_key();
    if ((n & 0xFF) == '[')
      k = read_prefixed_key() | KEY_FN;
    else
      k = n | KEY_ESC;
  } else if (k == 0x1E) {
    k = read_prefixed_key() | KEY_CTRL;
  } else if (k == 0x1C) {
    k = read_prefixed_key() | KEY_CTRL | KEY_ESC;
  } else if (k <= 0x1F) {
    k = (k + 0x40) | KEY_CTRL;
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
    case 0x149: word = "Tab"; break;
    case 0x14D: word = "Return"; break;
    case 0x148: word = "Backspace"; break;
    case 0x020: word = "Space"; break;
    case 0x07F: word = "Rubout"; break;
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
