// Mission statistics: the table of objects whose fate the mission script follows (hits and
// kills with their class, side and group), the score of the player's kills by class, the
// friendly-fire penalty that can make the player craft an outlaw, and the player craft's
// shot and hit counters. The debriefing reads the class tables and the counters.
#pragma once

#include <cstdint>

#include "world/obj.h"

struct StatsEntry {
  WorldObject* object;
  int32_t serial;  // also in the object's controller slot SLOT_STATS_SERIAL
  const char* name;
  int32_t pilot_class;  // score index 0..17
  int32_t time;         // g_mission_clock of the last hit or kill
  int16_t side;
  int16_t hits;
  uint8_t tracked[2];  // 255 when tracked
  uint8_t killed;      // 255 once killed
  int32_t group;
};

constexpr int32_t STATS_MAX = 400;
constexpr int32_t STATS_CLASSES = 18;
constexpr int32_t STATS_OUTLAW_TOTAL = 350;                            // a friendly-fire total above it makes an outlaw
constexpr uint32_t STATS_ROLE_KEEP = ~(ROLE_SIDES | ROLE_ALLIANCE_B);  // every side bit and camp B cleared

extern StatsEntry g_stats[STATS_MAX];
extern int32_t g_stats_count;
extern int32_t g_stats_serial_counter;
extern const int32_t g_class_scores[STATS_CLASSES];  // the score of a kill of each class
extern int32_t g_kills_by_class[STATS_CLASSES], g_score_by_class[STATS_CLASSES];
extern int32_t g_friendly_kills_by_class[STATS_CLASSES], g_friendly_penalty_by_class[STATS_CLASSES];
// g_mission_score is the script's (script/sym.h).
extern int32_t g_friendly_fire_total;  // never reset here: it lasts the session
// The shot and hit counters g_gun_shots, g_missile_shots, g_gun_hits and g_missile_hits are
// the firing code's (combat/fire.h); stats_reset and stats_record_hit keep them.

void stats_reset();
// 255 when a new entry was made for the piloted object, else 0.
uint8_t stats_track_object(WorldObject* obj);
StatsEntry* stats_find(int32_t serial);
// A hit by the player craft's shot (missile non-zero: a missile's): the player's hit
// counter always, the entry of the serial when the mission follows the object.
void stats_record_hit(int32_t serial, uint8_t missile);
// A kill scored by the player craft; an entry already killed is not counted again.
void stats_record_kill(int32_t serial);
// Script condition: kind 0 whether the object v counts, 1 the counting entries of class v,
// 2 of side v, 3 of group v; an entry counts once killed (killed_mode) or once hit.
int32_t stats_query(int16_t kind, uint8_t killed_mode, intptr_t v);

// The statistics' entries in the world's table (kills, the leader look-up).
void stats_register_hooks();
