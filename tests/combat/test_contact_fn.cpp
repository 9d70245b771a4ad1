// Contact and hit functions: the bounce with equal and unequal masses and its special
// cases, a planet's pull and crash (and its centre), a trigger volume that carries what
// enters it, the jump points' arming, the functions that end objects only through their
// destroy message, and the named tables.
#include <cmath>

#include "ai/dock.h"
#include "ai/pilot.h"
#include "app/app.h"
#include "combat/contact_fn.h"
#include "combat/contact_tuning.h"
#include "combat/damage.h"
#include "gfx/random.h"
#include "script/hooks.h"
#include "tests/combat/combat_fixture.h"
#include "world/jump_request.h"
#include "world/movers.h"
#include "world/msg.h"
#include "world/readouts.h"
#include "world/step.h"

using namespace combat_test;

namespace {

class ContactFnTest : public CombatTest {
 protected:
  void SetUp() override {
    CombatTest::SetUp();
    contact_register_hooks();
    g_collision_impacts = 255;
    g_planet_contacts = 0;
    saved_radius_scale = g_radius_scale;
    g_radius_scale = 1.0f;
    g_frame_seconds = 0.07f;
    g_frame_ticks = 7;
  }
  void TearDown() override {
    g_jump_target_system = 0;
    g_radius_scale = saved_radius_scale;
    CombatTest::TearDown();
  }
  float saved_radius_scale = 0.0f;
};

struct Impact {
  MailboxKey from, to;
  int32_t damage, impact;
};
std::vector<Impact> queued_impacts() {
  std::vector<Impact> out;
  for (int32_t off = 0; off < g_msg_write;) {
    const MsgRecord* r = reinterpret_cast<const MsgRecord*>(g_msg_buffer + off);
    if (r->recipient != MSG_DELETED && r->type == MSG_COLLISION) {
      HitInfo h{};
      msg_payload(r, &h, (int32_t)sizeof h);
      out.push_back({(MailboxKey)r->sender, (MailboxKey)r->recipient, h.damage, h.impact_value});
    }
    off += (r->size + MSG_RECORD_ALIGN - 1) / MSG_RECORD_ALIGN * MSG_RECORD_ALIGN;
  }
  return out;
}
int32_t queued(MailboxKey to, int16_t type) {
  int32_t n = 0;
  for (int32_t off = 0; off < g_msg_write;) {
    const MsgRecord* r = reinterpret_cast<const MsgRecord*>(g_msg_buffer + off);
    if (r->recipient == (int32_t)to && r->type == type) n++;
    off += (r->size + MSG_RECORD_ALIGN - 1) / MSG_RECORD_ALIGN * MSG_RECORD_ALIGN;
  }
  return n;
}

// Two unpiloted masses touching head on.
WorldObject* mass(Vec3d at, float m, Vec3 v) {
  WorldObject* o = world_test::make_object(0, at);
  obj_enable_messages(o, obj_message_handler);
  part_new_root(o)->radius = 100.0f;
  o->body->radius = 100.0f;
  o->body->mass = m;
  o->body->velocity = v;
  obj_sync_node(o);
  return o;
}

void bounce(WorldObject* a, WorldObject* b) {
  int16_t handled = 0;
  Vec3 point{};
  contact_bounce(a, a->controller->root, b, b->controller->root, &handled, &point);
  EXPECT_EQ(handled, 1);
  // The partner's own bounce finds the pair claimed.
  const Vec3 va = a->body->velocity;
  contact_bounce(b, b->controller->root, a, a->controller->root, &handled, &point);
  EXPECT_EQ(a->body->velocity.x, va.x);
}

// Equal masses leave together at the common velocity; a light body against a heavy one
// takes nearly all the change. Momentum is kept, the pair is pushed apart along the
// closing direction, and each side sends the other its impact.
TEST_F(ContactFnTest, TwoBodiesBounceByTheirMasses) {
  struct Row {
    float ma, mb;
  } rows[] = {{100, 100}, {100, 900}, {900, 100}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.ma);
    world_reset();
    WorldObject* a = mass({-100, 0, 0}, r.ma, {1000, 0, 0});
    WorldObject* b = mass({100, 0, 0}, r.mb, {-1000, 0, 0});
    const float before = r.ma * 1000 - r.mb * 1000;
    bounce(a, b);
    const float common = before / (r.ma + r.mb);
    EXPECT_NEAR(a->body->velocity.x, common, 0.01f);
    EXPECT_NEAR(b->body->velocity.x, common, 0.01f);
    EXPECT_NEAR(r.ma * a->body->velocity.x + r.mb * b->body->velocity.x, before, 1.0f) << "momentum kept";
    // Closing speed 2000, one frame of 0.07 s: each pushed 140 apart, capped by the radii.
    EXPECT_NEAR(a->body->position.x, -240.0, 0.01);
    EXPECT_NEAR(b->body->position.x, 240.0, 0.01);
    EXPECT_TRUE(a->body->flags & BODY_STEERED);
    const auto im = queued_impacts();
    ASSERT_EQ(im.size(), 2u);
    // e = 2000 / K_energy = 20, capped at 10; unpiloted: mass x e (the second / K_mass_div).
    EXPECT_EQ(im[0].from, a->mailbox);
    EXPECT_EQ(im[0].damage, CONTACT_PLAIN_DAMAGE);
    EXPECT_EQ(im[0].impact, (int32_t)(r.ma * 10.0f));
    EXPECT_EQ(im[1].from, b->mailbox);
    EXPECT_EQ(im[1].impact, (int32_t)(r.mb * 10.0f / CONTACT_K_MASS_DIV));
  }
}

