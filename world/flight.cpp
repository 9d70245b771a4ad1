// The flight model, the motion update and the drive.
#include "world/flight.h"

#include <cmath>

#include "app/app.h"
#include "app/dbg.h"
#include "audio/sound.h"
#include "script/hooks.h"
#include "world/hooks.h"
#include "world/orbit.h"
#include "world/step.h"
#include "world/tuning.h"

// Moves craft each frame and runs their drive. obj_motion_update is the centre: it lets
// engine_update settle the drive state, turns the craft with obj_turn_update, integrates the
// position, adds a carrier's motion and writes back position, matrix and engine values. thrust[2]
// has two meanings: forward thrust in normal flight, and the drive speed while BODY_DRIVE is set.
// The sign of burn_time holds the drive phase: positive spooling up, zero cruising, negative
// dropping out. drive_engage and drive_disengage switch the flag, and the flight model supplies
// the rates and limits.
int32_t g_engine_volume = WORLD_SILENT_VOLUME;
uint8_t g_drive_stretch_on;
// Base-ten logarithms of the player's drive speed and set speed, refreshed by engine_update; a
// speed of 0 or less is recorded as 0.
float g_drive_log_speed;
float g_drive_log_set;

namespace {

// a / b, or the fallback when b is 0 or either is not a number: a zero rate, thrust or
// range leaves what it would set as it was.
float safe_div(float a, float b, float fallback) {
  // An overflowing quotient gives the fallback too. Callers that must leave a value alone pass NAN
  // and test for it.
  float q = a / b;
  return b != 0.0f && std::isfinite(q) ? q : fallback;
}

// Stands in for a missing model so that callers can read fields without a null test.
const FlightModel k_no_flight_model{};

const FlightModel* model_of(const Body* b) { return b->flight_model ? b->flight_model : &k_no_flight_model; }

Vec3 forward(const Mat4& m) { return Vec3{m.m[8], m.m[9], m.m[10]}; }

// r, the drive's growth factor per second; 0 when the drive cannot grow.
float growth(const FlightModel* fm) {
  float r = fm->drive_growth / DRIVE_K_GROWTH;
  // A factor of 1 or less would give a logarithm of 0 or below, by which drive_time_to_speed
  // divides; 0 tells the callers to stop early.
  return r > 1.0f && std::isfinite(r) ? r : 0.0f;
}

void play_for_controlled(WorldObject* obj, int16_t sound) {
  if (obj == g_controlled_object) snd_play_id(sound, 0, 0, 0, 0);
}

void log_drive(WorldObject* obj, int16_t type) {
  if (!g_world_hooks.log_event) return;
  const char* name = g_world_hooks.pilot_name ? g_world_hooks.pilot_name(obj) : nullptr;
  g_world_hooks.log_event(type, name ? name : "", nullptr);
}

void director(WorldObject* obj, int16_t kind) {
  if (g_world_hooks.director_trigger) g_world_hooks.director_trigger(obj, nullptr, kind);
}

// The engine loop of the controlled craft follows its forward thrust, less its turning.
void engine_volume(const WorldObject* obj) {
  const Body* b = obj->body;
  const FlightModel* fm = model_of(b);
  float x = std::fabs(b->thrust[2]) - (std::fabs(b->thrust[0]) + std::fabs(b->thrust[1])) / ENGINE_K_V1;
  float share = safe_div(x, fm->main_thrust, NAN);
  // With no main thrust to compare against, the last volume stays.
  if (std::isnan(share)) return;
  float turning = g_world_hooks.player_turn_input_sum ? g_world_hooks.player_turn_input_sum() : 0.0f;
  float v = (share * ENGINE_K_V2 - (turning / ENGINE_K_V3) * ENGINE_K_V4 - ENGINE_K_V5) * ENGINE_K_V6;
  // Written as a negated comparison so that NaN is caught as well. The result runs from -10000 for
  // silence to 0 for full: a v of 0 gives -10000, and 10000 gives 0.
  if (!(v <= ENGINE_K_V7)) v = 10000.0f;
  // Below silence the sound layer would be handed an out-of-range volume.
  if (v < 0.0f) v = 0.0f;
  g_engine_volume = (int32_t)v - 10000;
}

// One axis of the turn: cuts the deflection so the frame ends on the demanded angle,
// moves the angular rate toward the deflection's rate, and returns this frame's angle.
float turn_axis(float rate, float* deflection, float demanded, float* angular_rate, bool drive, float s) {
  float dt = g_frame_seconds;
  float full = rate * s;
  // full is the angle turned in this frame at deflection 1. With full 0.1, deflection 1 and 0.02
  // still demanded, the deflection becomes 0.2. It also takes the sign of the demand, and is
  // stored back in the object.
  if (full != 0.0f && std::fabs(demanded) < std::fabs(full * *deflection)) *deflection = demanded / full;
  float target = rate * *deflection * FLIGHT_K_DEFL;
  if (drive) {
    *angular_rate = target;
  } else {
    // Outside the drive the rate changes by at most rate * dt per frame: with rate 2 and dt 0.05,
    // a rate of 0.5 heading for 1.0 becomes 0.6. Closer than one step it lands on the target,
    // which prevents swinging around it. Under drive the target applies at once.
    float step = std::fabs(rate * dt);
    float diff = target - *angular_rate;
    if (std::fabs(diff) < step)
      *angular_rate = target;
    else
      *angular_rate += diff > 0.0f ? step : -step;
  }
  return *angular_rate * dt;
}

void end_drive(Body* b) {
  // The drive speed must be cleared along with the flag, or the next motion update would read it
  // as forward thrust. The velocity is left to the caller.
  b->thrust[2] = 0.0f;
  b->set_speed = 0.0f;
  b->flags &= ~(uint32_t)BODY_DRIVE;
  b->burn_time = 0;
}

}  // namespace

