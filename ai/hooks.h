// What the AI calls in parts of the game that are not built yet: the launchers and the
// sides-and-targeting queries of combat, and the cockpit's beacon. A null entry is
// skipped (a query then answers 0 or null). When a part is
// built, its entry goes and the AI calls it directly. Tests put stand-ins here.
#pragma once

#include <cstdint>

struct WorldObject;
struct Launcher;
struct SensorNoise;

struct AiHooks {
  // Combat: every launcher of the list that fires on its own fires (the object is its owner).
  void (*launchers_autofire)(Launcher* list, WorldObject* obj);
  // Combat: the launchers of the list that are not disabled.
  int32_t (*launchers_enabled)(const Launcher* list);
  // Combat: how much of a threat the candidate is to obj (above 0 to be chosen).
  float (*threat_score)(WorldObject* obj, WorldObject* candidate, int32_t mode);
  // Combat: the nearest object whose (noisy) side bits hold every bit of want and none of
  // reject, within range of from; null when none.
  WorldObject* (*find_nearest_by_faction)(const SensorNoise* noise, uint32_t want, uint32_t reject, WorldObject* from,
                                          float range);
  // Cockpit: the beacon shown (about the object of the named script symbol, when it marks
  // none yet) or hidden; the craft whose every launcher engages calls it.
  void (*beacon_show)(bool shown, const char* symbol);
  // Cockpit: the think of the controlled object (a value: the docking hand-over gives it
  // to the craft the player flies on, and the tow tug has it).
  void (*beh_player)(WorldObject* obj);
};
extern AiHooks g_ai_hooks;
