// The star map over a small galaxy made in memory (a home star, system 5's star with a
// planet and twelve jump points, two more stars): picking with its 1000-pixel reach and
// filter, letter keys, select/go over known bodies or jump points (the ten-body list),
// the star flight's offset clamps, the camera with no horizontal offset or no distance,
// opening a system view and flying back, a change of system during a flight, the panel
// with the log and the keys, and the line primitives on the back buffer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <vector>
#include <string>

#include "app/app.h"
#include "app/input.h"
#include "cockpit/player.h"
#include "cockpit/starmap.h"
#include "combat/contacts.h"
#include "gfx/line.h"
#include "script/hooks.h"
#include "tests/cockpit/hud_fixture.h"
#include "tests/support/support.h"
#include "world/jump_request.h"
#include "world/readouts.h"

namespace {

using hud_test::H;
using hud_test::W;

std::string bodies_table() {
  std::string t =
      "number,name,parent,type,texture,style,mass,radius,orbit,period,longitude,eccentricity,inclination\n"
      "400,Alpha,0,S,2,,1.99e30,696000,0,1,0,0,0\n"
      "401,Ares,400,P,0,,5.98e24,6371,1.5e11,365,0,0.02,1\n";
  for (int i = 2; i < 14; i++)
    t += std::to_string(400 + i) + ",Gate " + std::to_string(i) + ",401,L4,0,,1,2,1,1,0,0,0\n";
  return t;
}

class Starmap : public hud_test::HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    star_catalogue_clear();
    const struct {
      const char* name;
      Vec3 p;
      uint8_t system;
    } stars[] = {{"Home", {0, 0, 0}, 0},
                 {"Alpha", {1.0e16f, 0, 2.0e16f}, 5},
                 {"alto", {-2.0e16f, 1.0e15f, 1.0e16f}, 0},
                 {"9 Lives", {3.0e16f, 0, -1.0e16f}, 0}};
    for (const auto& s : stars) {
      StarRecord& r = g_star_catalogue[g_star_count++];
      snprintf(r.name, sizeof r.name, "%s", s.name);
      r.display_name = r.name;
      r.position = s.p;
      r.system = s.system;
    }
    g_star_catalogue[2].flags = g_star_catalogue[3].flags = STAR_NEAR;
    const std::string t = bodies_table();
    cbody_table_read(t.c_str(), t.size(), "bodies.csv");
    cbody_complete_physics();
    g_system_view_number = -1;
    route_links_build();
    starmap_tables_init();
    g_star_label_filter = STAR_SYSTEM_PRIMARY | STAR_NEAR;
    g_jump_target_system = g_jump_target_body = 0;
    g_frame_ticks = 20;
    g_frame_seconds = 0.2f;
  }
  void TearDown() override {
    g_starmap_open = g_log_panel_open = 0;
    g_jump_target_system = g_jump_target_body = 0;
    g_system_view_count = 0;
    g_system_view_number = -1;
    cbody_table_clear();
    star_catalogue_clear();
    HudTest::TearDown();
  }
  // Camera steps (as the painter's passes take them), at least one, until the flight is
  // over.
  void settle() {
    int i = 0;
    do {
      starmap_camera_step(&g_map_camera);
      starmap_camera_basis(&g_map_camera);
    } while (++i < 200 && (g_map_camera.moving || g_map_camera.ticks_left));
  }
  Vec3 eye() const { return {g_map_camera.basis.m[12], g_map_camera.basis.m[13], g_map_camera.basis.m[14]}; }
  static float distance(Vec3 a, Vec3 b) {
    const Vec3 d{a.x - b.x, a.y - b.y, a.z - b.z};
    return vec3_length(&d);
  }
};

// Manhattan distance below 1000 picks, the lower index wins a tie, and only stars whose
// flags pass the label filter count.
TEST_F(Starmap, PickingReachesNineHundredNinetyNinePixelsAndFollowsTheFilter) {
  for (int i = 0; i < g_star_count; i++) g_star_catalogue[i].screen = Vec3{10000, 10000, 1};
  g_star_catalogue[1].screen = Vec3{100, 100, 1};  // Alpha: a system's first star
  g_star_catalogue[2].screen = Vec3{300, 100, 1};  // alto: near
  const struct {
    float x, y;
    StarRecord* want;
  } cases[] = {{100 - 500, 100 + 499, &g_star_catalogue[1]},
               {100 - 500, 100 - 500, nullptr},
               {200, 100, &g_star_catalogue[1]},  // a tie
               {299, 100, &g_star_catalogue[2]}};
  for (const auto& c : cases) EXPECT_EQ(starmap_pick_star(c.x, c.y), c.want) << c.x << " " << c.y;
  starmap_toggle_label_10(nullptr);  // the systems' stars off
  EXPECT_EQ(starmap_pick_star(100, 100), &g_star_catalogue[2]);
  starmap_toggle_label_08(nullptr);
  EXPECT_EQ(starmap_pick_star(100, 100), nullptr);
}