// Piloted craft send their armour and hull figures instead.
TEST_F(ContactFnTest, PilotedCraftImpactByArmourAndHull) {
  WorldObject* a = make_craft(1, {-300, 0, 0}, 100.0f);
  WorldObject* b = make_craft(2, {300, 0, 0}, 100.0f);
  a->body->velocity = Vec3{500, 0, 0};
  a->body->pilot->armour = 40;
  a->body->pilot->max_hull = 1000;
  a->body->pilot->collision_bonus = 20;
  b->body->pilot->max_hull = 100;
  a->body->mass = b->body->mass = 50.0f;
  bounce(a, b);
  const auto im = queued_impacts();
  ASSERT_EQ(im.size(), 2u);
  // e = 500 / 100 = 5: A's figure is (20 + min(1000, 4 x 100)) x 5.
  EXPECT_EQ(im[0].damage, (int32_t)(40 * CONTACT_K_ARMOUR));
  EXPECT_EQ(im[0].impact, (20 + 400) * 5);
  EXPECT_EQ(im[1].impact, (0 + 100) * 5);
}

// The special cases: equal velocities (no direction: nothing moves, the impacts use speed
// 1000), one flagged body (no exchange, only its impact on the other), both under
// the drive and impacts switched off (separated and steered only).
TEST_F(ContactFnTest, BounceSpecialCases) {
  {
    WorldObject* a = mass({-50, 0, 0}, 10, {300, 0, 0});
    WorldObject* b = mass({50, 0, 0}, 10, {300, 0, 0});
    bounce(a, b);
    EXPECT_EQ(a->body->velocity.x, 300.0f);
    EXPECT_EQ(a->body->position.x, -50.0);
    const auto im = queued_impacts();
    ASSERT_EQ(im.size(), 2u);
    EXPECT_EQ(im[0].impact, (int32_t)(10 * 10.0f)) << "1000 / 100 = 10";
  }
  world_reset();
  {
    WorldObject* a = mass({-50, 0, 0}, 10, {300, 0, 0});
    WorldObject* b = mass({50, 0, 0}, 10, {0, 0, 0});
    b->body->flags |= BODY_HIGHLIGHT | BODY_NO_IMPACT;
    bounce(a, b);
    // The highlight kick only: a loses k x K_kick, b loses 2 k, both along the closing line.
    EXPECT_NEAR(a->body->velocity.x, 300.0f - 150.0f * CONTACT_K_KICK, 0.01f);
    EXPECT_NEAR(b->body->velocity.x, -300.0f, 0.01f);
    const auto im = queued_impacts();
    ASSERT_EQ(im.size(), 1u);
    // A flagged body takes no impacts but deals its own, as a barrier does.
    EXPECT_EQ(im[0].from, b->mailbox);
    EXPECT_EQ(im[0].to, a->mailbox);
  }
  for (int variant = 0; variant < 2; variant++) {
    world_reset();
    WorldObject* a = mass({-50, 0, 0}, 10, {300, 0, 0});
    WorldObject* b = mass({50, 0, 0}, 10, {0, 0, 0});
    if (variant == 0)
      a->body->flags |= BODY_DRIVE, b->body->flags |= BODY_DRIVE;
    else
      g_collision_impacts = 0;
    bounce(a, b);
    EXPECT_EQ(a->body->velocity.x, 300.0f) << variant;
    EXPECT_LT(a->body->position.x, -50.0) << "separated";
    EXPECT_TRUE(a->body->flags & BODY_STEERED);
    EXPECT_TRUE(queued_impacts().empty());
    g_collision_impacts = 255;
  }
}

