// The geometry pipeline: culling, clipping at every frustum plane and at user planes,
// lighting, flat and smooth levels, edges and points, depth, agreement with the
// library's projection, and golden frames.
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "tests/r3d_drivers/soft_test_util.h"

using namespace soft_test;

namespace {

bool in_area(const SoftVertex& v, int w, int h) {
  const float eps = 1e-3f;
  return v.x >= -eps && v.x <= float(w) + eps && v.y >= -eps && v.y <= float(h) + eps && v.z >= 0.0f &&
         v.z <= 65535.0f && v.inv_w > 0.0f;
}

// Golden values are checked by hand; STARWAKE_UPDATE_GOLDEN=1 prints the actual ones.
void expect_golden(uint32_t actual, uint32_t golden, const char* name) {
  if (std::getenv("STARWAKE_UPDATE_GOLDEN")) std::printf("golden %s = 0x%08X\n", name, unsigned(actual));
  EXPECT_EQ(actual, golden) << name << ": 0x" << std::hex << actual;
}

}  // namespace

TEST_F(SoftTest, BackFacesAreCulledUnlessTheMaterialIsDoubleSided) {
  struct Case {
    uint32_t flags;  // material flags
    bool front;      // the triangle faces the camera
    size_t drawn;
  };
  const Case cases[] = {
      {1, true, 1}, {1, false, 0}, {1 | 0x1000, false, 1}, {1 | 0x800, false, 1}, {1 | 0x1000, true, 1},
  };
  for (const Case& c : cases) {
    Material* m = material_of(c.flags);
    const Tri t = facing(0, 0, 0);
    const Model* model = model_of({c.front ? t : reversed(t)}, m);
    capture();
    ASSERT_EQ(draw(model), R3D_OK);
    EXPECT_EQ(captured().size(), c.drawn) << "flags " << c.flags << " front " << c.front;
  }
  // A double-sided face seen from behind is lit on the side the camera sees: here by a
  // light on the camera's side, at ka + kd, flat and smooth alike.
  light_directional(0, 0, 0, 1);
  for (const uint32_t smooth : {0u, 0x4u}) {
    const Model* back = model_of({reversed(facing(0, 0, 0))}, material_of(1 | 0x1000 | smooth));
    capture();
    draw(back);
    ASSERT_EQ(captured().size(), 1u);
    for (const SoftVertex& v : captured()[0].v) EXPECT_NEAR(v.level, 0.8f, 1e-5f) << "smooth " << smooth;
  }
  // Seen from behind (camera moved through to the other side) the front face is culled.
  const Model* model = model_of({facing(0, 0, 0)}, material_of(1));
  Mat3x4 turned;
  r3d_m34_rotate_y(&turned, 0x8000);
  capture();
  draw(model, &turned);
  EXPECT_EQ(captured().size(), 0u);
}

// One triangle across each plane of the view: every vertex the rasteriser gets lies in
// the area and depth range; a triangle wholly beyond a plane gives nothing. The camera
// sees x and y within about +-1.15 and +-1.73 at distance 3 (60 degrees, 4:3).
TEST_F(SoftTest, TrianglesAreClippedAtEveryFrustumPlane) {
  Material* m = material_of(1 | 0x1000);  // double sided: the tilted ones face either way
  for (const ClipCase& c : clip_cases()) {
    SCOPED_TRACE(c.plane);
    const Model* across = model_of({c.across}, m);
    const Model* beyond = model_of({c.beyond}, m);
    capture();
    ASSERT_EQ(draw(across), R3D_OK);
    ASSERT_FALSE(captured().empty());
    float nearest = 65535.0f;
    for (const Captured& t : captured())
      for (const SoftVertex& v : t.v) {
        EXPECT_TRUE(in_area(v, W, H)) << v.x << "," << v.y << " z " << v.z;
        nearest = std::fmin(nearest, v.z);
      }
    // Cut at the near plane, the triangle reaches depth 0 there.
    if (std::string(c.plane) == "near") {
      EXPECT_LT(nearest, 1.0f);
    }
    captured().clear();
    draw(beyond);
    EXPECT_TRUE(captured().empty());
    g_soft_raster = g_soft_raster_default;
    clear();
    draw(across);
    EXPECT_GT(count_drawn(colour), 0);
    expect_golden(crc_of(depth, crc_of(colour)), c.golden, c.plane);
  }
}

