// The contact list over a small headless world, and the mission statistics of a scripted
// duel: classification, sorting, scrolling, the list commands, the threat slots, the
// drops, and the score with its friendly-fire penalty.
#include <gtest/gtest.h>

#include <algorithm>

#include "ai/behave.h"
#include "ai/pilot.h"
#include "app/app.h"
#include "combat/contacts.h"
#include "combat/fire.h"
#include "combat/stats.h"
#include "combat/target.h"
#include "scene/cam.h"
#include "script/hooks.h"
#include "script/sym.h"
#include "world/hooks.h"
#include "world/movers.h"
#include "world/msg.h"

namespace {

// Runs the contact list, target picking and mission statistics against the real world, message and
// pilot modules, with no window or renderer. Each test starts with one piloted craft of side 1 at
// the origin, which is both the player's craft and the controlled object. A test adds craft around
// it, calls refresh() to rebuild the list, then reads the results from the modules' globals. Those
// globals outlive a test, so the set-up has to reset them before the first craft is made. The
// statistics tests need no refresh: they track an object, then report hits and kills by the serial
// the tracking gave it.
class Contacts : public ::testing::Test {
 protected:
  WorldObject* me = nullptr;
  void SetUp() override {
    ASSERT_TRUE(msg_init());
    // The hook table is emptied first and then filled by the two register calls, so a test starts
    // without entries left by an earlier one.
    g_world_hooks = WorldHooks{};
    contacts_register_hooks();
    stats_register_hooks();
    world_reset();
    pilot_pool_reset();
    g_time_ticks = 1000;
    g_frame_ticks = 2;
    contacts_reset();
    stats_reset();
    g_friendly_fire_total = 0;
    me = craft({0, 0, 0}, 1);
    g_player_craft = g_controlled_object = me;
  }
  // The globals must be cleared along with the world, because they point to a craft that
  // world_reset has ended.
  void TearDown() override {
    world_reset();
    g_world_hooks = WorldHooks{};
    g_player_craft = g_controlled_object = nullptr;
  }
  // A piloted craft of the side at the position.
  WorldObject* craft(Vec3 p, int16_t side, uint32_t extra = 0, float radius = 100.0f, bool piloted = true) {
    WorldObject* o = obj_create();
    EXPECT_TRUE(o && obj_attach_body(o, nullptr));
    obj_enable_messages(o, nullptr);
    if (piloted) {
      o->body->pilot = pool_new_pilot();
      o->body->pilot->side = side;
      o->body->pilot->max_hull = 100;
    }
    o->body->radius = radius;
    // The side becomes one bit above 0x40: side 1 gives 0x80, side 2 gives 0x100, side 3 gives
    // 0x200. The class_bits expected further down are this bit together with 0x4.
    o->controller->role_bits = 0x4 | (0x40u << side) | extra;
    // The place goes into the translation part of the body's matrix. Tests move a craft later by
    // writing m[14] and refreshing.
    o->body->matrix.m[12] = p.x, o->body->matrix.m[13] = p.y, o->body->matrix.m[14] = p.z;
    return obj_link(o, 0);
  }
  void refresh() {
    contacts_refresh_now();
    contacts_refresh();
  }
  // Index CONTACTS_MAX is read on purpose: a full table still ends in a null entry there, so a
  // list that ran over would show up as one object too many.
  std::vector<WorldObject*> listed() {
    std::vector<WorldObject*> out;
    for (int i = 0; i <= CONTACTS_MAX && g_contact_list[i]; i++) out.push_back(g_contact_list[i]->object);
    return out;
  }
};

TEST_F(Contacts, ThreatSlotsFillThenTakeTheFirstFartherSlot) {
  WorldObject* o[6];
  for (WorldObject*& x : o) x = craft({0, 0, 0}, 2);
  const float d[] = {10, 20, 30, 40};
  // The first four calls fill the slots in call order. Then 25 replaces the first slot that is
  // farther, which is 30 at index 2, and 40 stays although it is farther still. Last, 50 is
  // farther than every slot and is dropped.
  for (int i = 0; i < 4; i++) contacts_note_threat(o[i], d[i]);
  contacts_note_threat(o[4], 25);
  contacts_note_threat(o[5], 50);
  EXPECT_EQ(g_threat_count, 4);
  const WorldObject* want[] = {o[0], o[1], o[4], o[3]};
  for (int i = 0; i < 4; i++) EXPECT_EQ(g_threat_objects[i], want[i]) << i;
  EXPECT_EQ(g_threat_distances[2], 25.0f);
}

TEST_F(Contacts, ARefreshClassifiesSortsAndPicksTheNearest) {
  WorldObject* far = craft({0, 0, 9000}, 2);
  WorldObject* near = craft({0, 0, 3000}, 2);
  WorldObject* mid = craft({5000, 0, 0}, 3);
  WorldObject* missile = craft({0, 2000, 0}, 2);
  // This replaces the craft bits instead of adding to them, so the object is counted as kind 1 and
  // stays out of the craft list. Aiming at the player's craft is what makes it the one threat.
  missile->controller->role_bits = 0x10;
  missile->body->target = me;
  WorldObject* hidden = craft({0, 0, 100}, 2);
  hidden->controller->flags |= CTRL_HIDDEN;
  refresh();
  EXPECT_EQ(g_contacts_refreshed, 255);
  EXPECT_EQ(listed(), (std::vector<WorldObject*>{near, mid, far}));
  EXPECT_EQ(g_contact_listed, 3) << "the hidden craft is never claimed";
  EXPECT_EQ(g_contact_kind_counts[0], 4);
  EXPECT_EQ(g_contact_kind_counts[1], 1);
  EXPECT_FALSE(contacts_find_contact(me)) << "the controlled object is no contact";
  ASSERT_TRUE(g_current_contact);
  EXPECT_EQ(g_current_contact->object, near);
  EXPECT_EQ(g_threat_count, 1);
  EXPECT_EQ(g_threat_objects[0], missile);
  // Within the identification range the class is known and flashes.
  EXPECT_EQ(g_current_contact->class_bits, 0x4u | 0x100u);
  EXPECT_EQ(g_current_contact->highlight, CONTACT_HIGHLIGHT_TICKS);
  // By threat: the bigger hull first, equal hulls by speed.
  mid->body->pilot->max_hull = 500;
  // far and near both still have a hull of 100, so speed decides between them: 50 against 0 puts
  // far ahead, although it is three times as distant.
  far->body->speed = 50;
  g_contact_sort_mode = 2;
  refresh();
  EXPECT_EQ(listed(), (std::vector<WorldObject*>{mid, far, near}));
  // The missile list shows the missile.
  EXPECT_EQ(contacts_select_target(missile), 0);
  EXPECT_EQ(g_contact_mode, 1);
  EXPECT_EQ(g_current_contact->object, missile);
  // The HUD's colour of the current contact.
  WorldObject* o = nullptr;
  uint8_t colour = 0;
  ASSERT_TRUE(contacts_current(&o, &colour));
  EXPECT_EQ(o, missile);
}

TEST_F(Contacts, AFarCraftStaysUnknownUntilItComesWithinIdentificationRange) {
  // The range of a craft of radius 1000 is 100,000; its side identifies it within half.
  WorldObject* c = craft({0, 0, 80000}, 3, 0, 1000.0f);
  c->body->engine_level = 100;
  // 80,000 is inside the range of 100,000, so the craft is listed and becomes current, but it is
  // beyond the half range of 50,000, so its class stays unknown.
  refresh();
  ASSERT_TRUE(g_current_contact);
  EXPECT_EQ(g_current_contact->class_bits, CONTACT_CLASS_UNKNOWN);
  EXPECT_EQ(g_current_contact->highlight, 0);
  // 40,000 is under the half range, so the next refresh must fill in the class and start the
  // highlight.
  c->body->matrix.m[14] = 40000;
  refresh();
  EXPECT_EQ(g_current_contact->class_bits, 0x4u | 0x200u);
  EXPECT_EQ(g_current_contact->highlight, CONTACT_HIGHLIGHT_TICKS);
}

TEST_F(Contacts, DestroyedContactsGoAtOnceAndCountedOnesEndAfterLeavingRange) {
  WorldObject* a = craft({0, 0, 3000}, 2);
  WorldObject* counted = craft({0, 0, 4000}, 2, 0, 1000.0f);
  counted->flags |= OBJ_COUNTED;
  refresh();
  ASSERT_EQ(g_current_contact->object, a);
  // No refresh follows: the destruction itself must remove the entry, and the current contact
  // becomes null instead of moving to the next row.
  obj_destroy(a);
  EXPECT_FALSE(contacts_find_contact(a));
  EXPECT_EQ(g_current_contact, nullptr);
  // Out of range (100,000 for radius 1000) with no signal: forgotten, and destroyed 100
  // ticks later.
  counted->body->matrix.m[14] = 200000;
  refresh();
  EXPECT_FALSE(contacts_find_contact(counted));
  // The destroy message is already queued but not yet due. One tick short of the delay the mailbox
  // gives nothing, and on the exact tick it gives the message.
  g_time_ticks += CONTACT_DROP_DELAY - 1;
  EXPECT_EQ(msg_fetch(counted->mailbox), nullptr);
  g_time_ticks += 1;
  const MsgRecord* r = msg_fetch(counted->mailbox);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->type, MSG_DESTROY);
}

