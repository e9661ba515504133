// Runs a real quib binary on a pseudo-terminal and decodes its output with
// libvterm, so that tests can type keys and look at the screen.
//
// Synchronisation: after keys are sent, wait_idle() returns once the child is
// blocked reading its keyboard (read on fd 0), no typed byte is left unread,
// and everything it wrote has been fed to the terminal emulator. A timeout is
// only the fallback and is reported as a failure.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace screen {

// Generous: sanitizer builds on a loaded machine start slowly.
constexpr int kDefaultTimeoutMs = 10000;

struct Options {
  int rows = 24;
  int cols = 80;
  // nullopt leaves TERM out of the child's environment.
  std::optional<std::string> term = std::string("xterm-256color");
  std::vector<std::string> args;
  // Added to (or replacing entries of) the child's environment. The child
  // gets only PATH, the sanitizer options, HOME, TERM and ESCDELAY by default.
  std::vector<std::pair<std::string, std::string>> env;
  // Empty: a fresh directory of its own (see PtyScreen::work_dir()).
  std::string cwd;
  // Empty: a fresh, empty directory, so that no user binding file is read.
  std::string home;
  // How long the program waits after a lone Esc; small keeps tests fast.
  int escdelay_ms = 25;
};

// The character attributes of a cell as bits, the values of the editor's
// ATTR_BOLD, ATTR_UNDERLINE and ATTR_REVERSE.
constexpr unsigned kBold = 0x01;
constexpr unsigned kUnderline = 0x02;
constexpr unsigned kReverse = 0x04;

struct Cell {
  uint32_t ch = ' ';  // code point; a blank for an empty cell
  bool reverse = false;
  bool italic = false;
  bool bold = false;
  bool underline = false;
  // Standout as the terminal descriptions send it: reverse for most,
  // italic for "screen".
  bool standout() const { return reverse || italic; }
  // kBold | kUnderline | kReverse as the cell shows them (italic is left out).
  unsigned attributes() const {
    return (bold ? kBold : 0) | (underline ? kUnderline : 0) | (reverse ? kReverse : 0);
  }
};

// Descriptions the system does not have, each xterm-256color with
// capabilities taken away (quib-noce, quib-noso, quib-nocl, quib-nocm,
// quib-noup, kPlainTerm), compiled by tic once per test process into a
// directory of their own: adds TERMINFO naming it to options. Fails, with
// tic's words, when they could not be made.
testing::AssertionResult use_private_terminfo(Options* options);

// The description of a terminal without bold, underline and reverse: it is
// xterm-256color without "md", "us", "ue" and "mr", standout and all else
// kept, so mode lines look as ever.
inline constexpr char kPlainTerm[] = "quib-noattr";
// Makes options start the program on it: TERM, and the private TERMINFO.
testing::AssertionResult use_terminal_without_attributes(Options* options);

struct ExitResult {
  bool exited = false;     // ended with exit(); status is valid
  int status = -1;
  int signal = 0;          // killed by this signal (0 if none)
  bool timed_out = false;  // did not end in time and was killed
};

class PtyScreen {
 public:
  PtyScreen();
  ~PtyScreen();
  PtyScreen(const PtyScreen&) = delete;
  PtyScreen& operator=(const PtyScreen&) = delete;

  // Starts the binary; does not wait for it to settle (see start_and_wait).
  testing::AssertionResult start(const std::string& binary, const Options& options = {});
  // start() followed by wait_idle().
  testing::AssertionResult start_and_wait(const std::string& binary, const Options& options = {},
                                          int timeout_ms = kDefaultTimeoutMs);

  // Gives the terminal a new size, as a window manager would: the kernel
  // sends SIGWINCH to the program. Does not wait.
  testing::AssertionResult resize(int rows, int cols);

  // Writes raw bytes to the child's keyboard. Does not wait.
  testing::AssertionResult send(std::string_view bytes);
  // send() followed by wait_idle().
  testing::AssertionResult keys(std::string_view bytes, int timeout_ms = kDefaultTimeoutMs);

  // Waits until the child is blocked reading fd 0, all input has been read
  // and all output has reached the emulator.
  testing::AssertionResult wait_idle(int timeout_ms = kDefaultTimeoutMs);
  // Keeps the output flowing until `text` appears on `row` (-1: any row).
  testing::AssertionResult wait_for_text(std::string_view text, int row = -1,
                                         int timeout_ms = kDefaultTimeoutMs);

