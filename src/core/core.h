// Command core: key codes and names, the command table and bindings, the
// command loop, the echo line and prompts, keyboard macros.
#pragma once
#include <cstdint>

#include "width.h"

// ---- Key codes -------------------------------------------------------------

constexpr keycode_t KEY_CTRL = 0x100;
constexpr keycode_t KEY_ESC = 0x200;
constexpr keycode_t KEY_CTLX = 0x400;
constexpr keycode_t KEY_SPECIAL = 0x800;
constexpr keycode_t KEY_FN = 0x700;  // Esc '[' x
constexpr keycode_t KEY_NONE = 0x80;  // a command started without a key

// Keys spelled as people say them: ctl('S') is Ctl-S, esc('Z') is Esc Z,
// ctlx(ctl('C')) is Ctl-X Ctl-C. The codes are the ones the key reader
// folds the typed keys into: a control character is its letter with
// KEY_CTRL, and a key after a prefix is upper-cased as the
// character_class_table upper-cases it (a letter, or a Latin-1 lower-case
// letter, loses 0x20 from its low byte; nothing else changes).
constexpr keycode_t key_upper(keycode_t k) {
  const int c = k & 0xFF;
  const bool lower = (c >= 0x61 && c <= 0x7A) || (c >= 0xE0 && c <= 0xEF) || (c >= 0xF1 && c <= 0xFD);
  return lower ? k - 0x20 : k;
}
constexpr keycode_t ctl(char letter) { return KEY_CTRL | key_upper(static_cast<unsigned char>(letter)); }
constexpr keycode_t esc(keycode_t key) { return KEY_ESC | key_upper(key); }
constexpr keycode_t ctlx(keycode_t key) { return KEY_CTLX | key_upper(key); }
// A function, cursor or Alt key by its PC scan code (F1 is 0x3B).
constexpr keycode_t special_key(int scan) { return KEY_SPECIAL | KEY_CTLX | scan; }
// The terminal sequence Esc '[' x.
constexpr keycode_t fn_key(char x) { return KEY_FN | key_upper(static_cast<unsigned char>(x)); }

constexpr keycode_t KEY_SPACE = ' ';
constexpr keycode_t KEY_RUBOUT = 0x7F;
constexpr keycode_t KEY_BACKSPACE = ctl('H');
constexpr keycode_t KEY_TAB = ctl('I');
constexpr keycode_t KEY_LINEFEED = ctl('J');
constexpr keycode_t KEY_RETURN = ctl('M');
constexpr keycode_t KEY_CTL_G = ctl('G');  // abort: ends a prompt or a question
constexpr keycode_t KEY_CTL_Q = ctl('Q');  // quotes the next key in a prompt
constexpr keycode_t KEY_CTL_U = ctl('U');  // the numeric argument
constexpr keycode_t KEY_CTL_X = ctl('X');  // the prefix
constexpr keycode_t MACRO_END_KEY = ctlx(')');
constexpr int KEY_NAME_SIZE = 20;  // enough for the longest name and its NUL

// Character classes of the character_class_table.
enum : uint8_t { CC_CONTROL = 0x01, CC_LOWER = 0x02 };
extern const uint8_t character_class_table[256];

struct SPECIAL_KEY {
  keycode_t code;      // 0 ends the table
  const char* command;  // default command, or null
  const char* name;
};
extern const SPECIAL_KEY special_key_table[];  // listed in core/scan_keys.def

// Where key codes get their raw keys from; tests put a script here.
extern int (*raw_key_source)();

keycode_t read_command_key();
keycode_t read_prefixed_key();
void key_name(char* out, keycode_t code);
const char* special_key_name(keycode_t code);

// ---- Commands --------------------------------------------------------------

enum { CMD_FAIL = 0, CMD_OK = 1, CMD_ABORT = 2 };

using command_fn = int (*)(int has_arg, arg_t arg, int key);

enum : uint8_t {
  CF_MODIFIES = 0x01,
  CF_RESIZES = 0x02,
  CF_SEARCH_OK = 0x04,
  CF_REPLACE_OK = 0x08,
  CF_USER_BOUND = 0x10,
  // What the pattern dialogue does with a command's key: in the replace
  // dialogue it goes to the other string instead; or it acts on the pattern
  // window alone and is not repeated on the mask, where it would undo itself.
  CF_SWITCHES_STRING = 0x20,
  CF_PATTERN_ONLY = 0x40,
  // A typed key: one that joins the keys typed just before it into one
  // undo step.
  CF_TYPING = 0x80,
};

struct COMMAND {
  COMMAND* chain_next;
  uint16_t binding_count;
  const char* command_name;
  command_fn command_function;
  uint8_t command_flags;
};

struct COMMAND_DEFINITION {
  int16_t key;  // negative: no default key
  command_fn function;
  const char* name;
  uint8_t flags;
};

