// The steering controller: the angle functions and the smoothing law, the turn lock, the
// speed profiles, and whole flights under the world step: a craft told to fly to a point
// reaches it and holds there from several start states, and a long flight of many
// steering craft stays finite and repeats bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "app/app.h"
#include "gfx/random.h"
#include "script/hooks.h"
#include "tests/world/world_fixture.h"
#include "world/flight.h"
#include "world/steer.h"
#include "world/step.h"
#include "world/tuning.h"

using namespace world_test;

namespace {

class SteerTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    g_frame_ticks = 7;
    g_frame_seconds = 0.07f;
    g_scene_unbuilt = 0;
    g_freeze_world = 0;
  }
  void TearDown() override {
    g_scene_unbuilt = 255;
    WorldTest::TearDown();
  }
};

FlightModel g_fighter;

// A craft that flies under the flight model, its nose along +z.
WorldObject* make_craft(Vec3d at, Vec3 velocity = {0, 0, 0}) {
  flight_model_init(&g_fighter, 7000, 500, 2500, 1e6f, 30, 30, 30, 12000);
  WorldObject* o = make_object(0, at);
  o->move_fn = obj_motion_update;
  o->body->flight_model = &g_fighter;
  o->body->pilot = fake_pilot(1);
  o->body->velocity = velocity;
  return o;
}

// The think of the flights: clears the turn lock as the AI's think pass does, then
// steers to the point kept in the controller's slots 0..2.
void think_approach(WorldObject* o) {
  o->body->flags &= ~(uint32_t)BODY_STEERED;
  const intptr_t* s = o->controller->slot;
  pilot_approach(o, Vec3{(float)s[0], (float)s[1], (float)s[2]}, nullptr, 500.0f);
}

void set_goal(WorldObject* o, int x, int y, int z) {
  o->controller->slot[0] = x;
  o->controller->slot[1] = y;
  o->controller->slot[2] = z;
  o->think_fn = think_approach;
}

float distance_to(const WorldObject* o, Vec3 p) {
  const float* m = o->body->matrix.m;
  Vec3 d{m[12] - p.x, m[13] - p.y, m[14] - p.z};
  return vec3_length(&d);
}

TEST_F(SteerTest, AxisAnglesDeadZoneFrontAndBehind) {
  struct Case {
    float s, c;
    float angle, plain, roll_type;
  };
  const Case cases[] = {
      {0.0005f, 1.0f, 0.0f, -0.0286f, 0.0286f},  // dead zone ahead (the plain angle has none)
      {0.5f, 0.866f, -30.0f, -30.0f, 30.0f},     // in front: -asin(s)
      {-0.5f, 0.866f, 30.0f, 30.0f, -30.0f},
      {0.5f, -0.866f, STEER_A_POS, STEER_A_POS, 30.0f},  // behind: the fixed angles
      {-0.5f, -0.866f, STEER_A_NEG, STEER_A_NEG, -30.0f},
      {2.0f, 0.1f, -90.0f, -90.0f, 90.0f},     // s clamped to 1
      {0.01f, 0.01f, -0.573f, -0.573f, 0.0f},  // roll dead zone: both components tiny
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.s << ", " << c.c);
    EXPECT_NEAR(pilot_axis_angle(c.s, c.c), c.angle, 0.01f);
    EXPECT_NEAR(pilot_axis_angle_plain(c.s, c.c), c.plain, 0.01f);
    EXPECT_NEAR(pilot_axis_angle_b(c.s, c.c), c.roll_type, 0.01f);
  }
  EXPECT_EQ(pilot_axis_angle(NAN, 1.0f), 0.0f) << "a NaN component turns nothing";
}