// A letter finds the next labelled star whose name begins with it in either case,
// wrapping; a digit-led name is never reached, and a key without a letter does nothing.
TEST_F(Starmap, LetterKeysStepThroughTheLabelledStarsOfThatLetter) {
  g_star_label_filter |= STAR_NEAR;
  const uint8_t A = 0x1E;
  starmap_key_letter(A);
  EXPECT_EQ(g_selected_star, &g_star_catalogue[1]);
  starmap_key_letter(A);
  EXPECT_EQ(g_selected_star, &g_star_catalogue[2]) << "lower case too";
  starmap_key_letter(A);
  EXPECT_EQ(g_selected_star, &g_star_catalogue[1]) << "wrapped";
  EXPECT_TRUE(g_map_camera.moving);
  starmap_key_letter(0x0A);  // the key 9
  EXPECT_EQ(g_selected_star, &g_star_catalogue[1]);
  int letters = 0;
  for (int scan = 0; scan < 0x100; scan++) letters += scancode_to_letter(uint8_t(scan)) != '$';
  EXPECT_EQ(letters, 26);
  EXPECT_EQ(scancode_to_letter(0x2C), 'z');
}

// An unknown star's select/go cycles its system's jump points from the second, within the
// first ten of the twelve; a known star's its known bodies; in the system view a jump
// point's number names its system.
TEST_F(Starmap, SelectGoCyclesTheCandidatesAndSetsTheJumpTarget) {
  g_selected_star = &g_star_catalogue[1];
  int16_t seen[12] = {};
  for (int i = 0; i < 12; i++) {
    starmap_select_go(nullptr);
    seen[i] = g_jump_target_body;
  }
  EXPECT_EQ(seen[0], 403) << "the second candidate";
  EXPECT_EQ(seen[8], 411);
  EXPECT_EQ(seen[9], 402) << "the list holds ten: it wraps before 412";
  EXPECT_EQ(seen[10], 403);
  EXPECT_EQ(g_jump_target_system, 5);
  EXPECT_STREQ(g_jump_target_star_name, "Alpha");
  EXPECT_EQ(g_go_star, &g_star_catalogue[1]);

  g_star_catalogue[1].flags |= STAR_KNOWN;
  cbody_mark_known("Ares", "Alpha");
  cbody_mark_known("Gate 7", "Alpha");
  starmap_select_go(nullptr);
  EXPECT_EQ(g_jump_target_body, 407) << "the old target is not known: the second of Ares and Gate 7";
  starmap_select_go(nullptr);
  EXPECT_EQ(g_jump_target_body, 401);

  starmap_build_system(5, SYSTEM_RING_FIRST);
  g_starmap_mode = STARMAP_SYSTEM;
  g_selected_entry = &g_system_view[1];  // Ares: not a jump point
  g_jump_target_body = 0;
  starmap_select_go(nullptr);
  EXPECT_EQ(g_jump_target_body, 0);
  g_selected_entry = &g_system_view[13];
  starmap_select_go(nullptr);
  EXPECT_EQ(g_jump_target_body, 413);
  EXPECT_EQ(g_jump_target_system, 5);
}

// The flight's offset is stretched to 2e16 or shortened to 3e17 before the factor K_C.
TEST_F(Starmap, AStarFlightEndsWithinItsOffsetBounds) {
  for (float d : {1.0e15f, 1.0e18f}) {
    starmap_tables_init();
    settle();  // the first step puts the eye on its orbit about the origin
    StarRecord& s = g_star_catalogue[3];
    s.position = Vec3{d, 0.0f, 0.0f};
    starmap_fly_to_star(&s, &g_map_camera);
    const float want = (d < 2.0e16f ? 2.0e16f : 3.0e17f) * STARMAP_K_C;
    EXPECT_NEAR(distance(g_map_camera.eye_goal, s.position) / want, 1.0f, 1.0e-3f) << d;
  }
}

