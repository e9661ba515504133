// Whole-program benchmark: runs the real quib on a pseudo-terminal (the
// screen-test harness) over generated files, times each operation from the
// key that starts it to the moment the program waits for the next key, and
// times the baseline program or library call for the same work in the same
// run. Prints one table. bench/run builds and starts it.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "probe.h"
#include "pty_screen.h"
#include "table.h"

namespace {

using probe::Clock;
using table::Row;
using table::Unit;

// ---- Options ---------------------------------------------------------------

struct Config {
  std::string quib = QUIB_BINARY;
  std::string data_dir = "bench-data";
  uint64_t size = 256ull << 20;
  int runs = 5;
  uint64_t seed = 1;
  int timeout_s = 300;
  std::set<std::string> ops;  // empty: all but alloc
  bool show = false;          // print the screen after each operation's first run
  int replace_timeout_s = 60;
  int alloc_runs = 15;
  // The programs op alloc compares: a name, a path and what the
  // environment gets, such as glibc's tunable.
  struct Variant {
    std::string name, path, env;
  };
  std::vector<Variant> variants;
};

Config cfg;

constexpr uint64_t MIB = 1 << 20;

const char* const ALL_OPS[] = {"start", "search", "stop", "save", "yank", "compare", "move", "key", "split", "replace",
                               "sparse", "alloc"};

const char USAGE[] =
    "usage: quib_program_bench [--quib PATH] [--data DIR] [--size N[K|M|G]] [--runs N]\n"
    "                          [--seed N] [--timeout SECONDS] [--ops LIST] [--show]\n"
    "                          [--replace-timeout SECONDS] [--alloc-runs N]\n"
    "                          [--variants NAME=PATH[:VAR=VALUE],...]\n"
    "LIST: comma-separated, of start,search,stop,save,yank,compare,move,key,split,replace,sparse,alloc\n"
    "(default: all but alloc, which compares the --variants' open time and peak memory)\n";

bool parse_size(const char* text, uint64_t* out) {
  char* end = nullptr;
  errno = 0;
  unsigned long long v = std::strtoull(text, &end, 10);
  if (errno != 0 || end == text) return false;
  std::string unit = end;
  if (unit == "K" || unit == "k" || unit == "KiB") v <<= 10;
  else if (unit == "M" || unit == "m" || unit == "MiB") v <<= 20;
  else if (unit == "G" || unit == "g" || unit == "GiB") v <<= 30;
  else if (!unit.empty()) return false;
  *out = v;
  return true;
}

bool parse_options(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    const char* v = nullptr;
    if (a == "--show") {
      cfg.show = true;
      continue;
    }
    if (a == "-h" || a == "--help") {
      std::fputs(USAGE, stdout);
      std::exit(0);
    }
    if ((v = value()) == nullptr) {
      std::fprintf(stderr, "%s needs a value\n%s", a.c_str(), USAGE);
      return false;
    }
    if (a == "--quib") {
      cfg.quib = v;
    } else if (a == "--data") {
      cfg.data_dir = v;
    } else if (a == "--size") {
      // The baselines hold the whole file in memory: 64 GiB is more than a
      // machine of ours has.
      if (!parse_size(v, &cfg.size) || cfg.size < MIB || cfg.size > (64ull << 30)) {
        std::fprintf(stderr, "--size: from 1M (the yank takes 1 MiB) to 64G (the baselines read it into memory)\n");
        return false;
      }
    } else if (a == "--runs") {
      cfg.runs = std::atoi(v);
      if (cfg.runs < 1) return false;
    } else if (a == "--seed") {
      cfg.seed = std::strtoull(v, nullptr, 10);
    } else if (a == "--timeout") {
      cfg.timeout_s = std::atoi(v);
      if (cfg.timeout_s < 1) return false;
    } else if (a == "--replace-timeout") {
      cfg.replace_timeout_s = std::atoi(v);
      if (cfg.replace_timeout_s < 1) return false;
    } else if (a == "--alloc-runs") {
      cfg.alloc_runs = std::atoi(v);
      if (cfg.alloc_runs < 1) return false;
    } else if (a == "--variants") {
      std::string list = v;
      size_t at = 0;
      while (at < list.size()) {
        size_t comma = list.find(',', at);
        std::string item = list.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        size_t eq = item.find('=');
        if (eq == std::string::npos || eq == 0) {
          std::fprintf(stderr, "--variants: \"%s\" is not NAME=PATH[:VAR=VALUE]\n", item.c_str());
          return false;
        }
        Config::Variant var{item.substr(0, eq), item.substr(eq + 1), ""};
        size_t colon = var.path.find(':');
        if (colon != std::string::npos) {
          var.env = var.path.substr(colon + 1);
          var.path.resize(colon);
        }
        cfg.variants.push_back(var);
        if (comma == std::string::npos) break;
        at = comma + 1;
      }
    } else if (a == "--ops") {
      std::string list = v;
      size_t at = 0;
      while (at <= list.size()) {
        size_t comma = list.find(',', at);
        std::string op = list.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        if (std::find(std::begin(ALL_OPS), std::end(ALL_OPS), op) == std::end(ALL_OPS)) {
          std::fprintf(stderr, "--ops: unknown operation \"%s\"\n%s", op.c_str(), USAGE);
          return false;
        }
        cfg.ops.insert(op);
        if (comma == std::string::npos) break;
        at = comma + 1;
      }
    } else {
      std::fprintf(stderr, "unknown option %s\n%s", a.c_str(), USAGE);
      return false;
    }
  }
  return true;
}

// The allocator comparison takes many runs of several programs: only when asked.
bool wanted(const char* op) { return cfg.ops.empty() ? std::strcmp(op, "alloc") != 0 : cfg.ops.count(op) != 0; }

int timeout_ms() { return cfg.timeout_s * 1000; }

std::string hex(uint64_t v) {
  char text[32];
  std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(v));
  return text;
}

std::string mib_text(uint64_t bytes) {
  char text[32];
  if (bytes % (1 << 20) == 0)
    std::snprintf(text, sizeof text, "%llu MiB", static_cast<unsigned long long>(bytes >> 20));
  else
    std::snprintf(text, sizeof text, "%.1f MiB", double(bytes) / (1 << 20));
  return text;
}

// ---- The files ---------------------------------------------------------------

// The 8-byte marker near the end of the big file, its masked form as typed in
// a HEX window (its fifth byte a don't-care byte), and the same for grep.
const char MARKER[] = "QUIBMARK";
const char MARKER_HEX[] = "515549424D41524B";
const char MASKED_HEX[] = "51554942??41524B";
const char MASKED_REGEX[] = "QUIB.ARK";
constexpr uint64_t MARKER_FROM_END = 64;
constexpr uint64_t SPLIT_SIZE = 64 * MIB;

struct Files {
  std::string big, big2, mib, split, save, copy, floor;
  uint64_t size = 0, split_size = 0, marker_at = 0;
  uint8_t first[8] = {};  // the big file's first bytes, to know the first screen
};
Files files;

// xoshiro256**, seeded through splitmix64: the same bytes for a seed on
// every machine.
struct Random {
  uint64_t s[4];
  explicit Random(uint64_t seed) {
    for (auto& x : s) {
      seed += 0x9E3779B97F4A7C15ull;
      uint64_t z = seed;
      z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
      z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
      x = z ^ (z >> 31);
    }
  }
  static uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  uint64_t next() {
    uint64_t r = rotl(s[1] * 5, 7) * 9;
    uint64_t t = s[1] << 17;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = rotl(s[3], 45);
    return r;
  }
};

bool write_all(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= size_t(w);
  }
  return true;
}

// Seeded random bytes; the marker at `marker_at` when that is given.
bool generate(const std::string& path, uint64_t size, uint64_t seed, std::optional<uint64_t> marker_at) {
  std::string tmp = path + ".part";
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  Random rng(seed);
  std::vector<uint8_t> chunk(MIB);
  bool ok = true;
  for (uint64_t at = 0; at < size && ok; at += chunk.size()) {
    size_t n = size_t(std::min<uint64_t>(chunk.size(), size - at));
    for (size_t i = 0; i < n; i += 8) {
      uint64_t r = rng.next();
      std::memcpy(chunk.data() + i, &r, std::min<size_t>(8, n - i));
    }
    // The marker appears once only: spoil any chance copy of it (or of its
    // masked form) in the random bytes.
    for (size_t i = 0; i + 8 <= n; ++i)
      if (chunk[i] == 'Q' && chunk[i + 1] == 'U' && chunk[i + 2] == 'I' && chunk[i + 3] == 'B') chunk[i] = 'q';
    if (marker_at && *marker_at >= at && *marker_at + 8 <= at + n) std::memcpy(chunk.data() + (*marker_at - at), MARKER, 8);
    ok = write_all(fd, chunk.data(), n);
  }
  if (close(fd) != 0) ok = false;
  if (ok) ok = rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok) unlink(tmp.c_str());
  return ok;
}