TEST_F(SteerTest, TurnTowardsPicksTheCheaperPathAndLocksTheTurn) {
  WorldObject* o = make_craft({0, 0, 0});
  FlightModel no_pitch = g_fighter;
  no_pitch.pitch_rate = 0;
  // A target up and to the right: without a pitch rate the yaw path is taken.
  float r = pilot_turn_towards(o, Vec3{0.3f, 0.5f, 0.8f}, &no_pitch);
  EXPECT_GT(r, 0.0f);
  EXPECT_NE(o->demanded_angles[1], 0.0f) << "yaw demanded";
  EXPECT_EQ(o->demanded_angles[0], 0.0f) << "no pitch";
  EXPECT_TRUE(o->body->flags & BODY_STEERED);
  // Locked: a second call in the same tick changes nothing.
  WorldObject before = *o;
  EXPECT_EQ(pilot_turn_towards(o, Vec3{0, -1, 0.1f}, &g_fighter), 0.0f);
  EXPECT_EQ(pilot_pitch_to(o, 10, &g_fighter, 1), 0.0f);
  EXPECT_EQ(pilot_roll_to(o, 10), 0.0f);
  EXPECT_EQ(std::memcmp(&before.pitch, &o->pitch, sizeof(float) * 6), 0);
  // Unlocked, a target straight above pitches when rolling is slow (the roll for pitching
  // is 0, the yaw path would first roll it aside); with equal costs the yaw path wins.
  o->body->flags &= ~(uint32_t)BODY_STEERED;
  pilot_clear_controls(o);
  FlightModel slow_roll = g_fighter;
  slow_roll.roll_rate = 10;
  pilot_turn_towards(o, Vec3{0, 1, 0.2f}, &slow_roll);
  EXPECT_LT(o->demanded_angles[0], 0.0f) << "nose up is a negative pitch";
  EXPECT_EQ(o->demanded_angles[1], 0.0f);
  o->body->flags &= ~(uint32_t)BODY_STEERED;
  pilot_clear_controls(o);
  pilot_turn_towards(o, Vec3{0, 1, 0.2f}, &g_fighter);
  EXPECT_EQ(o->demanded_angles[0], 0.0f);
  EXPECT_GT(std::fabs(o->demanded_angles[2]), 45.0f) << "rolls to put the target beside it";
}

TEST_F(SteerTest, SpeedProfiles) {
  WorldObject* o = make_craft({0, 0, 0});
  o->controller->slot[SLOT_STANDOFF] = 10000;
  const FlightModel* fm = &g_fighter;
  EXPECT_FLOAT_EQ(speed_profile_brake(o, fm, 1000), std::sqrt(1000.0f * 7000 * STEER_K_BRAKE));
  EXPECT_FLOAT_EQ(speed_profile_brake(o, fm, 1e9f), 12000) << "capped at the maximum speed";
  EXPECT_EQ(speed_profile_min500(o, fm, 0), 500);
  EXPECT_EQ(speed_profile_follow(o, fm, 10000), 0) << "at the standoff distance";
  EXPECT_EQ(speed_profile_follow(o, fm, 4999), -12000) << "well inside it: back off";
  EXPECT_EQ(speed_profile_follow(o, fm, 7000), 0);
  EXPECT_FLOAT_EQ(speed_profile_follow(o, fm, 11000), speed_profile_brake(o, fm, 1000));
  for (float d : {0.0f, 9999.0f, 10001.0f, 1e9f}) EXPECT_LE(std::fabs(speed_profile_relative(o, fm, d)), 12000);
  EXPECT_FLOAT_EQ(speed_profile_relative(o, fm, 0), -std::sqrt(10000.0f * 7000 * STEER_K_BRAKE));
  EXPECT_FLOAT_EQ(speed_profile_relative(o, fm, 1e9f), 12000);
}

TEST_F(SteerTest, ThrustIsShortenedToTheMainThrustAndBrakeSnapsToRest) {
  WorldObject* o = make_craft({0, 0, 0});
  pilot_thrust_and_face(o, Vec3{0, 30000, 40000}, &g_fighter, Vec3{0, 0, 1});
  Vec3 t{o->body->thrust[0], o->body->thrust[1], o->body->thrust[2]};
  EXPECT_NEAR(vec3_length(&t), 7000, 0.5f);
  EXPECT_NEAR(t.y / t.z, 0.75f, 1e-4f);
  o->body->thrust[0] = o->body->thrust[1] = o->body->thrust[2] = 0;
  o->body->velocity = Vec3{0, 0, 0};
  EXPECT_FLOAT_EQ(pilot_brake(o), 0.5f - STEER_K_IDLE_PENALTY);
  o->body->velocity = Vec3{3, 0, 0};
  o->body->thrust[2] = 100;
  EXPECT_FLOAT_EQ(pilot_brake(o), 0.5f);
  EXPECT_EQ(o->body->velocity.x, 0.0f);
}

