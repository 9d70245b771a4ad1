// Raw 768-byte palette files.
#include "fuzz/fuzz_support.h"
#include "gfx/pcx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* path = fuzz_write_file("input.pal", data, size);
  static uint8_t buffer[PALETTE_BYTES];
  palette_load_raw(path, buffer, int32_t(sizeof buffer), nullptr);
  palette_load_raw(path, buffer, PAL_RAW_BYTES - 1, nullptr);  // a block too small for it
  return 0;
}
