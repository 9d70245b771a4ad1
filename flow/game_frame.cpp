// The per-frame driver, the palette fade, the end of a mission with its end picture, the
// level start, and the title pictures of start-up.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/app.h"
#include "app/dbg.h"
#include "app/input.h"
#include "app/prof.h"
#include "audio/sound.h"
#include "display/display.h"
#include "cockpit/comms.h"
#include "cockpit/hud.h"
#include "cockpit/player.h"
#include "flow/campaign.h"
#include "flow/dialogue.h"
#include "flow/flow.h"
#include "flow/frontend.h"
#include "flow/director.h"
#include "flow/game.h"
#include "flow/log.h"
#include "flow/objectives.h"
#include "flow/roster.h"
#include "flow/screens.h"
#include "flow/switches.h"
#include "flow/tbox.h"
#include "gfx/blit.h"
#include "gfx/effects.h"
#include "gfx/file_error.h"
#include "gfx/pcx.h"
#include "gfx/raster.h"
#include "res/file.h"
#include "res/res.h"
#include "scene/cam.h"
#include "scene/particle.h"
#include "scene/planet.h"
#include "scene/scene.h"
#include "script/hooks.h"
#include "script/interp.h"
#include "script/scr.h"
#include "script/sym.h"
#include "ui/widget.h"
#include "combat/contacts.h"
#include "combat/target.h"
#include "world/coll.h"
#include "world/obj.h"
#include "world/step.h"
#include "world/system.h"

namespace {
constexpr int32_t FADE_STEP_TICKS = 50;  // the fade blends each time its countdown passes a multiple
const char* const k_prof_labels[4] = {"frame", "present", "total", "script"};
const char* const k_texture_view_name = "texview";
constexpr int16_t DIRECTOR_EVENT_JUMP = 11;
constexpr int32_t AMBIENT_VOLUME = -3000;  // hundredths of a decibel
constexpr int32_t SILENT_VOLUME = -10000;

template <typename T>
void call(T fn) {
  if (fn) fn();
}

Palette s_picture_palette;  // the palette of the title or end picture (the display keeps a pointer)

// A full-screen picture kept in memory while it shows.
struct ScreenPicture {
  Picture picture{};
  uint8_t* pixels = nullptr;
};

ScreenPicture s_pause;  // the pause picture while the game is paused by its key
bool s_pause_shown;
// The last frame handed the screen to a full-screen movie; the start-up's intro plays
// before the first frame.
bool s_movie_shown = true;
const Palette* s_pause_saved_palette;  // the display's palette before the pause

// Reads a PCX picture and its palette; false (and, when report is set, a line on the debug
// output naming the file and the fault) when it cannot be read.
bool read_picture(const char* name, ScreenPicture* out, bool report = true) {
  char path[FILE_HOST_PATH_MAX] = "";
  const int32_t capacity = RES_SCREEN_WIDTH * RES_SCREEN_HEIGHT;
  out->pixels = static_cast<uint8_t*>(malloc((size_t)capacity));
  s_picture_palette = Palette{};
  if (out->pixels && file_host_path(name, path, sizeof path) &&
      pcx_read(path, &out->picture, &s_picture_palette, out->pixels, capacity))
    return true;
  if (report) {
    if (!out->pixels)
      dbg_printf("%s: the picture could not be read: no memory", name);
    else if (!path[0])
      dbg_printf("%s: the picture could not be read: the name is refused", name);
    else
      dbg_printf("%s: the picture could not be read: %s", name, gfx_file_error());
  }
  free(out->pixels);
  *out = ScreenPicture{};
  return false;
}

// Locks, clears the back buffer and draws the picture centred on it (false when no back
// buffer could be locked).
bool draw_picture(const ScreenPicture* p) {
  if (display_lock() != 0 || !g_back_buffer) return false;
  gfx_clear(g_back_buffer, 0);
  if (p && p->pixels) {
    ClipRect clip{0, 0, (int16_t)(g_back_buffer->width - 1), (int16_t)(g_back_buffer->height - 1)};
    gfx_draw_picture(g_back_buffer, &p->picture, &clip, (int16_t)((g_back_buffer->width - p->picture.width) / 2),
                     (int16_t)((g_back_buffer->height - p->picture.height) / 2));
  }
  return true;
}

// A key event (not a click) whose key the table shows down.
bool held_key(InputEventCode ev, const KeyTable keys) {
  const uint32_t scan = ((uint32_t)ev >> 8) & 0xFF;
  return scan < INPUT_KEY_JOY_BUTTON1 && keys[scan];
}

// The end picture, shown until an input event is pending (the event stays in the ring).
// The picture is drawn and presented again on every pass of the wait, so that both pages
// of a flipping display keep it and the wait runs at the display's pace instead of
// spinning (the headless clock moves on with each present, too).
void show_end_picture() {
  game_clear_and_present();
  ScreenPicture end;
  bool have = read_picture(k_game_end_picture, &end);
  if (have) display_update_palette(&s_picture_palette);
  // The keys held when the picture comes (the one that ended the debriefing, held on)
  // send repeats: they count once released and pressed again.
  KeyTable held;
  memcpy(held, input_key_table(), sizeof held);
  for (;;) {
    const uint8_t* keys = input_key_table();
    for (size_t k = 0; k < sizeof held; k++)
      if (!keys[k]) held[k] = 0;
    while (input_event_count() > 0 && held_key(input_event_peek(), held)) input_event_pop();
    if (input_event_count() > 0) break;
    if (draw_picture(have ? &end : nullptr)) display_present();
    app_pump_messages();
  }
  free(end.pixels);
  game_clear_and_present();
  display_lock();
  // The key that ended the wait is the picture's: it must not go on to the mission
  // screen (Enter there launches the next mission).
  while (input_event_count() > 0) input_event_pop();
}
}  // namespace

