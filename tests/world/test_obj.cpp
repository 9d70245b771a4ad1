// World objects: pool wrap, the tail section on link, park and destroy, destroying during
// a pass, parking across systems, and the order and mends of obj_destroy.
#include <gtest/gtest.h>

#include "app/app.h"
#include "gfx/random.h"
#include "script/hooks.h"
#include "script/sym.h"
#include "tests/world/world_fixture.h"
#include "world/coll.h"
#include "world/digest.h"
#include "world/movers.h"
#include "world/register.h"
#include "world/step.h"
#include "world/tracked.h"

using namespace world_test;

namespace {

class ObjTest : public WorldTest {};

// Pool wrap: the search starts after the cursor, wraps, and never looks at the cursor's
// own slot, so a pool whose only free slot is under the cursor is full.
TEST_F(ObjTest, PoolSearchWrapsAndNeverTakesTheCursorSlot) {
  std::vector<Body*> taken;
  for (int i = 1; i < BODY_POOL_SIZE; i++) taken.push_back(pool_new_body());
  EXPECT_EQ(taken.front(), body_pool_slot(1)) << "after a reset the cursor stands on slot 0";
  EXPECT_EQ(taken.back(), body_pool_slot(BODY_POOL_SIZE - 1));
  EXPECT_EQ(pool_new_body(), body_pool_slot(0)) << "the search wraps";
  EXPECT_EQ(pool_new_body(), nullptr) << "full";

  struct Case {
    std::vector<int> freed;  // slots given back, in order
    int want;                // slot taken next, -1 none
  } cases[] = {
      {{0}, -1},    // only the cursor slot (0, taken last) is free: full
      {{7}, 7},     // one other free slot is found across the wrap
      {{3, 9}, 3},  // the first free slot after the cursor
  };
  for (const Case& c : cases) {
    for (int s : c.freed) body_pool_slot(s)->flags = 0;
    Body* got = pool_new_body();
    EXPECT_EQ(got, c.want < 0 ? nullptr : body_pool_slot(c.want)) << "first freed " << c.freed[0];
    if (got) {
      EXPECT_EQ(got->health, 100) << "initial values";
    }
    // Fill every free slot again for the next case (the cursor moves with each take).
    while (pool_new_body()) {
    }
  }
}

// With no room for the wreck the player is lost all the same, and the freed slot's next
// object does not become the player craft.
TEST_F(ObjTest, ThePlayerDiesWithAFullPoolAndNoWreck) {
  WorldObject* craft = make_object(0, {100, 200, 300});
  g_player_craft = g_controlled_object = craft;
  while (pool_new_controller()) {
  }
  ASSERT_EQ(obj_create_with_body(beh_turn_by_rates), nullptr) << "the pools are full";
  EXPECT_EQ(obj_destroy(craft), craft);
  EXPECT_EQ(g_player_craft, nullptr);
  EXPECT_EQ(g_controlled_object, nullptr);
  EXPECT_EQ(g_player_lost, 255);
  EXPECT_EQ(calls_of("level_lost").size(), 1u);
}

TEST_F(ObjTest, ObjectCreateGivesBackTheObjectWhenNoControllerIsFree) {
  while (pool_new_controller()) {
  }
  EXPECT_EQ(obj_create(), nullptr);
  int used = 0;
  for (int i = 0; i < OBJ_POOL_SIZE; i++) used += obj_pool_slot(i)->flags & OBJ_IN_USE;
  EXPECT_EQ(used, 0) << "the object's slot is free again";
}

// An object with a body (and a root part) is made whole or not at all: with the body or
// the part pool full, every record taken for it is free again.
TEST_F(ObjTest, AnObjectWithABodyIsMadeWholeOrGivenBack) {
  PartNode* root = nullptr;
  WorldObject* whole = obj_create_with_body(nullptr, &root);
  ASSERT_NE(whole, nullptr);
  ASSERT_NE(whole->body, nullptr);
  EXPECT_EQ(whole->controller->root, root);
  EXPECT_EQ(root->owner, whole);
  EXPECT_FALSE(obj_is_active(whole)) << "not linked";
  WorldPoolCounts before{};
  world_pool_counts(&before);
  auto unchanged = [&](const char* what) {
    WorldPoolCounts now{};
    world_pool_counts(&now);
    EXPECT_EQ(now.objects, before.objects) << what;
    EXPECT_EQ(now.controllers, before.controllers) << what;
    EXPECT_EQ(now.bodies, before.bodies) << what;
    EXPECT_EQ(now.parts, before.parts) << what;
  };
  std::vector<PartNode*> parts;
  while (PartNode* p = part_new()) parts.push_back(p);
  world_pool_counts(&before);
  EXPECT_EQ(obj_create_with_body(nullptr, &root), nullptr);
  unchanged("the part pool full");
  EXPECT_NE(obj_create_with_body(nullptr), nullptr) << "no part asked for";
  while (pool_new_body()) {
  }
  world_pool_counts(&before);
  EXPECT_EQ(obj_create_with_body(nullptr), nullptr);
  unchanged("the body pool full");
}

TEST_F(ObjTest, TailSectionOnLinkAndMoveToTail) {
  WorldObject* a = make_object();
  WorldObject* t1 = make_object(OBJ_TAIL);
  EXPECT_EQ(g_world_tail_marker, t1) << "the first tail object becomes the marker";
  WorldObject* t2 = make_object(OBJ_TAIL);
  WorldObject* b = make_object();
  WorldObject* c = make_object();
  EXPECT_EQ(active_list(), (std::vector<WorldObject*>{a, b, c, t1, t2}));
  obj_move_to_tail(c);
  EXPECT_EQ(active_list(), (std::vector<WorldObject*>{a, b, t1, c, t2})) << "right after the marker";
  EXPECT_EQ(g_world_tail_marker, t1);
  obj_move_to_front(b);
  obj_move_to_front(t2);  // tail objects stay
  EXPECT_EQ(active_list(), (std::vector<WorldObject*>{b, a, t1, c, t2}));
  EXPECT_EQ(check_invariants(), "");

  // Linking an object that is already active changes nothing.
  a->body->position = {5, 6, 7};
  EXPECT_EQ(obj_link(a, OBJ_TAIL | OBJ_KEEP), a);
  EXPECT_EQ(a->flags, OBJ_IN_USE);
  EXPECT_EQ(a->body->position.x, 5);
  EXPECT_EQ(active_list().size(), 5u);
}

// An object goes to the end of its own section: an ordinary one before the tail section,
// a tail object (the marker among them, whose successor then starts the section) to the
// very end; one last in its section, or not active, stays.
TEST_F(ObjTest, MoveToEndKeepsEachObjectInItsSection) {
  WorldObject* a = make_object();
  WorldObject* b = make_object();
  WorldObject* t1 = make_object(OBJ_TAIL);
  WorldObject* t2 = make_object(OBJ_TAIL);
  ASSERT_EQ(g_world_tail_marker, t1);
  world_move_to_end(a);
  EXPECT_EQ(active_list(), (std::vector<WorldObject*>{b, a, t1, t2}));
  world_move_to_end(a);  // last of the ordinary objects already
  EXPECT_EQ(active_list(), (std::vector<WorldObject*>{b, a, t1, t2}));
  world_move_to_end(t1);
  EXPECT_EQ(active_list(), (std::vector<WorldObject*>{b, a, t2, t1}));
  EXPECT_EQ(g_world_tail_marker, t2) << "the next tail object starts the section";
  world_move_to_end(t1);
  world_move_to_end(nullptr);
  EXPECT_EQ(active_list(), (std::vector<WorldObject*>{b, a, t2, t1}));
  EXPECT_EQ(check_invariants(), "");
}

TEST_F(ObjTest, MoveToTailIntoAnEmptyTailMakesTheMarker) {
  WorldObject* a = make_object();
  WorldObject* b = make_object();
  obj_move_to_tail(a);
  EXPECT_EQ(g_world_tail_marker, a);
  EXPECT_EQ(active_list(), (std::vector<WorldObject*>{b, a}));
  EXPECT_EQ(check_invariants(), "");
}

// Parking or destroying the marker moves it to its successor, the sentinel when last.
TEST_F(ObjTest, TheMarkerMovesOnParkAndDestroy) {
  for (bool destroy : {false, true}) {
    SCOPED_TRACE(destroy ? "destroy" : "park");
    world_reset();
    WorldObject* a = make_object();
    WorldObject* t1 = make_object(OBJ_TAIL);
    WorldObject* t2 = make_object(OBJ_TAIL);
    auto end = [&](WorldObject* o) {
      if (destroy)
        EXPECT_EQ(obj_destroy(o), o);
      else
        obj_park(o, 0, 0, 0);
    };
    end(t1);
    EXPECT_EQ(g_world_tail_marker, t2);
    end(t2);
    EXPECT_EQ(g_world_tail_marker, &g_world_objects);
    EXPECT_EQ(active_list(), (std::vector<WorldObject*>{a}));
    WorldObject* t3 = make_object(OBJ_TAIL);
    EXPECT_EQ(g_world_tail_marker, t3) << "a new tail starts at the marker again";
    EXPECT_EQ(check_invariants(), "");
  }
}

// A pass reads the successor after the call: destroying the current object (or the one
// the pass just left) inside the call does not break the walk.
WorldObject* g_pass_victim;
TEST_F(ObjTest, DestroyDuringAPass) {
  std::vector<WorldObject*> objs;
  for (int i = 0; i < 6; i++) objs.push_back(make_object(i >= 4 ? OBJ_TAIL : 0));
  for (WorldObject* o : objs) {
    o->think_fn = [](WorldObject* self) {
      calls().push_back("think " + tag(self));
      // Every second object ends itself, and the tail's first ends its predecessor too.
      if (tag(self) == "#2" || tag(self) == "#4" || tag(self) == "#6") obj_destroy(self);
      if (tag(self) == "#5" && g_pass_victim) obj_destroy(g_pass_victim);
    };
  }
  g_pass_victim = objs[3];  // #4, already gone when #5 thinks: not destroyed twice
  for (WorldObject* o = g_world_objects.next; o != &g_world_objects;) {
    WorldObject* self = o;
    self->think_fn(self);
    o = self->next;
  }
  EXPECT_EQ(calls_of("think").size(), 6u) << "every object thought once";
  EXPECT_EQ(active_list(), (std::vector<WorldObject*>{objs[0], objs[2], objs[4]}));
  EXPECT_EQ(g_world_tail_marker, objs[4]);
  EXPECT_EQ(check_invariants(), "");
}

TEST_F(ObjTest, ParkAndUnparkAcrossSystems) {
  WorldObject* a = make_object(0, {1000.0, 2000.0, 3000.0});
  WorldObject* t = make_object(OBJ_TAIL, {10, 20, 30});
  PartNode* root = part_new_root(a);
  root->flags |= PART_VISIBLE;
  part_add_child(root, nullptr, 0, 0, 1)->flags |= PART_VISIBLE;
  a->system = 3;
  obj_park(a, 500.0, 0.0, -1.0e9);
  EXPECT_EQ(a->body->position.x, 500.0);
  EXPECT_EQ(a->body->position.z, 1.0e9 + 3000.0);
  EXPECT_EQ(a->body->matrix.m[12], 1000.0f) << "the matrix keeps the old place";
  EXPECT_EQ(parked_list(), (std::vector<WorldObject*>{a}));
  EXPECT_EQ(active_list(), (std::vector<WorldObject*>{t}));
  EXPECT_EQ(check_invariants(), "");

  // Back in the player's system: the offset is added again and the matrix follows.
  calls().clear();
  obj_unpark(a, 500.0, 0.0, -1.0e9);
  EXPECT_EQ(a->body->position.x, 1000.0);
  EXPECT_EQ(a->body->position.z, 3000.0);
  EXPECT_EQ(a->body->matrix.m[14], 3000.0f);
  EXPECT_EQ(active_list(), (std::vector<WorldObject*>{a, t})) << "before the tail";
  EXPECT_TRUE(parked_list().empty());
  EXPECT_EQ(calls_of("part_attach_render").size(), 2u) << "both visible parts get nodes";

  // A tail object comes back into the tail section.
  obj_park(t, 0, 0, 0);
  EXPECT_EQ(g_world_tail_marker, &g_world_objects);
  obj_unpark(t, 0, 0, 0);
  EXPECT_EQ(g_world_tail_marker, t);
  EXPECT_EQ(check_invariants(), "");
}

TEST_F(ObjTest, DestroyReleasesEverythingInOrder) {
  WorldObject* a = make_object(OBJ_COUNTED);
  tracked_add(a, 1);
  WorldObject* hunter = make_object();
  hunter->controller->target = a;
  hunter->controller->target_aux = 9;
  a->body->pilot = fake_pilot(1);
  obj_enable_messages(a, nullptr);
  MailboxKey key = a->mailbox;
  ASSERT_TRUE(msg_post(0, key, 5, MSG_SHAKE, 0, nullptr));
  PartNode* root = part_new_root(a);
  part_add_child(root, nullptr, 1, 0, 0);
  g_counted_objects = 4;
  ScriptSymbol sym{};
  sym.value = reinterpret_cast<intptr_t>(a);
  a->back_link = &sym;
  g_named_routine_subject = a;  // a friendly kill's reaction routine, due in the next step

  EXPECT_EQ(obj_destroy(a), a);
  EXPECT_EQ(calls(),
            (std::vector<std::string>{"contacts_forget_object #1", "dock_release_all #1", "launchers_release #1",
                                      "pilot_release", "dialogue_stop_for_object #1"}));
  EXPECT_EQ(g_tracked_objects, nullptr) << "it left the tracked list";
  EXPECT_EQ(hunter->controller->target, nullptr);
  EXPECT_EQ(hunter->controller->target_aux, 0);
  EXPECT_EQ(g_counted_objects, 3);
  EXPECT_EQ(sym.value, 0) << "the script symbol no longer names it";
  EXPECT_EQ(g_named_routine_subject, nullptr) << "the reaction routine is about no freed slot";
  EXPECT_EQ(g_msg_in_use[key & 0xFFFF], 0) << "mailbox freed with its messages";
  EXPECT_EQ(root->flags & PART_IN_USE, 0u);
  EXPECT_EQ(a->body->flags & BODY_IN_USE, 0u);
  EXPECT_EQ(a->controller->flags & CTRL_IN_USE, 0u);
  EXPECT_EQ(check_invariants(), "");

  calls().clear();
  EXPECT_EQ(obj_destroy(a), nullptr) << "a free slot";
  EXPECT_TRUE(calls().empty());
}

TEST_F(ObjTest, ALeaderTellsThePilotsItDied) {
  WorldObject* leader = make_object();
  WorldObject* wing = make_object();
  WorldObject* plain = make_object();  // no pilot: not told
  leader->body->pilot = fake_pilot(1);
  wing->body->pilot = fake_pilot(2);
  obj_enable_messages(leader, nullptr);
  obj_enable_messages(wing, nullptr);
  obj_enable_messages(plain, nullptr);
  leader->controller->slot[SLOT_STATS_SERIAL] = 77;
  g_leader_pilots = true;
  obj_destroy(leader);
  const MsgRecord* r = msg_fetch(wing->mailbox);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->type, MSG_LEADER_DIED);
  intptr_t serial = 0;
  EXPECT_EQ(msg_payload(r, &serial, sizeof serial), (int32_t)sizeof serial);
  EXPECT_EQ(serial, 77);
  EXPECT_EQ(msg_fetch(plain->mailbox), nullptr);
}

