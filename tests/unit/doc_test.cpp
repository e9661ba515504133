// The example binding file that is installed with the programs loads
// through the program's own reader and binds what its comments say; the
// README's key table and the manual page's key list give every key the
// command it runs by default.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core_fixture.h"
#include "data/data.h"
#include "data_fixture.h"
#include "windows/window.h"

namespace {

// The top of the tree sits two floors above this file, tests/unit/.
const std::filesystem::path kTop = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
const std::string kExample = (kTop / "doc" / "example.quibrc").string();
const std::string kReadme = (kTop / "README.md").string();
const std::string kManual = (kTop / "doc" / "quib.1").string();

class ExampleBindingFileTest : public DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    core_test_setup();
    open_window(make_buffer("main", {1, 2, 3}), hex_byte_layout());
  }
};

const char* bound(keycode_t key) { return binding_table[key] ? binding_table[key]->command_name : ""; }

// Every line that is not a comment or blank is one the reader acts on: a
// known command, a key name and a code inside the binding table. The reader
// skips anything else silently, so a slip in the file would go unnoticed.
TEST_F(ExampleBindingFileTest, EveryLineIsUnderstood) {
  std::ifstream in(kExample, std::ios::binary);
  ASSERT_TRUE(in) << kExample;
  std::string line;
  int active = 0;
  while (std::getline(in, line)) {
    EXPECT_LE(line.size(), 78u) << line;
    if (line.empty() || line[0] == '#') continue;
    char first[68], second[68];
    unsigned code = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "%67s %67s %x", first, second, &code), 3) << line;
    EXPECT_GT(code, 0u) << line;
    EXPECT_LT(code, static_cast<unsigned>(BINDING_SLOTS)) << line;
    const bool runs_command = std::string(first) == "extended-command" && second[0] > 'Z';
    EXPECT_NE(find_command(runs_command ? second : first), nullptr) << line;
    ++active;
  }
  EXPECT_GT(active, 0);
}

TEST_F(ExampleBindingFileTest, LoadsAndBindsWhatItSays) {
  ASSERT_EQ(std::string(bound(ctl('A'))), "display-byte-shift");  // only named in a comment
  load_binding_file(kExample.c_str());

  EXPECT_STREQ(bound(ctlx('A')), "display-ascii");
  EXPECT_STREQ(bound(ctlx('D')), "display-decimal");
  EXPECT_STREQ(bound(ctlx('H')), "display-hex");
  EXPECT_STREQ(bound(ctlx('O')), "display-octal");
  EXPECT_STREQ(bound(esc('=')), "show-position");
  // Alt-West and Alt-East by the codes the file gives them.
  EXPECT_STREQ(bound(0xC9B), "undo");
  EXPECT_STREQ(bound(0xC9D), "redo");
  EXPECT_STREQ(bound(special_key(0x44)), "quit-no-save");  // F10
  EXPECT_STREQ(bound(special_key(0x85)), "search-back");  // F11
  EXPECT_STREQ(bound(special_key(0x86)), "window-split");  // F12
  for (const char* name : {"display-ascii", "display-hex", "quit-no-save", "window-split"})
    EXPECT_TRUE(find_command(name)->command_flags & CF_USER_BOUND) << name;

  // The commented-out rebinding stays a comment; the defaults are kept.
  EXPECT_STREQ(bound(ctl('A')), "display-byte-shift");
  EXPECT_STREQ(bound(ctlx('=')), "show-position");
  EXPECT_STREQ(bound(ctlx('U')), "undo");
  EXPECT_STREQ(bound(ctlx(ctl('C'))), "quit-no-save");

  // The last line runs insert-toggle: typing overwrites from now on.
  EXPECT_EQ(insert_mode, 0);
  EXPECT_EQ(echo_line_text(), "");
}

// ---- The key lists of the README and the manual page ----

// One line of a key list: keys, each with one or more spellings ("Esc Ctl-H
// (Esc Backspace)" is one key spelt twice), and the commands they run: one
// for all the keys, or one for each key in turn.
struct KEY_ENTRY {
  std::string source;  // the line, for the failure messages
  std::vector<std::vector<std::string>> keys;
  std::vector<std::string> commands;
};

std::string trim(const std::string& s) {
  const size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

std::vector<std::string> split(const std::string& s, const std::string& separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t at; (at = s.find(separator, start)) != std::string::npos; start = at + separator.size())
    parts.push_back(trim(s.substr(start, at - start)));
  parts.push_back(trim(s.substr(start)));
  return parts;
}

