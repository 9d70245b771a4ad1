// The heads-up display: vector symbols, the HUD frame that drives them every frame, and
// the cockpit overlay of texts, gauges and sight marks.
//
// Symbols are small wire shapes (up to 128 points, 140 coloured segments) projected
// through the view being painted and drawn as library lines into its colour target, whose
// origin is the view centre. A symbol rides with an object (its local points are turned
// by the object's render matrix every frame), is rebuilt for the HUD target by its select
// callback, or sits in world space and moves with the floating origin. The active list
// holds them in drawing order.
//
// The HUD frame runs after the 3D scene of a view: the power-up and power-down sweep with
// its scan-line noise, the select pass when the target changes, update, projection and
// drawing of every listed symbol, then the overlay. The overlay draws straight into the
// back buffer, clipped to the view (g_clip_rect).
//
// Pointer-wide fields: a symbol's user value and kind words hold a number or a pointer
// (the rule of world/obj.h).
//
// What the overlay reads of modules not built yet comes through g_hud_hooks; a null entry
// is skipped and its read-out is not drawn.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gfx/blit.h"
#include "gfx/font.h"
#include "gfx/picture.h"
#include "math/mat4.h"
#include "math/vec.h"
#include "ui/widget.h"
#include "script/hooks.h"
#include "world/place.h"
#include "world/roles.h"

struct WorldObject;
struct ShipSystem;
struct ContactEntry;
struct HudSymbol;

// ---- Symbols ----------------------------------------------------------------------------------

constexpr int16_t HUD_SYMBOL_POINTS = 128;
constexpr int16_t HUD_SYMBOL_SEGMENTS = 140;
constexpr uint32_t HUD_SYMBOL_POOL = 200;
constexpr uint32_t HUD_SYMBOL_POOL_B = 20;  // the second pool (symbol views of the screens)
constexpr int16_t HUD_SYMBOL_LIST = 256;

enum HudSymbolFlags : uint32_t {
  HUD_SYM_ALLOCATED = 0x1,       // the pool slot is in use
  HUD_SYM_DEPTH_CUE = 0x80,      // segment colours shift with depth
  HUD_SYM_HIDDEN = 0x100,        // not drawn (update and select still run)
  HUD_SYM_NEEDS_PILOT = 0x200,   // drawn only while bound to a piloted object in use
  HUD_SYM_UNBOUND_OK = 0x400,    // drawn unbound although it has a select callback
  HUD_SYM_SELF_SELECT = 0x1000,  // the same exemption, for kinds that are their own select
  HUD_SYM_WORLD_SPACE = 0x20000  // world points are absolute and follow the floating origin
};
constexpr uint32_t HUD_POINT_PROJECTED = 0x2;

struct HudSymbolPoint {
  float world[3];   // absolute position in the world frame
  float local[3];   // position in the bound object's frame
  float screen[2];  // pixels from the view centre, y downwards
  float depth;      // distance along the view axis
  uint32_t flags;   // HUD_POINT_PROJECTED
};

struct HudSymbolSegment {
  int16_t from, to;  // point numbers
  uint8_t colour;    // palette index; 0: not drawn
};

typedef void (*HudSelectFn)(HudSymbol* symbol, WorldObject* target, intptr_t user);
typedef void (*HudSymbolFn)(HudSymbol* symbol);

struct HudSymbol {
  const char* label;  // fixed text of the kind (not drawn here)
  int16_t point_count;
  int16_t segment_count;
  union {
    WorldObject* binding;   // the bound object
    ContactEntry* contact;  // the contact-trail kind keeps its contact here
  };
  HudSelectFn select;           // run when the HUD target changes
  HudSymbolFn update;           // run every HUD frame before drawing
  HudSymbolFn draw;             // null: hud_symbol_draw_default
  intptr_t user;                // handed to the select callback
  uint32_t flags;               // HudSymbolFlags
  intptr_t kind[5];             // meaning per kind
  float far_depth, near_depth;  // of the last projection
  HudSymbolPoint points[HUD_SYMBOL_POINTS];
  HudSymbolSegment segments[HUD_SYMBOL_SEGMENTS];
};

// The pools: zero-filled, HUD_SYM_ALLOCATED set; a full pool traps and gives null. A
// symbol goes back by clearing HUD_SYM_ALLOCATED.
HudSymbol* pool_new_hud_symbol();
HudSymbol* pool_new_hud_symbol_b();
void hud_symbol_pools_reset();
int32_t hud_symbol_pool_free();  // free slots of the first pool (for the tests)

