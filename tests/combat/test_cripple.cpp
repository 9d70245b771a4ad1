// Crippled craft: the self-damage of the motion update (when it strikes, the hit it posts
// to itself, the tumble), random points of a part, and the line cripple.
#include <cmath>

#include "app/app.h"
#include "combat/cripple.h"
#include "gfx/random.h"
#include "script/hooks.h"
#include "tests/combat/combat_fixture.h"
#include "world/coll.h"
#include "world/flight.h"
#include "world/msg.h"

using namespace combat_test;

namespace {

class CrippleTest : public CombatTest {};

// How often the self-damage strikes: the chance grows as health falls, and a health far
// below 0 (where the divisor would reach 0) strikes every time instead of dividing by 0.
TEST_F(CrippleTest, SelfDamageStrikesMoreOftenAsHealthFalls) {
  struct Row {
    int32_t health;
    int lo, hi;  // strikes in 3,000 steps of 7 ticks
  } rows[] = {{44, 15, 35}, {0, 3, 14}, {-100, 3000, 3000}};
  WorldObject* craft = make_craft(1, {0, 0, 0});
  craft->body->pilot->max_hull = 1000;
  g_frame_ticks = 7;
  g_frame_seconds = 0.07f;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.health);
    msg_delete_for(craft->mailbox);
    int strikes = 0;
    for (int i = 0; i < 3000; i++) {
      craft->body->health = r.health;
      const int32_t before = g_msg_post_count;
      crippled_self_damage(craft);
      strikes += g_msg_post_count != before;
      if (i % 50 == 0) msg_delete_for(craft->mailbox);
    }
    EXPECT_GE(strikes, r.lo);
    EXPECT_LE(strikes, r.hi);
  }
}

// Through the motion update: a crippled craft at low health hurts itself with a hit that
// arrives four ticks later (damage from its hull, impact 45, mass 900, itself as hitter,
// an offset on its box) and tumbles; a whole one at the same health does neither.
TEST_F(CrippleTest, ACrippledCraftHitsItselfAndTumbles) {
  CollisionBox box{{400, 100, 900}, {-400, -100, -900}, nullptr, 0};
  CollisionBoxSet set{};
  set.boxes = &box;
  WorldObject* craft = make_craft(1, {0, 0, 0});
  craft->controller->root->boxes = &set;
  craft->move_fn = obj_motion_update;
  craft->body->pilot->max_hull = 1000;
  craft->body->health = -100;  // strikes every step
  for (bool crippled : {false, true}) {
    SCOPED_TRACE(crippled);
    hits().clear();
    craft->controller->role_bits =
        crippled ? craft->controller->role_bits | ROLE_CRIPPLED : craft->controller->role_bits & ~ROLE_CRIPPLED;
    craft->body->angular_rates[0] = craft->body->angular_rates[1] = craft->body->angular_rates[2] = 0.0f;
    run_frames(1);
    EXPECT_TRUE(hits().empty()) << "the hit is four ticks away";
    EXPECT_EQ(craft->body->angular_rates[2] > 0.0f, crippled) << "it starts to roll";
    craft->body->health = 100;  // no more strikes
    run_frames(1);
    craft->body->health = -100;
    ASSERT_EQ(hits().size(), crippled ? 1u : 0u);
    if (!crippled) continue;
    const HitInfo& h = hits()[0];
    EXPECT_EQ(hit_objects()[0], craft);
    EXPECT_EQ(h.hitter, craft);
    EXPECT_EQ(h.impact_value, 45);
    EXPECT_EQ(h.hitter_mass, 900.0f);
    EXPECT_GE(h.damage, 20);
    EXPECT_LE(h.damage, 119);
    const bool on_face = std::fabs(std::fabs(h.offset.x) - 400.0f) < 0.01f ||
                         std::fabs(std::fabs(h.offset.y) - 100.0f) < 0.01f ||
                         std::fabs(std::fabs(h.offset.z) - 900.0f) < 0.01f;
    EXPECT_TRUE(on_face) << h.offset.x << " " << h.offset.y << " " << h.offset.z;
  }
}

TEST_F(CrippleTest, RandomPointsLieOnTheOrdinaryBoxes) {
  CollisionBox subsystem{{5000, 5000, 5000}, {4000, 4000, 4000}, nullptr, 0x10 | 0x300};
  CollisionBox box{{10, 20, 30}, {-10, -20, -30}, &subsystem, 0};
  CollisionBoxSet set{};
  set.boxes = &box;
  WorldObject* craft = make_craft(1, {0, 0, 0});
  Vec3 p;
  for (int i = 0; i < 200; i++) {
    model_random_point_in_part(&p, craft);
    EXPECT_TRUE(p.x >= 0.0f && p.x < 1.0f && p.y >= 0.0f && p.y < 1.0f && p.z >= 0.0f && p.z < 1.0f)
        << "no boxes: three fractions";
  }
  craft->controller->root->boxes = &set;
  for (int i = 0; i < 200; i++) {
    model_random_point_in_part(&p, craft);
    EXPECT_TRUE(std::fabs(p.x) <= 10.0f && std::fabs(p.y) <= 20.0f && std::fabs(p.z) <= 30.0f)
        << "never the subsystem box";
    EXPECT_TRUE(std::fabs(p.x) == 10.0f || std::fabs(p.y) == 20.0f || std::fabs(p.z) == 30.0f) << "on a face";
  }
}

TEST_F(CrippleTest, ACraftWhoseLineOfFirePassesThePlayerIsCrippled) {
  struct Row {
    const char* what;
    Vec3d player;
    bool blocked;
  } rows[] = {{"in the line, near", {0, 0, 20000}, true},
              {"in the line, beyond half the distance", {0, 0, 60000}, false},
              {"near, off the line", {15000, 0, 15000}, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    world_reset();
    WorldObject* craft = make_craft(1, {0, 0, 0});
    WorldObject* target = make_craft(2, {0, 0, 100000});
    g_player_craft = make_craft(1, r.player);
    craft->body->target = target;
    craft->body->pilot->max_hull = 800;
    cripple_if_blocked(craft);
    EXPECT_EQ(craft->body->health, r.blocked ? 50 : 100);
    EXPECT_EQ(craft->body->pilot->damage_taken, r.blocked ? 400 : 0);
  }
  g_player_craft = nullptr;
}

}  // namespace
