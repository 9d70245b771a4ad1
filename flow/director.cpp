// The action director (flow/director.h).
#include "flow/director.h"

#include "app/app.h"
#include "cockpit/hud.h"
#include "cockpit/player.h"
#include "combat/contacts.h"
#include "flow/game.h"
#include "flow/switches.h"
#include "gfx/random.h"
#include "math/mat4.h"
#include "scene/cam.h"
#include "scene/scene.h"
#include "script/hooks.h"
#include "script/scr.h"
#include "ui/widget.h"
#include "world/hooks.h"
#include "world/step.h"

// The events by number, as the callers name them: 0 a craft couples (or announces its
// docking), 1 a release from a tow or a dock, 3 a gun shot, 4 a missile launch, 5 a
// destruction (and the automatic mode's trigger), 6 a change of goal, 7 the automatic
// mode's view, 8 and 9 the drive engaged and disengaged, 10 and 11 a jump's departure and
// arrival (a trip through a gate, an announced arrival), 12 a script's camera shot (its
// routine and length are the shot's own). Changes of goal are not shown; a gun shot is
// shown briefly (in a fight every shot sets the time left anew, so the camera stays out
// while the fighting goes on).
const DirectorEvent g_director_events[DIRECTOR_EVENTS] = {
    {cam_look_at, 3, 1, 400},                       // 0 coupling
    {cam_orbit, 3, 1, 400},                         // 1 release
    {cam_chase, 0, 0, 0},                           // 2 (no caller)
    {cam_chase, 1, 1, 100},                         // 3 gun shot
    {cam_fly_behind, 2, 1, 300},                    // 4 missile launch
    {cam_orbit, 4, 1, DIRECTOR_DESTRUCTION_TICKS},  // 5 destruction
    {cam_chase, 0, 0, 0},                           // 6 change of goal
    {cam_offset_view, 0, 1, 600},                   // 7 the automatic mode
    {cam_fly_smooth, 2, 2, 800},                    // 8 drive engaged: held while the autopilot flies
    {cam_chase, 1, 1, 200},                         // 9 drive disengaged
    {cam_look_at, 5, 1, 300},                       // 10 jump departure
    {cam_orbit, 5, 1, 400},                         // 11 jump arrival
    {cam_chase, 9, 1, 0},                           // 12 camera shot
};

uint8_t g_director_enabled = 0;
int32_t g_director_min_interval = 300;
uint8_t g_director_locked;
int16_t g_director_event;
WorldObject* g_director_subject;
WorldObject* g_director_other;
int32_t g_director_last_start;
int32_t g_director_remaining;
int32_t g_director_auto_interval;
ObjFn g_camera_shot_routine;
int32_t g_camera_shot_ticks;

namespace {

bool flight_screen_up() { return g_flight_screen_state != 0; }

const DirectorEvent& event_of(int16_t e) { return g_director_events[e]; }
ObjFn mode_of(int16_t e) {
  return e == DIRECTOR_EVENT_SHOT && g_camera_shot_routine ? g_camera_shot_routine : event_of(e).mode;
}
int32_t duration_of(int16_t e) { return e == DIRECTOR_EVENT_SHOT ? g_camera_shot_ticks : event_of(e).duration; }

bool alive(const WorldObject* o) { return o && (o->flags & OBJ_IN_USE) && o->body; }

// The camera goes to a random outside view of the subject (the followed object is the
// subject while the director hands it to the camera).
void random_view() {
  g_free_camera_subject = g_director_subject;
  g_free_camera_target = g_director_other;
  camera_random_external();
}

void end_shot() {
  camera_restore_mode();
  camera_outside_view();
  g_director_shot = 0;
  g_director_locked = 0;
  g_director_remaining = 0;
}

bool is_contact(const WorldObject* o) {
  for (const ContactEntry& c : g_contacts)
    if ((c.flags & CONTACT_IN_USE) && c.object == o) return true;
  return false;
}

// The automatic mode's next craft: after the current subject round the world list, the
// first with a pilot in the player's system that is the player's craft or a contact.
WorldObject* next_auto_subject() {
  WorldObject* head = &g_world_objects;
  WorldObject* from = alive(g_director_subject) ? g_director_subject : head->next;
  if (!from || from == head) return nullptr;
  int32_t count = 0;
  for (WorldObject* o = head->next; o && o != head; o = o->next) count++;
  WorldObject* o = from;
  for (int32_t steps = 0; steps < count; steps++) {
    o = o->next;
    if (o == head) o = head->next;
    if (!o || o == head) return nullptr;
    if (o->body && o->body->pilot && g_player_craft && o->system == g_player_craft->system &&
        (o == g_player_craft || is_contact(o)))
      return o;
    if (o == from) break;
  }
  return nullptr;
}

}  // namespace

