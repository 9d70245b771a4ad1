// Model, scene node and material files: round trips in both encodings compared field by
// field, the chunks each writer leaves out, the older chunk forms, saves through a
// temporary file, and damaged files, which give a report naming the file and no object
// rather than a read past any block or an object that would crash later.
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/r3d_core/test_r3d_core_util.h"
#include "tests/r3d_scene/scene_test_util.h"
#include "tests/support/support.h"

namespace {

using r3d_scene_test::SceneTest;

// The same name gives the same path, so a test that saves once per encoding replaces the file of
// the pass before.
std::string temp(const std::string& name) { return test_temp_dir() + "/" + name; }

// A file that can't be opened gives an empty vector, because the stream iterator then equals the
// end iterator at once. The check for a leftover temporary file relies on this.
std::vector<uint8_t> file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
// Opening for output empties an existing file first, so a short variant leaves no tail of a longer
// one. The stream closes on return, so the bytes are in place before a loader opens the path.
void put_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A fatal handler that returns: the readers must then give up the file soundly.
std::vector<std::string> s_reports;
// The text is copied into a string, so the reports can still be searched after the failing call
// has returned.
void keep_report(const char* text) { s_reports.push_back(text); }
// Warnings go to the usual test collector; only the last entry differs, which stores the text and
// lets the call that failed carry on to its own error return.
const ErrorHandler s_returning = {0, r3d_test::on_warning, keep_report};

// The chunk ids of a file in order (the header chunk included).
std::vector<uint32_t> chunk_ids(const std::string& path) {
  // The list stays empty when the file can't be opened. Chunk id 0, which ends an object, is
  // listed like the others; only a negative id stops the loop.
  std::vector<uint32_t> ids;
  ChunkFile* cf = r3d_cfile_open(path.c_str(), 0, R3D_SCALAR_FLOAT);
  if (!cf) return ids;
  for (;;) {
    uint32_t length = 0;
    const int32_t id = cf->ops->header_read(cf, &length);
    if (id < 0) break;
    ids.push_back(uint32_t(id));
    // What is skipped is what the file object says is left of the chunk, not the length just read.
    // The clamp has to come before the cast: -1 would turn into a skip of 4294967295.
    cf->ops->skip(cf, uint32_t(cf->chunk_left > 0 ? cf->chunk_left : 0));
  }
  r3d_cfile_close(cf);
  return ids;
}

// Files hold materials by name, so a loaded model gets this same pointer back only while the
// material is registered.
Material* registered_material(const char* name, uint32_t colour) {
  Material* m = r3d_mtl_allocate(name);
  m->colour = colour;
  return r3d_mtl_add(m);
}

// A model of four vertices and three faces; with materials, two faces use a and one none.
Model* sample_model(const char* name, bool mapped, Material* a, Material* b) {
  // The first vertex has map coordinates (0, 1) and the last (0.375, 0.25) when mapped is set. The
  // caller may pass null for either material.
  Model* m = r3d_model_allocate(name, 4, 3);
  for (int i = 0; i < 4; i++) {
    Vertex& v = m->vertices[i];
    // Multiples of a quarter are exact in a float, so both encodings can be compared without a
    // tolerance. Vertex 0 gets y = -0.0f, and positions are compared as bytes, so the sign of that
    // zero has to survive as well. Vertex 3 is (4.5, -3, 2.25).
    v.position[0] = float(i) * 1.5f, v.position[1] = -float(i), v.position[2] = 0.25f * float(i * i);
    v.u = mapped ? 0.125f * float(i) : 0.0f;
    v.v = mapped ? 1.0f - 0.25f * float(i) : -0.0f;  // a negative zero counts as no map
    v.colour_index = uint8_t(10 + i), v.red = uint8_t(i * 40), v.green = 7, v.blue = uint8_t(255 - i);
  }
  // Faces 1 and 2 use vertex 3, so the model is valid with four vertices and broken with three.
  // The violation table depends on that: face 0 still passes there and face 1 is the first to
  // fail.
  const uint16_t corners[3][3] = {{0, 1, 2}, {0, 2, 3}, {3, 2, 1}};
  for (int i = 0; i < 3; i++) {
    Face& f = m->faces[i];
    f.a = corners[i][0], f.b = corners[i][1], f.c = corners[i][2];
    // One separate bit per face: 0x1, 0x20 and 0x400.
    f.smoothing = uint16_t(1u << (i * 5));
    f.colour_index = uint8_t(i), f.red = uint8_t(100 + i), f.green = 1, f.blue = 2;
    f.edge_flags = uint8_t(i);
    // Faces 0 and 2 take a, face 1 takes b, so a writer that collects names has to recognise a
    // when it meets it again.
    f.material = i == 0 ? a : i == 1 ? b : a;
  }
  // 0x1F7 & 0x17 is 0x17: the file bits are all set, and the higher ones show that the writer
  // drops them.
  m->flags = 0x1F7;  // only 0x17 stays in a file
  m->pivot[0] = 1.0f, m->pivot[1] = -2.0f, m->pivot[2] = 0.5f;
  m->radius = 9.5f;
  m->bounds_min[0] = -1.0f, m->bounds_max[2] = 4.0f;
  return m;
}

// An ASSERT in here ends only this helper, not the calling test; it guards the reads that follow,
// first against a null model and later against arrays shorter than the expected ones.
void expect_same_model(const Model* got, const Model* want) {
  ASSERT_NE(got, nullptr);
  EXPECT_STREQ(got->name, want->name);
  EXPECT_EQ(got->flags, want->flags & 0x17);
  EXPECT_EQ(std::memcmp(got->pivot, want->pivot, sizeof got->pivot), 0);
  EXPECT_EQ(got->radius, want->radius);
  EXPECT_EQ(std::memcmp(got->bounds_min, want->bounds_min, sizeof got->bounds_min), 0);
  EXPECT_EQ(std::memcmp(got->bounds_max, want->bounds_max, sizeof got->bounds_max), 0);
  ASSERT_EQ(got->vertex_count, want->vertex_count);
  ASSERT_EQ(got->face_count, want->face_count);
  // The array has to belong to the model as a child resource, so that freeing the model releases
  // it too.
  EXPECT_EQ(r3d_res_is_child(got, got->vertices), 1);
  EXPECT_EQ(r3d_res_is_child(got, got->name), 1);
  for (int i = 0; i < want->vertex_count; i++) {
    SCOPED_TRACE(i);
    const Vertex &g = got->vertices[i], &w = want->vertices[i];
    EXPECT_EQ(std::memcmp(g.position, w.position, sizeof g.position), 0);
    // Compared by value and not as bytes, so the -0.0f that the unmapped sample holds in v matches
    // a loaded 0.0f.
    EXPECT_EQ(g.u, w.u);
    EXPECT_EQ(g.v, w.v);
    EXPECT_EQ(g.colour_index, w.colour_index);
    // Packing lets one comparison cover red, green and blue. The index is passed as 0 here because
    // the line above has already compared it.
    EXPECT_EQ(r3d_colour_pack(0, g.red, g.green, g.blue), r3d_colour_pack(0, w.red, w.green, w.blue));
  }
  for (int i = 0; i < want->face_count; i++) {
    SCOPED_TRACE(i);
    const Face &g = got->faces[i], &w = want->faces[i];
    EXPECT_EQ(g.a, w.a);
    EXPECT_EQ(g.b, w.b);
    EXPECT_EQ(g.c, w.c);
    EXPECT_EQ(g.smoothing, w.smoothing);
    // This compares pointers: the name in the file must lead back to the very object the saved
    // face used, or to null where it had none.
    EXPECT_EQ(g.material, w.material);
    EXPECT_EQ(r3d_colour_pack(g.colour_index, g.red, g.green, g.blue),
              r3d_colour_pack(w.colour_index, w.red, w.green, w.blue));
    EXPECT_EQ(g.edge_flags, w.edge_flags);
  }
}

constexpr int32_t FORMATS[] = {R3D_CFILE_BINARY, R3D_CFILE_TEXT};

class File3dTest : public SceneTest {
 protected:
  void TearDown() override {
    // A test that stops at an ASSERT may leave the returning handler installed, so the usual one
    // is put back before the base class cleans up.
    r3d_err_handler_set(&r3d_test::g_test_handler);
    // The load stack is global. Whatever a loader left on it would be waiting for the next test's
    // load, so it must be empty after successful and failed loads alike.
    EXPECT_EQ(g_r3d_load_depth, 0);
    SceneTest::TearDown();
  }
};

}  // namespace