// ---- Flight models ----------------------------------------------------------------------------

void flight_model_init(FlightModel* fm, float main_thrust, float manoeuvre_thrust, float drive_growth,
                       float drive_top_speed, float roll_rate, float pitch_rate, float yaw_rate, float speed) {
  // Accepts null, so flight_model_new can pass on a failed allocation and return null itself.
  if (!fm) return;
  *fm = FlightModel{};
  fm->main_thrust = main_thrust;
  fm->manoeuvre_thrust = manoeuvre_thrust;
  fm->drive_growth = drive_growth;
  fm->drive_top_speed = drive_top_speed;
  fm->drive_spool_up = FLIGHT_SPOOL_UP;
  fm->roll_rate = fm->roll_rate2 = roll_rate;
  fm->pitch_rate = fm->pitch_rate2 = pitch_rate;
  fm->yaw_rate = fm->yaw_rate2 = yaw_rate;
  fm->max_speed = speed * FLIGHT_K1;
  fm->c4 = manoeuvre_thrust * FLIGHT_K7;
  // The order counts: c2 is built from c1 and c4. A zero rate or thrust makes its term 0 instead
  // of infinite.
  fm->c1 = safe_div(FLIGHT_K2, pitch_rate, 0.0f) -
           (roll_rate > pitch_rate ? safe_div(FLIGHT_K3, roll_rate, 0.0f) : safe_div(FLIGHT_K4, roll_rate, 0.0f));
  fm->c2 = speed * fm->c1 - safe_div(speed * FLIGHT_K6, main_thrust, 0.0f) + fm->c4;
  fm->c3 = safe_div(main_thrust * FLIGHT_K5, pitch_rate, 0.0f);
  fm->counter = 0;
  fm->flag = 0;
  fm->field19 = FLIGHT_FIELD19;
  fm->throttle_step = FLIGHT_THROTTLE_STEP;
  fm->jump_level = FLIGHT_JUMP_LEVEL;
}

