// Scene rendering against the recording mock: the call log of a small scene, attribute
// inheritance, culling, the bounds callback's rectangle, render styles, the box model
// and z-sort scenes.
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "tests/r3d_scene/scene_test_util.h"

namespace {

using r3d_scene_test::Lines;
using r3d_scene_test::lines_starting;
using r3d_scene_test::SceneTest;

// What a model's own render callback was handed.
struct Drawn {
  void* node;
  Model* model;
  Material* material;
  void* buckets;
  uint8_t style;
  uint32_t code;
};
// The list is a function-local static because a plain render callback has no user pointer to carry
// it. It outlives a test, so SetUp clears it.
std::vector<Drawn>& drawn() {
  static std::vector<Drawn> d;
  return d;
}
int32_t record(void* node, Model* model, Material* material, void* buckets, uint8_t style, uint32_t code) {
  drawn().push_back({node, model, material, buckets, style, code});
  return 0;
}

// What the bounds callback was handed.
struct Watched {
  SceneNode* node;
  int32_t rect[4];
};
std::vector<Watched>& watched() {
  static std::vector<Watched> w;
  return w;
}
// Copies the four numbers instead of keeping the pointer, so the record stays valid after the
// callback returns. It also checks that the matrix handed over is the global projection cache
// itself, not a copy.
int32_t watch(SceneNode* node, Model*, Material*, void*, uint8_t, const Mat4x4* cache, const int32_t* rect) {
  EXPECT_EQ(cache, &g_r3d_proj_cache);
  watched().push_back({node, {rect[0], rect[1], rect[2], rect[3]}});
  return 0;
}

class TraverseTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    drawn().clear();
    watched().clear();
  }
  void TearDown() override {
    // These are globals that would outlive the test. A failed ASSERT leaves a test body before its
    // scene end call, so the mode is reset here instead of relying on the test.
    g_r3d_bounds_callback = nullptr;
    g_r3d_dsort_primitive_callback = nullptr;
    g_r3d_scene_mode = R3D_SCENE_NONE;
    // The fixture owns every buffer made by colour(), so tests must not free them.
    for (PixelBuffer* b : buffers_) r3d_pix_free(b);
    SceneTest::TearDown();
  }

  // The default of 8 by 6 limits drawn rectangles to x 0 to 7 and y 0 to 5, the numbers the
  // rectangle tests count on.
  PixelBuffer* colour(uint32_t w = 8, uint32_t h = 6) {
    PixelBuffer* b = r3d_pix_allocate(R3D_PIXEL_INDEX8, w, h, nullptr, 0);
    EXPECT_NE(b, nullptr);
    buffers_.push_back(b);
    return b;
  }
  static SceneNode* node(uint8_t type, SceneNode* parent = nullptr, uint16_t kind = R3D_XFORM_IDENTITY) {
    SceneNode* n = r3d_node_allocate(type, nullptr);
    EXPECT_NE(n, nullptr);
    // Sets the kind alone. For a translation the caller fills in row 3 of the matrix afterwards; a
    // node of kind R3D_XFORM_MATRIX is used with the matrix it was allocated with.
    n->transform.kind = kind;
    if (parent) r3d_node_add(parent, n);
    return n;
  }
  // A parallel camera: x and y from -1 to 1, depth 1 to 11.
  static SceneNode* camera(SceneNode* parent) {
    SceneNode* c = node(R3D_NODE_CAMERA, parent);
    auto* data = static_cast<Camera*>(c->type_data);
    data->type = R3D_CAMERA_PARALLEL;
    // Other tests depend on these numbers. The depth range gives the z scale 2 / (11 - 1) = 0.2
    // and the offset (11 + 1) / (11 - 1) = 1.2 in the golden log, so view z -1 maps to 1 and -11
    // maps to -1. The z-sort test expects 1 and 11 again as the depth range of the default table.
    data->width = 2.0f, data->height = 2.0f, data->hither = 1.0f, data->yon = 11.0f;
    return c;
  }
  // A prepared one-triangle model.
  static Model* triangle(const char* name) {
    Model* m = r3d_model_allocate(name, 3, 1);
    const float p[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    for (int i = 0; i < 3; i++) std::memcpy(m->vertices[i].position, p[i], sizeof p[i]);
    m->faces[0].a = 0, m->faces[0].b = 1, m->faces[0].c = 2;
    m->flags = R3D_MODEL_KEEP_SOURCE;
    // Drawing a model without geometry is fatal, so the geometry is built here, once the vertices,
    // the face and the flags are in place.
    r3d_model_update(m, R3D_UPD_ALL);
    EXPECT_NE(m->geometry, nullptr);
    return m;
  }
  // A model drawn by its own callback (records what it was handed).
  static Model* custom(const char* name) {
    // With no vertices and no faces the model has no geometry to fall back on: it is drawn through
    // the callback or not at all. That makes the number of records equal to the number of times
    // such models were drawn.
    Model* m = r3d_model_allocate(name, 0, 0);
    m->flags = R3D_MODEL_CUSTOM_RENDER;
    m->render_callback = record;
    return m;
  }
  static void set_bounds(SceneNode* n, float lo, float hi) {
    // Valid just for the two bounds node types, whose type_data is a Bounds. The box becomes a
    // cube from lo to hi on all three axes.
    auto* b = static_cast<Bounds*>(n->type_data);
    for (int i = 0; i < 3; i++) b->min[i] = lo, b->max[i] = hi;
  }
  // The mock gives this one answer to every bounds test until it is changed, whatever box is asked
  // about. It needs a running renderer. Tests that don't set it rely on the mock's initial answer,
  // which is on screen.
  static void bounds_code(uint32_t code) { r3d_mock::of(g_r3d_renderer)->bounds_code = code; }
  // Sets what the mock answers for the drawn rectangle (part 122).
  static void drawn_area(float x0, float y0, float x1, float y1) {
    // Goes through the renderer's own method table, as the library does. The two corners are
    // locals, so this depends on the mock copying them during the call.
    const auto* m = reinterpret_cast<const RendererMethods*>(g_r3d_renderer->methods);
    const float lo[2] = {x0, y0}, hi[2] = {x1, y1};
    m->part_set(g_r3d_renderer, R3D_TAG_PART_SCREEN_RECT, 0, R3D_TAG_RECT_MIN, r3d_tv_from_ptr(lo));
    m->part_set(g_r3d_renderer, R3D_TAG_PART_SCREEN_RECT, 0, R3D_TAG_RECT_MAX, r3d_tv_from_ptr(hi));
  }

  std::vector<PixelBuffer*> buffers_;
};

