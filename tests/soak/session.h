// One run of a checked quib or quib16 on a pseudo-terminal, in a fresh
// folder that serves as its working directory and as HOME, with the keys
// sent so far kept for the failure report.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "keys.h"
#include "pty_screen.h"

namespace soak {

using Bytes = std::vector<uint8_t>;

// Every key must be answered within this time, sanitizers and a loaded
// machine included; longer counts as a hang.
constexpr int kKeyTimeoutMs = 10000;

enum class Outcome {
  kIdle,     // the program reads its keyboard again
  kEnded,    // it exited with status 0
  kFailed,   // crash, hang, sanitizer report, failed data check, bad exit
};

struct SessionSetup {
  std::string program;  // path of the binary
  int rows = 24;
  int cols = 80;
  std::vector<std::pair<std::string, Bytes>> files;  // written into the working directory first
  std::vector<std::string> args;
};

class Session {
 public:
  explicit Session(bool keep_folder) : keep_folder_(keep_folder) {}
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  Outcome start(const SessionSetup& setup);
  // Sends the bytes and waits until the program reads its keyboard again.
  Outcome key(const std::string& bytes, const std::string& label);
  // Ends the session: quit-no-save with an argument (no questions), after
  // Ctl-G for any prompt still open. kEnded when it exited cleanly.
  Outcome quit();

  // Records a failure found by the caller, with the screen and the keys.
  Outcome report(const std::string& what) { return fail(what); }

  screen::PtyScreen& screen() { return *screen_; }
  const std::string& work_dir() const { return work_; }
  bool in_echo_line() const;  // the terminal cursor is on the last row: a prompt or question
  std::string echo_line() const;
  int echo_row() const;

  // What went wrong, with the screen, the sanitizer or checker text and the
  // last keys; empty when nothing did.
  // A diagnostic line went to the terminal since the last look; the screen
  // may have scrolled and wants redrawing.
  bool take_scrolled() {
    bool s = scrolled_;
    scrolled_ = false;
    return s;
  }

  const std::string& failure() const { return failure_; }
  // A short name for the kind of failure ("data check failed after yank",
  // "runtime error at search.cpp:55", "hang"), to tell whether a shorter
  // key sequence still shows the same fault.
  const std::string& failure_kind() const { return kind_; }
  int keys_sent() const { return int(history_.size()); }

 private:
  Outcome fail(const std::string& what);
  Outcome after_wait(bool idle, const std::string& wait_text);
  std::string report_text() const;
  std::string backtrace() const;

  bool keep_folder_;
  std::unique_ptr<screen::PtyScreen> screen_;
  std::string top_, work_, home_;
  std::vector<std::pair<std::string, std::string>> history_;  // label, bytes
  std::string failure_;
  std::string kind_;
  size_t scanned_ = 0;  // output already searched for reports
  bool scrolled_ = false;
};

// Sanitizer options for the programs, unless the caller set its own.
void default_sanitizer_options();

// Reads a whole file; false when it cannot be opened.
bool read_file(const std::string& path, Bytes* out);

// A binary path from the command line, the environment or the build.
std::string program_path(const std::string& name, const std::string& given);

}  // namespace soak
