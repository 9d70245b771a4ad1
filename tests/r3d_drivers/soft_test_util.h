// Shared fixture of the software renderer's tests: the library begun with the driver
// registered and a renderer found by name, small colour and depth buffers, models built
// from triangle lists, a camera set on the renderer directly, a capture of the
// rasteriser calls and a CRC32 of buffers.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "r3d/drivers/soft_driver.h"
#include "r3d/scene/r3d_scene.h"
#include "tests/r3d_core/test_r3d_core_util.h"

namespace soft_test {

inline const RendererMethods* rm() { return reinterpret_cast<const RendererMethods*>(g_r3d_renderer->methods); }
inline const GeometryServiceMethods* gm() {
  return reinterpret_cast<const GeometryServiceMethods*>(g_r3d_geometry_service->methods);
}

// CRC32 (the common reflected polynomial 0xEDB88320) of a byte run, continued from crc.
inline uint32_t crc32(const void* data, size_t size, uint32_t crc = 0) {
  const auto* p = static_cast<const uint8_t*>(data);
  crc = ~crc;
  for (size_t i = 0; i < size; i++) {
    crc ^= p[i];
    for (int k = 0; k < 8; k++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}
// The CRC32 of a buffer's area, row by row.
inline uint32_t crc_of(const PixelBuffer* b, uint32_t crc = 0) {
  const uint32_t bpp = r3d_pix_type_bytes(b->type);
  for (uint32_t y = 0; y < b->height; y++)
    crc = crc32(b->pixels + intptr_t(b->base_y + y) * b->row_bytes + b->base_x * bpp, size_t(b->width) * bpp, crc);
  return crc;
}

inline uint8_t colour_at(const PixelBuffer* b, int x, int y) {
  return b->pixels[intptr_t(b->base_y + y) * b->row_bytes + b->base_x + x];
}
inline uint16_t depth_at(const PixelBuffer* b, int x, int y) {
  uint16_t v;
  std::memcpy(&v, b->pixels + intptr_t(b->base_y + y) * b->row_bytes + (b->base_x + x) * 2, 2);
  return v;
}
inline int count_drawn(const PixelBuffer* b) {
  int n = 0;
  for (int y = 0; y < b->height; y++)
    for (int x = 0; x < b->width; x++) n += colour_at(b, x, y) != 0;
  return n;
}

// A triangle of a model under construction: three corners, counter-clockwise seen from
// the side its normal points to.
struct Tri {
  float a[3], b[3], c[3];
};

// A triangle facing the camera (+z), centred on (cx, cy) at depth z.
inline Tri facing(float cx, float cy, float z, float size = 1.0f) {
  return {{cx - size, cy - size, z}, {cx + size, cy - size, z}, {cx, cy + size, z}};
}
inline Tri reversed(const Tri& t) {
  return {{t.a[0], t.a[1], t.a[2]}, {t.c[0], t.c[1], t.c[2]}, {t.b[0], t.b[1], t.b[2]}};
}

// The fixture frames, seen from a camera at (0, 0, 3) looking along -z (60 degrees, 4:3,
// hither 1, yon 100), which sees x and y within about +-1.15 and +-1.73 at the origin:
// one triangle across each plane of the view (drawn double sided, unlit), and two
// overlapping triangles. Their frames (colour then depth CRC32) are the same drawn
// directly through the renderer or through the library's scene render.
struct ClipCase {
  const char* plane;
  Tri across;  // crosses the plane
  Tri beyond;  // wholly outside it
  uint32_t golden;
};
inline const std::vector<ClipCase>& clip_cases() {
  static const std::vector<ClipCase> cases = {
      {"left", {{-5, -0.5f, 0}, {0, -0.5f, 0}, {-1, 0.8f, 0}}, facing(-8, 0, 0), 0x90E48E1E},
      {"right", {{0, -0.5f, 0}, {5, -0.5f, 0}, {1, 0.8f, 0}}, facing(8, 0, 0), 0xB78DA0B1},
      {"top", {{-0.5f, 0, 0}, {0.5f, 0, 0}, {0, 5, 0}}, facing(0, 8, 0), 0xE9A6E90D},
      {"bottom", {{-0.5f, -5, 0}, {0.5f, -5, 0}, {0, 0.5f, 0}}, facing(0, -8, 0), 0x7B3D74C6},
      {"near", {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0, 0, 5}}, facing(0, 0, 2.5f), 0xE10BB2A1},
      {"far", {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0, 0, -300}}, facing(0, 0, -200), 0x7435A2DE},
  };
  return cases;
}
// The overlapping pair: the nearer on ramp 100 + 0..10, the farther on 50 + 0..10.
inline Tri overlap_near() { return facing(-0.2f, 0, 0.5f); }
inline Tri overlap_far() { return facing(0.2f, 0, -0.5f); }
constexpr uint32_t OVERLAP_GOLDEN = 0xA5F68B98;

// What the rasteriser was handed.
struct Captured {
  char kind;  // 't' triangle, 'l' line, 'p' point
  SoftSurface surface;
  SoftVertex v[3];
};
inline std::vector<Captured>& captured() {
  static std::vector<Captured> c;
  return c;
}
inline void cap_triangle(SoftTarget*, const SoftSurface* s, const SoftVertex* a, const SoftVertex* b,
                         const SoftVertex* c) {
  captured().push_back({'t', *s, {*a, *b, *c}});
}
// A prepared triangle is captured as the plain one it draws as.
inline void cap_prepared(const SoftRasterDraw* d, const SoftRasterVertex* a, const SoftRasterVertex* b,
                         const SoftRasterVertex* c) {
  cap_triangle(d->target, d->surface, &a->v, &b->v, &c->v);
}
inline void cap_line(SoftTarget*, const SoftSurface* s, const SoftVertex* a, const SoftVertex* b) {
  captured().push_back({'l', *s, {*a, *b, {}}});
}
inline void cap_point(SoftTarget*, const SoftSurface* s, const SoftVertex* p) {
  captured().push_back({'p', *s, {*p, {}, {}}});
}

class SoftTest : public ::testing::Test {
 protected:
  static constexpr int W = 64, H = 48;
  PixelBuffer* colour = nullptr;
  PixelBuffer* depth = nullptr;
  Mat4x4 projection{};

