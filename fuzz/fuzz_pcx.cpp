// PCX pictures through every reader: the image loader, the resource table's picture and
// palette loaders, the bounded reader and the glow images of the shade tables.
#include <cstdio>
#include <cstdlib>
#include <new>

#include "fuzz/fuzz_support.h"
#include "gfx/pcx.h"
#include "gfx/shade.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool begun = false;
  static char glow_dir[600];
  if (!begun) {
    g_pcx_log = 0;
    snprintf(glow_dir, sizeof glow_dir, "%s/", fuzz_dir());
    g_shade_image_dir = glow_dir;
    begun = true;
  }
  const char* path = fuzz_write_file("input.pcx", data, size);
  if (PcxImage* image = pcx_load(path)) pcx_free(image);

  const int32_t need = pcx_picture_size(path);
  if (need > 0) {
    auto* block = new (std::align_val_t(alignof(Picture))) uint8_t[size_t(need)];
    int32_t used = 0;
    if (pcx_load_picture(path, block, need, &used) && used > need) abort();
    ::operator delete[](block, std::align_val_t(alignof(Picture)));
  }
  Palette palette = {};
  pcx_load_palette(path, &palette, int32_t(sizeof palette), nullptr);
  Picture picture = {};
  static uint8_t pixels[48 * 48];
  pcx_read(path, &picture, &palette, pixels, int32_t(sizeof pixels));

  fuzz_write_file("glow0.pcx", data, size);
  static uint8_t glow[SHADE_IMAGE_BYTES];
  shade_load_image(glow, 0);
  return 0;
}
