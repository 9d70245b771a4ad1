// Object creation for the mission scripts: the model-carrying scripted object, the
// follower (cameras), the craft set-ups that turn an object into an AI-flown craft (pilot
// record, goals, sensor model, hull), and the placement of objects given in script
// coordinates. The script commands of flow/cmd_objects.cpp and flow/cmd_place.cpp, the
// launchers' spawn callbacks (through g_combat_hooks.craft_setup) and the level start
// make their objects here.
#pragma once

#include <cstdint>

#include "math/vec.h"
#include "world/obj.h"

struct Model;
struct Launcher;

// ---- State ------------------------------------------------------------------------------------
// The object that relative script coordinates start from (set_player_craft and
// relative_to set it); cleared at every level's script reset.
extern WorldObject* g_scr_reference_object;
extern WorldObject* g_scr_planet;         // the planet made last
extern WorldObject* g_scr_last_follower;  // the follower made last
extern int16_t g_planet_slots_mode;       // 1 after a planet without model is made

// Objects closer than (sum of radii) x this are pushed apart when placed.
constexpr float SPAWN_SEPARATION_FACTOR = 1.2f;
constexpr float SPAWN_MASS = 8500.0f;
// A follower's camera fields (camera_spawn_setup): the minimum distance and the rate.
constexpr int32_t SPAWN_FOLLOWER_MIN_DISTANCE = 7500;
constexpr int32_t SPAWN_FOLLOWER_DISTANCE = 900;

// The two goals every craft set-up installs: slot 0 keeps the craft alive, slot 1 is
// what it does otherwise.
extern const char* const k_craft_goal_names[2];
constexpr int32_t CRAFT_GOAL_SURVIVE_BEHAVIOUR = 34;
constexpr int32_t CRAFT_GOAL_DEFAULT_BEHAVIOUR = 61;
constexpr int32_t CRAFT_ARMOUR = 50;
constexpr int32_t CRAFT_MAX_HULL = 250;
constexpr float CRAFT_SENSOR_RANGE = 15000000.0f;
constexpr float CRAFT_SENSOR_STEP = 1500000.0f;
constexpr int16_t CRAFT_STATE = 3;  // the pilot state the set-ups write

// ---- Creation ---------------------------------------------------------------------------------
// A scripted object on the ordinary section of the world list: mailbox and message
// handler, the think and move functions, mass 8,500, a visible root part showing the
// model (when given) with its render node, and the collision radii. Null when a pool is
// full (nothing stays linked then).
WorldObject* scr_spawn_object(Model* model, ObjFn think, ObjFn move);
// A follower (a camera) in the tail section: no move function, a root part without
// model that is visible and not collidable, kept across system changes and thinking
// late; followed may be null.
WorldObject* scr_spawn_follower(WorldObject* followed, ObjFn think);

// Script coordinates to world coordinates, in place: absolute ones lose the floating
// origin's shift, relative ones gain the reference object's position.
void scr_to_world_coords(float* x, float* y, float* z);
// Pushes the object away from every other piloted object it is closer to than the
// separation distance, in list order (each push seen by the next test).
void scr_separate_from_others(WorldObject* obj);
// Writes a position: the body's double-precision position and the matrix translation.
void obj_set_position(WorldObject* obj, double x, double y, double z);
// After a placement: separation, then scr_bind_orbit.
void scr_settle(WorldObject* obj);
// Inside a planet's body the object is bound to it and given the orbit velocity about
// it; then the controller update.
void scr_bind_orbit(WorldObject* obj);

// ---- Craft set-ups (the object has a body with a pilot, except for craft_setup_armed) -------
void craft_setup(WorldObject* obj, const char* name);
void craft_setup_plain_a(WorldObject* obj, const char* name);
void craft_setup_plain_b(WorldObject* obj, const char* name);
void craft_setup_plain_c(WorldObject* obj, const char* name);
void craft_setup_plain_d(WorldObject* obj, const char* name);
void craft_setup_crippled(WorldObject* obj, const char* name);
void craft_setup_projectile(WorldObject* obj, const char* name);
void craft_setup_tail(WorldObject* obj, const char* name);
// Gives the craft a new pilot with a flight model; sides 1 and 2 also get hull values
// and three launchers. Returns the craft's first launcher (null without any, or when
// the pilot pool is full).
Launcher* craft_setup_armed(WorldObject* obj, const char* name);
// The pilot's side from the controller's side bits (one bit of 0x80..0x1000 gives 1..6;
// none or several give 0).
void craft_side_from_flags(WorldObject* obj);
int16_t craft_side_of_bits(uint32_t role_bits);

// The class set-up table: class index 0..18 -> routine and its argument.
typedef void (*CraftSetupFn)(WorldObject* obj, const char* name);
struct CraftClassSetup {
  CraftSetupFn setup;  // null: craft_setup_armed
  const char* argument;
};
constexpr int32_t CRAFT_CLASSES = 19;
extern const CraftClassSetup k_craft_class_setups[CRAFT_CLASSES];
void craft_setup_class(WorldObject* obj, int32_t craft_class);

// A fixed camera's aim: the object's matrix looks from its position at the followed object.
void view_aim_basis(WorldObject* obj);

// The player's wreck (made by the world when the player craft is destroyed): its pilot
// (class 4, group 0, the craft set-up, a flight model that barely moves it) and the view
// that follows it (the inside view off, the starfield's history and the depth buffer
// cleared, then the director's camera when its option is on, else the full view).
extern const char* const k_wreck_craft_name;
void wreck_pilot_setup(WorldObject* wreck);
void wreck_view_enter(WorldObject* wreck);

// Installs the set-up into the hook tables of the modules below (the launchers' craft
// set-up) and the per-level reset of the state above.
void spawn_register_hooks();

// ---- Level dust ----------------------------------------------------------------
// The dust cube the level's two drifting fields fill: its centre and half size on each axis.
constexpr float DUST_CENTRE_Z = 1000000.0f;
constexpr float DUST_HALF_SIZE = 800000.0f;
// Two fields over the same cube: 50 points with 10 pieces of debris (shape 1.0), and 250
// points with 10 craft (shape -5.0). The field made last (null when none could be made).
WorldObject* level_create_dust_fields();
