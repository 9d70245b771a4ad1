// The cockpit overlay: the 2D layer of the HUD, drawn into the back buffer over the view
// (clipped to g_clip_rect) after the vector symbols. Caption and debug text, the sight
// with its aim and lead marks, the mission clock and the status texts, the heading tape
// and pitch ladder toward the target, orbit read-outs, the jump lamps, the ship-system
// bars, the drive countdown and the speed scale whose set-speed label the mouse drags.
//
// Every text is formatted into a HUD_TEXT buffer with snprintf; texts that come from the
// game's text table and carry a value are filled by hud_format_text, which takes the
// text as data (one %s or %d is replaced, nothing else is interpreted).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ai/behave.h"
#include "ai/pilot.h"
#include "app/app.h"
#include "app/input.h"
#include "cockpit/hud.h"
#include "cockpit/player.h"
#include "cockpit/readouts.h"
#include "cockpit/vector.h"
#include "combat/fire.h"
#include "combat/contacts.h"
#include "combat/launcher.h"
#include "combat/target.h"
#include "gfx/line.h"
#include "gfx/raster.h"
#include "gfx/text.h"
#include "res/file.h"
#include "scene/cam.h"
#include "scene/scaled.h"
#include "scene/scene.h"
#include "script/commands.h"
#include "script/cond.h"
#include "script/hooks.h"
#include "script/scr.h"
#include "script/sym.h"
#include "world/flight.h"
#include "world/hooks.h"
#include "world/obj.h"
#include "world/part.h"
#include "world/readouts.h"
#include "world/step.h"
#include "world/weapons.h"

int16_t g_debug_info_level;
uint8_t g_wingman_prefix;
uint8_t g_show_score;
uint8_t g_beacon_shown;
WorldObject* g_beacon_object;
uint8_t g_target_angles;
uint8_t g_auto_aim;
Picture* g_sight_emblem;
RlePicture* g_sight_emblem_work;
Vec3 g_target_offset;
float g_hud_tape_span = HUD_TAPE_SPAN;
float g_hud_ladder_span = HUD_TAPE_SPAN;
Picture* g_jump_lamp_pictures[10];
HudSymbol* g_hud_radar_a;
uint8_t g_speed_drag;
ClipRect g_speed_grip;
float g_speed_origin, g_speed_slope;
Widget g_hud_bar;

namespace {

// The rectangle of the view: L, T, R, B.
int16_t L, T, R, B;

void line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t colour) {
  gfx_line_clipped(g_back_buffer, int16_t(x0), int16_t(y0), int16_t(x1), int16_t(y1), colour, &g_clip_rect);
}

void text_at(int32_t x, int32_t y, const char* text, uint8_t colour, const ClipRect* clip = &g_clip_rect) {
  if (!g_hud_font || !text) return;
  int16_t px = int16_t(x), py = int16_t(y);
  text_draw(g_back_buffer, &px, &py, text, g_hud_font, colour, clip);
}

int16_t text_width(const char* text) {
  int16_t w = 0, h = 0;
  if (g_hud_font && text) text_measure(text, g_hud_font, &w, &h);
  return w;
}

void centred(int32_t y, const char* text, uint8_t colour) {
  text_at(int32_t(L + R) / 2 - text_width(text) / 2, y, text, colour);
}

const char* game_text(int32_t n) { return (n >= 0 && n < SCR_TEXT_SLOTS) ? g_scr_text_table[n] : nullptr; }

const char* pilot_name(const WorldObject* o) {
  return (o && g_world_hooks.pilot_name) ? g_world_hooks.pilot_name(o) : nullptr;
}

int16_t pilot_class(const WorldObject* o) { return (o && g_hud_hooks.pilot_class) ? g_hud_hooks.pilot_class(o) : -1; }

WorldObject* contact(uint8_t* colour) {
  WorldObject* o = nullptr;
  uint8_t c = 97;
  if (!g_hud_hooks.current_contact || !g_hud_hooks.current_contact(&o, &c)) return nullptr;
  if (colour) *colour = c;
  return o;
}

// A number cut toward zero as an int, held inside the int range (a read-out of a huge or
// broken value must not be an undefined conversion).
int32_t whole(double v) {
  if (!(v > -2.0e9)) return v != v ? 0 : -2000000000;
  if (v > 2.0e9) return 2000000000;
  return int32_t(v);
}

// Projects a world point around (cx, cy): false when it is not in front of the eye.
bool project(const Vec3& world, int32_t cx, int32_t cy, int32_t* x, int32_t* y) {
  Vec3 e;
  if (!hud_eye_point(world, &e) || !(e.z > 0.0f)) return false;
  *x = cx + whole(double(e.x) * g_focal_length / e.z);
  *y = cy + whole(double(e.y) * g_focal_length / e.z);
  return true;
}

Vec3 translation(const WorldObject* o) { return {o->body->matrix.m[12], o->body->matrix.m[13], o->body->matrix.m[14]}; }

// The aim mark follows the selected launcher when it is a gun: along its mount direction
// from its mount offset.
bool aim_active(const WorldObject* craft, Vec3* dir, Vec3* offset) {
  if (!craft || !g_auto_aim || !craft->body) return false;
  const Launcher* l = craft->body->selected_launcher;
  if (!l || !(l->flags & LAUNCHER_GUN)) return false;
  mount_dir_vector(dir, l->direction);
  *offset = l->mount_offset;
  return true;
}

