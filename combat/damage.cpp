// Damage and repair of piloted craft.
#include "combat/damage.h"

#include <cmath>
#include <cstring>

#include "ai/behave.h"
#include "ai/pilot.h"
#include "app/dbg.h"
#include "combat/damage_tuning.h"
#include "combat/hooks.h"
#include "combat/launcher.h"
#include "combat/target.h"
#include "gfx/random.h"
#include "math/mat4.h"
#include "scene/cam.h"
#include "scene/fx_flash.h"
#include "scene/particle.h"
#include "scene/scene.h"
#include "script/hooks.h"
#include "script/triggers.h"
#include "world/event.h"
#include "world/hooks.h"
#include "world/movers.h"
#include "world/msg.h"
#include "world/readouts.h"
#include "world/shipsys.h"

// Takes hits off piloted craft and mends them again over time. A hit message is scaled by chance
// and armour, then damage_apply lowers the hull, runs the damage steps of the struck subsystems
// and may roll for further random ones. The steps weaken the pilot's working flight_model, turrets
// or launchers and latch failures in damaged_bits; the repairs copy values back from
// nominal_flight_model and clear the bits. A reported failure posts a repair tick, which posts the
// next one while work is left, and PILOT_REPAIR_PENDING keeps this to one chain.
// damage_register_hooks must run before the world can reach the entry points through its hooks.
const char* const k_damage_spared_system = "Hull";

namespace {

// A non-null answer also proves that obj and its body exist, so callers use obj->body without a
// further test.
AiPilot* pilot_of(WorldObject* obj) { return obj && obj->body ? obj->body->pilot : nullptr; }

// The maximum hull as a divisor: never below 1.
int32_t max_hull_of(const AiPilot* p) { return p->max_hull > 0 ? p->max_hull : 1; }

// v cut by the severity in percent; below the floor it is 0.
float cut(float v, int32_t severity) {
  // Severity 25 turns 40 into 30. A severity above 100 would turn the value negative, and the
  // floor catches that.
  const float r = v - (float)severity * v / DAMAGE_P;
  return r < DAMAGE_F0 ? 0.0f : r;
}

// The controller is not tested here; damage_apply has checked it before it runs the steps.
void set_crippled(WorldObject* obj) { obj->controller->role_bits |= ROLE_CRIPPLED; }

// A subsystem fails the first time its value is below its limit: its damage bit is set and
// the step counts it (true); below the limit again, or above it, nothing happens (false).
bool fails_now(AiPilot* p, bool below_limit, uint16_t bit) {
  // The bit works as a latch: until a repair clears it, further hits on the same subsystem still
  // weaken it but report no new failure.
  if (!below_limit || (p->damaged_bits & bit)) return false;
  p->damaged_bits |= bit;
  return true;
}

// The n-th launcher of the list, or null when the list is shorter (a count raised for a
// launcher that was never made).
Launcher* launcher_at(Launcher* list, int32_t n) {
  Launcher* l = list;
  for (int32_t i = 0; l && i < n && i < LAUNCHER_POOL_SIZE; i++) l = l->next;
  return l;
}

// The guard ends the walk after LAUNCHER_POOL_SIZE nodes, even if the links form a loop.
int32_t disabled_launchers(const Body* b) {
  int32_t n = 0, guard = LAUNCHER_POOL_SIZE;
  for (const Launcher* l = b->launchers; l && guard-- > 0; l = l->next)
    if (l->flags & LAUNCHER_DISABLED) n++;
  return n;
}

// The health of the pilot's craft in percent, at least 0.
int32_t hull_percent(const AiPilot* p) {
  // The product is taken in 64 bits so that a large damage can't overflow. Damage 30 of 200 gives
  // 85; the division drops fractions, so 1 of 200 still reads 100.
  const int32_t h = 100 - (int32_t)((int64_t)p->damage_taken * 100 / max_hull_of(p));
  return h < 0 ? 0 : h;
}

void schedule_repair(WorldObject* obj, AiPilot* p) {
  if (p->flags & PILOT_REPAIR_PENDING) return;
  // Each point of skill brings the first repair two ticks nearer, down to DAMAGE_MIN_DELAY.
  const int32_t delay = (DAMAGE_REPAIR_BASE - p->skill) * 2;
  msg_post(obj->mailbox, obj->mailbox, delay < DAMAGE_MIN_DELAY ? DAMAGE_MIN_DELAY : delay, MSG_REPAIR_TICK, 0,
           nullptr);
  p->flags |= PILOT_REPAIR_PENDING;
}

int16_t hit_effect_ticks(const AiPilot* p) {
  // 80 to 99 percent of a length that grows from 400 with the damage. At half the hull the length
  // is 1700, which gives 1360 to 1683 ticks.
  const int32_t t = (sw_rand() % 20 + 80) * (int32_t)((int64_t)p->damage_taken * 2600 / max_hull_of(p) + 400) / 100;
  return (int16_t)(t > INT16_MAX ? INT16_MAX : t);
}

// The systems craft's random hits: they strike its ship systems.
void random_hits_on_systems(WorldObject* obj, AiPilot* p, int32_t count, int32_t h) {
  repair_slots_release_auto();
  Body* b = obj->body;
  // The level is copied and held to 1 to 4 before the loop, so raising damage_level inside it does
  // not lengthen this call. A count of 3 at level 2 makes 6 passes.
  int16_t level = p->damage_level < 1 ? 1 : (p->damage_level > 4 ? 4 : p->damage_level);
  const int32_t passes = count * level;
  for (int32_t i = 0; i < passes; i++) {
    if (p->damage_level < DAMAGE_LEVEL_MAX_SYSTEMS && sw_rand() % 3 == 0) p->damage_level++;
    const int32_t sev = sw_rand() % h;
    if (b->system_count <= 0 || !b->systems) continue;
    ShipSystem* s = b->systems;
    // The walk stops at null when the list is shorter than system_count, and that pass is then
    // lost.
    for (int32_t k = sw_rand() % b->system_count; k > 0 && s; k--) s = s->next;
    // damage_apply has already lowered the hull, so a pass that draws the hull system is dropped
    // and not drawn again.
    if (!s || (s->name && strcmp(s->name, k_damage_spared_system) == 0)) continue;
    const float old = s->health;
    // System health is a fraction while the severity is in percent: severity 25 takes off 0.25.
    s->health -= (float)sev / DAMAGE_P;
    if (s->health < DAMAGE_F0) s->health = 0.0f;
    if (s->health < DAMAGE_K_SYS) p->damaged_bits |= s->damage_bit;
    shipsys_health_cues(old, s->health, s);
  }
}

}  // namespace

