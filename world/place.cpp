// Placement, spawn points, leashes, holds and checkpoints (see place.h).
#include "world/place.h"

#include <cmath>
#include <cstdio>

#include "app/app.h"
#include "app/dbg.h"
#include "audio/sound.h"
#include "gfx/random.h"
#include "r3d/scene/r3d_model.h"
#include "script/hooks.h"
#include "script/sym.h"
#include "world/hooks.h"
#include "world/msg.h"
#include "world/movers.h"
#include "world/obj.h"
#include "world/part.h"

const char* const k_place_lap_format = "Lap time %d:%02d";
uint8_t g_roamers_still;
// Both start at zero, and a start of zero or less is what makes the next checkpoint pass count the
// course afresh.
int32_t g_script_counter, g_script_counter_start;

namespace {

constexpr float PICK_START = 1e11f;
constexpr uint16_t MODEL_MARKED = 0x800;  // the model flag of a revealed object
// A chain without repeats cannot hold more objects than the pool, so this bound stops only walks
// that would otherwise circle.
constexpr int32_t CHECKPOINT_CHAIN_MAX = OBJ_POOL_SIZE;

// The gate at the top of the entry points: once it passes, body and controller can be read without
// further null checks. A null pointer and an object no longer in use both fail it.
bool live(const WorldObject* o) { return o && (o->flags & OBJ_IN_USE) && o->body && o->controller; }

Vec3 translation(const WorldObject* o) {
  const float* m = o->body->matrix.m;
  return Vec3{m[12], m[13], m[14]};
}

// Moves the object: its double position and its matrix translation.
void put_at(WorldObject* o, const Vec3d& p) {
  Body* b = o->body;
  // The position is held twice, in double here and in float in the matrix. Both must change
  // together, because the range checks read the matrix while the direction and free-spot code
  // reads the double position.
  b->position = p;
  b->matrix.m[12] = (float)p.x;
  b->matrix.m[13] = (float)p.y;
  b->matrix.m[14] = (float)p.z;
}

float translation_distance(const WorldObject* a, const WorldObject* b) {
  const Vec3 pa = translation(a), pb = translation(b);
  const Vec3 d{pa.x - pb.x, pa.y - pb.y, pa.z - pb.z};
  return vec3_approx_length(&d);
}

// A random unit vector of the generator's three draws in -half..range-half-1 (x, y, z).
Vec3 random_unit(int32_t range, int32_t half) {
  Vec3 v;
  v.x = (float)(sw_rand() % range - half);
  v.y = (float)(sw_rand() % range - half);
  v.z = (float)(sw_rand() % range - half);
  // Three zero draws have no direction, so the z axis stands in. The negated comparison also
  // catches a length that is not a number.
  if (!(vec3_normalize(&v) > 0.0f)) v = Vec3{0.0f, 0.0f, 1.0f};
  return v;
}

// Point i of the emitter: its position and its state word.
bool point_at(ParticleEmitter* e, int32_t i, Vec3** position, int16_t** state) {
  // False is also what ends the loops over the points, so a null emitter or an unset hook simply
  // looks like an emitter with no points.
  return e && g_world_hooks.emitter_point && g_world_hooks.emitter_point(e, i, position, state);
}

ParticleEmitter* spawn_points_of(const WorldObject* o) {
  return reinterpret_cast<ParticleEmitter*>(o->controller->slot[SLOT_SPAWN_POINTS]);
}

// A point is recognised by the address of its position, not by its coordinates, so it is still
// found after spawn_point_release has moved it.
int16_t* state_of_point(ParticleEmitter* e, const Vec3* point) {
  Vec3* p;
  int16_t* s;
  for (int32_t i = 0; point && point_at(e, i, &p, &s); i++)
    if (p == point) return s;
  return nullptr;
}

Vec3d unit_toward(const WorldObject* from, const WorldObject* to, double* length) {
  const Vec3d& a = from->body->position;
  const Vec3d& b = to->body->position;
  Vec3d d{b.x - a.x, b.y - a.y, b.z - a.z};
  const double l = vec3d_length(&d);
  if (length) *length = l;
  // Two objects at the same place give the z axis, while the length handed back stays 0 so that
  // the caller can tell.
  if (!(l > 0.0)) return Vec3d{0.0, 0.0, 1.0};
  return Vec3d{d.x / l, d.y / l, d.z / l};
}

// The placement point of spawn_point_toward and _beside along the direction.
Vec3d* place_along(Vec3d* out, Mat4* out_matrix, const WorldObject* obj, const WorldObject* other, const Vec3d& dir,
                   float distance) {
  if (distance == 0.0f) {
    const float ra = obj->body->radius, rb = other->body->radius;
    // The draw runs from obj's radius down to almost minus other's radius. With radii 100 and 50,
    // a draw of 0 gives 100, 500 gives 100 - 75 = 25, and 999 gives about -50, which lies on the
    // opposite side of obj.
    distance = ra + (float)(sw_rand() % 1000) * (-ra - rb) * PLACE_K_RAND;
  }
  const Vec3d& p = obj->body->position;
  *out = Vec3d{p.x + dir.x * distance, p.y + dir.y * distance, p.z + dir.z * distance};
  if (out_matrix) {
    // The matrix faces along dir itself, so its heading stays the same even when the distance is
    // negative.
    const Vec3 d{(float)dir.x, (float)dir.y, (float)dir.z};
    mat4_look_along(&d, nullptr, out_matrix);
    out_matrix->m[12] = (float)out->x;
    out_matrix->m[13] = (float)out->y;
    out_matrix->m[14] = (float)out->z;
  }
  return out;
}

// Whether no active craft but other overlaps a sphere of radius r at p.
bool spot_is_free(const Vec3d& p, float r, const WorldObject* other) {
  for (WorldObject* o = g_world_objects.next; o && o != &g_world_objects; o = o->next) {
    // Only other is exempt. The anchor of a search is tested like the rest, so a spot overlapping
    // it is refused when it is a craft.
    if (o == other || !live(o) || !(o->controller->role_bits & ROLE_CRAFT)) continue;
    const Vec3d d{o->body->position.x - p.x, o->body->position.y - p.y, o->body->position.z - p.z};
    // Spheres that just touch count as free.
    if (vec3d_length(&d) < (double)(o->body->radius + r)) return false;
  }
  return true;
}

// The checkpoints of the course from this one on, through the chain of next checkpoints
// (a chain that comes back on itself counts each once).
int32_t course_length(WorldObject* first) {
  int32_t n = 0;
  for (WorldObject* c = first; live(c) && n < CHECKPOINT_CHAIN_MAX; n++) {
    c = c->body->target;
    // Coming back to the first checkpoint closes the lap. For A to B to C to A the test succeeds
    // with n at 2 and gives 3; an open chain of three leaves the loop with n at 3, the same count.
    if (c == first) return n + 1;
  }
  return n;
}

void checkpoint_passed(WorldObject* obj) {
  ObjectController* c = obj->controller;
  // The mark is the checkpoint's own: its model is shared with the course's other frames.
  c->slot[PLACE_SLOT_PASSED] = 1;
  if (WorldObject* next = live(obj->body->target) ? obj->body->target : nullptr) {
    int32_t volume = 0, pan = 0;
    snd_position(obj, &volume, &pan);
    snd_play_id_varied(PLACE_CHECKPOINT_SOUND, volume, 0, pan, 0, 0);
    if (g_world_hooks.target_select) g_world_hooks.target_select(next);
  }
  // The first pass of a course counts it and starts its clock.
  if (g_script_counter_start <= 0) g_script_counter_start = g_script_counter = course_length(obj);
  // A course of one checkpoint keeps the running clock, since its first pass is also its last and
  // a reset would show 0:00. With three, the first pass zeroes the clock and leaves 2 to go, the
  // second leaves 1, and the third shows the time.
  if (g_script_counter == g_script_counter_start && g_script_counter_start != 1) g_mission_clock = 0;
  if (g_script_counter > 0) g_script_counter--;
  if (g_script_counter > 0) return;
  char text[64];
  // The clock counts hundredths of a second: 8345 gives 8345 / 6000 = 1 minute and 83 % 60 = 23
  // seconds, shown as 1:23.
  std::snprintf(text, sizeof text, k_place_lap_format, (int)(g_mission_clock / 6000),
                (int)(g_mission_clock / 100 % 60));
  if (g_world_hooks.tbox_show) g_world_hooks.tbox_show(text, 1);
}

}  // namespace

