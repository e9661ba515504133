// File access: one open file at a time, block reads and writes, the
// replacement of a whole file by one rename, and the back-up made before a
// file is saved over.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/core.h"
#include "data/data.h"
#include "display/display.h"
#include "files/files.h"
#include "terminal/terminal.h"

int current_file = -1;
ssize_t (*file_readv_call)(int fd, const struct iovec* pieces, int count) = readv;
ssize_t (*file_writev_call)(int fd, const struct iovec* pieces, int count) = writev;
ssize_t (*file_copy_call)(int from, off_t* from_offset, int to, off_t* to_offset, size_t length,
                          unsigned flags) = copy_file_range;
int (*file_fsync_call)(int fd) = fsync;
int (*file_rename_call)(const char* from, const char* to) = rename;
int (*file_unlink_call)(const char* name) = unlink;

namespace {

// The replacement being written, for the emergency save to clear away.
FILE_REPLACEMENT* pending_replacement = nullptr;

bool is_seekable_size_kind(mode_t mode) { return S_ISREG(mode) || S_ISBLK(mode); }

// An interrupted call is tried again, unless a signal told the program to
// end: then the wait gives way, so that the emergency save can run.
bool try_again() { return errno == EINTR && !term_emergency_signal; }

// The bytes are on the device; a file system that cannot sync still has them.
bool sync_descriptor(int fd) {
  int r;
  do {
    r = file_fsync_call(fd);
  } while (r != 0 && try_again());
  return r == 0 || errno == EINVAL || errno == EROFS || errno == ENOTSUP;
}

}  // namespace