void draw_lamps(int16_t x, int16_t y, uint8_t bits) {
  // The built-in lamps: an 18 x 24 frame filled dark (unlit) or bright (lit) green.
  static uint8_t pixels[2][18 * 24];
  static Picture built_in[2];
  if (!built_in[0].pixels)
    for (int lit = 0; lit < 2; lit++) {
      for (int r = 0; r < 24; r++)
        for (int c = 0; c < 18; c++) {
          const bool edge = r == 0 || r == 23 || c == 0 || c == 17;
          pixels[lit][r * 18 + c] = uint8_t(edge ? 120 : (lit ? 138 : 114));
        }
      built_in[lit] = {pixels[lit], 18, 24, 0, 0};
    }
  for (int k = 0; k < 5; k++) {
    const int lit = (bits >> k) & 1;
    const Picture* p = g_jump_lamp_pictures[2 * k + lit] ? g_jump_lamp_pictures[2 * k + lit] : &built_in[lit];
    gfx_draw_picture(g_back_buffer, p, &g_clip_rect, int16_t(x + 19 * k), y);
  }
}

void draw_bar(void (*paint)(Widget*), int16_t left, int16_t top, int16_t w, int16_t h, float value, float maximum) {
  Widget& b = g_hud_bar;
  b.anchor = ANCHOR_TOP_LEFT;
  b.parent = nullptr;
  b.x = left, b.y = top, b.w = w, b.h = h;
  b.value = value;
  b.maximum = maximum;
  paint(&b);
}

// The row of the set-speed label's middle: beside its marker at row q, unless that puts it
// over the current speed's label (at row s): then just above that label, or just below it
// when there is no room above (a label's top is kept at top or below).
int32_t set_label_row(int32_t q, int32_t s, int32_t top) {
  constexpr int32_t HALF = 5, APART = 2 * HALF + 1;
  const int32_t ql = std::max(q, top + HALF), sl = std::max(s, top + HALF);
  if (std::abs(ql - sl) >= APART) return q;
  return q <= s && sl - APART >= top + HALF ? sl - APART : sl + APART;
}

// Whether the set speed's label reads otherwise than the current speed's: when both read
// the same, the current speed's label says it for both.
bool reads_apart(float set, float speed) {
  char a[HUD_TEXT], b[HUD_TEXT];
  hud_speed_label_text(set / HUD_UNIT, a, sizeof a);
  hud_speed_label_text(speed / HUD_UNIT, b, sizeof b);
  return std::strcmp(a, b) != 0;
}

void draw_speed_scale(WorldObject* craft) {
  Body* body = craft->body;
  int32_t x = L + 76, g = L + 28;
  if (g < 0) {
    x -= g;
    g = 0;
  }
  // The scale stands 60 rows above the view's middle, but never so high that its labels
  // (kept at 15 rows above its top at most) leave the view: in the cockpit's small world
  // view they ran up over the buttons above it.
  const int32_t y = std::max(int32_t(T + B) / 2 - 110, int32_t(T) + 15);
  line(x, y, x, y + 100, g_hud_colour);
  auto triangle = [&](int32_t q) {
    line(x, q, x + 5, q - 5, g_hud_colour);
    line(x, q, x + 5, q + 5, g_hud_colour);
    line(x + 5, q - 5, x + 5, q + 5, g_hud_colour);
  };
  auto grip = [&](int32_t q) { g_speed_grip = {int16_t(g), int16_t(q - 5), int16_t(x - 5), int16_t(q + 5)}; };
  if (body->flags & BODY_DRIVE) {
    g_speed_slope = HUD_LOG_SLOPE;
    g_speed_origin = float(y + 100);
    for (int k = 0; k <= 5; k++) line(x - 5, y + 20 * k, x, y + 20 * k, g_hud_colour);
    const int32_t q = y + 100 - whole((g_drive_log_set - HUD_LOG_E) * HUD_LOG_P / HUD_LOG_E);
    const int32_t s = y + 100 - whole((g_drive_log_speed - HUD_LOG_E) * HUD_LOG_P / HUD_LOG_E);
    const int32_t ql = set_label_row(q, s, y - 15);
    grip(q);
    const float set = std::pow(10.0f, g_drive_log_set), speed = std::pow(10.0f, g_drive_log_speed);
    if (g_drive_log_set != g_drive_log_speed && reads_apart(set, speed))
      hud_speed_label(set / HUD_UNIT, int16_t(g), int16_t(ql - 5), int16_t(x - 5), int16_t(ql + 5), int16_t(y - 15));
    triangle(q);
    line(x - 5, s, x + 10, s, g_hud_colour);
    hud_speed_label(speed / HUD_UNIT, int16_t(g), int16_t(s - 5), int16_t(x - 5), int16_t(s + 5), int16_t(y - 15));
  } else {
    line(x - 5, y, x, y, g_hud_colour);
    line(x - 10, y + 50, x, y + 50, g_hud_colour);
    line(x - 5, y + 100, x, y + 100, g_hud_colour);
    const float v = body->flight_model ? body->flight_model->max_speed : 0.0f;
    // A craft without a speed limit shows its markers at the scale's middle.
    const float vmax = v > 0.0f ? v : 1.0f;
    g_speed_origin = float(y + 50);
    g_speed_slope = vmax / HUD_SPEED_SCALE;
    float o = body->set_speed * HUD_SPEED_SCALE / vmax;
    if (o > HUD_SPEED_SCALE) o = 50.0f;
    const int32_t q = y - whole(o) + 50;
    const float speed = body->speed_mode != 0 ? body->local_velocity.z : body->speed;
    float c = speed * HUD_SPEED_SCALE / vmax;
    if (c > HUD_SPEED_SCALE) c = 50.0f;
    if (c < HUD_SPEED_LOW) c = -50.0f;
    const int32_t s = y - whole(c) + 50;
    const int32_t ql = set_label_row(q, s, y - 15);
    grip(q);
    if (body->set_speed != speed && reads_apart(body->set_speed, speed))
      hud_speed_label(body->set_speed / HUD_UNIT, int16_t(g), int16_t(ql - 5), int16_t(x - 5), int16_t(ql + 5),
                      int16_t(y - 15));
    triangle(q);
    line(x - 5, s, x + 10, s, g_hud_colour);
    hud_speed_label(speed / HUD_UNIT, int16_t(g), int16_t(s - 5), int16_t(x - 5), int16_t(s + 5), int16_t(y - 15));
  }
  // The drag: button 1 down over the label starts it; it lasts until the button is up.
  if (!g_key_table[INPUT_KEY_MOUSE_LEFT]) {
    g_speed_drag = 0;
  } else if (g_mouse_x > g_speed_grip.left && g_mouse_x < g_speed_grip.right && g_mouse_y > g_speed_grip.top &&
             g_mouse_y < g_speed_grip.bottom) {
    g_speed_drag = 255;
  }
  if (g_speed_drag) {
    const float rows = g_speed_origin - float(g_mouse_y);
    if (body->flags & BODY_DRIVE) {
      body->set_speed = std::pow(10.0f, rows * g_speed_slope - HUD_LOG_E0);
      g_drive_log_set = std::log10(body->set_speed);
    } else {
      body->set_speed = rows * g_speed_slope;
    }
    if (g_hud_hooks.player_speed_clamp) g_hud_hooks.player_speed_clamp();
  }
}

