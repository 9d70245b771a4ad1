// Particle emitters: the two pools, creation of emitter parts, the per-frame update and
// simulation, attached and blinking points, the glow-point presets and smoke.
#include <cmath>

#include "app/app.h"
#include "gfx/picture.h"
#include "gfx/random.h"
#include "gfx/shade.h"
#include "scene/particle.h"
#include "scene/scene.h"
#include "script/hooks.h"
#include "world/coll.h"
#include "world/handler.h"
#include "world/hooks.h"
#include "world/movers.h"
#include "world/obj.h"
#include "world/part.h"

ParticleEmitter g_fx_large[FX_LARGE_EMITTERS];
ParticleEmitter g_fx_small[FX_SMALL_EMITTERS];
int16_t g_glow_phase;
int16_t g_object_phase;
float g_glow_scale = 250000.0f;
float g_glow_scale_cap = 120.0f;

namespace {

Particle s_large_particles[FX_LARGE_EMITTERS][FX_LARGE_PARTICLES];
Particle s_small_particles[FX_SMALL_EMITTERS][FX_SMALL_PARTICLES];
int32_t s_large_cursor, s_small_cursor;

// The time step with flag 0x1000: x = life / (2 x initial life) (integer);
// k = dt^2 (C3 - C2 / (x - C1)) when x > C1, else dt^2 C3. With C1 = -1 the first form
// always holds, and k = dt^2 (C3 - C2) = dt at a frame of 1/50 s while life is under
// twice the initial life. The size factor with flag 0x80000 is
// frame ticks / (2 x initial life) - C1: a slow growth.
constexpr float SIM_C1 = -1.0f, SIM_C2 = 25.0f, SIM_C3 = 75.0f;
// A driven point: below size C4 its colour keeps its low 3 bits; size = (ramp / C5)^2 x C6.
constexpr float POINT_C4 = 0.01f, POINT_C5 = 32.0f, POINT_C6 = 1.0f;
// Smoke: offsets within +-KS across, each point KZ further back.
constexpr float SMOKE_KS = 0.3f, SMOKE_KZ = 0.25f;

// A free emitter of the pool after the cursor, wrapping; null when every one is in use.
ParticleEmitter* take(ParticleEmitter* pool, Particle* arrays, int32_t emitters, int32_t particles, int32_t* cursor,
                      bool large) {
  for (int32_t step = 0; step < emitters; step++) {
    const int32_t i = (*cursor + 1 + step) % emitters;
    ParticleEmitter* e = &pool[i];
    if (e->flags & EMIT_IN_USE) continue;
    *cursor = i;
    e->particles = arrays + i * particles;
    e->capacity = int16_t(particles);
    e->flags = EMIT_IN_USE;
    for (int32_t p = 0; p < particles; p++) {
      e->particles[p].life = 0;
      if (large) e->particles[p].size = 0.5f;
    }
    e->count = e->capacity;
    return e;
  }
  return nullptr;
}

int16_t clamp_count(int32_t count, const ParticleEmitter* e) {
  return int16_t(count < 0 ? 0 : count > e->capacity ? e->capacity : count);
}

// Divisors that hold an initial life: an emitter made with life 0 divides by 1 instead.
int32_t initial_or_one(const ParticleEmitter* e) { return e->initial_life > 0 ? e->initial_life : 1; }

PartNode* root_of(const WorldObject* o) { return o && o->controller ? o->controller->root : nullptr; }

// The glow-point emitter of the object: the emitter of its root's first child when that
// is an emitter part of attached points (an impact spray there takes no glow points).
ParticleEmitter* first_emitter(const WorldObject* o) {
  PartNode* root = root_of(o);
  PartNode* c = root ? root->child : nullptr;
  ParticleEmitter* e = c && (c->flags & PART_PARTICLES) ? c->emitter : nullptr;
  return e && (e->flags & EMIT_ATTACHED) && !(e->flags & EMIT_RING) ? e : nullptr;
}

// The glow-point emitter of a preset: attached points, the owner in the rate field.
ParticleEmitter* glow_emitter(WorldObject* object) {
  PartNode* part = fx_emitter_create(object, nullptr, EMIT_KIND_PLAIN, EMIT_ATTACHED, 1, 1, 1, 1.0f, 1, 1.0f);
  if (!part) return nullptr;
  ParticleEmitter* e = part->emitter;
  fx_emitter_set_owner(e, object);
  return e;
}

// Point 0 of every glow-point emitter: a driven point at the part's origin whose ramp
// and size follow the owner's controller slot 1 (the engine level).
void driven_origin_point(ParticleEmitter* e) {
  fx_particle_set(&e->particles[0], 0, 0, 0, 0.0f, 5, 0, 1);
  e->particles[0].phase = 2;
  e->count = 1;
}

struct PresetPoint {
  float x, y, z, size;
  int16_t colour, on, off;
};

// Writes the points after the driven origin point.
void write_points(ParticleEmitter* e, const PresetPoint* points, int32_t n) {
  for (int32_t i = 0; i < n && e->count < e->capacity; i++) {
    const PresetPoint& p = points[i];
    fx_particle_set(&e->particles[e->count], p.x, p.y, p.z, p.size, p.colour, p.on, p.off);
    e->count++;
  }
}

constexpr PresetPoint k_flames_10[] = {{0, 0, -6.5f, 0.35f, 6, 0, 2}};
constexpr PresetPoint k_flames_small[] = {{0, 0, -4, 0.35f, 9, 0, 2}};
constexpr PresetPoint k_flames_11[] = {
    {0, 0, -32, 0.3f, 5, 80, 0}, {0, 0, -32, 0.9f, 1, 0, 2}, {0, 0, 31, 0.25f, 6, 25, 25}};
constexpr PresetPoint k_flames_2[] = {{-6.1f, 0, -15, 0.4f, 4, 80, 0},
                                      {6.1f, 0, -15, 0.4f, 4, 80, 0},
                                      {0, 0, -15.5f, 0.4f, 6, 0, 2},
                                      {-12, 0, -4, 0.25f, 4, 10, 75},
                                      {12, 0, -4, 0.25f, 2, 10, 75}};
constexpr PresetPoint k_flames_large[] = {{-6.1f, 0, -88, 0.4f, 4, 80, 0},
                                          {6.1f, 0, -88, 0.4f, 4, 80, 0},
                                          {0, 0, -89, 1.1f, 6, 0, 2},
                                          {-66.2f, -7.5f, -9.7f, 0.25f, 4, 10, 75},
                                          {-65.1f, 6.4f, 8.2f, 0.25f, 4, 10, 75},
                                          {-65.2f, 6.4f, -9.7f, 0.25f, 4, 10, 75},
                                          {-66.3f, -7.5f, 8.3f, 0.25f, 4, 10, 75},
                                          {65.5f, 6.5f, 8.2f, 0.25f, 2, 10, 75},
                                          {65.3f, 6.5f, -9.45f, 0.25f, 2, 10, 75},
                                          {66.55f, -7.7f, 7.7f, 0.25f, 2, 10, 75},
                                          {66.55f, -7.6f, -9.45f, 0.25f, 2, 10, 75}};

}  // namespace

