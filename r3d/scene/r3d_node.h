// Scene nodes: a tree of nodes, each with a transform into its parent's space, optional
// model, material, render style and sort-bucket table inherited by its subtree, and a
// type with type data (light, camera, culling box, clip plane). Building and editing the
// tree with depths kept current, path search, transforms between any two nodes, camera
// matrices and the bounds of a hierarchy.
#pragma once

#include <cstdint>

#include "r3d/core/r3d.h"
#include "r3d/scene/r3d_material.h"
#include "r3d/scene/r3d_model.h"

// Node types.
enum : uint8_t {
  R3D_NODE_GROUP = 0,
  R3D_NODE_MODEL = 1,
  R3D_NODE_LIGHT = 2,
  R3D_NODE_CAMERA = 3,
  R3D_NODE_BOUNDS = 5,       // culling box: skip the subtree when wholly off screen
  R3D_NODE_BOUNDS_ALL = 6,   // also: draw without further tests when wholly on screen
  R3D_NODE_CLIP_PLANE = 7,
  R3D_NODE_TYPE8 = 8,        // member of the third enable table
};

// A scene node (block of class 10 under the module anchor).
struct SceneNode {
  SceneNode* next;        // next sibling, or null
  SceneNode** prev_link;  // the link pointing here (parent's children or previous next), null when detached
  SceneNode* children;    // first child (the newest), or null
  SceneNode* parent;      // or null for a root
  uint16_t depth;         // 0 for a root
  uint8_t type;
  const char* name;       // used by path search, or null
  Model* model;           // or null: inherit
  Material* material;     // or null: inherit
  uint8_t style;          // 0 inherit, 1 hidden, others a style function
  void* buckets;          // SortBuckets, or null: inherit
  Transform transform;    // into the parent's space; kind 6 is the identity
  void* type_data;        // Light, Camera, Bounds or ClipPlane, or the host's own, or null
  intptr_t user;          // the host's; never read
};

// Light flags: bits 0-1 the kind, bit 2 a switch passed to the renderer.
enum : uint8_t {
  R3D_LIGHT_POINT = 0,
  R3D_LIGHT_DIRECTIONAL = 1,
  R3D_LIGHT_CONE = 2,
  R3D_LIGHT_IGNORED = 3,
  R3D_LIGHT_KIND_MASK = 0x3,
  R3D_LIGHT_SWITCH = 0x4,
};

// A light's data (class 13).
struct Light {
  intptr_t reserved;
  uint8_t flags;
  uint32_t colour;  // 0xRRGGBB
  float attenuation_constant, attenuation_linear, attenuation_quadratic;
  uint16_t outer_angle, inner_angle;  // cone angles, 1/65536 turn
};

// Camera types.
enum : uint8_t {
  R3D_CAMERA_PARALLEL_OFFSET = 0,
  R3D_CAMERA_PERSPECTIVE_OFFSET = 1,
  R3D_CAMERA_NONE = 2,
  R3D_CAMERA_PARALLEL = 3,
  R3D_CAMERA_PERSPECTIVE = 4,
};

// A camera's data (class 14).
struct Camera {
  intptr_t reserved;
  uint8_t type;
  uint16_t fov;  // 1/65536 turn
  float hither, yon, aspect, width, height;
};

// A culling box (class 15).
struct Bounds {
  float min[3];
  float max[3];
};

// A clip plane (class 15, or 16 read from a file): a x + b y + c z + d.
struct ClipPlane {
  float plane[4];
};

// The constants of the parallel camera matrices: z maps hither to +1 and yon to -1.
constexpr float R3D_CAMERA_P = 2.0f;
constexpr float R3D_CAMERA_Q = 1.0f;
constexpr float R3D_CAMERA_R = 0.5f;

// The current scene's screen offsets (set by scene begin; 0 outside a scene).
extern float g_r3d_screen_offset_x;
extern float g_r3d_screen_offset_y;

// The kind of a combination of two transforms (accumulated kind, next kind): 0 unless both
// are length-preserving.
extern const uint8_t g_r3d_kind_table[R3D_XFORM_KIND_COUNT][R3D_XFORM_KIND_COUNT];

// A zeroed node with transform kind 0 holding the identity; type data as given, else a
// default record for types 2, 3, 5, 6 and 7. Null without memory.
SceneNode* r3d_node_allocate(uint8_t type, void* type_data);
// Frees a detached node and its subtree, taking each node out of its enable table first.
void r3d_node_free(SceneNode* node);
// Inserts a detached child first among the parent's children; returns the child.
SceneNode* r3d_node_add(SceneNode* parent, SceneNode* child);
// Unlinks an attached node, making it a root of depth 0; returns it.
SceneNode* r3d_node_remove(SceneNode* node);
// Moves the node under the new parent (null: makes it a root) keeping its place in the world.
void r3d_node_relink(SceneNode* new_parent, SceneNode* node);
// Sets the depth of the node and depth + distance of each descendant.
void r3d_node_set_depth(SceneNode* node, uint16_t depth);
// callback(child, user) per child in list order (the child may be detached or freed);
// the first non-zero result, else 0.
typedef int32_t (*R3dNodeFn)(SceneNode* child, void* user);
int32_t r3d_node_enum_children(SceneNode* node, R3dNodeFn callback, void* user);
// Nodes below the root matching a '/'-separated path of name patterns, at most max.
int32_t r3d_node_search_many(SceneNode* root, const char* path, SceneNode** out, int32_t max);
// The first match, or null.
SceneNode* r3d_node_search(SceneNode* root, const char* path);
// The matrix from the node's space into the ancestor's (null: the root's): 1, or 0 when
// the ancestor is not on the parent chain (the matrix then reaches the root).
int32_t r3d_node_to_node_matrix(const SceneNode* from, const SceneNode* ancestor, Mat3x4* out);
int32_t r3d_node_to_node_matrix_typed(const SceneNode* from, const SceneNode* ancestor, Mat3x4* out, uint8_t* kind);
// The matrix from any node's space into any other's; returns the combined kind.
uint8_t r3d_node_to_node_transform(Mat3x4* out, const SceneNode* from, const SceneNode* to);
// The camera-to-screen matrix: 242 parallel, 241 perspective (type 2 writes nothing), 0 others.
int32_t r3d_camera_to_screen_matrix(Mat4x4* out, const SceneNode* camera);
void r3d_camera_perspective_matrix(Mat4x4* out, uint16_t fov, float aspect, float n, float f, float ox, float oy);
// The camera-to-screen matrix preceded by the node-to-camera transform.
void r3d_node_to_screen_matrix(Mat4x4* out, const SceneNode* node, const SceneNode* camera);
// The box (min x, y, z, max x, y, z) in the node's space around every model node below.
float* r3d_node_hierarchy_bounds(float out[6], const SceneNode* node);
// The matrix of a transform (identity for kind 6) and the inverse by kind.
void r3d_node_xform_matrix(Mat3x4* out, const Transform* x);
void r3d_inverse_by_kind(Mat3x4* out, const Mat3x4* in, uint8_t kind);
