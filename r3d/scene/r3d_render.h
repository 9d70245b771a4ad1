// Scene rendering state and the host callbacks: the scene mode, the bounds callback that
// watches every drawn model's screen rectangle, the z-sort primitive callback and the
// renderer's bounds test. (The scene traversal builds on these.)
#pragma once

#include <cstdint>

#include "r3d/core/r3d.h"
#include "r3d/scene/r3d_model.h"
#include "r3d/scene/r3d_node.h"

// The host's bounds callback: (node, model, material, sort-bucket table, style, the
// model-to-screen cache, the inclusive screen rectangle x0, y0, x1, y1 relative to the
// colour buffer's origin).
typedef int32_t (*R3dBoundsCallbackFn)(SceneNode* node, Model* model, Material* material, void* buckets, uint8_t style,
                                       const Mat4x4* model_to_screen, const int32_t rect[4]);
// The host's z-sort primitive callback (handed to the renderer, part 123 tag 260).
typedef int32_t (*R3dPrimitiveCallbackFn)(void* primitive, void* user);

enum : int32_t { R3D_SCENE_NONE = 0, R3D_SCENE_DBUF = 1, R3D_SCENE_DSORT = 2 };

extern int32_t g_r3d_scene_mode;          // R3D_SCENE_*
extern SceneNode* g_r3d_scene_world;      // the current scene's world node
extern PixelBuffer* g_r3d_scene_colour;   // the current scene's colour buffer
extern uint8_t g_r3d_view_kind;           // transform kind of the camera-to-world chain
extern R3dBoundsCallbackFn g_r3d_bounds_callback;
extern R3dPrimitiveCallbackFn g_r3d_dsort_primitive_callback;

// On-screen code of a box under the current model-to-view matrix: 276 wholly on screen,
// 277 wholly off, else partly. Without a renderer: 277.
uint32_t r3d_bounds_onscreen_check(const Bounds* bounds);
// Stores the callback and tells the renderer (part 119 tag 255) whether one is set.
R3dBoundsCallbackFn r3d_render_bounds_callback_set(R3dBoundsCallbackFn callback);
// The same, only during z-buffer (z-sort) rendering and for a non-null callback; else a
// fatal error, nothing set, and null returned.
R3dBoundsCallbackFn r3d_dbuf_bounds_callback_set(R3dBoundsCallbackFn callback);
R3dBoundsCallbackFn r3d_dsort_bounds_callback_set(R3dBoundsCallbackFn callback);
R3dPrimitiveCallbackFn r3d_dsort_primitive_callback_set(R3dPrimitiveCallbackFn callback);  // returns the previous
