/*
 * Runs a program on a pseudo-terminal and feeds what it writes to a libvterm emulator, so that
 * tests can send keys and read the resulting screen. Output takes one path: pump() reads the
 * master, feed() keeps the raw bytes and passes a UTF-8 form to the emulator, and the cell and row
 * functions read the emulator's screen. Nothing reads the terminal in the background, so each
 * function that waits has to pump. send() and wait_idle() share counters from /proc that tell when
 * the input was read and the output has arrived. start() comes first and works once per object.
 */
#include "pty_screen.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>
#include <vterm.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace screen {

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point deadline_after(int ms) { return Clock::now() + std::chrono::milliseconds(ms); }

// An unreadable file gives an empty string, the same as an empty file. For files in /proc, callers
// take that as "not known", for instance when the process is gone.
std::string read_small_file(const std::string& path) {
  std::ifstream in(path);
  if (!in) return {};
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A field "name: value" of /proc/<pid>/io.
std::optional<uint64_t> proc_io_field(pid_t pid, const char* name) {
  std::string text = read_small_file("/proc/" + std::to_string(pid) + "/io");
  // The colon and blank are part of the search text, so the number starts right behind the match,
  // where strtoull reads up to the line end.
  std::string key = std::string(name) + ": ";
  size_t at = text.find(key);
  if (at == std::string::npos) return std::nullopt;
  return std::strtoull(text.c_str() + at + key.size(), nullptr, 10);
}

// Appends one code point as one to four UTF-8 bytes. For example 0xE9 takes the second branch:
// 0xC0 | 3 is 0xC3 and 0x80 | 0x29 is 0xA9. The third branch turns 0xFFFD into EF BF BD.
void append_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

// Descriptions the system does not have, each xterm-256color with
// capabilities taken away.
constexpr const char* kPrivateSource =
    "quib-noce|xterm-256color without erase to end of line,\n"
    "\tel@, use=xterm-256color,\n"
    "quib-noso|xterm-256color without standout,\n"
    "\tsmso@, rmso@, use=xterm-256color,\n"
    "quib-nocl|xterm-256color without clear screen,\n"
    "\tclear@, use=xterm-256color,\n"
    "quib-nocm|xterm-256color without cursor motion,\n"
    "\tcup@, use=xterm-256color,\n"
    "quib-noup|xterm-256color without cursor up,\n"
    "\tcuu1@, use=xterm-256color,\n"
    "quib-noattr|xterm-256color without bold underline and reverse,\n"
    "\tbold@, smul@, rmul@, rev@, use=xterm-256color,\n";

// The private descriptions, compiled once and removed when the process ends.
class PrivateTerminfo {
 public:
  // A local static: tic runs at the first call and not at all in a test process that never asks
  // for these descriptions. A failed build is kept too and is not tried again.
  static const PrivateTerminfo& get() {
    static PrivateTerminfo instance;
    return instance;
  }
  bool ok() const { return ok_; }
  const std::string& dir() const { return dir_; }
  const std::string& log() const { return log_; }

 private:
  PrivateTerminfo() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quib-terminfo-XXXXXX";
    // mkdtemp writes the final name over the X's, so it needs a writable buffer that ends in a
    // null byte.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) {
      log_ = "mkdtemp " + pattern + ": " + std::strerror(errno);
      return;
    }
    dir_ = name.data();
    // The temporary stream closes at the end of the statement, so the source is complete on disk
    // before tic reads it.
    std::ofstream(dir_ + "/private.src") << kPrivateSource;
    std::string cmd = "tic -x -o '" + dir_ + "' '" + dir_ + "/private.src' >'" + dir_ + "/tic.log' 2>&1";
    int status = std::system(cmd.c_str());
    log_ = read_small_file(dir_ + "/tic.log");
    ok_ = status == 0;
  }
  // dir_ is empty when mkdtemp failed, and then there is nothing to remove. The error code
  // overload keeps a failed removal from throwing out of a destructor.
  ~PrivateTerminfo() {
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }

  bool ok_ = false;
  std::string dir_, log_;
};

}  // namespace

// Adds only the directory to search; the caller picks the description through options->term.
// start() applies options->env last, so this entry replaces an earlier one of the same name.
testing::AssertionResult use_private_terminfo(Options* options) {
  const PrivateTerminfo& ti = PrivateTerminfo::get();
  if (!ti.ok()) return testing::AssertionFailure() << "tic could not build the private descriptions:\n" << ti.log();
  options->env.emplace_back("TERMINFO", ti.dir());
  return testing::AssertionSuccess();
}