// A planet: a craft in its range falls toward it by the step, flies at a lowered top
// speed, is marked low near the surface, and once below the surface is killed, hit by
// itself, logged and counted, with its altitude, orbit body and direction still set.
TEST_F(ContactFnTest, APlanetPullsACraftAndItCrashes) {
  g_world_hooks.damage_on_hit_message = damage_on_hit_message;
  WorldObject* planet = mass({0, 0, 0}, 1.5e21f, {0, 0, 0});
  planet->body->radius = 20000.0f;
  planet->controller->root->radius = 20000.0f;
  planet->controller->root->flags |= PART_SPHERE_HIT;
  planet->controller->contact_fn = contact_planet;
  planet->controller->priority = 100;
  g_radius_scale = 2.0f;  // surface at 10,000
  WorldObject* craft = make_craft(1, {0, 0, 15000}, 100.0f);
  craft->move_fn = beh_drift;
  craft->body->pilot->name = "Crasher";
  craft->controller->contact_fn = contact_bounce;
  float last_vz = 0.0f;
  int32_t frames = 0;
  for (; frames < 400 && obj_is_active(craft) && g_planet_contacts == 0; frames++) {
    // The body's position follows the drifting matrix (the drift keeps the f64 one).
    craft->body->position = Vec3d{craft->body->matrix.m[12], craft->body->matrix.m[13], craft->body->matrix.m[14]};
    run_frames(1);
    if (g_planet_contacts) break;
    EXPECT_LT(craft->body->velocity.z, last_vz + 1e-3f) << "pulled toward the planet";
    last_vz = craft->body->velocity.z;
    EXPECT_EQ(craft->body->pilot->flight_model.max_speed,
              craft->body->pilot->nominal_flight_model.max_speed * CONTACT_K_SLOW);
  }
  ASSERT_EQ(g_planet_contacts, 1) << "after " << frames << " frames";
  EXPECT_LT(craft->body->altitude, 0.0f);
  EXPECT_EQ(craft->body->orbit_body, planet);
  EXPECT_NEAR(craft->body->direction.z, -1.0f, 1e-3f);
  EXPECT_EQ(world_test::calls_of("log_event 6 Crasher").size(), 1u);
  run_frames(3);
  EXPECT_FALSE(obj_is_active(craft)) << "its own hit ended it";
  EXPECT_EQ(world_test::check_invariants(), "");
}

// At the planet's very centre there is no direction to fall in: no division by zero.
TEST_F(ContactFnTest, ACraftAtThePlanetsCentreGetsNoNaN) {
  WorldObject* planet = mass({0, 0, 0}, 1.0e9f, {0, 0, 0});
  planet->body->radius = 20000.0f;
  WorldObject* craft = make_craft(1, {0, 0, 0}, 100.0f);
  craft->body->velocity = Vec3{1, 2, 3};
  int16_t handled = 0;
  contact_planet(planet, planet->controller->root, craft, craft->controller->root, &handled, nullptr);
  EXPECT_EQ(handled, 1);
  EXPECT_EQ(g_planet_contacts, 1);
  for (float v : {craft->body->velocity.x, craft->body->velocity.y, craft->body->velocity.z, craft->body->direction.x,
                  craft->body->direction.y, craft->body->direction.z})
    EXPECT_TRUE(std::isfinite(v));
  EXPECT_EQ(craft->body->velocity.z, 3.0f);
}