// A point exactly at hither is outside, just beyond it inside. With hither 1 and yon 3
// the hither plane maps to z = w exactly.
TEST_F(SoftTest, PointExactlyAtHitherIsOutside) {
  camera_at(0.0f, 1.0f, 3.0f);
  Model* model = r3d_model_allocate("points", 3, 1);
  const float p[3][3] = {{0, 0, -1.0f}, {0.2f, 0, -1.5f}, {-0.2f, 0, -2.0f}};
  for (int i = 0; i < 3; i++) std::memcpy(model->vertices[i].position, p[i], 12);
  model->faces[0] = Face{0, 1, 2, 0, nullptr, 0, 0, 0, 0, 0, {0, 0, 0}, 0};
  r3d_model_add(model);
  capture();
  ASSERT_EQ(draw(model, nullptr, R3D_TAG_POINT), R3D_OK);
  ASSERT_EQ(captured().size(), 2u);
  for (const Captured& c : captured()) {
    EXPECT_EQ(c.kind, 'p');
    EXPECT_GT(c.v[0].z, 0.0f);
  }
}

TEST_F(SoftTest, UserClipPlaneKeepsItsPositiveSide) {
  const Model* model = model_of({facing(0, 0, 0, 1.0f)});
  // Keep clip-space x >= 0: the right half of the screen.
  const float plane[4] = {1, 0, 0, 0};
  const TagValue on[] = {{R3D_TAG_MODE, R3D_TAG_CLIP_ON}, {R3D_TAG_CLIP_PLANE, r3d_tv_from_ptr(plane)}, {0, 0}};
  ASSERT_EQ(rm()->part_set_list(g_r3d_renderer, R3D_TAG_PART_CLIP_PLANES, 3, on), R3D_OK);
  ASSERT_EQ(draw(model), R3D_OK);
  int left = 0, right = 0;
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++)
      if (colour_at(colour, x, y)) (x < W / 2 ? left : right)++;
  EXPECT_EQ(left, 0);
  EXPECT_GT(right, 0);
  expect_golden(crc_of(depth, crc_of(colour)), 0x8392D4B4, "user plane");
  // Switched off, both halves are drawn.
  rm()->part_set(g_r3d_renderer, R3D_TAG_PART_CLIP_PLANES, 3, R3D_TAG_MODE, R3D_TAG_OFF);
  clear();
  draw(model);
  EXPECT_NE(colour_at(colour, W / 2 - 4, H / 2), 0);
}

// The nearer of two overlapping triangles wins whatever the drawing order.
TEST_F(SoftTest, DepthBufferKeepsTheNearerTriangle) {
  const Model* near_model = model_of({overlap_near()}, material_of(1, 100, 10), "near");
  const Model* far_model = model_of({overlap_far()}, material_of(1, 50, 10), "far");
  draw(near_model);
  draw(far_model);
  const uint32_t first = crc_of(depth, crc_of(colour));
  const uint8_t centre = colour_at(colour, W / 2, H / 2);
  EXPECT_GE(centre, 100);
  clear();
  draw(far_model);
  draw(near_model);
  EXPECT_EQ(crc_of(depth, crc_of(colour)), first);
  expect_golden(first, OVERLAP_GOLDEN, "overlap");
  // Without a depth buffer the last one drawn covers the other.
  rm()->part_set(g_r3d_renderer, R3D_TAG_PART_OUTPUT, 0, R3D_TAG_DEPTH_BUFFER, 0);
  clear();
  draw(near_model);
  draw(far_model);
  EXPECT_LT(colour_at(colour, W / 2, H / 2), 100);
}

