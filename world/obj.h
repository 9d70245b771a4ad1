// World objects: every thing in the simulated world (a craft, a projectile, a planet, a
// debris piece, a camera, a HUD anchor) is a WorldObject with a Body (physical state), an
// ObjectController (render and interaction state) and a tree of PartNodes (world/part.h).
// The three records come from fixed pools of 400. Live objects are on the active list,
// a circular list with a sentinel made of an ordinary section followed by a tail section
// (tail objects are never collided with each other); objects that belong to another star
// system wait on the parked list, out of every pass.
//
// "A number or a pointer": a field that holds either a count or a reference to another
// record (the controller's kind-specific slots, message payloads, script cell and symbol
// values, behaviour and goal arguments, tag values) is pointer-wide (intptr_t), and every
// buffer that holds such values is sized with sizeof, never with a fixed byte count. A
// number read from such a field is the intptr_t converted; a pointer is stored with
// reinterpret_cast and read back the same way.
//
// Layers: the world sits above the script core, the resource table, the 3D library and
// the frame; the game's life cycle and the script commands that act on objects sit above
// it (flow/). The world calls the modules above it (the 3D scene, AI and combat, the
// cockpit, the flow module's dialogue and records) only through g_world_hooks
// (world/hooks.h), which those modules fill at start-up.
#pragma once

#include <cstdint>

#include "math/mat4.h"
#include "math/vec.h"
#include "world/msg.h"
#include "world/roles.h"

struct WorldObject;
struct Body;
struct ObjectController;
struct PartNode;      // world/part.h
struct EventHook;     // world/event.h
struct AiPilot;       // the AI's pilot record
struct FlightModel;   // the flight model's parameters
struct Launcher;      // combat: a weapon or emitter mount
struct ShipSystem;    // the player craft's ship systems
struct SoundSlot;     // audio/sound.h
struct ScriptSymbol;  // script/sym.h
struct HitInfo;       // the impact payload of the hit and collision messages

typedef void (*ObjFn)(WorldObject* obj);
// Collision response: *handled is set when the response has dealt with the pair.
typedef void (*ObjContactFn)(WorldObject* obj, PartNode* part, WorldObject* other, PartNode* other_part,
                             int16_t* handled, Vec3* point);
typedef void (*ObjHitFn)(WorldObject* obj, const HitInfo* hit);

// WorldObject flags.
enum ObjFlags : uint16_t {
  OBJ_IN_USE = 0x1,
  OBJ_SCRIPTED = 0x2,    // made by a script, the tow set-up or system population
  OBJ_RESPAWN = 0x4,     // a piloted object of the player's system respawns instead of ending
  OBJ_THINK_LATE = 0x8,  // thinks in the late pass, after movement
  OBJ_PARKED = 0x10,     // parked by a system change
  OBJ_KEEP = 0x20,       // kept across star-system changes
  OBJ_MARK_A = 0x40,     // per-frame marks, cleared by the collision pass
  OBJ_MARK_B = 0x80,
  OBJ_MARK_C = 0x100,
  OBJ_NOTICED = 0x200,    // proximity-noticed: others record their nearest such object
  OBJ_NEAR_BODY = 0x400,  // near a celestial body
  OBJ_ROAMER = 0x800,     // ending it in the player's system spawns a replacement
  OBJ_TAIL = 0x1000,      // lives in the tail section of the active list
  OBJ_COUNTED = 0x2000,   // counted in the mission's counted-object total
  OBJ_TRACKED = 0x4000,   // on the tracked-object list
};

