// The script language's one keyword table: every command, condition, joiner and operand
// keyword with its code, its text and (for commands and conditions) the shape of its
// operands. The compiler, the interpreter's dispatch, the operand checker and swtool
// all read this table; nothing else holds a keyword text.
//
// Operand shapes are short strings, one token per operand, separated by blanks:
//   N  number (literal or name)           n  optional number (also n*: numbers while present)
//   C  counter literal (counts up by one each time its instruction runs)
//   V  name of any type                   O  object name        R  resource name
//   W  widget name     M  model name      D  node name          P  map name
//   S  shape name      X  integer variable
//   o  optional name (o*: names while present)
//   L  label           T  string literal (T*: strings while present)
//   v  value of a comparison: a name or a number literal
//   K:range  keyword of the range         k:range  optional keyword (k:range*: while present)
//   Q  condition chain                    ?  any one cell
//   @  every cell up to the end of the line
//   Z  identifiers up to a 0 or the end of the line     Y  identifier/number pairs up to a 0
//   #x operand x repeated as many times as the number before it says
// The range names are those of g_scr_keyword_ranges.
#pragma once

#include <cstddef>
#include <cstdint>

// Codes below SCR_CODE_FIRST_COMMAND and above SCR_CODE_LAST are never executed.
constexpr int32_t SCR_CODE_FIRST_COMMAND = 22;
constexpr int32_t SCR_CODE_LAST = 521;
constexpr int32_t SCR_CODE_LIMIT = 522;  // size of tables indexed by code

