// undo and redo on a real terminal: the bytes and the cursor they bring
// back, the changed flag, their messages, and their place in the help list.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "programs.h"
#include "pty_screen.h"
#include "screen_keys.h"
#include "temp_folder.h"

namespace screen {
namespace {

using Bytes = std::vector<unsigned char>;

const Bytes kData = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};

// The column of a byte's first digit in a HEX byte row.
int hex_column(int byte) { return 13 + 3 * byte; }

bool starts_with(const std::string& s, const std::string& head) { return s.compare(0, head.size(), head) == 0; }

class UndoTest : public testing::TestWithParam<Program> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(t_.ok());
    t_.put("data.bin", kData);
  }

  testing::AssertionResult start() {
    Options o;
    o.cwd = t_.dir();
    o.args = {"data.bin"};
    return s_.start_and_wait(GetParam().path, o);
  }
  std::string first_row() const { return s_.row_trimmed(0); }
  // The mode line of an unchanged buffer has a blank in column 5, "*" else.
  bool shows_changed() const { return s_.shows_changed(); }
  testing::AssertionResult quit() { return s_.quit_discarding(); }

  TempFolder t_;
  PtyScreen s_;
};

// Digits typed one after the other are one step: undo takes all of them
// back and puts the cursor where the typing began, redo types them again and
// puts it where the typing ended, wherever the cursor was meanwhile.
TEST_P(UndoTest, TypingIsTakenBackAndMadeAgain) {
  ASSERT_TRUE(start());
  ASSERT_TRUE(s_.keys(key("move-forw-unit")));
  ASSERT_TRUE(s_.keys("abcdef"));
  ASSERT_TRUE(starts_with(first_row(), "          0: 00 AB CD EF 44 55 66 77 ")) << s_.dump();
  ASSERT_EQ(s_.cursor(), std::make_pair(0, hex_column(4))) << s_.dump();

  ASSERT_TRUE(s_.keys(key("move-to-begining")));
  ASSERT_TRUE(s_.keys(key("undo")));
  EXPECT_TRUE(starts_with(first_row(), "          0: 00 11 22 33 44 55 66 77 ")) << s_.dump();
  EXPECT_EQ(s_.cursor(), std::make_pair(0, hex_column(1))) << s_.dump();
  EXPECT_EQ(s_.echo_line(), "") << s_.dump();

  ASSERT_TRUE(s_.keys(key("move-to-end")));
  ASSERT_TRUE(s_.keys(key("redo")));
  EXPECT_TRUE(starts_with(first_row(), "          0: 00 AB CD EF 44 55 66 77 ")) << s_.dump();
  EXPECT_EQ(s_.cursor(), std::make_pair(0, hex_column(4))) << s_.dump();
  EXPECT_EQ(s_.echo_line(), "") << s_.dump();
  EXPECT_TRUE(quit());
}

// The changed flag is clear exactly when the buffer is as it was last saved.
TEST_P(UndoTest, ChangedFlagFollowsTheSavedState) {
  ASSERT_TRUE(start());
  ASSERT_TRUE(s_.keys("12"));
  EXPECT_TRUE(shows_changed()) << s_.dump();
  ASSERT_TRUE(s_.keys(key("file-save")));
  EXPECT_FALSE(shows_changed()) << s_.dump();

  ASSERT_TRUE(s_.keys(key("undo")));
  EXPECT_TRUE(starts_with(first_row(), "          0: 00 11 ")) << s_.dump();
  EXPECT_TRUE(shows_changed()) << "back before the save\n" << s_.dump();
  ASSERT_TRUE(s_.keys(key("redo")));
  EXPECT_TRUE(starts_with(first_row(), "          0: 12 11 ")) << s_.dump();
  EXPECT_FALSE(shows_changed()) << "the saved bytes again\n" << s_.dump();

  // Nothing is changed, so quit-no-save does not ask.
  ASSERT_TRUE(s_.send("\x03"));
  EXPECT_TRUE(s_.exits_with(0)) << s_.dump();
  EXPECT_EQ(t_.get_bytes("data.bin"), (Bytes{0x12, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77}));
}