uint64_t file_size(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? uint64_t(st.st_size) : 0;
}

bool read_whole(const std::string& path, std::vector<uint8_t>* out) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  out->resize(file_size(path));
  size_t done = 0;
  while (done < out->size()) {
    ssize_t n = read(fd, out->data() + done, out->size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += size_t(n);
  }
  close(fd);
  return done == out->size();
}

// Makes the files once per size and seed; later runs reuse them.
bool prepare_files() {
  mkdir(cfg.data_dir.c_str(), 0755);
  const std::string d = cfg.data_dir + "/";
  files.size = cfg.size;
  files.split_size = std::min<uint64_t>(SPLIT_SIZE, cfg.size);
  files.marker_at = cfg.size - MARKER_FROM_END;
  files.big = d + "big.bin";
  files.big2 = d + "big2.bin";
  files.mib = d + "mib.bin";
  files.split = d + "split.bin";
  files.save = d + "save.bin";
  files.copy = d + "copy.bin";
  files.floor = d + "floor.bin";

  char stamp_text[128];
  std::snprintf(stamp_text, sizeof stamp_text, "quib-bench files 1 size %llu seed %llu\n",
                static_cast<unsigned long long>(cfg.size), static_cast<unsigned long long>(cfg.seed));
  const std::string stamp = d + "stamp";
  if (probe::read_small_file(stamp) != stamp_text || file_size(files.big) != cfg.size ||
      file_size(files.big2) != cfg.size || file_size(files.mib) != MIB || file_size(files.split) != files.split_size) {
    std::fprintf(stderr, "generating %s of seeded random bytes in %s ...\n", mib_text(cfg.size).c_str(),
                 cfg.data_dir.c_str());
    unlink(stamp.c_str());
    if (!generate(files.big, cfg.size, cfg.seed, files.marker_at) ||
        !generate(files.big2, cfg.size, cfg.seed, files.marker_at) || !generate(files.mib, MIB, cfg.seed + 1, {}) ||
        !generate(files.split, files.split_size, cfg.seed + 2, {})) {
      std::fprintf(stderr, "cannot write the files in %s: %s\n", cfg.data_dir.c_str(), std::strerror(errno));
      return false;
    }
    int fd = open(stamp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
      write_all(fd, reinterpret_cast<const uint8_t*>(stamp_text), std::strlen(stamp_text));
      close(fd);
    }
  }
  int fd = open(files.big.c_str(), O_RDONLY);
  if (fd < 0 || read(fd, files.first, sizeof files.first) != sizeof files.first) return false;
  close(fd);
  return true;
}

// Reads every file once, so that every figure is a warm-cache figure.
void warm_cache() {
  for (const std::string* f : {&files.big, &files.big2, &files.mib, &files.split})
    probe::run_program({"cat", *f});
}

// ---- The floors: what quib does, in a plain process ---------------------------

// The rows on the first screen: 24 rows of 16 bytes lie in the file's first page.
constexpr size_t FIRST_SCREEN = 24 * 16;

