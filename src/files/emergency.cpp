// The emergency save. When the program has to end with nobody to ask (the
// terminal hung up, or SIGTERM or SIGHUP came), every changed buffer is
// written to a new file beside its own, named like it plus ".save", so that
// the user's only copy of the changes survives. Nothing else is touched: not
// the files, not their back-ups, not a ".save" file that is already there.
//
// The signal handlers only set the terminal layer's flag; the saving is done
// by the hook, in ordinary context, when the keyboard read notices the flag.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "data/data.h"
#include "files/files.h"
#include "terminal/terminal.h"

namespace {

#ifdef QUIB16
constexpr const char* PROGRAM = "quib16";
#else
constexpr const char* PROGRAM = "quib";
#endif

constexpr int SAVE_NAME_SIZE = FILE_NAME_SIZE + 64;

// What was saved where, told on standard error once the terminal is back.
char report[4096];
size_t report_used = 0;

void add_to_report(const char* text) {
  size_t n = std::strlen(text);
  if (n > sizeof report - report_used) n = sizeof report - report_used;
  std::memcpy(report + report_used, text, n);
  report_used += n;
}

void tell_report() {
  if (report_used == 0) return;
  size_t done = 0;
  while (done < report_used) {
    ssize_t n = write(2, report + done, report_used - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the terminal is gone: nobody to tell
    done += static_cast<size_t>(n);
  }
}

void on_ending_signal(int) {
  term_emergency_signal = 1;
  // A signal that comes just before the read starts does not interrupt it:
  // the alarm does, a moment later.
  alarm(1);
}

void on_alarm(int) {}

void catch_signal(int sig, void (*handler)(int)) {
  struct sigaction old {};
  // A signal ignored by whoever started us (nohup) stays ignored.
  if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) return;
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: the wait for a key must end
  sigaction(sig, &sa, nullptr);
}

bool write_all(int fd, const uint8_t* bytes, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, bytes, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    bytes += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// The pages of a stretch past its file's end (another program cut the file
// short) fail a write() that reads them, with EFAULT; read by us they turn
// into zeros. So a stretch goes out through a copy, and the holes of its
// file are left holes in the new one (which write_chain makes its length):
// a sparse disk image is saved in moments, not byte by byte.
bool write_block(int fd, const LINE* lp) {
  const size_t used = lp->l_used;
  if (!is_stretch(lp)) return write_all(fd, lp->l_data, used);
  uint64_t from = 0;
  const int source = stretch_source(lp, &from);
  uint8_t copy[4096];
  for (size_t done = 0; done < used;) {
    const off_t at = static_cast<off_t>(from + done);
    // A file system that cannot tell where data is has none of holes.
    const off_t data = lseek(source, at, SEEK_DATA);
    const bool no_more_data = data < 0 && errno == ENXIO;
    if (no_more_data || data > at) {
      // A hole up to the next data, or to the end when there is none.
      const size_t hole = no_more_data ? used - done : std::min<size_t>(used - done, static_cast<size_t>(data - at));
      if (lseek(fd, static_cast<off_t>(hole), SEEK_CUR) < 0) return false;
      done += hole;
      continue;
    }
    const size_t n = std::min(used - done, sizeof copy);
    std::memcpy(copy, lp->l_data + done, n);
    if (!write_all(fd, copy, n)) return false;
    done += n;
  }
  return true;
}

bool write_chain(int fd, const BUFFER* bp) {
  uint64_t length = 0;
  for (const LINE* lp = bp->b_header->l_next; !is_header(lp); lp = lp->l_next) {
    if (lp->l_used > 0 && !write_block(fd, lp)) return false;
    length += lp->l_used;
  }
  // A hole at the end is no byte written.
  if (ftruncate(fd, static_cast<off_t>(length)) != 0) return false;
  int r;
  do {
    r = fsync(fd);
  } while (r != 0 && errno == EINTR);
  // A file system that cannot sync still has the bytes.
  return r == 0 || errno == EINVAL || errno == ENOTSUP;
}

// Writes bp into a new file "<base>.save", or "<base>.save.N" with the first N
// whose name is free; never over an existing file. True with its name.
bool write_new_file(const BUFFER* bp, const char* base, char* name, int name_size) {
  for (int number = 0; number < EMERGENCY_NUMBERS; ++number) {
    int n = number == 0 ? std::snprintf(name, static_cast<size_t>(name_size), "%s.save", base)
                        : std::snprintf(name, static_cast<size_t>(name_size), "%s.save.%d", base, number);
    if (n < 0 || n >= name_size) return false;
    int fd;
    do {
      // Only the owner: the bytes may be anybody's secrets.
      fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return false;  // this folder takes no new file
    }
    bool ok = write_chain(fd, bp);
    if (close(fd) != 0 && errno != EINTR) ok = false;
    if (ok) return true;
    unlink(name);  // a part of the bytes would pass for all of them
    return false;
  }
  return false;
}

}  // namespace

void emergency_base_name(char* out, int out_size, const char* buffer_name) {
  // A buffer name may hold anything typed; it names a file here, not a path.
  int n = 0;
  for (const char* p = buffer_name; *p != '\0' && n < out_size - 1; ++p) out[n++] = *p == '/' ? '_' : *p;
  out[n] = '\0';
  if (n == 0 || std::strcmp(out, ".") == 0 || std::strcmp(out, "..") == 0)
    std::snprintf(out, static_cast<size_t>(out_size), "%s", "buffer");
}

bool emergency_save_buffer(const BUFFER* bp, char* saved_as, int saved_size) {
  char own_name[BUFFER_NAME_SIZE + 8];
  emergency_base_name(own_name, sizeof own_name, bp->b_name);
  // Beside the file; when its folder takes no new file, or the buffer has
  // none, in the current folder, and failing that in the home folder.
  if (bp->b_file_name[0] != '\0' && write_new_file(bp, bp->b_file_name, saved_as, saved_size)) return true;
  if (write_new_file(bp, own_name, saved_as, saved_size)) return true;
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') {
    char in_home[SAVE_NAME_SIZE];
    int n = std::snprintf(in_home, sizeof in_home, "%s/%s", home, own_name);
    if (n > 0 && n < static_cast<int>(sizeof in_home) && write_new_file(bp, in_home, saved_as, saved_size))
      return true;
  }
  return false;
}

int emergency_save_all() {
  // A save under way is given up: its new file goes, the old file stays, and
  // the buffer, still changed, is saved below like the others.
  file_abandon_replacement();
  int failed = 0;
  for (const BUFFER* bp = buffer_list; bp != nullptr; bp = bp->b_next) {
    if (bp == save_buffer || bp == list_buffer || bp->b_kind == BK_SAVE) continue;
    if (!(bp->b_flags & BF_CHANGED)) continue;
    char saved_as[SAVE_NAME_SIZE];
    char line[SAVE_NAME_SIZE + 80];
    if (emergency_save_buffer(bp, saved_as, sizeof saved_as)) {
      std::snprintf(line, sizeof line, "%s: buffer %s saved in %s\n", PROGRAM, bp->b_name, saved_as);
    } else {
      ++failed;
      std::snprintf(line, sizeof line, "%s: buffer %s could NOT be saved\n", PROGRAM, bp->b_name);
    }
    add_to_report(line);
  }
  return failed;
}

void emergency_setup() {
  term_emergency_hook = [] { emergency_save_all(); };
  catch_signal(SIGTERM, on_ending_signal);
  catch_signal(SIGHUP, on_ending_signal);
  catch_signal(SIGALRM, on_alarm);
  // Runs after term_hangup has put the terminal back.
  std::atexit(tell_report);
}
