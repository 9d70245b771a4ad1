// Ship systems: the player craft carries a network of 35 systems (power, cooling, fuel,
// thrusters, drive, jump drive, weapon stations, gunner stations...). Each system has an
// output, an internal level, a health and a temperature, reads the outputs of up to four
// other systems, and runs two update rules every frame. Damage lowers health, repair
// slots raise it again, thresholds play sounds and post ticker warnings, and the outputs
// of eight systems scale the craft's flight model, its weapons and its jump drive.
// Value-history recorders keep the last 100 samples of chosen values for the graphs of
// the ship-systems screen.
//
// The 35 records are static records of the program (g_ship_systems, numbered 0..34); what
// each one is (name, inputs, rules, damage bit, repair time) comes from the design table
// in shipsys_table.cpp, and every rule constant is in shipsys_tuning.h. A template craft
// outside every pool owns them after shipsys_init; each mission gives the player craft
// those shared records in their start-up state (shipsys_restore).
#pragma once

#include <array>
#include <cstdint>

#include "world/flight.h"
#include "world/obj.h"

struct ShipSystem;
struct RepairSlot;
struct ValueHistory;
struct VectorNode;  // the cockpit's schematic node of a system

typedef void (*ShipsysRuleFn)(ShipSystem* s);

struct ShipSystem {
  ShipSystem* next;       // next system of the craft's list
  const char* name;       // lookups by name and the warnings
  ShipSystem* inputs[4];  // the systems whose outputs the rules read (a missing one reads 0)
  float output;           // what it delivers this frame; its recorder watches it
  float level;            // internal state (charge, spin, heat store...) driven by the rules
  float health;           // 1.0 intact; damage lowers it, repair raises it
  float temperature;      // kelvin; 273 at set-up
  uint8_t on;             // switched on (0 or 255); the rules read it
  uint8_t active;         // the active rule runs each frame while set
  ShipsysRuleFn active_rule;
  ShipsysRuleFn steady_rule;  // runs each frame
  int16_t kind;               // 0..8
  int16_t repair_time;        // divides the repair rate: seconds for a whole repair at rate 1
  int16_t repair_time_left;   // seconds, estimated each frame
  int16_t index;              // position within its subkind group
  uint16_t damage_bit;        // the bit of the pilot's damaged-systems word it owns (0: none)
  int16_t shots;              // shots fired through it since its last update (the launcher adds them)
  int16_t subkind;            // priority group 1..5: the repair order and the screen's groups
  RepairSlot* repair_slot;    // the slot repairing it, or null
  int16_t repair_rate;        // sum of the rates of the slots that repaired it this frame
  ValueHistory* history;      // its recorder
  VectorNode* display_node;   // its node in the schematic, or null
  uint8_t no_repair;          // no slot takes or keeps it
};

struct RepairSlot {
  int16_t number;  // its position
  int16_t rate;    // 1 at set-up
  ShipSystem* system;
};

struct ValueHistory {
  uint16_t flags;  // HISTORY_IN_USE, HISTORY_HELD
  float* watched;  // the value sampled
  int32_t words[2];
  int32_t period;    // ticks between periodic samples
  int32_t next_due;  // game time (ticks) of the next periodic sample
  double samples[100];
  int32_t capacity;     // 100
  int32_t write_index;  // next sample position 0..99
  float maximum;        // largest sample so far
  float minimum;        // smallest sample so far
  float display_top;
  float display_bottom;
};

enum HistoryFlags : uint16_t {
  HISTORY_IN_USE = 0x1,
  HISTORY_HELD = 0x2,  // not sampled by the periodic pass
};

constexpr int SHIPSYS_COUNT = 35;
constexpr int SHIPSYS_ORDER_SIZE = 40;  // room of the order table and of the snapshot
constexpr int SHIPSYS_REPAIR_SLOT_ROOM = 4;
constexpr int SHIPSYS_HISTORY_COUNT = 38;
constexpr int SHIPSYS_HISTORY_SAMPLES = 100;
constexpr int32_t SHIPSYS_HISTORY_PERIOD = 20;  // ticks between the samples of a system's recorder
constexpr float SHIPSYS_SETUP_TEMPERATURE = 273.0f;
constexpr uint8_t SHIPSYS_PINNED = 255;  // g_repair_slot_pinned: the player put the system there

