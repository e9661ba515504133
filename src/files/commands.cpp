// The file commands: reading a file (whole or an address range) into a
// buffer, inserting one at the cursor, visiting and viewing, writing and
// saving with a back-up, and naming a buffer after its file.
#include <sys/stat.h>
#include <sys/uio.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "buffers/buffers.h"
#include "core/core.h"
#include "data/data.h"
#include "display/display.h"
#include "files/files.h"
#include "windows/window.h"

bool viewing = false;
uint64_t file_map_least = FILE_MAP_LEAST;
uint32_t file_stretch_most = FILE_STRETCH_MOST;
int argument_buffer_count = 0;

namespace {

// Why the last read_file could not open its file (0: it could).
int last_open_error = 0;

constexpr uint32_t BLOCK_CHUNK = 4096;
constexpr uint32_t PROGRESS_EVERY = 0x8000;
constexpr int PIPE_WAIT_MS = 100;  // between two looks at the keyboard
constexpr int LIST_ROW_WRITTEN = 54;  // characters of a help row a binding file takes
constexpr const char* TEMP_BUFFER = "#tempbuf#";
constexpr const char* READ_PROGRESS = "Read %s bytes, Hit Ctl-G to quit.";
constexpr const char* WRITE_PROGRESS = "Wrote %s bytes, Hit Ctl-G to quit.";

bool macro_playing() { return macro_play_ptr != nullptr; }

const char* long_fmt() { return current_window->w_layout->r_long_fmt; }

// Addresses and sizes are shown in the width of the addresses.
uint64_t as_number(uint64_t v) { return static_cast<address_bits_t>(v); }

// A progress message, which a playing macro does not show.
void show_progress(const char* templ, uint64_t total) {
  if (!macro_playing()) progress_show(templ, total);
}

void show_name(const char* templ, const char* name) {
  char text[FILE_REPLY_SIZE + 40];
  std::snprintf(text, sizeof text, templ, name);
  echo_message(text);
}

void show_past_end(uint64_t size) {
  show_number("ERROR: Cannot access past end of file. (file size = %s)", as_number(size));
}

// The stop test of a long loop: Ctl-G stops it, any other key is dropped.
// Every window is framed first, as the screen then stands.
bool stop_requested() {
  if (!progress_key_waiting()) return false;
  for (WINDOW* wp = window_list; wp != nullptr; wp = wp->w_next) frame_cursor(wp);
  return progress_take_key();
}

// The current window stops showing its buffer; one left in no window
// becomes an ordinary buffer again, whatever its kind was.
void leave_for_visit() {
  BUFFER* bp = current_buffer;
  leave_current_buffer();
  if (bp->b_windows == 0) bp->b_kind = BK_ORDINARY;
}

// The buffer that holds the file: by its name as typed, or by the file
// itself (device and inode), whatever way its name was spelt ("./a", a link).
BUFFER* buffer_with_file(const char* name) {
  struct stat wanted;
  const bool on_disk = stat(name, &wanted) == 0;
  for (BUFFER* bp = buffer_list; bp != nullptr; bp = bp->b_next) {
    if (bp->b_file_name[0] == '\0') continue;
    if (std::strcmp(bp->b_file_name, name) == 0) return bp;
    struct stat held;
    if (on_disk && stat(bp->b_file_name, &held) == 0 && held.st_dev == wanted.st_dev && held.st_ino == wanted.st_ino)
      return bp;
  }
  return nullptr;
}

// The buffer name for a new visit. CMD_OK with the name in n; CMD_ABORT when the user
// aborted the question.
int choose_buffer_name(const char* file_name, char* n) {
  make_buffer_name(n, file_name);
  while (find_buffer(n, false) != nullptr) {
    if (loading_arguments) {
      std::snprintf(n, BUFFER_NAME_SIZE, "#%x", ++argument_buffer_count);
      return CMD_OK;  // used as it is, even when a buffer has that name too
    }
    char reply[BUFFER_NAME_SIZE];
    int s = echo_read_reply("Buffer name: ", reply, sizeof reply, nullptr);
    if (s == CMD_ABORT) return CMD_ABORT;
    if (s != CMD_OK || std::strcmp(reply, n) == 0) return CMD_OK;  // take the buffer of that name
    std::strcpy(n, reply);
  }
  return CMD_OK;
}

// The prompt and the split of its reply that the file commands share: CMD_OK with
// the name in reply and the range set, else the result to give.
int prompt_file_range(const char* prompt, char* reply, uint64_t* start, uint64_t* end) {
  int s = echo_read_reply(prompt, reply, FILE_REPLY_SIZE, nullptr);
  if (s != CMD_OK) return s;
  return parse_file_range(reply, start, end) ? CMD_OK : CMD_FAIL;
}

bool write_list_rows(BUFFER* bp, uint64_t* total) {
  help(0, 1, KEY_NONE);
  for (LINE* lp = bp->b_header->l_next; !is_header(lp); lp = lp->l_next) {
    uint8_t row[LIST_ROW_WRITTEN + 1];
    uint32_t n = lp->l_used < LIST_ROW_WRITTEN ? lp->l_used : LIST_ROW_WRITTEN;
    std::memcpy(row, lp->l_data, n);
    std::memset(row + n, ' ', LIST_ROW_WRITTEN - n);
    row[LIST_ROW_WRITTEN] = '\n';
    if (file_write_block(row, sizeof row) != FILE_OK) return false;
    *total += sizeof row;
  }
  return true;
}

enum class ReadEnd { range_done, end_of_file, error, no_memory, stopped };

// Reads [start, end) of the open file straight into new blocks at the end of
// bp: at most 4096 bytes a block, progress and the stop test every 32 KiB.
// One system call fills the blocks up to the next progress point; a short
// read leaves the rest of them empty, and they are given back.
ReadEnd read_blocks(BUFFER* bp, uint64_t start, uint64_t end, uint64_t* total) {
  constexpr int BATCH = PROGRESS_EVERY / BLOCK_CHUNK;
  while (start < end) {
    LINE* blocks[BATCH];
    struct iovec pieces[BATCH];
    int n = 0;
    uint32_t wanted = 0;
    bool no_memory = false;  // for the block after these
    while (n < BATCH && start + wanted < end) {
      const uint64_t left = end - start - wanted;
      const uint32_t chunk = left < BLOCK_CHUNK ? static_cast<uint32_t>(left) : BLOCK_CHUNK;
      LINE* lp = line_alloc(chunk);
      if (lp == nullptr) {
        no_memory = true;
        break;
      }
      blocks[n] = lp;
      pieces[n].iov_base = lp->l_data;
      pieces[n].iov_len = chunk;
      ++n;
      wanted += chunk;
      if ((*total + wanted) % PROGRESS_EVERY == 0) break;
    }
    if (n == 0) {
      bp->b_flags |= BF_READ_ONLY;
      return ReadEnd::no_memory;
    }
    // The blocks that could be had are read first: a block that cannot be
    // had ends the batch, and the read fills those before it.
    uint32_t got = 0;
    int r = file_read_pieces(pieces, n, &got);
    int i = 0;
    ReadEnd how = ReadEnd::range_done;
    bool done = false;
    // A pipe or a device with nothing yet: we wait for its writer, as long
    // as the user likes; Ctl-G keeps what came so far.
    for (bool told = false; r == FILE_AGAIN; r = file_read_pieces(pieces, n, &got)) {
      if (!told) show_progress(READ_PROGRESS, *total);
      told = true;
      if (!file_wait_data(PIPE_WAIT_MS) && stop_requested()) {
        how = ReadEnd::stopped;
        done = true;
        break;
      }
    }
    if (!done && r != FILE_OK) {
      how = r == FILE_EOF ? ReadEnd::end_of_file : ReadEnd::error;
      done = true;
    }
    int n_filled = 0;
    for (; i < n && !done && got > 0; ++i) {
      const uint32_t n_block = got < pieces[i].iov_len ? got : static_cast<uint32_t>(pieces[i].iov_len);
      if (n_block == pieces[i].iov_len) ++n_filled;
      got -= n_block;
      blocks[i]->l_used = static_cast<blocksize_t>(n_block);
      buffer_append_block(bp, blocks[i]);
      *total += n_block;
      start += n_block;
      if (start >= end) {
        done = true;
      } else if (*total % PROGRESS_EVERY == 0) {
        show_progress(READ_PROGRESS, *total);
        if (stop_requested()) {
          how = ReadEnd::stopped;
          done = true;
        }
      }
    }
    for (; i < n; ++i) line_free(blocks[i]);
    if (done) return how;
    // After a short read the blocks left over were given back; the next
    // round may have them again.
    if (no_memory && n_filled == n) {
      bp->b_flags |= BF_READ_ONLY;
      return ReadEnd::no_memory;
    }
  }
  return ReadEnd::range_done;
}

// A plain file of file_map_least bytes or more is not read but mapped: the
// buffer's blocks refer to stretches of it, of at most file_stretch_most
// bytes each, and a page is read when it is first looked at. False when the
// file is not for mapping or cannot be mapped: then it is read.
bool map_blocks(BUFFER* bp, uint64_t start, uint64_t stop, int64_t size, ReadEnd* how, uint64_t* total) {
  if (size <= 0 || static_cast<uint64_t>(size) < file_map_least || start >= static_cast<uint64_t>(size) ||
      !file_is_regular())
    return false;
  const uint64_t end = std::min<uint64_t>(stop, static_cast<uint64_t>(size));
  FILE_MAP* map = file_map_open(current_file, start, end - start);
  if (map == nullptr) return false;
  *how = end < stop ? ReadEnd::end_of_file : ReadEnd::range_done;
  uint64_t at = 0;
  while (at < end - start) {
    const auto length = static_cast<uint32_t>(std::min<uint64_t>(file_stretch_most, end - start - at));
    LINE* lp = stretch_alloc(map, at, length);
    if (lp == nullptr) {
      bp->b_flags |= BF_READ_ONLY;
      *how = ReadEnd::no_memory;
      break;
    }
    buffer_append_block(bp, lp);
    at += length;
  }
  file_map_release(map);
  *total = at;
  // What a read shows last: the last progress point before the end of a
  // range (the end of the file shows its own).
  if (*how == ReadEnd::range_done && at > PROGRESS_EVERY)
    show_progress(READ_PROGRESS, (at - 1) / PROGRESS_EVERY * PROGRESS_EVERY);
  return true;
}

enum class WriteEnd { done, error, stopped };

// Between two looks at the keyboard a kernel copy of a stretch takes at
// most this much (the progress points in it are passed at once).
constexpr uint32_t COPY_RUN = 32 * PROGRESS_EVERY;

// Writes the first `limit` bytes of bp, each block straight from the chain.
// The blocks between two progress points go out in one system call; the
// progress points fall where the running total is a multiple of 32 KiB. A
// stretch of a file is copied by the kernel instead (holes kept when the
// file is written afresh), or written from its mapping where it cannot.
WriteEnd write_blocks(BUFFER* bp, uint64_t limit, bool fresh, uint64_t* total) {
  bool kernel_copies = true;
  // A progress point: the message and the stop test.
  auto point = [&] {
    show_progress(WRITE_PROGRESS, *total);
    return stop_requested();
  };
  LINE* lp = bp->b_header->l_next;
  uint32_t copied_of_lp = 0;  // of a stretch being copied
  while (!is_header(lp) && *total < limit) {
    if (is_stretch(lp) && kernel_copies) {
      uint64_t len = std::min<uint64_t>(lp->l_used - copied_of_lp, limit - *total);
      uint64_t from = 0;
      const int fd = stretch_source(lp, &from);
      // A hole left a hole is passed with one look at the file however long
      // it is: only the kernel's copies are cut into runs.
      const uint64_t hole = fresh ? file_hole_length(fd, from + copied_of_lp) : 0;
      len = std::min<uint64_t>(len, std::max<uint64_t>(hole, COPY_RUN - *total % COPY_RUN));
      uint64_t copied = 0;
      const int r = file_copy_range(fd, from + copied_of_lp, len, fresh, &copied);
      if (r == FILE_AGAIN) {
        kernel_copies = false;
        continue;
      }
      *total += copied;
      if (r != FILE_OK) return WriteEnd::error;
      copied_of_lp += static_cast<uint32_t>(len);
      if (copied_of_lp == lp->l_used) {
        lp = lp->l_next;
        copied_of_lp = 0;
      }
      if (*total % PROGRESS_EVERY == 0 && point()) return WriteEnd::stopped;
      continue;
    }
    struct iovec pieces[FILE_PIECES_MAX];
    uint64_t lengths = 0;
    int n = 0;
    for (; !is_header(lp) && *total + lengths < limit && n < FILE_PIECES_MAX; lp = lp->l_next) {
      if (is_stretch(lp) && kernel_copies) break;
      uint64_t len = lp->l_used - copied_of_lp;
      if (len > limit - *total - lengths) len = limit - *total - lengths;
      if (len == 0) continue;
      pieces[n].iov_base = lp->l_data + copied_of_lp;
      pieces[n].iov_len = len;
      copied_of_lp = 0;
      ++n;
      lengths += len;
      if ((*total + lengths) % PROGRESS_EVERY == 0) {
        lp = lp->l_next;
        break;
      }
    }
    if (n == 0) continue;
    uint64_t written = 0;
    if (file_write_pieces(pieces, n, &written) != FILE_OK) {
      // The total counts the blocks that went out whole.
      for (int i = 0; i < n && written >= pieces[i].iov_len; ++i) {
        written -= pieces[i].iov_len;
        *total += pieces[i].iov_len;
      }
      return WriteEnd::error;
    }
    *total += lengths;
    if (*total % PROGRESS_EVERY == 0 && point()) return WriteEnd::stopped;
  }
  return WriteEnd::done;
}

// A buffer whose mapped file another program changed holds bytes that are
// not what was read: nothing is written from it, and the file, its back-up
// and the buffer stay as they are.
bool source_intact(const BUFFER* bp) {
  const int state = buffer_source_state(bp);
  if (state == SOURCE_SAME) return true;
  echo_message(state == SOURCE_CUT ? "ERROR: File cut short on disk since it was read, not written"
                                   : "ERROR: File changed on disk since it was read, not written");
  return false;
}

// After a write that did not finish: what became of the file.
void tell_unfinished(const char* name, bool stopped, const FILE_REPLACEMENT* out) {
  char text[FILE_REPLY_SIZE + 60];
  const char* how = stopped ? "stopped" : "failed";
  if (out != nullptr && !out->in_place)
    std::snprintf(text, sizeof text, "ERROR: Write %s, <%s> %s", how, name,
                  out->existed ? "left as it was" : "not made");
  else
    std::snprintf(text, sizeof text, "ERROR: Write %s, <%s> is incomplete", how, name);
  echo_message(text);
}

// Writes bp (its first `limit` bytes) to the file opened for it: the
// replacement `out` of a whole file, or, without one, a file opened where a
// range goes. CMD_OK when every byte is on the device (and the replacement in
// place of the old file), else CMD_FAIL, with the file as it was where it could be.
int write_opened(BUFFER* bp, const char* name, uint64_t limit, FILE_REPLACEMENT* out) {
  show_name("writing <%s>", name);
  uint64_t total = 0;
  WriteEnd how;
  if (bp == list_buffer)
    how = write_list_rows(bp, &total) ? WriteEnd::done : WriteEnd::error;
  else
    how = write_blocks(bp, limit, out != nullptr && !out->in_place, &total);
  if (how == WriteEnd::done) {
    const int r = out != nullptr ? file_commit_replacement(out, total) : file_sync();
    if (r != FILE_OK) how = WriteEnd::error;
  }
  const bool untouched = out != nullptr && !out->in_place;
  if (how == WriteEnd::done) {
    file_close();
    show_progress(WRITE_PROGRESS, total);
    if (out != nullptr) {
      progress_send_held();
      file_drop_older_backup(out);
    }
  } else {
    if (out != nullptr)
      file_discard_replacement(out);
    else
      file_close();
    tell_unfinished(name, how == WriteEnd::stopped, out);
  }
  // A file left as it was keeps the size it had.
  if (how == WriteEnd::done || !untouched) bp->b_file_size = static_cast<address_t>(total);
  refresh_list_if_shown();
  return how == WriteEnd::done ? CMD_OK : CMD_FAIL;
}

}  // namespace

