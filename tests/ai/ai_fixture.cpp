// The AI's headless fixture.
#include "tests/ai/ai_fixture.h"

#include <array>
#include <utility>

#include "app/app.h"
#include "gfx/random.h"
#include "world/flight.h"
#include "world/hooks.h"

namespace ai_test {

namespace {

// Tests put Answers in one map keyed by behaviour id and step, and the scripted routines look them
// up there when the executor calls them, logging each call. Both the map and the log are statics
// shared by the whole process, so SetUp empties them. build_scripted installs the routines, and
// TearDown puts the game's own tables back.
std::map<std::pair<int32_t, int16_t>, Answer>& answers() {
  static std::map<std::pair<int32_t, int16_t>, Answer> m;
  return m;
}

// The routine signature carries no behaviour id, so each id gets its own instantiation.
template <int ID>
BehaviourResult* scripted(BehaviourResult* out, WorldObject*, int16_t step, float value, AiArg*, AiArg, AiArg, AiArg) {
  std::string line = std::to_string(ID) + ":" + std::to_string(step);
  // The text is cut, not rounded: 0.7519 prints as "0.751900" and logs as "@0.75".
  if (value != 0.0f) line += "@" + std::to_string(value).substr(0, 4);
  routine_calls().push_back(line);
  auto it = answers().find({ID, step});
  Answer a;
  // Without the else branch, an unanswered step 5 would jump to Answer's default next step, 1.
  if (it != answers().end())
    a = it->second;
  else
    a.next_step = step;
  *out = BehaviourResult{};
  out->status = a.status;
  out->value = a.value;
  out->next_step = a.next_step;
  out->child_id = a.child;
  out->child_a = a.a;
  out->child_b = a.b;
  out->child_c = a.c;
  out->limit = a.limit;
  out->alt_step = a.alt_step;
  out->result_slot = a.result_slot;
  return out;
}

template <int... I>
constexpr std::array<BehaviourRoutine, sizeof...(I)> routines(std::integer_sequence<int, I...>) {
  return {scripted<I>...};
}
const auto k_routines = routines(std::make_integer_sequence<int, SCRIPTED_IDS>{});

}  // namespace

// A second answer for the same id and step replaces the first.
void answer(int32_t id, int16_t step, Answer a) { answers()[{id, step}] = a; }

std::vector<std::string>& routine_calls() {
  static std::vector<std::string> v;
  return v;
}

void build_scripted(const std::map<int32_t, uint32_t>& flags, const std::vector<int32_t>& missing) {
  static std::vector<BehaviourRegistryRow> rows;
  rows.clear();
  for (int32_t id = 0; id < SCRIPTED_IDS; id++) {
    bool skip = false;
    for (int32_t m : missing) skip |= m == id;
    if (skip) continue;
    auto f = flags.find(id);
    rows.push_back({"scripted", k_routines[(size_t)id], id, f != flags.end() ? f->second : 0});
  }
  // The row with a null routine ends the table.
  rows.push_back({nullptr, nullptr, 0, 0});
  ai_build_behaviour_tables_from(rows.data());
}

WorldObject* make_craft(uint32_t role_bits, Vec3d position, int16_t side) {
  WorldObject* o = world_test::make_object(0, position);
  if (!o) return nullptr;
  AiPilot* p = pool_new_pilot();
  if (!p) return nullptr;
  o->body->pilot = p;
  o->controller->role_bits = role_bits;
  p->side = side;
  p->skill = 100;
  flight_model_init(&p->flight_model, 7000, 500, 2500, 1e6f, 30, 30, 30, 12000);
  p->nominal_flight_model = p->flight_model;
  // The body points into the pilot's own model, so later changes to that model reach it directly.
  o->body->flight_model = &p->flight_model;
  o->move_fn = obj_motion_update;
  ai_goals_init(p);
  ai_plan_reset(p);
  obj_set_think(o, ai_think);
  return o;
}

void AiTest::SetUp() {
  world_test::WorldTest::SetUp();
  ai_register_hooks();
  pilot_pool_reset();
  g_ai_hooks = AiHooks{};
  g_ai_ignored_object = nullptr;
  answers().clear();
  routine_calls().clear();
  // A fixed seed makes each test draw the same random sequence.
  sw_srand(1);
  g_frame_ticks = 20;
}

void AiTest::TearDown() {
  g_ai_hooks = AiHooks{};
  ai_build_behaviour_tables();
  world_test::WorldTest::TearDown();
}

}  // namespace ai_test
