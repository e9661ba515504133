// The file commands in-process: address ranges, reading into blocks,
// visiting, writing and saving with back-ups, inserting a file, the base
// address. Files live in a temporary folder; prompts get scripted keys and
// the waits for Ctl-G get it through a pipe posing as the keyboard.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "buffers/buffers.h"
#include "core/core.h"
#include "core_fixture.h"
#include "data_fixture.h"
#include "folder_files.h"
#include "files/files.h"
#include "terminal/terminal.h"

namespace {

namespace fs = std::filesystem;

std::deque<int> typed(const std::string& text) {
  std::deque<int> keys;
  for (char c : text) keys.push_back(static_cast<unsigned char>(c));
  return keys;
}

Bytes file_bytes(size_t n) {
  Bytes out(n);
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
  return out;
}

// The screen bytes go into the terminal fixture's file; the keyboard of the
// stop test and of the Ctl-G waits is its pipe.
class FileTest : public TerminalTest, protected FolderFiles {
 protected:
  void SetUp() override {
    TerminalTest::SetUp();
    ASSERT_TRUE(folder_.ok());
    main_ = make_buffer("main");
    window_ = open_window(main_);
  }
  void TearDown() override {
    EXPECT_TRUE(script_empty()) << "keys typed for a prompt that never came";
    data_world_free();
    TerminalTest::TearDown();
  }

  BUFFER* main_ = nullptr;
  WINDOW* window_ = nullptr;
};

// ---- parse_file_range -------------------------------------------------------

struct SpecCase {
  const char* reply;
  uint8_t radix;  // display type of the window
  bool ok;
  const char* name;
  uint64_t start;
  uint64_t end;
};

const SpecCase kSpecCases[] = {
    {"f", HEX, true, "f", 0, FILE_END_DEFAULT},
    {"", HEX, true, "", 0, FILE_END_DEFAULT},
    {"  f  100", HEX, true, "f", 0x100, FILE_END_DEFAULT},
    {"f 100 200", HEX, true, "f", 0x100, 0x200},
    {"f 100 +20", HEX, true, "f", 0x100, 0x120},
    {"f 100 200", OCTAL, true, "f", 0100, 0200},
    {"f 100 +20", DECIMAL, true, "f", 100, 120},
    // A "+" anywhere in the reply makes the end a length, even in the name.
    {"a+b 10 20", HEX, true, "a+b", 0x10, 0x30},
    // Without an end address there is no length to take.
    {"a+b 10", HEX, true, "a+b", 0x10, FILE_END_DEFAULT},
    // Scanning stops at the first address that is not one.
    {"f zz 20", HEX, true, "f", 0, FILE_END_DEFAULT},
    {"f 10 zz", HEX, true, "f", 0x10, FILE_END_DEFAULT},
    {"f 100 100", HEX, true, "f", 0x100, 0x100},
    {"f 200 100", HEX, false, "", 0x200, 0x100},
    {"f 9 8", OCTAL, true, "f", 0, FILE_END_DEFAULT},  // 9 is no octal digit
#ifdef QUIB16
    // The addresses are 32 bits: a longer one keeps its low bits.
    {"f 100000010 +200", HEX, true, "f", 0x10, 0x210},
#else
    {"f 100000010 +200", HEX, true, "f", 0x100000010, 0x100000210},
    {"f 0FFFFFF00 100000100", HEX, true, "f", 0xFFFFFF00, 0x100000100},
    {"f 40000000000 +1000", OCTAL, true, "f", 0x100000000, 0x100000200},
    {"f 1099511627775 1099511627776", DECIMAL, true, "f", (1ull << 40) - 1, 1ull << 40},
    {"f 10000000000", HEX, true, "f", 1ull << 40, FILE_END_DEFAULT},
    {"f 100000000 FFFFFFFF", HEX, false, "", 0x100000000, 0xFFFFFFFF},
#endif
};

class FileSpecTest : public FileTest, public testing::WithParamInterface<SpecCase> {};

TEST_P(FileSpecTest, SplitsNameAndRange) {
  const SpecCase& c = GetParam();
  window_->w_layout = test_layout(c.radix, SIZE_BYTE);
  char text[FILE_REPLY_SIZE];
  std::strcpy(text, c.reply);
  uint64_t start = 1, end = 1;
  EXPECT_EQ(parse_file_range(text, &start, &end), c.ok);
  EXPECT_EQ(start, c.start);
  EXPECT_EQ(end, c.end);
  if (c.ok) {
    EXPECT_STREQ(text, c.name);
  }
}

INSTANTIATE_TEST_SUITE_P(Replies, FileSpecTest, testing::ValuesIn(kSpecCases));

TEST_F(FileTest, StartAfterEndIsReportedInTheWindowsRadix) {
  window_->w_layout = test_layout(OCTAL, SIZE_BYTE);
  char text[FILE_REPLY_SIZE] = "f 20 +0";
  uint64_t start, end;
  // 0x10 + 0 is fine; a sum wrapped in the addresses' width is not.
  EXPECT_TRUE(parse_file_range(text, &start, &end));
#ifdef QUIB16
  std::strcpy(text, "f 37777777777 +2");
#else
  std::strcpy(text, "f 1777777777777777777777 +2");
#endif
  EXPECT_FALSE(parse_file_range(text, &start, &end));
#ifdef QUIB16
  EXPECT_EQ(echo_line_text(), "ERROR: Starting address (37777777777) must preceede ending address (1)");
#else
  EXPECT_EQ(echo_line_text(),
            "ERROR: Starting address (1777777777777777777777) must preceede ending address (1)");
#endif
}

TEST(FileNames, BufferNameIsTheLastPartCutToTwelve) {
  struct {
    const char* file;
    const char* buffer;
  } cases[] = {
      {"name.bin", "name.bin"},       {"dir/sub/name.bin", "name.bin"}, {"c:file", "file"},
      {"a:b/c", "c"},                 {"dir\\name", "dir\\name"},       {"a/verylongname.binary", "verylongname"},
      {"dir/", ""},
  };
  for (const auto& c : cases) {
    char out[BUFFER_NAME_SIZE];
    make_buffer_name(out, c.file);
    EXPECT_STREQ(out, c.buffer) << c.file;
  }
}

// ---- read_file -------------------------------------------------------------

struct BlockCase {
  const char* name;
  size_t file_size;
  uint64_t start;
  uint64_t end;
  std::vector<uint32_t> used;      // of each block made
  std::vector<uint32_t> capacity;  // of each block made
};

const BlockCase kBlockCases[] = {
    {"exactly_one_block", 4096, 0, FILE_END_DEFAULT, {4096}, {4096}},
    {"whole_file", 10000, 0, FILE_END_DEFAULT, {4096, 4096, 1808}, {4096, 4096, 4096}},
    {"short_range", 10000, 0x100, 0x120, {0x20}, {0x20}},
    {"range_over_blocks", 10000, 0x10, 0x10 + 4096 + 100, {4096, 100}, {4096, 100}},
    {"range_past_the_end", 5000, 4000, 6000, {1000}, {2000}},
    {"empty_range", 5000, 100, 100, {}, {}},
    {"empty_file", 0, 0, FILE_END_DEFAULT, {}, {}},
};

void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.name; }

