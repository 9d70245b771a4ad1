// The software renderer as a driver: found by name with no file, its device and
// services, the output service's memory screen, the renderer's parts, matrices, state
// stack, prepared states and buffers, the bounds test and the drawn rectangle.
#include <algorithm>
#include <cstring>

#include "tests/r3d_core/mock_driver.h"
#include "tests/r3d_drivers/soft_test_util.h"

using namespace soft_test;

namespace {

bool near_matrix(const Mat3x4& a, const Mat3x4& b, float eps = 1e-5f) {
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 3; c++)
      if (std::fabs(a.m[r][c] - b.m[r][c]) > eps) return false;
  return true;
}

Mat3x4 query_model_to_view() {
  Mat3x4 m;
  intptr_t v = 0;
  EXPECT_EQ(rm()->part_query(g_r3d_renderer, R3D_TAG_PART_MATRICES, 0, &v, &m, sizeof m, R3D_TAG_MODEL_TO_VIEW),
            R3D_OK);
  EXPECT_EQ(v, r3d_tv_from_ptr(&m));
  return m;
}

}  // namespace

// Found by name: the fixture's r3d_renderer_begin(nullptr, nullptr) loaded "soft_f".
TEST_F(SoftTest, LibraryFindsTheDriverByNameWithoutAFile) {
  DriverObject* device = nullptr;
  ASSERT_EQ(r3d_driver_find_loaded(&device, "soft_f"), R3D_OK);
  EXPECT_STREQ(r3d_obj_identifier(device), "soft_f");
  EXPECT_STREQ(r3d_obj_identifier(g_r3d_geometry_service), "geometry_soft_f");
  EXPECT_EQ(r3d_obj_class_tag(g_r3d_geometry_service), uint32_t(R3D_TAG_CLASS_GEOMETRY_SERVICE));
  EXPECT_STREQ(r3d_obj_identifier(g_r3d_aux_service), "aux_soft_f");
  EXPECT_STREQ(r3d_obj_identifier(g_r3d_primitive_service), "primitive_soft_f");
  EXPECT_EQ(r3d_obj_class_tag(g_r3d_primitive_service), uint32_t(R3D_TAG_CLASS_PRIMITIVE_SERVICE));
  // The renderer answers its service, whose children are the services found.
  intptr_t service = 0;
  ASSERT_EQ(g_r3d_renderer->methods->query(g_r3d_renderer, &service, R3D_TAG_SERVICE), R3D_OK);
  auto* rs = r3d_tv_ptr<DriverObject>(service);
  EXPECT_STREQ(r3d_obj_identifier(rs), "renderer_soft_f");
  EXPECT_EQ(r3d_obj_class_tag(rs), uint32_t(R3D_TAG_CLASS_RENDERER_SERVICE));
  // The default and fixed-point names load too, each a device of its own.
  for (const char* name : {"soft", "soft_x"}) {
    DriverObject* d = nullptr;
    ASSERT_EQ(r3d_driver_find(&d, name, nullptr), R3D_OK) << name;
    EXPECT_STREQ(r3d_obj_identifier(d), name);
  }
  DriverObject* x = nullptr;
  EXPECT_EQ(r3d_driver_service_find(&x, R3D_TAG_CLASS_RENDERER_SERVICE, "renderer_*_x", nullptr), R3D_OK);
}

TEST_F(SoftTest, RegistrationSurvivesALibraryRestart) {
  r3d_renderer_end();
  ASSERT_EQ(r3d_lib_end(), R3D_OK);
  ASSERT_EQ(r3d_lib_begin(), R3D_OK);
  // The core's end took the images out: nothing is found until the driver registers again.
  EXPECT_NE(r3d_renderer_begin(nullptr, nullptr), R3D_OK);
  if (r3d_renderer_current()) r3d_renderer_end();
  soft_driver_register();
  soft_driver_register();  // twice is harmless
  ASSERT_EQ(r3d_renderer_begin(nullptr, nullptr), R3D_OK);
  colour = depth = nullptr;  // freed with the first run's pixel module
}