// The active list in drawing order; entries at and beyond the count mean nothing.
extern HudSymbol* g_hud_symbols[HUD_SYMBOL_LIST];
extern int16_t g_hud_symbol_count;

// Drawing state shared with the view painters. g_current_view, g_view_colour_target and
// g_focal_length are the scene's (scene/scene.h).
extern uint8_t g_tac_grid_mode;       // the tactical display's flat grid: orthographic, no near limit
extern int16_t g_hud_draw_offset[2];  // pixels added to every screen point when drawing
extern int16_t g_hud_symbol_bbox[4];  // min x, min y, max x, max y of the last default drawing
// g_screen_jam_ticks (world/readouts.h): while non-zero every default drawing is the
// interference drawing.

// The default drawing's constants: a segment is drawn only with both end depths beyond
// the near limit; the depth cue shifts a colour by up to HUD_CUE_SCALE shades from the
// nearest point to the farthest (the ramps rise from dark to bright, so far is darker).
constexpr float HUD_NEAR_LIMIT = 500.0f;
constexpr float HUD_DEPTH_DIVISOR = 2.0f;  // the sum of two end depths (or two screen y) halves
constexpr float HUD_CUE_SCALE = -12.0f;
constexpr float HUD_DEPTH_GUARD = 0.0f;  // a depth range equal to this divides as 1.0

// The symbols' own random numbers (the interference dashes, the brackets' flicker): the
// game's generator on a state of the HUD's, so that what the HUD shows never changes the
// course of the world, which draws from the game's sequence. hud_reset and every mission
// start set the state to 1.
extern uint32_t g_hud_rand_state;
int32_t hud_rand();

void hud_point_set_local(HudSymbolPoint* point, float x, float y, float z);
void hud_point_set_world(HudSymbolPoint* point, float x, float y, float z);
void hud_segment_set(HudSymbolSegment* segment, int16_t from, int16_t to, uint8_t colour);

void hud_symbol_add(HudSymbol* symbol);  // the first into an empty list starts a power-up
void hud_symbol_remove_at(int16_t index);
uint8_t hud_symbol_remove(HudSymbol* symbol);  // 0 when it is not listed
void hud_symbols_clear();                      // every listed symbol back to its pool (mission end)
void hud_symbols_drop_dead_markers();          // after a star-system change
void hud_symbols_show_all();
void hud_symbols_hide_all();
void hud_symbols_shift(float dx, float dy, float dz);  // world-space symbols follow the origin

void hud_symbol_project(HudSymbol* symbol);
void hud_symbol_project_view();              // the symbol held by a symbol view, in eye space
uint8_t hud_symbol_draw(HudSymbol* symbol);  // 255 when skipped
int16_t hud_symbol_draw_default(HudSymbol* symbol);
void hud_symbol_draw_glitch(HudSymbol* symbol);
void hud_symbol_refresh(HudSymbol* symbol);
void hud_symbol_update_transform(HudSymbol* symbol);  // the update of object-bound kinds
// The eye of the view being painted (its user pointer names a record whose first member
// is the eye object), null when there is none.
WorldObject* hud_view_eye();
// Helpers of the symbols' drawing: a world point in the eye's frame (false without an
// eye); a screen coordinate cut toward zero and held to +-32000; a library line into the
// view's colour target and a text in the HUD font, both at centre-relative positions; an
// object's root part (null when it has none).
bool hud_eye_point(const Vec3& world, Vec3* eye);
int32_t hud_pixel(float v);
void hud_view_line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t colour);
void hud_view_text(int32_t x, int32_t y, const char* text, uint8_t colour);
struct PartNode;
PartNode* hud_root_part(const WorldObject* o);

// The first object of the active list that stands for a named body of the current star
// system and carries the name (a name starting with a digit is a body number).
constexpr int CTRL_SLOT_NAME = 7;  // the name pointer of a named body's controller
WorldObject* obj_find_by_name(const char* name);

// ---- Symbol kinds ------------------------------------------------------------------------------
// A builder fills a symbol with its points, segments and callbacks. A target-bound kind's
// builder is also its select callback: it stores itself and the target first, so that a
// null target leaves a stale shape that the draw dispatch skips. The builders stop adding
// elements when the next one would not fit in the symbol (HUD_SYMBOL_POINTS, _SEGMENTS).

// The screen box of the current target: a new target choice starts it from the view's
// target rectangle (combat/contacts.h: g_target_box, g_target_box_moving); the drawing that
// owns the target slides each edge halfway toward its own box every frame.
constexpr int16_t HUD_SLIDE_LIMIT = 2;  // an edge this close takes the box edge at once
void hud_target_box_slide(const int16_t box[4]);
void hud_target_box_lines(uint8_t colour);  // the box's four edges, centre-relative