class ReadBlocksTest : public FileTest, public testing::WithParamInterface<BlockCase> {};

TEST_P(ReadBlocksTest, ReadsStraightIntoBlocksOfTheRange) {
  const BlockCase& c = GetParam();
  const Bytes data = file_bytes(c.file_size);
  put("f", data);
  EXPECT_EQ(read_file(path("f").c_str(), c.start, c.end), 1);
  ASSERT_EQ(block_count(main_), static_cast<int>(c.used.size()));
  for (size_t i = 0; i < c.used.size(); ++i) {
    EXPECT_EQ(nth_block(main_, static_cast<int>(i) + 1)->l_used, c.used[i]) << "block " << i + 1;
    EXPECT_EQ(nth_block(main_, static_cast<int>(i) + 1)->l_size, c.capacity[i]) << "block " << i + 1;
  }
  uint64_t to = std::min<uint64_t>(c.end, c.file_size);
  uint64_t from = std::min<uint64_t>(c.start, to);
  EXPECT_EQ(bytes_of(main_), Bytes(data.begin() + from, data.begin() + to));
  EXPECT_EQ(main_->b_file_size, static_cast<address_t>(c.file_size));
  EXPECT_TRUE(data_ok());
}

INSTANTIATE_TEST_SUITE_P(Files, ReadBlocksTest, testing::ValuesIn(kBlockCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileTest, ReadingAFileResetsTheBufferAndItsWindows) {
  BUFFER* bp = make_buffer("b", counting_bytes(300));
  WINDOW* w1 = open_window(bp);
  WINDOW* w2 = open_window(bp);
  make_current(w1);
  put_cursor(w1, 200);
  put_mark(w1, 100);
  put_top(w2, 160);
  w1->w_unit_char = 1;
  bp->b_kind = BK_SAVE;
  bp->b_header->l_address = 0x1000;  // a base address from an earlier naming
  readdress_from(bp->b_header);
  put("f", file_bytes(20));

  EXPECT_EQ(read_whole("f"), 1);
  EXPECT_EQ(bytes_of(bp), file_bytes(20));
  EXPECT_STREQ(bp->b_file_name, path("f").c_str());
  EXPECT_EQ(bp->b_kind, BK_ORDINARY);
  EXPECT_EQ(bp->b_flags & (BF_BACKUP | BF_CHANGED), BF_BACKUP);
  EXPECT_EQ(bp->b_header->l_next->l_address, 0);
  for (WINDOW* wp : {w1, w2}) {
    EXPECT_EQ(wp->w_dot_line, bp->b_header->l_next);
    EXPECT_EQ(wp->w_top_line, bp->b_header->l_next);
    EXPECT_EQ(wp->w_dot_offset + wp->w_top_offset, 0u);
    EXPECT_EQ(wp->w_mark_line, nullptr);
    EXPECT_EQ(wp->w_unit_char, 0);
    EXPECT_EQ(wp->w_flags & (UPD_ALL | UPD_MODE), UPD_ALL | UPD_MODE);
  }
  EXPECT_EQ(echo_line_text(), "Read 14 bytes, Hit Ctl-G to quit.");
  EXPECT_TRUE(data_ok());
}

TEST_F(FileTest, ChangedBufferIsOnlyReplacedWhenTheUserAgrees) {
  main_->b_flags |= BF_CHANGED;
  append_block(main_, {1, 2, 3});
  put("f", file_bytes(10));
  script_keys({'n', 0x0D});
  clear_output();
  EXPECT_EQ(read_whole("f"), 0);
  EXPECT_NE(terminal_output().find("Discard changes [y/n]? "), std::string::npos);
  EXPECT_EQ(bytes_of(main_), (Bytes{1, 2, 3}));
  script_keys({'y', 0x0D});
  EXPECT_EQ(read_whole("f"), 1);
  EXPECT_EQ(bytes_of(main_), file_bytes(10));
}

TEST_F(FileTest, MissingFileLeavesAnEmptyBufferNamedAfterIt) {
  append_block(main_, {1, 2, 3});
  EXPECT_EQ(read_whole("nothere"), 0);
  EXPECT_EQ(block_count(main_), 0);
  EXPECT_STREQ(main_->b_file_name, path("nothere").c_str());
  EXPECT_EQ(main_->b_flags & BF_BACKUP, 0);
  EXPECT_EQ(echo_line_text(), "");
  EXPECT_TRUE(data_ok());
}

TEST_F(FileTest, StartBeyondTheEndReadsNothing) {
  put("f", file_bytes(0x400));
  EXPECT_EQ(read_file(path("f").c_str(), 0x401, FILE_END_DEFAULT), 0);
  EXPECT_EQ(echo_line_text(), "ERROR: Cannot access past end of file. (file size = 400)");
  EXPECT_EQ(block_count(main_), 0);
  EXPECT_EQ(main_->b_file_size, 0x400);
  // The very end is not beyond it: an empty read.
  EXPECT_EQ(read_file(path("f").c_str(), 0x400, FILE_END_DEFAULT), 1);
  EXPECT_EQ(block_count(main_), 0);
  EXPECT_TRUE(data_ok());
}

// Every 32 KiB the reader looks at the keyboard: Ctl-G stops it, other keys
// are dropped. What was read stays, but is no longer the file's contents.
TEST_F(FileTest, CtlGStopsAReadAndOtherKeysAreDropped) {
  file_map_least = UINT64_MAX;  // a mapped file takes no time to stop
  const Bytes data = file_bytes(0x20000);
  put("big", data);
  keyboard("x");
  EXPECT_EQ(read_whole("big"), 1);
  EXPECT_EQ(bytes_of(main_), data);
  EXPECT_TRUE(keyboard_drained());
  EXPECT_STREQ(main_->b_file_name, path("big").c_str());

  keyboard("\x07");
  EXPECT_EQ(read_whole("big"), 0);
  EXPECT_EQ(bytes_of(main_), Bytes(data.begin(), data.begin() + 0x8000));
  EXPECT_EQ(echo_line_text(), "Read 8000 bytes, Hit Ctl-G to quit.");
  EXPECT_STREQ(main_->b_file_name, "");
  EXPECT_EQ(main_->b_flags & BF_READ_ONLY, 0);
  EXPECT_TRUE(data_ok());
}

TEST_F(FileTest, RunningOutOfMemoryKeepsThePartAndMakesItReadOnly) {
  put("big", file_bytes(0x5000));
  data_fail_countdown = 3;  // the third block cannot be had
  keyboard("\x07");         // for the wait after the message
  EXPECT_EQ(read_whole("big"), 1);
  EXPECT_EQ(bytes_of(main_), Bytes(file_bytes(0x2000)));
  EXPECT_EQ(main_->b_flags & (BF_READ_ONLY | BF_NOMEM), BF_READ_ONLY | BF_NOMEM);
  EXPECT_EQ(echo_line_text(), "ERROR: Insufficient memory, buffer set to read only  Hit Ctl-G to continue");
  EXPECT_TRUE(keyboard_drained());
  EXPECT_TRUE(data_ok());
}

TEST_F(FileTest, ReadErrorEndsTheReadWithAMessage) {
  fs::create_directories(path("dir"));
  keyboard("\x07");
  EXPECT_EQ(read_whole("dir"), 0);
  EXPECT_EQ(echo_line_text(), "ERROR: Read I/O error  Hit Ctl-G to continue");
  EXPECT_EQ(block_count(main_), 0);
  // Neither a file to save over nor a folder to rename for a back-up.
  EXPECT_STREQ(main_->b_file_name, "");
  EXPECT_EQ(main_->b_flags & BF_BACKUP, 0);
  EXPECT_TRUE(data_ok());
}

TEST_F(FileTest, ProgressIsLeftOutWhileAMacroPlays) {
  put("f", file_bytes(10));
  uint16_t word = MACRO_END_KEY;
  macro_play_ptr = &word;
  read_whole("f");
  macro_play_ptr = nullptr;
  EXPECT_EQ(echo_line_text(), std::string("reading <") + path("f") + ">");
}

// ---- visit_file ------------------------------------------------------------

TEST_F(FileTest, VisitReadsIntoANewBufferNamedAfterTheFile) {
  put("d/x.bin", file_bytes(40));
  EXPECT_EQ(visit_file(path("d/x.bin").c_str(), 0, FILE_END_DEFAULT), 1);
  BUFFER* bp = find_buffer("x.bin", false);
  ASSERT_NE(bp, nullptr);
  EXPECT_EQ(current_buffer, bp);
  EXPECT_EQ(window_->w_buffer, bp);
  EXPECT_EQ(bp->b_windows, 1);
  EXPECT_EQ(main_->b_windows, 0);
  EXPECT_EQ(bytes_of(bp), file_bytes(40));
  EXPECT_TRUE(data_ok());
}

// The old buffer comes back as change-buffer shows it: with its saved cursor
// and mark but the unit character 0 (the saved one may belong to another
// layout), and the top framing the cursor from the buffer's start, whatever
// blocks its bytes are cut into.
TEST_F(FileTest, VisitingAFileAgainShowsItsBuffer) {
  const address_t cursor = 16 * 24 + 5;  // beyond the first window of 20 rows of 16 bytes
  address_t first_top = -1;
  for (uint32_t block : {16u, 4096u}) {
    SCOPED_TRACE(block);
    const std::string name = "x" + std::to_string(block);
    BUFFER* bp = make_buffer(name.c_str(), counting_bytes(16 * 30), block);
    std::strcpy(bp->b_file_name, ("some/" + name).c_str());
    bp->b_kind = BK_SAVE;
    make_current(window_);
    switch_to_buffer("main");
    main_->b_kind = BK_SAVE;  // leaving its last window makes it ordinary
    bp->b_dot_line = nth_block(bp, static_cast<int>(cursor / block) + 1);
    bp->b_dot_offset = cursor % block;
    bp->b_mark_line = nth_block(bp, 1);
    bp->b_mark_offset = 3;
    bp->b_unit_char = 1;
    EXPECT_EQ(visit_file(bp->b_file_name, 0, FILE_END_DEFAULT), 1);
    EXPECT_EQ(echo_line_text(), "ERROR: Old buffer");
    EXPECT_EQ(current_buffer, bp);
    EXPECT_EQ(dot_address(window_), cursor);
    EXPECT_EQ(mark_address(window_), 3);
    EXPECT_EQ(window_->w_unit_char, 0);
    const address_t top = top_address(window_);
    EXPECT_LE(top, cursor);
    EXPECT_LT(cursor, top + 16 * window_->w_rows);
    if (first_top < 0) first_top = top;
    EXPECT_EQ(top, first_top);
    EXPECT_EQ(main_->b_kind, BK_ORDINARY);
    EXPECT_TRUE(data_ok());
  }
  // A second window on it copies the first one's cursor and unit character.
  window_->w_unit_char = 1;
  WINDOW* other = open_window(main_);
  make_current(other);
  EXPECT_EQ(visit_file("some/x4096", 0, FILE_END_DEFAULT), 1);
  EXPECT_EQ(other->w_dot_line, window_->w_dot_line);
  EXPECT_EQ(other->w_unit_char, 1);
  EXPECT_EQ(current_buffer->b_windows, 2);
  EXPECT_TRUE(data_ok());
}

TEST_F(FileTest, NamesAreComparedAsTyped) {
  put("data", file_bytes(4));
  put("Data", file_bytes(9));
  ASSERT_EQ(read_whole("data"), 1);
  EXPECT_EQ(visit_file(path("Data").c_str(), 0, FILE_END_DEFAULT), 1);
  EXPECT_NE(current_buffer, main_);
  EXPECT_STREQ(current_buffer->b_name, "Data");
  EXPECT_EQ(bytes_of(current_buffer), file_bytes(9));
}

TEST_F(FileTest, ViewingAFileThatIsInABufferIsRefused) {
  put("f", file_bytes(4));
  ASSERT_EQ(read_whole("f"), 1);
  switch_to_buffer("elsewhere");
  BUFFER* here = current_buffer;
  viewing = true;
  EXPECT_EQ(visit_file(path("f").c_str(), 0, FILE_END_DEFAULT), 0);
  viewing = false;
  EXPECT_EQ(echo_line_text(), "ERROR: Buffer exists");
  EXPECT_EQ(current_buffer, here);
  EXPECT_EQ(window_->w_buffer, here);
}

TEST_F(FileTest, CommandLineClashesGetNumberedNames) {
  put("a/x", file_bytes(1));
  put("b/x", file_bytes(2));
  put("c/x", file_bytes(3));
  std::strcpy(main_->b_name, "x");
  ASSERT_EQ(read_whole("c/x"), 1);
  loading_arguments = 1;
  EXPECT_EQ(visit_file(path("b/x").c_str(), 0, FILE_END_DEFAULT), 1);
  EXPECT_STREQ(current_buffer->b_name, "#1");
  EXPECT_EQ(visit_file(path("a/x").c_str(), 0, FILE_END_DEFAULT), 1);
  EXPECT_STREQ(current_buffer->b_name, "#2");
  EXPECT_EQ(argument_buffer_count, 2);
  EXPECT_EQ(bytes_of(current_buffer), file_bytes(1));
  EXPECT_EQ(bytes_of(find_buffer("#1", false)), file_bytes(2));
  EXPECT_EQ(bytes_of(find_buffer("x", false)), file_bytes(3));
  loading_arguments = 0;
}

TEST_F(FileTest, AbortedBufferNameLeavesTheViewUndone) {
  put("f", file_bytes(4));
  make_buffer("f");
  std::deque<int> keys = reply(path("f"));
  keys.push_back(0x07);  // Ctl-G at "Buffer name: "
  script_keys(keys);
  EXPECT_EQ(file_view(0, 1, KEY_NONE), CMD_ABORT);
  EXPECT_EQ(current_buffer, main_);
  EXPECT_EQ(main_->b_flags & BF_READ_ONLY, 0);
  EXPECT_FALSE(viewing);
}

// ---- Writing and saving ----------------------------------------------------

TEST_F(FileTest, SaveOfAnUnchangedBufferDoesNothing) {
  std::strcpy(main_->b_file_name, path("f").c_str());
  EXPECT_EQ(file_save(0, 1, KEY_NONE), CMD_OK);
  EXPECT_FALSE(exists("f"));
  EXPECT_EQ(echo_line_text(), "");
}

TEST_F(FileTest, SaveWithoutFileName) {
  main_->b_flags |= BF_CHANGED;
  EXPECT_EQ(file_save(0, 1, KEY_NONE), CMD_FAIL);
  EXPECT_EQ(echo_line_text(), "ERROR: No file name");
  echo_erase();
  // The save buffer and its kind are saved quietly by save-all-buffers.
  main_->b_kind = BK_SAVE;
  EXPECT_EQ(file_save(0, 1, KEY_NONE), CMD_FAIL);
  EXPECT_EQ(echo_line_text(), "");
}

TEST_F(FileTest, SaveMakesTheBackUpOnceAndClearsTheFlags) {
  put("f", {1, 2, 3});
  ASSERT_EQ(read_whole("f"), 1);
  main_->b_header->l_next->l_data[0] = 9;
  main_->b_flags |= BF_CHANGED | BF_NOMEM;
  EXPECT_EQ(file_save(0, 1, KEY_NONE), CMD_OK);
  EXPECT_EQ(get("f~"), (Bytes{1, 2, 3}));
  EXPECT_EQ(get("f"), (Bytes{9, 2, 3}));
  EXPECT_EQ(main_->b_flags & (BF_CHANGED | BF_NOMEM | BF_BACKUP), 0);
  EXPECT_EQ(main_->b_file_size, 3);
  EXPECT_EQ(window_->w_flags & UPD_MODE, UPD_MODE);

  main_->b_header->l_next->l_data[1] = 8;
  main_->b_flags |= BF_CHANGED;
  EXPECT_EQ(file_save(0, 1, KEY_NONE), CMD_OK);
  EXPECT_EQ(get("f~"), (Bytes{1, 2, 3}));
  EXPECT_EQ(get("f"), (Bytes{9, 8, 3}));
}

// The back-up cannot be made when the file went away meanwhile: the user is
// told, and asked whether to write anyway.
TEST_F(FileTest, FailedBackUpAsksBeforeWriting) {
  put("f", {1, 2, 3});
  ASSERT_EQ(read_whole("f"), 1);
  main_->b_flags |= BF_CHANGED;
  ASSERT_TRUE(fs::remove(path("f")));
  const std::string failed = "ERROR: Back-up of " + path("f") + " to " + path("f~") + " FAILED !!  Hit Ctl-G to continue";

  keyboard("\x07");
  script_keys(reply("n"));
  EXPECT_EQ(file_save(0, 1, KEY_NONE), CMD_FAIL);
  EXPECT_FALSE(exists("f"));
  EXPECT_EQ(main_->b_flags & (BF_BACKUP | BF_CHANGED), BF_BACKUP | BF_CHANGED);

  keyboard("\x07");
  script_keys(reply("y"));
  EXPECT_EQ(file_save(0, 1, KEY_NONE), CMD_OK);
  EXPECT_EQ(get("f"), (Bytes{1, 2, 3}));
  EXPECT_EQ(main_->b_flags & (BF_BACKUP | BF_CHANGED), 0);
  EXPECT_TRUE(keyboard_drained());
}

// The back-up replaces an older one and leaves the file where it is: as a
// second name of the same file, or as a copy for a file to be written over.
TEST_F(FileTest, BackUpReplacesAnOlderOneAndKeepsTheFile) {
  for (bool by_copy : {false, true}) {
    SCOPED_TRACE(by_copy);
    put("f", {1});
    put("f~", {2, 2});
    EXPECT_EQ(make_backup(path("f").c_str(), by_copy), CMD_OK);
    EXPECT_EQ(echo_line_text(), "Back-up of " + path("f") + " to " + path("f~"));
    EXPECT_EQ(get("f"), (Bytes{1}));
    EXPECT_EQ(get("f~"), (Bytes{1}));
    struct stat file {}, backup {};
    ASSERT_EQ(stat(path("f").c_str(), &file), 0);
    ASSERT_EQ(stat(path("f~").c_str(), &backup), 0);
    EXPECT_EQ(file.st_ino == backup.st_ino, !by_copy);
    EXPECT_EQ(folder_.names(".").size(), 0u) << "a temporary file was left";
    ASSERT_TRUE(fs::remove(path("f~")));
  }
}

// "x.bak" is its own back-up name when "x.bak~" is too long: the file must
// survive the attempt.
TEST_F(FileTest, BackUpNamedLikeTheFileIsRefused) {
  std::string name = std::string(251, 'y') + ".bak";  // 255 characters
  put(name, {1, 2});
  keyboard("\x07");
  EXPECT_EQ(make_backup(path(name).c_str(), false), CMD_FAIL);
  EXPECT_EQ(get(name), (Bytes{1, 2}));
}

TEST_F(FileTest, WriteStopsAtCtlGAndKeepsTheBufferChanged) {
  const Bytes data = file_bytes(0x10000);
  for (size_t at = 0; at < data.size(); at += 4096)
    append_block(main_, Bytes(data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at + 4096)));
  main_->b_flags |= BF_CHANGED;
  keyboard("\x07");
  script_keys(reply(path("out")));
  EXPECT_EQ(file_write(0, 1, KEY_NONE), CMD_FAIL);
  // Stopped half-way, the new file is not made at all.
  EXPECT_EQ(echo_line_text(), "ERROR: Write stopped, <" + path("out") + "> not made");
  EXPECT_FALSE(exists("out"));
  EXPECT_EQ(folder_.names(".").size(), 0u) << "a temporary file was left";
  EXPECT_EQ(main_->b_file_size, 0);
  EXPECT_EQ(main_->b_flags & BF_CHANGED, BF_CHANGED);
  EXPECT_STREQ(main_->b_file_name, "");
  // An existing file stays as it was.
  put("out", {1, 2, 3});
  keyboard("\x07");
  script_keys(reply(path("out")));
  EXPECT_EQ(file_write(0, 1, KEY_NONE), CMD_FAIL);
  EXPECT_EQ(echo_line_text(), "ERROR: Write stopped, <" + path("out") + "> left as it was");
  EXPECT_EQ(get("out"), (Bytes{1, 2, 3}));
  EXPECT_TRUE(keyboard_drained());

  script_keys(reply(path("out")));
  EXPECT_EQ(file_write(0, 1, KEY_NONE), CMD_OK);
  EXPECT_EQ(get("out"), data);
  EXPECT_EQ(echo_line_text(), "Wrote 10000 bytes, Hit Ctl-G to quit.");
  EXPECT_EQ(main_->b_flags & BF_CHANGED, 0);
  EXPECT_STREQ(main_->b_file_name, path("out").c_str());
}