testing::AssertionResult use_terminal_without_attributes(Options* options) {
  options->term = kPlainTerm;
  return use_private_terminfo(options);
}

// The backslash is escaped as well, so an escape in the result can't be confused with the same
// characters in the input: a single backslash becomes \x5c, an Esc byte \x1b.
std::string printable(std::string_view bytes) {
  std::string out;
  char hex[8];
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += char(c);
    } else {
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  return out;
}

PtyScreen::PtyScreen() = default;

// The child is killed and reaped first, so it no longer uses the terminal or writes into the
// temporary folder while these are taken down.
PtyScreen::~PtyScreen() {
  kill_child();
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
  if (vt_) vterm_free(vt_);
  if (!temp_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(temp_, ec);
  }
}

// The reaped_ test matters: once waitpid has collected the child, the system may give its pid to
// another process, which must not get the signal. The blocking reap leaves no zombie behind.
void PtyScreen::kill_child() {
  if (pid_ > 0 && !reaped_) {
    kill(pid_, SIGKILL);
    reap(true);
  }
}

// Title and icon name changes go into one counter, which lets a test show that a sequence hidden
// in some text never reached the terminal as a command.
int PtyScreen::on_vterm_termprop(int prop, void* user) {
  if (prop == VTERM_PROP_TITLE || prop == VTERM_PROP_ICONNAME) ++static_cast<PtyScreen*>(user)->title_changes_;
  return 1;
}

// Called by libvterm from inside vterm_input_write, so during feed(). These bytes are not added to
// unconfirmed_input_, which counts only what send() was given.
void PtyScreen::on_vterm_output(const char* s, size_t len, void* user) {
  // Answers of the emulator (cursor reports and the like) go back to the
  // program as a real terminal's would.
  auto* self = static_cast<PtyScreen*>(user);
  while (len > 0) {
    ssize_t n = write(self->master_, s, len);
    if (n <= 0) return;
    s += n;
    len -= size_t(n);
  }
}

