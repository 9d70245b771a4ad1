// Object creation for the mission scripts (see flow/spawn.h).
#include "flow/spawn.h"

#include "ai/goals.h"
#include "ai/pilot.h"
#include "cockpit/player.h"
#include "combat/contact_fn.h"
#include "combat/fire.h"
#include "combat/hooks.h"
#include "combat/launcher.h"
#include "gfx/random.h"
#include "math/mat4.h"
#include "scene/cam.h"
#include "scene/roamers.h"
#include "scene/scene.h"
#include "script/hooks.h"
#include "script/interp.h"
#include "script/scr.h"
#include "flow/screens.h"
#include "flow/switches.h"
#include "world/hooks.h"
#include "world/coll.h"
#include "world/flight.h"
#include "world/handler.h"
#include "world/movers.h"
#include "world/orbit.h"
#include "world/part.h"

// Base for relative script coordinates. scr_to_world_coords checks its in-use flag before reading
// it, because the pointer can outlast the object it names.
WorldObject* g_scr_reference_object;
WorldObject* g_scr_planet;
WorldObject* g_scr_last_follower;
int16_t g_planet_slots_mode;

// Indexed by goal slot: craft_setup gives entry 0 to goal 0 and entry 1 to goal 1, so the order
// must follow the goals set there.
const char* const k_craft_goal_names[2] = {"survive", "default"};

namespace {
// The side bits of the controller's side/role word that give the pilot's side: those of
// sides 1 to 6 (side 0's is not looked at; none of them, or more than one, gives side 0).
constexpr uint32_t PILOT_SIDE_BITS = ROLE_SIDES & ~ROLE_SIDE_0;
constexpr uint32_t CRAFT_OBJECT_FLAGS = OBJ_SCRIPTED | OBJ_NOTICED;  // 0x202
constexpr uint32_t CRAFT_ROLE_BITS = ROLE_CRAFT | 0x2;               // the craft bit and bit 1 (0x6)
constexpr int8_t PROJECTILE_PRIORITY = 40;                           // the controller's type code
constexpr int32_t PROJECTILE_BURN_TIME = 5000;
constexpr float CRIPPLED_ROLL = 120.0f, CRIPPLED_PITCH = 40.0f;

// The flight model of the armed set-up.
constexpr float ARMED_MAIN_THRUST = 7000.0f, ARMED_MANOEUVRE = 500.0f, ARMED_DRIVE_GROWTH = 2500.0f;
constexpr float ARMED_DRIVE_TOP = 1000000.0f, ARMED_TURN_RATE = 30.0f, ARMED_SPEED = 12000.0f;
constexpr int16_t ARMED_PILOT_STATE = 3;
struct ArmedSide {
  // One row of weapons and hull values for the armed set-up, picked by the pilot's side. A side
  // without a row gets no launchers and keeps its pilot's armour and hull values.
  int16_t side;
  int32_t armour, max_hull;
  int32_t payloads[3];  // the weapons of the two guns and the missile rack
};
constexpr ArmedSide k_armed_sides[2] = {{1, 60, 1200, {1, 1, 2}}, {2, 50, 800, {3, 3, 4}}};
// The mounts sit beside the nose, within the hull: a shot leaves its mount along the aim
// taken from the craft's centre, so a mount far out to the side (6,300 units, twelve
// radii of a fighter) sent every shot past a target ahead, and fights stalled.
constexpr float ARMED_GUN_X = 300.0f, ARMED_GUN_Z = 500.0f;
constexpr int16_t ARMED_DIR_RIGHT = 0x41, ARMED_DIR_LEFT = 0x45;

// Elements 12 to 14 of a matrix hold the translation; the placement code below relies on the same
// layout.
Vec3 translation(const Mat4& m) { return Vec3{m.m[12], m.m[13], m.m[14]}; }

// Registered with the script system by spawn_register_hooks. Clearing the pointers keeps a later
// script from working relative to objects of an earlier run.
void reset_state() {
  g_scr_reference_object = nullptr;
  g_scr_planet = nullptr;
  g_scr_last_follower = nullptr;
  g_planet_slots_mode = 0;
}
}  // namespace

// ---- Creation ---------------------------------------------------------------------------------

