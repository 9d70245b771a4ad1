// Event hooks: scripts attach hooks to an object's body; when a game event of the hook's
// key happens to the object (a hit arrived, damage, coupling, release, a collision), each
// matching hook, in the order they were added, calls a C function or plays a movie. The
// C functions scripts may choose are the five of g_hook_callbacks, picked by index.
#pragma once

#include <cstdint>

struct WorldObject;

typedef void (*EventHookFn)(WorldObject* obj, void* payload);

// The keys; scripts may register keys 0..EVT_KEY_MAX.
enum EventKey : int32_t {
  EVT_HIT_RECEIVED = 0,  // payload: the HitInfo
  EVT_DAMAGED = 1,       // payload: as the damage code passes it
  EVT_COUPLED = 5,       // payload: the partner
  EVT_RELEASED = 6,      // payload: the partner
  EVT_COLLISION = 7,     // payload: the other object; fired on both
};
constexpr int32_t EVT_KEY_MAX = 11;

enum EventHookFlags : uint32_t {
  HOOK_IN_USE = 0x1,
  HOOK_DIRECT = 0x2,    // target was given directly (a movie record)
  HOOK_FUNCTION = 0x4,  // target is a C function
  HOOK_MUTABLE = 0x8,   // skipped while g_hook_mute is set
};

struct EventHook {
  EventHook* next;  // next hook of the same body
  int32_t key;      // EventKey
  uint32_t flags;   // EventHookFlags
  // The C function, or the movie record: a record whose second pointer-wide word is the
  // movie's name (a script symbol's value).
  union {
    EventHookFn fn;
    const void* record;
  } target;
};

constexpr int32_t HOOK_POOL_SIZE = 30;
constexpr int16_t HOOK_CALLBACK_COUNT = 5;

// The predefined functions, in the order scripts number them.
enum HookCallbackIndex : int16_t {
  HOOK_CB_SPAWN_HIT_EFFECT = 0,
  HOOK_CB_EMIT_FAST_OBJECT = 1,
  HOOK_CB_EMIT_FAST_OBJECT_LONG = 2,
  HOOK_CB_DOCK_PLAYER = 3,
  HOOK_CB_CYCLE_MODE = 4,
};
extern const EventHookFn g_hook_callbacks[HOOK_CALLBACK_COUNT];

extern WorldObject* g_fast_object;  // the object last made by the fast-object hooks
extern uint8_t g_undock_locked;     // the dock hook coupled the player craft
extern uint8_t g_hook_mute;         // mutable movie hooks are skipped while set
// The predefined hooks' design values.
constexpr float HOOK_DOCK_ALIGNED = 0.9f;   // forward axes this parallel couple
constexpr float HOOK_DOCK_OPPOSED = -0.9f;  // or this opposed
constexpr int32_t HOOK_FAST_OBJECT_TICKS = 550;
extern const char* const k_hook_fast_object_material;

EventHook* event_hook_pool_slot(int32_t index);
void event_hook_pool_reset();

// Appends a hook to the body's list: with HOOK_DIRECT p is the target itself; otherwise
// p points at the int16_t index of a predefined function. False (nothing added) when the
// object has no body, the pool is full, or the index is outside g_hook_callbacks.
bool obj_add_event_hook(WorldObject* obj, int32_t key, uint32_t flags, const void* p);
// Runs every hook of the key in list order; returns how many matched.
int16_t obj_fire_event(WorldObject* obj, int32_t key, void* payload);
// The controller's colour mode one step on (9, 10, 12) or back, given to the particles of
// the emitter on the root's first child part.
void obj_cycle_mode(WorldObject* obj, bool forward);

void obj_hook_spawn_hit_effect(WorldObject* obj, void* hit);
void obj_hook_emit_fast_object(WorldObject* obj, void* payload);
void obj_hook_emit_fast_object_long(WorldObject* obj, void* payload);
void obj_hook_dock_player(WorldObject* obj, void* other);
void obj_hook_cycle_mode(WorldObject* obj, void* payload);
