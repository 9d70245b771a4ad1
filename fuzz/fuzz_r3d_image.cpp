// The 3D library's own parser of driver images.
#include "fuzz/fuzz_r3d_common.h"
#include "fuzz/fuzz_support.h"
#include "r3d/core/r3d_image.h"

// Looks up exports by name, index and ordinal only in an image that loaded, then drops the
// reference the load gave, so images do not pile up.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_r3d_begin(false);
  const char* path = fuzz_write_file("input.dll", data, size);
  if (Image* image = r3d_image_load_pe(path)) {
    r3d_image_lookup_name(image, "DriverEntry", 0);
    r3d_image_export_index(image, "_DriverEntry@4", 3);
    r3d_image_lookup_ordinal(image, 1);
    r3d_image_dereference(image);
  }
  return 0;
}
