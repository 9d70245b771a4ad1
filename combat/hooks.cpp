// Combat's hook table and its entries in the tables of the modules below it.
#include "combat/hooks.h"

#include "ai/hooks.h"
#include "combat/fire.h"
#include "combat/launcher.h"
#include "scene/scene.h"
#include "world/hooks.h"

CombatHooks g_combat_hooks;

void combat_register_hooks() {
  g_ai_hooks.launchers_autofire = launchers_autofire;
  g_world_hooks.launchers_release = launchers_release;
  g_world_hooks.launchers_reset = launcher_pool_reset;
  g_world_hooks.decoy_lure_missiles = decoy_lure_missiles;
  g_scene_hooks.models_forget = launcher_models_forget;
}