FlightModel* flight_model_new(float main_thrust, float manoeuvre_thrust, float roll_rate, float pitch_rate,
                              float yaw_rate, float speed) {
  FlightModel* fm = static_cast<FlightModel*>(mem_alloc(sizeof(FlightModel)));
  // Growth and top speed are 0, so drive_engage refuses a craft with this model until both are
  // set.
  flight_model_init(fm, main_thrust, manoeuvre_thrust, 0.0f, 0.0f, roll_rate, pitch_rate, yaw_rate, speed);
  return fm;
}

float flight_rating_factor(int16_t skill) {
  // Skill 50 gives FLIGHT_K_R0 from either side. Skill 30 gives FLIGHT_K_R0 + 20 / FLIGHT_K_R1,
  // and skill 70 gives FLIGHT_K_R0 - 20 / FLIGHT_K_R2.
  return FLIGHT_K_R0 - (float)(skill - 50) / (skill < 50 ? FLIGHT_K_R1 : FLIGHT_K_R2);
}

void flight_model_apply_rating(WorldObject* obj) {
  if (!obj || obj == g_player_craft || !obj->body || !obj->body->pilot || !g_world_hooks.pilot_rating) return;
  int16_t skill = 0;
  FlightModel* cur = nullptr;
  const FlightModel* nom = nullptr;
  if (!g_world_hooks.pilot_rating(obj->body->pilot, &skill, &cur, &nom) || !cur || !nom) return;
  float f = flight_rating_factor(skill);
  // Scales from the nominal model, not the current one, so repeated calls do not compound. Only
  // main thrust and the turning rates follow the skill.
  cur->main_thrust = nom->main_thrust * f;
  cur->roll_rate = nom->roll_rate * f;
  cur->pitch_rate = nom->pitch_rate * f;
  cur->yaw_rate = nom->yaw_rate * f;
  cur->roll_rate2 = nom->roll_rate2 * f;
  cur->pitch_rate2 = nom->pitch_rate2 * f;
  cur->yaw_rate2 = nom->yaw_rate2 * f;
}

// ---- The motion update ------------------------------------------------------------------------

void obj_turn_update(WorldObject* obj, Mat4* m) {
  Body* b = obj->body;
  const FlightModel* fm = model_of(b);
  float s = g_frame_seconds * FLIGHT_K_DEFL;
  bool drive = (b->flags & BODY_DRIVE) != 0;
  float* dem = obj->demanded_angles;  // pitch, yaw, roll
  float* rates = b->angular_rates;    // pitch, yaw, roll
  float roll = turn_axis(fm->roll_rate, &obj->roll, dem[2], &rates[2], drive, s);
  float yaw = turn_axis(fm->yaw_rate, &obj->yaw, dem[1], &rates[1], drive, s);
  float pitch = turn_axis(fm->pitch_rate, &obj->pitch, dem[0], &rates[0], drive, s);
  // Rotations do not commute, so changing this order of roll, pitch and yaw would change the
  // attitude reached.
  mat4_rotate_z(roll, m);
  mat4_rotate_x(pitch, m);
  mat4_rotate_y(yaw, m);
  // The demand is what remains to be turned: 0.5 less a turn of 0.1 leaves 0.4 for later frames. A
  // stunned craft still turns but its demand is not used up.
  if (!(b->flags & BODY_STUNNED)) {
    dem[0] -= pitch;
    dem[1] -= yaw;
    dem[2] -= roll;
  }
}

