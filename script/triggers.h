// How a level script reacts to the world besides running straight through. Before the
// per-frame run executes any command, the trigger check enters, in this order: a
// presentation block that a command requested, the arrival routine of a star system
// reached for the first time, and at most one timed trigger whose condition is tested
// every 150 ticks. The watch list notices the loss of watched objects every 100 ticks.
// The world code runs two more kinds of routine at once: encounter events (the tracked-
// object code) and the numbered reaction routines (the world step, after a kill).
//
// Every routine is entered as a call and ends with `return`: the per-frame ones return
// into the interrupted level script (a wait it was in goes on with the ticks it had
// left); the ones run at once return to the code that started them.
//
// Labels and names these routines use (scripts define them; a missing one means the
// routine does not run):
//   arrival<n>:            first arrival in star system n (1..32)
//   encounter<k>_<v>:      set-up variant v (0, 1, ...) of encounter kind k (1..6); it makes
//                          the encounter craft and stores it in the object name encounter_craft
//   encounter_mode<m>:     behaviour m (1, 3 or 4) given to the encounter craft
//   reaction<n>:           reaction routine n
//   encounter_anchor, reaction_subject: object names set before those routines run
#pragma once

#include <cstdint>

#include "script/scr.h"
#include "script/sym.h"

struct WorldObject;

// ---- Timed triggers -------------------------------------------------------------------------

constexpr int32_t SCR_TRIGGERS_MAX = 16;
constexpr int32_t SCR_TRIGGER_PERIOD = 150;         // ticks between two tests of one trigger
constexpr int32_t SCR_TRIGGER_FIRST_ELAPSED = 100;  // elapsed time of the first trigger registered
constexpr int32_t SCR_TRIGGER_STAGGER = 25;         // each further one starts this much later

enum ScrTriggerFlags : uint32_t {
  SCR_TRIGGER_ARMED = 1,
  SCR_TRIGGER_ONCE = 2,    // disarmed when it fires
  SCR_TRIGGER_UNLESS = 4,  // fires when the condition does not hold
};

// One timed trigger: the routine (a label's cell) run when its condition fires.
struct ScriptTrigger {
  int32_t elapsed;        // ticks since its last test
  uint32_t flags;         // ScrTriggerFlags
  ScriptCell* target;     // the label's cell
  const char* name;       // the label's name (reports; g_scr_last_label when it fires)
  ScriptCell* condition;  // the condition cells inside the registering command
};

extern ScriptTrigger g_scr_triggers[SCR_TRIGGERS_MAX];
extern int16_t g_scr_trigger_count;

// Registers a trigger (the trigger commands): elapsed 100 for the first, 25 less than the
// previous one's for every further one, so that their tests spread over the frames.
// Fatal (SCR_STOP_BAD_KEYWORD, naming the cell's line) when 16 are registered already.
void scr_trigger_register(ScriptCell* target, const char* name, ScriptCell* condition, uint32_t flags,
                          const ScriptCell* at);

// ---- Watch list ---------------------------------------------------------------------------------

constexpr int32_t SCR_WATCH_ENTRIES = 10;
constexpr int32_t SCR_WATCH_INTERVAL = 100;  // ticks between polls

// Non-zero when the wait on the object is over.
typedef int32_t (*ScrWaitFn)(WorldObject* object, double parameter);

// One watched name: key 0 marks a free entry; without a callback the entry lasts while
// the name's object is alive.
struct WaitEntry {
  const ScriptSymbol* key;
  ScrWaitFn callback;
  float parameter;
};

extern WaitEntry g_scr_watch_list[SCR_WATCH_ENTRIES];
extern int32_t g_scr_watch_next;      // game time (ticks) of the next poll
extern int32_t g_scr_watch_interval;  // 100

void scr_wait_clear();  // every entry free; the next poll is due now
// The first entry holding the key, or else the first free one, takes the values: 0xFF;
// 0 when the list is full (nothing added).
uint8_t scr_wait_add(const ScriptSymbol* key, ScrWaitFn callback, float parameter);
uint8_t scr_wait_remove(const ScriptSymbol* key);  // frees the first entry of the key: 0xFF; 0 when none
// Null before the next poll is due; otherwise polls every entry (a lost object frees its
// entry) and returns the key of the last entry that finished, or null.
const ScriptSymbol* scr_wait_poll();
void scr_wait_count_refs(WorldObject* object);  // a hit on a watched object counts in g_watched_hits

// ---- Star-system arrival and presentation blocks -----------------------------------------------

constexpr int32_t SCR_STAR_SYSTEMS = 32;            // systems 1..32 have a visited byte
extern uint8_t g_system_arrival_pending;            // set by the star-system jump
extern uint8_t g_system_visited[SCR_STAR_SYSTEMS];  // entry n - 1 for system n

// The presentation state a block's entry clears (the presentation commands and the
// flight keys use it).
extern uint8_t g_pres_next;        // the next page was asked for
extern uint8_t g_pres_back;        // the previous page was asked for
extern uint8_t g_pres_skip;        // skipping the block was asked for
extern uint8_t g_message_waiting;  // the new-message lamp of the flight screens
extern int32_t g_pres_page;        // the page mark run last

// The per-frame check; may move the cursor into a routine. Called by the per-frame run
// and by the star-system jump right after the jump.
void scr_check_triggers(ScriptCell** cursor);

// ---- Encounter events and reaction routines -----------------------------------------------------

constexpr int32_t SCR_EVENT_KINDS = 6;
constexpr int32_t SCR_EVENT_VARIANTS_MAX = 100;  // variants counted per kind at most
constexpr int32_t SCR_EVENT_TOUGH_TOTAL = 350;   // a statistics total above this: behaviour mode 4

extern int32_t g_event_script_counts[SCR_EVENT_KINDS];  // set-up variants per kind
extern uint8_t g_event_scripts_counted;
extern int32_t g_event_count;  // encounters created

// What the tracked-object code hands in: the allowed kinds (bit k - 1 allows kind k) and
// the object the encounter is about.
struct ScrEventRecord {
  uint32_t allowed_kinds;
  WorldObject* anchor;
  int32_t kind_count;  // set bits of the mask (the mask itself is counted; this is a hint)
};

void scr_count_event_scripts();
void scr_run_event_script(const ScrEventRecord* event);
// Runs reaction<g_named_routine_number> about g_named_routine_subject when the script
// has both the subject name and that label.
void scr_run_named_routine();

// Runs the label's routine at once (mode 0) as a call that returns here; false when there
// is no such label or the call stack is full. Waits or yields inside it end it there.
bool scr_run_label_now(const char* label);

// Texts: the label formats and the names set before routines run.
extern const char* const k_scr_arrival_format;
extern const char* const k_scr_event_formats[SCR_EVENT_KINDS];
extern const char* const k_scr_behaviour_format;
extern const char* const k_scr_reaction_format;
extern const char* const k_scr_anchor_name;
extern const char* const k_scr_encounter_name;
extern const char* const k_scr_reaction_subject_name;

// Attaches the check and the watch list to the interpreter, registers the trigger and
// watch commands and the reset of this state (idempotent).
void scr_triggers_init();
