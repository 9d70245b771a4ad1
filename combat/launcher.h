// Launchers: one weapon or launch bay mounted on a craft (a gun, a missile or decoy rack,
// a guided-missile rack, a bay that launches craft, a heavy torpedo tube). Every object
// carries its launchers in a doubly linked list on its Body, in the order they were
// attached (the head is where the launcher pickers start); one of them is the selected
// launcher. Launchers come from a fixed pool of 240. The presets build each standard
// weapon; the non-gun presets share lazily loaded models; the spawn callbacks give a
// freshly launched object its behaviour. Firing is combat/fire.h.
//
// A launcher's `look` is "a number or a pointer": a gun's appearance index, or the Model
// that a rack launches; it is pointer-wide, so that a model address survives (the rule of
// world/obj.h).
#pragma once

#include <cstdint>

#include "math/vec.h"
#include "world/obj.h"
#include "world/shipsys.h"

struct Model;

enum LauncherKind : int16_t {
  LAUNCH_GUN = 0,
  LAUNCH_MISSILE = 3,
  LAUNCH_GUIDED = 4,
  LAUNCH_CRAFT = 5,
  LAUNCH_TORPEDO = 6,
};

enum LauncherFlags : uint32_t {
  LAUNCHER_IN_USE = 0x1,
  LAUNCHER_DISABLED = 0x8,  // knocked out by damage
  LAUNCHER_READY = 0x10,    // cooled down: the pickers want it
  LAUNCHER_GUN = 0x20,      // streak projectile, may fire on its own, refire scaled by the system
  LAUNCHER_RACK = 0x40,     // every missile and bay preset
  LAUNCHER_GUIDED = 0x80,   // the launched object gets its own flight model and steers
  LAUNCHER_EMPTY = 0x100,   // out of shots or charge
  LAUNCHER_NO_LEAD = 0x200,
  LAUNCHER_HEAVY = 0x800,    // every missile, bay and torpedo preset
  LAUNCHER_TRAIL = 0x1000,   // the projectile takes no damage and trails a particle emitter
  LAUNCHER_CHARGE = 0x2000,  // a gun that spends a float charge per shot
  LAUNCHER_CANNON = 0x4000,  // the cannon and decoy pod; read by the player's weapon commands
  LAUNCHER_DECOY = 0x8000,
  LAUNCHER_NEEDS_TARGET = 0x10000,
};

// Weapon groups with a meaning of their own.
constexpr int16_t GROUP_DRIVE = 6;           // may fire while the shooter's drive is engaged
constexpr int16_t GROUP_POINT_DEFENCE = 15;  // fired back at incoming guided missiles

struct Launcher;
typedef void (*LaunchSpawnFn)(Launcher* launcher, WorldObject* launched);

struct Launcher {
  int16_t kind;     // LauncherKind
  uint32_t flags;   // LauncherFlags
  int32_t payload;  // handed on to the launched object's set-up
  int16_t group;
  Launcher* next;
  Launcher* prev;
  int16_t direction;    // mount direction code: sector nibble, horizontal and vertical cone class
  Vec3 mount_offset;    // in the carrier's frame
  ShipSystem* system;   // its output scales the refire rate
  int32_t wear;         // damage absorbed; disabled at 100
  const Mat4* aim_ref;  // null, or the aim whose z axis the launcher fires along without a target
  float arc;
  float cooldown;      // ticks until it may fire again
  float speed;         // launch speed, distance per second
  float refire;        // ticks between two shots
  float reload;        // non-guns: ticks to load the next clip; guns: half the reach of automatic fire
  int16_t clip_shots;  // shots left in the clip (a charge gun keeps a float charge: charge_of)
  int16_t clip_size;
  int16_t spare_clips;
  float guided_main_thrust, guided_side_thrust;
  float guided_yaw_rate, guided_pitch_rate, guided_roll_rate;
  int16_t life;  // ticks after which the launched object ends itself; 0 never
  LaunchSpawnFn spawn_fn;
  intptr_t look;  // guns: appearance 0..6 (g_gun_models); others: the launched Model*
  int32_t param;
  int32_t damage;
  int32_t damage_class;
  int32_t blast_damage;  // becomes the impact value of a hit
  float param_f;
  WorldObject* target;  // set by each fire call that names one
  float charge;         // the float charge of a LAUNCHER_CHARGE gun
};

constexpr int32_t LAUNCHER_POOL_SIZE = 240;
constexpr float LAUNCHER_ARC = 360.0f;
constexpr int32_t LAUNCHER_DAMAGE_CLASS = 3;

extern Launcher* g_last_launcher;
extern ShipSystem g_weapon_system;  // output 1.0: the preset refire times as they stand
extern Model* g_missile_model;
extern Model* g_guided_model;
extern Model* g_craft_model;
extern Model* g_drone_model;
// The look of gun shots whose appearance has no generated streak mesh (the demo shot).
extern Model* g_shot_model;
// The model files of the shared models (the data folder's models).
extern const char* const k_missile_model_name;
extern const char* const k_guided_model_name;
extern const char* const k_craft_model_name;
extern const char* const k_drone_model_name;
extern const char* const k_shot_model_name;

