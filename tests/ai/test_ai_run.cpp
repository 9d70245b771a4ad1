// A headless world of 80 AI craft in two sides (the pilot pool holds 90) flown for 10,000
// frames of the world step, by their goals and stacked behaviours: the game's idle
// behaviour and a few test behaviours that close in, break off and cruise through the
// steering controller, over the target rules. Craft
// take random damage, die and are replaced, so pilots and objects are reused. Every frame
// the stacks and pools are checked; a digest of the goal choices must repeat bit for bit
// on a second run.
#include <gtest/gtest.h>

#include <cmath>

#include "ai/tuning.h"
#include "app/app.h"
#include "gfx/random.h"
#include "tests/ai/ai_fixture.h"
#include "world/steer.h"
#include "world/step.h"

using namespace ai_test;

namespace {

constexpr int CRAFT = 80;
constexpr int FRAMES = 10000;
constexpr int ID_FIGHT = 34, ID_CLOSE_IN = 35, ID_CRUISE = 61, ID_BREAK_OFF = 36;
BehaviourResult* begin(BehaviourResult* out, int16_t status, int16_t next) {
  *out = BehaviourResult{};
  out->value = 1.0f;
  out->status = status;
  out->next_step = next;
  out->result_slot = AI_NO_RESULT_SLOT;
  return out;
}

Vec3 translation(const WorldObject* o) {
  const float* m = o->body->matrix.m;
  return Vec3{m[12], m[13], m[14]};
}

// Fight: closes in on the target (a limit test armed for a close finish), breaks off, and
// goes again; ends when the close-in was good enough.
BehaviourResult* beh_fight(BehaviourResult* out, WorldObject*, int16_t step, float, AiArg* locals, AiArg, AiArg,
                           AiArg) {
  switch (step) {
    case 0:
    case 1:
      begin(out, BEH_PUSH_TEST_ABOVE, 2);
      out->child_id = ID_CLOSE_IN;
      out->limit = 900;
      out->alt_step = 4;
      out->result_slot = 0;
      return out;
    case 2:
      begin(out, BEH_PUSH, 3);
      out->child_id = ID_BREAK_OFF;
      out->child_a = 100 + locals[0] % 100;
      return out;
    case 3: return begin(out, BEH_YIELD, 1);
    case 4: return begin(out, BEH_POP, 0);
    default: return begin(out, BEH_YIELD, 1);
  }
}

// Close in: steers at the target for up to 300 ticks; ends with the closeness.
BehaviourResult* beh_close_in(BehaviourResult* out, WorldObject* obj, int16_t step, float, AiArg* locals, AiArg, AiArg,
                              AiArg) {
  WorldObject* t = obj->body->target;
  if (step <= 1) locals[1] = 0;
  pilot_approach(obj, translation(t), &t->body->velocity, 3000.0f);
  locals[1] += g_frame_ticks;
  float d = obj_distance(obj, t, nullptr);
  if (d < 3000.0f || locals[1] > 300) {
    begin(out, BEH_POP, 1);
    out->value = d < 30000.0f ? 1.0f - d / 30000.0f : 0.0f;
    return out;
  }
  return begin(out, BEH_YIELD, 2);
}

// Break off: steers away from the second target for arg A ticks.
BehaviourResult* beh_break_off(BehaviourResult* out, WorldObject* obj, int16_t step, float, AiArg* locals, AiArg a,
                               AiArg, AiArg) {
  if (step <= 1) locals[0] = 0;
  Vec3 p = translation(obj), q = translation(obj->body->second_target);
  pilot_approach(obj, Vec3{2 * p.x - q.x, 2 * p.y - q.y, 2 * p.z - q.z}, nullptr, 1000.0f);
  locals[0] += g_frame_ticks;
  return locals[0] > a ? begin(out, BEH_POP, 1) : begin(out, BEH_YIELD, 2);
}

// Cruise: to a random point near the middle, a new one now and then.
BehaviourResult* beh_cruise(BehaviourResult* out, WorldObject* obj, int16_t step, float, AiArg* locals, AiArg, AiArg,
                            AiArg) {
  if (step <= 1 || sw_rand() % 200 < 1) {
    locals[0] = sw_rand() % 40000 - 20000;
    locals[1] = sw_rand() % 40000 - 20000;
  }
  pilot_approach(obj, Vec3{(float)locals[0], (float)locals[1], 0.0f}, nullptr, 2000.0f);
  return begin(out, BEH_YIELD, 2);
}

const BehaviourRegistryRow* run_registry() {
  static std::vector<BehaviourRegistryRow> rows;
  rows.clear();
  for (const BehaviourRegistryRow* r = g_behaviour_registry; r->routine; r++) rows.push_back(*r);
  rows.push_back({"fight", beh_fight, ID_FIGHT, BF_NEEDS_TARGET | BF_COPY_TARGET | BF_END_ON_DEATH});
  rows.push_back({"close in", beh_close_in, ID_CLOSE_IN, BF_NEEDS_TARGET | BF_END_ON_DEATH});
  rows.push_back({"break off", beh_break_off, ID_BREAK_OFF, BF_NEEDS_SECOND});
  rows.push_back({"cruise", beh_cruise, ID_CRUISE, 0});
  rows.push_back({nullptr, nullptr, 0, 0});
  return rows.data();
}

float threat(WorldObject* obj, WorldObject* c, int32_t) { return 1.0e9f / (1.0f + obj_distance(obj, c, nullptr)); }

WorldObject* nearest(const SensorNoise*, uint32_t want, uint32_t reject, WorldObject* from, float range) {
  WorldObject* best = nullptr;
  for (WorldObject* o = g_world_objects.next; o != &g_world_objects; o = o->next) {
    if (o == from) continue;
    uint32_t bits = o->controller->role_bits;
    float d = obj_distance(o, from, nullptr);
    if ((bits & want) == want && !(bits & reject) && d < range) {
      best = o;
      range = d;
    }
  }
  return best;
}

// A craft of side 1 or 2 with goals as the craft set-up gives them (fight when hurt,
// cruise otherwise), plus a hunt for the nearest enemy with a time limit and a cool-down.
WorldObject* spawn(int side) {
  Vec3d at{(double)(sw_rand() % 40000 - 20000), (double)(sw_rand() % 40000 - 20000), 0.0};
  WorldObject* o = make_craft(side == 1 ? 0x84 : 0x104, at, (int16_t)side);
  if (!o) return nullptr;
  AiPilot* p = o->body->pilot;
  p->goals[0].name = "defend";
  ai_goal_set_condition(p, 0, 0, 0, 0, 100, ai_score_health_threshold, 79, 0);
  ai_goal_set_behaviour(p, 0, ID_FIGHT, 0, 0, 0);
  p->goals[1].name = "cruise";
  ai_goal_set_condition(p, 1, 0, 0, 0, 1, ai_score_constant, 80, 0);
  ai_goal_set_behaviour(p, 1, ID_CRUISE, 0, 0, 0);
  int16_t hunt = ai_goal_add(p, "hunt");
  ai_goal_set_condition(p, hunt, 0, 200, 1500, 2, ai_score_nearest_enemy, ROLE_CRAFT | (side == 1 ? 0x100 : 0x80),
                        side == 1 ? 0x80 : 0x100);
  ai_goal_set_behaviour(p, hunt, ID_FIGHT, 0, 0, 0);
  ai_goal_select(o, 1);
  return o;
}

uint64_t fnv(uint64_t h, int64_t v) {
  for (int i = 0; i < 8; i++) {
    h ^= (uint64_t)(v >> (i * 8)) & 0xFF;
    h *= 1099511628211ull;
  }
  return h;
}

int32_t slot_of(const WorldObject* o) { return o ? (int32_t)(o - obj_pool_slot(0)) : -1; }

struct RunResult {
  uint64_t digest = 14695981039346656037ull;
  int32_t goal_switches = 0, deaths = 0, max_depth = 0, fights = 0;
  std::string fault;
};

RunResult run_once() {
  RunResult r;
  world_reset();
  pilot_pool_reset();
  ai_build_behaviour_tables_from(run_registry());
  g_ai_hooks.threat_score = threat;
  g_ai_hooks.find_nearest_by_faction = nearest;
  g_scene_unbuilt = 0;
  sw_srand(7);
  for (int i = 0; i < CRAFT; i++) spawn(1 + i % 2);
  std::vector<int16_t> last_goal(OBJ_POOL_SIZE, -1);
  for (int frame = 0; frame < FRAMES && r.fault.empty(); frame++) {
    g_frame_ticks = 1 + sw_rand() % 20;
    g_frame_seconds = (float)g_frame_ticks / 100.0f;
    g_time_ticks += g_frame_ticks;
    world_step();
    world_test::calls().clear();
    // Damage to one craft a frame; the dead are replaced on their side.
    std::vector<WorldObject*> all = world_test::active_list();
    WorldObject* hit = all[(size_t)sw_rand() % all.size()];
    hit->body->health -= sw_rand() % 12;
    if (hit->body->health <= 0) {
      int side = hit->body->pilot->side;
      obj_destroy(hit);
      last_goal[(size_t)slot_of(hit)] = -1;
      r.deaths++;
      if (!spawn(side)) r.fault = "no craft could be made";
    }
    // Checks and the digest of the goal choices.
    int32_t pilots = 0;
    for (int32_t i = 0; i < AI_PILOT_POOL_SIZE; i++) pilots += (pilot_pool_slot(i)->flags & PILOT_IN_USE) ? 1 : 0;
    if (pilots != CRAFT) r.fault = "pilots in use: " + std::to_string(pilots);
    for (WorldObject* o = g_world_objects.next; o != &g_world_objects; o = o->next) {
      AiPilot* p = o->body->pilot;
      if (p->top < 0 || p->top >= AI_FRAMES) r.fault = "top out of range";
      if (!std::isfinite(o->body->position.x) || !std::isfinite(o->body->thrust[2])) r.fault = "not finite";
      r.max_depth = std::max(r.max_depth, (int32_t)p->top + 1);
      if (ai_top_frame(p)->id == ID_CLOSE_IN) r.fights++;
      int16_t& last = last_goal[(size_t)slot_of(o)];
      if (last >= 0 && last != p->current_goal) r.goal_switches++;
      last = p->current_goal;
      r.digest = fnv(r.digest, slot_of(o));
      r.digest = fnv(r.digest, p->current_goal);
      r.digest = fnv(r.digest, ai_top_frame(p)->id);
      r.digest = fnv(r.digest, ai_top_frame(p)->step);
      r.digest = fnv(r.digest, slot_of(o->body->target));
    }
  }
  g_scene_unbuilt = 255;
  if (r.fault.empty()) r.fault = world_test::check_invariants();
  return r;
}

class AiRunTest : public AiTest {};

TEST_F(AiRunTest, EightyPilotsFlyTenThousandFramesAndRepeatBitForBit) {
  RunResult first = run_once();
  ASSERT_EQ(first.fault, "");
  RunResult second = run_once();
  ASSERT_EQ(second.fault, "");
  EXPECT_EQ(first.digest, second.digest);
  EXPECT_EQ(first.goal_switches, second.goal_switches);
  // The run did what it is for: goals changed, craft died and fought, stacks grew.
  EXPECT_GT(first.goal_switches, 1000);
  EXPECT_GT(first.deaths, 100);
  EXPECT_GT(first.fights, 1000);
  EXPECT_GE(first.max_depth, 2);
  RecordProperty("goal_switches", first.goal_switches);
  RecordProperty("deaths", first.deaths);
}

}  // namespace