WorldObject* scr_spawn_object(Model* model, ObjFn think, ObjFn move) {
  // Gives a null result when no object could be created, so callers must check it. The object is
  // linked into the world but not placed; its position is the caller's to set.
  PartNode* root = nullptr;
  WorldObject* obj = obj_create_with_body(move, &root);
  if (!obj) return nullptr;
  obj_link(obj, 0);
  // An existing mailbox is kept, but the handler is set in either case by the next line.
  if (!obj->mailbox) obj_enable_messages(obj, obj_message_handler);
  obj->message_fn = obj_message_handler;
  obj_set_think(obj, think);
  obj_set_controller_fns(obj, obj_sync_node, obj_update_parts);
  obj->body->mass = SPAWN_MASS;
  obj->controller->contact_fn = contact_bounce;
  root->model = model;
  root->lod_models[0] = model;
  root->flags |= PART_VISIBLE;
  // A null model is allowed: the root part then simply gets no render data.
  if (model) part_attach_render(root, model, 0);
  // The radii are worked out only after the model is on the root part, since
  // scr_separate_from_others later depends on the body's radius.
  coll_fill_radii(root);
  coll_update_tree(obj);
  coll_update_radius(obj);
  return obj;
}

// Makes an object with no move procedure and no model that follows another one; camera_spawn_setup
// ties it to the followed object.
WorldObject* scr_spawn_follower(WorldObject* followed, ObjFn think) {
  PartNode* root = nullptr;
  WorldObject* obj = obj_create_with_body(nullptr, &root);
  if (!obj) return nullptr;
  obj_link(obj, OBJ_TAIL);
  obj_set_think(obj, think);
  obj_set_controller_fns(obj, obj_sync_node, obj_update_parts);
  camera_spawn_setup(obj, followed);
  // Written after camera_spawn_setup, so these distances are the ones that stand whatever that
  // call leaves in the slots.
  obj->controller->slot[7] = SPAWN_FOLLOWER_DISTANCE;
  obj->controller->slot[8] = SPAWN_FOLLOWER_MIN_DISTANCE;
  root->model = nullptr;
  root->flags |= PART_VISIBLE;
  root->flags &= ~(uint32_t)PART_COLLIDABLE;
  obj->flags |= OBJ_THINK_LATE | OBJ_KEEP;
  return obj;
}

// ---- Placement --------------------------------------------------------------------------------

void scr_to_world_coords(float* x, float* y, float* z) {
  // Absolute coordinates are turned into the shifted world by taking the origin shift off: with a
  // shift of 1000, an x of 1500 becomes 500.
  if (g_scr_absolute) {
    *x -= g_origin_shift.x;
    *y -= g_origin_shift.y;
    *z -= g_origin_shift.z;
    return;
  }
  // Relative coordinates get only the reference's translation, not its rotation, so offsets run
  // along the world axes. With no live reference they stay unchanged. The body's matrix is
  // preferred; the controller's render matrix serves objects without a body.
  const WorldObject* ref = g_scr_reference_object;
  if (!ref || !(ref->flags & OBJ_IN_USE)) return;
  const Mat4* m = ref->body ? &ref->body->matrix : ref->controller ? &ref->controller->render_matrix : nullptr;
  if (!m) return;
  *x += m->m[12];
  *y += m->m[13];
  *z += m->m[14];
}

// The position is held twice, as doubles in the body and as floats in its matrix, and both must
// change together. Velocity and the scene node are left as they are.
void obj_set_position(WorldObject* obj, double x, double y, double z) {
  if (!obj || !obj->body) return;
  Body* b = obj->body;
  b->position = Vec3d{x, y, z};
  b->matrix.m[12] = (float)x;
  b->matrix.m[13] = (float)y;
  b->matrix.m[14] = (float)z;
}

// Pushes the object out of the way of every piloted object that is too near. The matrix is updated
// inside the loop, so each later object is tested against the place reached so far.
void scr_separate_from_others(WorldObject* obj) {
  if (!obj || !obj->body) return;
  Body* b = obj->body;
  for (WorldObject* o = g_world_objects.next; o && o != &g_world_objects; o = o->next) {
    if (o == obj || !o->body || !o->body->pilot) continue;
    Vec3 d = translation(b->matrix);
    const Vec3 p = translation(o->body->matrix);
    d.x -= p.x;
    d.y -= p.y;
    d.z -= p.z;
    // Both radii count towards the least distance. The push is the whole of r, not just the
    // overlap: with r = 100 and a distance of 30, the object ends up 130 away from that neighbour.
    const float r = (o->body->radius + b->radius) * SPAWN_SEPARATION_FACTOR;
    const float length = vec3_normalize(&d);
    if (!(length < r)) continue;
    // Two objects at one point have no line between them: the push goes along +y.
    if (!(length > 0.0f)) d = Vec3{0.0f, 1.0f, 0.0f};
    b->matrix.m[12] += d.x * r;
    b->matrix.m[13] += d.y * r;
    b->matrix.m[14] += d.z * r;
    // The double position is taken again from the matrix so that the two copies agree after the
    // push.
    b->position = Vec3d{b->matrix.m[12], b->matrix.m[13], b->matrix.m[14]};
  }
}

