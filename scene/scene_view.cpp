// The views: targets over a widget's rectangle, the world render in its fixed order,
// the bounds callback that grows a view's dirty rectangle, and the end of the frame.
#include <cmath>

#include "app/app.h"
#include "app/prof.h"
#include "gfx/raster.h"
#include "scene/particle.h"
#include "scene/cam.h"
#include "scene/scene.h"
#include "scene/backdrop.h"
#include "scene/surface.h"
#include "scene/bodies.h"
#include "scene/roamers.h"
#include "scene/lwo.h"
#include "scene/planet.h"
#include "scene/scaled.h"
#include "ui/widget.h"
#include "script/hooks.h"
#include "world/obj.h"
#include "world/part.h"

// Draws a view widget by laying colour and depth targets over its rectangle, rendering the scene
// into them and freeing them again. The two view render functions publish those targets in globals
// that the passes read, so create, render and release run in that order. scene_render_world
// clears, poses the cameras, draws backdrop, stars and planets without depth, then the
// depth-tested world, flares, particles and HUD. While models are drawn, the bounds callback grows
// the current view's dirty rectangle, and the next render clears depth only inside it.
int16_t g_view3d_count;
// Both targets are borrowed from the view being drawn and are set back to null when its render
// ends, because the buffers behind them are freed then.
PixelBuffer* g_view_colour_target;
PixelBuffer* g_view_depth_target;
Widget* g_current_view;
float g_fov_degrees = 45.0f;
uint8_t g_inside_view;
const char* g_camera_caption;
WorldObject* g_camera_subject;
uint8_t g_free_camera;
WorldObject* g_free_camera_subject;
uint8_t g_camera_override;
uint8_t g_plain_render;
// A request for the current frame: scene_frame_end drops it, and while it stands the whole depth
// target is cleared instead of the dirty rectangle.
uint8_t g_full_depth_clear;
uint8_t g_clear_colour = SCENE_ZONE_CLEAR;
int16_t g_render_stop;
int16_t g_cockpit_view_mode;
uint8_t g_jitter_amplitude;
ClipRect g_view_rect_screen, g_view_rect_target;
PartNode* g_planet_draw_list[SCENE_PLANET_LIST];
int16_t g_planet_draw_count;

