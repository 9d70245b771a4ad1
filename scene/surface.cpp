// Animated mesh surfaces: the random sky shading, the noise pattern and the movie surface.
#include "scene/surface.h"

#include <cmath>
#include <cstring>

#include "audio/movie.h"
#include "gfx/random.h"
#include "math/mat4.h"
#include "r3d/core/r3d_pixbuf.h"
#include "r3d/scene/r3d_material.h"
#include "r3d/scene/r3d_model.h"
#include "r3d/scene/r3d_module.h"
#include "r3d/scene/r3d_node.h"
#include "scene/fx_mesh.h"
#include "scene/scene.h"
#include "world/hooks.h"
#include "world/obj.h"
#include "world/part.h"

const char* const k_surface_movie_material = "movie_surface";
char g_surface_movie_name[64] = "screen.mkv";

uint8_t g_noise_lo, g_noise_hi;
Material* g_noise_material;
float g_noise_height;
float g_noise_span;
float g_noise_freq[2], g_noise_phase[2], g_noise_drift[2];
MovieHandle* g_surface_movie;

namespace {

constexpr float RAND_DIVISOR = 32767.0f;
// The random shading: the band is the model's height; the cubed draw's scale and floor.
constexpr float BAND = 1.0f, CUBE_SCALE = 1.0f, CUBE_FLOOR = 0.0f;
// The noise pattern: the waves' frequencies f0 - 0..fd, their starting phases 0..phase,
// drifts -phase..drift - phase, each step's acceleration -a0..a - a0, the frequency factor,
// the sum's bias, and the turn of the body in degrees per unit of drift.
constexpr float FREQ0 = 3.0f, FREQ_SPREAD = 2.0f, PHASE = 0.01f, DRIFT = 0.02f;
constexpr float ACCEL = 0.002f, ACCEL0 = 0.001f, FREQ_FACTOR = 1.0f, SUM_BIAS = -2.0f;
constexpr float TURN = 10.0f;

// The movie material the open movie's surfaces are bound to (the noise pattern's
// material is g_noise_material, the noise set-up's alone), and its colour map the frames
// are decoded into and cut to (null when the material has no 8-bit map to show).
Material* s_movie_material;
PixelBuffer* s_movie_map;
// The movie could not be opened in this level.
bool s_movie_missing;

float draw() { return float(sw_rand()); }

// The model of obj's root render node (the root's own before it has one), or null.
Model* root_model(WorldObject* obj) {
  if (!obj || !obj->controller || !obj->controller->root) return nullptr;
  const PartNode* root = obj->controller->root;
  return root->node && root->node->model ? root->node->model : root->model;
}

// Every face of obj's model on the material, unless the model has it already.
void bind_material(WorldObject* obj, Material* mtl) {
  Model* m = root_model(obj);
  if (!m || (m->face_count > 0 && m->faces && m->faces[0].material == mtl)) return;
  for (int32_t f = 0; f < m->face_count; f++) m->faces[f].material = mtl;
  r3d_model_update(m, R3D_UPD_FACE_MATERIALS);
}

}  // namespace

void surface_randomize_shades(Model* m, uint8_t lo, uint8_t hi, int32_t, uint8_t by_height) {
  if (!m || !m->vertices || m->vertex_count > SURFACE_MAX_VERTICES) return;
  const int32_t n = m->vertex_count;
  const float b_max = m->bounds_max[1] * BAND, b_min = m->bounds_min[1] * BAND;
  for (int32_t i = 0; i < n; i++) {
    Vertex& v = m->vertices[i];
    float shade;
    if (by_height) {
      const int32_t h = (int32_t(hi) - int32_t(lo)) / 2;
      float y = v.position[1];
      y = y < b_min ? b_min : y > b_max ? b_max : y;
      // A flat band (no height on one side) gives no fade on that side.
      float w = 1.0f;
      if (y > 0.0f && b_max != 0.0f) w = (b_max - y) / b_max;
      if (y <= 0.0f && b_min != 0.0f) w = (b_min - y) / b_min;
      shade = (float(lo) + float(h) - draw() * float(h) / RAND_DIVISOR) * w;
    } else {
      const float r = draw() / RAND_DIVISOR;
      shade = float(hi - lo) * CUBE_SCALE * r * r * r + float(hi - lo) * CUBE_FLOOR + float(lo);
    }
    v.colour_index = uint8_t(shade < 0.0f ? 0 : shade > 255.0f ? 255 : int32_t(shade));
  }
  static uint8_t uses[SURFACE_MAX_VERTICES];
  std::memset(uses, 0, sizeof uses);
  for (int32_t f = 0; f < m->face_count; f++) {
    Face& face = m->faces[f];
    face.material = nullptr;
    for (uint16_t k : {face.a, face.b, face.c})
      if (k < n && uses[k] < 255) uses[k]++;
  }
  for (int32_t i = 0; i < n; i++)
    if (uses[i] < SURFACE_MIN_USES) m->vertices[i].colour_index = 0;
  r3d_model_update(m, R3D_UPD_ALL);
}

