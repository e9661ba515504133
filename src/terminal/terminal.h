// Terminal: bytes out through the termcap description, raw keys in.
// Knows nothing of the editor.
#pragma once
#include <csignal>
#include <cstddef>

// ---- Output ----------------------------------------------------------------

constexpr int TERM_OUTBUF_SIZE = 2048;
constexpr int TERM_CAPAREA_SIZE = 315;
constexpr int TERM_ENTRY_SIZE = 1024;

extern int term_rows;        // screen size, preset 24 x 132 until the terminal tells
extern int term_cols;
extern int term_cursor_row;  // where the terminal's cursor stands; 999 = unknown
extern int term_cursor_col;

void term_open();      // output untranslated, cursor unknown, preset size
void term_start();     // keyboard and signals, description, home and clear
void term_describe();  // read the description; ends the program if unusable
void term_stop();      // keyboard back, "te" sent
void term_close();     // output mode back to normal

void term_put(int byte);
void term_flush();
void term_move(int row, int column);
void term_erase_line();
void term_erase_screen();
// 1 = normal, anything else = standout; sent every time. Attributes in
// force are ended first, as they are before either erase.
void term_color(int color);
// The attributes of the characters sent next, each through its capability
// ("md", "us", "mr"; "me" and "ue" end them). One the description lacks, or
// cannot end, is left out, so the text goes plain; reverse does not borrow
// standout, which is the mode lines'. Only changes are sent: the same
// attributes twice send nothing. The display ends them (0) before it moves.
constexpr unsigned TERM_ATTR_BOLD = 0x01;  // the bits of display.h's ATTR_
constexpr unsigned TERM_ATTR_UNDERLINE = 0x02;
constexpr unsigned TERM_ATTR_REVERSE = 0x04;
void term_attributes(unsigned attr);
unsigned term_attributes_shown();  // the bits this terminal shows, for a choice between them
void term_beep();

// ---- Keyboard --------------------------------------------------------------

// Ctl-G as the keyboard delivers it: the byte that a long operation, which
// reads the console itself rather than key codes, takes for its stop.
constexpr int TERM_CTL_G = 0x07;

int term_get_key();       // next console byte, waiting for it
bool term_key_waiting();  // a key has been typed and not yet read
int read_terminal_key();  // one raw key value: byte, 0xC00 + scan code, ...
void keyboard_take();     // raw keyboard, interrupt and quit signals ignored
void keyboard_give();     // the keyboard as it was before keyboard_take

// ---- Plumbing shared by the terminal files (and seams for the tests) ----

struct termios;

extern int term_output_fd;  // where the screen bytes go; 1 unless a test redirects it
extern int term_input_fd;   // where the keys come from; 0 unless a test redirects it

void term_output_binary(bool binary);          // untranslated output on or off while open
bool term_console_size(int* rows, int* cols);  // false when the terminal does not say
// The keyboard is gone, or the program was told to end: the emergency hook
// (once), then the terminal restored, then exit status 1.
[[noreturn]] void term_hangup();
// Ends the program through term_hangup when the ending signal has come; for
// long loops that read no keys. Costs a test of the flag.
void term_check_ending();

// ---- The way out when nobody is left to ask ----
// The editor sets the hook at start-up and the flag from its handlers of the
// signals that end it (nothing else is safe in a handler). The read loop
// notices the flag, also when the signal interrupted its wait for a key, and
// ends the program through term_hangup.
extern void (*term_emergency_hook)();

// Set by the SIGWINCH handler that keyboard_take installs. Before every wait
// for keys (and after an interrupted one) the keyboard calls the resize hook
// when the flag is set; the editor decides there whether it can redraw now.
extern volatile sig_atomic_t term_size_changed;
extern void (*term_resize_hook)();
extern volatile sig_atomic_t term_emergency_signal;

int term_escape_delay(const char* text);  // ms to wait after Esc, from ESCDELAY's text
void term_make_raw(termios* t);           // keys raw, output flags untouched
void keyboard_take_common();              // Ctl-C and Ctl-\ as bytes; the Esc wait read

