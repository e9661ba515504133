/*
 * Drives the macro recorder and player with scripted keys, then checks the stored words, the
 * cursor and the echo line. Recording and playback share one global store: a non-null
 * macro_record_ptr means keys are being recorded into it, and a non-null macro_play_ptr means
 * input comes from it. Most tests type a recording through command-loop turns, put the cursor back
 * and then call macro_execute directly. Some set the pointers by hand to reach the limits of the
 * store or of a reply buffer.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core_fixture.h"
#include "data/data.h"
#include "data_fixture.h"
#include "windows/window.h"

namespace {

class MacroTest : public DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    core_test_setup();
    bp_ = make_buffer("main", counting_bytes(0x200));
    wp_ = open_window(bp_, hex_byte_layout());
  }

  // Runs command-loop turns until the scripted keys are used up.
  void type(std::deque<int> keys) {
    // One turn may take several keys, such as a prefix, an argument or a prompt reply, so the loop
    // watches the script and not a count of turns.
    script_keys(std::move(keys));
    while (!script_empty()) command_turn();
  }

  std::vector<uint16_t> stored(int words) const { return {macro_store, macro_store + words}; }

  BUFFER* bp_ = nullptr;
  WINDOW* wp_ = nullptr;
};

TEST_F(MacroTest, RecordsKeysWithTheirArgumentAndReplaysThem) {
  type({0x18, '(', 0x15, '3', 0x06, 0x18, ')'});
  EXPECT_EQ(macro_record_ptr, nullptr);
  // The argument takes two words whatever its number of digits: the Ctl-U key, then the value. The
  // closing Ctl-X ) is not stored; the end key stands in its place.
  EXPECT_EQ(stored(4), (std::vector<uint16_t>{KEY_CTL_U, 3, ctl('F'), MACRO_END_KEY}));
  EXPECT_EQ(echo_line_text(), "End macro");

  // Recording ran the commands too: three characters in a HEX byte window.
  EXPECT_EQ(dot_address(wp_), 1);
  // A byte shows as two hex digits, so three characters are one whole byte and one digit. The
  // replay makes it 6 characters, address 3, and two more passes make it 12, address 6.
  EXPECT_EQ(wp_->w_unit_char, 1);
  EXPECT_EQ(macro_execute(0, 1, ctlx('E')), CMD_OK);
  EXPECT_EQ(dot_address(wp_), 3);
  EXPECT_EQ(macro_execute(1, 2, ctlx('E')), CMD_OK);
  EXPECT_EQ(dot_address(wp_), 6);
  EXPECT_EQ(wp_->w_unit_char, 0);
  EXPECT_EQ(macro_play_ptr, nullptr);
}

TEST_F(MacroTest, PromptRepliesAreReplayedWithoutPrompting) {
  type({0x18, '(', 0x18, 'g', '1', '0', '0', 0x0D, 0x18, ')'});
  EXPECT_EQ(dot_address(wp_), 0x100);
  // The letter after Ctl-X is stored in upper case, and the reply ends with a 0 word where Return
  // was typed.
  EXPECT_EQ(stored(6), (std::vector<uint16_t>{ctlx('G'), '1', '0', '0', 0, MACRO_END_KEY}));
  // Back to the start, so that reaching 0x100 again can only come from the playback.
  move_pos(wp_, 0, MOVE_CURSOR | MOVE_ALIGNED | MOVE_ABSOLUTE);
  script_keys({});  // the playback must not read the keyboard
  EXPECT_EQ(macro_execute(0, 1, ctlx('E')), CMD_OK);
  EXPECT_EQ(dot_address(wp_), 0x100);
}

TEST_F(MacroTest, AFailingCommandEndsThePlayback) {
  // macro-execute while recording answers "Not now" and is stored; at
  // playback it fails again and the rest is not run.
  type({0x18, '(', 0x06, 0x18, 'e', 0x1B, 'f', 0x18, ')'});
  EXPECT_EQ(stored(4), (std::vector<uint16_t>{ctl('F'), ctlx('E'), esc('F'), MACRO_END_KEY}));
  move_pos(wp_, 0, MOVE_CURSOR | MOVE_ALIGNED | MOVE_ABSOLUTE);
  wp_->w_unit_char = 0;
  // Three passes are asked for, but the failure ends the rest of this pass and the passes after
  // it.
  EXPECT_EQ(macro_execute(0, 3, ctlx('E')), CMD_FAIL);
  EXPECT_EQ(echo_line_text(), "Not now");
  EXPECT_EQ(dot_address(wp_), 0);
  EXPECT_EQ(wp_->w_unit_char, 1);  // only the first Ctl-F ran, once
}

TEST_F(MacroTest, MacroEndOnAnotherKeyStopsAfterOnePass) {
  bind_key_for_user(ctl('A'), find_command("macro-end"));
  type({0x18, '(', 0x06, 0x01});
  EXPECT_EQ(macro_record_ptr, nullptr);
  // Under its new key macro-end is stored like other commands. Played back, it fails because
  // nothing is being recorded, which ends the first of the five passes.
  EXPECT_EQ(stored(2), (std::vector<uint16_t>{ctl('F'), ctl('A')}));
  wp_->w_unit_char = 0;
  EXPECT_EQ(macro_execute(0, 5, ctlx('E')), CMD_FAIL);
  EXPECT_EQ(wp_->w_unit_char, 1);
}

TEST_F(MacroTest, AbortDiscardsTheRecording) {
  type({0x18, '(', 0x06, 0x07});
  EXPECT_EQ(macro_record_ptr, nullptr);
  EXPECT_EQ(macro_store[0], MACRO_END_KEY);
  wp_->w_unit_char = 0;
  EXPECT_EQ(macro_execute(0, 1, ctlx('E')), CMD_OK);
  EXPECT_EQ(wp_->w_unit_char, 0);
  // A zero or negative count is no error.
  EXPECT_EQ(macro_execute(1, 0, ctlx('E')), CMD_OK);
  EXPECT_EQ(macro_execute(1, -2, ctlx('E')), CMD_OK);
}

TEST_F(MacroTest, ArgumentStoredAsItsLow16Bits) {
  type({0x18, '(', 0x15, '7', '0', '0', '0', '0', 0x1B, 'f', 0x18, ')'});
  // 70000 - 65536 = 4464, since a stored argument is one 16-bit word.
  EXPECT_EQ(stored(4), (std::vector<uint16_t>{KEY_CTL_U, 4464, esc('F'), MACRO_END_KEY}));
}

TEST_F(MacroTest, NotNowWhileBusy) {
  type({0x18, '('});
  EXPECT_EQ(macro_start(0, 1, ctlx('(')), CMD_FAIL);
  EXPECT_EQ(echo_line_text(), "Not now");
  EXPECT_EQ(macro_execute(0, 1, ctlx('E')), CMD_FAIL);
  EXPECT_EQ(bind_to_key(0, 1, esc('K')), CMD_FAIL);
  type({0x18, ')'});
  EXPECT_EQ(macro_end(0, 1, ctlx(')')), CMD_FAIL);
  EXPECT_EQ(echo_line_text(), "Not now");
}

TEST_F(MacroTest, AFullStoreDiscardsTheRecording) {
  type({0x18, '('});
  // One-word keys fill words 0..250 (a key is refused once the position is
  // past word 250); the one after is neither stored nor run.
  std::deque<int> keys(251, 0x06);
  type(keys);
  ASSERT_NE(macro_record_ptr, nullptr);
  EXPECT_EQ(macro_record_ptr - macro_store, 251);
  // Kept to show that the refused key did not move the cursor: the check for room comes before the
  // command runs.
  address_t before = dot_address(wp_);
  uint8_t unit_char = wp_->w_unit_char;
  type({0x06});
  EXPECT_EQ(macro_record_ptr, nullptr);
  EXPECT_EQ(macro_store[0], MACRO_END_KEY);
  EXPECT_EQ(dot_address(wp_), before);
  EXPECT_EQ(wp_->w_unit_char, unit_char);
  for (int w = 253; w < MACRO_STORE_WORDS; ++w) EXPECT_EQ(macro_store[w], 0) << w;
}

// A reply needs a word for each character and one for its closing 0. From word 250, "12" ends at
// 253 and fits, while "123" would need one word more and ends the recording.
TEST_F(MacroTest, AReplyThatDoesNotFitAbortsTheRecording) {
  macro_record_ptr = macro_store + 250;
  char reply[32];
  script_keys({'1', '2', '3', 0x0D});
  EXPECT_EQ(echo_read_reply("Goto byte number: ", reply, sizeof reply, nullptr), CMD_ABORT);
  EXPECT_EQ(macro_record_ptr, nullptr);
  EXPECT_EQ(macro_store[0], MACRO_END_KEY);

  macro_record_ptr = macro_store + 250;
  script_keys({'1', '2', 0x0D});
  EXPECT_EQ(echo_read_reply("Goto byte number: ", reply, sizeof reply, nullptr), CMD_OK);
  EXPECT_EQ(macro_record_ptr, macro_store + 253);
}

TEST_F(MacroTest, PlaybackNeverWritesPastTheReplyBuffer) {
  for (int i = 0; i < 40; ++i) macro_store[i] = 'x';
  macro_store[40] = 0;
  macro_store[41] = MACRO_END_KEY;
  macro_play_ptr = macro_store;
  char reply[8] = {};
  char guard[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(echo_read_string("x", reply, sizeof reply, 0, nullptr), CMD_OK);
  EXPECT_STREQ(reply, "xxxxxxx");
  EXPECT_EQ(guard[0], 1);
  // The reply is cut to 7 characters and its null, yet playback skips all 40 characters and the
  // closing 0, so the next read starts at the right word.
  EXPECT_EQ(macro_play_ptr, macro_store + 41);
  // An empty recorded reply is replayed as empty.
  macro_store[41] = 0;
  EXPECT_EQ(echo_read_string("x", reply, sizeof reply, 0, nullptr), CMD_FAIL);
  // The pointer was set by hand, so it must be cleared by hand, or later input would still come
  // from the store.
  macro_play_ptr = nullptr;
}

}  // namespace
