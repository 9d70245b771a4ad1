// The flight model: the turn (the demanded-angle cut, rate changes with and without the
// drive, stunned controls, the three axis orders), semi-implicit Euler in double
// positions, the drive's spool-up, cruise and drop-out timings, and zero divisors.
#include <gtest/gtest.h>

#include <cmath>

#include "app/app.h"
#include "script/hooks.h"
#include "tests/world/world_fixture.h"
#include "world/flight.h"
#include "world/step.h"
#include "world/tuning.h"

using namespace world_test;

namespace {

class FlightTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    g_frame_ticks = 7;
    g_frame_seconds = 0.07f;
    g_game_speed = 1.0f;
    // Roll, pitch and yaw rates all differ so that a mixed-up order shows.
    flight_model_init(&fm, 7000, 500, 2500, 1e6f, 10, 20, 40, 12000);
    craft = make_object();
    craft->body->flight_model = &fm;
    craft->body->pilot = fake_pilot(1);
    craft->move_fn = obj_motion_update;
  }
  void TearDown() override {
    g_player_craft = nullptr;
    g_controlled_object = nullptr;
    g_game_speed = 1.0f;
    WorldTest::TearDown();
  }
  FlightModel fm;
  WorldObject* craft = nullptr;
};

TEST_F(FlightTest, FullDeflectionsUseEachAxisOwnRate) {
  craft->body->flags |= BODY_DRIVE;  // rates set at once
  craft->body->burn_time = 1;        // spooling: the drive does not take over the motion yet
  craft->pitch = craft->yaw = craft->roll = 100;
  for (float& a : craft->demanded_angles) a = 1000;
  obj_turn_update(craft, &craft->body->matrix);
  // Body rates are pitch, yaw, roll; the model's rates roll, pitch, yaw.
  EXPECT_FLOAT_EQ(craft->body->angular_rates[0], 20);
  EXPECT_FLOAT_EQ(craft->body->angular_rates[1], 40);
  EXPECT_FLOAT_EQ(craft->body->angular_rates[2], 10);
  EXPECT_FLOAT_EQ(craft->demanded_angles[0], 1000 - 20 * 0.07f);
  EXPECT_FLOAT_EQ(craft->demanded_angles[1], 1000 - 40 * 0.07f);
  EXPECT_FLOAT_EQ(craft->demanded_angles[2], 1000 - 10 * 0.07f);
  // The matrix turned about z, then x, then y, each on the right.
  Mat4 expected;
  mat4_identity(&expected);
  mat4_rotate_z(10 * 0.07f, &expected);
  mat4_rotate_x(20 * 0.07f, &expected);
  mat4_rotate_y(40 * 0.07f, &expected);
  for (int i = 0; i < 16; i++) EXPECT_NEAR(craft->body->matrix.m[i], expected.m[i], 1e-6f) << i;
}