// ---- The pool ---------------------------------------------------------------------------
// A zero-filled launcher marked in use; null (after the debug trap) when the pool is full.
Launcher* pool_new_launcher();
Launcher* launcher_pool_slot(int32_t index);
void launcher_pool_reset();  // every slot free
int32_t launcher_pool_in_use();

// ---- Lists ------------------------------------------------------------------------------
// Appends a new launcher to obj's list (spawn_fn null, system g_weapon_system), records it
// in g_last_launcher and arms obj (ROLE_ARMED); launcher_count is left to the caller.
// Null when the pool is full or obj has no body: nothing is attached.
Launcher* launcher_attach(WorldObject* obj);
// Every launcher of obj's list goes back to the pool; the links stay as they were.
void launchers_release(WorldObject* obj);
Launcher* launcher_last(Launcher* list);  // the last of a list, or null

// ---- Setters ----------------------------------------------------------------------------
void launcher_set_damage(Launcher* l, int32_t param, int32_t damage, int32_t blast, int32_t param_f,
                         int32_t damage_class);
void launcher_set_timing(Launcher* l, float refire, float reload, float speed, int16_t life);
void launcher_set_homing(Launcher* l, float refire, float speed, float reload, int16_t clip_shots, int16_t clip_size,
                         int16_t spare_clips, float main_thrust, float side_thrust, float yaw_rate, float pitch_rate,
                         float roll_rate, int16_t life);
void launcher_set_mount(Launcher* l, Vec3 offset, int16_t direction, const Mat4* aim_ref, float arc);

// ---- Presets: each attaches one launcher at (x, y, z) facing direction; null when the pool is full.
typedef Launcher* (*LauncherPresetFn)(WorldObject* obj, float x, float y, float z, int32_t payload, int16_t direction);
Launcher* launcher_add_gun(WorldObject* obj, float x, float y, float z, int32_t payload, int16_t direction);
Launcher* launcher_add_gun_heavy(WorldObject* obj, float x, float y, float z, int32_t payload, int16_t direction);
Launcher* launcher_add_cannon(WorldObject* obj, float x, float y, float z, int32_t payload, int16_t direction);
Launcher* launcher_add_gun_slow(WorldObject* obj, float x, float y, float z, int32_t payload, int16_t direction);
Launcher* launcher_add_light_gun(WorldObject* obj, float x, float y, float z, int32_t payload, int16_t direction);
Launcher* launcher_add_gun_rapid(WorldObject* obj, float x, float y, float z, int32_t payload, int16_t direction);
Launcher* launcher_add_gun_long(WorldObject* obj, float x, float y, float z, int32_t payload, int16_t direction);
Launcher* launcher_add_gun_glowing(WorldObject* obj, float x, float y, float z, int32_t payload, int16_t direction);
Launcher* launcher_add_missile_rack(WorldObject* obj, float x, float y, float z, int32_t payload, int16_t direction);
Launcher* launcher_add_blast_missile(WorldObject* obj, float x, float y, float z, int32_t payload, int16_t direction);
Launcher* launcher_add_rocket_pod(WorldObject* obj, float x, float y, float z, int32_t payload, int16_t direction);
Launcher* launcher_add_guided_missile(WorldObject* obj, float x, float y, float z, int32_t payload, int16_t direction);
Launcher* launcher_add_fighter_bay(WorldObject* obj, float x, float y, float z, int32_t payload, int16_t direction);
Launcher* launcher_add_remote_missile(WorldObject* obj, float x, float y, float z, int32_t payload, int16_t direction);
Launcher* launcher_add_remote_probe(WorldObject* obj, float x, float y, float z, int32_t payload, int16_t direction);
Launcher* launcher_add_tug_bay(WorldObject* obj, float x, float y, float z, int32_t payload, int16_t direction);
Launcher* launcher_add_torpedo(WorldObject* obj, float x, float y, float z, int32_t payload, int16_t direction);

// ---- Shared models (loaded the first time; a missing file leaves the model null) --------
void launcher_load_missile_model();
void launcher_load_guided_model();
void launcher_load_craft_model();
void launcher_load_drone_model();
void launcher_load_shot_model();  // tried once per mission: a missing file is named once
// The models die with the 3D library (the scene's set-up begins it again): each is loaded
// again when next wanted.
void launcher_models_forget();

// ---- Spawn callbacks --------------------------------------------------------------------
void launch_cb_missile_trail(Launcher* l, WorldObject* launched);
void launch_cb_contact_blast(Launcher* l, WorldObject* launched);
void launch_cb_guided(Launcher* l, WorldObject* launched);
void launch_cb_rocket(Launcher* l, WorldObject* launched);
void launch_cb_fighter(Launcher* l, WorldObject* launched);
void launch_cb_tug_drone(Launcher* l, WorldObject* launched);
void launch_cb_remote_missile(Launcher* l, WorldObject* launched);
void launch_cb_remote_probe(Launcher* l, WorldObject* launched);
// The tug drone's think function: the AI flies it until it is coupled to its partner;
// coupled, it takes its partner's side and bursts against the first other craft that
// comes near, damaging its partner too.
void beh_proximity_react(WorldObject* obj);
