// Faults in-process: reads that fail or find the file shrinking part-way
// (through the read seam of file access), memory running out while a file
// is read or a buffer made, and the emergency save with its file names, the
// files it must never touch, and the two ways the program gets there; saves
// that fail, are stopped or killed part-way, at a write or at one of the
// steps that put the new file and its back-up in place.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/core.h"
#include "core_fixture.h"
#include "data_fixture.h"
#include "folder_files.h"
#include "files/files.h"
#include "terminal/terminal.h"

namespace {

namespace fs = std::filesystem;

Bytes file_bytes(size_t n) {
  Bytes out(n);
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
  return out;
}

Bytes prefix(const Bytes& b, size_t n) { return Bytes(b.begin(), b.begin() + static_cast<long>(n)); }

// The read seam's script: reads pass through until `calls_left` reaches 0;
// then the file named `cut_path` is cut to `cut_to` bytes (when not
// negative), as another program would do it, and the read fails with
// `fail_errno` (when not 0).
struct ReadScript {
  int calls_left = -1;
  std::string cut_path;
  off_t cut_to = -1;
  int fail_errno = 0;
  int fail_times = 1;  // how many reads fail, once it has started
  int calls = 0;
  // Typed when the read fails: a key typed before would meet the progress
  // points' stop test first.
  int keyboard_fd = -1;
  std::string type_on_fail;
  size_t most = 0;  // when not 0, no read gives more bytes than this, as a pipe may
};
ReadScript script;

ssize_t scripted_readv(int fd, const struct iovec* pieces, int count) {
  ++script.calls;
  if (script.calls_left > 0) --script.calls_left;
  if (script.calls_left == 0) {
    if (script.cut_to >= 0) {
      EXPECT_EQ(truncate(script.cut_path.c_str(), script.cut_to), 0);
      script.cut_to = -1;
    }
    if (script.fail_errno != 0 && script.fail_times > 0) {
      --script.fail_times;
      if (script.keyboard_fd >= 0) {
        EXPECT_EQ(write(script.keyboard_fd, script.type_on_fail.data(), script.type_on_fail.size()),
                  static_cast<ssize_t>(script.type_on_fail.size()));
      }
      errno = script.fail_errno;
      return -1;
    }
  }
  if (script.most == 0) return readv(fd, pieces, count);
  // The first pieces, the last of them cut, up to `most` bytes.
  std::vector<struct iovec> cut;
  size_t room = script.most;
  for (int i = 0; i < count && room > 0; ++i) {
    struct iovec piece = pieces[i];
    if (piece.iov_len > room) piece.iov_len = room;
    room -= piece.iov_len;
    cut.push_back(piece);
  }
  return readv(fd, cut.data(), static_cast<int>(cut.size()));
}

class FaultTest : public TerminalTest, protected FolderFiles {
 protected:
  void SetUp() override {
    TerminalTest::SetUp();
    ASSERT_TRUE(folder_.ok());
    script = ReadScript{};
    file_readv_call = scripted_readv;
    // The faults are met in the read and write loops: the files are read
    // into blocks, not mapped.
    file_map_least = UINT64_MAX;
    main_ = make_buffer("main");
    window_ = open_window(main_);
  }
  void TearDown() override {
    file_readv_call = readv;
    file_close();
    EXPECT_TRUE(script_empty()) << "keys typed for a prompt that never came";
    data_world_free();
    TerminalTest::TearDown();
  }

