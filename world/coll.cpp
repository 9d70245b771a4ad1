// Collision detection: the frame reset, the broad phase over the active list, the
// narrow phase over the part trees and the hull test.
#include "world/coll.h"

#include <cmath>
#include <cstring>

#include "app/dbg.h"
#include "r3d/scene/r3d_model.h"
#include "world/event.h"
#include "world/flight.h"
#include "world/hooks.h"
#include "world/obj.h"
#include "world/part.h"
#include "world/probe.h"
#include "world/step.h"

// Finds the active objects that touch in a world step and tells both sides. World centres of parts
// come from the body matrices, and the broad phase does not refresh them, so trees and radii must
// be up to date before it runs. It compares body spheres and hands overlapping pairs to a walk
// over one tree, which searches the other tree for each collidable part; a hit ends in events and
// contact functions. Results stay behind in the part hit flags, the controllers' nearest fields
// and their hit-bit slots.
int32_t g_collision_object_count;

namespace {

void nan_check(float value) { dbg_float_ok(value); }
void nan_check_translation(const Body* b) { nan_check(b->matrix.m[12]); }

// The list is circular with g_world_objects as its sentinel. The successor is read before fn runs,
// so fn may unlink o itself, but not the object after it.
template <typename Fn>
void each_active(Fn fn) {
  for (WorldObject* o = g_world_objects.next; o && o != &g_world_objects;) {
    WorldObject* next = o->next;
    fn(o);
    o = next;
  }
}

PartNode* root_of(const WorldObject* o) { return o && o->controller ? o->controller->root : nullptr; }

// Places a sibling chain: a part's centre is the parent position plus the parent
// rotation applied to its offset. Its children turn with the rotation of its local
// matrix only: the local matrix holds the offset as its translation too, and adding it
// again would place every child one parent offset too far (the render places a child
// at parent world x local).
void place_chain(PartNode* part, const Mat4* m, const Vec3* p) {
  for (; part; part = part->sibling) {
    Vec3 o;
    mat4_rotate_dir(&o, &part->offset, m);
    part->centre = Vec3{p->x + o.x, p->y + o.y, p->z + o.z};
    if (part->child) {
      // Works on a copy, because the siblings still to come must turn with the parent's matrix and
      // not with this part's.
      Mat4 cm = *m;
      mat4_postmultiply_rotation(&cm, &part->local);
      place_chain(part->child, &cm, &part->centre);
    }
  }
}

Vec3 vsub(const Vec3& a, const Vec3& b) { return Vec3{a.x - b.x, a.y - b.y, a.z - b.z}; }

// Reads both controllers unchecked; the broad phase has already dropped objects without one
// through root_of.
bool is_owner_pair(const WorldObject* a, const WorldObject* b) {
  return a->controller->owner == b || b->controller->owner == a;
}

bool node_test(PartNode* a, PartNode* b);

// Step 5 of the node test: the response to a hit of a (object x) with b (object y).
void respond(PartNode* a, PartNode* b, WorldObject* x, WorldObject* y, Vec3 point) {
  // A successful coupling replaces the whole response: no events and no contact functions. The
  // pair still counts as a hit for the callers, so tree_pair marks a.
  if (x->body->pilot && y->body->pilot && g_world_hooks.dock_try_couple && g_world_hooks.dock_try_couple(x, y)) return;
  b->flags |= PART_HIT;
  obj_fire_event(x, EVT_COLLISION, y);
  obj_fire_event(y, EVT_COLLISION, x);
  // Both contact functions get the same handled and point, so what the first writes there is seen
  // by the second. On equal priority x goes first.
  int16_t handled = 0;
  ObjContactFn fx = x->controller->contact_fn, fy = y->controller->contact_fn;
  if (x->controller->priority >= y->controller->priority) {
    if (fx) fx(x, a, y, b, &handled, &point);
    if (fy) fy(y, b, x, a, &handled, &point);
  } else {
    if (fy) fy(y, b, x, a, &handled, &point);
    if (fx) fx(x, a, y, b, &handled, &point);
  }
  nan_check_translation(x->body);
  nan_check_translation(y->body);
}

// Steps 1 to 5 for b alone: true on a hit.
bool node_test_one(PartNode* a, PartNode* b) {
  // Only b's flag is checked here; tree_pair checks a's before it starts the search.
  if (!(b->flags & PART_COLLIDABLE)) return false;
  WorldObject* x = a->owner;
  WorldObject* y = b->owner;
  if (!x || !y || !x->body || !y->body || !x->controller || !y->controller) return false;
  Vec3 point{};
  bool hit = false;
  if (b->flags & PART_PARTICLES) {
    point = b->centre;
    hit = true;
  } else if ((a->flags | b->flags) & PART_RAY_TESTED) {
    // Two ray-tested parts never hit each other. With just one, its object is probed against the
    // other side's part.
    if ((a->flags & PART_RAY_TESTED) && (b->flags & PART_RAY_TESTED)) return false;
    if (a->flags & PART_RAY_TESTED)
      hit = probe_test_node(x, b, &point) != nullptr;
    else
      hit = probe_test_node(y, a, &point) != nullptr;
  } else {
    const bool roots = x->controller->root == a && y->controller->root == b;
    float d;
    Vec3 diff;  // b side minus a side
    // Two roots are compared by their body positions, subtracted before narrowing to float. Near
    // 20,000,000 a float moves in steps of 2, so subtracting float centres there would lose small
    // gaps.
    if (roots) {
      const Vec3d dd{y->body->position.x - x->body->position.x, y->body->position.y - x->body->position.y,
                     y->body->position.z - x->body->position.z};
      d = (float)vec3d_approx_length(&dd);
      diff = Vec3{(float)dd.x, (float)dd.y, (float)dd.z};
    } else {
      diff = vsub(b->centre, a->centre);
      d = vec3_approx_length(&diff);
    }
    // Written as a negated less-than so that a NaN distance is a miss. Spheres that just touch
    // miss too: radii 3 and 2 at distance 5 do not collide.
    if (!(d < a->radius + b->radius)) return false;
    // A sphere flag on either part makes the overlap enough. Otherwise the hull test decides; b
    // goes in as the left side because diff is b minus a.
    if (!((a->flags | b->flags) & (PART_SPHERE_HIT | PART_SPHERE_HIT_B)) &&
        !coll_hull_test(b, &y->body->matrix, a, &x->body->matrix, diff))
      return false;
    // The contact point is not computed from the surfaces: it is the body position of the object
    // with the smaller body radius, x on a tie.
    const Body* small = y->body->radius < x->body->radius ? y->body : x->body;
    point = Vec3{(float)small->position.x, (float)small->position.y, (float)small->position.z};
    hit = true;
  }
  if (!hit) return false;
  respond(a, b, x, y, point);
  return true;
}

// A hit on b ends the search below and after it. After a miss both branches run, so one a part can
// set off a response in each of them.
bool node_test(PartNode* a, PartNode* b) {
  if (node_test_one(a, b)) return true;
  // Step 6: both the first child and the next sibling are tested, whatever the first says.
  const bool child = b->child && node_test(a, b->child);
  const bool sibling = b->sibling && node_test(a, b->sibling);
  return child || sibling;
}

// The return ends only this chain. A hit in a nested call is not reported upwards, so the caller
// goes on with its next sibling. Children are searched only when their parent part did not hit.
void tree_pair(PartNode* chain, PartNode* b_root) {
  for (PartNode* p = chain; p; p = p->sibling) {
    if ((p->flags & PART_COLLIDABLE) && coll_test_node(p, b_root)) {
      p->flags |= PART_HIT;
      return;
    }
    if (p->child) tree_pair(p->child, b_root);
  }
}

void fill_radii(PartNode* part) {
  for (; part; part = part->sibling) {
    // A box set's radius is taken even while it is still 0; the part then stays unset and a later
    // call tries again.
    if (part->radius == COLL_RADIUS_UNSET)
      part->radius = part->boxes ? part->boxes->radius : coll_radius_from_mesh(part);
    if (part->child) fill_radii(part->child);
  }
}

}  // namespace

