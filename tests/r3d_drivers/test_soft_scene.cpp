// Whole scenes through the library's scene API (r3d_dbuf_scene_render) into the
// software renderer: a lit cube, the directional light's sign, a clip-plane node, the
// bounds callback's rectangle, and golden frames.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "tests/r3d_drivers/soft_test_util.h"

using namespace soft_test;

namespace {

// A unit cube (-1..1) with one smoothing group a side, so every side is flat.
Model* cube(Material* material) {
  Model* m = r3d_model_allocate("cube", 8, 12);
  m->flags |= R3D_MODEL_KEEP_SOURCE;  // prepared again when a test begins a new renderer
  for (int i = 0; i < 8; i++) {
    m->vertices[i].position[0] = (i & 4) ? 1.0f : -1.0f;
    m->vertices[i].position[1] = (i & 2) ? 1.0f : -1.0f;
    m->vertices[i].position[2] = (i & 1) ? 1.0f : -1.0f;
  }
  // Two counter-clockwise triangles a side, seen from outside.
  const uint16_t sides[6][4] = {{4, 6, 7, 5}, {0, 1, 3, 2}, {2, 3, 7, 6}, {0, 4, 5, 1}, {1, 5, 7, 3}, {0, 2, 6, 4}};
  for (int s = 0; s < 6; s++) {
    const uint16_t* q = sides[s];
    m->faces[2 * s] = Face{q[0], q[1], q[2], uint16_t(1u << s), material, 0, 0, 0, 0, 0, {0, 0, 0}, 0};
    m->faces[2 * s + 1] = Face{q[0], q[2], q[3], uint16_t(1u << s), material, 0, 0, 0, 0, 0, {0, 0, 0}, 0};
  }
  r3d_model_add(m);
  return m;
}

// The rotation whose z axis (row 2) is the unit direction d.
void frame_along(Mat3x4* m, const float d[3]) {
  const float up[3] = {0.0f, 1.0f, 0.0f};
  float x[3] = {up[1] * d[2] - up[2] * d[1], up[2] * d[0] - up[0] * d[2], up[0] * d[1] - up[1] * d[0]};
  float len = std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
  if (len < 1e-6f) x[0] = 1, x[1] = 0, x[2] = 0, len = 1;
  for (float& v : x) v /= len;
  const float y[3] = {d[1] * x[2] - d[2] * x[1], d[2] * x[0] - d[0] * x[2], d[0] * x[1] - d[1] * x[0]};
  r3d_m34_identity(m);
  for (int k = 0; k < 3; k++) m->m[0][k] = x[k], m->m[1][k] = y[k], m->m[2][k] = d[k];
}

void expect_golden(uint32_t actual, uint32_t golden, const char* name) {
  if (std::getenv("STARWAKE_UPDATE_GOLDEN")) std::printf("golden %s = 0x%08X\n", name, unsigned(actual));
  EXPECT_EQ(actual, golden) << name << ": 0x" << std::hex << actual;
}

int32_t s_callbacks = 0;
int32_t s_rect[4] = {};
int32_t on_bounds(SceneNode*, Model*, Material*, void*, uint8_t, const Mat4x4*, const int32_t rect[4]) {
  s_callbacks++;
  std::memcpy(s_rect, rect, sizeof s_rect);
  return 0;
}

class SceneTest : public SoftTest {
 protected:
  SceneNode* world = nullptr;
  SceneNode* camera = nullptr;
  SceneNode* light = nullptr;
  SceneNode* object = nullptr;

