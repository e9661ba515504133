// File names that hold terminal sequences, line ends or bytes that are not
// UTF-8: every text that shows them shows their visible form, and none of
// their bytes reaches the terminal raw.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "programs.h"
#include "pty_screen.h"
#include "screen_keys.h"
#include "temp_folder.h"

namespace screen {
namespace {

constexpr int kModeRow = 22;

struct HostileName {
  const char* label;
  std::string name;   // the bytes of the file name
  std::string shown;  // how every message shows it
};

const HostileName kNames[] = {
    {"title", "\x1b]0;pwned\x07", "^[]0;pwned^G"},
    {"erase", "\x1b[2J", "^[[2J"},
    {"line feed", "a\nb", "a^Jb"},
    {"not UTF-8", "\xff\xfe", "\\xFF\\xFE"},
};

// The keys that type a name into a reply: a control byte as Ctl-Q and its
// letter (Ctl-Q [ is Esc), any other byte as itself.
std::string typed(const std::string& name) {
  std::string keys;
  for (char c : name) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b < 0x20) {
      keys += '\x11';
      keys += static_cast<char>(b + 0x40);
    } else {
      keys += c;
    }
  }
  return keys;
}

class NamesTest : public testing::TestWithParam<Program> {
 protected:
  // The screen as it should stay: the data row, one mode line, nothing else.
  void expect_screen_intact(const PtyScreen& s, const char* after) {
    SCOPED_TRACE(after);
    EXPECT_EQ(s.row_trimmed(0).substr(0, 16), "          0: 41 ") << s.dump();
    for (int r = 1; r < kModeRow; ++r) EXPECT_EQ(s.row_trimmed(r), "") << "row " << r << "\n" << s.dump();
    EXPECT_EQ(s.row_text(kModeRow).rfind("QUIB", 0), 0u) << s.dump();
    EXPECT_EQ(s.title_changes(), 0);
  }
};

TEST_P(NamesTest, EveryTextShowsTheVisibleForm) {
  for (const HostileName& n : kNames) {
    SCOPED_TRACE(n.label);
    TempFolder dir;
    ASSERT_TRUE(dir.ok());
    dir.put(n.name, "AB");
    Options o;
    o.cwd = dir.dir();
    o.args = {n.name};
    PtyScreen s;
    ASSERT_TRUE(s.start_and_wait(GetParam().path, o));

    // Reading at start-up, and the mode line.
    EXPECT_NE(s.output().find("reading <" + n.shown + ">"), std::string::npos) << printable(s.output());
    EXPECT_NE(s.row_text(kModeRow).find("File: " + n.shown), std::string::npos) << s.dump();
    expect_screen_intact(s, "start-up");

    ASSERT_TRUE(s.keys(key("show-position")));
    EXPECT_EQ(s.echo_line().substr(s.echo_line().size() - n.shown.size() - 8), "File: <" + n.shown + ">")
        << s.dump();
    expect_screen_intact(s, "show-position");

    // Writing, with the back-up before it.
    ASSERT_TRUE(s.keys("c"));
    ASSERT_TRUE(s.keys(key("file-save")));
    EXPECT_NE(s.output().find("writing <" + n.shown + ">"), std::string::npos) << printable(s.output());
    EXPECT_NE(s.output().find("Back-up of " + n.shown + " to " + n.shown + "~"), std::string::npos)
        << printable(s.output());
    EXPECT_EQ(dir.get(n.name), "\xc1" "B");
    EXPECT_EQ(dir.get(n.name + "~"), "AB");
    ASSERT_TRUE(s.keys("\x06"));  // a key clears the message
    EXPECT_EQ(s.row_trimmed(0).substr(0, 16), "          0: C1 ") << s.dump();

    // The reply of a prompt, as it is typed.
    ASSERT_TRUE(s.keys(key("file-write") + typed(n.name)));
    EXPECT_EQ(s.echo_line(), "Write file: " + n.shown) << s.dump();
    ASSERT_TRUE(s.keys("\x07"));

    // The buffer list: the name and the file name on its row.
    ASSERT_TRUE(s.keys(key("buffers-display")));
    EXPECT_TRUE(s.screen_contains(n.shown + "  ")) << s.dump();
    EXPECT_EQ(s.title_changes(), 0);
    ASSERT_TRUE(s.keys(key("window-single")));

    // The name never went out as it is (the screen clear that the program
    // sends itself may hold the same bytes, so the texts around it are looked for).
    for (const char* before : {"<", "of ", "to ", "File: ", "Write file: "})
      EXPECT_EQ(s.output().find(before + n.name), std::string::npos) << before << printable(s.output());
    EXPECT_EQ(s.title_changes(), 0);
    ASSERT_TRUE(s.send("\x15\x03"));  // quit-no-save, no question
    EXPECT_TRUE(s.exits_with(0)) << s.dump();
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, NamesTest, testing::ValuesIn(kPrograms), program_name);

}  // namespace
}  // namespace screen
