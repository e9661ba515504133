/*
 * Checks the command table and the key bindings that point into it: which chain a record sits in,
 * which record a key runs, and how counts and flags change when a key is rebound. The tests share
 * the global binding_table and command_chains; CoreTest's set-up puts the default bindings, counts
 * and flags back before each test, so a test may rebind keys freely.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <set>
#include <string>

#include "core_fixture.h"

namespace {

class CommandTableTest : public CoreTest {};

// Counts the keys that have a command. The total is compared with the sum of the records'
// binding_count values, so the two must agree.
int bound_slots() {
  int n = 0;
  for (COMMAND* cp : binding_table) n += cp != nullptr;
  return n;
}

TEST_F(CommandTableTest, RecordsChainsAndBindings) {
  int records = 0;
  int counted = 0;
  std::set<std::string> names;
  for (int chain = 0; chain < CHAIN_COUNT; ++chain) {
    for (COMMAND* cp = command_chains[chain]; cp != nullptr; cp = cp->chain_next) {
      ++records;
      counted += cp->binding_count;
      names.insert(cp->command_name);
      // A record's chain is the byte sum of its name modulo CHAIN_COUNT, so two records of one
      // name share a chain.
      unsigned sum = 0;
      for (const char* p = cp->command_name; *p; ++p) sum += static_cast<unsigned char>(*p);
      EXPECT_EQ(static_cast<int>(sum % CHAIN_COUNT), chain) << cp->command_name;
    }
  }
  EXPECT_EQ(records, 101);
  EXPECT_EQ(names.size(), 98u);  // three names are defined twice
  EXPECT_EQ(bound_slots(), 248);
  EXPECT_EQ(counted, 248);  // every slot counted once by the record it points to
}

TEST_F(CommandTableTest, NameDefinedTwiceFindsTheLaterRecord) {
  for (const char* name : {"quit-no-save", "move-window-down", "move-window-up"}) {
    COMMAND* cp = find_command(name);
    ASSERT_NE(cp, nullptr) << name;
    int records = 0;
    // The walk starts at the record found, not at the chain's head, so a count of 2 also shows
    // that the other record stands behind it.
    for (COMMAND* p = cp; p != nullptr; p = p->chain_next) records += std::strcmp(p->command_name, name) == 0;
    EXPECT_EQ(records, 2) << name;
  }
  // The later quit-no-save has Ctl-X,Ctl-C and the two function keys.
  COMMAND* later = find_command("quit-no-save");
  EXPECT_EQ(binding_table[ctlx(ctl('C'))], later);
  EXPECT_EQ(binding_table[special_key(0x5D)], later);
  EXPECT_EQ(binding_table[special_key(0x67)], later);
  // Both records have the same name, so only the pointer tells that Ctl-C alone runs the other
  // one.
  EXPECT_NE(binding_table[ctl('C')], later);
  EXPECT_STREQ(binding_table[ctl('C')]->command_name, "quit-no-save");
  EXPECT_EQ(later->binding_count, 3);
}

TEST_F(CommandTableTest, DefaultBindingsByName) {
  const std::pair<keycode_t, const char*> cases[] = {
      {ctlx(ctl('G')), "abort-cmd"},       {esc(ctl('G')), "abort-cmd"},
      {KEY_RUBOUT, "delete-back-char"},     {esc('Q'), "insert-literally"},
      {esc(KEY_RUBOUT), "delete-back-unit"}, {KEY_SPACE, "ins-self"},
      {'~', "ins-self"},                    {KEY_TAB, "ins-self"},
      {special_key(0x3B), "help"},          {special_key(0x48), "move-back-line"},
      {special_key(0x8D), "move-back-line"}, {special_key(0x77), "move-to-begining"},
      {special_key(0x72), "print-mark-to-cursor"}, {special_key(0x63), "yank-buffer"},
      {esc('Z'), "move-window-up"},
  };
  for (const auto& [key, name] : cases) {
    ASSERT_NE(binding_table[key], nullptr) << std::hex << key;
    EXPECT_STREQ(binding_table[key]->command_name, name) << std::hex << key;
  }
  // Space to '~' are 95 codes, and Tab makes 96.
  EXPECT_EQ(find_command("ins-self")->binding_count, 96);
  EXPECT_EQ(find_command("abort-cmd")->binding_count, 3);
  EXPECT_EQ(binding_table[special_key(0x44)], nullptr);  // F10
  EXPECT_EQ(binding_table[KEY_CTL_U], nullptr);  // Ctl-U is the argument prefix
  EXPECT_EQ(find_command("Ins-self"), nullptr);
}

TEST_F(CommandTableTest, UserBindingMovesCounts) {
  COMMAND* hex = find_command("display-hex");
  COMMAND* shift = find_command("display-byte-shift");
  // Ctl-A must be this command's one key, or taking it away would not leave 0.
  ASSERT_EQ(shift->binding_count, 1);
  bind_key_for_user(ctl('A'), hex);
  EXPECT_EQ(binding_table[ctl('A')], hex);
  EXPECT_EQ(shift->binding_count, 0);
  EXPECT_EQ(hex->binding_count, 2);
  EXPECT_TRUE(hex->command_flags & CF_USER_BOUND);
  EXPECT_FALSE(shift->command_flags & CF_USER_BOUND);

  // Binding a key to the command it already runs changes no count.
  bind_key_for_user(ctl('A'), hex);
  EXPECT_EQ(hex->binding_count, 2);

  // An unbound key gains a binding without taking one from anybody.
  bind_key_for_user(special_key(0x44), shift);
  EXPECT_EQ(shift->binding_count, 1);
  EXPECT_TRUE(shift->command_flags & CF_USER_BOUND);
}

TEST_F(CommandTableTest, BindingForKeyNamesTheCommand) {
  script_keys({0x03});
  binding_for_key(0, 1, ctlx('?'));
  EXPECT_EQ(echo_line_text(), "Ctl-C is bound to quit-no-save");
  // 0x18 is Ctl-X, a prefix, so the command reads a second key before it answers.
  script_keys({0x18, 0x03});
  binding_for_key(0, 1, ctlx('?'));
  EXPECT_EQ(echo_line_text(), "Ctl-X,Ctl-C is bound to quit-no-save");
  script_keys({0xC44});
  binding_for_key(0, 1, ctlx('?'));
  EXPECT_EQ(echo_line_text(), "F10 is unbound");
}

}  // namespace

namespace {

class CommandTableDeathTest : public CoreTest {};

// EXPECT_EXIT runs its statement in a child process, so neither the exit nor dup2 touches the test
// run itself. Ctl-A already has a command, which makes the first call fail though abort-cmd
// exists; F10 is free, so the second fails on the name alone.
TEST_F(CommandTableDeathTest, InconsistentDefaultsEndWithStatus3) {
  // A taken slot and an unknown name are both faults of the built-in tables.
  // The message goes to standard output; the death test reads standard error.
  EXPECT_EXIT((dup2(2, 1), bind_default(ctl('A'), "abort-cmd")), testing::ExitedWithCode(3),
              "ERROR: Could not find <abort-cmd> in look up table");
  EXPECT_EXIT((dup2(2, 1), bind_default(special_key(0x44), "no-such-command")), testing::ExitedWithCode(3),
              "ERROR: Could not find <no-such-command> in look up table");
}

}  // namespace