// Kept objects stay whole: a respawned one keeps its place in the tail section, its
// marker, its script symbol and the targets on it; one not on the active list (parked)
// is left alone past the contact list.
TEST_F(ObjTest, AKeptObjectLosesNothing) {
  WorldObject* a = make_object();
  WorldObject* r = make_object(OBJ_TAIL | OBJ_RESPAWN);
  r->body->pilot = fake_pilot(3);
  r->controller->flags |= CTRL_RESPAWN;
  a->controller->target = r;
  ScriptSymbol sym{};
  sym.value = 1;
  r->back_link = &sym;
  EXPECT_EQ(obj_destroy(r), nullptr);
  EXPECT_EQ(calls(), (std::vector<std::string>{"ai_object_respawn #2"}));
  EXPECT_EQ(g_world_tail_marker, r);
  EXPECT_EQ(sym.value, 1);
  EXPECT_EQ(a->controller->target, r);
  EXPECT_EQ(check_invariants(), "");

  // Once the controller allows no more respawns, the object ends.
  r->controller->flags &= ~CTRL_RESPAWN;
  EXPECT_EQ(obj_destroy(r), r);
  EXPECT_EQ(g_world_tail_marker, &g_world_objects);

  // A roamer of the player's system gets a replacement and still ends.
  WorldObject* roamer = make_object(OBJ_ROAMER);
  calls().clear();
  EXPECT_EQ(obj_destroy(roamer), roamer);
  EXPECT_EQ(calls().front(), "fx_spawn_roamer -");

  WorldObject* p = make_object(OBJ_TAIL);
  sym.value = 1;
  p->back_link = &sym;
  obj_park(p, 0, 0, 0);
  calls().clear();
  EXPECT_EQ(obj_destroy(p), nullptr);
  EXPECT_EQ(calls(), (std::vector<std::string>{"contacts_forget_object #4"}));
  EXPECT_EQ(sym.value, 1);
  EXPECT_EQ(p->flags & OBJ_IN_USE, OBJ_IN_USE);
  EXPECT_EQ(check_invariants(), "");
}

