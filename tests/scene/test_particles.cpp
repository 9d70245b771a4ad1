// Particle emitters: the pools, the emission kinds on a fixed seed, attached and blinking
// points, the impact and burst presets, drawing against the depth buffer, and a long run
// with both pools full.
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "app/app.h"
#include "gfx/effects.h"
#include "gfx/random.h"
#include "gfx/raster.h"
#include "gfx/shade.h"
#include "scene/fx_mesh.h"
#include "scene/particle.h"
#include "script/hooks.h"
#include "tests/scene/scene_fixture.h"
#include "world/mesh_pick.h"
#include "world/msg.h"

namespace scene_test {
namespace {

class Particles : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    sw_srand(7);
    g_frame_ticks = 2;
    g_frame_seconds = 0.02f;
    g_freeze_world = 0;
  }
  void TearDown() override {
    g_freeze_world = 0;
    g_colour_map = nullptr;
    SceneTest::TearDown();
  }
  // An object with a body of the radius at p, moving at v.
  WorldObject* body(Vec3 p, float radius = 500.0f, Vec3 v = {0, 0, 0}, Model* model = nullptr) {
    WorldObject* o = thing(model, p);
    o->body->radius = radius;
    o->body->velocity = v;
    return o;
  }
  // One frame of the emitter part's update, as part_update_world gives it.
  static void update(PartNode* part) {
    Mat4 world = part->owner->body->matrix;
    mat4_postmultiply(&world, &part->local);
    part->centre = {world.m[12], world.m[13], world.m[14]};
    fx_emitter_update(part, &world);
  }
  static int alive(const ParticleEmitter* e) {
    int n = 0;
    for (int i = 0; i < e->capacity; i++) n += e->particles[i].life > 0;
    return n;
  }
};

TEST_F(Particles, PoolsRotateRefuseWhenFullAndHoldCountsToTheirArrays) {
  ParticleEmitter* first = fx_emitter_new(EMIT_KIND_STREAK, EMIT_SIMULATED, 1000, 100, 1.0f, 100, 360.0f);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->count, FX_LARGE_PARTICLES) << "a count beyond the array is held to it";
  EXPECT_EQ(first->capacity, FX_LARGE_PARTICLES);
  EXPECT_GE(first->ramp[0], 1);
  for (int i = 1; i < FX_LARGE_EMITTERS; i++) ASSERT_TRUE(fx_emitter_new(2, EMIT_SIMULATED, 10, 100, 1, 1, 1));
  EXPECT_EQ(fx_emitter_new(2, EMIT_SIMULATED, 10, 100, 1, 1, 1), nullptr) << "the large pool is empty";
  // The ring takes the large pool although it is attached; plain attached points the small one.
  EXPECT_EQ(fx_emitter_new(0, EMIT_ATTACHED | EMIT_RING, 10, 1, 1, 1, 1), nullptr);
  ParticleEmitter* small = fx_emitter_new(0, EMIT_ATTACHED, 100, 1, 1, 1, 1);
  ASSERT_TRUE(small);
  EXPECT_EQ(small->capacity, FX_SMALL_PARTICLES);
  EXPECT_EQ(small->count, 0) << "attached points start empty";
  // A freed emitter is found again, after the cursor has gone round.
  first->flags = 0;
  EXPECT_EQ(fx_emitter_new(2, EMIT_SIMULATED, 10, 100, 1, 1, 1), first);
  EXPECT_EQ(fx_emitters_in_use(true), FX_LARGE_EMITTERS);
}

