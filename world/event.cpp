// Event hooks: the hook pool, adding and firing hooks, and the predefined hook functions.
#include "world/event.h"

#include "app/app.h"
#include "app/pool.h"
#include "audio/sound.h"
#include "script/hooks.h"
#include "world/handler.h"
#include "world/hooks.h"
#include "world/movers.h"
#include "world/obj.h"
#include "world/part.h"
#include "world/weapons.h"

// Keeps a fixed pool of event hooks, chains them to bodies and runs them when an event fires.
// obj_add_event_hook resolves a script's index to a function through g_hook_callbacks, or stores a
// movie record, and appends the hook to the body's list; obj_fire_event later walks that list and
// calls the function or starts the movie. The predefined functions act through the optional
// callbacks in g_world_hooks, most of which are tested before the call. They leave results in
// globals such as g_fast_object and g_undock_locked.
WorldObject* g_fast_object;
uint8_t g_undock_locked;
uint8_t g_hook_mute;
const char* const k_hook_fast_object_material = "fast_surface";

// Scripts pass positions in this table, so the order must stay in step with HookCallbackIndex;
// swapping two entries would redirect existing scripts.
const EventHookFn g_hook_callbacks[HOOK_CALLBACK_COUNT] = {
    obj_hook_spawn_hit_effect, obj_hook_emit_fast_object, obj_hook_emit_fast_object_long,
    obj_hook_dock_player,      obj_hook_cycle_mode,
};

namespace {

RecordPool<EventHook, HOOK_POOL_SIZE> s_hooks;

bool hook_in_use(const EventHook* h) { return (h->flags & HOOK_IN_USE) != 0; }
// Assigns the flags instead of adding to them, so nothing from the slot's former use survives. Key
// and target are filled in by obj_add_event_hook.
void hook_init(EventHook* h) { h->flags = HOOK_IN_USE; }

constexpr int16_t SND_FAST_OBJECT = 38;
constexpr uint8_t FAST_OBJECT_CLEAR_COLOUR = 175;

}  // namespace

// Slot 0 also serves the world digest as the base address of the hook pool.
EventHook* event_hook_pool_slot(int32_t i) { return i >= 0 && i < HOOK_POOL_SIZE ? &s_hooks.slots[i] : nullptr; }
void event_hook_pool_reset() { pool_reset(&s_hooks); }

bool obj_add_event_hook(WorldObject* obj, int32_t key, uint32_t flags, const void* p) {
  if (!obj || !obj->body) return false;
  EventHookFn fn = nullptr;
  if (!(flags & HOOK_DIRECT)) {
    // The index comes from a script: one outside the table would be a wild call later.
    int16_t index = p ? *static_cast<const int16_t*>(p) : -1;
    // The index is checked before a slot is taken, so a refused hook uses up nothing. A null p
    // counts as index -1.
    if (index < 0 || index >= HOOK_CALLBACK_COUNT) return false;
    fn = g_hook_callbacks[index];
  }
  EventHook* h = pool_take(&s_hooks, hook_in_use, hook_init);
  if (!h) return false;
  // Adding the flags keeps HOOK_IN_USE from hook_init. HOOK_FUNCTION is not set here: a caller
  // passing an index must include it, or obj_fire_event will read the target as a movie record.
  h->flags |= flags;
  h->key = key;
  if (flags & HOOK_DIRECT)
    h->target.record = p;
  else
    h->target.fn = fn;
  // Walking the address of each link makes the empty list an ordinary case: link then still points
  // at the body's own head pointer.
  EventHook** link = &obj->body->hooks;
  while (*link) link = &(*link)->next;
  *link = h;
  return true;
}

int16_t obj_fire_event(WorldObject* obj, int32_t key, void* payload) {
  if (!obj || !obj->body) return 0;
  int16_t n = 0;
  for (EventHook* h = obj->body->hooks; h;) {
    EventHook* next = h->next;  // a hook function may end the object
    if (h->key == key) {
      // Counts matches, not effects: a muted movie hook or one with a null target is included.
      n++;
      if (h->flags & HOOK_FUNCTION) {
        if (h->target.fn) h->target.fn(obj, payload);
      } else if (!((h->flags & HOOK_MUTABLE) && g_hook_mute)) {
        const char* name = h->target.record
                               ? reinterpret_cast<const char*>(static_cast<const intptr_t*>(h->target.record)[1])
                               : nullptr;
        bool started = name && g_world_hooks.movie_play && g_world_hooks.movie_play(name);
        // A movie that does not start, for want of a name or a player callback, also sets the mode
        // back to 0.
        g_movie_mode = started ? 255 : 0;
      }
    }
    h = next;
  }
  return n;
}