namespace {

constexpr double k_pi = 3.14159265358979323846;

void mark(const char* label) { prof_section(g_profiler, label); }

// One side still at its empty value is enough to count as empty, so a partly grown rectangle is
// not used for a clear.
bool dirty_empty(const ClipRect& r) {
  return r.left == UI_DIRTY_EMPTY.left || r.top == UI_DIRTY_EMPTY.top || r.right == UI_DIRTY_EMPTY.right ||
         r.bottom == UI_DIRTY_EMPTY.bottom;
}

PartNode* root_part(WorldObject* o) { return o && o->controller ? o->controller->root : nullptr; }
SceneNode* root_node(WorldObject* o) {
  PartNode* p = root_part(o);
  return p ? p->node : nullptr;
}
// A missing object, controller, root part or node makes this a no-op, which lets callers pass
// objects that are not on screen or do not exist.
void set_root_style(WorldObject* o, uint8_t style) {
  if (SceneNode* n = root_node(o)) n->style = style;
}

// Reads g_fov_degrees, so it has to run after scene_render_world has chosen the angle. A 640 by
// 480 size gives an aspect of 1.333; a height of zero gives 1 instead of a division by zero.
void set_camera(SceneNode* camera, float w, float h) {
  if (!camera || !camera->type_data) return;
  auto* c = static_cast<Camera*>(camera->type_data);
  c->aspect = h > 0.0f ? w / h : 1.0f;
  c->fov = uint16_t(g_fov_degrees * SCENE_ANGLE_UNITS);
}

void detach(SceneNode* n) {
  if (n && n->parent) r3d_node_remove(n);
}

// The controlled craft and the viewing object's render styles for this render.
void set_render_styles(WorldObject* view_object) {
  WorldObject* c = g_controlled_object;
  PartNode* root = root_part(c);
  if (root && root->node) {
    // The style is settled by overwriting, so the later tests win: a root with both 0x400 and
    // 0x800 ends at 6, and cockpit mode 2 in a plain or external view replaces that with 1.
    root->node->style = 0;
    ParticleEmitter* exhaust = root->child ? root->child->emitter : nullptr;
    if (exhaust && c->body && !(c->body->flags & 0x20) && g_scene_hooks.emitter_show)
      g_scene_hooks.emitter_show(exhaust, true);
    if (root->flags & 0x400) root->node->style = 3;
    if (root->flags & 0x800) root->node->style = 6;
    const bool external = g_scene_hooks.view_is_external_camera && g_scene_hooks.view_is_external_camera(view_object);
    if (g_plain_render || external) {
      if (g_cockpit_view_mode == 2) root->node->style = 1;
      // Undoes the show above, since a plain or external view draws the craft without this
      // emitter.
      if (exhaust && g_scene_hooks.emitter_show) g_scene_hooks.emitter_show(exhaust, false);
    }
  }
  // Comes last so that the viewing object gets 1 even when it is also the controlled craft.
  // scene_render_world puts it back to 0 after the particles.
  set_root_style(view_object, 1);
}

// The camera looks from the viewing object: under its root render node, or, for an
// object that has none, under the scene root with the object's matrix.
void place_camera(WorldObject* view_object) {
  detach(g_scene_camera);
  if (!g_scene_camera) return;
  Mat3x4* m = &g_scene_camera->transform.data.matrix;
  // Rebuilt from identity at every render; otherwise the fixed turn and the object's matrix would
  // pile up from one frame to the next.
  r3d_m34_identity(m);
  r3d_m34_post_rotate_x(m, SCENE_CAMERA_TURN);
  if (SceneNode* n = root_node(view_object)) {
    r3d_node_add(n, g_scene_camera);
    return;
  }
  if (view_object->controller) {
    Mat3x4 world;
    scene_m34_from_mat4(&world, &view_object->controller->render_matrix);
    r3d_m34_post_mul(m, &world);
  }
  if (g_scene_root) r3d_node_add(g_scene_root, g_scene_camera);
}

// Each pass is given no depth buffer, so what is drawn later covers what came before: the call
// order alone decides what hides what.
void background_passes(WorldObject* view_object, float w, float h) {
  set_camera(g_backdrop_camera, w, h);
  if (g_second_backdrop && g_backdrop_root && g_backdrop_camera)
    r3d_dbuf_scene_render(g_backdrop_root, g_backdrop_camera, g_view_colour_target, nullptr);
  mark("backdrop");
  if (!g_plain_render && g_scene_hooks.stars_render) g_scene_hooks.stars_render();
  mark("stars");
  set_camera(g_sky_camera, w, h);
  if (!g_plain_render && g_sky_root && g_sky_camera) {
    // The list is rebuilt at each call from the slots that have a node, and stops at
    // SCENE_PLANET_LIST entries, the size of the array.
    g_planet_draw_count = 0;
    PartNode* const* owners = nullptr;
    const int16_t n = g_scene_hooks.planet_slots ? g_scene_hooks.planet_slots(&owners) : 0;
    for (int16_t i = 0; i < n && owners && g_planet_draw_count < SCENE_PLANET_LIST; i++)
      if (owners[i] && owners[i]->node) g_planet_draw_list[g_planet_draw_count++] = owners[i];
    detach(g_sky_camera);
    r3d_node_add(g_sky_root, g_sky_camera);
    r3d_dbuf_scene_render(g_sky_root, g_sky_camera, g_view_colour_target, nullptr);
    // Far to near; equal depths keep their order (a pair swaps only when strictly less).
    for (bool swapped = true; swapped;) {
      swapped = false;
      for (int16_t i = 0; i + 1 < g_planet_draw_count; i++) {
        // Depths 100, 300, 300 become 300, 300, 100 in the first pass, and the second finds
        // nothing to swap and ends. Swapping equal depths as well would keep the loop running for
        // ever.
        if (g_planet_draw_list[i]->view_pos.z < g_planet_draw_list[i + 1]->view_pos.z) {
          PartNode* t = g_planet_draw_list[i];
          g_planet_draw_list[i] = g_planet_draw_list[i + 1];
          g_planet_draw_list[i + 1] = t;
          swapped = true;
        }
      }
    }
    for (int16_t i = 0; i < g_planet_draw_count && g_planet_root; i++) {
      // The sky camera still hangs under the sky root or is already here from the previous planet,
      // so it is taken off before being added again.
      detach(g_sky_camera);
      r3d_node_add(g_planet_root, g_sky_camera);
      r3d_node_add(g_planet_root, g_planet_draw_list[i]->node);
      r3d_dbuf_scene_render(g_planet_root, g_sky_camera, g_view_colour_target, nullptr);
      // Each planet is alone under the root while it is drawn. Left attached, it would be drawn
      // again with the next one, over the far to near order.
      detach(g_planet_draw_list[i]->node);
    }
  }
  mark("planets");
  (void)view_object;
}

}  // namespace