// ---- Hits ---------------------------------------------------------------------------------

int32_t scale_by_halvings(int32_t armour, int32_t penetration, int32_t damage) {
  // Armour 300 against penetration 100 halves the damage three times, so 80 becomes 10. Equal
  // values halve it once, and only armour below the penetration lets all of it through. Zero
  // penetration is answered first because it would be a divisor.
  if (armour < penetration) return damage;
  if (penetration == 0) return 0;
  const uint32_t shift = (uint32_t)(armour / penetration) & 31u;
  return (int32_t)((int64_t)damage / ((int64_t)1 << shift));
}

void damage_hook_noop(WorldObject*, HitInfo*) {}

void damage_on_hit_message(WorldObject* obj, const HitInfo* in) {
  AiPilot* p = pilot_of(obj);
  if (!p || !in) return;
  if (obj == g_controlled_object && obj != g_player_craft) g_jitter_amplitude = DAMAGE_JITTER_HIT;
  HitInfo hit = *in;
  const AiPilot* hp = pilot_of(hit.hitter);
  // A lighter craft of the harmless side does nothing to a heavier one: no event, no damage and no
  // new turret targets. The hitter's body can be read because hp is not null.
  if (hp && hp->side == DAMAGE_HARMLESS_SIDE && obj->body->mass > hit.hitter->body->mass) {
    scr_wait_count_refs(obj);
    return;
  }
  // The event goes out before the random scaling, so its handlers see the numbers of the message.
  obj_fire_event(obj, EVT_DAMAGED, &hit);
  damage_hook_noop(obj, &hit);
  // Penetration and damage are each scaled by their own draw of 50 to 149 percent: 200 becomes 100
  // to 298.
  hit.impact_value = (int32_t)((int64_t)(sw_rand() % 100 + 50) * hit.impact_value / 100);
  hit.damage = (int32_t)((int64_t)(sw_rand() % 100 + 50) * hit.damage / 100);
  const int32_t amount = scale_by_halvings(p->armour, hit.impact_value, hit.damage);
  const int32_t r = damage_apply(obj, p, amount, &hit.offset);
  const uint32_t enemies = ai_enemy_mask(obj);
  for (int32_t s = 0; s < 4; s++) turret_select_target(obj, s, enemies, 0);
  if (r == DAMAGE_DESTROYED) {
    obj_killed(obj, hit.hitter);
    int32_t delay = DAMAGE_HIT_DELAY;
    if (obj == g_player_craft) {
      camera_push_free_view();
      delay = DAMAGE_PLAYER_HIT_DELAY;
    }
    if (g_world_hooks.director_trigger) g_world_hooks.director_trigger(obj, nullptr, DIRECTOR_KIND_DESTRUCTION);
    // The hit is sent on to the destroyed craft itself after a delay, which is a different one for
    // the player craft.
    msg_post(obj->mailbox, obj->mailbox, delay, MSG_HIT, (int32_t)sizeof hit, &hit);
  }
  if (obj != g_systems_craft) obj->body->health = hull_percent(p);
}

