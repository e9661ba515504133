// The pattern dialogue (pattern, mask, the echo line), recall, the replace
// dialogue's two strings, and the forward and backward scans.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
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

// Raw keys as the keyboard sends them.
constexpr char RET = 0x0D;
constexpr char CTL_G = 0x07;
constexpr char CTL_R = 0x12;  // recall-srch-string
constexpr char CTL_N = 0x0E;  // move-forw-line
const std::string DISPLAY_ASCII = "\x1b\x01";
const std::string TO_START = "\x1b<";

std::deque<int> raw(const std::string& keys) {
  std::deque<int> out;
  for (unsigned char c : keys) out.push_back(c);
  return out;
}

Bytes bytes_of_line(const LINE* lp) { return Bytes(lp->l_data, lp->l_data + lp->l_used); }

// A buffer in the current window with a real layout, the command table and
// screen image of the command core. The screen's bytes go to a file the test
// can read; the stop test's keyboard is a pipe the test writes into.
class Search : public TerminalTest {
 protected:
  void SetUp() override {
    TerminalTest::SetUp();
    term_cols = 132;
  }

  void TearDown() override {
    EXPECT_TRUE(script_empty()) << "keys left for a dialogue that ended early";
    EXPECT_FALSE(pattern_entry_active);
    data_world_free();
    TerminalTest::TearDown();
  }

  WINDOW* world(const Bytes& bytes, int type = HEX, int size = SIZE_BYTE, uint32_t block = 7) {
    data_world_reset();
    bp_ = make_buffer("data", bytes, block);
    wp_ = open_window(bp_, display_layout(type, size));
    return wp_;
  }

  // The pattern dialogue alone, as search-forw opens it.
  int dialogue(const std::string& keys) {
    search_prompt_active = 1;
    script_keys(raw(keys));
    int result = readpattern();
    search_prompt_active = 0;
    return result;
  }

  int command(int (*fn)(int, arg_t, int), const std::string& keys) {
    script_keys(raw(keys));
    return fn(0, 1, KEY_NONE);
  }


  // Every number shown in the messages sent that begin with `lead`, in order.
  std::vector<std::string> shown_numbers(const std::string& lead) {
    std::vector<std::string> numbers;
    const std::regex pattern(lead + " ([0-9A-F]+),.*");
    std::smatch m;
    for (const std::string& text : sent_messages())
      if (std::regex_match(text, m, pattern)) numbers.push_back(m[1].str());
    return numbers;
  }

  address_t dot() const { return dot_address(wp_); }

  BUFFER* bp_ = nullptr;
  WINDOW* wp_ = nullptr;
};

// ---- Patterns and masks --------------------------------------------------------

struct EntryCase {
  const char* name;
  int type;
  int size;
  const char* keys;  // Return is added
  Bytes pattern;
  Bytes mask;
};

void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.name; }

class PatternEntry : public Search, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(PatternEntry, GivesPatternAndMask) {
  const EntryCase& c = GetParam();
  world({0x11, 0x22}, c.type, c.size);
  EXPECT_EQ(dialogue(std::string(c.keys) + RET), CMD_OK);
  EXPECT_EQ(bytes_of_line(search_pattern), c.pattern);
  EXPECT_EQ(bytes_of_line(search_mask), c.mask);
  EXPECT_EQ(current_window, wp_);
  EXPECT_EQ(current_buffer, bp_);
  EXPECT_EQ(bytes_of(bp_), (Bytes{0x11, 0x22})) << "the searched buffer is untouched";
  EXPECT_TRUE(data_ok());
}

