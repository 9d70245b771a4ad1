// Weapon, missile and blast behaviours (see weapons.h).
#include "world/weapons.h"

#include <cmath>

#include "app/app.h"
#include "audio/sound.h"
#include "gfx/random.h"
#include "math/mat4.h"
#include "script/hooks.h"
#include "script/sym.h"
#include "world/flight.h"
#include "world/handler.h"
#include "world/hooks.h"
#include "world/obj.h"
#include "world/part.h"
#include "world/readouts.h"
#include "world/steer.h"
#include "world/step.h"
#include "world/tuning.h"

// Runs launched weapons from steering to burst, passing data through Body fields, controller slots
// and posted messages. A guided missile chases its target and then swaps its own think function
// for the blast tick, which shakes whatever is in reach. A guided weapon steers, reports its
// distance to the read-outs and tests for impact, while a homing charge posts splash damage before
// ending itself. Effects on other objects mostly travel as mailbox messages, so mailbox and
// controller must exist before a behaviour posts or reads slots.
uint8_t g_subsys_aim, g_subsys_box, g_subsys_out_of_range;
Vec3 g_subsys_offset;
uint8_t g_blast_marker_request;

namespace {

Vec3 translation(const WorldObject* o) {
  const float* m = o->body->matrix.m;
  return Vec3{m[12], m[13], m[14]};
}

// Null is accepted and gives false. The mailbox is not tested, so a true result promises only the
// body and the controller.
bool live(const WorldObject* o) { return o && (o->flags & OBJ_IN_USE) && o->body && o->controller; }

void play_at(WorldObject* obj, int16_t id, int32_t spread) {
  int32_t volume = 0, pan = 0;
  snd_position(obj, &volume, &pan);
  snd_play_id_varied(id, volume, 0, pan, 0, spread);
}

// The blast: the think becomes the blast tick, the radius is kept, and the blast ends
// itself with a hit 4,000 ticks later (the hit record is all zero: nobody struck it).
void start_blast(WorldObject* obj, float radius) {
  obj->think_fn = beh_blast_tick;
  // The slot holds an integer, so a radius of 75.8 is kept as 75.
  obj->controller->slot[SLOT_BLAST_RADIUS] = (intptr_t)radius;
  obj->controller->slot[SLOT_BLAST_TICKS] = 0;
  HitInfo hit{};
  msg_post(obj->mailbox, obj->mailbox, WEAPON_BLAST_HIT_DELAY, MSG_HIT, (int32_t)sizeof hit, &hit);
}

float approx_distance(const Vec3d& a, const Vec3d& b) {
  // Subtracting in double before narrowing keeps small separations exact when both positions are
  // far from the origin.
  const Vec3d d{a.x - b.x, a.y - b.y, a.z - b.z};
  return (float)vec3d_approx_length(&d);
}

}  // namespace

bool weapon_is_enemy_craft(const WorldObject* obj, const WorldObject* other) {
  if (!live(obj) || !live(other) || obj == other) return false;
  const uint32_t a = obj->controller->role_bits, b = other->controller->role_bits;
  // The exclusive-or leaves a side bit set only where the two differ: sides 01 and 10 give 11,
  // equal sides give 0.
  return ((a ^ b) & ROLE_SIDES) && (b & ROLE_CRAFT) && !(b & ROLE_NOT_CRAFT);
}

