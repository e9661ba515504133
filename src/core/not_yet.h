// Placeholders for commands that later work builds: each says so and fails.
#pragma once
#include <cstring>

#include "core/core.h"
#include "display/display.h"

inline int not_yet(const char* name) {
  char text[96];
  std::strcpy(text, "ERROR: not available yet: ");
  std::strncat(text, name, sizeof text - std::strlen(text) - 1);
  echo_message(text);
  return CMD_FAIL;
}

#define PENDING(fn, name) \
  int fn(int, arg_t, int) { return not_yet(name); }
