// The file commands on a real terminal: what the user sees, and what ends
// up on disk.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Keys of the file commands.

std::string bytes_of(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>((i * 7 + (i >> 8)) & 0xFF);
  return s;
}

// The first bytes of a string as a HEX row shows them.
std::string hex_row_start(const std::string& bytes, size_t n = 8) {
  std::string out;
  char b[4];
  for (size_t i = 0; i < n && i < bytes.size(); ++i) {
    std::snprintf(b, sizeof b, "%02X", static_cast<unsigned char>(bytes[i]));
    if (!out.empty()) out += ' ';
    out += b;
  }
  return out;
}

class FilesTest : public testing::TestWithParam<Program> {
 protected:
  void SetUp() override { ASSERT_TRUE(t_.ok()); }

  std::string path(const std::string& name) const { return t_.path(name); }
  void put(const std::string& name, const std::string& bytes) const { t_.put(name, bytes); }
  std::string get(const std::string& name) const { return t_.get(name); }
  bool exists(const std::string& name) const { return t_.exists(name); }
  mode_t mode_of(const std::string& name) const { return t_.mode_of(name); }

  testing::AssertionResult start(std::vector<std::string> args, int rows = 24) {
    Options o;
    o.cwd = t_.dir();
    o.args = std::move(args);
    o.rows = rows;
    return s_.start_and_wait(GetParam().path, o);
  }
  bool quib16() const { return std::string(GetParam().name) == "quib16"; }

  std::string mode_line() const { return s_.row_text(s_.rows() - 2); }
  // The mode line of an unchanged buffer has a blank in column 5, "*" else.
  bool shows_changed() const { return s_.shows_changed(); }
  std::string position() {
    EXPECT_TRUE(s_.keys(key("show-position")));
    return s_.echo_line();
  }
  testing::AssertionResult quit() { return s_.quit_discarding(); }

  TempFolder t_;
  PtyScreen s_;
};

// Typing in a HEX window overwrites digits in place: "7a" makes the byte
// under the cursor 0x7A and moves on to the next byte.
TEST_P(FilesTest, SaveBacksUpTheOldFileOnce) {
  put("data.bin", "ABCDEFGH");
  put("data.bin~", "an older back-up");
  ASSERT_TRUE(start({"data.bin"}));
  ASSERT_TRUE(s_.keys("7a"));
  EXPECT_TRUE(shows_changed()) << s_.dump();
  ASSERT_TRUE(s_.keys(key("file-save")));
  EXPECT_EQ(s_.echo_line(), "Wrote 8 bytes, Hit Ctl-G to quit.");
  EXPECT_FALSE(shows_changed()) << s_.dump();
  EXPECT_EQ(get("data.bin~"), "ABCDEFGH");
  EXPECT_EQ(get("data.bin"), "zBCDEFGH");

  // The back-up is made once per file read: it keeps the file as it was.
  ASSERT_TRUE(s_.keys("31"));
  ASSERT_TRUE(s_.keys(key("file-save")));
  EXPECT_EQ(get("data.bin~"), "ABCDEFGH");
  EXPECT_EQ(get("data.bin"), "z1CDEFGH");
  // A save with nothing changed writes nothing and says nothing.
  ASSERT_TRUE(fs::remove(path("data.bin")));
  ASSERT_TRUE(s_.keys(key("file-save")));
  EXPECT_EQ(s_.echo_line(), "");
  EXPECT_FALSE(exists("data.bin"));
  EXPECT_TRUE(quit());
}

TEST_P(FilesTest, SavingAReadOnlyFileKeepsItReadOnly) {
  put("ro.bin", "ABCDEFGH");
  ASSERT_EQ(chmod(path("ro.bin").c_str(), 0444), 0);
  ASSERT_TRUE(start({"ro.bin"}));
  ASSERT_TRUE(s_.keys("30"));
  ASSERT_TRUE(s_.keys(key("file-save")));
  EXPECT_EQ(s_.echo_line(), "Wrote 8 bytes, Hit Ctl-G to quit.");
  EXPECT_EQ(get("ro.bin~"), "ABCDEFGH");
  EXPECT_EQ(get("ro.bin"), "0BCDEFGH");
  EXPECT_EQ(mode_of("ro.bin") & 0600, 0400u) << std::oct << mode_of("ro.bin");
  EXPECT_TRUE(quit());
}