// ---- Spawn points ---------------------------------------------------------------------------

Vec3* spawn_point_pick(ParticleEmitter* emitter, const WorldObject* reference) {
  // Without a live reference the distances are measured from the world origin.
  const Vec3 at = live(reference) ? translation(reference) : Vec3{0.0f, 0.0f, 0.0f};
  Vec3* best = nullptr;
  int16_t* best_state = nullptr;
  float best_d = PICK_START;
  Vec3* p;
  int16_t* s;
  for (int32_t i = 0; point_at(emitter, i, &p, &s); i++) {
    if (*s != 1) continue;
    const float d = vec3_distance(p, &at);
    // On equal distances the earlier point stays, and a point at PICK_START or beyond is not
    // chosen.
    if (d < best_d) best_d = d, best = p, best_state = s;
  }
  // Taking the point here keeps later picks from handing it out again until spawn_point_release
  // sets its state back to 1.
  if (best_state) *best_state = 0;
  return best;
}

void obj_respawn_at_point(WorldObject* obj) {
  if (!live(obj)) return;
  ObjectController* c = obj->controller;
  Body* b = obj->body;
  ParticleEmitter* e = spawn_points_of(obj);
  // The current point is still marked taken unless the caller released it first, so without a
  // release the object moves to a different one.
  Vec3* p = spawn_point_pick(e, ctrl_slot_object(c, SLOT_HOME));
  if (!p) {
    // The object is not destroyed on the spot: the message goes through its own mailbox, and the
    // object stays where it is until that is handled.
    msg_post(obj->mailbox, obj->mailbox, 0, MSG_DESTROY, 0, nullptr);
    c->flags &= ~(uint16_t)CTRL_RESPAWN;
    return;
  }
  put_at(obj, Vec3d{p->x, p->y, p->z});
  // This has to be compared before the slot is overwritten below. Getting the same point back
  // keeps health, thrust and velocity as they were.
  if (reinterpret_cast<Vec3*>(c->slot[SLOT_SPAWN_CURRENT]) != p) {
    if (b->pilot) {
      // Cleared before the hook runs, so that a target the hook chooses is not wiped afterwards.
      b->target = nullptr;
      if (g_world_hooks.pilot_respawn) g_world_hooks.pilot_respawn(obj);
    } else {
      b->health = PLACE_RESPAWN_HEALTH;
    }
    b->thrust[0] = b->thrust[1] = b->thrust[2] = 0.0f;
    b->velocity = Vec3{0.0f, 0.0f, 0.0f};
  }
  c->slot[SLOT_SPAWN_CURRENT] = reinterpret_cast<intptr_t>(p);
}

