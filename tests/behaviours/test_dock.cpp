// Docking in the headless world: coupling offered by the collision pass, the follower
// riding a turning station, hand-over, release with a push, and the point list.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>

#include "ai/dock.h"
#include "ai/dock_tuning.h"
#include "ai/behave.h"
#include "app/app.h"
#include "combat/hooks.h"
#include "math/mat4.h"
#include "r3d/scene/r3d_model.h"
#include "scene/scene.h"
#include "script/hooks.h"
#include "tests/behaviours/beh_fixture.h"
#include "world/flight.h"
#include "world/formation.h"
#include "world/movers.h"
#include "world/msg.h"
#include "world/readouts.h"

namespace {

using combat_test::make_craft;
using combat_test::run_frames;

class DockTest : public beh_test::BehTest {};

// The station: a sphere of 2,000 with a port on its +z face, no engine of its own.
WorldObject* station_at(Vec3d at) {
  WorldObject* s = make_craft(1, at, 2000.0f);
  s->body->pilot->flight_model.main_thrust = 0.0f;
  s->move_fn = beh_turn_by_rates;
  dock_add_point(s, ATTACH_ENABLED, 1, 0, 0, 0, 0, 0, 2050 / DOCK_ATTACH_SCALE, 90);
  return s;
}

// A fighter coming in along -z toward the station's port at the speed, its nose turned
// off the mating axis by yaw degrees and placed so that its nose point travels straight
// at the port.
WorldObject* fighter_toward(const WorldObject* station, float speed, float yaw) {
  const double r = yaw * 3.14159265358979323846 / 180.0;
  const Vec3d& p = station->body->position;
  WorldObject* f = make_craft(1, {p.x + 406.0 * std::sin(r), p.y, p.z + 5000.0}, 420.0f);
  mat4_rotate_y(180.0f + yaw, &f->body->matrix);
  f->body->velocity = Vec3{0.0f, 0.0f, -speed};
  f->move_fn = beh_turn_by_rates;
  dock_add_point(f, ATTACH_ENABLED, 1, 0, 0, 0, 0, 0, 58, 50);
  return f;
}

Vec3 world_point(const WorldObject* o, const AttachPoint* p) {
  Vec3 w;
  mat4_transform_point(&o->body->matrix, &p->position, &w);
  return w;
}

float gap(Vec3 a, Vec3 b) {
  const Vec3 d{a.x - b.x, a.y - b.y, a.z - b.z};
  return vec3_length(&d);
}

// Only a fighter that comes in slowly and nearly aligned couples when it touches; a fast
// one goes past the port between two frames, a misaligned one is refused.
TEST_F(DockTest, TheCollisionPassCouplesOnlyAnAlignedSlowCraft) {
  struct Case {
    const char* what;
    float speed, yaw;
    bool couples;
  };
  const Case cases[] = {
      {"slow and aligned", 400.0f, 0.0f, true},
      {"slow, 15 degrees off", 400.0f, 15.0f, true},
      {"slow, 40 degrees off", 400.0f, 40.0f, false},
      {"fast", 6000.0f, 0.0f, false},
  };
  std::vector<WorldObject*> stations, fighters;
  for (int i = 0; i < 4; i++) {
    stations.push_back(station_at({1.0e6 * i, 0, 0}));
    fighters.push_back(fighter_toward(stations.back(), cases[i].speed, cases[i].yaw));
  }
  run_frames(400);
  for (int i = 0; i < 4; i++) {
    SCOPED_TRACE(cases[i].what);
    EXPECT_EQ(dock_partner(fighters[i], nullptr) == stations[i], cases[i].couples);
    EXPECT_EQ(fighters[i]->move_fn == dock_follow_update, cases[i].couples);
  }
  EXPECT_EQ(world_test::calls_of("log_event 4").size(), 2u);
}

// Coupled, the fighter rides the turning station: its point stays on the port and its
// axes keep the mating orientation; the pair is no longer collided. Released, it is
// pushed out along its own point's axis and the two collide again 500 ticks later.
TEST_F(DockTest, TheFollowerRidesTheTurningStationAndIsReleasedWithAPush) {
  WorldObject* s = station_at({0, 0, 0});
  WorldObject* f = fighter_toward(s, 400.0f, 0.0f);
  beh_test::run_until(400, [&](int32_t) { return dock_partner(f, s) == nullptr; });
  ASSERT_EQ(dock_partner(s, f), f);
  EXPECT_EQ(f->controller->owner, s);
  EXPECT_EQ(s->controller->owner, f);
  s->pitch = 30.0f;  // turns about y at 30 degrees a second
  s->yaw = 10.0f;
  run_frames(100);
  const AttachPoint* port = dock_point_get(s, 0);
  const AttachPoint* nose = dock_point_get(f, 0);
  EXPECT_LT(gap(world_point(s, port), world_point(f, nose)), 0.5f);
  Mat4 mate;
  dock_point_matrix(&mate, &s->body->matrix, nose, port);
  EXPECT_GT(dock_alignment(&f->body->matrix, &mate), 0.9999f);
  EXPECT_GT(std::fabs(s->body->matrix.m[8]), 0.3f) << "the station has turned";

  s->pitch = s->yaw = 0.0f;
  const Vec3 out{f->body->matrix.m[8], f->body->matrix.m[9], f->body->matrix.m[10]};
  const Vec3 before = f->body->velocity;
  dock_release(f);
  EXPECT_EQ(dock_partner(f, nullptr), nullptr);
  EXPECT_EQ(f->move_fn, beh_turn_by_rates) << "its own move function is back";
  // Its main thrust (7,000) is the larger: it moves, by 7,000 less the station's radius.
  const Vec3 dv{f->body->velocity.x - before.x, f->body->velocity.y - before.y, f->body->velocity.z - before.z};
  EXPECT_NEAR(vec3_dot(&dv, &out), -5000.0f, 1.0f);
  EXPECT_NEAR(vec3_length(&dv), 5000.0f, 1.0f);
  EXPECT_EQ(s->body->velocity.z, 0.0f);
  EXPECT_EQ(world_test::calls_of("log_event 5").size(), 1u);
  run_frames(71);  // 497 ticks
  EXPECT_EQ(f->controller->owner, s);
  run_frames(2);
  EXPECT_EQ(f->controller->owner, nullptr);
  EXPECT_EQ(s->controller->owner, nullptr);
}

// The push: the craft with the weaker engine stays (equal thrusts: the released one
// moves); a push below the floor becomes 1,000; damaged clamps keep the pair coupled.
TEST_F(DockTest, ThePushGoesToTheStrongerEngineAndHasAFloor) {
  struct Case {
    const char* what;
    float thrust_a, thrust_b;
    bool a_moves;
    float push;
  };
  const Case cases[] = {
      {"equal thrusts: the released craft moves", 3000.0f, 3000.0f, true, 3000.0f - 500.0f},
      {"the partner's engine is stronger", 2000.0f, 6000.0f, false, 6000.0f - 500.0f},
      {"a push below the floor", 1200.0f, 0.0f, true, DOCK_PUSH_FLOOR},
  };
  double x = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WorldObject* a = make_craft(1, {x, 0, 0});
    WorldObject* b = make_craft(1, {x, 0, 5000});
    x += 1.0e6;
    a->body->pilot->flight_model.main_thrust = c.thrust_a;
    b->body->pilot->flight_model.main_thrust = c.thrust_b;
    AttachPoint* pa = dock_add_point(a, ATTACH_ENABLED, 1, 0, 0, 0, 0, 0, 10, 50);
    AttachPoint* pb = dock_add_point(b, ATTACH_ENABLED, 1, 0, 0, 0, 0, 0, 10, 50);
    ASSERT_EQ(dock_couple(a, b, pa, pb, 0), 255);
    EXPECT_EQ(a->move_fn, dock_follow_update) << "a tie makes the first craft follow";
    dock_release(a);
    WorldObject* mover = c.a_moves ? a : b;
    WorldObject* stayer = c.a_moves ? b : a;
    EXPECT_NEAR(vec3_length(&mover->body->velocity), c.push, 1.0f);
    EXPECT_EQ(vec3_length(&stayer->body->velocity), 0.0f);
  }
  WorldObject* a = make_craft(1, {x, 0, 0});
  WorldObject* b = make_craft(1, {x, 0, 5000});
  AttachPoint* pa = dock_add_point(a, ATTACH_ENABLED, 1, 0, 0, 0, 0, 0, 10, 50);
  AttachPoint* pb = dock_add_point(b, ATTACH_ENABLED, 1, 0, 0, 0, 0, 0, 10, 60);
  ASSERT_EQ(dock_couple(a, b, pa, pb, 20), 255);
  EXPECT_EQ(b->move_fn, dock_follow_update) << "the bias lifts a above b";
  b->body->pilot->damaged_bits |= DOCK_DAMAGE_CLAMPS;
  dock_release(a);
  EXPECT_EQ(dock_partner(a, b), b);
}