// The log with pointer values replaced by names.
Lines named_log(const std::vector<std::pair<const void*, std::string>>& names) {
  Lines out = r3d_mock::log();
  for (std::string& line : out)
    for (const auto& [p, name] : names) {
      // Addresses differ from run to run, so they are matched as the decimal text the log prints.
      // The match is purely textual: a null pointer would become "0" and replace every zero in the
      // log, so callers must pass real pointers.
      const std::string text = std::to_string(reinterpret_cast<intptr_t>(p));
      // The search goes on behind the inserted name, not at its start, so a name that contained
      // the searched digits could not make the loop run forever.
      for (size_t at = line.find(text); at != std::string::npos; at = line.find(text, at + name.size()))
        line.replace(at, text.size(), name);
    }
  return out;
}

TEST_F(TraverseTest, GoldenCallLogOfASmallScene) {
  begin_renderer();
  PixelBuffer* c = colour();
  // The log is not cleared between here and the render call, so the whole setup must log nothing.
  // One extra line would shift every comparison below.
  Model* rock = triangle("rock");
  Model* gun = triangle("gun");
  Material* paint = r3d_mtl_allocate("paint");  // never prepared: no renderer state
  SceneNode* world = node(R3D_NODE_GROUP);
  world->model = rock;  // inherited by every model node without its own
  SceneNode* cam = camera(world);
  cam->transform.kind = R3D_XFORM_TRANSLATION;
  cam->transform.data.matrix.m[3][2] = 5.0f;
  SceneNode* ship = node(R3D_NODE_GROUP, world, R3D_XFORM_TRANSLATION);
  ship->transform.data.matrix.m[3][0] = 1.0f;
  ship->transform.data.matrix.m[3][1] = 2.0f;
  ship->transform.data.matrix.m[3][2] = 3.0f;
  // The kind decides the work, not the matrix values. This node costs a state push and a
  // model_to_view call although its matrix is the identity, while the turret, of identity kind,
  // costs neither.
  node(R3D_NODE_MODEL, ship, R3D_XFORM_MATRIX);  // hull: a general (identity) matrix
  SceneNode* turret = node(R3D_NODE_MODEL, ship);
  turret->model = gun;
  turret->material = paint;
  SceneNode* box = node(R3D_NODE_BOUNDS_ALL, world);  // wholly on screen: no tests below it
  set_bounds(box, -1.0f, 1.0f);
  node(R3D_NODE_MODEL, box);
  node(R3D_NODE_LIGHT, world);  // childless: skipped

  // Three bounds tests are expected for three drawn models: one for the box, whose answer also
  // covers the model inside it, one for the turret and one for the hull. The ship's push comes
  // before both of its children and its pop after them, with the hull's own pair nested inside.
  // The turret is drawn with a null state because its material was never prepared. The camera is
  // childless and adds nothing.
  r3d_dbuf_scene_render(world, cam, c, nullptr);
  // Children are listed newest first: light, box, ship, camera.
  const Lines want = {
      "renderer.part_set 125 0 249=colour",
      "renderer.part_set 125 0 250=0",
      "renderer.part_set 123 0 172=1",
      "renderer.part_set 118 0 238=0.5,0,0,0,0,0.5,0,0,0,0,0.2,0,0,0,1.2,1",
      "renderer.part_set 118 0 240=242",
      "renderer.part_set 118 0 234=1,0,0,0,1,0,0,0,1,0,0,5",
      "renderer.part_set 118 0 236=237",
      "renderer.view_commit",
      "renderer.part_query 118 0 234",
      "renderer.part_set 118 0 245=246",
      "renderer.bounds_test",
      "geometry_soft_f.render_on_screen renderer geometry=yes state=state primitive=267",
      "renderer.state_push 2",
      "renderer.model_to_view 1,0,0 0,1,0 0,0,1 1,2,3",
      "renderer.part_set 118 0 236=237",
      "renderer.bounds_test",
      "geometry_soft_f.render_on_screen renderer geometry=yes state=null primitive=267",
      "renderer.state_push 2",
      "renderer.model_to_view 1,0,0 0,1,0 0,0,1 0,0,0",
      "renderer.part_set 118 0 236=1",
      "renderer.bounds_test",
      "geometry_soft_f.render_on_screen renderer geometry=yes state=state primitive=267",
      "renderer.state_pop 2",
      "renderer.state_pop 2",
      "renderer.flush",
  };
  const Lines got = named_log({{c, "colour"}});
  // This is an EXPECT, and the loop stops at the shorter log, so a missing or extra line still
  // shows where the two logs first part instead of ending the test with just a size.
  EXPECT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size() && i < got.size(); i++) EXPECT_EQ(got[i], want[i]) << "line " << i;
  EXPECT_EQ(g_r3d_scene_mode, R3D_SCENE_NONE);
  EXPECT_EQ(g_r3d_scene_world, nullptr);
  r3d_mtl_free(paint);
}

