// Differential soak: random editing sessions made of commands whose effect on
// the bytes is easy to model (motions, move-to-byte, typing in HEX and in
// ASCII insert and overwrite mode, character deletions with and without an
// argument, the mark and region commands, yank, insert-unit, unit-twiddle,
// the HEX unit sizes and byte order, undo and redo, file-save, file-write
// and file-read of the file again) go into the checked quib and quib16 and
// into a model of their own, which keeps its own history of the steps undo
// takes back. After every command the cursor, the mode line (the changed
// flag included) and the rows on the screen must agree with the model; after
// each file-save and file-write the file must equal the model byte for byte
// and the back-up the file as the first save after a read found it. A file
// read again must come back as it is on disk: unchanged, at its start, with
// no mark and nothing to undo. Now and then, and at the end, everything is
// undone and saved, which must give the file as it was read, and then redone
// and saved, which must give the edited bytes again.
//
// The checked programs map every file in small stretches, so that these
// sessions split, change, write and read again buffers made of stretches.
//
//   diff_soak [--seed N|random] [--sessions N] [--steps N]
//             [--program quib|quib16|both] [--quib PATH] [--quib16 PATH]
//             [--keep] [--verbose]
//
// Session i uses the seed N + i; a failure prints the line that replays it.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "driver.h"
#include "keys.h"
#include "session.h"

namespace soak {
namespace {

constexpr const char* kFile = "data.bin";
constexpr const char* kBackup = "data.bin~";
// No insertions past this size (past what a quib16 block holds), to keep
// sessions quick.
constexpr int64_t kGrowthLimit = 150000;
// Typed keys in one undo step at most.
constexpr int kTypingStepKeys = 20;
// An undo or redo argument larger than any session's count of steps.
constexpr int kAllSteps = 9999;

// How this program was started, for the replay line.
std::string program_invocation = "diff_soak";

struct Config : DriverOptions {
  int steps = 200;
};

// ---- The model ----------------------------------------------------------------

enum Result { FAIL = 0, OK = 1 };

// An insertion or a deletion of n bytes at an address: what moves the mark.
struct SizeChange {
  bool insert;
  int64_t at;
  int64_t n;
};

// From one state of the bytes to the next: the bytes from `at` on that
// `gone` held are replaced by `come`.
struct Edit {
  int64_t at = 0;
  Bytes gone, come;
};

Edit difference(const Bytes& from, const Bytes& to) {
  size_t p = 0;
  while (p < from.size() && p < to.size() && from[p] == to[p]) ++p;
  size_t q = 0;
  while (q < from.size() - p && q < to.size() - p && from[from.size() - 1 - q] == to[to.size() - 1 - q]) ++q;
  Edit e;
  e.at = int64_t(p);
  e.gone.assign(from.begin() + long(p), from.end() - long(q));
  e.come.assign(to.begin() + long(p), to.end() - long(q));
  return e;
}

// The edit made (forward) or taken back.
void replay_edit(Bytes& b, const Edit& e, bool forward) {
  const Bytes& out = forward ? e.gone : e.come;
  const Bytes& in = forward ? e.come : e.gone;
  b.erase(b.begin() + e.at, b.begin() + e.at + long(out.size()));
  b.insert(b.begin() + e.at, in.begin(), in.end());
}

// One undo step: what a command changed, or a run of typed keys.
struct UndoStep {
  uint64_t id;  // the state it leads to
  Edit edit;
  std::vector<SizeChange> sizes;  // in the order they were made
  int64_t c_before;
  int k_before;
  int64_t c_after;  // where the last command left the cursor, before the update
  int k_after;
  int keys;  // typed keys joined into it
};

struct History {
  std::vector<UndoStep> undo, redo;  // newest last
  uint64_t base = 0;   // the state with nothing to undo: the file as read
  uint64_t saved = 0;  // the state the file holds
  uint64_t last_id = 0;
  bool typing = false;  // the last command was a typed key that went into the newest step

  uint64_t state() const { return undo.empty() ? base : undo.back().id; }
};

struct Model {
  Bytes b;
  int64_t c = 0;  // cursor address
  int k = 0;      // character of the unit under the cursor (w_unit_char)
  bool has_mark = false;
  int64_t mark = 0;
  // After an insertion before the mark, where the mark ends up depends on the
  // blocks the bytes sit in (a mark in the block that grew keeps its offset,
  // one in a later block its byte), so only a range is known until
  // show-position tells.
  int64_t mark_hi = 0;
  bool insert = true;
  bool ascii = false;
  int u = 1;     // unit size
  int swap = 0;  // byte order of words and double words
  Bytes save;
  bool last_kill = false;
  bool this_kill = false;
  int rows = 22;  // of the one window
  // The command redrew the mode line. Typing over bytes in ASCII, for one,
  // redraws only the cursor row, so the mode line's cursor text lags.
  bool mode_fresh = true;
  bool changed = false;  // the mode line's "*"
  History history;
  // The file as it was last read, what it holds now, and its back-up: made
  // by the first save that writes after a read (file-write makes none and
  // leaves none to make).
  Bytes read, disk;
  bool backup_due = true;
  bool has_backup = false;
  Bytes backup;
  // What the current command did: went through the byte operations (which
  // set the changed flag even when they change nothing), inserted, deleted
  // or overwrote at least one byte (a step to undo), and the insertions and
  // deletions it made.
  bool flagged = false;
  bool noted = false;
  std::vector<SizeChange> sizes;
  std::string message;  // what undo or redo said

  int64_t end() const { return int64_t(b.size()); }
  int64_t mask() const { return u - 1; }
  int chars() const { return ascii ? 1 : 2 * u; }
  int row_bytes() const { return ascii ? 64 : 16; }
  bool mark_known() const { return !has_mark || mark == mark_hi; }

