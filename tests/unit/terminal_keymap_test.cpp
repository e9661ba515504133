// The decoder that turns a terminal's key sequences into console pairs,
// checked against the real descriptions of a few terminals.
#include <gtest/gtest.h>
#include <termcap.h>

#include <string>
#include <vector>

#include "terminal/terminal.h"

namespace {

KEY_MAP test_map;

// Loads the description of `term` and builds the key map from it.
bool load_map(const char* term) {
  static char entry[TERM_ENTRY_SIZE];
  if (tgetent(entry, term) != 1) return false;
  keymap_build(&test_map);
  return true;
}

std::vector<int> decode(const std::string& bytes, bool then_timeout) {
  KEY_DECODER d;
  decoder_init(&d, &test_map);
  for (unsigned char c : bytes) decoder_feed(&d, c);
  if (then_timeout) decoder_timeout(&d);
  std::vector<int> out;
  for (int b; (b = decoder_take(&d)) >= 0;) out.push_back(b);
  return out;
}

// The raw key value a console pair stands for, or -1 if `bytes` is not one pair.
int key_of(const std::string& bytes) {
  std::vector<int> out = decode(bytes, false);
  if (out.size() != 2 || (out[0] != 0x00 && out[0] != 0xE0)) return -1;
  return 0xC00 + out[1];
}

std::string show(const std::string& bytes) {
  std::string s;
  for (unsigned char c : bytes) {
    if (c == 0x1B) s += "\\E";
    else if (c < 0x20) s += "^" + std::string(1, static_cast<char>(c + 0x40));
    else s += static_cast<char>(c);
  }
  return s;
}

const char* const TERMINALS[] = {"xterm-256color", "screen", "linux", "tmux-256color"};

struct SEQ_CASE {
  const char* bytes;
  int key;
};

// Forms every terminal of the xterm, rxvt and Linux console families sends.
const SEQ_CASE COMMON_CASES[] = {
    {"\033[A", 0xC48},     {"\033OA", 0xC48},     {"\033[B", 0xC50},     {"\033OC", 0xC4D},
    {"\033[D", 0xC4B},     {"\033[1;2A", 0xC48},  {"\033[1;5A", 0xC8D},  {"\033[1;5C", 0xC74},
    {"\033[1;5B", 0xC91},  {"\033[1;5D", 0xC73},  {"\033[1;3A", 0xC98},  {"\033[1;3C", 0xC9D},
    {"\033[1;3B", 0xCA0},  {"\033[1;3D", 0xC9B},  {"\033[1;7A", 0xC98},  {"\033Oa", 0xC8D},
    {"\033[d", 0xC4B},     {"\033[H", 0xC47},     {"\033OH", 0xC47},     {"\033[1~", 0xC47},
    {"\033[7~", 0xC47},    {"\033[F", 0xC4F},     {"\033OF", 0xC4F},     {"\033[4~", 0xC4F},
    {"\033[8~", 0xC4F},    {"\033[1;5H", 0xC77},  {"\033[1;5F", 0xC75},  {"\033[1;3H", 0xC97},
    {"\033[1;3F", 0xC9F},  {"\033[5~", 0xC49},    {"\033[6~", 0xC51},    {"\033[5;5~", 0xC84},
    {"\033[6;5~", 0xC76},  {"\033[5;3~", 0xC99},  {"\033[6;3~", 0xCA1},  {"\033[5^", 0xC84},
    {"\033[2~", 0xC52},    {"\033[3~", 0xC53},    {"\033[2;5~", 0xC92},  {"\033[3;5~", 0xC93},
    {"\033[2;3~", 0xCA2},  {"\033[3;3~", 0xCA3},  {"\033[E", 0xC4C},     {"\033[G", 0xC4C},
    {"\033[1;5E", 0xC8F},  {"\033OP", 0xC3B},     {"\033OS", 0xC3E},     {"\033[11~", 0xC3B},
    {"\033[[A", 0xC3B},    {"\033[[E", 0xC3F},    {"\033[15~", 0xC3F},   {"\033[17~", 0xC40},
    {"\033[21~", 0xC44},   {"\033[23~", 0xC85},   {"\033[24~", 0xC86},   {"\033[1;2P", 0xC54},
    {"\033[1;2S", 0xC57},  {"\033O2Q", 0xC55},    {"\033[15;2~", 0xC58}, {"\033[24;2~", 0xC88},
    {"\033[1;5P", 0xC5E},  {"\033[1;6P", 0xC5E},  {"\033[15;5~", 0xC62}, {"\033[21;5~", 0xC67},
    {"\033[23;5~", 0xC89}, {"\033[1;3P", 0xC68},  {"\033[21;3~", 0xC71}, {"\033[24;3~", 0xC8C},
    {"\033[25~", 0xC56},   {"\033[34~", 0xC5D},   {"\033[23$", 0xC87},   {"\033[11^", 0xC5E},
    {"\033[Z", 0xC0F},
};

TEST(KeyMap, CommonFormsReachTheirKeysOnEveryTerminal) {
  for (const char* term : TERMINALS) {
    if (!load_map(term)) {
      ADD_FAILURE() << "no description for " << term;
      continue;
    }
    for (const SEQ_CASE& c : COMMON_CASES)
      EXPECT_EQ(key_of(c.bytes), c.key) << term << " " << show(c.bytes);
  }
}

TEST(KeyMap, KeysOfTheDescriptionReachTheirKeys) {
  struct CAP_KEY {
    const char* cap;
    int key;
  };
  const CAP_KEY caps[] = {
      {"ku", 0xC48}, {"kd", 0xC50}, {"kr", 0xC4D}, {"kl", 0xC4B}, {"kh", 0xC47}, {"@7", 0xC4F},
      {"kP", 0xC49}, {"kN", 0xC51}, {"kI", 0xC52}, {"kD", 0xC53}, {"k1", 0xC3B}, {"k2", 0xC3C},
      {"k3", 0xC3D}, {"k4", 0xC3E}, {"k5", 0xC3F}, {"k6", 0xC40}, {"k7", 0xC41}, {"k8", 0xC42},
      {"k9", 0xC43}, {"k;", 0xC44}, {"F1", 0xC85}, {"F2", 0xC86}, {"kB", 0xC0F},
  };
  for (const char* term : TERMINALS) {
    if (!load_map(term)) {
      ADD_FAILURE() << "no description for " << term;
      continue;
    }
    for (const CAP_KEY& c : caps) {
      const char* s = tgetstr(c.cap, nullptr);
      if (s != nullptr) {
        EXPECT_EQ(key_of(s), c.key) << term << " " << c.cap << "=" << show(s);
      }
    }
  }
}

TEST(KeyMap, EachTerminalKeepsItsOwnSequences) {
  struct TERM_CASE {
    const char* term;
    const char* bytes;
    std::vector<int> out;
  };
  const TERM_CASE cases[] = {
      // The Linux console's back-tab is Esc Tab; elsewhere that is Esc then Tab.
      {"linux", "\033\t", {0x00, 0x0F}},
      {"xterm-256color", "\033\t", {0x1B, 0x09}},
      {"linux", "\033[[B", {0x00, 0x3C}},
      // F13 of an xterm description is its Shift-F1; the exact prefix bytes too.
      {"xterm-256color", "\033[1;2P", {0x00, 0x54}},
      {"xterm-256color", "\033OP", {0x00, 0x3B}},
      {"xterm-256color", "\033OA", {0xE0, 0x48}},
      {"xterm-256color", "\033[1;2F", {0xE0, 0x4F}},
      {"screen", "\033[1~", {0xE0, 0x47}},
      // The Linux console's F13 is its Shift-F3, not Shift-F1.
      {"linux", "\033[25~", {0x00, 0x56}},
  };
  for (const TERM_CASE& c : cases) {
    ASSERT_TRUE(load_map(c.term)) << c.term;
    EXPECT_EQ(decode(c.bytes, true), c.out) << c.term << " " << show(c.bytes);
  }
}

TEST(KeyDecoder, BytesOutsideSequencesPassThroughInOrder) {
  ASSERT_TRUE(load_map("xterm-256color"));
  struct BYTE_CASE {
    std::string bytes;
    bool timeout;  // the terminal falls silent after the bytes
    std::vector<int> out;
  };
  const BYTE_CASE cases[] = {
      {"\033", true, {0x1B}},
      {"\033x", false, {0x1B, 'x'}},
      {"\033\033OP", false, {0x1B, 0x00, 0x3B}},
      {"\033\033", true, {0x1B, 0x1B}},
      {"\033Ox", false, {0x1B, 'O', 'x'}},
      {"\033[1;5Ax", false, {0xE0, 0x8D, 'x'}},
      {std::string("\0", 1), false, {0x00, CONSOLE_NUL_SCAN}},
      {std::string("a\0b", 3), false, {'a', 0x00, 0x03, 'b'}},
      {std::string("\033\0", 2), false, {0x1B, 0x00, 0x03}},
      {"\xE0", false, {0xE0, CONSOLE_E0_SCAN}},
      {"\xE0" "A", false, {0xE0, 0xE0, 'A'}},
      {"\x1F\xCD\x9B\x7F", false, {0x1F, 0xCD, 0x9B, 0x7F}},
  };
  for (const BYTE_CASE& c : cases)
    EXPECT_EQ(decode(c.bytes, c.timeout), c.out) << show(c.bytes) << (c.timeout ? " + timeout" : "");
}

TEST(KeyDecoder, LoneEscWaitsOnlyForTheTimeout) {
  ASSERT_TRUE(load_map("xterm-256color"));
  KEY_DECODER d;
  decoder_init(&d, &test_map);
  decoder_feed(&d, 0x1B);
  EXPECT_TRUE(decoder_waiting(&d));
  EXPECT_FALSE(decoder_sequence_begun(&d)) << "a lone Esc waits only the escape delay";
  EXPECT_EQ(decoder_take(&d), -1);
  decoder_feed(&d, 'O');
  EXPECT_TRUE(decoder_waiting(&d));
  EXPECT_TRUE(decoder_sequence_begun(&d)) << "Esc O waits for the rest of a sequence";
  decoder_timeout(&d);
  EXPECT_FALSE(decoder_waiting(&d));
  EXPECT_EQ(decoder_take(&d), 0x1B);
  EXPECT_EQ(decoder_take(&d), 'O');
  EXPECT_EQ(decoder_take(&d), -1);

  // With no sequences known, Esc has nothing to wait for.
  KEY_MAP empty;
  keymap_clear(&empty);
  decoder_init(&d, &empty);
  decoder_feed(&d, 0x1B);
  EXPECT_FALSE(decoder_waiting(&d));
  EXPECT_EQ(decoder_take(&d), 0x1B);
}

// What a sequence cut short or garbled gives: the console pair of one bad key.
const std::vector<int> BAD = {0x00, CONSOLE_BAD_SCAN};

std::vector<int> then(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Once Esc [ or Esc O has come, what no key of the map completes is one bad
// key, or the keys a person types (Esc [ x, Esc O x), never bytes of data.
TEST(KeyDecoder, BegunSequenceThatNoKeyCompletesIsOneBadKey) {
  ASSERT_TRUE(load_map("xterm-256color"));
  struct BAD_CASE {
    std::string bytes;
    bool timeout;
    std::vector<int> out;
  };
  const std::string overlong = "\033[" + std::string(20, '1') + "Ax";
  const BAD_CASE cases[] = {
      // Never completes.
      {"\033[", true, BAD},
      {"\033[1", true, BAD},
      {"\033[1;5", true, BAD},
      {"\033O5", true, BAD},
      // Complete but no key: parameters no terminal key uses.
      {"\033[1;9A", false, BAD},
      {"\033[12;5q", false, BAD},
      {"\033O5x", false, BAD},
      {overlong, false, then(BAD, {'x'})},
      // Cut off by a control character, which stays a key; a new sequence too.
      {"\033[1;5\x07", false, then(BAD, {0x07})},
      {"\033[\r", false, then(BAD, {'\r'})},
      {"\033[5\033[6~", false, then(BAD, {0xE0, 0x51})},
      {"\033[1;\033[1;5C", false, then(BAD, {0xE0, 0x74})},
      // Spoiled by a byte no sequence holds: it goes with the sequence.
      {"\033[1;5\x80", false, BAD},
      {"\033[1;5\xE9z", false, then(BAD, {'z'})},
      {"\033[\x7F", false, BAD},
      // Keys as typed: Esc [ x is the key reader's FN,x; Esc O is Esc,O.
      {"\033[q", false, {0x1B, '[', 'q'}},
      {"\033O", true, {0x1B, 'O'}},
      {"\033Ox", false, {0x1B, 'O', 'x'}},
      {"\033O\x07", false, {0x1B, 'O', 0x07}},
      {"\033O\033OA", false, {0x1B, 'O', 0xE0, 0x48}},
  };
  for (const BAD_CASE& c : cases)
    EXPECT_EQ(decode(c.bytes, c.timeout), c.out) << show(c.bytes) << (c.timeout ? " + timeout" : "");
}

// A terminal's sequence split after its Esc: the Esc has gone out as the Esc
// key, and the key reader makes Esc [ the start of one FN key. So "[" and a
// final byte are that FN key, and a longer rest is one bad key after the Esc.
TEST(KeyDecoder, RestOfASequenceAfterALoneEscIsNoData) {
  ASSERT_TRUE(load_map("xterm-256color"));
  struct LATE_CASE {
    std::vector<std::string> pieces;  // the terminal falls silent after each but the last
    std::vector<int> out;
  };
  const LATE_CASE cases[] = {
      {{"\033", "[A"}, {0x1B, '[', 'A'}},
      {{"\033", "[q"}, {0x1B, '[', 'q'}},
      {{"\033", "[1;5C"}, then({0x1B}, BAD)},
      {{"\033", "[6~"}, then({0x1B}, BAD)},
      {{"\033", "[[A"}, then({0x1B}, BAD)},
      {{"\033", "[1;5\x80" "x"}, then({0x1B}, then(BAD, {'x'}))},
      {{"\033", "[", ""}, then({0x1B}, BAD)},
      {{"\033", "[1", ""}, then({0x1B}, BAD)},
      // Only a '[' right after the Esc.
      {{"\033", "x[A"}, {0x1B, 'x', '[', 'A'}},
      {{"\033", "\033[A"}, {0x1B, 0xE0, 0x48}},
      {{"\033", "\033", "[A"}, {0x1B, 0x1B, '[', 'A'}},
      // Esc,O is a key of its own: what follows it is typed.
      {{"\033", "OA"}, {0x1B, 'O', 'A'}},
  };
  for (const LATE_CASE& c : cases) {
    KEY_DECODER d;
    decoder_init(&d, &test_map);
    std::string trace;
    for (size_t i = 0; i < c.pieces.size(); ++i) {
      for (unsigned char b : c.pieces[i]) decoder_feed(&d, b);
      trace += show(c.pieces[i]);
      if (i + 1 < c.pieces.size()) {
        decoder_timeout(&d);
        trace += " | ";
      }
    }
    std::vector<int> out;
    for (int b; (b = decoder_take(&d)) >= 0;) out.push_back(b);
    EXPECT_EQ(out, c.out) << trace;
  }
}

}  // namespace
