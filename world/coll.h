// Collision: once per world step every pair of objects whose bounding spheres meet is
// tested part by part. Each part tree doubles as a sphere tree (every part has a world
// centre and a radius). Two overlapping parts collide when one is a plain sphere, when a
// ray test says so, or when a hull point of the smaller part lies inside a collision box
// of the larger one; the hull test also reports which ship subsystems were struck. A
// collision fires the event hooks of both objects and calls both contact functions, the
// higher priority first. The same pass keeps, for every object, the nearest
// proximity-noticed object and how near it is.
//
// The hulls and boxes: every imported model has one CollisionBoxSet (made by the 3D
// scene's model import, kept on g_collision_sets): up to 16 hull points on the model's
// surface with the subsystem bits each carries, the model's bounds and radius, and a
// list of axis-aligned boxes (ordinary, exclusion, subsystem). This module builds the
// hull from the vertices, adds, rescales and exports boxes, and breaks a part off an
// object into an object of its own.
#pragma once

#include <cstdint>

#include "math/mat4.h"
#include "math/vec.h"

struct WorldObject;
struct PartNode;
struct Model;

// CollisionBox flags.
enum CollBoxFlags : uint32_t {
  BOX_EXCLUSION = 0x4,           // a hull point inside it never counts
  BOX_DEFAULT = 0x8,             // made from the model bounds; the first box added replaces it
  BOX_SUBSYSTEM = 0x10,          // gives its subsystem bits to the nearest hull point
  BOX_SUBSYSTEM_BITS = 0x1FF00,  // the subsystem number n << 8
};
constexpr int32_t BOX_SUBSYSTEM_SHIFT = 8;

// An axis-aligned box in model space (C heap).
struct CollisionBox {
  float max[3];
  float min[3];
  CollisionBox* next;
  uint32_t flags;  // CollBoxFlags
};

constexpr int32_t COLL_HULL_MAX = 16;
constexpr int32_t COLL_HULL_POINTS = 12;  // the farthest-point hull of a model

// The collision set of one model (C heap, zero-filled; on g_collision_sets).
struct CollisionBoxSet {
  float radius;  // 0 (COLL_RADIUS_UNSET) until the hull is built
  Vec3 hull[COLL_HULL_MAX];
  Vec3 bounds_min, bounds_max;
  uint32_t point_bits[COLL_HULL_MAX];  // subsystem bits of each hull point
  uint8_t point_count;
  CollisionBox* boxes;  // null: none
  Model* model;         // the key of collision_set_find
  CollisionBoxSet* next;
};

// Records are zero-filled, so zero is the radius that has not been computed yet.
constexpr float COLL_RADIUS_UNSET = 0.0f;
constexpr float COLL_EMPTY_EXTENT = 0.0f;  // extent of an empty part tree
constexpr float COLL_PROX_FACTOR = 4.0f;   // sum of radii stretched this much for proximity
constexpr float COLL_NO_MODEL_RADIUS = 13.0f;
constexpr float COLL_HALF = 2.0f;    // centre = (max + min) / COLL_HALF
constexpr float COLL_SPREAD = 2.0f;  // extreme-vertex score: z' - (|x'| + |y'|) / COLL_SPREAD

extern int32_t g_collision_object_count;  // active objects seen by the last frame reset
extern CollisionBoxSet* g_collision_sets;

// ---- The pass -------------------------------------------------------------------------------
// Per step, before the broad phase: the per-frame marks cleared, piloted craft get their
// nominal top speed back, riders stop riding unless they follow a dock.
void coll_frame_reset();
void coll_broad_phase();
void coll_reset_proximity();
void coll_update_tree(WorldObject* obj);    // world centres of the part tree
void coll_update_radius(WorldObject* obj);  // an unset body radius becomes the tree's extent
void coll_update_all_trees();               // both, for every active object
// Unset radii of the part, its children and its following siblings: the box set's
// radius, else coll_radius_from_mesh.
void coll_fill_radii(PartNode* part);
void coll_fill_all_radii();
float coll_radius_from_mesh(const PartNode* part);
float coll_tree_extent(const PartNode* part, float x, float y, float z);
float coll_max_float(float a, float b);
// The narrow phase: a's sibling chain (and below) against b's whole tree.
void coll_test_tree_pair(PartNode* a_part, PartNode* b_root);
bool coll_test_node(PartNode* a_part, PartNode* b_part);
// The hull test of two parts with the bodies' matrices; offset = lhs side minus rhs side.
bool coll_hull_test(PartNode* lhs, const Mat4* lhs_matrix, PartNode* rhs, const Mat4* rhs_matrix, Vec3 offset);
bool coll_hull_vs_boxes(PartNode* hull_part, PartNode* box_part, const Mat4* hull_matrix, const Mat4* box_matrix,
                        const CollisionBoxSet* boxes, Vec3 offset);

// ---- Hulls and boxes ------------------------------------------------------------------------
void coll_hull_build(const Model* model, CollisionBoxSet* set);
void coll_hull_add_point(PartNode* part, float x, float y, float z);
void coll_hull_from_16_dirs(PartNode* part);
void coll_hull_from_14_dirs(PartNode* part);
int16_t coll_mesh_extreme_vertex(const Model* model, const Vec3* direction);
int16_t coll_mesh_nearest_vertex(const Model* model, const Vec3* point);
void coll_mesh_bounds(const Model* model, Vec3* out_max, Vec3* out_min);
// A box from two opposite corners (any order); null without memory or set.
CollisionBox* coll_box_add(PartNode* part, float x1, float y1, float z1, float x2, float y2, float z2, uint32_t flags);
// Scales the whole set (hull points, bounds, boxes) by new_radius / its radius.
void coll_boxes_rescale(CollisionBoxSet* set, float new_radius);
// The part's boxes as a text file named after the model (see coll_hull.cpp); false when
// nothing was written. The name is reduced to safe characters.
bool coll_boxes_export(const Model* model, const PartNode* part);
// The file name coll_boxes_export writes ("" when the model name leaves nothing usable).
bool coll_boxes_export_name(const char* model_name, char* out, int32_t out_size);
// Puts new_part in old_part's place anywhere below tree (or after it): it takes the link
// that held old_part and old_part's next sibling, and has no children. Returns old_part,
// or null when it is not in the tree.
PartNode* coll_tree_replace(PartNode* tree, PartNode* old_part, PartNode* new_part);
WorldObject* coll_detach_subtree(WorldObject* obj, PartNode* part);

// ---- The sets -------------------------------------------------------------------------------
CollisionBoxSet* mem_new_collision_set();         // zero-filled, not linked; null without memory
void collision_set_append(CollisionBoxSet* set);  // at the tail of g_collision_sets
CollisionBoxSet* collision_set_find(const Model* model);
void collision_box_list_free(CollisionBox* box);
void collision_sets_free_all();  // every set and its boxes; the list empty
