// Celestial-body spheres: registration and its limit, the nearest body and its ranges,
// the near flag of the watch list, and the dust kept round the player craft near a body.
#include <cmath>

#include "gfx/random.h"
#include "scene/bodies.h"
#include "scene/particle.h"
#include "script/hooks.h"
#include "tests/scene/scene_fixture.h"
#include "world/step.h"

namespace scene_test {
namespace {

class Bodies : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    sw_srand(5);
    body_watch_clear();
  }
  void TearDown() override {
    body_watch_clear();
    g_player_craft = nullptr;
    SceneTest::TearDown();
  }
  // The player craft, watched, at the edge of a body of radius 1e6 at the origin: the dust
  // is about it at the next flagging.
  WorldObject* player_at_a_body() {
    WorldObject* b = thing(nullptr, {0, 0, 0});
    WorldObject* craft = thing(nullptr, {1.0e6f, 0, 0});
    g_player_craft = craft;
    body_sphere_add(1.0e6f, b, 0);
    body_watch_set(craft);
    return craft;
  }
  static float distance(Vec3 a, Vec3 b) {
    Vec3 d = {a.x - b.x, a.y - b.y, a.z - b.z};
    return vec3_length(&d);
  }
};

TEST_F(Bodies, RangesFollowTheRadiusAndANinthBodyIsIgnored) {
  WorldObject* b = thing(nullptr, {0, 0, 0});
  body_sphere_add(1000.0f, b, 0);
  body_sphere_add(BODY_KR, b, 0);
  body_sphere_add(1000.0f, b, 255);
  EXPECT_FLOAT_EQ(g_body_spheres[0].near_range, 1000.0f / BODY_KN);
  EXPECT_FLOAT_EQ(g_body_spheres[0].height_range, 1000.0f / BODY_KN / BODY_KH);
  EXPECT_FLOAT_EQ(g_body_spheres[1].near_range, BODY_NEAR_LARGE);
  EXPECT_FLOAT_EQ(g_body_spheres[2].near_range, BODY_WIDE_RANGE);
  EXPECT_FLOAT_EQ(g_body_spheres[2].height_range, BODY_WIDE_RANGE);
  for (int i = 0; i < 6; i++) body_sphere_add(float(i + 1), b, 0);
  EXPECT_EQ(g_body_sphere_count, BODY_SPHERES_MAX);
  EXPECT_FLOAT_EQ(g_body_spheres[7].radius, 5.0f);
}

// One body of radius 1e6 at the origin: near within 1e5 of its surface and |y| < 25000.
TEST_F(Bodies, NearAgainstTheSurfaceAndHeightRanges) {
  WorldObject* b = thing(nullptr, {0, 0, 0});
  WorldObject* o = thing(nullptr, {0, 0, 0});
  uint8_t near = 7;
  EXPECT_EQ(body_sphere_nearest(o, &near, nullptr), -1);
  EXPECT_EQ(near, 0);
  body_sphere_add(1.0e6f, b, 0);
  struct Case {
    Vec3 p;
    uint8_t near;
  } cases[] = {
      {{1.0e6f, 0, 0}, 255},         // on the surface
      {{0, 0, 1.09e6f}, 255},        // within the near range outside
      {{0.92e6f, 0, 0}, 255},        // and inside
      {{1.2e6f, 0, 0}, 0},           // beyond it
      {{0, 24000.0f, 1.0e6f}, 255},  // on the surface, below the height range
      {{0, 26000.0f, 1.0e6f}, 0},    // above it
      {{0, -26000.0f, 1.0e6f}, 0},   // and below it (|y|)
  };
  for (const Case& c : cases) {
    place(o, c.p);
    Vec3 offset;
    EXPECT_EQ(body_sphere_nearest(o, &near, &offset), 0);
    EXPECT_EQ(near, c.near) << c.p.x << " " << c.p.y << " " << c.p.z;
    EXPECT_FLOAT_EQ(offset.x, -c.p.x);
    EXPECT_NEAR(g_body_nearest_distance, std::fabs(distance(c.p, {0, 0, 0}) - 1.0e6f), 1.0f);
  }
}

TEST_F(Bodies, ALaterBodyWinsOnlyWhenNearerByMoreThanTheMarginAndTheNearestDecides) {
  WorldObject* a = thing(nullptr, {0, 0, 0});
  WorldObject* o = thing(nullptr, {5.0e5f, 0, 0});
  uint8_t near = 0;
  body_sphere_add(2.0e5f, a, 0);                   // surface 3e5 away
  body_sphere_add(2.0e5f + BODY_KD * 0.5f, a, 0);  // nearer by less than the margin
  EXPECT_EQ(body_sphere_nearest(o, &near, nullptr), 0);
  body_sphere_add(2.0e5f + BODY_KD * 2.0f, a, 0);  // nearer by more
  EXPECT_EQ(body_sphere_nearest(o, &near, nullptr), 2);
  EXPECT_EQ(near, 0);
  // A wide entry holds the object near, until a nearer body that it is not near of comes
  // after it (above that body's height range).
  body_watch_clear();
  body_sphere_add(4.0e5f, a, 255);
  place(o, {5.0e5f, 2.0e4f, 0});
  EXPECT_EQ(body_sphere_nearest(o, &near, nullptr), 0);
  EXPECT_EQ(near, 255);
  body_sphere_add(5.1e5f, a, 0);  // surface 1e4 away, height range 12750
  EXPECT_EQ(body_sphere_nearest(o, &near, nullptr), 1);
  EXPECT_EQ(near, 0);
}

