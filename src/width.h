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

// The largest block a build can hold.
#ifdef QUIB16
constexpr uint32_t BLOCK_SIZE_MAX = 0xFFFF;
#else
constexpr uint32_t BLOCK_SIZE_MAX = 0xFFFFFFFF;
#endif
