// The player's continuous flight controls: the key table and the joystick become three
// turn inputs once per world step; the think function of the controlled object turns
// them into deflections and thrust and runs the speed controller and the joystick buttons.
#include <cmath>

#include "ai/behave.h"
#include "app/app.h"
#include "app/input.h"
#include "cockpit/comms.h"
#include "cockpit/hud.h"
#include "cockpit/player.h"
#include "cockpit/player_tuning.h"
#include "combat/fire.h"
#include "combat/launcher.h"
#include "combat/target.h"
#include "gfx/random.h"
#include "scene/cam.h"
#include "scene/scene.h"
#include "script/hooks.h"
#include "world/flight.h"
#include "world/hooks.h"
#include "world/jump_request.h"
#include "world/orbit.h"
#include "world/readouts.h"

int16_t g_hat_bits;
int32_t g_hat_mode;
float g_hat_look_rates[2] = {PLAYER_HAT_LOOK_RATE, PLAYER_HAT_LOOK_RATE};
int16_t g_keyboard_flight;
int16_t g_alt_axes;
int16_t g_cfg_control_switch;
uint16_t g_joy_buttons, g_joy_buttons_prev;
uint8_t g_joy_has_throttle;
int16_t g_joy_throttle, g_joy_throttle_applied;
int32_t g_hat_angle = -1, g_hat_angle_raw = -1;
int16_t g_autopilot_nag_text;
uint8_t g_player_controls_off;

// Arrows pitch and roll, comma and full stop yaw; keypad 5 damps, Insert (keypad 0) looks
// around, the backslash swaps roll and yaw.
PlayerFlightKeys g_flight_keys = {0x52, 0x4C, 0x4D, 0x4B, 0x50, 0x48, 0x33, 0x34, 0x2B};