// An eye straight above its centre has no azimuth and a zero distance no orbit: the
// camera keeps what it had instead of turning it into no numbers.
TEST_F(Starmap, TheCameraKeepsItsPlaceWithNoAzimuthOrNoDistance) {
  MapCamera& c = g_map_camera;
  settle();
  c.azimuth = 30.0f;
  c.distance = 5.0e12;
  c.basis.m[12] = c.basis.m[14] = 0.0f;
  c.basis.m[13] = 1.0e12f;
  starmap_camera_polar(&c);
  EXPECT_EQ(c.azimuth, 30.0f);
  EXPECT_EQ(c.distance, 5.0e12);
  c.distance = 0.0;
  c.height = 0.0;
  const Vec3 before = eye();
  starmap_camera_step(&c);
  starmap_camera_basis(&c);
  EXPECT_EQ(eye().x, before.x);
  EXPECT_EQ(eye().y, before.y);
  for (float v : c.basis.m) EXPECT_TRUE(std::isfinite(v));
}

// Open flies into system 5: its bodies' rings follow the two grids; the flight back
// restores the galaxy's ring count and origin.
TEST_F(Starmap, OpeningASystemAndGoingBack) {
  g_map_focus = g_selected_star = &g_star_catalogue[1];
  const Vec3 alpha = g_star_catalogue[1].position;
  starmap_open_system(nullptr);
  EXPECT_EQ(g_starmap_mode, STARMAP_INTO);
  EXPECT_EQ(g_ring_count, SYSTEM_RING_FIRST + 14);
  EXPECT_EQ(g_star_catalogue[1].position.x, 0.0f) << "the star is the map's origin";
  EXPECT_EQ(g_starmap_system_controls, 255);
  settle();
  EXPECT_EQ(g_starmap_mode, STARMAP_SYSTEM);
  starmap_back(nullptr);
  EXPECT_EQ(g_starmap_mode, STARMAP_OUT);
  settle();
  EXPECT_EQ(g_starmap_mode, STARMAP_GALAXY);
  EXPECT_EQ(g_ring_count, STARMAP_GRID_RINGS);
  EXPECT_EQ(g_star_catalogue[1].position.x, alpha.x);
  EXPECT_EQ(g_star_catalogue[1].position.z, alpha.z);

  // A star of no system opens nothing.
  g_map_focus = &g_star_catalogue[2];
  starmap_open_system(nullptr);
  EXPECT_EQ(g_starmap_mode, STARMAP_GALAXY);
  EXPECT_EQ(g_starmap_galaxy_controls, 255);
}

// A change of system while the map flies into a system view is not held back: the map
// takes the new star and, while it is open, shows the galaxy's controls. Closed, it
// shows none of them (they were left over the flight view after a jump).
TEST_F(Starmap, AChangeOfSystemDuringAFlightGoesAhead) {
  for (uint8_t open : {255, 0})
    for (uint8_t mode : {STARMAP_INTO, STARMAP_SYSTEM, STARMAP_OUT}) {
      g_starmap_open = open;
      g_starmap_mode = mode;
      g_starmap_galaxy_controls = g_starmap_system_controls = 0;
      g_selected_star = &g_star_catalogue[0];
      EXPECT_TRUE(starmap_goto_star(&g_star_catalogue[1])) << char(mode);
      EXPECT_EQ(g_current_star, &g_star_catalogue[1]);
      EXPECT_EQ(g_starmap_galaxy_controls, open) << "open " << int(open) << ", mode " << int(mode);
      EXPECT_EQ(g_starmap_system_controls, 0);
    }
  g_starmap_open = 0;
}

// Opening the map closes the log panel; while it is open the keys are its letters, and
// the map's key closes it again.
TEST_F(Starmap, ThePanelTakesTheKeysWhileOpen) {
  flight_bind_default_keys();
  g_space_ready = 255;
  g_log_panel_open = 255;
  starmap_panel_toggle(nullptr);
  EXPECT_EQ(g_starmap_open, 255);
  EXPECT_EQ(g_log_panel_open, 0);
  EXPECT_EQ(g_starmap_galaxy_controls, 255);
  flight_key_command(uint16_t(0x1E << 8));  // A
  EXPECT_EQ(g_selected_star, &g_star_catalogue[1]);
  flight_key_command(uint16_t(0x44 << 8));  // F10
  EXPECT_EQ(g_starmap_open, 0);
  EXPECT_EQ(g_starmap_galaxy_controls, 0);
  g_space_ready = 0;
}

