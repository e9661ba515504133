// Buffers read from files whose blocks refer to stretches of the mapped
// file: every byte operation on them gives the bytes and positions of the
// same operation on a buffer of ordinary blocks, the file itself is never
// written, writes copy the stretches, and the mapping goes with the last
// block on it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "core/core.h"
#include "core_fixture.h"
#include "data/data.h"
#include "data_fixture.h"
#include "files/files.h"
#include "folder_files.h"

namespace {

Bytes file_bytes(size_t n) {
  Bytes out(n);
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
  return out;
}

int stretch_count(const BUFFER* bp) {
  int n = 0;
  for (const LINE* lp = bp->b_header->l_next; !is_header(lp); lp = lp->l_next) n += is_stretch(lp) ? 1 : 0;
  return n;
}

// Bytes held in memory of the buffer's own (not in stretches).
uint64_t own_bytes(const BUFFER* bp) {
  uint64_t n = 0;
  for (const LINE* lp = bp->b_header->l_next; !is_header(lp); lp = lp->l_next)
    if (!is_stretch(lp)) n += lp->l_used;
  return n;
}

bool mapped(const std::string& path) {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);)
    if (line.size() >= path.size() && line.compare(line.size() - path.size(), path.size(), path) == 0) return true;
  return false;
}

struct Outcome {
  Bytes bytes, undone, redone, saved;
  address_t dot, other_dot, other_mark, other_top;
  bool operator==(const Outcome&) const = default;
};

class StretchTest : public TerminalTest, protected FolderFiles {
 protected:
  void SetUp() override {
    TerminalTest::SetUp();
    ASSERT_TRUE(folder_.ok());
    file_map_least = 1;
    file_stretch_most = 1000;
  }
  void TearDown() override {
    data_world_free();
    TerminalTest::TearDown();
  }
  // A buffer of n bytes in a window: read from a file, so in stretches of
  // 1000 bytes, or with mapped false made of ordinary blocks of 1000.
  void open(size_t n, bool from_file = true) {
    data_ = file_bytes(n);
    if (from_file) {
      put("f", data_);
      main_ = make_buffer("main");
      window_ = open_window(main_);
      ASSERT_EQ(read_whole("f"), 1);
      ASSERT_EQ(stretch_count(main_), static_cast<int>((n + file_stretch_most - 1) / file_stretch_most));
    } else {
      main_ = make_buffer("main", data_, 1000);
      window_ = open_window(main_);
    }
  }

  // A sparse file f of `size` bytes with `bytes` at `at`, read in stretches
  // of a block's most; what it holds in *want.
  void open_sparse(off_t size, off_t at, const std::string& bytes, Bytes* want) {
    const int fd = ::open(path("f").c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, size), 0);
    ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), at), static_cast<ssize_t>(bytes.size()));
    close(fd);
    want->assign(static_cast<size_t>(size), 0);
    std::copy(bytes.begin(), bytes.end(), want->begin() + at);
    file_stretch_most = FILE_STRETCH_MOST;
    main_ = make_buffer("main");
    window_ = open_window(main_);
    ASSERT_EQ(read_whole("f"), 1);
  }
  // The file takes less than a MiB of the disk: its holes stayed holes.
  void expect_holes_kept(const std::string& name) const {
    struct stat st;
    ASSERT_EQ(stat(path(name).c_str(), &st), 0);
    EXPECT_LT(st.st_blocks * 512, 1 << 20) << "the holes were written out";
  }

  // A second window on main_ with its cursor at other_dot, its mark and top
  // at other_mark (the top on its row), and window_'s cursor at `at`.
  WINDOW* place(address_t at, address_t other_dot, address_t other_mark) {
    WINDOW* second = open_window(main_);
    put_cursor(second, other_dot);
    put_mark(second, other_mark);
    put_top(second, other_mark - other_mark % 16);
    put_cursor(window_, at);
    make_current(window_);
    return second;
  }
  // What a step in main_ left (the bytes, the save buffer, the positions of
  // window_ and second, the bytes after undo and after redo), every state
  // checked; then a fresh world for the next run.
  Outcome finish(WINDOW* second) {
    Outcome o;
    o.bytes = bytes_of(main_);
    o.saved = save_buffer_contents();
    o.dot = dot_address(window_);
    o.other_dot = dot_address(second);
    o.other_mark = mark_address(second);
    o.other_top = top_address(second);
    EXPECT_TRUE(data_ok());
    EXPECT_EQ(history_step(false), HISTORY_DONE);
    o.undone = bytes_of(main_);
    EXPECT_TRUE(data_ok());
    EXPECT_EQ(history_step(true), HISTORY_DONE);
    o.redone = bytes_of(main_);
    EXPECT_TRUE(data_ok());
    data_world_free();
    reset_editor_state();
    file_map_least = 1;
    file_stretch_most = 1000;
    return o;
  }

  Bytes data_;
  BUFFER* main_ = nullptr;
  WINDOW* window_ = nullptr;
};

