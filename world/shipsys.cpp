// Ship systems: set-up, snapshots, the per-frame update, repair slots, health cues,
// warnings and the value histories. The rules are in shipsys_rules.cpp, the records'
// design in shipsys_table.cpp, the constants in shipsys_tuning.h.
#include "world/shipsys.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/app.h"
#include "audio/sound.h"
#include "gfx/random.h"
#include "world/hooks.h"
#include "world/shipsys_tuning.h"

// Builds the ship systems, keeps a copy of their start-up state and advances them each frame.
// shipsys_init fills the records from the design tables, chains them on the template craft and
// takes the snapshot; shipsys_restore later puts that state back and lends the same records to the
// systems craft. shipsys_update runs the rules first, then repair, colours, flight scaling and the
// histories, so the later steps work from this frame's outputs. The craft's list decides the order
// of the rules, while the separate order table decides who is repaired first.
std::array<ShipSystem, SHIPSYS_COUNT> g_ship_systems;
WorldObject* g_systems_craft;
WorldObject g_shipsys_template;
Body g_shipsys_template_body;
FlightModel g_shipsys_base_flight;
std::array<ShipSystem*, SHIPSYS_ORDER_SIZE> g_shipsys_order;
// Entry i of the snapshot belongs to the system at position i of this saved order, not to record i
// or to the order after a resort.
std::array<ShipSystem*, SHIPSYS_ORDER_SIZE> g_shipsys_order_saved;
std::array<ShipSystem, SHIPSYS_ORDER_SIZE> g_shipsys_snapshot;
int32_t g_shipsys_snapshot_used;
std::array<RepairSlot, SHIPSYS_REPAIR_SLOT_ROOM> g_repair_slots;
std::array<uint8_t, SHIPSYS_REPAIR_SLOT_ROOM> g_repair_slot_pinned;
uint8_t g_repair_enabled = 255;  // repairs run unless a script turns them off
uint8_t g_shipsys_resort;
std::array<ValueHistory, SHIPSYS_HISTORY_COUNT> g_histories;
ValueHistory* g_history_cursor = &g_histories[0];
// play() calls this pointer without a test, so a replacement has to be a real function, not null.
void (*g_shipsys_play_sound)(int16_t id, int32_t volume) = [](int16_t id, int32_t volume) {
  snd_play_id(id, volume, 0, 0, 0);
};

static_assert(SHIPSYS_REPAIR_SLOT_ROOM <= 4, "the slot table has room for four");

// The body's count may pass the table size, because shipsys_setup goes on counting when the table
// is full. The clamp keeps every loop over the table inside its 40 entries.
int32_t shipsys_order_count(const WorldObject* craft) {
  return craft && craft->body ? std::clamp((int32_t)craft->body->system_count, 0, SHIPSYS_ORDER_SIZE) : 0;
}

