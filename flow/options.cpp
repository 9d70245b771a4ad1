// The table of command-line options. Each handler sets one switch of the part that
// reads it; a word that names no option is named in a warning and otherwise ignored.
#include <cstdio>
#include <cstring>

#include "app/app.h"
#include "app/dbg.h"
#include "audio/movie.h"
#include "display/display.h"
#include "audio/sound.h"
#include "flow/flow.h"
#include "flow/switches.h"
#include "res/file.h"
#include "scene/lwo.h"
#include "scene/scene.h"

uint8_t g_front_end_request;

namespace {
void opt_nothing() {}
void opt_keep_display_mode() { g_keep_display_mode = 255; }
void opt_console_log() { g_console_log = 255; }
void opt_no_sysview() { g_sysview_auto = 0; }
// The texture view also lists every texture map loaded, with its size and the running count.
void opt_texture_view() { g_texture_view = g_texture_trace = 255; }
void opt_sound_on() { g_sound_enabled = 255; }
void opt_sound_off() { g_sound_enabled = 0; }
void opt_render_style() { g_render_style_all = 255; }
void opt_run_inactive() { g_run_inactive = 255; }
void opt_font_tool() { g_font_tool = 255; }
void opt_lwo_surface_flag() { g_lwo_surface_flag_option = 255; }
void opt_cheat_keys() { g_cheat_keys = g_cheat_keys ? 0 : 255; }
void opt_no_light_table() { g_plain_light_table = 255; }
void opt_skip_presentation() { g_opt_skip_presentation = 255; }
void opt_no_sysmem_surface() { g_use_sysmem_surface = 0; }
void opt_director() { g_opt_director = 255; }
void opt_hud_overlay_only() { g_opt_hud_overlay_only = 255; }
void opt_presentation_timer() { g_opt_presentation_timer = 255; }
void opt_no_backdrop() { g_opt_no_backdrop = 255; }
void opt_mission_cycle() { g_mission_cycle = 255; }
void opt_no_block_requests() { g_opt_no_block_requests = 255; }
void opt_alt_startup_script() { g_alt_startup_script = 255; }
void opt_colour_depth_16() { g_colour_depth = 16; }
void opt_text_at_once() { g_opt_text_at_once = -1; }
void opt_video_list() { g_video_list_mode = 255; }
void opt_no_packs() { g_no_packs = 255; }
void opt_release() { g_release_mode = 255; }
// The two further display back ends; movies then play through the back buffer. Each
// holds for the run: the start-up script's driver selection keeps it.
void opt_window_display() {
  display_use_gdi();
  g_display_chosen = 255;
  movie_select_backend(false);
  dbg_printf("display: the %s back end", display_backend_name());
}
void opt_device_display() {
  display_use_3d_device();
  g_display_chosen = 255;
  movie_select_backend(false);
  dbg_printf("display: the %s back end", display_backend_name());
}
}  // namespace

// Names are compared after the leading "-", exactly and with case.
const CmdlineOption g_option_table[] = {
    {"nop", opt_nothing},
    {"keepmode", opt_keep_display_mode},
    {"console", opt_console_log},
    {"nosysview", opt_no_sysview},
    {"texview", opt_texture_view},
    {"sound", opt_sound_on},
    {"nosound", opt_sound_off},
    {"renderstyle", opt_render_style},
    {"inactive", opt_run_inactive},
    {"fonttool", opt_font_tool},
    {"lwoflag", opt_lwo_surface_flag},
    {"debugkeys", opt_cheat_keys},
    {"nolighttable", opt_no_light_table},
    {"skippres", opt_skip_presentation},
    {"nosysmem", opt_no_sysmem_surface},
    {"director", opt_director},
    {"hudoverlay", opt_hud_overlay_only},
    {"prestimer", opt_presentation_timer},
    {"nobackdrop", opt_no_backdrop},
    {"cycle", opt_mission_cycle},
    {"noblocks", opt_no_block_requests},
    {"altstart", opt_alt_startup_script},
    {"depth16", opt_colour_depth_16},
    {"textnow", opt_text_at_once},
    {"videolist", opt_video_list},
    {"nopacks", opt_no_packs},
    {"release", opt_release},
    {"windowdisplay", opt_window_display},
    {"devicedisplay", opt_device_display},
};
const int32_t g_option_count = (int32_t)(sizeof g_option_table / sizeof g_option_table[0]);
static_assert(sizeof g_option_table / sizeof g_option_table[0] <= CMDLINE_OPTIONS_MAX);

void cmdline_option(const char* word) {
  if (!word) {
    g_front_end_request = 255;
    return;
  }
  const char* name = word[0] == '-' ? word + 1 : word;
  for (const CmdlineOption& o : g_option_table) {
    if (strcmp(o.name, name) == 0) {
      o.handler();
      return;
    }
  }
  fprintf(stderr, "Starwake: unknown option \"%s\" is ignored\n", word);
}
