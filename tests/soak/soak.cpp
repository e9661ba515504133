// Random soak: from a seed, random key sequences over every bound key (and
// the replies to the prompts they open) go into the checked quib and quib16
// on a pseudo-terminal. The program must never crash, hang, trip a sanitizer
// or fail the data check that the checked build runs after every command.
//
//   soak [--seed N] [--sessions N] [--keys N] [--program quib|quib16|both]
//        [--quib PATH] [--quib16 PATH] [--skip COMMAND]... [--keep] [--verbose]
//        [--minimize SECONDS]
//
// Session i of a run uses the seed N + i; a failure prints the command line
// that replays that one session, and with --minimize the shortest key
// sequence found within that time that still fails the same way. The
// programs are those of the checked build (QUIB_SOAK_BIN_DIR overrides).
// A failure shows the last 40 keys (SOAK_HISTORY=N for more) and, with
// SOAK_BACKTRACE set, gdb's backtrace of a hanging program.
//
// Typed file names never hold a "/": everything stays in the session's folder.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "driver.h"
#include "keys.h"
#include "session.h"

namespace soak {
namespace {

// How this program was started, for the replay line.
std::string program_invocation = "soak";

struct Config : DriverOptions {
  int keys = 200;
  int minimize_s = 0;  // time for shortening a failing key sequence
};

// Commands left out of a run (--skip), to look past a known failure.
std::set<std::string> skipped;

// Rows of the terminal of the session. screen-rows believes any count, and
// with more rows than the terminal has the echo line is off the screen, so
// the counts typed stay within the terminal.
int terminal_rows = 24;

// Keys that end the program or start a shell: only the end of a session
// quits, and no key may reach a shell.
bool forbidden(const char* command) {
  return std::strcmp(command, "quit-no-save") == 0 || std::strcmp(command, "quit-save-all") == 0 ||
         std::strcmp(command, "spawn-shell") == 0 || skipped.count(command) != 0;
}

const std::vector<int>& command_keys() {
  static const std::vector<int> keys = [] {
    std::vector<int> v;
    for (const BoundKey& k : bound_keys()) {
      bool printable = k.code >= 0x20 && k.code <= 0x7E;
      if (!printable && !forbidden(k.command) && !key_bytes(k.code).empty()) v.push_back(k.code);
    }
    return v;
  }();
  return keys;
}

const std::vector<std::string>& safe_command_names() {
  static const std::vector<std::string> names = [] {
    std::set<std::string> s;
    for (const BoundKey& k : bound_keys())
      if (!forbidden(k.command)) s.insert(k.command);
    return std::vector<std::string>(s.begin(), s.end());
  }();
  return names;
}

std::string hex_number(Rng& rng) {
  static const unsigned kEdges[] = {0, 1, 0xF, 0x10, 0xFF, 0x100, 0xFFF, 0x1000, 0x1001, 0x7FFF, 0x8000,
                                    0xFFFF, 0x10000, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu};
  unsigned v = chance(rng, 0.3) ? kEdges[pick(rng, 0, int(std::size(kEdges)) - 1)] : unsigned(pick(rng, 0, 0x3000));
  char text[16];
  std::snprintf(text, sizeof text, chance(rng, 0.5) ? "%x" : "%X", v);
  return text;
}

std::string random_text(Rng& rng, int max_len, const char* alphabet) {
  std::string s;
  int n = pick(rng, 0, max_len);
  int size = int(std::strlen(alphabet));
  for (int i = 0; i < n; ++i) s += alphabet[pick(rng, 0, size - 1)];
  return s;
}

std::string file_spec(Rng& rng, const std::string& work) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(work, ec))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());  // directory order is not reproducible
  static const char* kNew[] = {"new.bin", "out", "x.y.z", "quib.ini", "a", ".", "..", "noname"};
  std::string name;
  if (!names.empty() && chance(rng, 0.6))
    name = names[size_t(pick(rng, 0, int(names.size()) - 1))];
  else if (chance(rng, 0.8))
    name = kNew[pick(rng, 0, int(std::size(kNew)) - 1)];
  else
    name = random_text(rng, 12, "abcdefgh.ABC~#-_0123");
  if (chance(rng, 0.25)) {
    name += " " + hex_number(rng);
    if (chance(rng, 0.7)) name += chance(rng, 0.5) ? " +" + hex_number(rng) : " " + hex_number(rng);
  }
  return name;
}