void spawn_point_release(WorldObject* obj) {
  if (!live(obj)) return;
  Vec3* p = reinterpret_cast<Vec3*>(obj->controller->slot[SLOT_SPAWN_CURRENT]);
  // Null when the object has taken no point yet or its point is not in this emitter; then nothing
  // is changed.
  int16_t* s = state_of_point(spawn_points_of(obj), p);
  if (!s) return;
  *s = 1;
  *p = translation(obj);
}

// ---- Leashes and roamers --------------------------------------------------------------------

void beh_leash_near(WorldObject* obj) {
  if (!live(obj)) return;
  WorldObject* home = ctrl_slot_object(obj->controller, SLOT_HOME);
  if (!live(home)) return;
  if (!(translation_distance(obj, home) > (float)obj->controller->slot[PLACE_SLOT_RANGE])) return;
  // The release must come first: it makes the old point available, at the object's present place,
  // before the new pick. If that point is still the nearest to home, it is picked again and the
  // object stays put with its motion unchanged.
  spawn_point_release(obj);
  obj_respawn_at_point(obj);
}

void beh_leash_far(WorldObject* obj) {
  if (!live(obj)) return;
  WorldObject* home = ctrl_slot_object(obj->controller, SLOT_HOME);
  if (!live(home) || !(home->flags & OBJ_NEAR_BODY)) return;
  if (translation_distance(obj, home) > (float)obj->controller->slot[PLACE_SLOT_RANGE]) beh_patrol_around(obj);
}