// The pixel under a projected vertex is drawn, and its depth is the library's depth
// value. The colour buffer is a sub-buffer: the library's x includes its base x, its y
// does not include the base y.
TEST_F(SoftTest, PixelsAgreeWithTheLibraryProjection) {
  PixelBuffer* parent = r3d_pix_allocate(R3D_PIXEL_INDEX8, W + 16, H + 12, nullptr, 0);
  PixelBuffer* sub = r3d_pix_allocate_sub(parent, 8, 5, W, H);
  ASSERT_TRUE(sub);
  rm()->part_set(g_r3d_renderer, R3D_TAG_PART_OUTPUT, 0, R3D_TAG_COLOUR_BUFFER, r3d_tv_from_ptr(sub));
  r3d_proj_screen_mapping_set(sub);
  const Model* model = model_of({facing(0.3f, -0.2f, -1.0f, 0.6f)});
  Mat3x4 node;
  r3d_m34_translate(&node, 0.1f, 0.2f, 0.0f);
  rm()->state_push(g_r3d_renderer, 2);
  rm()->model_to_view(g_r3d_renderer, &node);
  ASSERT_EQ(gm()->render(g_r3d_geometry_service, g_r3d_renderer, model->geometry, nullptr, R3D_TAG_FACES), R3D_OK);
  const float points[][3] = {{0.3f, -0.2f, -1.0f}, {0.5f, -0.5f, -1.0f}, {0.0f, -0.6f, -1.0f}, {0.3f, 0.2f, -1.0f}};
  for (const auto& p : points) {
    g_r3d_proj_cache_valid = 0;
    float out[3];
    ASSERT_EQ(r3d_proj_point_to_screen(out, p) & 0xFFFu, 0u);
    const int x = int(std::floor(out[0])) - sub->base_x, y = int(std::floor(out[1]));
    ASSERT_TRUE(x >= 0 && x < W && y >= 0 && y < H);
    EXPECT_NE(colour_at(sub, x, y), 0) << x << "," << y;
    const int expected = int(r3d_screen_z_to_depth(out[2]) >> 16);
    EXPECT_NEAR(int(depth_at(depth, x, y)), expected, 1) << x << "," << y;
  }
  rm()->state_pop(g_r3d_renderer, 2);
  // Nothing outside the sub-buffer's area was touched.
  int outside = 0;
  for (int y = 0; y < parent->height; y++)
    for (int x = 0; x < parent->width; x++) {
      const bool in = x >= 8 && x < 8 + W && y >= 5 && y < 5 + H;
      if (!in && colour_at(parent, x, y)) outside++;
    }
  EXPECT_EQ(outside, 0);
}

