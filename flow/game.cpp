// Start-up and shutdown of the game, and the services it gives the application frame.
#include "flow/cmd_world.h"
#include "flow/game.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "ai/behave.h"
#include "ai/pilot.h"
#include "combat/hooks.h"
#include "app/app.h"
#include "app/dbg.h"
#include "app/input.h"
#include "audio/movie.h"
#include "audio/riff.h"
#include "audio/sound.h"
#include "cockpit/console.h"
#include "cockpit/hud.h"
#include "cockpit/player.h"
#include "cockpit/starmap.h"
#include "cockpit/sysview.h"
#include "combat/contacts.h"
#include "combat/fire.h"
#include "combat/stats.h"
#include "display/display.h"
#include "flow/campaign.h"
#include "flow/determinism.h"
#include "flow/dialogue.h"
#include "flow/flow.h"
#include "flow/frontend.h"
#include "flow/htext.h"
#include "flow/log.h"
#include "flow/objectives.h"
#include "flow/settings.h"
#include "flow/spawn.h"
#include "flow/roster.h"
#include "flow/screens.h"
#include "flow/switches.h"
#include "flow/present.h"
#include "flow/tbox.h"
#include "gfx/fontfile.h"
#include "gfx/pcx.h"
#include "gfx/raster.h"
#include "gfx/stroke.h"
#include "gfx/textfile.h"
#include "platform/os_headless.h"
#include "res/file.h"
#include "res/res.h"
#include "scene/bodies.h"
#include "scene/cam.h"
#include "scene/lwo.h"
#include "scene/scene.h"
#include "script/commands.h"
#include "script/hooks.h"
#include "script/triggers.h"
#include "script/interp.h"
#include "script/scr.h"
#include "script/sym.h"
#include "ui/widget.h"
#include "world/hooks.h"
#include "world/msg.h"
#include "world/obj.h"
#include "world/weapons.h"
#include "world/register.h"
#include "world/coll.h"
#include "world/shipsys.h"

char g_main_script_name[128];
uint8_t g_front_end_active;
uint8_t g_launch_requested;
uint8_t g_end_requested;
uint8_t g_debrief_waiting;
int16_t g_jump_pending;
uint8_t* g_frame_keys;
uint8_t g_skip_present;
Palette g_texture_palette;
char g_window_title[GAME_WINDOW_TITLE_SIZE];
Font* g_font_panel;
Font* g_font_info;
Font* g_font_hud;
ResourceEntry* g_font_hud_resource;
Font* g_font_text;
Font* g_font_text2;
Font* g_font_text3;

const char* const k_game_startup_scripts[GAME_SCRIPT_COUNT] = {
    "boot.scr", "display.scr", "fonts.scr", "fonts_alt.scr", "screens.scr", "prelude.scr",
};
const char* const k_game_default_main_script = "main.scr";  // not shipped: the front end opens
const char* const k_game_texture_palette_file = "template.pcx";
const char* const k_game_title_pictures[2] = {"title.pcx", "title.pcx"};
const char* const k_game_end_picture = "end.pcx";
const char* const k_game_pause_picture = "pause.pcx";
const char* const k_game_intro_movie = "intro.mkv";
const char* const k_game_first_screen = k_shell_screen_names[SHELL_FLIGHT_COCKPIT];
const char* const k_game_mission_format = "%d.scr";
const char* const k_game_default_mission_name = "Free flight";
const char* const k_game_window_title_format = "Starwake - mission %d: %s";
const char* const k_game_main_camera_symbol = "cam_main";
const char* const k_game_target_camera_symbol = "cam_target";
const char* const k_game_font_symbols[GAME_FONT_COUNT] = {
    "font_panel", "font_hud", "font_text", "font_text2", "font_text3", "font_menu", "font_button", "font_stroke",
};

