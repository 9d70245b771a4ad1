// Impact, explosion and burst effects: fixed emitter presets that other modules start
// when something is hit, explodes, breaks up, jumps or engages its drive, with their
// ramps, flash lights and sounds; and the smoke trail that consumes a wreck part by part.
#include <cmath>

#include "app/app.h"
#include "app/dbg.h"
#include "audio/sound.h"
#include "gfx/picture.h"
#include "gfx/random.h"
#include "gfx/shade.h"
#include "scene/particle.h"
#include "scene/scene.h"
#include "world/handler.h"
#include "world/mesh_pick.h"
#include "world/msg.h"
#include "world/obj.h"
#include "world/part.h"

namespace {

// Hit effect: spray speed from the body radius x KS held to 4000..20000, less up to KR of it.
constexpr float HIT_KS = 4.0f, HIT_KR = 0.5f;
constexpr float HIT_SPEED_MIN = 4000.0f, HIT_SPEED_MAX = 20000.0f;
// Flash burst: the sphere the particles fall inward from, body radius / KB.
constexpr float FLASH_KB = 0.0125f;
// The burst origin: below and behind the controlled craft (KA, KB2 radii), or KC radii
// from any other object toward the controlled one.
constexpr float ORIGIN_KA = 0.5f, ORIGIN_KB2 = 2.0f, ORIGIN_KC = 1.0f;
constexpr float DUST_KQ = 2000.0f;  // a random 0..1999 to 0..1
constexpr float DEBRIS_KD = 10.0f;
// Debris fling: size e = 1 + KE / (distance + KE0) from the hitter to the view; the
// fireball holds e^2 x KN seeds; speed = body radius x KV1 / KV2.
constexpr float FLING_KE = 40000.0f, FLING_KE0 = 2000.0f, FLING_KN = 0.5f;
constexpr float FLING_KV1 = 4.0f, FLING_KV2 = 1.0f;
// Smoke puff: speed body radius / K1 x K2, radius part radius / KP.
constexpr float PUFF_K1 = 1.0f, PUFF_K2 = 2.0f, PUFF_KP = 1.0f;
constexpr int32_t WRECK_END_DELAY = 500;
constexpr int16_t SOUND_JUMP = 26, SOUND_PUFF = 10;
constexpr int16_t SLOT_WRECK_PART = 6;  // the next part a wreck's smoke trail consumes

Vec3d body_position(const WorldObject* o) { return o && o->body ? o->body->position : Vec3d{0, 0, 0}; }

void play_at(const WorldObject* o, int16_t sound) {
  int32_t volume = 0, pan = 0;
  snd_position(o, &volume, &pan);
  snd_play_id_varied(sound, volume, 0, pan, 0, 0);
}

// The matrix of an impact at p (world axes, relative to the object): turned into the
// object's frame, looking along -p with the body's second column as up, at p.
Mat4 aimed(const WorldObject* o, const Vec3* p) {
  const Mat4 body = fx_owner_matrix(o);
  Vec3 q;
  mat4_unrotate_dir(&q, p, &body);
  Vec3 dir = {-q.x, -q.y, -q.z};
  vec3_normalize(&dir);
  const Vec3 up = {body.m[4], body.m[5], body.m[6]};
  Mat4 m;
  mat4_identity(&m);
  mat4_look_along(&dir, &up, &m);
  m.m[12] = q.x, m.m[13] = q.y, m.m[14] = q.z;
  return m;
}

// A colour given as bits: 4 red, 2 green, 1 blue, full intensity with 8, else half.
void colour_bits(uint32_t c, int16_t* r, int16_t* g, int16_t* b) {
  const int16_t i = (c & 8) ? 255 : 128;
  *r = (c & 4) ? i : 0, *g = (c & 2) ? i : 0, *b = (c & 1) ? i : 0;
}

void ramp_five(ParticleEmitter* e, const int16_t c[15]) {
  if (e && g_colour_map)
    ramp_five_colours(g_colour_map, e->ramp, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], c[9], c[10], c[11],
                      c[12], c[13], c[14]);
}

