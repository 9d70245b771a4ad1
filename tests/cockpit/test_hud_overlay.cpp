// The cockpit overlay: its texts and labels (bounded, data texts taken as data), the speed
// scale with its drag, and golden frames of the overlay over the scene for fixture states.
#include <cmath>
#include <cstring>

#include "app/app.h"
#include "app/input.h"
#include "cockpit/vector.h"
#include "cockpit/player.h"
#include "combat/fire.h"
#include "combat/launcher.h"
#include "scene/cam.h"
#include "scene/lwo.h"
#include "scene/scaled.h"
#include "world/weapons.h"
#include "script/commands.h"
#include "script/sym.h"
#include "tests/cockpit/hud_fixture.h"
#include "world/flight.h"
#include "world/readouts.h"

namespace hud_test {
namespace {

TEST(HudTexts, SpeedLabels) {
  const struct {
    float value;
    const char* text;
  } cases[] = {{0.0f, "0.0"},     {0.04f, "0.0"},      {-0.04f, "0.0"},     {12.34f, "12.3"}, {99999.0f, "99999.0"},
               {1.5e7f, "1.5E7"}, {-2.0e5f, "-2.0E5"}, {1.0e38f, "1.0E38"}, {NAN, "--"},      {INFINITY, "--"}};
  for (const auto& c : cases) {
    char out[HUD_TEXT];
    hud_speed_label_text(c.value, out, sizeof out);
    EXPECT_STREQ(out, c.text) << c.value;
  }
  char tiny[4];
  hud_speed_label_text(1.5e7f, tiny, sizeof tiny);
  EXPECT_STREQ(tiny, "1.5");
}

TEST(HudTexts, GameTextsAreDataNotFormats) {
  const struct {
    const char* text;
    const char* value;
    const char* out;
  } cases[] = {{"Docked to %s", "Argo", "Docked to Argo"},
               {"%s%s%n%x", "A", "A%s%n%x"},  // one value, the rest printed as it stands
               {"100%% %d left", "7", "100% 7 left"},
               {"no value", "x", "no value"},
               {nullptr, "x", ""}};
  for (const auto& c : cases) {
    char out[HUD_TEXT];
    hud_format_text(out, sizeof out, c.text, c.value);
    EXPECT_STREQ(out, c.out) << (c.text ? c.text : "null");
  }
  char small[8];
  hud_format_text(small, sizeof small, "Docked to %s", "Argo");
  EXPECT_STREQ(small, "Docked ");
}

TEST(HudTexts, AngleOfADirection) {
  EXPECT_FLOAT_EQ(hud_angle_deg(0.0f, 1.0f), 0.0f);
  EXPECT_FLOAT_EQ(hud_angle_deg(1.0f, 0.0f), 90.0f);
  EXPECT_FLOAT_EQ(hud_angle_deg(-1.0f, 0.0f), -90.0f);
  EXPECT_NEAR(hud_angle_deg(1.0f, 1.0f), 45.0f, 1e-4);
  EXPECT_NEAR(hud_angle_deg(-1.0f, -1.0f), -135.0f, 1e-4);
  EXPECT_FLOAT_EQ(hud_angle_deg(0.0f, 0.0f), 0.0f);
}

class HudOverlay : public HudTest {
 protected:
  FlightModel model{};
  Widget* v = nullptr;
  WorldObject* enemy = nullptr;