// Two models go into one file, one with map coordinates and materials and one with neither, so the
// optional chunks are seen both present and left out. Later steps cover materials that the
// registry can't supply.
TEST_F(File3dTest, ModelsRoundTripInBothEncodings) {
  Material* hull = registered_material("hull", 0x336699);
  Material* glass = registered_material("glass \"clear\"", 0x00FF00);
  Model* with_all = sample_model("ship", true, hull, glass);
  Model* plain = sample_model("rock", false, nullptr, nullptr);
  Model* both[2] = {with_all, plain};
  for (int32_t format : FORMATS) {
    SCOPED_TRACE(format);
    // The save calls take no encoding; they follow this global mode. After the loop it is still
    // the last entry of FORMATS, so the single-model file further down is written as text.
    r3d_cfile_write_mode_set(format);
    const std::string path = temp("two.3d");
    ASSERT_EQ(r3d_model_save_many(path.c_str(), both, 2), 2);
    // No map coordinates without a non-zero u or v, no material chunks without materials.
    const std::vector<uint32_t> want_ids = {18, 54, 23, 24, 53, 22, 26, 0, 54, 23, 53, 0};
    // 18 is the file header, 54 starts a model and 0 ends it. In between, 23 holds vertices, 24
    // map coordinates, 53 faces, 22 the material names and 26 the faces' indices into those names.
    EXPECT_EQ(chunk_ids(path), want_ids);
    // There is room for four but the file has two: the result counts the models loaded, not the
    // slots. The unused slots start as null and are handed to r3d_model_free with the others.
    Model* got[4] = {};
    ASSERT_EQ(r3d_model_load_many(path.c_str(), got, 4), 2);
    expect_same_model(got[0], with_all);
    expect_same_model(got[1], plain);
    // No map coordinate chunk was written for this model, so the zero comes from the vertex array
    // the loader made and not from the file.
    EXPECT_EQ(got[1]->vertices[3].v, 0.0f);
    // The first of several, and the count of the file.
    Model* first = r3d_model_load(path.c_str());
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->name, "ship");
    // Starting at -1 shows that the call really writes the count.
    int32_t count = -1;
    EXPECT_EQ(r3d_model_file_count(path.c_str(), &count), R3D_OK);
    EXPECT_EQ(count, 2);
    for (Model* m : got) r3d_model_free(m);
    r3d_model_free(first);
  }
  // A material that is not registered comes from the find-failed hook, or is none.
  r3d_mtl_remove(glass);
  // The model still points at glass, so its name is written even though the registry no longer has
  // it.
  ASSERT_EQ(r3d_model_save(temp("one.3d").c_str(), with_all), 1);
  Model* back = r3d_model_load(temp("one.3d").c_str());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->faces[0].material, hull);
  EXPECT_EQ(back->faces[1].material, nullptr);
  // The hook below is a lambda that captures nothing, so it can reach the material only through a
  // static. It is assigned separately, since an initialiser would run just once per process.
  static Material* s_supplied;
  s_supplied = glass;
  r3d_mtl_find_hook_set(
      [](const char* pattern) -> void* { return std::string(pattern) == "glass \"clear\"" ? s_supplied : nullptr; });
  back = r3d_model_load(temp("one.3d").c_str());
  // The hook is cleared before the next ASSERT, which could otherwise leave the test with the hook
  // still set.
  r3d_mtl_find_hook_set(nullptr);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->faces[1].material, glass);
}

// The binary layout of a small model, byte for byte: the records' member order is the
// file format.
TEST_F(File3dTest, BinaryModelGoldenBytes) {
  Model* m = r3d_model_allocate("t", 3, 1);
  // 0x0103 & 0x17 is 0x0003, which is why the expected flag bytes are 0, 3.
  m->flags = 0x0103;
  m->pivot[0] = 1.0f;
  m->vertices[1].position[0] = 2.0f;
  m->vertices[2].position[1] = -1.0f;
  m->vertices[2].colour_index = 5, m->vertices[2].red = 6, m->vertices[2].green = 7, m->vertices[2].blue = 8;
  Face& f = m->faces[0];
  f.a = 0, f.b = 1, f.c = 2, f.smoothing = 4, f.colour_index = 9, f.red = 10, f.green = 11, f.blue = 12;
  f.edge_flags = 1;
  r3d_cfile_write_mode_set(R3D_CFILE_BINARY);
  const std::string path = temp("golden.3d");
  ASSERT_EQ(r3d_model_save(path.c_str(), m), 1);
  const std::vector<uint8_t> z4(4, 0), z12(12, 0);
  // Numbers are stored high byte first. A chunk is a 4-byte id, a 4-byte length and the data, and
  // the length leaves out those eight bytes. The record's 46 is name 2 (letter and terminator),
  // flags 2, pivot 12, crease angle 2, radius 4 and bounds 24.
  std::vector<uint8_t> want = {
      0, 0, 0, 0x12, 0, 0, 0, 8,  0,   0, 0xFA, 0xCE, 0,    0,    0, 2,   // header
      0, 0, 0, 54,   0, 0, 0, 46, 't', 0, 0,    3,    0x3F, 0x80, 0, 0};  // name, flags, pivot x
  auto add = [&want](const std::vector<uint8_t>& bytes) { want.insert(want.end(), bytes.begin(), bytes.end()); };
  add({0, 0, 0, 0, 0, 0, 0, 0});                // pivot y, z
  add({0, 0});                                  // crease angle
  add(z4);                                      // radius
  add(z12);                                     // bounds min
  add(z12);                                     // bounds max
  // The length 52 is the 4-byte count plus 3 * 16: three floats and four colour bytes per vertex.
  add({0, 0, 0, 23, 0, 0, 0, 52, 0, 0, 0, 3});  // vertices: 3 of 16 bytes
  add(z12), add(z4);                            // position, colour
  add({0x40, 0, 0, 0}), add({0, 0, 0, 0, 0, 0, 0, 0}), add(z4);
  // Vertex 2: y = -1.0f is BF 80 00 00, followed by colour index, red, green and blue.
  add({0, 0, 0, 0, 0xBF, 0x80, 0, 0, 0, 0, 0, 0, 5, 6, 7, 8});
  // 17 is the 4-byte count plus one 13-byte face: four 16-bit values, four colour bytes and the
  // edge flags. The material isn't part of the record; it would go into chunks of its own.
  add({0, 0, 0, 53, 0, 0, 0, 17, 0, 0, 0, 1});      // faces: 1 of 13 bytes
  add({0, 0, 0, 1, 0, 2, 0, 4, 9, 10, 11, 12, 1});  // a, b, c, smoothing, colour, edges
  add({0, 0, 0, 0, 0, 0, 0, 0});                    // end
  EXPECT_EQ(file_bytes(path), want);
}

