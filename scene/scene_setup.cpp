// Scene set-up: the library begun over the back buffer, the loader hooks, the built-in
// materials, the main scene and its tear-down.
#include <bit>
#include <cstdio>
#include <cstring>

#include "app/dbg.h"
#include "display/display.h"
#include "r3d/drivers/soft_driver.h"
#include "res/file.h"
#include "scene/fracture.h"
#include "scene/fx_mesh.h"
#include "scene/lwo.h"
#include "scene/roamers.h"
#include "scene/planet.h"
#include "scene/scene.h"
#include "scene/surface.h"

SceneHooks g_scene_hooks;

const char* const k_scene_null_model_name = "scene_null";
const char* const k_scene_preload_map = "panel_map";
const char* const k_scene_light_lookup_name = "light_levels";
const char* const k_scene_file_folder = "models\\";
const char* const k_scene_mode_material = "sw_mode";
const char* const k_scene_mode_sources[4] = {"sw_mode_friend", "sw_mode_foe", "sw_mode_neutral", "sw_hull"};

PixelBuffer* g_screen_pixelmap;
PixelBuffer* g_depth_pixelmap;
Material* g_scene_materials[SCENE_MATERIALS];
Material* g_slot_materials[SCENE_SLOT_MATERIALS];
SceneNode* g_scene_root;
SceneNode* g_scene_camera;
SceneNode* g_sun_light;
SceneNode* g_flash_light;
SceneNode* g_planet_root;
SceneNode* g_sky_root;
SceneNode* g_sky_camera;
SceneNode* g_backdrop_root;
SceneNode* g_backdrop_camera;
SceneNode* g_backdrop_mesh_node;
uint8_t g_second_backdrop;
Model* g_particle_model;
Model* g_flare_model_a;
Model* g_flare_model_b;
Model* g_sun_model;
Model* g_null_model;
WorldObject* g_view_object;
float g_view_centre[2];
float g_view_aspect = 4.0f / 3.0f;
float g_scene_yon = SCENE_YON;
// Sizes in pixels of apparent radius: nodes are made from 2 up, the far model shows below
// 24, nothing below 1.5; a level changes back only past the hysteresis.
float g_lod_attach_size = 2.0f;
float g_lod_null_size = 1.5f;
float g_lod_full_size = 24.0f;
float g_lod_hysteresis = 1.0f;
uint8_t g_render_style_all;
int32_t g_texel_count;
uint8_t g_texture_trace;
// The roaming dust streaks along the drive axis while the drive is engaged; no setting turns
// it off.
uint8_t g_drive_stretch_option = 255;
const Palette* g_startup_palette;