constexpr int COMMAND_COUNT = 101;
constexpr int CHAIN_COUNT = 31;
constexpr int BINDING_SLOTS = 4096;

// Every command with its default key (Ctl-X Ctl-S is file-save): listed in
// core/command_list.def.
extern const COMMAND_DEFINITION command_definitions[COMMAND_COUNT];
extern COMMAND* command_chains[CHAIN_COUNT];
extern COMMAND* binding_table[BINDING_SLOTS];

void build_command_table();
COMMAND* find_command(const char* name);
COMMAND* command_for_key(keycode_t key);  // null when unbound
void bind_default(keycode_t key, const char* name);
// A binding the user made (bind-to-key, binding files): counts and flag kept.
void bind_key_for_user(keycode_t key, COMMAND* cp);

// Ends the program during start-up when the built-in tables are inconsistent
// or memory runs out (exit status 3).
[[noreturn]] void abnormal_end();

int bind_to_key(int has_arg, arg_t arg, int key);
int extended_command(int has_arg, arg_t arg, int key);
int binding_for_key(int has_arg, arg_t arg, int key);

// ---- Command loop ----------------------------------------------------------

constexpr int CFLAG_KILL = 0x02;

extern int this_command_flags;
extern int last_command_flags;
extern modcount_t modification_count;
extern modcount_t auto_save_threshold;
extern modcount_t auto_save_enabled;
extern uint8_t search_prompt_active;
extern uint8_t replace_prompt_active;
extern int loading_arguments;
extern int insert_mode;  // 1 = typing inserts, 0 = typing overwrites
// Run after every command the loop runs (not those inside another one),
// with that command, while a command that stays on (show-value) has set it;
// null otherwise.
struct COMMAND;
extern void (*after_each_command)(const COMMAND* cp);

[[noreturn]] void command_loop();
void command_turn();  // one turn of the loop: update, read a command, run it

// The terminal's size: rows beyond what the signed 8-bit row fields hold are
// left unused, and fewer than 3 rows are kept as 3 while the screen shows
// only a notice (screen_too_small).
constexpr int SCREEN_ROWS_LEAST = 3;
constexpr int SCREEN_ROWS_MOST = 127;
void clamp_screen_size(int* rows, int* cols);
// After a size change: the windows fitted to the new rows, the screens made
// anew and drawn whole at the next update. Runs between commands, and at
// once while the loop waits for a command (watch_terminal_size).
void apply_terminal_size();
// The same whether or not a change was signalled, when the console's size is
// not the one last taken: after the shell escape.
void recheck_terminal_size();
void watch_terminal_size();
// Set by a prompt or the pattern dialogue while it waits for a key: draws
// the screen at the new size and the dialogue under it, so that it goes on.
extern void (*dialogue_redraw)();
int execute_key(keycode_t key, int has_arg, arg_t arg);
// The refusals of execute_key, for every way a command is started (a key, a
// name typed for extended-command, a binding file): a read-only buffer
// refuses a change and a size-locked one a change of size, each with its
// message and CMD_ABORT; the pattern dialogue ignores a command it does not
// allow, with a beep and CMD_OK. True when refused, *result then holding
// what the caller returns.
bool command_refused(const COMMAND* cp, int* result);
// The buffer's part alone, for a command that learns only while it runs
// that it changes the buffer (insert-literally): true, after the message,
// when the current buffer refuses a change of these kinds (CF_MODIFIES,
// CF_RESIZES); the refusal's result is CMD_ABORT.
bool buffer_refuses(uint8_t command_flags);
// A beep and "ERROR: bad key = " with the key's name and code.
void report_unbound_key(keycode_t key);

// The argument gathering of the command loop: given the first key, reads the
// Ctl-U argument (if any) and returns the command key.
keycode_t gather_argument(keycode_t key, int* has_arg, arg_t* arg);

extern const char QUIB_VERSION[];  // what show-version and --version say

int abort_cmd(int has_arg, arg_t arg, int key);
int show_version(int has_arg, arg_t arg, int key);

// ---- Long loops that read no keys ------------------------------------------
// A loop that may run long without waiting for a key (macro playback, a
// command repeated by its argument) keeps a LOOP_WATCH and asks it between
// two steps. An ending signal ends the program there at once, through the
// emergency save. Ctl-G stops the loop: the keyboard is looked at once the
// loop has run a while, then a few times a second, and any other key typed
// meanwhile is dropped, as the other long operations do.

struct LOOP_WATCH {
  uint32_t lw_steps;     // steps since the clock was last read
  int64_t lw_next_look;  // when the keyboard is looked at next, in ms
};

void loop_watch_start(LOOP_WATCH* lw);
bool loop_stopped(LOOP_WATCH* lw);  // true when Ctl-G was typed

