// The world and script set-up the mission-command tests share: an empty world with the
// AI's, combat's and the creation routines' hooks in place, every command of the game
// registered and the built-in names marked. False when the message queue cannot start.
#pragma once

#include "ai/pilot.h"
#include "combat/hooks.h"
#include "flow/game.h"
#include "flow/spawn.h"
#include "script/hooks.h"
#include "script/sym.h"
#include "world/hooks.h"
#include "world/msg.h"
#include "world/obj.h"
#include "world/readouts.h"

inline bool world_commands_set_up() {
  if (!msg_init()) return false;
  g_world_hooks = WorldHooks{};
  ai_register_hooks();
  combat_register_hooks();
  world_reset();
  g_origin_shift = Vec3{0, 0, 0};
  game_register_commands();
  spawn_register_hooks();
  scr_mark_builtins();
  return true;
}
