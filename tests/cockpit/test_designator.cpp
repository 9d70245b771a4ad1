// The target designator of the weapon view: the lock diamond while the target lies in the
// selected launcher's cone, the warning octagon once it leaves it; the cone test left for
// the brackets in every screen state; the cone's outline; and the scale that a new target
// restarts and that eases down to its rest size and stays there.
#include <gtest/gtest.h>

#include "app/app.h"
#include "cockpit/hud.h"
#include "cockpit/player.h"
#include "combat/launcher.h"
#include "combat/target.h"
#include "scene/cam.h"
#include "tests/cockpit/hud_fixture.h"

namespace hud_test {
namespace {

class Designator : public HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    paint_setup();
    g_controlled_object = camera;
    g_target_camera = camera;
    launcher = launcher_attach(camera);
    ASSERT_NE(launcher, nullptr);
    aim(1);  // straight ahead
    launcher->flags |= LAUNCHER_GUIDED;
    g_weapon_view_launcher = launcher;
    g_weapon_view_body = &camera->body->matrix;
    g_turret_aim_matrix = camera->body->matrix;
    g_flight_screen_state = FLIGHT_STATE_WEAPON;
    g_weapon_view_tracking = 0;
    g_frame_seconds = 0.07f;
    target = thing(demo_model("box"), {0, 0, 8000});
  }
  void TearDown() override {
    g_weapon_view_launcher = nullptr;
    g_weapon_view_body = nullptr;
    g_controlled_object = nullptr;
    g_target_camera = nullptr;
    g_flight_screen_state = 0;
    g_hold_lock_cross = 0;
    HudTest::TearDown();
  }
  void aim(int16_t direction) {
    launcher_set_mount(launcher, Vec3{0, 0, 0}, direction, nullptr, 360.0f);
    sensor_cone_corners(&g_weapon_view_cone, direction);
  }
  // One frame of the designator at its rest size; which shape it drew.
  const char* draw(WorldObject* t) {
    camera->body->target = t;
    clear_screen();
    hud_target_box_draw(&g_weapon_view_cone);
    g_designator_scale = HUD_DESIGNATOR_REST;
    clear_screen();
    hud_target_box_draw(&g_weapon_view_cone);
    const bool lock = count_colour(HUD_DESIGNATOR_LOCK) > 0, warning = count_colour(HUD_DESIGNATOR_WARNING) > 0;
    return lock && !warning ? "lock" : warning && !lock ? "warning" : lock ? "both" : "none";
  }
  Launcher* launcher = nullptr;
  WorldObject* target = nullptr;
};

TEST_F(Designator, TheShapeSwitchesAsTheTargetLeavesTheCone) {
  EXPECT_STREQ(draw(target), "lock");
  EXPECT_EQ(g_hold_lock_cross, 255);
  EXPECT_EQ(launcher->target, target) << "the launcher follows the craft's target";
  place(target, {9000, 0, 2000});  // far off to the side: out of the forward cone
  EXPECT_STREQ(draw(target), "warning");
  EXPECT_EQ(g_hold_lock_cross, 0);
  place(target, {0, 0, -8000});  // behind
  EXPECT_STREQ(draw(target), "warning");
  place(target, {300, -200, 8000});  // back in front
  EXPECT_STREQ(draw(target), "lock");
}

TEST_F(Designator, WithoutATargetOnlyAStraightFiringLauncherLocks) {
  EXPECT_STREQ(draw(nullptr), "warning") << "a leading launcher needs a target, aim inside the cone or not";
  EXPECT_EQ(g_hold_lock_cross, 255) << "the aim itself lies in the cone";
  launcher->flags |= LAUNCHER_NO_LEAD;
  EXPECT_STREQ(draw(nullptr), "lock");
  // A target that left the pool is dropped from the craft.
  target->flags &= ~OBJ_IN_USE;
  draw(target);
  EXPECT_EQ(camera->body->target, nullptr);
  target->flags |= OBJ_IN_USE;
}

TEST_F(Designator, OutsideTheWeaponsScreenOnlyTheConeTestRuns) {
  struct Case {
    int16_t state;
    uint8_t tracking;
    bool shape;
  };
  for (const Case& c : {Case{FLIGHT_STATE_COCKPIT, 0, false}, Case{FLIGHT_STATE_FULL, 0, false},
                        Case{FLIGHT_STATE_WEAPON, 255, false}, Case{FLIGHT_STATE_WEAPON, 0, true}}) {
    g_flight_screen_state = c.state;
    g_weapon_view_tracking = c.tracking;
    g_hold_lock_cross = 7;
    place(target, {0, 0, 8000});
    EXPECT_STREQ(draw(target), c.shape ? "lock" : "none") << c.state << " " << int(c.tracking);
    EXPECT_EQ(g_hold_lock_cross, 255) << c.state;
    EXPECT_EQ(count_colour(HUD_DESIGNATOR_CONE) > 0, c.shape) << "the cone's outline, " << c.state;
  }
  g_weapon_view_tracking = 0;
  g_flight_screen_state = FLIGHT_STATE_WEAPON;
  // A cone whose corners all lie behind the aim: no edge of it is drawn.
  aim(5);
  draw(target);
  EXPECT_EQ(count_colour(HUD_DESIGNATOR_CONE), 0);
}

TEST_F(Designator, ANewTargetRestartsTheScaleWhichEasesDownToRest) {
  camera->body->target = target;
  hud_target_box_draw(&g_weapon_view_cone);
  float last = g_designator_scale;
  EXPECT_LT(last, HUD_DESIGNATOR_START);
  EXPECT_GT(last, HUD_DESIGNATOR_REST) << "it starts large and shrinks in";
  for (int i = 0; i < 400; i++) {
    hud_target_box_draw(&g_weapon_view_cone);
    EXPECT_LE(g_designator_scale, last) << "frame " << i;
    EXPECT_GE(g_designator_scale, HUD_DESIGNATOR_REST) << "frame " << i;
    last = g_designator_scale;
  }
  EXPECT_EQ(g_designator_scale, HUD_DESIGNATOR_REST) << "it reaches its rest and stays";
  // A long frame does not overshoot.
  g_designator_scale = HUD_DESIGNATOR_START;
  hud_designator_ease(10.0f);
  EXPECT_EQ(g_designator_scale, HUD_DESIGNATOR_REST);
  WorldObject* other = thing(demo_model("box"), {200, 0, 9000});
  camera->body->target = other;
  hud_target_box_draw(&g_weapon_view_cone);
  EXPECT_GT(g_designator_scale, HUD_DESIGNATOR_REST * 5.0f) << "a new target starts it again";
}

}  // namespace
}  // namespace hud_test