  // move_pos of the cursor to a target address, aligned: false when clamped.
  bool move_to(int64_t target) {
    bool ok = true;
    if (target < 0) {
      target = 0;
      ok = false;
    } else {
      target &= ~mask();
      if (target > end()) {
        target = end();
        ok = false;
      }
    }
    c = target;
    return ok;
  }
  int64_t aligned(int64_t target) const {
    if (target < 0) return 0;
    target &= ~mask();
    return std::min(target, end());
  }

  void collect() {
    if (!last_kill) save.clear();
    this_kill = true;
  }

  void insert_at(int64_t at, const Bytes& bytes) {
    if (bytes.empty()) return;
    flagged = noted = true;
    sizes.push_back({true, at, int64_t(bytes.size())});
    b.insert(b.begin() + at, bytes.begin(), bytes.end());
    if (has_mark && mark_hi > at) mark_hi += int64_t(bytes.size());
    c = at + int64_t(bytes.size());
  }

  // delete_bytes at the cursor, with its repair of the cursor and the mark.
  void delete_at_cursor(int64_t n, bool to_save) {
    int64_t a = c;
    if (n > 0) flagged = true;  // delete_bytes was called, even at the end
    if (a >= end() || n <= 0) return;
    n = std::min(n, end() - a);
    noted = true;
    sizes.push_back({false, a, n});
    if (to_save) save.insert(save.end(), b.begin() + a, b.begin() + a + n);
    b.erase(b.begin() + a, b.begin() + a + n);
    c = aligned(a);
    if (has_mark && mark >= a) {
      mark = aligned(mark > a + n ? mark - n : a);
      mark_hi = mark;
    }
  }

  Result forw_char(int n) {
    if (n < 0) return back_char(-n);
    for (int i = 0; i < n; ++i) {
      if (k < chars() - 1) {
        if (c < end()) ++k;
      } else {
        k = 0;
        if (!move_to(c + u)) return FAIL;
      }
    }
    return OK;
  }
  Result back_char(int n) {
    if (n < 0) return forw_char(-n);
    for (int i = 0; i < n; ++i) {
      if (k > 0) {
        --k;
      } else {
        if (!move_to(c - u)) return FAIL;
        k = chars() - 1;
      }
    }
    return OK;
  }
  void forw_unit(int n) {
    if (n < 0) return back_unit(-n);
    k = 0;
    for (int i = 0; i < n; ++i) move_to(c + u);
  }
  void back_unit(int n) {
    if (n < 0) return forw_unit(-n);
    k = 0;
    for (int i = 0; i < n; ++i) move_to(c - u);
  }
  void forw_line(int n) {
    if (n < 0) return back_line(-n);
    if (!move_to(c + int64_t(n) * row_bytes())) k = 0;
  }
  void back_line(int n) {
    if (n < 0) return forw_line(-n);
    if (!move_to(c - int64_t(n) * row_bytes())) k = 0;
  }
  void page(int direction) {
    int p = rows > 2 ? rows - 2 : 2;
    if (!move_to(c + int64_t(direction) * p * row_bytes())) k = 0;
  }

  void type_hex(int n, int digit) {
    if (n <= 0 || digit < 0) return;
    int64_t e = end();
    int64_t last = (e % u == 0 ? e - u : e - e % u);
    int64_t need = c > last ? u : (c == last ? u - (e - c) : 0);
    flagged = noted = true;
    if (need > 0) {
      b.insert(b.end(), size_t(need), 0);
      sizes.push_back({true, e, need});
    }
    int index = (swap ? chars() - 1 - k : k) / 2;
    uint8_t& byte = b[size_t(c + index)];
    byte = (k & 1) ? uint8_t((byte & 0xF0) | digit) : uint8_t((byte & 0x0F) | (digit << 4));
    forw_char(1);
  }
  void type_ascii(int n, uint8_t ch) {
    if (n <= 0) return;
    if (insert || c == end()) {
      insert_at(c, Bytes(size_t(n), ch));
      return;
    }
    flagged = noted = true;
    for (int i = 0; i < n && c < end(); ++i) b[size_t(c++)] = ch;
  }

  Result delete_forw(bool has_arg, int n) {
    if (n < 0) return delete_back(has_arg, -n);
    if (u != 1) return FAIL;
    if (has_arg) collect();
    delete_at_cursor(n, has_arg);
    k = 0;
    return OK;
  }
  Result delete_back(bool has_arg, int n) {
    if (n < 0) return delete_forw(has_arg, -n);
    if (u != 1) return FAIL;
    int kept = k;
    k = 0;
    if (back_char(n * chars()) != OK) {
      k = kept;
      return FAIL;
    }
    if (has_arg) collect();
    delete_at_cursor(n, has_arg);
    k = kept;
    return OK;
  }

  void delete_region() {
    if (!has_mark) return;
    flagged = true;
    collect();
    int64_t start = std::min(c, mark), size = std::abs(c - mark);
    c = start;
    delete_at_cursor(size, true);
  }
  void copy_region() {
    if (!has_mark) return;
    collect();
    int64_t start = std::min(c, mark), size = std::abs(c - mark);
    save.insert(save.end(), b.begin() + start, b.begin() + start + size);
  }
  void yank(int n) {
    for (int i = 0; i < n; ++i) insert_at(c, save);
  }
  void insert_unit(int n) {
    if (n > 0) insert_at(c, Bytes(size_t(n) * size_t(u), 0));
  }
  void twiddle() {
    if (c - u < 0 || c + u - 1 >= end()) return;
    flagged = noted = true;  // the same bytes written over count too
    std::swap_ranges(b.begin() + (c - u), b.begin() + c, b.begin() + c);
  }
  void unit_size(int size) {
    k = 0;
    if (ascii) return;
    u = size;
    move_to(c);
  }