// The tree covers the typed nodes and the different transform kinds. Both encodings must give back
// the order of the children, the parents and depths, and references that lead to the same
// registered objects.
TEST_F(File3dTest, NodeTreesRoundTripInBothEncodings) {
  Material* paint = registered_material("paint", 0x102030);
  Model* hull = r3d_model_add(sample_model("hull", false, nullptr, nullptr));
  // Nodes whose transform data holds only what their kind writes.
  auto make = [](uint8_t type, const char* name) {
    SceneNode* n = r3d_node_allocate(type, nullptr);
    // The node keeps the pointer it is given here, so the name must outlive the node; the string
    // literals passed in do.
    n->name = name;
    std::memset(&n->transform.data, 0, sizeof n->transform.data);
    return n;
  };
  SceneNode* root = make(R3D_NODE_GROUP, "root");
  root->transform.kind = R3D_XFORM_EULER;
  root->transform.data.euler.angles = {1024, 2048, 4096, 0x11};
  root->transform.data.euler.translation[2] = -3.0f;
  SceneNode* light = make(R3D_NODE_LIGHT, "lamp");
  // r3d_node_allocate has already made the data block that fits the type, so the test fills it in
  // place; the same goes for the camera, the box and the clip plane.
  auto* l = static_cast<Light*>(light->type_data);
  l->flags = R3D_LIGHT_CONE | R3D_LIGHT_SWITCH, l->colour = 0xFFEEDD;
  l->attenuation_constant = 0.5f, l->attenuation_linear = 0.25f, l->attenuation_quadratic = 0.125f;
  l->outer_angle = 4096, l->inner_angle = 2048;
  light->transform.kind = R3D_XFORM_LOOK_UP;
  light->transform.data.look = {{0, 0, -1}, {0, 1, 0}, {}, {5, 6, 7}};
  SceneNode* camera = make(R3D_NODE_CAMERA, "eye");
  auto* c = static_cast<Camera*>(camera->type_data);
  c->type = R3D_CAMERA_PERSPECTIVE, c->fov = 12288, c->hither = 0.5f, c->yon = 900.0f, c->aspect = 1.25f;
  c->width = 2.0f, c->height = 1.5f;
  camera->transform.kind = R3D_XFORM_QUATERNION;
  camera->transform.data.quat.q = {0.0f, 0.6f, 0.0f, 0.8f};
  SceneNode* box = make(R3D_NODE_BOUNDS_ALL, "box");  // type 6 keeps its box too
  auto* b = static_cast<Bounds*>(box->type_data);
  b->min[0] = -1, b->min[1] = -2, b->min[2] = -3, b->max[0] = 4, b->max[1] = 5, b->max[2] = 6;
  box->transform.kind = R3D_XFORM_IDENTITY;
  SceneNode* clip = make(R3D_NODE_CLIP_PLANE, "cut");
  auto* p = static_cast<ClipPlane*>(clip->type_data);
  p->plane[0] = 0.6f, p->plane[1] = 0.8f, p->plane[2] = 0.0f, p->plane[3] = -2.5f;
  clip->transform.kind = R3D_XFORM_TRANSLATION;
  // A translation uses row 3 of the matrix. The other rows keep the zeros from make, and the
  // comparison below expects zeros there after loading too.
  clip->transform.data.matrix.m[3][1] = 8.0f;
  SceneNode* ship = make(R3D_NODE_MODEL, "ship");
  // Model and material are stored by name, so both were registered above before the tree is saved.
  ship->model = hull, ship->material = paint, ship->style = 3;
  ship->transform.kind = R3D_XFORM_MATRIX;
  r3d_m34_scale(&ship->transform.data.matrix, 2.0f, 3.0f, 4.0f);
  r3d_m34_post_translate(&ship->transform.data.matrix, 1.0f, 2.0f, 3.0f);
  SceneNode* turret = make(R3D_NODE_MODEL, "turret");
  turret->transform.kind = R3D_XFORM_LP_MATRIX;
  r3d_m34_rotate_y(&turret->transform.data.matrix, 16384);
  // This gives a second level below the root, so the loader has to attach a child to a node that
  // is itself a child.
  r3d_node_add(ship, turret);
  // Added first-to-last in reverse, so the children run lamp, eye, box, cut, ship.
  for (SceneNode* n : {ship, clip, box, camera, light}) r3d_node_add(root, n);
  const char* order[] = {"lamp", "eye", "box", "cut", "ship"};

  for (int32_t format : FORMATS) {
    SCOPED_TRACE(format);
    r3d_cfile_write_mode_set(format);
    const std::string path = temp("tree.nod");
    // The result counts trees, not nodes: the root with its six descendants is 1.
    ASSERT_EQ(r3d_node_save(path.c_str(), root), 1);
    SceneNode* got = r3d_node_load(path.c_str());
    ASSERT_NE(got, nullptr);
    EXPECT_STREQ(got->name, "root");
    EXPECT_EQ(got->parent, nullptr);
    int i = 0;
    const SceneNode* want = root->children;
    for (const SceneNode* n = got->children; n; n = n->next, want = want->next, i++) {
      SCOPED_TRACE(i);
      // This has to stop the test, not just record a failure: a sixth loaded child would read past
      // order and leave want null.
      ASSERT_LT(i, 5);
      EXPECT_STREQ(n->name, order[i]);
      EXPECT_EQ(n->type, want->type);
      EXPECT_EQ(n->style, want->style);
      // Depth counts from the loaded root, which is 0; the turret below the ship is checked for 2
      // further down.
      EXPECT_EQ(n->depth, 1);
      EXPECT_EQ(n->parent, got);
      EXPECT_EQ(n->model, want->model);
      EXPECT_EQ(n->material, want->material);
      ASSERT_EQ(n->transform.kind, want->transform.kind);
      if (n->transform.kind != R3D_XFORM_IDENTITY) {
        // The whole union is compared, including bytes the transform kind doesn't use. That works
        // only because make cleared them before the fields were set.
        EXPECT_EQ(std::memcmp(&n->transform.data, &want->transform.data, sizeof n->transform.data), 0);
      }
      if (n->type_data) {  // freed with its node
        EXPECT_EQ(r3d_res_is_child(n, n->type_data), 1);
      }
    }
    // The loop ends with the loaded list, so a list that is too short shows up only here.
    EXPECT_EQ(i, 5);
    EXPECT_EQ(got->transform.kind, R3D_XFORM_EULER);
    // The loop above visits only the children, so the root's transform is compared separately, and
    // only its Euler member.
    EXPECT_EQ(std::memcmp(&got->transform.data.euler, &root->transform.data.euler, sizeof(TransformEuler)), 0);
    // From here the nodes are reached by position: lamp, then next for eye, box, cut and ship.
    // Changing the order of the children means changing these chains too.
    const SceneNode* gl = got->children;
    const auto* l2 = static_cast<const Light*>(gl->type_data);
    ASSERT_NE(l2, nullptr);
    EXPECT_EQ(l2->flags, l->flags);
    EXPECT_EQ(l2->colour, l->colour);
    EXPECT_EQ(l2->attenuation_constant, l->attenuation_constant);
    EXPECT_EQ(l2->attenuation_linear, l->attenuation_linear);
    EXPECT_EQ(l2->attenuation_quadratic, l->attenuation_quadratic);
    EXPECT_EQ(l2->outer_angle, l->outer_angle);
    EXPECT_EQ(l2->inner_angle, l->inner_angle);
    const auto* c2 = static_cast<const Camera*>(gl->next->type_data);
    ASSERT_NE(c2, nullptr);
    EXPECT_EQ(c2->type, c->type);
    EXPECT_EQ(c2->fov, c->fov);
    EXPECT_EQ(c2->hither, c->hither);
    EXPECT_EQ(c2->yon, c->yon);
    EXPECT_EQ(c2->aspect, c->aspect);
    EXPECT_EQ(c2->width, c->width);
    EXPECT_EQ(c2->height, c->height);
    const auto* b2 = static_cast<const Bounds*>(gl->next->next->type_data);
    ASSERT_NE(b2, nullptr);
    EXPECT_EQ(std::memcmp(b2, b, sizeof(Bounds)), 0);
    const auto* p2 = static_cast<const ClipPlane*>(gl->next->next->next->type_data);
    ASSERT_NE(p2, nullptr);
    EXPECT_EQ(std::memcmp(p2, p, sizeof(ClipPlane)), 0);
    const SceneNode* ship2 = gl->next->next->next->next;
    // A model node carries no data block; it refers to its model and material instead.
    EXPECT_EQ(ship2->type_data, nullptr);
    ASSERT_NE(ship2->children, nullptr);
    EXPECT_STREQ(ship2->children->name, "turret");
    EXPECT_EQ(ship2->children->depth, 2);
    EXPECT_EQ(ship2->children->children, nullptr);
    int32_t count = 0;
    EXPECT_EQ(r3d_node_file_count(path.c_str(), &count), R3D_OK);
    EXPECT_EQ(count, 1);
    r3d_node_free(got);
  }
  // A tree A(B, C): the children come back in their order; two trees in one file.
  SceneNode* a = r3d_node_allocate(R3D_NODE_GROUP, nullptr);
  SceneNode* bn = r3d_node_allocate(R3D_NODE_GROUP, nullptr);
  SceneNode* cn = r3d_node_allocate(R3D_NODE_GROUP, nullptr);
  a->name = "A", bn->name = "B", cn->name = "C";
  // A new child goes in front of its siblings, so C is added first to get the order B, C.
  r3d_node_add(a, cn);
  r3d_node_add(a, bn);
  // The second tree is the large one from above, so the reader has to find where the small one
  // ends.
  SceneNode* trees[2] = {a, root};
  ASSERT_EQ(r3d_node_save_many(temp("trees.nod").c_str(), trees, 2), 2);
  SceneNode* got[3] = {};
  ASSERT_EQ(r3d_node_load_many(temp("trees.nod").c_str(), got, 3), 2);
  EXPECT_STREQ(got[0]->children->name, "B");
  EXPECT_STREQ(got[0]->children->next->name, "C");
  EXPECT_STREQ(got[1]->name, "root");
}

