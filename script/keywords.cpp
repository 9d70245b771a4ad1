// The keyword table and its lookups: a hash index over the texts for the compiler, an
// index by code for the dispatcher and the tools, and the parsed operand shapes.
#include "script/keywords.h"

#include <cstdio>
#include <cstring>

#include "app/dbg.h"

namespace {
// The four classes share one table, one hash index and one code index. A text therefore has a
// single meaning across commands, conditions, joiners and operand keywords: a second row with the
// same text would never be found by scr_find_keyword, whatever its class.
constexpr uint8_t CMD = SCR_KW_COMMAND;
constexpr uint8_t CND = SCR_KW_CONDITION;
constexpr uint8_t JON = SCR_KW_JOINER;
constexpr uint8_t OPD = SCR_KW_OPERAND;

// Widget commands begin with the same head: anchor mode, widget name, then a parent
// (a widget name, or any other cell, which is skipped).
#define HEAD "K:widget W ? "
}  // namespace

// Each row does two jobs. The first field is the name a shape writes after "K:" or "k:", and
// parse_shape refuses a shape whose range name is missing here. The last field is the wording that
// scr_keyword_range_wanted puts into its text. Both ends of a range are inclusive. Should two
// ranges share a code, scr_keyword_range_of answers with the earlier row. The row with the null
// name ends the walks and has to stay last.
const ScrKeywordRangeInfo g_scr_keyword_ranges[] = {
    {"resource", KW_RESOURCE_FIRST, KW_RESOURCE_LAST, "resource kind"},
    {"widget", KW_WIDGET_KIND_FIRST, KW_WIDGET_KIND_LAST, "widget anchor mode"},
    {"gauge", KW_GAUGE_FIRST, KW_GAUGE_LAST, "gauge style"},
    {"think", KW_THINK_FIRST, KW_THINK_LAST, "think routine"},
    {"move", KW_MOVE_FIRST, KW_MOVE_LAST, "move routine"},
    {"follow", KW_FOLLOW_FIRST, KW_FOLLOW_LAST, "follower or camera routine"},
    {"side", KW_SIDE_FIRST, KW_SIDE_LAST, "side"},
    {"mark", KW_MARK_FIRST, KW_MARK_LAST, "tracking mark"},
    {"class", KW_CLASS_FIRST, KW_CLASS_LAST, "craft class"},
    {"role", KW_ROLE_FIRST, KW_ROLE_LAST, "role"},
    {"ostate", KW_OBJECTIVE_STATE_FIRST, KW_OBJECTIVE_STATE_LAST, "objective state"},
    {"event", KW_EVENT_FIRST, KW_EVENT_LAST, "event-hook key"},
    {"hook", KW_HOOK_FIRST, KW_HOOK_LAST, "event-hook routine"},
    {"flag", KW_BODY_FLAG_FIRST, KW_BODY_FLAG_LAST, "extra body flag"},
    {"launcher", KW_LAUNCHER_FIRST, KW_LAUNCHER_LAST, "launcher kind"},
    {"lopt", KW_LAUNCHER_OPTION_FIRST, KW_LAUNCHER_OPTION_LAST, "launcher option"},
    {"avalue", KW_ATTACH_VALUE_FIRST, KW_ATTACH_VALUE_LAST, "attach-point mask"},
    {"akind", KW_ATTACH_KIND_FIRST, KW_ATTACH_KIND_LAST, "attach-point kind"},
    {"switch", KW_SWITCH_FIRST, KW_SWITCH_LAST, "switch (on or off)"},
    {"stats", KW_STATS_MODE_FIRST, KW_STATS_MODE_LAST, "statistics mode"},
    {"routine", KW_ROUTINE_FIRST, KW_ROUTINE_LAST, "object routine"},
    {nullptr, 0, 0, nullptr},
};

const char* const k_scr_include_word = "include";
const char* const k_scr_skipped_includes[2] = {"nul_dev.scr", "tools\\editor\\editor_autosave_000.scr"};
// sizeof counts the closing NUL, hence the minus 1, and each doubled backslash in the source is
// one character, which gives 36 for the longest text. The assertions check their own copies of the
// literals, not the variables above, so a changed text has to be changed in both places for the
// check to mean anything.
static_assert(sizeof "include" - 1 == 7);
static_assert(sizeof "nul_dev.scr" - 1 == 11);
static_assert(sizeof "tools\\editor\\editor_autosave_000.scr" - 1 == 36);

