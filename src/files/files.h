// Files: the file commands with address ranges, file access and back-ups,
// and printing rows to a file.
#pragma once
#include <sys/types.h>
#include <sys/uio.h>

#include <cstddef>
#include <cstdint>

#include "width.h"

// ---- File access -----------------------------------------------------------
// At most one file is open at a time; its descriptor is kept here.

// FILE_AGAIN: a pipe or a device has nothing to give yet (file_wait_data).
enum { FILE_OK = 0, FILE_EOF = 2, FILE_ERROR = 3, FILE_AGAIN = 4 };
// The command result of a file operation: CMD_OK for FILE_OK, else CMD_FAIL
// (the operation said why, or its caller does).
int file_result(int status);

// Permission words, in the host's bits: owner read 0x100, owner write 0x80.
// Created files always get owner read; owner write only from the word; the
// group and other bits of the word are offered and the umask has its say.
constexpr int PERMISSION_OWNER_READ = 0x100;
constexpr int PERMISSION_OWNER_WRITE = 0x80;
// What a new file gets: read and write, for the others as the umask allows.
constexpr int PERMISSION_READ_WRITE = 0666;

extern int current_file;  // descriptor of the open file; -1 when none
// The read under file_read_pieces: readv(2), or a test's stand-in that fails
// or shrinks the file part-way.
extern ssize_t (*file_readv_call)(int fd, const struct iovec* pieces, int count);
// The write under file_write_block and file_write_pieces: writev(2), or a
// test's stand-in that fills the disk or ends the program part-way.
extern ssize_t (*file_writev_call)(int fd, const struct iovec* pieces, int count);
// The steps of a save that put files in place and remove them: fsync(2)
// (of files and folders), rename(2) and unlink(2), or a test's stand-ins.
// The kernel's copy under file_copy_range: copy_file_range(2), or a test's
// stand-in.
extern ssize_t (*file_copy_call)(int from, off_t* from_offset, int to, off_t* to_offset, size_t length,
                                 unsigned flags);
extern int (*file_fsync_call)(int fd);
extern int (*file_rename_call)(const char* from, const char* to);
extern int (*file_unlink_call)(const char* name);

// FILE_ERROR with errno telling why; no message. A FIFO opens at once,
// also with nobody writing to it.
int file_open_read(const char* name);
// Waits at most timeout_ms for the open pipe or device to have data (or to
// end); false when it has none yet, or the wait was interrupted.
bool file_wait_data(int timeout_ms);
bool file_is_terminal();  // the open file is a terminal
// Opens for writing, creating the file or cutting it to length 0.
int file_open_write(const char* name, int permission);
// Opens for writing without cutting: the bytes written replace those at
// their place and leave the rest of the file as it was.
int file_open_patch(const char* name, int permission);
int64_t file_length();              // size of the open file; -1 when it has none
int64_t file_seek(uint64_t position);  // the position reached; -1 when it cannot seek
// One system call fills the pieces in order, as far as the file goes:
// FILE_OK with *count > 0 bytes; FILE_EOF at the end; FILE_ERROR when the
// read failed (*count is 0 then too, so the reading ends as at the end);
// FILE_AGAIN (with 0) when a pipe or a device has nothing yet.
int file_read_pieces(const struct iovec* pieces, int count, uint32_t* bytes);
int file_write_block(const uint8_t* buffer, uint32_t count);
// Writes the pieces one after the other, in as few system calls as the
// system takes (FILE_PIECES_MAX pieces a call at most); a failure as in
// file_write_block. *written (when given) receives the bytes that went out.
constexpr int FILE_PIECES_MAX = 64;
int file_write_pieces(const struct iovec* pieces, int count, uint64_t* written);
// Copies length bytes of the file open on `from`, from its offset `offset`,
// to the open file at its position, by the kernel (the file system may
// share them instead). With `sparse` (a file written afresh) the holes of
// `from` are left holes, which file_commit_replacement gives their length.
// FILE_AGAIN when the kernel cannot copy between the two (nothing written:
// the caller writes the bytes itself); a failure as in file_write_block,
// *copied telling how many went.
int file_copy_range(int from, uint64_t offset, uint64_t length, bool sparse, uint64_t* copied);
// The bytes of a hole in the file open on `from` from `offset` on: 0 where
// data is there (or the file cannot tell), UINT64_MAX for a hole to its end.
uint64_t file_hole_length(int from, uint64_t offset);
// The written bytes are on the device; FILE_ERROR (with its message) when
// the device says they are not. Files that cannot be synced pass.
int file_sync();
bool file_is_regular();  // the open file is a plain file (not a device, pipe, directory)
int file_close();

