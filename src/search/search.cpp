// The pattern dialogue, masked matching, the forward and backward scans and
// the search commands.
//
// A pattern is typed with the ordinary editing commands in a one-row window
// of its own, whose buffer's chain is exactly the pattern's fixed block. Each
// key is then replayed on the mask block with a key chosen so that the mask
// follows every edit of the pattern: a digit typed as "?" writes 0 into the
// pattern and the largest digit into the mask.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/core.h"
#include "data/data.h"
#include "display/display.h"
#include "search/search.h"
#include "terminal/terminal.h"
#include "windows/window.h"

namespace {

// A LINE record and its data area in one static piece, as line_alloc makes
// them on the heap.
template <int N>
struct alignas(LINE) FIXED_BLOCK {
  unsigned char bytes[sizeof(LINE) + N];
  LINE* line() {
    LINE* lp = reinterpret_cast<LINE*>(bytes);
    lp->l_data = bytes + sizeof(LINE);
    return lp;
  }
};

FIXED_BLOCK<PATTERN_CAPACITY> pattern_blocks[4];
FIXED_BLOCK<0> header_block;  // the pattern buffer's header: no data

LINE* pattern_header() { return header_block.line(); }

LINE* empty_pattern_block(int i) {
  LINE* lp = pattern_blocks[i].line();
  lp->l_next = lp->l_prev = pattern_header();
  lp->l_address = 0;
  lp->l_size = PATTERN_CAPACITY;
  lp->l_used = 0;
  return lp;
}

BUFFER pattern_buffer;
WINDOW pattern_window;
bool pattern_window_open = false;

// The echo line of the dialogue: the prompt, then the pattern from column P.
// The formatter may write up to a row's width behind P, so the text has room
// for two rows; only the first ROW_WIDTH characters are shown.
constexpr int PATTERN_TEXT_SIZE = 2 * ROW_WIDTH + 1;

bool is_printable(keycode_t key) { return key >= 0x20 && key <= 0x7E; }

// Positions in the pattern window are offsets into the one pattern block.
offset_t pattern_offset(const LINE* line, offset_t offset) { return is_header(line) ? 0 : offset; }
offset_t dot_offset() { return pattern_offset(pattern_window.w_dot_line, pattern_window.w_dot_offset); }
offset_t top_offset() { return pattern_offset(pattern_window.w_top_line, pattern_window.w_top_offset); }

// The pattern buffer's chain and the window's positions onto another block;
// the offsets stay.
void point_window_at(LINE* lp) {
  LINE* header = pattern_header();
  header->l_next = header->l_prev = lp;
  pattern_window.w_top_offset = top_offset();
  pattern_window.w_dot_offset = dot_offset();
  pattern_window.w_top_line = pattern_window.w_dot_line = lp;
}

void print_internal_error(const char* text) {
  // Written over the screen: keep it after what the terminal still holds.
  term_flush();
  std::fputs(text, stdout);
  std::fflush(stdout);
  echo_line_written();  // it stands where the terminal cursor stood, the echo line
}

// ---- Opening and closing the dialogue ------------------------------------------

const ROWLAYOUT* pattern_layout_for(const WINDOW* searched) {
  const ROWLAYOUT* layout = searched->w_layout;
  // The buffer list's TEXT layout has no pattern twin of its own.
  if (layout->r_type == TEXT) layout = display_layout(ASCII, SIZE_BYTE);
  return layout->r_twin;
}

void open_pattern_window(const WINDOW* searched) {
  LINE* header = pattern_header();
  header->l_address = 0;
  header->l_size = 0;
  header->l_used = 0;
  for (int i = 0; i < 4; ++i) empty_pattern_block(i);

  pattern_buffer = BUFFER{};
  pattern_buffer.b_kind = BK_ORDINARY;
  pattern_buffer.b_header = header;
  pattern_buffer.b_windows = 1;

  pattern_window = WINDOW{};
  pattern_window.w_buffer = &pattern_buffer;
  pattern_window.w_rows = 1;
  pattern_window.w_top_row = static_cast<int8_t>(term_rows - 1);  // the echo line
  pattern_window.w_swap = searched->w_swap;
  pattern_window.w_layout = pattern_layout_for(searched);

  current_pattern = search_pattern;
  current_mask = search_mask;
  pattern_window.w_top_line = pattern_window.w_dot_line = current_pattern;
  point_window_at(current_pattern);
  pattern_window_open = true;
  current_window = &pattern_window;
  current_buffer = &pattern_buffer;
}

void close_pattern_window(WINDOW* searched, BUFFER* searched_buffer) {
  saved_search_length = search_pattern->l_used;
  if (replace_prompt_active) saved_replace_length = replace_pattern->l_used;
  saved_pattern_layout = pattern_window.w_layout;
  current_window = searched;
  current_buffer = searched_buffer;
  pattern_window_open = false;
  pattern_entry_active = 0;
}

// ---- The pattern line on the echo line ---------------------------------------

// "<prompt>; Curs = c, r Len = n => " in the pattern layout's radix, padded
// with blanks; returns its length, where the pattern text begins.
int put_prompt(char* text) {
  const ROWLAYOUT* layout = pattern_window.w_layout;
  char tail[64];
  radix_format(tail, sizeof tail, "; Curs = %s, %s Len = %s => ", layout->r_int_fmt);
  char format[80];
  std::snprintf(format, sizeof format, "%%s%s", tail);
  const unsigned cursor = dot_offset();
  const unsigned right = static_cast<unsigned>(layout->r_chars - pattern_window.w_unit_char - 1);
  const unsigned length = current_pattern->l_used;
  std::memset(text, ' ', PATTERN_TEXT_SIZE);
  int n = std::snprintf(text, ROW_WIDTH + 1, format, pattern_prompt, cursor, right, length);
  if (n > ROW_WIDTH) n = ROW_WIDTH;
  text[n] = ' ';
  text[PATTERN_TEXT_SIZE - 1] = '\0';
  return n;
}

// Shows the prompt and the part of the pattern around the cursor, every
// don't-care character as "?". Returns the prompt's length.
int show_pattern_line() {
  WINDOW* pw = &pattern_window;
  char text[PATTERN_TEXT_SIZE];
  char mask_text[PATTERN_TEXT_SIZE];
  const int p = put_prompt(text);
  put_prompt(mask_text);
  frame_cursor(pw);

  const ROWLAYOUT* layout = pw->w_layout;
  const int top = top_offset();
  int count = static_cast<int>(current_pattern->l_used) - top;
  if (count > layout->r_bytes) count = layout->r_bytes;
  if (count > 0) {
    format_units(current_pattern->l_data + top, count, text + p, layout, pw->w_swap);
    if (layout->r_type == ASCII || layout->r_type == EBCDIC) {
      // A character is either exact or wholly don't-care.
      for (int i = 0; i < count; ++i) {
        const int column = p + layout->r_columns[0] + i;
        if (column < ROW_WIDTH && current_mask->l_data[top + i] != 0) text[column] = '?';
      }
    } else {
      // A digit is don't-care where the mask shows another digit than an
      // exact mask does. A byte shown as a character (the HEX byte row's
      // character column) is don't-care when any of its bits is: with such
      // bytes made "?", no digit shows "?", only those characters do.
      static const uint8_t exact[ROW_WIDTH] = {};
      uint8_t marked[ROW_WIDTH];
      char exact_text[PATTERN_TEXT_SIZE];
      char marked_text[PATTERN_TEXT_SIZE];
      std::memset(exact_text, ' ', sizeof exact_text);
      std::memset(marked_text, ' ', sizeof marked_text);
      for (int i = 0; i < count; ++i)
        marked[i] = current_mask->l_data[top + i] != 0 ? '?' : current_pattern->l_data[top + i];
      format_units(current_mask->l_data + top, count, mask_text + p, layout, pw->w_swap);
      format_units(exact, count, exact_text + p, layout, pw->w_swap);
      format_units(marked, count, marked_text + p, layout, pw->w_swap);
      for (int c = p; c < ROW_WIDTH; ++c)
        if (mask_text[c] != exact_text[c] || marked_text[c] == '?') text[c] = '?';
    }
  }
  text[ROW_WIDTH] = '\0';
  echo_message(text);
  return p;
}

// The terminal cursor on the pattern character the window's cursor is on.
void place_terminal_cursor(int p) {
  const WINDOW* pw = &pattern_window;
  const ROWLAYOUT* layout = pw->w_layout;
  uint32_t k = static_cast<uint32_t>(dot_offset() - top_offset()) / layout->r_unit_bytes;
  const uint32_t last = layout->r_bytes / layout->r_unit_bytes - 1u;
  if (k > last) k = last;
  term_move(term_rows - 1, p + layout->r_columns[k] + pw->w_unit_char);
  term_flush();
}

// The terminal changed size while the pattern was typed: the screen is drawn
// at the new size, the pattern line under it again, and typing goes on.
void redraw_pattern_dialogue() {
  apply_terminal_size();
  pattern_window.w_top_row = static_cast<int8_t>(term_rows - 1);
  update_screen();
  place_terminal_cursor(show_pattern_line());
}

// ---- One key of the dialogue -------------------------------------------------

// The key that repeats on the mask what `key` does to the pattern, in a
// pattern layout of type `type`. A "?" for a digit becomes "0" in the
// pattern and the largest digit of its position in the mask.
keycode_t choose_mask_key(keycode_t* key, uint8_t type) {
  if (!is_printable(*key)) return *key;  // motions, deletions, mode changes
  switch (type) {
    case ASCII:
    case EBCDIC:
      return '9';  // the byte it writes is cleared again afterwards
    case DECIMAL:
    case FLOAT:
      return '0';
    case OCTAL:
    case HEX:
    case BINARY:
      if (*key != '?') return '0';
      *key = '0';
      if (type == HEX) return 'F';
      if (type == BINARY) return '1';
      if (pattern_window.w_unit_char != 0) return '7';
      return pattern_window.w_layout->r_size == SIZE_WORD ? '1' : '3';
    default:
      print_internal_error("ERROR: bad r_type in readpattern\n");
      return *key;
  }
}

void recall_previous_patterns() {
  search_pattern->l_used = search_mask->l_used = saved_search_length;
  replace_pattern->l_used = replace_mask->l_used = saved_replace_length;
  pattern_window.w_layout =
      saved_pattern_layout != nullptr ? saved_pattern_layout : hex_byte_layout()->r_twin;
  recall_requested = 0;
}

// Runs the mask key on the mask from where the pattern's key started.
void replay_on_mask(keycode_t mask_key, offset_t dot, offset_t top, uint8_t unit_char) {
  point_window_at(current_mask);
  pattern_window.w_dot_offset = dot;
  pattern_window.w_top_offset = top;
  pattern_window.w_unit_char = unit_char;
  execute_key(mask_key, 0, 1);
  point_window_at(current_pattern);
}

void cut_to_longest() {
  if (current_pattern->l_used > PATTERN_MAX) current_pattern->l_used = PATTERN_MAX;
  if (current_mask->l_used > PATTERN_MAX) current_mask->l_used = PATTERN_MAX;
  if (dot_offset() > PATTERN_MAX) move_pos(&pattern_window, PATTERN_MAX, MOVE_CURSOR | MOVE_ALIGNED | MOVE_ABSOLUTE);
}

// In a size-locked buffer a replacement must not change the size.
void keep_replacement_length() {
  const blocksize_t length = search_pattern->l_used;
  replace_pattern->l_used = replace_mask->l_used = length;
  if (current_pattern == replace_pattern && dot_offset() > length)
    move_pos(&pattern_window, length, MOVE_CURSOR | MOVE_ALIGNED | MOVE_ABSOLUTE);
}

// The key's command on the pattern window. The dialogue's own keys: in the
// replace dialogue the row and page motions go to the other string; a
// command that acts on the window alone is not repeated on the mask.
int run_on_pattern(keycode_t key) {
  const COMMAND* cp = command_for_key(key);
  const uint8_t flags = cp != nullptr ? cp->command_flags : 0;
  if (replace_prompt_active && (flags & CF_SWITCHES_STRING)) {
    switch_pattern();
    last_command_flags = 0;  // as after any command that deletes nothing
    return CMD_OK;
  }
  const int result = execute_key(key, 0, 1);
  if (flags & CF_PATTERN_ONLY) mask_replay_skip = 1;
  return result;
}

// Runs one key on the pattern and on the mask; CMD_ABORT ends the dialogue.
int run_pattern_key(keycode_t key, bool first_key, const BUFFER* searched_buffer) {
  WINDOW* pw = &pattern_window;
  const keycode_t mask_key = choose_mask_key(&key, pw->w_layout->r_type);
  const offset_t dot = dot_offset();
  const offset_t top = top_offset();
  const uint8_t unit_char = pw->w_unit_char;

  const int result = run_on_pattern(key);
  if (result == CMD_ABORT) return CMD_ABORT;
  if (first_key && recall_requested) recall_previous_patterns();
  if (mask_replay_skip || result != CMD_OK)
    mask_replay_skip = 0;
  else
    replay_on_mask(mask_key, dot, top, unit_char);

  cut_to_longest();
  if (replace_prompt_active && (searched_buffer->b_flags & BF_SIZE_LOCKED)) keep_replacement_length();

  const uint8_t type = pw->w_layout->r_type;
  if (current_mask->l_used != current_pattern->l_used) {
    char text[80];
    std::snprintf(text, sizeof text, "ERROR: size of mask pattern, pat=%d, mask=%d\n",
                  static_cast<int>(current_pattern->l_used), static_cast<int>(current_mask->l_used));
    print_internal_error(text);
  }
  // Typed characters are always exact.
  if ((type == ASCII || type == EBCDIC) && is_printable(key)) current_mask->l_data[dot] = 0;
  return result;
}

// ---- Matching and scanning ---------------------------------------------------

// Byte i of the search pattern against a data byte, its don't-care bits aside.
inline bool byte_matches(uint8_t data, uint32_t i) {
  return ((data ^ search_pattern->l_data[i]) & ~search_mask->l_data[i] & 0xFF) == 0;
}

// Bytes 1 .. L-1 of the pattern against the bytes after (lp, o); a pattern
// that would run past the end of the buffer does not match.
bool rest_matches(LINE* lp, offset_t o, uint32_t length) {
  for (uint32_t i = 1; i < length; ++i) {
    ++o;
    if (!settle(lp, o)) return false;
    if (!byte_matches(lp->l_data[o], i)) return false;
  }
  return true;
}

bool matches_at(LINE* lp, offset_t o, uint32_t length) {
  return byte_matches(lp->l_data[o], 0) && rest_matches(lp, o, length);
}

// The progress message of a scan.
void show_progress(address_t a) { progress_show("Searching at %s, Hit Ctl-G to quit.", address_number(a)); }

// The progress points of a scan are the addresses whose remainder modulo
// 1024 is 0 or 256, wherever the scan started.
inline bool progress_point(address_t a) { return (static_cast<uint32_t>(a) & 0x2FF) == 0; }

// How many addresses from a (not counting a) up to the next progress point.
inline uint32_t to_next_progress_point(address_t a) {
  const uint32_t r = static_cast<uint32_t>(a) & 0x3FF;
  return r < 0x100 ? 0x100 - r : 0x400 - r;
}

// The first offset in [o, stop) of lp whose byte matches the pattern's first
// byte; stop when there is none. An exact first byte is looked for with
// memchr; the rest of the pattern is compared only where it matches.
offset_t first_candidate(const LINE* lp, offset_t o, offset_t stop) {
  const uint8_t care = static_cast<uint8_t>(~search_mask->l_data[0]);
  const uint8_t want = search_pattern->l_data[0] & care;
  const uint8_t* data = lp->l_data;
  if (care == 0xFF) {
    const void* hit = std::memchr(data + o, want, static_cast<size_t>(stop - o));
    return hit == nullptr ? stop : static_cast<offset_t>(static_cast<const uint8_t*>(hit) - data);
  }
  while (o < stop && (data[o] & care) != want) ++o;
  return o;
}

bool found_at(WINDOW* wp, LINE* lp, offset_t o) {
  set_cursor(wp, {lp, o});
  frame_cursor(wp);
  return true;
}

// One byte back; false from the first byte of the buffer.
bool step_back(LINE*& lp, offset_t& o) {
  if (o > 0) {
    --o;
    return true;
  }
  for (LINE* p = lp->l_prev; !is_header(p); p = p->l_prev) {
    if (p->l_used > 0) {
      lp = p;
      o = static_cast<offset_t>(p->l_used - 1);
      return true;
    }
  }
  return false;
}

// ---- The commands' shared ends -------------------------------------------------

void show_found(const WINDOW* wp) {
  show_number("Pattern found at %s", address_number(cursor_address(wp)));
}

int report_scan(bool found, uint8_t direction) {
  WINDOW* wp = current_window;
  if (!found) {
    echo_message("Not found");
    return CMD_FAIL;
  }
  last_search_direction = direction;
  mark_match(wp->w_buffer, cursor_address(wp), search_pattern->l_used);
  wp->w_flags |= UPD_MODE;
  wp->w_unit_char = 0;
  show_found(wp);
  return CMD_OK;
}

int search_with_prompt(const char* prompt, bool forward) {
  search_prompt_active = 1;
  replace_prompt_active = 0;
  pattern_prompt = prompt;
  int result = readpattern();
  if (result != CMD_OK) {
    search_prompt_active = 0;
    echo_erase();
    return result;
  }
  const bool found = forward ? scan_forward() : scan_backward();
  result = report_scan(found, forward ? SEARCH_FORWARD : SEARCH_BACKWARD);
  search_prompt_active = 0;
  return result;
}

}  // namespace