// Debug level 2: what the AI knows of the current contact's pilot, and frame counters.
void draw_debug_pilot() {
  uint8_t colour = 97;
  WorldObject* o = contact(&colour);
  if (!o || !o->body || !o->body->pilot) return;
  Body* b = o->body;
  colour = o->controller ? contacts_class_colour(o->controller->role_bits) : colour;
  char lines[24][HUD_TEXT];
  int n = 0;
  auto add = [&](const char* fmt, auto... args) {
    if (n < 24) std::snprintf(lines[n++], HUD_TEXT, fmt, args...);
  };
  auto name_of = [](const WorldObject* x) -> const char* {
    if (!x) return "none";
    if (const char* p = pilot_name(x)) return p;
    return "unnamed";
  };
  float size = 0.0f;
  if (o->controller && o->controller->root) {
    Vec3 e;
    const Vec3 w = translation(o);
    if (hud_eye_point(w, &e) && e.z != 0.0f) size = o->controller->root->radius * SCENE_LOD_K / std::fabs(e.z);
  }
  add("%s  size %d", name_of(o), whole(size));
  // What the pilot is doing: its goal slot, the behaviour on top of its stack and its step.
  AiPilot* pilot = b->pilot;
  const int16_t g = pilot->current_goal;
  const char* goal = g >= 0 && g < AI_GOALS ? pilot->goals[g].name : nullptr;
  add("%s", goal ? goal : "no goal");
  const BehaviourFrame* top = ai_top_frame(pilot);
  const char* behaviour = top->id >= 0 && top->id < AI_BEHAVIOURS ? g_behaviour_names[top->id] : nullptr;
  add("%s", behaviour ? behaviour : "no behaviour");
  add("step %d", int(top->step));
  add("second %s", name_of(b->second_target));
  add("target %s", name_of(b->target));
  add("nearest %s", name_of(o->controller ? o->controller->nearest : nullptr));
  add("health %d", int(b->health));
  add("%s", (b->flags & BODY_DRIVE) ? "drive" : "engine");
  add("speed %d", whole(b->speed / HUD_UNIT));
  add("yaw %d roll %d pitch %d", whole(o->yaw), whole(o->roll), whole(o->pitch));
  add("vel %d %d %d", whole(b->local_velocity.x), whole(b->local_velocity.y), whole(b->local_velocity.z));
  add("thrust %d %d %d", whole(b->thrust[0]), whole(b->thrust[1]), whole(b->thrust[2]));
  if (o->flags & OBJ_MARK_B) add("alt %d", whole(b->altitude / HUD_UNIT));
  for (int i = 0; i < n; i++) text_at(L + 48, T + 16 + 10 * i, lines[i], colour);
}