struct RangeCase {
  const char* name;
  std::string display;  // keys that set the window's type first
  const char* reply;
  unsigned start;
  unsigned length;
  const char* position;  // show-position afterwards, in the window's radix
};

const RangeCase kRangeCases[] = {
    {"hex_start_end", "", "f 100 200", 0x100, 0x100,
     "Cursor: 0, No Mark, Buffer Size: 100, File Size: 400, File: <>"},
    {"hex_length", "", "f 100 +20", 0x100, 0x20, "Cursor: 0, No Mark, Buffer Size: 20, File Size: 400, File: <>"},
    {"hex_start_only", "", "f 3f0", 0x3F0, 0x10, "Cursor: 0, No Mark, Buffer Size: 10, File Size: 400, File: <>"},
    {"octal_length", key("display-octal"), "f 400 +40", 0x100, 0x20,
     "Cursor: 0, No Mark, Buffer Size: 40, File Size: 2000, File: <>"},
};

void PrintTo(const RangeCase& c, std::ostream* os) { *os << c.name; }

class RangeReadCases : public testing::TestWithParam<std::tuple<Program, RangeCase>> {};

TEST_P(RangeReadCases, ReadsTheRangeInTheWindowsRadix) {
  const auto& [program, c] = GetParam();
  TempFolder t;
  ASSERT_TRUE(t.ok());
  const std::string data = bytes_of(0x400);
  t.put("f", data);

  PtyScreen s;
  Options o;
  o.cwd = t.dir();
  ASSERT_TRUE(s.start_and_wait(program.path, o));
  ASSERT_TRUE(s.keys(c.display));
  ASSERT_TRUE(s.keys(key("file-read") + c.reply + "\r"));
  ASSERT_TRUE(s.keys(key("show-position")));
  EXPECT_EQ(s.echo_line(), c.position) << s.dump();
  ASSERT_TRUE(s.keys(key("display-hex")));
  EXPECT_NE(s.row_text(0).find("0: " + hex_row_start(data.substr(c.start, c.length))), std::string::npos)
      << s.dump();
  ASSERT_TRUE(s.send("\x15\x03"));
  EXPECT_TRUE(s.exits_with(0));
}

