// A file of 256 KiB is mapped, not read into memory, and another program may
// change it while the buffer refers to it. Cut short, the lost bytes show as
// zeros with a word on the echo line; cut short or rewritten in place, the
// buffer is not written (not over the file, not to another name, no
// back-up made) and keeps its changes; replaced by a rename, the old file's
// bytes stay the buffer's and a save goes on as ever. An emergency save
// writes the buffer as it stands, zeros for lost bytes included.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <tuple>

#include "programs.h"
#include "pty_screen.h"
#include "screen_keys.h"
#include "temp_folder.h"

namespace screen {
namespace {

constexpr size_t kFileSize = 0x40000;  // 256 KiB: mapped in every build
constexpr size_t kCutSize = 0x1000;    // what is left after the cut
constexpr char kCutMessage[] = "ERROR: File cut short on disk, the bytes past its end show as 0";
constexpr char kCutRefusal[] = "ERROR: File cut short on disk since it was read, not written";
constexpr char kChangedRefusal[] = "ERROR: File changed on disk since it was read, not written";

// No byte is zero, so zeros on the screen are the cut's.
std::string file_bytes(int salt) {
  std::string s(kFileSize, '\0');
  for (size_t i = 0; i < kFileSize; ++i) s[i] = static_cast<char>(1 + (i * 7 + (i >> 8) + salt) % 255);
  return s;
}

// An hour after the file's own modification time.
bool move_mtime(const std::string& path) {
  std::error_code ec;
  const auto was = std::filesystem::last_write_time(path, ec);
  if (ec) return false;
  std::filesystem::last_write_time(path, was + std::chrono::hours(1), ec);
  return !ec;
}

// Writes `bytes` over the file from its start, as another program would:
// the same file, not a new one in its place.
bool rewrite_in_place(const std::string& path, const std::string& bytes) {
  const int fd = open(path.c_str(), O_WRONLY);
  if (fd < 0) return false;
  const bool ok = pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size());
  return close(fd) == 0 && ok && move_mtime(path);
}

// data.bin open in the program, its first byte changed.
class MappedFile {
 protected:
  void open(const Program& program) {
    ASSERT_TRUE(f_.ok());
    f_.put("data.bin", original_);
    Options o;
    o.cwd = f_.dir();
    o.args = {"data.bin"};
    ASSERT_TRUE(s_.start_and_wait(program.path, o));
    // The first byte typed over: a change of the user's to keep.
    ASSERT_TRUE(s_.keys("7a"));
    ASSERT_TRUE(shows_changed()) << s_.dump();
    edited_ = original_;
    edited_[0] = 0x7A;
  }

  std::string mode_line() const { return s_.row_text(s_.rows() - 2); }
  bool shows_changed() const { return s_.shows_changed(); }
  std::string position() {
    EXPECT_TRUE(s_.keys(key("show-position")));
    return s_.echo_line();
  }
  // quit-no-save of a changed buffer asks first.
  void quit_without_saving() {
    ASSERT_TRUE(s_.keys(key("quit-no-save")));
    EXPECT_EQ(s_.echo_line(), "quit-no-save [y/n]?") << s_.dump();
    ASSERT_TRUE(s_.send("y\r"));
    EXPECT_TRUE(s_.exits_with(0));
  }

