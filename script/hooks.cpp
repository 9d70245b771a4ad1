// The hook table (empty until the modules above fill it) and the shared globals.
#include "script/hooks.h"

ScrHooks g_scr_hooks;

WorldObject* g_player_craft;
WorldObject* g_remote_object;
int16_t g_current_system;
int32_t g_planet_contacts;
int16_t g_autopilot_mode;
int32_t g_script_countdown;
float g_radius_scale = 1.0f;
Vec3 g_origin_shift;

uint8_t g_freeze_world;
uint8_t g_msgbox_open;
uint8_t g_log_panel_open;
uint8_t g_objectives_panel_open;
uint8_t g_starmap_open;
int32_t g_presentation_state;
int32_t g_speech_countdown;

uint8_t g_opt_skip_presentation;
