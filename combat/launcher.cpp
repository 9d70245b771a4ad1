// Launchers: the pool, the lists, the setters, the presets, the shared models and the
// spawn callbacks (see launcher.h).
#include "combat/launcher.h"

#include <cstring>

#include "ai/behave.h"
#include "ai/dock.h"
#include "ai/goals.h"
#include "ai/pilot.h"
#include "app/dbg.h"
#include "combat/contact_fn.h"
#include "combat/fire.h"
#include "combat/hooks.h"
#include "combat/tuning.h"
#include "r3d/scene/r3d_module.h"
#include "scene/lwo.h"
#include "scene/particle.h"
#include "script/hooks.h"
#include "world/flight.h"
#include "world/movers.h"
#include "world/part.h"
#include "world/weapons.h"

// Builds the weapons and launch bays that craft carry, and gives what they launch its first
// behaviour. A preset passes a constant row to gun or rack, which takes a slot from the fixed pool
// through launcher_attach, appends it to the craft's list and fills it with the setters. Rack
// presets first load a shared model, so the 3D library must be up by then, and store its address
// beside a spawn callback. A callback expects a launched object that already has a body and a
// controller, and replaces its think, move or contact functions. Pool, models and default system
// are shared by all craft.
Launcher* g_last_launcher;
// launcher_attach points each new launcher here. The status function in combat/hooks.cpp compares
// system pointers, so a launcher follows another ship system's damage only once its system field
// has been changed to that one.
ShipSystem g_weapon_system = [] {
  ShipSystem s{};
  s.output = 1.0f;
  s.health = 1.0f;
  return s;
}();
Model* g_missile_model;
Model* g_guided_model;
Model* g_craft_model;
Model* g_drone_model;
Model* g_shot_model;
const char* const k_missile_model_name = "models\\missile.lwo";
// Same file as the missile model, but held in its own pointer, so the two are loaded separately.
const char* const k_guided_model_name = "models\\missile.lwo";
const char* const k_craft_model_name = "models\\fighter.lwo";
const char* const k_drone_model_name = "models\\enemy.lwo";
const char* const k_shot_model_name = "models\\shot.lwo";

