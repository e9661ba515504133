// What the fuzz targets share: the parts of the start-up that the code
// under test relies on, without a terminal.
#pragma once

#include <cstddef>
#include <cstdint>

// The layouts linked, the command table built, a screen image for messages
// (whose bytes go to /dev/null). Once per process.
void fuzz_setup();

// Ends the run with a report when an invariant does not hold.
void fuzz_require(bool ok, const char* what);