// ---- The pattern store ---------------------------------------------------------

LINE* const search_pattern = empty_pattern_block(0);
LINE* const search_mask = empty_pattern_block(1);
LINE* const replace_pattern = empty_pattern_block(2);
LINE* const replace_mask = empty_pattern_block(3);

LINE* current_pattern = search_pattern;
LINE* current_mask = search_mask;
const char* pattern_prompt = " Search String";
blocksize_t saved_search_length = 0;
blocksize_t saved_replace_length = 0;
const ROWLAYOUT* saved_pattern_layout = nullptr;
uint8_t last_search_direction = SEARCH_NONE;
uint8_t mask_replay_skip = 0;
uint8_t recall_requested = 0;

// ---- The dialogue ----------------------------------------------------------------

int readpattern() {
  WINDOW* searched = current_window;
  BUFFER* searched_buffer = current_buffer;
  open_pattern_window(searched);
  recall_requested = 0;
  mask_replay_skip = 0;
  pattern_entry_active = 1;
  bool first_key = true;

  int p = show_pattern_line();
  for (;;) {
    place_terminal_cursor(p);
    dialogue_redraw = redraw_pattern_dialogue;
    const keycode_t key = read_command_key();
    dialogue_redraw = nullptr;
    const bool was_first = first_key;
    first_key = false;
    if (key == KEY_RETURN || key == KEY_LINEFEED) {
      if (replace_prompt_active && current_pattern == search_pattern) {
        // Return on the search string goes on to the replacement.
        switch_pattern();
        mask_replay_skip = 0;
        p = show_pattern_line();
        continue;
      }
      close_pattern_window(searched, searched_buffer);
      return CMD_OK;
    }
    if (run_pattern_key(key, was_first, searched_buffer) == CMD_ABORT) {
      close_pattern_window(searched, searched_buffer);
      return CMD_FAIL;
    }
    p = show_pattern_line();
  }
}

