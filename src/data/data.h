// Data model: LINE blocks and the byte operations, buffers and the buffer list.
#pragma once
#include <cstdint>
#include <string>

#include "width.h"

// A block of bytes. A block that line_alloc makes is one allocation, its
// l_size data bytes right behind the fields, where l_data points; a stretch
// of a mapped file (below) points into the mapping instead. A buffer's chain
// is circular through its header, the only block of capacity 0.
struct LINE {
  LINE* l_next;
  LINE* l_prev;
  address_t l_address;  // buffer address of l_data[0]
  blocksize_t l_size;   // capacity of l_data
  blocksize_t l_used;   // bytes in use from l_data[0]
  uint8_t* l_data;      // l_size bytes
};

// Buffer kinds.
enum : uint8_t {
  BK_ORDINARY = 0,
  BK_SAVE = 3,
  BK_LIST = 4,
  BK_HELP = 5,
};

// Buffer flags.
enum : uint8_t {
  BF_CHANGED = 0x01,
  BF_BACKUP = 0x02,
  BF_NOMEM = 0x04,
  BF_PARTIAL = 0x08,  // holds a part of its file: a write never makes it that file
  BF_READ_ONLY = 0x10,
  BF_LINKED = 0x20,
  BF_SIZE_LOCKED = 0x40,
};

constexpr int BUFFER_NAME_SIZE = 13;   // 12 characters and the NUL
constexpr int FILE_NAME_SIZE = 256;

struct UNDO_HISTORY;    // data/history.cpp
struct CHANGED_RANGES;  // data/changes.cpp

struct BUFFER {
  uint8_t b_kind;
  BUFFER* b_next;
  LINE* b_dot_line;  // saved cursor, valid while shown in no window
  offset_t b_dot_offset;
  uint8_t b_unit_char;
  LINE* b_mark_line;  // saved mark; null = none
  offset_t b_mark_offset;
  LINE* b_header;
  uint8_t b_windows;  // windows showing the buffer
  uint8_t b_flags;
  address_t b_file_size;
  char b_file_name[FILE_NAME_SIZE];
  char b_name[BUFFER_NAME_SIZE];
  UNDO_HISTORY* b_history;  // null: changes are not noted
  CHANGED_RANGES* b_changes;  // null: no byte changed
};

extern BUFFER* buffer_list;  // newest first; the save buffer stays last
extern BUFFER* list_buffer;  // the buffer list and help; never in buffer_list
extern BUFFER* save_buffer;  // collects deleted and copied bytes

struct WINDOW;
struct ROWLAYOUT;

// Set while a search pattern is typed: its storage is a fixed LINE edited in
// place, so making or freeing a block then is a fault worth reporting.
extern uint8_t pattern_entry_active;

// ---- Blocks and byte operations --------------------------------------------
// All act on current_buffer and current_window unless a buffer is passed.

LINE* line_alloc(uint32_t capacity);
void line_free(LINE* lp);
LINE* line_split(LINE* lp, offset_t offset, uint32_t extra);
void readdress_from(LINE* lp);
void buffer_changed(uint8_t flag);
bool insert_bytes(blocksize_t n, uint8_t value);
bool delete_bytes(uint64_t n, bool to_save);
void overwrite_bytes(uint64_t n, uint8_t value);
bool replace_bytes(uint32_t matched, const LINE* pattern, const LINE* mask);
bool buffer_append_byte(BUFFER* bp, uint8_t value);
void buffer_append_block(BUFFER* bp, LINE* lp);

// Inserts n different bytes at the cursor with one re-addressing walk. The
// blocks, bytes and positions afterwards are those of n calls of
// insert_bytes(1, bytes[i]); on failure the bytes inserted so far stay and
// *inserted (when given) tells how many. On a byte grid the bytes that fit a
// block go in with one move; on a unit grid each byte still takes its own
// aligned cursor move and shift of the block's tail, since each byte's
// aligned move decides where the next one goes.
bool insert_run(const uint8_t* bytes, uint32_t n, uint32_t* inserted = nullptr);

