// The target designator of the weapon view: whether the selected launcher can hit the
// controlled craft's target (the cone test, kept for the brackets' lock cross), the
// launcher's cone outlined on the screen, the weapon's label, and at the centre a small
// diamond when the aim lies inside the cone and the launcher has what it needs, else a
// larger octagon with ticks. A new target starts the shape large; it shrinks to its rest
// size over the next frames.
#include <cmath>

#include "app/app.h"
#include "cockpit/hud.h"
#include "cockpit/player.h"
#include "combat/launcher.h"
#include "combat/target.h"
#include "gfx/line.h"
#include "gfx/text.h"
#include "scene/cam.h"
#include "scene/scene.h"

float g_designator_scale = HUD_DESIGNATOR_START;

namespace {

// Points in designator units (x right, y up) and their segments, ended by -1.
const int16_t k_lock_points[] = {-10, 0, 0, 10, 10, 0, 0, -10, -20, 0, 0, 20, 20, 0, 0, -20};
const int16_t k_lock_pairs[] = {0, 1, 1, 2, 2, 3, 3, 0, 4, 0, 5, 1, 6, 2, 7, 3, -1};
const int16_t k_warning_points[] = {-20, 10, -10, 20, 10, 20, 20, 10, 20, -10, 10, -20, -10, -20, -20, -10,
                                    -30, 0,  -20, 0,  20, 0,  30, 0,  0,  20,  0,  30,  0,   -20, 0,   -30};
const int16_t k_warning_pairs[] = {0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 0, 8, 9, 10, 11, 12, 13, 14, 15, -1};

Vec3 translation(const Mat4& m) { return Vec3{m.m[12], m.m[13], m.m[14]}; }

// A corner in the aim frame projected about the centre; one behind the near plane is
// first pushed out to unit distance from the axis, so that its edge still points the
// right way.
void project(const Vec3& e, float cx, float cy, int16_t* x, int16_t* y) {
  float px = e.x, py = e.y;
  if (e.z < HUD_DESIGNATOR_NEAR) {
    const float r = std::sqrt(px * px + py * py);
    if (r > 0.0f) px /= r, py /= r;
  }
  const float z = e.z != 0.0f ? e.z : HUD_DESIGNATOR_NEAR;
  *x = (int16_t)hud_pixel(g_focal_length * px / z + cx);
  *y = (int16_t)hud_pixel(g_focal_length * py / z + cy);
}

}  // namespace

void hud_target_shape_draw(int16_t cx, int16_t cy, float s, const int16_t* points, const int16_t* pairs,
                           int32_t colour) {
  if (!g_back_buffer) return;
  for (const int16_t* p = pairs; p[0] >= 0 && p[1] >= 0; p += 2) {
    const int16_t* a = points + 2 * p[0];
    const int16_t* b = points + 2 * p[1];
    gfx_line_clipped(g_back_buffer, (int16_t)hud_pixel(cx - s * a[0] / HUD_DESIGNATOR_UNIT),
                     (int16_t)hud_pixel(cy - s * a[1] / HUD_DESIGNATOR_UNIT),
                     (int16_t)hud_pixel(cx - s * b[0] / HUD_DESIGNATOR_UNIT),
                     (int16_t)hud_pixel(cy - s * b[1] / HUD_DESIGNATOR_UNIT), (uint8_t)colour, &g_clip_rect);
  }
}

bool hud_designator_locked() {
  const Launcher* l = g_weapon_view_launcher;
  return g_hold_lock_cross && l && ((l->flags & LAUNCHER_NO_LEAD) || l->target);
}

