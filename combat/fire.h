// Firing and projectiles: launcher_fire is the one routine that turns a launcher into a
// flying object. Every fire command of the player, every AI step that shoots, automatic
// fire and retaliation come through it. It checks whether the launcher may fire (in a
// fixed order of refusals), aims (lead against a moving target, spread by the pilot's
// skill), builds the projectile or launched craft as a world object with its own contact
// function, puts it into flight, plays its sound and effects, and advances the launcher's
// cooldown and clip. The projectile's contact function projectile_on_hit then scores
// the hit, lets the target's turret crews absorb it, and posts the spin and collision
// messages that make the target take damage.
#pragma once

#include <cstdint>

#include "math/vec.h"
#include "world/obj.h"
#include "world/shipsys.h"

struct Launcher;
struct PartNode;
struct FlightModel;

// The results of launcher_fire.
enum FireResult : int16_t {
  FIRE_OK = 0,
  FIRE_DISABLED = 1,
  FIRE_NOT_NOW = 2,    // the world is frozen, the launcher empty, or no object could be made
  FIRE_NO_TARGET = 3,  // no target where one is needed, or the aim lies outside the cone
  FIRE_DRIVE = 4,      // the shooter's drive is engaged
  FIRE_COOLING = 5,
};

extern uint8_t g_forced_fire;       // set while launcher_fire_forced fires
extern uint8_t g_boresight_fire;    // the player's shots go straight along the mount
extern uint8_t g_auto_next_target;  // a player shot moves the target to the next enemy
extern float g_min_flight_time;     // seconds: the shortest lead
extern float g_smoke_cos;
extern float g_smoke_view_a, g_smoke_view_b;  // the last shot's smoke test values, for the overlay
extern int32_t g_gun_shots, g_missile_shots, g_gun_hits, g_missile_hits;

int16_t launcher_fire(WorldObject* target, float dx, float dy, float dz, WorldObject* shooter, Launcher* l);
int16_t launcher_fire_forced(WorldObject* target, float dx, float dy, float dz, WorldObject* shooter, Launcher* l);
// The last ready guided-missile launcher of the shooter fired at the target; null when none.
Launcher* launcher_fire_guided(WorldObject* shooter, WorldObject* target);
// The last ready decoy pod fired without a target; null when none.
Launcher* launcher_fire_rocket(WorldObject* shooter);
// One per think tick: cooldowns counted down, and one gun fired at an auto target near
// the owner (not for the controlled object). A null owner only counts down.
void launchers_autofire(Launcher* list, WorldObject* owner);
void launchers_cool_down(Launcher* list);
void launcher_noop();
void launcher_fire_retaliation(WorldObject* obj, WorldObject* attacker);
void projectile_on_hit(WorldObject* proj, PartNode* own_part, WorldObject* target, PartNode* target_part,
                       int16_t* handled, Vec3* point);
WorldObject* spawn_ejected_object(WorldObject* src, int16_t side, intptr_t home_value);
void decoy_lure_missiles(WorldObject* decoy, WorldObject* guarded);

// The flight models of launched objects: one fixed record per object slot, so that
// nothing is taken from the heap per launch and nothing leaks.
FlightModel* launch_flight_model(const WorldObject* obj);
// The gun falloff of a shot of the age, for a launcher of the reload (half reach): 1 up
// to the reach, then the square law; never 0.
float fire_gun_falloff(float age, float reload);
// The damage and impact value of a hit at falloff f.
int32_t fire_hit_damage(int32_t damage, float f);
int32_t fire_hit_impact(int32_t blast, float f);
