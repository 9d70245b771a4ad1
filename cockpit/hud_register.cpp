// The cockpit's entries in the tables of the modules below it, and its reset.
#include "cockpit/comms.h"
#include "cockpit/console.h"
#include "cockpit/guides.h"
#include "cockpit/hud.h"
#include "ui/widget.h"
#include "cockpit/player.h"
#include "cockpit/script_switches.h"
#include "cockpit/tactical.h"
#include "combat/contacts.h"
#include "scene/cam.h"
#include "scene/scene.h"
#include "world/hooks.h"

namespace {

// Joins the HUD to the modules beneath it through function pointers: registering fills the hook
// tables once, and those modules then call back to draw, shift or clear symbols and to drop
// objects. Two levels of forgetting share the same globals: one clears what refers to a single
// object, the other every level reference listed here. The full reset empties the symbol list and
// pools, then runs the level-wide one.
void shift(const Vec3d* d) {
  if (d) hud_symbols_shift(float(d->x), float(d->y), float(d->z));
}

// The script's HUD mark goes with its object: the slot may come back as another object.
void forget_marked_object() {
  g_hud_marked_object = nullptr;
  g_hud_mark_on = 0;
}

void forget_object(WorldObject* obj) {
  // The null test keeps a null argument from matching an empty mark.
  if (obj && obj == g_hud_marked_object) forget_marked_object();
  // The bracket draw clears this only when it runs to its end, so a skipped draw can leave it set
  // for later frames.
  if (obj && obj == g_announced_object) g_announced_object = nullptr;
  tac_forget_object(obj);
  comms_forget_object(obj);
  console_forget_object(obj);
  guide_forget_object(obj);
}

// The level's end: the HUD forgets the objects it followed.
void forget_level_refs() {
  g_hud_target = nullptr;
  g_beacon_object = nullptr;
  g_beacon_shown = 0;
  g_hud_radar_a = g_hud_radar_b = nullptr;
  // Taken by reference, so the array's own slots become null and not a copy.
  for (HudSymbol*& t : g_hud_trails) t = nullptr;
  g_hud_jump_guide = g_hud_ports_symbol = g_hud_launchers_symbol = g_hud_scanner_symbol = nullptr;
  g_hud_speed_grid_symbol = g_hud_boxes_symbol = g_hud_hull_symbol = g_hud_subsys_symbol = nullptr;
  g_hud_beacon_symbol = g_field_globe = nullptr;
  g_announced_object = nullptr;
  g_target_offset = Vec3{0.0f, 0.0f, 0.0f};
  g_speed_drag = 0;
  hud_sight_outline_forget();
  forget_marked_object();
  tac_forget_level_refs();
  comms_reset();
  console_forget_level_refs();
  guide_forget_level_refs();
}

}  // namespace

void hud_register_hooks() {
  g_hud_hooks.current_contact = contacts_current;
  g_ui_hooks.hud_paint_target_panel = hud_paint_target_panel;
  g_ui_hooks.target_box_draw = [] { hud_target_box_draw(&g_weapon_view_cone); };
  g_world_hooks.hud_symbols_reset = hud_symbol_pools_reset;
  g_world_hooks.hud_symbols_clear = hud_symbols_clear;
  g_world_hooks.hud_symbols_shift = shift;
  // One hook carries two steps: the dead markers go first, then the autopilot is told.
  g_world_hooks.hud_symbols_drop_dead_markers = [] {
    hud_symbols_drop_dead_markers();
    flight_autopilot_system_left();
  };
  g_world_hooks.forget_level_refs = forget_level_refs;
  g_world_hooks.hud_forget_object = forget_object;
  g_world_hooks.hud_add_object_marker = [](WorldObject* obj, const char* name, const Vec3* offset) {
    hud_marker_add(obj, name, offset);
  };
  g_scene_hooks.hud_frame = hud_frame;
  g_scene_hooks.hud_symbol_refresh = hud_symbol_refresh;
  // Read at each call, so the scene gets the present state, not the one at registration.
  g_scene_hooks.flight_screen_state = [] { return g_flight_screen_state; };
}

void hud_reset() {
  hud_symbols_clear();
  hud_symbol_pools_reset();
  // Follows the pool reset so that these globals keep no pointer to a symbol from before it;
  // hud_symbols_create_set fills the standing ones again.
  forget_level_refs();
  g_hud_lit = 0;
  g_hud_power_dir = 0;
  g_hud_power_level = 0;
  g_hud_power_ticks = HUD_POWER_TICKS;
  g_hud_force_select = 0;
  g_hud_colour = HUD_COLOUR_DEFAULT;
  g_hud_draw_offset[0] = g_hud_draw_offset[1] = 0;
  // Zero makes the contact brackets use the perspective projection, dividing by depth.
  g_tac_grid_mode = 0;
  // The same seed that hud_symbols_create_set sets, so the HUD's random sequence starts from one
  // fixed state.
  g_hud_rand_state = 1;
  g_speed_scale = HUD_SPEED_SCALE_START;
}
