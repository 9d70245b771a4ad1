// The emission kinds: how an emitter fills its dead particles each frame (stream, trail,
// ring, beam, fragments, the seeded fireball and the orbiting sparks) and the jump ring's
// update; and the two vertex walks that start particles on an owner's mesh.
#include <cmath>

#include "app/app.h"
#include "gfx/random.h"
#include "math/trig.h"
#include "r3d/scene/r3d_model.h"
#include "r3d/scene/r3d_node.h"
#include "scene/particle.h"
#include "scene/scene.h"
#include "world/obj.h"
#include "world/part.h"

namespace {

constexpr float k_pi = 3.14159265358979f;
// Stream: the speed of a particle is speed x (SPEED_LOW + a random fraction of
// SPEED_SPAN); R = emitter radius / KR on the sphere, 20 units otherwise.
constexpr float SPEED_LOW = 0.25f, SPEED_SPAN = 0.75f;
constexpr float KR = 1.0f, R_DEFAULT = 20.0f;
// The band of mesh emission of a timed emitter: width 2r / KB, centred at
// (life / initial - KC) x 2r, so that it sweeps from the top of the object to its bottom.
constexpr float KB = 8.0f, KC = 0.5f;
constexpr float KRAND = 32768.0f;  // a random draw over its range: a fraction 0..1
// The ring: inner edge KG inside the outer one, 100 steps of KT around.
constexpr float RING_KG = 150.0f, RING_KT = 2.0f * k_pi / 100.0f;
// Seeded fireball: seed size owner radius / KQ (at least 0.1); a refill's velocity is its
// seed's x (500..1199) x KV plus a spread of (-100..99) x speed / KW2 on each axis.
constexpr float SEED_KQ = 2000.0f, SEED_KV = 0.001f, SEED_KW2 = 100.0f;
// Orbiting sparks: heads circle at KO; tails are spaced by (head - previous head) / KSTEP.
constexpr float ORBIT_KO = 800.0f, ORBIT_KSTEP = 4.0f;
// Jump ring: an inward ring below KI; angle in tenths of a degree x KD; size owner radius x KR1 / KR2.
constexpr float RING_KI = 0.0f, RING_KD = 0.1f, RING_KR1 = 1.0f, RING_KR2 = 1000.0f;
constexpr int32_t BAND_TRIES = 45;

float frac() { return float(sw_rand()) / KRAND; }
int32_t life_draw(int32_t L) {
  if (L < 1) L = 1;
  return sw_rand() % L / 2 + L / 2;
}
float size_draw() { return sw_rand() % 2 ? 0.2f : 0.1f; }
int16_t colour_draw() { return sw_rand() % 2 ? 78 : 75; }

WorldObject* owner_of(const PartNode* part) { return part ? part->owner : nullptr; }
Vec3 owner_position(const WorldObject* o) {
  return o && o->body ? Vec3{o->body->matrix.m[12], o->body->matrix.m[13], o->body->matrix.m[14]} : Vec3{0, 0, 0};
}
int32_t scan_count(const ParticleEmitter* e) { return e->count < e->capacity ? e->count : e->capacity; }

Vec3 add(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 scale(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }

// Moves each coordinate back along the velocity by a random fraction of a frame.
void jitter_back(Particle& p) {
  const float dt = g_frame_seconds;
  p.position.x -= frac() * p.velocity.x * dt;
  p.position.y -= frac() * p.velocity.y * dt;
  p.position.z -= frac() * p.velocity.z * dt;
}

void finish(Particle& p, const ParticleEmitter* e) {
  p.screen[2] = 0.0f;
  p.life = int16_t(life_draw(e->lifetime));
  p.ramp_index = 32;
  p.size = size_draw();
  p.colour = colour_draw();
  p.on_time = 0;
}

// A random unit direction from three draws in -500..499.
Vec3 random_unit() {
  Vec3 d = {float(sw_rand() % 1000 - 500), float(sw_rand() % 1000 - 500), float(sw_rand() % 1000 - 500)};
  if (vec3_normalize(&d) == 0.0f) d = {0, 0, 1};
  return d;
}

float radius_r(const ParticleEmitter* e) { return (e->flags & EMIT_SPHERE) ? e->radius / KR : R_DEFAULT; }

// The mesh vertex an emission starts from, in world axes relative to the source.
Vec3 mesh_start(const PartNode* part, ParticleEmitter* e) {
  WorldObject* owner = owner_of(part);
  PartNode* root = owner && owner->controller ? owner->controller->root : nullptr;
  Vec3 v = {0, 0, 0};
  if (e->flags & EMIT_MESH) {
    mesh_next_free_vertex(&v, root, &e->vertex_cursor);
  } else {
    const float r = fx_owner_radius(owner);
    float low = -r, high = r;
    if (e->flags & EMIT_TIMED) {
      const float initial = e->initial_life > 0 ? float(e->initial_life) : 1.0f;
      const float centre = (float(e->life) / initial - KC) * 2.0f * r;
      low = centre - r / KB, high = centre + r / KB;
    }
    mesh_next_vertex_in_band(&v, root, &e->band_cursor, low, high);
  }
  const Mat4 m = fx_owner_matrix(owner);
  Vec3 w;
  mat4_rotate_dir_into(&m, &v, &w);
  return w;
}

// Fills one run of dead particles [hi down to lo] as a fragment.
void fill_fragment(const PartNode* part, ParticleEmitter* e, int32_t lo, int32_t hi, bool kind_b) {
  const Vec3 d = random_unit();
  const Vec3 start = add(e->source, scale(d, radius_r(e)));
  const Vec3 v0 = (e->flags & EMIT_NO_INHERIT) ? Vec3{0, 0, 0} : fx_owner_velocity(owner_of(part));
  Vec3 v = kind_b ? add(v0, scale(d, e->speed)) : v0;
  const float step = e->speed / 100.0f;
  for (int32_t i = hi; i >= lo; i--) {
    Particle& p = e->particles[i];
    p.position = start;
    p.velocity = v;
    p.screen[2] = 0.0f;
    p.ramp_index = 32;
    p.size = size_draw();
    p.on_time = 0;
    if (kind_b) {
      p.life = int16_t((sw_rand() % 100 + 50) * e->lifetime / 100);
      p.colour = colour_draw();
    } else {
      p.life = int16_t(e->lifetime);
      p.colour = 71;
    }
    // The next particle of the run flies a random step faster: along d, and across it
    // so that consecutive particles span a fragment rather than a line.
    const float grow = kind_b ? float(hi - i + 1) : 1.0f;
    const Vec3 across = {float(sw_rand() % 100 - 50), float(sw_rand() % 100 - 50), float(sw_rand() % 100 - 50)};
    v = add(v, scale(d, float(sw_rand() % 100) * step * grow));
    v = add(v, scale(across, step * grow));
  }
}

// The runs of dead particles: a run ends at a live particle or when it holds `longest`;
// runs longer than `shortest - 1` are filled while the budget lasts.
void fragments(const PartNode* part, ParticleEmitter* e, int32_t n, int32_t longest, int32_t shortest, int32_t keep,
               bool kind_b) {
  int32_t i = scan_count(e) - 1;
  while (i >= 0 && n > keep) {
    if (e->particles[i].life > 0) {
      i--;
      continue;
    }
    int32_t lo = i;
    while (lo - 1 >= 0 && i - lo + 1 < longest && e->particles[lo - 1].life <= 0) lo--;
    const int32_t len = i - lo + 1;
    if (len >= shortest) {
      fill_fragment(part, e, lo, i, kind_b);
      n -= len;
    }
    i = lo - 1;
  }
}

}  // namespace

Mat4 fx_owner_matrix(const WorldObject* owner) {
  Mat4 m;
  if (owner && owner->body)
    m = owner->body->matrix;
  else
    mat4_identity(&m);
  return m;
}

float fx_owner_radius(const WorldObject* owner) { return owner && owner->body ? owner->body->radius : 0.0f; }

Vec3 fx_owner_velocity(const WorldObject* owner) {
  if (!owner || !owner->body) return {0, 0, 0};
  const Body* b = owner->body;
  Vec3 v = b->velocity;
  if (b->flags & BODY_DRIVE) {
    const float t = b->thrust[2];
    v = add(v, Vec3{b->matrix.m[8] * t, b->matrix.m[9] * t, b->matrix.m[10] * t});
  }
  return v;
}

void fx_emitter_stream(PartNode* part, ParticleEmitter* e, int32_t n, const Mat4* axes) {
  if (e->kind == EMIT_KIND_FRAGMENT) return fx_emitter_kind4(part, e, n, axes);
  if (e->flags & EMIT_SEEDED) return fx_emitter_flag100000(part, e, n, axes);
  if (e->flags & EMIT_TRAIL) return fx_emitter_trail(part, e, n, axes);
  const Vec3 v0 = (e->flags & EMIT_NO_INHERIT) ? Vec3{0, 0, 0} : fx_owner_velocity(owner_of(part));
  const float cone = e->cone * k_pi / 180.0f;
  for (int32_t i = scan_count(e) - 1; i >= 0 && n > 0; i--) {
    Particle& p = e->particles[i];
    if (p.life > 0) continue;
    // Azimuth over a full turn; the polar angle from the axis across half the cone
    // (emission along the axes' -z: the aimed effects look along -z into the object).
    const float a = float(sw_rand() % 3600) * (k_pi / 1800.0f);
    const float polar = k_pi / 2.0f - frac() * cone / 2.0f;
    const float s = e->speed * (SPEED_LOW + frac() * SPEED_SPAN);
    const Vec3 unit = {std::cos(polar) * std::cos(a), std::cos(polar) * std::sin(a), -std::sin(polar)};
    Vec3 dir;
    if (axes)
      mat4_rotate_dir_into(axes, &unit, &dir);
    else
      dir = unit;
    p.velocity = scale(dir, s);
    if (e->flags & EMIT_SPHERE)
      p.position = add(e->source, scale(dir, radius_r(e)));
    else if (e->flags & (EMIT_MESH | EMIT_MESH_BAND))
      p.position = add(e->source, mesh_start(part, e));
    else
      p.position = e->source;
    if (!(e->flags & EMIT_SPHERE)) jitter_back(p);
    if (!(e->flags & EMIT_NO_INHERIT)) p.velocity = add(p.velocity, v0);
    finish(p, e);
    n--;
  }
}

void fx_emitter_trail(PartNode* part, ParticleEmitter* e, int32_t n, const Mat4* axes) {
  WorldObject* owner = owner_of(part);
  const Vec3 v0 = (e->flags & EMIT_NO_INHERIT) ? Vec3{0, 0, 0} : fx_owner_velocity(owner);
  const float R = fx_owner_radius(owner);
  const float cone = e->cone * k_pi / 180.0f;
  for (int32_t i = scan_count(e) - 1; i >= 0 && n > 0; i--) {
    Particle& p = e->particles[i];
    if (p.life > 0) continue;
    sw_rand();  // drawn and dropped
    const float a = float(sw_rand() % 3600) * (k_pi / 1800.0f);
    const float b = (frac() - 0.5f) * cone;
    const Vec3 v = {-R * std::sin(a) * std::cos(b), R * std::cos(a) * std::cos(b), 0.0f};
    p.position = add(e->source, Vec3{R * std::cos(a) * std::cos(b), R * std::sin(a) * std::cos(b), -R * std::sin(b)});
    if (axes)
      mat4_rotate_dir_into(axes, &v, &p.velocity);
    else
      p.velocity = v;
    if (!(e->flags & EMIT_NO_INHERIT)) p.velocity = add(p.velocity, v0);
    finish(p, e);
    n--;
  }
}

void fx_emitter_kind4(PartNode* part, ParticleEmitter* e, int32_t n, const Mat4*) {
  if (n < 3) return;
  fragments(part, e, n, 7, 5, 2, false);
}

void fx_emitter_kind_b(PartNode* part, ParticleEmitter* e, int32_t n, const Mat4*) {
  if (n < 5) return;
  fragments(part, e, n, 15, 5, 0, true);
}

void fx_emitter_ring(PartNode* part, ParticleEmitter* e, int32_t, const Mat4*) {
  const float r = fx_owner_radius(owner_of(part));
  const float r2 = r - RING_KG;
  e->count = e->capacity >= 201 ? 201 : e->capacity;
  for (int32_t i = 0; i < 100 && 101 + i < e->count; i++) {
    const float t = float(i) * RING_KT;
    Particle& outer = e->particles[1 + i];
    Particle& inner = e->particles[101 + i];
    outer.offset = {r * std::cos(t), 0.0f, r * std::sin(t)};
    outer.life = 100;
    inner.offset = {r2 * std::cos(t), 0.0f, r2 * std::sin(t)};
    for (Particle* p : {&outer, &inner}) {
      p->size = size_draw();
      p->colour = colour_draw();
      p->on_time = 0;
    }
  }
}

int16_t fx_emitter_beam(PartNode* part, ParticleEmitter* e, int32_t n) {
  WorldObject* owner = owner_of(part);
  WorldObject* target = owner && owner->body ? owner->body->target : nullptr;
  if (!target || !target->body) return 0;
  const Vec3d& a = owner->body->position;
  const Vec3d& b = target->body->position;
  Vec3 d = {float(b.x - a.x), float(b.y - a.y), float(b.z - a.z)};
  const float D = vec3_normalize(&d);
  const float L = e->lifetime > 0 ? float(e->lifetime) : 1.0f;
  const float s = D / L * float(sw_rand() % 50 + 75);
  const Vec3 ends[2] = {{float(a.x), float(a.y), float(a.z)}, {float(b.x), float(b.y), float(b.z)}};
  int16_t emitted = 0;
  for (int32_t i = scan_count(e) - 1; i >= 0 && n > 0; i--) {
    Particle& p = e->particles[i];
    if (p.life > 0) continue;
    const int32_t end = sw_rand() % 2;
    p.position = ends[end];
    p.position.x += float(sw_rand() % 100 * 60 - 3000);
    p.position.y += float(sw_rand() % 100 * 60 - 3000);
    p.position.z += float(sw_rand() % 100 * 60 - 3000);
    p.velocity = scale(d, end == 0 ? s : -s);
    jitter_back(p);
    p.screen[2] = 0.0f;
    p.life = int16_t(life_draw(e->lifetime));
    p.colour = sw_rand() % 2 ? 7 : 0;
    p.ramp_index = 7;
    p.on_time = 0;
    n--;
    emitted++;
  }
  return emitted;
}

void fx_emitter_seed_a(PartNode* part, ParticleEmitter* e, int16_t count, const Mat4* axes) {
  WorldObject* owner = owner_of(part);
  PartNode* root = owner && owner->controller ? owner->controller->root : nullptr;
  const float size = fx_owner_radius(owner) / SEED_KQ > 0.1f ? fx_owner_radius(owner) / SEED_KQ : 0.1f;
  // The parts the groups start at, in tree order (the root, its children, their siblings).
  PartNode* parts[32];
  int32_t n_parts = 0;
  for (PartNode* p = root; p && n_parts < 32; p = p->child ? p->child : p->sibling)
    if (!(p->flags & PART_PARTICLES)) parts[n_parts++] = p;
  const int32_t n = count < e->capacity ? count : e->capacity;
  int32_t group_left = 0, group = -1;
  Vec3 start = e->source, dir = {0, 0, 1};
  for (int32_t i = 0; i < n; i++) {
    if (group_left <= 0) {
      group_left = 10 + sw_rand() % 6;
      group++;
      start = n_parts > 0 ? parts[group % n_parts]->centre : e->source;
      const Vec3 u = random_unit();
      if (axes)
        mat4_rotate_dir_into(axes, &u, &dir);
      else
        dir = u;
    }
    group_left--;
    Particle& p = e->particles[i];
    p.position = start;
    p.velocity = scale(dir, e->speed * (SPEED_LOW + frac() * SPEED_SPAN));
    p.life = e->life;
    p.size = size;
    p.colour = sw_rand() % 2 ? 13 : 11;
    p.ramp_index = 32;
    p.screen[2] = 0.0f;
    p.on_time = 0;
  }
}

void fx_emitter_flag100000(PartNode*, ParticleEmitter* e, int32_t n, const Mat4*) {
  const int32_t L = e->lifetime > 0 ? e->lifetime : 1;
  // Scanning down, the nearest particle above a dead one that can seed it is the last
  // one seen with a life over twice L.
  int32_t seed = -1;
  for (int32_t i = scan_count(e) - 1; i >= 0 && n > 0; i--) {
    Particle& p = e->particles[i];
    if (p.life > 2 * L) {
      seed = i;
      continue;
    }
    if (p.life > 0 || seed < 0) continue;
    const Particle& s = e->particles[seed];
    p.size = s.size * (1.0f + float(sw_rand() % 301) / 100.0f);
    p.colour = sw_rand() % 3 ? 13 : 11;
    const float f = float(sw_rand() % 700 + 500) * SEED_KV;
    const Vec3 spread = {float(sw_rand() % 200 - 100) * e->speed / SEED_KW2,
                         float(sw_rand() % 200 - 100) * e->speed / SEED_KW2,
                         float(sw_rand() % 200 - 100) * e->speed / SEED_KW2};
    p.velocity = add(scale(s.velocity, f), spread);
    p.position = add(s.position, scale(spread, -g_frame_seconds));
    p.life = int16_t(sw_rand() % 120 * L / 100);
    p.ramp_index = 32;
    p.screen[2] = 0.0f;
    p.on_time = 0;
    n--;
  }
}

void fx_emitter_seed_burst(PartNode*, ParticleEmitter* e, int16_t count, const Mat4*) {
  const int32_t n = count < e->capacity ? count : e->capacity;
  for (int32_t i = 0; i < n; i++) {
    Particle& p = e->particles[i];
    p.size = (i == 0 || i % 4 == 1) ? 1.0f : 0.25f;
    p.colour = 9;
    p.velocity = {float(sw_rand() % 100 - 50), float(sw_rand() % 100 - 50), float(sw_rand() % 100 - 50)};
    p.offset = {float(sw_rand() % 100 - 50), float(sw_rand() % 100 - 50), float(sw_rand() % 100 - 50)};
    p.life = 32;
    p.ramp_index = 32;
    p.on_time = 0;
  }
}

void fx_emitter_flag200000(PartNode* part, ParticleEmitter* e, const Mat4*) {
  const Vec3 centre = owner_position(owner_of(part));
  // Whole groups of four: the last group is completed past the count, within the array.
  int32_t last = (e->count / 4) * 4 + 3;
  if (last > e->capacity - 1) last = e->capacity - 1;
  Vec3 prev_head = {0, 0, 0}, head = {0, 0, 0}, step = {0, 0, 0};
  bool have_head = false;
  int32_t k = 3;
  for (int32_t i = 0; i <= last; i++, k = (k + 1) % 4) {
    Particle& p = e->particles[i];
    if (k == 0 || i == 0) {
      Vec3 o = p.offset;
      vec3_normalize(&o);
      Vec3 w;
      vec3_cross(&p.velocity, &o, &w);
      vec3_normalize(&w);
      vec3_cross(&o, &w, &p.velocity);
      const Vec3 next = scale(add(o, scale(p.velocity, g_frame_seconds)), ORBIT_KO);
      prev_head = have_head ? head : next;
      head = next;
      have_head = true;
      step = scale(add(head, scale(prev_head, -1.0f)), 1.0f / ORBIT_KSTEP);
      p.offset = head;
    } else {
      // A tail: on the segment from the previous head to this group's head.
      p.offset = add(prev_head, scale(step, float(k)));
    }
    p.position = add(centre, p.offset);
  }
}

uint8_t fx_ring_update(PartNode* part, ParticleEmitter* e, const Mat4*) {
  if (!g_trig_ready) trig_tables_init();
  e->life = int16_t(e->life - g_frame_ticks);
  if (e->life < 1) return 255;
  WorldObject* owner = owner_of(part);
  const bool inward = e->speed < RING_KI;
  const float initial = e->initial_life > 0 ? float(e->initial_life) : 1.0f;
  float f = float(e->life) / initial;
  if (inward) f = 1.0f - f;
  // The extents of the owner's model (the box the hull is made from).
  Vec3 mn, mx;
  part_model_bounds(owner, &mn, &mx);
  const Vec3 half = {std::fabs(mn.x) + std::fabs(mx.x), std::fabs(mn.y) + std::fabs(mx.y),
                     std::fabs(mn.z) + std::fabs(mx.z)};
  // The ring travels along the owner's length: out to twice its z extent.
  int32_t ring = int32_t(f * 2.0f * half.z);
  const Mat4 m = fx_owner_matrix(owner);
  const Vec3 centre = owner_position(owner);
  const float size = fx_owner_radius(owner) * RING_KR1 / RING_KR2;
  const int32_t n = scan_count(e);
  for (int32_t i = 0; i < n; i++) {
    if (i == n / 3) ring = ring > 0 ? sw_rand() * 150 % ring : 0;
    const float angle = float(sw_rand() % 3600) * RING_KD;
    const float axial = (half.z + float(ring)) * (inward ? -1.0f : 1.0f);
    const Vec3 local = {trig_cos_deg(angle) * half.x, trig_sin_deg(angle) * half.y, axial};
    Vec3 w;
    mat4_rotate_dir_into(&m, &local, &w);
    Particle& p = e->particles[i];
    p.position = add(centre, w);
    p.ramp_index = 32;
    p.size = size;
    p.colour = 7;
    p.life = 10000;
    p.on_time = 0;
  }
  return 0;
}

namespace {

// The vertices of the model the part shows: its source vertices while it keeps them,
// else those of its prepared geometry (relative to the pivot, added back; none marked).
struct MeshVertices {
  const Model* m = nullptr;
  int32_t count() const {
    if (!m) return 0;
    if (m->vertices) return m->vertex_count;
    int32_t n = 0;
    for (uint16_t g = 0; m->geometry && g < m->geometry->group_count; g++) n += m->geometry->groups[g].vertex_count;
    return n;
  }
  // Position and colour index of vertex i (i < count()).
  Vec3 at(int32_t i, uint8_t* mark) const {
    if (m->vertices) {
      const Vertex& v = m->vertices[i];
      *mark = v.colour_index;
      return {v.position[0], v.position[1], v.position[2]};
    }
    *mark = 0;
    for (uint16_t g = 0; g < m->geometry->group_count; g++) {
      const GeometryGroup& gr = m->geometry->groups[g];
      if (i >= gr.vertex_count) {
        i -= gr.vertex_count;
        continue;
      }
      const float* p = gr.vertices[i].position;
      return {p[0] + m->pivot[0], p[1] + m->pivot[1], p[2] + m->pivot[2]};
    }
    return {0, 0, 0};
  }
};

MeshVertices part_mesh(const PartNode* part) {
  MeshVertices out;
  if (!part) return out;
  const Model* m = part->node && part->node->model ? part->node->model : part->model;
  if (m && (m->flags & R3D_MODEL_CUSTOM_RENDER)) m = part->model;
  out.m = m;
  return out;
}

}  // namespace

Vec3* mesh_next_free_vertex(Vec3* out, const PartNode* part, int16_t* cursor) {
  *out = {0, 0, 0};
  const MeshVertices mv = part_mesh(part);
  const int32_t n = mv.count();
  if (n <= 0) return out;
  const int32_t start = *cursor >= 0 && *cursor < n ? *cursor : 0;
  for (int32_t step = 0; step < n; step++) {
    const int32_t i = (start + step) % n;
    uint8_t mark = 0;
    const Vec3 v = mv.at(i, &mark);
    if (mark != 0) continue;
    *cursor = int16_t(i + 1 >= n ? 0 : i + 1);
    *out = v;
    return out;
  }
  return out;
}

Vec3* mesh_next_vertex_in_band(Vec3* out, const PartNode* part, int32_t* cursor, float low, float high) {
  *out = {0, 0, 0};
  const MeshVertices mv = part_mesh(part);
  const int32_t n = mv.count();
  if (n <= 0) return out;
  if (*cursor == -1) *cursor = sw_rand() % n;
  if (*cursor < 0 || *cursor >= n) *cursor = 0;
  const int32_t tries = n < BAND_TRIES ? n : BAND_TRIES;
  for (int32_t t = 0; t < tries; t++) {
    const int32_t i = *cursor;
    *cursor = i + 1 >= n ? 0 : i + 1;
    uint8_t mark = 0;
    const Vec3 v = mv.at(i, &mark);
    if (v.z > low && v.z < high) {
      *out = v;
      return out;
    }
  }
  return out;
}