// help lists both commands with their keys, in the binding file format.
TEST_P(UndoTest, HelpListsThem) {
  ASSERT_TRUE(start());
  ASSERT_TRUE(s_.keys(key("help")));
  ASSERT_TRUE(s_.keys(key("window-single")));
  // Page through the list to its end, keeping every row shown.
  std::set<std::string> rows;
  std::string last_shown;
  for (int page = 0; page < 50; ++page) {
    std::string shown;
    for (int r = 0; r < s_.rows() - 2; ++r) {
      rows.insert(s_.row_trimmed(r));
      shown += s_.row_trimmed(r) + "\n";
    }
    if (shown == last_shown) break;
    last_shown = shown;
    ASSERT_TRUE(s_.keys(key("move-forw-page")));
  }
  ASSERT_TRUE(rows.count("#  abort-cmd                    Ctl-G              147")) << s_.dump();
  ASSERT_TRUE(rows.count("#  yank                         F6                 C40")) << "not at the end\n" << s_.dump();
  EXPECT_TRUE(rows.count("#  redo                         Ctl-X,R            452")) << s_.dump();
  EXPECT_TRUE(rows.count("#  undo                         Ctl-X,U            455")) << s_.dump();
  EXPECT_TRUE(quit());
}

INSTANTIATE_TEST_SUITE_P(Programs, UndoTest, testing::ValuesIn(kPrograms), program_name);

// Refusals: each leaves the bytes, the cursor and the changed flag alone.
struct RefusalCase {
  const char* name;
  std::string before;  // keys typed first
  std::string command;
  const char* message;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

const RefusalCase kRefusalCases[] = {
    {"undo_fresh_file", "", key("undo"), "Nothing to undo"},
    {"redo_fresh_file", "", key("redo"), "Nothing to redo"},
    // A new change drops what could have been made again.
    {"redo_after_new_typing", "12" + key("undo") + "34", key("redo"), "Nothing to redo"},
    {"undo_viewed_file", key("file-view") + "view.bin\r", key("undo"), "ERROR: Buffer can not be modified"},
    {"redo_viewed_file", key("file-view") + "view.bin\r", key("redo"), "ERROR: Buffer can not be modified"},
};

class UndoRefusalTest : public testing::TestWithParam<std::tuple<Program, RefusalCase>> {};

TEST_P(UndoRefusalTest, SaysWhyAndChangesNothing) {
  const auto& [program, c] = GetParam();
  TempFolder t;
  ASSERT_TRUE(t.ok());
  t.put("data.bin", kData);
  t.put("view.bin", kData);
  PtyScreen s;
  Options o;
  o.cwd = t.dir();
  o.args = {"data.bin"};
  ASSERT_TRUE(s.start_and_wait(program.path, o));
  ASSERT_TRUE(s.keys(c.before));
  const std::string row = s.row_trimmed(0);
  const std::string mode_line = s.row_trimmed(s.rows() - 2);
  const auto cursor = s.cursor();

  ASSERT_TRUE(s.keys(c.command));
  EXPECT_EQ(s.echo_line(), c.message) << s.dump();
  EXPECT_EQ(s.row_trimmed(0), row) << s.dump();
  EXPECT_EQ(s.row_trimmed(s.rows() - 2), mode_line) << s.dump();
  EXPECT_EQ(s.cursor(), cursor) << s.dump();
  ASSERT_TRUE(s.send("\x15\x03"));
  EXPECT_TRUE(s.exits_with(0)) << s.dump();
  EXPECT_EQ(t.get_bytes("data.bin"), kData);
  EXPECT_EQ(t.get_bytes("view.bin"), kData);
}

INSTANTIATE_TEST_SUITE_P(Programs, UndoRefusalTest,
                         testing::Combine(testing::ValuesIn(kPrograms), testing::ValuesIn(kRefusalCases)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace screen