// What dock_couple refuses, and what a coupling with a point that ends its craft does:
// the craft posts its own end (the collision pass never meets a freed object).
TEST_F(DockTest, RefusedCouplingsChangeNothingAndAnEndingPointPostsTheEnd) {
  WorldObject* a = make_craft(1, {0, 0, 0});
  WorldObject* b = make_craft(1, {0, 0, 5000});
  WorldObject* c = make_craft(1, {0, 0, 9000});
  AttachPoint* pa = dock_add_point(a, ATTACH_ENABLED, 0x1, 0, 0, 0, 0, 0, 10, 50);
  AttachPoint* pb = dock_add_point(b, ATTACH_ENABLED, 0x2, 0, 0, 0, 0, 0, 10, 50);
  AttachPoint* pb2 = dock_add_point(b, 0, 0x1, 0, 0, 0, 0, 0, 10, 50);
  AttachPoint* pc = dock_add_point(c, ATTACH_ENABLED | ATTACH_ENDS_A, 0x3, 0, 0, 0, 0, 0, 10, 50);
  EXPECT_EQ(dock_couple(a, b, pa, pb, 0), 0) << "masks share no bit";
  EXPECT_EQ(dock_couple(a, b, pa, pb2, 0), 0) << "a point not enabled";
  pb2->flags |= ATTACH_ENABLED;
  a->body->pilot->damaged_bits |= DOCK_DAMAGE_CLAMPS;
  EXPECT_EQ(dock_couple(a, b, pa, pb2, 0), 0) << "damaged clamps";
  a->body->pilot->damaged_bits = 0;
  EXPECT_EQ(pa->flags, (uint32_t)ATTACH_ENABLED);
  EXPECT_EQ(a->move_fn, nullptr);
  ASSERT_EQ(dock_couple(a, b, pa, pb2, 0), 255);
  EXPECT_EQ(dock_couple(c, a, pc, pa, 0), 0) << "a coupled point couples once";
  ASSERT_EQ(dock_couple(c, b, pc, pb, 0), 255);
  EXPECT_TRUE(c->flags & OBJ_IN_USE);
  run_frames(1);
  EXPECT_FALSE(c->flags & OBJ_IN_USE) << "it ended by its own message";
  EXPECT_EQ(dock_partner(b, c), nullptr) << "its end released the pair";
  EXPECT_EQ(dock_partner(b, a), a);
}

