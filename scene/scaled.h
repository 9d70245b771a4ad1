// Scaled objects and far models.
//
// Celestial bodies are scaled objects: their models are grown at render time by the
// integer size in their controller (slot 4), and their detailed models are not their own
// but lent from the planet texture slots by the body's apparent size on screen. Each
// frame the scaled transform places the object's parts, picks the part's level (nothing
// while too small, else a slot sphere with the planet's textures when it wins one) and
// asks for its slot with that size as the priority.
//
// Far models: every ordinary render node holds a middle level of detail, made here from
// its model: a prepared far file beside the object file when there is one, otherwise a
// flat double-sided card of the model's bounds showing the model's top and bottom card
// materials (with their far maps when those exist).
#pragma once

#include <cstdint>

struct Model;
struct PartNode;
struct WorldObject;

// The model of a scaled object grows by slot 4 / K: a body's integer size (its radius in
// kilometres) times the slot sphere's radius over K is its radius in world units.
constexpr float SCALED_K_SCALE = 5.0e4f;
// The view distance is the sum of the view position's three magnitudes over K_l1 (never
// less than the true distance, so an off-axis body counts no larger than it is).
constexpr float SCALED_K_L1 = 1.0f;
// Apparent size in pixels: radius x K_size / view distance (the scene's level-of-detail
// factor: pixels of a 480-line view at 45 degrees).
constexpr float SCALED_K_SIZE = 579.4f;
constexpr float SCALED_K_FLARE = 1.0f;  // a flare node's glow size from the apparent size
constexpr float SCALED_K_ZERO = 1.0e-6f;

extern float g_scaled_detail_size;        // below it a scaled part shows its null level
extern float g_scaled_transparent_size;   // above it its slot's materials are made transparent
extern int16_t g_scaled_transform_count;  // scaled transforms run (the debug overlay clears it)
extern int16_t g_scaled_detail_count;     // scaled parts drawn with more than their null level

// The controller transform of scaled objects, and its variants that first move a noise
// surface or a movie surface on.
void scaled_transform(WorldObject* obj);
void scaled_transform_noise(WorldObject* obj);
void scaled_transform_movie(WorldObject* obj);
// The apparent size of a scaled part from its view position (0 at the eye).
float scaled_apparent_size(const PartNode* p);
// The level of one scaled part by its apparent size, and its slot request.
void lod_select(PartNode* p);
// Every scaled object (of the plain transform only) against the player craft: after the
// main scene is built and after a jump.
void scaled_lod_all();

// ---- Far models -------------------------------------------------------------------------------

extern const char* const k_far_excluded_model;  // a model that never gets a far level
extern const char* const k_far_file_suffix;     // "X.lwo" has the far file "X_far.lwo"
extern const char* const k_far_top_material;    // the card's two sides are these surfaces
extern const char* const k_far_bottom_material;
extern const char* const k_far_map_suffixes[2];    // the far maps of the sides' colour maps
extern const char* const k_far_material_names[2];  // the far materials made from them
extern const char* const k_far_card_material;      // what the card's faces start with
extern const char* const k_far_card_model;         // the card's model name
constexpr uint8_t FAR_CARD_COLOUR = 249;

// The name cut of the far names: name without its last 4 characters (the whole name when
// it is shorter) plus suffix.
void far_derived_name(const char* name, const char* suffix, char* out, int32_t size);
// The far model of m: its far file, else its card, else m itself.
Model* lod_make_stand_in(Model* m);

// Fills the world's and the scene's entries these serve.
void scaled_register_hooks();
