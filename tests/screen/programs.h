// The two programs every screen test runs against, and small helpers the
// test files share.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <termcap.h>

#include <ostream>
#include <string>

#include "pty_screen.h"

namespace screen {

struct Program {
  const char* name;  // for test names: quib, quib16
  const char* path;
};

inline const Program kPrograms[] = {
    {"quib", QUIB_BINARY},
    {"quib16", QUIB16_BINARY},
};

inline void PrintTo(const Program& p, std::ostream* os) { *os << p.name; }

inline std::string program_name(const testing::TestParamInfo<Program>& info) { return info.param.name; }

// A string capability of a terminal description, as the program itself
// would read it; empty when the description or the capability is missing.
inline std::string termcap_string(const std::string& term, const char* cap) {
  static char entry[4096];
  char area[1024];
  char* ap = area;
  if (tgetent(entry, term.c_str()) != 1) return {};
  const char* s = tgetstr(const_cast<char*>(cap), &ap);
  return s ? std::string(s) : std::string();
}

// Options for a terminal of the given name (empty: TERM unset).
inline Options options_for_term(const std::string& term) {
  Options o;
  if (term.empty())
    o.term.reset();
  else
    o.term = term;
  return o;
}

// While it lives, this process and the programs it starts write files of at
// most `bytes`: a write past that fails, as on a full disk, instead of
// killing the writer. Programs started meanwhile keep the limit.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ok_ = getrlimit(RLIMIT_FSIZE, &old_) == 0;
    struct rlimit limit = old_;
    limit.rlim_cur = bytes;
    old_handler_ = signal(SIGXFSZ, SIG_IGN);
    ok_ = ok_ && setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, old_handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  bool ok() const { return ok_; }

 private:
  struct rlimit old_ {};
  void (*old_handler_)(int) = SIG_DFL;
  bool ok_ = false;
};

}  // namespace screen
