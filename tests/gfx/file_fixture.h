// Files for the picture and palette file tests: a private temporary folder per test
// program, whole-file read and write, and Picture blocks aligned as loaders need them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gfx/picture.h"
#include "tests/support/support.h"

using Bytes = std::vector<uint8_t>;

// A folder of its own under the system's temporary folder, made on first use and removed
// when the test program ends.
inline std::string test_dir() {
  static char dir[512];  // plain storage: still valid when the exit handler runs
  if (!dir[0]) {
    snprintf(dir, sizeof dir, "%ssw_gfx_files_XXXXXX", ::testing::TempDir().c_str());
    if (mkdtemp(dir)) {
      atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
      });
    } else {
      snprintf(dir, sizeof dir, "%s", ::testing::TempDir().c_str());
    }
  }
  return dir;
}

inline std::string test_path(const std::string& name) { return test_dir() + "/" + name; }

inline void write_file(const std::string& path, const Bytes& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  if (!bytes.empty()) {
    EXPECT_EQ(fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
  }
  fclose(f);
}

inline Bytes read_file(const std::string& path) {
  return test_read_file(path);
}

inline bool file_exists(const std::string& path) {
  FILE* f = fopen(path.c_str(), "rb");
  if (f) fclose(f);
  return f != nullptr;
}

// A block of exactly `size` bytes aligned for a Picture header, so that the sanitizer
// build catches a loader writing one byte past what it was given.
struct PictureBlock {
  void* mem;
  // malloc's blocks are aligned for any type.
  explicit PictureBlock(size_t size) : mem(std::malloc(size ? size : 1)) { memset(mem, 0xAB, size); }
  ~PictureBlock() { std::free(mem); }
  PictureBlock(const PictureBlock&) = delete;
  PictureBlock& operator=(const PictureBlock&) = delete;
  Picture* pic() const { return static_cast<Picture*>(mem); }
  const uint8_t* pixels() const { return static_cast<const uint8_t*>(mem) + sizeof(Picture); }
};