TEST_F(Bodies, TheWatchListIsFlaggedEachStepAndAnEmptyEntryIsThePlayer) {
  WorldObject* b = thing(nullptr, {0, 0, 0});
  WorldObject* craft = thing(nullptr, {1.0e6f, 0, 0});
  WorldObject* other = thing(nullptr, {1.0e6f, 0, 0});
  g_player_craft = craft;
  body_sphere_add(1.0e6f, b, 0);
  body_sphere_flag_all();  // an empty watch list flags nothing
  EXPECT_FALSE(craft->flags & OBJ_NEAR_BODY);
  body_watch_set(nullptr);  // stands for the player craft
  body_sphere_flag_all();
  EXPECT_TRUE(craft->flags & OBJ_NEAR_BODY);
  EXPECT_FALSE(other->flags & OBJ_NEAR_BODY);
  place(craft, {3.0e6f, 0, 0});
  body_sphere_flag_all();
  EXPECT_FALSE(craft->flags & OBJ_NEAR_BODY);
  body_watch_set(other);
  body_sphere_flag_all();
  EXPECT_TRUE(other->flags & OBJ_NEAR_BODY);
}

TEST_F(Bodies, DustFollowsThePlayerNearABodyAndGoesWhenItLeaves) {
  WorldObject* craft = player_at_a_body();
  body_sphere_flag_all();
  ASSERT_TRUE(g_viewer_dust);
  ASSERT_TRUE(g_body_shell_dust);
  ParticleEmitter* dust = g_viewer_dust->controller->root->emitter;
  ASSERT_TRUE(dust);
  EXPECT_EQ(dust->count, 250);
  // The craft flies along z; every particle stays within reach of it.
  for (int step = 1; step <= 60; step++) {
    place(craft, {1.0e6f, 0, float(step) * 5000.0f});
    body_sphere_flag_all();
    ASSERT_EQ(g_viewer_dust->controller->root->emitter, dust);
    const Vec3 at = {1.0e6f, 0, float(step) * 5000.0f};
    EXPECT_FLOAT_EQ(dust->source.z, at.z);
    float far = 0.0f;
    for (int i = 0; i < dust->count; i++) far = std::fmax(far, distance(dust->particles[i].position, at));
    ASSERT_LT(far, DUST_KFAR * 1.2f + 5000.0f) << "step " << step;
  }
  // Far ahead: the particles ahead of the craft and behind it stay balanced.
  int ahead = 0;
  for (int i = 0; i < dust->count; i++) ahead += dust->particles[i].position.z > 300000.0f;
  EXPECT_GT(ahead, 60);
  EXPECT_LT(ahead, 190);
  // A jump far off gives a new cloud round the craft.
  place(craft, {0, 0, -1.0e6f});
  body_sphere_flag_all();
  for (int i = 0; i < dust->count; i++)
    ASSERT_LE(distance(dust->particles[i].position, {0, 0, -1.0e6f}), DUST_KFAR * 1.001f);
  // Away from the body the dust goes.
  place(craft, {5.0e6f, 0, 0});
  body_sphere_flag_all();
  EXPECT_FALSE(g_viewer_dust);
  EXPECT_FALSE(dust->flags & EMIT_IN_USE);
}

// The dust object stands where its emitter is, at the craft's position in single
// precision: its position and its matrix's translation agree to the bit, whether the
// cloud is new or moved (an optimiser that keeps the doubles for the x and y pair once
// made the plain and the sanitizer builds' digests differ).
TEST_F(Bodies, TheDustObjectStandsAtTheCraftsPositionInSinglePrecision) {
  WorldObject* craft = player_at_a_body();
  for (const Vec3d p : {Vec3d{1.0e6 + 0.1, 0.3, 1.1e-13}, Vec3d{1.0e6 - 0.2, 0.7, 0.1}}) {
    craft->body->position = p;
    body_sphere_flag_all();
    ASSERT_TRUE(g_viewer_dust);
    const Body* d = g_viewer_dust->body;
    EXPECT_EQ(d->position.x, double(float(p.x)));
    EXPECT_EQ(d->position.y, double(float(p.y)));
    EXPECT_EQ(d->position.z, double(float(p.z)));
    EXPECT_EQ(d->position.x, double(d->matrix.m[12]));
    EXPECT_EQ(d->position.y, double(d->matrix.m[13]));
  }
}

TEST_F(Bodies, TheShellLiesAtTheNearZonesEdgeTowardTheObject) {
  WorldObject* b = thing(nullptr, {0, 5000.0f, 0});
  WorldObject* o = thing(nullptr, {0, 9000.0f, 3.0e6f});
  body_sphere_add(1.0e6f, b, 0);  // near range 1e5
  ParticleEmitter* e = fx_emitter_new(EMIT_KIND_STREAK, EMIT_DUST, 250, 1, 1.0f, 1, 1.0f);
  ASSERT_TRUE(e);
  fx_body_shell(o, e, 0);
  EXPECT_FLOAT_EQ(e->source.z, 1.1e6f);   // outside: radius + near range
  EXPECT_FLOAT_EQ(e->source.y, 5000.0f);  // at the body's height
  for (int i = 0; i < e->count; i++) {
    ASSERT_LE(distance(e->particles[i].position, e->source), DUST_KS * 1.001f);
    ASSERT_EQ(e->particles[i].life, 1);
  }
  place(o, {0, 0, 5.0e5f});  // inside: radius - near range
  fx_body_shell(o, e, 0);
  EXPECT_FLOAT_EQ(e->source.z, 9.0e5f);
  fx_body_shell(o, e, 1);  // no such body: nothing changes
  EXPECT_FLOAT_EQ(e->source.z, 9.0e5f);
}

}  // namespace
}  // namespace scene_test
