// Faults on a real terminal: full devices, failed back-ups, reads that fail,
// too little memory, absurd numeric arguments, a terminal that hangs up, and
// the emergency save that keeps the user's changes when the program is told
// to end. These run as root too, so no fault relies on permission bits.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "programs.h"
#include "pty_screen.h"
#include "screen_keys.h"
#include "temp_folder.h"

namespace screen {
namespace {

namespace fs = std::filesystem;


#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

std::string bytes_of(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + (i >> 8)) & 0xFF);
  return s;
}

std::string hex_bytes(const std::string& bytes) {
  std::string out;
  char b[4];
  for (unsigned char c : bytes) {
    std::snprintf(b, sizeof b, "%02X", c);
    if (!out.empty()) out += ' ';
    out += b;
  }
  return out;
}

// Hangs the terminal up as a closed terminal window does: the master side of
// the program's pseudo-terminal is closed. The harness keeps its descriptor,
// so /dev/null takes its place rather than leaving a number to be reused.
testing::AssertionResult hang_up(const PtyScreen& s) {
  char link[64];
  std::string own = "/proc/" + std::to_string(s.pid()) + "/fd/0";
  ssize_t n = readlink(own.c_str(), link, sizeof link - 1);
  if (n <= 0) return testing::AssertionFailure() << "no terminal for the program";
  link[n] = '\0';
  int pts = -1;
  if (std::sscanf(link, "/dev/pts/%d", &pts) != 1) return testing::AssertionFailure() << "terminal " << link;
  DIR* d = opendir("/proc/self/fd");
  if (d == nullptr) return testing::AssertionFailure() << "no /proc/self/fd";
  int master = -1;
  while (dirent* e = readdir(d)) {
    int fd = std::atoi(e->d_name);
    if (e->d_name[0] == '.' || fd == dirfd(d)) continue;
    int number = -1;
    if (ioctl(fd, TIOCGPTN, &number) == 0 && number == pts) master = fd;
  }
  closedir(d);
  if (master < 0) return testing::AssertionFailure() << "the master of /dev/pts/" << pts << " was not found";
  int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null < 0 || dup2(null, master) < 0) return testing::AssertionFailure() << "dup2 failed";
  close(null);
  return testing::AssertionSuccess();
}

class FaultTest : public testing::TestWithParam<Program> {
 protected:
  void SetUp() override { ASSERT_TRUE(f_.ok()); }

  Options options(std::vector<std::string> args) const {
    Options o;
    o.cwd = f_.dir();
    o.args = std::move(args);
    return o;
  }
  testing::AssertionResult start(std::vector<std::string> args) {
    return s_.start_and_wait(GetParam().path, options(std::move(args)));
  }
  bool quib16() const { return std::string(GetParam().name) == "quib16"; }
  std::string mode_line() const { return s_.row_text(s_.rows() - 2); }
  bool shows_changed() const { return s_.shows_changed(); }
  std::string position() {
    EXPECT_TRUE(s_.keys(key("show-position")));
    return s_.echo_line();
  }
  testing::AssertionResult quit() { return s_.quit_discarding(); }
  // The program was told to end: it leaves with status 1 by itself.
  testing::AssertionResult ends_by_itself() {
    ExitResult r = s_.wait_exit();
    if (r.exited && r.status == 1) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "exited " << r.exited << " status " << r.status << " signal " << r.signal
                                       << " timed out " << r.timed_out << "\n"
                                       << s_.dump();
  }

  TempFolder f_;
  PtyScreen s_;
};

// ---- Saving and back-ups ---------------------------------------------------

