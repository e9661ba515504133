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

// Buffer addresses, and the distances between them: signed 64-bit in quib,
// so that a buffer reaches past 4 GiB; quib16 keeps signed 32 bits.
#ifdef QUIB16
using address_t = int32_t;
using address_bits_t = uint32_t;
#else
using address_t = int64_t;
using address_bits_t = uint64_t;
#endif
using keycode_t = int;      // key codes: low 12 bits used, same in both

// The highest address a buffer's byte may have.
constexpr address_t ADDRESS_MOST = static_cast<address_t>(~address_bits_t{0} >> 1);

// Address arithmetic wraps in the addresses' own width, so that a step past
// either end of the range is a value to clamp, not an overflow.
constexpr address_t add_address(address_t a, address_t n) {
  return static_cast<address_t>(static_cast<address_bits_t>(a) + static_cast<address_bits_t>(n));
}
// a - b, negative when b lies after a.
constexpr address_t address_difference(address_t a, address_t b) {
  return static_cast<address_t>(static_cast<address_bits_t>(a) - static_cast<address_bits_t>(b));
}
// An address (or a count of bytes) as the unsigned number that messages and
// the address column show: quib16 shows its addresses in 32 bits.
constexpr uint64_t address_number(address_t a) { return static_cast<address_bits_t>(a); }

// The largest block a build can hold.
#ifdef QUIB16
constexpr uint32_t BLOCK_SIZE_MAX = 0xFFFF;
#else
constexpr uint32_t BLOCK_SIZE_MAX = 0xFFFFFFFF;
#endif
