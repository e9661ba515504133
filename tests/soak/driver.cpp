/*
 * Parses the command line shared by soak drivers and runs their seeded sessions against each
 * chosen program. A driver adds its own flags through a table of callbacks and supplies the
 * session as a function. parse_options fills the DriverOptions that run_programs then reads, and
 * the returned failure count is zero only when no session failed and each program was executable.
 */
#include "driver.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "session.h"

namespace soak {

bool parse_options(int argc, char** argv, DriverOptions* c, const std::vector<OwnOption>& own, const char* usage) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Advances i past the value it takes. With nothing left it returns null, so the flag's branch
    // fails and the chain falls through to the usage error.
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    const char* v = nullptr;
    const OwnOption* mine = nullptr;
    // No early exit, so the last entry wins if a flag is listed twice.
    for (const OwnOption& option : own)
      if (a == option.flag) mine = &option;
    if (a == "--keep") {
      c->keep = true;
    } else if (a == "--verbose") {
      c->verbose = true;
    } else if (a == "--seed" && (v = value())) {
      c->seed = std::strcmp(v, "random") == 0
                    ? uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) % 1000000007u
                    : std::strtoull(v, nullptr, 10);
    } else if (a == "--sessions" && (v = value())) {
      c->sessions = std::atoi(v);
    } else if (a == "--program" && (v = value())) {
      if (std::strcmp(v, "both") == 0) c->programs = {"quib", "quib16"};
      else c->programs = {v};
    } else if (a == "--quib" && (v = value())) {
      c->quib = v;
    } else if (a == "--quib16" && (v = value())) {
      c->quib16 = v;
    } else if (mine != nullptr && (v = value())) {
      mine->take(v);
    } else {
      std::fputs(usage, stderr);
      return false;
    }
  }
  return true;
}

int run_programs(const char* driver, const DriverOptions& o, const char* counts_format,
                 const std::function<SessionTally(const std::string& name, const std::string& path, uint64_t seed)>&
                     session) {
  int failures = 0;
  for (const std::string& name : o.programs) {
    std::string path = program_path(name, name == "quib16" ? o.quib16 : o.quib);
    // A missing program counts as one failure, whatever the session count, and the next program
    // still runs.
    if (access(path.c_str(), X_OK) != 0) {
      std::printf("FAIL %s: no program at %s\n", driver, path.c_str());
      ++failures;
      continue;
    }
    auto t0 = std::chrono::steady_clock::now();
    int counts[2] = {0, 0};
    int failed = 0;
    for (int i = 0; i < o.sessions; ++i) {
      // Consecutive seeds let one session be repeated alone: with seed 100 and 3 sessions, the
      // last is --seed 102 --sessions 1.
      SessionTally t = session(name, path, o.seed + uint64_t(i));
      counts[0] += t.counts[0];
      counts[1] += t.counts[1];
      if (t.failed) ++failed;
    }
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    char middle[160];
    // counts_format must consume exactly two ints; text beyond 159 characters is cut.
    std::snprintf(middle, sizeof middle, counts_format, counts[0], counts[1]);
    std::printf("%s %s: seeds %llu..%llu, %d sessions, %s, %d failed (%.1f s)\n", driver, name.c_str(),
                static_cast<unsigned long long>(o.seed),
                static_cast<unsigned long long>(o.seed + uint64_t(o.sessions) - 1), o.sessions, middle, failed,
                secs);
    std::fflush(stdout);
    failures += failed;
  }
  return failures;
}

}  // namespace soak
