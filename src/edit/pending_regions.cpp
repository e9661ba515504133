// Placeholders of this room until its commands are built.
#include "core/not_yet.h"
#include "data/data.h"
#include "edit/edit.h"
#include "files/files.h"
#include "search/search.h"
#include "windows/window.h"

// Region commands.
PENDING(delete_mark_to_cursor, "delete-mark-to-cursor")
PENDING(copy_mark_to_cursor, "copy-mark-to-cursor")
PENDING(yank, "yank")
PENDING(save_mark_to_cursor, "save-mark-to-cursor")
PENDING(n_way_combine, "n-way-combine")
PENDING(n_way_split, "n-way-split")

