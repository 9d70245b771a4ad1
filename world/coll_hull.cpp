// Collision hulls and boxes: the hull points of a model, the boxes of a set, their
// rescale and text export, the collision sets list, and breaking a part off an object.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/dbg.h"
#include "r3d/scene/r3d_model.h"
#include "res/file.h"
#include "world/coll.h"
#include "world/hooks.h"
#include "world/movers.h"
#include "world/obj.h"
#include "world/part.h"

// Prepares the collision sets that the hull test reads and splits parts off objects. A set is
// allocated zero-filled, linked into the global list separately, and then given hull points,
// bounds, boxes and a radius. Subsystem boxes must be in the set before coll_hull_build, since
// only that step passes their bits to hull points. The other hull builders choose points by
// direction instead. A set owns its box list, and both are released together at the end. Detaching
// works on part trees: a holder takes the part's place and the part becomes the root of a new
// object.
CollisionBoxSet* g_collision_sets;

namespace {

Vec3 vertex_at(const Model* m, int32_t i) {
  const float* p = m->vertices[i].position;
  return Vec3{p[0], p[1], p[2]};
}

float dist(const Vec3& a, const Vec3& b) {
  const Vec3 d{a.x - b.x, a.y - b.y, a.z - b.z};
  return vec3_length(&d);
}

// A missing model or vertex array counts as 0 vertices, which lets the loops below run without
// checks of their own.
int32_t vertex_count(const Model* m) { return m && m->vertices ? (int32_t)m->vertex_count : 0; }

// The hull point nearest to p (the first on a tie).
int nearest_hull_point(const CollisionBoxSet* set, const Vec3& p) {
  // An empty set also returns 0, which is still a valid index into the arrays.
  int best = 0;
  float best_d = 0.0f;
  for (int i = 0; i < set->point_count && i < COLL_HULL_MAX; i++) {
    const float d = dist(set->hull[i], p);
    if (i == 0 || d < best_d) best = i, best_d = d;
  }
  return best;
}

// Only these characters reach an exported file's name.
bool safe_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
}

}  // namespace

void coll_hull_build(const Model* model, CollisionBoxSet* set) {
  if (!model || !set) return;
  set->hull[0] = Vec3{0, 0, 0};
  set->point_count = COLL_HULL_POINTS;
  // Cleared first because the bits are merged in below; a rebuild would otherwise keep those of
  // the old points.
  for (uint32_t& bits : set->point_bits) bits = 0;
  const int32_t n = vertex_count(model);
  // Each round takes the vertex whose nearest chosen point is farthest away. For vertices at x =
  // 1, 4 and 10 the origin comes first, then 10, then 4, as 4 is 4 away from its nearest point and
  // 1 only 1.
  for (int i = 1; i < COLL_HULL_POINTS; i++) {
    int32_t best = -1;
    float best_d = 0.0f;
    for (int32_t v = 0; v < n; v++) {
      const Vec3 p = vertex_at(model, v);
      float nearest = 2e36f;
      for (int k = 0; k < i; k++) nearest = std::fmin(nearest, dist(p, set->hull[k]));
      // A vertex already chosen is at distance 0 and fails the strict comparison, so it is not
      // picked twice.
      if (nearest > best_d) best = v, best_d = nearest;
    }
    // No vertex farther than 0 from the points so far: the point stays at the origin.
    set->hull[i] = best >= 0 ? vertex_at(model, best) : Vec3{0, 0, 0};
  }
  const Vec3 bmin{model->bounds_min[0], model->bounds_min[1], model->bounds_min[2]};
  const Vec3 bmax{model->bounds_max[0], model->bounds_max[1], model->bounds_max[2]};
  // Only a set without boxes gets the bounds as its box. If the allocation fails the set has no
  // box, but its hull and radius are still filled in.
  if (!set->boxes) {
    CollisionBox* b = static_cast<CollisionBox*>(calloc(1, sizeof(CollisionBox)));
    if (b) {
      b->max[0] = bmax.x, b->max[1] = bmax.y, b->max[2] = bmax.z;
      b->min[0] = bmin.x, b->min[1] = bmin.y, b->min[2] = bmin.z;
      b->flags = BOX_DEFAULT;
      set->boxes = b;
    }
  }
  set->bounds_min = bmin;
  set->bounds_max = bmax;
  for (const CollisionBox* b = set->boxes; b; b = b->next) {
    if (!(b->flags & BOX_SUBSYSTEM)) continue;
    const Vec3 c{(b->max[0] + b->min[0]) / COLL_HALF, (b->max[1] + b->min[1]) / COLL_HALF,
                 (b->max[2] + b->min[2]) / COLL_HALF};
    // Merged and not assigned, because several subsystem boxes can share one nearest hull point. A
    // box with flags 0x310 passes on 0x300, subsystem number 3.
    set->point_bits[nearest_hull_point(set, c)] |= b->flags & BOX_SUBSYSTEM_BITS;
  }
  // The longer of the two corner vectors: corners (-3, -4, 0) and (1, 2, 2) have lengths 5 and 3,
  // giving 5. A radius already present is kept.
  if (set->radius == COLL_RADIUS_UNSET) set->radius = coll_max_float(vec3_length(&bmin), vec3_length(&bmax));
}