// The file holds only the names of the maps and tables. They must be registered before loading,
// and the loader must look in the right registry: textures in one, shade tables in the other.
TEST_F(File3dTest, MaterialsRoundTripInBothEncodings) {
  PixelBuffer* map = r3d_pix_allocate(R3D_PIXEL_INDEX8, 4, 4, nullptr, 0);
  map->identifier = "stripes";
  r3d_map_add(map);
  PixelBuffer* shade = r3d_pix_allocate(R3D_PIXEL_INDEX8, 4, 4, nullptr, 0);
  shade->identifier = "light";
  r3d_table_add(shade);
  Material* full = r3d_mtl_allocate("full");
  full->colour = 0x123456, full->opacity = 128;
  full->ka = 0.25f, full->kd = 0.5f, full->ks = 0.75f, full->power = 12.0f;
  // The top bit is set, so a reader that went through a signed or narrower number would show here.
  // The next values test the same kind of edge: -70000 doesn't fit 16 bits, and INT32_MIN is the
  // lowest 32-bit integer.
  full->flags = 0x80000013u, full->flags2 = 0x10Au;
  full->fog_a = -70000, full->fog_b = 123456, full->fog_c = 0x7F102030;
  full->mode_value = INT32_MIN;
  // These values are exact in a float, so the matrix can be compared as bytes after the text
  // encoding as well.
  full->map_transform = {{{2.0f, 0.5f}, {-0.5f, 3.0f}, {0.25f, 0.125f}}};
  full->index_base = 64, full->index_range = 15;
  full->colour_map = map, full->screendoor = map;
  full->index_shade = shade, full->index_blend = shade, full->index_fog = shade;
  // A material without references, to show that the five name chunks are left out.
  Material* bare = r3d_mtl_allocate("bare");
  Material* both[2] = {full, bare};
  for (int32_t format : FORMATS) {
    SCOPED_TRACE(format);
    r3d_cfile_write_mode_set(format);
    const std::string path = temp("set.mtl");
    ASSERT_EQ(r3d_mtl_save_many(path.c_str(), both, 2), 2);
    // 18 is the file header, 60 a material record and 0 its end. The five ids between them are the
    // five references of the full material, a chunk for each, even where two fields share one map.
    const std::vector<uint32_t> want_ids = {18, 60, 28, 31, 30, 32, 59, 0, 60, 0};
    EXPECT_EQ(chunk_ids(path), want_ids);
    Material* got[2] = {};
    ASSERT_EQ(r3d_mtl_load_many(path.c_str(), got, 2), 2);
    const Material* g = got[0];
    EXPECT_STREQ(g->name, "full");
    EXPECT_EQ(g->colour, full->colour);
    EXPECT_EQ(g->opacity, full->opacity);
    EXPECT_EQ(g->ka, full->ka);
    EXPECT_EQ(g->kd, full->kd);
    EXPECT_EQ(g->ks, full->ks);
    EXPECT_EQ(g->power, full->power);
    EXPECT_EQ(g->flags, full->flags);
    EXPECT_EQ(g->flags2, full->flags2);
    EXPECT_EQ(g->fog_a, full->fog_a);
    EXPECT_EQ(g->fog_b, full->fog_b);
    EXPECT_EQ(g->fog_c, full->fog_c);
    EXPECT_EQ(g->mode_value, full->mode_value);
    EXPECT_EQ(std::memcmp(&g->map_transform, &full->map_transform, sizeof(Mat2x3)), 0);
    EXPECT_EQ(g->index_base, full->index_base);
    EXPECT_EQ(g->index_range, full->index_range);
    EXPECT_EQ(g->colour_map, map);  // texture maps
    EXPECT_EQ(g->screendoor, map);
    EXPECT_EQ(g->index_shade, shade);  // shade tables
    EXPECT_EQ(g->index_blend, shade);
    EXPECT_EQ(g->index_fog, shade);
    // The loaded name is a child of the material, so it goes when the material is freed.
    EXPECT_EQ(r3d_res_is_child(g, g->name), 1);
    EXPECT_STREQ(got[1]->name, "bare");
    EXPECT_EQ(got[1]->colour_map, nullptr);
    EXPECT_EQ(got[1]->index_shade, nullptr);
    Material* first = r3d_mtl_load(path.c_str());
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->name, "full");
    for (Material* m : got) r3d_mtl_free(m);
    r3d_mtl_free(first);
  }
  // With no array, every registered material is saved.
  r3d_mtl_add(full);
  r3d_mtl_add(bare);
  // The result 2 counts full and bare, which were registered just above; until then they could be
  // saved only through the array.
  ASSERT_EQ(r3d_mtl_save_many(temp("all.mtl").c_str(), nullptr, 0), 2);
  int32_t count = 0;
  EXPECT_EQ(r3d_mtl_file_count(temp("all.mtl").c_str(), &count), R3D_OK);
  EXPECT_EQ(count, 2);
}