std::string buffer_name(Rng& rng) {
  static const char* kNames[] = {"main", "a", "b", "#tempbuf#", "#1", "data.bin", "x", "a-very-long-buffer-name"};
  if (chance(rng, 0.8)) return kNames[pick(rng, 0, int(std::size(kNames)) - 1)];
  return random_text(rng, 14, "abcxyz#.-0123 ");
}

std::string command_name_reply(Rng& rng) {
  const auto& names = safe_command_names();
  const std::string& name = names[size_t(pick(rng, 0, int(names.size()) - 1))];
  int kind = pick(rng, 0, 9);
  if (kind < 6) return name + "\r";
  if (kind < 8) return name.substr(0, size_t(pick(rng, 1, int(name.size())))) + " ";  // Space completes
  if (kind < 9) return random_text(rng, 10, "abcdefghijklmnopqrstuvwxyz-") + "\r";
  return "\r";
}

std::string argument_label(const std::string& prefix) {
  std::string out;
  for (char c : prefix) out += c == '\x15' ? std::string("Ctl-U ") : std::string(1, c);
  return out;
}

// A numeric argument typed with Ctl-U before a command key.
std::string argument(Rng& rng) {
  int kind = pick(rng, 0, 9);
  if (kind < 2) return "\x15";          // 4
  if (kind < 3) return "\x15\x15";      // 16
  if (kind < 8) return "\x15" + std::to_string(pick(rng, 0, 20));
  if (kind < 9) return "\x15-" + std::to_string(pick(rng, 1, 5));
  return "\x15" + std::to_string(pick(rng, 21, 300));
}

struct Key {
  std::string bytes;
  std::string label;
};

Key command_key(Rng& rng) {
  if (chance(rng, 0.35)) {  // typed data, mostly hex digits
    static const char kHex[] = "0123456789abcdefABCDEF";
    char c = chance(rng, 0.6) ? kHex[pick(rng, 0, int(sizeof kHex) - 2)] : char(pick(rng, 0x20, 0x7E));
    // Typed into a file prompt the soak did not see, a "/" could name a
    // file outside the session's folder.
    if (c == '/') c = '\\';
    std::string prefix;
    if (c != '-' && !(c >= '0' && c <= '9') && chance(rng, 0.05)) prefix = argument(rng);
    return {prefix + c, argument_label(prefix) + (prefix.empty() ? "" : " ") + key_label(c) + " (ins-self)"};
  }
  const auto& keys = command_keys();
  int code = keys[size_t(pick(rng, 0, int(keys.size()) - 1))];
  // undo and redo more often than one key among all: their history meets
  // every other command's changes.
  if (chance(rng, 0.06)) {
    static const int kUndo = definition_key("undo"), kRedo = definition_key("redo");
    const int key = chance(rng, 0.6) ? kUndo : kRedo;
    if (key >= 0 && !forbidden(command_of(key))) code = key;
  }
  std::string prefix = chance(rng, 0.12) ? argument(rng) : "";
  if (!prefix.empty() && std::strcmp(command_of(code), "screen-rows") == 0)
    prefix = "\x15" + std::to_string(pick(rng, 0, terminal_rows));
  return {prefix + key_bytes(code, rng),
          argument_label(prefix) + (prefix.empty() ? "" : " ") + key_label(code) + " (" +
              command_of(code) + ")"};
}

