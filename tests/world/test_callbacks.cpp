// The small object callbacks: the animation counters' wrap and swing, the box's walls, the
// joystick drive's easing and attitude, the swarm's two steps, the mouse's placement, and
// the button thrust.
#include <gtest/gtest.h>

#include <cmath>

#include "app/app.h"
#include "app/input.h"
#include "gfx/picture.h"
#include "gfx/random.h"
#include "math/mat4.h"
#include "tests/world/world_fixture.h"
#include "world/callbacks.h"

namespace {

using world_test::make_object;

class CallbackTest : public world_test::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    g_joystick_state = JoystickState{};
    g_joystick_buttons = 0;
    memset(g_key_table, 0, sizeof g_key_table);
    obj = make_object();
  }
  void TearDown() override {
    g_joystick_state = JoystickState{};
    g_joystick_buttons = 0;
    memset(g_key_table, 0, sizeof g_key_table);
    WorldTest::TearDown();
  }
  intptr_t* slots() { return obj->controller->slot; }
  Vec3 translation() const { return {obj->body->matrix.m[12], obj->body->matrix.m[13], obj->body->matrix.m[14]}; }
  void set_translation(Vec3 t) {
    obj->body->matrix.m[12] = t.x;
    obj->body->matrix.m[13] = t.y;
    obj->body->matrix.m[14] = t.z;
  }
  WorldObject* obj = nullptr;
};

// The turning angle steps by 2 and wraps to 0 only above 360; the level swings by slot 2
// and turns round at 1000 and at 0.
TEST_F(CallbackTest, TheAnimationCountersWrapAndSwing) {
  struct Case {
    intptr_t angle, level, step;
    intptr_t angle_after, level_after, step_after;
  };
  const Case cases[] = {
      {358, 500, 100, 360, 600, 100},  // 360 itself stays
      {360, 500, 100, 0, 600, 100},    // above 360 wraps
      {10, 900, 100, 12, 1000, -100},  // the top turns it down
      {10, 100, -100, 12, 0, 100},     // the bottom turns it up
      {10, 0, 0, 12, 0, 100},          // a level at rest starts upward
  };
  for (const Case& c : cases) {
    slots()[0] = c.angle, slots()[1] = c.level, slots()[2] = c.step;
    beh_turn_and_animate(obj);
    EXPECT_EQ(slots()[0], c.angle_after) << c.angle;
    EXPECT_EQ(slots()[1], c.level_after) << c.level;
    EXPECT_EQ(slots()[2], c.step_after) << c.level;
  }
}

// Only the axes outside the box are put on their walls, with the velocity across that
// wall turned back and cut; the body speed is 0 after any bounce and kept without one.
TEST_F(CallbackTest, TheBoxPutsAStrayAxisOnItsWallAndTurnsItsVelocityBack) {
  obj->body->speed = 300.0f;
  obj->body->velocity = Vec3{100.0f, -40.0f, 60.0f};
  set_translation({0.0f, 5.0f, -7.0f});
  beh_box_bounce(obj);
  EXPECT_EQ(obj->body->speed, 300.0f) << "inside: nothing changes";
  EXPECT_EQ(obj->body->velocity.x, 100.0f);

  set_translation({CALLBACK_BOX_MAX[0] + 50.0f, 5.0f, CALLBACK_BOX_MIN[2] - 1.0f});
  beh_box_bounce(obj);
  const Vec3 t = translation();
  EXPECT_EQ(t.x, CALLBACK_BOX_MAX[0]);
  EXPECT_EQ(t.y, 5.0f);
  EXPECT_EQ(t.z, CALLBACK_BOX_MIN[2]);
  EXPECT_FLOAT_EQ(obj->body->velocity.x, -100.0f / CALLBACK_K_BOUNCE);
  EXPECT_EQ(obj->body->velocity.y, -40.0f) << "the axis inside keeps its velocity";
  EXPECT_FLOAT_EQ(obj->body->velocity.z, -60.0f / CALLBACK_K_BOUNCE);
  EXPECT_EQ(obj->body->speed, 0.0f);
}

