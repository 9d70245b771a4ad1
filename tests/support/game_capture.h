// What the end-to-end tests read back from a headless run of the game: text files (logs,
// digests, standard error) whole or as lines, and 640 x 480 captures read with the game's
// own PCX reader, with counts of a region's lit pixels and of its pixels in one colour or
// one palette family. Header-only: the suites that use it link the picture code.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "gfx/pcx.h"

inline std::string read_text(const std::string& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// A 640 x 480 capture; ok is false when the file is missing or not that size.
struct Frame {
  std::vector<uint8_t> pixels = std::vector<uint8_t>(640 * 480);
  Picture picture{};
  bool ok = false;
  explicit Frame(const std::string& path) {
    ok = pcx_read(path.c_str(), &picture, nullptr, pixels.data(), (int32_t)pixels.size()) && picture.width == 640 &&
         picture.height == 480;
  }
  uint8_t at(int x, int y) const { return pixels[(size_t)y * 640 + (size_t)x]; }
};

// The pixels of the rectangle [x0, x1) x [y0, y1) that are not colour 0.
inline int lit_in(const Frame& f, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++) n += f.at(x, y) != 0;
  return n;
}

// The pixels of the rectangle [x0, x1) x [y0, y1) that differ between two frames.
inline int changed_in(const Frame& a, const Frame& b, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++) n += a.at(x, y) != b.at(x, y);
  return n;
}

// The pixels of the rectangle [x0, x1) x [y0, y1) in the colour.
inline int count_in(const Frame& f, uint8_t colour, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++) n += f.at(x, y) == colour;
  return n;
}

// A colour of the palette family of 32 shades that starts at base.
inline bool in_family(uint8_t c, int base) { return c >= base && c < base + 32; }

// The pixels of the rectangle [x0, x1) x [y0, y1) in the family that starts at base.
inline int family_in(const Frame& f, int base, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++) n += in_family(f.at(x, y), base);
  return n;
}

// The pixels of the rectangle that differ from its most common colour: what is drawn over
// a ground that need not be black (space behind a text, say).
inline int drawn_in(const Frame& f, int x0, int y0, int x1, int y1) {
  int count[256] = {};
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++) count[f.at(x, y)]++;
  int ground = 0;
  for (int c = 1; c < 256; c++)
    if (count[c] > count[ground]) ground = c;
  return (x1 - x0) * (y1 - y0) - count[ground];
}
