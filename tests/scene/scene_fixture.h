// The scene's headless fixture: a plain 640 x 480 back buffer with the game's palette,
// the data folder as the working directory (the loader hooks read the demo models'
// materials and maps there), the world's pools, the scene begun, and a small world
// built in code from the 3D library's demo models.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gfx/picture.h"
#include "gfx/shade.h"
#include "scene/scene.h"
#include "ui/widget.h"
#include "world/obj.h"
#include "world/part.h"

namespace scene_test {

constexpr int W = 640, H = 480;
// The demo models are about 1 unit across; the scene's camera sees from 1000 units on.
constexpr float MODEL_SCALE = 600.0f;

uint32_t crc32(const void* data, size_t size, uint32_t crc = 0);
uint32_t frame_crc();                     // the back buffer
void write_png(const std::string& name);  // into STARWAKE_SCENE_PNG when set, for a look
// Compares a frame's CRC with its pinned value; STARWAKE_UPDATE_GOLDEN=1 prints the new one.
void expect_golden(uint32_t actual, uint32_t golden, const char* name);

class SceneTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A demo model (box, sphere, panel, or pyramid from its ASCII mesh) scaled by s and
  // registered; null when it cannot be read.
  Model* demo_model(const char* name, float s = MODEL_SCALE);
  // An object on the active list at p turned by yaw and pitch (degrees), with one visible
  // root part showing the model (none for a camera), synced as a world step would.
  WorldObject* thing(Model* model, Vec3 p, float yaw = 0.0f, float pitch = 0.0f);
  void place(WorldObject* o, Vec3 p, float yaw = 0.0f, float pitch = 0.0f);
  // A 3D view widget over the rectangle, looking from *cell.
  Widget* view(WorldObject** cell, int16_t x = 0, int16_t y = 0, int16_t w = W, int16_t h = H);
  // Syncs every object's controller (the world step's controller pass), then paints the view.
  void render(Widget* v);
  // The glows' tables: the colour map and shade tables of the palette, the glow images,
  // and the dither table from a known seed (3), whichever test filled it first. The colour
  // map is the fixture's; the old map, shade tables and glow images come back at the end,
  // so that a later test sees them as a process of its own does.
  void use_glow_tables();

  WorldObject* camera = nullptr;
  std::unique_ptr<ColourMap64K> glow_map;
  ColourMap64K* saved_colour_map = nullptr;
  std::unique_ptr<ShadeTable> saved_shade_table;
  std::vector<uint8_t> saved_glow_images;
};

}  // namespace scene_test
