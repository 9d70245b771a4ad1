// The sandbox mission (data/scripts/sandbox.scr) run in process for 10,000 frames: its
// script and the world step every frame, the world's list invariants checked along the
// way, the craft on their courses (each reaches every waypoint of its course, the loop
// more than once), the targets drifting, and the main view's frames at a few points
// compared with pinned CRCs. After a change that alters what the sandbox draws, look at
// the frames (STARWAKE_SCENE_PNG=DIR writes them) and pin the new CRCs with
//   STARWAKE_UPDATE_GOLDEN=1 build/bin/test_flow --gtest_filter='Sandbox*'
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "ai/behave.h"
#include "ai/goals.h"
#include "app/input.h"
#include "cockpit/player.h"
#include "world/callbacks.h"
#include "ai/pilot.h"
#include "app/app.h"
#include "combat/contacts.h"
#include "combat/hooks.h"
#include "combat/launcher.h"
#include "combat/stats.h"
#include "flow/cmd_world.h"
#include "flow/game.h"
#include "flow/spawn.h"
#include "gfx/random.h"
#include "res/res.h"
#include "scene/backdrop.h"
#include "scene/cam.h"
#include "scene/lwo.h"
#include "script/hooks.h"
#include "script/interp.h"
#include "script/readers.h"
#include "script/sym.h"
#include "tests/scene/scene_fixture.h"
#include "tests/world/world_fixture.h"
#include "world/coll.h"
#include "world/register.h"
#include "world/step.h"
#include "world/weapons.h"