// A tug's point that hands over: the player, who flew the tug, now flies the towed craft,
// which moves by the tug's functions; released, both get their own back.
TEST_F(DockTest, AHandOverPointGivesThePlayerThePartnerCraft) {
  WorldObject* tug = make_craft(1, {0, 0, 0});
  WorldObject* hulk = make_craft(1, {0, 0, 3000});
  g_player_craft = g_controlled_object = tug;
  tug->move_fn = obj_motion_update;
  hulk->move_fn = beh_drift;
  AttachPoint* hook = dock_add_point(tug, ATTACH_ENABLED | ATTACH_HAND_OVER, 1, 180, 0, 0, 0, -1, -13, 90);
  AttachPoint* eye = dock_add_point(hulk, ATTACH_ENABLED, 1, 0, 0, 0, 0, 0, 20, 10);
  ASSERT_EQ(dock_couple(hulk, tug, eye, hook, 0), 255);
  EXPECT_EQ(g_controlled_object, hulk);
  EXPECT_EQ(hulk->move_fn, obj_motion_update);
  run_frames(5);
  EXPECT_EQ(g_docked_carrier, nullptr) << "the hulk flies, it does not follow";
  dock_release(hulk);
  EXPECT_EQ(g_controlled_object, tug);
  EXPECT_EQ(hulk->move_fn, beh_drift);
  EXPECT_EQ(tug->move_fn, obj_motion_update);
  g_player_craft = g_controlled_object = nullptr;
}

