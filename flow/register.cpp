// The game's start-up registration: the one place that fills the tables through which
// the lower modules call the higher ones (the frame's services, the widgets', the
// display's, the sound's and the movies' hooks, the resources', the scripts', the
// world's, the scene's, the AI's, combat's, the HUD's and the cockpit's tables).
//
// How a module's entries are added: a module that serves a lower module's table either
// gets a registration function of its own (`<module>_register_hooks`, declared in its
// header, filling only what it serves) called below in the layer order, or, for a single
// entry, an assignment here under the module's heading. Keep each module's lines under
// its heading. tests/flow/test_registration.cpp runs this registration and checks that
// every entry of every table is filled, except its waiting list: when an entry is filled,
// remove it from that list in the same change.
#include "flow/flow.h"

#include <cstring>

#include "ai/behave.h"
#include "ai/hooks.h"
#include "ai/pilot.h"
#include "app/app.h"
#include "app/input.h"
#include "cockpit/comms.h"
#include "cockpit/hud.h"
#include "cockpit/player.h"
#include "cockpit/readouts.h"
#include "cockpit/sysview.h"
#include "cockpit/vector.h"
#include "cockpit/starmap.h"
#include "cockpit/tactical.h"
#include "combat/contacts.h"
#include "combat/hooks.h"
#include "combat/fire.h"
#include "combat/stats.h"
#include "flow/campaign.h"
#include "flow/cmd_world.h"
#include "flow/dialogue.h"
#include "flow/director.h"
#include "flow/encounter.h"
#include "flow/frontend.h"
#include "flow/game.h"
#include "flow/htext.h"
#include "flow/log.h"
#include "flow/objectives.h"
#include "flow/present.h"
#include "flow/screens.h"
#include "flow/settings.h"
#include "flow/spawn.h"
#include "flow/switches.h"
#include "flow/tbox.h"
#include "scene/cam.h"
#include "scene/lwo.h"
#include "scene/particle.h"
#include "scene/scene.h"
#include "script/commands.h"
#include "script/hooks.h"
#include "script/interp.h"
#include "script/sym.h"
#include "ui/widget.h"
#include "world/hooks.h"
#include "world/coll.h"
#include "world/register.h"
#include "world/shipsys.h"
#include "world/weapons.h"

