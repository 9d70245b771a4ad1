// The HUD's standing set of symbols, made at every mission start: the contact trails, the
// jump guide, the shapes rebuilt on the target, the contact brackets, the speed streaks,
// the subsystem boxes, the beacon and the two radar globes of the cockpit's symbol views.
// Also the contact and threat trails and the contact brackets with their lock cross and
// the arrow that points at a target off the screen.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "ai/pilot.h"
#include "app/app.h"
#include "cockpit/hud.h"
#include "scene/cam.h"
#include "combat/contacts.h"
#include "gfx/text.h"
#include "r3d/scene/r3d_node.h"
#include "scene/scene.h"
#include "script/hooks.h"
#include "script/readers.h"
#include "script/sym.h"
#include "world/hooks.h"
#include "world/obj.h"
#include "world/part.h"
#include "world/readouts.h"
#include "world/step.h"

HudSymbol* g_hud_trails[HUD_TRAILS];
HudSymbol* g_hud_jump_guide;
HudSymbol* g_hud_ports_symbol;
HudSymbol* g_hud_launchers_symbol;
HudSymbol* g_hud_scanner_symbol;
HudSymbol* g_hud_speed_grid_symbol;
HudSymbol* g_hud_boxes_symbol;
HudSymbol* g_hud_hull_symbol;
HudSymbol* g_hud_subsys_symbol;
HudSymbol* g_hud_beacon_symbol;
HudSymbol* g_hud_radar_b;
Widget* g_radar_view_a;
Widget* g_radar_view_b;
int16_t g_hud_marker_serial;
WorldObject* g_announced_object;
uint8_t g_hold_lock_cross;
uint8_t g_lock_cross_shown;

namespace {

const char* const k_trail_text = "trail";
const char* const k_guide_text = "Jump point";

uint8_t object_colour(const WorldObject* o) {
  return contacts_class_colour(o && o->controller ? o->controller->role_bits : 0);
}

int16_t text_width(const char* text) {
  int16_t w = 0, h = 0;
  if (g_hud_font && text) text_measure(text, g_hud_font, &w, &h);
  return w;
}

// A symbol from the pool, or null (the caller skips it) when none is left.
HudSymbol* take(bool listed, bool hidden) {
  HudSymbol* s = pool_new_hud_symbol();
  if (!s) return nullptr;
  if (hidden) s->flags |= HUD_SYM_HIDDEN;
  if (listed) hud_symbol_add(s);
  return s;
}

}  // namespace

// ---- The standing set -----------------------------------------------------------------------------

HudSymbol* hud_symbol_new_trail() {
  HudSymbol* s = pool_new_hud_symbol();
  if (!s) return nullptr;
  hud_symbol_trail_init(s, nullptr, 0);
  hud_symbol_add(s);
  s->kind[TRAIL_SERIAL] = g_hud_marker_serial++;
  return s;
}

void hud_symbols_create_set() {
  WorldObject* start = g_current_contact && g_current_contact->object ? g_current_contact->object : nullptr;
  if (!start) start = g_controlled_object;
  g_hud_rand_state = 1;
  for (HudSymbol*& t : g_hud_trails) t = hud_symbol_new_trail();
  if ((g_hud_jump_guide = take(true, false))) hud_symbol_jump_guide_create(g_hud_jump_guide, k_guide_text, nullptr, 0);
  if ((g_hud_ports_symbol = take(true, true))) hud_symbol_target_ports_select(g_hud_ports_symbol, start, 0);
  if ((g_hud_launchers_symbol = take(true, true))) hud_symbol_target_launchers_select(g_hud_launchers_symbol, start, 0);
  // The brackets mark every contact whatever they are bound to; bound to the controlled
  // craft the HUD frame would never draw them, so with no target at the start they are
  // left unbound.
  if ((g_hud_scanner_symbol = take(true, false)))
    hud_scanner_create(g_hud_scanner_symbol, start == g_controlled_object ? nullptr : start, 0);
  if ((g_hud_speed_grid_symbol = take(true, false))) hud_symbol_speed_grid_create(g_hud_speed_grid_symbol, nullptr, 0);
  if ((g_hud_boxes_symbol = take(true, true))) hud_symbol_target_boxes_select(g_hud_boxes_symbol, start, 0);
  if ((g_hud_hull_symbol = take(true, true))) hud_symbol_target_hull_select(g_hud_hull_symbol, start, 0);
  if ((g_hud_subsys_symbol = take(true, true))) hud_symbol_subsystem_boxes_select(g_hud_subsys_symbol, start, 0);
  if ((g_hud_beacon_symbol = take(true, true))) hud_symbol_beacon_create(g_hud_beacon_symbol, nullptr, 0);
  // The radar globes live outside the list, in the second pool of the symbol views.
  HudSymbol* radar[2] = {pool_new_hud_symbol_b(), pool_new_hud_symbol_b()};
  const intptr_t range[2] = {6500, 5500};
  Widget* views[2] = {g_radar_view_a, g_radar_view_b};
  for (int i = 0; i < 2; i++) {
    if (!radar[i]) continue;
    hud_symbol_radar_create(radar[i], nullptr, 0);
    radar[i]->kind[2] = range[i];
    if (views[i]) views[i]->user = reinterpret_cast<intptr_t>(radar[i]);
  }
  g_hud_radar_a = radar[0];
  g_hud_radar_b = radar[1];
}

