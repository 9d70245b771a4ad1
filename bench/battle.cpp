// The battle scenario of the endurance runs (see battle.h).
#include "bench/battle.h"

#include "ai/behave.h"
#include "ai/goals.h"
#include "ai/pilot.h"
#include "ai/presets.h"
#include "ai/sides.h"
#include "app/app.h"
#include "app/input.h"
#include "combat/contacts.h"
#include "combat/fire.h"
#include "combat/launcher.h"
#include "flow/determinism.h"
#include "flow/flow.h"
#include "flow/game.h"
#include "flow/spawn.h"
#include "gfx/random.h"
#include "scene/particle.h"
#include "scene/scene.h"
#include "script/hooks.h"
#include "world/handler.h"
#include "world/hooks.h"
#include "world/movers.h"
#include "world/obj.h"
#include "world/part.h"
#include "world/step.h"
#include "world/steer.h"

namespace {

constexpr double SIDE_DISTANCE = 50000.0;  // each side starts this far from the station
constexpr int32_t SPREAD = 20000;          // and within this much of its starting point
constexpr float CRAFT_RADIUS = 500.0f;
constexpr float STATION_RADIUS = 4000.0f;
constexpr float STANDOFF = 3000.0f;         // the scenario's pilot closes in to this distance
constexpr int32_t RETARGET_FRAMES = 50;     // and looks for the nearest enemy this often
constexpr int32_t STAND_IN_HIT_DAMAGE = 4;  // health a hit takes while no damage code exists
constexpr int32_t FIGHT_WEIGHT = 100;
constexpr double OBSERVER_DISTANCE = 90000.0, OBSERVER_HEIGHT = 8000.0;

BattleStats s_stats;
int32_t s_waves[3];
const char* const k_hunt_preset = "hunt";
bool s_hunt_flown;  // the preset's behaviour has a routine: the AI flies the craft
int32_t s_frame;
int32_t s_flying, s_quiet_since;  // craft flying after the last frame; the frame of the last loss or wave
constexpr int32_t QUIET_FRAMES = 2000;

bool alive(const WorldObject* o) { return o && (o->flags & OBJ_IN_USE) && o->body && o->controller; }

int32_t side_of(const WorldObject* o) {
  const AiPilot* p = o->body ? o->body->pilot : nullptr;
  return p ? p->side : 0;
}

WorldObject* nearest_enemy(WorldObject* self) {
  const uint32_t enemy = role_side_bit(side_of(self) == BATTLE_SIDE_A ? BATTLE_SIDE_B : BATTLE_SIDE_A);
  WorldObject* best = nullptr;
  double best_d = 0;
  for (WorldObject* o = g_world_objects.next; o != &g_world_objects; o = o->next) {
    if (!alive(o) || !o->body->pilot || !(o->controller->role_bits & enemy)) continue;
    const double dx = o->body->position.x - self->body->position.x, dy = o->body->position.y - self->body->position.y,
                 dz = o->body->position.z - self->body->position.z;
    const double d = dx * dx + dy * dy + dz * dz;
    if (!best || d < best_d) best = o, best_d = d;
  }
  return best;
}

// The scenario's own pilot: the nearest enemy as the target, steered to (a station only
// turns its guns), and every launcher fired at it now and then (the launcher refuses
// what does not bear).
void scenario_think(WorldObject* o) {
  Body* b = o->body;
  b->flags &= ~(uint32_t)BODY_STEERED;
  launchers_cool_down(b->launchers);
  if (!alive(b->target) || s_frame % RETARGET_FRAMES == 0) b->target = nearest_enemy(o);
  WorldObject* t = b->target;
  if (!t) return;
  if (o->move_fn) {
    Vec3 at{(float)t->body->position.x, (float)t->body->position.y, (float)t->body->position.z};
    pilot_approach(o, at, &t->body->velocity, STANDOFF);
  }
  if (sw_rand() % 4 != 0) return;
  for (Launcher* l = b->launchers; l; l = l->next)
    if (launcher_fire(t, 0, 0, 0, o, l) == FIRE_OK) s_stats.shots++;
}

// While no damage code is registered: a hit takes health, and a craft at none ends.
void stand_in_damage(WorldObject* o, const HitInfo*) {
  Body* b = o->body;
  if (b->health <= 0) return;  // already ending
  b->health -= STAND_IN_HIT_DAMAGE;
  if (b->health <= 0) {
    b->health = 0;
    msg_post(o->mailbox, o->mailbox, 0, MSG_DESTROY, 0, nullptr);
  }
}

// Every hit on a piloted craft is counted on its way to the damage code (or the stand-in).
ObjHitFn s_damage;
void counted_damage(WorldObject* o, const HitInfo* hit) {
  s_stats.hits++;
  (s_damage ? s_damage : stand_in_damage)(o, hit);
}

// A craft as the missions make one: a scripted object set up by the armed-craft set-up
// of its side (pilot, flight model, hull and three launchers), placed, facing the other
// side, and hunting the nearest enemy as the "hunt" goal preset has it.
WorldObject* make_craft(int32_t side, Vec3d at, float radius, bool moves) {
  const ScriptBehaviourPreset* hunt = s_hunt_flown ? ai_preset_find(k_hunt_preset) : nullptr;
  WorldObject* o = scr_spawn_object(nullptr, hunt ? ai_think : scenario_think, moves ? obj_motion_update : nullptr);
  if (!o) return nullptr;
  o->controller->role_bits |= role_side_bit(side);
  if (!craft_setup_armed(o, side == BATTLE_SIDE_A ? "Alpha" : "Bandit") && !o->body->pilot) return o;  // a target only
  AiPilot* p = o->body->pilot;
  p->skill = (int16_t)(50 + sw_rand() % 51);
  o->body->radius = radius;
  if (PartNode* root = o->controller->root) {
    root->radius = radius;
    // A sphere that collisions and gun shots both reach (a plain sphere-overlap part is a
    // planet's: shots pass through it, so the craft were hit only by missiles and rams).
    root->flags |= PART_SPHERE_HIT_B;
  }
  obj_set_position(o, at.x, at.y, at.z);
  mat4_rotate_y(side == BATTLE_SIDE_A ? 90.0f : -90.0f, &o->body->matrix);
  if (hunt && moves) {
    const uint32_t enemy = role_side_bit(side == BATTLE_SIDE_A ? BATTLE_SIDE_B : BATTLE_SIDE_A);
    p->goals[1].name = hunt->name;
    ai_goal_set_condition(p, 1, 0, 0, 0, FIGHT_WEIGHT, hunt->condition, (AiArg)enemy, 0);
    ai_goal_set_behaviour(p, 1, hunt->behaviour, hunt->a, hunt->b, hunt->c);
    ai_goal_select(o, 1);
  } else {
    obj_set_think(o, scenario_think);
  }
  scr_settle(o);
  return o;
}

// The station's own guns, beside the set-up's three launchers.
void arm_station(WorldObject* o) {
  if (!o || !o->body->pilot) return;
  launcher_add_gun_heavy(o, 0, STATION_RADIUS, 0, 0, 0);
  launcher_add_gun_heavy(o, 0, -STATION_RADIUS, 0, 0, 0);
  launcher_add_guided_missile(o, STATION_RADIUS, 0, 0, 0, 0);
}

Vec3d scatter(double x) {
  return Vec3d{x + (double)(sw_rand() % (2 * SPREAD) - SPREAD), (double)(sw_rand() % (2 * SPREAD) - SPREAD),
               (double)(sw_rand() % (2 * SPREAD) - SPREAD)};
}

// A side's craft arrive together at its starting point.
void send_wave(int32_t side) {
  s_waves[side]++;
  const int32_t n = side == BATTLE_SIDE_A ? BATTLE_CRAFT_A : BATTLE_CRAFT_B;
  const double x = side == BATTLE_SIDE_A ? -SIDE_DISTANCE : SIDE_DISTANCE;
  for (int32_t i = 0; i < n; i++) s_stats.made += make_craft(side, scatter(x), CRAFT_RADIUS, true) != nullptr;
}

}  // namespace