void obj_motion_update(WorldObject* obj) {
  Body* b = obj ? obj->body : nullptr;
  if (!b) return;
  ObjectController* c = obj->controller;
  b->move_time = g_time_ticks;
  if ((b->flags & BODY_BLAST) && g_world_hooks.blast_damage_tick)
    g_world_hooks.blast_damage_tick(obj, FLIGHT_BLAST_RANGE);
  // Must precede the reads of BODY_DRIVE and thrust[2] below, since it may end the drive or change
  // its speed in this very frame.
  engine_update(obj);
  if (obj == g_controlled_object) engine_volume(obj);

  Mat4 m = b->matrix;
  // The rotations are to act on the axes alone, so the translation is taken out here and written
  // back from p at the end.
  m.m[12] = m.m[13] = m.m[14] = 0.0f;
  Vec3d p = b->position;
  if (c && (c->role_bits & ROLE_CRIPPLED) && b->health < FLIGHT_CRIPPLED_HEALTH && g_world_hooks.crippled_self_damage)
    g_world_hooks.crippled_self_damage(obj);
  obj_turn_update(obj, &m);

  // Translation. The drive speed D moves the craft along its nose; the velocity is left
  // as it was while the drive is engaged, and the two blend while it spools up and drops out.
  double dt = g_frame_seconds;
  bool drive = (b->flags & BODY_DRIVE) != 0;
  float d = b->thrust[2];
  Vec3 f = forward(m);
  Vec3& v = b->velocity;
  if (drive) {
    // l is the drive's share of the motion. Spooling up, it rises to 1 as the count falls to 0;
    // dropping out, it falls from 1 to 0. A count of half DRIVE_K_SPOOL gives 0.5 either way,
    // provided it lies within the LO and HI limits; beyond them l is 0.
    double l = DRIVE_K_ONE;
    int32_t count = b->burn_time;
    if (count != 0) {
      l = 0.0;
      if (count > 0 && (float)count < DRIVE_K_SPOOL_HI) l = (DRIVE_K_SPOOL - (float)count) / DRIVE_K_SPOOL;
      if (count < 0 && (float)count > DRIVE_K_SPOOL_LO) l = -(float)count / DRIVE_K_SPOOL;
    }
    p.x += l * dt * d * f.x;
    p.y += l * dt * d * f.y;
    p.z += l * dt * d * f.z;
    if (count != 0) {
      // The old velocity gets the remaining share, so the two weights add up to 1 and the craft
      // does not jump between the two motions.
      double rest = DRIVE_K_ONE - l;
      p.x += rest * dt * v.x;
      p.y += rest * dt * v.y;
      p.z += rest * dt * v.z;
    }
  } else {
    Vec3 t{b->thrust[0], b->thrust[1], b->thrust[2]};
    Vec3 a;
    // Thrust is given in the craft's axes and has to be turned into world axes before it can
    // change the velocity.
    mat4_rotate_dir(&a, &t, &m);
    // Velocity is updated before position, which then uses the new value: velocity 10,
    // acceleration 2 and dt 0.5 give velocity 11 and a move of 5.5.
    v.x += (float)dt * a.x;
    v.y += (float)dt * a.y;
    v.z += (float)dt * a.z;
    p.x += dt * v.x;
    p.y += dt * v.y;
    p.z += dt * v.z;
  }
  b->speed = drive ? d : vec3_length(&v);
  Vec3 t{b->thrust[0], b->thrust[1], b->thrust[2]};
  float level = drive ? d : vec3_approx_length(&t);
  if (!(b->flags & BODY_KEEP_ENGINE) && level < ENGINE_K_LVL) level = 500.0f;
  if (c && (c->flags & CTRL_ENGINE_INVERTED)) level = ENGINE_K_LVL - level * ENGINE_K_LVL2;
  b->engine_level = level;

  // Riding on a carrier: its motion of this frame carries the rider too.
  WorldObject* carrier = b->orbit_body;
  // Added to the position only; the rider's own velocity does not take up the carrier's.
  if ((b->flags & BODY_RIDES) && carrier && carrier->body) {
    const Body* cb = carrier->body;
    if (cb->flags & BODY_DRIVE) {
      Vec3 cf = forward(cb->matrix);
      p.x += dt * cb->thrust[2] * cf.x;
      p.y += dt * cb->thrust[2] * cf.y;
      p.z += dt * cb->thrust[2] * cf.z;
    } else {
      p.x += dt * cb->velocity.x;
      p.y += dt * cb->velocity.y;
      p.z += dt * cb->velocity.z;
    }
  }
  // The body keeps the double-precision position, while the matrix receives it rounded to float.
  // Reading it back from the matrix would lose small movements far from the origin.
  b->position = p;
  m.m[12] = (float)p.x;
  m.m[13] = (float)p.y;
  m.m[14] = (float)p.z;
  b->matrix = m;

  if (c) {
    if (!b->pilot) {
      c->slot[SLOT_ANIM_ENGINE] = ENGINE_ANIM_UNPILOTED;
    } else {
      float share = safe_div(b->thrust[2], model_of(b)->main_thrust, NAN);
      if (!std::isnan(share)) {
        const float level = ENGINE_K_ANIM * (share > 0.0f ? share : 0.0f);
        // The cap is applied before the conversion, because converting a float too large for the
        // integer type is undefined.
        c->slot[SLOT_ANIM_ENGINE] = level < (float)ENGINE_ANIM_MAX ? (intptr_t)level : ENGINE_ANIM_MAX;
      }
    }
    // May end below 0: 3 less 5 ticks leaves -2, where it then rests.
    if (c->slot[SLOT_ANIM_COUNTDOWN] > 0) c->slot[SLOT_ANIM_COUNTDOWN] -= g_frame_ticks;
  }
  dbg_float_ok(m.m[12]);
}

