// The tactical display and its camera on the cockpit's fixture: the camera following a
// moving subject, its look point's slide, the aim angles of awkward vectors, the
// wireframes (culling, mid-plane double lines, the vertex store's bound), the grid form
// with a zero range or snap step, the weapon status view with a zero refire, and the main
// view painter's choice among its branches.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/input.h"
#include "cockpit/player.h"
#include "cockpit/tactical.h"
#include "combat/launcher.h"
#include "r3d/core/r3d_pixbuf.h"
#include "r3d/scene/r3d_model.h"
#include "res/res.h"
#include "scene/cam.h"
#include "script/hooks.h"
#include "script/sym.h"
#include "tests/cockpit/hud_fixture.h"
#include "world/step.h"

namespace {

using hud_test::H;
using hud_test::W;

std::string g_log;

Vec3 pos(const WorldObject* o) { return {o->body->matrix.m[12], o->body->matrix.m[13], o->body->matrix.m[14]}; }
float dist(Vec3 a, Vec3 b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

class Tactical : public hud_test::HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    g_log.clear();
    g_tac_reset_done = 0;
    g_tac_camera = nullptr;
    g_cockpit_hooks = CockpitHooks{};
    g_ui_hooks.paint_message_strip = nullptr;
  }
  void TearDown() override {
    g_tac_camera = g_tac_subject = g_tac_target = nullptr;
    g_tac_grid_mode = 0;
    g_tac_reset_done = 0;
    g_cockpit_hooks = CockpitHooks{};
    g_tactical_panel_open = g_log_panel_open = g_objectives_panel_open = g_msgbox_open = 0;
    g_render_stop = 0;
    g_target_camera = nullptr;
    g_weapon_view_tracking = 0;
    g_status_wire_option = 0;
    for (Model*& m : g_tac_status_models) m = nullptr;
    HudTest::TearDown();
  }
  // The controlled craft (radius 500) at the origin looking at target, and the camera
  // set going on it.
  WorldObject* fly_with_camera(Model* model, WorldObject* target) {
    WorldObject* craft = thing(model, {0, 0, 0});
    craft->body->radius = 500.0f;
    craft->body->target = target;
    g_controlled_object = craft;
    tac_reset();
    return craft;
  }
  // A world step for the camera: the subject's controller follows its body, then the
  // camera's late think.
  void step(WorldObject* cam) {
    for (WorldObject* o = g_world_objects.next; o != &g_world_objects; o = o->next)
      if (o->controller && o->controller->update_fn) o->controller->update_fn(o);
    tac_camera_update(cam);
  }
};

// The camera rides behind a subject that flies on at a steady speed: it keeps a settled
// distance, it never jumps between two frames, and it looks at the target.
TEST_F(Tactical, TheCameraFollowsAMovingSubjectSmoothly) {
  Model* box = demo_model("box");
  ASSERT_TRUE(box);
  WorldObject* target = thing(box, {0, 0, 60000});
  WorldObject* craft = fly_with_camera(box, target);
  WorldObject* cam = g_tac_camera;
  ASSERT_TRUE(cam);
  EXPECT_EQ(cam->controller->slot[TAC_SLOT_ACTIVE], TAC_HUD_TICKS - 1) << "active";
  EXPECT_EQ(cam->body->second_target, craft);
  EXPECT_EQ(cam->body->target, target);
  tac_reset();  // once per run: a second call changes nothing
  EXPECT_EQ(cam->controller->slot[TAC_SLOT_ACTIVE], TAC_HUD_TICKS - 1);

  std::vector<float> gaps, moves;
  Vec3 last_offset{};
  for (int f = 0; f < 400; f++) {
    place(craft, {0.0f, 0.0f, 40.0f * float(f)});  // 20 units a tick
    step(cam);
    const Vec3 p = pos(cam), c = pos(craft);
    const Vec3 offset = {p.x - c.x, p.y - c.y, p.z - c.z};
    if (f > 0) moves.push_back(dist(offset, last_offset));
    last_offset = offset;
    gaps.push_back(dist(p, c));
  }
  EXPECT_GE(cam->controller->slot[TAC_SLOT_ACTIVE], TAC_HUD_TICKS) << "the HUD shows over the display";
  // Settled: the distance is the wanted one (4 radii back, half as high: |o| = 4.12 r) and
  // holds; the camera is behind the subject, which flies toward the target.
  const float wanted = 500.0f * 4.0f * std::sqrt(1.25f);
  EXPECT_NEAR(gaps.back(), wanted, wanted * 0.05f);
  EXPECT_NEAR(gaps[gaps.size() - 50], gaps.back(), wanted * 0.01f);
  EXPECT_LT(last_offset.z, 0.0f) << "behind";
  EXPECT_GT(last_offset.y, 0.0f) << "and above, on the target's side of the subject's up plane";
  // Smooth: from the first placement on, no frame moves the offset by more than a sixth
  // of the distance (the swing from the seeded yaw round behind the subject is the
  // largest), the steps shrink as it settles, and it ends at rest.
  float worst = 0.0f;
  for (size_t i = 1; i < moves.size(); i++) worst = std::max(worst, moves[i]);
  EXPECT_LT(worst, wanted / 6.0f);
  EXPECT_LT(moves[100], moves[10]);
  EXPECT_LT(moves.back(), 1.0f);
  // Looking at the target: its z axis points at it.
  const Vec3 to = {pos(target).x - pos(cam).x, pos(target).y - pos(cam).y, pos(target).z - pos(cam).z};
  const float d = dist(pos(target), pos(cam));
  const Mat4& m = cam->body->matrix;
  EXPECT_GT((to.x * m.m[8] + to.y * m.m[9] + to.z * m.m[10]) / d, 0.999f);
}

