// Long loops that read no keys: macro playback and commands repeated by a
// large argument stop on Ctl-G, end their count where nothing is left to
// do, and every such loop ends the program through the emergency save once
// the ending signal has come. And the files that must not hold the editor
// up: a FIFO read waits for its writer only as long as the user likes, a
// terminal is no file to read, a response file is a regular file. The
// keyboard is a pipe the tests type into.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "buffers/buffers.h"
#include "core/core.h"
#include "core_fixture.h"
#include "data_fixture.h"
#include "edit/edit.h"
#include "files/files.h"
#include "folder_files.h"
#include "terminal/terminal.h"

namespace {

constexpr uint16_t CTL_F = ctl('F');  // move-forw-char
constexpr uint16_t CTL_B = ctl('B');  // move-back-char
constexpr int MACRO_KEY = ctlx('E');  // macro-execute
constexpr arg_t ARG_MOST = std::numeric_limits<arg_t>::max();

class RepeatTest : public TerminalTest, protected FolderFiles {
 protected:
  void SetUp() override {
    TerminalTest::SetUp();
    ASSERT_TRUE(folder_.ok());
    bp_ = make_buffer("main", counting_bytes(0x10000));
    wp_ = open_window(bp_);
  }
  void TearDown() override {
    data_world_free();
    TerminalTest::TearDown();
  }
  void store_macro(const std::vector<uint16_t>& words) { std::copy(words.begin(), words.end(), macro_store); }