// Command codes.
enum ScriptCommandCode : int32_t {
  OP_DECLARE_MODEL = 22,
  OP_DECLARE_OBJECT = 23,
  OP_DECLARE_NODE = 24,
  OP_DECLARE_INT = 25,
  OP_DECLARE_WIDGET = 26,
  OP_DECLARE_RESOURCE = 27,
  OP_DECLARE_TEXT = 28,
  OP_DECLARE_FLAG_256 = 29,
  OP_DECLARE_MAP = 30,
  OP_LOAD_RESOURCE_LOGGED = 31,
  OP_RESOURCE_LOAD_DATA = 32,
  OP_RESOURCE_FORGET = 33,
  OP_RESOURCE_KEEP = 34,
  OP_RESOURCE_UNKEEP = 35,
  OP_LOAD_RESOURCE = 36,
  OP_PRELOAD_TEXTURE = 37,
  OP_GRAB_PICTURE = 38,
  OP_SAVE_PICTURE = 39,
  OP_LOAD_TEXT_SLOT = 40,
  OP_RECOLOUR_FONT = 41,
  OP_BUILD_FONT = 42,
  OP_SAVE_FONT = 43,
  OP_TOGGLE_SYSVIEW_AUTO = 44,
  OP_SPACE_INIT = 45,
  OP_SET_DISPLAY_MODE = 46,
  OP_SELECT_DISPLAY_DRIVER = 47,
  OP_SET_PALETTE = 48,
  OP_BUILD_SHADE_TABLES = 49,
  OP_SET_GAMMA = 50,
  OP_SET_HELP_TEXT = 51,
  OP_WIDGET_FRAME = 52,
  OP_WIDGET_PANEL = 53,
  OP_WIDGET_MAIN_VIEW = 54,
  OP_WIDGET_VIEW = 55,
  OP_WIDGET_MOVIE = 56,
  OP_WIDGET_PICTURE = 57,
  OP_WIDGET_PICTURE_SIZED = 58,
  OP_WIDGET_TWO_PICTURES = 59,
  OP_WIDGET_TEXT = 60,
  OP_WIDGET_TEXT_RESOURCE = 61,
  OP_WIDGET_TEXT_CENTRED = 62,
  OP_WIDGET_AREA = 63,
  OP_WIDGET_GAUGE = 64,
  OP_WIDGET_SYSTEM_PANEL = 65,
  OP_WIDGET_OBJECT_BARS = 66,
  OP_WIDGET_FRAME_GRAPH = 67,
  OP_WIDGET_TARGET_PANEL = 68,
  OP_SET_WIDGET_FONT = 69,
  OP_CLOSE_WIDGET = 70,
  OP_SHOW_BANNER = 71,
  OP_WIDGET_TEXT_BOX = 72,
  OP_WIDGET_SCREEN_PANEL = 73,
  OP_CLONE_SCREEN_WIDGET = 74,
  OP_SELECT_SCREEN = 75,
  OP_RUN_SCREEN_SETUP = 76,
  OP_SWITCH_SCREEN = 77,
  OP_COPY_OBJECT = 91,
  OP_ABSOLUTE_COORDS = 92,
  OP_RELATIVE_TO = 93,
  OP_OBJECT_TO_TAIL = 94,
  OP_PARK_OBJECT = 95,
  OP_OBJECT_TO_FRONT = 96,
  OP_SET_DETAIL_RANGES = 97,
  OP_CREATE_OBJECT = 98,
  OP_SET_THINK = 99,
  OP_SET_MODEL = 100,
  OP_CREATE_PLANET = 101,
  OP_FIND_OBJECT = 102,
  OP_SET_PLAYER_CRAFT = 103,
  OP_SET_INVULNERABLE = 104,
  OP_SET_BODY_FLAG_800000 = 105,
  OP_PLACE = 106,
  OP_POSE_IN_FRAME_OF = 107,
  OP_MARK_OBJECT = 108,
  OP_PLACE_BESIDE = 109,
  OP_PLACE_INTERCEPT = 110,
  OP_FORMATION = 111,
  OP_PLACE_RANDOM = 112,
  OP_SET_VELOCITY = 115,
  OP_HEAD_FOR = 116,
  OP_SET_ORIENTATION = 117,
  OP_FLIP_MESH = 118,
  OP_ADD_PART = 119,
  OP_ANIMATE_PART = 120,
  OP_CREATE_FOLLOWER = 121,
  OP_CAMERA_SHOT = 122,
  OP_FIT_RADIUS = 123,
  OP_SCALE_MODEL = 124,
  OP_SCALE_MODEL_ONCE = 125,
  OP_MOVE_MODEL = 126,
  OP_MIRROR_MODEL = 127,
  OP_SWAP_MODEL_YZ = 128,
  OP_MAP_SPHERICAL = 129,
  OP_MAP_CYLINDRICAL = 130,
  OP_MAP_PLANAR = 131,
  OP_SET_PART_TEXTURE = 132,
  OP_SET_PART_RENDER_VALUE = 133,
  OP_SET_PART_RENDER_MODE = 134,
  OP_SET_BACKDROP_MODEL = 135,
  OP_ADD_EMITTER = 136,
  OP_CREATE_FIELD = 137,
  OP_MAKE_TRIGGER_ZONE = 138,
  OP_MAKE_COLLECTOR = 139,
  OP_GUIDE_GRID = 466,  // the game's own: the guide overlays
  OP_GUIDE_TRAIL = 489,
  OP_GUIDE_AXES = 423,
  OP_SPIN_OFF = 140,
  OP_SAVE_MODEL = 141,
  OP_BUILD_BACKDROP = 142,
  OP_HIT_EFFECT = 143,
  OP_FLASH = 144,
  OP_MAKE_SHAPE = 145,
  OP_ATTACH_SHAPE = 146,
  OP_FIT_SHAPE_VIEW = 147,
  OP_CENTRE_SHAPE = 148,
  OP_SYSTEM_SHAPE = 149,
  OP_EXPORT_POINTS = 150,
  OP_SPRITE = 113,
  OP_REVEAL_STAR = 170,
  OP_JUMP_OUT_EFFECT = 171,
  OP_WATCH = 172,
  OP_UNWATCH = 173,
  OP_MAKE_CRAFT = 174,
  OP_MAKE_CRAFT_B = 175,
  OP_ANNOUNCE_OBJECT = 176,
  OP_NAME_CRAFT_FROM_LIST = 177,
  OP_PLACE_FROM_LIST = 178,
  OP_CREATE_CRAFT = 179,
  OP_SET_CLASS = 180,
  OP_SET_EVENT_LIMIT = 181,
  OP_PLACE_RELATIVE = 182,
  OP_SET_FLIGHT_MODEL = 191,
  OP_SET_HULL = 192,
  OP_ADD_LIGHT = 193,
  OP_SET_ENGINE_TRAIL = 194,
  OP_ADD_ATTACH_POINT = 195,
  OP_SET_PILOT_STATE = 196,
  OP_MARK_ON_HUD = 197,
  OP_SET_SKILL = 198,
  OP_SET_CLASS_VALUE = 199,
  OP_SET_SIDE_VALUE = 200,
  OP_SET_ATTACH_MODEL = 201,
  OP_ADD_LAUNCHER = 202,
  OP_SET_LAUNCHER_CLIPS = 203,
  OP_LINK_LAUNCHER_SYSTEM = 204,
  OP_SET_PANEL_TOGGLE = 205,
  OP_SET_LAST_LAUNCHER_CLIPS = 206,
  OP_DOCK = 207,
  OP_UNDOCK = 208,
  OP_ENABLE_ATTACH_POINT = 209,
  OP_DISABLE_ATTACH_POINT = 210,
  OP_LINK_THREE = 211,
  OP_SET_PERIODIC_TIMER = 212,
  OP_CLAIM_TURRET_SLOTS = 213,
  OP_SET_GOAL = 214,
  OP_SET_GOAL_ARGS = 215,
  OP_AUTOPILOT = 216,
  OP_SELECT_GOAL = 217,
  OP_CLEAR_GOAL = 218,
  OP_SET_TARGET = 219,
  OP_SET_SECOND_TARGET = 220,
  OP_IGNORE_OBJECT = 221,
  OP_FORGET_OBJECT = 222,
  OP_CREATE_WAYPOINT = 223,
  OP_SET_TARGET_OBJECT = 224,
  OP_SET_STAGE = 225,
  OP_CREATE_JUMP_POINT = 226,
  OP_GOTO_SYSTEM = 227,
  OP_STARMAP_REFRESH = 228,
  OP_SET_JUMP_TARGET = 229,
  OP_DAMAGE_SYSTEM = 230,
  OP_SET_REPAIR = 231,
  OP_PRESET_DAMAGE = 232,
  OP_KILL_OBJECT = 233,
  OP_SAY_LINE = 234,
  OP_SAY_LINE_B = 235,
  OP_LOAD_OBJECTIVES = 236,
  OP_SET_OBJECTIVE_POINTS = 237,
  OP_SET_OBJECTIVE_TIME = 238,
  OP_SET_OBJECTIVE_STATE = 239,
  OP_SET_OBJECTIVE_STATE_IF = 240,
  OP_SET_OBJECTIVE_STATE_UNLESS = 241,
  OP_SHOW_OBJECTIVES = 242,
  OP_SHOW_VARIABLE = 243,
  OP_PLAY_SOUND = 244,
  OP_ATTACH_SOUND = 245,
  OP_HOOK_ROUTINE = 246,
  OP_TRIGGER = 247,
  OP_TRIGGER_ONCE = 248,
  OP_TRIGGER_UNLESS = 249,
  OP_TRIGGER_ONCE_UNLESS = 250,
  OP_HOOK_MOVIE = 251,
  OP_SET_GROUP = 252,
  OP_NEW_GROUP = 253,
  OP_SET_LEADER = 254,
  OP_LEAVE_GROUP = 255,
  OP_FIND_LEADER = 256,
  OP_SHAKE_VIEW = 257,
  OP_SHAKE_AND_RESWITCH = 258,
  OP_SET_PATROL_OPTION = 259,
  OP_SPAWN_EFFECT_OBJECT = 260,
  OP_SET_BLAST_FLAGS = 261,
  OP_SHOW_CLOCK_TEXT = 262,
  OP_MISSION_OVER = 263,
  OP_SET_BRIEFING = 264,
  OP_TRACK_OBJECT = 265,
  OP_SHOW_TEXT = 323,
  OP_ADD_ROLES = 324,
  OP_REMOVE_ROLES = 325,
  OP_SET_SIDE = 326,
  OP_ENABLE_COCKPIT_OPTION = 327,
  OP_BLOCK_START = 328,
  OP_BLOCK_RESUME = 329,
  OP_PAGE = 330,
  OP_PAGE_MOVIE = 331,
  OP_PAGE_HOLD = 332,
  OP_WAIT_TEXT = 333,
  OP_WAIT_PAGE_MOVIE = 334,
  OP_BLOCK_END = 335,
  OP_GOTO = 409,
  OP_GOTO_IF_EQUAL = 410,
  OP_GOTO_IF_NOT_EQUAL = 411,
  OP_DEC_GOTO_IF_ZERO = 412,
  OP_DEC_GOTO_IF_NOT_ZERO = 413,
  OP_GOTO_IF = 414,
  OP_GOTO_UNLESS = 415,
  OP_RETURN = 416,
  OP_CALL = 417,
  OP_CALL_ONCE = 418,
  OP_CALL_IF = 419,
  OP_CALL_UNLESS = 420,
  OP_CALL_ONCE_UNLESS = 421,
  OP_CALL_ONCE_IF = 422,
  OP_YIELD = 470,
  OP_WAIT = 471,
  OP_WAIT_UNTIL = 472,
  OP_WAIT_WHILE = 473,
  OP_SET = 474,
  OP_SET_SCALED_UP = 475,
  OP_SET_SCALED_DOWN = 476,
  OP_SET_NEXT_OF_LIST = 477,
  OP_ADD = 478,
  OP_SUBTRACT = 479,
  OP_RANDOM = 480,
  OP_RANDOM_SIGNED = 481,
  OP_FIND_BY_ROLES = 482,
  OP_FIND_NEXT_BY_ROLES = 483,
  OP_STATS_QUERY = 484,
  OP_SET_COUNTDOWN = 485,
  OP_TOGGLE_CONSOLE_LOG = 496,
  OP_REQUEST_BLOCK = 497,
  OP_PLAY_MOVIE = 498,
  OP_PLAY_VIDEO_FILE = 499,
  OP_SET_DIRECTORY = 500,
  OP_SET_MOVIE_DIRECTORY = 501,
  OP_SET_VOICE_DIRECTORY = 502,
  OP_SETTING = 503,
  OP_BIND_KEY = 504,
  OP_SET_THRUST_KEYS = 505,
  OP_LANGUAGE_0 = 506,
  OP_LANGUAGE_1 = 507,
  OP_LANGUAGE_2 = 508,
  OP_SET_ROUTINE = 521,  // object, routine keyword 509..520
};