void beh_patrol_around(WorldObject* obj) {
  if (!live(obj)) return;
  Body* b = obj->body;
  WorldObject* q = ctrl_slot_object(obj->controller, SLOT_HOME);
  // The player craft stands in only for an empty slot. A home that is set but no longer live leads
  // to the scatter around the origin below.
  if (!q) q = g_player_craft;
  if (live(q) && (q->flags & OBJ_NEAR_BODY)) {
    const Body* qb = q->body;
    // The direction is scaled to exactly this length, so the roamer lands on a shell around the
    // reference and not inside it: a range of 8000 puts it 8000 units away, before the lead is
    // added.
    const float e = (float)obj->controller->slot[PLACE_SLOT_RANGE] * PLACE_K_RANGE;
    const bool drive = (qb->flags & BODY_DRIVE) != 0;
    Vec3 dir;
    const bool ahead = drive || vec3_approx_length(&qb->velocity) > PLACE_K_FAST;
    dir.x = (float)(sw_rand() % 3000 - 1500);
    dir.y = (float)(sw_rand() % 3000 - 1500);
    // Ahead of a fast reference z is drawn from 0 to 3999, which keeps the spot in the half space
    // in front; otherwise all three axes are drawn alike and it can fall on any side.
    dir.z = ahead ? (float)(sw_rand() % 4000) : (float)(sw_rand() % 3000 - 1500);
    if (!(vec3_normalize(&dir) > 0.0f)) dir = Vec3{0.0f, 0.0f, 1.0f};
    dir = Vec3{dir.x * e, dir.y * e, dir.z * e};
    Vec3 offset = dir;
    if (ahead) {
      // Into q's frame: its own axes under the drive, else a frame looking along its velocity.
      Mat4 frame = qb->matrix;
      if (!drive) mat4_look_along(&qb->velocity, nullptr, &frame);
      mat4_rotate_dir(&offset, &dir, &frame);
    }
    // The lead is measured in frames, so its time depends on the frame length: at 1/60 s it is one
    // second of travel, 3000 units at a speed of 3000.
    const float f = g_frame_seconds * PLACE_K_LEAD;
    Vec3 lead;
    if (drive) {
      // Under the drive the speed is taken from the forward thrust along the forward axis, and the
      // velocity is not used.
      const float s = f * qb->thrust[2];
      lead = Vec3{qb->matrix.m[8] * s, qb->matrix.m[9] * s, qb->matrix.m[10] * s};
    } else {
      lead = Vec3{qb->velocity.x * f, qb->velocity.y * f, qb->velocity.z * f};
    }
    b->position = Vec3d{qb->position.x + offset.x + lead.x, qb->position.y + offset.y + lead.y,
                        qb->position.z + offset.z + lead.z};
  } else {
    double axis[3];
    for (double& a : axis) {
      const int32_t u = sw_rand() % 1500 - 750;
      // The product of two draws crowds the spots toward the origin: -300 and 500 give -150000,
      // while the far ends need both draws to be large.
      a = (double)u * (double)(sw_rand() % 1000) * PLACE_K_SCATTER;
    }
    b->position = Vec3d{axis[0], axis[1], axis[2]};
  }
  b->health = 100;
  b->thrust[0] = b->thrust[1] = b->thrust[2] = 0.0f;
  if (g_roamers_still) {
    b->velocity = Vec3{0.0f, 0.0f, 0.0f};
  } else {
    b->velocity.x = (float)(sw_rand() % 3000 * 2 - 3000);
    b->velocity.y = (float)(sw_rand() % 3000 * 2 - 3000);
    b->velocity.z = (float)(sw_rand() % 3000 * 2 - 3000);
  }
  // Small roamers tumble fast, large ones slowly; none turns by more than 100 degrees a second.
  float m = b->radius / PLACE_K_TURN_SIZE - 1.0f;
  // Radii up to 1000 end up at 1, which also avoids dividing by zero at 500 and by a negative
  // number below it. A radius of 2000 gives 3, so at most about 33 degrees a second.
  if (!(m >= 1.0f)) m = 1.0f;
  b->angular_rates[0] = (float)(sw_rand() % 200 - 100) / m;
  b->angular_rates[1] = (float)(sw_rand() % 200 - 100) / m;
  mat4_rotate_z((float)(sw_rand() % 360), &b->matrix);
  mat4_rotate_x((float)(sw_rand() % 360), &b->matrix);
  // Until here only the double position was set. Writing it through put_at after the turns gives
  // the matrix the matching translation, whatever the rotations left there.
  put_at(obj, b->position);
}

