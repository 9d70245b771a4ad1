// The mission commands that populate a small world: craft with their pilots, goals,
// sensors and hulls; scripted objects, waypoints and jump points; placement against the
// floating origin and relative to an object; names that link back to their objects; and
// the commands that need an object naming the line when it is missing.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ai/pilot.h"
#include "combat/hooks.h"
#include "combat/launcher.h"
#include "app/app.h"
#include "ai/placement.h"
#include "cockpit/hud.h"
#include "cockpit/player.h"
#include "combat/contact_fn.h"
#include "flow/cmd_world.h"
#include "flow/encounter.h"
#include "flow/game.h"
#include "flow/spawn.h"
#include "gfx/line.h"
#include "res/res.h"
#include "script/cond.h"
#include "script/hooks.h"
#include "script/interp.h"
#include "script/readers.h"
#include "script/sym.h"
#include "tests/flow/world_cmd_fixture.h"
#include "world/msg.h"
#include "scene/planet.h"
#include "scene/scene.h"
#include "world/obj.h"
#include "world/part.h"
#include "world/event.h"
#include "world/tracked.h"
#include "world/callbacks.h"
#include "script/triggers.h"
#include "ai/behave.h"

namespace {

// Each world test feeds short scripts to the interpreter, then looks the declared names up again
// and checks the objects they hold. Names and objects last from one run to the next within a test,
// so a later script can move what an earlier one made, and both are reset between tests. Some
// tests also write C++ globals such as the detail sizes, the radius scale or a command table
// entry, and these are put back by the test itself. The outline test at the end uses no script and
// draws into a small block of bytes.
class WorldCommandTest : public ::testing::Test {
 protected:
  // Called once for the suite, not for each test. The check lets the suite share a process with
  // others that may already have initialised the interpreter.
  static void SetUpTestSuite() {
    if (!scr_is_initialised()) scr_init();
  }
  // A fatal failure in SetUp makes the framework skip the test body, so no test runs on a
  // half-made world.
  void SetUp() override { ASSERT_TRUE(world_commands_set_up()); }
  void TearDown() override {
    scr_reset();
    world_reset();
  }
  // ASSERT_TRUE returns from this helper only, not from the calling test, which goes on after a
  // failed script. That is why the tests check the pointers they look up before using them. The
  // name passed here is the one that the messages carry, and their line numbers count from 1
  // within the text of one run.
  void run(const std::string& text) { ASSERT_TRUE(world_commands_run("world.scr", text)); }
  // Gives null both for an unknown name and for a declared name that holds no object. The lookup
  // is made afresh at each call, so a name that has been given another object yields the new one,
  // while a pointer kept from before still means the old one.
  static WorldObject* named(const char* name) {
    ScriptSymbol* s = scr_find_symbol(name);
    return s ? scr_symbol_object(s) : nullptr;
  }
  static Vec3d pos(const WorldObject* o) { return o->body->position; }
  // Walks the whole fixed pool and counts the slots marked in use. Callers compare two counts, so
  // slots already taken before their script do not matter.
  static int pilots_in_use() {
    int n = 0;
    for (int32_t i = 0; i < AI_PILOT_POOL_SIZE; i++) n += (pilot_pool_slot(i)->flags & PILOT_IN_USE) ? 1 : 0;
    return n;
  }
};

TEST_F(WorldCommandTest, CraftGetPilotGoalsSensorsAndHullBySideAndClass) {
  // Taken before the script, so that the check below measures only the pilots which the three
  // craft take.
  const int before = pilots_in_use();
  // The class and side operands choose the set-up: a and c share class_0 but differ in side, and b
  // takes class_8. Only b gives the three further numbers and a flag after its position, and that
  // flag is looked for on its body below.
  run("declare_object a b c\n"
      "absolute_coords\n"
      "create_craft a none_model \"Lt Ace Rimmer\" class_0 side_1 100 200 300\n"
      "create_craft b none_model \"Drone\" class_8 side_2 9000 0 0 0 0 0 flag_0\n"
      "create_craft c none_model \"Hulk\" class_0 side_3 0 9000 0\n");
  WorldObject* a = named("a");
  WorldObject* b = named("b");
  WorldObject* c = named("c");
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(pilots_in_use(), before + 3) << "each craft holds exactly one pilot, the armed class too";
  // One row for each craft. The short name is the last word of the full one, so "Lt Ace Rimmer"
  // gives "Rimmer", and a single word serves as both. The last field tells whether the flight
  // model has any main thrust.
  struct Row {
    WorldObject* o;
    int16_t side, pilot_class;
    int32_t armour, max_hull;
    const char* name;
    const char* short_name;
    bool flies;
  } rows[] = {
      {a, 1, 0, 60, 1200, "Lt Ace Rimmer", "Rimmer", true},
      {b, 2, 8, CRAFT_ARMOUR, CRAFT_MAX_HULL, "Drone", "Drone", false},
      {c, 0, 0, 0, 0, "Hulk", "Hulk", true},  // the armed set-up gives side 3 no side and no hull
  };
  for (const Row& r : rows) {
    AiPilot* p = obj_pilot(r.o);
    ASSERT_NE(p, nullptr) << r.name;
    EXPECT_EQ(p->side, r.side) << r.name;
    EXPECT_EQ(p->pilot_class, r.pilot_class) << r.name;
    EXPECT_EQ(p->armour, r.armour) << r.name;
    EXPECT_EQ(p->max_hull, r.max_hull) << r.name;
    EXPECT_STREQ(p->name, r.name);
    EXPECT_STREQ(p->second_text, r.short_name);
    EXPECT_EQ(p->state, CRAFT_STATE) << r.name;
    EXPECT_FLOAT_EQ(p->sensor_noise.max_range, CRAFT_SENSOR_RANGE) << r.name;
    // The body points into the pilot's own flight model and holds no copy, so a change made
    // through the pilot is seen by the body, and the pilot must last as long as the body uses it.
    EXPECT_EQ(r.o->body->flight_model, &p->flight_model) << r.name;
    EXPECT_EQ(p->flight_model.main_thrust > 0.0f, r.flies) << r.name;
    // Compared with the mask itself and not just with zero, because both bits have to be set.
    EXPECT_EQ(r.o->controller->role_bits & 0x6u, 0x6u) << r.name;
  }
  // Counts along the linked list but stops at 10, so a list that was joined into a ring by mistake
  // fails the comparison and does not hang the test.
  auto launchers = [](const WorldObject* o) {
    int n = 0;
    for (const Launcher* l = o->body->launchers; l && n < 10; l = l->next) n++;
    return n;
  };
  EXPECT_EQ(launchers(a), 3) << "side 1 of the armed class has two guns and a rack";
  EXPECT_EQ(a->body->selected_launcher, a->body->launchers);
  EXPECT_EQ(launchers(c), 0);
  EXPECT_STREQ(obj_pilot(b)->goals[0].name, k_craft_goal_names[0]);
  EXPECT_STREQ(obj_pilot(b)->goals[1].name, k_craft_goal_names[1]);
  EXPECT_EQ(obj_pilot(b)->goals[1].behaviour, CRAFT_GOAL_DEFAULT_BEHAVIOUR);
  EXPECT_EQ(obj_pilot(b)->current_goal, 1);
  EXPECT_TRUE(b->body->flags & k_extra_body_flags[0]);
  EXPECT_DOUBLE_EQ(pos(a).x, 100.0);
  EXPECT_DOUBLE_EQ(pos(a).z, 300.0);
  // The symbol for the last object holds c because c was created last. A create command placed
  // after it in the script would change this.
  EXPECT_EQ(scr_symbol_object(g_sym_last_object), c);
}

TEST_F(WorldCommandTest, SideBitsGiveOneSideAndSeveralGiveNone) {
  // Side n is bit n + 6 of the role bits: 0x80 is bit 7 and gives side 1, 0x1000 is bit 12 and
  // gives side 6. Bit 6, which is 0x40, stands below side 1 and gives 0. In 0x180 bits 7 and 8 are
  // both set, so no single side can be named.
  EXPECT_EQ(craft_side_of_bits(0x80), 1);
  EXPECT_EQ(craft_side_of_bits(0x1000), 6);
  EXPECT_EQ(craft_side_of_bits(0x40), 0);
  EXPECT_EQ(craft_side_of_bits(0x180), 0) << "two side bits";
  run("declare_object a\ncreate_craft a no_model \"A\" class_8 side_1 0 0 0\nset_side a side_7\n");
  // The craft was made on side 1, so this also shows that set_side takes the old bit away. The
  // mask 0x3FC0 covers bits 6 to 13, which includes the side 1 bit 0x80.
  EXPECT_EQ(named("a")->controller->role_bits & 0x3FC0u, 0u) << "side 7 has no side bit";
  EXPECT_EQ(obj_pilot(named("a"))->side, 0);
}

// The detail ranges are the scene's level-of-detail sizes: null, full and, when given, the
// hysteresis.
TEST_F(WorldCommandTest, DetailRangesSetTheLevelOfDetailSizes) {
  // These globals belong to the scene and outlive the test, so their values are kept here and put
  // back on the last line.
  const float null_size = g_lod_null_size, full_size = g_lod_full_size, hysteresis = g_lod_hysteresis;
  // A known value that differs from the 0.5 given later, so that keeping it and setting it can be
  // told apart.
  g_lod_hysteresis = 1.0f;
  run("set_detail_ranges 3 30\n");
  EXPECT_EQ(g_lod_null_size, 3.0f);
  EXPECT_EQ(g_lod_full_size, 30.0f);
  EXPECT_EQ(g_lod_hysteresis, 1.0f) << "kept without a third number";
  run("set_detail_ranges 2 20 0.5\n");
  EXPECT_EQ(g_lod_hysteresis, 0.5f);
  g_lod_null_size = null_size, g_lod_full_size = full_size, g_lod_hysteresis = hysteresis;
}

TEST_F(WorldCommandTest, AbsoluteCoordinatesLoseTheOriginShiftRelativeOnesStartAtTheReference) {
  run("declare_object ref a b\n"
      "absolute_coords\n"
      "create_object ref ref_node no_model think_0 move_1\n"
      "place ref 1000 0 0\n");
  // Changed only after ref has been placed, so ref stays at x = 1000 while what follows is placed
  // against a shifted origin.
  g_origin_shift = Vec3{10, 20, 30};
  run("absolute_coords\n"
      "create_object a a_node no_model think_0 move_1\n"
      "place a 0 0 0\n"
      "relative_to ref\n"
      "create_object b b_node no_model think_0 move_1\n"
      "place b 5 6 7\n"
      "set_velocity b 1 2 3\n");
  WorldObject* a = named("a");
  WorldObject* b = named("b");
  ASSERT_TRUE(a && b);
  // An absolute position has the shift taken off: 0 - 10 = -10 on x, and likewise -20 and -30 on
  // the other axes. The relative one does not: b lands at 1000 + 5 = 1005 on x and 0 + 7 = 7 on z.
  // The place command takes its numbers as they are, without the SCR_UNIT factor that waypoints
  // get.
  EXPECT_DOUBLE_EQ(pos(a).x, -10.0);
  EXPECT_DOUBLE_EQ(pos(a).y, -20.0);
  EXPECT_DOUBLE_EQ(pos(a).z, -30.0);
  EXPECT_FLOAT_EQ(a->body->matrix.m[14], -30.0f) << "the matrix follows the position";
  EXPECT_DOUBLE_EQ(pos(b).x, 1005.0);
  EXPECT_DOUBLE_EQ(pos(b).z, 7.0);
  // The speed is kept beside the velocity and has to be renewed with it: 1 + 4 + 9 = 14 under the
  // root.
  EXPECT_FLOAT_EQ(b->body->speed, std::sqrt(14.0f));
}

TEST_F(WorldCommandTest, WaypointsChainOnlyWithTheSwitchAndCoursesRunRound) {
  // A link is made by the later waypoint of a pair: w1 has no switches, yet it gets a next link
  // because w2 asks for the chain. A waypoint made without the chain switch therefore ends the
  // chain before it, as w4 does here.
  run("declare_object w1 w2 w3 w4 craft\n"
      "absolute_coords\n"
      "create_waypoint w1 \"One\" 10 0 0\n"
      "create_waypoint w2 \"Two\" 20 0 0 on on\n"
      "create_waypoint w3 \"Three\" 30 0 0 on on\n"
      "create_waypoint w4 \"Four\" 40 0 0 off\n");
  WorldObject* w[4] = {named("w1"), named("w2"), named("w3"), named("w4")};
  for (WorldObject* o : w) ASSERT_NE(o, nullptr);
  // The slots are read through ctrl_slot_object, which turns a slot's content into an object or
  // null, so an unset link compares equal to nullptr.
  auto next = [](WorldObject* o) { return ctrl_slot_object(o->controller, WAYPOINT_SLOT_NEXT); };
  auto prev = [](WorldObject* o) { return ctrl_slot_object(o->controller, WAYPOINT_SLOT_PREV); };
  EXPECT_EQ(next(w[0]), w[1]);
  EXPECT_EQ(next(w[1]), w[2]);
  EXPECT_EQ(prev(w[2]), w[1]);
  EXPECT_EQ(next(w[2]), nullptr) << "the fourth was made without the chain switch";
  EXPECT_EQ(prev(w[3]), nullptr);
  EXPECT_DOUBLE_EQ(pos(w[1]).x, 20.0 * SCR_UNIT) << "waypoints are in script units";
  // This slot holds the address of the name's text as a number, hence the cast back to a character
  // pointer.
  EXPECT_STREQ(reinterpret_cast<const char*>(w[0]->controller->slot[OBJ_SLOT_NAME]), "One");
  EXPECT_TRUE(w[0]->controller->role_bits & ROLE_NAMED_BODY);
  EXPECT_TRUE(w[3]->controller->role_bits & ROLE_HUD_UNMARKED);
  EXPECT_EQ(scr_symbol_object(g_sym_last_waypoint), w[3]);
  // A craft that reaches the last waypoint of the chain goes back to the first.
  run("create_craft craft no_model \"C\" class_0 side_1 3000 0 0\nset_target_object craft w3\nset_think craft "
      "think_2\n");
  WorldObject* craft = named("craft");
  ASSERT_NE(craft, nullptr);
  // The routine is called directly for a single step, so the result depends on no frame loop. The
  // target before the call is w3, which has no next link, and w1 is expected after it.
  beh_fly_course(craft);
  EXPECT_EQ(craft->body->target, w[0]);
}

TEST_F(WorldCommandTest, ANameGivenAnotherObjectIsNotClearedWhenTheOldOneEnds) {
  run("declare_object a keep\n"
      "create_object a a_node no_model think_0 move_1\n"
      "copy_object keep a\n"
      "create_object a a_node no_model think_0 move_1\n");
  // After the script the first object is held by "keep" alone, and "a" holds the second, although
  // both were created under the name "a".
  WorldObject* first = named("keep");
  WorldObject* second = named("a");
  ASSERT_TRUE(first && second && first != second);
  EXPECT_EQ(second->back_link, scr_find_symbol("a"));
  // This is the step under test: the first object was once called "a", and a link left over from
  // then would empty a name that now belongs to the second object.
  obj_destroy(first);
  EXPECT_EQ(named("a"), second) << "only the object a name holds links back to it";
  obj_destroy(second);
  EXPECT_EQ(named("a"), nullptr);
}

TEST_F(WorldCommandTest, CommandsThatNeedAnObjectNameTheLineOnceAndDoNothing) {
  testing::internal::CaptureStderr();
  run("declare_object ghost\n"
      "declare_int n\n"
      "loop:\n"
      "set_player_craft ghost\n"
      "set_orientation ghost 10 20 30\n"
      "add n 1\n"
      "goto_if_not_equal loop n 3\n");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(g_player_craft, nullptr);
  EXPECT_NE(err.find("world.scr:4: set_player_craft: \"ghost\" holds no object"), std::string::npos) << err;
  EXPECT_NE(err.find("world.scr:5: set_orientation"), std::string::npos) << err;
  // The first and the last occurrence being at the same place proves that the text appears exactly
  // once.
  EXPECT_EQ(err.find("set_player_craft"), err.rfind("set_player_craft")) << "named once, not at every pass";
}

TEST_F(WorldCommandTest, PlayerCraftBecomesTheReferenceAndTheControlledObject) {
  run("declare_object p\n"
      "create_craft p no_model \"Me\" class_0 side_1 500 0 0\n"
      "set_player_craft p\n"
      "declare_object w\n"
      "relative_to p\n"
      "create_object w w_node no_model think_0 move_1\n"
      "place w 0 0 0\n");
  WorldObject* p = named("p");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(g_player_craft, p);
  EXPECT_EQ(g_controlled_object, p);
  EXPECT_EQ(g_scr_reference_object, p);
  EXPECT_EQ(scr_symbol_object(g_sym_player), p);
  EXPECT_EQ(obj_pilot(p)->skill, PLAYER_AI_SKILL);
  EXPECT_DOUBLE_EQ(pos(named("w")).x, 500.0) << "relative to the player, (0, 0, 0) is on it";
}

TEST_F(WorldCommandTest, EachObjectKindIsMadeWithItsFields) {
  const float scale = g_radius_scale;
  // A factor other than 1, so that the planet's radius shows whether the scale was applied.
  g_radius_scale = 2.0f;
  run("declare_object obj planet jump cam owner\n"
      "absolute_coords\n"
      "create_object obj obj_node no_model think_1 move_2\n"
      "create_planet planet \"rock\" 3 7\n"
      "create_jump_point jump \"Gate\" 1 2 3\n"
      "create_object owner owner_node no_model think_0 move_0\n"
      "create_follower cam follow_2 owner 10 0 0\n");
  // Put back straight after the script and ahead of the ASSERT lines, since a failing one would
  // leave the test before a later restore. The expected radius below therefore writes the factor 2
  // out.
  g_radius_scale = scale;
  WorldObject* obj = named("obj");
  WorldObject* planet = named("planet");
  WorldObject* jump = named("jump");
  WorldObject* cam = named("cam");
  ASSERT_TRUE(obj && planet && jump && cam);
  EXPECT_EQ(obj->think_fn, k_think_routines[1]);
  EXPECT_EQ(obj->move_fn, k_move_routines[2]);
  EXPECT_FLOAT_EQ(obj->body->mass, SPAWN_MASS);
  EXPECT_TRUE(obj->controller->root->flags & PART_VISIBLE);
  EXPECT_NE(obj->mailbox, 0);
  // A node name is a symbol too, and its value is the address of the object's root part stored as
  // a number.
  EXPECT_EQ(reinterpret_cast<PartNode*>(scr_find_symbol("obj_node")->value), obj->controller->root);
  EXPECT_FALSE(obj->flags & OBJ_TAIL);

  EXPECT_TRUE(planet->flags & OBJ_TAIL) << "planets live in the tail section";
  // The size 3 from the script enters the radius once and the mass as its cube, 3 x 3 x 3 = 27, so
  // doubling the size makes the mass eight times as large. The mass does not take the radius
  // scale.
  EXPECT_FLOAT_EQ(planet->body->radius, 3.0f / PLANET_K1 * 2.0f * PLANET_K2);
  EXPECT_FLOAT_EQ(planet->controller->root->radius, planet->body->radius);
  EXPECT_FLOAT_EQ(planet->body->mass, 27.0f * PLANET_K4);
  EXPECT_EQ(planet->controller->priority, PRIORITY_BODY);
  EXPECT_EQ(planet->controller->slot[OBJ_SLOT_SPAWN_INDEX], 7);
  EXPECT_STREQ(planet->controller->root->material_name, "rock");
  EXPECT_EQ(g_scr_planet, planet);
  EXPECT_EQ(g_planet_slots_mode, 1) << "made without the default model";
  EXPECT_EQ(g_planet_slot_count, 1) << "one planet in detail";

  EXPECT_FLOAT_EQ(jump->body->radius, JUMP_POINT_RADIUS);
  EXPECT_EQ(jump->controller->role_bits & (ROLE_NAMED_BODY | ROLE_JUMP_POINT), ROLE_NAMED_BODY | ROLE_JUMP_POINT);
  EXPECT_DOUBLE_EQ(pos(jump).z, 3.0 * SCR_UNIT);
  EXPECT_FALSE(jump->controller->root->flags & PART_VISIBLE);

  EXPECT_TRUE(cam->flags & OBJ_TAIL);
  EXPECT_EQ(cam->flags & (OBJ_THINK_LATE | OBJ_KEEP), OBJ_THINK_LATE | OBJ_KEEP);
  EXPECT_EQ(cam->move_fn, nullptr);
  EXPECT_EQ(cam->think_fn, k_follower_routines[2]);
  EXPECT_EQ(ctrl_slot_object(cam->controller, SLOT_HOME), named("owner"));
  EXPECT_EQ(cam->controller->slot[8], SPAWN_FOLLOWER_MIN_DISTANCE);
  EXPECT_FALSE(cam->controller->root->flags & PART_COLLIDABLE);
  EXPECT_DOUBLE_EQ(pos(cam).x, 10.0);
  EXPECT_EQ(g_scr_last_follower, cam);
  // Both arguments may be null: the follower is still made, only with an empty home slot.
  WorldObject* lone = scr_spawn_follower(nullptr, nullptr);
  ASSERT_NE(lone, nullptr);
  EXPECT_EQ(ctrl_slot_object(lone->controller, SLOT_HOME), nullptr) << "a follower of nothing follows nothing";
}

// A collector absorbs what its contact takes (else bounces it), as a trigger-zone type;
// its think announces the craft straight ahead only while it is nearer than the front range.
TEST_F(WorldCommandTest, ACollectorAnnouncesTheCraftStraightAheadWhenNear) {
  run("declare_object c ahead\n"
      "absolute_coords\n"
      "create_craft c no_model \"C\" class_8 side_1 0 0 0\n"
      "make_collector c\n"
      "create_craft ahead no_model \"A\" class_8 side_2 0 0 40000\n");
  WorldObject* c = named("c");
  WorldObject* ahead = named("ahead");
  ASSERT_TRUE(c && ahead);
  EXPECT_EQ(c->think_fn, &beh_pick_target);
  EXPECT_EQ(c->controller->contact_fn, &contact_absorb_or_bounce);
  EXPECT_EQ(c->controller->priority, 60);
  // Cleared before the call, so that what is found afterwards can only come from this one think
  // step.
  g_announced_object = nullptr;
  c->think_fn(c);
  EXPECT_EQ(g_announced_object, nullptr) << "40,000 ahead is too far";
  // The same object is moved by a second script, as its name is still declared. The front range
  // lies somewhere between the 15,000 used here and the 40,000 used before.
  run("place ahead 0 0 15000\n");
  c->think_fn(c);
  EXPECT_EQ(g_announced_object, ahead);
  g_announced_object = nullptr;
}

TEST_F(WorldCommandTest, CountersTakeTheNextEntryOfTheirLists) {
  // The leading 0 is the index of the entry to take first, and it moves on each time the line is
  // executed. The four passes give "Red One", "Blue", "Gold Leader" and then "Red One" again,
  // because a list of names wraps round.
  run("declare_object c\n"
      "declare_int i\n"
      "absolute_coords\n"
      "create_craft c no_model \"X\" class_8 side_1 0 0 0\n"
      "loop:\n"
      "name_craft_from_list 0 c \"Red One\" \"Blue\" \"Gold Leader\"\n"
      "add i 1\n"
      "goto_if_equal named i 4\n"
      "goto loop\n"
      "named:\n");
  AiPilot* p = obj_pilot(named("c"));
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(p->name, "Red One") << "the fourth pass takes the first text again";
  EXPECT_STREQ(p->second_text, "One");
}

TEST_F(WorldCommandTest, PlacementFromAListRelativeAndRandom) {
  // The loop executes the line three times and so takes (1, 2, 3), (4, 5, 6) and (7, 8, 9) in
  // turn. Unlike the list of names, this one does not start again when it is used up.
  run("declare_object t r a\n"
      "declare_int k\n"
      "absolute_coords\n"
      "create_object t t_node no_model think_0 move_1\n"
      "again:\n"
      "place_from_list 0 t 1 2 3 4 5 6 7 8 9\n"
      "add k 1\n"
      "goto_if_not_equal again k 3\n");
  WorldObject* t = named("t");
  ASSERT_NE(t, nullptr);
  EXPECT_DOUBLE_EQ(pos(t).x, 7.0 * SCR_UNIT) << "the third pass takes the third triple";
  // This is a new line with its own index. Starting at 3 it is already past the last triple, whose
  // index is 2.
  run("place_from_list 3 t 1 2 3 4 5 6 7 8 9\n");
  EXPECT_DOUBLE_EQ(pos(t).x, 0.0) << "a used-up list places at (0, 0, 0)";
  run("create_object r r_node no_model think_0 move_1\n"
      "place r 100 0 0\n"
      "set_orientation r 90 0 0\n"
      "place_relative t r 0 0 1 0 0 2\n"
      "create_object a a_node no_model think_0 move_1\n"
      "place_random a 10\n");
  WorldObject* r = named("r");
  // Both the offset (0, 0, 1) and the velocity (0, 0, 2) are given in the reference's own axes.
  // With r turned by 90 degrees its z axis lies along world x, so t ends one script unit beyond x
  // = 100 and moves along x. The 100 itself came from place and is not scaled.
  EXPECT_NEAR(pos(t).x, 100.0 + SCR_UNIT, 1e-3) << "the reference's z axis turned onto x";
  EXPECT_NEAR(t->body->velocity.x, 2.0 * SCR_UNIT, 1e-3);
  EXPECT_EQ(t->controller->owner, r) << "not collided with its reference for a while";
  EXPECT_EQ(ctrl_slot_object(t->controller, SLOT_SHOOTER), r);
  const Vec3d pa = pos(named("a"));
  // The direction is random, so only the distance from the origin can be checked.
  EXPECT_NEAR(std::sqrt(pa.x * pa.x + pa.y * pa.y + pa.z * pa.z), 10.0 * SCR_UNIT, 0.1);
  // A missing reference: the object goes.
  while (msg_fetch(t->mailbox)) {
  }
  // The mailbox was emptied just before, so the first message fetched after this script is the one
  // that the failed placement posted.
  run("declare_object nobody\nplace_relative t nobody 1 2 3\n");
  const MsgRecord* m = msg_fetch(t->mailbox);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->type, MSG_DESTROY);
}

