// The move and think functions that the launchers give the objects they launch: the
// guided missile that runs at its target under the drive and turns into a blast when it
// is near (or has lost its target), the blast that shakes everything within its radius
// every 200 ticks, the guided weapon that steers into its target, the homing charge that
// bursts near an enemy craft or when its burn runs out, and the spin jitter of a craft
// shaken under the drive. send_impact_message is the impact these deliver.
#pragma once

#include <cstdint>

#include "math/vec.h"

struct WorldObject;

// The targeting's aim at the target's selected subsystem (combat's targeting sets them):
// the aim is on, a subsystem box is chosen, it is out of range, and its centre in the
// target's axes.
extern uint8_t g_subsys_aim, g_subsys_box, g_subsys_out_of_range;
extern Vec3 g_subsys_offset;
// The guided weapons of the player craft and their predicted distances go to the
// cockpit's read-outs (world/readouts.h).
// While the request is set, a blast tick sets g_blast_marker (world/step.h).
extern uint8_t g_blast_marker_request;

// The slot that keeps a blast's radius, and its tick counter.
constexpr int SLOT_BLAST_RADIUS = 9;
constexpr int SLOT_BLAST_TICKS = 4;
// The Body flag of a guided weapon that aims at the selected subsystem of its target.
constexpr uint32_t BODY_AIMS_SUBSYSTEM = 0x4;

void beh_guided_missile(WorldObject* obj);
void beh_blast_tick(WorldObject* obj);
void blast_damage_tick(WorldObject* obj, float radius);
void weapon_fire(WorldObject* obj);
void weapon_impact_effect(WorldObject* obj, WorldObject* target, float distance);
void beh_homing(WorldObject* obj);
// The move function of the fast object (the event hooks' expanding sphere): it grows by
// its controller's life each second, the life shrinking with the growth, until 200 ticks
// are left, and then stays one unit across; the view's clear colour flickers while the
// player craft is inside it and fades in over its last 250 ticks.
void beh_projectile(WorldObject* obj);
void body_spin_jitter(WorldObject* obj);
// MSG_COLLISION from one object to another after 4 ticks, with a HitInfo of the damage
// and impact value, from's velocity and mass, and its offset from the target.
void send_impact_message(WorldObject* from, WorldObject* to, int32_t damage, int32_t impact);
// The side test of the weapons: other is a craft of another side (and no projectile,
// missile or auto target).
bool weapon_is_enemy_craft(const WorldObject* obj, const WorldObject* other);
// The world's weapon entries of its own hook table (blast ticks and the spin jitter).
void weapons_register_hooks();