// A closed ring of n points about the centre: (r cos t, r sin t, 0) turned about y by
// angle degrees, then by m (identity when null); the cursors advance. False (nothing
// added) when the ring does not fit.
bool hud_symbol_add_ring(HudSymbol* s, int16_t* point, int16_t* segment, Vec3 centre, float r, float angle,
                         const Mat4* m, uint8_t colour, int16_t n);

// The cube marker of an object (the bodies of a star system, the script's waypoints):
// offset (or null) moves the cube off the object's centre.
void hud_symbol_object_marker(HudSymbol* s, const char* label, WorldObject* object, intptr_t user, const Vec3* offset);
// Makes, fills and lists a marker; null when the pool is empty.
HudSymbol* hud_marker_add(WorldObject* object, const char* label, const Vec3* offset);
void hud_symbol_marker_draw(HudSymbol* s);
// The jump guide: bound every frame to the nearest jump point ahead, labelled with its name.
void hud_symbol_jump_guide_create(HudSymbol* s, const char* label, WorldObject* object, intptr_t user);
void hud_symbol_jump_guide_update(HudSymbol* s);
void hud_symbol_jump_guide_draw(HudSymbol* s);
// The target-bound shapes.
void hud_symbol_target_arrow_select(HudSymbol* s, WorldObject* target, intptr_t user);
void hud_symbol_target_arrow_draw(HudSymbol* s);
void hud_symbol_target_ports_select(HudSymbol* s, WorldObject* target, intptr_t user);
void hud_symbol_target_hull_select(HudSymbol* s, WorldObject* target, intptr_t user);
void hud_symbol_target_launchers_select(HudSymbol* s, WorldObject* target, intptr_t user);
void hud_symbol_target_boxes_select(HudSymbol* s, WorldObject* target, intptr_t user);
void hud_symbol_subsystem_boxes_select(HudSymbol* s, WorldObject* target, intptr_t user);
void hud_symbol_subsystem_boxes_update(HudSymbol* s);
void hud_symbol_subsystem_boxes_draw(HudSymbol* s);
// The default drawing, only in the cockpit, near the eye and at full detail.
void hud_symbol_draw_in_range(HudSymbol* s);
// The beacon: dashes running along the edges of a triangular bipyramid.
void hud_symbol_beacon_create(HudSymbol* s, WorldObject* object, intptr_t user);
void hud_symbol_beacon_draw(HudSymbol* s);
// The wire globe of a field (the ellipsoid about centre with semi-axes a, b, c).
void hud_symbol_globe(HudSymbol* s, WorldObject* object, intptr_t user, Vec3 centre, Vec3 axes);
// The globe round the level's first field or trigger zone (null until then, once that
// field or zone is gone, and after the level's end).
extern HudSymbol* g_field_globe;
// Makes, fills and lists that globe about the object unless the level has one already;
// null when it had one or the pool is empty.
HudSymbol* hud_field_globe_add(WorldObject* object, Vec3 centre, Vec3 axes);
void hud_symbol_box_ring_create(HudSymbol* s, WorldObject* object, intptr_t user, Vec3 centre, Vec3 half);
void hud_symbol_box_ring_draw(HudSymbol* s);
// The radar globe of a cockpit symbol view: counter-rotates with the craft, contacts marked.
void hud_symbol_radar_create(HudSymbol* s, WorldObject* object, intptr_t user);
void hud_symbol_radar_update(HudSymbol* s);
void hud_symbol_radar_draw(HudSymbol* s);
// The speed streaks: a lattice of short lines round the eye, streaked along the motion.
void hud_symbol_speed_grid_create(HudSymbol* s, WorldObject* object, intptr_t user);
void hud_symbol_speed_grid_draw(HudSymbol* s);
extern float g_speed_scale, g_speed_coarse;  // lattice spacing and coarse period of the last frame
constexpr float HUD_SPEED_SCALE_START = 1.0e5f;
extern int16_t g_speed_grid_size;  // lattice points per axis
extern float g_view_half_w, g_view_half_h;
extern float g_subsys_lock_range;  // the selected subsystem's boxes are drawn nearer than this

