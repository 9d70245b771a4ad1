// The star map's state and input: its set-up at the space set-up, the camera's flights
// and orbit, opening a system view and going back, picking stars and bodies with the
// mouse or by letter, zoom, the select button that chooses the jump target, the label
// toggles, the panel's opening and closing, the widget bindings and the text-mesh
// exports. The panel's painting is in starmap_draw.cpp.
#include "cockpit/starmap.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/app.h"
#include "app/dbg.h"
#include "app/input.h"
#include "cockpit/hud.h"
#include "cockpit/player.h"
#include "combat/contacts.h"
#include "gfx/random.h"
#include "res/file.h"
#include "res/res.h"
#include "script/hooks.h"
#include "ui/widget.h"
#include "world/hooks.h"
#include "world/jump_request.h"
#include "world/readouts.h"

uint8_t g_starmap_mode = STARMAP_GALAXY;
// Holds the value g_starmap_open had before the latest starmap_panel_toggle: 0 once the panel has
// opened, 255 once it has closed.
uint8_t g_starmap_was_open;
// This flag and the next gate the two sets of controls. Opening the panel lights the set that fits
// the mode, and closing it clears both.
uint8_t g_starmap_galaxy_controls;
uint8_t g_starmap_system_controls;
uint8_t g_starmap_refresh;
uint8_t g_starmap_tables_ready;
MapCamera g_map_camera;
// A star with at least one of these flag bits can be picked by mouse or by letter. Bodies have a
// filter of their own, g_label_filter.
uint32_t g_star_label_filter = STAR_SYSTEM_PRIMARY | STAR_KNOWN;
StarRecord* g_selected_star;
StarRecord* g_go_star;
// Untyped because it holds either kind of item: a click in the galaxy stores a StarRecord here, a
// click in a system view a SystemViewEntry.
const void* g_map_focus;
SystemViewEntry* g_selected_entry;
// Borrowed from the chosen star's display_name, not copied, so it stays good just as long as that
// name does.
const char* g_jump_target_star_name;
// STARMAP_GRID_RINGS in the galaxy; in a system view SYSTEM_RING_FIRST plus one ring for each body
// shown.
int16_t g_ring_count;
// What starmap_recentre took from the star positions; zero while the catalogue is in its own
// coordinates. starmap_restore_origin adds it back.
Vec3 g_map_offset;
Picture* g_pic_jump_point;
Picture* g_pic_jump_target;
Picture* g_pic_cluster;
StarMarker g_marker_current, g_marker_selected, g_marker_go;
int32_t g_drag_speed = 1;
float g_map_near = 1.0e6f;
// The order is fixed: starmap_load_pictures asks for these names by index.
const char* const k_starmap_picture_names[STARMAP_PICTURES] = {"starmap\\jump.iff",    "starmap\\target.iff",
                                                               "starmap\\current.iff", "starmap\\selected.iff",
                                                               "starmap\\cluster.iff", "starmap\\go.iff"};

