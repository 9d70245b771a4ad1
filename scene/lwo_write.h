// The LWOB writer of the content tool and the tests: an object from points, polygons and
// surfaces into the bytes of a file the import reads (every chunk and sub-chunk of even
// length, so that standard IFF readers agree with the import's unpadded walk).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct LwoSubChunk {
  char id[5];  // e.g. "COLR"
  std::vector<uint8_t> data;
};
struct LwoSurfaceDesc {
  std::string name;
  std::vector<LwoSubChunk> subs;
};
struct LwoPolygonDesc {
  std::vector<uint16_t> points;  // listed clockwise seen from the visible side
  int16_t surface;               // 1-based
};
struct LwoObjectDesc {
  std::vector<float> points;             // x, y, z each
  std::vector<LwoPolygonDesc> polygons;  // none: no POLS chunk
  std::vector<LwoSurfaceDesc> surfaces;  // SRFS order; each also gets a SURF chunk
};

void lwo_put16(std::vector<uint8_t>* out, uint16_t v);
void lwo_put32(std::vector<uint8_t>* out, uint32_t v);
void lwo_putf(std::vector<uint8_t>* out, float v);
// A NUL-terminated text padded to an even length.
void lwo_put_text(std::vector<uint8_t>* out, const std::string& text);

LwoSubChunk lwo_sub_u16(const char* id, uint16_t v);
LwoSubChunk lwo_sub_floats(const char* id, std::initializer_list<float> values);
LwoSubChunk lwo_sub_text(const char* id, const std::string& text);
LwoSubChunk lwo_sub_colour(uint8_t r, uint8_t g, uint8_t b);

std::vector<uint8_t> lwo_write(const LwoObjectDesc& object);
// Writes through a temporary file renamed over the old one; false when that fails.
bool lwo_write_file(const std::string& host_path, const LwoObjectDesc& object);
