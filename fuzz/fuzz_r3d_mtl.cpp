// Material files (either encoding).
#include "fuzz/fuzz_r3d_common.h"
#include "fuzz/fuzz_support.h"
#include "r3d/scene/r3d_file3d.h"

// Loads up to eight materials from one file and frees each non-null one, since the array starts
// out null and a slot may stay so.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_r3d_begin(true);
  const char* path = fuzz_write_file("input.mtl", data, size);
  Material* materials[8] = {};
  const int32_t n = r3d_mtl_load_many(path, materials, 8);
  for (int32_t i = 0; i < n; i++)
    if (materials[i]) r3d_mtl_free(materials[i]);
  return 0;
}