namespace {

Launcher s_pool[LAUNCHER_POOL_SIZE];
// Moves to just past the slot handed out last, so a freed slot is not normally reused at once.
int32_t s_cursor;  // where the search for a free slot starts
// Set before the single load attempt; launcher_models_forget clears it to allow another.
bool s_shot_model_tried;

// The craft-type names and second texts of the launched craft.
constexpr const char* k_fighter_type = "bay fighter";
constexpr const char* k_fighter_text = "Bay fighter";
constexpr const char* k_drone_type = "tug drone";
constexpr const char* k_drone_text = "Tug drone";
constexpr const char* k_remote_missile_type = "remote missile";
constexpr const char* k_remote_missile_text = "Remote missile";
constexpr const char* k_probe_type = "remote probe";
constexpr const char* k_probe_text = "Remote probe";
// Names for goal slots 0 and 1 of the tug drone's pilot, in that order.
constexpr const char* k_drone_goal_names[2] = {"couple", "hold"};
constexpr int32_t GLOWING_GUN_PAYLOAD = 1;  // the fixed resource of the glowing gun
constexpr float GLOWING_GUN_RADIUS = 9000.0f;
constexpr int32_t DRONE_LIFETIME_CHECK = 450;

// Without the 3D library (before the scene's set-up) there are no models to load.
void load_into(Model** model, const char* name) {
  // A failed load leaves the pointer null, so the next preset that wants the model tries the file
  // again.
  if (*model || !g_r3d_mod3d_begun) return;
  *model = lwo_load_model(name, nullptr, nullptr);
}

// The GUN_PRESET lists fill this by position, so moving a field shifts the meaning of every row.
// Reload comes before speed here, while RackRow has speed before reload.
struct GunRow {
  int32_t damage, blast;
  float refire, reload, speed;
  intptr_t look;
  uint32_t flags;
  int16_t life;
};

Launcher* gun(WorldObject* obj, float x, float y, float z, int32_t payload, int16_t direction, const GunRow& r) {
  Launcher* l = launcher_attach(obj);
  if (!l) return nullptr;
  launcher_set_damage(l, 0, r.damage, r.blast, 0, LAUNCHER_DAMAGE_CLASS);
  launcher_set_timing(l, r.refire, r.reload, r.speed, r.life);
  // Setting the mount also zeroes the cooldown and drops the target, so a new gun starts ready to
  // fire and aimed at nothing.
  launcher_set_mount(l, Vec3{x, y, z}, direction, nullptr, LAUNCHER_ARC);
  l->payload = payload;
  l->cooldown = 0.0f;
  l->wear = 0;
  l->look = r.look;
  l->flags |= r.flags;
  l->kind = LAUNCH_GUN;
  l->spawn_fn = nullptr;
  return l;
}

// Filled by position from the RACK_PRESET lists. Damage and blast stand last with defaults, so a
// row may leave them out: the torpedo gives 800000 and 160, the other racks get 180 and 65.
struct RackRow {
  int16_t kind;
  float refire, speed, reload;
  int16_t shots, clip, spare;
  float main, side, yaw, pitch, roll;
  int16_t life;
  uint32_t flags;
  Model** model;
  void (*load)();
  LaunchSpawnFn spawn;
  int32_t damage = 180, blast = 65;
};

Launcher* rack(WorldObject* obj, float x, float y, float z, int32_t payload, int16_t direction, const RackRow& r) {
  // Must come before look is read below, because the launcher keeps a copy of the model pointer as
  // it is at this moment. If the model is still null, look stays 0 for this launcher even when a
  // later preset loads it.
  if (r.load) r.load();
  Launcher* l = launcher_attach(obj);
  if (!l) return nullptr;
  launcher_set_damage(l, 0, r.damage, r.blast, 0, LAUNCHER_DAMAGE_CLASS);
  launcher_set_homing(l, r.refire, r.speed, r.reload, r.shots, r.clip, r.spare, r.main, r.side, r.yaw, r.pitch, r.roll,
                      r.life);
  launcher_set_mount(l, Vec3{x, y, z}, direction, nullptr, LAUNCHER_ARC);
  l->payload = payload;
  l->cooldown = 0.0f;
  l->wear = 0;
  l->look = reinterpret_cast<intptr_t>(r.model ? *r.model : nullptr);
  l->flags |= r.flags;
  l->kind = r.kind;
  l->spawn_fn = r.spawn;
  return l;
}

// Role bits of a launched craft: no projectile, a craft.
void make_craft_roles(WorldObject* launched) {
  // Only these two bits change; side bits and the rest stay. beh_proximity_react looks for
  // ROLE_CRAFT when it decides whether a neighbour sets it off.
  launched->controller->role_bits = (launched->controller->role_bits & ~ROLE_PROJECTILE) | ROLE_CRAFT;
}

// Returns null when no pilot is free and leaves the body's pilot as it was, so callers test the
// result before they write to it. Goals and plan are reset here, before a callback fills in its
// own.
AiPilot* give_pilot(WorldObject* launched) {
  AiPilot* p = pool_new_pilot();
  if (!p) return nullptr;
  launched->body->pilot = p;
  ai_goals_init(p);
  ai_plan_reset(p);
  return p;
}

void take_remote(WorldObject* launched) {
  // The hook gets the player's craft as the one being left and the launched object as the one to
  // steer. g_player_craft is read again afterwards, so the thrust is zeroed on whichever craft it
  // names by then.
  if (g_combat_hooks.remote_take) g_combat_hooks.remote_take(g_player_craft, launched);
  if (g_player_craft && g_player_craft->body)
    g_player_craft->body->thrust[0] = g_player_craft->body->thrust[1] = g_player_craft->body->thrust[2] = 0.0f;
  if (g_combat_hooks.view_refresh) g_combat_hooks.view_refresh();
}

}  // namespace

// ---- Pool and lists -------------------------------------------------------------------------

Launcher* pool_new_launcher() {
  for (int32_t n = 0; n < LAUNCHER_POOL_SIZE; n++) {
    // The search wraps round the pool once. With the cursor at 238, slot 238 busy and 239 free,
    // the second step returns slot 239 and the cursor becomes (239 + 1) % 240 = 0.
    Launcher* l = &s_pool[(s_cursor + n) % LAUNCHER_POOL_SIZE];
    if (l->flags & LAUNCHER_IN_USE) continue;
    s_cursor = (int32_t)(l - s_pool + 1) % LAUNCHER_POOL_SIZE;
    *l = Launcher{};
    // Has to follow the zero-fill, which wipes the flags too.
    l->flags = LAUNCHER_IN_USE;
    return l;
  }
  dbg_break();
  return nullptr;
}