// Row order carries no meaning to callers, because lookups go through the hash and code indexes,
// but a row's position is the key to its operands, so all indexes are built from this one order. A
// null shape is not parsed at all, while "" parses to no operands; both give a count of 0. The
// shape must match what the command really takes: the interpreter steps over the operands of
// commands that are not built yet by this shape, and a wrong one would leave its cursor on the
// wrong cell.
const ScrKeyword g_scr_keywords[] = {
    // ---- Flow, waits and yield ----
    {"goto", OP_GOTO, CMD, "L"},
    {"goto_if_equal", OP_GOTO_IF_EQUAL, CMD, "L v v"},
    {"goto_if_not_equal", OP_GOTO_IF_NOT_EQUAL, CMD, "L v v"},
    {"dec_goto_if_zero", OP_DEC_GOTO_IF_ZERO, CMD, "X L"},
    {"dec_goto_if_not_zero", OP_DEC_GOTO_IF_NOT_ZERO, CMD, "X L"},
    {"goto_if", OP_GOTO_IF, CMD, "L Q"},
    {"goto_unless", OP_GOTO_UNLESS, CMD, "L Q"},
    {"return", OP_RETURN, CMD, ""},
    {"call", OP_CALL, CMD, "L"},
    {"call_once", OP_CALL_ONCE, CMD, "L"},
    {"call_if", OP_CALL_IF, CMD, "L Q"},
    {"call_unless", OP_CALL_UNLESS, CMD, "L Q"},
    {"call_once_unless", OP_CALL_ONCE_UNLESS, CMD, "L Q"},
    {"call_once_if", OP_CALL_ONCE_IF, CMD, "L Q"},
    {"yield", OP_YIELD, CMD, ""},
    {"wait", OP_WAIT, CMD, "N"},
    {"wait_until", OP_WAIT_UNTIL, CMD, "Q"},
    {"wait_while", OP_WAIT_WHILE, CMD, "Q"},

    // ---- Declarations, variables, resources and settings ----
    {"declare_model", OP_DECLARE_MODEL, CMD, "@"},
    {"declare_object", OP_DECLARE_OBJECT, CMD, "@"},
    {"declare_node", OP_DECLARE_NODE, CMD, "@"},
    {"declare_int", OP_DECLARE_INT, CMD, "@"},
    {"declare_widget", OP_DECLARE_WIDGET, CMD, "@"},
    {"declare_resource", OP_DECLARE_RESOURCE, CMD, "@"},
    {"declare_text", OP_DECLARE_TEXT, CMD, "@"},
    {"declare_other", OP_DECLARE_FLAG_256, CMD, "@"},
    {"declare_map", OP_DECLARE_MAP, CMD, "@"},
    {"load_resource_logged", OP_LOAD_RESOURCE_LOGGED, CMD, "V T K:resource"},
    {"resource_load_data", OP_RESOURCE_LOAD_DATA, CMD, "V"},
    {"resource_forget", OP_RESOURCE_FORGET, CMD, "V"},
    {"resource_keep", OP_RESOURCE_KEEP, CMD, "V"},
    {"resource_unkeep", OP_RESOURCE_UNKEEP, CMD, "V"},
    {"load_resource", OP_LOAD_RESOURCE, CMD, "V T K:resource"},
    {"preload_texture", OP_PRELOAD_TEXTURE, CMD, "T T"},
    {"grab_picture", OP_GRAB_PICTURE, CMD, "R R N N N N k:switch"},
    {"save_picture", OP_SAVE_PICTURE, CMD, "R T"},
    {"load_text_slot", OP_LOAD_TEXT_SLOT, CMD, "N T K:resource"},
    {"recolour_font", OP_RECOLOUR_FONT, CMD, "R R R N N N"},
    {"build_font", OP_BUILD_FONT, CMD, "R K:switch n n"},
    {"save_font", OP_SAVE_FONT, CMD, "R T"},
    {"copy_object", OP_COPY_OBJECT, CMD, "O O"},
    {"set", OP_SET, CMD, "V N"},
    {"set_scaled_up", OP_SET_SCALED_UP, CMD, "V N"},
    {"set_scaled_down", OP_SET_SCALED_DOWN, CMD, "V N"},
    {"set_next_of_list", OP_SET_NEXT_OF_LIST, CMD, "C X n*"},
    {"add", OP_ADD, CMD, "X N"},
    {"subtract", OP_SUBTRACT, CMD, "X N"},
    {"random", OP_RANDOM, CMD, "X N"},
    {"random_signed", OP_RANDOM_SIGNED, CMD, "X N"},
    {"toggle_console_log", OP_TOGGLE_CONSOLE_LOG, CMD, ""},
    {"set_directory", OP_SET_DIRECTORY, CMD, "T"},
    {"set_movie_directory", OP_SET_MOVIE_DIRECTORY, CMD, "T"},
    {"set_voice_directory", OP_SET_VOICE_DIRECTORY, CMD, "T"},
    {"setting", OP_SETTING, CMD, "T N"},
    {"bind_key", OP_BIND_KEY, CMD, "N N n"},
    {"set_thrust_keys", OP_SET_THRUST_KEYS, CMD, "N N"},
    {"language_0", OP_LANGUAGE_0, CMD, ""},
    {"language_1", OP_LANGUAGE_1, CMD, ""},
    {"language_2", OP_LANGUAGE_2, CMD, ""},

    // ---- Display, palettes, widgets and screens ----
    {"set_display_mode", OP_SET_DISPLAY_MODE, CMD, "R R N N"},
    {"select_display_driver", OP_SELECT_DISPLAY_DRIVER, CMD, ""},
    {"set_palette", OP_SET_PALETTE, CMD, "R"},
    {"build_shade_tables", OP_BUILD_SHADE_TABLES, CMD, "R R"},
    {"set_gamma", OP_SET_GAMMA, CMD, "N"},
    {"set_help_text", OP_SET_HELP_TEXT, CMD, "W N"},
    {"widget_frame", OP_WIDGET_FRAME, CMD, HEAD "N N N N n"},
    {"widget_panel", OP_WIDGET_PANEL, CMD, HEAD "N N N N"},
    {"widget_main_view", OP_WIDGET_MAIN_VIEW, CMD, HEAD "O N N N N"},
    {"widget_view", OP_WIDGET_VIEW, CMD, HEAD "O N N N N"},
    {"widget_movie", OP_WIDGET_MOVIE, CMD, HEAD "R N N N N"},
    {"widget_picture", OP_WIDGET_PICTURE, CMD, HEAD "R N N n n"},
    {"widget_picture_sized", OP_WIDGET_PICTURE_SIZED, CMD, HEAD "R N N n n"},
    {"widget_two_pictures", OP_WIDGET_TWO_PICTURES, CMD, HEAD "R R N N"},
    {"widget_text", OP_WIDGET_TEXT, CMD, HEAD "T N N N N"},
    {"widget_text_resource", OP_WIDGET_TEXT_RESOURCE, CMD, HEAD "R N N N N"},
    {"widget_text_centred", OP_WIDGET_TEXT_CENTRED, CMD, HEAD "T N N N N"},
    {"widget_area", OP_WIDGET_AREA, CMD, HEAD "N N N N"},
    {"widget_gauge", OP_WIDGET_GAUGE, CMD, "K:gauge " HEAD "N N N N"},
    {"widget_system_panel", OP_WIDGET_SYSTEM_PANEL, CMD, HEAD "W T N N"},
    {"widget_object_bars", OP_WIDGET_OBJECT_BARS, CMD, HEAD "N N N N"},
    {"widget_frame_graph", OP_WIDGET_FRAME_GRAPH, CMD, HEAD "N N N N"},
    {"widget_target_panel", OP_WIDGET_TARGET_PANEL, CMD, HEAD "N N N N"},
    {"set_widget_font", OP_SET_WIDGET_FONT, CMD, "R"},
    {"close_widget", OP_CLOSE_WIDGET, CMD, "W N"},
    {"show_banner", OP_SHOW_BANNER, CMD, "T N"},
    {"widget_text_box", OP_WIDGET_TEXT_BOX, CMD, HEAD "R N N N N n"},
    {"widget_screen_panel", OP_WIDGET_SCREEN_PANEL, CMD, "W n"},
    {"clone_screen_widget", OP_CLONE_SCREEN_WIDGET, CMD, "T W W n n"},
    {"select_screen", OP_SELECT_SCREEN, CMD, "T"},
    {"run_screen_setup", OP_RUN_SCREEN_SETUP, CMD, "T"},
    {"switch_screen", OP_SWITCH_SCREEN, CMD, "T"},
    {"shake_and_reswitch", OP_SHAKE_AND_RESWITCH, CMD, "N"},

    // ---- World objects ----
    {"space_init", OP_SPACE_INIT, CMD, ""},
    {"object_to_tail", OP_OBJECT_TO_TAIL, CMD, "O"},
    {"park_object", OP_PARK_OBJECT, CMD, "O K:switch"},
    {"object_to_front", OP_OBJECT_TO_FRONT, CMD, "O"},
    {"create_object", OP_CREATE_OBJECT, CMD, "O D M K:think K:move"},
    {"set_think", OP_SET_THINK, CMD, "O K:think"},
    {"set_routine", OP_SET_ROUTINE, CMD, "O K:routine"},
    {"set_model", OP_SET_MODEL, CMD, "O M"},
    {"create_planet", OP_CREATE_PLANET, CMD, "O T N n k:switch"},
    {"find_object", OP_FIND_OBJECT, CMD, "O T n"},
    {"set_player_craft", OP_SET_PLAYER_CRAFT, CMD, "O"},
    {"set_invulnerable", OP_SET_INVULNERABLE, CMD, "O k:switch"},
    {"set_body_flag_23", OP_SET_BODY_FLAG_800000, CMD, "O k:switch"},
    {"mark_object", OP_MARK_OBJECT, CMD, "V"},
    {"add_part", OP_ADD_PART, CMD, "D D M N N N"},
    {"animate_part", OP_ANIMATE_PART, CMD, "O D N"},
    {"create_follower", OP_CREATE_FOLLOWER, CMD, "O K:follow O N N N"},
    {"make_craft", OP_MAKE_CRAFT, CMD, "O T K:class K:side k:flag"},
    {"make_craft_b", OP_MAKE_CRAFT_B, CMD, "O T K:class K:side k:flag"},
    {"announce_object", OP_ANNOUNCE_OBJECT, CMD, "O"},
    {"name_craft_from_list", OP_NAME_CRAFT_FROM_LIST, CMD, "C O T*"},
    {"create_craft", OP_CREATE_CRAFT, CMD, "O M T K:class K:side N N N n n n k:flag"},
    {"create_waypoint", OP_CREATE_WAYPOINT, CMD, "O T N N N k:switch k:switch"},
    {"set_target_object", OP_SET_TARGET_OBJECT, CMD, "O O"},
    {"create_jump_point", OP_CREATE_JUMP_POINT, CMD, "O T N N N"},
    {"kill_object", OP_KILL_OBJECT, CMD, "O k:switch"},
    {"track_object", OP_TRACK_OBJECT, CMD, "O k:mark*"},
    {"add_roles", OP_ADD_ROLES, CMD, "O k:role*"},
    {"remove_roles", OP_REMOVE_ROLES, CMD, "O k:role*"},
    {"set_side", OP_SET_SIDE, CMD, "O K:side"},

    // ---- Placement, motion, star systems and camera shots ----
    {"absolute_coords", OP_ABSOLUTE_COORDS, CMD, ""},
    {"relative_to", OP_RELATIVE_TO, CMD, "O"},
    {"set_detail_ranges", OP_SET_DETAIL_RANGES, CMD, "N N n"},
    {"place", OP_PLACE, CMD, "V N N n"},
    {"pose_in_frame_of", OP_POSE_IN_FRAME_OF, CMD, "O O"},
    {"place_beside", OP_PLACE_BESIDE, CMD, "O O O N"},
    {"place_intercept", OP_PLACE_INTERCEPT, CMD, "O O O N k:switch"},
    {"formation", OP_FORMATION, CMD, "O O N C"},
    {"place_random", OP_PLACE_RANDOM, CMD, "O N"},
    {"set_velocity", OP_SET_VELOCITY, CMD, "O N N N"},
    {"head_for", OP_HEAD_FOR, CMD, "O O N k:switch"},
    {"set_orientation", OP_SET_ORIENTATION, CMD, "O N N N n n n"},
    {"camera_shot", OP_CAMERA_SHOT, CMD, "O N K:follow N"},
    {"reveal_star", OP_REVEAL_STAR, CMD, "T N #T"},
    {"jump_out_effect", OP_JUMP_OUT_EFFECT, CMD, "O N"},
    {"place_from_list", OP_PLACE_FROM_LIST, CMD, "C O n*"},
    {"place_relative", OP_PLACE_RELATIVE, CMD, "O O N N N n n n k:switch"},
    {"goto_system", OP_GOTO_SYSTEM, CMD, "T T"},
    {"starmap_refresh", OP_STARMAP_REFRESH, CMD, ""},
    {"set_jump_target", OP_SET_JUMP_TARGET, CMD, "N T"},
    {"enable_cockpit_option", OP_ENABLE_COCKPIT_OPTION, CMD, "k:switch"},

    // ---- Flight models, docking, launchers and ship systems ----
    {"toggle_sysview_auto", OP_TOGGLE_SYSVIEW_AUTO, CMD, ""},
    {"set_flight_model", OP_SET_FLIGHT_MODEL, CMD, "O N N N N N N N N"},
    {"set_hull", OP_SET_HULL, CMD, "O N N n"},
    {"add_light", OP_ADD_LIGHT, CMD, "O N N N N N N N N"},
    {"set_engine_trail", OP_SET_ENGINE_TRAIL, CMD, "O K:switch"},
    {"add_attach_point", OP_ADD_ATTACH_POINT, CMD, "O K:akind K:avalue K:switch N N N N N N N"},
    {"set_pilot_state", OP_SET_PILOT_STATE, CMD, "O N"},
    {"mark_on_hud", OP_MARK_ON_HUD, CMD, "O"},
    {"set_skill", OP_SET_SKILL, CMD, "O N"},
    {"set_class_value", OP_SET_CLASS_VALUE, CMD, "K:class N"},
    {"set_side_value", OP_SET_SIDE_VALUE, CMD, "K:side N"},
    {"set_attach_model", OP_SET_ATTACH_MODEL, CMD, "O N ?"},
    {"add_launcher", OP_ADD_LAUNCHER, CMD, "O K:launcher K:lopt K:lopt K:lopt N N N"},
    {"set_launcher_clips", OP_SET_LAUNCHER_CLIPS, CMD, "O N N"},
    {"link_launcher_system", OP_LINK_LAUNCHER_SYSTEM, CMD, "T"},
    {"set_panel_toggle", OP_SET_PANEL_TOGGLE, CMD, "k:switch"},
    {"set_last_launcher_clips", OP_SET_LAST_LAUNCHER_CLIPS, CMD, "N N"},
    {"dock", OP_DOCK, CMD, "O O N N"},
    {"undock", OP_UNDOCK, CMD, "O"},
    {"enable_attach_point", OP_ENABLE_ATTACH_POINT, CMD, "O N K:akind"},
    {"disable_attach_point", OP_DISABLE_ATTACH_POINT, CMD, "O N K:akind"},
    {"link_three", OP_LINK_THREE, CMD, "O O O"},
    {"set_periodic_timer", OP_SET_PERIODIC_TIMER, CMD, "O N N"},
    {"claim_turret_slots", OP_CLAIM_TURRET_SLOTS, CMD, "O N #N"},
    {"damage_system", OP_DAMAGE_SYSTEM, CMD, "T N k:switch"},
    {"set_repair", OP_SET_REPAIR, CMD, "K:switch"},
    {"preset_damage", OP_PRESET_DAMAGE, CMD, "O N n"},

    // ---- Sound, movies, spoken lines and presentation blocks ----
    {"play_sound", OP_PLAY_SOUND, CMD, "R n n n"},
    {"attach_sound", OP_ATTACH_SOUND, CMD, "O R"},
    {"play_movie", OP_PLAY_MOVIE, CMD, "?"},
    {"play_video_file", OP_PLAY_VIDEO_FILE, CMD, "T"},
    {"show_text", OP_SHOW_TEXT, CMD, "T"},
    {"show_clock_text", OP_SHOW_CLOCK_TEXT, CMD, "o n"},
    {"mission_over", OP_MISSION_OVER, CMD, "n"},
    {"say_line", OP_SAY_LINE, CMD, "R o*"},
    {"say_line_b", OP_SAY_LINE_B, CMD, "R o*"},
    {"request_block", OP_REQUEST_BLOCK, CMD, "n"},
    {"block_start", OP_BLOCK_START, CMD, ""},
    {"block_resume", OP_BLOCK_RESUME, CMD, ""},
    {"page", OP_PAGE, CMD, "N"},
    {"page_movie", OP_PAGE_MOVIE, CMD, "R n n"},
    {"page_hold", OP_PAGE_HOLD, CMD, ""},
    {"wait_text", OP_WAIT_TEXT, CMD, ""},
    {"wait_page_movie", OP_WAIT_PAGE_MOVIE, CMD, ""},
    {"block_end", OP_BLOCK_END, CMD, ""},

    // ---- Scene, effects, model edits and vector shapes ----
    {"flip_mesh", OP_FLIP_MESH, CMD, "O"},
    {"fit_radius", OP_FIT_RADIUS, CMD, "V N"},
    {"scale_model", OP_SCALE_MODEL, CMD, "M N"},
    {"scale_model_once", OP_SCALE_MODEL_ONCE, CMD, "M N"},
    {"move_model", OP_MOVE_MODEL, CMD, "M N N N"},
    {"mirror_model", OP_MIRROR_MODEL, CMD, "M N"},
    {"swap_model_yz", OP_SWAP_MODEL_YZ, CMD, "M"},
    {"map_spherical", OP_MAP_SPHERICAL, CMD, "M"},
    {"map_cylindrical", OP_MAP_CYLINDRICAL, CMD, "M"},
    {"map_planar", OP_MAP_PLANAR, CMD, "M"},
    {"set_part_texture", OP_SET_PART_TEXTURE, CMD, "D T"},
    {"set_part_render_value", OP_SET_PART_RENDER_VALUE, CMD, "D N"},
    {"set_part_render_mode", OP_SET_PART_RENDER_MODE, CMD, "D"},
    {"set_backdrop_model", OP_SET_BACKDROP_MODEL, CMD, "M"},
    {"add_emitter", OP_ADD_EMITTER, CMD, "O"},
    {"create_field", OP_CREATE_FIELD, CMD, "n n n n n n n n n n"},
    {"make_trigger_zone", OP_MAKE_TRIGGER_ZONE, CMD, "O"},
    {"make_collector", OP_MAKE_COLLECTOR, CMD, "O"},
    {"guide_grid", OP_GUIDE_GRID, CMD, "O k:switch"},
    {"guide_trail", OP_GUIDE_TRAIL, CMD, "O k:switch"},
    {"guide_axes", OP_GUIDE_AXES, CMD, "O k:switch"},
    {"spin_off", OP_SPIN_OFF, CMD, "O k:switch"},
    {"save_model", OP_SAVE_MODEL, CMD, "M T"},
    {"build_backdrop", OP_BUILD_BACKDROP, CMD, "N K:switch n"},
    {"hit_effect", OP_HIT_EFFECT, CMD, "O N N N N N n"},
    {"flash", OP_FLASH, CMD, "O"},
    {"sprite", OP_SPRITE, CMD, "O N N N N N"},
    {"make_shape", OP_MAKE_SHAPE, CMD, "S P N"},
    {"attach_shape", OP_ATTACH_SHAPE, CMD, "S o"},
    {"fit_shape_view", OP_FIT_SHAPE_VIEW, CMD, "S N N"},
    {"centre_shape", OP_CENTRE_SHAPE, CMD, "S"},
    {"system_shape", OP_SYSTEM_SHAPE, CMD, "N T T n"},
    {"export_points", OP_EXPORT_POINTS, CMD, "T T"},
    {"spawn_effect_object", OP_SPAWN_EFFECT_OBJECT, CMD, "O M N N N N n n"},

    // ---- AI goals, groups, targets and statistics ----
    {"set_class", OP_SET_CLASS, CMD, "O K:class"},
    {"set_goal", OP_SET_GOAL, CMD, "N N O T N N N ? N"},
    {"set_goal_args", OP_SET_GOAL_ARGS, CMD, "N O v v v"},
    {"autopilot", OP_AUTOPILOT, CMD, "T O k:switch"},
    {"select_goal", OP_SELECT_GOAL, CMD, "N O"},
    {"clear_goal", OP_CLEAR_GOAL, CMD, "N O"},
    {"set_target", OP_SET_TARGET, CMD, "O O k:switch"},
    {"set_second_target", OP_SET_SECOND_TARGET, CMD, "O O k:switch"},
    {"ignore_object", OP_IGNORE_OBJECT, CMD, "O"},
    {"forget_object", OP_FORGET_OBJECT, CMD, "O"},
    {"set_group", OP_SET_GROUP, CMD, "N o"},
    {"new_group", OP_NEW_GROUP, CMD, ""},
    {"set_leader", OP_SET_LEADER, CMD, "O"},
    {"leave_group", OP_LEAVE_GROUP, CMD, "O"},
    {"find_leader", OP_FIND_LEADER, CMD, "N O"},
    {"set_patrol_option", OP_SET_PATROL_OPTION, CMD, "k:switch"},
    {"set_blast_flags", OP_SET_BLAST_FLAGS, CMD, "O k:switch k:switch"},
    {"find_by_roles", OP_FIND_BY_ROLES, CMD, "O k:role*"},
    {"find_next_by_roles", OP_FIND_NEXT_BY_ROLES, CMD, "O k:role*"},
    {"stats_query", OP_STATS_QUERY, CMD, "X K:stats ?"},

    // ---- Objectives, triggers, watch list, event hooks and mission values ----
    {"watch", OP_WATCH, CMD, "O"},
    {"unwatch", OP_UNWATCH, CMD, "O"},
    {"set_event_limit", OP_SET_EVENT_LIMIT, CMD, "N"},
    {"set_stage", OP_SET_STAGE, CMD, "N"},
    {"load_objectives", OP_LOAD_OBJECTIVES, CMD, "R"},
    {"set_objective_points", OP_SET_OBJECTIVE_POINTS, CMD, "Y"},
    {"set_objective_time", OP_SET_OBJECTIVE_TIME, CMD, "Y"},
    {"set_objective_state", OP_SET_OBJECTIVE_STATE, CMD, "K:ostate Z"},
    {"set_objective_state_if", OP_SET_OBJECTIVE_STATE_IF, CMD, "Q K:ostate Z"},
    {"set_objective_state_unless", OP_SET_OBJECTIVE_STATE_UNLESS, CMD, "Q K:ostate Z"},
    {"show_objectives", OP_SHOW_OBJECTIVES, CMD, "K:switch Z"},
    {"show_variable", OP_SHOW_VARIABLE, CMD, "N X k:switch"},
    {"hook_routine", OP_HOOK_ROUTINE, CMD, "O K:event K:hook"},
    {"trigger", OP_TRIGGER, CMD, "L Q"},
    {"trigger_once", OP_TRIGGER_ONCE, CMD, "L Q"},
    {"trigger_unless", OP_TRIGGER_UNLESS, CMD, "L Q"},
    {"trigger_once_unless", OP_TRIGGER_ONCE_UNLESS, CMD, "L Q"},
    {"hook_movie", OP_HOOK_MOVIE, CMD, "O K:event R"},
    {"shake_view", OP_SHAKE_VIEW, CMD, "N N n"},
    {"set_briefing", OP_SET_BRIEFING, CMD, "N"},
    {"set_countdown", OP_SET_COUNTDOWN, CMD, "N"},

    // ---- Conditions and joiners ----
    {"near", COND_NEAR, CND, "O O N"},
    {"far", COND_FAR, CND, "O O N"},
    {"altitude_below", COND_ALTITUDE_BELOW, CND, "O N"},
    {"moving_together", COND_MOVING_TOGETHER, CND, "O O N"},
    {"gone", COND_GONE, CND, "O"},
    {"engaging", COND_ENGAGING, CND, "O o"},
    {"in_system", COND_IN_SYSTEM, CND, "N o"},
    {"planet_contacts_above", COND_PLANET_CONTACTS_ABOVE, CND, "N"},
    {"autopilot_mode", COND_AUTOPILOT_MODE, CND, "N"},
    {"target_is", COND_TARGET_IS, CND, "O O"},
    {"stage_is", COND_STAGE_IS, CND, "N"},
    {"docked", COND_DOCKED, CND, "O o"},
    {"not_docked", COND_NOT_DOCKED, CND, "O"},
    {"player_multi_launcher", COND_PLAYER_MULTI_LAUNCHER, CND, ""},
    {"health_above", COND_HEALTH_ABOVE, CND, "O N"},
    {"health_below", COND_HEALTH_BELOW, CND, "O N"},
    {"subsystem_damaged", COND_SUBSYSTEM_DAMAGED, CND, "O N"},
    {"thrust_log_above", COND_THRUST_LOG_ABOVE, CND, "O N"},
    {"lined_up", COND_LINED_UP, CND, "O O k:switch"},
    {"dialogue_done", COND_DIALOGUE_DONE, CND, "o"},
    {"class_count_below", COND_CLASS_COUNT_BELOW, CND, "K:class K:side N"},
    {"role_count_below", COND_ROLE_COUNT_BELOW, CND, "N k:role*"},
    {"group_count_below", COND_GROUP_COUNT_BELOW, CND, "N N"},
    {"side_count_at_most", COND_SIDE_COUNT_AT_MOST, CND, "K:side n"},
    {"respawn_empty", COND_RESPAWN_EMPTY, CND, "O N k:role*"},
    {"alive", COND_ALIVE, CND, "O"},
    {"has_roles", COND_HAS_ROLES, CND, "O k:role*"},
    {"facing_idle", COND_FACING_IDLE, CND, "O O"},
    {"is_contact", COND_IS_CONTACT, CND, "O"},
    {"countdown_over", COND_COUNTDOWN_OVER, CND, ""},
    {"countdown_below", COND_COUNTDOWN_BELOW, CND, "N"},
    {"timer_due", COND_TIMER_DUE, CND, "O"},
    {"class_is", COND_CLASS_IS, CND, "O K:class"},
    {"group_is", COND_GROUP_IS, CND, "O N"},
    {"event_flag", COND_EVENT_FLAG, CND, "O"},
    {"equal", COND_EQUAL, CND, "v v"},
    {"greater", COND_GREATER, CND, "v v"},
    {"drive_engaged", COND_DRIVE_ENGAGED, CND, "O"},
    {"marked", COND_MARKED, CND, "O"},
    {"objective_state", COND_OBJECTIVE_STATE, CND, "K:ostate n"},
    {"remote_control", COND_REMOTE_CONTROL, CND, ""},
    {"launcher_empty", COND_LAUNCHER_EMPTY, CND, "O N"},
    {"and", COND_JOIN_AND, JON, nullptr},
    {"or", COND_JOIN_OR, JON, nullptr},

    // ---- Operand keywords ----
    // Resource kinds (type = code - 1; codes 1 and 14 name no kind and have no text).
    {"iff_palette", 2, OPD, nullptr},
    {"iff_picture", 3, OPD, nullptr},
    {"empty_picture", 4, OPD, nullptr},
    {"pcx_palette", 5, OPD, nullptr},
    {"pcx_picture", 6, OPD, nullptr},
    {"screen_picture", 7, OPD, nullptr},
    {"table64k", 8, OPD, nullptr},
    {"font", 9, OPD, nullptr},
    {"font_image", 10, OPD, nullptr},
    {"sequence_table", 11, OPD, nullptr},
    {"model", 12, OPD, nullptr},
    {"model_alt", 13, OPD, nullptr},
    {"data_file", 15, OPD, nullptr},
    {"lwo_model", 16, OPD, nullptr},
    {"lwo_map", 17, OPD, nullptr},
    {"placeholder", 18, OPD, nullptr},
    {"placeholder_alt", 19, OPD, nullptr},
    {"sound", 20, OPD, nullptr},
    // Widget anchor modes.
    {"top_left", 78, OPD, nullptr},
    {"top_right", 79, OPD, nullptr},
    {"bottom_left", 80, OPD, nullptr},
    {"bottom_right", 81, OPD, nullptr},
    {"anchored", 82, OPD, nullptr},
    {"clipped", 83, OPD, nullptr},
    {"centred", 84, OPD, nullptr},
    // Gauge styles.
    {"gauge_level", 85, OPD, nullptr},
    {"gauge_level_d", 86, OPD, nullptr},
    {"gauge_centred_b", 87, OPD, nullptr},
    {"gauge_centred", 88, OPD, nullptr},
    {"gauge_dial", 89, OPD, nullptr},
    {"gauge_number", 90, OPD, nullptr},
    // Think and move routines of scripted objects; followers and camera routines.
    {"think_0", 151, OPD, nullptr},
    {"think_1", 152, OPD, nullptr},
    {"think_2", 153, OPD, nullptr},
    {"think_3", 154, OPD, nullptr},
    {"think_4", 155, OPD, nullptr},
    {"think_5", 156, OPD, nullptr},
    {"move_0", 158, OPD, nullptr},
    {"move_1", 159, OPD, nullptr},
    {"move_2", 160, OPD, nullptr},
    {"move_3", 161, OPD, nullptr},
    {"move_4", 162, OPD, nullptr},
    {"follow_0", 164, OPD, nullptr},
    {"follow_1", 165, OPD, nullptr},
    {"follow_2", 166, OPD, nullptr},
    {"follow_3", 167, OPD, nullptr},
    {"follow_4", 168, OPD, nullptr},
    {"follow_5", 169, OPD, nullptr},
    // Sides.
    {"side_0", 183, OPD, nullptr},
    {"side_1", 184, OPD, nullptr},
    {"side_2", 185, OPD, nullptr},
    {"side_3", 186, OPD, nullptr},
    {"side_4", 187, OPD, nullptr},
    {"side_5", 188, OPD, nullptr},
    {"side_6", 189, OPD, nullptr},
    {"side_7", 190, OPD, nullptr},
    // Tracking marks.
    {"mark_0", 266, OPD, nullptr},
    {"mark_1", 267, OPD, nullptr},
    {"mark_2", 268, OPD, nullptr},
    {"mark_3", 269, OPD, nullptr},
    {"mark_4", 270, OPD, nullptr},
    {"mark_5", 271, OPD, nullptr},
    {"mark_6", 272, OPD, nullptr},
    // Craft classes.
    {"class_0", 273, OPD, nullptr},
    {"class_1", 274, OPD, nullptr},
    {"class_2", 275, OPD, nullptr},
    {"class_3", 276, OPD, nullptr},
    {"class_4", 277, OPD, nullptr},
    {"class_5", 278, OPD, nullptr},
    {"class_6", 279, OPD, nullptr},
    {"class_7", 280, OPD, nullptr},
    {"class_8", 281, OPD, nullptr},
    {"class_9", 282, OPD, nullptr},
    {"class_10", 283, OPD, nullptr},
    {"class_11", 284, OPD, nullptr},
    {"class_12", 285, OPD, nullptr},
    {"class_13", 286, OPD, nullptr},
    {"class_14", 287, OPD, nullptr},
    {"class_15", 288, OPD, nullptr},
    {"class_16", 289, OPD, nullptr},
    {"class_17", 290, OPD, nullptr},
    {"class_18", 291, OPD, nullptr},
    // Role bits.
    {"role_0", 292, OPD, nullptr},
    {"role_1", 293, OPD, nullptr},
    {"role_2", 294, OPD, nullptr},
    {"role_3", 295, OPD, nullptr},
    {"role_4", 296, OPD, nullptr},
    {"role_5", 297, OPD, nullptr},
    {"role_6", 298, OPD, nullptr},
    {"role_7", 299, OPD, nullptr},
    {"role_8", 300, OPD, nullptr},
    {"role_9", 301, OPD, nullptr},
    {"role_10", 302, OPD, nullptr},
    {"role_11", 303, OPD, nullptr},
    {"role_12", 304, OPD, nullptr},
    {"role_13", 305, OPD, nullptr},
    {"role_14", 306, OPD, nullptr},
    {"role_15", 307, OPD, nullptr},
    {"role_16", 308, OPD, nullptr},
    {"role_17", 309, OPD, nullptr},
    {"role_18", 310, OPD, nullptr},
    {"role_19", 311, OPD, nullptr},
    {"role_20", 312, OPD, nullptr},
    {"role_21", 313, OPD, nullptr},
    {"role_22", 314, OPD, nullptr},
    {"role_23", 315, OPD, nullptr},
    {"role_24", 316, OPD, nullptr},
    {"role_25", 317, OPD, nullptr},
    {"role_26", 318, OPD, nullptr},
    {"role_27", 319, OPD, nullptr},
    {"role_28", 320, OPD, nullptr},
    {"role_29", 321, OPD, nullptr},
    {"role_30", 322, OPD, nullptr},
    // Objective states.
    {"open", 336, OPD, nullptr},
    {"failed", 337, OPD, nullptr},
    {"completed", 338, OPD, nullptr},
    {"state_3", 339, OPD, nullptr},
    // Event-hook keys and routines, extra body flags.
    {"event_0", 340, OPD, nullptr},
    {"event_1", 341, OPD, nullptr},
    {"event_2", 342, OPD, nullptr},
    {"event_3", 343, OPD, nullptr},
    {"event_4", 344, OPD, nullptr},
    {"event_5", 345, OPD, nullptr},
    {"event_6", 346, OPD, nullptr},
    {"event_7", 347, OPD, nullptr},
    {"event_8", 348, OPD, nullptr},
    {"event_9", 349, OPD, nullptr},
    {"event_10", 350, OPD, nullptr},
    {"event_11", 351, OPD, nullptr},
    {"hook_0", 352, OPD, nullptr},
    {"hook_1", 353, OPD, nullptr},
    {"hook_2", 354, OPD, nullptr},
    {"hook_3", 355, OPD, nullptr},
    {"hook_4", 356, OPD, nullptr},
    {"hook_5", 357, OPD, nullptr},
    {"flag_0", 358, OPD, nullptr},
    {"flag_1", 359, OPD, nullptr},
    {"flag_2", 360, OPD, nullptr},
    {"flag_3", 361, OPD, nullptr},
    {"flag_4", 362, OPD, nullptr},
    {"flag_5", 363, OPD, nullptr},
    // Launcher kinds and options.
    {"launch_gun", 364, OPD, nullptr},
    {"launch_gun_heavy", 365, OPD, nullptr},
    {"launch_cannon", 366, OPD, nullptr},
    {"launch_gun_slow", 367, OPD, nullptr},
    {"launch_gun_light", 368, OPD, nullptr},
    {"launch_gun_rapid", 369, OPD, nullptr},
    {"launch_gun_long", 370, OPD, nullptr},
    {"launch_gun_glowing", 371, OPD, nullptr},
    {"launch_missiles", 372, OPD, nullptr},
    {"launch_blast_missile", 373, OPD, nullptr},
    {"launch_decoys", 374, OPD, nullptr},
    {"launch_guided", 375, OPD, nullptr},
    {"launch_fighters", 376, OPD, nullptr},
    {"launch_remote_missile", 377, OPD, nullptr},
    {"launch_remote_probe", 378, OPD, nullptr},
    {"launch_tugs", 379, OPD, nullptr},
    {"launch_torpedo", 380, OPD, nullptr},
    {"launch_unused", 381, OPD, nullptr},
    {"dir_none", 382, OPD, nullptr},
    {"dir_ahead", 383, OPD, nullptr},
    {"dir_ahead_left", 384, OPD, nullptr},
    {"dir_left", 385, OPD, nullptr},
    {"dir_behind_left", 386, OPD, nullptr},
    {"dir_behind", 387, OPD, nullptr},
    {"dir_behind_right", 388, OPD, nullptr},
    {"dir_right", 389, OPD, nullptr},
    {"dir_ahead_right", 390, OPD, nullptr},
    {"dir_all", 391, OPD, nullptr},
    {"cone_half", 392, OPD, nullptr},
    {"cone_pin", 393, OPD, nullptr},
    {"cone_narrow", 394, OPD, nullptr},
    {"cone_above", 395, OPD, nullptr},
    {"cone_below", 396, OPD, nullptr},
    {"cone_tall", 397, OPD, nullptr},
    {"cone_flat", 398, OPD, nullptr},
    {"dir_spare", 399, OPD, nullptr},
    // Attach points: masks and kinds.
    {"any_point", 400, OPD, nullptr},
    {"mask_1", 401, OPD, nullptr},
    {"hand_over", 402, OPD, nullptr},
    {"delete_a", 403, OPD, nullptr},
    {"delete_b", 404, OPD, nullptr},
    {"plain", 405, OPD, nullptr},
    // Switches, the placeholder, statistics modes.
    {"on", 486, OPD, nullptr},
    {"off", 487, OPD, nullptr},
    {"none", KW_NONE, OPD, nullptr},
    {"stats_hit", 490, OPD, nullptr},
    {"stats_killed", 491, OPD, nullptr},
    // Object routines of set_routine, in the order of their table (flow/cmd_objects.cpp).
    {"idle_think", 509, OPD, nullptr},
    {"idle_move", 510, OPD, nullptr},
    {"stamp_time", 511, OPD, nullptr},
    {"reverse_velocity", 512, OPD, nullptr},
    {"turn_and_animate", 513, OPD, nullptr},
    {"box_bounce", 514, OPD, nullptr},
    {"joystick_drive", 515, OPD, nullptr},
    {"swarm_follow", 516, OPD, nullptr},
    {"mouse_drive", 517, OPD, nullptr},
    {"test_vehicle", 518, OPD, nullptr},
    {"button_thrust", 519, OPD, nullptr},
    {"steer_only", 520, OPD, nullptr},
    {nullptr, 0, 0, nullptr},
};