PartNode* ring_burst(WorldObject* object, int16_t life, float speed) {
  play_at(object, SOUND_JUMP);
  fx_burst_origin(object);
  return fx_emitter_create(object, nullptr, EMIT_KIND_PLAIN, EMIT_JUMP_RING, life, 250, 700, speed, 0, 360.0f);
}

}  // namespace

PartNode* fx_impact_emitter(WorldObject* object, const Vec3* point) {
  if (!point) {
    dbg_break();
    return nullptr;
  }
  const Mat4 m = aimed(object, point);
  return fx_emitter_create(object, &m, EMIT_KIND_STREAK, EMIT_TIMED | EMIT_SIMULATED, 100, 150, 100, 2000.0f, 900,
                           180.0f);
}

void fx_impact(WorldObject* object, uint32_t colour_a, uint32_t colour_b, const Vec3* point) {
  PartNode* part = fx_impact_emitter(object, point);
  if (!part) return;
  int16_t a[3], b[3];
  colour_bits(colour_a, &a[0], &a[1], &a[2]);
  colour_bits(colour_b, &b[0], &b[1], &b[2]);
  fx_ramp_two(part->emitter, a[0], a[1], a[2], b[0], b[1], b[2]);
}

void fx_flash_at_surface(WorldObject* object, Vec3 direction, int32_t ticks) {
  vec3_normalize(&direction);
  const Vec3d p = body_position(object);
  const float r = fx_owner_radius(object);
  const Vec3d at = {p.x + direction.x * r, p.y + direction.y * r, p.z + direction.z * r};
  light_flash(&at, ticks);
}

void fx_hit_effect(WorldObject* object, uint8_t hot, int16_t, const Vec3* point, int16_t ticks) {
  if (!point) {
    dbg_break();
    return;
  }
  if (!object || !object->controller) return;
  const Mat4 body = fx_owner_matrix(object);
  Vec3 q;
  mat4_unrotate_dir(&q, point, &body);
  Vec3 surface = q, normal = {-q.x, -q.y, -q.z};
  // Without a model the hit point itself is used, sparks flying away from the centre.
  if (!mesh_pick_surface_point(object, &q, &surface, &normal)) vec3_normalize(&normal);
  const Vec3 up = {body.m[4], body.m[5], body.m[6]};
  Mat4 m;
  mat4_identity(&m);
  mat4_look_along(&normal, &up, &m);
  mat4_rotate_z(float(sw_rand() % 10), &m);
  mat4_rotate_x(float(sw_rand() % 10), &m);
  m.m[12] = surface.x, m.m[13] = surface.y, m.m[14] = surface.z;
  float s = fx_owner_radius(object) * HIT_KS;
  s = s < HIT_SPEED_MIN ? HIT_SPEED_MIN : s > HIT_SPEED_MAX ? HIT_SPEED_MAX : s;
  const float speed = float(int32_t((1.0f - float(sw_rand()) / 32768.0f * HIT_KR) * s));
  PartNode* part = fx_emitter_create(object, &m, EMIT_KIND_STREAK, EMIT_RATE_LIFE | EMIT_TIMED | EMIT_SIMULATED,
                                     ticks == 0 ? FX_ENDLESS : ticks, 180, 150, speed, 120, 10.0f);
  if (part) {
    static constexpr int16_t k_hot[15] = {45, 45, 0, 100, 100, 0, 200, 200, 0, 255, 255, 0, 255, 255, 255};
    static constexpr int16_t k_red[15] = {100, 0, 0, 200, 0, 0, 225, 0, 0, 255, 0, 0, 255, 255, 255};
    ramp_five(part->emitter, hot ? k_hot : k_red);
  }
  // A spark at the surface point that lasts 1000 ticks.
  const Vec3 spark = {surface.x / FX_KW, surface.y / FX_KW, surface.z / FX_KW};
  fx_attach_glow_point(object, &spark, 0.25f, 6, 0, 1000, 1);
}