// The AI's engage routine shows or hides the standing beacon: shown, it marks the object of
// the named script symbol (built about it the first time), and the overlay reads its
// distance; hidden, it keeps its object for the next time.
void hud_beacon_show(bool shown, const char* symbol) {
  HudSymbol* b = g_hud_beacon_symbol;
  if (!b || !(b->flags & HUD_SYM_ALLOCATED)) return;
  if (!shown) {
    b->flags |= HUD_SYM_HIDDEN;
    g_beacon_shown = 0;
    return;
  }
  b->flags &= ~(uint32_t)HUD_SYM_HIDDEN;
  if (!b->binding && symbol) {
    WorldObject* o = scr_symbol_object(scr_find_symbol(symbol));
    if (o && (o->flags & OBJ_IN_USE) && o->body) hud_symbol_beacon_create(b, o, 0);
  }
  g_beacon_object = b->binding;
  g_beacon_shown = 255;
}

void hud_trail_mode_cycle() {
  g_hud_trail_mode = int16_t(g_hud_trail_mode == 1 ? 0 : 1);
  for (int i = 1; i < HUD_TRAILS; i++) {
    HudSymbol* t = g_hud_trails[i];
    if (!t || !(t->flags & HUD_SYM_ALLOCATED)) continue;
    if (g_hud_trail_mode == 1)
      t->flags |= HUD_SYM_HIDDEN;
    else
      t->flags &= ~HUD_SYM_HIDDEN;
  }
}

// ---- Contact trails -------------------------------------------------------------------------------

namespace {

// A trail holds a contact (trail mode 0) or, in mode 1, the craft's target itself.
ContactEntry* trail_contact(const HudSymbol* s) {
  const ContactEntry* c = s->contact;
  return c >= g_contacts && c < g_contacts + CONTACTS_MAX ? s->contact : nullptr;
}

bool contact_listed(const ContactEntry* c) {
  for (int32_t i = 0; i < CONTACTS_MAX && g_contact_list[i]; i++)
    if (g_contact_list[i] == c) return true;
  return false;
}

Model* full_model(const PartNode* p) { return p ? (p->lod_models[0] ? p->lod_models[0] : p->model) : nullptr; }

bool follows_carrier(const WorldObject* o) {
  return g_world_hooks.dock_follow_update && o->move_fn == g_world_hooks.dock_follow_update;
}

void release(HudSymbol* s) {
  if (ContactEntry* c = trail_contact(s)) c->flags &= ~CONTACT_TRAIL;
  s->binding = nullptr;
}

// Darkens by one every colour above the first of its 32-entry ramp.
uint8_t ramp_first(uint8_t c) { return uint8_t(((c - 16) & 0xE0) + 16); }

void fade(HudSymbol* s) {
  for (int16_t i = 0; i < s->segment_count; i++) {
    uint8_t& c = s->segments[i].colour;
    if (c > ramp_first(c)) c--;
  }
}

}  // namespace