TEST_F(SteerTest, TurnAndBurnSwitchesWithHysteresis) {
  WorldObject* o = make_craft({0, 0, 0});  // nose along +z
  auto call = [&](Vec3 change) {
    o->body->flags &= ~(uint32_t)BODY_STEERED;
    return pilot_turn_and_burn(o, change, &g_fighter);
  };
  auto thrust = [&] { return Vec3{o->body->thrust[0], o->body->thrust[1], o->body->thrust[2]}; };
  // Across the nose: it turns, with the thrust off.
  EXPECT_EQ(call(Vec3{1000, 0, 0}), 0.0f);
  Vec3 t = thrust();
  EXPECT_EQ(vec3_length(&t), 0.0f);
  EXPECT_NE(o->yaw, 0.0f);
  // Along the nose: it burns forward, and the switch holds for its count of calls even
  // when the change swings back across the nose.
  EXPECT_EQ(call(Vec3{0, 0, 1000}), 1.0f);
  EXPECT_GT(o->body->thrust[2], 0.0f);
  for (int i = 0; i < STEER_BURN_HOLD; i++) EXPECT_EQ(call(Vec3{1000, 0, 0}), 1.0f) << i;
  // Between the two edges it keeps burning; below the lower edge it turns again.
  EXPECT_EQ(call(Vec3{0.436f, 0, 0.9f}), 1.0f);
  EXPECT_EQ(call(Vec3{0.866f, 0, 0.5f}), 0.0f);
  // From turning, the band between the edges is not enough to burn.
  for (int i = 0; i < STEER_BURN_HOLD; i++) call(Vec3{1000, 0, 0});
  EXPECT_EQ(call(Vec3{0.436f, 0, 0.9f}), 0.0f);
  // No change (or not a number) gives no thrust and no NaN.
  EXPECT_EQ(call(Vec3{0, 0, 0}), 0.0f);
  EXPECT_EQ(call(Vec3{NAN, 0, 0}), 0.0f);
  t = thrust();
  EXPECT_EQ(vec3_length(&t), 0.0f);
}

TEST_F(SteerTest, HoldStationSnapsToTheLeadersVelocity) {
  WorldObject* o = make_craft({0, 0, 0});
  WorldObject* leader = make_craft({0, 0, 500}, Vec3{0, 0, 300});
  o->body->second_target = leader;
  o->body->velocity = Vec3{0, 4, 295};
  o->body->thrust[2] = 100;
  EXPECT_FLOAT_EQ(pilot_hold_station(o), 0.5f);
  EXPECT_EQ(o->body->velocity.y, 0.0f);
  EXPECT_EQ(o->body->velocity.z, 300.0f);
  EXPECT_EQ(o->body->thrust[2], 100.0f);
  // Far from the leader's speed nothing snaps; an idle thrust is still cut.
  o->body->velocity = Vec3{0, 0, 0};
  o->body->thrust[2] = 5;
  EXPECT_FLOAT_EQ(pilot_hold_station(o), -STEER_K_IDLE_PENALTY);
  EXPECT_EQ(o->body->velocity.z, 0.0f);
  EXPECT_EQ(o->body->thrust[2], 0.0f);
  // Without a leader it holds against rest, as a brake does.
  o->body->second_target = nullptr;
  o->body->velocity = Vec3{3, 0, 0};
  EXPECT_FLOAT_EQ(pilot_hold_station(o), 0.5f - STEER_K_IDLE_PENALTY);
  EXPECT_EQ(o->body->velocity.x, 0.0f);
}

TEST_F(SteerTest, ZeroRadiusAndZeroRatesGiveNoNaN) {
  WorldObject* o = make_craft({0, 0, 0});
  EXPECT_EQ(pilot_approach(o, Vec3{0, 0, 0}, nullptr, 0.0f), 1.0f);
  o->body->flags &= ~(uint32_t)BODY_STEERED;
  EXPECT_EQ(pilot_approach(o, Vec3{100, 0, 0}, nullptr, 0.0f), 0.0f);
  FlightModel none{};
  o->body->flight_model = &none;
  o->body->flags &= ~(uint32_t)BODY_STEERED;
  pilot_steer(o, Vec3{1000, 2000, 3000}, nullptr, nullptr, nullptr);
  o->body->flags &= ~(uint32_t)BODY_STEERED;
  pilot_follow_offset(o, Vec3{10, 0, 0}, Vec3{0, 0, 0}, nullptr, 0.0f);
  pilot_cancel_velocity(o);
  for (float f : {o->pitch, o->yaw, o->roll, o->demanded_angles[0], o->demanded_angles[1], o->demanded_angles[2],
                  o->body->thrust[0], o->body->thrust[1], o->body->thrust[2]})
    EXPECT_TRUE(std::isfinite(f));
}

// The turn's signs and axis orders: from several directions the nose comes onto a far
// point (roll, pitch and yaw each turn the way their angles say).
TEST_F(SteerTest, TurningBringsTheNoseOntoTheTarget) {
  const Vec3 targets[] = {{0, 1e6f, 1e5f}, {1e6f, 0, 0}, {-5e5f, -5e5f, -5e5f}, {0, 0, -1e6f}, {3e5f, -1e6f, 2e5f}};
  for (const Vec3& t : targets) {
    SCOPED_TRACE(testing::Message() << t.x << " " << t.y << " " << t.z);
    world_reset();
    WorldObject* o = make_craft({0, 0, 0});
    static Vec3 s_target;
    s_target = t;
    o->think_fn = [](WorldObject* c) {
      c->body->flags &= ~(uint32_t)BODY_STEERED;
      Vec3 local;
      body_dir_to_local(&local, &c->body->matrix, &s_target);
      pilot_turn_towards(c, local, c->body->flight_model);
    };
    Vec3 dir = t;
    vec3_normalize(&dir);
    float best = -1;
    for (int f = 0; f < 600; f++) {
      world_step();
      const float* m = o->body->matrix.m;
      best = std::max(best, m[8] * dir.x + m[9] * dir.y + m[10] * dir.z);
    }
    const float* m = o->body->matrix.m;
    EXPECT_GT(m[8] * dir.x + m[9] * dir.y + m[10] * dir.z, 0.999f) << "best " << best;
  }
}