// ---- Replacing a file whole ----
// A whole file is written to a new file beside it, which is put in its place
// by one rename once every byte is on the device: at every moment the name
// holds the old or the new content whole. The new file takes the old one's
// exact mode, owner and group. Where it could not keep the owner, where the
// file has other hard links, is no plain file or its folder takes no new
// file, the file itself is written over instead (and its back-up must be a
// copy). Symbolic links are followed: the file they lead to is replaced.

constexpr int FILE_PATH_SIZE = 4096;

struct FILE_REPLACEMENT {
  char path[FILE_PATH_SIZE];  // the file replaced: the name, its symbolic links followed
  char temp[FILE_PATH_SIZE];  // the new file beside it; empty when written in place
  bool existed;               // path named a file when it was opened
  bool in_place;
  // An older back-up that make_backup replaced, under a second name of ours
  // until the new file is in place; empty when none.
  char old_backup[FILE_PATH_SIZE];
};

// Opens the replacement of name as the current file; FILE_ERROR after
// "ERROR: Cannot open file for writing". permission is for a new file.
int file_open_replacement(const char* name, int permission, FILE_REPLACEMENT* r);
// After the last byte of length: on the device, then in place of the old file
// (a file written over is cut to length). FILE_ERROR after its message.
int file_commit_replacement(FILE_REPLACEMENT* r, uint64_t length);
// After a commit, the older back-up removed last (freeing a large file
// takes a while: the save has told its result by then).
void file_drop_older_backup(FILE_REPLACEMENT* r);
// A write that failed or was stopped: the new file goes, the old one stays
// (and so does its back-up; an older one goes).
void file_discard_replacement(FILE_REPLACEMENT* r);
// The emergency save runs from inside a write: the new file being written is
// removed, so that no half-written file is left beside the user's.
void file_abandon_replacement();
// name with its symbolic links followed (the link's target need not exist);
// false when they loop or the result does not fit.
bool resolve_links(const char* name, char* out, int out_size);

bool name_acceptable(const char* name);
// The back-up name make_backup uses: name~, or with ".bak" in place of
// everything from the first "." when the file system rejects that. True for
// name~, false for the ".bak" name.
bool backup_name(char* out, int out_size, const char* name);
// The back-up of the file name before it is saved over: CMD_OK made,
// CMD_FAIL failed (after its message), CMD_ABORT when the user aborted the
// question whether to replace an existing ".bak" file. The back-up is a second name of the same
// file (the save then puts a new file in place), or with by_copy a copy of it
// (the save then writes over the file itself). With the replacement r that
// the save is writing, an older back-up is not freed here but kept aside in
// r->old_backup, for file_commit_replacement to remove last.
int make_backup(const char* name, bool by_copy, FILE_REPLACEMENT* r = nullptr);

// ---- File commands ---------------------------------------------------------

// The rows of the current window between the mark and the cursor, written
// to a file as the window shows them (through display/'s format_row).
int print_mark_to_cursor(int has_arg, arg_t arg, int key);

