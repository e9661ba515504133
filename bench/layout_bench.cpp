// Cursor walks over a large buffer and formatting a screenful of rows.
#include <benchmark/benchmark.h>

#include <cstring>

#include "data/data.h"
#include "display/display.h"
#include "windows/window.h"

namespace {

// Times move_pos over a 256 MiB buffer and format_row over one screen of each display layout. Each
// benchmark makes its own local window on a buffer that is built once and never edited, so only
// the cursor needs resetting between iterations. Formatting goes through the global screen
// pointer, which is pointed at private rows for the run and put back afterwards.
constexpr uint32_t BLOCK = 4096;

// A buffer of `bytes` bytes in full 4096-byte blocks, as a file is read.
BUFFER* block_buffer(uint32_t bytes) {
  BUFFER* bp = buffer_create("bench");
  for (uint32_t at = 0; at < bytes; at += BLOCK) {
    LINE* lp = line_alloc(BLOCK);
    // Every block starts at a multiple of 256, so each holds 0 to 255 sixteen times over. Sizes
    // round up to whole blocks: 5000 bytes would give two blocks, 8192 bytes.
    for (uint32_t i = 0; i < BLOCK; ++i) lp->l_data[i] = static_cast<uint8_t>(at + i);
    lp->l_used = BLOCK;
    buffer_append_block(bp, lp);
  }
  return bp;
}

WINDOW window_on(BUFFER* bp, const ROWLAYOUT* layout, int rows) {
  WINDOW w{};
  w.w_buffer = bp;
  w.w_layout = layout;
  // The field is 8 bits wide, so rows must not exceed 127.
  w.w_rows = static_cast<int8_t>(rows);
  w.w_top_line = w.w_dot_line = bp->b_header->l_next;
  return w;
}

BUFFER* big_buffer() {
  // Built on the first call, which both callers make before their timed loop.
  static BUFFER* bp = block_buffer(256u << 20);  // 256 MiB, 65536 blocks
  return bp;
}

// The whole buffer in one aligned, absolute move, as move-to-end does.
void BM_MovePosStartToEnd(benchmark::State& state) {
  BUFFER* bp = big_buffer();
  WINDOW w = window_on(bp, hex_byte_layout(), 22);
  const address_t end = buffer_end_address(bp);
  for (auto _ : state) {
    w.w_dot_line = bp->b_header->l_next;
    w.w_dot_offset = 0;
    benchmark::DoNotOptimize(move_pos(&w, end, MOVE_CURSOR | MOVE_ALIGNED | MOVE_ABSOLUTE));
  }
  // The header's l_prev is the last block; a move that stopped early would otherwise pass for a
  // fast one.
  if (w.w_dot_line != bp->b_header->l_prev) state.SkipWithError("did not reach the last block");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * end);
}
BENCHMARK(BM_MovePosStartToEnd)->Unit(benchmark::kMicrosecond);

// One-byte unaligned steps, as search and compare take them.
void BM_MovePosByteSteps(benchmark::State& state) {
  BUFFER* bp = big_buffer();
  WINDOW w = window_on(bp, hex_byte_layout(), 22);
  // 1,048,576 steps cross 256 of the 65,536 blocks, so the walk never comes near the end of the
  // buffer.
  constexpr int STEPS = 1 << 20;
  for (auto _ : state) {
    w.w_dot_line = bp->b_header->l_next;
    w.w_dot_offset = 0;
    for (int i = 0; i < STEPS; ++i)
      benchmark::DoNotOptimize(move_pos(&w, 1, MOVE_CURSOR | MOVE_UNALIGNED | MOVE_RELATIVE));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * STEPS);
}
BENCHMARK(BM_MovePosByteSteps)->Unit(benchmark::kMicrosecond);

struct NamedLayout {
  int type;
  int size;
  const char* name;
};

// The benchmark argument is an index into this table, and the registered range follows its size:
// 16 entries give arguments 0 to 15.
constexpr NamedLayout screen_layouts[] = {
    {ASCII, SIZE_BYTE, "ascii"},      {EBCDIC, SIZE_BYTE, "ebcdic"},    {OCTAL, SIZE_BYTE, "octal-byte"},
    {OCTAL, SIZE_WORD, "octal-word"}, {OCTAL, SIZE_DWORD, "octal-dword"}, {DECIMAL, SIZE_BYTE, "decimal-byte"},
    {DECIMAL, SIZE_WORD, "decimal-word"}, {DECIMAL, SIZE_DWORD, "decimal-dword"}, {FLOAT, SIZE_QWORD, "float"},
    {HEX, SIZE_BYTE, "hex-byte"},     {HEX, SIZE_WORD, "hex-word"},     {HEX, SIZE_DWORD, "hex-dword"},
    {BINARY, SIZE_BYTE, "binary-byte"}, {BINARY, SIZE_WORD, "binary-word"}, {BINARY, SIZE_DWORD, "binary-dword"},
    {TEXT, SIZE_BYTE, "text"},
};

// The 22 data rows of a 24-row screen, top in the middle of a 64 KiB buffer.
void BM_FormatRowScreen(benchmark::State& state) {
  constexpr int ROWS = 22;
  static VIDEO rows[ROWS];
  static VIDEO* row_pointers[ROWS];
  for (int r = 0; r < ROWS; ++r) row_pointers[r] = &rows[r];
  VIDEO** saved_screen = vscreen;
  // Only ROWS pointers stand behind vscreen now, so vt_row must stay below 22 until the old screen
  // is restored.
  vscreen = row_pointers;

  static BUFFER* bp = block_buffer(64u << 10);
  const NamedLayout& named = screen_layouts[state.range(0)];
  WINDOW w = window_on(bp, display_layout(named.type, named.size), ROWS);
  // Address 30000 lies in block 7, at offset 1328 (30000 - 7 * 4096), before any alignment.
  move_pos(&w, 30000, MOVE_TOP | MOVE_ALIGNED | MOVE_ABSOLUTE);
  state.SetLabel(named.name);

  for (auto _ : state) {
    for (int r = 0; r < ROWS; ++r) {
      // The output position is global, so each row sets its own line and starts again at column 0.
      vt_row = r;
      vt_col = 0;
      benchmark::DoNotOptimize(format_row(&w, r));
    }
    // Makes the compiler treat the cells written to memory as used; DoNotOptimize covers only the
    // value format_row returns.
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * ROWS);
  vscreen = saved_screen;
}
BENCHMARK(BM_FormatRowScreen)->DenseRange(0, static_cast<int>(std::size(screen_layouts)) - 1)->Unit(benchmark::kMicrosecond);

}  // namespace
