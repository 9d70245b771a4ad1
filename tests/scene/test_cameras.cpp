// The camera modes on a moving craft: each mode's matrix against its formulas, the
// switches, the fading shake, the weapon view's cone and the pictures of each mode.
#include <algorithm>
#include <cmath>
#include <set>

#include "app/app.h"
#include "app/input.h"
#include "script/hooks.h"
#include "gfx/random.h"
#include "scene/cam.h"
#include "tests/scene/scene_fixture.h"

namespace scene_test {
namespace {

// Each test puts the camera into one mode, runs its think function against a craft placed at a
// known pose, and compares the camera's body matrix with the same result worked out by hand. In
// these matrices columns 0 to 2 are the axes, with column 2 the viewing direction, and column 3 is
// the position. Modes are steered through globals, scene hooks and the camera controller's slots,
// so the fixture sets these up before a test and clears several of them afterwards. Within a frame
// the craft has to move before the camera thinks.
Vec3 col(const Mat4& m, int i) { return {m.m[4 * i], m.m[4 * i + 1], m.m[4 * i + 2]}; }
float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 sub(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float len(Vec3 a) { return std::sqrt(dot(a, a)); }
bool finite(const Mat4& m) {
  for (float f : m.m)
    if (!std::isfinite(f)) return false;
  return true;
}
// The rotation part is orthonormal.
void expect_orthonormal(const Mat4& m) {
  for (int i = 0; i < 3; i++) {
    EXPECT_NEAR(len(col(m, i)), 1.0f, 1e-4f) << "axis " << i;
    for (int j = i + 1; j < 3; j++) EXPECT_NEAR(dot(col(m, i), col(m, j)), 0.0f, 1e-4f) << i << "," << j;
  }
}

// The hook installed in SetUp captures nothing and reads this pointer at each call, so a test
// changes the contact just by assigning it.
WorldObject* s_contact;

class Cameras : public SceneTest {
 public:
  WorldObject* craft = nullptr;
  WorldObject* other = nullptr;
  void SetUp() override {
    SceneTest::SetUp();
    craft = thing(demo_model("box"), {0, 0, 0}, 20, 10);
    other = thing(demo_model("sphere"), {3000, -1000, 20000});
    ASSERT_TRUE(craft && other);
    // The expected eye distances below repeat this 600 as a literal, so a change here must be made
    // there too.
    craft->body->radius = 600.0f;
    other->body->radius = 600.0f;
    g_player_craft = g_controlled_object = craft;
    camera_reset();
    // Binding after the reset leaves the camera in cam_shake_view, which the default mode test
    // checks first.
    camera_bind(camera, nullptr);
    s_contact = nullptr;
    g_scene_hooks.current_contact_object = [] { return s_contact; };
    g_frame_seconds = 0.02f;
    g_frame_ticks = 2;
    g_inside_view = 0;
    mat4_identity(&g_view_matrix);
  }
  void TearDown() override {
    // These globals outlive the fixture, so the pointer to the craft is dropped before the base
    // class takes the scene down.
    camera_reset();
    g_controlled_object = nullptr;
    g_free_look = 0;
    SceneTest::TearDown();
  }
  // The craft flies on: forward along its nose and turning.
  void fly(int frame) { place(craft, {100.0f * frame, 50.0f * frame, 400.0f * frame}, 20.0f + 3.0f * frame, 10.0f); }
  // The craft moves first, so the camera works from the same craft matrix that the checks read
  // afterwards; in the other order they would differ by one frame of flight.
  void run(int frame) {
    fly(frame);
    camera->think_fn(camera);
  }
  Mat4& m() { return camera->body->matrix; }
};

TEST_F(Cameras, TheFollowedObjectRule) {
  struct Case {
    uint8_t override_on, contact, free_on, free_subject;
    // A pointer to member, because the table names the objects by role and this->* picks the
    // fixture's pointer when the case runs.
    WorldObject* Cameras::*expected;
  };
  const Case cases[] = {
      {0, 1, 0, 0, &Cameras::craft},      // the controlled object; a contact alone changes nothing
      {255, 0, 0, 0, &Cameras::craft},    // override without a contact
      {255, 1, 0, 0, &Cameras::other},    // override with one
      {255, 1, 255, 0, &Cameras::craft},  // free camera, no subject: the player craft
      {0, 0, 255, 1, &Cameras::other},
  };
  for (const Case& c : cases) {
    g_camera_override = c.override_on;
    s_contact = c.contact ? other : nullptr;
    g_free_camera = c.free_on;
    g_free_camera_subject = c.free_subject ? other : nullptr;
    // The switches are uint8_t and would print as characters, hence the casts to int.
    EXPECT_EQ(camera_followed_object(), this->*c.expected) << int(c.override_on) << int(c.contact) << int(c.free_on);
  }
  g_free_camera = 0;
  g_controlled_object = nullptr;
  g_camera_override = 0;
  EXPECT_EQ(camera_followed_object(), craft) << "no controlled object: the player craft";
}

TEST_F(Cameras, TheDefaultModeSitsAtTheNoseOfTheMovingCraft) {
  EXPECT_EQ(camera->think_fn, cam_shake_view);
  for (int f = 1; f <= 3; f++) {
    run(f);
    const Mat4& c = craft->body->matrix;
    for (int i = 0; i < 3; i++) EXPECT_NEAR(len(sub(col(m(), i), col(c, i))), 0.0f, 1e-5f);
    const Vec3 eye = sub(col(m(), 3), col(c, 3));
    const Vec3 z = col(c, 2);
    // Indexing from &eye.x walks x, y and z as an array, which needs the three floats of Vec3 to
    // lie next to each other in that order.
    for (int k = 0; k < 3; k++) EXPECT_NEAR((&eye.x)[k], (&z.x)[k] * 600.0f * CAM_EYE_FACTOR, 1e-2f);
    EXPECT_EQ(g_camera_subject, craft);
    EXPECT_STREQ(g_camera_caption, g_camera_caption_texts[0]);
  }
}

TEST_F(Cameras, AShakeFadesInItsFramesWithThreeDrawsInYXZOrder) {
  g_frame_ticks = 10;
  g_shake_ticks = g_shake_ticks_initial = 40;
  // The frame's ticks come off before the factor is taken: 40 - 10 = 30 remain on the first frame,
  // so it is 30 / 40 = 0.75, and the fourth frame reaches 0.
  const float factors[] = {0.75f, 0.5f, 0.25f, 0.0f};
  for (float f : factors) {
    fly(1);
    // The expected matrix: the same draws replayed on the unshaken one.
    Mat4 want = craft->body->matrix;
    const Vec3 z = col(want, 2);
    for (int k = 0; k < 3; k++) want.m[12 + k] += (&z.x)[k] * 600.0f * CAM_EYE_FACTOR;
    sw_srand(77);
    // The declarators are evaluated left to right, so a, b and c are the first, second and third
    // draw; as arguments of one call their order would be open. With a remainder of 0 to 9 each
    // lies in -5 to 4, so a draw of -5 at factor 0.75 turns by -3.75 degrees.
    const int a = sw_rand() % 10 - 5, b = sw_rand() % 10 - 5, c = sw_rand() % 10 - 5;
    mat4_rotate_y(f * a, &want);
    mat4_rotate_x(f * b, &want);
    mat4_rotate_z(f * c, &want);
    // The same seed again, so that the camera receives the draws already used for the expected
    // matrix.
    sw_srand(77);
    camera->think_fn(camera);
    for (int i = 0; i < 16; i++) EXPECT_NEAR(m().m[i], want.m[i], 1e-3f) << "factor " << f << " element " << i;
  }
  EXPECT_EQ(g_shake_ticks, 0);
  sw_srand(5);
  camera->think_fn(camera);
  // If the camera had drawn anything, this would be a later number of the sequence than the first
  // one after seeding with 5.
  const int32_t next = sw_rand();
  sw_srand(5);
  EXPECT_EQ(next, sw_rand()) << "a finished shake draws nothing";
}

TEST_F(Cameras, PushAndPopReturnToTheSavedModeAndANestedPushKeepsIt) {
  camera->think_fn = cam_chase;
  g_inside_view = 0;
  camera_push_free_view();
  EXPECT_EQ(g_free_camera, 255);
  EXPECT_EQ(g_inside_view, 255);
  camera->think_fn = cam_orbit;
  camera_push_free_view();  // while free: the first saved mode stays
  // One pop ends the free view although push was called twice, so pushes are not counted.
  camera_pop_free_view();
  EXPECT_EQ(camera->think_fn, cam_chase);
  EXPECT_EQ(g_inside_view, 0);
  EXPECT_EQ(g_free_camera, 0);
}

TEST_F(Cameras, TheChaseLooksAtTheCraftFromWhereItIs) {
  camera->think_fn = cam_chase;
  place(camera, {-2000, -3000, -9000});
  for (int f = 1; f <= 3; f++) {
    run(f);
    Vec3 to = sub(col(craft->body->matrix, 3), col(m(), 3));
    const float l = len(to);
    const Vec3 z = col(m(), 2);
    for (int k = 0; k < 3; k++) EXPECT_NEAR((&z.x)[k], (&to.x)[k] / l, 1e-5f);
    // For a viewing direction f the product is (f.z, 0, -f.x), whose y is zero whatever the pitch.
    EXPECT_NEAR(col(m(), 0).y, 0.0f, 1e-6f) << "x = f x (0, -1, 0) is level";
    expect_orthonormal(m());
    EXPECT_NEAR(len(sub(col(m(), 3), Vec3{-2000, -3000, -9000})), 0.0f, 1e-3f) << "the eye stays";
  }
}

TEST_F(Cameras, TheSmoothedChaseKeepsItsDistanceAndSwingsRoundAtItsRate) {
  camera_spawn_setup(camera, craft);
  camera->think_fn = cam_offset_view;
  craft->body->radius = 100.0f;  // small: the minimum distance rules
  place(craft, {0, 0, 0});
  // The starting offset keeps a weight of (1 - lambda)^400; for a lambda of 0.018 that is about
  // 0.0007, small enough for the tolerances below.
  for (int f = 0; f < 400; f++) camera->think_fn(camera);
  Vec3 off = sub(col(m(), 3), col(craft->body->matrix, 3));
  EXPECT_NEAR(len(off), 7500.0f, 0.5f);
  EXPECT_NEAR(off.z / len(off), -1.0f, 1e-3f) << "settled behind the craft";
  // The craft turns 90 degrees: the stored offset moves toward the new tail by
  // lambda = 900 / divisor x dt of the way each frame.
  place(craft, {0, 0, 0}, 90.0f);
  const float lambda = 900.0f / CAM_RATE_DIVISOR * g_frame_seconds;
  // In this mode thrust holds the smoothed offset from one frame to the next, so it has to be
  // copied before the camera thinks again.
  const Vec3 before{camera->body->thrust[0], camera->body->thrust[1], camera->body->thrust[2]};
  camera->think_fn(camera);
  const Vec3 w = col(craft->body->matrix, 2);
  EXPECT_NEAR(camera->body->thrust[0], (1 - lambda) * before.x - lambda * 7500.0f * w.x, 1e-2f);
  off = sub(col(m(), 3), col(craft->body->matrix, 3));
  // Blending two offsets at right angles shortens the result, to about 7366 for a lambda of 0.018,
  // so the eye distance must be restored separately while thrust keeps the plain blend.
  EXPECT_NEAR(len(off), 7500.0f, 0.5f);
  Vec3 local;
  mat4_unrotate_dir(&local, &off, &craft->body->matrix);
  EXPECT_LE(local.z, 1e-2f) << "never ahead of the craft";
  expect_orthonormal(m());
  EXPECT_STREQ(g_camera_caption, g_camera_caption_texts[3]);
}

TEST_F(Cameras, TheOrbitDistanceAndACoincidentViewerKeepsThePreviousMatrix) {
  camera->think_fn = cam_orbit;
  ctrl_set_slot_object(camera->controller, SLOT_HOME, other);
  other->body->radius = 10.0f;  // tiny: the close-up minimum gives 3000
  run(0);
  // The expected viewing direction runs from the craft to the subject, so the camera looks at the
  // subject along the craft's own line of sight.
  Vec3 f = sub(col(other->body->matrix, 3), col(craft->body->matrix, 3));
  EXPECT_NEAR(len(sub(col(m(), 3), col(other->body->matrix, 3))), 3000.0f, 0.5f);
  EXPECT_NEAR(dot(col(m(), 2), f) / len(f), 1.0f, 1e-5f);
  expect_orthonormal(m());
  // A viewer nearer than 3000 / share: the eye at share x distance.
  place(other, {0, 0, 4000});
  run(0);
  EXPECT_NEAR(len(sub(col(m(), 3), col(other->body->matrix, 3))), 4000.0f * CAM_CLOSE_UP_SHARE, 0.5f);
  // The subject is the viewer itself: no NaN, the matrix of the frame before.
  const Mat4 before = m();
  // Viewer and subject now share one position, so the direction between them has zero length and
  // cannot be normalised. The comparison is exact because the matrix must stay untouched, not be
  // rebuilt to something close.
  for (ObjFn mode : {cam_orbit, cam_look_at}) {
    ctrl_set_slot_object(camera->controller, SLOT_HOME, craft);
    mode(camera);
    EXPECT_TRUE(finite(m()));
    for (int i = 0; i < 16; i++) EXPECT_EQ(m().m[i], before.m[i]);
  }
  // Look-at shows at once: the render matrix follows.
  ctrl_set_slot_object(camera->controller, SLOT_HOME, other);
  cam_look_at(camera);
  for (int i = 0; i < 16; i++) EXPECT_EQ(camera->controller->render_matrix.m[i], m().m[i]);
}

TEST_F(Cameras, SelectOrbitsTheContactAndFallsBackToTheSmoothedChase) {
  camera->think_fn = cam_select;
  run(1);
  EXPECT_EQ(g_camera_subject, craft) << "no speaker, no contact: the smoothed chase";
  // The fallback shows caption 1, whereas cam_offset_view run as its own mode shows caption 3.
  EXPECT_STREQ(g_camera_caption, g_camera_caption_texts[1]);
  s_contact = other;
  run(2);
  EXPECT_EQ(g_camera_subject, other);
  // Select itself writes the contact into the slot from which cam_orbit takes its subject; this
  // test does not set it.
  EXPECT_EQ(ctrl_slot_object(camera->controller, SLOT_HOME), other);
}

TEST_F(Cameras, TheWeaponViewStaysInsideItsCone) {
  // Only the address matters, as a launcher to recognise; the hooks here do not read through it.
  // It is static so that lambdas without captures can name it.
  static int fake_launcher;
  craft->body->launchers = reinterpret_cast<Launcher*>(&fake_launcher);
  g_scene_hooks.weapon_view_mount = [](WorldObject*, WeaponViewMount* mount, SensorCone* cone) {
    mount->launcher = reinterpret_cast<Launcher*>(&fake_launcher);
    mount->mount_yaw = 90.0f;
    mount->offset = {100, 0, 0};
    cone->yaw_min = -29, cone->yaw_max = 29, cone->pitch_min = -14, cone->pitch_max = 14;
    return true;
  };
  static const Mat4* s_aim;
  g_scene_hooks.weapon_view_aim = [](Launcher*, const Mat4* aim) { s_aim = aim; };
  camera->think_fn = cam_target_view;
  g_view_aim_flag = 1;
  g_turn_input[0] = -500.0f;  // yaw follows -first input: far beyond +29
  g_turn_input[1] = -500.0f;
  g_frame_seconds = 1.0f;
  for (int f = 0; f < 5; f++) run(0);
  // Yaw takes the negated first input, +500, and stops at 29; pitch takes the second input with
  // its sign, -500, and stops at -14.
  EXPECT_EQ(g_weapon_view_yaw, 29.0f);
  EXPECT_EQ(g_weapon_view_pitch, -14.0f);
  Mat4 want = craft->body->matrix;
  mat4_rotate_y(90.0f, &want);
  mat4_rotate_y(29.0f, &want);
  mat4_rotate_x(-14.0f, &want);
  // Only the three axes are compared here. The position is checked below, because the mount offset
  // turns with the craft alone and not with the mount's yaw or the sight.
  for (int i = 0; i < 12; i++) EXPECT_NEAR(m().m[i], want.m[i], 1e-5f);
  EXPECT_EQ(s_aim, &g_turret_aim_matrix);
  Vec3 off;
  const Vec3 mount{100, 0, 0};
  mat4_rotate_dir(&off, &mount, &craft->body->matrix);
  EXPECT_NEAR(len(sub(sub(col(m(), 3), col(craft->body->matrix, 3)), off)), 0.0f, 1e-3f);
  // The aim button held: the sight stays where it is.
  g_turn_input[0] = 500.0f;
  g_key_table[CAM_AIM_BUTTON] = 1;
  run(0);
  EXPECT_EQ(g_weapon_view_yaw, 29.0f);
  g_key_table[CAM_AIM_BUTTON] = 0;
  g_view_aim_flag = 0;
  g_turn_input[0] = g_turn_input[1] = 0.0f;
  // Cleared before TearDown, so that the body does not keep an int's address as its launcher list.
  craft->body->launchers = nullptr;
}

TEST_F(Cameras, FlyBehindAndFlySmoothBlendTowardTheirPoint) {
  ctrl_set_slot_object(camera->controller, SLOT_HOME, craft);
  camera->controller->slot[7] = 100;  // lambda 0.1 a frame
  camera->controller->slot[8] = 5000;
  place(camera, {0, 0, 0});
  for (ObjFn mode : {cam_fly_behind, cam_fly_smooth}) {
    // Both modes start from the same eye, since the expected z is the remaining share of -20000
    // plus lambda times the target point's z.
    place(camera, {0, 0, -20000});
    camera->think_fn = mode;
    run(3);
    const Mat4& c = craft->body->matrix;
    const Vec3 z = col(c, 2);
    const Vec3 point{c.m[12] - 5000 * z.x, c.m[13] - 5000 * z.y, c.m[14] - 5000 * z.z};
    // No frame time enters here, unlike the rate of cam_offset_view: slot 7 gives the share moved
    // per call.
    const float lambda = 100.0f / CAM_RATE_DIVISOR;
    EXPECT_NEAR(col(m(), 3).z, (1 - lambda) * -20000.0f + lambda * point.z, 1e-1f);
    // The direction matches after a single call, so only the position is blended.
    EXPECT_NEAR(dot(col(m(), 2), z), 1.0f, 1e-4f) << "looks along the subject";
    expect_orthonormal(m());
  }
}

// Each mode drawn: a box craft and a sphere beside it, seen by the main camera in every
// mode (STARWAKE_SCENE_PNG=dir writes the pictures).
TEST_F(Cameras, EveryModeDrawsTheCraftFromItsOwnPlace) {
  camera_spawn_setup(camera, craft);
  camera->controller->slot[8] = 4000;
  ctrl_set_slot_object(camera->controller, SLOT_HOME, other);
  place(camera, {-6000, -3000, -12000});
  s_contact = other;
  struct Mode {
    ObjFn fn;
    const char* name;
  };
  const Mode modes[] = {{cam_shake_view, "cam_default"},
                        {cam_chase, "cam_chase"},
                        {cam_offset_view, "cam_follow"},
                        {cam_orbit, "cam_orbit"},
                        {cam_select, "cam_select"}};
  std::set<uint32_t> crcs;
  Widget* v = view(&camera);
  for (const Mode& mode : modes) {
    place(camera, {-6000, -3000, -12000});
    // Clears the offset stored by the mode before, so that each picture depends on its own mode.
    camera->body->thrust[0] = camera->body->thrust[1] = camera->body->thrust[2] = 0.0f;
    camera->think_fn = mode.fn;
    // Integer division holds each pose for ten calls: 60 calls cover frames 0 to 5, giving the
    // smoothed modes time to settle.
    for (int f = 0; f < 60; f++) run(f / 10);
    EXPECT_TRUE(finite(m())) << mode.name;
    render(v);
    write_png(mode.name);
    // Pixels other than the background's (the most common value).
    int count[256] = {};
    for (int i = 0; i < W * H; i++) count[g_back_buffer->pixels[i]]++;
    int lit = W * H - *std::max_element(count, count + 256);
    EXPECT_GT(lit, 500) << mode.name << " shows something";
    crcs.insert(frame_crc());
  }
  // Select orbits the target contact from the player craft, as the orbit mode does here.
  EXPECT_EQ(crcs.size(), std::size(modes) - 1) << "each other mode sees the scene from its own place";
}

}  // namespace
}  // namespace scene_test