// A trigger volume carries what enters it (orbit body, riding mark), lets a ray-tested
// part through to its own contact function, and hands its armed hit to a coupled partner.
TEST_F(ContactFnTest, ATriggerVolumeCarriesWhatEntersIt) {
  WorldObject* t = mass({0, 0, 0}, 0, {0, 0, 0});
  t->controller->root->radius = 5000.0f;
  t->body->radius = 5000.0f;
  t->controller->root->flags |= PART_SPHERE_HIT;
  t->controller->contact_fn = contact_trigger;
  t->controller->priority = 100;
  WorldObject* o = mass({0, 0, 3000}, 10, {0, 0, 50});
  o->controller->contact_fn = contact_bounce;
  run_frames(1);
  EXPECT_EQ(o->body->orbit_body, t);
  EXPECT_TRUE(o->body->flags & BODY_RIDES);
  EXPECT_TRUE(queued_impacts().empty()) << "the partner's bounce found the pair claimed";
  // A ray-tested part is passed on and not carried.
  int16_t handled = 0;
  WorldObject* shot = mass({0, 0, 1000}, 1, {0, 0, 0});
  shot->controller->root->flags |= PART_RAY_TESTED;
  contact_trigger(t, t->controller->root, shot, shot->controller->root, &handled, nullptr);
  EXPECT_EQ(handled, 0);
  EXPECT_EQ(shot->body->orbit_body, nullptr);
  // Armed: every coupled partner of the piloted volume gets a hit, once; a point that is
  // not coupled names nobody.
  WorldObject* carrier = make_craft(1, {0, 0, -50000});
  carrier->controller->root->radius = 5000.0f;
  WorldObject* partners[2] = {make_craft(1, {0, 0, 900000}), make_craft(1, {0, 900000, 0})};
  dock_add_point(carrier, ATTACH_ENABLED, 1, 0, 0, 0, 0, 0, 100, 90);
  dock_add_point(carrier, ATTACH_ENABLED, 1, 0, 0, 0, 0, 0, 200, 90);
  for (int i = 0; i < 2; i++) {
    AttachPoint* p = dock_add_point(partners[i], ATTACH_ENABLED, 1, 0, 0, 0, 0, 0, 10, 50);
    ASSERT_EQ(dock_couple(carrier, partners[i], dock_point_get(carrier, i), p, 0), 255);
  }
  dock_add_point(carrier, ATTACH_ENABLED, 1, 0, 0, 0, 0, 0, 300, 90);
  carrier->controller->slot[SLOT_HIT_BITS] = CONTACT_HIT_ARMED;
  handled = 0;
  contact_trigger(carrier, carrier->controller->root, o, o->controller->root, &handled, nullptr);
  for (WorldObject* partner : partners) EXPECT_EQ(queued(partner->mailbox, MSG_HIT), 1) << world_test::tag(partner);
  EXPECT_EQ(queued(carrier->mailbox, MSG_HIT), 0);
  EXPECT_EQ(carrier->controller->slot[SLOT_HIT_BITS], 0);
  contact_trigger(carrier, carrier->controller->root, o, o->controller->root, &handled, nullptr);
  for (WorldObject* partner : partners) EXPECT_EQ(queued(partner->mailbox, MSG_HIT), 1);
}

