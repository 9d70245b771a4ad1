// The background scenes and the starfield.
#include "scene/backdrop.h"

#include <cmath>
#include <cstdlib>

#include "gfx/random.h"
#include "r3d/core/r3d_pixbuf.h"
#include "r3d/scene/r3d_model.h"
#include "r3d/scene/r3d_module.h"
#include "r3d/scene/r3d_node.h"
#include "scene/cam.h"
#include "scene/fx_flash.h"
#include "scene/mesh_edit.h"
#include "scene/scene.h"
#include "scene/surface.h"
#include "ui/widget.h"
#include "world/galaxy.h"
#include "world/hooks.h"
#include "world/system.h"

// Builds the scenes drawn behind the main one and runs a software starfield that turns with the
// viewer but ignores the viewer's position. The scenes are made once; the sky sphere's model can
// be swapped later while its node stays. The star array has to be filled before drawing. Each
// frame start then sets a countdown, each painted view lowers it, and the view that brings it to 0
// draws streaks and saves positions for the next frame. Views share the array, so its screen
// positions belong to the view painted last.
std::array<StarfieldStar, STARFIELD_STARS> g_stars;
int16_t g_starfield_count;
// Only compared with 0, so this start value turns streaks on.
uint8_t g_star_streaks_option = 255;
int16_t g_star_streak_countdown;
uint8_t g_backdrop_disabled;
const char* const k_backdrop_extra_model = "sky_stub";
const char* const k_backdrop_model_symbol = "backdrop_model";
const char* const k_backdrop_material = "backdrop_sky";

namespace {

constexpr float RAND_RANGE = 32767.0f;

SceneNode* group_node() {
  SceneNode* n = r3d_node_allocate(R3D_NODE_GROUP, nullptr);
  if (n) n->transform.kind = R3D_XFORM_IDENTITY;
  return n;
}

// Returns null when no node can be allocated. A null parent leaves the camera unattached, and
// without a screen pixelmap the size is taken as 640 by 480.
SceneNode* camera_under(SceneNode* parent, float yon) {
  SceneNode* n = r3d_node_allocate(R3D_NODE_CAMERA, nullptr);
  if (!n) return nullptr;
  auto* c = static_cast<Camera*>(n->type_data);
  c->type = R3D_CAMERA_PERSPECTIVE_OFFSET;
  c->width = c->height = SCENE_CAMERA_EXTENT;
  c->fov = uint16_t(g_fov_degrees * SCENE_ANGLE_UNITS);
  c->hither = SCENE_HITHER;
  c->yon = yon;
  const float w = g_screen_pixelmap ? float(g_screen_pixelmap->width) : 640.0f;
  const float h = g_screen_pixelmap && g_screen_pixelmap->height ? float(g_screen_pixelmap->height) : 480.0f;
  // The ratio is cut to a whole number: 640 by 480 is 1.33 and gives an aspect of 1.
  c->aspect = std::trunc(w / h);
  n->transform.kind = R3D_XFORM_MATRIX;
  r3d_m34_identity(&n->transform.data.matrix);
  if (parent) r3d_node_add(parent, n);
  return n;
}

// The ramp is exponential, so brightness falls quickly from its top: magnitude 13 gives d of about
// 0.4 hi and e of about -16.9, hence 19, already more than halfway down to 8.
uint8_t brightness_of(float magnitude) {
  const double lo = std::pow(2.512, 12.0), hi = std::pow(2.512, 21.0);
  const double d = std::pow(2.512, double(STARFIELD_KM - magnitude + STARFIELD_KM2));
  const double e = STARFIELD_B - STARFIELD_B * (d - lo) / (hi - lo);
  // A magnitude outside 12..21 would leave the ramp (or the byte): held to it.
  const double b = std::trunc(e + STARFIELD_CB);
  return uint8_t(b < 0.0 ? 0.0 : b > 36.0 ? 36.0 : b);
}

// A sky sphere not yet prepared (its bounds are still those of its file) gets the random
// shading faded towards its poles and is grown round the eye; its bounds then cover all
// space, so the sphere is never culled (and is not prepared a second time).
void prepare_backdrop_model(Model* model) {
  if (model->bounds_max[0] >= BACKDROP_PREPARED) return;
  surface_randomize_shades(model, 0, 255, 0, 255);
  // The radius must stay below BACKDROP_CAMERA_YON: 1e10 against 1e11 keeps the sphere within the
  // camera's far distance.
  mesh_fit_radius(model, STARFIELD_DISTANCE);
  for (int i = 0; i < 3; i++) model->bounds_min[i] = -BACKDROP_BOUNDS, model->bounds_max[i] = BACKDROP_BOUNDS;
  model->flags |= R3D_MODEL_FIXED_BOUNDS;
}

}  // namespace

