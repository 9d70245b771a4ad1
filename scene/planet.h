// Planet textures and the planet texture slots.
//
// A planet's two textures are either prepared pictures found by name or are made here:
// a 512 x 512 height field that wraps in both directions (the plasma field, grown by
// midpoint displacement from a 16-bit generator) is cut into two 256 x 256 8-bit maps,
// darkened by a modulation picture and coloured into two palette bands (land above the
// middle height, sea below). Made maps are registered under names built from the
// planet's two seed numbers, so a planet seen again finds them by name.
//
// At most three planets at a time show the detailed textured sphere: a planet part asks
// for a slot with a priority (its apparent size); when none is free, the slot of the
// lowest priority is taken from its holder if the new priority is higher. A slot's
// textures are bound anew only when the new holder's material name differs from the
// name bound last.
#pragma once

#include <cstdint>

struct Material;
struct Model;
struct PartNode;
struct PixelBuffer;
struct WorldObject;

// ---- Textures ----------------------------------------------------------------------------

constexpr int32_t PLASMA_SIZE = 512;  // the field is PLASMA_SIZE x PLASMA_SIZE bytes
constexpr int32_t PLANET_TEX_SIZE = 256;

// The texture generator: one step is s := s x 13709 + 13849 (mod 65536).
extern uint16_t g_tex_seed;
uint16_t tex_rand();  // a step; returns the new state

// Sets the still-unset (zero) points of the square with corners (x, y) and (x + 2c,
// y + 2c) of field (coordinates wrap at PLASMA_SIZE), then its four quarters while c >= 2.
void plasma_subdivide(int32_t x, int32_t y, int32_t c, uint8_t* field);
// A field grown from seed at (0, 0), cut into a (columns 0..255) and b (256..511): each
// texel is the mean of two rows. a and b are 256 x 256 8-bit buffers.
void plasma_make(uint8_t seed, PixelBuffer* a, PixelBuffer* b);
// Heights into palette bands: c = (p >> 3) - 14; p := high + c x ramp[column] for c >= 0,
// else low - c x ramp[column] (truncated).
void tex_apply_ramp(PixelBuffer* t, uint8_t high, uint8_t low, const float ramp[PLANET_TEX_SIZE]);
// Darkens t by the modulation picture of that name: p := ((q >> 1) + 128) x p >> 8 for the
// picture's pixel q at the same place. A missing picture leaves t as it is (false).
bool tex_modulate(PixelBuffer* t, const char* name);
// Makes the texture pair of the seeds (style a, name seed b), names and registers both.
// The pair is the same for the same seeds. False when the buffers cannot be had.
bool planet_textures(int32_t a, int32_t b, PixelBuffer** out_a, PixelBuffer** out_b);
// Binds the planet's textures to the two materials of slot: for the generated names (the
// planet prefix or "$") the maps of obj's seeds, made when missing, and the planet part
// (the root's first child) takes the first map's name; otherwise the prepared maps named
// after name. *out_a and *out_b (when given) get the slot's materials.
void planet_bind_textures(WorldObject* obj, const char* name, Material** out_a, Material** out_b, int16_t slot);
// The map names of the seeds ("$" names, so a part renamed to one binds by seeds again).
void planet_texture_names(int32_t a, int32_t b, char* name_a, char* name_b, int32_t size);
// Flag 0x20 of m on or off; the material is updated only when that changes. Null: nothing.
void material_set_transparent(Material* m, bool on);
// The part gives back the slot's model: no model, and its render node shows the null level.
void part_release_detail_model(PartNode* p);
// Every texel p := a + (p >> 3) x factors[its column], truncated.
void tex_scale_add(PixelBuffer* t, uint8_t a, const float factors[PLANET_TEX_SIZE]);
// A new 256 x 256 map of t's rows with left and right exchanged (null when none can be had).
PixelBuffer* tex_mirror_copy(PixelBuffer* t);
// The two maps of fixed names (nothing while either is missing) filled with a field of a
// random seed, darkened by a random style's pictures, coloured over random bands and
// bound to slot 0 under their material name.
void planet_textures_named();
// The texture (the light-level image while there is one) drawn at the back buffer's top:
// 64 rows, each texel twice across.
void debug_texture_view(const char* name);

