// quib and quib16: the start-up order, then the command loop.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "buffers/buffers.h"
#include "core/core.h"
#include "data/data.h"
#include "display/display.h"
#include "files/files.h"
#include "terminal/terminal.h"
#include "windows/window.h"

namespace {

// The data model's few calls up to the echo line, the screen and commands.
void connect_data_model() {
  data_ui.message = echo_message;
  data_ui.wait_abort = echo_wait_abort;
  data_ui.update_screen = update_screen;
  data_ui.list_refresh = [] { buffers_display(0, 1, KEY_NONE); };
}

// The first buffer, the list buffer and the first window; without them the
// editor cannot run at all.
void open_first_buffer(const char* name) {
  BUFFER* bp = find_buffer(name, true);
  if (bp == nullptr) abnormal_end();
  list_buffer = buffer_create("");
  if (list_buffer == nullptr) abnormal_end();
  if (create_first_window(bp) == nullptr) abnormal_end();
}

const char USAGE[] =
    "Usage: %s [OPTION]... [FILE]...\n"
    "A full-screen editor and viewer for binary files.\n"
    "\n"
    "Each FILE is read into a buffer of its own; the first is shown. An argument\n"
    "starting with @ names a file whose lines are more arguments (quib only).\n"
    "Inside, Ctl-X Ctl-R and Ctl-X Ctl-V read a file whole, from START to END\n"
    "(\"name start end\") or for a length (\"name start +length\"), with the\n"
    "addresses in the window's radix.\n"
    "\n"
    "  -h, --help     show this text and exit\n"
    "      --version  show the version and exit\n"
    "      --         end of options; what follows are file names\n"
    "\n"
    "Keys: F1 or Esc ? lists every key binding; Ctl-X ? tells what one key does;\n"
    "Ctl-G aborts; Ctl-C quits (it asks when a buffer is changed).\n"
    "\n"
    "Binding files: quib.ini (here, along INIT or PATH), else the file named by\n"
    "QUIB, else .quibrc.$TERM or .quibrc in HOME, here or along PATH.\n"
    "Environment: TERM (terminal type, default ansi), HOME, PATH, INIT, QUIB,\n"
    "SHELL (the shell escape, Ctl-X C), ESCDELAY (milliseconds to tell a lone Esc\n"
    "from a key sequence, default 100).\n";

// Options come before anything touches the terminal. Returns the exit status
// for an option that ends the program, or -1 to go on; the options are taken
// out of argv.
int take_options(int* argc, char** argv) {
  int out = 1;
  bool options = true;
  for (int i = 1; i < *argc; ++i) {
    const char* a = argv[i];
    if (options && std::strcmp(a, "--") == 0) {
      options = false;
    } else if (options && (std::strcmp(a, "-h") == 0 || std::strcmp(a, "--help") == 0)) {
      std::printf(USAGE, argv[0]);
      return 0;
    } else if (options && std::strcmp(a, "--version") == 0) {
      std::printf("%s\n", QUIB_VERSION);
      return 0;
    } else if (options && a[0] == '-' && a[1] != '\0') {
      std::fprintf(stderr, "%s: unknown option %s\n", argv[0], a);
      std::fprintf(stderr, USAGE, argv[0]);
      return 2;
    } else {
      argv[out++] = argv[i];
    }
  }
  *argc = out;
  argv[out] = nullptr;
  if (!isatty(0) || !isatty(1)) {
    std::fprintf(stderr, "%s: standard input and output must be a terminal\n", argv[0]);
    return 1;
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  int status = take_options(&argc, argv);
  if (status >= 0) return status;

  link_layouts();
  connect_data_model();
  char first_name[BUFFER_NAME_SIZE + 3] = "main";

  term_open();
  term_start();
  clamp_screen_size(&term_rows, &term_cols);
  watch_terminal_size();
  emergency_setup();
  if (!vt_open()) {
    // No screen rows exist to show it on: say it where the shell sees it.
    keyboard_give();
    term_close();
    std::fputs("ERROR: Cannot allocate WINDOW block\r\n", stdout);
    std::exit(1);
  }
  build_command_table();
#ifndef QUIB16
  expand_arguments(&argc, &argv);  // quib16 takes its arguments as given
#endif
  load_startup_binding_file();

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
    read_file(argv[argc - 1], 0, FILE_END_DEFAULT);
    for (int k = argc - 2; k >= 1; --k) visit_file(argv[k], 0, FILE_END_DEFAULT);
    loading_arguments = 0;
  }
  save_buffer_init();
  // Commands named in the start-up file need a window to act on.
  run_deferred_startup_commands();
  last_command_flags = 0;
  command_loop();
}
