// The 42 conditions, their evaluator and the geometric tests between two objects.
// Every condition reads all its operands before it decides, so a chain always ends
// behind its last condition.
#include "script/cond.h"

#include <cmath>
#include <initializer_list>
#include <cstring>

#include "script/hooks.h"
#include "script/interp.h"
#include "script/readers.h"

// Evaluates the conditions in a script's cells and measures how two world objects lie and move
// relative to each other. The chain evaluator picks a handler from a table by the cell's code; the
// handler advances the shared cursor over its operands and answers non-zero for true. Handlers see
// an object through a snapshot filled by a hook, and each one decides for itself what a missing
// object or hook means. A joiner after the first condition hands its result to the join routine,
// which evaluates the rest. The obj_ functions offer the same geometry to callers that hold object
// pointers instead of script cells.
const uint16_t k_scr_subsystem_bits[SCR_SUBSYSTEM_BITS] = {
    0x0001, 0x0002, 0x0004, 0x0008, 0x0010, 0x0020, 0x0040, 0x0080,
    0x0100, 0x0200, 0x0400, 0x0800, 0x1000, 0x2000, 0x4000, 0x8000,
};

namespace {
constexpr int32_t WORLD_WALK_MAX = 100000;  // a bound on the world list walk
constexpr uint8_t TRUE_BYTE = 0xFF;

// One object operand with its snapshot. The view means something only while exists is true; object
// may be non-null even when the world no longer knows it.
struct Obj {
  WorldObject* object;
  ScrObjectView view;
  bool exists;  // the name holds an object that the world knows
};

// Clears the view first, so that a null object or an uninstalled hook leaves value-initialised
// fields instead of stale ones. Callers must still test the result before they trust the fields.
bool view_of(WorldObject* o, ScrObjectView* v) {
  *v = ScrObjectView{};
  return o && g_scr_hooks.object_view && g_scr_hooks.object_view(o, v);
}

Obj read_object(ScriptCell** c) {
  Obj r;
  r.object = scr_arg_object(c);
  r.exists = view_of(r.object, &r.view);
  return r;
}

// An optional object name: given is false when the cell is no name or the name holds no object.
Obj read_opt_object(ScriptCell** c, bool* given) {
  Obj r;
  // A name that holds no object gives given = false, exactly as if the operand were absent, so
  // callers then use their general form of the test.
  ScriptSymbol* s = scr_arg_opt_data(c);
  r.object = scr_symbol_object(s);
  *given = r.object != nullptr;
  r.exists = view_of(r.object, &r.view);
  return r;
}

inline uint8_t yes(bool b) { return b ? TRUE_BYTE : 0; }

bool under_drive(const ScrObjectView& v) { return (v.body_flags & SCR_BODY_DRIVE) != 0; }

// Objects with the scaled role have their radius divided by the global scale: radius 500 at scale
// 10 counts as 50. A scale of zero means no scaling, which also avoids the division by zero.
float effective_radius(const ScrObjectView& v) {
  if ((v.side_role & SCR_ROLE_SCALED) && g_radius_scale != 0.0f) return v.radius / g_radius_scale;
  return v.radius;
}

// Subtracts and measures in double, because positions may be large compared with the distance
// between two objects.
double centre_distance(const ScrObjectView& a, const ScrObjectView& b) {
  Vec3d d{a.position.x - b.position.x, a.position.y - b.position.y, a.position.z - b.position.z};
  return vec3d_length(&d);
}

// Counts the world's objects whose view passes the test.
template <typename Test>
int32_t count_objects(Test test) {
  // Without the hook the count is 0, so a "count below n" condition is then true for every
  // positive n.
  if (!g_scr_hooks.world_next) return 0;
  int32_t n = 0, walked = 0;
  // The walk bound ends the loop even if the list never reaches its null end. Objects without a
  // view use up the bound but are not counted.
  for (WorldObject* o = g_scr_hooks.world_next(nullptr); o && walked < WORLD_WALK_MAX;
       o = g_scr_hooks.world_next(o), walked++) {
    ScrObjectView v;
    if (view_of(o, &v) && test(v)) n++;
  }
  return n;
}

WorldObject* dock_partner(WorldObject* a, WorldObject* b) {
  return g_scr_hooks.dock_partner ? g_scr_hooks.dock_partner(a, b) : nullptr;
}

bool player_view(ScrObjectView* v) { return view_of(g_player_craft, v); }

// ---- The conditions ----

uint8_t c_near(ScriptCell** c) {
  Obj a = read_object(c), b = read_object(c);
  float d = scr_arg_number(c);
  if (!a.exists || !b.exists || a.view.star_system != b.view.star_system) return 0;
  // Distance 0 asks for a default built from the plain radii, not the scaled ones scr_view_gap
  // uses. The objects are tried in order and the second is compared with the d the first may
  // already have replaced, so swapping them can change the result. Since a gap is never below 0, a
  // negative d makes the condition false.
  if (d == 0.0f) {
    d = a.view.radius + b.view.radius - SCR_NEAR_DEFAULT_SLACK;
    for (const Obj* o : {&a, &b}) {
      if (under_drive(o->view) && o->view.main_thrust * SCR_NEAR_THRUST_FACTOR > d) {
        d = SCR_NEAR_DRIVE_BASE - o->view.main_thrust * SCR_NEAR_DRIVE_FACTOR;
      }
    }
  }
  return yes(scr_view_gap(&a.view, &b.view) <= d);
}

// A missing object counts as far. This is not the exact opposite of c_near: at a gap equal to d
// both are true, star systems are not compared, and 0 is taken literally here.
uint8_t c_far(ScriptCell** c) {
  Obj a = read_object(c), b = read_object(c);
  float d = scr_arg_number(c);
  return yes(!a.exists || !b.exists || scr_view_gap(&a.view, &b.view) >= d);
}

uint8_t c_altitude_below(ScriptCell** c) {
  Obj a = read_object(c);
  float v = scr_arg_number(c);
  return yes(a.exists && (a.view.flags & SCR_OBJ_ALIVE) && a.view.altitude < v * SCR_ALTITUDE_FACTOR);
}

uint8_t c_moving_together(ScriptCell** c) {
  Obj a = read_object(c), b = read_object(c);
  float x = scr_arg_number(c);
  return yes(a.exists && b.exists && scr_view_moving_together(&a.view, &b.view, x));
}

// Also true for a name whose object still has a pointer but is no longer known to the world.
uint8_t c_gone(ScriptCell** c) { return yes(!read_object(c).exists); }

uint8_t c_engaging(ScriptCell** c) {
  Obj a = read_object(c);
  bool given;
  Obj b = read_opt_object(c, &given);
  // A missing attacker counts as true, while an existing one without a viewable target is false
  // below. Scripts waiting on this condition therefore go on once the attacker is gone.
  if (!a.exists) return TRUE_BYTE;
  WorldObject* t = a.view.controller_target;
  ScrObjectView tv;
  if (!view_of(t, &tv)) return 0;
  // Only the side bits are compared; the other role bits share the same field and would make two
  // objects of one side look different.
  bool other_side = (tv.side_role & SCR_ROLE_SIDE_MASK) != (a.view.side_role & SCR_ROLE_SIDE_MASK);
  return yes(other_side && (!given || b.object == t));
}

uint8_t c_in_system(ScriptCell** c) {
  float s = scr_arg_number(c);
  bool given;
  Obj o = read_opt_object(c, &given);
  // With an object named, its own system decides, and an object unknown to the world gives false.
  // Without one, the current system is tested. The number is compared as a float, so one with a
  // fraction matches no system.
  if (given) return yes(o.exists && s == (float)o.view.star_system);
  return yes(s == (float)g_current_system);
}

uint8_t c_planet_contacts_above(ScriptCell** c) { return yes((float)g_planet_contacts > scr_arg_number(c)); }

uint8_t c_autopilot_mode(ScriptCell** c) {
  int32_t n = scr_trunc(scr_arg_number(c));
  ScrObjectView p;
  return yes(player_view(&p) && (p.body_flags & SCR_BODY_AUTOPILOT) && g_autopilot_mode - SCR_AUTOPILOT_MODE_BASE == n);
}

uint8_t c_target_is(ScriptCell** c) {
  Obj a = read_object(c), b = read_object(c);
  // Compares pointers only, so b need not have a view; a must.
  return yes(a.exists && a.view.body_target == b.object);
}

uint8_t c_stage_is(ScriptCell** c) { return yes((float)g_scr_stage == scr_arg_number(c)); }

uint8_t c_docked(ScriptCell** c) {
  Obj a = read_object(c);
  bool given;
  Obj b = read_opt_object(c, &given);
  // Without a named partner the hook gets null, the same call c_not_docked makes.
  return yes(a.exists && dock_partner(a.object, given ? b.object : nullptr) != nullptr);
}

uint8_t c_not_docked(ScriptCell** c) {
  Obj a = read_object(c);
  // A missing object, or a missing hook, counts as not docked.
  return yes(!a.exists || dock_partner(a.object, nullptr) == nullptr);
}

uint8_t c_player_multi_launcher(ScriptCell**) {
  ScrObjectView p;
  return yes(player_view(&p) && p.launcher_count > 1);
}

uint8_t c_health_above(ScriptCell** c) {
  Obj a = read_object(c);
  float v = scr_arg_number(c);
  // The operand is counted down from SCR_UNIT, so a larger v lowers the threshold: v = 30 asks for
  // more than SCR_UNIT - 30. A missing object is false here but true in c_health_below; at exactly
  // the threshold both are false.
  return yes(a.exists && (float)a.view.health_percent > SCR_UNIT - v);
}

uint8_t c_health_below(ScriptCell** c) {
  Obj a = read_object(c);
  float v = scr_arg_number(c);
  return yes(!a.exists || (float)a.view.health_percent < SCR_UNIT - v);
}

uint8_t c_subsystem_damaged(ScriptCell** c) {
  Obj a = read_object(c);
  // Kept before the read moves the cursor, so the error points at the number itself.
  ScriptCell* at = *c;
  int32_t n = scr_trunc(scr_arg_number(c));
  // The range check must come before the table lookup below, and it stops the script even when the
  // object is missing.
  if (n < 0 || n >= SCR_SUBSYSTEM_BITS) {
    scr_run_error(SCR_STOP_NO_OPERAND, at, "subsystem %d does not exist (0 to %d)", (int)n, SCR_SUBSYSTEM_BITS - 1);
  }
  return yes(a.exists && a.view.has_pilot && (a.view.damage_bits & k_scr_subsystem_bits[n]));
}

uint8_t c_thrust_log_above(ScriptCell** c) {
  Obj a = read_object(c);
  float v = scr_arg_number(c);
  if (!a.exists) return 0;
  // An output of zero or less is replaced by 1, whose logarithm is 0, because log10 has no finite
  // value there. An output of 1000 gives 3, which is above 2.5 but not above 3.
  float out = a.view.engine_output > 0.0f ? a.view.engine_output : 1.0f;
  return yes(std::log10(out) > v);
}

// True when a is close enough to b, faces it and has nearly the same velocity. Either object being
// under drive rules it out.
uint8_t c_lined_up(ScriptCell** c) {
  Obj a = read_object(c), b = read_object(c);
  int32_t sw = scr_arg_opt_keyword(c, KW_SWITCH_FIRST, KW_SWITCH_LAST);
  if (!a.exists || !b.exists || under_drive(a.view) || under_drive(b.view)) return 0;
  // The range grows with the radius of b but is held between the fixed minimum and maximum.
  float range = b.view.radius * SCR_LINED_UP_RANGE_FACTOR;
  if (range < SCR_LINED_UP_RANGE_MIN) range = SCR_LINED_UP_RANGE_MIN;
  if (range > SCR_LINED_UP_RANGE_MAX) range = SCR_LINED_UP_RANGE_MAX;
  double dist = centre_distance(a.view, b.view);
  // A switch value of 1 lifts the range limit only; facing and speed are still tested.
  if (!(dist < range || sw == 1)) return 0;
  // Coinciding centres give no direction, and the division below would be by zero.
  if (dist <= 0.0) return 0;
  Vec3 dir{(float)((b.view.position.x - a.view.position.x) / dist),
           (float)((b.view.position.y - a.view.position.y) / dist),
           (float)((b.view.position.z - a.view.position.z) / dist)};
  if (vec3_dot(&dir, &a.view.forward) <= SCR_LINED_UP_FACING) return 0;
  // The length of the velocity difference is tested, so two fast objects pass if they move alike,
  // while equal speeds in different directions may not.
  Vec3 dv{a.view.velocity.x - b.view.velocity.x, a.view.velocity.y - b.view.velocity.y,
          a.view.velocity.z - b.view.velocity.z};
  return yes(vec3_length(&dv) < SCR_LINED_UP_SPEED);
}

uint8_t c_dialogue_done(ScriptCell** c) {
  ScriptSymbol* key = scr_arg_opt_data(c);
  // The operand is read before this shortcut, so the cursor still ends behind the condition. This
  // condition answers 1, not TRUE_BYTE, so results must be tested for non-zero.
  if (g_opt_skip_presentation) return 1;
  bool running = g_scr_hooks.dialogue_is_running && g_scr_hooks.dialogue_is_running(key);
  return running ? 0 : 1;
}

uint8_t c_class_count_below(ScriptCell** c) {
  int32_t cls = scr_arg_keyword(c, KW_CLASS_FIRST, KW_CLASS_LAST);
  int32_t side = scr_arg_keyword(c, KW_SIDE_FIRST, KW_SIDE_LAST);
  float n = scr_arg_number(c);
  int32_t count = count_objects(
      [&](const ScrObjectView& v) { return v.has_pilot && v.pilot_class == cls && v.pilot_side == side; });
  return yes((float)count < n);
}

uint8_t c_role_count_below(ScriptCell** c) {
  float n = scr_arg_number(c);
  uint32_t mask = scr_arg_keyword_mask(c, KW_ROLE_FIRST, KW_ROLE_LAST, false);
  // An object must carry every role in the mask, not just one of them. A mask of 0 would match
  // every viewable object.
  int32_t count = count_objects([&](const ScrObjectView& v) { return (v.side_role & mask) == mask; });
  return yes((float)count < n);
}

uint8_t c_group_count_below(ScriptCell** c) {
  int32_t g = scr_trunc(scr_arg_number(c));
  float n = scr_arg_number(c);
  int32_t count = count_objects([&](const ScrObjectView& v) { return v.has_pilot && v.pilot_group == g; });
  return yes((float)count < n);
}

uint8_t c_side_count_at_most(ScriptCell** c) {
  int32_t side = scr_arg_keyword(c, KW_SIDE_FIRST, KW_SIDE_LAST);
  // An absent number reads as 0, so the condition then asks that the side has no objects left.
  float n = scr_arg_opt_number(c);
  int32_t count = g_scr_hooks.census_count_side ? g_scr_hooks.census_count_side(side) : 0;
  return yes((float)count <= n);
}

// False as soon as the hook delivers an object, so evaluating it can also change script state: the
// object may be stored for the script to use. The join evaluates its right-hand side in any case,
// so this happens there even when the first result already settles the answer.
uint8_t c_respawn_empty(ScriptCell** c) {
  Obj a = read_object(c);
  int32_t k = scr_trunc(scr_arg_number(c));
  uint32_t mask = scr_arg_keyword_mask(c, KW_ROLE_FIRST, KW_ROLE_LAST, true);
  WorldObject* r = g_scr_hooks.spawn_pool_respawn ? g_scr_hooks.spawn_pool_respawn(mask, k, a.object) : nullptr;
  if (!r) return TRUE_BYTE;
  WorldObject* head = g_scr_hooks.parked_head ? g_scr_hooks.parked_head() : nullptr;
  // The parked head is not stored in the last-object name. After any store the decoded cells must
  // be dropped, as they may rest on the old value.
  if (r != head && g_sym_last_object) {
    g_sym_last_object->value = (intptr_t)r;
    scr_decoded_forget();
  }
  return 0;
}

uint8_t c_alive(ScriptCell** c) {
  Obj a = read_object(c);
  return yes(a.exists && (a.view.flags & SCR_OBJ_ALIVE));
}

uint8_t c_has_roles(ScriptCell** c) {
  Obj a = read_object(c);
  uint32_t mask = scr_arg_keyword_mask(c, KW_ROLE_FIRST, KW_ROLE_LAST, true);
  return yes(a.exists && (a.view.side_role & mask) == mask);
}

// a keeps itself facing b: its move routine is the face-target behaviour and b is the
// object it faces (its shooter field). False whenever either is missing.
uint8_t c_facing_idle(ScriptCell** c) {
  Obj a = read_object(c), b = read_object(c);
  return yes(a.exists && b.exists && a.view.move_is_face_target && a.view.shooter == b.object);
}

uint8_t c_is_contact(ScriptCell** c) {
  Obj a = read_object(c);
  return yes(a.exists && g_scr_hooks.contacts_find_contact && g_scr_hooks.contacts_find_contact(a.object) != 0);
}

uint8_t c_countdown_over(ScriptCell**) { return yes(g_script_countdown < 1); }

uint8_t c_countdown_below(ScriptCell** c) { return yes((float)g_script_countdown < scr_arg_number(c)); }

uint8_t c_timer_due(ScriptCell** c) {
  Obj a = read_object(c);
  return yes(a.exists && g_scr_hooks.timer_due && g_scr_hooks.timer_due(a.object));
}

uint8_t c_class_is(ScriptCell** c) {
  Obj a = read_object(c);
  int32_t cls = scr_arg_keyword(c, KW_CLASS_FIRST, KW_CLASS_LAST);
  return yes(a.exists && a.view.has_pilot && a.view.pilot_class == cls);
}

uint8_t c_group_is(ScriptCell** c) {
  Obj a = read_object(c);
  int32_t g = scr_trunc(scr_arg_number(c));
  return yes(a.exists && a.view.has_pilot && a.view.pilot_group == g);
}

uint8_t c_event_flag(ScriptCell** c) {
  Obj a = read_object(c);
  return yes(a.exists && g_scr_hooks.take_event_flag && g_scr_hooks.take_event_flag(a.object));
}

uint8_t c_equal(ScriptCell** c) { return scr_arg_pair(c); }
uint8_t c_greater(ScriptCell** c) { return scr_arg_pair_b(c); }

uint8_t c_drive_engaged(ScriptCell** c) {
  Obj a = read_object(c);
  return yes(a.exists && under_drive(a.view));
}

uint8_t c_marked(ScriptCell** c) {
  Obj a = read_object(c);
  return yes(a.exists && (a.view.controller_flags & SCR_CTRL_MARKED));
}

uint8_t c_objective_state(ScriptCell** c) {
  int32_t state = scr_arg_keyword(c, KW_OBJECTIVE_STATE_FIRST, KW_OBJECTIVE_STATE_LAST);
  int32_t id = scr_trunc(scr_arg_opt_number(c));
  // An absent id reads as 0. Both hooks are needed, and the result of the first goes unchecked
  // into the second.
  if (!g_scr_hooks.goal_find || !g_scr_hooks.goal_has_state) return 0;
  return yes(g_scr_hooks.goal_has_state(g_scr_hooks.goal_find(id), state));
}

uint8_t c_remote_control(ScriptCell**) { return yes(g_remote_object != nullptr); }

uint8_t c_launcher_empty(ScriptCell** c) {
  Obj a = read_object(c);
  int32_t n = scr_trunc(scr_arg_number(c));
  // A missing object is false, but an existing one without the hook counts as empty.
  if (!a.exists) return 0;
  return yes(!g_scr_hooks.launcher_empty || g_scr_hooks.launcher_empty(a.object, n));
}

typedef uint8_t (*CondFn)(ScriptCell** cursor);
// Indexed by code - COND_FIRST, so the order must follow the condition codes exactly; a handler in
// the wrong place would read another condition's operands.
constexpr CondFn k_conditions[COND_COUNT] = {
    c_near,
    c_far,
    c_altitude_below,
    c_moving_together,
    c_gone,
    c_engaging,
    c_in_system,
    c_planet_contacts_above,
    c_autopilot_mode,
    c_target_is,
    c_stage_is,
    c_docked,
    c_not_docked,
    c_player_multi_launcher,
    c_health_above,
    c_health_below,
    c_subsystem_damaged,
    c_thrust_log_above,
    c_lined_up,
    c_dialogue_done,
    c_class_count_below,
    c_role_count_below,
    c_group_count_below,
    c_side_count_at_most,
    c_respawn_empty,
    c_alive,
    c_has_roles,
    c_facing_idle,
    c_is_contact,
    c_countdown_over,
    c_countdown_below,
    c_timer_due,
    c_class_is,
    c_group_is,
    c_event_flag,
    c_equal,
    c_greater,
    c_drive_engaged,
    c_marked,
    c_objective_state,
    c_remote_control,
    c_launcher_empty,
};
static_assert(sizeof k_conditions / sizeof k_conditions[0] == COND_COUNT);
}  // namespace

