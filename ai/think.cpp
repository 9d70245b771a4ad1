// The think callbacks that drive a pilot each tick: the full one of AI craft (and of the
// player craft under the autopilot), the leashed one and the basic one.
#include "ai/behave.h"
#include "ai/goals.h"
#include "ai/hooks.h"
#include "app/app.h"
#include "gfx/random.h"
#include "script/hooks.h"
#include "world/orbit.h"
#include "world/place.h"

namespace {

void autofire(WorldObject* obj) {
  if (g_ai_hooks.launchers_autofire) g_ai_hooks.launchers_autofire(obj->body->launchers, obj);
}

}  // namespace

void ai_think(WorldObject* obj) {
  AiPilot* pilot = obj_pilot(obj);
  if (!pilot) return;
  Body* b = obj->body;
  // The AI reads the frame's ticks as a 16-bit value.
  int32_t ticks = (int16_t)g_frame_ticks;
  if (b->flags & BODY_BRAKING) return;
  if (b->flags & BODY_STUNNED) {
    if (!(pilot->damaged_bits & PILOT_DAMAGE_ATTITUDE) && sw_rand() % 150 < ticks) b->flags &= ~(uint32_t)BODY_STUNNED;
  } else {
    // The steering's turn lock of the last tick is let go.
    b->flags &= ~(uint32_t)BODY_STEERED;
  }
  bool player = obj == g_player_craft;
  if (!player) {
    autofire(obj);
    if ((pilot->damaged_bits & PILOT_DAMAGE_COMPUTER) && sw_rand() % 150 > ticks) return;
  }
  if (b->flags & BODY_JUMPING) return;
  if (!player) ai_goal_timers(obj, pilot);
  int32_t id = ai_run_behaviour(obj, pilot);
  if (id == 0 && player) {
    b->flags &= ~(uint32_t)BODY_AUTOPILOT;
    b->set_speed = 0.0f;
  }
  ObjectController* c = obj->controller;
  if (!c) return;
  if (c->target_aux > 0) {
    c->target_aux -= ticks / 4;
    if (c->target_aux <= 1) {
      c->target_aux = 0;
      c->target = nullptr;
    }
  }
  if (c->nearest) pilot_avoid_collision(obj);
}

void ai_think_leashed(WorldObject* obj) {
  AiPilot* pilot = obj_pilot(obj);
  if (!pilot) return;
  beh_leash_near(obj);
  ai_goal_timers(obj, pilot);
  ai_run_behaviour(obj, pilot);
  autofire(obj);
}

void ai_think_basic(WorldObject* obj) {
  AiPilot* pilot = obj_pilot(obj);
  if (!pilot) return;
  autofire(obj);
  ai_run_behaviour(obj, pilot);
  obj->demanded_angles[0] = obj->pitch;
  obj->demanded_angles[1] = obj->yaw;
  obj->demanded_angles[2] = obj->roll;
}
