/*
 * Turns command names into typeable bytes through the soak key table.
 */
#include "screen_keys.h"

#include <gtest/gtest.h>

#include "soak/keys.h"

namespace screen {

std::string key(const char* command) {
  const int code = soak::definition_key(command);
  if (code < 0) {
    ADD_FAILURE() << "no command " << command << " in the key table";
    // ADD_FAILURE is non-fatal: the test runs on with an empty key.
    return {};
  }
  return soak::key_bytes(code);
}

}  // namespace screen