int file_open_read(const char* name) {
  int fd;
  do {
    // O_NONBLOCK: opening a FIFO nobody writes to must not hang the editor.
    fd = open(name, O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && try_again());
  if (fd < 0) return FILE_ERROR;
  // Reads of a file or a disk then wait for data as usual. A pipe or a
  // device stays non-blocking: when it has nothing to give, the reader
  // waits in file_wait_data and looks at the keyboard in between.
  struct stat st;
  if (fstat(fd, &st) == 0 && is_seekable_size_kind(st.st_mode)) {
    int fl = fcntl(fd, F_GETFL);
    if (fl >= 0) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  }
  current_file = fd;
  return FILE_OK;
}

bool file_wait_data(int timeout_ms) {
  pollfd pfd = {current_file, POLLIN, 0};
  // Ready, at its end or in error: the next read tells which.
  return poll(&pfd, 1, timeout_ms) > 0;
}

bool file_is_terminal() { return current_file >= 0 && isatty(current_file); }

namespace {

// The mode of a file we create: owner read always, owner write only when
// asked; owner execute and the group and other bits as the word has them
// (the umask filters them). Set-id bits are never carried over.
mode_t new_file_mode(int permission) {
  return S_IRUSR | static_cast<mode_t>(permission & (S_IWUSR | S_IXUSR | 077));
}

int open_for_writing(const char* name, int permission, int cut) {
  // Blocks that refer to the file itself would read what is being written:
  // they get their bytes in memory first.
  struct stat st;
  if (stat(name, &st) == 0 && S_ISREG(st.st_mode) && !stretches_detach(st.st_dev, st.st_ino)) return FILE_ERROR;
  int fd;
  do {
    // O_NONBLOCK: a FIFO nobody reads from must not hang the editor either.
    fd = open(name, O_WRONLY | O_CREAT | cut | O_NOCTTY | O_CLOEXEC | O_NONBLOCK, new_file_mode(permission));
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

}  // namespace

int file_open_write(const char* name, int permission) { return open_for_writing(name, permission, O_TRUNC); }

int file_open_patch(const char* name, int permission) { return open_for_writing(name, permission, 0); }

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

int64_t file_seek(uint64_t position) {
  if (current_file < 0) return -1;
  return lseek(current_file, static_cast<off_t>(position), SEEK_SET);
}

int file_read_pieces(const struct iovec* pieces, int count, uint32_t* bytes) {
  *bytes = 0;
  ssize_t n;
  do {
    n = file_readv_call(current_file, pieces, count);
  } while (n < 0 && try_again());
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return FILE_AGAIN;
  if (n < 0) return FILE_ERROR;
  if (n == 0) return FILE_EOF;
  *bytes = static_cast<uint32_t>(n);
  return FILE_OK;
}

int file_write_block(const uint8_t* buffer, uint32_t count) {
  // write() may take a part at a time; only no progress at all is an error.
  uint32_t done = 0;
  while (done < count) {
    struct iovec piece = {const_cast<uint8_t*>(buffer + done), count - done};
    ssize_t n = file_writev_call(current_file, &piece, 1);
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
      ssize_t w = file_writev_call(current_file, rest + first, n - first);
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

int file_copy_range(int from, uint64_t offset, uint64_t length, bool sparse, uint64_t* copied) {
  *copied = 0;
  // Where the output stood: a refusal after holes were passed over puts it
  // back, so that the caller's writing starts where the copy did.
  const off_t out_start = lseek(current_file, 0, SEEK_CUR);
  bool kernel_copied = false;
  while (*copied < length) {
    auto at = static_cast<off_t>(offset + *copied);
    uint64_t run = length - *copied;
    if (sparse) {
      // A hole is left a hole: the file is made to its length at the end.
      // ENXIO: no data after it. A file system that cannot tell where data
      // is has no holes to keep.
      const off_t data = lseek(from, at, SEEK_DATA);
      const uint64_t hole = data < 0 ? (errno == ENXIO ? run : 0)
                                     : std::min<uint64_t>(run, static_cast<uint64_t>(std::max<off_t>(data - at, 0)));
      if (hole > 0) {
        if (lseek(current_file, static_cast<off_t>(hole), SEEK_CUR) < 0) break;
        *copied += hole;
        continue;
      }
      const off_t end = lseek(from, at, SEEK_HOLE);
      if (end > at) run = std::min<uint64_t>(run, static_cast<uint64_t>(end - at));
    }
    const ssize_t n = file_copy_call(from, &at, current_file, nullptr, static_cast<size_t>(run), 0);
    if (n < 0 && try_again()) continue;
    if (n < 0 && !kernel_copied && out_start >= 0 &&
        (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EBADF)) {
      lseek(current_file, out_start, SEEK_SET);
      *copied = 0;
      return FILE_AGAIN;
    }
    if (n <= 0) break;
    kernel_copied = true;
    *copied += static_cast<uint64_t>(n);
  }
  if (*copied == length) return FILE_OK;
  echo_wait_abort("ERROR: Write I/O error");
  return FILE_ERROR;
}

uint64_t file_hole_length(int from, uint64_t offset) {
  const off_t data = lseek(from, static_cast<off_t>(offset), SEEK_DATA);
  if (data < 0) return errno == ENXIO ? UINT64_MAX : 0;
  return static_cast<uint64_t>(data) - offset;
}

int file_sync() {
  if (current_file < 0) return FILE_ERROR;
  struct stat st;
  // Only plain files and disks keep what they were given for later.
  if (fstat(current_file, &st) != 0 || !is_seekable_size_kind(st.st_mode)) return FILE_OK;
  if (!sync_descriptor(current_file)) {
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

bool name_acceptable(const char* name) {
  // Looking the name up tells whether the file system takes it, without
  // opening anything (a device or a FIFO of that name stays untouched).
  struct stat st;
  if (lstat(name, &st) == 0) return true;
  return errno != ENAMETOOLONG && errno != EINVAL && errno != EILSEQ;
}

bool backup_name(char* out, int out_size, const char* name) {
  int n = std::snprintf(out, static_cast<size_t>(out_size), "%s~", name);
  if (n < out_size && name_acceptable(out)) return true;
  size_t cut = 0;
  while (name[cut] != '\0' && name[cut] != '.') {
#ifndef QUIB16
    if (static_cast<unsigned char>(name[cut]) >= 0x80) break;
#endif
    ++cut;
  }
  std::snprintf(out, static_cast<size_t>(out_size), "%.*s.bak", static_cast<int>(cut), name);
  return false;
}

namespace {

// The folder part of a path with its last "/" ("" for a bare name), and the
// name after it.
void split_path(const char* path, char* folder, size_t folder_size, const char** base) {
  const char* slash = std::strrchr(path, '/');
  *base = slash == nullptr ? path : slash + 1;
  const size_t n = slash == nullptr ? 0 : static_cast<size_t>(slash - path + 1);
  std::snprintf(folder, folder_size, "%.*s", static_cast<int>(n), path);
}

// A new file of our own beside path, named after it where that fits the
// file system's names ("." first, so that listings leave it out): its
// descriptor with its name in temp, or -1.
int create_beside(const char* path, char* temp, size_t temp_size) {
  char folder[FILE_PATH_SIZE];
  const char* base;
  split_path(path, folder, sizeof folder, &base);
  int n = std::strlen(base) + 12 <= NAME_MAX
              ? std::snprintf(temp, temp_size, "%s.%s.quib-XXXXXX", folder, base)
              : std::snprintf(temp, temp_size, "%s.quib-XXXXXX", folder);
  if (n < 0 || static_cast<size_t>(n) >= temp_size) return -1;
  int fd;
  do {
    fd = mkostemp(temp, O_CLOEXEC);  // mode 0600 until it gets its own
  } while (fd < 0 && try_again());
  return fd;
}

// The folder's entry for a renamed file is on the device too; false when
// the device says it may not be.
bool sync_folder_of(const char* path) {
  char folder[FILE_PATH_SIZE];
  const char* base;
  split_path(path, folder, sizeof folder, &base);
  int fd = open(folder[0] == '\0' ? "." : folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A folder that cannot be opened cannot be synced either: nothing to wait for.
  if (fd < 0) return true;
  const bool synced = sync_descriptor(fd);
  close(fd);
  return synced;
}

// Copies every byte of one open file to another: in the kernel where it
// can, through a buffer where it cannot.
bool copy_bytes(int from, int to) {
  bool kernel = true;
  for (;;) {
    ssize_t n;
    if (kernel) {
      n = copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
      if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
        kernel = false;
        continue;
      }
      if (n < 0 && try_again()) continue;
      if (n < 0) return false;
      if (n == 0) return true;
      continue;
    }
    uint8_t chunk[65536];
    n = read(from, chunk, sizeof chunk);
    if (n < 0 && try_again()) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    for (ssize_t done = 0; done < n;) {
      ssize_t w = write(to, chunk + done, static_cast<size_t>(n - done));
      if (w < 0 && try_again()) continue;
      if (w <= 0) return false;
      done += w;
    }
  }
}

// The back-up as a file of its own: a copy of name, with its mode, on the
// device under a temporary name first, so that an older back-up is only
// replaced by a whole one.
bool copy_to_backup(const char* name, const char* backup) {
  int from;
  do {
    from = open(name, O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  } while (from < 0 && try_again());
  if (from < 0) return false;
  struct stat st;
  char temp[FILE_PATH_SIZE];
  int to = fstat(from, &st) == 0 && S_ISREG(st.st_mode) ? create_beside(backup, temp, sizeof temp) : -1;
  if (to < 0) {
    close(from);
    return false;
  }
  // Keeping the owner is for the user's comfort; the copy is good without it.
  if (fchown(to, st.st_uid, st.st_gid) != 0) {
  }
  bool ok = copy_bytes(from, to) && fchmod(to, st.st_mode & 07777) == 0 && sync_descriptor(to);
  close(from);
  if (close(to) != 0) ok = false;
  if (ok && file_rename_call(temp, backup) == 0) {
    sync_folder_of(backup);
    return true;
  }
  file_unlink_call(temp);
  return false;
}

// The back-up as a second name of the file: no byte is copied, and the
// save's rename then leaves the old content under this name alone.
// An older back-up is replaced by one rename, once the new one exists.
bool link_to_backup(const char* name, const char* backup) {
  char temp[FILE_PATH_SIZE];
  int fd = create_beside(backup, temp, sizeof temp);
  if (fd < 0) return false;
  close(fd);
  file_unlink_call(temp);  // the name is ours; link() makes it anew
  if (link(name, temp) != 0) {
    // A file system without hard links still takes a copy.
    if (errno == EPERM || errno == EOPNOTSUPP || errno == EMLINK || errno == EXDEV || errno == ENOSYS)
      return copy_to_backup(name, backup);
    return false;
  }
  const bool renamed = file_rename_call(temp, backup) == 0;
  // A rename onto another name of the same file (a back-up already linked)
  // changes nothing and leaves the temporary name behind.
  file_unlink_call(temp);
  if (!renamed) return false;
  sync_folder_of(backup);
  return true;
}

// Where an older back-up waits while the save runs: freeing a big file's
// blocks takes long, and the user's file should be safe on the device
// first. The name is fixed and ours, so that one left behind by a save that
// could not remove it is cleared by the next; false when it does not fit.
bool aside_name(const char* backup, char* out, size_t out_size) {
  char folder[FILE_PATH_SIZE];
  const char* base;
  split_path(backup, folder, sizeof folder, &base);
  if (std::strlen(base) + 10 > NAME_MAX) return false;
  const int n = std::snprintf(out, out_size, "%s.%s.quib-old", folder, base);
  return n > 0 && static_cast<size_t>(n) < out_size;
}

// A second name for the older back-up, so that replacing it by the new one
// frees nothing yet; its name in aside, or "" when there is none (no older
// back-up, or one that is the file itself).
void set_older_backup_aside(const char* name, const char* backup, char* aside, size_t aside_size) {
  if (!aside_name(backup, aside, aside_size)) {
    aside[0] = '\0';
    return;
  }
  file_unlink_call(aside);  // one left by an earlier save
  struct stat b, f;
  const bool older = lstat(backup, &b) == 0 && S_ISREG(b.st_mode);
  const bool itself = older && stat(name, &f) == 0 && f.st_dev == b.st_dev && f.st_ino == b.st_ino;
  if (!older || itself || link(backup, aside) != 0) aside[0] = '\0';
}

// The older back-up goes for good. A name that cannot go now is cleared by
// the next back-up.
void drop_older_backup(FILE_REPLACEMENT* r) {
  if (r->old_backup[0] != '\0') file_unlink_call(r->old_backup);
  r->old_backup[0] = '\0';
}

}  // namespace

int file_result(int status) { return status == FILE_OK ? CMD_OK : CMD_FAIL; }

int make_backup(const char* name, bool by_copy, FILE_REPLACEMENT* r) {
  char backup[FILE_PATH_SIZE + 8];
  const bool tilde = backup_name(backup, sizeof backup, name);

  char text[2 * sizeof backup + 40];
  std::snprintf(text, sizeof text, "ERROR: Back-up of %s to %s FAILED !!", name, backup);
  // "x.bak" cut at its "." names itself: deleting the old back-up would
  // delete the very file we are to keep. A name too long for the buffer
  // would give a cut-off back-up name, that is another file.
  if (std::strcmp(backup, name) == 0 || std::strlen(name) + 5 > sizeof backup - 1) {
    echo_wait_abort(text);
    return CMD_FAIL;
  }
  // name~ is ours by its name; a ".bak" file may be anybody's.
  struct stat st;
  if (!tilde && lstat(backup, &st) == 0) {
    char question[sizeof backup + 40];
    std::snprintf(question, sizeof question, "Replace %s by the back-up", backup);
    const ANSWER answer = echo_ask_yes_no(question);
    if (answer != ANSWER_YES) return answer_result(answer);
  }

  char shown[2 * sizeof backup + 40];
  std::snprintf(shown, sizeof shown, "Back-up of %s to %s", name, backup);
  echo_message(shown);
  char aside[FILE_PATH_SIZE];
  aside[0] = '\0';
  if (r != nullptr) set_older_backup_aside(name, backup, aside, sizeof aside);
  if (!(by_copy ? copy_to_backup(name, backup) : link_to_backup(name, backup))) {
    // The older back-up is still under its own name.
    if (aside[0] != '\0') file_unlink_call(aside);
    echo_wait_abort(text);
    return CMD_FAIL;
  }
  // Freed once the new file is in place.
  if (r != nullptr) std::snprintf(r->old_backup, sizeof r->old_backup, "%s", aside);
  return CMD_OK;
}

bool resolve_links(const char* name, char* out, int out_size) {
  char path[FILE_PATH_SIZE];
  if (std::snprintf(path, sizeof path, "%s", name) >= static_cast<int>(sizeof path)) return false;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    char target[FILE_PATH_SIZE];
    ssize_t n;
    if (lstat(path, &st) != 0 || !S_ISLNK(st.st_mode) || (n = readlink(path, target, sizeof target - 1)) < 0)
      return std::snprintf(out, static_cast<size_t>(out_size), "%s", path) < out_size;
    target[n] = '\0';
    char folder[FILE_PATH_SIZE];
    const char* base;
    split_path(path, folder, sizeof folder, &base);
    // A relative target is relative to the link's folder.
    int made = target[0] == '/' ? std::snprintf(path, sizeof path, "%s", target)
                                : std::snprintf(path, sizeof path, "%s%s", folder, target);
    if (made < 0 || made >= static_cast<int>(sizeof path)) return false;
  }
  return false;
}

namespace {

// The new file beside r->path gets the old one's owner, group and exact
// mode (not through the umask), or a new file's mode. False where it cannot:
// the file is then written in place.
bool open_beside(FILE_REPLACEMENT* r, const struct stat* old, int permission) {
  int fd = create_beside(r->path, r->temp, sizeof r->temp);
  if (fd < 0) {
    r->temp[0] = '\0';
    return false;
  }
  mode_t mode;
  struct stat mine;
  bool ok = fstat(fd, &mine) == 0;
  if (old != nullptr) {
    if (ok && (mine.st_uid != old->st_uid || mine.st_gid != old->st_gid)) ok = fchown(fd, old->st_uid, old->st_gid) == 0;
    mode = old->st_mode & 07777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = new_file_mode(permission) & ~mask;
  }
  // After the owner: a change of owner clears the set-id bits.
  if (ok) ok = fchmod(fd, mode) == 0;
  if (!ok) {
    close(fd);
    unlink(r->temp);
    r->temp[0] = '\0';
    return false;
  }
  current_file = fd;
  return true;
}

// 1 when the back-up is a second name of the file (a save that failed after
// making it leaves it so), else 0: that name is ours, not another link the
// user made.
nlink_t backup_links(const char* path, const struct stat& st) {
  char backup[FILE_PATH_SIZE + 8];
  backup_name(backup, sizeof backup, path);
  struct stat b;
  return lstat(backup, &b) == 0 && b.st_dev == st.st_dev && b.st_ino == st.st_ino ? 1 : 0;
}

}  // namespace

int file_open_replacement(const char* name, int permission, FILE_REPLACEMENT* r) {
  r->temp[0] = '\0';
  r->old_backup[0] = '\0';
  r->in_place = false;
  // Links that loop are left to open(), which tells.
  if (!resolve_links(name, r->path, sizeof r->path)) std::snprintf(r->path, sizeof r->path, "%s", name);
  struct stat st;
  const bool exists = stat(r->path, &st) == 0;
  r->existed = exists;
  // Another hard link must see the new content, so the file itself is
  // written; so are devices and FIFOs.
  const bool beside = exists ? S_ISREG(st.st_mode) && st.st_nlink - backup_links(r->path, st) == 1 : errno == ENOENT;
  if (beside && open_beside(r, exists ? &st : nullptr, permission)) {
    pending_replacement = r;
    return FILE_OK;
  }
  r->in_place = true;
  return open_for_writing(r->path, permission, 0);
}

int file_commit_replacement(FILE_REPLACEMENT* r, uint64_t length) {
  // A file written over is cut to length; a new one ending in a hole is
  // made that long.
  if (file_is_regular()) {
    int t;
    do {
      t = ftruncate(current_file, static_cast<off_t>(length));
    } while (t != 0 && try_again());
    if (t != 0) {
      echo_wait_abort("ERROR: Write I/O error");
      return FILE_ERROR;
    }
  }
  if (file_sync() != FILE_OK) return FILE_ERROR;
  // Some file systems (NFS) tell of a failed write only here.
  const int closed = close(current_file);
  current_file = -1;
  if (closed != 0 && errno != EINTR) {
    echo_wait_abort("ERROR: Write I/O error");
    return FILE_ERROR;
  }
  bool settled = true;
  if (!r->in_place) {
    if (file_rename_call(r->temp, r->path) != 0) {
      char text[FILE_PATH_SIZE + 80];
      std::snprintf(text, sizeof text, "ERROR: Cannot put the new file in place of %s: %s", r->path, std::strerror(errno));
      echo_wait_abort(text);
      return FILE_ERROR;
    }
    r->temp[0] = '\0';
    // Not a failed save: the rename is made. But until the folder is known
    // to hold it, the older back-up stays (the next back-up clears it).
    settled = sync_folder_of(r->path);
  }
  pending_replacement = nullptr;
  // Until the folder is known to hold the new file, the older back-up stays
  // on the disk (the next back-up clears it); else the caller lets it go.
  if (!settled) r->old_backup[0] = '\0';
  return FILE_OK;
}

void file_drop_older_backup(FILE_REPLACEMENT* r) { drop_older_backup(r); }

void file_discard_replacement(FILE_REPLACEMENT* r) {
  file_close();
  if (r->temp[0] != '\0') file_unlink_call(r->temp);
  r->temp[0] = '\0';
  pending_replacement = nullptr;
  // The back-up is made and holds the file: the older one is not needed.
  drop_older_backup(r);
}

void file_abandon_replacement() {
  if (pending_replacement != nullptr) {
    if (pending_replacement->temp[0] != '\0') file_unlink_call(pending_replacement->temp);
    drop_older_backup(pending_replacement);
  }
  pending_replacement = nullptr;
}
