// The goal presets. Conditions score 0..100 from the slot's two condition arguments,
// which the script gives (set_goal's target and last number); the behaviour arguments
// are the preset's, and set_goal_args replaces them.
#include "ai/presets.h"

#include <cstring>

#include "ai/goals.h"

const char* const k_leader_preset_name = "lead";

const ScriptBehaviourPreset g_behaviour_presets[] = {
    // name              condition                  id  a        b  c
    {"idle", ai_score_constant, 0, 0, 0, 0},
    {"default", ai_score_constant, 61, 0, 0, 0},  // the craft's own business
    {"lead", ai_score_constant, 34, 0, 0, 0},     // a group leader's goal: leads its wing into the fight
    {"survive", ai_score_health_threshold, 34, 0, 0, 0},
    {"attack", ai_score_constant, 59, 0, 0, 0},  // attacks its target
    {"attack_near", ai_score_near_target, 59, 0, 0, 0},
    {"fight", ai_score_constant, 33, 0, 0, 0},             // fights, keeping its target
    {"hunt", ai_score_nearest_enemy, 34, 0, 0, 0},         // fights the nearest enemies
    {"guard", ai_cond_candidate_weak, 27, 0, 0, 0},        // guards its ward
    {"escort", ai_score_constant, 43, 0, 0, 0},            // flies with its leader
    {"go_to", ai_score_far_from_object, 47, 10000, 0, 0},  // to the object in arg B, within arg A
    {"follow", ai_score_constant, 70, 1500000, 0, 0},      // follows its target under drive
    {"turret", ai_score_constant, 28, 260, 0, 0},          // fights from its turrets
    {"dock", ai_score_constant, 13, 0, 0, 0},              // docks with its second target
    {"drop_drive", ai_score_constant, 68, 0, 0, 0},        // gets the drive disengaged
    {"leave_orbit", ai_score_constant, 65, 0, 0, 0},
    {"jump_out", ai_score_constant, 88, 0, 0, 0},  // to the object in arg A, then out to system B
    // The mission set pieces (set_goal_args gives their arguments).
    {"jump_through", ai_score_constant, 17, 0, 0, 0},   // lines up behind arg A, flies through, out to B
    {"dock_destroy", ai_score_constant, 95, 0, 0, 0},   // docks with A, holds B ticks, destroys it C later
    {"ram", ai_score_constant, 89, 0, 0, 0},            // rams the nearest armed craft
    {"watch", ai_score_constant, 90, 0, 0, 0},          // side A; an engine above B for C ticks turns its side on it
    {"patrol", ai_score_constant, 92, 0, 0, 0},         // route of point A from index B, each reached within C
    {"patrol_direct", ai_score_constant, 93, 0, 0, 0},  // the same steered directly, speed gain C
    {"circle", ai_score_constant, 94, 0, 0, 0},         // loops round A at distance B
    {"orbit_turrets", ai_score_constant, 96, 0, 0, 0},  // keeps its orbit (altitude B) while the turrets fight
    {"engage_all", ai_score_constant, 97, 0, 0, 0},     // every launcher takes its own target
    // Goals that hold or give way as the situation changes; the comment says what set_goal's
    // target (T) and last number (N) are to the condition.
    {"arrive", ai_score_near_object, 61, 0, 0, 0},           // holds still near object T: full on it, none N away
    {"close_in", ai_score_far_from_target, 46, 3000, 0, 0},  // closes to arg A behind its target, full N away
    {"press", ai_score_health_margin, 59, 0, 0, 0},          // attacks while its health is above T%: full when whole
    {"retreat", ai_score_damage_margin, 57, 0, 0, 0},        // from the object in arg A as its health falls to T%
    {"strike", ai_cond_target_is, 85, 0, 0, 0},              // fights its target, keeping it, while that is object T
    {"regroup", ai_cond_target_dead, 43, 0, 0, 0},           // flies with its leader once its target is dead or gone
    {"all_clear", ai_cond_no_enemy_near, 61, 0, 0, 0},       // holds still while no enemy is within T hundred units
    {"skirmish", ai_cond_crowding, 34, 0, 0, 0},             // fights while whole, less from N craft of sides T on
    {"man_turrets", ai_cond_empty_entries, 28, 260, 0, 0},   // the turret fight, 35 for each turret without a target
    {"make_for", ai_cond_object_usable, 47, 10000, 0, 0},    // to the object in arg B while object T is usable
    {nullptr, nullptr, 0, 0, 0, 0},
};

const ScriptBehaviourPreset* ai_preset_find(const char* name) {
  if (!name) return nullptr;
  const ScriptBehaviourPreset* found = nullptr;
  for (const ScriptBehaviourPreset* e = g_behaviour_presets; e->name; e++)
    if (strcmp(e->name, name) == 0) found = e;
  return found;
}