// The answer to whatever the echo line asks.
Key prompt_reply(Rng& rng, const std::string& echo, const std::string& work, int prompt_steps) {
  auto has = [&](const char* text) { return echo.find(text) != std::string::npos; };
  if (prompt_steps > 8) return {"\x07", "Ctl-G (prompt kept open too long)"};
  if (has("Hit Ctl-G to continue")) return {"\x07", "Ctl-G (continue)"};
  if (has("[y/n]?")) {
    static const char* kAnswers[] = {"y\r", "n\r", "\x07", "x\r", "\r", "Yes\r"};
    std::string a = kAnswers[pick(rng, 0, int(std::size(kAnswers)) - 1)];
    return {a, "answer " + printable(a)};
  }
  if (has("(R)eplace, (S)kip")) {
    static const char kAnswers[] = "rRsSnaAoOqQ,.! z\x07";
    std::string a(1, kAnswers[pick(rng, 0, int(sizeof kAnswers) - 2)]);
    return {a, "replace answer " + printable(a)};
  }
  if (has("Curs =")) {  // a search or replace pattern is being typed
    if (chance(rng, 0.25)) return {"\r", "Return (end the pattern)"};
    if (chance(rng, 0.05)) return {"\x07", "Ctl-G (abandon the pattern)"};
    if (chance(rng, 0.6)) {
      static const char kPattern[] = "0123456789abcdefABCDEF??xyz. ";
      std::string c(1, kPattern[pick(rng, 0, int(sizeof kPattern) - 2)]);
      return {c, "pattern " + printable(c)};
    }
    Key k = command_key(rng);
    k.label = "pattern key " + k.label;
    return k;
  }
  if (has("hit key now!") || (echo.size() >= 4 && echo.compare(echo.size() - 4, 4, "Key:") == 0)) {
    Key k = command_key(rng);
    k.label = "key for the question: " + k.label;
    return k;
  }
  if (has("G(oto) or K(ill) S(ave)")) {
    static const char* kAnswers[] = {"g\r", "k\r", "s\r", "G\r", "x\r", "\r", "\x07"};
    std::string a = kAnswers[pick(rng, 0, int(std::size(kAnswers)) - 1)];
    return {a, "list action " + printable(a)};
  }
  if (chance(rng, 0.06)) return {"\x07", "Ctl-G (abort the prompt)"};
  if (has("Function:") || has("Command to execute:")) {
    std::string r = command_name_reply(rng);
    return {r, "command name " + printable(r)};
  }
  std::string reply;
  if (has("file:") || has("File name:") || has("Print to:") || has("(read only):") || has("Binding file:")) {
    reply = file_spec(rng, work);
  } else if (has("screen rows:")) {
    static const char* kOdd[] = {"-5", "0", "zz", "", "3", "-1"};
    reply = chance(rng, 0.8) ? std::to_string(pick(rng, 1, terminal_rows)) : kOdd[pick(rng, 0, int(std::size(kOdd)) - 1)];
  } else if (has("byte number:") || has("per update:")) {
    static const char* kOdd[] = {"-5", "0", "zz", "", "99999999999", "-1"};
    reply = chance(rng, 0.8) ? hex_number(rng) : kOdd[pick(rng, 0, int(std::size(kOdd)) - 1)];
  } else if (has("uffer")) {
    reply = buffer_name(rng);
  } else {
    reply = random_text(rng, 16, "abcdef0123456789 .+-#");
  }
  // Now and then an editing key inside the reply.
  if (!reply.empty() && chance(rng, 0.1)) reply.insert(size_t(pick(rng, 0, int(reply.size()))), "\x08");
  if (chance(rng, 0.03)) reply += "\x15";  // Ctl-U erases the reply
  return {reply + "\r", "reply " + printable(reply + "\r")};
}

