// Terminal key sequences turned into the console's 0x00/0xE0 + scan code pairs.
//
// The map lists byte sequences with the pair each one stands for: first the
// keys the terminal description names, then the forms that xterm-like
// terminals, rxvt and the Linux console send whatever their description says.
// The decoder holds bytes while they are the beginning of some sequence;
// a complete sequence becomes its pair.  A sequence begun by Esc [ or Esc O
// that no key of the map completes is one bad key, unless it reads as keys
// a person may type (Esc [ x, Esc O x); anything else passes through as typed.
#include <termcap.h>

#include <cstdio>
#include <cstring>

#include "terminal/terminal.h"

KEY_MAP term_keymap;

namespace {

constexpr int ESC = 0x1B;
constexpr int PFX_FN = 0x00;    // what a console sends before function and Alt keys
constexpr int PFX_GREY = 0xE0;  // ... and before the grey cursor keys

// ---- Scan codes ---------------------------------------------------------------

// Function keys F1..F12, plain, shifted, with Ctrl and with Alt.
constexpr unsigned char FKEY_SCAN[4][12] = {
    {0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x85, 0x86},
    {0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x5B, 0x5C, 0x5D, 0x87, 0x88},
    {0x5E, 0x5F, 0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x89, 0x8A},
    {0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F, 0x70, 0x71, 0x8B, 0x8C},
};
enum { MOD_PLAIN, MOD_SHIFT, MOD_CTRL, MOD_ALT };

// Cursor and paging keys: plain, with Ctrl, with Alt (0: the console has none).
// Shift does not change them on a console.
struct NAV_KEY {
  unsigned char n_plain, n_ctrl, n_alt;
  unsigned char n_prefix;  // prefix of the plain and Ctrl forms
};
constexpr NAV_KEY NAV_NORTH = {0x48, 0x8D, 0x98, PFX_GREY};
constexpr NAV_KEY NAV_SOUTH = {0x50, 0x91, 0xA0, PFX_GREY};
constexpr NAV_KEY NAV_EAST = {0x4D, 0x74, 0x9D, PFX_GREY};
constexpr NAV_KEY NAV_WEST = {0x4B, 0x73, 0x9B, PFX_GREY};
constexpr NAV_KEY NAV_HOME = {0x47, 0x77, 0x97, PFX_GREY};
constexpr NAV_KEY NAV_END = {0x4F, 0x75, 0x9F, PFX_GREY};
constexpr NAV_KEY NAV_PAGEUP = {0x49, 0x84, 0x99, PFX_GREY};
constexpr NAV_KEY NAV_PAGEDOWN = {0x51, 0x76, 0xA1, PFX_GREY};
constexpr NAV_KEY NAV_INSERT = {0x52, 0x92, 0xA2, PFX_GREY};
constexpr NAV_KEY NAV_DELETE = {0x53, 0x93, 0xA3, PFX_GREY};
constexpr NAV_KEY NAV_CENTER = {0x4C, 0x8F, 0x00, PFX_FN};

constexpr int SCAN_SHIFT_TAB = 0x0F;

// xterm's modifier parameter is 1 + (1 Shift, 2 Alt, 4 Ctrl).  A console
// gives Alt precedence over Ctrl, and Ctrl over Shift.
int modifier_of(int param) {
  int bits = param - 1;
  if (bits & 2) return MOD_ALT;
  if (bits & 4) return MOD_CTRL;
  if (bits & 1) return MOD_SHIFT;
  return MOD_PLAIN;
}

void add_fkey(KEY_MAP* map, const char* seq, int n, int mod) {
  keymap_add(map, seq, PFX_FN, FKEY_SCAN[mod][n - 1]);
}

void add_nav(KEY_MAP* map, const char* seq, const NAV_KEY& k, int mod) {
  switch (mod) {
    case MOD_ALT:
      if (k.n_alt != 0) keymap_add(map, seq, PFX_FN, k.n_alt);
      break;
    case MOD_CTRL:
      keymap_add(map, seq, k.n_prefix, k.n_ctrl);
      break;
    default:
      keymap_add(map, seq, k.n_prefix, k.n_plain);
      break;
  }
}

// ---- The forms terminals send whatever their description says ------------------

// Keys ending in a letter: Esc [ X, Esc O X, and Esc [ 1 ; m X with modifiers.
struct LETTER_NAV {
  char l_final;
  const NAV_KEY* l_key;
};
constexpr LETTER_NAV LETTER_NAVS[] = {
    {'A', &NAV_NORTH}, {'B', &NAV_SOUTH}, {'C', &NAV_EAST}, {'D', &NAV_WEST},
    {'H', &NAV_HOME},  {'F', &NAV_END},   {'E', &NAV_CENTER},
};

// Keys of the form Esc [ n ~ (modifiers Esc [ n ; m ~, rxvt's $ ^ @ endings).
struct TILDE_NAV {
  int t_number;
  const NAV_KEY* t_key;
};
constexpr TILDE_NAV TILDE_NAVS[] = {
    {1, &NAV_HOME},   {7, &NAV_HOME},     {4, &NAV_END},    {8, &NAV_END},
    {2, &NAV_INSERT}, {3, &NAV_DELETE},   {5, &NAV_PAGEUP}, {6, &NAV_PAGEDOWN},
};

// Function keys of the form Esc [ n ~: F1..F4 in the VT220 style, then F5..F12.
struct TILDE_FKEY {
  int f_number;
  int f_key;  // 1..12
};
constexpr TILDE_FKEY TILDE_FKEYS[] = {
    {11, 1}, {12, 2}, {13, 3}, {14, 4}, {15, 5}, {17, 6},
    {18, 7}, {19, 8}, {20, 9}, {21, 10}, {23, 11}, {24, 12},
};

// rxvt and the Linux console number Shift-F3..Shift-F10 on from 25.
constexpr int SHIFTED_TILDE_FKEYS[][2] = {
    {25, 3}, {26, 4}, {28, 5}, {29, 6}, {31, 7}, {32, 8}, {33, 9}, {34, 10},
};

void add_tilde_forms(KEY_MAP* map, int number, bool fkey, int n, const NAV_KEY* nav) {
  char seq[32];  // roomier than any sequence; keymap_add refuses overlong ones
  auto add = [&](int mod) {
    if (fkey)
      add_fkey(map, seq, n, mod);
    else
      add_nav(map, seq, *nav, mod);
  };
  std::snprintf(seq, sizeof seq, "\033[%d~", number);
  add(MOD_PLAIN);
  for (int m = 2; m <= 8; ++m) {
    std::snprintf(seq, sizeof seq, "\033[%d;%d~", number, m);
    add(modifier_of(m));
  }
  std::snprintf(seq, sizeof seq, "\033[%d$", number);  // rxvt: Shift
  add(MOD_SHIFT);
  std::snprintf(seq, sizeof seq, "\033[%d^", number);  // rxvt: Ctrl
  add(MOD_CTRL);
  std::snprintf(seq, sizeof seq, "\033[%d@", number);  // rxvt: Ctrl and Shift
  add(MOD_CTRL);
}

void add_common_forms(KEY_MAP* map) {
  char seq[32];  // roomier than any sequence; keymap_add refuses overlong ones
  for (const LETTER_NAV& l : LETTER_NAVS) {
    std::snprintf(seq, sizeof seq, "\033[%c", l.l_final);
    add_nav(map, seq, *l.l_key, MOD_PLAIN);
    std::snprintf(seq, sizeof seq, "\033O%c", l.l_final);
    add_nav(map, seq, *l.l_key, MOD_PLAIN);
    for (int m = 2; m <= 8; ++m) {
      std::snprintf(seq, sizeof seq, "\033[1;%d%c", m, l.l_final);
      add_nav(map, seq, *l.l_key, modifier_of(m));
    }
  }
  keymap_add(map, "\033[G", NAV_CENTER.n_prefix, NAV_CENTER.n_plain);  // Linux console
  // rxvt: Shift-arrows as Esc [ a..d, Ctrl-arrows as Esc O a..d.
  const NAV_KEY* rxvt_arrows[] = {&NAV_NORTH, &NAV_SOUTH, &NAV_EAST, &NAV_WEST};
  for (int i = 0; i < 4; ++i) {
    std::snprintf(seq, sizeof seq, "\033[%c", 'a' + i);
    add_nav(map, seq, *rxvt_arrows[i], MOD_SHIFT);
    std::snprintf(seq, sizeof seq, "\033O%c", 'a' + i);
    add_nav(map, seq, *rxvt_arrows[i], MOD_CTRL);
  }
  for (const TILDE_NAV& t : TILDE_NAVS) add_tilde_forms(map, t.t_number, false, 0, t.t_key);

  // F1..F4 as Esc O P..S, with modifiers as Esc [ 1 ; m P and (older) Esc O m P.
  for (int n = 1; n <= 4; ++n) {
    char final = static_cast<char>('P' + n - 1);
    std::snprintf(seq, sizeof seq, "\033O%c", final);
    add_fkey(map, seq, n, MOD_PLAIN);
    for (int m = 2; m <= 8; ++m) {
      std::snprintf(seq, sizeof seq, "\033[1;%d%c", m, final);
      add_fkey(map, seq, n, modifier_of(m));
      std::snprintf(seq, sizeof seq, "\033O%d%c", m, final);
      add_fkey(map, seq, n, modifier_of(m));
    }
  }
  for (int n = 1; n <= 5; ++n) {  // Linux console F1..F5
    std::snprintf(seq, sizeof seq, "\033[[%c", 'A' + n - 1);
    add_fkey(map, seq, n, MOD_PLAIN);
  }
  for (const TILDE_FKEY& f : TILDE_FKEYS) add_tilde_forms(map, f.f_number, true, f.f_key, nullptr);
  for (const auto& f : SHIFTED_TILDE_FKEYS) {
    std::snprintf(seq, sizeof seq, "\033[%d~", f[0]);
    add_fkey(map, seq, f[1], MOD_SHIFT);
  }
  keymap_add(map, "\033[Z", PFX_FN, SCAN_SHIFT_TAB);
}

// ---- The keys the description names ---------------------------------------------

struct DESCRIBED_KEY {
  const char* k_cap;
  int k_prefix;
  int k_scan;
};

// Shifted cursor keys give the plain key, as on a console.
constexpr DESCRIBED_KEY DESCRIBED_KEYS[] = {
    {"ku", PFX_GREY, 0x48}, {"kd", PFX_GREY, 0x50}, {"kr", PFX_GREY, 0x4D},
    {"kl", PFX_GREY, 0x4B}, {"kh", PFX_GREY, 0x47}, {"@7", PFX_GREY, 0x4F},
    {"kP", PFX_GREY, 0x49}, {"kN", PFX_GREY, 0x51}, {"kI", PFX_GREY, 0x52},
    {"kD", PFX_GREY, 0x53}, {"K2", PFX_FN, 0x4C},   {"kB", PFX_FN, SCAN_SHIFT_TAB},
    {"k1", PFX_FN, 0x3B},   {"k2", PFX_FN, 0x3C},   {"k3", PFX_FN, 0x3D},
    {"k4", PFX_FN, 0x3E},   {"k5", PFX_FN, 0x3F},   {"k6", PFX_FN, 0x40},
    {"k7", PFX_FN, 0x41},   {"k8", PFX_FN, 0x42},   {"k9", PFX_FN, 0x43},
    {"k;", PFX_FN, 0x44},   {"F1", PFX_FN, 0x85},   {"F2", PFX_FN, 0x86},
    {"kR", PFX_GREY, 0x48}, {"kF", PFX_GREY, 0x50}, {"%i", PFX_GREY, 0x4D},
    {"#4", PFX_GREY, 0x4B}, {"#2", PFX_GREY, 0x47}, {"*7", PFX_GREY, 0x4F},
    {"%e", PFX_GREY, 0x49}, {"%c", PFX_GREY, 0x51}, {"#3", PFX_GREY, 0x52},
    {"*4", PFX_GREY, 0x53},
};

// F13..F24, which xterm-like descriptions give to Shift-F1..Shift-F12.  The
// Linux console and rxvt number them differently; their forms are already in
// the common table, which is consulted first.
constexpr const char* SHIFTED_FKEY_CAPS[12] = {"F3", "F4", "F5", "F6", "F7", "F8",
                                               "F9", "FA", "FB", "FC", "FD", "FE"};

void add_described(KEY_MAP* map, const char* cap, int prefix, int scan) {
  char name[3] = {cap[0], cap[1], '\0'};
  // Without an area tgetstr hands out its own copy, so no string area is spent.
  const char* s = tgetstr(name, nullptr);
  if (s == nullptr || s[0] != ESC) return;  // only escape sequences: plain keys never wait
  keymap_add(map, s, prefix, scan);
}

// ---- The decoder ----------------------------------------------------------------

void put(KEY_DECODER* dp, int byte) {
  if (dp->d_out_count >= KEY_DECODER_OUT) return;  // the reader drains it long before
  dp->d_out[(dp->d_out_head + dp->d_out_count) % KEY_DECODER_OUT] = static_cast<unsigned char>(byte);
  ++dp->d_out_count;
}

// A byte that is no part of a sequence.  A console reads 0x00 and 0xE0 as the
// first half of a pair, so these two are sent as whole pairs of their own.
void put_plain(KEY_DECODER* dp, int byte) {
  if (byte == 0x00) {
    put(dp, 0x00);
    put(dp, CONSOLE_NUL_SCAN);
  } else if (byte == 0xE0) {
    put(dp, 0xE0);
    put(dp, CONSOLE_E0_SCAN);
  } else {
    put(dp, byte);
  }
}

// The sequence equal to bytes[0..n), or -1; *longer tells whether some
// sequence begins with them and goes on.
int lookup(const KEY_MAP* map, const unsigned char* bytes, int n, bool* longer) {
  *longer = false;
  if (map == nullptr) return -1;
  int found = -1;
  for (int i = 0; i < map->m_count; ++i) {
    const KEY_SEQUENCE& sq = map->m_seq[i];
    if (sq.s_len < n || std::memcmp(sq.s_bytes, bytes, n) != 0) continue;
    if (sq.s_len == n) {
      if (found < 0) found = i;
    } else {
      *longer = true;
    }
  }
  return found;
}

// ---- Sequences begun by Esc [ or Esc O ------------------------------------------

// What a byte does to such a sequence: parameter and intermediate bytes go
// on, a final byte ends it, a control character cuts it off (and stays a key
// of its own, as a terminal would carry it out), anything else spoils it.
enum SEQ_STEP { STEP_ON, STEP_END, STEP_CUT, STEP_SPOIL };

SEQ_STEP step_of(int byte) {
  if (byte >= 0x20 && byte <= 0x3F) return STEP_ON;
  if (byte >= 0x40 && byte <= 0x7E) return STEP_END;
  if (byte < 0x20) return STEP_CUT;
  return STEP_SPOIL;
}

bool sequence_begun(const KEY_DECODER* dp) {
  return dp->d_npending >= 2 && dp->d_pending[0] == ESC &&
         (dp->d_pending[1] == '[' || dp->d_pending[1] == 'O');
}

// Esc O with nothing of a sequence after it is the key Esc,O.
bool just_esc_o(const KEY_DECODER* dp, int n) {
  return n == 2 && dp->d_pending[1] == 'O' && !dp->d_esc_gone;
}

// The first n held bytes end the sequence: as typed (all but an Esc that has
// already gone out), or as the one bad key.
void end_sequence(KEY_DECODER* dp, int n, bool as_typed) {
  if (as_typed) {
    for (int i = dp->d_esc_gone ? 1 : 0; i < n; ++i) put_plain(dp, dp->d_pending[i]);
  } else {
    put(dp, PFX_FN);
    put(dp, CONSOLE_BAD_SCAN);
  }
  dp->d_npending = 0;
  dp->d_esc_gone = false;
}

// A begun sequence that no key of the map goes on with: its form decides.
// `held` says whether the byte is among the held bytes (it is not when they
// fill d_pending and only the end of an overlong sequence is awaited).
void sequence_step(KEY_DECODER* dp, int byte, bool held) {
  int n = dp->d_npending;
  SEQ_STEP step = step_of(byte);
  if (step == STEP_ON) return;  // wait for the final byte
  if (step == STEP_END) {
    // Three bytes read as keys: Esc [ x is FN,x, and Esc O x is Esc,O then x.
    end_sequence(dp, n, held && n == 3);
    return;
  }
  if (held) --n;
  bool typed = just_esc_o(dp, n);
  end_sequence(dp, n, typed);
  if (typed || step == STEP_CUT) decoder_feed(dp, byte);
}

// The held bytes make no sequence: the first goes out as typed, and the
// rest are looked at again, since a new sequence may begin among them.
void give_up_first(KEY_DECODER* dp) {
  unsigned char rest[KEY_SEQ_MAX];
  int nrest = dp->d_npending - 1;
  std::memcpy(rest, dp->d_pending + 1, nrest);
  int first = dp->d_pending[0];
  dp->d_npending = 0;
  put_plain(dp, first);
  for (int i = 0; i < nrest; ++i) decoder_feed(dp, rest[i]);
}

}  // namespace