// A view not registered before is marked for its first paint; false for one that was.
static bool view3d_mark_new(Widget* view) {
  // A null view, or one that already holds either target, is refused, and then neither its dirty
  // rectangle nor the count changes.
  if (!view || view->view_colour || view->view_depth) return false;
  view->dirty = UI_DIRTY_EMPTY;
  return true;
}

void view3d_register(Widget* view) {
  if (view3d_mark_new(view)) g_view3d_count++;
}

// Leaves g_view3d_count alone, so a view taken in this way has no share in the count that
// view3d_unregister lowers.
void view3d_register_unlisted(Widget* view) { view3d_mark_new(view); }

void view3d_unregister(Widget* view) {
  g_view3d_count--;
  view3d_release_targets(view);
}

void view3d_create_targets(Widget* view) {
  int16_t x = 0, y = 0;
  ui_layout(view, &x, &y);
  // The targets are windows into the shared screen and depth buffers at the laid-out position.
  // Without those buffers the pointers become null, which the render functions check for. Existing
  // pointers are overwritten, not freed, so each render pairs this with a release.
  PixelBuffer* c = g_screen_pixelmap ? r3d_pix_allocate_sub(g_screen_pixelmap, x, y, view->w, view->h) : nullptr;
  PixelBuffer* d = g_depth_pixelmap ? r3d_pix_allocate_sub(g_depth_pixelmap, x, y, view->w, view->h) : nullptr;
  // Puts the origin in the middle of the view: a 640 by 480 view gets 320, 240, and an odd width
  // of 75 rounds down to 37.
  if (c) c->origin_x = int16_t(view->w / 2), c->origin_y = int16_t(view->h / 2);
  if (d) d->origin_x = int16_t(view->w / 2), d->origin_y = int16_t(view->h / 2);
  view->view_colour = c;
  view->view_depth = d;
}

void view3d_release_targets(Widget* view) {
  if (!view) return;
  if (view->view_colour) r3d_pix_free(static_cast<PixelBuffer*>(view->view_colour));
  if (view->view_depth) r3d_pix_free(static_cast<PixelBuffer*>(view->view_depth));
  // Nulling both pointers makes a second release harmless and lets view3d_mark_new accept the view
  // again.
  view->view_colour = view->view_depth = nullptr;
}

void view3d_render_object(Widget* view) {
  if (!view) return;
  view3d_create_targets(view);
  g_view_colour_target = static_cast<PixelBuffer*>(view->view_colour);
  g_view_depth_target = static_cast<PixelBuffer*>(view->view_depth);
  int16_t x = 0, y = 0;
  ui_layout(view, &x, &y);
  // Inclusive on all sides: x 10 and a width of 100 give a right edge of 109.
  const ClipRect rect = {x, y, int16_t(x + view->w - 1), int16_t(y + view->h - 1)};
  // The widget's user value is the address of a pointer to the object, not the object itself, so
  // the viewed object can be switched without touching the widget.
  auto* cell = reinterpret_cast<WorldObject**>(view->user);
  WorldObject* object = cell ? *cell : nullptr;
  // Without an object, or without targets (no scene begun), nothing is drawn and no
  // target stays behind.
  if (!object || !g_view_colour_target || !g_view_depth_target || !(object->flags & 0x1)) {
    view3d_release_targets(view);
    g_view_colour_target = g_view_depth_target = nullptr;
    return;
  }
  // Set before preparing and rendering, because the bounds callback grows the dirty rectangle of
  // whichever view is current.
  g_current_view = view;
  view3d_prepare_object(object, view);
  mark("prepare");
  scene_render_world(object, &rect);
  view3d_release_targets(view);
  g_view_colour_target = g_view_depth_target = nullptr;
}