// "Esc Ctl-H (Esc Backspace), Esc Ctl-O" -> {{"Esc Ctl-H", "Esc Backspace"}, {"Esc Ctl-O"}}.
std::vector<std::vector<std::string>> key_items(const std::string& text) {
  std::vector<std::vector<std::string>> items;
  for (const std::string& item : split(text, ", ")) {
    const size_t open = item.find(" (");
    if (open != std::string::npos && item.back() == ')')
      items.push_back({item.substr(0, open), item.substr(open + 2, item.size() - open - 3)});
    else
      items.push_back({item});
  }
  return items;
}

// "display-hex, -octal" -> {"display-hex", "display-octal"}.
std::vector<std::string> command_names(const std::string& text) {
  std::vector<std::string> names = split(text, ", ");
  const std::string stem = names[0].substr(0, names[0].find('-') + 1);
  for (std::string& n : names)
    if (!n.empty() && n[0] == '-') n = stem + n.substr(1);
  return names;
}

// The codes a spelling names, prefixes first ("Ctl-X Tab", "Esc <", "Sh-F2");
// "characters" and "digits" stand for what ins-self is bound to. Empty when
// the spelling names no key.
std::vector<keycode_t> doc_key_codes(std::string text) {
  if (text == "characters" || text == "digits") {
    std::vector<keycode_t> codes;
    for (keycode_t k = text == "digits" ? '0' : 0x20; k <= (text == "digits" ? '9' : 0x7E); ++k) codes.push_back(k);
    return codes;
  }
  keycode_t prefix = 0;
  for (;;) {
    if (text.rfind("Esc ", 0) == 0) {
      prefix |= KEY_ESC;
      text.erase(0, 4);
    } else if (text.rfind("Ctl-X ", 0) == 0) {
      prefix |= KEY_CTLX;
      text.erase(0, 6);
    } else {
      break;
    }
  }
  for (const SPECIAL_KEY* sk = special_key_table; sk->code != 0; ++sk)
    if (text == sk->name) return {prefix | sk->code};
  const struct {
    const char* word;
    keycode_t code;
  } words[] = {{"Tab", KEY_TAB},         {"Return", KEY_RETURN}, {"Backspace", KEY_BACKSPACE},
               {"Rubout", KEY_RUBOUT}, {"Space", KEY_SPACE}};
  for (const auto& w : words)
    if (text == w.word) return {prefix | w.code};
  auto fold = [prefix](unsigned char c) -> keycode_t { return prefix != 0 && c >= 'a' && c <= 'z' ? c - 0x20 : c; };
  if (text.size() == 5 && text.rfind("Ctl-", 0) == 0 && text[4] >= '@' && text[4] <= '_')
    return {prefix | KEY_CTRL | text[4]};
  if (text.size() == 1 && text[0] > 0x20 && text[0] < 0x7F) return {prefix | fold(text[0])};
  return {};
}

const char* bound_name(keycode_t key) { return binding_table[key] ? binding_table[key]->command_name : "(nothing)"; }

// Checks one line of a key list against the default bindings and adds its
// codes to `covered`.
void check_entry(const KEY_ENTRY& e, std::set<keycode_t>* covered) {
  SCOPED_TRACE(e.source);
  ASSERT_FALSE(e.keys.empty());
  ASSERT_TRUE(e.commands.size() == 1 || e.commands.size() == e.keys.size())
      << e.keys.size() << " keys for " << e.commands.size() << " commands";
  for (size_t i = 0; i < e.keys.size(); ++i) {
    const std::string& command = e.commands[e.commands.size() == 1 ? 0 : i];
    EXPECT_NE(find_command(command.c_str()), nullptr) << "no command " << command;
    for (const std::string& spelling : e.keys[i]) {
      const std::vector<keycode_t> codes = doc_key_codes(spelling);
      EXPECT_FALSE(codes.empty()) << "not a key: \"" << spelling << "\"";
      for (keycode_t code : codes) {
        EXPECT_STREQ(bound_name(code), command.c_str()) << spelling;
        // Many terminals' Backspace key sends Rubout: a key named Backspace
        // must do what Rubout does after the same prefix, or the reader who
        // presses it gets the other command.
        if (spelling.find("Backspace") != std::string::npos) {
          const keycode_t rubout = (code & (KEY_ESC | KEY_CTLX)) | KEY_RUBOUT;
          EXPECT_STREQ(bound_name(code), bound_name(rubout))
              << spelling << " is " << bound_name(rubout) << " where Backspace sends Rubout: name it with Ctl-H";
        }
        covered->insert(code);
      }
    }
  }
}

