// Orbits and collision avoidance on small fixtures: which planet a craft is bound to, the
// circular-orbit velocity and its reference directions, the partners avoidance leaves
// alone, the push apart under the drive and the turn away without it, and the cases
// with nothing to divide by, which keep the last velocity or thrust.
#include <gtest/gtest.h>

#include <cmath>

#include "app/app.h"
#include "script/hooks.h"
#include "tests/world/world_fixture.h"
#include "world/flight.h"
#include "world/orbit.h"
#include "world/pursuit.h"
#include "world/tuning.h"

using namespace world_test;

namespace {

void planet_contact(WorldObject*, PartNode*, WorldObject*, PartNode*, int16_t*, Vec3*) {}
void follow_dock(WorldObject*) {}

class OrbitTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    g_world_hooks.contact_planet = planet_contact;
    g_world_hooks.dock_follow_update = follow_dock;
    scale = g_radius_scale;
    g_radius_scale = 2.0f;
    g_frame_seconds = 0.07f;
  }
  void TearDown() override {
    g_radius_scale = scale;
    WorldTest::TearDown();
  }
  // A planet of the tail section: its body (the reach of its pull) is twice its surface.
  WorldObject* planet(Vec3d at, float body_radius, float mass) {
    WorldObject* p = make_object(OBJ_TAIL, at);
    p->body->radius = body_radius;
    p->body->mass = mass;
    p->controller->flags |= CTRL_RESPAWN;
    p->controller->contact_fn = planet_contact;
    return p;
  }
  WorldObject* craft(Vec3d at, float radius = 100.0f, float mass = 1000.0f) {
    WorldObject* c = make_object(0, at);
    c->body->radius = radius;
    c->body->mass = mass;
    model.main_thrust = 500.0f;
    c->body->flight_model = &model;
    return c;
  }
  float scale = 0.0f;
  FlightModel model{};
};

TEST_F(OrbitTest, ACraftIsBoundToTheLastPlanetWhoseBodyItIsInside) {
  WorldObject* c = craft({0, 0, 0});
  WorldObject* far = planet({0, 0, 50000}, 40000, 1e20f);  // the craft lies outside this one
  (void)far;
  WorldObject* a = planet({0, 0, 30000}, 40000, 1e20f);
  WorldObject* not_planet = planet({0, 0, 1000}, 40000, 1e20f);
  not_planet->controller->flags &= ~CTRL_RESPAWN;
  WorldObject* b = planet({0, 20000, 0}, 40000, 1e20f);
  WorldObject* other_contact = planet({0, 0, -1000}, 40000, 1e20f);
  other_contact->controller->contact_fn = nullptr;

  orbit_capture(c);
  EXPECT_TRUE(c->flags & OBJ_ORBIT_BOUND);
  EXPECT_EQ(c->body->orbit_body, b) << "both a and b hold it: the later one in the list wins";
  EXPECT_FLOAT_EQ(c->body->altitude, 20000.0f - 20000.0f) << "its centre distance less the surface (40,000 / 2)";
  EXPECT_FLOAT_EQ(c->body->direction.y, 1.0f) << "toward the planet's centre";

  b->body->radius = 10000.0f;  // now only a reaches it
  c->flags &= ~OBJ_ORBIT_BOUND;
  orbit_capture(c);
  EXPECT_EQ(c->body->orbit_body, a);
  EXPECT_FLOAT_EQ(c->body->altitude, 30000.0f - 20000.0f);

  WorldObject* lone = craft({0, 0, -200000});
  orbit_capture(lone);
  EXPECT_FALSE(lone->flags & OBJ_ORBIT_BOUND);
  EXPECT_EQ(lone->body->orbit_body, nullptr);
}

TEST_F(OrbitTest, TheOrbitVelocityIsTheCircularSpeedAcrossTheRadius) {
  WorldObject* p = planet({0, 0, 0}, 1.2e7f, 6.0e24f);
  WorldObject* c = craft({8.0e6, 0, 0});
  orbit_capture(c);
  ASSERT_EQ(c->body->orbit_body, p);
  const float v = std::sqrt(6.0e24f * ORBIT_K_GRAV / 8.0e6f);

  // About the planet's z axis (its matrix is the identity): the velocity is along z.
  orbit_velocity_if_bound(c);
  EXPECT_NEAR(c->body->velocity.x, 0.0f, 1e-3f);
  EXPECT_NEAR(std::fabs(c->body->velocity.z), v, v * 1e-5f);

  // Along the velocity: the plane of the radius and the velocity; at rest, of the nose.
  Vec3 out{};
  c->body->velocity = Vec3{0, 300, 0};
  ASSERT_TRUE(orbit_velocity(c, &out, 1));
  EXPECT_NEAR(out.y, v, v * 1e-5f);
  EXPECT_NEAR(out.z, 0.0f, 1e-2f);
  c->body->velocity = Vec3{0, 0.5f, 0};  // below the slow limit: the nose (+z) counts
  ASSERT_TRUE(orbit_velocity(c, &out, 1));
  EXPECT_NEAR(out.z, v, v * 1e-5f);
  EXPECT_NEAR(out.y, 0.0f, 1e-2f);
}