// Does nothing when the set is full or already holds exactly this point. The new point carries no
// subsystem bits.
void coll_hull_add_point(PartNode* part, float x, float y, float z) {
  CollisionBoxSet* set = part ? part->boxes : nullptr;
  if (!set || set->point_count >= COLL_HULL_MAX) return;
  for (int i = 0; i < set->point_count; i++)
    if (set->hull[i].x == x && set->hull[i].y == y && set->hull[i].z == z) return;
  set->point_bits[set->point_count] = 0;
  set->hull[set->point_count++] = Vec3{x, y, z};
}

// Scores how far a vertex lies along the direction, less half its sideways distance: 10 along with
// 4 and 2 sideways gives 7, so a vertex 8 straight ahead wins. Returns -1 when no score is above
// 0.
int16_t coll_mesh_extreme_vertex(const Model* model, const Vec3* direction) {
  Mat4 frame;
  mat4_identity(&frame);
  mat4_look_along(direction, nullptr, &frame);
  int16_t best = -1;
  float best_score = 0.0f;
  const int32_t n = vertex_count(model);
  // The index is returned as int16_t, so vertices after 32767 are not considered.
  for (int32_t i = 0; i < n && i <= INT16_MAX; i++) {
    const Vec3 v = vertex_at(model, i);
    Vec3 l;
    mat4_unrotate_dir(&l, &v, &frame);
    const float score = l.z - (std::fabs(l.x) + std::fabs(l.y)) / COLL_SPREAD;
    if (score > best_score) best = (int16_t)i, best_score = score;
  }
  return best;
}

// The first vertex is always taken, so -1 comes back only when there are none; ties keep the lower
// index.
int16_t coll_mesh_nearest_vertex(const Model* model, const Vec3* point) {
  int16_t best = -1;
  float best_d = 0.0f;
  const int32_t n = vertex_count(model);
  for (int32_t i = 0; i < n && i <= INT16_MAX; i++) {
    const float d = dist(vertex_at(model, i), *point);
    if (best < 0 || d < best_d) best = (int16_t)i, best_d = d;
  }
  return best;
}

// Both corners start at the origin, so the bounds always contain it: vertices between x = 2 and x
// = 5 give 0 to 5. Without vertices both corners are zero.
void coll_mesh_bounds(const Model* model, Vec3* out_max, Vec3* out_min) {
  *out_max = Vec3{0, 0, 0};
  *out_min = Vec3{0, 0, 0};
  const int32_t n = vertex_count(model);
  for (int32_t i = 0; i < n; i++) {
    const Vec3 v = vertex_at(model, i);
    out_max->x = std::fmax(out_max->x, v.x), out_min->x = std::fmin(out_min->x, v.x);
    out_max->y = std::fmax(out_max->y, v.y), out_min->y = std::fmin(out_min->y, v.y);
    out_max->z = std::fmax(out_max->z, v.z), out_min->z = std::fmin(out_min->z, v.z);
  }
}