TEST_F(File3dTest, SavingRegisteredModelsWritesNewestFirst) {
  for (const char* name : {"old", "middle", "new"}) {
    Model* m = sample_model(name, false, nullptr, nullptr);
    m->flags = R3D_MODEL_HOST_A;  // keeps its arrays through preparation
    r3d_model_add(m);
  }
  const std::string path = temp("registered.3d");
  ASSERT_EQ(r3d_model_save_many(path.c_str(), nullptr, 0), 3);
  Model* got[3] = {};
  ASSERT_EQ(r3d_model_load_many(path.c_str(), got, 3), 3);
  // The models were added as old, middle, new, and the file follows the registry, which holds the
  // latest addition first.
  EXPECT_STREQ(got[0]->name, "new");
  EXPECT_STREQ(got[1]->name, "middle");
  EXPECT_STREQ(got[2]->name, "old");
  // The flag comes back because it is among the 0x17 bits that a file keeps.
  EXPECT_EQ(got[0]->flags, R3D_MODEL_HOST_A);
}

TEST_F(File3dTest, MissingFilesAndRefusedSaves) {
  const std::string missing = temp("missing.3d");
  EXPECT_EQ(r3d_model_load(missing.c_str()), nullptr);
  EXPECT_EQ(r3d_node_load(missing.c_str()), nullptr);
  Material* none[1] = {};
  EXPECT_EQ(r3d_mtl_load_many(missing.c_str(), none, 1), 0);
  // A value other than zero, so that the check below proves the count is cleared even when the
  // file isn't found.
  int32_t count = 7;
  EXPECT_EQ(r3d_model_file_count(missing.c_str(), &count), R3D_ERR_NOT_FOUND);
  EXPECT_EQ(count, 0);
  // The count pointer may be null; the result is then R3D_OK even for a file that doesn't exist.
  EXPECT_EQ(r3d_node_file_count(missing.c_str(), nullptr), R3D_OK);
  Model* good = sample_model("good", true, nullptr, nullptr);
  // The directory doesn't exist, so nothing can be created there. The save gives 0 while the
  // normal test handler is still installed.
  EXPECT_EQ(r3d_model_save((test_temp_dir() + "/no/such/dir.3d").c_str(), good), 0);

  // A save that fails leaves the old file as it was and no temporary file behind.
  const std::string path = temp("keep.3d");
  ASSERT_EQ(r3d_model_save(path.c_str(), good), 1);
  const std::vector<uint8_t> before = file_bytes(path);
  // From here on the saves fail with a fatal report, so the handler that returns is needed for the
  // test to see their results.
  r3d_err_handler_set(&s_returning);
  s_reports.clear();
  r3d_test::warnings().clear();
  Model* empty = r3d_model_allocate("empty", 0, 0);
  // The good model comes first, so the failure comes after a model that could be written. The
  // result is still 0 and not 1: a save of several is all or nothing.
  Model* pair[2] = {good, empty};
  EXPECT_EQ(r3d_model_save_many(path.c_str(), pair, 2), 0);
  // The warnings say which model is at fault, and the single fatal report says which file was
  // being saved.
  ASSERT_EQ(r3d_test::warnings().size(), 2u);
  EXPECT_NE(r3d_test::warnings()[0].find("model empty has no vertex array"), std::string::npos);
  ASSERT_EQ(s_reports.size(), 1u);
  EXPECT_NE(s_reports[0].find("keep.3d"), std::string::npos) << s_reports[0];
  // A node whose material has no name, a typed node without data, a material whose map
  // has no name: each an assertion, and the save fails.
  Material* anonymous = r3d_mtl_allocate(nullptr);
  SceneNode* named_badly = r3d_node_allocate(R3D_NODE_MODEL, nullptr);
  named_badly->material = anonymous;
  SceneNode* light = r3d_node_allocate(R3D_NODE_LIGHT, nullptr);
  // Takes away the block the allocator provided, to get a typed node without its data.
  light->type_data = nullptr;
  EXPECT_EQ(r3d_node_save(path.c_str(), named_badly), 0);
  EXPECT_EQ(r3d_node_save(path.c_str(), light), 0);
  anonymous->colour_map = r3d_pix_allocate(R3D_PIXEL_INDEX8, 2, 2, nullptr, 0);
  EXPECT_EQ(r3d_mtl_save(path.c_str(), anonymous), 0);
  // One report from the failed pair of models plus one from each of the three saves above; the
  // list was not cleared in between.
  EXPECT_EQ(s_reports.size(), 4u);
  EXPECT_EQ(file_bytes(path), before);
  // An empty result stands for a missing file here, see file_bytes.
  EXPECT_TRUE(file_bytes(path + ".tmp").empty());
}