void coll_frame_reset() {
  g_collision_object_count = 0;
  each_active([](WorldObject* o) {
    o->flags &= (uint16_t) ~(OBJ_MARK_A | OBJ_MARK_B | OBJ_MARK_C);
    if (o->controller) o->controller->flags &= (uint16_t)~CTRL_MARK;
    if (Body* b = o->body) {
      int16_t skill;
      FlightModel* current = nullptr;
      const FlightModel* nominal = nullptr;
      if (b->pilot && g_world_hooks.pilot_rating && g_world_hooks.pilot_rating(b->pilot, &skill, &current, &nominal) &&
          current && nominal)
        current->max_speed = nominal->max_speed;
      // The flag survives only on objects moved by the dock hook. The null check on move_fn keeps
      // an object without one from matching a hook that is not installed.
      if (!(o->move_fn && o->move_fn == g_world_hooks.dock_follow_update)) b->flags &= ~(uint32_t)BODY_RIDES;
    }
    g_collision_object_count++;
  });
}

// Must run before the pairs are compared: during a pass the ratios only go down, so an old value
// would hide farther objects.
void coll_reset_proximity() {
  each_active([](WorldObject* o) {
    if (!o->controller) return;
    o->controller->nearest = nullptr;
    o->controller->nearest_ratio = CTRL_NO_NEAREST;
  });
}