// Body flags.
enum BodyFlags : uint32_t {
  BODY_IN_USE = 0x1,
  BODY_DRIVE = 0x2,         // drive engaged
  BODY_AUTOPILOT = 0x4,     // flown by the autopilot
  BODY_KEEP_ENGINE = 0x20,  // keeps the engine level as computed
  BODY_NO_RETARGET = 0x40,  // ignores MSG_SET_TARGET
  BODY_SHAKEN = 0x100,
  BODY_STEERED = 0x2000,  // steered this frame
  BODY_NO_DAMAGE = 0x4000,
  // Fired at its target; on a leader, its wing takes the target as designated.
  BODY_FIRED_AT_TARGET = 0x10000,
  BODY_STUNNED = 0x20000,  // controls stunned
  // A behaviour sets the thrust itself; under the autopilot the player's controls also act.
  BODY_DIRECT_THRUST = 0x40000,
  BODY_REPLACE = 0x80000,  // re-placed at a free spot on the next movement pass
  BODY_RIDES = 0x100000,   // rides on its carrier
  BODY_BLAST = 0x200000,   // deals blast damage
  BODY_HIGHLIGHT = 0x400000,
  BODY_NO_IMPACT = 0x800000,  // with BODY_HIGHLIGHT: no collision impacts, no velocity exchange
  BODY_JUMPING = 0x1000000,
  // Braking to a stop, out of the AI's hands, until MSG_ENABLE_ATTACH_POINT_CLEAR: a blast's
  // stun or a jump out (crews absorb no hits meanwhile).
  BODY_BRAKING = 0x2000000,
};

// ObjectController flags.
enum CtrlFlags : uint16_t {
  CTRL_IN_USE = 0x1,
  CTRL_MARK = 0x2,     // per-frame mark, cleared by the collision pass
  CTRL_RESPAWN = 0x4,  // respawn allowed
  CTRL_HIDDEN = 0x10,  // hidden from the sensors by a script
  CTRL_STUCK = 0x20,   // a part sticks into the object
};

// The controller's side and role bits are world/roles.h.

// The controller's kind-specific slots that have a name (the others are numbered by the
// object kind that uses them). A slot holds a number or a pointer (see the top).
enum CtrlSlot : int8_t {
  SLOT_SHOOTER = 3,        // the object that launched a projectile; debris spin about y
  SLOT_SPAWN_POINTS = 4,   // the emitter whose particles are spawn points; debris spin about x
  SLOT_SPAWN_CURRENT = 5,  // the spawn point in use
  SLOT_COLOUR_MODE = 5,    // the colour mode of the event hooks
  SLOT_HIT_BITS = 6,       // ship-subsystem bits of the last hull test
  SLOT_LAUNCHER = 7,
  SLOT_LIFE = 8,
  SLOT_HOME = 9,           // the object handed to the respawn and roamer code
  SLOT_STATS_SERIAL = 10,  // serial of the object's statistics entry
};
constexpr int CTRL_SLOTS = 11;

struct WorldObject {
  WorldObject* next;  // active or parked list (circular, with a sentinel)
  WorldObject* prev;
  Body* body;               // every object on the active list has one
  ScriptSymbol* back_link;  // the symbol that names the object; its value is cleared on destroy
  ObjectController* controller;
  float pitch, yaw, roll;    // control deflections, -100..100
  float demanded_angles[3];  // pitch, yaw and roll still to turn, degrees
  MailboxKey mailbox;        // 0 until messaging is enabled
  ObjFn move_fn;             // the movement pass
  ObjFn think_fn;            // a think pass
  ObjFn message_fn;          // the message pass
  uint16_t flags;            // ObjFlags
  int16_t system;            // star-system number; g_current_system when taken
};

