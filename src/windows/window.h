// The row layouts, the WINDOW record, the window list and the current window.
#pragma once
#include <cstdint>

#include "width.h"

struct LINE;
struct BUFFER;

// ---- Row layouts -----------------------------------------------------------
// How a window lays out its rows: one table of layouts (windows/layouts.cpp),
// read by the positions, the formatting and the commands alike.

// Display types (r_type): the upper nibble is the type.
enum : uint8_t {
  ASCII = 0x10,
  OCTAL = 0x20,
  DECIMAL = 0x30,
  HEX = 0x40,
  BINARY = 0x50,
  EBCDIC = 0x60,
  TEXT = 0x70,
  FLOAT = 0x80,
};

// Unit sizes (r_size): bytes per unit minus one, also the alignment mask.
enum : uint8_t {
  SIZE_BYTE = 0,
  SIZE_WORD = 1,
  SIZE_DWORD = 3,
  SIZE_QWORD = 7,
};

struct ROWLAYOUT {
  uint8_t r_type;
  uint8_t r_size;
  uint8_t r_units;
  uint8_t r_bytes;  // bytes per row, a power of two
  uint8_t r_align;  // alignment of the window top
  uint8_t r_unit_bytes;
  uint8_t r_chars;    // screen characters per unit
  uint8_t r_numeric;  // 1 for the radix layouts; nothing reads it
  const char* r_unit_fmt;
  const char* r_long_fmt;  // long numbers in messages: "%lX", "%lo", "%lu"
  const char* r_int_fmt;   // small numbers in messages: "%X", "%o", "%u"
  const uint8_t* r_columns;
  const ROWLAYOUT* r_twin;  // display <-> pattern layout; set at start-up
};

void link_layouts();  // start-up: pair each display layout with its pattern twin
const ROWLAYOUT* display_layout(int type, int size);  // null when no such layout
const ROWLAYOUT* text_layout();
const ROWLAYOUT* hex_byte_layout();  // the first window's layout
// One of the pattern layouts, which only the pattern dialogue's window shows.
bool is_pattern_layout(const ROWLAYOUT* layout);

// Replace every "%s" of a message template by a layout's number
// conversion, giving the printf format for the number.
void radix_format(char* out, int out_size, const char* templ, const char* conversion);

// ---- Windows ---------------------------------------------------------------

// Update flags: commands set them, the screen update acts on them.
enum : uint8_t {
  UPD_KEEP_TOP = 0x01,  // leave the top where the command put it
  UPD_TAIL = 0x02,      // redraw from the cursor row down
  UPD_LINE = 0x04,      // redraw the cursor row
  UPD_ALL = 0x08,       // redraw every row
  UPD_MODE = 0x10,      // redraw the mode line
};

struct WINDOW {
  WINDOW* w_next;  // next window down the screen
  BUFFER* w_buffer;
  LINE* w_top_line;
  offset_t w_top_offset;
  address_t w_top_address;  // scratch, during a byte deletion
  LINE* w_dot_line;
  offset_t w_dot_offset;
  address_t w_dot_address;
  LINE* w_mark_line;  // null = no mark
  offset_t w_mark_offset;
  address_t w_mark_address;
  uint8_t w_unit_char;  // character of the cursor's unit the cursor is on
  int8_t w_top_row;     // screen row of the first row
  int8_t w_rows;        // rows showing data; the mode line follows
  uint8_t w_flags;
  int8_t w_shift;  // byte shift of the unit grid
  uint8_t w_swap;  // 0 = first byte most significant
  const ROWLAYOUT* w_layout;
};

extern WINDOW* window_list;
extern WINDOW* current_window;
extern BUFFER* current_buffer;

// The one window covering the screen at start-up; null when out of memory.
WINDOW* create_first_window(BUFFER* bp);

// Gives the screen `count` rows: new screen images, the windows that no
// longer fit deleted, the lowest taking the rows left, a full redraw. The
// single window of a 3-row screen keeps 1 row. False when out of memory
// (the old size stays).
bool set_screen_rows(int32_t count);

// Another window than the current one, splitting when there is only one.
WINDOW* other_window();

int change_window_forw(int has_arg, arg_t arg, int key);
int change_window_back(int has_arg, arg_t arg, int key);
int move_window_down(int has_arg, arg_t arg, int key);
int move_window_up(int has_arg, arg_t arg, int key);
int window_reposition(int has_arg, arg_t arg, int key);
int window_split(int has_arg, arg_t arg, int key);
int window_delete(int has_arg, arg_t arg, int key);
int window_single(int has_arg, arg_t arg, int key);
int window_enlarge(int has_arg, arg_t arg, int key);
int window_shrink(int has_arg, arg_t arg, int key);
int window_link(int has_arg, arg_t arg, int key);
int refresh_screen(int has_arg, arg_t arg, int key);
int screen_rows(int has_arg, arg_t arg, int key);

// Sets the update flags on every window that shows bp.
void flag_windows(const BUFFER* bp, uint8_t flags);
