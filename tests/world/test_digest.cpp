// World digests: every part of the state they cover changes them, addresses do not; and
// the endurance checks name each kind of broken world.
#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "script/hooks.h"
#include "tests/world/world_fixture.h"
#include "world/digest.h"
#include "world/msg.h"
#include "world/obj.h"
#include "world/part.h"

using namespace world_test;

namespace {

// Builds a world of two objects before each test, then either changes it in one way and compares
// digests, or breaks it in one way and reads the reason world_check gives. The two table-driven
// tests reset the world and make a and b again for each case, so that no case works on what the
// one before it left behind. The origin shift and the list heads are globals that the tests also
// put back by hand.
class DigestTest : public WorldTest {
 protected:
  WorldObject* a = nullptr;
  WorldObject* b = nullptr;
  void SetUp() override {
    WorldTest::SetUp();
    a = make_object(0, {100, 200, 300});
    b = make_object(0, {-5, 0, 7});
    // Both objects need a mailbox, because the message cases post from one to the other.
    obj_enable_messages(a, nullptr);
    obj_enable_messages(b, nullptr);
    g_origin_shift = Vec3{0, 0, 0};
  }
  void TearDown() override {
    // The origin-shift case comes last in its table and leaves z at -1e8, so the global is zeroed
    // here to keep it out of later tests.
    g_origin_shift = Vec3{0, 0, 0};
    WorldTest::TearDown();
  }
  // Returns the formatted text, not the struct, so a change counts only if it survives the
  // formatting.
  std::string digest() {
    WorldDigest d;
    world_digest(&d);
    char text[256];
    world_digest_format(&d, text, sizeof text);
    return text;
  }
};

TEST_F(DigestTest, EveryPartOfTheStateChangesTheDigest) {
  struct Case {
    const char* what;
    std::function<void(WorldObject*, WorldObject*)> change;
  };
  // The first changes are tiny on purpose. nextafter moves x = 100 by one double step, about
  // 1.4e-14, which would vanish if the position were narrowed to float before hashing.
  const Case cases[] = {
      {"the last bit of a position",
       [](WorldObject* o, WorldObject*) { o->body->position.x = std::nextafter(o->body->position.x, 1e9); }},
      {"a velocity", [](WorldObject* o, WorldObject*) { o->body->velocity.y = 1e-30f; }},
      {"the matrix", [](WorldObject* o, WorldObject*) { o->body->matrix.m[1] = 0.5f; }},
      {"object flags", [](WorldObject* o, WorldObject*) { o->flags |= OBJ_NOTICED; }},
      {"body flags", [](WorldObject* o, WorldObject*) { o->body->flags |= BODY_DRIVE; }},
      {"the star system", [](WorldObject* o, WorldObject*) { o->system = 9; }},
      {"the health", [](WorldObject* o, WorldObject*) { o->body->health = 99; }},
      {"the target", [](WorldObject* o, WorldObject* other) { o->body->target = other; }},
      {"the list order", [](WorldObject*, WorldObject* other) { obj_move_to_front(other); }},
      {"parking", [](WorldObject* o, WorldObject*) { obj_park(o, 0, 0, 0); }},
      {"a message",
       [](WorldObject* o, WorldObject* other) { msg_post(o->mailbox, other->mailbox, 5, MSG_SHAKE, 0, nullptr); }},
      {"a message's payload",
       [](WorldObject* o, WorldObject* other) {
         int32_t v = 3;
         msg_post(o->mailbox, other->mailbox, 5, MSG_SPIN, (int32_t)sizeof v, &v);
       }},
      {"the origin shift", [](WorldObject*, WorldObject*) { g_origin_shift.z = -1e8f; }},
  };
  // Taken from the world SetUp made, so the rebuilding in the loop must repeat the same steps with
  // the same positions, or the equality check fails.
  const std::string before = digest();
  std::string seen = before;
  int n = 0;
  for (const Case& c : cases) {
    world_reset();
    a = make_object(0, {100, 200, 300});
    b = make_object(0, {-5, 0, 7});
    obj_enable_messages(a, nullptr);
    obj_enable_messages(b, nullptr);
    g_origin_shift = Vec3{0, 0, 0};
    // Stops the test on a mismatch, since the comparison after the change would then prove
    // nothing. The case named has not run yet; a leftover would come from the one before it.
    ASSERT_EQ(digest(), before) << "the same world gives the same digest (before " << c.what << ")";
    c.change(a, b);
    EXPECT_NE(digest(), before) << c.what;
    n++;
  }
  EXPECT_EQ(n, (int)(sizeof cases / sizeof cases[0]));
}

// A payload word that points at an object hashes as that object's pool slot: the same
// message to the same object digests alike, to another object differently.
TEST_F(DigestTest, PointersInPayloadsHashAsPoolSlots) {
  // Clears the message state, enables both mailboxes again and posts a single message, so that
  // between calls the queue hash can differ only through the object named.
  auto with_payload = [&](WorldObject* named) {
    msg_reset();
    obj_enable_messages(a, nullptr);
    obj_enable_messages(b, nullptr);
    WorldObject* p = named;
    // The payload is the pointer itself, hence the address and size of p, not of the object.
    msg_post(a->mailbox, b->mailbox, 0, MSG_SET_TARGET, (int32_t)sizeof p, &p);
    WorldDigest d;
    world_digest(&d);
    return d.queue;
  };
  const uint64_t to_a = with_payload(a), to_b = with_payload(b);
  // Asking for a again after b shows that the hash does not depend on how many messages were
  // posted earlier.
  EXPECT_EQ(with_payload(a), to_a);
  EXPECT_NE(to_a, to_b);
  // Pointers outside every known pool all hash as one token.
  static int outside_one, outside_two;
  EXPECT_EQ(with_payload(reinterpret_cast<WorldObject*>(&outside_one)),
            with_payload(reinterpret_cast<WorldObject*>(&outside_two)));
}

TEST_F(DigestTest, TheChecksNameEachKindOfBrokenWorld) {
  char why[200];
  // The untouched world must pass first, or the failures below could have another cause.
  ASSERT_TRUE(world_check(why, sizeof why)) << why;
  EXPECT_STREQ(why, "");
  struct Case {
    const char* expect;
    std::function<void(WorldObject*, WorldObject*)> breakage;
  };
  // Each expect is a substring looked up in the reason. In the first case o is the second object,
  // b; in the others that name it, o is a.
  const Case cases[] = {
      {"has a wrong back link", [](WorldObject*, WorldObject* o) { o->prev = o; }},
      {"is not in use", [](WorldObject* o, WorldObject*) { o->flags &= (uint16_t)~OBJ_IN_USE; }},
      {"has no controller in use", [](WorldObject* o, WorldObject*) { o->controller->flags = 0; }},
      {"NaN or infinity", [](WorldObject* o, WorldObject*) { o->body->velocity.x = std::nanf(""); }},
      {"NaN or infinity", [](WorldObject* o, WorldObject*) { o->body->matrix.m[5] = INFINITY; }},
      {"the tail flag is set before the marker", [](WorldObject* o, WorldObject*) { o->flags |= OBJ_TAIL; }},
      {"is in use on no list", [](WorldObject*, WorldObject*) { obj_create(); }},
      {"body", [](WorldObject*, WorldObject*) { pool_new_body(); }},
      {"part",
       [](WorldObject* o, WorldObject*) {
         // The object, body and controller are marked free and the object is unlinked, so the part
         // is what remains in use and no complaint about the others should take its place in the
         // reason.
         part_new_root(o);
         o->flags &= (uint16_t)~OBJ_IN_USE;
         o->body->flags = 0;
         o->controller->flags = 0;
         o->prev->next = o->next;  // taken off the list by hand, its part left
         o->next->prev = o->prev;
       }},
      {"twice on the lists",
       [](WorldObject* o, WorldObject*) {
         // The links of o itself still belong to the world list, so a walk from either head meets
         // it.
         g_parked_objects.next = g_parked_objects.prev = o;  // also on the parked list
       }},
  };
  for (const Case& c : cases) {
    world_reset();
    a = make_object(0, {1, 2, 3});
    b = make_object(0, {4, 5, 6});
    c.breakage(a, b);
    EXPECT_FALSE(world_check(why, sizeof why)) << c.expect;
    EXPECT_NE(strstr(why, c.expect), nullptr) << c.expect << ": " << why;
    // Repair by hand what the reset would not.
    g_parked_objects.next = g_parked_objects.prev = &g_parked_objects;
    // A head linked to itself both ways is an empty list, so the tail marker goes to the head as
    // well.
    g_world_objects.next = g_world_objects.prev = &g_world_objects;
    g_world_tail_marker = &g_world_objects;
  }
  world_reset();
  // An unlinked object may be allowed (objects being built).
  obj_create();
  // The same lone obj_create is an error in the table above; the third argument, true, is what
  // lets it pass.
  EXPECT_TRUE(world_check(why, sizeof why, true)) << why;
}

}  // namespace
