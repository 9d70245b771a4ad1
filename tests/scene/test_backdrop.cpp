// The backdrop: the starfield from the demo catalogue and the sun's flare with its ghosts
// in a view of the demo system (golden frame), streaks only in the last view painted, and
// the ghosts of a flare spot that nothing covered.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "gfx/effects.h"
#include "gfx/random.h"
#include "gfx/raster.h"
#include "gfx/shade.h"
#include "scene/backdrop.h"
#include "scene/cam.h"
#include "world/movers.h"
#include "script/hooks.h"
#include "tests/scene/scene_fixture.h"
#include "world/galaxy.h"
#include "world/system.h"

namespace scene_test {
namespace {

class Backdrop : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    use_glow_tables();
  }
  void TearDown() override {
    g_player_craft = g_controlled_object = nullptr;
    g_light_source_object = g_light_follow_object = nullptr;
    g_space_ready = 0;
    g_system_view_number = -1;
    g_current_system = 0;
    cbody_table_clear();
    star_catalogue_clear();
    g_starfield_count = 0;
    // A field from the catalogue keeps the stars past its faint ones as an earlier field
    // left them: each test starts from the empty field a process of its own has.
    g_stars.fill(StarfieldStar{});
    SceneTest::TearDown();
  }
  // The camera looks along the direction (yaw about y, then pitch), from where it is.
  void look(const Vec3& dir) {
    const Vec3 up{0, 1, 0};
    Vec3d at = camera->body->position;
    mat4_look_along(&dir, &up, &camera->body->matrix);
    camera->body->matrix.m[12] = float(at.x), camera->body->matrix.m[13] = float(at.y),
    camera->body->matrix.m[14] = float(at.z);
    obj_sync_node(camera);
  }
  uint8_t pixel(int x, int y) { return g_back_buffer->pixels[y * W + x]; }
};

TEST_F(Backdrop, TheDemoSystemsStarfieldAndSunFlare) {
  space_init();  // the demo galaxy from the data folder
  ASSERT_EQ(g_space_ready, 255);
  ASSERT_EQ(g_star_count, 926);
  stars_init();
  scene_build_backdrop();
  g_player_craft = camera;
  ASSERT_TRUE(system_change("Beta", "Aris"));
  WorldObject* sun = system_find_body_object("Beta");
  ASSERT_TRUE(sun);
  // The sun a little up and to the right of the view's centre, so that its ghosts fall
  // down and to the left through the centre.
  Vec3 to_sun{float(sun->body->position.x - camera->body->position.x),
              float(sun->body->position.y - camera->body->position.y),
              float(sun->body->position.z - camera->body->position.z)};
  vec3_normalize(&to_sun);
  const Vec3 side{to_sun.z, 0.0f, -to_sun.x};
  look(Vec3{to_sun.x - 0.25f * side.x, to_sun.y + 0.15f, to_sun.z - 0.25f * side.z});
  Widget* v = view(&camera);
  stars_frame_begin();
  g_star_history_reset = 255;
  render(v);
  write_png("starfield_flare");
  expect_golden(frame_crc(), 0x53D44D55, "starfield_flare");
  EXPECT_EQ(g_flare_count, 0) << "the ghosts were drawn and the records emptied";

  // Every field star the view shows is a pixel of its shade, where the flare leaves it.
  int shown = 0, matching = 0;
  for (int i = 0; i < g_starfield_count; i++) {
    const StarfieldStar& s = g_stars[i];
    if (s.visible != STARFIELD_VISIBLE) continue;
    const int x = W / 2 + int(s.screen[0]), y = H / 2 + int(s.screen[1]);
    if (x < 0 || x >= W || y < 0 || y >= H) continue;
    shown++;
    const uint8_t p = pixel(x, y);
    matching += p >= 16 && p < 48;
  }
  EXPECT_GT(shown, 20);
  EXPECT_GE(matching * 10, shown * 9) << matching << " of " << shown;
  // The field's first stars are the catalogue's faint stars, in order.
  const StarRecord& first = g_star_catalogue[26];
  ASSERT_TRUE(first.flags & STAR_FAINT);
  const float len = vec3_approx_length(&first.position);
  EXPECT_NEAR(g_stars[0].direction.x, first.position.x / len * 1e10f, 1e4f);
}

TEST_F(Backdrop, TheRandomFieldHoldsTheCountAsked) {
  struct Case {
    int32_t asked;
    int16_t field;
  } cases[] = {{5, 5}, {1200, 1200}, {0, 1200}, {5000, 1200}, {-3, 1200}};
  for (const Case& c : cases) {
    stars_init(c.asked);
    EXPECT_EQ(g_starfield_count, c.field) << c.asked;
  }
  stars_init(STARFIELD_STARS);
  for (const StarfieldStar& s : g_stars) {
    ASSERT_GE(s.brightness, 8);
    ASSERT_LE(s.brightness, 36);
    ASSERT_EQ(s.base_colour, 16);
    ASSERT_NEAR(vec3_length(&s.direction), 1e10f, 1e5f);
  }
}