  // The mark after n bytes went in at `at` again (undo of a deletion, redo of
  // an insertion). One at `at` itself may stay or move with the bytes after
  // it, as the blocks fall.
  void mark_after_insert(int64_t at, int64_t n) {
    if (has_mark && mark_hi >= at) mark_hi += n;
  }
  // The mark after n bytes at `at` went out again: a mark behind them goes
  // onto the unit grid there. Quib takes a step's changes back as it noted
  // them, and it notes as one what the model may hold as two (keys typed
  // one after the other); on a unit grid each aligned move may take the mark
  // further back. Unless the step made one change, only a range is known:
  // the grid taken at every change of the model, and no grid at all.
  void mark_after_delete(int64_t at, int64_t n, bool one_change) {
    if (!has_mark || mark_hi < at) return;
    auto target = [&](int64_t x) { return x > at + n ? x - n : at; };
    mark = mark >= at ? target(mark) & ~mask() : std::min(mark, at & ~mask());
    mark_hi = target(mark_hi);
    if (one_change) mark_hi &= ~mask();
  }

  // undo (redo forward) of n steps, as quib takes them: fewer when there are
  // fewer, none and a message when there are none.
  Result take_steps(int n, bool forward) {
    if (n < 0) {
      n = -n;
      forward = !forward;
    }
    History& h = history;
    h.typing = false;
    for (int i = 0; i < n; ++i) {
      std::vector<UndoStep>& from = forward ? h.redo : h.undo;
      std::vector<UndoStep>& to = forward ? h.undo : h.redo;
      if (from.empty()) {
        if (i > 0) return OK;
        message = forward ? "Nothing to redo" : "Nothing to undo";
        return FAIL;
      }
      UndoStep s = std::move(from.back());
      from.pop_back();
      replay_edit(b, s.edit, forward);
      const bool one = s.sizes.size() == 1;
      if (forward) {
        for (const SizeChange& z : s.sizes) z.insert ? mark_after_insert(z.at, z.n) : mark_after_delete(z.at, z.n, one);
      } else {
        for (auto z = s.sizes.rbegin(); z != s.sizes.rend(); ++z)
          z->insert ? mark_after_delete(z->at, z->n, one) : mark_after_insert(z->at, z->n);
      }
      c = aligned(forward ? s.c_after : s.c_before);
      k = forward ? s.k_after : s.k_before;
      if (k >= chars()) k = 0;
      to.push_back(std::move(s));
      changed = h.state() != h.saved;
    }
    return OK;
  }

  // After a command, before the update: its changes become a step of their
  // own, or join the typed keys before it.
  void note_step(const Bytes& before, int64_t c0, int k0, bool typing, bool joins) {
    History& h = history;
    if (flagged) changed = true;
    if (joins) {
      UndoStep& s = h.undo.back();
      ++s.keys;
      if (noted) {
        Bytes first = before;
        replay_edit(first, s.edit, false);
        s.edit = difference(first, b);
        s.sizes.insert(s.sizes.end(), sizes.begin(), sizes.end());
      }
      s.c_after = c;
      s.k_after = k;
      h.typing = true;
      return;
    }
    h.typing = typing && noted;
    if (!noted) return;
    h.redo.clear();
    h.undo.push_back(UndoStep{++h.last_id, difference(before, b), sizes, c0, k0, c, k, typing ? 1 : 0});
  }

  void saved() {
    if (!changed) return;  // file-save writes only a changed buffer
    if (backup_due) {
      backup = disk;
      has_backup = true;
      backup_due = false;
    }
    written();
  }
  // file-write of the whole buffer to its own file: written, changed or not.
  void written() {
    disk = b;
    changed = false;
    history.saved = history.state();
  }
  void written_to_own_file() {
    written();
    backup_due = false;
  }
  // file-read of the file again: the buffer is the file, seen from its start,
  // with no mark and a history of its own.
  void read_again() {
    b = read = disk;
    c = 0;
    k = 0;
    has_mark = false;
    mark = mark_hi = 0;
    history = History{};
    changed = false;
    backup_due = true;
  }