// The constants of the kinds.
constexpr float HUD_IN_RANGE = 150000.0f;  // ports and launcher marks are drawn nearer than this
constexpr int16_t HUD_MARKER_E1 = 8;       // the marker's screen rectangle: (sx - E1, sy - E1, sx - E2, sy - E2)
constexpr int16_t HUD_MARKER_E2 = -8;
constexpr float HUD_MARKER_RANGE = 1.0e6f;   // objects other than bodies are marked nearer than this
constexpr float HUD_CUBE_RANGE = 250000.0f;  // nearer than this the cube is drawn, else a small mark
constexpr int16_t HUD_STROKE_F1 = -4;        // the far mark's strokes run from s - F2 to s - F1
constexpr int16_t HUD_STROKE_F2 = 4;
constexpr float HUD_GUIDE_RANGE = 2.0e6f;      // farther, the jump guide is drawn as a marker
constexpr float HUD_GUIDE_FLOOR = 0.0f;        // jump points nearer than this along the view are passed over
constexpr float HUD_GUIDE_SPACING = 50000.0f;  // S: between the funnel's rings
// The funnel's radius R(z) = A - (B - cos(z / C x D / E)) x G.
constexpr float HUD_FUNNEL_A = 25000.0f, HUD_FUNNEL_B = 1.0f, HUD_FUNNEL_C = 1.0f, HUD_FUNNEL_D = 1.0f,
                HUD_FUNNEL_E = 300000.0f, HUD_FUNNEL_G = 12500.0f;
constexpr float HUD_ARROW_FIN = 4.0f;                                 // H
constexpr float HUD_ARROW_FAR = 1.5f;                                 // the arrow's size at a lower detail
constexpr float HUD_PORT_SMALL = 5000.0f, HUD_PORT_LARGE = 43500.0f;  // the ports' size limits
constexpr float HUD_PORT_DIVISOR = 10000.0f;                          // Q
constexpr float HUD_EASE = -0.25f;  // Z: point -= (goal - point) x Z moves a quarter of the way each frame
constexpr float HUD_BEACON_W1 = 40.0f, HUD_BEACON_W2 = 0.75f, HUD_BEACON_V = 0.5f;
constexpr float HUD_BEACON_HEAD = 1.0f, HUD_BEACON_TAIL = 0.0f;
constexpr float HUD_RADAR_REF_SPEED = 2000.0f;  // the velocity mark is full length at this speed
constexpr float HUD_RADAR_SHADE = 12.0f;        // J
constexpr float HUD_RADAR_STEP = 45.0f;         // T: degrees between the globe's rings
constexpr float HUD_RADAR_PARALLEL = 1000.0f;   // Rp
constexpr float HUD_BOX_RING_K = 1.0f;
constexpr float HUD_STREAK_L2 = 4.0f;  // the streak is the velocity / L2; the coarse colour is entry n - L2
constexpr float HUD_STREAK_Y = 6.0f, HUD_STREAK_D2 = 10.0f;  // under the drive: forward x drive speed x Y / D2
constexpr float HUD_STREAK_X = 1.0f;                         // the lattice's reach: h x X (sum of the axis offsets)
constexpr float HUD_STREAK_K = -20.0f;                       // depth cue: nearer streaks are brighter
constexpr float HUD_STREAK_COARSE_TEST = 0.0f;
constexpr int16_t HUD_STREAK_GRID = 15;

// ---- The standing set, trails and contact brackets ----------------------------------------------

constexpr int HUD_TRAILS = 7;
extern HudSymbol* g_hud_trails[HUD_TRAILS];
extern HudSymbol* g_hud_jump_guide;
extern HudSymbol* g_hud_ports_symbol;
extern HudSymbol* g_hud_launchers_symbol;
extern HudSymbol* g_hud_scanner_symbol;
extern HudSymbol* g_hud_speed_grid_symbol;
extern HudSymbol* g_hud_boxes_symbol;
extern HudSymbol* g_hud_hull_symbol;
extern HudSymbol* g_hud_subsys_symbol;
extern HudSymbol* g_hud_beacon_symbol;
extern HudSymbol* g_hud_radar_b;  // g_hud_radar_a is with the overlay
extern Widget* g_radar_view_a;    // the cockpit screens' symbol views (null while none is shown)
extern Widget* g_radar_view_b;
extern int16_t g_hud_marker_serial;      // counted up by each new trail, never reset
extern WorldObject* g_announced_object;  // the object straight ahead: its brackets flash
extern uint8_t g_hold_lock_cross;        // the target is inside the weapon's cone: no lock cross
extern uint8_t g_lock_cross_shown;       // the last bracket drawing drew the lock cross

