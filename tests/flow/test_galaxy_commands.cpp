// The galaxy's mission commands over a small galaxy built in memory: the space set-up's
// per-mission state, the change of star system with the player's craft placed at the
// body and the old system's objects ended, the pending jump's target, and the lines a
// star or body that does not exist gets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ai/pilot.h"
#include "cockpit/starmap.h"
#include "app/app.h"
#include "combat/hooks.h"
#include "flow/cmd_world.h"
#include "flow/game.h"
#include "flow/spawn.h"
#include "script/hooks.h"
#include "script/interp.h"
#include "script/readers.h"
#include "script/sym.h"
#include "tests/flow/world_cmd_fixture.h"
#include "world/galaxy.h"
#include "world/register.h"
#include "world/hooks.h"
#include "world/msg.h"
#include "world/obj.h"
#include "world/readouts.h"
#include "world/step.h"
#include "world/system.h"
#include "world/tuning.h"

namespace {

const char* const k_table =
    "number,name,parent,type,texture,style,mass,radius,orbit,period,longitude,eccentricity,inclination\n"
    "100,Beta,0,S,2,,1.99e30,696000,0,1,0,0,0\n"
    "101,Aris,100,P,0,,5.98e24,6371,1.5e11,365,0,0.02,1\n"
    "104,Gate,101,L4,0,,1,20,1,1,0,0,0\n"
    "1900,Tau,0,S,5,,1.6e30,600000,0,1,0,0,0\n"
    "1901,Kora,1900,P,0,1,4.0e24,5000,9.0e10,200,30,0,0\n"
    "1902,Gate,1901,L4,0,,1,2,1,1,0,0,0\n";

class GalaxyCommandTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!scr_is_initialised()) scr_init();
  }
  void SetUp() override {
    ASSERT_TRUE(world_commands_set_up());
    std::vector<uint8_t> cat(STAR_FILE_BYTES, 0);
    const char* names[] = {"Home", "Beta", "Tau"};
    const uint8_t systems[] = {0, 2, 20};
    for (int i = 0; i < 3; i++) {
      memcpy(cat.data() + i * STAR_RECORD_BYTES + 12, names[i], strlen(names[i]));
      cat[i * STAR_RECORD_BYTES + 40] = systems[i];
    }
    ASSERT_TRUE(star_catalogue_read(cat.data(), cat.size(), "stars.cat"));
    cbody_table_read(k_table, strlen(k_table), "bodies.csv");
    cbody_complete_physics();
    space_init_tables();
    g_space_ready = 255;  // loaded: the set-up keeps the tables
    g_system_view_number = -1;
    g_current_system = 0;
    craft = obj_create();
    ASSERT_TRUE(craft && obj_attach_body(craft, nullptr));
    obj_link(craft, 0);
    g_player_craft = craft;
  }
  void TearDown() override {
    scr_reset();
    world_reset();
    g_player_craft = nullptr;
    g_light_source_object = g_light_follow_object = nullptr;
    g_space_ready = 0;
    g_current_system = 0;
    g_jump_target_system = 0;
    g_jump_target_body = 0;
    cbody_table_clear();
    star_catalogue_clear();
    // The system view held this galaxy's bodies: the next galaxy builds its own.
    g_system_view_number = -1;
    g_system_view_count = 0;
  }
  std::string run(const std::string& text) {
    static std::string source;
    source = text;
    testing::internal::CaptureStderr();
    ScriptCell* cells = scr_load_memory("galaxy.scr", source.c_str(), (uint32_t)source.size());
    if (cells) scr_run(&cells, 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(cells, nullptr) << err;
    return err;
  }
  int bodies_in(int16_t system) {
    int n = 0;
    for (WorldObject* o = g_world_objects.next; o != &g_world_objects; o = o->next)
      n += o->system == system && (o->controller->role_bits & ROLE_NAMED_BODY) != 0;
    return n;
  }
  WorldObject* craft = nullptr;
};

TEST_F(GalaxyCommandTest, SpaceSetUpGotoSystemAndTheJumpTarget) {
  g_jump_points_made[2] = 255;  // from an earlier mission
  g_planet_contacts = 7;
  run("space_init\n"
      "goto_system \"Beta\" \"Aris\"\n"
      "set_jump_target 20 \"Gate\"\n");
  EXPECT_EQ(g_planet_contacts, 0);
  EXPECT_EQ(g_current_system, 2);
  EXPECT_EQ(bodies_in(2), 3) << "the jump point was made anew for this mission";
  EXPECT_EQ(craft->system, 2);
  EXPECT_NEAR(vec3d_length(&craft->body->position), SYSTEM_ARRIVAL_SPEED, 1.0);
  EXPECT_EQ(g_jump_target_system, 20);
  EXPECT_EQ(g_jump_target_body, 1902);

  // On to Tau by script: Beta's bodies end, its jump point is parked, the craft at Kora.
  run("goto_system \"Tau\" \"Kora\"\n");
  EXPECT_EQ(g_current_system, 20);
  EXPECT_EQ(bodies_in(2), 0);
  EXPECT_EQ(bodies_in(20), 3);
  EXPECT_EQ(craft->system, 20);
  int parked = 0;
  for (WorldObject* o = g_parked_objects.next; o != &g_parked_objects; o = o->next) parked += o->system == 2;
  EXPECT_EQ(parked, 1);
}

