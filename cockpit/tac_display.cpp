// The main view painter of the in-flight screens and the tactical display: the wireframes
// of every world object seen from the tactical camera, drawn with 2D lines straight into
// the view's colour target (no depth buffer; faces culled by a screen-space sign test),
// over 24 reference rings or over the grid form's flat plan with the position under the
// mouse; and the weapon status view's wireframe gauges over the weapon camera's view.
#include <cmath>
#include <cstdio>

#include "app/app.h"
#include "app/dbg.h"
#include "app/input.h"
#include "audio/movie.h"
#include "cockpit/hud.h"
#include "cockpit/player.h"
#include "cockpit/tactical.h"
#include "combat/launcher.h"
#include "display/display.h"
#include "gfx/font.h"
#include "gfx/raster.h"
#include "gfx/text.h"
#include "r3d/core/r3d_pixbuf.h"
#include "r3d/scene/r3d_model.h"
#include "res/res.h"
#include "scene/cam.h"
#include "scene/lwo.h"
#include "scene/scene.h"
#include "script/hooks.h"
#include "script/sym.h"
#include "ui/widget.h"
#include "world/obj.h"
#include "world/part.h"
#include "world/roles.h"
#include "world/step.h"

TacRing g_tac_rings[TAC_RINGS];
uint8_t g_tac_rings_built;
int16_t g_tac_wire_rect[4];
Model* g_tac_status_models[TAC_STATUS_MODELS];
int16_t g_tac_status_progress;
Vec3 g_tac_picked;
float g_tac_snap_step = 1000.0f;
// By hull state, from wrecked to whole: the red, amber and green ramps of the palette.
uint8_t g_tac_health_colours[24] = {64,  64,  65,  65,  66,  66,  67,  67,  160, 160, 161, 161,
                                    162, 162, 163, 163, 133, 133, 134, 134, 135, 135, 136, 136};
uint8_t g_status_wire_option;
uint8_t g_view_movie_on;
Palette* g_tac_saved_palette;
MovieHandle* g_view_movie;
const char* const k_tac_panel_palette_symbol = "panel_palette";
const char* const k_tac_status_model_names[TAC_STATUS_MODELS] = {
    "models\\gauge_hull.lwo",          "models\\gauge_gun_right.lwo",    "models\\gauge_gun_left.lwo",
    "models\\gauge_missile_right.lwo", "models\\gauge_missile_left.lwo", "models\\gauge_ready_gun_r.lwo",
    "models\\gauge_ready_gun_l.lwo",   "models\\gauge_ready_mis_r.lwo",  "models\\gauge_ready_mis_l.lwo"};

namespace {

// Colours.
constexpr uint8_t C_WIRE = 97, C_SIDE_1 = 133, C_SIDE_2 = 64, C_SIDE_3 = 160, C_GRID = 54, C_LOADED = 128;
constexpr uint8_t C_FIRST_PARALLEL = 47, C_EQUATOR = 64, C_EMPTY = 64;
// Hull index: health (0..100) x KH1 x KH2, held to 0..23.
constexpr float KH1 = 0.01f, KH2 = 23.0f;
constexpr float KM = 1.0f;             // a vertex this close to the model's y = 0 lies in its mid-plane
constexpr float KD = 2.0f, KC = 8.0f;  // depth cue: the edge's mean depth shifts the colour by up to KC
constexpr float KZ = 1.0f;             // edges with an end this near the eye are not drawn
constexpr int16_t KS = 2;              // the second line of a mid-plane edge, this many pixels higher
constexpr float KPROJ = 30000.0f;      // projected coordinates are held to this
constexpr float RING_STEP = 15.0f;     // degrees between meridians and between parallels
constexpr float POINT_STEP = 6.28318530718f / 32.0f;
constexpr float RING_RADIUS = 1.0e15f;
constexpr float FOCAL = 328.34f;
// The grid: lines every KG units, spacing raised by KQ until it is at least KQ pixels.
constexpr float KG = 10000.0f, KQ = 2.0f;
constexpr float KT = 1.0f;  // clipboard scale
constexpr int32_t MSG_X = 38, MSG_Y = 372, MSG_W = 268, MSG_H = 96;

struct WireVertex {
  float x, y, depth;
};
WireVertex s_store[TAC_WIRE_VERTICES];
uint8_t s_marks[TAC_WIRE_VERTICES];

bool s_status_tried;  // the gauge models were looked for since the level began

void repaint(Widget* v) { ui_invalidate_overlapping(v); }

void view_rect(Widget* v, ClipRect* r) {
  int16_t x = 0, y = 0;
  ui_layout(v, &x, &y);
  *r = ClipRect{x, y, int16_t(x + v->w - 1), int16_t(y + v->h - 1)};
}

// The viewing-object variable of a view: its user pointer names it.
WorldObject** eye_cell(Widget* v) { return reinterpret_cast<WorldObject**>(v->user); }

void strip(Widget* v) {
  if (g_ui_hooks.paint_message_strip) g_ui_hooks.paint_message_strip(v);
}

void line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t colour) {
  if (g_view_colour_target) r3d_pix_line(g_view_colour_target, x1, y1, x2, y2, colour);
}