TEST_F(SoftTest, OutputServiceMakesAMemoryScreen) {
  PixelBuffer* screen = nullptr;
  ASSERT_EQ(r3d_dev_begin(&screen, "soft_f", R3D_TAG_WIDTH, 80, R3D_TAG_HEIGHT, 60, R3D_TAG_PIXEL_BITS, 8), R3D_OK);
  ASSERT_TRUE(screen);
  EXPECT_EQ(r3d_screen_current(), screen);
  EXPECT_EQ(screen->width, 80);
  EXPECT_EQ(screen->height, 60);
  EXPECT_EQ(screen->type, R3D_PIXEL_INDEX8);
  // A matching 16-bit depth buffer of the same size for the z-buffer scenes.
  PixelBuffer* z = r3d_pix_match(screen, 1);
  ASSERT_TRUE(z);
  EXPECT_EQ(z->type, R3D_PIXEL_DEPTH16);
  EXPECT_EQ(z->width, 80);
  r3d_pix_free(z);
  r3d_screen_end();
  // Sizes that make no sense are refused.
  PixelBuffer* bad = nullptr;
  EXPECT_NE(r3d_dev_begin(&bad, "soft_f", R3D_TAG_WIDTH, 0, R3D_TAG_HEIGHT, 60), R3D_OK);
  EXPECT_EQ(bad, nullptr);
}

TEST_F(SoftTest, RendererWorksWithoutDestinationAndTakesOneWhenGiven) {
  // The fixture's renderer was made without destination; this one gets the colour buffer.
  intptr_t service = 0;
  g_r3d_renderer->methods->query(g_r3d_renderer, &service, R3D_TAG_SERVICE);
  auto* rs = r3d_tv_ptr<DriverObject>(service);
  const TagValue list[] = {{R3D_TAG_DESTINATION, r3d_tv_from_ptr(colour)}, {0, 0}};
  DriverObject* r = nullptr;
  ASSERT_EQ(reinterpret_cast<const RendererServiceMethods*>(rs->methods)->create(rs, &r, list), R3D_OK);
  intptr_t v = 0;
  ASSERT_EQ(rm()->part_query(r, R3D_TAG_PART_OUTPUT, 0, &v, nullptr, 0, R3D_TAG_COLOUR_BUFFER), R3D_OK);
  EXPECT_EQ(v, r3d_tv_from_ptr(colour));
  r3d_obj_free(r);
}

TEST_F(SoftTest, ViewCommitInvertsTheCameraAndNodeTransformsConcatenate) {
  // Camera-to-world: turned a quarter about y and moved; rigid, so inverted by transposition.
  Mat3x4 c2w;
  r3d_m34_rotate_y(&c2w, 0x4000);
  r3d_m34_post_translate(&c2w, 1.0f, 2.0f, 3.0f);
  rm()->part_set(g_r3d_renderer, R3D_TAG_PART_MATRICES, 0, R3D_TAG_MODEL_TO_VIEW, r3d_tv_from_ptr(&c2w));
  rm()->part_set(g_r3d_renderer, R3D_TAG_PART_MATRICES, 0, R3D_TAG_MATRIX_KIND, R3D_TAG_MATRIX_RIGID);
  ASSERT_EQ(rm()->view_commit(g_r3d_renderer), R3D_OK);
  Mat3x4 w2v;
  r3d_m34_inverse(&w2v, &c2w);
  EXPECT_TRUE(near_matrix(query_model_to_view(), w2v));

  // A general camera matrix (scaled) takes the general inverse.
  Mat3x4 scaled;
  r3d_m34_scale(&scaled, 2.0f, 2.0f, 2.0f);
  r3d_m34_post_translate(&scaled, 0.0f, 0.0f, 5.0f);
  rm()->part_set(g_r3d_renderer, R3D_TAG_PART_MATRICES, 0, R3D_TAG_MODEL_TO_VIEW, r3d_tv_from_ptr(&scaled));
  rm()->part_set(g_r3d_renderer, R3D_TAG_PART_MATRICES, 0, R3D_TAG_MATRIX_KIND, 1);
  ASSERT_EQ(rm()->view_commit(g_r3d_renderer), R3D_OK);
  r3d_m34_inverse(&w2v, &scaled);
  EXPECT_TRUE(near_matrix(query_model_to_view(), w2v));

  // Node transforms pushed to any depth: each one acts first (MV' = T x MV), pops undo.
  Mat3x4 t;
  r3d_m34_translate(&t, 1.0f, 0.0f, 0.0f);
  Mat3x4 expected = w2v;
  for (int i = 0; i < 100; i++) {
    ASSERT_EQ(rm()->state_push(g_r3d_renderer, 2), R3D_OK);
    rm()->model_to_view(g_r3d_renderer, &t);
    r3d_m34_mul(&expected, &t, &expected);
  }
  EXPECT_TRUE(near_matrix(query_model_to_view(), expected, 1e-3f));
  for (int i = 0; i < 100; i++) ASSERT_EQ(rm()->state_pop(g_r3d_renderer, 2), R3D_OK);
  EXPECT_TRUE(near_matrix(query_model_to_view(), w2v));
  // A pop too many is refused with a warning and changes nothing.
  EXPECT_EQ(rm()->state_pop(g_r3d_renderer, 2), R3D_ERR_NOT_FOUND);
  EXPECT_FALSE(r3d_test::warnings().empty());
  EXPECT_TRUE(near_matrix(query_model_to_view(), w2v));

  // Matrices come back through the caller's buffer only when it is big enough.
  Mat4x4 p;
  intptr_t v = 0;
  EXPECT_EQ(rm()->part_query(g_r3d_renderer, R3D_TAG_PART_MATRICES, 0, &v, &p, sizeof p, R3D_TAG_VIEW_TO_SCREEN),
            R3D_OK);
  EXPECT_EQ(std::memcmp(&p, &projection, sizeof p), 0);
  EXPECT_EQ(rm()->part_query(g_r3d_renderer, R3D_TAG_PART_MATRICES, 0, &v, &p, 32, R3D_TAG_VIEW_TO_SCREEN),
            R3D_ERR_BUFFER_SMALL);
}

