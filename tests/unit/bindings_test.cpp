#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core_fixture.h"
#include "data/data.h"
#include "data_fixture.h"
#include "folder_files.h"
#include "windows/window.h"

namespace fs = std::filesystem;

namespace {

// A fresh HOME and working directory per test, with PATH left out so that
// nothing outside the test is found.
class BindingsTest : public DataTest, protected FolderFiles {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    core_test_setup();
    ASSERT_TRUE(folder_.ok());
    dir_ = folder_.dir();
    fs::create_directory(dir_ / "home");
    old_cwd_ = fs::current_path();
    fs::current_path(dir_);
    save_env("HOME", (dir_ / "home").c_str());
    save_env("PATH", nullptr);
    save_env("TERM", nullptr);
    save_env("INIT", nullptr);
    save_env("QUIB", nullptr);
  }
  void TearDown() override {
    for (auto it = env_.rbegin(); it != env_.rend(); ++it) {
      if (it->had)
        setenv(it->name.c_str(), it->value.c_str(), 1);
      else
        unsetenv(it->name.c_str());
    }
    fs::current_path(old_cwd_);
    DataTest::TearDown();
  }

  void save_env(const char* name, const char* value) {
    const char* old = std::getenv(name);
    env_.push_back({name, old ? old : "", old != nullptr});
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }

  void write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
  fs::path home() const { return dir_ / "home"; }

  // The help rows as text, trailing blanks cut.
  std::vector<std::string> help_rows() const {
    std::vector<std::string> rows;
    for (LINE* lp = list_buffer->b_header->l_next; lp != list_buffer->b_header; lp = lp->l_next) {
      std::string s(reinterpret_cast<const char*>(lp->l_data), lp->l_used);
      s.erase(s.find_last_not_of(' ') + 1);
      rows.push_back(s);
    }
    return rows;
  }

  struct Env {
    std::string name, value;
    bool had;
  };
  std::vector<Env> env_;
  fs::path dir_, old_cwd_;
};

const char* bound(keycode_t key) { return binding_table[key] ? binding_table[key]->command_name : ""; }

TEST_F(BindingsTest, BindingLinesRebindKeys) {
  write(home() / "keys", "   display-hex                 Ctl-A             141\n");
  load_binding_file("keys");
  EXPECT_STREQ(bound(ctl('A')), "display-hex");
  EXPECT_TRUE(find_command("display-hex")->command_flags & CF_USER_BOUND);
  EXPECT_EQ(find_command("display-hex")->binding_count, 2);
  EXPECT_EQ(find_command("display-byte-shift")->binding_count, 0);
}

TEST_F(BindingsTest, LinesThatDoNothing) {
  write("keys",
        "#  display-hex   Ctl-A   141\n"       // a comment
        "   display-hex   Ctl-A   0\n"         // key code 0
        "   no-such-command   Ctl-A   141\n"   // unknown name: skipped silently
        "   display-hex   Ctl-A\n"             // no code
        "\n"
        "   display-hex   Ctl-A   1000\n"      // outside the binding table
        "   display-hex   Ctl-A   141");       // no newline at the end
  load_binding_file("keys");
  EXPECT_STREQ(bound(ctl('A')), "display-byte-shift");
  EXPECT_FALSE(find_command("display-hex")->command_flags & CF_USER_BOUND);
  EXPECT_EQ(echo_line_text(), "");
}

TEST_F(BindingsTest, CommasInKeyNamesAndLaterLinesWin) {
  write("keys",
        "   display-hex   Ctl-X,Ctl-A   541\n"
        "   display-octal   Ctl-X,Ctl-A   541\n");
  load_binding_file("keys");
  EXPECT_STREQ(bound(ctlx(ctl('A'))), "display-octal");
  EXPECT_EQ(find_command("insert-toggle")->binding_count, 1);  // Insert still has it
  EXPECT_EQ(find_command("display-hex")->binding_count, 1);
}

// The file is read in pieces of 64 KiB: a line that runs over the end of
// a piece, and one with a comma there, are read whole.
TEST_F(BindingsTest, LinesAcrossTheReadingPieces) {
  const std::string filler = "# " + std::string(97, '-') + "\n";  // 100 bytes
  std::string text;
  while (text.size() < 65536 - 20) text += filler;
  text.resize(65536 - 20, '#');
  text += "\n   display-hex   Ctl-A   141\n";  // the piece ends inside it
  while (text.size() % 65536 != 65536 - 14) text += '\n';
  text += "   display-octal   Ctl-X,Ctl-A   541\n";  // the comma comes after the end
  write("keys", text);
  load_binding_file("keys");
  EXPECT_STREQ(bound(ctl('A')), "display-hex");
  EXPECT_STREQ(bound(ctlx(ctl('A'))), "display-octal");
}

