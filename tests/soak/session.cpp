#include "session.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace soak {
namespace {

// Texts that only a sanitizer, the checked build's data check or the
// display's consistency reports write.
constexpr const char* kReportMarkers[] = {
    "ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:", "data check failed",
    "AddressSanitizer:DEADLYSIGNAL",
    // The display's own reports of a cursor outside its window.
    "ERROR: row less than zero", "ERROR: row greater then window size",
};

// Terminal output without its escape sequences, for the report.
std::string plain_text(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == 0x1b) {
      size_t j = i + 1;
      if (j < s.size() && s[j] == '[') {
        ++j;
        while (j < s.size() && !(s[j] >= 0x40 && s[j] <= 0x7e)) ++j;
      }
      i = j;
      continue;
    }
    if (c == '\n' || c == '\t' || (c >= 0x20 && c < 0x7f)) out += char(c);
  }
  return out;
}

// The first line of a failure, cut down to what stays the same from run to
// run: no addresses, no counts.
std::string kind_of(const std::string& what) {
  auto after = [&](const char* marker, size_t len) -> std::string {
    size_t at = what.find(marker);
    if (at == std::string::npos) return {};
    size_t end = what.find_first_of(":\n", at + std::strlen(marker));
    return what.substr(at, std::min(end, at + len) - at);
  };
  std::string k = after("data check failed after ", 80);
  if (!k.empty()) return k;
  size_t at = what.find(": runtime error:");
  if (at != std::string::npos) {
    size_t begin = what.find_last_of(" \n/", at);
    begin = begin == std::string::npos ? 0 : begin + 1;
    return "runtime error at " + what.substr(begin, at - begin);
  }
  k = after("ERROR: AddressSanitizer: ", 60);
  if (!k.empty()) {
    size_t frame = what.find(" in ", what.find("#0 "));
    if (frame != std::string::npos) k += " in " + what.substr(frame + 4, what.find_first_of(" \n", frame + 4) - frame - 4);
    return k;
  }
  size_t nl = what.find('\n');
  return what.substr(0, std::min(nl, size_t(80)));
}

}  // namespace

void default_sanitizer_options() {
  setenv("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1", 0);
  setenv("UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1", 0);
}