// The disk fills up between two saves (the file now leads to /dev/full): the
// save fails with its message, the buffer stays changed, the back-up of the
// first save still holds the file as it was read, and the bytes can still
// go elsewhere.
TEST_P(FaultTest, SaveOntoAFullDevice) {
  f_.put("a.bin", "ABCDEFGH");
  ASSERT_TRUE(start({"a.bin"}));
  ASSERT_TRUE(s_.keys("7a"));
  ASSERT_TRUE(s_.keys(key("file-save")));
  ASSERT_EQ(f_.get("a.bin~"), "ABCDEFGH");
  ASSERT_EQ(f_.get("a.bin"), "zBCDEFGH");

  ASSERT_TRUE(fs::remove(f_.path("a.bin")));
  fs::create_symlink("/dev/full", f_.path("a.bin"));
  ASSERT_TRUE(s_.keys("31"));
  ASSERT_TRUE(s_.keys(key("file-save")));
  EXPECT_EQ(s_.echo_line(), "ERROR: Write I/O error  Hit Ctl-G to continue");
  // Only Ctl-G ends the wait.
  ASSERT_TRUE(s_.keys("x\r"));
  EXPECT_EQ(s_.echo_line(), "ERROR: Write I/O error  Hit Ctl-G to continue");
  ASSERT_TRUE(s_.keys(kCtlG));
  EXPECT_TRUE(shows_changed()) << s_.dump();
  EXPECT_EQ(f_.get("a.bin~"), "ABCDEFGH");
  EXPECT_TRUE(fs::is_symlink(f_.path("a.bin")));

  ASSERT_TRUE(s_.keys(key("file-write") + "b.bin\r"));
  EXPECT_EQ(s_.echo_line(), "Wrote 8 bytes, Hit Ctl-G to quit.");
  EXPECT_EQ(f_.get("b.bin"), "z1CDEFGH");
  EXPECT_TRUE(quit());
}

// A folder (not empty, so that nothing can remove it) stands where the
// back-up goes: the rename fails, the user is told and asked. "n" writes
// nothing; the next save asks again, and "y" writes the file without one.
TEST_P(FaultTest, BackUpThatCannotBeMadeIsAskedAbout) {
  f_.put("a.bin", "ABCDEFGH");
  f_.put("a.bin~/keep", "kept");
  ASSERT_TRUE(start({"a.bin"}));
  ASSERT_TRUE(s_.keys("7a"));
  ASSERT_TRUE(s_.keys(key("file-save")));
  EXPECT_EQ(s_.echo_line(), "ERROR: Back-up of a.bin to a.bin~ FAILED !!  Hit Ctl-G to continue");
  ASSERT_TRUE(s_.keys(kCtlG));
  EXPECT_EQ(s_.echo_line(), "ERROR: Backup error, save anyway [y/n]?");
  ASSERT_TRUE(s_.keys("n\r"));
  EXPECT_EQ(f_.get("a.bin"), "ABCDEFGH");
  EXPECT_TRUE(shows_changed()) << s_.dump();

  ASSERT_TRUE(s_.keys(key("file-save")));
  EXPECT_EQ(s_.echo_line(), "ERROR: Back-up of a.bin to a.bin~ FAILED !!  Hit Ctl-G to continue");
  ASSERT_TRUE(s_.keys(kCtlG));
  ASSERT_TRUE(s_.keys("y\r"));
  EXPECT_EQ(s_.echo_line(), "Wrote 8 bytes, Hit Ctl-G to quit.");
  EXPECT_EQ(f_.get("a.bin"), "zBCDEFGH");
  EXPECT_FALSE(shows_changed()) << s_.dump();
  EXPECT_EQ(f_.get("a.bin~/keep"), "kept");
  EXPECT_TRUE(quit());
}

// A FIFO that nobody reads is no file to wait for: writing to it fails at
// once instead of hanging the editor with the changes in it.
TEST_P(FaultTest, FifoNobodyReadsIsNotWaitedFor) {
  f_.put("a.bin", "ABCDEFGH");
  ASSERT_EQ(mkfifo(f_.path("fifo").c_str(), 0600), 0);
  ASSERT_TRUE(start({"a.bin"}));
  ASSERT_TRUE(s_.keys(key("file-write") + "fifo\r"));
  EXPECT_EQ(s_.echo_line(), "ERROR: Cannot open file for writing  Hit Ctl-G to continue");
  ASSERT_TRUE(s_.keys(kCtlG));
  EXPECT_EQ(position(), "Cursor: 0, No Mark, Buffer Size: 8, File Size: 8, File: <a.bin>");
  EXPECT_TRUE(quit());
}

