// Simple movers, the controller update and the kill notification.
#include <gtest/gtest.h>

#include <cmath>

#include "app/app.h"
#include "gfx/random.h"
#include "script/hooks.h"
#include "tests/world/world_fixture.h"
#include "world/movers.h"

using namespace world_test;

namespace {

// Runs single movers on hand-made objects and compares the outcome with values worked out from the
// frame time. A body holds its position in doubles and also a float matrix whose elements 12 to 14
// are the translation, and several tests check which of the two a mover writes. Other state comes
// from the controller's slots, the body's target and the frame globals, which a test sets before
// the step. Calls to the outside are read from the log, where objects appear as # and a number in
// order of creation.
class MoverTest : public WorldTest {};

TEST_F(MoverTest, TurnByRatesIntegratesAndTurns) {
  WorldObject* o = make_object(0, {1e9, 0, 0});
  o->body->velocity = {0, 0, 100};
  o->pitch = 10;  // degrees per second about y
  o->yaw = 20;    // about x
  beh_turn_by_rates(o);
  double dt = g_frame_seconds;
  EXPECT_DOUBLE_EQ(o->body->position.z, 100 * dt);
  EXPECT_DOUBLE_EQ(o->body->position.x, 1e9) << "the double position keeps its precision";
  EXPECT_EQ(o->body->move_time, g_time_ticks);
  // Rotations do not commute, so the expected matrix must be built in the mover's order, about y
  // first and then about x.
  Mat4 want;
  mat4_identity(&want);
  mat4_rotate_y(10 * (float)dt, &want);
  mat4_rotate_x(20 * (float)dt, &want);
  // Only rotation elements are compared here. The expected matrix has no translation, so element
  // 14 is checked on its own.
  for (int i : {0, 2, 5, 9, 10}) EXPECT_FLOAT_EQ(o->body->matrix.m[i], want.m[i]) << i;
  EXPECT_EQ(o->body->matrix.m[14], (float)(100 * dt));
  EXPECT_FLOAT_EQ(o->body->local_velocity.z, 100.0f) << "velocity in the axes before the turn";

  // Tumbling adds a turn not scaled by the frame time.
  WorldObject* t = make_object();
  t->pitch = 10;
  beh_tumble(t);
  Mat4 tw;
  mat4_identity(&tw);
  mat4_rotate_y(10 * (float)dt, &tw);
  mat4_rotate_x(0, &tw);
  // A full 10 degrees in one step, on top of the 10 * dt turn above.
  mat4_rotate_y(10, &tw);
  EXPECT_FLOAT_EQ(t->body->matrix.m[0], tw.m[0]);
}

// A drifting object moves its matrix only: a floating-origin shift moves the double
// position and the matrix by the same amount, so the two stay apart as they were.
TEST_F(MoverTest, DriftKeepsTheDoublePosition) {
  WorldObject* o = make_object(0, {50, 0, 0});
  o->body->velocity = {10, 0, 0};
  beh_drift(o);
  EXPECT_EQ(o->body->position.x, 50);
  EXPECT_FLOAT_EQ(o->body->matrix.m[12], 50 + 10 * g_frame_seconds);
}

TEST_F(MoverTest, SyncNodeCopiesTheBody) {
  WorldObject* o = make_object(0, {1, 2, 3});
  o->body->velocity = {4, 5, 6};
  // An identity matrix has 0 here, so finding 0.5 in the render matrix shows that the body's
  // matrix was copied.
  o->body->matrix.m[1] = 0.5f;
  obj_sync_node(o);
  EXPECT_EQ(o->controller->position.y, 2);
  EXPECT_EQ(o->controller->velocity.z, 6);
  EXPECT_EQ(o->controller->render_matrix.m[1], 0.5f);
  EXPECT_EQ(o->controller->render_matrix.m[14], 3);
}

TEST_F(MoverTest, BurnOutShrinksAndLures) {
  WorldObject* shooter = make_object();
  WorldObject* d = make_object();
  PartNode* root = part_new_root(d);
  // The lure call names this object after the decoy, hence "#2 #1" in the log below.
  ctrl_set_slot_object(d->controller, SLOT_SHOOTER, shooter);
  d->body->radius = 10;
  // Ticks and seconds are set as a pair, at 100 ticks to the second, so that the age and the
  // shrinking agree.
  g_frame_ticks = 7;
  g_frame_seconds = 0.07f;
  // Slot 0 is the age in ticks. The first step brings it to the limit - 1, still at the early
  // rate; the second to the limit + 6, at the late rate. The age therefore advances before the
  // rate is chosen.
  d->controller->slot[0] = MOVER_BURN_OUT_AGE - 8;
  beh_burn_out(d);
  EXPECT_FLOAT_EQ(d->body->radius, 10 - 0.07f * MOVER_BURN_OUT_EARLY_RATE);
  beh_burn_out(d);
  EXPECT_FLOAT_EQ(d->body->radius, 10 - 0.07f * (MOVER_BURN_OUT_EARLY_RATE + MOVER_BURN_OUT_LATE_RATE));
  EXPECT_EQ(root->radius, d->body->radius);
  // A frame of 400 ticks or more lures on every step; the radius stops at 0.
  g_frame_ticks = 400;
  g_frame_seconds = 4.0f;
  calls().clear();
  for (int i = 0; i < 3; i++) beh_burn_out(d);
  EXPECT_EQ(calls_of("decoy_lure_missiles").size(), 3u);
  EXPECT_EQ(calls().back(), "decoy_lure_missiles #2 #1");
  EXPECT_EQ(d->body->radius, 0);
}

TEST_F(MoverTest, WanderKeepsAUnitHeading) {
  WorldObject* o = make_object();
  o->body->velocity = {0, 0, 50};
  // A fixed seed makes the 50 random steps the same on every run.
  sw_srand(3);
  for (int i = 0; i < 50; i++) beh_wander(o);
  // The heading lies in the first two elements. Rounding errors that added up over the steps would
  // move its length away from 1.
  float len = std::sqrt(o->body->thrust[0] * o->body->thrust[0] + o->body->thrust[1] * o->body->thrust[1]);
  EXPECT_NEAR(len, 1.0f, 1e-4f);
  EXPECT_EQ(o->body->thrust[2], 0);
  EXPECT_EQ(o->body->matrix.m[14], (float)o->body->position.z);
}

TEST_F(MoverTest, ChaseViewLooksAlongItsSubject) {
  // The subject faces along +z from z = 1000, so a camera behind it must have a smaller z.
  WorldObject* subject = make_object(0, {0, 0, 1000});
  subject->body->speed = 10;
  WorldObject* cam = make_object();
  cam->body->target = subject;
  cam->controller->slot[7] = 0;  // no smoothing of the velocity
  cam_chase_smooth(cam);
  const float* m = cam->body->matrix.m;
  EXPECT_FLOAT_EQ(m[10], 1.0f) << "it looks along the subject's forward axis";
  EXPECT_FLOAT_EQ(m[14], 1000 - MOVER_CHASE_DISTANCE);
  // The smoothed velocity follows the subject's with the weight slot 7 / K_g.
  subject->body->velocity = {200, 0, 0};
  // A weight of 50 takes half of the subject's 200, which gives the 100 expected in slot 0.
  cam->controller->slot[7] = 50;
  cam_chase_smooth(cam);
  EXPECT_EQ(cam->controller->slot[0], 100);
}

TEST_F(MoverTest, KillsClearReferencesAndLogTheKiller) {
  WorldObject* player = make_object();
  WorldObject* victim = make_object();
  WorldObject* gun = make_object();
  WorldObject* missile = make_object();
  g_player_craft = g_controlled_object = player;
  // The victim is also the remote object, so its death must release the remote view too.
  g_remote_object = victim;
  player->body->target = victim;
  player->body->second_target = victim;
  victim->body->pilot = fake_pilot(0);  // "Ada"
  gun->body->pilot = fake_pilot(1);     // "Bo"
  // The role bit together with the shooter slot lets the kill be credited to the gun's pilot, Bo;
  // the missile has no pilot of its own here.
  missile->controller->role_bits = ROLE_MISSILE;
  ctrl_set_slot_object(missile->controller, SLOT_SHOOTER, gun);

  obj_killed(victim, missile);
  // The whole log is compared, so the order counts and an extra call would fail the test.
  EXPECT_EQ(calls(), (std::vector<std::string>{"contacts_forget_object #2", "remote_release #1",
                                               "target_pick_after_loss", "log_event 2 Bo Ada"}));
  EXPECT_EQ(player->body->target, nullptr);
  EXPECT_EQ(player->body->second_target, nullptr);

  // Kills that must not be logged. The second row uses a different pilot entry that has the
  // victim's name.
  struct {
    WorldObject* hitter;
    int pilot;                                       // of the hitter, -1 none
  } quiet[] = {{nullptr, -1}, {gun, 3}, {gun, -1}};  // no hit; same name; no name
  // The remote object is already dealt with, so these rows run without one.
  g_remote_object = nullptr;
  for (const auto& k : quiet) {
    calls().clear();
    // The gun is reused with another pilot, or none, in each row; the row without a hitter has
    // nothing to set.
    if (k.hitter) k.hitter->body->pilot = k.pilot < 0 ? nullptr : fake_pilot(k.pilot);
    missile->controller->role_bits = 0;
    obj_killed(victim, k.hitter);
    EXPECT_TRUE(calls_of("log_event").empty()) << k.pilot;
  }
}

}  // namespace