// The deflections ease toward half the stick (they never run away from it), and the
// attitude is theirs alone: the same deflections give the same matrix whatever it was,
// about the object's own place. The velocity is the nose times the speed; button 1 lowers
// the speed, button 2 stops it. The object and its place are published for the swarm.
TEST_F(CallbackTest, TheJoystickDriveEasesTowardTheStickAndTakesItsAttitude) {
  g_joystick_state.x = 80;
  g_joystick_state.y = -60;
  set_translation({1000.0f, 2000.0f, 3000.0f});
  obj->body->speed = 100.0f;
  for (int i = 0; i < 200; i++) beh_joystick_drive(obj);
  EXPECT_NEAR(obj->pitch, 40.0f, 0.01f) << "half the stick's x";
  EXPECT_NEAR(obj->yaw, -30.0f, 0.01f);
  EXPECT_EQ(g_joystick_object, obj);
  EXPECT_EQ(g_joystick_object_position.z, 3000.0f);

  Mat4 want;
  mat4_identity(&want);
  mat4_set_rotation_x(-obj->yaw, &want);
  mat4_rotate_y(obj->pitch, &want);
  const Mat4 got = obj->body->matrix;
  for (int i = 0; i < 11; i++) EXPECT_NEAR(got.m[i], want.m[i], 1e-4f) << i;
  EXPECT_EQ(translation().x, 1000.0f) << "turned in place";
  EXPECT_NEAR(obj->body->velocity.z, got.m[10] * 100.0f, 1e-3f);

  g_joystick_buttons = 0x1;
  beh_joystick_drive(obj);
  EXPECT_FLOAT_EQ(obj->body->speed, 100.0f - CALLBACK_K_JOY_SPEED);
  g_joystick_buttons = 0;
  g_key_table[INPUT_KEY_MOUSE_RIGHT] = 255;
  beh_joystick_drive(obj);
  EXPECT_EQ(obj->body->speed, 0.0f) << "the right mouse button stops it";
}

// Far from the joystick's object a member gains a step of 2 toward it, near it the whole
// gap; the thrust adds on and the translation moves by the velocity. The joystick's object
// itself only has its time stamped.
TEST_F(CallbackTest, TheSwarmStepsTowardTheJoystickObject) {
  WorldObject* leader = make_object();
  g_joystick_object = leader;
  g_joystick_object_position = Vec3{0.0f, 0.0f, 10000.0f};
  obj->body->thrust[0] = 1.0f;
  beh_swarm_follow(obj);
  EXPECT_FLOAT_EQ(obj->body->velocity.x, 1.0f);
  EXPECT_FLOAT_EQ(obj->body->velocity.z, 2.0f) << "a step of 2 toward the leader";
  EXPECT_FLOAT_EQ(translation().z, 2.0f);

  obj->body->thrust[0] = 0.0f;
  obj->body->velocity = Vec3{0, 0, 0};
  set_translation({0.0f, 0.0f, 10000.0f - 30.0f});
  beh_swarm_follow(obj);
  EXPECT_FLOAT_EQ(obj->body->velocity.z, 30.0f) << "within reach: the whole gap";

  g_time_ticks = 1234;
  leader->body->matrix.m[14] = 77.0f;
  beh_swarm_follow(leader);
  EXPECT_EQ(leader->body->move_time, 1234);
  EXPECT_EQ(leader->body->matrix.m[14], 77.0f) << "the leader does not follow itself";
}

// Without a button the thrust is off; the right button puts the object at a random spot
// about the mouse's offset from the screen's centre (x, y, z drawn in that order), at rest.
TEST_F(CallbackTest, TheMouseDrivePutsTheObjectWhereTheMousePoints) {
  Picture screen{nullptr, 640, 480, 0, 0};
  Picture* const saved = g_back_buffer;
  g_back_buffer = &screen;
  g_mouse_x = 420;
  g_mouse_y = 200;
  obj->body->thrust[2] = 50.0f;
  beh_mouse_drive(obj);
  EXPECT_EQ(obj->body->thrust[2], 0.0f);
  EXPECT_EQ(obj->pitch, 420.0f);
  EXPECT_EQ(obj->yaw, 200.0f);

  g_key_table[INPUT_KEY_MOUSE_RIGHT] = 255;
  obj->body->velocity = Vec3{5, 5, 5};
  sw_srand(7);
  const int32_t a = sw_rand() % 512, b = sw_rand() % 512, c = sw_rand() % 512;
  sw_srand(7);
  beh_mouse_drive(obj);
  const Vec3 t = translation();
  EXPECT_FLOAT_EQ(t.x, a + 100.0f * CALLBACK_K_MOUSE);
  EXPECT_FLOAT_EQ(t.y, b - 40.0f * CALLBACK_K_MOUSE);
  EXPECT_FLOAT_EQ(t.z, (float)c);
  EXPECT_EQ(obj->body->velocity.x, 0.0f);
  g_back_buffer = saved;
}

TEST_F(CallbackTest, TheButtonsWorkTheMainEngine) {
  obj->body->thrust[2] = 1000.0f;
  beh_button_thrust(obj);
  EXPECT_EQ(obj->body->thrust[2], 1000.0f) << "no button";
  g_joystick_buttons = 0x1;
  beh_button_thrust(obj);
  beh_button_thrust(obj);
  EXPECT_EQ(obj->body->thrust[2], 1000.0f - 2 * CALLBACK_K_BTN);
  g_joystick_buttons = 0x3;
  beh_button_thrust(obj);
  EXPECT_EQ(obj->body->thrust[2], 0.0f) << "button 2 stops it";
}

}  // namespace
