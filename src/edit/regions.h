// The region of the current window and the helpers of the region commands.
#pragma once
#include "data/data.h"

// The bytes between the cursor and the mark of the current window: from
// whichever of the two has the lower address, *size bytes long. CMD_OK, or
// CMD_FAIL after "No mark in this window".
int region_bounds(POSITION* start, uint64_t* size);

// frame_cursor on every window, going round from the current one with
// change-window-forw until it is current again.
void frame_all_windows();