namespace {

const std::string k_golden = std::string(SW_FIXTURES) + "/sandbox/frames.txt";
constexpr int FRAMES = 10000;
constexpr int FRAME_TICKS = 2;  // 20 ms a frame, as the headless game runs
const int k_shots[] = {1, 2000, 6000, FRAMES};

class SandboxTest : public scene_test::SceneTest {
 protected:
  void SetUp() override {
    // The run depends on nothing the tests before it left: the clock seeds the world's
    // generator at its reset.
    g_time_ticks = 0;
    g_origin_shift = Vec3{0, 0, 0};
    // The sky keeps the stars of an earlier backdrop beyond those the catalogue gives.
    g_stars.fill(StarfieldStar{});
    g_scr_hooks = ScrHooks{};
    SceneTest::SetUp();
    ASSERT_GT(res_init_from_free_memory(int64_t(64) << 20), 0);
    lwo_register();
    if (!scr_is_initialised()) scr_init();
    world_register_hooks();
    weapons_register_hooks();
    ai_register_hooks();
    combat_register_hooks();
    contacts_register_hooks();
    stats_register_hooks();
    camera_register_hooks();
    spawn_register_hooks();
    ai_build_behaviour_tables();
    world_reset();
    camera_reset();
    game_register_commands();
    scr_mark_builtins();
    res_mark();
    sw_srand(1);
  }
  void TearDown() override {
    // A level started here lets the world think; the next test starts without a scene
    // again, however this one ended.
    g_scene_unbuilt = 255;
    scr_reset();
    res_release_to_mark();
    SceneTest::TearDown();
    launcher_models_forget();  // they belonged to the 3D library's session that ended
  }
  static WorldObject* named(const char* name) {
    ScriptSymbol* s = scr_find_symbol(name);
    return s ? scr_symbol_object(s) : nullptr;
  }
  // Runs a mission script's set-up and starts its level as the game does once the scene is
  // built: the main camera bound, messages, collisions and thinking running. *cursor is
  // where the script goes on each frame.
  static void start_level(const char* script, ScriptCell** cursor) {
    *cursor = scr_load(script);
    ASSERT_NE(*cursor, nullptr);
    scr_run(cursor, 0);
    camera_bind(named("cam_main"), named("cam_target"));
    g_scene_unbuilt = 0;
  }
};

std::map<int, std::string> read_golden() {
  std::map<int, std::string> out;
  std::ifstream in(k_golden);
  int frame;
  std::string crc;
  while (in >> frame >> crc) out[frame] = crc;
  return out;
}

TEST_F(SandboxTest, FliesTenThousandFramesOnItsCoursesWithTheListsIntact) {
  ScriptCell* cursor = scr_load("sandbox.scr");
  ASSERT_NE(cursor, nullptr);
  scr_run(&cursor, 0);
  camera_bind(named("cam_main"), named("cam_target"));
  ASSERT_NE(g_player_craft, nullptr);
  ASSERT_EQ(g_player_craft, named("player"));
  ASSERT_NE(g_player_craft->controller->root->model, nullptr) << "the script's LightWave models load";
  Widget* v = view(&g_main_camera);

  const char* courses[] = {"patrol_a", "patrol_b", "freighter"};
  std::map<std::string, std::set<WorldObject*>> reached;
  std::map<std::string, int> changes;
  std::map<std::string, WorldObject*> last;
  for (const char* c : courses) {
    ASSERT_NE(named(c), nullptr) << c;
    last[c] = named(c)->body->target;
  }
  WorldObject* target_a = named("target_a");
  ASSERT_NE(target_a, nullptr);
  const Vec3d drift_start = target_a->body->position;
  const size_t objects = world_test::active_list().size();
  // The survey craft on its orbit round Aris: its distance from the planet's centre.
  WorldObject* surveyor = named("surveyor");
  WorldObject* aris = named("aris");
  ASSERT_TRUE(surveyor && aris);
  ASSERT_EQ(surveyor->body->orbit_body, aris) << "placed inside the planet's pull, it is bound to it";
  auto orbit_radius = [&] {
    const Vec3d d{surveyor->body->position.x - aris->body->position.x,
                  surveyor->body->position.y - aris->body->position.y,
                  surveyor->body->position.z - aris->body->position.z};
    return vec3d_length(&d);
  };
  const double r0 = orbit_radius();
  double worst = 0.0;

  const std::map<int, std::string> golden = read_golden();
  std::ostringstream pinned;
  const bool update = std::getenv("STARWAKE_UPDATE_GOLDEN") != nullptr;
  g_frame_ticks = FRAME_TICKS;
  g_frame_seconds = FRAME_TICKS / 100.0f;
  for (int frame = 1; frame <= FRAMES; frame++) {
    g_time_ticks += FRAME_TICKS;
    ASSERT_LE(scr_run(&cursor, 255), SCR_STOP_YIELD);
    world_step();
    world_rebase();
    worst = std::max(worst, std::fabs(orbit_radius() - r0) / r0);
    for (const char* c : courses) {
      WorldObject* t = named(c)->body->target;
      if (t != last[c]) {
        reached[c].insert(last[c]);
        changes[c]++;
        last[c] = t;
      }
    }
    if (frame % 500 == 0) {
      ASSERT_EQ(world_test::check_invariants(), "") << "frame " << frame;
    }
    for (int shot : k_shots) {
      if (frame != shot) continue;
      render(v);
      char crc[16];
      snprintf(crc, sizeof crc, "%08x", scene_test::frame_crc());
      scene_test::write_png("sandbox_" + std::to_string(frame));
      pinned << frame << " " << crc << "\n";
      if (!update) {
        auto g = golden.find(frame);
        ASSERT_NE(g, golden.end()) << "no pinned CRC for frame " << frame << " in " << k_golden;
        EXPECT_EQ(g->second, crc) << "frame " << frame;
      }
    }
  }
  if (update) std::ofstream(k_golden) << pinned.str();

  EXPECT_EQ(world_test::active_list().size(), objects) << "nothing ended or was added";
  EXPECT_EQ(named("player"), g_player_craft);
  EXPECT_EQ(reached["patrol_a"].size(), 4u) << "every waypoint of the loop";
  EXPECT_EQ(reached["patrol_b"].size(), 4u);
  EXPECT_GT(changes["patrol_a"], 4) << "round the loop more than once";
  EXPECT_EQ(reached["freighter"].size(), 2u) << "both ends of the lane";
  const Vec3d& p = target_a->body->position;
  EXPECT_NEAR(p.x - drift_start.x, 20.0 * FRAMES * FRAME_TICKS / 100.0, 1.0) << "the target drifts as set";
  EXPECT_NEAR(p.z - drift_start.z, -40.0 * FRAMES * FRAME_TICKS / 100.0, 1.0);
  EXPECT_LT(worst, 0.01) << "the survey craft keeps within 1% of its orbit's radius";
  EXPECT_EQ(surveyor->body->orbit_body, aris);
}

// The jump-out effect (it needs the scene for its emitter): only a piloted object jumps.
TEST_F(SandboxTest, TheJumpOutEffectNeedsAPilot) {
  static const char k_text[] =
      "declare_object a c\n"
      "create_object a a_node no_model think_0 move_1\n"
      "create_craft c no_model \"C\" class_8 side_1 0 0 9000\n"
      "jump_out_effect a 50\njump_out_effect c 50\n";
  ScriptCell* cells = scr_load_memory("jump.scr", k_text, sizeof k_text - 1);
  ASSERT_NE(cells, nullptr);
  scr_run(&cells, 0);
  EXPECT_EQ(named("a")->body->flags & 0x2000000u, 0u) << "no pilot: no jump";
  EXPECT_EQ(named("c")->body->flags & 0x2000000u, 0x2000000u);
  const MsgRecord* m = msg_fetch(named("c")->mailbox);
  EXPECT_EQ(m, nullptr) << "the message that ends the jump is due after 50 ticks";
}

// A model file dropped on the game becomes the player craft's model: its root part shows
// it and collides by its boxes; a file that does not load changes nothing.
TEST_F(SandboxTest, ADroppedModelBecomesThePlayerCraftsModel) {
  ScriptCell* cursor = scr_load("sandbox.scr");
  ASSERT_NE(cursor, nullptr);
  scr_run(&cursor, 0);
  ASSERT_NE(g_player_craft, nullptr);
  PartNode* root = g_player_craft->controller->root;
  const Model* before = root->model;
  open_by_extension("models\\no_such.lwo");
  EXPECT_EQ(root->model, before);
  open_by_extension("models\\cruiser.lwo");
  ASSERT_NE(root->model, before);
  EXPECT_NE(root->boxes, nullptr) << "the cruiser's collision boxes";
  EXPECT_EQ(root->boxes, collision_set_find(root->model));
  EXPECT_GT(g_player_craft->body->radius, 0.0f);
}

// The raiders' goals are the craft set-up's: left alone they hold still; once one is
// attacked by the player (the attacker as the hit code records it) it turns to the fight,
// chooses the player and fires on it.
TEST_F(SandboxTest, TheRaidersHoldStillUntilAttackedThenFightBack) {
  ScriptCell* cursor = nullptr;
  ASSERT_NO_FATAL_FAILURE(start_level("sandbox.scr", &cursor));
  WorldObject* player = g_player_craft;
  WorldObject* raider = named("raider_a");
  ASSERT_NE(raider, nullptr);
  ASSERT_NE(player, nullptr);
  g_frame_ticks = FRAME_TICKS;
  g_frame_seconds = FRAME_TICKS / 100.0f;
  auto run = [&](int frames, auto&& until) {
    for (int i = 0; i < frames; i++) {
      g_time_ticks += FRAME_TICKS;
      scr_run(&cursor, 255);
      world_step();
      world_rebase();
      if (until()) return true;
    }
    return false;
  };
  run(600, [] { return false; });
  EXPECT_EQ(ai_top_frame(raider->body->pilot)->id, 61) << "holding still";
  EXPECT_LT(raider->body->speed, 50.0f);
  raider->controller->target = player;
  raider->controller->target_aux = 200;
  const bool fought =
      run(3000, [&] { return raider->body->target == player && raider->body->pilot->current_goal == 0; });
  EXPECT_TRUE(fought) << "the fight goal took over against the player";
  // Its guns fire at the player (each shot names its target and starts the refire time).
  const bool fired = run(6000, [&] {
    for (Launcher* l = raider->body->launchers; l; l = l->next)
      if (l->target == player && l->cooldown > 0.0f) return true;
    return false;
  });
  EXPECT_TRUE(fired) << "the raider fired at the player";
}

// The routine yard (data/scripts/yard.scr) run in process: every object has the routine
// its script chose, and each does what it says with the stick, the buttons, the keys and
// the mouse as the game reads them. The swarm circles the drone the stick turns in loops,
// each member between half and one and a half times its start distance; the right mouse button puts the beacon about
// where the mouse points; Space drives the test vehicle along its nose; button 1 backs the tug toward the player; the
// stray marker is put on the box's far wall.
TEST_F(SandboxTest, TheRoutineYardsObjectsMoveByTheirRoutines) {
  ScriptCell* cursor = scr_load("yard.scr");
  ASSERT_NE(cursor, nullptr);
  scr_run(&cursor, 0);
  g_scene_unbuilt = 0;  // as in the game once its scene is built: thinking runs
  const struct {
    const char* name;
    ObjFn think, move;
  } routines[] = {
      {"drone", nullptr, beh_joystick_drive}, {"swarm_1", nullptr, beh_swarm_follow},
      {"swarm_4", nullptr, beh_swarm_follow}, {"beacon", nullptr, beh_mouse_drive},
      {"vehicle", beh_test_vehicle, nullptr}, {"tug", beh_button_thrust, nullptr},
      {"stray", nullptr, beh_box_bounce},
  };
  for (const auto& r : routines) {
    WorldObject* o = named(r.name);
    ASSERT_NE(o, nullptr) << r.name;
    if (r.think) {
      EXPECT_EQ(o->think_fn, r.think) << r.name;
    }
    if (r.move) {
      EXPECT_EQ(o->move_fn, r.move) << r.name;
    }
  }
  WorldObject* drone = named("drone");
  WorldObject* vehicle = named("vehicle");
  WorldObject* tug = named("tug");
  auto at = [](WorldObject* o) { return Vec3{o->body->matrix.m[12], o->body->matrix.m[13], o->body->matrix.m[14]}; };
  auto gap = [&](WorldObject* a, WorldObject* b) {
    const Vec3 p = at(a), q = at(b);
    const Vec3 d{p.x - q.x, p.y - q.y, p.z - q.z};
    return vec3_length(&d);
  };
  g_frame_ticks = FRAME_TICKS;
  g_frame_seconds = FRAME_TICKS / 100.0f;
  auto run = [&](int frames) {
    for (int i = 0; i < frames; i++) {
      g_time_ticks += FRAME_TICKS;
      ASSERT_LE(scr_run(&cursor, 255), SCR_STOP_YIELD);
      world_step();
      world_rebase();
    }
  };
  const char* const swarm[] = {"swarm_1", "swarm_2", "swarm_3", "swarm_4"};
  float start[4];
  for (int i = 0; i < 4; i++) start[i] = gap(named(swarm[i]), drone);
  const Mat4 drone_start = drone->body->matrix;
  g_joystick_state.x = 60;
  run(300);
  EXPECT_NE(drone->body->matrix.m[8], drone_start.m[8]) << "the stick turns the drone";
  EXPECT_EQ(at(drone).z, drone_start.m[14]) << "in place";
  float farthest[4] = {}, nearest[4] = {1e30f, 1e30f, 1e30f, 1e30f};
  for (int f = 0; f < 2000; f++) {
    run(1);
    for (int i = 0; i < 4; i++) {
      farthest[i] = std::max(farthest[i], gap(named(swarm[i]), drone));
      nearest[i] = std::min(nearest[i], gap(named(swarm[i]), drone));
    }
  }
  for (int i = 0; i < 4; i++) {
    EXPECT_LT(farthest[i], start[i] * 1.5f) << swarm[i] << ": it keeps round the drone";
    EXPECT_GT(nearest[i], start[i] * 0.5f) << swarm[i] << ": in loops about it, not through it";
  }

  g_mouse_x = 420;
  g_mouse_y = 290;
  g_key_table[INPUT_KEY_MOUSE_RIGHT] = 255;
  run(1);
  g_key_table[INPUT_KEY_MOUSE_RIGHT] = 0;
  const Vec3 b = at(named("beacon"));
  EXPECT_GE(b.x, 100 * CALLBACK_K_MOUSE);
  EXPECT_LT(b.x, 100 * CALLBACK_K_MOUSE + 512);
  EXPECT_GE(b.y, 50 * CALLBACK_K_MOUSE);
  EXPECT_LT(b.z, 512.0f);

  const Vec3 v0 = at(vehicle);
  g_key_table[CALLBACK_SCAN_THRUST] = 255;
  run(100);
  g_key_table[CALLBACK_SCAN_THRUST] = 0;
  const Vec3 v1 = at(vehicle);
  const Vec3 nose{vehicle->body->matrix.m[8], vehicle->body->matrix.m[9], vehicle->body->matrix.m[10]};
  const Vec3 moved{v1.x - v0.x, v1.y - v0.y, v1.z - v0.z};
  EXPECT_GT(vec3_dot(&moved, &nose), 100.0f) << "Space drives the test vehicle along its nose";

  const float tug_start = gap(tug, g_player_craft);
  g_joystick_buttons = 0x1;
  run(20);
  g_joystick_buttons = 0;
  EXPECT_EQ(tug->body->thrust[2], -20 * CALLBACK_K_BTN);
  run(20);
  EXPECT_LT(gap(tug, g_player_craft), tug_start - 1000.0f) << "button 1 backs the tug toward the player";
  g_joystick_buttons = 0x2;
  run(1);
  g_joystick_buttons = 0;
  EXPECT_EQ(tug->body->thrust[2], 0.0f);

  EXPECT_EQ(at(named("stray")).z, CALLBACK_BOX_MAX[2]) << "on the box's far wall";
  g_joystick_state = JoystickState{};
  g_mouse_x = g_mouse_y = 0;
}

// Two fighters on a head-on course, a little off each other's line, each flying to a
// waypoint behind the other: thinking, their pilots' avoidance turns each off the other's
// path and they fly past each other; without a think they coast into each other.
struct HeadOnRun {
  bool passed = false;  // each came out behind the other
  double nearest = 1e30, touch = 0.0;
};

class HeadOnTest : public SandboxTest {
 protected:
  HeadOnRun fly(const char* think) {
    static std::string text;
    text = std::string(
               "declare_model fighter_model\n"
               "declare_object a b wa wb\n"
               "load_resource fighter_model \"models\\fighter.lwo\" lwo_model\n"
               "absolute_coords\n"
               "create_waypoint wa \"WA\" 0 0 -150 off\n"
               "create_waypoint wb \"WB\" 0 0 150 off\n"
               "create_craft a fighter_model \"A\" class_8 side_1 0 0 -6000\n"
               "create_craft b fighter_model \"B\" class_8 side_1 150 0 6000 180\n"
               "set_flight_model a 7000 500 2500 1000000 30 30 30 800\n"
               "set_flight_model b 7000 500 2500 1000000 30 30 30 800\n"
               "set_goal 1 0 a \"go_to\" 0 0 0 wb 100\nset_goal_args 1 a 1000 wb 1\n"
               "set_goal 1 0 b \"go_to\" 0 0 0 wa 100\nset_goal_args 1 b 1000 wa 1\n"
               "set_velocity a 0 0 800\nset_velocity b 0 0 -800\n"
               "set_think a ") +
           think + "\nset_think b " + think + "\n";
    ScriptCell* cells = scr_load_memory("head_on.scr", text.c_str(), (uint32_t)text.size());
    HeadOnRun r;
    EXPECT_NE(cells, nullptr);
    if (!cells) return r;
    scr_run(&cells, 0);
    WorldObject* a = named("a");
    WorldObject* b = named("b");
    EXPECT_TRUE(a && b);
    if (!a || !b) return r;
    r.touch = a->body->radius + b->body->radius;
    scene_prepare_view(a, nullptr);  // the first view builds the scene: the parts get their hulls
    g_frame_ticks = FRAME_TICKS;
    g_frame_seconds = FRAME_TICKS / 100.0f;
    for (int frame = 0; frame < 1500 && !r.passed; frame++) {
      g_time_ticks += FRAME_TICKS;
      world_step();
      const Vec3d d{b->body->position.x - a->body->position.x, b->body->position.y - a->body->position.y,
                    b->body->position.z - a->body->position.z};
      r.nearest = std::min(r.nearest, vec3d_length(&d));
      r.passed = d.z < -r.touch;
    }
    g_scene_unbuilt = 255;
    return r;
  }
};

TEST_F(HeadOnTest, UnderAvoidanceTheyPass) {
  const HeadOnRun r = fly("think_1");
  EXPECT_TRUE(r.passed) << "they flew past each other";
  EXPECT_GT(r.nearest, r.touch) << "and never touched";
}

TEST_F(HeadOnTest, WithoutItTheyCollide) {
  const HeadOnRun r = fly("think_0");
  EXPECT_LT(r.nearest, r.touch) << "they met";
  EXPECT_FALSE(r.passed) << "and bounced apart";
}

}  // namespace