namespace {
constexpr int16_t SCREEN_WIDTH = 640;
constexpr int16_t SCREEN_HEIGHT = 480;
const char* const k_font_tool_glyphs = "fonttool\\glyph";  // glyph pictures of the font tool
const char* const k_font_tool_output = "fonttool.fnt";

bool s_main_script_given;  // the command line named the main script
bool s_level_loading;      // start-up is over: sounds loaded now belong to the level
// The player's files were read: only then does the exit save them. A close during the
// start-up before that (the window's, or a signal's) must not write defaults over them.
bool s_player_files_loaded;

// A fatal start-up error: the report on standard error and in a message box, exit code 3.
[[noreturn]] void startup_fatal(const char* format, const char* name) {
  char report[512];
  snprintf(report, sizeof report, format, name);
  sys_fatal(report);
}

// Loads a start-up script, makes it current and runs it at once. False when it is missing.
bool run_startup_script(const char* name) {
  ScriptCell* cells = scr_load(name);
  if (!cells) return false;
  g_scr_current = cells;
  scr_run(&g_scr_current, 0);
  return true;
}

// The path the lookup by extension gives a script name, for messages.
const char* script_path(const char* name) {
  static char path[sizeof g_main_script_name + 32];
  size_t len = strlen(name);
  for (const ExtDirectory* e = g_ext_directories; e->extension; e++) {
    if (len >= 3 && strcasecmp(name + len - 3, e->extension) == 0) {
      snprintf(path, sizeof path, "%s%c%s", e->directory, g_directory_separator, name);
      return path;
    }
  }
  return name;
}

[[noreturn]] void missing_script(const char* name) {
  startup_fatal("%s: the start-up script is missing (the game's data folder is the working directory)",
                script_path(name));
}

// Loaders the resource table cannot name itself: the stroke font's sequence table, read
// through the game-file path rule, and the sounds, whose slots loaded after start-up
// belong to the level.
int32_t seqtab_size_game(const char* name) {
  char path[FILE_HOST_PATH_MAX];
  return file_host_path(name, path, sizeof path) ? seqtab_size(path) : 0;
}
void* seqtab_load_game(const char* name, void* block, int32_t capacity, int32_t* size_out) {
  char path[FILE_HOST_PATH_MAX];
  return file_host_path(name, path, sizeof path) ? seqtab_load(path, block, capacity, size_out) : nullptr;
}
void* sound_load_game(const char* name, void* block, int32_t capacity, int32_t* size_out) {
  SoundSlot* slot = static_cast<SoundSlot*>(res_load_sound(name, block, capacity, size_out));
  if (slot && s_level_loading) slot->level = 255;
  return slot;
}

void ui_play_sound(int16_t id) { snd_play_id(id, 0, 0, 0, 0); }
int16_t ui_presentation_state() { return (int16_t)g_presentation_state; }
void game_frame_service() {
  game_frame();
  determ_frame();
}
bool front_end_requested() { return g_front_end_request != 0; }
void set_main_script(const char* name) {
  snprintf(g_main_script_name, sizeof g_main_script_name, "%s", name);
  s_main_script_given = true;
}
int game_init_service() { return game_init() != 0; }

// The video list of the video-list mode: the demo movies, one after the other.
const char* const k_video_list[] = {"movies/intro.mkv", "movies/radar.mkv", nullptr};

// The movies, the movie widget and the video window in the tables of the modules that
// call them, and what the movies read of the modules above them.
void movie_register_services() {
  g_scr_hooks.movie_play = movie_play;
  g_scr_hooks.widgets.paint_movie = ui_paint_movie;
  // The 3D views show the world from the main camera (the weapon view's own camera is
  // the cockpit's to give).
  g_scr_hooks.widgets.paint_3d_view = ui_paint_3d_view;
  g_scr_hooks.widgets.paint_3d_view_plain = ui_paint_3d_view_plain;
  g_scr_hooks.main_camera = &g_main_camera;
  g_world_hooks.movie_play = movie_play;
  g_world_hooks.movie_play_muted = movie_play_muted;
  g_app_services.movie_step = [] { movie_step(); };
  g_app_services.movie_paint = movie8_nop;
  g_app_services.video_window_step = video_window_step;
  g_app_services.video_window_next = video_window_next;
  g_app_services.video_window_close = video_window_close;
  g_movie_hooks.inside_view = [] { return g_inside_view != 0; };
  g_movie_hooks.msgbox_open = [] { return g_msgbox_open != 0; };
  g_movie_hooks.message_waiting = [] { return g_message_waiting != 0; };
  g_movie_hooks.host_path = [](const char* game_path, char* out, int32_t size) {
    return file_host_path(game_path, out, (size_t)size);
  };
  g_app_services.display_select_driver = [] {
    bool ok = display_select_driver();
    movie_select_backend(g_display_ddraw != 0);
    return ok;
  };
}

// Video-list mode: a display for the video window and nothing else.
int32_t start_video_list() {
  g_display_mode.width = SCREEN_WIDTH;
  g_display_mode.height = SCREEN_HEIGHT;
  g_display_mode.depth = (int16_t)g_colour_depth;
  if (!display_open(&g_display_mode)) {
    fprintf(stderr, "Starwake: the display could not be opened for the video list.\n");
    return 0;
  }
  game_clear_and_present();
  display_lock();
  // Without a video window playing the list nothing would ever end the mode: the program
  // would wait for a key on a black screen.
  if (!video_window_play_list(k_video_list)) {
    fprintf(stderr, "Starwake: -videolist: the video list could not be started.\n");
    return 0;
  }
  g_movie_mode = 255;
  return -1;
}

// The font tool: a font built from one picture per glyph, saved as a font file.
void run_font_tool() {
  char base[FILE_HOST_PATH_MAX], out[FILE_HOST_PATH_MAX];
  if (!file_host_path(k_font_tool_glyphs, base, sizeof base) || !file_host_path(k_font_tool_output, out, sizeof out))
    return;
  static Font font;
  font = Font{};
  if (font_build_from_pictures(&font, base) && !font_save(&font, out)) dbg_printf("font tool: %s was not written", out);
  font_free_pictures(&font);
}

// Mission number and window title of the main script.
void set_mission_from_name() {
  int32_t number = game_mission_number(g_main_script_name);
  const char* name = nullptr;
  if (number < 0 || number >= ROSTER_MISSIONS) {
    number = 0;
    camp_set_default_name(k_game_default_mission_name);
    name = k_game_default_mission_name;
  } else {
    name = camp_mission_name(number);
  }
  g_current_mission = number;
  g_records.mission_slot = (int16_t)number;
  if (!name) name = number == 0 ? k_game_default_mission_name : "";
  snprintf(g_window_title, sizeof g_window_title, k_game_window_title_format, (int)number, name);
  win_set_title(g_window_title);
}
}  // namespace

