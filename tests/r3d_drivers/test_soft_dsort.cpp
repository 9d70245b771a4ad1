// Z-sort scenes through the library (r3d_dsort_scene_render) into the software renderer:
// primitives filed into sort buckets while the tree is walked and drawn far to near by
// the primitive service at the end, the same picture as the z-buffer for surfaces that do
// not intersect, with node tables and the merge table; the primitive arena grown and
// reused; and the library's fatal error without a primitive service.
#include <algorithm>
#include <array>

#include "tests/r3d_drivers/soft_test_scene.h"

using namespace soft_test;

namespace {

std::vector<std::array<int32_t, 4>> s_rects;
int32_t on_bounds(SceneNode*, Model*, Material*, void*, uint8_t, const Mat4x4*, const int32_t rect[4]) {
  s_rects.push_back({rect[0], rect[1], rect[2], rect[3]});
  return 0;
}

class DsortTest : public SceneFixture {
 protected:
  void TearDown() override {
    r3d_buckets_merge_clear();
    SceneFixture::TearDown();
  }
  // A square of one colour (ramp base, range 0), unlit.
  SceneNode* flat_square(uint8_t index, float size, float x, float y, float z) {
    Material* m = material(0x2 | 0x1000);
    m->index_base = index, m->index_range = 0;
    add_material(m);
    Mat3x4 t;
    r3d_m34_translate(&t, x, y, 0.0f);
    return square(m, size, z, &t);
  }
  uint32_t dsort_frame(const char* name = nullptr) {
    clear();
    r3d_dsort_scene_render(world, camera, colour);
    if (name) dump_frame(colour, name);
    return crc_of(colour);
  }
};

}  // namespace

// Three overlapping squares at different depths, added in either order, with the scene's
// default table, a table of the near square's own, or the merge table: the z-sort picture
// is the z-buffer's; and a z-buffer scene after a z-sort one is as before.
TEST_F(DsortTest, FarToNearGivesTheDepthBufferPicture) {
  struct Case {
    const char* name;
    bool near_first;  // the near square is added first (so drawn last by the world)
    int table;        // 0 the default table, 1 the near square's own, 2 the merge table
  };
  const Case cases[] = {{"far first", false, 0},
                        {"near first", true, 0},
                        {"node table", true, 1},
                        {"merged", true, 2},
                        {"merged node table", false, 1 | 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SceneNode* nodes[3];
    if (c.near_first) {
      nodes[0] = flat_square(120, 0.6f, 0.3f, 0.2f, 1.0f);
      nodes[1] = flat_square(80, 0.7f, -0.2f, 0.0f, 0.0f);
      nodes[2] = flat_square(40, 0.8f, 0.1f, -0.3f, -1.0f);
    } else {
      nodes[2] = flat_square(40, 0.8f, 0.1f, -0.3f, -1.0f);
      nodes[1] = flat_square(80, 0.7f, -0.2f, 0.0f, 0.0f);
      nodes[0] = flat_square(120, 0.6f, 0.3f, 0.2f, 1.0f);
    }
    SortBuckets* own = nullptr;
    if (c.table & 1) {
      own = r3d_buckets_allocate(16, R3D_BUCKETS_RANGE_ALWAYS | R3D_BUCKETS_SORT_MEAN, R3D_SORT_MEAN);
      r3d_node_buckets_set(nodes[0], own);
    }
    if (c.table & 2) r3d_buckets_default_set(nullptr);
    const uint32_t zbuffer = frame("dsort zbuffer");
    EXPECT_EQ(dsort_frame(c.name), zbuffer);
    // All three colours show, and the depth buffer was left alone.
    int seen[3] = {};
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++) {
        const uint8_t v = colour_at(colour, x, y);
        seen[0] += v == 120, seen[1] += v == 80, seen[2] += v == 40;
      }
    EXPECT_TRUE(seen[0] && seen[1] && seen[2]);
    expect_golden(zbuffer, 0xB3043B8A, "three squares");
    EXPECT_EQ(frame(), zbuffer);
    r3d_buckets_merge_clear();
    for (SceneNode* n : nodes) n->style = R3D_STYLE_HIDDEN, r3d_node_buckets_set(n, nullptr);
    if (own) r3d_buckets_free(own);
  }
}

