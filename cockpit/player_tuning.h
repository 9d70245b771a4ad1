// Design values of the player's controls. Inputs are turn rates in degrees per second
// (held within -180..180); deflections are per cent of the flight model's turn rates.
#pragma once

#include <cstdint>

constexpr float PLAYER_INPUT_LIMIT = 180.0f;
constexpr float PLAYER_DEFLECTION_LIMIT = 100.0f;  // a deflection never passes the full turn rate
constexpr float PLAYER_K_DAMP = 0.8f;              // each frame the damp key is held, the inputs shrink by this
// A held key moves its input by this many degrees per second per second (K_key_pos is
// negative: the positive key raises the input).
constexpr float PLAYER_K_KEY_NEG = 360.0f;
constexpr float PLAYER_K_KEY_POS = -360.0f;
constexpr float PLAYER_K_RECENTRE = 0.8f;  // keyboard flight: each frame a released axis keeps this share
// Strafing: T = main thrust / K_strafe; the slide key gives T x input / K_side; the hat
// gives T / K_strafe one way and T / K_hat_y the other (negative: the opposite way).
constexpr float PLAYER_K_STRAFE = 2.0f;
constexpr float PLAYER_K_SIDE_X = 180.0f;
constexpr float PLAYER_K_SIDE_Y = 180.0f;
constexpr float PLAYER_K_HAT_Y = -2.0f;
// d := d - (R - d) / K_follow: negative, so that a deflection closes a quarter of the gap
// to its input each frame.
constexpr float PLAYER_K_FOLLOW = -4.0f;
constexpr float PLAYER_K_DECAY = 4.0f;       // d := d - d / K_decay
constexpr float PLAYER_K_AIM_DECAY = 3.0f;   // the weapon view: d := d x K_aim_decay / K_decay
constexpr float PLAYER_K_LATERAL = 0.5f;     // lateral damping's share of the main thrust
constexpr float PLAYER_K_THROTTLE = 100.0f;  // the joystick throttle's full travel
constexpr float PLAYER_K_BRAKE = 1.0f;       // braking to a stop: thrust := -velocity x this
constexpr int16_t PLAYER_STUN_ODDS = 154;    // a stun ends with the chance frame ticks / this
constexpr float PLAYER_HAT_LOOK_RATE = 45.0f;
constexpr float PLAYER_STICK_LOOK_DIVISOR = 4.0f;
constexpr int16_t PLAYER_BRAKE_JAM_TICKS = 250;
constexpr int32_t PLAYER_NAG_TICKS = 300;
// The jump conditions.
constexpr float PLAYER_K_JUMP_SLOW = 100.0f;
constexpr float PLAYER_K_JUMP_FAST = 5000.0f;
constexpr float PLAYER_K_JUMP_ALIGN = 0.9f;
constexpr float PLAYER_K_JUMP_NEAR = 50000.0f;
constexpr float PLAYER_K_JUMP_FRONT = 0.0f;
// The throttle steps and the drive's set speed.
constexpr float PLAYER_K_STEP_UP = 50.0f;
constexpr float PLAYER_K_STEP_DOWN = 50.0f;
constexpr float PLAYER_K_LOG_BIAS = 0.01f;  // throttle down at an exact power of ten steps by a tenth
constexpr float PLAYER_K_DRIVE_FLOOR = 100000.0f;
constexpr float PLAYER_DRIVE_MIN = 100000.0f;
constexpr float PLAYER_CRUISE_LIMIT = 100000.0f;
constexpr float PLAYER_CRUISE2_LIMIT = 2500.0f;
constexpr int32_t PLAYER_DRIVE_DROP_OUT = -100;
constexpr int16_t PLAYER_SOUND_DRIVE_ON = 31;
constexpr int16_t PLAYER_SOUND_DRIVE_OFF = 33;
constexpr int16_t PLAYER_SOUND_REFUSED = 18;
// A shot without a target picks the object in front nearest the launcher's aim among these
// role kinds, passing over the side bits of the firing craft's own side.
constexpr uint32_t PLAYER_PICK_KINDS = 30;
constexpr uint32_t PLAYER_SIDE_BITS = 0x1F80;
// A collector announces the object straight ahead nearer than this.
constexpr float PLAYER_FRONT_RANGE = 20000.0f;
constexpr float PLAYER_TEST_FIRE_RANGE = 100000.0f;  // the test vehicle fires at a point this far ahead
// Key commands.
constexpr float PLAYER_K_SPEED_MAX = 8.0f;       // the debug game speed doubles up to this
constexpr int32_t PLAYER_HAT_REPEAT_TICKS = 30;  // a hat held longer repeats its target command