// From several start states the craft reaches the point and holds there.
TEST_F(SteerTest, ACraftFliesToAPointAndHolds) {
  struct Case {
    const char* name;
    Vec3d at;
    Vec3 velocity;
    float turn_yaw;  // the craft's heading, degrees about y
  };
  const Case cases[] = {
      {"at rest, point ahead", {0, 0, -60000}, {0, 0, 0}, 0},
      {"at rest, point behind", {0, 0, 60000}, {0, 0, 0}, 0},
      {"flying away fast", {0, 20000, 0}, {0, 9000, 0}, 90},
      {"crossing at speed", {-80000, 0, 30000}, {0, 0, -11000}, 45},
      {"close, drifting sideways", {800, -600, 0}, {1500, 0, 0}, 180},
  };
  constexpr int kMaxFrames = 1500;      // 105 seconds of 7-tick frames
  constexpr float kTolerance = 600.0f;  // the approach's radius plus a margin
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    world_reset();
    WorldObject* o = make_craft(c.at, c.velocity);
    mat4_rotate_y(c.turn_yaw, &o->body->matrix);
    set_goal(o, 0, 0, 0);
    int reached = -1;
    for (int f = 0; f < kMaxFrames && reached < 0; f++) {
      world_step();
      if (distance_to(o, Vec3{0, 0, 0}) < kTolerance && vec3_length(&o->body->velocity) < 200.0f) reached = f;
    }
    ASSERT_GE(reached, 0) << "still " << distance_to(o, Vec3{0, 0, 0}) << " away";
    float worst = 0;
    for (int f = 0; f < 500; f++) {
      world_step();
      worst = std::max(worst, distance_to(o, Vec3{0, 0, 0}));
    }
    EXPECT_LT(worst, kTolerance) << "it holds the point (reached after " << reached << " frames)";
  }
}

// A digest of what the flight leaves: positions, velocities, matrices and deflections.
uint64_t world_digest() {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&](const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < n; i++) h = (h ^ b[i]) * 1099511628211ull;
  };
  for (WorldObject* o : active_list()) {
    mix(&o->body->position, sizeof o->body->position);
    mix(&o->body->velocity, sizeof o->body->velocity);
    mix(o->body->matrix.m, sizeof o->body->matrix.m);
    mix(&o->pitch, sizeof(float) * 6);
  }
  return h;
}

// Fifty craft fly between random waypoints for 10,000 frames, twice from the same seed.
uint64_t long_flight(bool* finite) {
  world_reset();
  sw_srand(1);
  std::vector<WorldObject*> craft;
  for (int i = 0; i < 50; i++) {
    WorldObject* o = make_craft({(double)(sw_rand() % 200000 - 100000), (double)(sw_rand() % 200000 - 100000),
                                 (double)(sw_rand() % 200000 - 100000)},
                                Vec3{(float)(sw_rand() % 4000 - 2000), 0, (float)(sw_rand() % 4000)});
    set_goal(o, sw_rand() % 200000 - 100000, sw_rand() % 200000 - 100000, sw_rand() % 200000 - 100000);
    craft.push_back(o);
  }
  *finite = true;
  for (int f = 0; f < 10000; f++) {
    world_step();
    // Every 300 frames one craft gets a new waypoint (the draw order is fixed).
    if (f % 300 == 0) {
      WorldObject* o = craft[(size_t)(sw_rand() % 50)];
      set_goal(o, sw_rand() % 200000 - 100000, sw_rand() % 200000 - 100000, sw_rand() % 200000 - 100000);
    }
    if (f % 100 == 0)
      for (WorldObject* o : craft)
        if (!std::isfinite(o->body->position.x) || !std::isfinite(o->body->matrix.m[0]) ||
            !std::isfinite(o->body->velocity.z))
          *finite = false;
  }
  return world_digest();
}

TEST_F(SteerTest, ALongFlightOfFiftyCraftStaysFiniteAndRepeats) {
  bool finite_a = false, finite_b = false;
  uint64_t a = long_flight(&finite_a);
  uint64_t b = long_flight(&finite_b);
  EXPECT_TRUE(finite_a);
  EXPECT_TRUE(finite_b);
  EXPECT_EQ(a, b);
  EXPECT_EQ(check_invariants(), "");
}

}  // namespace