void hud_target_box_draw(SensorCone* view) {
  Launcher* l = g_weapon_view_launcher;
  WorldObject* c = g_controlled_object;
  if (!l || !c || !c->body || !view) return;
  const float cx = (float)(g_clip_rect.left + (g_clip_rect.right - g_clip_rect.left) / 2);
  const float cy = (float)(g_clip_rect.top + (g_clip_rect.bottom - g_clip_rect.top) / 2);
  WorldObject* t = c->body->target;
  if (t && !(t->flags & OBJ_IN_USE)) {
    c->body->target = nullptr;
    t = nullptr;
  }
  if (t != l->target) {
    l->target = t;
    g_designator_scale = HUD_DESIGNATOR_START;
  }
  const Mat4* body = g_weapon_view_body ? g_weapon_view_body : &c->body->matrix;
  Vec3 p;
  mat4_rotate_dir(&p, &l->mount_offset, body);
  const Vec3 at = translation(*body);
  p = Vec3{p.x + at.x, p.y + at.y, p.z + at.z};
  Vec3 d;
  if (t && t->body) {
    const Vec3 tt = translation(t->body->matrix);
    d = Vec3{tt.x - p.x, tt.y - p.y, tt.z - p.z};
  } else {
    const Vec3 forward{0.0f, 0.0f, 1.0f};
    mat4_rotate_dir(&d, &forward, &g_turret_aim_matrix);
  }
  Vec3 local;
  mat4_unrotate_dir(&local, &d, body);
  g_hold_lock_cross = sensor_cone_contains(c, local.x, local.y, local.z, l->direction, l);
  if (g_flight_screen_state != FLIGHT_STATE_WEAPON) return;
  // Drawn in the weapon view only: the screen's other views show the world without it.
  if (hud_view_eye() != g_target_camera) return;
  if (flight_weapon_label_format() && g_hud_font) {
    int16_t w = 0, h = 0;
    text_measure(g_weapon_label, g_hud_font, &w, &h);
    int16_t x = (int16_t)(int32_t)(cx - (float)(w / 2));
    int16_t y = (int16_t)(g_clip_rect.top + (g_inside_view ? 28 : 16));
    text_draw_wrapped(g_back_buffer, &x, &y, g_weapon_label, g_hud_font, &g_clip_rect);
  }
  if (g_weapon_view_tracking) return;
  const float len = std::sqrt(local.x * local.x + local.y * local.y + local.z * local.z);
  if (len > 0.0f) view->axis = Vec3{local.x / len, local.y / len, local.z / len};
  Vec3 e[4];
  for (int i = 0; i < 4; i++) {
    Vec3 w;
    mat4_rotate_dir(&w, &view->corners[i], body);
    mat4_unrotate_dir(&e[i], &w, &g_turret_aim_matrix);
  }
  for (int i = 1; i <= 4; i++) {
    const Vec3& a = e[i - 1];
    const Vec3& b = e[i % 4];
    if (!(a.z > HUD_DESIGNATOR_NEAR) && !(b.z > HUD_DESIGNATOR_NEAR)) continue;  // both behind the view
    int16_t x0, y0, x1, y1;
    project(a, cx, cy, &x0, &y0);
    project(b, cx, cy, &x1, &y1);
    if (g_back_buffer) gfx_line_clipped(g_back_buffer, x0, y0, x1, y1, HUD_DESIGNATOR_CONE, &g_clip_rect);
  }
  if (!t) hud_target_pick_at(c, HUD_PICK_WANT, 0, &l->mount_offset);
  if (hud_designator_locked())
    hud_target_shape_draw((int16_t)cx, (int16_t)cy, g_designator_scale, k_lock_points, k_lock_pairs,
                          HUD_DESIGNATOR_LOCK);
  else
    hud_target_shape_draw((int16_t)cx, (int16_t)cy, g_designator_scale, k_warning_points, k_warning_pairs,
                          HUD_DESIGNATOR_WARNING);
  hud_designator_ease(g_frame_seconds);
}

void hud_designator_ease(float seconds) {
  // It eases toward its rest size and stops there: never past it, whatever the frame, and
  // taking it once within half a unit (else it would creep on for ever).
  g_designator_scale += (HUD_DESIGNATOR_REST - g_designator_scale) * seconds * HUD_DESIGNATOR_EASE;
  if (g_designator_scale < HUD_DESIGNATOR_REST + HUD_DESIGNATOR_SNAP || seconds * HUD_DESIGNATOR_EASE >= 1.0f)
    g_designator_scale = HUD_DESIGNATOR_REST;
}

void hud_target_pick_at(WorldObject* obj, uint32_t want, uint32_t reject, const Vec3* offset) {
  if (!obj || !obj->body || !g_back_buffer) return;
  const WorldObject* o = find_nearest_by_faction(nullptr, want, reject, obj, 1e11f);
  if (!o || !o->body) return;
  const Mat4& m = obj->body->matrix;
  Vec3 from = translation(m);
  if (offset) {
    Vec3 turned;
    mat4_rotate_dir(&turned, offset, &m);
    from = Vec3{from.x + turned.x, from.y + turned.y, from.z + turned.z};
  }
  const Vec3 at = translation(o->body->matrix);
  const Vec3 d{at.x - from.x, at.y - from.y, at.z - from.z};
  Vec3 local;
  mat4_unrotate_dir(&local, &d, &m);
  // Only the direction across the view counts: straight ahead or behind it points nowhere.
  const float r = std::sqrt(local.x * local.x + local.y * local.y);
  if (!(r > 0.0f)) return;
  const float ux = local.x / r, uy = local.y / r;
  const float cx = (float)(g_clip_rect.left + (g_clip_rect.right - g_clip_rect.left) / 2);
  const float cy = (float)(g_clip_rect.top + (g_clip_rect.bottom - g_clip_rect.top) / 2);
  // The view's x runs right and its y down, as the cone's corners are projected.
  const float sx = cx + ux * HUD_PICK_RADIUS, sy = cy + uy * HUD_PICK_RADIUS;
  gfx_line_clipped(g_back_buffer, (int16_t)hud_pixel(sx), (int16_t)hud_pixel(sy),
                   (int16_t)hud_pixel(sx + ux * HUD_PICK_LENGTH), (int16_t)hud_pixel(sy + uy * HUD_PICK_LENGTH),
                   HUD_PICK_COLOUR, &g_clip_rect);
  gfx_line_clipped(g_back_buffer, (int16_t)hud_pixel(sx - uy * HUD_PICK_BAR),
                   (int16_t)hud_pixel(sy + ux * HUD_PICK_BAR), (int16_t)hud_pixel(sx + uy * HUD_PICK_BAR),
                   (int16_t)hud_pixel(sy - ux * HUD_PICK_BAR), HUD_PICK_COLOUR, &g_clip_rect);
}