// ---- Operations ------------------------------------------------------------

bool parse_file_range(char* reply, uint64_t* start, uint64_t* end) {
  const char* conv = long_fmt();
  const char last = conv[0] == '\0' ? 'X' : conv[std::strlen(conv) - 1];
  const int base = last == 'o' ? 8 : (last == 'u' || last == 'd') ? 10 : 16;

  *start = 0;
  *end = FILE_END_DEFAULT;
  char name[FILE_REPLY_SIZE];
  const char* p = reply;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  size_t n = 0;
  while (*p != '\0' && *p != ' ' && !(*p >= '\t' && *p <= '\r') && n < sizeof name - 1) name[n++] = *p++;
  name[n] = '\0';
  // The two addresses, each optional; the first that does not scan ends it.
  // Both are numbers of the addresses' width, and so is start + length.
  uint64_t* fields[] = {start, end};
  for (uint64_t* field : fields) {
    char* after = nullptr;
    unsigned long long v = std::strtoull(p, &after, base);
    if (after == p) break;
    *field = static_cast<address_bits_t>(v);
    p = after;
  }
  if (*end != FILE_END_DEFAULT && std::strrchr(reply, '+') != nullptr)
    *end = static_cast<address_bits_t>(*start + *end);
  if (*end < *start) {
    show_number("ERROR: Starting address (%s) must preceede ending address (%s)", *start, *end);
    return false;
  }
  std::strcpy(reply, name);
  return true;
}

