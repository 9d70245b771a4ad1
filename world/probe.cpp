// Ray and proximity probes (see probe.h).
#include "world/probe.h"

#include <cmath>
#include <initializer_list>

#include "world/coll.h"
#include "world/handler.h"
#include "world/hooks.h"
#include "world/msg.h"
#include "world/obj.h"
#include "world/part.h"

float g_focal_length;

namespace {

constexpr float PICK_FRONT = 0.0f;  // offsets at or above this lie in front
constexpr float PICK_START = 1e11f;

bool live(const WorldObject* o) { return o && (o->flags & OBJ_IN_USE) && o->body && o->controller; }

Vec3 forward_of(const Mat4* m) { return Vec3{m->m[8], m->m[9], m->m[10]}; }

// A root part sits at its object's position; the centres of the others are placed by the
// part update of the last frame drawn.
Vec3d centre_of(const PartNode* part) {
  const WorldObject* o = part->owner;
  if (o && o->body && o->controller && o->controller->root == part) return o->body->position;
  return Vec3d{part->centre.x, part->centre.y, part->centre.z};
}

// The swept test of a ray (the forward axis of m, through pos) against one part: the part
// is reached within reach along the axis and its radius across it.
PartNode* sweep_part(const Vec3d& pos, const Mat4* m, float reach, PartNode* part, Vec3* out) {
  if (!part || !(part->flags & PART_COLLIDABLE) || (part->flags & PART_SPHERE_HIT)) return nullptr;
  const Vec3d c = centre_of(part);
  const Vec3 world{(float)(pos.x - c.x), (float)(pos.y - c.y), (float)(pos.z - c.z)};
  Vec3 r;
  mat4_unrotate_dir(&r, &world, m);
  const float across_v[2] = {r.x, r.y};
  const float across = vec2_approx_length(across_v);
  const float along = std::fabs(r.z);
  if (!(along < reach) || !(across < part->radius * PROBE_WIDE)) return nullptr;
  WorldObject* owner = part->owner;
  const Mat4* owner_m = owner && owner->body ? &owner->body->matrix : nullptr;
  if (part->flags & PART_SPHERE_HIT_B) {
    // The point of the ray nearest to the part's centre.
    if (out) {
      const Vec3 f = forward_of(m);
      *out = Vec3{(float)pos.x - f.x * r.z, (float)pos.y - f.y * r.z, (float)pos.z - f.z * r.z};
    }
    return part;
  }
  if (!owner_m) return nullptr;
  Vec3 rel;
  mat4_unrotate_dir(&rel, &world, owner_m);
  return probe_test_boxes(m, owner_m, part, rel.x, rel.y, rel.z, out) ? part : nullptr;
}

float reach_of(const WorldObject* obj) {
  const Vec3& v = obj->body->velocity;
  return vec3_approx_length(&v) * PROBE_SWEEP_SECONDS;
}

// Whether the line crosses the entry face of axis k of the box strictly inside the other
// two ranges; the crossing's ray parameter goes to *t.
bool crosses_face(const CollisionBox* b, int k, const float o[3], const float d[3], float* t, float p[3]) {
  if (d[k] == 0.0f) return false;  // parallel to the face: no crossing
  const float face = d[k] > 0.0f ? b->min[k] : b->max[k];
  *t = (face - o[k]) / d[k];
  for (int j = 0; j < 3; j++) p[j] = j == k ? face : o[j] + d[j] * *t;
  for (int j = 0; j < 3; j++)
    if (j != k && !(b->min[j] < p[j] && p[j] < b->max[j])) return false;
  return true;
}

// Both faces of axis k crossed strictly inside: the line passes through the box along k.
bool line_through_faces(const Vec3* point, const PartNode* part, const Vec3* direction, int k) {
  if (!part || !part->boxes || !point || !direction) return false;
  const float o[3] = {point->x, point->y, point->z};
  const float d[3] = {direction->x, direction->y, direction->z};
  if (d[k] == 0.0f) return false;
  for (const CollisionBox* b = part->boxes->boxes; b; b = b->next) {
    bool both = true;
    for (const float face : {b->min[k], b->max[k]}) {
      const float t = (face - o[k]) / d[k];
      for (int j = 0; j < 3 && both; j++)
        if (j != k) {
          const float p = o[j] + d[j] * t;
          both = b->min[j] < p && p < b->max[j];
        }
    }
    if (both) return true;
  }
  return false;
}

// The tree walk of the forward rays: the sibling subtree, the child subtree, then the part;
// the part crossed last is kept.
PartNode* test_tree(const Vec3d& pos, const Mat4* m, float reach, PartNode* part, WorldObject* skip) {
  PartNode* last = nullptr;
  for (; part; part = part->sibling) {
    if (PartNode* c = part->child ? test_tree(pos, m, reach, part->child, skip) : nullptr) last = c;
    if (part->owner != skip && sweep_part(pos, m, reach, part, nullptr)) last = part;
  }
  return last;
}

// The ray of a forward probe of the length: centred half way along, reaching half each way.
void forward_ray(const WorldObject* obj, float length, Vec3d* pos, float* reach) {
  const Mat4& m = obj->body->matrix;
  const Vec3 f = forward_of(&m);
  const float half = length * 0.5f;
  *pos = Vec3d{m.m[12] + (double)(f.x * half), m.m[13] + (double)(f.y * half), m.m[14] + (double)(f.z * half)};
  *reach = std::fabs(half);
}

bool role_qualifies(const WorldObject* obj, uint32_t include, uint32_t exclude) {
  const uint32_t bits = obj->controller->role_bits;
  return (bits & include) && !(bits & exclude);
}

bool coupled_to(WorldObject* o, WorldObject* obj) {
  return g_world_hooks.dock_coupled_partner && g_world_hooks.dock_coupled_partner(o) == obj;
}

// The aim frame of a pick: the mount's matrix moved by its offset, or obj's body matrix.
Mat4 aim_frame(WorldObject* obj, const Mat4* mount_matrix, const Vec3* mount_offset) {
  if (!mount_matrix) return obj->body->matrix;
  Mat4 m = *mount_matrix;
  if (mount_offset) {
    Vec3 w;
    mat4_rotate_dir(&w, mount_offset, &m);
    m.m[12] += w.x;
    m.m[13] += w.y;
    m.m[14] += w.z;
  }
  return m;
}

}  // namespace