uint8_t base_colour(const WorldObject* obj) {
  uint8_t c = C_WIRE;
  const uint32_t roles = obj->controller ? obj->controller->role_bits : 0;
  if (roles & 0x80) c = C_SIDE_1;
  if (roles & 0x100) c = C_SIDE_2;
  if (roles & 0x600) c = C_SIDE_3;
  if (obj == g_player_craft && obj->body) {
    float h = float(obj->body->health) * KH1 * KH2;
    int32_t i = std::isfinite(h) ? int32_t(h) : 0;
    if (i < 0) i = 0;
    if (i > 23) i = 23;
    c = g_tac_health_colours[i];
  }
  return c;
}

// The grid's scale in world units per pixel: the camera's range x 56; a range below 1 (none
// set, or a grid step of 0) counts as 1, so that nothing divides by zero.
float grid_scale(const ObjectController* c) {
  intptr_t r = c ? c->slot[TAC_SLOT_DISTANCE] : 1;
  if (r < 1) r = 1;
  return float(r) * 56.0f;
}

}  // namespace

// ---- One object ---------------------------------------------------------------------------

void tac_wire_draw_object(WorldObject* obj, PartNode* part, Model* model, WorldObject* viewer, int16_t mode) {
  if (!obj || obj == viewer || !part || !part->node || !obj->body || !viewer || !viewer->body) return;
  uint8_t base = base_colour(obj);
  g_tac_wire_rect[0] = g_tac_wire_rect[1] = 0x7FFF;
  g_tac_wire_rect[2] = g_tac_wire_rect[3] = -0x7FFF;
  if (g_screen_pixelmap && g_back_buffer) g_screen_pixelmap->pixels = g_back_buffer->pixels;
  if (g_view_colour_target && g_back_buffer) g_view_colour_target->pixels = g_back_buffer->pixels;
  if (!model) model = part->lod_models[0];
  if (!model) return;
  const ClipRect& clip = g_clip_rect;
  const int32_t cx = (clip.left + clip.right) / 2 - clip.left, cy = (clip.top + clip.bottom) / 2 - clip.top;
  float least = 1.0e7f, most = 0.0f;
  const Mat4& om = obj->body->matrix;
  const Mat4& vm = viewer->body->matrix;
  const Vec3 r = {om.m[12] - vm.m[12], om.m[13] - vm.m[13], om.m[14] - vm.m[14]};
  part->centre = Vec3{om.m[12], om.m[13], om.m[14]};
  const ObjectController* cam = g_tac_camera ? g_tac_camera->controller : nullptr;
  const float S = grid_scale(cam);
  const intptr_t plane = cam ? cam->slot[TAC_SLOT_PITCH] : 2;
  const int32_t nv =
      model->vertices ? (model->vertex_count < TAC_WIRE_VERTICES ? model->vertex_count : TAC_WIRE_VERTICES) : 0;
  for (int32_t i = 0; i < nv; i++) {
    const Vec3 p = {model->vertices[i].position[0], model->vertices[i].position[1], model->vertices[i].position[2]};
    Vec3 w;
    mat4_rotate_dir(&w, &p, &om);
    w = Vec3{w.x + r.x, w.y + r.y, w.z + r.z};
    WireVertex& s = s_store[i];
    if (g_tac_grid_mode) {
      if (plane == 0)
        w.x = w.z;
      else if (plane == 1)
        w.y = -w.z;
      s.x = w.x / S;
      s.y = w.y / S;
      const float qx = s.x + float(cx), qy = s.y + float(cy);
      s.depth = qx >= -clip.left && qx <= clip.right && qy >= -clip.top && qy <= clip.bottom ? 3000.0f : 0.0f;
      if (w.z < least) least = w.z;
      if (w.z > most) most = w.z;
    } else {
      Vec3 v;
      mat4_unrotate_dir(&v, &w, &vm);
      // A vertex in the eye's plane lies behind the near limit: its edges are not drawn.
      const float z = v.z == 0.0f ? -1.0f : v.z;
      s.x = v.x * g_focal_length / z;
      s.y = v.y * g_focal_length / z;
      s.depth = v.z;
      if (v.z < least) least = v.z;
      if (v.z > most) most = v.z;
    }
    if (!std::isfinite(s.x) || std::fabs(s.x) > KPROJ) s.x = s.x > 0.0f ? KPROJ : -KPROJ;
    if (!std::isfinite(s.y) || std::fabs(s.y) > KPROJ) s.y = s.y > 0.0f ? KPROJ : -KPROJ;
    s_marks[i] = std::fabs(p.y) < KM ? 0xFF : 0;
    if (s.x < g_tac_wire_rect[0]) g_tac_wire_rect[0] = int16_t(s.x);
    if (s.y < g_tac_wire_rect[1]) g_tac_wire_rect[1] = int16_t(s.y);
    if (s.x > g_tac_wire_rect[2]) g_tac_wire_rect[2] = int16_t(s.x);
    if (s.y > g_tac_wire_rect[3]) g_tac_wire_rect[3] = int16_t(s.y);
  }
  mat4_unrotate_dir(&part->view_pos, &r, &vm);
  for (int i = 0; i < 4; i++) part->screen_rect[i] = g_tac_wire_rect[i];
  float span = most - least;
  if (span == 0.0f) span = 1.0f;
  const int32_t nf = model->faces ? model->face_count : 0;
  for (int32_t i = 0; i < nf; i++) {
    const Face& f = model->faces[i];
    const uint16_t idx[3] = {f.a, f.b, f.c};
    // A face naming a vertex beyond what was projected (a model larger than the store, or
    // a bad vertex number) is skipped: its entries hold another object's vertices.
    if (idx[0] >= nv || idx[1] >= nv || idx[2] >= nv) continue;
    const WireVertex &A = s_store[idx[0]], &B = s_store[idx[1]], &C = s_store[idx[2]];
    if ((B.x - A.x) * (C.y - A.y) - (C.x - A.x) * (B.y - A.y) > 0.0f) continue;
    for (int e = 0; e < 3; e++) {
      if (f.edge_flags & (1 << e)) continue;
      const int32_t a = idx[e], b = idx[(e + 1) % 3];
      const WireVertex &P = s_store[a], &Q = s_store[b];
      uint8_t colour = base;
      if (mode == 0) {
        if (!g_tac_grid_mode) {
          const float cue = float(base) + ((P.depth + Q.depth) / KD - least) * KC / span;
          colour = uint8_t(int32_t(std::isfinite(cue) ? cue : float(base)));
        }
      } else if (mode == 1) {
        colour = i < g_tac_status_progress ? C_LOADED : C_EMPTY;
        base = colour;
      }
      if (!(P.depth > KZ) || !(Q.depth > KZ)) continue;
      if (s_marks[a] && s_marks[b]) {
        line(int32_t(P.x), int32_t(P.y), int32_t(Q.x), int32_t(Q.y), base);
        line(int32_t(P.x), int32_t(P.y) - KS, int32_t(Q.x), int32_t(Q.y) - KS, base);
      } else {
        line(int32_t(P.x), int32_t(P.y), int32_t(Q.x), int32_t(Q.y), colour);
      }
    }
  }
}