void switch_pattern() {
  if (current_pattern == search_pattern) {
    current_pattern = replace_pattern;
    current_mask = replace_mask;
    pattern_prompt = "Replace String";
  } else {
    current_pattern = search_pattern;
    current_mask = search_mask;
    pattern_prompt = " Search String";
  }
  if (pattern_window_open) {
    point_window_at(current_pattern);
    const blocksize_t length = current_pattern->l_used;
    if (length < pattern_window.w_dot_offset) {
      pattern_window.w_dot_offset = length;
      pattern_window.w_unit_char = 0;
    }
    if (length < pattern_window.w_top_offset) pattern_window.w_top_offset = length;
  }
  mask_replay_skip = 1;
}

// ---- The scans ---------------------------------------------------------------------

bool scan_forward() {
  WINDOW* wp = current_window;
  const uint32_t length = search_pattern->l_used;
  if (length == 0) return false;  // an empty pattern matches nowhere
  LINE* lp = wp->w_dot_line;
  offset_t o = wp->w_dot_offset;
  settle(lp, o);
  // The cursor itself never moves until a match is found, so a stop needs
  // nothing put back.
  for (; !is_header(lp); lp = next_block(lp), o = 0) {
    while (o < lp->l_used) {
      const address_t a = position_address(lp, o);
      if (progress_point(a)) {
        show_progress(a);
        if (progress_stopped()) return false;
      }
      // Up to the next progress point, only a matching first byte is looked at.
      const uint32_t room = static_cast<uint32_t>(lp->l_used - o);
      const uint32_t span = std::min(room, to_next_progress_point(a));
      const offset_t stop = static_cast<offset_t>(o + span);
      const offset_t c = first_candidate(lp, o, stop);
      if (c < stop && rest_matches(lp, c, length)) return found_at(wp, lp, c);
      o = c < stop ? static_cast<offset_t>(c + 1) : stop;
    }
  }
  return false;
}