void game_clear_and_present() {
  if (display_lock() == 0 && g_back_buffer) gfx_clear(g_back_buffer, 0);
  display_present();
}

void game_show_title() {
  for (int page = 0; page < (g_page_flip ? 2 : 1); page++) {
    ScreenPicture title;
    // A page that repeats the first page's picture is not named twice.
    bool report = page == 0 || strcmp(k_game_title_pictures[page], k_game_title_pictures[0]) != 0;
    bool have = read_picture(k_game_title_pictures[page], &title, report);
    if (draw_picture(have ? &title : nullptr)) {
      if (have) display_update_palette(&s_picture_palette);
      display_present();
    }
    free(title.pixels);
    app_pump_messages();
  }
}

void game_show_pause_picture() {
  free(s_pause.pixels);
  s_pause = ScreenPicture{};
  bool have = read_picture(k_game_pause_picture, &s_pause);
  // The picture is read whole before it is drawn; one the back buffer cannot hold shows
  // nothing of itself rather than a part.
  if (have && display_lock() == 0 && g_back_buffer &&
      (s_pause.picture.width > g_back_buffer->width || s_pause.picture.height > g_back_buffer->height)) {
    dbg_printf("%s: the picture is larger than the screen (%dx%d)", k_game_pause_picture, s_pause.picture.width,
               s_pause.picture.height);
    free(s_pause.pixels);
    s_pause = ScreenPicture{};
  }
  if (!s_pause_shown) s_pause_saved_palette = display_shown_palette();
  if (s_pause.pixels) display_update_palette(&s_picture_palette);
  s_pause_shown = true;
  game_present_paused();
}

void game_present_paused() {
  // Drawn again at each present, as the end picture is, so that both pages of a flipping
  // display hold it; a pause the pause key did not make shows the screen as it stands.
  if (!s_pause_shown) {
    display_present();
  } else if (draw_picture(s_pause.pixels ? &s_pause : nullptr)) {
    display_present();
  }
}

void game_pause_end() {
  if (!s_pause_shown) return;
  free(s_pause.pixels);
  s_pause = ScreenPicture{};
  s_pause_shown = false;
  display_update_palette(s_pause_saved_palette);
}

bool game_fade_step(int32_t* ticks, int32_t frame_ticks) {
  if (*ticks == 0) return false;
  int32_t boundary = *ticks - *ticks % FADE_STEP_TICKS;
  int32_t left = *ticks - frame_ticks;
  if (left < 0) left = 0;
  *ticks = left;
  return left == 0 || left < boundary;
}

void game_request_end() { g_end_requested = 255; }