  BUFFER* bp_ = nullptr;
  WINDOW* wp_ = nullptr;
};

// Each pass runs two counts of 32767 characters: played 32767 times, that
// is far longer than anyone waits. Ctl-G, typed behind another key, stops
// it between two steps, and is taken.
TEST_F(RepeatTest, CtlGStopsAPlaybackOfLongCounts) {
  store_macro({KEY_CTL_U, 32767, CTL_F, KEY_CTL_U, 32767, CTL_B, MACRO_END_KEY});
  keyboard("x\x07");
  EXPECT_EQ(macro_execute(1, 32767, MACRO_KEY), CMD_ABORT);
  EXPECT_EQ(macro_play_ptr, nullptr);
  EXPECT_TRUE(keyboard_drained());
  EXPECT_LT(dot_address(wp_), 0x4000);
}

// The same for a playback of short commands: the stop comes between two.
TEST_F(RepeatTest, CtlGStopsAPlaybackOfShortCommands) {
  std::vector<uint16_t> words;
  for (int i = 0; i < 100; ++i) words.insert(words.end(), {CTL_F, CTL_B});
  words.push_back(MACRO_END_KEY);
  store_macro(words);
  keyboard("\x07");
  EXPECT_EQ(macro_execute(1, ARG_MOST, MACRO_KEY), CMD_ABORT);
  EXPECT_EQ(macro_play_ptr, nullptr);
  EXPECT_TRUE(keyboard_drained());
}

// Loops whose count runs past what there is to do end at once: they never
// look at the keyboard, so the Ctl-G typed ahead is still there for the
// command after them.
struct AtOnceCase {
  const char* name;
  std::function<int(WINDOW*)> run;
  int result;
  address_t cursor;
};

const AtOnceCase kAtOnceCases[] = {
    // A macro that runs no command: every pass would be the same nothing.
    {"macro_running_nothing",
     [](WINDOW*) {
       const uint16_t words[] = {KEY_CTL_U, 5, MACRO_END_KEY};
       std::copy(std::begin(words), std::end(words), macro_store);
       return macro_execute(1, ARG_MOST, MACRO_KEY);
     },
     CMD_OK, 0},
    // At the end position no character is left to step to.
    {"chars_from_the_end",
     [](WINDOW* wp) {
       put_cursor(wp, 0x10000);
       return move_forw_char(1, ARG_MOST, CTL_F);
     },
     CMD_OK, 0x10000},
    {"chars_to_the_end",
     [](WINDOW* wp) {
       put_cursor(wp, 0xFFF0);
       return move_forw_char(1, ARG_MOST, CTL_F);
     },
     CMD_OK, 0x10000},
    {"units_to_the_end",
     [](WINDOW* wp) {
       put_cursor(wp, 0xFFF0);
       return move_forw_unit(1, ARG_MOST, esc('F'));
     },
     CMD_OK, 0x10000},
    {"chars_to_the_start",
     [](WINDOW* wp) {
       put_cursor(wp, 0x10);
       return move_back_char(1, ARG_MOST, CTL_B);
     },
     CMD_FAIL, 0},
};

void PrintTo(const AtOnceCase& c, std::ostream* os) { *os << c.name; }

class AtOnceTest : public RepeatTest, public testing::WithParamInterface<AtOnceCase> {};

TEST_P(AtOnceTest, EndsWithoutLookingAtTheKeyboard) {
  keyboard("\x07");
  EXPECT_EQ(GetParam().run(wp_), GetParam().result);
  EXPECT_EQ(dot_address(wp_), GetParam().cursor);
  EXPECT_FALSE(keyboard_drained()) << "the key typed ahead was taken";
}

INSTANTIATE_TEST_SUITE_P(Loops, AtOnceTest, testing::ValuesIn(kAtOnceCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Once the ending signal has come, each loop that reads no keys ends the
// program at its next step, through the emergency save.
struct EndingCase {
  const char* name;
  std::function<void(const TempFolder&)> run;
};

const EndingCase kEndingCases[] = {
    {"macro_playback",
     [](const TempFolder&) {
       const uint16_t words[] = {CTL_F, CTL_B, MACRO_END_KEY};
       std::copy(std::begin(words), std::end(words), macro_store);
       macro_execute(1, 3, MACRO_KEY);
     }},
    {"count_of_characters", [](const TempFolder&) { move_forw_char(1, 5, CTL_F); }},
    {"count_of_units", [](const TempFolder&) { move_back_unit(1, 5, esc('B')); }},
    {"binding_file",
     [](const TempFolder& f) {
       f.put("keys", std::string("   display-octal   Ctl-A   141\n"));
       load_binding_file(f.path("keys").c_str());
     }},
    {"response_file",
     [](const TempFolder& f) {
       f.put("list", std::string("a\nb\n"));
       std::string at = "@" + f.path("list");
       char program[] = "quib";
       char* args[] = {program, at.data(), nullptr};
       int argc = 2;
       char** argv = args;
       expand_arguments(&argc, &argv);
     }},
};

void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.name; }

class EndingTest : public RepeatTest, public testing::WithParamInterface<EndingCase> {};

TEST_P(EndingTest, EndsThroughTheEmergencySave) {
  std::snprintf(bp_->b_file_name, sizeof bp_->b_file_name, "%s", folder_.path("a.bin").c_str());
  bp_->b_flags |= BF_CHANGED;
  put_cursor(wp_, 0x100);
  EXPECT_EXIT(
      {
        emergency_setup();
        term_emergency_signal = 1;
        GetParam().run(folder_);
        std::fprintf(stderr, "the loop went on\n");
        std::exit(7);
      },
      testing::ExitedWithCode(1), "buffer main saved in .*/a.bin.save");
  const std::string saved = folder_.get("a.bin.save");
  const Bytes want = counting_bytes(0x10000);
  EXPECT_TRUE(saved.size() == want.size() && std::memcmp(saved.data(), want.data(), want.size()) == 0)
      << "the save holds " << saved.size() << " bytes";
}

INSTANTIATE_TEST_SUITE_P(Loops, EndingTest, testing::ValuesIn(kEndingCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Files that could hold the editor up ------------------------------------

class WaitingFileTest : public RepeatTest {
 protected:
  void SetUp() override {
    RepeatTest::SetUp();
    current_buffer = bp_;
    bp_->b_flags = 0;  // buffer_clear must not ask
  }
  void TearDown() override {
    file_close();
    RepeatTest::TearDown();
  }
  int read_whole(const std::string& name) { return read_file(name.c_str(), 0, FILE_END_DEFAULT); }
};

// Nobody writes to the FIFO: it reads as empty, at once.
TEST_F(WaitingFileTest, FifoWithoutWriterReadsAsEmpty) {
  const std::string fifo = folder_.path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(read_whole(fifo), 1);
  EXPECT_EQ(bytes_of(bp_), Bytes{});
  EXPECT_EQ(echo_line_text(), "Read 0 bytes, Hit Ctl-G to quit.");
}

// Its writer holds it open and sends nothing more: the read waits, telling
// how to stop it, and Ctl-G keeps what came; the buffer has no file then.
TEST_F(WaitingFileTest, CtlGStopsTheWaitForAWriter) {
  const std::string fifo = folder_.path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int writer = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(write(writer, "hello", 5), 5);
  keyboard("\x07");
  EXPECT_EQ(read_whole(fifo), 0);
  close(writer);
  EXPECT_EQ(bytes_of(bp_), (Bytes{'h', 'e', 'l', 'l', 'o'}));
  EXPECT_STREQ(bp_->b_file_name, "");
  EXPECT_EQ(echo_line_text(), "Read 5 bytes, Hit Ctl-G to quit.");
  EXPECT_TRUE(keyboard_drained());
}

// A terminal would give the keys typed for the editor.
TEST_F(WaitingFileTest, TerminalIsRefused) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string name = ptsname(master);
  EXPECT_EQ(read_whole(name), 0);
  close(master);
  EXPECT_EQ(echo_line_text(), "ERROR: Cannot read <" + name + ">: a terminal is no file");
  EXPECT_STREQ(bp_->b_file_name, "");
  EXPECT_EQ(bytes_of(bp_), Bytes{});
}

// A response file is a regular file: anything else is refused with its
// name and stands for no arguments.
TEST_F(WaitingFileTest, ResponseFilesOnlyFromRegularFiles) {
  const std::string fifo = folder_.path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& name : {fifo, std::string("/dev/urandom")}) {
    SCOPED_TRACE(name);
    std::string at = "@" + name;
    char program[] = "quib";
    char after[] = "x";
    char* args[] = {program, at.data(), after, nullptr};
    int argc = 3;
    char** argv = args;
    expand_arguments(&argc, &argv);
    ASSERT_EQ(argc, 2);
    EXPECT_STREQ(argv[1], "x");
    EXPECT_EQ(echo_line_text(), "ERROR: Not a regular file: " + name);
    echo_erase();
    run_deferred_startup_commands();  // the message comes back after the first screen
    EXPECT_EQ(echo_line_text(), "ERROR: Not a regular file: " + name);
  }
}

}  // namespace
