// Combat's hook table and its entries in the tables of the modules below it.
#include "combat/hooks.h"

#include "ai/hooks.h"
#include "combat/contact_fn.h"
#include "combat/damage.h"
#include "combat/cripple.h"
#include "combat/fire.h"
#include "combat/launcher.h"
#include "combat/target.h"
#include "scene/scene.h"
#include "world/hooks.h"

#include "ai/pilot.h"

CombatHooks g_combat_hooks;

namespace {

// The ship systems' launcher status: every launcher of the craft that the system feeds.
void launcher_system_status(WorldObject* craft, const ShipSystem* system, uint32_t set, uint32_t clear) {
  if (!craft || !craft->body) return;
  int32_t guard = LAUNCHER_POOL_SIZE;
  for (Launcher* l = craft->body->launchers; l && guard-- > 0; l = l->next)
    if (l->system == system) l->flags = (l->flags | set) & ~clear;
}

// A debris piece of a broken craft flies with a pilot of its own: the craft's copied, with
// nothing to fly by and a small hull, every subsystem marked damaged. The copy shares no
// attach points with the craft (their list stays the craft's own).
AiPilot* debris_pilot_copy(const AiPilot* from) {
  if (!from) return nullptr;
  AiPilot* p = pool_new_pilot();
  if (!p) return nullptr;
  *p = *from;
  p->flight_model = FlightModel{};
  p->max_hull = 10;
  p->damage_taken = 0;
  p->damaged_bits = 0xFFFF;
  p->attach_points = nullptr;
  p->flags &= ~(uint32_t)PILOT_REPAIR_PENDING;
  return p;
}

}  // namespace

void combat_register_hooks() {
  damage_register_hooks();
  contact_register_hooks();
  g_scene_hooks.debris_contact_fn = contact_bounce;
  g_scene_hooks.debris_pilot_copy = debris_pilot_copy;
  g_ai_hooks.launchers_autofire = launchers_autofire;
  g_world_hooks.launchers_release = launchers_release;
  g_world_hooks.launchers_reset = launcher_pool_reset;
  g_world_hooks.decoy_lure_missiles = decoy_lure_missiles;
  g_world_hooks.launcher_system_status = launcher_system_status;
  g_world_hooks.crippled_self_damage = crippled_self_damage;
  g_scene_hooks.models_forget = launcher_models_forget;
  targeting_register_hooks();
}