// DAMAGE_DESTROYED means that the hull ran out with this hit, DAMAGE_ROLL_HIT that the random roll
// passed. DAMAGE_ROLL_FAILED covers refused hits too, but it is no proof of an unhurt craft: the
// hull and the struck subsystems may have suffered before the roll failed.
int32_t damage_apply(WorldObject* obj, AiPilot* p, int32_t amount, const Vec3* point) {
  if (!obj || !obj->body || !obj->controller || !p) return DAMAGE_ROLL_FAILED;
  Body* b = obj->body;
  // Refusing amounts of 0 and below also protects the later draw modulo amount.
  if ((b->flags & BODY_NO_DAMAGE) || amount <= 0) return DAMAGE_ROLL_FAILED;
  const int32_t max_hull = max_hull_of(p);
  // A craft already destroyed takes nothing more: its kill is reported once.
  if (p->damage_taken >= max_hull) return DAMAGE_ROLL_FAILED;
  const Vec3 at = point ? *point : Vec3{};
  if (obj == g_player_craft) {
    g_screen_jam_ticks = (int16_t)(amount > INT16_MAX ? INT16_MAX : amount);
    const int32_t shake = amount + DAMAGE_SHAKE_EXTRA;
    g_shake_ticks = g_shake_ticks_initial = (int16_t)(shake > INT16_MAX ? INT16_MAX : shake);
  } else if (obj == g_controlled_object) {
    g_jitter_amplitude = DAMAGE_JITTER_DAMAGE;
  }

  // Hull.
  const bool systems = obj == g_systems_craft;
  // The systems craft keeps its hull as a fraction in g_ship_systems, and damage_taken is worked
  // out from that. Without a shield, 50 of a maximum of 200 takes 0.25 off, so a full hull gives a
  // damage_taken of 50.
  if (systems) {
    const float f = (float)amount / (float)max_hull;
    ShipSystem& hull = g_ship_systems[DAMAGE_SYS_HULL];
    const bool shielded = DAMAGE_SYS_SHIELD != DAMAGE_SYS_NONE && g_ship_systems[DAMAGE_SYS_SHIELD].health != DAMAGE_F0;
    hull.health -= shielded ? f / DAMAGE_K_SHIELD : f;
    if (hull.health < 0.0f) hull.health = 0.0f;
    p->damage_taken = (int32_t)((1.0f - hull.health) * (float)max_hull);
  } else {
    p->damage_taken = (int32_t)((int64_t)p->damage_taken + amount > INT32_MAX ? INT32_MAX : p->damage_taken + amount);
  }
  if (p->damage_taken >= max_hull) {
    // Holding the value at the maximum gives a health of 0. The return leaves out the subsystems
    // and the random roll.
    p->damage_taken = max_hull;
    return DAMAGE_DESTROYED;
  }

  // Subsystems the hull test found struck.
  bool shown = false;
  // The word is read once and cleared, so the next hit does not strike the same subsystems again.
  const intptr_t bits = obj->controller->slot[SLOT_HIT_BITS];
  obj->controller->slot[SLOT_HIT_BITS] = 0;
  // The hull test leaves only the struck subsystems' numbers (bits 8..16) in the word, never
  // the valid bit: either one names a selection.
  if ((bits & HIT_SEL_VALID) || ((bits >> 8) & 0x1FF)) {
    // Severity follows the share of the hull lost: 40 of 1000 gives 50, and s is then drawn from 0
    // to 49. It is raised to at least 1 because it is a divisor.
    int32_t sev = (int16_t)((int64_t)amount * 1250 / max_hull);
    if (sev <= 0) sev = 1;
    const int32_t s = sw_rand() % sev;
    const uint32_t sel = (uint32_t)(bits >> 8) & 0x1FFu;
    int32_t any = 0;
    if (sel & HIT_SEL_LAUNCHER) any |= damage_nearest_launcher(obj, at);
    if (sel & HIT_SEL_CREWS) any |= damage_turret_crews(obj, s);
    if (sel & HIT_SEL_ATTITUDE) any |= damage_attitude(obj, s);
    if (sel & HIT_SEL_ENGINES) any |= damage_engines(obj, s);
    if (sel & HIT_SEL_DRIVE) any |= damage_subsystem_20(obj, s);
    if (sel & HIT_SEL_JUMP) any |= damage_subsystem_40(obj, s);
    if (sel & HIT_SEL_COMPUTER) any |= damage_computer(obj, s);
    if (sel & HIT_SEL_AUX) any |= damage_subsystem_100(obj, s);
    if (sel & HIT_SEL_HALF_HULL) any |= damage_half_hull(obj, s);
    // Only a step that reports something brings the large effect and a repair; otherwise shown
    // stays false and the plain impact comes later.
    if (any) {
      fx_hit_effect(obj, 0, 0, &at, hit_effect_ticks(p));
      fx_impact_emitter(obj, &at);
      shown = true;
      schedule_repair(obj, p);
    }
  }

  // The random hit roll: the first draw modulo e, the second modulo the amount.
  int32_t e = (max_hull - p->damage_taken / 2) / 36;
  if (e <= 0) e = 1;
  const int32_t roll_e = sw_rand() % e;
  const int32_t roll_a = sw_rand() % amount;
  // The hit must draw higher than the craft. An amount of 1 always draws 0 and so never passes.
  if (!(roll_e < roll_a)) {
    if (!shown) fx_impact_emitter(obj, &at);
    return DAMAGE_ROLL_FAILED;
  }
  // With e at 25, an amount of 40 gives one random hit with severities from 0 to 56, and an amount
  // of 100 gives four with severities from 0 to 140.
  const int32_t h = (int32_t)((int64_t)amount * 35 / e + 1);
  const int32_t count = amount > e ? amount / e : 1;
  if (systems) {
    random_hits_on_systems(obj, p, count, h);
  } else {
    if (obj == g_controlled_object) g_jitter_amplitude = DAMAGE_JITTER_SUBSYSTEM;
    for (int32_t i = 0; i < count; i++) {
      // Half of the passes below the limit raise the level by 1 or 2. The level is kept on the
      // pilot, so earlier hits open more subsystems to later ones.
      if (p->damage_level < DAMAGE_LEVEL_MAX && sw_rand() % 2 == 1) {
        p->damage_level = (int16_t)(p->damage_level + sw_rand() % 2 + 1);
        if (p->damage_level > DAMAGE_LEVEL_MAX) p->damage_level = DAMAGE_LEVEL_MAX;
      }
      const int32_t sev = sw_rand() % h;
      int32_t r = 0;
      // The level decides how deep a hit can reach: at 0 only launchers are struck, at 2
      // launchers, crews or attitude with equal chance. A draw above 5 strikes nothing.
      switch (sw_rand() % (p->damage_level + 1)) {
        case 0: r = damage_random_launcher(obj, sev); break;
        case 1: r = damage_turret_crews(obj, sev); break;
        case 2: r = damage_attitude(obj, sev); break;
        case 3: r = damage_engines(obj, sev); break;
        case 4: r = damage_subsystem_20(obj, sev); break;
        case 5: r = damage_subsystem_40(obj, sev); break;
        default: break;
      }
      // One effect and one repair request are enough for the whole hit, even when several passes
      // cause failures.
      if (r == 1 && !shown) {
        fx_hit_effect(obj, 12, 4, &at, hit_effect_ticks(p));
        fx_impact_emitter(obj, &at);
        shown = true;
        schedule_repair(obj, p);
      }
    }
  }
  if (!shown) fx_impact_emitter(obj, &at);
  return DAMAGE_ROLL_HIT;
}

