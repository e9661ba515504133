// The region of the current window and the helpers of the region commands.
#pragma once
#include "width.h"

struct LINE;

// The bytes between the cursor and the mark: from whichever of the two has
// the lower address, `size` bytes long.
struct REGION {
  LINE* start_line;
  offset_t start_offset;
  uint32_t size;
};

// CMD_OK with the region of the current window, or CMD_FAIL after "No mark
// in this window".
int region_bounds(REGION* region);

// frame_cursor on every window, going round from the current one with
// change-window-forw until it is current again.
void frame_all_windows();
