// The console's autopilot orders, the tactical display's controls and the inspector's
// walk over the piloted objects, on the player's headless world.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ai/goals.h"
#include "ai/pilot.h"
#include "cockpit/console.h"
#include "cockpit/hud.h"
#include "cockpit/popups.h"
#include "cockpit/tactical.h"
#include "platform/os.h"
#include "platform/os_headless.h"
#include "tests/player/player_fixture.h"
#include "world/hooks.h"
#include "world/roles.h"
#include "world/step.h"

namespace player_test {
namespace {

// A behaviour argument that holds a float's 32 bits, read back as the float.
float float_of(AiArg arg) {
  const uint32_t bits = (uint32_t)(uintptr_t)arg;
  float value;
  memcpy(&value, &bits, sizeof value);
  return value;
}

std::vector<std::string> g_lines;

class Console : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    g_lines.clear();
    g_world_hooks.log_text = [](int32_t, const char* text) { g_lines.push_back(text); };
    g_tac_camera = nullptr;
    g_tac_grid_mode = 0;
    g_tac_reset_done = 0;
    g_order_distance = 10000.0f;
  }
  void TearDown() override {
    g_tac_camera = g_tac_subject = g_tac_target = nullptr;
    g_tac_grid_mode = 0;
    console_forget_level_refs();
    PlayerTest::TearDown();
  }
  // The player craft with a piloted second target ahead.
  WorldObject* player_with_second(WorldObject** second) {
    WorldObject* p = make_player();
    *second = combat_test::make_craft(2, {0, 0, 20000});
    p->body->second_target = p->body->target = *second;
    return p;
  }
};

// Each order writes goal slot 1 of the controlled craft's pilot (its text, weight 80 and a
// constant score of 80, its behaviour and arguments), makes it current and engages the
// autopilot; pressed again it writes the slot again, and the other slots keep theirs.
TEST_F(Console, EachOrderGivesGoalSlotOneItsBehaviour) {
  WorldObject* second = nullptr;
  WorldObject* p = player_with_second(&second);
  AiPilot* pilot = obj_pilot(p);
  ASSERT_NE(pilot, nullptr);
  pilot->goals[2].name = "kept";
  pilot->goals[2].behaviour = 34;
  struct Case {
    int16_t order;
    int32_t behaviour;
    AiArg a;
  } cases[] = {{1, 65, 0},     {2, 46, 10000}, {3, 49, 10000}, {4, 59, 0},  {5, 13, 0},       {6, 47, 0},
               {7, 18, 10000}, {8, 28, 260},   {9, 66, 0},     {10, 69, 0}, {12, 70, 1500000}};
  for (int pass = 0; pass < 2; pass++) {
    for (const Case& c : cases) {
      p->body->flags &= ~BODY_AUTOPILOT;
      autopilot_order(c.order);
      const GoalSlot& g = pilot->goals[1];
      EXPECT_STREQ(g.name, k_console_order_names[c.order - 1]) << c.order;
      EXPECT_EQ(g.behaviour, c.behaviour) << c.order;
      EXPECT_EQ(g.behaviour_args[0], c.a) << c.order;
      EXPECT_EQ(g.weight, CONSOLE_ORDER_WEIGHT) << c.order;
      EXPECT_EQ(g.condition, ai_score_constant) << c.order;
      EXPECT_EQ(g.cond_a, CONSOLE_ORDER_WEIGHT) << c.order;
      EXPECT_EQ(pilot->current_goal, 1) << c.order;
      EXPECT_EQ(ai_top_frame(pilot)->id, c.behaviour) << c.order << ": the order's behaviour runs";
      EXPECT_TRUE(p->body->flags & BODY_AUTOPILOT) << c.order;
    }
  }
  EXPECT_STREQ(pilot->goals[2].name, "kept");
  EXPECT_EQ(pilot->goals[2].behaviour, 34);
}