TEST_F(WorldCommandTest, KillingPostsTheHitOrTheQuietDestroy) {
  run("declare_object a b c\n"
      "create_object a a_node no_model think_0 move_1\n"
      "create_object b b_node no_model think_0 move_1\n"
      "create_craft c no_model \"C\" class_8 side_1 0 0 9000\n"
      "kill_object a\nkill_object b off\n");
  // Killing only posts a message. No frame runs in between, so both objects still exist, and their
  // names still lead to the mailboxes.
  const MsgRecord* ma = msg_fetch(named("a")->mailbox);
  const MsgRecord* mb = msg_fetch(named("b")->mailbox);
  ASSERT_TRUE(ma && mb);
  EXPECT_EQ(ma->type, MSG_HIT);
  EXPECT_EQ(mb->type, MSG_DESTROY);
}

TEST_F(WorldCommandTest, FormationSlotsFollowTheCounterAndInterceptsLieBeyondTheRadius) {
  // One formation line has to be executed four times for its slot counter to advance, so the
  // script loops over it and uses copy_object to make w stand for the next craft before each pass.
  // Four separate formation lines would each keep a counter of their own.
  run("declare_object lead w0 w1 w2 w3 w\n"
      "declare_int k\n"
      "absolute_coords\n"
      "create_object lead lead_node no_model think_0 move_1\n"
      "place lead 0 0 10000\n"
      "create_object w0 n0 no_model think_0 move_1\ncreate_object w1 n1 no_model think_0 move_1\n"
      "create_object w2 n2 no_model think_0 move_1\ncreate_object w3 n3 no_model think_0 move_1\n"
      "copy_object w w0\n"
      "again:\n"
      "formation w lead 10 0\n"
      "add k 1\n"
      "goto_if_equal s1 k 1\ngoto_if_equal s2 k 2\ngoto_if_equal s3 k 3\ngoto done\n"
      "s1:\ncopy_object w w1\ngoto again\n"
      "s2:\ncopy_object w w2\ngoto again\n"
      "s3:\ncopy_object w w3\ngoto again\n"
      "done:\n");
  const double s = 10.0 * SCR_UNIT;
  // Slots come in pairs on either side of the leader, the outer pair first: two spacings to the
  // right and left, then one.
  const double xs[4] = {2 * s, -2 * s, s, -s};
  const char* names[4] = {"w0", "w1", "w2", "w3"};
  for (int i = 0; i < 4; i++) {
    WorldObject* o = named(names[i]);
    ASSERT_NE(o, nullptr);
    EXPECT_NEAR(pos(o).x, xs[i], 1e-3) << "slot " << i;
    EXPECT_NEAR(pos(o).y, 0.0, 1e-3) << "row 0";
  }
  EXPECT_NEAR(pos(named("w0")).z, pos(named("w1")).z, 1e-3);
  WorldObject* slot4 = named("w3");
  formation_place(slot4, named("lead"), (float)s, 4);
  EXPECT_NEAR(pos(slot4).x, xs[0], 1e-3) << "slot 4 takes slot 0's place";

  run("declare_object p b c\n"
      "create_object b b_node no_model think_0 move_1\n"
      "create_object c c_node no_model think_0 move_1\n"
      "create_object p p_node no_model think_0 move_1\n"
      "place b 0 0 0\nplace c 50000 0 0\n");
  // The radius is set directly on the body and before the next script, because the intercept is
  // measured from b's surface: 3000 plus 20 script units along the line to c.
  named("b")->body->radius = 3000.0f;
  run("place_intercept p b c 20\n");
  EXPECT_NEAR(pos(named("p")).x, 3000.0 + 20.0 * SCR_UNIT, 1e-3) << "beyond b's radius, toward c";
  // Elements 8 to 10 of the matrix are the z axis. The object stands on the +x side of b, so
  // facing b means a z axis of -1 on x.
  EXPECT_NEAR(named("p")->body->matrix.m[8], -1.0f, 1e-5) << "facing b";
}

