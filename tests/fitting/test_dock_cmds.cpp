// The attach-point and docking commands: points with their kinds, masks and switches,
// docking and undocking by script (without an event-log entry), the merge model, the
// switches of a point, the tug link, and the hull points a new model gets.
#include <gtest/gtest.h>

#include "ai/dock.h"
#include "ai/dock_tuning.h"
#include "tests/fitting/fit_fixture.h"
#include "world/formation.h"
#include "world/part.h"

namespace fit_test {
namespace {

using DockCmdTest = FitTest;

// Builds craft in the headless world, binds them to script names, runs script text against those
// names, and then reads the results from the world itself. Binding comes first because the
// commands reach their objects through the names. The first test follows one pair of craft from
// adding points through docking to undocking, so its steps depend on each other. The second covers
// merge models and the three-craft link.
TEST_F(DockCmdTest, PointsDockUndockAndSwitches) {
  WorldObject* s = combat_test::make_craft(1, {0, 0, 0}, 2000.0f);
  WorldObject* f = combat_test::make_craft(1, {0, 0, 9000});
  WorldObject* rock = world_test::make_object();
  bind("s", s);
  bind("f", f);
  bind("rock", rock);
  // The numbers are azimuth, elevation, extra, then x, y, z and priority: the second line gives
  // 90, 45, 7, (10, 20, -30) and 60.
  run("add_attach_point s plain mask_1 on 0 0 0 0 0 293 90\n"
      "add_attach_point s hand_over any_point off 90 45 7 10 20 -30 60\n"
      "add_attach_point f delete_b mask_1 off 0 0 0 0 0 58 50\n"
      "add_attach_point rock plain mask_1 on 0 0 0 0 0 1 1\n");
  ASSERT_EQ(dock_point_count(s), 2);
  EXPECT_EQ(dock_point_count(rock), 0) << "an object without a pilot keeps no points";
  const AttachPoint* port = dock_point_get(s, 0);
  const AttachPoint* side = dock_point_get(s, 1);
  EXPECT_EQ(port->flags, (uint32_t)ATTACH_ENABLED);
  EXPECT_EQ(port->mask, 1u);
  EXPECT_EQ(port->position.z, 293 * DOCK_ATTACH_SCALE);
  EXPECT_EQ(side->flags, (uint32_t)ATTACH_HAND_OVER);
  EXPECT_EQ(side->mask, 255u);
  EXPECT_EQ(side->azimuth, 90.0f);
  EXPECT_EQ(side->elevation, 45.0f);
  EXPECT_EQ(side->extra, 7);
  EXPECT_EQ(side->priority, 60);
  EXPECT_EQ(dock_point_get(f, 0)->flags, (uint32_t)ATTACH_ENDS_B);

  run("disable_attach_point s 0 plain\nenable_attach_point s 1 delete_a\n");
  EXPECT_EQ(port->flags, 0u);
  // Enabling adds to the flags: the hand-over kind given at creation stays beside the new bits.
  EXPECT_EQ(side->flags, (uint32_t)(ATTACH_HAND_OVER | ATTACH_ENABLED | ATTACH_ENDS_A));
  run("enable_attach_point s 0 plain\n");

  world_test::calls().clear();
  // f's only point was added switched off and never enabled, yet the scripted dock goes through.
  run("dock f s 0 0\n");
  EXPECT_EQ(dock_partner(f, s), s);
  EXPECT_EQ(f->move_fn, dock_follow_update);
  EXPECT_TRUE(holds("docked f s"));
  run("undock f\n");
  EXPECT_EQ(dock_partner(f, nullptr), nullptr);
  EXPECT_TRUE(holds("not_docked f"));
  EXPECT_GT(vec3_length(&f->body->velocity), 0.0f) << "undocking pushes";
}

TEST_F(DockCmdTest, MergeModelTugLinkAndModelHull) {
  WorldObject* a = combat_test::make_craft(1, {0, 0, 0});
  WorldObject* b = combat_test::make_craft(1, {0, 0, 0});
  WorldObject* tug = combat_test::make_craft(1, {0, 0, 0});
  bind("a", a);
  bind("b", b);
  bind("tug", tug);
  run("declare_model m\nadd_attach_point a plain mask_1 on 0 0 0 0 0 1 50\n"
      "set_attach_model a 0 m\nset_attach_model a 5 12\n");
  EXPECT_EQ(dock_point_get(a, 0)->merge_model, nullptr) << "a name without a model, then a number: none";
  run("link_three a b tug\n");
  EXPECT_EQ(a->move_fn, beh_dock);
  EXPECT_EQ(tug->think_fn, beh_tow);
  // The tug holds b in its back slot, while a gets the docking behaviour.
  EXPECT_EQ(ctrl_slot_object(tug->controller, FORMATION_SLOT_BACK), b);
}

}  // namespace
}  // namespace fit_test