// Each emission kind on a fixed seed: how many particles one frame emits, their lives and
// speeds, and the motion of the next frame.
TEST_F(Particles, EmissionKindsLifeRateAndMotion) {
  struct Case {
    const char* name;
    int16_t kind;
    uint32_t flags;
    int16_t count, lifetime;
    float speed;
    int32_t rate;
    int expected;                // emitted by the first frame
    float min_speed, max_speed;  // relative to the owner, world units per second
  };
  const Case cases[] = {
      // 2 ticks x 900 per 100 ticks.
      {"stream", 2, 0x12, 150, 100, 2000, 900, 18, 500, 2000},
      // The rate falls with life: 2 x 120 / 100 = 2, x 96 / 100 after both decrements.
      {"rate by life", 2, 0x812, 180, 150, 4000, 120, 1, 1000, 4000},
      {"no inherit", 2, 0x10012, 50, 80, 1000, 5000, 50, 250, 1000},
      // The trail circles at the owner's radius: speed = radius.
      {"trail", 2, 0x800012, 40, 60, 1, 1000, 20, 0, 500.01f},
      // Fragments: runs of 7 dead particles, the last run of 5 filled too; 2 kept back.
      {"fragments", 4, 0x12, 40, 90, 3000, 2000, 40, 0, 1e9f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sw_srand(11);
    WorldObject* o = body({0, 0, 5000}, 500, {100, 0, 0});
    PartNode* part = fx_emitter_create(o, nullptr, c.kind, c.flags, 100, c.count, c.lifetime, c.speed, c.rate, 180);
    ASSERT_TRUE(part);
    ParticleEmitter* e = part->emitter;
    update(part);
    EXPECT_EQ(alive(e), c.expected);
    const bool inherit = !(c.flags & EMIT_NO_INHERIT);
    for (int i = 0; i < e->count; i++) {
      const Particle& p = e->particles[i];
      if (p.life <= 0) continue;
      if (c.kind == 4) {
        EXPECT_EQ(p.life, c.lifetime - 2) << "fragments live the whole lifetime";
        continue;
      }
      // Lives L/2 .. L-1, less the frame's ticks.
      EXPECT_GE(p.life, c.lifetime / 2 - 2);
      EXPECT_LE(p.life, c.lifetime - 1 - 2);
      const Vec3 rel = {p.velocity.x - (inherit ? 100.0f : 0.0f), p.velocity.y, p.velocity.z};
      const float s = vec3_length(&rel);
      EXPECT_GE(s, c.min_speed * 0.999f);
      EXPECT_LE(s, c.max_speed * 1.001f);
    }
    // The next frame moves every living particle by its velocity for one frame.
    const int i = e->count - 1;
    const Particle before = e->particles[i];
    update(part);
    if (before.life > 2) {
      EXPECT_NEAR(e->particles[i].position.x, before.position.x + before.velocity.x * 0.02f, 0.01f);
      EXPECT_NEAR(e->particles[i].position.z, before.position.z + before.velocity.z * 0.02f, 0.01f);
    }
    obj_destroy(o);
  }
}

TEST_F(Particles, StreamAimsIntoItsConeAndStartsWithinOneFrameOfTheSource) {
  WorldObject* o = body({0, 0, 5000}, 500);
  Mat4 local;
  mat4_identity(&local);
  PartNode* part = fx_emitter_create(o, &local, 2, 0x10012, 100, 100, 100, 1000, 5000, 10);
  update(part);
  ParticleEmitter* e = part->emitter;
  for (int i = 0; i < e->count; i++) {
    const Particle& p = e->particles[i];
    ASSERT_GT(p.life, 0);
    Vec3 d = p.velocity;
    vec3_normalize(&d);
    EXPECT_LT(d.z, -std::cos(5.01f * 3.14159265f / 180.0f)) << "within 5 degrees of -z";
    EXPECT_LE(std::fabs(p.position.z - 5000.0f), 1000.0f * 0.02f + 0.01f);
  }
}

TEST_F(Particles, LifeCountsDownTwiceAFrameAndEndlessOnlyInTheUpdate) {
  WorldObject* o = body({0, 0, 5000});
  PartNode* timed = fx_emitter_create(o, nullptr, 2, 0x12, 100, 20, 100, 100, 100, 360);
  PartNode* endless = fx_emitter_create(o, nullptr, 2, 0x12, FX_ENDLESS, 20, 100, 100, 100, 360);
  update(timed);
  update(endless);
  EXPECT_EQ(timed->emitter->life, 96) << "the update and the simulation each take the frame's ticks";
  // The update does not know the endless mark, so the simulation no longer sees it.
  EXPECT_EQ(endless->emitter->life, FX_ENDLESS - 4);
  endless->emitter->life = FX_ENDLESS;
  fx_emitter_simulate(endless, endless->emitter, &o->body->matrix);
  EXPECT_EQ(endless->emitter->life, FX_ENDLESS) << "the simulation alone keeps the endless mark";
  // A timed emitter stops emitting below 0, and its part leaves the tree once all are dead.
  timed->emitter->life = 1;
  update(timed);
  EXPECT_EQ(timed->emitter->active, 0);
  ParticleEmitter* e = timed->emitter;
  for (int i = 0; i < 60 && (timed->flags & PART_IN_USE); i++) update(timed);
  EXPECT_FALSE(timed->flags & PART_IN_USE) << "detached";
  EXPECT_FALSE(e->flags & EMIT_IN_USE) << "its emitter is back in the pool";
}

TEST_F(Particles, FrozenWorldKeepsPositionsAndNeverFinishes) {
  WorldObject* o = body({0, 0, 5000});
  PartNode* part = fx_emitter_create(o, nullptr, 2, 0x12, 100, 20, 10, 1000, 900, 360);
  update(part);
  g_freeze_world = 1;
  const Vec3 p = part->emitter->particles[19].position;
  for (int i = 0; i < 50; i++) update(part);
  EXPECT_EQ(part->emitter->particles[19].position.x, p.x);
  EXPECT_TRUE(part->flags & PART_IN_USE) << "never reported finished while frozen";
}

// An emitter made with life 0 divides by its initial life in three places.
TEST_F(Particles, LifeZeroEmitterDoesNotDivideByZero) {
  WorldObject* o = body({0, 0, 5000});
  PartNode* part = fx_emitter_create(o, nullptr, 2, 0x12 | 0x800 | 0x1000 | 0x80000, 0, 20, 100, 100, 900, 360);
  ASSERT_TRUE(part);
  update(part);
  EXPECT_EQ(part->emitter->active, 0);
  for (int i = 0; i < part->emitter->count; i++) EXPECT_TRUE(std::isfinite(part->emitter->particles[i].size));
}

TEST_F(Particles, BlinkingPointIsLitTenTicksOfEveryEightyFive) {
  WorldObject* o = body({0, 0, 5000});
  const Vec3 at = {1, 0, 0};
  int16_t* count = fx_attach_glow_point(o, &at, 0.25f, 4, 10, 75, 0);
  ASSERT_TRUE(count);
  EXPECT_EQ(*count, 2) << "the driven origin point and the new one";
  PartNode* part = o->controller->root->child;
  Particle& p = part->emitter->particles[1];
  p.phase = 0;
  g_frame_ticks = 1;
  int lit = 0;
  for (int t = 0; t < 850; t++) {
    update(part);
    lit += p.life;
  }
  EXPECT_EQ(lit, 100);
  EXPECT_NEAR(p.position.x, FX_KW, 1e-3f) << "offset in preset units, placed with the part";
}

TEST_F(Particles, GlowPointEmitterTakesTwentyNinePointsAndRemovesByIndex) {
  WorldObject* o = body({0, 0, 5000});
  const Vec3 at = {0, 0, 0};
  for (int i = 0; i < 28; i++) ASSERT_TRUE(fx_attach_glow_point(o, &at, 0.2f, 4, 0, 0, 0)) << i;
  ParticleEmitter* e = o->controller->root->child->emitter;
  EXPECT_EQ(e->count, FX_GLOW_POINTS_MAX);
  EXPECT_EQ(fx_attach_glow_point(o, &at, 0.2f, 4, 0, 0, 0), nullptr) << "a 30th point is refused";
  EXPECT_EQ(e->count, FX_GLOW_POINTS_MAX);
  e->particles[5].size = 5.0f;
  e->particles[6].size = 6.0f;
  fx_particle_remove(o->controller->root->child, FX_GLOW_POINTS_MAX);
  EXPECT_EQ(e->count, FX_GLOW_POINTS_MAX) << "an index at the count changes nothing";
  fx_particle_remove(o->controller->root->child, 5);
  EXPECT_EQ(e->count, FX_GLOW_POINTS_MAX - 1);
  EXPECT_EQ(e->particles[5].size, 6.0f) << "the next point takes the index";
}

TEST_F(Particles, PresetsWriteTheirPointsAndDrivenPointsFollowTheEngine) {
  const struct {
    int16_t type;
    int16_t points;
  } presets[] = {{10, 1}, {11, 4}, {2, 6}, {0, 12}};
  for (const auto& c : presets) {
    WorldObject* o = body({0, 0, 5000});
    fx_attach_flames(o, c.type);
    ASSERT_TRUE(o->controller->root->child);
    EXPECT_EQ(o->controller->root->child->emitter->count, c.points) << "type " << c.type;
    obj_destroy(o);
  }
  WorldObject* o = body({0, 0, 5000});
  fx_attach_flames(o, 2);
  PartNode* part = o->controller->root->child;
  o->controller->slot[1] = 16;
  update(part);
  EXPECT_EQ(part->emitter->particles[0].ramp_index, 16);
  EXPECT_FLOAT_EQ(part->emitter->particles[0].size, 0.25f) << "(16 / 32)^2";
  EXPECT_EQ(part->emitter->particles[0].colour, 5);
  fx_smoke(o, 3);
  EXPECT_EQ(part->sibling->emitter->count, 30);
  EXPECT_TRUE(part->sibling->emitter->flags & EMIT_NO_GLOW);
}

// A gun streak near the eye lays its point line through the scene's entries: only
// attached points form a line, and an empty line lays nothing.
TEST_F(Particles, APointLineLaysItsPointsAlongZ) {
  ASSERT_NE(g_scene_hooks.emitter_is_line, nullptr);
  ASSERT_NE(g_scene_hooks.emitter_lay_line, nullptr);
  ParticleEmitter* flying = fx_emitter_new(EMIT_KIND_STREAK, EMIT_SIMULATED, 4, 100, 1, 1, 1);
  ParticleEmitter* line = fx_emitter_new(EMIT_KIND_PLAIN, EMIT_ATTACHED, 4, 1, 1, 1, 1);
  ASSERT_TRUE(flying && line);
  line->count = 4;  // four points attached
  EXPECT_FALSE(g_scene_hooks.emitter_is_line(flying));
  EXPECT_FALSE(g_scene_hooks.emitter_is_line(nullptr));
  EXPECT_TRUE(g_scene_hooks.emitter_is_line(line));
  g_scene_hooks.emitter_lay_line(line, 1.0f, 100.0f);
  const float want[4] = {-50.0f, -25.0f, 0.0f, 25.0f};
  for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(line->particles[i].offset.z, want[i]) << i;
  line->count = 0;
  g_scene_hooks.emitter_lay_line(line, 1.0f, 100.0f);  // no division by an empty count
  EXPECT_FLOAT_EQ(line->particles[1].offset.z, -25.0f);
}

TEST_F(Particles, RingIsAlwaysTwoHundredAndOnePoints) {
  WorldObject* o = body({0, 0, 5000}, 1000);
  PartNode* part = fx_emitter_create(o, nullptr, 0, EMIT_ATTACHED | EMIT_RING, 100, 7, 100, 1, 1, 360);
  ASSERT_TRUE(part);
  EXPECT_EQ(part->emitter->count, 201);
  EXPECT_EQ(fx_emitter_owner(part->emitter), o) << "the owner in the pointer-wide rate field";
  update(part);
  EXPECT_NEAR(part->emitter->particles[1].position.x, 1000.0f, 0.01f);
  EXPECT_NEAR(part->emitter->particles[101].position.x, 1000.0f - 150.0f, 0.01f);
}

TEST_F(Particles, FragmentsFillOnlyRunsOfFiveOrMoreAndNeedABudgetOfThree) {
  WorldObject* o = body({0, 0, 5000});
  PartNode* part = fx_emitter_create(o, nullptr, 4, 0x10, 100, 20, 50, 1000, 0, 360);
  ParticleEmitter* e = part->emitter;
  // Dead runs, from the top: 19..16 (4), 14..10 (5), 8..0 (9) between living particles.
  for (int i = 0; i < 20; i++) e->particles[i].life = 0;
  e->particles[15].life = e->particles[9].life = 500;
  fx_emitter_kind4(part, e, 2, nullptr);
  EXPECT_EQ(alive(e), 2) << "a budget below 3 emits nothing";
  fx_emitter_kind4(part, e, 100, nullptr);
  for (int i = 16; i < 20; i++) EXPECT_EQ(e->particles[i].life, 0) << "a run of 4 stays dead";
  for (int i = 10; i < 15; i++) EXPECT_EQ(e->particles[i].life, 50);
  // 8..2 is a run of 7; 1..0 a run of 2 that stays dead.
  for (int i = 2; i < 9; i++) EXPECT_EQ(e->particles[i].life, 50);
  EXPECT_EQ(e->particles[1].life, 0);
}

TEST_F(Particles, BeamFliesBetweenTheEndsAndStopsWithoutATarget) {
  WorldObject* o = body({0, 0, 5000});
  WorldObject* t = body({0, 0, 25000});
  o->body->target = t;
  PartNode* part = fx_emitter_create(o, nullptr, 2, 0x412, 100, 30, 100, 1, 1000, 360);
  update(part);
  EXPECT_EQ(alive(part->emitter), 20);
  for (int i = 0; i < 30; i++) {
    const Particle& p = part->emitter->particles[i];
    if (p.life <= 0) continue;
    EXPECT_TRUE(std::fabs(p.position.z - 5000) < 3100 || std::fabs(p.position.z - 25000) < 3100);
    EXPECT_GE(std::fabs(p.velocity.z), 20000.0f / 100 * 75 * 0.999f);
  }
  // The target gone: nothing new, the particles fly on.
  o->body->target = nullptr;
  const Vec3 before = part->emitter->particles[29].position;
  update(part);
  EXPECT_LE(alive(part->emitter), 20);
  EXPECT_NE(part->emitter->particles[29].position.z, before.z);
  EXPECT_TRUE(part->flags & PART_IN_USE);
}

TEST_F(Particles, OrbitingSparksStayWithinTheirArray) {
  WorldObject* o = body({0, 0, 5000});
  PartNode* a = fx_emitter_create(o, nullptr, 0, EMIT_ORBIT, 100, 250, 100, 1, 1, 360);
  PartNode* b = fx_emitter_create(o, nullptr, 0, EMIT_SIMULATED, 100, 250, 100, 1, 1, 360);
  ASSERT_TRUE(a && b);
  ASSERT_EQ(a->emitter->particles + FX_LARGE_PARTICLES, b->emitter->particles) << "neighbouring arrays";
  b->emitter->particles[0].position = {1, 2, 3};
  b->emitter->particles[1].position = {4, 5, 6};
  update(a);
  EXPECT_EQ(b->emitter->particles[0].position.x, 1.0f);
  EXPECT_EQ(b->emitter->particles[1].position.z, 6.0f);
  // Heads circle the owner at the orbit distance; tails lie between the last two heads.
  const Particle* p = a->emitter->particles;
  const Vec3 h = {p[5].position.x, p[5].position.y, p[5].position.z - 5000};
  EXPECT_NEAR(vec3_length(&h), 800.0f, 1.0f);
}

TEST_F(Particles, ImpactAndHitEffects) {
  WorldObject* o = body({0, 0, 5000}, 500, {0, 0, 0}, demo_model("box"));
  const Vec3 hit = {0, 0, -300};
  fx_impact(o, 14, 0, nullptr);
  EXPECT_EQ(o->controller->root->child, nullptr) << "no point: nothing made";
  fx_impact(o, 14, 0, &hit);
  PartNode* spray = o->controller->root->child;
  ASSERT_TRUE(spray);
  EXPECT_EQ(spray->emitter->flags, 0x13u);
  EXPECT_EQ(spray->emitter->kind, 2);
  update(spray);
  // The spray leaves the hit point away from the object (towards -z here).
  const Particle& p = spray->emitter->particles[spray->emitter->count - 1];
  EXPECT_LT(p.velocity.z, 0.0f);
  EXPECT_NEAR(p.position.z, 4700.0f, 2000.0f * 0.02f + 1.0f);
  fx_hit_effect(o, 1, 4, &hit, 0);
  PartNode* sparks = spray->sibling;
  ASSERT_TRUE(sparks);
  EXPECT_EQ(sparks->emitter->life, FX_ENDLESS) << "ticks 0: endless";
  EXPECT_TRUE(sparks->sibling && (sparks->sibling->emitter->flags & EMIT_ATTACHED)) << "the glow spark";
}

TEST_F(Particles, JumpRingInLastsHalfAsLongAsOut) {
  auto frames_until_detached = [this](bool in) {
    WorldObject* o = body({0, 0, 5000}, 500, {0, 0, 0}, demo_model("box"));
    if (in)
      fx_ring_burst_in(o);
    else
      fx_ring_burst_out(o);
    PartNode* part = o->controller->root->child;
    int frames = 0;
    while ((part->flags & PART_IN_USE) && frames < 1000) update(part), frames++;
    obj_destroy(o);
    return frames;
  };
  const int out = frames_until_detached(false), in = frames_until_detached(true);
  EXPECT_EQ(out, 75);
  EXPECT_EQ(in, 38);
}

TEST_F(Particles, WreckWithoutFurtherPartsPuffsOnceThenEnds) {
  WorldObject* o = body({0, 0, 5000});
  obj_enable_messages(o, nullptr);
  PartNode* hull = part_add_sibling(o->controller->root, demo_model("box"), 0, 0, 0);
  hull->flags |= PART_VISIBLE;
  o->controller->slot[6] = reinterpret_cast<intptr_t>(hull);
  g_frame_ticks = 250;  // the puff's chance is frame ticks in 250
  const int32_t posts = g_msg_post_count;
  fx_smoke_trail_cb(o);
  EXPECT_EQ(o->controller->slot[6], 0);
  EXPECT_FALSE(hull->flags & PART_VISIBLE) << "the part has vanished";
  EXPECT_EQ(g_msg_post_count, posts + 1) << "one destroy message";
  ASSERT_TRUE(o->controller->root->child);
  EXPECT_EQ(o->controller->root->child->emitter->flags & 0x212u, 0x212u);
  fx_smoke_trail_cb(o);
  EXPECT_EQ(g_msg_post_count, posts + 1) << "nothing left to consume";
}

TEST_F(Particles, SurfacePointNearestOrRandom) {
  WorldObject* o = body({0, 0, 5000}, 500, {0, 0, 0}, demo_model("box"));
  Vec3 point, normal;
  const Vec3 ref = {0, 0, -1000};
  ASSERT_EQ(mesh_pick_surface_point(o, &ref, &point, &normal), 255);
  EXPECT_LT(point.z, -250.0f) << "a face of the box's -z side";
  EXPECT_NEAR(vec3_length(&normal), 1.0f, 1e-4f);
  EXPECT_NEAR(std::fabs(normal.z), 1.0f, 1e-4f);
  const Vec3 zero = {0, 0, 0};
  EXPECT_EQ(mesh_pick_surface_point(o, &zero, &point, &normal), 255) << "a random face";
  WorldObject* empty = body({0, 0, 0});
  EXPECT_EQ(mesh_pick_surface_point(empty, &ref, &point, &normal), 0);
  // Two triangles of a square whose centroids, (1/3, -1/3) and (-1/3, 1/3), lie equally far
  // from a point on its axis: the first wins.
  Model* sq = r3d_model_allocate("tie_square", 4, 2);
  ASSERT_TRUE(sq);
  sq->flags |= R3D_MODEL_HOST_A | R3D_MODEL_HOST_B;
  const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (int i = 0; i < 4; i++)
    sq->vertices[i].position[0] = corners[i][0], sq->vertices[i].position[1] = corners[i][1],
    sq->vertices[i].position[2] = -1.0f;
  sq->faces[0].a = 0, sq->faces[0].b = 1, sq->faces[0].c = 2;
  sq->faces[1].a = 0, sq->faces[1].b = 2, sq->faces[1].c = 3;
  r3d_model_add(sq);
  r3d_model_update(sq, R3D_UPD_ALL);
  WorldObject* tie = body({0, 0, 0}, 500, {0, 0, 0}, sq);
  const Vec3 axis = {0, 0, -10};
  ASSERT_EQ(mesh_pick_surface_point(tie, &axis, &point, &normal), 255);
  EXPECT_FLOAT_EQ(point.x, 1.0f / 3.0f);
  EXPECT_FLOAT_EQ(point.y, -1.0f / 3.0f);
}

// The drawn frame: glows, streaks and fragments behind a box that hides part of them, and
// a glow in front of it.
class ParticleFrame : public Particles {
 protected:
  void SetUp() override {
    Particles::SetUp();
    use_glow_tables();
    sw_srand(7);
  }
};

TEST_F(ParticleFrame, DrawnAgainstTheDepthBufferBehindAnOccludingModel) {
  thing(demo_model("box"), {0, 0, 6000}, 30, 20);
  WorldObject* craft = body({-2600, -1200, 12000}, 500);
  craft->controller->slot[1] = 28;
  fx_attach_flames(craft, 2);
  WorldObject* near = body({1100, 300, 4000}, 300);
  const Vec3 light = {0, 0, 0};
  fx_attach_glow_point(near, &light, 0.6f, 6, 0, 0, 0);
  near->controller->slot[2] = 40;  // the steady point's level
  WorldObject* blast = body({1000, 200, 10000}, 600);
  fx_fireball(blast, 60, 20, 0, 255, 200, 40);
  const Vec3 hit = {0, 0, -600};
  fx_impact(blast, 14, 0, &hit);
  fx_emitter_create(blast, nullptr, 4, 0x12, 200, 60, 90, 3000, 3000, 360);
  Widget* v = view(&camera);
  const uint32_t before = [&] {
    render(v);
    return frame_crc();
  }();
  for (int i = 0; i < 12; i++) render(v);
  write_png("particles");
  EXPECT_NE(frame_crc(), before) << "the particles move";
  expect_golden(frame_crc(), 0x2DAB3C63, "particles");
}

TEST_F(ParticleFrame, StreakDrawsFromItsSecondVisibleFrameAndForgetsOffScreen) {
  WorldObject* o = body({0, 0, 8000});
  PartNode* part = fx_emitter_create(o, nullptr, 2, 0x10, 100, 1, 400, 0, 0, 0);
  Particle& p = part->emitter->particles[0];
  p.life = 300;
  p.position = {0, 0, 8000};
  p.velocity = {0, 0, 0};
  Widget* v = view(&camera);
  render(v);
  EXPECT_EQ(p.offset.z, 1.0f) << "the first visible frame only records the position";
  const uint32_t still = frame_crc();
  p.position.x += 400;
  render(v);
  EXPECT_NE(frame_crc(), still) << "the second draws the streak";
  p.position = {0, 0, -8000};  // behind the camera
  render(v);
  EXPECT_EQ(p.offset.z, 0.0f);
}

// A far owner (its root shows the null level of detail) hides its blinking lights, except a
// shot stretched by the streak mesh, which is drawn however far its root's level is.
TEST_F(ParticleFrame, AFarOwnersBlinkingLightsHideUnlessItIsAStretchedShot) {
  Widget* v = view(&camera);
  g_frame_ticks = 1;
  // An object with a line of blinking lights, moved by the transform, and how many frames
  // of a full blink show more than the frame whose lights are hidden.
  auto lit_frames = [&](Vec3 at, ObjFn transform, WorldObject** made) {
    WorldObject* o = thing(demo_model("box", 50.0f), at);
    const Vec3 centre = {0, 0, 0};
    EXPECT_TRUE(fx_attach_glow_point(o, &centre, 2.0f, 6, 10, 75, 0));
    PartNode* part = o->controller->root->child;
    o->controller->transform_fn = transform;
    part->emitter->flags |= EMIT_HIDDEN;
    render(v);
    const uint32_t dark = frame_crc();
    part->emitter->flags &= ~(uint32_t)EMIT_HIDDEN;
    int lit = 0;
    for (int i = 0; i < 90; i++) {
      render(v);
      lit += frame_crc() != dark;
    }
    *made = o;
    return lit;
  };
  WorldObject* o = nullptr;
  // So far off that its root shows the null level of detail.
  EXPECT_EQ(lit_frames({0, 0, 400000}, obj_update_parts, &o), 0) << "a far craft's blinking lights are hidden";
  PartNode* root = o->controller->root;
  ASSERT_TRUE(root->node && root->node->model == root->lod_models[2]) << "the null level shows";
  obj_destroy(o);
  // A shot near the eye shows its line of lights on the null level.
  EXPECT_GT(lit_frames({0, 0, 6000}, vfx_streak_update, &o), 0) << "a stretched shot's lights are drawn";
  root = o->controller->root;
  ASSERT_TRUE(root->node && root->node->model == scene_null_model());
}

// Every emitter of both pools alive for 10,000 frames: emitters that finish are made
// again, the pools never run over and every particle stays in its array.
TEST_F(Particles, BothPoolsFullForTenThousandFrames) {
  Model* box = demo_model("box", 200.0f);
  WorldObject* target = body({0, 0, 30000}, 300);
  std::vector<WorldObject*> owners;
  for (int i = 0; i < 10; i++) {
    WorldObject* o = body({float(i % 5) * 800 - 1600, float(i / 5) * 800 - 400, 9000}, 400, {50, 0, 0}, box);
    o->body->target = target;
    owners.push_back(o);
  }
  struct Kind {
    int16_t kind;
    uint32_t flags;
    int16_t life, count, lifetime;
    float speed;
    int32_t rate;
  };
  const Kind kinds[] = {
      {2, 0x12, 100, 150, 100, 2000, 900},
      {2, 0x812, 120, 180, 150, 4000, 120},
      {4, 0x12, 80, 250, 90, 3000, 3000},
      {2, 0x412, 90, 100, 60, 1, 1000},
      {2, 0x800012, 70, 80, 60, 1, 900},
      {0, 0x180012, 150, 250, 40, 2000, 650},
      {0, 0x200000 | 0x10 | 0x2, 60, 250, 40, 1, 300},
      {2, 0x8812, 60, 220, 150, 10000, 180},
      {2, 0x1000012, 80, 100, 50, 1000, 500},
      {2, 0xA12, 50, 220, 100, -32000, 150},
      {0, 0x4000, 75, 250, 700, -15000, 0},
      {0, EMIT_ATTACHED | EMIT_RING, 1, 10, 1, 1, 1},
  };
  Widget* v = view(&camera, 0, 0, 160, 120);
  int next = 0;
  for (int frame = 0; frame < 10000; frame++) {
    // Glow-point emitters live as long as their parts: now and then an owner goes and
    // comes back, giving its emitters back to the pools.
    if (frame % 500 == 499) {
      WorldObject*& o = owners[size_t(frame / 500) % owners.size()];
      obj_destroy(o);
      o = body({0, 0, 9000}, 400, {50, 0, 0}, box);
      o->body->target = target;
    }
    // Fill both pools again: simulated kinds into the large one, glow points into the small.
    while (fx_emitters_in_use(true) < FX_LARGE_EMITTERS) {
      const Kind& k = kinds[next % 12];
      WorldObject* o = owners[next % owners.size()];
      next++;
      ASSERT_TRUE(fx_emitter_create(o, nullptr, k.kind, k.flags, k.life, k.count, k.lifetime, k.speed, k.rate, 90));
    }
    while (fx_emitters_in_use(false) < FX_SMALL_EMITTERS) {
      WorldObject* o = owners[next++ % owners.size()];
      const Vec3 at = {float(next % 7), 0, 1};
      if (!fx_attach_glow_point(o, &at, 0.3f, int16_t(next % 16), int16_t(next % 3 ? 10 : 0), 75, 1)) {
        fx_attach_flames_small(o);
        fx_attach_flames(o, int16_t(next % 12));
        fx_smoke(o, 2);
      }
    }
    ASSERT_EQ(fx_emitters_in_use(true), FX_LARGE_EMITTERS);
    ASSERT_EQ(fx_emitters_in_use(false), FX_SMALL_EMITTERS);
    render(v);
    for (const ParticleEmitter* pool : {g_fx_large, g_fx_small}) {
      const int n = pool == g_fx_large ? FX_LARGE_EMITTERS : FX_SMALL_EMITTERS;
      for (int i = 0; i < n; i++)
        if (pool[i].flags & EMIT_IN_USE) {
          ASSERT_LE(pool[i].count, pool[i].capacity);
        }
    }
  }
}

}  // namespace
}  // namespace scene_test