void view3d_render_symbol(Widget* view) {
  if (!view) return;
  view3d_create_targets(view);
  g_view_colour_target = static_cast<PixelBuffer*>(view->view_colour);
  g_view_depth_target = static_cast<PixelBuffer*>(view->view_depth);
  // Here the user value is the symbol itself, with no pointer cell between as in
  // view3d_render_object.
  auto* symbol = reinterpret_cast<HudSymbol*>(view->user);
  if (symbol && g_view_colour_target && g_scene_hooks.hud_symbol_refresh) {
    int16_t x = 0, y = 0;
    ui_layout(view, &x, &y);
    // The clip rectangle and focal length are globals that the symbol's refresh draws with; they
    // are not restored afterwards.
    g_clip_rect = {x, y, int16_t(x + view->w - 1), int16_t(y + view->h - 1)};
    g_focal_length = g_scene_hooks.flight_screen_state && g_scene_hooks.flight_screen_state() == 3
                         ? SCENE_SYMBOL_FOCAL_SCREEN
                         : SCENE_SYMBOL_FOCAL;
    g_current_view = view;
    g_scene_hooks.hud_symbol_refresh(symbol);
  }
  view3d_release_targets(view);
  g_view_colour_target = g_view_depth_target = nullptr;
}

void view3d_render_object_alt(Widget* view) {
  // The style sits on the scene root for this one render and then returns to 0, whatever it was
  // before.
  if (g_scene_root) g_scene_root->style = 3;
  view3d_render_object(view);
  if (g_scene_root) g_scene_root->style = 0;
}