void fx_white_burst(WorldObject* object, int16_t ticks) {
  Mat4 m = fx_owner_matrix(object);
  m.m[12] = m.m[13] = m.m[14] = 0.0f;
  PartNode* part =
      fx_emitter_create(object, &m, EMIT_KIND_STREAK, EMIT_MESH | EMIT_RATE_LIFE | EMIT_TIMED | EMIT_SIMULATED,
                        ticks == 0 ? FX_ENDLESS : ticks, 220, 150, 10000.0f, 180, 5.0f);
  if (part) fx_ramp_two(part->emitter, 15, 15, 15, 255, 255, 255);
}

void fx_fireball(WorldObject* object, int16_t r0, int16_t g0, int16_t b0, int16_t r1, int16_t g1, int16_t b1) {
  PartNode* part = fx_emitter_create(object, nullptr, EMIT_KIND_STREAK, EMIT_TIMED | EMIT_SIMULATED, 250, 200, 700,
                                     15000.0f, 600, 360.0f);
  if (part) fx_ramp_two(part->emitter, r0, g0, b0, r1, g1, b1);
}

void fx_flash_burst(WorldObject* object) {
  Mat4 identity;
  mat4_identity(&identity);
  PartNode* part =
      fx_emitter_create(object, &identity, EMIT_KIND_STREAK, EMIT_RATE_LIFE | EMIT_SPHERE | EMIT_TIMED | EMIT_SIMULATED,
                        250, 220, 250, -32000.0f, 150, 45.0f);
  if (!part) return;
  part->emitter->radius = fx_owner_radius(object) / FLASH_KB;
  static constexpr int16_t k_green[15] = {0, 45, 0, 0, 100, 0, 0, 200, 0, 0, 255, 0, 0, 255, 0};
  ramp_five(part->emitter, k_green);
}

void fx_burst_origin(WorldObject* object) {
  if (!object || !object->body) return;
  const Vec3d p = body_position(object);
  const float r = fx_owner_radius(object);
  Vec3d at = p;
  WorldObject* c = g_controlled_object;
  if (object == c) {
    const Vec3 local = {0.0f, -r * ORIGIN_KA, -r * ORIGIN_KB2};
    Vec3 w;
    mat4_rotate_dir(&w, &local, &object->body->matrix);
    at = {p.x + w.x, p.y + w.y, p.z + w.z};
  } else if (c && c->body) {
    Vec3 d = {float(c->body->position.x - p.x), float(c->body->position.y - p.y), float(c->body->position.z - p.z)};
    vec3_normalize(&d);
    at = {p.x + d.x * r * ORIGIN_KC, p.y + d.y * r * ORIGIN_KC, p.z + d.z * r * ORIGIN_KC};
  }
  light_flash(&at, 150);
}

void fx_ring_burst_out(WorldObject* object) { ring_burst(object, 150, 15000.0f); }
void fx_ring_burst_in(WorldObject* object) { ring_burst(object, 75, -15000.0f); }

ParticleEmitter* fx_dust_cloud(Vec3 centre, Vec3 half_size, float shape, int16_t count, ParticleEmitter* e) {
  if (!e) {
    e = fx_emitter_new(EMIT_KIND_STREAK, EMIT_DUST, 250, 1, 1.0f, 1, 1.0f);
    if (!e) return nullptr;
    for (uint8_t& r : e->ramp) r = 227;
  }
  e->count = int16_t(count < 0 ? 0 : count > e->capacity ? e->capacity : count);
  e->source = centre;
  e->flags |= EMIT_DUST;
  for (int32_t i = 0; i < e->count; i++) {
    Vec3 u = {float(sw_rand() % 2000 - 1000), float(sw_rand() % 2000 - 1000), float(sw_rand() % 2000 - 1000)};
    vec3_normalize(&u);
    float t = float(sw_rand() % 2000) / DUST_KQ;
    if (shape > 1.0f)
      t = std::pow(t, shape);
    else if (shape < 1.0f)
      t = 1.0f - std::pow(t, -shape);
    t = std::cbrt(t);
    Particle& p = e->particles[i];
    p.position = {centre.x + u.x * t * half_size.x, centre.y + u.y * t * half_size.y, centre.z + u.z * t * half_size.z};
    p.life = 1;
    p.colour = 1;
  }
  return e;
}