void beh_guided_missile(WorldObject* obj) {
  Body* b = obj->body;
  if (b->burn_time > 0) return;  // the launch burn
  WorldObject* t = b->target;
  // The forward thrust doubles as the trigger distance against a target under drive and as the
  // blast radius. The negated test below also replaces a NaN.
  float a = b->thrust[2];
  if (!(a >= WEAPON_K_MIN_DRIVE)) a = WEAPON_TRIGGER_FAR;
  if (!live(t)) {
    start_blast(obj, a);
    return;
  }
  Body* tb = t->body;
  const bool target_drive = (tb->flags & BODY_DRIVE) != 0;
  const float trigger = target_drive ? a : WEAPON_TRIGGER_NEAR;
  const Vec3 world{(float)(tb->position.x - b->position.x), (float)(tb->position.y - b->position.y),
                   (float)(tb->position.z - b->position.z)};
  Vec3 u;
  // In the missile's own axes, u.z after normalising is the cosine of the angle off the nose: 1
  // dead ahead, -1 behind.
  mat4_unrotate_dir(&u, &world, &obj->controller->render_matrix);
  const float d = vec3_length(&u);
  if (d > 0.0f) {
    u.x /= d;
    u.y /= d;
    u.z /= d;
  } else {
    // At zero distance there is no direction to divide out, so the target counts as dead ahead.
    u = Vec3{0.0f, 0.0f, 1.0f};
  }
  FlightModel* fm = b->flight_model;
  float set = fm ? burn_param(d, fm) * (u.z - WEAPON_K_A) / WEAPON_K_B - WEAPON_K_C : 0.0f;
  // Written as a negated comparison so that a NaN from the burn formula also becomes zero.
  if (!(set > WEAPON_K_FLOOR)) set = 0.0f;
  // Dot product of the two forward axes: 1 on the same heading, -1 head-on, so the target's speed
  // is added in a chase and taken off when the two close.
  const float align =
      b->matrix.m[8] * tb->matrix.m[8] + b->matrix.m[9] * tb->matrix.m[9] + b->matrix.m[10] * tb->matrix.m[10];
  if (target_drive) {
    // With f = 100 and align = 1, a set speed e of 80 adds 100. An e above 100 adds e itself until
    // it reaches f * WEAPON_K_E, from where a share of f is subtracted instead.
    const float f = tb->thrust[2], e = tb->set_speed;
    if (e <= f)
      set += align * f;
    else if (e >= f * WEAPON_K_E)
      set -= align * f * WEAPON_K_F;
    else
      set += align * e;
  } else {
    set += align * tb->local_velocity.z;
  }
  b->set_speed = set;
  if (fm) pilot_turn_yaw_pitch(obj, u.x, u.y, u.z, fm);
  if (d > trigger) return;
  start_blast(obj, a);
}

void beh_blast_tick(WorldObject* obj) { blast_damage_tick(obj, (float)obj->controller->slot[SLOT_BLAST_RADIUS]); }

void blast_damage_tick(WorldObject* obj, float radius) {
  if (g_blast_marker_request) g_blast_marker = 255;
  intptr_t& ticks = obj->controller->slot[SLOT_BLAST_TICKS];
  // The counter restarts from zero and drops the excess: with a period of 200 and frames of 30
  // ticks, the seventh frame reaches 210 and shakes, and the next count begins at 0, not 10.
  ticks = (int16_t)(ticks + g_frame_ticks);
  if (ticks < WEAPON_BLAST_PERIOD) return;
  ticks = 0;
  const Vec3d at{obj->body->matrix.m[12], obj->body->matrix.m[13], obj->body->matrix.m[14]};
  // The list is circular and g_world_objects is its head, not an object, so the walk ends on
  // returning to it.
  for (WorldObject* o = g_world_objects.next; o != &g_world_objects; o = o->next) {
    if (!o->body || !o->mailbox) continue;
    if (approx_distance(o->body->position, at) < radius) msg_post(obj->mailbox, o->mailbox, 0, MSG_SHAKE, 0, nullptr);
  }
}

void weapon_fire(WorldObject* obj) {
  Body* b = obj->body;
  WorldObject* t = b->target;
  if (!live(t)) return;
  obj->controller->linked = t;
  Vec3 p = translation(t);
  Vec3 v = t->body->velocity;
  if ((b->flags & BODY_AIMS_SUBSYSTEM) && g_subsys_aim && g_subsys_box && !g_subsys_out_of_range) {
    Vec3 off;
    // The subsystem offset is in the target's axes and must be turned into world axes before it is
    // added to the target's position.
    mat4_rotate_dir(&off, &g_subsys_offset, &t->body->matrix);
    p = Vec3{p.x + off.x, p.y + off.y, p.z + off.z};
  }
  pilot_steer(obj, p, &v, nullptr, speed_profile_brake);
  const float distance = g_steer_distance;
  // The player test needs both halves, since a null shooter would otherwise equal a null player
  // craft. Entries past WORLD_GUIDED_MAX are dropped.
  if (ctrl_slot_object(obj->controller, SLOT_SHOOTER) == g_player_craft && g_player_craft && g_guided_count >= 0 &&
      g_guided_count < WORLD_GUIDED_MAX) {
    g_guided_objects[g_guided_count] = t;
    g_guided_distances[g_guided_count] = distance;
    g_guided_count++;
  }
  weapon_impact_effect(obj, t, distance);
  if (b->burn_time <= 0) {
    b->burn_time = 0;
    b->thrust[0] = b->thrust[1] = b->thrust[2] = 0.0f;
  } else {
    const Vec3 th{b->thrust[0], b->thrust[1], b->thrust[2]};
    // The cast drops the fraction, so a cost of 2.9 takes 2 off. A result at or below zero is
    // tidied up on the next call, which clears the thrust.
    b->burn_time -= (int32_t)(vec3_approx_length(&th) / WEAPON_K_BURN * g_frame_seconds);
  }
}