TEST_F(BindingsTest, ExtendedCommandLines) {
  // A command line runs its command with the code as argument; give the
  // record a probe so that nothing else happens.
  static int runs, seen_has_arg, seen_key;
  static arg_t seen_arg;
  runs = 0;
  COMMAND* rows = find_command("screen-rows");
  command_fn saved = rows->command_function;
  rows->command_function = [](int has_arg, arg_t arg, int key) -> int {
    ++runs;
    seen_has_arg = has_arg;
    seen_arg = arg;
    seen_key = key;
    return CMD_OK;
  };
  write("keys",
        "extended-command screen-rows 32\n"
        "extended-command Esc-Z 25A\n"
        "extended-command no-such-thing 1\n");
  load_binding_file("keys");
  rows->command_function = saved;
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(seen_has_arg, 1);
  EXPECT_EQ(seen_arg, 50);
  EXPECT_EQ(seen_key, KEY_NONE);
  EXPECT_STREQ(bound(esc('Z')), "extended-command");  // 'E' is no command name
  EXPECT_EQ(echo_line_text(), "ERROR: Unknown rc command:  no-such-thing");
}

TEST_F(BindingsTest, ExtendedCommandLinesMeetTheRefusalsOfTheirKeys) {
  // delete-forw-char changes the buffer and its size; a probe stands in for it.
  static int runs;
  COMMAND* deletion = find_command("delete-forw-char");
  command_fn saved = deletion->command_function;
  deletion->command_function = [](int, arg_t, int) -> int {
    ++runs;
    return CMD_OK;
  };
  write("keys", "extended-command delete-forw-char 1\n");
  const std::pair<uint8_t, const char*> cases[] = {
      {BF_READ_ONLY, "ERROR: Buffer can not be modified"},
      {BF_SIZE_LOCKED, "ERROR: Buffer size can not be changed"},
      {0, ""},
  };
  BUFFER* bp = make_buffer("viewed", {1, 2, 3});
  current_buffer = bp;
  for (const auto& [flags, message] : cases) {
    bp->b_flags = flags;
    runs = 0;
    echo_message("");
    load_binding_file("keys");
    EXPECT_EQ(runs, flags == 0 ? 1 : 0) << message;
    EXPECT_EQ(echo_line_text(), message);
  }
  deletion->command_function = saved;
}

TEST_F(BindingsTest, DefaultFileNamedAfterTheTerminal) {
  write(home() / ".quibrc", "   display-octal   Ctl-A   141\n");
  load_binding_file(nullptr);
  EXPECT_STREQ(bound(ctl('A')), "display-octal");

  core_test_setup();
  setenv("TERM", "vt100", 1);
  write(home() / ".quibrc.vt100", "   display-binary   Ctl-A   141\n");
  load_binding_file("");
  EXPECT_STREQ(bound(ctl('A')), "display-binary");
}

TEST_F(BindingsTest, HomeComesBeforeTheNameAndPath) {
  fs::create_directory("bin");
  write("bin/keys", "   display-float   Ctl-A   141\n");
  setenv("PATH", (dir_ / "bin").c_str(), 1);
  load_binding_file("keys");
  EXPECT_STREQ(bound(ctl('A')), "display-float");  // found along PATH

  write("keys", "   display-octal   Ctl-A   141\n");
  load_binding_file("keys");
  EXPECT_STREQ(bound(ctl('A')), "display-octal");  // the name itself before PATH

  write(home() / "keys", "   display-hex   Ctl-A   141\n");
  load_binding_file("keys");
  EXPECT_STREQ(bound(ctl('A')), "display-hex");  // HOME first
}

TEST_F(BindingsTest, RandomBytesAndLongLinesDoNoHarm) {
  std::mt19937 rng(12345);
  std::string junk;
  for (int i = 0; i < 20000; ++i) junk.push_back(static_cast<char>(rng() % 256));
  junk += std::string(500, 'x') + " " + std::string(300, 'y') + " 141\n";
  junk += "   display-hex " + std::string(200, 'k') + " 142\n";
  write("junk", junk);
  load_binding_file("junk");
  // Whatever the junk bound, every slot still points to a real command and
  // the counts add up.
  int slots = 0, counted = 0;
  for (COMMAND* cp : binding_table) slots += cp != nullptr;
  for (COMMAND* head : command_chains)
    for (COMMAND* cp = head; cp != nullptr; cp = cp->chain_next) counted += cp->binding_count;
  EXPECT_EQ(slots, counted);
}

