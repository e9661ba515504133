// Terminal output through the description, and keys read from the terminal.
#include <fcntl.h>
#include <gmock/gmock-matchers.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <termcap.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "editor_state.h"
#include "private_terminfo.h"
#include "terminal/terminal.h"
#include "terminal_pipes.h"

namespace {

// Loads a description the way the program does, with the screen and
// keyboard on pipes so that no real terminal is asked for its size.
void describe(const char* term) {
  if (term != nullptr)
    setenv("TERM", term, 1);
  else
    unsetenv("TERM");
  term_describe();
}

// ---- Output -------------------------------------------------------------------

TEST(TermOutput, FullBufferIsWrittenBeforeTheNextByteAndOrderIsKept) {
  ScreenPipe screen;
  KeyPipe keys;
  term_open();
  std::string expect;
  for (int i = 0; i < 5000; ++i) expect += static_cast<char>((i * 7) % 251);

  for (int i = 0; i < TERM_OUTBUF_SIZE; ++i) term_put(static_cast<unsigned char>(expect[i]));
  EXPECT_EQ(screen.written().size(), 0u) << "a buffer that is just full is not written yet";
  term_put(static_cast<unsigned char>(expect[TERM_OUTBUF_SIZE]));
  std::string got = screen.written();
  EXPECT_EQ(got, expect.substr(0, TERM_OUTBUF_SIZE));
  for (size_t i = TERM_OUTBUF_SIZE + 1; i < expect.size(); ++i) term_put(static_cast<unsigned char>(expect[i]));
  got += screen.sent();
  EXPECT_EQ(got, expect);

  term_put('a');
  term_beep();
  EXPECT_EQ(screen.written(), "a\a") << "a beep goes out at once";
}

TEST(TermOutput, OperationsSendTheDescriptionsSequences) {
  EnvGuard term("TERM");
  ScreenPipe screen;
  KeyPipe keys;
  term_open();
  EXPECT_EQ(term_cursor_row, 999);
  EXPECT_EQ(term_cursor_col, 999);
  describe("xterm-256color");
  EXPECT_EQ(screen.sent(), "\033[?1049h\033[22;0;0t") << "ti is sent once the terminal is ready";
  // Neither pipe has a size: the presets stay.
  EXPECT_EQ(term_rows, 24);
  EXPECT_EQ(term_cols, 132);

  term_move(4, 9);
  EXPECT_EQ(screen.sent(), "\033[5;10H");
  EXPECT_EQ(term_cursor_row, 4);
  EXPECT_EQ(term_cursor_col, 9);
  term_color(2);
  term_color(1);
  term_color(1);
  EXPECT_EQ(screen.sent(), "\033[7m\033[27m\033[27m");
  term_erase_line();
  term_erase_screen();
  EXPECT_EQ(screen.sent(), "\033[K\033[H\033[2J");
  term_stop();
  EXPECT_EQ(screen.sent(), "\033[?1049l\033[23;0;0t");
  term_close();
}

TEST(TermOutput, WithoutTermTheAnsiDescriptionIsUsed) {
  EnvGuard term("TERM");
  ScreenPipe screen;
  KeyPipe keys;
  term_open();
  describe(nullptr);
  EXPECT_EQ(screen.sent(), "") << "ansi has no ti";
  term_erase_screen();
  term_move(0, 0);
  EXPECT_EQ(screen.sent(), "\033[H\033[J\033[1;1H");
  term_close();
}

TEST(TermOutput, SizeComesFromTheTerminal) {
  EnvGuard term("TERM");
  // Other tests share the screen image sized by these globals: put them back.
  const int rows = term_rows, cols = term_cols, out = term_output_fd, in = term_input_fd;
  int master = -1, slave = -1;
  winsize ws = {};
  ws.ws_row = 37;
  ws.ws_col = 101;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
  term_flush();
  term_output_fd = slave;
  term_input_fd = slave;
  term_open();
  EXPECT_EQ(term_rows, 24);
  EXPECT_EQ(term_cols, 132);
  describe("xterm-256color");
  EXPECT_EQ(term_rows, 37);
  EXPECT_EQ(term_cols, 101);
  term_flush();
  term_close();
  term_output_fd = out;
  term_input_fd = in;
  term_rows = rows;
  term_cols = cols;
  close(slave);
  close(master);
}

// ---- Character attributes ---------------------------------------------------

constexpr unsigned B = TERM_ATTR_BOLD;
constexpr unsigned U = TERM_ATTR_UNDERLINE;
constexpr unsigned R = TERM_ATTR_REVERSE;

// xterm-256color's sequences as the termcap interface gives them.
const std::string MD = "\033[1m", US = "\033[4m", UE = "\033[24m", MR = "\033[7m", ME = "\033[0m";
const std::string SO = "\033[7m", SE = "\033[27m";

// A step: the attributes asked for, or one of the operations that must end
// them first, and the bytes it sends.
enum Op { ATTR, COLOR_NORMAL, COLOR_MODE, ERASE_LINE, ERASE_SCREEN };
struct AttrStep {
  Op op;
  unsigned attr;
  std::string expected;
};

void run_steps(const std::vector<AttrStep>& steps, ScreenPipe& screen) {
  int n = 0;
  for (const AttrStep& s : steps) {
    SCOPED_TRACE(testing::Message() << "step " << n++);
    switch (s.op) {
      case ATTR: term_attributes(s.attr); break;
      case COLOR_NORMAL: term_color(1); break;
      case COLOR_MODE: term_color(2); break;
      case ERASE_LINE: term_erase_line(); break;
      case ERASE_SCREEN: term_erase_screen(); break;
    }
    EXPECT_EQ(screen.sent(), s.expected);
  }
}

TEST(TermOutput, AttributesSendOnlyTheirChanges) {
  EnvGuard term("TERM");
  ScreenPipe screen;
  KeyPipe keys;
  term_open();
  describe("xterm-256color");
  screen.sent();
  EXPECT_EQ(term_attributes_shown(), B | U | R);
  run_steps(
      {
          {ATTR, 0, ""},  // nothing in force, nothing to end
          {ATTR, B, MD},
          {ATTR, B, ""},
          {ATTR, B | U, US},         // one more starts alone
          {ATTR, U, ME + US},        // one going ends all; the rest start again
          {ATTR, 0, UE},             // underline alone ends by itself
          {ATTR, R | 0x80, MR},      // bits that name no attribute are ignored
          {ATTR, U | B, ME + MD + US},
          {ATTR, 0, ME},
          {ATTR, B, MD},
          {COLOR_MODE, 0, ME + SO},  // a mode line never shows in bold
          {ATTR, 0, ""},             // and the state knows it
          {COLOR_NORMAL, 0, SE},     // nothing in force: the colour alone, as ever
          {ATTR, U, US},
          {ERASE_LINE, 0, UE + "\033[K"},
          {ATTR, R, MR},
          {ERASE_SCREEN, 0, ME + "\033[H\033[2J"},
          {ATTR, 0, ""},
      },
      screen);
  term_close();
}

// Those the description lacks, or could not end, go plain; a terminal that
// spends a cell on each change shows none.
TEST(TermOutput, AttributesTheDescriptionCannotShowAreLeftOut) {
  EnvGuard term("TERM");
  EnvGuard terminfo("TERMINFO");
  const std::string& dir = private_terminfo_dir();
  if (dir.empty()) GTEST_SKIP() << "tic could not build the test descriptions";
  setenv("TERMINFO", dir.c_str(), 1);
  struct Case {
    const char* term;
    unsigned shown;
    std::vector<AttrStep> steps;
  };
  const Case cases[] = {
      {"quib-noattr", 0, {{ATTR, B | U | R, ""}, {ATTR, 0, ""}, {COLOR_MODE, 0, SO}, {COLOR_NORMAL, 0, SE}}},
      {"quib-nosgr0", U, {{ATTR, B | U | R, US}, {ATTR, B, UE}, {ATTR, R, ""}, {ERASE_LINE, 0, "\033[K"}}},
      {"quib-xmc", 0, {{ATTR, B | U | R, ""}, {ERASE_LINE, 0, "\033[K"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    ScreenPipe screen;
    KeyPipe keys;
    term_open();
    describe(c.term);
    screen.sent();
    EXPECT_EQ(term_attributes_shown(), c.shown);
    run_steps(c.steps, screen);
    term_close();
  }
}

// The fatal paths write their message where the output goes; here that is
// standard error, which the death test reads.
void describe_on_stderr(const char* term, const char* terminfo_dir) {
  term_output_fd = 2;
  term_input_fd = -1;
  if (terminfo_dir != nullptr) setenv("TERMINFO", terminfo_dir, 1);
  term_open();
  describe(term);
  std::fputs("described", stderr);
  std::exit(0);
}

TEST(TermOutputDeathTest, UnknownTerminalEndsWithStatus1) {
  EXPECT_EXIT(describe_on_stderr("nosuchterm", nullptr), testing::ExitedWithCode(1),
              testing::HasSubstr("Unknown terminal type nosuchterm!\r\n"));
}

// Descriptions made for the test: one without "up", and two whose strings
// take 314 and 315 bytes of the capability area.
class TermOutputEntries : public testing::Test {
 protected:
  static std::string dir;  // the compiled descriptions, empty when they could not be made
  static std::string made;
  static void SetUpTestSuite() {
    char tmpl[] = "/tmp/quib-terminfo-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) return;
    made = tmpl;
    std::string base = "clear=\\E[H\\E[J, cup=\\E[%i%p1%d;%p2%dH, ";  // cl, cm: 7 + 17 bytes
    // With up (4 bytes) and a ti of n bytes, n + 1 + 28 bytes are used.
    std::string src = "quibnoup|no up,\n\t" + base + "\n";
    src += "quib314|fits,\n\t" + base + "cuu1=\\E[A, smcup=\\E" + std::string(284, 'x') + ",\n";
    src += "quib315|too big,\n\t" + base + "cuu1=\\E[A, smcup=\\E" + std::string(285, 'x') + ",\n";
    std::string file = made + "/quib.src";
    FILE* f = std::fopen(file.c_str(), "w");
    if (f == nullptr) return;
    std::fputs(src.c_str(), f);
    std::fclose(f);
    std::string cmd = "tic -o " + made + " " + file + " >/dev/null 2>&1";
    if (std::system(cmd.c_str()) == 0) dir = made;
  }
  static void TearDownTestSuite() {
    if (!made.empty()) std::filesystem::remove_all(made);
  }
  void SetUp() override {
    reset_editor_state();
    if (dir.empty()) GTEST_SKIP() << "tic could not build the test descriptions";
  }
};
std::string TermOutputEntries::dir;
std::string TermOutputEntries::made;

TEST_F(TermOutputEntries, DescriptionWithoutUpIsIncomplete) {
  EXPECT_EXIT(describe_on_stderr("quibnoup", dir.c_str()), testing::ExitedWithCode(1),
              testing::HasSubstr("Incomplete termcap entry\r\n"));
}

TEST_F(TermOutputEntries, CapabilityAreaHolds314BytesAndNotMore) {
  EXPECT_EXIT(describe_on_stderr("quib314", dir.c_str()), testing::ExitedWithCode(0),
              testing::HasSubstr("described"));
  EXPECT_EXIT(describe_on_stderr("quib315", dir.c_str()), testing::ExitedWithCode(1),
              testing::HasSubstr("Terminal description too big!\r\n"));
}

// ---- Keyboard mode ---------------------------------------------------------------

bool same_mode(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
         a.c_cflag == b.c_cflag;
}

bool is_raw(const termios& t) {
  return (t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN)) == 0 && (t.c_iflag & (IXON | ICRNL)) == 0 &&
         (t.c_oflag & OPOST) == 0 && t.c_cc[VMIN] == 1;
}

TEST(Keyboard, TakeAndGiveAroundAShellEscape) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  term_flush();
  term_output_fd = slave;
  term_input_fd = slave;
  termios original, now;
  ASSERT_EQ(tcgetattr(slave, &original), 0);
  ASSERT_TRUE(original.c_lflag & ICANON);
  ASSERT_TRUE(original.c_oflag & OPOST);

  term_open();
  tcgetattr(slave, &now);
  EXPECT_FALSE(now.c_oflag & OPOST) << "output is untranslated while the program runs";
  EXPECT_TRUE(now.c_lflag & ICANON);

  keyboard_take();
  tcgetattr(slave, &now);
  EXPECT_TRUE(is_raw(now));
  struct sigaction sa;
  sigaction(SIGINT, nullptr, &sa);
  EXPECT_EQ(sa.sa_handler, SIG_IGN);
  sigaction(SIGQUIT, nullptr, &sa);
  EXPECT_EQ(sa.sa_handler, SIG_IGN);

  keyboard_give();  // the shell gets the terminal as the user had it
  tcgetattr(slave, &now);
  EXPECT_TRUE(same_mode(now, original));
  keyboard_take();
  tcgetattr(slave, &now);
  EXPECT_TRUE(is_raw(now));

  keyboard_give();
  term_close();
  tcgetattr(slave, &now);
  EXPECT_TRUE(same_mode(now, original));

  // A fatal start-up problem closes without giving the keyboard back.
  term_open();
  keyboard_take();
  term_close();
  tcgetattr(slave, &now);
  EXPECT_TRUE(same_mode(now, original));

  signal(SIGINT, SIG_DFL);
  signal(SIGQUIT, SIG_DFL);
  term_output_fd = 1;
  term_input_fd = 0;
  close(slave);
  close(master);
}

TEST(Keyboard, EscapeDelayFromTheEnvironment) {
  struct DELAY_CASE {
    const char* text;
    int ms;
  };
  const DELAY_CASE cases[] = {{nullptr, 100}, {"", 100},  {"25", 25},   {"0", 0},
                              {"abc", 100},   {"12x", 100}, {"-5", 100}, {" 5", 100}};
  for (const DELAY_CASE& c : cases)
    EXPECT_EQ(term_escape_delay(c.text), c.ms) << (c.text ? c.text : "(unset)");
}

// ---- Keys ---------------------------------------------------------------------------

void use_keys_of(const char* term) {
  static char entry[TERM_ENTRY_SIZE];
  ASSERT_EQ(tgetent(entry, term), 1);
  keymap_build(&term_keymap);
}

TEST(Keyboard, RawKeyValuesFromTerminalBytes) {
  use_keys_of("xterm-256color");
  KeyPipe keys;
  struct KEY_CASE {
    std::string bytes;
    int key;
  };
  const KEY_CASE cases[] = {
      {"a", 0x61},
      {"\x03", 0x03},
      {"\033OP", 0xC3B},
      {"\033[A", 0xC48},
      {"\033[1;5A", 0xC8D},
      {"\033[6;5~", 0xC76},
      {std::string("\0", 1), 0xC03},
      {"\xE0", 0xCE0},
      {"\x1F\xCD", 0x1B},
      {"\x1F\xDD", 0x1B},
      {"\x1F" "A", 0x141},
      {"\x1F\x9B", 0x19B},
      {"\033x", 0x1B},  // Esc as a prefix...
      {"", 'x'},        // ... then the key typed after it
      {"\033", 0x1B},   // a lone Esc, once the terminal stays silent
  };
  for (const KEY_CASE& c : cases) {
    keys.type(c.bytes);
    EXPECT_EQ(read_terminal_key(), c.key) << testing::PrintToString(c.bytes);
  }
}

TEST(Keyboard, ConsoleBytesOfASpecialKey) {
  use_keys_of("xterm-256color");
  KeyPipe keys;
  keys.type("\033OP\033OA");
#ifdef QUIB16
  // The scan code is held while 0xE0 is handed out.
  const int expect[] = {0xE0, 0x3B, 0xE0, 0x48};
#else
  const int expect[] = {0x00, 0x3B, 0xE0, 0x48};
#endif
  for (int b : expect) EXPECT_EQ(term_get_key(), b);
}

TEST(Keyboard, KeyFoundWaitingIsTheNextKeyRead) {
  use_keys_of("xterm-256color");
  KeyPipe keys;
  EXPECT_FALSE(term_key_waiting());
  keys.type("x");
  EXPECT_TRUE(term_key_waiting());
  EXPECT_TRUE(term_key_waiting()) << "asking again does not lose the key";
  EXPECT_EQ(term_get_key(), 'x');
  EXPECT_FALSE(term_key_waiting());

  keys.type("\033OPy");
  EXPECT_TRUE(term_key_waiting());
#ifdef QUIB16
  KBD_KEYINFO k = {};
  EXPECT_TRUE(kbd_peek(&k));
  EXPECT_EQ(k.k_char, 0x00);
  EXPECT_EQ(k.k_scan, 0x3B);
  EXPECT_TRUE(kbd_peek(&k)) << "peeking does not take the key";
  EXPECT_EQ(term_get_key(), 0xE0);
  EXPECT_TRUE(term_key_waiting()) << "the scan code is still to be read";
  EXPECT_EQ(term_get_key(), 0x3B);
  ASSERT_TRUE(kbd_peek(&k));
  EXPECT_EQ(k.k_char, 'y');
  kbd_char_in(&k);
  EXPECT_EQ(k.k_char, 'y');
  EXPECT_FALSE(kbd_peek(&k));
#else
  EXPECT_EQ(term_get_key(), 0x00);
  EXPECT_EQ(term_get_key(), 0x3B);
  EXPECT_EQ(term_get_key(), 'y');
#endif
  EXPECT_FALSE(term_key_waiting());
}

// A terminal's sequence that reaches the keyboard in two pieces, the second
// well after the escape delay, is still the key; one whose rest never comes
// is one bad key. The pause is real: the wait is the keyboard's own.
TEST(Keyboard, SequenceSplitInTimeIsOneKey) {
  use_keys_of("xterm-256color");
  KeyPipe keys;
  struct SPLIT_CASE {
    const char* first;
    int pause_ms;
    const char* rest;
    int key;
  };
  const SPLIT_CASE cases[] = {
      {"\033[1", 50, ";5C", 0xC74},   {"\033[1", 200, ";5C", 0xC74}, {"\033[1", 600, ";5C", 0xC74},
      {"\033[", 200, "A", 0xC48},     {"\033O", 600, "P", 0xC3B},    {"\033[6", 200, "~", 0xC51},
      {"\033[1;5", 0, "", 0xCFF},     // never completes
      {"\033[1;5\x80", 0, "", 0xCFF},  // garbled
  };
  for (const SPLIT_CASE& c : cases) {
    keys.type(c.first);
    std::thread rest([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(c.pause_ms));
      keys.type(c.rest);
    });
    EXPECT_EQ(read_terminal_key(), c.key) << testing::PrintToString(c.first) << " " << c.pause_ms << " ms";
    rest.join();
    EXPECT_FALSE(term_key_waiting()) << "nothing of the sequence is left over";
  }
}

TEST(KeyboardDeathTest, HangUpEndsTheProgram) {
  use_keys_of("xterm-256color");
  EXPECT_EXIT(
      {
        KeyPipe keys;
        keys.hang_up();
        read_terminal_key();
      },
      testing::ExitedWithCode(1), "");
  EXPECT_EXIT(
      {
        KeyPipe keys;
        keys.type("\033");
        keys.hang_up();
        for (;;)  // the stop test of a long operation
          if (term_key_waiting()) term_get_key();
      },
      testing::ExitedWithCode(1), "");
}

}  // namespace
