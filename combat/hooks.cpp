// Combat's hook table and its entries in the tables of the modules below it.
#include "combat/hooks.h"

#include "ai/hooks.h"
#include "combat/fire.h"
#include "combat/launcher.h"
#include "combat/target.h"
#include "scene/scene.h"
#include "world/hooks.h"

CombatHooks g_combat_hooks;

namespace {

// The ship systems' launcher status: every launcher of the craft that the system feeds.
void launcher_system_status(WorldObject* craft, const ShipSystem* system, uint32_t set, uint32_t clear) {
  if (!craft || !craft->body) return;
  int32_t guard = LAUNCHER_POOL_SIZE;
  for (Launcher* l = craft->body->launchers; l && guard-- > 0; l = l->next)
    if (l->system == system) l->flags = (l->flags | set) & ~clear;
}

}  // namespace

void combat_register_hooks() {
  g_ai_hooks.launchers_autofire = launchers_autofire;
  g_world_hooks.launchers_release = launchers_release;
  g_world_hooks.launchers_reset = launcher_pool_reset;
  g_world_hooks.decoy_lure_missiles = decoy_lure_missiles;
  g_world_hooks.launcher_system_status = launcher_system_status;
  g_scene_hooks.models_forget = launcher_models_forget;
  targeting_register_hooks();
}