// The minus 1 leaves out the closing null row. Its name is a null pointer, so hashing or comparing
// it would fail; loops up to this count stay on real rows.
const int32_t g_scr_keyword_count = (int32_t)(sizeof g_scr_keywords / sizeof g_scr_keywords[0]) - 1;

namespace {
// The power of two lets build and scr_find_keyword pick a chain with a mask, hash & 1023, in place
// of a division. A size above the number of rows only keeps the chains short; lookups would still
// be right with longer ones.
constexpr int32_t HASH_SIZE = 1024;  // power of two, above the number of keywords
// Room for the operands of all shapes together, not for one command. A repeated operand such as
// "k:role*" takes one entry. When new rows fill the pool, parse_shape returns false and the row is
// reported as a shape that does not parse, so this number is the thing to check when a shape looks
// correct.
constexpr int32_t OPERAND_POOL = 1400;

// Row index of the first keyword in each chain, -1 for an empty one. With s_hash_next it forms
// linked lists made of indexes, so nothing is allocated.
int16_t s_hash_head[HASH_SIZE];
// Row index of the next keyword in the same chain, -1 at the end. It is sized from the table with
// its null row, so it grows along with the table and has one slot more than build fills.
int16_t s_hash_next[sizeof g_scr_keywords / sizeof g_scr_keywords[0]];
// The shift by one lets the zero the array starts with mean "no keyword", so it needs no filling
// loop. Row 0, "goto", is stored as 1, and scr_keyword_by_code takes the 1 off again.
int16_t s_by_code[SCR_CODE_LIMIT];  // keyword index + 1, 0 for none
// The parsed operands of all rows, one row's run after the other in table order. The pointers that
// scr_keyword_operands returns lead straight into this array, so they stay valid for the whole
// process and belong to no caller.
ScrOperand s_operands[OPERAND_POOL];
// Where each row's run begins in s_operands. An int16_t is enough as long as the pool stays below
// 32768 entries.
int16_t s_first_operand[sizeof g_scr_keywords / sizeof g_scr_keywords[0]];
// Length of each row's run. For example, "widget_gauge" has 8: one for "K:gauge", three from HEAD
// and four numbers. The byte limits a single shape to 255 operands.
uint8_t s_operand_count[sizeof g_scr_keywords / sizeof g_scr_keywords[0]];
// Set once the indexes have been started, whether or not every shape parsed, so that the work is
// done a single time. It is a plain flag without a lock: the first call must have finished before
// another thread looks anything up.
bool s_ready;
// False when at least one shape failed to parse. Lookups ignore it; only scr_keywords_init hands
// it out.
bool s_ok;

// FNV-1a in 32 bits: xor the byte in first, then multiply, with the standard start value and
// prime. The product wraps modulo 2^32, which is well defined for uint32_t. build and
// scr_find_keyword must use the same function and mask, or words would be sought in the wrong
// chain. The word must not be null.
uint32_t hash_word(const char* w) {
  uint32_t h = 2166136261u;
  // The cast keeps bytes from 128 up positive. A signed char would be sign-extended and change the
  // upper bits of the hash, making it depend on the platform's char type.
  for (; *w; w++) h = (h ^ (uint8_t)*w) * 16777619u;
  return h;
}

// Parses one shape; false when a token is not understood.
bool parse_shape(const char* shape, int32_t* used) {
  // A token is an optional '#', one letter, a ":range" after K or k, and an optional '*', closed
  // by a blank or the end of the shape. Take "O k:role*": the first token becomes a name of type
  // 'O', the second an optional keyword with the role range and repeat set, and *used goes up by
  // 2. *used is the shared fill level of s_operands, so operands land directly behind those of the
  // previous row.
  const char* p = shape;
  while (*p) {
    while (*p == ' ') p++;
    // Blanks may also end a shape. Without this test the NUL after them would be taken for a token
    // letter and the shape refused.
    if (!*p) break;
    // Checked before each token, so the store at the end of the loop cannot run past the pool.
    if (*used >= OPERAND_POOL) return false;
    // Value-initialised so that the fields a token does not mention stay zero: no type letter, no
    // range, not counted and not repeated.
    ScrOperand op{};
    // The '#' comes before the letter, as in the "#T" of "reveal_star", and only sets a flag; the
    // letter behind it is parsed like any other.
    if (*p == '#') {
      op.counted = 1;
      p++;
    }
    char c = *p++;
    switch (c) {
      case 'N': op.kind = SCR_OPD_NUMBER; break;
      case 'n': op.kind = SCR_OPD_OPT_NUMBER; break;
      case 'C': op.kind = SCR_OPD_COUNTER; break;
      // These letters all give the same operand kind and differ only in the letter kept in
      // op.type. A new letter of this sort needs a case here, while a letter with its own meaning
      // needs its own kind.
      case 'V':
      case 'O':
      case 'R':
      case 'W':
      case 'M':
      case 'D':
      case 'P':
      case 'S':
      case 'X':
        op.kind = SCR_OPD_NAME;
        op.type = c;
        break;
      // Unlike the capital name letters, 'o' leaves op.type at zero, so an optional name does not
      // say which type it expects.
      case 'o': op.kind = SCR_OPD_OPT_NAME; break;
      case 'L': op.kind = SCR_OPD_LABEL; break;
      case 'T': op.kind = SCR_OPD_TEXT; break;
      case 'v': op.kind = SCR_OPD_VALUE; break;
      case 'Q': op.kind = SCR_OPD_CONDITION; break;
      case '?': op.kind = SCR_OPD_ANY; break;
      case '@': op.kind = SCR_OPD_REST; break;
      case 'Z': op.kind = SCR_OPD_ZERO_LIST; break;
      case 'Y': op.kind = SCR_OPD_ZERO_PAIRS; break;
      case 'K':
      case 'k': {
        // The capital marks a keyword that must be there, the small letter one that may be left
        // out. Everything after the letter is parsed alike for both.
        op.kind = c == 'K' ? SCR_OPD_KEYWORD : SCR_OPD_OPT_KEYWORD;
        // A K or k without its ":range" is refused. If the shape ends here, p has moved past the
        // NUL, but the return comes before it is read again.
        if (*p++ != ':') return false;
        char name[16];
        size_t n = 0;
        while (*p && *p != ' ' && *p != '*' && n + 1 < sizeof name) name[n++] = *p++;
        // The loop above leaves one byte free for this NUL, so a range name can have at most 15
        // characters. It stops at a blank, at '*' or at the end, which is how "k:mark*" gives the
        // name "mark" and leaves the star for the repeat test below.
        name[n] = 0;
        // This lookup runs in the middle of build. It works there because scr_keyword_range_named
        // reads only the constant range table and none of the indexes being filled.
        op.range = scr_keyword_range_named(name);
        if (!op.range) return false;
        break;
      }
      // An unknown letter fails the whole shape, so that a typing error in the table is reported
      // at start-up instead of passing as some other operand.
      default: return false;
    }
    // The star belongs to the token directly before it and follows the range name, if there is
    // one: "n*" and "k:role*" are right, "n *" is refused because the star would then start a
    // token of its own.
    if (*p == '*') {
      op.repeat = 1;
      p++;
    }
    // Tokens must be set apart by blanks, so "NN" is refused at its second letter. This also
    // catches a missing blank where a shape is pasted together from HEAD and further letters.
    if (*p && *p != ' ') return false;
    // Stored only once the whole token has been accepted, so a bad token leaves nothing behind.
    // The good tokens before it in the same shape do stay in the pool.
    s_operands[(*used)++] = op;
  }
  return true;
}

// One pass over the table fills the hash chains, the code index and the operand runs together. A
// bad shape does not stop it: the row is reported, s_ok turns false and the pass goes on, so a
// single start shows every bad row and the lookups by text and code work for all of them.
void build() {
  s_ready = true;
  s_ok = true;
  // The heads need -1 because 0 is a real row. Left at their starting zero, all empty chains would
  // lead to "goto".
  for (int16_t& h : s_hash_head) h = -1;
  int32_t used = 0;
  for (int32_t i = 0; i < g_scr_keyword_count; i++) {
    // Rows with a null shape, such as joiners and operand keywords, go through the same steps, so
    // they too can be found by text and by code.
    const ScrKeyword& k = g_scr_keywords[i];
    // Appended at the chain's end, so that the first entry of a text would win.
    uint32_t b = hash_word(k.name) & (HASH_SIZE - 1);
    // Ends the chain at the new row before it is linked in. The array starts as zeros, and a zero
    // here would send the walk back to row 0.
    s_hash_next[i] = -1;
    if (s_hash_head[b] < 0) {
      s_hash_head[b] = (int16_t)i;
    } else {
      // Walks to the last row of the chain. The cost is small, since the chains are short and the
      // table is built once.
      int16_t j = s_hash_head[b];
      while (s_hash_next[j] >= 0) j = s_hash_next[j];
      s_hash_next[j] = (int16_t)i;
    }
    // The range test protects the array, and the test for zero lets the first row with a code keep
    // it. A later row that reuses the code is still found by its text, but scr_keyword_by_code
    // returns the earlier one.
    if (k.code > 0 && k.code < SCR_CODE_LIMIT && s_by_code[k.code] == 0) s_by_code[k.code] = (int16_t)(i + 1);
    // Taken before parsing, so it is the start of this row's run. The first rows show it: "goto"
    // starts at 0 with one operand, "goto_if_equal" at 1 with three, and "goto_if_not_equal" at 4.
    s_first_operand[i] = (int16_t)used;
    if (k.shape && !parse_shape(k.shape, &used)) {
      char msg[128];
      snprintf(msg, sizeof msg, "script keywords: the operand shape of \"%s\" does not parse", k.name);
      dbg_out(msg);
      s_ok = false;
    }
    // Counted from the fill level, which makes it 0 for null and empty shapes. After a failed
    // parse it covers the operands read before the bad token.
    s_operand_count[i] = (uint8_t)(used - s_first_operand[i]);
  }
}
}  // namespace

