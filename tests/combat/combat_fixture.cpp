// The combat tests' headless world.
#include "tests/combat/combat_fixture.h"

#include "app/app.h"
#include "gfx/random.h"
#include "scene/particle.h"
#include "scene/scene.h"
#include "script/hooks.h"
#include "world/coll.h"
#include "world/movers.h"
#include "world/part.h"
#include "world/step.h"
#include "world/weapons.h"

namespace combat_test {

namespace {
SceneHooks s_saved_scene_hooks;
}

std::vector<HitInfo>& hits() {
  static std::vector<HitInfo> v;
  return v;
}
std::vector<WorldObject*>& hit_objects() {
  static std::vector<WorldObject*> v;
  return v;
}
std::vector<Spin>& spins() {
  static std::vector<Spin> v;
  return v;
}

WorldObject* make_craft(int16_t side, Vec3d at, float radius) {
  WorldObject* o = ai_test::make_craft((0x40u << side) | 0x4u, at, side);
  if (!o) return nullptr;
  obj_set_think(o, nullptr);  // the tests fire by hand
  o->move_fn = nullptr;
  obj_enable_messages(o, obj_message_handler);
  PartNode* root = part_new_root(o);
  root->radius = radius;
  root->flags |= PART_SPHERE_HIT_B | PART_VISIBLE;  // sphere only: gun shots hit it by their ray
  o->body->radius = radius;
  // The parts follow the craft, as the scene's part update makes them do in the game.
  obj_set_controller_fns(o, obj_sync_node, coll_update_tree);
  obj_sync_node(o);
  coll_update_tree(o);
  return o;
}

void run_frames(int32_t n, int32_t ticks) {
  for (int32_t i = 0; i < n; i++) {
    g_frame_ticks = ticks;
    g_frame_seconds = (float)ticks / 100.0f;
    g_time_ticks += ticks;
    world_step();
  }
}

void CombatTest::SetUp() {
  ai_test::AiTest::SetUp();
  g_combat_hooks = CombatHooks{};
  combat_register_hooks();
  weapons_register_hooks();
  // Firing makes real particle effects: the particle module's entries free their emitters
  // with the objects that carry them.
  s_saved_scene_hooks = g_scene_hooks;
  scene_init();
  fx_register_hooks();
  fx_emitters_reset();
  g_world_hooks.damage_on_hit_message = [](WorldObject* o, const HitInfo* h) {
    hits().push_back(*h);
    hit_objects().push_back(o);
  };
  g_world_hooks.steer_angular_toward = [](WorldObject* o, const Vec3*, const Vec3*, float s) {
    spins().push_back({o, s});
  };
  hits().clear();
  hit_objects().clear();
  spins().clear();
  g_scene_unbuilt = 0;
  g_freeze_world = 0;
  g_controlled_object = nullptr;
  g_weapon_system = ShipSystem{};
  g_weapon_system.output = 1.0f;
  g_weapon_system.health = 1.0f;
  sw_srand(1);
}

void CombatTest::TearDown() {
  g_scene_unbuilt = 255;
  g_combat_hooks = CombatHooks{};
  world_reset();
  fx_emitters_reset();
  scene_destroy();
  scene_shutdown();
  g_scene_hooks = s_saved_scene_hooks;
  ai_test::AiTest::TearDown();
}

}  // namespace combat_test
