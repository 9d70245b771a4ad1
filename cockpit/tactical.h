// The tactical display and its camera. The display is a wireframe picture of every world
// object seen from a camera of its own, drawn with 2D lines straight into the main view's
// colour target over 24 reference rings (the 3D form) or over a flat, scaled grid seen
// along one world axis (the grid form, g_tac_grid_mode). The main view painter of the
// in-flight screens chooses every frame between it and the other things the main view
// shows. The camera is a model-less world object whose late think places it behind its
// subject at a smoothed pitch, yaw and distance, looking at its target.
#pragma once

#include <cstdint>

#include "math/mat4.h"
#include "math/vec.h"
#include "world/obj.h"

struct Widget;
struct PartNode;
struct Model;
struct MovieHandle;
struct Palette;

// ---- The camera --------------------------------------------------------------------------
// Controller slots of the camera object.
enum TacSlot : int8_t {
  TAC_SLOT_PITCH = 1,     // 3D form: smoothed pitch, thousandths of a degree; grid form: the plane 0..2
  TAC_SLOT_YAW = 2,       // smoothed yaw, thousandths of a degree
  TAC_SLOT_DISTANCE = 3,  // 3D form: smoothed distance, thousandths; grid form: the range
  TAC_SLOT_SLIDE = 6,     // ticks left of the look point's slide to a new target
  TAC_SLOT_PREVIOUS = 7,  // the previous target: where the slide starts
  TAC_SLOT_ACTIVE = 8,    // active ticks; 0: the camera stands still
};
constexpr int32_t TAC_SLIDE_TICKS = 200;
constexpr int32_t TAC_HUD_TICKS = 200;  // the HUD shows over the display from this active time on

extern WorldObject* g_tac_camera;
extern WorldObject* g_tac_subject;  // last subject handed to tac_follow_target
extern WorldObject* g_tac_target;   // last target handed to tac_set_target
extern uint8_t g_tac_reset_done;    // tac_reset activated the camera once this run

WorldObject* tac_camera_create();
// A camera of the cockpit's views: a shapeless object on the tail of the world list that
// thinks late with the mode given (the tactical camera, the comms panel's preview).
WorldObject* cockpit_camera_create(ObjFn think);
void tac_camera_update(WorldObject* camera);
void tac_follow_target(WorldObject* camera, WorldObject* subject);
void tac_set_target(WorldObject* camera, WorldObject* target);
void tac_follow_both();
void tac_reset();
void tac_reset_view();
// The camera exists (made when it does not, or when its object left the pool).
WorldObject* tac_camera_ensure();
void tac_camera_offset(Vec3* out, WorldObject* subject, const Vec3* point, bool same);
void tac_rotate_offset(Vec3* out, const Vec3* offset, const Vec3* direction, const Vec3* up);
// Direction angles of v in degrees and its length. A zero vector leaves all three as they
// were and returns false; a vertical one gives pitch +-90 and the length, and keeps yaw.
bool tac_aim_angles(Vec3 v, float* pitch, float* yaw, float* distance);
void tac_rotate_vector(Vec3* out, float pitch, float yaw, float distance);
// The level's end and a destroyed object: the camera forgets what it refers to.
void tac_forget_level_refs();
void tac_forget_object(WorldObject* obj);

// ---- The display -------------------------------------------------------------------------
struct TacRing {
  Vec3 points[32];
  uint8_t colour;
};
constexpr int32_t TAC_RINGS = 24;
constexpr int32_t TAC_WIRE_VERTICES = 1500;
constexpr int32_t TAC_STATUS_MODELS = 9;

extern TacRing g_tac_rings[TAC_RINGS];
extern uint8_t g_tac_rings_built;
extern int16_t g_tac_wire_rect[4];  // left, top, right, bottom of the last object, from the view centre
extern Model* g_tac_status_models[TAC_STATUS_MODELS];
extern int16_t g_tac_status_progress;
extern Vec3 g_tac_picked;      // the world position under the mouse in the grid form
extern float g_tac_snap_step;  // its snap step
extern uint8_t g_tac_health_colours[24];
extern uint8_t g_status_wire_option;  // the weapon status view draws its gauges
// The main view's windowed movie (a presentation starts it).
extern uint8_t g_view_movie_on;
extern MovieHandle* g_view_movie;
// The panel palette (a script symbol's resource) replaces the palette at the end of a run
// of blank frames; the palette it replaced is kept here.
extern const char* const k_tac_panel_palette_symbol;
extern Palette* g_tac_saved_palette;
extern const char* const k_tac_status_model_names[TAC_STATUS_MODELS];

void tac_mainview_paint(Widget* view);
void tac_paint_view(Widget* view);
void tac_paint_status(Widget* view);
void tac_wire_draw_object(WorldObject* obj, PartNode* part, Model* model, WorldObject* viewer, int16_t mode);
void tac_build_rings(TacRing* rings, Vec3 centre, float radius);
void tac_ring_points(Vec3* out, Vec3 centre, float radius, float turn_degrees, const Mat4* frame);
void tac_project_point(Vec3* out, float focal, const Vec3* point, const Mat4* eye);
void tac_draw_ring(const TacRing* ring, const Mat4* eye);
void tac_draw_grid();
void tac_copy_position();
void tac_paint_rings(Widget* view);
void tac_line_nudge_ends(int16_t* x1, int16_t* y1, int16_t* x2, int16_t* y2);
// The text tac_copy_position puts on the clipboard (at most size - 1 characters).
void tac_format_position(char* out, int32_t size, const Vec3& p);
