// The update rules of the ship systems. o, v, h and T below are the system's output,
// level, health and temperature; i1..i4 the outputs of its inputs (0 for a missing one);
// dt the frame time in seconds. The constants are in shipsys_tuning.h.
#include <cmath>
#include <cstring>

#include "app/app.h"
#include "world/handler.h"
#include "world/hooks.h"
#include "world/msg.h"
#include "world/readouts.h"
#include "world/shipsys.h"
#include "world/shipsys_tuning.h"

namespace {

// Computes what each ship system delivers from the outputs of its inputs, its health and often a
// stored level. Many rules move the level over the frame time and then deliver health times level,
// so damage cuts the output at once while the level runs its own course. Rules affect each other
// through the shared records, and so depend on the order in which shipsys_update calls them. The
// heat rules also post warnings, and a severe overheating makes the craft hit itself. The table at
// the end turns the design's rule ids into functions.
float in(const ShipSystem* s, int n) { return s->inputs[n - 1] ? s->inputs[n - 1]->output : 0.0f; }
float dt() { return g_frame_seconds; }

// The overheating craft's reaction: an event-log entry and a hit to itself.
void meltdown() {
  WorldObject* craft = g_systems_craft;
  if (!craft) return;
  if (g_world_hooks.log_event) {
    const char* name = g_world_hooks.pilot_name ? g_world_hooks.pilot_name(craft) : nullptr;
    g_world_hooks.log_event(LOG_EVENT_OVERHEAT, name ? name : "", nullptr);
  }
  HitInfo hit;
  memset(&hit, 0, sizeof hit);
  msg_post(craft->mailbox, craft->mailbox, 0, MSG_HIT, (int32_t)sizeof hit, &hit);
}

// The heating of a frame's shots by the factor (n / dt) / divisor - e, then the cooling
// towards k. A frame of no time heats nothing (the shot rate has no meaning there).
void shots_heat(ShipSystem* s, const ShipsysRuleK& k, float divisor) {
  int16_t n = s->shots;
  // The counter is cleared even in a frame of no time, so those shots are dropped and do not heat
  // a later frame.
  s->shots = 0;
  // The factor multiplies the present temperature. Two shots in 0.05 s are a rate of 40, which is
  // divided by the divisor and lowered by k.e.
  if (n > 0 && dt() > 0.0f) s->temperature = ((float)n / dt() / divisor - k.e) * s->temperature;
  s->temperature = s->temperature - (k.k - s->temperature) * dt() * k.c;
}

// The heat margin q - T, never below M (then 0).
float heat_margin(const ShipSystem* s, const ShipsysRuleK& k) {
  float x = k.q - s->temperature;
  return x < SHIPSYS_M ? 0.0f : x;
}

void gunner(ShipSystem* s, int32_t slot) {
  const ShipsysRuleK& k = K_GUNNER;
  float h = s->health;
  // A health below k.a counts as 0.75, except exactly SHIPSYS_Z, which stays as it is and stops
  // the gunner.
  float u = (h < k.a && h != SHIPSYS_Z) ? 0.75f : h;
  float g = in(s, 1) == SHIPSYS_Z ? 0.0f : u;
  s->output = g;
  // Has to come before heat_margin, which reads the temperature updated here.
  shots_heat(s, k, SHIPSYS_V2);
  float x = heat_margin(s, k);
  s->output = (SHIPSYS_P - x * k.r / k.s) * g;
  // Applied after health and heat, so a live second input guarantees SHIPSYS_L even when g is 0.
  if (s->output < SHIPSYS_L && in(s, 2) > SHIPSYS_Z) s->output = SHIPSYS_L;
  if (g_systems_craft && g_world_hooks.pilot_turret_skill)
    g_world_hooks.pilot_turret_skill(g_systems_craft, slot, (int8_t)(s->output * k.b));
}

}  // namespace

// The body's health is a copy of this system's health, cut to a whole number. A value written
// there by other code lasts only until this rule runs again.
void shipsys_export_level(ShipSystem* s) {
  if (g_systems_craft && g_systems_craft->body)
    g_systems_craft->body->health = (int32_t)(s->health * SHIPSYS_HEALTH_PERCENT);
}

void shipsys_rule_store(ShipSystem* s) {
  const ShipsysRuleK& k = K_STORE;
  float g = in(s, 2) > SHIPSYS_Z ? 1.0f : 0.0f;
  // With input 1 at k.a or more, the level moves by the difference between input 3 and the output;
  // otherwise by the output alone. That output is still last frame's, as the new one is set at the
  // end.
  if (in(s, 1) >= k.a)
    s->level -= (in(s, 3) - s->output) * dt() * k.b;
  else
    s->level -= s->output * dt() * k.c;
  if (s->inputs[3]) s->temperature = s->inputs[3]->temperature;
  s->output = g * s->health * s->level;
}

