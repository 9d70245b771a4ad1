// Star-system entry and jumps over the demo galaxy (systems 2, 20 and 22): the objects a
// system becomes, a flight through a jump point into the next system and back, the jump's
// conditions, moving within a system, and the space set-up's per-mission state.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "app/app.h"
#include "gfx/random.h"
#include "script/hooks.h"
#include "tests/world/world_fixture.h"
#include "world/coll.h"
#include "world/flight.h"
#include "tests/support/demo_bodies.h"
#include "world/galaxy.h"
#include "world/readouts.h"
#include "world/shipsys.h"
#include "world/shipsys_tuning.h"
#include "world/step.h"
#include "world/tracked.h"
#include "world/system.h"

using namespace world_test;

namespace {

const char* const k_table = TEST_BODY_TABLE_HEADER TEST_DEMO_BODY_ROWS;

// The jump point's contact as the jump request makes it: an armed player craft that
// touches a point makes its destination (and that system's gate) the pending jump.
int g_requests;
void contact_request(WorldObject* point, PartNode*, WorldObject* other, PartNode*, int16_t*, Vec3*) {
  if (other != g_player_craft || !g_jump_armed) return;
  const int16_t system = int16_t(point->controller->slot[CTRL_SLOT_BODY_SIZE] & 0xFFFF);
  if (system == g_jump_target_system && g_jump_target_body != 0) return;
  g_jump_target_system = system;
  const CelestialBody* gate = cbody_find_in_system(system, k_system_arrival_body);
  g_jump_target_body = gate ? gate->number : 0;
  g_requests++;
}

// Straight flight at the body's velocity.
void drift(WorldObject* o) {
  Body* b = o->body;
  b->position.x += b->velocity.x * g_frame_seconds;
  b->position.y += b->velocity.y * g_frame_seconds;
  b->position.z += b->velocity.z * g_frame_seconds;
  b->matrix.m[12] = float(b->position.x), b->matrix.m[13] = float(b->position.y),
  b->matrix.m[14] = float(b->position.z);
}

class SystemTest : public WorldTest {
 public:
  FlightModel model{};
  float saved_radius_scale = 0.0f;

 protected:
  // The catalogue's stars, their system numbers and distances.
  struct Star {
    const char* name;
    uint8_t system;
    float x;
  };
  std::vector<Star> stars_ = {{"Home", 0, 0}, {"Beta", 2, 3e16f}, {"Tau", 20, 5e16f}, {"Sigma", 22, 7e16f}};
  std::string table_ = k_table;  // the body table