  void SetUp() override {
    r3d_test::warnings().clear();
    r3d_test::sources() = r3d_test::Sources{};
    r3d_host_ops_set(&r3d_test::g_test_host);
    r3d_err_handler_set(&r3d_test::g_test_handler);
    ASSERT_EQ(r3d_lib_begin(), R3D_OK);
    soft_driver_register();
    ASSERT_EQ(r3d_renderer_begin(nullptr, nullptr), R3D_OK);
    colour = r3d_pix_allocate(R3D_PIXEL_INDEX8, W, H, nullptr, 0);
    depth = r3d_pix_allocate(R3D_PIXEL_DEPTH16, W, H, nullptr, 0);
    ASSERT_TRUE(colour && depth);
    clear();
    rm()->part_set(g_r3d_renderer, R3D_TAG_PART_OUTPUT, 0, R3D_TAG_COLOUR_BUFFER, r3d_tv_from_ptr(colour));
    rm()->part_set(g_r3d_renderer, R3D_TAG_PART_OUTPUT, 0, R3D_TAG_DEPTH_BUFFER, r3d_tv_from_ptr(depth));
    camera_at(3.0f);
  }
  void TearDown() override {
    g_soft_raster = g_soft_raster_default;
    captured().clear();
    if (g_r3d_mod3d_begun && r3d_renderer_current()) r3d_renderer_end();
    if (g_r3d_core_begun) r3d_lib_end();
    if (g_r3d_res_begun) r3d_res_end();
    r3d_host_ops_set(nullptr);
  }

  void clear() {
    r3d_pix_fill(colour, 0);
    r3d_pix_fill(depth, 0xFFFF);
  }
  void capture() {
    captured().clear();
    g_soft_raster = {cap_triangle, cap_line, cap_point, soft_raster_begin, cap_prepared};
  }

