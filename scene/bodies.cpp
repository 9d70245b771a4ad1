// Celestial-body spheres, the near-body flag and the dust near bodies.
#include "scene/bodies.h"

#include <cmath>

#include "gfx/random.h"
#include "math/vec.h"
#include "scene/particle.h"
#include "scene/scene.h"
#include "script/hooks.h"
#include "world/hooks.h"
#include "world/movers.h"
#include "world/obj.h"
#include "world/part.h"

// Records the spheres of celestial bodies, flags the watched objects that are near one, and keeps
// dust round the player's craft while its flag is set. Each update flags the watched objects first
// and then makes, moves or removes the dust from the result. Both steps rely on the same sphere
// table, which also places a second cloud by the nearest body. Objects and bodies are held by
// plain pointers, so the tables must be cleared before those objects go away.
BodySphere g_body_spheres[BODY_SPHERES_MAX];
int16_t g_body_sphere_count;
float g_body_nearest_distance;
WorldObject* g_body_watch_list[BODY_WATCH_MAX];
int16_t g_body_watch_count;
WorldObject* g_viewer_dust;
WorldObject* g_body_shell_dust;

namespace {

constexpr float SHELL_KQ = 2000.0f;  // a random 0..1999 to 0..1
// A viewer that moved this far from the cloud in one step (a jump, a new origin) gets a
// new cloud round it: mirroring keeps each particle's distance, so a cloud left far
// behind would never gather round the viewer again.
constexpr float DUST_KJUMP = 4.0f * DUST_KFAR;
constexpr int16_t DUST_POINTS = 250;

// Narrows the double position to float. The object must have a body; callers check that first.
Vec3 position_of(const WorldObject* o) {
  const Vec3d& p = o->body->position;
  return {float(p.x), float(p.y), float(p.z)};
}

Vec3 random_unit() {
  Vec3 u = {float(sw_rand() % 2000 - 1000), float(sw_rand() % 2000 - 1000), float(sw_rand() % 2000 - 1000)};
  vec3_normalize(&u);
  return u;
}

// Null unless the object is still in use and its root part exists, which lets the caller notice a
// dust object that has gone.
ParticleEmitter* dust_of(WorldObject* o) {
  if (!o || !(o->flags & OBJ_IN_USE) || !o->controller || !o->controller->root) return nullptr;
  return o->controller->root->emitter;
}

// An object whose root part shows the dust emitter at the given place (the emitter
// update takes its source from the part). Null when a pool is full.
WorldObject* dust_object_new(ParticleEmitter* e, Vec3 at) {
  PartNode* root = nullptr;
  WorldObject* o = e ? obj_create_with_body(nullptr, &root) : nullptr;
  if (!o) {
    // The emitter was made before the object; with no object to show it, its flags are cleared.
    if (e) e->flags = 0;
    return nullptr;
  }
  obj_link(o, OBJ_TAIL);
  obj_set_controller_fns(o, obj_sync_node, obj_update_parts);
  o->body->position = {at.x, at.y, at.z};
  // The place is held twice, in the position and in the matrix's translation, and both must agree.
  o->body->matrix.m[12] = at.x, o->body->matrix.m[13] = at.y, o->body->matrix.m[14] = at.z;
  part_attach_render(root, e, 1);
  root->emitter = e;
  root->render_fn = fx_emitter_update;
  root->flags = (root->flags & ~uint32_t(PART_COLLIDABLE)) | PART_VISIBLE | PART_PARTICLES;
  return o;
}

void dust_object_move(WorldObject* o, Vec3 at) {
  o->body->position = {at.x, at.y, at.z};
  o->body->matrix.m[12] = at.x, o->body->matrix.m[13] = at.y, o->body->matrix.m[14] = at.z;
}

// The player craft's dust: made when it comes near a body, kept round it while it stays
// near, and gone when it leaves.
void viewer_dust_update() {
  WorldObject* v = g_player_craft;
  if (!v || !v->body) return;
  const bool near = (v->flags & OBJ_NEAR_BODY) != 0;
  ParticleEmitter* dust = dust_of(g_viewer_dust);
  // Drops a stale pointer before the branch below could pass it to obj_destroy.
  if (!dust) g_viewer_dust = nullptr;
  if (!near) {
    if (g_viewer_dust) obj_destroy(g_viewer_dust);
    g_viewer_dust = nullptr;
    return;
  }
  const Vec3 at = position_of(v);
  if (!dust) {
    const Vec3 half = {DUST_KFAR, DUST_KFAR, DUST_KFAR};
    g_viewer_dust = dust_object_new(fx_dust_cloud(at, half, 1.0f, DUST_POINTS, nullptr), at);
  } else {
    const Vec3 d = {at.x - dust->source.x, at.y - dust->source.y, at.z - dust->source.z};
    if (vec3_length(&d) > DUST_KJUMP) {
      const Vec3 half = {DUST_KFAR, DUST_KFAR, DUST_KFAR};
      // Handing over the existing emitter refills it in place, so the dust object and its part
      // remain valid.
      fx_dust_cloud(at, half, 1.0f, DUST_POINTS, dust);
    } else {
      fx_dust_recentre(v, dust);
    }
    dust_object_move(g_viewer_dust, at);
  }
  // Made once and then left where it is: later calls skip this while the pointer is set, even if
  // the craft reaches another body.
  if (!g_body_shell_dust) {
    uint8_t n = 0;
    const int16_t i = body_sphere_nearest(v, &n, nullptr);
    ParticleEmitter* e = i >= 0 ? fx_emitter_new(EMIT_KIND_STREAK, EMIT_DUST, DUST_POINTS, 1, 1.0f, 1, 1.0f) : nullptr;
    if (e) {
      for (uint8_t& r : e->ramp) r = 227;
      // Must come before the object is made: it sets the emitter's source, which the next line
      // uses as the object's place.
      fx_body_shell(v, e, i);
      g_body_shell_dust = dust_object_new(e, e->source);
    }
  }
}

}  // namespace

