// Editing: cursor motion, data entry and deletion, region commands.
#pragma once
#include "width.h"

int move_back_char(int has_arg, arg_t arg, int key);
int move_forw_char(int has_arg, arg_t arg, int key);
int move_back_unit(int has_arg, arg_t arg, int key);
int move_forw_unit(int has_arg, arg_t arg, int key);
int move_back_line(int has_arg, arg_t arg, int key);
int move_forw_line(int has_arg, arg_t arg, int key);
int move_back_page(int has_arg, arg_t arg, int key);
int move_forw_page(int has_arg, arg_t arg, int key);
int move_to_begining(int has_arg, arg_t arg, int key);
int move_to_end(int has_arg, arg_t arg, int key);
int move_to_byte(int has_arg, arg_t arg, int key);
int mark_set(int has_arg, arg_t arg, int key);
int swap_cursor_and_mark(int has_arg, arg_t arg, int key);
// The cursor, the mark, the buffer size and the file on the echo line.
int show_position(int has_arg, arg_t arg, int key);

int ins_self(int has_arg, arg_t arg, int key);

int insert_unit(int has_arg, arg_t arg, int key);
int insert_literally(int has_arg, arg_t arg, int key);
int unit_twiddle(int has_arg, arg_t arg, int key);
int insert_toggle(int has_arg, arg_t arg, int key);
int delete_forw_char(int has_arg, arg_t arg, int key);
int delete_back_char(int has_arg, arg_t arg, int key);
int delete_forw_unit(int has_arg, arg_t arg, int key);
int delete_back_unit(int has_arg, arg_t arg, int key);

// The current buffer's newest change taken back, or the newest one taken
// back made again; with an argument, that many.
int undo(int has_arg, arg_t arg, int key);
int redo(int has_arg, arg_t arg, int key);

int delete_mark_to_cursor(int has_arg, arg_t arg, int key);

// The bytes at the cursor as numbers on the echo line; with an argument the
// line stays on, updated after every command (through after_each_command),
// until show-value again or Ctl-G.
int show_value(int has_arg, arg_t arg, int key);
int copy_mark_to_cursor(int has_arg, arg_t arg, int key);
int yank(int has_arg, arg_t arg, int key);
int save_mark_to_cursor(int has_arg, arg_t arg, int key);
int n_way_combine(int has_arg, arg_t arg, int key);
int n_way_split(int has_arg, arg_t arg, int key);
