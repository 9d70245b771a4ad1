// The mouse in the flight view: picking a craft by its screen rectangle, the contact label
// dragged onto a drop target, and the camera-behaviour cycle.
#include <gtest/gtest.h>

#include <vector>

#include "app/app.h"
#include "app/input.h"
#include "cockpit/popups.h"
#include "cockpit/sysview.h"
#include "combat/contacts.h"
#include "scene/cam.h"
#include "tests/player/player_fixture.h"
#include "ui/widget.h"
#include "world/part.h"
#include "world/shipsys.h"

namespace player_test {
namespace {

class Popups : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    ui_reset();
    keys[INPUT_KEY_MOUSE_LEFT] = 255;
    g_ui_keys = keys;
    g_mouse_x = 100;
    g_mouse_y = 100;
    g_full_view = g_main_view_widget = nullptr;  // the eye is g_main_camera's
  }
  void TearDown() override {
    g_ui_keys = nullptr;
    g_main_camera = nullptr;
    PlayerTest::TearDown();
  }
  // A piloted craft ahead of the eye whose last screen rectangle (relative to the centre
  // of the view 0..640 x 0..480) is the given one.
  WorldObject* shown(Vec3d at, int16_t l, int16_t t, int16_t r, int16_t b) {
    WorldObject* o = combat_test::make_craft(2, at);
    int16_t* s = o->controller->root->screen_rect;
    s[0] = l, s[1] = t, s[2] = r, s[3] = b;
    return o;
  }
  WorldObject* pick() { return flight_view_pick_object(0, 0, 640, 480); }
  uint8_t keys[256] = {};
};

// The mouse at (100, 100) lies at (-220, -140) from the view's centre.
TEST_F(Popups, APickTakesEightPixelsOfSlackAndTheNearestCraft) {
  make_player();
  const struct {
    int16_t l, t, r, b;
    bool picked;
  } cases[] = {
      {-212, -140, -200, -130, true},  {-211, -140, -200, -130, false}, {-240, -132, -228, -120, true},
      {-240, -131, -228, -120, false}, {-260, -170, -228, -148, true},  {-260, -170, -228, -149, false},
  };
  for (const auto& c : cases) {
    WorldObject* o = shown({0, 0, 5000}, c.l, c.t, c.r, c.b);
    EXPECT_EQ(pick() == o, c.picked) << c.l << " " << c.t << " " << c.r << " " << c.b;
    obj_destroy(o);
  }
  // Two overlapping: the nearer the controlled craft wins; at equal distances the first.
  WorldObject* far = shown({0, 0, 9000}, -230, -150, -210, -130);
  WorldObject* near = shown({0, 0, 4000}, -230, -150, -210, -130);
  EXPECT_EQ(pick(), near);
  obj_destroy(near);
  WorldObject* twin = shown({0, 0, 9000}, -230, -150, -210, -130);
  EXPECT_EQ(pick(), far);
  obj_destroy(twin);
  obj_destroy(far);
}

TEST_F(Popups, NeitherThePlayersCraftNorAnUnpilotedOneNorOneNotDrawnIsPicked) {
  WorldObject* player = make_player();
  int16_t* s = player->controller->root->screen_rect;
  s[0] = -230, s[1] = -150, s[2] = -210, s[3] = -130;
  WorldObject* wreck = shown({0, 0, 3000}, -230, -150, -210, -130);
  wreck->body->pilot = nullptr;
  EXPECT_EQ(pick(), nullptr);
  // A craft behind the eye keeps the rectangle of a render that drew it long ago (here all
  // 0, as a part gets it before its first render): the centre of the view does not pick it.
  WorldObject* eye = combat_test::make_craft(1, {0, 0, 0});
  g_main_camera = eye;
  WorldObject* behind = shown({0, 0, -5000}, 0, 0, 0, 0);
  g_mouse_x = 320, g_mouse_y = 240;
  EXPECT_EQ(pick(), nullptr);
  WorldObject* ahead = shown({0, 0, 5000}, 0, 0, 0, 0);
  EXPECT_EQ(pick(), ahead) << "the same rectangle of a craft ahead, at the centre";
  (void)behind;
}