// A full table ignores further bodies. The near range is fixed for large radii and a share of the
// radius for smaller ones; a nonzero wide replaces both ranges, so it is applied last.
void body_sphere_add(float radius, WorldObject* body, uint8_t wide) {
  if (g_body_sphere_count >= BODY_SPHERES_MAX) return;
  BodySphere& s = g_body_spheres[g_body_sphere_count++];
  s.body = body;
  s.radius = radius;
  s.near_range = radius >= BODY_KR ? BODY_NEAR_LARGE : radius / BODY_KN;
  s.height_range = s.near_range / BODY_KH;
  if (wide) s.near_range = s.height_range = BODY_WIDE_RANGE;
  s.spare = 0;
}

// Returns the index of the body whose surface is nearest, or -1. near must not be null and is
// always written; offset may be null and, like g_body_nearest_distance, keeps its old value when
// no body qualifies.
int16_t body_sphere_nearest(const WorldObject* obj, uint8_t* near, Vec3* offset) {
  float best = 1.0e30f;
  int16_t result = -1;
  *near = 0;
  if (!obj || !obj->body) return -1;
  const Vec3 o = position_of(obj);
  for (int16_t i = 0; i < g_body_sphere_count; i++) {
    const BodySphere& s = g_body_spheres[i];
    if (!s.body || !s.body->body) continue;
    const Vec3 b = position_of(s.body);
    Vec3 d = {b.x - o.x, b.y - o.y, b.z - o.z};
    // Distance to the surface from either side: with radius 100, an object 90 or 110 from the
    // centre is 10 away.
    const float dist = std::fabs(vec3_length(&d) - s.radius);
    // A later body has to be nearer by more than BODY_KD to win, so near ties stay with the
    // earlier entry.
    if (dist < best - BODY_KD) {
      // The nearer body decides alone: an earlier body's "near" does not outlive it.
      *near = (dist < s.near_range && std::fabs(obj->body->matrix.m[13]) < s.height_range) ? 255 : 0;
      best = dist;
      g_body_nearest_distance = dist;
      result = i;
      if (offset) *offset = d;
    }
  }
  return result;
}

// The flag is cleared first, so an object that has left a body's range loses it on the next call.
void body_sphere_flag(WorldObject* obj) {
  if (!obj) return;
  obj->flags &= ~uint16_t(OBJ_NEAR_BODY);
  uint8_t near = 0;
  body_sphere_nearest(obj, &near, nullptr);
  if (near) obj->flags |= OBJ_NEAR_BODY;
}