namespace {

// Holds the tuned number of slots to the room of the two slot arrays, which are indexed up to it.
int32_t slot_count() { return std::clamp(g_repair_slot_count, 0, SHIPSYS_REPAIR_SLOT_ROOM); }

void play(int16_t id, int32_t volume) { g_shipsys_play_sound(id, volume); }

void ticker(const char* text) {
  if (g_world_hooks.ticker_post) g_world_hooks.ticker_post(text, SHIPSYS_TICKER_TICKS);
}

float output_of(int16_t record) { return g_ship_systems[record].output; }

// Each value is computed from the base model and not from fm itself, so the scaling does not
// compound from frame to frame. A main engine output of 0.5 gives half the base thrust however
// long it lasts, and full thrust returns with the output.
void scale_flight(FlightModel* fm) {
  const FlightModel& b = g_shipsys_base_flight;
  fm->max_speed = output_of(SHIPSYS_GOVERNOR) * b.max_speed;
  fm->main_thrust = output_of(SHIPSYS_MAIN_ENGINE) * b.main_thrust;
  fm->roll_rate = output_of(SHIPSYS_ROLL_THRUSTERS) * b.roll_rate;
  fm->pitch_rate = output_of(SHIPSYS_PITCH_THRUSTERS) * b.pitch_rate;
  fm->yaw_rate = output_of(SHIPSYS_YAW_THRUSTERS) * b.yaw_rate;
  fm->jump_level = output_of(SHIPSYS_JUMP_COMPUTER) * b.jump_level;
  // Below SHIPSYS_H the exponent is linear in the drive output, so equal steps of output multiply
  // the speed by equal factors. At output 0 only 10 to the power of -SHIPSYS_C2 remains.
  float drive = output_of(SHIPSYS_DRIVE);
  // A craft without a drive keeps none: log10(0) would make the speed a NaN.
  if (drive >= SHIPSYS_H || b.drive_top_speed <= 0.0f)
    fm->drive_top_speed = b.drive_top_speed;
  else
    fm->drive_top_speed = powf(10.0f, (log10f(b.drive_top_speed) - SHIPSYS_C1) * drive - SHIPSYS_C2);
}

// The schematic colour of a health at most F (the later tests override the earlier).
uint8_t health_colour(float h) {
  uint8_t colour = SHIPSYS_COLOUR_INTACT;
  // A health of exactly SHIPSYS_F still counts as intact, while the two tests below include their
  // bounds.
  if (h < SHIPSYS_F) colour = SHIPSYS_COLOUR_DAMAGED;
  if (h <= SHIPSYS_D1) colour = SHIPSYS_COLOUR_D1;
  if (h <= SHIPSYS_D2) colour = SHIPSYS_COLOUR_D2;
  return colour;
}

// The repair order: by group, then by place in the group; systems of equal key keep
// their order (a stable sort: a comparison that never reports equality is no ordering).
int32_t order_key(const ShipSystem* s) { return s ? s->subkind * 100 + s->index : INT32_MAX; }

}  // namespace

// ---- Set-up and snapshots ---------------------------------------------------------------------

void shipsys_init() {
  memset(&g_shipsys_template, 0, sizeof g_shipsys_template);
  // The zeroed body gives an empty list and a count of 0, from which shipsys_setup appends.
  memset(&g_shipsys_template_body, 0, sizeof g_shipsys_template_body);
  g_shipsys_order.fill(nullptr);
  for (int32_t k = 0; k < slot_count(); k++) {
    g_repair_slot_pinned[k] = 0;
    g_repair_slots[k] = RepairSlot{(int16_t)k, 1, nullptr};
  }
  // Clearing the flags frees every recorder. This has to come before the set-up calls, which
  // allocate one each.
  for (ValueHistory& h : g_histories) memset(&h, 0, sizeof h);
  for (ShipSystem& s : g_shipsys_snapshot) memset(&s, 0, sizeof s);
  g_shipsys_snapshot_used = 0;
  // history_alloc looks first at the entry after the cursor, so the 35 set-ups take entries 1 to
  // 35.
  g_history_cursor = &g_histories[0];
  g_shipsys_template.body = &g_shipsys_template_body;
  // All records get their design before any is set up, since the memset would wipe the list links
  // that shipsys_setup makes. Inputs may name later records, because only their addresses are
  // taken here.
  for (int n = 0; n < SHIPSYS_COUNT; n++) {
    const ShipsysDesign& d = k_shipsys_design[n];
    ShipSystem& s = g_ship_systems[n];
    memset(&s, 0, sizeof s);
    s.name = d.name;
    for (int i = 0; i < 4; i++) s.inputs[i] = d.inputs[i] >= 0 ? &g_ship_systems[d.inputs[i]] : nullptr;
    // The rule id is used directly as the index; id 0 gives null, which shipsys_update skips.
    s.active_rule = k_shipsys_rules[d.active_rule];
    s.steady_rule = k_shipsys_rules[d.steady_rule];
    s.on = d.on;
    s.active = d.active;
    s.damage_bit = d.damage_bit;
    s.repair_time = d.repair_time;
    s.health = 1.0f;
  }
  for (const ShipsysSetupRow& r : k_shipsys_setup_order) {
    shipsys_setup(&g_shipsys_template, &g_ship_systems[r.record], r.kind, r.subkind, r.index, r.level,
                  SHIPSYS_SETUP_TEMPERATURE);
    // Has to follow the set-up call, which clears no_repair.
    g_ship_systems[r.record].no_repair = k_shipsys_design[r.record].no_repair;
  }
  shipsys_snapshot();
}