TEST_F(Popups, TheContactLabelIsDroppedOnADropTargetAndClosesEitherWay) {
  static std::vector<Widget*> drops;
  drops.clear();
  Widget* target =
      ui_create_widget(ANCHOR_TOP_LEFT, nullptr, nullptr, ui_widget_default_tick, nullptr, 80, 80, 60, 40, 0);
  target->flags |= WIDGET_DROP_TARGET;
  target->on_drop = [](Widget*, Widget* dropped) { drops.push_back(dropped); };
  int16_t x, y;
  ui_layout(target, &x, &y);
  WorldObject* craft = combat_test::make_craft(2, {0, 0, 5000});
  auto drag_and_release = [&](int16_t x, int16_t y) {
    g_mouse_x = x, g_mouse_y = y;
    keys[INPUT_KEY_MOUSE_LEFT] = 255;
    Widget* label = widget_popup_contact(craft);
    EXPECT_EQ(g_ui_hover, label) << "the held button drags it";
    int16_t lx, ly;
    ui_layout(label, &lx, &ly);
    widget_drag_tick(label);
    const bool outlined = (label->flags & WIDGET_OUTLINED) != 0;
    keys[INPUT_KEY_MOUSE_LEFT] = 0;
    widget_drag_tick(label);
    EXPECT_FALSE(label->flags & WIDGET_DELETE);
    widget_drag_tick(label);
    EXPECT_TRUE(label->flags & WIDGET_DELETE) << "the label closes at the next tick";
    return std::make_pair(label, outlined);
  };
  auto [on, lit] = drag_and_release(100, 100);
  EXPECT_TRUE(lit) << "shown highlighted over the target";
  ASSERT_EQ(drops.size(), 1u);
  EXPECT_EQ(drops[0], on);
  ui_destroy_widget(on);
  auto [off, dark] = drag_and_release(300, 300);
  EXPECT_FALSE(dark);
  EXPECT_EQ(drops.size(), 1u) << "outside any target it only closes";
  ui_destroy_widget(off);
  // A target shown only while its condition holds takes nothing while hidden.
  uint8_t shown_now = 0;
  target->flags |= WIDGET_GATED;
  target->gate = &shown_now;
  drag_and_release(100, 100);
  EXPECT_EQ(drops.size(), 1u);
}

TEST_F(Popups, TheCameraBehaviourButtonStepsThroughFourBehaviours) {
  WorldObject* cam = combat_test::make_craft(1, {0, 0, 0});
  WorldObject* cell = cam;
  Widget button{};
  button.user = reinterpret_cast<intptr_t>(&cell);
  g_frame_seconds = 0.02f;
  cam->think_fn = cam_select;
  const ObjFn order[] = {cam_offset_view, cam_chase, cam_shake_view, cam_select};
  for (int i = 0; i < 4; i++) {
    camera_cycle_behaviour(&button);
    EXPECT_EQ(cam->think_fn, order[i]) << i;
    EXPECT_STREQ(static_cast<const char*>(button.text), g_camera_behaviour_labels[(i + 1) % 4]) << i;
  }
  const intptr_t rate = cam->controller->slot[7];
  cam->think_fn = cam_select;
  camera_cycle_behaviour(&button);
  EXPECT_EQ(cam->controller->slot[7], rate) << "the snap gives the rate back";
  cam->think_fn = cam_free_move;
  camera_cycle_behaviour(&button);
  EXPECT_EQ(cam->think_fn, cam_free_move) << "any other mode stays";
  EXPECT_STREQ(static_cast<const char*>(button.text), g_camera_behaviour_labels[4]);
  camera_cycle_behaviour(nullptr);
}

// The detail block shows the system selected in the ship-systems view, whichever it was
// built for, and changes as soon as another is selected; its switch turns that one off.
TEST_F(Popups, TheDetailBlockFollowsTheSelectedSystem) {
  ShipSystem a{}, b{};
  a.name = "Reactor", a.output = 0.75f, a.health = 0.5f, a.temperature = 600.0f, a.repair_time_left = 40, a.on = 255;
  b.name = "Coolant", b.output = 0.25f, b.health = 1.0f, b.temperature = 300.0f, b.repair_time_left = 0, b.on = 255;
  Widget name{}, health{}, heat{}, repair{}, box{};
  name.user = health.user = heat.user = repair.user = box.user = reinterpret_cast<intptr_t>(&b);  // built for b
  const struct {
    ShipSystem* selected;
    const char* text;
    float output, health, heat, repair;
  } steps[] = {{&a, "Reactor", 750.0f, 500.0f, 600.0f, 40.0f}, {&b, "Coolant", 250.0f, 1000.0f, 300.0f, 0.0f}};
  for (const auto& s : steps) {
    g_sysview_selected = s.selected;
    widget_status_gauge1(&name);
    widget_status_gauge2(&health);
    widget_status_gauge3(&heat);
    widget_status_gauge4(&repair);
    EXPECT_STREQ(static_cast<const char*>(name.text), s.text);
    EXPECT_EQ(name.value, s.output);
    EXPECT_EQ(name.maximum, 1000.0f);
    EXPECT_EQ(health.value, s.health);
    EXPECT_EQ(heat.value, s.heat);
    EXPECT_EQ(heat.maximum, 2500.0f);
    EXPECT_EQ(repair.value, s.repair);
    EXPECT_EQ(name.user, reinterpret_cast<intptr_t>(s.selected));
  }
  g_sysview_selected = &a;
  widget_status_toggle(&box);
  EXPECT_EQ(a.on, 0);
  EXPECT_EQ(b.on, 255);
  EXPECT_EQ(box.state, 0);
  g_sysview_selected = nullptr;
  widget_status_gauge1(&name);
  EXPECT_STREQ(static_cast<const char*>(name.text), "Coolant") << "nothing selected: it keeps what it showed";
}

}  // namespace
}  // namespace player_test