// A set g_planet_root marks the scenes as built, and further calls do nothing while it stands. The
// second backdrop's group and camera are made even when its sphere is not, and the early returns
// leave g_backdrop_mesh_node as it was.
void scene_build_backdrop() {
  if (g_planet_root) return;
  g_planet_root = group_node();
  g_sky_root = group_node();
  g_sky_camera = camera_under(g_planet_root, SKY_CAMERA_YON);
  g_backdrop_root = group_node();
  g_backdrop_camera = camera_under(g_backdrop_root, BACKDROP_CAMERA_YON);
  if (Model* extra = r3d_model_allocate(k_backdrop_extra_model, 8, 8)) {
    extra->flags |= 6;
    r3d_model_add(extra);
  }
  if (g_backdrop_disabled || !g_second_backdrop) return;
  Model* model = vfx_symbol_model(k_backdrop_model_symbol);
  if (!model) return;
  prepare_backdrop_model(model);
  SceneNode* n = r3d_node_allocate(R3D_NODE_MODEL, nullptr);
  if (!n) return;
  n->transform.kind = R3D_XFORM_MATRIX;
  r3d_m34_identity(&n->transform.data.matrix);
  n->model = model;
  n->material = r3d_mtl_find(k_backdrop_material);
  r3d_m34_post_rotate_x(&n->transform.data.matrix, BACKDROP_TILT);
  r3d_node_add(g_backdrop_root, n);
  g_backdrop_mesh_node = n;
}

// Only the node's model pointer changes, so the material and tilt from scene_build_backdrop carry
// over. Without a node the model is still prepared but attached to nothing here.
void scene_set_backdrop_model(Model* model) {
  if (!model) return;
  // The old model stays with the resource entry that loaded it (and goes with the
  // mission's models): freeing it here would leave that entry pointing at nothing.
  prepare_backdrop_model(model);
  if (g_backdrop_mesh_node) g_backdrop_mesh_node->model = model;
}