TEST_F(TraverseTest, AttributesAreInheritedAndStylesDecide) {
  begin_renderer();
  PixelBuffer* c = colour();
  Model* mw = custom("world model");
  Model* m2 = custom("group model");
  Material* mat_w = r3d_mtl_allocate("world");
  Material* mat_1 = r3d_mtl_allocate("one");
  SceneNode* world = node(R3D_NODE_MODEL);  // a model node, yet never drawn itself
  world->model = mw;
  world->material = mat_w;
  SceneNode* cam = camera(world);
  SceneNode* hid = node(R3D_NODE_GROUP, world);
  hid->style = R3D_STYLE_HIDDEN;
  // A visible style on the child must not bring it back: the walk stops at the hidden group and
  // does not reach this node.
  node(R3D_NODE_MODEL, hid)->style = R3D_STYLE_FACES;  // hidden all the same
  SceneNode* g1 = node(R3D_NODE_GROUP, world);
  g1->material = mat_1;
  g1->style = R3D_STYLE_POINTS;
  SceneNode* g2 = node(R3D_NODE_GROUP, g1);
  g2->model = m2;
  // Overrides the points style of g1 for everything below g2. leaf1 sets no style and gets edges
  // from here, while its material still comes from g1, since each attribute is inherited
  // separately.
  g2->style = R3D_STYLE_EDGES;
  SceneNode* leaf2 = node(R3D_NODE_MODEL, g2);
  leaf2->style = R3D_STYLE_FACES;
  SceneNode* leaf1 = node(R3D_NODE_MODEL, g2);
  SceneNode* plain = node(R3D_NODE_MODEL, world);  // only the world's attributes

  r3d_dbuf_scene_render(world, cam, c, nullptr);
  // In a traversal the nearest style set wins; a hidden group hides everything below it.
  ASSERT_EQ(drawn().size(), 3u);
  // The order is newest child first: plain was added to the world after g1, and leaf1 to g2 after
  // leaf2. The plain node gets R3D_STYLE_INHERIT because no node on its path sets a style.
  const struct {
    SceneNode* node;
    Model* model;
    Material* material;
    uint8_t style;
  } want[] = {
      {plain, mw, mat_w, R3D_STYLE_INHERIT},
      {leaf1, m2, mat_1, R3D_STYLE_EDGES},
      {leaf2, m2, mat_1, R3D_STYLE_FACES},
  };
  for (size_t i = 0; i < 3; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(drawn()[i].node, want[i].node);
    EXPECT_EQ(drawn()[i].model, want[i].model);
    EXPECT_EQ(drawn()[i].material, want[i].material);
    EXPECT_EQ(drawn()[i].style, want[i].style);
    // In a z-buffer scene a custom callback gets no bucket table.
    EXPECT_EQ(drawn()[i].buckets, nullptr);
    EXPECT_EQ(drawn()[i].code, R3D_TAG_ON_SCREEN);
  }

  // Adding a subtree reads its ancestors: the highest style set wins, but a hidden
  // ancestor still hides.
  drawn().clear();
  // The same leaf gives another style on this path. The traversal above gave leaf1 edges from g2,
  // the nearest; adding it directly gives points from g1, the highest. Model and material come out
  // the same both ways.
  r3d_dbuf_scene_begin(world, cam, c, nullptr);
  r3d_dbuf_scene_add(leaf1);
  ASSERT_EQ(drawn().size(), 1u);
  EXPECT_EQ(drawn()[0].style, R3D_STYLE_POINTS);
  EXPECT_EQ(drawn()[0].model, m2);
  EXPECT_EQ(drawn()[0].material, mat_1);
  // Both orders are tried: first hidden above faces, then faces above hidden. In the second case
  // the highest style set is faces, yet the leaf must stay undrawn, so the hidden check cannot
  // rest on the winning style alone. The count stays at 1 after both calls.
  g1->style = R3D_STYLE_HIDDEN;
  g2->style = R3D_STYLE_FACES;
  r3d_dbuf_scene_add(leaf1);
  g1->style = R3D_STYLE_FACES;
  g2->style = R3D_STYLE_HIDDEN;
  r3d_dbuf_scene_add(leaf1);
  EXPECT_EQ(drawn().size(), 1u);
  // A node without a parent gets the defaults.
  SceneNode* loose = node(R3D_NODE_MODEL);
  // The model has to be set by hand, because a node without a parent has nothing to inherit one
  // from.
  loose->model = mw;
  r3d_dbuf_scene_add(loose);
  ASSERT_EQ(drawn().size(), 2u);
  EXPECT_EQ(drawn()[1].material, g_r3d_default_material);
  EXPECT_EQ(drawn()[1].style, R3D_STYLE_INHERIT);
  r3d_dbuf_scene_end();
  // This node was never attached to the world, so the test frees it itself.
  r3d_node_free(loose);
  r3d_mtl_free(mat_w);
  r3d_mtl_free(mat_1);
}

TEST_F(TraverseTest, AddedSubtreeGetsItsAncestorsTransforms) {
  begin_renderer();
  SceneNode* world = node(R3D_NODE_GROUP);
  world->transform.kind = R3D_XFORM_TRANSLATION;  // the world's own transform is not used
  world->transform.data.matrix.m[3][0] = 100.0f;
  SceneNode* cam = camera(world);
  SceneNode* a = node(R3D_NODE_GROUP, world, R3D_XFORM_TRANSLATION);
  a->transform.data.matrix.m[3][0] = 1.0f;
  SceneNode* b = node(R3D_NODE_GROUP, a);  // identity: skipped
  SceneNode* cc = node(R3D_NODE_GROUP, b, R3D_XFORM_TRANSLATION);
  cc->transform.data.matrix.m[3][1] = 2.0f;
  SceneNode* leaf = node(R3D_NODE_MODEL, cc);
  leaf->model = custom("leaf");
  r3d_dbuf_scene_begin(world, cam, colour(), nullptr);
  // Drops what scene begin logged, so that the expected lines cover the add alone.
  r3d_mock::log().clear();
  r3d_dbuf_scene_add(leaf);
  // The ancestors are folded into one matrix with a single push, not one push per level: x 1 from
  // a and y 2 from cc give 1,2,0. The world's x of 100 must not show up. The result is still
  // passed on as a translation, with the same value 237 that the golden log shows for the ship.
  const Lines want = {
      "renderer.state_push 2",
      "renderer.model_to_view 1,0,0 0,1,0 0,0,1 1,2,0",
      "renderer.part_set 118 0 236=237",
      "renderer.bounds_test",
      "renderer.state_pop 2",
  };
  EXPECT_EQ(r3d_mock::log(), want);
  EXPECT_EQ(drawn().size(), 1u);
  r3d_dbuf_scene_end();
}