// A new target starts a 200-tick slide of the look point; the same target again starts
// none; follow_both swaps subject and target; reset_view stops the camera.
TEST_F(Tactical, TargetSlideSwapAndStop) {
  Model* box = demo_model("box");
  WorldObject* b = thing(box, {0, 0, 50000});
  WorldObject* c = thing(box, {50000, 0, 0});
  WorldObject* a = fly_with_camera(box, b);
  WorldObject* cam = g_tac_camera;
  ObjectController* k = cam->controller;
  tac_set_target(cam, c);
  EXPECT_EQ(k->slot[TAC_SLOT_SLIDE], TAC_SLIDE_TICKS);
  EXPECT_EQ(ctrl_slot_object(k, TAC_SLOT_PREVIOUS), b);
  step(cam);
  EXPECT_EQ(k->slot[TAC_SLOT_SLIDE], TAC_SLIDE_TICKS - g_frame_ticks);
  tac_set_target(cam, c);
  EXPECT_EQ(k->slot[TAC_SLOT_SLIDE], TAC_SLIDE_TICKS - g_frame_ticks) << "the same target starts no new slide";
  for (int i = 0; i < 150; i++) step(cam);
  EXPECT_EQ(k->slot[TAC_SLOT_SLIDE], 0) << "never below 0";
  tac_follow_target(cam, a);
  tac_follow_both();
  EXPECT_EQ(cam->body->second_target, c);
  EXPECT_EQ(cam->body->target, a);
  tac_reset_view();
  EXPECT_EQ(k->slot[TAC_SLOT_ACTIVE], 0);
  const Vec3 before = pos(cam);
  step(cam);
  EXPECT_EQ(dist(before, pos(cam)), 0.0f) << "inactive: it stands";
}

// Aim angles: ordinary directions, and the two that have none. A zero vector keeps all
// three values and a vertical one keeps its yaw (asin of 0/0 would make them no number,
// which the slots cannot hold).
TEST(TacticalAim, AnglesOfDirectionsAndOfDegenerateVectors) {
  struct Case {
    Vec3 v;
    bool ok;
    float pitch, yaw, distance;
  } cases[] = {
      {{0, 0, 2}, true, 0, 0, 2},    {{3, 0, 0}, true, 0, 90, 3},
      {{0, 0, -1}, true, 0, 180, 1}, {{-1, 0, -1}, true, 0, 225, std::sqrt(2.0f)},
      {{0, 5, 0}, true, 90, 7, 5},   {{0, -5, 0}, true, -90, 7, 5},
      {{0, 0, 0}, false, 11, 7, 13},
  };
  for (const Case& c : cases) {
    float pitch = 11, yaw = 7, distance = 13;
    EXPECT_EQ(tac_aim_angles(c.v, &pitch, &yaw, &distance), c.ok);
    EXPECT_NEAR(pitch, c.pitch, 1e-3f) << c.v.x << " " << c.v.y << " " << c.v.z;
    EXPECT_NEAR(yaw, c.yaw, 1e-3f) << c.v.x << " " << c.v.y << " " << c.v.z;
    EXPECT_NEAR(distance, c.distance, 1e-4f);
  }
  Vec3 out;
  tac_rotate_vector(&out, 0.0f, 90.0f, 10.0f);
  EXPECT_NEAR(out.x, 10.0f, 1e-4f);
  tac_rotate_vector(&out, 90.0f, 0.0f, 10.0f);
  EXPECT_NEAR(out.y, 10.0f, 1e-4f) << "a positive pitch lifts the vector";
}