  void SetUp() override {
    SoftTest::SetUp();
    world = r3d_node_allocate(R3D_NODE_GROUP, nullptr);
    world->transform.kind = R3D_XFORM_IDENTITY;
    camera = r3d_node_allocate(R3D_NODE_CAMERA, nullptr);
    auto* c = static_cast<Camera*>(camera->type_data);
    c->type = R3D_CAMERA_PERSPECTIVE;
    c->fov = uint16_t(65536 / 6);
    c->hither = 1.0f, c->yon = 100.0f, c->aspect = float(W) / float(H);
    camera->transform.kind = R3D_XFORM_LP_MATRIX;
    r3d_m34_translate(&camera->transform.data.matrix, 0.0f, 0.0f, 5.0f);
    r3d_node_add(world, camera);
    light = r3d_node_allocate(R3D_NODE_LIGHT, nullptr);
    auto* l = static_cast<Light*>(light->type_data);
    l->flags = R3D_LIGHT_DIRECTIONAL;
    l->colour = 0xFFFFFF;
    l->attenuation_constant = 1.0f, l->attenuation_linear = 0.0f, l->attenuation_quadratic = 0.0f;
    light->transform.kind = R3D_XFORM_LP_MATRIX;
    light_towards(-0.4f, 0.5f, 0.7681f);
    r3d_node_add(world, light);
    r3d_light_enable(light);
    object = r3d_node_allocate(R3D_NODE_MODEL, nullptr);
    object->model = cube(material_of(1, 10, 31));
    object->transform.kind = R3D_XFORM_LP_MATRIX;
    r3d_m34_rotate_y(&object->transform.data.matrix, 0x1000);
    r3d_m34_post_rotate_x(&object->transform.data.matrix, 0x0C00);
    r3d_node_add(world, object);
  }
  // Puts the light on the side of the unit direction, its z axis towards it.
  void light_towards(float x, float y, float z) {
    const float d[3] = {x, y, z};
    frame_along(&light->transform.data.matrix, d);
  }
  uint32_t frame() {
    clear();
    r3d_dbuf_scene_render(world, camera, colour, depth);
    return crc_of(depth, crc_of(colour));
  }
  // The colour under the centre of the cube's side facing +z in world space... as drawn:
  // the colour at the projected world point.
  uint8_t colour_of_world_point(const float p[3]) {
    r3d_proj_screen_mapping_set(colour);
    Mat4x4 m;
    r3d_node_to_screen_matrix(&m, world, camera);
    float c[4];
    r3d_m4_apply_point(c, p, &m);
    const int x = int(g_r3d_screen_scale_x / c[3] * c[0] + g_r3d_screen_centre_x);
    const int y = int(g_r3d_screen_scale_y / c[3] * c[1] + g_r3d_screen_centre_y);
    return colour_at(colour, x, y);
  }
};

}  // namespace

TEST_F(SceneTest, LitCubeFrame) {
  const uint32_t crc = frame();
  EXPECT_GT(count_drawn(colour), 300);
  expect_golden(crc, 0x4B784A67, "lit cube");
  // Every drawn pixel is on the default ramp (10 + 0..31), and the sides differ.
  int seen[256] = {};
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) seen[colour_at(colour, x, y)]++;
  int shades = 0;
  for (int i = 1; i < 256; i++)
    if (seen[i]) {
      EXPECT_TRUE(i >= 10 && i <= 41) << i;
      shades++;
    }
  EXPECT_GE(shades, 3);
  // Two frames of the same scene are the same.
  EXPECT_EQ(frame(), crc);
}

// A light whose node points at the model (its -z towards it) lights the sides that face
// the light; turned round, those sides fall to the ambient level.
TEST_F(SceneTest, DirectionalLightPointingAtTheModelLightsIt) {
  r3d_m34_identity(&object->transform.data.matrix);  // the +z side faces the camera
  const float front[3] = {0.0f, 0.0f, 1.0f};
  light_towards(0.0f, 0.0f, 1.0f);  // z axis from the cube towards the light, behind the camera
  frame();
  const uint8_t lit = colour_of_world_point(front);
  light_towards(0.0f, 0.0f, -1.0f);
  frame();
  const uint8_t unlit = colour_of_world_point(front);
  // ka 0.1 + kd 0.7 -> 10 + round(0.8 x 31); ka alone -> 10 + round(0.1 x 31).
  EXPECT_EQ(lit, 10 + 25);
  EXPECT_EQ(unlit, 10 + 3);
}

// A clip-plane node keeps the side of its plane that its normal points to.
TEST_F(SceneTest, ClipPlaneNodeCutsTheModel) {
  const uint32_t whole = frame();
  const int drawn = count_drawn(colour);
  SceneNode* plane = r3d_node_allocate(R3D_NODE_CLIP_PLANE, nullptr);
  auto* p = static_cast<ClipPlane*>(plane->type_data);
  p->plane[0] = 1.0f, p->plane[1] = 0.0f, p->plane[2] = 0.0f, p->plane[3] = 0.0f;  // keep world x >= 0
  plane->transform.kind = R3D_XFORM_IDENTITY;
  r3d_node_add(world, plane);
  r3d_clip_plane_enable(plane);
  const uint32_t cut = frame();
  EXPECT_NE(cut, whole);
  const int kept = count_drawn(colour);
  EXPECT_GT(kept, drawn / 4);
  EXPECT_LT(kept, drawn * 3 / 4);
  // The camera sits on x = 0, so the kept half is the right half of the screen.
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W / 2 - 1; x++) ASSERT_EQ(colour_at(colour, x, y), 0) << x << "," << y;
  expect_golden(cut, 0xC0C5930E, "clip plane node");
}