TEST_F(TraverseTest, ChildlessNodesAreSkippedBeforeTheirStyle) {
  begin_renderer();
  SceneNode* world = node(R3D_NODE_GROUP);
  SceneNode* cam = camera(world);
  for (uint8_t type : {R3D_NODE_GROUP, R3D_NODE_LIGHT}) {
    // Each node is given everything that would leave a trace if it were not skipped: a general
    // matrix would log a push, and the model's callback would record a draw.
    SceneNode* n = node(type, world, R3D_XFORM_MATRIX);
    n->style = R3D_STYLE_FACES;
    n->model = custom("unused");
  }
  r3d_dbuf_scene_begin(world, cam, colour(), nullptr);
  r3d_mock::log().clear();
  // The camera is among these children too, and has none of its own, so it must be just as silent.
  for (SceneNode* n = world->children; n; n = n->next) r3d_dbuf_scene_add(n);
  EXPECT_TRUE(r3d_mock::log().empty()) << r3d_mock::log_text();  // no push, no test, no draw
  EXPECT_TRUE(drawn().empty());
  r3d_dbuf_scene_end();
}

TEST_F(TraverseTest, CullingByBounds) {
  // Neither the on screen nor the off screen tag, so the walk has to go on testing further down.
  constexpr uint32_t PARTLY = 0;
  // The mock answers all tests of a case with the same code, so the tests column tells how far the
  // walk asked. A count of 2 is the box and then the leaf; 1 means the box settled it, or, in the
  // last case, that a plain group is not tested and just the leaf was.
  const struct {
    const char* what;
    uint8_t type;
    bool has_box;
    uint32_t code;
    size_t tests;
    bool drawn;
  } cases[] = {
      {"box off screen skips", R3D_NODE_BOUNDS, true, R3D_TAG_OFF_SCREEN, 1, false},
      {"box partly: children tested", R3D_NODE_BOUNDS, true, PARTLY, 2, true},
      {"box on screen: children tested", R3D_NODE_BOUNDS, true, R3D_TAG_ON_SCREEN, 2, true},
      {"full box off screen skips", R3D_NODE_BOUNDS_ALL, true, R3D_TAG_OFF_SCREEN, 1, false},
      {"full box partly: children tested", R3D_NODE_BOUNDS_ALL, true, PARTLY, 2, true},
      {"full box on screen: no more tests", R3D_NODE_BOUNDS_ALL, true, R3D_TAG_ON_SCREEN, 1, true},
      {"box without Bounds is skipped", R3D_NODE_BOUNDS, false, PARTLY, 0, false},
      {"full box without Bounds is skipped", R3D_NODE_BOUNDS_ALL, false, R3D_TAG_ON_SCREEN, 0, false},
      {"model off screen is not drawn", R3D_NODE_GROUP, false, R3D_TAG_OFF_SCREEN, 1, false},
  };
  begin_renderer();
  PixelBuffer* c = colour();
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    SceneNode* world = node(R3D_NODE_GROUP);
    SceneNode* cam = camera(world);
    SceneNode* cull = node(k.type, world);
    // A null box must be caught before the renderer is asked about it, hence 0 tests in these two
    // cases, even when the answer would have been on screen.
    if (!k.has_box) cull->type_data = nullptr;  // as a node read from a file may be
    SceneNode* leaf = node(R3D_NODE_MODEL, cull);
    leaf->model = custom("leaf");
    bounds_code(k.code);
    drawn().clear();
    r3d_mock::log().clear();
    r3d_dbuf_scene_render(world, cam, c, nullptr);
    EXPECT_EQ(r3d_mock::log_with("bounds_test").size(), k.tests);
    ASSERT_EQ(drawn().size(), k.drawn ? 1u : 0u);
    if (k.drawn) {
      // For the full box on screen the leaf is not tested itself, so the code it receives is the
      // one handed down from the box.
      EXPECT_EQ(drawn()[0].code, k.code);
    }
    r3d_node_free(world);
  }
}

TEST_F(TraverseTest, OnScreenSubtreeStillHonoursStyles) {
  begin_renderer();
  SceneNode* world = node(R3D_NODE_GROUP);
  SceneNode* cam = camera(world);
  // The box keeps the bounds it was allocated with, because the mock's answer does not depend on
  // them.
  SceneNode* box = node(R3D_NODE_BOUNDS_ALL, world);
  SceneNode* hidden = node(R3D_NODE_GROUP, box);
  hidden->style = R3D_STYLE_HIDDEN;
  node(R3D_NODE_MODEL, hidden)->model = custom("hidden");
  SceneNode* inner = node(R3D_NODE_BOUNDS, box);  // a plain group here: never tested
  SceneNode* leaf = node(R3D_NODE_MODEL, inner);
  leaf->model = custom("leaf");
  leaf->style = R3D_STYLE_EDGES;
  bounds_code(R3D_TAG_ON_SCREEN);
  r3d_dbuf_scene_render(world, cam, colour(), nullptr);
  // The single test is the one on the outer box. Its answer spares the inner box and the leaf
  // their tests, but styles are still read below it: the hidden group is left out and the leaf
  // keeps its edges.
  EXPECT_EQ(r3d_mock::log_with("bounds_test").size(), 1u);
  ASSERT_EQ(drawn().size(), 1u);
  EXPECT_EQ(drawn()[0].node, leaf);
  EXPECT_EQ(drawn()[0].style, R3D_STYLE_EDGES);
  EXPECT_EQ(drawn()[0].code, R3D_TAG_ON_SCREEN);
}

