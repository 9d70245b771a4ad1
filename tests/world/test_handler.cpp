// The object message handler: every handled type drives its state in one table, the
// jump out and arrival, the shake and highlight postponement, the returns after
// MSG_DESTROY and MSG_REPAIR_TICK, and payloads of the wrong size.
#include <gtest/gtest.h>

#include <cstring>

#include "app/app.h"
#include "script/hooks.h"
#include "tests/world/world_fixture.h"
#include "world/weapons.h"
#include "world/handler.h"
#include "world/jump_request.h"
#include "world/msg.h"
#include "world/readouts.h"
#include "world/step.h"

using namespace world_test;

namespace {

// Drives obj_message_handler by hand: a test posts messages from a second object's mailbox, calls
// the handler itself, then looks at the result, so nothing is handled until the test asks for it.
// Delayed messages become due by advancing g_time_ticks between handler calls. Results are read
// from the object's own fields and from the recorded call log, which is cleared before a step
// whose calls are counted. Many inputs are globals shared between tests, such as the player craft,
// the pending jump and the movie mode, so the tests put them back when they finish.
class HandlerTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    obj = make_object();
    obj_enable_messages(obj, obj_message_handler);
    other = make_object();
    obj_enable_messages(other, obj_message_handler);
  }
  // These two globals can still point at objects of the finished test, so they are cleared before
  // the base class tears the world down.
  void TearDown() override {
    g_player_craft = nullptr;
    g_ai_ignored_object = nullptr;
    WorldTest::TearDown();
  }
  // The sender is other and the receiver is obj. An ASSERT in a helper leaves only the helper, so
  // a failed post is reported but the calling test carries on.
  void post(int16_t type, int32_t size = 0, const void* payload = nullptr, int32_t delay = 0) {
    ASSERT_TRUE(msg_post(other->mailbox, obj->mailbox, delay, type, size, payload));
  }
  // The payload size comes from T, which is why callers cast numbers to intptr_t: a plain 4 would
  // send the size of an int instead of a pointer-sized value.
  template <typename T>
  void post_value(int16_t type, T value) {
    post(type, (int32_t)sizeof value, &value);
  }
  WorldObject* obj = nullptr;
  WorldObject* other = nullptr;
};

// The table's setup and check functions are lambdas without captures, since they must convert to
// plain function pointers. They cannot reach the fixture's members, so the two objects are passed
// through these globals.
WorldObject* g_obj;
WorldObject* g_other;