struct Body {
  AiPilot* pilot;  // or null
  Mat4 matrix;     // orientation; the translation is the single-precision position
  WorldObject* target;
  WorldObject* second_target;  // or leader
  FlightModel* flight_model;
  int16_t launcher_count;
  Launcher* launchers;
  Launcher* selected_launcher;
  float mass;
  Vec3d position;  // world position, kept near the origin
  Vec3 velocity;
  Vec3 local_velocity;  // velocity in the body's own axes
  float speed;
  float thrust[3];  // per axis; the third is the main engine
  float set_speed;
  float altitude;
  WorldObject* orbit_body;
  Vec3 direction;
  int32_t move_time;       // game time of the last movement step
  float angular_rates[3];  // pitch, yaw, roll, degrees per second
  float radius;            // bounding radius of the whole object
  uint32_t flags;          // BodyFlags
  int16_t speed_mode;      // 0 free flight, 1 cruise with orbit matching, 2 cruise
  int32_t burn_time;       // ticks
  float engine_level;
  int32_t health;            // 100 when taken
  int16_t countdown;         // ticks, lowered while positive
  int16_t countdown_reload;  // what a due periodic timer starts again from (scripts set both)
  int16_t system_count;
  ShipSystem* systems;
  EventHook* hooks;  // event-hook list
  Mat4 prev_matrix;  // matrix at the start of the movement pass
};

struct ObjectController {
  Vec3d position;  // copy of the body position for rendering
  Mat4 render_matrix;
  PartNode* root;      // root of the part tree
  ObjFn update_fn;     // controller update, as a rule obj_sync_node
  ObjFn transform_fn;  // places the parts for rendering
  ObjContactFn contact_fn;
  ObjHitFn hit_fn;     // null: the default hit reaction
  int8_t priority;     // of two colliding objects the higher one's contact_fn runs first
  Vec3 velocity;       // copy of the body velocity
  WorldObject* owner;  // an object and its owner are never collided
  WorldObject* target;
  int32_t target_aux;  // cleared with target
  WorldObject* nearest;
  WorldObject* linked;
  float nearest_ratio;  // 0 overlapping; CTRL_NO_NEAREST when none
  uint16_t flags;       // CtrlFlags
  uint32_t role_bits;
  SoundSlot* sound;
  int16_t burn_hold;          // pilot_turn_and_burn: frames left before it may change mode
  uint8_t burn_mode;          // pilot_turn_and_burn: 0 turning the nose, 1 burning
  intptr_t slot[CTRL_SLOTS];  // kind-specific numbers or pointers
};

constexpr float CTRL_NO_NEAREST = 2000000.0f;
constexpr int32_t OBJ_POOL_SIZE = 400;
constexpr int32_t BODY_POOL_SIZE = 400;
constexpr int32_t CTRL_POOL_SIZE = 400;

// A slot read as an object, and an object stored into a slot.
inline WorldObject* ctrl_slot_object(const ObjectController* c, int slot) {
  return reinterpret_cast<WorldObject*>(c->slot[slot]);
}
inline void ctrl_set_slot_object(ObjectController* c, int slot, WorldObject* obj) {
  c->slot[slot] = reinterpret_cast<intptr_t>(obj);
}

// ---- Pools ----------------------------------------------------------------------------------
// The records come from here and nowhere else; a record is free again once its in-use
// bit is clear. The pools are reached by index for the invariant checks of the tests.
WorldObject* pool_new_object();           // flags OBJ_IN_USE, system g_current_system; null when full
Body* pool_new_body();                    // flags BODY_IN_USE, health 100; null when full
ObjectController* pool_new_controller();  // flags CTRL_IN_USE; null when full
WorldObject* obj_pool_slot(int32_t index);
Body* body_pool_slot(int32_t index);
ObjectController* ctrl_pool_slot(int32_t index);

// ---- Lists and globals ----------------------------------------------------------------------
extern WorldObject g_world_objects;       // sentinel of the active list
extern WorldObject* g_world_tail_marker;  // first object of the tail section, or the sentinel
extern WorldObject g_parked_objects;      // sentinel of the parked list
extern WorldObject* g_controlled_object;  // the object the player controls and views from
// g_player_craft, g_remote_object and g_current_system are shared with the script core and
// defined there (script/hooks.h).
extern int32_t g_counted_objects;  // the mission's counted-object total
extern uint8_t g_player_lost;      // the player craft was destroyed this level
// The speed below which the wreck of the player craft is given the minimum speed along
// its forward axis, and the names the wreck is set up with.
constexpr float OBJ_WRECK_MIN_SPEED = 50.0f;
extern const char* const k_obj_wreck_model_symbol;