// The orders that read the second target: a jump point makes "fly to" jump through it;
// "drop drive" passes the target's position bit for bit; "follow" refuses a target under
// its drive; with no second target "dock" logs its line and neither changes the goals.
TEST_F(Console, OrdersOnTheSecondTarget) {
  WorldObject* second = nullptr;
  WorldObject* p = player_with_second(&second);
  AiPilot* pilot = obj_pilot(p);
  second->controller->role_bits |= ROLE_JUMP_POINT;
  autopilot_order(6);
  EXPECT_EQ(pilot->goals[1].behaviour, 17);
  EXPECT_EQ(ai_arg_object(pilot->goals[1].behaviour_args[0]), second);
  EXPECT_EQ(pilot->goals[1].behaviour_args[1], 3);

  second->controller->render_matrix.m[12] = 1.5f;
  second->controller->render_matrix.m[13] = -2.25f;
  second->controller->render_matrix.m[14] = 20000.0f;
  autopilot_order(11);
  EXPECT_EQ(pilot->goals[1].behaviour, 68);
  EXPECT_EQ(float_of(pilot->goals[1].behaviour_args[0]), 1.5f);
  EXPECT_EQ(float_of(pilot->goals[1].behaviour_args[1]), -2.25f);
  EXPECT_EQ(float_of(pilot->goals[1].behaviour_args[2]), 20000.0f);

  second->body->flags |= BODY_DRIVE;
  autopilot_order(7);
  EXPECT_EQ(pilot->goals[1].behaviour, 68) << "a second target under its drive is not followed";

  p->body->second_target = nullptr;
  for (int16_t n : {5, 7, 11}) autopilot_order(n);
  EXPECT_EQ(pilot->goals[1].behaviour, 68) << "nothing to dock with, follow or drop the drive at";
  ASSERT_EQ(g_lines.size(), 1u);
  EXPECT_NE(g_lines[0].find("Dock"), std::string::npos);
}

// A controlled object without a pilot takes no order (nothing to fly it).
TEST_F(Console, AnOrderToACraftWithoutAPilotDoesNothing) {
  WorldObject* p = make_player();
  AiPilot* pilot = p->body->pilot;
  p->body->pilot = nullptr;
  for (int16_t n = 1; n <= CONSOLE_ORDERS; n++) autopilot_order(n);
  EXPECT_FALSE(p->body->flags & BODY_AUTOPILOT);
  p->body->pilot = pilot;
  EXPECT_EQ(pilot->goals[1].name, nullptr);
}

// The grid form's range doubles to 4096 at most and halves to 1 at least; the view plane
// cycles 0, 1, 2, 0; reset and stop activate and stop the camera.
TEST_F(Console, TheTacticalCameraControls) {
  make_player();
  tac_reset_button(nullptr);
  ASSERT_NE(g_tac_camera, nullptr);
  ObjectController* c = g_tac_camera->controller;
  EXPECT_GT(c->slot[TAC_SLOT_ACTIVE], 0) << "reset activates the camera";
  c->slot[TAC_SLOT_DISTANCE] = 3000;
  tac_range_double(nullptr);
  EXPECT_EQ(c->slot[TAC_SLOT_DISTANCE], 4096);
  tac_range_double(nullptr);
  EXPECT_EQ(c->slot[TAC_SLOT_DISTANCE], 4096);
  c->slot[TAC_SLOT_DISTANCE] = 3;
  tac_range_halve(nullptr);
  EXPECT_EQ(c->slot[TAC_SLOT_DISTANCE], 1);
  tac_range_halve(nullptr);
  EXPECT_EQ(c->slot[TAC_SLOT_DISTANCE], 1);
  c->slot[TAC_SLOT_PITCH] = 0;
  for (intptr_t want : {1, 2, 0, 1}) {
    tac_mode_cycle(nullptr);
    EXPECT_EQ(c->slot[TAC_SLOT_PITCH], want);
  }
  Widget w{};
  tac_grid_toggle(&w);
  EXPECT_TRUE(g_tac_grid_mode);
  EXPECT_EQ(c->slot[TAC_SLOT_DISTANCE], CONSOLE_GRID_RANGE);
  tac_grid_toggle(&w);
  EXPECT_FALSE(g_tac_grid_mode);
  EXPECT_NE(w.text, nullptr) << "the button names the form it goes to";
  tac_stop(nullptr);
  EXPECT_EQ(c->slot[TAC_SLOT_ACTIVE], 0);
}

