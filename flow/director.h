// The action director: takes the main camera for a few seconds when something worth
// watching happens to the player's craft (a shot, a launch, a kill, a docking, a jump: the
// caller names the event by number), shows it from a random outside view and hands the
// camera back. Its automatic mode (-director) keeps it running and cycles through the
// piloted craft of the player's system that the scanner shows.
#pragma once

#include <cstdint>

#include "world/obj.h"

// One event of the table: the camera mode the main camera thinks with, the priority, the
// kind (0 ignored, 2 a view that holds while the player's craft is flown by the
// autopilot, anything else an ordinary shot) and the duration in ticks.
struct DirectorEvent {
  ObjFn mode;
  int32_t priority;
  int32_t kind;
  int32_t duration;
};
constexpr int32_t DIRECTOR_EVENTS = 13;
constexpr int32_t DIRECTOR_KIND_IGNORED = 0;
constexpr int32_t DIRECTOR_KIND_SUSTAINED = 2;
constexpr int16_t DIRECTOR_EVENT_AUTO_PICK = 5;  // the automatic mode's trigger
constexpr int16_t DIRECTOR_EVENT_AUTO = 7;       // the event it shows
constexpr int16_t DIRECTOR_EVENT_SHOT = 12;      // a script's camera shot: accepted whatever came before
constexpr int32_t DIRECTOR_AUTO_BASE = 400, DIRECTOR_AUTO_SPREAD = 250, DIRECTOR_AUTO_SLACK = 100;
// The length of a destruction's shot, which the end of a mission's view takes too.
constexpr int32_t DIRECTOR_DESTRUCTION_TICKS = 400;
extern const DirectorEvent g_director_events[DIRECTOR_EVENTS];

// The director's fixed settings: events are accepted at all (the options screen's
// "Action camera" choice sets it; off by default), and the ticks that must pass before an
// event of the same or a lower priority replaces the one shown.
extern uint8_t g_director_enabled;
extern int32_t g_director_min_interval;
// Its state. The director owns the camera while g_director_shot is set (the world's
// flag: no slow motion, no collision impacts on the player's craft meanwhile).
extern uint8_t g_director_locked;  // no new events (a script's camera shot holds it)
extern int16_t g_director_event;
extern WorldObject* g_director_subject;
extern WorldObject* g_director_other;
extern int32_t g_director_last_start;  // game time of the shown event's start
extern int32_t g_director_remaining;   // ticks
extern int32_t g_director_auto_interval;
// A script's camera shot: its camera routine and its length in ticks.
extern ObjFn g_camera_shot_routine;
extern int32_t g_camera_shot_ticks;

void director_trigger(WorldObject* subject, WorldObject* other, int16_t event);
void director_update();  // once a world step
// The camera code's clear: the remaining time, and with second_flag the lock too.
void director_clear(bool second_flag);
// The director has the camera: its shot runs, or the director view is held.
bool director_owns_view();
// The end of a mission (the script's mission_over, after it has put up the free view): the
// director shows the player's craft from outside as at a destruction, when it is on, and
// the director view is held (its time does not run out, the screen keys stay off) until
// director_end_mission_view: the mission's end keeps the time it is shown for.
void director_show_mission_end();
// The mission-end view gives way to the debriefing: the held view is let go and the
// director's shot ends.
void director_end_mission_view();
void director_reset();  // a level's start: inactive, nothing shown
// Fills the world's, the scene's, the widgets', the HUD's and the game frame's entries.
void director_register_hooks();