void scr_settle(WorldObject* obj) {
  if (!obj || !obj->body) return;
  // Separation comes first because it moves the object; an orbit captured before it would belong
  // to the old place.
  scr_separate_from_others(obj);
  scr_bind_orbit(obj);
}

void scr_bind_orbit(WorldObject* obj) {
  if (!obj || !obj->body) return;
  orbit_capture(obj);
  orbit_velocity_if_bound(obj);
  obj_sync_node(obj);
}

// ---- Craft set-ups ----------------------------------------------------------------------------

int16_t craft_side_of_bits(uint32_t role_bits) {
  // The whole masked word is compared with a single side's bit, so the bits of sides 1 and 2
  // together match neither and give 0.
  const uint32_t bits = role_bits & PILOT_SIDE_BITS;
  for (int16_t side = 1; side <= 6; side++)
    if (bits == ROLE_SIDE_0 << side) return side;
  return 0;
}

void craft_side_from_flags(WorldObject* obj) {
  AiPilot* p = obj_pilot(obj);
  if (p && obj->controller) p->side = craft_side_of_bits(obj->controller->role_bits);
}

// The common base of most set-ups. It needs a pilot and a controller and otherwise does nothing.
// The side bits must already be in the role word, because the pilot's side is derived from them at
// the end.
void craft_setup(WorldObject* obj, const char* name) {
  AiPilot* p = obj_pilot(obj);
  if (!p || !obj->controller) return;
  ai_goals_init(p);
  p->goals[0].name = k_craft_goal_names[0];
  ai_goal_set_condition(p, 0, 0, 0, 0, 100, ai_score_health_threshold, 79, 0);
  ai_goal_set_behaviour(p, 0, CRAFT_GOAL_SURVIVE_BEHAVIOUR, 0, 0, 0);
  p->goals[1].name = k_craft_goal_names[1];
  ai_goal_set_condition(p, 1, 0, 0, 0, 1, ai_score_constant, 80, 0);
  ai_goal_set_behaviour(p, 1, CRAFT_GOAL_DEFAULT_BEHAVIOUR, 0, 0, 0);
  // Starts on the default goal, whose score is constant; the survive goal in slot 0 is scored by
  // health.
  ai_goal_select(obj, 1);
  p->armour = CRAFT_ARMOUR;
  p->max_hull = CRAFT_MAX_HULL;
  p->sensor_noise = SensorNoise{CRAFT_SENSOR_RANGE, CRAFT_SENSOR_STEP};
  p->name = name;
  obj->flags |= CRAFT_OBJECT_FLAGS;
  obj->controller->role_bits |= CRAFT_ROLE_BITS;
  obj->controller->contact_fn = contact_bounce;
  craft_side_from_flags(obj);
}

const char* const k_wreck_craft_name = "Wreck";

// Turns a wreck into a piloted craft. An existing pilot is reused, and one is taken from the pool
// only when the body has none; if the pool gives none, the wreck stays without one.
void wreck_pilot_setup(WorldObject* wreck) {
  Body* b = wreck ? wreck->body : nullptr;
  if (!b) return;
  if (!b->pilot) b->pilot = pool_new_pilot();
  AiPilot* p = b->pilot;
  if (!p) return;
  // The flight model lives inside the pilot, so the body's pointer is good only as long as that
  // pilot is.
  b->flight_model = &p->flight_model;
  p->pilot_class = 4;
  p->group = 0;
  p->state = 3;
  // Must follow the pilot's attachment above, as craft_setup does nothing for an object without
  // one.
  craft_setup(wreck, k_wreck_craft_name);
  p->name = k_wreck_craft_name;
  p->second_text = k_wreck_craft_name;
  flight_model_init(b->flight_model, 10, 10, 0, 0, 0, 0, 0, 200000);
}

void wreck_view_enter(WorldObject*) {
  g_inside_view = 0;
  g_star_history_reset = 255;
  if (g_opt_director)
    camera_enter_director_view();
  else
    screen_switch(g_flight_screen_names[FLIGHT_STATE_FULL]);
  g_full_depth_clear = 255;
}

