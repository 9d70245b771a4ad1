// The end of a mission by its script's mission_over: the end view holds the clock and the
// free view while the world goes on, the debriefing follows once the view's time is out
// and the message box has no text left, and a mission ends only once (a death, or a
// second mission_over, during the end or over the debriefing changes nothing).
#include <gtest/gtest.h>

#include <string>

#include "flow/campaign.h"
#include "flow/game.h"
#include "flow/tbox.h"
#include "scene/scene.h"
#include "tests/flow/story_fixture.h"

namespace {

class MissionEndTest : public ScriptStoryTest {
 protected:
  void register_commands() override { camp_register_commands(); }
  void SetUp() override {
    ScriptStoryTest::SetUp();
    tbox_clear();
    g_camp_end_view_ticks = g_camp_lost_ticks = 0;
    g_debrief_waiting = g_briefing_shown = 0;
  }
  void TearDown() override {
    g_camp_end_view_ticks = g_camp_lost_ticks = 0;
    g_debrief_waiting = 0;
    g_presentation_state = 0;
    g_inside_view = g_free_camera = g_freeze_world = 0;
    tbox_clear();
    ScriptStoryTest::TearDown();
  }
};

TEST_F(MissionEndTest, TheDebriefingFollowsTheEndViewOnceItsTimeIsOutAndItsTextRead) {
  run("show_clock_text\nmission_over 1\nidle: yield\ngoto idle\n");
  EXPECT_GT(g_camp_end_view_ticks, 0);
  EXPECT_EQ(g_presentation_state, 2) << "the clock stops";
  EXPECT_TRUE(g_inside_view && g_free_camera) << "the free view";
  EXPECT_EQ(g_freeze_world, 0) << "the world goes on under the end";
  EXPECT_STREQ(g_tbox_source, "Mission accomplished");
  // The player's craft destroyed now does not turn the end into a loss.
  camp_level_lost();
  EXPECT_EQ(g_camp_lost_ticks, 0);
  // The view's time runs out; it holds while the message box still shows its text.
  for (int i = 0; i < 1000; i++) camp_end_view_step(g_frame_ticks);
  ASSERT_TRUE(g_tbox_active);
  EXPECT_GT(g_camp_end_view_ticks, 0);
  EXPECT_FALSE(g_debrief_waiting);
  tbox_clear();
  camp_end_view_step(g_frame_ticks);
  EXPECT_EQ(g_camp_end_view_ticks, 0);
  EXPECT_TRUE(g_debrief_waiting) << "the debriefing waits for the player's key";
  EXPECT_FALSE(g_inside_view || g_free_camera) << "the page is not hidden behind the view";
  EXPECT_EQ(g_presentation_state, 2);
  EXPECT_EQ(g_freeze_world, 255);
}

TEST_F(MissionEndTest, AMissionOverTheDebriefingChangesNothing) {
  // The player's craft was destroyed and its mission ended lost before its script did.
  camp_end_unwon(CAMP_END_DESTROYED);
  ASSERT_TRUE(g_debrief_waiting);
  run("mission_over 0\n");
  EXPECT_EQ(g_camp_end_view_ticks, 0);
  EXPECT_FALSE(g_inside_view) << "no end view over the page";
  EXPECT_TRUE(g_debrief_waiting);
}

}  // namespace