namespace {

// The library's reports: warnings to the debugger output, fatal errors end the game
// with the library's exit code after showing the text.
void lib_warning(const char* message) { dbg_out(message); }
void lib_fatal(const char* message) { sys_fatal_error_a(message); }
const ErrorHandler k_error_handler = {0, lib_warning, lib_fatal};

// A built-in material: its identifier, the whole record's values, and an optional
// texture whose map name is made by k_map_format.
struct MaterialTemplate {
  const char* name;
  uint32_t colour;
  uint8_t index_base;  // the first entry of its 32-shade family of the palette
  float ka, kd, ks, power;
  // 0x1 lit, 0x2 unlit, 0x4 smooth, 0x20 the map's colour 0 is a hole, 0x40 shaded by the
  // vertices' colour indices, 0x1000 both sides drawn
  uint32_t flags;
  const char* texture;
};
constexpr uint32_t LIT = 0x1, UNLIT = 0x2, SMOOTH = 0x4, KEYED = 0x20, SHADES = 0x40, TWO_SIDED = 0x1000;
// Families: 16 grey, 48 red, 80 orange, 112 green, 144 cyan, 176 the zone band, 208 purple.
constexpr MaterialTemplate k_templates[SCENE_MATERIALS] = {
    {"sw_grey", 0xC0C0C0, 16, 0.2f, 0.8f, 0.0f, 20.0f, LIT | SMOOTH, nullptr},
    {"sw_hull", 0xA0A0A8, 16, 0.2f, 0.8f, 0.2f, 20.0f, LIT, nullptr},
    {"sw_hull_dark", 0x606068, 16, 0.15f, 0.6f, 0.0f, 20.0f, LIT, nullptr},
    {"sw_red", 0xFF2818, 48, 0.2f, 0.8f, 0.0f, 20.0f, LIT, nullptr},
    {"sw_orange", 0xFFB020, 80, 0.2f, 0.8f, 0.0f, 20.0f, LIT | SMOOTH, nullptr},
    {"sw_green", 0x30E040, 112, 0.2f, 0.8f, 0.0f, 20.0f, LIT, nullptr},
    {"sw_cyan", 0x40E0FF, 144, 0.2f, 0.8f, 0.3f, 40.0f, LIT | SMOOTH, nullptr},
    {"sw_purple", 0xC040FF, 208, 0.2f, 0.8f, 0.0f, 20.0f, LIT, nullptr},
    {"sw_glow_red", 0xFF2818, 48, 1.0f, 0.0f, 0.0f, 20.0f, UNLIT, nullptr},
    {"sw_glow_orange", 0xFFB020, 80, 1.0f, 0.0f, 0.0f, 20.0f, UNLIT, nullptr},
    {"sw_mode_friend", 0x30E040, 112, 0.2f, 0.8f, 0.0f, 20.0f, LIT, nullptr},
    {"sw_mode_foe", 0xFF2818, 48, 0.2f, 0.8f, 0.0f, 20.0f, LIT, nullptr},
    {"sw_mode_neutral", 0x40E0FF, 144, 0.2f, 0.8f, 0.0f, 20.0f, LIT, nullptr},
    {"sw_panel", 0xFFFFFF, 16, 0.2f, 0.8f, 0.0f, 20.0f, LIT, "panel_map"},
    {"sw_mode", 0xA0A0A8, 16, 0.2f, 0.8f, 0.0f, 20.0f, LIT, nullptr},
    {"sw_slot_0", 0xC0C0C0, 16, 0.2f, 0.8f, 0.0f, 20.0f, LIT | SMOOTH, nullptr},
    {"sw_slot_1", 0xC0C0C0, 16, 0.2f, 0.8f, 0.0f, 20.0f, LIT | SMOOTH, nullptr},
    {"sw_slot_2", 0xC0C0C0, 16, 0.2f, 0.8f, 0.0f, 20.0f, LIT | SMOOTH, nullptr},
    {"sw_slot_3", 0xC0C0C0, 16, 0.2f, 0.8f, 0.0f, 20.0f, LIT | SMOOTH, nullptr},
    {"sw_slot_4", 0xC0C0C0, 16, 0.2f, 0.8f, 0.0f, 20.0f, LIT | SMOOTH, nullptr},
    {"sw_slot_5", 0xC0C0C0, 16, 0.2f, 0.8f, 0.0f, 20.0f, LIT | SMOOTH, nullptr},
    {"sw_sprite_burst", 0xFFB020, 80, 1.0f, 0.0f, 0.0f, 20.0f, UNLIT | KEYED, "burst_tex"},  // a sprite's frames
    {"movie_surface", 0xFFFFFF, 16, 1.0f, 0.0f, 0.0f, 20.0f, UNLIT, "movie_map"},  // a movie's frames, as decoded
    // The sky sphere round the eye, seen from inside, and the fast object's noise pattern:
    // both coloured by the shades the game writes into their vertices.
    {"backdrop_sky", 0x40E0FF, 144, 1.0f, 0.0f, 0.0f, 20.0f, UNLIT | SHADES | TWO_SIDED, nullptr},
    {"fast_surface", 0xFFB020, 80, 1.0f, 0.0f, 0.0f, 20.0f, UNLIT | SHADES, nullptr},
};
constexpr const char* k_map_format = "%s";  // a template's texture name is its map's name

// Names that the hooks accept: plain file names, no pattern characters (the find asks
// with a pattern, and "*" or "?" would name no file) and nothing the path rule refuses.
bool loadable_name(const char* name) {
  if (!name || !*name) return false;
  for (const char* p = name; *p; p++)
    if (*p == '*' || *p == '?') return false;
  return true;
}

// The host path of models\NAME, or of models\NAME.EXT when the first does not exist;
// false when neither does or the name is refused.
bool find_file(const char* name, const char* ext, char* out, size_t size) {
  if (!loadable_name(name)) return false;
  char game[FILE_HOST_PATH_MAX];
  const char* tries[2] = {"%s%s", "%s%s%s"};
  for (int i = 0; i < 2; i++) {
    int n = i == 0 ? snprintf(game, sizeof game, tries[0], k_scene_file_folder, name)
                   : snprintf(game, sizeof game, tries[1], k_scene_file_folder, name, ext);
    if (n < 0 || size_t(n) >= sizeof game) return false;
    if (file_exists(game) && file_host_path(game, out, size)) return true;
  }
  return false;
}

// 8-bit texels through the start-up palette into 15-bit colour, rows of width texels.
PixelBuffer* to_rgb555(PixelBuffer* in) {
  PixelBuffer* out = r3d_pix_allocate(R3D_PIXEL_RGB555, in->width, in->height, nullptr, 0);
  if (!out) return nullptr;
  for (uint32_t y = 0; y < in->height; y++) {
    const uint8_t* src = in->pixels + intptr_t(in->base_y + y) * in->row_bytes + in->base_x;
    auto* dst = reinterpret_cast<uint16_t*>(out->pixels + intptr_t(y) * out->row_bytes);
    for (uint32_t x = 0; x < in->width; x++) {
      const PaletteEntry& e = g_startup_palette->entries[src[x]];
      dst[x] = uint16_t((e.red >> 3) << 10 | (e.green >> 3) << 5 | (e.blue >> 3));
    }
  }
  r3d_pix_free(in);
  return out;
}

PixelBuffer* load_pixels(const char* name) {
  char path[FILE_HOST_PATH_MAX];
  if (!find_file(name, ".pix", path, sizeof path)) return nullptr;
  return r3d_pix_load(path);
}

int32_t null_render(void*, Model*, Material*, void*, uint8_t, uint32_t) { return 0; }

// Takes every pixel buffer out of a registry and frees it (once, however often it was
// registered).
void free_registered(int32_t (*find_many)(const char*, PixelBuffer**, int32_t), PixelBuffer* (*remove)(PixelBuffer*)) {
  for (PixelBuffer* b; find_many(nullptr, &b, 1) == 1;) {
    while (remove(b)) {
    }
    r3d_pix_free(b);
  }
}

}  // namespace