// Older forms, written chunk by chunk: vertex arrays without a count in both record
// forms, a name block, faces without a count holding material indices, faces holding a
// smoothing group, model records that adopt pending arrays, keep all flags or amend.
TEST_F(File3dTest, OlderModelFormsAreRead) {
  Material* red = registered_material("red", 0xFF0000);
  Material* blue = registered_material("blue", 0x0000FF);
  for (int32_t format : FORMATS) {
    SCOPED_TRACE(format);
    r3d_cfile_write_mode_set(format);
    const std::string path = temp("old.3d");
    ChunkFile* cf = r3d_cfile_open(path.c_str(), 1, R3D_SCALAR_FLOAT);
    r3d_cfile_header_write(cf, 0xFACE);
    // Model 1: pending vertices with map coordinates, names, indexed faces, adopting record.
    Vertex v[3] = {};
    // Vertex 2 gets x = 3 and u = 1.0, the values checked after loading.
    for (int i = 0; i < 3; i++) v[i].position[0] = float(i + 1), v[i].u = 0.5f * float(i), v[i].v = 0.25f;
    // The length covers three records and no count, so the number of vertices isn't stated
    // anywhere in the chunk.
    cf->ops->header_write(cf, 1, 3 * cf->ops->record_size(cf, &g_r3d_vertex_uv_tmpl_old, v));
    r3d_cfile_struct_write_many(cf, &g_r3d_vertex_uv_tmpl_old, v, 3);
    const char names[] = "blue\0red\0missing";  // the last name ends with the block
    // The literal takes 17 bytes with its final terminator: 5 for blue, 4 for red, 7 for missing
    // and 1. Leaving that one out gives 16, so the last name has only the end of the block to stop
    // it.
    const uint32_t name_bytes = sizeof names - 1;
    cf->ops->header_write(cf, 3, cf->ops->block_size(cf, names, name_bytes, int32_t(name_bytes), 1, 1));
    cf->ops->block_write(cf, names, name_bytes, int32_t(name_bytes), 1, 1);
    // The first three values are the corners, then material index, smoothing and edge flags.
    // Material indices 1, 0, 2 and 9 stand for a name, the first name, a name nobody registered
    // and one past the three names. Smoothing 0 in the first face loads as 0xFFFF.
    OldFaceRecord of[4] = {{0, 1, 2, 1, 0, 1}, {2, 1, 0, 0, 6, 2}, {0, 2, 1, 2, 1, 0}, {1, 2, 0, 9, 1, 0}};
    cf->ops->header_write(cf, 4, 4 * cf->ops->record_size(cf, &g_r3d_face_tmpl_old, of));
    r3d_cfile_struct_write_many(cf, &g_r3d_face_tmpl_old, of, 4);
    Model record = {};
    record.name = "adopter";
    record.flags = 0xFFFF;
    // The record comes after its arrays here: chunk 6 takes the vertices and faces read so far.
    // Its flags are cut to the file bits, so 0xFFFF loads as 0x17.
    cf->ops->header_write(cf, 6, cf->ops->record_size(cf, &g_r3d_model_tmpl, &record));
    cf->ops->record_write(cf, &g_r3d_model_tmpl, &record);
    r3d_cfile_chunk_end(cf);
    // Model 2: the older record keeps every flag; counted faces hold group numbers.
    record.name = "keeper";
    // Chunk 7 comes before its arrays, which are then added to the open model, and its flags load
    // unchanged as 0xFFFF.
    cf->ops->header_write(cf, 7, cf->ops->record_size(cf, &g_r3d_model_tmpl_old, &record));
    cf->ops->record_write(cf, &g_r3d_model_tmpl_old, &record);
    Vertex p[3] = {};
    p[2].position[2] = 7.0f;
    cf->ops->header_write(cf, 23, cf->ops->count_size(cf) + 3 * cf->ops->record_size(cf, &g_r3d_vertex_tmpl, p));
    cf->ops->count_write(cf, 3);
    r3d_cfile_struct_write_many(cf, &g_r3d_vertex_tmpl, p, 3);
    Face groups[3] = {};
    // In this chunk smoothing is a group number and not a mask. 0 means all groups, 0xFFFF; group
    // 1 is bit 0; group 18 gives bit 17 mod 16 = 1, so 0x2.
    groups[0].smoothing = 0, groups[1].smoothing = 1, groups[2].smoothing = 18;
    cf->ops->header_write(cf, 5, cf->ops->count_size(cf) + 3 * cf->ops->record_size(cf, &g_r3d_face_tmpl, groups));
    cf->ops->count_write(cf, 3);
    r3d_cfile_struct_write_many(cf, &g_r3d_face_tmpl, groups, 3);
    r3d_cfile_chunk_end(cf);
    // Model 3: positions-only vertices adopted by an older record without faces, then a
    // record that amends the model on top.
    cf->ops->header_write(cf, 2, 3 * cf->ops->record_size(cf, &g_r3d_vertex_tmpl_old, p));
    r3d_cfile_struct_write_many(cf, &g_r3d_vertex_tmpl_old, p, 3);
    record.name = "points";
    // The record variable is reused and still holds 0xFFFF from the models before, so the flags
    // are set again.
    record.flags = 0x3;
    cf->ops->header_write(cf, 6, cf->ops->record_size(cf, &g_r3d_model_tmpl, &record));
    cf->ops->record_write(cf, &g_r3d_model_tmpl, &record);
    record.name = "renamed";
    // Chunk 8 changes the model on top of the load stack and starts no new one. That is why the
    // four model records in this file give three models.
    cf->ops->header_write(cf, 8, cf->ops->record_size(cf, &g_r3d_model_tmpl, &record));
    cf->ops->record_write(cf, &g_r3d_model_tmpl, &record);
    r3d_cfile_chunk_end(cf);
    ASSERT_EQ(r3d_cfile_close(cf), 0);

    Model* got[3] = {};
    ASSERT_EQ(r3d_model_load_many(path.c_str(), got, 3), 3);
    const Model* a = got[0];
    EXPECT_STREQ(a->name, "adopter");
    EXPECT_EQ(a->flags, 0x17);
    ASSERT_EQ(a->vertex_count, 3);
    EXPECT_EQ(a->vertices[2].position[0], 3.0f);
    EXPECT_EQ(a->vertices[2].u, 1.0f);
    EXPECT_EQ(a->vertices[1].v, 0.25f);
    // The pending array now belongs to the model that adopted it.
    EXPECT_EQ(r3d_res_is_child(a, a->vertices), 1);
    ASSERT_EQ(a->face_count, 4);
    EXPECT_EQ(r3d_res_is_child(a, a->faces), 1);
    EXPECT_EQ(a->faces[0].material, red);      // index 1: the second name
    EXPECT_EQ(a->faces[1].material, blue);     // index 0: the first name (no null entry)
    EXPECT_EQ(a->faces[2].material, nullptr);  // a name that finds nothing
    EXPECT_EQ(a->faces[3].material, nullptr);  // an index beyond the list
    EXPECT_EQ(a->faces[0].smoothing, 0xFFFF);
    EXPECT_EQ(a->faces[1].smoothing, 6);
    EXPECT_EQ(a->faces[1].edge_flags, 2);
    const Model* k = got[1];
    EXPECT_STREQ(k->name, "keeper");
    EXPECT_EQ(k->flags, 0xFFFF);
    ASSERT_EQ(k->face_count, 3);
    EXPECT_EQ(k->faces[0].smoothing, 0xFFFF);
    EXPECT_EQ(k->faces[1].smoothing, 0x1);
    EXPECT_EQ(k->faces[2].smoothing, 0x2);  // group 18 is bit 17 mod 16
    const Model* r = got[2];
    EXPECT_STREQ(r->name, "renamed");
    EXPECT_EQ(r->flags, 0x3);
    EXPECT_EQ(r->vertex_count, 3);
    EXPECT_EQ(r->vertices[2].position[2], 7.0f);
    // Model 1 used up the pending faces; if they were still pending, they would turn up on this
    // model.
    EXPECT_EQ(r->faces, nullptr);

    // The older material record.
    const std::string mpath = temp("old.mtl");
    cf = r3d_cfile_open(mpath.c_str(), 1, R3D_SCALAR_FLOAT);
    r3d_cfile_header_write(cf, 5);
    Material* m = r3d_mtl_allocate("veteran");
    m->colour = 0xABCDEF, m->ks = 0.5f, m->flags = 0x42;
    // Chunk 57 carries the older record. Only the fields set above are compared, along with the
    // name.
    cf->ops->header_write(cf, 57, cf->ops->record_size(cf, &g_r3d_mtl_tmpl_old, m));
    cf->ops->record_write(cf, &g_r3d_mtl_tmpl_old, m);
    r3d_cfile_chunk_end(cf);
    ASSERT_EQ(r3d_cfile_close(cf), 0);
    Material* back = r3d_mtl_load(mpath.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back->name, "veteran");
    EXPECT_EQ(back->colour, 0xABCDEFu);
    EXPECT_EQ(back->ks, 0.5f);
    EXPECT_EQ(back->flags, 0x42u);
  }
}

