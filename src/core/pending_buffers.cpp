// Placeholders of this room until its commands are built.
#include "core/not_yet.h"
#include "data/data.h"
#include "edit/edit.h"
#include "files/files.h"
#include "search/search.h"
#include "windows/window.h"

// Buffer commands.
PENDING(change_buffer, "change-buffer")
PENDING(move_to_buffer_split, "move-to-buffer-split")
PENDING(change_to_next_buffer, "change-to-next-buffer")
PENDING(change_to_prev_buffer, "change-to-prev-buffer")
PENDING(kill_buffer, "kill-buffer")
PENDING(buffers_display, "buffers-display")
PENDING(show_save_buf, "show-save-buf")
PENDING(buffer_set_name, "buffer-set-name")
PENDING(yank_buffer, "yank-buffer")
PENDING(buffer_size_lock, "buffer-size-lock")
int list_row_action() { return not_yet("buffer list action"); }

