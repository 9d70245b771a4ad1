// The scene and effects commands against the headless world: the backdrop's zone schemes
// and switches, radii, render modes, sparks and hit effects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "flow/game.h"
#include "flow/settings.h"
#include "flow/switches.h"
#include "gfx/picture.h"
#include "ai/behave.h"
#include "ai/pilot.h"
#include "cockpit/hud.h"
#include "combat/contact_fn.h"
#include "flow/cmd_world.h"
#include "res/res.h"
#include "scene/backdrop.h"
#include "scene/fx_flash.h"
#include "scene/fx_mesh.h"
#include "scene/particle.h"
#include "scene/scene.h"
#include "script/hooks.h"
#include "script/readers.h"
#include "script/sym.h"
#include "tests/fitting/fit_fixture.h"

namespace fit_test {
namespace {

using SceneCommandTest = FitTest;

TEST_F(SceneCommandTest, TheBackdropPicksItsZoneSchemeAndSwitches) {
  Palette palette{};
  Palette* saved_palette = g_palette;
  g_palette = &palette;
  g_second_backdrop = 0;
  g_front_end_active = 255;  // no back buffer to clear and present
  g_starfield_count = 0;
  const Palette empty{};
  // The palette a scheme makes with the second backdrop on, for comparison.
  auto scheme_palette = [&](int16_t scheme) {
    memset(&palette, 0, sizeof palette);
    g_second_backdrop = 255;
    zone_set_scheme(scheme);
    g_second_backdrop = 0;
    return palette;
  };
  struct Case {
    const char* zone;
    int16_t scheme;
  };
  // The command's "on" switches the second backdrop on, and the zone's colours follow.
  const Case cases[] = {{"3", 2}, {"1", 0}, {"-1", -1}, {"-2", -2}, {"", -1}, {"0", -1}};
  for (const Case& k : cases) {
    Palette want = scheme_palette(k.scheme);
    ASSERT_NE(memcmp(&want, &empty, sizeof want), 0) << "scheme " << k.scheme << " has colours";
    memset(&palette, 0, sizeof palette);
    run(std::string("build_backdrop 300 on ") + k.zone);
    EXPECT_EQ(memcmp(&palette, &want, sizeof palette), 0) << "zone " << k.zone << " is scheme " << k.scheme;
    EXPECT_EQ(g_second_backdrop, 0xFF);
  }
  EXPECT_EQ(g_starfield_count, 300) << "the starfield has the command's stars";
  // With a player craft, zone 0 takes its star system's colours.
  WorldObject* c = combat_test::make_craft(1, {0, 0, 0});
  g_player_craft = c;
  c->system = 7;
  memset(&palette, 0, sizeof palette);
  g_second_backdrop = 255;
  zone_set_colours(7);
  Palette want = palette;
  ASSERT_NE(memcmp(&want, &empty, sizeof want), 0);
  memset(&palette, 0, sizeof palette);
  g_second_backdrop = 0;
  run("build_backdrop 10 on 0");
  EXPECT_EQ(memcmp(&palette, &want, sizeof palette), 0) << "the player's system's zone colours";
  // Off: no second backdrop, and the zone's colours stay as they were.
  memset(&palette, 0, sizeof palette);
  run("build_backdrop 10 off 2");
  EXPECT_EQ(memcmp(&palette, &empty, sizeof palette), 0);
  EXPECT_EQ(g_second_backdrop, 0);
  g_opt_no_backdrop = 255;
  run("build_backdrop 10 on 2");
  EXPECT_EQ(g_second_backdrop, 0) << "the no-backdrop option wins";
  g_opt_no_backdrop = 0;
  EXPECT_NE(fatal_of("build_backdrop -4 on").find("star count -4"), std::string::npos);
  g_player_craft = nullptr;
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

TEST_F(SceneCommandTest, TriggerZonesSpinOffsAndEffectObjects) {
  WorldObject* c = combat_test::make_craft(1, {0, 0, 0}, 500.0f);
  bind("c", c);
  c->flags |= OBJ_NOTICED;
  g_field_globe = nullptr;  // a new level (the HUD's own reset is not registered here)
  run("make_trigger_zone c");
  // The level's first zone has the HUD's globe round it, of the zone's radius.
  ASSERT_NE(g_field_globe, nullptr);
  EXPECT_EQ(g_field_globe->binding, c);
  EXPECT_EQ(g_field_globe->segment_count, 129);
  EXPECT_FLOAT_EQ(std::hypot(g_field_globe->points[0].local[0], g_field_globe->points[0].local[1],
                             g_field_globe->points[0].local[2]),
                  1000.0f);
  {
    // The zone gone, its globe goes with it and nothing points at the freed symbol; the
    // level's next zone has the globe.
    HudSymbol* globe = g_field_globe;
    c->flags &= ~OBJ_IN_USE;
    globe->update(globe);
    c->flags |= OBJ_IN_USE;
    EXPECT_EQ(g_field_globe, nullptr);
    WorldObject* d = combat_test::make_craft(1, {0, 0, 5000}, 500.0f);
    bind("d", d);
    run("make_trigger_zone d");
    ASSERT_NE(g_field_globe, nullptr);
    EXPECT_EQ(g_field_globe->binding, d);
  }
  EXPECT_EQ(c->body->radius, 1000.0f);
  EXPECT_EQ(c->controller->root->radius, 1000.0f);
  EXPECT_TRUE(c->controller->root->flags & PART_SPHERE_HIT_B) << "a sphere test only";
  EXPECT_EQ(c->controller->contact_fn, contact_trigger);
  EXPECT_EQ(c->controller->priority, 60);
  EXPECT_FALSE(c->flags & OBJ_NOTICED) << "no target any more";

  WorldObject* d = combat_test::make_craft(2, {0, 0, 9000});
  bind("d", d);
  d->controller->contact_fn = contact_bounce;
  run("spin_off d");
  EXPECT_EQ(d->controller->contact_fn, nullptr) << "a spin-off fires once";
  EXPECT_TRUE(d->pitch != 0.0f || d->yaw != 0.0f);

  run("declare_object e\ndeclare_model no_model\nabsolute_coords\nspawn_effect_object e no_model 3 10 20 30 5 -7");
  WorldObject* e = scr_symbol_object(scr_find_symbol("e"));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->back_link, scr_find_symbol("e"));
  EXPECT_DOUBLE_EQ(e->body->position.x, 10.0);
  EXPECT_DOUBLE_EQ(e->body->position.z, 30.0);
  EXPECT_EQ(e->roll, 5.0f);
  EXPECT_EQ(e->yaw, -7.0f);
  EXPECT_EQ(e->controller->contact_fn, contact_bounce);
  EXPECT_EQ(e->controller->hit_fn, hit_react_or_spin);
  EXPECT_EQ(e->controller->slot[OBJ_SLOT_SPAWN_INDEX], 3);
  EXPECT_TRUE(e->flags & OBJ_NOTICED);
  EXPECT_GE(e->body->mass, 1.0f);
  EXPECT_EQ(world_test::check_invariants(), "");
}

TEST_F(SceneCommandTest, AFieldFillsItsBoxWithDebrisOnItsPoints) {
  auto members = [] {
    std::vector<WorldObject*> out;
    for (WorldObject* o = g_world_objects.next; o != &g_world_objects; o = o->next)
      if (o->controller && o->controller->slot[SLOT_SPAWN_POINTS] && o->body) out.push_back(o);
    return out;
  };
  g_field_globe = nullptr;  // a new level (the HUD's own reset is not registered here)
  run("declare_model debris_model\ncreate_field 1 0 0 100000 50000 50000 50000 1 40 6");
  // The level's first field has the HUD's globe over its box, standing in the world.
  HudSymbol* globe = g_field_globe;
  ASSERT_NE(globe, nullptr);
  ASSERT_NE(globe->binding, nullptr);
  EXPECT_EQ(globe->binding->body, nullptr) << "bound to the field itself";
  globe->update(globe);
  float lo = 1e30f, hi = -1e30f;
  for (int16_t i = 0; i < globe->point_count; i++)
    lo = std::min(lo, globe->points[i].world[2]), hi = std::max(hi, globe->points[i].world[2]);
  EXPECT_GT(lo, 50000.0f);
  EXPECT_LT(hi, 150000.0f);
  EXPECT_GT(hi - lo, 80000.0f) << "round the box";
  std::vector<WorldObject*> debris = members();
  ASSERT_EQ(debris.size(), 6u);
  for (WorldObject* o : debris) {
    EXPECT_TRUE(o->flags & OBJ_RESPAWN);
    EXPECT_LE(std::fabs(o->body->position.x), 50000.0);
    EXPECT_LE(std::fabs(o->body->position.z - 100000.0), 50000.0);
    EXPECT_EQ(o->body->health, 3000);
  }
  // A field of AI craft (more points than an emitter holds are held to it).
  run("create_field 0 0 0 0 1000 1000 1000 1 900 5");
  std::vector<WorldObject*> all = members();
  ASSERT_EQ(all.size(), 11u);
  for (size_t i = 6; i < all.size(); i++) {
    ASSERT_TRUE(all[i]->body->pilot);
    EXPECT_EQ(all[i]->think_fn, ai_think_leashed);
    EXPECT_TRUE(all[i]->controller->flags & CTRL_RESPAWN);
    EXPECT_EQ(all[i]->body->pilot->max_hull, 40);
  }
  run("create_field 5 0 0 0 1000 1000 1000 1 20 5");  // another kind: the cloud alone
  EXPECT_EQ(members().size(), 11u);
  EXPECT_EQ(g_field_globe, globe) << "one globe a level";
  EXPECT_EQ(world_test::check_invariants(), "");
}

// A flash flies from the struck object to a point ahead of the controlled craft, arriving
// after its flight time, spins, and ends itself; the controlled craft's own flash starts
// ahead of it. Without the model, too far away or without a controlled craft: none.
TEST_F(SceneCommandTest, FlashesFlyToThePointAheadOfTheControlledCraftAndEnd) {
  WorldObject* viewer = combat_test::make_craft(1, {0, 0, 0});
  WorldObject* struck = combat_test::make_craft(2, {0, 0, 80000});
  WorldObject* far = combat_test::make_craft(2, {0, 0, FLASH_RANGE * 2});
  bind("struck", struck);
  bind("distant", far);
  viewer->body->velocity = Vec3{100, 0, 0};
  g_controlled_object = viewer;
  auto objects = [] { return (int)world_test::active_list().size(); };
  int before = objects();
  run("flash struck");
  EXPECT_EQ(objects(), before) << "no name for the flash model";
  run(std::string("declare_model ") + k_flash_model_symbol + "\nflash struck");
  EXPECT_EQ(objects(), before) << "the name holds no model yet";

  Model* quad = vfx_make_quad(100.0f);
  ASSERT_NE(quad, nullptr);
  ResourceEntry entry{};
  entry.data = quad;
  entry.type = RES_LWO_MODEL;
  ScriptSymbol* sym = scr_find_symbol(k_flash_model_symbol);
  sym->value = reinterpret_cast<intptr_t>(&entry);
  run("flash distant");
  EXPECT_EQ(objects(), before) << "too far from the controlled craft";
  WorldObject* f = vfx_spawn_flash(struck);
  ASSERT_NE(f, nullptr);
  const float t = 80000.0f / FLASH_SPEED;
  // Where it is after its flight time: ahead of where the craft will be.
  const Vec3 at{(float)(f->body->position.x + f->body->velocity.x * t),
                (float)(f->body->position.y + f->body->velocity.y * t),
                (float)(f->body->position.z + f->body->velocity.z * t)};
  EXPECT_NEAR(at.x, 100.0f * t, 1.0f);
  EXPECT_NEAR(at.z, -FLASH_AHEAD, 1.0f);
  EXPECT_EQ(f->body->mass, FLASH_MASS);
  EXPECT_FALSE(f->controller->root->flags & PART_COLLIDABLE);
  EXPECT_EQ(f->controller->root->model, quad);
  // The square has no collision box set: the flash takes the model's own radius.
  EXPECT_EQ(f->controller->root->boxes, nullptr);
  EXPECT_GT(quad->radius, 0.0f);
  EXPECT_FLOAT_EQ(f->body->radius, quad->radius);
  EXPECT_FLOAT_EQ(f->controller->root->radius, quad->radius);
  EXPECT_TRUE(f->pitch != 0.0f || f->yaw != 0.0f);

  WorldObject* own = vfx_spawn_flash(viewer);
  ASSERT_NE(own, nullptr);
  EXPECT_NEAR(own->body->position.z, 4200.0, 1.0) << "ahead of the controlled craft";
  EXPECT_EQ(own->body->velocity.z, 1200.0f);
  run("flash struck");
  EXPECT_EQ(objects(), before + 3);
  // Their lives run out: (600 - 2 x 20) ticks for the flight of two seconds, 300 for the own one.
  combat_test::run_frames(600 / 7 + 2);
  EXPECT_EQ(objects(), before) << "every flash ended itself";
  EXPECT_EQ(world_test::check_invariants(), "");
  sym->value = 0;
  g_controlled_object = nullptr;
}

}  // namespace
}  // namespace fit_test