// Condition codes and the two joiners.
enum ScriptConditionCode : int32_t {
  COND_NEAR = 424,
  COND_FAR = 425,
  COND_ALTITUDE_BELOW = 426,
  COND_MOVING_TOGETHER = 427,
  COND_GONE = 428,
  COND_ENGAGING = 429,
  COND_IN_SYSTEM = 430,
  COND_PLANET_CONTACTS_ABOVE = 431,
  COND_AUTOPILOT_MODE = 432,
  COND_TARGET_IS = 433,
  COND_STAGE_IS = 434,
  COND_DOCKED = 435,
  COND_NOT_DOCKED = 436,
  COND_PLAYER_MULTI_LAUNCHER = 437,
  COND_HEALTH_ABOVE = 438,
  COND_HEALTH_BELOW = 439,
  COND_SUBSYSTEM_DAMAGED = 440,
  COND_THRUST_LOG_ABOVE = 441,
  COND_LINED_UP = 442,
  COND_DIALOGUE_DONE = 443,
  COND_CLASS_COUNT_BELOW = 444,
  COND_ROLE_COUNT_BELOW = 445,
  COND_GROUP_COUNT_BELOW = 446,
  COND_SIDE_COUNT_AT_MOST = 447,
  COND_RESPAWN_EMPTY = 448,
  COND_ALIVE = 449,
  COND_HAS_ROLES = 450,
  COND_FACING_IDLE = 451,
  COND_IS_CONTACT = 452,
  COND_COUNTDOWN_OVER = 453,
  COND_COUNTDOWN_BELOW = 454,
  COND_TIMER_DUE = 455,
  COND_CLASS_IS = 456,
  COND_GROUP_IS = 457,
  COND_EVENT_FLAG = 458,
  COND_EQUAL = 459,
  COND_GREATER = 460,
  COND_DRIVE_ENGAGED = 461,
  COND_MARKED = 462,
  COND_OBJECTIVE_STATE = 463,
  COND_REMOTE_CONTROL = 464,
  COND_LAUNCHER_EMPTY = 465,
  COND_FIRST = COND_NEAR,
  COND_LAST = COND_LAUNCHER_EMPTY,
  COND_COUNT = COND_LAST - COND_FIRST + 1,
  COND_JOIN_AND = 467,  // both must hold
  COND_JOIN_OR = 468,   // either must hold
};