// Leaves name, inputs, rules, switches and health alone, so those must be filled in beforehand.
// The record must not be on a list already: its next link is cleared, which would cut off whatever
// followed it.
void shipsys_setup(WorldObject* craft, ShipSystem* s, int16_t kind, int16_t subkind, int16_t index, float level,
                   float temperature) {
  if (!craft || !craft->body || !s) return;
  s->next = nullptr;
  s->output = level;
  s->level = level;
  s->temperature = temperature;
  s->kind = kind;
  s->subkind = subkind;
  s->index = index;
  s->shots = 0;
  s->no_repair = 0;
  s->repair_slot = nullptr;
  s->history = history_alloc();
  // The recorder keeps the address of output. That stays valid through a restore, which copies
  // state back into the same record. Without a free recorder the system simply has no history.
  if (s->history) history_setup(s->history, &s->output, 0.0f, level, SHIPSYS_HISTORY_PERIOD);
  Body* b = craft->body;
  // Walking the links themselves treats an empty list and the end of a long one alike. Appending
  // keeps the set-up order, which is also the order in which the rules run.
  ShipSystem** link = &b->systems;
  while (*link) link = &(*link)->next;
  *link = s;
  // The count before the increment is the new entry's index: the first system goes to entry 0 and
  // the count becomes 1.
  if ((craft == g_systems_craft || craft == &g_shipsys_template) && b->system_count >= 0 &&
      b->system_count < SHIPSYS_ORDER_SIZE)
    g_shipsys_order[b->system_count] = s;
  b->system_count++;
}

void shipsys_snapshot() {
  int32_t n = shipsys_order_count(&g_shipsys_template);
  for (int32_t i = 0; i < n; i++)
    if (g_shipsys_order[i]) g_shipsys_snapshot[i] = *g_shipsys_order[i];
  g_shipsys_order_saved = g_shipsys_order;
}

// The order has to come back first, because it pairs each saved state with its record. The whole
// record is overwritten, links and recorder pointer included, but samples already in the recorders
// stay.
void shipsys_snapshot_restore() {
  g_shipsys_order = g_shipsys_order_saved;
  for (int32_t i = 0; i < SHIPSYS_ORDER_SIZE; i++)
    if (g_shipsys_order[i]) *g_shipsys_order[i] = g_shipsys_snapshot[i];
}

void shipsys_restore() {
  WorldObject* craft = g_systems_craft;
  if (craft && craft->body) {
    // The model must be unscaled at this moment. scale_flight writes into this same model, so
    // reduced values captured here would become the new full values.
    if (craft->body->flight_model) g_shipsys_base_flight = *craft->body->flight_model;
    shipsys_copy_counts(craft, &g_shipsys_template);
  }
  shipsys_snapshot_restore();
  if (g_world_hooks.event_log_reset) g_world_hooks.event_log_reset();
}

// Hands out snapshot records by a counter that only shipsys_init sets back. shipsys_snapshot
// writes by position and does not advance it.
ShipSystem* shipsys_snapshot_slot() {
  if (g_shipsys_snapshot_used >= SHIPSYS_ORDER_SIZE) return nullptr;
  return &g_shipsys_snapshot[g_shipsys_snapshot_used++];
}

// Copies only the list head and the count, so both craft share the same records and damage to one
// shows in the other.
void shipsys_copy_counts(WorldObject* to, const WorldObject* from) {
  if (!to || !to->body || !from || !from->body) return;
  to->body->systems = from->body->systems;
  to->body->system_count = from->body->system_count;
}

ShipSystem* shipsys_find(const WorldObject*, const char* name) {
  if (!name) return nullptr;
  for (ShipSystem* s = g_shipsys_template_body.systems; s; s = s->next)
    if (s->name && strcmp(s->name, name) == 0) return s;
  return nullptr;
}

// ---- Per frame --------------------------------------------------------------------------------

