// The behaviours' headless world: combat's fixture (real launchers, firing and
// projectiles) with craft that think and move, goals put by hand, a simple hull that
// ends a craft after enough hits, and the trace of the behaviour on top of each stack.
#pragma once

#include <string>
#include <vector>

#include "ai/beh.h"
#include "ai/goals.h"
#include "tests/combat/combat_fixture.h"

namespace beh_test {

// A fighter of the side at the position, thinking with ai_think and moving, its nose
// along +z turned by yaw degrees about y; guns as the armed craft set-up gives them.
WorldObject* fighter(int16_t side, Vec3d at, float yaw_degrees = 0.0f);
// Goal slot 0 (constant score) with the behaviour, made current.
void give_goal(WorldObject* obj, int32_t id, AiArg a = 0, AiArg b = 0, AiArg c = 0);
// Frames of the world step of 7 ticks; the callback runs after each frame and may stop
// the run by returning false.
template <typename F>
int32_t run_until(int32_t frames, F&& f) {
  for (int32_t i = 0; i < frames; i++) {
    combat_test::run_frames(1);
    if (!f(i)) return i + 1;
  }
  return frames;
}
// The id on top of the object's stack.
int32_t top_id(WorldObject* obj);
double distance(const WorldObject* a, const WorldObject* b);
// Health per hit of the stand-in damage for a hull of 1,000 (in proportion for others):
// every hit takes it from the health and a craft at 0 ends.
extern int32_t g_hit_points;
// Positions and velocities of the objects that are still alive, as text (for comparing runs).
std::string world_state();

class BehTest : public combat_test::CombatTest {
 protected:
  void SetUp() override;
};

}  // namespace beh_test