// ---- Damage steps -------------------------------------------------------------------------

int32_t damage_attitude(WorldObject* obj, int32_t s) {
  // Each call weakens one axis, but the limit is on the sum of the three rates, so one axis can be
  // lost while the others keep the subsystem from failing.
  AiPilot* p = pilot_of(obj);
  if (!p) return 0;
  FlightModel& fm = p->flight_model;
  switch (sw_rand() % 3) {
    case 0: fm.yaw_rate = cut(fm.yaw_rate, s); break;
    case 1: fm.pitch_rate = cut(fm.pitch_rate, s); break;
    default: fm.roll_rate = cut(fm.roll_rate, s); break;
  }
  if (!fails_now(p, fm.roll_rate + fm.pitch_rate + fm.yaw_rate < DAMAGE_K_ATTITUDE, SUBSYS_ATTITUDE)) return 0;
  set_crippled(obj);
  return 1;
}

int32_t damage_engines(WorldObject* obj, int32_t s) {
  AiPilot* p = pilot_of(obj);
  if (!p) return 0;
  FlightModel& fm = p->flight_model;
  fm.main_thrust = cut(fm.main_thrust, s);
  fm.manoeuvre_thrust = cut(fm.manoeuvre_thrust, s);
  // Both thrusts are weakened, but only the main thrust decides the failure.
  if (!fails_now(p, fm.main_thrust < DAMAGE_K_ENGINE, SUBSYS_ENGINES)) return 0;
  set_crippled(obj);
  return 1;
}

int32_t damage_nearest_launcher(WorldObject* obj, Vec3 point) {
  AiPilot* p = pilot_of(obj);
  if (!p) return 0;
  Body* b = obj->body;
  Vec3 local;
  // The point is an offset in world axes and the mounts are in the craft's own axes, so it is
  // turned back before distances are compared.
  mat4_unrotate_dir(&local, &point, &b->matrix);
  const float bound = b->radius / DAMAGE_K_REACH;
  Launcher* best = nullptr;
  // Starting from the reach makes a launcher at or beyond it lose the comparison, and best then
  // stays null.
  float best_d = bound;
  int32_t guard = LAUNCHER_POOL_SIZE;
  for (Launcher* l = b->launchers; l && guard-- > 0; l = l->next) {
    if (l->flags & LAUNCHER_DISABLED) continue;
    const Vec3 d{l->mount_offset.x - local.x, l->mount_offset.y - local.y, l->mount_offset.z - local.z};
    const float dist = vec3_approx_length(&d);
    if (dist < best_d) {
      best_d = dist;
      best = l;
    }
  }
  if (!best) return 0;
  best->flags |= LAUNCHER_DISABLED;
  // One disabled launcher is enough to set the bit here, whereas damage_random_launcher waits
  // until more than half are out.
  p->damaged_bits |= SUBSYS_LAUNCHERS;
  return 1;
}