void keymap_clear(KEY_MAP* map) { map->m_count = 0; }

bool keymap_add(KEY_MAP* map, const char* seq, int prefix, int scan) {
  size_t len = std::strlen(seq);
  if (len < 2 || len > static_cast<size_t>(KEY_SEQ_MAX)) return false;
  // A bare Esc [ or Esc O would take over every sequence that begins with it.
  if (len == 2 && (seq[1] == '[' || seq[1] == 'O')) return false;
  for (int i = 0; i < map->m_count; ++i) {
    const KEY_SEQUENCE& sq = map->m_seq[i];
    if (sq.s_len == len && std::memcmp(sq.s_bytes, seq, len) == 0) return true;  // first one stays
  }
  if (map->m_count >= KEY_MAP_SIZE) return false;
  KEY_SEQUENCE& sq = map->m_seq[map->m_count++];
  sq.s_len = static_cast<unsigned char>(len);
  sq.s_prefix = static_cast<unsigned char>(prefix);
  sq.s_scan = static_cast<unsigned char>(scan);
  std::memcpy(sq.s_bytes, seq, len);
  return true;
}

void keymap_build(KEY_MAP* map) {
  keymap_clear(map);
  for (const DESCRIBED_KEY& k : DESCRIBED_KEYS) add_described(map, k.k_cap, k.k_prefix, k.k_scan);
  add_common_forms(map);
  for (int n = 1; n <= 12; ++n) add_described(map, SHIFTED_FKEY_CAPS[n - 1], PFX_FN, FKEY_SCAN[MOD_SHIFT][n - 1]);
}