void fx_debris_particle(Particle* p, intptr_t, float size) {
  if (!p) return;
  const float s = size / FX_KW;
  p->offset = {float(sw_rand() % 200 - 100) * s, float(sw_rand() % 200 - 100) * s, float(sw_rand() % 200 - 100) * s};
  p->size = s / DEBRIS_KD * float(sw_rand() % 7 + 3);
  p->on_time = 20;
  p->phase = 0;
  p->period = 0;
  p->life = 1;
  p->ramp_index = 15;
  p->colour = int16_t(sw_rand() % 8);
}

void fx_debris_fling(WorldObject* object, const HitInfo* hit, WorldObject* hitter) {
  if (!object || !object->controller || !hit) return;
  obj_set_think(object, fx_smoke_trail_cb);
  PartNode* root = object->controller->root;
  object->controller->slot[SLOT_WRECK_PART] = reinterpret_cast<intptr_t>(root ? root->sibling : nullptr);
  // The spray at the hit point, in world axes (the aimed matrix turns it into the frame).
  Vec3 d = hit->offset;
  vec3_normalize(&d);
  fx_impact_emitter(object, &d);
  const WorldObject* view = g_view_object ? g_view_object : g_controlled_object;
  float distance = 0.0f;
  if (hitter && hitter->body && view && view->body) {
    const Vec3 v = {float(hitter->body->position.x - view->body->position.x),
                    float(hitter->body->position.y - view->body->position.y),
                    float(hitter->body->position.z - view->body->position.z)};
    distance = vec3_approx_length(&v);
  }
  const float e = 1.0f + FLING_KE / (distance + FLING_KE0);
  float n = e * e * FLING_KN;
  if (n > float(FX_LARGE_PARTICLES)) n = float(FX_LARGE_PARTICLES);
  fx_emitter_create(object, nullptr, EMIT_KIND_PLAIN, EMIT_SEEDED | EMIT_SIZE_CHANGE | EMIT_SIMULATED | EMIT_TIMED,
                    1120, int16_t(n), 200, fx_owner_radius(object) * FLING_KV1 / FLING_KV2, 650, 360.0f);
  if (hitter && hitter->body) light_flash(&hitter->body->position, 120);
}

void fx_smoke_trail_cb(WorldObject* object) {
  if (!object || !object->controller) return;
  ObjectController* c = object->controller;
  auto* q = reinterpret_cast<PartNode*>(c->slot[SLOT_WRECK_PART]);
  if (!q) return;
  if (!(sw_rand() % 250 < g_frame_ticks)) return;
  part_release_render(q);
  PartNode* puff = fx_emitter_create(object, nullptr, EMIT_KIND_STREAK, EMIT_SPHERE | EMIT_TIMED | EMIT_SIMULATED, 250,
                                     120, 700, fx_owner_radius(object) / PUFF_K1 * PUFF_K2, 600, 360.0f);
  play_at(object, SOUND_PUFF);
  if (puff) {
    puff->emitter->radius = q->radius / PUFF_KP;
    PartNode* root = c->root;
    const Vec3 d = {q->centre.x - (root ? root->centre.x : 0.0f), q->centre.y - (root ? root->centre.y : 0.0f),
                    q->centre.z - (root ? root->centre.z : 0.0f)};
    const Mat4 body = fx_owner_matrix(object);
    Vec3 local;
    mat4_unrotate_dir(&local, &d, &body);
    puff->offset = local;
    puff->local.m[12] = local.x, puff->local.m[13] = local.y, puff->local.m[14] = local.z;
  }
  PartNode* next = q->sibling;
  while (next && (next->flags & PART_PARTICLES)) next = next->sibling;
  c->slot[SLOT_WRECK_PART] = reinterpret_cast<intptr_t>(next);
  // The last part is gone: the wreck ends 500 ticks later (one message, however the
  // chain ended).
  if (!next) msg_post(object->mailbox, object->mailbox, WRECK_END_DELAY, MSG_DESTROY, 0, nullptr);
}