void place_near_target(WorldObject* obj, float spread) {
  if (!live(obj) || !live(obj->body->target)) return;
  Body* b = obj->body;
  const Body* tb = obj->body->target->body;
  Vec3 base = tb->velocity;
  int32_t angle = 180;
  // A target at rest has no heading, so the tilt is drawn over the full turn, -180 to 179 degrees,
  // instead of -90 to 89 about its direction of travel.
  if (!(vec3_normalize(&base) > 0.0f)) base = Vec3{0.0f, 0.0f, 1.0f}, angle = 360;
  mat4_look_along(&base, nullptr, &b->matrix);
  mat4_rotate_x((float)(sw_rand() % angle - angle / 2), &b->matrix);
  mat4_rotate_z((float)(sw_rand() % 360), &b->matrix);
  // A spread of 50 gives 40 plus a draw of 0 to 39. The distance is measured from the target's
  // centre and takes no account of either radius.
  const float distance = (float)(sw_rand() % 40) + spread / 100.0f * 80.0f;
  // The offset has to be read from the forward axis now, because the matrix is rebuilt below with
  // an unrelated random facing.
  const Vec3 offset{b->matrix.m[8] * distance, b->matrix.m[9] * distance, b->matrix.m[10] * distance};
  const Vec3 look = random_unit(100, 50);
  mat4_look_along(&look, &offset, &b->matrix);
  const Vec3 t = translation(obj->body->target);
  put_at(obj, Vec3d{(double)t.x + offset.x, (double)t.y + offset.y, (double)t.z + offset.z});
}

// ---- Holds ----------------------------------------------------------------------------------

void beh_script_follow(WorldObject* obj) {
  if (!live(obj)) return;
  WorldObject* leader = obj->body->target;
  // An object following itself would slide back by its own radius on each call.
  if (!live(leader) || leader == obj) return;
  const Body* lb = leader->body;
  const double r = lb->radius;
  // The distance is the leader's radius, so a leader of radius 50 is trailed by 50 units from its
  // centre. The follower's own orientation and velocity are left alone.
  put_at(obj, Vec3d{lb->position.x - lb->matrix.m[8] * r, lb->position.y - lb->matrix.m[9] * r,
                    lb->position.z - lb->matrix.m[10] * r});
}

