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

// Sets up armed, thinking craft, puts goals on them by hand and turns the state of the world into
// text, while a damage hook wears craft down. The hook reads g_hit_points at each hit, so a test
// can change it in mid-run, but only after SetUp, which puts it back to 10.
int32_t g_hit_points = 10;

WorldObject* fighter(int16_t side, Vec3d at, float yaw_degrees) {
  WorldObject* o = combat_test::make_craft(side, at, 500.0f);
  if (!o) return nullptr;
  Body* b = o->body;
  mat4_rotate_y(yaw_degrees, &b->matrix);
  // The matrix carries the position as floats beside the body's own doubles; it is filled in after
  // the rotation call, which is given the whole matrix.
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

// Works on slot 0 each time, so a second call replaces the first goal. The object needs a body
// with a pilot.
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
    // 17 digits bring back a double exactly and 9 a float, so even the smallest drift between two
    // runs changes the text.
    snprintf(line, sizeof line, "%s %.17g %.17g %.17g %.9g %.9g %.9g %d;", world_test::tag(o).c_str(),
             o->body->position.x, o->body->position.y, o->body->position.z, o->body->velocity.x, o->body->velocity.y,
             o->body->velocity.z, (int)o->body->health);
    s += line;
  }
  return s;
}

void BehTest::SetUp() {
  combat_test::CombatTest::SetUp();
  ai_build_behaviour_tables();
  g_hit_points = 10;
  // The stand-in hull: each hit on a piloted craft costs hull points; at 0 it ends.
  g_world_hooks.damage_on_hit_message = [](WorldObject* o, const HitInfo* h) {
    combat_test::hits().push_back(*h);
    combat_test::hit_objects().push_back(o);
    // Hits on a craft already at 0 are still recorded above but go no further, so its end is
    // posted once.
    if (!o->body || o->body->health <= 0) return;
    AiPilot* pilot = o->body->pilot;
    int32_t hull = pilot && pilot->max_hull > 0 ? pilot->max_hull : 1000;
    // With 10 points a hull of 1000 loses 10 health a hit and lasts 10 hits from 100; a hull of
    // 500 loses 20. The division drops fractions, so a hull above 10000 would lose nothing.
    o->body->health -= g_hit_points * 1000 / hull;
    // The hull record follows the health, so that the tactic choice sees the condition.
    if (pilot) pilot->damage_taken = pilot->max_hull * (100 - o->body->health) / 100;
    if (o->controller) {
      o->controller->target = h->hitter;
      o->controller->target_aux = 100;
    }
    // Posted to the craft's own mailbox instead of destroying it here, inside the hit callback.
    if (o->body->health <= 0) msg_post(o->mailbox, o->mailbox, 0, MSG_DESTROY, 0, nullptr);
  };
}

}  // namespace beh_test
