// Addresses past 32 bits on a real terminal: a sparse file of 5 GiB with
// bytes on both sides of 2^32, a range of it read, moved through, changed
// and written back, in HEX, OCTAL and DECIMAL windows; quib16, whose
// addresses stay 32 bits, reading a file larger than its buffers can hold.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "programs.h"
#include "pty_screen.h"
#include "screen_keys.h"
#include "temp_folder.h"

namespace screen {
namespace {

constexpr off_t k4G = off_t{1} << 32;
constexpr off_t kBigSize = off_t{5} << 30;

// A file of `size` bytes that takes no room but the given bytes.
testing::AssertionResult make_sparse(const std::string& name, off_t size,
                                     const std::vector<std::pair<off_t, uint8_t>>& bytes) {
  const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return testing::AssertionFailure() << "cannot make " << name;
  bool ok = ftruncate(fd, size) == 0;
  for (const auto& [at, byte] : bytes) ok = ok && pwrite(fd, &byte, 1, at) == 1;
  ::close(fd);
  if (!ok) return testing::AssertionFailure() << "cannot fill " << name;
  return testing::AssertionSuccess();
}

// The byte of the file at `at`, as the disk has it; -1 when there is none.
int byte_on_disk(const std::string& name, off_t at) {
  const int fd = ::open(name.c_str(), O_RDONLY);
  if (fd < 0) return -1;
  uint8_t b = 0;
  const ssize_t n = pread(fd, &b, 1, at);
  ::close(fd);
  return n == 1 ? b : -1;
}

class AddressesTest : public testing::TestWithParam<Program> {
 protected:
  void SetUp() override { ASSERT_TRUE(f_.ok()); }

  bool quib16() const { return std::string(GetParam().name) == "quib16"; }
  testing::AssertionResult start(std::vector<std::string> args, int timeout_ms = kDefaultTimeoutMs) {
    Options o;
    o.cols = 132;  // the longest messages here pass 80 columns
    o.cwd = f_.dir();
    o.args = std::move(args);
    return s_.start_and_wait(GetParam().path, o, timeout_ms);
  }
  std::string position() {
    EXPECT_TRUE(s_.keys(key("show-position")));
    return s_.echo_line();
  }
  // The data row of the window that begins with `prefix`, or "" with the
  // screen when none does.
  std::string row_beginning(const std::string& prefix) const {
    for (int r = 0; r < s_.rows() - 2; ++r)
      if (s_.row_text(r).compare(0, prefix.size(), prefix) == 0) return s_.row_trimmed(r);
    return "no row begins with \"" + prefix + "\"\n" + s_.dump();
  }
  testing::AssertionResult go_to(const std::string& address) {
    return s_.keys(key("move-to-byte") + address + kReturn);
  }
  testing::AssertionResult quit() { return s_.quit_discarding(); }

