// Saving a picture as a PCX file through the template image shared with screenshots.
#include <cstring>
#include <vector>

#include "gfx/file_error.h"
#include "gfx/pcx.h"

// Saves 8-bit pixels as PCX files by building a short-lived encoded PcxImage, writing it and
// freeing it. Pictures borrow the header and palette of one template image, loaded on first use
// and kept in g_pcx_template; frames use the default header and their own palette.
PcxImage* g_pcx_template = nullptr;
const char* g_pcx_template_name = "template.pcx";

// A failed load leaves the pointer null, so the next call tries the file again.
PcxImage* gfx_pcx_template() {
  if (!g_pcx_template) g_pcx_template = pcx_load(g_pcx_template_name);
  return g_pcx_template;
}

bool gfx_save_picture(const Picture* picture, const char* path) {
  PcxImage* templ = gfx_pcx_template();
  if (!templ) return false;  // pcx_load has recorded why
  if (!picture || !picture->pixels || picture->width <= 0 || picture->height <= 0)
    return gfx_file_fail(path, "no picture to save");
  PcxImage* image =
      pcx_create(templ, PCX_FLAG_ENCODED, picture->pixels, picture->width, picture->height, templ->palette);
  if (!image) return false;
  bool ok = pcx_write(path, image);
  pcx_free(image);
  return ok;
}

bool gfx_write_frame_pcx(const char* path, const uint8_t* pixels, int pitch, int width, int height,
                         const uint8_t* palette) {
  if (!pixels || !palette || width <= 0 || height <= 0 || pitch < width) return gfx_file_fail(path, "no frame to save");
  // pcx_create takes no pitch, so the rows are first packed without gaps.
  std::vector<uint8_t> rows((size_t)width * (size_t)height);
  for (int y = 0; y < height; y++)
    memcpy(rows.data() + (size_t)y * (size_t)width, pixels + (size_t)y * (size_t)pitch, (size_t)width);
  uint8_t rgb[PCX_PALETTE_BYTES];
  for (int i = 0; i < 256; i++)
    for (int c = 0; c < 3; c++) rgb[i * 3 + c] = palette[i * 4 + c];
  // The image only borrows rgb, which must therefore outlive it.
  PcxImage* image = pcx_create(nullptr, PCX_FLAG_ENCODED, rows.data(), width, height, rgb);
  if (!image) return false;
  bool ok = pcx_write(path, image);
  pcx_free(image);
  return ok;
}