// Gives the slot whether or not it is in use; an index outside 0..239 gives null.
Launcher* launcher_pool_slot(int32_t index) {
  return index >= 0 && index < LAUNCHER_POOL_SIZE ? &s_pool[index] : nullptr;
}

void launcher_pool_reset() {
  // Only the in-use bit is cleared. The old contents stay until pool_new_launcher zeroes the slot,
  // so pointers to launchers must not be kept across a reset.
  for (Launcher& l : s_pool) l.flags &= ~(uint32_t)LAUNCHER_IN_USE;
  s_cursor = 0;
  g_last_launcher = nullptr;
}

int32_t launcher_pool_in_use() {
  int32_t n = 0;
  for (const Launcher& l : s_pool) n += (l.flags & LAUNCHER_IN_USE) ? 1 : 0;
  return n;
}

Launcher* launcher_last(Launcher* list) {
  if (!list) return nullptr;
  // The guard ends the walk after 240 steps, the most launchers that can exist, so a list linked
  // into a loop cannot hang the game.
  int32_t guard = LAUNCHER_POOL_SIZE;
  while (list->next && guard-- > 0) list = list->next;
  return list;
}

Launcher* launcher_attach(WorldObject* obj) {
  // Checked before a slot is taken, so a call without a body uses up nothing from the pool.
  if (!obj || !obj->body) return nullptr;
  Launcher* l = pool_new_launcher();
  if (!l) return nullptr;
  Body* b = obj->body;
  if (!b->launchers) {
    b->launchers = l;
  } else {
    // Appending at the tail keeps the list in the order of attachment, so the first preset called
    // for a craft becomes the head.
    Launcher* last = launcher_last(b->launchers);
    last->next = l;
    l->prev = last;
  }
  l->spawn_fn = nullptr;
  l->system = &g_weapon_system;
  g_last_launcher = l;
  // Roles live on the controller, so an object that has none yet gets its launcher but is not
  // marked armed.
  if (obj->controller) obj->controller->role_bits |= ROLE_ARMED;
  return l;
}

void launchers_release(WorldObject* obj) {
  if (!obj || !obj->body) return;
  int32_t guard = LAUNCHER_POOL_SIZE;
  // The slots can be handed out again at once, and pool_new_launcher then wipes their links. The
  // body still points at its old head, so the list must not be walked after a release.
  for (Launcher* l = obj->body->launchers; l && guard-- > 0; l = l->next) l->flags &= ~(uint32_t)LAUNCHER_IN_USE;
}

// ---- Setters --------------------------------------------------------------------------------

void launcher_set_damage(Launcher* l, int32_t param, int32_t damage, int32_t blast, int32_t param_f,
                         int32_t damage_class) {
  l->param = param;
  l->damage = damage;
  l->blast_damage = blast;
  // The caller passes a whole number, which is stored as a float.
  l->param_f = (float)param_f;
  l->damage_class = damage_class;
}

// Takes reload before speed, the reverse of launcher_set_homing. All three are floats, so a
// swapped pair compiles without a word.
void launcher_set_timing(Launcher* l, float refire, float reload, float speed, int16_t life) {
  l->refire = refire;
  l->reload = reload;
  l->speed = speed;
  l->life = life;
}

void launcher_set_homing(Launcher* l, float refire, float speed, float reload, int16_t clip_shots, int16_t clip_size,
                         int16_t spare_clips, float main_thrust, float side_thrust, float yaw_rate, float pitch_rate,
                         float roll_rate, int16_t life) {
  l->refire = refire;
  l->speed = speed;
  l->reload = reload;
  l->clip_shots = clip_shots;
  l->clip_size = clip_size;
  l->spare_clips = spare_clips;
  l->guided_main_thrust = main_thrust;
  l->guided_side_thrust = side_thrust;
  l->guided_yaw_rate = yaw_rate;
  l->guided_pitch_rate = pitch_rate;
  l->guided_roll_rate = roll_rate;
  l->life = life;
}

void launcher_set_mount(Launcher* l, Vec3 offset, int16_t direction, const Mat4* aim_ref, float arc) {
  l->mount_offset = offset;
  l->direction = direction;
  l->aim_ref = aim_ref;
  l->arc = arc;
  // Mounting again makes a launcher fire-ready and forgets its target, so a caller that wants
  // either kept must set it after this call.
  l->cooldown = 0.0f;
  l->target = nullptr;
}