void weapon_impact_effect(WorldObject* obj, WorldObject* target, float distance) {
  // The distance must be under both limits, and a NaN distance counts as a miss.
  if (!(distance < WEAPON_K_NEAR) || !(obj->controller->role_bits & WEAPON_ROLE_IMPACT) || !(distance < WEAPON_K_HIT))
    return;
  if (!live(target)) return;
  if (g_world_hooks.set_clear_colour) g_world_hooks.set_clear_colour(WEAPON_FLASH_COLOUR);
  SpinRecord spin{};
  spin.point = translation(obj);
  spin.velocity = obj->body->velocity;
  spin.strength = WEAPON_SPIN_STRENGTH;
  msg_post(obj->mailbox, target->mailbox, 0, MSG_SPIN, (int32_t)sizeof spin, &spin);
  msg_post(obj->mailbox, obj->mailbox, 0, MSG_DESTROY, 0, nullptr);
  // A piloted weapon that strikes the player counts on the watched variable and costs the
  // mission score what a kill of its class is worth.
  if (target == g_player_craft && obj->body->pilot) {
    if (g_hud_watch_value) ++*g_hud_watch_value;
    if (g_mission_score > 0 && g_world_hooks.pilot_class && g_world_hooks.class_score)
      g_mission_score -= g_world_hooks.class_score(g_world_hooks.pilot_class(obj));
  }
  play_at(obj, WEAPON_IMPACT_SOUND, WEAPON_IMPACT_SOUND_SPREAD);
}

void beh_homing(WorldObject* obj) {
  Body* b = obj->body;
  bool detonate = false, triggered = false;
  WorldObject* n = obj->controller->nearest;
  // The enemy test rejects a null or dead nearest object first, so n->body is read only when it
  // exists.
  if (weapon_is_enemy_craft(obj, n) && approx_distance(n->body->position, b->position) < WEAPON_K_TRIGGER)
    detonate = triggered = true;
  if (triggered) {
    for (WorldObject* o = g_world_objects.next; o != &g_world_objects; o = o->next) {
      if (o == obj || !o->body) continue;
      const float d = approx_distance(o->body->position, b->position);
      if (!(d < WEAPON_K_BLAST)) continue;
      // Damage falls with the square of the distance left: at the centre k is 1, and halfway out k
      // is 0.5, giving a quarter of WEAPON_K_DMG. Sides are not checked here, so friends in range
      // are hit too.
      const float k = (WEAPON_K_BLAST - d) / WEAPON_K_BLAST;
      const int32_t impact = (int32_t)(k * k * WEAPON_K_DMG);
      for (int i = 0; i < 3; i++) send_impact_message(obj, o, WEAPON_BLAST_DAMAGE, impact);
    }
  }
  b->set_speed = WEAPON_HOMING_SPEED;
  obj_motion_update(obj);
  const Vec3 th{b->thrust[0], b->thrust[1], b->thrust[2]};
  b->burn_time -= (int32_t)(vec3_approx_length(&th) / WEAPON_K_BURN * g_frame_seconds);
  if (b->burn_time <= 0) {
    b->burn_time = 0;
    // A burn that runs out ends the charge through the same hit message, but without the splash
    // above, which needs the proximity trigger.
    detonate = true;
  }
  if (detonate) {
    HitInfo hit{};
    msg_post(obj->mailbox, obj->mailbox, 0, MSG_HIT, (int32_t)sizeof hit, &hit);
  }
}