  BUFFER* main_ = nullptr;
  WINDOW* window_ = nullptr;
};

// ---- Reads that fail or come up short --------------------------------------

// The third read (one for each 32 KiB) fails: what the two before it read
// stays, the user is told, and the buffer is no longer the file, so no save
// can cut the file down to the part.
TEST_F(FaultTest, ReadFailingPartWayKeepsWhatWasRead) {
  const Bytes data = file_bytes(0x18000);
  put("f", data);
  script.calls_left = 3;
  script.fail_errno = EIO;
  script.keyboard_fd = keyboard_writer();
  script.type_on_fail = "\x07";
  EXPECT_EQ(read_whole("f"), 0);
  EXPECT_EQ(echo_line_text(), "ERROR: Read I/O error  Hit Ctl-G to continue");
  EXPECT_TRUE(keyboard_drained());
  EXPECT_EQ(bytes_of(main_), prefix(data, 0x10000));
  EXPECT_STREQ(main_->b_file_name, "");
  EXPECT_EQ(main_->b_flags & BF_READ_ONLY, 0);
  EXPECT_TRUE(data_ok());

  main_->b_flags |= BF_CHANGED;
  EXPECT_EQ(file_save(0, 1, KEY_NONE), CMD_FAIL);
  EXPECT_EQ(echo_line_text(), "ERROR: No file name");
  EXPECT_EQ(get("f"), data);
  EXPECT_FALSE(exists("f~"));
}

// Reads that come up short, as from a pipe: every byte arrives, in order,
// and the chain is sound.
TEST_F(FaultTest, ShortReadsLoseNothing) {
  const Bytes data = file_bytes(0x9000);
  put("f", data);
  for (size_t most : {size_t{1}, size_t{1000}, size_t{4097}, size_t{0x7FFF}}) {
    SCOPED_TRACE(most);
    script = ReadScript{};
    script.most = most;
    main_->b_flags &= static_cast<uint8_t>(~BF_CHANGED);
    EXPECT_EQ(read_whole("f"), 1);
    EXPECT_EQ(bytes_of(main_), data);
    EXPECT_EQ(echo_line_text(), "Read 9000 bytes, Hit Ctl-G to quit.");
    EXPECT_TRUE(data_ok());
  }
}

// Another program cuts the file while it is being read. Reading ends at the
// new end: the buffer holds the bytes that were there when each block was
// read, is consistent, and stays the file's buffer (a save writes it back).
struct ShrinkCase {
  const char* name;
  int cut_before_read;  // 1 = before the first read (of 32 KiB) is made
  off_t cut_to;
  size_t kept;
};

const ShrinkCase kShrinkCases[] = {
    {"after_the_first_read", 2, 0xC000, 0xC000},
    {"below_what_was_read", 2, 0x4000, 0x8000},
    {"to_nothing", 1, 0, 0},
    {"at_a_read_boundary", 3, 0x10000, 0x10000},
    {"inside_a_block", 2, 0x8123, 0x8123},
};

void PrintTo(const ShrinkCase& c, std::ostream* os) { *os << c.name; }

class ShrinkingFile : public FaultTest, public testing::WithParamInterface<ShrinkCase> {};

TEST_P(ShrinkingFile, ReadingEndsAtTheNewEnd) {
  const ShrinkCase& c = GetParam();
  const Bytes data = file_bytes(0x18000);
  put("f", data);
  script.calls_left = c.cut_before_read;
  script.cut_path = path("f");
  script.cut_to = c.cut_to;
  EXPECT_EQ(read_whole("f"), 1);
  char shown[64];
  std::snprintf(shown, sizeof shown, "Read %zX bytes, Hit Ctl-G to quit.", c.kept);
  EXPECT_EQ(echo_line_text(), shown);
  EXPECT_EQ(bytes_of(main_), prefix(data, c.kept));
  EXPECT_EQ(main_->b_flags & (BF_READ_ONLY | BF_NOMEM | BF_CHANGED), 0);
  EXPECT_STREQ(main_->b_file_name, path("f").c_str());
  EXPECT_TRUE(data_ok());

  main_->b_flags |= BF_CHANGED;
  EXPECT_EQ(file_save(0, 1, KEY_NONE), CMD_OK);
  EXPECT_EQ(get("f"), prefix(data, c.kept));
  EXPECT_EQ(get("f~"), prefix(data, static_cast<size_t>(c.cut_to)));
}

INSTANTIATE_TEST_SUITE_P(Files, ShrinkingFile, testing::ValuesIn(kShrinkCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An interrupted read is tried again; once a signal has told the program to
// end, it gives way, so that the emergency save is not held up by a pipe.
TEST_F(FaultTest, InterruptedReadGivesWayOnlyToAnEndingSignal) {
  put("f", file_bytes(100));
  ASSERT_EQ(file_open_read(path("f").c_str()), FILE_OK);
  script.calls_left = 1;
  script.fail_errno = EINTR;
  script.fail_times = 2;
  uint8_t block[200];
  auto read_into = [&](size_t size, uint32_t* n) {
    struct iovec piece = {block, size};
    return file_read_pieces(&piece, 1, n);
  };
  uint32_t n = 0;
  EXPECT_EQ(read_into(10, &n), FILE_OK);
  EXPECT_EQ(n, 10u);
  EXPECT_EQ(script.calls, 3);

  script = ReadScript{};
  script.calls_left = 1;
  script.fail_errno = EINTR;
  term_emergency_signal = 1;
  EXPECT_EQ(read_into(sizeof block, &n), FILE_ERROR);
  EXPECT_EQ(n, 0u);
  term_emergency_signal = 0;
  EXPECT_EQ(read_into(sizeof block, &n), FILE_OK);
  EXPECT_EQ(n, 90u) << "the failed read took nothing";
}

// ---- Memory running out ----------------------------------------------------

// No block even for the start of the file: both messages, an empty read-only
// buffer; the user cannot change it, so nothing is ever saved over the file.
TEST_F(FaultTest, NoMemoryForTheFirstBlock) {
  const Bytes data = file_bytes(0x1800);
  put("f", data);
  data_fail_countdown = 1;
  keyboard("\x07");
  EXPECT_EQ(read_whole("f"), 1);
  ASSERT_FALSE(fake_ui.messages.empty());
  EXPECT_EQ(fake_ui.messages.front(), "ERROR: Cannot allocate 1000 bytes for a line");
  EXPECT_EQ(echo_line_text(), "ERROR: Insufficient memory, buffer set to read only  Hit Ctl-G to continue");
  EXPECT_TRUE(keyboard_drained());
  EXPECT_EQ(block_count(main_), 0);
  EXPECT_EQ(main_->b_flags & (BF_READ_ONLY | BF_NOMEM | BF_CHANGED), BF_READ_ONLY | BF_NOMEM);
  EXPECT_TRUE(data_ok());

  execute_key('1', 0, 1);
  EXPECT_EQ(echo_line_text(), "ERROR: Buffer can not be modified");
  EXPECT_EQ(main_->b_flags & BF_CHANGED, 0);
  EXPECT_EQ(file_save(0, 1, KEY_NONE), CMD_OK);
  EXPECT_EQ(get("f"), data);
  EXPECT_FALSE(exists("f~"));
}

// No memory for the record of a new buffer: the visit says so and the
// current buffer stays shown and unchanged.
TEST_F(FaultTest, NoMemoryForAVisitedBuffer) {
  put("g", file_bytes(10));
  append_block(main_, {1, 2, 3});
  data_fail_countdown = 1;
  keyboard("\x07");
  EXPECT_EQ(visit_file(path("g").c_str(), 0, FILE_END_DEFAULT), 0);
  EXPECT_EQ(echo_line_text(), "ERROR: Cannot create buffer  Hit Ctl-G to continue");
  EXPECT_EQ(current_buffer, main_);
  EXPECT_EQ(window_->w_buffer, main_);
  EXPECT_EQ(bytes_of(main_), (Bytes{1, 2, 3}));
  EXPECT_TRUE(data_ok());
}

// ---- Emergency save --------------------------------------------------------

class EmergencyTest : public FaultTest {
 protected:
  void SetUp() override {
    FaultTest::SetUp();
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    cwd_ = here;
    fs::create_directories(path("cwd"));
    ASSERT_EQ(chdir(path("cwd").c_str()), 0);
  }
  void TearDown() override {
    EXPECT_EQ(chdir(cwd_.c_str()), 0);
    FaultTest::TearDown();
  }
  BUFFER* changed_buffer(const char* name, const std::string& file, const Bytes& bytes, uint32_t block = 4096) {
    BUFFER* bp = make_buffer(name, bytes, block);
    std::snprintf(bp->b_file_name, sizeof bp->b_file_name, "%s", file.empty() ? "" : path(file).c_str());
    bp->b_flags |= BF_CHANGED;
    return bp;
  }
  std::string cwd_;
};

// Only changed buffers are saved, each to a new file beside its own, or in
// the current folder when it has none; the save buffer never is. The files
// and their back-ups are not touched.
TEST_F(EmergencyTest, ChangedBuffersGoBesideTheirFiles) {
  put("d/a.bin", {1, 1, 1});
  put("d/a.bin~", {2, 2});
  put("b.bin", {3});
  const Bytes a = file_bytes(0x2345);
  BUFFER* in_blocks = changed_buffer("a.bin", "d/a.bin", a, 1000);  // many blocks, one partly filled
  BUFFER* b = make_buffer("b.bin", {4, 4});
  std::strcpy(b->b_file_name, path("b.bin").c_str());
  changed_buffer("notes", "", {5, 6, 7});
  changed_buffer("emptied", "e.bin", {});  // every byte deleted is a change too
  ASSERT_TRUE(buffer_append_byte(save_buffer, 9));
  save_buffer->b_flags |= BF_CHANGED;

  EXPECT_EQ(emergency_save_all(), 0);
  EXPECT_EQ(get("d/a.bin.save"), a);
  EXPECT_EQ(get("cwd/notes.save"), (Bytes{5, 6, 7}));
  EXPECT_TRUE(exists("e.bin.save"));
  EXPECT_EQ(get("e.bin.save"), Bytes{});
  EXPECT_FALSE(exists("b.bin.save"));
  EXPECT_FALSE(exists("e.bin"));
  EXPECT_EQ(get("d/a.bin"), (Bytes{1, 1, 1}));
  EXPECT_EQ(get("d/a.bin~"), (Bytes{2, 2}));
  EXPECT_EQ(get("b.bin"), (Bytes{3}));
  std::vector<std::string> in_cwd;
  for (const auto& e : fs::directory_iterator(path("cwd"))) in_cwd.push_back(e.path().filename().string());
  EXPECT_EQ(in_cwd, std::vector<std::string>{"notes.save"});
  // Not a save of the file: the buffer stays changed.
  EXPECT_EQ(in_blocks->b_flags & BF_CHANGED, BF_CHANGED);
  EXPECT_TRUE(data_ok());
}

// Whatever already has a ".save" name is left alone: the first free number
// is taken, and a link is not followed.
struct TakenCase {
  const char* name;
  std::vector<std::string> taken;
  const char* expected;
};

const TakenCase kTakenCases[] = {
    {"save", {"f.save"}, "f.save.1"},
    {"save_and_1", {"f.save", "f.save.1"}, "f.save.2"},
    {"only_1", {"f.save.1"}, "f.save"},
    {"dangling_link", {"@f.save"}, "f.save.1"},
    {"folder", {"/f.save"}, "f.save.1"},
};

void PrintTo(const TakenCase& c, std::ostream* os) { *os << c.name; }

class TakenNames : public EmergencyTest, public testing::WithParamInterface<TakenCase> {};

TEST_P(TakenNames, TheFirstFreeNameIsTaken) {
  const TakenCase& c = GetParam();
  put("f", {1});
  for (const std::string& t : c.taken) {
    if (t[0] == '@')
      fs::create_symlink(path("target"), path(t.substr(1)));
    else if (t[0] == '/')
      fs::create_directories(path(t.substr(1)));
    else
      put(t, {0xEE});
  }
  BUFFER* bp = changed_buffer("f", "f", {7, 8});
  char saved_as[512];
  ASSERT_TRUE(emergency_save_buffer(bp, saved_as, sizeof saved_as));
  EXPECT_EQ(std::string(saved_as), path(c.expected));
  EXPECT_EQ(get(c.expected), (Bytes{7, 8}));
  for (const std::string& t : c.taken) {
    if (t[0] != '@' && t[0] != '/') {
      EXPECT_EQ(get(t), Bytes{0xEE}) << t;
    }
  }
  EXPECT_FALSE(exists("target"));
  EXPECT_EQ(get("f"), Bytes{1});
}

INSTANTIATE_TEST_SUITE_P(Emergency, TakenNames, testing::ValuesIn(kTakenCases),
                         [](const auto& info) { return std::string(info.param.name); });

// When the file's folder takes no new file (here it is gone), or every
// number is taken, the buffer name in the current folder is used instead.
TEST_F(EmergencyTest, FallsBackToTheCurrentFolder) {
  BUFFER* gone = changed_buffer("gone", "no/such/folder/g", {1});
  put("h", {0});
  put("h.save", {0});
  for (int i = 1; i < EMERGENCY_NUMBERS; ++i) put("h.save." + std::to_string(i), {0});
  BUFFER* full = changed_buffer("h", "h", {2});
  char saved_as[512];
  ASSERT_TRUE(emergency_save_buffer(gone, saved_as, sizeof saved_as));
  EXPECT_STREQ(saved_as, "gone.save");
  ASSERT_TRUE(emergency_save_buffer(full, saved_as, sizeof saved_as));
  EXPECT_STREQ(saved_as, "h.save");
  EXPECT_EQ(get("cwd/gone.save"), Bytes{1});
  EXPECT_EQ(get("cwd/h.save"), Bytes{2});
  EXPECT_EQ(get("h.save.999"), Bytes{0});
}

TEST(EmergencyNames, BufferNamesBecomeNamesInTheFolder) {
  struct {
    const char* buffer;
    const char* base;
  } cases[] = {{"main", "main"}, {"#1", "#1"}, {"a/b", "a_b"}, {"/", "_"}, {"", "buffer"}, {".", "buffer"},
               {"..", "buffer"}};
  for (const auto& c : cases) {
    char out[BUFFER_NAME_SIZE + 8];
    emergency_base_name(out, sizeof out, c.buffer);
    EXPECT_STREQ(out, c.base) << c.buffer;
  }
}

// The two ways the program gets to the save, each in a child that ends:
// the keyboard at its end (a terminal that hung up), and SIGTERM, whether
// it comes before the wait for a key or during it.
using EmergencyDeathTest = EmergencyTest;

TEST_F(EmergencyDeathTest, HangUpSavesAndEnds) {
  changed_buffer("a", "a.bin", {0x61, 0x62});
  close_keyboard();
  EXPECT_EXIT(
      {
        emergency_setup();
        read_terminal_key();
      },
      testing::ExitedWithCode(1), "buffer a saved in .*/a.bin.save");
  EXPECT_EQ(get("a.bin.save"), (Bytes{0x61, 0x62}));
}

TEST_F(EmergencyDeathTest, SigtermSavesAndEnds) {
  changed_buffer("a", "a.bin", {1});
  EXPECT_EXIT(
      {
        emergency_setup();
        raise(SIGTERM);
        read_terminal_key();
      },
      testing::ExitedWithCode(1), "buffer a saved in .*/a.bin.save");
  EXPECT_EQ(get("a.bin.save"), Bytes{1});

  changed_buffer("b", "b.bin", {2});
  EXPECT_EXIT(
      {
        emergency_setup();
        std::thread([] {
          // Only the waiting thread may take the signal.
          sigset_t all;
          sigfillset(&all);
          pthread_sigmask(SIG_BLOCK, &all, nullptr);
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
          kill(getpid(), SIGTERM);
        }).detach();
        read_terminal_key();
      },
      testing::ExitedWithCode(1), "buffer b saved in .*/b.bin.save");
  EXPECT_EQ(get("b.bin.save"), Bytes{2});
  EXPECT_EQ(get("a.bin.save.1"), Bytes{1}) << "the second child saved a again";
}

// ---- Saves that fail or are stopped part-way -------------------------------

// The write seam's script: the call numbered `at` (from 1) fails with
// `fail_errno` (typing `type_on_fail` for the message's wait), or raises
// `signal` before it is made.
struct WriteScript {
  int at = 0;
  int fail_errno = 0;
  int signal = 0;
  int keyboard_fd = -1;
  std::string type_on_fail;
  int calls = 0;
};
WriteScript write_script;

ssize_t scripted_writev(int fd, const struct iovec* pieces, int count) {
  ++write_script.calls;
  if (write_script.calls == write_script.at) {
    if (write_script.signal != 0) raise(write_script.signal);
    if (write_script.fail_errno != 0) {
      if (write_script.keyboard_fd >= 0) {
        EXPECT_EQ(write(write_script.keyboard_fd, write_script.type_on_fail.data(), write_script.type_on_fail.size()),
                  static_cast<ssize_t>(write_script.type_on_fail.size()));
      }
      errno = write_script.fail_errno;
      return -1;
    }
  }
  return writev(fd, pieces, count);
}

enum class SaveFaultKind { full_disk, ctl_g, sigterm, sigkill };

struct SaveFaultCase {
  const char* name;
  int failing_save;  // 1: the save that makes the back-up; 2: the one after it
  SaveFaultKind kind;
  int at;  // the write call (32 KiB each) where it happens
};

const SaveFaultCase kSaveFaultCases[] = {
    {"full_disk_first_save", 1, SaveFaultKind::full_disk, 2},
    {"full_disk_second_save", 2, SaveFaultKind::full_disk, 2},
    {"full_disk_at_once", 2, SaveFaultKind::full_disk, 1},
    {"ctl_g_first_save", 1, SaveFaultKind::ctl_g, 0},
    {"ctl_g_second_save", 2, SaveFaultKind::ctl_g, 0},
    {"sigterm_second_save", 2, SaveFaultKind::sigterm, 2},
    {"sigterm_first_save", 1, SaveFaultKind::sigterm, 1},
    {"kill_first_save", 1, SaveFaultKind::sigkill, 1},
    {"kill_second_save", 2, SaveFaultKind::sigkill, 2},
    {"kill_before_the_last_write", 2, SaveFaultKind::sigkill, 3},
};

void PrintTo(const SaveFaultCase& c, std::ostream* os) { *os << c.name; }

class SaveFaultTest : public FaultTest {
 protected:
  void SetUp() override {
    FaultTest::SetUp();
    write_script = WriteScript{};
    file_writev_call = scripted_writev;
  }
  void TearDown() override {
    file_writev_call = writev;
    FaultTest::TearDown();
  }
  // Changes one byte of the buffer, as typing would.
  Bytes change(size_t at, uint8_t value) {
    main_->b_header->l_next->l_data[at] = value;
    main_->b_flags |= BF_CHANGED;
    return bytes_of(main_);
  }
  // What the folder holds beside the file, its back-up and the .save file.
  std::vector<std::string> others() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder_.dir())) {
      std::string n = e.path().filename().string();
      if (n != "f" && n != "f~" && n != "f.save") out.push_back(n);
    }
    return out;
  }
};