// The contact trail's kind words and its speed limits (world units per second).
enum HudTrailWord : int { TRAIL_TIMER = 0, TRAIL_INTERVAL = 1, TRAIL_SEGMENT = 2, TRAIL_POINT = 3, TRAIL_SERIAL = 4 };
constexpr intptr_t HUD_TRAIL_INTERVAL = 33;
constexpr intptr_t HUD_THREAT_INTERVAL = 10;
constexpr float HUD_TRAIL_LAYING = 50.0f;    // slower, no new rung
constexpr float HUD_TRAIL_MEDIUM = 1500.0f;  // faster, a rung every 3 ticks
constexpr float HUD_TRAIL_HIGH = 15000.0f;   // faster, every tick
// The brackets: U' and the label range (in read-out units), the turret marks' slope.
constexpr float HUD_BRACKET_KILO = 1000.0f;
constexpr float HUD_LABEL_RANGE = 50000.0f;
constexpr float HUD_TURRET_SLOPE = 1.0f;

void hud_symbols_create_set();
HudSymbol* hud_symbol_new_trail();
void hud_symbol_trail_init(HudSymbol* s, WorldObject* binding, intptr_t user);
void hud_symbol_trail_update(HudSymbol* s);
void hud_symbol_threat_trail_init(HudSymbol* s, WorldObject* object, intptr_t user);
void hud_symbol_threat_trail_update(HudSymbol* s);
void hud_scanner_create(HudSymbol* s, WorldObject* object, intptr_t user);
void hud_scanner_draw(HudSymbol* s);
// v from the view centre shrunk (keeping its direction) into the box; and pushed out to
// the box's edge first: 0 left, 1 top, 2 right.
void hud_clamp_to_box(float v[2], float left, float top, float right, float bottom);
int16_t hud_push_to_box_edge(float v[2], float left, float top, float right, float bottom);
// The trail-mode key: 0 -> 1 -> 0; mode 1 hides the last six trails.
void hud_trail_mode_cycle();
void hud_beacon_show(bool shown, const char* symbol);  // the AI's engage routine

// ---- The HUD frame -------------------------------------------------------------------------------

extern uint8_t g_hud_lit;                 // 255 while fully powered
extern int16_t g_hud_power_dir;           // +1 powering up, -1 powering down, 0 idle
extern int16_t g_hud_power_level;         // ticks into the sweep
extern int16_t g_hud_power_ticks;         // length of a sweep (a setting)
extern WorldObject* g_hud_target;         // the target the symbols were last selected for
extern uint8_t g_hud_force_select;        // every select callback runs next frame
extern uint8_t g_hud_overlay_only;        // option: only the overlay is drawn
extern uint8_t g_hud_colour;              // palette index of HUD lines and texts
extern const uint8_t g_hud_colours[];     // zero-terminated list the colour key steps through
extern const int16_t g_hud_noise_rows[];  // zero-terminated rows of the scan-line noise
extern int16_t g_hud_trail_mode;          // contact-trail mode; cleared when a power-up completes
extern const Font* g_hud_font;            // the HUD font (bound by the game at start-up)
extern int16_t g_flight_screen_state;     // 0 none, 1 mission start, 2 cockpit, 3, 4 screens, 5 overlay

constexpr int16_t HUD_POWER_TICKS = 150;
constexpr uint8_t HUD_COLOUR_DEFAULT = 135;  // full green

// The font a widget names, else the HUD font: the cockpit painters draw in it.
const Font* hud_widget_font(const Widget* widget);
constexpr int16_t FLIGHT_SCREEN_COCKPIT = 2;

void hud_frame();
void hud_power_toggle();
void hud_interference(int32_t percent);
void hud_draw_camera_caption();

// ---- The cockpit overlay ------------------------------------------------------------------------

// Values that scripts, keys and the cockpit's own screens set (their commands come later).
extern int16_t g_debug_info_level;  // 0..2
extern uint8_t g_wingman_prefix;
// The score line: no command or key sets it (a mission shows its score through the watched
// variable below).
extern uint8_t g_show_score;
// The watched variable (g_hud_watch_text, g_hud_watch_value) is the script core's
// (script/hooks.h); the race checkpoints' counter is the world's (world/place.h). The time
// left to the mission's par time is shown while the par time (the scripts' par_time,
// script/sym.h) is set.
extern uint8_t g_beacon_shown;
extern WorldObject* g_beacon_object;
extern uint8_t g_target_angles;  // tape and ladder shown for any pilot class
extern uint8_t g_auto_aim;
// The overlay's sight follows the player's controls at each frame: while the shots go
// straight along the mount (the aim toggle's boresight fire) the aim and lead marks show
// where they go and where to lead the target, in place of the lock cross; the heading
// tape and pitch ladder toward the target show in the weapon view.
void hud_overlay_follow_controls();
extern Picture* g_sight_emblem;  // with its run-length form; drawn filled in the contact colour
extern RlePicture* g_sight_emblem_work;
extern Vec3 g_target_offset;  // the target contact's screen point from the view centre (the brackets write it)
extern float g_hud_tape_span, g_hud_ladder_span;  // degrees each side of the tape and ladder
extern Picture* g_jump_lamp_pictures[10];         // pairs (unlit, lit) of the five lamps; null: built in
extern HudSymbol* g_hud_radar_a;                  // the first radar globe of the standing set
// The speed scale's drag state.
extern uint8_t g_speed_drag;
extern ClipRect g_speed_grip;
extern float g_speed_origin, g_speed_slope;
extern Widget g_hud_bar;  // the record the level-bar painters draw the overlay's bars from

