// The example binding file that is installed with the programs loads
// through the program's own reader and binds what its comments say.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "core_fixture.h"
#include "data/data.h"
#include "data_fixture.h"
#include "windows/window.h"

namespace {

// doc/ sits two floors above this file, tests/unit/.
const std::string kExample =
    (std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "doc" / "example.quibrc").string();

class ExampleBindingFileTest : public DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    core_test_setup();
    open_window(make_buffer("main", {1, 2, 3}), hex_byte_layout());
    insert_mode = 1;
  }
  void TearDown() override {
    insert_mode = 1;
    DataTest::TearDown();
  }
};

const char* bound(keycode_t key) { return binding_table[key] ? binding_table[key]->command_name : ""; }

// Every line that is not a comment or blank is one the reader acts on: a
// known command, a key name and a code inside the binding table. The reader
// skips anything else silently, so a slip in the file would go unnoticed.
TEST_F(ExampleBindingFileTest, EveryLineIsUnderstood) {
  std::ifstream in(kExample, std::ios::binary);
  ASSERT_TRUE(in) << kExample;
  std::string line;
  int active = 0;
  while (std::getline(in, line)) {
    EXPECT_LE(line.size(), 78u) << line;
    if (line.empty() || line[0] == '#') continue;
    char first[68], second[68];
    unsigned code = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "%67s %67s %x", first, second, &code), 3) << line;
    EXPECT_GT(code, 0u) << line;
    EXPECT_LT(code, static_cast<unsigned>(BINDING_SLOTS)) << line;
    const bool runs_command = std::string(first) == "extended-command" && second[0] > 'Z';
    EXPECT_NE(find_command(runs_command ? second : first), nullptr) << line;
    ++active;
  }
  EXPECT_GT(active, 0);
}

TEST_F(ExampleBindingFileTest, LoadsAndBindsWhatItSays) {
  ASSERT_EQ(std::string(bound(0x141)), "display-byte-shift");  // only named in a comment
  load_binding_file(kExample.c_str());

  EXPECT_STREQ(bound(0x441), "display-ascii");    // Ctl-X,A
  EXPECT_STREQ(bound(0x444), "display-decimal");  // Ctl-X,D
  EXPECT_STREQ(bound(0x448), "display-hex");      // Ctl-X,H
  EXPECT_STREQ(bound(0x44F), "display-octal");    // Ctl-X,O
  EXPECT_STREQ(bound(0x23D), "show-position");    // Esc,=
  EXPECT_STREQ(bound(0xC44), "quit-no-save");     // F10
  EXPECT_STREQ(bound(0xC85), "search-back");      // F11
  EXPECT_STREQ(bound(0xC86), "window-split");     // F12
  for (const char* name : {"display-ascii", "display-hex", "quit-no-save", "window-split"})
    EXPECT_TRUE(find_command(name)->command_flags & CF_USER_BOUND) << name;

  // The commented-out rebinding stays a comment; the defaults are kept.
  EXPECT_STREQ(bound(0x141), "display-byte-shift");
  EXPECT_STREQ(bound(0x43D), "show-position");  // Ctl-X,=
  EXPECT_STREQ(bound(0x543), "quit-no-save");   // Ctl-X,Ctl-C

  // The last line runs insert-toggle: typing overwrites from now on.
  EXPECT_EQ(insert_mode, 0);
  EXPECT_EQ(echo_line_text(), "");
}

}  // namespace
