// Switches of modules not built yet (see flow/switches.h).
#include "flow/switches.h"

uint8_t g_sysview_auto = 255;
uint8_t g_texture_view;
uint8_t g_font_tool;
uint8_t g_opt_director;
uint8_t g_opt_hud_overlay_only;
uint8_t g_opt_presentation_timer;
uint8_t g_opt_no_backdrop;
uint8_t g_opt_no_block_requests;
uint8_t g_alt_startup_script;
int32_t g_opt_text_at_once;
