// Simple movers and the usual controller update.
#include "world/movers.h"

#include <cmath>
#include <cstring>

#include "app/app.h"
#include "gfx/random.h"
#include "math/mat4.h"
#include "script/hooks.h"
#include "world/hooks.h"
#include "world/obj.h"
#include "world/part.h"

namespace {

// Narrows the double position to the matrix's floats; movers add to the double, so small steps far
// from the origin are not lost to rounding.
void set_translation(Body* b) {
  b->matrix.m[12] = (float)b->position.x;
  b->matrix.m[13] = (float)b->position.y;
  b->matrix.m[14] = (float)b->position.z;
}

}  // namespace

void beh_turn_by_rates(WorldObject* obj) {
  Body* b = obj->body;
  if (!b) return;
  double dt = g_frame_seconds;
  // Taken before the turns below, so the local velocity belongs to the orientation at the start of
  // the step.
  mat4_unrotate_dir(&b->local_velocity, &b->velocity, &b->matrix);
  b->move_time = g_time_ticks;
  b->position.x += (double)b->velocity.x * dt;
  b->position.y += (double)b->velocity.y * dt;
  b->position.z += (double)b->velocity.z * dt;
  mat4_rotate_y(obj->pitch * (float)dt, &b->matrix);
  mat4_rotate_x(obj->yaw * (float)dt, &b->matrix);
  set_translation(b);
}

// The second pair of turns is not scaled by frame time: each call adds the full pitch and yaw to
// the timed turn.
void beh_tumble(WorldObject* obj) {
  beh_turn_by_rates(obj);
  if (!obj->body) return;
  mat4_rotate_y(obj->pitch, &obj->body->matrix);
  mat4_rotate_x(obj->yaw, &obj->body->matrix);
}

// Moves the matrix's translation alone; position and move_time keep their values, so a later
// set_translation would replace the drift.
void beh_drift(WorldObject* obj) {
  Body* b = obj->body;
  if (!b) return;
  float dt = g_frame_seconds;
  b->matrix.m[12] += b->velocity.x * dt;
  b->matrix.m[13] += b->velocity.y * dt;
  b->matrix.m[14] += b->velocity.z * dt;
}

void beh_burn_out(WorldObject* obj) {
  Body* b = obj->body;
  ObjectController* c = obj->controller;
  if (!b || !c) return;
  // slot[0] is the age in ticks, and it selects the shrink rate.
  c->slot[0] += g_frame_ticks;
  float rate = c->slot[0] < MOVER_BURN_OUT_AGE ? MOVER_BURN_OUT_EARLY_RATE : MOVER_BURN_OUT_LATE_RATE;
  b->radius -= g_frame_seconds * rate;
  if (b->radius < 0) b->radius = 0;
  if (c->root) c->root->radius = b->radius;
  beh_turn_by_rates(obj);
  // The chance grows with the frame's length, which keeps it about even over time: 4 ticks give 4
  // in 400, or 1%.
  if (sw_rand() % 400 < g_frame_ticks && g_world_hooks.decoy_lure_missiles)
    g_world_hooks.decoy_lure_missiles(obj, ctrl_slot_object(c, SLOT_SHOOTER));
}

void beh_wander(WorldObject* obj) {
  Body* b = obj->body;
  if (!b) return;
  float dt = g_frame_seconds;
  b->move_time = g_time_ticks;
  b->position.x += (double)b->velocity.x * dt;
  b->position.y += (double)b->velocity.y * dt;
  b->position.z += (double)b->velocity.z * dt;
  set_translation(b);
  Vec3 dir = b->velocity;
  vec3_normalize(&dir);
  // thrust[0] and thrust[1] carry the wander heading from call to call, as a unit vector in x and
  // y.
  Vec3 h{b->thrust[0], b->thrust[1], 0.0f};
  // The random terms are drawn x first, then y.
  float rx = (float)(sw_rand() % 200 - 100) * MOVER_WANDER_PUSH;
  float ry = (float)(sw_rand() % 200 - 100) * MOVER_WANDER_PUSH;
  h.x += dir.x * dt + rx;
  h.y += dir.y * dt + ry;
  vec3_normalize(&h);
  b->thrust[0] = h.x;
  b->thrust[1] = h.y;
  b->thrust[2] = 0.0f;
  // The sideways bend is proportional to the z velocity, which itself is left alone; at zero z
  // velocity the course stays straight.
  float bend = dt * b->velocity.z * MOVER_WANDER_BEND;
  b->velocity.x += (h.x - dir.x) * bend;
  b->velocity.y += (h.y - dir.y) * bend;
}

