// Pixel buffer files (either encoding).
#include "fuzz/fuzz_r3d_common.h"
#include "fuzz/fuzz_support.h"
#include "r3d/core/r3d_pixfile.h"

// Needs only the library's core, without the 3D module. Up to eight buffers are loaded, and each
// non-null one is freed before returning.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_r3d_begin(false);
  const char* path = fuzz_write_file("input.pix", data, size);
  PixelBuffer* buffers[8] = {};
  const int32_t n = r3d_pix_load_many(path, buffers, 8);
  for (int32_t i = 0; i < n; i++)
    if (buffers[i]) r3d_pix_free(buffers[i]);
  return 0;
}