// Calling this is optional for the lookups, which build the indexes themselves on first use, but
// it is the way to learn that a shape did not parse. Later calls do no work and return the stored
// result.
bool scr_keywords_init() {
  if (!s_ready) build();
  return s_ok;
}

// Returns the keyword's code, or 0 when the text is unknown; build indexes only codes above 0, so
// 0 is free to mean that. The match is exact, including upper and lower case. The code alone does
// not say whether the word is a command or an operand keyword; scr_keyword_by_code gives the row
// with its class.
int32_t scr_find_keyword(const char* word) {
  if (!s_ready) build();
  for (int16_t i = s_hash_head[hash_word(word) & (HASH_SIZE - 1)]; i >= 0; i = s_hash_next[i]) {
    // The comparison is needed even in a chain of one row, because different texts can share the
    // same low ten bits of the hash.
    if (strcmp(g_scr_keywords[i].name, word) == 0) return g_scr_keywords[i].code;
  }
  return 0;
}

// Any int32_t may be passed: zero, negative, too large and unassigned codes all give null. The
// result points into the constant table and is not to be freed.
const ScrKeyword* scr_keyword_by_code(int32_t code) {
  if (!s_ready) build();
  // The range tests come first, since the last test indexes the array with the code.
  if (code <= 0 || code >= SCR_CODE_LIMIT || s_by_code[code] == 0) return nullptr;
  return &g_scr_keywords[s_by_code[code] - 1];
}

