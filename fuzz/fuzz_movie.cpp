// Movie files: opened through the movie library, every frame (up to a bound) decoded into
// destinations that overhang each edge of their buffer, with and without a palette to
// remap to, then back to the first frame and closed.
#include <cstdlib>
#include <cstring>

#include "audio/movie.h"
#include "fuzz/fuzz_support.h"

namespace {
constexpr int32_t W = 64, H = 48, GUARD = 64;
uint8_t s_buffer[GUARD + W * H + GUARD];
Palette s_palette;

struct Place {
  int32_t left, top;
};
constexpr Place k_places[] = {{0, 0}, {-7, -5}, {W - 9, H - 3}, {-1000, 3}, {5, 1000}};
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  for (int i = 0; i < 256; i++) s_palette.entries[i] = PaletteEntry{uint8_t(i), uint8_t(255 - i), uint8_t(i * 7), 0};
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MovieHandle* h = mlib_open(fuzz_write_file("input.mkv", data, size));
  if (!h) return 0;
  if (h->width < 0 || h->height < 0) abort();
  memset(s_buffer, 0xAB, sizeof s_buffer);
  for (int32_t i = 0; i < 40; i++) {
    const Place& p = k_places[i % (sizeof k_places / sizeof k_places[0])];
    mlib_color_remap(h, i & 1 ? &s_palette : nullptr);
    mlib_to_buffer(h, p.left, p.top, W, H, s_buffer + GUARD);
    mlib_do_frame(h);
    if (!mlib_next_frame(h)) break;
  }
  // Nothing lands outside the destination buffer.
  for (int32_t i = 0; i < GUARD; i++)
    if (s_buffer[i] != 0xAB || s_buffer[GUARD + W * H + i] != 0xAB) abort();
  mlib_goto(h, 1);
  mlib_do_frame(h);
  mlib_close(h);
  return 0;
}