PartNode* probe_test_node(WorldObject* obj, PartNode* part, Vec3* out_point) {
  if (!live(obj) || !part) return nullptr;
  const Body* b = obj->body;
  // The travel of the last movement pass: from the translation at its start to where the
  // object is now. Its line is where a shot actually went (its nose is the aim, without
  // the velocity of the craft that fired it); a part within its radius of that stretch is
  // reached. An object that has not moved yet, or whose stretch is longer than any step
  // could make (the world origin moved under it), looks along its nose instead.
  const Vec3 d{(float)(b->position.x - b->prev_matrix.m[12]), (float)(b->position.y - b->prev_matrix.m[13]),
               (float)(b->position.z - b->prev_matrix.m[14])};
  const float travel = vec3_length(&d);
  const float reach = reach_of(obj);
  if (!(travel > 0.0f) || !(travel < reach * PROBE_MAX_STEPS))
    return sweep_part(b->position, &b->matrix, reach, part, out_point);
  Mat4 along = b->matrix;
  const Vec3 up{along.m[4], along.m[5], along.m[6]};
  mat4_look_along(&d, &up, &along);
  const Vec3d mid{b->position.x - d.x * 0.5, b->position.y - d.y * 0.5, b->position.z - d.z * 0.5};
  return sweep_part(mid, &along, travel * 0.5f + part->radius, part, out_point);
}

bool probe_test_boxes(const Mat4* obj_matrix, const Mat4* owner_matrix, PartNode* part, float rel_x, float rel_y,
                      float rel_z, Vec3* out_point) {
  if (!obj_matrix || !owner_matrix || !part) return false;
  const Vec3 fw = forward_of(obj_matrix);
  Vec3 ray;
  mat4_unrotate_dir(&ray, &fw, owner_matrix);
  const Vec3 origin{rel_x, rel_y, rel_z};
  Vec3 p;
  if (!probe_ray_vs_boxes(&ray, part, &origin, &p)) return false;
  if (out_point) {
    Vec3 w;
    mat4_rotate_dir(&w, &p, owner_matrix);
    const Vec3d c = centre_of(part);
    *out_point = Vec3{(float)(w.x + c.x), (float)(w.y + c.y), (float)(w.z + c.z)};
  }
  return true;
}

