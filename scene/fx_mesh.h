// Effect meshes: the procedural models of gun shots and sprites, and the streak that a
// flying shot becomes. Gun shots are no imported models: at every scene set-up seven gun
// appearances get four random variants each, every one a loose bundle of small crossed
// squares (clusters) lined up along the model's z axis over one unit of length. While a
// shot flies, its controller transform function vfx_streak_update stretches the mesh
// along the shot's flight axis in proportion to its speed, so that it reads as a streak;
// near the eye the streak is drawn instead as a line of particle points carried by the
// shot's first child part. The same set-up makes the square the animated sprites show.
// Two further generators (a cloud of squashed octahedra and a random height grid) and two
// small model operations for scripts (reverse the winding, save a model) complete it.
//
// Every generated model keeps its source arrays (model flags 0x2 and 0x4), has its pivot
// at the origin, faces without material (the render node's material applies) and vertex
// colour index 251; the library computes the normals.
#pragma once

#include <cstdint>

struct Model;
struct WorldObject;

constexpr int32_t VFX_GUN_LOOKS = 7;     // gun appearances (a gun launcher's look)
constexpr int32_t VFX_GUN_VARIANTS = 4;  // random variants of each, picked by the firing code

// The design values of the generators and the streak.
constexpr float VFX_UNIT = 1.0f;      // K_unit: the bundle's length, the particle spacing, the sprite frame step
constexpr float VFX_STEP = 2.0f;      // K_step: cluster pitch along z in cluster heights
constexpr float VFX_Z0 = 0.5f;        // K_z0: the first cluster's front, so a bundle spans -0.5..0.5
constexpr float VFX_Z1 = -0.5f;       // K_z1: the front of each later row (z := ... - K_z1 ...)
constexpr int32_t VFX_SPREAD = 140;   // K_spread: the sideways spread is 35ab + size - this (at least 1)
constexpr float VFX_SHRINK = 0.7f;    // K_shrink: each later row's squares are this much smaller
constexpr float VFX_JITTER = 0.002f;  // K_jitter: a row's z jitter per random step, in cluster heights
constexpr float VFX_UV = 5.0f;        // K_uv: the cloud's map coordinate is the vertex number / this
constexpr float VFX_LEN = 20.0f;      // K_len: the streak is speed / this long
constexpr float VFX_CLAMP = 2.0f;     // K_clamp: the streak's back end never passes the muzzle
constexpr float VFX_NEAR = 20000.0f;  // K_near: nearer than this (view depth) a streak is drawn as points
constexpr float VFX_POINTS = 1.0f;    // K_points: the point line's length against the streak's
constexpr uint8_t VFX_COLOUR = 251;   // colour index of every generated vertex
constexpr float VFX_QUAD_SIZE = 10000.0f;

// The model names of the generators.
extern const char* const k_vfx_cluster_name;
extern const char* const k_vfx_cloud_name;
extern const char* const k_vfx_grid_name;
extern const char* const k_vfx_quad_name;

// Row = gun appearance, column = variant; rewritten by every vfx_build_effect_meshes.
extern Model* g_gun_models[VFX_GUN_LOOKS][VFX_GUN_VARIANTS];
extern Model* g_billboard_quad;  // the shared square of the sprites

// Fills g_gun_models and g_billboard_quad (scene_init calls it).
void vfx_build_effect_meshes();
// a clusters per row, b rows, squares of the size; registered and prepared. Null when
// the library has no room or a count is not above 0.
Model* vfx_make_cluster_mesh(int16_t a, int16_t b, float size);
Model* vfx_make_cloud_mesh(int16_t a, int16_t b, float size);
// An n x n height grid of random heights 0..h; null when n < 2.
Model* vfx_make_grid_mesh(int32_t n, int32_t h);
Model* vfx_make_quad(float size);
// The controller transform function of gun shots and ejected objects.
void vfx_streak_update(WorldObject* obj);
// Reverses the winding of every face, then prepares the model again.
void vfx_mesh_flip(Model* model);
// The library's save of one model to a game file name (data or player's folder; absolute
// names and ".." are refused), through a temporary file renamed over the old one. 1 saved.
int32_t vfx_save_model(Model* model, const char* file_name);
// Every vertex shade := the middle shade; every face's material := the registered material
// of the name (none when there is no such material); the model prepared again.
constexpr uint8_t VFX_MIDDLE_SHADE = 128;
void vfx_mesh_set_texture(Model* model, const char* material);
