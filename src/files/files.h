// Files: the file commands with address ranges, file access and back-ups.
#pragma once
#include "width.h"

int file_read(int has_arg, arg_t arg, int key);
int file_visit(int has_arg, arg_t arg, int key);
int file_visit_split(int has_arg, arg_t arg, int key);
int file_view(int has_arg, arg_t arg, int key);
int insert_file(int has_arg, arg_t arg, int key);
int file_write(int has_arg, arg_t arg, int key);
int file_save(int has_arg, arg_t arg, int key);
int buffer_set_file_name(int has_arg, arg_t arg, int key);

// The start-up loads the command-line files through these.
void make_buffer_name(char* out, const char* file_name);  // out: BUFFER_NAME_SIZE bytes
int read_file(const char* name, address_t start, address_t end);
int visit_file(const char* name, address_t start, address_t end);