// Files that break a rule of their type: each is a report naming the file, and no object.
TEST_F(File3dTest, ViolationsAreReportedWithTheFileName) {
  struct Case {
    const char* what;
    uint32_t file_type;
    // A plain function pointer, so the lambdas in the table can't capture anything. The sample
    // model and the helpers below are static for that reason.
    void (*write)(ChunkFile* cf);
    const char* report;
  };
  static Model* s_model;
  s_model = sample_model("m", true, nullptr, nullptr);
  static auto model_head = [](ChunkFile* cf) {
    cf->ops->header_write(cf, 54, cf->ops->record_size(cf, &g_r3d_model_tmpl, s_model));
    cf->ops->record_write(cf, &g_r3d_model_tmpl, s_model);
  };
  // The two numbers are separate so that a chunk can contradict itself: the length follows the
  // records really written, while the count holds the declared number.
  static auto vertices = [](ChunkFile* cf, uint32_t declared, uint32_t written) {
    cf->ops->header_write(
        cf, 23, cf->ops->count_size(cf) + written * cf->ops->record_size(cf, &g_r3d_vertex_tmpl, s_model->vertices));
    cf->ops->count_write(cf, declared);
    r3d_cfile_struct_write_many(cf, &g_r3d_vertex_tmpl, s_model->vertices, int32_t(written));
  };
  static auto faces = [](ChunkFile* cf) {
    cf->ops->header_write(cf, 53,
                          cf->ops->count_size(cf) + 3 * cf->ops->record_size(cf, &g_r3d_face_tmpl, s_model->faces));
    cf->ops->count_write(cf, 3);
    r3d_cfile_struct_write_many(cf, &g_r3d_face_tmpl, s_model->faces, 3);
  };
  // The record alone, without any type data. This is complete for a group but not for a light,
  // camera, box or clip plane.
  static auto node = [](ChunkFile* cf, uint8_t type) {
    SceneNode n = {};
    n.name = "n";
    n.type = type;
    cf->ops->header_write(cf, 35, cf->ops->record_size(cf, &g_r3d_node_tmpl, &n));
    cf->ops->record_write(cf, &g_r3d_node_tmpl, &n);
  };
  // Chunk 51 holds the light record, and the empty chunk 39 then hands it to the node below it on
  // the load stack.
  static auto light = [](ChunkFile* cf) {
    Light l = {};
    cf->ops->header_write(cf, 51, cf->ops->record_size(cf, &g_r3d_light_tmpl, &l));
    cf->ops->record_write(cf, &g_r3d_light_tmpl, &l);
    cf->ops->header_write(cf, 39, 0);
  };
  const Case cases[] = {
      {"a face beyond the vertices", 0xFACE,
       [](ChunkFile* cf) {
         model_head(cf);
         vertices(cf, 3, 3);
         faces(cf);  // face 1 names vertex 3
       },
       "face 1 names vertex 3 of 3"},
      {"faces without vertices", 0xFACE,
       [](ChunkFile* cf) {
         // Face 0 is (0, 1, 2). With no vertices at all every corner is outside, and the report
         // names the largest one.
         model_head(cf);
         faces(cf);
       },
       "face 0 names vertex 2 of 0"},
      {"a count beyond the chunk", 0xFACE,
       [](ChunkFile* cf) {
         model_head(cf);
         // Declares four vertices with data for one, so the count must be held against the chunk
         // before the array is filled.
         vertices(cf, 4, 1);
       },
       "chunk 23:"},
      {"map coordinates beyond the vertices", 0xFACE,
       [](ChunkFile* cf) {
         model_head(cf);
         vertices(cf, 2, 2);
         cf->ops->header_write(
             cf, 24, cf->ops->count_size(cf) + 4 * cf->ops->record_size(cf, &g_r3d_map_coords_tmpl, s_model->vertices));
         cf->ops->count_write(cf, 4);
         r3d_cfile_struct_write_many(cf, &g_r3d_map_coords_tmpl, s_model->vertices, 4);
       },
       "map coordinates for 4 vertices, it has 2"},
      {"face materials beyond the faces", 0xFACE,
       [](ChunkFile* cf) {
         model_head(cf);
         vertices(cf, 4, 4);
         faces(cf);
         // An empty name list is enough to get past the check for a missing one, so the case
         // reaches the size check: five units for three faces.
         cf->ops->header_write(cf, 22, cf->ops->count_size(cf));
         cf->ops->count_write(cf, 0);
         const uint16_t units[5] = {};
         cf->ops->header_write(cf, 26, cf->ops->block_size(cf, units, 5, 10, 1, 2));
         cf->ops->block_write(cf, units, 5, 10, 1, 2);
       },
       "a block of 5 units, the buffer holds 3"},
      {"face materials without names", 0xFACE,
       [](ChunkFile* cf) {
         model_head(cf);
         const uint16_t units[1] = {};
         cf->ops->header_write(cf, 26, cf->ops->block_size(cf, units, 1, 2, 1, 2));
         cf->ops->block_write(cf, units, 1, 2, 1, 2);
       },
       "no material name list"},
      {"vertices without a model", 0xFACE, [](ChunkFile* cf) { vertices(cf, 1, 1); }, "no model to hold it"},
      {"a model left open by the end of the file", 0xFACE,
       [](ChunkFile* cf) {
         // Two models are started, but the runner writes a single end chunk, so one of them is
         // still open when the file ends.
         model_head(cf);
         model_head(cf);
       },
       "ends inside a model"},
      {"a light without its data", 1, [](ChunkFile* cf) { node(cf, R3D_NODE_LIGHT); }, "type 2 has no type data"},
      {"a camera without its data", 1, [](ChunkFile* cf) { node(cf, R3D_NODE_CAMERA); }, "type 3 has no type data"},
      {"a culling box without its data", 1, [](ChunkFile* cf) { node(cf, R3D_NODE_BOUNDS); },
       "type 5 has no type data"},
      {"a full culling box without its data", 1, [](ChunkFile* cf) { node(cf, R3D_NODE_BOUNDS_ALL); },
       "type 6 has no type data"},
      {"a clip plane without its data", 1, [](ChunkFile* cf) { node(cf, R3D_NODE_CLIP_PLANE); },
       "type 7 has no type data"},
      {"a child light without its data", 1,
       [](ChunkFile* cf) {
         node(cf, R3D_NODE_GROUP);
         node(cf, R3D_NODE_LIGHT);
         // Chunk 42 makes the top node a child of the one below. The missing light data must be
         // noticed at this step too, not only for a node that ends up as the root.
         cf->ops->header_write(cf, 42, 0);
       },
       "type 2 has no type data"},
      {"light data for a camera", 1,
       [](ChunkFile* cf) {
         node(cf, R3D_NODE_CAMERA);
         light(cf);
       },
       "given light data"},
      {"light data twice", 1,
       [](ChunkFile* cf) {
         node(cf, R3D_NODE_LIGHT);
         light(cf);
         light(cf);
       },
       "a second type data"},
      {"a child without a parent", 1,
       [](ChunkFile* cf) {
         node(cf, R3D_NODE_GROUP);
         // Only one node is on the stack, so it would have to become a child of nothing.
         cf->ops->header_write(cf, 42, 0);
       },
       "no scene node to hold it"},
      {"a transform without a node", 1,
       [](ChunkFile* cf) {
         // The model serves only as memory to read a record from; the values don't matter, because
         // chunk 37 finds no node for the transform.
         cf->ops->header_write(cf, 48, cf->ops->record_size(cf, g_r3d_xform_tmpls[5], s_model));
         cf->ops->record_write(cf, g_r3d_xform_tmpls[5], s_model);
         cf->ops->header_write(cf, 37, 0);
       },
       "no scene node to hold it"},
      {"nodes nested past the load stack", 1,
       [](ChunkFile* cf) {
         // None of these nodes is attached to a parent, so they pile up on the load stack until it
         // has no room, eight before the loop ends.
         for (int i = 0; i < R3D_LSTACK_SIZE + 8; i++) node(cf, R3D_NODE_GROUP);
       },
       "nested more than 1024 deep"},
      {"a map name without a material", 5,
       [](ChunkFile* cf) {
         cf->ops->header_write(cf, 28, cf->ops->name_size(cf, "x"));
         cf->ops->name_write(cf, "x");
       },
       "no material to hold it"},
  };
  for (int32_t format : FORMATS)
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (format ? " text" : " binary"));
      r3d_cfile_write_mode_set(format);
      const std::string path = temp("bad.f3d");
      ChunkFile* cf = r3d_cfile_open(path.c_str(), 1, R3D_SCALAR_FLOAT);
      r3d_cfile_header_write(cf, c.file_type);
      c.write(cf);
      // Ends the object the case began, so that the case's own violation is the one left to
      // report.
      r3d_cfile_chunk_end(cf);
      ASSERT_EQ(r3d_cfile_close(cf), 0);
      s_reports.clear();
      // Installed only around the load, so trouble while writing the file still goes to the normal
      // test handler.
      r3d_err_handler_set(&s_returning);
      void* got = nullptr;
      if (c.file_type == 0xFACE) got = r3d_model_load(path.c_str());
      if (c.file_type == 1) got = r3d_node_load(path.c_str());
      if (c.file_type == 5) got = r3d_mtl_load(path.c_str());
      r3d_err_handler_set(&r3d_test::g_test_handler);
      EXPECT_EQ(got, nullptr);
      // Has to stop the test, because the next lines read the first report.
      ASSERT_FALSE(s_reports.empty());
      EXPECT_NE(s_reports[0].find(c.report), std::string::npos) << s_reports[0];
      EXPECT_NE(s_reports[0].find("bad.f3d"), std::string::npos) << s_reports[0];
      // Giving up in the middle must also take everything off the load stack, or the next case
      // would start with the remains of this one.
      EXPECT_EQ(g_r3d_load_depth, 0);
    }
}

