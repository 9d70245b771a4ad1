// Roaming debris and fields of objects. A star system with a belt starts rocks of three
// sizes (3000, 45000 and 200000 across their radius) round the player craft; each keeps
// to a range of it that grows with its size (about where it shrinks to a few pixels), and
// one that strays beyond while the player is near a body comes back at a new spot near
// it, ahead of it when it flies fast. A rock destroyed in the player's system is replaced.
// A field is a box filled with a cloud of points (a dust emitter) and objects that sit on
// those points: tumbling debris or AI craft that keep near their points.
#pragma once

#include <cstdint>

#include "math/vec.h"

struct WorldObject;
struct Model;

struct RoamerClass {
  Model* model;
  float radius;
};

constexpr int32_t ROAMER_CLASSES = 3;
// The range is the distance at which a rock of the class looks ROAMER_KL pixels across
// through the view's focal length (320 when none is set), at most ROAMER_RANGE_MAX.
constexpr float ROAMER_KL = 8.0f, ROAMER_KF = 1.0f, ROAMER_RANGE_MAX = 5.0e6f;
// A field's objects keep within the typical spacing of its points, this many points a
// cubic unit of its box.
constexpr float FIELD_KV = 1.0f;

extern RoamerClass g_roamer_classes[ROAMER_CLASSES];
extern int16_t g_roamer_class_count;  // the classes whose model loaded, in order
extern uint8_t g_roamers_loaded;      // 255 once this mission's models were asked for
extern const char* const k_roamer_models[ROAMER_CLASSES];
extern const char* const k_field_debris_symbol;  // the script's model of debris field objects

// The roamer models, once a mission (a model that does not load leaves no class).
void fx_preload_roamers();
// n roamers round the player craft (the models loaded first).
void fx_spawn_roamers(WorldObject* around, int16_t n);
// One roamer near the player craft: class 0, 1 or 2 drawn 61 / 30 / 9 in 100, held to
// the classes loaded; none when no model loaded. Returns it (null when none was made).
WorldObject* fx_spawn_roamer(WorldObject* ignored);
// A field: count objects on a cloud of points over the box, kind 1 debris, kind 0 AI craft
// (through the scene's hook); any other kind is the cloud alone. Returns the field object that holds the cloud (null
// when no emitter or object was free).
WorldObject* fx_field_create(int16_t kind, Vec3 centre, Vec3 half_size, float shape, int16_t points, int16_t count);
void fx_debris_object_init(WorldObject* obj);
void roamers_register_hooks();
