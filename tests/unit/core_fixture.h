// Shared set-up for tests of the command core: the command table, a screen
// image to receive messages, and a scripted keyboard.
#pragma once
#include <deque>
#include <string>

#include "core/core.h"
#include "display/display.h"
#include "terminal/terminal.h"

// Raw key values handed to read_command_key, one per call.
void script_keys(std::deque<int> keys);
bool script_empty();

// The echo line's text without trailing blanks.
std::string echo_line_text();

// The command table as at start-up, the screen image, the scripted keyboard.
void core_test_setup();

// Builds the command table and the screen image once per test.
class CoreTest : public ::testing::Test {
 protected:
  void SetUp() override;
};