  const std::string original_ = file_bytes(0);
  std::string edited_;
  TempFolder f_;
  PtyScreen s_;
};

class ChangedFileTest : public testing::TestWithParam<Program>, protected MappedFile {
 protected:
  void SetUp() override { open(GetParam()); }
};

// The pages past the new end are read when the end of the buffer is drawn:
// the program goes on, shows them as zeros and says why once.
TEST_P(ChangedFileTest, CutShortShowsZerosAndTells) {
  ASSERT_EQ(truncate(f_.path("data.bin").c_str(), kCutSize), 0);
  ASSERT_TRUE(s_.keys(key("move-to-end")));
  ASSERT_TRUE(s_.running()) << s_.dump();
  EXPECT_EQ(s_.echo_line(), kCutMessage) << s_.dump();
  // The last full row, just above the cursor's empty one at the end.
  const auto [row, col] = s_.cursor();
  ASSERT_GT(row, 0) << s_.dump();
  EXPECT_EQ(s_.row_text(row - 1).substr(0, 61),
            "      3FFF0: 00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00")
      << s_.dump();
  // Said once, not after every command.
  ASSERT_TRUE(s_.keys(key("move-back-line")));
  EXPECT_EQ(s_.echo_line(), "") << s_.dump();
  // The buffer keeps its size, and the bytes before the cut are the file's.
  EXPECT_EQ(position(), "Cursor: 3FFF0, No Mark, Buffer Size: 40000, File Size: 40000, File: <data.bin>");
  ASSERT_TRUE(s_.keys(key("move-to-begining")));
  char first[80];
  std::snprintf(first, sizeof first, "          0: 7A %02X %02X", static_cast<unsigned char>(original_[1]),
                static_cast<unsigned char>(original_[2]));
  EXPECT_EQ(s_.row_text(0).substr(0, 21), first) << s_.dump();
  // Zeros the user never typed must not go over the file.
  ASSERT_TRUE(s_.keys(key("file-save")));
  EXPECT_EQ(s_.echo_line(), kCutRefusal) << s_.dump();
  EXPECT_TRUE(f_.get("data.bin") == original_.substr(0, kCutSize));
  EXPECT_FALSE(f_.exists("data.bin~"));
  EXPECT_TRUE(shows_changed()) << s_.dump();
  quit_without_saving();
}

// ---- Writes refused ---------------------------------------------------------

enum class Change { cut_short, rewritten };

struct RefusedCase {
  const char* name;
  Change change;
  bool to_other_name;  // file-write to another file, else file-save
};

const RefusedCase kRefusedCases[] = {
    {"cut_short_save", Change::cut_short, false},
    {"cut_short_write_elsewhere", Change::cut_short, true},
    {"rewritten_save", Change::rewritten, false},
    {"rewritten_write_elsewhere", Change::rewritten, true},
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class RefusedWriteTest : public testing::TestWithParam<std::tuple<Program, RefusedCase>>, protected MappedFile {
 protected:
  void SetUp() override { open(std::get<0>(GetParam())); }
};

// Nothing on disk changes: not the file the other program left, not its
// back-up (the first save would make it), not the other file; the buffer
// keeps the user's change and says it is changed.
TEST_P(RefusedWriteTest, LeavesEveryFileAndTheChanges) {
  const RefusedCase& c = std::get<1>(GetParam());
  const std::string theirs = c.change == Change::cut_short ? original_.substr(0, kCutSize) : file_bytes(1);
  if (c.change == Change::cut_short) {
    ASSERT_EQ(truncate(f_.path("data.bin").c_str(), kCutSize), 0);
  } else {
    ASSERT_TRUE(rewrite_in_place(f_.path("data.bin"), theirs));
  }
  if (c.to_other_name) {
    ASSERT_TRUE(s_.keys(key("file-write")));
    ASSERT_EQ(s_.echo_line(), "Write file:") << s_.dump();
    ASSERT_TRUE(s_.keys(std::string("other.bin") + kReturn));
  } else {
    ASSERT_TRUE(s_.keys(key("file-save")));
  }
  ASSERT_TRUE(s_.running()) << s_.dump();
  EXPECT_EQ(s_.echo_line(), c.change == Change::cut_short ? kCutRefusal : kChangedRefusal) << s_.dump();
  EXPECT_TRUE(f_.get("data.bin") == theirs) << "data.bin holds " << f_.get("data.bin").size() << " bytes";
  EXPECT_FALSE(f_.exists("data.bin~"));
  EXPECT_FALSE(f_.exists("other.bin"));
  EXPECT_TRUE(shows_changed()) << s_.dump();
  EXPECT_EQ(s_.row_text(0).substr(0, 15), "          0: 7A") << s_.dump();
  // Asked again, the same answer: the refusal made nothing that lets it by.
  ASSERT_TRUE(s_.keys(key("file-save")));
  EXPECT_EQ(s_.echo_line(), c.change == Change::cut_short ? kCutRefusal : kChangedRefusal) << s_.dump();
  EXPECT_FALSE(f_.exists("data.bin~"));
  EXPECT_TRUE(f_.get("data.bin") == theirs);
  quit_without_saving();
  EXPECT_TRUE(f_.get("data.bin") == theirs);
}

INSTANTIATE_TEST_SUITE_P(Programs, RefusedWriteTest,
                         testing::Combine(testing::ValuesIn(kPrograms), testing::ValuesIn(kRefusedCases)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// ---- Replaced by a rename ----------------------------------------------------

// The old file stays the buffer's: the save writes what was read with the
// change, and the back-up keeps the file that was at the name when saving.
TEST_P(ChangedFileTest, ReplacedByRenameSavesTheBuffer) {
  const std::string theirs = file_bytes(2).substr(0, kFileSize - 100);
  f_.put("new.bin", theirs);
  ASSERT_EQ(rename(f_.path("new.bin").c_str(), f_.path("data.bin").c_str()), 0);
  // Bytes far from the first, and past the first screen, read after the rename.
  ASSERT_TRUE(s_.keys(key("move-to-end")));
  EXPECT_EQ(s_.echo_line(), "") << s_.dump();
  ASSERT_TRUE(s_.keys(key("file-save")));
  EXPECT_EQ(s_.echo_line().rfind("Wrote ", 0), 0u) << s_.dump();
  EXPECT_FALSE(shows_changed()) << s_.dump();
  EXPECT_TRUE(f_.get("data.bin") == edited_) << "data.bin holds " << f_.get("data.bin").size() << " bytes";
  EXPECT_TRUE(f_.get("data.bin~") == theirs) << "data.bin~ holds " << f_.get("data.bin~").size() << " bytes";
  // The buffer and the file are one again: a further change saves as usual.
  ASSERT_TRUE(s_.keys(key("move-to-begining") + "31"));
  ASSERT_TRUE(s_.keys(key("file-save")));
  EXPECT_EQ(s_.echo_line().rfind("Wrote ", 0), 0u) << s_.dump();
  edited_[0] = 0x31;
  EXPECT_TRUE(f_.get("data.bin") == edited_);
  EXPECT_TRUE(f_.get("data.bin~") == theirs);
  ASSERT_TRUE(s_.send(kCtlU + key("quit-no-save")));
  EXPECT_TRUE(s_.exits_with(0));
}

// ---- The emergency save ------------------------------------------------------

// SIGHUP with the change unsaved: data.bin.save is the buffer, data.bin is
// left alone.
TEST_P(ChangedFileTest, HangUpSavesTheMappedBuffer) {
  ASSERT_EQ(kill(s_.pid(), SIGHUP), 0);
  ExitResult r = s_.wait_exit();
  EXPECT_TRUE(r.exited && r.status == 1) << "exited " << r.exited << " status " << r.status << " signal "
                                          << r.signal;
  EXPECT_TRUE(f_.get("data.bin.save") == edited_) << "data.bin.save holds " << f_.get("data.bin.save").size()
                                                  << " bytes";
  EXPECT_TRUE(f_.get("data.bin") == original_);
}

// The file cut short before the hang-up, its lost pages never shown: the
// save must not stop at them, it writes them as the zeros they read as.
TEST_P(ChangedFileTest, HangUpAfterTheCutSavesTheBufferWithZeros) {
  ASSERT_EQ(truncate(f_.path("data.bin").c_str(), kCutSize), 0);
  ASSERT_EQ(kill(s_.pid(), SIGHUP), 0);
  ExitResult r = s_.wait_exit();
  EXPECT_TRUE(r.exited && r.status == 1) << "exited " << r.exited << " status " << r.status << " signal "
                                          << r.signal;
  std::string want = edited_;
  want.replace(kCutSize, std::string::npos, kFileSize - kCutSize, '\0');
  const std::string saved = f_.get("data.bin.save");
  EXPECT_TRUE(saved == want) << "data.bin.save holds " << saved.size() << " bytes";
  EXPECT_TRUE(f_.get("data.bin") == original_.substr(0, kCutSize));
}

INSTANTIATE_TEST_SUITE_P(Programs, ChangedFileTest, testing::ValuesIn(kPrograms), program_name);

}  // namespace
}  // namespace screen
