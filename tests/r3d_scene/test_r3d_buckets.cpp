// Sort-bucket tables: depth to bucket, insertion, rescaling and the scene's ordered list.
#include <cmath>

#include "tests/r3d_scene/scene_test_util.h"

using r3d_scene_test::SceneTest;

namespace {

TEST(R3dBuckets, DepthToBucket) {
  struct Case {
    float d[3];
    int32_t tag, sort;
    float min, max;
    int32_t count, want;
  } cases[] = {
      {{5, 0, 0}, 209, 1, 0, 10, 10, 5},       // one vertex: its depth
      {{-3, 0, 0}, 209, 1, 0, 10, 10, 0},      // below the minimum: bucket 0
      {{10, 0, 0}, 209, 1, 0, 10, 10, 9},      // at the maximum: the last bucket
      {{1e30f, 0, 0}, 209, 1, 0, 10, 10, 9},   // far beyond: no overflowing conversion
      {{NAN, 0, 0}, 209, 1, 0, 10, 10, 0},     // no depth: bucket 0
      {{2, 6, 0}, 266, 1, 0, 10, 10, 4},       // mean of two
      {{2, 6, 0}, 266, 2, 0, 10, 10, 2},       // smallest
      {{2, 6, 0}, 266, 3, 0, 10, 10, 6},       // largest
      {{7, 2, 0}, 266, 0, 0, 10, 10, 7},       // other sort types: the first vertex
      {{1, 2, 6}, 267, 1, 0, 10, 10, 3},       // mean of three
      {{1, 2, 6}, 267, 3, 0, 10, 10, 6},
      {{4, 9, 9}, 267, 2, 0, 10, 10, 4},
      {{5.0005f, 0, 0}, 209, 1, 5, 5, 100, 0},  // empty range: scale 1000 -> 0.5
      {{5.0025f, 0, 0}, 209, 1, 5, 5, 100, 2},
      {{5, 0, 0}, 209, 1, 0, 10, 0, 0},          // no buckets: 0, never -1
  };
  for (const Case& k : cases)
    EXPECT_EQ(r3d_buckets_bucket_of(k.d, k.tag, k.min, k.max, k.count, k.sort), k.want)
        << k.d[0] << " tag " << k.tag << " sort " << k.sort;
}

struct BucketsTest : SceneTest {
  void TearDown() override {
    r3d_buckets_list_clear();
    SceneTest::TearDown();
  }
};

TEST_F(BucketsTest, InsertClearAndRescale) {
  SortBuckets* t = r3d_buckets_allocate(4, R3D_BUCKETS_SORT_MAX, R3D_SORT_MEAN);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->count, 4);
  EXPECT_EQ(t->use_count, 0);
  void* prims[3][2] = {};  // a primitive's first word links the next one
  r3d_buckets_insert(t, prims[0], 2);
  r3d_buckets_insert(t, prims[1], 2);
  r3d_buckets_insert(t, prims[2], 9);  // beyond the table: the last bucket
  EXPECT_EQ(t->buckets[2], prims[1]);  // newest in front
  EXPECT_EQ(prims[1][0], prims[0]);
  EXPECT_EQ(prims[0][0], nullptr);
  EXPECT_EQ(t->buckets[3], prims[2]);
  r3d_buckets_clear(t);
  for (int i = 0; i < 4; i++) EXPECT_EQ(t->buckets[i], nullptr);

  t->min_depth = 2.0f, t->max_depth = 6.0f;
  r3d_buckets_rescale(t);
  EXPECT_FLOAT_EQ(t->scale, 1.0f);
  EXPECT_FLOAT_EQ(t->sort_depth, 6.0f);
  t->flags = R3D_BUCKETS_SORT_MEAN | R3D_BUCKETS_SORT_MAX;  // the first flag that is set decides
  r3d_buckets_rescale(t);
  EXPECT_FLOAT_EQ(t->sort_depth, 6.0f);
  t->flags = R3D_BUCKETS_SORT_MEAN;
  r3d_buckets_rescale(t);
  EXPECT_FLOAT_EQ(t->sort_depth, 4.0f);
  t->flags = 0, t->sort_depth = -1.0f, t->max_depth = 2.0f;
  r3d_buckets_rescale(t);
  EXPECT_FLOAT_EQ(t->scale, 1000.0f);
  EXPECT_FLOAT_EQ(t->sort_depth, -1.0f);  // no sort flag: unchanged
  r3d_buckets_free(t);
}

TEST_F(BucketsTest, ListOrderedFarToNearStable) {
  SortBuckets* t[5];
  const float depth[5] = {3, 7, 3, 1, 7};
  for (int i = 0; i < 5; i++) {
    t[i] = r3d_buckets_allocate(2, 0, 0);
    ASSERT_NE(t[i], nullptr);
    t[i]->sort_depth = depth[i];
    r3d_buckets_list_add(t[i]);
  }
  r3d_buckets_list_add(t[2]);  // listed twice: stays once, no cycle
  std::vector<SortBuckets*> order;
  for (SortBuckets* p = g_r3d_bucket_list; p && order.size() < 10; p = p->next) order.push_back(p);
  const std::vector<SortBuckets*> want = {t[1], t[4], t[0], t[2], t[3]};
  EXPECT_EQ(order, want);
  // The merge table is never listed.
  SortBuckets* merge = r3d_buckets_allocate(2, 0, 0);
  g_r3d_merge_buckets = merge;
  merge->sort_depth = 100.0f;
  r3d_buckets_list_add(merge);
  EXPECT_EQ(g_r3d_bucket_list, t[1]);
  g_r3d_merge_buckets = nullptr;
  SceneNode* n = r3d_node_allocate(R3D_NODE_GROUP, nullptr);
  EXPECT_EQ(r3d_node_buckets_set(n, t[3]), t[3]);
  EXPECT_EQ(r3d_node_buckets_get(n), t[3]);
  r3d_node_buckets_set(n, nullptr);
}

}  // namespace

