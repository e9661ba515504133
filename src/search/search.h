// Search and compare: the pattern dialogue and masked search, replace,
// compare, the shell escape.
#pragma once
#include <cstdint>

#include "width.h"

struct LINE;
struct ROWLAYOUT;

// ---- The pattern store -----------------------------------------------------
// Four fixed blocks that live for the whole run. A pattern and its mask have
// the same l_used; a set bit in mask byte i makes that bit of data byte i a
// don't-care bit (in the replacement: keeps the bit already in the buffer).

constexpr int PATTERN_CAPACITY = 266;  // room for one unit past the longest
constexpr int PATTERN_MAX = 255;       // longest pattern kept

extern LINE* const search_pattern;
extern LINE* const search_mask;
extern LINE* const replace_pattern;
extern LINE* const replace_mask;

// The pair being edited: the search pair or the replace pair.
extern LINE* current_pattern;
extern LINE* current_mask;

// " Search String", "Back Search String" or "Replace String".
extern const char* pattern_prompt;

// What the last dialogue left for recall-srch-string.
extern blocksize_t saved_search_length;
extern blocksize_t saved_replace_length;
extern const ROWLAYOUT* saved_pattern_layout;  // null: the HEX byte pattern layout

enum : uint8_t { SEARCH_NONE = 0, SEARCH_FORWARD = 1, SEARCH_BACKWARD = 2 };
extern uint8_t last_search_direction;  // set by a successful search only

// Set by a command run during pattern entry whose key must not be replayed
// on the pattern's mask.
extern uint8_t mask_replay_skip;
// Set by recall-srch-string; honoured when it was the prompt's first key.
extern uint8_t recall_requested;

// ---- The dialogue and the scans ----------------------------------------------

// Reads the search string (and, while replace_prompt_active, the replacement)
// on the echo line. CMD_OK when Return ended it, CMD_FAIL when an aborting
// command did; either way the patterns typed so far stay in the store.
int readpattern();

// While a replace is being typed: edit the other of its two strings.
void switch_pattern();

// The masked test of search_pattern at the cursor of the current window's
// buffer, from the cursor forward or backward. On success the cursor stands
// on the match's first byte and the window is reframed; otherwise the cursor
// is back where it started.
bool scan_forward();
bool scan_backward();

int search_forw(int has_arg, arg_t arg, int key);
int search_back(int has_arg, arg_t arg, int key);
int search_again(int has_arg, arg_t arg, int key);
int recall_srch_string(int has_arg, arg_t arg, int key);
int replace(int has_arg, arg_t arg, int key);
int compare(int has_arg, arg_t arg, int key);
int spawn_shell(int has_arg, arg_t arg, int key);