void obj_stop_thrust(WorldObject* obj) {
  if (obj && obj->body) obj->body->thrust[0] = obj->body->thrust[1] = obj->body->thrust[2] = 0.0f;
}

// ---- The drive --------------------------------------------------------------------------------

float drive_time_to_speed(float v, const FlightModel* fm) {
  float r = fm ? growth(fm) : 0.0f;
  if (r == 0.0f || !(v > 0.0f)) return 0.0f;
  // Solves v = DRIVE_VMIN * r^t for t. With r = 2, reaching 8 * DRIVE_VMIN takes t = 3.
  return std::log(v / DRIVE_VMIN) / std::log(r);
}

float drive_accel(float v, const FlightModel* fm) {
  float r = fm ? growth(fm) : 0.0f;
  if (r == 0.0f || !(v > 0.0f)) return 0.0f;
  float t = drive_time_to_speed(v, fm);
  // The slope of exponential growth at the time v is reached: r = 2 and t = 3 give 0.693 * 8 *
  // DRIVE_K_TIME. On overflow the result is 0, so engine_update stops raising the speed.
  float a = std::log(r) * std::pow(r, t) * DRIVE_K_TIME;
  return std::isfinite(a) ? a : 0.0f;
}

float burn_distance(float v, const FlightModel* fm) {
  float r = fm ? growth(fm) : 0.0f;
  if (r == 0.0f || !(v > 0.0f)) return 0.0f;
  float t = drive_time_to_speed(v, fm);
  // With r = 3 and v = 9 * DRIVE_VMIN, t is 2 and the distance 9 * DRIVE_K_TIME / 2.
  float d = std::pow(r, t) * DRIVE_K_TIME / (r - 1.0f);
  return std::isfinite(d) ? d : 0.0f;
}

float burn_param(float d, const FlightModel* fm) {
  // Takes the raw ratio, not growth(): with a ratio of 1 or less a positive d gives s of 0 or
  // below, and so DRIVE_VMIN. Otherwise this undoes burn_distance up to the factor DRIVE_K_TIME /
  // DRIVE_VMIN.
  float r = fm ? fm->drive_growth / DRIVE_K_GROWTH : 0.0f;
  float s = (r - 1.0f) * d;
  return s < DRIVE_VMIN || !std::isfinite(s) ? DRIVE_VMIN : s;
}

