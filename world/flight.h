// The flight model and the motion update: every craft and guided projectile turns by its
// three control deflections, integrates its thrust into velocity and its velocity into a
// double-precision position (semi-implicit Euler), and may cruise under the drive. The
// limits come from its FlightModel. Steering and the player's controls never move a
// craft: they set the deflections, the demanded angles, the thrust vector and the
// drive's set speed, which the motion update applies in the movement pass.
//
// Axes: +z is the nose (the main engine pushes along it, the drive moves the craft along
// it); pitch turns about x, yaw about y, roll about z. Three orders meet here and must not
// be mixed: the object's deflections and demanded angles are pitch, yaw, roll; the body's
// angular rates are pitch, yaw, roll; the flight model's turn rates are roll, pitch, yaw
// (named fields below, so no index crosses between them). The matrix turns about z, then
// x, then y, each applied on the right (m := m x R).
#pragma once

#include <cstdint>

#include "math/mat4.h"
#include "world/obj.h"

struct FlightModel {
  float main_thrust;       // largest acceleration of the main engine along +z (not divided by mass)
  float manoeuvre_thrust;  // largest acceleration of the manoeuvring thrusters
  float drive_growth;      // the drive speed multiplies by growth / DRIVE_K_GROWTH per second
  float drive_top_speed;   // cap of the drive speed; 0: no drive
  float drive_spool_up;    // ticks from engaging the drive to the drive moving the craft
  float roll_rate;         // degrees per second at full deflection
  float pitch_rate;
  float yaw_rate;
  float roll_rate2;  // second copies of the rates, rescaled with them by the rating
  float pitch_rate2;
  float yaw_rate2;
  float max_speed;       // the cruise speed cap of the steering speed profiles
  float c1, c2, c3, c4;  // derived coefficients (c4 is read by a speed profile)
  int32_t counter;
  uint8_t flag;
  float field19;
  float throttle_step;  // the fraction of the player's throttle steps
  float jump_level;     // 100 when whole; the jump between systems tests it
};

// Bits of other records that the flight model reads. Two share a bit with another
// meaning given elsewhere: the orbit-bound object flag is the second per-frame mark, and
// the inverted-engine controller flag is the stuck-part flag.
constexpr uint16_t OBJ_ORBIT_BOUND = OBJ_MARK_B;       // bound to its orbit body (orbits)
constexpr uint16_t CTRL_ENGINE_INVERTED = CTRL_STUCK;  // the engine level is shown inverted
// The controller slots of the engine's animation values.
constexpr int SLOT_ANIM_COUNTDOWN = 1;  // counts down by the frame ticks while positive
constexpr int SLOT_ANIM_ENGINE = 2;     // the engine level shown by part animations

extern int32_t g_engine_volume;     // the controlled craft's engine loop, -10000..0 (the step plays it)
extern uint8_t g_drive_stretch_on;  // the player cruises under the drive (the 3D scene stretches the stars)
extern float g_drive_log_speed;     // log10 of the player's drive speed and set speed
extern float g_drive_log_set;

// Fills every field: the rates also into their second copies, maximum speed from the
// speed parameter, the derived coefficients (a zero divisor leaves its coefficient 0).
void flight_model_init(FlightModel* fm, float main_thrust, float manoeuvre_thrust, float drive_growth,
                       float drive_top_speed, float roll_rate, float pitch_rate, float yaw_rate, float speed);
// A heap record without a drive (projectiles and launched craft); null when the heap is full.
FlightModel* flight_model_new(float main_thrust, float manoeuvre_thrust, float roll_rate, float pitch_rate,
                              float yaw_rate, float speed);
// The pilot's skill scales its current model's main thrust and rates from the nominal
// model; nothing for the player craft.
void flight_model_apply_rating(WorldObject* obj);
float flight_rating_factor(int16_t skill);

// The move function of craft and guided projectiles.
void obj_motion_update(WorldObject* obj);
// The turn of one frame applied to m (called by the motion update).
void obj_turn_update(WorldObject* obj, Mat4* m);
void obj_stop_thrust(WorldObject* obj);

// The drive. D lives in thrust[2] while BODY_DRIVE is set; burn_time is its countdown:
// positive while it spools up, 0 while it cruises, negative while it drops out.
void engine_update(WorldObject* obj);
uint8_t drive_engage(WorldObject* obj);     // 255 engaged (or already); 0 no drive
uint8_t drive_disengage(WorldObject* obj);  // always 255
// Drive arithmetic. A model whose growth does not make the drive grow (r <= 1) or a speed
// not above 0 gives 0 rather than a NaN or an infinity; burn_param's result below the
// minimum drive speed is 100000.
float drive_time_to_speed(float v, const FlightModel* fm);
float drive_accel(float v, const FlightModel* fm);
float burn_distance(float v, const FlightModel* fm);
float burn_param(float d, const FlightModel* fm);