// Record numbers with a fixed role.
enum ShipsysRecord : int16_t {
  SHIPSYS_GUN_2 = 19,  // 19 to 22 power the four weapon launchers
  SHIPSYS_GUN_1 = 20,
  SHIPSYS_GUN_3 = 21,
  SHIPSYS_GUN_4 = 22,
  SHIPSYS_COOLANT = 12,          // its temperature is what the gauge copies
  SHIPSYS_JUMP_DRIVE = 16,       // its output is the jump drive's charge
  SHIPSYS_YAW_THRUSTERS = 23,    // third turn rate
  SHIPSYS_PITCH_THRUSTERS = 24,  // second turn rate
  SHIPSYS_ROLL_THRUSTERS = 25,   // first turn rate
  SHIPSYS_MAIN_ENGINE = 26,      // main thrust
  SHIPSYS_GOVERNOR = 27,         // maximum speed
  SHIPSYS_JUMP_COMPUTER = 28,    // jump level
  SHIPSYS_DRIVE = 29,            // drive top speed
};

// ---- State ----------------------------------------------------------------------------------
extern std::array<ShipSystem, SHIPSYS_COUNT> g_ship_systems;
extern WorldObject* g_systems_craft;  // the craft the cockpit shows and repairs (the script sets it)
extern WorldObject g_shipsys_template;
extern Body g_shipsys_template_body;
extern FlightModel g_shipsys_base_flight;                            // the systems craft's unscaled flight model
extern std::array<ShipSystem*, SHIPSYS_ORDER_SIZE> g_shipsys_order;  // set-up order, later repair order
extern std::array<ShipSystem*, SHIPSYS_ORDER_SIZE> g_shipsys_order_saved;
// The entries of g_shipsys_order that belong to the craft (its system count, held to the
// table): what the ship-systems screen lists, paints and picks from.
int32_t shipsys_order_count(const WorldObject* craft);
extern std::array<ShipSystem, SHIPSYS_ORDER_SIZE> g_shipsys_snapshot;
extern int32_t g_shipsys_snapshot_used;  // records shipsys_snapshot_slot handed out
extern std::array<RepairSlot, SHIPSYS_REPAIR_SLOT_ROOM> g_repair_slots;
extern const int32_t g_repair_slot_count;
extern std::array<uint8_t, SHIPSYS_REPAIR_SLOT_ROOM> g_repair_slot_pinned;
extern uint8_t g_repair_enabled;  // the repair logic runs (the script switches it)
extern uint8_t g_shipsys_resort;  // the order table is sorted again on the next update
// g_shipsys_warning (world/readouts.h) names the system whose drive-power rule lacks a
// feeding system, null while none does: the cockpit blinks its draining output.
extern std::array<ValueHistory, SHIPSYS_HISTORY_COUNT> g_histories;
extern ValueHistory* g_history_cursor;
// The cues' sounds (a sound of the set and its volume) go through here: snd_play_id, or
// a test's listener.
extern void (*g_shipsys_play_sound)(int16_t id, int32_t volume);

// ---- Set-up and snapshots -------------------------------------------------------------------
// Game start-up: the template craft, the repair slots, the recorders, the 35 records from
// the design table, and the snapshot of their start-up state.
void shipsys_init();
// One record on the craft: state from the arguments, a recorder on its output (range
// 0 .. level, every 20 ticks), appended to the craft's list (and to the order table for
// the systems craft and the template).
void shipsys_setup(WorldObject* craft, ShipSystem* s, int16_t kind, int16_t subkind, int16_t index, float level,
                   float temperature);
void shipsys_snapshot();
void shipsys_snapshot_restore();
// The script's restore: the systems craft takes the template's records in their
// snapshot state, and its flight model becomes the base that the systems scale.
void shipsys_restore();
ShipSystem* shipsys_snapshot_slot();  // the next snapshot record; null after the 40th
void shipsys_copy_counts(WorldObject* to, const WorldObject* from);
// The template's system of that name (exact, case-sensitive), or null; craft is not used.
ShipSystem* shipsys_find(const WorldObject* craft, const char* name);

// ---- Per frame ------------------------------------------------------------------------------
// The world step runs it for the player craft: every system's rules, then for the systems
// craft the resort, repair, schematic colours, flight-model scaling, launcher status and
// the periodic history samples.
void shipsys_update(WorldObject* craft);
void shipsys_repair_update();
void shipsys_status_flags(ShipSystem* s);
void shipsys_random_wear(WorldObject* craft);

// ---- Damage and repair ----------------------------------------------------------------------
// Called after damage and after repair with the old and new health of s.
void shipsys_health_cues(float old_health, float new_health, ShipSystem* s);
void repair_slots_release_auto();  // damage frees every slot the player did not pin
void repair_slot_acquire(ShipSystem* s);
void repair_slot_release(RepairSlot* slot);