// Levels of a flat face lit from one light; the face (normal +z) is 3 units in front of
// the camera, its centre at view (0, -1/3, -3). Default material: ka 0.1, kd 0.7.
TEST_F(SoftTest, LightingFollowsTheModel) {
  struct Case {
    const char* name;
    uint32_t mode;
    float position[3];
    float direction[3];
    float c, l, q;
    uint32_t light_colour;
    float kd, ks;
    uint32_t flags;
    float level;
  };
  const float third = -1.0f / 3.0f;
  const Case cases[] = {
      // A directional light's z axis points from the scene towards the light.
      {"directional at the face", R3D_TAG_LIGHT_DIRECTIONAL, {}, {0, 0, 1}, 1, 0, 0, 0xFFFFFF, 0.7f, 0, 1, 0.8f},
      {"directional from behind", R3D_TAG_LIGHT_DIRECTIONAL, {}, {0, 0, -1}, 1, 0, 0, 0xFFFFFF, 0.7f, 0, 1, 0.1f},
      {"directional at 60 degrees",
       R3D_TAG_LIGHT_DIRECTIONAL,
       {},
       {0.8660254f, 0, 0.5f},
       1,
       0,
       0,
       0xFFFFFF,
       0.7f,
       0,
       1,
       0.45f},
      {"directional, half colour",
       R3D_TAG_LIGHT_DIRECTIONAL,
       {},
       {0, 0, 1},
       1,
       0,
       0,
       0x808080,
       0.7f,
       0,
       1,
       0.1f + 0.7f * 128.0f / 255.0f},
      {"directional, constant 2", R3D_TAG_LIGHT_DIRECTIONAL, {}, {0, 0, 1}, 2, 0, 0, 0xFFFFFF, 0.7f, 0, 1, 0.45f},
      // 1 / (1 + 0.5 x 2 + 0.25 x 4) = 1/3 at distance 2.
      {"point, attenuated",
       R3D_TAG_POINT,
       {0, third, -1},
       {},
       1,
       0.5f,
       0.25f,
       0xFFFFFF,
       0.7f,
       0,
       1,
       0.1f + 0.7f / 3.0f},
      {"point, close and bright", R3D_TAG_POINT, {0, third, -2}, {}, 0.025f, 0, 0, 0xFFFFFF, 0.7f, 0, 1, 0.8f},
      {"point behind the face", R3D_TAG_POINT, {0, third, -5}, {}, 1, 0, 0, 0xFFFFFF, 0.7f, 0, 1, 0.1f},
      // A cone shines along its -z.
      {"cone at the face", R3D_TAG_LIGHT_CONE, {0, third, -1}, {0, 0, 1}, 1, 0, 0, 0xFFFFFF, 0.7f, 0, 1, 0.8f},
      {"cone turned away", R3D_TAG_LIGHT_CONE, {0, third, -1}, {0, 0, -1}, 1, 0, 0, 0xFFFFFF, 0.7f, 0, 1, 0.1f},
      {"specular", R3D_TAG_LIGHT_DIRECTIONAL, {}, {0, 0, 1}, 1, 0, 0, 0xFFFFFF, 0.2f, 0.5f, 1 | 0x10, 0.79924f},
      {"clamped at 1", R3D_TAG_LIGHT_DIRECTIONAL, {}, {0, 0, 1}, 1, 0, 0, 0xFFFFFF, 1.5f, 0, 1, 1.0f},
      {"unlit material", R3D_TAG_LIGHT_DIRECTIONAL, {}, {0, 0, -1}, 1, 0, 0, 0xFFFFFF, 0.7f, 0, 0x2, 1.0f},
      {"light off", R3D_TAG_OFF, {}, {0, 0, 1}, 1, 0, 0, 0xFFFFFF, 0.7f, 0, 1, 0.1f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Material* m = r3d_mtl_allocate(c.name);
    m->flags = c.flags;
    m->ka = 0.1f, m->kd = c.kd, m->ks = c.ks, m->power = 1.0f;
    r3d_mtl_add(m);
    const Model* model = model_of({facing(0, 0, 0)}, m);
    const TagValue light[] = {{R3D_TAG_COLOUR, c.light_colour},
                              {R3D_TAG_ATTEN_CONSTANT, r3d_tv_from_float(c.c)},
                              {R3D_TAG_ATTEN_LINEAR, r3d_tv_from_float(c.l)},
                              {R3D_TAG_ATTEN_QUADRATIC, r3d_tv_from_float(c.q)},
                              {R3D_TAG_MODE, c.mode},
                              {R3D_TAG_LIGHT_POSITION, r3d_tv_from_ptr(c.position)},
                              {R3D_TAG_LIGHT_DIRECTION, r3d_tv_from_ptr(c.direction)},
                              {R3D_TAG_CONE_OUTER_COS, r3d_tv_from_float(0.9f)},
                              {R3D_TAG_CONE_INNER_COS, r3d_tv_from_float(0.95f)},
                              {0, 0}};
    rm()->part_set_list(g_r3d_renderer, R3D_TAG_PART_LIGHTS, 0, light);
    capture();
    ASSERT_EQ(draw(model), R3D_OK);
    ASSERT_EQ(captured().size(), 1u);
    for (const SoftVertex& v : captured()[0].v) EXPECT_NEAR(v.level, c.level, 1e-4f);
  }
}

TEST_F(SoftTest, FlatAndSmoothLevelsAndTheRamp) {
  // A point light close to one corner: smooth levels differ per vertex, flat ones do not.
  const float position[3] = {-1.0f, -1.0f, -2.5f};
  const TagValue light[] = {{R3D_TAG_MODE, R3D_TAG_POINT},
                            {R3D_TAG_LIGHT_POSITION, r3d_tv_from_ptr(position)},
                            {R3D_TAG_ATTEN_CONSTANT, r3d_tv_from_float(0.2f)},
                            {R3D_TAG_ATTEN_LINEAR, r3d_tv_from_float(1.0f)},
                            {0, 0}};
  rm()->part_set_list(g_r3d_renderer, R3D_TAG_PART_LIGHTS, 2, light);
  for (const bool smooth : {false, true}) {
    SCOPED_TRACE(smooth ? "smooth" : "flat");
    const Model* model = model_of({facing(0, 0, 0)}, material_of(smooth ? 1 | 0x4 : 1, 32, 16));
    capture();
    draw(model);
    ASSERT_EQ(captured().size(), 1u);
    const Captured& t = captured()[0];
    EXPECT_EQ(t.surface.flags & SOFT_SMOOTH, smooth ? uint32_t(SOFT_SMOOTH) : 0u);
    EXPECT_EQ(t.surface.index_base, 32);
    EXPECT_EQ(t.surface.index_range, 16);
    if (smooth) {
      EXPECT_GT(std::fabs(t.v[0].level - t.v[2].level), 0.05f);
    } else {
      EXPECT_EQ(t.v[0].level, t.v[1].level);
      EXPECT_EQ(t.v[0].level, t.v[2].level);
    }
    // Drawn for real, the pixels lie on the material's ramp.
    g_soft_raster = g_soft_raster_default;
    clear();
    draw(model);
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++) {
        const uint8_t c = colour_at(colour, x, y);
        if (c) {
          EXPECT_TRUE(c >= 32 && c <= 48) << int(c);
        }
      }
  }
}