// A model of its own: vertices and faces in arrays the test owns.
struct FixtureModel {
  std::vector<Vertex> v;
  std::vector<Face> f;
  Model m{};
  void vertex(float x, float y, float z) {
    Vertex t{};
    t.position[0] = x, t.position[1] = y, t.position[2] = z;
    v.push_back(t);
  }
  void face(uint16_t a, uint16_t b, uint16_t c, uint8_t edges = 0) {
    Face t{};
    t.a = a, t.b = b, t.c = c, t.edge_flags = edges;
    f.push_back(t);
  }
  Model* done() {
    m.vertices = v.data();
    m.faces = f.data();
    m.vertex_count = uint16_t(v.size());
    m.face_count = uint16_t(f.size());
    return &m;
  }
};

// The wireframe of one object: a face turned away is culled, a face in the mid-plane is
// drawn twice in the base colour, the viewer is never drawn, and a face naming a vertex
// the draw did not project (here: left in the store by a larger model) draws nothing.
TEST_F(Tactical, WireframesCullDoubleAndSkipFacesBeyondTheVertices) {
  paint_setup();
  WorldObject* o = thing(demo_model("box"), {0, 0, 10000});
  view3d_prepare_object(camera, hud_view);  // builds the scene: the parts get their nodes
  g_clip_rect = {0, 0, W - 1, H - 1};
  PartNode* part = o->controller->root;
  ASSERT_TRUE(part && part->node);
  g_focal_length = 240.0f;
  auto draw = [&](Model* m) {
    clear_screen();
    tac_wire_draw_object(o, part, m, camera, 2);
    return count_colour(97);
  };
  FixtureModel front;  // a triangle facing the eye, off the mid-plane
  front.vertex(0, 1000, 0), front.vertex(-1000, 2000, 0), front.vertex(1000, 2000, 0);
  front.face(0, 1, 2);
  FixtureModel back = front;
  back.f.clear();
  back.face(0, 2, 1);
  const int lit = draw(front.done());
  EXPECT_GT(lit, 50);
  EXPECT_EQ(draw(back.done()), 0) << "the other winding is culled";
  // The same shape in the model's mid-plane (|y| below 1) and just off it, on an object
  // pitched to show that plane to the eye.
  place(o, {0, 0, 10000}, 0.0f, 90.0f);
  FixtureModel mid, raised;
  for (float y : {0.0f, 5.0f}) {
    FixtureModel& m = y == 0.0f ? mid : raised;
    m.vertex(0, y, 1000), m.vertex(-1000, y, 2000), m.vertex(1000, y, 2000);
    m.face(0, 1, 2), m.face(0, 2, 1);  // one of the two faces the eye
  }
  const int once = draw(raised.done()), twice = draw(mid.done());
  EXPECT_GT(once, 50);
  EXPECT_GT(twice, once + once / 2) << "mid-plane edges show double";
  place(o, {0, 0, 10000});
  clear_screen();
  tac_wire_draw_object(camera, camera->controller->root, front.done(), camera, 2);
  EXPECT_EQ(count_colour(97), 0) << "the viewer itself";

  // Four vertices fill the store; then a model of three names the fourth.
  FixtureModel big = front;
  big.vertex(0, 3000, 0);
  big.face(0, 1, 3);
  draw(big.done());
  FixtureModel bad = front;
  bad.f.clear();
  bad.face(0, 1, 3);
  EXPECT_EQ(draw(bad.done()), 0) << "vertex 3 is not the model's";
}

