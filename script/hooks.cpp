// The hook table (empty until the modules above fill it) and the shared globals.
#include "script/hooks.h"

ScrHooks g_scr_hooks;

WorldObject* g_player_craft;
WorldObject* g_remote_object;
int16_t g_current_system;
int32_t g_planet_contacts;
int16_t g_autopilot_mode;
int32_t g_script_countdown;
// A planet's body (its pull and its contact) reaches out to twice its surface radius.
float g_radius_scale = 2.0f;
Vec3 g_origin_shift;

uint8_t g_freeze_world;
uint8_t g_msgbox_open;
uint8_t g_log_panel_open;
uint8_t g_objectives_panel_open;
uint8_t g_starmap_open;
int32_t g_presentation_state;
int32_t g_msgbox_closed_ticks = INT32_MIN / 2;
int32_t g_speech_countdown;

uint8_t g_opt_skip_presentation;

int16_t g_key_bindings[SCR_KEY_MODIFIERS * SCR_KEY_SCAN_CODES];
int16_t g_thrust_key_a;
int16_t g_thrust_key_b;
uint8_t g_sysview_visible;
int32_t g_group_id_counter = 1;  // 0 is "no group"
int32_t g_named_routine_number;
WorldObject* g_named_routine_subject;
int32_t g_event_limit;
int16_t g_hud_watch_text;
int32_t* g_hud_watch_value;
