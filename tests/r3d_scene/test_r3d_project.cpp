// Projection through the camera matrices, outcodes, depth conversions and pick rays.
#include <cmath>
#include <cstring>

#include "tests/r3d_scene/scene_test_util.h"

using r3d_scene_test::SceneTest;

namespace {

struct ProjFixture : SceneTest {
  SceneNode* cam = nullptr;
  Camera* c = nullptr;
  PixelBuffer colour{};
  void SetUp() override {
    SceneTest::SetUp();
    cam = r3d_node_allocate(R3D_NODE_CAMERA, nullptr);
    c = static_cast<Camera*>(cam->type_data);
    colour.width = 320, colour.height = 200;
    colour.origin_x = 160, colour.origin_y = 100;  // centred: screen offsets 0
  }
  // Camera at the origin of the model space: the model-to-view matrix is the identity.
  void load() {
    r3d_proj_screen_mapping_set(&colour);
    Mat4x4 v;
    r3d_camera_to_screen_matrix(&v, cam);
    Mat3x4 id;
    r3d_m34_identity(&id);
    r3d_proj_cache_load(&v, &id);
  }
};

TEST(R3dProject, OutcodeBoundaries) {
  struct Case {
    float x, y, z, w;
    uint32_t low;
  } cases[] = {
      {0, 0, 0, 1, 0},        {1, 0, 0, 1, 0x02},     {-1, 0, 0, 1, 0},   {-1.01f, 0, 0, 1, 0x01},
      {0, 1, 0, 1, 0x04},     {0, -1.5f, 0, 1, 0x08}, {0, 0, 1, 1, 0x10}, {0, 0, -2, 1, 0x20},
      {2, 2, 2, 1, 0x16},     {0, 0, 0, 0, 0x16},
  };
  for (const Case& k : cases) {
    const uint32_t code = r3d_proj_outcode(k.x, k.y, k.z, k.w);
    EXPECT_EQ(code & 0xFFFu, k.low) << k.x << "," << k.y << "," << k.z << "," << k.w;
    EXPECT_EQ((code >> 16) & 0x3Fu, ~k.low & 0x3Fu);
    EXPECT_EQ(code & 0x0FC00000u, 0x0FC00000u);
  }
  EXPECT_EQ(r3d_proj_outcode(0, 0, 0, 1), 0x0FFF0000u);
}

TEST(R3dProject, DepthBufferConversions) {
  EXPECT_EQ(r3d_screen_z_to_depth(0.0f), 0x80000000u);
  EXPECT_EQ(r3d_screen_z_to_depth(-32768.0f), 0u);
  EXPECT_EQ(r3d_screen_z_to_depth(-1e9f), 0u);
  EXPECT_EQ(r3d_screen_z_to_depth(32768.0f), 0xFFFFFFFFu);
  EXPECT_EQ(r3d_screen_z_to_depth(1e30f), 0xFFFFFFFFu);
  EXPECT_EQ(r3d_screen_z_to_depth(NAN), 0x80000000u);
  EXPECT_EQ(r3d_screen_z_to_depth(std::nextafter(32768.0f, 0.0f)), 0xFFFFFF80u);
  for (float d : {-32767.5f, -100.25f, 0.0f, 1.0f, 12345.75f, 32767.0f})
    EXPECT_EQ(r3d_depth_to_screen_z(r3d_screen_z_to_depth(d)), d);
  EXPECT_EQ(r3d_depth_to_screen_z(0u), -32768.0f);
}

TEST_F(ProjFixture, ProjectionMatchesCameraMatrix) {
  load();
  // The centre of the view projects to the buffer's centre.
  float out[3] = {-7, -7, -7};
  const float ahead[3] = {0, 0, -5};
  EXPECT_EQ(r3d_proj_point_to_screen(out, ahead), 0x0FFF0000u);
  EXPECT_FLOAT_EQ(out[0], 160.0f);
  EXPECT_FLOAT_EQ(out[1], 100.0f);
  // Hither projects to the nearest depth, yon to the farthest.
  const float near_p[3] = {0, 0, -c->hither * 1.0001f}, far_p[3] = {0, 0, -c->yon * 0.9999f};
  r3d_proj_point_to_screen(out, near_p);
  EXPECT_NEAR(out[2], -32768.0f, 20.0f);
  r3d_proj_point_to_screen(out, far_p);
  EXPECT_NEAR(out[2], 32768.0f, 20.0f);
  // A point behind the camera is outside and leaves the output untouched.
  const float behind[3] = {0, 0, 5};
  float keep[3] = {-7, -7, -7};
  EXPECT_NE(r3d_proj_point_to_screen(keep, behind) & 0xFFFu, 0u);
  EXPECT_EQ(keep[0], -7.0f);
  EXPECT_EQ(keep[2], -7.0f);
  float xy[2];
  // The xy form reports whether the transformed z is above 0 (nearer than the middle depth).
  const float close[3] = {0, 0, -1.5f};
  EXPECT_EQ(r3d_proj_point_to_screen_xy(xy, close), 1);
  EXPECT_EQ(r3d_proj_point_to_screen_xy(xy, ahead), 0);
  EXPECT_FLOAT_EQ(xy[0], 160.0f);
  // The arrays agree with the single-point calls.
  const float pts[6] = {0, 0, -5, 0, 0, 5};
  float outs[6] = {};
  uint32_t codes[2];
  EXPECT_EQ(r3d_proj_points_to_screen(outs, codes, pts, 2), 0);
  EXPECT_EQ(codes[0], 0x0FFF0000u);
  EXPECT_NE(codes[1] & 0xFFFu, 0u);
  EXPECT_FLOAT_EQ(outs[0], 160.0f);
  // The origin variant projects the camera origin, where w = 0: no infinities.
  EXPECT_NE(r3d_proj_origin_to_screen(out) & 0xFFFu, 0u);
  r3d_proj_origin_to_screen_xy(xy);
  EXPECT_TRUE(std::isfinite(xy[0]) && std::isfinite(xy[1]));
}

// A pick ray through a pixel projects back onto that pixel at the same depth, for the
// centre and the four corners, with perspective and parallel cameras.
TEST_F(ProjFixture, PickRaysRoundTrip) {
  // Pick coordinates are relative to the buffer's origin, projections absolute.
  const int32_t pix[5][2] = {{0, 0}, {-160, -100}, {160, -100}, {-160, 100}, {160, 100}};
  for (uint8_t type : {R3D_CAMERA_PERSPECTIVE_OFFSET, R3D_CAMERA_PERSPECTIVE, R3D_CAMERA_PARALLEL_OFFSET}) {
    c->type = type;
    c->width = 4.0f, c->height = 3.0f, c->aspect = 1.5f;
    load();
    for (const auto& p : pix) {
      for (float d : {-20000.0f, 0.0f, 15000.0f}) {
        float ray[3];
        ASSERT_EQ(r3d_pick_ray_from_screen(ray, cam, &colour, p[0], p[1], d), 1);
        EXPECT_FLOAT_EQ(ray[2], r3d_camera_depth_to_z(cam, d));
        float xy[2];
        r3d_proj_point_to_screen_xy(xy, ray);
        EXPECT_NEAR(xy[0], p[0] + 160, 1e-3f) << int(type) << " " << p[0] << "," << p[1];
        EXPECT_NEAR(xy[1], p[1] + 100, 1e-3f) << int(type) << " " << p[0] << "," << p[1];
        if (p[0] == 0) {
          EXPECT_NEAR(ray[0], 0.0f, 1e-6f);
          float out[3];
          ASSERT_EQ(r3d_proj_point_to_screen(out, ray) & 0xFFFu, 0u);
          EXPECT_NEAR(out[2], d, 2.0f);
        }
      }
    }
  }
  // Degenerate inputs write nothing.
  float ray[3] = {9, 9, 9};
  c->type = R3D_CAMERA_PERSPECTIVE_OFFSET;
  c->fov = 0;
  EXPECT_EQ(r3d_pick_ray_from_screen(ray, cam, &colour, 1, 1, 0.0f), 0);
  c->type = R3D_CAMERA_NONE;
  EXPECT_EQ(r3d_pick_ray_from_screen(ray, cam, &colour, 1, 1, 0.0f), 0);
  EXPECT_EQ(ray[0], 9.0f);
}

TEST_F(ProjFixture, CameraDepthConversions) {
  c->hither = 2.0f, c->yon = 10.0f;
  for (uint8_t type : {R3D_CAMERA_PERSPECTIVE_OFFSET, R3D_CAMERA_PARALLEL}) {
    c->type = type;
    EXPECT_FLOAT_EQ(r3d_camera_depth_to_z(cam, -32768.0f), -2.0f);
    EXPECT_FLOAT_EQ(r3d_camera_depth_to_z(cam, -1e9f), -2.0f);
    EXPECT_FLOAT_EQ(r3d_camera_depth_to_z(cam, 32768.0f), -10.0f);
    EXPECT_NEAR(r3d_camera_depth_to_z(cam, std::nextafter(32768.0f, 0.0f)), -10.0f, 1e-3f);
    EXPECT_NEAR(r3d_camera_depth_to_z(cam, std::nextafter(-32768.0f, 0.0f)), -2.0f, 1e-3f);
  }
  // Parallel distances: linear, inverse to each other, clamped at hither and yon.
  EXPECT_FLOAT_EQ(r3d_camera_distance_to_z(2.0f, cam), -32768.0f);
  EXPECT_FLOAT_EQ(r3d_camera_distance_to_z(1.0f, cam), -32768.0f);
  EXPECT_FLOAT_EQ(r3d_camera_distance_to_z(10.0f, cam), 32768.0f);
  EXPECT_FLOAT_EQ(r3d_camera_distance_to_z(6.0f, cam), 0.0f);
  for (float t : {2.5f, 6.0f, 9.5f}) EXPECT_NEAR(r3d_camera_z_to_distance(r3d_camera_distance_to_z(t, cam), cam), t, 1e-4f);
  EXPECT_FLOAT_EQ(r3d_camera_z_to_distance(-40000.0f, cam), 2.0f);
  EXPECT_FLOAT_EQ(r3d_camera_z_to_distance(40000.0f, cam), 10.0f);
  // A degenerate perspective camera does not divide by zero.
  c->type = R3D_CAMERA_PERSPECTIVE_OFFSET;
  c->hither = 0.0f, c->yon = 0.0f;
  EXPECT_TRUE(std::isfinite(r3d_camera_depth_to_z(cam, 0.0f)));
}

}  // namespace