TEST_F(FlightTest, TurnRateCases) {
  struct Case {
    const char* name;
    bool drive, stunned;
    float deflection, demanded, rate_before;
    float rate_after, demanded_after, deflection_after;
  };
  // Pitch, at 20 degrees a second: one frame at full rate is 1.4 degrees.
  const Case cases[] = {
      {"a small demanded angle cuts the deflection", true, false, 100, 0.7f, 20, 10, 0, 50},
      {"without the drive the rate grows by at most the full rate a second", false, false, 100, 90, 0, 1.4f,
       90 - 1.4f * 0.07f, 100},
      {"deflection 0 decays the rate by one step", false, false, 0, 90, 20, 18.6f, 90 - 18.6f * 0.07f, 0},
      {"deflection 0 with the drive stops at once", true, false, 0, 90, 20, 0, 90, 0},
      {"stunned: it turns but the demand stays", true, true, 100, 90, 0, 20, 90, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    craft->body->flags =
        BODY_IN_USE | (c.drive ? (uint32_t)BODY_DRIVE : 0u) | (c.stunned ? (uint32_t)BODY_STUNNED : 0u);
    craft->pitch = c.deflection;
    craft->demanded_angles[0] = c.demanded;
    craft->body->angular_rates[0] = c.rate_before;
    Mat4 m;
    mat4_identity(&m);
    obj_turn_update(craft, &m);
    EXPECT_NEAR(craft->body->angular_rates[0], c.rate_after, 1e-4f);
    EXPECT_NEAR(craft->demanded_angles[0], c.demanded_after, 1e-4f);
    EXPECT_NEAR(craft->pitch, c.deflection_after, 1e-3f);
  }
}

TEST_F(FlightTest, ThrustIntegratesSemiImplicitlyIntoADoublePosition) {
  craft->body->position = Vec3d{1e9, 0, 0};
  craft->body->thrust[2] = 1000;
  obj_motion_update(craft);
  // v = a dt, then the new velocity moves the position: x = a dt^2 on the first frame.
  EXPECT_FLOAT_EQ(craft->body->velocity.z, 70);
  EXPECT_DOUBLE_EQ(craft->body->position.z, 70.0 * (double)0.07f);
  EXPECT_FLOAT_EQ(craft->body->speed, 70);
  // A small step far out is kept whole in the double position (a float would lose it).
  craft->body->thrust[2] = 0;
  craft->body->velocity = Vec3{0.5f, 0, 0};
  for (int i = 0; i < 100; i++) obj_motion_update(craft);
  EXPECT_NEAR(craft->body->position.x, 1e9 + 100 * 0.5 * 0.07, 1e-5);
  EXPECT_EQ(craft->controller->slot[SLOT_ANIM_ENGINE], 0) << "no thrust: value 2 is 0";
  craft->body->pilot = nullptr;
  obj_motion_update(craft);
  EXPECT_EQ(craft->controller->slot[SLOT_ANIM_ENGINE], 32) << "unpiloted";
}

// A thrust far beyond the main thrust (a craft under the drive) gives a bounded engine
// level: the level overflowed the slot's integer.
TEST_F(FlightTest, AnEnormousThrustGivesABoundedEngineLevel) {
  craft->body->thrust[2] = 1e30f;
  obj_motion_update(craft);
  EXPECT_EQ(craft->controller->slot[SLOT_ANIM_ENGINE], ENGINE_ANIM_MAX);
}

TEST_F(FlightTest, DriveSpoolsUpCruisesAndDropsOut) {
  EXPECT_EQ(drive_engage(craft), 255);
  EXPECT_EQ(calls_of("log_event"), (std::vector<std::string>{"log_event 9 Bo -"}));
  EXPECT_EQ(craft->body->burn_time, 300);
  EXPECT_EQ(craft->body->thrust[2], DRIVE_VMIN);
  craft->body->velocity = Vec3{0, 100, 0};
  // Spool-up: 300 ticks of 7-tick frames; the first 200 move by the velocity alone.
  int frames = 0;
  while (craft->body->burn_time > 0 && frames < 100) {
    Vec3d before = craft->body->position;
    obj_motion_update(craft);
    frames++;
    if (craft->body->burn_time >= 200) {
      EXPECT_DOUBLE_EQ(craft->body->position.z, before.z) << frames;
    }
  }
  EXPECT_EQ(frames, 43) << "ceil(300 / 7)";
  EXPECT_EQ(craft->body->thrust[2], DRIVE_VMIN) << "the speed waits for the spool-up";
  // Cruise: D grows by at most drive_accel x dt a frame, up to the top speed.
  float d = craft->body->thrust[2];
  obj_motion_update(craft);
  EXPECT_FLOAT_EQ(craft->body->thrust[2], d + drive_accel(d, &fm) * 0.07f);
  for (int i = 0; i < 400; i++) obj_motion_update(craft);
  EXPECT_EQ(craft->body->thrust[2], 1e6f);
  Vec3d before = craft->body->position;
  obj_motion_update(craft);
  EXPECT_NEAR(craft->body->position.z - before.z, 1e6 * (double)0.07f, 1.0) << "along the nose at D";
  EXPECT_FLOAT_EQ(craft->body->velocity.y, 100) << "the velocity is kept under the drive";
  craft->body->set_speed = 300000;
  obj_motion_update(craft);
  EXPECT_EQ(craft->body->thrust[2], 300000) << "a lower set speed is taken at once";
  // Shaken: the drop-out takes 100 ticks, then the velocity is the leader's.
  WorldObject* leader = make_object();
  leader->body->velocity = Vec3{1, 2, 3};
  craft->body->second_target = leader;
  craft->body->flags |= BODY_SHAKEN;
  obj_motion_update(craft);
  EXPECT_EQ(craft->body->burn_time, DRIVE_DROP_OUT);
  frames = 0;
  while ((craft->body->flags & BODY_DRIVE) && frames < 100) {
    obj_motion_update(craft);
    frames++;
  }
  EXPECT_EQ(frames, 15) << "ceil(100 / 7)";
  EXPECT_EQ(craft->body->thrust[2], 0);
  EXPECT_EQ(craft->body->set_speed, 0);
  EXPECT_EQ(craft->body->velocity.z, 3);
  EXPECT_EQ(calls_of("fx_flash_burst").size(), 1u);
}

TEST_F(FlightTest, DriveEngageAndDisengageRules) {
  FlightModel no_drive = fm;
  no_drive.drive_top_speed = 0;
  craft->body->flight_model = &no_drive;
  EXPECT_EQ(drive_engage(craft), 0);
  EXPECT_FALSE(craft->body->flags & BODY_DRIVE);
  craft->body->flight_model = &fm;
  g_player_craft = craft;
  craft->body->velocity = Vec3{5, 5, 5};
  EXPECT_EQ(drive_engage(craft), 255);
  EXPECT_EQ(drive_engage(craft), 255) << "already engaged";
  craft->body->burn_time = 0;
  craft->body->thrust[2] = 5e5f;
  engine_update(craft);
  EXPECT_GT(g_game_speed, 1.0f) << "time runs faster at drive speeds";
  EXPECT_EQ(drive_disengage(craft), 255);
  EXPECT_EQ(g_game_speed, 1.0f);
  EXPECT_EQ(craft->body->velocity.x, 0) << "not orbit-bound: stopped";
  EXPECT_EQ(craft->body->burn_time, 0);
  EXPECT_TRUE(calls_of("fx_flash_burst").empty()) << "no flash on a disengage";
}

TEST_F(FlightTest, ARiderMovesWithItsCarriersDrive) {
  WorldObject* carrier = make_object();
  carrier->body->flags |= BODY_DRIVE;
  carrier->body->thrust[2] = 2e5f;
  craft->body->flags |= BODY_RIDES;
  craft->body->orbit_body = carrier;
  obj_motion_update(craft);
  EXPECT_NEAR(craft->body->position.z, 2e5 * (double)0.07f, 1e-3);
}

TEST_F(FlightTest, ZeroDivisorsLeaveTheStateUnchanged) {
  FlightModel zero;
  flight_model_init(&zero, 0, 0, 0, 0, 0, 0, 0, 0);
  for (float f : {zero.c1, zero.c2, zero.c3, zero.c4}) EXPECT_EQ(f, 0.0f);
  EXPECT_EQ(drive_time_to_speed(2e5f, &zero), 0);
  EXPECT_EQ(drive_accel(2e5f, &zero), 0);
  EXPECT_EQ(burn_distance(2e5f, &zero), 0);
  FlightModel one = fm;
  one.drive_growth = DRIVE_K_GROWTH;  // r = 1: ln r = 0
  EXPECT_EQ(drive_accel(2e5f, &one), 0);
  EXPECT_EQ(drive_accel(0, &fm), 0);
  craft->body->flight_model = &zero;
  g_controlled_object = craft;
  g_engine_volume = -1234;
  craft->controller->slot[SLOT_ANIM_ENGINE] = 7;
  craft->body->thrust[2] = 10;
  craft->pitch = 100;
  craft->demanded_angles[0] = 5;
  obj_motion_update(craft);
  EXPECT_EQ(g_engine_volume, -1234) << "no main thrust: the volume stays";
  EXPECT_EQ(craft->controller->slot[SLOT_ANIM_ENGINE], 7);
  EXPECT_EQ(craft->pitch, 100) << "a zero rate cuts nothing";
  for (int i = 0; i < 16; i++) EXPECT_TRUE(std::isfinite(craft->body->matrix.m[i]));
}

TEST_F(FlightTest, RatingScalesTheCurrentModelFromTheNominal) {
  EXPECT_FLOAT_EQ(flight_rating_factor(50), 1.0f);
  EXPECT_FLOAT_EQ(flight_rating_factor(0), 0.5f);
  EXPECT_FLOAT_EQ(flight_rating_factor(100), 1.25f);
  static FlightModel current, nominal;
  nominal = fm;
  current = fm;
  g_world_hooks.pilot_rating = [](AiPilot*, int16_t* skill, FlightModel** cur, const FlightModel** nom) {
    *skill = 0;
    *cur = &current;
    *nom = &nominal;
    return true;
  };
  flight_model_apply_rating(craft);
  EXPECT_FLOAT_EQ(current.main_thrust, 3500);
  EXPECT_FLOAT_EQ(current.yaw_rate2, 20);
  current = fm;
  g_player_craft = craft;
  flight_model_apply_rating(craft);
  EXPECT_FLOAT_EQ(current.main_thrust, 7000) << "the player craft is never rated";
}

}  // namespace