bool battle_init() {
  if (!msg_init()) return false;
  game_register_services();
  scene_init();
  ai_build_behaviour_tables();
  const ScriptBehaviourPreset* hunt = ai_preset_find(k_hunt_preset);
  s_hunt_flown =
      hunt && hunt->behaviour > 0 && hunt->behaviour < AI_BEHAVIOURS && g_behaviour_routines[hunt->behaviour];
  s_damage = g_world_hooks.damage_on_hit_message;
  g_world_hooks.damage_on_hit_message = counted_damage;
  determ_register_pools();
  g_scene_unbuilt = 0;
  g_freeze_world = 0;
  g_current_system = 1;
  return true;
}

bool battle_ai_flies() { return s_hunt_flown; }

void battle_setup(uint32_t seed) {
  g_time_ticks = 0;
  // As the end of a level and the start of the next: the world, its effects, the contact
  // list, and the 3D scene made again (which forgets the launchers' models, so that each
  // seed loads them as a mission does).
  world_reset();
  fx_emitters_reset();
  contacts_reset();
  scene_destroy();
  scene_shutdown();
  scene_init();
  g_scene_unbuilt = 0;
  sw_srand(seed);
  s_stats = BattleStats{};
  s_frame = 0;
  s_quiet_since = 0;
  g_origin_shift = Vec3{0, 0, 0};
  s_waves[BATTLE_SIDE_A] = s_waves[BATTLE_SIDE_B] = 0;
  // The player's craft watches from far off and takes no part: it keeps the contact list
  // and the player's passes running.
  if (WorldObject* w = scr_spawn_object(nullptr, nullptr, nullptr)) {
    obj_set_position(w, 0, OBSERVER_HEIGHT, -OBSERVER_DISTANCE);
    w->body->flags |= BODY_NO_DAMAGE;
    g_player_craft = g_controlled_object = g_ai_ignored_object = w;
  }
  arm_station(make_craft(BATTLE_SIDE_A, Vec3d{0, 0, 0}, STATION_RADIUS, false));
  send_wave(BATTLE_SIDE_A);
  send_wave(BATTLE_SIDE_B);
  s_flying = battle_side_count(BATTLE_SIDE_A) + battle_side_count(BATTLE_SIDE_B);
}