// The scales' constants. The drive's log scale puts log10 of a speed at row
// y + 100 - trunc((log - E) x P / E), so 10^E is at the bottom and 10^2E at the top with a
// tick every decade; the drag inverts it as 10 ^ ((origin - row) x slope - E0), which
// needs slope = E / P (0.05, the slope the drive's scale sets) and E0 = -E.
constexpr float HUD_LOG_E = 5.0f;
constexpr float HUD_LOG_P = 100.0f;
constexpr float HUD_LOG_SLOPE = 0.05f;
constexpr float HUD_LOG_E0 = -HUD_LOG_E;
static_assert(HUD_LOG_SLOPE == HUD_LOG_E / HUD_LOG_P, "the drag must invert the marker rows");
constexpr float HUD_SPEED_SCALE = 50.0f;          // S: pixels from the linear scale's middle to the maximum speed
constexpr float HUD_SPEED_LOW = -50.0f;           // S2: the lowest current-speed offset
constexpr float HUD_UNIT = 10.0f;                 // K: world units per shown unit of speed, distance and altitude
constexpr float HUD_LABEL_EXP_LIMIT = 100000.0f;  // speed labels from here up in exponent form
constexpr float HUD_LABEL_ZERO = 0.05f;           // label magnitudes below this print as 0
constexpr float HUD_GUIDED_UNIT = 1000.0f;        // U: guided-weapon distances from here in thousands
// The tape and ladder: a tick every A degrees, floor(C - span / A) ticks each side; the
// spans are kept as the settings give them, negative.
constexpr float HUD_TAPE_STEP = 10.0f;  // A
constexpr float HUD_TAPE_C = 0.0f;      // C
constexpr float HUD_TAPE_SPAN = -40.0f;
constexpr float HUD_DEG_PER_RAD = 57.29578f;             // D
constexpr float HUD_NEAR_AIM = 2000.0f;                  // an aimed target nearer than this is aimed at 22000
constexpr float HUD_DIR_LIMIT = 8.0f;                    // the line toward the target shows beyond this offset
constexpr float HUD_DIR_R1 = 24.0f, HUD_DIR_R2 = 40.0f;  // its inner and outer radius
constexpr float HUD_LEAD_DIVISOR = 20000.0f;             // the shot's speed: gap / this is the lead time
constexpr float HUD_SIGHT_OUTLINE_SPAN = 2.0f;           // map units across the view of the class-7 outline
constexpr float HUD_WARN_SCALE = 100.0f;                 // the warning shows its value in per cent
constexpr float HUD_BEACON_K1 = 1000.0f, HUD_BEACON_K2 = 0.0f, HUD_BEACON_K3 = 1.0e6f;
constexpr size_t HUD_TEXT = 128;  // every overlay text is formatted into a buffer this size

void hud_draw_overlay();
void hud_draw_sight();
void hud_speed_label(float value, int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t top_limit);
// The label text of hud_speed_label, bounded by size (for the tests).
void hud_speed_label_text(float value, char* out, size_t size);
float hud_angle_deg(float a, float b);
// A text of the game's text table with one value: the first %s, %d or %i is replaced by
// the value and %% is a percent sign; nothing else of the text is interpreted.
void hud_format_text(char* out, size_t size, const char* text, const char* value);
void hud_heading_tape(float h);
void hud_pitch_ladder(float p);

// ---- The target designator (cockpit/hud_designator.cpp) ----------------------------------------