void make_buffer_name(char* out, const char* file_name) {
  const char* base = file_name;
  for (const char* p = file_name; *p; ++p)
    if (*p == '/' || *p == ':') base = p + 1;
  std::strncpy(out, base, BUFFER_NAME_SIZE - 1);
  out[BUFFER_NAME_SIZE - 1] = '\0';
}

int read_file(const char* name, uint64_t start, uint64_t end) {
  BUFFER* bp = current_buffer;
  int cleared = buffer_clear(bp);
  if (cleared != CMD_OK) return cleared;

  bp->b_flags &= static_cast<uint8_t>(~(BF_CHANGED | BF_BACKUP | BF_PARTIAL));
  // A range read has no file: file-save must not cut the file down to the
  // range. A name too long to keep would save to another file.
  const bool whole = start == 0 && end == FILE_END_DEFAULT;
  const bool named = whole && std::strlen(name) < FILE_NAME_SIZE;
  std::strcpy(bp->b_file_name, named ? name : "");
  if (!whole) bp->b_flags |= BF_PARTIAL;
  bp->b_file_size = 0;
  bp->b_kind = BK_ORDINARY;
  bp->b_header->l_address = 0;
  last_open_error = 0;

  int result = CMD_FAIL;
  if (file_open_read(name) != FILE_OK) {
    // Only a missing file is a new one; a file that is there but cannot be
    // read must not be saved over by what is typed into the empty buffer.
    last_open_error = errno;
    if (last_open_error != ENOENT) {
      char text[FILE_REPLY_SIZE + 120];
      std::snprintf(text, sizeof text, "ERROR: Cannot read <%s>: %s", name, std::strerror(last_open_error));
      echo_message(text);
      bp->b_file_name[0] = '\0';
    }
  } else if (file_is_terminal()) {
    // Reading it would take the keys typed for the editor.
    file_close();
    char text[FILE_REPLY_SIZE + 60];
    std::snprintf(text, sizeof text, "ERROR: Cannot read <%s>: a terminal is no file", name);
    echo_message(text);
    bp->b_file_name[0] = '\0';
    last_open_error = ENOTTY;
  } else {
    result = CMD_OK;
    const int64_t size = file_length();
    const uint64_t shown_size = size < 0 ? 0 : static_cast<uint64_t>(size);
    bp->b_file_size = static_cast<address_t>(shown_size > FILE_END_DEFAULT ? FILE_END_DEFAULT : shown_size);
    show_name("reading <%s>", name);

    bool positioned = true;
    if (start != 0) {
      // Seeking past the end of a file succeeds: the size tells.
      positioned = !(size >= 0 && start > static_cast<uint64_t>(size)) && file_seek(start) == static_cast<int64_t>(start);
    }
    if (!positioned) {
      show_past_end(shown_size);
      file_close();
      result = CMD_FAIL;
    } else {
      // No more than a buffer can address; reading to the end means reading
      // all of it, so a file with more left is not this buffer.
      bool to_the_end = end == FILE_END_DEFAULT;
      uint64_t stop = end;
      if (end - start > BUFFER_BYTES_MOST) {
        stop = start + BUFFER_BYTES_MOST;
        to_the_end = true;
      }
      uint64_t total = 0;
      ReadEnd how;
      if (!map_blocks(bp, start, stop, size, &how, &total)) how = read_blocks(bp, start, stop, &total);
      const bool regular = file_is_regular();
      file_close();
      const bool too_large = how == ReadEnd::range_done && to_the_end && size >= 0 &&
                             static_cast<uint64_t>(size) > start + total;
      if (how == ReadEnd::end_of_file) show_progress(READ_PROGRESS, total);
      if (how == ReadEnd::no_memory && !macro_playing())
        echo_wait_abort("ERROR: Insufficient memory, buffer set to read only");
      if (how == ReadEnd::error) echo_wait_abort("ERROR: Read I/O error");
      // What was read stays, but the buffer is not the file: no file-save
      // may cut the file down to it.
      if (how == ReadEnd::error || how == ReadEnd::stopped) {
        bp->b_file_name[0] = '\0';
        bp->b_flags |= BF_PARTIAL;
        result = CMD_FAIL;
      }
      if (too_large) {
        bp->b_flags |= BF_READ_ONLY | BF_PARTIAL;
        if (!macro_playing()) echo_wait_abort("ERROR: File too large, buffer set to read only");
      }
      // Only a plain file is backed up before its first save.
      if (regular) bp->b_flags |= BF_BACKUP;
    }
  }

  show_from_the_start(bp);
  refresh_list_if_shown();
  return result;
}