TEST_F(WorldCommandTest, SeparationPushesOnlyFromPilotedObjectsAndTheAimLooksAtTheFollowed) {
  run("declare_object c o\n"
      "absolute_coords\n"
      "create_craft c no_model \"C\" class_8 side_1 0 0 0\n"
      "create_object o o_node no_model think_0 move_1\n");
  WorldObject* c = named("c");
  WorldObject* o = named("o");
  ASSERT_TRUE(c && o);
  c->body->radius = 100.0f;
  o->body->radius = 50.0f;
  obj_set_position(o, 10, 0, 0);
  // The objects are 10 apart with radii of 100 and 50, so they overlap, and only the missing pilot
  // on o keeps c where it is.
  scr_separate_from_others(c);
  EXPECT_DOUBLE_EQ(pos(c).x, 0.0) << "o has no pilot: c stays";
  scr_separate_from_others(o);
  // The two radii are added, 100 + 50 = 150, and multiplied by the separation factor. The result
  // is the length of the push and not the final distance, so it is added to the 10 that o already
  // had.
  const double r = 150.0 * SPAWN_SEPARATION_FACTOR;
  EXPECT_NEAR(pos(o).x, 10.0 + r, 1e-3) << "pushed by r along the line from c";
  EXPECT_FLOAT_EQ(o->body->matrix.m[12], (float)pos(o).x);

  WorldObject* cam = scr_spawn_follower(c, nullptr);
  ASSERT_NE(cam, nullptr);
  obj_set_position(cam, 0, 0, -500);
  view_aim_basis(cam);
  // The matrix holds its axes one after another: x from element 0, y from 4, z from 8 and the
  // position from 12. From z = -500 the way to the object at the origin is straight along +z, so
  // the three axes must come out as the world's own.
  const float* m = cam->body->matrix.m;
  EXPECT_NEAR(m[8], 0.0f, 1e-6);
  EXPECT_NEAR(m[10], 1.0f, 1e-6) << "its z axis points at the followed object";
  EXPECT_NEAR(m[0], 1.0f, 1e-6);
  EXPECT_NEAR(m[5], 1.0f, 1e-6) << "y = d x x";
  EXPECT_FLOAT_EQ(m[14], -500.0f) << "the eye stays where it is";
}