std::vector<std::string> read_lines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The README's table under "Keys by task": "| task | keys | command |",
// where " / " separates groups of keys and their commands, and a command's
// description follows a colon or stands in parentheses.
std::vector<KEY_ENTRY> readme_key_table() {
  std::vector<KEY_ENTRY> entries;
  bool in_section = false, in_table = false;
  for (const std::string& line : read_lines(kReadme)) {
    if (line.rfind("## ", 0) == 0) in_section = line == "## Keys by task";
    if (!in_section) continue;
    if (line.rfind("|---", 0) == 0) {
      in_table = true;
      continue;
    }
    if (!in_table || line.empty() || line[0] != '|') continue;
    const std::vector<std::string> cells = split(line, "|");
    if (cells.size() != 5) {
      ADD_FAILURE() << "not a row of three cells: " << line;
      continue;
    }
    std::string commands = cells[3];
    for (size_t open; (open = commands.find('(')) != std::string::npos;)
      commands.erase(open, commands.find(')', open) - open + 1);
    commands = commands.substr(0, commands.find(':'));
    const std::vector<std::string> key_groups = split(cells[2], " / ");
    const std::vector<std::string> command_groups = split(commands, " / ");
    if (key_groups.size() != command_groups.size()) {
      ADD_FAILURE() << "key groups and command groups do not pair: " << line;
      continue;
    }
    for (size_t g = 0; g < key_groups.size(); ++g)
      entries.push_back({line, key_items(key_groups[g]), command_names(command_groups[g])});
  }
  return entries;
}

// Text as the manual shows it: escapes resolved, the arguments of the font
// macros joined as troff joins them (.B with blanks, .BR and .RB without).
std::string manual_text(const std::string& line) {
  std::string macro = line.substr(0, line.find(' '));
  std::string rest = line.size() > macro.size() ? line.substr(macro.size() + 1) : "";
  std::vector<std::string> args;
  std::string arg;
  bool quoted = false, any = false;
  for (size_t i = 0; i < rest.size(); ++i) {
    const char c = rest[i];
    if (c == '\\' && i + 1 < rest.size()) {
      ++i;
      if (rest[i] == '-') arg += '-';
      any = true;
    } else if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if (c == ' ' && !quoted) {
      if (any) args.push_back(arg);
      arg.clear();
      any = false;
    } else {
      arg += c;
      any = true;
    }
  }
  if (any) args.push_back(arg);
  std::string text;
  for (const std::string& a : args) text += (macro == ".B" && !text.empty() ? " " : "") + a;
  return text;
}

// The manual's KEYS section: each ".TP" is followed by the keys and then by
// the command (or, for several keys, the commands in the same order).
std::vector<KEY_ENTRY> manual_key_list() {
  std::vector<KEY_ENTRY> entries;
  const std::vector<std::string> lines = read_lines(kManual);
  bool in_section = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind(".SH ", 0) == 0) in_section = lines[i] == ".SH KEYS";
    if (!in_section || lines[i] != ".TP" || i + 2 >= lines.size()) continue;
    const std::string keys = manual_text(lines[i + 1]);
    entries.push_back({keys + " / " + manual_text(lines[i + 2]), key_items(keys),
                       command_names(manual_text(lines[i + 2]))});
  }
  return entries;
}

using DocKeysTest = CoreTest;

TEST_F(DocKeysTest, ReadmeKeyTableGivesTheDefaultBindings) {
  const std::vector<KEY_ENTRY> entries = readme_key_table();
  ASSERT_FALSE(entries.empty()) << kReadme;
  std::set<keycode_t> covered;
  for (const KEY_ENTRY& e : entries) check_entry(e, &covered);
}

// The manual lists every default key, so every bound code is on its list.
TEST_F(DocKeysTest, ManualKeyListGivesEveryDefaultBinding) {
  const std::vector<KEY_ENTRY> entries = manual_key_list();
  ASSERT_FALSE(entries.empty()) << kManual;
  std::set<keycode_t> covered;
  for (const KEY_ENTRY& e : entries) check_entry(e, &covered);
  for (keycode_t key = 0; key < BINDING_SLOTS; ++key) {
    if (binding_table[key] == nullptr || covered.count(key)) continue;
    char name[KEY_NAME_SIZE];
    key_name(name, key);
    ADD_FAILURE() << "the manual does not list " << name << " (" << bound_name(key) << ")";
  }
}

}  // namespace