void* scene_load_map_hook(const char* name) {
  PixelBuffer* b = load_pixels(name);
  if (!b) return nullptr;
  if (g_screen_pixelmap && g_screen_pixelmap->type == R3D_PIXEL_RGB555 && g_startup_palette &&
      b->type == R3D_PIXEL_INDEX8) {
    b = to_rgb555(b);
    if (!b) return nullptr;
  }
  g_texel_count += int32_t(b->width) * int32_t(b->height);
  if (g_texture_trace)
    dbg_printf("texture %ux%u = %d texels, %d in all: %s", unsigned(b->width), unsigned(b->height),
               int(b->width) * int(b->height), int(g_texel_count), name);
  b->identifier = r3d_res_strdup(b, name);  // owned by the buffer, freed with it
  return r3d_map_add(b);
}

void* scene_load_table_hook(const char* name) {
  PixelBuffer* b = load_pixels(name);
  if (!b) return nullptr;
  b->identifier = r3d_res_strdup(b, name);  // owned by the buffer, freed with it
  return r3d_table_add(b);
}

void* scene_load_material_hook(const char* name) {
  char path[FILE_HOST_PATH_MAX];
  if (!find_file(name, ".mtl", path, sizeof path)) return nullptr;
  Material* m = r3d_mtl_load(path);
  return m ? r3d_mtl_add(m) : nullptr;
}

Model* scene_null_model() {
  if (g_null_model) return g_null_model;
  Model* m = r3d_model_allocate(k_scene_null_model_name, 1, 1);
  if (!m) return nullptr;
  m->render_callback = null_render;
  m->flags |= 0x26;  // custom render, source arrays kept
  g_null_model = r3d_model_add(m);
  return g_null_model;
}

