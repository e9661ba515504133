// The command line as the user meant it: "@file" arguments stand for the
// lines of that file, and wildcard patterns that reached us unexpanded (a
// quoted pattern, a shell that does not glob) for the names they match.
#include <fcntl.h>
#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/core.h"
#include "files/files.h"
#include "terminal/terminal.h"

namespace {

struct ARG_LIST {
  char** a_items;
  int a_count;
  int a_capacity;
};

bool list_add(ARG_LIST* list, const char* text) {
  if (list->a_count + 1 >= list->a_capacity) {
    int capacity = list->a_capacity < 16 ? 16 : list->a_capacity * 2;
    void* grown = std::realloc(list->a_items, static_cast<size_t>(capacity) * sizeof(char*));
    if (grown == nullptr) return false;
    list->a_items = static_cast<char**>(grown);
    list->a_capacity = capacity;
  }
  char* copy = strdup(text);
  if (copy == nullptr) return false;
  list->a_items[list->a_count++] = copy;
  list->a_items[list->a_count] = nullptr;
  return true;
}

bool has_wildcard(const char* text) { return std::strpbrk(text, "*?[") != nullptr; }

// A pattern gives the names it matches, in sorted order; one that matches
// nothing (or that glob cannot handle) stays as it was typed.
bool add_expanded(ARG_LIST* list, const char* text) {
  if (!has_wildcard(text)) return list_add(list, text);
  glob_t g;
  std::memset(&g, 0, sizeof g);
  bool ok = true;
  if (glob(text, 0, nullptr, &g) == 0 && g.gl_pathc > 0) {
    for (size_t i = 0; i < g.gl_pathc && ok; ++i) ok = list_add(list, g.gl_pathv[i]);
  } else {
    ok = list_add(list, text);
  }
  globfree(&g);
  return ok;
}

// Opens a response file; -1 when there is none to open. Only a regular
// file is one: a device or a FIFO would give lines without end, or none
// ever. Such a file is refused with a message and stands for no arguments.
int open_response_file(const char* name, bool* refused) {
  *refused = false;
  // O_NONBLOCK: a FIFO nobody writes to must not hang the start.
  int fd = open(name, O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) return fd;
  close(fd);
  char text[FILE_PATH_SIZE + 40];
  std::snprintf(text, sizeof text, "ERROR: Not a regular file: %s", name);
  startup_message(text);
  *refused = true;
  return -1;
}

// The lines of a response file, each one argument (wildcards expanded);
// blank lines give none. False when the file cannot be read.
bool add_response_file(ARG_LIST* list, const char* name, bool* ok) {
  bool refused;
  int fd = open_response_file(name, &refused);
  if (fd < 0) return refused;
  FILE* fp = fdopen(fd, "rb");
  if (fp == nullptr) {
    close(fd);
    return false;
  }
  char* line = nullptr;
  size_t size = 0;
  ssize_t n;
  while (*ok && (n = getline(&line, &size, fp)) >= 0) {
    term_check_ending();
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = '\0';
    if (n > 0) *ok = add_expanded(list, line);
  }
  std::free(line);
  std::fclose(fp);
  return true;
}

}  // namespace

void expand_arguments(int* argc, char*** argv) {
  ARG_LIST list = {nullptr, 0, 0};
  if (*argc < 1 || !list_add(&list, (*argv)[0])) return;
  bool ok = true;
  for (int i = 1; i < *argc && ok; ++i) {
    const char* arg = (*argv)[i];
    // A response file that cannot be opened stays an argument: it may be a
    // file whose name begins with "@". One refused is gone.
    if (arg[0] == '@' && add_response_file(&list, arg + 1, &ok)) continue;
    ok = add_expanded(&list, arg);
  }
  // Out of memory half-way: the arguments as they came are better than a part.
  if (!ok) return;
  *argc = list.a_count;
  *argv = list.a_items;
}
