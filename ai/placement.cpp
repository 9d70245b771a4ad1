// Formation slots and intercept points (see ai/placement.h).
#include "ai/placement.h"

#include "gfx/random.h"

namespace {
// Works out where craft go relative to other objects: formation_place writes a craft's body
// straight from its leader's, while both intercept forms share place_along, which only returns a
// point and can turn a matrix. Offsets are taken from double positions and narrowed to float
// afterwards, which keeps precision far from the origin. The intercept path checks no pointers, so
// a and b must both have bodies.
Vec3d position_of(const WorldObject* o) { return o->body->position; }

// The unit direction from a to b (false when they are at one point).
bool direction(const WorldObject* a, const WorldObject* b, Vec3* out) {
  const Vec3d pa = position_of(a), pb = position_of(b);
  *out = Vec3{(float)(pb.x - pa.x), (float)(pb.y - pa.y), (float)(pb.z - pa.z)};
  return vec3_normalize(out) > 0.0f;
}

Vec3d* place_along(Vec3d* out, Mat4* mover, const WorldObject* a, const WorldObject* b, float distance, bool across) {
  const Vec3d pa = position_of(a);
  *out = pa;
  Vec3 d;
  // With no direction to follow, a's own position is returned and mover is left unturned.
  if (!direction(a, b, &d)) return out;
  if (distance == 0.0f) {
    const Vec3d pb = position_of(b);
    const Vec3d gap{pb.x - pa.x, pb.y - pa.y, pb.z - pa.z};
    const int32_t whole = (int32_t)vec3d_approx_length(&gap);
    // A gap under 1 truncates to 0 and must not reach the modulo; a gap of 250.7 draws 0 to 249.
    distance = whole > 0 ? (float)(sw_rand() % whole) : 0.0f;
  }
  Vec3 along = d;
  if (across) {
    Vec3 r{(float)(sw_rand() % 1000 - 500), (float)(sw_rand() % 1000 - 500), (float)(sw_rand() % 1000 - 500)};
    Vec3 c;
    vec3_cross(&d, &r, &c);
    // A random vector that is zero or parallel to d has no cross product, so the point then stays
    // on the line.
    if (vec3_normalize(&c) > 0.0f) along = c;
  }
  *out = Vec3d{pa.x + along.x * distance, pa.y + along.y * distance, pa.z + along.z * distance};
  if (mover) {
    // The mover faces a, along the line from b.
    const Vec3 facing{-d.x, -d.y, -d.z};
    mat4_look_along(&facing, nullptr, mover);
  }
  return out;
}
}  // namespace

void formation_place(WorldObject* obj, WorldObject* leader, float spacing, int16_t slot) {
  if (!obj || !obj->body || !leader || !leader->body || obj == leader) return;
  int32_t k = slot == 4 ? 0 : slot < 0 ? 0 : slot;
  const int32_t row = k / 5;
  // Slot 7 at spacing 100 has row 1 and f 1, giving x -100, y -100 and z -50 less the leader's
  // radius.
  const int32_t f = (5 - k % 5) / 2;
  Vec3 off;
  off.x = (k % 2 == 0 ? 1.0f : -1.0f) * spacing * (float)f;
  const float lift = spacing * (float)(k / 25 + 1);
  off.y = row == 0 ? 0.0f : (row % 2 == 0 ? lift : -lift);
  off.z = -(spacing * (float)row - spacing * (float)f / FORMATION_K_HALF) - leader->body->radius;
  Vec3 w;
  mat4_rotate_dir(&w, &off, &leader->body->matrix);
  const Vec3d& lp = leader->body->position;
  const Vec3d p{lp.x + w.x, lp.y + w.y, lp.z + w.z};
  Body* b = obj->body;
  b->matrix = leader->body->matrix;
  // The copied matrix still holds the leader's translation, so it is overwritten to agree with
  // position.
  b->matrix.m[12] = (float)p.x, b->matrix.m[13] = (float)p.y, b->matrix.m[14] = (float)p.z;
  b->position = p;
  b->velocity = leader->body->velocity;
  for (int i = 0; i < 3; i++) b->thrust[i] = leader->body->thrust[i];
  if (leader->body->flags & BODY_DRIVE) b->flags |= BODY_DRIVE;
}

Vec3d* intercept_point(Vec3d* out, Mat4* mover, const WorldObject* a, const WorldObject* b, float distance) {
  return place_along(out, mover, a, b, distance, false);
}

Vec3d* intercept_point_b(Vec3d* out, Mat4* mover, const WorldObject* a, const WorldObject* b, float distance) {
  return place_along(out, mover, a, b, distance, true);
}