// ---- Reading ---------------------------------------------------------------

// Reads that fail: /proc/self/mem opens but cannot be read at address 0, a
// folder opens but reads as an error. The buffer keeps no file name, so no
// save can write into what failed to read.
TEST_P(FaultTest, ReadsThatFailLeaveNoFileToSaveOver) {
  f_.put("a.bin", "ABCDEFGH");
  f_.put("dir/inside", "x");
  ASSERT_TRUE(start({"a.bin"}));
  for (const char* name : {"/proc/self/mem", "dir"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(s_.keys(key("file-visit") + name + "\r"));
    EXPECT_EQ(s_.echo_line(), "ERROR: Read I/O error  Hit Ctl-G to continue");
    ASSERT_TRUE(s_.keys(kCtlG));
    const std::string pos = position();
    EXPECT_EQ(pos.rfind("Cursor: 0, No Mark, Buffer Size: 0, File Size: 0,", 0), 0u) << pos;
    EXPECT_TRUE(pos.ends_with(", File: <>")) << pos;
    ASSERT_TRUE(s_.keys("41"));
    ASSERT_TRUE(s_.keys(key("file-save")));
    EXPECT_EQ(s_.echo_line(), "ERROR: No file name");
  }
  EXPECT_EQ(f_.get("dir/inside"), "x");
  EXPECT_FALSE(f_.exists("dir~"));
  EXPECT_TRUE(quit());
}

// Too little memory for the file: the read stops with the two messages,
// keeps what it read, and makes the buffer read-only so that the part can
// never be saved over the whole. The editor goes on working. The plain build
// runs under an address-space limit, where the file cannot be mapped either
// and is read. The sanitizers need all the address space they can get, so
// there their allocator is told to fail instead once the program holds 64
// MiB; a file would be mapped, taking no memory, so a FIFO brings the bytes.
TEST_P(FaultTest, OutOfMemoryWhileReading) {
  const size_t file_size = kSanitized ? size_t{256} << 20 : size_t{32} << 20;
  const std::string head = bytes_of(0x1000);
  const std::string name = kSanitized ? "big.fifo" : "big.bin";
  pid_t writer = -1;
  if (kSanitized) {
    ASSERT_EQ(mkfifo(f_.path(name).c_str(), 0600), 0);
    writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
      // Until the reader goes away.
      const int fd = open(f_.path(name).c_str(), O_WRONLY);
      std::string piece = head + std::string(0xF000, '\0');
      for (size_t sent = 0; fd >= 0 && sent < file_size; sent += piece.size()) {
        if (write(fd, piece.data(), piece.size()) != static_cast<ssize_t>(piece.size())) break;
        piece.assign(0x10000, '\0');
      }
      _exit(0);
    }
  } else {
    f_.put(name, head);
    // The rest is a hole: it reads as zeros and takes no room on the disk.
    fs::resize_file(f_.path(name), file_size);
  }
  Options o = options({name});
  std::string binary = GetParam().path;
  if (kSanitized) {
    o.env.push_back({"ASAN_OPTIONS", "detect_leaks=0:allocator_may_return_null=1:soft_rss_limit_mb=64"});
  } else {
    if (access("/usr/bin/prlimit", X_OK) != 0) GTEST_SKIP() << "no prlimit";
    o.args = {"--as=" + std::to_string(24 << 20), "--", binary, name};
    binary = "/usr/bin/prlimit";
  }
  ASSERT_TRUE(s_.start(binary, o));
  ASSERT_TRUE(s_.wait_idle(30000));
  EXPECT_EQ(s_.echo_line(), "ERROR: Cannot allocate 1000 bytes for a line  Hit Ctl-G to continue") << s_.dump();
  ASSERT_TRUE(s_.keys(kCtlG));
  EXPECT_EQ(s_.echo_line(), "ERROR: Insufficient memory, buffer set to read only  Hit Ctl-G to continue");
  ASSERT_TRUE(s_.keys(kCtlG));

  EXPECT_NE(s_.row_text(0).find("0: " + hex_bytes(head.substr(0, 8))), std::string::npos) << s_.dump();
  ASSERT_TRUE(s_.keys("7"));
  EXPECT_EQ(s_.echo_line(), "ERROR: Buffer can not be modified");
  EXPECT_FALSE(shows_changed()) << s_.dump();
  ASSERT_TRUE(s_.keys(key("file-save")));
  // Part of the file is in memory: somewhere above a megabyte, below all.
  const std::string pos = position();
  unsigned long size = 0;
  ASSERT_EQ(std::sscanf(pos.c_str(), "Cursor: 0, No Mark, Buffer Size: %lx,", &size), 1) << pos;
  EXPECT_GT(size, 1ul << 20);
  EXPECT_LT(size, file_size);
  EXPECT_FALSE(f_.exists(name + "~"));
  if (!kSanitized) {
    EXPECT_EQ(size % 0x1000, 0u);
    EXPECT_EQ(fs::file_size(f_.path(name)), file_size);
  }
  EXPECT_TRUE(quit());
  if (writer > 0) {
    kill(writer, SIGKILL);
    waitpid(writer, nullptr, 0);
  }
}

