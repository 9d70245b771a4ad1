// The object message handler.
#include "world/handler.h"

#include <cstring>

#include "app/app.h"
#include "audio/sound.h"
#include "script/cond.h"
#include "script/hooks.h"
#include "world/event.h"
#include "world/hooks.h"
#include "world/jump_request.h"
#include "world/movers.h"
#include "world/msg.h"
#include "world/part.h"
#include "world/step.h"
#include "world/tuning.h"
#include "world/weapons.h"

// Empties an object's mailbox and turns the messages into changes to its body and controller, into
// sounds and effects, or into further messages. obj_message_handler does the dispatch, and the
// longer cases have helpers of their own. Actions that take time are split in two: the first
// message sets a flag and posts a delayed second one, as jump-out does for arrival and shake for
// its end. Calls into other subsystems go through g_world_hooks, and a hook that is not set makes
// that step drop out.
WorldObject* g_ai_ignored_object;
int32_t g_ai_ignore_ticks;
uint8_t g_patrol_option = 0xFF;
uint8_t g_blast_option = 0xFF;
const char* const k_msg_jump_movie = "jump.mkv";

namespace {

// The director kinds of the handler.
constexpr int16_t DIRECTOR_COUPLE = 0;
constexpr int16_t DIRECTOR_JUMP_OUT = 10;
constexpr int16_t DIRECTOR_JUMP_ARRIVE = 11;

// The payload of a record as a T: at most sizeof(T) bytes copied, the rest zero.
template <typename T>
T payload_as(const MsgRecord* r) {
  // The zero start gives a short or empty payload a defined meaning: a jump message without data
  // reads as 0, and an object message without data as null.
  T out{};
  msg_payload(r, &out, (int32_t)sizeof out);
  return out;
}

void sound_at(WorldObject* obj, int32_t id, int32_t spread) {
  int32_t volume = 0, pan = 0;
  snd_position(obj, &volume, &pan);
  snd_play_id_varied((int16_t)id, volume, 0, pan, 0, spread);
}

// The object's own hit_fn replaces the general reaction; the two do not both run.
void run_hit(WorldObject* obj, const HitInfo* hit) {
  if (obj->controller && obj->controller->hit_fn)
    obj->controller->hit_fn(obj, hit);
  else if (g_world_hooks.hit_react)
    g_world_hooks.hit_react(obj, hit);
}

void director(WorldObject* obj, WorldObject* other, int16_t kind) {
  if (g_world_hooks.director_trigger) g_world_hooks.director_trigger(obj, other, kind);
}

// The statistics hook is called when the player craft is the hitter or when this object's
// controller was targeting it. An object without a controller is reported with serial 0.
void on_hit(WorldObject* obj, const MsgRecord* r) {
  HitInfo hit = payload_as<HitInfo>(r);
  ObjectController* c = obj->controller;
  if (g_player_craft && (hit.hitter == g_player_craft || (c && c->target == g_player_craft)) &&
      g_world_hooks.stats_record_kill)
    g_world_hooks.stats_record_kill(c ? c->slot[SLOT_STATS_SERIAL] : 0);
  obj_fire_event(obj, EVT_HIT_RECEIVED, &hit);
  sound_at(obj, MSG_HIT_SOUND, MSG_HIT_SOUND_SPREAD);
  run_hit(obj, &hit);
}

void on_collision(WorldObject* obj, const MsgRecord* r) {
  if (obj == g_player_craft && g_director_shot) return;
  int32_t volume = 0, pan = 0;
  snd_position(obj, &volume, &pan);
  HitInfo hit = payload_as<HitInfo>(r);
  Body* b = obj->body;
  MailboxKey sender = (MailboxKey)r->sender;
  WorldObject* hitter = hit.hitter;
  // A projectile is recognised by its move function. The in-use flag is tested first, so a hitter
  // already released does not count as one.
  bool projectile = hitter && (hitter->flags & OBJ_IN_USE) && hitter->move_fn == beh_projectile;
  if (projectile && !(b->flags & BODY_NO_DAMAGE)) {
    if (obj == g_player_craft) {
      // Posting does not end this function: the sound and damage below still follow, and the
      // posted message is handled when it is fetched later. The player craft gets a hit message
      // where another object gets a destroy message.
      msg_post(sender, obj->mailbox, 0, MSG_HIT, (int32_t)sizeof hit, &hit);
    } else {
      sound_at(obj, MSG_HIT_SOUND, MSG_HIT_SOUND_SPREAD);
      msg_post(sender, obj->mailbox, 0, MSG_DESTROY, 0, nullptr);
    }
  }
  sound_at(obj, MSG_IMPACT_SOUND, MSG_IMPACT_SOUND_SPREAD);
  // For an object with a pilot the hook takes over the damage; the health sum below is for objects
  // without one.
  if (b->pilot) {
    if (g_world_hooks.damage_on_hit_message) g_world_hooks.damage_on_hit_message(obj, &hit);
    return;
  }
  // A contact without damage still costs 1. The object is killed below 0 and not at 0, so one with
  // health 2 withstands two such contacts and goes at the third.
  if (hit.damage == 0) hit.damage = 1;
  if (g_world_hooks.fx_impact) g_world_hooks.fx_impact(obj, MSG_IMPACT_EFFECT, 0, &hit.offset);
  b->health -= hit.damage;
  if (b->health < 0) {
    obj_killed(obj, hit.hitter);
    msg_post(sender, obj->mailbox, 0, MSG_HIT, (int32_t)sizeof hit, &hit);
  }
}

void on_jump_out(WorldObject* obj, const MsgRecord* r) {
  intptr_t n = payload_as<intptr_t>(r);
  // The player craft's jump leaves only while its target is pending: the arrival clears the
  // jumping flag a frame before the jump is carried out, and a jump point still touched in
  // that frame asks again; without the check the craft arrived twice.
  if (obj == g_player_craft && n == 0 && !jump_pending()) return;
  // The sign of n tells whether docking partners are informed: 7 notifies them and jumps to system
  // 7, while -7 goes to the same system without telling them. 0 stays 0.
  if (n > 0) {
    if (g_world_hooks.dock_notify_partners) g_world_hooks.dock_notify_partners(obj, (int32_t)n);
  } else {
    n = -n;
  }
  msg_post(obj->mailbox, obj->mailbox, MSG_JUMP_DELAY, MSG_JUMP_ARRIVE, (int32_t)sizeof n, &n);
  obj->body->flags |= BODY_JUMPING;
  if (g_world_hooks.fx_ring_burst_in) g_world_hooks.fx_ring_burst_in(obj);
  director(obj, nullptr, DIRECTOR_JUMP_OUT);
}

void on_jump_arrive(WorldObject* obj, const MsgRecord* r) {
  intptr_t n = payload_as<intptr_t>(r);
  Body* b = obj->body;
  if (obj == g_player_craft) {
    // Movie mode is switched on when the hook reports success; otherwise the arrival goes on
    // without it.
    if (g_world_hooks.movie_play_muted && g_world_hooks.movie_play_muted(k_msg_jump_movie)) g_movie_mode = 255;
    b->flags &= ~(uint32_t)BODY_JUMPING;
    // A jump to a given system (passed on by a docking partner, or a mission's own) is the
    // one the game frame carries out; the player's own jump (0) keeps the pending one.
    if (n != 0) jump_target_set((int16_t)n);
    if (g_world_hooks.jump_arrive_player) g_world_hooks.jump_arrive_player((int32_t)n);
    return;
  }
  if (n != obj->system) {
    b->flags &= ~(uint32_t)BODY_JUMPING;
    if (g_world_hooks.fx_burst_origin) g_world_hooks.fx_burst_origin(obj);
    // Set before obj_park, so that anything parking reads from obj->system is already the
    // destination.
    obj->system = (int16_t)n;
    obj_park(obj, 0, 0, 0);
    b->flags |= BODY_REPLACE;
    obj_clear_references(obj);
  }
  director(obj, nullptr, DIRECTOR_JUMP_ARRIVE);
}

// MSG_SHAKE and MSG_HIGHLIGHT: the end is pushed back when one is pending, else posted.
void start_timed(WorldObject* obj, const MsgRecord* r, int32_t postpone, int32_t length, int16_t end_type,
                 bool may_post) {
  // Moving a pending end keeps a single end message in the mailbox. If each repeat posted its own,
  // the first to arrive would clear the flag while a later shake or highlight should still last.
  int32_t pending = msg_postpone(obj, postpone, end_type);
  if (pending == 0 && may_post) msg_post((MailboxKey)r->sender, obj->mailbox, length, end_type, 0, nullptr);
}

}  // namespace

