// Helpers shared by the 3D library's core tests: an error handler that records warnings
// and turns fatal reports into exceptions, host sources held in maps, and a fixture that
// begins the core's resources around each test with both installed.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "r3d/core/r3d.h"

namespace r3d_test {

// A fatal report (or failed assertion) of the library.
struct Fatal : std::runtime_error {
  using std::runtime_error::runtime_error;
};

inline std::vector<std::string>& warnings() {
  static std::vector<std::string> w;
  return w;
}

inline void on_warning(const char* message) { warnings().push_back(message); }
[[noreturn]] inline void on_fatal(const char* message) { throw Fatal(message); }
inline const ErrorHandler g_test_handler = {0, on_warning, on_fatal};

// Host sources held in maps; cleared by the fixture.
struct Sources {
  std::map<std::string, std::string> profile;      // "section|name" -> value
  std::map<std::string, std::string> registry;     // "root|key|name" -> value
  std::map<std::string, std::string> environment;  // name -> value
  bool registry_opens = true;
  std::string text_output;
};
inline Sources& sources() {
  static Sources s;
  return s;
}

inline int32_t copy_out(const std::map<std::string, std::string>& m, const std::string& key, char* out, size_t size) {
  auto it = m.find(key);
  if (it == m.end()) return 0;
  std::snprintf(out, size, "%s", it->second.c_str());
  return 1;
}
inline int32_t map_profile(const char*, const char* profile, const char* name, char* out, size_t size) {
  return copy_out(sources().profile, std::string(profile ? profile : "") + "|" + name, out, size);
}
inline int32_t map_registry_open(const char*, const char*) { return sources().registry_opens ? 1 : 0; }
inline int32_t map_registry(const char* root, const char* key, const char* name, char* out, size_t size) {
  return copy_out(sources().registry, std::string(root) + "|" + key + "|" + name, out, size);
}
inline int32_t map_environment(const char* name, char* out, size_t size) {
  return copy_out(sources().environment, name, out, size);
}
inline void map_text_output(const char* text, size_t length) { sources().text_output.append(text, length); }
inline const char* map_default_setup() { return "soft,w=320"; }
inline const HostOps g_test_host = {0,
                                    nullptr,
                                    nullptr,
                                    map_text_output,
                                    map_profile,
                                    map_registry_open,
                                    map_registry,
                                    map_environment,
                                    map_default_setup,
                                    nullptr,
                                    nullptr,
                                    nullptr,
                                    nullptr,
                                    nullptr};

// Begins the core's resources with the test handler and the map sources, ends them after.
class R3dCoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    warnings().clear();
    sources() = Sources{};
    r3d_host_ops_set(&g_test_host);
    r3d_err_handler_set(&g_test_handler);
    ASSERT_EQ(r3d_res_begin(), R3D_OK);
  }
  void TearDown() override {
    if (g_r3d_res_begun) r3d_res_end();
    r3d_host_ops_set(nullptr);
  }
};

}  // namespace r3d_test
