// Small in-memory pictures for the raster tests. Each owns exactly width x height bytes,
// so that the sanitizer build catches any write outside a picture.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "gfx/picture.h"

struct TestPicture {
  std::vector<uint8_t> bytes;
  Picture pic{};

  TestPicture(int width, int height, uint8_t fill = 0, int hot_x = 0, int hot_y = 0)
      : bytes((size_t)(width * height), fill) {
    pic.pixels = bytes.data();
    pic.width = (int16_t)width;
    pic.height = (int16_t)height;
    pic.hot_x = (int16_t)hot_x;
    pic.hot_y = (int16_t)hot_y;
  }
  // A picture with the given rows of pixels, top first.
  TestPicture(int width, std::initializer_list<int> values) : TestPicture(width, (int)values.size() / width) {
    size_t i = 0;
    for (int v : values) bytes[i++] = (uint8_t)v;
  }
  TestPicture(const TestPicture&) = delete;
  TestPicture& operator=(const TestPicture&) = delete;

  uint8_t at(int x, int y) const { return bytes[(size_t)(y * pic.width + x)]; }
  std::vector<int> values() const { return std::vector<int>(bytes.begin(), bytes.end()); }
};

// The expected pixels of a picture, row by row.
inline std::vector<int> grid(std::initializer_list<int> values) { return std::vector<int>(values); }

// The pixels as text, one line a row, for readable failure messages.
inline std::string dump(const TestPicture& p) {
  std::string s = "\n";
  for (int y = 0; y < p.pic.height; y++) {
    for (int x = 0; x < p.pic.width; x++) s += std::to_string(p.at(x, y)) + (x + 1 < p.pic.width ? " " : "");
    s += "\n";
  }
  return s;
}