TEST_F(HandlerTest, EachTypeDrivesItsState) {
  g_obj = obj;
  g_other = other;
  // One row is one message. Its setup runs after the common reset and before the call log is
  // cleared, so calls made by the setup are not counted; check runs after a single handler call.
  struct Case {
    const char* name;
    int16_t type;
    // Null when the common reset already gives the wanted starting state.
    void (*setup)();
    // Sent at pointer width in both cases. The MSG_SPIN row ignores it and sends a SpinRecord.
    intptr_t payload;  // a number or a pointer (the other object when -1)
    void (*check)();
  };
  static Vec3 spin_point;
  const Case cases[] = {
      {"make collidable", MSG_MAKE_COLLIDABLE,
       [] {
         PartNode* root = part_new_root(g_obj);
         // The collidable bit is taken out first, so the check cannot pass on a bit that was set
         // from the start.
         root->flags = (root->flags | PART_VISIBLE) & ~(uint32_t)PART_COLLIDABLE;
       },
       0, [] { EXPECT_TRUE(g_obj->controller->root->flags & PART_COLLIDABLE); }},
      {"contact function by index", MSG_SET_CONTACT_CALLBACK, nullptr, MSG_CONTACT_IMPACT_100,
       [] { EXPECT_EQ(g_obj->controller->contact_fn, g_world_hooks.contact_impact_100); }},
      {"set target", MSG_SET_TARGET, nullptr, -1, [] { EXPECT_EQ(g_obj->body->target, g_other); }},
      {"set target refused by the body flag", MSG_SET_TARGET, [] { g_obj->body->flags |= BODY_NO_RETARGET; }, -1,
       [] { EXPECT_EQ(g_obj->body->target, nullptr); }},
      {"set target: the ignored object", MSG_SET_TARGET, [] { g_ai_ignored_object = g_other; }, -1,
       [] { EXPECT_EQ(g_obj->body->target, nullptr); }},
      {"unlinked clears the owner", MSG_UNLINKED, [] { g_obj->controller->owner = g_other; }, -1,
       [] { EXPECT_EQ(g_obj->controller->owner, nullptr); }},
      {"release docking", MSG_RELEASE_DOCKING, nullptr, 0, [] { EXPECT_EQ(calls_of("dock_release").size(), 1u); }},
      {"lifetime: no target ends it", MSG_LIFETIME_CHECK, nullptr, 0,
       [] { EXPECT_EQ(calls_of("hit_react"), (std::vector<std::string>{"hit_react " + tag(g_obj)})); }},
      {"lifetime: a near target keeps it", MSG_LIFETIME_CHECK, [] { g_obj->body->target = g_other; }, 0,
       [] { EXPECT_TRUE(calls_of("hit_react").empty()); }},
      {"lifetime: a destroyed target ends it", MSG_LIFETIME_CHECK,
       [] {
         g_obj->body->target = g_other;
         // Only the flag differs from the row before: the target pointer and the position stay as
         // they were, so the distance cannot be what ends the lifetime.
         g_other->flags &= ~(uint16_t)OBJ_IN_USE;  // its record freed, still next to it
       },
       0,
       [] {
         EXPECT_EQ(calls_of("hit_react"), (std::vector<std::string>{"hit_react " + tag(g_obj)}));
         // Put back because the later rows still post from this object and use it as their
         // payload.
         g_other->flags |= OBJ_IN_USE;
       }},
      {"enable attach point", MSG_ENABLE_ATTACH_POINT, nullptr, 3,
       [] {
         EXPECT_EQ(calls_of("dock_point_enable"), (std::vector<std::string>{"dock_point_enable " + tag(g_obj) + " 3"}));
       }},
      {"enable attach point and clear", MSG_ENABLE_ATTACH_POINT_CLEAR, [] { g_obj->body->flags |= BODY_BRAKING; }, 2,
       [] {
         // Both effects are needed: the flag set by the setup goes away and the point is still
         // enabled.
         EXPECT_FALSE(g_obj->body->flags & BODY_BRAKING);
         EXPECT_EQ(calls_of("dock_point_enable").size(), 1u);
       }},
      {"couple", MSG_COUPLE, nullptr, -1,
       [] {
         EXPECT_EQ(calls_of("dock_couple_first_points").size(), 1u);
         EXPECT_EQ(calls_of("director_trigger"),
                   (std::vector<std::string>{"director_trigger " + tag(g_obj) + " kind 0"}));
       }},
      {"link object (no side)", MSG_LINK_OBJECT, nullptr, -1, [] { EXPECT_EQ(g_obj->controller->linked, g_other); }},
      {"group update", MSG_GROUP_UPDATE, nullptr, 0, [] { EXPECT_EQ(calls_of("group_update_leader").size(), 1u); }},
      {"shake end", MSG_SHAKE_END, [] { g_obj->body->flags |= BODY_SHAKEN; }, 0,
       [] { EXPECT_FALSE(g_obj->body->flags & BODY_SHAKEN); }},
      {"spin", MSG_SPIN, nullptr, 0, [] { EXPECT_EQ(calls_of("steer_angular_toward").size(), 1u); }},
      {"repair tick for a piloted craft", MSG_REPAIR_TICK, [] { g_obj->body->pilot = fake_pilot(2); }, 0,
       [] { EXPECT_EQ(calls_of("repair_tick").size(), 1u); }},
      {"repair tick: never the player craft", MSG_REPAIR_TICK,
       [] {
         // The same pilot as in the row before, so the missing repair call can only be due to
         // g_player_craft.
         g_obj->body->pilot = fake_pilot(2);
         g_player_craft = g_obj;
       },
       0, [] { EXPECT_TRUE(calls_of("repair_tick").empty()); }},
      {"highlight end", MSG_HIGHLIGHT_END, [] { g_obj->body->flags |= BODY_HIGHLIGHT; }, 0,
       [] { EXPECT_FALSE(g_obj->body->flags & BODY_HIGHLIGHT); }},
      {"leader died", MSG_LEADER_DIED,
       [] {
         g_obj->body->pilot = fake_pilot(2);
         // Answers for serial 77 alone, so the leader is found only if the payload reaches the
         // lookup unchanged.
         g_world_hooks.stats_find = [](intptr_t s) { return s == 77 ? g_other : nullptr; };
       },
       77, [] { EXPECT_EQ(calls_of("pilot_forget_leader").size(), 1u); }},
      {"leader died: serial 0", MSG_LEADER_DIED, [] { g_obj->body->pilot = fake_pilot(2); }, 0,
       [] { EXPECT_TRUE(calls_of("pilot_forget_leader").empty()); }},
      {"ignored types", 3, nullptr, 0, [] { EXPECT_EQ(g_obj->body->target, nullptr); }},
      {"a type outside the range", 99, nullptr, 0, [] { EXPECT_EQ(g_obj->body->target, nullptr); }},
  };
  (void)spin_point;
  // All rows share one object. Only the fields reset here start fresh; controller fields such as
  // the contact function, the owner and the linked object carry over from earlier rows.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Assigned, not combined, so that braking, highlight or no-retarget bits of an earlier row do
    // not change this one.
    g_obj->body->flags = BODY_IN_USE;
    g_obj->body->target = nullptr;
    g_obj->body->pilot = nullptr;
    g_ai_ignored_object = nullptr;
    g_player_craft = nullptr;
    g_world_hooks.stats_find = nullptr;
    if (c.setup) c.setup();
    calls().clear();
    // This type carries a whole record, so a pointer-sized number would be a payload of the wrong
    // size.
    if (c.type == MSG_SPIN) {
      SpinRecord s{};
      s.strength = 5;
      post(c.type, (int32_t)sizeof s, &s);
    } else if (c.payload == -1) {
      post_value(c.type, g_other);
    } else {
      post_value(c.type, c.payload);
    }
    obj_message_handler(g_obj);
    c.check();
    // A message left in the mailbox would be handled during the next row and blamed on the wrong
    // case.
    EXPECT_EQ(msg_fetch(g_obj->mailbox), nullptr) << "drained";
  }
}

