// The world step, its passes and the floating origin.
#include "world/step.h"
#include "world/coll.h"

#include <cmath>

#include "app/app.h"
#include "app/dbg.h"
#include "app/prof.h"
#include "audio/sound.h"
#include "gfx/random.h"
#include "script/hooks.h"
#include "script/sym.h"
#include "script/triggers.h"
#include "world/handler.h"
#include "world/hooks.h"
#include "world/msg.h"
#include "world/flight.h"
#include "world/obj.h"
#include "world/part.h"
#include "world/shipsys.h"
#include "world/tracked.h"
#include "world/tuning.h"

// The state the step and its passes share: world_step runs the counters down, and the passes read
// the switches when they reach them, so a switch set by a hook or a think function takes effect
// later in the same step. Only g_scene_unbuilt starts set, which keeps the collision, message and
// early think passes off until other code clears it.
uint8_t g_cheat_keys;
uint8_t g_world_hold;
uint8_t g_tbox_shown;
uint8_t g_scene_unbuilt = 255;
uint8_t g_director_shot;
uint8_t g_world_list_changed;
int32_t g_world_object_count;
uint8_t g_mission_cycle;
int32_t g_mission_countdown;
int32_t g_script_timer;
int32_t g_objective_idle_timer;
uint8_t g_named_routine_due;
uint8_t g_blast_marker;
int32_t g_follow_marker;
int32_t g_beep_countdown;
WorldObject* g_threat_objects[WORLD_THREATS];
float g_threat_distances[WORLD_THREATS];

namespace {

const char* const k_prof_think = "world think";
const char* const k_prof_move = "world move";
const char* const k_prof_collide = "world collide";
const char* const k_prof_contacts = "world contacts";
const char* const k_prof_late = "world late";

template <typename Fn>
void call(Fn fn) {
  if (fn) fn();
}

// world_place_sounds asks this after it has settled which object owns a slot, so the nearest
// distance stays up to date while the sound is silent.
bool sounds_silenced() { return g_msgbox_open || g_tbox_shown || g_start_delay > 0; }

void set_slot_volume(int16_t id, int32_t volume) {
  if (id >= 0 && id < SND_SLOT_COUNT) snd_set_volume(&g_sound_slots[(size_t)id], volume);
}

// m[12] is the x translation. Testing it right after an object's own function ties a NaN to the
// object that produced it.
void check_translation(const WorldObject* obj) {
  if (obj->body) dbg_float_ok(obj->body->matrix.m[12]);
}

// The lent flight model: a craft coupled to a heavier partner flies with the partner's
// model for its own turn of a pass (a pointer swap, given back after the turn).
struct LentModel {
  bool lent;
  // May be null even for a real loan, so the lent flag and not this pointer tells whether there is
  // something to give back.
  FlightModel* own;
};

// Lends only to a piloted craft strictly lighter than its partner: at masses 10 and 50 the first
// flies with the second's model, while the second, or either of two equal craft, keeps its own.
// Each call must be paired with give_back_flight_model before the walk goes on, or the craft keeps
// its partner's model.
LentModel lend_flight_model(WorldObject* obj) {
  Body* b = obj->body;
  if (!b || !b->pilot || !g_world_hooks.dock_coupled_partner) return {false, nullptr};
  WorldObject* partner = g_world_hooks.dock_coupled_partner(obj);
  if (!partner || !partner->body || !(b->mass < partner->body->mass)) return {false, nullptr};
  LentModel l{true, b->flight_model};
  b->flight_model = partner->body->flight_model;
  return l;
}

void give_back_flight_model(WorldObject* obj, const LentModel& l) {
  if (l.lent && obj->body) obj->body->flight_model = l.own;
}

}  // namespace

bool dbg_float_ok(float value) {
  if (std::isnan(value)) {
    dbg_break();
    return false;
  }
  return true;
}

bool world_may_run(const WorldObject* obj, bool early) {
  if (g_freeze_world && !(obj == g_controlled_object && g_cheat_keys)) return false;
  // Tested after the freeze, so the hold and the message box also stop the controlled object that
  // the cheat keys let through. The controller pass asks with early = false and therefore runs on
  // behind an open message box.
  if (early && (g_world_hold || g_msgbox_open)) return false;
  return true;
}