testing::AssertionResult PtyScreen::start(const std::string& binary, const Options& options) {
  // pid_ keeps its value after the program has ended, so this also refuses a second start on the
  // same object.
  if (pid_ > 0) return testing::AssertionFailure() << "start: a program is already running";
  rows_ = options.rows;
  cols_ = options.cols;

  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quib-screen-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!mkdtemp(name.data()))
    return testing::AssertionFailure() << "mkdtemp " << pattern << ": " << std::strerror(errno);
  temp_ = name.data();
  // Without folders of its own, a test gets an empty home and work folder below temp_, which the
  // destructor removes. Folders named in the options lie outside temp_ and stay the caller's to
  // remove.
  home_ = options.home.empty() ? temp_ + "/home" : options.home;
  cwd_ = options.cwd.empty() ? temp_ + "/work" : options.cwd;
  std::error_code ec;
  std::filesystem::create_directories(home_, ec);
  std::filesystem::create_directories(cwd_, ec);

  // Built before fork: the child only calls async-signal-safe functions.
  std::vector<std::string> env_strings;
  // A later value replaces an earlier one of the same name, so the order of the calls below
  // decides which wins. The "=" belongs to the compared prefix: setting TERM leaves an entry
  // "TERMINFO=..." alone.
  auto set_env = [&](const std::string& key, const std::string& value) {
    std::string prefix = key + "=";
    for (auto& entry : env_strings) {
      if (entry.compare(0, prefix.size(), prefix) == 0) {
        entry = prefix + value;
        return;
      }
    }
    env_strings.push_back(prefix + value);
  };
  // The environment is built from nothing, so the child sees only what is set here and settings of
  // the machine running the tests can't change the result.
  const char* path = std::getenv("PATH");
  set_env("PATH", path && *path ? path : "/usr/local/bin:/usr/bin:/bin");
  for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
    if (const char* value = std::getenv(keep)) set_env(keep, value);
  set_env("HOME", home_);
  // With no value in options.term the child has no TERM at all, which is not the same as an empty
  // one.
  if (options.term) set_env("TERM", *options.term);
  set_env("ESCDELAY", std::to_string(options.escdelay_ms));
  for (const auto& [key, value] : options.env) set_env(key, value);

  std::vector<std::string> arg_strings;
  arg_strings.push_back(binary);
  for (const auto& a : options.args) arg_strings.push_back(a);
  // These pointers lead into the strings of arg_strings and env_strings. They are taken only once
  // both vectors are complete, because a growing vector moves its strings, and both must live
  // until execve.
  std::vector<char*> argv, envp;
  for (auto& a : arg_strings) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);

  // The size is set as the terminal is created, so the program finds the right one with its first
  // query.
  struct winsize ws {};
  ws.ws_row = static_cast<unsigned short>(rows_);
  ws.ws_col = static_cast<unsigned short>(cols_);
  if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0)
    return testing::AssertionFailure() << "openpty: " << std::strerror(errno);
  // Both descriptors close at execve, so the program doesn't inherit them. Its descriptors 0 to 2
  // are duplicates made by login_tty, and duplicates don't carry this flag.
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave_, F_SETFD, FD_CLOEXEC);
  // Non-blocking, so that pump() can read until nothing is left and send() gets control back when
  // the input queue is full.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);

  vt_ = vterm_new(rows_, cols_);
  vterm_set_utf8(vt_, 1);  // see feed()
  vterm_output_set_callback(vt_, &PtyScreen::on_vterm_output, this);
  vts_ = vterm_obtain_screen(vt_);
  // The table is static because libvterm keeps the pointer and not a copy. Callbacks left null are
  // skipped.
  static const VTermScreenCallbacks callbacks = [] {
    VTermScreenCallbacks c{};
    c.settermprop = [](VTermProp prop, VTermValue*, void* user) { return on_vterm_termprop(prop, user); };
    return c;
  }();
  vterm_screen_set_callbacks(vts_, &callbacks, this);
  vterm_screen_reset(vts_, 1);

  std::string cwd = cwd_;
  pid_ = fork();
  if (pid_ < 0) return testing::AssertionFailure() << "fork: " << std::strerror(errno);
  if (pid_ == 0) {
    // login_tty makes the slave the controlling terminal and fds 0-2; the
    // parent keeps its own copy of the slave.
    if (login_tty(slave_) != 0) _exit(126);
    if (chdir(cwd.c_str()) != 0) {
      const char msg[] = "screen harness: chdir failed\r\n";
      (void)!write(2, msg, sizeof msg - 1);
      // _exit and not exit: the child is a copy of the test process and must not flush its stdio
      // buffers or run its static destructors, which would remove the shared terminfo folder. The
      // message went to descriptor 2, the terminal, so it turns up in the screen dump.
      _exit(126);
    }
    execve(argv[0], argv.data(), envp.data());
    const char msg[] = "screen harness: execve failed\r\n";
    (void)!write(2, msg, sizeof msg - 1);
    _exit(127);
  }
  return testing::AssertionSuccess();
}

testing::AssertionResult PtyScreen::start_and_wait(const std::string& binary, const Options& options,
                                                   int timeout_ms) {
  auto started = start(binary, options);
  if (!started) return started;
  return wait_idle(timeout_ms);
}

// output_ gets the bytes exactly as the program wrote them, and only the emulator gets the
// converted form. Tests for raw sequences therefore search output(), not the screen.
void PtyScreen::feed(const char* data, size_t n) {
  output_.append(data, n);
  // The program writes bytes, and this libvterm has no Latin-1 character
  // set: the emulator runs in UTF-8 and gets 0xA0-0xFF as the same code
  // points, so a cell shows the byte as an ISO 8859-1 terminal would. The
  // 8-bit controls 0x80-0x9F are not acted on but shown as U+FFFD.
  std::string text;
  text.reserve(n + n / 4);
  for (size_t i = 0; i < n; ++i) {
    unsigned char b = static_cast<unsigned char>(data[i]);
    if (b < 0x80)
      text += char(b);
    else
      append_utf8(text, b >= 0xA0 ? b : 0xFFFD);
  }
  vterm_input_write(vt_, text.data(), text.size());
}