void hud_symbol_trail_init(HudSymbol* s, WorldObject* binding, intptr_t user) {
  // The serial is the trail's own and outlives its followed contacts.
  const intptr_t serial = s->kind[TRAIL_SERIAL];
  s->select = nullptr;
  s->draw = nullptr;
  s->update = hud_symbol_trail_update;
  s->point_count = s->segment_count = 0;
  s->label = k_trail_text;
  std::memset(s->kind, 0, sizeof s->kind);
  s->kind[TRAIL_INTERVAL] = HUD_TRAIL_INTERVAL;
  s->kind[TRAIL_SERIAL] = serial;
  s->flags |= HUD_SYM_WORLD_SPACE;
  s->binding = binding;
  s->user = user;
}

void hud_symbol_trail_update(HudSymbol* s) {
  WorldObject* o = nullptr;
  if (g_hud_trail_mode == 1) {
    WorldObject* want = g_controlled_object && g_controlled_object->body ? g_controlled_object->body->target : nullptr;
    if (trail_contact(s) || s->binding != want) {
      release(s);
      hud_symbol_trail_init(s, want, 0);
    }
    o = want;
  } else {
    if (s->binding && !trail_contact(s)) s->binding = nullptr;  // bound in trail mode 1
    ContactEntry* c = trail_contact(s);
    if (c && !contact_listed(c)) {
      release(s);
      c = nullptr;
    }
    if (!c) {
      hud_symbol_trail_init(s, nullptr, 0);
      for (int32_t i = 0; i < CONTACTS_MAX && g_contact_list[i]; i++) {
        ContactEntry* e = g_contact_list[i];
        const PartNode* p = hud_root_part(e->object);
        if (!e->object || (e->flags & CONTACT_TRAIL) || follows_carrier(e->object)) continue;
        if (!p || !p->node || !full_model(p)) continue;
        e->flags |= CONTACT_TRAIL;
        s->contact = e;
        c = e;
        break;
      }
    }
    o = c ? c->object : nullptr;
  }
  if (!o || !(o->flags & OBJ_IN_USE) || !o->body || !o->controller) return;
  const PartNode* root = hud_root_part(o);
  const Model* model = full_model(root);
  if (!model) return;
  const float speed = o->body->speed;
  intptr_t interval = s->kind[TRAIL_INTERVAL];
  if (speed > HUD_TRAIL_HIGH)
    interval = 1;
  else if (speed > HUD_TRAIL_MEDIUM)
    interval = 3;
  s->kind[TRAIL_TIMER] += g_frame_ticks;
  if (s->kind[TRAIL_TIMER] < interval) return;
  s->kind[TRAIL_TIMER] -= interval;
  const uint8_t colour = object_colour(o);
  if (speed > HUD_TRAIL_LAYING) {
    const int16_t c = int16_t(s->kind[TRAIL_POINT]), g = int16_t(s->kind[TRAIL_SEGMENT]);
    const Mat4& m = o->controller->render_matrix;
    float back = -model->bounds_max[2];
    if (!(o->controller->role_bits & ROLE_CRAFT) && o->body->local_velocity.z < 0.0f) back = -back;
    const float xs[2] = {model->bounds_max[0], model->bounds_min[0]};
    for (int k = 0; k < 2; k++) {
      const Vec3 a = {xs[k], 0.0f, 0.0f};
      Vec3 w;
      mat4_rotate_dir(&w, &a, &m);
      hud_point_set_world(&s->points[c + k], w.x + m.m[12] + back * m.m[8], w.y + m.m[13] + back * m.m[9],
                          w.z + m.m[14] + back * m.m[10]);
    }
    // A rung, and two segments that the next rung makes the rails to this one.
    hud_segment_set(&s->segments[g], c, int16_t(c + 1), colour);
    hud_segment_set(&s->segments[g + 1], c, c, colour);
    hud_segment_set(&s->segments[g + 2], c, c, colour);
    if (g > 0 || s->segment_count > 2) {
      const int16_t g1 = int16_t(g > 0 ? g - 1 : 137), g2 = int16_t(g > 0 ? g - 2 : 136);
      const int16_t before = int16_t(c >= 2 ? c - 2 : c - 2 + HUD_SYMBOL_POINTS);
      hud_segment_set(&s->segments[g2], before, c, colour);
      hud_segment_set(&s->segments[g1], int16_t(before + 1), int16_t(c + 1), colour);
    }
    if (s->point_count < c + 2) s->point_count = int16_t(c + 2);
    if (s->segment_count < g + 3) s->segment_count = int16_t(g + 3);
    s->kind[TRAIL_POINT] = c + 3 >= HUD_SYMBOL_POINTS ? 0 : c + 2;
    s->kind[TRAIL_SEGMENT] = g + 5 >= HUD_SYMBOL_SEGMENTS ? 0 : g + 3;
  }
  if (s->kind[TRAIL_SEGMENT] % 9 == 0) fade(s);
  // A trail whose newest end has faded out gets shorter.
  while (s->segment_count > 0) {
    const uint8_t c = s->segments[s->segment_count - 1].colour;
    if (c != ramp_first(c)) break;
    s->segment_count--;
  }
  s->flags &= ~HUD_SYM_DEPTH_CUE;
}

