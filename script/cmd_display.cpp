// The display and palette commands: the display mode, the back end, the palette, the
// shade tables, the gamma, and the help-text number of a widget.
#include "audio/movie.h"
#include "display/display.h"
#include "gfx/picture.h"
#include "gfx/shade.h"
#include "script/commands.h"
#include "script/interp.h"
#include "script/readers.h"
#include "ui/widget.h"

namespace {
constexpr int32_t DISPLAY_SIDE_MAX = 4096;  // the largest width or height a mode may ask for

// 46 set_display_mode: palette, colour map, width, height.
void cmd_set_display_mode(ScrExec* x) {
  ScriptCell* at = x->cursor;
  ResourceEntry* p = scr_arg_resource(&x->cursor, SCR_TYPE_RESOURCE);
  ScriptCell* at_map = x->cursor;
  ResourceEntry* m = scr_arg_resource(&x->cursor, SCR_TYPE_RESOURCE);
  int32_t w = scr_arg_int_in(&x->cursor, 1, DISPLAY_SIDE_MAX, "display width");
  int32_t h = scr_arg_int_in(&x->cursor, 1, DISPLAY_SIDE_MAX, "display height");
  Palette* palette = static_cast<Palette*>(scr_resource_data(p, SCR_USE_PALETTE, at));
  ColourMap64K* map = static_cast<ColourMap64K*>(scr_resource_data(m, SCR_USE_COLOUR_MAP, at_map));
  if (!palette) scr_run_error(SCR_STOP_DISPLAY, at, "the display needs a palette that loads");
  if (!map) scr_run_error(SCR_STOP_DISPLAY, at_map, "the display needs a colour map that loads");
  g_palette = palette;
  g_colour_map = map;
  if (!g_display_ops || !display_set_mode(palette, (int16_t)w, (int16_t)h)) {
    scr_run_error(SCR_STOP_DISPLAY, x->ip, "the display refused the mode %d x %d", (int)w, (int)h);
  }
}

// The movie back end goes with the display back end selected: one that decodes into the
// back buffer would show on only one page of a flipping display.
void cmd_select_display_driver(ScrExec*) {
  display_select_driver();
  movie_select_backend(g_display_ddraw != 0);
}

void cmd_set_palette(ScrExec* x) {
  ScriptCell* at = x->cursor;
  Palette* palette =
      static_cast<Palette*>(scr_resource_data(scr_arg_resource(&x->cursor, SCR_TYPE_RESOURCE), SCR_USE_PALETTE, at));
  if (!palette) return;
  g_palette = palette;
  if (g_display_ops) display_update_palette(palette);
}

// 49 build_shade_tables: the palette, and a second resource handed on unread.
void cmd_build_shade_tables(ScrExec* x) {
  ScriptCell* at = x->cursor;
  ResourceEntry* a = scr_arg_resource(&x->cursor, SCR_TYPE_RESOURCE);
  ResourceEntry* b = scr_arg_resource(&x->cursor, SCR_TYPE_RESOURCE);
  const Palette* palette = static_cast<const Palette*>(scr_resource_data(a, SCR_USE_PALETTE, at));
  if (!palette) return;
  shade_tables_build(&g_shade_table, palette, b ? res_get_data(b) : nullptr);
}

void cmd_set_gamma(ScrExec* x) { g_gamma = scr_arg_number(&x->cursor); }

void cmd_set_help_text(ScrExec* x) {
  Widget* w = scr_symbol_widget(scr_arg_variable(&x->cursor, SCR_TYPE_WIDGET));
  int32_t n = scr_arg_int_in(&x->cursor, -1, INT16_MAX, "help text number");
  if (w) w->help_text = (int16_t)n;
}
}  // namespace

void scr_register_display_commands() {
  scr_set_command(OP_SET_DISPLAY_MODE, cmd_set_display_mode);
  scr_set_command(OP_SELECT_DISPLAY_DRIVER, cmd_select_display_driver);
  scr_set_command(OP_SET_PALETTE, cmd_set_palette);
  scr_set_command(OP_BUILD_SHADE_TABLES, cmd_build_shade_tables);
  scr_set_command(OP_SET_GAMMA, cmd_set_gamma);
  scr_set_command(OP_SET_HELP_TEXT, cmd_set_help_text);
}