void stars_init(int32_t count) {
  g_star_history_reset = 0;
  g_starfield_count = int16_t(count > 0 && count <= STARFIELD_STARS ? count : STARFIELD_STARS);
  if (g_space_ready) {
    // Entry 0 of the catalogue is passed over. The index only moves forward, so no entry is used
    // twice.
    int32_t r = 1;
    for (int32_t q = 0; q < g_starfield_count; q++) {
      while (r < g_star_count && !(g_star_catalogue[r].flags & STAR_FAINT)) r++;
      if (r >= g_star_count) break;  // the stars left keep their earlier values
      const StarRecord& s = g_star_catalogue[r++];
      // An approximate length is enough: stars_render divides by the depth of the same vector, so
      // any error in its scale cancels out.
      float len = vec3_approx_length(&s.position);
      // Guards the division. A star at the origin gets a zero direction, so its depth is 0 and it
      // is always hidden.
      if (!(len > 0.0f)) len = 1.0f;
      StarfieldStar& f = g_stars[q];
      f.direction = Vec3{s.position.x / len * STARFIELD_DISTANCE, s.position.y / len * STARFIELD_DISTANCE,
                         s.position.z / len * STARFIELD_DISTANCE};
      f.brightness = brightness_of(s.magnitude);
      f.base_colour = STARFIELD_BASE_COLOUR;
    }
    return;
  }
  for (int32_t q = 0; q < g_starfield_count; q++) {
    StarfieldStar& f = g_stars[q];
    const float a = 2.0f * float(sw_rand()) / RAND_RANGE * STARFIELD_KA;
    // Raising the fraction to 1.5 pulls stars towards the plane: a draw of a quarter gives 0.125,
    // which limits the height to 11.25 degrees either way.
    const float t = std::pow(float(sw_rand()) / RAND_RANGE, 1.5f);
    const float b = (float(sw_rand()) * STARFIELD_KA / RAND_RANGE - STARFIELD_KB) * t;
    f.direction = Vec3{std::cos(b) * std::cos(a) * STARFIELD_DISTANCE, std::sin(b) * STARFIELD_DISTANCE,
                       std::cos(b) * std::sin(a) * STARFIELD_DISTANCE};
    // Integer arithmetic: a draw of 0 gives 8 and a draw of 32767 gives 36, the same span as the
    // catalogue's ramp.
    f.brightness = uint8_t(sw_rand() * 28 / 32767 + 8);
    f.base_colour = STARFIELD_BASE_COLOUR;
  }
}

// The last view painted in a frame draws the streaks; with the setting off the count starts
// at 0, so no view reaches 0 and every one draws dots.
void stars_frame_begin() { g_star_streak_countdown = g_star_streaks_option ? g_view3d_count : 0; }

