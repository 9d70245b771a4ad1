// What combat calls in parts of the game above it or not built yet: the cockpit's ticker,
// the flow module's craft set-up, remote control and the world's contact
// functions. A null entry is skipped (a query then answers 0, false or null). When a part
// at or below combat's level is built, its entry goes and combat calls it directly (the
// particles and effects of the 3D scene, the AI's side masks, the game's texts, the
// contact list, the statistics and the targeting already are); a part above combat fills
// its entry at start-up. Tests put recording stand-ins here.
#pragma once

#include <cstdint>

#include "math/mat4.h"
#include "math/vec.h"
#include "world/obj.h"

struct Launcher;

struct CombatHooks {
  // ---- Cockpit ----
  void (*ticker_post)(const char* text, int32_t ticks);
  int16_t (*flight_screen_state)();  // the cockpit's in-flight screen (3: the group pick goes by sector)
  // ---- Craft set-up, remote control ----
  void (*craft_setup)(WorldObject* obj, const char* type_name);
  void (*remote_take)(WorldObject* own_craft, WorldObject* remote);
  void (*view_refresh)();
  // ---- The cockpit's speed controller, the think of the craft it launches ----
  ObjFn beh_player_ship;
};
extern CombatHooks g_combat_hooks;

// Combat's entries in the tables of the modules below it: the AI's automatic fire, the
// world's launcher release, reset and decoy lure.
void combat_register_hooks();