// Destroying the player craft first makes the wreck, at the destroyed craft even while
// the player flies another craft by remote control.
TEST_F(ObjTest, ThePlayersWreckTakesOverAtTheCraft) {
  WorldObject* craft = make_object(0, {100, 200, 300});
  WorldObject* drone = make_object(0, {-5000, 0, 0});
  craft->body->velocity = {0, 0, 400};
  craft->body->matrix.m[0] = -1;  // a distinct orientation
  g_player_craft = craft;
  g_controlled_object = drone;
  g_remote_object = drone;
  sw_srand(1);
  EXPECT_EQ(obj_destroy(craft), craft);
  WorldObject* w = g_player_craft;
  ASSERT_NE(w, craft);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(g_controlled_object, w);
  EXPECT_EQ(w->body->position.x, 100);
  EXPECT_EQ(w->body->matrix.m[0], -1);
  EXPECT_EQ(w->body->velocity.z, 400);
  EXPECT_EQ(w->body->mass, 50);
  EXPECT_EQ(w->body->radius, 0) << "no box set: the radius is left";
  EXPECT_EQ(w->move_fn, beh_turn_by_rates);
  EXPECT_EQ(w->controller->update_fn, obj_sync_node);
  sw_srand(1);
  float pitch = (float)(sw_rand() % 50 - 25), yaw = (float)(sw_rand() % 50 - 25);
  EXPECT_EQ(w->pitch, pitch);
  EXPECT_EQ(w->yaw, yaw);
  EXPECT_NE(w->mailbox, 0u);
  PartNode* root = w->controller->root;
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->flags & (PART_VISIBLE | PART_COLLIDABLE), PART_VISIBLE);
  EXPECT_EQ(g_player_lost, 255);
  std::string t = tag(w);
  EXPECT_EQ(calls_of("wreck"), (std::vector<std::string>{"wreck_pilot_setup " + t, "wreck_view_enter " + t}));
  EXPECT_EQ(calls_of("director_trigger"), (std::vector<std::string>{"director_trigger " + t + " kind 5"}));
  EXPECT_EQ(calls_of("level_lost").size(), 1u);
  EXPECT_EQ(check_invariants(), "");

  // A slow craft's wreck is sent along its forward axis at the least speed.
  WorldObject* slow = make_object();
  g_player_craft = slow;
  obj_destroy(slow);
  EXPECT_EQ(g_player_craft->body->velocity.z, OBJ_WRECK_MIN_SPEED);
}