  void SetUp() override {
    WorldTest::SetUp();
    g_world_hooks.contact_jump_point = contact_request;
    g_world_hooks.contact_planet = nullptr;
    g_requests = 0;
    std::vector<uint8_t> cat(STAR_FILE_BYTES, 0);
    const std::vector<Star>& stars = stars_;
    for (size_t i = 0; i < stars.size(); i++) {
      memcpy(cat.data() + i * STAR_RECORD_BYTES, &stars[i].x, 4);
      memcpy(cat.data() + i * STAR_RECORD_BYTES + 12, stars[i].name, strlen(stars[i].name));
      cat[i * STAR_RECORD_BYTES + 40] = stars[i].system;
    }
    ASSERT_TRUE(star_catalogue_read(cat.data(), cat.size(), "stars.cat"));
    cbody_table_read(table_.c_str(), table_.size(), "bodies.csv");
    cbody_complete_physics();
    space_init_tables();
    g_space_ready = 255;
    g_system_view_number = -1;
    g_current_system = 0;
    g_light_source_object = g_light_follow_object = nullptr;
    space_init();
    g_scene_unbuilt = 0;
    saved_radius_scale = g_radius_scale;
    g_radius_scale = 3.0f;
    craft = make_object();
    PartNode* root = part_new_root(craft);
    root->radius = 20.0f;
    craft->body->radius = 20.0f;
    craft->move_fn = drift;
    model.jump_level = 100.0f;
    craft->body->flight_model = &model;
    g_player_craft = g_controlled_object = craft;
    g_ship_systems[SHIPSYS_JUMP_DRIVE].output = 1.0f;
  }
  void TearDown() override {
    g_jump_armed = 0;
    g_jump_target_system = 0;
    g_jump_target_body = 0;
    g_light_source_object = g_light_follow_object = nullptr;
    g_ship_systems[SHIPSYS_JUMP_DRIVE].output = 0.0f;
    g_scene_unbuilt = 255;
    g_space_ready = 0;
    g_controlled_object = nullptr;
    g_radius_scale = saved_radius_scale;
    WorldTest::TearDown();
    cbody_table_clear();
    star_catalogue_clear();
  }
  std::vector<WorldObject*> with_role(uint32_t role, int16_t system, bool parked = false) {
    std::vector<WorldObject*> out;
    for (WorldObject* o : parked ? parked_list() : active_list())
      if ((o->controller->role_bits & role) && o->system == system) out.push_back(o);
    return out;
  }
  const char* name_of(const WorldObject* o) {
    return reinterpret_cast<const char*>(o->controller->slot[CTRL_SLOT_BODY_NAME]);
  }
  // Flies the craft from 400 km before the named jump point straight into it, the world
  // stepping, until the point requests the jump; then the game frame's jump.
  void fly_through(const char* gate) {
    WorldObject* point = system_find_body_object(gate);
    ASSERT_TRUE(point) << gate;
    const Vec3d at = point->body->position;
    craft->body->position = {at.x, at.y, at.z - 400000.0};
    craft->body->velocity = {0, 0, 50000.0f};
    drift(craft);
    for (WorldObject* o : active_list()) coll_update_tree(o);
    const int before = g_requests;
    for (int frame = 0; frame < 40 && g_requests == before; frame++) {
      world_step();
      for (WorldObject* o : active_list()) coll_update_tree(o);
    }
    ASSERT_EQ(g_requests, before + 1) << "the craft never touched " << gate;
    jump_execute();
    EXPECT_EQ(g_jump_target_body, 0);
    EXPECT_EQ(g_jump_armed, 0);
    ASSERT_EQ(check_invariants(), "");
  }
  WorldObject* craft = nullptr;
};

TEST_F(SystemTest, EnteringASystemMakesItsBodies) {
  ASSERT_TRUE(system_change("Beta", "Aris"));
  EXPECT_EQ(g_current_system, 2);
  EXPECT_EQ(g_system_entered, 255);
  EXPECT_EQ(g_system_view_count, 6);
  EXPECT_EQ(g_jump_points_made[2], 255);
  std::vector<std::string> bodies, points, planets;
  for (WorldObject* o : with_role(ROLE_NAMED_BODY, 2)) bodies.push_back(name_of(o));
  for (WorldObject* o : with_role(ROLE_JUMP_POINT, 2)) points.push_back(name_of(o));
  for (WorldObject* o : with_role(ROLE_PLANET, 2)) planets.push_back(name_of(o));
  EXPECT_EQ(bodies, (std::vector<std::string>{"Beta", "Aris", "Aris I", "Boros", "Gate", "Far Gate"}));
  EXPECT_EQ(points, (std::vector<std::string>{"Gate", "Far Gate"}));
  EXPECT_EQ(planets, (std::vector<std::string>{"Aris", "Aris I", "Boros"}));
  WorldObject* star = system_find_body_object("Beta");
  WorldObject* aris = system_find_body_object("Aris");
  WorldObject* gate = system_find_body_object("Gate");
  ASSERT_TRUE(star && aris && gate);
  EXPECT_EQ(g_light_source_object, star);
  EXPECT_EQ(g_light_follow_object, star);
  // Aris, the arrival body, is the origin; the craft is 50 km ahead of it, moving away.
  EXPECT_EQ(aris->body->position.x, 0.0);
  EXPECT_NEAR(vec3d_length(&craft->body->position), 50000.0, 1e-2);
  EXPECT_FLOAT_EQ(craft->body->speed, 50000.0f);
  EXPECT_EQ(craft->system, 2);
  // The star at its distance (the view's orbit times K), with its flare colour (2 | 8).
  EXPECT_NEAR(vec3d_length(&star->body->position), g_bodies[1].orbit_radius, g_bodies[1].orbit_radius * 0.03);
  PartNode* flare_part = star->controller->root->child;
  ASSERT_TRUE(flare_part);
  EXPECT_EQ(flare_part->flare_colour, 10);
  EXPECT_EQ(flare_part->emitter, nullptr);
  EXPECT_FLOAT_EQ(star->body->radius, 696000.0f * 1000.0f * 0.1f);
  EXPECT_FLOAT_EQ(aris->body->radius, 6371.0f * 1000.0f * 3.0f);
  // Jump points: parked, not destroyed, on leaving; their destination in slot 4; they
  // look at the star.
  EXPECT_TRUE(gate->flags & OBJ_PARKED);
  EXPECT_EQ(gate->controller->slot[CTRL_SLOT_BODY_SIZE], 20);
  EXPECT_EQ(system_find_body_object("Far Gate")->controller->slot[CTRL_SLOT_BODY_SIZE], 22);
  EXPECT_FLOAT_EQ(gate->body->radius, SYSTEM_JUMP_POINT_RADIUS);
  EXPECT_EQ(gate->controller->contact_fn, contact_request);
  EXPECT_EQ(gate->controller->priority, 88);
  Vec3 to_star{float(star->body->position.x - gate->body->position.x),
               float(star->body->position.y - gate->body->position.y),
               float(star->body->position.z - gate->body->position.z)};
  vec3_normalize(&to_star);
  const Mat4& m = gate->body->matrix;
  EXPECT_NEAR(m.m[8] * to_star.x + m.m[9] * to_star.y + m.m[10] * to_star.z, 1.0f, 1e-4f);
  // Planets get generated-texture seeds and styles; Boros is a gas giant (style 0), Aris a
  // planet with no style value (3), Aris I a moon (2).
  EXPECT_EQ(aris->controller->slot[CTRL_SLOT_PLANET_STYLE], 3);
  EXPECT_EQ(system_find_body_object("Aris I")->controller->slot[CTRL_SLOT_PLANET_STYLE], 2);
  EXPECT_EQ(system_find_body_object("Boros")->controller->slot[CTRL_SLOT_PLANET_STYLE], 0);
  EXPECT_STREQ(aris->controller->root->child->material_name, k_planet_default_material);
  EXPECT_EQ(check_invariants(), "");
  // The lookups by name and number see only the current system.
  EXPECT_EQ(system_find_body_object("101"), aris);
  EXPECT_EQ(system_find_body_object("Kora"), nullptr);
}

TEST_F(SystemTest, AFlightThroughJumpPointsAndBack) {
  ASSERT_TRUE(system_change("Beta", "Aris"));
  g_jump_armed = 255;
  fly_through("Gate");  // Beta's Gate leads to 20
  EXPECT_EQ(g_current_system, 20);
  EXPECT_EQ(g_jump_target_system, 20);
  EXPECT_EQ(craft->system, 20);
  // Arrived at Tau's gate: 50 km ahead of it along its axis.
  WorldObject* tau_gate = system_find_body_object("Gate");
  ASSERT_TRUE(tau_gate);
  EXPECT_EQ(tau_gate->system, 20);
  EXPECT_NEAR(vec3d_length(&tau_gate->body->position), 0.0, 1e-3);
  EXPECT_NEAR(vec3d_length(&craft->body->position), 50000.0, 1e-3);
  EXPECT_EQ(g_light_source_object, system_find_body_object("Tau"));
  // Beta's jump points are parked, its other bodies gone (the star's flare part freed no
  // emitter on the way).
  EXPECT_TRUE(calls_of("emitter_free").empty());
  EXPECT_EQ(with_role(ROLE_JUMP_POINT, 2, true).size(), 2u);
  EXPECT_EQ(with_role(ROLE_NAMED_BODY, 2).size(), 0u);
  EXPECT_EQ(with_role(ROLE_NAMED_BODY, 20).size(), 4u);

  // Tau's Gate leads back to 2: the craft arrives at Beta's Gate, brought back from the
  // parked list, and no second set of Beta's jump points is made.
  g_jump_armed = 255;
  fly_through("Gate");
  EXPECT_EQ(g_current_system, 2);
  std::vector<WorldObject*> points = with_role(ROLE_JUMP_POINT, 2);
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(with_role(ROLE_JUMP_POINT, 2, true).size(), 0u);
  EXPECT_EQ(with_role(ROLE_JUMP_POINT, 20, true).size(), 2u);
  WorldObject* gate = system_find_body_object("Gate");
  ASSERT_TRUE(gate);
  EXPECT_EQ(gate->system, 2);
  Vec3d off{craft->body->position.x - gate->body->position.x, craft->body->position.y - gate->body->position.y,
            craft->body->position.z - gate->body->position.z};
  EXPECT_NEAR(vec3d_length(&off), 50000.0, 1.0) << "at the gate";
  EXPECT_EQ(with_role(ROLE_NAMED_BODY, 2).size(), 6u);
  EXPECT_EQ(with_role(ROLE_NAMED_BODY, 20).size(), 0u);

  // And on to Sigma by Beta's Far Gate (22), then back to Tau by Sigma's Far Gate (20):
  // Tau's points come back, none made twice.
  g_jump_armed = 255;
  fly_through("Far Gate");
  EXPECT_EQ(g_current_system, 22);
  g_jump_armed = 255;
  fly_through("Far Gate");
  EXPECT_EQ(g_current_system, 20);
  EXPECT_EQ(with_role(ROLE_JUMP_POINT, 20).size(), 2u);
  int total = 0;
  for (WorldObject* o : active_list()) total += (o->controller->role_bits & ROLE_JUMP_POINT) != 0;
  for (WorldObject* o : parked_list()) total += (o->controller->role_bits & ROLE_JUMP_POINT) != 0;
  EXPECT_EQ(total, 6) << "two points in each of the three systems";
}

TEST_F(SystemTest, AJumpNeedsItsTargetADriveAndACharge) {
  ASSERT_TRUE(system_change("Beta", "Aris"));
  g_jump_target_system = 20;
  g_jump_target_body = 1902;
  struct Case {
    const char* what;
    void (*set)(SystemTest*);
  };
  const Case cases[] = {
      {"drive not charged", [](SystemTest*) { g_ship_systems[SHIPSYS_JUMP_DRIVE].output = SHIPSYS_JUMP_READY; }},
      {"jump level at the no-jump value", [](SystemTest* t) { t->model.jump_level = SHIPSYS_JUMP_READY; }},
      {"jump drive damaged",
       [](SystemTest*) { g_world_hooks.pilot_damage_bits = [](const WorldObject*) { return uint16_t(0x40); }; }},
  };
  for (const Case& c : cases) {
    c.set(this);
    jump_execute();
    EXPECT_EQ(g_current_system, 2) << c.what;
    EXPECT_EQ(g_jump_target_body, 1902) << c.what << ": the target is kept";
    g_ship_systems[SHIPSYS_JUMP_DRIVE].output = 1.0f;
    model.jump_level = 100.0f;
    g_world_hooks.pilot_damage_bits = nullptr;
  }
  jump_execute();
  EXPECT_EQ(g_current_system, 20);
}

TEST_F(SystemTest, AJumpWithinTheSystemShiftsTheWorld) {
  ASSERT_TRUE(system_change("Beta", "Aris"));
  WorldObject* other = make_object(0, {1000, 2000, 3000});
  WorldObject* boros = system_find_body_object("Boros");
  const Vec3d boros_before = boros->body->position;
  const Vec3d other_before = other->body->position;
  craft->body->speed = 300.0f;
  g_jump_target_system = 2;
  g_jump_target_body = 103;  // Boros
  jump_execute();
  EXPECT_EQ(g_current_system, 2);
  EXPECT_EQ(craft->body->position.x, 0.0);
  EXPECT_NEAR(vec3d_length(&boros->body->position), 0.0, 1.0) << "Boros is the new origin";
  // Everything else moved by the same offset.
  EXPECT_NEAR(other->body->position.x - other_before.x, boros->body->position.x - boros_before.x, 1.0);
  EXPECT_NEAR(other->body->position.z - other_before.z, boros->body->position.z - boros_before.z, 1.0);
  EXPECT_NEAR(vec3_length(&craft->body->velocity), 300.0f, 1e-3f);
  EXPECT_EQ(g_jump_target_body, 0);
}

TEST_F(SystemTest, WhatASystemChangeRefuses) {
  EXPECT_FALSE(system_change("Nowhere", "Aris"));
  EXPECT_EQ(g_current_system, 0);
  EXPECT_FALSE(system_change("Beta", "No Such Body"));
  EXPECT_EQ(g_current_system, 0);
  // The map in a transition keeps the world as it is.
  g_world_hooks.starmap_goto_star = [](StarRecord*) { return false; };
  EXPECT_FALSE(system_change("Beta", "Aris"));
  EXPECT_EQ(g_current_system, 0);
  g_world_hooks.starmap_goto_star = nullptr;
  // A jump with no sun yet (nothing entered) measures from the origin.
  g_jump_target_system = 22;
  g_jump_target_body = 2102;
  jump_execute();
  EXPECT_EQ(g_current_system, 22);
  // The next mission's set-up makes the jump points anew.
  space_init();
  EXPECT_EQ(g_jump_points_made[22], 0);
}

TEST_F(SystemTest, BeltsAreBodySpheresAndNeedTheirParentsObject) {
  // The belts after the system's other rows (a row's parent is found in its system's tree).
  std::string table = k_table;
  table.insert(table.find("1900,"), "106,Rubble,100,B,0,,1,1,4e11,1600,0,0,0\n107,Dust,106,B,0,,1,1,1e9,10,0,0,0\n");
  cbody_table_read(table.data(), table.size(), "bodies.csv");
  cbody_complete_physics();
  space_init_tables();
  static std::vector<std::string> s_seen;
  s_seen.clear();
  g_world_hooks.body_sphere_add = [](float r, WorldObject* centre, bool root) {
    s_seen.push_back("sphere " + std::to_string(int64_t(r)) + (root ? " root " : " ") +
                     reinterpret_cast<const char*>(centre->controller->slot[CTRL_SLOT_BODY_NAME]));
  };
  g_world_hooks.fx_spawn_roamers = [](WorldObject* around, int32_t n) {
    s_seen.push_back("roamers " + std::to_string(n) + (around == g_player_craft ? " player" : ""));
  };
  testing::internal::CaptureStderr();
  ASSERT_TRUE(system_change("Beta", "Aris"));
  const std::string err = testing::internal::GetCapturedStderr();
  // Rubble about the star (a root: r + (3 - 1) x the star's body radius); Dust's parent is
  // a belt, which makes no object, so Dust is left out with a line.
  const CelestialBody* rubble = cbody_find_in_system(2, "Rubble");
  const int64_t r = int64_t(rubble->orbit_radius + 2.0f * system_find_body_object("Beta")->body->radius);
  ASSERT_EQ(s_seen.size(), 2u);
  EXPECT_EQ(s_seen[0], "sphere " + std::to_string(r) + " root Beta");
  EXPECT_EQ(s_seen[1], "roamers 25 player");
  EXPECT_NE(err.find("Dust"), std::string::npos) << err;
  EXPECT_EQ(with_role(ROLE_NAMED_BODY, 2).size(), 6u) << "belts make no objects";
}

// Colour gates: the demo galaxy and Alpha, system 1, where colour 10 leads.
class GateTest : public SystemTest {
 protected:
  GateTest() {
    stars_.push_back({"Alpha", 1, 9e16f});
    table_ = std::string(TEST_BODY_TABLE_HEADER) +
             "1,Alpha,0,S,2,,1.99e30,696000,0,1,0,0,0\n"
             "2,Ardo,1,P,0,,5.98e24,6371,1.5e11,365,0,0.02,1\n"
             "3,Gate,2,L4,0,,1,2,1,1,0,0,0\n" TEST_DEMO_BODY_ROWS;
  }
  void SetUp() override {
    SystemTest::SetUp();
    s_beacons.clear();
    g_world_hooks.attach_partners = [](WorldObject*, WorldObject** out, int32_t max) {
      int32_t n = 0;
      for (; n < max && n < (int32_t)s_beacons.size(); n++) out[n] = s_beacons[n];
      return n;
    };
    g_world_hooks.material_set_mode_map = [](WorldObject* o, int16_t mode) {
      calls().push_back("material_set_mode_map " + tag(o) + " " + std::to_string(mode));
    };
    gate = make_object(0, {0, 0, 0});
    for (int i = 0; i < 3; i++) s_beacons.push_back(make_object(0, {1000.0 * i, 0, 0}));
  }
  void colours(intptr_t a, intptr_t b, intptr_t c) {
    const intptr_t v[3] = {a, b, c};
    for (int i = 0; i < 3; i++) s_beacons[i]->controller->slot[SLOT_COLOUR_MODE] = v[i];
  }
  void player_at(double z) {
    craft->body->position = Vec3d{0, 0, z};
    craft->body->matrix.m[12] = craft->body->matrix.m[13] = 0.0f;
    craft->body->matrix.m[14] = (float)z;
  }
  static inline std::vector<WorldObject*> s_beacons;
  WorldObject* gate = nullptr;
};

// The gate opens only when every beacon shows the same colour, and sends the player to that
// colour's system only when the player is near: closed, open but far, open and near; near
// again in the system already there, the ring plays and the beacons reshuffle without a jump.
TEST_F(GateTest, AGateSwitchesSystemOnlyWhenAllBeaconsAgreeAndThePlayerIsNear) {
  const uint32_t rand_before = sw_rand_state();
  colours(10, 10, 9);
  player_at(500);
  gate_update(gate);
  EXPECT_EQ(gate->controller->slot[SLOT_COLOUR_MODE], GATE_CLOSED);
  EXPECT_EQ(g_current_system, 0) << "one beacon disagrees: no jump";
  EXPECT_EQ(calls_of("material_set_mode_map"),
            (std::vector<std::string>{"material_set_mode_map " + tag(gate) + " 13"}));
  gate_update(gate);
  EXPECT_EQ(calls_of("material_set_mode_map").size(), 1u) << "the look is set once";
  EXPECT_EQ(sw_rand_state(), rand_before) << "no shuffle";

  colours(10, 10, 10);
  player_at(GATE_RANGE + 100);
  gate_update(gate);
  EXPECT_EQ(gate->controller->slot[SLOT_COLOUR_MODE], 10);
  EXPECT_EQ(g_current_system, 0) << "open, but the player is not near";
  EXPECT_EQ(calls_of("fx_ring_burst_in").size(), 0u);

  player_at(GATE_RANGE - 100);
  gate_update(gate);
  EXPECT_EQ(g_current_system, GATE_SYSTEM_B) << "colour 10 leads to system 1";
  EXPECT_EQ(calls_of("fx_ring_burst_in"), (std::vector<std::string>{"fx_ring_burst_in " + tag(craft)}));
  EXPECT_EQ(calls_of("director_trigger"), (std::vector<std::string>{"director_trigger " + tag(craft) + " kind 11"}));
  EXPECT_EQ(g_world_list_changed, 255);
  for (WorldObject* b : s_beacons) {
    const intptr_t c = b->controller->slot[SLOT_COLOUR_MODE];
    EXPECT_TRUE(c == 9 || c == 10 || c == 12) << c;
  }

  // A gate of system 1 with the player there already: the ring and a reshuffle, no jump.
  calls().clear();
  gate = make_object(0, craft->body->position);
  for (WorldObject*& b : s_beacons) b = make_object(0, craft->body->position);
  colours(10, 10, 10);
  const uint32_t before_shuffle = sw_rand_state();
  gate_update(gate);
  EXPECT_EQ(g_current_system, GATE_SYSTEM_B);
  EXPECT_EQ(calls_of("fx_ring_burst_in").size(), 1u);
  EXPECT_NE(sw_rand_state(), before_shuffle) << "the beacons were shuffled";
}

// A gate left active in another system than the current one does nothing: no jump, no
// ring, no shuffle (it sent the player on again from the system it had just sent them to).
TEST_F(GateTest, AGateOfAnotherSystemDoesNothing) {
  colours(10, 10, 10);
  player_at(500);
  gate->system = 7;
  const uint32_t before = sw_rand_state();
  gate_update(gate);
  EXPECT_EQ(g_current_system, 0);
  EXPECT_EQ(calls_of("fx_ring_burst_in").size(), 0u);
  EXPECT_EQ(sw_rand_state(), before);
}

// A gate thinking in the world's pass that sends the player on parks itself with its system:
// the pass ends there (walking on from it went round the parked list for ever).
TEST_F(GateTest, AGateThatSendsThePlayerOnEndsTheThinkPass) {
  colours(10, 10, 10);
  player_at(500);
  for (WorldObject* o : {gate, s_beacons[0], s_beacons[1], s_beacons[2]}) o->flags |= OBJ_PARKED;
  gate->think_fn = gate_update;
  g_world_list_changed = 0;  // as the movement pass leaves it each step
  world_run_early_think();
  EXPECT_EQ(g_current_system, GATE_SYSTEM_B);
  EXPECT_FALSE(obj_is_active(gate)) << "parked with its system";
  EXPECT_EQ(world_test::check_invariants(), "");
}

// Beacons never set: the gate shuffles them first and takes colour 12 as its reference,
// which the other beacons are held against.
TEST_F(GateTest, UnsetBeaconsAreShuffledFirst) {
  colours(0, 0, 0);
  player_at(1e9);
  gate_update(gate);
  for (WorldObject* b : s_beacons) {
    const intptr_t c = b->controller->slot[SLOT_COLOUR_MODE];
    EXPECT_TRUE(c == 9 || c == 10 || c == 12) << c;
  }
  const bool others12 =
      s_beacons[1]->controller->slot[SLOT_COLOUR_MODE] == 12 && s_beacons[2]->controller->slot[SLOT_COLOUR_MODE] == 12;
  EXPECT_EQ(gate->controller->slot[SLOT_COLOUR_MODE], others12 ? 12 : GATE_CLOSED);
}

}  // namespace
