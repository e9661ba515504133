// Saving every buffer, the automatic flush's setting, and the two ways to quit.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "buffers/buffers.h"
#include "core/core.h"
#include "data/data.h"
#include "display/display.h"
#include "files/files.h"
#include "windows/window.h"

int auto_save(int, arg_t, int) {
  char reply[132];
  int s = echo_read_reply("Number of modifcations per update: ", reply, sizeof reply, nullptr);
  if (s == CMD_OK) {
    const char* p = reply;
    while (*p == ' ' || *p == '\t') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    uint32_t v = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) v = v * 10u + static_cast<uint32_t>(*p++ - '0');
    modcount_t n = static_cast<modcount_t>(negative ? 0u - v : v);
    if (n >= 0) {
      auto_save_threshold = n;
      auto_save_enabled = n;
    } else {
      auto_save_enabled = 0;
    }
  }
  flag_windows(current_buffer, UPD_MODE);
  return CMD_OK;
}

// file-save for every buffer of the list. "ok" only when every change is on
// disk: a buffer whose save failed is named, so that nobody quits trusting it.
int save_all_buffers(int, arg_t, int) {
  BUFFER* remembered = current_buffer;
  char not_saved[ROW_WIDTH + 1] = "ERROR: Not saved: ";
  const size_t names_start = std::strlen(not_saved);
  int failed = 0;
  for (BUFFER* bp = buffer_list; bp != nullptr; bp = bp->b_next) {
    current_buffer = bp;
    // The save buffer is scratch room: file-save passes over it silently
    // when it has no file, and that is no loss.
    const bool has_changes = bp->b_kind != BK_SAVE && (bp->b_flags & BF_CHANGED);
    if (file_save(0, 1, KEY_NONE) != CMD_OK && has_changes) {
      size_t n = std::strlen(not_saved);
      std::snprintf(not_saved + n, sizeof not_saved - n, "%s%s", n > names_start ? ", " : "", bp->b_name);
      ++failed;
    }
    update_screen();
  }
  modification_count = 0;
  echo_message(failed == 0 ? "ok" : not_saved);
  current_buffer = remembered;
  if (list_buffer->b_windows != 0) buffers_display(0, 1, KEY_NONE);
  update_screen();
  return failed == 0 ? CMD_OK : CMD_FAIL;
}

int quit_save_all(int has_arg, arg_t arg, int key) {
  // The argument quits without asking; after a failed save that would throw
  // the unsaved changes away, so then we ask as quit-no-save does.
  if (save_all_buffers(has_arg, arg, key) != CMD_OK) return quit_no_save(0, 1, key);
  quit_no_save(has_arg, arg, key);
  return CMD_OK;
}

int quit_no_save(int has_arg, arg_t, int) {
  if (!has_arg && any_buffer_changed()) {
    ANSWER answer = echo_ask_yes_no("quit-no-save");
    if (answer != ANSWER_YES) return answer_result(answer);
  }
  display_close();
  std::exit(0);
}