// A command whose parts are not built yet steps over its operands and says so once.
// Tracking: each mark allows the encounter kind of its index; an object tracked with no
// mark is listed too (it allows nothing).
TEST_F(WorldCommandTest, TrackedObjectsKeepTheBitsOfTheirMarks) {
  run("declare_object a b\n"
      "create_object a a_node no_model think_0 move_1\n"
      "create_object b b_node no_model think_0 move_1\n"
      "track_object a mark_0 mark_2 mark_3\n"
      "track_object b\n");
  ASSERT_NE(g_tracked_objects, nullptr);
  EXPECT_EQ(g_tracked_objects->object, named("a"));
  // Marks 0, 2 and 3 give 1 + 4 + 8 = 13, which is 0xD, and mask_bits counts the three bits set.
  // Objects are listed in the order in which they were tracked, so b comes second.
  EXPECT_EQ(g_tracked_objects->mask, 0xD);
  EXPECT_EQ(g_tracked_objects->mask_bits, 3);
  ASSERT_NE(g_tracked_objects->next, nullptr);
  EXPECT_EQ(g_tracked_objects->next->mask, 0);
  EXPECT_NE(named("b")->flags & OBJ_TRACKED, 0);
  tracked_clear();
}

// Every command is built now: the table entry of one is put back to the stand-in that a
// command without code has, for the run.
TEST_F(WorldCommandTest, ACommandNotBuiltYetSaysSoOnceAndStepsOverItsOperands) {
  const ScrCommandFn built = g_scr_commands[OP_SET_BACKDROP_MODEL];
  ASSERT_NE(built, scr_cmd_unavailable);
  g_scr_commands[OP_SET_BACKDROP_MODEL] = scr_cmd_unavailable;
  testing::internal::CaptureStderr();
  run("declare_int n\n"
      "declare_model m\n"
      "loop:\n"
      "set_backdrop_model m\n"
      "add n 1\n"
      "goto_if_not_equal loop n 3\n");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(scr_symbol_int(scr_find_symbol("n")), 3) << "the lines after it run";
  const size_t at = err.find("\"set_backdrop_model\" is not available yet");
  EXPECT_NE(at, std::string::npos) << err;
  // The search goes on 20 characters further, which is the 18 letters of the command name and its
  // two quotes, so it starts right after the first mention.
  EXPECT_EQ(err.find("set_backdrop_model", at + 20), std::string::npos) << "once, not at every pass";
  g_scr_commands[OP_SET_BACKDROP_MODEL] = built;
}

