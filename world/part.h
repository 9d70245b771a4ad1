// Part trees: an object's shape is a tree of PartNodes hanging from its controller's root.
// Each part has a model (or a particle emitter), an offset from its parent, a local
// matrix, a collision sphere and optional collision boxes, and a render node in the 3D
// library's scene while it is visible (made by the 3D scene through g_world_hooks). Parts
// can carry animation channels that rebuild their local matrix every step from the
// numbers kept in the controller's slots.
//
// The tree walks go "below and after" a part: its children's subtrees, then its
// following siblings' subtrees, then the part itself (animation walks the sibling
// subtree first, then the children).
#pragma once

#include <cstdint>

#include "math/mat4.h"
#include "math/vec.h"
#include "world/hooks.h"

struct WorldObject;
struct ObjectController;
struct Model;            // r3d/scene/r3d_model.h
struct SceneNode;        // r3d/scene/r3d_node.h
struct CollisionBoxSet;  // the 3D scene's collision boxes and hull
struct ParticleEmitter;  // the 3D scene's emitter of a particle part

// PartNode flags.
enum PartFlags : uint32_t {
  PART_IN_USE = 0x1,
  PART_SWITCHED = 0x2,     // switched on and off by channel kind 14
  PART_VISIBLE = 0x4,      // gets a render node
  PART_PARTICLES = 0x8,    // its render node shows the emitter; always hits in collision
  PART_COLLIDABLE = 0x10,  // set at creation
  PART_RAY_TESTED = 0x20,
  PART_HIT = 0x40,     // hit this step
  PART_LOD = 0x80,     // has level-of-detail models
  PART_FIXED = 0x100,  // cannot be broken off, keeps its radius
  PART_KEEP_RADIUS = 0x200,
  PART_RENDER_A = 0x400,
  PART_RENDER_B = 0x800,
  PART_SPHERE_HIT = 0x2000,  // sphere overlap is a hit without the hull test
  PART_MIRRORED = 0x4000,    // animation channel values negated
  PART_SPHERE_HIT_B = 0x8000,
  PART_GLOW = 0x10000,
  // PART_SPHERE_HIT to the scene: drawn by the view's background passes, never in the main scene.
  PART_BACKGROUND = PART_SPHERE_HIT,
};

// Animation channel kinds: what a channel does to the part's local matrix with the value
// v of its controller slot.
enum AnimKind : uint8_t {
  ANIM_MOVE_X = 3,  // v added to the translation
  ANIM_MOVE_Y = 4,
  ANIM_MOVE_Z = 5,
  ANIM_SCALE = 6,  // uniform scale by v
  ANIM_SCALE_X = 7,
  ANIM_SCALE_Y = 8,
  ANIM_SCALE_Z = 9,
  ANIM_KEEP = 10,    // local := the matrix of the previous step (with rotations: a continuous spin)
  ANIM_TURN_Y = 11,  // rotate by v degrees
  ANIM_TURN_X = 12,
  ANIM_TURN_Z = 13,
  ANIM_SWITCH = 14,  // PART_SWITCHED set while v is non-zero
};

// A channel of a part's list (from the heap; freed with its part).
struct AnimChannel {
  AnimChannel* next;
  uint8_t kind;  // AnimKind
  int8_t slot;   // index into the controller's slot[]
};

struct PartNode {
  PartNode* child;     // first child
  PartNode* sibling;   // next sibling
  WorldObject* owner;  // the object the tree belongs to
  PartRenderFn render_fn;
  uint8_t shade[3];       // 255, 255, 255 at creation
  uint16_t render_value;  // set by scripts (set_part_render_value); 0 at creation
  char* material_name;    // name pattern of the material of the render node, or null
  uint32_t flags;         // PartFlags
  AnimChannel* channels;
  Vec3 offset;           // relative to the parent part
  Vec3 offset_velocity;  // units per second added to offset by the animation
  Vec3 centre;           // world centre of the collision sphere
  Vec3 view_pos;         // relative to the view
  Mat4 local;            // identity plus offset at creation
  float radius;          // collision sphere; also the level-of-detail size
  CollisionBoxSet* boxes;
  int16_t screen_rect[4];  // left, top, right, bottom of the last render
  SceneNode* node;         // render node, null while not attached
  ParticleEmitter* emitter;
  uint16_t flare_colour;  // a flare part's glow colour (the lens flares read it)
  Model* model;
  Model* lod_models[3];  // full, far, null
};

constexpr int32_t PART_POOL_SIZE = 600;

PartNode* part_pool_slot(int32_t index);
void part_pool_reset();  // frees every part (and its channels) and rewinds the cursor

// A new part: identity local matrix, collidable, full shade, the default render callback,
// no owner or links. Null when the pool is full (after the debug trap).
PartNode* part_new();
// A new part owned by obj that becomes its controller's root (null when full).
PartNode* part_new_root(WorldObject* obj);
// A new part at (x, y, z) from its parent with the model and the parent's owner: the
// parent's last child (part_add_child), part's next sibling (part_add_sibling; a next
// sibling part already had is replaced), or the parent's last child through the sibling
// link (part_add_last). Null when the pool is full.
PartNode* part_add_child(PartNode* parent, Model* model, float x, float y, float z);
PartNode* part_add_sibling(PartNode* part, Model* model, float x, float y, float z);
PartNode* part_add_last(PartNode* parent, Model* model, float x, float y, float z);

// Render nodes of the tree below and after part: every visible part gets one from the
// 3D scene; parts_release_render removes (when linked) and frees every node there is.
void parts_attach_render(PartNode* part);
void parts_release_render(PartNode* part);
// One visible non-particle part: its detail models and render node freed, invisible.
void part_release_render(PartNode* part);
// On destroy: render nodes, detail models and emitters of the tree below and after part
// freed, and every part (with its channels) given back to the pool.
void parts_release_all(PartNode* part, WorldObject* obj);

// How often part occurs in the tree below and after tree (a match is not searched below).
int16_t part_tree_count(const PartNode* tree, const PartNode* part);
// The part whose child or sibling field points at part, depth first (children, then
// siblings); *out_link gets the address of that field. Null when none.
PartNode* part_find_link(PartNode* tree, const PartNode* part, PartNode*** out_link);
PartNode* part_find_parent(PartNode* tree, const PartNode* part);
// As part_find_link from obj's root; null (and *out_link null) when part is the root.
PartNode* obj_find_part_link(WorldObject* obj, const PartNode* part, PartNode*** out_link);
// Every visible non-particle part below and after part becomes collidable.
void part_tree_enable_collision(PartNode* part);

// Channels, applied in the order they were added.
AnimChannel* anim_channel_new();  // null when the heap has no room
AnimChannel* anim_channel_add(PartNode* part, uint8_t kind, int8_t slot);
// The tree below and after part: the following sibling's subtree, the children's, then
// the part itself.
void anim_update_tree(const ObjectController* controller, PartNode* part);
// Rebuilds the part's local matrix from its channels, then moves it by offset_velocity.
void anim_update_part(const ObjectController* controller, PartNode* part);
void anim_apply_channel(const ObjectController* controller, PartNode* part, const AnimChannel* channel,
                        const Mat4* saved_local);
