// The buffer commands on a real terminal: the mode line as buffers change,
// the buffer list and the action on its rows, size locking, yanking.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "programs.h"
#include "pty_screen.h"
#include "screen_keys.h"

namespace screen {
namespace {

namespace fs = std::filesystem;


// The mode line of the only window of a 24-row screen.
constexpr int kModeRow = 22;

std::string mode_name(const PtyScreen& s, int row = kModeRow) { return s.row_text(row).substr(8, 12); }

std::string padded(const std::string& name) { return name + std::string(12 - name.size(), ' '); }

// quit-no-save with an argument (Ctl-U Ctl-C) does not ask about changes.
void quit(PtyScreen& s) {
  ASSERT_TRUE(s.send("\x15\x03"));
  EXPECT_TRUE(s.exits_with(0)) << s.dump();
}

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int row_showing(const PtyScreen& s, const std::string& text) {
  for (int r = 0; r < s.rows(); ++r)
    if (s.row_text(r).find(text) != std::string::npos) return r;
  return -1;
}

class BuffersTest : public testing::TestWithParam<Program> {};

TEST_P(BuffersTest, ChangeNextAndPrevShowTheirBuffersInTheModeLine) {
  PtyScreen s;
  ASSERT_TRUE(s.start_and_wait(GetParam().path));
  EXPECT_EQ(mode_name(s), padded("main"));

  // A new name makes an empty buffer; the list is now A, main, save-buffer.
  ASSERT_TRUE(s.keys(key("change-buffer") + "A\r"));
  EXPECT_EQ(mode_name(s), padded("A")) << s.dump();

  struct Step {
    std::string keys;
    const char* shown;
  };
  const std::string next = key("change-to-next-buffer");
  const std::string prev = key("change-to-prev-buffer");
  const Step steps[] = {
      {next, "main"}, {next, "A"},  // the save buffer is skipped
      {prev, "save-buffer"},        // from the head to the last
      {prev, "main"},
  };
  for (const Step& step : steps) {
    ASSERT_TRUE(s.keys(step.keys));
    EXPECT_EQ(mode_name(s), padded(step.shown)) << printable(step.keys) << "\n" << s.dump();
  }
  quit(s);
}

// A folder of its own for the files a test reads and writes.
class WorkDir {
 public:
  WorkDir() {
    char name[] = "/tmp/quib-buffers-XXXXXX";
    if (mkdtemp(name) != nullptr) path_ = name;
  }
  ~WorkDir() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

TEST_P(BuffersTest, ListRowsAndTheirActions) {
  WorkDir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::string original(0x1234, '\x05');
  std::ofstream(dir.file("data"), std::ios::binary) << original;

  Options o;
  o.cols = 132;  // the whole 128-column row in view
  o.cwd = dir.path();
  o.args = {"data"};
  PtyScreen s;
  ASSERT_TRUE(s.start_and_wait(GetParam().path, o));
  // Overwrite the first byte: changed, and still 0x1234 bytes long.
  ASSERT_TRUE(s.keys(key("insert-toggle") + "7"));
  ASSERT_TRUE(s.keys(key("buffers-display")));

  int heading = row_showing(s, "S T    Size  Buffer           File");
  ASSERT_GE(heading, 0) << s.dump();
  EXPECT_EQ(s.row_trimmed(heading + 1), "- -   ------ ------           ----");
  const std::string row = s.row_text(heading + 2);
  EXPECT_EQ(row.substr(0, 1), "*") << s.dump();
  EXPECT_EQ(row.substr(1, 7), std::string(7, ' '));
  EXPECT_EQ(row.substr(8, 4), "1234");
  EXPECT_EQ(row.substr(12, 1), " ");
  EXPECT_EQ(row.substr(13, 4), "data");
  EXPECT_EQ(row.substr(17, 8), std::string(8, ' '));
  EXPECT_EQ(row.substr(25, 4), "data");
  EXPECT_EQ(s.row_trimmed(heading + 3), "R   " "       0" " save-buffer");
  EXPECT_EQ(s.row_text(kModeRow).find(" Buffer List "), 7u) << s.dump();

  // mark-set on a heading row names no buffer.
  ASSERT_TRUE(s.keys(key("mark-set")));
  EXPECT_EQ(s.echo_line(), "ERROR: Bad line!");

  // On the row of "data": save it, and the list comes back without the "*".
  ASSERT_TRUE(s.keys(key("move-forw-line") + key("move-forw-line") + key("mark-set")));
  EXPECT_EQ(s.echo_line(), "data: G(oto) or K(ill) S(ave)") << s.dump();
  ASSERT_TRUE(s.keys("s\r"));
  EXPECT_EQ(s.row_text(heading + 2).substr(0, 29), "    " "    1234" " data" "        " "data") << s.dump();
  EXPECT_EQ(s.echo_line(), "");
  std::string saved = original;
  saved[0] = '\x75';
  EXPECT_EQ(file_text(dir.file("data")), saved);
  EXPECT_EQ(file_text(dir.file("data~")), original);

  // Goto: the list's window shows the buffer too; the list is gone.
  ASSERT_TRUE(s.keys(key("move-forw-line") + key("move-forw-line") + key("mark-set") + "G\r"));
  EXPECT_EQ(row_showing(s, " Buffer List "), -1) << s.dump();
  EXPECT_EQ(mode_name(s), padded("data"));
  quit(s);
}

TEST_P(BuffersTest, SizeLockTurnsInsertOffAndUnlockLeavesItOff) {
  PtyScreen s;
  ASSERT_TRUE(s.start_and_wait(GetParam().path));
  const std::string before = s.row_text(kModeRow);
  ASSERT_TRUE(s.keys(key("buffer-size-lock")));
  EXPECT_EQ(s.echo_line(), "Current buffer size is locked");
  const std::string locked = s.row_text(kModeRow);
  EXPECT_NE(locked.find("[WL]"), std::string::npos) << s.dump();
  EXPECT_EQ(before.substr(6, 1), "I");
  EXPECT_EQ(locked.substr(6, 1), "O") << s.dump();

  ASSERT_TRUE(s.keys(key("buffer-size-lock")));
  EXPECT_EQ(s.echo_line(), "Current buffer size may be changed");
  const std::string unlocked = s.row_text(kModeRow);
  EXPECT_NE(unlocked.find("[RW]"), std::string::npos) << s.dump();
  EXPECT_EQ(unlocked.substr(6, 1), "O");
  quit(s);
}

// insert-literally takes its key and then refuses the locked buffer: the key
// is neither inserted nor run (typed, "a" would overwrite a digit, since the
// lock turned insert off).
TEST_P(BuffersTest, SizeLockedBufferRefusesInsertLiterally) {
  PtyScreen s;
  ASSERT_TRUE(s.start_and_wait(GetParam().path));
  ASSERT_TRUE(s.keys(std::string("0102") + key("move-to-begining") + key("buffer-size-lock")));
  const std::string shown = s.row_trimmed(0);
  ASSERT_EQ(shown.substr(0, 18), "          0: 01 02") << s.dump();
  const auto cursor = s.cursor();
  const std::string ways[] = {
      key("insert-literally") + "a",
      std::string("\x1bq") + "a",  // Esc,Q
      key("extended-command") + "insert-literally\r" + "a",
      key("extended-command") + "delete-forw-char\r",
  };
  for (const std::string& keys : ways) {
    ASSERT_TRUE(s.keys(keys)) << printable(keys);
    EXPECT_EQ(s.echo_line(), "ERROR: Buffer size can not be changed") << printable(keys) << "\n" << s.dump();
    EXPECT_EQ(s.row_trimmed(0), shown) << printable(keys) << "\n" << s.dump();
    EXPECT_EQ(s.cursor(), cursor) << printable(keys) << "\n" << s.dump();
  }
  // Overwriting keeps the size, and is still allowed.
  ASSERT_TRUE(s.keys("f"));
  EXPECT_EQ(s.row_trimmed(0).substr(0, 18), "          0: F1 02") << s.dump();
  quit(s);
}

// The program on a file "data" holding "ABCD", its first byte then typed
// over with "7" (0x7x) in overwrite mode.
testing::AssertionResult start_on_changed_data(const WorkDir& dir, PtyScreen& s, const char* program) {
  if (dir.path().empty()) return testing::AssertionFailure() << "no work folder";
  std::ofstream(dir.file("data"), std::ios::binary) << "ABCD";
  Options o;
  o.cwd = dir.path();
  o.args = {"data"};
  auto started = s.start_and_wait(program, o);
  if (!started) return started;
  return s.keys(key("insert-toggle") + "7");
}

// A buffer that save-all-buffers could not save is named; quit-save-all with
// an argument then asks before throwing its changes away, and "n" keeps the
// program running with the buffer still changed.
TEST_P(BuffersTest, FailedSaveIsNamedAndQuitAsks) {
  WorkDir dir;
  PtyScreen s;
  ASSERT_TRUE(start_on_changed_data(dir, s, GetParam().path));
  // A new buffer without a file name, changed.
  ASSERT_TRUE(s.keys(key("change-buffer") + "scratch\r" + "12"));
  ASSERT_EQ(mode_name(s), padded("scratch")) << s.dump();

  ASSERT_TRUE(s.keys(key("save-all-buffers")));
  EXPECT_EQ(s.echo_line(), "ERROR: Not saved: scratch") << s.dump();
  EXPECT_EQ(file_text(dir.file("data")), "qBCD");

  ASSERT_TRUE(s.keys(std::string(kCtlU) + key("quit-save-all")));
  EXPECT_EQ(s.echo_line(), "quit-no-save [y/n]?") << s.dump();
  ASSERT_TRUE(s.keys("n\r"));
  EXPECT_TRUE(s.running());
  EXPECT_EQ(mode_name(s), padded("scratch")) << s.dump();
  EXPECT_EQ(s.row_text(kModeRow).substr(0, 6), "QUIB *") << s.dump();

  // Once everything is saved, "ok" again.
  ASSERT_TRUE(s.keys(key("change-buffer") + "data\r" + key("insert-toggle") + "8"));
  ASSERT_TRUE(s.keys(key("change-buffer") + "scratch\r"));
  ASSERT_TRUE(s.keys("\x18\x06" "scratch.bin\r"));  // buffer-set-file-name
  ASSERT_TRUE(s.keys(key("save-all-buffers")));
  EXPECT_EQ(s.echo_line(), "ok") << s.dump();
  EXPECT_EQ(s.row_text(kModeRow).substr(0, 6), "QUIB  ") << s.dump();
  EXPECT_EQ(file_text(dir.file("data")), "\x81" "BCD");
  EXPECT_EQ(file_text(dir.file("scratch.bin")), "\x12");
  quit(s);
}

// With every change saved, quit-save-all with an argument quits at once.
TEST_P(BuffersTest, QuitSaveAllWithArgumentQuitsOnceAllIsSaved) {
  WorkDir dir;
  PtyScreen s;
  ASSERT_TRUE(start_on_changed_data(dir, s, GetParam().path));
  ASSERT_TRUE(s.send(std::string(kCtlU) + key("quit-save-all")));
  EXPECT_TRUE(s.exits_with(0)) << s.dump();
  EXPECT_EQ(file_text(dir.file("data")), "qBCD");
}

TEST_P(BuffersTest, RenameAndYankAnotherBuffer) {
  PtyScreen s;
  ASSERT_TRUE(s.start_and_wait(GetParam().path));
  ASSERT_TRUE(s.keys("12ab"));
  // Only the part before the blank becomes the name.
  ASSERT_TRUE(s.keys(key("buffer-set-name") + "first part\r"));
  EXPECT_EQ(mode_name(s), padded("first")) << s.dump();

  ASSERT_TRUE(s.keys(key("change-buffer") + "dst\r"));
  ASSERT_TRUE(s.keys(key("yank-buffer") + "dst\r"));
  EXPECT_EQ(s.echo_line(), "ERROR: can't yank to self!");
  ASSERT_TRUE(s.keys(key("yank-buffer") + "first\r"));
  EXPECT_EQ(s.echo_line(), "ok");
  ASSERT_TRUE(s.keys(key("yank-buffer") + "first\r" + key("move-to-begining")));
  EXPECT_NE(s.row_text(0).find("12 AB 12 AB"), std::string::npos) << s.dump();
  quit(s);
}

INSTANTIATE_TEST_SUITE_P(Programs, BuffersTest, testing::ValuesIn(kPrograms), program_name);

}  // namespace
}  // namespace screen