TEST_F(Contacts, ScrollFollowsTheCurrentRow) {
  std::vector<WorldObject*> c;
  for (int i = 0; i < 12; i++) c.push_back(craft({0, 0, 1000.0f * (i + 1)}, 2));
  refresh();
  EXPECT_EQ(g_contact_rows, 7);
  // Row 9 is shown in a window of 7 rows by the smallest scroll that reaches it: 9 - 7 + 1 = 3.
  EXPECT_EQ(contacts_select_target(c[9]), 3);
  EXPECT_EQ(g_contact_current_row, 9);
  // Three steps from row 9 go to 10, 11 and then 0, and the scroll returns to 0 with the row. One
  // step back wraps to row 11, where the scroll is 12 - 7 = 5.
  for (int i = 0; i < 3; i++) contacts_target_next();
  EXPECT_EQ(g_current_contact->object, c[0]) << "wraps at the listed count";
  EXPECT_EQ(g_contact_scroll, 0);
  contacts_target_prev();
  EXPECT_EQ(g_current_contact->object, c[11]);
  EXPECT_EQ(g_contact_scroll, 5);
  // Three listed: the scroll stays at 0.
  for (int i = 3; i < 12; i++) obj_destroy(c[i]);
  // Three contacts in seven rows would give a scroll of 3 - 7 = -4, so it has to be held at 0.
  refresh();
  EXPECT_EQ(g_contact_scroll, 0);
}