int32_t damage_random_launcher(WorldObject* obj, int32_t s) {
  AiPilot* p = pilot_of(obj);
  if (!p) return 0;
  Body* b = obj->body;
  const int32_t n = b->launcher_count;
  if (n <= 0) return 0;
  Launcher* l = launcher_at(b->launchers, sw_rand() % n);
  if (!l) return 0;
  // Wear adds up over hits, so several light ones disable a launcher as surely as a heavy one.
  l->wear += s;
  if (l->wear >= DAMAGE_WEAR_LIMIT) l->flags = (l->flags | LAUNCHER_DISABLED) & ~(uint32_t)LAUNCHER_READY;
  // With 5 launchers the third disabled one makes the failure; with 4 it is also the third.
  return fails_now(p, n / 2 < disabled_launchers(b), SUBSYS_LAUNCHERS) ? 1 : 0;
}

int32_t damage_turret_crews(WorldObject* obj, int32_t s) {
  AiPilot* p = pilot_of(obj);
  if (!p) return 0;
  auto drop = [s](int8_t& skill) {
    // Skill 40 at severity 25 becomes 30. The loss is cut to a whole number, so skill 3 at
    // severity 25 loses nothing, and a severity above 100 ends at 0.
    int32_t v = skill - s * skill / 100;
    skill = (int8_t)(v < 0 ? 0 : v);
  };
  int32_t r = 0;
  // The first crew is struck in half of the calls, the second in each call.
  if (sw_rand() % 2 == 0) {
    if (p->turrets[0].skill != 0) drop(p->turrets[0].skill);
    if (fails_now(p, p->turrets[0].skill < DAMAGE_CREW_LOW, SUBSYS_CREW_0)) r = 1;
  }
  if (p->turrets[1].skill != 0) {
    drop(p->turrets[1].skill);
    if (fails_now(p, p->turrets[1].skill < DAMAGE_CREW_LOW, SUBSYS_CREW_1)) r = 1;
  }
  return r;
}

int32_t damage_subsystem_20(WorldObject* obj, int32_t s) {
  AiPilot* p = pilot_of(obj);
  if (!p) return 0;
  FlightModel& fm = p->flight_model;
  fm.drive_top_speed = cut(fm.drive_top_speed, s);
  if (!fails_now(p, fm.drive_top_speed < DAMAGE_K_DRIVE, SUBSYS_DRIVE)) return 0;
  // The loss of the drive cripples only a craft that has BODY_DRIVE set at that moment.
  if (obj->body->flags & BODY_DRIVE) set_crippled(obj);
  return 1;
}

int32_t damage_subsystem_40(WorldObject* obj, int32_t s) {
  AiPilot* p = pilot_of(obj);
  if (!p) return 0;
  FlightModel& fm = p->flight_model;
  fm.jump_level = cut(fm.jump_level, s);
  return fails_now(p, fm.jump_level < DAMAGE_K_JUMP, SUBSYS_JUMP) ? 1 : 0;
}

int32_t damage_computer(WorldObject* obj, int32_t) {
  AiPilot* p = pilot_of(obj);
  if (!p) return 0;
  // There is no value to wear down, so the first strike is the failure. The flash comes with later
  // strikes too.
  const bool failed = fails_now(p, true, SUBSYS_COMPUTER);
  if (failed) set_crippled(obj);
  vfx_spawn_flash(obj);
  return failed ? 1 : 0;
}

int32_t damage_subsystem_100(WorldObject* obj, int32_t) {
  AiPilot* p = pilot_of(obj);
  if (!p) return 0;
  p->damaged_bits |= SUBSYS_AUX;
  return 1;
}

int32_t damage_half_hull(WorldObject* obj, int32_t) {
  AiPilot* p = pilot_of(obj);
  if (!p) return 0;
  // Half of the maximum hull is added whatever the severity: 300 of 1000 becomes 800.
  const int64_t v = (int64_t)p->damage_taken + max_hull_of(p) / 2;
  p->damage_taken = (int32_t)(v > INT32_MAX ? INT32_MAX : v);
  return 1;
}

// ---- Repair -------------------------------------------------------------------------------

void repair_attitude(WorldObject* obj) {
  AiPilot* p = pilot_of(obj);
  if (!p) return;
  p->flight_model.roll_rate = p->nominal_flight_model.roll_rate;
  p->flight_model.pitch_rate = p->nominal_flight_model.pitch_rate;
  p->flight_model.yaw_rate = p->nominal_flight_model.yaw_rate;
  // The rates return to nominal in one go. The crippled role is not touched here; repair_tick
  // decides on it after the step.
  p->damaged_bits &= (uint16_t)~SUBSYS_ATTITUDE;
}

void repair_engines(WorldObject* obj) {
  AiPilot* p = pilot_of(obj);
  if (!p) return;
  p->flight_model.main_thrust = p->nominal_flight_model.main_thrust;
  p->flight_model.manoeuvre_thrust = p->nominal_flight_model.manoeuvre_thrust;
  p->damaged_bits &= (uint16_t)~SUBSYS_ENGINES;
}