  // The player's craft is the eye; a box and a sphere ahead; the HUD lit.
  void build() {
    model.max_speed = 1000.0f;
    model.drive_spool_up = 100.0f;
    camera->body->flight_model = &model;
    g_player_craft = g_controlled_object = camera;
    enemy = thing(demo_model("box"), {900, -300, 6000}, 30, 20);
    thing(demo_model("sphere"), {-1500, 600, 9000});
    enemy->controller->role_bits = 0x100;
    v = view(&camera);
    g_hud_lit = 255;
    g_mission_clock = 6000 * 3 + 100 * 25;
  }
  void frame(const char* name, uint32_t golden) {
    render(v);
    scene_test::write_png(name);
    expect_golden(scene_test::frame_crc(), golden, name);
  }
};

TEST_F(HudOverlay, Speed) {
  build();
  camera->body->set_speed = 600.0f;
  camera->body->speed = 250.0f;
  frame("hud_speed", 0xB29FBD7A);
  // The set speed far above the scale puts its marker at the top row; the current speed
  // stays within 50 pixels of the middle.
  camera->body->set_speed = 1.0e6f;
  camera->body->speed = -1.0e6f;
  render(v);
  const int16_t y = int16_t((0 + 479) / 2 - 110);
  EXPECT_EQ(g_speed_grip.top, y - 5);
  EXPECT_EQ(g_speed_grip.bottom, y + 5);
  // The current speed's marker stops at the bottom row: its part right of the scale's line
  // (x 76) is drawn there and nowhere below.
  const uint8_t* px = g_back_buffer->pixels;
  EXPECT_EQ(px[(y + 100) * scene_test::W + 84], g_hud_colour);
  for (int row = y + 101; row < scene_test::H; row++) EXPECT_NE(px[row * scene_test::W + 84], g_hud_colour) << row;
}

TEST_F(HudOverlay, TargetWithTapeLadderAimAndLead) {
  build();
  static WorldObject* target;
  target = enemy;
  g_hud_hooks.current_contact = [](WorldObject** o, uint8_t* c) {
    *o = target;
    *c = 64;
    return true;
  };
  // The selected gun fires forward from 200 units above the craft's axis.
  static Launcher gun;
  gun = Launcher{};
  gun.flags = LAUNCHER_GUN;
  gun.direction = 1;
  gun.mount_offset = {0, 200, 0};
  camera->body->selected_launcher = &gun;
  // Boresight fire and the weapon view: the aim and lead marks, the tape and the ladder.
  g_boresight_fire = 255;
  g_flight_screen_state = FLIGHT_STATE_WEAPON;
  camera->body->target = enemy;
  // Crossing to the left fast enough that the lead mark leaves the target's box.
  enemy->body->velocity = {-8000, 0, 0};
  g_target_offset = {87, -29, 0};  // the target's point as the brackets leave it: the line points at it
  frame("hud_target", 0xC29ABE01);
}

TEST_F(HudOverlay, JumpLamps) {
  build();
  g_jump_lamps = 0x16;
  g_jump_target_body = 203;
  g_hud_hooks.body_name = [](int16_t n) -> const char* { return n == 203 ? "Tethys L4" : nullptr; };
  frame("hud_lamps", 0x2EDCD2C7);
}

TEST_F(HudOverlay, DriveCountdownAndLogScale) {
  build();
  camera->body->flags |= BODY_DRIVE;
  camera->body->burn_time = 40;
  g_drive_log_set = 7.0f;
  g_drive_log_speed = 6.2f;
  g_hud_hooks.shipsys_level = [](const WorldObject*, int16_t n, float* level) {
    *level = n == 31 ? 0.8f : 0.25f;
    return true;
  };
  frame("hud_drive", 0x8BCBCA26);
}

// The sight of a class-7 craft in the shake view carries the shape the name
// "sight_outline" holds now: a script that gives the name another shape mid-level frees
// the one the sight drew, and the sight draws the new one.
TEST_F(HudOverlay, TheSightCarriesTheShapeItsNameHoldsNow) {
  build();
  g_hud_hooks.pilot_class = [](const WorldObject*) -> int16_t { return 7; };
  WorldObject* const main_camera = g_main_camera;
  const ObjFn think = camera->think_fn;
  g_main_camera = camera;
  camera->think_fn = cam_shake_view;
  const bool own_scripts = !scr_is_initialised();
  if (own_scripts) scr_init();
  vec_register_hooks();  // the outline reader numbers the ring's pieces
  OutlineMap* ring = lwo_load_map("models\\sight_ring.lwo", nullptr, nullptr);
  ASSERT_NE(ring, nullptr);
  ScriptSymbol* name = scr_add_symbol(k_hud_sight_outline_symbol, nullptr, 4);
  // Lit pixels of the sight's colour left and right of the centre, a ring on each side.
  const auto lit = [&](int x0, int x1) {
    int n = 0;
    for (int y = 140; y < 340; y++)
      for (int x = x0; x < x1; x++) n += pixel(x, y) == g_hud_colour;
    return n;
  };
  for (const float x : {-0.5f, 0.5f}) {
    SCOPED_TRACE(x);
    VectorNode* n = vec_node_new(ring, 97);
    ASSERT_NE(n, nullptr);
    n->x = x;
    vec_let_go(name);
    name->type = SCR_TYPE_SHAPE;
    name->value = reinterpret_cast<intptr_t>(n);
    clear_screen();
    render(v);
    scene_test::write_png(x < 0 ? "hud_sight_outline_left" : "hud_sight_outline_right");
    EXPECT_GT(x < 0 ? lit(100, 300) : lit(340, 540), 50);
    EXPECT_EQ(x < 0 ? lit(340, 540) : lit(100, 300), 0);
  }
  vec_let_go(name);
  lwo_map_free(ring);
  g_main_camera = main_camera;
  camera->think_fn = think;
  if (own_scripts) scr_shutdown();
}

// The drag follows the mouse and reads back what the marker shows: pressing on the
// set-speed label where it is keeps the set speed.
TEST_F(HudOverlay, DragInvertsTheMarkerRows) {
  build();
  static int clamps;
  clamps = 0;
  g_hud_hooks.player_speed_clamp = [] { clamps++; };
  camera->body->flags |= BODY_DRIVE;
  g_drive_log_set = 7.0f;
  g_drive_log_speed = 6.0f;
  camera->body->set_speed = 1.0e7f;
  render(v);
  const int16_t q = int16_t((g_speed_grip.top + g_speed_grip.bottom) / 2);
  g_mouse_x = g_speed_grip.left + 2;
  g_mouse_y = q;
  g_key_table[INPUT_KEY_MOUSE_LEFT] = 255;
  render(v);
  EXPECT_EQ(g_speed_drag, 255);
  EXPECT_NEAR(std::log10(camera->body->set_speed), 7.0, 1e-4);
  EXPECT_EQ(clamps, 1);
  // Once dragging, the mouse may leave the label: 20 rows up is a decade faster.
  g_mouse_x = 600;
  g_mouse_y = q - 20;
  render(v);
  EXPECT_NEAR(std::log10(camera->body->set_speed), 8.0, 1e-4);
  g_key_table[INPUT_KEY_MOUSE_LEFT] = 0;
  render(v);
  EXPECT_EQ(g_speed_drag, 0);
  // The linear scale: the middle row is 0, 50 rows up the maximum speed.
  camera->body->flags &= ~BODY_DRIVE;
  camera->body->set_speed = 0.0f;
  render(v);
  g_mouse_x = g_speed_grip.left + 2;
  g_mouse_y = int16_t((g_speed_grip.top + g_speed_grip.bottom) / 2);
  g_key_table[INPUT_KEY_MOUSE_LEFT] = 255;
  render(v);
  EXPECT_NEAR(camera->body->set_speed, 0.0f, 1e-3);
  g_mouse_y -= 50;
  render(v);
  EXPECT_NEAR(camera->body->set_speed, 1000.0f, 1e-2);
}

// A dark HUD or the free camera: only the caption and the debug text.
TEST_F(HudOverlay, DarkHudDrawsOnlyCaptionAndDebug) {
  build();
  g_hud_lit = 0;
  g_inside_view = 255;
  render(v);
  const uint32_t plain = scene_test::frame_crc();
  g_camera_caption = "COCKPIT";
  render(v);
  EXPECT_NE(scene_test::frame_crc(), plain) << "the caption shows";
  EXPECT_EQ(g_camera_caption, nullptr) << "the request is used up";
  render(v);
  EXPECT_EQ(scene_test::frame_crc(), plain);
  g_debug_info_level = 1;
  render(v);
  EXPECT_NE(scene_test::frame_crc(), plain) << "the frame rate shows";
}

// The guided-weapon list is the frame's: shown once, then emptied.
TEST_F(HudOverlay, GuidedListIsEmptiedEveryFrame) {
  build();
  g_guided_count = 3;
  g_guided_distances[0] = 5000, g_guided_distances[1] = 2.0e6f, g_guided_distances[2] = 1.0e30f;
  render(v);
  EXPECT_EQ(g_guided_count, 0);
}

// A guided weapon under remote control shows its burn time (hidden while the message box
// has a text); any other remote craft shows none.
TEST_F(HudOverlay, RemoteGuidedWeaponShowsItsBurnTime) {
  build();
  WorldObject* missile = thing(demo_model("box"), {0, 0, 20000});
  missile->body->burn_time = 345;
  render(v);
  const uint32_t plain = scene_test::frame_crc();
  g_remote_object = missile;
  render(v);
  EXPECT_EQ(scene_test::frame_crc(), plain) << "a remote craft that is no guided weapon";
  missile->move_fn = beh_homing;
  render(v);
  int row_pixels = 0;
  for (int y = 28 - 8; y <= 28; y++)
    for (int x = 0; x < W; x++) row_pixels += pixel(x, y) == g_hud_colour;
  EXPECT_GT(row_pixels, 20) << "the burn time at the top";
  const uint32_t shown = scene_test::frame_crc();
  g_tbox_shown = 1;
  render(v);
  EXPECT_NE(scene_test::frame_crc(), shown) << "the message box's text hides it";
  g_tbox_shown = 0;
  g_remote_object = nullptr;
}

// A mission's par time shows the time left for the time bonus above the bottom; none
// without a par time, 00:00 once it has passed.
TEST_F(HudOverlay, TheParTimeShowsTheTimeLeft) {
  build();
  auto row_pixels = [&] {
    int n = 0;
    for (int y = 479 - 28 - 8; y <= 479 - 28; y++)
      for (int x = 0; x < W; x++) n += pixel(x, y) == g_hud_colour;
    return n;
  };
  g_par_time = 0;
  render(v);
  const int none = row_pixels();
  g_par_time = g_mission_clock + 6000 * 2 + 100 * 5;
  render(v);
  const uint32_t left = scene_test::frame_crc();
  EXPECT_GT(row_pixels(), none + 20) << "02:05 left";
  g_par_time = g_mission_clock - 100;
  render(v);
  EXPECT_NE(scene_test::frame_crc(), left) << "00:00 once the par time has passed";
  EXPECT_GT(row_pixels(), none + 20);
  g_par_time = 0;
}

// Debug level 2 shows the scaled-object counters and then counts afresh.
TEST_F(HudOverlay, DebugCountersAreShownThenCleared) {
  build();
  g_debug_info_level = 2;
  g_scaled_transform_count = 0, g_scaled_detail_count = 0;
  render(v);
  const uint32_t zero = scene_test::frame_crc();
  g_scaled_transform_count = 321, g_scaled_detail_count = 45;
  render(v);
  EXPECT_NE(scene_test::frame_crc(), zero) << "the counts show";
  EXPECT_EQ(g_scaled_transform_count, 0);
  EXPECT_EQ(g_scaled_detail_count, 0);
  g_debug_info_level = 0;
}

}  // namespace
}  // namespace hud_test