// A square of two triangles with a shared diagonal: five edges, each drawn once; four
// when the diagonal is hidden.
TEST_F(SoftTest, EdgesAreDrawnOnceAndHiddenEdgesNot) {
  for (const bool hide : {false, true}) {
    Model* model = r3d_model_allocate("square", 4, 2);
    const float p[4][3] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    for (int i = 0; i < 4; i++) std::memcpy(model->vertices[i].position, p[i], 12);
    model->faces[0] = Face{0, 1, 2, 1, nullptr, 0, 0, 0, 0, uint8_t(hide ? R3D_EDGE_CA : 0), {0, 0, 0}, 0};
    model->faces[1] = Face{0, 2, 3, 1, nullptr, 0, 0, 0, 0, uint8_t(hide ? R3D_EDGE_AB : 0), {0, 0, 0}, 0};
    r3d_model_add(model);
    capture();
    ASSERT_EQ(draw(model, nullptr, R3D_TAG_EDGES), R3D_OK);
    EXPECT_EQ(captured().size(), hide ? 4u : 5u);
    for (const Captured& c : captured()) EXPECT_EQ(c.kind, 'l');
    // Drawn again, the same edges come again (the once-only marks start afresh per draw).
    captured().clear();
    draw(model, nullptr, R3D_TAG_EDGES);
    EXPECT_EQ(captured().size(), hide ? 4u : 5u);
  }
}