// Its scale: HUD_DESIGNATOR_START when the target changes, easing down to the rest scale;
// HUD_DESIGNATOR_UNIT is the scale at which a shape's units are pixels.
constexpr float HUD_DESIGNATOR_START = 1000.0f, HUD_DESIGNATOR_REST = 100.0f, HUD_DESIGNATOR_UNIT = 100.0f;
constexpr float HUD_DESIGNATOR_EASE = 4.0f;   // of the gap to the rest scale closed a second
constexpr float HUD_DESIGNATOR_SNAP = 0.5f;   // this near the rest scale it stops
constexpr float HUD_DESIGNATOR_NEAR = 0.01f;  // cone corners (unit vectors) nearer along the aim are behind the view
constexpr uint8_t HUD_DESIGNATOR_CONE = 96, HUD_DESIGNATOR_LOCK = 64, HUD_DESIGNATOR_WARNING = 97;
extern float g_designator_scale;
struct SensorCone;
// Once a frame with the weapon view's cone (the scanner calls it): the selected launcher
// follows the controlled craft's target (a new one restarts the scale), the cone test of
// the aim goes to g_hold_lock_cross; in screen state 3, in the weapon view, the label,
// the cone's outline (edges with both corners behind the view are left out) and the lock
// or the warning shape are drawn. Nothing without a selected launcher in the view.
void hud_target_box_draw(SensorCone* view);
// A shape of points (x, y pairs in designator units) and index pairs ended by -1, about
// the centre at the scale, clipped to the view.
void hud_target_shape_draw(int16_t cx, int16_t cy, float scale, const int16_t* points, const int16_t* pairs,
                           int32_t colour);
// The lock shape shows: the aim is inside the cone and the launcher fires straight or has
// a target to lead.
bool hud_designator_locked();
// The scale's easing over the seconds, stopping at the rest scale.
void hud_designator_ease(float seconds);
// Without a target the weapon view points toward the nearest object whose bits hold every
// bit of want and none of reject: a pointer of two strokes (colour 92) at HUD_PICK_RADIUS
// from the view's centre in the object's direction in obj's frame, seen from obj's
// position plus offset (turned by its matrix; null: none). Nothing when none is found.
constexpr uint32_t HUD_PICK_WANT = 0x104;  // the designator's: craft of side 2
constexpr float HUD_PICK_RADIUS = 36.0f, HUD_PICK_LENGTH = 10.0f, HUD_PICK_BAR = 4.0f;
constexpr uint8_t HUD_PICK_COLOUR = 92;
void hud_target_pick_at(WorldObject* obj, uint32_t want, uint32_t reject, const Vec3* offset);

// ---- Panels of the in-flight screens (cockpit/hud_panels.cpp) ------------------------------------

constexpr uint8_t HUD_PANEL_TEXT = 97;  // the panels' usual text colour: the font's own colours
// The widget's text in its font, vertically centred, scrolling as a marquee (its offset
// kept in the widget's maximum); colour 64 when the widget's value is 10000, else 97.
void hud_paint_labelled_value(Widget* widget);
// The contact list's scroll bar: the widget's picture (or a frame) with the thumb of the
// rows shown; the thumb's two ends go to the widget's value and maximum for the drag.
void hud_paint_picture(Widget* widget);
// The thumb's length for listed contacts of which rows show, from the first row scroll,
// in a bar of height pixels; *offset its distance from the bar's top (0 with seven or
// fewer listed). 0 with nothing listed or no height.
int32_t hud_scroll_thumb(int32_t listed, int32_t rows, int32_t scroll, int32_t height, int32_t* offset);
// The marquee of the panels' long texts: drawn at x less the offset and once more after
// it, the offset advancing half a pixel a tick.
void hud_marquee_draw(Widget* widget, const char* text, const Font* font, int16_t x, int16_t y, uint8_t colour,
                      const ClipRect* clip);
// While the screen interference runs the rectangle shakes sideways.
void hud_panel_shake(Widget* widget);

