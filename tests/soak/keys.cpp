#include "keys.h"

#include <cstdio>
#include <map>

namespace soak {
namespace {

constexpr int CTRL = 0x100, ESC = 0x200, CTLX = 0x400, SPECIAL = 0x800;

// The keys of the command definitions, then the further default keys.
const BoundKey kDefinitionKeys[] = {
    {0x141, "display-byte-shift"},   {0x142, "move-back-char"},      {0x143, "quit-no-save"},
    {0x144, "delete-forw-char"},     {0x145, "display-swap-order"},  {0x146, "move-forw-char"},
    {0x147, "abort-cmd"},            {0x149, "ins-self"},            {0x148, "delete-back-char"},
    {0x14C, "refresh-screen"},       {0x14E, "move-forw-line"},      {0x150, "move-back-line"},
    {0x151, "insert-literally"},     {0x152, "recall-srch-string"},  {0x154, "unit-twiddle"},
    {0x156, "move-forw-page"},       {0x157, "delete-mark-to-cursor"}, {0x159, "yank"},
    {0x15A, "move-window-down"},     {0x541, "insert-toggle"},       {0x542, "buffers-display"},
    {0x543, "quit-no-save"},         {0x545, "quit-save-all"},       {0x546, "buffer-set-file-name"},
    {0x549, "insert-file"},          {0x54C, "buffer-size-lock"},    {0x54D, "save-all-buffers"},
    {0x54E, "move-window-down"},     {0x550, "move-window-up"},      {0x552, "file-read"},
    {0x553, "file-save"},            {0x556, "file-visit"},          {0x557, "file-write"},
    {0x558, "swap-cursor-and-mark"}, {0x55A, "window-shrink"},       {0x43D, "show-position"},
    {0x428, "macro-start"},          {0x429, "macro-end"},           {0x43F, "binding-for-key"},
    {0x430, "window-delete"},        {0x431, "window-single"},       {0x432, "window-split"},
    {0x442, "change-buffer"},        {0x443, "spawn-shell"},         {0x445, "macro-execute"},
    {0x447, "move-to-byte"},         {0x449, "insert-unit"},         {0x44B, "kill-buffer"},
    {0x44C, "bindings-load"},        {0x44E, "change-window-forw"},  {0x450, "change-window-back"},
    {0x456, "file-view"},            {0x45A, "window-enlarge"},      {0x341, "display-ascii"},
    {0x342, "display-binary"},       {0x344, "display-decimal"},     {0x345, "display-ebcdic"},
    {0x346, "display-float"},        {0x348, "display-hex"},         {0x34B, "delete-back-unit"},
    {0x34E, "buffer-set-name"},      {0x34F, "display-octal"},       {0x350, "n-way-combine"},
    {0x352, "screen-rows"},          {0x353, "n-way-split"},         {0x356, "show-version"},
    {0x357, "show-save-buf"},        {0x231, "display-bytes"},       {0x232, "display-words"},
    {0x234, "display-double-words"}, {0x221, "window-reposition"},   {0x22E, "mark-set"},
    {0x23E, "move-to-end"},          {0x23C, "move-to-begining"},    {0x22B, "change-to-next-buffer"},
    {0x22D, "change-to-prev-buffer"}, {0x225, "replace"},            {0x23F, "help"},
    {0x241, "auto-save"},            {0x242, "move-back-unit"},      {0x243, "compare"},
    {0x244, "delete-forw-unit"},     {0x246, "move-forw-unit"},      {0x247, "move-to-buffer-split"},
    {0x24B, "bind-to-key"},          {0x24C, "window-link"},         {0x24F, "save-mark-to-cursor"},
    {0x250, "print-mark-to-cursor"}, {0x252, "search-back"},         {0x253, "search-forw"},
    {0x254, "search-again"},         {0x255, "file-visit-split"},    {0x256, "move-back-page"},
    {0x257, "copy-mark-to-cursor"},  {0x258, "extended-command"},    {0x259, "yank-buffer"},
    {0x25A, "move-window-up"},
    // Bound by name at start-up.
    {0x547, "abort-cmd"},            {0x347, "abort-cmd"},           {0x07F, "delete-back-char"},
    {0x251, "insert-literally"},     {0x27F, "delete-back-unit"},
};

struct SpecialKey {
  int code;
  const char* command;
  const char* name;
  // xterm spellings; the first is the plainest. Empty: no terminal sends it.
  std::vector<const char*> bytes;
};

const SpecialKey kSpecialKeys[] = {
    {0xC3B, "help", "F1", {"\x1bOP", "\x1b[11~", "\x1b[[A"}},
    {0xC3C, "mark-set", "F2", {"\x1bOQ", "\x1b[12~", "\x1b[[B"}},
    {0xC3D, "search-forw", "F3", {"\x1bOR", "\x1b[13~"}},
    {0xC3E, "search-again", "F4", {"\x1bOS", "\x1b[14~"}},
    {0xC3F, "replace", "F5", {"\x1b[15~"}},
    {0xC40, "yank", "F6", {"\x1b[17~"}},
    {0xC41, "copy-mark-to-cursor", "F7", {"\x1b[18~"}},
    {0xC42, "delete-mark-to-cursor", "F8", {"\x1b[19~"}},
    {0xC43, "move-to-byte", "F9", {"\x1b[20~"}},
    {0xC54, "binding-for-key", "Sh-F1", {"\x1b[1;2P", "\x1bO2P"}},
    {0xC55, "file-read", "Sh-F2", {"\x1b[1;2Q", "\x1bO2Q"}},
    {0xC56, "file-save", "Sh-F3", {"\x1b[1;2R", "\x1b[25~"}},
    {0xC57, "file-visit", "Sh-F4", {"\x1b[1;2S", "\x1b[26~"}},
    {0xC58, "file-write", "Sh-F5", {"\x1b[15;2~", "\x1b[28~"}},
    {0xC59, "save-all-buffers", "Sh-F6", {"\x1b[17;2~", "\x1b[29~"}},
    {0xC5A, "buffer-set-file-name", "Sh-F7", {"\x1b[18;2~", "\x1b[31~"}},
    {0xC5B, "insert-file", "Sh-F8", {"\x1b[19;2~", "\x1b[32~"}},
    {0xC5C, "quit-save-all", "Sh-F9", {"\x1b[20;2~"}},
    {0xC5D, "quit-no-save", "Sh-F10", {"\x1b[21;2~"}},
    {0xC5E, "buffers-display", "Ctl-F1", {"\x1b[1;5P"}},
    {0xC5F, "change-buffer", "Ctl-F2", {"\x1b[1;5Q"}},
    {0xC60, "kill-buffer", "Ctl-F3", {"\x1b[1;5R"}},
    {0xC61, "change-to-next-buffer", "Ctl-F4", {"\x1b[1;5S"}},
    {0xC62, "change-to-prev-buffer", "Ctl-F5", {"\x1b[15;5~", "\x1b[15^"}},
    {0xC63, "yank-buffer", "Ctl-F6", {"\x1b[17;5~", "\x1b[17^"}},
    {0xC64, "buffer-set-file-name", "Ctl-F7", {"\x1b[18;5~"}},
    {0xC65, "insert-file", "Ctl-F8", {"\x1b[19;5~"}},
    {0xC66, "quit-save-all", "Ctl-F9", {"\x1b[20;5~"}},
    {0xC67, "quit-no-save", "Ctl-F10", {"\x1b[21;5~"}},
    {0xC4B, "move-back-char", "West", {"\x1b[D", "\x1bOD"}},
    {0xC4D, "move-forw-char", "East", {"\x1b[C", "\x1bOC"}},
    {0xC50, "move-forw-line", "South", {"\x1b[B", "\x1bOB"}},
    {0xC91, "move-forw-line", "Ctl-South", {"\x1b[1;5B", "\x1bOb"}},
    {0xC48, "move-back-line", "North", {"\x1b[A", "\x1bOA"}},
    {0xC8D, "move-back-line", "Ctl-North", {"\x1b[1;5A", "\x1bOa"}},
    {0xC73, "move-back-unit", "Ctl-West", {"\x1b[1;5D", "\x1bOd"}},
    {0xC74, "move-forw-unit", "Ctl-East", {"\x1b[1;5C", "\x1bOc"}},
    {0xC51, "move-forw-page", "PageDown", {"\x1b[6~"}},
    {0xC49, "move-back-page", "PageUp", {"\x1b[5~"}},
    {0xC53, "delete-forw-char", "Delete", {"\x1b[3~"}},
    {0xC52, "insert-toggle", "Insert", {"\x1b[2~"}},
    {0xC4F, "move-to-end", "End", {"\x1b[F", "\x1bOF", "\x1b[4~", "\x1b[8~"}},
    {0xC75, "move-to-end", "Ctl-End", {"\x1b[1;5F", "\x1b[4;5~"}},
    {0xC47, "move-to-begining", "Home", {"\x1b[H", "\x1bOH", "\x1b[1~", "\x1b[7~"}},
    {0xC77, "move-to-begining", "Ctl-Home", {"\x1b[1;5H", "\x1b[1;5~"}},
    {0xC76, "change-window-forw", "Ctl-PageDown", {"\x1b[6;5~", "\x1b[6^"}},
    {0xC84, "change-window-back", "Ctl-PageUp", {"\x1b[5;5~", "\x1b[5^"}},
    {0xC72, "print-mark-to-cursor", "Ctl-Print", {}},
};

const SpecialKey* special(int code) {
  for (const SpecialKey& k : kSpecialKeys)
    if (k.code == code) return &k;
  return nullptr;
}

const std::map<int, const char*>& command_map() {
  static const std::map<int, const char*> map = [] {
    std::map<int, const char*> m;
    for (const BoundKey& k : kDefinitionKeys) m[k.code] = k.command;
    for (int c = 0x20; c <= 0x7E; ++c) m[c] = "ins-self";
    for (const SpecialKey& k : kSpecialKeys) m[k.code] = k.command;
    return m;
  }();
  return map;
}

// The key read after a prefix; letters may come in either case.
std::string prefixed_bytes(int code, Rng* rng) {
  if (code & ESC) return "\x1b" + prefixed_bytes(code & ~ESC, rng);
  int low = code & 0xFF;
  if (code & CTRL) {
    if (low >= 0x40 && low <= 0x5F) return std::string(1, char(low - 0x40));
    return {};
  }
  if (low >= 'A' && low <= 'Z' && (rng == nullptr || chance(*rng, 0.5))) low += 0x20;
  return std::string(1, char(low));
}

std::string encode(int code, Rng* rng) {
  if (code & SPECIAL) {
    const SpecialKey* k = special(code & ~ESC);
    if (k == nullptr || k->bytes.empty()) return {};
    std::string seq = rng ? k->bytes[size_t(pick(*rng, 0, int(k->bytes.size()) - 1))] : k->bytes[0];
    return (code & ESC) ? "\x1b" + seq : seq;
  }
  if (code & CTLX) {
    std::string rest = prefixed_bytes(code & ~CTLX, rng);
    return rest.empty() ? rest : "\x18" + rest;
  }
  int low = code & 0xFF;
  if ((code & (ESC | CTRL)) == (ESC | CTRL)) {
    // Esc Ctl-A, or the Esc-and-control prefix Ctl-\ followed by A.
    if (low < 0x40 || low > 0x5F) return {};
    if (rng && chance(*rng, 0.2)) return "\x1c" + std::string(1, char(chance(*rng, 0.5) ? low + 0x20 : low));
    return "\x1b" + std::string(1, char(low - 0x40));
  }
  if (code & ESC) return "\x1b" + prefixed_bytes(code & ~ESC, rng);
  if (code & CTRL) {
    if (low < 0x40 || low > 0x5F) return {};
    // The control prefix Ctl-^ followed by the letter gives the same code,
    // except for Ctl-X, which the command loop then reads as its prefix.
    if (rng && low != 'X' && low >= 'A' && low <= 'Z' && chance(*rng, 0.1))
      return "\x1e" + std::string(1, char(low + 0x20));
    return std::string(1, char(low - 0x40));
  }
  return std::string(1, char(low));
}

}  // namespace

const std::vector<BoundKey>& bound_keys() {
  static const std::vector<BoundKey> keys = [] {
    std::vector<BoundKey> v;
    for (const auto& [code, command] : command_map()) v.push_back({code, command});
    return v;
  }();
  return keys;
}

const char* command_of(int code) {
  auto it = command_map().find(code);
  return it == command_map().end() ? nullptr : it->second;
}

std::string key_bytes(int code, Rng& rng) { return encode(code, &rng); }
std::string key_bytes(int code) { return encode(code, nullptr); }

std::string key_label(int code) {
  if (code & SPECIAL) {
    const SpecialKey* k = special(code & ~ESC);
    std::string name = k ? k->name : "special";
    return (code & ESC) ? "Esc," + name : name;
  }
  std::string out;
  if (code & CTLX) out += "Ctl-X,";
  if (code & ESC) out += "Esc,";
  int rest = code & ~(CTLX | ESC);
  switch (rest) {
    case 0x149: return out + "Tab";
    case 0x14D: return out + "Return";
    case 0x148: return out + "Backspace";
    case 0x020: return out + "Space";
    case 0x07F: return out + "Rubout";
    default: break;
  }
  if (rest & CTRL) out += "Ctl-";
  int low = rest & 0xFF;
  if (low >= 0x21 && low <= 0x7E) {
    out += char(low);
  } else {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%02X", low);
    out += hex;
  }
  return out;
}

std::string printable(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == 0x1b) {
      out += "\\e";
    } else if (c < 0x20 || c >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else if (c == '\\') {
      out += "\\\\";
    } else {
      out += char(c);
    }
  }
  return out;
}

}  // namespace soak
