// Colour gates (see tracked.h).
#include <cstdint>

#include "gfx/random.h"
#include "script/hooks.h"
#include "world/event.h"
#include "world/galaxy.h"
#include "world/hooks.h"
#include "world/obj.h"
#include "world/step.h"
#include "world/system.h"
#include "world/tracked.h"

namespace {

bool live(const WorldObject* o) { return o && (o->flags & OBJ_IN_USE) && o->body && o->controller; }

// The beacons: the objects coupled at the gate's attach points, in the points' order.
int32_t beacons_of(WorldObject* gate, WorldObject** out) {
  if (!g_world_hooks.attach_partners) return 0;
  WorldObject* all[GATE_BEACONS_MAX];
  const int32_t n = g_world_hooks.attach_partners(gate, all, GATE_BEACONS_MAX);
  int32_t k = 0;
  for (int32_t i = 0; i < n && i < GATE_BEACONS_MAX; i++)
    if (live(all[i])) out[k++] = all[i];
  return k;
}

intptr_t colour_of(const WorldObject* o) { return o->controller->slot[SLOT_COLOUR_MODE]; }

void show_state(WorldObject* gate, intptr_t state) {
  gate->controller->slot[SLOT_COLOUR_MODE] = state;
  if (g_world_hooks.material_set_mode_map) g_world_hooks.material_set_mode_map(gate, (int16_t)state);
}

}  // namespace

void gate_shuffle(WorldObject* gate) {
  static constexpr intptr_t k_colours[3] = {GATE_COLOUR_A, GATE_COLOUR_B, GATE_COLOUR_C};
  WorldObject* beacons[GATE_BEACONS_MAX];
  const int32_t n = live(gate) ? beacons_of(gate, beacons) : 0;
  for (int32_t i = 0; i < n; i++) {
    const int32_t a = sw_rand();
    const int32_t b = sw_rand();
    beacons[i]->controller->slot[SLOT_COLOUR_MODE] = k_colours[(a + b / 7) % 3];
    obj_cycle_mode(beacons[i], true);
  }
}

void gate_update(WorldObject* gate) {
  // A gate works only in its own system: one that a change of system left active (a craft
  // kept rather than parked) would otherwise send the player on from wherever it arrived,
  // and again each time the world's pass came round to it.
  if (!live(gate) || gate->system != g_current_system) return;
  WorldObject* beacons[GATE_BEACONS_MAX];
  const int32_t n = beacons_of(gate, beacons);
  if (n == 0) return;
  intptr_t colour = colour_of(beacons[0]);
  if (colour == 0) {
    gate_shuffle(gate);
    colour = GATE_COLOUR_C;
  }
  for (int32_t i = 1; i < n; i++) {
    if (colour_of(beacons[i]) == colour) continue;
    if (colour_of(gate) != GATE_CLOSED) show_state(gate, GATE_CLOSED);
    return;
  }
  if (colour_of(gate) != colour) show_state(gate, colour);
  if (colour == GATE_CLOSED) return;
  if (!live(g_player_craft) || !(obj_distance(gate, g_player_craft, nullptr) < GATE_RANGE)) return;
  const int16_t system = colour == GATE_COLOUR_A   ? GATE_SYSTEM_A
                         : colour == GATE_COLOUR_B ? GATE_SYSTEM_B
                         : colour == GATE_COLOUR_C ? GATE_SYSTEM_C
                                                   : int16_t(0);
  if (system == 0) {
    g_world_list_changed = 255;
    return;
  }
  if (g_current_system != system) system_change(star_by_system(system), k_system_arrival_body);
  if (g_world_hooks.fx_ring_burst_in) g_world_hooks.fx_ring_burst_in(g_player_craft);
  gate_shuffle(gate);
  if (g_world_hooks.director_trigger) g_world_hooks.director_trigger(g_player_craft, nullptr, GATE_DIRECTOR_KIND);
  g_world_list_changed = 255;
}