// ---- Rings --------------------------------------------------------------------------------

void tac_ring_points(Vec3* out, Vec3 c, float radius, float turn, const Mat4* frame) {
  for (int k = 0; k < 32; k++) {
    const float a = float(k) * POINT_STEP;
    const Vec3 p = {radius * std::cos(a), radius * std::sin(a), 0.0f};
    Vec3 t, u;
    vec3_rotate_y_deg(&t, turn, &p);
    mat4_rotate_dir(&u, &t, frame);
    out[k] = Vec3{u.x + c.x, u.y + c.y, u.z + c.z};
  }
}

void tac_build_rings(TacRing* rings, Vec3 centre, float d) {
  Mat4 id;
  mat4_identity(&id);
  for (int i = 0; i < 12; i++) {
    tac_ring_points(rings[i].points, centre, d, float(i) * RING_STEP, &id);
    rings[i].colour = C_SIDE_1;
  }
  Mat4 m;
  mat4_identity(&m);
  mat4_rotate_x(90.0f, &m);
  for (int i = 0; i < 12; i++) {
    const float t = float(i) * RING_STEP * 3.14159265358979f / 180.0f;
    const Vec3 c = {centre.x, centre.y + d * std::cos(t), centre.z};
    tac_ring_points(rings[12 + i].points, c, d * std::sin(t), 0.0f, &m);
    rings[12 + i].colour = i == 0 ? C_FIRST_PARALLEL : i == 6 ? C_EQUATOR : C_SIDE_1;
  }
}