void shipsys_update(WorldObject* craft) {
  if (!craft || !craft->body) return;
  // A rule sees this frame's output of a system earlier in the list and last frame's output of a
  // later one. The active rule goes first, so the steady rule works on what it left.
  for (ShipSystem* s = craft->body->systems; s; s = s->next) {
    if (s->active && s->active_rule) s->active_rule(s);
    if (s->steady_rule) s->steady_rule(s);
  }
  // Everything below works on the one order table and the one set of slots, which describe the
  // systems craft alone.
  if (craft != g_systems_craft) return;
  int32_t n = shipsys_order_count(craft);
  if (g_shipsys_resort) {
    g_shipsys_resort = 0;
    // Subkind 2 with index 3 has key 203 and comes before subkind 3 with index 0, key 300. The
    // groups stay apart as long as index is below 100. Null entries go last.
    std::stable_sort(g_shipsys_order.begin(), g_shipsys_order.begin() + n,
                     [](const ShipSystem* a, const ShipSystem* b) { return order_key(a) < order_key(b); });
  }
  // Repair runs after the rules, so regained health shows in the colours now but in the outputs
  // only next frame.
  shipsys_repair_update();
  for (int32_t i = 0; i < n; i++) {
    ShipSystem* s = g_shipsys_order[i];
    if (!s || !s->display_node || !g_world_hooks.vector_node_colour) continue;
    // A health above full leaves the node's colour as it is: the hook is not called.
    if (s->health > SHIPSYS_F) continue;
    g_world_hooks.vector_node_colour(s->display_node, health_colour(s->health));
  }
  if (craft->body->flight_model) scale_flight(craft->body->flight_model);
  if (g_world_hooks.pilot_class && g_world_hooks.pilot_class(craft) == 0) {
    for (int16_t r : {SHIPSYS_GUN_1, SHIPSYS_GUN_2, SHIPSYS_GUN_3, SHIPSYS_GUN_4})
      shipsys_status_flags(&g_ship_systems[r]);
  }
  history_sample_due();
}

// Slots are handed out in table order: first one for each damaged system that has none, then the
// spare ones. The slots then heal their systems, and the remaining time is estimated last from the
// summed rates.
void shipsys_repair_update() {
  if (!g_repair_enabled) return;
  int32_t n = shipsys_order_count(g_systems_craft);
  for (int32_t i = 0; i < n; i++) {
    ShipSystem* s = g_shipsys_order[i];
    if (!s) continue;
    s->repair_rate = 0;
    if (s->health < SHIPSYS_H && !s->repair_slot && !s->no_repair) repair_slot_acquire(s);
  }
  // The second pass looks only at health: a system already in a slot takes a further
  // free slot, so that the most urgent system gets the spare slots.
  for (int32_t i = 0; i < n; i++) {
    // One call takes one slot, so a lone damaged system holds two after its first frame and gains
    // one more each later frame until none is free.
    ShipSystem* s = g_shipsys_order[i];
    if (s && s->health < SHIPSYS_H) repair_slot_acquire(s);
  }
  for (int32_t k = 0; k < slot_count(); k++) {
    RepairSlot& slot = g_repair_slots[k];
    ShipSystem* s = slot.system;
    if (!s) continue;
    if (s->health < SHIPSYS_H && !s->no_repair) {
      float old_h = s->health;
      // A repair time of 0 or less would divide by zero: it counts as one second.
      float time = s->repair_time > 0 ? (float)s->repair_time : 1.0f;
      // At rate 1 and a repair time of 20, a frame of 0.05 s adds 0.0025. Two slots on one system
      // add that twice.
      float h = old_h + g_frame_seconds * (float)slot.rate / time;
      // The finished value has to be exactly 1.0, because shipsys_health_cues compares with it to
      // report the repair.
      if (h > SHIPSYS_H) h = 1.0f;
      s->health = h;
      shipsys_health_cues(old_h, h, s);
      s->repair_rate = (int16_t)(s->repair_rate + slot.rate);
    } else {
      // When two slots share a system, the one that completes the repair is freed next frame,
      // while one later in this loop finds the health full and is freed at once. The pin goes too,
      // so the slot's next system is not taken for the player's choice.
      slot.system = nullptr;
      s->repair_slot = nullptr;
      g_repair_slot_pinned[k] = 0;
    }
  }
  for (int32_t i = 0; i < n; i++) {
    ShipSystem* s = g_shipsys_order[i];
    if (!s) continue;
    // With 0.25 of health missing, a repair time of 60 and rate 2, this gives 7.5, cut to 7
    // seconds. A system that no slot healed this frame shows 0.
    s->repair_time_left =
        s->repair_rate ? (int16_t)((SHIPSYS_H - s->health) * (float)s->repair_time / (float)s->repair_rate) : 0;
  }
}

