// format_units over every layout, display and pattern alike, in both byte
// orders: it must stay inside the 132-character row and leave nothing in it
// but printable characters.
//
// Input: a layout selector, a byte-order byte, a count byte, then the bytes.
#include <cstdint>
#include <cstring>
#include <vector>

#include "display/display.h"
#include "fuzz_setup.h"

namespace {

std::vector<const ROWLAYOUT*> all_layouts() {
  std::vector<const ROWLAYOUT*> v;
  const int types[] = {ASCII, EBCDIC, OCTAL, DECIMAL, HEX, BINARY, FLOAT};
  const int sizes[] = {SIZE_BYTE, SIZE_WORD, SIZE_DWORD, SIZE_QWORD};
  for (int t : types)
    for (int s : sizes)
      if (const ROWLAYOUT* lp = display_layout(t, s)) {
        v.push_back(lp);
        v.push_back(lp->r_twin);
      }
  v.push_back(text_layout());
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_setup();
  static const std::vector<const ROWLAYOUT*> layouts = all_layouts();
  fuzz_require(layouts.size() == 31, "31 layouts, each display layout with its twin");
  if (size < 3) return 0;
  const ROWLAYOUT* layout = layouts[data[0] % layouts.size()];
  fuzz_require(layout != nullptr, "every display layout has a pattern twin");
  int order = data[1] & 1;
  // Callers pass at most a row's worth (r_bytes) of bytes.
  int count = data[2] % (layout->r_bytes + 1);
  std::vector<uint8_t> bytes(data + 3, data + size);
  bytes.resize(size_t(layout->r_bytes), 0);  // a short row is zero-filled, as gather_row_bytes does

  // Exactly a row, so that a write past it is caught.
  char* text = new char[ROW_WIDTH];
  std::memset(text, ' ', ROW_WIDTH);
  format_units(bytes.data(), count, text, layout, order);
  for (int i = 0; i < ROW_WIDTH; ++i)
    fuzz_require(static_cast<unsigned char>(text[i]) >= 0x20 && static_cast<unsigned char>(text[i]) <= 0x7E,
                 "every character of the row is printable");
  if (count == 0)
    for (int i = 0; i < ROW_WIDTH; ++i) fuzz_require(text[i] == ' ', "no units, no text");
  delete[] text;
  return 0;
}