void tac_project_point(Vec3* out, float f, const Vec3* p, const Mat4* eye) {
  const Vec3 d = {p->x - eye->m[12], p->y - eye->m[13], p->z - eye->m[14]};
  Vec3 v;
  mat4_unrotate_dir(&v, &d, eye);
  float x = v.x * f / v.z, y = v.y * f / v.z;
  // Beyond the clamp (or on the eye plane, where the division gives no number) a
  // coordinate is held at the clamp on its side.
  if (!(std::fabs(x) <= KPROJ)) x = x > 0.0f ? 30000.0f : -30000.0f;
  if (!(std::fabs(y) <= KPROJ)) y = y > 0.0f ? 30000.0f : -30000.0f;
  *out = Vec3{x, y, v.z};
}

void tac_draw_ring(const TacRing* ring, const Mat4* eye) {
  Vec3 s[32];
  for (int k = 0; k < 32; k++) tac_project_point(&s[k], g_focal_length, &ring->points[k], eye);
  for (int k = 0; k < 32; k++) {
    const Vec3 &a = s[k], &b = s[(k + 1) % 32];
    if (a.z > 0.0f && b.z > 0.0f) line(int32_t(a.x), int32_t(a.y), int32_t(b.x), int32_t(b.y), ring->colour);
  }
}

// ---- The grid form ------------------------------------------------------------------------