void beh_projectile(WorldObject* obj) {
  if (!live(obj)) return;
  Body* b = obj->body;
  ObjectController* c = obj->controller;
  if (b->countdown > FAST_GROW_TICKS) {
    // SLOT_LIFE is the growth rate in units per second: a life of 100 over a 0.1 second frame adds
    // 10 to the radius, then drops by 10 * FAST_K_DECAY, so growth slows.
    const float growth = (float)c->slot[SLOT_LIFE] * g_frame_seconds;
    b->radius += growth;
    c->slot[SLOT_LIFE] -= (intptr_t)(growth * FAST_K_DECAY);
  } else {
    b->radius = 1.0f;
  }
  b->position = Vec3d{b->matrix.m[12], b->matrix.m[13], b->matrix.m[14]};
  PartNode* root = c->root;
  if (root) root->radius = b->radius;
  if (g_world_hooks.surface_noise_animate) g_world_hooks.surface_noise_animate(obj, b->countdown);
  if (root) {
    root->local = b->matrix;
    // Only the nine rotation terms are scaled, which sizes the part to the radius. The translation
    // is cleared so that the node sits at the object's own origin.
    const float s = b->radius * FAST_K_SCALE;
    for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10}) root->local.m[i] *= s;
    root->local.m[12] = root->local.m[13] = root->local.m[14] = 0.0f;
  }
  if (!g_world_hooks.set_clear_colour) return;
  WorldObject* player = g_player_craft;
  if (live(player) && approx_distance(player->body->position, b->position) < b->radius) {
    g_world_hooks.set_clear_colour((uint8_t)(FAST_INSIDE_COLOUR + sw_rand() % 16));
  } else if (b->countdown < FAST_FADE_TICKS) {
    const float t = (float)b->countdown;
    // With limits of 250 and 200 ticks, k starts at 0, is 50 * FAST_K_OUT at 200, then follows the
    // square of the ticks left back to 0. The colour therefore starts and ends at FAST_K_C0.
    const float k = b->countdown < FAST_GROW_TICKS ? (t * FAST_K_IN) * (t * FAST_K_IN) : (250.0f - t) * FAST_K_OUT;
    float colour = FAST_K_C0 - k * FAST_K_C1;
    // Clamped before the cast, because converting an out-of-range float to uint8_t is undefined.
    colour = colour < 0.0f ? 0.0f : colour > 255.0f ? 255.0f : colour;
    g_world_hooks.set_clear_colour((uint8_t)colour);
  }
}

void body_spin_jitter(WorldObject* obj) {
  Body* b = obj->body;
  const float radius = b->radius > 0.0f ? b->radius : 1.0f;
  float j;
  if (b->thrust[2] > 0.0f) {
    // The logarithm means ten times the thrust adds only WEAPON_K_J2 / mass. The cap below shrinks
    // as the radius grows, so big craft turn less.
    j = b->mass > 0.0f ? (std::log10(b->thrust[2]) - WEAPON_K_J1) * WEAPON_K_J2 / b->mass : 0.0f;
    if (j > WEAPON_K_J3 / radius) j = WEAPON_K_J3 / radius;
  } else {
    j = WEAPON_K_J4 / radius;
  }
  float s = j / WEAPON_K_J5;
  if (s > WEAPON_K_J6) s = 5.0f;
  // The first axis draws from -100 to 99 and the others from -50 to 49, so at s = 5 the kicks
  // reach about 500 and 250. They add to the current rates.
  b->angular_rates[0] += (float)(sw_rand() % 200 - 100) * s;
  b->angular_rates[1] += (float)(sw_rand() % 100 - 50) * s;
  b->angular_rates[2] += (float)(sw_rand() % 100 - 50) * s;
  // The rates carry over between calls, so a bad value is zeroed here before it can spread into
  // later sums.
  for (float& r : b->angular_rates)
    if (!dbg_float_ok(r)) r = 0.0f;
}

void send_impact_message(WorldObject* from, WorldObject* to, int32_t damage, int32_t impact) {
  if (!live(from) || !live(to)) return;
  HitInfo hit{};
  const float* m = from->body->matrix.m;
  // The offset runs from the target's controller position to the sender's matrix translation,
  // divided by WEAPON_K_IMPACT.
  const Vec3d& p = to->controller->position;
  hit.offset = Vec3{(float)((m[12] - p.x) / WEAPON_K_IMPACT), (float)((m[13] - p.y) / WEAPON_K_IMPACT),
                    (float)((m[14] - p.z) / WEAPON_K_IMPACT)};
  hit.hitter_velocity = from->body->velocity;
  hit.damage = damage;
  hit.impact_value = impact;
  hit.hitter_mass = from->body->mass;
  hit.hitter = from;
  msg_post(from->mailbox, to->mailbox, WEAPON_IMPACT_DELAY, MSG_COLLISION, (int32_t)sizeof hit, &hit);
}

// Puts these two functions in the shared hook table for callers that go through it. beh_blast_tick
// calls blast_damage_tick directly and works without this.
void weapons_register_hooks() {
  g_world_hooks.blast_damage_tick = blast_damage_tick;
  g_world_hooks.body_spin_jitter = body_spin_jitter;
}