int visit_file(const char* name, uint64_t start, uint64_t end) {
  BUFFER* old = buffer_with_file(name);
  if (old != nullptr) {
    if (viewing) {
      echo_message("ERROR: Buffer exists");
      return CMD_FAIL;
    }
    leave_for_visit();
    show_in_current_window(old);
    if (!macro_playing()) echo_message("ERROR: Old buffer");
    return CMD_OK;
  }

  char n[BUFFER_NAME_SIZE];
  int chosen = choose_buffer_name(name, n);
  if (chosen != CMD_OK) return chosen;
  BUFFER* bp = find_buffer(n, true);
  if (bp == nullptr) {
    echo_wait_abort("ERROR: Cannot create buffer");
    return CMD_FAIL;
  }
  leave_for_visit();
  show_in_current_window(bp);
  return read_file(name, start, end);
}

int write_buffer(const char* name, uint64_t start, uint64_t end, int permission) {
  BUFFER* bp = current_buffer;
  // A range is patched into the file where it stands; the whole buffer
  // replaces the file.
  const bool whole = start == 0 && end == FILE_END_DEFAULT;
  if (!source_intact(bp)) return CMD_FAIL;
  FILE_REPLACEMENT* out = nullptr;
  static FILE_REPLACEMENT replacement;
  if (whole) {
    out = &replacement;
    const int opened = file_result(file_open_replacement(name, permission, out));
    if (opened != CMD_OK) return opened;
  } else {
    const int opened = file_result(file_open_patch(name, permission));
    if (opened != CMD_OK) return opened;
    int64_t reached = file_seek(start);
    if (reached < 0 || static_cast<uint64_t>(reached) != start) {
      show_past_end(reached < 0 ? 0 : static_cast<uint64_t>(reached));
      file_close();
      return CMD_FAIL;
    }
  }
  return write_opened(bp, name, end - start, out);
}