void tac_draw_grid() {
  WorldObject* cam = g_tac_camera;
  if (!cam || !cam->body || !cam->controller) return;
  const Mat4& m = cam->body->matrix;
  const Vec3 t = {m.m[12], m.m[13], m.m[14]};
  const intptr_t plane = cam->controller->slot[TAC_SLOT_PITCH];
  // U world units to a pixel; lines every KG units, or KQ times as many until they stand
  // at least KQ pixels apart. The camera's position in pixels (a, b) slides them, so that
  // each line stays on its multiple of the spacing.
  const float U = grid_scale(cam->controller);
  float s = KG / U;
  while (s < KQ) s *= KQ;
  int32_t n = int32_t(s);
  if (n < 1) n = 1;
  const ClipRect& clip = g_clip_rect;
  const int32_t hw = (clip.right - clip.left) / 2, hh = (clip.bottom - clip.top) / 2;
  // The camera's coordinates along the screen's two axes: plane 0 looks along x (z across,
  // y down), plane 1 along y (x across, -z down), any other along z (x across, y down).
  float ta = t.x, tb = t.y;
  if (plane == 0)
    ta = t.z;
  else if (plane == 1)
    tb = -t.z;
  auto pixels = [U](float v) {
    const float o = v / U;
    return std::isfinite(o) && std::fabs(o) < 2.0e9f ? int32_t(o) : 0;
  };
  const int32_t a = pixels(ta), b = pixels(tb);
  for (float x = -float((hw / n) * n + a % n); x < float(hw); x += s) line(int32_t(x), -hh, int32_t(x), hh, C_GRID);
  for (float y = -float((hh / n) * n + b % n); y < float(hh); y += s) line(-hw, int32_t(y), hw, int32_t(y), C_GRID);
  // The world position under the mouse.
  const float H = float(g_mouse_x - clip.left - hw) * U + ta;
  const float V = float(g_mouse_y - clip.top - hh) * U + tb;
  bool picked = true;
  if (plane == 0)
    g_tac_picked = Vec3{0.0f, V, H};
  else if (plane == 1)
    g_tac_picked = Vec3{H, 0.0f, -V};
  else if (plane == 2)
    g_tac_picked = Vec3{H, V, 0.0f};
  else
    picked = false;
  const float G = g_tac_snap_step;
  if (picked && G > 0.0f) {
    float* c[3] = {&g_tac_picked.x, &g_tac_picked.y, &g_tac_picked.z};
    // The nearest multiple of the step, on either side of zero alike.
    for (float* v : c) *v = G * std::round(*v / G);
  }
  const Font* f = g_hud_font;
  if (!f || !g_back_buffer) return;
  const float xyz[3] = {g_tac_picked.x, g_tac_picked.y, g_tac_picked.z};
  const char* const names[3] = {"x %.0f", "y %.0f", "z %.0f"};
  for (int i = 0; i < 3; i++) {
    char text[64];
    std::snprintf(text, sizeof text, names[i], (double)xyz[i]);
    // y is the baseline: the first line's top stands 10 rows below the view's.
    int16_t tx = int16_t(clip.left + 10), ty = int16_t(clip.top + 10 + (f->line_height ? f->line_height : 12) + 15 * i);
    text_draw(g_back_buffer, &tx, &ty, text, f, C_GRID, &clip);
  }
}

void tac_format_position(char* out, int32_t size, const Vec3& p) {
  if (!out || size <= 0) return;
  std::snprintf(out, (size_t)size, "%.1f %.1f %.1f", (double)(p.x * KT), (double)(p.y * KT), (double)(p.z * KT));
}

void tac_copy_position() {
  char text[128];
  tac_format_position(text, (int32_t)sizeof text, g_tac_picked);
  sys_copy_to_clipboard(text);
}

void tac_line_nudge_ends(int16_t* x1, int16_t* y1, int16_t* x2, int16_t* y2) {
  const int32_t cx = (g_clip_rect.left + g_clip_rect.right) / 2, cy = (g_clip_rect.top + g_clip_rect.bottom) / 2;
  const int32_t dx = (cx - *x1) > (cx - *x2) ? cx - *x1 : cx - *x2;
  const int32_t dy = (cy - *y1) > (cy - *y2) ? cy - *y1 : cy - *y2;
  auto nudge = [](int16_t* v, int32_t c) {
    if (*v < c) (*v)--;
    if (*v > c) (*v)++;
  };
  if (std::abs(dx) > std::abs(dy)) {
    nudge(x1, cx);
    nudge(x2, cx);
  } else {
    nudge(y1, cy);
    nudge(y2, cy);
  }
}

// ---- The painters -------------------------------------------------------------------------

namespace {
// The view's targets over the back buffer: made for the view, their pixels re-pointed at
// the back buffer (a lock may have moved it).
bool open_targets(Widget* view) {
  view3d_create_targets(view);
  g_view_depth_target = static_cast<PixelBuffer*>(view->view_depth);
  g_view_colour_target = static_cast<PixelBuffer*>(view->view_colour);
  if (!g_view_colour_target || !g_back_buffer) return false;
  g_view_colour_target->pixels = g_back_buffer->pixels;
  if (g_screen_pixelmap) g_screen_pixelmap->pixels = g_back_buffer->pixels;
  return true;
}
void close_targets(Widget* view) {
  view3d_release_targets(view);
  g_view_colour_target = g_view_depth_target = nullptr;
}
}  // namespace

