// The pursuit check: whether a craft should engage its drive to reach a target, asked by
// the AI's chases before and during a run.
#pragma once

#include <cstdint>

struct WorldObject;

// Set by scripts: no pursuit asks for the drive (the script reset clears it).
extern uint8_t g_no_drive_pursuit;

// 255 when the pursuer should engage its drive to reach the target, else 0: never while
// the check is off, the pursuer is shaken or has no drive; always when the target runs
// away under its drive; else by the gap left after the pursuer's turn, the time that gap
// takes at its top speed, and whether the two draw apart.
uint8_t pilot_pursuit_check(WorldObject* pursuer, WorldObject* target);