// The grid form with no range set and with a snap step of zero: finite lines and a finite
// picked position, as with the smallest range (a range of 0 would divide by zero).
TEST_F(Tactical, TheGridWithAZeroRangeOrSnapStepStaysFinite) {
  paint_setup();
  g_controlled_object = camera;
  g_tac_camera = tac_camera_create();
  ASSERT_TRUE(g_tac_camera);
  g_tac_grid_mode = 255;
  g_tac_camera->controller->slot[TAC_SLOT_PITCH] = 2;
  g_mouse_x = 400, g_mouse_y = 300;
  auto grid = [&](intptr_t range, float snap) {
    clear_screen();
    g_tac_camera->controller->slot[TAC_SLOT_DISTANCE] = range;
    g_tac_snap_step = snap;
    g_tac_picked = Vec3{1, 2, 3};
    tac_draw_grid();
    return count_colour(54);
  };
  const int one = grid(1, 1000.0f);
  const Vec3 at_one = g_tac_picked;
  EXPECT_GT(one, 1000);
  EXPECT_EQ(grid(0, 1000.0f), one);
  EXPECT_EQ(g_tac_picked.x, at_one.x);
  EXPECT_EQ(g_tac_picked.y, at_one.y);
  grid(16, 0.0f);
  EXPECT_TRUE(std::isfinite(g_tac_picked.x) && std::isfinite(g_tac_picked.y)) << "unsnapped";
  EXPECT_EQ(g_tac_picked.z, 0.0f);
  char text[128];
  tac_format_position(text, (int32_t)sizeof text, Vec3{1e17f, -1e17f, 1e17f});
  EXPECT_LT(std::string(text).size(), sizeof text) << "bounded";
  g_tac_snap_step = 1000.0f;
}

// The weapon status view: a launcher without a refire time shows the ready gauge (the
// progress would divide by zero); one half through its refire shows half the faces.
TEST_F(Tactical, StatusGaugesWithAZeroRefire) {
  WorldObject* craft = thing(demo_model("box"), {0, 0, 10000});
  g_player_craft = craft;
  g_target_camera = camera;
  g_status_wire_option = 255;
  FixtureModel gauge;
  gauge.vertex(0, 1000, 0), gauge.vertex(1000, 2000, 0), gauge.vertex(-1000, 2000, 0);
  for (int i = 0; i < 10; i++) gauge.face(0, 1, 2);
  for (Model*& m : g_tac_status_models) m = gauge.done();
  Launcher l{};
  l.flags = LAUNCHER_GUN;
  craft->body->selected_launcher = &l;
  Widget* v = view(&camera);
  struct Case {
    float refire, cooldown;
    int16_t progress;
  } cases[] = {{0.0f, 0.0f, 10}, {0.0f, 5.0f, 10}, {100.0f, 50.0f, 5}, {100.0f, 0.0f, 10}};
  for (const Case& c : cases) {
    l.refire = c.refire, l.cooldown = c.cooldown;
    tac_paint_status(v);
    EXPECT_EQ(g_tac_status_progress, c.progress) << c.refire << " " << c.cooldown;
  }
  EXPECT_EQ(*reinterpret_cast<WorldObject**>(v->user), camera) << "the view's eye comes back";
  g_player_craft = nullptr;
}

// The game's own gauge models, loaded by the view from the data folder: seen from the
// craft's nose the hull and the gun's bar show below the sight; the bar lights from the
// bottom as the gun reloads (half through: half its segments) and the ready lamp comes
// once it is loaded. Pinned after a look (STARWAKE_SCENE_PNG writes the frames).
TEST_F(Tactical, TheGameGaugesFillAsTheGunReloads) {
  WorldObject* craft = thing(demo_model("box"), {0, 0, 0});
  g_player_craft = craft;
  camera->body->matrix = craft->body->matrix;  // the weapon camera at the craft, along its nose
  g_target_camera = camera;
  g_status_wire_option = 255;
  Launcher l{};
  l.flags = LAUNCHER_GUN;
  l.mount_offset.x = 100.0f;  // the right gun
  l.refire = 100.0f;
  craft->body->selected_launcher = &l;
  Widget* v = view(&camera);
  constexpr uint8_t LOADED = 128;
  int lit[3] = {};
  const float cooldowns[3] = {100.0f, 50.0f, 0.0f};
  for (int i = 0; i < 3; i++) {
    l.cooldown = cooldowns[i];
    clear_screen();
    tac_paint_status(v);
    lit[i] = count_colour(LOADED);
    scene_test::write_png(std::string("gauges_") + std::to_string(i));
  }
  ASSERT_NE(g_tac_status_models[0], nullptr) << "the gauge models are in the data folder";
  for (int i = 1; i < TAC_STATUS_MODELS; i++) EXPECT_NE(g_tac_status_models[i], nullptr) << i;
  EXPECT_EQ(lit[0], 0) << "just fired: nothing loaded";
  EXPECT_GT(lit[1], 0);
  EXPECT_NEAR(lit[1] * 2, lit[2], lit[2] / 4) << "half through: half the bar";
  hud_test::expect_golden(scene_test::frame_crc(), 0x0CBF9AEB, "loaded gauges");
  g_player_craft = nullptr;
}

