// Writes an 8-bit PCX picture for the tests that need one on disk (the folders on its
// path are made first). Header-only: the suites that use it link the picture code.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "gfx/pcx.h"

// pixels: w x h palette indices, row by row; palette: 256 red, green, blue triples.
inline void test_put_pcx(const std::string& path, int w, int h, const uint8_t* pixels, uint8_t* palette) {
  std::filesystem::path p(path);
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  PcxImage* image = pcx_create(nullptr, 0, pixels, w, h, palette);
  ASSERT_NE(image, nullptr) << path;
  ASSERT_TRUE(pcx_write(path.c_str(), image)) << path;
  pcx_free(image);
}
