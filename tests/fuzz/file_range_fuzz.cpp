// parse_file_range on any reply, in the radix of each display type: on
// success the reply holds just the file name and the range runs forward.
//
// Input: a layout selector byte, then the reply.
#include <cstdint>
#include <cstring>

#include "display/display.h"
#include "files/files.h"
#include "fuzz_setup.h"
#include "windows/window.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_setup();
  if (size < 1) return 0;
  static const int kTypes[] = {ASCII, EBCDIC, OCTAL, DECIMAL, HEX, BINARY, FLOAT};
  static WINDOW window;
  int type = kTypes[data[0] % 7];
  window.w_layout = display_layout(type, type == FLOAT ? SIZE_QWORD : SIZE_BYTE);
  current_window = &window;

  // A reply as the prompt leaves it: at most FILE_REPLY_SIZE - 1 characters,
  // in a buffer of exactly that size.
  size_t len = size - 1 < size_t(FILE_REPLY_SIZE - 1) ? size - 1 : size_t(FILE_REPLY_SIZE - 1);
  char* reply = new char[FILE_REPLY_SIZE];
  std::memcpy(reply, data + 1, len);
  reply[len] = '\0';
  size_t before = std::strlen(reply);
  uint64_t start = 1, end = 1;
  if (parse_file_range(reply, &start, &end)) {
    size_t after = std::strlen(reply);
    fuzz_require(after <= before, "the name is no longer than the reply");
    for (size_t i = 0; i < after; ++i)
      fuzz_require(reply[i] != ' ' && reply[i] != '\t' && reply[i] != '\n', "the name holds no blank");
    fuzz_require(start <= end, "a successful parse has start <= end");
  }
  delete[] reply;
  return 0;
}
