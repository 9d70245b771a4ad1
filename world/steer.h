// The steering controller: the pilot operations with which AI steps, object behaviours
// and the autopilot fly a craft. None of them moves the craft: each writes the craft's
// deflections and demanded angles (WorldObject) and its thrust vector (Body), and the
// motion update (world/flight.h) applies them in the movement pass. Three layers: angle
// functions and per-axis setters; turns that point the nose along a direction; and
// translations that predict where a target will be, take a speed from a speed profile
// and thrust toward the velocity that closes the gap. Most return a closeness 0..1.
//
// Directions "in the body frame" have been turned by the transpose of the craft's matrix.
// The turn lock (BODY_STEERED) is set by pilot_turn_towards after it steered; while it is
// set every axis setter and pilot_turn_towards return 0 and change nothing. The AI's think
// pass clears it each tick.
#pragma once

#include <cstdint>

#include "math/mat4.h"
#include "math/vec.h"

struct WorldObject;
struct FlightModel;

// The controller slot the AI steps write their standoff distance to (a whole number).
constexpr int SLOT_STANDOFF = 5;

extern float g_steer_distance;   // the distance of the last pilot_steer prediction
extern uint8_t g_steer_braking;  // 255 when the last pilot_steer's change pointed against its facing

typedef float (*SpeedProfileFn)(WorldObject* obj, const FlightModel* fm, float distance);

// ---- Angles (degrees) ----
// One axis's turn angle from the sideways (s) and forward (c) components of a direction:
// 0 in the dead zone straight ahead, -asin(s) in front, a fixed quarter turn beside or behind.
float pilot_axis_angle(float s, float c);
float pilot_axis_angle_plain(float s, float c);  // without the dead zone
float pilot_axis_angle_b(float s, float c);      // roll type: asin(s), 0 when both are tiny
// out := the normalised transpose of m's 3x3 part times dir (a zero dir stays zero).
Vec3* body_dir_to_local(Vec3* out, const Mat4* m, const Vec3* dir);

// ---- Axis setters (the smoothing law) ----
float pilot_pitch_to(WorldObject* obj, float angle, const FlightModel* fm, float factor);
float pilot_set_yaw(WorldObject* obj, float angle, const FlightModel* fm, float factor);
float pilot_roll_to(WorldObject* obj, float angle);  // returns the factor for the following setter

// ---- Turns ----
float pilot_turn_towards(WorldObject* obj, const Vec3& dir, const FlightModel* fm);
float pilot_turn_roll_yaw(WorldObject* obj, const Vec3& dir, const FlightModel* fm);
float pilot_turn_pitch_roll(WorldObject* obj, const Vec3& dir, const FlightModel* fm);
float pilot_turn_yaw_pitch(WorldObject* obj, float x, float y, float z, const FlightModel* fm);
float pilot_face_direction(WorldObject* obj, const Mat4* orientation, const FlightModel* fm);
float pilot_set_axes_from_dir(WorldObject* obj, const Mat4* rel);
void pilot_clear_controls(WorldObject* obj);

// ---- Translations ----
// out := (target + t x target velocity) - (pos + t x vel).
Vec3* pilot_predict_offset(Vec3* out, const Vec3* pos, const Vec3* vel, const Vec3* target, const Vec3* target_vel,
                           float t);
// Seconds to turn the nose (or the tail) along the velocity change.
float pilot_turn_time(const Mat4* m, const FlightModel* fm, const Vec3* vel, const Vec3* demanded);
float pilot_thrust_and_face(WorldObject* obj, Vec3 change, const FlightModel* fm, Vec3 facing);
float pilot_steer(WorldObject* obj, Vec3 point, const Vec3* target_vel, const Vec3* facing, SpeedProfileFn profile);
// Steers to the point; returns max(0, 1 - (d - radius) / radius) (a radius not above 0:
// 1 when at the point, else 0).
float pilot_approach(WorldObject* obj, Vec3 point, const Vec3* target_vel, float radius);
float pilot_match_velocity(WorldObject* obj, Vec3 velocity, const FlightModel* fm);
float pilot_follow_offset(WorldObject* obj, Vec3 point, Vec3 facing, const Vec3* leader_vel, float radius);
float pilot_follow_velocity(WorldObject* obj, Vec3 velocity, const FlightModel* fm, Vec3 facing);
void pilot_follow_velocity_fwd(WorldObject* obj, Vec3 velocity, const FlightModel* fm);
float pilot_thrust_limited(WorldObject* obj, Vec3 change, const FlightModel* fm, Vec3 facing);
// Either turns the nose along the change with the thrust off, or thrusts along it as
// pilot_thrust_limited does with the nose on it; the mode is kept in the controller with
// hysteresis. Returns 1 while burning, 0 while turning.
float pilot_turn_and_burn(WorldObject* obj, Vec3 change, const FlightModel* fm);
float pilot_brake(WorldObject* obj);         // snaps a nearly stopped craft to rest
float pilot_hold_station(WorldObject* obj);  // the same against the leader
float pilot_cancel_velocity(WorldObject* obj);

// ---- Speed profiles ----
float speed_profile_brake(WorldObject* obj, const FlightModel* fm, float distance);
float speed_profile_default(WorldObject* obj, const FlightModel* fm, float distance);
float speed_profile_min500(WorldObject* obj, const FlightModel* fm, float distance);
float speed_profile_const(WorldObject* obj, const FlightModel* fm, float distance);
float speed_profile_follow(WorldObject* obj, const FlightModel* fm, float distance);
float speed_profile_relative(WorldObject* obj, const FlightModel* fm, float distance);
float speed_profile_max(WorldObject* obj, const FlightModel* fm, float distance);
float speed_profile_field60(WorldObject* obj, const FlightModel* fm, float distance);