void scene_render_world(WorldObject* view_object, const ClipRect* rect) {
  PixelBuffer* colour = g_view_colour_target;
  PixelBuffer* depth = g_view_depth_target;
  if (!view_object || !rect || !colour || !g_back_buffer || !g_back_buffer->pixels) return;
  // 1.
  if (!g_plain_render) {
    g_view_rect_screen = *rect;
    // Clip edges measured from the target's origin: for a 640 wide view at screen x 0, a clip of 0
    // to 639 becomes -320 to 319.
    g_view_rect_target = {int16_t(g_clip_rect.left - colour->origin_x), int16_t(g_clip_rect.top - colour->origin_y),
                          int16_t(g_clip_rect.right - colour->origin_x),
                          int16_t(g_clip_rect.bottom - colour->origin_y)};
  }
  // 2.
  const int16_t state = g_scene_hooks.flight_screen_state ? g_scene_hooks.flight_screen_state() : 0;
  if (state == 3)
    g_fov_degrees = g_inside_view ? 88.0f : 82.0f;
  else
    g_fov_degrees = g_inside_view ? 73.14f : 45.0f;
  if (g_plain_render) g_fov_degrees = 45.0f;
  const int32_t half = (g_clip_rect.bottom - g_clip_rect.top) / 2;
  // Half the clip height over the tangent of half the angle. A clip from 0 to 479 gives half 239,
  // and at 45 degrees that is 239 / 0.4142, about 577 pixels.
  g_focal_length = float(double(half) / std::tan(double(g_fov_degrees) / 2.0 * k_pi / 180.0));
  // 3. A lock may have moved the back buffer.
  g_screen_pixelmap->pixels = g_back_buffer->pixels;
  // The view's buffer carries its own pixel pointer, so refreshing the screen's alone would leave
  // this one at the old address.
  colour->pixels = g_back_buffer->pixels;
  if (depth) depth->pixels = g_depth_pixelmap->pixels;
  g_view_object = view_object;
  // 4.
  if (g_zone_ambient) {
    light_follow_set(view_object, nullptr, 100, 255);
    light_preset_dim();
    const float x = view_object->body ? std::fabs(view_object->body->matrix.m[8]) : 0.0f;
    g_clear_colour = uint8_t(int32_t(x * SCENE_ZONE_CLEAR_KC + SCENE_ZONE_CLEAR_CC));
  }
  // 5.
  if (colour->type == R3D_PIXEL_INDEX8) {
    // A fixed step overrides both the zone shade and a requested flash, and with the standard
    // colour back the background passes run again.
    if (g_fixed_step) g_clear_colour = SCENE_ZONE_CLEAR;
    r3d_pix_fill(colour, g_clear_colour);
  } else {
    r3d_pix_fill(colour, 0);
  }
  mark("clear");
  // 6. and 7.
  set_render_styles(view_object);
  place_camera(view_object);
  // 8.
  const float w = float(rect->right - rect->left), h = float(rect->bottom - rect->top);
  // 9.
  if (g_planet_root && g_sky_camera && view_object->controller) {
    // The sky camera takes the object's matrix with the camera turn applied ahead of it. The
    // backdrop camera copies the result, and the backdrop mesh copies only its position, so the
    // mesh stays centred on the eye however far the object travels.
    Mat3x4* sky = &g_sky_camera->transform.data.matrix;
    scene_m34_from_mat4(sky, &view_object->controller->render_matrix);
    r3d_m34_pre_rotate_x(sky, SCENE_CAMERA_TURN);
    if (g_second_backdrop && g_backdrop_camera) {
      g_backdrop_camera->transform.data.matrix = *sky;
      if (g_backdrop_mesh_node)
        for (int i = 0; i < 3; i++) g_backdrop_mesh_node->transform.data.matrix.m[3][i] = sky->m[3][i];
    }
  }
  // 10. The dirty rectangle is inclusive: its last column and row are cleared too.
  Widget* view = g_current_view;
  // Uses the rectangle left by the previous render, so it has to run before that rectangle is
  // emptied further down. Old depth left inside it would hide parts of the new frame.
  if (depth) {
    if (g_full_depth_clear || g_plain_render) {
      r3d_pix_fill(depth, 0xFFFF);
    } else if (view && !dirty_empty(view->dirty)) {
      const ClipRect& d = view->dirty;
      r3d_pix_rects_fill(depth, d.left, d.top, d.right - d.left + 1, d.bottom - d.top + 1, 0xFFFF);
    }
  }
  mark("depth clear");
  // 11. A stop lasts its count of paints (nothing else counts it down).
  if (g_render_stop > 0) {
    // Returns after the clears, so a stopped paint shows the bare clear colour. With a count of 2,
    // two paints stop here and the third draws. The dirty rectangle is kept as it was.
    g_render_stop--;
    return;
  }
  g_render_stop = 0;
  // 12.
  if (g_planet_root && g_clear_colour == SCENE_ZONE_CLEAR) background_passes(view_object, w, h);
  // 13.
  if (view) view->dirty = UI_DIRTY_EMPTY;
  // 14.
  set_camera(g_scene_camera, w, h);
  // The dirty rectangle was emptied after the background passes, so what they added is dropped;
  // they write no depth. From here it gathers what this pass covers, for the next depth clear.
  if (g_scene_root && g_scene_camera) r3d_dbuf_scene_render(g_scene_root, g_scene_camera, colour, depth);
  mark("world");
  // 15. to 17.
  if (g_scene_hooks.flare_draw_ghosts) g_scene_hooks.flare_draw_ghosts();
  mark("flares");
  if (!g_plain_render && g_scene_hooks.draw_emitters) g_scene_hooks.draw_emitters(0);
  mark("particles");
  set_root_style(view_object, 0);
  if (!g_plain_render && g_scene_hooks.hud_frame) g_scene_hooks.hud_frame();
  mark("hud");
  // 18.
  set_root_style(g_controlled_object, 0);
  set_root_style(g_player_craft, 0);
  // 19.
  if (g_jitter_amplitude)
    gfx_jitter_rect(g_back_buffer, int8_t(g_jitter_amplitude), g_clip_rect.left, g_clip_rect.top, g_clip_rect.right,
                    g_clip_rect.bottom);
  // A zone shade, flash or jitter lasts for one completed render. Paints that return early leave
  // the reset to scene_frame_end.
  g_clear_colour = SCENE_ZONE_CLEAR;
  g_jitter_amplitude = 0;
}

