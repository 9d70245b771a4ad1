// A fresh data folder per test as the working directory, a player's folder of this test
// process, and small file helpers for the resource and pack tests.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/os_system.h"
#include "res/file.h"
#include "res/res.h"
#include "tests/support/support.h"

using Bytes = std::vector<uint8_t>;

// The player's folder lives in this process's temporary folder; it must be set before
// the first lookup, which fixes it for the run.
inline const bool k_player_dir_set = [] {
  std::string dir = test_temp_dir() + "/player";
  setenv("XDG_DATA_HOME", dir.c_str(), 1);
  return true;
}();

inline Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

inline void put_file(const std::string& path, const Bytes& bytes) {
  std::filesystem::path p(path);
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  if (!bytes.empty()) {
    ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
  }
  fclose(f);
}

inline void put_text(const std::string& path, const std::string& text) { put_file(path, bytes_of(text)); }

inline Bytes get_file(const std::string& path) {
  return test_read_file(path);
}

inline std::string read_stream(FILE* f, uint32_t size) {
  std::string out(size, '\0');
  if (size) out.resize(fread(out.data(), 1, size, f));
  fclose(f);
  return out;
}

// Writes a pack in the working folder through the game's own writer.
inline void make_pack(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
  std::vector<PackSource> sources;
  for (const auto& e : entries) {
    sources.push_back(
        PackSource{e.first.c_str(), reinterpret_cast<const uint8_t*>(e.second.data()), (uint32_t)e.second.size()});
  }
  ASSERT_TRUE(pack_write(path.c_str(), sources.data(), (int32_t)sources.size())) << res_error();
}

class DataFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(k_player_dir_set);
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    old_cwd_ = here;
    static int s_count;
    dir_ = test_temp_dir() + "/data" + std::to_string(++s_count);
    std::filesystem::create_directories(dir_);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    g_no_packs = 0;
    file_names_reset();
    res_error_clear();
  }
  void TearDown() override { ASSERT_EQ(chdir(old_cwd_.c_str()), 0); }

  std::string dir_;
  std::string old_cwd_;
};