int file_read(int has_arg, arg_t arg, int key);
int file_visit(int has_arg, arg_t arg, int key);
int file_visit_split(int has_arg, arg_t arg, int key);
int file_view(int has_arg, arg_t arg, int key);
int insert_file(int has_arg, arg_t arg, int key);
int file_write(int has_arg, arg_t arg, int key);
int file_save(int has_arg, arg_t arg, int key);
int buffer_set_file_name(int has_arg, arg_t arg, int key);

// file-save for every buffer; CMD_OK only when every change is on disk.
int save_all_buffers(int has_arg, arg_t arg, int key);
int auto_save(int has_arg, arg_t arg, int key);
int quit_save_all(int has_arg, arg_t arg, int key);
int quit_no_save(int has_arg, arg_t arg, int key);

// "To the end of the file", and the most bytes a buffer read from a file
// holds: a buffer's addresses are those of address_t, from 0.
constexpr uint64_t FILE_END_DEFAULT = ADDRESS_MOST;
constexpr uint64_t BUFFER_BYTES_MOST = ADDRESS_MOST;
constexpr int FILE_REPLY_SIZE = 256;

// A plain file from this size on is mapped, not read: its buffer's blocks
// refer to stretches of it of at most file_stretch_most bytes. The checked
// build maps every file in small stretches, so that its runs meet them
// everywhere; tests set them as they need.
#ifdef QUIB_CHECKED
constexpr uint64_t FILE_MAP_LEAST = 1;
constexpr uint32_t FILE_STRETCH_MOST = 3000;
#else
constexpr uint64_t FILE_MAP_LEAST = 0x10000;
constexpr uint32_t FILE_STRETCH_MOST = BLOCK_SIZE_MAX < (1u << 30) ? BLOCK_SIZE_MAX & ~0xFFFu : 1u << 30;
#endif
extern uint64_t file_map_least;
extern uint32_t file_stretch_most;

extern bool viewing;                // file-view is visiting: an old buffer is refused
extern int argument_buffer_count;  // numbers "#1", "#2", ... while the command line loads

// Splits "name [start [end]]" (addresses in the current window's radix, a
// "+" anywhere makes end a length). On success the reply is cut down to the
// name; false (after its message) when end lies below start.
bool parse_file_range(char* reply, uint64_t* start, uint64_t* end);

// The start-up loads the command-line files through these.
void make_buffer_name(char* out, const char* file_name);  // out: BUFFER_NAME_SIZE bytes
int read_file(const char* name, uint64_t start, uint64_t end);
int visit_file(const char* name, uint64_t start, uint64_t end);
int write_buffer(const char* name, uint64_t start, uint64_t end, int permission);

// ---- Emergency save --------------------------------------------------------
// When the terminal hangs up or SIGTERM or SIGHUP comes, every changed buffer
// (not the save buffer, not the list) goes to a new file "<file name>.save",
// or "<buffer name>.save" in the current folder for a buffer without a file
// (also when the file's folder takes no new file; the home folder is the
// last resort). An existing ".save" file is never overwritten: the next free
// "<name>.save.N" is taken. The files and their back-ups stay as they are.

struct BUFFER;

constexpr int EMERGENCY_NUMBERS = 1000;  // name.save, name.save.1 ... name.save.999

// Catches the two signals and registers the save with the terminal layer;
// run once the terminal is taken.
void emergency_setup();
// Saves every changed buffer; the number that could not be saved.
int emergency_save_all();
// One buffer; true with the name of the file written in saved_as.
bool emergency_save_buffer(const BUFFER* bp, char* saved_as, int saved_size);
// A buffer name as a file name in the current folder ("/" cannot be in it).
void emergency_base_name(char* out, int out_size, const char* buffer_name);

// ---- The command line ------------------------------------------------------

// Replaces "@file" arguments by the lines of that file and wildcard patterns
// by the names they match (sorted; a pattern matching nothing stays as it
// is). argv[0] is kept. The new vector is never freed.
void expand_arguments(int* argc, char*** argv);
