// Binding files: the start-up file, the per-user file and bindings-load;
// and help, which writes every binding into the list buffer in the same
// format, so that writing it out gives a binding file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "buffers/buffers.h"
#include "core/core.h"
#include "data/data.h"
#include "display/display.h"
#include "terminal/terminal.h"
#include "windows/window.h"

namespace {

constexpr int PATH_SIZE = 512;
constexpr int LINE_HOLD = 78;  // characters of a line kept before its newline
constexpr int HELP_ROW = 128;

char found_path[PATH_SIZE];

// Where find_binding_file found its file: in HOME, as the name was given,
// or in a folder of a list (PATH, INIT).
enum class Found { home, as_named, in_list };
Found found_where = Found::as_named;

// How far a binding file, which may run commands, is trusted. One the user
// names (bindings-load, an absolute QUIB) is read wherever it is; one the
// start-up finds by searching the current folder or a list of folders must
// be the user's own and changeable by nobody else, as shells and editors
// ask of files that run commands.
enum class Trust { named, startup_named, startup_search };

// A binding file may load another (extended-command bindings-load); one
// that loads itself would go on until the stack runs out.
constexpr int NESTING_MOST = 8;
int nesting = 0;
bool nesting_refused = false;  // the whole nest is given up

// Messages of the start-up are erased when the first screen is drawn; the
// last one is shown again once the start-up is done.
char startup_text[PATH_SIZE + 80] = "";

// Commands of a start-up file wait until the first window exists.
constexpr int DEFERRED_MAX = 64;
struct Deferred {
  COMMAND* command;
  arg_t arg;
};
Deferred deferred[DEFERRED_MAX];
int deferred_count = 0;
bool defer_commands = false;

// O_NONBLOCK: a FIFO nobody writes to must not hang the search.
int open_binding_file(const char* path) { return open(path, O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK); }

bool can_open(const char* path) {
  int fd = open_binding_file(path);
  if (fd < 0) return false;
  close(fd);
  return true;
}

// dir + '/' + name into found_path; false when it does not fit.
bool join(const char* dir, size_t dir_len, const char* name) {
  bool slash = dir_len > 0 && dir[dir_len - 1] == '/';
  size_t need = dir_len + (slash ? 0 : 1) + std::strlen(name) + 1;
  if (need > PATH_SIZE) return false;
  std::memcpy(found_path, dir, dir_len);
  size_t n = dir_len;
  if (!slash) found_path[n++] = '/';
  std::strcpy(found_path + n, name);
  return true;
}

bool try_path_list(const char* list, const char* name) {
  if (list == nullptr) return false;
  for (const char* p = list;;) {
    const char* end = std::strchr(p, ':');
    size_t len = end ? static_cast<size_t>(end - p) : std::strlen(p);
    // An empty element would name the root directory; the current
    // directory has been tried already.
    if (len > 0 && join(p, len, name) && can_open(found_path)) {
      found_where = Found::in_list;
      return true;
    }
    if (end == nullptr) return false;
    p = end + 1;
  }
}

// A command of a binding file is refused where its key would be.
void run_command_of_file(const COMMAND* cp, arg_t arg) {
  int refusal;
  if (!command_refused(cp, &refusal)) cp->command_function(1, arg, KEY_NONE);
}

void run_or_defer(COMMAND* cp, arg_t arg) {
  if (!defer_commands) {
    run_command_of_file(cp, arg);
  } else if (deferred_count < DEFERRED_MAX) {
    deferred[deferred_count++] = {cp, arg};
  }
}

void handle_line(const char* line) {
  if (line[0] == '#') return;
  char first[68];
  char second[68];
  unsigned code = 0;
  if (std::sscanf(line, "%67s %67s %x", first, second, &code) != 3) return;
  if (code == 0 || code >= BINDING_SLOTS) return;
  if (std::strcmp(first, "extended-command") == 0 && second[0] > 'Z') {
    COMMAND* cp = find_command(second);
    if (cp == nullptr) {
      char text[120];
      std::snprintf(text, sizeof text, "ERROR: Unknown rc command:  %s", second);
      echo_message(text);
      return;
    }
    run_or_defer(cp, static_cast<arg_t>(code));
    return;
  }
  COMMAND* cp = find_command(first);
  if (cp != nullptr) bind_key_for_user(static_cast<keycode_t>(code), cp);
}

void read_binding_file(FILE* fp) {
  char line[LINE_HOLD + 1];
  int len = 0;
  // In pieces rather than a character a call: a large file given by mistake
  // is gone through in a moment.
  char piece[1 << 16];
  for (size_t n; !nesting_refused && (n = std::fread(piece, 1, sizeof piece, fp)) > 0;) {
    term_check_ending();
    for (const char* p = piece; p < piece + n && !nesting_refused;) {
      const char* newline = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(piece + n - p)));
      const char* stop = newline != nullptr ? newline : piece + n;
      // What does not fit in the line is dropped.
      for (; p < stop && len < LINE_HOLD; ++p) line[len++] = *p == ',' ? '-' : *p;
      p = stop;
      if (newline != nullptr) {
        line[len] = '\0';
        handle_line(line);
        len = 0;
        ++p;
      }
    }
  }
  // A last line without its newline is not used.
}

void show_refusal(const char* why, const char* path) {
  char text[sizeof startup_text];
  std::snprintf(text, sizeof text, "ERROR: %s: %s", why, path);
  if (defer_commands)
    startup_message(text);
  else
    echo_message(text);
}

// Why the open file may not be read as bindings; null when it may.
const char* refusal(int fd, bool must_be_own) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return "Not a regular file";
  if (!must_be_own) return nullptr;
  if (st.st_uid != geteuid() && st.st_uid != 0) return "Not your own file, skipped";
  if (st.st_mode & (S_IWGRP | S_IWOTH)) return "Group or others may write to it, skipped";
  return nullptr;
}

