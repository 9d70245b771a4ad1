// Guide overlays hung into the main 3D scene round a chosen object: a reference grid (a
// lattice of square grids round the object's position), a motion trail (a ladder of cross
// lines left behind the object over about the last half minute) and an axis cross (the
// object's own axes with two cross bars on the forward axis). Each is a world object of
// its own whose one render node shows a model without geometry: the model's render
// callback draws lines into the back buffer while the 3D library renders the scene.
//
// Everything an overlay draws is in its own node's frame, which the floating origin moves
// with every other object: the followed object's position is taken into that frame, so
// the grid keeps to the world's lattice, the trail to the path the object flew and the
// cross to the object across a shift of the origin. An overlay whose followed object is
// gone draws nothing more (a trail keeps what it had sampled).
#pragma once

#include <cstdint>

struct Model;
struct ParticleEmitter;
struct SceneNode;
struct WorldObject;
struct Material;

enum GuideKind : int8_t { GUIDE_GRID = 0, GUIDE_TRAIL = 1, GUIDE_AXES = 2, GUIDE_KINDS = 3 };
constexpr int32_t GUIDE_OVERLAYS = 12;  // overlays alive at once, of all kinds

extern WorldObject* g_guide_grid;  // the overlay of each kind made last (null when removed or gone)
extern WorldObject* g_guide_trail;
extern WorldObject* g_guide_axes;
extern Model* g_guide_grid_model;  // each kind's empty model, made once per level
extern Model* g_guide_trail_model;
extern Model* g_guide_axes_model;
extern const char* const k_guide_model_names[GUIDE_KINDS];

// The grid: columns and rows every GUIDE_GRID_STEP, layers (planes of constant y) every
// GUIDE_LAYER_STEP, 7 x 7 points in each of 4 layers, starting GUIDE_GRID_BACK below the
// followed object's snapped coordinate.
constexpr int32_t GUIDE_GRID_STEP = 20000, GUIDE_LAYER_STEP = 35000, GUIDE_GRID_BACK = 70000;
constexpr int32_t GUIDE_COLUMNS = 7, GUIDE_LAYERS = 4;
// The trail: a sample every GUIDE_TRAIL_RATE ticks into a ring of GUIDE_TRAIL_SLOTS, each a
// cross line GUIDE_TRAIL_WIDTH long across the object's x axis, centred on its path.
constexpr int32_t GUIDE_TRAIL_RATE = 33, GUIDE_TRAIL_SLOTS = 101;
constexpr int16_t GUIDE_TRAIL_WIDTH = 8000;
constexpr uint8_t GUIDE_COLOUR = 64, GUIDE_TRAIL_COLOUR = 132;

// Creation: 1 on success (the node is made now, or with the scene's first render); 0 when
// the object, the overlay's records, its render node or (for the trail) a large emitter
// cannot be had, and nothing is left behind.
int16_t guide_grid_create(WorldObject* object);
int16_t guide_trail_create(WorldObject* object);
int16_t guide_axes_create(WorldObject* object);
int16_t guide_create(GuideKind kind, WorldObject* object);
// Removal of the kind's newest overlay (nothing when there is none or it is gone).
void guide_grid_remove();
void guide_trail_remove();
void guide_axes_remove();
void guide_remove(GuideKind kind);
// The kinds' models (made when their global is null).
void guide_grid_build();
void guide_trail_build();
void guide_axes_build();
// The render callbacks (the 3D library's custom render of the node's model).
int32_t guide_grid_draw(void* node, Model* model, Material* material, void* buckets, uint8_t style, uint32_t code);
int32_t guide_trail_draw(void* node, Model* model, Material* material, void* buckets, uint8_t style, uint32_t code);
int32_t guide_axes_draw(void* node, Model* model, Material* material, void* buckets, uint8_t style, uint32_t code);
// A line between two points of the model space being drawn, when both ends are on screen.
void guide_line3d(float x0, float y0, float z0, float x1, float y1, float z1, int32_t colour);

// The grid's snapping: p - (p rem step) - GUIDE_GRID_BACK, the remainder taking p's sign.
int32_t guide_snap(int32_t p, int32_t step);
// The trail's sampling of ticks more ticks: the leftover ticks gathered with them are
// shared out over samples every rate ticks, on the way from the last sample to `at`
// (node space), each across `cross` (the object's x axis times the width). Returns the
// number of samples taken; the slot after the newest is left empty.
int32_t guide_trail_sample(ParticleEmitter* record, int32_t ticks, const float at[3], const float cross[3]);

// The overlay's world object and the objects it follows leave: the level's end, and one
// destroyed object (the overlay itself, or what it follows).
void guide_forget_level_refs();
void guide_forget_object(WorldObject* obj);