void scene_init() {
  dbg_status_print("3D scene");
  g_texel_count = 0;
  g_view_object = nullptr;
  g_default_planet_model_loaded = 0;  // the library's models go with the mission
  tex_preload_clear();
  if (g_lib_device_active) {
    // The display began the library with its device, the screen and the buffers over it,
    // which hold for the run; the scene begins the 3D module (the first mission finds it
    // begun with the library) and the z-buffer renderer on the device's screen.
    if (!g_r3d_mod3d_begun) r3d_mod3d_begin();
    r3d_err_handler_set(&k_error_handler);
    r3d_dbuf_begin(R3D_PIXEL_INDEX8, R3D_PIXEL_DEPTH16);
  } else {
    r3d_lib_begin();
    r3d_err_handler_set(&k_error_handler);
    soft_driver_register();
    r3d_dbuf_begin(R3D_PIXEL_INDEX8, R3D_PIXEL_DEPTH16);
    const int32_t w = g_back_buffer && g_back_buffer->width > 0 ? g_back_buffer->width : 640;
    const int32_t h = g_back_buffer && g_back_buffer->height > 0 ? g_back_buffer->height : 480;
    uint8_t* pixels = g_back_buffer ? g_back_buffer->pixels : nullptr;
    // The pixels belong to the display: the buffer only points at them (and again at
    // every render, since a lock may move them).
    g_screen_pixelmap =
        r3d_pix_allocate(R3D_PIXEL_INDEX8, uint32_t(w), uint32_t(h), pixels, pixels ? 0 : R3D_PIX_ALLOC_NO_PIXELS);
    g_depth_pixelmap = g_screen_pixelmap ? r3d_pix_match(g_screen_pixelmap, 1) : nullptr;
    // A new depth buffer holds zeros, which is nearer than anything: start it clear, since
    // later frames clear only what models covered.
    if (g_depth_pixelmap) r3d_pix_fill(g_depth_pixelmap, 0xFFFF);
  }
  r3d_mtl_find_hook_set(scene_load_material_hook);
  r3d_table_find_hook_set(scene_load_table_hook);
  r3d_map_find_hook_set(scene_load_map_hook);
  dbg_status_print("3D scene: materials");
  for (int32_t i = 0; i < SCENE_MATERIALS; i++) {
    const MaterialTemplate& t = k_templates[i];
    Material* m = r3d_mtl_allocate(t.name);
    g_scene_materials[i] = m;
    if (!m) continue;
    m->colour = t.colour;
    m->index_base = t.index_base, m->index_range = 31;
    m->ka = t.ka, m->kd = t.kd, m->ks = t.ks, m->power = t.power;
    m->flags = t.flags;
    if (t.texture) {
      char map_name[64];
      snprintf(map_name, sizeof map_name, k_map_format, t.texture);
      m->colour_map = r3d_map_find(map_name);
      // Without its shade table a mapped texel is drawn as it is: give it the light levels.
    }
    r3d_mtl_add(m);
  }
  for (int32_t i = 0; i < SCENE_SLOT_MATERIALS; i++) g_slot_materials[i] = g_scene_materials[15 + i];

  g_scene_unbuilt = 255;
  g_second_backdrop = 0;
  g_scene_root = g_scene_camera = nullptr;
  g_planet_root = g_sky_root = g_sky_camera = nullptr;
  g_backdrop_root = g_backdrop_camera = g_backdrop_mesh_node = nullptr;
  g_view3d_count = 0;
  g_particle_model = g_flare_model_a = g_flare_model_b = g_sun_model = g_null_model = nullptr;
  if (g_scene_hooks.mission_flags_clear) g_scene_hooks.mission_flags_clear();
  // The roamer models went with the library's last mission: they are loaded again.
  g_roamers_loaded = 0;
  g_roamer_class_count = 0;
  if (g_scene_hooks.models_forget) g_scene_hooks.models_forget();
  lights_reset();
  g_light_lookup = nullptr;
  if (g_r3d_dbuf_active) r3d_dbuf_bounds_callback_set(scene_screen_rect_hook);
  r3d_map_find(k_scene_preload_map);
  vfx_build_effect_meshes();
  dbg_status_print("3D scene ready");
}

void scene_shutdown() {
  r3d_dbuf_end();
  if (g_lib_device_active) {
    // The display's library stays with its device and screen: the mission's maps and
    // tables are freed here, its models and materials with the 3D module's end.
    free_registered(r3d_map_find_many, r3d_map_remove);
    free_registered(r3d_table_find_many, r3d_table_remove);
    r3d_mod3d_end();
  } else {
    r3d_lib_end();
    g_screen_pixelmap = g_depth_pixelmap = nullptr;
  }
  // The library's end freed the fracture's piece models with every other model, and the
  // surfaces' materials and the movie's map.
  fracture_models_forget();
  surface_forget();
  for (Material*& m : g_scene_materials) m = nullptr;
  for (Material*& m : g_slot_materials) m = nullptr;
  g_light_lookup = nullptr;
  g_particle_model = g_flare_model_a = g_flare_model_b = g_sun_model = g_null_model = nullptr;
}

