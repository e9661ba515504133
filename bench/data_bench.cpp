// The byte operations on a large buffer: a 256 MiB buffer of 4096-byte
// blocks (as a file is read), edited at its start.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "buffers/buffers.h"
#include "data/data.h"
#include "display/display.h"
#include "windows/window.h"

namespace {

// Times inserting and deleting runs of bytes at address 0. The editing calls take no window
// argument, so the world built on first use is installed in the global current window and buffer.
// Every benchmark shares that world, so each iteration has to bring the buffer back to its old
// size. Inserts are undone, and deletes prepared, while the timer is paused.
constexpr uint32_t BLOCK = 4096;
constexpr uint32_t BIG = 256u << 20;
constexpr uint32_t MIB = 1u << 20;

// The vector only grows, and a larger request refills it with the same pattern, so it may hold
// more than n bytes. A pointer from data() lasts until a larger request reallocates it.
const std::vector<uint8_t>& run_bytes(uint32_t n) {
  static std::vector<uint8_t> bytes;
  if (bytes.size() < n) {
    bytes.resize(n);
    for (uint32_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
  }
  return bytes;
}

// One buffer of BIG bytes in one window, built once for all benchmarks.
WINDOW* big_world() {
  static WINDOW* wp = nullptr;
  if (wp != nullptr) return wp;
  list_buffer = buffer_create("");
  BUFFER* bp = find_buffer("main", true);
  save_buffer_init();
  for (uint32_t at = 0; at < BIG; at += BLOCK) {
    LINE* lp = line_alloc(BLOCK);
    // memset keeps the low 8 bits of the block number, so neighbouring blocks differ and block 256
    // is filled with 0 again.
    memset(lp->l_data, static_cast<int>(at / BLOCK), BLOCK);
    lp->l_used = BLOCK;
    buffer_append_block(bp, lp);
  }
  wp = new WINDOW{};
  wp->w_buffer = bp;
  wp->w_layout = hex_byte_layout();
  wp->w_rows = 22;
  // Set after the blocks are appended, so that l_next is the first data block.
  wp->w_top_line = wp->w_dot_line = bp->b_header->l_next;
  bp->b_windows = 1;
  window_list = current_window = wp;
  current_buffer = bp;
  return wp;
}

void cursor_to_start(WINDOW* wp) {
  wp->w_dot_line = wp->w_top_line = wp->w_buffer->b_header->l_next;
  wp->w_dot_offset = wp->w_top_offset = 0;
}

void set_layout(WINDOW* wp, int size) {
  wp->w_layout = display_layout(HEX, size);
  wp->w_shift = 0;
}

void BM_InsertRunAtStart(benchmark::State& state) {
  WINDOW* wp = big_world();
  set_layout(wp, static_cast<int>(state.range(1)));
  const uint32_t n = static_cast<uint32_t>(state.range(0));
  const uint8_t* bytes = run_bytes(n).data();
  for (auto _ : state) {
    cursor_to_start(wp);
    if (!insert_run(bytes, n)) state.SkipWithError("insert_run failed");
    state.PauseTiming();
    // The delete starts at the cursor, so the cursor must be back in front of the run just
    // inserted.
    cursor_to_start(wp);
    delete_bytes(n, false);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * n);
  // The window outlives this benchmark, and the others use its layout as they find it.
  set_layout(wp, SIZE_BYTE);
}
BENCHMARK(BM_InsertRunAtStart)
    ->Args({MIB, SIZE_BYTE})
    ->Args({MIB, SIZE_WORD})
    ->Unit(benchmark::kMillisecond);

// The same bytes one insert_bytes(1, b) at a time: every byte re-addresses
// all 65,536 later blocks. A small run, to show the cost per byte.
void BM_InsertByteByByteAtStart(benchmark::State& state) {
  WINDOW* wp = big_world();
  const uint32_t n = static_cast<uint32_t>(state.range(0));
  const uint8_t* bytes = run_bytes(n).data();
  for (auto _ : state) {
    cursor_to_start(wp);
    for (uint32_t i = 0; i < n; ++i) insert_bytes(1, bytes[i]);
    state.PauseTiming();
    cursor_to_start(wp);
    delete_bytes(n, false);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * n);
}
BENCHMARK(BM_InsertByteByByteAtStart)->Arg(1024)->Unit(benchmark::kMillisecond);

void BM_DeleteAtStart(benchmark::State& state) {
  WINDOW* wp = big_world();
  const uint32_t n = static_cast<uint32_t>(state.range(0));
  const bool to_save = state.range(1) != 0;
  const uint8_t* bytes = run_bytes(n).data();
  for (auto _ : state) {
    state.PauseTiming();
    cursor_to_start(wp);
    insert_run(bytes, n);
    cursor_to_start(wp);
    // Each timed delete starts with an empty save buffer, whatever the previous iteration left
    // there.
    buffer_clear(save_buffer);
    state.ResumeTiming();
    if (!delete_bytes(n, to_save)) state.SkipWithError("delete_bytes failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * n);
}
BENCHMARK(BM_DeleteAtStart)->Args({MIB, 0})->Args({MIB, 1})->Unit(benchmark::kMillisecond);

}  // namespace
