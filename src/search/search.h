// Search and compare: the pattern dialogue and masked search, replace,
// compare, the shell escape.
#pragma once
#include <cstdint>

#include "width.h"

// Set by a command run during pattern entry whose key must not be replayed
// on the pattern's mask.
extern uint8_t mask_replay_skip;

// While a replace is being typed: edit the other of its two strings.
void switch_pattern();

int search_forw(int has_arg, arg_t arg, int key);
int search_back(int has_arg, arg_t arg, int key);
int search_again(int has_arg, arg_t arg, int key);
int recall_srch_string(int has_arg, arg_t arg, int key);
int replace(int has_arg, arg_t arg, int key);
int compare(int has_arg, arg_t arg, int key);
int spawn_shell(int has_arg, arg_t arg, int key);