void beh_checkpoint(WorldObject* obj) {
  if (!live(obj)) return;
  Body* b = obj->body;
  // With a second target the checkpoint is carried along at that object's position. Once the
  // carrier is gone the link is dropped, and the checkpoint stays at its last place from then on.
  if (b->second_target) {
    if (!live(b->second_target)) {
      b->second_target = nullptr;
      return;
    }
    put_at(obj, b->second_target->body->position);
  }
  PartNode* root = obj->controller->root;
  if (!root) return;
  // A checkpoint is flown through, never bumped into.
  root->flags &= ~(uint32_t)PART_COLLIDABLE;
  // The mark lets each checkpoint count once, however long the player stays within range.
  if (!root->model || obj->controller->slot[PLACE_SLOT_PASSED]) return;
  if (!live(g_player_craft) || !(translation_distance(obj, g_player_craft) < PLACE_PASS_RANGE)) return;
  checkpoint_passed(obj);
}

void beh_reveal_near_player(WorldObject* obj) {
  if (!live(obj) || !live(g_player_craft)) return;
  if (!(translation_distance(obj, g_player_craft) < PLACE_REVEAL_RANGE)) return;
  // The flag is set on the model, so other parts showing the same model carry it too. Neither mark
  // is taken back here when the player leaves.
  if (obj->controller->root && obj->controller->root->model) obj->controller->root->model->flags |= MODEL_MARKED;
  obj->flags |= OBJ_MARK_A;
}

// ---- Placement points -----------------------------------------------------------------------

Vec3d* spawn_point_toward(Vec3d* out_position, Mat4* out_matrix, const WorldObject* obj, const WorldObject* other,
                          float distance) {
  // The output is left untouched when either object is not live, and the return value does not
  // tell the two cases apart.
  if (!out_position || !live(obj) || !live(other)) return out_position;
  return place_along(out_position, out_matrix, obj, other, unit_toward(obj, other, nullptr), distance);
}

Vec3d* spawn_point_beside(Vec3d* out_position, Mat4* out_matrix, const WorldObject* obj, const WorldObject* other,
                          float distance) {
  if (!out_position || !live(obj) || !live(other)) return out_position;
  const Vec3d d = unit_toward(obj, other, nullptr);
  const Vec3 u = random_unit(1000, 500);
  const Vec3 df{(float)d.x, (float)d.y, (float)d.z};
  Vec3 across;
  // The cross product is perpendicular to the line between the objects, and the random vector
  // decides to which side of it the point falls.
  vec3_cross(&df, &u, &across);
  if (!(vec3_normalize(&across) > 0.0f)) across = Vec3{1.0f, 0.0f, 0.0f};  // the random vector lay on the line
  return place_along(out_position, out_matrix, obj, other, Vec3d{across.x, across.y, across.z}, distance);
}

bool spawn_find_free_spot(const WorldObject* obj, WorldObject* other) {
  if (!live(obj) || !live(other)) return false;
  double length;
  const Vec3d d = unit_toward(obj, other, &length);
  const float r = other->body->radius;
  // A search that starts on the anchor itself has no distance to grow: it starts a radius out.
  const double least = (double)obj->body->radius + r;
  // With 100 between the objects and radii adding up to 300 the search starts from 300. The floor
  // of 1 keeps the length growing when both radii are zero.
  if (!(length > least)) length = least > 1.0 ? least : 1.0;
  Vec3d candidate = other->body->position;
  const Vec3d& from = obj->body->position;
  for (int32_t tries = 0; tries < PLACE_FREE_SPOT_TRIES; tries++) {
    // The first candidate is other's present position, so an object already standing free is not
    // displaced. Nothing is written to it before a spot has passed.
    if (spot_is_free(candidate, r, other)) {
      put_at(other, candidate);
      return true;
    }
    length *= PLACE_K_GROW;
    const Vec3 u = random_unit(1000, 500);
    // The side step goes in any direction with half the grown length. From 1000 the next try looks
    // 1500 out and 750 off that point, so the candidates spread in a widening cone away from obj.
    const double side = length * PLACE_K_SIDE;
    candidate = Vec3d{from.x + d.x * length + u.x * side, from.y + d.y * length + u.y * side,
                      from.z + d.z * length + u.z * side};
  }
  dbg_printf("placement: no free spot for an object after %d tries; it stays where it was", (int)PLACE_FREE_SPOT_TRIES);
  return false;
}