void coll_broad_phase() {
  coll_reset_proximity();
  // The outer loop stops at the tail marker but the inner one does not, so objects from the marker
  // on are tested against earlier ones and never among themselves. Starting b after a visits a
  // pair once.
  for (WorldObject* a = g_world_objects.next; a && a != &g_world_objects && a != g_world_tail_marker; a = a->next) {
    if (!root_of(a) || !a->body) continue;
    for (WorldObject* b = a->next; b && b != &g_world_objects; b = b->next) {
      if (!root_of(b) || !b->body) continue;
      const float r = a->body->radius + b->body->radius;
      const Vec3d& pa = a->body->position;
      const Vec3d& pb = b->body->position;
      if (!((a->flags | b->flags) & OBJ_NOTICED)) {
        // Rejects per axis without a length. Gaps of 4, 4 and 4 pass with r = 5 although the
        // distance is about 6.9; the part tests sort such pairs out.
        if (!(std::fabs(pa.x - pb.x) < r) || !(std::fabs(pa.y - pb.y) < r) || !(std::fabs(pa.z - pb.z) < r)) continue;
        if (!is_owner_pair(a, b)) coll_test_tree_pair(a->controller->root, b->controller->root);
        continue;
      }
      const Vec3d diff{pa.x - pb.x, pa.y - pb.y, pa.z - pb.z};
      const double d = vec3d_approx_length(&diff);
      const double reach = (double)r * COLL_PROX_FACTOR;
      if (!(d < reach)) continue;
      // With r = 10 the reach is 40: distance 20 gives 0.25, and overlapping spheres give 0. The
      // ratio stays below 1 because d is below reach.
      const float ratio = d < r ? 0.0f : (float)((d / reach) * (d / reach));
      // Only a noticed object is recorded as the other's nearest. The strict comparison keeps the
      // first one found on a tie.
      if ((a->flags & OBJ_NOTICED) && b->controller->nearest_ratio > ratio) {
        b->controller->nearest = a;
        b->controller->nearest_ratio = ratio;
      }
      if ((b->flags & OBJ_NOTICED) && a->controller->nearest_ratio > ratio) {
        a->controller->nearest = b;
        a->controller->nearest_ratio = ratio;
      }
      // Owner pairs skip only the part tests; their proximity has been recorded above.
      if (d < r && !is_owner_pair(a, b)) coll_test_tree_pair(a->controller->root, b->controller->root);
    }
  }
}

void coll_update_tree(WorldObject* obj) {
  PartNode* root = root_of(obj);
  if (!root || !obj->body) return;
  Mat4 r = obj->body->matrix;
  // The position travels separately in p, so r keeps the rotation alone.
  r.m[12] = r.m[13] = r.m[14] = 0.0f;
  const Vec3 p{obj->body->matrix.m[12], obj->body->matrix.m[13], obj->body->matrix.m[14]};
  place_chain(root, &r, &p);
  nan_check_translation(obj->body);
}

// Measures from the part centres, so coll_update_tree has to run first. A radius already set is
// kept, and an extent of 0 leaves it unset.
void coll_update_radius(WorldObject* obj) {
  if (!obj || !obj->body) return;
  const Mat4& m = obj->body->matrix;
  const float extent = coll_tree_extent(root_of(obj), m.m[12], m.m[13], m.m[14]);
  nan_check(extent);
  if (obj->body->radius == COLL_RADIUS_UNSET) obj->body->radius = extent;
}

void coll_update_all_trees() {
  each_active([](WorldObject* o) {
    coll_update_tree(o);
    coll_update_radius(o);
  });
}

void coll_fill_radii(PartNode* part) { fill_radii(part); }

void coll_fill_all_radii() {
  each_active([](WorldObject* o) {
    if (PartNode* root = root_of(o)) coll_fill_radii(root);
  });
}

