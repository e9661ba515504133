#include "editor_state.h"

#include <sys/uio.h>

#include <string>
#include <vector>

#include "core/core.h"
#include "data/data.h"
#include "data_fixture.h"
#include "display/display.h"
#include "files/files.h"
#include "search/search.h"
#include "terminal/terminal.h"

namespace {

int64_t fake_now_us = 0;

int64_t clock_past_every_interval() { return fake_now_us += 40000; }

std::vector<std::string> messages_sent;

void record_message(const char* text) { messages_sent.emplace_back(text); }

}  // namespace

void reset_editor_state() {
  data_world_reset();
  link_layouts();

  // The command loop.
  insert_mode = 1;
  this_command_flags = last_command_flags = 0;
  loading_arguments = 0;
  modification_count = 0;
  auto_save_enabled = 0;
  auto_save_threshold = 500;
  dialogue_redraw = nullptr;

  // Macros: nothing stored, nothing recording or playing.
  macro_store[0] = MACRO_END_KEY;
  macro_record_ptr = macro_play_ptr = nullptr;

  // The pattern dialogue and what it remembers between searches.
  search_prompt_active = replace_prompt_active = 0;
  current_pattern = search_pattern;
  current_mask = search_mask;
  pattern_prompt = " Search String";
  saved_search_length = saved_replace_length = 0;
  saved_pattern_layout = nullptr;
  last_search_direction = SEARCH_NONE;
  mask_replay_skip = 0;
  recall_requested = 0;
  for (LINE* lp : {search_pattern, search_mask, replace_pattern, replace_mask}) lp->l_used = 0;

  // The undo history's bound; no command stays on.
  history_limit = HISTORY_LIMIT;
  after_each_command = nullptr;

  // Every marking shown, and no match or difference found.
  marks_shown = MARK_ALL;
  clear_transient_marks();

  // Files.
  file_close();
  viewing = false;
  argument_buffer_count = 0;
  file_readv_call = readv;
  file_map_least = FILE_MAP_LEAST;
  file_stretch_most = FILE_STRETCH_MOST;
  file_writev_call = writev;

  // The screen's flags and the terminal's hooks.
  echo_line_in_use = 0;
  full_redraw = false;
  screen_too_small = false;
  term_emergency_hook = nullptr;
  term_resize_hook = nullptr;
  term_emergency_signal = 0;
  term_size_changed = 0;

  // The progress points: a clock that runs past both intervals between two
  // reads, so that every message goes out and every point looks at the
  // keyboard, as a slow machine would have it.
  progress_clock = clock_past_every_interval;
  progress_restart();
  messages_sent.clear();
  echo_message_sent = record_message;
}

const std::vector<std::string>& sent_messages() { return messages_sent; }

void forget_sent_messages() { messages_sent.clear(); }