// Maps `file` as quib opens a file of 64 KiB or more (read only, private,
// the whole of it) and reads the first screen's bytes, which brings in
// their page. The seconds from the open on; nullopt on failure.
std::optional<double> map_first_screen(const char* file, uint64_t* sum) {
  Clock::time_point t0 = Clock::now();
  int fd = open(file, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st;
  if (fstat(fd, &st) != 0 || st.st_size <= 0) {
    close(fd);
    return std::nullopt;
  }
  void* base = mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  close(fd);
  if (base == MAP_FAILED) return std::nullopt;
  const auto* p = static_cast<const volatile uint8_t*>(base);
  for (size_t i = 0; i < std::min<size_t>(FIRST_SCREEN, size_t(st.st_size)); ++i) *sum += p[i];
  double s = probe::seconds_between(t0, Clock::now());
  munmap(base, size_t(st.st_size));
  return s;
}

// Runs in a fresh process (--open-floor FILE): the mapping and the first
// screen's page read; prints their seconds. The parent times the whole
// process, exec and exit included, as quib's start is timed from its exec.
int open_floor_main(const char* file) {
  uint64_t sum = 0;
  std::optional<double> s = map_first_screen(file, &sum);
  if (!s) return 1;
  std::printf("%.9f %llu\n", *s, static_cast<unsigned long long>(sum));
  return 0;
}

struct OpenFloor {
  bool ok = false;
  double process = 0;  // fork to exit
  double map = 0;      // the open, the mmap and the page read in it
};

OpenFloor run_open_floor(const std::string& file) {
  OpenFloor f;
  const std::string out = cfg.data_dir + "/floor.out";
  probe::RunResult r = probe::run_program({"/proc/self/exe", "--open-floor", file}, out);
  if (r.ok) {
    f.process = r.seconds;
    f.ok = std::sscanf(probe::read_small_file(out).c_str(), "%lf", &f.map) == 1;
  }
  unlink(out.c_str());
  return f;
}

// Runs in a fresh process (--memmem FILE): memmem for the marker over the
// whole file mapped as quib maps it; prints the seconds and where it was.
int memmem_main(const char* file) {
  int fd = open(file, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 1;
  struct stat st;
  if (fstat(fd, &st) != 0 || st.st_size <= 0) return 1;
  void* base = mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  close(fd);
  if (base == MAP_FAILED) return 1;
  madvise(base, size_t(st.st_size), MADV_SEQUENTIAL);
  Clock::time_point t0 = Clock::now();
  const void* hit = memmem(base, size_t(st.st_size), MARKER, 8);
  double s = probe::seconds_between(t0, Clock::now());
  long long at = hit ? static_cast<const uint8_t*>(hit) - static_cast<const uint8_t*>(base) : -1;
  std::printf("%.9f %lld\n", s, at);
  return 0;
}

// Runs in a fresh process (--floor FILE SAVED): saves FILE with one byte
// changed as quib's file-save writes a buffer over a mapped file: SAVED
// gets a second name that replaces the old back-up, a new file beside it
// gets the changed first 4 KiB block by write(2) and the rest by
// copy_file_range(2) 1 MiB a call, is fsync'd, then renamed over SAVED, the
// folder fsync'd. Prints the seconds of each step.
int floor_main(const char* file, const std::string& saved) {
  int in = open(file, O_RDONLY | O_CLOEXEC);
  if (in < 0) return 1;
  const uint64_t size = file_size(file);
  uint8_t block[4096];
  const size_t head = size_t(std::min<uint64_t>(sizeof block, size));
  if (pread(in, block, head, 0) != ssize_t(head)) return 1;
  block[0] ^= 0x20;
  Clock::time_point t1 = Clock::now();
  const std::string backup = saved + "~";
  const std::string linked = saved + "~.link";
  const std::string temp = saved + ".new";
  unlink(linked.c_str());
  // The first run has no SAVED yet, so no back-up either.
  if (link(saved.c_str(), linked.c_str()) == 0 && rename(linked.c_str(), backup.c_str()) != 0) return 1;
  Clock::time_point t2 = Clock::now();
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0 || fchmod(fd, 0644) != 0) return 1;
  Clock::time_point t3 = Clock::now();
  if (!write_all(fd, block, head)) return 1;
  for (off_t at = off_t(head); uint64_t(at) < size;) {
    ssize_t n = copy_file_range(in, &at, fd, nullptr, size_t(std::min<uint64_t>(MIB, size - uint64_t(at))), 0);
    if (n <= 0) return 1;
  }
  close(in);
  Clock::time_point t4 = Clock::now();
  if (fsync(fd) != 0) return 1;
  close(fd);
  if (rename(temp.c_str(), saved.c_str()) != 0) return 1;
  const std::string folder = saved.substr(0, saved.rfind('/') + 1);
  int dir = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  Clock::time_point t5 = Clock::now();
  std::printf("%.9f %.9f %.9f %.9f\n", probe::seconds_between(t1, t2), probe::seconds_between(t2, t3),
              probe::seconds_between(t3, t4), probe::seconds_between(t4, t5));
  return 0;
}

struct Floor {
  bool ok = false;
  // backup: the second name over the old back-up (which deletes it);
  // create: the new file; write: the block and the kernel's copies;
  // fsync: its fsync, the rename and the folder's.
  double backup = 0, create = 0, write = 0, fsync = 0;
  double save() const { return backup + create + write + fsync; }
};

Floor run_floor() {
  Floor f;
  const std::string out = cfg.data_dir + "/floor.out";
  probe::RunResult r = probe::run_program({"/proc/self/exe", "--floor", files.big, files.floor}, out);
  if (r.ok) {
    std::string text = probe::read_small_file(out);
    f.ok = std::sscanf(text.c_str(), "%lf %lf %lf %lf", &f.backup, &f.create, &f.write, &f.fsync) == 4;
  }
  unlink(out.c_str());
  return f;
}

// ---- A quib on a pseudo-terminal --------------------------------------------------

struct Timed {
  bool ok = false;
  double to_text = 0;  // until the awaited text showed (0 without one)
  double to_idle = 0;  // until quib waited for a key again
  double cpu = 0;      // quib's CPU seconds meanwhile
  size_t tty = 0;      // bytes quib sent to the terminal meanwhile
  std::string echo;    // the echo line afterwards
  int sends = 0;       // texts sent to the echo line meanwhile
  double rate = 0;     // of them a second, the first and the last aside
  double gap = 0;      // the longest wait for one (from the start on)
  bool timed_out = false;
};

// A text sent to the echo line: the cursor to its row, standout off, then
// the text, as quib's echo line and screen update write it through the
// harness's terminal description (xterm-256color). A cursor put there
// without text has no standout sequence behind it.
int echo_sends(const std::string& out, int rows, std::vector<size_t>* at) {
  const std::string head = "\x1b[" + std::to_string(rows) + ";";
  int n = 0;
  for (size_t p = out.find(head); p != std::string::npos; p = out.find(head, p + 1)) {
    size_t q = p + head.size();
    while (q < out.size() && out[q] >= '0' && out[q] <= '9') ++q;
    if (out.compare(q, 6, "H\x1b[27m") != 0) continue;
    ++n;
    if (at) at->push_back(p);
  }
  return n;
}

struct Session {
  screen::PtyScreen scr;
  probe::IdleWatch watch;
  std::string error;
  // When the output grew: (time, bytes so far), one entry per slice of
  // waiting, so that the echo-line sends can be dated to within a slice.
  std::vector<std::pair<Clock::time_point, size_t>> arrivals;
  static constexpr int SLICE_MS = 20;

  // Runs one of the harness's waits in slices until it succeeds, the
  // program ends, or the time is up.
  testing::AssertionResult in_slices(const std::function<testing::AssertionResult(int)>& wait, int limit_ms) {
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limit_ms);
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      auto r = wait(int(std::clamp<long long>(left, 0, SLICE_MS)));
      arrivals.emplace_back(Clock::now(), scr.bytes_total());
      if (r || Clock::now() >= deadline || !scr.running()) return r;
    }
  }

  // Counts and dates the echo-line sends in the output from `from` on.
  void date_sends(Timed& t, Clock::time_point t0, size_t from) {
    std::vector<size_t> at;
    t.sends = echo_sends(scr.output().substr(from), scr.rows(), &at);
    // The first send and the last are the operation's start and its outcome
    // (the prompt's echo, the result): the rate counts the progress between.
    t.rate = t.to_idle > 0 ? std::max(0, t.sends - 2) / t.to_idle : 0;
    Clock::time_point last = t0;
    // Every send was made before quib went idle; a slice of waiting can end
    // well after that (the harness waits longer for quiet when quib also
    // wrote to files), which would date the last sends too late.
    const Clock::time_point idle = t0 + std::chrono::duration_cast<Clock::duration>(
                                            std::chrono::duration<double>(t.to_idle));
    size_t a = 0;
    double gap = 0;
    for (size_t p : at) {
      while (a < arrivals.size() && arrivals[a].second <= from + p) ++a;
      if (a == arrivals.size()) break;
      const Clock::time_point when = std::min(arrivals[a].first, idle);
      gap = std::max(gap, probe::seconds_between(last, when));
      last = when;
    }
    t.gap = gap;
  }

  bool ok() const { return error.empty(); }
  bool fail(const std::string& what) {
    if (error.empty()) {
      error = what.substr(0, what.find('\n'));
      std::fprintf(stderr, "quib_program_bench: %s\n", what.c_str());
    }
    return false;
  }

  // Starts quib on the files; with first_screen, to_text gets the time at
  // which the first screen showing the first bytes appeared (`head`, or the
  // big file's when not given).
  Timed start(const std::vector<std::string>& args, bool first_screen, const std::string& env = {},
              const std::string& program = {}, const uint8_t* head = nullptr) {
    Timed t;
    screen::Options o;
    o.rows = 24;
    o.cols = 80;
    o.args = args;
    o.cwd = cfg.data_dir;
    if (!env.empty()) o.env.emplace_back(env.substr(0, env.find('=')), env.substr(env.find('=') + 1));
    arrivals.clear();
    Clock::time_point t0 = Clock::now();
    auto r = scr.start(program.empty() ? cfg.quib : program, o);
    if (!r) {
      fail(r.message());
      return t;
    }
    watch.begin(scr.pid(), 0, t0);
    if (first_screen) {
      if (head == nullptr) head = files.first;
      char text[32];
      std::snprintf(text, sizeof text, "0: %02X %02X %02X %02X", head[0], head[1], head[2], head[3]);
      auto w = in_slices([&](int ms) { return scr.wait_for_text(text, 0, ms); }, timeout_ms());
      t.to_text = probe::seconds_between(t0, Clock::now());
      if (!w) {
        watch.finish(0);
        fail(w.message());
        return t;
      }
    }
    auto idle = in_slices([&](int ms) { return scr.wait_idle(ms); }, timeout_ms());
    double back = probe::seconds_between(t0, Clock::now());
    t.to_idle = watch.finish(back);
    if (!idle) {
      fail(idle.message());
      return t;
    }
    t.cpu = double(probe::cpu_ns(scr.pid()).value_or(0)) / 1e9;
    t.tty = scr.bytes_total();
    t.echo = scr.echo_line();
    date_sends(t, t0, 0);
    t.ok = true;
    return t;
  }

  // Keys whose time does not count.
  bool keys(std::string_view k) {
    if (!ok()) return false;
    auto r = scr.keys(k, timeout_ms());
    if (!r) return fail(r.message());
    return true;
  }

  // Sends k and times it until quib waits for a key again (and, with a text,
  // until that text shows on the echo line). `limit_s` bounds the wait
  // (default --timeout); past it the result says timed_out.
  Timed timed(std::string_view k, const char* text = nullptr, int limit_s = 0) {
    Timed t;
    if (!ok()) return t;
    const int limit_ms = limit_s > 0 ? limit_s * 1000 : timeout_ms();
    const pid_t pid = scr.pid();
    const uint64_t rchar = probe::rchar_now(pid);
    const uint64_t cpu0 = probe::cpu_ns(pid).value_or(0);
    scr.mark();
    const size_t from = scr.bytes_total();
    arrivals.clear();
    Clock::time_point t0 = Clock::now();
    watch.begin(pid, rchar + k.size(), t0);
    auto sent = scr.send(k);
    if (!sent) {
      watch.finish(0);
      fail(sent.message());
      return t;
    }
    if (text != nullptr) {
      auto w = in_slices([&](int ms) { return scr.wait_for_text(text, scr.rows() - 1, ms); }, limit_ms);
      t.to_text = probe::seconds_between(t0, Clock::now());
      if (!w) {
        watch.finish(0);
        t.timed_out = t.to_text * 1000 >= limit_ms;
        fail(w.message());
        return t;
      }
    }
    auto idle = in_slices([&](int ms) { return scr.wait_idle(ms); },
                          std::max(1, limit_ms - int(probe::seconds_between(t0, Clock::now()) * 1000)));
    double back = probe::seconds_between(t0, Clock::now());
    t.to_idle = watch.finish(back);
    if (!idle) {
      t.timed_out = back * 1000 >= limit_ms;
      fail(idle.message());
      return t;
    }
    date_sends(t, t0, from);
    t.cpu = double(probe::cpu_ns(pid).value_or(cpu0) - cpu0) / 1e9;
    t.tty = scr.bytes_since_mark();
    t.echo = scr.echo_line();
    t.ok = true;
    return t;
  }

  bool echo_is(const std::string& want, const char* what) {
    if (!ok()) return false;
    if (scr.echo_line() == want) return true;
    return fail(std::string(what) + ": expected \"" + want + "\" on the echo line\n" + scr.dump());
  }

  void show(const char* what) {
    if (cfg.show) std::fprintf(stderr, "---- %s\n%s", what, scr.dump().c_str());
  }
};

constexpr const char* NOT_YET = "not available yet";

// A command of a room still in progress answers with this.
bool not_available(const Timed& t) { return t.echo.find(NOT_YET) != std::string::npos; }

