// replace: the search string and the replacement typed in one dialogue, then
// a question at every match.

#include "core/core.h"
#include "data/data.h"
#include "display/display.h"
#include "search/search.h"
#include "terminal/terminal.h"
#include "windows/window.h"

namespace {

// One run of the query loop.
struct REPLACE_RUN {
  uint32_t matched;      // S: the search string's length
  uint32_t replacement;  // R: the replacement's length
  address_t start;       // where the scanning began; the cursor ends there
  bool has_mark;
  address_t mark;  // the address of the byte the mark is on, kept up to date
  uint32_t count;  // replacements made
};

// What a key answers to "Found at ...": the choices of the query loop.
enum class REPLY { replace, replace_once, replace_all, skip, quit, none };

REPLY answer_of(int key) {
  switch (key) {
    case ' ': case ',': case 'R': case 'r': return REPLY::replace;
    case '.': case 'O': case 'o': return REPLY::replace_once;
    case '!': case 'A': case 'a': return REPLY::replace_all;
    case 'S': case 's': case 'n': return REPLY::skip;
    case TERM_CTL_G: case 'Q': case 'q': return REPLY::quit;
    default: return REPLY::none;
  }
}

// Asks about the match under the cursor until a key answers.
REPLY ask(WINDOW* wp) {
  const address_t match = cursor_address(wp);
  mark_match(wp->w_buffer, match, search_pattern->l_used);
  for (;;) {
    show_number("Found at %s, (R)eplace, (S)kip, (A)ll, (O)ne, (Q)uit.", address_number(match));
    wp->w_flags |= UPD_MODE;
    update_screen();
    // The update puts the cursor on the unit grid, but a match in a word
    // window may start off it: the answer is about the match.
    move_pos(wp, match, MOVE_CURSOR | MOVE_UNALIGNED | MOVE_ABSOLUTE);
    const REPLY answer = answer_of(term_get_key());
    if (answer != REPLY::none) return answer;
    term_beep();
  }
}

// The mark follows the byte it marked: a replacement that starts before it
// moves it by the change of length; when that byte was among those deleted,
// it comes to the first byte of the replacement.
void follow_mark(REPLACE_RUN* run, address_t at) {
  if (!run->has_mark || at >= run->mark) return;
  const int64_t grown = static_cast<int64_t>(run->replacement) - run->matched;
  int64_t mark = static_cast<int64_t>(run->mark) + grown;
  if (mark < at) mark = at;
  run->mark = static_cast<address_t>(mark);
}

// Replaces the match under the cursor and steps behind the replacement.
// False when the buffer refused the bytes a longer replacement needs.
bool replace_here(REPLACE_RUN* run) {
  WINDOW* wp = current_window;
  const address_t at = cursor_address(wp);
  if (!replace_bytes(run->matched, replace_pattern, replace_mask)) return false;
  follow_mark(run, at);
  move_pos(wp, static_cast<int32_t>(run->replacement), MOVE_CURSOR | MOVE_UNALIGNED | MOVE_RELATIVE);
  ++run->count;
  return true;
}

// move_pos moves cursors only: the mark is carried as the cursor for a moment.
void place_mark(WINDOW* wp, address_t target) {
  LINE* dot_line = wp->w_dot_line;
  const offset_t dot_offset = wp->w_dot_offset;
  wp->w_dot_line = wp->w_mark_line;
  wp->w_dot_offset = wp->w_mark_offset;
  move_pos(wp, target, MOVE_CURSOR | MOVE_UNALIGNED | MOVE_ABSOLUTE);
  wp->w_mark_line = wp->w_dot_line;
  wp->w_mark_offset = wp->w_dot_offset;
  wp->w_dot_line = dot_line;
  wp->w_dot_offset = dot_offset;
}

// Replace All: every match from the cursor on, with the blocks after each
// change re-addressed as the scan reaches them instead of all at once.
// While deletions run the mark is out of the window: they would repair it
// by an address that is stale meanwhile, and finish puts it where run->mark
// says in any case. False when the buffer refused the bytes of a longer
// replacement.
bool replace_all(REPLACE_RUN* run) {
  WINDOW* wp = current_window;
  const bool deleting = run->replacement < run->matched;
  LINE* const mark_line = wp->w_mark_line;
  const bool mark_out = deleting && mark_line != nullptr;
  if (mark_out) wp->w_mark_line = nullptr;
  if (!readdress_defer_begin(deleting) && mark_out) wp->w_mark_line = mark_line;
  bool ok = true;
  while (ok && scan_forward()) ok = replace_here(run);
  readdress_defer_end();
  // Any position does for the mark: finish walks it to its address.
  if (mark_out && wp->w_mark_line == nullptr) set_position(wp->w_mark_line, wp->w_mark_offset, cursor_of(wp));
  return ok;
}

void finish(REPLACE_RUN* run) {
  WINDOW* wp = current_window;
  move_pos(wp, run->start, MOVE_CURSOR | MOVE_ALIGNED | MOVE_ABSOLUTE);
  if (run->has_mark && wp->w_mark_line != nullptr) place_mark(wp, run->mark);
  // The question is over: its match no longer stands for anything.
  clear_transient_marks();
  wp->w_flags |= UPD_ALL;
  update_screen();
  if (run->count == 0)
    echo_message("No replacements done");
  else if (run->count == 1)
    echo_message("1 replacement done");
  else
    show_number("%s replacements done", run->count);
  modification_count = static_cast<modcount_t>(modification_count + static_cast<modcount_t>(run->count));
}

void query_loop() {
  WINDOW* wp = current_window;
  REPLACE_RUN run{};
  run.matched = search_pattern->l_used;
  run.replacement = replace_pattern->l_used;
  run.start = cursor_address(wp);
  run.has_mark = wp->w_mark_line != nullptr;
  if (run.has_mark)
    run.mark = position_address(wp->w_mark_line, wp->w_mark_offset);

  while (scan_forward()) {
    const REPLY answer = ask(wp);
    if (answer == REPLY::skip) {
      // One byte on, so that a match overlapping this one is still found.
      move_pos(wp, 1, MOVE_CURSOR | MOVE_UNALIGNED | MOVE_RELATIVE);
      continue;
    }
    if (answer == REPLY::quit) {
      abort_cmd(0, 1, KEY_NONE);
      break;
    }
    // A refused insertion ends everything where it stands.
    if (!replace_here(&run)) return;
    if (answer == REPLY::replace_once) break;
    if (answer == REPLY::replace_all) {
      if (!replace_all(&run)) return;
      break;
    }
  }
  finish(&run);
}

}  // namespace

int replace(int, arg_t, int) {
  search_prompt_active = 0;
  replace_prompt_active = 1;
  pattern_prompt = " Search String";
  const int result = readpattern();
  if (result == CMD_OK)
    query_loop();
  else
    echo_erase();
  search_prompt_active = 0;
  replace_prompt_active = 0;
  return result;
}
