// The integer widths that differ between quib (32-bit) and quib16 (16-bit).
// Everything else has the same width in both programs.
#pragma once
#include <cstdint>

#ifdef QUIB16
using arg_t = int16_t;         // numeric argument of a command
using modcount_t = int16_t;    // modification counts and the auto-save settings
using blocksize_t = uint16_t;  // capacity and fill of a LINE block
using offset_t = uint16_t;     // offset of a position within a block
#else
using arg_t = int32_t;
using modcount_t = int32_t;
using blocksize_t = uint32_t;
using offset_t = uint32_t;
#endif

using address_t = int32_t;  // buffer addresses: signed 32-bit in both programs
using keycode_t = int;      // key codes: low 12 bits used, same in both

// Address arithmetic wraps in 32 bits, as the addresses' own width does, so
// that a step past either end of the range is a value to clamp, not an
// overflow.
constexpr address_t add_address(address_t a, int32_t n) {
  return static_cast<address_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(n));
}
// a - b, negative when b lies after a.
constexpr int32_t address_difference(address_t a, address_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// The largest block a build can hold.
#ifdef QUIB16
constexpr uint32_t BLOCK_SIZE_MAX = 0xFFFF;
#else
constexpr uint32_t BLOCK_SIZE_MAX = 0xFFFFFFFF;
#endif
