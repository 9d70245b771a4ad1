// The tracked-object list (see tracked.h).
#include "world/tracked.h"

#include <cstdlib>

#include "app/app.h"
#include "gfx/random.h"
#include "script/hooks.h"
#include "script/triggers.h"
#include "world/hooks.h"
#include "world/obj.h"

TrackedObject* g_tracked_objects;
TrackedObject* g_tracked_cursor;

namespace {

// Callers read the body and the controller straight after this test, so both must be present as
// well as the in-use flag.
bool live(const WorldObject* o) { return o && (o->flags & OBJ_IN_USE) && o->body && o->controller; }

bool near_player(const WorldObject* o) {
  if (!live(o) || !live(g_player_craft)) return false;
  const Vec3d& a = o->body->position;
  const Vec3d& b = g_player_craft->body->position;
  const Vec3d d{a.x - b.x, a.y - b.y, a.z - b.z};
  return vec3d_length(&d) < TRACKED_RANGE;
}

// The cursor is set before the script runs, so if the script untracks this object, tracked_remove
// can still clear it.
void run_event(TrackedObject* node) {
  g_tracked_cursor = node;
  ScrEventRecord event{(uint32_t)node->mask, node->object, node->mask_bits};
  scr_run_event_script(&event);
}

}  // namespace

void tracked_clear() {
  for (TrackedObject* n = g_tracked_objects; n;) {
    TrackedObject* next = n->next;
    free(n);
    n = next;
  }
  g_tracked_objects = nullptr;
  g_tracked_cursor = nullptr;
}

TrackedObject* tracked_add(WorldObject* obj, int32_t mask) {
  if (!obj) return nullptr;
  TrackedObject* n = static_cast<TrackedObject*>(calloc(1, sizeof(TrackedObject)));
  if (!n) return nullptr;
  n->mask = mask;
  n->object = obj;
  n->system = obj->system;
  // Only the low six bits are counted, though mask keeps the whole value: 0x45 masks to 0x05 and
  // gives 2.
  n->mask_bits = __builtin_popcount((uint32_t)mask & ((1u << TRACKED_MASK_BITS) - 1));
  TrackedObject** link = &g_tracked_objects;
  while (*link) link = &(*link)->next;
  *link = n;
  obj->flags |= OBJ_TRACKED;
  return n;
}

// Every node of the object goes: an object a script tracked twice must leave no node that
// points at it once it has ended.
void tracked_remove(WorldObject* obj) {
  // After an unlink the link stays put, because it already points at the following node; two
  // adjacent nodes of one object both go.
  for (TrackedObject** link = &g_tracked_objects; *link;) {
    TrackedObject* n = *link;
    if (n->object != obj) {
      link = &n->next;
      continue;
    }
    *link = n->next;
    if (g_tracked_cursor == n) g_tracked_cursor = nullptr;
    free(n);
  }
  if (obj) obj->flags &= ~(uint16_t)OBJ_TRACKED;
}

void tracked_tick() {
  if (g_counted_objects >= g_event_limit) return;
  // A longer frame accepts more remainders, which keeps the rate tied to play time: 25 ticks pass
  // about 1 frame in 100.
  if (!(sw_rand() % TRACKED_MEAN_TICKS <= g_frame_ticks)) return;
  if (!g_tracked_objects) return;
  // From the node after the cursor round to the cursor's own, the first near the player.
  TrackedObject* start = g_tracked_cursor ? g_tracked_cursor : g_tracked_objects;
  TrackedObject* n = start;
  // With nodes A, B, C and the cursor on B, the order is C, A, B; a lone node wraps round to
  // itself.
  do {
    n = n->next ? n->next : g_tracked_objects;
    if (near_player(n->object)) {
      run_event(n);
      // The script may have freed n, so the walk must not go on from it.
      return;
    }
  } while (n != start);
}

WorldObject* tracked_pick_random(WorldObject* obj, WorldObject* exclude) {
  WorldObject* c = g_world_hooks.find_nearest_by_faction
                       ? g_world_hooks.find_nearest_by_faction(ROLE_JUMP_POINT, 0, exclude, 0.0f)
                       : nullptr;
  if (c && c != exclude && sw_rand() % 10 <= 1) return c;
  // Side 0 is always accepted, and it is the only side when obj is not live.
  const uint32_t sides = (live(obj) ? obj->controller->role_bits & (ROLE_SIDES & ~ROLE_SIDE_0) : 0) | ROLE_SIDE_0;
  auto counts = [&](const TrackedObject* n) {
    return n->object != exclude && live(n->object) && (n->object->controller->role_bits & sides);
  };
  int32_t count = 0;
  for (const TrackedObject* n = g_tracked_objects; n; n = n->next) count += counts(n);
  if (count > 0) {
    int32_t k = sw_rand() % count;
    // k drops only on nodes that count: with k = 1 the first match is passed over and the second
    // returned.
    for (const TrackedObject* n = g_tracked_objects; n; n = n->next)
      if (counts(n) && k-- == 0) return n->object;
  }
  return c ? c : exclude;
}