TEST_F(Contacts, NextEnemyStopsOnTheStartAfterACycleOfFriends) {
  std::vector<WorldObject*> c;
  for (int i = 0; i < 3; i++) c.push_back(craft({0, 0, 1000.0f * (i + 1)}, 1));
  refresh();
  // With no enemy listed the search goes once round and ends where it began. It must still finish,
  // and it makes that friend the craft's target.
  contacts_target_next_enemy();
  EXPECT_EQ(g_current_contact->object, c[0]);
  EXPECT_EQ(me->body->target, c[0]);
  WorldObject* enemy = craft({0, 0, 10000}, 2);
  refresh();
  contacts_target_next_enemy();
  EXPECT_EQ(g_current_contact->object, enemy);
  EXPECT_EQ(g_picked_target, enemy);
}

// The class colours of the sides, later rules winning; the current contact's colour is
// its class colour, neutral while named bodies are listed.
TEST_F(Contacts, ClassColoursOfTheSides) {
  const struct {
    uint32_t bits;
    uint8_t colour;
  } cases[] = {{0x0, 97},    {0x40, 97},   {0x80, 133},   {0x100, 64},         {0x200, 160},        {0x400, 160},
               {0x800, 223}, {0x1000, 42}, {0x1800, 223}, {0x80 | 0x1000, 42}, {0x100 | 0x200, 160}};
  // The combined rows fix which rule wins: 0x1800 takes the colour of 0x800, 0x80 with 0x1000
  // takes that of 0x1000, and 0x100 with 0x200 takes that of 0x200.
  for (const auto& c : cases) EXPECT_EQ(contacts_class_colour(c.bits), c.colour) << std::hex << c.bits;
  craft({0, 0, 3000}, 2);
  refresh();
  uint8_t colour = 0;
  // The object pointer may be null when just the colour is wanted. Side 2 has the bit 0x100, hence
  // 64.
  ASSERT_TRUE(contacts_current(nullptr, &colour));
  EXPECT_EQ(colour, 64);
}

