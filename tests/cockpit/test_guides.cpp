// The guide overlays on the cockpit's fixture: the grid's snapping, the trail's sampling
// of leftover ticks, the three overlays drawn round an object in the main view and kept
// on it across a shift of the origin, and what is refused or forgotten: a trail without
// an emitter, an overlay whose object is gone, a removal of an overlay already destroyed.
#include <gtest/gtest.h>

#include <cmath>

#include "app/app.h"
#include "cockpit/guides.h"
#include "scene/particle.h"
#include "tests/cockpit/hud_fixture.h"
#include "world/step.h"

namespace {

class Guides : public hud_test::HudTest {
 protected:
  void TearDown() override {
    guide_forget_level_refs();
    fx_emitters_reset();
    HudTest::TearDown();
  }
  // The camera at the origin looking along +z over the whole screen, an object ahead.
  WorldObject* scene_with_object(Vec3 at) {
    camera = thing(nullptr, {0, 0, 0});
    shown = view(&camera);
    return thing(demo_model("box"), at);
  }
  void draw() {
    clear_screen();
    render(shown);
  }
  Widget* shown = nullptr;
};

TEST_F(Guides, TheGridSnapsEachCoordinateTowardZeroAndBack) {
  struct Case {
    int32_t p, step, first;
  } cases[] = {{45000, 20000, -30000}, {-45000, 20000, -110000}, {0, 35000, -70000}, {34999, 35000, -70000}};
  for (const Case& c : cases) EXPECT_EQ(guide_snap(c.p, c.step), c.first) << c.p;
}

// Leftover ticks gather with the frame's: 100 + 1 ticks give three samples (101, 68, 35)
// and leave 2; 20 ticks with none left over give none and leave 20. The samples share the
// way from the last one to the object evenly; the slot after the newest is empty.
TEST_F(Guides, TheTrailSharesTheWayOverItsLeftoverTicks) {
  ParticleEmitter* r = fx_emitter_take_large();
  ASSERT_NE(r, nullptr);
  r->count = GUIDE_TRAIL_SLOTS - 1;
  r->counter = GUIDE_TRAIL_RATE;
  r->active = 0;
  r->life = 1;
  const float cross[3] = {8000, 0, 0};
  const float start[3] = {0, 0, 0};
  EXPECT_EQ(guide_trail_sample(r, 33, start, cross), 1) << "34 ticks: the first sample, at the object";
  EXPECT_EQ(r->life, 1);
  const int16_t first = r->active;
  EXPECT_FLOAT_EQ(r->particles[first].offset.z, 0.0f);
  EXPECT_FLOAT_EQ(r->particles[first].position.x, -4000.0f) << "the cross line is centred on the path";
  const float at[3] = {0, 0, 3000};
  EXPECT_EQ(guide_trail_sample(r, 100, at, cross), 3);
  EXPECT_EQ(r->life, 2);
  const Particle* p = r->particles;
  EXPECT_NEAR(p[first + 1].offset.z, 3000.0f * 33.0f / 101.0f, 0.5f);
  EXPECT_NEAR(p[first + 2].offset.z, p[first + 1].offset.z + (3000.0f - p[first + 1].offset.z) * 33.0f / 68.0f, 0.5f);
  EXPECT_NEAR(p[first + 3].offset.z, 3000.0f * 101.0f / 101.0f - (3000.0f - p[first + 2].offset.z) * 2.0f / 35.0f,
              0.5f);
  EXPECT_EQ(p[first + 4].life, 0) << "the newest is not joined to the oldest";
  r->life = 0;
  EXPECT_EQ(guide_trail_sample(r, 20, at, cross), 0);
  EXPECT_EQ(r->life, 20);
}

// Round an object ahead the grid and the cross draw in their colour and the trail in its
// own; the world moved by a whole cell of the origin (the camera and object with it)
// draws the same; with the object gone nothing is drawn but the trail's samples.
TEST_F(Guides, TheOverlaysFollowTheirObjectAcrossAShiftOfTheOrigin) {
  WorldObject* o = scene_with_object({3000, 2000, 40000});
  ASSERT_EQ(guide_grid_create(o), 1);
  ASSERT_EQ(guide_trail_create(o), 1);
  ASSERT_EQ(guide_axes_create(o), 1);
  for (int f = 0; f < 60; f++) {
    place(o, {3000.0f, 2000.0f - 100.0f * float(f), 40000.0f});
    g_time_ticks += 2;
    draw();
  }
  const int grid = count_colour(GUIDE_COLOUR), trail = count_colour(GUIDE_TRAIL_COLOUR);
  EXPECT_GT(grid, 200) << "the grid and the cross";
  EXPECT_GT(trail, 200) << "the trail's ladder";
  scene_test::write_png("guides");
  const uint32_t before = scene_test::frame_crc();

  // The origin moves as the world step's shift moves it: every active object's matrix.
  const float shift = -5.0e6f;
  for (WorldObject* w = g_world_objects.next; w != &g_world_objects; w = w->next)
    if (w->body) w->body->matrix.m[14] += shift, w->body->position.z += shift;
  draw();
  EXPECT_EQ(scene_test::frame_crc(), before) << "the same picture after the shift";

  obj_destroy(o);
  draw();
  EXPECT_EQ(count_colour(GUIDE_COLOUR), 0) << "no grid or cross round a destroyed object";
  EXPECT_GT(count_colour(GUIDE_TRAIL_COLOUR), 0) << "the trail keeps what it sampled";
}

TEST_F(Guides, WhatCannotBeHadIsNotMadeAndWhatIsGoneIsNotRemovedAgain) {
  WorldObject* o = scene_with_object({0, 0, 40000});
  while (fx_emitter_take_large()) {
  }
  int objects = 0;
  for (WorldObject* w = g_world_objects.next; w != &g_world_objects; w = w->next) objects++;
  EXPECT_EQ(guide_trail_create(o), 0) << "no emitter, no trail";
  int after = 0;
  for (WorldObject* w = g_world_objects.next; w != &g_world_objects; w = w->next) after++;
  EXPECT_EQ(after, objects) << "and nothing left behind";
  EXPECT_EQ(g_guide_trail, nullptr);

  ASSERT_EQ(guide_grid_create(o), 1);
  WorldObject* grid = g_guide_grid;
  obj_destroy(grid);
  EXPECT_EQ(g_guide_grid, nullptr) << "the destroyed overlay is forgotten";
  WorldObject* other = thing(nullptr, {0, 0, 1000});  // may take the freed slot
  guide_grid_remove();
  EXPECT_TRUE(other->flags & OBJ_IN_USE) << "a removal destroys no other object";
}

}  // namespace
