// The watch over long loops that read no keys: the ending signal at every
// step, Ctl-G by the clock.
#include "core/core.h"
#include "terminal/terminal.h"

namespace {

// A short loop never touches the keyboard: keys typed ahead stay for the
// commands after it.
constexpr int64_t FIRST_LOOK_MS = 50;
constexpr int64_t LOOK_EVERY_MS = 50;
// The clock is read every so many steps; a step costs little more than that.
constexpr uint32_t STEPS_PER_CLOCK = 16;

// The system's clock itself, not the progress points' seam: a test's fake
// clock would make a short loop look at the keys typed ahead for it.
int64_t now_ms() { return monotonic_us() / 1000; }

}  // namespace

void loop_watch_start(LOOP_WATCH* lw) {
  lw->lw_steps = 0;
  lw->lw_next_look = now_ms() + FIRST_LOOK_MS;
}

bool loop_stopped(LOOP_WATCH* lw) {
  term_check_ending();
  if (++lw->lw_steps < STEPS_PER_CLOCK) return false;
  lw->lw_steps = 0;
  const int64_t now = now_ms();
  if (now < lw->lw_next_look) return false;
  lw->lw_next_look = now + LOOK_EVERY_MS;
  // Everything typed meanwhile is gone through: a Ctl-G behind another
  // key still stops the loop.
  return stop_among_waiting_keys();
}