// Evaluates the condition at the cursor and whatever is joined to it. There is no loop: later
// joiners are left to the evaluation of the right-hand side, so AND gets no precedence over OR
// here.
uint8_t scr_eval_condition_chain(ScriptCell** cursor) {
  ScriptCell* at = *cursor;
  int32_t code = at->code;
  if (code < COND_FIRST || code > COND_LAST) {
    char d[128];
    scr_describe_cell(at, d, sizeof d);
    // The table index below relies on this call not returning.
    scr_run_error(SCR_STOP_BAD_CONDITION, at, "a condition expected, found %s", d);
  }
  *cursor = at + 1;
  uint8_t result = k_conditions[code - COND_FIRST](cursor);
  int32_t next = (*cursor)->code;
  if (next == COND_JOIN_AND || next == COND_JOIN_OR) return scr_eval_condition_join(cursor, result);
  return result;
}

// Expects the cursor on the joiner itself and reads its code before stepping past it. Any non-zero
// first counts as true, and the result is normalised to TRUE_BYTE or 0.
uint8_t scr_eval_condition_join(ScriptCell** cursor, uint8_t first) {
  int32_t joiner = (*cursor)->code;
  *cursor += 1;
  // The right-hand side is always evaluated: every operand of the chain is consumed.
  bool rest = scr_eval_condition(cursor) != 0;
  bool r = joiner == COND_JOIN_AND ? (first != 0 && rest) : (first != 0 || rest);
  return r ? TRUE_BYTE : 0;
}