TEST_F(TraverseTest, ScreenRectangleIsTruncatedClampedAndMadeRelative) {
  // No renderer is started, since the clamp needs just the buffer's size and origin.
  PixelBuffer* c = colour(8, 6);
  c->origin_x = 2, c->origin_y = 1;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Both corners are inclusive pixels. In the first case 2.7 is cut to 2 and 5.9 to 5, and taking
  // off the origin x of 2 leaves 0 and 3. For the wholly right case 20 and 90 both stop at 7,
  // giving 5 and 5. Converting a NaN or a float beyond the integer range is undefined in C++, so
  // the later cases pin the results for such input.
  const struct {
    const char* what;
    float area[4];
    int32_t fired;
    int32_t rect[4];  // relative to the origin (2, 1)
  } cases[] = {
      {"inside, fractions dropped", {2.7f, 1.2f, 5.9f, 4.99f}, 1, {0, 0, 3, 3}},
      {"wholly left: strip at x 0", {-50.0f, 2.0f, -10.0f, 3.0f}, 1, {-2, 1, -2, 2}},
      {"wholly right: strip at x 7", {20.0f, 2.0f, 90.0f, 3.0f}, 1, {5, 1, 5, 2}},
      {"wholly below: strip at y 5", {1.0f, 9.0f, 3.0f, 12.0f}, 1, {-1, 4, 1, 4}},
      {"huge values", {-3e38f, -1e30f, 3e38f, 1e30f}, 1, {-2, -1, 5, 4}},
      {"infinities", {-inf, -inf, inf, inf}, 1, {-2, -1, 5, 4}},
      {"NaN goes to 0", {nan, nan, nan, 3.0f}, 1, {-2, -1, -2, 2}},
      {"nothing drawn (min above max)", {3.4e38f, 3.4e38f, -3.4e38f, -3.4e38f}, 0, {5, 4, -2, -1}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    int32_t rect[4] = {};
    EXPECT_EQ(r3d_screen_rect_clamp(rect, k.area, c), k.fired);
    // The rectangle is compared even when the function returns 0, because it is written in that
    // case too: the inverted area clamps to 7,5 and 0,0, which gives 5,4 and -2,-1.
    EXPECT_EQ(std::vector<int32_t>(rect, rect + 4), std::vector<int32_t>(k.rect, k.rect + 4));
  }
}

TEST_F(TraverseTest, BoundsCallbackGetsTheDrawnRectangle) {
  begin_renderer();
  PixelBuffer* c = colour(8, 6);
  c->origin_x = 2, c->origin_y = 1;
  SceneNode* world = node(R3D_NODE_GROUP);
  SceneNode* cam = camera(world);
  SceneNode* ship = node(R3D_NODE_MODEL, world);
  ship->model = triangle("ship");
  // The setter is fatal outside z-buffer rendering, so the flag is raised for this one call and
  // lowered before the real scene begins.
  g_r3d_dbuf_active = 1;
  r3d_dbuf_bounds_callback_set(watch);
  g_r3d_dbuf_active = 0;
  r3d_dbuf_scene_begin(world, cam, c, nullptr);
  drawn_area(-40.0f, 2.5f, -3.0f, 4.5f);  // wholly left of the buffer
  r3d_mock::log().clear();
  // The stale matrix is all zeros, so the 0.5 checked below can come only from reading the
  // renderer's matrices again. Marking it valid shows that rendering a new model drops the cache
  // by itself.
  g_r3d_proj_cache = {};  // a stale cache, marked valid: the new model refreshes it
  g_r3d_proj_cache_valid = 1;
  r3d_scene_node_render(ship);
  EXPECT_EQ(g_r3d_proj_cache_valid, 1);
  EXPECT_EQ(g_r3d_proj_cache.m[0], 0.5f);  // the camera's matrix (its model-to-view is the identity)
  const Lines want = {
      "renderer.bounds_test",
      "renderer.state_default 32",
      "geometry_soft_f.render_on_screen renderer geometry=yes state=state primitive=267",
      "renderer.part_query_list 122 0 230=0,233=0",
      "renderer.part_query 118 0 238",
      "renderer.part_query 118 0 234",
  };
  EXPECT_EQ(r3d_mock::log(), want);
  ASSERT_EQ(watched().size(), 1u);
  EXPECT_EQ(watched()[0].node, ship);
  // x -40 and -3 both clamp to 0, which is -2 relative to the origin. y 2.5 is cut to 2 and 4.5 to
  // 4, which gives 1 and 3.
  EXPECT_EQ(std::vector<int32_t>(watched()[0].rect, watched()[0].rect + 4), (std::vector<int32_t>{-2, 1, -2, 3}));
  // An empty area: no call.
  drawn_area(3.4e38f, 3.4e38f, -3.4e38f, -3.4e38f);
  r3d_scene_node_render(ship);
  EXPECT_EQ(watched().size(), 1u);
  r3d_dbuf_scene_end();
}

TEST_F(TraverseTest, StyleTableSelectsTheDrawing) {
  begin_renderer();
  SceneNode* world = node(R3D_NODE_GROUP);
  SceneNode* cam = camera(world);
  r3d_dbuf_scene_begin(world, cam, colour(), nullptr);
  Model* m = triangle("m");
  const std::string faces = "geometry_soft_f.render renderer geometry=yes state=state primitive=267";
  const std::string edges = "geometry_soft_f.render renderer geometry=yes state=state primitive=266";
  const std::string points = "geometry_soft_f.render renderer geometry=yes state=state primitive=209";
  const struct {
    uint32_t style;
    std::string line;  // empty: nothing drawn
    R3dStyleFn fn;
  } cases[] = {
      {0, faces, r3d_style_render_faces},   {1, faces, r3d_style_render_faces},   {2, edges, r3d_style_render_tag266},
      {3, faces, r3d_style_render_faces},   {4, points, r3d_style_render_tag209}, {5, "", r3d_style_render_none},
      {6, faces, r3d_style_render_faces},   {7, faces, r3d_style_render_faces},   {8, points, r3d_style_box_tag209},
      {9, edges, r3d_style_box_tag266},     {10, faces, r3d_style_box_faces},     {11, faces, r3d_style_render_faces},
      {255, faces, r3d_style_render_faces},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.style);
    // The box styles log the same lines as the plain ones, for example 8 and 4, because both draw
    // with the same primitive. Comparing the function pointer is what tells them apart. The table
    // must cover index 255 as well, since a style is a byte.
    EXPECT_EQ(g_r3d_style_table[k.style], k.fn);
    r3d_mock::log().clear();
    // Code 0 selects the ordinary render call, not the on screen variant, and the final 0 turns
    // custom drawing off.
    r3d_model_render(nullptr, m, g_r3d_default_material, uint8_t(k.style), 0, 0);
    EXPECT_EQ(r3d_mock::log(), k.line.empty() ? Lines{} : Lines{k.line});
  }
  // Wholly on screen: faces take the test-free variant; edges and points do not.
  r3d_mock::log().clear();
  // The null material still logs a state, because the default material takes its place.
  r3d_model_render(nullptr, m, nullptr, R3D_STYLE_FACES, R3D_TAG_ON_SCREEN, 0);
  r3d_model_render(nullptr, m, nullptr, R3D_STYLE_EDGES, R3D_TAG_ON_SCREEN, 0);
  const Lines want = {"geometry_soft_f.render_on_screen renderer geometry=yes state=state primitive=267", edges};
  EXPECT_EQ(r3d_mock::log(), want);
  r3d_dbuf_scene_end();
}