int32_t scene_screen_rect_store(SceneNode* node, Model*, Material*, void*, uint8_t, const Mat4x4*,
                                const int32_t rect[4]) {
  // The node's user value holds its part's address; zero means no part, and nothing is stored.
  auto* part = reinterpret_cast<PartNode*>(node ? node->user : 0);
  if (!part) return 0;
  for (int i = 0; i < 4; i++) part->screen_rect[i] = int16_t(rect[i]);
  return 0;
}

int32_t scene_screen_rect_hook(SceneNode* node, Model* model, Material* material, void* buckets, uint8_t style,
                               const Mat4x4* model_to_screen, const int32_t rect[4]) {
  scene_screen_rect_store(node, model, material, buckets, style, model_to_screen, rect);
  auto* part = reinterpret_cast<PartNode*>(node ? node->user : 0);
  Widget* view = g_current_view;
  if (!part || !part->model || !view) return 0;
  ClipRect& d = view->dirty;
  // Each side only moves outward: a span of 10 to 50 met by 5 to 40 becomes 5 to 50. Parts without
  // a model have already returned, so they do not widen the area to clear.
  if (rect[0] < d.left) d.left = int16_t(rect[0]);
  if (rect[1] < d.top) d.top = int16_t(rect[1]);
  if (rect[2] > d.right) d.right = int16_t(rect[2]);
  if (rect[3] > d.bottom) d.bottom = int16_t(rect[3]);
  return 0;
}

void scene_frame_end() {
  g_full_depth_clear = 0;
  g_clear_colour = SCENE_ZONE_CLEAR;
  g_jitter_amplitude = 0;
}

void scene_register_hooks() {
  // The object makes no difference: one material is looked up by name and changed, so the last
  // mode set shows on whatever wears it.
  g_world_hooks.material_set_mode_map = [](WorldObject* obj, int16_t mode) { material_set_mode_map(obj, mode); };
  g_ui_hooks.view3d_register = view3d_register;
  g_ui_hooks.view3d_count_add = [] { g_view3d_count++; };
  g_ui_hooks.inside_view = [] { return g_inside_view != 0; };
  g_ui_hooks.frame_end = scene_frame_end;
  // A flash of the view's clear colour for this frame (scene_frame_end restores it).
  g_world_hooks.set_clear_colour = [](uint8_t colour) { g_clear_colour = colour; };
  // The scripts' texture preloads: the imported models' surfaces take them by name.
  g_scr_hooks.tex_preload = tex_preload;
  g_ui_hooks.view_render = view3d_render_object;
  // Goes to the render with style 3 on the scene root; g_plain_render is a separate switch and is
  // not touched by it.
  g_ui_hooks.view_render_plain = view3d_render_object_alt;
  g_world_hooks.part_attach_render = part_attach_render;
  g_world_hooks.part_render_default = part_render_default;
  g_world_hooks.obj_update_parts = obj_update_parts;
  // The view's rectangle is laid out by then (view3d_render_object).
  g_world_hooks.scene_prepare_view = [](WorldObject* object, Widget* view) {
    scene_prepare_view(object, view ? &view->rect : nullptr);
  };
  fx_register_hooks();
  camera_register_hooks();
  backdrop_register_hooks();
  bodies_register_hooks();
  roamers_register_hooks();
  planet_register_hooks();
  scaled_register_hooks();
  surface_register_hooks();
}