// The list: dock_point_get counts from 0 and clamps at both ends; enable and disable;
// the pair choice takes the most specific free pair and reserves it; partners follow a
// jump, but only from a piloted craft.
TEST_F(DockTest, ThePointListAndThePairChoice) {
  WorldObject* a = make_craft(1, {0, 0, 0});
  WorldObject* b = make_craft(1, {0, 0, 5000});
  EXPECT_EQ(dock_point_get(a, 0), nullptr);
  AttachPoint* p0 = dock_add_point(a, 0, 0xFF, 0, 0, 0, 0, 0, 10, 60);
  AttachPoint* p1 = dock_add_point(a, 0, 0x1, 0, 0, 0, 0, 0, -10, 50);
  AttachPoint* p2 = dock_add_point(a, 0, 0x3, 0, 0, 0, 1, 2, 3, 50);
  EXPECT_EQ(p2->position.y, 2 * DOCK_ATTACH_SCALE);
  EXPECT_EQ(dock_point_count(a), 3);
  EXPECT_EQ(dock_point_get(a, -4), p0);
  EXPECT_EQ(dock_point_get(a, 1), p1);
  EXPECT_EQ(dock_point_get(a, 9), p2);
  EXPECT_EQ(dock_point_enable(a, 1), p1);
  EXPECT_EQ(dock_point_enable(a, 0), p0);
  EXPECT_TRUE(p1->flags & ATTACH_ENABLED);
  dock_point_disable(a, 0);
  EXPECT_FALSE(p0->flags & ATTACH_ENABLED);
  dock_point_enable(a, 0);
  dock_point_enable(a, 2);
  AttachPoint* q0 = dock_add_point(b, ATTACH_ENABLED, 0xF0, 0, 0, 0, 0, 0, 10, 50);
  AttachPoint* q1 = dock_add_point(b, ATTACH_ENABLED, 0x1, 0, 0, 0, 0, 0, 10, 50);
  int16_t ia = -1, ib = -1;
  dock_pick_pair(a, b, &ia, &ib);
  EXPECT_EQ(ia, 1);
  EXPECT_EQ(ib, 1);
  EXPECT_TRUE((p1->flags & ATTACH_RESERVED) && (q1->flags & ATTACH_RESERVED));
  EXPECT_EQ(dock_points_free(a, b, 1, 1), 255) << "a reservation keeps the pair free for its owner";
  EXPECT_EQ(dock_points_free(a, b, 1, 7), 0);
  ia = 2, ib = 9;  // past the end: searched again
  dock_pick_pair(a, b, &ia, &ib);
  EXPECT_EQ(ia, 2);
  EXPECT_EQ(ib, 0);
  EXPECT_TRUE(q0->flags & ATTACH_RESERVED);
  dock_clear_reservations(a, nullptr);
  EXPECT_FALSE(p1->flags & ATTACH_RESERVED);
  EXPECT_TRUE(q1->flags & ATTACH_RESERVED);
  EXPECT_EQ(bit_count(0), 0);
  EXPECT_EQ(bit_count(0xF0F1), 9);

  ASSERT_EQ(dock_couple(a, b, p1, q1, 0), 255);
  const int32_t before = g_msg_post_count;
  dock_notify_partners(a, 3);
  EXPECT_EQ(g_msg_post_count, before + 1);
  WorldObject* rock = make_craft(1, {0, 0, 9000});
  rock->body->pilot = nullptr;
  dock_notify_partners(rock, 3);
  EXPECT_EQ(g_msg_post_count, before + 1);
  rock->body->pilot = pool_new_pilot();
}