// ---- Passes -----------------------------------------------------------------------------------

void world_run_messages() {
  for (WorldObject* o = g_world_objects.next; o && o != &g_world_objects;) {
    // Read before the handler runs, so the walk still has its way on if the handler takes o off
    // the list.
    WorldObject* next = o->next;
    if (!g_freeze_world && o->message_fn) o->message_fn(o);
    o = next;
  }
}

void world_run_early_think() {
  for (WorldObject* o = g_world_objects.next; o && o != &g_world_objects; o = o->next) {
    if (!world_may_run(o, true)) continue;
    // Runs down for late thinkers too. It may end below zero (3 left and a 5 tick frame gives -2)
    // and then rests there, because only positive values are counted.
    if (o->body && o->body->countdown > 0) o->body->countdown = (int16_t)(o->body->countdown - g_frame_ticks);
    LentModel lent = lend_flight_model(o);
    if (!(o->flags & OBJ_THINK_LATE) && o->think_fn) {
      o->think_fn(o);
      check_translation(o);
    }
    // Comes before the list check below, so a pass that ends early leaves no craft with a lent
    // model.
    give_back_flight_model(o, lent);
    // A think that changed the active list's make-up (a gate that sent the player to another
    // system, parking the objects of this one, itself among them) ends the pass: the
    // object's next field may lead into the parked list, round which the walk never ends.
    if (g_world_list_changed) break;
  }
}

// Walks the list twice: first every object except the docking followers, then the followers alone.
// If the early think pass has already set g_world_list_changed, the first walk is skipped and the
// object count stays 0.
void world_run_movement() {
  g_world_object_count = 0;
  ObjFn follow = g_world_hooks.dock_follow_update;
  if (!g_world_list_changed) {
    for (WorldObject* o = g_world_objects.next; o && o != &g_world_objects; o = o->next) {
      g_world_object_count++;
      Body* b = o->body;
      // Saved before the relocation and the move, and also for objects that may not run, so
      // prev_matrix holds the matrix from the start of this pass.
      if (b) b->prev_matrix = b->matrix;
      if (b && (b->flags & BODY_REPLACE)) {
        if (g_world_hooks.place_random_free_spot) g_world_hooks.place_random_free_spot(o, WORLD_REPLACE_RANGE, -1, 0);
        // Cleared even when no hook is installed, so a request is dealt with once and does not
        // linger.
        b->flags &= ~(uint32_t)BODY_REPLACE;
      }
      if (world_may_run(o, true)) {
        LentModel lent = lend_flight_model(o);
        if (o->move_fn && (!follow || o->move_fn != follow)) o->move_fn(o);
        check_translation(o);
        give_back_flight_model(o, lent);
      }
      if (g_world_list_changed) break;
    }
  }
  // The flag has done its work for both the think and the movement pass; left set, it would cut
  // short the next step's passes as well.
  g_world_list_changed = 0;
  // Docking followers move after everything they follow.
  for (WorldObject* o = g_world_objects.next; o && o != &g_world_objects; o = o->next) {
    if (follow && o->move_fn == follow) follow(o);
    check_translation(o);
  }
}

void world_run_controllers() {
  for (WorldObject* o = g_world_objects.next; o && o != &g_world_objects; o = o->next) {
    if (!world_may_run(o, false) || (o->flags & OBJ_THINK_LATE)) continue;
    ObjectController* c = o->controller;
    if (!c) continue;
    if (c->update_fn) c->update_fn(o);
    anim_update_tree(c, c->root);
  }
}

void world_run_late_think() {
  for (WorldObject* o = g_world_objects.next; o && o != &g_world_objects; o = o->next) {
    if ((o->flags & OBJ_THINK_LATE) && o->think_fn) o->think_fn(o);
    if (o->controller && o->controller->update_fn) o->controller->update_fn(o);
  }
}