// ---- Presets --------------------------------------------------------------------------------

#define GUN_PRESET(name, ...)                                                                       \
  Launcher* name(WorldObject* obj, float x, float y, float z, int32_t payload, int16_t direction) { \
    static constexpr GunRow row{__VA_ARGS__};                                                       \
    return gun(obj, x, y, z, payload, direction, row);                                              \
  }
// Reading the first row: damage 150, blast 55, refire 100, reload 200000, speed 600000, look 0,
// flags 0x30, life 400. Flags 0x30 is LAUNCHER_GUN (0x20) plus LAUNCHER_READY (0x10); the cannon's
// 0x5030 adds LAUNCHER_CANNON (0x4000) and LAUNCHER_TRAIL (0x1000).
GUN_PRESET(launcher_add_gun, 150, 55, 100, 200000, 600000, 0, 0x30, 400)
GUN_PRESET(launcher_add_gun_heavy, 270, 110, 125, 250000, 600000, 1, 0x30, 400)
GUN_PRESET(launcher_add_cannon, 6470, 160, 125, 2750000, 900000, 5, 0x5030, 400)
GUN_PRESET(launcher_add_gun_slow, 315, 110, 1000, 250000, 900000, 1, 0x30, 400)
GUN_PRESET(launcher_add_light_gun, 30, 25, 250, 300000, 600000, 0, 0x30, 400)
GUN_PRESET(launcher_add_gun_rapid, 180, 55, 50, 500000, 450000, 3, 0x30, 400)
GUN_PRESET(launcher_add_gun_long, 180, 55, 50, 500000, 750000, 2, 0x30, 800)
#undef GUN_PRESET

Launcher* launcher_add_gun_glowing(WorldObject* obj, float x, float y, float z, int32_t, int16_t direction) {
  // The emitters below use the body's matrix before launcher_add_gun makes its own check, so the
  // test is needed here as well.
  if (!obj || !obj->body) return nullptr;
  if (PartNode* p = fx_emitter_create(obj, &obj->body->matrix, EMIT_KIND_STREAK, EMIT_SIMULATED | EMIT_BEAM, 100, 250,
                                      240, 13500.0f, 70, 15.0f))
    fx_ramp_two(p->emitter, 0, 140, 255, 140, 255, 255);
  fx_emitter_create(obj, &obj->body->matrix, EMIT_KIND_PLAIN, EMIT_ORBIT, 100, 49, 240, 13500.0f, 70, 15.0f);
  // The payload argument is unnamed and ignored; this gun always carries the fixed one.
  Launcher* l = launcher_add_gun(obj, x, y, z, GLOWING_GUN_PAYLOAD, direction);
  // Replaces the radius of the whole carrier, not of the gun, so a radius set earlier is lost.
  obj->body->radius = GLOWING_GUN_RADIUS;
  return l;
}

#define RACK_PRESET(name, ...)                                                                      \
  Launcher* name(WorldObject* obj, float x, float y, float z, int32_t payload, int16_t direction) { \
    static const RackRow row{__VA_ARGS__};                                                          \
    return rack(obj, x, y, z, payload, direction, row);                                             \
  }
// The first row reads refire 300, speed 20000, reload 400, then 4 shots in a clip of 4 with 3
// spare clips. Flags 0x8D0 is LAUNCHER_HEAVY (0x800), LAUNCHER_GUIDED (0x80), LAUNCHER_RACK (0x40)
// and LAUNCHER_READY (0x10). The tug bay's 0x108D0 adds LAUNCHER_NEEDS_TARGET; the torpedo's 0x850
// leaves out LAUNCHER_GUIDED and has no spawn callback.
RACK_PRESET(launcher_add_missile_rack, LAUNCH_MISSILE, 300, 20000, 400, 4, 4, 3, 24000, 10, 0, 120, 800, 2000, 0x8D0,
            &g_missile_model, launcher_load_missile_model, launch_cb_missile_trail)
RACK_PRESET(launcher_add_blast_missile, LAUNCH_MISSILE, 300, 20000, 400, 1, 2, 4, 24000, 10, 0, 120, 800, 2000, 0x8D0,
            &g_missile_model, launcher_load_missile_model, launch_cb_contact_blast)