// Operand keyword ranges. Each range's first code has index 0.
enum ScriptKeywordRange : int32_t {
  KW_RESOURCE_FIRST = 1,  // resource kinds: type = code - 1
  KW_RESOURCE_LAST = 20,
  KW_WIDGET_KIND_FIRST = 78,  // widget anchor modes 0..6
  KW_WIDGET_KIND_LAST = 84,
  KW_GAUGE_FIRST = 85,
  KW_GAUGE_LAST = 90,
  KW_THINK_FIRST = 151,
  KW_THINK_LAST = 156,
  KW_MOVE_FIRST = 158,
  KW_MOVE_LAST = 162,
  KW_FOLLOW_FIRST = 164,  // followers and camera routines; their readers test no range
  KW_FOLLOW_LAST = 169,
  KW_SIDE_FIRST = 183,
  KW_SIDE_LAST = 190,
  KW_MARK_FIRST = 266,
  KW_MARK_LAST = 272,
  KW_CLASS_FIRST = 273,
  KW_CLASS_LAST = 291,
  KW_ROLE_FIRST = 292,  // role bits of the side/role word: bit = index
  KW_ROLE_LAST = 322,
  KW_OBJECTIVE_STATE_FIRST = 336,
  KW_OBJECTIVE_STATE_LAST = 339,
  KW_EVENT_FIRST = 340,
  KW_EVENT_LAST = 351,
  KW_HOOK_FIRST = 352,
  KW_HOOK_LAST = 357,
  KW_BODY_FLAG_FIRST = 358,
  KW_BODY_FLAG_LAST = 363,
  KW_LAUNCHER_FIRST = 364,
  KW_LAUNCHER_LAST = 381,
  KW_LAUNCHER_OPTION_FIRST = 382,
  KW_LAUNCHER_OPTION_LAST = 399,
  KW_ATTACH_VALUE_FIRST = 400,
  KW_ATTACH_VALUE_LAST = 401,
  KW_ATTACH_KIND_FIRST = 402,
  KW_ATTACH_KIND_LAST = 405,
  KW_SWITCH_FIRST = 486,  // index 0 "on", 1 "off"; each command says what they mean
  KW_SWITCH_LAST = 487,
  KW_NONE = 488,  // placeholder keyword where a command skips one cell (a widget's parent)
  KW_STATS_MODE_FIRST = 490,
  KW_STATS_MODE_LAST = 491,
  KW_ROUTINE_FIRST = 509,  // the object callbacks of set_routine
  KW_ROUTINE_LAST = 520,
};

