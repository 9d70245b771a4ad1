// Star-system entry and jumps. The world holds one star system at a time
// (g_current_system); every object carries the number of the system it belongs to. The
// system view holds the bodies of one system with their positions (in view units: the
// orbit position at time 0, scale 10) and their orbit rings; populating turns the bodies
// into world objects (stars with a flare, planets and moons, jump points at the Lagrange
// points, belts as body spheres with roaming debris); going to a system populates it and
// places the controlled craft at the arrival body; leaving parks the jump points and the
// other parked objects of the old system (relative to its sun) and ends the rest; the
// pending jump (a system and its arrival body) is carried out by the game frame.
//
// View units times SYSTEM_K are world units (metres). The body's world object is found
// through CelestialBody::object only while that object still stands for the body.
#pragma once

#include <cstdint>

#include "math/vec.h"
#include "world/galaxy.h"
#include "world/jump_request.h"

struct WorldObject;

constexpr int32_t SYSTEM_VIEW_MAX = CBODY_PER_SYSTEM;
constexpr int32_t SYSTEM_JUMP_TABLE = 40;  // g_jump_points_made by system number
constexpr int32_t MAP_RING_POINTS = 32;
constexpr int32_t SYSTEM_RING_FIRST = 48;  // the rings before belong to the star map's grid
constexpr int32_t MAP_RINGS = SYSTEM_RING_FIRST + SYSTEM_VIEW_MAX;
constexpr uint32_t MAP_RING_COLOUR = 0xFF78;

// Constants: K view to world; M the marker offset; Q the belt orbit factor; S1 and S2 the
// body radius factors; P the ring divisor of the period; the radius of a jump point; the
// arrival speed and distance; the no-jump value, compared with the flight model's jump
// level and with the jump drive's charge (the ship systems' charged level).
constexpr double SYSTEM_K = 0.1;
constexpr float SYSTEM_M = 0.0f;
constexpr float SYSTEM_Q = 1.0f;
constexpr float SYSTEM_S1 = 1000.0f, SYSTEM_S2 = 1.0f;
constexpr float SYSTEM_P = 32.0f;
constexpr float SYSTEM_VIEW_SCALE = 10.0f;
constexpr float SYSTEM_JUMP_POINT_RADIUS = 300000.0f;
constexpr float SYSTEM_ARRIVAL_SPEED = 50000.0f;
constexpr int8_t SYSTEM_BODY_PRIORITY = 88;
constexpr int32_t SYSTEM_ROAMERS = 25;
constexpr float SYSTEM_BODY_TURN = 60.0f;  // degrees about y after facing away from the star
constexpr int CTRL_SLOT_BODY_SIZE = 4;  // the integer size; a jump point's destination system
constexpr int CTRL_SLOT_PLANET_STYLE = 5;
constexpr int CTRL_SLOT_NAME_SEED = 6;
constexpr int CTRL_SLOT_BODY_NAME = 7;
constexpr uint16_t PILOT_DAMAGE_JUMP_DRIVE = 0x40;
constexpr int32_t SYSTEM_TEXTURE_SETS = 21;  // entries 1..20 are given to bodies

struct SystemViewEntry {
  Vec3d view_position;
  CelestialBody* body;
  Vec3 screen;  // written by the star map
};

struct MapRing {
  Vec3 points[MAP_RING_POINTS];
  const Vec3d* anchor;
  uint32_t colour;
  uint8_t visible;
};

extern SystemViewEntry g_system_view[SYSTEM_VIEW_MAX];
extern int16_t g_system_view_count;
extern int16_t g_system_view_number;  // -1 before the first build
extern MapRing g_map_rings[MAP_RINGS];
extern const Vec3d* g_system_origin;
// What the main light follows by default (the first star populated) and now.
extern WorldObject* g_light_source_object;
extern WorldObject* g_light_follow_object;
extern uint8_t g_jump_points_made[SYSTEM_JUMP_TABLE];
extern uint8_t g_system_entered;  // set by system_goto; the script triggers read and clear it
extern uint8_t g_space_ready;     // the body table and the catalogue are loaded (once per run)
extern uint8_t g_ring_export_request;
// The pending jump is g_jump_target_system and g_jump_armed (world/jump_request.h) with
// the body's number g_jump_target_body (world/readouts.h).
extern const char* const k_planet_texture_sets[SYSTEM_TEXTURE_SETS];
extern const char* const k_planet_default_material;
extern const char* const k_system_arrival_body;  // the body of a system a jump arrives at

// The space set-up command: per mission the jump points and the body watch list begin
// again; on the first call of the run the body table and the catalogue are loaded.
void space_init();
void space_init_tables();  // the system index, route links and alternative names

// The view of system s (entries and positions, rings from the first ring on).
void starmap_build_system(int32_t system, int32_t first_ring);
// Turns the view's bodies into objects, the origin's body at the world origin.
void system_populate(const Vec3d* origin);
void system_populate_target();
// Goes to the named body of the named star's system (populating it). False when nothing
// changed (no such star, the map would not let go, no entry, no such body).
bool system_goto(const char* star_name, const char* body_name);
void system_shift_origin(WorldObject* obj, CelestialBody* body);
void system_leave(int32_t system, Vec3d park_offset, Vec3d unpark_offset);
// The star-system change of a script and of the jump: goto, then leave relative to the
// old and the new sun.
bool system_change(const char* star_name, const char* body_name);
void jump_execute();
// The body's world object while it still stands for the body (active or parked), else null.
WorldObject* cbody_object(const CelestialBody* body);
// The first active object of the current system that stands for a named body and
// carries the name (a digit-led name is a body number).
WorldObject* system_find_body_object(const char* name);
// The sum of the resource table's name weights over the name's characters.
int32_t system_name_seed(const char* name);
