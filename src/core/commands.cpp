// The command table: the built-in definitions, the name chains and the
// binding table, and the three commands that work with command names.
//
// This file lists every command of every room, so it includes their headers:
// it is the one place in core that looks up a floor.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "buffers/buffers.h"
#include "core/core.h"
#include "data/data.h"
#include "display/display.h"
#include "edit/edit.h"
#include "files/files.h"
#include "search/search.h"
#include "terminal/terminal.h"
#include "windows/window.h"

namespace {

// CF_USER_BOUND gets no letter here because it is not part of a built-in definition: bind_user
// sets it at run time.
constexpr uint8_t M = CF_MODIFIES;
constexpr uint8_t R = CF_RESIZES;
constexpr uint8_t S = CF_SEARCH_OK;
constexpr uint8_t P = CF_REPLACE_OK;
constexpr uint8_t W = CF_SWITCHES_STRING;
constexpr uint8_t O = CF_PATTERN_ONLY;
constexpr uint8_t T = CF_TYPING;

}  // namespace

// The list must hold exactly COMMAND_COUNT entries. One too many fails to compile, while one too
// few leaves a zeroed element whose null name build_command_table would pass to chain_of.
const COMMAND_DEFINITION command_definitions[COMMAND_COUNT] = {
#define DEFINE_COMMAND(key, function, name, flags) {key, function, name, flags},
#include "core/command_list.def"
};

COMMAND* command_chains[CHAIN_COUNT];
COMMAND* binding_table[BINDING_SLOTS];

namespace {

// Adds up the bytes of the name and takes the remainder by CHAIN_COUNT: "help" gives 104 + 101 +
// 108 + 112 = 425, and 425 % 31 is chain 22. Names with the same letters in another order share a
// chain, so find_command still compares the whole name.
int chain_of(const char* name) {
  unsigned sum = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) sum += *p;
  return static_cast<int>(sum % CHAIN_COUNT);
}

// Stores a command in a key's slot for the user (bind-to-key, binding files).
void bind_user(keycode_t key, COMMAND* cp) {
  // The old command gives up the slot before the new one is counted, so binding a key again to the
  // same command leaves its count unchanged. A count that reaches 0 makes help list the command
  // without a key.
  if (binding_table[key] != nullptr) --binding_table[key]->binding_count;
  binding_table[key] = cp;
  ++cp->binding_count;
  // The flag belongs to the command, not to the key: help then writes every key of this command
  // without '#', its defaults included.
  cp->command_flags |= CF_USER_BOUND;
}

}  // namespace

[[noreturn]] void abnormal_end() {
  // Give the terminal back before leaving, so the user's shell still works.
  term_flush();
  keyboard_give();
  term_close();
  std::fflush(stdout);
  // _Exit runs no exit handlers and flushes no streams, hence the fflush before it.
  std::_Exit(3);
}

COMMAND* find_command(const char* name) {
  for (COMMAND* cp = command_chains[chain_of(name)]; cp != nullptr; cp = cp->chain_next)
    if (std::strcmp(cp->command_name, name) == 0) return cp;
  return nullptr;
}

COMMAND* command_for_key(keycode_t key) {
  return (key >= 0 && key < BINDING_SLOTS) ? binding_table[key] : nullptr;
}

void bind_default(keycode_t key, const char* name) {
  COMMAND* cp = find_command(name);
  // A default never replaces another: a slot already taken ends the program just as an unknown
  // name does.
  if (binding_table[key] != nullptr || cp == nullptr) {
    std::printf("ERROR: Could not find <%s> in look up table\n", name);
    abnormal_end();
  }
  binding_table[key] = cp;
  ++cp->binding_count;
}

// The order matters: the chains must be complete before bind_default and find_command look names
// up, and each later step expects its slots still empty.
void build_command_table() {
  for (COMMAND*& slot : binding_table) slot = nullptr;
  for (COMMAND*& head : command_chains) head = nullptr;

  for (const COMMAND_DEFINITION& def : command_definitions) {
    COMMAND* cp = new (std::nothrow) COMMAND;
    // The nothrow form returns null instead of throwing, so running out of memory also goes
    // through abnormal_end.
    if (cp == nullptr) abnormal_end();
    int chain = chain_of(def.name);
    cp->chain_next = command_chains[chain];
    command_chains[chain] = cp;
    cp->binding_count = 0;
    cp->command_name = def.name;
    cp->command_function = def.function;
    cp->command_flags = def.flags;
    if (def.key >= 0) {
      if (binding_table[def.key] != nullptr) abnormal_end();
      binding_table[def.key] = cp;
      cp->binding_count = 1;
    }
  }

#define BIND_DEFAULT(key, name) bind_default(key, name);
#include "core/command_list.def"

  COMMAND* self = find_command("ins-self");
  if (self == nullptr) abnormal_end();
  // Claims the 95 slots from space to '~', so no earlier default may use a plain printable key.
  for (keycode_t k = ' '; k <= '~'; ++k) {
    if (binding_table[k] != nullptr) abnormal_end();
    binding_table[k] = self;
    ++self->binding_count;
  }

  for (const SPECIAL_KEY* sk = special_key_table; sk->code != 0; ++sk)
    if (sk->command != nullptr) bind_default(sk->code, sk->command);
}

int bind_to_key(int, arg_t, int) {
  if (macro_record_ptr != nullptr || macro_play_ptr != nullptr) {
    echo_message("Not now");
    return CMD_FAIL;
  }
  char name[64];
  int s = echo_read_string("Function: ", name, sizeof name, ECHO_COMPLETE, nullptr);
  if (s != CMD_OK) return s;
  COMMAND* cp = find_command(name);
  if (cp == nullptr) {
    echo_message("ERROR: Unknown function for binding");
    return CMD_FAIL;
  }
  for (const char* p = " Key: "; *p; ++p) echo_put_char(*p);
  // The prompt must be on the screen before the wait for a key begins.
  term_flush();
  keycode_t key = read_command_key();
  char kname[KEY_NAME_SIZE];
  key_name(kname, key);
  echo_put_string(kname);
  term_flush();
  // Whatever code was read is bound; no key cancels at this point.
  bind_user(key, cp);
  return CMD_OK;
}

int extended_command(int has_arg, arg_t arg, int) {
  char name[64];
  int s = echo_read_string("Command to execute: ", name, sizeof name, ECHO_FROM_START | ECHO_COMPLETE,
                           nullptr);
  if (s != CMD_OK) return s;
  COMMAND* cp = find_command(name);
  if (cp == nullptr) {
    echo_message("ERROR: Unknown extended command");
    return CMD_ABORT;
  }
  // A command started by name is refused where its key would be.
  int refusal;
  if (command_refused(cp, &refusal)) return refusal;
  // The argument given to this command is handed on to the named one.
  return cp->command_function(has_arg, arg, KEY_NONE);
}

int binding_for_key(int, arg_t, int) {
  echo_message("Display key binding for which key? (hit key now!)");
  keycode_t key = read_command_key();
  char kname[KEY_NAME_SIZE];
  key_name(kname, key);
  // A longest key name of 19 characters and " is bound to " leave 67 for the command name;
  // snprintf cuts off more.
  char text[KEY_NAME_SIZE + 80];
  COMMAND* cp = command_for_key(key);
  if (cp == nullptr)
    std::snprintf(text, sizeof text, "%s is unbound", kname);
  else
    std::snprintf(text, sizeof text, "%s is bound to %s", kname, cp->command_name);
  echo_message(text);
  return CMD_OK;
}

// For the binding-file reader.
void bind_key_for_user(keycode_t key, COMMAND* cp) { bind_user(key, cp); }
