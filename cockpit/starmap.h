// The star map: a panel over the full view that shows the catalogue's stars as points seen
// by a camera orbiting a chosen point, inside a wire grid sphere, with the route links
// between the star systems and markers on the current, selected and go stars. A star
// system can be opened: the camera flies into it and shows its bodies on their orbit
// rings (the system view of world/system.h). The player picks stars and bodies with the
// mouse or by their first letter, turns the camera by dragging with the right button,
// zooms, switches groups of labels, and chooses the jump target with the select button.
//
// While the panel is open the world step does not run and key presses go to the map's
// letter keys. Map positions are galaxy coordinates of the catalogue; the system view's
// positions are in its view units. Angles are in degrees, ticks 1/100 s.
#pragma once

#include <cstdint>

#include "gfx/blit.h"
#include "math/mat4.h"
#include "world/galaxy.h"
#include "world/system.h"

struct Widget;
struct Picture;

// The map's modes.
enum StarmapMode : uint8_t {
  STARMAP_GALAXY = 'G',  // stars, galaxy grid, route links, markers, star labels
  STARMAP_INTO = 'T',    // flying from the galaxy into a system view; the grid and links fade out
  STARMAP_SYSTEM = 'S',  // stars, system grid, orbit rings, bodies with icons and labels
  STARMAP_OUT = 'I',     // flying back to the galaxy; the grid and links fade in
};

struct MapCamera {
  Mat4 basis;        // columns right, up, forward; the translation is the eye
  Mat4 orbit;        // the frame the camera orbits in; its translation is the orbit centre
  Vec3 target;       // the point looked at; moves toward next_target during a flight
  Vec3 next_target;  // where the current flight ends
  Vec3 target_step;  // per tick of flight
  Vec3 eye_goal;     // where the flight takes the eye
  float azimuth_step, height_step, distance_step;  // per tick
  double distance;                                 // the orbit's radius parameter
  float azimuth;                                   // about the orbit frame's y axis
  double height;                                   // above the orbit centre along the frame's y axis
  int32_t ticks_left;                              // of the flight
  uint8_t moving;                                  // 255 while a flight runs
};

// A marker picture with its run-length form (key colour 0).
struct StarMarker {
  Picture* picture;
  RlePicture* rle;
};