const EntryCase kEntryCases[] = {
    {"hex_two_dont_care_digits", HEX, SIZE_BYTE, "41??", {0x41, 0x00}, {0x00, 0xFF}},
    {"hex_low_digit", HEX, SIZE_BYTE, "3?", {0x30}, {0x0F}},
    {"hex_words", HEX, SIZE_WORD, "1?3?", {0x10, 0x30}, {0x0F, 0x0F}},
    {"binary_one_bit", BINARY, SIZE_BYTE, "1?000000", {0x80}, {0x40}},
    // The first octal digit of a byte holds two bits, of a word one.
    {"octal_byte", OCTAL, SIZE_BYTE, "1??", {0x40}, {0x3F}},
    {"octal_byte_first_digit", OCTAL, SIZE_BYTE, "?00", {0x00}, {0xC0}},
    {"octal_word_first_digit", OCTAL, SIZE_WORD, "?00000", {0x00, 0x00}, {0x80, 0x00}},
    {"ascii_question_is_literal", ASCII, SIZE_BYTE, "a?", {0x61, 0x3F}, {0x00, 0x00}},
    {"ebcdic", EBCDIC, SIZE_BYTE, "A", {0xC1}, {0x00}},
    {"decimal", DECIMAL, SIZE_BYTE, "065", {0x41}, {0x00}},
    // Deleting acts on the mask alike.
    {"hex_backspace", HEX, SIZE_BYTE, "41??\x08", {0x41}, {0x00}},
};

