// The behaviours' headless world.
#include "tests/behaviours/beh_fixture.h"

#include <cmath>
#include <cstdio>

#include "combat/launcher.h"
#include "math/mat4.h"
#include "world/flight.h"
#include "world/hooks.h"
#include "world/part.h"
#include "world/movers.h"
#include "world/msg.h"

namespace beh_test {

int32_t g_hit_points = 10;

WorldObject* fighter(int16_t side, Vec3d at, float yaw_degrees) {
  WorldObject* o = combat_test::make_craft(side, at, 500.0f);
  if (!o) return nullptr;
  Body* b = o->body;
  mat4_rotate_y(yaw_degrees, &b->matrix);
  b->matrix.m[12] = (float)at.x;
  b->matrix.m[13] = (float)at.y;
  b->matrix.m[14] = (float)at.z;
  AiPilot* p = b->pilot;
  p->max_hull = 1000;
  p->armour = 50;
  b->health = 100;
  launcher_add_gun(o, 6300.0f, 0, 500.0f, 0, 0x41);
  launcher_add_gun(o, -6300.0f, 0, -500.0f, 0, 0x45);
  b->selected_launcher = b->launchers;
  o->flags |= OBJ_SCRIPTED | OBJ_NOTICED;
  obj_set_think(o, ai_think);
  o->move_fn = obj_motion_update;
  obj_sync_node(o);
  return o;
}

void give_goal(WorldObject* obj, int32_t id, AiArg a, AiArg b, AiArg c) {
  AiPilot* p = obj->body->pilot;
  ai_goal_set_condition(p, 0, 0, 0, 0, 100, ai_score_constant, 100, 0);
  ai_goal_set_behaviour(p, 0, id, a, b, c);
  ai_goal_select(obj, 0);
}

int32_t top_id(WorldObject* obj) { return ai_top_frame(obj->body->pilot)->id; }

double distance(const WorldObject* a, const WorldObject* b) {
  Vec3d d{a->body->position.x - b->body->position.x, a->body->position.y - b->body->position.y,
          a->body->position.z - b->body->position.z};
  return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

std::string world_state() {
  std::string s;
  for (WorldObject* o : world_test::active_list()) {
    if (!o->body) continue;
    char line[160];
    snprintf(line, sizeof line, "%s %.17g %.17g %.17g %.9g %.9g %.9g %d;", world_test::tag(o).c_str(),
             o->body->position.x, o->body->position.y, o->body->position.z, o->body->velocity.x, o->body->velocity.y,
             o->body->velocity.z, (int)o->body->health);
    s += line;
  }
  return s;
}

namespace {

// The swept test of a shot: the segment it moved along in the last movement pass against
// the part's sphere.
PartNode* swept_hit(WorldObject* shot, PartNode* part, Vec3* point) {
  if (!shot->body || !part) return nullptr;
  const float* p = shot->body->prev_matrix.m;
  const float* q = shot->body->matrix.m;
  Vec3 a{p[12], p[13], p[14]}, d{q[12] - p[12], q[13] - p[13], q[14] - p[14]};
  // A root part sits at its object's position (the centres of the others are world points).
  Vec3 c = part->centre;
  WorldObject* owner = part->owner;
  if (owner && owner->body && owner->controller && owner->controller->root == part)
    c = Vec3{(float)owner->body->position.x, (float)owner->body->position.y, (float)owner->body->position.z};
  float dd = d.x * d.x + d.y * d.y + d.z * d.z;
  float t = dd > 0.0f ? ((c.x - a.x) * d.x + (c.y - a.y) * d.y + (c.z - a.z) * d.z) / dd : 0.0f;
  t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
  Vec3 near{a.x + d.x * t, a.y + d.y * t, a.z + d.z * t};
  Vec3 off{near.x - c.x, near.y - c.y, near.z - c.z};
  if (off.x * off.x + off.y * off.y + off.z * off.z >= part->radius * part->radius) return nullptr;
  if (point) *point = near;
  return part;
}

}  // namespace

void BehTest::SetUp() {
  combat_test::CombatTest::SetUp();
  g_world_hooks.probe_test_node = swept_hit;
  ai_build_behaviour_tables();
  g_hit_points = 10;
  // The stand-in hull: each hit on a piloted craft costs hull points; at 0 it ends.
  g_world_hooks.damage_on_hit_message = [](WorldObject* o, const HitInfo* h) {
    combat_test::hits().push_back(*h);
    combat_test::hit_objects().push_back(o);
    if (!o->body || o->body->health <= 0) return;
    AiPilot* pilot = o->body->pilot;
    int32_t hull = pilot && pilot->max_hull > 0 ? pilot->max_hull : 1000;
    o->body->health -= g_hit_points * 1000 / hull;
    // The hull record follows the health, so that the tactic choice sees the condition.
    if (pilot) pilot->damage_taken = pilot->max_hull * (100 - o->body->health) / 100;
    if (o->controller) {
      o->controller->target = h->hitter;
      o->controller->target_aux = 100;
    }
    if (o->body->health <= 0) msg_post(o->mailbox, o->mailbox, 0, MSG_DESTROY, 0, nullptr);
  };
}

}  // namespace beh_test
