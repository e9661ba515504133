#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core_fixture.h"
#include "data/data.h"
#include "data_fixture.h"
#include "folder_files.h"
#include "windows/window.h"

namespace {

class LoopTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    std::memset(&buffer, 0, sizeof buffer);
    saved_buffer = current_buffer;
    current_buffer = &buffer;
    calls = 0;
  }
  void TearDown() override { current_buffer = saved_buffer; }

  // Puts a command of our own with the given flags on key FN,A.
  void bind_probe(uint8_t flags) {
    probe = COMMAND{nullptr, 1, "probe", probe_command, flags};
    binding_table[fn_key('A')] = &probe;
  }

  static int probe_command(int has_arg, arg_t arg, int key) {
    ++calls;
    seen_has_arg = has_arg;
    seen_arg = arg;
    seen_key = key;
    this_command_flags = CFLAG_KILL;
    return CMD_OK;
  }

  BUFFER buffer;
  BUFFER* saved_buffer = nullptr;
  COMMAND probe{};
  static inline int calls = 0;
  static inline int seen_has_arg = 0;
  static inline arg_t seen_arg = 0;
  static inline int seen_key = 0;
};

TEST_F(LoopTest, CtlUArguments) {
  struct Case {
    std::deque<int> keys;  // after the first Ctl-U
    int has_arg;
    arg_t arg;
    keycode_t command_key;
  };
  const Case cases[] = {
      {{'f'}, 1, 4, 'f'},
      {{0x15, 'f'}, 1, 16, 'f'},
      {{0x15, 0x15, 0x06}, 1, 64, ctl('F')},
      {{'0', 0x06}, 1, 0, ctl('F')},
      {{'1', '2', 0x06}, 1, 12, ctl('F')},
      {{'-', 0x06}, 1, 0, ctl('F')},
      {{'-', '1', '2', 0x06}, 1, -12, ctl('F')},
      {{'5', '-'}, 1, 5, '-'},
      {{0x15, '7', 0x06}, 1, 7, ctl('F')},  // typed digits replace the multiples
      {{'7', 0x15}, 1, 7, KEY_CTL_U},      // after digits Ctl-U is the command key
  };
  for (const Case& c : cases) {
    script_keys(c.keys);
    int has_arg = -1;
    arg_t arg = -1;
    keycode_t key = gather_argument(KEY_CTL_U, &has_arg, &arg);
    EXPECT_EQ(has_arg, c.has_arg);
    EXPECT_EQ(arg, c.arg);
    EXPECT_EQ(key, c.command_key);
    EXPECT_TRUE(script_empty());
  }
  int has_arg = -1;
  arg_t arg = -1;
  EXPECT_EQ(gather_argument('x', &has_arg, &arg), 'x');
  EXPECT_EQ(has_arg, 0);
  EXPECT_EQ(arg, 1);
}

TEST_F(LoopTest, ArgumentWrapsInItsWidth) {
  // 70000 fits quib's argument; quib16's holds its low 16 bits.
  script_keys({'7', '0', '0', '0', '0', 'x'});
  int has_arg;
  arg_t arg;
  gather_argument(KEY_CTL_U, &has_arg, &arg);
#ifdef QUIB16
  EXPECT_EQ(arg, static_cast<arg_t>(4464));
#else
  EXPECT_EQ(arg, 70000);
#endif
}

TEST_F(LoopTest, UnboundKeyReportsAndClearsLastFlags) {
  last_command_flags = CFLAG_KILL;
  EXPECT_EQ(execute_key(ctlx('Q'), 0, 1), CMD_ABORT);
  EXPECT_EQ(echo_line_text(), "ERROR: bad key = Ctl-X,Q, 451");
  EXPECT_EQ(last_command_flags, 0);
}

TEST_F(LoopTest, RefusalsKeepTheCommandFromRunning) {
  struct Case {
    uint8_t command_flags;
    uint8_t buffer_flags;
    uint8_t search, replace;
    int result;
    const char* message;  // null: no message expected
    int runs;
  };
  const Case cases[] = {
      {CF_MODIFIES, BF_READ_ONLY, 0, 0, CMD_ABORT, "ERROR: Buffer can not be modified", 0},
      {CF_RESIZES, BF_SIZE_LOCKED, 0, 0, CMD_ABORT, "ERROR: Buffer size can not be changed", 0},
      {CF_MODIFIES | CF_RESIZES, BF_SIZE_LOCKED, 0, 0, CMD_ABORT, "ERROR: Buffer size can not be changed", 0},
      {0, 0, 1, 0, CMD_OK, nullptr, 0},
      {CF_REPLACE_OK, 0, 1, 0, CMD_OK, nullptr, 0},
      {CF_SEARCH_OK, 0, 1, 0, CMD_OK, nullptr, 1},
      {CF_SEARCH_OK, 0, 0, 1, CMD_OK, nullptr, 0},
      {CF_REPLACE_OK, 0, 0, 1, CMD_OK, nullptr, 1},
      {CF_MODIFIES, BF_SIZE_LOCKED, 0, 0, CMD_OK, nullptr, 1},
      {CF_RESIZES, BF_READ_ONLY, 0, 0, CMD_OK, nullptr, 1},
  };
  for (const Case& c : cases) {
    bind_probe(c.command_flags);
    buffer.b_flags = c.buffer_flags;
    search_prompt_active = c.search;
    replace_prompt_active = c.replace;
    last_command_flags = 0x40;
    calls = 0;
    echo_message("");
    EXPECT_EQ(execute_key(fn_key('A'), 0, 1), c.result);
    EXPECT_EQ(calls, c.runs);
    EXPECT_EQ(echo_line_text(), c.message ? c.message : "");
    // A refused command leaves the previous command's flags.
    EXPECT_EQ(last_command_flags, c.runs ? CFLAG_KILL : 0x40);
  }
}

