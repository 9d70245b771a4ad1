// The game's behaviours: one row per behaviour id with its step routine, the name the HUD
// and the inspector show and its target rules. Rows are added as the behaviours are built.
#include "ai/behave.h"

namespace {

// Id 0: what an empty stack runs until a goal is selected. It holds the craft's controls
// as they are and ends every tick.
BehaviourResult* beh_idle(BehaviourResult* out, WorldObject*, int16_t, float, AiArg*, AiArg, AiArg, AiArg) {
  *out = BehaviourResult{};
  out->value = 1.0f;
  out->status = BEH_YIELD;
  out->next_step = 1;
  out->result_slot = AI_NO_RESULT_SLOT;
  return out;
}

}  // namespace

const BehaviourRegistryRow g_behaviour_registry[] = {
    {"idle", beh_idle, 0, 0},
    {nullptr, nullptr, 0, 0},
};