Bytes random_bytes(Rng& rng, int size) {
  Bytes b(static_cast<size_t>(size));
  int style = pick(rng, 0, 3);
  for (auto& x : b) {
    switch (style) {
      case 0: x = uint8_t(pick(rng, 0, 255)); break;
      case 1: x = uint8_t(pick(rng, 0x20, 0x7E)); break;  // text
      case 2: x = uint8_t(pick(rng, 0, 3) == 0 ? pick(rng, 0, 255) : 0); break;
      default: x = uint8_t("0123456789abcdef"[pick(rng, 0, 15)]); break;
    }
  }
  return b;
}

SessionSetup make_setup(Rng& rng, const std::string& program) {
  SessionSetup s;
  s.program = program;
  if (chance(rng, 0.3)) {
    s.rows = pick(rng, 8, 60);
    s.cols = pick(rng, 40, 160);
  }
  static const char* kNames[] = {"data.bin", "a", "b.txt", "file.dat", "x.y.z", "big", "empty", "dup"};
  static const int kSizes[] = {0, 1, 2, 3, 7, 16, 100, 255, 4095, 4096, 4097, 8192, 9000};
  int files = pick(rng, 0, 3);
  std::vector<int> used;
  for (int i = 0; i < files; ++i) {
    int n = pick(rng, 0, int(std::size(kNames)) - 1);
    if (std::find(used.begin(), used.end(), n) != used.end()) continue;
    used.push_back(n);
    int size = chance(rng, 0.5) ? kSizes[pick(rng, 0, int(std::size(kSizes)) - 1)] : pick(rng, 0, 3000);
    s.files.push_back({kNames[n], random_bytes(rng, size)});
    if (chance(rng, 0.8)) s.args.push_back(kNames[n]);
  }
  if (chance(rng, 0.1)) s.args.push_back("missing.bin");
  return s;
}

struct Run {
  std::vector<Key> keys;  // as sent, prompt replies included
  std::string failure;    // empty: the session ended cleanly
  std::string kind;
  int sent = 0;
  bool quit_early = false;
};

// A session of random keys from the seed.
Run random_session(const Config& config, const std::string& program, uint64_t seed) {
  Rng rng(seed);
  SessionSetup setup = make_setup(rng, program);
  terminal_rows = setup.rows;
  Session session(config.keep);
  Outcome o = session.start(setup);
  Run run;
  int prompt_steps = 0;
  for (int step = 0; o == Outcome::kIdle && step < config.keys; ++step) {
    Key k;
    if (session.take_scrolled()) {
      k = {"\x0c", "Ctl-L (redraw after a diagnostic line)"};
    } else if (session.in_echo_line()) {
      k = prompt_reply(rng, session.echo_line(), session.work_dir(), prompt_steps++);
    } else {
      prompt_steps = 0;
      k = command_key(rng);
    }
    if (config.verbose) std::printf("  %s\n", k.label.c_str());
    run.keys.push_back(k);
    o = session.key(k.bytes, k.label);
  }
  if (o == Outcome::kIdle) o = session.quit();
  run.sent = session.keys_sent();
  run.quit_early = o == Outcome::kEnded && int(run.keys.size()) < config.keys;
  run.failure = session.failure();
  run.kind = session.failure_kind();
  return run;
}

// The same setup with a given list of keys; the kind of failure, or empty.
std::string replay(const std::string& program, uint64_t seed, const std::vector<Key>& keys) {
  Rng rng(seed);
  SessionSetup setup = make_setup(rng, program);
  terminal_rows = setup.rows;
  Session session(false);
  Outcome o = session.start(setup);
  for (size_t i = 0; o == Outcome::kIdle && i < keys.size(); ++i) o = session.key(keys[i].bytes, keys[i].label);
  if (o == Outcome::kIdle) o = session.quit();
  return o == Outcome::kFailed ? session.failure_kind() : std::string();
}

