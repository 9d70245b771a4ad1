// Contact and hit functions.
#include "combat/contact_fn.h"

#include <cmath>

#include "ai/dock.h"
#include "ai/pilot.h"
#include "ai/sides.h"
#include "app/app.h"
#include "app/dbg.h"
#include "audio/sound.h"
#include "combat/contact_tuning.h"
#include "combat/damage.h"
#include "gfx/random.h"
#include "math/mat4.h"
#include "scene/fracture.h"
#include "scene/particle.h"
#include "scene/scene.h"
#include "script/hooks.h"
#include "world/coll.h"
#include "world/hooks.h"
#include "world/jump_request.h"
#include "world/movers.h"
#include "world/msg.h"
#include "world/part.h"
#include "world/readouts.h"
#include "world/weapons.h"

// Decides what happens when two objects touch and when one is hit. A contact function receives
// both objects, their parts and a shared handled flag; several deal with both sides in one call
// and claim the pair, so that the partner's call does nothing. Motion is changed at once, while
// hits and destruction are posted as messages, so an object stays usable until the end of the
// function. Hit functions then replace the object with debris or fracture it. Other code reaches
// the functions by table index or through the world hooks.
uint8_t g_collision_impacts = 255;

namespace {

// Checks everything the functions below read without further tests; null is allowed.
bool live(const WorldObject* o) { return o && (o->flags & OBJ_IN_USE) && o->body && o->controller; }

Vec3 add(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 sub(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 scale(Vec3 a, float k) { return {a.x * k, a.y * k, a.z * k}; }
// Elements 12 to 14 of a matrix hold its position; contact_attach also reads 4 to 6 as up and 8 to
// 10 as forward.
Vec3 translation(const Mat4& m) { return {m.m[12], m.m[13], m.m[14]}; }
void set_translation(Mat4& m, Vec3 v) { m.m[12] = v.x, m.m[13] = v.y, m.m[14] = v.z; }

// A float figure as an i32, cut to the range (NaN counts as 0).
int32_t to_i32(float v) {
  if (!(v == v)) return 0;
  // 2147483520 is the largest float below 2^31. Converting a float outside the integer range is
  // undefined in C++, so both ends are cut before the cast.
  if (v >= 2147483520.0f) return INT32_MAX;
  if (v <= -2147483520.0f) return INT32_MIN;
  return (int32_t)v;
}

// The claim of the handled protocol: false when the partner already claimed the pair.
bool claim(int16_t* handled) {
  // A null flag also counts as claimed, so functions that start with this do nothing without one.
  if (!handled || *handled == 1) return false;
  *handled = 1;
  return true;
}

void destroy_later(WorldObject* from, WorldObject* obj, int32_t delay) {
  // Only posts the message, so the caller may go on using obj. With no sender, the object's own
  // mailbox stands in.
  if (obj) msg_post(from ? from->mailbox : obj->mailbox, obj->mailbox, delay, MSG_DESTROY, 0, nullptr);
}

void post_hit(WorldObject* from, WorldObject* to, const HitInfo& hit) {
  // Unlike destroy_later this has no fallback: both objects must exist.
  msg_post(from->mailbox, to->mailbox, 0, MSG_HIT, (int32_t)sizeof hit, &hit);
}

// Turns a world direction into the body's own frame; position plays no part.
void turn_into(Vec3* out, const Vec3& v, const Body* b) { mat4_unrotate_dir(out, &v, &b->matrix); }

// The render matrix is a separate copy, so it must be refreshed whenever a function moves the
// body's matrix, or the two would disagree.
void refresh_render(WorldObject* o) { o->controller->render_matrix = o->body->matrix; }

// One side's impact on the other in a bounce.
void bounce_impact(WorldObject* from, WorldObject* to, float e, bool second) {
  const AiPilot* pf = from->body->pilot;
  const AiPilot* pt = to->body->pilot;
  if (pf && pt) {
    // Four times the struck pilot's hull, with a test first so that the multiplication can't
    // overflow.
    const int32_t reach = pt->max_hull > INT32_MAX / 4 ? INT32_MAX : 4 * pt->max_hull;
    // The striker's hull counts for at most four times that of the struck: 10000 against 500 gives
    // 2000, so a huge craft does not hit a small one with its full figure.
    const int32_t base = pf->max_hull < reach ? pf->max_hull : reach;
    send_impact_message(from, to, to_i32((float)pf->armour * CONTACT_K_ARMOUR),
                        to_i32((float)(pf->collision_bonus + base) * e));
  } else {
    // When either side has no pilot, mass replaces hull and armour. The second call of the pair
    // has its figure divided, so the two directions are not symmetric.
    const float impact = from->body->mass * e;
    send_impact_message(from, to, CONTACT_PLAIN_DAMAGE, to_i32(second ? impact / CONTACT_K_MASS_DIV : impact));
  }
}

}  // namespace

// Only the value equal to off_value switches the impacts off; contact_bounce reads the result.
void collision_impacts_setting(int32_t value, int32_t off_value) { g_collision_impacts = value == off_value ? 0 : 255; }

// ---- Contact functions ----------------------------------------------------------------------

void contact_bounce(WorldObject* a, PartNode*, WorldObject* b, PartNode*, int16_t* handled, Vec3*) {
  // The claim comes first, so the pair is marked as handled even when one side turns out not to be
  // live.
  if (!claim(handled) || !live(a) || !live(b)) return;
  Body* ba = a->body;
  Body* bb = b->body;
  // The velocity of a relative to b; once normalised it is the line along which the pair is parted
  // and slowed, and s is the closing speed.
  Vec3 n = sub(ba->velocity, bb->velocity);
  float s = vec3_normalize(&n);
  // A pair with almost no relative speed is treated as if it closed at 1000, which then feeds the
  // push, the velocity changes and the energy below.
  if (s < CONTACT_K_MIN_SPEED) s = 1000.0f;
  // The positions are subtracted in their own type and only the difference is cut to float, which
  // keeps small gaps exact far from the origin.
  const Vec3 d{(float)(bb->position.x - ba->position.x), (float)(bb->position.y - ba->position.y),
               (float)(bb->position.z - ba->position.z)};
  float push = s * g_frame_seconds * CONTACT_K_PUSH;
  // The push grows with speed and frame time, so it is held to the sum of the radii; a long frame
  // can't throw the pair further than that.
  if (ba->radius + bb->radius < push) push = ba->radius + bb->radius;
  Vec3 da, db;
  // Each side gets the direction to its partner in its own frame, hence the reversed vector for b.
  turn_into(&da, d, ba);
  turn_into(&db, scale(d, -1.0f), bb);
  steer_match_object(a, b, da);
  steer_match_object(b, a, db);
  // The bodies are moved in opposite directions, each back against its motion relative to the
  // other, so they do not start the next frame still overlapping.
  ba->position.x -= push * n.x, ba->position.y -= push * n.y, ba->position.z -= push * n.z;
  bb->position.x += push * n.x, bb->position.y += push * n.y, bb->position.z += push * n.z;
  const float m = ba->mass + bb->mass;
  float ka = 0.0f, kb = 0.0f;
  // Each side takes the share given by the other's mass, and the shares add up to s: masses 1 and
  // 3 closing at 40 give ka = 30 and kb = 10. With no mass at all both stay 0 instead of dividing
  // by zero.
  if (m != CONTACT_Z) {
    ka = bb->mass / m * s;
    kb = ba->mass / m * s;
  }
  constexpr uint32_t FLAGGED = BODY_HIGHLIGHT | BODY_NO_IMPACT;
  // Both bits are needed; a body with only one of them counts as unflagged.
  const bool flag_a = (ba->flags & FLAGGED) == FLAGGED;
  const bool flag_b = (bb->flags & FLAGGED) == FLAGGED;
  if ((ba->flags | bb->flags) & BODY_HIGHLIGHT) {
    // The sound and the screen flash are for the player's own collisions only.
    if (g_controlled_object && (a == g_controlled_object || b == g_controlled_object)) {
      int32_t volume = 0, pan = 0;
      snd_position(g_controlled_object, &volume, &pan);
      snd_play_id_varied(CONTACT_BOUNCE_SOUND, volume, 0, pan, 0, CONTACT_BOUNCE_SPREAD);
      g_clear_colour = CONTACT_BOUNCE_COLOUR;
    }
    ba->velocity = sub(ba->velocity, scale(n, ka * CONTACT_K_KICK));
    bb->velocity = sub(bb->velocity, scale(n, 2.0f * kb));
    // A highlighted pair with neither side flagged ends here: it gets the kick but no impact
    // messages.
    if (!flag_a && !flag_b) return;
  }
  // Two bodies that both have the drive bit, or the setting being off, end the bounce with the
  // push alone, or the push and the kick.
  if (((ba->flags & BODY_DRIVE) && (bb->flags & BODY_DRIVE)) || !g_collision_impacts) return;
  float e;
  if (!flag_a && !flag_b) {
    // Each side loses its share of the closing speed: the pair leaves with the common
    // velocity of its masses (momentum kept), never pushed harder into each other.
    ba->velocity = sub(ba->velocity, scale(n, ka));
    bb->velocity = add(bb->velocity, scale(n, kb));
    e = s / CONTACT_K_ENERGY;
  } else {
    // With a flagged side the velocities are left alone here, and the energy uses a divisor of its
    // own.
    e = s / CONTACT_K_ENERGY_FLAGGED;
  }
  if (e > CONTACT_K_ENERGY_CAP) e = 10.0f;
  // A flagged side receives no impact but still deals one, so a pair flagged on both sides
  // exchanges none.
  if (!flag_b) bounce_impact(a, b, e, false);
  if (!flag_a) bounce_impact(b, a, e, true);
}

void contact_impact_100(WorldObject* obj, PartNode*, WorldObject* other, PartNode*, int16_t* handled, Vec3*) {
  if (!claim(handled)) return;
  // One direction only: other is struck and obj receives nothing from this call.
  send_impact_message(obj, other, 100, 100000000);
}

void contact_exchange_motion(WorldObject* a, PartNode* pa, WorldObject* b, PartNode* pb, int16_t* handled, Vec3*) {
  if (!claim(handled) || !live(a) || !live(b) || !pa || !pb) return;
  Body* ba = a->body;
  Body* bb = b->body;
  // The motion is taken from the last two matrices, so it is what each body really moved, not its
  // stored velocity.
  const Vec3 ma = sub(translation(ba->matrix), translation(ba->prev_matrix));
  const Vec3 mb = sub(translation(bb->matrix), translation(bb->prev_matrix));
  const float e = (vec3_length(&ma) + vec3_length(&mb)) / CONTACT_K_MOVE;
  // A pilot's armour, bonus and half its hull set the impact; a body without one uses a fixed
  // figure and its mass. It is called once in each direction.
  auto impact = [](WorldObject* from, WorldObject* to) {
    const AiPilot* p = from->body->pilot;
    if (p)
      send_impact_message(from, to, to_i32((float)p->armour * CONTACT_K_ARMOUR2), p->collision_bonus + p->max_hull / 2);
    else
      send_impact_message(from, to, CONTACT_EXCHANGE_DAMAGE, to_i32(from->body->mass / CONTACT_K_MASS_DIV2));
  };
  impact(a, b);
  impact(b, a);
  const Vec3 c = sub(pb->centre, pa->centre);
  // The relative motion of the pair, scaled; each round of the loop takes one such step off the
  // gap between the parts.
  const Vec3 step = scale(sub(mb, ma), CONTACT_K_REWIND);
  const float r = pa->radius + pb->radius;
  Vec3 w = c;
  float t = 0.0f;
  // Stops as soon as the parts are further apart than their radii together, and after five rounds
  // in any case, so a pair with no relative motion can't hold it up.
  for (int i = 0; i < 5; i++) {
    w = sub(w, step);
    t -= CONTACT_K_TIME;
    if (vec3_length(&w) > r) break;
  }
  ba->position.x -= t * ma.x, ba->position.y -= t * ma.y, ba->position.z -= t * ma.z;
  bb->position.x -= t * mb.x, bb->position.y -= t * mb.y, bb->position.z -= t * mb.z;
  // The matrices are set from the new positions, and then the render copies from the matrices; the
  // order matters.
  set_translation(ba->matrix, Vec3{(float)ba->position.x, (float)ba->position.y, (float)ba->position.z});
  set_translation(bb->matrix, Vec3{(float)bb->position.x, (float)bb->position.y, (float)bb->position.z});
  refresh_render(a);
  refresh_render(b);
  Vec3 n = c;
  vec3_normalize(&n);
  const float m = ba->mass + bb->mass;
  if (m != CONTACT_Z) {
    // The direction runs from a's part to b's, so a is driven back and b forward, the lighter one
    // more: masses 1 and 3 give a three quarters of e and b one quarter.
    ba->velocity = sub(ba->velocity, scale(n, bb->mass / m * e));
    bb->velocity = add(bb->velocity, scale(n, ba->mass / m * e));
  }
  dbg_float_ok(ba->matrix.m[12]);
}

// Puts both objects back where the previous matrix had them, keeping their present rotation. The
// flag is not used, and a second call for the same pair changes nothing more.
void contact_restore_motion(WorldObject* a, PartNode*, WorldObject* b, PartNode*, int16_t*, Vec3*) {
  for (WorldObject* o : {a, b}) {
    if (!live(o)) continue;
    set_translation(o->body->matrix, translation(o->body->prev_matrix));
    refresh_render(o);
  }
}

void contact_push_apart(WorldObject* a, PartNode* pa, WorldObject* b, PartNode* pb, int16_t*, Vec3*) {
  if (!live(a) || !live(b) || !pa || !pb) return;
  // The offset is not normalised, so the shift grows with the distance between the part centres.
  // Which way each object goes depends on the sign of its own constant.
  const Vec3 c = sub(pa->centre, pb->centre);
  set_translation(a->body->matrix, sub(translation(a->body->matrix), scale(c, CONTACT_K_SELF)));
  a->body->velocity = sub(a->body->velocity, scale(c, CONTACT_K_SELF));
  set_translation(b->body->matrix, sub(translation(b->body->matrix), scale(c, CONTACT_K_OTHER)));
  b->body->velocity = sub(b->body->velocity, scale(c, CONTACT_K_OTHER));
  refresh_render(a);
  refresh_render(b);
}

void contact_push_scaled(WorldObject* a, PartNode* pa, WorldObject* b, PartNode* pb, int16_t*, Vec3*) {
  if (!live(a) || !live(b) || !pa || !pb) return;
  Vec3 u = sub(pb->centre, pa->centre);
  vec3_normalize(&u);
  // The fracture seeds are centred off the middle of a's part, toward b, so the break lies on the
  // side that was touched.
  const Vec3 centre = scale(u, pa->radius * CONTACT_K_SEED);
  WorldObject* debris =
      fracture_random(a, pa, CONTACT_PUSH_SEEDS, centre.x, centre.y, centre.z, CONTACT_FRACTURE_EXPONENT);
  if (!debris || !debris->body) return;
  // The part of b's velocity that the debris takes: masses 3 and 1 give 0.75. A massless b counts
  // as 1, which also avoids dividing by zero.
  const float t = b->body->mass != CONTACT_Z ? b->body->mass / (b->body->mass + debris->body->mass) : 1.0f;
  debris->body->velocity = add(a->body->velocity, scale(b->body->velocity, t));
}

void contact_report_impact(WorldObject* obj, PartNode* part, WorldObject* other, PartNode* other_part, int16_t*,
                           Vec3*) {
  if (!live(obj) || !live(other)) return;
  HitInfo hit{};
  hit.part = part;
  // The offset needs both parts; without them it stays zero from the initialiser.
  if (part && other_part) hit.offset = sub(other_part->centre, part->centre);
  hit.hitter_velocity = other->body->velocity;
  hit.hitter_mass = other->body->mass;
  hit.hitter = other;
  // The object sends the hit to itself, with other named as the hitter, so the normal hit handling
  // does the rest.
  post_hit(obj, obj, hit);
  // With the contact function gone, later touches do not report again.
  obj->controller->contact_fn = nullptr;
}

void contact_jump_point(WorldObject* j, PartNode*, WorldObject* o, PartNode*, int16_t* handled, Vec3*) {
  if (!live(j) || !live(o)) return;
  // Only the player's craft sets the jump point and asks for a jump; any other object goes
  // straight on to the tests below.
  if (o == g_player_craft) {
    g_jump_point = j;
    jump_request((int16_t)(j->controller->slot[SLOT_SPAWN_POINTS] & 0xFFFF));
  }
  // The contact counts as handled whether or not a jump follows.
  if (handled) *handled = 1;
  if (!jump_pending()) return;
  if (const AiPilot* p = o->body->pilot) {
    // A pilot without a jump level, or with this damage bit set, stays behind; an object with no
    // pilot skips this test.
    if (p->flight_model.jump_level == CONTACT_Z || (p->damaged_bits & 0x40)) return;
  }
  // Jump points with either of these two system values do not mark the object.
  if (j->system != CONTACT_NO_JUMP_SYSTEM_A && j->system != CONTACT_NO_JUMP_SYSTEM_B) o->flags |= OBJ_MARK_A;
}

void contact_planet(WorldObject* planet, PartNode*, WorldObject* o, PartNode*, int16_t* handled, Vec3*) {
  if (!live(planet) || !live(o)) return;
  o->flags |= OBJ_MARK_B;
  AiPilot* p = o->body->pilot;
  // Worked out from the nominal speed, not the current one, so repeated contacts do not slow the
  // craft further and further.
  if (p) p->flight_model.max_speed = p->nominal_flight_model.max_speed * CONTACT_K_SLOW;
  if (handled) *handled = 1;
  // Bodies with neither a pilot nor the auto-target role get the mark and nothing more.
  if (!p && !(o->controller->role_bits & ROLE_AUTO_TARGET)) return;
  const Vec3 v = sub(translation(planet->controller->render_matrix), translation(o->controller->render_matrix));
  const float a = vec3_length(&v);
  // The body's radius is the reach of the planet's influence, larger than its surface when the
  // scale is above 1: a reach of 6000 at scale 1.5 puts the surface at 4000. A zero scale makes
  // the two equal.
  const float range = planet->body->radius;
  if (a > range) return;
  const float surface = g_radius_scale != 0.0f ? range / g_radius_scale : range;
  // Height above the surface; a negative value means the object is inside the planet and has
  // crashed.
  const float h = a - surface;
  if (h < surface * CONTACT_K_LOW) o->flags |= OBJ_MARK_C;
  if (h < CONTACT_Z) {
    HitInfo hit{};
    hit.hitter = planet;
    obj_killed(o, planet);
    // The hit is posted, so the object is still there for the altitude and the pull set below.
    post_hit(o, o, hit);
    if (p && g_world_hooks.log_event) g_world_hooks.log_event(LOG_EVENT_CRASH, p->name, nullptr);
    g_planet_contacts++;  // the crashes that scripts read and reset
  }
  o->body->altitude = h;
  o->body->orbit_body = planet;
  // At the body's very centre there is no direction to fall in: no direction, no pull.
  if (a == 0.0f) return;
  o->body->direction = scale(v, 1.0f / a);
  // Only bodies without the drive bit fall. The pull goes with the inverse square of the distance,
  // so twice the distance gives a quarter, and it is multiplied by the frame's ticks so that long
  // and short frames agree.
  if (!(o->body->flags & BODY_DRIVE)) {
    const float r = a / CONTACT_K_DIST;
    const float g = planet->body->mass * CONTACT_K_GRAV / (r * r);
    o->body->velocity = add(o->body->velocity, scale(o->body->direction, g * (float)g_frame_ticks));
  }
}

void contact_trigger(WorldObject* t, PartNode* pt, WorldObject* o, PartNode* po, int16_t* handled, Vec3*) {
  // Set before the tests, so even a contact that is then given up counts as handled.
  if (handled) *handled = 1;
  if (!live(t) || !live(o) || !pt || !po) return;
  const Vec3 d{(float)(t->body->position.x - o->body->position.x), (float)(t->body->position.y - o->body->position.y),
               (float)(t->body->position.z - o->body->position.z)};
  // The cheap distance test comes first, so the hull test runs only for objects near the middle of
  // the trigger. A hull hit there sets the flag back to 0.
  if (vec3_length(&d) < pt->radius / CONTACT_K_TRIGGER &&
      coll_hull_test(pt, &t->body->matrix, po, &o->body->matrix, sub(pt->centre, po->centre)) && handled)
    *handled = 0;
  // Ray-tested parts are passed over: the flag goes to 0 and the object neither rides the trigger
  // nor sets it off.
  if (po->flags & PART_RAY_TESTED) {
    if (handled) *handled = 0;
    return;
  }
  o->body->orbit_body = t;
  o->body->flags |= BODY_RIDES;
  ObjectController* c = t->controller;
  // An armed trigger fires once: the slot is zeroed after the partners have been told, even when
  // there were none.
  if (c->slot[SLOT_HIT_BITS] & CONTACT_HIT_ARMED) {
    // Every coupled partner, in the order of the attach points.
    for (const AttachPoint* p = t->body->pilot ? t->body->pilot->attach_points : nullptr; p; p = p->next) {
      // Attach points that are uncoupled, or whose partner is no longer live, are skipped without
      // ending the walk.
      if (!(p->flags & ATTACH_COUPLED) || !live(p->partner)) continue;
      HitInfo hit{};
      hit.hitter = t;
      post_hit(t, p->partner, hit);
    }
    c->slot[SLOT_HIT_BITS] = 0;
  }
}

void contact_absorb_or_bounce(WorldObject* obj, PartNode* part, WorldObject* other, PartNode* other_part,
                              int16_t* handled, Vec3* point) {
  if (!live(obj) || !live(other)) return;
  ObjectController* c = obj->controller;
  // While armed, the object swallows what touches it: the other one is destroyed and obj is
  // unharmed. Clearing the slot uses this up, so the next contact bounces.
  if (c->slot[SLOT_HIT_BITS] & CONTACT_HIT_ARMED) {
    if (handled) *handled = 1;
    destroy_later(other, other, 0);
    g_clear_colour = CONTACT_ABSORB_COLOUR;
    c->slot[SLOT_HIT_BITS] = 0;
    return;
  }
  contact_bounce(obj, part, other, other_part, handled, point);
}

void contact_attach(WorldObject* a, PartNode*, WorldObject* b, PartNode*, int16_t* handled, Vec3*) {
  if (!claim(handled) || !live(a) || !live(b)) return;
  // Only a's root part moves over to b; a itself is destroyed at the end.
  PartNode* r = a->controller->root;
  PartNode* broot = b->controller->root;
  if (!r || !broot) return;
  // The rest of a's tree stays a's, to be released with it: the root's children first,
  // then its siblings after them.
  PartNode* rest = r->child ? r->child : r->sibling;
  // With both children and siblings, the two lists are joined into one so that neither is lost
  // when the root is cut out.
  if (r->child && r->sibling) {
    PartNode* last = r->child;
    while (last->sibling) last = last->sibling;
    last->sibling = r->sibling;
  }
  // Must follow the joining and precede the linking, or the old relatives would come along into
  // b's tree.
  r->child = r->sibling = nullptr;
  if (!broot->child) {
    broot->child = r;
  } else {
    PartNode* last = broot->child;
    while (last->sibling) last = last->sibling;
    // Added after the last child, so the parts b already has keep their order.
    last->sibling = r;
  }
  r->owner = b;
  const Body* ab = a->body;
  const Body* bb = b->body;
  Vec3 u{(float)(bb->position.x - ab->position.x), (float)(bb->position.y - ab->position.y),
         (float)(bb->position.z - ab->position.z)};
  // Keeps the distance, because the unit vector alone would lose it. With a at the origin and an
  // unrotated b at (0, 0, 10), the offset below becomes (0, 0, -10): a's place as seen from b.
  const float len = vec3_normalize(&u);
  const Vec3 fwd{ab->matrix.m[8], ab->matrix.m[9], ab->matrix.m[10]};
  const Vec3 up{ab->matrix.m[4], ab->matrix.m[5], ab->matrix.m[6]};
  Vec3 fwd_b, up_b, u_b;
  turn_into(&fwd_b, fwd, bb);
  turn_into(&up_b, up, bb);
  turn_into(&u_b, u, bb);
  // The part's placement is now relative to b, so its facing is rebuilt from a's axes turned into
  // b's frame. The position is written afterwards so that it is not overwritten.
  mat4_look_along(&fwd_b, &up_b, &r->local);
  r->offset = scale(u_b, -len);
  set_translation(r->local, r->offset);
  // Without this the moved part would still belong to a and be released with it. The rest may be
  // null.
  a->controller->root = rest;
  destroy_later(a, a, 0);
  b->controller->flags |= CTRL_STUCK;
}

void contact_decoy(WorldObject* d, PartNode*, WorldObject* o, PartNode*, int16_t* handled, Vec3* point) {
  // Stricter than claim: only a flag of exactly 0 is accepted.
  if (!handled || *handled != 0) return;
  *handled = 1;
  if (!live(d) || !live(o)) return;
  const uint32_t roles = o->controller->role_bits;
  // Stops plain projectiles only; missiles and everything else pass without effect, though the
  // contact is already marked as handled.
  if ((roles & ROLE_PROJECTILE) && !(roles & ROLE_MISSILE)) {
    destroy_later(d, o, 0);
    Vec3 p = point ? *point : Vec3{};
    vec3_normalize(&p);
    // The emitter sits on the decoy's surface in the direction of the contact point; with no point
    // the offset is built from a zero vector.
    fx_emitter_set_source(d, 0, 60, scale(p, d->body->radius));
  }
}

void contact_blast(WorldObject* m, PartNode*, WorldObject* o, PartNode*, int16_t* handled, Vec3*) {
  if (!claim(handled) || !live(m) || !live(o)) return;
  if (o->body->pilot) {
    // Larger craft are affected for a shorter time, and a radius of zero takes the maximum instead
    // of dividing by zero.
    float b =
        o->body->radius > CONTACT_Z ? CONTACT_K_BLAST1 / o->body->radius * CONTACT_K_BLAST2 : CONTACT_BLAST_MAX_TICKS;
    if (b > CONTACT_K_BLAST_CAP) b = CONTACT_BLAST_MAX_TICKS;
    // A time too short to matter has no effect at all: no braking, no message, no emitter.
    if (b > CONTACT_K_BLAST_MIN) {
      o->body->flags |= BODY_BRAKING;
      // The message to o is delayed by the same number of ticks for which the emitter below is
      // given, so the two run together.
      msg_post(m->mailbox, o->mailbox, to_i32(b), MSG_ENABLE_ATTACH_POINT_CLEAR, 0, nullptr);
      if (PartNode* part =
              fx_emitter_create(o, nullptr, 2, 0x1000012, (int16_t)to_i32(b), 220, 150, 10000.0f, 180, 5.0f);
          part && part->emitter)
        fx_ramp_two(part->emitter, 190, 200, 255, 190, 200, 255);
    }
  }
  if (o == g_player_craft) g_screen_jam_ticks = CONTACT_JAM_TICKS;
  // One contact uses the blast up, even when the object had no pilot and was not affected.
  destroy_later(m, m, 0);
}

// ---- Hit functions --------------------------------------------------------------------------

void hit_react(WorldObject* obj, const HitInfo* in) {
  if (!live(obj)) return;
  // A missing hit becomes an all-zero one, so the code below needs no null tests.
  const HitInfo hit = in ? *in : HitInfo{};
  ObjectController* c = obj->controller;
  PartNode* root = c->root;
  // The player's craft always takes the shattering path; others only when they look large enough
  // on screen.
  bool shatter = obj == g_player_craft;
  if (!shatter && root && !(c->role_bits & (ROLE_MISSILE | ROLE_PROJECTILE))) {
    const float depth = std::fabs(root->view_pos.z);
    // Radius over view depth approximates the size on screen. A depth of zero counts as huge
    // rather than dividing by zero, and without a radius it counts as 0.
    const float size = depth > 0.0f ? root->radius * CONTACT_K_SIZE / depth : (root->radius > 0.0f ? 1e30f : 0.0f);
    shatter = size > CONTACT_K_SHATTER;
  }
  if (!shatter) {
    WorldObject* d = debris_clone_node(obj);
    // The object goes even if no clone could be made; the clone, made first, then carries the
    // fireball for its own short life.
    destroy_later(obj, obj, 0);
    if (!d) return;
    fx_fireball(d, 15, 15, 0, 255, 255, 0);
    destroy_later(d, d, CONTACT_DEBRIS_LIFE);
    return;
  }
  // A root that can't be collided with is not fractured, and the object keeps its contact
  // function.
  if (!root || !(root->flags & PART_COLLIDABLE)) return;
  Vec3 cdir = hit.offset;
  vec3_normalize(&cdir);
  const Vec3 centre = scale(cdir, root->radius * CONTACT_K_SEED);
  WorldObject* d =
      fracture_random(obj, root, CONTACT_SHATTER_SEEDS, centre.x, centre.y, centre.z, CONTACT_FRACTURE_EXPONENT);
  if (!d || !d->body) return;
  // An unknown hitter mass counts as 1, which keeps the share above zero: against debris of mass 3
  // it gives 0.25 of the hitter's velocity.
  const float m = hit.hitter_mass == CONTACT_Z ? 1.0f : hit.hitter_mass;
  const float t = m / (m + d->body->mass);
  d->body->velocity = add(obj->body->velocity, scale(hit.hitter_velocity, t));
  d->think_fn = fx_smoke_trail_cb;
  if (g_world_hooks.director_trigger) g_world_hooks.director_trigger(d, nullptr, DIRECTOR_KIND_DESTRUCTION);
  // Here the slot holds a pointer to the debris's root part, not the armed bits that
  // contact_trigger tests in the same slot.
  d->controller->slot[SLOT_HIT_BITS] = reinterpret_cast<intptr_t>(d->controller->root);
  d->body->radius = obj->body->radius;
  if (!(c->role_bits & ROLE_PROJECTILE)) fx_debris_fling(d, &hit, obj);
  // The object is not destroyed here, so clearing the function keeps it from reacting to further
  // contacts.
  c->contact_fn = nullptr;
}

void hit_spin_off(WorldObject* obj, Vec3 point, uint8_t split, uint8_t self_destruct) {
  if (!live(obj)) return;
  PartNode* root = obj->controller->root;
  if (!root || !(root->flags & PART_COLLIDABLE)) return;
  // Gives a whole number from -25 to 24 while sw_rand is not negative; yaw gets its own draw.
  obj->pitch = (float)(sw_rand() % 50 - 25);
  obj->yaw = (float)(sw_rand() % 50 - 25);
  fracture_at_point(obj, root, CONTACT_SPIN_SEEDS, point.x, point.y, point.z, CONTACT_FRACTURE_EXPONENT, split,
                    self_destruct);
  obj->controller->contact_fn = nullptr;
}

void hit_react_or_spin(WorldObject* obj, const HitInfo* hit) {
  if (!live(obj)) return;
  // An object with anything in this slot spins off, split but not self-destructing;
  // hit_spin_off_default passes the two flags the other way round.
  if (obj->controller->slot[SLOT_SPAWN_POINTS] != 0)
    hit_spin_off(obj, hit ? hit->offset : Vec3{}, 255, 0);
  else
    hit_react(obj, hit);
}

void hit_spin_off_default(WorldObject* obj, const HitInfo* hit) {
  hit_spin_off(obj, hit ? hit->offset : Vec3{}, 0, 255);
}

void hit_destroy_self(WorldObject* obj, const HitInfo*) {
  if (obj) destroy_later(obj, obj, 0);
}

void contact_debris_burst(WorldObject* obj, const HitInfo*) {
  if (!live(obj)) return;
  WorldObject* d = debris_clone_node(obj);
  // The same sequence as the small case of hit_react, but with no test of size and a different
  // fireball.
  destroy_later(obj, obj, 0);
  if (!d) return;
  fx_fireball(d, 15, 0, 0, 255, 0, 0);
  destroy_later(d, d, CONTACT_DEBRIS_LIFE);
}

// ---- Tables ---------------------------------------------------------------------------------

namespace {
// The place in the table is the function's number, from 0 for contact_bounce to 13 for
// contact_blast, so the order must not change.
constexpr ObjContactFn k_contact_fns[CONTACT_FN_COUNT] = {
    contact_bounce,     contact_impact_100,  contact_exchange_motion,  contact_restore_motion,
    contact_push_apart, contact_push_scaled, contact_report_impact,    contact_jump_point,
    contact_planet,     contact_trigger,     contact_absorb_or_bounce, contact_attach,
    contact_decoy,      contact_blast,
};
constexpr ObjHitFn k_hit_fns[HIT_FN_COUNT] = {
    hit_react, hit_react_or_spin, hit_spin_off_default, hit_destroy_self, contact_debris_burst,
};
}  // namespace

ObjContactFn contact_fn_by_index(int32_t index) {
  // An index outside the table gives null, so callers must test before calling.
  return index >= 0 && index < CONTACT_FN_COUNT ? k_contact_fns[index] : nullptr;
}

ObjHitFn hit_fn_by_index(int32_t index) { return index >= 0 && index < HIT_FN_COUNT ? k_hit_fns[index] : nullptr; }

// Lets the world code call these functions without depending on this module; the hooks have to be
// filled before it does.
void contact_register_hooks() {
  g_world_hooks.hit_react = hit_react;
  g_world_hooks.hit_destroy_self = hit_destroy_self;
  g_world_hooks.contact_impact_100 = contact_impact_100;
  g_world_hooks.contact_jump_point = contact_jump_point;
  g_world_hooks.contact_planet = contact_planet;
}
