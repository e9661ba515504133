// The marks of the data rows: character attributes from the region, the
// changes, the cursor's twin, the match and the difference.
#include "display/display.h"

#include "core/core.h"
#include "data/data.h"
#include "windows/window.h"

void mark_rows() {}

void mark_match(const BUFFER*, address_t, uint32_t) {}

void mark_difference(const WINDOW*, address_t, const WINDOW*, address_t) {}

void clear_transient_marks() {}

int highlight_toggle(int, arg_t, int) { return CMD_OK; }