// Finds and reads a binding file; false when one was found and not read.
bool load_trusted(const char* name, Trust trust) {
  const char* path = nullptr;
  if (name != nullptr && name[0] != '\0') {
    path = find_binding_file(name, true);
  } else {
    char def[PATH_SIZE];
    const char* term = std::getenv("TERM");
    if (term != nullptr)
      std::snprintf(def, sizeof def, ".quibrc.%s", term);
    else
      std::snprintf(def, sizeof def, ".quibrc");
    path = find_binding_file(def, true);
    if (path == nullptr) path = find_binding_file(".quibrc", true);
  }
  if (path == nullptr) return true;
  const bool must_be_own = trust != Trust::named && found_where != Found::home &&
                           !(trust == Trust::startup_named && found_where == Found::as_named);
  char shown[PATH_SIZE];
  std::strcpy(shown, path);  // found_path is used again by a nested load
  if (nesting >= NESTING_MOST) {
    show_refusal("Binding files nested too deep", shown);
    nesting_refused = true;
    return false;
  }
  int fd = open_binding_file(shown);
  if (fd < 0) return true;
  // Asked of the file opened, not of the name: it cannot change in between.
  if (const char* why = refusal(fd, must_be_own)) {
    close(fd);
    show_refusal(why, shown);
    return false;
  }
  FILE* fp = fdopen(fd, "rb");
  if (fp == nullptr) {
    close(fd);
    return true;
  }
  ++nesting;
  read_binding_file(fp);
  --nesting;
  std::fclose(fp);
  const bool read = !nesting_refused;
  if (nesting == 0) nesting_refused = false;
  return read;
}

}  // namespace

void startup_message(const char* text) {
  echo_message(text);
  std::snprintf(startup_text, sizeof startup_text, "%s", text);
}

const char* find_binding_file(const char* name, bool search_home) {
  const char* home = std::getenv("HOME");
  if (search_home && home != nullptr && join(home, std::strlen(home), name) && can_open(found_path)) {
    found_where = Found::home;
    return found_path;
  }
  if (std::strlen(name) < PATH_SIZE && can_open(name)) {
    std::strcpy(found_path, name);
    found_where = Found::as_named;
    return found_path;
  }
  if (try_path_list(std::getenv("PATH"), name)) return found_path;
  return nullptr;
}

bool load_binding_file(const char* name) { return load_trusted(name, Trust::named); }

void load_startup_binding_file() {
  // "quib.ini" here or along INIT; then here or along PATH; else $QUIB.
  char startup[PATH_SIZE] = "";
  if (can_open("quib.ini"))
    std::strcpy(startup, "quib.ini");
  else if (try_path_list(std::getenv("INIT"), "quib.ini") || try_path_list(std::getenv("PATH"), "quib.ini"))
    std::strcpy(startup, found_path);
  // A QUIB that names a file by its full path is the user's choice; any
  // other name is looked for in folders others may write to.
  const char* quib = std::getenv("QUIB");
  const char* name = startup[0] != '\0' ? startup : quib;
  const Trust trust = name == quib && quib != nullptr && quib[0] == '/' ? Trust::startup_named : Trust::startup_search;
  defer_commands = true;
  load_trusted(name, trust);
  defer_commands = false;
}

void run_deferred_startup_commands() {
  if (startup_text[0] != '\0') echo_message(startup_text);
  startup_text[0] = '\0';
  for (int i = 0; i < deferred_count; ++i) run_command_of_file(deferred[i].command, deferred[i].arg);
  deferred_count = 0;
}

int bindings_load(int, arg_t, int) {
  char reply[256];
  int s = echo_read_reply("Binding file: ", reply, sizeof reply, nullptr);
  if (s != CMD_OK) return s;
  // A file refused keeps its message.
  if (!load_binding_file(reply)) return CMD_FAIL;
  echo_message("ok");
  return CMD_OK;
}

int help(int has_arg, arg_t, int) {
  int r = buffer_clear(list_buffer);
  if (r != CMD_OK) return r;
  list_buffer->b_file_name[0] = '\0';
  list_buffer->b_flags = BF_READ_ONLY;
  list_buffer->b_kind = BK_HELP;
  echo_message("Building help buffer");
  if (!list_append_row("#  Function name                Key binding        Key code")) return CMD_FAIL;

  int count = 0;
  const COMMAND* self = find_command("ins-self");
  for (keycode_t k = 0; k < BINDING_SLOTS; ++k) {
    const COMMAND* cp = binding_table[k];
    if (cp == nullptr || (cp == self && has_arg != 1)) continue;
    char kname[KEY_NAME_SIZE];
    key_name(kname, k);
    char row[HELP_ROW + 1];
    std::snprintf(row, sizeof row, "%c  %-29s%-18s%4X", (cp->command_flags & CF_USER_BOUND) ? ' ' : '#',
                  cp->command_name, kname, static_cast<unsigned>(k));
    if (!list_append_row(row)) break;
    ++count;
  }
  for (COMMAND* head : command_chains) {
    for (const COMMAND* cp = head; cp != nullptr; cp = cp->chain_next) {
      if (cp->binding_count != 0) continue;
      char row[HELP_ROW + 1];
      std::snprintf(row, sizeof row, "#  %-52s", cp->command_name);
      if (list_append_row(row)) ++count;
    }
  }
  sort_list_lines(list_buffer, count);

  show_list_buffer();
  echo_erase();
  for (WINDOW* wp = window_list; wp != nullptr; wp = wp->w_next) {
    if (wp->w_buffer == list_buffer) {
      current_window = wp;
      current_buffer = list_buffer;
      break;
    }
  }
  return CMD_OK;
}
