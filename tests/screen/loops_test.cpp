// Runaway loops and hostile input on a real terminal: a long macro playback
// or a huge count ends on SIGTERM or SIGHUP through the emergency save and
// stops on Ctl-G; a count past the end stops there; binding files, response
// files and files to read that could hold the editor up are refused.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "programs.h"
#include "pty_screen.h"
#include "screen_keys.h"
#include "temp_folder.h"

namespace screen {
namespace {

namespace fs = std::filesystem;

constexpr const char* kVersion = "QUIB, Ver 1.40,  March 31, 1993";

bool is_quib16(const Program& p) { return std::string(p.name) == "quib16"; }

std::string bytes_of(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + (i >> 8)) & 0xFF);
  return s;
}

// The characters the program has read so far, of its keyboard and files.
long long read_count(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string key;
  long long value = -1;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return -1;
}

// Sends keys that start a loop which reads no more keys, and waits until
// the program has read them all: from then on it is in the loop (or done).
testing::AssertionResult start_loop(PtyScreen& s, const std::string& keys) {
  const long long before = read_count(s.pid());
  if (before < 0) return testing::AssertionFailure() << "no read count for the program";
  if (!s.send(keys)) return testing::AssertionFailure() << "send";
  for (int i = 0; i < 10000; ++i) {
    if (read_count(s.pid()) >= before + static_cast<long long>(keys.size())) return testing::AssertionSuccess();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return testing::AssertionFailure() << "the keys were not read\n" << s.dump();
}

// ---- Long loops ------------------------------------------------------------

enum class Loop { playback, count };
enum class Ending { sigterm, sighup, ctl_g };

struct LoopCase {
  const char* name;
  Loop loop;
  Ending ending;
};

const LoopCase kLoopCases[] = {
    {"playback_sigterm", Loop::playback, Ending::sigterm},
    {"playback_sighup", Loop::playback, Ending::sighup},
    {"playback_ctl_g", Loop::playback, Ending::ctl_g},
    {"count_sigterm", Loop::count, Ending::sigterm},
    {"count_sighup", Loop::count, Ending::sighup},
    {"count_ctl_g", Loop::count, Ending::ctl_g},
};

void PrintTo(const LoopCase& c, std::ostream* os) { *os << c.name; }

class LongLoopTest : public testing::TestWithParam<std::tuple<Program, LoopCase>> {
 protected:
  void SetUp() override { ASSERT_TRUE(f_.ok()); }
  TempFolder f_;
};

// The buffer (4 MiB) is changed first: its first byte typed over. The
// playback runs a macro of 240 moves to its end and back a huge number of
// times; the count runs a macro of two counts of 32767 characters, forth
// and back, 32767 times. Either would go on for minutes.
TEST_P(LongLoopTest, EndsOrStopsBetweenTwoSteps) {
  const auto& [program, c] = GetParam();
  const std::string data = bytes_of(0x400000);
  f_.put("a.bin", data);
  PtyScreen s;
  Options o;
  o.cwd = f_.dir();
  o.args = {"a.bin"};
  ASSERT_TRUE(s.start_and_wait(program.path, o));
  ASSERT_TRUE(s.keys("7a"));

  std::string macro;
  std::string times;
  if (c.loop == Loop::playback) {
    for (int i = 0; i < 120; ++i) macro += "\x1b>\x1b<";  // Esc > Esc <: to the end and back
    times = is_quib16(program) ? "32767" : "999999999";
  } else {
    macro = std::string(kCtlU) + "32767\x06" + kCtlU + "32767\x02";
    times = "32767";
  }
  ASSERT_TRUE(s.keys(key("macro-start") + macro + key("macro-end")));
  ASSERT_EQ(s.echo_line(), "End macro");
  ASSERT_TRUE(start_loop(s, kCtlU + times + key("macro-execute")));

  if (c.ending == Ending::ctl_g) {
    ASSERT_TRUE(s.keys(kCtlG)) << "the loop did not stop";
    ASSERT_TRUE(s.keys(key("show-position")));
    EXPECT_EQ(s.echo_line().rfind("Cursor: ", 0), 0u) << s.dump();
    ASSERT_TRUE(s.send("\x18\x03" "y\r"));  // quit-no-save, yes
    EXPECT_TRUE(s.exits_with(0));
    EXPECT_FALSE(f_.exists("a.bin.save"));
    return;
  }
  ASSERT_EQ(kill(s.pid(), c.ending == Ending::sigterm ? SIGTERM : SIGHUP), 0);
  ExitResult r = s.wait_exit();
  EXPECT_TRUE(r.exited && r.status == 1) << "exited " << r.exited << " status " << r.status << " signal "
                                          << r.signal << " timed out " << r.timed_out;
  std::string want = data;
  want[0] = 0x7A;
  const std::string saved = f_.get("a.bin.save");
  EXPECT_TRUE(saved == want) << "a.bin.save holds " << saved.size() << " bytes";
  EXPECT_TRUE(f_.get("a.bin") == data);
}

INSTANTIATE_TEST_SUITE_P(Programs, LongLoopTest,
                         testing::Combine(testing::ValuesIn(kPrograms), testing::ValuesIn(kLoopCases)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

class LoopsTest : public testing::TestWithParam<Program> {
 protected:
  void SetUp() override { ASSERT_TRUE(f_.ok()); }
  testing::AssertionResult start(PtyScreen& s, std::vector<std::string> args = {}) {
    Options o;
    o.cwd = f_.dir();
    o.args = std::move(args);
    return s.start_and_wait(GetParam().path, o);
  }
  TempFolder f_;
};

// The largest count moves to the end and stops there, leaving the keys
// typed behind it to the next command (a loop that runs on would take
// them as it looks for Ctl-G).
TEST_P(LoopsTest, CountPastTheEndStopsThere) {
  f_.put("a.bin", bytes_of(40));
  PtyScreen s;
  ASSERT_TRUE(start(s, {"a.bin"}));
  const std::string most = is_quib16(GetParam()) ? "32767" : "2147483647";
  ASSERT_TRUE(s.keys(kCtlU + most + "\x06" + key("show-position")));
  EXPECT_EQ(s.echo_line(), "Cursor: 28, No Mark, Buffer Size: 28, File Size: 28, File: <a.bin>");
  ASSERT_TRUE(s.keys(kCtlU + most + "\x06" + key("show-position")));
  EXPECT_EQ(s.echo_line(), "Cursor: 28, No Mark, Buffer Size: 28, File Size: 28, File: <a.bin>");
}

// ---- Files that could hold the editor up -----------------------------------

// bindings-load of a FIFO nobody writes to, of a device without end and of
// a link to it: refused at once with the name.
TEST_P(LoopsTest, BindingFilesOnlyFromRegularFiles) {
  ASSERT_EQ(mkfifo(f_.path("fifo").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", f_.path("zero-link"));
  PtyScreen s;
  ASSERT_TRUE(start(s));
  for (const char* name : {"fifo", "/dev/zero", "zero-link"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(s.keys(key("bindings-load") + name + "\r"));
    EXPECT_EQ(s.echo_line(), std::string("ERROR: Not a regular file: ") + name);
  }
  ASSERT_TRUE(s.send("\x03"));
  EXPECT_TRUE(s.exits_with(0));
}

// A file that loads itself, confirmed at each prompt, stops eight deep.
TEST_P(LoopsTest, SelfLoadingBindingFileStops) {
  f_.put("self", "extended-command bindings-load 1\n");
  PtyScreen s;
  ASSERT_TRUE(start(s));
  ASSERT_TRUE(s.keys(key("bindings-load")));
  for (int i = 1; i <= 9; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(s.echo_line(), "Binding file:");
    ASSERT_TRUE(s.keys("self\r"));
  }
  EXPECT_EQ(s.echo_line(), "ERROR: Binding files nested too deep: self");
  ASSERT_TRUE(s.send("\x03"));
  EXPECT_TRUE(s.exits_with(0));
}

// A binding file in the current folder that others may change, or that is
// another user's, is skipped with the reason; the user's own is read.
struct ForeignCase {
  const char* name;
  mode_t mode;
  bool other_owner;
  const char* echo;
};

const ForeignCase kForeignCases[] = {
    {"own", 0644, false, kVersion},
    {"group_writable", 0664, false, "ERROR: Group or others may write to it, skipped: .quibrc"},
    {"other_owner", 0644, true, "ERROR: Not your own file, skipped: .quibrc"},
};

void PrintTo(const ForeignCase& c, std::ostream* os) { *os << c.name; }

class ForeignBindingsTest : public testing::TestWithParam<std::tuple<Program, ForeignCase>> {};

TEST_P(ForeignBindingsTest, StartUpFileHereMustBeTheUsersOwn) {
  const auto& [program, c] = GetParam();
  if (c.other_owner && geteuid() != 0) GTEST_SKIP() << "giving a file away needs root";
  TempFolder f;
  ASSERT_TRUE(f.ok());
  f.put(".quibrc", "extended-command show-version 1\n");
  ASSERT_EQ(chmod(f.path(".quibrc").c_str(), c.mode), 0);
  if (c.other_owner) ASSERT_EQ(chown(f.path(".quibrc").c_str(), 12345, 12345), 0);
  PtyScreen s;
  Options o;
  o.cwd = f.dir();
  ASSERT_TRUE(s.start_and_wait(program.path, o));
  EXPECT_EQ(s.echo_line(), c.echo);
  ASSERT_TRUE(s.send("\x03"));
  EXPECT_TRUE(s.exits_with(0));
}

INSTANTIATE_TEST_SUITE_P(Programs, ForeignBindingsTest,
                         testing::Combine(testing::ValuesIn(kPrograms), testing::ValuesIn(kForeignCases)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// quib takes "@file" for the lines of a file; a device is no such file.
// quib16 does not expand its arguments.
TEST_P(LoopsTest, ResponseFileFromADeviceIsRefused) {
  if (is_quib16(GetParam())) GTEST_SKIP() << "quib16 takes its arguments as given";
  PtyScreen s;
  ASSERT_TRUE(start(s, {"@/dev/urandom"}));
  EXPECT_EQ(s.echo_line(), "ERROR: Not a regular file: /dev/urandom");
  EXPECT_EQ(s.row_text(s.rows() - 2).substr(0, 4), "QUIB") << s.dump();
  ASSERT_TRUE(s.send("\x03"));
  EXPECT_TRUE(s.exits_with(0));
}

// The terminal is where the keys come from, not a file.
TEST_P(LoopsTest, TerminalIsNoFileToRead) {
  PtyScreen s;
  ASSERT_TRUE(start(s));
  ASSERT_TRUE(s.keys(key("file-visit") + "/dev/tty\r"));
  EXPECT_EQ(s.echo_line(), "ERROR: Cannot read </dev/tty>: a terminal is no file");
  ASSERT_TRUE(s.keys(key("show-position")));
  EXPECT_EQ(s.echo_line(), "Cursor: 0, No Mark, Buffer Size: 0, File Size: 0, File: <>");
  ASSERT_TRUE(s.send("\x03"));
  EXPECT_TRUE(s.exits_with(0));
}

// A FIFO whose writer sends a little and then nothing: the read waits and
// says how to stop it; Ctl-G keeps what came.
TEST_P(LoopsTest, CtlGStopsTheWaitForAFifo) {
  ASSERT_EQ(mkfifo(f_.path("fifo").c_str(), 0600), 0);
  const int writer = open(f_.path("fifo").c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(write(writer, "hello", 5), 5);
  PtyScreen s;
  ASSERT_TRUE(start(s));
  ASSERT_TRUE(s.send(key("file-visit") + "fifo\r"));
  EXPECT_TRUE(s.wait_for_text("Read 5 bytes, Hit Ctl-G to quit.", s.rows() - 1)) << s.dump();
  ASSERT_TRUE(s.keys(kCtlG));
  close(writer);
  EXPECT_EQ(s.row_trimmed(0).substr(0, 27), "          0: 68 65 6C 6C 6F") << s.dump();
  ASSERT_TRUE(s.send("\x03"));
  EXPECT_TRUE(s.exits_with(0));
}

INSTANTIATE_TEST_SUITE_P(Programs, LoopsTest, testing::ValuesIn(kPrograms), program_name);

}  // namespace
}  // namespace screen
