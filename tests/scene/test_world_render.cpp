// The world drawn: demo models in a small world seen from a camera object through a
// 3D view widget, the dirty-rectangle depth clear, the view's targets and render styles.
#include <algorithm>
#include <cstdlib>

#include "tests/scene/scene_fixture.h"
#include "world/hooks.h"

namespace scene_test {
namespace {

class WorldRender : public SceneTest {
 protected:
  WorldObject* box = nullptr;
  WorldObject* sphere = nullptr;
  WorldObject* pyramid = nullptr;
  WorldObject* panel = nullptr;

  // Four demo models at different depths, the sphere behind the box's right half.
  void build() {
    box = thing(demo_model("box"), {-700, 0, 6000}, 30, 20);
    sphere = thing(demo_model("sphere"), {300, 200, 8000});
    pyramid = thing(demo_model("pyramid"), {1600, -700, 7000}, 15, 180);  // apex up: the view's up is -y
    panel = thing(demo_model("panel"), {-300, 1300, 9000}, 180, -30);     // its face towards the camera
    ASSERT_TRUE(box && sphere && pyramid && panel);
  }
};

TEST_F(WorldRender, LitModelsInDepthOrder) {
  build();
  Widget* v = view(&camera);
  render(v);
  write_png("world");
  expect_golden(frame_crc(), 0x751B7A33, "world");
  // Every object got its render node at the first render, under the scene's root.
  for (WorldObject* o : {box, sphere, pyramid, panel}) {
    ASSERT_TRUE(o->controller->root->node);
    EXPECT_EQ(o->controller->root->node->parent, g_scene_root);
  }
  EXPECT_EQ(g_scene_unbuilt, 0);
  EXPECT_EQ(v->view_colour, nullptr) << "the targets live for one paint";
}

// The camera flies into the box, through it and back out: every frame drawn with the
// depth buffer cleared only over the last frame's models must equal the same frame drawn
// on a wholly cleared depth buffer (no stale depth, no cracks where the camera cuts the box).
TEST_F(WorldRender, DirtyRectangleClearLeavesNoStaleDepth) {
  build();
  Widget* v = view(&camera);
  g_full_depth_clear = 1;
  render(v);
  g_full_depth_clear = 0;
  const float path[] = {0, 2500, 4500, 5200, 5600, 6000, 6400, 5900, 5300, 4400, 3000, 1000, -1500};
  int frame = 0;
  for (float z : path) {
    place(camera, {-650, 50, z}, 4, 3);
    render(v);
    const uint32_t incremental = frame_crc();
    write_png("through_" + std::to_string(frame++));
    g_full_depth_clear = 1;
    render(v);
    g_full_depth_clear = 0;
    EXPECT_EQ(incremental, frame_crc()) << "camera at z " << z;
  }
}

// The dirty rectangle is inclusive: its last column and row hold the model's own pixels,
// whose depth must go too, or the wall behind shows a seam where the box's edge was.
TEST_F(WorldRender, TheDirtyRectanglesLastColumnAndRowAreCleared) {
  WorldObject* near_box = thing(demo_model("box"), {0, 0, 5000}, 25, 25);
  thing(demo_model("panel", 4000.0f), {0, 0, 9000}, 180);
  Widget* v = view(&camera);
  g_full_depth_clear = 1;
  render(v);
  g_full_depth_clear = 0;
  render(v);                       // clears over the box's rectangle of the frame before
  place(near_box, {0, 0, -5000});  // behind the camera: the wall alone
  render(v);
  const uint32_t incremental = frame_crc();
  write_png("seam");
  g_full_depth_clear = 1;
  render(v);
  EXPECT_EQ(incremental, frame_crc());
}

TEST_F(WorldRender, DirtyRectangleGrowsWithTheModelsAndEmptiesWithoutThem) {
  build();
  Widget* v = view(&camera, 100, 60, 320, 240);
  EXPECT_EQ(v->dirty.left, UI_DIRTY_EMPTY.left) << "a registered view starts empty";
  render(v);
  const ClipRect d = v->dirty;
  // Relative to the view's centre, inside the view.
  EXPECT_GE(d.left, -160);
  EXPECT_LE(d.right, 159);
  EXPECT_LT(d.left, d.right);
  const int16_t* r = box->controller->root->screen_rect;
  EXPECT_TRUE(r[0] >= d.left && r[2] <= d.right && r[1] >= d.top && r[3] <= d.bottom);
  // Turned away from everything: the next frame clears the old rectangle, draws nothing,
  // and leaves the rectangle empty, so the frame after clears nothing.
  place(camera, {0, 0, 0}, 180);
  render(v);
  EXPECT_EQ(v->dirty.left, UI_DIRTY_EMPTY.left);
  EXPECT_EQ(v->dirty.bottom, UI_DIRTY_EMPTY.bottom);
}

TEST_F(WorldRender, AViewWithoutAnObjectDrawsNothingAndKeepsNoTargets) {
  build();
  WorldObject* none = nullptr;
  Widget* v = view(&none);
  std::fill(g_back_buffer->pixels, g_back_buffer->pixels + W * H, uint8_t(0));
  render(v);
  int drawn = 0;
  for (int i = 0; i < W * H; i++) drawn += g_back_buffer->pixels[i] != 0;
  EXPECT_EQ(drawn, 2 * (W - 2) + 2 * (H - 2)) << "only the painter's frame, without its corners";
  EXPECT_EQ(v->view_colour, nullptr);
  EXPECT_EQ(v->view_depth, nullptr);
  EXPECT_EQ(g_scene_unbuilt, 255) << "no view was prepared";
}

TEST_F(WorldRender, RenderStopClearsAndDrawsNothing) {
  build();
  Widget* v = view(&camera);
  g_render_stop = 1;
  render(v);
  // The clear colour everywhere but the painter's frame in colour 47.
  const uint8_t* p = g_back_buffer->pixels;
  int other = 0;
  for (int y = 1; y < H - 1; y++)
    for (int x = 1; x < W - 1; x++) other += p[y * W + x] != SCENE_ZONE_CLEAR;
  EXPECT_EQ(other, 0);
  EXPECT_EQ(p[0 * W + 5], 47);
  EXPECT_EQ(camera->controller->root->node->style, 1) << "the view object stays hidden until a complete render";
  // The stop lasts its count of paints, then the world shows again.
  EXPECT_EQ(g_render_stop, 0);
  render(v);
  other = 0;
  for (int y = 1; y < H - 1; y++)
    for (int x = 1; x < W - 1; x++) other += p[y * W + x] != SCENE_ZONE_CLEAR;
  EXPECT_GT(other, 0);
}

TEST_F(WorldRender, TheViewObjectIsHiddenOnlyForItsOwnRender) {
  build();
  WorldObject* other_eye = thing(nullptr, {0, 0, 12000}, 180);
  Widget* a = view(&camera, 0, 0, 320, 240);
  Widget* b = view(&other_eye, 320, 0, 320, 240);
  EXPECT_EQ(g_view3d_count, 2);
  render(a);
  render(b);
  EXPECT_EQ(camera->controller->root->node->style, 0);
  EXPECT_EQ(other_eye->controller->root->node->style, 0);
  write_png("two_views");
}

}  // namespace
}  // namespace scene_test