void game_register_services() {
  // The life cycle: the frame's services, the display's and the resources' hooks, the
  // files and sounds.
  game_register_life_cycle();

  // Widgets and screens.
  ui_register_services();
  screen_register_hooks();
  g_ui_hooks.find_symbol = scr_symbol_data;
  // The inside view's end of a mission waits while its end view or debriefing shows.
  g_ui_hooks.request_end = [] {
    if (!camp_mission_ending()) game_request_end();
  };
  g_ui_hooks.script_text = [](int16_t n) { return scr_text_slot(n); };
  g_scr_hooks.screen_select = screen_select;
  g_scr_hooks.screen_run_setup = screen_run_setup;
  g_scr_hooks.screen_switch = screen_switch;
  g_scr_hooks.screen_widgets = [](const char* name) -> UiScreen* {
    ScreenEntry* e = screen_find(name);
    return e ? &e->widgets : nullptr;
  };

  // The world: its resets, and its entries in the tables of the modules below it.
  frontend_register_hooks();
  world_register_hooks();
  weapons_register_hooks();
  g_world_hooks.keys_reset = [] { memset(g_key_table_prev, 0, sizeof g_key_table_prev); };
  // A chase camera's view turns its up axis toward what it follows.
  g_scene_hooks.view_aim_basis = view_aim_basis;

  // The AI: its behaviour tables, built once at start-up, and its entries in the world's table.
  ai_register_hooks();
  combat_register_hooks();
  spawn_register_hooks();
  encounter_register_hooks();
  tbox_register_hooks();
  pres_register_hooks();

  // The event log, the pages, the dialogues and the objectives.
  log_register_hooks();
  dialogue_register_hooks();
  goal_register_hooks();
  htext_reset();

  // The contact list and the mission statistics.
  contacts_register_hooks();
  stats_register_hooks();

  // The 3D scene: its services to the widgets and the world.
  scene_register_hooks();
  lwo_register();  // the model kinds of the resource table
  // The sun light follows its object, timed follows end and the flash light fades, each
  // world step.
  g_world_hooks.lights_update = lights_update;

  // The cockpit: the HUD over the views, its symbols' resets and origin shifts.
  hud_register_hooks();
  g_ai_hooks.beacon_show = hud_beacon_show;

  // The action director: the events of the world, the scene and the game frame, its
  // update in the world step, and the views that ask whether it has the camera.
  director_register_hooks();

  // The galaxy: the game frame's jump, the backdrop command's starfield, the HUD's body names.
  galaxy_register_hooks();
  // The player's controls, key commands and in-flight screens.
  player_register_hooks();
  vec_register_hooks();
  // The widgets bound to the game's values: the script commands' read-outs and pictures,
  // and the remote craft's strip over the views.
  g_scr_hooks.widgets.paint_picture_sized = ui_paint_picture_sized;
  g_scr_hooks.widgets.paint_object_bars = ui_paint_object_bars;
  g_scr_hooks.widgets.paint_object_status = ui_paint_object_status;
  g_ui_hooks.paint_message_strip = ui_paint_message_strip;
  // A new mission's 3D library makes the tactical display's rings and status models again.
  g_scene_hooks.mission_flags_clear = [] {
    g_tac_rings_built = 0;
    g_tac_status_models[0] = nullptr;
  };
  // The star map: its set-up, its following of a change of system, its closing.
  starmap_register_hooks();
  g_ui_hooks.tac_paint_status = tac_paint_status;
  // The inside view on the weapons screen shows the weapon status view while the weapon
  // view tracks the target, as the main view painter does.
  g_ui_hooks.status_view_on = [] { return g_weapon_view_tracking != 0; };
  g_cockpit_hooks.screen_switch = screen_switch;
  g_cockpit_hooks.screen_leave = screen_leave;
  g_cockpit_hooks.stop_presentation = scr_stop_presentation;
  g_cockpit_hooks.request_end = game_end_flight;
  g_cockpit_hooks.tbox_clear = tbox_clear;
  g_app_services.message_box_show = [](const char* text) { tbox_show(text, 1); };
  g_cockpit_hooks.tbox_show = tbox_show;
  g_cockpit_hooks.goal_announce = goal_announce_current;
  g_cockpit_hooks.tbox_draw = tbox_draw;
  g_cockpit_hooks.log_draw = [](const ClipRect* rect) { htext_draw(g_back_buffer, rect); };
  g_cockpit_hooks.log_click = htext_click;
  g_cockpit_hooks.log_scroll = [](int32_t pixels) {
    if ((pixels < 0 && g_htext.can_scroll_up) || (pixels > 0 && g_htext.can_scroll_down)) g_htext.scroll += pixels;
  };
  g_cockpit_hooks.show_pause_picture = game_show_pause_picture;
  // Leaving the options overlay in flight keeps what the player chose.
  g_cockpit_hooks.save_settings = [] { cfg_save(k_cfg_settings_file); };
  g_cockpit_hooks.end_now = game_request_end;
  // R: the event log's entries one back at a time in the message box, in their own style.
  g_cockpit_hooks.show_last_log = [] {
    uint8_t kind = 0;
    if (const char* text = log_prev_entry(&kind)) tbox_show(text, kind);
  };
  g_cockpit_hooks.show_debriefing_page = [] { camp_show_briefing(g_current_mission, g_briefing_number); };
  g_cockpit_hooks.goals_draw = goal_panel_draw;
  // The ticker and the comms panel: the dialogue's lines name their speaker there.
  comms_register_hooks();
  g_cockpit_hooks.dialogue_running = [] { return dialogue_is_running(nullptr); };
  g_cockpit_hooks.speaking_object = [] { return g_speaking_object; };
  // The camera selector looks at the craft whose dialogue line plays.
  g_scene_hooks.speaking_object = [] { return g_speaking_object; };
  g_cockpit_hooks.front_end_active = [] { return g_front_end_active != 0; };
  g_cockpit_hooks.front_end_back = [] {
    screen_switch(k_shell_screen_names[SHELL_MENU_MAIN]);
    menu_request_state(2);
  };
  g_hud_overlay_only = g_opt_hud_overlay_only;
  // The ship systems' read-outs: the bars show what a system delivers (the turret
  // stations' rule drives their output, not their level), the warning its draining output.
  g_hud_hooks.shipsys_level = [](const WorldObject* craft, int16_t n, float* level) {
    if (!craft || craft != g_systems_craft || n < 0 || n >= SHIPSYS_COUNT) return false;
    *level = g_ship_systems[n].output;
    return true;
  };
  g_hud_hooks.shipsys_value = [](const ShipSystem* s) { return s ? s->output : 0.0f; };
  g_startup_palette = &g_texture_palette;

  // The HUD's pilot class, the widgets' flight screen, the camera modes' message box.
  g_hud_hooks.pilot_class = [](const WorldObject* craft) -> int16_t {
    const AiPilot* p = obj_pilot(craft);
    return p ? p->pilot_class : int16_t(-1);
  };
  g_ui_hooks.flight_screen_state = [] { return g_flight_screen_state; };
  g_scene_hooks.tbox_clear = tbox_clear;

  // Movies and the video window.
  game_register_movies();
}
