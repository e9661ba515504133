/*
 * Expands the command and special-key lists into static tables and turns a key code into terminal
 * bytes or a log label. command_map merges the tables once, on first use, and bound_keys and
 * command_of both answer from it. Both forms of key_bytes go through encode, where a null rng
 * means the plainest spelling. A special key takes two lookups there, from code to name and then
 * from name to byte sequences, while other codes are worked out from their flag bits and low byte.
 */
#include "keys.h"

#include <cstdio>
#include <cstring>
#include <map>

#include "core/core.h"

namespace soak {
namespace {

// The default bindings, from the lists the command table is built from:
// the keys of the command definitions, then the further default keys.
const BoundKey kDefinitionKeys[] = {
#define DEFINE_COMMAND(key, function, name, flags) {key, name},
#define BIND_DEFAULT(key, name) {key, name},
#include "core/command_list.def"
};

// Every special key with its name and default command.
struct SpecialKey {
  int code;
  const char* command;  // null: no default command
  const char* name;
};

const SpecialKey kSpecialKeys[] = {
#define SPECIAL_KEY_ROW(code, command, name) {code, command, name},
#include "core/scan_keys.def"
};

// The xterm spellings of the bound special keys, by name; the first is the
// plainest. A bound key missing here, or with none, no terminal sends.
struct SpecialBytes {
  const char* name;
  std::vector<const char*> bytes;
};

// The names must match those in scan_keys.def exactly, since special_bytes joins the tables by
// strcmp. A misspelt name raises no error: the key gets no bytes and soak leaves it out of its
// random choice.
const SpecialBytes kSpecialBytes[] = {
    {"F1", {"\x1bOP", "\x1b[11~", "\x1b[[A"}},
    {"F2", {"\x1bOQ", "\x1b[12~", "\x1b[[B"}},
    {"F3", {"\x1bOR", "\x1b[13~"}},
    {"F4", {"\x1bOS", "\x1b[14~"}},
    {"F5", {"\x1b[15~"}},
    {"F6", {"\x1b[17~"}},
    {"F7", {"\x1b[18~"}},
    {"F8", {"\x1b[19~"}},
    {"F9", {"\x1b[20~"}},
    {"Sh-F1", {"\x1b[1;2P", "\x1bO2P"}},
    {"Sh-F2", {"\x1b[1;2Q", "\x1bO2Q"}},
    {"Sh-F3", {"\x1b[1;2R", "\x1b[25~"}},
    {"Sh-F4", {"\x1b[1;2S", "\x1b[26~"}},
    {"Sh-F5", {"\x1b[15;2~", "\x1b[28~"}},
    {"Sh-F6", {"\x1b[17;2~", "\x1b[29~"}},
    {"Sh-F7", {"\x1b[18;2~", "\x1b[31~"}},
    {"Sh-F8", {"\x1b[19;2~", "\x1b[32~"}},
    {"Sh-F9", {"\x1b[20;2~"}},
    {"Sh-F10", {"\x1b[21;2~"}},
    {"Ctl-F1", {"\x1b[1;5P"}},
    {"Ctl-F2", {"\x1b[1;5Q"}},
    {"Ctl-F3", {"\x1b[1;5R"}},
    {"Ctl-F4", {"\x1b[1;5S"}},
    {"Ctl-F5", {"\x1b[15;5~", "\x1b[15^"}},
    {"Ctl-F6", {"\x1b[17;5~", "\x1b[17^"}},
    {"Ctl-F7", {"\x1b[18;5~"}},
    {"Ctl-F8", {"\x1b[19;5~"}},
    {"Ctl-F9", {"\x1b[20;5~"}},
    {"Ctl-F10", {"\x1b[21;5~"}},
    {"West", {"\x1b[D", "\x1bOD"}},
    {"East", {"\x1b[C", "\x1bOC"}},
    {"South", {"\x1b[B", "\x1bOB"}},
    {"Ctl-South", {"\x1b[1;5B", "\x1bOb"}},
    {"North", {"\x1b[A", "\x1bOA"}},
    {"Ctl-North", {"\x1b[1;5A", "\x1bOa"}},
    {"Ctl-West", {"\x1b[1;5D", "\x1bOd"}},
    {"Ctl-East", {"\x1b[1;5C", "\x1bOc"}},
    {"PageDown", {"\x1b[6~"}},
    {"PageUp", {"\x1b[5~"}},
    {"Delete", {"\x1b[3~"}},
    {"Insert", {"\x1b[2~"}},
    {"End", {"\x1b[F", "\x1bOF", "\x1b[4~", "\x1b[8~"}},
    {"Ctl-End", {"\x1b[1;5F", "\x1b[4;5~"}},
    {"Home", {"\x1b[H", "\x1bOH", "\x1b[1~", "\x1b[7~"}},
    {"Ctl-Home", {"\x1b[1;5H", "\x1b[1;5~"}},
    {"Ctl-PageDown", {"\x1b[6;5~", "\x1b[6^"}},
    {"Ctl-PageUp", {"\x1b[5;5~", "\x1b[5^"}},
    {"Ctl-Print", {}},
};

// Codes are compared whole, so callers strip KEY_ESC first but leave KEY_SPECIAL in.
const SpecialKey* special(int code) {
  for (const SpecialKey& k : kSpecialKeys)
    if (k.code == code) return &k;
  return nullptr;
}

const std::vector<const char*>* special_bytes(const SpecialKey& key) {
  for (const SpecialBytes& b : kSpecialBytes)
    if (std::strcmp(b.name, key.name) == 0) return &b.bytes;
  return nullptr;
}

const std::map<int, const char*>& command_map() {
  static const std::map<int, const char*> map = [] {
    std::map<int, const char*> m;
    // Later steps overwrite earlier ones: a definition on a printable character gives way to
    // ins-self, and a special key's command wins over both. A special key without a command adds
    // no entry.
    for (const BoundKey& k : kDefinitionKeys) m[k.code] = k.command;
    for (int c = ' '; c <= '~'; ++c) m[c] = "ins-self";
    for (const SpecialKey& k : kSpecialKeys)
      if (k.command != nullptr) m[k.code] = k.command;
    return m;
  }();
  return map;
}

// The key read after a prefix; letters may come in either case.
std::string prefixed_bytes(int code, Rng* rng) {
  // The flag is cleared before the recursion, so it goes one level deep.
  if (code & KEY_ESC) return "\x1b" + prefixed_bytes(code & ~KEY_ESC, rng);
  int low = code & 0xFF;
  if (code & KEY_CTRL) {
    // Control characters are the letter less 0x40: 'S' is 0x53, so Ctl-X Ctl-S ends in 0x13.
    if (low >= 0x40 && low <= 0x5F) return std::string(1, char(low - 0x40));
    return {};
  }
  if (low >= 'A' && low <= 'Z' && (rng == nullptr || chance(*rng, 0.5))) low += 0x20;
  return std::string(1, char(low));
}

// The draws from rng are part of what a seed means: adding, dropping or reordering one changes the
// keys an old seed produces.
std::string encode(int code, Rng* rng) {
  if (code & KEY_SPECIAL) {
    const SpecialKey* k = special(code & ~KEY_ESC);
    const std::vector<const char*>* bytes = k ? special_bytes(*k) : nullptr;
    if (bytes == nullptr || bytes->empty()) return {};
    std::string seq = rng ? (*bytes)[size_t(pick(*rng, 0, int(bytes->size()) - 1))] : (*bytes)[0];
    return (code & KEY_ESC) ? "\x1b" + seq : seq;
  }
  // An empty rest is passed on as empty, so an unreachable code does not become a lone Ctl-X.
  if (code & KEY_CTLX) {
    std::string rest = prefixed_bytes(code & ~KEY_CTLX, rng);
    return rest.empty() ? rest : "\x18" + rest;
  }
  int low = code & 0xFF;
  if ((code & (KEY_ESC | KEY_CTRL)) == (KEY_ESC | KEY_CTRL)) {
    // Esc Ctl-A, or the Esc-and-control prefix Ctl-\ followed by A.
    if (low < 0x40 || low > 0x5F) return {};
    if (rng && chance(*rng, 0.2)) return "\x1c" + std::string(1, char(chance(*rng, 0.5) ? low + 0x20 : low));
    return "\x1b" + std::string(1, char(low - 0x40));
  }
  if (code & KEY_ESC) return "\x1b" + prefixed_bytes(code & ~KEY_ESC, rng);
  if (code & KEY_CTRL) {
    if (low < 0x40 || low > 0x5F) return {};
    // The control prefix Ctl-^ followed by the letter gives the same code,
    // except for Ctl-X, which the command loop then reads as its prefix.
    if (rng && low != 'X' && low >= 'A' && low <= 'Z' && chance(*rng, 0.1))
      return "\x1e" + std::string(1, char(low + 0x20));
    return std::string(1, char(low - 0x40));
  }
  // Case is kept here, unlike after a prefix, because 'A' and 'a' are separate ins-self bindings.
  return std::string(1, char(low));
}

}  // namespace

// The map's order makes the list ascend by code without duplicates, so an index drawn from a seed
// finds the same key in each run.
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

// Searches the definition list in its own order, not the merged map, so a key bound only in the
// special-key table is not found.
int definition_key(const char* command) {
  for (const BoundKey& k : kDefinitionKeys)
    if (std::strcmp(k.command, command) == 0) return k.code;
  return -1;
}

std::string key_bytes(int code, Rng& rng) { return encode(code, &rng); }
std::string key_bytes(int code) { return encode(code, nullptr); }

std::string key_label(int code) {
  if (code & KEY_SPECIAL) {
    const SpecialKey* k = special(code & ~KEY_ESC);
    std::string name = k ? k->name : "special";
    return (code & KEY_ESC) ? "Esc," + name : name;
  }
  std::string out;
  if (code & KEY_CTLX) out += "Ctl-X,";
  if (code & KEY_ESC) out += "Esc,";
  // The named keys are matched with KEY_CTRL still in the code, before any "Ctl-" is added.
  int rest = code & ~(KEY_CTLX | KEY_ESC);
  switch (rest) {
    case KEY_TAB: return out + "Tab";
    case KEY_RETURN: return out + "Return";
    case KEY_BACKSPACE: return out + "Backspace";
    case KEY_SPACE: return out + "Space";
    case KEY_RUBOUT: return out + "Rubout";
    default: break;
  }
  if (rest & KEY_CTRL) out += "Ctl-";
  int low = rest & 0xFF;
  // Starts at 0x21 because a blank would be invisible in a log; a low byte outside the range shows
  // as two hex digits, such as 01.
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
  // The unsigned type matters: as a negative char, 0x9B would be sign-extended and print as more
  // than two digits. Backslashes are doubled so that they can't be mistaken for the start of an
  // escape.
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
