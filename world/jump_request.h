// The pending jump between star systems as the jump points arm it: the player craft that
// touches a jump point while the jump is armed makes the point's destination the pending
// jump (the system and its arrival body); the game frame's jump then carries it out and
// clears the body and the arming. The star map's select button writes the same pair.
#pragma once

#include <cstdint>

struct WorldObject;

extern uint8_t g_jump_armed;          // the player armed the jump (a cockpit button or a script)
extern WorldObject* g_jump_point;     // the jump point the player craft touched last, or null
extern int16_t g_jump_target_system;  // the pending jump's system (1..25; 0 none); kept after the jump
// The pending jump's body is g_jump_target_body (world/readouts.h).

// A jump point's request to go to the system: it becomes the pending jump when the jump is
// armed and the system is new, or when no target body is pending (a jump back to the
// system last jumped to arms again). The target body is the system's arrival body (k_system_arrival_body); a line
// naming the system's star goes to the flight log. True when the request was taken.
bool jump_request(int16_t system);
// The pending jump goes to the system's arrival body (null when it has none).
void jump_target_set(int16_t system);
// True when a jump is pending (a system and its body).
bool jump_pending();
// Objects ended or a new level: the jump point reference dropped (and, with the level,
// the arming).
void jump_forget_object(const WorldObject* obj);
void jump_request_reset();