void fx_emitters_reset() {
  for (ParticleEmitter& e : g_fx_large) e.flags = 0;
  for (ParticleEmitter& e : g_fx_small) e.flags = 0;
  s_large_cursor = FX_LARGE_EMITTERS - 1;
  s_small_cursor = FX_SMALL_EMITTERS - 1;
}

int32_t fx_emitters_in_use(bool large) {
  int32_t n = 0;
  if (large) {
    for (const ParticleEmitter& e : g_fx_large) n += (e.flags & EMIT_IN_USE) ? 1 : 0;
  } else {
    for (const ParticleEmitter& e : g_fx_small) n += (e.flags & EMIT_IN_USE) ? 1 : 0;
  }
  return n;
}

ParticleEmitter* fx_emitter_take_large() {
  return take(g_fx_large, &s_large_particles[0][0], FX_LARGE_EMITTERS, FX_LARGE_PARTICLES, &s_large_cursor, true);
}

ParticleEmitter* fx_emitter_new(int16_t kind, uint32_t flags, int16_t count, int16_t lifetime, float speed,
                                intptr_t rate_or_owner, float cone) {
  const bool small = (flags & EMIT_ATTACHED) && !(flags & EMIT_RING);
  ParticleEmitter* e =
      small ? take(g_fx_small, &s_small_particles[0][0], FX_SMALL_EMITTERS, FX_SMALL_PARTICLES, &s_small_cursor, false)
            : take(g_fx_large, &s_large_particles[0][0], FX_LARGE_EMITTERS, FX_LARGE_PARTICLES, &s_large_cursor, true);
  if (!e) return nullptr;
  e->count = clamp_count(count, e);
  e->flags |= flags;
  e->lifetime = lifetime;
  e->kind = kind;
  e->speed = speed;
  e->rate_or_owner = rate_or_owner;
  e->cone = cone;
  e->active = 1;
  e->counter = 0;
  e->vertex_cursor = 0;
  e->band_cursor = -1;
  e->ramp[0] = uint8_t(sw_rand() % 7 + 1);
  if (flags & EMIT_ATTACHED) e->count = 0;
  if (kind == EMIT_KIND_STREAK) fx_ramp_two(e, 15, 15, 0, 255, 255, 0);
  return e;
}

