// Placeholders of this room until its commands are built.
#include "core/not_yet.h"
#include "data/data.h"
#include "edit/edit.h"
#include "files/files.h"
#include "search/search.h"
#include "windows/window.h"

// Data entry and deletion.
PENDING(ins_self, "ins-self")
PENDING(insert_unit, "insert-unit")
PENDING(insert_literally, "insert-literally")
PENDING(unit_twiddle, "unit-twiddle")
PENDING(insert_toggle, "insert-toggle")
PENDING(delete_forw_char, "delete-forw-char")
PENDING(delete_back_char, "delete-back-char")
PENDING(delete_forw_unit, "delete-forw-unit")
PENDING(delete_back_unit, "delete-back-unit")

