// What the whole-program benchmark reads about a running quib from /proc,
// and the baseline programs it times.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace probe {

using Clock = std::chrono::steady_clock;

inline double seconds_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

std::string read_small_file(const std::string& path);
// A field "name: value" of /proc/<pid>/io (rchar, wchar, ...).
std::optional<uint64_t> io_field(pid_t pid, const char* name);
// A "Name:   value kB" line of /proc/<pid>/status, in bytes.
std::optional<uint64_t> status_kib(pid_t pid, const char* name);
// Nanoseconds the process has run on a CPU (first field of schedstat).
std::optional<uint64_t> cpu_ns(pid_t pid);
// The process is blocked in read(0, ...): waiting for a key.
bool in_keyboard_read(pid_t pid);

// Tells when the program went idle: a thread samples /proc every 100 µs and
// keeps the start of the latest run of samples in which the program sat in
// read(0) with at least `rchar_target` characters read. The screen harness's
// wait_idle() stays the authority that the program is idle; this only
// dates it more finely than the harness's quiet period can.
class IdleWatch {
 public:
  IdleWatch() = default;
  ~IdleWatch();
  IdleWatch(const IdleWatch&) = delete;
  IdleWatch& operator=(const IdleWatch&) = delete;

  void begin(pid_t pid, uint64_t rchar_target, Clock::time_point t0);
  // Stops sampling; the seconds from t0 to the start of the last idle run,
  // or fallback_s when no sample saw the program idle.
  double finish(double fallback_s);

 private:
  void run();

  pid_t pid_ = -1;
  uint64_t target_ = 0;
  Clock::time_point t0_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  // Written by the thread, read after join.
  bool in_run_ = false;
  uint64_t run_rchar_ = 0;
  Clock::time_point run_start_;
  bool seen_ = false;
};

// The child's rchar now, for IdleWatch::begin (0 when unknown).
uint64_t rchar_now(pid_t pid);

struct RunResult {
  bool ok = false;    // started and exited with an accepted status
  int status = -1;    // exit status
  double seconds = 0;
};

// Runs argv with stdout to `out_path` (or /dev/null when empty) and stdin
// from /dev/null; accepted exit statuses in `ok_statuses`.
RunResult run_program(const std::vector<std::string>& argv, const std::string& out_path = {},
                      std::vector<int> ok_statuses = {0});

}  // namespace probe