RACK_PRESET(launcher_add_guided_missile, LAUNCH_GUIDED, 100, 4000, 600, 3, 3, 1, 24000, 10, 0, 800, 800, 6000, 0x1C8D0,
            &g_guided_model, launcher_load_guided_model, launch_cb_guided)
RACK_PRESET(launcher_add_fighter_bay, LAUNCH_CRAFT, 100, 15000, 600, 2, 2, 1, 12000, 12000, 120, 120, 120, 0, 0x8D0,
            &g_craft_model, launcher_load_craft_model, launch_cb_fighter)
RACK_PRESET(launcher_add_remote_missile, LAUNCH_CRAFT, 100, 75000, 600, 2, 2, 1, 24000, 24000, 120, 120, 120, 0, 0x8D0,
            &g_craft_model, launcher_load_craft_model, launch_cb_remote_missile)
RACK_PRESET(launcher_add_remote_probe, LAUNCH_CRAFT, 100, 75000, 600, 2, 2, 1, 24000, 24000, 120, 120, 120, 0, 0x8D0,
            &g_missile_model, launcher_load_missile_model, launch_cb_remote_probe)
RACK_PRESET(launcher_add_tug_bay, LAUNCH_CRAFT, 100, 15000, 600, 3, 3, 1, 12000, 12000, 120, 120, 120, 0, 0x108D0,
            &g_drone_model, launcher_load_drone_model, launch_cb_tug_drone)
RACK_PRESET(launcher_add_torpedo, LAUNCH_TORPEDO, 100, 17000, 600, 1, 4, 4, 12000, 12000, 120, 120, 120, 2000, 0x850,
            &g_missile_model, launcher_load_missile_model, nullptr, 800000, 160)
#undef RACK_PRESET

// The decoy pod arms its owner's point defence; it needs a piloted owner.
Launcher* launcher_add_rocket_pod(WorldObject* obj, float x, float y, float z, int32_t payload, int16_t direction) {
  static const RackRow row{LAUNCH_MISSILE,
                           100,
                           25000,
                           900,
                           2,
                           2,
                           3,
                           12000,
                           12000,
                           120,
                           120,
                           120,
                           2000,
                           0xC8D0,
                           &g_missile_model,
                           launcher_load_missile_model,
                           launch_cb_rocket};
  Launcher* l = rack(obj, x, y, z, payload, direction, row);
  // A launcher here means obj and its body exist, so only the pilot needs a test. The flag is set
  // once, now: a pilot given to the craft later does not get it.
  if (l && obj->body->pilot) obj->body->pilot->flags |= PILOT_ROCKET_POD;
  return l;
}

// ---- Shared models --------------------------------------------------------------------------

void launcher_load_missile_model() { load_into(&g_missile_model, k_missile_model_name); }
void launcher_load_guided_model() { load_into(&g_guided_model, k_guided_model_name); }
void launcher_load_craft_model() { load_into(&g_craft_model, k_craft_model_name); }
void launcher_load_drone_model() { load_into(&g_drone_model, k_drone_model_name); }
void launcher_load_shot_model() {
  // The library check comes before the attempt is recorded, so a call made too early does not use
  // up the one try.
  if (g_shot_model || s_shot_model_tried || !g_r3d_mod3d_begun) return;
  s_shot_model_tried = true;
  g_shot_model = lwo_load_model(k_shot_model_name, nullptr, nullptr);
}
void launcher_models_forget() {
  // Only drops the pointers and frees nothing, since the models went with the 3D library.
  g_missile_model = g_guided_model = g_craft_model = g_drone_model = g_shot_model = nullptr;
  s_shot_model_tried = false;
}

// ---- Spawn callbacks ------------------------------------------------------------------------

void launch_cb_missile_trail(Launcher*, WorldObject* launched) { fx_attach_flames(launched, 10); }

void launch_cb_contact_blast(Launcher*, WorldObject* launched) { launched->controller->contact_fn = contact_blast; }

void launch_cb_guided(Launcher*, WorldObject* launched) {
  launched->think_fn = beh_guided_missile;
  Body* b = launched->body;
  b->burn_time = 200;
  b->flags |= BODY_DRIVE;
  // Written through the body's pointer, so it relies on the launched object having a flight model
  // of its own, which LAUNCHER_GUIDED in the row asks for.
  if (b->flight_model) {
    b->flight_model->drive_growth = 210.0f;
    b->flight_model->drive_top_speed = 3.2e10f;
  }
  fx_attach_flames_small(launched);
}

