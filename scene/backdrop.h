// What lies behind the main scene, and the lens flares of bright lights.
//
// The background scenes (built once per mission): the planet scene with the sky camera,
// the sky scene (models with a custom render callback, such as the stars' flares) and the
// second backdrop's scene. The starfield: 1200 stars taken from the star catalogue's
// faint stars (or at random without a catalogue), projected with three dot products each
// and drawn in software as dots, or as streaks from their last screen position in the
// last 3D view painted in a frame.
//
// Lens flares: a flare part's model draws a glow at the part's projected centre when the
// sky pass reaches it, and records the spot of a large one; after the main pass four
// mirrored ghosts are drawn through the view centre for each recorded flare whose pixel
// nothing has covered since. A second flare kind flickers with a countdown kept in its
// owner's controller.
#pragma once

#include <array>
#include <cstdint>

#include "math/vec.h"

struct Model;
struct WorldObject;
struct Material;

// ---- The background scenes and the starfield --------------------------------------------------

constexpr int32_t STARFIELD_STARS = 1200;
constexpr float STARFIELD_DISTANCE = 1.0e10f;
constexpr uint32_t STARFIELD_VISIBLE = 0xFFF0000u, STARFIELD_HIDDEN = 0xFFFu;
constexpr uint8_t STARFIELD_BASE_COLOUR = 16;  // the star ramp of the palette
constexpr float SKY_CAMERA_YON = 1.0e14f, BACKDROP_CAMERA_YON = 1.0e11f;
// Brightness from magnitude: d = 2.512^(Km - m + Km2); e = B - B (d - 2.512^12) / (2.512^21
// - 2.512^12); brightness e + Cb, so magnitudes 12 to 21 give 36 down to 8. Kc the brightest
// shade added to the base; Km3, Kmin and Kp the streak's constants.
constexpr float STARFIELD_KM = 21.0f, STARFIELD_KM2 = 12.0f, STARFIELD_B = -28.0f, STARFIELD_CB = 36.0f;
constexpr float STARFIELD_KC = 31.0f, STARFIELD_KM3 = 1.0f, STARFIELD_KMIN = 1.0f, STARFIELD_KP = 2.0f;
// The random field: a full turn round y, heights gathered towards the plane.
constexpr float STARFIELD_KA = 3.14159265f, STARFIELD_KB = 1.5707963f;

struct StarfieldStar {
  Vec3 direction;  // unit direction x 1e10
  float screen[2];
  uint32_t visible;
  float previous[2];
  uint32_t previous_visible;
  uint8_t brightness;  // 8 to 36
  uint8_t base_colour;
};

extern std::array<StarfieldStar, STARFIELD_STARS> g_stars;
extern int16_t g_starfield_count;        // stars in the field (1200 once made)
extern uint8_t g_star_streaks_option;   // the 3D views setting: while 0 every view draws the stars as dots
extern int16_t g_star_streak_countdown;  // views still to paint this frame; 0: this one draws streaks
extern uint8_t g_backdrop_disabled;      // the command-line switch: no second backdrop
extern const char* const k_backdrop_extra_model;
// The second backdrop: the sky sphere that mission scripts load under the symbol's name,
// shown with the material of that name, tilted about x by the angle (1/65536 turn). A
// model whose largest x is below BACKDROP_PREPARED has not been prepared for the sky yet.
extern const char* const k_backdrop_model_symbol;
extern const char* const k_backdrop_material;
constexpr uint16_t BACKDROP_TILT = 4732;
constexpr float BACKDROP_PREPARED = 1.0e9f, BACKDROP_BOUNDS = 1.0e32f;

void scene_build_backdrop();
// The second backdrop shows the model (prepared for the sky when it is not yet).
void scene_set_backdrop_model(Model* model);
// The field of count stars (1..1200; any other count makes the whole 1200).
void stars_init(int32_t count = STARFIELD_STARS);
void stars_render();
// The widgets' frame begins: every registered 3D view paints once.
void stars_frame_begin();

// ---- Lens flares ------------------------------------------------------------------------------

constexpr int32_t FLARE_RECORDS = 3;
constexpr int16_t FLARE_MIN_SIZE = 23, FLARE_GHOST_SIZE = 35, FLARE_MAX_RECORD = 54;
constexpr float FLARE_KF1 = 100000.0f, FLARE_KF2 = 1.0f;  // glow size from radius over distance
constexpr float FLARE_CZ = 1.0f;                          // nearer than this, no flare
extern const char* const k_flare_model_a_name;
extern const char* const k_flare_model_b_name;

struct FlareRecord {
  int16_t x, y;
  uint8_t valid;  // 255
  int16_t size;
  uint8_t* pixel;  // the back-buffer pixel under the flare's centre
  uint8_t value;   // what it held after the glow
};
extern FlareRecord g_flares[FLARE_RECORDS];
extern int16_t g_flare_count;
// The ghosts: offsets along the line through the view centre and sizes, by the record's size.
struct FlareGhost {
  float offset, size;
};
extern const FlareGhost k_flare_ghosts[4];

Model* flare_model_a();
Model* flare_model_b();
int32_t flare_render_a(void* node, Model* model, Material* material, void* buckets, uint8_t style, uint32_t flags);
int32_t flare_render_b(void* node, Model* model, Material* material, void* buckets, uint8_t style, uint32_t flags);
void flare_draw_ghosts();

// The entries of the scene's, the widgets' and the world's tables these serve.
void backdrop_register_hooks();
