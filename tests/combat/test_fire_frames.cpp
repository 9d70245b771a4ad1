// What firing looks like: a craft beside the eye fires its gun and its missile rack at a
// target far ahead; one world step later the gun's streak reaches out toward the target
// and the missile has left its rack. The frames are pinned (looked at first); they are the
// same whichever tests ran before them in the process.
#include <cstdio>
#include <cstdlib>

#include "app/app.h"
#include "combat/fire.h"
#include "combat/hooks.h"
#include "combat/launcher.h"
#include "gfx/random.h"
#include "scene/particle.h"
#include "script/hooks.h"
#include "tests/scene/scene_fixture.h"
#include "world/step.h"

namespace scene_test {
namespace {

class FireFrames : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    combat_register_hooks();
    fx_register_hooks();
    fx_emitters_reset();
    // What earlier tests of the binary leave behind must not change the frame.
    g_time_ticks = 0;
    g_controlled_object = nullptr;
    g_player_craft = nullptr;
    g_view_object = nullptr;
    sw_srand(3);
  }
  void TearDown() override {
    g_scene_unbuilt = 255;
    g_combat_hooks = CombatHooks{};
    fx_emitters_reset();
    SceneTest::TearDown();
  }
};

void expect_golden(const char* name, uint32_t golden) {
  write_png(name);
  const uint32_t crc = frame_crc();
  if (std::getenv("STARWAKE_UPDATE_GOLDEN")) std::printf("golden %s = 0x%08X\n", name, unsigned(crc));
  EXPECT_EQ(crc, golden) << name << ": 0x" << std::hex << crc;
}

TEST_F(FireFrames, ACraftFiresItsGunAndMissileAtATarget) {
  WorldObject* craft = thing(demo_model("pyramid", 700.0f), {0, 0, 0});
  WorldObject* target = thing(demo_model("box", 6000.0f), {0, 800, 150000}, 30, 20);
  ASSERT_TRUE(craft && target);
  Launcher* gun = launcher_add_gun(craft, 0, 0, 400, 0, 0);
  Launcher* rack = launcher_add_missile_rack(craft, -1200, -400, 0, 0, 0);
  ASSERT_TRUE(gun && rack);
  Widget* v = view(&camera);
  render(v);    // the first paint builds the scene; the shots join it as they are made
  sw_srand(3);  // the shots' looks are drawn from here on
  ASSERT_EQ(launcher_fire(target, 0, 0, 0, craft, gun), FIRE_OK);
  ASSERT_EQ(launcher_fire(target, 0, 0, 0, craft, rack), FIRE_OK);
  ASSERT_NE(g_missile_model, nullptr) << "the demo missile from the data folder";
  g_frame_ticks = 7;
  g_frame_seconds = 0.07f;
  g_time_ticks += 7;
  world_step();
  // From beside and behind the craft: the streak reaches out to the target.
  place(camera, {-4000, -2000, -3000}, 20);
  render(v);
  expect_golden("craft_fires_streak", 0x3EC4A0C2);
  // From just behind the rack: the missile on its way.
  place(camera, {-1800, -700, -300}, 8);
  render(v);
  expect_golden("craft_fires_missile", 0x31AB2B14);
}

}  // namespace
}  // namespace scene_test