// Nothing to divide by: the velocity keeps its last value instead of turning infinite or
// dropping to nothing, and a reference along the radius gives no direction either.
TEST_F(OrbitTest, AnOrbitWithNothingToDivideByKeepsTheLastVelocity) {
  WorldObject* p = planet({0, 0, 0}, 1.2e7f, 6.0e24f);
  WorldObject* c = craft({8.0e6, 0, 0});
  orbit_capture(c);
  ASSERT_EQ(c->body->orbit_body, p);
  const Vec3 last{1, 2, 3};
  struct Case {
    const char* what;
    float radius_scale, altitude;
    Vec3 nose;
  } cases[] = {
      {"zero radius scale", 0.0f, c->body->altitude, {0, 0, 1}},
      {"at the planet's centre", 2.0f, -6.0e6f, {0, 0, 1}},
      {"nose along the radius", 2.0f, c->body->altitude, {1, 0, 0}},
  };
  for (const Case& k : cases) {
    g_radius_scale = k.radius_scale;
    c->body->altitude = k.altitude;
    c->body->matrix.m[8] = k.nose.x, c->body->matrix.m[9] = k.nose.y, c->body->matrix.m[10] = k.nose.z;
    c->body->velocity = Vec3{0, 0, 0};
    Vec3 out = last;
    EXPECT_FALSE(orbit_velocity(c, &out, 1)) << k.what;
    EXPECT_EQ(out.x, last.x) << k.what;
    EXPECT_EQ(out.z, last.z) << k.what;
  }
  g_radius_scale = 0.0f;
  c->body->velocity = last;
  orbit_velocity_if_bound(c);
  EXPECT_EQ(c->body->velocity.y, last.y);
}

// ---- Avoidance ----

struct Pair {
  WorldObject* own;
  WorldObject* other;
};

class AvoidTest : public OrbitTest {
 protected:
  // Own craft at the origin, nose +z, flying at +z toward the other 200 ahead (inside the
  // danger range of 2.5 x 200 head on).
  Pair head_on(float other_mass = 1000.0f) {
    Pair p{craft({0, 0, 0}), craft({0, 0, 200}, 100.0f, other_mass)};
    p.own->body->velocity = Vec3{0, 0, 200};
    p.own->controller->nearest = p.other;
    p.own->body->thrust[2] = 300.0f;
    return p;
  }
  static Vec3 thrust(const WorldObject* o) { return {o->body->thrust[0], o->body->thrust[1], o->body->thrust[2]}; }
};

TEST_F(AvoidTest, PartnersThatNeedNoAvoidingLeaveTheThrust) {
  struct Case {
    const char* what;
    void (*set)(Pair&);
  } cases[] = {
      {"the linked object", [](Pair& p) { p.own->controller->linked = p.other; }},
      {"riding a docking point", [](Pair& p) { p.other->move_fn = follow_dock; }},
      {"far lighter", [](Pair& p) { p.other->body->mass = 1000.0f / (AVOID_K_MASS * 2.0f); }},
      {"without mass", [](Pair& p) { p.own->body->mass = p.other->body->mass = 0.0f; }},
      {"drawing apart far enough",
       [](Pair& p) {
         p.own->body->velocity = Vec3{0, 0, -200};
         p.other->body->position.z = 500.0;
       }},
      {"no relative motion", [](Pair& p) { p.other->body->velocity = p.own->body->velocity; }},
  };
  for (const Case& k : cases) {
    Pair p = head_on();
    k.set(p);
    pilot_avoid_collision(p.own);
    EXPECT_EQ(thrust(p.own).z, 300.0f) << k.what;
    EXPECT_EQ(thrust(p.own).x, 0.0f) << k.what;
  }
}

TEST_F(AvoidTest, OnACollisionCourseTheCraftThrustsAwayAndKeepsSomeOfItsOwn) {
  // Straight on: straight back at the full main thrust.
  Pair p = head_on();
  pilot_avoid_collision(p.own);
  EXPECT_NEAR(thrust(p.own).z, -500.0f, 1e-2f);

  // Passing a little to the side: the thrust turns off the line, away from the other.
  p = head_on();
  p.other->body->position.x = 75.0;
  pilot_avoid_collision(p.own);
  EXPECT_LT(thrust(p.own).x, -100.0f);

  // Farther, at the edge of the danger range, part of the craft's own thrust stays.
  p = head_on();
  p.other->body->position.z = 450.0;
  pilot_avoid_collision(p.own);
  const float z = thrust(p.own).z;
  EXPECT_GT(z, -500.0f);
  EXPECT_LT(z, 300.0f);
}

