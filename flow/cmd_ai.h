// The mission commands that drive the AI (flow/cmd_ai.cpp): goal slots from named presets,
// the player's autopilot, targets, groups with leaders and wingmen, ignored and forgotten
// objects, searches by role bits and the statistics questions.
#pragma once

#include <cstdint>

// The autopilot: the sounds of engaging the drive and of dropping out, the drive speed it
// asks for, the burn time that drops the drive, and the constant score of its goal.
constexpr int16_t AUTOPILOT_SOUND_ENGAGE = 31;
constexpr int16_t AUTOPILOT_SOUND_DROP = 33;
constexpr float AUTOPILOT_DRIVE_SPEED = 100000.0f;
constexpr int32_t AUTOPILOT_DROP_BURN = -100;
constexpr int32_t AUTOPILOT_SCORE = 80;
// ignore_object and forget_object: how long AI searches skip the object.
constexpr int32_t AI_IGNORE_TICKS = 500;
// The tactic bits of a group leader's body.
constexpr uint32_t AI_LEADER_TACTICS = 0x400 | 0x1000;

// Installs the commands, the wingman list's reset at each level and the group-update
// handler. Idempotent.
void ai_cmd_register_commands();