// Only a regular file is read as bindings, whatever leads to it: a FIFO
// nobody writes to, a device without end, a link to one, a folder are
// refused with their name, at once.
TEST_F(BindingsTest, OnlyRegularFilesAreRead) {
  ASSERT_EQ(mkfifo("fifo", 0600), 0);
  fs::create_symlink("/dev/zero", "zero-link");
  fs::create_directory("folder");
  for (const char* name : {"fifo", "/dev/zero", "zero-link", "folder"}) {
    SCOPED_TRACE(name);
    echo_message("");
    EXPECT_FALSE(load_binding_file(name));
    EXPECT_EQ(echo_line_text(), std::string("ERROR: Not a regular file: ") + name);
  }
  // bindings-load keeps the refusal on the echo line instead of "ok".
  script_keys({'f', 'i', 'f', 'o', 0x0D});
  EXPECT_EQ(bindings_load(0, 1, ctlx('L')), CMD_FAIL);
  EXPECT_EQ(echo_line_text(), "ERROR: Not a regular file: fifo");
  // A link to a regular file is that file.
  write("keys", "   display-hex   Ctl-A   141\n");
  fs::create_symlink("keys", "keys-link");
  EXPECT_TRUE(load_binding_file("keys-link"));
  EXPECT_STREQ(bound(ctl('A')), "display-hex");
}

// A file that loads itself, confirmed at every prompt, is stopped eight
// deep; the whole nest is given up, and the message stays.
TEST_F(BindingsTest, NestedLoadsStopAtEightDeep) {
  write("self", "extended-command bindings-load 1\n   display-hex   Ctl-A   141\n");
  std::deque<int> keys;
  for (int i = 0; i < 8; ++i) keys.insert(keys.end(), {'s', 'e', 'l', 'f', 0x0D});
  script_keys(keys);
  EXPECT_FALSE(load_binding_file("self"));
  EXPECT_TRUE(script_empty());
  EXPECT_EQ(echo_line_text(), "ERROR: Binding files nested too deep: self");
  EXPECT_STREQ(bound(ctl('A')), "display-byte-shift");

  // After it, loading works as before.
  write("keys", "   display-octal   Ctl-A   141\n");
  EXPECT_TRUE(load_binding_file("keys"));
  EXPECT_STREQ(bound(ctl('A')), "display-octal");
}

// The start-up reads a file it found by searching the current folder or a
// list of folders only when it is the user's (or root's) and nobody else
// may change it; HOME's own, and a file QUIB names by its full path, are
// read as they are.
struct StartupCase {
  const char* name;
  const char* file;   // relative to the test folder
  const char* quib;   // QUIB's value, "@" standing for the test folder; null: unset
  bool on_path;       // the folder "bin" is on PATH
  mode_t mode;
  bool other_owner;   // owned by another user (needs root)
  const char* message;  // "" when the file is read
};

const StartupCase kStartupCases[] = {
    {"here_own", ".quibrc", nullptr, false, 0644, false, ""},
    {"here_group_writable", ".quibrc", nullptr, false, 0664, false,
     "ERROR: Group or others may write to it, skipped: .quibrc"},
    {"here_other_writable", ".quibrc", nullptr, false, 0646, false,
     "ERROR: Group or others may write to it, skipped: .quibrc"},
    {"here_other_owner", ".quibrc", nullptr, false, 0644, true, "ERROR: Not your own file, skipped: .quibrc"},
    {"startup_file_here", "quib.ini", nullptr, false, 0664, false,
     "ERROR: Group or others may write to it, skipped: quib.ini"},
    {"along_path", "bin/.quibrc", nullptr, true, 0664, false,
     "ERROR: Group or others may write to it, skipped: @/bin/.quibrc"},
    {"home_group_writable", "home/.quibrc", nullptr, false, 0666, true, ""},
    {"quib_full_path", "keys", "@/keys", false, 0666, true, ""},
    {"quib_relative", "keys", "keys", false, 0664, false,
     "ERROR: Group or others may write to it, skipped: keys"},
};