// The formations: a tug holding two craft turns to face the front one, which rides ahead
// of it while the other rides behind; once the tug ends they fly on their own. A linked
// pair keeps its distance, and a craft on its anchor goes behind it.
TEST_F(DockTest, TowAndKeepDistanceFormations) {
  WorldObject* front = make_craft(1, {0, 0, 0});
  WorldObject* back = make_craft(1, {0, 0, 0});
  WorldObject* tug = make_craft(1, {0, 0, 0});
  front->body->position = Vec3d{0, 30000, 90000};  // off the tug's axis
  dock_link_three(front, back, tug);
  run_frames(3);
  const Vec3 f{tug->body->matrix.m[8], tug->body->matrix.m[9], tug->body->matrix.m[10]};
  EXPECT_NEAR(vec3_length(&f), 1.0f, 1e-4f);
  EXPECT_NEAR(front->body->position.y, f.y * 40000.0, 1.0);
  EXPECT_NEAR(front->body->position.z, f.z * 40000.0, 1.0);
  EXPECT_NEAR(back->body->position.z, -f.z * 40000.0, 1.0);
  EXPECT_GT(f.z, 0.5f) << "the tug faces the front craft, which it keeps ahead";
  EXPECT_EQ(front->controller->owner, tug);
  Mat4 m = back->body->matrix;
  const Vec3 x{m.m[0], m.m[1], m.m[2]}, y{m.m[4], m.m[5], m.m[6]}, z{m.m[8], m.m[9], m.m[10]};
  Vec3 xy;
  vec3_cross(&x, &y, &xy);
  EXPECT_GT(vec3_dot(&xy, &z), 0.999f) << "the riding craft's axes stay a rotation";
  obj_destroy(tug);
  run_frames(1);
  EXPECT_EQ(front->move_fn, obj_motion_update);

  WorldObject* anchor = make_craft(1, {0, 0, 0});
  WorldObject* kept = make_craft(1, {0, 3000, 4000});
  WorldObject* on_it = make_craft(1, {0, 0, 0});
  dock_link_pair(anchor, kept);
  dock_link_pair(kept, on_it);
  on_it->controller->slot[FORMATION_SLOT_ANCHOR] = reinterpret_cast<intptr_t>(anchor);
  run_frames(1);
  EXPECT_NEAR(kept->body->position.y, 60000.0, 0.01);
  EXPECT_NEAR(kept->body->position.z, 80000.0, 0.01);
  EXPECT_EQ(anchor->controller->linked, kept);
  EXPECT_NEAR(on_it->body->position.z, -100000.0, 0.01) << "on its anchor: behind it";
}