void launch_cb_rocket(Launcher*, WorldObject* launched) {
  Body* b = launched->body;
  ObjectController* c = launched->controller;
  b->burn_time = 200;
  b->flags |= BODY_DRIVE;
  // With no think function the decoy does not steer; beh_burn_out as its move function is all that
  // drives it.
  launched->think_fn = nullptr;
  launched->move_fn = beh_burn_out;
  const Vec3 centre{0, 0, 0};
  fx_attach_glow_point(launched, &centre, 1.3f, 4, 20, 5, 0);
  c->hit_fn = contact_debris_burst;
  c->contact_fn = contact_decoy;
  c->priority = 95;
  if (PartNode* p = fx_emitter_create(launched, nullptr, EMIT_KIND_STREAK, EMIT_TRAIL | EMIT_SIMULATED | EMIT_TIMED,
                                      2000, 200, 250, 11000.0f, 120, 360.0f))
    fx_ramp_two(p->emitter, 150, 150, 0, 0, 0, 255);
  if (c->root) c->root->flags |= PART_SPHERE_HIT_B;
  // Comes last, when the decoy is fully set up, and names the shooter from its controller slot as
  // the craft whose missiles are to be lured.
  decoy_lure_missiles(launched, ctrl_slot_object(c, SLOT_SHOOTER));
}

void launch_cb_fighter(Launcher*, WorldObject* launched) {
  launched->think_fn = g_combat_hooks.beh_player_ship;
  make_craft_roles(launched);
  launched->controller->contact_fn = contact_bounce;
  // Comes before the craft set-up and the docking point, because attach points hang on the pilot.
  AiPilot* p = give_pilot(launched);
  if (g_combat_hooks.craft_setup) g_combat_hooks.craft_setup(launched, k_fighter_type);
  if (p) p->second_text = k_fighter_text;
  dock_add_point(launched, ATTACH_ENABLED, 255, 0.0f, 0.0f, 0, 0.0f, 0.0f, 58.0f, 50);
}

namespace {
float gap(const WorldObject* a, const WorldObject* b) {
  // Subtracts in double and narrows only the result, so two objects close together but far from
  // the origin keep an exact gap. Both need a body, and the length is an approximation.
  const Vec3d d{a->body->position.x - b->body->position.x, a->body->position.y - b->body->position.y,
                a->body->position.z - b->body->position.z};
  return (float)vec3d_approx_length(&d);
}
}  // namespace

void beh_proximity_react(WorldObject* obj) {
  if (!obj || !(obj->flags & OBJ_IN_USE) || !obj->body || !obj->controller) return;
  // The move function is the only sign of being coupled; no separate flag is kept.
  const bool coupled = obj->move_fn == dock_follow_update;
  if (!coupled) {
    ai_think(obj);
    return;
  }
  WorldObject* partner = dock_partner(obj, nullptr);
  if (!partner || !(partner->flags & OBJ_IN_USE) || !partner->body || !partner->controller) return;
  WorldObject* n = obj->controller->nearest;
  // Only the one object in nearest is considered, so a nearest object that is no craft hides a
  // craft behind it. The partner is ruled out because a coupled drone sits right beside it.
  if (n && n != partner && (n->flags & OBJ_IN_USE) && n->body && n->controller &&
      (n->controller->role_bits & ROLE_CRAFT) && !(n->controller->role_bits & ROLE_NOT_CRAFT) &&
      gap(n, obj) < DRONE_K_NEAR) {
    // The neighbour takes three impacts of DRONE_DAMAGE and the partner one, so the burst hits the
    // neighbour three times as hard.
    for (int i = 0; i < 3; i++) send_impact_message(obj, n, DRONE_DAMAGE, DRONE_IMPACT);
    msg_post(obj->mailbox, obj->mailbox, 0, MSG_DESTROY, 0, nullptr);
    send_impact_message(obj, partner, DRONE_DAMAGE, DRONE_IMPACT);
    WorldObject* player = g_player_craft;
    // The flash needs a living player craft within DRONE_K_FLASH of the drone and a filled hook;
    // the damage above does not depend on it.
    if (player && (player->flags & OBJ_IN_USE) && player->body && g_world_hooks.set_clear_colour &&
        gap(player, obj) < DRONE_K_FLASH)
      g_world_hooks.set_clear_colour(DRONE_FLASH_COLOUR);
  }
  ObjectController* c = obj->controller;
  // The drone's own side bits are cleared before the partner's are put in, so it never counts for
  // both sides. This runs on each coupled think, so it follows a partner that changes side, and
  // the pilot's side is kept in step below.
  c->role_bits = (c->role_bits & ~ROLE_SIDES) | (partner->controller->role_bits & ROLE_SIDES);
  AiPilot* p = obj_pilot(obj);
  const AiPilot* pp = obj_pilot(partner);
  if (p && pp) p->side = pp->side;
}

