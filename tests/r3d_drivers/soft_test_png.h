// A test-only look at frames: with STARWAKE_DUMP_DIR set, frames are written there as PNG
// files (uncompressed deflate blocks), 8-bit index frames as grey (non-zero indices
// stretched over 60..255 for contrast), 15-bit and 5-6-5 frames in colour, each pixel as a 4 x 4 block for a look.
// Nothing is written without the variable.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/r3d_drivers/soft_test_util.h"

namespace soft_test {

// Builds a complete PNG in memory and saves it in one go, with no image library. dump_frame
// expands the pixels into RGB scanlines, wraps those in a zlib stream of stored blocks, and passes
// each part to png_chunk, which frames it using png_put32 and the shared crc32. The order of the
// chunks is fixed: header, data, end.
inline void png_put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

inline void png_chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  png_put32(out, uint32_t(data.size()));
  std::vector<uint8_t> body(type, type + 4);
  // The CRC covers the type and the data but not the length, so both are joined in one run first.
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  png_put32(out, crc32(body.data(), body.size()));
}

// Writes the buffer as <STARWAKE_DUMP_DIR>/<name>.png.
inline void dump_frame(const PixelBuffer* b, const char* name) {
  const char* dir = std::getenv("STARWAKE_DUMP_DIR");
  if (!dir) return;
  const bool wide = b->type == R3D_PIXEL_RGB555 || b->type == R3D_PIXEL_RGB565;
  const bool six = b->type == R3D_PIXEL_RGB565;  // 5-6-5
  constexpr int ZOOM = 4;
  // Starting values are inverted so the first non-zero index sets both; an all-zero frame never
  // uses them.
  int lo = 255, hi = 1;
  if (!wide)
    for (int y = 0; y < b->height; y++)
      for (int x = 0; x < b->width; x++)
        if (const int v = b->pixels[intptr_t(b->base_y + y) * b->row_bytes + b->base_x + x]) {
          lo = v < lo ? v : lo;
          hi = v > hi ? v : hi;
        }
  std::vector<uint8_t> raw;
  for (int yz = 0; yz < b->height * ZOOM; yz++) {
    const int y = yz / ZOOM;
    raw.push_back(0);  // no filter
    const uint8_t* row = b->pixels + intptr_t(b->base_y + y) * b->row_bytes;
    for (int xz = 0; xz < b->width * ZOOM; xz++) {
      const int x = xz / ZOOM;
      if (wide) {
        const uint16_t p = uint16_t(row[(b->base_x + x) * 2] | (row[(b->base_x + x) * 2 + 1] << 8));
        if (six) {
          // Scales each field to the full byte: 31 gives 255, 16 gives 131.
          raw.push_back(uint8_t(((p >> 11) & 31) * 255 / 31));
          raw.push_back(uint8_t(((p >> 5) & 63) * 255 / 63));
        } else {
          raw.push_back(uint8_t(((p >> 10) & 31) * 255 / 31));
          raw.push_back(uint8_t(((p >> 5) & 31) * 255 / 31));
        }
        raw.push_back(uint8_t((p & 31) * 255 / 31));
      } else {
        const int i = row[b->base_x + x];
        // With lo 10 and hi 20, index 15 becomes 60 + 5 * 195 / 10 = 157. A single non-zero value
        // would divide by zero, so it becomes 255.
        const int v = i == 0 ? 0 : (hi > lo ? 60 + (i - lo) * 195 / (hi - lo) : 255);
        for (int k = 0; k < 3; k++) raw.push_back(uint8_t(v));
      }
    }
  }
  std::vector<uint8_t> z = {0x78, 0x01};
  uint32_t a = 1, bsum = 0;
  for (uint8_t c : raw) a = (a + c) % 65521, bsum = (bsum + a) % 65521;
  // A stored block holds at most 65535 bytes: a 64 x 48 frame gives 147648 bytes, split 65535,
  // 65535 and 16578.
  for (size_t at = 0; at < raw.size() || at == 0;) {
    const size_t n = raw.size() - at > 65535 ? 65535 : raw.size() - at;
    z.push_back(at + n == raw.size() ? 1 : 0);
    z.push_back(uint8_t(n)), z.push_back(uint8_t(n >> 8));
    // The format requires the length's complement after it, low byte first.
    z.push_back(uint8_t(~n)), z.push_back(uint8_t(~n >> 8));
    z.insert(z.end(), raw.begin() + long(at), raw.begin() + long(at + n));
    at += n;
    if (n == 0) break;
  }
  // The zlib stream ends with the Adler-32 of the uncompressed bytes, high byte first.
  png_put32(z, (bsum << 16) | a);
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  png_put32(header, uint32_t(b->width * ZOOM)), png_put32(header, uint32_t(b->height * ZOOM));
  // Eight bits per channel, truecolour, which is why grey pixels are also pushed three times.
  header.insert(header.end(), {8, 2, 0, 0, 0});
  png_chunk(png, "IHDR", header);
  png_chunk(png, "IDAT", z);
  png_chunk(png, "IEND", {});
  const std::string path = std::string(dir) + "/" + name + ".png";
  // The directory must already exist; if opening fails, the frame is skipped silently.
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(png.data(), 1, png.size(), f);
    std::fclose(f);
  }
}

}  // namespace soft_test
