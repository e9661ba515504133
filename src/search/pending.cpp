// Placeholders of this room until its commands are built.
#include "core/not_yet.h"
#include "data/data.h"
#include "edit/edit.h"
#include "files/files.h"
#include "search/search.h"
#include "windows/window.h"

// Search, replace, compare, shell escape.
PENDING(search_forw, "search-forw")
PENDING(search_back, "search-back")
PENDING(search_again, "search-again")
PENDING(recall_srch_string, "recall-srch-string")
PENDING(replace, "replace")
PENDING(compare, "compare")
PENDING(spawn_shell, "spawn-shell")
uint8_t mask_replay_skip = 0;
void switch_pattern() {}
