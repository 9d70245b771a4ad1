// The pursuit check: whether a craft should engage its drive to reach a target, asked by
// the AI's chases before and during a run; and two steering aids offered beside it, a
// drive run at a point and the bend of a direction that lies close to another.
#pragma once

#include <cstdint>

#include "math/vec.h"

struct WorldObject;

// Set by scripts: no pursuit asks for the drive (the script reset clears it).
extern uint8_t g_no_drive_pursuit;

// 255 when the pursuer should engage its drive to reach the target, else 0: never while
// the check is off, the pursuer is shaken or has no drive; always when the target runs
// away under its drive; else by the gap left after the pursuer's turn, the time that gap
// takes at its top speed, and whether the two draw apart.
uint8_t pilot_pursuit_check(WorldObject* pursuer, WorldObject* target);

// The drive set speed that covers the distance to the point in DRIVE_POINT_SECONDS (at most
// the drive's top speed; 0 at the point), and a turn of the nose toward it. Nothing for an
// object without a flight model.
constexpr float DRIVE_POINT_SECONDS = 10.0f;
void drive_steer_to_point(WorldObject* obj, Vec3 point);
// When the angle between dir and other lies in the band LEAD_BAND_MIN..LEAD_BAND_MAX
// degrees, other is turned away from dir, in the plane of the two, to LEAD_BAND_MAX; its
// length stays. Outside the band, or with either vector zero, other stays.
constexpr float LEAD_BAND_MIN = 2.0f, LEAD_BAND_MAX = 20.0f;
void pilot_lead_direction(Vec3* dir, Vec3* other);