extern const char* const k_planet_prefix;          // material names that ask for generated maps
extern const char* const k_planet_tex_formats[2];  // map names of the seeds
extern const char* const k_planet_mod_formats[2];  // modulation pictures of a style
extern const char* const k_planet_map_formats[2];  // prepared maps of a material name
extern const char* const k_planet_picture_format;  // the file of a modulation picture
extern const char* const k_planet_named_maps[2];   // the maps of planet_textures_named
extern const char* const k_planet_named_material;

// ---- Slots ---------------------------------------------------------------------------------

constexpr int32_t PLANET_SLOTS = 3;
constexpr float PLANET_SLOT_RADIUS = 5.0e7f;  // the slot sphere's radius

extern int16_t g_planet_slot_count;  // slots in use, at most PLANET_SLOTS
extern PartNode* g_planet_slot_owner[PLANET_SLOTS];
extern float g_planet_slot_priority[PLANET_SLOTS];
extern const char* g_planet_slot_texture[PLANET_SLOTS];  // the material name bound last (null: none)
extern Model* g_planet_slot_model[PLANET_SLOTS];
extern Material* g_planet_slot_bound[PLANET_SLOTS][2];
extern uint8_t g_planet_slots_ready;
extern uint8_t g_planet_transparency;  // 0: slot materials are never made transparent
extern const char* const k_planet_slot_model_name;
extern const char* const k_planet_face_material;

// Makes the slots' sphere models once per mission (nothing while they are ready).
void planet_slots_init();
// Every slot in use: no holder, priority 0 (a change of system: its planets compete afresh).
void planet_slots_clear();
// The mission's slots forgotten: models, holders, priorities, bound names and materials,
// the first entries of the planet draw list; the next init makes the models again.
void planet_slots_reset();
// The slot model for part at priority, or null when it loses: a part holding a slot keeps
// it; otherwise the lowest slot (the first of equals) is taken when priority beats it.
Model* planet_slot_acquire(PartNode* part, float priority, const char* material_name);
void planet_slot_set_priority(PartNode* part, float priority);
// Both materials of part's slots transparent or not; returns the slot count.
int16_t planet_slot_set_transparent(PartNode* part, bool on);
// The slot model's faces take the fixed material or the slot's two materials by their
// class in g_face_class (0, 1 or 2).
void planet_assign_materials(int16_t slot);
// A destroyed object's parts hold no slot (the slot's maps stay bound for the next holder).
void planet_slots_forget(WorldObject* obj);
// The slots' holders for the planet draw list (the scene's planet_slots entry).
int16_t planet_slots_owners(PartNode* const** owners);
// Fills the world's slot entries and the scene's planet_slots entry.
void planet_register_hooks();

// ---- The planet models of the script commands ----------------------------------------------

extern Model* g_default_planet_model;  // loaded once per scene set-up
extern uint8_t g_default_planet_model_loaded;
extern Model* g_planet_sphere_models[2];
extern int16_t g_planet_texture_frame;  // 0..19: the next set of planet_texture_cycle
extern WorldObject* g_planet_preview;   // the planet the texture cycle binds to
extern const char* const k_planet_default_model_name;

// The default planet model pushed onto the slot sphere's radius (null when it cannot be read).
Model* planet_model_load_default();
// The numbered planet model with its two textures preloaded, pushed onto the sphere.
Model* planet_model_load_named(int32_t n);
// The two sphere models: on the sphere, mapped round their axis, their texture cleared.
void planet_models_load();
// The next of the twenty texture sets bound to the preview planet's slot 0.
void planet_texture_cycle();
