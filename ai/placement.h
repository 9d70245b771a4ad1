// Placing craft against other objects: the slots of a formation behind a leader, and the
// intercept points on the line between two objects that mission scripts and encounters
// put arriving craft at.
#pragma once

#include <cstdint>

#include "math/mat4.h"
#include "math/vec.h"
#include "world/obj.h"

// A formation five wide behind the leader: slot k's row is k / 5 and its column decides
// the side and the distance out (2, 2, 1, 1, 0 spacings for columns 0 to 4, even slots to
// the right); the rows climb and fall by a spacing for every 25 slots, and each row lies
// a spacing further back, behind the leader's radius. Slot 4 takes slot 0's place. The
// object gets the leader's orientation, velocity, thrust and drive.
constexpr float FORMATION_K_HALF = 2.0f;
void formation_place(WorldObject* obj, WorldObject* leader, float spacing, int16_t slot);

// The point at distance from a on the line toward b (a random distance up to their gap
// when distance is 0), with the mover's matrix turned to face a along that line. The
// second form takes the direction across the line, through a random vector (the
// generator's three draws in -500..499), so the point lies beside a. Returns out; a and b
// at one point give a itself.
Vec3d* intercept_point(Vec3d* out, Mat4* mover, const WorldObject* a, const WorldObject* b, float distance);
Vec3d* intercept_point_b(Vec3d* out, Mat4* mover, const WorldObject* a, const WorldObject* b, float distance);
