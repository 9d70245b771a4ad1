// The named goal presets of mission scripts: a goal's condition and the behaviour (id and
// three arguments) that serves it, looked up by name. The group leader election takes
// its goal from the entry named k_leader_preset_name.
#pragma once

#include <cstdint>

#include "ai/pilot.h"

struct ScriptBehaviourPreset {
  const char* name;  // null ends the table
  GoalCondition condition;
  int32_t behaviour;
  AiArg a, b, c;
};
extern const ScriptBehaviourPreset g_behaviour_presets[];
extern const char* const k_leader_preset_name;
// The last entry of that name (exact, case-sensitive); null when none has it.
const ScriptBehaviourPreset* ai_preset_find(const char* name);