// ---- The same result as on ordinary blocks -----------------------------------

struct OpCase {
  const char* name;
  address_t at;     // the cursor
  address_t other;  // the second window's cursor and mark
  std::function<void()> op;
};

const uint8_t kRun[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};

const OpCase kOpCases[] = {
    {"insert_at_the_start", 0, 0, [] { insert_bytes(1, 0xEE); }},
    {"insert_at_a_stretch_start", 1000, 1000, [] { insert_bytes(3, 0xEE); }},
    {"insert_inside_a_stretch", 1500, 1501, [] { insert_bytes(5, 0xEE); }},
    {"insert_at_the_end", 4500, 4499, [] { insert_bytes(2, 0xEE); }},
    {"typed_run_inside", 999, 1000, [] { for (int i = 0; i < 30; ++i) insert_bytes(1, static_cast<uint8_t>(i)); }},
    {"insert_run_inside", 2345, 2345, [] { insert_run(kRun, sizeof kRun); }},
    {"delete_the_first_byte", 0, 1, [] { delete_bytes(1, false); }},
    {"delete_inside_a_stretch", 1200, 1205, [] { delete_bytes(10, false); }},
    {"delete_across_a_boundary", 995, 1003, [] { delete_bytes(10, false); }},
    {"delete_over_stretches", 700, 3300, [] { delete_bytes(2500, false); }},
    {"delete_to_the_save_buffer", 900, 2000, [] { delete_bytes(1200, true); }},
    {"delete_the_last_byte", 4499, 4499, [] { delete_bytes(1, false); }},
    {"delete_everything", 0, 2000, [] { delete_bytes(4500, false); }},
    {"overwrite_across_a_boundary", 998, 999, [] { overwrite_bytes(3, 0x55); }},
    {"overwrite_the_last_byte", 4499, 10, [] { overwrite_bytes(1, 0x55); }},
    {"overwrite_then_insert", 1999, 2001, [] {
       overwrite_bytes(4, 0x66);
       insert_bytes(2, 0x77);
     }},
};

void PrintTo(const OpCase& c, std::ostream* os) { *os << c.name; }

class StretchOps : public StretchTest, public testing::WithParamInterface<OpCase> {
 protected:
  Outcome run(bool from_file) {
    const OpCase& c = GetParam();
    SCOPED_TRACE(from_file ? "on stretches" : "on ordinary blocks");
    open(4500, from_file);
    WINDOW* second = place(c.at, c.other, c.other);
    history_command_begin(false);
    c.op();
    history_command_end();
    const Bytes file = data_;
    Outcome o = finish(second);
    if (from_file) EXPECT_EQ(get("f"), file) << "the file itself was written";
    return o;
  }
};

TEST_P(StretchOps, GiveWhatOrdinaryBlocksGive) {
  const Outcome on_stretches = run(true);
  const Outcome on_blocks = run(false);
  EXPECT_EQ(on_stretches.bytes, on_blocks.bytes);
  EXPECT_EQ(on_stretches.saved, on_blocks.saved);
  EXPECT_EQ(on_stretches.undone, file_bytes(4500));
  EXPECT_EQ(on_stretches.redone, on_blocks.bytes);
  EXPECT_EQ(on_stretches.dot, on_blocks.dot);
  EXPECT_EQ(on_stretches.other_dot, on_blocks.other_dot);
  EXPECT_EQ(on_stretches.other_mark, on_blocks.other_mark);
  // A top that a deletion reaches starts again from the cursor's block, so
  // it depends on how the blocks lie; it stays on the row grid.
  if (on_stretches.bytes.size() >= file_bytes(4500).size())
    EXPECT_EQ(on_stretches.other_top, on_blocks.other_top);
  EXPECT_EQ(on_stretches.other_top % 16, 0);
}