void hud_symbol_threat_trail_init(HudSymbol* s, WorldObject* object, intptr_t user) {
  s->select = hud_symbol_threat_trail_init;
  s->draw = nullptr;
  s->update = hud_symbol_threat_trail_update;
  s->point_count = s->segment_count = 0;
  std::memset(s->kind, 0, sizeof s->kind);
  s->kind[TRAIL_INTERVAL] = HUD_THREAT_INTERVAL;
  s->flags |= HUD_SYM_SELF_SELECT;
  s->binding = object;
  s->user = user;
}

void hud_symbol_threat_trail_update(HudSymbol* s) {
  const intptr_t k = s->user;
  WorldObject* o = k >= 0 && k < WORLD_THREATS ? g_threat_objects[k] : nullptr;
  if (!o || !o->controller) {
    hud_symbol_threat_trail_init(s, s->binding, s->user);
    return;
  }
  s->kind[TRAIL_TIMER] += g_frame_ticks;
  if (s->kind[TRAIL_TIMER] < s->kind[TRAIL_INTERVAL]) return;
  s->kind[TRAIL_TIMER] -= s->kind[TRAIL_INTERVAL];
  const uint8_t colour = object_colour(o);
  const int16_t c = int16_t(s->kind[TRAIL_POINT]), g = int16_t(s->kind[TRAIL_SEGMENT]);
  const Mat4& m = o->controller->render_matrix;
  hud_point_set_world(&s->points[c], m.m[12], m.m[13], m.m[14]);
  if (s->point_count > 0) {
    hud_segment_set(&s->segments[g], int16_t(c > 0 ? c - 1 : c - 1 + HUD_SYMBOL_POINTS), c, colour);
    if (s->segment_count < g + 1) s->segment_count = int16_t(g + 1);
    s->kind[TRAIL_SEGMENT] = g + 2 >= HUD_SYMBOL_SEGMENTS ? 0 : g + 1;
  }
  if (s->point_count < c + 1) s->point_count = int16_t(c + 1);
  s->kind[TRAIL_POINT] = c + 2 >= HUD_SYMBOL_POINTS ? 0 : c + 1;
  if (s->kind[TRAIL_SEGMENT] % 9 == 0)
    for (int16_t i = 0; i < s->segment_count; i++) {
      uint8_t& h = s->segments[i].colour;
      if (h != 0 && h > colour - 24) h--;
    }
  s->flags &= ~HUD_SYM_DEPTH_CUE;
}

// ---- Box helpers -----------------------------------------------------------------------------------

void hud_clamp_to_box(float v[2], float left, float top, float right, float bottom) {
  if (v[0] <= left && v[0] != 0.0f) v[1] *= left / v[0], v[0] = left;
  if (v[1] <= top && v[1] != 0.0f) v[0] *= top / v[1], v[1] = top;
  if (v[0] > right) v[1] *= right / v[0], v[0] = right;
  if (v[1] > bottom) v[0] *= bottom / v[1], v[1] = bottom;
}