// The keyword must be a pointer into g_scr_keywords, as scr_keyword_by_code returns it, because
// its row number is found by pointer subtraction; a copy of a row would not do. count must not be
// null, as it is written on both paths.
const ScrOperand* scr_keyword_operands(const ScrKeyword* keyword, int32_t* count) {
  if (!s_ready) build();
  int32_t i = (int32_t)(keyword - g_scr_keywords);
  // Catches the closing null row and anything beyond it. Null comes back only from here.
  if (i < 0 || i >= g_scr_keyword_count) {
    *count = 0;
    return nullptr;
  }
  *count = s_operand_count[i];
  // A keyword without operands also gets a pointer that is not null, so callers have to go by the
  // count. For "return" the count is 0 and the pointer shows where the next row's operands begin.
  return &s_operands[s_first_operand[i]];
}

// Needs no index, so it can be used before scr_keywords_init. It tells only that the code lies
// within a range; a gap inside the range still gets that range, even though no keyword has the
// code.
const ScrKeywordRangeInfo* scr_keyword_range_of(int32_t code) {
  for (const ScrKeywordRangeInfo* r = g_scr_keyword_ranges; r->name; r++) {
    if (code >= r->first && code <= r->last) return r;
  }
  return nullptr;
}

// Must not call build or any lookup that depends on it: parse_shape calls this while the indexes
// are half filled. The name is the short first field of the table, such as "role", not the wording
// meant for messages.
const ScrKeywordRangeInfo* scr_keyword_range_named(const char* name) {
  for (const ScrKeywordRangeInfo* r = g_scr_keyword_ranges; r->name; r++) {
    if (strcmp(r->name, name) == 0) return r;
  }
  return nullptr;
}