int32_t game_mission_number(const char* script_name) {
  if (!script_name) return -1;
  size_t len = strlen(script_name);
  const char* tail = len > 6 ? script_name + len - 6 : script_name;
  int number = 0, used = -1;
  // The format must match the whole tail: "01.scr" gives 1, "0x.scr" and "01.txt" nothing.
  char format[32];
  snprintf(format, sizeof format, "%s%%n", k_game_mission_format);
  int got = sscanf(tail, format, &number, &used);
  return got == 1 && used == (int)strlen(tail) && number >= 0 ? number : -1;
}

void game_bind_fonts() {
  auto entry_of = [](int32_t slot) -> ResourceEntry* {
    const char* name = k_game_font_symbols[slot];
    ScriptSymbol* sym = scr_find_symbol(name);
    if (!sym || !(sym->type & SCR_TYPE_RESOURCE))
      startup_fatal("start-up: no start-up script declares the font \"%s\" as a resource", name);
    ResourceEntry* entry = reinterpret_cast<ResourceEntry*>(sym->value);
    if (!entry) startup_fatal("start-up: the font \"%s\" is declared but no font file was loaded into it", name);
    if (!res_get_data(entry)) {
      // The failed load tried again leaves its reason, which names the file.
      char report[640];
      snprintf(report, sizeof report, "start-up: the font \"%s\" has no font: %s", name,
               res_error()[0] ? res_error() : entry->name);
      sys_fatal(report);
    }
    return entry;
  };
  g_font_panel = static_cast<Font*>(entry_of(GAME_FONT_PANEL)->data);
  g_font_hud_resource = entry_of(GAME_FONT_INFO);
  g_font_info = g_font_hud = static_cast<Font*>(g_font_hud_resource->data);
  g_hud_font = g_font_hud;
  g_font_text = static_cast<Font*>(entry_of(GAME_FONT_TEXT)->data);
  g_font_text2 = static_cast<Font*>(entry_of(GAME_FONT_TEXT2)->data);
  g_font_text3 = static_cast<Font*>(entry_of(GAME_FONT_TEXT3)->data);
  g_font_menu = static_cast<Font*>(entry_of(GAME_FONT_MENU)->data);
  g_font_button = static_cast<Font*>(entry_of(GAME_FONT_BUTTON)->data);
  ResourceEntry* stroke = entry_of(GAME_FONT_STROKE);
  if (stroke->type != RES_SEQUENCE_TABLE)
    startup_fatal("start-up: the stroke font \"%s\" must be loaded as a sequence_table",
                  k_game_font_symbols[GAME_FONT_STROKE]);
  g_stroke_font = reinterpret_cast<const StrokeGlyph*>(seqtab_glyphs(stroke->data));
}

