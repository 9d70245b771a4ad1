// Roaming debris and fields: the rock models loaded once a mission, the classes drawn
// 61 / 30 / 9 in 100 and held to the models that loaded, the rocks kept near the player
// craft as it flies near a body, and a field's objects put on the points of its cloud.
#include <cmath>

#include "app/app.h"
#include "gfx/random.h"
#include "scene/bodies.h"
#include "scene/particle.h"
#include "scene/roamers.h"
#include "script/hooks.h"
#include "tests/scene/scene_fixture.h"
#include "world/movers.h"
#include "world/place.h"

namespace scene_test {
namespace {

class Roamers : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    sw_srand(11);
    body_watch_clear();
    craft = thing(nullptr, {0, 0, 0});
    g_player_craft = craft;
  }
  void TearDown() override {
    body_watch_clear();
    SceneTest::TearDown();
  }
  static int32_t class_of(const WorldObject* o) { return int32_t(std::lround(std::sqrt(o->body->mass / 2000.0f))) - 1; }
  static float distance(const WorldObject* a, const WorldObject* b) {
    const Vec3d d = {a->body->position.x - b->body->position.x, a->body->position.y - b->body->position.y,
                     a->body->position.z - b->body->position.z};
    return float(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z));
  }
  static int32_t active() {
    int32_t n = 0;
    for (WorldObject* o = g_world_objects.next; o != &g_world_objects; o = o->next) n++;
    return n;
  }
  WorldObject* craft = nullptr;
};

TEST_F(Roamers, TheModelsLoadOnceAMission) {
  fx_preload_roamers();
  ASSERT_EQ(g_roamer_class_count, 3);
  const float radii[] = {3000.0f, 45000.0f, 200000.0f};
  for (int i = 0; i < 3; i++) {
    EXPECT_TRUE(g_roamer_classes[i].model) << i;
    EXPECT_FLOAT_EQ(g_roamer_classes[i].radius, radii[i]);
  }
  Model* first = g_roamer_classes[0].model;
  g_roamer_classes[0].model = nullptr;  // a second preload of the mission loads nothing
  fx_preload_roamers();
  EXPECT_FALSE(g_roamer_classes[0].model);
  g_roamer_classes[0].model = first;
  scene_init();  // a new mission's scene loads them again
  EXPECT_EQ(g_roamers_loaded, 0);
}

TEST_F(Roamers, ClassesComeOutSixtyOneThirtyAndNinePerCent) {
  fx_preload_roamers();
  int32_t n[3] = {};
  constexpr int32_t total = 3000;
  for (int32_t i = 0; i < total; i++) {
    WorldObject* o = fx_spawn_roamer(nullptr);
    ASSERT_TRUE(o);
    const int32_t b = class_of(o);
    ASSERT_TRUE(b >= 0 && b < 3);
    n[b]++;
    EXPECT_EQ(o->body->health, 100 * b + 100);
    EXPECT_EQ(o->controller->root->model, g_roamer_classes[b].model);
    EXPECT_EQ(o->flags & (OBJ_ROAMER | OBJ_RESPAWN | OBJ_TAIL), OBJ_ROAMER | OBJ_RESPAWN | OBJ_TAIL);
    EXPECT_EQ((o->flags & OBJ_NOTICED) != 0, b > 0);
    o->flags &= ~uint16_t(OBJ_ROAMER);  // ended without the replacement a roamer gets
    obj_destroy(o);
  }
  EXPECT_NEAR(n[0] / double(total), 0.61, 0.03);
  EXPECT_NEAR(n[1] / double(total), 0.30, 0.03);
  EXPECT_NEAR(n[2] / double(total), 0.09, 0.02);
}

// Fewer models loaded: a class beyond them takes the last loaded one; none loaded: no
// roamer at all.
TEST_F(Roamers, AClassBeyondTheModelsLoadedIsHeldAndNoneLoadedMakesNone) {
  fx_preload_roamers();
  g_roamer_class_count = 1;
  for (int32_t i = 0; i < 200; i++) {
    WorldObject* o = fx_spawn_roamer(nullptr);
    ASSERT_TRUE(o);
    ASSERT_EQ(o->controller->root->model, g_roamer_classes[0].model);
    ASSERT_FLOAT_EQ(o->controller->root->radius, 3000.0f);
    o->flags &= ~uint16_t(OBJ_ROAMER);
    obj_destroy(o);
  }
  g_roamer_class_count = 0;
  const int32_t before = active();
  EXPECT_FALSE(fx_spawn_roamer(nullptr));
  fx_spawn_roamers(craft, 25);
  EXPECT_EQ(active(), before);
}

