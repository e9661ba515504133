/*
 * Reads figures about a process from its /proc files and times child programs. The readers share
 * one path: read_small_file takes in the whole text, giving an empty string when the file can't be
 * opened, and the callers turn that into no value, false or 0. IdleWatch samples on a thread of
 * its own between begin and finish; while it runs, both sides touch only the atomic stop_, and the
 * other fields are set before the thread starts or read after the join. run_program stands apart:
 * it spawns a child, waits for it and reports time and exit status.
 */
#include "probe.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace probe {

std::string read_small_file(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string out;
  char buf[4096];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    // A signal that interrupts the read is not the end of the file. Any other error ends the loop
    // like end of file, keeping what was read so far.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buf, size_t(n));
  }
  close(fd);
  return out;
}

namespace {

std::string proc(pid_t pid, const char* what) { return "/proc/" + std::to_string(pid) + "/" + what; }

std::optional<uint64_t> field_after(const std::string& text, const std::string& key) {
  // The first match anywhere in the text counts, so callers put the colon into the key to rule out
  // longer names that begin alike.
  size_t at = text.find(key);
  if (at == std::string::npos) return std::nullopt;
  // strtoull skips the blanks before the number and stops at the first non-digit: "VmRSS:   2048
  // kB" gives 2048, which status_kib turns into 2097152 bytes.
  return std::strtoull(text.c_str() + at + key.size(), nullptr, 10);
}

}  // namespace

std::optional<uint64_t> io_field(pid_t pid, const char* name) {
  return field_after(read_small_file(proc(pid, "io")), std::string(name) + ": ");
}

std::optional<uint64_t> status_kib(pid_t pid, const char* name) {
  auto kib = field_after(read_small_file(proc(pid, "status")), std::string(name) + ":");
  if (!kib) return std::nullopt;
  return *kib * 1024;
}

std::optional<uint64_t> cpu_ns(pid_t pid) {
  std::string text = read_small_file(proc(pid, "schedstat"));
  if (text.empty()) return std::nullopt;
  return std::strtoull(text.c_str(), nullptr, 10);
}

bool in_keyboard_read(pid_t pid) {
  // "0 0x0 ...": system call 0 (read) on fd 0, as the harness tests it.
  return read_small_file(proc(pid, "syscall")).rfind("0 0x0 ", 0) == 0;
}

uint64_t rchar_now(pid_t pid) { return io_field(pid, "rchar").value_or(0); }

IdleWatch::~IdleWatch() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

void IdleWatch::begin(pid_t pid, uint64_t rchar_target, Clock::time_point t0) {
  // Assigning to a thread that is still joinable would terminate the program, and the fields below
  // may only be reset once the old thread is gone.
  if (thread_.joinable()) {
    stop_ = true;
    thread_.join();
  }
  pid_ = pid;
  target_ = rchar_target;
  t0_ = t0;
  stop_ = false;
  in_run_ = false;
  seen_ = false;
  thread_ = std::thread([this] { run(); });
}

void IdleWatch::run() {
  while (!stop_.load(std::memory_order_relaxed)) {
    // Taken before the /proc reads, so that their cost doesn't move the start of a run.
    Clock::time_point t = Clock::now();
    bool idle = in_keyboard_read(pid_);
    uint64_t rchar = 0;
    if (idle) {
      rchar = rchar_now(pid_);
      idle = rchar >= target_;
    }
    // A run of idle samples ends when the program reads anything more: a
    // read(0) that returned at once was only passing through.
    if (idle && in_run_ && rchar == run_rchar_) {
      // still the same wait
    } else if (idle) {
      // A new run starts on the first idle sample or when rchar has moved: idle samples at 100,
      // 100 and 101 date the run from the third.
      in_run_ = true;
      run_rchar_ = rchar;
      run_start_ = t;
      seen_ = true;
    } else {
      in_run_ = false;
    }
    usleep(100);
  }
}

double IdleWatch::finish(double fallback_s) {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  // A last sample that was not idle gives the fallback too, even if earlier ones were idle.
  if (!seen_ || !in_run_) return fallback_s;
  return seconds_between(t0_, run_start_);
}

RunResult run_program(const std::vector<std::string>& argv, const std::string& out_path,
                      std::vector<int> ok_statuses) {
  RunResult r;
  std::vector<char*> args;
  // posix_spawnp takes non-const char pointers, so args points into this copy, which must not
  // change before the spawn.
  std::vector<std::string> copy = argv;
  for (auto& a : copy) args.push_back(a.data());
  args.push_back(nullptr);

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  const std::string out = out_path.empty() ? "/dev/null" : out_path;
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

  pid_t pid = -1;
  Clock::time_point t0 = Clock::now();
  int e = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  // The error comes back as the return value, not in errno; r keeps ok false and status -1.
  if (e != 0) return r;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  r.seconds = seconds_between(t0, Clock::now());
  // A child killed by a signal also keeps status -1 and ok false, but its seconds are set.
  if (WIFEXITED(status)) {
    r.status = WEXITSTATUS(status);
    r.ok = std::find(ok_statuses.begin(), ok_statuses.end(), r.status) != ok_statuses.end();
  }
  return r;
}

}  // namespace probe
