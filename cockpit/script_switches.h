// What mission scripts switch in the cockpit: the object the HUD overlay marks, and
// whether a cockpit button may toggle its second panel.
#pragma once

#include <cstdint>

struct WorldObject;

extern WorldObject* g_hud_marked_object;  // marked while g_hud_mark_on is set (mark_on_hud)
extern uint8_t g_hud_mark_on;
extern uint8_t g_panel_toggle_enabled;  // 0xFF: the button toggles its second panel
