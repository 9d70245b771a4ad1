// The scene and effects commands against the headless world: the backdrop's zone schemes
// and switches, radii, render modes, sparks and hit effects.
#include <gtest/gtest.h>

#include <cstring>

#include "flow/game.h"
#include "flow/settings.h"
#include "flow/switches.h"
#include "gfx/picture.h"
#include "scene/particle.h"
#include "scene/scene.h"
#include "script/hooks.h"
#include "script/sym.h"
#include "tests/fitting/fit_fixture.h"

namespace fit_test {
namespace {

using SceneCommandTest = FitTest;

TEST_F(SceneCommandTest, TheBackdropPicksItsZoneSchemeAndSwitches) {
  Palette palette{};
  Palette* saved_palette = g_palette;
  g_palette = &palette;
  g_second_backdrop = 255;
  g_front_end_active = 255;  // no back buffer to clear and present
  static std::vector<int32_t> stars;
  stars.clear();
  g_game_hooks.stars_init = [](int32_t n) { stars.push_back(n); };
  // The palette a scheme makes, for comparison.
  auto scheme_palette = [&](int16_t scheme) {
    memset(&palette, 0, sizeof palette);
    zone_set_scheme(scheme);
    return palette;
  };
  struct Case {
    const char* zone;
    int16_t scheme;
  };
  const Case cases[] = {{"3", 2}, {"1", 0}, {"-1", -1}, {"-2", -2}, {"", -1}, {"0", -1}};
  for (const Case& k : cases) {
    Palette want = scheme_palette(k.scheme);
    memset(&palette, 0, sizeof palette);
    run(std::string("build_backdrop 300 on ") + k.zone);
    EXPECT_EQ(memcmp(&palette, &want, sizeof palette), 0) << "zone " << k.zone << " is scheme " << k.scheme;
  }
  EXPECT_EQ(stars.size(), sizeof cases / sizeof cases[0]);
  EXPECT_EQ(stars.back(), 300);
  EXPECT_EQ(g_cfg_backdrop, 0xFF);
  // With a player craft, zone 0 takes its star system's colours.
  WorldObject* c = combat_test::make_craft(1, {0, 0, 0});
  g_player_craft = c;
  c->system = 7;
  memset(&palette, 0, sizeof palette);
  zone_set_colours(7);
  Palette want = palette;
  memset(&palette, 0, sizeof palette);
  run("build_backdrop 10 off");
  EXPECT_EQ(memcmp(&palette, &want, sizeof palette), 0);
  EXPECT_EQ(g_cfg_backdrop, 0);
  g_opt_no_backdrop = 255;
  run("build_backdrop 10 on 2");
  EXPECT_EQ(g_cfg_backdrop, 0) << "the no-backdrop option wins";
  g_opt_no_backdrop = 0;
  EXPECT_NE(fatal_of("build_backdrop -4 on").find("star count -4"), std::string::npos);
  g_player_craft = nullptr;
  g_game_hooks.stars_init = nullptr;
  g_front_end_active = 0;
  g_second_backdrop = 0;
  g_palette = saved_palette;
}

TEST_F(SceneCommandTest, RadiiRenderModesSparksAndHitEffects) {
  WorldObject* c = combat_test::make_craft(1, {0, 0, 0});
  bind("c", c);
  run("fit_radius c 1234.5");
  EXPECT_EQ(c->body->radius, 1234.5f);
  EXPECT_NE(fatal_of("fit_radius c -1").find("no usable radius"), std::string::npos);

  run("declare_node part");
  ScriptSymbol* part = scr_find_symbol("part");
  ASSERT_NE(part, nullptr);
  part->value = reinterpret_cast<intptr_t>(c->controller->root);
  run("set_part_render_mode part");
  EXPECT_TRUE(c->controller->root->flags & PART_RENDER_A);

  int32_t emitters = fx_emitters_in_use(false) + fx_emitters_in_use(true);
  run("add_emitter c\nhit_effect c 1 0 0 0 5");
  EXPECT_EQ(fx_emitters_in_use(false) + fx_emitters_in_use(true), emitters + 3)
      << "the sparks, and the hit's spray with its glow point";
  // A name without an object: nothing is made, and the line is named.
  bind("nobody", nullptr);
  std::string log = log_of("add_emitter nobody\nhit_effect nobody 1 0 0 0 5 100\nfit_radius nobody 5");
  EXPECT_EQ(fx_emitters_in_use(false) + fx_emitters_in_use(true), emitters + 3);
  EXPECT_NE(log.find(".scr:2: hit_effect"), std::string::npos) << log;
  EXPECT_NE(log.find(".scr:3: fit_radius"), std::string::npos) << log;
}

}  // namespace
}  // namespace fit_test
