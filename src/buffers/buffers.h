// Buffer commands: how the current window changes the buffer it shows, the
// buffer list in a window, clearing and deleting buffers, and the commands
// on whole buffers.
#pragma once

#include "width.h"

struct BUFFER;

// switch_to_buffer's designation of the list buffer: no reply can produce it.
extern const char* const LIST_BUFFER_NAME;

// The current window shows the named buffer (made when there is none), or
// the list buffer for LIST_BUFFER_NAME; the list leaves its TEXT layout
// behind, and a buffer shown in TEXT is shown in HEX. False when out of memory.
bool switch_to_buffer(const char* target);
// The two halves of it: the current window leaves its buffer (the list
// leaving its TEXT layout behind), then shows bp, which becomes current.
void leave_current_buffer();
void show_in_current_window(BUFFER* bp);
// Every window on bp starts over at its first byte, without a mark.
void show_from_the_start(const BUFFER* bp);
// The list buffer in a window (another one than the current, splitting when
// there is only one), from its start, in the TEXT layout. False when no
// window could be had.
bool show_list_buffer();

// Command results (CMD_OK; CMD_FAIL, or CMD_ABORT when a question about
// the buffer's changes or its windows was aborted): both end commands.
// buffer_clear asks before it discards changes.
int buffer_clear(BUFFER* bp);
int buffer_delete(const char* name);

// ---- Buffer commands -------------------------------------------------------

int change_buffer(int has_arg, arg_t arg, int key);
int move_to_buffer_split(int has_arg, arg_t arg, int key);
int change_to_next_buffer(int has_arg, arg_t arg, int key);
int change_to_prev_buffer(int has_arg, arg_t arg, int key);
int kill_buffer(int has_arg, arg_t arg, int key);
int buffers_display(int has_arg, arg_t arg, int key);
int show_save_buf(int has_arg, arg_t arg, int key);
int buffer_set_name(int has_arg, arg_t arg, int key);
int yank_buffer(int has_arg, arg_t arg, int key);
int buffer_size_lock(int has_arg, arg_t arg, int key);

// mark-set in the list buffer acts on the buffer named on the cursor's row.
int list_row_action();
// Inserts the whole of the named buffer at the cursor (yank-buffer,
// insert-file), with the progress and stop test of a long insertion.
int buffer_yank(const char* name);