// Farthest vertex from the model's origin: a vertex at (3, 4, 0) gives 5. Flagged parts keep their
// own radius, and a model without vertices gives 0, which reads as unset.
float coll_radius_from_mesh(const PartNode* part) {
  if (part->flags & (PART_PARTICLES | PART_FIXED | PART_KEEP_RADIUS)) return part->radius;
  const Model* m = part->model;
  if (!m) return COLL_NO_MODEL_RADIUS;
  float best = 0.0f;
  for (uint32_t i = 0; m->vertices && i < m->vertex_count; i++) {
    const Vec3 v{m->vertices[i].position[0], m->vertices[i].position[1], m->vertices[i].position[2]};
    best = coll_max_float(best, vec3_length(&v));
  }
  return best;
}

float coll_tree_extent(const PartNode* part, float x, float y, float z) {
  if (!part) return COLL_EMPTY_EXTENT;
  float best = COLL_EMPTY_EXTENT;
  bool any = false;
  for (; part; part = part->sibling) {
    const Vec3 d{part->centre.x - x, part->centre.y - y, part->centre.z - z};
    // A part reaches as far as its centre plus its radius: 6 away with radius 2 gives 8. Children
    // are measured from the same point, not from their parent.
    const float e = vec3_length(&d) + part->radius;
    best = any ? coll_max_float(best, e) : e;
    any = true;
    if (part->child) best = coll_max_float(best, coll_tree_extent(part->child, x, y, z));
  }
  return best;
}

float coll_max_float(float a, float b) { return b > a ? b : a; }

void coll_test_tree_pair(PartNode* a_part, PartNode* b_root) {
  if (a_part && b_root) tree_pair(a_part, b_root);
}

bool coll_test_node(PartNode* a_part, PartNode* b_part) {
  if (!a_part || !b_part) return false;
  return node_test(a_part, b_part);
}

bool coll_hull_test(PartNode* lhs, const Mat4* lhs_matrix, PartNode* rhs, const Mat4* rhs_matrix, Vec3 offset) {
  if (!lhs->boxes || !rhs->boxes) return false;
  // The larger part supplies the boxes; the offset is always hull side minus box side.
  if (lhs->radius > rhs->radius) {
    const Vec3 neg{-offset.x, -offset.y, -offset.z};
    if (!lhs->boxes->boxes) return false;
    return coll_hull_vs_boxes(rhs, lhs, rhs_matrix, lhs_matrix, lhs->boxes, neg);
  }
  if (!rhs->boxes->boxes) return false;
  return coll_hull_vs_boxes(lhs, rhs, lhs_matrix, rhs_matrix, rhs->boxes, offset);
}

bool coll_hull_vs_boxes(PartNode* hull_part, PartNode* box_part, const Mat4* hull_matrix, const Mat4* box_matrix,
                        const CollisionBoxSet* boxes, Vec3 offset) {
  const CollisionBoxSet* hull = hull_part->boxes;
  uint32_t box_bits = 0, hull_bits = 0;
  bool counted = false;
  // A count beyond the array size is treated as no points, so the loop cannot read past hull.
  const int n = hull && hull->point_count <= COLL_HULL_MAX ? hull->point_count : 0;
  for (int i = 0; i < n; i++) {
    Vec3 w;
    // Each point is turned to world axes, shifted by the offset between the parts, then turned
    // back into the box part's axes, where the boxes are axis-aligned.
    mat4_rotate_dir(&w, &hull->hull[i], hull_matrix);
    w = Vec3{w.x + offset.x, w.y + offset.y, w.z + offset.z};
    Vec3 l;
    mat4_unrotate_dir(&l, &w, box_matrix);
    const float lp[3] = {l.x, l.y, l.z};
    bool inside = false, excluded = false;
    uint32_t bits = 0;
    for (const CollisionBox* b = boxes->boxes; b; b = b->next) {
      bool in = true;
      // Both bounds are strict: a point on a face is outside, and a box with no thickness holds
      // nothing.
      for (int k = 0; k < 3 && in; k++) in = b->min[k] < lp[k] && lp[k] < b->max[k];
      if (!in) continue;
      inside = true;
      // One exclusion box cancels the point whatever other boxes hold it, so the loop must look at
      // all boxes before deciding.
      if (b->flags & BOX_EXCLUSION) excluded = true;
      bits |= b->flags & BOX_SUBSYSTEM_BITS;
    }
    if (!inside || excluded) continue;
    counted = true;
    box_bits |= bits;
    hull_bits |= hull->point_bits[i];
  }
  // Written on a miss as well, so the slots describe the latest hull test of each object and not
  // an earlier one.
  if (box_part->owner && box_part->owner->controller) box_part->owner->controller->slot[SLOT_HIT_BITS] = box_bits;
  if (hull_part->owner && hull_part->owner->controller) hull_part->owner->controller->slot[SLOT_HIT_BITS] = hull_bits;
  return counted;
}
