// Scene nodes: tree edits with depths, path search, transforms between any two nodes for
// every transform kind, camera matrices and hierarchy bounds.
#include <bit>
#include <cmath>
#include <cstring>

#include "tests/r3d_scene/scene_test_util.h"

namespace {

using r3d_scene_test::SceneTest;

SceneNode* named(const char* name, uint8_t type = R3D_NODE_GROUP) {
  SceneNode* n = r3d_node_allocate(type, nullptr);
  n->name = name;
  return n;
}

// Sets a transform of each kind; each one moves as well as turns (except the identity).
void set_kind(SceneNode* n, uint16_t kind, float shift) {
  Transform& t = n->transform;
  std::memset(&t.data, 0, sizeof t.data);
  t.kind = kind;
  switch (kind) {
    case R3D_XFORM_MATRIX:
      r3d_m34_scale(&t.data.matrix, 2.0f, 0.5f, 1.5f);
      r3d_m34_post_rotate_z(&t.data.matrix, 3000);
      r3d_m34_post_translate(&t.data.matrix, shift, 1.0f, -2.0f);
      break;
    case R3D_XFORM_LP_MATRIX:
      r3d_m34_rotate_x(&t.data.matrix, 9000);
      r3d_m34_post_translate(&t.data.matrix, 0.5f, shift, 3.0f);
      break;
    case R3D_XFORM_QUATERNION: {
      const float s = std::sin(0.4f), c = std::cos(0.4f);
      t.data.quat.q = {0.0f, s, 0.0f, c};
      t.data.quat.translation[0] = shift, t.data.quat.translation[2] = 1.0f;
      break;
    }
    case R3D_XFORM_EULER:
      t.data.euler.angles = {1000, 2000, 3000, 0};
      t.data.euler.translation[1] = shift;
      break;
    case R3D_XFORM_LOOK_UP:
      t.data.look.direction[0] = 1.0f, t.data.look.direction[2] = -1.0f;
      t.data.look.up[1] = 1.0f;
      t.data.look.translation[0] = -shift;
      break;
    case R3D_XFORM_TRANSLATION:
      t.data.matrix.m[3][0] = shift, t.data.matrix.m[3][1] = -1.0f;
      break;
    default:
      t.data.matrix.m[3][0] = 99.0f;  // ignored by the identity
      break;
  }
}

// The reference: node to root by explicit multiplication.
Mat3x4 to_root(const SceneNode* n) {
  Mat3x4 m;
  r3d_m34_identity(&m);
  for (; n; n = n->parent) {
    Mat3x4 t;
    r3d_node_xform_matrix(&t, &n->transform);
    r3d_m34_post_mul(&m, &t);
  }
  return m;
}

void expect_same_map(const Mat3x4& a, const Mat3x4& b) {
  const float points[3][3] = {{0, 0, 0}, {1, 2, 3}, {-2, 0.5f, 1}};
  for (const auto& p : points) {
    float x[3], y[3];
    r3d_m34_apply_point(x, p, &a);
    r3d_m34_apply_point(y, p, &b);
    for (int i = 0; i < 3; i++) EXPECT_NEAR(x[i], y[i], 2e-4f);
  }
}

TEST_F(SceneTest, TreeEditsKeepDepthsAndOrder) {
  SceneNode* root = named("root");
  SceneNode* a = named("a");
  SceneNode* b = named("b");
  SceneNode* c = named("c");
  r3d_node_add(root, a);
  r3d_node_add(root, b);
  EXPECT_EQ(root->children, b);  // newest first
  EXPECT_EQ(b->next, a);
  r3d_node_add(c, named("c1"));
  r3d_node_add(a, c);
  EXPECT_EQ(c->depth, 2);
  EXPECT_EQ(c->children->depth, 3);
  r3d_node_remove(c);
  EXPECT_EQ(c->depth, 0);
  EXPECT_EQ(c->children->depth, 1);
  EXPECT_EQ(c->parent, nullptr);
  EXPECT_EQ(a->children, nullptr);
  // Relink keeps the place in the world; under its own parent nothing changes.
  set_kind(a, R3D_XFORM_LP_MATRIX, 1.0f);
  set_kind(b, R3D_XFORM_TRANSLATION, 4.0f);
  set_kind(c, R3D_XFORM_LP_MATRIX, 2.0f);
  r3d_node_add(a, c);
  const Mat3x4 before = to_root(c);
  const Transform kept = c->transform;
  r3d_node_relink(a, c);
  EXPECT_EQ(std::memcmp(&kept, &c->transform, sizeof kept), 0);
  r3d_node_relink(b, c);
  EXPECT_EQ(c->parent, b);
  EXPECT_EQ(c->depth, 2);
  EXPECT_EQ(c->transform.kind, R3D_XFORM_LP_MATRIX);
  expect_same_map(before, to_root(c));
  // Kinds that cannot hold the new placement become a matrix instead of losing it: an
  // identity node moved under another parent, a translation given a turn.
  struct Case {
    uint16_t kind;
    SceneNode* from;
    SceneNode* to;
  } cases[] = {{R3D_XFORM_IDENTITY, a, b}, {R3D_XFORM_TRANSLATION, a, b}};
  for (const Case& k : cases) {
    SceneNode* d = named("d");
    set_kind(d, k.kind, 3.0f);
    r3d_node_add(k.from, d);
    const Mat3x4 placed = to_root(d);
    r3d_node_relink(k.to, d);
    expect_same_map(placed, to_root(d));
    EXPECT_EQ(d->transform.kind, R3D_XFORM_MATRIX) << k.kind;
    r3d_node_remove(d);
    r3d_node_free(d);
  }

  // Enumeration may free the child it is given.
  int seen = 0;
  auto free_each = [](SceneNode* child, void* user) -> int32_t {
    ++*static_cast<int*>(user);
    r3d_node_remove(child);
    r3d_node_free(child);
    return 0;
  };
  EXPECT_EQ(r3d_node_enum_children(root, free_each, &seen), 0);
  EXPECT_EQ(seen, 2);
  EXPECT_EQ(root->children, nullptr);
  r3d_node_free(root);
}

TEST_F(SceneTest, PathSearch) {
  SceneNode* root = named("root");
  SceneNode* a = r3d_node_add(root, named("a"));
  r3d_node_add(root, named("other"));
  SceneNode* x = r3d_node_add(a, named("x"));
  SceneNode* y = r3d_node_add(a, named("y"));
  SceneNode* b = r3d_node_add(x, named("b"));
  EXPECT_EQ(r3d_node_search(root, "a/*"), y);  // list order: newest first
  SceneNode* out[8] = {};
  EXPECT_EQ(r3d_node_search_many(root, "a/*", out, 8), 2);
  EXPECT_EQ(out[0], y);
  EXPECT_EQ(out[1], x);
  EXPECT_EQ(r3d_node_search(root, "//A///x//b/"), b);
  EXPECT_EQ(r3d_node_search(root, "a/x/b"), b);
  EXPECT_EQ(r3d_node_search_many(root, nullptr, out, 8), 2);  // the direct children
  EXPECT_EQ(r3d_node_search_many(root, "*/?", out, 1), 1);
  EXPECT_EQ(r3d_node_search(root, "a/z"), nullptr);
  r3d_node_free(root);
}

TEST_F(SceneTest, NodeToNodeTransformsForEveryKind) {
  // Two branches under a root, each node of a different kind; a second tree as well.
  for (uint16_t first = 0; first < R3D_XFORM_KIND_COUNT; first++) {
    SCOPED_TRACE(first);
    SceneNode* root = named("root");
    SceneNode* other_root = named("elsewhere");
    set_kind(root, uint16_t((first + 3) % 7), 0.25f);
    SceneNode* chain[2][3];
    for (int side = 0; side < 2; side++) {
      SceneNode* parent = root;
      for (int d = 0; d < 3; d++) {
        chain[side][d] = r3d_node_add(parent, named("n"));
        set_kind(chain[side][d], uint16_t((first + side * 3 + d) % 7), float(d + side) + 0.5f);
        parent = chain[side][d];
      }
    }
    SceneNode* stranger = r3d_node_add(other_root, named("s"));
    set_kind(other_root, R3D_XFORM_LP_MATRIX, 3.0f);
    set_kind(stranger, uint16_t(first), -1.0f);
    std::vector<SceneNode*> all = {root, stranger, other_root};
    for (auto& side : chain)
      for (SceneNode* n : side) all.push_back(n);
    for (SceneNode* from : all)
      for (SceneNode* to : all) {
        Mat3x4 got, inv, expected;
        r3d_node_to_node_transform(&got, from, to);
        const Mat3x4 wt = to_root(to);
        ASSERT_NE(r3d_m34_inverse(&inv, &wt), R3D_INVERSE_FAILED);
        const Mat3x4 wf = to_root(from);
        r3d_m34_mul(&expected, &wf, &inv);
        expect_same_map(got, expected);
      }
    // To an ancestor, and to a node that is not one.
    Mat3x4 m;
    uint8_t kind = 99;
    EXPECT_EQ(r3d_node_to_node_matrix_typed(chain[0][2], root, &m, &kind), 1);
    EXPECT_EQ(r3d_node_to_node_matrix(chain[0][2], chain[1][0], &m), 0);
    EXPECT_EQ(r3d_node_to_node_matrix(chain[0][2], nullptr, &m), 1);
    expect_same_map(m, to_root(chain[0][2]));
    EXPECT_EQ(r3d_node_to_node_transform(&m, chain[0][0], chain[0][0]), R3D_XFORM_IDENTITY);
    r3d_node_free(root);
    r3d_node_free(other_root);
  }
}

TEST_F(SceneTest, KindTableKeepsGeneralMatricesGeneral) {
  for (int a = 0; a < R3D_XFORM_KIND_COUNT; a++) {
    EXPECT_EQ(g_r3d_kind_table[0][a], R3D_XFORM_MATRIX);
    EXPECT_EQ(g_r3d_kind_table[a][0], R3D_XFORM_MATRIX);
    EXPECT_EQ(g_r3d_kind_table[R3D_XFORM_IDENTITY][a], a);
    EXPECT_EQ(g_r3d_kind_table[a][R3D_XFORM_IDENTITY], a);
  }
}

TEST_F(SceneTest, CameraMatrices) {
  SceneNode* cam = r3d_node_allocate(R3D_NODE_CAMERA, nullptr);
  Camera* c = static_cast<Camera*>(cam->type_data);
  EXPECT_EQ(c->type, R3D_CAMERA_PERSPECTIVE_OFFSET);
  EXPECT_EQ(c->fov, 8190);
  EXPECT_EQ(c->yon, 10.0f);
  Mat4x4 m;
  EXPECT_EQ(r3d_camera_to_screen_matrix(&m, cam), 241);
  // Hither maps to depth +1 and yon to -1 after the divide.
  float out[4];
  const float near_point[3] = {0, 0, -1.0f}, far_point[3] = {0, 0, -10.0f};
  r3d_m4_apply_point(out, near_point, &m);
  EXPECT_NEAR(out[2] / out[3], 1.0f, 1e-5f);
  r3d_m4_apply_point(out, far_point, &m);
  EXPECT_NEAR(out[2] / out[3], -1.0f, 1e-5f);
  Mat4x4 untouched;
  std::memset(&untouched, 0x5A, sizeof untouched);
  Mat4x4 copy = untouched;
  c->type = R3D_CAMERA_NONE;
  EXPECT_EQ(r3d_camera_to_screen_matrix(&copy, cam), 241);
  EXPECT_EQ(std::memcmp(&copy, &untouched, sizeof copy), 0);
  c->type = 9;
  EXPECT_EQ(r3d_camera_to_screen_matrix(&m, cam), 0);
  c->type = R3D_CAMERA_PARALLEL_OFFSET;
  EXPECT_THROW(r3d_camera_to_screen_matrix(&m, cam), r3d_test::Fatal);  // width 0
  c->width = 4.0f, c->height = 2.0f;
  EXPECT_EQ(r3d_camera_to_screen_matrix(&m, cam), 242);
  const float corner[3] = {2.0f, 1.0f, -1.0f};
  r3d_m4_apply_point(out, corner, &m);
  EXPECT_NEAR(out[0], 1.0f, 1e-6f);
  EXPECT_NEAR(out[1], 1.0f, 1e-6f);
  EXPECT_NEAR(out[2], 1.0f, 1e-6f);
  // The plain parallel camera: x and y by the view size alone, depth as the offset camera.
  c->type = R3D_CAMERA_PARALLEL;
  EXPECT_EQ(r3d_camera_to_screen_matrix(&m, cam), 242);
  r3d_m4_apply_point(out, corner, &m);
  EXPECT_NEAR(out[0], 0.5f, 1e-6f);
  EXPECT_NEAR(out[1], 0.5f, 1e-6f);
  EXPECT_NEAR(out[2], 1.0f, 1e-6f);
  r3d_m4_apply_point(out, far_point, &m);
  EXPECT_NEAR(out[2], -1.0f, 1e-6f);
  c->hither = 20.0f;
  EXPECT_THROW(r3d_camera_to_screen_matrix(&m, cam), r3d_test::Fatal);  // hither not below yon
  r3d_node_free(cam);
}

TEST_F(SceneTest, HierarchyBounds) {
  Model* box = r3d_model_allocate("box", 0, 0);
  box->bounds_min[0] = box->bounds_min[1] = box->bounds_min[2] = -1.0f;
  box->bounds_max[0] = box->bounds_max[1] = box->bounds_max[2] = 1.0f;
  SceneNode* root = named("root");
  float b[6];
  r3d_node_hierarchy_bounds(b, root);
  EXPECT_EQ(std::bit_cast<uint32_t>(b[0]), 0x7F7FFFFFu);  // empty: min above max
  EXPECT_GT(b[0], b[3]);
  SceneNode* holder = r3d_node_add(root, named("holder"));
  holder->model = box;  // inherited by the model node below
  set_kind(holder, R3D_XFORM_TRANSLATION, 5.0f);
  SceneNode* item = r3d_node_add(holder, named("item", R3D_NODE_MODEL));
  item->transform.kind = R3D_XFORM_MATRIX;
  r3d_m34_scale(&item->transform.data.matrix, 2.0f, 1.0f, 1.0f);
  r3d_node_hierarchy_bounds(b, root);
  EXPECT_FLOAT_EQ(b[0], 3.0f);
  EXPECT_FLOAT_EQ(b[3], 7.0f);
  EXPECT_FLOAT_EQ(b[1], -2.0f);
  EXPECT_FLOAT_EQ(b[4], 0.0f);
  // The box follows the pivot, as the drawn vertices do: x from -1 - 3 to 1 - 3, scaled
  // by 2 and moved by 5.
  box->pivot[0] = 3.0f;
  r3d_node_hierarchy_bounds(b, root);
  EXPECT_FLOAT_EQ(b[0], -3.0f);
  EXPECT_FLOAT_EQ(b[3], 1.0f);
  r3d_node_free(root);
  r3d_model_free(box);
}

}  // namespace
