// The behaviours' design constants, in one place. Units: world units (a fighter is about
// 1,500 long, its radius about 500), ticks of 1/100 s, degrees per second for turn rates.
// A closeness or factor compared with a threshold is the return of the steering call just
// made (0..1 unless stated).
#pragma once

#include <cstdint>

// ---- Shared ---------------------------------------------------------------------------------
// The "special" stand-off value: a distance argument (or standoff field) equal to it asks
// for a derived distance; the turret fights use it as the sign threshold of body-frame
// components.
constexpr float BEH_SPECIAL_STANDOFF = 0.0f;
// A derived distance divides by (turn rate - K); a divisor not above this gives 0 (damage
// can cut the rates to nothing).
constexpr double BEH_MIN_RATE = 0.001;
// The lateral limit of ai_thrust_cancel_velocity: main thrust x 2 / this.
constexpr float BEH_CANCEL_LATERAL_DIV = 4.0f;

// ---- Attacks --------------------------------------------------------------------------------
constexpr float BEH_RUN_ALIGNED = 0.8f;  // attack run: the mount is on the target, fire
constexpr int32_t BEH_RUN_REFIRE = 30;   // attack run: calls between two shots
// Attack pass: the point behind the target at own radius x 2 - target radius x K1 - K2,
// the run under the drive pushed with the target's radius x the radii factor, and a pass
// flown for this many ticks before the pursuit check is asked again.
constexpr float BEH_PASS_K1 = 1.0f;
constexpr float BEH_PASS_K2 = -3000.0f;
constexpr float BEH_PASS_RUN_RADII = 10.0f;
constexpr int32_t BEH_PASS_TICKS = 126;
// Strongest-launcher bursts: in range while |aim| <= own radius x K1 - target radius x K2 - K3.
constexpr float BEH_STRONG_K1 = 40.0f;
constexpr float BEH_STRONG_K2 = -2.0f;
constexpr float BEH_STRONG_K3 = 0.0f;
// Sector run: the main thrust scaled by |aim| / K1, full above K2.
constexpr float BEH_SECTOR_K1 = 20000.0f;
constexpr float BEH_SECTOR_K2 = 1.0f;
// Attack decision: a craft with a drive faster than this leaves the decision after a drive
// phase; beyond the hold distance it holds position and shoots; a hull lost by less than
// the damage share lets it go back to the tactic selector.
constexpr float BEH_DECIDE_DRIVE = 0.5f;
constexpr float BEH_DECIDE_HOLD = 5000.0f;
constexpr double BEH_DECIDE_DAMAGE = 0.5;
// Run at a point: beside the target by its radius x K1 while far, thrust main / K2 once
// aligned, stopped below the speed.
constexpr float BEH_POINT_K1 = 2.0f;
constexpr float BEH_POINT_K2 = 2.0f;
constexpr float BEH_POINT_ALIGNED = 0.8f;
constexpr float BEH_POINT_STOPPED = 100.0f;
// Close strike: lateral limit main x 2 / K1; the closing power 1 beyond K2, else
// K3 - d / K4 x K5; the main thrust (t x P x t x K6 - closing speed).
constexpr float BEH_STRIKE_K1 = 4.0f;
constexpr float BEH_STRIKE_K2 = 20000.0f;
constexpr float BEH_STRIKE_K3 = 1.0f;
constexpr float BEH_STRIKE_K4 = 20000.0f;
constexpr float BEH_STRIKE_K5 = 0.5f;
constexpr float BEH_STRIKE_K6 = 3000.0f;