TEST_F(SoftTest, BadInputDrawsNothingAndBreaksNothing) {
  Model* model = r3d_model_allocate("bad", 3, 1);
  const float nan = std::nanf("");
  const float p[3][3] = {{nan, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  for (int i = 0; i < 3; i++) std::memcpy(model->vertices[i].position, p[i], 12);
  model->faces[0] = Face{0, 1, 2, 0, nullptr, 0, 0, 0, 0, 0, {0, 0, 0}, 0};
  r3d_model_add(model);
  capture();
  EXPECT_EQ(draw(model), R3D_OK);
  EXPECT_EQ(draw(model, nullptr, R3D_TAG_EDGES), R3D_OK);
  EXPECT_TRUE(captured().empty());
  // A primitive it does not know, no geometry, and no colour buffer are refused.
  EXPECT_EQ(draw(model, nullptr, 12345), R3D_ERR_NOT_FOUND);
  EXPECT_EQ(gm()->render(g_r3d_geometry_service, g_r3d_renderer, nullptr, nullptr, R3D_TAG_FACES), R3D_ERR_NOT_FOUND);
  rm()->part_set(g_r3d_renderer, R3D_TAG_PART_OUTPUT, 0, R3D_TAG_COLOUR_BUFFER, 0);
  EXPECT_EQ(draw(model_of({facing(0, 0, 0)})), R3D_ERR_NOT_FOUND);
}

// Geometry said to be wholly on screen skips clipping but draws the same pixels.
TEST_F(SoftTest, OnScreenDrawingMatchesTheClippedPath) {
  const Model* model = model_of({facing(0, 0, 0, 0.8f), facing(0.4f, 0.3f, 0.3f, 0.5f)}, material_of(1 | 0x4));
  light_directional(0, 0.3f, 0.4f, 0.866f);
  draw(model);
  const uint32_t clipped = crc_of(depth, crc_of(colour));
  clear();
  draw(model, nullptr, R3D_TAG_FACES, true);
  EXPECT_EQ(crc_of(depth, crc_of(colour)), clipped);
}

// A parallel camera: culling and highlights take the view direction instead of an eye point.
TEST_F(SoftTest, ParallelCameraCullsAndLightsByTheViewDirection) {
  SceneNode* node = r3d_node_allocate(R3D_NODE_CAMERA, nullptr);
  auto* c = static_cast<Camera*>(node->type_data);
  c->type = R3D_CAMERA_PARALLEL_OFFSET;
  c->width = 4.0f, c->height = 3.0f, c->aspect = 1.0f, c->hither = 1.0f, c->yon = 100.0f;
  // The offset camera centres on the screen offsets a scene begin leaves; none here.
  g_r3d_screen_offset_x = g_r3d_screen_offset_y = 0.0f;
  Mat4x4 p;
  ASSERT_EQ(r3d_camera_to_screen_matrix(&p, node), int32_t(R3D_TAG_CAMERA_PARALLEL));
  rm()->part_set(g_r3d_renderer, R3D_TAG_PART_MATRICES, 0, R3D_TAG_VIEW_TO_SCREEN, r3d_tv_from_ptr(&p));
  rm()->part_set(g_r3d_renderer, R3D_TAG_PART_MATRICES, 0, R3D_TAG_CAMERA_KIND, R3D_TAG_CAMERA_PARALLEL);
  light_directional(0, 0, 0, 1);
  Material* m = r3d_mtl_allocate("shiny");
  m->flags = 1 | 0x10;
  m->ka = 0.1f, m->kd = 0.2f, m->ks = 0.5f, m->power = 8.0f;
  r3d_mtl_add(m);
  // Off the axis, where an eye point would tilt the half vector.
  const Model* front = model_of({facing(0.8f, 0.5f, 0, 0.5f)}, m);
  const Model* back = model_of({reversed(facing(-0.8f, 0, 0, 0.5f))}, m);
  capture();
  draw(front);
  draw(back);
  ASSERT_EQ(captured().size(), 1u);
  for (const SoftVertex& v : captured()[0].v) EXPECT_NEAR(v.level, 0.8f, 1e-5f);
  r3d_node_free(node);
}