  // A perspective camera at (0, 0, z) looking along -z (60 degrees, hither 1, yon 100, or
  // the given planes), committed; the model-to-view matrix is then world-to-view.
  void camera_at(float z, float hither = 1.0f, float yon = 100.0f) {
    r3d_m4_perspective(&projection, uint16_t(65536 / 6), float(W) / float(H), -hither, -yon);
    rm()->part_set(g_r3d_renderer, R3D_TAG_PART_MATRICES, 0, R3D_TAG_VIEW_TO_SCREEN, r3d_tv_from_ptr(&projection));
    rm()->part_set(g_r3d_renderer, R3D_TAG_PART_MATRICES, 0, R3D_TAG_CAMERA_KIND, R3D_TAG_CAMERA_PERSPECTIVE);
    Mat3x4 camera_to_world;
    r3d_m34_translate(&camera_to_world, 0.0f, 0.0f, z);
    rm()->part_set(g_r3d_renderer, R3D_TAG_PART_MATRICES, 0, R3D_TAG_MODEL_TO_VIEW, r3d_tv_from_ptr(&camera_to_world));
    rm()->part_set(g_r3d_renderer, R3D_TAG_PART_MATRICES, 0, R3D_TAG_MATRIX_KIND, R3D_TAG_MATRIX_RIGID);
    ASSERT_EQ(rm()->view_commit(g_r3d_renderer), R3D_OK);
  }

  // A directional light at index i whose node z axis is the direction given (towards the light).
  void light_directional(int i, float x, float y, float z) {
    const float dir[3] = {x, y, z};
    const TagValue list[] = {{R3D_TAG_COLOUR, 0xFFFFFF},
                             {R3D_TAG_ATTEN_CONSTANT, r3d_tv_from_float(1.0f)},
                             {R3D_TAG_ATTEN_LINEAR, r3d_tv_from_float(0.0f)},
                             {R3D_TAG_ATTEN_QUADRATIC, r3d_tv_from_float(0.0f)},
                             {R3D_TAG_MODE, R3D_TAG_LIGHT_DIRECTIONAL},
                             {R3D_TAG_LIGHT_DIRECTION, r3d_tv_from_ptr(dir)},
                             {0, 0}};
    ASSERT_EQ(rm()->part_set_list(g_r3d_renderer, R3D_TAG_PART_LIGHTS, i, list), R3D_OK);
  }

  // A model of the triangles with the material (null: none), added to the registry (so
  // prepared for the renderer).
  Model* model_of(const std::vector<Tri>& tris, Material* material = nullptr, const char* name = "test") {
    Model* m = r3d_model_allocate(name, uint32_t(tris.size() * 3), uint32_t(tris.size()));
    EXPECT_TRUE(m);
    for (size_t i = 0; i < tris.size(); i++) {
      const float* corners[3] = {tris[i].a, tris[i].b, tris[i].c};
      for (int k = 0; k < 3; k++) std::memcpy(m->vertices[i * 3 + k].position, corners[k], 12);
      Face& f = m->faces[i];
      f.a = uint16_t(i * 3), f.b = uint16_t(i * 3 + 1), f.c = uint16_t(i * 3 + 2);
      f.smoothing = 0;
      f.material = material;
    }
    r3d_model_add(m);
    EXPECT_TRUE(m->geometry);
    return m;
  }
  Material* material_of(uint32_t flags = 1, uint8_t base = 10, uint8_t range = 31) {
    Material* m = r3d_mtl_allocate("test material");
    m->flags = flags;
    m->index_base = base, m->index_range = range;
    r3d_mtl_add(m);
    return m;
  }

  // Draws the model under the node transform (null: none) through the geometry service.
  int32_t draw(const Model* model, const Mat3x4* node = nullptr, uint32_t primitive = R3D_TAG_FACES,
               bool on_screen = false) {
    if (node) {
      rm()->state_push(g_r3d_renderer, 2);
      rm()->model_to_view(g_r3d_renderer, node);
    }
    const auto render = on_screen ? gm()->render_on_screen : gm()->render;
    const int32_t r = render(g_r3d_geometry_service, g_r3d_renderer, model->geometry, nullptr, primitive);
    if (node) rm()->state_pop(g_r3d_renderer, 2);
    return r;
  }
};

}  // namespace soft_test
