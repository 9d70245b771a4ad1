// Shared fixture of the scene tests: the core and the 3D module begun around each test,
// with a mock device whose renderer service has geometry, primitive and further services.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "r3d/scene/r3d_node.h"
#include "r3d/scene/r3d_scene.h"
#include "tests/r3d_core/mock_driver.h"

namespace r3d_scene_test {

using Lines = std::vector<std::string>;

class SceneTest : public r3d_mock::CoreTest {
 protected:
  void SetUp() override {
    r3d_mock::CoreTest::SetUp();
    // A render leaves the screen offsets of its colour buffer: each test starts from the
    // centred screen a process of its own has.
    g_r3d_screen_offset_x = g_r3d_screen_offset_y = 0.0f;
    ASSERT_EQ(r3d_mod3d_begin(), R3D_OK);
  }
  void TearDown() override {
    if (r3d_renderer_current()) r3d_renderer_end();
    r3d_mod3d_end();
    r3d_mock::CoreTest::TearDown();
  }
  // Adds the mock device and begins a renderer without destination; clears the log.
  void begin_renderer() {
    r3d_mock::add_image({.name = "soft_f",
                         .renderer = "renderer_soft_f",
                         .geometry = "geometry_soft_f",
                         .primitive = "primitive_soft_f",
                         .aux = "aux_soft_f"});
    ASSERT_EQ(r3d_renderer_begin(nullptr, nullptr), R3D_OK);
    r3d_mock::log().clear();
  }
};

// The lines of the log that start with the prefix.
inline Lines lines_starting(const std::string& prefix) {
  Lines out;
  for (const auto& l : r3d_mock::log())
    if (l.rfind(prefix, 0) == 0) out.push_back(l);
  return out;
}

}  // namespace r3d_scene_test