void decoder_init(KEY_DECODER* dp, const KEY_MAP* map) {
  dp->d_map = map;
  dp->d_npending = 0;
  dp->d_esc_alone = false;
  dp->d_esc_gone = false;
  dp->d_out_head = 0;
  dp->d_out_count = 0;
}

void decoder_feed(KEY_DECODER* dp, int byte) {
  byte &= 0xFF;
  if (dp->d_npending == 0 && dp->d_esc_alone && byte == '[') {
    // The Esc before it went out as a key, and the key reader makes Esc [
    // the start of an FN key: the rest is read as a sequence, so that a
    // terminal's sequence split after its Esc types nothing into the data.
    dp->d_esc_alone = false;
    dp->d_esc_gone = true;
    dp->d_pending[0] = ESC;
    dp->d_pending[1] = '[';
    dp->d_npending = 2;
    return;
  }
  dp->d_esc_alone = false;
  if (dp->d_npending == KEY_SEQ_MAX) {  // only a begun sequence grows so long: await its end
    sequence_step(dp, byte, false);
    return;
  }
  dp->d_pending[dp->d_npending++] = static_cast<unsigned char>(byte);
  bool longer = false;
  int found = lookup(dp->d_map, dp->d_pending, dp->d_npending, &longer);
  if (found >= 0 && dp->d_esc_gone) {
    // A key of the map whose Esc went out alone: no key any more.
    end_sequence(dp, dp->d_npending, dp->d_npending == 3);
    return;
  }
  if (found >= 0) {
    const KEY_SEQUENCE& sq = dp->d_map->m_seq[found];
    dp->d_npending = 0;
    put(dp, sq.s_prefix);
    put(dp, sq.s_scan);
    return;
  }
  if (longer && dp->d_npending < KEY_SEQ_MAX) return;  // wait for the rest
  if (sequence_begun(dp)) {
    sequence_step(dp, byte, true);
    return;
  }
  if (dp->d_npending == 1) {
    dp->d_npending = 0;
    put_plain(dp, byte);
    return;
  }
  give_up_first(dp);
}

void decoder_timeout(KEY_DECODER* dp) {
  while (dp->d_npending > 0) {
    if (sequence_begun(dp)) {
      end_sequence(dp, dp->d_npending, just_esc_o(dp, dp->d_npending));
    } else if (dp->d_npending == 1 && dp->d_pending[0] == ESC) {
      dp->d_npending = 0;
      put(dp, ESC);
      dp->d_esc_alone = true;
    } else {
      give_up_first(dp);
    }
  }
}

bool decoder_waiting(const KEY_DECODER* dp) { return dp->d_npending > 0; }

bool decoder_sequence_begun(const KEY_DECODER* dp) { return sequence_begun(dp); }

int decoder_take(KEY_DECODER* dp) {
  if (dp->d_out_count == 0) return -1;
  int byte = dp->d_out[dp->d_out_head];
  dp->d_out_head = (dp->d_out_head + 1) % KEY_DECODER_OUT;
  --dp->d_out_count;
  return byte;
}

int decoder_peek(const KEY_DECODER* dp, int index) {
  if (index < 0 || index >= dp->d_out_count) return -1;
  return dp->d_out[(dp->d_out_head + index) % KEY_DECODER_OUT];
}