// Entering a system runs the script's arrival routine of that system, once: the change of
// system is what asks for it (nothing did, and no arrival routine ever ran).
TEST_F(GalaxyCommandTest, EnteringASystemRunsItsArrivalRoutineOnce) {
  static const char k_text[] =
      "declare_int seen\nspace_init\ngoto_system \"Tau\" \"Kora\"\nyield\n"
      "idle: yield\ngoto idle\narrival20: add seen 1\nreturn\n";
  world_register_hooks();  // the world tells the script which system the craft is in
  ScriptCell* cells = scr_load_memory("arrival.scr", k_text, sizeof k_text - 1);
  ASSERT_NE(cells, nullptr);
  scr_run(&cells, 0);
  ASSERT_EQ(g_current_system, 20);
  for (int i = 0; i < 3; i++) scr_run(&cells, 255);
  ScriptSymbol* seen = scr_find_symbol("seen");
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(scr_symbol_int(seen), 1) << "the arrival routine of system 20 ran once";
}

TEST_F(GalaxyCommandTest, WhatDoesNotExistIsNamedAndChangesNothing) {
  std::string err = run("goto_system \"Nowhere\" \"Aris\"\n");
  EXPECT_EQ(g_current_system, 0);
  EXPECT_NE(err.find("galaxy.scr"), std::string::npos) << err;
  EXPECT_NE(err.find("Nowhere"), std::string::npos) << err;
  err = run("goto_system \"Beta\" \"Kora\"\n");  // Kora is Tau's
  EXPECT_EQ(g_current_system, 0);
  EXPECT_NE(err.find("Kora"), std::string::npos) << err;
  run("set_jump_target 20 \"No Such Body\"\n");
  EXPECT_EQ(g_jump_target_system, 20);
  EXPECT_EQ(g_jump_target_body, 0);
  run("set_jump_target 31 \"Gate\"\n");
  EXPECT_EQ(g_jump_target_system, 0) << "no system 31";
  EXPECT_EQ(g_jump_target_body, 0);
}

// reveal_star makes the star and the named bodies of its system known, and the route link
// between two known stars lights; starmap_refresh asks the map for its links again.
TEST_F(GalaxyCommandTest, RevealedStarsAndBodiesAreKnownAndLightTheirLink) {
  auto link = [] {
    for (int i = 0; i < g_route_link_count; i++)
      if (std::string(g_route_links[i].a->name) == "Tau" && std::string(g_route_links[i].b->name) == "Beta")
        return &g_route_links[i];
    return static_cast<RouteLink*>(nullptr);
  };
  ASSERT_NE(link(), nullptr);
  run("reveal_star \"Tau\" 2 \"Kora\" \"Gate\"\n");
  EXPECT_NE(star_find("Tau", g_star_count)->flags & STAR_KNOWN, 0u);
  EXPECT_NE(cbody_find_in_system(20, "Kora")->flags & CBODY_KNOWN, 0u);
  EXPECT_NE(cbody_find_in_system(20, "Gate")->flags & CBODY_KNOWN, 0u);
  EXPECT_EQ(cbody_find_in_system(2, "Aris")->flags & CBODY_KNOWN, 0u);
  EXPECT_EQ(link()->lit, 0) << "Beta is not known yet";
  run("reveal_star \"Beta\" 0\n"
      "starmap_refresh\n");
  EXPECT_EQ(link()->lit, 255);
  EXPECT_EQ(g_starmap_refresh, 255);
  g_starmap_refresh = 0;
}

// A craft placed inside a planet's pull is bound to it and given the circular-orbit
// velocity; the world step (the planet's contact pulls it, its pilot holds the orbit
// speed) keeps it on its circle: within 1% of the radius over 10,000 ticks, its course
// turned by the angle the orbit's speed gives.
TEST_F(GalaxyCommandTest, ACraftPlacedAboveAPlanetStaysOnItsOrbit) {
  run("space_init\n"
      "goto_system \"Beta\" \"Aris\"\n"
      "declare_object aris orbiter\n"
      "find_object aris \"Aris\"\n"
      "relative_to aris\n"
      "create_craft orbiter no_model \"Orbiter\" class_8 side_1 0 7400000 0\n");
  WorldObject* aris = scr_symbol_object(scr_find_symbol("aris"));
  WorldObject* orbiter = scr_symbol_object(scr_find_symbol("orbiter"));
  ASSERT_TRUE(aris && orbiter);
  ASSERT_EQ(orbiter->body->orbit_body, aris);
  auto radius = [&] {
    const Vec3d d{orbiter->body->position.x - aris->body->position.x,
                  orbiter->body->position.y - aris->body->position.y,
                  orbiter->body->position.z - aris->body->position.z};
    return vec3d_length(&d);
  };
  const double r0 = radius();
  const Vec3 v0 = orbiter->body->velocity;
  const float speed = vec3_length(&v0);
  EXPECT_NEAR(speed, std::sqrt(aris->body->mass * ORBIT_K_GRAV / r0), 1.0) << "the circular speed";
  g_scene_unbuilt = 0;
  g_frame_ticks = 2;
  g_frame_seconds = 0.02f;
  double worst = 0.0;
  for (int32_t t = 0; t < 10000; t += g_frame_ticks) {
    g_time_ticks += g_frame_ticks;
    world_step();
    worst = std::max(worst, std::fabs(radius() - r0) / r0);
  }
  g_scene_unbuilt = 255;
  EXPECT_LT(worst, 0.01);
  EXPECT_EQ(orbiter->body->orbit_body, aris);
  Vec3 v1 = orbiter->body->velocity;
  const float turned = std::acos(vec3_dot(&v0, &v1) / (speed * vec3_length(&v1)));
  EXPECT_NEAR(turned, speed * 100.0f / r0, 0.1 * speed * 100.0f / r0) << "100 seconds along the circle";
}

}  // namespace