// ---- Warnings (the ticker, 200 ticks) -------------------------------------------------------
void shipsys_warn_thresholds(float old_t, float new_t, ShipSystem* s);
void shipsys_warn_levels(float old_v, float new_v, ShipSystem* s);
void shipsys_heat_warning(float old_t, float new_t, ShipSystem* s);

// ---- Value histories ------------------------------------------------------------------------
ValueHistory* history_alloc();  // null when none is free
void history_setup(ValueHistory* h, float* watched, float bottom, float top, int32_t period);
uint8_t history_sample(ValueHistory* h);  // 255
uint8_t history_sample_if_due(ValueHistory* h);
void history_sample_due();

// ---- Rules ----------------------------------------------------------------------------------
// The rule functions a record may name; the design table names them by these ids.
enum ShipsysRuleId : uint8_t {
  SHIPSYS_NO_RULE = 0,
  SHIPSYS_RULE_EXPORT_LEVEL,
  SHIPSYS_RULE_STORE,
  SHIPSYS_RULE_NONE,
  SHIPSYS_RULE_FOLLOW_GATED,
  SHIPSYS_RULE_FOLLOW_FLOOR,
  SHIPSYS_RULE_FOLLOW_FLOOR_ON,
  SHIPSYS_RULE_EXCITE,
  SHIPSYS_RULE_DRIVE_POWER,
  SHIPSYS_RULE_COPY_INPUT,
  SHIPSYS_RULE_COPY_HEAT,
  SHIPSYS_RULE_HEAT,
  SHIPSYS_RULE_CHARGE_GATED,
  SHIPSYS_RULE_CONSTANT_ONE,
  SHIPSYS_RULE_CONSUME,
  SHIPSYS_RULE_CHARGE,
  SHIPSYS_RULE_CONSUME_BY_HEALTH,
  SHIPSYS_RULE_SUPPLY_FLOOR,
  SHIPSYS_RULE_GUN_HEAT,
  SHIPSYS_RULE_GUNNER_A,
  SHIPSYS_RULE_GUNNER_B,
  SHIPSYS_RULE_SWITCH,
  SHIPSYS_RULE_SCALE_INPUT,
  SHIPSYS_RULE_COUNT,
};
extern const std::array<ShipsysRuleFn, SHIPSYS_RULE_COUNT> k_shipsys_rules;  // null for SHIPSYS_NO_RULE

void shipsys_export_level(ShipSystem* s);
void shipsys_rule_store(ShipSystem* s);
void shipsys_rule_none(ShipSystem* s);
void shipsys_rule_follow_gated(ShipSystem* s);
void shipsys_rule_follow_floor(ShipSystem* s);
void shipsys_rule_follow_floor_on(ShipSystem* s);
void shipsys_rule_excite(ShipSystem* s);
void shipsys_rule_drive_power(ShipSystem* s);
void shipsys_rule_copy_input(ShipSystem* s);
void shipsys_rule_copy_heat(ShipSystem* s);
void shipsys_rule_heat(ShipSystem* s);
void shipsys_rule_charge_gated(ShipSystem* s);
void shipsys_rule_constant_one(ShipSystem* s);
void shipsys_rule_consume(ShipSystem* s);
void shipsys_rule_charge(ShipSystem* s);
void shipsys_rule_consume_by_health(ShipSystem* s);
void shipsys_rule_supply_floor(ShipSystem* s);
void shipsys_rule_gun_heat(ShipSystem* s);
void shipsys_rule_gunner_a(ShipSystem* s);
void shipsys_rule_gunner_b(ShipSystem* s);
void shipsys_rule_switch(ShipSystem* s);
void shipsys_rule_scale_input(ShipSystem* s);

// ---- The design table -----------------------------------------------------------------------
// What each of the 35 records is: shipsys_init copies a row into its record before the
// record's set-up. Inputs are record numbers, -1 for none.
struct ShipsysDesign {
  const char* name;
  int8_t inputs[4];
  uint8_t active_rule;  // ShipsysRuleId
  uint8_t steady_rule;
  uint8_t on, active;
  uint16_t damage_bit;
  int16_t repair_time;
  uint8_t no_repair;
};
extern const std::array<ShipsysDesign, SHIPSYS_COUNT> k_shipsys_design;
// The set-up calls in their order: record, kind, subkind, index, level.
struct ShipsysSetupRow {
  int16_t record, kind, subkind, index;
  float level;
};
extern const std::array<ShipsysSetupRow, SHIPSYS_COUNT> k_shipsys_setup_order;
