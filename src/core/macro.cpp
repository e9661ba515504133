// The keyboard macro: one recording of command keys, their arguments and
// the replies typed at prompts, played back through execute_key.
#include "core/core.h"
#include "display/display.h"

uint16_t macro_store[MACRO_STORE_WORDS] = {MACRO_END_KEY};
uint16_t* macro_record_ptr = nullptr;
uint16_t* macro_play_ptr = nullptr;

namespace {

// The words a recording may fill before the key that ends it.
constexpr int MACRO_RECORD_WORDS = MACRO_STORE_WORDS - 3;

bool macro_busy() { return macro_record_ptr != nullptr || macro_play_ptr != nullptr; }

// One pass over the store; the result of the command that ended it, and in
// *ran whether any command was run at all. Ctl-G between two commands stops
// the playback.
int play_once(LOOP_WATCH* watch, bool* ran) {
  macro_play_ptr = macro_store;
  uint16_t* end = macro_store + MACRO_STORE_WORDS;
  int result = CMD_OK;
  *ran = false;
  while (macro_play_ptr < end) {
    int has_arg = 0;
    arg_t arg = 1;
    keycode_t key = *macro_play_ptr++;
    if (key == KEY_CTL_U && macro_play_ptr + 1 < end) {
      has_arg = 1;
      arg = static_cast<arg_t>(static_cast<int16_t>(*macro_play_ptr++));
      key = *macro_play_ptr++;
    }
    if (key == MACRO_END_KEY) break;
    if (loop_stopped(watch)) {
      result = CMD_ABORT;
      break;
    }
    *ran = true;
    result = execute_key(key, has_arg, arg);
    if (result != CMD_OK) break;
  }
  macro_play_ptr = nullptr;
  return result;
}

}  // namespace

bool macro_record(const uint16_t* words, int count, int room) {
  if ((macro_record_ptr - macro_store) + room > MACRO_RECORD_WORDS) return false;
  for (int i = 0; i < count; ++i) *macro_record_ptr++ = words[i];
  return true;
}

int macro_start(int, arg_t, int) {
  if (macro_busy()) {
    echo_message("Not now");
    return CMD_FAIL;
  }
  echo_message("Start macro");
  macro_record_ptr = macro_store;
  return CMD_OK;
}

int macro_end(int, arg_t, int) {
  if (macro_record_ptr == nullptr) {
    echo_message("Not now");
    return CMD_FAIL;
  }
  echo_message("End macro");
  macro_record_ptr = nullptr;
  return CMD_OK;
}

int macro_execute(int, arg_t arg, int) {
  if (macro_busy()) {
    echo_message("Not now");
    return CMD_FAIL;
  }
  LOOP_WATCH watch;
  loop_watch_start(&watch);
  for (arg_t i = 0; i < arg; ++i) {
    if (loop_stopped(&watch)) return CMD_ABORT;
    bool ran;
    int result = play_once(&watch, &ran);
    if (result != CMD_OK) return result;
    // A macro that runs no command changes nothing: the other passes would not.
    if (!ran) break;
  }
  return CMD_OK;
}