TEST_F(TraverseTest, ModelWithoutGeometryIsFatalAndCustomDrawingNeedsTheFlag) {
  begin_renderer();
  SceneNode* world = node(R3D_NODE_GROUP);
  SceneNode* cam = camera(world);
  r3d_dbuf_scene_begin(world, cam, colour(), nullptr);
  Model* bare = r3d_model_allocate("bare", 0, 0);
  try {
    // Custom drawing is allowed here, but the model lacks the flag, so it still takes the geometry
    // path and fails. A plain try and catch is used because the message has to be read: it must
    // name the model.
    r3d_model_render(nullptr, bare, nullptr, 0, 0, 1);
    ADD_FAILURE() << "no fatal error";
  } catch (const r3d_test::Fatal& e) {
    EXPECT_NE(std::string(e.what()).find("bare"), std::string::npos) << e.what();
  }
  // A custom model is drawn by its callback only when use custom is given.
  Model* own = custom("own");
  // Style 9 and code 5 are arbitrary and must reach the callback unchanged. The null material is
  // the one argument that gets replaced.
  r3d_model_render_ot(world, own, nullptr, g_r3d_default_buckets, 9, 5, 1);
  ASSERT_EQ(drawn().size(), 1u);
  EXPECT_EQ(drawn()[0].node, world);
  EXPECT_EQ(drawn()[0].buckets, g_r3d_default_buckets);
  EXPECT_EQ(drawn()[0].style, 9);
  EXPECT_EQ(drawn()[0].code, 5u);
  EXPECT_EQ(drawn()[0].material, g_r3d_default_material);
  EXPECT_THROW(r3d_model_render(nullptr, own, nullptr, 0, 0, 0), r3d_test::Fatal);  // no geometry of its own
  r3d_dbuf_scene_end();
  r3d_model_free(bare);
}

// begin_renderer is left out on purpose: both whole-scene calls must return before they log, draw
// or change the scene mode, and without a fatal error.
TEST_F(TraverseTest, WholeSceneRenderWithoutRendererDoesNothing) {
  SceneNode* world = node(R3D_NODE_GROUP);
  SceneNode* cam = camera(world);
  node(R3D_NODE_MODEL, world)->model = custom("m");
  r3d_dbuf_scene_render(world, cam, colour(), nullptr);
  r3d_dsort_scene_render(world, cam, colour());
  EXPECT_EQ(g_r3d_scene_mode, R3D_SCENE_NONE);
  EXPECT_TRUE(drawn().empty());
  EXPECT_TRUE(r3d_mock::log().empty());
}

TEST_F(TraverseTest, ViewStackIsBoundedAndCameraMustBeBelowTheWorld) {
  begin_renderer();
  PixelBuffer* c = colour();
  SceneNode* world = node(R3D_NODE_GROUP);
  SceneNode* p = world;
  // Builds groups of depth 1 to 14 below the world, which has depth 0. The camera then sits at 15,
  // the last index of a 16-entry stack.
  for (int d = 1; d < 15; d++) p = node(R3D_NODE_GROUP, p, R3D_XFORM_TRANSLATION);
  SceneNode* deepest = camera(p);  // depth 15: the last level of the stack
  ASSERT_EQ(deepest->depth, 15);
  r3d_dbuf_scene_begin(world, deepest, c, nullptr);
  EXPECT_EQ(g_r3d_scene_mode, R3D_SCENE_DBUF);
  // Entries are indexed by node depth, so the camera is in the last one and the world's child in
  // entry 1. Entry 0 stands for the world; its kind is still a translation after all levels are
  // combined, because the path holds just translations and identities.
  EXPECT_EQ(g_r3d_view_stack[15].node, deepest);
  EXPECT_EQ(g_r3d_view_stack[1].node, world->children);
  EXPECT_EQ(g_r3d_view_stack[0].kind, R3D_XFORM_TRANSLATION);
  r3d_dbuf_scene_end();

  SceneNode* too_deep = camera(node(R3D_NODE_GROUP, p));  // depth 16
  ASSERT_EQ(too_deep->depth, 16);
  r3d_mock::log().clear();
  EXPECT_THROW(r3d_dbuf_scene_begin(world, too_deep, c, nullptr), r3d_test::Fatal);
  EXPECT_EQ(g_r3d_scene_mode, R3D_SCENE_NONE);
  EXPECT_TRUE(lines_starting("renderer.part_set 118").empty());  // refused before the view is touched
  // The whole-scene call must pass on the same fatal error as a separate begin.
  EXPECT_THROW(r3d_dbuf_scene_render(world, too_deep, c, nullptr), r3d_test::Fatal);

  // This camera is shallow enough for the stack, but its root is another node, so walking up from
  // it does not meet the world.
  SceneNode* elsewhere = camera(node(R3D_NODE_GROUP));
  EXPECT_THROW(r3d_dbuf_scene_begin(world, elsewhere, c, nullptr), r3d_test::Fatal);
  EXPECT_EQ(g_r3d_scene_mode, R3D_SCENE_NONE);
  // The world's own camera sees the world's space directly.
  SceneNode* own = camera(nullptr);
  r3d_dbuf_scene_begin(own, own, c, nullptr);
  EXPECT_EQ(g_r3d_view_kind, R3D_XFORM_IDENTITY);
  r3d_dbuf_scene_end();
  // A colour buffer below 2 pixels is refused, and so is a camera that is no camera node.
  EXPECT_THROW(r3d_dbuf_scene_begin(world, deepest, colour(1, 6), nullptr), r3d_test::Fatal);
  // It lies below the world, so the node type is the one reason to refuse it.
  SceneNode* box = node(R3D_NODE_BOUNDS, world);
  EXPECT_THROW(r3d_dbuf_scene_begin(world, box, c, nullptr), r3d_test::Fatal);
  EXPECT_THROW(r3d_dsort_scene_begin(world, box, c), r3d_test::Fatal);
  EXPECT_EQ(g_r3d_scene_mode, R3D_SCENE_NONE);
}