// Numbers beyond the world's range (an overflow to infinity among them) are held at its
// edge, and the line is named once: no infinity or NaN reaches the world.
TEST_F(WorldCommandTest, CoordinatesBeyondTheWorldAreHeldAtItsEdge) {
  testing::internal::CaptureStderr();
  // 3e38 is close to the largest float, about 3.4e38, so scaling to world units can carry it over.
  // 1e30 is an ordinary float, but its square is not, so a speed worked out from it unheld would
  // be infinite.
  run("declare_object w t\n"
      "absolute_coords\n"
      "create_waypoint w \"Far\" 3e38 0 -3e38\n"
      "create_object t t_node no_model think_0 move_1\n"
      "set_velocity t 1e30 0 0\n");
  const std::string err = testing::internal::GetCapturedStderr();
  WorldObject* w = named("w");
  ASSERT_NE(w, nullptr);
  EXPECT_DOUBLE_EQ(pos(w).x, (double)SCR_WORLD_LIMIT);
  EXPECT_DOUBLE_EQ(pos(w).z, -(double)SCR_WORLD_LIMIT);
  EXPECT_FLOAT_EQ(named("t")->body->velocity.x, SCR_WORLD_LIMIT);
  EXPECT_TRUE(std::isfinite(named("t")->body->speed));
  EXPECT_NE(err.find("world.scr:3: create_waypoint: a coordinate"), std::string::npos) << err;
  // Two coordinates of this line are out of range, x and z, yet the line gives a single message.
  EXPECT_EQ(err.find("create_waypoint"), err.rfind("create_waypoint")) << "named once for the line";
  EXPECT_NE(err.find("world.scr:5: set_velocity"), std::string::npos) << err;
}

