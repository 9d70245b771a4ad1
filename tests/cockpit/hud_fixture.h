// The cockpit's headless fixture: the scene's fixture (back buffer, palette, data folder,
// world pools, the scene begun) with the HUD's hooks, its font and a clean HUD state, and
// helpers that build symbols and read pixels of the back buffer.
#pragma once

#include "cockpit/hud.h"
#include "tests/scene/scene_fixture.h"

namespace hud_test {

using scene_test::H;
using scene_test::W;

class HudTest : public scene_test::SceneTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The whole screen as the view being painted, eye = camera, colour target over the back
  // buffer with its origin at the centre (320, 240).
  void paint_setup();
  uint8_t pixel(int x, int y) const;  // of the back buffer
  int count_colour(uint8_t colour) const;
  void clear_screen(uint8_t colour = 0);
  // A listed or free symbol: an axis-aligned square of side s at depth z around (x, y),
  // in world or local points, four segments of one colour.
  HudSymbol* square(float x, float y, float z, float s, uint8_t colour, bool local = false);

  Widget* hud_view = nullptr;
};

// The CRC of the back buffer, printed with STARWAKE_UPDATE_GOLDEN set.
void expect_golden(uint32_t actual, uint32_t golden, const char* name);

}  // namespace hud_test
