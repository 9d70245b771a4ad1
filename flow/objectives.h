// Mission objectives and the debriefing page.
//
// Objectives text: one objective a line (CR LF or LF), at most 15 lines of at most 254
// characters. A line may begin with an id and a separator (':' or '|'): "3:Reach the
// station". A line without one, or whose part before the separator is no whole number
// of at least 1, is its own text and gets the next free id. Ids are given from 1; after
// an explicit id of at least the next free id, the next free id is that id plus one.
// Longer lines are cut and lines past the fifteenth left out, each named once with the
// file and line.
//
// The world step counts the current objective's time down in g_objective_idle_timer
// (world/step.h), which is this module's objective timer.
#pragma once

#include <cstdint>

struct Widget;

constexpr int32_t GOAL_MAX = 15;
constexpr int32_t GOAL_TEXT_MAX = 254;
constexpr int32_t GOAL_DEFAULT_POINTS = 100;
constexpr int32_t GOAL_KINDS = 18;
constexpr int32_t GOAL_BLINK_TICKS = 35;
constexpr double GOAL_RATIO_FACTOR = 100.0;  // hit ratios are shown in percent

enum GoalState : int16_t {
  GOAL_STATE_OPEN = 0,
  GOAL_STATE_FAILED = 1,
  GOAL_STATE_COMPLETED = 2,
  GOAL_STATE_3 = 3,
};

struct Objective {
  char text[GOAL_TEXT_MAX + 1];  // "" when the entry holds none
  uint8_t shown;                 // 255 when loaded
  int32_t id;
  int32_t points;
  int16_t state;       // GoalState
  int32_t time_limit;  // ticks
};

extern Objective g_objectives[GOAL_MAX];
extern int16_t g_objective_count;
extern int16_t g_current_objective;  // -1 when none
extern uint8_t g_objectives_untouched;
extern uint8_t g_goal_blink;

// The mission statistics the debriefing shows (the combat code's counters).
struct MissionStats {
  int32_t enemy_kills[GOAL_KINDS], enemy_points[GOAL_KINDS];
  int32_t friendly_kills[GOAL_KINDS], friendly_points[GOAL_KINDS];
  int32_t shots[2], hits[2];
};
// The kills and points by class and the shots and hits (guns first) of the mission so far.
void mission_stats(MissionStats* out);
extern const char* const k_goal_kind_names[GOAL_KINDS];
extern const char* const k_goal_state_words[3];

void goal_clear();
// Loads the objectives from a text (file_name for messages); false when there is no text.
bool goal_load(const char* text, const char* file_name);
void goal_set_state(int32_t index, int32_t state);
// Every shown objective still open becomes failed (a mission that ends lost).
void goal_fail_open();
bool goal_has_state(int32_t index, int32_t state);
void goal_show(int32_t index, uint8_t shown);
void goal_set_points(int32_t index, int32_t points);
void goal_set_time(int32_t index, int32_t seconds);
// The index of the first objective with that id; -1 when none has it (so that a wrong id
// changes nothing).
int32_t goal_find(int32_t id);
void goal_pick_current();
void goal_announce_current();
void goal_panel_draw(Widget* widget);
void debrief_draw(Widget* widget);
// A text-table slot's text with its one "%s" replaced by the argument ("%%" gives '%',
// other '%' are kept as they are): loaded texts are never used as printf formats.
void goal_format(char* out, int32_t size, const char* format, const char* argument);
// The text of a text-table slot, or the built-in text when the slot is empty.
const char* goal_text_slot(int32_t slot);
// Fills the hooks of the script and the world that reach the objectives.
void goal_register_hooks();
void goal_register_commands();