// Delta debugging: drops runs of keys, then single keys, as long as the
// same kind of failure remains, within a time budget.
std::vector<Key> minimize(const std::string& program, uint64_t seed, std::vector<Key> keys, const std::string& kind,
                          int budget_s) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(budget_s);
  auto same = [&](const std::vector<Key>& candidate) { return replay(program, seed, candidate) == kind; };
  size_t chunks = 2;
  while (keys.size() >= 2 && std::chrono::steady_clock::now() < deadline) {
    size_t size = (keys.size() + chunks - 1) / chunks;
    bool reduced = false;
    for (size_t begin = 0; begin < keys.size() && std::chrono::steady_clock::now() < deadline; begin += size) {
      std::vector<Key> rest(keys.begin(), keys.begin() + long(begin));
      rest.insert(rest.end(), keys.begin() + long(std::min(keys.size(), begin + size)), keys.end());
      if (same(rest)) {
        keys = rest;
        chunks = std::max<size_t>(chunks - 1, 2);
        reduced = true;
        break;
      }
    }
    if (reduced) continue;
    if (chunks >= keys.size()) break;
    chunks = std::min(keys.size(), chunks * 2);
  }
  return keys;
}

// One session; returns false on failure (after printing it).
bool run_session(const Config& config, const std::string& program_name, const std::string& program,
                 uint64_t seed, int* keys_sent, int* early_ends) {
  Run run = random_session(config, program, seed);
  *keys_sent += run.sent;
  if (run.quit_early) ++*early_ends;
  if (run.failure.empty()) return true;
  std::printf("FAIL soak %s seed=%llu: %s\n%s", program_name.c_str(), static_cast<unsigned long long>(seed),
              run.kind.c_str(), run.failure.c_str());
  std::string skips;
  for (const std::string& c : skipped) skips += " --skip " + c;
  std::printf("replay: %s --program %s --seed %llu --sessions 1 --keys %d%s\n", program_invocation.c_str(),
              program_name.c_str(),
              static_cast<unsigned long long>(seed), config.keys, skips.c_str());
  if (config.minimize_s > 0) {
    std::vector<Key> keys = minimize(program, seed, run.keys, run.kind, config.minimize_s);
    std::string bytes;
    std::printf("the same failure with %zu of the %zu keys (after the files of seed %llu):\n", keys.size(),
                run.keys.size(), static_cast<unsigned long long>(seed));
    for (const Key& k : keys) {
      std::printf("  %s  \"%s\"\n", k.label.c_str(), printable(k.bytes).c_str());
      bytes += k.bytes;
    }
    // What the session started with, to try the keys by hand.
    Rng rng(seed);
    const SessionSetup setup = make_setup(rng, program);
    std::printf("the setup: a %d x %d terminal; files:", setup.rows, setup.cols);
    for (const auto& f : setup.files) std::printf(" %s (%zu bytes)", f.first.c_str(), f.second.size());
    std::printf("; arguments:");
    for (const std::string& a : setup.args) std::printf(" %s", a.c_str());
    std::printf("\n");
  }
  std::printf("\n");
  std::fflush(stdout);
  return false;
}

}  // namespace
}  // namespace soak

int main(int argc, char** argv) {
  using namespace soak;
  Config config;
  const std::vector<OwnOption> own = {
      {"--keys", [&](const char* v) { config.keys = std::atoi(v); }},
      {"--minimize", [&](const char* v) { config.minimize_s = std::atoi(v); }},
      {"--skip", [](const char* v) { skipped.insert(v); }},
  };
  if (!parse_options(argc, argv, &config, own,
                     "usage: soak [--seed N|random] [--sessions N] [--keys N] [--program quib|quib16|both]\n"
                     "            [--quib PATH] [--quib16 PATH] [--skip COMMAND]... [--keep] [--verbose]\n"
                     "            [--minimize SECONDS]\n"))
    return 2;
  program_invocation = argv[0];
  default_sanitizer_options();
  const int failures = run_programs(
      "soak", config, "%d keys, %d ended early by a quit",
      [&](const std::string& name, const std::string& path, uint64_t seed) {
        SessionTally t;
        t.failed = !run_session(config, name, path, seed, &t.counts[0], &t.counts[1]);
        return t;
      });
  return failures == 0 ? 0 : 1;
}