class SaveFaults : public SaveFaultTest, public testing::WithParamInterface<SaveFaultCase> {};

// Whatever stops a save, the file holds the old content or the new one
// whole, the back-up the file as it was before the session, and the user
// is told; a stop that ends the program leaves the changes in f.save.
TEST_P(SaveFaults, TheFileIsTheOldOrTheNewOneWhole) {
  const SaveFaultCase& c = GetParam();
  const Bytes before_session = file_bytes(0x18000);
  put("f", before_session);
  ASSERT_EQ(read_whole("f"), 1);
  Bytes on_disk = before_session;
  if (c.failing_save == 2) {
    on_disk = change(0, 0xAA);
    ASSERT_EQ(file_save(0, 1, KEY_NONE), CMD_OK);
    ASSERT_EQ(get("f"), on_disk);
  }
  const Bytes edited = change(1, 0xBB);
  write_script = WriteScript{};
  write_script.at = c.at;

  switch (c.kind) {
    case SaveFaultKind::full_disk:
    case SaveFaultKind::ctl_g: {
      if (c.kind == SaveFaultKind::full_disk) {
        write_script.fail_errno = ENOSPC;
        write_script.keyboard_fd = keyboard_writer();
        write_script.type_on_fail = "\x07";
      } else {
        keyboard("\x07");  // met at the first progress point
      }
      EXPECT_EQ(file_save(0, 1, KEY_NONE), CMD_FAIL);
      EXPECT_EQ(echo_line_text(), std::string("ERROR: Write ") +
                                      (c.kind == SaveFaultKind::ctl_g ? "stopped" : "failed") + ", <" + path("f") +
                                      "> left as it was");
      EXPECT_TRUE(keyboard_drained());
      EXPECT_EQ(main_->b_flags & BF_CHANGED, BF_CHANGED);
      EXPECT_EQ(main_->b_file_size, static_cast<address_t>(on_disk.size()));
      // And the next try, without the fault, saves.
      file_writev_call = writev;
      EXPECT_EQ(file_save(0, 1, KEY_NONE), CMD_OK);
      EXPECT_EQ(get("f"), edited);
      break;
    }
    case SaveFaultKind::sigterm:
      write_script.signal = SIGTERM;
      EXPECT_EXIT(
          {
            emergency_setup();
            file_save(0, 1, KEY_NONE);
            std::_Exit(2);  // the program went on as if nothing had come
          },
          testing::ExitedWithCode(1), "buffer main saved in .*/f.save");
      EXPECT_EQ(get("f"), on_disk);
      EXPECT_EQ(get("f.save"), edited);
      break;
    case SaveFaultKind::sigkill:
      write_script.signal = SIGKILL;
      EXPECT_EXIT(
          {
            file_save(0, 1, KEY_NONE);
            std::_Exit(2);
          },
          testing::KilledBySignal(SIGKILL), "");
      EXPECT_EQ(get("f"), on_disk);
      break;
  }
  EXPECT_EQ(get("f~"), before_session);
  // Only a killed program leaves its half-written new file behind.
  if (c.kind == SaveFaultKind::sigkill)
    EXPECT_LE(others().size(), 1u);
  else
    EXPECT_EQ(others(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Files, SaveFaults, testing::ValuesIn(kSaveFaultCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The steps that put a saved file in place ------------------------------

// The script of the fsync, rename and unlink seams: the program is killed
// before the seamed call numbered `kill_at` (from 1); folder syncs, the file's
// sync, the rename onto `fail_rename_to` and the unlink of `fail_unlink_of`
// fail with EIO when asked.
struct StepScript {
  int kill_at = 0;
  std::string echo_at_unlink;  // the echo line when a file is removed
  bool fail_folder_sync = false;
  bool fail_file_sync = false;
  std::string fail_rename_to;
  std::string fail_unlink_of;
  int keyboard_fd = -1;  // Ctl-G is typed there when a step fails, for its message
  int calls = 0;
};
StepScript step_script;

bool step_killed() {
  if (++step_script.calls == step_script.kill_at) raise(SIGKILL);
  return false;
}

int failed_step() {
  if (step_script.keyboard_fd >= 0) {
    EXPECT_EQ(write(step_script.keyboard_fd, "\x07", 1), 1);
  }
  errno = EIO;
  return -1;
}

int scripted_fsync(int fd) {
  step_killed();
  struct stat st {};
  fstat(fd, &st);
  if (S_ISDIR(st.st_mode) ? step_script.fail_folder_sync : step_script.fail_file_sync) return failed_step();
  return fsync(fd);
}

int scripted_rename(const char* from, const char* to) {
  step_killed();
  if (step_script.fail_rename_to == to) return failed_step();
  return rename(from, to);
}

int scripted_unlink(const char* name) {
  step_killed();
  step_script.echo_at_unlink = echo_line_text();
  if (step_script.fail_unlink_of == name) return failed_step();
  return unlink(name);
}

// The first save of a session, over a file with an older back-up: the
// back-up takes the file, the older one goes, the file takes the edit.
class SaveSteps : public SaveFaultTest {
 protected:
  void SetUp() override {
    SaveFaultTest::SetUp();
    step_script = StepScript{};
    file_fsync_call = scripted_fsync;
    file_rename_call = scripted_rename;
    file_unlink_call = scripted_unlink;
  }
  void TearDown() override {
    file_fsync_call = fsync;
    file_rename_call = rename;
    file_unlink_call = unlink;
    SaveFaultTest::TearDown();
  }
  // A new session on f, with its older back-up; the buffer holds `edited`.
  void start_session() {
    for (const std::string& n : others()) fs::remove(path(n));
    put("f", file_);
    put("f~", older_);
    main_->b_flags &= static_cast<uint8_t>(~BF_CHANGED);
    ASSERT_EQ(read_whole("f"), 1);
    ASSERT_EQ(change(3, 0xCC), edited_);
  }
  // A later session saves as usual, and clears what the one before left.
  void next_session_saves() {
    step_script = StepScript{};
    const Bytes was = get("f");
    main_->b_flags &= static_cast<uint8_t>(~BF_CHANGED);
    ASSERT_EQ(read_whole("f"), 1);
    const Bytes again = change(5, 0xDD);
    EXPECT_EQ(file_save(0, 1, KEY_NONE), CMD_OK);
    EXPECT_EQ(get("f"), again);
    EXPECT_EQ(get("f~"), was);
    EXPECT_FALSE(exists(kAside));
  }

  static constexpr const char* kAside = ".f~.quib-old";
  const Bytes file_ = file_bytes(0x9000);
  const Bytes older_ = Bytes(0x5000, 0x0D);
  const Bytes edited_ = [this] {
    Bytes b = file_;
    b[3] = 0xCC;
    return b;
  }();
};

// Freeing a large older back-up takes a while: the save has told its
// result by then.
TEST_F(SaveSteps, TheResultIsToldBeforeTheOlderBackUpGoes) {
  start_session();
  ASSERT_EQ(file_save(0, 1, KEY_NONE), CMD_OK);
  EXPECT_FALSE(exists(kAside));
  EXPECT_EQ(step_script.echo_at_unlink, "Wrote 9000 bytes, Hit Ctl-G to quit.");
  EXPECT_EQ(get("f~"), file_);
}

// The program is killed before each step in turn, until a save gets
// through. Whenever it stops, the file is the old or the new one whole, the
// back-up is the older one or the file, and until the new file is in place
// the older back-up still exists whole, under its name or set aside. What is
// left has names of ours, and the next session's save clears the aside.
TEST_F(SaveSteps, AKillAtEveryStepLeavesTheFilesWhole) {
  bool finished = false;
  int step = 1;
  for (; !finished && step < 40; ++step) {
    SCOPED_TRACE(step);
    start_session();
    bool killed = false;
    EXPECT_EXIT(
        {
          step_script = StepScript{};
          step_script.kill_at = step;
          file_save(0, 1, KEY_NONE);
          std::_Exit(0);
        },
        [&](int status) {
          killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
          return killed || (WIFEXITED(status) && WEXITSTATUS(status) == 0);
        },
        "");
    finished = !killed;
    const Bytes now = get("f");
    EXPECT_TRUE(now == file_ || now == edited_);
    const Bytes backup = get("f~");
    EXPECT_TRUE(backup == older_ || backup == file_);
    if (now != edited_) {
      EXPECT_TRUE(backup == older_ || (exists(kAside) && get(kAside) == older_));
    }
    std::vector<std::string> left = others();
    EXPECT_LE(left.size(), 3u);
    for (const std::string& n : left) EXPECT_TRUE(n.rfind(".f", 0) == 0 && n.find(".quib-") != std::string::npos) << n;
    if (finished) {
      EXPECT_EQ(now, edited_);
      EXPECT_EQ(backup, file_);
      EXPECT_EQ(left, std::vector<std::string>{});
    }
    next_session_saves();
  }
  EXPECT_TRUE(finished);
  EXPECT_GT(step, 5) << "the kills met too few steps of the save";
}

// A step that fails: what the user is told, and what the folder holds then.
struct StepFailCase {
  const char* name;
  bool fail_folder_sync, fail_file_sync, fail_rename, fail_unlink;
  int result;
  const char* waits;  // the message that waits for Ctl-G, or ""
  bool file_is_new;
  bool aside_stays;  // the older back-up, left for the next session
};

const StepFailCase kStepFailCases[] = {
    // The renames are made; only whether the folder holds them is in doubt.
    {"folder_sync", true, false, false, false, CMD_OK, "", true, true},
    {"file_sync", false, true, false, false, CMD_FAIL, "ERROR: Write I/O error", false, false},
    {"rename_into_place", false, false, true, false, CMD_FAIL,
     "ERROR: Cannot put the new file in place of @: Input/output error", false, false},
    // Not a failed save: the file and its back-up are as they should be.
    {"final_unlink", false, false, false, true, CMD_OK, "", true, true},
};

void PrintTo(const StepFailCase& c, std::ostream* os) { *os << c.name; }

class FailingStep : public SaveSteps, public testing::WithParamInterface<StepFailCase> {};

TEST_P(FailingStep, LeavesTheFilesWholeAndNothingInTheWay) {
  const StepFailCase& c = GetParam();
  start_session();
  step_script.fail_folder_sync = c.fail_folder_sync;
  step_script.fail_file_sync = c.fail_file_sync;
  if (c.fail_rename) step_script.fail_rename_to = path("f");
  if (c.fail_unlink) step_script.fail_unlink_of = path(kAside);
  std::string waits = c.waits;
  if (!waits.empty()) {
    if (const size_t at = waits.find('@'); at != std::string::npos) waits.replace(at, 1, path("f"));
    step_script.keyboard_fd = keyboard_writer();
  }
  clear_output();
  EXPECT_EQ(file_save(0, 1, KEY_NONE), c.result);
  if (!waits.empty()) {
    EXPECT_TRUE(keyboard_drained());
    EXPECT_NE(terminal_output().find(waits + "  Hit Ctl-G to continue"), std::string::npos) << waits;
    EXPECT_EQ(echo_line_text(), "ERROR: Write failed, <" + path("f") + "> left as it was");
  }
  EXPECT_EQ(get("f"), c.file_is_new ? edited_ : file_);
  EXPECT_EQ(get("f~"), file_);
  EXPECT_EQ(main_->b_flags & BF_CHANGED, c.result == CMD_OK ? 0 : BF_CHANGED);
  if (c.aside_stays) {
    EXPECT_EQ(others(), std::vector<std::string>{kAside});
    EXPECT_EQ(get(kAside), older_);
  } else {
    EXPECT_EQ(others(), std::vector<std::string>{});
  }
  next_session_saves();
  EXPECT_EQ(others(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Files, FailingStep, testing::ValuesIn(kStepFailCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