// The subject and target buttons walk the active list to the next piloted object,
// passing over the sentinel and over objects without a pilot; in the grid form the
// subject stays while the target still moves on.
TEST_F(Console, TheCycleButtonsWalkThePilotedObjects) {
  WorldObject* p = make_player();
  WorldObject* bare = obj_create_with_body(nullptr);
  obj_link(bare, 0);
  WorldObject* a = combat_test::make_craft(2, {0, 0, 5000});
  WorldObject* b = combat_test::make_craft(2, {0, 0, 9000});
  tac_camera_ensure();
  Body* cam = g_tac_camera->body;
  cam->second_target = cam->target = a;
  tac_cycle_subject(nullptr);
  EXPECT_EQ(cam->second_target, b);
  tac_cycle_subject(nullptr);
  EXPECT_EQ(cam->second_target, p) << "round past the sentinel to the head";
  tac_cycle_subject(nullptr);
  EXPECT_EQ(cam->second_target, a) << "the object without a pilot is passed over";
  g_tac_grid_mode = 255;
  tac_cycle_subject(nullptr);
  EXPECT_EQ(cam->second_target, a);
  tac_cycle_target(nullptr);
  EXPECT_EQ(cam->target, b);
  EXPECT_EQ(console_next_piloted(nullptr, false), b) << "backward from the sentinel: the last";
}

// Next from an object that is no longer in use starts at the head of the list; the
// inspector's fields show the inspected pilot's name, goal and target.
TEST_F(Console, TheInspectorStepsOnFromTheHeadWhenItsObjectIsGone) {
  WorldObject* p = make_player();
  WorldObject* a = combat_test::make_craft(2, {0, 0, 5000});
  a->body->target = p;
  obj_pilot(p)->name = "Cmdr Test";
  inspector_next(nullptr);
  EXPECT_EQ(g_inspected_object, p);
  EXPECT_EQ(g_inspector_camera, g_tac_camera);
  EXPECT_EQ(ctrl_slot_object(g_tac_camera->controller, SLOT_HOME), p);
  inspector_next(nullptr);
  EXPECT_EQ(g_inspected_object, a);
  obj_destroy(a);
  inspector_next(nullptr);
  EXPECT_EQ(g_inspected_object, p) << "from the head, not from the freed slot";

  WorldObject* c = combat_test::make_craft(2, {0, 0, 7000});
  c->body->target = p;
  obj_pilot(c)->goals[1].name = "Order: follow";
  obj_pilot(c)->current_goal = 1;
  g_inspected_object = c;
  Widget w{};
  inspector_field_g(&w);
  EXPECT_STREQ(static_cast<const char*>(w.text), "goal: Order: follow");
  inspector_field_h(&w);
  EXPECT_STREQ(static_cast<const char*>(w.text), "target: Cmdr Test");
}

// The grid form from the console's Grid button; a click on the view where no craft is,
// with the debug keys, puts the position under the mouse on the clipboard (the same click
// without them copies nothing).
TEST_F(Console, TheGridButtonAndAClickCopyThePositionUnderTheMouse) {
  ASSERT_TRUE(os_init(OS_BACKEND_HEADLESS));
  make_player();
  Widget grid{};
  tac_grid_toggle(&grid);
  ASSERT_TRUE(g_tac_grid_mode);
  Widget view{};
  view.w = 640, view.h = 300;
  g_tac_picked = Vec3{12000.0f, 0.0f, -3000.0f};
  g_cheat_keys = 0;
  flight_view_click_target(&view);
  EXPECT_EQ(os_headless_clipboard().find("12000"), std::string::npos);
  g_cheat_keys = 255;
  flight_view_click_target(&view);
  char want[128];
  tac_format_position(want, (int32_t)sizeof want, g_tac_picked);
  EXPECT_EQ(os_headless_clipboard(), want);
  g_cheat_keys = 0;
  os_shutdown();
}

}  // namespace
}  // namespace player_test
