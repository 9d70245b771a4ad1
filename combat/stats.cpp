#include "combat/stats.h"

#include "combat/fire.h"  // the shot and hit counters
#include <cstring>

#include "ai/pilot.h"
#include "gfx/random.h"
#include "script/hooks.h"
#include "script/sym.h"
#include "world/hooks.h"
#include "world/msg.h"
#include "world/step.h"

StatsEntry g_stats[STATS_MAX];
int32_t g_stats_count;
int32_t g_stats_serial_counter = 1;
// Fighters and small craft score little, capital ships and stations much.
const int32_t g_class_scores[STATS_CLASSES] = {10,  20,  30,  40,  50,  60, 75, 100, 150,
                                               200, 250, 300, 400, 500, 5,  5,  25,  1000};
int32_t g_kills_by_class[STATS_CLASSES], g_score_by_class[STATS_CLASSES];
int32_t g_friendly_kills_by_class[STATS_CLASSES], g_friendly_penalty_by_class[STATS_CLASSES];
int32_t g_friendly_fire_total;

namespace {
// A class read from a pilot or an entry, held inside the tables.
int32_t class_index(int32_t c) { return c >= 0 && c < STATS_CLASSES ? c : 0; }
}  // namespace

void stats_reset() {
  std::memset(g_stats, 0, sizeof g_stats);
  std::memset(g_kills_by_class, 0, sizeof g_kills_by_class);
  std::memset(g_score_by_class, 0, sizeof g_score_by_class);
  std::memset(g_friendly_kills_by_class, 0, sizeof g_friendly_kills_by_class);
  std::memset(g_friendly_penalty_by_class, 0, sizeof g_friendly_penalty_by_class);
  g_stats_count = 0;
  g_stats_serial_counter = 1;
  g_missile_shots = g_missile_hits = g_gun_shots = g_gun_hits = 0;
  g_mission_score = 0;
}

uint8_t stats_track_object(WorldObject* obj) {
  AiPilot* p = obj_pilot(obj);
  if (!p || !obj->controller || obj->controller->slot[SLOT_STATS_SERIAL] != 0 || g_stats_count >= STATS_MAX) return 0;
  // The serial carries the run's key tag in its high half, as mailbox keys do.
  const int32_t serial = (int32_t)(((uint32_t)g_msg_generation << 16) | (uint32_t)(g_stats_serial_counter & 0xFFFF));
  obj->controller->slot[SLOT_STATS_SERIAL] = serial;
  StatsEntry& e = g_stats[g_stats_count];
  e = {};
  e.object = obj;
  e.serial = serial;
  e.name = p->name;
  e.pilot_class = p->pilot_class;
  e.side = p->side;
  e.group = p->group;
  e.tracked[0] = e.tracked[1] = 255;
  g_stats_count++;
  g_stats_serial_counter++;
  return 255;
}

StatsEntry* stats_find(int32_t serial) {
  if (serial == 0) return nullptr;
  for (int32_t i = 0; i < g_stats_count; i++)
    if (g_stats[i].serial == serial) return &g_stats[i];
  return nullptr;
}

void stats_record_hit(int32_t serial, uint8_t missile) {
  // The hit counters stand beside the shot counters, which count every shot: a hit on an
  // object the mission does not follow (a drifting target, a wreck) lands all the same.
  if (missile)
    g_missile_hits++;
  else
    g_gun_hits++;
  StatsEntry* e = stats_find(serial);
  if (!e) return;
  e->hits++;
  e->time = g_mission_clock;
}

void stats_record_kill(int32_t serial) {
  StatsEntry* e = stats_find(serial);
  // A craft keeps dying while hits land on its wreck: only the first kill counts.
  if (!e || e->killed) return;
  e->time = g_mission_clock;
  e->killed = 255;
  const int32_t c = class_index(e->pilot_class);
  const int32_t s = g_class_scores[c];
  AiPilot* p = obj_pilot(e->object);
  if (!p) return;
  AiPilot* own = obj_pilot(g_player_craft);
  if (!own || p->side != own->side) {
    g_kills_by_class[c]++;
    g_score_by_class[c] += s;
    g_mission_score += s;
    return;
  }
  // The script's reaction routine (2 to 4) runs about the craft of its own side.
  g_named_routine_due = 255;
  g_named_routine_number = sw_rand() % 3 + 2;
  g_named_routine_subject = e->object;
  g_friendly_kills_by_class[c]++;
  g_friendly_penalty_by_class[c] -= s;
  g_friendly_fire_total += s;
  if (g_friendly_fire_total > STATS_OUTLAW_TOTAL && g_player_craft && g_player_craft->controller) {
    uint32_t& r = g_player_craft->controller->role_bits;
    r = (r & STATS_ROLE_KEEP) | ROLE_OUTLAW;
  }
  g_mission_score -= s;
}

int32_t stats_query(int16_t kind, uint8_t killed_mode, intptr_t v) {
  if (kind < 0 || kind > 3) return 0;
  int32_t n = 0;
  for (int32_t i = 0; i < g_stats_count; i++) {
    const StatsEntry& e = g_stats[i];
    if (!(killed_mode ? e.killed != 0 : e.hits > 0)) continue;
    switch (kind) {
      case 0:
        if (reinterpret_cast<intptr_t>(e.object) == v) return 1;
        break;
      case 1: n += e.pilot_class == v; break;
      case 2: n += e.side == v; break;
      case 3: n += e.group == v; break;
    }
  }
  return n;
}

void stats_register_hooks() {
  g_scr_hooks.stats_reset = stats_reset;
  g_scr_hooks.stats_total = [] { return g_friendly_fire_total; };
  g_world_hooks.stats_record_kill = [](intptr_t serial) { stats_record_kill((int32_t)serial); };
  g_world_hooks.stats_find = [](intptr_t serial) -> WorldObject* {
    StatsEntry* e = stats_find((int32_t)serial);
    return e ? e->object : nullptr;
  };
  g_world_hooks.class_score = [](int16_t c) { return c >= 0 && c < STATS_CLASSES ? g_class_scores[c] : 0; };
}