TEST_F(AvoidTest, UnderTheDriveOverlappingCraftArePushedApartAtMostTheCapASecond) {
  Pair p = head_on();
  p.own->body->flags |= BODY_DRIVE;
  p.other->body->position.z = 100.0;  // 200 x 1.5 - 100 = 200 of overlap
  pilot_avoid_collision(p.own);
  EXPECT_NEAR(p.own->body->position.z, -AVOID_K_PUSH * 0.07 * 200.0, 1e-3);
  EXPECT_EQ(thrust(p.own).z, 300.0f) << "the thrust is not touched";

  p = head_on();
  p.own->body->flags |= BODY_DRIVE;
  p.own->body->radius = p.other->body->radius = 1.0e6f;
  p.other->body->position.z = 0.5;
  pilot_avoid_collision(p.own);
  EXPECT_NEAR(p.own->body->position.z, -AVOID_K_PUSH * 0.07 * AVOID_PUSH_CAP, 1.0);
}

// Two craft without size at one point have no danger range to divide by: the thrust keeps
// its last value.
TEST_F(AvoidTest, CraftWithoutSizeAtOnePointKeepTheirThrust) {
  Pair p = head_on();
  p.own->body->radius = p.other->body->radius = 0.0f;
  p.other->body->position.z = 0.0;
  pilot_avoid_collision(p.own);
  EXPECT_EQ(thrust(p.own).z, 300.0f);
  EXPECT_EQ(thrust(p.own).x, 0.0f);
}

// The drive run at a point: the set speed covers the distance in the set time, capped by
// the drive, and the nose turns toward the point; at the point the set speed is 0 and no
// turn is asked for.
TEST_F(OrbitTest, ADriveRunAtAPointSetsItsSpeedByTheDistanceAndTurnsTowardIt) {
  WorldObject* c = craft({0, 0, 0});
  model.drive_top_speed = 5000.0f;
  model.yaw_rate = model.pitch_rate = model.roll_rate = 90.0f;
  drive_steer_to_point(c, Vec3{20000.0f, 0.0f, 0.0f});
  EXPECT_FLOAT_EQ(c->body->set_speed, 20000.0f / DRIVE_POINT_SECONDS);
  EXPECT_TRUE(c->body->flags & BODY_STEERED) << "the point lies to the right: the craft turns";
  EXPECT_NE(std::fabs(c->pitch) + std::fabs(c->yaw) + std::fabs(c->roll), 0.0f);
  drive_steer_to_point(c, Vec3{0.0f, 0.0f, 1.0e9f});
  EXPECT_EQ(c->body->set_speed, 5000.0f) << "at most the drive's top speed";
  c->body->flags &= ~BODY_STEERED;
  drive_steer_to_point(c, Vec3{0.0f, 0.0f, 0.0f});
  EXPECT_EQ(c->body->set_speed, 0.0f);
  EXPECT_FALSE(c->body->flags & BODY_STEERED) << "at the point: no turn";
}

// The pursuit check asks for no drive toward a planet (a body that respawns: planets and
// stations) while the craft is within its body; any other target that far off, hidden
// from the sensors or not, is reached under the drive.
TEST_F(OrbitTest, ThePursuitCheckAsksForNoDriveWithinAPlanetsBody) {
  WorldObject* c = craft({0, 0, 0});
  model.drive_top_speed = 1.0e6f;
  model.max_speed = 1000.0f;
  model.yaw_rate = model.roll_rate = 90.0f;
  WorldObject* t = craft({0, 0, 2.0e6});
  t->body->radius = 3.0e6f;
  for (WorldObject* o : {c, t}) o->controller->position = o->body->position;
  const struct {
    uint16_t flags;
    uint8_t drive;
  } cases[] = {{CTRL_RESPAWN, 0}, {CTRL_HIDDEN, 255}, {0, 255}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.flags);
    t->controller->flags = (uint16_t)((t->controller->flags & ~(CTRL_RESPAWN | CTRL_HIDDEN)) | k.flags);
    EXPECT_EQ(pilot_pursuit_check(c, t), k.drive);
  }
}

// Inside the band the other direction is turned away to the band's edge, keeping its
// length and its side of dir; outside it, or with a zero vector, it stays.
TEST(LeadDirection, ADirectionInTheBandIsBentAwayToItsEdge) {
  const float deg = (float)MATH_DEG_TO_RAD;
  struct Case {
    float angle;  // of other from dir, degrees, in the x-z plane
    float after;  // expected
  };
  const Case cases[] = {{1.0f, 1.0f}, {10.0f, LEAD_BAND_MAX}, {-10.0f, -LEAD_BAND_MAX}, {45.0f, 45.0f}};
  for (const Case& k : cases) {
    Vec3 dir{0.0f, 0.0f, 3.0f};
    Vec3 other{5.0f * std::sin(k.angle * deg), 0.0f, 5.0f * std::cos(k.angle * deg)};
    pilot_lead_direction(&dir, &other);
    EXPECT_NEAR(vec3_length(&other), 5.0f, 1e-4f) << k.angle;
    EXPECT_NEAR(std::atan2(other.x, other.z) / deg, k.after, 1e-3f) << k.angle;
    EXPECT_EQ(dir.z, 3.0f) << "dir stays";
  }
  Vec3 zero{0, 0, 0}, other{1, 0, 1};
  pilot_lead_direction(&zero, &other);
  EXPECT_EQ(other.x, 1.0f);
}

}  // namespace