TEST_F(Contacts, WithoutAControlledObjectTheTableStays) {
  WorldObject* a = craft({0, 0, 3000}, 2);
  refresh();
  // Without a controlled object there is nothing to measure from, so a refresh must keep the old
  // rows and the current contact instead of emptying them.
  g_controlled_object = nullptr;
  refresh();
  EXPECT_TRUE(contacts_find_contact(a));
  EXPECT_EQ(g_current_contact->object, a);
  contacts_target_next_enemy();
  contacts_target_next();
  EXPECT_EQ(g_current_contact->object, a);
}

TEST_F(Contacts, TheThreatOrderIsStrictWeakEvenForEmptyHulls) {
  // Hulls of 0 (0 / 0 in a pairwise share), piloted and unpiloted mixed, a full table.
  for (int i = 0; i < 120; i++) {
    WorldObject* o = craft({0, 0, 1000.0f + 10.0f * (i % 7)}, 2 + i % 3, 0, 100.0f + i % 3, i % 3 != 0);
    // Many hulls come out as 0 or equal: i = 4 and i = 5 both give 0, while i = 7 gives 2. Every
    // third craft has no pilot and so no hull at all.
    if (o->body->pilot) o->body->pilot->max_hull = (i % 4 == 0) ? 0 : i % 5;
  }
  g_contact_sort_mode = 2;
  refresh();
  ASSERT_EQ(listed().size(), (size_t)CONTACTS_MAX);
  EXPECT_EQ(g_contact_list[CONTACTS_MAX], nullptr);
  for (int i = 0; i < CONTACTS_MAX; i++) {
    ContactEntry* a = g_contact_list[i];
    EXPECT_EQ(contacts_compare_contacts(&a, &a), 0);
    // All pairs are compared, not just neighbours: an order that is not transitive can look right
    // between neighbours and still be reversed farther apart.
    for (int j = i + 1; j < CONTACTS_MAX; j++) {
      ContactEntry* b = g_contact_list[j];
      EXPECT_LE(contacts_compare_contacts(&a, &b), 0) << i << " before " << j;
      // Swapping the arguments must give the exact negative, so a tie has to be 0 both ways.
      EXPECT_EQ(contacts_compare_contacts(&a, &b), -contacts_compare_contacts(&b, &a));
    }
  }
}

