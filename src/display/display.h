// Display: the formatting of rows, the screen update and mode line, the
// echo line's output, display mode commands.
#pragma once
#include <cstdint>

#include "width.h"
#include "windows/window.h"  // the row layouts

struct WINDOW;
struct LINE;

// ---- Row formatting ------------------------------------------------------

extern const uint8_t ebcdic_table[256];

bool format_row(WINDOW* wp, int row);
// A row's address column holds ADDRESS_DIGITS digits and a colon; a window
// whose buffer has addresses with more digits (in its layout's radix) has
// a column wider by this many, and every unit of its rows, and the cursor
// and marks on them, as many columns further right.
constexpr int ADDRESS_DIGITS = 11;
int address_widening(const WINDOW* wp);
void format_units(const uint8_t* bytes, int count, char* text, const ROWLAYOUT* layout, int order);
int gather_row_bytes(const WINDOW* wp, const LINE* lp, offset_t offset, uint8_t* out, int count);
uint16_t decode_word(const uint8_t* bytes, int order);
uint32_t decode_dword(const uint8_t* bytes, int order);
double decode_double(const uint8_t* bytes, int order);


// ---- Screen ----------------------------------------------------------------

constexpr int ROW_WIDTH = 132;  // a row holds 132 characters whatever the width

enum : uint16_t { VFCHANGED = 0x01 };
enum : uint16_t { COLOR_NORMAL = 1, COLOR_MODE = 2 };

// Attributes of one character of a row, on top of the row's colour; the
// terminal shows those its description has (terminal.h, term_attributes).
enum : uint8_t { ATTR_BOLD = 0x01, ATTR_UNDERLINE = 0x02, ATTR_REVERSE = 0x04 };

struct VIDEO {
  uint16_t v_flags;
  uint16_t v_color;
  char v_text[ROW_WIDTH];
  uint8_t v_attr[ROW_WIDTH];  // ATTR_ bits of each character
};

extern VIDEO** vscreen;  // what the program wants shown
extern VIDEO** pscreen;  // what the terminal shows
extern bool full_redraw;
extern int vt_row;  // the write position of vt_put and format_row
extern int vt_col;
extern int echo_line_in_use;  // the echo line shows a message or prompt
// The terminal has fewer rows than the screen needs: the update shows only
// a notice, messages wait in the image, and all is drawn when it grows.
extern bool screen_too_small;

// How a byte of a message, prompt, reply, mode line or list row looks on the
// screen: printable ASCII as itself, a control byte (0x00-0x1F, 0x7F) as "^"
// and the byte XOR 0x40 ("^[" for Esc, "^?" for Rubout), a byte 0x80-0xFF as
// "\x" and two upper-case hex digits ("\xFF"). So a name can neither send the
// terminal a sequence nor a character that it would take as part of one.
// Writes the form (no NUL) to out and returns its length, 1 to 4.
constexpr int VISIBLE_FORM_MAX = 4;
int visible_form(int byte, char* out);

bool vt_open();
void vt_close();
void vt_move(int row, int column);
void vt_put(int c);
void vt_erase_rest();
void update_screen();
int cursor_row(const WINDOW* wp);
int cursor_column(const WINDOW* wp);
// The text on the echo line's image, and what of it differs from the
// terminal's image sent at once; a held progress message is dropped.
void echo_message(const char* text);
// Told of every message as it goes out to the terminal: a seam for the
// tests that list the messages of an operation; empty in the program.
extern void (*echo_message_sent)(const char* text);
// A prompt wrote the echo line straight to the terminal: the image of that
// row no longer says what the terminal shows, so the next message is sent whole.
void echo_line_written();
void display_close();

// ---- Marks -----------------------------------------------------------------
// What the data rows show in attributes (display/marks.cpp): the region
// between the current window's mark and cursor, the bytes changed since the
// buffer was read or saved, the cursor's twin in the character column, the
// match a search found and the difference a compare found. The text of the
// rows stays as formatted.

// The markings, as bits of highlight-toggle's argument.
enum : uint8_t {
  MARK_REGION = 0x01,
  MARK_CHANGES = 0x02,
  MARK_TWIN = 0x04,
  MARK_MATCH = 0x08,
  MARK_DIFFERENCE = 0x10,
  MARK_ALL = 0x1F,
};

// The markings shown (MARK_ bits); all at start-up.
extern uint8_t marks_shown;

// The update, after the windows' rows are formatted and before they are
// sent: the attributes of every data row of every window from the marks;
// a row whose attributes change is due to be sent.
void mark_rows();
// The match and the difference stay marked until the next command begins.
void mark_match(const BUFFER* bp, address_t at, uint32_t length);
void mark_difference(const WINDOW* a, address_t at_a, const WINDOW* b, address_t at_b);
void clear_transient_marks();
// Turns the markings its argument names over; without an argument, all of
// them together.
int highlight_toggle(int has_arg, arg_t arg, int key);

// ---- Display mode commands -------------------------------------------------

int display_ascii(int has_arg, arg_t arg, int key);
int display_ebcdic(int has_arg, arg_t arg, int key);
int display_hex(int has_arg, arg_t arg, int key);
int display_octal(int has_arg, arg_t arg, int key);
int display_decimal(int has_arg, arg_t arg, int key);
int display_binary(int has_arg, arg_t arg, int key);
int display_float(int has_arg, arg_t arg, int key);
int display_bytes(int has_arg, arg_t arg, int key);
int display_words(int has_arg, arg_t arg, int key);
int display_double_words(int has_arg, arg_t arg, int key);
int display_swap_order(int has_arg, arg_t arg, int key);
int display_byte_shift(int has_arg, arg_t arg, int key);
