// Side and role bits: the role_bits word of every ObjectController says what an object is
// (a craft, a missile, a planet...) and which side it fights for. Every module reads them
// from here.
#pragma once

#include <cstdint>

constexpr uint32_t ROLE_AUTO_TARGET = 0x1;  // guns fire at it on their own when it is the nearest object
constexpr uint32_t ROLE_CRAFT = 0x4;        // a craft: the AI may target it
constexpr uint32_t ROLE_UNCOUNTED = 0x8;    // listed like a craft, not counted by side
constexpr uint32_t ROLE_MISSILE = 0x10;     // a guided missile: follows MSG_RETARGET
constexpr uint32_t ROLE_PROJECTILE = 0x20;  // an unguided launched object: never ends a shake
constexpr uint32_t ROLE_SIDE_0 = 0x40;      // side k carries ROLE_SIDE_0 << k, k = 0..6
constexpr uint32_t ROLE_SIDES = 0x1FC0;
constexpr uint32_t ROLE_ARMED = 0x8000;           // carries launchers
constexpr uint32_t ROLE_NAMED_BODY = 0x400000;    // named on the HUD: a body of the system, a waypoint, a jump point
constexpr uint32_t ROLE_HUD_UNMARKED = 0x800000;  // a waypoint without a HUD marker
constexpr uint32_t ROLE_JUMP_POINT = 0x1000000;
// A planet (or moon, gas giant): a scaled object, whose radius is divided by the world
// scale in gaps, and whose parts other than emitters the main scene does not draw.
constexpr uint32_t ROLE_PLANET = 0x2000000;
constexpr uint32_t ROLE_CRIPPLED = 0x4000000;     // attitude, engines or computer damaged: hurts itself at low health
constexpr uint32_t ROLE_OUTMATCHED = 0x8000000;   // the last tactic choice found itself outmatched
constexpr uint32_t ROLE_ALLIANCE_A = 0x10000000;  // two override camps, hostile to each other
constexpr uint32_t ROLE_ALLIANCE_B = 0x20000000;
constexpr uint32_t ROLE_OUTLAW = 0x40000000;  // the player craft after too much friendly fire

// The override camp a craft's role bits put it in (camp B when it carries both), 0 for
// none, and the camp hostile to it: a camp's members are friends whatever their side.
inline uint32_t role_camp(uint32_t role) { return (role & ROLE_ALLIANCE_B) ? ROLE_ALLIANCE_B : role & ROLE_ALLIANCE_A; }
inline uint32_t role_rival_camp(uint32_t role) {
  const uint32_t camp = role_camp(role);
  return camp ? camp ^ (ROLE_ALLIANCE_A | ROLE_ALLIANCE_B) : 0;
}

// A craft-flagged object with any of these bits is no craft to a weapon's or a drone's
// check (bit 18 has no other name).
constexpr uint32_t ROLE_NOT_CRAFT = ROLE_AUTO_TARGET | ROLE_MISSILE | 0x40000;