// Writes the description of an expected keyword for a message. The wording comes from the range
// that holds lo; hi is not checked against that range. Small ranges are listed by name, large ones
// get a single example. Codes 183 to 190 list side_0 to side_7, while the 31 codes from 292 to 322
// give only "role_0" as the example. For any size above 0 the text is cut to fit and ends with a
// NUL.
void scr_keyword_range_wanted(int32_t lo, int32_t hi, char* out, size_t size) {
  constexpr int32_t LISTED_MAX = 24;  // ranges up to this size are listed whole
  // snprintf could not even place its NUL in a buffer of size 0, so out is left untouched here.
  if (!out || size == 0) return;
  const ScrKeywordRangeInfo* r = scr_keyword_range_of(lo);
  const char* what = r ? r->what : "fitting";
  const ScrKeyword* first = nullptr;
  // Skips codes without a keyword, so the example is a word that can really be typed: from code 1
  // on it finds "iff_palette", code 2. It stays null when the whole span is empty, and the long
  // form then prints "?".
  for (int32_t code = lo; code <= hi && !first; code++) first = scr_keyword_by_code(code);
  // The span of codes is measured, not the number of keywords in it, so gaps count too. The 19
  // craft classes, 273 to 291, are still listed whole.
  if (hi - lo + 1 > LISTED_MAX) {
    snprintf(out, size, "a %s keyword (such as \"%s\")", what, first ? first->name : "?");
    return;
  }
  // snprintf returns the length the full text would have had, so n can end up beyond size. With
  // size 16 and the wording "side", n becomes 22 while the buffer holds 15 characters and the NUL.
  size_t n = (size_t)snprintf(out, size, "a %s keyword (one of", what);
  const char* sep = " ";
  // The test of n against size has to come before each append: once the text is cut, size - n
  // would wrap to a huge unsigned number and out + n would point outside the buffer.
  for (int32_t code = lo; code <= hi && n < size; code++) {
    const ScrKeyword* k = scr_keyword_by_code(code);
    if (!k) continue;
    n += (size_t)snprintf(out + n, size - n, "%s%s", sep, k->name);
    // Changed only after a name has been written, so a gap at the start of the range does not put
    // a comma before the first name.
    sep = ", ";
  }
  // A list that was cut short goes without its closing bracket, for the same reason the loop
  // stops: there is no room left behind n.
  if (n < size) snprintf(out + n, size - n, ")");
}