// Mends the first disabled launcher of the list only. The bit goes when none is left disabled, so
// later ticks come back for the others. Clearing LAUNCHER_READY as well keeps the mended launcher
// from counting as ready at once.
void repair_one_launcher(WorldObject* obj) {
  AiPilot* p = pilot_of(obj);
  if (!p) return;
  int32_t guard = LAUNCHER_POOL_SIZE;
  for (Launcher* l = obj->body->launchers; l && guard-- > 0; l = l->next) {
    if (!(l->flags & LAUNCHER_DISABLED)) continue;
    l->flags &= ~(uint32_t)(LAUNCHER_DISABLED | LAUNCHER_READY);
    break;
  }
  if (disabled_launchers(obj->body) == 0) p->damaged_bits &= (uint16_t)~SUBSYS_LAUNCHERS;
}

void repair_turret_crews(WorldObject* obj) {
  AiPilot* p = pilot_of(obj);
  if (!p) return;
  const int32_t n = p->turret_count < AI_TURRETS ? p->turret_count : AI_TURRETS;
  for (int32_t i = 0; i < n; i++)
    if (p->turrets[i].skill < DAMAGE_CREW_LOW) p->turrets[i].skill = DAMAGE_CREW_MENDED;
  p->damaged_bits &= (uint16_t) ~(SUBSYS_CREW_0 | SUBSYS_CREW_1);
}

void repair_subsystem_20(WorldObject* obj) {
  AiPilot* p = pilot_of(obj);
  if (!p) return;
  p->flight_model.drive_top_speed = p->nominal_flight_model.drive_top_speed;
  p->damaged_bits &= (uint16_t)~SUBSYS_DRIVE;
}

void repair_subsystem_40(WorldObject* obj) {
  AiPilot* p = pilot_of(obj);
  if (!p) return;
  p->flight_model.jump_level = p->nominal_flight_model.jump_level;
  p->damaged_bits &= (uint16_t)~SUBSYS_JUMP;
}

void repair_clear_crippled(WorldObject* obj) {
  AiPilot* p = pilot_of(obj);
  if (!p) return;
  if (!(p->damaged_bits & (SUBSYS_ATTITUDE | SUBSYS_ENGINES))) obj->controller->role_bits &= ~ROLE_CRIPPLED;
}

void repair_hull_step(WorldObject* obj) {
  AiPilot* p = pilot_of(obj);
  if (!p) return;
  const int32_t max_hull = max_hull_of(p);
  const int32_t pct = (int32_t)((int64_t)p->damage_taken * 100 / max_hull);
  if (pct > 24) {
    // The percentage taken off is (200 - pct) times the factor, so heavy damage mends more slowly:
    // 150 times the factor at 50 percent, 110 times at 90. Truncation leaves whole percents.
    const float kept = std::trunc((float)pct - (float)(200 - pct) * DAMAGE_K_H1);
    p->damage_taken = (int32_t)(kept * (float)max_hull * DAMAGE_K_PCT);
  }
}

void repair_step(WorldObject* obj) {
  AiPilot* p = pilot_of(obj);
  if (!p) return;
  // 0 mends the first damaged subsystem in table order, 1 the second.
  int32_t d = sw_rand() % 2;
  const int32_t max_hull = max_hull_of(p);
  const int32_t pct = (int32_t)((int64_t)p->damage_taken * 100 / max_hull);
  // The hull gains with each step whatever else is mended. The percentage has lost its fraction,
  // so 405 of 1000 counts as 40 and becomes 39 percent, which is 390.
  if (pct > 1) p->damage_taken = (int32_t)((float)(pct - 1) * (float)max_hull * DAMAGE_K_PCT);
  static constexpr struct {
    uint16_t bit;
    void (*fn)(WorldObject*);
  } k_order[] = {
      {SUBSYS_ATTITUDE, repair_attitude},       {SUBSYS_ENGINES, repair_engines},
      {SUBSYS_LAUNCHERS, repair_one_launcher},  {SUBSYS_CREW_0, repair_turret_crews},
      {SUBSYS_DRIVE, repair_subsystem_20},      {SUBSYS_JUMP, repair_subsystem_40},
      {SUBSYS_COMPUTER, repair_clear_crippled},
  };
  for (const auto& e : k_order) {
    if (!(p->damaged_bits & e.bit)) continue;
    // When d is 1 and only one entry is damaged, the loop ends without a repair and the larger
    // hull step is taken instead.
    if (--d < 0) {
      e.fn(obj);
      return;
    }
  }
  repair_hull_step(obj);
}