// Keys.
const char ESC = '\x1b';
std::string esc(char c) { return std::string(1, ESC) + c; }
std::string ctlx(char c) { return std::string("\x18") + c; }
const std::string TO_START = esc('<');
const std::string TO_END = esc('>');
const std::string MARK_SET = esc('.');
const std::string GOTO_BYTE = ctlx('G');
const std::string SEARCH_FORW = esc('S');
const std::string COPY_REGION = esc('W');
const std::string YANK = "\x19";
const std::string INSERT_FILE = ctlx('\t');
const std::string SAVE = ctlx('\x13');
const std::string INSERT_TOGGLE = ctlx('\x01');
const std::string SPLIT_WINDOW = ctlx('2');
const std::string NEXT_WINDOW = ctlx('N');
const std::string CHANGE_BUFFER = ctlx('B');
const std::string COMPARE = esc('C');
const std::string N_WAY_SPLIT = std::string(1, ESC) + '\x13';
const std::string FORW_CHAR = "\x06";
const std::string FORW_UNIT = esc('F');

// ---- The rows --------------------------------------------------------------------

// A deque: the operations hold references to their rows while adding more.
std::deque<Row> rows;

Row& add_row(const std::string& op, Unit unit = Unit::seconds) {
  rows.push_back(Row{});
  rows.back().op = op;
  rows.back().unit = unit;
  return rows.back();
}

// The echo-line targets hold for every long operation.
void long_operation(Row& r) {
  r.limit_rate = 30;
  r.limit_gap = 0.25;
}

void take(Row& r, const Timed& t, double value) {
  r.quib.push_back(value);
  r.cpu.push_back(t.cpu);
  r.tty.push_back(double(t.tty));
  if (r.limit_rate) {
    r.rate.push_back(t.rate);
    r.gap.push_back(t.gap);
  }
}

// When quib failed, the row says why instead of giving figures.
void failed(Row& r, const Session& s) {
  r.quib.clear();
  r.cpu.clear();
  r.tty.clear();
  r.rate.clear();
  r.gap.clear();
  r.note = "FAILED: " + s.error;
}

void unavailable(Row& r) {
  r.quib.clear();
  r.cpu.clear();
  r.tty.clear();
  r.rate.clear();
  r.gap.clear();
  r.note = "not available yet in this build";
}

double time_program(const std::vector<std::string>& argv, Row& r, std::vector<int> ok = {0}) {
  probe::RunResult res = probe::run_program(argv, {}, ok);
  if (!res.ok) {
    r.base_name += " (FAILED: exit " + std::to_string(res.status) + ")";
    return -1;
  }
  r.base.push_back(res.seconds);
  return res.seconds;
}

// ---- 1: start ----------------------------------------------------------------------

void op_start() {
  Row& first = add_row("1 start → first screen");
  Row& idle = add_row("1 start → idle");
  Row& floor = add_row("1 start → first screen (vs its floor)");
  Row& rss = add_row("1 peak RSS (VmHWM)", Unit::bytes);
  first.base_name = idle.base_name = "cat FILE > /dev/null";
  floor.base_name = "a process: mmap, first page read";
  first.limit_abs = 0.010;
  long_operation(first);
  // Nothing changed yet: the bytes changed add nothing to the limit.
  rss.base_name = "file size";
  rss.limit_abs = 16.0 * MIB;
  std::vector<double> map_s;
  for (int i = 0; i <= cfg.runs; ++i) {
    const bool warmup = i == 0;
    Session s;
    Timed t = s.start({"big.bin"}, true);
    if (!t.ok) {
      failed(first, s);
      failed(idle, s);
      failed(rss, s);
      failed(floor, s);
      return;
    }
    if (warmup) {
      s.show("start");
      continue;
    }
    take(first, t, t.to_text);
    take(idle, t, t.to_idle);
    floor.quib.push_back(t.to_text);
    OpenFloor f = run_open_floor(files.big);
    if (f.ok) {
      floor.base.push_back(f.process);
      map_s.push_back(f.map);
    }
    rss.quib.push_back(double(probe::status_kib(s.scr.pid(), "VmHWM").value_or(0)));
    rss.base.push_back(double(files.size));
    double c = time_program({"cat", files.big}, first);
    if (c >= 0) idle.base.push_back(c);
  }
  rss.detail = "VmHWM of the whole process, the file is " + mib_text(files.size);
  floor.detail = "the floor: a fresh process (spawn to exit) that maps the file as quib does and reads the first "
                 "screen's page; of it the open, mmap and page read take " +
                 table::format_value(table::median(map_s), Unit::seconds);
}

// ---- 2: search ---------------------------------------------------------------------

// What the harness's terminal emulator spends on the bytes: the same
// conversion to UTF-8 and the same libvterm, on a fresh screen.
double vterm_seconds(const std::string& bytes) {
  VTerm* vt = vterm_new(24, 80);
  vterm_set_utf8(vt, 1);
  vterm_output_set_callback(vt, [](const char*, size_t, void*) {}, nullptr);
  VTermScreen* vs = vterm_obtain_screen(vt);
  vterm_screen_reset(vs, 1);
  Clock::time_point t0 = Clock::now();
  std::string text;
  text.reserve(bytes.size() + bytes.size() / 4);
  for (unsigned char b : bytes) {
    uint32_t cp = b < 0x80 ? b : b >= 0xA0 ? b : 0xFFFD;
    if (cp < 0x80) {
      text += char(cp);
    } else if (cp < 0x800) {
      text += char(0xC0 | (cp >> 6));
      text += char(0x80 | (cp & 0x3F));
    } else {
      text += char(0xE0 | (cp >> 12));
      text += char(0x80 | ((cp >> 6) & 0x3F));
      text += char(0x80 | (cp & 0x3F));
    }
  }
  // In pieces of the size the harness reads.
  for (size_t at = 0; at < text.size(); at += 8192)
    vterm_input_write(vt, text.data() + at, std::min<size_t>(8192, text.size() - at));
  double s = probe::seconds_between(t0, Clock::now());
  vterm_free(vt);
  return s;
}

void op_search() {
  std::vector<uint8_t> data;
  if (!read_whole(files.big, &data)) {
    add_row("2 search-forw").note = "FAILED: cannot read " + files.big;
    return;
  }
  const std::string found = "Pattern found at " + hex(files.marker_at);
  struct Kind {
    const char* name;
    const char* typed;
    const char* grep_pattern;
    bool fixed;
  };
  const Kind kinds[] = {{"2 search-forw to the marker", MARKER_HEX, MARKER, true},
                        {"2 search-forw, masked pattern", MASKED_HEX, MASKED_REGEX, false}};
  for (const Kind& k : kinds) {
    Row& r = add_row(k.name);
    r.base_name = "memmem in memory";
    r.limit_ratio = 3;
    long_operation(r);
    Row& g = add_row(std::string(k.name) + " (vs grep)");
    g.base_name = std::string("grep -c") + (k.fixed ? " -F " : " ") + k.grep_pattern;
    Session s;
    s.start({"big.bin"}, false);
    std::vector<double> emulator;
    for (int i = 0; i < cfg.runs && s.ok(); ++i) {
      s.keys(TO_START);
      s.keys(SEARCH_FORW);
      s.keys(k.typed);
      Timed t = s.timed("\r", "Pattern found at");
      if (!s.echo_is(found, k.name)) break;
      if (i == 0) s.show(k.name);
      take(r, t, t.to_text);
      take(g, t, t.to_text);
      emulator.push_back(vterm_seconds(s.scr.output_since_mark()));

      Clock::time_point t0 = Clock::now();
      const void* hit = memmem(data.data(), data.size(), MARKER, 8);
      r.base.push_back(probe::seconds_between(t0, Clock::now()));
      if (hit != data.data() + files.marker_at) r.base_name = "memmem (FAILED: wrong place)";
      std::vector<std::string> argv = {"grep", "-c"};
      if (k.fixed) argv.push_back("-F");
      argv.push_back(k.grep_pattern);
      argv.push_back(files.big);
      time_program(argv, g);
    }
    if (!s.ok()) {
      failed(r, s);
      failed(g, s);
      continue;
    }
    g.cpu.clear();
    g.tty.clear();
    r.detail = "libvterm decoding those terminal bytes " + table::format_value(table::median(emulator), Unit::seconds) +
               "; progress messages every 0x400 and 0x100 after it: " +
               std::to_string(2 * (files.marker_at / 1024)) + " of them";
  }
}

// ---- 3: save -----------------------------------------------------------------------

bool copy_file(const std::string& from, const std::string& to) {
  return probe::run_program({"cp", from, to}).ok;
}