// The console byte stream: terminal bytes read from term_input_fd and decoded.
bool console_ready(bool wait);  // a decoded byte is there; waits for a key only if asked
int console_take();             // the next decoded byte, or -1
int console_peek(int index);    // a decoded byte not yet taken, or -1
void console_reset();           // forget everything read and decoded
void keyboard_reset();          // console_reset and the build's own held key

// ---- Key sequences ---------------------------------------------------------
// A terminal sends escape sequences for its function and cursor keys; the
// console that the rest of the program expects sends 0x00 or 0xE0 and a scan
// code.  The decoder turns the first into the second.

constexpr int KEY_SEQ_MAX = 15;
constexpr int KEY_MAP_SIZE = 768;
constexpr int KEY_DECODER_OUT = 128;

struct KEY_SEQUENCE {
  unsigned char s_len;
  unsigned char s_prefix;  // 0x00 or 0xE0, as the console would send it
  unsigned char s_scan;
  char s_bytes[KEY_SEQ_MAX];
};

struct KEY_MAP {
  int m_count;
  KEY_SEQUENCE m_seq[KEY_MAP_SIZE];
};

extern KEY_MAP term_keymap;  // the sequences of the terminal in use

void keymap_clear(KEY_MAP* map);
bool keymap_add(KEY_MAP* map, const char* seq, int prefix, int scan);
void keymap_build(KEY_MAP* map);  // from the description tgetent loaded, and common forms

struct KEY_DECODER {
  const KEY_MAP* d_map;
  int d_npending;  // bytes of a sequence begun and not yet complete
  unsigned char d_pending[KEY_SEQ_MAX];
  bool d_esc_alone;  // the last byte out was an Esc the terminal said nothing after
  bool d_esc_gone;   // d_pending[0] is that Esc, already handed out: '[' began an FN key
  int d_out_head;
  int d_out_count;
  unsigned char d_out[KEY_DECODER_OUT];
};

void decoder_init(KEY_DECODER* dp, const KEY_MAP* map);
void decoder_feed(KEY_DECODER* dp, int byte);  // one byte from the terminal
void decoder_timeout(KEY_DECODER* dp);          // no more bytes came in time
bool decoder_waiting(const KEY_DECODER* dp);    // a sequence is begun and not complete
// More than a lone Esc is held: Esc [ or Esc O has come (or '[' after an Esc
// that went out alone), so the rest is a terminal's and is worth a longer wait.
bool decoder_sequence_begun(const KEY_DECODER* dp);
int decoder_take(KEY_DECODER* dp);              // next console byte, or -1
int decoder_peek(const KEY_DECODER* dp, int index);

// The console pairs given for terminal bytes that a console would read as a prefix.
constexpr int CONSOLE_NUL_SCAN = 0x03;   // NUL: 0x00 0x03, the console's Ctl-@
constexpr int CONSOLE_E0_SCAN = 0xE0;    // 0xE0: 0xE0 0xE0
// A sequence cut short or garbled: 0x00 0xFF, one key that names nothing,
// so that none of its bytes reaches the data.
constexpr int CONSOLE_BAD_SCAN = 0xFF;

#ifdef QUIB16
// ---- quib16's keyboard layer, shaped like a console keyboard API ----------

struct KBD_KEYINFO {
  unsigned char k_char;  // the character; 0x00 or 0xE0 for a special key
  unsigned char k_scan;  // the scan code of a special key
};

struct KBD_STATUS {
  bool ks_valid;  // the keyboard is a terminal whose state was read
  alignas(8) unsigned char ks_state[128];  // its termios state, kept opaque here
};

struct VIO_MODEINFO {
  int v_rows;
  int v_cols;
};

int kbd_char_in(KBD_KEYINFO* kp);     // wait for one key; 0
bool kbd_peek(KBD_KEYINFO* kp);       // the next key without taking it; false if none
bool kbd_get_status(KBD_STATUS* sp);  // read the keyboard state
bool kbd_set_status(const KBD_STATUS* sp);
bool vio_get_mode(VIO_MODEINFO* mp);  // the console's rows and columns
#endif
