// Scene rendering: z-buffer and z-sort scenes (begin, add subtrees, end, whole-scene
// renders), the view set-up with its view stack, the depth-first traversal that inherits
// model, material, sort-bucket table and render style and culls by bounds, the drawing of
// one model with the bounds callback's screen rectangle, the render-style functions and
// their table, and the box model that draws a Bounds box.
#pragma once

#include <array>
#include <cstdint>

#include "r3d/core/r3d.h"
#include "r3d/scene/r3d_material.h"
#include "r3d/scene/r3d_model.h"
#include "r3d/scene/r3d_node.h"

// A render-style function: (node, model, material, sort-bucket table, style, on-screen
// code); returns the renderer's result (0 when nothing was drawn).
typedef int32_t (*R3dStyleFn)(SceneNode* node, Model* model, Material* material, void* buckets, uint8_t style,
                              uint32_t code);

// Render styles the traversal knows by number (every number not listed draws faces).
enum : uint8_t {
  R3D_STYLE_INHERIT = 0,  // what nodes inherit when nobody sets a style; draws faces
  R3D_STYLE_HIDDEN = 1,   // the subtree is not drawn (never reaches the table in a traversal)
  R3D_STYLE_EDGES = 2,
  R3D_STYLE_FACES = 3,
  R3D_STYLE_POINTS = 4,
  R3D_STYLE_NONE = 5,
  R3D_STYLE_FACES_B = 6,
  R3D_STYLE_FACES_C = 7,
  R3D_STYLE_BOX_POINTS = 8,
  R3D_STYLE_BOX_EDGES = 9,
  R3D_STYLE_BOX_FACES = 10,
};

// The render-style table, indexed by the low byte of a style.
extern const std::array<R3dStyleFn, 256> g_r3d_style_table;

// One level of the view stack: the matrix from camera space into the space of the
// ancestor at this depth, its transform kind, and the node whose transform led here.
struct R3dViewEntry {
  Mat3x4 matrix;
  const SceneNode* node;
  uint8_t kind;
};
// The view stack is indexed by node depth, so a camera may sit at most this deep less one.
constexpr int32_t R3D_VIEW_STACK_SIZE = 16;
extern std::array<R3dViewEntry, R3D_VIEW_STACK_SIZE> g_r3d_view_stack;
extern Mat4x4 g_r3d_view_to_screen;  // the current scene's camera-to-screen matrix (part 118 tag 238)
extern Mat3x4 g_r3d_world_to_view;   // read back from the renderer after the view commit

// ---- scenes ----

// Begins a z-buffer scene: screen mapping, the renderer's buffers, the view and the
// enabled lights, clip planes and environment.
void r3d_dbuf_scene_begin(SceneNode* world, SceneNode* camera, PixelBuffer* colour, PixelBuffer* depth);
// Draws a subtree of the begun scene (r3d_scene_node_render).
void r3d_dbuf_scene_add(SceneNode* node);
// Flushes the renderer and ends the scene: the flush's result (4098 without a renderer).
int32_t r3d_dbuf_scene_end();
// With a current renderer: begins a z-buffer scene, draws every child of the world node
// and ends the scene. Nothing without a renderer. The game's per-frame call.
void r3d_dbuf_scene_render(SceneNode* world, SceneNode* camera, PixelBuffer* colour, PixelBuffer* depth);
// The z-sort counterparts: no depth buffer; primitives are filed into sort-bucket tables
// and drawn at the end (fatal without a primitive service).
void r3d_dsort_scene_begin(SceneNode* world, SceneNode* camera, PixelBuffer* colour);
void r3d_dsort_scene_add(SceneNode* node);
int32_t r3d_dsort_scene_end();
void r3d_dsort_scene_render(SceneNode* world, SceneNode* camera, PixelBuffer* colour);

// Hands the camera's view to the renderer (view stack, matrices, commit) and activates
// lights, clip planes, the environment and the third enable table. 0, or 4098 when the
// camera is not usable (too deep, not below the world: reported as fatal errors).
int32_t r3d_view_setup(SceneNode* world, SceneNode* camera);

// ---- traversal ----

// Draws a subtree of the current scene under the transforms and attributes of its ancestors.
void r3d_scene_node_render(SceneNode* node);
// Draws a node and its subtree with the inherited attributes and accumulated transform
// kind, culling by model bounds and culling boxes.
void r3d_node_render_tree(SceneNode* node, Model* model, Material* material, void* buckets, uint8_t style,
                          uint8_t kind);
// The same for a subtree known to be wholly on screen: no bounds tests.
void r3d_node_render_tree_onscreen(SceneNode* node, Model* model, Material* material, void* buckets, uint8_t style,
                                   uint8_t kind);

// ---- one model ----

// Draws one model now, without and with a sort-bucket table (null material: the default).
void r3d_model_render(SceneNode* node, Model* model, Material* material, uint8_t style, uint32_t code,
                      int32_t use_custom);
void r3d_model_render_ot(SceneNode* node, Model* model, Material* material, void* buckets, uint8_t style, uint32_t code,
                         int32_t use_custom);
// The common drawing: the model's own callback (with use_custom), the sort-bucket table
// of a z-sort scene, the style function and the bounds callback with the clamped rectangle.
void r3d_render_model_core(SceneNode* node, Model* model, Material* material, void* buckets, uint8_t style,
                           uint32_t code, int32_t use_custom);
// The inclusive rectangle handed to the bounds callback from the renderer's drawn area
// (min x, min y, max x, max y, any floats): truncated, clamped to the colour buffer and
// made relative to its origin. 1 when it is not empty.
int32_t r3d_screen_rect_clamp(int32_t out[4], const float area[4], const PixelBuffer* colour);

// ---- render styles ----

int32_t r3d_style_render_faces(SceneNode* node, Model* model, Material* material, void* buckets, uint8_t style,
                               uint32_t code);
int32_t r3d_style_render_tag266(SceneNode* node, Model* model, Material* material, void* buckets, uint8_t style,
                                uint32_t code);
int32_t r3d_style_render_tag209(SceneNode* node, Model* model, Material* material, void* buckets, uint8_t style,
                                uint32_t code);
int32_t r3d_style_render_none(SceneNode* node, Model* model, Material* material, void* buckets, uint8_t style,
                              uint32_t code);
int32_t r3d_style_box_tag209(SceneNode* node, Model* model, Material* material, void* buckets, uint8_t style,
                             uint32_t code);
int32_t r3d_style_box_tag266(SceneNode* node, Model* model, Material* material, void* buckets, uint8_t style,
                             uint32_t code);
int32_t r3d_style_box_faces(SceneNode* node, Model* model, Material* material, void* buckets, uint8_t style,
                            uint32_t code);

// The box model (one fixed model) rewritten to the box: 8 corners (corner i takes the
// maximum x when bit 2 of i is set, y for bit 1, z for bit 0) and 12 faces, pairs 0-1,
// 2-3, 4-5 on the planes +x, +y, +z and 6-7, 8-9, 10-11 on -x, -y, -z. Valid until the
// next call.
Model* r3d_bounds_box_model(const Bounds* bounds);