TEST_F(Roamers, ADestroyedRoamerIsReplaced) {
  fx_preload_roamers();
  WorldObject* o = fx_spawn_roamer(nullptr);
  ASSERT_TRUE(o);
  const int32_t before = active();
  EXPECT_EQ(obj_destroy(o), o);
  EXPECT_EQ(active(), before);
  EXPECT_FALSE(o->flags & OBJ_IN_USE);
}

TEST_F(Roamers, RoamersStayWithinTheirRangeOfThePlayerFlyingNearABody) {
  WorldObject* star = thing(nullptr, {0, 0, 0});
  body_sphere_add(1.0e9f, star, 255);  // a belt about the system's root: near everywhere
  body_watch_set(craft);
  body_sphere_flag_all();
  ASSERT_TRUE(craft->flags & OBJ_NEAR_BODY);
  fx_spawn_roamers(craft, 25);
  std::vector<WorldObject*> rocks;
  for (WorldObject* o = g_world_objects.next; o != &g_world_objects; o = o->next)
    if (o->flags & OBJ_ROAMER) rocks.push_back(o);
  ASSERT_EQ(rocks.size(), 25u);
  // The craft flies at 20,000 units a second along x for 20 seconds; each frame the rocks
  // think once. A rock is put at most its range away, plus the lead ahead of a fast craft.
  g_frame_seconds = 0.02f;
  const float speed = 20000.0f, lead = g_frame_seconds * PLACE_K_LEAD * speed;
  for (int frame = 1; frame <= 1000; frame++) {
    place(craft, {float(frame) * speed * g_frame_seconds, 0, 0});
    craft->body->velocity = {speed, 0, 0};
    body_sphere_flag_all();
    for (WorldObject* o : rocks) {
      o->think_fn(o);
      beh_turn_by_rates(o);
      ASSERT_LE(distance(o, craft), float(o->controller->slot[PLACE_SLOT_RANGE]) * 1.02f + lead) << "frame " << frame;
    }
  }
  // The small rocks (range 120,000) were all put near the craft again on its way.
  int32_t small = 0;
  for (WorldObject* o : rocks) {
    if (class_of(o) != 0) continue;
    small++;
    EXPECT_GT(o->body->position.x, 200000.0);
  }
  EXPECT_GT(small, 8);
}

TEST_F(Roamers, AFieldPutsItsObjectsOnThePointsOfItsCloud) {
  const Vec3 centre = {0, 0, 1.0e6f}, half = {8.0e5f, 8.0e5f, 8.0e5f};
  WorldObject* field = fx_field_create(1, centre, half, 1.0f, 50, 10);
  ASSERT_TRUE(field);
  auto* e = reinterpret_cast<ParticleEmitter*>(field->controller->slot[SLOT_SPAWN_POINTS]);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->count, 50);
  EXPECT_TRUE(field->controller->root->flags & PART_PARTICLES);
  for (int32_t i = 0; i < e->count; i++) {
    const Vec3& p = e->particles[i].position;
    ASSERT_LE(std::fabs(p.x - centre.x), half.x);
    ASSERT_LE(std::fabs(p.z - centre.z), half.z);
  }
  int32_t members = 0, taken = 0;
  for (WorldObject* o = g_world_objects.next; o != &g_world_objects; o = o->next) {
    if (o == field || !o->controller || o->controller->slot[SLOT_SPAWN_POINTS] != intptr_t(e)) continue;
    members++;
    EXPECT_TRUE(o->flags & OBJ_RESPAWN);
    EXPECT_EQ(o->think_fn, beh_leash_near);
    bool on_point = false;
    for (int32_t i = 0; i < e->count; i++) {
      const Vec3& p = e->particles[i].position;
      on_point |= p.x == float(o->body->position.x) && p.z == float(o->body->position.z);
    }
    EXPECT_TRUE(on_point);
  }
  for (int32_t i = 0; i < e->count; i++) taken += e->particles[i].life == 0;
  EXPECT_EQ(members, 10);
  EXPECT_EQ(taken, 10);
  // A field of no objects is its cloud alone.
  const int32_t before = active();
  ASSERT_TRUE(fx_field_create(1, centre, half, -5.0f, 250, 0));
  EXPECT_EQ(active(), before + 1);
}

}  // namespace
}  // namespace scene_test