// The jump point: touched by the player while the jump is armed, its destination becomes
// the pending jump (and a flight-log line); a craft in reach gets the jump mark unless its
// jump drive is out. After a jump to a system (body cleared, system kept), the same
// destination arms again.
TEST_F(ContactFnTest, AJumpPointArmsThePendingJump) {
  static int16_t s_found_system;
  g_world_hooks.cbody_find_in_system = [](int16_t system, const char*) {
    s_found_system = system;
    return (int16_t)((system - 1) * 100 + 7);
  };
  g_world_hooks.star_name_by_system = [](int16_t) { return "Vega"; };
  static std::vector<std::string> s_log;
  s_log.clear();
  g_world_hooks.log_text = [](int32_t, const char* text) { s_log.push_back(text); };
  WorldObject* jp = mass({0, 0, 0}, 0, {0, 0, 0});
  jp->controller->slot[SLOT_SPAWN_POINTS] = 0x50004;  // system 4 in the low 16 bits
  WorldObject* player = make_craft(1, {0, 0, 100});
  g_player_craft = player;
  player->body->pilot->flight_model.jump_level = 100.0f;
  auto touch = [&] {
    int16_t handled = 0;
    player->flags &= (uint16_t)~OBJ_MARK_A;
    contact_jump_point(jp, jp->controller->root, player, player->controller->root, &handled, nullptr);
    EXPECT_EQ(handled, 1);
  };
  g_jump_armed = 0;
  touch();
  EXPECT_EQ(g_jump_point, jp);
  EXPECT_EQ(g_jump_target_system, 0) << "not armed";
  EXPECT_FALSE(player->flags & OBJ_MARK_A);
  g_jump_armed = 255;
  touch();
  EXPECT_EQ(g_jump_target_system, 4);
  EXPECT_EQ(g_jump_target_body, 307);
  EXPECT_EQ(s_found_system, 4);
  ASSERT_EQ(s_log.size(), 1u);
  EXPECT_NE(s_log[0].find("Vega"), std::string::npos);
  EXPECT_TRUE(player->flags & OBJ_MARK_A);
  touch();
  EXPECT_EQ(s_log.size(), 1u) << "the same pending jump is not set twice";
  // The jump drive out: no mark.
  player->body->pilot->damaged_bits |= SUBSYS_JUMP;
  touch();
  EXPECT_FALSE(player->flags & OBJ_MARK_A);
  player->body->pilot->damaged_bits = 0;
  // The jump is made: the body is cleared, the system kept. Back at a point to system 4,
  // the jump arms again.
  g_jump_target_body = 0;
  touch();
  EXPECT_EQ(g_jump_target_body, 307);
  EXPECT_EQ(s_log.size(), 2u);
  // The point's end drops the reference.
  obj_destroy(jp);
  EXPECT_EQ(g_jump_point, nullptr);
  g_player_craft = nullptr;
}

// Functions that end objects do it through the queue: the object is still on the list when
// the function returns, and the message pass ends it.
TEST_F(ContactFnTest, EndingAnObjectIsAlwaysItsDestroyMessage) {
  WorldObject* a = mass({0, 0, 0}, 10, {0, 0, 0});
  WorldObject* b = mass({0, 0, 500}, 10, {0, 0, 0});
  part_add_child(a->controller->root, nullptr, 0, 0, 10);
  int16_t handled = 0;
  contact_attach(a, a->controller->root, b, b->controller->root, &handled, nullptr);
  EXPECT_TRUE(obj_is_active(a));
  EXPECT_EQ(b->controller->root->child->owner, b) << "a's root sticks into b";
  EXPECT_TRUE(b->controller->flags & CTRL_STUCK);
  EXPECT_EQ(queued(a->mailbox, MSG_DESTROY), 1);
  EXPECT_NEAR(b->controller->root->child->offset.z, -500.0f, 1e-3f) << "a's place in b's frame";
  run_frames(1);
  EXPECT_FALSE(obj_is_active(a));
  EXPECT_EQ(world_test::check_invariants(), "") << "a's other parts went with it";
  // An absorbing collector ends what touches it (the other ends itself).
  WorldObject* c = mass({0, 0, 0}, 10, {0, 0, 0});
  WorldObject* d = mass({0, 0, 50}, 10, {0, 0, 0});
  c->controller->slot[SLOT_HIT_BITS] = CONTACT_HIT_ARMED;
  handled = 0;
  contact_absorb_or_bounce(c, c->controller->root, d, d->controller->root, &handled, nullptr);
  EXPECT_TRUE(obj_is_active(d));
  EXPECT_EQ(queued(d->mailbox, MSG_DESTROY), 1);
  // A decoy ends an unguided shot that touches it; a blast missile ends itself.
  WorldObject* decoy = mass({0, 0, 0}, 10, {0, 0, 0});
  WorldObject* shot = mass({0, 0, 10}, 1, {0, 0, 0});
  shot->controller->role_bits = ROLE_PROJECTILE;
  handled = 0;
  Vec3 point{0, 0, 5};
  contact_decoy(decoy, decoy->controller->root, shot, shot->controller->root, &handled, &point);
  EXPECT_EQ(queued(shot->mailbox, MSG_DESTROY), 1);
  WorldObject* blast = mass({0, 0, 0}, 10, {0, 0, 0});
  WorldObject* target = make_craft(2, {0, 0, 100}, 0.0f);
  handled = 0;
  contact_blast(blast, blast->controller->root, target, target->controller->root, &handled, nullptr);
  EXPECT_EQ(queued(blast->mailbox, MSG_DESTROY), 1);
  EXPECT_TRUE(target->body->flags & BODY_BRAKING) << "radius 0: 3000 ticks of stun";
  EXPECT_EQ(queued(target->mailbox, MSG_ENABLE_ATTACH_POINT_CLEAR), 1);
  run_frames(1);
  EXPECT_EQ(world_test::check_invariants(), "");
}

