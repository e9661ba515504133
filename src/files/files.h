// Files: the file commands with address ranges, file access and back-ups.
#pragma once
#include <cstdint>

#include "width.h"

// ---- File access -----------------------------------------------------------
// At most one file is open at a time; its descriptor is kept here.

enum { FILE_OK = 0, FILE_EOF = 2, FILE_ERROR = 3 };

// Permission words, in the host's bits: owner read 0x100, owner write 0x80.
// Created files always get owner read; owner write only from the word; the
// group and other bits of the word are offered and the umask has its say.
constexpr int PERMISSION_OWNER_READ = 0x100;
constexpr int PERMISSION_OWNER_WRITE = 0x80;
// What a new file gets: read and write, for the others as the umask allows.
constexpr int PERMISSION_READ_WRITE = 0666;

extern int current_file;  // descriptor of the open file; -1 when none

int file_open_read(const char* name);
int file_open_write(const char* name, int permission);
int64_t file_length();              // size of the open file; -1 when it has none
int64_t file_seek(uint32_t position);  // the position reached; -1 when it cannot seek
// FILE_OK with *count > 0; FILE_EOF at the end; FILE_ERROR when the read
// failed (*count is 0 then too, so the reading ends as at the end).
int file_read_block(uint8_t* buffer, uint32_t capacity, uint32_t* count);
int file_write_block(const uint8_t* buffer, uint32_t count);
// The written bytes are on the device; FILE_ERROR (with its message) when
// the device says they are not. Files that cannot be synced pass.
int file_sync();
bool file_is_regular();  // the open file is a plain file (not a device, pipe, directory)
int file_close();

// The permission word of an existing file, or fallback when it has none.
int file_permission(const char* name, int fallback);
bool name_acceptable(const char* name);
// The back-up name make_backup uses: name~, or with ".bak" in place of
// everything from the first "." when the file system rejects that.
void backup_name(char* out, int out_size, const char* name);
int make_backup(const char* name);

// ---- File commands ---------------------------------------------------------

int file_read(int has_arg, arg_t arg, int key);
int file_visit(int has_arg, arg_t arg, int key);
int file_visit_split(int has_arg, arg_t arg, int key);
int file_view(int has_arg, arg_t arg, int key);
int insert_file(int has_arg, arg_t arg, int key);
int file_write(int has_arg, arg_t arg, int key);
int file_save(int has_arg, arg_t arg, int key);
int buffer_set_file_name(int has_arg, arg_t arg, int key);

constexpr uint32_t FILE_END_DEFAULT = 0x7FFFFFFF;  // "to the end of the file"
constexpr int FILE_REPLY_SIZE = 256;

extern bool viewing;                // file-view is visiting: an old buffer is refused
extern int argument_buffer_count;  // numbers "#1", "#2", ... while the command line loads

// Splits "name [start [end]]" (addresses in the current window's radix, a
// "+" anywhere makes end a length). On success the reply is cut down to the
// name; false (after its message) when end lies below start.
bool parse_file_spec(char* reply, uint32_t* start, uint32_t* end);

// The start-up loads the command-line files through these.
void make_buffer_name(char* out, const char* file_name);  // out: BUFFER_NAME_SIZE bytes
int read_file(const char* name, uint32_t start, uint32_t end);
int visit_file(const char* name, uint32_t start, uint32_t end);
int write_buffer(const char* name, uint32_t start, uint32_t end, int permission);

// ---- The command line ------------------------------------------------------

// Replaces "@file" arguments by the lines of that file and wildcard patterns
// by the names they match (sorted; a pattern matching nothing stays as it
// is). argv[0] is kept. The new vector is never freed.
void expand_arguments(int* argc, char*** argv);