TEST_F(SoftTest, MaterialPartsGoThroughPreparedStatesAndThePushPopStack) {
  Material* m = material_of(0x1000 | 0x4 | 1, 64, 15);  // double sided, smooth
  ASSERT_TRUE(m->prepared);
  // The material update left the renderer's own material at its defaults (push/pop)...
  intptr_t v = 0;
  rm()->part_query(g_r3d_renderer, R3D_TAG_PART_SURFACE, 0, &v, nullptr, 0, R3D_TAG_INDEX_BASE);
  EXPECT_EQ(v, 10);
  rm()->part_query(g_r3d_renderer, R3D_TAG_PART_FACES, 0, &v, nullptr, 0, R3D_TAG_MODE);
  EXPECT_EQ(v, R3D_TAG_CULL_BACK);
  // ...and restoring the prepared state brings the material's parts in.
  ASSERT_EQ(rm()->state_restore(g_r3d_renderer, m->prepared, R3D_STATE_MATERIAL), R3D_OK);
  rm()->part_query(g_r3d_renderer, R3D_TAG_PART_SURFACE, 0, &v, nullptr, 0, R3D_TAG_INDEX_BASE);
  EXPECT_EQ(v, 64);
  rm()->part_query(g_r3d_renderer, R3D_TAG_PART_SURFACE, 0, &v, nullptr, 0, R3D_TAG_INDEX_RANGE);
  EXPECT_EQ(v, 15);
  rm()->part_query(g_r3d_renderer, R3D_TAG_PART_SURFACE, 0, &v, nullptr, 0, R3D_TAG_SURFACE_SMOOTH);
  EXPECT_EQ(v, 1);
  rm()->part_query(g_r3d_renderer, R3D_TAG_PART_FACES, 0, &v, nullptr, 0, R3D_TAG_MODE);
  EXPECT_EQ(v, R3D_TAG_CULL_NONE);
  // The default state of the material mask puts them back; other parts stay.
  rm()->state_default(g_r3d_renderer, R3D_STATE_MATERIAL);
  rm()->part_query(g_r3d_renderer, R3D_TAG_PART_SURFACE, 0, &v, nullptr, 0, R3D_TAG_INDEX_BASE);
  EXPECT_EQ(v, 10);
  rm()->part_query(g_r3d_renderer, R3D_TAG_PART_OUTPUT, 0, &v, nullptr, 0, R3D_TAG_COLOUR_BUFFER);
  EXPECT_EQ(v, r3d_tv_from_ptr(colour));
  // Objects that are not this renderer's states are refused.
  EXPECT_EQ(rm()->state_restore(g_r3d_renderer, g_r3d_aux_service, R3D_STATE_MATERIAL), R3D_ERR_NOT_FOUND);
}

