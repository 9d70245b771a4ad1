// The action director's rules: which events start it, which replace the one shown, the
// lock and the held view, and the hand-back when the time is out.
#include <gtest/gtest.h>

#include "app/app.h"
#include "cockpit/hud.h"
#include "flow/director.h"
#include "scene/cam.h"
#include "scene/scene.h"
#include "world/hooks.h"
#include "world/step.h"

namespace {

class DirectorTest : public ::testing::Test {
 protected:
  Body player_body{}, other_body{};
  WorldObject player{}, other{};

  void SetUp() override {
    player.flags = other.flags = OBJ_IN_USE;
    player.body = &player_body;
    other.body = &other_body;
    g_player_craft = &player;
    g_flight_screen_state = 2;  // the cockpit is up
    g_time_ticks = 10000;
    g_frame_ticks = 2;
    g_director_enabled = 255;
    director_reset();
  }
  void TearDown() override {
    director_reset();
    g_director_enabled = 0;
    g_player_craft = nullptr;
    g_flight_screen_state = 0;
    // A shot turns the camera to the inside view with a free look of its own: the views of
    // the tests after these start as a level does.
    camera_reset();
    g_inside_view = g_free_look = 0;
    mat4_identity(&g_view_matrix);
  }
  // Ticks go by without an update.
  void later(int32_t ticks) { g_time_ticks += ticks; }
};

TEST_F(DirectorTest, OnlyAnEventOfThePlayersCraftStartsIt) {
  struct Case {
    const char* what;
    bool enabled;
    bool players;
    int16_t event;
    bool starts;
  } cases[] = {
      {"switched off", false, true, 5, false},
      {"another craft's event", true, false, 5, false},
      {"an ignored kind (a change of goal)", true, true, 6, false},
      {"an event number past the table", true, true, 13, false},
      {"the player's gun shot", true, true, 3, true},
  };
  for (const Case& c : cases) {
    director_reset();
    g_director_enabled = c.enabled ? 255 : 0;
    director_trigger(c.players ? &player : &other, nullptr, c.event);
    EXPECT_EQ(g_director_shot != 0, c.starts) << c.what;
    EXPECT_EQ(director_owns_view(), c.starts) << c.what;
  }
}

TEST_F(DirectorTest, HigherPriorityReplacesAtOnceEqualOnlyAfterTheInterval) {
  director_trigger(&player, nullptr, 3);  // gun shot, priority 1
  ASSERT_EQ(g_director_event, 3);
  later(10);
  director_trigger(&player, &other, 4);  // launch, priority 2: at once
  EXPECT_EQ(g_director_event, 4);
  EXPECT_EQ(g_director_other, &other);
  later(10);
  director_trigger(&other, nullptr, 4);  // equal, too soon: refused, its time set all the same
  EXPECT_EQ(g_director_event, 4);
  EXPECT_EQ(g_director_subject, &player);
  EXPECT_EQ(g_director_remaining, g_director_events[4].duration);
  later(g_director_min_interval + 1);
  director_trigger(&other, nullptr, 3);  // lower, after the interval: accepted
  EXPECT_EQ(g_director_event, 3);
  EXPECT_EQ(g_director_subject, &other);
  // A script's camera shot is taken whatever came just before; its time is its own.
  g_camera_shot_ticks = 777;
  director_trigger(&player, nullptr, DIRECTOR_EVENT_SHOT);
  EXPECT_EQ(g_director_event, DIRECTOR_EVENT_SHOT);
  EXPECT_EQ(g_director_remaining, 777);
  // Locked, nothing more is accepted.
  g_director_locked = 255;
  later(g_director_min_interval + 1);
  director_trigger(&player, nullptr, 11);
  EXPECT_EQ(g_director_event, DIRECTOR_EVENT_SHOT);
}

TEST_F(DirectorTest, AHeldViewOfThePlayersCraftRefusesOthersAndRestartsWhileTheAutopilotFlies) {
  director_trigger(&player, nullptr, 8);  // drive engaged: held while the autopilot flies
  ASSERT_EQ(g_director_events[8].kind, DIRECTOR_KIND_SUSTAINED);
  later(g_director_min_interval + 1);
  director_trigger(&player, nullptr, 11);  // higher priority, but refused
  EXPECT_EQ(g_director_event, 8);
  player_body.flags |= BODY_AUTOPILOT;
  const int32_t duration = g_director_events[8].duration;
  for (int32_t i = 0; i < duration; i++) director_update();  // twice the duration in ticks
  EXPECT_TRUE(g_director_shot) << "the view holds while the autopilot flies";
  EXPECT_GT(g_director_remaining, 0);
  player_body.flags &= ~(uint32_t)BODY_AUTOPILOT;
  for (int32_t i = 0; i < duration && g_director_shot; i++) director_update();
  EXPECT_FALSE(g_director_shot) << "handed back once its time is out";
}

TEST_F(DirectorTest, TheCameraComesBackWhenTheTimeIsOutUnlessTheViewIsHeld) {
  director_trigger(&player, nullptr, 4);
  const int32_t frames = g_director_events[4].duration / g_frame_ticks;
  g_director_view = 255;
  for (int32_t i = 0; i < frames + 5; i++) director_update();
  EXPECT_TRUE(g_director_shot) << "a held view keeps the camera";
  g_director_view = 0;
  for (int32_t i = 0; i < frames - 1; i++) director_update();
  EXPECT_TRUE(g_director_shot);
  director_update();
  EXPECT_FALSE(g_director_shot);
  EXPECT_EQ(g_director_remaining, 0);
  // No flight screen up: the update does nothing.
  director_trigger(&player, nullptr, 4);
  g_flight_screen_state = 0;
  for (int32_t i = 0; i < frames + 5; i++) director_update();
  EXPECT_TRUE(g_director_shot);
}

TEST_F(DirectorTest, TheMissionsEndShowsThePlayersCraftAndHoldsTheView) {
  WorldObject camera{};
  camera.think_fn = cam_shake_view;
  g_main_camera = &camera;
  const int32_t duration = g_director_events[DIRECTOR_KIND_DESTRUCTION].duration;
  director_show_mission_end();
  EXPECT_TRUE(g_director_shot);
  EXPECT_EQ(g_director_event, DIRECTOR_KIND_DESTRUCTION);
  EXPECT_EQ(g_director_subject, &player);
  EXPECT_EQ(g_director_view, 255);
  EXPECT_EQ(camera.think_fn, cam_offset_view) << "the shot follows the craft, which flies on";
  for (int32_t i = 0; i < duration / g_frame_ticks + 5; i++) director_update();
  EXPECT_TRUE(g_director_shot) << "the end's view is held";
  // Long after, another craft's destruction does not cut away from the end shot.
  later(1000);
  director_trigger(&other, nullptr, DIRECTOR_KIND_DESTRUCTION);
  director_update();
  EXPECT_EQ(g_director_subject, &player) << "the end shot holds";
  EXPECT_EQ(g_director_event, DIRECTOR_KIND_DESTRUCTION);
  director_end_mission_view();
  EXPECT_FALSE(g_director_shot) << "the debriefing takes the camera back";
  EXPECT_EQ(g_director_view, 0);
  // With the director off the view is held all the same, and no shot is taken.
  camera.think_fn = cam_shake_view;
  g_director_enabled = 0;
  director_show_mission_end();
  EXPECT_FALSE(g_director_shot);
  EXPECT_EQ(g_director_view, 255);
  EXPECT_TRUE(director_owns_view()) << "the held view keeps the HUD off";
  EXPECT_EQ(camera.think_fn, cam_shake_view);
  director_end_mission_view();
  g_main_camera = nullptr;
}

}  // namespace