// The hit reaction: a small far object bursts into a yellow fireball on a holder that ends
// after 600 ticks; the player craft always breaks up.
TEST_F(ContactFnTest, HitReactionsBurstOrBreak) {
  WorldObject* o = mass({0, 0, 0}, 10, {0, 0, 0});
  o->controller->root->view_pos = Vec3{0, 0, 1.0e9f};
  const size_t before = world_test::active_list().size();
  hit_react(o, nullptr);
  EXPECT_EQ(world_test::active_list().size(), before + 1) << "the holder";
  WorldObject* holder = world_test::active_list().back();
  EXPECT_TRUE(holder->flags & OBJ_TAIL);
  EXPECT_EQ(queued(o->mailbox, MSG_DESTROY), 1);
  EXPECT_EQ(queued(holder->mailbox, MSG_DESTROY), 1);
  // The player craft takes the break-up road: without a model to break it is destroyed
  // whole (no holder is made).
  WorldObject* p = mass({0, 0, 900}, 10, {0, 0, 0});
  g_player_craft = p;
  p->controller->root->view_pos = Vec3{0, 0, 1.0e9f};
  const size_t now = world_test::active_list().size();
  hit_react(p, nullptr);
  EXPECT_EQ(world_test::active_list().size(), now);
  EXPECT_EQ(queued(p->mailbox, MSG_DESTROY), 1);
  EXPECT_EQ(p->controller->contact_fn, nullptr);
  g_player_craft = nullptr;
}

TEST_F(ContactFnTest, TheTablesNameTheFunctions) {
  EXPECT_EQ(contact_fn_by_index(CONTACT_BOUNCE), &contact_bounce);
  EXPECT_EQ(contact_fn_by_index(CONTACT_TRIGGER), &contact_trigger);
  EXPECT_EQ(contact_fn_by_index(CONTACT_BLAST), &contact_blast);
  EXPECT_EQ(contact_fn_by_index(CONTACT_FN_COUNT), nullptr);
  EXPECT_EQ(contact_fn_by_index(-1), nullptr);
  EXPECT_EQ(hit_fn_by_index(HIT_REACT_OR_SPIN), &hit_react_or_spin);
  EXPECT_EQ(hit_fn_by_index(HIT_DEBRIS_BURST), &contact_debris_burst);
  EXPECT_EQ(hit_fn_by_index(HIT_FN_COUNT), nullptr);
  // The world's entries for what it makes below combat.
  EXPECT_EQ(g_world_hooks.contact_jump_point, &contact_jump_point);
  EXPECT_EQ(g_world_hooks.contact_planet, &contact_planet);
  EXPECT_EQ(g_world_hooks.hit_react, &hit_react);
  collision_impacts_setting(0, 0);
  EXPECT_EQ(g_collision_impacts, 0);
  collision_impacts_setting(1, 0);
  EXPECT_EQ(g_collision_impacts, 255);
}

}  // namespace
