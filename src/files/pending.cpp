// Placeholders of this room until its commands are built.
#include "core/not_yet.h"
#include "data/data.h"
#include "edit/edit.h"
#include "files/files.h"
#include "search/search.h"
#include "windows/window.h"

// File commands.
PENDING(file_read, "file-read")
PENDING(file_visit, "file-visit")
PENDING(file_visit_split, "file-visit-split")
PENDING(file_view, "file-view")
PENDING(insert_file, "insert-file")
PENDING(file_write, "file-write")
PENDING(buffer_set_file_name, "buffer-set-file-name")
// save-all-buffers runs file-save on every buffer: quietly nothing for now.
int file_save(int, arg_t, int) { return CMD_FAIL; }
void make_buffer_name(char* out, const char* file_name) {
  const char* base = file_name;
  for (const char* p = file_name; *p; ++p)
    if (*p == '/' || *p == ':') base = p + 1;
  std::strncpy(out, base, BUFFER_NAME_SIZE - 1);
  out[BUFFER_NAME_SIZE - 1] = '\0';
}
int read_file(const char*, address_t, address_t) { return not_yet("reading files"); }
int visit_file(const char*, address_t, address_t) { return not_yet("reading files"); }