TEST_F(ObjTest, ResetsCallThePoolsInOrderAndEmptyTheLists) {
  WorldObject* a = make_object();
  g_player_craft = a;
  g_controlled_object = a;
  g_time_ticks = 4321;
  collision_set_append(mem_new_collision_set());
  g_named_routine_due = 255;  // a friendly kill in the level's last frame
  g_named_routine_subject = a;
  calls().clear();
  world_reset();
  EXPECT_EQ(g_named_routine_due, 0) << "the next level runs no reaction routine of this one";
  EXPECT_EQ(g_named_routine_subject, nullptr);
  EXPECT_EQ(g_collision_sets, nullptr) << "the collision sets are freed with the pools";
  EXPECT_EQ(calls(), (std::vector<std::string>{"launchers_reset", "emitters_reset", "pilots_reset", "hud_symbols_reset",
                                               "keys_reset", "forget_level_refs", "dialogue_init", "body_watch_clear",
                                               "hud_symbols_clear", "view_refs_clear"}));
  EXPECT_EQ(g_random_seed, 4321u);
  EXPECT_EQ(g_player_craft, nullptr);
  EXPECT_EQ(g_controlled_object, nullptr);
  EXPECT_TRUE(active_list().empty());
  EXPECT_EQ(a->flags, 0);
  EXPECT_EQ(obj_create(), obj_pool_slot(1)) << "the cursor is rewound";
}

