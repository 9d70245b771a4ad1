// The design values of damage and repair, in one place.
#pragma once

#include <cstdint>

// A value cut by severity s becomes v - s x v / DAMAGE_P; a result below DAMAGE_F0 is 0.
// DAMAGE_F0 is also the fraction of the launcher preset that re-arms every launcher and the
// shield health that counts as gone.
constexpr float DAMAGE_P = 100.0f;
constexpr float DAMAGE_F0 = 0.0f;
// Crippling thresholds: the sum of the three turn rates (degrees per second), the main
// thrust, the drive top speed and the jump level below which the subsystem counts as out.
// The turn rates count as out once they sum below 75, a fighter's 90 less most of one
// axis: a craft that has lost an axis marks its attitude control damaged, so that repair
// gives the rates back. (At 30 a fighter lost two whole axes unmarked, was never
// repaired, and fought on from where it floated, turning no more, for good.)
constexpr float DAMAGE_K_ATTITUDE = 75.0f;
constexpr float DAMAGE_K_ENGINE = 1500.0f;
constexpr float DAMAGE_K_DRIVE = 200000.0f;
constexpr float DAMAGE_K_JUMP = 50.0f;
// A hit point reaches the nearest launcher mount within the body radius / this.
constexpr float DAMAGE_K_REACH = 2.0f;
// A launcher whose wear reaches this is knocked out.
constexpr int32_t DAMAGE_WEAR_LIMIT = 100;
// Turret crews below this skill count as out; a repair brings them back to the second.
constexpr int32_t DAMAGE_CREW_LOW = 30;
constexpr int8_t DAMAGE_CREW_MENDED = 40;

// The systems craft: a ship system whose health falls below this sets its damage bit; the
// hull loses health / this while the shield system stands. The demo design has no shield
// system (DAMAGE_SYS_NONE), so its hull always takes the full loss.
constexpr float DAMAGE_K_SYS = 0.5f;
constexpr float DAMAGE_K_SHIELD = 4.0f;
constexpr int32_t DAMAGE_SYS_NONE = -1;
constexpr int32_t DAMAGE_SYS_SHIELD = DAMAGE_SYS_NONE;
constexpr int32_t DAMAGE_SYS_HULL = 32;
// The one ship system that random hits spare (its health is the hull's own).
extern const char* const k_damage_spared_system;
constexpr int16_t DAMAGE_LEVEL_MAX = 5;          // an ordinary craft
constexpr int16_t DAMAGE_LEVEL_MAX_SYSTEMS = 7;  // the systems craft

// Repair: the hull step takes (p - (200 - p) x K_H1) percent, p being the damage in
// percent (K_PCT turns percent into a fraction); the chain goes on while the damage is
// above max hull x K_DONE, a tick every ((damage / max - K_D0) x K_D1 - 2 x skill) ticks.
constexpr float DAMAGE_K_H1 = 0.01f;
constexpr float DAMAGE_K_PCT = 0.01f;
constexpr float DAMAGE_K_DONE = 0.25f;
constexpr float DAMAGE_K_D0 = -1.0f;
constexpr float DAMAGE_K_D1 = 300.0f;
constexpr int32_t DAMAGE_REPAIR_BASE = 350;  // the first tick after (350 - skill) x 2 ticks
constexpr int32_t DAMAGE_MIN_DELAY = 1;      // a repair tick never falls due at once

// The spin of an impact: cap = L / radius x K_C1 / K_C2 (30 above K_CAP); gain k = L / K_K
// below K_V, else 60; strength share q = m / mass (5 above K_Q).
constexpr float DAMAGE_K_C1 = 100.0f;
constexpr float DAMAGE_K_C2 = 1.0f;
constexpr float DAMAGE_K_CAP = 30.0f;
constexpr float DAMAGE_K_K = 10.0f;
constexpr float DAMAGE_K_V = 600.0f;
constexpr float DAMAGE_K_Q = 5.0f;

// Screen reactions of the controlled object.
constexpr uint8_t DAMAGE_JITTER_HIT = 7;
constexpr uint8_t DAMAGE_JITTER_DAMAGE = 15;
constexpr uint8_t DAMAGE_JITTER_SUBSYSTEM = 31;
constexpr int32_t DAMAGE_SHAKE_EXTRA = 25;

// The side whose heavier targets a hit only counts for the script (it does no damage).
constexpr int16_t DAMAGE_HARMLESS_SIDE = 5;
// The destroyed craft's own MSG_HIT (its hit reaction) after these ticks.
constexpr int32_t DAMAGE_PLAYER_HIT_DELAY = 50;
constexpr int32_t DAMAGE_HIT_DELAY = 25;
