// A headless duel of scripted fire: the player's fighter fires its guns at an enemy craft
// until the hits destroy it; the kill is scored and logged once, the craft breaks into its
// fracture pieces, the pieces drift apart, and every list invariant holds throughout. The
// break-up is pinned by golden frames (set STARWAKE_SCENE_PNG to a folder to look at them).
#include <cstdlib>
#include <string>
#include <vector>

#include "ai/hooks.h"
#include "ai/pilot.h"
#include "app/app.h"
#include "combat/contact_fn.h"
#include "combat/damage.h"
#include "combat/fire.h"
#include "combat/hooks.h"
#include "combat/launcher.h"
#include "combat/stats.h"
#include "gfx/random.h"
#include "scene/fracture.h"
#include "scene/lwo.h"
#include "scene/particle.h"
#include "script/hooks.h"
#include "tests/scene/scene_fixture.h"
#include "tests/world/world_fixture.h"
#include "world/coll.h"
#include "world/handler.h"
#include "world/hooks.h"
#include "world/movers.h"
#include "world/step.h"
#include "world/weapons.h"

namespace {

std::vector<std::string>& log_lines() {
  static std::vector<std::string> v;
  return v;
}

class Duel : public scene_test::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    pilot_pool_reset();
    ai_register_hooks();
    g_ai_hooks = AiHooks{};
    g_combat_hooks = CombatHooks{};
    combat_register_hooks();
    weapons_register_hooks();
    stats_register_hooks();
    fx_register_hooks();
    fx_emitters_reset();
    stats_reset();
    log_lines().clear();
    g_world_hooks.log_event = [](int16_t type, const char* a, const char* b) {
      log_lines().push_back(std::to_string(type) + " " + (a ? a : "-") + " " + (b ? b : "-"));
    };
    g_freeze_world = 0;
    g_controlled_object = nullptr;
    g_weapon_system = ShipSystem{};
    g_weapon_system.output = g_weapon_system.health = 1.0f;
    g_time_ticks = 1000;
    sw_srand(1);
  }
  void TearDown() override {
    g_player_craft = nullptr;
    g_view_object = nullptr;
    g_light_source_object = g_light_follow_object = nullptr;
    g_scene_unbuilt = 255;
    g_combat_hooks = CombatHooks{};
    world_reset();
    fx_emitters_reset();
    fracture_models_free();
    SceneTest::TearDown();
  }

  // A piloted craft showing the model, collided with as a sphere of its mesh's radius.
  WorldObject* craft(Model* m, Vec3 at, float yaw, int16_t side, const char* name) {
    WorldObject* o = thing(m, at, yaw);
    AiPilot* p = pool_new_pilot();
    o->body->pilot = p;
    p->name = name;
    p->side = side;
    p->skill = 100;
    p->max_hull = 400;
    flight_model_init(&p->flight_model, 7000, 500, 2500, 1e6f, 30, 30, 30, 12000);
    p->nominal_flight_model = p->flight_model;
    o->body->flight_model = &p->flight_model;
    o->body->mass = 2000.0f;
    o->controller->role_bits = (0x40u << side) | 0x4u;
    o->controller->contact_fn = contact_bounce;
    obj_enable_messages(o, obj_message_handler);
    PartNode* root = o->controller->root;
    // Sphere only: craft meet by their spheres, and a gun shot's ray hits within the radius.
    root->flags |= PART_SPHERE_HIT_B | PART_COLLIDABLE;
    root->radius = coll_radius_from_mesh(root);
    o->body->radius = root->radius;
    return o;
  }

  void step(int32_t ticks = 4) {
    g_frame_ticks = ticks;
    g_frame_seconds = (float)ticks / 100.0f;
    g_time_ticks += ticks;
    world_step();
    const std::string broken = world_test::check_invariants();
    ASSERT_EQ(broken, "") << "at " << g_time_ticks;
  }

  void golden(Widget* v, const char* name, uint32_t crc) {
    render(v);
    scene_test::write_png(name);
    const uint32_t actual = scene_test::frame_crc();
    if (std::getenv("STARWAKE_UPDATE_GOLDEN")) std::printf("golden %s = 0x%08X\n", name, unsigned(actual));
    EXPECT_EQ(actual, crc) << name << ": 0x" << std::hex << actual;
  }
};

