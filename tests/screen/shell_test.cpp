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

namespace screen {
namespace {

namespace fs = std::filesystem;

constexpr const char* kShell = "\x18" "c";  // Ctl-X,C

// A folder of its own for the interpreter script and what it leaves behind.
class ScriptDir {
 public:
  ScriptDir() {
    char name[] = "/tmp/quib-shell-XXXXXX";
    if (mkdtemp(name) != nullptr) path_ = name;
  }
  ~ScriptDir() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  void script(const std::string& name, const std::string& body) const {
    std::ofstream(file(name)) << "#!/bin/sh\n" << body;
    chmod(file(name).c_str(), 0755);
  }
  std::string read(const std::string& name) const {
    std::ifstream in(file(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  std::string path_;
};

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
  ScriptDir dir;
  ASSERT_FALSE(dir.path().empty());
  dir.script("shell",
             "{ echo \"args=$#\"; echo \"env=$QUIB_TEST_MARK\"; grep '^SigIgn' /proc/$$/status; } > \"$MARKER\"\n"
             "printf 'shell ready\\n'\n"
             "read line\n"
             "echo \"line=$line\" >> \"$MARKER\"\n");
  Options o;
  o.env = {{"SHELL", dir.file("shell")}, {"MARKER", dir.file("marker")}, {"QUIB_TEST_MARK", "inherited"}};
  PtyScreen s;
  ASSERT_TRUE(s.start_and_wait(GetParam().path, o));
  ASSERT_TRUE(s.keys("12ab"));
  const std::vector<std::string> before = screen_rows(s);

  ASSERT_TRUE(s.send(kShell));
  ASSERT_TRUE(s.wait_for_text("shell ready")) << s.dump();
  // A line read in the terminal's ordinary mode: the Return ends it. The
  // hex digits would change the buffer if the editor saw them.
  ASSERT_TRUE(s.keys("abc\r"));

  std::string marker = dir.read("marker");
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
  ScriptDir dir;
  Options o;
  o.env = {{"SHELL", dir.file("no-such-shell")}};
  PtyScreen s;
  ASSERT_TRUE(s.start_and_wait(GetParam().path, o));
  ASSERT_TRUE(s.keys("12"));
  const std::vector<std::string> before = screen_rows(s);
  s.mark();
  ASSERT_TRUE(s.keys(kShell));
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
  ScriptDir dir;
  Options o;
  o.cwd = dir.path();
  o.env = {{"PS1", "quib-test-prompt$ "}};  // SHELL is not passed on by the harness
  PtyScreen s;
  ASSERT_TRUE(s.start_and_wait(GetParam().path, o));
  ASSERT_TRUE(s.send(kShell));
  ASSERT_TRUE(s.wait_for_text("quib-test-prompt$")) << s.dump();
  ASSERT_TRUE(s.keys("echo $((6 * 7)) > answer; exit\r"));
  EXPECT_EQ(dir.read("answer"), "42\n");
  EXPECT_EQ(s.echo_line(), "");
  EXPECT_NE(s.row_text(22).find("main"), std::string::npos) << s.dump();
  quit(s);
}

INSTANTIATE_TEST_SUITE_P(Programs, ShellTest, testing::ValuesIn(kPrograms), program_name);

}  // namespace
}  // namespace screen