// ---- Numeric arguments -----------------------------------------------------

// Ctl-U 99999999 before commands that repeat or scale by it. quib takes the
// number as it is; quib16 keeps its low 16 bits, which read as -7937. Either
// way nothing overflows (the sanitizer build would stop at it), each command
// ends at a buffer end or refuses, and the next key is answered.
struct HugeCase {
  const char* name;
  const char* keys;        // typed after the cursor was put on 80 of a 100-byte file
  const char* quib;        // show-position afterwards
  const char* quib16;
  int timeout_ms;
};

const HugeCase kHugeCases[] = {
    {"forw_char", "\x15" "99999999\x06", "Cursor: 100", "Cursor: 0", 10000},
    {"back_char", "\x15" "99999999\x02", "Cursor: 0", "Cursor: 100", 10000},
    {"forw_char_negative", "\x15-99999999\x06", "Cursor: 0", "Cursor: 100", 10000},
    {"forw_line", "\x15" "99999999\x0e", "Cursor: 100", "Cursor: 0", 10000},
    {"back_line", "\x15" "99999999\x10", "Cursor: 0", "Cursor: 100", 10000},
    {"forw_unit", "\x15" "99999999\x1b" "f", "Cursor: 100", "Cursor: 0", 10000},
    {"back_unit", "\x15" "99999999\x1b" "b", "Cursor: 0", "Cursor: 100", 10000},
    {"to_byte", "\x15" "99999999\x18g", "Cursor: 100", "Cursor: 80", 10000},
    // 4 to the 16th wraps to 0 in both: the move does nothing.
    {"forw_char_times_four", "\x15\x15\x15\x15\x15\x15\x15\x15\x15\x15\x15\x15\x15\x15\x15\x15\x06", "Cursor: 80",
     "Cursor: 80", 10000},
    // A macro of one move back fails at the start, which ends the playing.
    // Recording runs it once, to 7F.
    {"macro_execute", "\x18(\x02\x18)\x15" "99999999\x18" "e", "Cursor: 0", "Cursor: 7F", 10000},
    // A macro that never fails (a move at the end) is played all 99999999
    // times; that takes a while but ends.
    {"macro_execute_never_failing", "\x1b>\x18(\x06\x18)\x15" "99999999\x18" "e", "Cursor: 100", "Cursor: 100",
     60000},
    // 32767 double words: the largest positive count of quib16, more than one
    // of its blocks can hold.
    {"insert_unit_32767_double_words", "\x1b" "4\x15" "32767\x18i", "Cursor: 2007C, No Mark, Buffer Size: 200FC",
     "Cursor: 2007C, No Mark, Buffer Size: 200FC", 60000},
    // 99999999 zero bytes in quib (no count is cut short); nothing in quib16.
    {"insert_unit", "\x15" "99999999\x18i", "Cursor: 5F5E17F, No Mark, Buffer Size: 5F5E1FF",
     "Cursor: 80, No Mark, Buffer Size: 100", 120000},
};