int16_t hud_push_to_box_edge(float v[2], float left, float top, float right, float bottom) {
  int16_t edge;
  if (v[0] <= 0.0f) {
    if (v[0] != 0.0f) v[1] *= left / v[0];
    v[0] = left;
    edge = 0;
  } else if (v[1] <= 0.0f) {
    if (v[1] != 0.0f) v[0] *= top / v[1];
    v[1] = top;
    edge = 1;
  } else {
    v[1] *= right / v[0];
    v[0] = right;
    edge = 2;
  }
  hud_clamp_to_box(v, left, top, right, bottom);
  return edge;
}

// ---- Contact brackets -----------------------------------------------------------------------------

void hud_scanner_create(HudSymbol* s, WorldObject* object, intptr_t user) {
  s->select = nullptr;
  s->update = nullptr;
  s->draw = hud_scanner_draw;
  s->point_count = s->segment_count = 0;
  s->binding = object;
  s->user = user;
}

namespace {

// Brackets of leg l at the four corners of a box (centre-relative).
void corners(const int16_t b[4], int32_t l, uint8_t colour) {
  hud_view_line(b[0], b[1], b[0] + l, b[1], colour), hud_view_line(b[0], b[1], b[0], b[1] + l, colour);
  hud_view_line(b[2], b[1], b[2] - l, b[1], colour), hud_view_line(b[2], b[1], b[2], b[1] + l, colour);
  hud_view_line(b[2], b[3], b[2] - l, b[3], colour), hud_view_line(b[2], b[3], b[2], b[3] - l, colour);
  hud_view_line(b[0], b[3], b[0] + l, b[3], colour), hud_view_line(b[0], b[3], b[0], b[3] - l, colour);
}

int32_t leg_of(const int16_t b[4]) {
  int32_t l = (b[2] - b[0]) / 4;
  if ((b[3] - b[1]) / 4 < l) l = (b[3] - b[1]) / 4;
  return l > 6 ? 6 : l;
}

int32_t clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The object's place in the eye frame (orthographic in the tactical grid view).
bool eye_place(const WorldObject* eye, const PartNode* p, Vec3* e) {
  const Mat4& m = eye->body->matrix;
  const Vec3 v = {p->centre.x - m.m[12], p->centre.y - m.m[13], p->centre.z - m.m[14]};
  mat4_unrotate_dir(e, &v, &m);
  return true;
}

bool screen_point(const WorldObject* eye, const PartNode* p, const Vec3& e, float* sx, float* sy) {
  if (g_tac_grid_mode) {
    const Mat4& m = eye->body->matrix;
    const Vec3 v = {p->centre.x - m.m[12], p->centre.y - m.m[13], p->centre.z - m.m[14]};
    const ObjectController* c = eye->controller;
    float scale = float((c ? int32_t(c->slot[3]) : 0) * 56);
    if (scale == 0.0f) scale = 1.0f;
    const int32_t mode = c ? int32_t(c->slot[1]) : 2;
    float a = v.x, b = v.y;
    if (mode == 0) a = v.z, b = v.y;
    if (mode == 1) a = v.x, b = -v.z;
    *sx = a / scale, *sy = b / scale;
    return true;
  }
  if (!(e.z > 0.0f)) return false;
  *sx = e.x * g_focal_length / e.z, *sy = e.y * g_focal_length / e.z;
  return true;
}

// The view's edges relative to its centre.
struct ViewBox {
  float left, top, right, bottom;
};
ViewBox view_box(float inset) {
  return {g_clip_rect.left - g_view_centre[0] + inset, g_clip_rect.top - g_view_centre[1] + inset,
          g_clip_rect.right - g_view_centre[0] - inset, g_clip_rect.bottom - g_view_centre[1] - inset};
}

// The arrow at the view's edge toward a target off the screen: two 8-pixel strokes back
// from the tip, pointing out of the edge the point lies on.
constexpr float ARROW_INSET = 10.0f;
void edge_arrow(float x, float y, const ViewBox& v, uint8_t colour) {
  const int32_t ix = hud_pixel(x), iy = hud_pixel(y);
  int32_t dx = 0, dy = 0;
  if (x <= v.left + 0.5f)
    dx = 8;
  else if (x >= v.right - 0.5f)
    dx = -8;
  if (y <= v.top + 0.5f)
    dy = 8;
  else if (y >= v.bottom - 0.5f)
    dy = -8;
  if (dx != 0 && dy != 0) {  // a corner: the arrow points out along the diagonal
    hud_view_line(ix, iy, ix + dx, iy, colour);
    hud_view_line(ix, iy, ix, iy + dy, colour);
  } else if (dx != 0) {
    hud_view_line(ix, iy, ix + dx, iy - 8, colour);
    hud_view_line(ix, iy, ix + dx, iy + 8, colour);
  } else {
    hud_view_line(ix, iy, ix - 8, iy + dy, colour);
    hud_view_line(ix, iy, ix + 8, iy + dy, colour);
  }
}

bool rect_holds(const int16_t r[4], float x, float y) {
  constexpr float SLACK = 4.0f;
  return x >= r[0] - SLACK && x <= r[2] + SLACK && y >= r[1] - SLACK && y <= r[3] + SLACK;
}

bool shows_model(const PartNode* p) {
  return p && p->node && p->node->model && p->node->model != p->lod_models[2] && p->node->model != g_null_model;
}

// The bracket texts of a frame, kept apart: the rectangles of the texts drawn so far, and
// the distance labels waiting to be placed once the loop has drawn the target's texts.
constexpr int32_t BRACKET_TEXTS_MAX = 64, LABEL_TRIES = 4;
struct PendingLabel {
  float distance;
  int32_t x, y;
  uint8_t colour;
  char text[HUD_TEXT];
};
int16_t s_taken[BRACKET_TEXTS_MAX][4];
int32_t s_taken_count;
PendingLabel s_pending[BRACKET_TEXTS_MAX];
int32_t s_pending_count;

// The rectangle a view text at (x, y) covers: y is its baseline.
void text_rect(int32_t x, int32_t y, const char* text, int16_t out[4]) {
  int16_t w = 0, h = 0;
  if (g_hud_font && text) text_measure(text, g_hud_font, &w, &h);
  out[0] = int16_t(x), out[1] = int16_t(y - h), out[2] = int16_t(x + w), out[3] = int16_t(y);
}

// The first text drawn so far that the rectangle would cover, or null.
const int16_t* taken_by(const int16_t r[4]) {
  for (int32_t i = 0; i < s_taken_count; i++) {
    const int16_t* t = s_taken[i];
    if (r[0] <= t[2] && t[0] <= r[2] && r[1] <= t[3] && t[1] <= r[3]) return t;
  }
  return nullptr;
}

void take_rect(const int16_t r[4]) {
  if (s_taken_count < BRACKET_TEXTS_MAX) std::memcpy(s_taken[s_taken_count++], r, 4 * sizeof(int16_t));
}

// A text beside a bracket that is drawn where it stands (the target's name and damage).
void bracket_text(int32_t x, int32_t y, const char* text, uint8_t colour) {
  int16_t r[4];
  text_rect(x, y, text, r);
  take_rect(r);
  hud_view_text(x, y, text, colour);
}

// The distance labels, nearest first: each where it belongs when that is clear, else just
// below the text it would cover (a few times), else left out, so that no two texts are
// drawn over each other.
void place_distance_labels() {
  std::sort(s_pending, s_pending + s_pending_count,
            [](const PendingLabel& a, const PendingLabel& b) { return a.distance < b.distance; });
  for (int32_t i = 0; i < s_pending_count; i++) {
    const PendingLabel& l = s_pending[i];
    int16_t r[4];
    text_rect(l.x, l.y, l.text, r);
    const int16_t h = int16_t(r[3] - r[1]);
    for (int32_t k = 0; k < LABEL_TRIES; k++) {
      const int16_t* t = taken_by(r);
      if (!t) {
        take_rect(r);
        hud_view_text(l.x, r[3], l.text, l.colour);
        break;
      }
      r[1] = int16_t(t[3] + 1), r[3] = int16_t(r[1] + h);
    }
  }
  s_pending_count = s_taken_count = 0;
}

float contact_distance(const ContactEntry& c, const WorldObject* o) {
  float d;
  const float radius = o->body ? o->body->radius : 0.0f;
  const WorldObject* player = g_player_craft;
  if (o->controller && (o->controller->flags & CTRL_RESPAWN)) {
    if (player && player->body && (player->flags & OBJ_MARK_B) && player->body->orbit_body == o)
      d = player->body->altitude;
    else
      d = c.distance - radius / (g_radius_scale != 0.0f ? g_radius_scale : 1.0f);
  } else {
    d = c.distance - radius;
  }
  d /= HUD_UNIT;
  return d > 0.0f ? d : 0.0f;
}

}  // namespace

