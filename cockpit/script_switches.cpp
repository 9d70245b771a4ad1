/*
 * Defines the cockpit's script-switched globals, which start out null and zero.
 */
#include "cockpit/script_switches.h"

WorldObject* g_hud_marked_object;
uint8_t g_hud_mark_on;
uint8_t g_panel_toggle_enabled;
