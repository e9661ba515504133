// Placeholders of this room until its commands are built.
#include "core/not_yet.h"
#include "data/data.h"
#include "edit/edit.h"
#include "files/files.h"
#include "search/search.h"
#include "windows/window.h"

// Display mode commands and printing.
PENDING(print_mark_to_cursor, "print-mark-to-cursor")

