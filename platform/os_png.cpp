// CRC-32 and PNG writing of 8-bit frames, used by the headless back end's frame log and
// captures.
#include <png.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/os_headless.h"

// Computes a table-driven CRC-32 and moves 8-bit images between memory and PNG files through
// libpng. The writer takes palette indices with a palette of four bytes an entry; the reader gives
// back either indices with such a palette or RGB triples. libpng reports errors by a long jump, so
// both PNG functions set a jump target first and release the library structures and the file
// there. The CRC is inverted on entry and on exit, so passing an earlier result as crc continues
// it over the next piece of data, and 0 starts a new one.
uint32_t os_crc32(const uint8_t* data, size_t size, uint32_t crc) {
  static uint32_t table[256];
  static bool ready = false;
  if (!ready) {
    for (uint32_t i = 0; i < 256; i++) {
      uint32_t c = i;
      // Eight shift steps per byte, lowest bit first: for i = 128 seven shifts bring the bit down
      // to 1 and the eighth leaves 0xEDB88320.
      for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[i] = c;
    }
    ready = true;
  }
  crc = ~crc;
  for (size_t i = 0; i < size; i++) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

bool os_write_png(const char* path, const uint8_t* pixels, int pitch, int width, int height,
                  const uint8_t* palette) {
  if (!path || !pixels || !palette || width <= 0 || height <= 0 || pitch < width) return false;
  FILE* f = fopen(path, "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_write_struct(&png, &info);
    fclose(f);
    return false;
  }
  // An error in any libpng call below lands here a second time, with a nonzero value.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color pal[256];
  for (int i = 0; i < 256; i++) {
    // The source palette has four bytes an entry; the fourth is not written.
    pal[i].red = palette[i * 4 + 0];
    pal[i].green = palette[i * 4 + 1];
    pal[i].blue = palette[i * 4 + 2];
  }
  png_set_PLTE(png, info, pal, 256);
  png_write_info(png, info);
  for (int y = 0; y < height; y++) png_write_row(png, pixels + (size_t)y * (size_t)pitch);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  // Buffered bytes may reach the disk only now, so a failing close counts as a failed write.
  return fclose(f) == 0;
}

namespace {
struct PngReadError {
  std::string* err;
  const char* path;
};

// libpng requires that an error handler does not return. The message is stored before the jump,
// which ends in the setjmp of os_read_png.
void png_error_handler(png_structp png, png_const_charp message) {
  PngReadError* e = static_cast<PngReadError*>(png_get_error_ptr(png));
  if (e && e->err) *e->err = std::string(e->path) + ": " + message;
  png_longjmp(png, 1);
}

void png_warning_handler(png_structp, png_const_charp) {}
}  // namespace

// Once decoding has begun, a failure can leave out partly filled, so its contents count only when
// the result is true.
bool os_read_png(const char* path, OsPngImage* out, std::string* err) {
  FILE* f = fopen(path, "rb");
  if (!f) {
    if (err) *err = std::string(path) + ": cannot open the file";
    return false;
  }
  uint8_t sig[8];
  if (fread(sig, 1, 8, f) != 8 || png_sig_cmp(sig, 0, 8) != 0) {
    if (err) *err = std::string(path) + ": not a PNG file";
    fclose(f);
    return false;
  }
  PngReadError handler{err, path};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &handler, png_error_handler, png_warning_handler);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(f);
    if (err) *err = std::string(path) + ": out of memory";
    return false;
  }
  // Everything that png_read_* can reach lives outside the jump: no destructor is skipped.
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(f);
    return false;
  }
  png_init_io(png, f);
  // The signature was already read by hand, so libpng must not expect those 8 bytes again.
  png_set_sig_bytes(png, 8);
  // Larger images fail in png_read_info, before the pixels are allocated.
  png_set_user_limits(png, 4096, 4096);
  png_read_info(png, info);
  png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  int depth = png_get_bit_depth(png, info), type = png_get_color_type(png, info);
  bool indexed = type == PNG_COLOR_TYPE_PALETTE;
  if (indexed) {
    // Unpacks 1, 2 and 4-bit indices to one per byte without scaling their values.
    if (depth < 8) png_set_packing(png);
  } else {
    if (depth == 16) png_set_strip_16(png);
    if (type & PNG_COLOR_MASK_ALPHA) png_set_strip_alpha(png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    // Scales small grey depths to the full range: a 2-bit 1 becomes 85 and 3 becomes 255.
    if (depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  }
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  size_t channels = indexed ? 1 : 3;
  // The rows below are laid out for exactly this size; a longer row would be written past its
  // place.
  if (png_get_rowbytes(png, info) != w * channels) png_error(png, "unexpected row layout");
  out->width = (int)w;
  out->height = (int)h;
  out->pixels.assign((size_t)w * h * channels, 0);
  rows.resize(h);
  for (png_uint_32 y = 0; y < h; y++) rows[y] = out->pixels.data() + (size_t)y * w * channels;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  memset(out->palette, 0, sizeof out->palette);
  out->palette_count = 0;
  if (indexed) {
    png_colorp pal;
    int n = 0;
    if (png_get_PLTE(png, info, &pal, &n) & PNG_INFO_PLTE) {
      for (int i = 0; i < n && i < 256; i++) {
        out->palette[i * 4 + 0] = pal[i].red;
        out->palette[i * 4 + 1] = pal[i].green;
        out->palette[i * 4 + 2] = pal[i].blue;
      }
      out->palette_count = n;
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  fclose(f);
  return true;
}