// The main view painter, one branch at a time, in its order of precedence.
TEST_F(Tactical, TheMainViewChoosesItsBranch) {
  WorldObject* craft = thing(demo_model("box"), {0, 0, 10000});
  craft->body->radius = 500.0f;
  g_controlled_object = craft;
  Widget* v = view(&camera);
  g_ui_hooks.view_render = [](Widget*) { g_log += "world "; };
  g_ui_hooks.paint_message_strip = [](Widget*) { g_log += "strip "; };
  g_cockpit_hooks.tbox_draw = [](int16_t, int16_t, int16_t, int16_t) { g_log += "tbox "; };
  g_cockpit_hooks.log_draw = [](const ClipRect*) { g_log += "log "; };
  g_cockpit_hooks.goals_draw = [](Widget*) { g_log += "goals "; };
  auto paint = [&] {
    g_log.clear();
    clear_screen(9);
    tac_mainview_paint(v);
    return g_log;
  };
  EXPECT_EQ(paint(), "world strip ") << "the ordinary view";
  // Blank frames: exactly N, the palette switching in the last; no world meanwhile.
  Palette panel{};
  ResourceEntry entry{};
  entry.data = &panel;
  entry.type = RES_BLOCK;
  ResourceEntry* entry_ptr = &entry;
  const bool own_scripts = !scr_is_initialised();
  if (own_scripts) scr_init();
  ScriptSymbol* symbol = scr_add_symbol(k_tac_panel_palette_symbol, nullptr, 0);
  symbol->value = reinterpret_cast<intptr_t>(entry_ptr);
  Palette* before = g_palette;
  g_render_stop = 3;
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(paint(), "") << i;
    EXPECT_EQ(count_colour(9), 0) << "blank";
    EXPECT_EQ(g_palette, i < 2 ? before : &panel) << i;
  }
  EXPECT_EQ(g_tac_saved_palette, before);
  g_palette = before;
  if (own_scripts) scr_shutdown();
  EXPECT_EQ(paint(), "world strip ") << "the run is over";
  g_tactical_panel_open = 255;
  g_objectives_panel_open = 255;
  EXPECT_EQ(paint(), "goals ");
  EXPECT_FALSE(g_tac_camera) << "no camera is made for a view that does not show it";
  g_flight_screen_state = FLIGHT_STATE_WEAPON;
  g_weapon_view_tracking = 255;
  g_target_camera = camera;
  EXPECT_EQ(paint(), "world strip ") << "the weapon status view";
  g_log_panel_open = 255;
  EXPECT_EQ(paint(), "log ");
  g_msgbox_open = 255;
  g_tbox_shown = 255;
  EXPECT_EQ(paint(), "tbox ");
  EXPECT_EQ(pixel(40, 380), 0) << "the message area is cleared";
  EXPECT_EQ(pixel(400, 100), 9) << "and nothing else";
  // A view smaller than the screen (the cockpit's, the other screens' own) leaves the box
  // to the screen: it paints nothing outside itself.
  const int16_t w = v->w, h = v->h;
  v->w = 200, v->h = 150;
  EXPECT_EQ(paint(), "");
  EXPECT_EQ(pixel(40, 380), 9) << "the screen's widgets there stay";
  v->w = w, v->h = h;
  g_tbox_shown = 0;
  g_msgbox_open = g_log_panel_open = g_objectives_panel_open = 0;
  g_flight_screen_state = FLIGHT_STATE_COCKPIT;
  // The tactical display: the rings, no world render, the eye back afterwards.
  EXPECT_EQ(paint(), "strip ");
  ASSERT_TRUE(g_tac_camera);
  EXPECT_GT(count_colour(133), 100) << "the rings";
  EXPECT_EQ(*reinterpret_cast<WorldObject**>(v->user), camera);
}

}  // namespace

