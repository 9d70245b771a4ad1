// Font files in both layouts. A loaded font's glyphs must lie inside its block.
#include <cstdlib>
#include <new>

#include "fuzz/fuzz_support.h"
#include "gfx/fontfile.h"

namespace {
// Checks run in an order that keeps each read inside the block: a glyph pointer must leave room
// for a whole Picture before its fields are read. The pixel area is computed in 64 bits because
// two large int32 sides would overflow, and a glyph of zero area may have any pixel pointer.
void check_glyphs(const uint8_t* block, int32_t size) {
  const Font* font = reinterpret_cast<const Font*>(block);
  for (int32_t code = 0; code < FONT_CODES; code++) {
    const Picture* g = font->glyphs[code];
    if (!g) continue;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(g);
    if (p < block || p + sizeof(Picture) > block + size) abort();
    if (g->width < 0 || g->height < 0) abort();
    const int64_t bytes = int64_t(g->width) * g->height;
    if (bytes > 0 && (g->pixels < block || g->pixels + bytes > block + size)) abort();
  }
}

void load(const char* path, int32_t (*size_of)(const char*), void* (*loader)(const char*, void*, int32_t, int32_t*)) {
  const int32_t need = size_of(path);
  if (need <= 0) return;
  // The block has exactly the size the first pass reported, so a loader writing one byte more
  // leaves the allocation.
  auto* block = new (std::align_val_t(alignof(Font))) uint8_t[size_t(need)];
  int32_t used = 0;
  if (loader(path, block, need, &used)) {
    if (used > need) abort();
    check_glyphs(block, need);
  }
  ::operator delete[](block, std::align_val_t(alignof(Font)));
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* path = fuzz_write_file("input.fnt", data, size);
  load(path, font_file_size, font_load);
  load(path, font_image_file_size, font_load_image);
  return 0;
}