// Encounter events through the game's own hooks: an arrival-mode craft (kind 1) comes in
// through the jump point near its anchor, moving along the point's nose, with the anchor as
// its second target and the anchor's side; an attack-mode craft (kind 3) arrives just
// outside the anchor on the player's side with goal slot 2 turned on the anchor. Both count
// among the mission's encounters.
TEST_F(WorldCommandTest, EncountersArriveThroughTheJumpPointOrBesideTheirAnchor) {
  encounter_register_hooks();
  // The labelled lines after yield are not part of the set-up. They are entered later, when an
  // event asks for the encounter of that kind, and create the craft under the fixed name
  // encounter_craft.
  run("declare_object encounter_anchor encounter_craft anchor player gate\n"
      "absolute_coords\n"
      "create_craft player none_model \"P\" class_4 side_1 0 0 -50000\n"
      "set_player_craft player\n"
      "create_craft anchor none_model \"Anchor\" class_3 side_2 0 0 0\n"
      "create_jump_point gate \"Gate\" 0 0 1000\n"
      "yield\n"
      "encounter1_0: create_craft encounter_craft none_model \"Raider\" class_18 side_3 0 0 0\nreturn\n"
      "encounter3_0: create_craft encounter_craft none_model \"Raider\" class_18 side_3 0 0 0\nreturn\n"
      "encounter_mode1: return\nencounter_mode3: return\n");
  WorldObject* anchor = named("anchor");
  WorldObject* gate = named("gate");
  ASSERT_TRUE(anchor && gate && g_player_craft);
  // The checks count from this value, so they hold whatever was counted before the first
  // encounter.
  const int32_t counted = g_counted_objects;

  // The first field is a bit mask in which kind k is bit k - 1: 0x1 is kind 1, and the 0x4 used
  // further down is kind 3.
  ScrEventRecord arrival{0x1, anchor, 1};
  scr_run_event_script(&arrival);
  WorldObject* a = named("encounter_craft");
  ASSERT_NE(a, nullptr);
  EXPECT_DOUBLE_EQ(pos(a).z, pos(gate).z) << "at the jump point";
  EXPECT_GT(a->body->velocity.z, 0.0f) << "along its nose";
  EXPECT_EQ(a->body->second_target, anchor);
  // The script creates the raider on side 3, so matching the anchor's side 2 shows that the side
  // is changed after creation.
  EXPECT_EQ(a->controller->role_bits & ROLE_SIDES, anchor->controller->role_bits & ROLE_SIDES) << "the anchor's side";
  EXPECT_TRUE(a->flags & OBJ_COUNTED);
  EXPECT_EQ(g_counted_objects, counted + 1);

  ScrEventRecord attack{0x4, anchor, 1};
  scr_run_event_script(&attack);
  // The second encounter takes over the same name, so the first craft can now be reached only
  // through the pointer a. It is still in the world and still counted.
  WorldObject* b = named("encounter_craft");
  ASSERT_TRUE(b && b != a);
  EXPECT_LT(pos(b).z, -anchor->body->radius) << "outside the anchor, on the player's side";
  // The player is at z = -50000 and the anchor at the origin, so the player's side is negative z.
  // The distance is the anchor's radius plus the fixed gap.
  EXPECT_NEAR(pos(b).z, -(anchor->body->radius + ENCOUNTER_OUTSIDE), 1.0);
  EXPECT_EQ(b->body->second_target, nullptr);
  const GoalSlot& g = b->body->pilot->goals[2];
  // Goal arguments are plain numbers wide enough for a pointer, so the anchor is compared by its
  // address.
  EXPECT_EQ(g.behaviour_args[0], reinterpret_cast<AiArg>(anchor));
  EXPECT_EQ(g.weight, 1);
  EXPECT_EQ(g.cond_a, (AiArg)(ai_enemy_mask(b) & ~ROLE_CRAFT));
  EXPECT_EQ(g_counted_objects, counted + 2);
  obj_destroy(b);
  EXPECT_EQ(g_counted_objects, counted + 1) << "an encounter that ends leaves the count";
}