// ---- Commands --------------------------------------------------------------

int file_read(int, arg_t, int) {
  char reply[FILE_REPLY_SIZE];
  int s = echo_read_reply("Read file: ", reply, sizeof reply, nullptr);
  if (s != CMD_OK) return s;
  uint64_t start, end;
  if (!parse_file_range(reply, &start, &end)) return CMD_OK;
  return read_file(reply, start, end);
}

int insert_file(int, arg_t, int) {
  char home[BUFFER_NAME_SIZE];
  std::strcpy(home, current_buffer->b_name);
  // The file would be read over this very buffer, which is then deleted.
  if (std::strcmp(home, TEMP_BUFFER) == 0) {
    echo_message("ERROR: Cannot insert a file into #tempbuf#");
    return CMD_FAIL;
  }
  if (!switch_to_buffer(TEMP_BUFFER)) return CMD_FAIL;

  char reply[FILE_REPLY_SIZE];
  uint64_t start, end;
  int s = prompt_file_range("Insert file: ", reply, &start, &end);
  if (s != CMD_OK) {
    switch_to_buffer(home);
    buffer_delete(TEMP_BUFFER);
    return s;
  }
  if (read_file(reply, start, end) != CMD_OK) {
    // Any other reason is on the echo line already.
    if (last_open_error == ENOENT) echo_message("Not found");
    switch_to_buffer(home);
    buffer_delete(TEMP_BUFFER);
    return CMD_FAIL;
  }
  // The file's blocks (stretches of a mapped file, or the bytes read) move
  // into the buffer as they are.
  BUFFER* temp = find_buffer(TEMP_BUFFER, false);
  const bool yanked = temp != nullptr && switch_to_buffer(home) && insert_chain(temp);
  // The deletion may ask a question, and the screen drawn for it must show
  // the cursor, which the insertion moved.
  frame_cursor(current_window);
  if (!yanked) {
    buffer_delete(TEMP_BUFFER);
    return CMD_FAIL;
  }
  echo_message("ok");
  int r = buffer_delete(TEMP_BUFFER);
  if (r == CMD_OK) frame_cursor(current_window);
  return r;
}