void engine_update(WorldObject* obj) {
  Body* b = obj ? obj->body : nullptr;
  if (!b || !(b->flags & BODY_DRIVE)) return;
  bool player = obj == g_player_craft;
  float& d = b->thrust[2];
  if (player) {
    float lt = d > 0.0f ? std::log10(d) : 0.0f;
    float ls = b->set_speed > 0.0f ? std::log10(b->set_speed) : 0.0f;
    g_drive_log_speed = lt;
    g_drive_log_set = ls;
    if (lt > DRIVE_K_TS0) {
      float gap = ls - lt;
      // k steepens the speed-up of game time by the powers of ten still to climb: a gap of 0.5
      // gives 1, a gap of 2 gives 2 if below DRIVE_K_TS1, and a wider one gives 4.
      float k = gap <= 1.0f ? 1.0f : gap < DRIVE_K_TS1 ? gap : 4.0f;
      g_game_speed = (lt - DRIVE_K_TS0) * k - DRIVE_K_TS2;
    } else {
      g_game_speed = 1.0f;
    }
    g_drive_stretch_on = 255;
  }
  int32_t& c = b->burn_time;
  if (c > 0) {  // spooling up
    c -= g_frame_ticks;
    // Stops at 0, since a negative count would mean dropping out.
    if (c <= 0) c = 0;
    return;
  }
  if (c < 0) {  // dropping out
    c += g_frame_ticks;
    if (c < 0) {
      if (player) g_game_speed = 1.0f;
      return;
    }
    // Comes before the velocity is set, so the craft leaves the drive with its leader's velocity,
    // or with its old one when there is no leader.
    end_drive(b);
    if (g_world_hooks.fx_flash_burst) g_world_hooks.fx_flash_burst(obj);
    WorldObject* leader = b->second_target;
    if (leader && leader->body) b->velocity = leader->body->velocity;
    if (player) g_game_speed = 1.0f;
    return;
  }
  // Cruising.
  if (b->flags & BODY_SHAKEN) {
    c = DRIVE_DROP_OUT;
    if (player) g_game_speed = 1.0f;
    return;
  }
  if ((obj->flags & OBJ_ORBIT_BOUND) && b->orbit_body) orbit_velocity(obj, &b->velocity, 1);
  const FlightModel* fm = model_of(b);
  float increase = b->set_speed - d;
  float cap = drive_accel(d, fm) * g_frame_seconds;
  // Only increases are limited. Lowering the set speed from 100 to 40 brings d down in one frame,
  // subject to the clamps below.
  if (increase > cap) increase = cap;
  d += increase;
  if (d < DRIVE_VMIN) d = DRIVE_VMIN;
  // Applied last, so a top speed below DRIVE_VMIN wins over that minimum.
  if (d > fm->drive_top_speed) d = fm->drive_top_speed;
}

uint8_t drive_engage(WorldObject* obj) {
  Body* b = obj ? obj->body : nullptr;
  if (!b) return 0;
  // Engaging twice reports success without restarting the spool-up or resetting the set speed.
  if (b->flags & BODY_DRIVE) return 255;
  const FlightModel* fm = model_of(b);
  if (fm->drive_top_speed == 0.0f) return 0;
  b->burn_time = (int32_t)fm->drive_spool_up;
  b->flags |= BODY_DRIVE;
  b->thrust[0] = b->thrust[1] = 0.0f;
  // From here on thrust[2] is the drive speed. The velocity is kept, because the motion update
  // blends from it during spool-up.
  b->thrust[2] = DRIVE_VMIN;
  b->set_speed = DRIVE_SET_SPEED;
  log_drive(obj, LOG_EVENT_DRIVE_ON);
  director(obj, DRIVE_DIRECTOR_ENGAGE);
  play_for_controlled(obj, DRIVE_SOUND_ENGAGE);
  return 255;
}

uint8_t drive_disengage(WorldObject* obj) {
  Body* b = obj ? obj->body : nullptr;
  // Having no body or no running drive also counts as success, so 255 does not prove that anything
  // was switched off.
  if (!b || !(b->flags & BODY_DRIVE)) return 255;
  end_drive(b);
  b->thrust[0] = b->thrust[1] = 0.0f;
  // Unlike the gradual drop-out in engine_update, this ends the drive at once and leaves the craft
  // at rest, unless it is bound to an orbit and keeps its velocity.
  if (!(obj->flags & OBJ_ORBIT_BOUND)) b->velocity = Vec3{0, 0, 0};
  log_drive(obj, LOG_EVENT_DRIVE_OFF);
  director(obj, DRIVE_DIRECTOR_DISENGAGE);
  play_for_controlled(obj, DRIVE_SOUND_DISENGAGE);
  if (obj == g_player_craft) g_game_speed = 1.0f;
  return 255;
}