TEST_F(FileTest, WriteOfARangeTakesTheFirstBytes) {
  append_block(main_, {1, 2, 3, 4});
  append_block(main_, {});
  append_block(main_, {5, 6, 7, 8});
  EXPECT_EQ(write_buffer(path("out").c_str(), 2, 8, PERMISSION_READ_WRITE), 1);
  EXPECT_EQ(get("out"), (Bytes{0, 0, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(main_->b_file_size, 6);
}

#ifndef QUIB16
// A sparse file of 5 GiB with bytes on both sides of 2^32: a range read there,
// an overwrite at 2^32 and the range written back where it came from, with
// every number of the messages whole. quib16's addresses do not reach there.
TEST_F(FileTest, RangePast32BitsIsReadAndWrittenBack) {
  constexpr off_t kSize = 5ll << 30;
  const std::string name = path("sparse");
  const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, kSize), 0);
  const std::pair<off_t, uint8_t> marks[] = {{0xFFFFFFFF, 0x11}, {0x100000000, 0x22}, {kSize - 1, 0x33}};
  for (const auto& [at, byte] : marks) ASSERT_EQ(pwrite(fd, &byte, 1, at), 1);

  ASSERT_EQ(read_file(name.c_str(), 0xFFFFFF00, 0x100000100), 1);
  EXPECT_EQ(main_->b_file_size, kSize);
  Bytes expected(0x200, 0);
  expected[0xFF] = 0x11;
  expected[0x100] = 0x22;
  EXPECT_EQ(bytes_of(main_), expected);

  // The buffer's addresses become the file's, and the byte at 2^32 changes.
  script_keys(reply(name + " 0FFFFFF00"));
  ASSERT_EQ(buffer_set_file_name(0, 1, KEY_NONE), CMD_OK);
  make_current(window_);
  ASSERT_TRUE(move_pos(window_, 0x100000000, MOVE_CURSOR | MOVE_ALIGNED | MOVE_ABSOLUTE));
  overwrite_bytes(1, 0x44);
  EXPECT_EQ(write_buffer(name.c_str(), 0xFFFFFF00, 0x100000100, PERMISSION_READ_WRITE), 1);
  EXPECT_EQ(echo_line_text(), "Wrote 200 bytes, Hit Ctl-G to quit.");

  struct stat st;
  ASSERT_EQ(fstat(fd, &st), 0);
  EXPECT_EQ(st.st_size, kSize);
  for (const auto& [at, byte] : {std::pair<off_t, uint8_t>{0xFFFFFFFF, 0x11}, {0x100000000, 0x44},
                                 {0x100000001, 0}, {kSize - 1, 0x33}}) {
    uint8_t got = 0xEE;
    ASSERT_EQ(pread(fd, &got, 1, at), 1);
    EXPECT_EQ(got, byte) << std::hex << at;
  }
  ::close(fd);

  // Past the end of the file, the message tells the size whole.
  main_->b_flags = 0;
  ASSERT_EQ(read_file(name.c_str(), 0x140000001, FILE_END_DEFAULT), 0);
  EXPECT_EQ(echo_line_text(), "ERROR: Cannot access past end of file. (file size = 140000000)");
  fs::remove(name);
}
#endif

// The list buffer is written as binding-file lines: 54 characters of each
// row and a line feed.
TEST_F(FileTest, ListBufferIsWrittenAsLines) {
  make_current(window_);
  switch_to_buffer(LIST_BUFFER_NAME);
  ASSERT_EQ(current_buffer, list_buffer);
  // Whatever the list showed before (help rebuilds it first).
  list_append_row("first row, longer than the fifty-four characters that are written of it");
  list_append_row("second");
  write_buffer(path("rows").c_str(), 0, FILE_END_DEFAULT, PERMISSION_READ_WRITE);
  Bytes expected;
  for (LINE* lp = list_buffer->b_header->l_next; lp != list_buffer->b_header; lp = lp->l_next) {
    expected.insert(expected.end(), lp->l_data, lp->l_data + 54);
    expected.push_back('\n');
  }
  EXPECT_EQ(get("rows"), expected);
  EXPECT_EQ(list_buffer->b_file_size, static_cast<address_t>(expected.size()));
}

// ---- What a save keeps: links, owners, modes ------------------------------

struct KeepCase {
  const char* name;
  enum { plain, symbolic_link, hard_link, other_owner } kind;
  mode_t mode;
};

const KeepCase kKeepCases[] = {
    {"mode_0664", KeepCase::plain, 0664},
    {"mode_2775", KeepCase::plain, 02775},
    {"mode_0600", KeepCase::plain, 0600},
    {"mode_0444", KeepCase::plain, 0444},
    {"symbolic_link", KeepCase::symbolic_link, 0640},
    {"hard_link", KeepCase::hard_link, 0640},
    {"other_owner", KeepCase::other_owner, 0640},
};

void PrintTo(const KeepCase& c, std::ostream* os) { *os << c.name; }

class SaveKeeps : public FileTest, public testing::WithParamInterface<KeepCase> {
 protected:
  void SetUp() override {
    FileTest::SetUp();
    old_mask_ = umask(022);  // the usual one, which would turn 0664 into 0644
  }
  void TearDown() override {
    umask(old_mask_);
    FileTest::TearDown();
  }
  struct stat status(const std::string& name) const {
    struct stat st {};
    EXPECT_EQ(lstat(path(name).c_str(), &st), 0) << name;
    return st;
  }
  mode_t old_mask_ = 0;
};

// The user's file is saved as the same file to everybody who knew it: a
// link still leads to it, another hard link sees the change, owner, group
// and mode stay exactly; the back-up holds the old content beside the file.
TEST_P(SaveKeeps, TheFileStaysTheUsersFile) {
  const KeepCase& c = GetParam();
  if (c.kind == KeepCase::other_owner && geteuid() != 0) GTEST_SKIP() << "only root can give a file away";
  const Bytes old_content = file_bytes(5000);
  // "t" is the file itself; "f" is the name the user opens.
  put("t", old_content);
  ASSERT_EQ(chmod(path("t").c_str(), c.mode), 0);
  if (c.kind == KeepCase::other_owner) {
    ASSERT_EQ(chown(path("t").c_str(), 1234, 5678), 0);
  }
  if (c.kind == KeepCase::symbolic_link) fs::create_symlink("t", path("f"));
  if (c.kind == KeepCase::hard_link) fs::create_hard_link(path("t"), path("f"));
  const std::string opened = c.kind == KeepCase::symbolic_link || c.kind == KeepCase::hard_link ? "f" : "t";
  const struct stat before = status("t");

  for (int save = 1; save <= 2; ++save) {
    SCOPED_TRACE(save);
    ASSERT_EQ(save == 1 ? read_whole(opened) : 1, 1);
    main_->b_header->l_next->l_data[save] = 0xEE;
    main_->b_flags |= BF_CHANGED;
    ASSERT_EQ(file_save(0, 1, KEY_NONE), CMD_OK);
    EXPECT_EQ(get("t"), bytes_of(main_));
    const struct stat after = status("t");
    EXPECT_EQ(after.st_mode & 07777, c.mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    // Beside the file the name leads to.
    EXPECT_EQ(get(c.kind == KeepCase::hard_link ? "f~" : "t~"), old_content);
  }
  switch (c.kind) {
    case KeepCase::symbolic_link:
      EXPECT_TRUE(fs::is_symlink(path("f")));
      EXPECT_EQ(fs::read_symlink(path("f")), "t");
      EXPECT_FALSE(exists("f~"));
      break;
    case KeepCase::hard_link:
      EXPECT_EQ(get("f"), bytes_of(main_));
      EXPECT_EQ(status("f").st_ino, status("t").st_ino);
      EXPECT_NE(status("f~").st_ino, status("t").st_ino) << "the back-up must be a copy";
      break;
    default:
      break;
  }
  // No temporary file stays behind.
  EXPECT_EQ(folder_.names(".").size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Files, SaveKeeps, testing::ValuesIn(kKeepCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A user who may write another user's file but cannot give a new file that
// owner: the file is written in place, keeping its owner, and the back-up is
// a copy. Run as root, a child takes the part of such a user.
TEST_F(FileTest, AFileWhoseOwnerCannotBeKeptIsWrittenInPlace) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to play another user";
  const Bytes old_content = file_bytes(5000);
  put("f", old_content);
  ASSERT_EQ(chmod(path("f").c_str(), 0666), 0);
  ASSERT_EQ(chmod(folder_.dir().c_str(), 0777), 0);
  struct stat before {};
  ASSERT_EQ(stat(path("f").c_str(), &before), 0);
  ASSERT_EQ(read_whole("f"), 1);
  main_->b_header->l_next->l_data[0] = 0xEE;
  main_->b_flags |= BF_CHANGED;
  const Bytes edited = bytes_of(main_);
  EXPECT_EXIT(
      {
        if (setgid(65534) != 0 || setuid(65534) != 0) std::_Exit(3);
        std::_Exit(file_save(0, 1, KEY_NONE) == CMD_OK ? 0 : 4);
      },
      testing::ExitedWithCode(0), "");
  struct stat after {};
  ASSERT_EQ(stat(path("f").c_str(), &after), 0);
  EXPECT_EQ(get("f"), edited);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_mode & 07777, 0666u);
  EXPECT_EQ(get("f~"), old_content);
  EXPECT_EQ(folder_.names(".").size(), 0u);
}

// ---- Ranges, partial buffers, refusals -------------------------------------

// The manual's way to edit a part of a big file: read the range, change it,
// write it back to the same range. Only those bytes change on disk, and the
// buffer, which is not the file, keeps its changes and has no file name.
TEST_F(FileTest, RangeWrittenBackPatchesOnlyThatRange) {
  const Bytes data = file_bytes(0x3000);
  put("big.img", data);
  script_keys(reply(path("big.img") + " 1000 +200"));
  ASSERT_EQ(file_read(0, 1, KEY_NONE), 1);
  ASSERT_EQ(bytes_of(main_), Bytes(data.begin() + 0x1000, data.begin() + 0x1200));
  main_->b_header->l_next->l_data[0] = 0x55;
  main_->b_flags |= BF_CHANGED;

  script_keys(reply(path("big.img") + " 1000 +200"));
  EXPECT_EQ(file_write(0, 1, KEY_NONE), CMD_OK);
  Bytes expected = data;
  expected[0x1000] = 0x55;
  EXPECT_EQ(get("big.img"), expected);
  EXPECT_EQ(main_->b_flags & BF_CHANGED, BF_CHANGED);
  EXPECT_STREQ(main_->b_file_name, "");

  // Written whole somewhere, the part still does not become that file.
  script_keys(reply(path("part")));
  EXPECT_EQ(file_write(0, 1, KEY_NONE), CMD_OK);
  EXPECT_EQ(get("part"), Bytes(expected.begin() + 0x1000, expected.begin() + 0x1200));
  EXPECT_EQ(main_->b_flags & BF_CHANGED, BF_CHANGED);
  EXPECT_STREQ(main_->b_file_name, "");

  // A range into a new file lands behind a gap.
  script_keys(reply(path("new") + " 10 +4"));
  EXPECT_EQ(file_write(0, 1, KEY_NONE), CMD_OK);
  Bytes gap(0x10, 0);
  gap.insert(gap.end(), expected.begin() + 0x1000, expected.begin() + 0x1004);
  EXPECT_EQ(get("new"), gap);
}

// Only a missing file is a new file. One that is there but cannot be read
// says why and leaves the buffer without its name, so that what is typed
// into the empty buffer can never be saved over it.
TEST_F(FileTest, AFileThatCannotBeReadIsNotANewFile) {
  fs::create_symlink("loop", path("loop"));
  // A socket cannot be opened, not even by root.
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  struct sockaddr_un addr {};
  addr.sun_family = AF_UNIX;
  ASSERT_LT(path("sock").size(), sizeof addr.sun_path);
  std::strcpy(addr.sun_path, path("sock").c_str());
  ASSERT_EQ(bind(sock, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr), 0);
  struct {
    const char* name;
    const char* reason;
  } cases[] = {{"loop", "Too many levels of symbolic links"}, {"sock", "No such device or address"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read_whole(c.name), 0);
    EXPECT_EQ(echo_line_text(), "ERROR: Cannot read <" + path(c.name) + ">: " + c.reason);
    EXPECT_STREQ(main_->b_file_name, "");
    EXPECT_EQ(block_count(main_), 0);
    main_->b_flags |= BF_CHANGED;
    EXPECT_EQ(file_save(0, 1, KEY_NONE), CMD_FAIL);
    EXPECT_EQ(echo_line_text(), "ERROR: No file name");
    main_->b_flags &= static_cast<uint8_t>(~BF_CHANGED);
  }
  close(sock);
  EXPECT_TRUE(fs::is_symlink(path("loop")));
  // insert-file keeps the reason on the echo line.
  script_keys(reply(path("loop")));
  EXPECT_EQ(insert_file(0, 1, KEY_NONE), CMD_FAIL);
  EXPECT_EQ(echo_line_text(), "ERROR: Cannot read <" + path("loop") + ">: Too many levels of symbolic links");
}

// However a read-only buffer came to be changed, it is not saved.
TEST_F(FileTest, ReadOnlyBufferIsNotSaved) {
  put("f", {1, 2, 3});
  ASSERT_EQ(read_whole("f"), 1);
  main_->b_header->l_next->l_data[0] = 9;
  main_->b_flags |= BF_CHANGED | BF_READ_ONLY;
  EXPECT_EQ(file_save(0, 1, KEY_NONE), CMD_FAIL);
  EXPECT_EQ(echo_line_text(), "ERROR: Buffer can not be modified");
  EXPECT_EQ(get("f"), (Bytes{1, 2, 3}));
  EXPECT_FALSE(exists("f~"));
}

// One file is one buffer, whatever way its name is spelt.
TEST_F(FileTest, AFileIsFoundByWhatItIsNotHowItIsSpelt) {
  put("d/a.bin", file_bytes(8));
  fs::create_symlink("d/a.bin", path("link"));
  switch_to_buffer("a.bin");
  BUFFER* first = current_buffer;
  ASSERT_EQ(read_file(path("d/a.bin").c_str(), 0, FILE_END_DEFAULT), 1);
  for (const std::string& spelling : {path("d/./a.bin"), path("d/../d/a.bin"), path("link")}) {
    SCOPED_TRACE(spelling);
    switch_to_buffer("main");
    EXPECT_EQ(visit_file(spelling.c_str(), 0, FILE_END_DEFAULT), 1);
    EXPECT_EQ(echo_line_text(), "ERROR: Old buffer");
    EXPECT_EQ(current_buffer, first);
  }
  // A file that is not there yet is found by its name alone.
  switch_to_buffer("main");
  ASSERT_EQ(visit_file(path("new.bin").c_str(), 0, FILE_END_DEFAULT), 0);
  BUFFER* fresh = current_buffer;
  switch_to_buffer("main");
  EXPECT_EQ(visit_file(path("new.bin").c_str(), 0, FILE_END_DEFAULT), 1);
  EXPECT_EQ(current_buffer, fresh);
}

// When "name~" is too long and the ".bak" name is used instead, a file of
// that name may be anybody's: it is replaced only when the user says so.
TEST_F(FileTest, AFileUnderTheFallbackBackUpNameIsAskedAbout) {
  // The whole name must fit a buffer's file name: it is given from here.
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(chdir(folder_.dir().c_str()), 0);
  struct Back {
    std::string to;
    ~Back() { EXPECT_EQ(chdir(to.c_str()), 0); }
  } back{here};
  const std::string name = "report." + std::string(248, 'x');  // 255 characters: no room for "~"
  put(name, {1, 2, 3});
  put("report.bak", {7, 7});
  ASSERT_EQ(read_file(name.c_str(), 0, FILE_END_DEFAULT), 1);
  main_->b_header->l_next->l_data[0] = 9;
  main_->b_flags |= BF_CHANGED;
  const std::string question = "Replace report.bak by the back-up [y/n]?";

  // Not replaced, and then not saved without a back-up.
  std::deque<int> keys = reply("n");
  for (int k : reply("n")) keys.push_back(k);
  script_keys(keys);
  clear_output();
  EXPECT_EQ(file_save(0, 1, KEY_NONE), CMD_FAIL);
  EXPECT_NE(terminal_output().find(question), std::string::npos);
  EXPECT_NE(terminal_output().find("ERROR: Backup error, save anyway [y/n]?"), std::string::npos);
  EXPECT_EQ(get("report.bak"), (Bytes{7, 7}));
  EXPECT_EQ(get(name), (Bytes{1, 2, 3}));
  EXPECT_EQ(main_->b_flags & BF_BACKUP, BF_BACKUP);

  script_keys({0x07});  // Ctl-G at the question stops the save
  EXPECT_EQ(file_save(0, 1, KEY_NONE), CMD_ABORT);
  EXPECT_EQ(get("report.bak"), (Bytes{7, 7}));

  script_keys(reply("y"));
  EXPECT_EQ(file_save(0, 1, KEY_NONE), CMD_OK);
  EXPECT_EQ(get("report.bak"), (Bytes{1, 2, 3}));
  EXPECT_EQ(get(name), (Bytes{9, 2, 3}));
}

// ---- insert-file and buffer-set-file-name ----------------------------------

TEST_F(FileTest, InsertFileLeavesNoTemporaryBuffer) {
  append_block(main_, {1, 2, 3, 4});
  put_cursor(window_, 2);
  put("f", file_bytes(5000));

  script_keys(reply(path("f")));
  EXPECT_EQ(insert_file(0, 1, KEY_NONE), CMD_OK);
  Bytes expected = {1, 2};
  Bytes inserted = file_bytes(5000);
  expected.insert(expected.end(), inserted.begin(), inserted.end());
  expected.push_back(3);
  expected.push_back(4);
  EXPECT_EQ(bytes_of(main_), expected);
  EXPECT_EQ(dot_address(window_), 5002);
  EXPECT_EQ(current_buffer, main_);
  EXPECT_EQ(echo_line_text(), "ok");
  EXPECT_EQ(find_buffer("#tempbuf#", false), nullptr);

  script_keys(reply(path("nothere")));
  EXPECT_EQ(insert_file(0, 1, KEY_NONE), CMD_FAIL);
  EXPECT_EQ(echo_line_text(), "Not found");
  EXPECT_EQ(find_buffer("#tempbuf#", false), nullptr);

  script_keys(reply(""));
  EXPECT_EQ(insert_file(0, 1, KEY_NONE), CMD_FAIL);
  EXPECT_EQ(current_buffer, main_);
  EXPECT_EQ(find_buffer("#tempbuf#", false), nullptr);
  EXPECT_EQ(bytes_of(main_), expected);
  EXPECT_TRUE(data_ok());
}

// A buffer of the user's that carries the temporary buffer's name is not
// read over and deleted.
TEST_F(FileTest, InsertFileRefusesWhenTheCurrentBufferIsTheTemporaryOne) {
  append_block(main_, {1, 2, 3, 4});
  std::strcpy(main_->b_name, "#tempbuf#");
  EXPECT_EQ(insert_file(0, 1, KEY_NONE), CMD_FAIL);  // before its prompt
  EXPECT_EQ(echo_line_text(), "ERROR: Cannot insert a file into #tempbuf#");
  EXPECT_EQ(find_buffer("#tempbuf#", false), main_);
  EXPECT_EQ(current_buffer, main_);
  EXPECT_EQ(bytes_of(main_), (Bytes{1, 2, 3, 4}));
  EXPECT_TRUE(data_ok());
}

TEST_F(FileTest, SetFileNameMovesTheBaseAddress) {
  append_block(main_, counting_bytes(10));
  append_block(main_, counting_bytes(6));
  main_->b_flags |= BF_BACKUP;
  script_keys(reply("other 100 +4"));
  EXPECT_EQ(buffer_set_file_name(0, 1, KEY_NONE), CMD_OK);
  EXPECT_STREQ(main_->b_file_name, "other");
  EXPECT_EQ(main_->b_header->l_address, 0x100);
  EXPECT_EQ(nth_block(main_, 1)->l_address, 0x100);
  EXPECT_EQ(nth_block(main_, 2)->l_address, 0x10A);
  EXPECT_EQ(main_->b_flags & (BF_CHANGED | BF_BACKUP), BF_CHANGED);
  EXPECT_TRUE(data_ok());

  script_keys(reply(""));
  EXPECT_EQ(buffer_set_file_name(0, 1, KEY_NONE), CMD_OK);
  EXPECT_STREQ(main_->b_file_name, "");
  EXPECT_EQ(nth_block(main_, 1)->l_address, 0);
  script_keys({0x07});
  EXPECT_EQ(buffer_set_file_name(0, 1, KEY_NONE), CMD_ABORT);
}

// A base that would put the buffer's last bytes past the largest address is
// refused; the buffer keeps its name, base and flags.
TEST_F(FileTest, SetFileNameRefusesABaseWithoutRoomForTheBuffer) {
  append_block(main_, counting_bytes(16));
  // The end position, one past the last byte, is the largest address.
#ifdef QUIB16
  const char* fits = "x 7fffffef";
  const address_t fits_base = 0x7FFFFFEF;
  const char* refused[] = {"y 7ffffff0", "y 80000000", "y ffffffff"};
#else
  const char* fits = "x 7fffffffffffffef";
  const address_t fits_base = 0x7FFFFFFFFFFFFFEF;
  const char* refused[] = {"y 7ffffffffffffff0", "y 8000000000000000", "y ffffffffffffffff"};
#endif
  script_keys(reply(fits));
  EXPECT_EQ(buffer_set_file_name(0, 1, KEY_NONE), CMD_OK);
  EXPECT_EQ(nth_block(main_, 1)->l_address, fits_base);
  main_->b_flags = 0;

  for (const char* typed_reply : refused) {
    SCOPED_TRACE(typed_reply);
    script_keys(reply(typed_reply));
    EXPECT_EQ(buffer_set_file_name(0, 1, KEY_NONE), CMD_FAIL);
    EXPECT_EQ(echo_line_text().rfind("ERROR: Starting address (", 0), 0u);
    EXPECT_STREQ(main_->b_file_name, "x");
    EXPECT_EQ(nth_block(main_, 1)->l_address, fits_base);
    EXPECT_EQ(main_->b_flags, 0);
  }
  EXPECT_TRUE(data_ok());
}

}  // namespace