// The goal yard (data/scripts/goals.scr) run in process: each craft leaves its first goal
// for its second when that goal's condition changes (the script's events at 4 and 20
// seconds, or where the craft has flown), and runs the behaviour of the goal that took over.
TEST_F(SandboxTest, TheGoalYardsCraftChangeGoalsAsTheirConditionsChange) {
  ScriptCell* cursor = nullptr;
  ASSERT_NO_FATAL_FAILURE(start_level("goals.scr", &cursor));
  g_frame_ticks = FRAME_TICKS;
  g_frame_seconds = FRAME_TICKS / 100.0f;
  constexpr int DEPOT_LOST = 200, DAMAGED = 1000;  // the script's events, in frames
  struct Case {
    const char* craft;
    const char* from;
    const char* to;
    int not_before;     // the frame of the event that changes the condition
    int32_t behaviour;  // the new goal's behaviour at the bottom of the stack
    const char* near;   // what the craft is near when it changes, within `within`
    float within;
    int switched = -1;  // the frame it changed
  } cases[] = {
      {"scout", "go_to", "arrive", 0, 61, "buoy", 16000 * 0.45f},
      {"hunter", "close_in", "attack_near", 0, 59, "tanker", 12000 * 0.45f},
      {"duelist", "press", "retreat", DAMAGED, 57, nullptr, 0},
      {"warden", "strike", "regroup", 0, 43, nullptr, 0},  // the drone dies by its guns or the script
      {"picket", "all_clear", "fight", 0, 33, "raider", 10000},
      {"skirmisher", "skirmish", "go_to", DAMAGED, 47, nullptr, 0},
      {"courier", "make_for", "default", DEPOT_LOST, 61, nullptr, 0},
  };
  auto goal_of = [](WorldObject* o) {
    const AiPilot* p = o->body->pilot;
    const char* g = p->goals[p->current_goal].name;
    return std::string(g ? g : "");
  };
  for (Case& c : cases) {
    WorldObject* o = named(c.craft);
    ASSERT_TRUE(o && o->body && o->body->pilot) << c.craft;
    EXPECT_EQ(goal_of(o), c.from) << c.craft;
  }
  for (int frame = 0; frame < 1600; frame++) {
    g_time_ticks += FRAME_TICKS;
    scr_run(&cursor, 255);
    world_step();
    world_rebase();
    for (Case& c : cases) {
      WorldObject* o = named(c.craft);
      if (c.switched >= 0 || goal_of(o) != c.to) continue;
      c.switched = frame;
      EXPECT_GE(frame, c.not_before) << c.craft << " changed goals before its condition did";
      AiPilot* p = o->body->pilot;
      EXPECT_EQ(p->frames[0].id, c.behaviour) << c.craft;
      // The goal that took over is the better one by the conditions as they now stand.
      auto now = [&](const char* name) {
        GoalSlot& g = p->goals[ai_goal_find(p, name)];
        return (int64_t)g.condition(o, g.cond_a, g.cond_b, &g) * g.weight;
      };
      EXPECT_GT(now(c.to), now(c.from)) << c.craft;
      if (c.near) {
        EXPECT_LT(obj_distance(o, named(c.near), nullptr), c.within) << c.craft;
      }
    }
  }
  for (const Case& c : cases) EXPECT_GE(c.switched, 0) << c.craft << " never took up " << c.to;
  // What the new goals do: the picket fights the raider that came near, the duelist has
  // flown off from the hulk, the scout holds still by the buoy.
  EXPECT_EQ(named("picket")->body->target, named("raider"));
  EXPECT_GT(obj_distance(named("duelist"), named("hulk"), nullptr), 24000.0f);
  EXPECT_LT(named("scout")->body->speed, 50.0f);
}