void obj_cycle_mode(WorldObject* obj, bool forward) {
  ObjectController* c = obj ? obj->controller : nullptr;
  if (!c) return;
  // Forward runs 9, 10, 12, 9 and back runs 9, 12, 10, 9. A value outside the cycle enters it at 9
  // going forward and at 10 going back.
  intptr_t m = c->slot[SLOT_COLOUR_MODE];
  if (forward)
    m = m == 9 ? 10 : m == 10 ? 12 : 9;
  else
    m = m == 9 ? 12 : m == 10 ? 9 : 10;
  c->slot[SLOT_COLOUR_MODE] = m;
  PartNode* first = c->root ? c->root->child : nullptr;
  if (first && first->emitter && g_world_hooks.emitter_set_colour)
    g_world_hooks.emitter_set_colour(first->emitter, (int16_t)m, 64);
}

void obj_hook_spawn_hit_effect(WorldObject* obj, void* hit) {
  if (g_world_hooks.spawn_hit_effect) g_world_hooks.spawn_hit_effect(obj, hit);
}

namespace {

// The fast object made for obj, or null when none could be made.
WorldObject* emit_fast_object(WorldObject* obj) {
  // Controller and body of obj are both needed: the new object copies its matrices from them.
  if (!obj || !obj->body || !obj->controller) return nullptr;
  obj->controller->hit_fn = g_world_hooks.hit_destroy_self;
  snd_play_id(SND_FAST_OBJECT, 0, 0, 0, 0);
  if (g_world_hooks.set_clear_colour) g_world_hooks.set_clear_colour(FAST_OBJECT_CLEAR_COLOUR);
  // Cleared first, so without the sun_models callback the root simply gets null models.
  Model* sun[4] = {};
  if (g_world_hooks.sun_models) g_world_hooks.sun_models(sun);

  WorldObject* f = obj_create_with_body(beh_projectile);
  if (!f) return nullptr;
  obj_link(f, 0);
  // The mailbox must exist before the MSG_DESTROY below, which the object addresses to itself.
  if (!f->mailbox) obj_enable_messages(f, obj_message_handler);
  obj_set_think(f, nullptr);
  obj_set_controller_fns(f, obj_sync_node, g_world_hooks.obj_update_parts);
  if (PartNode* root = part_new_root(f)) {
    root->flags = PART_IN_USE | PART_VISIBLE | PART_COLLIDABLE | PART_SPHERE_HIT_B;
    root->model = sun[0];
    for (int i = 0; i < 3; i++) root->lod_models[i] = sun[i + 1];
    if (g_world_hooks.part_attach_render) g_world_hooks.part_attach_render(root, root->model, 0);
  }
  if (obj->controller->root) obj->controller->root->radius = 100000.0f;
  if (g_world_hooks.surface_noise_setup) g_world_hooks.surface_noise_setup(f, 0, 255, k_hook_fast_object_material);

  Body* b = f->body;
  ObjectController* c = f->controller;
  b->mass = 1850.0f;
  b->matrix = obj->body->matrix;
  c->render_matrix = obj->controller->render_matrix;
  c->contact_fn = g_world_hooks.contact_impact_100;
  msg_post(f->mailbox, f->mailbox, HOOK_FAST_OBJECT_TICKS, MSG_DESTROY, 0, nullptr);
  b->radius = 30.0f;
  b->health = 2000000000;
  b->countdown = (int16_t)HOOK_FAST_OBJECT_TICKS;
  c->slot[SLOT_LIFE] = 120000;
  // Taken from the translation elements of the matrix, so this must come after the matrix has been
  // copied from obj.
  c->position = Vec3d{b->matrix.m[12], b->matrix.m[13], b->matrix.m[14]};
  g_fast_object = f;
  return f;
}

}  // namespace

void obj_hook_emit_fast_object(WorldObject* obj, void*) { emit_fast_object(obj); }

void obj_hook_emit_fast_object_long(WorldObject* obj, void*) {
  // Only SLOT_LIFE differs from the short variant, 1800000 against 120000; the message and the
  // countdown keep their 550.
  if (WorldObject* f = emit_fast_object(obj)) f->controller->slot[SLOT_LIFE] = 1800000;
}

void obj_hook_dock_player(WorldObject* obj, void* other) {
  WorldObject* player = static_cast<WorldObject*>(other);
  // The payload's type depends on the event key. Comparing it with g_player_craft before reading
  // its body means that a payload of another kind is never dereferenced.
  if (!obj || !player || player != g_player_craft || !obj->body || !player->body) return;
  const float* a = obj->body->matrix.m;
  const float* b = player->body->matrix.m;
  // Elements 8 to 10 are the forward axis. For unit axes, 0.9 allows about 26 degrees off
  // parallel, nose to tail or nose to nose; a dot of 0.5 returns without coupling.
  float dot = a[8] * b[8] + a[9] * b[9] + a[10] * b[10];
  if (dot < HOOK_DOCK_ALIGNED && dot > HOOK_DOCK_OPPOSED) return;
  if (g_world_hooks.dock_couple_first_points) g_world_hooks.dock_couple_first_points(obj, player);
  g_undock_locked = 255;
}

void obj_hook_cycle_mode(WorldObject* obj, void*) { obj_cycle_mode(obj, true); }
