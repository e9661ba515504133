// The one place that puts the editor back as it starts: every fixture calls
// it first, so that no test sees what an earlier one left behind.
#pragma once
#include <string>
#include <vector>

// Every global the tests depend on at its start-up value: the data world of
// data_world_reset (no windows, an empty list buffer, the save buffer alone,
// the fake echo-line and command hooks), the layouts linked, typing inserts,
// no command flags, no macro, the pattern dialogue closed and forgotten, the
// auto-save counters, the command line not loading, no file open or viewed,
// no terminal hooks or pending signals, the file access seams on the real
// system calls, and the progress points on a clock that lets every message
// out and every keyboard look through, and the record of messages sent
// emptied.
void reset_editor_state();

// The echo-line messages that went out to the terminal since the reset or
// since forget_sent_messages, whole, in order.
const std::vector<std::string>& sent_messages();
void forget_sent_messages();