TEST_F(HandlerTest, AnInvalidContactIndexChangesNothing) {
  // Starting from a known function catches a handler that clears the field as well as one that
  // stores something for the bad index.
  ObjContactFn before = obj->controller->contact_fn = g_world_hooks.contact_impact_100;
  post_value(MSG_SET_CONTACT_CALLBACK, (intptr_t)12345678);
  obj_message_handler(obj);
  EXPECT_EQ(obj->controller->contact_fn, before);
}

// Two messages are queued, but the first handler call returns after the repair tick. The shake end
// is handled only by the second call, which is why the flag outlives the first.
TEST_F(HandlerTest, DestroyAndRepairTickLeaveTheRestForTheNextStep) {
  obj->body->pilot = fake_pilot(3);
  post(MSG_REPAIR_TICK);
  post(MSG_SHAKE_END);
  obj->body->flags |= BODY_SHAKEN;
  obj_message_handler(obj);
  EXPECT_TRUE(obj->body->flags & BODY_SHAKEN) << "the shake end waits";
  obj_message_handler(obj);
  EXPECT_FALSE(obj->body->flags & BODY_SHAKEN);
  post(MSG_DESTROY);
  obj_message_handler(obj);
  EXPECT_FALSE(obj->flags & OBJ_IN_USE);
  EXPECT_EQ(check_invariants(), "");
}