// Debug level 2's frame counters: the scaled objects transformed and drawn in detail since
// the last look (then counted afresh), and the two level-of-detail sizes.
void draw_debug_counters() {
  char t[HUD_TEXT];
  const int32_t x = int32_t(L + R) * 3 / 4 + 4;
  std::snprintf(t, sizeof t, "scaled %d detail %d", int(g_scaled_transform_count), int(g_scaled_detail_count));
  text_at(x, T + 28, t, g_hud_colour);
  g_scaled_transform_count = g_scaled_detail_count = 0;
  std::snprintf(t, sizeof t, "lod %d %d", whole(g_lod_null_size), whole(g_lod_full_size));
  text_at(x, T + 38, t, g_hud_colour);
}

}  // namespace

// ---- Helpers --------------------------------------------------------------------------------------

void hud_format_text(char* out, size_t size, const char* text, const char* value) {
  if (!out || size == 0) return;
  size_t n = 0;
  bool used = false;
  for (const char* p = text ? text : ""; *p && n + 1 < size; p++) {
    if (p[0] == '%' && p[1] == '%') {
      out[n++] = '%';
      p++;
    } else if (!used && p[0] == '%' && (p[1] == 's' || p[1] == 'd' || p[1] == 'i')) {
      for (const char* v = value ? value : ""; *v && n + 1 < size; v++) out[n++] = *v;
      used = true;
      p++;
    } else {
      out[n++] = *p;
    }
  }
  out[n] = 0;
}

float hud_angle_deg(float a, float b) {
  if (a == 0.0f && b == 0.0f) return 0.0f;
  if (a >= 0.0f) return 90.0f - std::atan(b / a) * HUD_DEG_PER_RAD;
  return -std::atan(b / a) * HUD_DEG_PER_RAD - 90.0f;
}

void hud_speed_label_text(float value, char* out, size_t size) {
  if (!out || size == 0) return;
  if (!std::isfinite(value)) {
    std::snprintf(out, size, "%s", "--");
    return;
  }
  if (std::fabs(value) < HUD_LABEL_EXP_LIMIT) {
    std::snprintf(out, size, "%.1f", std::fabs(value) < HUD_LABEL_ZERO ? 0.0 : double(value));
    return;
  }
  // 1.5e+07 is shown as 1.5E7: a capital E, no sign of a positive exponent, no leading zeros.
  char raw[64];
  std::snprintf(raw, sizeof raw, "%.1e", double(value));
  char* e = std::strchr(raw, 'e');
  if (!e) {
    std::snprintf(out, size, "%s", raw);
    return;
  }
  *e = 0;
  const char* x = e + 1;
  const bool negative = *x == '-';
  if (*x == '+' || *x == '-') x++;
  while (*x == '0' && x[1]) x++;
  std::snprintf(out, size, "%sE%s%s", raw, negative ? "-" : "", x);
}

void hud_speed_label(float value, int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t top_limit) {
  if (top < top_limit) {
    const int16_t d = int16_t(top_limit - top);
    top = int16_t(top + d);
    bottom = int16_t(bottom + d);
  }
  if (left + 1 <= right - 1 && top + 1 <= bottom - 1)
    gfx_fill_rect_clipped(g_back_buffer, 0, &g_clip_rect, int16_t(left + 1), int16_t(top + 1), int16_t(right - 1),
                          int16_t(bottom - 1));
  ui_draw_frame(g_back_buffer, g_speed_drag ? 47 : g_hud_colour, left, top, right, bottom);
  char text[HUD_TEXT];
  hud_speed_label_text(value, text, sizeof text);
  static const ClipRect screen = {0, 0, 640, 480};
  text_at(left + 4, bottom - 1, text, g_hud_colour, &screen);
}

// The tape and the ladder: scales of angles relative to the target's direction, so the
// step whose tick is at the centre mark is -h (and the target's own direction is 0).
void hud_heading_tape(float h) {
  const int32_t xc = int32_t(L + R) / 2, y = T + 20;
  line(xc - 2, T, xc + 2, T, g_hud_colour);
  line(xc, T + 1, xc, T + 3, g_hud_colour);
  const int32_t n = int32_t(std::floor(-h / HUD_TAPE_STEP));
  const int32_t m = int32_t(std::floor(HUD_TAPE_C - g_hud_tape_span / HUD_TAPE_STEP));
  for (int32_t t = 10 * (n - m); t <= 10 * (n + m); t += 10) {
    const float a = h + float(t);
    if (std::fabs(a) >= 85.0f) continue;  // beyond the side of the view
    const int32_t x = xc + whole(double(g_focal_length) * std::tan(a / HUD_DEG_PER_RAD));
    int32_t w = t;
    while (w > 180) w -= 360;
    while (w < -180) w += 360;
    line(x, y - 18, x, y - 12, g_hud_colour);
    if (w == 0) line(x, y + 2, x, y + 8, g_hud_colour);
    if (w % 30 == 0) {
      char label[HUD_TEXT];
      std::snprintf(label, sizeof label, "%d", int(w));
      text_at(x - text_width(label) / 2, y, label, g_hud_colour);
    } else if (w < 0) {
      line(x - 1, y - 8, x + 1, y - 6, g_hud_colour);
      line(x + 1, y - 6, x - 1, y - 4, g_hud_colour);
    } else {
      line(x + 1, y - 8, x - 1, y - 6, g_hud_colour);
      line(x - 1, y - 6, x + 1, y - 4, g_hud_colour);
    }
  }
}