void scene_destroy() {
  // Every light leaves the enabled table before its node is freed, and no pointer to a
  // freed node stays behind: a dropped script's reset goes on playing without a new
  // scene_init, and its next world step must find no lights rather than freed ones.
  if (g_sun_light) r3d_light_disable(g_sun_light);
  if (g_flash_light) r3d_light_disable(g_flash_light);
  SceneNode** roots[] = {&g_scene_root, &g_planet_root, &g_sky_root, &g_backdrop_root};
  for (SceneNode** r : roots) {
    if (!*r) continue;
    if ((*r)->parent) r3d_node_remove(*r);
    r3d_node_free(*r);
    *r = nullptr;
  }
  // The cameras hang below the roots, except when a render left them elsewhere.
  SceneNode** loose[] = {&g_scene_camera, &g_sky_camera, &g_backdrop_camera};
  for (SceneNode** c : loose) *c = nullptr;
  g_sun_light = g_flash_light = g_backdrop_mesh_node = nullptr;
  g_flash_ticks = 0;
  g_light_follow_object = nullptr;
  g_light_follow_ticks = 0;
  g_planet_draw_count = 0;
  g_scene_unbuilt = 255;
}

void scene_build_main() {
  g_scene_root = r3d_node_allocate(R3D_NODE_GROUP, nullptr);
  if (!g_scene_root) return;
  g_scene_root->transform.kind = R3D_XFORM_IDENTITY;

  g_scene_camera = r3d_node_allocate(R3D_NODE_CAMERA, nullptr);
  if (g_scene_camera) {
    auto* c = static_cast<Camera*>(g_scene_camera->type_data);
    c->type = R3D_CAMERA_PERSPECTIVE_OFFSET;
    c->width = c->height = SCENE_CAMERA_EXTENT;
    c->fov = uint16_t(g_fov_degrees * SCENE_ANGLE_UNITS);
    c->hither = SCENE_HITHER;
    c->yon = g_scene_yon = SCENE_YON;
    c->aspect = g_view_aspect;
    g_scene_camera->transform.kind = R3D_XFORM_MATRIX;
    r3d_m34_identity(&g_scene_camera->transform.data.matrix);
    r3d_m34_post_rotate_x(&g_scene_camera->transform.data.matrix, SCENE_CAMERA_TURN);
    r3d_node_add(g_scene_root, g_scene_camera);
  }

  g_sun_light = r3d_node_allocate(R3D_NODE_LIGHT, nullptr);
  if (g_sun_light) {
    g_sun_light->transform.kind = R3D_XFORM_MATRIX;
    r3d_m34_rotate_y(&g_sun_light->transform.data.matrix, SCENE_SUN_TURN_Y);
    r3d_m34_post_rotate_z(&g_sun_light->transform.data.matrix, SCENE_SUN_TURN_Z);
    r3d_node_add(g_scene_root, g_sun_light);
    r3d_light_enable(g_sun_light);
  }

  g_flash_light = r3d_node_allocate(R3D_NODE_LIGHT, nullptr);
  if (g_flash_light) {
    auto* l = static_cast<Light*>(g_flash_light->type_data);
    l->attenuation_linear = SCENE_FLASH_LINEAR;
    l->flags = uint8_t((l->flags & ~R3D_LIGHT_KIND_MASK) | R3D_LIGHT_POINT);
    g_flash_light->transform.kind = R3D_XFORM_MATRIX;
    r3d_m34_identity(&g_flash_light->transform.data.matrix);
    r3d_node_add(g_scene_root, g_flash_light);
  }
}

void material_set_mode_map(void*, int16_t mode) {
  Material* target = r3d_mtl_find(k_scene_mode_material);
  const int32_t which = mode == 9 ? 0 : mode == 10 ? 1 : mode == 12 ? 2 : 3;
  Material* source = r3d_mtl_find(k_scene_mode_sources[which]);
  if (!target || !source) return;
  target->colour_map = source->colour_map;
  r3d_mtl_update(target, R3D_MTL_UPD_MAPS);
}

// The game's column-major matrix holds its 16 floats where the library's row-major one
// does (a game column is a library row), so the library's own conversions serve: the
// fourth column dropped, or (0, 0, 0, 1) put back.
void scene_m34_from_mat4(Mat3x4* out, const Mat4* in) {
  const Mat4x4 wide = std::bit_cast<Mat4x4>(*in);
  r3d_m34_from_m4(out, &wide);
}

void scene_mat4_from_m34(Mat4* out, const Mat3x4* in) {
  Mat4x4 wide;
  r3d_m4_from_m34(&wide, in);
  *out = std::bit_cast<Mat4>(wide);
}
