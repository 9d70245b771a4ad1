// swtool render on the demo models, run as an author runs it: each model comes out lit
// (several shades of its family over the backdrop), the panel mapped, the wireframe
// lighter than the solid, the turn options move it; bad input ends with a message.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <filesystem>

#include "platform/os_headless.h"
#include "r3d/scene/r3d_scene.h"
#include "tests/r3d_core/test_r3d_core_util.h"
#include "tests/support/support.h"

namespace {

const std::string k_tool = std::string(SW_BIN_DIR) + "/swtool";
const std::string k_models = std::string(SW_BIN_DIR) + "/../data/models/";
constexpr uint8_t k_backdrop = 11;

int swtool(const std::string& args, std::string* out) { return test_run_output(k_tool + " " + args, out); }

struct Drawn {
  int covered = 0;              // pixels that are not the backdrop
  std::set<int> colours;        // the indices drawn
  std::vector<uint8_t> pixels;  // the whole picture
};

// Renders a file (a demo file unless the path is given) and reads the picture back.
Drawn render(const std::string& file, const std::string& options = "") {
  Drawn d;
  const std::string path = file.find('/') == std::string::npos ? k_models + file : file;
  const std::string png = test_temp_dir() + "/" + std::filesystem::path(file).filename().string() + ".png";
  std::string out;
  EXPECT_EQ(swtool("render " + path + " " + png + " " + options, &out), 0) << out;
  OsPngImage image;
  std::string err;
  EXPECT_TRUE(os_read_png(png.c_str(), &image, &err)) << err;
  EXPECT_EQ(image.width, 640);
  EXPECT_EQ(image.height, 480);
  EXPECT_GT(image.palette_count, 0) << "an indexed picture in the game's palette";
  d.pixels = image.pixels;
  for (uint8_t p : image.pixels)
    if (p != k_backdrop) d.covered++, d.colours.insert(p);
  return d;
}

TEST(SwtoolRender, DemoModelsComeOutLitInTheirFamilies) {
  const struct {
    const char* file;
    int family;  // the first entry of the material's 32 shades
    int shades;  // at least this many: one a visible flat face, many on a smooth sphere
  } cases[] = {{"box.3d", 176, 3}, {"sphere.3d", 80, 12}, {"pyramid.asc", 80, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const Drawn d = render(c.file);
    // Framed: the model fills a good part of the picture but not all of it.
    EXPECT_GT(d.covered, 640 * 480 / 20);
    EXPECT_LT(d.covered, 640 * 480 * 3 / 4);
    EXPECT_EQ(d.pixels[0], k_backdrop);
    // Lit: shades of the material's family, nothing else but the odd edge pixel.
    int in_family = 0;
    for (int colour : d.colours) in_family += colour >= c.family && colour < c.family + 32;
    EXPECT_GE(in_family, c.shades);
    EXPECT_GE(in_family, int(d.colours.size()) - 1);
  }
}

TEST(SwtoolRender, PanelIsMappedThroughItsShadeTable) {
  const Drawn d = render("panel.3d");
  EXPECT_GT(d.covered, 640 * 480 / 20);
  // The map's two square colours (grey and orange families) and its white frame, darkened
  // by the light through the shade table: shades of both families appear.
  bool grey = false, orange = false;
  for (int colour : d.colours) grey |= colour >= 16 && colour < 48, orange |= colour >= 80 && colour < 112;
  EXPECT_TRUE(grey);
  EXPECT_TRUE(orange);
}

// A scene-node file naming two of the demo models, which are found beside it.
TEST(SwtoolRender, SceneNodeFileFindsItsModelsBesideIt) {
  const std::string dir = test_temp_dir() + "/scene/";
  std::filesystem::create_directories(dir);
  for (const char* f : {"box.3d", "box.mtl", "sphere.3d", "sphere.mtl"})
    std::filesystem::copy_file(k_models + f, dir + f, std::filesystem::copy_options::overwrite_existing);
  r3d_err_handler_set(&r3d_test::g_test_handler);
  ASSERT_EQ(r3d_lib_begin(), R3D_OK);
  r3d_err_handler_set(&r3d_test::g_test_handler);
  SceneNode* root = r3d_node_allocate(R3D_NODE_GROUP, nullptr);
  const struct {
    const char* model;
    float x;
  } items[] = {{"box", -1.5f}, {"sphere", 1.5f}};
  for (const auto& item : items) {
    SceneNode* n = r3d_node_allocate(R3D_NODE_MODEL, nullptr);
    n->model = r3d_model_allocate(item.model, 0, 0);  // written by its name
    n->transform.kind = R3D_XFORM_TRANSLATION;
    r3d_m34_translate(&n->transform.data.matrix, item.x, 0.0f, 0.0f);
    r3d_node_add(root, n);
  }
  ASSERT_EQ(r3d_node_save((dir + "pair.nodes").c_str(), root), 1);
  r3d_lib_end();
  const Drawn d = render(dir + "pair.nodes", "--palette " + k_models + "../game.pal");
  int blue = 0, orange = 0;
  for (int colour : d.colours) blue += colour >= 176 && colour < 208, orange += colour >= 80 && colour < 112;
  EXPECT_GE(blue, 2);
  EXPECT_GE(orange, 5);
}

TEST(SwtoolRender, OptionsChangeThePicture) {
  const Drawn solid = render("sphere.3d");
  const Drawn wire = render("sphere.3d", "--wire");
  EXPECT_GT(wire.covered, 0);
  EXPECT_LT(wire.covered, solid.covered / 2);
  const Drawn turned = render("box.3d", "--yaw 75 --pitch -10");
  EXPECT_NE(turned.pixels, render("box.3d").pixels);
  // Another material for every face: the sphere in the box's blue.
  const Drawn blue = render("sphere.3d", "--material box");
  for (int colour : blue.colours) EXPECT_TRUE(colour >= 176 && colour < 208) << colour;
  // The camera: twice as far shows a quarter of the sphere's area, half the field of view
  // four times as much.
  const Drawn near = render("sphere.3d", "--distance 4");
  const Drawn far = render("sphere.3d", "--distance 8");
  const Drawn narrow = render("sphere.3d", "--distance 8 --fov 25");
  EXPECT_LT(far.covered, near.covered / 3);
  EXPECT_GT(narrow.covered, far.covered * 3);
}

TEST(SwtoolRender, BadInputEndsWithAMessage) {
  std::string out;
  const std::string png = test_temp_dir() + "/bad.png";
  EXPECT_EQ(swtool("render /nonexistent/ship.3d " + png, &out), 1);
  EXPECT_NE(out.find("/nonexistent/ship.3d"), std::string::npos) << out;
  EXPECT_EQ(swtool("render " + k_models + "box.3d " + png + " --yaw", &out), 2);
  EXPECT_EQ(swtool("render " + k_models + "box.3d " + png + " --yaw ten", &out), 2);
  for (const char* camera : {"--distance 0", "--distance -2", "--distance far", "--fov 0", "--fov 180", "--fov"}) {
    EXPECT_EQ(swtool("render " + k_models + "box.3d " + png + " " + camera, &out), 2) << camera;
    EXPECT_NE(out.find("usage:"), std::string::npos) << camera << ": " << out;
  }
  EXPECT_EQ(swtool("render " + k_models + "box.3d " + png + " --material nothing_here", &out), 1);
  EXPECT_NE(out.find("nothing_here"), std::string::npos) << out;
  // A damaged model file: a report, no crash.
  std::ifstream in(k_models + "box.3d", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 64u);
  const std::string cut = test_write_file("cut.3d", bytes.substr(0, bytes.size() / 2));
  const int rc = swtool("render " + cut + " " + png + " --palette " + k_models + "../game.pal", &out);
  EXPECT_EQ(rc, 1) << out;
  EXPECT_NE(out.find("cut.3d"), std::string::npos) << out;
}

}  // namespace