void PrintTo(const HugeCase& c, std::ostream* os) { *os << c.name; }

class HugeArgumentCases : public testing::TestWithParam<std::tuple<Program, HugeCase>> {};

TEST_P(HugeArgumentCases, EndAtABufferEndOrRefuse) {
  const auto& [program, c] = GetParam();
  TempFolder f;
  ASSERT_TRUE(f.ok());
  f.put("f", bytes_of(0x100));
  PtyScreen s;
  Options o;
  o.cwd = f.dir();
  o.args = {"f"};
  ASSERT_TRUE(s.start_and_wait(program.path, o));
  ASSERT_TRUE(s.keys(key("move-to-byte") + "80\r"));
  ASSERT_TRUE(s.keys(c.keys, c.timeout_ms));
  ASSERT_TRUE(s.keys(key("show-position")));
  const std::string want = std::string(program.name) == "quib16" ? c.quib16 : c.quib;
  // Up to the comma, so that "Cursor: 10" is not taken for "Cursor: 100".
  ASSERT_TRUE(s.echo_line().size() > want.size()) << s.echo_line();
  EXPECT_EQ(s.echo_line().substr(0, want.size() + 1), want + ",") << s.dump();
  ASSERT_TRUE(s.send("\x15\x03"));
  EXPECT_TRUE(s.exits_with(0));
}

