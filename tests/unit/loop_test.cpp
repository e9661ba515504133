#include <gtest/gtest.h>

#include <cstring>

#include "core_fixture.h"
#include "data/data.h"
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
    modification_count = 0;
    auto_save_enabled = 0;
    search_prompt_active = replace_prompt_active = 0;
    last_command_flags = 0;
  }
  void TearDown() override { current_buffer = saved_buffer; }

  // Puts a command of our own with the given flags on key 0x741.
  void bind_probe(uint8_t flags) {
    probe = COMMAND{nullptr, 1, "probe", probe_command, flags};
    binding_table[0x741] = &probe;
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
      {{0x15, 0x15, 0x06}, 1, 64, 0x146},
      {{'0', 0x06}, 1, 0, 0x146},
      {{'1', '2', 0x06}, 1, 12, 0x146},
      {{'-', 0x06}, 1, 0, 0x146},
      {{'-', '1', '2', 0x06}, 1, -12, 0x146},
      {{'5', '-'}, 1, 5, '-'},
      {{0x15, '7', 0x06}, 1, 7, 0x146},  // typed digits replace the multiples
      {{'7', 0x15}, 1, 7, 0x155},        // after digits Ctl-U is the command key
  };
  for (const Case& c : cases) {
    script_keys(c.keys);
    int has_arg = -1;
    arg_t arg = -1;
    keycode_t key = gather_argument(0x155, &has_arg, &arg);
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
  gather_argument(0x155, &has_arg, &arg);
#ifdef QUIB16
  EXPECT_EQ(arg, static_cast<arg_t>(4464));
#else
  EXPECT_EQ(arg, 70000);
#endif
}

TEST_F(LoopTest, UnboundKeyReportsAndClearsLastFlags) {
  last_command_flags = CFLAG_KILL;
  EXPECT_EQ(execute_key(0x451, 0, 1), CMD_ABORT);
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
    EXPECT_EQ(execute_key(0x741, 0, 1), c.result);
    EXPECT_EQ(calls, c.runs);
    EXPECT_EQ(echo_line_text(), c.message ? c.message : "");
    // A refused command leaves the previous command's flags.
    EXPECT_EQ(last_command_flags, c.runs ? CFLAG_KILL : 0x40);
  }
}

TEST_F(LoopTest, CommandGetsItsArgumentsAndCountsModifications) {
  bind_probe(CF_MODIFIES);
  EXPECT_EQ(execute_key(0x741, 1, 16), CMD_OK);
  EXPECT_EQ(seen_has_arg, 1);
  EXPECT_EQ(seen_arg, 16);
  EXPECT_EQ(seen_key, 0x741);
  EXPECT_EQ(modification_count, 1);
  bind_probe(0);
  execute_key(0x741, 0, 1);
  EXPECT_EQ(modification_count, 1);
}

TEST_F(LoopTest, AbortEndsARecordingAndEmptiesTheMacro) {
  uint16_t* saved = macro_record_ptr;
  macro_store[0] = 0x146;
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

}  // namespace