TEST_F(Contacts, TargetSearchesOverTheContacts) {
  me->body->pilot->side = 1;
  WorldObject* friend_ = craft({0, 0, 500}, 1);
  WorldObject* e1 = craft({0, 0, 3000}, 2);
  WorldObject* e2 = craft({0, 0, 2000}, 2);
  refresh();
  (void)friend_;
  const uint32_t enemies = ai_enemy_mask(me);
  // 0x100 is the role bit of side 2. The searches below have an enemy to find only if the mask
  // contains it.
  if (!(enemies & 0x100)) GTEST_SKIP() << "side 2 is not hostile to side 1 here";
  // The friend at 500 is the closest contact but is passed over, and 2000 beats 3000 among the
  // enemies.
  EXPECT_EQ(target_nearest_enemy(me), e2);
  contacts_select_target(e2);
  WorldObject* next = target_next_enemy(me);
  EXPECT_EQ(next, e1);
  target_clear();
  EXPECT_EQ(me->body->target, nullptr);
}

// The player's pick takes the object nearest the sight: a narrow pick passes over the
// craft's own side, a wide one does not; when the target dies, the next one in the sight
// is picked, never the dying one.
TEST_F(Contacts, ThePickTakesTheObjectNearestTheSightAndADeadTargetIsReplaced) {
  targeting_register_hooks();
  g_weapon_view_launcher = nullptr;  // the craft's nose is the sight
  g_picked_target = g_key_target = nullptr;
  WorldObject* friend_ = craft({0, 0, 1000}, 1);
  // Here near and far mean the angle from the sight, not the distance. This one is about 4 degrees
  // off the nose at some 4,010 units; far is about 27 degrees off, though only some 3,350 away.
  // The friend is dead ahead.
  WorldObject* near = craft({300, 0, 4000}, 2);
  WorldObject* far = craft({1500, 0, 3000}, 2);
  WorldObject* behind = craft({0, 0, -2000}, 2);
  (void)behind;
  refresh();
  EXPECT_EQ(target_pick(&g_weapon_view_cone, 0, nullptr), near);
  EXPECT_EQ(me->body->target, near);
  EXPECT_EQ(me->body->second_target, near);
  EXPECT_EQ(g_key_target, near);
  ASSERT_NE(g_current_contact, nullptr);
  EXPECT_EQ(g_current_contact->object, near) << "the pick is the current contact too";
  EXPECT_EQ(target_pick(&g_weapon_view_cone, -1, nullptr), friend_) << "a wide pick takes any side";
  // Picked again so that the craft about to die is the current target, not the friend.
  EXPECT_EQ(target_pick(&g_weapon_view_cone, 0, nullptr), near);
  // The target dies: the next in the sight.
  obj_killed(near, me);
  EXPECT_EQ(me->body->target, far);
  EXPECT_EQ(g_key_target, far);
  // Nothing in the sight of the kinds asked for: nothing changes.
  g_contact_mode = 2;
  // A pick that finds nothing returns null but must leave the existing target in place.
  WorldObject* before = me->body->target;
  EXPECT_EQ(target_pick(&g_weapon_view_cone, 0, nullptr), nullptr);
  EXPECT_EQ(me->body->target, before);
  g_contact_mode = 0;
  g_world_hooks = WorldHooks{};
}

// ---- Statistics ----