void op_save() {
  Row& r = add_row("3 file-save after a one-byte change");
  r.base_name = "cp FILE COPY && sync COPY";
  r.limit_ratio = 1.2;
  long_operation(r);
  Row& floor = add_row("3 file-save (vs its floor)");
  floor.base_name = "link, copy_file_range, fsync, rename";
  std::vector<double> f_backup, f_write, f_fsync;
  const std::string backup = files.save + "~";
  unlink(backup.c_str());
  if (!copy_file(files.big, files.save)) {
    r.note = "FAILED: cannot copy " + files.big;
    return;
  }
  // A first cp makes COPY exist, as the saved file does.
  copy_file(files.big, files.copy);
  const std::string wrote = "Wrote " + hex(files.size) + " bytes, Hit Ctl-G to quit.";
  for (int i = 0; i < cfg.runs; ++i) {
    Session s;
    s.start({"save.bin"}, false);
    s.keys(INSERT_TOGGLE);
    s.keys("5");
    Timed t = s.timed(SAVE);
    if (!s.echo_is(wrote, "file-save")) {
      failed(r, s);
      failed(floor, s);
      break;
    }
    if (i == 0) s.show("file-save");
    take(r, t, t.to_idle);
    probe::RunResult cp = probe::run_program({"cp", files.big, files.copy});
    probe::RunResult sync = probe::run_program({"sync", files.copy});
    if (cp.ok && sync.ok)
      r.base.push_back(cp.seconds + sync.seconds);
    else
      r.base_name = "cp FILE COPY && sync COPY (FAILED)";
    floor.quib.push_back(t.to_idle);
    Floor f = run_floor();
    if (f.ok) {
      floor.base.push_back(f.save());
      f_backup.push_back(f.backup);
      f_write.push_back(f.write);
      f_fsync.push_back(f.fsync);
    }
    uint8_t b = 0;
    int fd = open(files.save.c_str(), O_RDONLY);
    bool changed = fd >= 0 && read(fd, &b, 1) == 1 && (b >> 4) == 5 && file_size(files.save) == files.size &&
                   file_size(backup) == files.size;
    if (fd >= 0) close(fd);
    if (!changed) {
      s.fail("file-save: the saved file or its back-up is not as expected");
      failed(r, s);
      failed(floor, s);
      break;
    }
  }
  unlink(files.copy.c_str());
  unlink(backup.c_str());
  unlink(files.save.c_str());
  const std::string floor_backup = files.floor + "~";
  unlink(files.floor.c_str());
  unlink(floor_backup.c_str());
  auto med = [](const std::vector<double>& v) { return table::format_value(table::median(v), Unit::seconds); };
  floor.detail = "the floor's steps: a second name over the old back-up " + med(f_backup) +
                 ", the changed 4 KiB block and copy_file_range 1 MiB a call to a new file " + med(f_write) +
                 ", fsync and rename " + med(f_fsync) + "; quib adds " + std::to_string(files.size / 0x8000) +
                 " \"Wrote\" progress points and keyboard polls";
}

// ---- 4: yank and insert-file ------------------------------------------------------------

void op_yank() {
  Row& copy = add_row("4 copy-mark-to-cursor 1 MiB (yank's set-up)");
  Row& y = add_row("4 yank 1 MiB at address 0");
  y.limit_abs = 0.1;
  Row& ins = add_row("4 insert-file 1 MiB at address 0");
  long_operation(y);
  long_operation(ins);
  Session s;
  s.start({"big.bin"}, false);
  s.keys(MARK_SET);
  s.keys(GOTO_BYTE);
  s.keys(hex(MIB) + "\r");
  Timed c = s.timed(COPY_REGION);
  if (!s.ok()) {
    failed(copy, s);
    failed(y, s);
    failed(ins, s);
    return;
  }
  if (not_available(c)) {
    unavailable(copy);
    unavailable(y);
  } else {
    take(copy, c, c.to_idle);
    for (int i = 0; i < cfg.runs && s.ok(); ++i) {
      s.keys(TO_START);
      Timed t = s.timed(YANK);
      if (not_available(t)) {
        unavailable(y);
        break;
      }
      if (i == 0) s.show("yank");
      if (!s.ok()) break;
      if (!s.scr.screen_contains("CURSOR=" + std::string(8 - hex(MIB).size(), '0') + hex(MIB))) {
        s.fail("yank: the cursor is not behind the 1 MiB inserted\n" + s.scr.dump());
        break;
      }
      take(y, t, t.to_idle);
    }
    if (!s.ok()) {
      failed(y, s);
      return;
    }
  }
  for (int i = 0; i < cfg.runs && s.ok(); ++i) {
    s.keys(TO_START);
    s.keys(INSERT_FILE);
    s.keys("mib.bin");
    Timed t = s.timed("\r");
    if (!s.echo_is("ok", "insert-file")) break;
    if (i == 0) s.show("insert-file");
    take(ins, t, t.to_idle);
  }
  if (!s.ok()) failed(ins, s);
}

// ---- 5: compare ---------------------------------------------------------------------

void op_compare() {
  Row& r = add_row("5 compare two identical buffers to the end");
  r.base_name = "cmp FILE COPY";
  r.limit_ratio = 2;
  long_operation(r);
  Session s;
  s.start({"big.bin", "big2.bin"}, false);
  s.keys(SPLIT_WINDOW);
  s.keys(NEXT_WINDOW);
  s.keys(CHANGE_BUFFER);
  s.keys("big2.bin\r");
  for (int i = 0; i < cfg.runs && s.ok(); ++i) {
    s.keys(TO_START);
    s.keys(NEXT_WINDOW);
    s.keys(TO_START);
    Timed t = s.timed(COMPARE);
    if (not_available(t)) {
      unavailable(r);
      return;
    }
    if (!s.echo_is("Compare reached the end of a buffer", "compare")) break;
    if (i == 0) s.show("compare");
    take(r, t, t.to_idle);
    time_program({"cmp", files.big, files.big2}, r);
  }
  if (!s.ok()) failed(r, s);
}

// ---- 6: long moves ------------------------------------------------------------------

void op_move() {
  Row& end = add_row("6 move-to-end");
  Row& mid = add_row("6 move-to-byte to the middle");
  Session s;
  s.start({"big.bin"}, false);
  const std::string middle = hex(files.size / 2);
  for (int i = 0; i < cfg.runs && s.ok(); ++i) {
    s.keys(TO_START);
    Timed t = s.timed(TO_END);
    if (!s.ok()) break;
    if (!s.scr.screen_contains("CURSOR=" + std::string(8 - std::min<size_t>(8, hex(files.size).size()), '0') +
                               hex(files.size))) {
      s.fail("move-to-end: the mode line does not show the end\n" + s.scr.dump());
      break;
    }
    if (i == 0) s.show("move-to-end");
    take(end, t, t.to_idle);
    s.keys(TO_START);
    s.keys(GOTO_BYTE);
    s.keys(middle);
    t = s.timed("\r");
    if (!s.ok()) break;
    if (!s.scr.screen_contains("CURSOR=" + std::string(8 - middle.size(), '0') + middle)) {
      s.fail("move-to-byte: the mode line does not show the middle\n" + s.scr.dump());
      break;
    }
    if (i == 0) s.show("move-to-byte");
    take(mid, t, t.to_idle);
  }
  if (!s.ok()) {
    failed(end, s);
    failed(mid, s);
  }
}

// ---- 7: one keystroke -----------------------------------------------------------------