  TempFolder f_;
  PtyScreen s_;
};

// The range of 0x200 bytes around 2^32 is read into a buffer that begins at
// address 0; buffer-set-file-name puts it at the file's own addresses, where
// move-to-byte reaches 2^32, show-position tells the numbers whole, a digit
// typed there changes that byte, and file-write puts the range back where it
// came from. The rows and the position in octal and decimal; a base at 2^40
// widens the octal and decimal address columns.
TEST_P(AddressesTest, RangePast32BitsOfASparseFile) {
  if (quib16()) GTEST_SKIP() << "quib16's addresses are 32 bits";
  const std::string big = f_.path("big");
  ASSERT_TRUE(make_sparse(big, kBigSize, {{0, 0xA0}, {k4G - 1, 0x11}, {k4G, 0x22}, {kBigSize - 1, 0x33}}));
  struct stat before;
  ASSERT_EQ(stat(big.c_str(), &before), 0);
  ASSERT_TRUE(start({}));

  ASSERT_TRUE(s_.keys(key("file-read") + "big 0FFFFFF00 +200" + kReturn));
  EXPECT_EQ(position(), "Cursor: 0, No Mark, Buffer Size: 200, File Size: 140000000, File: <>");
  ASSERT_TRUE(s_.keys(key("buffer-set-file-name") + "big 0FFFFFF00" + kReturn));
  ASSERT_TRUE(go_to("100000000"));
  EXPECT_EQ(row_beginning("  100000000:"),
            "  100000000: 22 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00  \"...............");
  EXPECT_EQ(row_beginning("   FFFFFFF0:").substr(0, 61),
            "   FFFFFFF0: 00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 11");
  EXPECT_EQ(position(), "Cursor: 100000000, No Mark, Buffer Size: 100000100, File Size: 140000000, File: <big>");

  ASSERT_TRUE(s_.keys("44"));
  EXPECT_EQ(row_beginning("  100000000:").substr(0, 15), "  100000000: 44");
  ASSERT_TRUE(s_.keys(key("file-write") + "big 0FFFFFF00 100000100" + kReturn));
  EXPECT_EQ(s_.echo_line(), "Wrote 200 bytes, Hit Ctl-G to quit.");
  struct stat after;
  ASSERT_EQ(stat(big.c_str(), &after), 0);
  EXPECT_EQ(after.st_size, kBigSize);
  EXPECT_EQ(byte_on_disk(big, 0), 0xA0);
  EXPECT_EQ(byte_on_disk(big, k4G - 1), 0x11);
  EXPECT_EQ(byte_on_disk(big, k4G), 0x44);
  EXPECT_EQ(byte_on_disk(big, k4G + 1), 0x00);
  EXPECT_EQ(byte_on_disk(big, kBigSize - 1), 0x33);

  // 2^32 is 40000000000 in octal and 4294967296 in decimal: 11 digits, the
  // column as it always was.
  ASSERT_TRUE(s_.keys(key("display-octal")));
  EXPECT_EQ(row_beginning("40000000000:").substr(0, 20), "40000000000: 104 000");
  EXPECT_EQ(row_beginning("37777777760:").substr(0, 80),
            "37777777760: 000 000 000 000 000 000 000 000  000 000 000 000 000 000 000 021");
  // The cursor went on by the byte typed; the write left the file size at
  // the bytes it wrote.
  EXPECT_EQ(position(), "Cursor: 40000000001, No Mark, Buffer Size: 40000000400, File Size: 1000, File: <big>");
  ASSERT_TRUE(s_.keys(key("display-decimal")));
  EXPECT_EQ(row_beginning(" 4294967296:").substr(0, 20), " 4294967296: 068 000");
  EXPECT_EQ(position(), "Cursor: 4294967297, No Mark, Buffer Size: 4294967552, File Size: 512, File: <big>");

  // At 2^40 the decimal addresses have 13 digits and the octal ones 14: the
  // columns widen and the units move right.
  ASSERT_TRUE(s_.keys(key("buffer-set-file-name") + "other 1099511627776" + kReturn));
  ASSERT_TRUE(go_to("1099511628032"));
  EXPECT_EQ(row_beginning("1099511628032:").substr(0, 22), "1099511628032: 068 000");
  ASSERT_TRUE(s_.keys(key("display-octal")));
  EXPECT_EQ(row_beginning("20000000000400:").substr(0, 23), "20000000000400: 104 000");
  EXPECT_EQ(row_beginning("20000000000360:").substr(0, 80),
            "20000000000360: 000 000 000 000 000 000 000 000  000 000 000 000 000 000 000 021");
  EXPECT_EQ(s_.cursor().second, 16);
  EXPECT_TRUE(quit());
}

// The whole sparse file read into one buffer: every address of it is
// reached, and file-save writes the change at 2^32 into it, its holes kept.
TEST_P(AddressesTest, WholeSparseFileOf5GiB) {
  if (quib16()) GTEST_SKIP() << "quib16's addresses are 32 bits";
  const std::string big = f_.path("big");
  ASSERT_TRUE(make_sparse(big, kBigSize, {{0, 0xA0}, {k4G - 1, 0x11}, {k4G, 0x22}, {kBigSize - 1, 0x33}}));
  ASSERT_TRUE(start({"big"}, 600000));
  EXPECT_EQ(s_.echo_line(), "Read 140000000 bytes, Hit Ctl-G to quit.");
  EXPECT_EQ(row_beginning("          0:").substr(0, 15), "          0: A0");

  ASSERT_TRUE(go_to("FFFFFFFF"));
  EXPECT_EQ(row_beginning("   FFFFFFF0:").substr(0, 61),
            "   FFFFFFF0: 00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 11");
  EXPECT_EQ(position(), "Cursor: FFFFFFFF, No Mark, Buffer Size: 140000000, File Size: 140000000, File: <big>");
  ASSERT_TRUE(go_to("100000000"));
  EXPECT_EQ(row_beginning("  100000000:").substr(0, 15), "  100000000: 22");
  ASSERT_TRUE(s_.keys("44"));
  ASSERT_TRUE(go_to("13FFFFFFF"));
  EXPECT_EQ(row_beginning("  13FFFFFF0:").substr(0, 61),
            "  13FFFFFF0: 00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 33");
  ASSERT_TRUE(s_.keys(key("display-octal")));
  EXPECT_EQ(row_beginning("47777777760:").substr(0, 80),
            "47777777760: 000 000 000 000 000 000 000 000  000 000 000 000 000 000 000 063");
  ASSERT_TRUE(s_.keys(key("display-decimal")));
  EXPECT_EQ(row_beginning(" 5368709104:").substr(0, 80),
            " 5368709104: 000 000 000 000 000 000 000 000  000 000 000 000 000 000 000 051");

  ASSERT_TRUE(s_.keys(key("file-save"), 600000));
  EXPECT_EQ(s_.echo_line(), "Wrote 5368709120 bytes, Hit Ctl-G to quit.");
  EXPECT_EQ(byte_on_disk(big, 0), 0xA0);
  EXPECT_EQ(byte_on_disk(big, k4G - 1), 0x11);
  EXPECT_EQ(byte_on_disk(big, k4G), 0x44);
  EXPECT_EQ(byte_on_disk(big, kBigSize - 1), 0x33);
  struct stat st;
  ASSERT_EQ(stat(big.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, static_cast<off_t>(kBigSize));
  EXPECT_LT(st.st_blocks * 512, 1 << 20) << "the holes were written out";
  EXPECT_TRUE(quit());
}

INSTANTIATE_TEST_SUITE_P(Programs, AddressesTest, testing::ValuesIn(kPrograms), program_name);

}  // namespace
}  // namespace screen
