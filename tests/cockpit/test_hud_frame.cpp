// The HUD frame: the power sweep and its scan-line noise, the select pass, removal during
// the pass, the jam count-down, and a symbol that rides on a moving object.
#include "app/app.h"
#include "gfx/random.h"
#include "tests/cockpit/hud_fixture.h"
#include "world/readouts.h"

namespace hud_test {
namespace {

using HudFrame = HudTest;

TEST_F(HudFrame, PowerUpSweepEndsWhenTheLevelPassesItsLength) {
  paint_setup();
  g_hud_power_ticks = 10;
  g_frame_ticks = 5;
  hud_power_toggle();
  EXPECT_EQ(g_hud_power_dir, 1);
  // Levels 5, 10 (equal: still sweeping), 15 (beyond: lit).
  for (int frame = 0; frame < 2; frame++) {
    hud_frame();
    EXPECT_EQ(g_hud_lit, 0) << frame;
  }
  g_hud_trail_mode = 3;
  hud_frame();
  EXPECT_EQ(g_hud_lit, 255);
  EXPECT_EQ(g_hud_power_dir, 0);
  EXPECT_EQ(g_hud_trail_mode, 0);
  // Powering down: dark from the first frame, idle once the level falls below 0.
  hud_power_toggle();
  EXPECT_EQ(g_hud_lit, 0);
  EXPECT_EQ(g_hud_power_level, 10);
  for (int frame = 0; frame < 3; frame++) hud_frame();
  EXPECT_EQ(g_hud_power_dir, 0);
  // A sweep of no length does not divide by 0.
  g_hud_power_ticks = 0;
  hud_power_toggle();
  hud_frame();
  EXPECT_EQ(g_hud_lit, 255);
}

TEST_F(HudFrame, InterferenceRows) {
  paint_setup();
  g_hud_colour = 135;
  // 0 %: every run ends at its first pixel, so each row shows a dot at its left end.
  hud_interference(0);
  int rows = 0;
  for (const int16_t* r = g_hud_noise_rows; *r; r++) {
    EXPECT_EQ(pixel(0, *r), 135) << *r;
    EXPECT_EQ(pixel(1, *r), 0) << *r;
    rows++;
  }
  EXPECT_EQ(count_colour(135), rows);
  // 100 %: no run ever ends, and a run still open at the right edge is not drawn.
  clear_screen();
  hud_interference(100);
  EXPECT_EQ(count_colour(135), 0);
  // Outside the cockpit screen nothing at all.
  g_flight_screen_state = 3;
  hud_interference(0);
  EXPECT_EQ(count_colour(135), 0);
}

TEST_F(HudFrame, RemovalDuringThePassSkipsNoSymbol) {
  paint_setup();
  g_hud_lit = 255;
  static int updates[3];
  updates[0] = updates[1] = updates[2] = 0;
  WorldObject* dying = thing(nullptr, {0, 0, 5000});
  HudSymbol* s[3];
  for (int i = 0; i < 3; i++) {
    s[i] = square(0, 0, 5000, 1000, uint8_t(130 + i), i == 0);
    s[i]->user = i;
    hud_symbol_add(s[i]);
  }
  g_hud_lit = 255;
  g_hud_power_dir = 0;
  s[0]->binding = dying;
  s[0]->update = hud_symbol_update_transform;
  s[1]->update = [](HudSymbol* x) { updates[x->user]++; };
  s[2]->update = s[1]->update;
  g_controlled_object = camera;
  s[1]->binding = camera;  // the controlled object's own symbols are updated, not drawn
  // The object dies: its symbol leaves at its update; the next one still runs this frame.
  dying->flags &= ~OBJ_IN_USE;
  hud_frame();
  dying->flags |= OBJ_IN_USE;
  EXPECT_EQ(g_hud_symbol_count, 2);
  EXPECT_FALSE(s[0]->flags & HUD_SYM_ALLOCATED);
  EXPECT_EQ(s[0]->binding, nullptr);
  EXPECT_EQ(updates[1], 1);
  EXPECT_EQ(updates[2], 1);
  EXPECT_EQ(count_colour(130), 0) << "the dead object's symbol is not drawn";
  EXPECT_EQ(count_colour(131), 0) << "bound to the controlled object";
  EXPECT_GT(count_colour(132), 0);
}

TEST_F(HudFrame, SelectRunsOnTargetChangeAndWhenForced) {
  paint_setup();
  static WorldObject* target;
  static int selects;
  target = nullptr;
  selects = 0;
  WorldObject* enemy = thing(nullptr, {0, 0, 9000});
  g_hud_hooks.current_contact = [](WorldObject** o, uint8_t* c) {
    *o = target;
    *c = 97;
    return target != nullptr;
  };
  HudSymbol* s = square(0, 0, 5000, 100, 135);
  s->flags |= HUD_SYM_SELF_SELECT;
  s->select = [](HudSymbol*, WorldObject* t, intptr_t) { selects += t == target ? 1 : 100; };
  hud_symbol_add(s);
  hud_frame();
  EXPECT_EQ(selects, 0);
  target = enemy;
  hud_frame();
  hud_frame();
  EXPECT_EQ(selects, 1);
  EXPECT_EQ(g_hud_target, enemy);
  g_hud_force_select = 255;
  hud_frame();
  EXPECT_EQ(selects, 2);
  EXPECT_EQ(g_hud_force_select, 0);
  // While the director has the camera, the request waits.
  static bool director;
  director = true;
  g_hud_hooks.director_owns_view = [] { return director; };
  g_hud_force_select = 255;
  hud_frame();
  EXPECT_EQ(g_hud_force_select, 255);
  director = false;
  hud_frame();
  EXPECT_EQ(selects, 3);
}

TEST_F(HudFrame, JamRunsDown) {
  paint_setup();
  g_screen_jam_ticks = 5;
  g_frame_ticks = 2;
  const int16_t left[] = {3, 1, 0, 0};
  for (int16_t l : left) {
    hud_frame();
    EXPECT_EQ(g_screen_jam_ticks, l);
  }
}

// A marker rides on an object that flies from the left of the view across it and then
// toward the eye: it tracks the object's screen position, and once the object is at the
// near limit it is not drawn.
TEST_F(HudFrame, BoundSymbolTracksAMovingObject) {
  paint_setup();
  WorldObject* craft = thing(nullptr, {-4000, 0, 8000});
  HudSymbol* s = square(0, 0, 0, 400, 130, true);
  s->binding = craft;
  s->update = hud_symbol_update_transform;
  hud_symbol_add(s);
  g_hud_lit = 255;
  g_hud_power_dir = 0;
  int last_x = -1000;
  for (float x = -4000; x <= 4000; x += 1000) {
    place(craft, {x, 0, 8000});
    clear_screen();
    hud_frame();
    int sum = 0, n = 0;
    for (int px = 0; px < W; px++)
      if (pixel(px, 240 + 6) == 130) sum += px, n++;  // the square's lower edge row
    ASSERT_GT(n, 0) << x;
    const int centre = sum / n;
    EXPECT_NEAR(centre, 320 + x * 240 / 8000, 1) << x;
    EXPECT_GT(centre, last_x);
    last_x = centre;
  }
  const float depths[] = {4000, 2000, 1000, 600, HUD_NEAR_LIMIT + 150, HUD_NEAR_LIMIT - 1, 100};
  for (float z : depths) {
    place(craft, {0, 0, z});
    clear_screen();
    hud_frame();
    EXPECT_EQ(count_colour(130) > 0, z > HUD_NEAR_LIMIT) << z;
  }
}

}  // namespace
}  // namespace hud_test
