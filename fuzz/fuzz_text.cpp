// Text files and the sequence text file of the stroke font.
#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "gfx/textfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* path = fuzz_write_file("input.txt", data, size);
  static char text[1 << 16];
  const int32_t need = file_size_plus_one(path);
  if (need > 0 && need <= int32_t(sizeof text)) {
    int32_t got = -1;
    if (file_load_whole(path, text, need, &got) && (got != int32_t(size) || text[got] != 0)) abort();
  }
  file_load_whole(path, text, 8, nullptr);  // a buffer too small for most

  alignas(uint8_t*) static uint8_t block[SEQTAB_BLOCK_BYTES];
  if (seqtab_load(path, block, int32_t(sizeof block), nullptr)) {
    // Every glyph string lies inside the block and ends there.
    for (int32_t code = 0; code < SEQTAB_CODES; code++) {
      const uint8_t* s = seqtab_glyphs(block)[code];
      if (s < block + SEQTAB_STRINGS_OFFSET || s >= block + sizeof block) abort();
      if (!memchr(s, 0, size_t(block + sizeof block - s))) abort();
    }
  }
  return 0;
}
