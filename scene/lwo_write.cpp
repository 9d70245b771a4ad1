// The LWOB writer.
#include "scene/lwo_write.h"

#include <cstring>

#include "res/file.h"

// Builds the file in memory from the inside out: a chunk's payload is collected first because its
// length is written before it, and the finished body is wrapped in FORM last. Numbers are stored
// with the highest byte first. The sub-chunk makers fill their data with the same put helpers that
// lwo_write uses for its payloads.
void lwo_put16(std::vector<uint8_t>* out, uint16_t v) {
  out->push_back(uint8_t(v >> 8));
  out->push_back(uint8_t(v));
}
void lwo_put32(std::vector<uint8_t>* out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out->push_back(uint8_t(v >> s));
}
void lwo_putf(std::vector<uint8_t>* out, float v) {
  uint32_t bits;
  // The bit pattern is copied, not the value converted: 1.0 becomes the bytes 3F 80 00 00.
  memcpy(&bits, &v, sizeof bits);
  lwo_put32(out, bits);
}
void lwo_put_text(std::vector<uint8_t>* out, const std::string& text) {
  out->insert(out->end(), text.begin(), text.end());
  out->push_back(0);
  // The test is on the whole buffer, so the text must start at an even offset. "hull" with its NUL
  // takes 5 bytes and gets a sixth; "sky" takes 4 and gets none.
  if (out->size() & 1) out->push_back(0);
}

LwoSubChunk lwo_sub_u16(const char* id, uint16_t v) {
  LwoSubChunk s{};
  // The id must have at least four characters; the fifth byte stays 0 from the initialisation and
  // ends the string.
  memcpy(s.id, id, 4);
  lwo_put16(&s.data, v);
  return s;
}
LwoSubChunk lwo_sub_floats(const char* id, std::initializer_list<float> values) {
  LwoSubChunk s{};
  memcpy(s.id, id, 4);
  for (float v : values) lwo_putf(&s.data, v);
  return s;
}
LwoSubChunk lwo_sub_text(const char* id, const std::string& text) {
  LwoSubChunk s{};
  memcpy(s.id, id, 4);
  lwo_put_text(&s.data, text);
  return s;
}
LwoSubChunk lwo_sub_colour(uint8_t r, uint8_t g, uint8_t b) {
  LwoSubChunk s{};
  memcpy(s.id, "COLR", 4);
  s.data = {r, g, b, 0};
  return s;
}

namespace {
void chunk(std::vector<uint8_t>* out, const char* id, const std::vector<uint8_t>& data) {
  out->insert(out->end(), id, id + 4);
  // The length leaves out the 8 header bytes, and no padding is added, so callers pass payloads of
  // even length.
  lwo_put32(out, uint32_t(data.size()));
  out->insert(out->end(), data.begin(), data.end());
}
}  // namespace

std::vector<uint8_t> lwo_write(const LwoObjectDesc& object) {
  std::vector<uint8_t> body = {'L', 'W', 'O', 'B'};
  std::vector<uint8_t> data;
  for (float v : object.points) lwo_putf(&data, v);
  chunk(&body, "PNTS", data);
  data.clear();
  for (const LwoSurfaceDesc& s : object.surfaces) lwo_put_text(&data, s.name);
  chunk(&body, "SRFS", data);
  data.clear();
  for (const LwoPolygonDesc& p : object.polygons) {
    lwo_put16(&data, uint16_t(p.points.size()));
    for (uint16_t i : p.points) lwo_put16(&data, i);
    lwo_put16(&data, uint16_t(p.surface));
  }
  if (!object.polygons.empty()) chunk(&body, "POLS", data);  // a file of points alone has none
  for (const LwoSurfaceDesc& s : object.surfaces) {
    data.clear();
    lwo_put_text(&data, s.name);
    for (const LwoSubChunk& sub : s.subs) {
      data.insert(data.end(), sub.id, sub.id + 4);
      // Padding a copy leaves the caller's description unchanged, and the stored length includes
      // the pad: 3 data bytes are written as length 4.
      std::vector<uint8_t> d = sub.data;
      if (d.size() & 1) d.push_back(0);
      lwo_put16(&data, uint16_t(d.size()));
      data.insert(data.end(), d.begin(), d.end());
    }
    chunk(&body, "SURF", data);
  }
  std::vector<uint8_t> out;
  chunk(&out, "FORM", body);
  return out;
}

bool lwo_write_file(const std::string& host_path, const LwoObjectDesc& object) {
  const std::vector<uint8_t> bytes = lwo_write(object);
  return file_write_replace(host_path.c_str(), bytes.data(), bytes.size());
}