void shipsys_status_flags(ShipSystem* s) {
  if (!s || !g_systems_craft || !g_world_hooks.launcher_system_status) return;
  if (s->health < SHIPSYS_D2)
    g_world_hooks.launcher_system_status(g_systems_craft, s, SHIPSYS_LAUNCHER_FAILING, SHIPSYS_LAUNCHER_WORKING);
  else
    g_world_hooks.launcher_system_status(g_systems_craft, s, SHIPSYS_LAUNCHER_WORKING, SHIPSYS_LAUNCHER_FAILING);
}

// Takes a separate random amount from each system and skips those at SHIPSYS_Z. The loss does not
// pass through shipsys_health_cues, so it makes no sound.
void shipsys_random_wear(WorldObject* craft) {
  if (!craft || !craft->body) return;
  for (ShipSystem* s = craft->body->systems; s; s = s->next)
    if (s->health != SHIPSYS_Z) s->health -= (float)sw_rand() * SHIPSYS_D1 / SHIPSYS_R;
}

// ---- Damage and repair ------------------------------------------------------------------------

void shipsys_health_cues(float old_health, float new_health, ShipSystem* s) {
  bool a = old_health == SHIPSYS_F && new_health < SHIPSYS_F;
  // The comparison is exact, so the caller has to bring a destroyed system to SHIPSYS_Z itself and
  // not past it.
  bool b = old_health > SHIPSYS_P && new_health == SHIPSYS_Z;
  bool c = old_health < SHIPSYS_H && new_health == 1.0f;
  if (b) {
    play(SHIPSYS_SOUND_BREAKDOWN, SHIPSYS_BREAKDOWN_VOLUME);
    return;
  }
  if (c && !a) {
    play(SHIPSYS_SOUND_REPAIRED, 0);
    // The damage bit is cleared only on a complete repair; a partial one leaves it set.
    if (s && g_systems_craft && g_world_hooks.pilot_damage_bits_clear)
      g_world_hooks.pilot_damage_bits_clear(g_systems_craft, s->damage_bit);
  }
}

// The freed systems compete again in table order at the next repair update, so fresh damage to a
// more urgent system can win the slot.
void repair_slots_release_auto() {
  for (int32_t k = 0; k < slot_count(); k++)
    if (!g_repair_slot_pinned[k]) repair_slot_release(&g_repair_slots[k]);
}

// Takes the lowest free slot. With none free nothing changes, and the caller is not told. A system
// holding several slots points only at the one taken last.
void repair_slot_acquire(ShipSystem* s) {
  if (!s || s->no_repair) return;
  for (int32_t k = 0; k < slot_count(); k++) {
    if (!g_repair_slots[k].system) {
      g_repair_slots[k].system = s;
      s->repair_slot = &g_repair_slots[k];
      return;
    }
  }
}

void repair_slot_release(RepairSlot* slot) {
  if (!slot || !slot->system) return;
  slot->system->repair_slot = nullptr;
  slot->system = nullptr;
}

// ---- Warnings ---------------------------------------------------------------------------------

void shipsys_warn_thresholds(float old_t, float new_t, ShipSystem* s) {
  static constexpr float thresholds[] = {SHIPSYS_W1, SHIPSYS_W2, SHIPSYS_W3};
  static constexpr const char* formats[] = {"%s warm: %d K", "%s hot: %d K", "%s overheating: %d K"};
  char text[80];
  bool crossed = false;
  for (int i = 0; i < 3; i++) {
    // Only an upward crossing counts, so staying hot does not repeat the message. A jump across
    // two thresholds overwrites the text, and only the higher warning is posted.
    if (old_t < thresholds[i] && new_t >= thresholds[i]) {
      // Prints the temperature in the record, so the caller must store the new value before
      // calling.
      snprintf(text, sizeof text, formats[i], s->name ? s->name : "", (int)s->temperature);
      crossed = true;
      if (i == 2) play(SHIPSYS_SOUND_HEAT_ALARM, 0);
    }
  }
  if (crossed) ticker(text);
}