constexpr int32_t STARMAP_GRID_RINGS = 24;   // rings of a grid sphere
constexpr int32_t STARMAP_SYSTEM_GRID = 24;  // first ring of the system grid
constexpr float STARMAP_GALAXY_RADIUS = 3.0e17f;
constexpr float STARMAP_SYSTEM_RADIUS = 8.0e14f;
constexpr uint32_t STARMAP_GALAXY_GRID_COLOUR = 0x0078FF00;  // 0x00BBGGRR
constexpr uint32_t STARMAP_SYSTEM_GRID_COLOUR = 0x000000FF;
constexpr uint32_t STARMAP_RING_LIT = 0x0050FF50, STARMAP_RING_DIM = 0x00A0A0A0;
constexpr int32_t STARMAP_STAR_FLIGHT = 500, STARMAP_SYSTEM_FLIGHT = 600;  // ticks
constexpr int32_t STARMAP_CANDIDATES = 10;                                 // bodies select/go cycles through
constexpr float STARMAP_PICK_RANGE = 1000.0f;                              // pixels (Manhattan)
constexpr int32_t STARMAP_PICTURES = 6;
// The map's constants: K_C the drag centre offset, which also turns and scales a star
// flight's offset and scales the height drag; K_A the azimuth drag; K_D the decay of the
// drag velocities per second once the button is up; K_H the height limit as a part of the
// distance; K_Y the height limit of a star flight's offset; K_P and K_O the viewing
// distances of planets and of other bodies in orbit radii; K_V the least viewing distance
// (below it 1e10 is used); K_M and K_G the least height of a body flight's offset (the
// distance over K_M) and the factor that raises it; K_S and K_T the system view's distance
// and height in outer orbits; K_Z the zoom step; K_L the pick bonus of jump points; K_X,
// K_R and K_R2 the scales and offset of the text-mesh exports.
constexpr float STARMAP_K_C = 0.5f, STARMAP_K_A = 360.0f, STARMAP_K_D1 = 2.0f, STARMAP_K_D2 = 2.0f;
constexpr float STARMAP_K_H = 0.95f, STARMAP_K_Y = 0.5f, STARMAP_K_P = 3.0f, STARMAP_K_O = 6.0f;
constexpr float STARMAP_K_V = 1.0e6f, STARMAP_K_M = 8.0f, STARMAP_K_G = 2.0f;
constexpr float STARMAP_K_S = 25.0f, STARMAP_K_T = 0.6f, STARMAP_K_Z = 1.5f, STARMAP_K_L = 2.0f;
constexpr float STARMAP_K_X = 1.0e-9f, STARMAP_K_R = 1.0e-12f, STARMAP_K_R2 = 100.0f;
// The drawing's constants: K_F the focal divisor of the panel's width; K_I the ring
// intensity that counts as full; K_DR the depth-range factor of the ring shading; K_COL
// the offset of a star's colour value; K_LAB the x offset of star labels; K_CL the part
// of the outer orbit under which a crowded body shows the cluster icon; K_SX and K_SY the
// label separations from the parent.
constexpr float STARMAP_K_F = 2.0f, STARMAP_K_I = 100.0f, STARMAP_K_DR = 1.2f, STARMAP_K_COL = 26.0f;
constexpr float STARMAP_K_LAB = 4.0f, STARMAP_K_CL = 400.0f, STARMAP_K_SX = 40.0f, STARMAP_K_SY = 12.0f;

// ---- State ---------------------------------------------------------------------------------------
extern uint8_t g_starmap_mode;  // StarmapMode
extern uint8_t g_starmap_was_open;
extern uint8_t g_starmap_galaxy_controls;  // the galaxy view's controls show
extern uint8_t g_starmap_system_controls;  // the system view's controls show
extern uint8_t g_starmap_refresh;          // a script asked for the links and colours again
extern uint8_t g_starmap_tables_ready;     // the camera and grid were set up this run
extern MapCamera g_map_camera;
extern uint32_t g_star_label_filter;  // star flags: labelled in the galaxy view, pickable, reached by letters
extern StarRecord* g_selected_star;
extern StarRecord* g_go_star;
// What the camera flew to last: a StarRecord in the galaxy modes, a SystemViewEntry in
// the system modes, null right after a system view is opened.
extern const void* g_map_focus;
extern SystemViewEntry* g_selected_entry;
extern const char* g_jump_target_star_name;
extern int16_t g_ring_count;  // 24 in the galaxy view, 48 + the entries with a system view
extern Vec3 g_map_offset;     // the point the last recentring made the map's origin
extern Picture* g_pic_jump_point;
extern Picture* g_pic_jump_target;
extern Picture* g_pic_cluster;
extern StarMarker g_marker_current, g_marker_selected, g_marker_go;
extern int32_t g_drag_speed;
extern float g_map_near;  // the near plane of the map's lines
extern const char* const k_starmap_picture_names[STARMAP_PICTURES];

// ---- Set-up --------------------------------------------------------------------------------------
// The six pictures, loaded again at every space set-up (the markers' run-length forms too).
void starmap_load_pictures();
// The camera, selections, mode and galaxy grid: once per run, after the route links.
void starmap_tables_init();
void starmap_recentre(float x, float y, float z);
void starmap_restore_origin();
// The map's entries of the world's table (its calls at the space set-up and at a change
// of system).
void starmap_register_hooks();

