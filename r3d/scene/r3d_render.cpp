// Scene rendering state, host callbacks and the renderer's bounds test.
#include "r3d/scene/r3d_render.h"

// Keeps the state of the scene being drawn and the host callbacks that the traversal reads for
// each model. The bounds test passes a box to the renderer, while the two mode-specific bounds
// setters check their mode and then share the general setter.
#define R3D_SOURCE "r3d_render"

#include "r3d/scene/r3d_module.h"

int32_t g_r3d_scene_mode = R3D_SCENE_NONE;
SceneNode* g_r3d_scene_world = nullptr;
PixelBuffer* g_r3d_scene_colour = nullptr;
uint8_t g_r3d_view_kind = R3D_XFORM_IDENTITY;
R3dBoundsCallbackFn g_r3d_bounds_callback = nullptr;
R3dPrimitiveCallbackFn g_r3d_dsort_primitive_callback = nullptr;

static const RendererMethods* renderer_methods() {
  return g_r3d_renderer ? reinterpret_cast<const RendererMethods*>(g_r3d_renderer->methods) : nullptr;
}

uint32_t r3d_bounds_onscreen_check(const Bounds* bounds) {
  R3D_ASSERT(bounds != nullptr);
  const RendererMethods* m = renderer_methods();
  if (!m || !bounds) return R3D_TAG_OFF_SCREEN;
  // Preset so that a test that writes no code leaves the box culled.
  uint32_t code = R3D_TAG_OFF_SCREEN;
  m->bounds_test(g_r3d_renderer, &code, bounds);
  return code;
}

R3dBoundsCallbackFn r3d_render_bounds_callback_set(R3dBoundsCallbackFn callback) {
  const R3dBoundsCallbackFn previous = g_r3d_bounds_callback;
  g_r3d_bounds_callback = callback;
  // The renderer gets only 1 or 0; r3d_render_model_core calls the pointer itself after drawing.
  if (const RendererMethods* m = renderer_methods())
    m->part_set(g_r3d_renderer, R3D_TAG_PART_CALLBACKS, 0, R3D_TAG_BOUNDS_CALLBACK, callback ? 1 : 0);
  return previous;
}

// Null means either a refusal or no previous callback. Clearing goes through
// r3d_render_bounds_callback_set, as null is refused here.
static R3dBoundsCallbackFn checked_set(R3dBoundsCallbackFn callback, int32_t active, const char* mode) {
  R3D_ASSERT(callback != nullptr);
  if (!active) {
    r3d_err_fatal("a %s bounds callback can only be set during %s rendering", mode, mode);
    return nullptr;
  }
  if (!callback) return nullptr;
  return r3d_render_bounds_callback_set(callback);
}

R3dBoundsCallbackFn r3d_dbuf_bounds_callback_set(R3dBoundsCallbackFn callback) {
  return checked_set(callback, g_r3d_dbuf_active, "z-buffer");
}

R3dBoundsCallbackFn r3d_dsort_bounds_callback_set(R3dBoundsCallbackFn callback) {
  return checked_set(callback, g_r3d_dsort_active, "z-sort");
}

// Sends nothing to the renderer: r3d_render_model_core passes a non-null callback along with each
// model it sorts into buckets.
R3dPrimitiveCallbackFn r3d_dsort_primitive_callback_set(R3dPrimitiveCallbackFn callback) {
  const R3dPrimitiveCallbackFn previous = g_r3d_dsort_primitive_callback;
  g_r3d_dsort_primitive_callback = callback;
  return previous;
}