void battle_frame() {
  g_frame_ticks = BATTLE_FRAME_TICKS;
  g_frame_seconds = (float)BATTLE_FRAME_TICKS / 100.0f;
  g_time_ticks += BATTLE_FRAME_TICKS;
  g_frame_keys = input_key_table();
  world_step();
  world_rebase();
  s_frame++;
  // A side without craft sends its next wave; when no craft has been lost for a while, a
  // side down to half its wave or less is reinforced, so that a standoff does not end
  // the fighting.
  const int32_t counts[2] = {battle_side_count(BATTLE_SIDE_A), battle_side_count(BATTLE_SIDE_B)};
  const int32_t flying = counts[0] + counts[1];
  if (flying < s_flying) s_quiet_since = s_frame;
  s_flying = flying;
  const bool quiet = s_frame - s_quiet_since >= QUIET_FRAMES;
  for (int32_t i = 0; i < 2; i++) {
    const int32_t side = i == 0 ? BATTLE_SIDE_A : BATTLE_SIDE_B;
    const int32_t wave = side == BATTLE_SIDE_A ? BATTLE_CRAFT_A : BATTLE_CRAFT_B;
    if (counts[i] == 0 || (quiet && 2 * counts[i] <= wave)) {
      send_wave(side);
      s_quiet_since = s_frame;
    }
  }
  s_flying = battle_side_count(BATTLE_SIDE_A) + battle_side_count(BATTLE_SIDE_B);
}

int32_t battle_waves(int32_t side) { return side == BATTLE_SIDE_A || side == BATTLE_SIDE_B ? s_waves[side] : 0; }

int32_t battle_side_count(int32_t side) {
  int32_t n = 0;
  for (WorldObject* o = g_world_objects.next; o != &g_world_objects; o = o->next)
    n += alive(o) && o->move_fn && side_of(o) == side && o->body->health > 0;
  return n;
}

const BattleStats& battle_stats() {
  s_stats.kills = s_stats.made - battle_side_count(BATTLE_SIDE_A) - battle_side_count(BATTLE_SIDE_B);
  return s_stats;
}