  // Waits for the child to end, killing it on timeout; then drains its
  // remaining output into the emulator.
  ExitResult wait_exit(int timeout_ms = kDefaultTimeoutMs);
  // wait_exit() expecting exit(status).
  testing::AssertionResult exits_with(int status, int timeout_ms = kDefaultTimeoutMs);
  // quit-no-save with an argument (Ctl-U Ctl-C), which asks nothing even
  // about changes, and the exit with status 0.
  testing::AssertionResult quit_discarding() {
    auto sent = send("\x15\x03");
    if (!sent) return sent;
    return exits_with(0);
  }
  // The mode line shows the buffer changed: "*" in its column 5.
  bool shows_changed() const {
    const std::string mode_line = row_text(rows() - 2);
    return mode_line.size() > 5 && mode_line[5] == '*';
  }
  bool running();

  // ---- The screen ----
  int rows() const { return rows_; }
  int cols() const { return cols_; }
  Cell cell(int row, int col) const;
  // One character per cell; code points below 256 as that byte (Latin-1),
  // others as '?' (so a byte 0x80-0x9F the program wrote reads as '?').
  std::string row_text(int row) const;
  std::string row_trimmed(int row) const;  // without trailing blanks
  // One character per cell: '.' for a cell without attributes, else the
  // digit of its attributes() ('1' bold, '2' underline, '4' reverse, '3'
  // bold and underline, ...). A standout mode line on xterm reads all '4'.
  std::string row_attributes(int row) const;
  std::string echo_line() const { return row_trimmed(rows_ - 1); }
  std::pair<int, int> cursor() const;  // (row, column)
  std::string dump() const;            // every row, numbered, for failure messages
  bool screen_contains(std::string_view text) const;
  // How often the program set the terminal's window or icon title (OSC 0, 1, 2).
  int title_changes() const { return title_changes_; }

  // ---- Raw output ----
  const std::string& output() const { return output_; }
  size_t bytes_total() const { return output_.size(); }
  void mark() { mark_ = output_.size(); }
  size_t bytes_since_mark() const { return output_.size() - mark_; }
  std::string output_since_mark() const { return output_.substr(mark_); }

  pid_t pid() const { return pid_; }
  const std::string& home_dir() const { return home_; }
  const std::string& work_dir() const { return cwd_; }
  // The temporary directory that holds home/ and work/ (removed at the end).
  const std::string& temp_dir() const { return temp_; }

 private:
  bool pump(int timeout_ms);  // reads what is there within the timeout
  void feed(const char* data, size_t n);
  bool reap(bool block);      // true once the child has been waited for
  bool child_reading_stdin() const;
  int pending_input() const;
  std::optional<uint64_t> child_rchar() const;
  bool input_consumed() const;
  std::string state_report(const char* what) const;
  void kill_child();
  static void on_vterm_output(const char* s, size_t len, void* user);
  static int on_vterm_termprop(int prop, void* user);

  int master_ = -1;
  int slave_ = -1;  // kept open: FIONREAD on it tells what the child has not read
  pid_t pid_ = -1;
  int wait_status_ = 0;
  bool reaped_ = false;
  int rows_ = 24;
  int cols_ = 80;
  VTerm* vt_ = nullptr;
  VTermScreen* vts_ = nullptr;
  std::string output_;
  size_t mark_ = 0;
  int title_changes_ = 0;
  // Input accounting: the child's read-character count when keys were sent
  // and the number of bytes sent since, to know the kernel has handed them
  // over (a write to the master reaches the slave asynchronously).
  std::optional<uint64_t> rchar_at_send_;
  uint64_t unconfirmed_input_ = 0;
  // The child's count of written characters and our count of received bytes
  // when it was last idle: more written than received means output on the
  // way (or written to a file).
  uint64_t wchar_settled_ = 0;
  size_t output_settled_ = 0;
  std::string temp_, home_, cwd_;
};

// A key string with its control bytes spelled out (ESC [ A as \x1b[A), for messages.
std::string printable(std::string_view bytes);

}  // namespace screen
