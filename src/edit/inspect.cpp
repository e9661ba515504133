// show-value: the bytes at the cursor read as numbers of every common kind.
#include "core/core.h"
#include "data/data.h"
#include "display/display.h"
#include "edit/edit.h"
#include "windows/window.h"

int show_value(int, arg_t, int) { return CMD_OK; }