void stars_render() {
  PixelBuffer* target = g_view_colour_target;
  const WorldObject* v = g_view_object;
  if (!target || !v || !v->body) return;
  // With two views the count goes from 2 to 1 (dots), then to 0 (streaks). Starting from 0 it goes
  // to -1 and below, which is dots again.
  g_star_streak_countdown--;
  const Mat4& m = v->body->matrix;
  // Only the three axis rows are used; the translation in m[12] to m[14] is left out, so moving
  // without turning shifts no star.
  const Vec3 ax{m.m[0], m.m[1], m.m[2]}, ay{m.m[4], m.m[5], m.m[6]}, az{m.m[8], m.m[9], m.m[10]};
  const float hw = float(target->width) / 2.0f, hh = float(target->height) / 2.0f;
  const int32_t n = g_starfield_count < STARFIELD_STARS ? g_starfield_count : STARFIELD_STARS;
  for (int32_t i = 0; i < n; i++) {
    StarfieldStar& s = g_stars[i];
    const float z = vec3_dot(&s.direction, &az);
    // Stars behind or exactly beside the viewer have no projection. Skipping them also avoids
    // dividing by 0, and their old screen position stays in place.
    if (z > 0.0f) {
      s.screen[0] = vec3_dot(&s.direction, &ax) * g_focal_length / z;
      s.screen[1] = vec3_dot(&s.direction, &ay) * g_focal_length / z;
      const bool in = s.screen[0] >= -hw && s.screen[0] <= hw && s.screen[1] >= -hh && s.screen[1] <= hh;
      s.visible = in ? STARFIELD_VISIBLE : STARFIELD_HIDDEN;
    } else {
      s.visible = STARFIELD_HIDDEN;
    }
  }
  // After a reset the current positions become the history, so this view draws single dots instead
  // of streaks across the jump.
  if (g_star_history_reset) {
    for (int32_t i = 0; i < n; i++) {
      g_stars[i].previous_visible = g_stars[i].visible;
      g_stars[i].previous[0] = g_stars[i].screen[0], g_stars[i].previous[1] = g_stars[i].screen[1];
    }
    g_star_history_reset = 0;
  }
  // Screen positions lie within the view here (visible ones only), so their integers fit.
  if (g_star_streak_countdown != 0) {
    for (int32_t i = 0; i < n; i++) {
      const StarfieldStar& s = g_stars[i];
      if (s.visible != STARFIELD_VISIBLE) continue;
      // Brightness reaches 36 but the ramp is used only up to 31 above its base: with base 16 the
      // highest index is 47.
      const uint32_t b = s.brightness > STARFIELD_KC ? uint32_t(STARFIELD_KC) : s.brightness;
      r3d_pix_pixel_set(target, int32_t(s.screen[0]), int32_t(s.screen[1]), s.base_colour + b);
    }
    // Leaves before the history is saved at the end, so an earlier view cannot spoil the streaks
    // of the last one.
    return;
  }
  for (int32_t i = 0; i < n; i++) {
    StarfieldStar& s = g_stars[i];
    if (s.visible == STARFIELD_VISIBLE && s.previous_visible == STARFIELD_VISIBLE) {
      const int32_t x = int32_t(s.screen[0]), y = int32_t(s.screen[1]);
      const int32_t px = int32_t(s.previous[0]), py = int32_t(s.previous[1]);
      const int32_t dx = std::abs(px - x), dy = std::abs(py - y);
      // Spreads the light over the longer side of the streak: brightness 36 moved by 10 and 4
      // pixels is divided by 6, giving 6.
      const float m2 = 0.5f * float(dx > dy ? dx : dy) + STARFIELD_KM3;
      float value = float(s.brightness) / m2;
      const uint32_t under = r3d_pix_pixel_query(target, x, y);
      if (under != g_clear_colour) {
        // Finds the start of the 32-colour band under the star, counted from index 16. Index 60
        // lies in the band from 48, so its offset 12 adds 12 * 13 / 32 = 4.875 to the value.
        const int32_t band = int32_t(((under - 16) & 0xFFE0u) + 16);
        value += float(int32_t(under) - band) * 13.0f / 32.0f;
      }
      if (value > STARFIELD_KC) value = STARFIELD_KC;
      const uint32_t colour = uint32_t(int32_t(value)) + s.base_colour;
      // A streak too faint for one ramp step is dropped: brightness 8 over a 16-pixel move gives 8
      // / 9 and draws nothing.
      if (!(value < STARFIELD_KMIN)) {
        // No whole-pixel move draws one dot, a summed move of 1 or 2 draws both ends, and a longer
        // one draws a line.
        if (float(dx + dy) < STARFIELD_KM3) {
          r3d_pix_pixel_set(target, x, y, colour);
        } else if (float(dx + dy) <= STARFIELD_KP) {
          r3d_pix_pixel_set(target, x, y, colour);
          r3d_pix_pixel_set(target, px, py, colour);
        } else {
          r3d_pix_line(target, px, py, x, y, colour);
        }
      }
    }
  }
  for (int32_t i = 0; i < n; i++) {
    StarfieldStar& s = g_stars[i];
    // Saved for hidden stars too, so a star that has just come into view draws no streak until the
    // next save.
    s.previous_visible = s.visible;
    // Kept as whole pixels; a star off screen keeps a position that need not fit.
    const bool fits = std::fabs(s.screen[0]) < 1.0e9f && std::fabs(s.screen[1]) < 1.0e9f;
    s.previous[0] = fits ? std::trunc(s.screen[0]) : 0.0f;
    s.previous[1] = fits ? std::trunc(s.screen[1]) : 0.0f;
  }
}

void backdrop_register_hooks() {
  g_scene_hooks.stars_render = stars_render;
  g_scene_hooks.flare_draw_ghosts = flare_draw_ghosts;
  g_ui_hooks.frame_begin = stars_frame_begin;
  g_world_hooks.flare_model_a = flare_model_a;
  // The hook passes a 32-bit system number, while zone_set_colours is given 16 bits, hence the
  // wrapper.
  g_world_hooks.zone_enter_system = [](int32_t system) { zone_set_colours(int16_t(system)); };
}
