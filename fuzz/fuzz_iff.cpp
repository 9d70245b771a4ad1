// IFF pictures and colour maps.
#include <cstdlib>
#include <cstring>
#include <new>

#include "fuzz/fuzz_support.h"
#include "gfx/iff.h"

// Asks for the picture's size, then loads it into a block of exactly that size, aborting if a
// successful load reports more bytes used. The same file is then loaded into a small fixed block
// and read as a colour map, whatever the first load returned.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* path = fuzz_write_file("input.iff", data, size);
  const int32_t need = iff_picture_size(path);
  if (need > 0) {
    auto* block = new (std::align_val_t(alignof(Picture))) uint8_t[size_t(need)];
    memset(block, 0, sizeof(Picture));
    int32_t used = 0;
    if (iff_load_picture(path, block, need, &used) && used > need) abort();
    ::operator delete[](block, std::align_val_t(alignof(Picture)));
  }
  // A block smaller than most pictures.
  alignas(Picture) static uint8_t small[sizeof(Picture) + 200];
  iff_load_picture(path, small, int32_t(sizeof small), nullptr);
  Palette palette = {};
  iff_load_palette(path, &palette, int32_t(sizeof palette), nullptr);
  return 0;
}
