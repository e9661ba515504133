// What the two soak drivers share: their common options, the loop over the
// programs and their sessions, and the summary line of each program.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace soak {

// The options every driver takes.
struct DriverOptions {
  uint64_t seed = 1;
  int sessions = 10;
  std::vector<std::string> programs = {"quib", "quib16"};
  std::string quib, quib16;
  bool keep = false;
  bool verbose = false;
};

// An option of one driver, with the value that follows it.
struct OwnOption {
  const char* flag;
  std::function<void(const char* value)> take;
};

// Reads the command line into *o and the driver's own options; anything
// else, or an option without its value, prints usage and returns false.
bool parse_options(int argc, char** argv, DriverOptions* o, const std::vector<OwnOption>& own, const char* usage);

// What one session adds to its program's summary.
struct SessionTally {
  int counts[2] = {0, 0};
  bool failed = false;
};

// Runs the sessions of every program, seed after seed, and prints a summary
// line for each: "<driver> <program>: seeds A..B, N sessions, <counts>, F
// failed (S s)", where counts_format takes the two counts. A missing program
// counts as a failure. Returns the number of failures.
int run_programs(const char* driver, const DriverOptions& o, const char* counts_format,
                 const std::function<SessionTally(const std::string& name, const std::string& path, uint64_t seed)>&
                     session);

}  // namespace soak