bool read_file(const std::string& path, Bytes* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

std::string program_path(const std::string& name, const std::string& given) {
  if (!given.empty()) return given;
  if (const char* dir = std::getenv("QUIB_SOAK_BIN_DIR"); dir && *dir) return std::string(dir) + "/" + name;
  return std::string(SOAK_PROGRAM_DIR) + "/" + name;
}

Session::~Session() {
  screen_.reset();  // kills a program still running
  std::error_code ec;
  if (!top_.empty() && !(keep_folder_ && !failure_.empty())) std::filesystem::remove_all(top_, ec);
}

Outcome Session::start(const SessionSetup& setup) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quib-soak-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (mkdtemp(name.data()) == nullptr) return fail("mkdtemp failed: " + std::string(std::strerror(errno)));
  top_ = name.data();
  work_ = top_ + "/work";
  home_ = top_ + "/home";
  std::error_code ec;
  std::filesystem::create_directories(work_, ec);
  std::filesystem::create_directories(home_, ec);
  for (const auto& [file, bytes] : setup.files) {
    std::ofstream out(work_ + "/" + file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }

  screen::Options options;
  options.rows = setup.rows;
  options.cols = setup.cols;
  options.args = setup.args;
  options.cwd = work_;
  options.home = home_;
  // A shell escape reached some other way than its key (a rebound key, a
  // macro) must not hand random keys to a real shell.
  options.env = {{"SHELL", "/bin/true"}, {"COMSPEC", "/bin/true"}};
  screen_ = std::make_unique<screen::PtyScreen>();
  std::string args;
  for (const auto& a : setup.args) args += " " + a;
  history_.push_back({"(start " + setup.program + args + ", " + std::to_string(setup.rows) + "x" +
                          std::to_string(setup.cols) + ")",
                      ""});
  auto started = screen_->start(setup.program, options);
  if (!started) return fail(std::string("could not start: ") + started.message());
  auto idle = screen_->wait_idle(kKeyTimeoutMs);
  return after_wait(bool(idle), idle.message());
}

Outcome Session::key(const std::string& bytes, const std::string& label) {
  history_.push_back({label, bytes});
  screen_->mark();
  auto sent = screen_->send(bytes);
  if (!sent) return after_wait(false, sent.message());
  auto idle = screen_->wait_idle(kKeyTimeoutMs);
  return after_wait(bool(idle), idle.message());
}

int Session::echo_row() const {
  // screen-rows can give the program fewer rows than the terminal has: its
  // echo line is the row below the last mode line.
  // A mode line shows its text in standout; nothing else on the screen does
  // (a diagnostic written over it leaves most of that text, and blanks
  // erased while standout was on do not count).
  for (int row = screen_->rows() - 2; row >= 0; --row) {
    int standout = 0;
    for (int col = 0; col < screen_->cols(); ++col) {
      screen::Cell cell = screen_->cell(row, col);
      standout += cell.standout() && cell.ch != ' ';
    }
    if (standout >= 4) return row + 1;
  }
  return screen_->rows() - 1;
}

// Below the last mode line: a diagnostic on standard output may have
// scrolled the terminal, so the echo line is not always the row right below.
bool Session::in_echo_line() const { return screen_->cursor().first >= echo_row(); }

std::string Session::echo_line() const {
  int row = std::max(echo_row(), screen_->cursor().first);
  std::string s = screen_->row_text(row);
  size_t end = s.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

Outcome Session::quit() {
  // A prompt is left with Ctl-G, or with Return when Ctl-G was bound to
  // another command; a question is answered yes; a key read raw
  // (insert-literally) or a rebound key may take the first try, so
  // extended-command is the second way out.
  static const std::pair<const char*, const char*> kWays[] = {
      {"\x15\x03", "Ctl-U Ctl-C (quit-no-save)"},
      {"\x15\x1bxquit-no-save\r", "Ctl-U Esc,X quit-no-save (extended-command)"},
  };
  for (int attempt = 0; attempt < 12 && screen_->running(); ++attempt) {
    std::string bytes, label;
    if (in_echo_line()) {
      bool question = echo_line().find("[y/n]?") != std::string::npos;
      const bool ctl_g = attempt % 2 == 0;
      bytes = question ? "y\r" : ctl_g ? "\x07" : "\r";
      label = question ? "y (answer the question)" : ctl_g ? "Ctl-G (leave the prompt)" : "Return (end the prompt)";
    } else if (attempt >= 4 && attempt % 2 == 0) {
      // A diagnostic written over the screen can hide a prompt from the
      // test above: leave one that may be there anyway.
      bytes = "\x07\r";
      label = "Ctl-G Return (leave a prompt the screen may not show)";
    } else {
      bytes = kWays[attempt / 2 % 2].first;
      label = kWays[attempt / 2 % 2].second;
    }
    history_.push_back({label, bytes});
    if (!screen_->send(bytes)) break;
    auto idle = screen_->wait_idle(kKeyTimeoutMs);
    if (!idle && screen_->running()) return fail("no answer while quitting (hang)\n" + std::string(idle.message()));
  }
  if (screen_->running()) return fail("did not end after quit-no-save");
  screen::ExitResult r = screen_->wait_exit(kKeyTimeoutMs);
  if (!r.exited) return fail("killed by signal " + std::to_string(r.signal) + " while quitting");
  if (r.status != 0) return fail("exit status " + std::to_string(r.status) + " after quit-no-save");
  // The last output may still hold a report written on the way out.
  Outcome o = after_wait(true, "");
  return o == Outcome::kIdle ? Outcome::kEnded : o;
}

Outcome Session::after_wait(bool idle, const std::string& wait_text) {
  const std::string& out = screen_->output();
  size_t from = scanned_ > 200 ? scanned_ - 200 : 0;  // a marker may straddle two reads
  for (const char* marker : kReportMarkers) {
    size_t at = out.find(marker, from);
    if (at != std::string::npos) {
      size_t begin = at > 300 ? at - 300 : 0;
      return fail(std::string("report in the output (\"") + marker + "\"):\n" +
                  plain_text(out.substr(begin, 6000)));
    }
  }
  scanned_ = out.size();
  // The screen is drawn with cursor motions only; a line feed comes from a
  // diagnostic written to standard output, which may scroll the terminal.
  if (screen_->output_since_mark().find('\n') != std::string::npos) scrolled_ = true;
  if (idle) return Outcome::kIdle;
  if (!screen_->running()) {
    screen::ExitResult r = screen_->wait_exit(1000);
    if (r.exited && r.status == 0) return Outcome::kEnded;
    std::string how = r.exited ? "exited with status " + std::to_string(r.status)
                               : "killed by signal " + std::to_string(r.signal);
    std::string tail = out.size() > 4000 ? out.substr(out.size() - 4000) : out;
    return fail("the program " + how + "\n" + wait_text + "\nlast output, as text:\n" + plain_text(tail));
  }
  return fail("no answer within " + std::to_string(kKeyTimeoutMs) + " ms (hang)\n" + wait_text + backtrace());
}

// With SOAK_BACKTRACE set, where a hanging program is, from gdb.
std::string Session::backtrace() const {
  if (std::getenv("SOAK_BACKTRACE") == nullptr || !screen_ || !screen_->running()) return {};
  std::string command = "gdb -p " + std::to_string(screen_->pid()) + " -batch -ex bt 2>/dev/null | grep '^#'";
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char line[512];
    while (std::fgets(line, sizeof line, p)) out += line;
    pclose(p);
  }
  return "\nbacktrace:\n" + out;
}

Outcome Session::fail(const std::string& what) {
  if (failure_.empty()) {
    failure_ = what + "\n" + report_text();
    kind_ = kind_of(what);
  }
  return Outcome::kFailed;
}

std::string Session::report_text() const {
  std::string out;
  if (screen_) out += "screen:\n" + screen_->dump();
  out += "last keys (oldest first):\n";
  // SOAK_HISTORY=N shows the last N keys instead.
  const char* wanted = std::getenv("SOAK_HISTORY");
  size_t keep = wanted ? size_t(std::strtoul(wanted, nullptr, 10)) : 40;
  size_t first = history_.size() > keep ? history_.size() - keep : 0;
  for (size_t i = first; i < history_.size(); ++i)
    out += "  #" + std::to_string(i) + " " + history_[i].first + "  \"" + printable(history_[i].second) + "\"\n";
  if (!top_.empty() && keep_folder_) out += "folder kept: " + top_ + "\n";
  return out;
}

}  // namespace soak
