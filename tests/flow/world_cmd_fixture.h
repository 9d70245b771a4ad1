// The world and script set-up the mission-command tests share: an empty world with the
// AI's, combat's and the creation routines' hooks in place, every command of the game
// registered and the built-in names marked. False when the message queue cannot start.
// And a run of a script given as text.
#pragma once

#include <string>

#include "ai/pilot.h"
#include "combat/hooks.h"
#include "flow/game.h"
#include "flow/spawn.h"
#include "script/hooks.h"
#include "script/interp.h"
#include "script/scr.h"
#include "script/sym.h"
#include "world/hooks.h"
#include "world/msg.h"
#include "world/obj.h"
#include "world/readouts.h"

// Compiles the text as a script of that name and runs it (the text is kept until the next
// call, as the compiled cells point into it). False when it does not compile.
inline bool world_commands_run(const char* name, const std::string& text) {
  static std::string source;
  source = text;
  ScriptCell* cells = scr_load_memory(name, source.c_str(), (uint32_t)source.size());
  if (!cells) return false;
  scr_run(&cells, 0);
  return true;
}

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