namespace {

// The display over a small fixture world, both forms, looked at and pinned: a craft
// flying among four boxes of three sides, the camera settled behind it; then the grid
// form seen along z at range 16, with the mouse's position read out at the top left.
TEST_F(Tactical, BothFormsOverAFixtureWorld) {
  // A cube of side 1000, its faces wound the same way round seen from outside; its
  // middle ring of edges (y = 0) is not part of it, so the craft gets a flat wedge whose
  // outline lies in its mid-plane.
  FixtureModel cube, wedge;
  for (int i = 0; i < 8; i++) cube.vertex(i & 1 ? 500 : -500, i & 2 ? 500 : -500, i & 4 ? 500 : -500);
  const uint16_t quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (const auto& q : quads) cube.face(q[0], q[1], q[2], 4), cube.face(q[0], q[2], q[3], 1);
  wedge.vertex(0, 0, 900), wedge.vertex(-600, 0, -600), wedge.vertex(600, 0, -600), wedge.vertex(0, 300, -600);
  wedge.face(0, 1, 2), wedge.face(0, 2, 1), wedge.face(0, 3, 1), wedge.face(0, 2, 3), wedge.face(1, 3, 2);
  Model* box = demo_model("box");
  ASSERT_TRUE(box);
  WorldObject* craft = thing(box, {0, 0, 0}, 20.0f);
  craft->body->radius = 600.0f;
  const uint32_t sides[] = {0x80, 0x100, 0x200, 0};
  const Vec3 at[] = {{-4000, 0, 9000}, {3000, 1500, 12000}, {0, -2500, 6000}, {5000, 0, 4000}};
  WorldObject* boxes[4];
  for (int i = 0; i < 4; i++) {
    boxes[i] = thing(box, at[i], 30.0f * float(i), 10.0f * float(i));
    boxes[i]->controller->role_bits = sides[i];
  }
  craft->body->target = boxes[1];
  g_controlled_object = craft;
  Widget* v = view(&camera);
  view3d_prepare_object(camera, v);  // the parts get their nodes, then the shapes drawn
  for (WorldObject* o : boxes) o->controller->root->lod_models[0] = cube.done();
  craft->controller->root->lod_models[0] = wedge.done();
  tac_reset();
  ASSERT_TRUE(g_tac_camera);
  for (int f = 0; f < 150; f++) step(g_tac_camera);
  g_tactical_panel_open = 255;
  g_mouse_x = 420, g_mouse_y = 180;
  clear_screen();
  tac_mainview_paint(v);
  scene_test::write_png("tactical_3d");
  EXPECT_GT(count_colour(133), 500) << "rings and the side-1 box";
  hud_test::expect_golden(scene_test::frame_crc(), 0xD54ECCC1u, "tactical_3d");
  g_tac_grid_mode = 255;
  g_tac_camera->controller->slot[TAC_SLOT_PITCH] = 2;
  g_tac_camera->controller->slot[TAC_SLOT_DISTANCE] = 2;  // 112 units a pixel
  for (int f = 0; f < 100; f++) step(g_tac_camera);
  EXPECT_NEAR(pos(g_tac_camera).x, 3000.0f, 1.0f) << "the camera drifted onto the target";
  clear_screen();
  tac_mainview_paint(v);
  scene_test::write_png("tactical_grid");
  EXPECT_GT(count_colour(54), 1000) << "the grid";
  // The mouse 100 pixels right of the centre and 59 up: 11,200 units right of the target
  // and 6,608 above it (y down), snapped to the nearest thousand.
  EXPECT_EQ(g_tac_picked.x, 14000.0f);
  EXPECT_EQ(g_tac_picked.y, -5000.0f);
  EXPECT_EQ(g_tac_picked.z, 0.0f);
  hud_test::expect_golden(scene_test::frame_crc(), 0x0BE2F301u, "tactical_grid");
}

}  // namespace