namespace {

// Listed tables are interleaved with the merge table's buckets far to near; each draw shows
// in the log with its bucket count (merge buckets are drawn one at a time).
TEST_F(BucketsTest, MergedDrawingOrder) {
  begin_renderer();
  SortBuckets* merge = r3d_buckets_allocate(4, 0, 0);
  merge->min_depth = 0.0f, merge->max_depth = 8.0f, merge->use_count = 1;
  void* prim_a[1] = {};
  void* prim_b[1] = {};
  r3d_buckets_insert(merge, prim_a, 3);
  r3d_buckets_insert(merge, prim_b, 1);
  g_r3d_merge_buckets = merge;
  const struct {
    uint16_t count;
    float depth;
  } tables[] = {{5, 3.0f}, {2, 9.0f}, {6, -1.0f}, {3, 7.0f}};
  SortBuckets* listed[4];
  for (int i = 0; i < 4; i++) {
    listed[i] = r3d_buckets_allocate(tables[i].count, 0, 0);
    listed[i]->sort_depth = tables[i].depth;
    listed[i]->use_count = 2;
    r3d_buckets_list_add(listed[i]);
  }
  r3d_buckets_render_all();
  const r3d_scene_test::Lines want = {
      "primitive_soft_f.render renderer buckets=2", "primitive_soft_f.render renderer buckets=1",
      "primitive_soft_f.render renderer buckets=3", "primitive_soft_f.render renderer buckets=1",
      "primitive_soft_f.render renderer buckets=5", "primitive_soft_f.render renderer buckets=6"};
  EXPECT_EQ(r3d_scene_test::lines_starting("primitive_soft_f.render"), want);
  EXPECT_EQ(merge->use_count, 0);
  for (SortBuckets* t : listed) EXPECT_EQ(t->use_count, 0);
  // An unused merge table: the tables one after another in list order.
  r3d_mock::log().clear();
  r3d_buckets_render_all();
  const r3d_scene_test::Lines plain = {
      "primitive_soft_f.render renderer buckets=2", "primitive_soft_f.render renderer buckets=3",
      "primitive_soft_f.render renderer buckets=5", "primitive_soft_f.render renderer buckets=6"};
  EXPECT_EQ(r3d_scene_test::lines_starting("primitive_soft_f.render"), plain);
  g_r3d_merge_buckets = nullptr;
}

// The range comes from the box's w interval under the renderer's model-to-screen matrix.
TEST_F(BucketsTest, RangeFromBoundsFlags) {
  begin_renderer();
  Mat4x4 v;
  r3d_m4_perspective(&v, 8190, 1.0f, -1.0f, -10.0f);  // w = -z
  Mat3x4 mv;
  r3d_m34_translate(&mv, 0.0f, 0.0f, -5.0f);
  const auto* m = reinterpret_cast<const RendererMethods*>(g_r3d_renderer->methods);
  m->part_set(g_r3d_renderer, R3D_TAG_PART_MATRICES, 0, R3D_TAG_VIEW_TO_SCREEN, r3d_tv_from_ptr(&v));
  m->part_set(g_r3d_renderer, R3D_TAG_PART_MATRICES, 0, R3D_TAG_MODEL_TO_VIEW, r3d_tv_from_ptr(&mv));
  const Bounds box = {{-1, -1, -2}, {1, 1, 1}};  // view z from -7 to -4: w from 4 to 7
  SortBuckets* t = r3d_buckets_allocate(6, R3D_BUCKETS_RANGE_SECOND | R3D_BUCKETS_SORT_MIN, R3D_SORT_MEAN);
  t->min_depth = 100.0f, t->max_depth = 200.0f;
  r3d_buckets_range_from_bounds(&box, t);  // first model: range kept
  EXPECT_FLOAT_EQ(t->min_depth, 100.0f);
  EXPECT_FLOAT_EQ(t->sort_depth, 100.0f);
  t->use_count = 1;
  r3d_buckets_range_from_bounds(&box, t);
  EXPECT_FLOAT_EQ(t->min_depth, 4.0f);
  EXPECT_FLOAT_EQ(t->max_depth, 7.0f);
  EXPECT_FLOAT_EQ(t->scale, 2.0f);
  EXPECT_FLOAT_EQ(t->sort_depth, 4.0f);
  t->use_count = 2;
  t->flags = R3D_BUCKETS_RANGE_ALWAYS;
  const Bounds far_box = {{0, 0, -5}, {0, 0, -5}};  // one point at w = 10: empty range
  r3d_buckets_range_from_bounds(&far_box, t);
  EXPECT_FLOAT_EQ(t->min_depth, 10.0f);
  EXPECT_FLOAT_EQ(t->scale, 1000.0f);
}

}  // namespace