void op_key() {
  Row& first_b = add_row("7 first overwritten digit: bytes to the terminal", Unit::bytes);
  Row& digit_b = add_row("7 overwritten digit: bytes to the terminal", Unit::bytes);
  digit_b.limit_abs = 100;
  Row& digit_t = add_row("7 overwritten digit: time to settle");
  Row& move_b = add_row("7 cursor move: bytes to the terminal", Unit::bytes);
  Row& move_t = add_row("7 cursor move: time to settle");
  Row& unit_b = add_row("7 cursor move by one unit: bytes to the terminal", Unit::bytes);
  unit_b.detail = "move-forw-unit, the cursor's unit changes";
  Row& region_b = add_row("7 mark set, then each of 10 unit moves: bytes to the terminal", Unit::bytes);
  Session s;
  s.start({"big.bin"}, false);
  s.keys(INSERT_TOGGLE);
  // The first change of the buffer also redraws the mode line ("*").
  Timed f = s.timed("5");
  if (s.ok()) first_b.quib.push_back(double(f.tty));
  first_b.detail = "the mode line changes too";
  for (int i = 0; i < cfg.runs && s.ok(); ++i) {
    Timed t = s.timed("7");
    if (!s.ok()) break;
    if (i == 0) s.show("overwritten digit");
    digit_b.quib.push_back(double(t.tty));
    take(digit_t, t, t.to_idle);
    t = s.timed(FORW_CHAR);
    if (!s.ok()) break;
    move_b.quib.push_back(double(t.tty));
    take(move_t, t, t.to_idle);
    t = s.timed(FORW_UNIT);
    if (!s.ok()) break;
    unit_b.quib.push_back(double(t.tty));
  }
  // Each move after mark-set widens the region by one unit; the first also
  // takes "Mark set" off the echo line. The detail gives every move's bytes
  // (medians over the runs), the row all of them together.
  constexpr int REGION_MOVES = 10;
  std::vector<std::vector<double>> per_move(REGION_MOVES);
  for (int i = 0; i < cfg.runs && s.ok(); ++i) {
    if (!s.keys(MARK_SET)) break;
    for (int m = 0; m < REGION_MOVES; ++m) {
      Timed t = s.timed(FORW_UNIT);
      if (!s.ok()) break;
      if (i == 0 && m == REGION_MOVES - 1) s.show("mark set, 10 unit moves");
      per_move[m].push_back(double(t.tty));
      region_b.quib.push_back(double(t.tty));
    }
  }
  region_b.detail = "moves 1-10:";
  // Appended piece by piece: GCC 12 warns, wrongly, of an overlap in " " + text here.
  for (const std::vector<double>& v : per_move) {
    region_b.detail += ' ';
    region_b.detail += std::to_string(std::lround(table::median(v)));
  }
  region_b.detail += " B";
  if (!s.ok())
    for (Row* r : {&first_b, &digit_b, &digit_t, &move_b, &move_t, &unit_b, &region_b}) failed(*r, s);
}

// ---- n-way-split ------------------------------------------------------------------------

void op_split() {
  Row& r = add_row("8 n-way-split of " + mib_text(files.split_size) + " into two windows");
  long_operation(r);
  for (int i = 0; i < cfg.runs; ++i) {
    Session s;
    s.start({"split.bin"}, false);
    s.keys(SPLIT_WINDOW);
    s.keys(SPLIT_WINDOW);
    for (const char* dest : {"d1\r", "d2\r"}) {
      s.keys(NEXT_WINDOW);
      s.keys(CHANGE_BUFFER);
      s.keys(dest);
    }
    s.keys(NEXT_WINDOW);
    Timed t = s.timed(N_WAY_SPLIT);
    if (not_available(t)) {
      unavailable(r);
      return;
    }
    if (!s.echo_is("ok", "n-way-split")) {
      failed(r, s);
      return;
    }
    if (i == 0) s.show("n-way-split");
    take(r, t, t.to_idle);
  }
}

// ---- 9: Ctl-G during a long search --------------------------------------------------

// A pattern the big file never holds: every chance "QUIB" in its random
// bytes was spoiled, and the marker goes on with "MARK".
const char ABSENT_HEX[] = "5155494251554942";

void op_stop() {
  Row& full = add_row("9 search-forw through the whole file, not found");
  long_operation(full);
  full.base_name = "memmem in memory";
  Row& r = add_row("9 Ctl-G during that search: key → scan stopped");
  r.limit_abs = 0.05;
  std::vector<uint8_t> data;
  if (!read_whole(files.big, &data)) {
    full.note = "FAILED: cannot read " + files.big;
    return;
  }
  Session s;
  s.start({"big.bin"}, false);
  // A whole scan first: the key goes 1 s into the scan, or half-way into a
  // scan that is over sooner.
  double whole = 0;
  for (int i = 0; i < cfg.runs && s.ok(); ++i) {
    s.keys(TO_START);
    s.keys(SEARCH_FORW);
    s.keys(ABSENT_HEX);
    Timed t = s.timed("\r");
    if (!s.echo_is("Not found", "search-forw through the file")) break;
    take(full, t, t.to_idle);
    Clock::time_point t0 = Clock::now();
    const void* hit = memmem(data.data(), data.size(), "QUIBQUIB", 8);
    full.base.push_back(probe::seconds_between(t0, Clock::now()));
    if (hit != nullptr) full.base_name = "memmem (FAILED: found)";
  }
  if (!s.ok()) {
    failed(full, s);
    failed(r, s);
    return;
  }
  whole = table::median(full.quib);
  const double delay = std::min(1.0, whole / 2);
  std::vector<std::string> echoes;
  int early = 0;
  for (int i = 0; i < cfg.runs && s.ok(); ++i) {
    s.keys(TO_START);
    s.keys(SEARCH_FORW);
    s.keys(ABSENT_HEX);
    const pid_t pid = s.scr.pid();
    const uint64_t rchar = probe::rchar_now(pid);
    auto sent = s.scr.send("\r");
    if (!sent) {
      s.fail(sent.message());
      break;
    }
    Clock::time_point enter = Clock::now();
    bool ended = false;
    // The output keeps flowing until the key's moment; a program that waits
    // for a key by then has finished the scan.
    for (;;) {
      double left = delay - probe::seconds_between(enter, Clock::now());
      if (left <= 0) break;
      if (s.scr.wait_idle(std::max(1, std::min(Session::SLICE_MS, int(left * 1000))))) {
        ended = true;
        break;
      }
    }
    if (ended) {
      ++early;
      continue;
    }
    s.scr.mark();
    s.arrivals.clear();
    Clock::time_point key = Clock::now();
    s.watch.begin(pid, rchar + 2, key);
    sent = s.scr.send("\x07");
    if (!sent) {
      s.watch.finish(0);
      s.fail(sent.message());
      break;
    }
    auto idle = s.in_slices([&](int ms) { return s.scr.wait_idle(ms); }, timeout_ms());
    double back = probe::seconds_between(key, Clock::now());
    double stopped = s.watch.finish(back);
    if (!idle) {
      s.fail(idle.message());
      break;
    }
    // A stopped search says "Not found" as a finished one does; the last
    // progress message tells how far it came.
    const std::string& out = s.scr.output();
    size_t at = out.rfind("Searching at ");
    uint64_t reached = at == std::string::npos ? 0 : std::strtoull(out.c_str() + at + 13, nullptr, 16);
    if (reached + 0x10000 >= files.size) {
      ++early;
      continue;
    }
    if (i == 0) s.show("Ctl-G during search-forw");
    echoes.push_back(s.scr.echo_line() + "\" after \"Searching at " + hex(reached));
    r.quib.push_back(stopped);
    r.tty.push_back(double(s.scr.bytes_since_mark()));
  }
  if (!s.ok()) {
    failed(r, s);
    return;
  }
  char text[160];
  std::snprintf(text, sizeof text, "Ctl-G sent %.0f ms after the Enter", delay * 1000);
  r.detail = text;
  if (!echoes.empty()) r.detail += "; the echo line then: \"" + echoes.front() + "\"";
  if (early) r.detail += "; in " + std::to_string(early) + " runs the scan had ended before the key";
  if (r.quib.empty()) r.note = "the scan always ended before the key";
}

// ---- 10: replace All ----------------------------------------------------------------------

const std::string REPLACE = esc('%');