// set_routine puts each named routine into the field it belongs to, and leaves the other.
TEST_F(WorldCommandTest, SetRoutinePutsEachRoutineIntoItsField) {
  // The last field says which of the two function fields the routine belongs in. The word alone
  // decides this in the script: beh_idle appears under two words, once for each field.
  const struct {
    const char* word;
    ObjFn fn;
    bool move;
  } rows[] = {
      {"idle_think", beh_idle, false},
      {"idle_move", beh_idle, true},
      {"stamp_time", beh_stamp_time, true},
      {"reverse_velocity", beh_reverse_velocity, true},
      {"turn_and_animate", beh_turn_and_animate, true},
      {"box_bounce", beh_box_bounce, true},
      {"joystick_drive", beh_joystick_drive, true},
      {"swarm_follow", beh_swarm_follow, true},
      {"mouse_drive", beh_mouse_drive, true},
      {"test_vehicle", beh_test_vehicle, false},
      {"button_thrust", beh_button_thrust, false},
      {"steer_only", beh_player_steer_only, false},
  };
  // Stops the build when the number of routines changes and the table does not, so a new one
  // cannot go untested.
  static_assert(sizeof rows / sizeof rows[0] == OBJECT_ROUTINE_COUNT);
  int n = 0;
  for (const auto& r : rows) {
    // A fresh object for each row, starting with routine 1 in both fields, so that nothing set by
    // an earlier row can be mistaken for the result.
    const std::string name = "o" + std::to_string(n++);
    run("declare_object " + name + "\ncreate_object " + name + " " + name + "_node none_model think_1 move_1\n" +
        "set_routine " + name + " " + r.word + "\n");
    WorldObject* o = named(name.c_str());
    ASSERT_NE(o, nullptr) << r.word;
    EXPECT_EQ(r.move ? o->move_fn : o->think_fn, r.fn) << r.word;
    EXPECT_EQ(r.move ? o->think_fn : o->move_fn, r.move ? k_think_routines[1] : k_move_routines[1])
        << r.word << ": the other field stays";
  }
}

}  // namespace

