// Mesh fracture: a destroyed or hard-struck object's model breaks into pieces that fly
// apart. fracture_random breaks a part's model around random seed points into spinning
// sub-parts of one new debris object; fracture_at_point breaks it around a hit point (or
// into two halves by a plane through it) and makes every piece a world object of its own,
// the halves capped where they were cut, each breaking one generation less than its parent.
// Both work on the part's full-detail model and end by switching the broken object's
// collision off and posting it a destroy message (never a direct destroy, so a collision
// pass that breaks an object never loses one it walks).
//
// The partitions use fixed work arrays for models of at most FRACTURE_MAX_VERTICES vertices
// and FRACTURE_MAX_FACES faces; a larger model is not broken: the object is destroyed whole
// (with a line in the log).
#pragma once

#include <cstdint>

#include "math/vec.h"

struct WorldObject;
struct PartNode;
struct Model;

constexpr int32_t FRACTURE_MAX_VERTICES = 1500;
constexpr int32_t FRACTURE_MAX_FACES = 1500;
constexpr int32_t FRACTURE_MAX_SEEDS = 16;

// The face partition of the last partition (one static record).
struct FaceRecord {
  int16_t face;       // face number in the model
  int16_t piece;      // the piece it goes to
  uint8_t boundary;   // 255 when its corners lie in two or three pieces, 0 when all agree
  int16_t collected;  // raised each time the face is copied into a piece
};
struct FacePartition {
  int16_t piece_count;
  int16_t face_count;
  FaceRecord faces[FRACTURE_MAX_FACES];
};

// The debris object (null when obj is null, the part is not in obj's tree, its model is
// missing or too large, or nothing could be built).
WorldObject* fracture_random(WorldObject* obj, PartNode* part, int16_t seed_count, float cx, float cy, float cz,
                             float exponent);
// split: two halves by the plane through the point; self_destruct: each piece posts itself
// a hit after 500..599 ticks.
void fracture_at_point(WorldObject* obj, PartNode* part, int16_t seed_count, float px, float py, float pz,
                       float exponent, uint8_t split, uint8_t self_destruct);
// The holder object of seed debris (also the debris of the hit reactions): no model,
// drifting with the broken object's motion, its pieces' spin in slots 3 and 4.
WorldObject* debris_clone_node(WorldObject* obj);

// The partitions of the part's model (null when it has no model or one too large).
const FacePartition* mesh_partition_by_seeds(PartNode* part, int16_t seed_count, const Vec3* seeds);
const FacePartition* mesh_partition_by_plane(PartNode* part, int16_t piece_count, Vec3 normal, float d);
// The vertices moved so that their mean is the origin; the mean they had.
Vec3 mesh_recentre(Model* model);
// A debris mesh whose name begins with the shaded-debris prefix gets its vertex colours
// jittered by -3..4.
void mesh_shade_jitter(Model* model);
// The tree below the node to the debugger output, one line per node indented by depth.
void debug_dump_node_tree(const PartNode* node, int32_t depth);

// Models registered by the fracture (they live until fracture_models_free, or until the
// 3D library ends with the scene, which frees every model it holds: the scene's end then
// forgets them with fracture_models_forget, so the next level never frees them again).
int32_t fracture_model_count();
void fracture_models_free();
void fracture_models_forget();
