// Event hooks: the order and count of firing, movie hooks, the script's index checked
// against the table, and the predefined hooks.
#include <gtest/gtest.h>

#include "app/app.h"
#include "script/hooks.h"
#include "tests/world/world_fixture.h"
#include "world/weapons.h"
#include "world/event.h"

using namespace world_test;

namespace {

// Attaches hooks to objects, fires events and checks which hooks ran, then calls some predefined
// hook functions directly. What ran is read from g_fired, which the two local hooks fill, or from
// the fixture's calls() log, which records calls such as movie_play as text. Both logs grow as a
// test goes on, so a test clears them where a later check needs a fresh start.
class EventTest : public WorldTest {};

// Plain function pointers can capture nothing, so the hooks report through this global. It
// outlives a test, so a test that reads it has to clear it first.
std::vector<std::string> g_fired;
// p is the payload given to obj_fire_event and must be a terminated string; null would be
// undefined behaviour here.
void first(WorldObject*, void* p) { g_fired.push_back(std::string("first ") + static_cast<const char*>(p)); }
void second(WorldObject*, void* p) { g_fired.push_back(std::string("second ") + static_cast<const char*>(p)); }

// A movie record: the name is its second pointer-wide word.
struct MovieRecord {
  const char* spare;
  const char* name;
};

TEST_F(EventTest, HooksOfAKeyFireInTheOrderAdded) {
  WorldObject* obj = make_object();
  g_fired.clear();
  // With HOOK_DIRECT the argument is the function's own address; without it, as in the script test
  // below, it points at an index.
  ASSERT_TRUE(obj_add_event_hook(obj, EVT_COLLISION, HOOK_DIRECT | HOOK_FUNCTION, reinterpret_cast<void*>(first)));
  // A hook of another key sits between the two collision hooks. If the key were ignored, the count
  // below would be 3, not 2.
  ASSERT_TRUE(obj_add_event_hook(obj, EVT_DAMAGED, HOOK_DIRECT | HOOK_FUNCTION, reinterpret_cast<void*>(second)));
  ASSERT_TRUE(obj_add_event_hook(obj, EVT_COLLISION, HOOK_DIRECT | HOOK_FUNCTION, reinterpret_cast<void*>(second)));
  char payload[] = "p";
  EXPECT_EQ(obj_fire_event(obj, EVT_COLLISION, payload), 2);
  EXPECT_EQ(g_fired, (std::vector<std::string>{"first p", "second p"}));
  EXPECT_EQ(obj_fire_event(obj, EVT_COUPLED, payload), 0) << "no hook of that key";
  EXPECT_EQ(g_fired.size(), 2u);
}

TEST_F(EventTest, MovieHooksSetTheMovieModeAndMayBeMuted) {
  WorldObject* obj = make_object();
  // Without HOOK_FUNCTION the target is a movie record. Static storage keeps it valid for as long
  // as the hook may hold its address.
  static const MovieRecord movie{nullptr, "boom"};
  ASSERT_TRUE(obj_add_event_hook(obj, EVT_HIT_RECEIVED, HOOK_DIRECT | HOOK_MUTABLE, &movie));
  EXPECT_EQ(obj_fire_event(obj, EVT_HIT_RECEIVED, nullptr), 1);
  EXPECT_EQ(calls(), (std::vector<std::string>{"movie_play boom"}));
  EXPECT_EQ(g_movie_mode, 255);
  // The mode is still 255 from the first firing, so the 0 below must come from the failed start.
  g_movies_start = false;
  obj_fire_event(obj, EVT_HIT_RECEIVED, nullptr);
  EXPECT_EQ(g_movie_mode, 0) << "a movie that cannot play clears the mode";
  g_hook_mute = 255;
  calls().clear();
  // The result counts the hooks that matched, not the movies that played.
  EXPECT_EQ(obj_fire_event(obj, EVT_HIT_RECEIVED, nullptr), 1) << "a muted hook still counts";
  EXPECT_TRUE(calls().empty());
  g_hook_mute = 0;
}

// Scripts name the predefined function by index; one outside the table is refused
// rather than called later through a wild pointer.
TEST_F(EventTest, ScriptIndexesAreCheckedAgainstTheTable) {
  WorldObject* obj = make_object();
  // The values are one below the table, the first index past its end, and one far outside. The
  // casts give the braced list a single type, which the loop needs.
  for (int16_t index : {(int16_t)-1, HOOK_CALLBACK_COUNT, (int16_t)300})
    EXPECT_FALSE(obj_add_event_hook(obj, EVT_COLLISION, HOOK_FUNCTION, &index)) << index;
  EXPECT_EQ(obj->body->hooks, nullptr);
  int16_t cycle = HOOK_CB_CYCLE_MODE;
  ASSERT_TRUE(obj_add_event_hook(obj, EVT_COLLISION, HOOK_FUNCTION, &cycle));
  EXPECT_EQ(obj->body->hooks->target.fn, obj_hook_cycle_mode);
  obj_fire_event(obj, EVT_COLLISION, nullptr);
  // 9 is where a forward step from 0 lands, as the table in CycleModeStepsBothWays shows.
  EXPECT_EQ(obj->controller->slot[SLOT_COLOUR_MODE], 9);

  // No body, or a full pool: nothing added.
  WorldObject* bare = obj_create();
  EXPECT_FALSE(obj_add_event_hook(bare, EVT_COLLISION, HOOK_FUNCTION, &cycle));
  // Starts at 1 for the collision hook added above. Reaching exactly HOOK_POOL_SIZE also shows
  // that the refused calls used up no entry.
  int added = 1;
  while (obj_add_event_hook(obj, EVT_DAMAGED, HOOK_FUNCTION, &cycle)) added++;
  EXPECT_EQ(added, HOOK_POOL_SIZE);
}

TEST_F(EventTest, CycleModeStepsBothWays) {
  WorldObject* obj = make_object();
  PartNode* root = part_new_root(obj);
  // The address of root stands in as a non-null emitter; it is no real ParticleEmitter and must
  // not be read as one.
  part_add_child(root, nullptr, 0, 0, 0)->emitter = reinterpret_cast<ParticleEmitter*>(root);
  // Forward runs 9, 10, 12 and round to 9, skipping 11; back runs the other way. From 0, which is
  // outside the cycle, forward enters at 9 and back at 10.
  struct {
    intptr_t from;
    bool forward;
    intptr_t to;
  } cases[] = {{9, true, 10},  {10, true, 12}, {12, true, 9},   {0, true, 9},
               {9, false, 12}, {10, false, 9}, {12, false, 10}, {0, false, 10}};
  for (const auto& k : cases) {
    obj->controller->slot[SLOT_COLOUR_MODE] = k.from;
    obj_cycle_mode(obj, k.forward);
    EXPECT_EQ(obj->controller->slot[SLOT_COLOUR_MODE], k.to) << k.from << (k.forward ? " forward" : " back");
  }
  EXPECT_EQ(calls().back(), "emitter_set_colour 10 64");
}

TEST_F(EventTest, DockHookCouplesAlignedPlayerOnly) {
  WorldObject* station = make_object();
  WorldObject* player = make_object();
  WorldObject* other = make_object();
  g_player_craft = player;
  // Starts at 0 so that the 255 checked below can only come from the coupling.
  g_undock_locked = 0;
  obj_hook_dock_player(station, other);
  EXPECT_TRUE(calls().empty()) << "only the player craft";
  // The forward axis is in m[8] to m[10]. At z = -1 its dot product with the station's axis, z =
  // 1, is -1.
  player->body->matrix.m[10] = -1;  // opposed forward axes
  obj_hook_dock_player(station, player);
  EXPECT_EQ(calls(), (std::vector<std::string>{"dock_couple_first_points #1 #2"}));
  EXPECT_EQ(g_undock_locked, 255);
  calls().clear();
  player->body->matrix.m[10] = 0;  // across
  // The nose now points along x, so the dot product is 0 and nothing may couple.
  player->body->matrix.m[8] = 1;
  obj_hook_dock_player(station, player);
  EXPECT_TRUE(calls().empty());
}

TEST_F(EventTest, FastObjectHooks) {
  // Three different coordinates, so that a swapped axis shows in the checks on the new object's
  // position.
  WorldObject* obj = make_object(0, {7, 8, 9});
  // Made before the hook runs, because the hook also sets this part's radius.
  PartNode* root = part_new_root(obj);
  obj_hook_emit_fast_object_long(obj, nullptr);
  // The hook hands its new object over through this global.
  WorldObject* f = g_fast_object;
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(obj->controller->hit_fn, g_world_hooks.hit_destroy_self);
  EXPECT_EQ(root->radius, 100000.0f);
  EXPECT_EQ(f->move_fn, beh_projectile);
  EXPECT_EQ(f->body->matrix.m[12], 7);
  EXPECT_EQ(f->controller->position.z, 9);
  EXPECT_EQ(f->controller->slot[SLOT_LIFE], 1800000);
  EXPECT_EQ(f->body->countdown, 550);
  PartNode* fr = f->controller->root;
  ASSERT_NE(fr, nullptr);
  EXPECT_EQ(fr->flags, 0x8015u);
  EXPECT_EQ(fr->model, fake_model(0));
  EXPECT_EQ(fr->lod_models[2], fake_model(3));
  EXPECT_EQ(calls_of("set_clear_colour"), (std::vector<std::string>{"set_clear_colour 175"}));
  EXPECT_EQ(calls_of("surface_noise_setup").size(), 1u);
  // It ends itself after 550 ticks.
  g_time_ticks += 550;
  const MsgRecord* r = msg_fetch(f->mailbox);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->type, MSG_DESTROY);
  EXPECT_EQ(check_invariants(), "");
}

}  // namespace
