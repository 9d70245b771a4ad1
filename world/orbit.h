// Orbits and collision avoidance: binding a craft to the planet whose body it is inside,
// the circular-orbit velocity about that planet, and the avoidance the AI's think runs
// against a craft's proximity partner. Like the steering they write only velocities,
// positions and thrust; the motion update does the rest.
//
// Being orbit-bound (OBJ_ORBIT_BOUND, world/flight.h) is a per-frame mark: the planet's
// contact sets it again every frame while the craft is inside the planet's body, and a
// placement binds the craft at once (orbit_capture) so that it can be given its orbit
// velocity before the first frame.
#pragma once

#include <cstdint>

#include "math/vec.h"

struct WorldObject;

// Binds obj to a planet (controller flag CTRL_RESPAWN and the planet contact) of the tail
// section whose body obj is inside: the orbit-bound mark, the orbit body, the direction
// toward the planet's centre and the altitude above its surface (body radius /
// g_radius_scale). When several qualify, the last in list order wins.
void orbit_capture(WorldObject* obj);
// The circular-orbit velocity about obj's orbit body into out: perpendicular to the
// direction toward the planet, in the plane of that direction and a reference (the
// planet's z axis, or with along_velocity obj's velocity, its nose when it is nearly at
// rest). False, with out unchanged, when there is no orbit to fly: no orbit body, the
// reference along the direction to the planet, a zero radius scale or centre distance.
bool orbit_velocity(WorldObject* obj, Vec3* out, uint8_t along_velocity);
// An orbit-bound object with an orbit body is given the orbit velocity about the
// planet's z axis; any other is left as it is.
void orbit_velocity_if_bound(WorldObject* obj);

// Avoidance of the controller's proximity partner: nothing for the linked object, a
// partner riding a docking point, or one the craft far outweighs. Under the drive an
// overlapping pair is pushed apart; otherwise, when the two are on a course into each
// other, the thrust turns away from the partner, the nearer the harder.
void pilot_avoid_collision(WorldObject* obj);