  // What the screen update does after every command: the cursor back on the
  // unit grid.
  void settle() {
    c = aligned(c);
    last_kill = this_kill;
    this_kill = false;
  }
};

// ---- Commands -----------------------------------------------------------------

enum class Cmd {
  kForwChar, kBackChar, kForwUnit, kBackUnit, kForwLine, kBackLine, kForwPage, kBackPage, kBegin, kEnd,
  kToByte, kType, kInsertToggle, kDeleteForw, kDeleteBack, kMarkSet, kSwapMark, kDeleteRegion, kCopyRegion,
  kYank, kInsertUnit, kTwiddle, kHex, kAscii, kBytes, kWords, kDwords, kSwapOrder, kSave, kShowPosition,
  kUndo, kRedo, kReadAgain, kWriteOwn,
  kRoundTrip,  // everything undone and saved, then redone and saved
};

struct Weighted {
  Cmd cmd;
  int weight;
  std::vector<int> keys;  // key codes that run it
};

const std::vector<Weighted>& commands() {
  static const std::vector<Weighted> table = {
      {Cmd::kForwChar, 8, {0x146, 0xC4D}},   {Cmd::kBackChar, 6, {0x142, 0xC4B}},
      {Cmd::kForwUnit, 3, {0x246, 0xC74}},   {Cmd::kBackUnit, 3, {0x242, 0xC73}},
      {Cmd::kForwLine, 4, {0x14E, 0xC50, 0xC91}}, {Cmd::kBackLine, 4, {0x150, 0xC48, 0xC8D}},
      {Cmd::kForwPage, 1, {0x156, 0xC51}},   {Cmd::kBackPage, 1, {0x256, 0xC49}},
      {Cmd::kBegin, 1, {0x23C, 0xC47, 0xC77}}, {Cmd::kEnd, 2, {0x23E, 0xC4F, 0xC75}},
      {Cmd::kToByte, 4, {0x447, 0xC43}},     {Cmd::kType, 24, {}},
      {Cmd::kInsertToggle, 2, {0x541, 0xC52}}, {Cmd::kDeleteForw, 5, {0x144, 0xC53}},
      {Cmd::kDeleteBack, 5, {0x148, 0x07F}}, {Cmd::kMarkSet, 4, {0x22E, 0xC3C}},
      {Cmd::kSwapMark, 2, {0x558}},          {Cmd::kDeleteRegion, 3, {0x157, 0xC42}},
      {Cmd::kCopyRegion, 3, {0x257, 0xC41}}, {Cmd::kYank, 3, {0x159, 0xC40}},
      {Cmd::kInsertUnit, 3, {0x449}},        {Cmd::kTwiddle, 3, {0x154}},
      {Cmd::kHex, 2, {0x348}},               {Cmd::kAscii, 2, {0x341}},
      {Cmd::kBytes, 1, {0x231}},             {Cmd::kWords, 1, {0x232}},
      {Cmd::kDwords, 1, {0x234}},            {Cmd::kSwapOrder, 1, {0x145}},
      {Cmd::kSave, 2, {0x553, 0xC56}},       {Cmd::kShowPosition, 2, {0x43D}},
      {Cmd::kUndo, 6, {0x455}},              {Cmd::kRedo, 3, {0x452}},
      {Cmd::kReadAgain, 1, {0x552, 0xC55}},  {Cmd::kWriteOwn, 1, {0x557, 0xC58}},
      {Cmd::kRoundTrip, 1, {}},
  };
  return table;
}

// Commands that take the numeric argument into account.
bool uses_argument(Cmd c) {
  switch (c) {
    case Cmd::kForwChar: case Cmd::kBackChar: case Cmd::kForwUnit: case Cmd::kBackUnit:
    case Cmd::kForwLine: case Cmd::kBackLine: case Cmd::kToByte: case Cmd::kType:
    case Cmd::kDeleteForw: case Cmd::kDeleteBack: case Cmd::kYank: case Cmd::kInsertUnit:
    case Cmd::kUndo: case Cmd::kRedo:
      return true;
    default:
      return false;
  }
}

bool inserts(Cmd c) {
  return c == Cmd::kType || c == Cmd::kYank || c == Cmd::kInsertUnit;
}

// ---- The session --------------------------------------------------------------

struct Step {
  Cmd cmd;
  bool has_arg = false;
  int n = 1;
  std::string bytes;  // the keys, argument included
  std::string label;
  std::string reply;  // for move-to-byte without an argument, file-read, file-write; "\x07" aborts
  std::string answer;  // to "Discard changes [y/n]? "
  int digit = -1;     // typed hex digit (-1: a key that is none)
  uint8_t ch = 0;     // typed character
};

int hex_digit(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

Step choose(Rng& rng, const Model& m) {
  int total = 0;
  for (const Weighted& w : commands()) total += w.weight;
  for (;;) {
    int r = pick(rng, 0, total - 1);
    const Weighted* w = nullptr;
    for (const Weighted& x : commands()) {
      if (r < x.weight) {
        w = &x;
        break;
      }
      r -= x.weight;
    }
    if (inserts(w->cmd) && m.end() > kGrowthLimit) continue;
    Step s;
    s.cmd = w->cmd;
    if (s.cmd == Cmd::kRoundTrip) return s;
    if (uses_argument(s.cmd) && chance(rng, 0.25)) {
      s.has_arg = true;
      int kind = pick(rng, 0, 9);
      s.n = kind < 1 ? 0 : kind < 2 ? -pick(rng, 1, 3) : kind < 3 ? 4 : pick(rng, 1, 12);
      if (s.cmd == Cmd::kToByte) s.n = pick(rng, -2, int(std::min<int64_t>(m.end() + 20, 30000)));
      if (s.cmd == Cmd::kYank) s.n = std::min(s.n, 3);
    }
    std::string keys;
    if (s.cmd == Cmd::kType) {
      char ch;
      if (!m.ascii) {
        static const char kDigits[] = "0123456789abcdefABCDEF";
        ch = chance(rng, 0.93) ? kDigits[pick(rng, 0, int(sizeof kDigits) - 2)] : "gz. G"[pick(rng, 0, 4)];
        s.digit = hex_digit(ch);
      } else {
        ch = chance(rng, 0.03) ? '\t' : char(pick(rng, 0x20, 0x7E));
      }
      // A digit would join the argument: type those without one.
      if (s.has_arg && ((ch >= '0' && ch <= '9') || ch == '-')) {
        s.has_arg = false;
        s.n = 1;
      }
      s.ch = uint8_t(ch);
      keys = std::string(1, ch);
      s.label = std::string("ins-self ") + key_label(ch == '\t' ? 0x149 : ch);
    } else {
      int code = w->keys[size_t(pick(rng, 0, int(w->keys.size()) - 1))];
      keys = key_bytes(code, rng);
      s.label = std::string(command_of(code)) + " (" + key_label(code) + ")";
    }
    if (s.has_arg) {
      s.bytes = "\x15" + std::to_string(s.n) + keys;
      s.label = "Ctl-U " + std::to_string(s.n) + " " + s.label;
    } else {
      s.bytes = keys;
    }
    if (s.cmd == Cmd::kReadAgain) {
      s.reply = chance(rng, 0.05) ? "\x07" : std::string(kFile) + "\r";
      s.answer = chance(rng, 0.2) ? "n\r" : "y\r";
    }
    if (s.cmd == Cmd::kWriteOwn) s.reply = std::string(kFile) + "\r";
    if (s.cmd == Cmd::kToByte && !s.has_arg) {
      int kind = pick(rng, 0, 19);
      if (kind == 0) {
        s.reply = "\x07";
      } else if (kind == 1) {
        s.reply = "\r";
      } else {
        char text[16];
        std::snprintf(text, sizeof text, chance(rng, 0.5) ? "%llx" : "%llX",
                      static_cast<unsigned long long>(pick(rng, 0, int(m.end()) + 40)));
        s.reply = std::string(text) + "\r";
      }
    }
    return s;
  }
}

// Whether a typed key joins the keys typed before it into their step: no
// other command came between, the cursor is where the last one left it, and
// the step is not full.
bool joins_typing(const Model& m, const Step& s) {
  const History& h = m.history;
  return s.cmd == Cmd::kType && h.typing && !h.undo.empty() && h.undo.back().keys < kTypingStepKeys &&
         h.undo.back().c_after == m.c;
}

// A command the session adds of its own, with its plainest key and an
// argument unless n is 0.
Step command_step(Cmd cmd, int n, const std::string& label) {
  Step s;
  s.cmd = cmd;
  for (const Weighted& w : commands())
    if (w.cmd == cmd) s.bytes = key_bytes(w.keys.front());
  if (n != 0) {
    s.has_arg = true;
    s.n = n;
    s.bytes = "\x15" + std::to_string(n) + s.bytes;
  }
  s.label = label;
  return s;
}

void apply(Model& m, const Step& s) {
  int n = s.n;
  m.mode_fresh = true;
  m.flagged = m.noted = false;
  m.sizes.clear();
  m.message.clear();
  const Bytes before = m.b;
  const int64_t c0 = m.c;
  const int k0 = m.k;
  const bool joins = joins_typing(m, s);
  switch (s.cmd) {
    case Cmd::kForwChar: m.forw_char(n); break;
    case Cmd::kBackChar: m.mode_fresh = m.back_char(n) == OK; break;
    case Cmd::kForwUnit: m.forw_unit(n); break;
    case Cmd::kBackUnit: m.back_unit(n); break;
    case Cmd::kForwLine: m.forw_line(n); break;
    case Cmd::kBackLine: m.back_line(n); break;
    case Cmd::kForwPage: m.page(+1); break;
    case Cmd::kBackPage: m.page(-1); break;
    case Cmd::kBegin: m.move_to(0); m.k = 0; break;
    case Cmd::kEnd: m.move_to(m.end()); m.k = 0; break;
    case Cmd::kToByte:
      m.mode_fresh = false;
      if (s.has_arg) {
        if (n > 0) {
          m.move_to(n);
          m.k = 0;
          m.mode_fresh = true;
        }
      } else if (s.reply != "\x07" && s.reply != "\r") {
        m.move_to(std::strtoll(s.reply.c_str(), nullptr, 16));
        m.k = 0;
        m.mode_fresh = true;
      }
      break;
    case Cmd::kType:
      if (m.ascii) {
        m.mode_fresh = n > 0 && (m.insert || m.c == m.end());
        m.type_ascii(n, s.ch);
      } else {
        m.mode_fresh = n > 0 && s.digit >= 0;
        m.type_hex(n, s.digit);
      }
      break;
    case Cmd::kInsertToggle: m.insert = !m.insert; break;
    case Cmd::kDeleteForw: m.delete_forw(s.has_arg, n); m.mode_fresh = false; break;
    case Cmd::kDeleteBack: m.delete_back(s.has_arg, n); m.mode_fresh = false; break;
    case Cmd::kMarkSet:
      m.mode_fresh = false;
      m.has_mark = true;
      m.mark = m.mark_hi = m.c;
      break;
    case Cmd::kSwapMark:
      m.mode_fresh = m.has_mark;
      if (m.has_mark) {
        std::swap(m.c, m.mark);
        m.mark_hi = m.mark;
      }
      break;
    case Cmd::kDeleteRegion: m.mode_fresh = m.has_mark; m.delete_region(); break;
    case Cmd::kCopyRegion: m.mode_fresh = false; m.copy_region(); break;
    case Cmd::kYank: m.mode_fresh = n >= 0; m.yank(n); break;
    case Cmd::kInsertUnit: m.mode_fresh = n > 0; m.insert_unit(n); break;
    case Cmd::kTwiddle: m.twiddle(); m.mode_fresh = false; break;
    case Cmd::kHex: m.ascii = false; m.k = 0; break;
    case Cmd::kAscii: m.ascii = true; m.u = 1; m.k = 0; break;
    case Cmd::kBytes: m.mode_fresh = !m.ascii; m.unit_size(1); break;
    case Cmd::kWords: m.mode_fresh = !m.ascii; m.unit_size(2); break;
    case Cmd::kDwords: m.mode_fresh = !m.ascii; m.unit_size(4); break;
    case Cmd::kSwapOrder: m.mode_fresh = m.u != 1; if (m.u != 1) m.swap ^= 1; break;
    case Cmd::kSave: m.mode_fresh = false; m.saved(); break;
    case Cmd::kShowPosition: m.mode_fresh = false; break;
    case Cmd::kUndo:
    case Cmd::kRedo:
      // Ctl-U 0 takes no step and says nothing.
      m.mode_fresh = m.take_steps(n, s.cmd == Cmd::kRedo) == OK && n != 0;
      break;
    case Cmd::kReadAgain:
      m.mode_fresh = false;
      if (s.reply != "\x07" && (!m.changed || s.answer == "y\r")) {
        m.read_again();
        m.mode_fresh = true;
      }
      break;
    case Cmd::kWriteOwn: m.mode_fresh = false; m.written_to_own_file(); break;
    case Cmd::kRoundTrip: break;
  }
  if (s.cmd != Cmd::kUndo && s.cmd != Cmd::kRedo && s.cmd != Cmd::kReadAgain)
    m.note_step(before, c0, k0, s.cmd == Cmd::kType, joins);
  m.settle();
}

// ---- Checks against the screen and the disk ----------------------------------------

// Columns of the units of a row, as the layouts place them.
int unit_column(const Model& m, int unit) {
  if (m.ascii) return 13 + unit;
  switch (m.u) {
    case 1: return 13 + 3 * unit + (unit >= 8 ? 1 : 0);
    case 2: { static const int c[] = {13, 18, 23, 28, 34, 39, 44, 49}; return c[unit]; }
    default: { static const int c[] = {13, 22, 32, 41}; return c[unit]; }
  }
}

std::string unit_text(const Model& m, int64_t at) {
  uint8_t unit[4] = {0, 0, 0, 0};
  for (int i = 0; i < m.u; ++i)
    if (at + i < m.end()) unit[i] = m.b[size_t(at + i)];
  if (m.ascii) return std::string(1, unit[0] >= 0x20 && unit[0] <= 0x7E ? char(unit[0]) : '.');
  uint32_t v = 0;
  for (int i = 0; i < m.u; ++i) v = (v << 8) | unit[m.swap ? m.u - 1 - i : i];
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", 2 * m.u, v);
  return text;
}

// Empty when the window shows what the model holds.
std::string check_screen(Session& session, const Model& m) {
  screen::PtyScreen& s = session.screen();
  auto [crow, ccol] = s.cursor();
  int rb = m.row_bytes();
  char text[200];
  if (crow < 0 || crow >= m.rows) {
    std::snprintf(text, sizeof text, "cursor on screen row %d, outside the window of %d rows", crow, m.rows);
    return text;
  }
  int want_col = unit_column(m, int(((m.c & ~m.mask()) % rb) / m.u)) + m.k;
  if (ccol != std::min(want_col, s.cols() - 1)) {
    std::snprintf(text, sizeof text, "cursor in column %d, the model's cursor %llX (character %d) is in column %d",
                  ccol, static_cast<unsigned long long>(m.c), m.k, want_col);
    return text;
  }
  int64_t top = (m.c - m.c % rb) - int64_t(crow) * rb;
  if (top < 0) {
    std::snprintf(text, sizeof text, "cursor on row %d puts the window top before the buffer (%lld)", crow,
                  static_cast<long long>(top));
    return text;
  }
  for (int row = 0; row < m.rows; ++row) {
    std::string line = s.row_text(row);
    int64_t a = top + int64_t(row) * rb;
    bool data = a < m.end();
    bool shows = line.size() > 12 && line[11] == ':';
    if (data != shows) {
      std::snprintf(text, sizeof text, "row %d %s an address, but the model's address there is %llX (size %llX)", row,
                    shows ? "shows" : "lacks", static_cast<unsigned long long>(a),
                    static_cast<unsigned long long>(m.end()));
      return text;
    }
    if (!data) continue;
    unsigned long long shown = std::strtoull(line.substr(0, 11).c_str(), nullptr, 16);
    if (shown != static_cast<unsigned long long>(a)) {
      std::snprintf(text, sizeof text, "row %d shows address %llX, the model %llX", row, shown,
                    static_cast<unsigned long long>(a));
      return text;
    }
    int units = rb / m.u;
    for (int unit = 0; unit < units; ++unit) {
      int64_t at = a + int64_t(unit) * m.u;
      int col = unit_column(m, unit);
      std::string want = at < m.end() ? unit_text(m, at) : std::string(size_t(m.ascii ? 1 : 2 * m.u), ' ');
      if (col + int(want.size()) > s.cols()) break;
      std::string got = line.substr(size_t(col), want.size());
      if (got != want) {
        std::snprintf(text, sizeof text, "row %d unit %d (address %llX) shows \"%s\", the model \"%s\"", row, unit,
                      static_cast<unsigned long long>(at), got.c_str(), want.c_str());
        return text;
      }
    }
  }
  // The changed flag: every command that sets or clears it redraws the mode
  // line.
  std::string mode = s.row_text(m.rows);
  if (mode.size() < 8 || mode[5] != (m.changed ? '*' : ' ')) {
    std::snprintf(text, sizeof text, "mode line \"%s\", the model's buffer is %s", mode.substr(0, 79).c_str(),
                  m.changed ? "changed" : "unchanged");
    return text;
  }
  // When the command redrew it: insert mode and the cursor text.
  if (!m.mode_fresh) return {};
  char want_mode[64];
  if (m.ascii)
    std::snprintf(want_mode, sizeof want_mode, "CURSOR=%08llX,   ASCII", static_cast<unsigned long long>(m.c));
  else
    std::snprintf(want_mode, sizeof want_mode, "CURSOR=%08llX,%2X   HEX", static_cast<unsigned long long>(m.c),
                  std::max(0, m.chars() - m.k - 1));
  if (mode.size() < 8 || mode[6] != (m.insert ? 'I' : 'O') || mode.find(want_mode) == std::string::npos) {
    std::snprintf(text, sizeof text, "mode line \"%s\", the model \"%c ... %s\"", mode.substr(0, 79).c_str(),
                  m.insert ? 'I' : 'O', want_mode);
    return text;
  }
  return {};
}

// Runs show-position and compares the cursor, the mark and the size; an
// uncertain mark is taken from the answer when it lies in its range.
std::string check_position(Session& session, Model& m, const std::string& echo) {
  unsigned long long cur = 0, mark = 0, size = 0;
  bool has_mark;
  if (std::sscanf(echo.c_str(), "Cursor: %llX, Mark: %llX, Buffer Size: %llX", &cur, &mark, &size) == 3)
    has_mark = true;
  else if (std::sscanf(echo.c_str(), "Cursor: %llX, No Mark, Buffer Size: %llX", &cur, &size) == 2)
    has_mark = false;
  else
    return "show-position answered \"" + echo + "\"";
  (void)session;
  char text[300];
  if (int64_t(cur) != m.c || int64_t(size) != m.end() || has_mark != m.has_mark ||
      (has_mark && (int64_t(mark) < m.mark || int64_t(mark) > m.mark_hi))) {
    std::snprintf(text, sizeof text,
                  "show-position: \"%s\"; the model: cursor %llX, %s %llX..%llX, size %llX", echo.c_str(),
                  static_cast<unsigned long long>(m.c), m.has_mark ? "mark" : "no mark",
                  static_cast<unsigned long long>(m.mark), static_cast<unsigned long long>(m.mark_hi),
                  static_cast<unsigned long long>(m.end()));
    return text;
  }
  if (has_mark) m.mark = m.mark_hi = int64_t(mark);
  return {};
}

std::string hex_dump_difference(const Bytes& got, const Bytes& want) {
  size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  char text[200];
  std::snprintf(text, sizeof text, "%zu bytes, the model %zu; first difference at %zX (%s vs %s)", got.size(),
                want.size(), i, i < got.size() ? std::to_string(got[i]).c_str() : "end",
                i < want.size() ? std::to_string(want[i]).c_str() : "end");
  return text;
}

// After a file-save or file-write (`what`): the file is the buffer, and the
// back-up is there only once a save made it, holding the file it found.
std::string check_files(Session& session, const Model& m, const char* what) {
  Bytes file, backup;
  std::string dir = session.work_dir() + "/";
  if (!read_file(dir + kFile, &file)) return std::string("after ") + what + " " + kFile + " cannot be read";
  if (file != m.b) return std::string("after ") + what + " " + kFile + " holds " + hex_dump_difference(file, m.b);
  bool have_backup = read_file(dir + kBackup, &backup);
  if (have_backup && !m.has_backup) return std::string("a back-up ") + kBackup + " before any save made one";
  if (!have_backup && m.has_backup) return std::string("no back-up ") + kBackup + " after a save that wrote the file";
  if (have_backup && backup != m.backup)
    return std::string("the back-up ") + kBackup + " holds " + hex_dump_difference(backup, m.backup);
  return {};
}

struct SessionResult {
  bool failed = false;
  int steps = 0;
  int saves = 0;
};

// One command into the program and the model, and the checks after it.
struct Run {
  const Config& config;
  Session& session;
  Model& m;
  SessionResult& result;
  Outcome o = Outcome::kIdle;

  // Empty when the program and the model agree after the step.
  std::string step(const Step& s) {
    if (config.verbose) std::printf("  %s\n", s.label.c_str());
    o = session.key(s.bytes, s.label);
    if (o != Outcome::kIdle) return {};
    if (s.cmd == Cmd::kToByte && !s.has_arg) {
      if (!session.in_echo_line() || session.echo_line().find("Goto byte number:") == std::string::npos)
        return "move-to-byte did not ask \"Goto byte number: \"";
      o = session.key(s.reply, "reply " + printable(s.reply));
      if (o != Outcome::kIdle) return {};
    }
    if (s.cmd == Cmd::kReadAgain || s.cmd == Cmd::kWriteOwn) {
      std::string problem = file_dialogue(s);
      if (o != Outcome::kIdle || !problem.empty()) return problem;
    }
    apply(m, s);
    ++result.steps;
    if (session.in_echo_line()) return "unexpected question after " + s.label + ": \"" + session.echo_line() + "\"";
    std::string problem;
    if (s.cmd == Cmd::kShowPosition) problem = check_position(session, m, session.echo_line());
    if (problem.empty() && (s.cmd == Cmd::kUndo || s.cmd == Cmd::kRedo)) problem = check_message(s);
    if (problem.empty()) problem = check_screen(session, m);
    if (problem.empty() && s.cmd == Cmd::kSave) {
      ++result.saves;
      problem = check_files(session, m, "file-save");
    }
    if (problem.empty() && s.cmd == Cmd::kWriteOwn) {
      ++result.saves;
      problem = check_files(session, m, "file-write");
    }
    if (problem.empty() && s.cmd == Cmd::kReadAgain && m.mode_fresh) problem = check_read_again();
    return problem;
  }

  // The prompt of file-read or file-write and its reply, and the question
  // a changed buffer asks before it is read over.
  std::string file_dialogue(const Step& s) {
    const char* prompt = s.cmd == Cmd::kReadAgain ? "Read file:" : "Write file:";
    if (!session.in_echo_line() || session.echo_line().find(prompt) == std::string::npos)
      return s.label + " did not ask \"" + prompt + " \"";
    o = session.key(s.reply, "reply " + printable(s.reply));
    if (o != Outcome::kIdle || s.cmd != Cmd::kReadAgain || s.reply == "\x07" || !m.changed) return {};
    if (!session.in_echo_line() || session.echo_line().find("Discard changes [y/n]?") == std::string::npos)
      return "file-read of a changed buffer did not ask \"Discard changes [y/n]? \"";
    o = session.key(s.answer, "answer " + printable(s.answer));
    return {};
  }

  // Right after a file-read: the model's bytes are the file's (the screen
  // showed the program's from the start), and show-position finds the
  // cursor at 0, no mark and the file's size. Now and then file-write to
  // the same file puts all of the program's bytes beside them.
  std::string check_read_again() {
    Bytes file;
    if (!read_file(session.work_dir() + "/" + kFile, &file)) return std::string(kFile) + " cannot be read";
    if (file != m.b) return std::string("after file-read ") + kFile + " holds " + hex_dump_difference(file, m.b);
    std::string problem = step(command_step(Cmd::kShowPosition, 0, "show-position (Ctl-X,=) after file-read"));
    if (o == Outcome::kIdle && problem.empty() && write_after_read) {
      Step write_step = command_step(Cmd::kWriteOwn, 0, "file-write (Ctl-X,Ctl-W) after file-read");
      write_step.reply = std::string(kFile) + "\r";
      problem = step(write_step);
    }
    return problem;
  }
  bool write_after_read = false;

  // undo and redo say only that there was nothing to take.
  std::string check_message(const Step& s) {
    std::string echo = session.echo_line();
    bool said = echo.find("Nothing to") != std::string::npos;
    if (m.message.empty() ? !said : echo.find(m.message) != std::string::npos) return {};
    return s.label + " said \"" + echo + "\", the model " +
           (m.message.empty() ? std::string("nothing") : "\"" + m.message + "\"");
  }

  std::string file_holds(const Bytes& want, const char* what) {
    Bytes file;
    if (!read_file(session.work_dir() + "/" + kFile, &file)) return std::string(kFile) + " cannot be read";
    if (file == want) return {};
    return std::string("after ") + what + " and file-save " + kFile + " holds " + hex_dump_difference(file, want);
  }

  // Everything undone: the file as it was read; everything redone: the
  // edited bytes (those undone before too).
  std::string round_trip(const std::string& why) {
    Step undo_all = command_step(Cmd::kUndo, kAllSteps, "undo everything (" + why + ")");
    Step redo_all = command_step(Cmd::kRedo, kAllSteps, "redo everything (" + why + ")");
    Step save = command_step(Cmd::kSave, 0, "file-save (Ctl-X,Ctl-S)");
    const bool nothing_undone = m.history.redo.empty();
    const Bytes edited = m.b;
    std::string problem = step(undo_all);
    if (o == Outcome::kIdle && problem.empty()) problem = step(save);
    if (o == Outcome::kIdle && problem.empty()) problem = file_holds(m.read, "undoing everything");
    if (o == Outcome::kIdle && problem.empty()) problem = step(redo_all);
    if (o == Outcome::kIdle && problem.empty()) problem = step(save);
    if (o == Outcome::kIdle && problem.empty() && nothing_undone)
      problem = file_holds(edited, "undoing and redoing everything");
    // One step away from the state just saved and back: changed, then not.
    if (o == Outcome::kIdle && problem.empty()) problem = step(command_step(Cmd::kUndo, 0, "undo (Ctl-X,U)"));
    if (o == Outcome::kIdle && problem.empty()) problem = step(command_step(Cmd::kRedo, 0, "redo (Ctl-X,R)"));
    return problem;
  }
};

SessionResult run_session(const Config& config, const std::string& name, const std::string& program, uint64_t seed) {
  Rng rng(seed);
  SessionSetup setup;
  setup.program = program;
  static const int kSizes[] = {0, 1, 2, 3, 5, 16, 17, 100, 4095, 4096, 4097, 8191, 9000};
  int size = chance(rng, 0.5) ? kSizes[pick(rng, 0, int(std::size(kSizes)) - 1)] : pick(rng, 0, 6000);
  Bytes original(static_cast<size_t>(size));
  for (auto& x : original) x = uint8_t(chance(rng, 0.2) ? pick(rng, 0x20, 0x7E) : pick(rng, 0, 255));
  setup.files = {{kFile, original}};
  setup.args = {kFile};
  Model m;
  m.b = m.read = m.disk = original;
  m.rows = setup.rows - 2;

  Session session(config.keep);
  SessionResult result;
  Run run{config, session, m, result};
  std::string problem;
  run.o = session.start(setup);
  if (run.o == Outcome::kIdle) problem = check_screen(session, m);
  int typing_run = 0;  // keys still to type one after the other
  for (int step = 0; run.o == Outcome::kIdle && problem.empty() && step < config.steps; ++step) {
    Step s = choose(rng, m);
    // Now and then a long run of typed keys, which undo takes back a step of
    // typed keys at a time.
    while (typing_run > 0 && s.cmd != Cmd::kType && m.end() <= kGrowthLimit) s = choose(rng, m);
    if (typing_run > 0) --typing_run;
    else if (s.cmd == Cmd::kType && chance(rng, 0.1)) typing_run = pick(rng, 5, 50);
    // An uncertain mark is settled by show-position before a command uses
    // it or deletes bytes (which moves it by its address).
    if (!m.mark_known() && (s.cmd == Cmd::kSwapMark || s.cmd == Cmd::kDeleteRegion || s.cmd == Cmd::kCopyRegion ||
                            s.cmd == Cmd::kDeleteForw || s.cmd == Cmd::kDeleteBack))
      s = command_step(Cmd::kShowPosition, 0, "show-position (Ctl-X,=) to learn the mark");
    run.write_after_read = s.cmd == Cmd::kReadAgain && chance(rng, 0.5);
    problem = s.cmd == Cmd::kRoundTrip ? run.round_trip("now and then") : run.step(s);
  }
  if (run.o == Outcome::kIdle && problem.empty()) problem = run.round_trip("at the end");
  if (run.o == Outcome::kIdle && problem.empty()) {
    run.o = session.key(key_bytes(0x553), "file-save (Ctl-X,Ctl-S) at the end");
    if (run.o == Outcome::kIdle) {
      ++result.saves;
      m.saved();
      problem = check_files(session, m, "file-save");
    }
  }
  Outcome o = run.o;
  if (o == Outcome::kIdle && problem.empty()) o = session.quit();
  if (!problem.empty()) session.report("model and program disagree: " + problem);
  else if (o == Outcome::kEnded && result.steps < config.steps) session.report("the program ended by itself");
  const std::string& failure = session.failure();
  if (failure.empty()) return result;
  result.failed = true;
  std::printf("FAIL diff_soak %s seed=%llu:\n%s", name.c_str(), static_cast<unsigned long long>(seed), failure.c_str());
  std::printf("replay: %s --program %s --seed %llu --sessions 1 --steps %d\n\n", program_invocation.c_str(),
              name.c_str(),
              static_cast<unsigned long long>(seed), config.steps);
  std::fflush(stdout);
  return result;
}

}  // namespace
}  // namespace soak

int main(int argc, char** argv) {
  using namespace soak;
  Config config;
  const std::vector<OwnOption> own = {
      {"--steps", [&](const char* v) { config.steps = std::atoi(v); }},
  };
  if (!parse_options(argc, argv, &config, own,
                     "usage: diff_soak [--seed N|random] [--sessions N] [--steps N] [--program quib|quib16|both]\n"
                     "                 [--quib PATH] [--quib16 PATH] [--keep] [--verbose]\n"))
    return 2;
  program_invocation = argv[0];
  default_sanitizer_options();
  const int failures = run_programs(
      "diff_soak", config, "%d commands, %d saves checked",
      [&](const std::string& name, const std::string& path, uint64_t seed) {
        SessionResult r = run_session(config, name, path, seed);
        SessionTally t;
        t.counts[0] = r.steps;
        t.counts[1] = r.saves;
        t.failed = r.failed;
        return t;
      });
  return failures == 0 ? 0 : 1;
}