void fx_ramp_two(ParticleEmitter* e, int16_t r0, int16_t g0, int16_t b0, int16_t r1, int16_t g1, int16_t b1) {
  // The raster library's ramp starts at its second colour.
  if (e && g_colour_map) ramp_two_colours(g_colour_map, e->ramp, r1, g1, b1, r0, g0, b0);
}

PartNode* fx_emitter_create(WorldObject* object, const Mat4* local, int16_t kind, uint32_t flags, int16_t life,
                            int16_t count, int16_t lifetime, float speed, int32_t rate, float cone) {
  if (!object || !object->controller) return nullptr;
  const intptr_t rate_or_owner = (flags & EMIT_RING) ? reinterpret_cast<intptr_t>(object) : intptr_t(rate);
  ParticleEmitter* e = fx_emitter_new(kind, flags, count, lifetime, speed, rate_or_owner, cone);
  if (!e) return nullptr;
  PartNode* root = object->controller->root;
  PartNode* part = nullptr;
  if (root && root->child) {
    PartNode* last = root->child;
    while (last->sibling) last = last->sibling;
    part = part_add_sibling(last, nullptr, 0, 0, 0);
  } else if (root) {
    part = part_add_child(root, nullptr, 0, 0, 0);
  } else {
    part = part_new_root(object);
  }
  if (!part) {
    e->flags = 0;
    return nullptr;
  }
  part->owner = object;
  e->life = e->initial_life = life;
  part_attach_render(part, e, 1);
  part->emitter = e;
  part->flags = (part->flags & ~uint32_t(PART_COLLIDABLE)) | PART_VISIBLE | PART_PARTICLES;
  part->render_fn = fx_emitter_update;
  const Mat4 body = fx_owner_matrix(object);
  const Vec3 body_pos = {body.m[12], body.m[13], body.m[14]};
  if (flags & EMIT_RING) fx_emitter_ring(part, e, 0, &body);
  if (flags & EMIT_BURST) {
    e->source = body_pos;
    fx_emitter_stream(part, e, e->count, local ? local : &body);
    e->active = 0;
  }
  if (flags & EMIT_SEEDED) {
    e->source = body_pos;
    fx_emitter_seed_a(part, e, e->count, &body);
  }
  if (flags & EMIT_ORBIT) fx_emitter_seed_burst(part, e, e->count, &body);
  if (local)
    part->local = *local;
  else
    mat4_identity(&part->local);
  if (kind == EMIT_KIND_PLAIN) fx_emitter_set_owner(e, object);
  return part;
}

void fx_emitter_update(PartNode* part, const Mat4* world) {
  ParticleEmitter* e = part ? part->emitter : nullptr;
  if (!e) return;
  e->source = part->centre;
  if (e->flags & EMIT_TIMED) {
    e->life = int16_t(e->life - g_frame_ticks);
    if (e->life < 0) e->active = 0;
  }
  if (e->flags & EMIT_SIMULATED) {
    if (fx_emitter_simulate(part, e, world) == -1) {
      part_detach(part);
      return;
    }
  }
  if (e->flags & EMIT_JUMP_RING) {
    if (fx_ring_update(part, e, world) == 255) {
      part_detach(part);
      return;
    }
  }
  if (e->flags & EMIT_ATTACHED) fx_emitter_positions(part, e, world);
  if (e->flags & EMIT_ORBIT) fx_emitter_flag200000(part, e, world);
}

