// Damage and repair: what a hit does to a piloted craft. A hit costs hull and, by chance
// or by where it struck, subsystems (turn rates, engines, launchers, turret crews, drive,
// jump drive, flight computer and the panels' extra systems). The losses live in the
// pilot's current flight model, in launcher flags and in the pilot's damaged-subsystem
// bits; an AI craft then mends itself one step at a time through MSG_REPAIR_TICK. The craft
// whose ship systems are simulated takes its hull from the hull system, and its random
// subsystem hits fall on its ship systems. The spin an impact gives (MSG_SPIN), the
// script's pre-damage presets and two spare damage rolls live here too.
//
// Every formula divides by the maximum hull; a pilot whose maximum is not above 0 counts as
// having a maximum of 1, so no figure a script or a set-up leaves can divide by zero.
#pragma once

#include <cstdint>

#include "math/vec.h"
#include "world/handler.h"
#include "world/obj.h"

struct AiPilot;

// Damaged-subsystem bits of the pilot (AiPilot::damaged_bits).
enum SubsystemBits : uint16_t {
  SUBSYS_ATTITUDE = 0x01,   // turn rates cut
  SUBSYS_ENGINES = 0x02,    // engine thrust cut
  SUBSYS_LAUNCHERS = 0x04,  // launchers knocked out
  SUBSYS_CREW_0 = 0x08,     // turret crew 0 below skill 30
  SUBSYS_CREW_1 = 0x10,     // turret crew 1 below skill 30
  SUBSYS_DRIVE = 0x20,      // drive top speed cut
  SUBSYS_JUMP = 0x40,       // jump level cut
  SUBSYS_COMPUTER = 0x80,   // flight computer damaged (never mended in flight)
  SUBSYS_AUX = 0x100,       // shown by the information panels
  SUBSYS_DOCKING = 0x400,   // docking clamps damaged
};
// The bits that keep the repair chain going.
constexpr uint16_t SUBSYS_REPAIR_MASK = 0x4FF;

// Controller hit-selection bits left by the hull test (slot SLOT_HIT_BITS): (bits >> 8) &
// 0x1FF names the struck subsystems. HIT_SEL_VALID marks a selection too (the hull test
// itself writes only the subsystem numbers).
constexpr intptr_t HIT_SEL_VALID = 0x10;
enum HitSelBits : uint16_t {
  HIT_SEL_LAUNCHER = 0x01,
  HIT_SEL_CREWS = 0x02,
  HIT_SEL_ATTITUDE = 0x04,
  HIT_SEL_ENGINES = 0x08,
  HIT_SEL_DRIVE = 0x10,
  HIT_SEL_JUMP = 0x20,
  HIT_SEL_COMPUTER = 0x40,
  HIT_SEL_AUX = 0x80,
  HIT_SEL_HALF_HULL = 0x100,
};

// damage_apply's results.
constexpr int32_t DAMAGE_DESTROYED = -1;
constexpr int32_t DAMAGE_ROLL_FAILED = 0;
constexpr int32_t DAMAGE_ROLL_HIT = 1;

// ---- Hits -------------------------------------------------------------------------------
// MSG_COLLISION on a piloted object: the hit randomised, scaled by the armour, applied;
// the turrets choose targets again; a destroyed craft is killed and posts itself MSG_HIT.
void damage_on_hit_message(WorldObject* obj, const HitInfo* hit);
// The hull and subsystem damage of one hit of the amount at the point (relative to the
// object). DAMAGE_DESTROYED only on the hit that fills the hull: a craft already destroyed
// takes nothing more (DAMAGE_ROLL_FAILED), so a kill is reported once.
int32_t damage_apply(WorldObject* obj, AiPilot* pilot, int32_t amount, const Vec3* point);
// The damage halved once per whole multiple of the penetration in the armour.
int32_t scale_by_halvings(int32_t armour, int32_t penetration, int32_t damage);

// Damage steps: 1 when the step set its damaged bit now, else 0.
int32_t damage_attitude(WorldObject* obj, int32_t severity);
int32_t damage_engines(WorldObject* obj, int32_t severity);
int32_t damage_nearest_launcher(WorldObject* obj, Vec3 point);
int32_t damage_random_launcher(WorldObject* obj, int32_t severity);
int32_t damage_turret_crews(WorldObject* obj, int32_t severity);
int32_t damage_subsystem_20(WorldObject* obj, int32_t severity);  // drive
int32_t damage_subsystem_40(WorldObject* obj, int32_t severity);  // jump drive
int32_t damage_computer(WorldObject* obj, int32_t severity);
int32_t damage_subsystem_100(WorldObject* obj, int32_t severity);
int32_t damage_half_hull(WorldObject* obj, int32_t severity);

// ---- Repair -----------------------------------------------------------------------------
void repair_attitude(WorldObject* obj);
void repair_engines(WorldObject* obj);
void repair_one_launcher(WorldObject* obj);
void repair_turret_crews(WorldObject* obj);
void repair_subsystem_20(WorldObject* obj);
void repair_subsystem_40(WorldObject* obj);
void repair_clear_crippled(WorldObject* obj);
void repair_hull_step(WorldObject* obj);
// One repair: a percent point of hull, then one damaged subsystem (or more hull).
void repair_step(WorldObject* obj);
// MSG_REPAIR_TICK: one repair, and the next tick while something is left to mend.
void repair_tick(WorldObject* obj);

// ---- Presets ----------------------------------------------------------------------------
// A script's pre-damage of kind 0..8 by the fraction 0..1; other kinds do nothing.
void damage_preset_subsystem(WorldObject* obj, int16_t kind, float fraction);

// ---- Spin -------------------------------------------------------------------------------
// Pushes the object's angular rates as an impact at the point with the velocity and
// strength would (world axes); MSG_SPIN's reaction.
void steer_angular_toward(WorldObject* obj, Vec3 point, Vec3 velocity, float strength);
// The spin of touching other at the point: relative velocity, other's mass; obj is
// marked steered this frame.
void steer_match_object(WorldObject* obj, WorldObject* other, Vec3 point);

// ---- Spare rolls (nothing calls them) -----------------------------------------------------
void damage_hook_noop(WorldObject* obj, HitInfo* hit);
int16_t damage_split_random(AiPilot* pilot, int32_t amount);
int32_t damage_random_roll(int32_t a, int32_t b, int16_t c);

// The damage code's entries in the world's hook table.
void damage_register_hooks();