// Nothing reaches the rasteriser while the tree is walked; at the end every primitive
// comes in far-to-near order of depth, without a depth buffer, and the bounds callback
// gets the filed primitives' screen box.
TEST_F(DsortTest, PrimitivesAreDrawnAtTheEndFarToNear) {
  for (int i = 0; i < 6; i++) flat_square(uint8_t(20 + i), 0.3f, 0.25f * float(i - 3), 0.0f, -1.5f + 0.5f * float(i));
  capture();
  clear();
  r3d_dsort_scene_begin(world, camera, colour);
  for (SceneNode* c = world->children; c; c = c->next) r3d_dsort_scene_add(c);
  EXPECT_TRUE(captured().empty());
  r3d_dsort_scene_end();
  ASSERT_EQ(captured().size(), 12u);
  float last = 1e9f;
  for (const Captured& k : captured()) {
    EXPECT_EQ(k.kind, 't');
    const float mean = (k.v[0].z + k.v[1].z + k.v[2].z) / 3.0f;
    EXPECT_LE(mean, last);
    last = mean;
  }
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) ASSERT_EQ(depth_at(depth, x, y), 0xFFFF);
  // The models' rectangles (as filed) together are the drawn box, give or take the pixel
  // an edge reaches into without covering its centre.
  g_soft_raster = g_soft_raster_default;
  s_rects.clear();
  r3d_render_bounds_callback_set(on_bounds);
  dsort_frame("dsort six");
  r3d_render_bounds_callback_set(nullptr);
  ASSERT_EQ(s_rects.size(), 6u);
  int x0 = W, y0 = H, x1 = -1, y1 = -1;
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++)
      if (colour_at(colour, x, y))
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
  std::array<int32_t, 4> box = s_rects[0];
  for (const auto& r : s_rects)
    box = {std::min(box[0], r[0]), std::min(box[1], r[1]), std::max(box[2], r[2]), std::max(box[3], r[3])};
  EXPECT_NEAR(box[0], x0, 1);
  EXPECT_NEAR(box[1], y0, 1);
  EXPECT_NEAR(box[2], x1, 1);
  EXPECT_NEAR(box[3], y1, 1);
}

// More primitives than the first arena block holds: drawn right, and a second scene of
// the same size reuses the blocks (the renderer's memory does not grow).
TEST_F(DsortTest, ArenaGrowsOnceAndIsReused) {
  // 24 x 24 small squares (1,152 triangles), each nearer than the one before.
  for (int j = 0; j < 24; j++)
    for (int i = 0; i < 24; i++)
      flat_square(uint8_t(30 + (i + j) % 90), 0.08f, -1.4f + 0.12f * float(i), -1.0f + 0.09f * float(j),
                  -2.0f + 0.004f * float(j * 24 + i));
  const uint32_t zbuffer = frame("arena zbuffer");
  const uint32_t first = dsort_frame("arena dsort");
  EXPECT_EQ(first, zbuffer);
  const size_t size = r3d_res_size_total(g_r3d_renderer);
  EXPECT_EQ(dsort_frame(), first);
  EXPECT_EQ(r3d_res_size_total(g_r3d_renderer), size);
}

// The library's fatal error stays when the renderer offers no primitive service.
TEST_F(DsortTest, SceneEndWithoutAPrimitiveServiceIsFatal) {
  flat_square(50, 0.5f, 0.0f, 0.0f, 0.0f);
  DriverObject* service = g_r3d_primitive_service;
  g_r3d_primitive_service = nullptr;
  EXPECT_THROW(r3d_dsort_scene_render(world, camera, colour), r3d_test::Fatal);
  g_r3d_primitive_service = service;
  // The next z-sort scene is sound.
  dsort_frame();
  EXPECT_GT(count_drawn(colour), 50);
}

// A z-sort frame draws into the colour buffer after the walk: the fill after it leaves the
// buffer clear wherever the square stood.
TEST_F(DsortTest, FillAfterAZSortFrameLeavesTheColourBufferClear) {
  SceneNode* n = flat_square(120, 0.5f, 0.0f, 0.0f, 0.0f);
  for (float x : {0.3f, -0.8f, 0.9f}) {
    r3d_m34_translate(&n->transform.data.matrix, x, 0.2f, 0.0f);
    n->transform.kind = R3D_XFORM_LP_MATRIX;
    dsort_frame();
    EXPECT_NE(count_drawn(colour), 0);
    clear();
    EXPECT_EQ(count_drawn(colour), 0) << "after the square at " << x;
  }
}