TEST_F(HandlerTest, JumpOutForwardsOnlyPositiveSystemsAndArrivesLater) {
  // The sign decides only whether docked partners are told. Both 3 and -3 lead to system 3.
  for (intptr_t n : {(intptr_t)3, (intptr_t)-3}) {
    SCOPED_TRACE(n);
    calls().clear();
    post_value(MSG_JUMP_OUT, n);
    obj_message_handler(obj);
    EXPECT_EQ(calls_of("dock_notify_partners").size(), n > 0 ? 1u : 0u);
    EXPECT_TRUE(obj->body->flags & BODY_JUMPING);
    // The arrival is due 70 ticks after the jump out: at 69 the object is still in system 2, and
    // one tick more brings it in.
    g_time_ticks += 69;
    obj_message_handler(obj);
    EXPECT_EQ(obj->system, 2) << "not yet";
    g_time_ticks += 1;
    obj_message_handler(obj);
    EXPECT_EQ(obj->system, 3) << "arrives in system 3";
    EXPECT_TRUE(obj->flags & OBJ_IN_USE);
    EXPECT_FALSE(obj->body->flags & BODY_JUMPING);
    EXPECT_TRUE(obj->body->flags & BODY_REPLACE);
    EXPECT_EQ(parked_list().size(), 1u);
    // Arrival leaves the object parked in system 3. Undoing both lets the second pass start from
    // system 2 and find exactly one parked object again.
    obj_unpark(obj, 0, 0, 0);
    obj->system = 2;
  }
  // The player craft's arrival: the movie and the pending jump for the game frame.
  g_player_craft = obj;
  calls().clear();
  // Posting the arrival directly skips the jump out and its 70 ticks of waiting.
  post_value(MSG_JUMP_ARRIVE, (intptr_t)4);
  obj_message_handler(obj);
  EXPECT_EQ(calls_of("jump_arrive_player"), (std::vector<std::string>{"jump_arrive_player 4"}));
  EXPECT_EQ(calls_of("movie_play"), (std::vector<std::string>{"movie_play_muted jump.mkv"}));
  g_movie_mode = 0;
  // The player craft's own jump leaves only while its target is pending: once the jump is
  // carried out, a jump point touched again in the arrival's frame does not send it twice.
  obj->body->flags &= ~BODY_JUMPING;
  // The system is set but the body is 0, which counts as no pending target. Setting the body to 7
  // below is the only change that lets the craft leave.
  g_jump_target_system = 4;
  g_jump_target_body = 0;
  post_value(MSG_JUMP_OUT, (intptr_t)0);
  obj_message_handler(obj);
  EXPECT_FALSE(obj->body->flags & BODY_JUMPING) << "no target pending: no second jump";
  g_jump_target_body = 7;
  post_value(MSG_JUMP_OUT, (intptr_t)0);
  obj_message_handler(obj);
  EXPECT_TRUE(obj->body->flags & BODY_JUMPING) << "a pending target: the craft leaves";
  g_jump_target_system = g_jump_target_body = 0;
}

// The player craft's arrival from a jump to a given system (a carrier it is docked to
// jumped) makes that system's arrival body the pending jump; its own jump (0) keeps the
// pending one.
TEST_F(HandlerTest, ThePlayersArrivalInAGivenSystemMakesItThePendingJump) {
  g_player_craft = obj;
  // Gives 9 only for system 4 and this name, so finding 9 later proves that both arguments were
  // right.
  g_world_hooks.cbody_find_in_system = [](int16_t system, const char* name) -> int16_t {
    return system == 4 && std::strcmp(name, "Gate") == 0 ? 9 : 0;
  };
  g_jump_target_system = 2;
  g_jump_target_body = 5;
  // With payload 0 the lookup would give body 0, so an arrival that wrongly replaced the pending
  // jump would show up as a changed 5.
  post_value(MSG_JUMP_ARRIVE, (intptr_t)0);
  obj_message_handler(obj);
  EXPECT_EQ(g_jump_target_system, 2);
  EXPECT_EQ(g_jump_target_body, 5);
  post_value(MSG_JUMP_ARRIVE, (intptr_t)4);
  obj_message_handler(obj);
  EXPECT_EQ(g_jump_target_system, 4);
  EXPECT_EQ(g_jump_target_body, 9);
  g_movie_mode = 0;
  g_jump_target_system = g_jump_target_body = 0;
}