// Waits up to timeout_ms for the first bytes only, then takes all that is there. The result is
// true only if something was read, so callers loop on it to drain the terminal or use false as a
// sign of quiet.
bool PtyScreen::pump(int timeout_ms) {
  if (master_ < 0) return false;
  bool got = false;
  struct pollfd p {master_, POLLIN, 0};
  int ready = poll(&p, 1, timeout_ms);
  if (ready <= 0 || !(p.revents & POLLIN)) return false;
  char buf[8192];
  for (;;) {
    ssize_t n = read(master_, buf, sizeof buf);
    if (n > 0) {
      feed(buf, size_t(n));
      got = true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;  // EAGAIN: drained for now
  }
  return got;
}

// True once the exit status has been collected. waitpid hands it out a single time, so reaped_ and
// wait_status_ keep it for later calls. Without block, a child that still runs makes waitpid
// return 0 and the result is false.
bool PtyScreen::reap(bool block) {
  if (reaped_) return true;
  if (pid_ <= 0) return false;
  int status = 0;
  pid_t r;
  do {
    r = waitpid(pid_, &status, block ? 0 : WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == pid_) {
    reaped_ = true;
    wait_status_ = status;
  }
  return reaped_;
}

bool PtyScreen::running() { return pid_ > 0 && !reap(false); }

bool PtyScreen::child_reading_stdin() const {
  // "0 0x0 ...": system call 0 (read) with first argument fd 0. A running
  // child shows "running"; one waiting in poll() shows call 7.
  std::string text = read_small_file("/proc/" + std::to_string(pid_) + "/syscall");
  // rfind with position 0 tests the start of the text only. If the file can't be read, the text is
  // empty and the child counts as not reading.
  return text.rfind("0 0x0 ", 0) == 0;
}

// Asks through the parent's own copy of the slave, whose input queue is the one the child reads.
// The -1 of a failed query differs from 0, so wait_idle() doesn't take it for an empty queue.
int PtyScreen::pending_input() const {
  int n = 0;
  if (ioctl(slave_, FIONREAD, &n) != 0) return -1;
  return n;
}

std::optional<uint64_t> PtyScreen::child_rchar() const { return proc_io_field(pid_, "rchar"); }

bool PtyScreen::input_consumed() const {
  // Bytes written to the master reach the slave's queue a moment later, so
  // "nothing pending" alone could be seen before they arrive. The child's
  // count of characters read must have grown by at least what was sent.
  if (unconfirmed_input_ == 0 || !rchar_at_send_) return true;
  auto now = child_rchar();
  if (!now) return true;
  // For example, with a count of 5000 before a send of 3 bytes this holds from 5003 on. Where no
  // count can be read, the tests above return true and wait_idle() relies on its other conditions.
  return *now - *rchar_at_send_ >= unconfirmed_input_;
}

testing::AssertionResult PtyScreen::resize(int rows, int cols) {
  winsize ws = {};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  // What was drawn at the old size goes to the emulator first.
  pump(0);
  if (ioctl(master_, TIOCSWINSZ, &ws) != 0)
    return testing::AssertionFailure() << "TIOCSWINSZ: " << std::strerror(errno);
  // The emulator may change after the terminal does, because output reaches it only through pump()
  // and none runs in between. rows_ and cols_ have to follow, as the row functions and dump() loop
  // over them.
  vterm_set_size(vt_, rows, cols);
  rows_ = rows;
  cols_ = cols;
  return testing::AssertionSuccess();
}

testing::AssertionResult PtyScreen::send(std::string_view bytes) {
  if (pid_ <= 0) return testing::AssertionFailure() << "send: no program started";
  // The count is taken before the write, since the child may read the bytes at once. Later sends
  // keep the first count and add up: 2 bytes and then 3 need a growth of 5, until wait_idle()
  // starts afresh.
  if (unconfirmed_input_ == 0) rchar_at_send_ = child_rchar();
  unconfirmed_input_ += bytes.size();
  auto deadline = deadline_after(kDefaultTimeoutMs);
  while (!bytes.empty()) {
    ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(size_t(n));
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR)
      return testing::AssertionFailure() << "write to terminal: " << std::strerror(errno);
    // The input queue is full: keep reading output so the child can go on.
    if (Clock::now() > deadline) return testing::AssertionFailure() << state_report("send timed out");
    if (reap(false)) return testing::AssertionFailure() << state_report("the program ended during send");
    // Taking output matters here: a child blocked on a full output queue would never get to read
    // its input, and both sides would wait for each other.
    pump(5);
  }
  return testing::AssertionSuccess();
}

testing::AssertionResult PtyScreen::keys(std::string_view bytes, int timeout_ms) {
  auto sent = send(bytes);
  if (!sent) return sent;
  auto idle = wait_idle(timeout_ms);
  if (!idle) return idle << "\n(after sending \"" << printable(bytes) << "\")";
  return idle;
}

// Idle means that the child sits in a read of its terminal, has taken all input sent, and no more
// output arrives. Only then does the screen show the full effect of the keys. A program that ends
// instead is a failure here; wait_exit() is for that.
testing::AssertionResult PtyScreen::wait_idle(int timeout_ms) {
  if (pid_ <= 0) return testing::AssertionFailure() << "wait_idle: no program started";
  auto deadline = deadline_after(timeout_ms);
  int extra_quiet_ms = 0;
  for (;;) {
    pump(0);
    if (reap(false)) {
      // The last output often tells why the program ended, so it is drained into the report first.
      while (pump(20)) {
      }
      return testing::AssertionFailure() << state_report("the program ended while waiting for it to wait for a key");
    }
    if (child_reading_stdin() && pending_input() == 0 && input_consumed()) {
      // What the child wrote reaches the master a moment after its write
      // returned. When its count of written bytes says some are still on the
      // way (or went to files: no way to tell), give them longer.
      auto wchar = proc_io_field(pid_, "wchar");
      // Compares what the child has written since the last idle point with what arrived. If its
      // count went from 1000 to 1200 but only 180 bytes came, 20 are open and the longer wait
      // applies.
      bool accounted = !wchar || *wchar - wchar_settled_ <= output_.size() - output_settled_;
      int quiet_ms = accounted ? 10 : 50;
      if (!pump(quiet_ms)) {
        // Bytes written to files never arrive here, so the extra wait has to be bounded: six quiet
        // rounds of 50 ms bring the sum to 300, and the next quiet round is accepted.
        if (!accounted && extra_quiet_ms < 300) {
          extra_quiet_ms += quiet_ms;
          continue;
        }
        // Tested again because the child may have left its read during the quiet time, for
        // instance to work on without having written anything yet.
        if (child_reading_stdin() && pending_input() == 0) {
          // A new baseline for the next wait. Bytes that went to files are settled with the rest,
          // so they don't slow down later waits.
          unconfirmed_input_ = 0;
          rchar_at_send_.reset();
          if (wchar) wchar_settled_ = *wchar;
          output_settled_ = output_.size();
          return testing::AssertionSuccess();
        }
      }
      continue;
    }
    if (Clock::now() >= deadline)
      return testing::AssertionFailure() << state_report("timed out waiting for the program to wait for a key");
    pump(1);
  }
}

// A negative row means the whole screen. This doesn't ask whether the program waits for a key, so
// it can catch text shown while it is still busy. The text is looked for before the time is
// checked, so even a timeout of 0 looks once.
testing::AssertionResult PtyScreen::wait_for_text(std::string_view text, int row, int timeout_ms) {
  auto deadline = deadline_after(timeout_ms);
  auto found = [&] {
    if (row >= 0) return row_text(row).find(text) != std::string::npos;
    return screen_contains(text);
  };
  for (;;) {
    if (found()) return testing::AssertionSuccess();
    if (Clock::now() >= deadline) {
      std::string where = row >= 0 ? "row " + std::to_string(row) : std::string("the screen");
      return testing::AssertionFailure()
             << state_report(("timed out waiting for \"" + std::string(text) + "\" on " + where).c_str());
    }
    pump(10);
  }
}

ExitResult PtyScreen::wait_exit(int timeout_ms) {
  ExitResult result;
  if (pid_ <= 0) return result;
  auto deadline = deadline_after(timeout_ms);
  while (!reap(false)) {
    if (Clock::now() >= deadline) {
      result.timed_out = true;
      kill_child();
      break;
    }
    // Output is read during the wait as well, since a program blocked on a full terminal could not
    // get to its exit.
    pump(10);
  }
  // The parent still holds the slave, so nothing written is lost: drain it.
  while (pump(20)) {
  }
  if (WIFEXITED(wait_status_)) {
    result.exited = true;
    result.status = WEXITSTATUS(wait_status_);
  } else if (WIFSIGNALED(wait_status_)) {
    result.signal = WTERMSIG(wait_status_);
  }
  return result;
}

testing::AssertionResult PtyScreen::exits_with(int status, int timeout_ms) {
  ExitResult r = wait_exit(timeout_ms);
  if (r.exited && r.status == status) return testing::AssertionSuccess();
  std::string how;
  // This has to be tested first: after a timeout the child was killed, so r.signal is set too and
  // the last branch would report the kill as the program's own end.
  if (r.timed_out)
    how = "did not end within " + std::to_string(timeout_ms) + " ms (killed)";
  else if (r.exited)
    how = "exited with status " + std::to_string(r.status);
  else
    how = "was killed by signal " + std::to_string(r.signal);
  return testing::AssertionFailure() << state_report(("expected exit status " + std::to_string(status) +
                                                      ", but the program " + how)
                                                         .c_str());
}

Cell PtyScreen::cell(int row, int col) const {
  Cell out;
  VTermScreenCell c;
  if (!vts_ || !vterm_screen_get_cell(vts_, VTermPos{row, col}, &c)) return out;
  // libvterm marks a cell never written to with a 0 character, which counts as a blank here. Only
  // the first code point is kept, without combining marks.
  out.ch = c.chars[0] ? c.chars[0] : ' ';
  out.reverse = c.attrs.reverse;
  out.italic = c.attrs.italic;
  out.bold = c.attrs.bold;
  out.underline = c.attrs.underline != 0;
  return out;
}

// One byte per column, so a position in the string is a screen column. Latin-1 cells come back as
// the byte the program wrote, and anything from 0x100 up, such as the U+FFFD of an 8-bit control,
// as "?".
std::string PtyScreen::row_text(int row) const {
  std::string out;
  for (int col = 0; col < cols_; ++col) {
    uint32_t ch = cell(row, col).ch;
    out += ch < 0x100 ? char(ch) : '?';
  }
  return out;
}

// One character per column, lined up with row_text(): a dot for a plain cell, otherwise the
// attribute value as a digit, so 3 gives "3".
std::string PtyScreen::row_attributes(int row) const {
  std::string out;
  for (int col = 0; col < cols_; ++col) {
    unsigned a = cell(row, col).attributes();
    out += a == 0 ? '.' : char('0' + a);
  }
  return out;
}

// Only blanks at the end go, so columns still match row_text(). A row of blanks gives an empty
// string.
std::string PtyScreen::row_trimmed(int row) const {
  std::string s = row_text(row);
  size_t end = s.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

std::pair<int, int> PtyScreen::cursor() const {
  VTermPos pos{0, 0};
  if (vt_) vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return {pos.row, pos.col};
}

// Searches row by row, so text that wraps from one row to the next is not found.
bool PtyScreen::screen_contains(std::string_view text) const {
  for (int r = 0; r < rows_; ++r)
    if (row_text(r).find(text) != std::string::npos) return true;
  return false;
}

std::string PtyScreen::dump() const {
  std::string out;
  char num[16];
  for (int r = 0; r < rows_; ++r) {
    std::snprintf(num, sizeof num, "%2d|", r);
    out += num;
    // Shown as UTF-8 so that Latin-1 cells read correctly in a log.
    for (int col = 0; col < cols_; ++col) append_utf8(out, cell(r, col).ch);
    out += "|\n";
  }
  auto [cr, cc] = cursor();
  out += "cursor at row " + std::to_string(cr) + ", column " + std::to_string(cc) + "\n";
  return out;
}

std::string PtyScreen::state_report(const char* what) const {
  std::string out = what;
  if (pid_ > 0 && !reaped_) {
    std::string sc = read_small_file("/proc/" + std::to_string(pid_) + "/syscall");
    if (!sc.empty() && sc.back() == '\n') sc.pop_back();
    out += "\nchild system call: " + (sc.empty() ? std::string("(unknown)") : sc);
    out += "; unread input bytes: " + std::to_string(pending_input());
  } else if (reaped_) {
    if (WIFEXITED(wait_status_))
      out += "\nchild exited with status " + std::to_string(WEXITSTATUS(wait_status_));
    else if (WIFSIGNALED(wait_status_))
      out += "\nchild killed by signal " + std::to_string(WTERMSIG(wait_status_));
  }
  out += "\nscreen:\n" + dump();
  // Keeps the last 600 bytes: of 1000, the tail starts at 400. They pass through printable(), so
  // the sequences in them don't act on the terminal that shows the log.
  size_t tail = output_.size() > 600 ? output_.size() - 600 : 0;
  out += "last output bytes (" + std::to_string(output_.size()) + " in all): \"" +
         printable(std::string_view(output_).substr(tail)) + "\"";
  return out;
}

}  // namespace screen