namespace {
// The display, and with hud the HUD over it while the targets are still open.
void paint_view(Widget* view, bool hud) {
  if (!view || !view->user) return;
  tac_camera_ensure();
  if (!g_tac_rings_built) {
    g_tac_rings_built = 255;
    tac_build_rings(g_tac_rings, Vec3{0.0f, 0.0f, 0.0f}, RING_RADIUS);
  }
  if (!open_targets(view)) {
    close_targets(view);
    return;
  }
  ClipRect rect;
  view_rect(view, &rect);
  r3d_pix_fill(g_view_colour_target, 0);
  WorldObject* viewer = *eye_cell(view);
  g_current_view = view;
  view3d_prepare_object(viewer, view);
  g_clip_rect = rect;
  g_focal_length = FOCAL;
  if (viewer && viewer->body) {
    if (g_tac_grid_mode)
      tac_draw_grid();
    else
      for (const TacRing& ring : g_tac_rings) tac_draw_ring(&ring, &viewer->body->matrix);
    for (WorldObject* o = g_world_objects.next; o && o != &g_world_objects; o = o->next)
      tac_wire_draw_object(o, o->controller ? o->controller->root : nullptr, nullptr, viewer, 0);
  }
  if (hud) hud_frame();
  close_targets(view);
}
}  // namespace

void tac_paint_view(Widget* view) { paint_view(view, false); }

void tac_paint_status(Widget* view) {
  if (!view) return;
  WorldObject** cell = eye_cell(view);
  WorldObject* saved = cell ? *cell : nullptr;
  if (cell) *cell = g_target_camera;
  ui_paint_3d_view_overlay(view);
  if (open_targets(view) && g_status_wire_option && g_player_craft && g_player_craft->controller) {
    if (!g_tac_status_models[0] && !s_status_tried) {
      s_status_tried = true;
      for (int i = 0; i < TAC_STATUS_MODELS; i++)
        g_tac_status_models[i] = lwo_load_model(k_tac_status_model_names[i], nullptr, nullptr);
    }
    PartNode* root = g_player_craft->controller->root;
    WorldObject* eye = g_target_camera;
    if (g_tac_status_models[0]) tac_wire_draw_object(g_player_craft, root, g_tac_status_models[0], eye, 2);
    Launcher* L = g_player_craft->body ? g_player_craft->body->selected_launcher : nullptr;
    if (L && g_tac_status_models[0]) {
      const bool gun = (L->flags & LAUNCHER_GUN) != 0, right = L->mount_offset.x > 0.0f;
      const int p = gun ? (right ? 1 : 2) : (right ? 3 : 4);
      Model* P = g_tac_status_models[p];
      Model* Q = g_tac_status_models[p + 4];
      const int32_t faces = P ? P->face_count : 0;
      // A launcher without a refire time is always ready.
      g_tac_status_progress =
          L->refire > 0.0f ? int16_t((L->refire - L->cooldown) * float(faces) / L->refire) : int16_t(faces);
      const bool empty = (L->flags & LAUNCHER_GUIDED) && L->clip_shots == 0 && L->spare_clips < 0;
      if (empty) g_tac_status_progress = 0;
      if (P) tac_wire_draw_object(g_player_craft, root, P, eye, 1);
      if ((L->flags & LAUNCHER_GUIDED) && g_hud_font) {
        int16_t x = int16_t((g_clip_rect.left + g_clip_rect.right) / 2 + g_tac_wire_rect[2] + 6);
        int16_t y = int16_t((g_clip_rect.top + g_clip_rect.bottom) / 2 + g_tac_wire_rect[3] + 10);
        char text[32];
        if (empty)
          std::snprintf(text, sizeof text, "EMPTY");
        else
          std::snprintf(text, sizeof text, "%d", (int)(L->clip_shots + L->clip_size * L->spare_clips));
        text_draw(g_back_buffer, &x, &y, text, g_hud_font, empty ? C_EMPTY : C_LOADED, &g_clip_rect);
      }
      if (P && Q && g_tac_status_progress == faces) tac_wire_draw_object(g_player_craft, root, Q, eye, 0);
    }
  }
  strip(view);
  if (cell) *cell = saved;
  close_targets(view);
}