// Distance between the surfaces: centres 100 apart with radii 30 and 20 give 50. Overlapping
// objects give 0, never a negative gap.
float scr_view_gap(const ScrObjectView* a, const ScrObjectView* b) {
  double gap = centre_distance(*a, *b) - effective_radius(*a) - effective_radius(*b);
  return gap > 0.0 ? (float)gap : 0.0f;
}

// The one number x serves as two limits: the largest speed difference, relative to the sum of both
// speeds, and the largest angle between the directions in degrees. Speeds 60 and 40 differ by 20 /
// 100 = 0.2, times SCR_MOVING_TOGETHER_PERCENT.
bool scr_view_moving_together(const ScrObjectView* a, const ScrObjectView* b, float x) {
  if (under_drive(*a) || under_drive(*b)) return false;
  float sa = vec3_length(&a->velocity), sb = vec3_length(&b->velocity);
  float sum = sa + sb;
  float percent = sum > 0.0f ? std::fabs(sa - sb) * SCR_MOVING_TOGETHER_PERCENT / sum : 0.0f;
  if (percent > x) return false;
  // Two objects at rest move together; they have no direction to normalise and compare.
  if (sa == 0.0f && sb == 0.0f) return true;
  Vec3 va = a->velocity, vb = b->velocity;
  vec3_normalize(&va);
  vec3_normalize(&vb);
  // The cosine falls as the angle grows, so "at least cos x" means "at most x degrees apart".
  return vec3_dot(&va, &vb) >= (float)std::cos(x * MATH_DEG_TO_RAD);
}

// Gives 0 when either object has no view, which a caller cannot tell from touching objects; check
// that both exist first if that matters. obj_centre_distance does the same.
float obj_gap(WorldObject* a, WorldObject* b) {
  ScrObjectView va, vb;
  if (!view_of(a, &va) || !view_of(b, &vb)) return 0.0f;
  return scr_view_gap(&va, &vb);
}

float obj_centre_distance(WorldObject* a, WorldObject* b) {
  ScrObjectView va, vb;
  if (!view_of(a, &va) || !view_of(b, &vb)) return 0.0f;
  return (float)centre_distance(va, vb);
}

bool obj_moving_together(WorldObject* a, WorldObject* b, float x) {
  ScrObjectView va, vb;
  if (!view_of(a, &va) || !view_of(b, &vb)) return false;
  return scr_view_moving_together(&va, &vb, x);
}