// The player's arrival plays the jump movie with the sounds muted; only a movie that
// starts takes the game into the movie mode.
TEST_F(HandlerTest, ThePlayersArrivalPlaysTheJumpMovieMuted) {
  g_player_craft = obj;
  for (const bool starts : {true, false}) {
    SCOPED_TRACE(starts);
    calls().clear();
    g_movies_start = starts;
    // Without this the 255 left by the first pass would still be there when the second expects 0.
    g_movie_mode = 0;
    post_value(MSG_JUMP_ARRIVE, (intptr_t)0);
    obj_message_handler(obj);
    EXPECT_EQ(calls_of("movie_play"), (std::vector<std::string>{"movie_play_muted jump.mkv"}));
    EXPECT_EQ(g_movie_mode, starts ? 255 : 0);
  }
  g_movies_start = false;
  g_movie_mode = 0;
}

TEST_F(HandlerTest, ASecondShakeOrHighlightPostponesTheEnd) {
  post(MSG_SHAKE);
  obj_message_handler(obj);
  EXPECT_TRUE(obj->body->flags & BODY_SHAKEN);
  // Still inside the first shake's 250 ticks, so its end is waiting and can be moved.
  g_time_ticks += 100;
  post(MSG_SHAKE);
  obj_message_handler(obj);
  g_time_ticks += 240;  // 340 after the first: the first end (250) was pushed to 100 + 300
  obj_message_handler(obj);
  EXPECT_TRUE(obj->body->flags & BODY_SHAKEN);
  // 340 + 60 = 400, exactly the postponed time: an end is handled on the tick it falls due.
  g_time_ticks += 60;
  obj_message_handler(obj);
  EXPECT_FALSE(obj->body->flags & BODY_SHAKEN);
  EXPECT_EQ(msg_fetch(obj->mailbox), nullptr) << "only one end was posted";

  post(MSG_HIGHLIGHT);
  obj_message_handler(obj);
  EXPECT_TRUE(obj->body->flags & BODY_HIGHLIGHT);
  g_time_ticks += 200;
  obj_message_handler(obj);
  EXPECT_FALSE(obj->body->flags & BODY_HIGHLIGHT);
}

TEST_F(HandlerTest, HitAndCollisionDamage) {
  HitInfo hit{};
  hit.hitter = other;
  // Even a hit with no damage is recorded for the player and makes the object react.
  hit.damage = 0;
  g_player_craft = other;
  post(MSG_HIT, (int32_t)sizeof hit, &hit);
  obj_message_handler(obj);
  EXPECT_EQ(calls_of("stats_record_kill").size(), 1u) << "the player hit it";
  EXPECT_EQ(calls_of("hit_react").size(), 1u);
  g_player_craft = nullptr;

  // A projectile hitter ends an unpiloted object outright and its damage still counts.
  other->move_fn = beh_projectile;
  // 5 - 3 leaves 2, so the object does not end for lack of health; the projectile hitter is the
  // reason.
  obj->body->health = 5;
  hit.damage = 3;
  calls().clear();
  post(MSG_COLLISION, (int32_t)sizeof hit, &hit);
  obj_message_handler(obj);
  EXPECT_FALSE(obj->flags & OBJ_IN_USE) << "MSG_DESTROY handled in the same drain";
  EXPECT_EQ(obj->body->health, 2);
  EXPECT_EQ(calls_of("fx_impact").size(), 1u);

  // A piloted object goes to the damage code; an oversized payload is cut to the record.
  WorldObject* p = make_object();
  // The first object has ended, so a new one is needed, and the message is posted directly because
  // post() sends only to obj.
  obj_enable_messages(p, obj_message_handler);
  p->body->pilot = fake_pilot(4);
  other->move_fn = nullptr;
  // The record sits at the front and zeros fill the rest, so cutting the payload to the record's
  // size loses nothing.
  uint8_t big[200] = {};
  std::memcpy(big, &hit, sizeof hit);
  calls().clear();
  ASSERT_TRUE(msg_post(other->mailbox, p->mailbox, 0, MSG_COLLISION, (int32_t)sizeof big, big));
  obj_message_handler(p);
  EXPECT_EQ(calls_of("damage_on_hit_message").size(), 1u);
  // Health stays at 100 although the hit carries 3: for a piloted object the handler leaves the
  // subtraction to the damage code.
  EXPECT_EQ(p->body->health, 100);
}

}  // namespace