TEST_F(LoopTest, CommandGetsItsArgumentsAndCountsModifications) {
  bind_probe(CF_MODIFIES);
  EXPECT_EQ(execute_key(fn_key('A'), 1, 16), CMD_OK);
  EXPECT_EQ(seen_has_arg, 1);
  EXPECT_EQ(seen_arg, 16);
  EXPECT_EQ(seen_key, fn_key('A'));
  EXPECT_EQ(modification_count, 1);
  bind_probe(0);
  execute_key(fn_key('A'), 0, 1);
  EXPECT_EQ(modification_count, 1);
}

TEST_F(LoopTest, AbortEndsARecordingAndEmptiesTheMacro) {
  uint16_t* saved = macro_record_ptr;
  macro_store[0] = ctl('F');
  macro_record_ptr = macro_store + 1;
  EXPECT_EQ(abort_cmd(0, 1, KEY_NONE), CMD_ABORT);
  EXPECT_EQ(macro_record_ptr, nullptr);
  EXPECT_EQ(macro_store[0], MACRO_END_KEY);
  macro_record_ptr = saved;
}

TEST_F(LoopTest, ShowVersion) {
  EXPECT_EQ(show_version(0, 1, KEY_NONE), CMD_OK);
  EXPECT_EQ(echo_line_text(), "QUIB, Ver 1.40,  March 31, 1993");
}

// ---- save-all-buffers and quit-save-all --------------------------------------

// Buffers with real files in a folder of their own, one window on the first
// buffer made; the screen bytes go to the terminal fixture's file and the
// waits for Ctl-G read its keyboard pipe. buffer_list holds the save buffer
// at its end, and the newest buffer first.
class SaveAllTest : public TerminalTest, protected FolderFiles {
 protected:
  void SetUp() override {
    TerminalTest::SetUp();
    ASSERT_TRUE(folder_.ok());
  }
  void TearDown() override {
    EXPECT_TRUE(script_empty()) << "keys typed for a prompt that never came";
    data_world_free();
    TerminalTest::TearDown();
  }

  // A changed buffer holding {1, 2, 3}, saved to `file` in the folder (no
  // file name when empty, a missing folder when it starts with "missing/").
  BUFFER* changed(const char* name, const std::string& file) {
    BUFFER* bp = make_buffer(name, {1, 2, 3});
    if (!file.empty()) std::strcpy(bp->b_file_name, folder_.path(file).c_str());
    bp->b_flags |= BF_CHANGED;
    if (window_list == nullptr) open_window(bp, display_layout(HEX, SIZE_BYTE));
    return bp;
  }
};