namespace {

// With the cache invalid, the first projection reads both matrices back from the renderer.
TEST_F(ProjFixture, CacheFilledFromRenderer) {
  begin_renderer();
  r3d_proj_screen_mapping_set(&colour);
  Mat4x4 v;
  r3d_camera_to_screen_matrix(&v, cam);
  Mat3x4 mv;
  r3d_m34_translate(&mv, 0.0f, 0.0f, -5.0f);  // the model sits 5 ahead of the camera
  const auto* m = reinterpret_cast<const RendererMethods*>(g_r3d_renderer->methods);
  m->part_set(g_r3d_renderer, R3D_TAG_PART_MATRICES, 0, R3D_TAG_VIEW_TO_SCREEN, r3d_tv_from_ptr(&v));
  m->part_set(g_r3d_renderer, R3D_TAG_PART_MATRICES, 0, R3D_TAG_MODEL_TO_VIEW, r3d_tv_from_ptr(&mv));
  g_r3d_proj_cache_valid = 0;
  r3d_mock::log().clear();
  float out[3];
  EXPECT_EQ(r3d_proj_origin_to_screen(out), 0x0FFF0000u);
  EXPECT_FLOAT_EQ(out[0], 160.0f);
  EXPECT_FLOAT_EQ(out[1], 100.0f);
  EXPECT_EQ(r3d_scene_test::lines_starting("renderer.part_query").size(), 2u);
  r3d_proj_origin_to_screen(out);  // valid now: no further queries
  EXPECT_EQ(r3d_scene_test::lines_starting("renderer.part_query").size(), 2u);
  Mat3x4 back;
  EXPECT_EQ(r3d_proj_model_to_view(&back), R3D_OK);
  EXPECT_EQ(back.m[3][2], -5.0f);
  g_r3d_proj_cache_valid = 0;
}

}  // namespace