namespace {

int32_t s_nag_countdown = PLAYER_NAG_TICKS;

bool held(uint8_t scan) { return !g_player_controls_off && g_key_table[scan] != 0; }
bool thrust_key_held() {
  return (g_thrust_key_a && held((uint8_t)g_thrust_key_a)) || (g_thrust_key_b && held((uint8_t)g_thrust_key_b));
}

float clampf(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

// The hat's directions by its angle (1/100 degree): the eight positions, else none.
int16_t hat_bits_of(int32_t angle) {
  switch (angle) {
    case 0: return 1;
    case 4500: return 3;
    case 9000: return 2;
    case 13500: return 6;
    case 18000: return 4;
    case 22500: return 12;
    case 27000: return 8;
    case 31500: return 9;
    default: return 0;
  }
}

// The joystick record's point of view as the hat angle: 65535 (and anything beyond a
// turn) is centred.
int32_t hat_angle_of(uint16_t pov) { return pov < 36000 ? (int32_t)pov : -1; }

void rotate_view(float about_y, float about_x) {
  g_free_look_rates[0] = about_y;
  g_free_look_rates[1] = about_x;
  if (about_y != 0.0f) mat4_rotate_y(about_y, &g_view_matrix);
  if (about_x != 0.0f) mat4_rotate_x(about_x, &g_view_matrix);
}

// One axis from its two keys: the lowering key first, then the raising one.
void key_axis(float* input, bool neg, bool pos, float dt) {
  if (neg) *input = *input > 0.0f ? 0.0f : *input - dt * PLAYER_K_KEY_NEG;
  if (pos) *input = *input < 0.0f ? 0.0f : *input - dt * PLAYER_K_KEY_POS;
  if (g_keyboard_flight && !neg && !pos) *input *= PLAYER_K_RECENTRE;
}

Vec3 body_axis(const Body* b, int i) { return {b->matrix.m[4 * i], b->matrix.m[4 * i + 1], b->matrix.m[4 * i + 2]}; }
float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The velocity in the body's own axes.
Vec3 body_velocity(const Body* b) {
  return {dot(b->velocity, body_axis(b, 0)), dot(b->velocity, body_axis(b, 1)), dot(b->velocity, body_axis(b, 2))};
}

float main_thrust(const Body* b) { return b->flight_model ? b->flight_model->main_thrust : 0.0f; }

}  // namespace

void player_input_init() {
  const JoystickState* js = joystick_poll();
  g_joy_throttle = g_joy_throttle_applied = js->throttle;
  g_hat_angle = g_hat_angle_raw = -1;
  g_hat_look_rates[0] = g_hat_look_rates[1] = PLAYER_HAT_LOOK_RATE;
  g_free_look_rates[0] = g_free_look_rates[1] = 0.0f;
  g_free_look = 0;
  g_shake_ticks = 0;
  g_keyboard_flight = g_joystick_present ? g_keyboard_flight : 1;
  g_joy_has_throttle = g_joystick_throttle;
  g_hat_bits = 0;
  for (float& t : g_turn_input) t = 0.0f;
}

void player_input_update() {
  WorldObject* craft = g_player_craft;
  if (!craft || !craft->body) return;
  const float dt = g_frame_seconds;
  // 1. A stun wears off at random; until then nothing is read.
  if (craft->body->flags & BODY_STUNNED) {
    if ((int32_t)(random_bits32() % (uint32_t)PLAYER_STUN_ODDS) < g_frame_ticks) craft->body->flags &= ~BODY_STUNNED;
    return;
  }
  // The controls off: the stick, the hat and the buttons are let go, the turn inputs
  // centred.
  if (g_player_controls_off) {
    g_joy_buttons_prev = g_joy_buttons = 0;
    g_hat_bits = 0;
    for (float& t : g_turn_input) t = 0.0f;
    return;
  }
  // 2. The joystick.
  g_joy_buttons_prev = g_joy_buttons;
  const JoystickState* js = joystick_poll();
  g_joy_buttons = (uint16_t)g_joystick_buttons;
  g_joy_has_throttle = g_joystick_throttle;
  if (g_joy_has_throttle) g_joy_throttle = js->throttle;
  // 3. The hat angle counts once two polls agree.
  const int32_t raw = hat_angle_of(js->pov);
  if (raw == g_hat_angle_raw) g_hat_angle = raw;
  g_hat_angle_raw = raw;
  g_hat_bits = hat_bits_of(g_hat_angle);
  g_free_look_rates[0] = g_free_look_rates[1] = 0.0f;
  // 4. The hat looks around or gives target commands (its strafe is the controls').
  if (g_hat_mode == 1) {
    flight_cmd_joystick_targets();
  } else if (g_hat_mode == 0 && g_hat_bits) {
    g_free_look = 255;
    float y = 0.0f, x = 0.0f;
    if (g_hat_bits & 2) y = g_hat_look_rates[0] * dt;
    if (g_hat_bits & 8) y = -g_hat_look_rates[0] * dt;
    if (g_hat_bits & 4) x = g_hat_look_rates[1] * dt;
    if (g_hat_bits & 1) x = -g_hat_look_rates[1] * dt;
    rotate_view(y, x);
  }
  // 5. The stick looks around the inside view while the look key is held.
  if (g_inside_view && held(g_flight_keys.look)) {
    g_free_look = 255;
    rotate_view((float)(js->x / PLAYER_STICK_LOOK_DIVISOR) * dt, (float)(js->y / PLAYER_STICK_LOOK_DIVISOR) * dt);
    return;
  }
  float* in = g_turn_input;
  // 6, 7. Damping, then the keys.
  if (held(g_flight_keys.damp))
    for (int i = 0; i < 3; i++) in[i] *= PLAYER_K_DAMP;
  const PlayerFlightKeys& k = g_flight_keys;
  const bool swap = held(k.axis_swap);
  const bool roll_neg = held(swap ? k.yaw_pos : k.roll_neg), roll_pos = held(swap ? k.yaw_neg : k.roll_pos);
  const bool yaw_neg = held(swap ? k.roll_pos : k.yaw_neg), yaw_pos = held(swap ? k.roll_neg : k.yaw_pos);
  // Inverted pitch: the nose goes the way of the key or the stick rather than against it.
  const bool invert = g_cfg_control_switch != 0;
  const bool pitch_neg = held(invert ? k.pitch_pos : k.pitch_neg), pitch_pos = held(invert ? k.pitch_neg : k.pitch_pos);
  key_axis(&in[PLAYER_ROLL], roll_neg, roll_pos, dt);
  key_axis(&in[PLAYER_PITCH], pitch_neg, pitch_pos, dt);
  key_axis(&in[PLAYER_YAW], yaw_neg, yaw_pos, dt);
  // 8.
  for (int i = 0; i < 3; i++) in[i] = clampf(in[i], -PLAYER_INPUT_LIMIT, PLAYER_INPUT_LIMIT);
  // 9. Keyboard flight with the alternate axes: roll and yaw trade places, negated.
  if (g_keyboard_flight && g_alt_axes) {
    const float roll = in[PLAYER_ROLL];
    in[PLAYER_ROLL] = -in[PLAYER_YAW];
    in[PLAYER_YAW] = -roll;
  }
  // 10. The stick, for each axis whose keys are up (integer halves). The two yaw buttons
  // push like keys.
  if (!g_keyboard_flight) {
    const bool b_neg = (g_joy_buttons & JOY_YAW_LEFT) != 0, b_pos = (g_joy_buttons & JOY_YAW_RIGHT) != 0;
    const int16_t sx = (int16_t)(js->x / 2), tw = (int16_t)(js->rudder / 2);
    const int16_t sy = (int16_t)(invert ? -(js->y / 2) : js->y / 2);
    if (!g_alt_axes) {
      if (!roll_neg && !roll_pos) in[PLAYER_ROLL] = (float)-sx;
      if (!pitch_neg && !pitch_pos) in[PLAYER_PITCH] = (float)sy;
      if (!yaw_neg && !yaw_pos) {
        in[PLAYER_YAW] = (float)tw;
        if (b_neg || b_pos) key_axis(&in[PLAYER_YAW], b_neg, b_pos, dt);
      }
    } else {
      if (!roll_neg && !roll_pos) {
        in[PLAYER_ROLL] = (float)-tw;
        if (b_neg || b_pos) key_axis(&in[PLAYER_ROLL], b_pos, b_neg, dt);
      }
      if (!pitch_neg && !pitch_pos) in[PLAYER_PITCH] = (float)sy;
      if (!yaw_neg && !yaw_pos) in[PLAYER_YAW] = (float)sx;
    }
    for (int i = 0; i < 3; i++) in[i] = clampf(in[i], -PLAYER_INPUT_LIMIT, PLAYER_INPUT_LIMIT);
  }
}

void player_apply_controls(WorldObject* obj) {
  Body* b = obj->body;
  const float m = main_thrust(b);
  const float t = m / PLAYER_K_STRAFE;
  const float r_roll = g_turn_input[PLAYER_ROLL], r_pitch = g_turn_input[PLAYER_PITCH],
              r_yaw = g_turn_input[PLAYER_YAW];
  auto follow = [](float* d, float r) { *d = *d - (r - *d) / PLAYER_K_FOLLOW; };
  auto decay = [](float* d) { *d = *d - *d / PLAYER_K_DECAY; };
  g_manual_steer = 0;
  bool sliding = false;
  if (g_view_aim_flag || (g_flight_screen_state == FLIGHT_STATE_WEAPON && !g_weapon_view_tracking)) {
    // 1. The weapon view: the stick aims while button 2 is held; the craft steadies.
    if (held(PLAYER_KEY_AIM)) {
      follow(&obj->yaw, -r_roll);
      follow(&obj->pitch, r_pitch);
    } else {
      obj->pitch = obj->pitch * PLAYER_K_AIM_DECAY / PLAYER_K_DECAY;
      obj->yaw = obj->yaw * PLAYER_K_AIM_DECAY / PLAYER_K_DECAY;
      obj->roll = obj->roll * PLAYER_K_AIM_DECAY / PLAYER_K_DECAY;
    }
  } else if (held(PLAYER_KEY_SLIDE)) {
    // 2. Sliding: roll and pitch inputs push sideways and up, yaw still turns.
    sliding = true;
    g_manual_steer = 255;
    b->thrust[0] = t * r_roll / PLAYER_K_SIDE_X;
    b->thrust[1] = t * r_pitch / PLAYER_K_SIDE_Y;
    follow(&obj->yaw, r_yaw);
    decay(&obj->pitch);
    decay(&obj->roll);
  } else {
    // 3.
    follow(&obj->roll, r_roll);
    follow(&obj->pitch, r_pitch);
    follow(&obj->yaw, r_yaw);
  }
  // 4. The hat strafes.
  if (g_hat_mode == 2 && !sliding && g_hat_bits) {
    if (g_hat_bits & 1) b->thrust[1] = t / PLAYER_K_HAT_Y;
    if (g_hat_bits & 2) b->thrust[0] = t / PLAYER_K_STRAFE;
    if (g_hat_bits & 4) b->thrust[1] = t / PLAYER_K_STRAFE;
    if (g_hat_bits & 8) b->thrust[0] = t / PLAYER_K_HAT_Y;
    g_manual_steer = 255;
  }
  // A deflection is a share of the turn rate: never beyond the full rate either way.
  obj->pitch = clampf(obj->pitch, -PLAYER_DEFLECTION_LIMIT, PLAYER_DEFLECTION_LIMIT);
  obj->yaw = clampf(obj->yaw, -PLAYER_DEFLECTION_LIMIT, PLAYER_DEFLECTION_LIMIT);
  obj->roll = clampf(obj->roll, -PLAYER_DEFLECTION_LIMIT, PLAYER_DEFLECTION_LIMIT);
  // 5.
  obj->demanded_angles[0] = obj->pitch;
  obj->demanded_angles[1] = obj->yaw;
  obj->demanded_angles[2] = obj->roll;
  // 6. The thrust keys (the drive holds its own speed in the main thrust).
  if (b->flags & BODY_DRIVE) return;
  if (!(b->flags & BODY_AUTOPILOT)) b->thrust[2] = 0.0f;
  if (g_thrust_key_a && held((uint8_t)g_thrust_key_a)) b->thrust[2] = m;
  if (g_thrust_key_b && held((uint8_t)g_thrust_key_b)) b->thrust[2] = -m;
}

void beh_player_ship(WorldObject* obj) {
  Body* b = obj ? obj->body : nullptr;
  if (!b || (b->flags & (BODY_DRIVE | BODY_AUTOPILOT))) return;
  const float m = main_thrust(b);
  const float l = PLAYER_K_LATERAL * m;
  // 1.
  const Vec3 v = body_velocity(b);
  b->local_velocity = v;
  // 2. The joystick throttle sets the speed when it moved.
  if (obj == g_controlled_object && g_joy_has_throttle && g_joy_throttle != g_joy_throttle_applied) {
    const float max_speed = b->flight_model ? b->flight_model->max_speed : 0.0f;
    b->set_speed = max_speed * (float)g_joy_throttle / PLAYER_K_THROTTLE;
    g_joy_throttle_applied = g_joy_throttle;
  }
  // 3. Holding the orbit: thrust toward the circular-orbit velocity.
  Vec3 orbit;
  if ((obj->flags & OBJ_ORBIT_BOUND) && b->orbit_body && b->speed_mode == 1 && orbit_velocity(obj, &orbit, 1)) {
    const Vec3 d = {orbit.x - b->velocity.x, orbit.y - b->velocity.y, orbit.z - b->velocity.z};
    const Vec3 dl = {dot(d, body_axis(b, 0)), dot(d, body_axis(b, 1)), dot(d, body_axis(b, 2))};
    b->thrust[0] = clampf(dl.x, -m, m);
    b->thrust[1] = clampf(dl.y, -m, m);
    if (!thrust_key_held()) b->thrust[2] = clampf(dl.z, -m, m);
    return;
  }
  // 4. Cruise holds the set speed along the nose; free flight coasts.
  if (!thrust_key_held()) {
    if (b->speed_mode == 0) {
      b->thrust[0] = b->thrust[1] = b->thrust[2] = 0.0f;
    } else {
      b->thrust[2] = clampf(b->set_speed - v.z, -m, m);
    }
  }
  // 5. Lateral damping (upward drift is damped with the full thrust).
  if (b->speed_mode != 0 && !(b->flags & BODY_NO_LATERAL_DAMPING)) {
    b->thrust[0] = -clampf(v.x, -l, l);
    const float n = v.y > 0.0f ? m : l;
    b->thrust[1] = -clampf(v.y, -n, n);
  }
}

void beh_player(WorldObject* obj) {
  if (!obj || obj != g_controlled_object || !obj->body) return;
  Body* b = obj->body;
  // 1. Braking to a stop.
  if (b->flags & BODY_BRAKING) {
    const Vec3 v = body_velocity(b);
    b->thrust[0] = -v.x * PLAYER_K_BRAKE;
    b->thrust[1] = -v.y * PLAYER_K_BRAKE;
    b->thrust[2] = -v.z * PLAYER_K_BRAKE;
    g_screen_jam_ticks = PLAYER_BRAKE_JAM_TICKS;
    return;
  }
  if (b->flags & BODY_AUTOPILOT) {
    // 2. The autopilot flies; outside the cockpit a reminder shows every 300 ticks.
    b->flags &= ~BODY_DIRECT_THRUST;
    ai_think(obj);
    b->local_velocity = body_velocity(b);
    if (g_flight_screen_state != FLIGHT_STATE_COCKPIT) {
      s_nag_countdown -= g_frame_ticks;
      if (s_nag_countdown < 0) {
        ticker_post(flight_game_text(g_autopilot_nag_text), FLIGHT_TICKER_TICKS);
        s_nag_countdown = PLAYER_NAG_TICKS;
      }
    }
    if (b->flags & BODY_DIRECT_THRUST) player_apply_controls(obj);
  } else {
    // 3. Manual flight.
    player_apply_controls(obj);
    if (!(obj == g_player_craft && g_manual_steer)) beh_player_ship(obj);
  }
  // 4. The joystick buttons.
  const uint16_t now = g_joy_buttons, fresh = (uint16_t)(g_joy_buttons & ~g_joy_buttons_prev);
  if (now & JOY_FIRE) {
    Launcher* l = b->selected_launcher;
    if (l && (!(l->flags & LAUNCHER_RACK) || (fresh & JOY_FIRE))) obj_fire_selected(obj);
  }
  if (fresh & JOY_TARGET) target_cycle_update();
  // The changes the keys asked for, with the buttons'; one asked for before the controls
  // went off is dropped.
  const bool on = !g_player_controls_off;
  const bool gun = (fresh & JOY_WEAPON_NEXT) || (on && g_weapon_change_pending[WEAPON_CHANGE_GUN]);
  const bool guided = (fresh & JOY_GUIDED_NEXT) || (on && g_weapon_change_pending[WEAPON_CHANGE_GUIDED]);
  player_weapon_changes_clear();
  if (gun) player_weapon_next(nullptr);
  if (guided) player_guided_next(nullptr);
  if (fresh & JOY_ALT_AXES) g_alt_axes = (int16_t)(1 - g_alt_axes);
  if (obj == g_player_craft) {
    // 5. The jump conditions when asked for, then the turrets and the cooling launchers.
    if (!(b->flags & BODY_JUMPING)) {
      g_jump_lamps = 0;
      if (obj->flags & OBJ_JUMP_REQUEST) {
        obj->flags &= (uint16_t)~OBJ_JUMP_REQUEST;
        g_jump_lamps = (uint8_t)jump_conditions(obj, g_jump_point);
        b->flags &= ~BODY_JUMP_READY;
        if (g_jump_lamps == 0) b->flags |= BODY_JUMP_READY;
        if (g_jump_target_system && g_jump_target_body) flight_cmd_post_player_message();
      }
    }
    const uint32_t side = obj->controller ? obj->controller->role_bits : 0;
    for (int32_t slot = 0; slot < 2; slot++)
      turret_select_target(obj, slot, ai_enemy_mask(obj) | ROLE_MISSILE, (side & ROLE_SIDES) | ROLE_PROJECTILE);
    launchers_cool_down(b->launchers);
  } else {
    // 6. A remote-controlled craft fires its automatic launchers.
    launchers_autofire(b->launchers, obj);
  }
}

void beh_player_axes(WorldObject* obj) {
  if (!obj) return;
  if (obj == g_player_craft) beh_player(obj);
  obj->demanded_angles[0] = obj->pitch;
  obj->demanded_angles[1] = obj->yaw;
  obj->demanded_angles[2] = obj->roll;
}

void beh_player_steer_only(WorldObject* obj) {
  if (!obj || !obj->body) return;
  player_apply_controls(obj);
  obj->body->thrust[2] = 0.0f;
}

int16_t jump_conditions(WorldObject* craft, WorldObject* jump_point) {
  if (!craft || !craft->body) return 0;
  const Body* b = craft->body;
  const float s = b->speed;
  int16_t bits = 0;
  if (b->flags & BODY_DRIVE) bits |= JUMP_DRIVE_ON;
  if (s < PLAYER_K_JUMP_SLOW) bits |= JUMP_TOO_SLOW;
  if (s > PLAYER_K_JUMP_FAST) bits |= JUMP_TOO_FAST;
  if (!jump_point || !jump_point->body) return (int16_t)(bits | JUMP_OUT_OF_PLACE);
  const Body* j = jump_point->body;
  const Vec3 jz = body_axis(j, 2);
  const float vlen = std::sqrt(dot(b->velocity, b->velocity));
  if (s > 0.0f && vlen > 0.0f && dot(b->velocity, jz) / vlen < PLAYER_K_JUMP_ALIGN) bits |= JUMP_MISALIGNED;
  const Vec3 d = {(float)(j->position.x - b->position.x), (float)(j->position.y - b->position.y),
                  (float)(j->position.z - b->position.z)};
  // The offset from the craft to the point, in the point's frame.
  const Vec3 o = {dot(d, body_axis(j, 0)), dot(d, body_axis(j, 1)), dot(d, jz)};
  if (vec3_approx_length(&o) > PLAYER_K_JUMP_NEAR || o.z < PLAYER_K_JUMP_FRONT) bits |= JUMP_OUT_OF_PLACE;
  return bits;
}

float player_turn_input_sum() {
  return std::fabs(g_turn_input[0]) + std::fabs(g_turn_input[1]) + std::fabs(g_turn_input[2]);
}
