// File access: one open file at a time, block reads and writes, and the
// back-up made by renaming a file before it is saved over.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/core.h"
#include "display/display.h"
#include "files/files.h"
#include "terminal/terminal.h"

int current_file = -1;
ssize_t (*file_readv_call)(int fd, const struct iovec* pieces, int count) = readv;

namespace {

bool is_seekable_size_kind(mode_t mode) { return S_ISREG(mode) || S_ISBLK(mode); }

// An interrupted call is tried again, unless a signal told the program to
// end: then the wait gives way, so that the emergency save can run.
bool try_again() { return errno == EINTR && !term_emergency_signal; }

}  // namespace

int file_open_read(const char* name) {
  int fd;
  do {
    // O_NONBLOCK: opening a FIFO nobody writes to must not hang the editor.
    fd = open(name, O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && try_again());
  if (fd < 0) return FILE_ERROR;
  // Reads then wait for data as usual.
  int fl = fcntl(fd, F_GETFL);
  if (fl >= 0) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  current_file = fd;
  return FILE_OK;
}

int file_open_write(const char* name, int permission) {
  // Owner read always, owner write only when asked; owner execute and the
  // group and other bits as the word has them (the umask filters them).
  // Set-id bits are never carried over to a file we create.
  mode_t mode = S_IRUSR | static_cast<mode_t>(permission & (S_IWUSR | S_IXUSR | 077));
  int fd;
  do {
    // O_NONBLOCK: a FIFO nobody reads from must not hang the editor either.
    fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC | O_NONBLOCK, mode);
  } while (fd < 0 && try_again());
  if (fd < 0) {
    echo_wait_abort("ERROR: Cannot open file for writing");
    return FILE_ERROR;
  }
  int fl = fcntl(fd, F_GETFL);
  if (fl >= 0) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  current_file = fd;
  return FILE_OK;
}

int64_t file_length() {
  struct stat st;
  if (current_file < 0 || fstat(current_file, &st) != 0) return -1;
  if (S_ISREG(st.st_mode)) return st.st_size;
  if (S_ISBLK(st.st_mode)) {
    // A disk's size is where its end is.
    off_t here = lseek(current_file, 0, SEEK_CUR);
    off_t size = lseek(current_file, 0, SEEK_END);
    if (here >= 0) lseek(current_file, here, SEEK_SET);
    return size;
  }
  return -1;
}

int64_t file_seek(uint32_t position) {
  if (current_file < 0) return -1;
  return lseek(current_file, static_cast<off_t>(position), SEEK_SET);
}

int file_read_pieces(const struct iovec* pieces, int count, uint32_t* bytes) {
  *bytes = 0;
  ssize_t n;
  do {
    n = file_readv_call(current_file, pieces, count);
  } while (n < 0 && try_again());
  if (n < 0) return FILE_ERROR;
  if (n == 0) return FILE_EOF;
  *bytes = static_cast<uint32_t>(n);
  return FILE_OK;
}

int file_write_block(const uint8_t* buffer, uint32_t count) {
  // write() may take a part at a time; only no progress at all is an error.
  uint32_t done = 0;
  while (done < count) {
    ssize_t n = write(current_file, buffer + done, count - done);
    if (n < 0 && try_again()) continue;
    if (n <= 0) {
      echo_wait_abort("ERROR: Write I/O error");
      return FILE_ERROR;
    }
    done += static_cast<uint32_t>(n);
  }
  return FILE_OK;
}

int file_write_pieces(const struct iovec* pieces, int count, uint64_t* written) {
  // As file_write_block: a call may take a part, only no progress is an error.
  struct iovec rest[FILE_PIECES_MAX];
  uint64_t done = 0;
  while (count > 0) {
    int n = count < FILE_PIECES_MAX ? count : FILE_PIECES_MAX;
    std::memcpy(rest, pieces, sizeof rest[0] * static_cast<size_t>(n));
    int first = 0;
    for (;;) {
      while (first < n && rest[first].iov_len == 0) ++first;
      if (first == n) break;
      ssize_t w = writev(current_file, rest + first, n - first);
      if (w < 0 && try_again()) continue;
      if (w <= 0) {
        if (written != nullptr) *written = done;
        echo_wait_abort("ERROR: Write I/O error");
        return FILE_ERROR;
      }
      done += static_cast<uint64_t>(w);
      size_t left = static_cast<size_t>(w);
      while (first < n && left >= rest[first].iov_len) left -= rest[first++].iov_len;
      if (first < n) {
        rest[first].iov_base = static_cast<uint8_t*>(rest[first].iov_base) + left;
        rest[first].iov_len -= left;
      }
    }
    pieces += n;
    count -= n;
  }
  if (written != nullptr) *written = done;
  return FILE_OK;
}

int file_sync() {
  if (current_file < 0) return FILE_ERROR;
  struct stat st;
  // Only plain files and disks keep what they were given for later.
  if (fstat(current_file, &st) != 0 || !is_seekable_size_kind(st.st_mode)) return FILE_OK;
  int r;
  do {
    r = fsync(current_file);
  } while (r != 0 && try_again());
  if (r != 0 && errno != EINVAL && errno != EROFS && errno != ENOTSUP) {
    echo_wait_abort("ERROR: Write I/O error");
    return FILE_ERROR;
  }
  return FILE_OK;
}

bool file_is_regular() {
  struct stat st;
  return current_file >= 0 && fstat(current_file, &st) == 0 && S_ISREG(st.st_mode);
}

int file_close() {
  if (current_file >= 0) close(current_file);
  current_file = -1;
  return FILE_OK;
}

int file_permission(const char* name, int fallback) {
  struct stat st;
  if (stat(name, &st) != 0) return fallback;
  return static_cast<int>(st.st_mode & 07777);
}

bool name_acceptable(const char* name) {
  // Looking the name up tells whether the file system takes it, without
  // opening anything (a device or a FIFO of that name stays untouched).
  struct stat st;
  if (lstat(name, &st) == 0) return true;
  return errno != ENAMETOOLONG && errno != EINVAL && errno != EILSEQ;
}

void backup_name(char* out, int out_size, const char* name) {
  int n = std::snprintf(out, static_cast<size_t>(out_size), "%s~", name);
  if (n < out_size && name_acceptable(out)) return;
  size_t cut = 0;
  while (name[cut] != '\0' && name[cut] != '.') {
#ifndef QUIB16
    if (static_cast<unsigned char>(name[cut]) >= 0x80) break;
#endif
    ++cut;
  }
  std::snprintf(out, static_cast<size_t>(out_size), "%.*s.bak", static_cast<int>(cut), name);
}

int make_backup(const char* name) {
  char backup[FILE_REPLY_SIZE + 8];
  backup_name(backup, sizeof backup, name);

  char text[2 * sizeof backup + 40];
  std::snprintf(text, sizeof text, "Back-up of %s to %s", name, backup);
  echo_message(text);

  std::snprintf(text, sizeof text, "ERROR: Back-up of %s to %s FAILED !!", name, backup);
  // "x.bak" cut at its "." names itself: deleting the old back-up would
  // delete the very file we are to keep. A name too long for the buffer
  // would give a cut-off back-up name, that is another file.
  if (std::strcmp(backup, name) == 0 || std::strlen(name) + 5 > sizeof backup - 1) {
    echo_wait_abort(text);
    return 0;
  }
  unlink(backup);
  if (rename(name, backup) != 0) {
    echo_wait_abort(text);
    return 0;
  }
  return 1;
}
