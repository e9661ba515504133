// replace: the answers at each match, the replacement's mask, the summary,
// the mark, size-locked buffers and a refused insertion.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <regex>
#include <string>
#include <vector>

#include "core/core.h"
#include "core_fixture.h"
#include "data/data.h"
#include "data_fixture.h"
#include "display/display.h"
#include "search/search.h"
#include "terminal/terminal.h"
#include "windows/window.h"

namespace {

constexpr char RET = 0x0D;
constexpr char CTL_G = 0x07;


// A buffer in the current window; the dialogue's keys come from the script
// of the command core, the answers from a pipe that stands for the keyboard.
// The data sits behind one pad byte and the scans start at address 1, so
// that no progress point (which takes a waiting key) lies on their way.
class Replace : public TerminalTest {
 protected:
  void SetUp() override {
    TerminalTest::SetUp();
    term_cols = 132;
  }

  void TearDown() override {
    EXPECT_TRUE(script_empty()) << "keys left for a dialogue that ended early";
    EXPECT_FALSE(search_prompt_active || replace_prompt_active || pattern_entry_active);
    data_world_free();
    TerminalTest::TearDown();
  }

  // "-" + data, the cursor at 1.
  WINDOW* world(const Bytes& data, int type = ASCII, uint32_t block = 4) {
    data_world_reset();
    Bytes bytes(data.size() + 1, '-');
    std::copy(data.begin(), data.end(), bytes.begin() + 1);
    bp_ = make_buffer("data", bytes, block);
    wp_ = open_window(bp_, display_layout(type, SIZE_BYTE));
    put_cursor(wp_, 1);
    return wp_;
  }

  // replace with the search string, the replacement and the answers.
  int run(const std::string& search, const std::string& replacement, const std::string& answers) {
    if (!answers.empty()) keyboard(answers);
    std::deque<int> keys;
    for (unsigned char c : search + RET + replacement + RET) keys.push_back(c);
    script_keys(keys);
    return replace(0, 1, KEY_NONE);
  }

  Bytes data() const {
    Bytes all = bytes_of(bp_);
    return Bytes(all.begin() + 1, all.end());
  }

  bool answers_used_up() { return !term_key_waiting(); }

  // The addresses of the questions asked, in order.
  std::vector<std::string> questions() {
    std::vector<std::string> found;
    const std::regex pattern("Found at ([0-9A-F]+), \\(R\\)eplace.*");
    std::smatch m;
    for (const std::string& text : sent_messages())
      if (std::regex_match(text, m, pattern)) found.push_back(m[1].str());
    return found;
  }

