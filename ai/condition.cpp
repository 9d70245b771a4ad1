// Side masks and the condition of a pilot's craft.
#include "ai/sides.h"
#include "ai/tuning.h"

const MaskFactor g_damage_condition_factors[] = {
    {PILOT_DAMAGE_ATTITUDE, AI_COND_ATTITUDE},
    {PILOT_DAMAGE_ENGINES, AI_COND_ENGINES},
    {0x04, AI_COND_LAUNCHERS},  // launchers knocked out
    {PILOT_DAMAGE_CREW_0 | PILOT_DAMAGE_CREW_1, AI_COND_CREWS},
    {0x20, AI_COND_DRIVE},  // drive top speed cut
    {PILOT_DAMAGE_COMPUTER, AI_COND_COMPUTER},
    {0, 0.0f},
};

SideMasks ai_side_masks(int32_t side) {
  switch (side) {
    case 0: return {0xC0, 0x700};
    case 1: return {0x80, 0x700};
    case 2: return {0x300, 0x480};
    case 3: return {0x300, 0};
    case 4: return {0x400, 0x180};
    case 5: return {0x800, 0x80};
    case 6: return {0x1000, 0x80};
    default: return {ROLE_SIDES, ROLE_SIDES};
  }
}

float pilot_condition_factor(HullRecord hull) {
  // A craft set up without a hull (maximum 0) has nothing to lose: its hull term is whole
  // rather than a division by zero.
  float c = hull.max_hull > 0 ? 1.0f - (float)hull.damage_taken / (float)hull.max_hull : 1.0f;
  for (const MaskFactor* f = g_damage_condition_factors; f->mask; f++)
    if (hull.damaged_bits & f->mask) c *= f->factor;
  return c;
}