void hud_scanner_draw(HudSymbol*) {
  if (g_free_camera) return;
  if (g_screen_jam_ticks > 0 && hud_rand() % 500 < g_screen_jam_ticks) return;
  const WorldObject* eye = hud_view_eye();
  if (!eye || !eye->body) return;
  const WorldObject* craft = g_controlled_object;
  const Body* cb = craft ? craft->body : nullptr;
  const ViewBox view = view_box(0.0f);
  g_lock_cross_shown = 0;
  for (ContactEntry& c : g_contacts) {
    WorldObject* o = c.object;
    if ((c.flags & (CONTACT_IN_USE | CONTACT_LISTED)) != (CONTACT_IN_USE | CONTACT_LISTED) || !o) continue;
    PartNode* p = hud_root_part(o);
    if (!(o->flags & OBJ_IN_USE) || !p) continue;
    const bool current = g_current_contact == &c;
    const float d = contact_distance(c, o);
    int32_t colour = contacts_class_colour(c.class_bits);
    if (o == g_announced_object && g_mission_clock % 40 > 20) colour = 0;
    if (c.highlight > 0 && c.highlight % 20 > 10) colour -= 7;
    Vec3 e;
    eye_place(eye, p, &e);
    // Turret marks: the craft's turret crews on slots 0 and 1 aiming at this object.
    bool above = false, below = false;
    if (cb && cb->pilot && (e.z > 0.0f || (e.z != 0.0f && std::fabs(e.y / e.z) > HUD_TURRET_SLOPE))) {
      if (cb->pilot->turrets[1].target == o && e.y > 0.0f) above = true;
      if (cb->pilot->turrets[0].target == o && e.y < 0.0f) below = true;
    }
    float sx = 0.0f, sy = 0.0f;
    const bool front = screen_point(eye, p, e, &sx, &sy);
    if (current && front) g_target_offset = {float(hud_pixel(sx)), float(hud_pixel(sy)), 0.0f};
    const bool inside = front && sx >= view.left && sx <= view.right && sy >= view.top && sy <= view.bottom;
    if (inside && c.kind != CONTACT_KIND_BODY && c.kind != CONTACT_KIND_JUMP_POINT) {
      int16_t box[4];
      // The model's rectangle is the render's of this frame only when it holds the
      // object's own point: a model beyond the far plane is not drawn and its rectangle
      // is an old one (or another object's, from the slot's last owner).
      const bool model = shows_model(p) && rect_holds(p->screen_rect, sx, sy);
      if (model) {
        std::memcpy(box, p->screen_rect, sizeof box);
      } else {
        const int32_t ix = hud_pixel(sx), iy = hud_pixel(sy);
        box[0] = int16_t(ix - 8), box[1] = int16_t(iy - 8), box[2] = int16_t(ix + 8), box[3] = int16_t(iy + 8);
        std::memcpy(p->screen_rect, box, sizeof box);
      }
      const int32_t l = leg_of(box);
      const uint8_t k = uint8_t(colour);
      corners(box, l, current ? k : uint8_t(colour - 2));
      const int32_t mx = (box[0] + box[2]) / 2, my = (box[1] + box[3]) / 2;
      if (cb && cb->target == o) {
        hud_view_line(mx, box[1], mx, box[1] - l, k), hud_view_line(mx, box[3], mx, box[3] + l, k);
        hud_view_line(box[0], my, box[0] - l, my, k), hud_view_line(box[2], my, box[2] + l, my, k);
        if (!g_hold_lock_cross && !g_auto_aim) {
          const int32_t s = std::max(clamp((box[2] - box[0]) / 2, 18, 40), clamp((box[3] - box[1]) / 2, 18, 40));
          hud_view_line(mx - s + 4, my - s + 4, mx + s - 4, my + s - 4, k);
          hud_view_line(mx + s - 4, my - s + 4, mx - s + 4, my + s - 4, k);
          g_lock_cross_shown = 255;
        }
      }
      for (int pass = 0; pass < (model ? 2 : 1); pass++) {
        const int32_t w = pass == 0 ? 3 : 6;
        if (above)
          hud_view_line(mx - w, box[1] - 2 - w, mx, box[1] - 2, k),
              hud_view_line(mx, box[1] - 2, mx + w, box[1] - 2 - w, k);
        if (below)
          hud_view_line(mx - w, box[3] + 2 + w, mx, box[3] + 2, k),
              hud_view_line(mx, box[3] + 2, mx + w, box[3] + 2 + w, k);
      }
      char text[HUD_TEXT];
      if (current) {
        const int16_t grown[4] = {int16_t(box[0] - 2), int16_t(box[1] - 2), int16_t(box[2] + 2), int16_t(box[3] + 2)};
        hud_target_box_slide(grown);
        const int16_t slid[4] = {g_target_box.left, g_target_box.top, g_target_box.right, g_target_box.bottom};
        corners(slid, l + 2, k);
        const AiPilot* pilot = o->body ? o->body->pilot : nullptr;
        if (pilot && pilot->second_text && !(c.class_bits & CONTACT_CLASS_UNKNOWN))
          bracket_text(slid[2] + 4, slid[1] + 6, pilot->second_text, k);
      }
      // The damage below the label, clear of it however small the box.
      const int32_t damage_y = current ? std::max(int32_t(g_target_box.bottom), g_target_box.top + 16) : box[3];
      const bool linked = craft && craft->controller && craft->controller->linked == o;
      if ((current || linked) && o->body && o->body->pilot && o->body->pilot->max_hull > 0) {
        const AiPilot* pilot = o->body->pilot;
        std::snprintf(text, sizeof text, "%d%%", int(hud_damage_percent(pilot)));
        bracket_text((current ? g_target_box.right : box[2]) + 4, damage_y, text, k);
      } else if (!current && d < HUD_LABEL_RANGE) {
        hud_format_unit_distance(text, sizeof text, d, HUD_BRACKET_KILO);
        if (s_pending_count < BRACKET_TEXTS_MAX) {
          PendingLabel& l = s_pending[s_pending_count++];
          l = PendingLabel{d, box[0] - 3 - text_width(text), box[3], uint8_t(colour - 2), {}};
          std::snprintf(l.text, sizeof l.text, "%s", text);
        }
      }
    } else if (!inside && current && !g_target_angles) {
      // Off the screen or behind: an arrow at the view's edge toward the target.
      const ViewBox inner = view_box(ARROW_INSET);
      float v[2] = {sx, sy};
      if (front)
        hud_clamp_to_box(v, inner.left, inner.top, inner.right, inner.bottom);
      else {
        v[0] = e.x, v[1] = e.y;
        if (v[0] == 0.0f && v[1] == 0.0f) v[1] = 1.0f;  // straight behind: below the centre
        hud_push_to_box_edge(v, inner.left, inner.top, inner.right, inner.bottom);
      }
      g_target_offset = {float(hud_pixel(v[0])), float(hud_pixel(v[1])), 0.0f};
      edge_arrow(v[0], v[1], inner, uint8_t(colour));
    }
  }
  place_distance_labels();
  // The nearest threats flash their own brackets.
  if (!g_tac_grid_mode && g_time_ticks % 20 > 10)
    for (WorldObject* t : g_threat_objects) {
      const PartNode* p = hud_root_part(t);
      if (!t || !p || !p->node || !p->node->model || p->node->model != (p->lod_models[0] ? p->lod_models[0] : p->model))
        continue;
      const Vec3& e = p->view_pos;
      if (!(e.z > 0.0f) || !rect_holds(p->screen_rect, e.x * g_focal_length / e.z, e.y * g_focal_length / e.z))
        continue;
      corners(p->screen_rect, leg_of(p->screen_rect), 242);
    }
  hud_target_box_draw(&g_weapon_view_cone);
  g_announced_object = nullptr;
}