// ---- Panel and bindings --------------------------------------------------------------------------
// The name of the star map's screen of its own (the map shows on the full view; nothing in
// the game makes that screen).
constexpr const char* k_starmap_screen_name = "flight_starmap";
void starmap_bind();
void starmap_panel_toggle(Widget* widget);
void starmap_panel_close();
// The star map key and the cockpit's map lamp: from the cockpit the full view comes first.
void starmap_key_toggle(Widget* widget);
void starmap_click(Widget* widget);
void starmap_drag(Widget* widget);
void starmap_open_system(Widget* widget);
void starmap_back(Widget* widget);
void starmap_zoom_away(Widget* widget);
void starmap_zoom_closer(Widget* widget);
void starmap_select_go(Widget* widget);
void starmap_jump(Widget* widget);
void starmap_toggle_label_10(Widget* widget);
void starmap_toggle_label_80(Widget* widget);
void starmap_toggle_label_08(Widget* widget);
void starmap_toggle_label_20(Widget* widget);
void starmap_toggle_orbit_01(Widget* widget);
void starmap_toggle_orbit_02(Widget* widget);
void starmap_toggle_orbit_04(Widget* widget);
void starmap_toggle_orbit_40(Widget* widget);
void starmap_key_letter(uint8_t scan);
char scancode_to_letter(uint8_t scan);  // 'a'..'z', '$' for any other key

// ---- Camera --------------------------------------------------------------------------------------
void starmap_fly_to_star(StarRecord* star, MapCamera* camera);
void starmap_fly_to_body(SystemViewEntry* entry, MapCamera* camera);
void starmap_camera_retarget(MapCamera* camera, Vec3 eye_goal, int32_t ticks);
void starmap_camera_step(MapCamera* camera);
void starmap_camera_basis(MapCamera* camera);
void starmap_camera_polar(MapCamera* camera);
// A change of star system: the map follows the star (always true: the map never holds a
// system change back).
bool starmap_goto_star(StarRecord* star);

// ---- Picking, colours, exports -------------------------------------------------------------------
StarRecord* starmap_pick_star(float x, float y);
SystemViewEntry* starmap_pick_body(float x, float y);
void starmap_orbit_colours();
// Text meshes of the rings first .. first + count - 1 (under the name the system view gives,
// a fixed pattern with its system number) and of the first n route links (routes.txt),
// written as loose files of the data folder's path rule. 255 when written.
uint8_t starmap_export_rings(int32_t first_ring, int32_t count, const char* name);
uint8_t route_links_export(int32_t count);

// ---- Drawing -------------------------------------------------------------------------------------
struct MapPoint {
  float x, y, depth;
};
void starmap_paint(Widget* widget);
void starmap_project_stars();
void starmap_draw_stars();
void starmap_draw_system();
void starmap_draw_routes(uint8_t intensity);
void starmap_draw_ring(const MapRing* ring, const MapCamera* camera, int16_t intensity);
void ring_build_circle(MapRing* ring, float cx, float cy, float cz, float radius, float angle, const Mat4* frame);
void starmap_build_grid_sphere(float cx, float cy, float cz, float radius, int16_t first_ring, uint32_t colour);
MapPoint starmap_project_point(float f, const Vec3* point, Vec3* view, const MapCamera* camera);
uint8_t starmap_clip_near(MapPoint* a, MapPoint* b, const Vec3* va, const Vec3* vb, float f);
uint8_t starmap_line3d(const MapPoint* a, const MapPoint* b, const Vec3* va, const Vec3* vb, float f, uint32_t colour,
                       float intensity);
void starmap_line_clip2d(Picture* picture, float x0, float y0, float x1, float y1, uint32_t colour,
                         const ColourMap64K* colour_map, const ClipRect* clip);
void starmap_outcode(float x, float y, uint8_t* code, const ClipRect* clip);
// Two drawings no screen uses: a line whose colour is scaled by the intensity first, and
// the blend table (each pair of palette entries at (i + 200, j + 10): the entry the colour
// map gives for their channels' maxima), for looking at the colour map.
void starmap_line_scaled(Picture* picture, int16_t x0, int16_t y0, int16_t x1, int16_t y1, uint32_t colour,
                         float intensity, const ClipRect* clip);
void pal_blend_table_test();
