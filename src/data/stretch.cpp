// Blocks that refer to a stretch of a file instead of holding bytes of their
// own: the mappings under them, splitting and freeing them, giving a byte
// memory of its own before it is written, and the file changing under us.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "data/data.h"
#include "data/internal.h"
#include "windows/window.h"

// One mapping of a file: a private read-only view of [start, start +
// length) of it, with a descriptor of our own for the kernel's copies and
// for telling whether another program changed the file.
struct FILE_MAP {
  FILE_MAP* m_next;
  uint8_t* m_base;      // the mapping, from a page boundary
  size_t m_mapped;      // its length
  uint8_t* m_data;      // the file's byte `start`
  uint64_t m_start;     // the file offset of m_data[0]
  uint64_t m_length;    // bytes from m_data
  int m_fd;
  dev_t m_dev;
  ino_t m_ino;
  off_t m_size;         // the file's size and modification time when mapped
  int64_t m_mtime_s;
  int64_t m_mtime_ns;
  long m_refs;          // stretches referring to it, and its maker while it builds
  volatile sig_atomic_t m_cut;  // a page past the file's end was read: zeros now
};

namespace {

FILE_MAP* map_list = nullptr;
volatile sig_atomic_t cut_pending = 0;
struct sigaction previous_bus = {};
bool bus_handler_set = false;

// A stretch's record: the block's fields and, where an ordinary block keeps
// its bytes, the mapping it refers to.
struct STRETCH_RECORD {
  LINE line;
  FILE_MAP* map;
};

FILE_MAP* map_of(const LINE* lp) { return reinterpret_cast<const STRETCH_RECORD*>(lp)->map; }

size_t page_size() {
  static const size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

// A read of a page that the file no longer has (another program cut it
// short) would end the program. The pages from there to the mapping's end
// become zeros instead, so the read goes on; the loop tells the user.
void on_bus_error(int sig, siginfo_t* info, void* context) {
  auto* at = static_cast<uint8_t*>(info->si_addr);
  for (FILE_MAP* m = map_list; m != nullptr; m = m->m_next) {
    if (at < m->m_base || at >= m->m_base + m->m_mapped) continue;
    uint8_t* page = m->m_base + ((at - m->m_base) & ~(page_size() - 1));
    const size_t rest = static_cast<size_t>(m->m_base + m->m_mapped - page);
    if (mmap(page, rest, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == MAP_FAILED) break;
    m->m_cut = 1;
    cut_pending = 1;
    return;
  }
  // Not one of ours: as it would have been without us.
  if (previous_bus.sa_flags & SA_SIGINFO) {
    if (previous_bus.sa_sigaction != nullptr) {
      previous_bus.sa_sigaction(sig, info, context);
      return;
    }
  } else if (previous_bus.sa_handler != SIG_DFL && previous_bus.sa_handler != SIG_IGN) {
    previous_bus.sa_handler(sig);
    return;
  }
  signal(sig, SIG_DFL);
  raise(sig);
}

// Every mapped file keeps a descriptor: the soft limit of open files (often
// 1024) goes up to the hard one, so that many files open at once. When
// there are none left, files are read instead.
void raise_open_file_limit() {
  static bool raised = false;
  if (raised) return;
  raised = true;
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

void catch_bus_errors() {
  if (bus_handler_set) return;
  struct sigaction sa = {};
  sa.sa_sigaction = on_bus_error;
  sa.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigemptyset(&sa.sa_mask);
  if (sigaction(SIGBUS, &sa, &previous_bus) == 0) bus_handler_set = true;
}

void unmap(FILE_MAP* map) {
  for (FILE_MAP** link = &map_list; *link != nullptr; link = &(*link)->m_next) {
    if (*link == map) {
      *link = map->m_next;
      break;
    }
  }
  munmap(map->m_base, map->m_mapped);
  close(map->m_fd);
  delete map;
}


bool same_mtime(const FILE_MAP* map, const struct stat& st) {
  return map->m_mtime_s == st.st_mtim.tv_sec && map->m_mtime_ns == st.st_mtim.tv_nsec;
}

}  // namespace

void move_positions(LINE* from, offset_t at, LINE* to) {
  auto move = [&](LINE*& line, offset_t& offset) {
    if (line == from && offset >= at) set_position(line, offset, {to, static_cast<offset_t>(offset - at)});
  };
  for_each_window([&](WINDOW* wp) {
    move(wp->w_top_line, wp->w_top_offset);
    move(wp->w_dot_line, wp->w_dot_offset);
    if (wp->w_mark_line != nullptr) move(wp->w_mark_line, wp->w_mark_offset);
  });
  auto saved = [&](BUFFER* bp) {
    if (bp->b_windows != 0) return;
    move(bp->b_dot_line, bp->b_dot_offset);
    if (bp->b_mark_line != nullptr) move(bp->b_mark_line, bp->b_mark_offset);
  };
  for (BUFFER* bp = buffer_list; bp != nullptr; bp = bp->b_next) saved(bp);
  if (list_buffer != nullptr) saved(list_buffer);
}

// ---- Mappings --------------------------------------------------------------

FILE_MAP* file_map_open(int fd, uint64_t start, uint64_t length) {
  struct stat st;
  if (length == 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  const uint64_t from = start & ~static_cast<uint64_t>(page_size() - 1);
  const uint64_t mapped = start - from + length;
  if (mapped > SIZE_MAX || allocation_refused()) return nullptr;
  auto* map = new (std::nothrow) FILE_MAP{};
  if (map == nullptr) return nullptr;
  raise_open_file_limit();
  map->m_fd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  void* base = map->m_fd < 0 ? MAP_FAILED
                             : mmap(nullptr, static_cast<size_t>(mapped), PROT_READ, MAP_PRIVATE,
                                    map->m_fd, static_cast<off_t>(from));
  if (base == MAP_FAILED) {
    if (map->m_fd >= 0) close(map->m_fd);
    delete map;
    return nullptr;
  }
  catch_bus_errors();
  // The bytes are read in order once, mostly: the kernel may read ahead.
  madvise(base, static_cast<size_t>(mapped), MADV_SEQUENTIAL);
  map->m_base = static_cast<uint8_t*>(base);
  map->m_mapped = static_cast<size_t>(mapped);
  map->m_data = map->m_base + (start - from);
  map->m_start = start;
  map->m_length = length;
  map->m_dev = st.st_dev;
  map->m_ino = st.st_ino;
  map->m_size = st.st_size;
  map->m_mtime_s = st.st_mtim.tv_sec;
  map->m_mtime_ns = st.st_mtim.tv_nsec;
  map->m_refs = 1;
  map->m_next = map_list;
  map_list = map;
  return map;
}

void file_map_release(FILE_MAP* map) {
  if (map != nullptr && --map->m_refs == 0) unmap(map);
}

// ---- Stretch blocks ----------------------------------------------------------

bool is_stretch(const LINE* lp) {
  return lp->l_size != 0 && lp->l_data != reinterpret_cast<const uint8_t*>(lp + 1);
}

LINE* stretch_alloc(FILE_MAP* map, uint64_t offset, uint32_t length) {
  if (length == 0 || length > BLOCK_SIZE_MAX || offset + length > map->m_length) return nullptr;
  auto* record = allocation_refused() ? nullptr : static_cast<STRETCH_RECORD*>(malloc(sizeof(STRETCH_RECORD)));
  if (record == nullptr) return nullptr;
  LINE* lp = &record->line;
  lp->l_next = lp->l_prev = lp;
  lp->l_address = 0;
  lp->l_size = lp->l_used = static_cast<blocksize_t>(length);
  lp->l_data = map->m_data + offset;
  record->map = map;
  ++map->m_refs;
  return lp;
}

const char* stretch_fault(const LINE* lp) {
  const FILE_MAP* map = map_of(lp);
  if (lp->l_used == 0 || lp->l_used != lp->l_size) return "stretch not full, or empty";
  if (map == nullptr || map->m_refs < 1) return "stretch without its mapping";
  if (lp->l_data < map->m_data || lp->l_data + lp->l_used > map->m_data + map->m_length)
    return "stretch outside its mapping";
  return nullptr;
}

int stretch_source(const LINE* lp, uint64_t* file_offset) {
  const FILE_MAP* map = map_of(lp);
  *file_offset = map->m_start + static_cast<uint64_t>(lp->l_data - map->m_data);
  return map->m_fd;
}

LINE* stretch_split(LINE* lp, offset_t offset) {
  FILE_MAP* map = map_of(lp);
  LINE* np = stretch_alloc(map, static_cast<uint64_t>(lp->l_data + offset - map->m_data),
                           lp->l_used - offset);
  if (np == nullptr) {
    report_no_block(sizeof(STRETCH_RECORD));
    return nullptr;
  }
  lp->l_used = lp->l_size = offset;
  np->l_address = add_address(lp->l_address, static_cast<address_t>(offset));
  link_after(lp, np);
  return np;
}

void stretch_free(LINE* lp) {
  FILE_MAP* map = map_of(lp);
  free(reinterpret_cast<STRETCH_RECORD*>(lp));
  file_map_release(map);
}

bool own_byte(LINE*& line, offset_t& offset) {
  LINE* lp = line;
  const offset_t o = offset;
  if (!is_stretch(lp)) return true;
  // The page's worth of bytes around it, so that a row typed over takes
  // one block.
  const uint32_t from = o - o % OWN_CHUNK;
  const uint32_t to = std::min<uint32_t>(lp->l_used, from + OWN_CHUNK);
  LINE* own = line_alloc(to - from);
  if (own == nullptr) return false;
  if (to < lp->l_used) {
    LINE* tail = stretch_split(lp, static_cast<offset_t>(to));
    if (tail == nullptr) {
      line_free(own);
      return false;
    }
    move_positions(lp, static_cast<offset_t>(to), tail);
  }
  LINE* middle = lp;
  if (from > 0) {
    middle = stretch_split(lp, static_cast<offset_t>(from));
    if (middle == nullptr) {
      line_free(own);
      return false;
    }
    move_positions(lp, static_cast<offset_t>(from), middle);
  }
  std::memcpy(own->l_data, middle->l_data, to - from);
  own->l_used = static_cast<blocksize_t>(to - from);
  own->l_address = middle->l_address;
  link_after(middle, own);
  move_positions(middle, 0, own);
  line_free(middle);
  line = own;
  offset = static_cast<offset_t>(o - from);
  return true;
}

// ---- The file changing under us ----------------------------------------------

int buffer_source_state(const BUFFER* bp) {
  int state = SOURCE_SAME;
  const FILE_MAP* seen = nullptr;
  for (const LINE* lp = bp->b_header->l_next; !is_header(lp); lp = lp->l_next) {
    if (!is_stretch(lp) || map_of(lp) == seen) continue;
    seen = map_of(lp);
    struct stat st;
    if (seen->m_cut || fstat(seen->m_fd, &st) != 0 ||
        static_cast<uint64_t>(st.st_size) < seen->m_start + seen->m_length)
      return SOURCE_CUT;
    if (st.st_size != seen->m_size || !same_mtime(seen, st)) state = SOURCE_CHANGED;
  }
  return state;
}

bool stretch_cut_noticed() {
  if (!cut_pending) return false;
  cut_pending = 0;
  return true;
}

bool stretches_detach(uint64_t dev, uint64_t ino) {
  auto on_file = [&](const LINE* lp) {
    return is_stretch(lp) && map_of(lp)->m_dev == dev && map_of(lp)->m_ino == ino;
  };
  auto detach = [&](BUFFER* bp) {
    for (LINE* lp = bp->b_header->l_next; !is_header(lp); lp = lp->l_next) {
      if (!on_file(lp)) continue;
      LINE* own = line_alloc(lp->l_used);
      if (own == nullptr) return false;
      std::memcpy(own->l_data, lp->l_data, lp->l_used);
      own->l_used = lp->l_used;
      own->l_address = lp->l_address;
      link_after(lp, own);
      move_positions(lp, 0, own);
      line_free(lp);
      lp = own;
    }
    return true;
  };
  for (BUFFER* bp = buffer_list; bp != nullptr; bp = bp->b_next)
    if (!detach(bp)) return false;
  return true;
}