TEST_F(SoftTest, PreparedPixelBuffersFollowTheBufferLive) {
  PixelBuffer* map = r3d_pix_allocate(R3D_PIXEL_INDEX8, 8, 8, nullptr, 0);
  r3d_map_add(map);
  ASSERT_TRUE(map->stored_buffer);
  Material* m = r3d_mtl_allocate("mapped");
  m->colour_map = map;
  r3d_mtl_add(m);
  rm()->state_restore(g_r3d_renderer, m->prepared, R3D_STATE_MATERIAL);
  intptr_t v = 0;
  rm()->part_query(g_r3d_renderer, R3D_TAG_PART_SURFACE, 0, &v, nullptr, 0, R3D_TAG_COLOUR_MAP);
  EXPECT_EQ(v, r3d_tv_from_ptr(map->stored_buffer));
  // A refresh keeps the same object (it holds the buffer, whose pixels are read when drawn).
  void* stored = map->stored_buffer;
  EXPECT_EQ(r3d_map_update(map, R3D_PIX_UPD_DYNAMIC), R3D_OK);
  EXPECT_EQ(map->stored_buffer, stored);
  r3d_map_remove(map);
  EXPECT_EQ(map->stored_buffer, nullptr);
}

TEST_F(SoftTest, GeometryBuffersKeepTheLibraryGeometry) {
  const Tri t = {{-1, -1, 0}, {1, -1, 0}, {0, 1, 0}};
  Model* model = r3d_model_allocate("stored", 3, 1);
  std::memcpy(model->vertices[0].position, t.a, 12);
  std::memcpy(model->vertices[1].position, t.b, 12);
  std::memcpy(model->vertices[2].position, t.c, 12);
  model->faces[0] = Face{0, 1, 2, 0, nullptr, 0, 0, 0, 0, 0, {0, 0, 0}, 0};
  model->flags |= R3D_MODEL_STORED_BUFFER;
  r3d_model_add(model);
  ASSERT_TRUE(model->stored_buffer);
  ASSERT_TRUE(model->geometry) << "tag 109 = 1 keeps the geometry";
  const auto* methods = reinterpret_cast<const PreparedModelMethods*>(model->stored_buffer->methods);
  ASSERT_EQ(methods->render(model->stored_buffer, g_r3d_renderer, nullptr), R3D_OK);
  EXPECT_GT(count_drawn(colour), 0);
}