TEST_F(SaveAllTest, NamesTheBuffersThatWereNotSaved) {
  struct Buffer {
    const char* name;
    const char* file;  // "": none
  };
  struct Case {
    const char* what;
    std::vector<Buffer> buffers;  // made in this order, so listed the other way
    bool save_buffer_changed;
    int ctl_g_waits;  // for the failed writes
    int result;
    const char* message;
  };
  const Case cases[] = {
      {"all saved", {{"one", "one"}, {"two", "two"}}, false, 0, CMD_OK, "ok"},
      // The save buffer has no file, and is no loss.
      {"save buffer changed", {{"one", "one"}}, true, 0, CMD_OK, "ok"},
      {"no file name", {{"one", "one"}, {"nameless", ""}}, false, 0, CMD_FAIL, "ERROR: Not saved: nameless"},
      {"write fails", {{"lost", "missing/lost"}, {"one", "one"}}, false, 1, CMD_FAIL, "ERROR: Not saved: lost"},
      {"two fail",
       {{"lost", "missing/lost"}, {"one", "one"}, {"nameless", ""}},
       false, 1, CMD_FAIL, "ERROR: Not saved: nameless, lost"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    data_world_reset();
    std::vector<BUFFER*> made;
    for (const Buffer& b : c.buffers) made.push_back(changed(b.name, b.file));
    if (c.save_buffer_changed) save_buffer->b_flags |= BF_CHANGED;
    BUFFER* unchanged = make_buffer("unchanged", {4});
    std::strcpy(unchanged->b_file_name, folder_.path("missing/unchanged").c_str());
    current_buffer = made.front();
    modification_count = 7;
    keyboard(std::string(static_cast<size_t>(c.ctl_g_waits), '\x07'));

    EXPECT_EQ(save_all_buffers(0, 1, ctlx(KEY_RETURN)), c.result);
    EXPECT_EQ(echo_line_text(), c.message);
    EXPECT_TRUE(keyboard_drained());
    EXPECT_EQ(current_buffer, made.front());
    EXPECT_EQ(modification_count, 0);
    for (size_t i = 0; i < made.size(); ++i) {
      const std::string file = c.buffers[i].file;
      const bool saved = !file.empty() && file.rfind("missing/", 0) != 0;
      EXPECT_EQ((made[i]->b_flags & BF_CHANGED) == 0, saved) << c.buffers[i].name;
      if (saved) {
        EXPECT_EQ(folder_.get_bytes(file), (Bytes{1, 2, 3})) << c.buffers[i].name;
      }
    }
  }
}

TEST_F(SaveAllTest, TheListOfNamesIsCutToTheEchoLine) {
  std::string names;
  for (char c = 'a'; c <= 'l'; ++c) {
    const std::string name(12, c);
    changed(name.c_str(), "");
    names = names.empty() ? name : name + ", " + names;
  }
  EXPECT_EQ(save_all_buffers(0, 1, ctlx(KEY_RETURN)), CMD_FAIL);
  EXPECT_EQ(echo_line_text(), ("ERROR: Not saved: " + names).substr(0, ROW_WIDTH));
}

// The automatic flush runs save-all-buffers, and so says what it could not save.
TEST_F(SaveAllTest, AutomaticFlushNamesWhatItCouldNotSave) {
  BUFFER* one = changed("one", "one");
  changed("nameless", "");
  const modcount_t saved_threshold = auto_save_threshold;
  auto_save_threshold = 2;
  auto_save_enabled = 2;
  EXPECT_EQ(execute_key('5', 0, 1), CMD_OK);  // ins-self, the first modification
  EXPECT_EQ(modification_count, 1);
  EXPECT_FALSE(folder_.exists("one"));
  EXPECT_EQ(execute_key('6', 0, 1), CMD_OK);
  auto_save_threshold = saved_threshold;
  auto_save_enabled = 0;
  EXPECT_EQ(echo_line_text(), "ERROR: Not saved: nameless");
  EXPECT_EQ(modification_count, 0);
  EXPECT_EQ(current_buffer, one);
  EXPECT_FALSE(one->b_flags & BF_CHANGED);
  EXPECT_EQ(folder_.get_bytes("one"), bytes_of(one));
  EXPECT_EQ(bytes_of(one).front(), 0x56);
}

using SaveAllDeathTest = SaveAllTest;

// With an argument, quit-save-all quits without asking only when every
// change went to disk; else it asks, and a "no" or Ctl-G keeps us running.
// Each run is a child of its own, since a wrong quit would end the tests
// with status 0: the child's status says what happened instead.
TEST_F(SaveAllDeathTest, QuitAfterAFailedSaveAsks) {
  struct Case {
    std::deque<int> answer;
    int result;
  };
  const Case cases[] = {
      {{'n', 0x0D}, CMD_FAIL},
      {{0x07}, CMD_ABORT},
  };
  constexpr int ASKED = 10;  // added to the result when the question was put
  for (const Case& c : cases) {
    data_world_reset();
    BUFFER* bp = changed("nameless", "");
    auto quit_and_tell = [&] {
      script_keys(c.answer);
      clear_output();
      int result = quit_save_all(1, 4, ctlx(ctl('E')));
      bool asked = terminal_output().find("quit-no-save [y/n]? ") != std::string::npos;
      bool kept = script_empty() && (bp->b_flags & BF_CHANGED);
      std::_Exit(kept ? result + (asked ? ASKED : 0) : 99);
    };
    EXPECT_EXIT(quit_and_tell(), testing::ExitedWithCode(c.result + ASKED), "");
  }
}

TEST_F(SaveAllDeathTest, QuitAfterGoodSavesExitsAtOnce) {
  changed("one", "one");
  script_keys({});  // a question would read a key the test has not given
  EXPECT_EXIT(quit_save_all(1, 4, ctlx(ctl('E'))), testing::ExitedWithCode(0), "");
  EXPECT_EQ(folder_.get_bytes("one"), (Bytes{1, 2, 3}));  // saved by the child before it quit
}

}  // namespace
