// Switches set by command-line options whose reading modules are not built yet. Each
// moves to the module that reads it when that module is built. Bytes hold 0 or 255.
#pragma once

#include <cstdint>

// g_cheat_keys and g_mission_cycle moved to the world step, their first reader (world/step.h).
#include "world/step.h"

extern uint8_t g_sysview_auto;  // start-up selects the default ship system (cockpit); on by default
extern uint8_t g_texture_view;  // every frame draws a named texture for inspection (game frame)
// -renderstyle sets the scene's g_render_style_all (scene/scene.h).
extern uint8_t g_font_tool;  // start-up builds a font from glyph pictures and saves it (start-up)
// -lwoflag sets the importer's g_lwo_surface_flag_option (scene/lwo.h), -nolighttable the
// light-table builder's g_plain_light_table (scene/scene.h).
extern uint8_t g_opt_skip_presentation;   // defined by the script module (script/hooks.h)
extern uint8_t g_opt_director;            // the action director's update (action director)
extern uint8_t g_opt_hud_overlay_only;    // the HUD frame draws only its overlay (cockpit)
extern uint8_t g_opt_presentation_timer;  // a presentation command's timer step (scripts)
extern uint8_t g_opt_no_backdrop;         // the backdrop scene builder and a presentation command (3D scene, scripts)
extern uint8_t g_opt_no_block_requests;   // presentation block requests only record their number (scripts)
extern uint8_t g_alt_startup_script;      // start-up script C is taken from its alternative name (start-up)
extern int32_t g_opt_text_at_once;        // -1: a text command shows its text in the message box at once (scripts)
