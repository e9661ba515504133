#include <gtest/gtest.h>

#include <string>

#include "core_fixture.h"

namespace {

struct Folding {
  std::deque<int> raw;  // raw key values as the terminal layer delivers them
  keycode_t code;
};

class KeysTest : public CoreTest {};

TEST_F(KeysTest, RawKeysFoldIntoKeyCodes) {
  const Folding cases[] = {
      {{'a'}, 0x061},
      {{'A'}, 0x041},
      {{0x1B, 'a'}, 0x241},
      {{0x1B, 'A'}, 0x241},
      {{0x1B, 'x'}, 0x258},
      {{0x18, 0x18}, 0x558},
      {{0x18, 'f'}, 0x446},
      {{0x18, 'F'}, 0x446},
      {{0x18, 0x1B, 'f'}, 0x646},
      {{0x1B, 0x18}, 0x358},  // Esc Ctl-X is a key of its own, not a prefix
      {{0x1E, 'a'}, 0x141},
      {{0x1E, 'x', 'f'}, 0x446},  // control prefix + x is Ctl-X
      {{0x1C, 'a'}, 0x341},
      {{0x1B, '[', 'A'}, 0x741},
      {{0x1B, '[', 'a'}, 0x741},
      {{0xC3B}, 0xC3B},
      {{0x18, 0xC3B}, 0xC3B},
      {{0x1B, 0xC3B}, 0xE3B},
      {{0x1B, 0xC61}, 0xE41},  // Ctl-F4's scan code folds like a letter after a prefix
      {{0x1C, 0xC3B}, 0xF3B},
      {{0x15}, 0x155},
      {{0x7F}, 0x07F},
      {{0x09}, 0x149},
      {{0x161}, 0x161},  // 0x1F 'a' from the terminal layer stays as it is
      {{0x1B, 0x1B, 'a'}, 0x241},
  };
  for (const Folding& c : cases) {
    script_keys(c.raw);
    EXPECT_EQ(read_command_key(), c.code) << std::hex << "for code 0x" << c.code;
    EXPECT_TRUE(script_empty());
  }
}

TEST_F(KeysTest, NamesOfKeyCodes) {
  const std::pair<keycode_t, const char*> cases[] = {
      {0x546, "Ctl-X,Ctl-F"}, {0x54D, "Ctl-X,Return"}, {0x241, "Esc,A"},
      {0x347, "Esc,Ctl-G"},   {0x646, "Ctl-X,Esc,F"},  {0xC3B, "F1"},
      {0x741, "FN,A"},        {0x19B, "Ctl-9B"},       {0x161, "Ctl-a"},
      {0xE3B, ""},            {0x0A0, "\xA0"},         {0x0FF, "FF"},
      {0x081, "81"},          {0x020, "Space"},        {0x07F, "Rubout"},
      {0x149, "Tab"},         {0x148, "Backspace"},    {0x451, "Ctl-X,Q"},
      {0x67F, "Ctl-X,Esc,Rubout"}, {0xC95, "Ctrl-Num/"}, {0xC81, "Alt-0"},
      {0xC00, ""},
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
    bool lower = (c >= 0x61 && c <= 0x7A) || (c >= 0xE0 && c <= 0xEF) || (c >= 0xF1 && c <= 0xFD);
    EXPECT_EQ((character_class_table[c] & CC_CONTROL) != 0, control) << c;
    EXPECT_EQ((character_class_table[c] & CC_LOWER) != 0, lower) << c;
  }
}

}  // namespace
