// The script symbol table: every name that any script uses, in one table of 750. The
// compiler adds names as it meets them; commands give them a type and a value; the engine
// finds some by name. Fifteen built-ins connect scripts to engine variables. Symbols made
// before the start-up mark are permanent; scr_reset drops every later one.
#pragma once

#include <cstdint>

constexpr int32_t SCR_SYMBOLS_MAX = 750;
// Bytes of data the compiler gives every name it makes: room for an integer variable's
// 32-bit value or a label's cell pointer (the pointer-wide rule of script/scr.h).
constexpr int32_t SCR_SYMBOL_DATA_SIZE = (int32_t)sizeof(intptr_t);

// Symbol type bits. A reader accepts a symbol whose flags meet its mask.
enum ScriptTypeFlag : uint32_t {
  SCR_TYPE_TEXT = 1,       // value: the text of a string literal
  SCR_TYPE_MODEL = 2,      // value: ResourceEntry*
  SCR_TYPE_MAP = 4,        // value: ResourceEntry* of an outline map
  SCR_TYPE_OBJECT = 8,     // value: the WorldObject* itself, 0 = none
  SCR_TYPE_NODE = 16,      // value: the render node of a scripted object
  SCR_TYPE_INT = 32,       // value: pointer to a 32-bit integer
  SCR_TYPE_RESOURCE = 64,  // value: ResourceEntry*; forgotten at level end
  SCR_TYPE_WIDGET = 128,   // value: Widget*
  SCR_TYPE_OTHER = 256,    // set by declare_other; read by no command
  SCR_TYPE_SHAPE = 512,    // value: a vector-display node
  SCR_TYPE_ANY = 4095,     // mask accepting every type
};
// Types whose value points at something other than a world object.
constexpr uint32_t SCR_TYPE_NOT_OBJECT = SCR_TYPE_TEXT | SCR_TYPE_MODEL | SCR_TYPE_MAP | SCR_TYPE_NODE | SCR_TYPE_INT |
                                         SCR_TYPE_RESOURCE | SCR_TYPE_WIDGET | SCR_TYPE_SHAPE;
// Types whose value word is an object or a render node: a name of either kind is never
// taken for a vector shape's name, whatever other type bits it gained.
constexpr uint32_t SCR_TYPE_HOLDS_NODE = SCR_TYPE_OBJECT | SCR_TYPE_NODE;
// Types whose value word is a thing of their own (or will be, once made or loaded): a
// name of one of them never becomes a vector shape's name.
constexpr uint32_t SCR_TYPE_HOLDS_THING =
    SCR_TYPE_TEXT | SCR_TYPE_MODEL | SCR_TYPE_MAP | SCR_TYPE_HOLDS_NODE | SCR_TYPE_RESOURCE | SCR_TYPE_WIDGET;

// One symbol. value is pointer-wide; data is the symbol's own bytes in the heap (what a
// label or an integer variable made by the compiler keeps), which value points at until
// a command gives the symbol another value.
struct ScriptSymbol {
  char* name;      // in the heap, followed by two NUL bytes
  intptr_t value;  // by type (ScriptTypeFlag)
  void* data;      // the symbol's own data bytes (length of them), aligned for a pointer
  int32_t length;  // bytes of data copied at creation
  uint32_t type;   // ScriptTypeFlag bits, 0 until a command sets them
  uint8_t label;   // 1 once a label of this name has been compiled
};

extern ScriptSymbol g_scr_symbols[SCR_SYMBOLS_MAX];
extern int32_t g_scr_symbol_count;  // symbols in use
extern int32_t g_scr_symbol_keep;   // symbols made before the start-up mark

// The built-ins that are object, node or resource names (cleared by scr_reset).
extern ScriptSymbol* g_sym_last_object;    // the last object made by a command or condition
extern ScriptSymbol* g_sym_last_node;      // the last render node made
extern ScriptSymbol* g_sym_last_resource;  // the last resource loaded or created
extern ScriptSymbol* g_sym_last_waypoint;  // the last waypoint made
extern ScriptSymbol* g_sym_player;         // the player's craft
extern ScriptSymbol* g_sym_player_b;       // the player's craft under its second name
// Texts of the fifteen built-in names, in the order they are registered.
extern const char* const k_scr_builtin_names[15];

// Engine values that scripts read and write through built-in integer names.
extern int32_t g_mission_score;
extern int32_t g_script_countdown_seconds;
extern int32_t g_watched_hits;     // hits on watched objects
extern int32_t g_scr_stage;        // the mission stage that scripts set and test
extern int32_t g_scr_stage_hud;    // its copy for the HUD (the word after it)
extern int32_t g_mission_clock;    // ticks of mission time
extern int32_t g_clock_stopped;    // non-zero stops the mission clock
extern int32_t g_par_time;         // read by the debriefing and the HUD
extern int32_t g_time_bonus_rate;  // read by the debriefing
// The catalogue slot of the mission chosen or running. Kept 32 bits wide for the script
// name that reads and writes it; its values stay within the 16-bit slot range.
extern int32_t g_current_mission;

// Appends a symbol: the name into the heap, then length data bytes (when data is null,
// zero bytes). Fatal when 750 symbols are in use or the heap is full.
ScriptSymbol* scr_add_symbol(const char* name, const void* data, int32_t length);
// The same without ending the process: null when the table or the heap is full.
ScriptSymbol* scr_try_add_symbol(const char* name, const void* data, int32_t length);
// The first symbol of that name (exact and case-sensitive), null when none.
ScriptSymbol* scr_find_symbol(const char* name);
// The symbol's value word, null when there is no such symbol.
void* scr_symbol_data(const char* name);
// Forgets the data of the level's resource names before the pool is released.
void scr_drop_resource_vars();
// Creates the arenas (the standard sizes, or the given ones for tools and benchmarks)
// and the built-ins, marks and resets. A second call ends the process.
void scr_init();
void scr_init_sized(int32_t token_cells, int32_t heap_bytes);
// Frees the arenas so that scr_init may run again (tests, tools, game shutdown).
void scr_shutdown();
bool scr_is_initialised();
// Drops the symbols from count on (their heap bytes are reused by the caller's reset).
void scr_symbols_truncate(int32_t count);

// The run loop keeps a decoded copy of the instructions it runs in place (script/interp.h):
// the integers their names hold, their jump targets and their literals, resolved once.
// Everything a decoded instruction relies on is changed only with this called after it:
// a symbol's type, value word, label or data bytes (other than the integer an integer
// name holds), a cell or a literal of the token stream, and the handler table. Each call
// makes every decoded instruction out of date; each is decoded again when it next runs.
extern uint32_t g_scr_decoded_gen;
void scr_decoded_gen_wrapped();
inline void scr_decoded_forget() {
  if (++g_scr_decoded_gen == 0) scr_decoded_gen_wrapped();
}