TEST_F(ObjTest, DistanceAndPostponeByObject) {
  WorldObject* a = make_object(0, {3, 0, 0});
  WorldObject* b = make_object(0, {0, 4, 0});
  Vec3 d;
  EXPECT_FLOAT_EQ(obj_distance(a, b, &d), 5.0f);
  EXPECT_EQ(d.x, 3);
  EXPECT_EQ(d.y, -4);

  // An object without a mailbox has nothing to postpone, even when a post went to key 0.
  ASSERT_TRUE(msg_post(0, 0, 0, MSG_SHAKE, 0, nullptr));
  EXPECT_EQ(msg_postpone(a, 50, MSG_SHAKE), 0);
  obj_enable_messages(a, nullptr);
  ASSERT_TRUE(msg_post(0, a->mailbox, 10, MSG_SHAKE, 0, nullptr));
  EXPECT_EQ(msg_postpone(a, 50, MSG_SHAKE), 1);
  g_time_ticks += 49;
  EXPECT_EQ(msg_fetch(a->mailbox), nullptr) << "moved to 50 ticks from then";
  g_time_ticks += 1;
  EXPECT_NE(msg_fetch(a->mailbox), nullptr);
}

}  // namespace

namespace {

// What the world gives the script conditions: the active list in order and a view of a
// live object; nothing for a freed one.
TEST_F(ObjTest, TheScriptSeesTheWorldThroughItsHooks) {
  ScrHooks saved = g_scr_hooks;
  world_register_hooks();
  WorldObject* a = make_object(0, {1, 2, 3});
  WorldObject* b = make_object(OBJ_TAIL);
  WorldObject* p = make_object();
  obj_park(p, 0, 0, 0);
  EXPECT_EQ(g_scr_hooks.world_next(nullptr), a);
  EXPECT_EQ(g_scr_hooks.world_next(a), b);
  EXPECT_EQ(g_scr_hooks.world_next(b), nullptr);
  EXPECT_EQ(g_scr_hooks.parked_head(), p);
  a->body->pilot = fake_pilot(1);
  a->controller->render_matrix.m[10] = 1;
  ScrObjectView v{};
  ASSERT_TRUE(g_scr_hooks.object_view(a, &v));
  EXPECT_EQ(v.position.z, 3);
  EXPECT_EQ(v.forward.z, 1);
  EXPECT_EQ(v.star_system, 2);
  EXPECT_TRUE(v.has_pilot);
  obj_destroy(a);
  EXPECT_FALSE(g_scr_hooks.object_view(a, &v));
  g_scr_hooks = saved;
}

}  // namespace
