// Crippled craft (see cripple.h).
#include "combat/cripple.h"

#include <cmath>

#include "ai/pilot.h"
#include "app/app.h"
#include "combat/tuning.h"
#include "gfx/random.h"
#include "math/mat4.h"
#include "scene/particle.h"
#include "script/hooks.h"
#include "world/coll.h"
#include "world/flight.h"
#include "world/handler.h"
#include "world/msg.h"
#include "world/part.h"

namespace {

// Wears down craft that are already badly hurt, and cripples a craft that has the player in its
// way. Self damage never touches the hull directly: it builds a hit with the craft itself as
// hitter and posts it to the craft's own mailbox, so the loss is worked out when that message is
// handled. The place of the hit comes from a random point on the collision boxes of the root part,
// turned into world axes. Both entry points do nothing unless the object is in use with a body and
// a controller.
bool live(const WorldObject* o) { return o && (o->flags & OBJ_IN_USE) && o->body && o->controller; }

}  // namespace

Vec3* model_random_point_in_part(Vec3* out, WorldObject* obj) {
  const float f[3] = {(float)(sw_rand() % 1000) * CRIPPLE_K_THOUSANDTH,
                      (float)(sw_rand() % 1000) * CRIPPLE_K_THOUSANDTH,
                      (float)(sw_rand() % 1000) * CRIPPLE_K_THOUSANDTH};
  *out = Vec3{f[0], f[1], f[2]};
  // The three fractions are already in *out, so a craft without a root part, boxes or ordinary
  // boxes can simply return early.
  const PartNode* root = obj && obj->controller ? obj->controller->root : nullptr;
  const CollisionBoxSet* set = root ? root->boxes : nullptr;
  int32_t count = 0;
  for (const CollisionBox* b = set ? set->boxes : nullptr; b; b = b->next) count += (b->flags & BOX_SUBSYSTEM) ? 0 : 1;
  if (count == 0) return out;
  int32_t pick = sw_rand() % count;
  const CollisionBox* box = nullptr;
  // pick counts down over ordinary boxes only, as the flag test comes first: with pick 2 the third
  // ordinary box is taken.
  for (const CollisionBox* b = set->boxes; b; b = b->next)
    if (!(b->flags & BOX_SUBSYSTEM) && pick-- == 0) {
      box = b;
      break;
    }
  float g[3] = {f[0], f[1], f[2]};
  const int32_t k = sw_rand() % 3;
  g[k] = g[k] >= CRIPPLE_K_MID ? 1.0f : 0.0f;  // onto a face
  *out = Vec3{box->min[0] + g[0] * (box->max[0] - box->min[0]), box->min[1] + g[1] * (box->max[1] - box->min[1]),
              box->min[2] + g[2] * (box->max[2] - box->min[2])};
  return out;
}

void crippled_self_damage(WorldObject* obj) {
  if (!live(obj)) return;
  Body* b = obj->body;
  const float h = (float)b->health;
  float span = CRIPPLE_K_P - h * h * CRIPPLE_K_Q;
  if (!(span >= 1.0f)) span = 1.0f;  // a health far below 0 would leave no divisor
  if (span > 2.0e9f) span = 2.0e9f;
  // The chance is about (g_frame_ticks + 1) / span, so a long frame makes up for the steps it
  // replaces.
  if (sw_rand() % (int32_t)span <= g_frame_ticks) {
    const AiPilot* p = obj_pilot(obj);
    HitInfo hit{};
    // Up to 9.9 percent of the maximum hull plus 20: a hull of 1000 gives 20 to 119, and a craft
    // without a pilot gives 20.
    hit.damage = (int32_t)(((int64_t)(sw_rand() % 100) * (p ? p->max_hull : 0)) / 1000) + 20;
    hit.impact_value = CRIPPLE_IMPACT;
    hit.hitter_mass = CRIPPLE_HITTER_MASS;
    hit.hitter = obj;
    Vec3 local;
    model_random_point_in_part(&local, obj);
    mat4_rotate_dir(&hit.offset, &local, &b->matrix);
    fx_flash_at_surface(obj, hit.offset, CRIPPLE_FLASH_TICKS);
    if (obj->mailbox) msg_post(obj->mailbox, obj->mailbox, CRIPPLE_DELAY, MSG_COLLISION, (int32_t)sizeof hit, &hit);
  }
  const float k = 30.0f - h;
  const float s = g_frame_seconds * (k < CRIPPLE_K_S ? 5.0f : k);
  for (float& r : b->angular_rates)
    if (std::fabs(r) < CRIPPLE_K_R) r += s;
}

void cripple_if_blocked(WorldObject* obj) {
  obj_motion_update(obj);
  if (!live(obj)) return;
  WorldObject* t = obj->body->target;
  WorldObject* player = g_player_craft;
  if (!live(t) || !live(player) || player == obj || player == t) return;
  const Vec3d& p = obj->body->position;
  Vec3 to_t{(float)(t->body->position.x - p.x), (float)(t->body->position.y - p.y), (float)(t->body->position.z - p.z)};
  Vec3 to_p{(float)(player->body->position.x - p.x), (float)(player->body->position.y - p.y),
            (float)(player->body->position.z - p.z)};
  const float dt = vec3_normalize(&to_t), dp = vec3_normalize(&to_p);
  if (!(dt > 0.0f) || !(dp > 0.0f)) return;  // on top of either: no direction to compare
  // The player must be both clearly nearer than the target and almost in the same direction.
  if (!(dp < dt / CRIPPLE_K_BLOCK) || !(vec3_dot(&to_t, &to_p) > CRIPPLE_K_DIR)) return;
  obj->body->health = CRIPPLE_BLOCKED_HEALTH;
  if (AiPilot* pilot = obj_pilot(obj)) pilot->damage_taken = pilot->max_hull / 2;
}