// The debris holders: tail objects whose root shows no model and whose pieces hang from it.
std::vector<WorldObject*> debris_holders() {
  std::vector<WorldObject*> out;
  for (WorldObject* o = g_world_objects.next; o != &g_world_objects; o = o->next) {
    const PartNode* r = o->controller ? o->controller->root : nullptr;
    if ((o->flags & OBJ_TAIL) && r && !r->model && r->sibling && r->sibling->model) out.push_back(o);
  }
  return out;
}

TEST_F(Duel, ScriptedFireDestroysTheEnemyWhichBreaksUp) {
  Model* fighter = lwo_load_model("models\\fighter.lwo", nullptr, nullptr);
  Model* enemy_model = lwo_load_model("models\\enemy.lwo", nullptr, nullptr);
  ASSERT_TRUE(fighter && enemy_model);
  WorldObject* player = craft(fighter, {0, 0, 0}, 0, 1, "Hawk");
  WorldObject* enemy = craft(enemy_model, {0, 0, 12000}, 30, 2, "Raider");
  g_player_craft = player;
  ASSERT_EQ(stats_track_object(enemy), 255);
  Launcher* gun = launcher_add_gun(player, 0, 0, 0, 0, 0);
  ASSERT_NE(gun, nullptr);
  player->body->launcher_count = 1;
  // The camera looks at the enemy from the side.
  place(camera, {6000, 800, 12000}, -90);
  g_view_object = camera;
  Widget* v = view(&camera);
  render(v);  // the first render builds the scene: the world step runs from now on
  ASSERT_EQ(g_scene_unbuilt, 0);

  int32_t frames = 0;
  for (; frames < 3000 && obj_is_active(enemy); frames++) {
    // The script's fire: a shot every fourth frame.
    if (frames % 4 == 0) {
      gun->cooldown = 0;
      launcher_fire(enemy, 0, 0, 0, player, gun);
    }

    step();
    if (HasFatalFailure()) return;
  }
  ASSERT_FALSE(obj_is_active(enemy)) << "still whole after " << frames << " frames";
  // The kill: scored once for the player, logged once.
  const StatsEntry* e = stats_find((int32_t)g_stats[0].serial);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->killed, 255);
  int32_t kill_lines = 0;
  for (const std::string& l : log_lines()) kill_lines += l == std::to_string(LOG_EVENT_KILL) + " Hawk Raider";
  EXPECT_EQ(kill_lines, 1);
  // The break-up: one debris holder with its spinning pieces, near where the enemy was.
  const std::vector<WorldObject*> holders = debris_holders();
  ASSERT_EQ(holders.size(), 1u);
  WorldObject* d = holders[0];
  int32_t pieces = 0;
  for (PartNode* p = d->controller->root->sibling; p; p = p->sibling) pieces++;
  EXPECT_GE(pieces, 3);
  EXPECT_EQ(d->think_fn, fx_smoke_trail_cb);
  EXPECT_GT(d->body->velocity.z, 0.0f) << "pushed on along the shots' flight";
  golden(v, "duel_break_up_0", 0x7AF084D6);
  for (int i = 0; i < 10; i++) step();
  golden(v, "duel_break_up_10", 0x998D3B44);
  for (int i = 0; i < 20; i++) step();
  golden(v, "duel_break_up_30", 0x4628AD8B);
  // The pieces flew apart from the centre.
  float spread = 0.0f;
  for (PartNode* p = d->controller->root->sibling; p; p = p->sibling)
    spread = std::max(spread, vec3_length(&p->offset));
  EXPECT_GT(spread, 0.0f);
  // The wreck smokes away piece by piece and then ends; its piece models go back.
  for (int i = 0; i < 5000 && obj_is_active(d); i++) step();
  EXPECT_FALSE(obj_is_active(d)) << "the debris holder ended";
  fracture_models_free();
  EXPECT_EQ(fracture_model_count(), 0);
}

}  // namespace