enum ScrKeywordKind : uint8_t {
  SCR_KW_COMMAND = 0,
  SCR_KW_CONDITION = 1,
  SCR_KW_JOINER = 2,
  SCR_KW_OPERAND = 3,
};

// One keyword. shape is null for operand keywords and joiners.
struct ScrKeyword {
  const char* name;
  int32_t code;
  uint8_t kind;  // ScrKeywordKind
  const char* shape;
};

// A named operand keyword range, for shapes, messages and listings.
struct ScrKeywordRangeInfo {
  const char* name;
  int32_t first;
  int32_t last;
  const char* what;
};

// The parsed form of one operand of a shape.
enum ScrOperandKind : uint8_t {
  SCR_OPD_NUMBER,       // N
  SCR_OPD_OPT_NUMBER,   // n
  SCR_OPD_COUNTER,      // C
  SCR_OPD_NAME,         // V O R W M D P S X (type holds the letter)
  SCR_OPD_OPT_NAME,     // o
  SCR_OPD_LABEL,        // L
  SCR_OPD_TEXT,         // T
  SCR_OPD_VALUE,        // v
  SCR_OPD_KEYWORD,      // K:range
  SCR_OPD_OPT_KEYWORD,  // k:range
  SCR_OPD_CONDITION,    // Q
  SCR_OPD_ANY,          // ?
  SCR_OPD_REST,         // @
  SCR_OPD_ZERO_LIST,    // Z
  SCR_OPD_ZERO_PAIRS,   // Y
};
struct ScrOperand {
  uint8_t kind;                      // ScrOperandKind
  uint8_t repeat;                    // 1: repeated while the next cell fits (the * suffix)
  uint8_t counted;                   // 1: repeated as many times as the number before it (the # prefix)
  char type;                         // the letter of a name operand
  const ScrKeywordRangeInfo* range;  // keyword operands
};

extern const ScrKeyword g_scr_keywords[];                 // ended by an entry with a null name
extern const int32_t g_scr_keyword_count;                 // entries before the end
extern const ScrKeywordRangeInfo g_scr_keyword_ranges[];  // ended by a null name

// Texts of the compiler that are data: the include directive and the include names that
// are skipped without being opened.
extern const char* const k_scr_include_word;
extern const char* const k_scr_skipped_includes[2];

// Builds the lookup tables and parses every shape (idempotent). False, with the bad
// keyword named in the debugger output, when a shape does not parse (a fault of the table).
bool scr_keywords_init();
// The keyword's code, 0 when the word is no keyword (exact and case-sensitive).
int32_t scr_find_keyword(const char* word);
// The entry of a code, null when no keyword has it.
const ScrKeyword* scr_keyword_by_code(int32_t code);
// The parsed shape of a command or condition: its operands and their count (0 for none).
const ScrOperand* scr_keyword_operands(const ScrKeyword* keyword, int32_t* count);
// The range that holds the code, null when none does.
const ScrKeywordRangeInfo* scr_keyword_range_of(int32_t code);
// What a keyword operand of the codes lo..hi must be, for messages: "a resource kind
// keyword (one of ...)" listing every keyword of a small range, one example of a large one.
void scr_keyword_range_wanted(int32_t lo, int32_t hi, char* out, size_t size);
// The range of that name, null when none.
const ScrKeywordRangeInfo* scr_keyword_range_named(const char* name);