int file_visit(int, arg_t, int) {
  char reply[FILE_REPLY_SIZE];
  uint64_t start, end;
  int s = prompt_file_range("Visit file: ", reply, &start, &end);
  if (s != CMD_OK) return s;
  return visit_file(reply, start, end);
}

int file_visit_split(int, arg_t, int) {
  char reply[FILE_REPLY_SIZE];
  uint64_t start, end;
  int s = prompt_file_range("Visit file: ", reply, &start, &end);
  if (s != CMD_OK) return s;
  // Without the new window the visit would take over the old one.
  if (window_split(0, 1, KEY_NONE) != CMD_OK) return CMD_FAIL;
  return visit_file(reply, start, end);
}

int file_view(int, arg_t, int) {
  char reply[FILE_REPLY_SIZE];
  int s = echo_read_reply("View file (read only): ", reply, sizeof reply, nullptr);
  if (s != CMD_OK) return s;
  uint64_t start, end;
  viewing = true;
  if (!parse_file_range(reply, &start, &end)) {
    viewing = false;
    return CMD_FAIL;
  }
  int r = visit_file(reply, start, end);
  if (r == CMD_OK) current_buffer->b_flags |= BF_READ_ONLY;
  viewing = false;
  return r;
}

int file_write(int, arg_t, int) {
  char reply[FILE_REPLY_SIZE];
  uint64_t start, end;
  int s = prompt_file_range("Write file: ", reply, &start, &end);
  if (s != CMD_OK) return s;
  BUFFER* bp = current_buffer;
  int r = write_buffer(reply, start, end, PERMISSION_READ_WRITE);
  // A range, or a buffer that holds only a part of its file, is not the file
  // it went to: the buffer keeps its name and its changes.
  const bool whole = start == 0 && end == FILE_END_DEFAULT && !(bp->b_flags & BF_PARTIAL);
  if (r == CMD_OK && whole) {
    std::strcpy(bp->b_file_name, reply);
    bp->b_flags &= static_cast<uint8_t>(~BF_CHANGED);
    history_saved(bp);
    flag_windows(bp, UPD_MODE);
    // The buffer's file is now this one: the old file needs no back-up.
    bp->b_flags &= static_cast<uint8_t>(~BF_BACKUP);
  }
  return r;
}