int16_t fx_emitter_simulate(PartNode* part, ParticleEmitter* e, const Mat4* world) {
  sw_rand();  // one draw, not used
  // Computed wide: with an owner in the rate field the product is huge, and then every
  // free particle may be emitted. The budget is held to the particle array.
  int64_t budget = int64_t(g_frame_ticks) * int64_t(e->rate_or_owner) / 100;
  if (e->flags & EMIT_RATE_LIFE) budget = budget * e->life / initial_or_one(e);
  if (budget > e->capacity) budget = e->capacity;
  if (budget < 0) budget = 0;
  const int32_t n = int32_t(budget);
  if (e->active) {
    if (e->flags & EMIT_BEAM)
      fx_emitter_beam(part, e, n);
    else if (e->flags & EMIT_RING)
      fx_emitter_ring(part, e, n, world);
    else
      fx_emitter_stream(part, e, n, world);
  }
  if ((e->flags & EMIT_TIMED) && e->life != FX_ENDLESS) {
    e->life = int16_t(e->life - g_frame_ticks);
    if (e->life < 0) e->active = 0;
  }
  const float dt = g_frame_seconds;
  float k = dt;
  if (e->flags & EMIT_STEP_LIFE) {
    const int32_t x = e->life / (2 * initial_or_one(e));
    k = float(x) > SIM_C1 ? dt * dt * (SIM_C3 - SIM_C2 / (float(x) - SIM_C1)) : dt * dt * SIM_C3;
  }
  const float g = (e->flags & EMIT_SIZE_CHANGE) ? float(g_frame_ticks) / float(2 * initial_or_one(e)) - SIM_C1 : 1.0f;
  if (g_freeze_world) return 0;
  if (e->count < 1) return -1;
  bool alive = false;
  const int32_t count = e->count < e->capacity ? e->count : e->capacity;
  const int32_t lifetime = e->lifetime > 0 ? e->lifetime : 1;
  for (int32_t i = 0; i < count; i++) {
    Particle& p = e->particles[i];
    if (p.life <= 0) continue;
    alive = true;
    p.position.x += p.velocity.x * k;
    p.position.y += p.velocity.y * k;
    p.position.z += p.velocity.z * k;
    p.size *= g;
    p.life = int16_t(p.life - g_frame_ticks);
    if (e->kind == EMIT_KIND_PLAIN) p.ramp_index = int16_t(p.life * 40 / lifetime + 4);
  }
  return alive ? 0 : -1;
}

void fx_emitter_positions(PartNode* part, ParticleEmitter* e, const Mat4* world) {
  WorldObject* owner = fx_emitter_owner(e);
  for (int32_t i = 0; i < e->count && i < e->capacity;) {
    Particle& p = e->particles[i];
    Vec3 r;
    mat4_rotate_dir(&r, &p.offset, world);
    p.position = {r.x + world->m[12], r.y + world->m[13], r.z + world->m[14]};
    if (e->flags & EMIT_RING) {
      p.life = 1;
      p.ramp_index = 32;
      i++;
      continue;
    }
    if (p.on_time != 0) {
      int32_t ph = p.phase + g_frame_ticks;
      if (ph > p.on_time) p.life = 0;
      if (ph > p.period) {
        p.life = 1;
        ph -= p.period;
      }
      p.phase = int16_t(ph);
      i++;
      continue;
    }
    if (p.phase == 1) {
      if (p.period > 0) {
        p.ramp_index = 32;
        p.period = int16_t(p.period - g_frame_ticks);
        i++;
      } else {
        fx_particle_remove(part, int16_t(i));  // the next point takes this index
      }
      continue;
    }
    const int32_t v = p.period;
    const intptr_t value = owner && owner->controller && v >= 0 && v < CTRL_SLOTS ? owner->controller->slot[v] : 0;
    if (p.phase == 2) {
      p.ramp_index = int16_t(value);
      if (p.size < POINT_C4) p.colour = int16_t(p.colour & 7);
      const float s = float(p.ramp_index) / POINT_C5;
      p.size = s * s * POINT_C6;
    } else {
      p.ramp_index = int16_t(value >> 1);
    }
    i++;
  }
}

void fx_particle_set(Particle* p, float x, float y, float z, float size, int16_t colour, int16_t on, int16_t off) {
  p->offset = {x * FX_KW, y * FX_KW, z * FX_KW};
  p->size = size;
  p->colour = colour;
  // The phase field of a steady point is its mode (1 timed, 2 driven): only a blinking
  // point takes the shared random blink phase; a steady one follows its value slot.
  p->phase = on != 0 ? g_glow_phase : 0;
  p->life = 1;
  p->on_time = on;
  p->period = int16_t(on + off);
  p->ramp_index = 15;
}

