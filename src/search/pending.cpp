// Placeholders of this room until its commands are built.
#include "core/not_yet.h"
#include "data/data.h"
#include "edit/edit.h"
#include "files/files.h"
#include "search/search.h"
#include "windows/window.h"

// Search and replace.
PENDING(search_forw, "search-forw")
PENDING(search_back, "search-back")
PENDING(search_again, "search-again")
PENDING(recall_srch_string, "recall-srch-string")
PENDING(replace, "replace")
uint8_t mask_replay_skip = 0;
void switch_pattern() {}