void launch_cb_tug_drone(Launcher* l, WorldObject* launched) {
  make_craft_roles(launched);
  // Posted before the target test, so a drone launched without a usable target gets its lifetime
  // check too.
  msg_post(launched->mailbox, launched->mailbox, DRONE_LIFETIME_CHECK, MSG_LIFETIME_CHECK, 0, nullptr);
  WorldObject* t = l->target;
  // The target must be alive, piloted and have attach points to couple to. Otherwise the drone
  // keeps only its craft roles and the message above.
  if (!t || !(t->flags & OBJ_IN_USE) || !obj_pilot(t) || !obj_pilot(t)->attach_points) return;
  launched->think_fn = beh_proximity_react;
  launched->controller->contact_fn = contact_bounce;
  AiPilot* p = give_pilot(launched);
  if (!p) return;
  p->pilot_class = 11;
  if (g_combat_hooks.craft_setup) g_combat_hooks.craft_setup(launched, k_drone_type);
  p->second_text = k_drone_text;
  // Needs the pilot from give_pilot, which holds the attach point list.
  dock_add_point(launched, ATTACH_ENABLED, 255, 0.0f, 0.0f, 0, 0.0f, 0.0f, 4.5f, 5);
  p->goals[0].name = k_drone_goal_names[0];
  ai_goal_set_condition(p, 0, 0, 0, 0, 1, ai_score_constant, 80, 0);
  ai_goal_set_behaviour(p, 0, 61, 0, 0, 0);
  p->goals[1].name = k_drone_goal_names[1];
  ai_goal_set_condition(p, 1, 0, 0, 0, 80, ai_score_constant, 80, 0);
  ai_goal_set_behaviour(p, 1, 13, 0, 0, 0);
  ai_goal_select(launched, 1);
  launched->body->second_target = t;
  // A copy by value, taken after the craft set-up so that it includes what that changed. Later
  // changes to the body's model do not reach the pilot's.
  if (launched->body->flight_model) p->flight_model = *launched->body->flight_model;
}

void launch_cb_remote_missile(Launcher* l, WorldObject* launched) {
  AiPilot* p = give_pilot(launched);
  if (launched->body->flight_model) launched->body->flight_model->max_speed = 400000.0f;
  // The target was stored by a fire call and may have died since, hence the in-use test. Without
  // one the missile still launches, for the player to steer.
  if (l->target && (l->target->flags & OBJ_IN_USE)) {
    launched->body->target = launched->body->second_target = l->target;
    launched->controller->linked = l->target;
  }
  if (g_combat_hooks.craft_setup) g_combat_hooks.craft_setup(launched, k_remote_missile_type);
  launched->think_fn = g_combat_hooks.beh_player_ship;
  if (p) p->second_text = k_remote_missile_text;
  make_craft_roles(launched);
  launched->controller->contact_fn = contact_attach;
  launched->controller->priority = 50;
  // Left to the end so that the hook receives a craft whose think function, roles and contact
  // function are in place.
  take_remote(launched);
}

void launch_cb_remote_probe(Launcher*, WorldObject* launched) {
  AiPilot* p = give_pilot(launched);
  if (g_combat_hooks.craft_setup) g_combat_hooks.craft_setup(launched, k_probe_type);
  // Set after the craft set-up, so these two functions hold whatever the set-up assigned. Unlike
  // the remote missile, the probe does not go through make_craft_roles and keeps the role bits it
  // was launched with.
  launched->think_fn = g_combat_hooks.beh_player_ship;
  launched->move_fn = beh_homing;
  launched->body->burn_time = 15000;
  if (p) p->second_text = k_probe_text;
  launched->controller->priority = 40;
  launched->controller->contact_fn = contact_bounce;
  take_remote(launched);
}