void director_trigger(WorldObject* subject, WorldObject* other, int16_t e) {
  if (e < 0 || e >= DIRECTOR_EVENTS) return;
  // 1. Only an event of the player's craft starts the director.
  if (!g_director_shot) {
    if (!g_director_enabled || !subject || subject != g_player_craft || event_of(e).kind == DIRECTOR_KIND_IGNORED)
      return;
    if (!flight_screen_up()) flight_return_to_cockpit(nullptr);
    camera_save_mode();
    camera_inside_view();
    g_director_shot = 255;
    g_director_remaining = 0;
    g_director_last_start = g_time_ticks - g_director_min_interval - 1;
  }
  // 2, 3. A sustained view of the player's craft holds; a lock refuses.
  if (g_director_remaining > 0 && g_director_subject == g_player_craft &&
      event_of(g_director_event).kind == DIRECTOR_KIND_SUSTAINED)
    return;
  if (g_director_locked) return;
  // 4, 5.
  g_director_remaining = duration_of(e);
  if (e != DIRECTOR_EVENT_SHOT && event_of(e).priority <= event_of(g_director_event).priority &&
      g_time_ticks - g_director_last_start < g_director_min_interval)
    return;
  // 6. Accepted.
  g_director_last_start = g_time_ticks;
  g_director_subject = subject;
  g_director_other = other;
  g_director_event = e;
  if (g_main_camera) g_main_camera->think_fn = mode_of(e);
  random_view();
  g_free_look = 255;
  mat4_rotate_y((float)(sw_rand() % 360), &g_view_matrix);
  mat4_rotate_x((float)(sw_rand() % 180 - 90), &g_view_matrix);
  if (g_main_camera && g_main_camera->think_fn == cam_free_move && g_main_camera->body && alive(subject))
    g_main_camera->body->velocity = subject->body->velocity;
  g_star_history_reset = 255;
  g_full_depth_clear = 255;
}

void director_update() {
  if (!flight_screen_up()) return;
  if (g_opt_director && !g_director_shot && !g_scr_block_request && !g_msgbox_open) {
    camera_inside_view();
    g_director_shot = 255;
  }
  if (!g_director_shot) return;
  if (g_director_remaining > 0) {
    if (event_of(g_director_event).kind == DIRECTOR_KIND_SUSTAINED && g_player_craft && g_player_craft->body &&
        (g_player_craft->body->flags & BODY_AUTOPILOT)) {
      g_director_remaining -= g_frame_ticks;
      if (g_director_remaining <= 0) {
        g_director_remaining = duration_of(g_director_event);
        random_view();
      }
      return;
    }
    if (!g_director_view) {
      g_director_remaining -= g_frame_ticks;
      if (g_director_remaining <= 0) {
        end_shot();
        return;
      }
    }
  }
  // 5, 6.
  if ((g_director_subject == g_player_craft && event_of(g_director_event).kind == DIRECTOR_KIND_SUSTAINED) ||
      g_director_locked)
    return;
  if (g_director_remaining > 0 && g_time_ticks - g_director_last_start <= g_director_auto_interval) return;
  // 7. The automatic pick.
  if (!g_opt_director) return;
  WorldObject* o = next_auto_subject();
  if (!o) return;
  director_trigger(o, nullptr, DIRECTOR_EVENT_AUTO_PICK);
  g_director_event = DIRECTOR_EVENT_AUTO;
  if (g_main_camera) g_main_camera->think_fn = cam_offset_view;
  g_director_auto_interval = DIRECTOR_AUTO_BASE + sw_rand() % DIRECTOR_AUTO_SPREAD;
  if (g_director_remaining < g_director_auto_interval + DIRECTOR_AUTO_SLACK)
    g_director_remaining = g_director_auto_interval + DIRECTOR_AUTO_SLACK;
}

void director_clear(bool second_flag) {
  g_director_remaining = 0;
  if (second_flag) g_director_locked = 0;
}

// Its shot, or a view held for it (a mission's end, the end key's view), which holds the
// camera with the action camera off too: the HUD draws no symbols over either.
bool director_owns_view() { return g_director_shot != 0 || g_director_view != 0; }

void director_show_mission_end() {
  // The automatic mode between two of its shots takes the camera as it does for its own;
  // the end shot is taken however lately the shot shown began.
  if (g_opt_director && !g_director_shot) {
    camera_inside_view();
    g_director_shot = 255;
  }
  g_director_last_start = g_time_ticks - g_director_min_interval - 1;
  director_trigger(g_player_craft, nullptr, DIRECTOR_KIND_DESTRUCTION);
  // The craft flies on at its mission's end, where a destroyed one stays where it broke
  // up: the shot follows it from the outside view it was given, as the automatic mode's
  // shots do.
  if (g_director_shot && g_director_subject == g_player_craft && g_director_event == DIRECTOR_KIND_DESTRUCTION &&
      g_main_camera)
    g_main_camera->think_fn = cam_offset_view;
  // The end shot holds till the debriefing: no event and no automatic pick cuts away.
  if (g_director_shot) g_director_locked = 255;
  g_director_view = 255;
}

void director_end_mission_view() {
  g_director_view = 0;
  g_director_shot = g_director_locked = 0;
  g_director_remaining = 0;
}

void director_reset() {
  g_director_shot = g_director_locked = 0;
  g_director_event = 0;
  g_director_subject = g_director_other = nullptr;
  g_director_last_start = g_director_remaining = g_director_auto_interval = 0;
  g_camera_shot_routine = nullptr;
  g_camera_shot_ticks = 0;
}

void director_register_hooks() {
  g_world_hooks.director_trigger = director_trigger;
  g_world_hooks.director_update = director_update;
  g_scene_hooks.director_trigger = director_trigger;
  g_scene_hooks.director_clear = director_clear;
  g_ui_hooks.event_camera_running = director_owns_view;
  g_hud_hooks.director_owns_view = director_owns_view;
}
