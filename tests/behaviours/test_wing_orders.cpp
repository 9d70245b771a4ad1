// The player's wingman orders: each order becomes the wingman's goal with the reply in the
// event log; orders that need a target the player has not chosen are refused; the list
// operations; and the reply formatter, which fills only the names it is given.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/beh_dock.h"
#include "ai/dock.h"
#include "ai/tactic.h"
#include "ai/wing.h"
#include "combat/groups.h"
#include "script/commands.h"
#include "tests/behaviours/beh_fixture.h"

namespace {

using combat_test::make_craft;

std::vector<std::string>& replies() {
  static std::vector<std::string> v;
  return v;
}

class WingOrderTest : public beh_test::BehTest {
 protected:
  void SetUp() override {
    beh_test::BehTest::SetUp();
    wing_reset();
    replies().clear();
    g_world_hooks.log_text = [](int32_t, const char* t) { replies().push_back(t); };
    player = make_craft(1, {0, 0, 0});
    player->body->pilot->name = "Cmdr";
    g_player_craft = g_controlled_object = player;
    vega = beh_test::fighter(1, {2000, 0, 0});
    vega->body->pilot->name = "Vega";
    wing_add(vega);
    enemy = make_craft(2, {0, 0, 50000});
    enemy->body->pilot->name = "Raider 1";
    station = make_craft(1, {0, 0, -50000}, 2000.0f);
    station->body->pilot = nullptr;
  }
  void TearDown() override {
    g_player_craft = g_controlled_object = nullptr;
    beh_test::BehTest::TearDown();
  }
  const GoalSlot& order_slot() {
    AiPilot* p = vega->body->pilot;
    return p->goals[ai_goal_find_or_add(p, k_wing_slot_name)];
  }
  WorldObject *player, *vega, *enemy, *station;
};

// Every order: the goal's behaviour and the reply, with the player's target and second
// target chosen.
TEST_F(WingOrderTest, EachOrderGivesItsGoalAndItsReply) {
  struct Case {
    int16_t order;
    int32_t behaviour;
    const char* reply;
  };
  const Case cases[] = {
      {1, BEH_FLY_WITH_LEADER, "Vega: forming on you."}, {2, BEH_WING_ESCORT, "Vega: attacking Raider 1."},
      {3, BEH_GUARD_WARD, "Vega: guarding the target."}, {4, BEH_PURSUE, "Vega: flying with the target."},
      {5, BEH_HOLD_STILL, "Vega: holding position."},    {6, BEH_FIGHT_KEEP_TARGET, "Vega: engaging at will."},
      {7, BEH_HOLD_STILL, "Vega: as you were."},         {8, BEH_DOCK_OBJECT, "Vega: going in to dock."},
  };
  player->body->target = enemy;
  player->body->second_target = station;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.order);
    replies().clear();
    const int16_t slot = wing_order(player, vega, c.order);
    ASSERT_GE(slot, 0);
    EXPECT_EQ(vega->body->pilot->current_goal, slot);
    EXPECT_EQ(order_slot().behaviour, c.behaviour);
    EXPECT_EQ(order_slot().weight, c.order == 7 ? 0 : 100);
    EXPECT_EQ(replies(), std::vector<std::string>{c.reply});
  }
  EXPECT_EQ(world_test::calls_of("ticker_post Vega: as you were. 200").size(), 1u) << "the reply shows on screen too";
  // What the orders left behind: the leader, the targets, the ward and the tactic.
  AiPilot* vp = vega->body->pilot;
  EXPECT_EQ(vp->leader, player);
  EXPECT_TRUE(player->body->pilot->flags & PILOT_LEADER);
  EXPECT_EQ(player->body->flags & 0x1400u, 0x1400u);
  EXPECT_EQ(ai_arg_object(vega->controller->slot[SLOT_WARD]), station);
  EXPECT_EQ(vega->body->second_target, station) << "orders 4, 6 and 8 take the second target";
  EXPECT_EQ(vega->body->flags & BODY_TACTIC_MODES, TACTIC_MODE_DECIDE);
}