// ---- Manoeuvres and escorts -----------------------------------------------------------------
// Station behind the target at its radius less this (a negative margin: beyond the radius).
constexpr float BEH_STATION_MARGIN = -4000.0f;
// Close in to both radii less this.
constexpr float BEH_CLOSE_MARGIN = -3000.0f;
// Escort spacing derived as K1 / (yaw rate - K2) x (K3 - (both radii) x K4): 30 degrees a
// second and two fighters of radius 500 give 6 / 30 x (40000 - 10000) = 6,000.
constexpr double BEH_ESCORT_K1 = 6.0;
constexpr float BEH_ESCORT_K2 = 0.0f;
constexpr double BEH_ESCORT_K3 = 40000.0;
constexpr double BEH_ESCORT_K4 = 10.0;
// Station kept by matching the leader's velocity while within the spacing x K5.
constexpr double BEH_ESCORT_K5 = 1.5;
// The side bits whose difference makes a leader's designated target the wingman's.
constexpr uint32_t BEH_ESCORT_SIDE_BITS = 0x20001FC0u;

// ---- Turret ships ---------------------------------------------------------------------------
// Roll toward the mean of both targets when the product of their heights is at least K1;
// the mean is (r0 + r1) / K2 before it is normalised.
constexpr float BEH_TURRET_K1 = 0.01f;
constexpr float BEH_TURRET_K2 = 2.0f;

// Orbit keeping: the circular speed sqrt(mass x K1 / (radius / K2 + altitude)) x K3; an
// altitude error above K_s climbs, below it sinks.
constexpr double BEH_ORBIT_K1 = 1.0;
constexpr double BEH_ORBIT_K2 = 1.0;
constexpr double BEH_ORBIT_K3 = 1.0;
constexpr float BEH_ORBIT_KS = 0.0f;
// Every launcher engages once more than four craft of this class and side are in
// position (within the gap of their own second target); until then the craft holds fire,
// its root emitter is off and the beacon hidden. The beacon marks the object of the
// script symbol of this name.
constexpr int16_t BEH_ENGAGE_CLASS = 16;
constexpr double BEH_ENGAGE_GAP = 50000.0;
constexpr uint32_t BEH_ENGAGE_EMITTER_OFF = 0x80;
inline constexpr const char* BEH_ENGAGE_BEACON_SYMBOL = "beacon";

// ---- Movement -------------------------------------------------------------------------------
constexpr float BEH_REST_MATCHED = 0.9f;     // come to rest: velocity matched to 0
constexpr float BEH_REST_STOPPED = 0.2f;     // ... and the brake snapped it to rest
constexpr float BEH_STATION_MATCHED = 0.9f;  // hold station: velocity matched to the leader's
constexpr float BEH_STATION_HELD = 0.2f;
constexpr float BEH_OFFSET_RADIUS = 90000.0f;  // fly to an offset: the approach radius
constexpr float BEH_OFFSET_NEAR = 0.9f;
constexpr float BEH_OFFSET_MATCHED = 0.9f;
constexpr float BEH_OFFSET_DRIFT = 20000.0f;  // ... and farther than this flies again
constexpr float BEH_POINT_RADIUS = 9000.0f;   // fly to a point: the approach radius
constexpr float BEH_POINT_NEAR = 0.9f;
constexpr float BEH_POINT_MATCHED = 0.9f;
constexpr double BEH_RETREAT_MIN_LEAD = 100000.0;
constexpr float BEH_RETREAT_RADIUS = 5000.0f;
constexpr float BEH_TURNING_MARGIN = -4000.0f;  // approach turning: the special stand-off
constexpr float BEH_TURNING_NEAR = 0.5f;
// Approach in the orbit body's sphere: distance (K1 - both radii x K2) x K3 / (yaw - K4).
constexpr double BEH_PROFILE_K1 = 50000.0;
constexpr double BEH_PROFILE_K2 = 2.0;
constexpr double BEH_PROFILE_K3 = 30.0;
constexpr float BEH_PROFILE_K4 = 0.0f;
constexpr float BEH_MATCH_LATERAL = 0.5f;  // match velocity: lateral within main x this