  BUFFER* bp_ = nullptr;
  WINDOW* wp_ = nullptr;
};

struct AnswerCase {
  const char* name;
  const char* data;
  const char* search;
  const char* replacement;
  const char* answers;
  const char* after;
  const char* summary;
};

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class Answers : public Replace, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(Answers, ChangeTheBufferAndReport) {
  const AnswerCase& c = GetParam();
  world(text(c.data));
  EXPECT_EQ(run(c.search, c.replacement, c.answers), CMD_OK);
  EXPECT_EQ(data(), text(c.after));
  EXPECT_EQ(echo_line_text(), c.summary);
  EXPECT_EQ(dot_address(wp_), 1) << "the cursor goes back to where the scan began";
  EXPECT_TRUE(answers_used_up());
  EXPECT_TRUE(data_ok());
}

const AnswerCase kAnswerCases[] = {
    {"all", "aXbXc", "X", "YY", "!", "aYYbYYc", "2 replacements done"},
    {"all_by_letter", "aXbXc", "X", "YY", "A", "aYYbYYc", "2 replacements done"},
    {"skip_then_replace", "aXbXc", "X", "YY", "sr", "aXbYYc", "1 replacement done"},
    {"replace_each", "aXbXc", "X", "YY", " ,", "aYYbYYc", "2 replacements done"},
    {"one_and_stop", "aXbXc", "X", "YY", ".", "aYYbXc", "1 replacement done"},
    {"quit", "aXbXc", "X", "YY", "q", "aXbXc", "No replacements done"},
    {"ctl_g", "aXbXc", "X", "YY", "\x07", "aXbXc", "No replacements done"},
    {"other_keys_ask_again", "aXbXc", "X", "YY", "z\rRq", "aYYbXc", "1 replacement done"},
    {"empty_replacement_deletes", "aXbXc", "X", "", "!", "abc", "2 replacements done"},
    {"shorter_replacement", "aXXbXXc", "XX", "Y", "rr", "aYbYc", "2 replacements done"},
    {"no_match", "aXbXc", "Z", "Y", "", "aXbXc", "No replacements done"},
};

INSTANTIATE_TEST_SUITE_P(Keys, Answers, ::testing::ValuesIn(kAnswerCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A skip moves one byte, so overlapping candidates are each asked about.
TEST_F(Replace, SkipTriesOverlappingCandidates) {
  world(text("ababab"));
  EXPECT_EQ(run("ab", "x", "nnn"), CMD_OK);
  EXPECT_EQ(questions(), (std::vector<std::string>{"1", "3", "5"}));
  EXPECT_EQ(data(), text("ababab"));
  EXPECT_EQ(echo_line_text(), "No replacements done");

  world(text("aaaa"));
  EXPECT_EQ(run("aa", "b", "nnq"), CMD_OK);
  EXPECT_EQ(questions().size(), 6u);  // 1, 3, 5, then 1, 2, 3
  EXPECT_EQ(questions().back(), "3");
}

// A set bit of the replacement's mask keeps the buffer's bit.
TEST_F(Replace, ReplacementMaskKeepsBits) {
  world({0x20, 0x30, 0x20, 0x30}, HEX);
  EXPECT_EQ(run("2030", "??4?", "!"), CMD_OK);
  EXPECT_EQ(data(), (Bytes{0x20, 0x40, 0x20, 0x40}));
  EXPECT_EQ(echo_line_text(), "2 replacements done");
}

// In a word window a match may start off the unit grid, where the screen
// update puts the cursor while asking: the match is what gets replaced.
TEST_F(Replace, MatchOffTheUnitGrid) {
  world({0x00, 0x00, 0x41, 0x42, 0x00}, HEX);
  wp_->w_layout = display_layout(HEX, SIZE_WORD);
  EXPECT_EQ(run("4142", "5960", "r"), CMD_OK);
  EXPECT_EQ(data(), (Bytes{0x00, 0x00, 0x59, 0x60, 0x00}));
  EXPECT_EQ(echo_line_text(), "1 replacement done");
}

TEST_F(Replace, CountInTheWindowsRadix) {
  Bytes data;
  for (int i = 0; i < 26; ++i) data.insert(data.end(), {0x58, 0x00});
  world(data, HEX);
  EXPECT_EQ(run("58", "59", "!"), CMD_OK);
  EXPECT_EQ(echo_line_text(), "1A replacements done");

  world(data, OCTAL);
  EXPECT_EQ(run("130", "131", "!"), CMD_OK);
  EXPECT_EQ(echo_line_text(), "32 replacements done");
}

// The replacements are added to the count that drives auto-save.
TEST_F(Replace, ReplacementsCountAsModifications) {
  world(text("aXbXc"));
  modification_count = 0;
  run("X", "Y", "q");
  const int typing = modification_count;  // the keys of the dialogue
  world(text("aXbXc"));
  modification_count = 0;
  run("X", "Y", "!");
  EXPECT_EQ(modification_count - typing, 2);
}

// The mark keeps the byte it marked: each replacement before it moves it by
// the change of length; one behind it does not; a mark on a deleted byte
// comes to the start of the replacement.
struct MarkCase {
  const char* name;
  const char* data;
  address_t mark;
  const char* search;
  const char* replacement;
  address_t mark_after;
};

void PrintTo(const MarkCase& c, std::ostream* os) { *os << c.name; }

class Mark : public Replace, public ::testing::WithParamInterface<MarkCase> {};

TEST_P(Mark, FollowsItsByte) {
  const MarkCase& c = GetParam();
  world(text(c.data));
  put_mark(wp_, c.mark);
  EXPECT_EQ(run(c.search, c.replacement, "!"), CMD_OK);
  EXPECT_EQ(mark_address(wp_), c.mark_after);
  EXPECT_EQ(dot_address(wp_), 1);
  EXPECT_TRUE(data_ok());
}

const MarkCase kMarkCases[] = {
    {"one_longer_before", "aXXbcdefghijk", 11, "XX", "12345", 14},
    {"two_longer_before", "XXaXXbcdefghijk", 11, "XX", "12345", 17},
    {"behind_the_mark", "abcdefXX", 3, "XX", "12345", 3},
    {"before_and_behind", "XXabcdXX", 4, "XX", "1", 3},
    {"on_a_deleted_byte", "aXXXb", 3, "XXX", "", 2},
    {"at_the_match", "aXXb", 2, "XX", "12345", 2},
};

INSTANTIATE_TEST_SUITE_P(Rule, Mark, ::testing::ValuesIn(kMarkCases),
                         [](const auto& info) { return std::string(info.param.name); });

// In a size-locked buffer the replacement is cut to the search string's
// length, so the size never changes. The replacement already has that length
// when Return moves to it, so its cursor stays behind the first byte: Ctl-B
// goes to its start before typing (what is typed behind it would be cut).
TEST_F(Replace, SizeLockedBufferKeepsItsSize) {
  world(text("aXbXc"));
  bp_->b_flags |= BF_SIZE_LOCKED;
  EXPECT_EQ(run("X", "\x02YY", "!"), CMD_OK);
  EXPECT_EQ(data(), text("aYbYc"));
  EXPECT_EQ(echo_line_text(), "2 replacements done");
}

TEST_F(Replace, CtlGInTheDialogueChangesNothing) {
  world(text("aXbXc"));
  std::deque<int> keys{'X', RET, 'Y', CTL_G};
  script_keys(keys);
  EXPECT_EQ(replace(0, 1, KEY_NONE), CMD_FAIL);
  EXPECT_EQ(data(), text("aXbXc"));
  EXPECT_EQ(echo_line_text(), "");
  EXPECT_EQ(current_window, wp_);
}

// No memory for the longer replacement: the loop stops where it stands,
// without the summary and without going back to the start.
TEST_F(Replace, RefusedInsertionStopsAtOnce) {
  world(text("abcXdefXgh"), ASCII, 11);  // one full block
  data_fail_countdown = 1;
  EXPECT_EQ(run("X", "YY", "!"), CMD_OK);
  EXPECT_EQ(data(), text("abcXdefXgh"));
  EXPECT_EQ(dot_address(wp_), 4);
  EXPECT_EQ(echo_line_text(), "Found at 4, (R)eplace, (S)kip, (A)ll, (O)ne, (Q)uit.");
  ASSERT_FALSE(fake_ui.messages.empty());
  EXPECT_EQ(fake_ui.messages.back().rfind("ERROR: Cannot allocate", 0), 0u) << fake_ui.messages.back();
  EXPECT_TRUE(data_ok());
}

// Replace All against the same replacements made one at a time by R
// answers, which take the single-replacement path: the same bytes, blocks,
// positions, count and messages.
struct AllCase {
  const char* name;
  Bytes data;
  const char* search;
  const char* replacement;
  int type = ASCII;
  uint32_t block = 4;
  address_t mark = -1;   // none
  address_t other = -1;  // a second window's cursor (and mark) when set
  bool word = false;     // both windows in the word layout
  bool size_locked = false;
  int fail_after = 0;  // the allocation that is refused
};

void PrintTo(const AllCase& c, std::ostream* os) { *os << c.name; }

class ReplaceAll : public Replace, public ::testing::WithParamInterface<AllCase> {
 protected:
  // Where a position is: its address, and which block and offset hold it.
  static std::string where(const BUFFER* bp, const LINE* line, offset_t offset) {
    int n = 0;
    for (const LINE* lp = bp->b_header; lp != line; lp = lp->l_next) ++n;
    return std::to_string(line->l_address + static_cast<address_t>(offset)) + " (block " + std::to_string(n) +
           " at " + std::to_string(offset) + ")";
  }

  // Everything a run leaves behind, as one text.
  std::string outcome(const WINDOW* other, int modified) {
    const Bytes bytes = bytes_of(bp_);
    std::string s = "bytes=" + std::string(bytes.begin(), bytes.end()) + "\nblocks=";
    for (const LINE* lp = bp_->b_header->l_next; !is_header(lp); lp = lp->l_next)
      s += std::to_string(lp->l_used) + ",";
    s += "\ncursor=" + where(bp_, wp_->w_dot_line, wp_->w_dot_offset);
    if (wp_->w_mark_line != nullptr) s += "\nmark=" + where(bp_, wp_->w_mark_line, wp_->w_mark_offset);
    if (other != nullptr) {
      s += "\nother cursor=" + where(bp_, other->w_dot_line, other->w_dot_offset);
      s += "\nother mark=" + where(bp_, other->w_mark_line, other->w_mark_offset);
    }
    s += "\nchanged=" + std::to_string(bp_->b_flags & BF_CHANGED) + " modified=" + std::to_string(modified);
    s += "\nlast message=" + (fake_ui.messages.empty() ? std::string() : fake_ui.messages.back());
    return s;
  }

  // The case's world, then replace with the answers; the outcome, and the
  // echo line in *echo.
  std::string play(const AllCase& c, const std::string& answers, std::string* echo) {
    world(c.data, c.type, c.block);
    const ROWLAYOUT* layout = display_layout(c.type, c.word ? SIZE_WORD : SIZE_BYTE);
    wp_->w_layout = layout;
    wp_->w_rows = 10;
    if (c.size_locked) bp_->b_flags |= BF_SIZE_LOCKED;
    if (c.mark >= 0) put_mark(wp_, c.mark);
    WINDOW* other = nullptr;
    if (c.other >= 0) {
      other = open_window(bp_, layout);
      other->w_rows = 10;
      other->w_top_row = 11;
      put_cursor(other, c.other);
      put_mark(other, c.other);
      put_top(other, std::min<address_t>(c.other, 1));
    }
    data_fail_countdown = c.fail_after;
    modification_count = 0;
    EXPECT_EQ(run(c.search, c.replacement, answers), CMD_OK);
    data_fail_countdown = 0;
    *echo = echo_line_text();
    EXPECT_TRUE(data_ok());
    return outcome(other, modification_count);
  }
};

TEST_P(ReplaceAll, MakesTheReplacementsOfOneAnswerEach) {
  const AllCase& c = GetParam();
  std::string all_echo;
  const std::string all = play(c, "!", &all_echo);
  EXPECT_TRUE(answers_used_up());
  // One R for every question the scan leads to; those left over after the
  // last match are thrown away.
  std::string each_echo;
  const std::string each = play(c, std::string(c.data.size() + 2, 'R'), &each_echo);
  while (term_key_waiting()) term_get_key();
  EXPECT_EQ(all, each);
  // A refused insertion leaves the last question on the echo line, which is
  // another one for each answer.
  if (c.fail_after == 0) {
    EXPECT_EQ(all_echo, each_echo);
  }
}

Bytes repeated(const std::string& piece, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += piece;
  return text(s);
}

const AllCase kAllCases[] = {
    {.name = "empty_replacement", .data = text("aXbXXcXXXdX"), .search = "X", .replacement = ""},
    {.name = "shorter", .data = text("aXXbXXXXcXXXXXd"), .search = "XX", .replacement = "Y"},
    {.name = "equal", .data = text("aXYbXYXYc"), .search = "XY", .replacement = "PQ"},
    {.name = "longer", .data = text("aXbXXcXXXdX"), .search = "X", .replacement = "PQR"},
    {.name = "across_blocks", .data = text("abXYcXYdXYeXYfXY"), .search = "XY", .replacement = "", .block = 3},
    {.name = "across_blocks_longer", .data = text("abXYcXYdXYeXYfXY"), .search = "XY", .replacement = "PQRST",
     .block = 3},
    {.name = "overlapping_empty", .data = text("aaaaaaa"), .search = "aa", .replacement = ""},
    {.name = "overlapping_shorter", .data = text("aaaaaaab"), .search = "aa", .replacement = "a"},
    {.name = "overlapping_longer", .data = text("aaaaaaa"), .search = "aa", .replacement = "aaa"},
    {.name = "many_blocks", .data = repeated("abcXXdefXghXXX", 14), .search = "XX", .replacement = "",
     .block = 5},
    {.name = "full_blocks_longer", .data = repeated("XabcX", 30), .search = "X", .replacement = "YY",
     .block = 16},
    {.name = "masked_shorter", .data = {0x20, 0x31, 0x77, 0x20, 0x32, 0x20, 0x33}, .search = "20??",
     .replacement = "4?", .type = HEX},
    {.name = "masked_longer", .data = {0x20, 0x31, 0x77, 0x20, 0x32, 0x20, 0x33}, .search = "20??",
     .replacement = "4?5?6?", .type = HEX},
    {.name = "mark_before", .data = text("abXcXXdXe"), .search = "X", .replacement = "", .mark = 1},
    {.name = "mark_inside", .data = repeated("aXXb", 20), .search = "XX", .replacement = "", .mark = 30},
    {.name = "mark_on_a_match", .data = repeated("aXXb", 20), .search = "XX", .replacement = "Q", .mark = 31},
    {.name = "mark_after", .data = repeated("aXXb", 20), .search = "XX", .replacement = "", .mark = 80},
    {.name = "mark_inside_longer", .data = repeated("aXXb", 20), .search = "XX", .replacement = "QQQ",
     .mark = 30},
    {.name = "second_window_behind", .data = repeated("aXXb", 20), .search = "XX", .replacement = "",
     .other = 0},
    {.name = "second_window_at_the_start", .data = repeated("XXb", 20), .search = "XX", .replacement = "",
     .other = 1},
    {.name = "second_window_ahead", .data = repeated("aXXb", 20), .search = "XX", .replacement = "",
     .other = 50},
    {.name = "second_window_ahead_longer", .data = repeated("aXXb", 20), .search = "XX", .replacement = "QQQ",
     .other = 50},
    {.name = "size_locked", .data = text("aXbXXcX"), .search = "X", .replacement = "\x02YY",
     .size_locked = true},
    {.name = "word_layout", .data = {0, 0x41, 0x42, 0, 0x41, 0x42, 0x41, 0x42, 0}, .search = "4142",
     .replacement = "", .type = HEX, .word = true},
    {.name = "word_layout_windows", .data = repeated("aXXXXXb", 10), .search = "58585858", .replacement = "5959",
     .type = HEX, .mark = 20, .other = 1, .word = true},
    {.name = "refused_insertion", .data = repeated("XabcX", 30), .search = "X", .replacement = "YY",
     .block = 16, .fail_after = 3},
    {.name = "refused_split_of_a_deletion", .data = text("abXYcXYdXYeXYfXY"), .search = "XY",
     .replacement = "", .block = 3, .fail_after = 2},
};

INSTANTIATE_TEST_SUITE_P(Cases, ReplaceAll, ::testing::ValuesIn(kAllCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A Ctl-G typed during Replace All is taken at a progress point of the scan
// (an address 256 or 1024 past a multiple of 1024), with every replacement
// before that point kept: here after the key dropped at 256, at 1024.
TEST_F(Replace, CtlGStopsReplaceAllAtAProgressPoint) {
  world(repeated("XX", 2000), ASCII, 64);
  EXPECT_EQ(run("XX", "Y", "!z\x07"), CMD_OK);
  EXPECT_TRUE(answers_used_up());
  const Bytes expected = repeated("Y", 1023);
  Bytes rest = repeated("X", 4000 - 2 * 1023);
  Bytes all = expected;
  all.insert(all.end(), rest.begin(), rest.end());
  EXPECT_EQ(data() == all, true) << "the replacements up to 1024 are kept, no more";
  EXPECT_EQ(echo_line_text(), "3FF replacements done");
  EXPECT_EQ(dot_address(wp_), 1);
  EXPECT_TRUE(data_ok());
}

}  // namespace