void craft_setup_plain_a(WorldObject* obj, const char* name) { craft_setup(obj, name); }
void craft_setup_plain_b(WorldObject* obj, const char* name) { craft_setup(obj, name); }
void craft_setup_plain_c(WorldObject* obj, const char* name) { craft_setup(obj, name); }
void craft_setup_plain_d(WorldObject* obj, const char* name) { craft_setup(obj, name); }

// The roll, pitch and role bit are added on top of the common set-up, and only when the object has
// a pilot.
void craft_setup_crippled(WorldObject* obj, const char* name) {
  craft_setup(obj, name);
  if (!obj_pilot(obj)) return;
  // The restoring of the axes is the AI's; until then the craft drifts with its deflections.
  obj->roll = CRIPPLED_ROLL;
  obj->pitch = CRIPPLED_PITCH;
  obj->controller->role_bits |= ROLE_CRIPPLED;
}

void craft_setup_projectile(WorldObject* obj, const char* name) {
  craft_setup(obj, name);
  if (!obj_pilot(obj)) return;
  // These lines override what craft_setup has just written, so they must come after it.
  obj->controller->contact_fn = projectile_on_hit;
  obj->controller->priority = PROJECTILE_PRIORITY;
  obj->body->burn_time = PROJECTILE_BURN_TIME;
  // Swaps the craft bit for the missile bit; the other bit craft_setup adds, 0x2, stays set, as do
  // the side bits.
  obj->controller->role_bits = (obj->controller->role_bits & ~ROLE_CRAFT) | ROLE_MISSILE;
}

void craft_setup_tail(WorldObject* obj, const char* name) {
  craft_setup(obj, name);
  if (!obj_pilot(obj)) return;
  // The craft bit set by craft_setup is taken off again here, so this too has to run after it.
  obj->controller->role_bits = (obj->controller->role_bits & ~ROLE_CRAFT) | ROLE_UNCOUNTED;
  obj_move_to_tail(obj);
}

// Does not go through craft_setup: the goals are initialised but none is given a condition or
// behaviour. Returns the head of the body's launcher list, which is null for a craft of another
// side that had no launchers before.
Launcher* craft_setup_armed(WorldObject* obj, const char* name) {
  if (!obj || !obj->body || !obj->controller) return nullptr;
  Body* b = obj->body;
  // A craft that has a pilot already (the craft commands give one before the class
  // set-up) keeps it, with its class and group: a second one would be lost to the pool.
  AiPilot* p = b->pilot;
  if (!p) {
    p = pool_new_pilot();
    if (!p) return nullptr;
    b->pilot = p;
    p->pilot_class = 0;
  }
  p->damaged_bits = 0;
  b->flight_model = &p->flight_model;
  flight_model_init(&p->flight_model, ARMED_MAIN_THRUST, ARMED_MANOEUVRE, ARMED_DRIVE_GROWTH, ARMED_DRIVE_TOP,
                    ARMED_TURN_RATE, ARMED_TURN_RATE, ARMED_TURN_RATE, ARMED_SPEED);
  // A copy of the fresh values, so it has to be taken after flight_model_init.
  p->nominal_flight_model = p->flight_model;
  ai_goals_init(p);
  p->sensor_noise = SensorNoise{CRAFT_SENSOR_RANGE, CRAFT_SENSOR_STEP};
  p->name = name;
  p->state = ARMED_PILOT_STATE;
  obj->flags |= CRAFT_OBJECT_FLAGS;
  obj->controller->role_bits |= CRAFT_ROLE_BITS;
  obj->controller->contact_fn = contact_bounce;
  b->target = nullptr;
  // Read from the role word, not from the pilot, whose side is written only when a row matches.
  // Side 2, for example, gets armour 50, hull 800, two guns with payload 3 and a rack with payload
  // 4.
  const int16_t side = craft_side_of_bits(obj->controller->role_bits);
  for (const ArmedSide& s : k_armed_sides) {
    if (s.side != side) continue;
    p->side = s.side;
    p->armour = s.armour;
    p->max_hull = s.max_hull;
    b->health = 100;
    launcher_add_gun(obj, ARMED_GUN_X, 0.0f, ARMED_GUN_Z, s.payloads[0], ARMED_DIR_RIGHT);
    launcher_add_gun(obj, -ARMED_GUN_X, 0.0f, -ARMED_GUN_Z, s.payloads[1], ARMED_DIR_LEFT);
    launcher_add_missile_rack(obj, ARMED_GUN_X, 0.0f, ARMED_GUN_Z, s.payloads[2], ARMED_DIR_LEFT);
  }
  // Selected only after the mounts are added, so that the selection is the head of the finished
  // list.
  b->selected_launcher = b->launchers;
  return b->launchers;
}