void cam_chase_smooth(WorldObject* obj) {
  Body* b = obj->body;
  ObjectController* c = obj->controller;
  if (!b || !c) return;
  WorldObject* subject = b->target ? b->target : ctrl_slot_object(c, SLOT_HOME);
  if (!subject || !subject->body) return;
  const Body* s = subject->body;
  float g = (float)c->slot[7] / MOVER_CHASE_WEIGHT;
  const float* v = &s->velocity.x;
  // Slots 0 to 2 hold a running blend of the subject's velocity, weighted by slot[7]. They are
  // integers, so fractions are cut toward zero at each call.
  for (int i = 0; i < 3; i++) c->slot[i] = (intptr_t)std::trunc(g * v[i] + (MOVER_CHASE_KEEP - g) * (float)c->slot[i]);
  const float* sm = s->matrix.m;
  Vec3 dir{sm[8] * s->speed + (float)c->slot[0], sm[9] * s->speed + (float)c->slot[1],
           sm[10] * s->speed + (float)c->slot[2]};
  vec3_normalize(&dir);
  Vec3 up_axis{sm[4], sm[5], sm[6]};
  Vec3 right, up;
  vec3_cross(&dir, &up_axis, &right);
  vec3_normalize(&right);
  // With dir (0, 0, 1) and the subject's up (0, 1, 0), right is (-1, 0, 0) and up is (0, -1, 0),
  // opposite to the subject's.
  vec3_cross(&dir, &right, &up);
  float* m = b->matrix.m;
  m[0] = right.x, m[1] = right.y, m[2] = right.z;
  m[4] = up.x, m[5] = up.y, m[6] = up.z;
  m[8] = dir.x, m[9] = dir.y, m[10] = dir.z;
  m[12] = sm[12] - dir.x * MOVER_CHASE_DISTANCE;
  m[13] = sm[13] - dir.y * MOVER_CHASE_DISTANCE;
  m[14] = sm[14] - dir.z * MOVER_CHASE_DISTANCE;
}

// obj must not be null, since null would match an empty g_remote_object or target.
void obj_clear_references(WorldObject* obj) {
  if (g_world_hooks.contacts_forget_object) g_world_hooks.contacts_forget_object(obj);
  if (obj == g_remote_object && g_world_hooks.remote_release) g_world_hooks.remote_release(g_player_craft);
  Body* b = g_controlled_object ? g_controlled_object->body : nullptr;
  if (!b) return;
  if (b->second_target == obj) b->second_target = nullptr;
  if (b->target == obj) {
    // Cleared before the hook runs, so a new target picked there is not wiped afterwards.
    b->target = nullptr;
    if (g_world_hooks.target_pick_after_loss) g_world_hooks.target_pick_after_loss(obj);
  }
}

// References are dropped first, even when there is no hitter or nothing can be logged.
void obj_killed(WorldObject* obj, WorldObject* hitter) {
  obj_clear_references(obj);
  if (!hitter || !g_world_hooks.pilot_name || !g_world_hooks.log_event) return;
  const char* victim = g_world_hooks.pilot_name(obj);
  const WorldObject* killer = hitter;
  if (const ObjectController* hc = hitter->controller) {
    WorldObject* shooter = ctrl_slot_object(hc, SLOT_SHOOTER);
    // A kill by a missile or projectile is credited to its shooter; without one, the projectile
    // itself is asked for a name.
    if ((hc->role_bits & (ROLE_MISSILE | ROLE_PROJECTILE)) && shooter) killer = shooter;
  }
  const char* killer_name = g_world_hooks.pilot_name(killer);
  // Equal names log nothing, which covers a pilot killed by his own shot but also two pilots who
  // share a name.
  if (victim && killer_name && strcmp(victim, killer_name) != 0)
    g_world_hooks.log_event(LOG_EVENT_KILL, killer_name, victim);
}

// Hands the body's state to the controller, so it belongs after the mover. Matrix and position are
// copied separately: a difference left by beh_drift is passed on.
void obj_sync_node(WorldObject* obj) {
  ObjectController* c = obj->controller;
  Body* b = obj->body;
  if (!c || !b) return;
  c->velocity = b->velocity;
  c->render_matrix = b->matrix;
  c->position = b->position;
}