// The bounds test against the outcodes of the library's projection: a box wholly inside
// has every corner inside, a box wholly outside has every corner beyond one plane.
TEST_F(SoftTest, BoundsTestIsConservativeWithTheOutcodes) {
  struct Case {
    Bounds box;
    uint32_t code;
  };
  const Case cases[] = {
      {{{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}}, R3D_TAG_ON_SCREEN},
      {{{-50, -50, -0.5f}, {50, 50, 0.5f}}, SOFT_BOUNDS_PARTIAL},         // wider than the view
      {{{10, -0.5f, -0.5f}, {11, 0.5f, 0.5f}}, R3D_TAG_OFF_SCREEN},       // right
      {{{-11, -0.5f, -0.5f}, {-10, 0.5f, 0.5f}}, R3D_TAG_OFF_SCREEN},     // left
      {{{-0.5f, 10, -0.5f}, {0.5f, 11, 0.5f}}, R3D_TAG_OFF_SCREEN},       // top
      {{{-0.5f, -11, -0.5f}, {0.5f, -10, 0.5f}}, R3D_TAG_OFF_SCREEN},     // bottom
      {{{-0.5f, -0.5f, 2.5f}, {0.5f, 0.5f, 5}}, R3D_TAG_OFF_SCREEN},      // nearer than hither
      {{{-0.5f, -0.5f, 1.5f}, {0.5f, 0.5f, 2.5f}}, SOFT_BOUNDS_PARTIAL},  // across hither
      {{{-0.5f, -0.5f, -300}, {0.5f, 0.5f, -200}}, R3D_TAG_OFF_SCREEN},   // beyond yon
  };
  r3d_proj_screen_mapping_set(colour);
  for (const Case& c : cases) {
    uint32_t code = 12345;
    ASSERT_EQ(rm()->bounds_test(g_r3d_renderer, &code, &c.box), R3D_OK);
    EXPECT_EQ(code, c.code) << c.box.min[0] << "," << c.box.min[1] << "," << c.box.min[2];
    // The same box through the library's projection.
    g_r3d_proj_cache_valid = 0;
    uint32_t all = ~0u, any = 0;
    for (int i = 0; i < 8; i++) {
      const float p[3] = {(i & 4) ? c.box.max[0] : c.box.min[0], (i & 2) ? c.box.max[1] : c.box.min[1],
                          (i & 1) ? c.box.max[2] : c.box.min[2]};
      float out[3];
      const uint32_t oc = r3d_proj_point_to_screen(out, p) & 0xFFFu;
      all &= oc, any |= oc;
    }
    if (code == R3D_TAG_ON_SCREEN) {
      EXPECT_EQ(any, 0u);
    }
    if (code == R3D_TAG_OFF_SCREEN) {
      EXPECT_NE(all, 0u);
    }
  }
  // A user clip plane (keep x >= 0 in clip space) takes part in the test.
  const float plane[4] = {1, 0, 0, 0};
  const TagValue on[] = {{R3D_TAG_MODE, R3D_TAG_CLIP_ON}, {R3D_TAG_CLIP_PLANE, r3d_tv_from_ptr(plane)}, {0, 0}};
  rm()->part_set_list(g_r3d_renderer, R3D_TAG_PART_CLIP_PLANES, 0, on);
  const Bounds left = {{-1.0f, -0.5f, -0.5f}, {-0.5f, 0.5f, 0.5f}};
  uint32_t code = 0;
  rm()->bounds_test(g_r3d_renderer, &code, &left);
  EXPECT_EQ(code, uint32_t(R3D_TAG_OFF_SCREEN));
  // Through the library's own check too.
  const Bounds inside = {{0.1f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}};
  EXPECT_EQ(r3d_bounds_onscreen_check(&inside), uint32_t(R3D_TAG_ON_SCREEN));
}

TEST_F(SoftTest, DrawnRectangleMatchesThePixelsAndResetsWithMask32) {
  const Model* model = model_of({{{-0.5f, -0.4f, 0}, {0.6f, -0.4f, 0}, {0.1f, 0.7f, 0}}});
  rm()->state_default(g_r3d_renderer, 32);
  ASSERT_EQ(draw(model), R3D_OK);
  int x0 = W, y0 = H, x1 = -1, y1 = -1;
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++)
      if (colour_at(colour, x, y))
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
  ASSERT_LE(x0, x1);
  // The library asks for both corners at once, 16 bytes.
  float values[4] = {};
  TagValue list[] = {{R3D_TAG_RECT_MIN, 0}, {R3D_TAG_RECT_MAX, 0}, {0, 0}};
  int32_t n = 0;
  ASSERT_EQ(rm()->part_query_list(g_r3d_renderer, R3D_TAG_PART_SCREEN_RECT, 0, list, values, sizeof values, &n),
            R3D_OK);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(list[0].value, r3d_tv_from_ptr(&values[0]));
  EXPECT_EQ(list[1].value, r3d_tv_from_ptr(&values[2]));
  EXPECT_EQ(values[0], float(x0));
  EXPECT_EQ(values[1], float(y0));
  EXPECT_EQ(values[2], float(x1));
  EXPECT_EQ(values[3], float(y1));
  // A second draw widens it; the reset empties it (minimum above maximum).
  Mat3x4 moved;
  r3d_m34_translate(&moved, -1.0f, 0.0f, 0.0f);
  draw(model, &moved);
  rm()->part_query_list(g_r3d_renderer, R3D_TAG_PART_SCREEN_RECT, 0, list, values, sizeof values, &n);
  EXPECT_LT(values[0], float(x0));
  rm()->state_default(g_r3d_renderer, 32);
  rm()->part_query_list(g_r3d_renderer, R3D_TAG_PART_SCREEN_RECT, 0, list, values, sizeof values, &n);
  EXPECT_GT(values[0], values[2]);
  EXPECT_GT(values[1], values[3]);
}

