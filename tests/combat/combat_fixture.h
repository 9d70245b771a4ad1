// The combat tests' headless world: the AI's fixture (recording world hooks, real pilots)
// with combat's own entries registered, and a few builders for craft and targets.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "combat/fire.h"
#include "combat/hooks.h"
#include "combat/launcher.h"
#include "tests/ai/ai_fixture.h"
#include "world/handler.h"

namespace combat_test {

// The hits and spins the recording hooks saw.
struct Spin {
  WorldObject* obj;
  float strength;
};
std::vector<HitInfo>& hits();
std::vector<WorldObject*>& hit_objects();
std::vector<Spin>& spins();

// A piloted craft of the side (role bits side bit | craft) with messages, a sphere-only
// root part of the radius (its centre following the craft), at the position, looking along
// +z; skill 100.
WorldObject* make_craft(int16_t side, Vec3d at, float radius = 500.0f);
// Steps the world n frames of the ticks each (the world step and the frame clock).
void run_frames(int32_t n, int32_t ticks = 7);

class CombatTest : public ai_test::AiTest {
 protected:
  void SetUp() override;
  void TearDown() override;
};

}  // namespace combat_test