int file_save(int, arg_t, int) {
  BUFFER* bp = current_buffer;
  if (!(bp->b_flags & BF_CHANGED)) return CMD_OK;
  if (bp->b_file_name[0] == '\0') {
    if (bp->b_kind != BK_SAVE) echo_message("ERROR: No file name");
    return CMD_FAIL;
  }
  if (bp->b_flags & BF_READ_ONLY) {
    echo_message("ERROR: Buffer can not be modified");
    return CMD_FAIL;
  }
  if (!source_intact(bp)) return CMD_FAIL;
  // The new file is opened first: how it will be written decides what
  // kind of back-up the old one gets.
  static FILE_REPLACEMENT out;
  const int opened = file_result(file_open_replacement(bp->b_file_name, PERMISSION_READ_WRITE, &out));
  if (opened != CMD_OK) return opened;
  if (bp->b_flags & BF_BACKUP) {
    // A file written over in place must be copied; else a second name keeps it.
    const int made = make_backup(out.path, out.in_place, &out);
    if (made != CMD_OK) {
      const ANSWER answer = made == CMD_ABORT ? ANSWER_ABORT : echo_ask_yes_no("ERROR: Backup error, save anyway");
      if (answer != ANSWER_YES) {
        file_discard_replacement(&out);
        return answer_result(answer);
      }
    }
    // The back-up is made once per file read, also when the write below
    // fails: it holds the file as it was, and a second try must not
    // replace it.
    bp->b_flags &= static_cast<uint8_t>(~BF_BACKUP);
  }
  int r = write_opened(bp, bp->b_file_name, FILE_END_DEFAULT, &out);
  if (r == CMD_OK) {
    bp->b_flags &= static_cast<uint8_t>(~(BF_CHANGED | BF_NOMEM));
    history_saved(bp);
    flag_windows(bp, UPD_MODE);
  }
  return r;
}