// The contact and object panels. A panel's user pointer is its ContactEntry.
constexpr int HUD_SUBSYSTEM_ROWS = 9;
constexpr int16_t HUD_PILOT_CLASSES = 32;
constexpr int16_t HUD_PANEL_PITCH = 10;     // between the object panel's left-column lines
constexpr int16_t HUD_PANEL_ROW_PITCH = 9;  // between its nine subsystem lines
constexpr float HUD_PANEL_MIN = 0.5f;       // distances below this (read-out units) show 0
constexpr float HUD_PANEL_KILO = 1000.0f;   // from here in thousands ("12.5k"), and above a million whole
extern const char* const g_subsystem_names[HUD_SUBSYSTEM_ROWS];   // by damaged-subsystem bit 1 << row
extern const uint16_t g_subsystem_row_masks[HUD_SUBSYSTEM_ROWS];  // the collision boxes' subsystem bits per row
extern const char* const g_side_names[7];
// The script symbol whose shape (a vector-display tree) a class-7 pilot's sight carries in
// the shake view; looked up the first time it is drawn, forgotten at the level's end (the
// shape it holds is read at every draw).
extern const char* const k_hud_sight_outline_symbol;
void hud_sight_outline_forget();
// Per pilot class: the short label of the contact panel and the name of the object panel
// (null beyond the classes the game knows).
extern const char* const g_pilot_class_labels[HUD_PILOT_CLASSES];
extern const char* const g_pilot_class_names[HUD_PILOT_CLASSES];
// Per pilot class: its silhouette and the run-length form rle_fill takes (null: none, and
// the panel shows no silhouette). The shell's set-up fills them from the shapes below.
extern Picture* g_class_silhouettes[HUD_PILOT_CLASSES];
extern RlePicture* g_class_silhouette_aux[HUD_PILOT_CLASSES];
constexpr int HUD_SILHOUETTE_SHAPES = 4;                           // small craft, hulled craft, capital ship, station
extern const int8_t g_class_silhouette_shapes[HUD_PILOT_CLASSES];  // the shape of each class, -1 none
// The class markers by marker index (hud_object_class, or a pilot side through
// g_side_marker_index): normal, the object is the key target, it is the picked target.
// Drawn keyed (0 to 16 show what lies behind); null: none. The shell's set-up fills them.
constexpr int HUD_MARKERS = 4, HUD_MARKER_STATES = 3;
extern Picture* g_class_marker_pictures[HUD_MARKERS][HUD_MARKER_STATES];
// The marker of each pilot side below 6; side 6 takes hud_object_class's, from the role bits.
constexpr int HUD_SIDE_MARKERS = 6;
extern const int16_t g_side_marker_index[HUD_SIDE_MARKERS];
// The class colour of a contact; the object panel's rule starts at 160 and takes 97 for
// an 0x40 class last. A highlight that runs blinks it 7 shades down.
uint8_t hud_contact_class_colour(const ContactEntry* contact, bool object_panel);
uint8_t hud_panel_fill_colour(uint8_t colour);        // 245 for 253, else 11 shades down
int16_t hud_object_class(const WorldObject* object);  // 0..3 by the role bits
// A distance in world units as the panels print it, bounded by size.
void hud_format_distance(char* out, size_t size, float distance);
// A distance in read-out units as the view's labels and the guided-weapon list print it:
// whole below the unit, else in units with one decimal and a k ("12.5k").
void hud_format_unit_distance(char* out, size_t size, float distance, float unit);
// The hull damage in per cent, 0..100; 0 for a hull without a maximum.
struct AiPilot;
int32_t hud_damage_percent(const AiPilot* pilot);
void hud_paint_panel_frame(Widget* widget);
void hud_paint_panel_marks(Widget* widget, uint8_t colour);
// The contact panel: row number, name (or unidentified), side and distance; the current
// contact's in its class colour with the marks, the others in a plain frame.
void hud_paint_target_panel(Widget* widget);
// The object panel: name, class and the silhouette in its hull colour, the drive, speed
// and damage, and the nine subsystem lines (damaged ones dimmer, the aimed one marked).
void hud_paint_object_panel(Widget* widget);
void hud_paint_object_panel_cell(Widget* widget);  // the panel, or black without a contact
// A button framed on three sides (top, bottom, left) in 47, 250 under the mouse and 249
// while held, with its caption.
void hud_paint_corner_button(Widget* widget);

// ---- What the HUD reads of modules not built yet ---------------------------------------------

struct HudHooks {
  // Contacts: the object of the current target contact and its class colour (97 in the
  // contact mode that shows them all alike); false when there is no target contact.
  bool (*current_contact)(WorldObject** object, uint8_t* colour);
  int16_t (*pilot_class)(const WorldObject* craft);  // AI: the pilot's class, -1 none
  const char* (*ticker_current)();                   // comms panel: the ticker's text, null when none
  // Ship systems: the level of system number n of the craft (0..1); false when unknown.
  bool (*shipsys_level)(const WorldObject* craft, int16_t n, float* level);
  float (*shipsys_value)(const ShipSystem* system);  // the warning's value
  void (*player_speed_clamp)();                      // player controls: the set-speed limits
  const char* (*body_name)(int16_t body);            // star catalogue: null when none
  bool (*director_owns_view)();                      // flow: the action director has the camera
};
extern HudHooks g_hud_hooks;

// Fills the cockpit's entries of the world's and the scene's tables.
void hud_register_hooks();
// Back to the start state: symbols, pools, the frame's and the overlay's state.
void hud_reset();
