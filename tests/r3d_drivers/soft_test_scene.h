// Scenes drawn through the library's scene render for the software renderer's tests: a
// world with a perspective camera at (0, 0, 3), squares with map coordinates, maps and
// tables registered with the library, and the pixel under a world point.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "tests/r3d_drivers/soft_test_png.h"

namespace soft_test {

constexpr int MAP = 8;  // the test map: 8 x 8 texels, texel (x, y) = 64 + x + 8 y
inline uint8_t texel_of(int x, int y) { return uint8_t(64 + x + MAP * y); }

inline void expect_golden(uint32_t actual, uint32_t golden, const char* name) {
  if (std::getenv("STARWAKE_UPDATE_GOLDEN")) std::printf("golden %s = 0x%08X\n", name, unsigned(actual));
  EXPECT_EQ(actual, golden) << name << ": 0x" << std::hex << actual;
}

inline uint16_t rgb15(uint32_t rgb) {
  return uint16_t((((rgb >> 16) & 0xFF) >> 3) << 10 | (((rgb >> 8) & 0xFF) >> 3) << 5 | ((rgb & 0xFF) >> 3));
}

class SceneFixture : public SoftTest {
 protected:
  SceneNode* world = nullptr;
  SceneNode* camera = nullptr;
  int models = 0;

  void SetUp() override {
    SoftTest::SetUp();
    world = r3d_node_allocate(R3D_NODE_GROUP, nullptr);
    world->transform.kind = R3D_XFORM_IDENTITY;
    camera = r3d_node_allocate(R3D_NODE_CAMERA, nullptr);
    auto* c = cam();
    c->type = R3D_CAMERA_PERSPECTIVE;
    c->fov = uint16_t(65536 / 6);
    c->hither = 1.0f, c->yon = 100.0f, c->aspect = float(W) / float(H);
    camera->transform.kind = R3D_XFORM_LP_MATRIX;
    r3d_m34_translate(&camera->transform.data.matrix, 0.0f, 0.0f, 3.0f);
    r3d_node_add(world, camera);
  }
  Camera* cam() { return static_cast<Camera*>(camera->type_data); }
  // A parallel camera seeing y within +-half (x by the aspect).
  void parallel(float half) {
    cam()->type = R3D_CAMERA_PARALLEL;
    cam()->height = half, cam()->width = half * float(W) / float(H);
  }

  // An 8-bit map (texels by texel_of) registered, so prepared for the renderer.
  PixelBuffer* map8(int w = MAP, int h = MAP, const char* name = "map") {
    PixelBuffer* b = r3d_pix_allocate(R3D_PIXEL_INDEX8, uint32_t(w), uint32_t(h), nullptr, 0);
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) b->pixels[y * b->row_bytes + x] = texel_of(x % MAP, y % MAP);
    b->identifier = r3d_res_strdup(b, name);
    r3d_map_add(b);
    return b;
  }
  // A table of 256 columns and the rows, entry (row, column) = fn(row, column).
  template <typename Fn>
  PixelBuffer* table(int rows, Fn fn, const char* name) {
    PixelBuffer* b = r3d_pix_allocate(R3D_PIXEL_INDEX8, 256, uint32_t(rows), nullptr, 0);
    for (int r = 0; r < rows; r++)
      for (int c = 0; c < 256; c++) b->pixels[r * b->row_bytes + c] = uint8_t(fn(r, c));
    b->identifier = r3d_res_strdup(b, name);
    r3d_table_add(b);
    return b;
  }
  // A material: flags (0x2 unlit by default), an optional colour map; registered.
  Material* material(uint32_t flags, PixelBuffer* map = nullptr) {
    Material* m = r3d_mtl_allocate("surface");
    m->flags = flags;
    m->colour_map = map;
    return m;
  }
  Material* add_material(Material* m) {
    r3d_mtl_add(m);
    return m;
  }
  // A square of side 2 (corners +-size) facing +z at depth z, u across and v down the map once.
  SceneNode* square(Material* m, float size = 1.0f, float z = 0.0f, const Mat3x4* transform = nullptr) {
    Model* model = r3d_model_allocate("square", 4, 2);
    const float xy[4][2] = {{-size, size}, {size, size}, {size, -size}, {-size, -size}};
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; i++) {
      Vertex& v = model->vertices[i];
      v.position[0] = xy[i][0], v.position[1] = xy[i][1], v.position[2] = z;
      v.u = uv[i][0], v.v = uv[i][1];
    }
    model->faces[0] = Face{0, 2, 1, 0, m, 0, 0, 0, 0, 0, {0, 0, 0}, 0};
    model->faces[1] = Face{0, 3, 2, 0, m, 0, 0, 0, 0, 0, {0, 0, 0}, 0};
    r3d_model_add(model);
    return node_of(model, transform);
  }
  SceneNode* node_of(Model* model, const Mat3x4* transform) {
    SceneNode* n = r3d_node_allocate(R3D_NODE_MODEL, nullptr);
    n->model = model;
    n->transform.kind = transform ? R3D_XFORM_LP_MATRIX : R3D_XFORM_IDENTITY;
    if (transform) n->transform.data.matrix = *transform;
    r3d_node_add(world, n);
    return n;
  }
  uint32_t frame(const char* name = nullptr) {
    clear();
    r3d_dbuf_scene_render(world, camera, colour, depth);
    if (name) dump_frame(colour, name);
    return crc_of(colour);
  }
  // The pixel under a world point.
  void screen_of(const float p[3], int* x, int* y) {
    r3d_proj_screen_mapping_set(colour);
    Mat4x4 m;
    r3d_node_to_screen_matrix(&m, world, camera);
    float c[4];
    r3d_m4_apply_point(c, p, &m);
    *x = int(std::floor(g_r3d_screen_scale_x / c[3] * c[0] + g_r3d_screen_centre_x));
    *y = int(std::floor(g_r3d_screen_scale_y / c[3] * c[1] + g_r3d_screen_centre_y));
  }
  void use_screen(PixelBuffer* screen) {
    colour = screen;
    rm()->part_set(g_r3d_renderer, R3D_TAG_PART_OUTPUT, 0, R3D_TAG_COLOUR_BUFFER, r3d_tv_from_ptr(colour));
  }
};

}  // namespace soft_test
