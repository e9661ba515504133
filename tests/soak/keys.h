// The default key bindings as the soak drivers see them: every bound key
// code with the command it runs, and the bytes a terminal sends for it.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace soak {

using Rng = std::mt19937_64;

struct BoundKey {
  int code;
  const char* command;
};

// Every key code bound at start-up (the characters 0x20-0x7E, bound to
// ins-self, included), 245 in all.
const std::vector<BoundKey>& bound_keys();

// The command a key code runs by default, or null.
const char* command_of(int code);

// The key of a command's definition: the first of its default keys, the one
// it is known by. -1 for a name the table does not define.
int definition_key(const char* command);

// The bytes that deliver `code` to the program through an xterm-like
// terminal. Prefixed letters come in either case, and some keys have more
// than one spelling (Esc Ctl-A or Ctl-\ a, Ctl-A or Ctl-^ a); `rng` picks.
// Empty when no terminal sequence reaches the code.
std::string key_bytes(int code, Rng& rng);
// The plainest spelling: lower case, Esc rather than Ctl-\, and so on.
std::string key_bytes(int code);

// The key's name for logs ("Ctl-X,Ctl-S", "F3", "a").
std::string key_label(int code);

// Bytes as C escapes, for logs.
std::string printable(const std::string& bytes);

inline int pick(Rng& rng, int lo, int hi) {  // lo..hi inclusive
  return std::uniform_int_distribution<int>(lo, hi)(rng);
}
inline bool chance(Rng& rng, double p) { return std::bernoulli_distribution(p)(rng); }

}  // namespace soak