INSTANTIATE_TEST_SUITE_P(Stretches, StretchOps, testing::ValuesIn(kOpCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- insert-file moves a mapped file's stretches in -------------------------

struct InsertCase {
  const char* name;
  bool into_file;   // the buffer inserted into is a mapped file too
  address_t at;     // the cursor
  address_t other;  // the second window's mark and top
};

const InsertCase kInsertCases[] = {
    {"into_memory_at_the_start", false, 0, 0},
    {"into_memory_inside", false, 1234, 1234},
    {"into_memory_at_the_end", false, 4500, 4496},
    {"into_a_file_at_a_stretch_start", true, 2000, 2000},
    {"into_a_file_inside_a_stretch", true, 2345, 2350},
    {"into_a_file_at_the_end", true, 4500, 4499},
};

void PrintTo(const InsertCase& c, std::ostream* os) { *os << c.name; }

class InsertFileMoves : public StretchTest, public testing::WithParamInterface<InsertCase> {
 protected:
  // How the file's bytes go in at the cursor.
  enum class How { moved_mapped, moved_read, copied };
  // insert-file of a 2500-byte file, mapped or read into memory first (as a
  // small file is); or its bytes copied in by insert_run, as a yank does.
  Outcome run(How how) {
    const InsertCase& c = GetParam();
    open(4500, c.into_file);
    const Bytes g = file_bytes(2500);
    put("g", g);
    // The window coming back from the file's buffer takes the other
    // window's cursor: both stand where the file goes in.
    WINDOW* second = place(c.at, c.at, c.other);
    history_command_begin(false);
    if (how == How::copied) {
      EXPECT_TRUE(insert_run(g.data(), static_cast<uint32_t>(g.size())));
    } else {
      file_map_least = how == How::moved_mapped ? 1 : UINT64_MAX;
      script_keys(reply(path("g")));
      EXPECT_EQ(insert_file(0, 1, KEY_NONE), CMD_OK);
      EXPECT_EQ(echo_line_text(), "ok");
      EXPECT_EQ(find_buffer("#tempbuf#", false), nullptr);
    }
    history_command_end();
    if (how == How::moved_mapped) EXPECT_GE(stretch_count(main_), c.into_file ? 8 : 3) << "the stretches were copied";
    return finish(second);
  }
};

TEST_P(InsertFileMoves, AsCopyingTheBytesWould) {
  const Outcome copied = run(How::copied);
  Bytes want = file_bytes(4500);
  const Bytes g = file_bytes(2500);
  want.insert(want.begin() + GetParam().at, g.begin(), g.end());
  EXPECT_EQ(copied.bytes, want);
  for (How how : {How::moved_mapped, How::moved_read}) {
    SCOPED_TRACE(how == How::moved_mapped ? "mapped" : "read into memory");
    const Outcome moved = run(how);
    EXPECT_EQ(moved.bytes, want);
    EXPECT_EQ(moved.undone, file_bytes(4500));
    EXPECT_EQ(moved.redone, want);
    EXPECT_EQ(moved.dot, copied.dot);
    EXPECT_EQ(moved.other_dot, copied.other_dot);
    EXPECT_EQ(moved.other_mark, copied.other_mark);
    EXPECT_EQ(moved.other_top, copied.other_top);
  }
}

INSTANTIATE_TEST_SUITE_P(Stretches, InsertFileMoves, testing::ValuesIn(kInsertCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Memory only for what changed ----------------------------------------------

TEST_F(StretchTest, AWrittenByteTakesAPageNotItsStretch) {
  file_stretch_most = FILE_STRETCH_MOST;
  open(0x40000);
  EXPECT_EQ(own_bytes(main_), 0u);
  put_cursor(window_, 0x12345);
  overwrite_bytes(2, 0x41);
  EXPECT_LE(own_bytes(main_), 2u * 4096);  // a page or two around them
  EXPECT_GE(stretch_count(main_), 1);
  Bytes want = data_;
  want[0x12345] = want[0x12346] = 0x41;
  EXPECT_EQ(bytes_of(main_), want);
  // Splitting for an insertion copies nothing.
  const uint64_t before = own_bytes(main_);
  put_cursor(window_, 0x30001);
  insert_bytes(1, 0x42);
  EXPECT_LE(own_bytes(main_), before + 1 + 4096);
  EXPECT_TRUE(data_ok());
}

TEST_F(StretchTest, StretchesAreAsLongAsABlockCanCount) {
  file_stretch_most = FILE_STRETCH_MOST;
  open(200000);
  const int expected = static_cast<int>((200000 + FILE_STRETCH_MOST - 1) / FILE_STRETCH_MOST);
  EXPECT_EQ(block_count(main_), expected);
  EXPECT_EQ(bytes_of(main_), data_);
  EXPECT_EQ(echo_line_text(), "Read 30D40 bytes, Hit Ctl-G to quit.");
}

TEST_F(StretchTest, SmallFilesAreReadIntoBlocks) {
  file_map_least = FILE_MAP_LEAST;
  data_ = file_bytes(FILE_MAP_LEAST - 1);
  put("f", data_);
  main_ = make_buffer("main");
  window_ = open_window(main_);
  ASSERT_EQ(read_whole("f"), 1);
  EXPECT_EQ(stretch_count(main_), 0);
  EXPECT_EQ(bytes_of(main_), data_);
}

TEST_F(StretchTest, TheMappingGoesWithItsLastBlock) {
  open(4500);
  ASSERT_TRUE(mapped(path("f")));
  put_cursor(window_, 1000);
  ASSERT_TRUE(delete_bytes(1000, true));  // a stretch now in the save buffer
  ASSERT_EQ(stretch_count(save_buffer), 1);
  buffer_empty(main_);
  EXPECT_TRUE(mapped(path("f"))) << "the save buffer still refers to it";
  EXPECT_EQ(save_buffer_contents(), Bytes(data_.begin() + 1000, data_.begin() + 2000));
  buffer_empty(save_buffer);
  EXPECT_FALSE(mapped(path("f")));
  EXPECT_TRUE(data_ok());
}

// ---- Writing ---------------------------------------------------------------------

TEST_F(StretchTest, SaveCopiesTheStretchesAndKeepsTheBackUp) {
  open(4500);
  put_cursor(window_, 2222);
  overwrite_bytes(1, 0x99);
  Bytes want = data_;
  want[2222] = 0x99;
  ASSERT_EQ(file_save(0, 1, KEY_NONE), CMD_OK);
  EXPECT_EQ(get("f"), want);
  EXPECT_EQ(get("f~"), data_);
  // The buffer still reads the old file, now the back-up, and saves again.
  put_cursor(window_, 10);
  overwrite_bytes(1, 0x98);
  want[10] = 0x98;
  ASSERT_EQ(file_save(0, 1, KEY_NONE), CMD_OK);
  EXPECT_EQ(get("f"), want);
  EXPECT_EQ(get("f~"), data_);
  EXPECT_TRUE(data_ok());
}

TEST_F(StretchTest, HolesStayHolesInTheSavedFile) {
  constexpr off_t kSize = 16 << 20;
  Bytes want;
  open_sparse(kSize, 0x123456, "ab", &want);
  put_cursor(window_, kSize - 1);
  overwrite_bytes(1, 0x5A);
  want[kSize - 1] = 0x5A;
  ASSERT_EQ(file_save(0, 1, KEY_NONE), CMD_OK);
  EXPECT_TRUE(get("f") == want);
  expect_holes_kept("f");
}

TEST_F(StretchTest, AnEmergencySaveKeepsTheHoles) {
  Bytes want;
  open_sparse(16 << 20, 0x123456, "ab", &want);
  put_cursor(window_, 5);
  overwrite_bytes(1, 0x5A);
  want[5] = 0x5A;
  char saved_as[FILE_PATH_SIZE];
  ASSERT_TRUE(emergency_save_buffer(main_, saved_as, sizeof saved_as));
  EXPECT_EQ(std::string(saved_as), path("f.save"));
  EXPECT_TRUE(get("f.save") == want);
  expect_holes_kept("f.save");
}

// The kernel's copy refused (another file system), or failing part way.
int copy_errno = 0;
int copy_calls = 0;
ssize_t failing_copy(int, off_t*, int, off_t*, size_t, unsigned) {
  ++copy_calls;
  errno = copy_errno;
  return -1;
}

TEST_F(StretchTest, WithoutTheKernelsCopyTheBytesAreWritten) {
  // A hole first, then data: the refusal comes after the hole was passed.
  constexpr off_t kSize = 3 << 20;
  Bytes want;
  open_sparse(kSize, kSize - 0x1000, "data", &want);
  put_cursor(window_, 10);
  overwrite_bytes(1, 0x99);
  want[10] = 0x99;
  copy_errno = EXDEV;
  copy_calls = 0;
  file_copy_call = failing_copy;
  const int saved = file_save(0, 1, KEY_NONE);
  file_copy_call = copy_file_range;
  ASSERT_EQ(saved, CMD_OK);
  EXPECT_EQ(copy_calls, 1) << "one refusal is enough";
  EXPECT_TRUE(get("f") == want);
}

TEST_F(StretchTest, AFailedCopyLeavesTheFileAsItWas) {
  open(4500);
  put_cursor(window_, 0);
  overwrite_bytes(1, 0x99);
  copy_errno = ENOSPC;
  file_copy_call = failing_copy;
  keyboard("\x07");  // for the wait after the message
  const int saved = file_save(0, 1, KEY_NONE);
  file_copy_call = copy_file_range;
  EXPECT_EQ(saved, CMD_FAIL);
  EXPECT_EQ(echo_line_text(), "ERROR: Write failed, <" + path("f") + "> left as it was");
  EXPECT_EQ(get("f"), data_);
  EXPECT_EQ(main_->b_flags & BF_CHANGED, BF_CHANGED);
  Bytes want = data_;
  want[0] = 0x99;
  ASSERT_EQ(file_save(0, 1, KEY_NONE), CMD_OK);
  EXPECT_EQ(get("f"), want);
}

TEST_F(StretchTest, WritingOverItsOwnFileTakesTheBytesIntoMemoryFirst) {
  open(4500);
  // A second hard link: the save writes the file itself, not a new one.
  ASSERT_EQ(link(path("f").c_str(), path("g").c_str()), 0);
  put_cursor(window_, 1500);
  ASSERT_TRUE(delete_bytes(700, false));
  Bytes want = data_;
  want.erase(want.begin() + 1500, want.begin() + 2200);
  ASSERT_EQ(file_save(0, 1, KEY_NONE), CMD_OK);
  EXPECT_EQ(get("f"), want);
  EXPECT_EQ(get("g"), want);
  EXPECT_EQ(get("f~"), data_);
  EXPECT_EQ(stretch_count(main_), 0);
  EXPECT_EQ(bytes_of(main_), want);
  EXPECT_TRUE(data_ok());
}

TEST_F(StretchTest, ARangeWrittenIntoItsOwnFileReadsWhatItRead) {
  open(4500);
  // Bytes 0..2000 over 1000..3000 of the same file, which they are read from.
  ASSERT_EQ(write_buffer(path("f").c_str(), 1000, 3000, PERMISSION_READ_WRITE), CMD_OK);
  Bytes want = data_;
  std::copy(data_.begin(), data_.begin() + 2000, want.begin() + 1000);
  EXPECT_EQ(get("f"), want);
  EXPECT_EQ(bytes_of(main_), data_);
  EXPECT_TRUE(data_ok());
}

// ---- The file changing under the buffer ----------------------------------------

TEST_F(StretchTest, AFileCutShortReadsAsZerosAndIsNotSavedOver) {
  file_stretch_most = FILE_STRETCH_MOST;
  open(0x20000);
  put_cursor(window_, 5);
  overwrite_bytes(1, 0x99);
  ASSERT_EQ(truncate(path("f").c_str(), 0x1000), 0);
  const Bytes now = bytes_of(main_);
  ASSERT_EQ(now.size(), data_.size());
  Bytes want = data_;
  want[5] = 0x99;
  // The first page was copied for the change; the rest of the first page of
  // the file still has its bytes; past the new end everything is 0.
  EXPECT_TRUE(std::equal(now.begin(), now.begin() + 0x1000, want.begin()));
  EXPECT_TRUE(std::all_of(now.begin() + 0x2000, now.end(), [](uint8_t b) { return b == 0; }));
  EXPECT_TRUE(stretch_cut_noticed());
  EXPECT_FALSE(stretch_cut_noticed()) << "told once";
  EXPECT_EQ(file_save(0, 1, KEY_NONE), CMD_FAIL);
  EXPECT_EQ(echo_line_text(), "ERROR: File cut short on disk since it was read, not written");
  EXPECT_EQ(get("f"), Bytes(data_.begin(), data_.begin() + 0x1000));
  EXPECT_FALSE(exists("f~"));
  EXPECT_EQ(main_->b_flags & BF_CHANGED, BF_CHANGED);
  EXPECT_TRUE(data_ok());
}

TEST_F(StretchTest, AFileRewrittenInPlaceIsNotSavedOver) {
  open(4500);
  put_cursor(window_, 5);
  overwrite_bytes(1, 0x99);
  const Bytes other(4500, 0x31);
  {
    const int fd = ::open(path("f").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, other.data(), other.size(), 0), static_cast<ssize_t>(other.size()));
    close(fd);
    const struct timeval times[2] = {{12345, 0}, {12345, 0}};
    ASSERT_EQ(utimes(path("f").c_str(), times), 0);
  }
  EXPECT_EQ(file_save(0, 1, KEY_NONE), CMD_FAIL);
  EXPECT_EQ(echo_line_text(), "ERROR: File changed on disk since it was read, not written");
  EXPECT_EQ(get("f"), other);
  EXPECT_FALSE(exists("f~"));
  EXPECT_EQ(write_buffer(path("g").c_str(), 0, FILE_END_DEFAULT, PERMISSION_READ_WRITE), CMD_FAIL);
  EXPECT_FALSE(exists("g"));
}

}  // namespace