// Lines on the back buffer: a segment wholly behind the near plane is not drawn, one
// crossing it is drawn up to it; a line left of the panel draws nothing, one across a
// corner only inside.
TEST_F(Starmap, LinesClipToTheNearPlaneAndThePanel) {
  use_glow_tables();
  const ClipRect panel{100, 100, 299, 199};
  g_clip_rect = panel;
  const float f = 100.0f;
  auto inside_outside = [&](int* in, int* out) {
    *in = *out = 0;
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++)
        if (pixel(x, y)) (x >= panel.left && x <= panel.right && y >= panel.top && y <= panel.bottom ? *in : *out) += 1;
  };
  int in, out;
  const Vec3 front{0, 0, 10.0f * g_map_near}, back{0, 0, 0.5f * g_map_near};
  MapPoint a{200, 150, front.z}, b{250, 150, back.z};
  clear_screen();
  EXPECT_EQ(starmap_line3d(&a, &b, &back, &back, f, 0x00FFFFFF, 1.0f), 0);
  inside_outside(&in, &out);
  EXPECT_EQ(in + out, 0);
  MapPoint p = a, q = b;
  const Vec3 side{g_map_near, 0, 0.5f * g_map_near};
  EXPECT_EQ(starmap_clip_near(&p, &q, &front, &side, f), 255);
  EXPECT_EQ(q.depth, g_map_near) << "the end behind moved to the plane";
  EXPECT_EQ(p.x, a.x);

  const struct {
    float x0, y0, x1, y1;
    bool drawn;
  } lines[] = {{10, 120, 90, 180, false}, {50, 150, 350, 150, true}, {80, 180, 150, 230, true}};
  for (const auto& l : lines) {
    clear_screen();
    starmap_line_clip2d(g_back_buffer, l.x0, l.y0, l.x1, l.y1, 0x00FFFFFF, g_colour_map, &panel);
    inside_outside(&in, &out);
    EXPECT_EQ(out, 0) << l.x0;
    EXPECT_EQ(in > 0, l.drawn) << l.x0;
  }
}

// Stars are plotted in the ramp 26..47 by their colour value and only in front of the
// eye: one at depth 0 gets neither its point nor its label.
TEST_F(Starmap, StarsArePlottedInTheirRampInFrontOfTheEye) {
  g_clip_rect = ClipRect{0, 0, W - 1, H - 1};
  g_star_label_filter = 0;
  g_star_catalogue[0].colour = -100.0f;
  g_star_catalogue[1].colour = 100.0f;
  clear_screen();
  settle();
  starmap_project_stars();
  for (int i = 0; i < g_star_count; i++) g_star_catalogue[i].screen.z = 0.0f;
  g_star_catalogue[0].screen = Vec3{10, 10, 1};
  g_star_catalogue[1].screen = Vec3{20, 10, 1};
  g_map_camera.ticks_left = 0;
  g_map_camera.moving = 0;
  // The drawing pass steps the camera again; the screen positions it plots stay.
  starmap_draw_stars();
  EXPECT_EQ(pixel(10, 10), 26);
  EXPECT_EQ(pixel(20, 10), 47);
  EXPECT_EQ(count_colour(26) + count_colour(47), 2) << "the stars at depth 0 are not drawn";
}

// The rings' text mesh: 32 points and 30 fan triangles a ring, under the name given (a
// loose file of the folder the game runs in); a name the path rule refuses writes nothing.
TEST_F(Starmap, TheRingExportWritesEachRingsPointsAndFan) {
  const std::string dir = test_temp_dir() + "/ring_export";
  std::filesystem::create_directories(dir);
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  starmap_build_system(5, SYSTEM_RING_FIRST);
  const uint8_t ok = starmap_export_rings(SYSTEM_RING_FIRST, 2, "rings_05.txt");
  const uint8_t refused = starmap_export_rings(SYSTEM_RING_FIRST, 2, "../rings.txt");
  ASSERT_EQ(chdir(old), 0);
  EXPECT_EQ(ok, 255);
  EXPECT_EQ(refused, 0);
  std::ifstream in(dir + "/rings_05.txt");
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), 1u + 64u + 1u + 60u);
  EXPECT_EQ(lines[0], "vertices 64 faces 60");
  EXPECT_EQ(lines[65], "--");
  EXPECT_EQ(lines[66], "0 0 1 2");
  EXPECT_EQ(lines[95], "29 0 30 31");
  EXPECT_EQ(lines[96], "30 32 33 34") << "the second ring's fan starts at its first point";
}

}  // namespace