// A long insertion at the cursor (yank, yank-buffer, insert-file) takes its
// bytes from a feed in pieces, each of which may be followed by a progress
// point. The pieces go in by runs of insert_run, each of which re-addresses
// the blocks after the cursor once: while no key is waiting a run gathers
// pieces up to INSERT_FEED_RUN bytes; with a key waiting when it starts it is
// one piece, so that the key is seen at the next point. After a run the
// messages of the points it passed are shown in order, and the stop test
// runs once, at the last of them. A run that fails shows the points of the
// pieces that went in whole. The callbacks are the long-operation helpers of
// the rooms above, which this floor does not include.
constexpr uint32_t INSERT_FEED_RUN = 1u << 20;
constexpr uint32_t INSERT_FEED_PIECE = 0x4000;  // the longest piece a feed gives
struct INSERT_FEED {
  // The next piece copied into out (at most INSERT_FEED_PIECE bytes, possibly
  // none), with in *point whether a progress point follows it; false when
  // nothing is left.
  bool (*next_piece)(uint8_t* out, uint32_t* length, bool* point);
  void (*show)(uint64_t total);  // a point's message; total: the bytes in so far
  bool (*key_waiting)();
  bool (*stopped)();  // the stop test: true on Ctl-G
};
// True when every byte went in; false after a failed insertion or a stop
// (what went in stays).
bool insert_feed(const INSERT_FEED& feed);

// Every block of `from` moves into the current buffer at the cursor, which
// ends behind them, as an insertion of their bytes would leave it and every
// position; nothing is copied, and from is left empty (its bytes were a
// file read to be inserted; it is shown in no window). False when nothing moved: the buffer is
// size-locked (after the message) or a split block could not be had.
bool insert_chain(BUFFER* from);

// The end address of a buffer: last block's address plus its fill.
address_t buffer_end_address(const BUFFER* bp);

// A replace-all changes the buffer only at the cursor, which only moves on.
// Between these two calls readdress_from re-addresses the blocks after a
// change only as far as the first block that no forward walk has reached
// yet; every forward step (next_block) brings the next block's address up
// to date, so that the scan, the cursor's moves and buffer_end_address see
// true addresses, and the end makes them all true with one walk. A
// deletion repairs positions by their addresses: for a run of deletions
// (deleting) nothing is put off, and the result is false, when any
// position on the buffer but the current window's cursor lies after it.
bool readdress_defer_begin(bool deleting);
void readdress_defer_end();
// The block after lp, as lp->l_next, with its address brought up to date
// while re-addressing is put off.
LINE* next_block(LINE* lp);

// ---- Stretches of files ------------------------------------------------------
// A block may hold no bytes of its own but refer to a stretch of a file that
// was read: its l_data points into a private read-only mapping of the file,
// and it is always full (l_size == l_used). It is split without copying, and
// a byte gets memory of its own before it is written, so the mapping is
// never written to. A mapping lasts while a block refers to it.

struct FILE_MAP;
// Maps [start, start + length) of the plain file open on fd, with a
// descriptor of its own; null when it cannot. The caller holds a reference,
// which it lets go with file_map_release once its blocks are made.
FILE_MAP* file_map_open(int fd, uint64_t start, uint64_t length);
void file_map_release(FILE_MAP* map);
// A block for `length` bytes of map from `offset` (from the mapped start);
// null when no record can be had.
LINE* stretch_alloc(FILE_MAP* map, uint64_t offset, uint32_t length);
bool is_stretch(const LINE* lp);
// The file under a stretch: the descriptor and the file offset of its first
// byte, for a copy that the kernel makes.
int stretch_source(const LINE* lp, uint64_t* file_offset);
// What became of the files under bp's stretches since they were mapped.
enum SOURCE_STATE : uint8_t {
  SOURCE_SAME,
  SOURCE_CHANGED,  // another size or modification time: the bytes not ours may differ
  SOURCE_CUT,      // shorter than the stretches: some of them read as zeros
};
int buffer_source_state(const BUFFER* bp);
// True once after a stretch was found past its file's end (another program
// cut the file short while it was mapped).
bool stretch_cut_noticed();
constexpr const char* FILE_CUT_MESSAGE = "ERROR: File cut short on disk, the bytes past its end show as 0";
// Every stretch on the file (dev, ino), in every buffer, gets its bytes in
// memory: for a write that changes that file in place. False when memory ran
// out (the message shown; what was copied stays).
bool stretches_detach(uint64_t dev, uint64_t ino);

// ---- Calls that reach up --------------------------------------------------
// The data model sits below the echo line, the screen and the commands; the
// few operations that must talk to the user or redraw go through these, which
// start-up points at the real functions. Until then they are silent and
// change nothing.