void repair_tick(WorldObject* obj) {
  AiPilot* p = pilot_of(obj);
  if (!p || !obj->controller) return;
  repair_step(obj);
  if (!(p->damaged_bits & (SUBSYS_ATTITUDE | SUBSYS_ENGINES | SUBSYS_COMPUTER)))
    obj->controller->role_bits &= ~ROLE_CRIPPLED;
  const int32_t max_hull = max_hull_of(p);
  if ((p->damaged_bits & SUBSYS_REPAIR_MASK) || (float)p->damage_taken > (float)max_hull * DAMAGE_K_DONE) {
    const float ratio = (float)p->damage_taken / (float)max_hull;
    // The wait grows with the damage left, and each point of skill takes two ticks off it.
    int32_t delay = (int32_t)((ratio - DAMAGE_K_D0) * DAMAGE_K_D1 - 2.0f * (float)p->skill);
    if (delay < DAMAGE_MIN_DELAY) delay = DAMAGE_MIN_DELAY;
    msg_post(obj->mailbox, obj->mailbox, delay, MSG_REPAIR_TICK, 0, nullptr);
    p->flags |= PILOT_REPAIR_PENDING;
  } else {
    // With the flag cleared, the next failure can start a new chain through schedule_repair.
    p->flags &= ~(uint32_t)PILOT_REPAIR_PENDING;
  }
  obj->body->health = hull_percent(p);
}

// ---- Presets ------------------------------------------------------------------------------

namespace {

// A fraction of 0.25 passes for 25 of the 100 possible draws; 0 never passes and 1 always does.
bool preset_chance(float x) { return x * DAMAGE_P > (float)(sw_rand() % 100); }

// x is the fraction lost: 0.3 leaves 70 percent of each rate. The bit is set without the limit
// test of the damage steps, and no repair is scheduled and no crippled role given.
void damage_preset_attitude(WorldObject*, AiPilot* p, float x) {
  p->damaged_bits |= SUBSYS_ATTITUDE;
  p->flight_model.roll_rate *= 1.0f - x;
  p->flight_model.pitch_rate *= 1.0f - x;
  p->flight_model.yaw_rate *= 1.0f - x;
}
void damage_preset_engines(WorldObject*, AiPilot* p, float x) {
  p->damaged_bits |= SUBSYS_ENGINES;
  p->flight_model.main_thrust *= 1.0f - x;
  p->flight_model.manoeuvre_thrust *= 1.0f - x;
}
void damage_preset_launchers(WorldObject* obj, AiPilot* p, float x) {
  p->damaged_bits |= SUBSYS_LAUNCHERS;
  Launcher* l = obj->body->launchers;
  for (int32_t i = 0; i < obj->body->launcher_count && l && i < LAUNCHER_POOL_SIZE; i++, l = l->next) {
    // A fraction of exactly DAMAGE_F0 puts all launchers in order. Otherwise each one has its own
    // draw, and one that escapes keeps its flags.
    if (x == DAMAGE_F0)
      l->flags = (l->flags & ~(uint32_t)LAUNCHER_DISABLED) | LAUNCHER_READY;
    else if (preset_chance(x))
      l->flags = (l->flags | LAUNCHER_DISABLED) & ~(uint32_t)LAUNCHER_READY;
  }
}
void damage_preset_crews(WorldObject*, AiPilot* p, float x) {
  p->damaged_bits |= SUBSYS_CREW_0 | SUBSYS_CREW_1;
  for (int32_t i : {0, 2, 1, 3})
    if (p->turrets[i].skill != 0) p->turrets[i].skill = (int8_t)((1.0f - x) * (float)p->turrets[i].skill);
}
void damage_preset_subsystem_20(WorldObject*, AiPilot* p, float x) {
  p->damaged_bits |= SUBSYS_DRIVE;
  // A fraction of 0.25 loses the drive entirely in one case out of four and leaves 75 percent of
  // its speed in the others.
  if (preset_chance(x))
    p->flight_model.drive_top_speed = 0.0f;
  else
    p->flight_model.drive_top_speed *= 1.0f - x;
}
void damage_preset_subsystem_40(WorldObject*, AiPilot* p, float x) {
  // All or nothing: a failed draw leaves both the bit and the jump level alone.
  if (!preset_chance(x)) return;
  p->damaged_bits |= SUBSYS_JUMP;
  p->flight_model.jump_level = 0.0f;
}
void damage_preset_computer(WorldObject*, AiPilot* p, float x) {
  if (preset_chance(x)) p->damaged_bits |= SUBSYS_COMPUTER;
}
void damage_preset_subsystem_100(WorldObject*, AiPilot* p, float x) {
  if (preset_chance(x)) p->damaged_bits |= SUBSYS_AUX;
}
void damage_preset_subsystem_400(WorldObject*, AiPilot* p, float x) {
  if (preset_chance(x)) p->damaged_bits |= SUBSYS_DOCKING;
}

typedef void (*PresetFn)(WorldObject* obj, AiPilot* p, float fraction);
// The kind given to damage_preset_subsystem is the index here, so the order is part of the
// interface. The assertion below checks the count, not the order.
constexpr PresetFn k_presets[] = {
    damage_preset_attitude, damage_preset_engines,       damage_preset_launchers,
    damage_preset_crews,    damage_preset_subsystem_20,  damage_preset_subsystem_40,
    damage_preset_computer, damage_preset_subsystem_100, damage_preset_subsystem_400,
};
static_assert(sizeof k_presets / sizeof k_presets[0] == 9);

}  // namespace

