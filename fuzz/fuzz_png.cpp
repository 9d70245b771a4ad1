// PNG pictures.
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/os_headless.h"

// An image read successfully must hold one byte per pixel with a palette, three without: 4 by 2
// pixels need exactly 8 or 24 bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* path = fuzz_write_file("input.png", data, size);
  OsPngImage image;
  std::string err;
  if (os_read_png(path, &image, &err)) {
    const size_t per_pixel = image.palette_count > 0 ? 1 : 3;
    if (image.pixels.size() != size_t(image.width) * size_t(image.height) * per_pixel) abort();
  }
  return 0;
}