void op_replace() {
  const uint64_t size = std::min<uint64_t>(64 * MIB, cfg.size);
  const std::string zeros = cfg.data_dir + "/zeros.bin";
  // A file with a hole reads as zeros and takes no disk.
  if (file_size(zeros) != size) {
    int fd = open(zeros.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool made = fd >= 0 && ftruncate(fd, off_t(size)) == 0;
    if (fd >= 0) close(fd);
    if (!made) {
      add_row("10 replace All").note = "FAILED: cannot make " + zeros;
      return;
    }
  }
  probe::run_program({"cat", zeros});
  Row& search = add_row("10 search-forw to the end of " + mib_text(size) + " of zeros, not found");
  long_operation(search);
  Row& r = add_row("10 replace All: " + mib_text(size) + " of zero bytes by nothing");
  r.base_name = "quib's search through the same";
  r.limit_ratio = 10;
  long_operation(r);
  for (int i = 0; i < cfg.runs; ++i) {
    Session s;
    s.start({"zeros.bin"}, false);
    s.keys(SEARCH_FORW);
    s.keys("01");
    Timed b = s.timed("\r");
    if (!s.echo_is("Not found", "search-forw through the zeros")) {
      failed(search, s);
      failed(r, s);
      return;
    }
    take(search, b, b.to_idle);
    s.keys(TO_START);
    s.keys(REPLACE);
    s.keys("00\r");
    s.keys("\r");
    if (!s.echo_is("Found at 0, (R)eplace, (S)kip, (A)ll, (O)ne, (Q)uit.", "replace")) {
      failed(r, s);
      return;
    }
    Timed t = s.timed("!", nullptr, cfg.replace_timeout_s);
    if (t.timed_out) {
      r.quib.clear();
      r.note = "timeout: not done after " + std::to_string(cfg.replace_timeout_s) + " s";
      const std::string out = s.scr.output_since_mark();
      char text[160];
      std::snprintf(text, sizeof text, "; meanwhile %s to the terminal, %.0f echo-line sends a second",
                    table::format_value(double(out.size()), Unit::bytes).c_str(),
                    echo_sends(out, s.scr.rows(), nullptr) / double(cfg.replace_timeout_s));
      r.detail = "stopped by the timeout (--replace-timeout); the echo line then: \"" + s.scr.echo_line() + "\"" + text;
      r.base.clear();
      return;
    }
    if (!s.echo_is(hex(size) + " replacements done", "replace All")) {
      failed(r, s);
      return;
    }
    if (i == 0) s.show("replace All");
    take(r, t, t.to_idle);
    r.base.push_back(b.to_idle);
  }
  if (!r.quib.empty()) {
    char text[96];
    std::snprintf(text, sizeof text, "%.0f matches a second", double(size) / table::median(r.quib));
    r.detail = text;
  }
}

// ---- 12: a 16 GiB sparse file -----------------------------------------------------------

constexpr uint64_t SPARSE_SIZE = 16ull << 30;
// The few bytes the file holds: its start, its middle and the marker 64
// bytes before its end; the rest is a hole.
const char SPARSE_HEAD[] = "SPARSE16";
const char SPARSE_MIDDLE[] = "MIDDLE16";
constexpr uint64_t SPARSE_MARKER_AT = SPARSE_SIZE - MARKER_FROM_END;
// Typed over the high digit of the first byte ('S', 53): 73.
const char SPARSE_DIGIT[] = "7";
constexpr uint8_t SPARSE_CHANGED = 0x73;
// A scan of 16 GiB of zero pages may take a while on a loaded machine.
constexpr int SPARSE_TIMEOUT_S = 1800;

bool bytes_at(int fd, uint64_t at, const char* want, size_t n) {
  char got[16] = {};
  return pread(fd, got, n, off_t(at)) == ssize_t(n) && std::memcmp(got, want, n) == 0;
}

// The file's length and its three runs of bytes, the changed first byte
// when `changed`.
bool sparse_as_made(const std::string& path, bool changed) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char head[8];
  std::memcpy(head, SPARSE_HEAD, 8);
  if (changed) head[0] = char(SPARSE_CHANGED);
  bool ok = file_size(path) == SPARSE_SIZE && bytes_at(fd, 0, head, 8) &&
            bytes_at(fd, SPARSE_SIZE / 2, SPARSE_MIDDLE, 8) && bytes_at(fd, SPARSE_MARKER_AT, MARKER, 8);
  close(fd);
  return ok;
}

uint64_t disk_bytes(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? uint64_t(st.st_blocks) * 512 : 0;
}

// Made once: a length set by ftruncate takes no disk, only the pages
// written do.
bool make_sparse(const std::string& path) {
  if (sparse_as_made(path, false)) return true;
  std::fprintf(stderr, "making the 16 GiB sparse file %s ...\n", path.c_str());
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = ftruncate(fd, off_t(SPARSE_SIZE)) == 0 && pwrite(fd, SPARSE_HEAD, 8, 0) == 8 &&
            pwrite(fd, SPARSE_MIDDLE, 8, off_t(SPARSE_SIZE / 2)) == 8 &&
            pwrite(fd, MARKER, 8, off_t(SPARSE_MARKER_AT)) == 8;
  if (close(fd) != 0) ok = false;
  return ok && sparse_as_made(path, false);
}

// The seconds of memmem for the marker over `file` mapped in a fresh
// process; -1 when it failed or found it elsewhere.
double memmem_pass(const std::string& file) {
  const std::string out = cfg.data_dir + "/memmem.out";
  probe::RunResult m = probe::run_program({"/proc/self/exe", "--memmem", file}, out);
  double s = 0;
  long long hit = -1;
  bool ok = m.ok && std::sscanf(probe::read_small_file(out).c_str(), "%lf %lld", &s, &hit) == 2 &&
            hit == static_cast<long long>(SPARSE_MARKER_AT);
  unlink(out.c_str());
  return ok ? s : -1;
}

void op_sparse() {
  const std::string name = "sparse.bin";
  const std::string pristine = cfg.data_dir + "/" + name;
  // Each run edits and saves a copy; the made file stays as made.
  const std::string run_name = "sparse-run.bin";
  const std::string run_file = cfg.data_dir + "/" + run_name;
  const std::string run_backup = run_file + "~";
  const std::string copy = cfg.data_dir + "/sparse-copy.bin";
  const std::string what = "12 16 GiB sparse: ";
  if (!make_sparse(pristine)) {
    add_row(what + "start").note = "FAILED: cannot make " + pristine;
    return;
  }
  Row& first = add_row(what + "start → first screen");
  first.base_name = "a process: mmap, first page read";
  first.limit_abs = 0.010;
  long_operation(first);
  Row& rss = add_row(what + "peak RSS (VmHWM) after the start", Unit::bytes);
  rss.base_name = "file size";
  rss.limit_abs = 16.0 * MIB;
  Row& end = add_row(what + "move-to-end");
  Row& search = add_row(what + "search-forw to the marker at the end");
  search.base_name = "memmem over the mapped file";
  long_operation(search);
  Row& digit = add_row(what + "overwritten digit: time to settle");
  Row& save = add_row(what + "file-save after that one-byte change");
  save.base_name = "cp --sparse=always && sync";
  save.limit_ratio = 1.2;
  long_operation(save);
  std::vector<Row*> all = {&first, &rss, &end, &search, &digit, &save};
  auto fail_all = [&](const Session& s) {
    for (Row* r : all) failed(*r, s);
  };
  auto cleanup = [&]() {
    unlink(run_file.c_str());
    unlink(run_backup.c_str());
    unlink(copy.c_str());
  };
  const uint8_t head[4] = {uint8_t(SPARSE_HEAD[0]), uint8_t(SPARSE_HEAD[1]), uint8_t(SPARSE_HEAD[2]),
                           uint8_t(SPARSE_HEAD[3])};
  const std::string found = "Pattern found at " + hex(SPARSE_MARKER_AT);
  const std::string wrote = "Wrote " + hex(SPARSE_SIZE) + " bytes, Hit Ctl-G to quit.";
  const std::string at_end = "CURSOR=" + hex(SPARSE_SIZE);
  char changed_text[32];
  std::snprintf(changed_text, sizeof changed_text, "0: %02X %02X", SPARSE_CHANGED, head[1]);
  std::vector<double> map_s, rss_search, rss_saved, on_disk, memmem_cold;
  {
    // One start that does not count: the program's own pages come in.
    Session s;
    s.start({name}, true, {}, {}, head);
  }
  for (int i = 0; i < cfg.runs; ++i) {
    cleanup();
    if (!probe::run_program({"cp", "--sparse=always", pristine, run_file}).ok || !sparse_as_made(run_file, false)) {
      first.note = "FAILED: cannot copy " + pristine;
      break;
    }
    Session s;
    Timed t = s.start({run_name}, true, {}, {}, head);
    if (!t.ok) {
      fail_all(s);
      break;
    }
    if (i == 0) s.show("16 GiB sparse: start");
    take(first, t, t.to_text);
    OpenFloor f = run_open_floor(run_file);
    if (f.ok) {
      first.base.push_back(f.process);
      map_s.push_back(f.map);
    }
    rss.quib.push_back(double(probe::status_kib(s.scr.pid(), "VmHWM").value_or(0)));
    rss.base.push_back(double(SPARSE_SIZE));

    t = s.timed(TO_END);
    if (!s.ok()) {
      fail_all(s);
      break;
    }
    if (!s.scr.screen_contains(at_end)) {
      s.fail("16 GiB move-to-end: the mode line does not show the end\n" + s.scr.dump());
      fail_all(s);
      break;
    }
    if (i == 0) s.show("16 GiB sparse: move-to-end");
    take(end, t, t.to_idle);

    // A first pass of the baseline brings the copy's zero pages into the
    // cache (the kernel zeroes a page for each page of a hole read), so that
    // quib's search meets them there as the other searches do; the second
    // pass, after quib's, is the baseline.
    double cold = memmem_pass(run_file);
    if (cold >= 0) memmem_cold.push_back(cold);
    s.keys(TO_START);
    s.keys(SEARCH_FORW);
    s.keys(MARKER_HEX);
    t = s.timed("\r", "Pattern found at", SPARSE_TIMEOUT_S);
    if (!s.echo_is(found, "16 GiB search-forw")) {
      fail_all(s);
      break;
    }
    if (i == 0) s.show("16 GiB sparse: search-forw");
    take(search, t, t.to_text);
    rss_search.push_back(double(probe::status_kib(s.scr.pid(), "VmHWM").value_or(0)));
    double warm = memmem_pass(run_file);
    if (warm >= 0)
      search.base.push_back(warm);
    else
      search.base_name = "memmem over the mapped file (FAILED)";

    s.keys(TO_START);
    s.keys(INSERT_TOGGLE);
    t = s.timed(SPARSE_DIGIT);
    if (!s.ok() || !s.scr.screen_contains(changed_text)) {
      if (s.ok()) s.fail("16 GiB overwrite: the first byte does not show the digit\n" + s.scr.dump());
      fail_all(s);
      break;
    }
    take(digit, t, t.to_idle);

    t = s.timed(SAVE, nullptr, SPARSE_TIMEOUT_S);
    if (!s.echo_is(wrote, "16 GiB file-save")) {
      fail_all(s);
      break;
    }
    if (i == 0) s.show("16 GiB sparse: file-save");
    take(save, t, t.to_idle);
    rss_saved.push_back(double(probe::status_kib(s.scr.pid(), "VmHWM").value_or(0)));
    // The row counts only when the saved file holds every byte it should
    // and its holes are still holes.
    const uint64_t disk = disk_bytes(run_file);
    if (!sparse_as_made(run_file, true) || !sparse_as_made(run_backup, false) || disk > 16 * MIB) {
      s.fail("16 GiB file-save: the saved file or its back-up is not as expected (" +
             table::format_value(double(disk), Unit::bytes) + " on disk)");
      fail_all(s);
      break;
    }
    on_disk.push_back(double(disk));

    probe::RunResult cp = probe::run_program({"cp", "--sparse=always", pristine, copy});
    probe::RunResult sync = probe::run_program({"sync", copy});
    if (cp.ok && sync.ok)
      save.base.push_back(cp.seconds + sync.seconds);
    else
      save.base_name = "cp --sparse=always && sync (FAILED)";
  }
  cleanup();
  auto med = [](const std::vector<double>& v, Unit u) { return table::format_value(table::median(v), u); };
  first.detail = "the floor: a fresh process (spawn to exit) mapping the file and reading the first screen's "
                 "page; of it the open, mmap and page read take " + med(map_s, Unit::seconds);
  search.detail = "16 GiB of zero pages from the kernel (a hole reads as zeros); quib's peak RSS after it " +
                  med(rss_search, Unit::bytes) + " (the file's pages it mapped); memmem's first pass over the copy, "
                  "its zero pages not yet in the cache, " + med(memmem_cold, Unit::seconds);
  save.detail = "the saved file checked: " + mib_text(SPARSE_SIZE) + " long, the changed byte, the middle and the "
                "marker in place, " + med(on_disk, Unit::bytes) + " on disk; quib's peak RSS then " +
                med(rss_saved, Unit::bytes);
}