void starmap_screen_register() { screen_register(k_starmap_screen_name, starmap_bind, flight_key_command); }

int32_t game_init() {
  // 1.
  if (!s_main_script_given) snprintf(g_main_script_name, sizeof g_main_script_name, "%s", k_game_default_main_script);
  g_release_mode = 255;
  g_front_end_request = 0;
  s_level_loading = false;
  // 2, 3.
  app_init_input();
  if (res_init() == 0) {
    fprintf(stderr, "Starwake: there is not enough memory for the resource pool.\n");
    return 0;
  }
  // The seed and the digest log of a deterministic run, once the resource table has
  // drawn its weights from the generator.
  if (!determ_start()) return 0;
  // 4, 5.
  body_watch_clear();
  snd_init();
  if (!msg_init()) {
    fprintf(stderr, "Starwake: there is not enough memory for the message queue.\n");
    return 0;
  }
  pools_reset();
  scr_init();
  game_register_commands();
  cd_find_drives();
  // 6.
  if (g_video_list_mode) return start_video_list();
  // 7, 8.
  cfg_load();
  if (!run_startup_script(k_game_startup_scripts[GAME_SCRIPT_BOOT]) && !app_locate_data())
    missing_script(k_game_startup_scripts[GAME_SCRIPT_BOOT]);
  cfg_run_settings_file();
  // 9.
  char path[FILE_HOST_PATH_MAX];
  if (!file_host_path(k_game_texture_palette_file, path, sizeof path) ||
      !pcx_load_palette(path, &g_texture_palette, (int32_t)sizeof g_texture_palette, nullptr))
    dbg_printf("start-up: %s: the texture palette could not be read", k_game_texture_palette_file);
  // 10.
  if (!run_startup_script(k_game_startup_scripts[GAME_SCRIPT_DISPLAY]))
    missing_script(k_game_startup_scripts[GAME_SCRIPT_DISPLAY]);
  const char* fonts = k_game_startup_scripts[g_alt_startup_script ? GAME_SCRIPT_FONTS_ALT : GAME_SCRIPT_FONTS];
  if (!run_startup_script(fonts)) missing_script(fonts);
  if (!g_back_buffer || !g_display_mode.frame) {
    startup_fatal("%s: the start-up scripts did not open the display (set_display_mode)",
                  script_path(k_game_startup_scripts[GAME_SCRIPT_DISPLAY]));
  }
  // 11.
  game_bind_fonts();
  // 12, 13.
  game_show_title();
  g_loading_bar = 255;
  g_loading_steps = 0;
  // 14, 15.
  gfx_build_row_offsets(g_display_mode.width);
  ai_build_behaviour_tables();
  if (g_font_tool) run_font_tool();
  // 16.
  world_init_lists();
  ui_reset();
  shell_init();
  // The console and its contacts screen, beyond the shell's own screens.
  screen_register(k_console_screen_name, flight_screen_console_bind, flight_key_command);
  screen_register(k_contacts_screen_name, flight_screen_contacts_bind, flight_key_command);
  shipsys_init();
  contacts_reset();
  snd_preload_all();
  if (g_sysview_auto) sysview_select_default();
  records_load();
  roster_load_pilot();
  s_player_files_loaded = true;
  // 17: a missing screens script is skipped.
  if (!run_startup_script(k_game_startup_scripts[GAME_SCRIPT_SCREENS]))
    dbg_printf("start-up: %s is missing: no screens are built",
               script_path(k_game_startup_scripts[GAME_SCRIPT_SCREENS]));
  // 18.
  scr_mark_builtins();
  scr_reset();
  res_mark();
  s_level_loading = true;
  g_scr_current = nullptr;
  shipsys_snapshot();
  // 19: the probe goes through the same lookup as the load. A missing main script opens
  // the front end; a name the player gave is named when it is missing, and with no front
  // end built there is nothing to show, so the game stops.
  if (!g_front_end_request) {
    if (FILE* f = file_open_resolved(g_main_script_name, nullptr)) {
      fclose(f);
    } else {
      const char* path = script_path(g_main_script_name);
      if (s_main_script_given) dbg_printf("start-up: %s: the main script does not exist; the front end opens", path);
      g_front_end_request = 255;
    }
  }
  if (g_front_end_request) {
    // 20.
    menu_enter();
    g_front_end_active = 255;
  } else {
    // 21 to 23.
    scene_init();
    run_startup_script(k_game_startup_scripts[GAME_SCRIPT_PRELUDE]);
    g_scr_current = scr_load(g_main_script_name);
    if (!g_scr_current) startup_fatal("%s: the main script could not be loaded", script_path(g_main_script_name));
    // 24.
    set_mission_from_name();
    // 25.
    scr_run(&g_scr_current, 0);
    if (g_scr_hooks.movie_play && g_scr_hooks.movie_play(k_game_intro_movie)) g_movie_mode = 255;
    // 26.
    screen_switch(k_game_first_screen);
    g_flight_screen_state = FLIGHT_STATE_COCKPIT;
    level_start();
  }
  // 27.
  game_clear_and_present();
  g_loading_bar = 0;
  tbox_clear();
  return -1;
}