// A valid file of each type cut at every length and with bytes and length fields
// damaged: nothing is read past, nothing left on the load stack, and whatever loads is
// whole (faces within the vertices, typed nodes with their data).
TEST_F(File3dTest, DamagedFilesGiveNoBrokenObject) {
  Material* hull = registered_material("hull", 0x808080);
  PixelBuffer* map = r3d_pix_allocate(R3D_PIXEL_INDEX8, 2, 2, nullptr, 0);
  map->identifier = "map";
  r3d_map_add(map);
  Model* model = sample_model("ship", true, hull, nullptr);
  SceneNode* root = r3d_node_allocate(R3D_NODE_GROUP, nullptr);
  root->name = "root";
  SceneNode* lamp = r3d_node_allocate(R3D_NODE_LIGHT, nullptr);
  SceneNode* cut = r3d_node_allocate(R3D_NODE_CLIP_PLANE, nullptr);
  cut->material = hull;
  r3d_node_add(root, lamp);
  // Three levels deep, so cutting the file can leave typed nodes at different depths of the stack.
  r3d_node_add(lamp, cut);
  Material* mtl = r3d_mtl_allocate("painted");
  mtl->colour_map = map;

  // Static functions of a local type, since node_tree calls itself and the ASSERT macros need
  // functions that return void.
  struct Check {
    static void model(Model* m) {
      for (int i = 0; i < m->face_count; i++) {
        ASSERT_LT(m->faces[i].a, m->vertex_count);
        ASSERT_LT(m->faces[i].b, m->vertex_count);
        ASSERT_LT(m->faces[i].c, m->vertex_count);
      }
      // The update works through the face indices, so it comes after the range checks; a failed
      // ASSERT above returns before it. A model that lost its vertices or faces to the damage is
      // left out.
      if (m->vertices && m->faces) r3d_model_update(m, R3D_UPD_ALL);
      r3d_model_free(m);
    }
    static void node_tree(const SceneNode* n) {
      // Light, camera, the two culling boxes and clip plane: the types whose code counts on a data
      // block being there.
      if (n->type == 2 || n->type == 3 || n->type == 5 || n->type == 6 || n->type == 7) {
        ASSERT_NE(n->type_data, nullptr);
      }
      for (const SceneNode* c = n->children; c; c = c->next) node_tree(c);
    }
  };
  // Stays installed for the whole test, since most of the damaged files end in a report; TearDown
  // puts the usual handler back.
  r3d_err_handler_set(&s_returning);
  for (int32_t format : FORMATS)
    for (int kind = 0; kind < 3; kind++) {
      // Kind 0 is a model file, 1 a node tree and 2 a material.
      SCOPED_TRACE(std::to_string(kind) + (format ? " text" : " binary"));
      r3d_cfile_write_mode_set(format);
      const std::string path = temp("whole.f3d");
      if (kind == 0) {
        ASSERT_EQ(r3d_model_save(path.c_str(), model), 1);
      }
      if (kind == 1) {
        ASSERT_EQ(r3d_node_save(path.c_str(), root), 1);
      }
      if (kind == 2) {
        ASSERT_EQ(r3d_mtl_save(path.c_str(), mtl), 1);
      }
      const std::vector<uint8_t> whole = file_bytes(path);
      // Every offset of a small file; about 300 spread over a larger (text) one.
      const size_t step = whole.size() / 300 + 1;
      std::vector<std::vector<uint8_t>> variants;
      // Starts with an empty file and stops short of the full one. A file of 900 bytes has a step
      // of 4, which gives 225 cuts.
      for (size_t n = 0; n < whole.size(); n += step)
        variants.emplace_back(whole.begin(), whole.begin() + std::ptrdiff_t(n));
      for (size_t i = 0; i < whole.size(); i += step)
        for (uint8_t value : {uint8_t(0xFF), uint8_t('7'), uint8_t(0)}) {
          // A byte may already hold the value, and some damage only changes a number or a letter.
          // A variant may therefore load, and the loop below checks the result without expecting a
          // failure.
          variants.push_back(whole);
          variants.back()[i] = value;
        }
      if (format == R3D_CFILE_BINARY) {
        // Every chunk's length field one more, one less, zero and huge.
        for (size_t at = 0; at + 8 <= whole.size();) {
          // The length sits in the four bytes after the id, high byte first. This layout holds for
          // the binary encoding only, hence the condition above.
          const uint32_t length = uint32_t(whole[at + 4]) << 24 | uint32_t(whole[at + 5]) << 16 |
                                  uint32_t(whole[at + 6]) << 8 | whole[at + 7];
          // For an end chunk the length is 0, so one less wraps round to 0xFFFFFFFF and gives a
          // second huge value.
          for (uint32_t bad : {length + 1, length - 1, 0u, 0x7FFFFFFFu}) {
            variants.push_back(whole);
            for (int b = 0; b < 4; b++) variants.back()[at + 4 + size_t(b)] = uint8_t(bad >> (24 - 8 * b));
          }
          // Moves on by the true length, not by a damaged one, so the walk keeps to real chunk
          // starts: after the 16-byte file header the next chunk begins at offset 16.
          at += 8 + length;
        }
      }
      const std::string bad = temp("bad.f3d");
      for (const std::vector<uint8_t>& bytes : variants) {
        put_file(bad, bytes);
        if (kind == 0) {
          Model* got[2] = {};
          const int32_t n = r3d_model_load_many(bad.c_str(), got, 2);
          // Only the first n slots hold models; the check also frees them.
          for (int32_t i = 0; i < n; i++) Check::model(got[i]);
        } else if (kind == 1) {
          if (SceneNode* got = r3d_node_load(bad.c_str())) {
            Check::node_tree(got);
            r3d_node_free(got);
          }
        } else if (Material* got = r3d_mtl_load(bad.c_str())) {
          r3d_mtl_free(got);
        }
        // Stops at the first variant that leaves something behind, since the leftovers would
        // distort the loads after it.
        ASSERT_EQ(g_r3d_load_depth, 0);
      }
      // The undamaged file still loads after all that.
      put_file(bad, whole);
      if (kind == 0) {
        EXPECT_NE(r3d_model_load(bad.c_str()), nullptr);
      }
      if (kind == 1) {
        EXPECT_NE(r3d_node_load(bad.c_str()), nullptr);
      }
      if (kind == 2) {
        EXPECT_NE(r3d_mtl_load(bad.c_str()), nullptr);
      }
    }
}