// Without a model every point becomes the origin, because the vertex search then finds nothing.
void coll_hull_from_16_dirs(PartNode* part) {
  static const float k_dirs[16][3] = {{1, 1, 1},  {-1, 1, 1},  {-1, 1, -1},  {1, 1, -1},  {0, 0, 1},  {1, 0, 1},
                                      {1, 0, 0},  {1, 0, -1},  {0, 0, -1},   {-1, 0, -1}, {-1, 0, 0}, {-1, 0, 1},
                                      {1, -1, 1}, {-1, -1, 1}, {-1, -1, -1}, {1, -1, -1}};
  CollisionBoxSet* set = part ? part->boxes : nullptr;
  if (!set) return;
  for (int i = 0; i < 16; i++) {
    Vec3 d{k_dirs[i][0], k_dirs[i][1], k_dirs[i][2]};
    vec3_normalize(&d);
    const int16_t v = coll_mesh_extreme_vertex(part->model, &d);
    // No vertex lies out along the direction: the point is the origin.
    set->hull[i] = v >= 0 ? vertex_at(part->model, v) : Vec3{0, 0, 0};
  }
  set->point_count = 16;
}

// Aims at points on the ellipsoid that fills the model bounds and takes the nearest vertex to
// each. Bounds of -2 to 6 in x give half 4 and centre 2, so a direction of +1 in x aims at 6. It
// reads the bounds directly, hence the early return without a model.
void coll_hull_from_14_dirs(PartNode* part) {
  static const float k_angles[14][2] = {{0, 0},    {0, 90},   {0, 180},   {0, 270},   {45, 45},   {45, 135}, {45, 225},
                                        {45, 315}, {-45, 45}, {-45, 135}, {-45, 225}, {-45, 315}, {90, 0},   {-90, 0}};
  CollisionBoxSet* set = part ? part->boxes : nullptr;
  if (!set || !part->model) return;
  const Model* m = part->model;
  Vec3 half, centre;
  half.x = (m->bounds_max[0] - m->bounds_min[0]) / COLL_HALF,
  centre.x = (m->bounds_max[0] + m->bounds_min[0]) / COLL_HALF;
  half.y = (m->bounds_max[1] - m->bounds_min[1]) / COLL_HALF,
  centre.y = (m->bounds_max[1] + m->bounds_min[1]) / COLL_HALF;
  half.z = (m->bounds_max[2] - m->bounds_min[2]) / COLL_HALF,
  centre.z = (m->bounds_max[2] + m->bounds_min[2]) / COLL_HALF;
  for (int i = 0; i < 14; i++) {
    const Vec3 z{0, 0, 1};
    Vec3 d;
    // Tilts the z axis about x first and then turns it about y. The table covers the six axis
    // directions and eight diagonals.
    vec3_rotate_x_deg(&d, k_angles[i][0], &z);
    vec3_rotate_y_deg(&d, k_angles[i][1], &d);
    const Vec3 target{centre.x + half.x * d.x, centre.y + half.y * d.y, centre.z + half.z * d.z};
    const int16_t v = coll_mesh_nearest_vertex(m, &target);
    set->hull[i] = v >= 0 ? vertex_at(m, v) : Vec3{0, 0, 0};
  }
  set->point_count = 14;
}

// The returned box belongs to the set and is freed with it, so the caller must not free it.
CollisionBox* coll_box_add(PartNode* part, float x1, float y1, float z1, float x2, float y2, float z2, uint32_t flags) {
  CollisionBoxSet* set = part ? part->boxes : nullptr;
  if (!set) return nullptr;
  CollisionBox* b = static_cast<CollisionBox*>(calloc(1, sizeof(CollisionBox)));
  if (!b) return nullptr;
  const float a[3] = {x1, y1, z1}, c[3] = {x2, y2, z2};
  // Sorted per axis, because the inside test needs min below max: 5 and -3 become -3 and 5.
  for (int k = 0; k < 3; k++) b->min[k] = std::fmin(a[k], c[k]), b->max[k] = std::fmax(a[k], c[k]);
  b->flags = flags;
  if (!set->boxes || (set->boxes->flags & BOX_DEFAULT)) {
    collision_box_list_free(set->boxes);
    set->boxes = b;
  } else {
    CollisionBox* last = set->boxes;
    while (last->next) last = last->next;
    last->next = b;
  }
  return b;
}