void game_end_flight() {
  if (camp_mission_ending()) return;
  // A flight with objectives is a mission, whose debriefing tells how it went.
  if (g_objective_count > 0 && g_presentation_state != 2 && !g_end_requested && !g_front_end_active) {
    camp_end_unwon(CAMP_END_BY_PILOT);
    return;
  }
  game_request_end();
}

int32_t game_frame() {
  // 1 to 4.
  if (g_video_list_mode) return 0;
  g_frame_keys = input_key_table();
  // A full-screen movie (the intro) has just given the screen back: an Esc meant to skip
  // it that comes as it ends does not end the flight, as after a briefing.
  if (s_movie_shown && !g_movie_mode) g_msgbox_closed_ticks = g_time_ticks;
  s_movie_shown = false;
  if (g_launch_requested) {
    camp_start_mission();
    g_launch_requested = 0;
  }
  if (g_end_requested) {
    game_end();
    return 0;
  }
  // 5, 6.
  prof_begin(g_profiler);
  double start_mark = g_profiler ? g_profiler->last_mark : 0.0;
  if (g_jump_pending == 1) {
    g_jump_pending = 0;
    jump_execute();
    fx_ring_burst_out(g_player_craft);
    director_trigger(g_player_craft, nullptr, DIRECTOR_EVENT_JUMP);
  }
  // 7 to 9.
  scr_run(&g_scr_current, 255);
  prof_section(g_profiler, k_prof_labels[3]);
  if ((s_movie_shown = g_movie_mode != 0)) return 1;
  // The world and the screens read the message box's state as g_tbox_shown: while it shows
  // text, sounds are silenced, the HUD's centre lines give way to it and the tactical,
  // vector and systems views draw it. It follows the box after the script's texts and again
  // before the widgets paint.
  g_tbox_shown = g_tbox_active;
  if (!g_msgbox_open && !g_log_panel_open && !g_objectives_panel_open && !g_starmap_open) {
    world_step();
    if ((s_movie_shown = g_movie_mode != 0)) return 1;
    camp_lost_step(g_frame_ticks);
  }
  const bool end_view_shown = camp_end_view_step(g_frame_ticks);
  const bool debrief_takes_key = camp_debrief_step(g_frame_ticks);
  // 10 to 12.
  display_lock();
  // A message file dropped into the game's folder shows in the message box (every second).
  if (!g_front_end_active) dbg_poll_message_file();
  comms_panel_restore();
  dialogue_update_all();
  g_tbox_shown = g_tbox_active;
  ui_update();
  // The typewriter runs also when no widget shows the box this frame.
  tbox_update_once();
  while (input_event_count() > 0) {
    InputEventCode ev = input_event_pop();
    // Over the mission-end view the flight's keys do nothing (the guns would fire on after
    // the mission is over, the end key would end it without its debriefing); its
    // debriefing waits for a fresh key. That holds for the view's last frame too, where
    // the debriefing has just taken its place: what was pressed came while the view
    // showed, and would end the page before it was seen.
    if (end_view_shown || g_camp_end_view_ticks > 0) continue;
    // A key or a click dismisses the debriefing once the message box has no text left and
    // the whole page has shown for its hold (a key pressed as the end view gave way to it
    // would end it unseen); not a key held down since the last frame (Space firing at the
    // last raider): its repeats would end the page before it was seen. While its text
    // still types, only the end key goes on (it ends the mission at once): the other
    // flight keys would switch the page away to the frozen flight (F2, F7, F9).
    if (g_debrief_waiting) {
      if (held_key(ev, g_key_table_prev)) continue;
      if (!(g_ui_hooks.tbox_active && g_ui_hooks.tbox_active())) {
        if (!debrief_takes_key) continue;
        g_debrief_waiting = 0;
        g_end_requested = 255;
        continue;
      }
      if (flight_key_code(ev) != CMD_END_FLIGHT) continue;
    }
    if (g_input_handler) g_input_handler(ev);
  }
  // 13 to 17.
  prof_section(g_profiler, k_prof_labels[0]);
  world_rebase();
  if (g_texture_view) debug_texture_view(k_texture_view_name);
  if (!g_skip_present) display_present();
  g_skip_present = 0;
  prof_section(g_profiler, k_prof_labels[1]);
  if (g_profiler) {
    g_profiler->last_mark = start_mark;
    prof_section(g_profiler, k_prof_labels[2]);
  }
  // 18 to 20.
  if (g_fixed_step && g_back_buffer) gfx_screenshot(g_back_buffer);
  if (g_end_requested) game_end();
  if (g_frame_keys) memcpy(g_key_table_prev, g_frame_keys, sizeof g_key_table_prev);
  // 21.
  if (game_fade_step(&g_fade_ticks, g_frame_ticks)) pal_blend_frame(g_palette);
  return 1;
}