// A null entry in the watch list stands for the player's craft, looked up at each call so that a
// change of craft is followed.
void body_sphere_flag_all() {
  for (int16_t i = 0; i < g_body_watch_count; i++)
    body_sphere_flag(g_body_watch_list[i] ? g_body_watch_list[i] : g_player_craft);
  // Runs after the loop because it reads the near flag just set.
  viewer_dust_update();
}

void body_watch_clear() {
  g_body_watch_count = 0;
  g_body_sphere_count = 0;
  // Only forgets the dust objects; nothing is destroyed here.
  g_viewer_dust = g_body_shell_dust = nullptr;
}

void body_watch_set(WorldObject* obj) {
  g_body_watch_list[0] = obj;
  g_body_watch_count = 1;
}

// Moves the cloud's centre towards the viewer and mirrors particles that fall outside through it.
// With the centre at x = 10, a particle left behind at -50 reappears ahead at 70.
void fx_dust_recentre(const WorldObject* viewer, ParticleEmitter* dust) {
  if (!viewer || !viewer->body || !dust) return;
  const Vec3 v = position_of(viewer);
  const Vec3 s = dust->source;
  const Vec3 c = {s.x + (v.x - s.x) / DUST_KC, s.y + (v.y - s.y) / DUST_KC, s.z + (v.z - s.z) / DUST_KC};
  const int32_t n = dust->count < dust->capacity ? dust->count : dust->capacity;
  for (int32_t i = 0; i < n; i++) {
    Particle& p = dust->particles[i];
    Vec3 d = {p.position.x - c.x, p.position.y - c.y, p.position.z - c.z};
    if (vec3_length(&d) <= DUST_KFAR) continue;
    p.position = {2.0f * c.x - p.position.x, 2.0f * c.y - p.position.y, 2.0f * c.z - p.position.z};
    p.life = 1;
  }
  // Set last: the next call measures the viewer's movement from here.
  dust->source = v;
}

void fx_body_shell(const WorldObject* obj, ParticleEmitter* emitter, int16_t body_index) {
  if (!obj || !obj->body || !emitter || body_index < 0 || body_index >= g_body_sphere_count) return;
  const BodySphere& s = g_body_spheres[body_index];
  if (!s.body || !s.body->body) return;
  const Vec3 o = position_of(obj), b = position_of(s.body);
  // Height is dropped, so the cloud is placed level with the body's centre. Directly above or
  // below it the direction stays zero and the cloud sits at that centre.
  Vec3 d = {o.x - b.x, 0.0f, o.z - b.z};
  const float r = vec3_length(&d);
  if (r > 0.0f) d = {d.x / r, 0.0f, d.z / r};
  // The cloud lies on the object's side of the surface: with radius 1000 and near range 200, its
  // centre is 1200 out for an object outside and 800 for one inside.
  const float e = r > s.radius ? s.radius + s.near_range : s.radius - s.near_range;
  const Vec3 c = {b.x + d.x * e, b.y, b.z + d.z * e};
  const int32_t n = emitter->count < emitter->capacity ? emitter->count : emitter->capacity;
  for (int32_t i = 0; i < n; i++) {
    const Vec3 u = random_unit();
    // The cube root spreads particles evenly through the volume: a draw of 250 gives 0.125 and so
    // half the radius, which holds an eighth of the ball.
    const float t = std::cbrt(float(sw_rand() % 2000) / SHELL_KQ);
    Particle& p = emitter->particles[i];
    p.position = {c.x - u.x * t * DUST_KS, c.y - u.y * t * DUST_KS, c.z - u.z * t * DUST_KS};
    p.colour = 1;
    p.life = 1;
  }
  emitter->source = c;
}

void bodies_register_hooks() {
  // Turns the hook's bool into the byte that selects the wide range.
  g_world_hooks.body_sphere_add = [](float radius, WorldObject* centre, bool root) {
    body_sphere_add(radius, centre, root ? 255 : 0);
  };
  g_world_hooks.body_sphere_flag_all = body_sphere_flag_all;
  g_world_hooks.body_watch_clear = body_watch_clear;
  g_world_hooks.body_watch_set = body_watch_set;
}
