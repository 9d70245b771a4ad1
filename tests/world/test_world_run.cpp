// A headless run of a few hundred drifting, turning and tumbling objects with part trees,
// animation channels, timed messages and event hooks, ended, parked and brought back as
// the frames go; every list invariant is checked after every frame.
#include <gtest/gtest.h>

#include <cmath>

#include "app/app.h"
#include "gfx/random.h"
#include "script/hooks.h"
#include "tests/world/world_fixture.h"
#include "world/event.h"
#include "world/movers.h"

using namespace world_test;

namespace {

class WorldRunTest : public WorldTest {};

int32_t g_collision_hooks;  // hooks run
int32_t g_handled;          // messages handled

struct Spin {
  float pitch, yaw;
};

WorldObject* random_active() {
  std::vector<WorldObject*> all = active_list();
  return all.empty() ? nullptr : all[(size_t)sw_rand() % all.size()];
}

// The run's message handler: drains the mailbox as the world's handler does.
void handle(WorldObject* self) {
  while (const MsgRecord* r = msg_fetch(self->mailbox)) {
    g_handled++;
    switch (r->type) {
      case MSG_DESTROY: obj_destroy(self); return;
      case MSG_SPIN: {
        Spin s{};
        msg_payload(r, &s, sizeof s);
        self->pitch = s.pitch;
        self->yaw = s.yaw;
        break;
      }
      case MSG_COLLISION: {
        WorldObject* other = nullptr;
        msg_payload(r, &other, sizeof other);
        if (other && (other->flags & OBJ_IN_USE)) obj_fire_event(self, EVT_COLLISION, other);
        break;
      }
      case MSG_SHAKE: {
        // Passes the shake on to another object a little later.
        WorldObject* to = random_active();
        if (to && to->mailbox) msg_post(self->mailbox, to->mailbox, 1 + sw_rand() % 30, MSG_SHAKE, 0, nullptr);
        break;
      }
      default: break;
    }
  }
}

void on_collision(WorldObject*, void*) { g_collision_hooks++; }

WorldObject* spawn(int n) {
  static const ObjFn movers[] = {beh_drift, beh_turn_by_rates, beh_tumble};
  uint16_t flags = n % 5 == 0 ? OBJ_TAIL : 0;
  Vec3d at{(double)(sw_rand() % 2000) - 1000.0, (double)(sw_rand() % 2000) - 1000.0, (double)(sw_rand() % 2000)};
  WorldObject* o = make_object(flags, at);
  if (!o) return nullptr;
  o->move_fn = movers[n % 3];
  o->body->velocity = {(float)(sw_rand() % 200 - 100), (float)(sw_rand() % 200 - 100), (float)(sw_rand() % 200)};
  o->pitch = (float)(sw_rand() % 50 - 25);
  o->yaw = (float)(sw_rand() % 50 - 25);
  obj_set_controller_fns(o, obj_sync_node, nullptr);
  if (n % 2 == 0) obj_enable_messages(o, handle);
  PartNode* root = part_new_root(o);
  if (root) {
    root->flags |= PART_VISIBLE;
    o->controller->slot[3] = 1 + n % 7;
    o->controller->slot[4] = n % 4;
    anim_channel_add(root, ANIM_KEEP, 3);
    anim_channel_add(root, ANIM_TURN_Y, 3);
    anim_channel_add(root, ANIM_TURN_X, 4);
    if (PartNode* arm = part_add_child(root, nullptr, 10, 0, 0)) {
      arm->offset_velocity = {1, 0, 0};
      anim_channel_add(arm, ANIM_SWITCH, 4);
      if (n % 3 == 0) arm->flags |= PART_MIRRORED;
    }
  }
  if (n % 4 == 0)
    obj_add_event_hook(o, EVT_COLLISION, HOOK_DIRECT | HOOK_FUNCTION, reinterpret_cast<void*>(on_collision));
  return o;
}

// One pass over the active list the way the world step walks it: the successor is read
// after the call, and objects ended during the pass are skipped.
template <typename Fn>
void pass(Fn fn) {
  for (WorldObject* o = g_world_objects.next; o != &g_world_objects;) {
    WorldObject* self = o;
    if (self->flags & OBJ_IN_USE) fn(self);
    o = self->next;
  }
}

std::string check_bodies() {
  std::string err;
  for (WorldObject* o : active_list()) {
    const ObjectController* c = o->controller;
    const Body* b = o->body;
    if (c->position.x != b->position.x || c->render_matrix.m[14] != b->matrix.m[14])
      err += tag(o) + " controller out of step; ";
    for (float v : b->matrix.m)
      if (std::isnan(v)) err += tag(o) + " NaN; ";
  }
  return err;
}

TEST_F(WorldRunTest, HundredsOfObjectsKeepEveryListInvariant) {
  sw_srand(11);
  g_frame_ticks = 7;
  g_frame_seconds = 0.07f;
  g_collision_hooks = g_handled = 0;
  int spawned = 0, destroyed_now = 0, parked = 0, unparked = 0;
  for (int i = 0; i < 300; i++) ASSERT_NE(spawn(spawned++), nullptr);
  ASSERT_EQ(check_invariants(), "");

  std::vector<WorldObject*> away;  // parked objects of another system
  for (int frame = 0; frame < 400; frame++) {
    g_time_ticks += g_frame_ticks;
    // Timed messages: spins, shakes, collisions, and ends a little later.
    for (int k = 0; k < 6; k++) {
      WorldObject* a = random_active();
      WorldObject* b = random_active();
      if (!a || !a->mailbox) continue;
      switch (sw_rand() % 4) {
        case 0: {
          Spin s{(float)(sw_rand() % 20), (float)(sw_rand() % 20)};
          msg_post(0, a->mailbox, sw_rand() % 20, MSG_SPIN, (int32_t)sizeof s, &s);
          break;
        }
        case 1: msg_post(0, a->mailbox, sw_rand() % 50, MSG_SHAKE, 0, nullptr); break;
        case 2: msg_post(0, a->mailbox, 0, MSG_COLLISION, (int32_t)sizeof b, &b); break;
        default:
          if (sw_rand() % 3 == 0) msg_post(0, a->mailbox, sw_rand() % 100, MSG_DESTROY, 0, nullptr);
          break;
      }
    }
    pass([](WorldObject* o) {
      if (o->message_fn) o->message_fn(o);
    });
    // A think pass that ends objects without a mailbox now and then, and the one after
    // it in the list too (a pass may end an object it has not reached yet).
    pass([&](WorldObject* o) {
      if (o->mailbox || sw_rand() % 200) return;
      WorldObject* next = o->next;
      obj_destroy(o);
      destroyed_now++;
      if (next != &g_world_objects && (next->flags & OBJ_IN_USE) && !next->mailbox && obj_destroy(next))
        destroyed_now++;
    });
    pass([](WorldObject* o) {
      o->body->prev_matrix = o->body->matrix;
      if (o->move_fn) o->move_fn(o);
    });
    pass([](WorldObject* o) {
      if (o->controller->update_fn) o->controller->update_fn(o);
      anim_update_tree(o->controller, o->controller->root);
    });
    msg_purge_stale();
    ASSERT_EQ(check_bodies(), "") << "frame " << frame;

    // Between frames: a system change parks some objects and brings others back; new
    // objects replace the ended ones; the list order is shuffled a little.
    if (frame % 25 == 10) {
      for (int k = 0; k < 5; k++)
        if (WorldObject* o = random_active()) {
          o->system = 3;
          obj_park(o, 1e6, 0, 0);
          away.push_back(o);
          parked++;
        }
    }
    if (frame % 25 == 20) {
      for (WorldObject* o : away) {
        o->system = g_current_system;
        obj_unpark(o, 1e6, 0, 0);
        unparked++;
      }
      away.clear();
    }
    if (frame % 10 == 5) {
      if (WorldObject* o = random_active()) obj_move_to_front(o);
      if (WorldObject* o = random_active()) obj_move_to_tail(o);
    }
    while (active_list().size() + away.size() < 300 && spawned < 2000) spawn(spawned++);

    ASSERT_EQ(check_invariants(), "") << "frame " << frame;
  }
  // The run went through every road it was meant to.
  EXPECT_GT(spawned, 400);
  EXPECT_GT(destroyed_now, 10);
  EXPECT_GT(parked, 50);
  EXPECT_EQ(parked, unparked);
  EXPECT_GT(g_collision_hooks, 20);
  EXPECT_GT(g_handled, 1000);
}

}  // namespace
