// Crippled craft: a craft whose attitude, engines or computer are damaged (ROLE_CRIPPLED)
// and whose health has fallen low hurts itself now and then (a hit at a random point of
// its hull, a flash there) and starts to tumble; the motion update calls
// crippled_self_damage for it each step. cripple_if_blocked is a move function for object
// builders: the motion update, then a craft whose line of fire at its target passes the
// player craft is crippled on the spot.
#pragma once

#include "math/vec.h"
#include "world/obj.h"

void crippled_self_damage(WorldObject* obj);
void cripple_if_blocked(WorldObject* obj);
// A random point of obj's root part in its model space: on a face of one of its ordinary
// boxes (those that pass no subsystem bits on) when it has any, else three random
// fractions of a unit.
Vec3* model_random_point_in_part(Vec3* out, WorldObject* obj);