INSTANTIATE_TEST_SUITE_P(Programs, HugeArgumentCases,
                         testing::Combine(testing::ValuesIn(kPrograms), testing::ValuesIn(kHugeCases)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// A yank repeated 99999999 times (or 32767, quib16's largest count) would
// fill memory; Ctl-G stops it at its first progress point, and the editor
// answers the next key.
TEST_P(FaultTest, HugeYankStopsAtCtlG) {
  f_.put("f", "ABCDEFGH");
  ASSERT_TRUE(start({"f"}));
  ASSERT_TRUE(s_.keys("\x1b.\x1b" "f\x1b" "f\x1bw"));  // copy the first two bytes
  unsigned long size_before = 8, cursor_before = 2;
  for (const char* count : {"99999999", "32767"}) {
    SCOPED_TRACE(count);
    ASSERT_TRUE(s_.keys(std::string(kCtlU) + count + "\x19" + kCtlG, 60000));
    const std::string pos = position();
    unsigned long cursor = 0, size = 0;
    ASSERT_EQ(std::sscanf(pos.c_str(), "Cursor: %lx, Mark: 0, Buffer Size: %lx,", &cursor, &size), 2) << pos;
    if (quib16() && std::string(count) == "99999999") {
      EXPECT_EQ(size, size_before) << "a negative count yanks nothing";
    } else {
      EXPECT_GT(size, size_before);
      EXPECT_LT(size, size_before + 2 * 0x10000) << "Ctl-G was not seen in time";
      EXPECT_EQ(size - size_before, cursor - cursor_before) << "the cursor follows the yanked bytes";
    }
    size_before = size;
    cursor_before = cursor;
  }
  EXPECT_TRUE(quit());
}

// ---- The terminal hangs up -------------------------------------------------

TEST_P(FaultTest, TerminalHangsUpMidSession) {
  f_.put("a.bin", "ABCDEFGH");
  ASSERT_TRUE(start({"a.bin"}));
  ASSERT_TRUE(s_.keys("7a"));
  // In the middle of a prompt.
  ASSERT_TRUE(s_.keys(key("file-write") + "other"));
  ASSERT_TRUE(hang_up(s_));
  EXPECT_TRUE(ends_by_itself());
  EXPECT_EQ(f_.get("a.bin"), "ABCDEFGH");
  EXPECT_EQ(f_.get("a.bin.save"), "zBCDEFGH");
  EXPECT_FALSE(f_.exists("other"));
  EXPECT_FALSE(f_.exists("a.bin~"));
}

// A file larger than a buffer can address: what fits is read, and the
// buffer is read-only, so that no save can cut the file down to it. A range
// within the limit still reads as usual.
TEST_P(FaultTest, FileTooLargeForABufferIsReadOnly) {
  // quib's buffers hold such a file whole (the screen tests of addresses
  // past 32 bits show it); quib16's addresses end at 7FFFFFFF.
  if (!quib16()) GTEST_SKIP() << "quib's buffers hold 2 GiB + 1 byte";
  if (kSanitized) GTEST_SKIP() << "2 GiB of blocks is too much under the sanitizers";
  {
    std::ofstream(f_.path("big"));
    ASSERT_EQ(truncate(f_.path("big").c_str(), 0x80000000LL), 0);
    std::ofstream(f_.path("big"), std::ios::binary | std::ios::app) << "Z";
  }
  ASSERT_EQ(fs::file_size(f_.path("big")), 0x80000001u);
  // An mtime in the past, so that any write would show.
  const fs::file_time_type old_time = fs::last_write_time(f_.path("big")) - std::chrono::hours(1);
  fs::last_write_time(f_.path("big"), old_time);
  ASSERT_TRUE(s_.start_and_wait(GetParam().path, options({"big"}), 300000));
  EXPECT_EQ(s_.echo_line(), "ERROR: File too large, buffer set to read only  Hit Ctl-G to continue");
  ASSERT_TRUE(s_.keys(kCtlG));
  EXPECT_EQ(position(), "Cursor: 0, No Mark, Buffer Size: 7FFFFFFF, File Size: 7FFFFFFF, File: <big>");
  ASSERT_TRUE(s_.keys("7"));
  EXPECT_EQ(s_.echo_line(), "ERROR: Buffer can not be modified");
  ASSERT_TRUE(s_.keys(key("file-save")));
  EXPECT_EQ(fs::file_size(f_.path("big")), 0x80000001u);
  EXPECT_EQ(fs::last_write_time(f_.path("big")), old_time);
  EXPECT_FALSE(fs::exists(f_.path("big~")));

  ASSERT_TRUE(s_.keys(key("change-buffer") + "part\r"));
  ASSERT_TRUE(s_.keys("\x18\x12" "big 80000000 +1\r"));  // Ctl-X Ctl-R: file-read
  EXPECT_EQ(position(), "Cursor: 0, No Mark, Buffer Size: 1, File Size: 7FFFFFFF, File: <>");
  EXPECT_NE(s_.row_text(0).find("0: 5A"), std::string::npos) << s_.dump();
  EXPECT_TRUE(quit());
}

// A full disk when quit-save-all is told not to ask (Ctl-U Ctl-X Ctl-E): the
// failed save is reported, and the program asks before it ends without the
// changes; "n" keeps it running, the file as it was.
TEST_P(FaultTest, QuitSaveAllAfterAFailedSaveAsks) {
  const std::string data = bytes_of(0x10000);
  f_.put("big.bin", data);
  {
    FileSizeLimit limit(0x4000);  // the program's writes past 16 KiB fail
    ASSERT_TRUE(limit.ok());
    ASSERT_TRUE(start({"big.bin"}));
  }

  ASSERT_TRUE(s_.keys("ff"));
  ASSERT_TRUE(s_.keys("\x15\x18\x05"));  // Ctl-U Ctl-X Ctl-E: quit-save-all
  EXPECT_EQ(s_.echo_line(), "ERROR: Write I/O error  Hit Ctl-G to continue");
  ASSERT_TRUE(s_.keys(kCtlG));
  EXPECT_EQ(s_.echo_line(), "quit-no-save [y/n]?");
  ASSERT_TRUE(s_.keys("n\r"));
  EXPECT_TRUE(s_.running());
  EXPECT_TRUE(shows_changed()) << s_.dump();
  EXPECT_EQ(f_.get("big.bin"), data);
  EXPECT_EQ(f_.get("big.bin~"), data);
  EXPECT_TRUE(quit());
}

INSTANTIATE_TEST_SUITE_P(Programs, FaultTest, testing::ValuesIn(kPrograms), program_name);

// ---- The emergency save ----------------------------------------------------

enum class Ending { sigterm, sighup, hang_up };

struct EndingCase {
  const char* name;
  Ending how;
};

const EndingCase kEndings[] = {
    {"sigterm", Ending::sigterm},
    {"sighup", Ending::sighup},
    {"hang_up", Ending::hang_up},
};

void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.name; }

class EmergencySave : public testing::TestWithParam<std::tuple<Program, EndingCase>> {
 protected:
  void SetUp() override { ASSERT_TRUE(f_.ok()); }
  const Program& program() const { return std::get<0>(GetParam()); }
  testing::AssertionResult start(PtyScreen& s, std::vector<std::string> args) {
    Options o;
    o.cwd = f_.dir();
    o.args = std::move(args);
    return s.start_and_wait(program().path, o);
  }
  testing::AssertionResult end(PtyScreen& s) {
    switch (std::get<1>(GetParam()).how) {
      case Ending::sigterm:
        if (kill(s.pid(), SIGTERM) != 0) return testing::AssertionFailure() << "kill";
        break;
      case Ending::sighup:
        if (kill(s.pid(), SIGHUP) != 0) return testing::AssertionFailure() << "kill";
        break;
      case Ending::hang_up: {
        auto r = hang_up(s);
        if (!r) return r;
        break;
      }
    }
    ExitResult r = s.wait_exit();
    if (r.exited && r.status == 1) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "exited " << r.exited << " status " << r.status << " signal " << r.signal
                                       << " timed out " << r.timed_out << "\n"
                                       << s.dump();
  }
  TempFolder f_;
};

// Two files, one of them changed, and a new buffer without a file: the
// changed ones are saved beside their file or in the current folder, the
// files and back-ups are left alone, and the program ends.
TEST_P(EmergencySave, ChangedBuffersAreSavedBesideTheirFiles) {
  f_.put("a.bin", "ABCDEFGH");
  f_.put("d/b.bin", "12345678");
  PtyScreen s;
  ASSERT_TRUE(start(s, {"a.bin", "d/b.bin"}));
  ASSERT_TRUE(s.keys("7a\x06\x06" "00"));  // a.bin: z, then a zero byte
  ASSERT_TRUE(s.keys(key("change-buffer") + "notes\r"));
  ASSERT_TRUE(s.keys("414243"));
  ASSERT_TRUE(end(s));

  EXPECT_EQ(f_.get("a.bin.save"), std::string("zB\0DEFGH", 8));
  EXPECT_EQ(f_.get("notes.save"), "ABC");
  EXPECT_FALSE(f_.exists("d/b.bin.save"));
  EXPECT_FALSE(f_.exists("b.bin.save"));
  EXPECT_EQ(f_.get("a.bin"), "ABCDEFGH");
  EXPECT_EQ(f_.get("d/b.bin"), "12345678");
  EXPECT_FALSE(f_.exists("a.bin~"));
  struct stat st {};
  ASSERT_EQ(stat(f_.path("a.bin.save").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "the save is for the user alone";
  if (std::get<1>(GetParam()).how != Ending::hang_up) {
    // The terminal is still there to be told where the bytes went.
    EXPECT_NE(s.output().find("buffer a.bin saved in a.bin.save"), std::string::npos) << printable(s.output());
  }
}

// A ".save" file of an earlier run stays as it is: the next number is taken.
TEST_P(EmergencySave, AnEarlierSaveIsNotOverwritten) {
  f_.put("a.bin", "ABCDEFGH");
  f_.put("a.bin.save.1", "older");
  for (const char* typed : {"31", "32"}) {
    SCOPED_TRACE(typed);
    PtyScreen s;
    ASSERT_TRUE(start(s, {"a.bin"}));
    ASSERT_TRUE(s.keys(typed));
    ASSERT_TRUE(end(s));
  }
  EXPECT_EQ(f_.names("a.bin"), (std::vector<std::string>{"a.bin", "a.bin.save", "a.bin.save.1", "a.bin.save.2"}));
  EXPECT_EQ(f_.get("a.bin.save"), "1BCDEFGH");
  EXPECT_EQ(f_.get("a.bin.save.1"), "older");
  EXPECT_EQ(f_.get("a.bin.save.2"), "2BCDEFGH");
  EXPECT_EQ(f_.get("a.bin"), "ABCDEFGH");
}

// Told to end while it waits for Ctl-G after a failed save: the changes are
// saved all the same, and the half-written file is not touched again.
TEST_P(EmergencySave, WhileAnErrorWaitsForCtlG) {
  f_.put("a.bin", "ABCDEFGH");
  PtyScreen s;
  ASSERT_TRUE(start(s, {"a.bin"}));
  ASSERT_TRUE(s.keys("7a"));
  ASSERT_TRUE(s.keys(key("file-write") + "/dev/full\r"));
  ASSERT_EQ(s.echo_line(), "ERROR: Write I/O error  Hit Ctl-G to continue");
  ASSERT_TRUE(end(s));
  EXPECT_EQ(f_.get("a.bin.save"), "zBCDEFGH");
  EXPECT_EQ(f_.get("a.bin"), "ABCDEFGH");
}

// Told to end while a shell escape runs: the save does not wait for the
// shell to end.
TEST_P(EmergencySave, WhileTheShellEscapeRuns) {
  f_.put("a.bin", "ABCDEFGH");
  f_.put("shell", "#!/bin/sh\nprintf 'shell ready\\n'\nsleep 30\n");
  ASSERT_EQ(chmod(f_.path("shell").c_str(), 0755), 0);
  PtyScreen s;
  Options o;
  o.cwd = f_.dir();
  o.args = {"a.bin"};
  o.env = {{"SHELL", f_.path("shell")}};
  ASSERT_TRUE(s.start_and_wait(program().path, o));
  ASSERT_TRUE(s.keys("7a"));
  ASSERT_TRUE(s.send("\x18" "c"));  // Ctl-X,C spawn-shell
  ASSERT_TRUE(s.wait_for_text("shell ready")) << s.dump();
  ASSERT_TRUE(end(s));
  EXPECT_EQ(f_.get("a.bin.save"), "zBCDEFGH");
  EXPECT_EQ(f_.get("a.bin"), "ABCDEFGH");
}

// Nothing changed, nothing to save: the program just ends.
TEST_P(EmergencySave, NothingChangedNothingWritten) {
  f_.put("a.bin", "ABCDEFGH");
  PtyScreen s;
  ASSERT_TRUE(start(s, {"a.bin"}));
  ASSERT_TRUE(s.keys("\x06\x06"));
  ASSERT_TRUE(end(s));
  EXPECT_EQ(f_.names(""), std::vector<std::string>{"a.bin"});
}

INSTANTIATE_TEST_SUITE_P(Programs, EmergencySave,
                         testing::Combine(testing::ValuesIn(kPrograms), testing::ValuesIn(kEndings)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace screen