namespace {
// Drops the returned launcher so that the armed set-up fits the function type of the class table.
void setup_armed(WorldObject* obj, const char* name) { craft_setup_armed(obj, name); }
}  // namespace

// Classes 0 to 3 are the fighters (with a flight model and, for sides 1 and 2, weapons),
// 4 to 7 the plain craft whose flight models the scripts give, then the special kinds.
const CraftClassSetup k_craft_class_setups[CRAFT_CLASSES] = {
    {setup_armed, "fighter"},
    {setup_armed, "interceptor"},
    {setup_armed, "bomber"},
    {setup_armed, "scout"},
    {craft_setup_plain_a, "freighter"},
    {craft_setup_plain_b, "tanker"},
    {craft_setup_plain_c, "shuttle"},
    {craft_setup_plain_d, "liner"},
    {craft_setup, "cruiser"},
    {craft_setup, "carrier"},
    {craft_setup, "station"},
    {craft_setup, "drone"},
    {craft_setup_crippled, "derelict"},
    {craft_setup_projectile, "torpedo"},
    {craft_setup_tail, "buoy"},
    {craft_setup, "gunship"},
    {craft_setup, "patrol"},
    {craft_setup, "transport"},
    {craft_setup, "pirate"},
};

// The class is the index into the table: 13 runs craft_setup_projectile with the name "torpedo". A
// number outside the table leaves the object untouched.
void craft_setup_class(WorldObject* obj, int32_t craft_class) {
  if (craft_class < 0 || craft_class >= CRAFT_CLASSES) return;
  const CraftClassSetup& s = k_craft_class_setups[craft_class];
  if (s.setup) s.setup(obj, s.argument);
}

// Turns the object to face the one in its home slot by rebuilding the three axis rows of its
// matrix; the translation is kept. Every early return leaves the old orientation in place.
void view_aim_basis(WorldObject* obj) {
  if (!obj || !obj->body || !obj->controller) return;
  WorldObject* followed = ctrl_slot_object(obj->controller, SLOT_HOME);
  if (!followed || !(followed->flags & OBJ_IN_USE) || !followed->body) return;
  Mat4& m = obj->body->matrix;
  Vec3 d{followed->body->matrix.m[12] - m.m[12], followed->body->matrix.m[13] - m.m[13],
         followed->body->matrix.m[14] - m.m[14]};
  // Two objects at one point give no direction to look along.
  if (!(vec3_normalize(&d) > 0.0f)) return;
  const Vec3 down{0.0f, -1.0f, 0.0f};
  Vec3 x, y;
  vec3_cross(&d, &down, &x);
  // Looking straight up or down makes the cross product with the down vector zero, so no sideways
  // axis can be found.
  if (!(vec3_normalize(&x) > 0.0f)) return;
  // Needs no normalising, since d and x are unit vectors at right angles.
  vec3_cross(&d, &x, &y);
  m.m[0] = x.x, m.m[1] = x.y, m.m[2] = x.z;
  m.m[4] = y.x, m.m[5] = y.y, m.m[6] = y.z;
  m.m[8] = d.x, m.m[9] = d.y, m.m[10] = d.z;
}

// Must run before the combat and world code uses these hooks, and before a script reset is
// expected to clear the state above.
void spawn_register_hooks() {
  g_combat_hooks.craft_setup = craft_setup;
  g_world_hooks.wreck_pilot_setup = wreck_pilot_setup;
  g_world_hooks.wreck_view_enter = wreck_view_enter;
  scr_register_reset(reset_state);
}

// Both fields fill the same box. The second is returned when it exists, otherwise the first, so
// the result is null only when neither could be made.
WorldObject* level_create_dust_fields() {
  const Vec3 centre = {0.0f, 0.0f, DUST_CENTRE_Z}, half = {DUST_HALF_SIZE, DUST_HALF_SIZE, DUST_HALF_SIZE};
  WorldObject* first = fx_field_create(1, centre, half, 1.0f, 50, 10);
  WorldObject* second = fx_field_create(0, centre, half, -5.0f, 250, 10);
  return second ? second : first;
}
