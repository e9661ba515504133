// The byte operations against a plain vector: seeded random inserts, runs,
// deletes (some into the save buffer) and overwrites, the checker after every
// step, the bytes compared at the end.
#include <algorithm>
#include <random>

#include "buffers/buffers.h"
#include "core/core.h"
#include "data_fixture.h"

namespace {

using LineDiffTest = DataTest;

// One draw in four gives 1 to 9000, the others 1 to 40; the result is never zero.
uint32_t small_or_large(std::mt19937& rng) {
  return rng() % 4 == 0 ? 1 + rng() % 9000 : 1 + rng() % 40;
}

// Plays the same random edits on a buffer and on a plain vector. All choices come from one
// generator, so a seed repeats its session exactly, and an added or dropped draw changes
// everything after it.
void run_session(uint32_t seed, int steps) {
  SCOPED_TRACE(testing::Message() << "seed " << seed);
  std::mt19937 rng(seed);
  data_world_reset();
  Bytes model(rng() % 20000);
  for (auto& b : model) b = static_cast<uint8_t>(rng());
  BUFFER* bp = make_buffer("main", model, 100 + rng() % 5000);
  WINDOW* wp = open_window(bp);
  WINDOW* other = open_window(bp);
  Bytes saved;

  for (int step = 0; step < steps; ++step) {
    SCOPED_TRACE(testing::Message() << "step " << step);
    const uint32_t size = static_cast<uint32_t>(model.size());
    // The modulus is size + 1 so that the end of the buffer can be drawn too, and an empty model
    // does not divide by zero.
    const uint32_t at = rng() % (size + 1);
    put_cursor(wp, static_cast<address_t>(at));
    // On the other steps this window keeps the positions that earlier edits left it with.
    if (rng() % 3 == 0) {
      put_cursor(other, static_cast<address_t>(rng() % (size + 1)));
      put_top(other, static_cast<address_t>(rng() % (size + 1)));
      put_mark(other, static_cast<address_t>(rng() % (size + 1)));
    }
    // Deletion leaves the cursor where it is; the other cases move this on.
    uint32_t expected_cursor = at;
    switch (rng() % 6) {
      case 0: {
        uint32_t n = small_or_large(rng);
        uint8_t value = static_cast<uint8_t>(rng());
        ASSERT_TRUE(insert_bytes(static_cast<blocksize_t>(n), value));
        model.insert(model.begin() + at, n, value);
        expected_cursor = at + n;
        break;
      }
      case 1: {
        Bytes run(small_or_large(rng));
        for (auto& b : run) b = static_cast<uint8_t>(rng());
        ASSERT_TRUE(insert_run(run.data(), static_cast<uint32_t>(run.size())));
        model.insert(model.begin() + at, run.begin(), run.end());
        expected_cursor = at + static_cast<uint32_t>(run.size());
        break;
      }
      case 2:
      case 3: {
        uint32_t n = small_or_large(rng);
        bool to_save = rng() % 2 == 0;
        // Without a clear, successive deletes pile up in the save buffer, and `saved` grows in the
        // same order.
        if (to_save && rng() % 4 == 0) {
          ASSERT_EQ(buffer_clear(save_buffer), CMD_OK);
          saved.clear();
        }
        ASSERT_TRUE(delete_bytes(n, to_save));
        // A delete running past the end is cut: size 100, at 95, n 40 removes 5 bytes.
        uint32_t cut = std::min(n, size - at);
        if (to_save) saved.insert(saved.end(), model.begin() + at, model.begin() + at + cut);
        model.erase(model.begin() + at, model.begin() + at + cut);
        break;
      }
      default: {
        uint32_t n = small_or_large(rng);
        uint8_t value = static_cast<uint8_t>(rng());
        overwrite_bytes(n, value);
        // Overwriting never lengthens the buffer: size 10, at 8, n 5 changes two bytes and leaves
        // the cursor at 10.
        uint32_t stop = std::min(size, at + n);
        std::fill(model.begin() + at, model.begin() + stop, value);
        expected_cursor = stop;
        break;
      }
    }
    ASSERT_EQ(buffer_end_address(bp), static_cast<address_t>(model.size()));
    ASSERT_EQ(dot_address(wp), static_cast<address_t>(expected_cursor));
    ASSERT_TRUE(data_ok());
  }
  EXPECT_TRUE(bytes_of(bp) == model);
  EXPECT_TRUE(save_buffer_contents() == saved);
}

TEST_F(LineDiffTest, RandomEditsMatchAVector) {
  // A failed ASSERT only leaves run_session, so the remaining seeds still run, each in a reset
  // world.
  for (uint32_t seed : {1u, 77u, 4242u}) run_session(seed, 1500);
}

}  // namespace
