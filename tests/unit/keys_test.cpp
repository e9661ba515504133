/*
 * Checks that a command key gets the same code whether it is spelled in the source with helpers
 * such as ctl(), esc() and ctlx() or read as raw values from the terminal. The reading tests load
 * a raw sequence with script_keys(), let read_command_key() fold it into one code, and then ask
 * script_empty() whether the whole sequence was taken. The other tests hold codes to their printed
 * names and check the tables of special keys and of character classes.
 */
#include <gtest/gtest.h>

#include <string>

#include "core_fixture.h"

namespace {

struct Folding {
  std::deque<int> raw;  // raw key values as the terminal layer delivers them
  keycode_t code;
};

class KeysTest : public CoreTest {};

// The spellings of the source are the codes of binding files and help.
TEST_F(KeysTest, SpelledKeysAreTheirCodes) {
  // A prefix is a bit above the low byte: Ctl adds 0x100, Esc 0x200 and Ctl-X 0x400, so
  // ctlx(esc('f')) is 0x400 + 0x200 + 0x46 = 0x646. Special keys carry 0xC00. After Esc, 0xE9
  // folds to 0xC9, but 0xF0 and 0xFE stay as they are.
  const std::pair<keycode_t, keycode_t> cases[] = {
      {ctl('S'), 0x153},           {ctl('s'), 0x153},           {ctl('@'), 0x140},
      {ctl('_'), 0x15F},           {esc('Z'), 0x25A},           {esc('z'), 0x25A},
      {esc(ctl('G')), 0x347},      {esc(KEY_RUBOUT), 0x27F},    {ctlx(ctl('C')), 0x543},
      {ctlx('e'), 0x445},          {ctlx(')'), 0x429},          {ctlx(esc('f')), 0x646},
      {ctlx(KEY_RETURN), 0x54D},   {esc(0xE9), 0x2C9},          {esc(0xF0), 0x2F0},
      {esc(0xFE), 0x2FE},          {special_key(0x3B), 0xC3B},  {esc(special_key(0x3B)), 0xE3B},
      {esc(special_key(0x61)), 0xE41}, {fn_key('a'), 0x741},    {KEY_RETURN, 0x14D},
      {KEY_LINEFEED, 0x14A},       {KEY_TAB, 0x149},            {KEY_BACKSPACE, 0x148},
      {KEY_CTL_G, 0x147},          {KEY_CTL_U, 0x155},          {KEY_CTL_X, 0x158},
      {MACRO_END_KEY, 0x429},
  };
  for (const auto& [spelled, code] : cases) EXPECT_EQ(spelled, code) << std::hex << "for code 0x" << code;
}

// esc() and ctlx() upper-case a key as the key reader does after a prefix,
// for every byte the keyboard can send after it.
TEST_F(KeysTest, SpellingsFoldAsTypedKeys) {
  for (int c = 0x20; c <= 0xFF; ++c) {
    if (c == '[') continue;  // Esc [ begins an FN key
    script_keys({0x1B, c});
    EXPECT_EQ(read_command_key(), esc(c)) << std::hex << "Esc 0x" << c;
    script_keys({0x18, c});
    EXPECT_EQ(read_command_key(), ctlx(c)) << std::hex << "Ctl-X 0x" << c;
    EXPECT_TRUE(script_empty());
  }
  for (int c = '@'; c <= '_'; ++c) {
    // These four send 0x1B, 0x1C, 0x1E and 0x18, after which the reader wants another key, so a
    // script of one value would not make a command.
    if (c == '[' || c == '\\' || c == '^' || c == 'X') continue;  // prefixes
    // A control byte lies 0x40 below its character: 'A' (0x41) is sent as 0x01 and must be read as
    // 0x141.
    script_keys({c - '@'});
    EXPECT_EQ(read_command_key(), ctl(static_cast<char>(c))) << std::hex << "control 0x" << c;
    EXPECT_TRUE(script_empty());
  }
}

TEST_F(KeysTest, RawKeysFoldIntoKeyCodes) {
  // Ctl-X before 0xC3B changes nothing because its bit 0x400 is already in 0xC00, while Esc makes
  // it 0xE3B. Letters without a prefix keep their case, and a second Esc adds nothing to the
  // first.
  const Folding cases[] = {
      {{'a'}, 'a'},
      {{'A'}, 'A'},
      {{0x1B, 'a'}, esc('A')},
      {{0x1B, 'A'}, esc('A')},
      {{0x1B, 'x'}, esc('X')},
      {{0x18, 0x18}, ctlx(ctl('X'))},
      {{0x18, 'f'}, ctlx('F')},
      {{0x18, 'F'}, ctlx('F')},
      {{0x18, 0x1B, 'f'}, ctlx(esc('F'))},
      {{0x1B, 0x18}, esc(ctl('X'))},  // Esc Ctl-X is a key of its own, not a prefix
      {{0x1E, 'a'}, ctl('A')},
      {{0x1E, 'x', 'f'}, ctlx('F')},  // control prefix + x is Ctl-X
      {{0x1C, 'a'}, esc(ctl('A'))},
      {{0x1B, '[', 'A'}, fn_key('A')},
      {{0x1B, '[', 'a'}, fn_key('A')},
      {{0xC3B}, special_key(0x3B)},
      {{0x18, 0xC3B}, special_key(0x3B)},
      {{0x1B, 0xC3B}, esc(special_key(0x3B))},
      {{0x1B, 0xC61}, esc(special_key(0x41))},  // Ctl-F4's scan code folds like a letter after a prefix
      {{0x1C, 0xC3B}, KEY_CTRL | esc(special_key(0x3B))},
      {{0x15}, KEY_CTL_U},
      {{0x7F}, KEY_RUBOUT},
      {{0x09}, KEY_TAB},
      {{0x161}, KEY_CTRL | 'a'},  // 0x1F 'a' from the terminal layer stays as it is
      {{0x1B, 0x1B, 'a'}, esc('A')},
  };
  for (const Folding& c : cases) {
    script_keys(c.raw);
    EXPECT_EQ(read_command_key(), c.code) << std::hex << "for code 0x" << c.code;
    // A key left in the script would mean that the code came from only part of the sequence.
    EXPECT_TRUE(script_empty());
  }
}

TEST_F(KeysTest, NamesOfKeyCodes) {
  // Prefixes are named in the order Ctl-X, Esc, Ctl. A special key takes its name from the table
  // instead, and with Esc added it has no name at all, so the result is the empty string.
  const std::pair<keycode_t, const char*> cases[] = {
      {ctlx(ctl('F')), "Ctl-X,Ctl-F"},             {ctlx(KEY_RETURN), "Ctl-X,Return"},
      {esc('A'), "Esc,A"},                         {esc(ctl('G')), "Esc,Ctl-G"},
      {ctlx(esc('F')), "Ctl-X,Esc,F"},             {special_key(0x3B), "F1"},
      {fn_key('A'), "FN,A"},                       {KEY_CTRL | 0x9B, "Ctl-9B"},
      {KEY_CTRL | 'a', "Ctl-a"},                   {esc(special_key(0x3B)), ""},
      {0xA0, "\xA0"},                              {0xFF, "FF"},
      {0x81, "81"},                                {KEY_SPACE, "Space"},
      {KEY_RUBOUT, "Rubout"},                      {KEY_TAB, "Tab"},
      {KEY_BACKSPACE, "Backspace"},                {ctlx('Q'), "Ctl-X,Q"},
      {ctlx(esc(KEY_RUBOUT)), "Ctl-X,Esc,Rubout"}, {special_key(0x95), "Ctrl-Num/"},
      {special_key(0x81), "Alt-0"},                {special_key(0x00), ""},
  };

  for (const auto& [code, name] : cases) {
    char out[KEY_NAME_SIZE];
    key_name(out, code);
    EXPECT_STREQ(out, name) << std::hex << "for code 0x" << code;
  }
}

TEST_F(KeysTest, SpecialKeyTable) {
  int entries = 0;
  for (const SPECIAL_KEY* sk = special_key_table; sk->code != 0; ++sk) {
    ++entries;
    EXPECT_EQ(sk->code & 0xF00, 0xC00) << sk->name;
    // This compares pointers, not text: looking up the code must lead back to this very entry,
    // which fails if another entry with the same code is found first.
    EXPECT_EQ(special_key_name(sk->code), sk->name) << "duplicate code for " << sk->name;
  }
  EXPECT_EQ(entries, 132);
  EXPECT_STREQ(special_key_name(0xC2D), "Alt-X");
  EXPECT_STREQ(special_key_name(0xC86), "F12");
  EXPECT_EQ(special_key_name(0x241), nullptr);
}

TEST_F(KeysTest, CharacterClasses) {
  for (int c = 0; c < 256; ++c) {
    bool control = c < 0x20 || c == 0x7F;
    // The gaps at 0xF0, 0xFE and 0xFF are the bytes that keep their value after a prefix, as
    // esc(0xF0) == 0x2F0 shows above.
    bool lower = (c >= 0x61 && c <= 0x7A) || (c >= 0xE0 && c <= 0xEF) || (c >= 0xF1 && c <= 0xFD);
    EXPECT_EQ((character_class_table[c] & CC_CONTROL) != 0, control) << c;
    EXPECT_EQ((character_class_table[c] & CC_LOWER) != 0, lower) << c;
  }
}

}  // namespace