// The whole set scales, so hits still match the scaled mesh.
void coll_boxes_rescale(CollisionBoxSet* set, float new_radius) {
  // An unset radius gives no scale and would divide by zero. From radius 5 to 10 the factor is 2,
  // and a box edge at 3 moves to 6.
  if (!set || set->radius == COLL_RADIUS_UNSET) return;
  const float s = new_radius / set->radius;
  for (CollisionBox* b = set->boxes; b; b = b->next)
    for (int k = 0; k < 3; k++) b->min[k] *= s, b->max[k] *= s;
  for (int i = 0; i < COLL_HULL_MAX; i++)
    set->hull[i] = Vec3{set->hull[i].x * s, set->hull[i].y * s, set->hull[i].z * s};
  set->bounds_min = Vec3{set->bounds_min.x * s, set->bounds_min.y * s, set->bounds_min.z * s};
  set->bounds_max = Vec3{set->bounds_max.x * s, set->bounds_max.y * s, set->bounds_max.z * s};
  set->radius = new_radius;
}

// The model's name after its last separator with its extension replaced by ".box",
// reduced to letters, digits, '_', '-' and '.', with no ".." left in it: a name from a
// data file can then only name a file in the current folder.
bool coll_boxes_export_name(const char* model_name, char* out, int32_t out_size) {
  if (!model_name || !out || out_size <= 0) return false;
  out[0] = 0;
  const char* base = model_name;
  for (const char* p = model_name; *p; p++)
    if (*p == '\\' || *p == '/') base = p + 1;
  std::string name;
  for (const char* p = base; *p; p++)
    if (safe_char(*p)) name += *p;
  // The extension is cut after filtering: "ships/a b.3ds" becomes "ab.3ds", then "ab", then
  // "ab.box". A name with nothing before its only dot ends up empty and is refused.
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  // Removes one dot at a time and searches again, since a longer run still holds a pair: "a...b"
  // becomes "a..b", then "a.b".
  size_t at;
  while ((at = name.find("..")) != std::string::npos) name.erase(at, 1);
  while (!name.empty() && name[0] == '.') name.erase(0, 1);
  if (name.empty()) return false;
  name += ".box";
  // Equal length is refused too, because the terminating zero needs a byte.
  if ((int32_t)name.size() >= out_size) return false;
  memcpy(out, name.c_str(), name.size() + 1);
  return true;
}

bool coll_boxes_export(const Model* model, const PartNode* part) {
  char name[256];
  // The name check also fails for a null model name.
  if (!model || !part || !part->boxes || !coll_boxes_export_name(model->name, name, (int32_t)sizeof name)) {
    dbg_out("coll_boxes_export: no usable model name");
    return false;
  }
  std::string text = std::string("collision boxes of ") + (model->name ? model->name : "") + "\n";
  for (const CollisionBox* b = part->boxes->boxes; b; b = b->next) {
    char line[160];
    // Writes min and then max, rounded to whole units, so -1.6 becomes -2. Subsystem boxes are
    // written as "normal". Six 64-bit numbers with the longest word still fit in the buffer.
    snprintf(line, sizeof line, "%s %ld %ld %ld %ld %ld %ld\n", (b->flags & BOX_EXCLUSION) ? "exclusion" : "normal",
             lroundf(b->min[0]), lroundf(b->min[1]), lroundf(b->min[2]), lroundf(b->max[0]), lroundf(b->max[1]),
             lroundf(b->max[2]));
    text += line;
  }
  char host[FILE_HOST_PATH_MAX];
  if (!file_host_path(name, host, sizeof host) || !file_write_replace(host, text.data(), text.size())) {
    dbg_printf("coll_boxes_export: %s cannot be written\n", name);
    return false;
  }
  return true;
}

// The old part keeps its own sibling and child pointers; a caller that reuses it must cut the
// sibling link, as coll_detach_subtree does.
PartNode* coll_tree_replace(PartNode* tree, PartNode* old_part, PartNode* new_part) {
  // The tree's own search finds a part at any depth, also below a sibling that is not
  // the last of its chain.
  PartNode** link = nullptr;
  if (!tree || !old_part || !part_find_link(tree, old_part, &link) || !link) return nullptr;
  *link = new_part;
  new_part->sibling = old_part->sibling;
  new_part->child = nullptr;
  return old_part;
}