// Order 4 on a piloted craft: behaviour 42, and that craft leads the wingman's group. An
// order whose target is missing is refused with its reply; one outside 1..8 reads no row.
TEST_F(WingOrderTest, RefusalsAndTheEscortOfAPilotedCraft) {
  player->body->second_target = enemy;
  ASSERT_GE(wing_order(player, vega, 4), 0);
  EXPECT_EQ(order_slot().behaviour, BEH_ESCORT_LEADER);
  EXPECT_EQ(vega->body->pilot->leader, enemy);
  EXPECT_TRUE(enemy->body->pilot->flags & PILOT_LEADER);
  EXPECT_EQ(replies().back(), "Vega: flying with Raider 1.");

  player->body->target = player->body->second_target = nullptr;
  replies().clear();
  EXPECT_EQ(wing_order(player, vega, 2), -1);
  EXPECT_EQ(wing_order(player, vega, 3), -1);
  EXPECT_EQ(replies(),
            (std::vector<std::string>{"Vega: I need a target for that.", "Vega: I need a second target for that."}));
  EXPECT_EQ(order_slot().behaviour, BEH_ESCORT_LEADER) << "a refused order leaves the goal";
  replies().clear();
  for (int16_t bad : {0, 9, -3, 300}) EXPECT_EQ(wing_order(player, vega, bad), -1) << bad;
  EXPECT_TRUE(replies().empty());
  EXPECT_FALSE(wing_acknowledge(player, station, 1)) << "no pilot, no reply";
}

// The list operations: the key commands' order goes to every listed wingman (a repeated
// docking order not to those docking already, and without a reply); the report replies
// for each, and one never ordered stands by; the rotation never takes the entry at its
// index in the same call.
TEST_F(WingOrderTest, TheListOrdersReportsAndRotation) {
  WorldObject* rigel = beh_test::fighter(1, {-2000, 0, 0});
  rigel->body->pilot->name = "Rigel";
  wing_add(rigel);
  wing_add(vega);
  EXPECT_EQ(g_wingmen[2].object, nullptr) << "listed once";
  wing_report_all(player);
  EXPECT_EQ(replies(), (std::vector<std::string>{"Vega: standing by.", "Rigel: standing by."}));
  replies().clear();
  wing_order_all_once(player, 8);
  EXPECT_EQ(g_wingmen[0].last_order, 8);
  EXPECT_EQ(g_wingmen[1].last_order, 8);
  EXPECT_EQ(replies().size(), 2u);
  replies().clear();
  wing_order_all_once(player, 8);
  EXPECT_TRUE(replies().empty());
  wing_report_all(player);
  EXPECT_EQ(replies(), (std::vector<std::string>{"Vega: going in to dock.", "Rigel: going in to dock."}));

  replies().clear();
  wing_order_all(player, 5);
  EXPECT_TRUE(replies().empty()) << "neither takes group orders";
  g_wingmen[1].group_orders = 1;
  rigel->body->pilot->damaged_bits |= PILOT_DAMAGE_COMPUTER;
  wing_order_all(player, 5);
  EXPECT_TRUE(replies().empty()) << "its flight computer is out";
  rigel->body->pilot->damaged_bits = 0;

  // The rotation starts after entry 0: Rigel (entry 1) first, then none but Vega, who sits
  // at the index after one step.
  g_wing_rotation = 0;
  wing_order_next(player, 1);
  EXPECT_EQ(replies().back(), "Rigel: forming on you.");
  EXPECT_EQ(g_wing_rotation, 1);
  wing_order_next(player, 5);
  EXPECT_EQ(replies().back(), "Vega: holding position.");
  obj_destroy(rigel);
  wing_report_all(player);
  EXPECT_EQ(g_wingmen[1].object, nullptr) << "a wingman that ended leaves the list";
}

// Reply texts from data: the names go into the first two %s only; any other conversion
// is copied as it stands and never reads an argument.
TEST_F(WingOrderTest, TheReplyFormatterFillsOnlyTheGivenNames) {
  struct Case {
    const char* text;
    const char* a;
    const char* b;
    const char* out;
  };
  const Case cases[] = {
      {"%s: attacking %s.", "Vega", "Raider", "Vega: attacking Raider."},
      {"%s %s %s %n %d %x%", "A", "B", "A B %s %n %d %x%"},
      {"%s and %s", "A", nullptr, "A and "},
      {"100%% %q", nullptr, nullptr, "100%% %q"},
      {"", "A", "B", ""},
  };
  for (const Case& c : cases) {
    char out[64];
    wing_format(out, sizeof out, c.text, c.a, c.b);
    EXPECT_STREQ(out, c.out) << c.text;
  }
  char small[6];
  wing_format(small, sizeof small, "%s: attacking", "Vega", nullptr);
  EXPECT_STREQ(small, "Vega:");
  // A mission text in the reply's slot is used, safely.
  const char* saved = g_scr_text_table[21];
  g_scr_text_table[21] = "%s ready %n%s%s";
  wing_order(player, vega, 1);
  EXPECT_EQ(replies().back(), "Vega ready %n%s");
  g_scr_text_table[21] = saved;
}

}  // namespace