void tac_paint_rings(Widget* view) {
  if (!view || !open_targets(view)) {
    close_targets(view);
    return;
  }
  if (!g_tac_rings_built) {
    g_tac_rings_built = 255;
    tac_build_rings(g_tac_rings, Vec3{0.0f, 0.0f, 0.0f}, RING_RADIUS);
  }
  WorldObject* viewer = view->user ? *eye_cell(view) : nullptr;
  if (viewer && viewer->body)
    for (const TacRing& ring : g_tac_rings) tac_draw_ring(&ring, &viewer->body->matrix);
  close_targets(view);
}

void tac_mainview_paint(Widget* view) {
  int16_t x = 0, y = 0;
  if (!view || !ui_layout(view, &x, &y)) return;
  const ClipRect& r = view->rect;
  // Blank frames, the last of them switching to the panel palette.
  if (g_render_stop > 0) {
    if (g_back_buffer) gfx_fill_rect(g_back_buffer, 0, r.left, r.top, r.right, r.bottom);
    g_render_stop--;
    if (g_render_stop == 0) {
      // Looked up at each run's end (once per closing of the panels), so that no pointer
      // outlives the level's resources.
      auto* entry = static_cast<ResourceEntry*>(scr_symbol_data(k_tac_panel_palette_symbol));
      if (void* data = entry ? res_get_data(entry) : nullptr) {
        auto* p = static_cast<Palette*>(data);
        g_tac_saved_palette = g_palette;
        display_update_palette(p);
        g_palette = p;
      }
    }
    repaint(view);
    return;
  }
  if (g_view_movie_on && !movie_step_windowed(g_view_movie, &r)) g_view_movie_on = 0;
  if (g_msgbox_open) {
    // The box's place is the full view's: a smaller view clears only what of it lies inside
    // the view and draws the box only when it fits there, so that it paints nothing over
    // the screen's other widgets.
    ClipRect box;
    if (g_back_buffer && ui_clip_intersect(&r, MSG_X, MSG_Y, MSG_X + MSG_W + 2, MSG_Y + MSG_H, &box))
      gfx_fill_rect(g_back_buffer, 0, box.left, box.top, box.right, box.bottom);
    const bool fits = MSG_X >= r.left && MSG_Y >= r.top && MSG_X + MSG_W + 2 <= r.right && MSG_Y + MSG_H <= r.bottom;
    if (fits && g_tbox_shown && g_cockpit_hooks.tbox_draw) g_cockpit_hooks.tbox_draw(MSG_X, MSG_Y, MSG_W, MSG_H);
    repaint(view);
    return;
  }
  if (g_log_panel_open) {
    if (g_cockpit_hooks.log_draw) g_cockpit_hooks.log_draw(&r);
    repaint(view);
    return;
  }
  if (g_flight_screen_state == FLIGHT_STATE_WEAPON && g_weapon_view_tracking) {
    tac_paint_status(view);
    return;
  }
  if (g_objectives_panel_open) {
    if (g_cockpit_hooks.goals_draw) g_cockpit_hooks.goals_draw(view);
    repaint(view);
    return;
  }
  if (!g_tactical_panel_open) {
    ui_paint_3d_view_overlay(view);
    strip(view);
    return;
  }
  WorldObject** cell = eye_cell(view);
  if (!cell || !tac_camera_ensure()) {
    ui_paint_3d_view(view);
    return;
  }
  WorldObject* saved = *cell;
  *cell = g_tac_camera;
  paint_view(view, g_tac_camera->controller && g_tac_camera->controller->slot[TAC_SLOT_ACTIVE] >= TAC_HUD_TICKS);
  *cell = saved;
  strip(view);
  repaint(view);
}