void surface_noise_setup(WorldObject* obj, int16_t lo, int16_t hi, const char* material) {
  Model* m = root_model(obj);
  if (!m) return;
  g_noise_hi = uint8_t(hi);
  g_noise_lo = uint8_t(lo);
  g_noise_material = material ? r3d_mtl_find(material) : nullptr;
  g_noise_height = (m->bounds_max[1] - m->bounds_min[1]) / VFX_CLAMP;
  for (float& f : g_noise_freq) f = FREQ0 - draw() * FREQ_SPREAD / RAND_DIVISOR;
  if (m->vertex_count > SURFACE_MAX_VERTICES || !m->vertices) return;
  for (float& p : g_noise_phase) p = draw() * PHASE / RAND_DIVISOR;
  for (float& d : g_noise_drift) d = draw() * DRIFT / RAND_DIVISOR - PHASE;
  float u_min = 1000.0f, u_max = -1000.0f;
  for (int32_t i = 0; i < m->vertex_count; i++) {
    Vertex& v = m->vertices[i];
    v.colour_index = g_noise_lo;
    if (v.u < u_min) u_min = v.u;
    if (v.u > u_max) u_max = v.u;
  }
  g_noise_span = (u_max - u_min) / VFX_LEN;
  for (int32_t f = 0; f < m->face_count; f++) m->faces[f].material = g_noise_material;
  m->flags = uint16_t((m->flags & ~R3D_MODEL_HOST_B) | R3D_MODEL_HOST_C);
  r3d_model_update(m, R3D_UPD_ALL);
}

void surface_noise_animate(WorldObject* obj, int16_t countdown) {
  Model* m = root_model(obj);
  if (!m) return;
  const float fade = countdown != 0 && countdown < SURFACE_FADE_TICKS ? float(countdown) / SURFACE_FADE_TICKS : 1.0f;
  for (int i = 0; i < 2; i++) {
    g_noise_drift[i] += draw() * ACCEL / RAND_DIVISOR - ACCEL0;
    g_noise_phase[i] += g_noise_drift[i];
  }
  if (m->vertices && m->vertex_count <= SURFACE_MAX_VERTICES) {
    // A model with no spread of u or of height (set up on nothing) is drawn unlit.
    const float span = g_noise_span != 0.0f ? g_noise_span : 1.0f;
    const float height = g_noise_height != 0.0f ? g_noise_height : 1.0f;
    const float range = float(int32_t(g_noise_hi) - int32_t(g_noise_lo));
    for (int32_t i = 0; i < m->vertex_count; i++) {
      Vertex& v = m->vertices[i];
      const float x = (v.u / span + g_noise_phase[0]) * g_noise_freq[0] * FREQ_FACTOR;
      const float y = (v.v / span + g_noise_phase[1]) * g_noise_freq[1] * FREQ_FACTOR;
      const float w = VFX_UNIT - std::fabs(v.position[1]) / height;
      float s = (std::sin(x) + std::sin(y) - SUM_BIAS) / VFX_UV * w * fade * range;
      if (s < 0.0f) s = 0.0f;
      if (s > range) s = range;
      v.colour_index = uint8_t(int32_t(float(g_noise_hi) - s));
    }
    r3d_model_update(m, R3D_UPD_COLOURS);
  }
  if (obj->body) {
    mat4_rotate_z(g_noise_drift[0] * TURN, &obj->body->matrix);
    mat4_rotate_x(g_noise_drift[1] * TURN, &obj->body->matrix);
  }
}

void surface_movie_open(WorldObject* obj) {
  s_movie_material = r3d_mtl_find(k_surface_movie_material);
  if (!s_movie_material) return;
  PixelBuffer* map = s_movie_material->colour_map;
  s_movie_map = map && map->type == R3D_PIXEL_INDEX8 && map->pixels ? map : nullptr;
  bind_material(obj, s_movie_material);
  // A movie that failed to open is not looked for again in this level: the open reaches
  // the file system and hands the sound over, and this runs on every update of the
  // surface. The level's end forgets the failure with the rest.
  g_surface_movie = s_movie_map && !s_movie_missing ? movie_open_handle(g_surface_movie_name) : nullptr;
  if (s_movie_map && !g_surface_movie) s_movie_missing = true;
}

void surface_movie_update(WorldObject* obj) {
  // The movie opens on the first update that finds the object's render node, and binds
  // the model the node shows then (a scaled planet's is its texture slot's sphere).
  // Another movie surface once the movie is open (a second planet of the default model,
  // on its own slot's sphere) shows the same movie.
  const PartNode* root = obj && obj->controller ? obj->controller->root : nullptr;
  if (root && root->node && root->node->model) {
    if (!g_surface_movie)
      surface_movie_open(obj);
    else
      bind_material(obj, s_movie_material);
  }
  if (!g_surface_movie || !s_movie_map) return;
  // The frame lands in the map clipped to its rows: a movie larger than the map writes
  // only the part that fits.
  movie_next_into_sized(g_surface_movie, s_movie_map->pixels, s_movie_map->row_bytes, s_movie_map->height);
}

void surface_forget() {
  if (g_surface_movie) movie_close_handle(g_surface_movie);
  g_surface_movie = nullptr;
  s_movie_map = nullptr;
  s_movie_material = nullptr;
  s_movie_missing = false;
  g_noise_material = nullptr;
}

void surface_register_hooks() {
  g_world_hooks.surface_noise_setup = surface_noise_setup;
  g_world_hooks.surface_noise_animate = surface_noise_animate;
  g_scene_hooks.surface_movie_update = surface_movie_update;
}