// ---- Pursuit and the drive ------------------------------------------------------------------
// The chase distance derived as (K1 - both radii x K2, capped above K3) x K4 / (yaw - K5).
constexpr double BEH_CHASE_K1 = 50000.0;
constexpr double BEH_CHASE_K2 = 2.0;
constexpr double BEH_CHASE_K3 = 1.0e9;
constexpr double BEH_CHASE_K4 = 30.0;
constexpr float BEH_CHASE_K5 = 0.0f;
// The run under the drive: k = K1 / (roll + yaw) seconds (the rates summed at least
// BEH_MIN_RATE_SUM); the arrival radius is the target's radius x K2 (its radius for a
// target flagged as reached); T1 the turn that starts the run; d below T2 counts as 0;
// braking while the drive speed is at least T3 and the braking distance x T4 exceeds
// the distance; speeds below T5 are the drive's least; arrival when R - d > k x T6.
constexpr float BEH_RUN_K1 = 60.0f;
constexpr float BEH_MIN_RATE_SUM = 1.0f;
constexpr float BEH_RUN_K2 = 100.0f;
constexpr float BEH_RUN_ALIGNED_T1 = 0.9f;
constexpr float BEH_RUN_T2 = 1.0f;
constexpr float BEH_RUN_T3 = 100000.0f;
constexpr float BEH_RUN_T4 = 1.0f;
constexpr float BEH_RUN_T5 = 100000.0f;
constexpr float BEH_RUN_T6 = 10000.0f;
// Formation under the drive: a spacing below T1 is 1,000,000; T2 the zero threshold;
// catch-up burn_param(rem) x (relO.z - K1) / K2 - K3; nearer than the spacing the
// leader's speed less the missing spacing / BEH_FORM_EASE; 49 pushed with both radii x K4.
constexpr float BEH_FORM_T1 = 1.0f;
constexpr float BEH_FORM_T2 = 0.0f;
constexpr float BEH_FORM_K1 = 0.0f;
constexpr float BEH_FORM_K2 = 1.0f;
constexpr float BEH_FORM_K3 = 0.0f;
constexpr float BEH_FORM_K4 = 10.0f;
constexpr float BEH_FORM_EASE = 4.0f;
// Going to an object until within a distance: the follow profile is given this share of
// the distance as its stand-off, so that the craft comes to rest inside the distance.
constexpr double BEH_GO_TO_INSIDE = 0.75;

// ---- Mission set pieces ---------------------------------------------------------------------
// Go and jump: the jump comes within K1 of the object; farther, the craft steers for it
// with the follow profile at the go-to stand-off (less than K1, so that it gets within
// reach).
constexpr float BEH_JUMP_REACH = 12000.0f;
constexpr int32_t BEH_JUMP_GO_TO = 10000;
// Jump through an object: the line-up distance b = K1 - own radius x K_r behind it; the
// craft turns until its z axis and the object's agree to the cosine K3, and flies through
// once its steering's closeness passes K4.
constexpr float BEH_THROUGH_K1 = 20000.0f;
constexpr float BEH_THROUGH_KR = -4.0f;
constexpr double BEH_THROUGH_K3 = 0.95;
constexpr double BEH_THROUGH_K4 = 0.9;
// Direct patrol: a point is reached within K1 (approximate length).
constexpr float BEH_PATROL_REACH = 20000.0f;
constexpr int32_t BEH_PATROL_ARRIVAL = 500000;  // the go-to distance of a patrol (arg C 0)
constexpr int32_t BEH_PATROL_GAIN = 50000;      // the direct patrol's speed gain (arg C 0)
// Circling: the distance derived as own radius - the object's radius x K_r - K2; farther
// than the distance x K3 the go-to brings the craft back; the aim is K4 to the side.
constexpr float BEH_CIRCLE_K2 = -20000.0f;
constexpr float BEH_CIRCLE_K3 = 3.0f;
constexpr float BEH_CIRCLE_K4 = 5000.0f;
// Ramming: the drive countdown given for the run, the range searched, the side bits
// wanted and refused.
constexpr int32_t BEH_RAM_BURN = 15000;
constexpr float BEH_RAM_RANGE = 5000000.0f;
constexpr uint32_t BEH_RAM_WANT = 0x8004;
constexpr uint32_t BEH_RAM_REJECT = 0x4000050;
// Watch and alert: the pause after an alarm before the watch resumes.
constexpr int32_t BEH_ALERT_PAUSE = 9000;
