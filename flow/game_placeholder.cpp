// A stand-in for the game's life cycle until the start-up scripts drive it: it opens the
// display, clears the back buffer every frame to a slowly cycling colour band, presents
// it, and quits on Esc.
#include <cstdio>
#include <cstring>

#include "app/app.h"
#include "app/input.h"
#include "flow/flow.h"
#include "display/display.h"
#include "gfx/pcx.h"
#include "gfx/raster.h"
#include "platform/os_headless.h"

// Fills the application's service table with a minimal game, so the platform layer reaches these
// functions only through g_app_services. game_init sets up input, then a blue-heavy palette ramp
// and the display mode; game_frame draws with indices into that ramp.
char g_main_script_name[128];
uint8_t g_key_table_prev[256];

namespace {
constexpr int WIDTH = 640;
constexpr int HEIGHT = 480;
// Kept at file scope so that the pointer given to the display outlives game_init.
Palette s_palette;

bool front_end_requested() { return g_front_end_request != 0; }
// A name over 127 characters is cut, and the result is still terminated.
void set_main_script(const char* name) { snprintf(g_main_script_name, sizeof g_main_script_name, "%s", name); }
}  // namespace

int game_init() {
  g_release_mode = 255;
  app_init_input();
  for (int i = 0; i < 256; i++) s_palette.entries[i] = PaletteEntry{(uint8_t)(i / 4), (uint8_t)(i / 2), (uint8_t)i, 0};
  if (!display_set_mode(&s_palette, WIDTH, HEIGHT)) {
    fprintf(stderr, "Starwake: the display could not be opened.\n");
    return 0;
  }
  // Runs after the mode is set, since the width comes from g_display_mode.
  gfx_build_row_offsets(g_display_mode.width);
  return 1;
}

void game_frame() {
  // Drains the queue until a zero event; the key's scan code sits above the low byte.
  for (InputEventCode ev; (ev = input_event_pop()) != 0;) {
    if ((ev >> 8) == INPUT_SCAN_ESC) g_menu_quit = 255;
  }
  if (display_lock() == 0) {
    // The uint8_t casts wrap the colour index: at tick 400 base is 100 and row 10 gets 105; the
    // cycle repeats every 1024 ticks.
    uint8_t base = (uint8_t)(g_time_ticks / 4);
    for (int16_t y = 0; y < HEIGHT; y += 2) gfx_fill_rect(g_back_buffer, (uint8_t)(base + y / 2), 0, y, WIDTH - 1, y + 1);
  }
  display_present();
  // Copied last, so the next frame can compare against this frame's keys.
  memcpy(g_key_table_prev, g_key_table, sizeof g_key_table_prev);
}

void game_shutdown() { app_shutdown_hook(); }

void game_register_services() {
  g_app_services.game_init = game_init;
  g_app_services.game_frame = game_frame;
  g_app_services.game_shutdown = game_shutdown;
  g_app_services.cmdline_option = cmdline_option;
  g_app_services.front_end_requested = front_end_requested;
  g_app_services.set_main_script = set_main_script;
  g_app_services.display_select_driver = display_select_driver;
  os_headless_set_pcx_writer(gfx_write_frame_pcx);
  // Reads the flag at each call, so the answer follows later display changes.
  g_app_services.display_is_exclusive = [] { return g_display_ddraw != 0; };
  g_app_services.display_is_3d_device = [] { return g_lib_device_active != 0; };
  g_app_services.display_set_palette = display_set_palette;
  g_app_services.display_close = display_close;
  g_app_services.dd_restore = [] { dd_restore(); };
}