struct DATA_UI {
  void (*message)(const char* text);     // echo_message
  void (*wait_abort)(const char* text);  // echo_wait_abort: out of memory
  void (*update_screen)();               // after out of memory
  void (*list_refresh)();                // buffers-display, after a deletion
};
extern DATA_UI data_ui;
void data_ui_defaults();  // back to the silent set

// For tests: when positive, counts the allocations of blocks and buffer
// records down, and the one that brings it to 0 fails as if memory ran out.
extern int data_fail_countdown;

// ---- Consistency checks ----------------------------------------------------
// The chain (links both ways, header of capacity 0 holding nothing, l_used <=
// l_size, addresses from the base, no data block of capacity 0) and the
// positions on it (on a block of the chain, offset within l_used, resting at
// l_used only at the end of the last block or on the header). The header at
// offset 0 is accepted in a filled buffer too: the first window starts there
// and switch_to_buffer puts a top there. False with a reason in *why.

// Accept a position at l_used of any block: where an insertion leaves the
// cursor of a window that still held the header of a filled buffer, and where
// appending to the save buffer leaves a window that was at its end.
constexpr unsigned CHECK_LENIENT_REST = 0x01;
bool check_buffer(const BUFFER* bp, std::string* why, unsigned options = 0);
bool check_position(const BUFFER* bp, const LINE* lp, offset_t offset, std::string* why,
                    unsigned options = 0);
// Every buffer of buffer_list, the list and save buffers, every window of
// window_list (and its buffer's window count), the saved positions of the
// buffers shown in no window.
bool check_data(std::string* why, unsigned options = 0);

// ---- Positions -------------------------------------------------------------
// A position is a block and an offset in it; its address is the block's
// l_address plus the offset. Every room reaches positions through these.

// The header is the only block of capacity 0: the end of the chain.
inline bool is_header(const LINE* lp) { return lp->l_size == 0; }

inline address_t position_address(const LINE* lp, offset_t offset) {
  return add_address(lp->l_address, static_cast<address_t>(offset));
}

// A position as one value, for code that notes where one stood and puts it
// back. Windows and buffers keep theirs as pairs of fields (w_dot_line and
// w_dot_offset, ...).
struct POSITION {
  LINE* p_line;
  offset_t p_offset;
};

// A plain assignment to a pair of position fields; unlike move_pos it walks
// and aligns nothing.
inline void set_position(LINE*& line, offset_t& offset, POSITION to) {
  line = to.p_line;
  offset = to.p_offset;
}

// The window's cursor, its address, and putting it back where it was.
POSITION cursor_of(const WINDOW* wp);
address_t cursor_address(const WINDOW* wp);
void set_cursor(WINDOW* wp, POSITION p);

// Cursor and mark trade places (blocks and offsets; the unit character
// stays). The window must have a mark.
void exchange_cursor_and_mark(WINDOW* wp);

// Puts (lp, offset) on the byte at or after it: a position that holds no
// byte (on the header, at the end of a block) continues at the first byte
// of the next block. False at the end of the buffer, where it stays on the
// end position (or on the header of an empty buffer).
inline bool settle(LINE*& lp, offset_t& offset) {
  while (offset >= lp->l_used) {
    if (is_header(lp->l_next)) return false;
    lp = next_block(lp);
    offset = 0;
  }
  return true;
}

// What move_pos moves, and how: one of each pair.
enum : uint8_t {
  MOVE_TOP = 0x00,        // the top of the window
  MOVE_CURSOR = 0x01,     // the cursor
  MOVE_UNALIGNED = 0x00,  // byte by byte, stopping at either end of the buffer
  MOVE_ALIGNED = 0x02,    // onto the unit grid (the row grid for the top), clamped
  MOVE_ABSOLUTE = 0x00,   // the amount is the address to go to
  MOVE_RELATIVE = 0x04,   // the amount is a distance in bytes
};

// Walks the cursor or the top through the chain. False when an aligned move
// was clamped, or an unaligned one reached the start or the end.
bool move_pos(WINDOW* wp, address_t amount, uint8_t how);
bool frame_cursor(WINDOW* wp);

// ---- Buffers ---------------------------------------------------------------