bool scan_backward() {
  WINDOW* wp = current_window;
  const uint32_t length = search_pattern->l_used;
  if (length == 0) return false;
  LINE* lp = wp->w_dot_line;
  offset_t o = wp->w_dot_offset;
  settle(lp, o);
  if (is_header(lp)) return false;  // an empty buffer
  for (;;) {
    const address_t a = position_address(lp, o);
    // The stop test comes before every byte (it looks at the keyboard by
    // the clock), the message only at the progress points.
    if (progress_point(a)) show_progress(a);
    if (progress_stopped()) return false;
    // The end position holds no byte to test.
    if (o < lp->l_used && matches_at(lp, o, length)) return found_at(wp, lp, o);
    if (!step_back(lp, o)) return false;
  }
}

// ---- Commands ------------------------------------------------------------------------

int search_forw(int, arg_t, int) { return search_with_prompt(" Search String", true); }

int search_back(int, arg_t, int) { return search_with_prompt("Back Search String", false); }

int search_again(int, arg_t, int) {
  if (last_search_direction == SEARCH_NONE) {
    echo_message("ERROR: No last search");
    return CMD_FAIL;
  }
  search_prompt_active = 1;
  WINDOW* wp = current_window;
  const address_t a = cursor_address(wp);
  const bool forward = last_search_direction == SEARCH_FORWARD;
  // Step off the last match, so that the next one is found. A cursor that
  // cannot step (the first byte going back, the end going forward) has
  // nothing left to look at.
  const bool stepped = move_pos(wp, forward ? a + 1 : a - 1, MOVE_CURSOR | MOVE_UNALIGNED | MOVE_ABSOLUTE);
  const bool found = stepped && (forward ? scan_forward() : scan_backward());
  if (!found) move_pos(wp, a, MOVE_CURSOR | MOVE_UNALIGNED | MOVE_ABSOLUTE);
  const int result = report_scan(found, last_search_direction);
  search_prompt_active = 0;
  return result;
}

int recall_srch_string(int, arg_t, int) {
  recall_requested = 1;
  return CMD_OK;
}