TEST_F(SceneTest, BoundsCallbackGetsTheDrawnRectangle) {
  s_callbacks = 0;
  // Z-buffer rendering begun the game's way: the renderer found by name again.
  r3d_renderer_end();
  r3d_dbuf_begin(0, 0);
  r3d_dbuf_bounds_callback_set(on_bounds);
  frame();
  ASSERT_EQ(s_callbacks, 1);
  int x0 = W, y0 = H, x1 = -1, y1 = -1;
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++)
      if (colour_at(colour, x, y))
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
  EXPECT_EQ(s_rect[0], x0);
  EXPECT_EQ(s_rect[1], y0);
  EXPECT_EQ(s_rect[2], x1);
  EXPECT_EQ(s_rect[3], y1);
  // A model wholly off screen is culled by the bounds test and calls nothing back.
  r3d_m34_post_translate(&object->transform.data.matrix, 20.0f, 0.0f, 0.0f);
  frame();
  EXPECT_EQ(s_callbacks, 1);
  EXPECT_EQ(count_drawn(colour), 0);
}

// Render styles reach the renderer as faces, edges and points.
TEST_F(SceneTest, StylesDrawFacesEdgesAndPoints) {
  struct Case {
    uint8_t style;
    char kind;
    size_t count;
  };
  // Three sides of the cube face the camera: 6 faces and 15 edges (each side its own
  // corners, since no smoothing joins them); points are not culled: 24 corners.
  r3d_m34_identity(&object->transform.data.matrix);
  r3d_m34_rotate_y(&object->transform.data.matrix, 0x1000);
  r3d_m34_post_rotate_x(&object->transform.data.matrix, 0x1000);
  const Case cases[] = {{0, 't', 6}, {3, 't', 6}, {2, 'l', 15}, {4, 'p', 24}, {5, '-', 0}};
  for (const Case& c : cases) {
    object->style = c.style;
    capture();
    frame();
    size_t n = 0;
    for (const Captured& k : captured()) {
      EXPECT_EQ(k.kind, c.kind);
      n++;
    }
    EXPECT_EQ(n, c.count) << "style " << int(c.style);
  }
}

// The fixture frames drawn through the scene render come out as the renderer driven
// directly gives them (same golden checksums).
TEST_F(SceneTest, FixtureFramesThroughTheSceneRender) {
  r3d_light_disable(light);
  object->style = R3D_STYLE_HIDDEN;
  r3d_m34_translate(&camera->transform.data.matrix, 0.0f, 0.0f, 3.0f);
  auto add = [&](const Tri& t, Material* m, const char* name) {
    SceneNode* n = r3d_node_allocate(R3D_NODE_MODEL, nullptr);
    n->model = model_of({t}, m, name);
    n->transform.kind = R3D_XFORM_IDENTITY;
    r3d_node_add(world, n);
    return n;
  };
  Material* two_sided = material_of(1 | 0x1000);
  for (const ClipCase& c : clip_cases()) {
    SCOPED_TRACE(c.plane);
    SceneNode* across = add(c.across, two_sided, "across");
    SceneNode* beyond = add(c.beyond, two_sided, "beyond");
    EXPECT_EQ(frame(), c.golden);
    across->style = beyond->style = R3D_STYLE_HIDDEN;
  }
  add(overlap_near(), material_of(1, 100, 10), "near");
  add(overlap_far(), material_of(1, 50, 10), "far");
  EXPECT_EQ(frame(), OVERLAP_GOLDEN);
}

// A model whose vertices lie around its pivot is drawn where the pivot puts it: the box
// that culls it, the box styles and the bounds callback follow the pivot as the drawn
// vertices do. Here the cube's vertices sit 30 units off to the side around a pivot
// there, so it draws at the node's origin, exactly like the centred cube.
TEST_F(SceneTest, ModelWithAPivotIsCulledAndBoxedWhereItIsDrawn) {
  s_callbacks = 0;
  r3d_renderer_end();
  r3d_dbuf_begin(0, 0);
  r3d_dbuf_bounds_callback_set(on_bounds);
  Model* m = object->model;
  const uint32_t centred = frame();
  const int32_t centred_rect[4] = {s_rect[0], s_rect[1], s_rect[2], s_rect[3]};
  ASSERT_GT(count_drawn(colour), 300);
  object->style = R3D_STYLE_BOX_FACES;
  const uint32_t centred_box = frame();
  object->style = 0;
  for (int i = 0; i < 8; i++) m->vertices[i].position[0] += 30.0f;
  m->pivot[0] = 30.0f;
  r3d_model_update(m, R3D_UPD_ALL);
  s_callbacks = 0;
  EXPECT_EQ(frame(), centred);
  ASSERT_EQ(s_callbacks, 1);
  EXPECT_EQ(std::memcmp(s_rect, centred_rect, sizeof s_rect), 0);
  object->style = R3D_STYLE_BOX_FACES;
  EXPECT_EQ(frame(), centred_box);
  EXPECT_GT(count_drawn(colour), 300);
}