void fx_particle_remove(PartNode* part, int16_t index) {
  ParticleEmitter* e = part ? part->emitter : nullptr;
  if (!e || index < 0 || index >= e->count) return;
  const int16_t old = e->count < e->capacity ? e->count : e->capacity;
  e->count = int16_t(old - 1);
  for (int32_t i = index; i + 1 < old; i++) e->particles[i] = e->particles[i + 1];
}

int16_t* fx_attach_glow_point(WorldObject* object, const Vec3* offset, float size, int16_t colour, int16_t on,
                              int16_t off, int16_t phase) {
  ParticleEmitter* e = first_emitter(object);
  if (e) {
    if (e->count + 1 >= FX_SMALL_PARTICLES || e->count >= e->capacity) return nullptr;
  } else {
    g_glow_phase = int16_t(sw_rand() % 90);
    e = glow_emitter(object);
    if (!e) return nullptr;
    driven_origin_point(e);
  }
  Particle& p = e->particles[e->count];
  p.life = 1;
  p.size = size;
  p.offset = offset ? Vec3{offset->x * FX_KW, offset->y * FX_KW, offset->z * FX_KW} : Vec3{0, 0, 0};
  p.colour = int16_t(colour > 6 && colour < 16 ? colour + 0x40 : colour);
  p.on_time = on;
  p.period = int16_t(on + off);
  // A blinking point starts at a random point of its blink, drawn when the object's glow
  // emitter was made, so that lights of different objects do not blink together.
  p.phase = on != 0 ? int16_t(phase + g_glow_phase) : phase;
  if (off == 0) {
    p.phase = 0;
    p.on_time = 0;
    p.period = 2;
  }
  p.ramp_index = 15;
  e->count++;
  return &e->count;
}

void fx_attach_flames(WorldObject* object, int16_t type) {
  const PresetPoint* points = k_flames_large;
  int32_t n = int32_t(sizeof k_flames_large / sizeof k_flames_large[0]);
  bool random_phase = true;
  switch (type) {
    case 10: points = k_flames_10, n = 1, random_phase = false; break;
    case 11: points = k_flames_11, n = int32_t(sizeof k_flames_11 / sizeof k_flames_11[0]); break;
    case 2: points = k_flames_2, n = int32_t(sizeof k_flames_2 / sizeof k_flames_2[0]); break;
    default: break;
  }
  if (random_phase) g_glow_phase = int16_t(sw_rand() % 90);
  ParticleEmitter* e = glow_emitter(object);
  if (!e) return;
  if (type == 10) {
    // One point only: the exhaust glow, following slot 2.
    e->count = 0;
    write_points(e, points, n);
    return;
  }
  driven_origin_point(e);
  write_points(e, points, n);
}

void fx_attach_flames_small(WorldObject* object) {
  ParticleEmitter* e = glow_emitter(object);
  if (!e) return;
  e->count = 0;
  write_points(e, k_flames_small, 1);
}

void fx_smoke(WorldObject* object, int16_t colour) {
  g_glow_phase = 0;
  PartNode* part =
      fx_emitter_create(object, nullptr, EMIT_KIND_PLAIN, EMIT_ATTACHED | EMIT_NO_GLOW, 1, 1, 1, 1.0f, 1, 1.0f);
  if (!part) return;
  ParticleEmitter* e = part->emitter;
  fx_emitter_set_owner(e, object);
  e->count = clamp_count(30, e);
  float z = -0.005f;
  for (int32_t j = 0; j < e->count; j++) {
    const float u = float(sw_rand() % 201 - 100) / 100.0f * SMOKE_KS;
    const float v = float(sw_rand() % 201 - 100) / 100.0f * SMOKE_KS;
    fx_particle_set(&e->particles[j], u, v, z, 0.95f, colour, 5000, 2);
    z -= SMOKE_KZ;
  }
}

