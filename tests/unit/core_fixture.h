// Shared set-up for tests of the command core: the command table, a screen
// image to receive messages, and a scripted keyboard.
#pragma once
#include <deque>
#include <optional>
#include <string>

#include "core/core.h"
#include "display/display.h"
#include "editor_state.h"
#include "terminal/terminal.h"
#include "terminal_pipes.h"

// Raw key values handed to read_command_key, one per call.
void script_keys(std::deque<int> keys);
// The keys of a reply typed at a prompt: its characters, then Return.
std::deque<int> reply(const std::string& text);
bool script_empty();

// The echo line's text without trailing blanks.
std::string echo_line_text();

// The 24-row screen image of 132 columns, opened when there is none and
// opened anew when a test changed the rows; the terminal's bytes go nowhere.
void standard_screen();

// The command table as at start-up, the standard screen, the scripted keyboard.
void core_test_setup();

// The editor as it starts, with the command table, the screen image and the
// scripted keyboard of core_test_setup.
class CoreTest : public ::testing::Test {
 protected:
  void SetUp() override;
};

// CoreTest with the terminal's two ends taken over: the screen bytes go into
// a file the test can read back, the keyboard of the stop tests and Ctl-G
// waits is a pipe the test types into; the screen has 24 rows. Both ends are
// put back afterwards, the echo line blank.
class TerminalTest : public CoreTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Keys waiting on the keyboard.
  void keyboard(const std::string& bytes);
  bool keyboard_drained() { return !term_key_waiting(); }
  // Everything sent to the terminal so far; clear_output forgets it, and
  // the messages sent (sent_messages) with it.
  std::string terminal_output();
  void clear_output();
  int keyboard_writer() const { return keys_->fds[1]; }
  // The keyboard's far end closed, as when the terminal hangs up.
  void close_keyboard();

 private:
  int saved_out_ = 1, out_fd_ = -1;
  std::optional<KeyPipe> keys_;
};