// ---- 11: the allocator for the blocks ------------------------------------------------------

// Open to the first screen and peak memory of the --variants (quib linked
// with other allocators), in alternating order, at 16 MiB and at the big
// file's size. The first variant is the reference.
void op_alloc() {
  if (cfg.variants.empty()) {
    add_row("11 allocators").note = "no --variants given";
    return;
  }
  const std::string small = cfg.data_dir + "/alloc16.bin";
  if (file_size(small) != 16 * MIB && !generate(small, 16 * MIB, cfg.seed + 3, {})) {
    add_row("11 allocators").note = "FAILED: cannot write " + small;
    return;
  }
  probe::run_program({"cat", small});
  std::vector<std::pair<std::string, uint64_t>> sizes = {{"alloc16.bin", 16 * MIB}};
  if (files.size != 16 * MIB) sizes.emplace_back("big.bin", files.size);
  const size_t n = cfg.variants.size();
  for (const auto& [file, bytes] : sizes) {
    std::vector<Row*> time_rows, rss_rows;
    for (const auto& v : cfg.variants) {
      Row& t = add_row("11 open " + mib_text(bytes) + ", " + v.name + ": first screen");
      Row& m = add_row("11 open " + mib_text(bytes) + ", " + v.name + ": peak RSS", Unit::bytes);
      t.base_name = cfg.variants[0].name;
      m.base_name = "file size";
      m.limit_ratio = 1.05;
      time_rows.push_back(&t);
      rss_rows.push_back(&m);
    }
    std::vector<int> faster(n, 0), leaner(n, 0);
    int rounds = 0;
    std::string error;
    // One run of each to warm up, then the rounds, each in another order.
    for (int round = -1; round < cfg.alloc_runs && error.empty(); ++round) {
      std::vector<double> time(n), rss(n);
      for (size_t k = 0; k < n && error.empty(); ++k) {
        const size_t v = (size_t(std::max(round, 0)) + k) % n;
        Session s;
        // The first screen of this file: read its first bytes.
        std::vector<uint8_t> head(4);
        int fd = open((cfg.data_dir + "/" + file).c_str(), O_RDONLY);
        if (fd >= 0) {
          if (read(fd, head.data(), 4) != 4) head.assign(4, 0);
          close(fd);
        }
        std::memcpy(files.first, head.data(), 4);
        Timed t = s.start({file}, true, cfg.variants[v].env, cfg.variants[v].path);
        if (!t.ok) {
          error = cfg.variants[v].name + ": " + s.error;
          break;
        }
        time[v] = t.to_text;
        rss[v] = double(probe::status_kib(s.scr.pid(), "VmHWM").value_or(0));
      }
      if (round < 0 || !error.empty()) continue;
      ++rounds;
      for (size_t v = 0; v < n; ++v) {
        time_rows[v]->quib.push_back(time[v]);
        time_rows[v]->base.push_back(time[0]);
        rss_rows[v]->quib.push_back(rss[v]);
        rss_rows[v]->base.push_back(double(bytes));
        faster[v] += time[v] < time[0];
        leaner[v] += rss[v] < rss[0];
      }
    }
    for (size_t v = 0; v < n; ++v) {
      if (!error.empty()) {
        time_rows[v]->quib.clear();
        time_rows[v]->note = "FAILED: " + error.substr(0, error.find('\n'));
        rss_rows[v]->quib.clear();
        continue;
      }
      if (v == 0) continue;
      time_rows[v]->detail = "faster than " + cfg.variants[0].name + " in " + std::to_string(faster[v]) + " of " +
                             std::to_string(rounds) + " rounds";
      rss_rows[v]->detail = "less than " + cfg.variants[0].name + "'s in " + std::to_string(leaner[v]) + " of " +
                            std::to_string(rounds) + " rounds";
    }
  }
  // The other operations read the big file's first bytes from here.
  int fd = open(files.big.c_str(), O_RDONLY);
  if (fd >= 0) {
    if (read(fd, files.first, sizeof files.first) != sizeof files.first) std::memset(files.first, 0, sizeof files.first);
    close(fd);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--floor") == 0) return floor_main(argv[2], argv[3]);
  if (argc == 3 && std::strcmp(argv[1], "--open-floor") == 0) return open_floor_main(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "--memmem") == 0) return memmem_main(argv[2]);
  if (!parse_options(argc, argv)) return 2;
  if (access(cfg.quib.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "no program at %s\n", cfg.quib.c_str());
    return 2;
  }
  if (!prepare_files()) return 1;
  warm_cache();

  const std::map<std::string, std::function<void()>> ops = {
      {"start", op_start},     {"search", op_search}, {"stop", op_stop},   {"save", op_save},
      {"yank", op_yank},       {"compare", op_compare}, {"move", op_move}, {"key", op_key},
      {"split", op_split},     {"replace", op_replace}, {"sparse", op_sparse}, {"alloc", op_alloc}};
  for (const char* op : ALL_OPS) {
    if (!wanted(op)) continue;
    std::fprintf(stderr, "measuring %s ...\n", op);
    ops.at(op)();
  }

  char title[256];
  std::snprintf(title, sizeof title,
                "quib whole-program benchmark: %s file (%llu bytes) of seeded random bytes, marker at %s, %d runs;\n"
                "program %s; times from the key to the screen settled (start: from exec)",
                mib_text(files.size).c_str(), static_cast<unsigned long long>(files.size),
                hex(files.marker_at).c_str(), cfg.runs, cfg.quib.c_str());
  const std::vector<Row> all(rows.begin(), rows.end());
  table::print(all, title);
  table::print_breakdown(all);
  bool any_failed = false;
  for (const Row& r : rows) any_failed = any_failed || r.note.rfind("FAILED", 0) == 0;
  return any_failed ? 1 : 0;
}