void shipsys_rule_none(ShipSystem*) {}

void shipsys_rule_follow_gated(ShipSystem* s) {
  const ShipsysRuleK& k = K_FOLLOW_GATED;
  // The level follows input 2 less a share of input 3. Because the change is subtracted, the sign
  // of k.b decides whether the level nears that target or leaves it.
  if (s->on && in(s, 1) > k.a)
    s->level -= (in(s, 2) - k.c * in(s, 3) - s->level) * dt() * k.b;
  else
    s->level -= s->level * dt() * k.d;
  s->output = s->health * s->level;
}

namespace {
void follow_floor(ShipSystem* s, const ShipsysRuleK& k) {
  s->level -= (in(s, 1) - s->level) * dt() * k.a;
  s->output = s->health * s->level;
  // The floor acts after health and leaves the level alone: level 0.8 at health 0.5 gives 0.4, and
  // an input 2 of 0.6 lifts the output to 0.6.
  if (s->output < in(s, 2)) s->output = in(s, 2);
}
}  // namespace

void shipsys_rule_follow_floor(ShipSystem* s) { follow_floor(s, K_FOLLOW_FLOOR); }

void shipsys_rule_follow_floor_on(ShipSystem* s) {
  if (!s->on) {
    s->level = 0.0f;  // the output keeps its last value
    return;
  }
  follow_floor(s, K_FOLLOW_FLOOR_ON);
}

void shipsys_rule_excite(ShipSystem* s) {
  const ShipsysRuleK& k = K_EXCITE;
  float x = in(s, 1) - SHIPSYS_D1;
  // The step is the gap to SHIPSYS_D2 times the excess of input 1 over SHIPSYS_D1, so it shrinks
  // as the level comes close.
  if (s->on && x > SHIPSYS_Z)
    s->level += (SHIPSYS_D2 - s->level) * x * SHIPSYS_D2 * dt();
  else if (s->on)
    s->level *= x * k.d * dt() - k.e;
  else
    s->level -= s->level * dt() * k.f;
  s->output = s->health * s->level;
}

void shipsys_rule_drive_power(ShipSystem* s) {
  const ShipsysRuleK& k = K_DRIVE_POWER;
  // These are record numbers from ShipsysRecord and have to change with it.
  static constexpr int16_t feeding[] = {20, 19, 23, 24, 25, 26, 27};
  // Cleared on each run, so the warning goes out as soon as all feeding systems are back.
  g_shipsys_warning = nullptr;
  float x = in(s, 1) - SHIPSYS_D1;
  bool fed = true;
  // The test is strict: a system held at exactly SHIPSYS_L by its emergency floor does not count
  // as feeding.
  for (int16_t n : feeding) fed = fed && g_ship_systems[n].output > SHIPSYS_L;
  if (fed) {
    if (x > SHIPSYS_Z)
      s->level += (SHIPSYS_F - s->level) * x * SHIPSYS_D2 * dt();
    else
      s->level *= x * k.d * dt() - k.e;
  } else {
    g_shipsys_warning = s;
    // Drains by a fixed amount per second whatever the level, and stops at 0.
    s->level -= dt() * k.g;
    if (s->level <= SHIPSYS_Z) s->level = 0.0f;
  }
  // Health is left out, so damage to this system does not lower its output.
  s->output = s->level;
}

void shipsys_rule_copy_input(ShipSystem* s) {
  s->level = in(s, 2);
  s->output = s->health * in(s, 2);
}

// Reads the coolant record directly and not through the inputs, so the design table cannot
// redirect it.
void shipsys_rule_copy_heat(ShipSystem* s) {
  s->temperature = g_ship_systems[SHIPSYS_COOLANT].temperature;
  s->output = s->health;
}

void shipsys_rule_heat(ShipSystem* s) {
  const ShipsysRuleK& k = K_HEAT;
  if (s->on)
    s->level -= (SHIPSYS_H - s->level) * dt() * k.a;
  else
    s->level -= s->level * dt() * k.b;
  // The new output is needed in the temperature step below, so it has to be set first.
  s->output = s->health * s->level;
  float old_t = s->temperature;
  float t = s->temperature;
  s->temperature = (t + (k.k - t) * in(s, 3) * s->output * dt() / k.c) * (in(s, 4) * dt() / k.d - k.e);
  shipsys_warn_thresholds(old_t, s->temperature, s);
  // Tests the state and not a crossing, so the hit is posted again every frame while the
  // temperature stays above k.m.
  if (s->temperature > k.m) meltdown();
}