TEST_F(TraverseTest, BoxModelVerticesPlanesAndEdges) {
  const Bounds b = {{-1.0f, 2.0f, -3.0f}, {4.0f, 5.0f, 6.0f}};
  Model* box = r3d_bounds_box_model(&b);
  ASSERT_NE(box, nullptr);
  ASSERT_NE(box->geometry, nullptr);
  ASSERT_EQ(box->geometry->group_count, 1);
  // This reference is used again after the second call at the end of the test, which works because
  // the model is rewritten in place.
  const GeometryGroup& g = box->geometry->groups[0];
  ASSERT_EQ(g.vertex_count, 8);
  ASSERT_EQ(g.face_count, 12);
  for (int i = 0; i < 8; i++) {
    // The bits of the index choose the corner: 4 for x, 2 for y and 1 for z, each taking the
    // maximum when set. Vertex 5 is binary 101, so it lies at 4, 2, 6.
    const float want[3] = {(i & 4) ? 4.0f : -1.0f, (i & 2) ? 5.0f : 2.0f, (i & 1) ? 6.0f : -3.0f};
    for (int k = 0; k < 3; k++) EXPECT_EQ(g.vertices[i].position[k], want[k]) << "vertex " << i;
  }
  // Faces 0-1, 2-3, 4-5 on +x, +y, +z at the maxima; 6-7, 8-9, 10-11 on -x, -y, -z.
  const float want_d[6] = {4.0f, 5.0f, 6.0f, 1.0f, -2.0f, 3.0f};
  std::multiset<uint16_t> edges;
  for (int f = 0; f < 12; f++) {
    SCOPED_TRACE(f);
    const GroupFace& face = g.faces[f];
    // Two faces make one side, and the sides repeat the axes after three. Faces 8 and 9 give 4 % 3
    // = 1, the y axis, with sign -1.
    const int axis = (f / 2) % 3;
    const float sign = f < 6 ? 1.0f : -1.0f;
    for (int k = 0; k < 3; k++) EXPECT_EQ(face.normal[k], k == axis ? sign : 0.0f);
    // d is the normal times a point of the side, so it changes sign on the minimum sides: -x at -1
    // gives 1, while -y at 2 gives -2.
    EXPECT_EQ(face.d, want_d[f / 2]);
    const float* p[3] = {g.vertices[face.v[0]].position, g.vertices[face.v[1]].position,
                         g.vertices[face.v[2]].position};
    float plane[4];
    r3d_plane_from_points(plane, p[0], p[1], p[2]);  // the winding faces outwards
    for (int k = 0; k < 3; k++) EXPECT_NEAR(plane[k], face.normal[k], 1e-6f);
    EXPECT_NEAR(plane[3], face.d, 1e-5f);
    for (int k = 0; k < 3; k++) {
      const uint16_t u = face.v[k], v = face.v[(k + 1) % 3];
      // Two corners share a box edge when their indices differ in exactly one bit. 0 and 1 do; 0
      // and 3 differ in two, so that side of the triangle is a diagonal and must carry edge number
      // 0.
      const bool diagonal = std::popcount(unsigned(u ^ v)) != 1;
      EXPECT_EQ(face.edges[k] == 0, diagonal) << u << "-" << v;
      if (!diagonal) edges.insert(face.edges[k]);
    }
  }
  // Twelve box edges, numbered 1 to 12, each shared by two faces.
  ASSERT_EQ(edges.size(), 24u);
  for (uint16_t e = 1; e <= 12; e++) EXPECT_EQ(edges.count(e), 2u) << "edge " << e;
  // The 12 real edges and number 0, which the diagonals use.
  EXPECT_EQ(g.edge_count, 13);
  for (int k = 0; k < 3; k++) {
    EXPECT_EQ(box->bounds_min[k], b.min[k]);
    EXPECT_EQ(box->bounds_max[k], b.max[k]);
  }
  // Rewritten, not rebuilt, for another box.
  const Bounds unit = {{0, 0, 0}, {1, 1, 1}};
  EXPECT_EQ(r3d_bounds_box_model(&unit), box);
  EXPECT_EQ(g.vertices[7].position[0], 1.0f);
  // Face 6 is on -x, and the minimum x is now 0.
  EXPECT_EQ(g.faces[6].d, 0.0f);
}