// ---- Long operations -------------------------------------------------------
// Reading, writing and inserting files and buffers, yanks and copies, the
// n-way commands, searches, compare and printing show their progress and
// look for Ctl-G through these at their progress points: one place decides
// when the echo line and the keyboard are really touched. Nobody reads half
// a million messages a second, and a poll of the keyboard costs a system
// call, so both go by the clock:
// - a progress message goes out when 40 ms have passed since the last one
//   went out (so the first of an operation goes at once); a later one is
//   held, formed only when it goes out. A held message goes out before
//   anything else is shown or waited for (update_screen, a prompt), or is
//   replaced by the next echo_message, so the screen ends as if every
//   message had been sent;
// - the keyboard is looked at when 1 ms has passed since the last look, and
//   the answer is "no key" in between.

// A message whose "%s" holes take the current window's radix (r_long_fmt),
// with the numbers filled in: into out, or onto the echo line.
void number_message(char* out, int out_size, const char* templ, uint64_t first, uint64_t second = 0);
void show_number(const char* templ, uint64_t first, uint64_t second = 0);
// The message of a progress point, its one number in the window's radix;
// templ is a literal (a held message keeps the pointer).
void progress_show(const char* templ, uint64_t number);
// The held progress message goes out now, formed as it was when shown; or
// is forgotten, since a message that replaces it is going out.
void progress_send_held();
void progress_forget_held();
// The stop test of a progress point, in two halves for the operations that
// put their work in order before the key is read (reframing the windows):
// whether a key is waiting, and taking it, true for Ctl-G (any other key
// is dropped). progress_stopped is both at once.
bool progress_key_waiting();
bool progress_take_key();
bool progress_stopped();
// Every waiting key taken: true when one of them was Ctl-G. The loops that
// read no keys stop on a Ctl-G typed behind another key.
bool stop_among_waiting_keys();

// The clock of the progress points: microseconds of a monotonic clock
// (monotonic_us, read without a system call), a seam the tests fill with a
// clock of their own. progress_restart forgets the last send and look, as
// at start-up, and any held message.
extern int64_t (*progress_clock)();
int64_t monotonic_us();
void progress_restart();

// ---- Echo line and prompts -------------------------------------------------

enum { ECHO_FROM_START = 0x01, ECHO_COMPLETE = 0x02, ECHO_SEND_CR = 0x04 };

void echo_erase();
// The argument is a text for "%s", or points to an int for "%d", "%o", "%x".
int echo_read_string(const char* format, char* reply, int size, int options, const void* arg);
int echo_read_reply(const char* format, char* reply, int size, const void* arg);
// The reply to a yes/no question; Ctl-G aborts it.
enum ANSWER : int { ANSWER_NO, ANSWER_YES, ANSWER_ABORT };
ANSWER echo_ask_yes_no(const char* question);
// The command result of an answer: yes CMD_OK, no CMD_FAIL, abort CMD_ABORT.
int answer_result(ANSWER answer);
void echo_wait_abort(const char* text);
void echo_put_char(int c);
void echo_put_string(const char* text);
void echo_printf(const char* format, const void* arg);

// ---- Keyboard macros -------------------------------------------------------

constexpr int MACRO_STORE_WORDS = 256;
extern uint16_t macro_store[MACRO_STORE_WORDS];
extern uint16_t* macro_record_ptr;  // non-null while recording
extern uint16_t* macro_play_ptr;    // non-null while playing

// Appends count words to the recording. False, with nothing stored, when
// fewer than `room` words are left before the last three, which keep space
// for the key that ends the recording.
bool macro_record(const uint16_t* words, int count, int room);

int macro_start(int has_arg, arg_t arg, int key);
int macro_end(int has_arg, arg_t arg, int key);
int macro_execute(int has_arg, arg_t arg, int key);

// ---- Binding files and help ------------------------------------------------

// Only a regular file is read (after its symbolic links); one that is not,
// and a load nested too deep in others, is refused with a message. True
// unless a file was found and refused.
bool load_binding_file(const char* name);
const char* find_binding_file(const char* name, bool search_home);
// Start-up: the start-up binding file. Commands it runs wait for
// run_deferred_startup_commands, once the first window exists. A file the
// search finds outside HOME (in the current folder, along INIT or PATH, or
// by a relative QUIB) is read only when it is the user's or root's and
// neither group nor others may write to it; else it is skipped with a
// message.
void load_startup_binding_file();
void run_deferred_startup_commands();
// A message of the start-up: shown now, and again when the start-up is done
// (run_deferred_startup_commands), since drawing the first screen erases it.
void startup_message(const char* text);
int help(int has_arg, arg_t arg, int key);
int bindings_load(int has_arg, arg_t arg, int key);