void hud_pitch_ladder(float p) {
  const int32_t yc = int32_t(T + B) / 2, xr = R - 7;
  line(R, yc - 2, R, yc + 2, g_hud_colour);
  line(R - 3, yc, R - 1, yc, g_hud_colour);
  const int32_t n = int32_t(std::floor(-p / HUD_TAPE_STEP));
  const int32_t m = int32_t(std::floor(HUD_TAPE_C - g_hud_ladder_span / HUD_TAPE_STEP));
  for (int32_t t = 10 * (n - m); t <= 10 * (n + m); t += 10) {
    const float a = p + float(t);
    if (std::fabs(a) >= 85.0f) continue;
    const int32_t y = yc - whole(double(g_focal_length) * std::tan(a / HUD_DEG_PER_RAD));
    int32_t w = t;
    while (w > 180) w -= 360;
    while (w < -180) w += 360;
    char label[HUD_TEXT];
    std::snprintf(label, sizeof label, "%d", int(w));
    const int32_t lw = text_width(label);
    line(xr, y, xr + 6, y, g_hud_colour);
    if (w == 0) line(xr - lw - 6, y, xr - lw - 2, y, g_hud_colour);
    if (w % 30 == 0) {
      text_at(xr - lw, y + 4, label, g_hud_colour);
    } else if (w < 0) {
      line(xr - 4, y + 1, xr - 6, y - 1, g_hud_colour);
      line(xr - 6, y - 1, xr - 8, y + 1, g_hud_colour);
    } else {
      line(xr - 4, y - 1, xr - 6, y + 1, g_hud_colour);
      line(xr - 6, y + 1, xr - 8, y - 1, g_hud_colour);
    }
  }
}

// ---- The sight ------------------------------------------------------------------------------------

const char* const k_hud_sight_outline_symbol = "sight_outline";

namespace {
const ScriptSymbol* s_sight_outline;
bool s_sight_outline_looked_up;

// The shape the symbol holds now: null when there is no such symbol or it holds no shape.
// The symbol is looked up once a level; its shape is read at every draw, since a script
// that gives the name another shape frees the one it held.
VectorNode* sight_outline() {
  if (!s_sight_outline_looked_up) {
    s_sight_outline_looked_up = true;
    s_sight_outline = scr_find_symbol(k_hud_sight_outline_symbol);
  }
  return vec_symbol_shape(s_sight_outline);
}
}  // namespace

void hud_sight_outline_forget() {
  s_sight_outline = nullptr;
  s_sight_outline_looked_up = false;
}