TEST_F(TraverseTest, ZSortSceneFilesTablesAndDrawsThemAtTheEnd) {
  begin_renderer();
  PixelBuffer* c = colour();
  auto* def = static_cast<SortBuckets*>(g_r3d_default_buckets);
  ASSERT_NE(def, nullptr);  // made by the module, the default from renderer begin on
  EXPECT_EQ(def->count, R3D_DEFAULT_BUCKETS_COUNT);
  SceneNode* world = node(R3D_NODE_GROUP);
  SceneNode* cam = camera(world);
  SortBuckets* own = r3d_buckets_allocate(4, 0, R3D_SORT_MEAN);
  SceneNode* group = node(R3D_NODE_GROUP, world);
  // Models a and b inherit this table through the group, while c falls back to the default one.
  // That is where the use counts of 2 and 1 below come from.
  r3d_node_buckets_set(group, own);
  node(R3D_NODE_MODEL, group)->model = triangle("a");
  node(R3D_NODE_MODEL, group)->model = triangle("b");
  node(R3D_NODE_MODEL, world)->model = triangle("c");
  // A leftover count from an earlier scene; begin must set it back to 0, or the table would look
  // as if it were already listed.
  def->use_count = 3;
  own->use_count = 0;

  r3d_dsort_scene_begin(world, cam, c);
  EXPECT_EQ(g_r3d_scene_mode, R3D_SCENE_DSORT);
  EXPECT_EQ(def->min_depth, 1.0f);
  EXPECT_EQ(def->max_depth, 11.0f);
  EXPECT_EQ(def->use_count, 0);
  EXPECT_EQ(g_r3d_bucket_list, nullptr);
  EXPECT_EQ(g_r3d_scene_buckets, def);
  const Lines want_begin = {
      "renderer.part_set 125 0 249=colour", "renderer.part_set 125 0 250=0",   "renderer.part_set 123 0 258=default",
      "renderer.part_set 123 0 259=0,0",    "renderer.part_set 123 0 172=257",
  };
  const Lines begin = named_log({{c, "colour"}, {def, "default"}});
  // Must be an ASSERT: taking the first five lines of a shorter log would read past its end.
  ASSERT_GE(begin.size(), want_begin.size());
  EXPECT_EQ(Lines(begin.begin(), begin.begin() + 5), want_begin);

  for (SceneNode* n = world->children; n; n = n->next) r3d_dsort_scene_add(n);
  EXPECT_EQ(own->use_count, 2);
  EXPECT_EQ(def->use_count, 1);
  EXPECT_EQ(lines_starting("renderer.part_set 123 0 258").size(), 4u);  // one per model (and begin)
  int listed = 0;
  // The limit of 5 keeps the test from hanging if the list were ever linked into a circle.
  for (SortBuckets* t = g_r3d_bucket_list; t && listed < 5; t = t->next) listed++;
  EXPECT_EQ(listed, 2);
  r3d_mock::log().clear();
  r3d_dsort_scene_end();
  // One call for each listed table, not one for each model.
  EXPECT_EQ(lines_starting("primitive_soft_f.render").size(), 2u);
  EXPECT_EQ(r3d_mock::log().front(), "renderer.part_set 125 0 249=" + std::to_string(r3d_tv_from_ptr(c)));
  EXPECT_EQ(r3d_mock::log().back(), "renderer.flush");
  EXPECT_EQ(own->use_count, 0);
  EXPECT_EQ(def->use_count, 0);
  EXPECT_EQ(g_r3d_scene_mode, R3D_SCENE_NONE);

  // With the default table as merge table it is not listed; its empty buckets draw nothing.
  EXPECT_EQ(r3d_buckets_default_set(nullptr), def);
  r3d_mock::log().clear();
  r3d_dsort_primitive_callback_set([](void*, void*) -> int32_t { return 0; });
  r3d_dsort_scene_render(world, cam, c);
  const Lines drawn_tables = lines_starting("primitive_soft_f.render");
  // Just the four-bucket table is drawn; the default table, now used for merging, adds no call of
  // its own.
  EXPECT_EQ(drawn_tables, Lines{"primitive_soft_f.render renderer buckets=4"});
  EXPECT_EQ(lines_starting("renderer.part_set_list 123 0 260=").size(), 3u);
  r3d_buckets_merge_clear();
  EXPECT_EQ(g_r3d_merge_buckets, nullptr);
  // The same static table is the default again after a new renderer begin.
  r3d_renderer_end();
  EXPECT_EQ(g_r3d_default_buckets, nullptr);
  ASSERT_EQ(r3d_renderer_begin(nullptr, nullptr), R3D_OK);
  // The table is static, so the pointer taken before the renderer ended is still good to compare
  // with.
  EXPECT_EQ(g_r3d_default_buckets, def);
}

TEST_F(TraverseTest, ZSortEndWithoutPrimitiveServiceIsFatalAndForgetsTheTables) {
  begin_renderer();
  SceneNode* world = node(R3D_NODE_GROUP);
  SceneNode* cam = camera(world);
  SortBuckets* own = r3d_buckets_allocate(4, 0, R3D_SORT_MEAN);
  SceneNode* leaf = node(R3D_NODE_MODEL, world);
  leaf->model = triangle("a");
  r3d_node_buckets_set(leaf, own);
  // Begin and add don't need the service, so the scene opens and files the leaf as usual, and the
  // failure appears at the end, when the tables should be drawn.
  g_r3d_primitive_service = nullptr;
  r3d_dsort_scene_begin(world, cam, colour());
  r3d_dsort_scene_add(leaf);
  EXPECT_EQ(own->use_count, 1);
  EXPECT_THROW(r3d_dsort_scene_end(), r3d_test::Fatal);
  // Even on the fatal path the scene must be closed and the list emptied, or the next scene would
  // start with tables left over from this one.
  EXPECT_EQ(g_r3d_scene_mode, R3D_SCENE_NONE);
  EXPECT_EQ(own->use_count, 0);  // listed again by the next scene
  EXPECT_EQ(g_r3d_bucket_list, nullptr);
}

}  // namespace