TEST_F(Backdrop, StreaksOnlyInTheLastViewPaintedInAFrame) {
  g_starfield_count = 1;
  g_stars[0] = StarfieldStar{};
  g_stars[0].direction = Vec3{0, 0, 1e10f};
  g_stars[0].brightness = 30;
  g_stars[0].base_colour = 16;
  scene_build_backdrop();
  Widget* left = view(&camera, 0, 0, W / 2, H);
  Widget* right = view(&camera, W / 2, 0, W / 2, H);
  auto frame = [&](float yaw) {
    place(camera, {0, 0, 0}, yaw, 0);
    memset(g_back_buffer->pixels, 0, W * H);
    stars_frame_begin();
    render(left);
    render(right);
  };
  // Star pixels inside a view (its frame left out).
  auto lit = [&](int x0, int x1) {
    int n = 0;
    for (int y = 2; y < H - 2; y++)
      for (int x = x0 + 2; x < x1 - 2; x++) n += pixel(x, y) >= 16 && pixel(x, y) < 48;
    return n;
  };
  g_star_history_reset = 255;
  frame(0.0f);
  EXPECT_EQ(lit(0, W / 2), 1) << "a dot";
  EXPECT_EQ(lit(W / 2, W), 1) << "no move yet: a dot";
  frame(4.0f);  // the view turns: the star moves some 20 pixels
  write_png("streaks");
  EXPECT_EQ(lit(0, W / 2), 1) << "the first view draws dots";
  EXPECT_GT(lit(W / 2, W), 10) << "the last view draws the streak";
  frame(4.0f);
  EXPECT_EQ(lit(W / 2, W), 1) << "the history moved on once a frame";
  // Behind the eye: nothing. On coming back the dot view shows it at once; the streak
  // view, which draws only stars seen in both frames, from the next frame on.
  frame(180.0f);
  EXPECT_EQ(lit(0, W / 2) + lit(W / 2, W), 0);
  frame(4.0f);
  EXPECT_EQ(lit(0, W / 2), 1);
  EXPECT_EQ(lit(W / 2, W), 0);
  frame(4.0f);
  EXPECT_EQ(lit(W / 2, W), 1);
}

// Four flares in one view: the three records take the first three, and the fourth is
// drawn without a record (a fourth would be written past the three).
int32_t s_flares_recorded = -1;
TEST_F(Backdrop, AFourthFlareInAViewIsNotRecorded) {
  Widget* v = view(&camera);
  Model* flare = flare_model_a();
  ASSERT_TRUE(flare);
  for (float x : {-3000.0f, -1000.0f, 1000.0f, 3000.0f}) {
    WorldObject* o = thing(flare, {x, -1500, 20000});
    o->controller->root->radius = 10.0f;  // 50 pixels at 20,000: big enough for ghosts
    o->controller->root->flare_colour = 9;
  }
  // The records as the ghosts find them, at the end of the view's render.
  void (*ghosts)() = g_scene_hooks.flare_draw_ghosts;
  g_scene_hooks.flare_draw_ghosts = [] {
    s_flares_recorded = g_flare_count;
    flare_draw_ghosts();
  };
  render(v);
  g_scene_hooks.flare_draw_ghosts = ghosts;
  EXPECT_EQ(s_flares_recorded, FLARE_RECORDS);
  EXPECT_EQ(g_flare_count, 0) << "the ghosts were drawn and the records emptied";
}

TEST_F(Backdrop, GhostsOnlyForASpotNothingCovered) {
  g_clip_rect = ClipRect{0, 0, W - 1, H - 1};
  struct Case {
    const char* what;
    bool covered;
    bool ghosts;
  } cases[] = {{"the spot as recorded", false, true}, {"the spot drawn over", true, false}};
  for (const Case& c : cases) {
    memset(g_back_buffer->pixels, SCENE_ZONE_CLEAR, W * H);
    uint8_t* spot = g_back_buffer->pixels + 100 * W + 500;
    *spot = 40;
    g_flares[0] = FlareRecord{500, 100, 255, 50, spot, 40};
    g_flare_count = 1;
    if (c.covered) *spot = 41;
    const uint32_t before = frame_crc();
    flare_draw_ghosts();
    EXPECT_EQ(frame_crc() != before, c.ghosts) << c.what;
    EXPECT_EQ(g_flare_count, 0) << c.what;
    EXPECT_EQ(g_flares[0].valid, 0) << c.what;
    if (c.ghosts) {
      // The third ghost (offset 0.9, full size) sits mirrored through the centre.
      const int gx = 320 - int(180 * 0.9f), gy = 240 + int(140 * 0.9f);
      EXPECT_NE(pixel(gx, gy), SCENE_ZONE_CLEAR) << c.what;
    }
  }
}

}  // namespace
}  // namespace scene_test