bool probe_ray_vs_boxes(const Vec3* ray, PartNode* part, const Vec3* origin, Vec3* out_point) {
  if (!ray || !part || !origin || !part->boxes) return false;
  const float o[3] = {origin->x, origin->y, origin->z};
  const float d[3] = {ray->x, ray->y, ray->z};
  bool any = false;
  float best = 0.0f, best_p[3] = {0, 0, 0};
  uint32_t bits = 0;
  for (const CollisionBox* b = part->boxes->boxes; b; b = b->next) {
    bool crossed = false;
    for (int k = 0; k < 3; k++) {
      float t, p[3];
      if (!crosses_face(b, k, o, d, &t, p)) continue;
      crossed = true;
      // The line is infinite both ways (the sweep looks back as far as ahead): the nearest
      // crossing either way is the one the object meets.
      const float distance = std::fabs(t);
      if (!any || distance < best) {
        any = true;
        best = distance;
        for (int j = 0; j < 3; j++) best_p[j] = p[j];
      }
    }
    if (crossed) bits |= b->flags & BOX_SUBSYSTEM_BITS;
  }
  if (!any) return false;
  if (part->owner && part->owner->controller) part->owner->controller->slot[SLOT_HIT_BITS] = (intptr_t)bits;
  if (out_point) *out_point = Vec3{best_p[0], best_p[1], best_p[2]};
  return true;
}

bool probe_line_z_faces(const Vec3* point, const PartNode* part, const Vec3* direction) {
  return line_through_faces(point, part, direction, 2);
}
bool probe_line_x_faces(const Vec3* point, const PartNode* part, const Vec3* direction) {
  return line_through_faces(point, part, direction, 0);
}
bool probe_line_y_faces(const Vec3* point, const PartNode* part, const Vec3* direction) {
  return line_through_faces(point, part, direction, 1);
}

PartNode* probe_nearest_in_tree(uint32_t include, uint32_t exclude, PartNode* part, float x, float y, float z,
                                float* best_distance) {
  if (!best_distance) return nullptr;
  const uint16_t in = (uint16_t)include, ex = (uint16_t)exclude;
  PartNode* best = nullptr;
  for (; part; part = part->sibling) {
    if (PartNode* c =
            part->child ? probe_nearest_in_tree(include, exclude, part->child, x, y, z, best_distance) : nullptr)
      best = c;
    const uint16_t f = (uint16_t)part->flags;
    if (!(f & in) || (f & ex)) continue;
    const Vec3d c = centre_of(part);
    const Vec3 d{(float)(c.x - x), (float)(c.y - y), (float)(c.z - z)};
    const float dist = vec3_length(&d);
    if (dist < *best_distance && dist > PROBE_SELF) {
      *best_distance = dist;
      best = part;
    }
  }
  return best;
}

PartNode* probe_find_nearest_node(uint32_t include, uint32_t exclude, float x, float y, float z, float start_distance) {
  float best_distance = start_distance;
  PartNode* best = nullptr;
  for (WorldObject* o = g_world_objects.next; o && o != &g_world_objects; o = o->next) {
    if (!o->controller || !o->controller->root) continue;
    if (PartNode* p = probe_nearest_in_tree(include, exclude, o->controller->root, x, y, z, &best_distance)) best = p;
  }
  return best;
}

float probe_aim_offset(const Mat4* aim_matrix, WorldObject* obj, uint32_t include, uint32_t exclude,
                       WorldObject** out_obj) {
  if (out_obj) *out_obj = obj;
  if (!aim_matrix || !live(obj) || !role_qualifies(obj, include, exclude)) return PROBE_NO_OFFSET;
  const float* t = obj->body->matrix.m;
  const Vec3 world{t[12] - aim_matrix->m[12], t[13] - aim_matrix->m[13], t[14] - aim_matrix->m[14]};
  Vec3 d;
  mat4_unrotate_dir(&d, &world, aim_matrix);
  // Beside the aim (z = 0) is neither in front nor behind; there is no offset to give.
  if (d.z == 0.0f) return PROBE_NO_OFFSET;
  const float offset = (std::fabs(d.x) + std::fabs(d.y)) * g_focal_length / d.z;
  // Straight behind would give -0, which compares as in front.
  if (d.z < 0.0f && !(offset < 0.0f)) return -1e-30f;
  return offset;
}