TEST_F(Contacts, ADuelCountsHitsAndAKillOnce) {
  WorldObject* enemy = craft({0, 0, 3000}, 2);
  enemy->body->pilot->pilot_class = 3;
  EXPECT_EQ(stats_track_object(enemy), 255);
  EXPECT_EQ(stats_track_object(enemy), 0) << "tracked once";
  // Hits and kills are reported by this serial, which tracking stores in the controller's slot,
  // and not by the object's pointer.
  const int32_t serial = (int32_t)enemy->controller->slot[SLOT_STATS_SERIAL];
  EXPECT_EQ(stats_query(0, 0, reinterpret_cast<intptr_t>(enemy)), 0) << "never hit";
  g_mission_clock = 700;
  // The second argument tells the weapon: 0 counts as a gun hit and 1 as a missile hit, so these
  // three calls give 2 and 1.
  stats_record_hit(serial, 0);
  stats_record_hit(serial, 1);
  stats_record_hit(serial, 0);
  EXPECT_EQ(stats_find(serial)->hits, 3);
  EXPECT_EQ(g_gun_hits, 2);
  EXPECT_EQ(g_missile_hits, 1);
  EXPECT_EQ(stats_query(0, 0, reinterpret_cast<intptr_t>(enemy)), 1);
  EXPECT_EQ(stats_query(2, 0, 2), 1);
  // 255 asks about kills where 0 asked about hits, and three hits alone are not a kill.
  EXPECT_EQ(stats_query(0, 255, reinterpret_cast<intptr_t>(enemy)), 0);
  // The kill comes through the world's message handler hook.
  g_world_hooks.stats_record_kill(serial);
  g_world_hooks.stats_record_kill(serial);  // a hit on the wreck
  EXPECT_EQ(g_kills_by_class[3], 1);
  EXPECT_EQ(g_mission_score, g_class_scores[3]);
  EXPECT_EQ(stats_find(serial)->time, 700);
  EXPECT_EQ(stats_query(1, 255, 3), 1);
  // The hook returns the tracked object, while the plain stats_find used above returns its record.
  EXPECT_EQ(g_world_hooks.stats_find(serial), enemy);
  stats_record_kill(0);  // untracked: nothing
  EXPECT_EQ(g_mission_score, g_class_scores[3]);
}

TEST_F(Contacts, FriendlyKillsAbove350MakeThePlayerAnOutlaw) {
  me->controller->role_bits |= 0x20000000;
  // The total starts one class 0 score short of 350, so the first kill lands exactly on the limit,
  // which must not yet count as over it. The second kill goes past it.
  g_friendly_fire_total = 350 - g_class_scores[0];
  WorldObject* f1 = craft({0, 0, 3000}, 1);
  WorldObject* f2 = craft({0, 0, 3000}, 1);
  f1->body->pilot->pilot_class = 0;
  f2->body->pilot->pilot_class = 1;
  stats_track_object(f1);
  stats_track_object(f2);
  stats_record_kill((int32_t)f1->controller->slot[SLOT_STATS_SERIAL]);
  EXPECT_EQ(g_friendly_fire_total, 350);
  EXPECT_FALSE(me->controller->role_bits & ROLE_OUTLAW) << "350 is not enough";
  EXPECT_EQ(g_named_routine_due, 255);
  EXPECT_GE(g_named_routine_number, 2);
  EXPECT_LE(g_named_routine_number, 4);
  EXPECT_EQ(g_named_routine_subject, f1) << "the routine is about the craft hit";
  stats_record_kill((int32_t)f2->controller->slot[SLOT_STATS_SERIAL]);
  EXPECT_EQ(g_named_routine_subject, f2);
  EXPECT_EQ(me->controller->role_bits, 0x4u | ROLE_OUTLAW) << "sides and camp B gone";
  // A friendly kill takes its class score off the mission score instead of adding it.
  EXPECT_EQ(g_mission_score, -g_class_scores[0] - g_class_scores[1]);
  EXPECT_EQ(g_friendly_penalty_by_class[1], -g_class_scores[1]);
}

TEST_F(Contacts, TheTableHolds400) {
  std::vector<WorldObject*> all;
  for (int i = 0; i < 60; i++) all.push_back(craft({0, 0, 0}, 2));
  int made = 0;
  for (int round = 0; round < 8; round++)
    for (WorldObject* o : all) {
      // Tracking refuses an object that already has a serial, so clearing the slot lets the same
      // 60 craft be offered eight times. That makes 480 attempts, more than the table holds, and
      // the surplus must return 0.
      o->controller->slot[SLOT_STATS_SERIAL] = 0;  // as if a new object
      made += stats_track_object(o) != 0;
    }
  EXPECT_EQ(made, STATS_MAX);
  EXPECT_EQ(g_stats_count, STATS_MAX);
}

}  // namespace
