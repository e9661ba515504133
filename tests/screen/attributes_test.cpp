// Character attributes as the terminal shows them: mode lines in standout
// and nothing else marked by them, and a terminal whose description has no
// bold, underline or reverse shows every screen's text as the one that has.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "programs.h"
#include "pty_screen.h"
#include "screen_keys.h"

namespace screen {
namespace {

constexpr int kModeRow = 22;
constexpr int kEchoRow = 23;

// What the rows read after the same keys: text and attributes, and the cursor.
struct Seen {
  std::vector<std::string> text;
  std::vector<std::string> attributes;
  std::pair<int, int> cursor;
  std::string dump;
};

class AttributesTest : public testing::TestWithParam<Program> {
 protected:
  void SetUp() override {
    char name[] = "/tmp/quib-attributes-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
    std::string bytes;
    for (int i = 0; i < 0x60; ++i) bytes += static_cast<char>(0x20 + i);
    std::ofstream(dir_ + "/data.bin", std::ios::binary) << bytes;
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // A mark, three moves and a typed digit: after them the screen has a
  // region, a changed byte and the cursor's character, all of which a
  // terminal with attributes may mark.
  void run(Options o, Seen* seen) {
    o.cwd = dir_;
    o.args = {"data.bin"};
    PtyScreen s;
    ASSERT_TRUE(s.start_and_wait(GetParam().path, o));
    ASSERT_TRUE(s.keys(key("mark-set")));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(s.keys(key("move-forw-char")));
    ASSERT_TRUE(s.keys("7"));
    for (int r = 0; r < s.rows(); ++r) {
      seen->text.push_back(s.row_text(r));
      seen->attributes.push_back(s.row_attributes(r));
    }
    seen->cursor = s.cursor();
    seen->dump = s.dump();
    ASSERT_TRUE(s.send("\x15\x03"));  // Ctl-U Ctl-C: no question about changes
    EXPECT_TRUE(s.exits_with(0));
  }

  std::string dir_;
};

TEST_P(AttributesTest, TerminalWithoutThemShowsTheSameTextUnmarked) {
  Seen marked, plain;
  Options xterm;
  xterm.term = "xterm-256color";
  ASSERT_NO_FATAL_FAILURE(run(xterm, &marked));
  Options without;
  ASSERT_TRUE(use_terminal_without_attributes(&without));
  ASSERT_NO_FATAL_FAILURE(run(without, &plain));

  ASSERT_EQ(plain.text.size(), marked.text.size());
  const std::string standout(80, '4'), none(80, '.');
  EXPECT_EQ(marked.text[kModeRow].substr(0, 5), "QUIB ") << marked.dump;
  for (size_t r = 0; r < plain.text.size(); ++r) {
    SCOPED_TRACE(testing::Message() << "row " << r);
    EXPECT_EQ(plain.text[r], marked.text[r]) << plain.dump << marked.dump;
    EXPECT_EQ(plain.attributes[r], static_cast<int>(r) == kModeRow ? standout : none) << plain.dump;
  }
  EXPECT_EQ(plain.cursor, marked.cursor);
  // Mode lines keep their standout and the echo line its plain cells on
  // the terminal that has attributes as well.
  EXPECT_EQ(marked.attributes[kModeRow], standout);
  EXPECT_EQ(marked.attributes[kEchoRow], none);
}

INSTANTIATE_TEST_SUITE_P(Programs, AttributesTest, testing::ValuesIn(kPrograms), program_name);

}  // namespace
}  // namespace screen
