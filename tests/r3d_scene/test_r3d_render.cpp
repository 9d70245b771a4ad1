// Scene rendering state: the host callbacks and the renderer's bounds test.
#include "tests/r3d_scene/scene_test_util.h"

using r3d_scene_test::SceneTest;

namespace {

int32_t watch_a(SceneNode*, Model*, Material*, void*, uint8_t, const Mat4x4*, const int32_t*) { return 0; }
int32_t on_primitive(void*, void*) { return 0; }
int32_t watch_b(SceneNode*, Model*, Material*, void*, uint8_t, const Mat4x4*, const int32_t*) { return 0; }

TEST_F(SceneTest, BoundsCallbackSetters) {
  begin_renderer();
  // Outside z-buffer rendering: fatal, nothing set.
  EXPECT_THROW(r3d_dbuf_bounds_callback_set(watch_a), r3d_test::Fatal);
  EXPECT_EQ(g_r3d_bounds_callback, nullptr);
  EXPECT_THROW(r3d_dsort_bounds_callback_set(watch_a), r3d_test::Fatal);
  EXPECT_TRUE(r3d_scene_test::lines_starting("renderer.part_set").empty());
  // The bounds setters above are fatal while this flag is 0, so the test raises it by hand instead
  // of opening a scene. It is lowered again before the primitive callback setter, which works
  // without it.
  g_r3d_dbuf_active = 1;
  EXPECT_EQ(r3d_dbuf_bounds_callback_set(watch_a), nullptr);
  EXPECT_EQ(r3d_dbuf_bounds_callback_set(watch_b), watch_a);
  EXPECT_EQ(g_r3d_bounds_callback, watch_b);
  EXPECT_EQ(r3d_render_bounds_callback_set(nullptr), watch_b);
  // Each successful call writes the renderer's flag once: a callback sets it to 1, even when it
  // replaces another one, and null sets it to 0. The two refused calls add no line.
  const r3d_scene_test::Lines want = {"renderer.part_set 119 0 255=1", "renderer.part_set 119 0 255=1",
                                      "renderer.part_set 119 0 255=0"};
  EXPECT_EQ(r3d_scene_test::lines_starting("renderer.part_set"), want);
  g_r3d_dbuf_active = 0;
  EXPECT_EQ(r3d_dsort_primitive_callback_set(on_primitive), nullptr);
  EXPECT_EQ(r3d_dsort_primitive_callback_set(nullptr), on_primitive);
}

TEST_F(SceneTest, BoundsOnscreenCheck) {
  const Bounds box = {{-1, -1, -1}, {1, 1, 1}};
  // With no renderer to ask, the answer is fixed, whatever the box.
  EXPECT_EQ(r3d_bounds_onscreen_check(&box), 277u);  // no renderer: off screen
  begin_renderer();
  EXPECT_EQ(r3d_bounds_onscreen_check(&box), 276u);  // the mock's answer
}

}  // namespace