bool game_shutdown() {
  bool saved = true;
  if (!g_video_list_mode && s_player_files_loaded) {
    // Both are tried; each failure has been named on the debug output.
    saved = roster_save_pilot();
    saved = records_save() && saved;
  }
  determ_stop();
  snd_shutdown();
  app_shutdown_hook();
  return saved;
}

void game_register_life_cycle() {
  g_app_services.game_init = game_init_service;
  g_app_services.game_frame = game_frame_service;
  g_app_services.game_shutdown = game_shutdown;
  g_app_services.cmdline_option = cmdline_option;
  g_app_services.front_end_requested = front_end_requested;
  g_app_services.set_main_script = set_main_script;
  g_app_services.open_by_extension = open_by_extension;
  g_app_services.display_select_driver = display_select_driver;
  g_app_services.display_is_exclusive = [] { return g_display_ddraw != 0; };
  g_app_services.display_is_3d_device = [] { return g_lib_device_active != 0; };
  g_app_services.display_set_palette = display_set_palette;
  g_app_services.display_close = display_close;
  g_app_services.dd_restore = [] { dd_restore(); };
  g_app_services.snd_resume_all = snd_resume_all;
  g_app_services.present_paused = game_present_paused;
  g_app_services.pause_end = game_pause_end;
  g_display_hooks.device_ops = &g_dev3d_ops;
  g_display_hooks.fade_source = []() -> const Palette* {
    auto* entry = static_cast<ResourceEntry*>(scr_symbol_data(k_fade_source_symbol));
    if (!entry || !scr_resource_is(entry, SCR_USE_PALETTE)) return nullptr;
    return static_cast<const Palette*>(res_get_data(entry));
  };
  os_headless_set_pcx_writer(gfx_write_frame_pcx);

  // Files, resources and sounds.
  riff_set_file_opener(file_open_game);
  res_register_loader(RES_SOUND, res_sound_size, sound_load_game);
  res_register_loader(RES_SEQUENCE_TABLE, seqtab_size_game, seqtab_load_game);
  g_res_release_hooks.release_sounds = snd_release_level;

  // The world step: the mission's time limit ends the mission, or starts the next one
  // when the mission was launched from the front end.
  g_world_hooks.mission_time_up = [] {
    if (g_front_end_request)
      g_launch_requested = 255;
    else
      g_end_requested = 255;
  };
  g_ui_frame_keys = &g_frame_keys;
  g_ui_hooks.play_sound = ui_play_sound;
  g_ui_hooks.presentation_state = ui_presentation_state;
}

void game_register_movies() { movie_register_services(); }