// ---- Life cycle -----------------------------------------------------------------------------
// Empties both lists, clears the player craft, the controlled object and the references
// the other modules keep to objects (through the hooks), and the dialogue lists.
void world_init_lists();
// Seeds random_bits32 from the game time, frees every slot of every pool in the fixed
// order, and clears the previous frame's key table and the collision box sets.
void pools_reset();
// Between levels: pools_reset, world_init_lists, msg_reset, the HUD symbols, the view's
// object references.
void world_reset();

// ---- Objects --------------------------------------------------------------------------------
// An object and its controller, not linked, with no body, mailbox or functions. Null when
// either pool is full (the object's slot is given back).
WorldObject* obj_create();
void obj_set_controller_fns(WorldObject* obj, ObjFn update_fn, ObjFn transform_fn);
void obj_set_think(WorldObject* obj, ObjFn think_fn);
// Attaches a new body (identity matrix, move time now, no launchers) moved by move_fn;
// false when the body pool is full.
bool obj_attach_body(WorldObject* obj, ObjFn move_fn);
// obj_create and obj_attach_body, and with root_out a root part (stored there): an
// unlinked object, or null when a pool is full, with every record taken for it given back.
WorldObject* obj_create_with_body(ObjFn move_fn, PartNode** root_out = nullptr);
// Stores the handler and gives the object a new mailbox.
void obj_enable_messages(WorldObject* obj, ObjFn message_fn);

// True when the object is on the active list (walks it).
bool obj_is_active(const WorldObject* obj);
// Links an object that is not on the active list yet: ORs flags in, then appends it to
// the tail section (OBJ_TAIL) or to the end of the ordinary section. Returns obj.
WorldObject* obj_link(WorldObject* obj, uint16_t flags);
// An ordinary object moves into the tail section: right after the tail marker, or as the
// new marker when the tail section is empty.
void obj_move_to_tail(WorldObject* obj);
// An ordinary object moves to the head of the list; tail objects stay.
void obj_move_to_front(WorldObject* obj);
// An active object goes to the end of its section of the active list (after the last
// object before the tail section, or the very end for a tail object); nothing when it is
// last there already or not active.
void world_move_to_end(WorldObject* obj);
// Moves an active object to the end of the parked list: its position loses the offset
// (the matrix stays) and its render nodes are released.
void obj_park(WorldObject* obj, double dx, double dy, double dz);
// Brings a parked object back: the offset is added to its position, which becomes the
// matrix translation; its render nodes are made again and it is linked with its flags.
void obj_unpark(WorldObject* obj, double dx, double dy, double dz);
// Ends an object (see obj.cpp for the order). Returns the object when it was destroyed;
// null when it was kept (respawned), not on the active list, or a free slot.
WorldObject* obj_destroy(WorldObject* obj);
// |a - b| of the matrix translations; the difference into out when given.
float obj_distance(const WorldObject* a, const WorldObject* b, Vec3* out);
// The player craft's wreck: a tumbling object at the destroyed craft that becomes the
// player craft and the controlled object.
WorldObject* obj_spawn_wreck(WorldObject* destroyed);
// Prepares the 3D view of the object, when there is one and its slot is in use.
struct Widget;
void view3d_prepare_object(WorldObject* obj, Widget* view);

// The timed messages of world objects: the same message to every piloted object on the
// active list except the sender's own, and the postponement of an object's messages.
void msg_broadcast(MailboxKey sender, int32_t delay, int16_t type, int32_t size, const void* payload);
int32_t msg_postpone(const WorldObject* obj, int32_t delay, int16_t type);
