// quib and quib16: the start-up order, then the command loop.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/core.h"
#include "data/data.h"
#include "display/display.h"
#include "files/files.h"
#include "terminal/terminal.h"
#include "windows/window.h"

namespace {

// The first buffer, the list buffer and the first window; without them the
// editor cannot run at all.
void open_first_buffer(const char* name) {
  BUFFER* bp = find_buffer(name, true);
  if (bp == nullptr) abnormal_end();
  list_buffer = buffer_create("");
  if (list_buffer == nullptr) abnormal_end();
  if (create_first_window(bp) == nullptr) abnormal_end();
}

void load_startup_bindings() { load_binding_file(std::getenv("QUIB")); }

}  // namespace

int main(int argc, char** argv) {
  link_layouts();
  char first_name[BUFFER_NAME_SIZE + 3] = "main";

  term_open();
  term_start();
  if (!vt_open()) {
    // No screen rows exist to show it on: say it where the shell sees it.
    keyboard_give();
    term_close();
    std::fputs("ERROR: Cannot allocate WINDOW block\r\n", stdout);
    std::exit(1);
  }
  build_command_table();
  load_startup_bindings();

  if (argc <= 1) {
    open_first_buffer(first_name);
    echo_erase();
    update_screen();
  } else {
    loading_arguments = 1;
    make_buffer_name(first_name, argv[argc - 1]);
    open_first_buffer(first_name);
    echo_erase();
    update_screen();
    read_file(argv[argc - 1], 0, 0x7FFFFFFF);
    for (int k = argc - 2; k >= 1; --k) visit_file(argv[k], 0, 0x7FFFFFFF);
    loading_arguments = 0;
  }
  save_buffer_init();
  last_command_flags = 0;
  command_loop();
}
