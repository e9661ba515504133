// The shell escape: the command interpreter runs on the editor's terminal
// until the user leaves it, and the screen is taken back afterwards.
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/core.h"
#include "display/display.h"
#include "search/search.h"
#include "terminal/terminal.h"

extern char** environ;

namespace {

constexpr const char* DEFAULT_SHELL = "/bin/sh";

// Looked up once: a SHELL changed later, inside the shell or not, is not seen.
const char* shell_path = nullptr;

const char* interpreter() {
  if (shell_path == nullptr) {
    const char* name = std::getenv("SHELL");
    // A copy, since the environment's own string may move.
    char* copy = (name != nullptr && *name != '\0') ? strdup(name) : nullptr;
    shell_path = copy != nullptr ? copy : DEFAULT_SHELL;
  }
  return shell_path;
}

// Runs the interpreter with the editor's environment and terminal and waits
// for it. The editor ignores Ctl-C and Ctl-\, and ignored signals would stay
// ignored across the exec, so the child gets them back at their defaults.
void run_interpreter(const char* path) {
  posix_spawnattr_t attr;
  if (posix_spawnattr_init(&attr) != 0) return;
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  // The argument list holds only the program-name slot, and that is empty.
  char program_name[] = "";
  char* argv[] = {program_name, nullptr};
  pid_t pid = -1;
  if (posix_spawnp(&pid, path, nullptr, &attr, argv, environ) == 0) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      // Told to end: the changes are saved now, not when the shell ends.
      if (term_emergency_signal) term_hangup();
    }
  }
  posix_spawnattr_destroy(&attr);
}

}  // namespace

int spawn_shell(int, arg_t, int) {
  // The shell starts on the echo line, below the editor's last text.
  term_color(COLOR_NORMAL);
  term_move(term_rows - 1, 0);
  term_flush();
  std::fflush(stdout);
  keyboard_give();

  run_interpreter(interpreter());

  keyboard_take();
  // The shell had the terminal, and the size changes sent meanwhile went to it.
  recheck_terminal_size();
  full_redraw = true;
  return CMD_OK;
}