void world_place_sounds() {
  for (WorldObject* o = g_world_objects.next; o && o != &g_world_objects; o = o->next) {
    SoundSlot* s = o->controller ? o->controller->sound : nullptr;
    if (!s) continue;
    int32_t volume = 0, pan = 0;
    float distance = snd_position(o, &volume, &pan);
    // Several objects can share one slot, and only the nearest drives it. The owner's distance is
    // refreshed on each pass, so when it drifts from 100 to 400 an object at 200 takes the slot
    // over.
    if (!s->nearest || distance < s->nearest_distance) s->nearest = o;
    if (s->nearest != o) continue;
    s->nearest_distance = distance;
    volume *= 2;
    // SND_SILENT is the lowest volume; doubling a negative volume can fall below it.
    if (volume < SND_SILENT) volume = SND_SILENT;
    if (sounds_silenced()) {
      snd_set_volume(s, SND_SILENT);
      continue;
    }
    snd_set_volume(s, volume);
    if (volume > SND_SILENT) {
      snd_set_pan(s, pan);
      int32_t frequency = 0;
      snd_doppler(o, &frequency, 0.5f);
      snd_set_frequency(s, frequency);
    }
  }
  // The proximity beeper.
  if (g_beep_countdown > 0) {
    g_beep_countdown -= g_frame_ticks;
    if (g_beep_countdown <= 0) {
      // Set to exactly 0 after an overshoot, because the restart test below looks for 0.
      g_beep_countdown = 0;
      snd_play_id(WORLD_BEEP_SOUND, 0, 0, 0, 0);
    }
  }
  int32_t nearest = -1;
  for (int32_t i = 0; i < WORLD_THREATS; i++) {
    if (!g_threat_objects[i] || !(g_threat_distances[i] < WORLD_BEEP_RANGE)) continue;
    if (nearest < 0 || g_threat_distances[i] < g_threat_distances[nearest]) nearest = i;
  }
  if (nearest >= 0) {
    // The period shrinks with the distance. At 30 times the divisor it is 30 ticks; if the threat
    // closes to 20 times, a countdown standing at 25 is cut to 20 at once, while a threat moving
    // away lets the current countdown run out.
    int32_t period = (int32_t)(g_threat_distances[nearest] / WORLD_BEEP_DIVISOR);
    if (g_beep_countdown == 0 || g_beep_countdown > period) g_beep_countdown = period;
  }
}

// ---- The step ---------------------------------------------------------------------------------