// Returns the new object on success and obj itself when nothing could be broken off, so callers
// can compare the result with obj. The part's centre must be current, because it becomes the new
// body's position.
WorldObject* coll_detach_subtree(WorldObject* obj, PartNode* part) {
  if (!part) {
    dbg_break();
    return obj;
  }
  if (!obj || !obj->controller || !obj->body) return obj;
  PartNode* root = obj->controller->root;
  // A root without siblings is the whole object, so there is nothing to split. Fixed parts stay,
  // which includes the holders left by earlier detachments.
  if ((part == root && !part->sibling) || (part->flags & PART_FIXED)) return obj;
  PartNode* holder = part_new();
  if (!holder) return obj;
  // The fixed flag also makes coll_radius_from_mesh return the holder's own radius instead of the
  // default for parts without a model.
  holder->flags |= PART_FIXED;
  holder->flags &= ~(uint32_t)PART_COLLIDABLE;
  holder->owner = obj;
  // The root's siblings stay with obj behind the holder; its children leave with the part.
  if (part == root) {
    holder->sibling = root->sibling;
    obj->controller->root = holder;
  } else if (!coll_tree_replace(root, part, holder)) {
    holder->flags = 0;  // back to the pool
    return obj;
  }
  WorldObject* n = obj_create();
  if (!n || !obj_attach_body(n, beh_turn_by_rates)) {
    if (n) {
      n->controller->flags = 0;
      n->flags = 0;
    }
    return obj;
  }
  obj_set_controller_fns(n, obj_sync_node, g_world_hooks.obj_update_parts);
  obj_enable_messages(n, obj->message_fn);
  n->controller->contact_fn = obj->controller->contact_fn;
  n->controller->root = part;
  obj_link(n, (uint16_t)(obj->flags & ~OBJ_TRACKED));
  n->body->matrix = part->local;
  // The siblings now hang on the holder, so keeping this link would put them in both trees.
  part->sibling = nullptr;
  // The local matrix has moved into the body matrix; left in place as well, it would turn the
  // children twice.
  mat4_identity(&part->local);
  n->body->matrix.m[12] = part->centre.x;
  n->body->matrix.m[13] = part->centre.y;
  n->body->matrix.m[14] = part->centre.z;
  n->controller->render_matrix = n->body->matrix;
  n->body->prev_matrix = n->body->matrix;
  // place_chain adds the offset to the body position, so the new root needs a zero offset to stay
  // at its centre.
  part->offset = Vec3{0, 0, 0};
  // The part and everything below it now belong to the new object.
  struct Own {
    static void set(PartNode* p, WorldObject* o) {
      for (; p; p = p->sibling) {
        p->owner = o;
        set(p->child, o);
      }
    }
  };
  // The narrow phase finds a part's object through owner, so the whole subtree has to name the new
  // one.
  part->owner = n;
  Own::set(part->child, n);
  // The world centres below the part have not moved, so the extent can be measured without placing
  // the tree again.
  coll_update_radius(n);
  return n;
}

// ---- The sets -------------------------------------------------------------------------------

CollisionBoxSet* mem_new_collision_set() { return static_cast<CollisionBoxSet*>(calloc(1, sizeof(CollisionBoxSet))); }

// Linked here only (never by the allocation too), so the list cannot turn into a cycle.
void collision_set_append(CollisionBoxSet* set) {
  if (!set) return;
  set->next = nullptr;
  // For an empty list link points at g_collision_sets itself, so the head needs no case of its
  // own.
  CollisionBoxSet** link = &g_collision_sets;
  while (*link) {
    if (*link == set) return;
    link = &(*link)->next;
  }
  *link = set;
}

// Compares the model's address and not its content, and returns the first set that matches.
CollisionBoxSet* collision_set_find(const Model* model) {
  for (CollisionBoxSet* s = g_collision_sets; s; s = s->next)
    if (s->model == model) return s;
  return nullptr;
}

void collision_box_list_free(CollisionBox* box) {
  while (box) {
    // Read before the box is freed, as the link lives inside it. A null list is simply empty.
    CollisionBox* next = box->next;
    free(box);
    box = next;
  }
}

// Parts whose boxes pointer names a listed set are not updated, so they must not be hull-tested
// after this.
void collision_sets_free_all() {
  for (CollisionBoxSet* s = g_collision_sets; s;) {
    CollisionBoxSet* next = s->next;
    collision_box_list_free(s->boxes);
    free(s);
    s = next;
  }
  g_collision_sets = nullptr;
}
