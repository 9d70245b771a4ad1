// Sides: the allied and enemy masks of a pilot's side, and how fit a pilot's craft is (its
// hull and damaged subsystems). The side and role bits themselves are world/roles.h.
#pragma once

#include <cstdint>

#include "ai/behave.h"
#include "ai/pilot.h"
#include "world/roles.h"

// ---- Sides ------------------------------------------------------------------------------
constexpr int16_t AI_SIDES = 7;

// The side bit of side k (0 for a side outside 0..6).
constexpr uint32_t role_side_bit(int32_t side) { return side >= 0 && side < AI_SIDES ? ROLE_SIDE_0 << side : 0u; }

// The allied and enemy side masks of the tactic choice (every side bit for a side outside 0..6).
struct SideMasks {
  uint32_t allied, enemy;
};
SideMasks ai_side_masks(int32_t side);

// ---- Condition --------------------------------------------------------------------------
// The hull record of a pilot by value.
struct HullRecord {
  int32_t armour, max_hull, damage_taken;
  uint16_t damaged_bits;
};
inline HullRecord pilot_hull(const AiPilot* p) { return {p->armour, p->max_hull, p->damage_taken, p->damaged_bits}; }

// One entry of a {mask, factor} table (the tables end at mask 0).
struct MaskFactor {
  uint32_t mask;
  float factor;
};
extern const MaskFactor g_damage_condition_factors[];

// 1 - damage / maximum hull, times the factor of every damaged-subsystem entry whose mask
// the bits share. A hull whose maximum is not above 0 counts as whole.
float pilot_condition_factor(HullRecord hull);