INSTANTIATE_TEST_SUITE_P(Keys, PatternEntry, ::testing::ValuesIn(kEntryCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Typing a pattern runs modifying commands, but the automatic flush waits
// until the dialogue is over: it would save with the pattern's window current.
TEST_F(Search, NoAutomaticFlushInsideTheDialogue) {
  world({0x11, 0x22});
  char name[] = "/tmp/quib-search-flush-XXXXXX";
  const int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  close(fd);
  unlink(name);
  std::strcpy(bp_->b_file_name, name);
  bp_->b_flags |= BF_CHANGED;
  auto_save_enabled = 1;
  const int saved_threshold = auto_save_threshold;
  auto_save_threshold = 2;
  modification_count = 0;
  EXPECT_EQ(dialogue(std::string("41424344") + RET), CMD_OK);
  EXPECT_NE(access(name, F_OK), 0) << "saved during the dialogue";
  EXPECT_GE(modification_count, 2);
  EXPECT_EQ(bytes_of_line(search_pattern), (Bytes{0x41, 0x42, 0x43, 0x44}));
  EXPECT_TRUE(data_ok());
  auto_save_enabled = 0;
  auto_save_threshold = saved_threshold;
  modification_count = 0;
}

// display-swap-order while a pattern of words is typed: the digits that
// follow go in the other byte order (the toggle is not run on the mask too,
// which would undo it).
TEST_F(Search, SwapOrderDuringEntryTakesEffect) {
  world({0x11, 0x22}, HEX, SIZE_WORD);
  EXPECT_EQ(dialogue(std::string("\x05") + "1234" + RET), CMD_OK);  // Ctl-E display-swap-order
  EXPECT_EQ(bytes_of_line(search_pattern), (Bytes{0x34, 0x12}));
  EXPECT_EQ(bytes_of_line(search_mask), (Bytes{0x00, 0x00}));
  EXPECT_EQ(wp_->w_swap, 0) << "the searched window keeps its order";
}

// ---- The echo line -------------------------------------------------------------

TEST_F(Search, PromptInTheWindowsRadix) {
  world({}, HEX);
  EXPECT_EQ(dialogue(std::string(1, CTL_G)), CMD_FAIL);
  EXPECT_EQ(echo_line_text(), " Search String; Curs = 0, 1 Len = 0 =>");

  // Eight bytes in an OCTAL window: cursor and length read 10.
  world({}, OCTAL);
  EXPECT_EQ(dialogue(std::string(24, '0') + CTL_G), CMD_FAIL);
  const std::string octal = " Search String; Curs = 10, 2 Len = 10 => ";
  EXPECT_EQ(echo_line_text().substr(0, octal.size()), octal);
}

// Only what was typed as "?" shows as "?": a don't-care digit, and in the
// HEX byte row's character column (48 columns behind the digits, three apart)
// the character of a byte with a don't-care bit; exact bytes show their
// digits and characters, whatever an exact mask would look like formatted.
TEST_F(Search, OnlyDontCareShowsAsQuestionMarks) {
  struct Case {
    const char* name;
    int type;
    int size;
    std::string keys;
    std::string shown;  // behind the prompt
  };
  const std::string to_float = "\x1b\x06";  // display-float
  const Case cases[] = {
      {"hex, nothing masked", HEX, SIZE_BYTE, "414243", "41 42 43" + std::string(40, ' ') + "A  B  C"},
      {"hex, a whole byte", HEX, SIZE_BYTE, "41??", "41 ??" + std::string(43, ' ') + "A  ?"},
      {"hex, a low digit", HEX, SIZE_BYTE, "3?41", "3? 41" + std::string(43, ' ') + "?  A"},
      {"hex, a high digit", HEX, SIZE_BYTE, "?1", "?1" + std::string(46, ' ') + "?"},
      {"hex words", HEX, SIZE_WORD, "1?344142", "1?34 4142"},
      {"binary", BINARY, SIZE_BYTE, "1?000000", "1?000000"},
      {"octal, nothing masked", OCTAL, SIZE_BYTE, "101", "101"},
      {"octal, the first digit", OCTAL, SIZE_BYTE, "?01", "?01"},
      {"decimal", DECIMAL, SIZE_BYTE, "065", "065"},
      {"float, from exact hex", HEX, SIZE_BYTE, "0000000000000000" + to_float, "+0.0000000000000000e+00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    world({}, c.type, c.size);
    EXPECT_EQ(dialogue(c.keys + RET), CMD_OK);
    const std::string line = echo_line_text();
    const size_t p = line.find("=> ");
    ASSERT_NE(p, std::string::npos) << line;
    EXPECT_EQ(line.substr(p + 3), c.shown);
  }
}

TEST_F(Search, DisplayAsciiMidPatternKeepsTheBytes) {
  world({}, HEX);
  EXPECT_EQ(dialogue("41??" + DISPLAY_ASCII + "B" + RET), CMD_OK);
  EXPECT_EQ(bytes_of_line(search_pattern), (Bytes{0x41, 0x00, 0x42}));
  EXPECT_EQ(bytes_of_line(search_mask), (Bytes{0x00, 0xFF, 0x00}));
  EXPECT_EQ(echo_line_text(), " Search String; Curs = 3, 0 Len = 3 => A?B");
  EXPECT_EQ(wp_->w_layout, display_layout(HEX, SIZE_BYTE)) << "the searched window keeps its layout";
}

TEST_F(Search, PatternStopsAt255Bytes) {
  world({}, ASCII);
  EXPECT_EQ(dialogue(std::string(300, 'x') + RET), CMD_OK);
  EXPECT_EQ(search_pattern->l_used, 255u);
  EXPECT_EQ(bytes_of_line(search_pattern), Bytes(255, 'x'));
  EXPECT_EQ(bytes_of_line(search_mask), Bytes(255, 0));
  const std::string prompt = " Search String; Curs = FF, 0 Len = FF => ";
  EXPECT_EQ(echo_line_text().substr(0, prompt.size()), prompt);
}

// Only as the first key does recall bring back the lengths and the layout.
TEST_F(Search, RecallAsFirstKeyOnly) {
  world({}, HEX);
  EXPECT_EQ(dialogue("41" + DISPLAY_ASCII + "B" + RET), CMD_OK);
  EXPECT_EQ(saved_pattern_layout, display_layout(ASCII, SIZE_BYTE)->r_twin);

  EXPECT_EQ(dialogue(std::string(1, CTL_R) + RET), CMD_OK);
  EXPECT_EQ(bytes_of_line(search_pattern), (Bytes{0x41, 0x42}));
  EXPECT_EQ(echo_line_text(), " Search String; Curs = 0, 0 Len = 2 => AB");

  EXPECT_EQ(dialogue(std::string("C") + CTL_R + RET), CMD_OK);
  EXPECT_EQ(bytes_of_line(search_pattern), (Bytes{0xC0}));
  EXPECT_EQ(saved_pattern_layout, display_layout(HEX, SIZE_BYTE)->r_twin);
}

// ---- The replace dialogue --------------------------------------------------------

TEST_F(Search, ReturnAndLineKeysSwitchStrings) {
  world({}, ASCII);
  replace_prompt_active = 1;
  pattern_prompt = " Search String";
  // Return on the search string goes to the replacement; on it, ends.
  script_keys(raw(std::string("ab") + CTL_N + "xy" + CTL_N + "c" + RET + RET));
  EXPECT_EQ(readpattern(), CMD_OK);
  replace_prompt_active = 0;
  EXPECT_EQ(bytes_of_line(search_pattern), (Bytes{'a', 'b', 'c'}));
  EXPECT_EQ(bytes_of_line(replace_pattern), (Bytes{'x', 'y'}));
  EXPECT_EQ(saved_search_length, 3u);
  EXPECT_EQ(saved_replace_length, 2u);
  EXPECT_EQ(echo_line_text(), "Replace String; Curs = 2, 0 Len = 2 => xy");
}

// Every row and page motion goes to the other string, whatever its key.
TEST_F(Search, RowAndPageKeysSwitchStrings) {
  struct Case {
    const char* command;
    std::string key;
  };
  const Case cases[] = {{"move-forw-line", "\x0e"}, {"move-back-line", "\x10"},
                        {"move-forw-page", "\x16"}, {"move-back-page", "\x1bv"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    world(counting_bytes(100), ASCII);
    replace_prompt_active = 1;
    pattern_prompt = " Search String";
    script_keys(raw("ab" + c.key + "xy" + RET));
    EXPECT_EQ(readpattern(), CMD_OK);
    replace_prompt_active = 0;
    EXPECT_EQ(bytes_of_line(search_pattern), (Bytes{'a', 'b'}));
    EXPECT_EQ(bytes_of_line(replace_pattern), (Bytes{'x', 'y'}));
    EXPECT_EQ(dot(), 0) << "the searched window's cursor stays";
  }
}

// A row motion in the search dialogue moves in the pattern: no switch.
TEST_F(Search, RowKeysMoveInTheSearchDialogue) {
  world({}, ASCII);
  EXPECT_EQ(dialogue(std::string("ab") + CTL_N + "c" + RET), CMD_OK);
  EXPECT_EQ(bytes_of_line(search_pattern), (Bytes{'a', 'b', 'c'}));
  EXPECT_EQ(bytes_of_line(replace_pattern), Bytes{});
}

// insert-toggle while a pattern is typed: it is not run on the mask too,
// which would undo it.
TEST_F(Search, InsertToggleDuringEntryTakesEffect) {
  world({0x11, 0x22}, HEX);
  EXPECT_EQ(dialogue(std::string("41") + "\x18\x01" + RET), CMD_OK);  // Ctl-X Ctl-A
  EXPECT_EQ(insert_mode, 0);
  EXPECT_EQ(bytes_of_line(search_pattern), (Bytes{0x41}));
  EXPECT_EQ(bytes_of_line(search_mask), (Bytes{0x00}));
  insert_mode = 1;
}

// In a size-locked buffer the replacement keeps the search string's length:
// the two typed characters and one left in the store from before.
TEST_F(Search, SizeLockedReplacementKeepsTheSearchLength) {
  for (int mode : {1, 0}) {
    world({'a', 'b', 'c'}, ASCII);
    insert_mode = 1;
    replace_prompt_active = 1;
    script_keys(raw(std::string("q") + RET + "PQR" + RET));
    ASSERT_EQ(readpattern(), CMD_OK);
    ASSERT_EQ(bytes_of_line(replace_pattern), (Bytes{'P', 'Q', 'R'}));

    bp_->b_flags |= BF_SIZE_LOCKED;
    insert_mode = mode;
    script_keys(raw(std::string("abc") + RET + TO_START + "xy" + RET));
    EXPECT_EQ(readpattern(), CMD_OK);
    replace_prompt_active = 0;
    EXPECT_EQ(bytes_of_line(replace_pattern), mode ? (Bytes{'x', 'y', 'P'}) : (Bytes{'x', 'y', 'R'}))
        << (mode ? "insert" : "overwrite");
    EXPECT_EQ(replace_mask->l_used, 3u);
  }
}

// ---- Searching ---------------------------------------------------------------------

struct MatchCase {
  const char* name;
  int type;
  const char* keys;
  Bytes data;
  address_t found;  // -1: not found
};

void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.name; }

class Matching : public Search, public ::testing::WithParamInterface<MatchCase> {};

TEST_P(Matching, SearchForwFromTheStart) {
  const MatchCase& c = GetParam();
  world(c.data, c.type, SIZE_BYTE, 2);
  const int result = command(search_forw, std::string(c.keys) + RET);
  if (c.found < 0) {
    EXPECT_EQ(result, CMD_FAIL);
    EXPECT_EQ(echo_line_text(), "Not found");
    EXPECT_EQ(dot(), 0);
    EXPECT_EQ(last_search_direction, SEARCH_NONE);
  } else {
    EXPECT_EQ(result, CMD_OK);
    EXPECT_EQ(dot(), c.found);
    EXPECT_EQ(echo_line_text(), "Pattern found at " + std::to_string(c.found));
    EXPECT_EQ(last_search_direction, SEARCH_FORWARD);
  }
  EXPECT_FALSE(search_prompt_active);
  EXPECT_TRUE(data_ok());
}

const MatchCase kMatchCases[] = {
    {"hex_any_second_byte", HEX, "41??", {0x00, 0x41, 0x7F}, 1},
    {"runs_past_the_end", HEX, "41??", {0x00, 0x7F, 0x41}, -1},
    {"hex_low_digit_free", HEX, "3?", {0x2F, 0x40, 0x3C}, 2},
    {"hex_high_digit_fixed", HEX, "3?", {0x2F, 0x40, 0x4C}, -1},
    {"binary_bit_6_free", BINARY, "1?000000", {0x00, 0xA0, 0xC0}, 2},
    {"binary_exact_elsewhere", BINARY, "1?000000", {0x00, 0xA0, 0x81}, -1},
    {"ascii_question_literal", ASCII, "?", {'a', 'b', '?'}, 2},
    {"ascii_question_only_itself", ASCII, "?", {'a', 'b', 'c'}, -1},
    {"empty_pattern", HEX, "", {0x00, 0x00}, -1},
};

INSTANTIATE_TEST_SUITE_P(Patterns, Matching, ::testing::ValuesIn(kMatchCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A match at the cursor is found without moving; search-again steps off it.
TEST_F(Search, MatchAtTheCursorThenAgain) {
  world({'.', '.', 'A', 'B', '.', '.', 'A', 'B', '.'}, ASCII, SIZE_BYTE, 4);
  put_cursor(wp_, 2);
  EXPECT_EQ(command(search_forw, std::string("AB") + RET), CMD_OK);
  EXPECT_EQ(dot(), 2);
  EXPECT_EQ(command(search_again, ""), CMD_OK);
  EXPECT_EQ(dot(), 6);
  EXPECT_EQ(echo_line_text(), "Pattern found at 6");
  EXPECT_EQ(command(search_again, ""), CMD_FAIL);
  EXPECT_EQ(echo_line_text(), "Not found");
  EXPECT_EQ(dot(), 6);

  EXPECT_EQ(command(search_back, std::string("AB") + RET), CMD_OK);
  EXPECT_EQ(dot(), 6);
  EXPECT_EQ(last_search_direction, SEARCH_BACKWARD);
  EXPECT_EQ(command(search_again, ""), CMD_OK);
  EXPECT_EQ(dot(), 2);
  EXPECT_EQ(command(search_again, ""), CMD_FAIL);
  EXPECT_EQ(dot(), 2);
  EXPECT_TRUE(data_ok());
}

TEST_F(Search, FoundResetsTheCharacterIndexAndShowsTheRadix) {
  world(Bytes(40, 0x00), OCTAL);
  bp_->b_header->l_prev->l_data[bp_->b_header->l_prev->l_used - 1] = 0x41;  // address 39
  wp_->w_unit_char = 2;
  EXPECT_EQ(command(search_forw, std::string("101") + RET), CMD_OK);
  EXPECT_EQ(dot(), 39);
  EXPECT_EQ(wp_->w_unit_char, 0);
  EXPECT_EQ(echo_line_text(), "Pattern found at 47");
  EXPECT_TRUE(wp_->w_flags & UPD_MODE);
}

TEST_F(Search, AgainBeforeAnySearch) {
  world({0x41});
  EXPECT_EQ(command(search_again, ""), CMD_FAIL);
  EXPECT_EQ(echo_line_text(), "ERROR: No last search");
}

// The scan against a plain byte-by-byte search of the same bytes: where it
// stops and which progress points it shows on the way, over blocks of several
// sizes, with exact and don't-care first digits.
TEST_F(Search, ForwardScanAgreesWithAPlainSearch) {
  const std::vector<std::string> patterns = {"1122", "?122", "11?2", "2?", "12212?", "?", "21222111"};
  const uint8_t alphabet[] = {0x11, 0x12, 0x21, 0x22};
  uint32_t seed = 12345;
  Bytes data(5000);
  for (uint8_t& b : data) {
    seed = seed * 1103515245u + 12345u;
    b = alphabet[(seed >> 16) & 3];
  }
  for (uint32_t block : {1u, 7u, 300u, 4096u}) {
    for (const std::string& hex : patterns) {
      Bytes pattern, mask;
      for (size_t i = 0; i + 1 < hex.size() + 1; i += 2) {
        const std::string pair = hex.substr(i, 2);
        uint8_t value = 0, dont_care = 0;
        for (size_t k = 0; k < pair.size(); ++k) {
          const int shift = k == 0 ? 4 : 0;  // a lone digit is the high one
          if (pair[k] == '?') dont_care |= static_cast<uint8_t>(0x0F << shift);
          else value |= static_cast<uint8_t>(std::stoi(pair.substr(k, 1), nullptr, 16) << shift);
        }
        pattern.push_back(value);
        mask.push_back(dont_care);
      }
      for (address_t from : {0, 3, 1000, 4990}) {
        SCOPED_TRACE(testing::Message() << "block " << block << ", pattern " << hex << ", from " << from);
        world(data, HEX, SIZE_BYTE, block);
        put_cursor(wp_, from);
        address_t expected = -1;
        for (size_t i = static_cast<size_t>(from); expected < 0 && i + pattern.size() <= data.size(); ++i) {
          bool all = true;
          for (size_t j = 0; all && j < pattern.size(); ++j) all = ((data[i + j] ^ pattern[j]) & ~mask[j] & 0xFF) == 0;
          if (all) expected = static_cast<address_t>(i);
        }
        clear_output();
        const int result = command(search_forw, hex + RET);
        EXPECT_EQ(result, expected >= 0 ? CMD_OK : CMD_FAIL);
        EXPECT_EQ(dot(), expected >= 0 ? expected : from);
        const address_t last = expected >= 0 ? expected : static_cast<address_t>(data.size() - 1);
        std::vector<std::string> points;
        for (address_t a = from; a <= last; ++a) {
          if ((a & 0x2FF) != 0) continue;
          char text[16];
          std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(a));
          points.push_back(text);
        }
        EXPECT_EQ(shown_numbers("Searching at"), points);
      }
    }
  }
}

// Ctl-G while typing: the command fails with an erased echo line, and what
// was typed is what search-again looks for.
TEST_F(Search, AbortedPromptLeavesItsPatternForSearchAgain) {
  world({'A', '.', 'B', '.', 'B'}, ASCII);
  EXPECT_EQ(command(search_forw, std::string("A") + RET), CMD_OK);
  EXPECT_EQ(command(search_forw, std::string("B") + CTL_G), CMD_FAIL);
  EXPECT_EQ(echo_line_text(), "");
  EXPECT_FALSE(search_prompt_active);
  EXPECT_EQ(dot(), 0);
  EXPECT_EQ(command(search_again, ""), CMD_OK);
  EXPECT_EQ(dot(), 2);
}

// Keys that may not run while a pattern is typed only beep.
TEST_F(Search, RefusedCommandChangesNothing) {
  world({}, HEX);
  EXPECT_EQ(dialogue("4\x1b.1" + std::string(1, RET)), CMD_OK);  // Esc . is mark-set
  EXPECT_EQ(bytes_of_line(search_pattern), (Bytes{0x41}));
  EXPECT_EQ(wp_->w_mark_line, nullptr);
  // The byte shift too: the digits after it fill the same word.
  world({}, HEX, SIZE_WORD);
  EXPECT_EQ(dialogue(std::string("12") + "\x01" + "34" + RET), CMD_OK);  // Ctl-A
  EXPECT_EQ(bytes_of_line(search_pattern), (Bytes{0x12, 0x34}));
  EXPECT_EQ(wp_->w_shift, 0);
}

// ---- Progress and the stop test -------------------------------------------------

TEST_F(Search, ProgressPointsOfAForwardScan) {
  world(Bytes(3000, 0x00), HEX, SIZE_BYTE, 700);
  EXPECT_EQ(command(search_forw, std::string("41") + RET), CMD_FAIL);
  EXPECT_EQ(shown_numbers("Searching at"), (std::vector<std::string>{"0", "100", "400", "500", "800", "900"}));
}

TEST_F(Search, ProgressPointsOfABackwardScanInOctal) {
  world(Bytes(3000, 0x00), OCTAL, SIZE_BYTE, 700);
  put_cursor(wp_, 2999);
  EXPECT_EQ(command(search_back, std::string("101") + RET), CMD_FAIL);
  EXPECT_EQ(shown_numbers("Searching at"),
            (std::vector<std::string>{"4400", "4000", "2400", "2000", "400", "0"}));
}

// Forward, the keyboard is looked at only at the progress points: a key
// other than Ctl-G is dropped, Ctl-G stops the scan and the cursor stays.
TEST_F(Search, CtlGStopsTheForwardScan) {
  Bytes data(3000, 0x00);
  data[2000] = 0x41;
  world(data, HEX, SIZE_BYTE, 512);
  put_cursor(wp_, 10);
  keyboard("x");
  EXPECT_EQ(command(search_forw, std::string("41") + RET), CMD_OK);
  EXPECT_EQ(dot(), 2000);
  EXPECT_FALSE(term_key_waiting()) << "the key was taken and dropped";

  put_cursor(wp_, 10);
  keyboard(std::string("x") + CTL_G);
  EXPECT_EQ(command(search_forw, std::string("41") + RET), CMD_FAIL);
  EXPECT_EQ(echo_line_text(), "Not found");
  EXPECT_EQ(dot(), 10);
  EXPECT_EQ(shown_numbers("Searching at").back(), "400") << "the x at 100 was dropped, Ctl-G came at 400";
}

// Backward, every position looks at the keyboard.
TEST_F(Search, CtlGStopsTheBackwardScanAtOnce) {
  Bytes data(300, 0x00);
  data[5] = 0x41;
  world(data, HEX);
  put_cursor(wp_, 200);
  keyboard(std::string(1, CTL_G));
  EXPECT_EQ(command(search_back, std::string("41") + RET), CMD_FAIL);
  EXPECT_EQ(dot(), 200);
  EXPECT_EQ(command(search_again, ""), CMD_FAIL);  // no search has succeeded yet
  EXPECT_EQ(command(search_back, std::string(1, CTL_R) + RET), CMD_OK);
  EXPECT_EQ(dot(), 5);
}

// Backward, search-again from a match on the buffer's first byte has nothing
// left to look at: "Not found" each time, the cursor staying on the match.
TEST_F(Search, AgainBackwardFromTheFirstByte) {
  for (address_t base : {0, 0x10}) {
    SCOPED_TRACE(base);
    world({0x41, 0x42, 0x41}, HEX, SIZE_BYTE, 2);
    bp_->b_header->l_address = base;
    readdress_from(bp_->b_header);
    put_cursor(wp_, base + 2);
    EXPECT_EQ(command(search_back, std::string("41") + RET), CMD_OK);
    EXPECT_EQ(dot(), base + 2);
    EXPECT_EQ(command(search_again, ""), CMD_OK);
    EXPECT_EQ(dot(), base);
    for (int press = 0; press < 2; ++press) {
      wp_->w_unit_char = 1;
      EXPECT_EQ(command(search_again, ""), CMD_FAIL);
      EXPECT_EQ(echo_line_text(), "Not found");
      EXPECT_EQ(dot(), base);
      EXPECT_EQ(wp_->w_unit_char, 1) << "nothing found, nothing moved";
    }
    EXPECT_EQ(last_search_direction, SEARCH_BACKWARD);
    EXPECT_TRUE(data_ok());
  }
}

// The backward scan also starts from the end position, which holds no byte.
TEST_F(Search, BackFromTheEnd) {
  world({0x41, 0x42, 0x41, 0x42}, HEX, SIZE_BYTE, 3);
  put_cursor(wp_, 4);
  EXPECT_EQ(command(search_back, std::string("4142") + RET), CMD_OK);
  EXPECT_EQ(dot(), 2);
  EXPECT_EQ(command(search_again, ""), CMD_OK);
  EXPECT_EQ(dot(), 0);
}

}  // namespace
