// Remote control's state table: what a take refuses, what a take and a release hand over
// (the controlled object and both thinks), a second take ending the control, and a remote
// craft flown out of range released on the own craft's next think.
#include <gtest/gtest.h>

#include "ai/pilot.h"
#include "gfx/picture.h"
#include "script/hooks.h"
#include "tests/player/player_fixture.h"
#include "world/step.h"

using namespace player_test;

namespace {

void other_think(WorldObject*) {}

class Remote : public PlayerTest {};

TEST_F(Remote, TakesAreRefusedWithoutAPilotDuringABlastAndForAnEnemyWithItsComputerWhole) {
  struct Case {
    const char* what;
    int16_t side;
    bool pilot, blast;
    uint16_t damaged;
    bool taken;
  } cases[] = {
      {"a friendly craft", 1, true, false, 0, true},
      {"no pilot", 1, false, false, 0, false},
      {"a blast this step", 1, true, true, 0, false},
      {"an enemy", 2, true, false, 0, false},
      {"an enemy without its flight computer", 2, true, false, 0x80, true},
  };
  for (const Case& k : cases) {
    WorldObject* own = make_player();
    WorldObject* other = combat_test::make_craft(k.side, {0, 0, 5000});
    if (!k.pilot) other->body->pilot = nullptr;
    if (other->body->pilot) other->body->pilot->damaged_bits = k.damaged;
    g_blast_marker = k.blast ? 255 : 0;
    g_remote_state = 0;
    remote_take(own, other);
    EXPECT_EQ(g_remote_object == other, k.taken) << k.what;
    EXPECT_EQ(g_controlled_object, k.taken ? other : own) << k.what;
    EXPECT_EQ(g_remote_state, k.taken ? 1 : 3) << k.what;
    remote_release(own);
    g_blast_marker = 0;
  }
}

TEST_F(Remote, ATakeHandsBothThinksOverAndTheReleaseGivesThemBack) {
  WorldObject* own = make_player();
  const ObjFn own_think = own->think_fn;
  WorldObject* other = combat_test::make_craft(1, {0, 0, 5000});
  other->think_fn = other_think;
  other->body->flags |= BODY_AUTOPILOT;
  Palette* palette = g_palette;
  remote_take(own, other);
  EXPECT_EQ(other->think_fn, &beh_player);
  EXPECT_EQ(own->think_fn, &beh_remote_watch);
  EXPECT_EQ(other->body->speed_mode, 1);
  EXPECT_EQ(g_remote_view, 1);
  EXPECT_EQ(g_palette, palette) << "without the remote palette's resource the view keeps its own";

  // A second take ends the control instead of switching to the new craft.
  WorldObject* third = combat_test::make_craft(1, {0, 0, 9000});
  remote_take(own, third);
  EXPECT_EQ(g_remote_object, nullptr);
  EXPECT_EQ(g_remote_state, 3);
  EXPECT_EQ(g_controlled_object, own);
  EXPECT_EQ(own->think_fn, own_think);
  EXPECT_EQ(other->think_fn, &other_think);
  EXPECT_FALSE(other->body->flags & BODY_AUTOPILOT);
  EXPECT_EQ(g_remote_view, 0);

  // With nothing under control a release still gives the player craft back its controls.
  g_controlled_object = third;
  remote_release(own);
  EXPECT_EQ(g_controlled_object, own);
}

TEST_F(Remote, ACraftCarriedOutOfRangeIsReleasedOnTheOwnCraftsNextThink) {
  WorldObject* own = make_player();
  WorldObject* other = combat_test::make_craft(1, {0, 0, 5000});
  remote_take(own, other);
  ASSERT_EQ(g_remote_object, other);
  beh_remote_watch(own);
  EXPECT_EQ(g_remote_object, other) << "in range";
  other->body->position.z = other->body->matrix.m[14] = REMOTE_RANGE + 10000.0f;
  frame();
  EXPECT_EQ(g_remote_object, nullptr);
  EXPECT_EQ(g_remote_state, 3);
  EXPECT_EQ(g_controlled_object, own);
}

}  // namespace
