// The shell escape on a real terminal: the interpreter runs on the editor's
// terminal in its ordinary mode, and the editor takes the screen back.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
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


std::vector<std::string> screen_rows(const PtyScreen& s) {
  std::vector<std::string> rows;
  for (int r = 0; r < s.rows(); ++r) rows.push_back(s.row_text(r));
  return rows;
}

// The signals ignored by a process, from its /proc status line "SigIgn:\t<hex>".
unsigned long ignored_mask(const std::string& marker) {
  size_t at = marker.find("SigIgn:");
  if (at == std::string::npos) return ~0ul;
  return std::stoul(marker.substr(at + 7), nullptr, 16);
}

void quit(PtyScreen& s) {
  ASSERT_TRUE(s.send("\x15\x03"));  // Ctl-U Ctl-C: quit-no-save without a question
  EXPECT_TRUE(s.exits_with(0)) << s.dump();
}

class ShellTest : public testing::TestWithParam<Program> {};

TEST_P(ShellTest, RunsTheShellOnTheTerminalAndRedrawsAfterwards) {
  TempFolder dir;
  ASSERT_FALSE(dir.dir().empty());
  dir.script("shell",
             "{ echo \"args=$#\"; echo \"env=$QUIB_TEST_MARK\"; grep '^SigIgn' /proc/$$/status; } > \"$MARKER\"\n"
             "printf 'shell ready\\n'\n"
             "read line\n"
             "echo \"line=$line\" >> \"$MARKER\"\n");
  Options o;
  o.env = {{"SHELL", dir.path("shell")}, {"MARKER", dir.path("marker")}, {"QUIB_TEST_MARK", "inherited"}};
  PtyScreen s;
  ASSERT_TRUE(s.start_and_wait(GetParam().path, o));
  ASSERT_TRUE(s.keys("12ab"));
  const std::vector<std::string> before = screen_rows(s);

  ASSERT_TRUE(s.send(key("spawn-shell")));
  ASSERT_TRUE(s.wait_for_text("shell ready")) << s.dump();
  // A line read in the terminal's ordinary mode: the Return ends it. The
  // hex digits would change the buffer if the editor saw them.
  ASSERT_TRUE(s.keys("abc\r"));

  std::string marker = dir.get("marker");
  EXPECT_NE(marker.find("args=0\n"), std::string::npos) << marker;
  EXPECT_NE(marker.find("env=inherited\n"), std::string::npos) << marker;
  EXPECT_NE(marker.find("line=abc\n"), std::string::npos) << marker;
  // Ctl-C and Ctl-\ work in the shell, whatever the editor does with them.
  EXPECT_EQ(ignored_mask(marker) & ((1ul << (SIGINT - 1)) | (1ul << (SIGQUIT - 1))), 0ul) << marker;

  EXPECT_EQ(screen_rows(s), before) << s.dump();
  EXPECT_EQ(s.echo_line(), "");

  // The keyboard is the editor's again: one digit is one key.
  ASSERT_TRUE(s.keys("5"));
  EXPECT_NE(s.row_text(0).find("12 AB 50"), std::string::npos) << s.dump();
  quit(s);
}

TEST_P(ShellTest, AnInterpreterThatCannotStartOnlyRedraws) {
  TempFolder dir;
  Options o;
  o.env = {{"SHELL", dir.path("no-such-shell")}};
  PtyScreen s;
  ASSERT_TRUE(s.start_and_wait(GetParam().path, o));
  ASSERT_TRUE(s.keys("12"));
  const std::vector<std::string> before = screen_rows(s);
  s.mark();
  ASSERT_TRUE(s.keys(key("spawn-shell")));
  EXPECT_EQ(screen_rows(s), before) << s.dump();
  EXPECT_EQ(s.echo_line(), "");
  // The screen was cleared and drawn again from scratch.
  const std::string clear = termcap_string("xterm-256color", "cl");
  ASSERT_FALSE(clear.empty());
  EXPECT_NE(s.output_since_mark().find(clear), std::string::npos) << printable(s.output_since_mark());
  ASSERT_TRUE(s.keys("3"));
  EXPECT_NE(s.row_text(0).find("12 30"), std::string::npos) << s.dump();
  quit(s);
}

TEST_P(ShellTest, WithoutShellSetTheSystemShellRuns) {
  TempFolder dir;
  Options o;
  o.cwd = dir.dir();
  o.env = {{"PS1", "quib-test-prompt$ "}};  // SHELL is not passed on by the harness
  PtyScreen s;
  ASSERT_TRUE(s.start_and_wait(GetParam().path, o));
  ASSERT_TRUE(s.send(key("spawn-shell")));
  ASSERT_TRUE(s.wait_for_text("quib-test-prompt$")) << s.dump();
  ASSERT_TRUE(s.keys("echo $((6 * 7)) > answer; exit\r"));
  EXPECT_EQ(dir.get("answer"), "42\n");
  EXPECT_EQ(s.echo_line(), "");
  EXPECT_NE(s.row_text(22).find("main"), std::string::npos) << s.dump();
  quit(s);
}

INSTANTIATE_TEST_SUITE_P(Programs, ShellTest, testing::ValuesIn(kPrograms), program_name);

}  // namespace
}  // namespace screen