BUFFER* buffer_create(const char* name);
BUFFER* find_buffer(const char* name, bool create);
// The buffer loses its bytes, its changed flag and its saved cursor and mark;
// name, file name, kind and the other flags stay.
void buffer_empty(BUFFER* bp);
// Frees an emptied buffer that no window shows, and takes it off the list.
void buffer_free(BUFFER* bp);
// The buffer list, when a window shows it as the list (not as help), is
// rebuilt after a change it lists.
void refresh_list_if_shown();
// The window stops showing its buffer: the last one on it leaves its cursor
// (with the unit character) and mark in the buffer's saved fields.
void leave_buffer(const WINDOW* wp);
// The window starts showing bp, with bp's cursor and mark: those of the
// first other window on bp, or else the ones bp saved, with the unit
// character 0 (the saved one may belong to another layout). The top frames
// the cursor as from the buffer's start.
void show_buffer(WINDOW* wp, BUFFER* bp);
// A second window on a buffer starts where the first one is: its cursor,
// unit character and mark.
void copy_positions(WINDOW* to, const WINDOW* from);
bool list_append_row(const char* text);
// help's sort: at most n passes over the rows by their text from column 3.
void sort_list_lines(BUFFER* bp, int n);
bool any_buffer_changed();
void save_buffer_init();
void save_buffer_rewind();
uint16_t save_buffer_next_byte();

// ---- The undo history --------------------------------------------------------
// Every change of an ordinary buffer's bytes is noted by the byte operations
// above (not in the save buffer, the buffer list or a pattern). The command
// loop groups what one command changes into one step per buffer; typed keys
// in a row (ins-self, nothing between, the cursor where the last one left
// it) join one step, up to TYPING_STEP_KEYS of them.

constexpr uint16_t TYPING_STEP_KEYS = 20;
// A buffer's history keeps at most this many bytes, or a quarter of the
// buffer's size when that is more; the oldest steps go first. A step that
// alone would pass it is done unnoted, and the history before it dropped.
constexpr uint64_t HISTORY_LIMIT = 64ull << 20;
extern uint64_t history_limit;  // HISTORY_LIMIT; tests make it small

// A fresh history, the buffer's bytes matching its file: a new buffer, a
// buffer emptied for a read. history_free lets it go with the buffer.
void history_start(BUFFER* bp);
void history_free(BUFFER* bp);
// The buffer now matches its file (a save, a write), or no state of it
// does (it was given another file name).
void history_saved(BUFFER* bp);
void history_unsaved(BUFFER* bp);

// Around every command the loop runs, but not the commands it runs inside
// another one (a macro's, extended-command's): those join the outer step.
// The end is true when a step was too large to keep: the command's own
// message, if it had one, stays, and undo tells it when it finds nothing.
void history_command_begin(bool typing);
bool history_command_end();

// Takes back (or makes again) the newest step of the current buffer: its
// bytes and size, the current window's cursor where the step began (ended),
// framed; the changed flag clear exactly when the buffer is back at the
// state last read or saved. Nothing is done when refused.
enum HISTORY_RESULT : uint8_t {
  HISTORY_DONE,
  HISTORY_NOTHING,      // no step to take
  HISTORY_DROPPED,      // none to undo: a step too large dropped them
  HISTORY_SIZE_LOCKED,  // the step changes the size of a size-locked buffer
  HISTORY_FAILED,       // out of memory part way: the history is dropped
};
HISTORY_RESULT history_step(bool redo);
constexpr const char* HISTORY_DROPPED_MESSAGE = "Undo history dropped: change too large";

// The bytes the buffer's history holds, as its limit counts them.
uint64_t history_cost(const BUFFER* bp);

// ---- Changed bytes -----------------------------------------------------------
// The bytes of a buffer overwritten or inserted since it was last read or
// saved, for the screen to show: a sorted set of ranges from the buffer's
// base address, kept by the byte operations (not for the save buffer, the
// buffer list and help, nor the pattern). An insertion or deletion costs
// the number of ranges, never the number of bytes. Past CHANGED_RANGES_MOST
// ranges the closest ones are merged, so the set may then hold unchanged
// bytes between changed ones.

constexpr uint32_t CHANGED_RANGES_MOST = 4096;

// No byte of the buffer counts as changed: it was read, emptied or saved,
// undo brought it back to the state last read or saved, or it goes. The
// ranges' memory goes with them.
void changes_clear(BUFFER* bp);
// The first changed range that ends after address `from`, as [*start,
// *end); false when there is none.
bool next_change(const BUFFER* bp, address_t from, address_t* start, address_t* end);