int buffer_set_file_name(int, arg_t, int) {
  char reply[FILE_REPLY_SIZE];
  int s = echo_read_reply("File name: ", reply, sizeof reply, nullptr);
  if (s == CMD_ABORT) return s;
  uint64_t start, end;
  if (!parse_file_range(reply, &start, &end)) return CMD_FAIL;
  BUFFER* bp = current_buffer;
  // The buffer's last byte must still have an address.
  const auto size = static_cast<uint64_t>(address_difference(buffer_end_address(bp), bp->b_header->l_address));
  if (start > static_cast<uint64_t>(ADDRESS_MOST) - size) {
    show_number("ERROR: Starting address (%s) leaves no room for the buffer", start);
    return CMD_FAIL;
  }
  bp->b_flags |= BF_CHANGED;
  history_unsaved(bp);
  bp->b_header->l_address = static_cast<address_t>(start);
  readdress_from(bp->b_header);
  std::strcpy(bp->b_file_name, reply);
  // Every address column changes with the base, not just the mode line.
  flag_windows(bp, UPD_MODE | UPD_ALL);
  // Named by the user, the buffer is that file's content now.
  bp->b_flags &= static_cast<uint8_t>(~(BF_BACKUP | BF_PARTIAL));
  return CMD_OK;
}