void hud_draw_sight() {
  const int32_t l = L + 4, t = T + 4, r = R - 4, b = B - 4;
  const int32_t cx = (l + r) / 2, cy = (t + b) / 2;
  const uint8_t hc = g_hud_colour;
  line(l, t, l + 16, t, hc), line(l, t, l, t + 16, hc);
  line(r, t, r - 16, t, hc), line(r, t, r, t + 16, hc);
  line(r, b, r, b - 16, hc), line(r, b, r - 16, b, hc);
  line(l, b, l, b - 16, hc), line(l, b, l + 16, b, hc);

  WorldObject* craft = g_controlled_object;
  Body* body = craft ? craft->body : nullptr;
  // The aim mark: where the selected launcher's shot goes.
  bool aimed = false;
  uint8_t sight = hc;
  Vec3 dir, offset;
  if (body && aim_active(craft, &dir, &offset)) {
    WorldObject* target = body->target;
    uint8_t colour = 97;
    float d = 100000.0f;
    if (target && (target->flags & OBJ_IN_USE) && target->body) {
      colour = target->controller ? contacts_class_colour(target->controller->role_bits) : 97;
      Vec3 gap = {target->body->matrix.m[12] - body->matrix.m[12], target->body->matrix.m[13] - body->matrix.m[13],
                  target->body->matrix.m[14] - body->matrix.m[14]};
      d = vec3_approx_length(&gap);
      if (d < HUD_NEAR_AIM) d = 22000.0f;
    }
    const Vec3 local = {dir.x * d + offset.x, dir.y * d + offset.y, dir.z * d + offset.z};
    Vec3 w;
    mat4_rotate_dir(&w, &local, &body->matrix);
    w.x += body->matrix.m[12], w.y += body->matrix.m[13], w.z += body->matrix.m[14];
    int32_t x = cx, y = cy;
    if (!project(w, cx, cy, &x, &y)) x = cx, y = cy;
    if (x < l + 7) x = l + 7;
    if (y < t + 7) y = t + 7;
    if (x > r - 7) x = r - 7;
    if (y > b - 7) y = b - 7;
    line(x - 3, y - 7, x - 3, y - 3, colour), line(x - 3, y - 3, x - 7, y - 3, colour);
    line(x - 7, y + 3, x - 3, y + 3, colour), line(x - 3, y + 3, x - 3, y + 7, colour);
    line(x + 3, y + 7, x + 3, y + 3, colour), line(x + 3, y + 3, x + 7, y + 3, colour);
    line(x + 3, y - 3, x + 7, y - 3, colour), line(x + 3, y - 3, x + 3, y - 7, colour);
    gfx_plot_clipped(g_back_buffer, colour, int16_t(x), int16_t(y), &g_clip_rect);
    aimed = true;
    sight = colour;
  }
  // The target contact: the emblem and a line toward the target, else the centre cross.
  uint8_t cc = 97;
  if (contact(&cc)) {
    // The fill is not clipped: the emblem is drawn only where it lies wholly in the view.
    const Picture* e = g_sight_emblem;
    if (e && g_sight_emblem_work && cx - e->hot_x >= g_clip_rect.left && cy - e->hot_y >= g_clip_rect.top &&
        cx - e->hot_x + e->width - 1 <= g_clip_rect.right && cy - e->hot_y + e->height - 1 <= g_clip_rect.bottom)
      rle_fill(g_back_buffer, g_sight_emblem, cc, int16_t(cx), int16_t(cy), g_sight_emblem_work);
    const Vec3 u = {g_target_offset.x, g_target_offset.y, 0.0f};
    const float n = vec3_approx_length(&u);
    if (n > HUD_DIR_LIMIT)
      line(cx + whole(u.x / n * HUD_DIR_R1), cy + whole(u.y / n * HUD_DIR_R1), cx + whole(u.x / n * HUD_DIR_R2),
           cy + whole(u.y / n * HUD_DIR_R2), cc);
  } else {
    const uint8_t c = aimed ? sight : hc;
    line(cx - 7, cy, cx - 3, cy, c), line(cx + 3, cy, cx + 7, cy, c);
    line(cx, cy - 7, cx, cy - 3, c), line(cx, cy + 3, cx, cy + 7, c);
    gfx_plot_clipped(g_back_buffer, c, int16_t(cx), int16_t(cy), &g_clip_rect);
  }
  // The lead mark: where to aim so that a shot meets the target's present course.
  WorldObject* target = body ? body->target : nullptr;
  if (target && g_auto_aim && target->body && target->controller && target->controller->root) {
    const int16_t* sr = target->controller->root->screen_rect;
    const int32_t tx = (sr[0] + sr[2]) / 2 + cx, ty = (sr[1] + sr[3]) / 2 + cy;
    const int32_t s = (sr[0] + sr[2]) / 2 - sr[0] + 4;
    if (tx > g_clip_rect.left && tx < g_clip_rect.right && ty > g_clip_rect.top && ty < g_clip_rect.bottom) {
      const float lead = obj_gap(craft, target) / HUD_LEAD_DIVISOR;
      const Vec3 v = target->body->velocity;
      const Vec3 p = {target->body->matrix.m[12] + v.x * lead, target->body->matrix.m[13] + v.y * lead,
                      target->body->matrix.m[14] + v.z * lead};
      int32_t x = 0, y = 0;
      if (project(p, cx, cy, &x, &y) && !(std::abs(x - tx) <= s && std::abs(y - ty) <= s) && x > l && x < r && y > t &&
          y < b) {
        line(x - 3, y - 7, x - 7, y - 3, sight), line(x - 3, y + 7, x - 7, y + 3, sight);
        line(x + 3, y + 7, x + 7, y + 3, sight), line(x + 3, y - 7, x + 7, y - 3, sight);
      }
    }
  }
  // The pilot-class outline: the tree always passes the current screen's filter.
  if (craft && pilot_class(craft) == 7 && g_main_camera && g_main_camera->think_fn == cam_shake_view)
    if (VectorNode* outline = sight_outline()) {
      outline->filter = g_vec_filter;
      vec_draw_tree(outline, 0.0f, 0.0f, HUD_SIGHT_OUTLINE_SPAN, -1, sight);
    }
  // The radar inset: the first radar globe drawn as the view's symbol, shifted into the
  // inset; the view's own user pointer and the offset come back afterwards.
  if (g_inside_view && g_hud_radar_a && g_current_view) {
    const intptr_t user = g_current_view->user;
    const int16_t ox = g_hud_draw_offset[0], oy = g_hud_draw_offset[1];
    g_current_view->user = reinterpret_cast<intptr_t>(g_hud_radar_a);
    g_hud_draw_offset[0] = 240, g_hud_draw_offset[1] = 168;
    hud_symbol_refresh(g_hud_radar_a);
    g_current_view->user = user;
    g_hud_draw_offset[0] = ox, g_hud_draw_offset[1] = oy;
  }
  // The health squares are the systems craft's, like the ship-system bars: shown only while
  // that craft is the one flown, not over a remote craft's view.
  if (g_systems_craft && g_systems_craft == craft) ui_draw_entry_list(0, 0, int16_t(R - 124), int16_t(T + 4));
}

// ---- The overlay ----------------------------------------------------------------------------------

void hud_overlay_follow_controls() {
  g_auto_aim = g_boresight_fire ? 255 : 0;
  g_target_angles = g_flight_screen_state == FLIGHT_STATE_WEAPON ? 255 : 0;
}