// Frames of the same fills and drawing: the fills after each frame leave the whole colour
// buffer 0 and the whole depth buffer far again, wherever the frames before drew (the
// fills rewrite only what the drawing reported), faces, edges and points alike.
TEST_F(SoftTest, FillsAfterDrawingLeaveTheBuffersClear) {
  const Model* model = model_of({facing(0.0f, 0.0f, 0.0f, 0.4f)});
  const float places[][2] = {{0.0f, 0.0f}, {-0.9f, 0.5f}, {0.8f, -1.2f}, {2.0f, 0.0f}, {0.3f, 0.2f}};
  const uint32_t primitives[] = {R3D_TAG_FACES, R3D_TAG_EDGES, R3D_TAG_POINT};
  int frame = 0;
  for (uint32_t primitive : primitives)
    for (const auto& at : places) {
      Mat3x4 moved;
      r3d_m34_translate(&moved, at[0], at[1], 0.0f);
      ASSERT_EQ(draw(model, &moved, primitive), R3D_OK);
      if (primitive == R3D_TAG_FACES && at[0] == 0.0f) {
        EXPECT_NE(depth_at(depth, W / 2, H / 2), 0xFFFF);
        EXPECT_NE(count_drawn(colour), 0);
      }
      clear();
      for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
          ASSERT_EQ(depth_at(depth, x, y), 0xFFFF) << "frame " << frame << " at " << x << "," << y;
          ASSERT_EQ(colour_at(colour, x, y), 0) << "frame " << frame << " at " << x << "," << y;
        }
      frame++;
    }
}

// Set and query calls on parts and indices that do not exist are refused, not stored.
TEST_F(SoftTest, PartsOutOfRangeAreRefused) {
  EXPECT_EQ(rm()->part_set(g_r3d_renderer, R3D_TAG_PART_LIGHTS, 16, R3D_TAG_MODE, R3D_TAG_POINT), R3D_ERR_NOT_FOUND);
  EXPECT_EQ(rm()->part_set(g_r3d_renderer, R3D_TAG_PART_LIGHTS, -1, R3D_TAG_MODE, R3D_TAG_POINT), R3D_ERR_NOT_FOUND);
  EXPECT_EQ(rm()->part_set(g_r3d_renderer, R3D_TAG_PART_CLIP_PLANES, 6, R3D_TAG_MODE, R3D_TAG_CLIP_ON),
            R3D_ERR_NOT_FOUND);
  EXPECT_EQ(rm()->part_set(g_r3d_renderer, 999, 0, R3D_TAG_MODE, 1), R3D_ERR_NOT_FOUND);
  intptr_t v = 0;
  EXPECT_EQ(rm()->part_query(g_r3d_renderer, R3D_TAG_PART_MATRICES, 0, &v, nullptr, 0, R3D_TAG_KA),
            R3D_ERR_TAG_UNKNOWN);
  EXPECT_EQ(rm()->part_set(g_r3d_renderer, R3D_TAG_PART_MATRICES, 0, R3D_TAG_VIEW_TO_SCREEN, 0), R3D_ERR_NOT_FOUND);
}

// A colour buffer whose pixels a device owns is locked around each drawing call.
TEST_F(SoftTest, DeviceOwnedBuffersAreLockedAroundDrawing) {
  PixelBuffer* screen = r3d_mock::screen_new(nullptr, R3D_PIXEL_INDEX8, W, H, "screen");
  ASSERT_TRUE(screen && (screen->flags & R3D_PIX_DEVICE_OWNED));
  rm()->part_set(g_r3d_renderer, R3D_TAG_PART_OUTPUT, 0, R3D_TAG_COLOUR_BUFFER, r3d_tv_from_ptr(screen));
  const Model* model = model_of({{{-0.5f, -0.4f, 0}, {0.6f, -0.4f, 0}, {0.1f, 0.7f, 0}}});
  r3d_mock::log().clear();
  ASSERT_EQ(draw(model), R3D_OK);
  EXPECT_EQ(r3d_mock::log_text(), "screen.lock 1\nscreen.unlock\n");
  EXPECT_GT(count_drawn(screen), 0);
  r3d_pix_free(screen);
  r3d_mock::reset();
}
