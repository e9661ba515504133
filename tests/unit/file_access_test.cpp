// File access below the commands: back-up names, the permission word of
// created files, reads that fail, and the expansion of the command line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "editor_state.h"
#include "files/files.h"
#include "folder_files.h"

namespace {

namespace fs = std::filesystem;

class FileAccessTest : public testing::Test, protected FolderFiles {
 protected:
  void SetUp() override {
    reset_editor_state();
    ASSERT_TRUE(folder_.ok());
  }
  void TearDown() override { file_close(); }
};

// name~ when the file system takes it; else ".bak" in place of everything
// from the first "." (directories included), or after a name without one.
TEST_F(FileAccessTest, BackUpNames) {
  const std::string long_stem(250, 'n');  // with ".ext": 254, "~" still fits
  const std::string longest(251, 'n');    // with ".ext": 255, "~" does not
  struct {
    std::string name;
    std::string backup;
  } cases[] = {
      {path("file.txt"), path("file.txt~")},
      {path(long_stem + ".ext"), path(long_stem + ".ext~")},
      {path(longest + ".ext"), path(longest + ".bak")},
      {path(std::string(255, 'n')), path(std::string(255, 'n') + ".bak")},
      // The first "." of the whole name counts, here one in a folder name.
      {path("d.d/" + longest + ".ext"), path("d.bak")},
      {"./" + longest + ".ext", ".bak"},
  };
  fs::create_directories(path("d.d"));
  for (const auto& c : cases) {
    char out[FILE_REPLY_SIZE + 300];
    backup_name(out, sizeof out, c.name.c_str());
    EXPECT_EQ(out, c.backup) << c.name;
  }
}

TEST_F(FileAccessTest, OnlyAnInvalidNameIsUnacceptable) {
  put_text("there", "x");
  EXPECT_TRUE(name_acceptable(path("there").c_str()));
  EXPECT_TRUE(name_acceptable(path("missing").c_str()));
  EXPECT_TRUE(name_acceptable(path("no/such/folder/file").c_str()));
  EXPECT_FALSE(name_acceptable(path(std::string(256, 'n')).c_str()));
}

// Owner read always; owner write, owner execute, group and other bits from
// the word (the umask still has its say); never the set-id bits.
TEST_F(FileAccessTest, PermissionWordOfCreatedFiles) {
  mode_t old_mask = umask(022);
  struct {
    int word;
    mode_t mode;
  } cases[] = {
      {PERMISSION_READ_WRITE, 0644}, {0444, 0444}, {0600, 0600}, {0200, 0600},
      {0, 0400},                     {04755, 0755}, {0777, 0755},
  };
  int i = 0;
  for (const auto& c : cases) {
    // Opened plainly, and as the replacement of a file not there yet.
    std::string name = path("p" + std::to_string(i++));
    ASSERT_EQ(file_open_write(name.c_str(), c.word), FILE_OK);
    file_close();
    std::string replaced = path("p" + std::to_string(i++));
    FILE_REPLACEMENT r;
    ASSERT_EQ(file_open_replacement(replaced.c_str(), c.word, &r), FILE_OK);
    EXPECT_FALSE(r.in_place);
    ASSERT_EQ(file_commit_replacement(&r, 0), FILE_OK);
    for (const std::string& n : {name, replaced}) {
      struct stat st {};
      ASSERT_EQ(stat(n.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, c.mode) << std::oct << c.word;
    }
  }
  umask(old_mask);
}

TEST_F(FileAccessTest, OpenReadSeekAndLength) {
  put_text("f", "0123456789");
  EXPECT_EQ(file_open_read(path("missing").c_str()), FILE_ERROR);
  ASSERT_EQ(file_open_read(path("f").c_str()), FILE_OK);
  EXPECT_TRUE(file_is_regular());
  EXPECT_EQ(file_length(), 10);
  EXPECT_EQ(file_seek(4), 4);
  // The pieces are filled in order; the last one takes what is left.
  uint8_t first[2], second[16];
  struct iovec pieces[2] = {{first, sizeof first}, {second, sizeof second}};
  uint32_t n = 99;
  pieces[1].iov_len = 2;
  EXPECT_EQ(file_read_pieces(pieces, 2, &n), FILE_OK);
  EXPECT_EQ(n, 4u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(first), 2) + std::string(reinterpret_cast<char*>(second), 2), "4567");
  pieces[1].iov_len = sizeof second;
  EXPECT_EQ(file_read_pieces(pieces, 2, &n), FILE_OK);
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(file_read_pieces(pieces, 2, &n), FILE_EOF);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(file_close(), FILE_OK);
  EXPECT_EQ(current_file, -1);
}

// A read that fails ends the reading like the end of the file, with no bytes.
TEST_F(FileAccessTest, FailedReadGivesNoBytes) {
  fs::create_directories(path("dir"));
  ASSERT_EQ(file_open_read(path("dir").c_str()), FILE_OK);
  EXPECT_FALSE(file_is_regular());
  EXPECT_EQ(file_length(), -1);
  uint8_t block[16];
  struct iovec piece = {block, sizeof block};
  uint32_t n = 99;
  EXPECT_EQ(file_read_pieces(&piece, 1, &n), FILE_ERROR);
  EXPECT_EQ(n, 0u);
}

// A pipe nobody writes to opens without hanging; it has no size.
TEST_F(FileAccessTest, FifoOpensWithoutWaiting) {
  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
  ASSERT_EQ(file_open_read(path("fifo").c_str()), FILE_OK);
  EXPECT_EQ(file_length(), -1);
  EXPECT_FALSE(file_is_regular());
}

// ---- The command line ------------------------------------------------------

std::vector<std::string> expanded(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int argc = static_cast<int>(args.size());
  char** v = argv.data();
  expand_arguments(&argc, &v);
  std::vector<std::string> out;
  for (int i = 0; i < argc; ++i) out.emplace_back(v[i]);
  EXPECT_EQ(v[argc], nullptr);
  if (v != argv.data()) {  // the program keeps its copy; the test gives it back
    for (int i = 0; i < argc; ++i) std::free(v[i]);
    std::free(v);
  }
  return out;
}

TEST_F(FileAccessTest, ResponseFilesAndWildcards) {
  put_text("b.dat", "");
  put_text("a.dat", "");
  put_text("list", "first\r\n\n" + path("*.dat") + "\nlast");
  EXPECT_EQ(expanded({"quib", "x", "@" + path("list"), "y"}),
            (std::vector<std::string>{"quib", "x", "first", path("a.dat"), path("b.dat"), "last", "y"}));
  // A pattern that matches nothing, and a response file that is not there,
  // stay as they were typed.
  EXPECT_EQ(expanded({"quib", path("*.none"), "@" + path("nolist"), path("a.da?")}),
            (std::vector<std::string>{"quib", path("*.none"), "@" + path("nolist"), path("a.dat")}));
  EXPECT_EQ(expanded({"quib"}), std::vector<std::string>{"quib"});
}

}  // namespace
