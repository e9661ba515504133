// Buffers read from files whose blocks refer to stretches of the mapped
// file: every byte operation on them gives the bytes of the same operation
// on a buffer of ordinary blocks, the file itself is never written, and the
// mapping goes with the last block on it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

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

class StretchTest : public TerminalTest, protected FolderFiles {
 protected:
  void SetUp() override {
    TerminalTest::SetUp();
    ASSERT_TRUE(folder_.ok());
    main_ = make_buffer("main");
    window_ = open_window(main_);
    file_map_least = 1;
    file_stretch_most = 1000;
  }
  void TearDown() override {
    data_world_free();
    TerminalTest::TearDown();
  }
  // Reads a file of n bytes into main_ as stretches.
  Bytes read_mapped(size_t n) {
    Bytes data = file_bytes(n);
    put("f", data);
    EXPECT_EQ(read_whole("f"), 1);
    EXPECT_GT(stretch_count(main_), 0);
    return data;
  }

  BUFFER* main_ = nullptr;
  WINDOW* window_ = nullptr;
};

TEST_F(StretchTest, OverwriteGivesTheBytesMemoryOfTheirOwn) {
  Bytes want = read_mapped(4500);
  put_cursor(window_, 0);
  overwrite_bytes(1, 0x7A);
  want[0] = 0x7A;
  put_cursor(window_, 2500);
  overwrite_bytes(3, 0x11);
  for (int i = 0; i < 3; ++i) want[2500 + i] = 0x11;
  EXPECT_EQ(bytes_of(main_), want);
  EXPECT_EQ(get("f"), file_bytes(4500));
  EXPECT_TRUE(data_ok());
}

}  // namespace