void PrintTo(const StartupCase& c, std::ostream* os) { *os << c.name; }

class StartupFileTest : public BindingsTest, public testing::WithParamInterface<StartupCase> {
 protected:
  std::string in_folder(const char* text) const {
    std::string s = text;
    size_t at = s.find('@');
    if (at != std::string::npos) s.replace(at, 1, dir_.string());
    return s;
  }
};

TEST_P(StartupFileTest, FoundOutsideHomeOnlyWhenTheUsersOwn) {
  const StartupCase& c = GetParam();
  if (c.other_owner && geteuid() != 0) GTEST_SKIP() << "giving a file away needs root";
  fs::create_directories(dir_ / "bin");
  if (c.on_path) setenv("PATH", (dir_ / "bin").c_str(), 1);
  if (c.quib != nullptr) setenv("QUIB", in_folder(c.quib).c_str(), 1);
  const fs::path file = dir_ / c.file;
  write(file, "   display-octal   Ctl-A   141\n");
  ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
  if (c.other_owner) {
    ASSERT_EQ(chown(file.c_str(), 12345, 12345), 0);
  }

  load_startup_binding_file();
  const std::string message = in_folder(c.message);
  EXPECT_STREQ(bound(ctl('A')), message.empty() ? "display-octal" : "display-byte-shift");
  EXPECT_EQ(echo_line_text(), message);
  // The first screen erases the echo line; the message comes back after it.
  echo_erase();
  run_deferred_startup_commands();
  EXPECT_EQ(echo_line_text(), message);
}

INSTANTIATE_TEST_SUITE_P(Bindings, StartupFileTest, testing::ValuesIn(kStartupCases),
                         [](const auto& info) { return std::string(info.param.name); });

class HelpTest : public BindingsTest {
 protected:
  void SetUp() override {
    BindingsTest::SetUp();
    bp_ = make_buffer("main", {1, 2, 3});
    open_window(bp_, hex_byte_layout());
  }
  BUFFER* bp_ = nullptr;
};

TEST_F(HelpTest, RowsSortedWithUserBindingsActive) {
  write("keys", "   display-hex   Ctl-A   141\n");
  load_binding_file("keys");
  ASSERT_EQ(help(0, 1, KEY_NONE), CMD_OK);
  std::vector<std::string> rows = help_rows();
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0], "#  Function name                Key binding        Key code");
  auto has = [&](const std::string& row) { return std::find(rows.begin(), rows.end(), row) != rows.end(); };
  EXPECT_TRUE(has("   display-hex                  Ctl-A              141"));
  // The flag is the command's: all of display-hex's rows are active now.
  EXPECT_TRUE(has("   display-hex                  Esc,Backspace      348"));
  EXPECT_TRUE(has("#  display-byte-shift"));
  EXPECT_FALSE(has("#  ins-self                     a                   61"));
  for (size_t i = 2; i < rows.size(); ++i)
    EXPECT_LE(rows[i - 1].substr(3), rows[i].substr(3)) << "row " << i;
  EXPECT_EQ(list_buffer->b_kind, BK_HELP);
  EXPECT_EQ(list_buffer->b_flags, BF_READ_ONLY);
  EXPECT_EQ(current_buffer, list_buffer);

  size_t without = rows.size();
  ASSERT_EQ(help(1, 4, KEY_NONE), CMD_OK);
  rows = help_rows();
  EXPECT_EQ(rows.size(), without + 96);
  EXPECT_TRUE(has("#  ins-self                     a                   61"));
  EXPECT_TRUE(has("#  ins-self                     Tab                149"));
}

TEST_F(HelpTest, WrittenHelpLoadsBackToTheSameBindings) {
  write("keys", "   display-hex   Ctl-A   141\n   yank   Ctl-X,Ctl-Y   559\n");
  load_binding_file("keys");
  ASSERT_EQ(help(0, 1, KEY_NONE), CMD_OK);
  std::string text;
  for (LINE* lp = list_buffer->b_header->l_next; lp != list_buffer->b_header; lp = lp->l_next)
    text += std::string(reinterpret_cast<const char*>(lp->l_data), 54) + "\n";
  write("written", text);
  std::vector<COMMAND*> before(std::begin(binding_table), std::end(binding_table));
  load_binding_file("written");
  std::vector<COMMAND*> after(std::begin(binding_table), std::end(binding_table));
  EXPECT_EQ(before, after);
}

}  // namespace
