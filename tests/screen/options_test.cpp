// The command line: options are handled before the terminal is touched.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "programs.h"

namespace screen {
namespace {

// A status of -1 stands for a run that gave no exit status at all, so it can't be mistaken for an
// exit with 0, 1 or 2.
struct Outcome {
  int status = -1;
  std::string out, err;
};

// Runs the program with stdin from /dev/null and both outputs to files.
Outcome run_plain(const Program& p, const std::string& args) {
  char dir[] = "/tmp/quib-options-XXXXXX";
  std::string d = mkdtemp(dir);
  // Only the path is quoted: the shell splits and expands args, so a caller has to quote whatever
  // must stay one word. With these redirections none of the program's descriptors 0 to 2 is a
  // terminal.
  std::string cmd = std::string("'") + p.path + "' " + args + " </dev/null >" + d + "/out 2>" + d + "/err";
  Outcome r;
  int raw = std::system(cmd.c_str());
  // system() returns a wait status, not the exit status: an exit with 2 arrives as 0x200 and is
  // unpacked here.
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  auto slurp = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  r.out = slurp(d + "/out");
  r.err = slurp(d + "/err");
  std::system(("rm -rf '" + d + "'").c_str());
  return r;
}

class OptionsTest : public testing::TestWithParam<Program> {};

TEST_P(OptionsTest, HelpAndVersionPrintAndExit) {
  for (const char* opt : {"-h", "--help"}) {
    Outcome r = run_plain(GetParam(), opt);
    EXPECT_EQ(r.status, 0) << opt;
    EXPECT_NE(r.out.find("Usage:"), std::string::npos) << opt;
    EXPECT_NE(r.out.find("F1"), std::string::npos) << opt;
    EXPECT_NE(r.out.find("Ctl-C"), std::string::npos) << opt;
    EXPECT_EQ(r.err, "") << opt;
  }
  Outcome v = run_plain(GetParam(), "--version");
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.out, "QUIB, Ver 1.40,  March 31, 1993\n");
}

TEST_P(OptionsTest, UnknownOptionIsAnError) {
  Outcome r = run_plain(GetParam(), "--frobnicate");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("--frobnicate"), std::string::npos);
  EXPECT_NE(r.err.find("Usage:"), std::string::npos);
}

TEST_P(OptionsTest, NoTerminalIsRefusedBeforeTouchingIt) {
  Outcome r = run_plain(GetParam(), "somefile");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");  // no screen bytes at all
  EXPECT_NE(r.err.find("terminal"), std::string::npos);
  // The first line end has to be the last byte. Empty text would pass this as well, with npos on
  // both sides, but the expectation before it rules that out.
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1);  // one line
}

TEST_P(OptionsTest, DoubleDashOpensAFileNamedLikeAnOption) {
  char dir[] = "/tmp/quib-dashdash-XXXXXX";
  std::string d = mkdtemp(dir);
  // The temporary stream is closed at the end of this statement, so both bytes are in the file
  // before the program starts. They show as 41 42 in the data row.
  std::ofstream(d + "/-x", std::ios::binary) << "AB";
  PtyScreen s;
  Options o;
  o.cwd = d;
  o.args = {"--", "-x"};
  ASSERT_TRUE(s.start_and_wait(GetParam().path, o));
  EXPECT_NE(s.row_text(0).find("41 42"), std::string::npos) << s.dump();
  EXPECT_NE(s.row_text(22).find(" -x "), std::string::npos) << s.dump();
  ASSERT_TRUE(s.send("\x03"));
  EXPECT_TRUE(s.exits_with(0));
  std::system(("rm -rf '" + d + "'").c_str());
}

INSTANTIATE_TEST_SUITE_P(Programs, OptionsTest, testing::ValuesIn(kPrograms), program_name);

}  // namespace
}  // namespace screen