// Towing: the player's craft (pilot class 0) is taken over by the AI and a tug flown by
// the player appears behind it; the tug's hand-over hook coupling with the craft's third
// point merges the two back into the player's craft, which flies by the player's
// functions again while the tug ends by its own message.
TEST_F(DockTest, ATugTowsThePlayersCraftAndMergesBackIntoIt) {
  WorldObject* craft = make_craft(1, {0, 0, 0});
  craft->body->pilot->pilot_class = 0;
  craft->body->speed_mode = 2;
  craft->move_fn = beh_drift;
  const ObjFn player_think = [](WorldObject*) {};
  g_ai_hooks.beh_player = player_think;
  craft->think_fn = player_think;
  g_player_craft = g_controlled_object = craft;
  dock_add_standard_points(craft, 0);
  dock_add_point(craft, 0, 1, 0, 0, 0, 0, 0, 30, 20);
  Model* own = world_test::fake_model(1);  // only its address is handed on
  craft->controller->root->model = own;
  dock_spawn_towed();
  WorldObject* tug = g_player_craft;
  ASSERT_NE(tug, craft);
  EXPECT_EQ(g_controlled_object, tug);
  EXPECT_EQ(craft->think_fn, ai_think);
  EXPECT_EQ(craft->body->pilot->goals[1].behaviour, 62) << "not in cruise with orbit matching";
  EXPECT_EQ(tug->think_fn, player_think);
  EXPECT_EQ(tug->body->pilot->pilot_class, 2);
  EXPECT_EQ(tug->body->pilot->goals[1].behaviour, 61);
  EXPECT_EQ(tug->body->mass, 1200.0f);
  EXPECT_NEAR(tug->body->position.z, -4000.0, 0.01) << "behind the craft";
  EXPECT_EQ(tug->controller->owner, craft);
  EXPECT_TRUE(dock_point_get(craft, 2)->flags & ATTACH_ENABLED);
  EXPECT_EQ(dock_point_get(craft, 2)->merge_model, own);
  AttachPoint* hook = dock_point_get(tug, 0);
  ASSERT_NE(hook, nullptr);
  EXPECT_EQ(hook->flags, (uint32_t)(ATTACH_HAND_OVER | ATTACH_ENABLED));

  ASSERT_EQ(dock_couple(craft, tug, dock_point_get(craft, 2), hook, 0), 255);
  EXPECT_EQ(g_player_craft, craft) << "merged back: the craft is the player's again";
  EXPECT_EQ(g_controlled_object, craft);
  EXPECT_EQ(craft->think_fn, player_think) << "it flies by the tug's functions, the player's";
  EXPECT_EQ(craft->controller->root->model, own) << "with its own model again";
  run_frames(1);
  EXPECT_FALSE(tug->flags & OBJ_IN_USE) << "the tug ended by its own message";
  EXPECT_EQ(dock_partner(craft, nullptr), nullptr);
  g_player_craft = g_controlled_object = nullptr;
  g_ai_hooks.beh_player = nullptr;
}

// A tow in a later level: the level's end ended the 3D library with every model it had,
// so the hulk and the tug show the models the library holds now, loaded again.
TEST_F(DockTest, ATowInALaterLevelShowsTheModelsOfThatLevel) {
  char here[1024];
  ASSERT_TRUE(getcwd(here, sizeof here));
  ASSERT_EQ(chdir(SW_BIN_DIR "/../data"), 0);  // the models' files
  const ObjFn player_think = [](WorldObject*) {};
  g_ai_hooks.beh_player = player_think;
  for (int level = 0; level < 2; level++) {
    if (level == 1) {
      world_reset();
      scene_destroy();
      scene_shutdown();
      scene_init();
    }
    WorldObject* craft = make_craft(1, {0, 0, 0});
    craft->body->pilot->pilot_class = 0;
    craft->think_fn = player_think;
    g_player_craft = g_controlled_object = craft;
    dock_add_standard_points(craft, 0);
    craft->controller->root->model = world_test::fake_model(1);
    dock_spawn_towed();
    ASSERT_NE(g_player_craft, craft) << level;
    Model* const hulk = craft->controller->root->model;
    Model* const tug = g_player_craft->controller->root->model;
    EXPECT_TRUE(hulk && tug) << level;
    EXPECT_EQ(hulk, r3d_model_find("models\\wreck.lwo")) << level << ": the hulk";
    EXPECT_EQ(tug, r3d_model_find("models\\fighter.lwo")) << level << ": the tug";
  }
  g_player_craft = g_controlled_object = nullptr;
  g_ai_hooks.beh_player = nullptr;
  EXPECT_EQ(chdir(here), 0);
}

}  // namespace
