// The steering controller.
#include "world/steer.h"

#include <algorithm>
#include <cmath>

#include "world/flight.h"
#include "world/hooks.h"
#include "world/obj.h"
#include "world/orbit.h"
#include "world/step.h"
#include "world/tuning.h"

// Turns wishes such as reaching a point, matching a velocity or facing a direction into stick
// deflections, demanded angles and thrust for a craft. The point functions choose a velocity,
// often through a speed profile; the velocity functions take its difference from the current one;
// the thrust functions limit that difference, write it in body axes and turn the craft. Turns work
// in degrees from the components of a direction in the craft's own frame. pilot_turn_towards sets
// BODY_STEERED, after which the pitch, yaw and roll setters refuse to act, so the first such turn
// wins while the flag stays set.
float g_steer_distance;
// 255 when the last pilot_steer asked for a velocity change pointing against the facing, otherwise
// 0. Like the distance, it is shared by all craft and overwritten by the next call.
uint8_t g_steer_braking;

namespace {

constexpr float RAD_TO_DEG = 57.29577951308232f;

// Stands in for a null flight model, so the functions below can read its fields without a test of
// their own.
const FlightModel k_no_flight_model{};

const FlightModel* model_or_none(const FlightModel* fm) { return fm ? fm : &k_no_flight_model; }
const FlightModel* body_model(const WorldObject* obj) { return model_or_none(obj->body->flight_model); }

// An object without a body counts as unlocked, so the axis setters still work on it.
bool locked(const WorldObject* obj) { return obj->body && (obj->body->flags & BODY_STEERED); }

float clamp_unit(float s) {
  // NaN is the one value unequal to itself. std::clamp would pass it through, and it would then
  // spread into the deflections.
  if (!(s == s)) return 0.0f;  // NaN: no turn
  return std::clamp(s, -1.0f, 1.0f);
}

// The clamp matters because rounding can leave a unit vector's component just above 1, where asin
// gives NaN.
float asin_deg(float s) { return std::asin(clamp_unit(s)) * RAD_TO_DEG; }

// The full deflection a turn of this sign pushes toward.
float full_deflection(float angle) { return angle >= 0.0f ? STEER_D_NEG : STEER_D_POS; }

// Weight that is greatest at angle 0 and shrinks as the angle nears STEER_K_ANG; a higher power
// makes it shrink faster. The roll setter returns it so that the next axis holds back while much
// roll remains.
float smoothing(float angle, int power) {
  float f = STEER_K_ONE - std::fabs(angle / STEER_K_ANG);
  float p = f;
  for (int i = 1; i < power; i++) p *= f;
  return p;
}

// Seconds to turn angle degrees at rate degrees a second; an axis that cannot turn costs
// STEER_NO_TURN unless it need not turn at all.
float turn_cost(float angle, float rate) {
  // Tested before the rate, so an axis that is already aligned costs nothing even at rate 0.
  // Otherwise 90 degrees at 30 a second costs 3 seconds.
  if (angle == 0.0f) return 0.0f;
  return rate > 0.0f ? std::fabs(angle) / rate : STEER_NO_TURN;
}

Vec3 sub(const Vec3& a, const Vec3& b) { return Vec3{a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 add(const Vec3& a, const Vec3& b) { return Vec3{a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 scale(const Vec3& a, float k) { return Vec3{a.x * k, a.y * k, a.z * k}; }
Vec3 unit(Vec3 a) {
  vec3_normalize(&a);
  return a;
}
Vec3 translation(const Mat4& m) { return Vec3{m.m[12], m.m[13], m.m[14]}; }
// The craft's nose direction in world space when given its body matrix.
Vec3 z_column(const Mat4& m) { return Vec3{m.m[8], m.m[9], m.m[10]}; }
// n != 0 ? a / n : 0, for the components of a direction whose projection may vanish.
float ratio(float a, float n) { return n != 0.0f ? a / n : 0.0f; }

// Thrust is held in the body's own axes, z along the nose, so callers must convert world vectors
// first.
void set_thrust(Body* b, const Vec3& t) {
  b->thrust[0] = t.x;
  b->thrust[1] = t.y;
  b->thrust[2] = t.z;
}

// Closeness to a radius: max(0, 1 - (d - radius) / radius); a radius not above 0 is
// reached only at the point itself.
float closeness(float d, float radius) {
  // With radius 100, a distance of 150 gives 0.5 and 200 or more gives 0. Inside the radius the
  // value passes 1: a distance of 50 gives 1.5, and the point itself gives 2.
  if (!(radius > 0.0f)) return d <= 0.0f ? 1.0f : 0.0f;
  return std::max(0.0f, 1.0f - (d - radius) / radius);
}

}  // namespace

// ---- Angles -----------------------------------------------------------------------------------

float pilot_axis_angle(float s, float c) {
  // s is the sine part and c the part along the nose. Small errors ahead give exactly 0, which
  // keeps the craft from hunting around its target.
  s = clamp_unit(s);
  if (std::fabs(s) < STEER_K_DEAD && c > STEER_K_AHEAD) return 0.0f;
  return pilot_axis_angle_plain(s, c);
}

float pilot_axis_angle_plain(float s, float c) {
  s = clamp_unit(s);
  // The sine alone cannot tell 30 degrees from 150, so asin is used just while the target is far
  // enough in front. Otherwise a fixed angle is returned, with its side taken from the sign of s.
  // Ahead, s = 0.5 gives -30: the result has the opposite sign to s.
  if (c > STEER_K_FRONT) return -asin_deg(s);
  return s < 0.0f ? STEER_A_NEG : STEER_A_POS;
}

// Roll version: the sign of s is kept and the result stays within 90 degrees either way. c merely
// helps detect that both parts are too small to define a roll, as when the target is dead ahead.
float pilot_axis_angle_b(float s, float c) {
  if (std::fabs(s) < STEER_K_ROLL_DEAD && std::fabs(c) < STEER_K_ROLL_DEAD) return 0.0f;
  return asin_deg(s);
}

Vec3* body_dir_to_local(Vec3* out, const Mat4* m, const Vec3* dir) {
  mat4_unrotate_dir(out, dir, m);
  vec3_normalize(out);
  return out;
}

// ---- Axis setters -----------------------------------------------------------------------------

float pilot_pitch_to(WorldObject* obj, float angle, const FlightModel*, float factor) {
  // A locked craft keeps its deflection and demanded angle, and the 0 returned tells the caller
  // that nothing was turned.
  if (locked(obj)) return 0.0f;
  float p = smoothing(angle, 2);
  obj->demanded_angles[0] = angle;
  // The old deflection is part of the new one, so the stick moves over successive calls and a
  // second call in the same frame shifts it again. factor is the weight left by the axis turned
  // before; at 0 the deflection is 0.
  obj->pitch = p * factor * (obj->pitch - full_deflection(angle)) / STEER_K_HALF;
  return factor * factor;
}

float pilot_set_yaw(WorldObject* obj, float angle, const FlightModel*, float factor) {
  if (locked(obj)) return 0.0f;
  float p = smoothing(angle, 2);
  obj->demanded_angles[1] = angle;
  obj->yaw = p * factor * (obj->yaw - full_deflection(angle)) / STEER_K_HALF;
  return factor * factor;
}

float pilot_roll_to(WorldObject* obj, float angle) {
  if (locked(obj)) return 0.0f;
  float p = smoothing(angle, 3);
  obj->demanded_angles[2] = angle;
  // Unlike pitch and yaw, roll is not scaled by its own weight, because it is the axis that goes
  // first; the weight is handed back for the next one.
  obj->roll = (obj->roll - full_deflection(angle)) / STEER_K_HALF;
  // Near the target angle the deflection fades in proportion: at a quarter of STEER_K_FINE a
  // quarter remains, and at angle 0 none does.
  if (std::fabs(angle) < STEER_K_FINE) obj->roll *= std::fabs(angle) / STEER_K_FINE;
  return p;
}

// ---- Turns ------------------------------------------------------------------------------------

float pilot_turn_towards(WorldObject* obj, const Vec3& dir_in, const FlightModel* fm) {
  if (locked(obj)) return 0.0f;
  fm = model_or_none(fm);
  Vec3 dir = dir_in;
  // A direction of no length (or not a number) is straight ahead: no turn.
  if (!(vec3_normalize(&dir) > 0.0f)) dir = Vec3{0.0f, 0.0f, 1.0f};
  // Negated because pilot_axis_angle gives the opposite sign to its sine, while yaw is positive
  // towards positive x. Pitch keeps the sign as returned.
  float yaw = -pilot_axis_angle(dir.x, dir.z);
  float pitch = pilot_axis_angle(dir.y, dir.z);
  float roll_for_pitch = pilot_axis_angle_b(dir.x, dir.y);
  float roll_for_yaw = pilot_axis_angle_b(dir.y, dir.x);
  // Compares two ways to bring the nose round: roll then pitch, or roll then yaw. A pitch of 30
  // degrees at 60 a second plus a roll of 45 at 90 costs 1 second; a yaw of 30 at 20 plus the same
  // roll costs 2, so pitch is used. The outer rate test is needed because turn_cost returns 0 for
  // angle 0 even on an axis that cannot turn.
  float t1 = fm->pitch_rate > 0.0f ? turn_cost(pitch, fm->pitch_rate) + turn_cost(roll_for_pitch, fm->roll_rate)
                                   : STEER_NO_TURN;
  float t2 =
      fm->yaw_rate > 0.0f ? turn_cost(yaw, fm->yaw_rate) + turn_cost(roll_for_yaw, fm->roll_rate) : STEER_NO_TURN;
  float result;
  // A tie goes to yaw, including when neither axis can turn. The axis not chosen keeps its earlier
  // deflection.
  if (t1 < t2) {
    float r = pilot_roll_to(obj, roll_for_pitch);
    result = pilot_pitch_to(obj, pitch, fm, r);
  } else {
    float r = pilot_roll_to(obj, roll_for_yaw);
    result = pilot_set_yaw(obj, yaw, fm, r);
  }
  // Must come after the setters: they test this flag themselves and would do nothing if it were
  // set first.
  if (obj->body) obj->body->flags |= BODY_STEERED;
  return result;
}

// Rolls first and yaws once the roll left is under STEER_K_ROLL_DONE; until then it returns the
// roll weight and leaves yaw as it was. dir must be a unit vector in the craft's frame, as it is
// not normalised here.
float pilot_turn_roll_yaw(WorldObject* obj, const Vec3& dir, const FlightModel* fm) {
  float roll = pilot_axis_angle_b(dir.y, dir.x);
  float yaw = -pilot_axis_angle(dir.x, dir.z);
  float r = pilot_roll_to(obj, roll);
  return std::fabs(roll) < STEER_K_ROLL_DONE ? pilot_set_yaw(obj, yaw, fm, r) : r;
}

float pilot_turn_pitch_roll(WorldObject* obj, const Vec3& dir, const FlightModel* fm) {
  float r = pilot_roll_to(obj, pilot_axis_angle_b(dir.x, dir.y));
  return pilot_pitch_to(obj, pilot_axis_angle(dir.y, dir.z), fm, r);
}

// Uses the plain angles, which have no dead zone, and no roll. Yaw runs at factor 1 and so returns
// 1, which gives pitch its full weight; on a locked craft both return 0.
float pilot_turn_yaw_pitch(WorldObject* obj, float x, float y, float z, const FlightModel* fm) {
  float yaw = -pilot_axis_angle_plain(x, z);
  float pitch = pilot_axis_angle_plain(y, z);
  dbg_float_ok(yaw);
  dbg_float_ok(pitch);
  float e = pilot_set_yaw(obj, yaw, fm, 1.0f);
  return pilot_pitch_to(obj, pitch, fm, e);
}

// Works in two stages: the nose is brought onto the orientation's z axis, then the craft rolls
// until its y axis agrees as well. It returns 0 until the first stage is good enough, and
// afterwards the roll weight.
float pilot_face_direction(WorldObject* obj, const Mat4* orientation, const FlightModel* fm) {
  if (!obj->controller || !orientation) return 0.0f;
  // The orientation in the craft's own frame: the transpose of the render matrix's
  // rotation times the orientation's axes.
  const Mat4& r = obj->controller->render_matrix;
  Vec3 oz = z_column(*orientation), oy{orientation->m[4], orientation->m[5], orientation->m[6]};
  Vec3 z, y;
  mat4_unrotate_dir(&z, &oz, &r);
  mat4_unrotate_dir(&y, &oy, &r);
  float result = pilot_turn_roll_yaw(obj, z, fm);
  if (result < STEER_K_ALIGNED) return 0.0f;
  // The wanted y axis seen from the craft gives the roll left: x = 0 with y = 1 means none. This
  // replaces the roll demanded by the first stage, and yaw and pitch are then zeroed so that they
  // do not disturb the alignment.
  float roll = pilot_roll_to(obj, -pilot_axis_angle(y.x, y.y));
  obj->yaw = 0.0f;
  obj->pitch = 0.0f;
  return roll;
}

// Works out yaw, roll and pitch from the relative matrix, dividing each pair of elements by its
// length to get a sine and cosine. Each axis is weakened by the error of those before it: f1
// scales roll and f2 scales pitch. The lock is not consulted here, and earlier deflections are not
// blended in.
float pilot_set_axes_from_dir(WorldObject* obj, const Mat4* rel) {
  const float* m = rel->m;
  float n = std::hypot(m[0], m[2]);
  float a1 = pilot_axis_angle(ratio(m[2], n), ratio(m[0], n));
  obj->demanded_angles[1] = a1;
  obj->yaw = a1 >= 0.0f ? 100.0f : -100.0f;
  float f1 = STEER_K_ONE - std::fabs(a1) / STEER_K_ANG;
  n = std::hypot(m[0], m[1]);
  float a2 = pilot_axis_angle(ratio(m[1], n), ratio(m[0], n));
  obj->demanded_angles[2] = a2;
  obj->roll = f1 * (a2 < 0.0f ? STEER_D_NEG : STEER_D_POS);
  float f2 = f1 * (STEER_K_ONE - std::fabs(a2) / STEER_K_ANG);
  n = std::hypot(m[9], m[10]);
  float a3 = pilot_axis_angle(ratio(m[9], n), ratio(m[10], n));
  obj->demanded_angles[0] = a3;
  obj->pitch = f2 * (a3 < 0.0f ? STEER_D_NEG : STEER_D_POS);
  return f2 * (STEER_K_ONE - std::fabs(a3) / STEER_K_ANG);
}

// Thrust and the BODY_STEERED flag are left untouched.
void pilot_clear_controls(WorldObject* obj) {
  obj->pitch = obj->yaw = obj->roll = 0.0f;
  obj->demanded_angles[0] = obj->demanded_angles[1] = obj->demanded_angles[2] = 0.0f;
}

// ---- Translations -----------------------------------------------------------------------------

Vec3* pilot_predict_offset(Vec3* out, const Vec3* pos, const Vec3* vel, const Vec3* target, const Vec3* target_vel,
                           float t) {
  // Both sides are taken to coast at constant velocity. A target 100 ahead moving away at 10,
  // chased at 30, is 100 + 20 - 60 = 60 ahead after 2 seconds. A null target_vel means a point at
  // rest.
  Vec3 at = *target;
  if (target_vel) at = add(at, scale(*target_vel, t));
  *out = sub(at, add(*pos, scale(*vel, t)));
  return out;
}

float pilot_turn_time(const Mat4* m, const FlightModel* fm, const Vec3* vel, const Vec3* demanded) {
  fm = model_or_none(fm);
  // Rates are raised to at least 1 degree a second, so the divisions below cannot be by zero.
  float roll = std::max(fm->roll_rate, 1.0f);
  float pitch = std::max(fm->pitch_rate, 1.0f);
  float yaw = std::max(fm->yaw_rate, 1.0f);
  Vec3 change = sub(*demanded, *vel), l;
  body_dir_to_local(&l, m, &change);
  if (l.z < 0.0f) l = scale(l, -1.0f);  // the craft may thrust along its nose or its tail
  float a1 = -pilot_axis_angle(l.x, l.z);
  float a2 = pilot_axis_angle(l.y, l.z);
  float a3 = pilot_axis_angle_b(l.x, l.y);
  float a4 = pilot_axis_angle_b(l.y, l.x);
  float t1 = std::fabs(a3) / roll + std::fabs(a2) / pitch;
  float t2 = std::fabs(a4) / roll + std::fabs(a1) / yaw;
  dbg_float_ok(t1);
  dbg_float_ok(t2);
  return std::min(t1, t2);
}

float pilot_thrust_and_face(WorldObject* obj, Vec3 change, const FlightModel* fm, Vec3 facing) {
  Body* b = obj->body;
  fm = model_or_none(fm);
  float len = vec3_length(&change);
  // Shortens the change to main_thrust without bending it: length 50 against a thrust of 20 is
  // scaled by 0.4. A model with no main thrust gets none.
  if (len > fm->main_thrust) change = fm->main_thrust > 0.0f ? scale(change, fm->main_thrust / len) : Vec3{0, 0, 0};
  Vec3 local;
  pilot_turn_towards(obj, *body_dir_to_local(&local, &b->matrix, &facing), fm);
  Vec3 t;
  mat4_unrotate_dir(&t, &change, &b->matrix);
  // Written even when the turn was refused by the lock, so a locked craft can still change its
  // thrust.
  set_thrust(b, t);
  dbg_float_ok(b->thrust[2]);
  return 1.0f;
}

float pilot_steer(WorldObject* obj, Vec3 point, const Vec3* target_vel, const Vec3* facing, SpeedProfileFn profile) {
  Body* b = obj->body;
  const FlightModel* fm = body_model(obj);
  Vec3 pos = translation(b->matrix), v = b->velocity;
  // 1. Where the point is after a short look-ahead.
  Vec3 d;
  pilot_predict_offset(&d, &pos, &v, &point, target_vel, STEER_LOOK_AHEAD);
  float dist = vec3_length(&d);
  g_steer_distance = dist;
  // 2. What to face.
  Vec3 w = facing ? *facing : (dist < STEER_K_NEAR && target_vel) ? *target_vel : d;
  if (!(vec3_normalize(&w) > 0.0f)) w = z_column(b->matrix);
  // 3 to 5. The speed toward the point, the time to turn for it, and the point again for
  // the moment the turn is done.
  SpeedProfileFn first = profile ? profile : speed_profile_brake;
  float s = first(obj, fm, dist);
  dbg_float_ok(s);
  Vec3 dv = scale(unit(d), s);
  float t = pilot_turn_time(&b->matrix, fm, &v, &dv);
  Vec3 d2;
  pilot_predict_offset(&d2, &pos, &v, &point, target_vel, t - STEER_K_LAG);
  float dist2 = vec3_length(&d2);
  // Without a profile the second pass asks for full speed and does not brake, so passing null
  // differs from passing speed_profile_default.
  float s2 = profile ? profile(obj, fm, dist2) : fm->max_speed;
  dbg_float_ok(s2);
  // 6 to 9. The velocity to have, and the change that gets it.
  Vec3 vd = scale(unit(d2), s2);
  // Makes the profile's speed relative to the target: a speed of 0 then means keeping pace with
  // it.
  if (target_vel) vd = add(vd, *target_vel);
  Vec3 e = sub(vd, v);
  g_steer_braking = vec3_dot(&e, &w) < 0.0f ? 255 : 0;
  dbg_float_ok(e.z);
  pilot_thrust_and_face(obj, e, fm, w);
  // 1 at the point, falling to 0 at STEER_K_CLOSE, measured on the look-ahead distance.
  return 1.0f - std::min(dist / STEER_K_CLOSE, 1.0f);
}

float pilot_approach(WorldObject* obj, Vec3 point, const Vec3* target_vel, float radius) {
  pilot_steer(obj, point, target_vel, nullptr, speed_profile_default);
  // Closeness is taken from the present position, not from the look-ahead distance that
  // pilot_steer scores.
  Vec3 off = sub(translation(obj->body->matrix), point);
  return closeness(vec3_length(&off), radius);
}

float pilot_match_velocity(WorldObject* obj, Vec3 velocity, const FlightModel* fm) {
  Vec3 change = sub(velocity, obj->body->velocity);
  // A nearly zero velocity has no useful direction, so the craft keeps its present nose.
  Vec3 facing = vec3_length(&velocity) > STEER_K_STILL ? velocity : z_column(obj->body->matrix);
  pilot_thrust_and_face(obj, change, fm, facing);
  float m = vec3_length(&change);
  // Scores the mismatch found on entry, before thrust acts: a quarter of STEER_K_MATCH left gives
  // 0.75.
  return m > STEER_K_MATCH ? 0.0f : (STEER_K_MATCH - m) / STEER_K_MATCH;
}

float pilot_follow_offset(WorldObject* obj, Vec3 point, Vec3 facing, const Vec3* leader_vel, float radius) {
  const FlightModel* fm = body_model(obj);
  Vec3 offset = sub(point, translation(obj->body->matrix));
  float d = vec3_length(&offset);
  // The speed that manoeuvre_thrust, taken as an acceleration, can stop within d: distance 50 and
  // thrust 4 give the square root of 400, which is 20. Using the weaker thrust lets the craft
  // brake without turning round.
  float speed = std::sqrt(std::max(0.0f, d * fm->manoeuvre_thrust * 2.0f));
  float result = closeness(d, radius);
  Vec3 velocity = scale(unit(offset), speed);
  if (leader_vel) velocity = add(velocity, *leader_vel);
  pilot_follow_velocity(obj, velocity, fm, facing);
  return result;
}

float pilot_follow_velocity(WorldObject* obj, Vec3 velocity, const FlightModel* fm, Vec3 facing) {
  Vec3 change = sub(velocity, obj->body->velocity);
  pilot_thrust_limited(obj, change, fm, facing);
  return std::max(0.0f, 1.0f - vec3_length(&change) / STEER_K_FOLLOW);
}

void pilot_follow_velocity_fwd(WorldObject* obj, Vec3 velocity, const FlightModel* fm) {
  Vec3 facing = obj->controller ? z_column(obj->controller->render_matrix) : z_column(obj->body->matrix);
  pilot_follow_velocity(obj, velocity, fm, facing);
}

// Small changes use manoeuvre_thrust alone; larger ones add the main engine along the nose. With a
// local change of (30, 0, 40), manoeuvre_thrust 5 and main_thrust 25, the first step gives (3, 0,
// 4) and the forward part then becomes 25, since 40 exceeds it.
float pilot_thrust_limited(WorldObject* obj, Vec3 change, const FlightModel* fm, Vec3 facing) {
  Body* b = obj->body;
  fm = model_or_none(fm);
  float m = vec3_length(&change);
  float a = std::min(m, fm->manoeuvre_thrust);
  Vec3 e, local;
  body_dir_to_local(&e, &b->matrix, &change);
  pilot_turn_towards(obj, *body_dir_to_local(&local, &b->matrix, &facing), fm);
  set_thrust(b, scale(e, a));
  if (m > a) {
    float f = m * e.z;
    if (f > fm->main_thrust)
      b->thrust[2] = fm->main_thrust;
    else if (f > 0.0f)
      b->thrust[2] = std::max(f, fm->main_thrust / STEER_K_MIN_FWD);
    else
      b->thrust[2] = f;
  }
  return 1.0f;
}

// Turns with the engine off until the nose is near the wanted change, then burns through
// pilot_thrust_limited. It returns 0 while turning and 1 while burning.
float pilot_turn_and_burn(WorldObject* obj, Vec3 change, const FlightModel* fm) {
  Body* b = obj->body;
  ObjectController* c = obj->controller;
  float m = vec3_length(&change);
  if (!(m > 0.0f)) {  // nothing to change (or not a number): no thrust, no turn
    set_thrust(b, Vec3{0, 0, 0});
    return 0.0f;
  }
  Vec3 nose = z_column(b->matrix);
  float cosine = (nose.x * change.x + nose.y * change.y + nose.z * change.z) / m;
  // Without a controller there is nowhere to remember the mode, so STEER_BURN_ON alone decides on
  // each call.
  uint8_t mode = c ? c->burn_mode : (cosine >= STEER_BURN_ON ? 1 : 0);
  if (c) {
    // After a switch the mode is kept for STEER_BURN_HOLD calls: a hold of 3 counts down over
    // three calls and the fourth decides again. This and the separate on and off limits stop the
    // engine flickering near the threshold.
    if (c->burn_hold > 0) {
      c->burn_hold--;
    } else {
      uint8_t next = mode ? (cosine >= STEER_BURN_OFF ? 1 : 0) : (cosine >= STEER_BURN_ON ? 1 : 0);
      if (next != mode) c->burn_hold = STEER_BURN_HOLD;
      c->burn_mode = mode = next;
    }
  }
  if (mode) return pilot_thrust_limited(obj, change, fm, change);
  Vec3 local;
  pilot_turn_towards(obj, *body_dir_to_local(&local, &b->matrix, &change), model_or_none(fm));
  set_thrust(b, Vec3{0, 0, 0});
  return 0.0f;
}

namespace {
// Settles the body at rest against the velocity `rest`: within the stop speed of it the
// velocity snaps to it (+0.5), and a thrust below the idle figure is cut (less the idle
// penalty).
float settle_at(Body* b, Vec3 rest) {
  float result = 0.0f;
  Vec3 rel = sub(b->velocity, rest);
  if (vec3_length(&rel) < STEER_K_STOP) {
    b->velocity = rest;
    result = 0.5f;
  }
  Vec3 t{b->thrust[0], b->thrust[1], b->thrust[2]};
  // Tested apart from the speed, so one call can do both and return 0.5 less the penalty.
  if (vec3_length(&t) < STEER_K_IDLE) {
    set_thrust(b, Vec3{0, 0, 0});
    result -= STEER_K_IDLE_PENALTY;
  }
  return result;
}
}  // namespace

// Applies no braking thrust of its own; it finishes a stop once the craft is already slow.
float pilot_brake(WorldObject* obj) { return settle_at(obj->body, Vec3{0, 0, 0}); }

// Rest here means the velocity of second_target; without one, or if it has no body, it means
// standing still in the world.
float pilot_hold_station(WorldObject* obj) {
  Body* b = obj->body;
  WorldObject* leader = b->second_target;
  return settle_at(b, leader && leader->body ? leader->body->velocity : Vec3{0, 0, 0});
}

float pilot_cancel_velocity(WorldObject* obj) {
  Body* b = obj->body;
  const FlightModel* fm = body_model(obj);
  // The absolute value keeps each lower clamp bound at or below its upper one, as std::clamp
  // requires.
  float main = std::fabs(fm->main_thrust);
  mat4_unrotate_dir(&b->local_velocity, &b->velocity, &b->matrix);
  const Vec3& lv = b->local_velocity;
  Vec3 orbit;
  // orbit_velocity comes last so that it runs just for a bound craft with an orbit body and the
  // drive off; orbit is read solely when it succeeds.
  bool orbiting =
      !(b->flags & BODY_DRIVE) && (obj->flags & OBJ_ORBIT_BOUND) && b->orbit_body && orbit_velocity(obj, &orbit, 1);
  if (!orbiting) {
    float lat = main * STEER_K_LAT;
    // Thrust opposes the local velocity, up to a limit: with main 10, a forward speed of 4 gives
    // -4 and 25 gives -10. Sideways limits are scaled by STEER_K_LAT.
    b->thrust[0] = -std::clamp(lv.x, -lat, lat);
    b->thrust[1] = -std::clamp(lv.y, -lat, lat);
    b->thrust[2] = std::clamp(-lv.z, -main, main);
  } else {
    Vec3 lo;
    mat4_unrotate_dir(&lo, &orbit, &b->matrix);
    // In orbit the aim is the orbital velocity, not rest, and all three axes may use the full main
    // thrust.
    b->thrust[0] = std::clamp(lo.x - lv.x, -main, main);
    b->thrust[1] = std::clamp(lo.y - lv.y, -main, main);
    b->thrust[2] = std::clamp(lo.z - lv.z, -main, main);
  }
  return 0.0f;
}

// ---- Speed profiles ---------------------------------------------------------------------------

float speed_profile_brake(WorldObject*, const FlightModel* fm, float distance) {
  fm = model_or_none(fm);
  float v = std::sqrt(std::max(0.0f, distance * fm->main_thrust * STEER_K_BRAKE));
  return std::min(v, fm->max_speed);
}

float speed_profile_default(WorldObject* obj, const FlightModel* fm, float distance) {
  return speed_profile_brake(obj, fm, distance);
}

float speed_profile_min500(WorldObject* obj, const FlightModel* fm, float distance) {
  float v = speed_profile_brake(obj, fm, distance);
  // The 500 replaces any braking speed under STEER_K_FLOOR, even if it exceeds the model's
  // max_speed.
  return v < STEER_K_FLOOR ? 500.0f : v;
}

float speed_profile_const(WorldObject*, const FlightModel*, float) { return STEER_K_CONST; }

float speed_profile_follow(WorldObject* obj, const FlightModel* fm, float distance) {
  fm = model_or_none(fm);
  float s = obj->controller ? (float)obj->controller->slot[SLOT_STANDOFF] : 0.0f;
  // Brakes for the standoff ring, not the point: with a standoff of 100, a distance of 150 leaves
  // 50 to stop in. Closer in lies a band with speed 0, and nearer still the negative speed makes
  // pilot_steer back away.
  if (distance > s) return speed_profile_brake(obj, fm, distance - s);
  if (distance <= s / STEER_K_HALF) return -fm->max_speed;
  return 0.0f;
}

float speed_profile_relative(WorldObject* obj, const FlightModel* fm, float distance) {
  fm = model_or_none(fm);
  float s = obj->controller ? (float)obj->controller->slot[SLOT_STANDOFF] : 0.0f;
  float diff = distance - s;
  if (diff > 0.0f) return std::min(std::sqrt(STEER_K_BRAKE * diff * fm->main_thrust), fm->max_speed);
  // Mirrors the approach for a craft inside the standoff: with 100 wanted, distances of 120 and 80
  // give equal speeds of opposite sign. There is no idle band, and at exactly the standoff the
  // speed is 0.
  return std::max(-std::sqrt(std::max(0.0f, -diff * fm->main_thrust * STEER_K_BRAKE)), -fm->max_speed);
}

float speed_profile_max(WorldObject*, const FlightModel* fm, float) { return model_or_none(fm)->max_speed; }

float speed_profile_field60(WorldObject*, const FlightModel* fm, float) { return model_or_none(fm)->c4; }