void fx_emitter_set_source(WorldObject* object, int16_t colour, int32_t value, Vec3 point) {
  if (!object || !object->controller) return;
  const Mat4 body = fx_owner_matrix(object);
  Vec3 local;
  mat4_unrotate_dir(&local, &point, &body);
  PartNode* root = root_of(object);
  if (ParticleEmitter* e =
          root && root->child && (root->child->flags & PART_PARTICLES) ? root->child->emitter : nullptr) {
    if (e->capacity > 0) {
      Particle& p = e->particles[0];
      p.colour = colour;
      p.offset = local;
      p.size = 1.5f;
    }
  }
  object->controller->slot[1] = colour == 7 ? value : 50;
}

void fx_emitter_detach_object(WorldObject* object, PartNode* part) {
  if (!object || !part || !part->emitter || !object->body) return;
  ParticleEmitter* e = part->emitter;
  WorldObject* detached = coll_detach_subtree(object, part);
  if (!detached || detached == object) return;
  // Only the emitter part goes: a subtree hanging below it is split off again and ended.
  if (part->child) {
    WorldObject* rest = coll_detach_subtree(detached, part->child);
    if (rest && rest != detached) obj_destroy(rest);
  }
  detached->move_fn = beh_turn_by_rates;
  obj_set_think(detached, nullptr);
  if (detached->body) detached->body->velocity = object->body->velocity;
  e->active = 0;
}

void fx_emitter_set_colour(ParticleEmitter* e, int16_t colour, int16_t ramp) {
  if (!e) return;
  for (int32_t i = 0; i < e->count && i < e->capacity; i++) {
    e->particles[i].colour = colour;
    e->particles[i].ramp_index = ramp;
  }
}

bool fx_emitter_is_line(const ParticleEmitter* e) { return e && (e->flags & EMIT_ATTACHED); }

void fx_emitter_lay_line(ParticleEmitter* e, float unit, float length) {
  if (!fx_emitter_is_line(e) || !e->particles || e->count <= 0) return;
  const int16_t n = e->count < e->capacity ? e->count : e->capacity;
  for (int16_t i = 0; i < n; i++) e->particles[i].offset.z = (-0.5f + float(i) * unit / float(e->count)) * length;
}

void fx_register_hooks() {
  g_scene_hooks.emitter_is_line = [](ParticleEmitter* e) { return fx_emitter_is_line(e); };
  g_scene_hooks.emitter_lay_line = fx_emitter_lay_line;
  g_scene_hooks.particle_model = fx_particle_model;
  g_scene_hooks.draw_emitters = [](int32_t pass) { fx_draw_emitters(uint8_t(pass != 0)); };
  g_scene_hooks.emitter_show = [](ParticleEmitter* e, bool shown) {
    if (!e) return;
    if (shown)
      e->flags &= ~uint32_t(EMIT_HIDDEN);
    else
      e->flags |= EMIT_HIDDEN;
  };
  // A detached emitter part's emitter goes back to its pool.
  g_scene_hooks.emitter_stop = [](ParticleEmitter* e) {
    if (e) e->flags &= ~uint32_t(EMIT_IN_USE), e->active = 0;
  };
  g_world_hooks.emitters_reset = fx_emitters_reset;
  g_world_hooks.emitter_free = [](ParticleEmitter* e) {
    if (e) e->flags &= ~uint32_t(EMIT_IN_USE);
  };
  g_world_hooks.emitter_set_colour = fx_emitter_set_colour;
  g_world_hooks.spawn_hit_effect = [](WorldObject* obj, void* payload) {
    if (const auto* hit = static_cast<const HitInfo*>(payload)) fx_hit_effect(obj, 14, 4, &hit->offset, 1500);
  };
  g_world_hooks.fx_flash_burst = fx_flash_burst;
  g_world_hooks.fx_impact = [](WorldObject* obj, int16_t colour_a, int16_t colour_b, const Vec3* offset) {
    fx_impact(obj, uint32_t(colour_a), uint32_t(colour_b), offset);
  };
  g_world_hooks.fx_ring_burst_in = fx_ring_burst_in;
  g_world_hooks.fx_burst_origin = fx_burst_origin;
  // Spawn points are the emitter's particles: a particle's life word is the point's state.
  g_world_hooks.emitter_point = [](ParticleEmitter* e, int32_t i, Vec3** position, int16_t** state) {
    if (!e || !e->particles || i < 0 || i >= e->count || i >= e->capacity) return false;
    *position = &e->particles[i].position;
    *state = &e->particles[i].life;
    return true;
  };
}