namespace {
// The player's craft of a mission that holds a movie in the fixed name gets a movie hook
// on its hits; without the name it gets none.
TEST_F(WorldCommandTest, ThePlayersCraftShowsTheMissionsHitMovie) {
  // The case without a movie runs first, and each case needs a world of its own.
  for (bool with_movie : {false, true}) {
    std::string text = "declare_object p\nabsolute_coords\n";
    if (with_movie)
      text += "declare_resource player_hit_movie\nload_resource player_hit_movie \"radar.mkv\" placeholder\n";
    text += "create_craft p none_model \"Cmdr Pilot\" class_0 side_1 0 0 0\nset_player_craft p\n";
    run(text);
    WorldObject* p = named("p");
    ASSERT_TRUE(p && p->body);
    const EventHook* h = p->body->hooks;
    if (!with_movie) {
      EXPECT_EQ(h, nullptr);
      // The same two resets as after a test, needed here because the second pass declares and
      // creates p again.
      scr_reset();
      world_reset();
      continue;
    }
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->key, EVT_HIT_RECEIVED);
    EXPECT_TRUE(h->flags & HOOK_DIRECT);
    // The hook keeps its record as an untyped pointer. For this hook the record is read as an
    // array of text pointers, with the movie's file name at index 1.
    const char* const* record = static_cast<const char* const*>(h->target.record);
    EXPECT_STREQ(record[1], "radar.mkv") << "the record's second word names the movie";
  }
}
}  // namespace

namespace {
// The outline of a rectangle reaching past the picture is drawn inside the picture only.
TEST(RectOutline, IsClippedToTheRectangleAndThePicture) {
  uint8_t pixels[12 * 10] = {};
  Picture pic{pixels + 12, 10, 8, 0, 0};  // rows 1..8 of the block: guards above and below
  // The left edge at -3, the right at 12 and the bottom at 12 all lie outside a picture of 10 by
  // 8, so the top edge in row 2 is the only one with pixels to draw.
  const ClipRect r = {-3, 2, 12, 12};
  draw_rect_outline(&pic, &r, 7);
  for (int i = 0; i < 12; i++) EXPECT_EQ(pixels[i], 0) << "nothing above the picture";
  for (int i = 12 * 9; i < 12 * 10; i++) EXPECT_EQ(pixels[i], 0) << "nothing below it";
  for (int x = 0; x < 10; x++) EXPECT_EQ(pic.pixels[2 * 10 + x], 7) << "the top edge across the picture";
  // One row below the top edge, which shows that the rectangle is outlined and not filled.
  EXPECT_EQ(pic.pixels[3 * 10 + 5], 0) << "the inside stays";
}
}  // namespace