void shipsys_rule_charge_gated(ShipSystem* s) {
  const ShipsysRuleK& k = K_CHARGE_GATED;
  if (s->on && in(s, 2) > SHIPSYS_Z && in(s, 1) > k.a)
    s->level -= (SHIPSYS_H - s->level) * dt() * k.b;
  else
    s->level -= s->level * dt() * k.c;
  s->output = s->health * s->level;
}

void shipsys_rule_constant_one(ShipSystem* s) { s->output = 1.0f; }

void shipsys_rule_consume(ShipSystem* s) { s->output -= in(s, 1) * dt() * K_CONSUME.a; }

void shipsys_rule_charge(ShipSystem* s) {
  const ShipsysRuleK& k = K_CHARGE;
  // Works like the gated charge but without its threshold on input 1. Switched off or unfed, the
  // level changes in proportion to itself.
  if (s->on && in(s, 2) > SHIPSYS_Z)
    s->level -= (SHIPSYS_H - s->level) * dt() * k.a;
  else
    s->level -= s->level * dt() * k.b;
  s->output = s->health * s->level;
}

// A destroyed system (health 0) holds nothing rather than draining by an infinite amount.
void shipsys_rule_consume_by_health(ShipSystem* s) {
  float old_o = s->output;
  // Tested before the drain: 0.01 less 0.03 leaves -0.02 for one frame, and the next call sets 0.
  // Damage speeds the drain, since health 0.5 doubles the amount taken.
  if (s->output <= SHIPSYS_Z || s->health <= SHIPSYS_Z)
    s->output = 0.0f;
  else
    s->output -= in(s, 1) * dt() * (SHIPSYS_H / s->health) * SHIPSYS_C1;
  shipsys_warn_levels(old_o, s->output, s);
}

void shipsys_rule_supply_floor(ShipSystem* s) {
  s->output = in(s, 2) * s->health;
  // The floor comes after health, so even a destroyed system delivers SHIPSYS_L while input 3 is
  // live.
  if (s->output < SHIPSYS_L && in(s, 3) > SHIPSYS_Z) s->output = SHIPSYS_L;
}

void shipsys_rule_gun_heat(ShipSystem* s) {
  const ShipsysRuleK& k = K_GUN_HEAT;
  float u = in(s, 1) == SHIPSYS_Z ? 0.0f : in(s, 2);
  // Here the floor comes before health, so damage reduces the emergency supply too: at health 0.5
  // only half of SHIPSYS_L is left.
  if (u < SHIPSYS_L && in(s, 3) > SHIPSYS_Z) u = SHIPSYS_L;
  s->output = s->health * u;
  float old_t = s->temperature;
  shots_heat(s, k, SHIPSYS_V1);
  shipsys_heat_warning(old_t, s->temperature, s);
  if (s->temperature > k.m) {
    // The margin shrinks as the gun heats, which cuts the output further. Once it reaches 0 the
    // cut stays at k.r / k.s.
    float x = heat_margin(s, k);
    s->output *= SHIPSYS_P - (k.r - x) / k.s;
  }
}

void shipsys_rule_gunner_a(ShipSystem* s) { gunner(s, 0); }
void shipsys_rule_gunner_b(ShipSystem* s) { gunner(s, 1); }

// Gives full output or none: health matters only as a threshold and does not scale the result.
void shipsys_rule_switch(ShipSystem* s) {
  s->output = (in(s, 1) != SHIPSYS_Z && s->health >= K_SWITCH.a) ? 1.0f : 0.0f;
}

void shipsys_rule_scale_input(ShipSystem* s) { s->output = in(s, 1) * s->health; }

// The entries must stand in the order of ShipsysRuleId, because shipsys_init indexes the table by
// it. An entry left off the end would be null, and shipsys_update would skip that rule without
// notice.
const std::array<ShipsysRuleFn, SHIPSYS_RULE_COUNT> k_shipsys_rules = {
    nullptr,
    shipsys_export_level,
    shipsys_rule_store,
    shipsys_rule_none,
    shipsys_rule_follow_gated,
    shipsys_rule_follow_floor,
    shipsys_rule_follow_floor_on,
    shipsys_rule_excite,
    shipsys_rule_drive_power,
    shipsys_rule_copy_input,
    shipsys_rule_copy_heat,
    shipsys_rule_heat,
    shipsys_rule_charge_gated,
    shipsys_rule_constant_one,
    shipsys_rule_consume,
    shipsys_rule_charge,
    shipsys_rule_consume_by_health,
    shipsys_rule_supply_floor,
    shipsys_rule_gun_heat,
    shipsys_rule_gunner_a,
    shipsys_rule_gunner_b,
    shipsys_rule_switch,
    shipsys_rule_scale_input,
};