void shipsys_heat_warning(float old_t, float new_t, ShipSystem* s) {
  if (!(old_t < SHIPSYS_W5 && new_t >= SHIPSYS_W5)) return;
  char text[80];
  snprintf(text, sizeof text, "%s running hot", s->name ? s->name : "");
  ticker(text);
}

void shipsys_warn_levels(float old_v, float new_v, ShipSystem* s) {
  char text[80];
  bool post = false;
  if (old_v > SHIPSYS_W4 && new_v <= SHIPSYS_W4) {
    snprintf(text, sizeof text, "%s low: %d", s->name ? s->name : "", (int)s->output);
    post = true;
  }
  // An empty message replaces a low one from the same step. The test is exact, so it relies on the
  // draining rule landing on that value.
  if (old_v != SHIPSYS_Z && new_v == SHIPSYS_M) {
    snprintf(text, sizeof text, "%s empty", s->name ? s->name : "");
    post = true;
  }
  if (post) ticker(text);
}

// ---- Value histories --------------------------------------------------------------------------

ValueHistory* history_alloc() {
  ValueHistory* first = g_histories.data();
  ValueHistory* end = first + SHIPSYS_HISTORY_COUNT;
  ValueHistory* cursor = g_history_cursor >= first && g_history_cursor < end ? g_history_cursor : first;
  // The search goes once round the ring and stops at the cursor, normally the entry handed out
  // last, without testing it.
  for (ValueHistory* h = cursor + 1 == end ? first : cursor + 1; h != cursor; h = h + 1 == end ? first : h + 1) {
    if (!(h->flags & HISTORY_IN_USE)) {
      h->flags = HISTORY_IN_USE;
      g_history_cursor = h;
      return h;
    }
  }
  return nullptr;
}

// Leaves next_due alone. After shipsys_init it is 0, so the first periodic pass takes a sample
// without waiting a period.
void history_setup(ValueHistory* h, float* watched, float bottom, float top, int32_t period) {
  if (!h) return;
  h->watched = watched;
  h->words[0] = h->words[1] = 0;
  h->write_index = 0;
  h->period = period;
  // The ring starts flat at the value watched now, so a graph begins level.
  double start = watched ? (double)*watched : (double)bottom;
  for (double& v : h->samples) v = start;
  h->capacity = SHIPSYS_HISTORY_SAMPLES;
  // The inverted extremes make the first real sample set both: a first value of 0.4 becomes
  // maximum and minimum. The flat starting values do not count.
  h->maximum = -1e20f;
  h->minimum = 1e20f;
  h->display_bottom = bottom;
  h->display_top = top;
}

uint8_t history_sample(ValueHistory* h) {
  if (!h) return 255;
  float v = h->watched ? *h->watched : 0.0f;
  int32_t i = h->write_index >= 0 && h->write_index < SHIPSYS_HISTORY_SAMPLES ? h->write_index : 0;
  h->samples[i] = (double)v;
  h->maximum = std::max(h->maximum, v);
  h->minimum = std::min(h->minimum, v);
  // After position 99 the index returns to 0, so it always points at the oldest sample, the next
  // to be replaced.
  h->write_index = i + 1 >= SHIPSYS_HISTORY_SAMPLES ? 0 : i + 1;
  return 255;
}

uint8_t history_sample_if_due(ValueHistory* h) {
  if (!h || g_time_ticks < h->next_due) return 0;
  // Counted from now and not from the missed due time: with period 20, a sample due at 100 but
  // taken at 107 sets the next to 127. A long frame thus gives one sample, not a burst.
  h->next_due = g_time_ticks + h->period;
  return history_sample(h);
}

void history_sample_due() {
  for (ValueHistory& h : g_histories)
    if ((h.flags & HISTORY_IN_USE) && !(h.flags & HISTORY_HELD)) history_sample_if_due(&h);
}
