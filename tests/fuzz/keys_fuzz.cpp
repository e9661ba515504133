// Raw terminal bytes to key codes: the bytes go through the terminal's key
// sequences (the decoder), the console layer of the build and the key
// reader, as typed on a real keyboard. Every key code read must lie within
// 12 bits and have a name that fits, and every byte must be used up.
//
// Input: a terminal selector byte, then the bytes typed.
#include <sys/ioctl.h>
#include <termcap.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/core.h"
#include "fuzz_setup.h"
#include "terminal/terminal.h"

namespace {

const char* const kTerminals[] = {"xterm-256color", "linux", "rxvt", "screen", "vt100", "ansi"};
constexpr int kTerminalCount = sizeof kTerminals / sizeof kTerminals[0];
std::vector<KEY_MAP> maps;
int typed[2] = {-1, -1};  // the pipe the keyboard reads

void setup_once() {
  if (!maps.empty()) return;
  fuzz_setup();
  static char entry[4096];
  maps.resize(kTerminalCount);
  for (int i = 0; i < kTerminalCount; ++i) {
    keymap_clear(&maps[size_t(i)]);
    // A missing description leaves the common forms only.
    if (tgetent(entry, kTerminals[i]) != 1) std::memset(entry, 0, sizeof entry);
    keymap_build(&maps[size_t(i)]);
  }
  // No wait after a lone Esc: the bytes are all there at once.
  setenv("ESCDELAY", "0", 1);
  keyboard_take_common();
  if (pipe(typed) != 0) fuzz_require(false, "pipe");
  term_input_fd = typed[0];
  raw_key_source = read_terminal_key;
}

int unread() {
  int n = 0;
  ioctl(typed[0], FIONREAD, &n);
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setup_once();
  if (size < 1 || size > 4096) return 0;
  term_keymap = maps[data[0] % kTerminalCount];
  keyboard_reset();
  // A few Ctl-G behind the keys complete a prefix or a pair left open, so
  // that the reader never waits for more than is there.
  if (write(typed[1], data + 1, size - 1) != ssize_t(size - 1)) fuzz_require(false, "write");
  if (write(typed[1], "\x07\x07\x07\x07", 4) != 4) fuzz_require(false, "write");
  int keys = 0;
  while (term_key_waiting()) {
    keycode_t k = read_command_key();
    fuzz_require(k >= 0 && k <= 0xFFF, "a key code has 12 bits");
    char name[KEY_NAME_SIZE + 8];
    std::memset(name, 0x55, sizeof name);
    key_name(name, k);
    fuzz_require(std::memchr(name, '\0', KEY_NAME_SIZE) != nullptr, "a key name fits KEY_NAME_SIZE");
    fuzz_require(++keys <= int(size) + 4, "no more keys than bytes");
  }
  fuzz_require(unread() == 0, "every byte typed is read");
  return 0;
}