void game_release_level() {
  call(g_scr_hooks.dialogue_stop_all);
  snd_release_level();
  world_reset();
  contacts_reset();
  scr_drop_resource_vars();
  log_reset();
  // The next mission's panel starts with its own objectives, not this one's states.
  goal_clear();
  scr_reset();
  res_release_to_mark();
  g_scr_current = nullptr;
  scene_destroy();
  scene_shutdown();
  player_reset();
}

void game_end() {
  // 1. The score is kept whole in memory; the records' 16-bit field takes it clamped.
  int16_t result_code = 0;
  uint8_t outcome = 0;
  camp_mission_result(&result_code, &outcome);
  g_records.result_code = result_code;
  g_records.success = outcome ? -1 : 0;
  int32_t score = g_mission_score;
  g_records.score = (int16_t)(score > INT16_MAX ? INT16_MAX : score < INT16_MIN ? INT16_MIN : score);
  g_end_requested = 0;
  g_debrief_waiting = 0;
  camp_end_view_clear();
  // 2. A mission started without the front end ends the program.
  if (!g_front_end_request) g_menu_quit = 255;
  // 3.
  log_save();
  menu_enter();
  g_front_end_active = 255;
  camp_record_result();
  comms_panel_stop();
  menu_after_mission();
  game_release_level();
  // 4.
  if (g_release_mode) show_end_picture();
}

void level_start() {
  // 1, 2.
  g_records.substitute = -1;
  g_presentation_state = 0;
  g_debrief_waiting = 0;
  g_camp_end_reason = CAMP_END_SCRIPT;
  g_camp_lost_ticks = 0;
  camp_end_view_clear();
  g_paused = 0;
  // The last mission's end froze the world behind its debriefing; a mission without a
  // briefing (whose end would thaw it) starts with the world running all the same.
  g_freeze_world = 0;
  director_reset();
  coll_fill_all_radii();
  coll_update_all_trees();
  player_input_init();
  // A level that made a player craft is flown: the craft is the controlled object and
  // its think is the player's controls unless the script gave it one (a mission shows the
  // full view with switch_screen "flight_full")
  if (g_player_craft) {
    if (!g_controlled_object) g_controlled_object = g_player_craft;
    // The HUD powers up with its sweep.
    if (!g_hud_lit && g_hud_power_dir <= 0) hud_power_toggle();
  }
  // 3, 4: a camera name the level script did not declare gives no camera.
  auto object_named = [](const char* name) -> WorldObject* {
    ScriptSymbol* sym = scr_find_symbol(name);
    return sym && sym->type == SCR_TYPE_OBJECT ? reinterpret_cast<WorldObject*>(sym->value) : nullptr;
  };
  camera_bind(object_named(k_game_main_camera_symbol), object_named(k_game_target_camera_symbol));
  // 5, 6.
  // The weapon view starts on the player craft's first launcher, along its mount: the
  // view set up for another craft (or for a craft of the last mission whose records this
  // one took over) is not kept.
  if (g_player_craft && g_player_craft->body && g_player_craft->body->launchers) {
    g_weapon_view_body = &g_player_craft->body->matrix;
    if (weapon_view_mount(g_player_craft, &g_weapon_view_mount, &g_weapon_view_cone))
      g_weapon_view_launcher = g_weapon_view_mount.launcher;
    g_weapon_view_yaw = g_weapon_view_pitch = 0.0f;
  }
  player_weapon_changes_clear();
  hud_symbols_create_set();
  tbox_clear();
  // 7: the world step sets both volumes again every frame.
  snd_play_id(SND_AMBIENT, AMBIENT_VOLUME, 0, 0, 255);
  snd_play_id(SND_AMBIENT_DRIVE, SILENT_VOLUME, 0, 0, 255);
  // 8.
  g_front_end_active = 0;
  g_mission_countdown = GAME_MISSION_CYCLE_TICKS;
}