void world_step() {
  // 1. The mission's time limit.
  if (g_mission_cycle) {
    g_mission_countdown -= g_frame_ticks;
    if (g_mission_countdown < 0) call(g_world_hooks.mission_time_up);
  }
  // 2, 3. The level's two looping sounds; the star map holds everything else.
  set_slot_volume(SND_AMBIENT_DRIVE, WORLD_SILENT_VOLUME);
  set_slot_volume(SND_AMBIENT, WORLD_AMBIENT_VOLUME);
  // The mission time above still runs while the star map is open; the other timers, the passes and
  // the message purge wait.
  if (g_starmap_open) return;
  // 4 to 8. Timers.
  if (g_script_timer > 0) g_script_timer -= g_frame_ticks;
  call(g_world_hooks.goal_pick_current);
  if (g_objective_idle_timer > 0 && !g_msgbox_open) {
    g_objective_idle_timer -= g_frame_ticks;
    if (g_objective_idle_timer <= 0) {
      g_objective_idle_timer = 0;
      g_named_routine_due = 255;
      g_named_routine_number = WORLD_IDLE_ROUTINE_FIRST + sw_rand() % 2;
      // About no object: the subject a friendly kill left may be gone by now.
      g_named_routine_subject = nullptr;
    }
  }
  // The drive loop was set to silent at the top of the step and gets the engine volume back only
  // here, so it stays silent under the star map or a message.
  if (!g_msgbox_open && !g_tbox_shown && g_sound_enabled) set_slot_volume(SND_AMBIENT_DRIVE, g_engine_volume);
  if (g_script_countdown > 0) {
    if (!g_freeze_world) {
      g_script_countdown -= g_frame_ticks;
      // Whole seconds at 100 ticks each, rounded down: 250 ticks show as 2.
      g_script_countdown_seconds = g_script_countdown / 100;
    }
  } else {
    g_script_countdown = 0;
    g_script_countdown_seconds = 0;
  }
  // The object scripts made the AI ignore is ignored for a while only.
  if (g_ai_ignore_ticks > 0) {
    g_ai_ignore_ticks -= g_frame_ticks;
    if (g_ai_ignore_ticks <= 0) {
      g_ai_ignore_ticks = 0;
      g_ai_ignored_object = nullptr;
    }
  }
  g_blast_marker = 0;
  g_follow_marker = 0;
  // 9, 10.
  if (g_world_objects.next && g_world_objects.next != &g_world_objects) {
    call(g_world_hooks.body_sphere_flag_all);
    tracked_tick();
    if (g_named_routine_due) {
      // Cleared before the call, so a request the routine itself makes survives to the next step.
      // With an empty object list the request simply stays due.
      g_named_routine_due = 0;
      scr_run_named_routine();
    }
    call(g_world_hooks.lights_update);
  }
  call(g_world_hooks.director_update);
  shipsys_update(g_player_craft);
  // 11. Slow motion on the ship-systems screen, for this step only.
  int32_t saved_ticks = g_frame_ticks;
  float saved_seconds = g_frame_seconds;
  int16_t screen = g_scr_hooks.flight_screen_state ? g_scr_hooks.flight_screen_state() : (int16_t)0;
  // The timers above have already used the full frame time; the reduced values reach only the
  // passes. The tick count is a whole number, so its division drops the fraction.
  if (!g_director_shot && screen == WORLD_SLOW_MOTION_SCREEN) {
    g_frame_seconds /= WORLD_SLOW_MOTION_DIVISOR;
    g_frame_ticks /= WORLD_SLOW_MOTION_TICKS;
  }
  // 12 to 14. The passes.
  if (!g_scene_unbuilt) {
    call(g_world_hooks.census_by_side);
    call(g_world_hooks.contacts_refresh);
    prof_section(g_profiler, k_prof_contacts);
    coll_frame_reset();
    coll_broad_phase();
    prof_section(g_profiler, k_prof_collide);
    call(g_world_hooks.player_input_update);
    world_run_messages();
    world_run_early_think();
    prof_section(g_profiler, k_prof_think);
  }
  world_run_movement();
  prof_section(g_profiler, k_prof_move);
  world_run_controllers();
  world_run_late_think();
  world_place_sounds();
  prof_section(g_profiler, k_prof_late);
  // 15, 16.
  g_frame_ticks = saved_ticks;
  g_frame_seconds = saved_seconds;
  msg_purge_stale();
}

// ---- The floating origin ----------------------------------------------------------------------

Vec3d world_rebase_shift(const Vec3d& p, double cell) {
  // fmod keeps the sign of p. With a cell of 1000, 2500 leaves 500 and gives a shift of -2000, and
  // -2500 gives +2000; a position inside the cell gives 0.
  return Vec3d{std::fmod(p.x, cell) - p.x, std::fmod(p.y, cell) - p.y, std::fmod(p.z, cell) - p.z};
}

void world_rebase() {
  if (!g_player_craft || !g_player_craft->body) return;
  const Body* pb = g_player_craft->body;
  double cell = (pb->flags & BODY_DRIVE) ? WORLD_DRIVE_CELL : WORLD_CELL;
  Vec3d shift = world_rebase_shift(pb->position, cell);
  // A position that is not finite gives no shift: NaN would spread to every object.
  if (!std::isfinite(shift.x) || !std::isfinite(shift.y) || !std::isfinite(shift.z)) return;
  if (shift.x != 0.0 || shift.y != 0.0 || shift.z != 0.0) {
    for (WorldObject* o = g_world_objects.next; o && o != &g_world_objects; o = o->next) {
      Body* b = o->body;
      if (!b) continue;
      // The double position and the float translation in the matrix take the same shift, so the
      // two stay in step.
      b->position.x += shift.x;
      b->position.y += shift.y;
      b->position.z += shift.z;
      b->matrix.m[12] += (float)shift.x;
      b->matrix.m[13] += (float)shift.y;
      b->matrix.m[14] += (float)shift.z;
    }
    if (g_world_hooks.hud_symbols_shift) g_world_hooks.hud_symbols_shift(&shift);
  }
  // Subtracted, so that a current position plus g_origin_shift gives the unshifted one: a craft
  // moved from 2500 to 500 leaves 2000 here.
  g_origin_shift.x -= (float)shift.x;
  g_origin_shift.y -= (float)shift.y;
  g_origin_shift.z -= (float)shift.z;
}