namespace {

constexpr double DEGREES = 180.0 / 3.14159265358979323846;
constexpr uint32_t BODY_LABELS_AT_START = CBODY_STAR | CBODY_PLANET | CBODY_LAGRANGE;
constexpr size_t RLE_BYTES = 4096;  // room for a marker's run-length form
// The nearest and farthest orbit distance that zooming allows, one pair for each of the two
// resting modes.
constexpr float ZOOM_GALAXY[2] = {1.8e15f, 1.2e17f}, ZOOM_SYSTEM[2] = {4.0e8f, 4.0e14f};

// The drag: the cursor where it began (as parts of the panel less K_C), the azimuth and
// height then, the velocities and their smoothed values.
struct DragState {
  float x, y;
  float azimuth;
  double height;
  float azimuth_velocity;
  double height_velocity;
  float azimuth_smooth;
  double height_smooth;
};
DragState s_drag;
// One block each for the current, selected and go markers. The markers keep pointers into them, so
// the storage has to be static.
uint8_t s_rle[3][RLE_BYTES];
Widget* s_map_widget;  // the panel (its rectangle is the map's)

Vec3 eye(const MapCamera* c) { return Vec3{c->basis.m[12], c->basis.m[13], c->basis.m[14]}; }
void set_eye(MapCamera* c, Vec3 p) {
  c->basis.m[12] = p.x;
  c->basis.m[13] = p.y;
  c->basis.m[14] = p.z;
}
Vec3 centre(const MapCamera* c) { return Vec3{c->orbit.m[12], c->orbit.m[13], c->orbit.m[14]}; }
// The rotation goes back to identity as well, so after this call the orbit frame is parallel to
// the map's axes and only its centre differs.
void set_orbit_at(MapCamera* c, Vec3 p) {
  mat4_identity(&c->orbit);
  c->orbit.m[12] = p.x;
  c->orbit.m[13] = p.y;
  c->orbit.m[14] = p.z;
}
Vec3 sub(Vec3 a, Vec3 b) { return Vec3{a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 add(Vec3 a, Vec3 b) { return Vec3{a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 scale(Vec3 a, float s) { return Vec3{a.x * s, a.y * s, a.z * s}; }
Vec3 to_f32(const Vec3d& p) { return Vec3{float(p.x), float(p.y), float(p.z)}; }
bool finite3(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The azimuth of a frame offset, in degrees: on the positive z side the angle from x, on
// the other 360 less it; false (nothing written) when the offset has no horizontal part.
bool azimuth_of(Vec3 v, float* azimuth, double* rho) {
  const double r = std::sqrt(double(v.x) * v.x + double(v.z) * v.z);
  // Written as a negated test so that a NaN length fails too.
  if (!(r > 0.0) || !std::isfinite(r)) return false;
  // Rounding can push the quotient just past 1 or -1, where acos would give NaN, hence the clamp.
  // An offset of (0, y, -1) gives c = 0 and a = 90, and as z is not positive the azimuth is 270.
  double c = v.x / r;
  c = c > 1.0 ? 1.0 : c < -1.0 ? -1.0 : c;
  const double a = std::acos(c) * DEGREES;
  *azimuth = float(v.z > 0.0f ? a : 360.0 - a);
  *rho = r;
  return true;
}

// Before starmap_bind has found the map widget, or when the screen has none, the whole 640 by 480
// screen stands in for the panel.
void panel_rect(ClipRect* r) {
  int16_t x = 0, y = 0;
  if (s_map_widget) {
    ui_layout(s_map_widget, &x, &y);
    *r = s_map_widget->rect;
  } else {
    *r = ClipRect{0, 0, 639, 479};
  }
}

// The cursor as parts of the panel's width and height, less K_C.
void cursor_in_panel(float* nx, float* ny) {
  ClipRect r;
  panel_rect(&r);
  // The rectangle's edges are inclusive, so 0 to 639 makes a width of 640. A rectangle without
  // width or height gives 0 below instead of a division by zero.
  const float w = float(r.right - r.left + 1), h = float(r.bottom - r.top + 1);
  *nx = w > 0.0f ? float(g_mouse_x - r.left) / w - STARMAP_K_C : 0.0f;
  *ny = h > 0.0f ? float(g_mouse_y - r.top) / h - STARMAP_K_C : 0.0f;
}

// One common bit is enough; an empty filter matches nothing.
bool shares(uint32_t flags, uint32_t filter) { return (flags & filter) != 0; }

// The run-length form lies in the caller's block, which has to outlive the marker. A missing
// picture, or one that does not encode into RLE_BYTES, leaves rle null.
void load_marker(StarMarker* m, Picture* picture, uint8_t* block) {
  m->picture = picture;
  m->rle = picture && rle_encode(picture, block, RLE_BYTES, 0) > 0 ? block : nullptr;
}

// A failed load is logged and gives null, which the callers store as it is, so a missing picture
// does not stop the set-up.
Picture* load_picture(int32_t i) {
  ResourceEntry* e = res_load(k_starmap_picture_names[i], RES_IFF_PICTURE);
  Picture* p = e ? static_cast<Picture*>(e->data) : nullptr;
  if (!p) dbg_printf("star map: the picture %s could not be loaded; it is not drawn", k_starmap_picture_names[i]);
  return p;
}

}  // namespace

// ---- Set-up -------------------------------------------------------------------------------------

void starmap_load_pictures() {
  g_pic_jump_point = load_picture(0);
  g_pic_jump_target = load_picture(1);
  Picture* current = load_picture(2);
  Picture* selected = load_picture(3);
  g_pic_cluster = load_picture(4);
  Picture* go = load_picture(5);
  // Each load gives new pictures: their run-length forms name them, so they are made again.
  load_marker(&g_marker_current, current, s_rle[0]);
  load_marker(&g_marker_selected, selected, s_rle[1]);
  load_marker(&g_marker_go, go, s_rle[2]);
}

// Puts the map back to the galaxy view with nothing chosen for a jump. It writes the camera, both
// filters, the drag and the grid without looking at the old state.
void starmap_tables_init() {
  MapCamera& c = g_map_camera;
  c = MapCamera{};
  mat4_identity(&c.basis);
  mat4_identity(&c.orbit);
  mat4_rotate_x(-12.0f, &c.basis);
  // The eye shares the basis matrix with the rotation, so it is set after the identity and the
  // turn.
  set_eye(&c, Vec3{0.0f, 6.0e9f, -9.0e18f});
  c.distance = 4.0e12;
  g_selected_star = &g_star_catalogue[0];
  g_map_focus = g_selected_star;
  g_selected_entry = nullptr;
  g_go_star = nullptr;
  g_jump_target_star_name = nullptr;
  g_starmap_mode = STARMAP_GALAXY;
  g_map_offset = Vec3{0.0f, 0.0f, 0.0f};
  g_star_label_filter = STAR_SYSTEM_PRIMARY | STAR_KNOWN;
  g_label_filter = BODY_LABELS_AT_START;
  // Clears the velocities and their smoothed values, so that no earlier turn carries over into the
  // new map.
  s_drag = DragState{};
  starmap_build_grid_sphere(0.0f, 0.0f, 0.0f, STARMAP_GALAXY_RADIUS, 0, STARMAP_GALAXY_GRID_COLOUR);
  g_ring_count = STARMAP_GRID_RINGS;
  g_starmap_tables_ready = 255;
}

// Moves the origin of the map to p by shifting the stars, the eye, the orbit centre and both
// look-at points together, so what is seen does not change. Near the origin a float resolves far
// finer: at 1e17 neighbouring floats lie about 8.6e9 apart, coarse against orbits of 1e11.
void starmap_recentre(float x, float y, float z) {
  const Vec3 p{x, y, z};
  // The offset is replaced, not added to. A second recentring without starmap_restore_origin
  // between them would lose the first shift; starmap_open_system keeps to this by recentring in
  // galaxy mode alone.
  g_map_offset = p;
  for (int32_t i = 0; i < g_star_count; i++) g_star_catalogue[i].position = sub(g_star_catalogue[i].position, p);
  MapCamera& c = g_map_camera;
  set_eye(&c, sub(eye(&c), p));
  const Vec3 o = sub(centre(&c), p);
  c.orbit.m[12] = o.x, c.orbit.m[13] = o.y, c.orbit.m[14] = o.z;
  c.next_target = sub(c.next_target, p);
  c.target = sub(c.target, p);
  // The galaxy's own centre was at the old origin, which now lies at minus p.
  starmap_build_grid_sphere(-x, -y, -z, STARMAP_GALAXY_RADIUS, 0, STARMAP_GALAXY_GRID_COLOUR);
}

// Undoes starmap_recentre when the flight out of a system view lands.
void starmap_restore_origin() {
  const Vec3 p = g_map_offset;
  for (int32_t i = 0; i < g_star_count; i++) g_star_catalogue[i].position = add(g_star_catalogue[i].position, p);
  MapCamera& c = g_map_camera;
  set_eye(&c, add(eye(&c), p));
  const Vec3 o = add(centre(&c), p);
  c.orbit.m[12] = o.x, c.orbit.m[13] = o.y, c.orbit.m[14] = o.z;
  // c.target is left unshifted: starmap_camera_step copies next_target into it straight after this
  // call.
  c.next_target = add(c.next_target, p);
  g_map_offset = Vec3{0.0f, 0.0f, 0.0f};
  starmap_build_grid_sphere(0.0f, 0.0f, 0.0f, STARMAP_GALAXY_RADIUS, 0, STARMAP_GALAXY_GRID_COLOUR);
}

// ---- Camera -------------------------------------------------------------------------------------

void starmap_camera_polar(MapCamera* c) {
  // Reads the camera's azimuth, distance and height back from where its eye stands, measured in
  // the orbit frame. The orbit centre must therefore be set before the call.
  Vec3 v;
  const Vec3 d = sub(eye(c), centre(c));
  mat4_unrotate_dir(&v, &d, &c->orbit);
  // Any flight under way loses its remaining ticks, even when the return below leaves the angles
  // alone. Callers that start a flight call starmap_camera_retarget afterwards.
  c->ticks_left = 0;
  float azimuth;
  double rho;
  // An eye straight above (or on) the centre has no azimuth: the camera keeps its own.
  if (!azimuth_of(v, &azimuth, &rho)) return;
  c->azimuth = azimuth;
  c->distance = rho;
  c->height = v.y;
}

void starmap_camera_retarget(MapCamera* c, Vec3 goal, int32_t n) {
  // The steps are divided by n, so a zero or negative duration becomes one tick.
  if (n < 1) n = 1;
  Vec3 v;
  const Vec3 d = sub(goal, centre(c));
  mat4_unrotate_dir(&v, &d, &c->orbit);
  c->eye_goal = goal;
  c->ticks_left = n;
  float azimuth = c->azimuth;
  double rho = c->distance;
  azimuth_of(v, &azimuth, &rho);  // a goal on the axis keeps the azimuth and distance
  // The plain difference: a flight may turn the long way round.
  c->azimuth_step = (azimuth - c->azimuth) / float(n);
  c->distance_step = float((rho - c->distance) / n);
  c->height_step = float((v.y - c->height) / n);
  // The look-at point glides from the old target to the new one while the eye already swings round
  // the new centre.
  c->target_step = scale(sub(c->next_target, c->target), 1.0f / float(n));
}

// Centres the orbit on the star and flies to a point on the line from the eye through it, turned a
// little sideways. As d runs from the eye to the star and is added to the star's position, the
// goal lies on the far side.
void starmap_fly_to_star(StarRecord* s, MapCamera* c) {
  if (!s || !c) return;
  c->next_target = s->position;
  set_orbit_at(c, s->position);
  Vec3 d = sub(s->position, eye(c));
  d.x = d.x - d.z * STARMAP_K_C;
  d.z = d.z + d.x * STARMAP_K_C;
  float L = vec3_length(&d);
  // With the eye on the star there is no direction to keep, so a unit vector along -z takes its
  // place; the lower bound below then stretches it to 2e16.
  if (!(L > 0.0f) || !std::isfinite(L)) {
    d = Vec3{0.0f, 0.0f, -1.0f};
    L = 1.0f;
  }
  // Keeps the length between 2e16 and 3e17, so the view at the end does not depend on how far away
  // the flight began. A length of 1e18 is scaled by 0.3, one of 1e15 by 20.
  if (L < 2.0e16f) {
    d = scale(d, 2.0e16f / L);
    L = 2.0e16f;
  } else if (L > 3.0e17f) {
    d = scale(d, 3.0e17f / L);
    L = 3.0e17f;
  }
  // Limits the height to a share of the length, so that the flight does not end too steeply above
  // or below the star.
  if (std::fabs(d.y) > L * STARMAP_K_Y) d.y = d.y > 0.0f ? L * STARMAP_K_Y : -L * STARMAP_K_Y;
  const Vec3 goal = add(s->position, scale(d, STARMAP_K_C));
  // The order matters: the new centre is set above, the polar values are measured against it here,
  // and the steps are then taken from those values.
  starmap_camera_polar(c);
  starmap_camera_retarget(c, goal, STARMAP_STAR_FLIGHT);
  c->moving = 255;
}

// The counterpart of starmap_fly_to_star for a system view: the viewing distance comes from the
// size of the body's orbit, not from how far away the eye is.
void starmap_fly_to_body(SystemViewEntry* e, MapCamera* c) {
  if (!e || !e->body || !c) return;
  const CelestialBody* b = e->body;
  const Vec3 p = to_f32(e->view_position);
  c->next_target = p;
  float v = b->orbit_radius * ((b->flags & CBODY_PLANET) ? STARMAP_K_P : STARMAP_K_O);
  // The negated comparison also catches a NaN radius; such a body, or one with too small an orbit,
  // is viewed from about 1e10.
  if (!(v >= STARMAP_K_V)) v = 1.0e10f;
  set_orbit_at(c, p);
  Vec3 d = sub(p, eye(c));
  const float m = vec3_length(&d) / STARMAP_K_M;
  // The loop below raises the height by multiplying, which could never lift a zero, so a level
  // approach starts at the least height m.
  if (d.y == 0.0f) d.y = m;
  // A body at the eye itself gives no direction: the least height leads upward.
  for (int i = 0; i < 64 && std::fabs(d.y) < m; i++) d.y *= STARMAP_K_G;
  if (vec3_normalize(&d) == 0.0f || !finite3(d)) d = Vec3{0.0f, 1.0f, 0.0f};
  // Both values are taken from the unturned d, which is replaced on the next line.
  const float x = d.x - d.z * STARMAP_K_C, z = d.z + d.x * STARMAP_K_C;
  d = scale(Vec3{x, d.y, z}, v);
  starmap_camera_polar(c);
  starmap_camera_retarget(c, add(p, d), STARMAP_STAR_FLIGHT);
  c->moving = 255;
}

// Moves the camera by one frame: it finishes a flight whose ticks have run out, then advances a
// flight or applies the mouse drag, and last places the eye from azimuth, distance and height. It
// sets the position alone; starmap_camera_basis turns the view.
void starmap_camera_step(MapCamera* c) {
  float dt = float(g_frame_ticks);
  if (c->ticks_left < 1) {
    c->ticks_left = 0;
    // A flight begun during the landing below, on to the jump's target body, takes no step until
    // the next frame.
    dt = 0.0f;
    if (c->moving) {
      bool into_system = false;
      // The in-between modes end here and nowhere else in the flight code: INTO becomes SYSTEM and
      // OUT becomes GALAXY once the camera has arrived.
      if (g_starmap_mode == STARMAP_INTO) {
        g_starmap_mode = STARMAP_SYSTEM;
        into_system = true;
      } else if (g_starmap_mode == STARMAP_OUT) {
        g_starmap_mode = STARMAP_GALAXY;
        g_ring_count = STARMAP_GRID_RINGS;
        // Has to come before the orbit is centred below, because it also moves next_target back
        // into galaxy coordinates.
        starmap_restore_origin();
      }
      c->moving = 0;
      set_orbit_at(c, c->next_target);
      c->target = c->next_target;
      // The orbit centre has just been set anew, so the polar values are read again from the eye
      // for the zoom and the drag to work on.
      starmap_camera_polar(c);
      // Opened on the pending jump's system: the camera goes on to its target body.
      if (into_system && g_jump_target_system == g_system_view_number && g_jump_target_body != 0) {
        for (int32_t j = 0; j < g_system_view_count; j++) {
          SystemViewEntry& e = g_system_view[j];
          if (!e.body || e.body->number != g_jump_target_body) continue;
          g_map_focus = &e;
          starmap_fly_to_body(&e, c);
          break;
        }
      }
    }
  }
  if (c->moving) {
    const int32_t n = int32_t(dt);
    // The last step is cut to the ticks that are left, so the camera does not overshoot. With 3
    // ticks left and a frame of 5, dt becomes 3 and the landing follows on the next call.
    if (c->ticks_left < n) {
      dt = float(c->ticks_left);
      c->ticks_left = 0;
    } else {
      c->ticks_left -= n;
    }
    c->distance += double(c->distance_step) * dt;
    c->azimuth += c->azimuth_step * dt;
    c->height += double(c->height_step) * dt;
    c->target = add(c->target, scale(c->target_step, dt));
  } else {
    DragState& s = s_drag;
    if (g_key_table[INPUT_KEY_MOUSE_RIGHT]) {
      float nx, ny;
      cursor_in_panel(&nx, &ny);
      // The goal is measured from the drag's start, not from the last frame: the angle at the
      // press plus the cursor's way since then. The gap to that goal serves as the velocity, so
      // the camera eases towards it.
      const float azimuth_goal = s.azimuth + float(g_drag_speed) * STARMAP_K_A * (nx - s.x);
      const double height_goal = s.height + double(g_drag_speed) * c->distance * STARMAP_K_C * (ny - s.y);
      s.azimuth_velocity = azimuth_goal - c->azimuth;
      s.height_velocity = height_goal - c->height;
    } else {
      // Let go, the turn runs down; a long frame stops it rather than speeding it up.
      float k = g_frame_seconds * STARMAP_K_D1 * STARMAP_K_D2;
      if (!(k < 1.0f)) k = 1.0f;
      s.azimuth_velocity *= k;
      s.height_velocity *= k;
    }
    // Each frame keeps 0.6 of the old value and takes 0.4 of the new, which softens starts and
    // stops. For a steady velocity of 10 the smoothed value goes 4, 6.4, 7.84.
    s.azimuth_smooth = 0.6f * s.azimuth_smooth + 0.4f * s.azimuth_velocity;
    s.height_smooth = 0.6 * s.height_smooth + 0.4 * s.height_velocity;
    c->azimuth += s.azimuth_smooth * g_frame_seconds;
    c->height += s.height_smooth * g_frame_seconds;
  }
  // Holds for flights, zooms and drags alike. The square root below is taken of distance squared
  // less height squared, so the height has to stay bounded by the distance.
  const double limit = c->distance * STARMAP_K_H;
  if (c->height >= limit) c->height = limit;
  if (c->height <= -limit) c->height = -limit;
  // A zero distance has no orbit: the eye stays where it was.
  if (!(c->distance > 0.0) || !std::isfinite(c->distance) || !std::isfinite(c->height)) return;
  // r is the share of the distance that stays horizontal. With distance 5 and height 3 it is 0.8,
  // so the eye stands 4 out and 3 up, and 4, 3, 5 is a right triangle. Azimuth 0 then lies on x
  // and 90 on z, as in azimuth_of.
  const double r = std::sqrt(c->distance * c->distance - c->height * c->height) / c->distance;
  const double a = double(c->azimuth) / DEGREES;
  const Vec3 local{float(std::cos(a) * c->distance * r), float(c->height), float(std::sin(a) * c->distance * r)};
  Vec3 w;
  mat4_rotate_dir(&w, &local, &c->orbit);
  // A position that is not finite is dropped, so the eye keeps its last good place.
  if (finite3(w)) set_eye(c, add(centre(c), w));
}

// Rebuilds the three axes from the eye and the look-at point, so it belongs after the camera step.
// Elements 12 to 14, the eye itself, are left alone, and an early return leaves the whole matrix
// as it was.
void starmap_camera_basis(MapCamera* c) {
  Vec3 forward = sub(c->target, eye(c));
  if (vec3_normalize(&forward) == 0.0f || !finite3(forward)) return;  // the eye on its target: the old basis
  const Vec3 up_hint{0.0f, 1.0f, 0.0f};
  Vec3 right, up;
  vec3_cross(&up_hint, &forward, &right);
  if (vec3_normalize(&right) == 0.0f) return;  // straight up or down: the old basis
  // The cross product of forward and right completes a right-angled set, so up tilts with the view
  // while right stays level.
  vec3_cross(&forward, &right, &up);
  vec3_normalize(&up);
  Mat4& m = c->basis;
  m.m[0] = right.x, m.m[1] = right.y, m.m[2] = right.z;
  m.m[4] = up.x, m.m[5] = up.y, m.m[6] = up.z;
  m.m[8] = forward.x, m.m[9] = forward.y, m.m[10] = forward.z;
}

// Makes another star the current and the selected one, and takes the map along. A null star, or
// the star already selected, changes nothing and still reports success.
bool starmap_goto_star(StarRecord* star) {
  if (!star || star == g_selected_star) return true;
  g_selected_star = g_current_star = star;
  // Set in every mode. On the way out of a system no new flight begins, but the landing in
  // starmap_camera_step centres on next_target and so on the new star.
  g_map_camera.next_target = star->position;
  if (g_starmap_mode != STARMAP_GALAXY) {
    // The map goes back to the galaxy; its controls show only while it is open (closed,
    // they would stand over the flight view).
    g_starmap_galaxy_controls = g_starmap_open ? 255 : 0;
    g_starmap_system_controls = 0;
  }
  switch (g_starmap_mode) {
    case STARMAP_GALAXY: starmap_fly_to_star(star, &g_map_camera); break;
    case STARMAP_SYSTEM:
      starmap_fly_to_star(star, &g_map_camera);
      // Set after the flight has begun; when it lands, this mode makes starmap_camera_step restore
      // the galaxy's coordinates.
      g_starmap_mode = STARMAP_OUT;
      break;
    default: break;
  }
  // A flight of the map's camera never holds the change back: the map shows its old
  // system until the flight ends, the world goes on.
  return true;
}

// ---- Picking ------------------------------------------------------------------------------------

namespace {
// The item of least distance below the pick range (the lower index on a tie); a distance
// that is not below it (none for an item the filter leaves out) is never taken.
template <typename T, typename Distance>
T* nearest(T* items, int32_t n, Distance distance) {
  T* best = nullptr;
  float least = STARMAP_PICK_RANGE;
  for (int32_t i = 0; i < n; i++) {
    const float d = distance(items[i]);
    if (d < least) {
      least = d;
      best = &items[i];
    }
  }
  return best;
}
constexpr float NOT_PICKED = 1.0e30f;
}  // namespace

// Distance is the sum of the horizontal and vertical offsets, not the straight line: a star 3 to
// the right and 4 below counts as 7 away.
StarRecord* starmap_pick_star(float x, float y) {
  return nearest(g_star_catalogue, g_star_count, [x, y](const StarRecord& s) {
    return shares(s.flags, g_star_label_filter) ? std::fabs(s.screen.x - x) + std::fabs(s.screen.y - y) : NOT_PICKED;
  });
}

SystemViewEntry* starmap_pick_body(float x, float y) {
  return nearest(g_system_view, g_system_view_count, [x, y](const SystemViewEntry& e) {
    if (!e.body || !shares(e.body->flags, g_label_filter)) return NOT_PICKED;
    const float d = std::fabs(e.screen.x - x) + std::fabs(e.screen.y - y);
    // Dividing by STARMAP_K_L gives a Lagrange point its own reach, K_L times the usual pick
    // range, and weighs it differently against a body beside it.
    return (e.body->flags & CBODY_LAGRANGE) ? d / STARMAP_K_L : d;
  });
}

// ---- Widget callbacks ---------------------------------------------------------------------------

void starmap_drag(Widget*) {
  // Fixes the reference for a drag: the cursor and the camera's azimuth and height at the press.
  // The smoothed values are kept, so a turn still running fades out instead of stopping dead.
  cursor_in_panel(&s_drag.x, &s_drag.y);
  s_drag.azimuth = g_map_camera.azimuth;
  s_drag.height = g_map_camera.height;
  s_drag.azimuth_velocity = 0.0f;
  s_drag.height_velocity = 0.0;
}

// Selects what lies under the cursor and flies there. A click on empty space keeps the selection,
// and clicks during a flight into or out of a system pick nothing.
void starmap_click(Widget*) {
  ClipRect r;
  panel_rect(&r);
  const float x = float(g_mouse_x), y = float(g_mouse_y);
  // Clears the drag's velocities before a flight. They rest while the camera flies, and a turn
  // still running down would otherwise go on after the landing.
  starmap_drag(nullptr);
  if (g_starmap_mode == STARMAP_GALAXY) {
    if (StarRecord* s = starmap_pick_star(x, y)) {
      g_selected_star = s;
      g_map_focus = s;
      g_map_camera.next_target = s->position;
      starmap_fly_to_star(s, &g_map_camera);
    }
  } else if (g_starmap_mode == STARMAP_SYSTEM) {
    if (SystemViewEntry* e = starmap_pick_body(x, y)) {
      g_selected_entry = e;
      g_map_focus = e;
      g_map_camera.next_target = to_f32(e->view_position);
      starmap_fly_to_body(e, &g_map_camera);
    }
  }
}

// Starts the flight from the galaxy into a star's system: the map is recentred on the star, the
// bodies and rings are built, and the camera is sent off. The mode stays STARMAP_INTO until
// starmap_camera_step lands it.
void starmap_open_system(Widget*) {
  g_starmap_system_controls = 255;
  g_starmap_galaxy_controls = 0;
  if (g_starmap_mode != STARMAP_GALAXY) return;
  StarRecord* s = static_cast<StarRecord*>(const_cast<void*>(g_map_focus));
  // A star of no system has no view to open (its bodies would be another system's).
  if (!s || s->system == 0) {
    g_starmap_system_controls = 0;
    g_starmap_galaxy_controls = 255;
    return;
  }
  MapCamera& c = g_map_camera;
  g_starmap_mode = STARMAP_INTO;
  // The coordinates are passed by value, so shifting the catalogue does not disturb the call.
  // Afterwards s->position is the origin, and the grid, orbit and goal below are all laid out
  // round it.
  starmap_recentre(s->position.x, s->position.y, s->position.z);
  starmap_build_system(s->system, SYSTEM_RING_FIRST);
  g_ring_count = int16_t(SYSTEM_RING_FIRST + g_system_view_count);
  starmap_build_grid_sphere(s->position.x, s->position.y, s->position.z, STARMAP_SYSTEM_RADIUS, STARMAP_SYSTEM_GRID,
                            STARMAP_SYSTEM_GRID_COLOUR);
  g_map_focus = nullptr;
  c.moving = 255;
  set_orbit_at(&c, s->position);
  c.next_target = s->position;
  Vec3 d = sub(s->position, eye(&c));
  if (vec3_normalize(&d) == 0.0f || !finite3(d)) d = Vec3{1.0f, 0.0f, 0.0f};
  // The first entry's outer orbit stands for the size of the system and sets how far off the view
  // ends.
  float a = g_system_view_count > 0 && g_system_view[0].body ? g_system_view[0].body->outer_orbit : 0.0f;
  if (!(a > 0.0f)) a = 1.0e11f;  // a star with nothing round it: a view of its near space
  a *= STARMAP_K_S;
  // The goal lies beyond the star as seen from the eye, raised by a fixed share of a whatever the
  // old height was.
  const Vec3 goal = add(s->position, Vec3{d.x * a, a * STARMAP_K_T, d.z * a});
  starmap_camera_polar(&c);
  starmap_camera_retarget(&c, goal, STARMAP_SYSTEM_FLIGHT);
}

// The flight out is worked out in the recentred coordinates; the catalogue moves back when it
// lands, not here.
void starmap_back(Widget*) {
  g_starmap_galaxy_controls = 255;
  g_starmap_system_controls = 0;
  if (g_starmap_mode != STARMAP_SYSTEM) return;
  g_map_focus = g_selected_star;
  starmap_fly_to_star(g_selected_star, &g_map_camera);
  g_starmap_mode = STARMAP_OUT;
}

namespace {
void zoom(bool away) {
  MapCamera& c = g_map_camera;
  // A flight's steps were worked out from the old distance, so zooming waits until it has ended.
  // The in-between modes have no bounds and are refused as well.
  if (c.moving) return;
  const float* bounds = g_starmap_mode == STARMAP_GALAXY   ? ZOOM_GALAXY
                        : g_starmap_mode == STARMAP_SYSTEM ? ZOOM_SYSTEM
                                                           : nullptr;
  if (!bounds) return;
  if (away && c.distance < bounds[1]) {
    // Height is scaled along with distance, so the angle of view stays: 8 away and 4 up keeps its
    // ratio of 0.5 at any zoom.
    c.distance *= STARMAP_K_Z;
    c.height *= STARMAP_K_Z;
    if (c.distance > bounds[1]) c.distance = bounds[1];
  } else if (!away && c.distance > bounds[0]) {
    c.distance /= STARMAP_K_Z;
    c.height /= STARMAP_K_Z;
    if (c.distance < bounds[0]) c.distance = bounds[0];
  }
}
}  // namespace

void starmap_zoom_away(Widget*) { zoom(true); }
void starmap_zoom_closer(Widget*) { zoom(false); }

// In a system view this takes the selected body as the jump target if it is a Lagrange point. In
// the other modes each press moves on through the selected star's possible targets.
void starmap_select_go(Widget*) {
  if (g_starmap_mode == STARMAP_SYSTEM) {
    // The go star is marked even when the selected body cannot be a target and the return below
    // leaves the jump as it was.
    g_go_star = g_selected_star;
    const CelestialBody* b = g_selected_entry ? g_selected_entry->body : nullptr;
    if (!b || !(b->flags & CBODY_LAGRANGE)) return;
    g_jump_target_body = b->number;
    // Bodies are numbered in blocks, one for each system, and systems count from 1. Were the block
    // 100 long, body 205 would give 205 / 100 + 1 = 3. The base further down is the reverse:
    // system 3 starts at 200.
    g_jump_target_system = int16_t(b->number / CBODY_PER_SYSTEM + 1);
    g_jump_target_star_name = g_selected_star ? g_selected_star->display_name : nullptr;
    return;
  }
  StarRecord* s = g_selected_star;
  if (!s) return;
  g_go_star = s;
  if (s->system == 0) return;  // no system, no bodies
  const int32_t base = (int32_t(s->system) - 1) * CBODY_PER_SYSTEM;
  // A known star offers its known bodies, any other star its Lagrange points.
  const uint32_t wanted = (s->flags & STAR_KNOWN) ? CBODY_KNOWN : CBODY_LAGRANGE;
  const CelestialBody* list[STARMAP_CANDIDATES];
  int32_t n = 0, at = 0;
  // The list holds its first ten: more bodies than that are not cycled through.
  for (int32_t i = 0; i < g_body_count && n < STARMAP_CANDIDATES; i++) {
    const CelestialBody& b = g_bodies[i];
    if (b.number <= base || b.number >= base + CBODY_PER_SYSTEM || !(b.flags & wanted)) continue;
    if (b.number == g_jump_target_body) at = n;
    list[n++] = &b;
  }
  if (n == 0) return;
  // Steps to the entry after the present target and wraps round: with three entries and the target
  // at index 2, index 0 comes next. A single entry is chosen again.
  g_jump_target_body = list[(at + 1) % n]->number;
  g_jump_target_system = int16_t(s->system);
  g_jump_target_star_name = s->display_name;
}

void starmap_jump(Widget*) { jump_execute(); }

namespace {
// Flips one filter bit and brings the check box in line with it. Without a widget the filter still
// changes; orbits is set for the body filter, whose bits also decide the ring colours.
void toggle(Widget* w, uint32_t* filter, uint32_t bit, bool orbits) {
  *filter ^= bit;
  if (w) {
    w->state = uint8_t((*filter & bit) ? 255 : 0);
    ui_repaint(w);
  }
  if (orbits) starmap_orbit_colours();
}
}  // namespace

void starmap_toggle_label_10(Widget* w) { toggle(w, &g_star_label_filter, STAR_SYSTEM_PRIMARY, false); }
void starmap_toggle_label_80(Widget* w) { toggle(w, &g_star_label_filter, STAR_KNOWN, false); }
void starmap_toggle_label_08(Widget* w) { toggle(w, &g_star_label_filter, STAR_NEAR, false); }
void starmap_toggle_label_20(Widget* w) { toggle(w, &g_star_label_filter, 0x20, false); }
void starmap_toggle_orbit_01(Widget* w) { toggle(w, &g_label_filter, CBODY_STAR, true); }
void starmap_toggle_orbit_02(Widget* w) { toggle(w, &g_label_filter, CBODY_PLANET, true); }
void starmap_toggle_orbit_04(Widget* w) { toggle(w, &g_label_filter, CBODY_MOON, true); }
void starmap_toggle_orbit_40(Widget* w) { toggle(w, &g_label_filter, CBODY_LAGRANGE, true); }

// Ring SYSTEM_RING_FIRST + j belongs to entry j of the system view. Filtered-out orbits are
// dimmed, not removed, and entries beyond MAP_RINGS have no ring to colour.
void starmap_orbit_colours() {
  for (int32_t j = 0; j < g_system_view_count && SYSTEM_RING_FIRST + j < MAP_RINGS; j++) {
    const CelestialBody* b = g_system_view[j].body;
    g_map_rings[SYSTEM_RING_FIRST + j].colour =
        b && shares(b->flags, g_label_filter) ? STARMAP_RING_LIT : STARMAP_RING_DIM;
  }
}

// ---- Letter keys --------------------------------------------------------------------------------

char scancode_to_letter(uint8_t scan) {
  static const uint8_t codes[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  for (int i = 0; i < 26; i++)
    if (codes[i] == scan) return char('a' + i);
  // Stands for a key that is no letter; starmap_key_letter ignores it.
  return '$';
}

namespace {
// letter is expected in lower case; the second comparison is with its capital, as 'c' - 'a' + 'A'
// gives 'C'. A null or empty name does not match.
bool begins_with(const char* name, char letter) {
  if (!name || !name[0]) return false;
  const char c = name[0];
  return c == letter || c == letter - 'a' + 'A';
}
}  // namespace

// Searches onward from the selected item and wraps round, so pressing the same letter again goes
// through the names that begin with it. With five stars and index 3 selected it looks at 4, 0, 1,
// 2. Stars must pass the label filter, bodies need not, and without a match nothing changes.
void starmap_key_letter(uint8_t scan) {
  const char letter = scancode_to_letter(scan);
  if (letter == '$') return;
  if (g_starmap_mode == STARMAP_GALAXY && g_selected_star && g_star_count > 0) {
    const int32_t from = int32_t(g_selected_star - g_star_catalogue);
    for (int32_t k = 1; k < g_star_count; k++) {
      StarRecord& s = g_star_catalogue[(from + k) % g_star_count];
      if (!shares(s.flags, g_star_label_filter) || !begins_with(s.display_name, letter)) continue;
      g_selected_star = &s;
      g_map_focus = &s;
      g_map_camera.next_target = s.position;
      starmap_fly_to_star(&s, &g_map_camera);
      return;
    }
  } else if (g_starmap_mode == STARMAP_SYSTEM && g_selected_entry && g_system_view_count > 0) {
    const int32_t from = int32_t(g_selected_entry - g_system_view);
    for (int32_t k = 1; k < g_system_view_count; k++) {
      SystemViewEntry& e = g_system_view[(from + k) % g_system_view_count];
      if (!e.body || !begins_with(e.body->name, letter)) continue;
      g_selected_entry = &e;
      g_map_focus = &e;
      g_map_camera.next_target = to_f32(e.view_position);
      starmap_fly_to_body(&e, &g_map_camera);
      return;
    }
  }
}

// ---- The panel ----------------------------------------------------------------------------------

namespace {
// Declared ahead because the panel's opening needs it. The unnamed namespaces of one source file
// are one and the same, so this is the function defined further down.
void check_boxes_update();
}  // namespace

// Opens or closes the panel. Opening also stops a running presentation and closes the log,
// tactical and objectives panels, each through its own toggle and so only if it is open.
void starmap_panel_toggle(Widget*) {
  if (!g_space_ready) space_init();
  g_starmap_was_open = g_starmap_open;
  if (g_starmap_open) {
    g_starmap_open = g_starmap_galaxy_controls = g_starmap_system_controls = 0;
  } else {
    g_starmap_open = 255;
    if (g_msgbox_open && g_cockpit_hooks.stop_presentation) g_cockpit_hooks.stop_presentation();
    if (g_log_panel_open) flight_cockpit_toggle_log(nullptr);
    if (g_tactical_panel_open) flight_cockpit_toggle_tactical(nullptr);
    if (g_objectives_panel_open) flight_cockpit_toggle_objectives(nullptr);
    // The mode outlasts a closed panel, so the controls are chosen again at each opening. A flight
    // out of a system already counts as the galaxy.
    const bool system = g_starmap_mode == STARMAP_INTO || g_starmap_mode == STARMAP_SYSTEM;
    g_starmap_system_controls = system ? 255 : 0;
    g_starmap_galaxy_controls = system ? 0 : 255;
    check_boxes_update();
  }
  ui_invalidate_all();
}

// Can be called whether or not the panel is open; a closed one stays closed.
void starmap_panel_close() {
  if (g_starmap_open) starmap_panel_toggle(nullptr);
}

void starmap_key_toggle(Widget* w) {
  // The map lies over the full view: from the cockpit screen that view comes first (the
  // change of screen closes the map, so the map opens after it).
  if (!g_starmap_open && g_flight_screen_state == FLIGHT_STATE_COCKPIT) flight_show_full_view(w);
  starmap_panel_toggle(w);
}

namespace {

// The panel's widget: a right-button press on it starts a drag.
uint8_t map_tick(Widget* w) {
  // The press counts on its first frame alone. Were starmap_drag called on each held frame, the
  // start would follow the cursor and the offset in starmap_camera_step would stay zero.
  if (g_starmap_open && g_key_table[INPUT_KEY_MOUSE_RIGHT] && !g_key_table_prev[INPUT_KEY_MOUSE_RIGHT] &&
      g_mouse_x >= w->rect.left && g_mouse_x <= w->rect.right && g_mouse_y >= w->rect.top &&
      g_mouse_y <= w->rect.bottom)
    w->flags |= WIDGET_SPECIAL_PENDING;
  return ui_widget_default_tick(w);
}

// The widget keeps the pointer, not the value, so condition has to be a variable that lives as
// long as the widget. A name the screen lacks gives null, which the callers allow for.
Widget* gated(const char* name, const uint8_t* condition) {
  Widget* w = ui_widget_named(name);
  if (w) {
    w->flags |= WIDGET_GATED;
    w->gate = condition;
  }
  return w;
}

Widget* button(const char* name, UiHandlerFn fn, const uint8_t* condition) {
  Widget* w = gated(name, condition);
  if (w) {
    w->on_select = fn;
    w->paint = ui_paint_text_button;
  }
  return w;
}

// The label check boxes with the filter bit each shows. The filters get their first
// values with the galaxy (after the binding), so the boxes are set again at each opening.
struct CheckBox {
  Widget* widget;
  const uint32_t* filter;
  uint32_t bit;
};
// Six entries match the six check_box calls in starmap_bind. A further box would be bound but left
// out of check_boxes_update.
CheckBox s_boxes[6];
int32_t s_box_count;

void check_box(const char* name, const char* caption, UiHandlerFn fn, const uint32_t* filter, uint32_t bit,
               const uint8_t* condition) {
  if (Widget* w = gated(name, condition)) {
    w->on_select = fn;
    w->paint = ui_paint_checkbox;
    w->state = uint8_t((*filter & bit) ? 255 : 0);
    if (s_box_count < 6) s_boxes[s_box_count++] = CheckBox{w, filter, bit};
  }
  // The caption is a separate widget and gets the same gate, so box and text appear and vanish
  // together.
  gated(caption, condition);
}

void check_boxes_update() {
  for (int32_t i = 0; i < s_box_count; i++)
    s_boxes[i].widget->state = uint8_t((*s_boxes[i].filter & s_boxes[i].bit) ? 255 : 0);
}

}  // namespace

// Looks the widgets up by name and ties them to this file's handlers and flags.
void starmap_bind() {
  // Binding again starts the list afresh; otherwise the old entries would stay and leave no room
  // for the new widgets.
  s_box_count = 0;
  gated("sm_shade", &g_starmap_was_open);
  gated("sm_frame", &g_starmap_open);
  s_map_widget = gated("sm_map", &g_starmap_open);
  if (Widget* w = s_map_widget) {
    w->paint = starmap_paint;
    w->on_select = starmap_click;
    w->on_special = starmap_drag;
    w->tick = map_tick;
  }
  button("sm_open", starmap_open_system, &g_starmap_galaxy_controls);
  button("sm_back", starmap_back, &g_starmap_system_controls);
  button("sm_closer", starmap_zoom_closer, &g_starmap_open);
  button("sm_away", starmap_zoom_away, &g_starmap_open);
  button("sm_select", starmap_select_go, &g_starmap_open);
  button("sm_jump", starmap_jump, &g_starmap_open);
  button("sm_close", starmap_panel_toggle, &g_starmap_open);
  check_box("sm_systems", "sm_systems_text", starmap_toggle_label_10, &g_star_label_filter, STAR_SYSTEM_PRIMARY,
            &g_starmap_galaxy_controls);
  check_box("sm_known", "sm_known_text", starmap_toggle_label_80, &g_star_label_filter, STAR_KNOWN,
            &g_starmap_galaxy_controls);
  check_box("sm_near", "sm_near_text", starmap_toggle_label_08, &g_star_label_filter, STAR_NEAR,
            &g_starmap_galaxy_controls);
  check_box("sm_stars", "sm_stars_text", starmap_toggle_orbit_01, &g_label_filter, CBODY_STAR,
            &g_starmap_system_controls);
  check_box("sm_moons", "sm_moons_text", starmap_toggle_orbit_04, &g_label_filter, CBODY_MOON,
            &g_starmap_system_controls);
  check_box("sm_planets", "sm_planets_text", starmap_toggle_orbit_02, &g_label_filter, CBODY_PLANET,
            &g_starmap_system_controls);
}

// ---- Text-mesh exports --------------------------------------------------------------------------

namespace {
bool write_text(const char* name, const std::string& text) {
  char host[FILE_HOST_PATH_MAX];
  return file_host_path(name, host, sizeof host) && file_write_replace(host, text.data(), text.size());
}
void line(std::string* text, const char* format, ...) __attribute__((format(printf, 2, 3)));
void line(std::string* text, const char* format, ...) {
  // vsnprintf cuts a longer line off at 159 characters instead of writing past the buffer.
  char buffer[160];
  va_list args;
  va_start(args, format);
  vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  *text += buffer;
}
}  // namespace

// Writes the rings as a text mesh: numbered vertices, a line of dashes, then numbered triangles.
// An empty or out-of-range span gives 0 before anything is written, and a null name gives 0 at the
// end.
uint8_t starmap_export_rings(int32_t first, int32_t n, const char* name) {
  if (first < 0 || n <= 0 || first + n > MAP_RINGS) return 0;
  std::string text;
  // Each ring is a fan of 30 triangles round its first point: one, then 28 for k from 2 to 29,
  // then one more. The fan uses points 0 to 31.
  line(&text, "vertices %d faces %d\n", int(MAP_RING_POINTS * n), int(30 * n));
  int32_t v = 0;
  for (int32_t r = first; r < first + n; r++)
    for (const Vec3& p : g_map_rings[r].points)
      line(&text, "%d %.6g %.6g %.6g\n", int(v++), double(p.x * STARMAP_K_X), double(p.y * STARMAP_K_X),
           double(p.z * STARMAP_K_X));
  text += "--\n";
  int32_t f = 0;
  for (int32_t r = 0; r < n; r++) {
    // Counted from 0, not from first, because the vertices in the file are numbered from 0
    // whichever ring comes first.
    const int32_t a = r * MAP_RING_POINTS;
    line(&text, "%d %d %d %d\n", int(f++), int(a), int(a + 1), int(a + 2));
    for (int32_t k = 2; k <= 29; k++) line(&text, "%d %d %d %d\n", int(f++), int(a), int(a + k), int(a + k + 1));
    line(&text, "%d %d %d %d\n", int(f++), int(a), int(a + 30), int(a + 31));
  }
  return name && write_text(name, text) ? 255 : 0;
}

// Writes the first n route links as a mesh. A larger n is cut to the number of links there are,
// and with none left no file is written.
uint8_t route_links_export(int32_t n) {
  if (n > g_route_link_count) n = g_route_link_count;
  if (n <= 0) return 0;
  std::string text;
  line(&text, "vertices %d faces %d\n", int(3 * n), int(n));
  for (int32_t i = 0; i < n; i++) {
    const Vec3 a = scale(g_route_links[i].a->position, STARMAP_K_R),
               b = scale(g_route_links[i].b->position, STARMAP_K_R);
    line(&text, "%d %.6g %.6g %.6g\n", int(3 * i), double(a.x), double(a.y), double(a.z));
    // A second corner just beside the first turns the link into a thin triangle, since a mesh face
    // needs three corners.
    line(&text, "%d %.6g %.6g %.6g\n", int(3 * i + 1), double(a.x + STARMAP_K_R2), double(a.y + STARMAP_K_R2),
         double(a.z + STARMAP_K_R2));
    line(&text, "%d %.6g %.6g %.6g\n", int(3 * i + 2), double(b.x), double(b.y), double(b.z));
  }
  text += "--\n";
  for (int32_t i = 0; i < n; i++) line(&text, "%d %d %d %d\n", int(i), int(3 * i), int(3 * i + 1), int(3 * i + 2));
  return write_text("routes.txt", text) ? 255 : 0;
}

// ---- Registration -------------------------------------------------------------------------------

void starmap_register_hooks() {
  // The world code reaches the map through this table, so these entries must be set before it
  // calls them.
  g_world_hooks.starmap_goto_star = starmap_goto_star;
  g_world_hooks.starmap_orbit_colours = starmap_orbit_colours;
  // The wrapper returns nothing and turns a failed export into a log line.
  g_world_hooks.starmap_export_rings = [](int32_t first, int32_t n, const char* name) {
    if (!starmap_export_rings(first, n, name)) dbg_printf("star map: the orbit rings could not be written");
  };
  g_world_hooks.starmap_load_pictures = starmap_load_pictures;
  g_world_hooks.starmap_tables_init = starmap_tables_init;
}