INSTANTIATE_TEST_SUITE_P(Programs, RangeReadCases, testing::Combine(testing::ValuesIn(kPrograms), testing::ValuesIn(kRangeCases)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

TEST_P(FilesTest, BadRangesReadNothing) {
  put("f", bytes_of(0x400));
  put("g", "GGGG");
  ASSERT_TRUE(start({"g"}));
  ASSERT_TRUE(s_.keys(key("file-read") + "f 200 100\r"));
  EXPECT_EQ(s_.echo_line(), "ERROR: Starting address (200) must preceede ending address (100)");
  EXPECT_EQ(position(), "Cursor: 0, No Mark, Buffer Size: 4, File Size: 4, File: <g>");

  ASSERT_TRUE(s_.keys(key("file-read") + "f 1000\r"));
  EXPECT_EQ(s_.echo_line(), "ERROR: Cannot access past end of file. (file size = 400)");
  EXPECT_EQ(position(), "Cursor: 0, No Mark, Buffer Size: 0, File Size: 400, File: <>");
  EXPECT_TRUE(quit());
}

// A buffer that holds only a part of its file cannot be saved over it.
TEST_P(FilesTest, RangeReadBufferHasNoFileToSaveTo) {
  const std::string data = bytes_of(0x400);
  put("f", data);
  ASSERT_TRUE(start({}));
  ASSERT_TRUE(s_.keys(key("file-read") + "f 10 20\r"));
  ASSERT_TRUE(s_.keys("00"));
  ASSERT_TRUE(s_.keys(key("file-save")));
  EXPECT_EQ(s_.echo_line(), "ERROR: No file name");
  EXPECT_EQ(get("f"), data);
  EXPECT_FALSE(exists("f~"));
  EXPECT_TRUE(quit());
}

TEST_P(FilesTest, WriteToANewName) {
  put("a.bin", "ABCDEFGH");
  ASSERT_TRUE(start({"a.bin"}));
  ASSERT_TRUE(s_.keys("7a"));
  ASSERT_TRUE(s_.keys(key("file-write") + "out.bin\r"));
  EXPECT_EQ(s_.echo_line(), "Wrote 8 bytes, Hit Ctl-G to quit.");
  EXPECT_EQ(get("out.bin"), "zBCDEFGH");
  EXPECT_EQ(get("a.bin"), "ABCDEFGH");
  EXPECT_FALSE(shows_changed()) << s_.dump();
  EXPECT_EQ(position(), "Cursor: 1, No Mark, Buffer Size: 8, File Size: 8, File: <out.bin>");

  // With a start address the bytes land behind a gap of that size, and the
  // buffer is not that file: it keeps its name and, changed, its mark.
  ASSERT_TRUE(s_.keys("31"));
  ASSERT_TRUE(s_.keys(key("file-write") + "gap.bin 10 +4\r"));
  EXPECT_EQ(get("gap.bin"), std::string(0x10, '\0') + "z1CD");
  EXPECT_TRUE(shows_changed()) << s_.dump();
  // The buffer was written to out.bin: its first save makes no back-up.
  ASSERT_TRUE(s_.keys(key("file-save")));
  EXPECT_EQ(get("out.bin"), "z1CDEFGH");
  EXPECT_FALSE(exists("out.bin~"));
  EXPECT_EQ(get("gap.bin"), std::string(0x10, '\0') + "z1CD");
  EXPECT_TRUE(quit());
}

TEST_P(FilesTest, ViewedFileCannotBeModified) {
  put("a.bin", "ABCDEFGH");
  put("b.bin", "12345678");
  ASSERT_TRUE(start({"a.bin"}));
  ASSERT_TRUE(s_.keys(key("file-view") + "b.bin\r"));
  EXPECT_NE(mode_line().find("b.bin"), std::string::npos) << s_.dump();
  ASSERT_TRUE(s_.keys("7"));
  EXPECT_EQ(s_.echo_line(), "ERROR: Buffer can not be modified");
  EXPECT_FALSE(shows_changed());

  // A file already in a buffer is not viewed again; visiting it still works.
  ASSERT_TRUE(s_.keys(key("file-view") + "a.bin\r"));
  EXPECT_EQ(s_.echo_line(), "ERROR: Buffer exists");
  EXPECT_NE(mode_line().find("b.bin"), std::string::npos) << s_.dump();
  ASSERT_TRUE(s_.keys(key("file-visit") + "a.bin\r"));
  EXPECT_EQ(s_.echo_line(), "ERROR: Old buffer");
  ASSERT_TRUE(s_.keys("7a"));
  EXPECT_TRUE(shows_changed()) << s_.dump();
  EXPECT_TRUE(quit());
}

TEST_P(FilesTest, VisitingAFileTwiceShowsItsBuffer) {
  put("a.bin", "ABCDEFGH");
  put("b.bin", "12345678");
  ASSERT_TRUE(start({"a.bin"}));
  ASSERT_TRUE(s_.keys("7a"));  // the cursor moves to byte 1
  ASSERT_TRUE(s_.keys(key("file-visit") + "b.bin\r"));
  EXPECT_EQ(s_.echo_line(), "Read 8 bytes, Hit Ctl-G to quit.");
  EXPECT_NE(mode_line().find("b.bin"), std::string::npos) << s_.dump();
  ASSERT_TRUE(s_.keys(key("file-visit") + "a.bin\r"));
  EXPECT_EQ(s_.echo_line(), "ERROR: Old buffer");
  // The buffer comes back with its changes and its cursor.
  EXPECT_TRUE(shows_changed()) << s_.dump();
  EXPECT_EQ(position(), "Cursor: 1, No Mark, Buffer Size: 8, File Size: 8, File: <a.bin>");
  EXPECT_TRUE(quit());
}

// The cursor comes back on the first digit of its unit: the digit it was on
// belonged to the layout the buffer was left in. A BINARY window's eighth
// bit, taken into a HEX window, would be a digit of the fourth byte on.
TEST_P(FilesTest, VisitingAFileAgainStartsOnTheFirstDigitOfItsUnit) {
  put("a.bin", "ABCDEFGH");
  put("b.bin", "12345678");
  ASSERT_TRUE(start({"a.bin"}));
  ASSERT_TRUE(s_.keys(key("display-binary")));
  ASSERT_TRUE(s_.keys(std::string(7, '\x06')));  // Ctl-F to the unit's last bit
  ASSERT_TRUE(s_.keys(key("file-visit") + "b.bin\r"));
  ASSERT_TRUE(s_.keys(key("display-hex")));
  ASSERT_TRUE(s_.keys(key("file-visit") + "a.bin\r"));
  EXPECT_EQ(s_.echo_line(), "ERROR: Old buffer");
  ASSERT_TRUE(s_.keys("5"));
  ASSERT_TRUE(s_.keys(key("file-save")));
  EXPECT_EQ(get("a.bin"), "QBCDEFGH");
  EXPECT_TRUE(quit());
}

// A second file whose name part is taken asks for a buffer name; an empty
// answer reuses the buffer of that name.
TEST_P(FilesTest, ClashingBufferNameIsAskedFor) {
  put("d1/x", "first");
  put("d2/x", "second");
  put("d3/x", "third");
  ASSERT_TRUE(start({"d1/x"}));
  ASSERT_TRUE(s_.keys(key("file-visit") + "d2/x\r"));
  EXPECT_EQ(s_.echo_line(), "Buffer name:");
  ASSERT_TRUE(s_.keys("y2\r"));
  EXPECT_EQ(mode_line().substr(8, 12), "y2          ") << s_.dump();
  EXPECT_EQ(position(), "Cursor: 0, No Mark, Buffer Size: 6, File Size: 6, File: <d2/x>");

  ASSERT_TRUE(s_.keys(key("file-visit") + "d3/x\r"));
  EXPECT_EQ(s_.echo_line(), "Buffer name:");
  ASSERT_TRUE(s_.keys("\r"));
  EXPECT_EQ(mode_line().substr(8, 12), "x           ") << s_.dump();
  EXPECT_EQ(position(), "Cursor: 0, No Mark, Buffer Size: 5, File Size: 5, File: <d3/x>");
  EXPECT_TRUE(quit());
}

TEST_P(FilesTest, InsertFileAtTheCursor) {
  put("a.bin", "ABCDEFGH");
  put("b.bin", "1234");
  ASSERT_TRUE(start({"a.bin"}));
  ASSERT_TRUE(s_.keys("\x06\x06\x06\x06"));  // two bytes on: a character is a digit
  ASSERT_TRUE(s_.keys(key("insert-file") + "b.bin\r"));
  EXPECT_EQ(s_.echo_line(), "ok");
  EXPECT_NE(s_.row_text(0).find("0: " + hex_row_start("AB1234CD")), std::string::npos) << s_.dump();
  EXPECT_NE(mode_line().find("a.bin"), std::string::npos) << s_.dump();
  ASSERT_TRUE(s_.keys(key("file-save")));
  EXPECT_EQ(get("a.bin"), "AB1234CDEFGH");

  // Neither a file that is not there nor an empty reply leaves the
  // temporary buffer behind.
  ASSERT_TRUE(s_.keys(key("insert-file") + "nothere\r"));
  EXPECT_EQ(s_.echo_line(), "Not found");
  ASSERT_TRUE(s_.keys(key("insert-file") + "\r"));
  EXPECT_NE(mode_line().find("a.bin"), std::string::npos) << s_.dump();
  ASSERT_TRUE(s_.keys(key("buffers-display")));
  EXPECT_FALSE(s_.screen_contains("#tempbuf#")) << s_.dump();
  EXPECT_TRUE(s_.screen_contains("a.bin")) << s_.dump();
  EXPECT_TRUE(quit());
}

// A buffer of the user's named "#tempbuf#" on screen: insert-file reuses it,
// and when its deletion is refused the window still follows the cursor the
// insertion moved.
TEST_P(FilesTest, InsertFileWithTheTemporaryBufferOnScreen) {
  put("a.bin", "ABCDEFGH");
  put("big.bin", bytes_of(4096));
  ASSERT_TRUE(start({"a.bin"}));
  ASSERT_TRUE(s_.keys("\x18" "2"));              // window-split
  ASSERT_TRUE(s_.keys("\x18" "b#tempbuf#\r"));  // change-buffer
  ASSERT_TRUE(s_.keys(key("insert-file")));
  EXPECT_EQ(s_.echo_line(), "ERROR: Cannot insert a file into #tempbuf#");
  ASSERT_TRUE(s_.keys("\x18n"));  // change-window-forw: back to a.bin
  ASSERT_TRUE(s_.keys(key("insert-file") + "big.bin\r"));
  EXPECT_NE(s_.echo_line().find("ERROR: Buffer is displayed - continue"), std::string::npos) << s_.dump();
  ASSERT_TRUE(s_.keys("n\r"));
  EXPECT_FALSE(s_.screen_contains("ERROR: row")) << s_.dump();
  EXPECT_TRUE(s_.screen_contains("1000: 41 42 43 44 45 46 47 48")) << s_.dump();
  EXPECT_NE(position().find("1000"), std::string::npos) << s_.dump();
  EXPECT_TRUE(quit());
}

TEST_P(FilesTest, BaseAddressAndFileNameOfABuffer) {
  put("a.bin", "ABCDEFGH");
  ASSERT_TRUE(start({"a.bin"}));
  ASSERT_TRUE(s_.keys(key("buffer-set-file-name") + "new.bin 100\r"));
  EXPECT_TRUE(shows_changed()) << s_.dump();
  EXPECT_NE(s_.row_text(0).find(" 100: " + hex_row_start("ABCDEFGH")), std::string::npos) << s_.dump();
  EXPECT_EQ(position(), "Cursor: 100, No Mark, Buffer Size: 108, File Size: 8, File: <new.bin>");
  ASSERT_TRUE(s_.keys(key("file-save")));
  EXPECT_EQ(get("new.bin"), "ABCDEFGH");
  EXPECT_FALSE(exists("new.bin~"));
  EXPECT_FALSE(exists("a.bin~"));
  EXPECT_TRUE(quit());
}

TEST_P(FilesTest, VisitInANewWindow) {
  put("a.bin", "ABCDEFGH");
  put("b.bin", "12345678");
  ASSERT_TRUE(start({"a.bin"}));
  ASSERT_TRUE(s_.keys(key("file-visit-split") + "b.bin\r"));
  int mode_lines = 0;
  bool a_shown = false, b_shown = false;
  for (int r = 0; r < s_.rows() - 1; ++r) {
    std::string t = s_.row_text(r);
    if (t.rfind("QUIB", 0) != 0) continue;
    ++mode_lines;
    a_shown |= t.find("a.bin") != std::string::npos;
    b_shown |= t.find("b.bin") != std::string::npos;
  }
  EXPECT_EQ(mode_lines, 2) << s_.dump();
  EXPECT_TRUE(a_shown && b_shown) << s_.dump();
  EXPECT_EQ(position(), "Cursor: 0, No Mark, Buffer Size: 8, File Size: 8, File: <b.bin>");
  EXPECT_TRUE(quit());
}

TEST_P(FilesTest, WritingToAFullDevice) {
  put("a.bin", "ABCDEFGH");
  ASSERT_TRUE(start({"a.bin"}));
  ASSERT_TRUE(s_.keys(key("file-write") + "/dev/full\r"));
  EXPECT_EQ(s_.echo_line(), "ERROR: Write I/O error  Hit Ctl-G to continue");
  ASSERT_TRUE(s_.keys(kCtlG));
  EXPECT_EQ(position(), "Cursor: 0, No Mark, Buffer Size: 8, File Size: 0, File: <a.bin>");
  EXPECT_TRUE(quit());
}

// A save that fails half-way (here: the file size limit of the process)
// leaves the back-up holding the old file, and the buffer still changed.
TEST_P(FilesTest, FailedSaveLeavesTheBackUp) {
  const std::string data = bytes_of(0x10000);
  put("big.bin", data);
  {
    FileSizeLimit limit(0x4000);  // the program's writes past 16 KiB fail
    ASSERT_TRUE(limit.ok());
    ASSERT_TRUE(start({"big.bin"}));
  }

  ASSERT_TRUE(s_.keys("ff"));
  ASSERT_TRUE(s_.keys(key("file-save")));
  EXPECT_EQ(s_.echo_line(), "ERROR: Write I/O error  Hit Ctl-G to continue");
  ASSERT_TRUE(s_.keys(kCtlG));
  EXPECT_EQ(s_.echo_line(), "ERROR: Write failed, <big.bin> left as it was");
  EXPECT_TRUE(shows_changed()) << s_.dump();
  EXPECT_EQ(get("big.bin~"), data);
  EXPECT_EQ(get("big.bin"), data);
  // The next try makes no second back-up over the good one.
  ASSERT_TRUE(s_.keys(key("file-save")));
  ASSERT_TRUE(s_.keys(kCtlG));
  EXPECT_EQ(get("big.bin~"), data);
  EXPECT_EQ(get("big.bin"), data);
  EXPECT_EQ(t_.names(".").size(), 0u) << "a temporary file was left";
  EXPECT_TRUE(quit());
}

TEST_P(FilesTest, AFolderGivesAnEmptyBuffer) {
  fs::create_directories(path("dir"));
  ASSERT_TRUE(start({"dir"}));
  EXPECT_EQ(s_.echo_line(), "ERROR: Read I/O error  Hit Ctl-G to continue");
  ASSERT_TRUE(s_.keys(kCtlG));
  EXPECT_EQ(position(), "Cursor: 0, No Mark, Buffer Size: 0, File Size: 0, File: <>");
  EXPECT_TRUE(quit());
}

// An existing file that cannot be read is no new file: the user is told
// why, and the empty buffer has no file name to be saved over it.
TEST_P(FilesTest, AFileThatCannotBeReadIsNotSavedOver) {
  put("secret", "ABCD");
  ASSERT_EQ(chmod(path("secret").c_str(), 0200), 0);
  fs::create_symlink("loop", path("loop"));
  std::vector<std::pair<std::string, std::string>> cases = {{"loop", "Too many levels of symbolic links"}};
  // Permission bits stop nothing for root.
  if (geteuid() != 0) cases.push_back({"secret", "Permission denied"});
  for (const auto& [name, reason] : cases) {
    SCOPED_TRACE(name);
    PtyScreen s;
    Options o;
    o.cwd = t_.dir();
    o.args = {name};
    ASSERT_TRUE(s.start_and_wait(GetParam().path, o));
    EXPECT_EQ(s.echo_line(), "ERROR: Cannot read <" + name + ">: " + reason);
    ASSERT_TRUE(s.keys("41"));
    ASSERT_TRUE(s.keys(key("file-save")));
    EXPECT_EQ(s.echo_line(), "ERROR: No file name");
    ASSERT_TRUE(s.keys(key("show-position")));
    EXPECT_EQ(s.echo_line(), "Cursor: 1, No Mark, Buffer Size: 1, File Size: 0, File: <>");
    ASSERT_TRUE(s.send("\x15\x03"));
    EXPECT_TRUE(s.exits_with(0));
  }
  ASSERT_EQ(chmod(path("secret").c_str(), 0600), 0);
  EXPECT_EQ(get("secret"), "ABCD");
  EXPECT_FALSE(exists("secret~"));
  EXPECT_TRUE(fs::is_symlink(path("loop")));
}

// Read a range, change it, write it back to the same range: only those
// bytes change in the file, and the buffer, which is not the file, still
// counts as changed, so quitting asks.
TEST_P(FilesTest, RangeWrittenBackPatchesTheFile) {
  const std::string data = bytes_of(0x3000);
  put("big.img", data);
  ASSERT_TRUE(start({}));
  ASSERT_TRUE(s_.keys(key("file-read") + "big.img 1000 +200\r"));
  EXPECT_EQ(s_.echo_line(), "reading <big.img>");
  ASSERT_TRUE(s_.keys("55"));
  ASSERT_TRUE(s_.keys(key("file-write") + "big.img 1000 +200\r"));
  EXPECT_EQ(s_.echo_line(), "Wrote 200 bytes, Hit Ctl-G to quit.");
  std::string expected = data;
  expected[0x1000] = 0x55;
  EXPECT_EQ(get("big.img"), expected);
  EXPECT_TRUE(shows_changed()) << s_.dump();
  ASSERT_TRUE(s_.keys("\x03"));
  EXPECT_EQ(s_.echo_line(), "quit-no-save [y/n]?");
  ASSERT_TRUE(s_.keys("n\r"));
  EXPECT_TRUE(quit());
}

// One file named twice on the command line, spelt two ways, is one buffer
// (a second one would be "#1", holding the file too): its saves keep the
// back-up of the file as it was.
TEST_P(FilesTest, OneFileSpeltTwoWaysIsOneBuffer) {
  put("a.bin", "ABCDEFGH");
  ASSERT_TRUE(start({"a.bin", "./a.bin"}));
  EXPECT_EQ(s_.echo_line(), "ERROR: Old buffer");
  EXPECT_EQ(position(), "Cursor: 0, No Mark, Buffer Size: 8, File Size: 8, File: <./a.bin>");
  ASSERT_TRUE(s_.keys("7a"));
  ASSERT_TRUE(s_.keys(key("file-save")));
  ASSERT_TRUE(s_.keys("31"));
  ASSERT_TRUE(s_.keys(key("file-save")));
  EXPECT_EQ(get("a.bin"), "z1CDEFGH");
  EXPECT_EQ(get("a.bin~"), "ABCDEFGH");
  ASSERT_TRUE(s_.keys("\x18" "b#1\r"));  // Ctl-X B: change-buffer
  EXPECT_EQ(position(), "Cursor: 0, No Mark, Buffer Size: 0, File Size: 0, File: <>");
  EXPECT_TRUE(quit());
}

// The last file named is read first, the first one is shown, and the list
// holds them in the order of the command line.
TEST_P(FilesTest, CommandLineFilesInOrder) {
  put("a", "AAAA");
  put("b", "BBBBBB");
  put("c", "CC");
  ASSERT_TRUE(start({"a", "b", "c"}));
  EXPECT_EQ(mode_line().substr(8, 12), "a           ") << s_.dump();
  EXPECT_EQ(position(), "Cursor: 0, No Mark, Buffer Size: 4, File Size: 4, File: <a>");
  ASSERT_TRUE(s_.keys(key("buffers-display")));
  int row_a = -1, row_b = -1, row_c = -1;
  for (int r = 0; r < s_.rows(); ++r) {
    std::string t = s_.row_text(r);
    if (t.size() > 14 && t.compare(13, 2, "a ") == 0) row_a = r;
    if (t.size() > 14 && t.compare(13, 2, "b ") == 0) row_b = r;
    if (t.size() > 14 && t.compare(13, 2, "c ") == 0) row_c = r;
  }
  EXPECT_TRUE(row_a >= 0 && row_a < row_b && row_b < row_c) << s_.dump();
  EXPECT_TRUE(quit());
}

TEST_P(FilesTest, SameNamePartInTwoFolders) {
  put("d1/x", "first");
  put("d2/x", "second");
  ASSERT_TRUE(start({"d1/x", "d2/x"}));
  EXPECT_EQ(mode_line().substr(8, 12), "#1          ") << s_.dump();
  EXPECT_EQ(position(), "Cursor: 0, No Mark, Buffer Size: 5, File Size: 5, File: <d1/x>");
  EXPECT_TRUE(quit());
}

// quib expands "@file" and wildcard patterns itself; quib16 takes them as
// the names of files.
TEST_P(FilesTest, ResponseFilesAndWildcards) {
  put("one", "1");
  put("two", "22");
  put("list", "one\ntwo\n");
  ASSERT_TRUE(start({"@list"}));
  if (quib16()) {
    EXPECT_EQ(position(), "Cursor: 0, No Mark, Buffer Size: 0, File Size: 0, File: <@list>");
  } else {
    EXPECT_EQ(position(), "Cursor: 0, No Mark, Buffer Size: 1, File Size: 1, File: <one>");
  }
  EXPECT_TRUE(quit());

  put("p.dat", "PPP");
  put("q.dat", "QQQQ");
  PtyScreen s;
  Options o;
  o.cwd = t_.dir();
  o.args = {"*.dat"};
  ASSERT_TRUE(s.start_and_wait(GetParam().path, o));
  ASSERT_TRUE(s.keys(key("show-position")));
  if (quib16()) {
    EXPECT_EQ(s.echo_line(), "Cursor: 0, No Mark, Buffer Size: 0, File Size: 0, File: <*.dat>");
  } else {
    EXPECT_EQ(s.echo_line(), "Cursor: 0, No Mark, Buffer Size: 3, File Size: 3, File: <p.dat>");
  }
  ASSERT_TRUE(s.send("\x15\x03"));
  EXPECT_TRUE(s.exits_with(0));
}

INSTANTIATE_TEST_SUITE_P(Programs, FilesTest, testing::ValuesIn(kPrograms), program_name);

}  // namespace
}  // namespace screen
