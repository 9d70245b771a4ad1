// The tactic selector: which behaviour a craft flies against its target, from its tactic
// mode (Body flags & BODY_TACTIC_MODES), the allies and enemies close by, the condition
// and size of both craft, its own turn rates and launchers, and whether the target runs.
#pragma once

#include <cstdint>

#include "world/obj.h"

// Tactic modes: three bits of the Body flags, compared as a whole.
constexpr uint32_t BODY_TACTIC_MODES = 0x1C00;
constexpr uint32_t TACTIC_MODE_PURSUE = 0x400;  // may chase a running target (with 0x1400)
constexpr uint32_t TACTIC_MODE_ENGAGE = 0x800;
constexpr uint32_t TACTIC_MODE_DECIDE = 0x1000;  // alone: always the attack decision

// The behaviour ids the selector answers with; -1 none.
enum TacticId : int32_t {
  TACTIC_NONE = -1,
  TACTIC_FIRE_FROM_POSITION = 22,
  TACTIC_TURRET_COMBAT = 28,
  TACTIC_HOLD_BEHIND = 30,
  TACTIC_CLOSE_IN = 31,
  TACTIC_PURSUIT_RUN = 32,
  TACTIC_ATTACK_DECISION = 59,
};

// The behaviour id obj should fly against its target, or -1. With target null the Body's
// target is the target and becomes the second target too; otherwise *target is. It clears
// and may set ROLE_OUTMATCHED on obj, and may choose a new Body target (a running target
// that is crippled or outmatched is swapped for another).
int32_t ai_choose_tactic(WorldObject* obj, WorldObject** target);