// valid is separate from the result because null is a legal answer: an index in range without a
// function clears the object's callback, whereas an index out of range leaves it unchanged.
ObjContactFn msg_contact_function(intptr_t index, bool* valid) {
  *valid = index >= 0 && index < MSG_CONTACT_FUNCTIONS;
  if (index == MSG_CONTACT_IMPACT_100) return g_world_hooks.contact_impact_100;
  return nullptr;
}

void obj_message_handler(WorldObject* obj) {
  if (!obj || !obj->body || !obj->controller) return;
  Body* b = obj->body;
  ObjectController* c = obj->controller;
  // Checked here and again after the loop, so a bad matrix value can be placed before or during
  // the handling of messages. The early returns skip the second check.
  dbg_float_ok(b->matrix.m[12]);
  while (const MsgRecord* r = msg_fetch(obj->mailbox)) {
    switch (r->type) {
      case MSG_DESTROY:
        obj_destroy(obj);
        obj_killed(obj, nullptr);
        // The loop must stop here, as the object has been destroyed and b and c were taken from it
        // beforehand.
        return;
      case MSG_MAKE_COLLIDABLE: part_tree_enable_collision(c->root); break;
      case MSG_SET_CONTACT_CALLBACK: {
        bool valid = false;
        ObjContactFn fn = msg_contact_function(payload_as<intptr_t>(r), &valid);
        if (valid) c->contact_fn = fn;
        break;
      }
      case MSG_SET_TARGET: {
        WorldObject* t = payload_as<WorldObject*>(r);
        // BODY_NO_RETARGET locks the current target against this message, and the ignored object
        // is not accepted as a new one.
        if (!(b->flags & BODY_NO_RETARGET) && t != g_ai_ignored_object) b->target = t;
        break;
      }
      case MSG_HIT: on_hit(obj, r); break;
      case MSG_COLLISION: on_collision(obj, r); break;
      case MSG_UNLINKED:
        // The comparison keeps a late message about a former owner from dropping the present one.
        if (c->owner == payload_as<WorldObject*>(r)) c->owner = nullptr;
        break;
      case MSG_RELEASE_DOCKING:
        if (g_world_hooks.dock_release) g_world_hooks.dock_release(obj);
        break;
      case MSG_LIFETIME_CHECK: {
        WorldObject* t = b->target;
        // A destroyed target keeps nothing alive (the gap to a freed object reads 0).
        if (t && (t->flags & OBJ_IN_USE) && obj_gap(obj, t) <= MSG_KEEP_ALIVE_GAP) break;
        sound_at(obj, MSG_HIT_SOUND, MSG_HIT_SOUND_SPREAD);
        // The object is its own hitter, with zero damage. Calling run_hit directly skips the
        // statistics and the hit event that on_hit would add.
        HitInfo hit{};
        hit.hitter = obj;
        run_hit(obj, &hit);
        break;
      }
      // Releases the brake and then falls through to do the same enabling as the plain message.
      case MSG_ENABLE_ATTACH_POINT_CLEAR: b->flags &= ~(uint32_t)BODY_BRAKING; [[fallthrough]];
      case MSG_ENABLE_ATTACH_POINT:
        if (g_world_hooks.dock_point_enable) g_world_hooks.dock_point_enable(obj, payload_as<intptr_t>(r));
        break;
      case MSG_COUPLE: {
        WorldObject* partner = payload_as<WorldObject*>(r);
        if (!partner || !(partner->flags & OBJ_IN_USE)) break;
        if (g_world_hooks.dock_couple_first_points) g_world_hooks.dock_couple_first_points(obj, partner);
        obj_fire_event(obj, EVT_COUPLED, partner);
        sound_at(obj, MSG_COUPLE_SOUND, MSG_COUPLE_SOUND_SPREAD);
        director(obj, partner, DIRECTOR_COUPLE);
        break;
      }
      case MSG_LINK_OBJECT: {
        WorldObject* l = payload_as<WorldObject*>(r);
        int16_t side = g_world_hooks.pilot_side ? g_world_hooks.pilot_side(obj) : 0;
        // An object with side 0 accepts any link, null included. One with another side takes only
        // a partner of the same side, so a null link leaves its present one in place.
        if (side == 0 || (l && g_world_hooks.pilot_side && side == g_world_hooks.pilot_side(l))) c->linked = l;
        break;
      }
      case MSG_JUMP_OUT: on_jump_out(obj, r); break;
      case MSG_JUMP_ARRIVE: on_jump_arrive(obj, r); break;
      case MSG_GROUP_UPDATE:
        if (g_world_hooks.group_update_leader) g_world_hooks.group_update_leader(obj);
        break;
      case MSG_SHAKE:
        // Tested before the flag is set below, so the jitter is applied at the start of a shake
        // and not again while it is being prolonged.
        if ((b->flags & BODY_DRIVE) && !(b->flags & BODY_SHAKEN) && g_world_hooks.body_spin_jitter)
          g_world_hooks.body_spin_jitter(obj);
        b->flags |= BODY_SHAKEN;
        start_timed(obj, r, MSG_SHAKE_POSTPONE, MSG_SHAKE_LENGTH, MSG_SHAKE_END, !(c->role_bits & ROLE_PROJECTILE));
        break;
      case MSG_SHAKE_END: b->flags &= ~(uint32_t)BODY_SHAKEN; break;
      case MSG_SPIN: {
        SpinRecord s = payload_as<SpinRecord>(r);
        if (g_world_hooks.steer_angular_toward)
          g_world_hooks.steer_angular_toward(obj, &s.point, &s.velocity, s.strength);
        break;
      }
      case MSG_REPAIR_TICK:
        if (obj != g_player_craft && b->pilot && g_world_hooks.repair_tick) g_world_hooks.repair_tick(obj);
        // Returns where other cases break, so messages behind this one wait for the next call.
        return;
      case MSG_HIGHLIGHT:
        b->flags |= BODY_HIGHLIGHT;
        start_timed(obj, r, MSG_HIGHLIGHT_LENGTH, MSG_HIGHLIGHT_LENGTH, MSG_HIGHLIGHT_END, true);
        break;
      case MSG_HIGHLIGHT_END: b->flags &= ~(uint32_t)BODY_HIGHLIGHT; break;
      case MSG_LEADER_DIED: {
        intptr_t serial = payload_as<intptr_t>(r);
        // The leader is named by serial and not by pointer, so it has to be looked up; serial 0 or
        // no match leaves the pilot unchanged.
        WorldObject* leader = serial && g_world_hooks.stats_find ? g_world_hooks.stats_find(serial) : nullptr;
        if (leader && b->pilot && g_world_hooks.pilot_forget_leader) g_world_hooks.pilot_forget_leader(obj, leader);
        break;
      }
      case MSG_RETARGET: {
        RetargetRecord rt = payload_as<RetargetRecord>(r);
        // Redirects a missile that is chasing rt.b to rt.a. Both target fields are written, so the
        // old target does not remain in the second one.
        if ((c->role_bits & ROLE_MISSILE) && b->target == rt.b) b->target = b->second_target = rt.a;
        break;
      }
      default: break;  // 3, 4, 12, the widget's close and anything outside 0..26
    }
  }
  dbg_float_ok(b->matrix.m[12]);
}