WorldObject* probe_pick_target(WorldObject* obj, const Mat4* mount_matrix, const Vec3* mount_offset, uint32_t include,
                               uint32_t exclude, WorldObject** out, WorldObject* excluded) {
  if (out) *out = nullptr;
  if (!live(obj)) return nullptr;
  const Mat4 aim = aim_frame(obj, mount_matrix, mount_offset);
  WorldObject *front = nullptr, *behind = nullptr;
  float best_front = PICK_START, best_behind = -PICK_START;
  for (WorldObject* o = g_world_objects.next; o && o != &g_world_objects; o = o->next) {
    if (o == obj || o == excluded || !live(o) || coupled_to(o, obj)) continue;
    const float a = probe_aim_offset(&aim, o, include, exclude, nullptr);
    if (a == PROBE_NO_OFFSET) continue;  // does not qualify: not behind either
    if (a >= PICK_FRONT) {
      if (a < best_front) best_front = a, front = o;
    } else if (a > best_behind) {
      best_behind = a, behind = o;
    }
  }
  if (out) *out = front ? front : behind;
  return front;
}

WorldObject* probe_pick_target_any(WorldObject* obj, const Mat4* aim_matrix, uint32_t include, uint32_t exclude,
                                   WorldObject* excluded) {
  if (!live(obj)) return nullptr;
  const Mat4& aim = aim_matrix ? *aim_matrix : obj->body->matrix;
  WorldObject* best = nullptr;
  float best_a = PICK_START;
  for (WorldObject* o = g_world_objects.next; o && o != &g_world_objects; o = o->next) {
    if (o == obj || o == excluded || !live(o) || coupled_to(o, obj)) continue;
    const float a = probe_aim_offset(&aim, o, include, exclude, nullptr);
    if (a == PROBE_NO_OFFSET) continue;
    if (std::fabs(a) < best_a) best_a = std::fabs(a), best = o;
  }
  return best;
}

PartNode* probe_test_tree(const Mat4* matrix, float reach, PartNode* part) {
  if (!matrix) return nullptr;
  const Vec3d pos{matrix->m[12], matrix->m[13], matrix->m[14]};
  return test_tree(pos, matrix, reach, part, nullptr);
}

WorldObject* probe_find_ray_hit(WorldObject* obj, float length) {
  if (!live(obj)) return nullptr;
  Vec3d pos;
  float reach;
  forward_ray(obj, length, &pos, &reach);
  WorldObject* last = nullptr;
  for (WorldObject* o = g_world_objects.next; o && o != &g_world_objects; o = o->next) {
    if (o == obj || !o->controller || !o->controller->root) continue;
    if (test_tree(pos, &obj->body->matrix, reach, o->controller->root, obj)) last = o;
  }
  return last;
}

void probe_visit_hits(PartNode* part, const Vec3d* origin, const Mat4* matrix, float reach, WorldObject* owner) {
  if (!origin || !matrix || !owner) return;
  for (; part; part = part->sibling) {
    if (part->child) probe_visit_hits(part->child, origin, matrix, reach, owner);
    if (!(part->flags & PART_COLLIDABLE) || !sweep_part(*origin, matrix, reach, part, nullptr)) continue;
    if (!owner->mailbox) continue;
    HitInfo hit{};
    hit.part = part;
    msg_post(owner->mailbox, owner->mailbox, 0, MSG_COLLISION, (int32_t)sizeof hit, &hit);
  }
}

void probe_cast_forward(float length, WorldObject* obj) {
  if (!live(obj)) return;
  Vec3d pos;
  float reach;
  forward_ray(obj, length, &pos, &reach);
  for (WorldObject* o = g_world_objects.next; o && o != &g_world_objects; o = o->next) {
    if (o == obj || !o->controller || !o->controller->root) continue;
    probe_visit_hits(o->controller->root, &pos, &obj->body->matrix, reach, o);
  }
}