void damage_preset_subsystem(WorldObject* obj, int16_t kind, float fraction) {
  AiPilot* p = pilot_of(obj);
  if (!p || kind < 0 || kind >= (int16_t)(sizeof k_presets / sizeof k_presets[0])) return;
  k_presets[kind](obj, p, fraction);
}

// ---- Spin ---------------------------------------------------------------------------------

void steer_angular_toward(WorldObject* obj, Vec3 point, Vec3 velocity, float m) {
  if (!obj || !obj->body) return;
  Body* b = obj->body;
  Vec3 a, v;
  // angular_rates turn about the craft's own axes, so both vectors are brought into them first.
  mat4_unrotate_dir(&a, &point, &b->matrix);
  mat4_unrotate_dir(&v, &velocity, &b->matrix);
  vec3_normalize(&a);
  const float len = vec3_normalize(&v);
  // Speed over radius limits the spin, so the same push turns a large craft more slowly. A radius
  // of 0 can't divide and takes the fixed limit.
  float cap = b->radius > 0.0f ? len / b->radius * DAMAGE_K_C1 / DAMAGE_K_C2 : DAMAGE_K_CAP;
  if (cap > DAMAGE_K_CAP) cap = 30.0f;
  const float k = len < DAMAGE_K_V ? len / DAMAGE_K_K : 60.0f;
  // The mass ratio sets the strength: a mass of 2000 against a craft of 1000 gives 2. The negated
  // test after it also catches a ratio that is not a number.
  float q = b->mass > 0.0f ? m / b->mass : DAMAGE_K_Q;
  if (!(q <= DAMAGE_K_Q)) q = 5.0f;
  q *= k;
  if (q > cap) q = cap;
  Vec3 c;
  // Only the signs of this product are used, to choose the direction of turn about each axis.
  vec3_cross(&a, &v, &c);
  const float ax = std::fabs(v.x), ay = std::fabs(v.y), az = std::fabs(v.z);
  // A rate already at the cap in the direction of the push is left alone, but a last push from
  // below may carry it past the cap.
  auto push = [cap, q](float& rate, bool up, float share) {
    if (up) {
      if (rate < cap) rate += share * q;
    } else if (rate > -cap) {
      rate -= share * q;
    }
  };
  // Each axis takes its share from the motion across it. A velocity straight along z pushes the
  // first two rates in full and the third not at all.
  push(b->angular_rates[0], c.x > 0.0f, ay + az);
  push(b->angular_rates[1], c.y > 0.0f, ax + az);
  push(b->angular_rates[2], c.z < 0.0f, ax + ay);
  for (float& r : b->angular_rates)
    if (!dbg_float_ok(r)) r = 0.0f;
}

void steer_match_object(WorldObject* obj, WorldObject* other, Vec3 point) {
  if (!obj || !obj->body || !other || !other->body) return;
  const Vec3 rel{other->body->velocity.x - obj->body->velocity.x, other->body->velocity.y - obj->body->velocity.y,
                 other->body->velocity.z - obj->body->velocity.z};
  // The other object's mass is the strength, so a heavy one spins a light craft harder.
  steer_angular_toward(obj, point, rel, other->body->mass);
  obj->body->flags |= BODY_STEERED;
}

// ---- Spare rolls --------------------------------------------------------------------------

int16_t damage_split_random(AiPilot* p, int32_t a) {
  if (!p) return 0;
  p->damage_taken += a;
  // The damage has been added even when -1 reports that the hull is exceeded.
  if (p->damage_taken > max_hull_of(p)) return -1;
  int16_t d = (int16_t)(max_hull_of(p) / 12);
  if (d < 2) d = 2;
  // The divisor runs from d / 2 up to d / 2 + d - 1 and is at least 1. A maximum of 120 gives d =
  // 10 and divisors of 5 to 14, so 60 returns 4 to 12.
  return (int16_t)(a / (sw_rand() % d + d / 2));
}

int32_t damage_random_roll(int32_t a, int32_t b, int16_t c) {
  // When b is more than a quarter of c, the range of the roll is multiplied: a 10, b 50 and c 100
  // give 10 * 7, so 1 to 70. With b 20 the plain roll of 1 to 10 is used.
  if (c != 0 && 4 * b > c) {
    const int16_t m = (int16_t)(a * (15 * b / c));
    if (m != 0) return sw_rand() % m + 1;
  }
  return a != 0 ? sw_rand() % a + 1 : 1;
}

void damage_register_hooks() {
  g_world_hooks.damage_on_hit_message = damage_on_hit_message;
  g_world_hooks.repair_tick = repair_tick;
  // The hook passes pointers where the function takes values, so a call with either one null is
  // dropped here.
  g_world_hooks.steer_angular_toward = [](WorldObject* obj, const Vec3* point, const Vec3* velocity, float strength) {
    if (point && velocity) steer_angular_toward(obj, *point, *velocity, strength);
  };
}