void hud_draw_overlay() {
  if (!g_back_buffer) return;
  hud_overlay_follow_controls();
  L = g_clip_rect.left, T = g_clip_rect.top, R = g_clip_rect.right, B = g_clip_rect.bottom;
  char text[HUD_TEXT];
  hud_draw_camera_caption();
  if (g_debug_info_level == 1) {
    if (g_no_packs) {
      scr_current_source_line(text, sizeof text);
      text_at(L + 48, T + 16, text, g_hud_colour);
    }
    std::snprintf(text, sizeof text, "%d", int(g_frame_ticks > 0 ? 100 / g_frame_ticks : 100));
    text_at(R - 20, T + 16, text, g_hud_colour);
  }
  if (g_debug_info_level == 2) draw_debug_pilot(), draw_debug_counters();
  if (!g_hud_lit || g_free_camera) return;

  hud_draw_sight();
  const int32_t clock = g_mission_clock > 0 ? g_mission_clock : 0;
  std::snprintf(text, sizeof text, "%02d:%02d", int(clock / 6000), int(clock / 100 % 60));
  text_at(R - 50, B - 8, text, g_hud_colour);

  WorldObject* craft = g_controlled_object;
  Body* body = craft ? craft->body : nullptr;
  // a.
  if (g_ui_help_mode) {  // help mode: its caption
    if (const char* t = game_text(150)) centred(T + 28, t, 249);
  } else if (g_manual_steer) {
    text_at(int32_t(L + R) / 2 - 20, T + 16, "SLIDE", g_hud_colour);
  }
  // b.
  if (g_docked_carrier && !g_tbox_shown) {
    const char* name = pilot_name(g_docked_carrier);
    hud_format_text(text, sizeof text, game_text(63) ? game_text(63) : "Docked: %s", name ? name : "");
    centred(T + 28, text, g_hud_colour);
  }
  // c.
  if (g_hud_hooks.ticker_current)
    if (const char* t = g_hud_hooks.ticker_current(); t && *t) centred(B - 24, t, g_hud_colour);
  // d. It blinks with the mission clock.
  if (g_shipsys_warning && g_hud_hooks.shipsys_value) {
    const float v = g_hud_hooks.shipsys_value(g_shipsys_warning);
    if (v > 0.0f && g_mission_clock % 20 > 10) {
      std::snprintf(text, sizeof text, "WARNING %d", whole(v * HUD_WARN_SCALE));
      centred(B - 36, text, g_hud_colour);
    }
  }
  // e.
  if (g_wingman_prefix) text_at(L + 86, T + 41, game_text(19) ? game_text(19) : "Order to wingmen", g_hud_colour);
  // f. The list is the frame's own: it is emptied whether it was shown or not.
  if (!g_remote_object) {
    const int16_t count = g_guided_count < WORLD_GUIDED_MAX ? g_guided_count : WORLD_GUIDED_MAX;
    const int32_t y0 = B - 10 * count - 24;
    for (int16_t i = 0; i < count; i++) {
      const int32_t y = y0 + 10 * i;
      std::snprintf(text, sizeof text, "%d", int(i + 1));
      text_at(R - 300, y, text, g_hud_colour);
      const WorldObject* w = g_guided_objects[i];
      if (w && w->body && w->body->pilot)
        if (const char* n = pilot_name(w)) text_at(R - 250, y, n, g_hud_colour);
      hud_format_unit_distance(text, sizeof text, g_guided_distances[i] / HUD_UNIT, HUD_GUIDED_UNIT);
      text_at(R - 140, y, text, g_hud_colour);
    }
  }
  g_guided_count = 0;
  // g. A guided weapon flown by remote control: its burn time left.
  if (g_remote_object && g_remote_object->move_fn == beh_homing && g_remote_object->body && !g_tbox_shown) {
    char value[16];
    std::snprintf(value, sizeof value, "%d", int(g_remote_object->body->burn_time));
    hud_format_text(text, sizeof text, game_text(81) ? game_text(81) : "Burn %d", value);
    centred(T + 28, text, g_hud_colour);
  }
  // h.
  if (g_debug_info_level == 0) {
    if (g_show_score && !g_tbox_shown) {
      std::snprintf(text, sizeof text, "SCORE %d", int(g_mission_score));
      centred(T + 16, text, g_hud_colour);
    } else if (g_hud_watch_text != 0 && game_text(g_hud_watch_text) && g_hud_watch_value) {
      char value[32];
      std::snprintf(value, sizeof value, "%d", int(*g_hud_watch_value));
      hud_format_text(text, sizeof text, game_text(g_hud_watch_text), value);
      centred(g_inside_view ? T + 28 : T + 16, text, g_hud_colour);
    }
  }
  // i.
  if (g_script_counter != g_script_counter_start && g_script_counter > 0) {
    std::snprintf(text, sizeof text, "%d", int(g_script_counter));
    centred(B - 16, text, g_hud_colour);
  }
  // j. The time left for the time bonus.
  if (g_par_time != 0) {
    int32_t left = g_par_time - g_mission_clock;
    if (left < 0) left = 0;
    std::snprintf(text, sizeof text, "%02d:%02d", int(left / 6000), int(left / 100 % 60));
    centred(B - 28, text, g_hud_colour);
  }
  // k.
  if (g_beacon_shown && g_beacon_object && craft && g_beacon_object->body && body &&
      g_beacon_object->system == craft->system) {
    Vec3d gap = {g_beacon_object->body->position.x - body->position.x,
                 g_beacon_object->body->position.y - body->position.y,
                 g_beacon_object->body->position.z - body->position.z};
    const float d = float(vec3d_length(&gap)) / HUD_BEACON_K1 - HUD_BEACON_K2;
    if (d != 0.0f) {
      std::snprintf(text, sizeof text, "SIGNAL %d", whole(HUD_BEACON_K3 / (double(d) * d)));
      centred(B - 16, text, g_hud_colour);
    }
  }
  if (!body) return;
  // Tape and ladder toward the target contact.
  WorldObject* target = contact(nullptr);
  if ((pilot_class(craft) == 7 || g_target_angles) && target && target->body) {
    const Vec3 gap = {target->body->matrix.m[12] - body->matrix.m[12], target->body->matrix.m[13] - body->matrix.m[13],
                      target->body->matrix.m[14] - body->matrix.m[14]};
    Vec3 v, turned;
    mat4_unrotate_dir(&v, &gap, &body->matrix);
    const float h = hud_angle_deg(v.x, v.z);
    Mat4 ry;
    mat4_set_rotation_y(-h, &ry);
    mat4_rotate_dir_into(&ry, &v, &turned);
    const float e = -hud_angle_deg(turned.y, turned.z);
    hud_heading_tape(h);
    hud_pitch_ladder(e);
  }
  // Orbit read-outs.
  if (craft->flags & OBJ_MARK_B) {
    std::snprintf(text, sizeof text, "ALT %d", whole(body->altitude / HUD_UNIT));
    text_at(R - 100, T + 18, text, g_hud_colour);
    const float vs = vec3_dot(&body->velocity, &body->direction);
    std::snprintf(text, sizeof text, "VS %d", whole(vs / HUD_UNIT));
    text_at(R - 100, T + 28, text, g_hud_colour);
  }
  // Jump lamps: the outline leaves its corner pixels out.
  if (g_jump_lamps) {
    const uint8_t fc = (body->flags & 0x80) ? 97 : 64;
    const int16_t x = int16_t(R - 100), y = int16_t(T + 8);
    if (x - 2 >= 0 && x + 94 < g_back_buffer->width && y - 2 >= 0 && y + 26 < g_back_buffer->height) {
      gfx_line(g_back_buffer, int16_t(x - 1), int16_t(y - 2), int16_t(x + 93), int16_t(y - 2), fc);
      gfx_line(g_back_buffer, int16_t(x + 94), int16_t(y - 1), int16_t(x + 94), int16_t(y + 25), fc);
      gfx_line(g_back_buffer, int16_t(x + 93), int16_t(y + 26), int16_t(x - 1), int16_t(y + 26), fc);
      gfx_line(g_back_buffer, int16_t(x - 2), int16_t(y + 25), int16_t(x - 2), int16_t(y - 1), fc);
    }
    draw_lamps(x, y, g_jump_lamps);
    const char* name =
        (g_jump_target_body && g_hud_hooks.body_name) ? g_hud_hooks.body_name(g_jump_target_body) : nullptr;
    if (name)
      std::snprintf(text, sizeof text, "JUMP %s", name);
    else
      std::snprintf(text, sizeof text, "%s", "NO JUMP TARGET");
    text_at(R - 102, T + 45, text, g_hud_colour);
  }
  // Status text.
  if (body->flags & BODY_HIGHLIGHT)
    text_at(L + 8, T + 15, "HIGHLIGHTED", g_hud_colour);
  else if ((body->flags & BODY_SHAKEN) && g_time_ticks % 200 > 100)
    text_at(L + 8, T + 15, "SHAKEN", g_hud_colour);
  if (g_game_speed != 1.0f) {
    std::snprintf(text, sizeof text, "SPEED x%d", whole(g_game_speed));
    text_at(L + 8, B - 6, text, g_hud_colour);
  }
  // The ship-system bars, once the ship systems answer.
  float level = 0.0f;
  if (g_hud_hooks.shipsys_level && g_hud_hooks.shipsys_level(craft, 31, &level))
    draw_bar(ui_paint_level_bar_e, int16_t(L + 13), int16_t(B - 23), 45, 6, level * 100.0f, 100.0f);
  if (g_hud_hooks.shipsys_level && g_hud_hooks.shipsys_level(craft, 30, &level))
    draw_bar(ui_paint_level_bar_e, int16_t(L + 13), int16_t(B - 32), 45, 6, level * 100.0f, 100.0f);
  // The drive countdown of the player craft.
  const Body* player = g_player_craft ? g_player_craft->body : nullptr;
  if (player && player->burn_time != 0) {
    const int32_t c = body->burn_time;
    float maximum = 100.0f, value = float(-c);
    if (c > 0) {
      maximum = body->flight_model ? body->flight_model->drive_spool_up : 0.0f;
      value = maximum - float(c);
    }
    draw_bar(ui_paint_level_bar_b, int16_t(L + 16), int16_t(T + 8), 6, 56, value, maximum);
    text_at(L + 26, T + 18, "DRIVE", g_hud_colour);
  }
  draw_speed_scale(craft);
}
