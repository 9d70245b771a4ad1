// HUD vector symbols: the pools, the active list, projection through the current view,
// the default drawing with its depth cue and near limit, the interference drawing, the
// object-bound update and the shift on floating-origin moves.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "app/dbg.h"
#include "app/pool.h"
#include "cockpit/hud.h"
#include "combat/contacts.h"
#include "app/app.h"
#include "gfx/random.h"
#include "gfx/text.h"
#include "r3d/core/r3d_pixbuf.h"
#include "scene/scene.h"
#include "script/hooks.h"
#include "world/obj.h"
#include "world/readouts.h"

// Symbols are taken from two fixed pools and listed here in a dense array whose first
// g_hud_symbol_count entries are live. An object-bound symbol has its world points rebuilt from
// local ones, projection turns world points into screen positions and depths, and drawing reads
// only those results, so the order is update, project, draw. Removing a symbol from the list also
// frees its pool slot, because the allocated flag is the one mark of use.
HudSymbol* g_hud_symbols[HUD_SYMBOL_LIST];
int16_t g_hud_symbol_count;
uint8_t g_tac_grid_mode;
int16_t g_hud_draw_offset[2];
// Starts inverted, minimums high and maximums low, so the first point measured replaces the sides.
int16_t g_hud_symbol_bbox[4] = {32767, 32767, -32767, -32767};
uint32_t g_hud_rand_state = 1;

namespace {

RecordPool<HudSymbol, HUD_SYMBOL_POOL> s_pool;
RecordPool<HudSymbol, HUD_SYMBOL_POOL_B> s_pool_b;

bool symbol_in_use(const HudSymbol* s) { return (s->flags & HUD_SYM_ALLOCATED) != 0; }
// Assigns instead of ORing, so a reused slot keeps no hidden, bound or cue flags.
void symbol_init(HudSymbol* s) { s->flags = HUD_SYM_ALLOCATED; }

// The symbol view's own symbol (its user pointer is the symbol).
HudSymbol* view_symbol() {
  if (!g_current_view) return nullptr;
  // Here the view's user pointer is the symbol itself, while hud_view_eye reads it as the address
  // of an object pointer. Each reader therefore suits only its own kind of view.
  return reinterpret_cast<HudSymbol*>(g_current_view->user);
}

bool piloted_in_use(const WorldObject* o) { return o && (o->flags & OBJ_IN_USE) && o->body && o->body->pilot; }

// Step 4 of the default drawing: the colour of a segment, shifted with depth when cued.
uint8_t segment_colour(const HudSymbol* s, const HudSymbolSegment& g, float range) {
  if (!(s->flags & HUD_SYM_DEPTH_CUE)) return g.colour;
  const HudSymbolPoint& a = s->points[g.from];
  const HudSymbolPoint& b = s->points[g.to];
  // The colour index is taken as signed, so 250 counts as -6, and a shift of +10 gives 4.
  const float c = float(int8_t(g.colour));
  const float v = c + ((a.depth + b.depth) / HUD_DEPTH_DIVISOR - s->near_depth) * HUD_CUE_SCALE / range;
  // Converting an out-of-range or non-finite float to an integer is undefined, so such results
  // fall back to the plain colour.
  if (!std::isfinite(v) || std::fabs(v) > 1.0e9f) return g.colour;
  // Truncates toward zero and wraps to a byte: -3.7 becomes -3, then 253.
  return uint8_t(int32_t(std::trunc(v)) & 0xFF);
}

// Step 5: both ends beyond the near limit (or the grid view); colour 0 never draws. A
// segment naming a point outside the symbol is never drawn.
bool segment_visible(const HudSymbol* s, const HudSymbolSegment& g) {
  if (g.colour == 0) return false;
  // Must come before the depth test below, which indexes the points with these values.
  if (g.from < 0 || g.to < 0 || g.from >= HUD_SYMBOL_POINTS || g.to >= HUD_SYMBOL_POINTS) return false;
  // In grid view the depth is a plain world z difference, not a distance ahead of the eye, so the
  // near limit has no meaning there.
  if (g_tac_grid_mode) return true;
  return s->points[g.from].depth > HUD_NEAR_LIMIT && s->points[g.to].depth > HUD_NEAR_LIMIT;
}

float cue_range(const HudSymbol* s) {
  float range = s->far_depth - s->near_depth;
  // The spread is a divisor in segment_colour, so the guard value is replaced by 1.
  if (range == HUD_DEPTH_GUARD) range = 1.0f;
  return range;
}

// Clamps the stored count to the array, so loops stay in bounds: -1 gives 0, and anything above
// the capacity gives the capacity.
int16_t segment_count(const HudSymbol* s) {
  return s->segment_count < 0 ? 0 : (s->segment_count > HUD_SYMBOL_SEGMENTS ? HUD_SYMBOL_SEGMENTS : s->segment_count);
}
int16_t point_count(const HudSymbol* s) {
  return s->point_count < 0 ? 0 : (s->point_count > HUD_SYMBOL_POINTS ? HUD_SYMBOL_POINTS : s->point_count);
}

}  // namespace

int32_t hud_rand() { return sw_rand_on(&g_hud_rand_state); }

WorldObject* hud_view_eye() {
  if (!g_current_view || !g_current_view->user) return nullptr;
  return *reinterpret_cast<WorldObject**>(g_current_view->user);
}

// Subtracts the eye's position, held in matrix elements 12 to 14, then undoes its rotation. On
// false, e is left unwritten.
bool hud_eye_point(const Vec3& world, Vec3* e) {
  WorldObject* eye = hud_view_eye();
  if (!eye || !eye->body) return false;
  const Mat4& m = eye->body->matrix;
  const Vec3 v = {world.x - m.m[12], world.y - m.m[13], world.z - m.m[14]};
  mat4_unrotate_dir(e, &v, &m);
  return true;
}

// Held to the 16-bit range, so that a point just beyond the near limit cannot overflow
// the conversion.
int32_t hud_pixel(float v) {
  // The negated comparison also catches NaN, which fails every comparison and so comes out as
  // -32000.
  if (!(v > -32000.0f)) return -32000;
  if (v > 32000.0f) return 32000;
  return int32_t(v);
}

void hud_view_line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t colour) {
  if (g_view_colour_target) r3d_pix_line(g_view_colour_target, x0, y0, x1, y1, colour);
}

void hud_view_text(int32_t x, int32_t y, const char* text, uint8_t colour) {
  if (!g_hud_font || !text || !*text || !g_back_buffer) return;
  // The position is relative to the view centre; the result goes to the back buffer, not to the
  // view's colour target.
  int16_t px = int16_t(g_view_centre[0] + x), py = int16_t(g_view_centre[1] + y);
  text_draw(g_back_buffer, &px, &py, text, g_hud_font, colour, &g_clip_rect);
}

PartNode* hud_root_part(const WorldObject* o) { return o && o->controller ? o->controller->root : nullptr; }

HudSymbol* pool_new_hud_symbol() { return pool_take(&s_pool, symbol_in_use, symbol_init); }
HudSymbol* pool_new_hud_symbol_b() { return pool_take(&s_pool_b, symbol_in_use, symbol_init); }

void hud_symbol_pools_reset() {
  pool_reset(&s_pool);
  pool_reset(&s_pool_b);
}

// Counts free slots in the first pool only; s_pool_b is not included.
int32_t hud_symbol_pool_free() {
  int32_t n = 0;
  for (const HudSymbol& s : s_pool.slots) n += symbol_in_use(&s) ? 0 : 1;
  return n;
}

void hud_point_set_local(HudSymbolPoint* p, float x, float y, float z) {
  p->local[0] = x, p->local[1] = y, p->local[2] = z;
}
// For a bound symbol these values last only until hud_symbol_update_transform rebuilds them from
// the local ones.
void hud_point_set_world(HudSymbolPoint* p, float x, float y, float z) {
  p->world[0] = x, p->world[1] = y, p->world[2] = z;
}
void hud_segment_set(HudSymbolSegment* g, int16_t from, int16_t to, uint8_t colour) {
  g->from = from, g->to = to, g->colour = colour;
}

// ---- The active list ------------------------------------------------------------------------------

void hud_symbol_add(HudSymbol* symbol) {
  // A creator that got nothing from a full pool hands null on; it is not listed.
  if (!symbol) return;
  if (g_hud_symbol_count >= HUD_SYMBOL_LIST) {
    dbg_break();
    return;
  }
  // The first symbol into an empty list restarts the shared power and lit state; later additions
  // leave it alone.
  if (g_hud_symbol_count == 0) {
    g_hud_power_level = 0;
    g_hud_power_dir = 1;
    g_hud_lit = 0;
  }
  g_hud_symbols[g_hud_symbol_count++] = symbol;
}

// Closes the gap so the order is kept: removing index 1 from A, B, C leaves A, C and a null. Later
// entries move down one, so a caller looping by index must not advance after a removal.
void hud_symbol_remove_at(int16_t index) {
  if (index < 0 || index >= g_hud_symbol_count) return;
  HudSymbol* s = g_hud_symbols[index];
  for (int16_t i = index; i + 1 < g_hud_symbol_count; i++) g_hud_symbols[i] = g_hud_symbols[i + 1];
  g_hud_symbol_count--;
  g_hud_symbols[g_hud_symbol_count] = nullptr;
  // The slot can be handed out again from here on, so no pointer to the symbol should be kept.
  if (s) s->flags &= ~HUD_SYM_ALLOCATED;
}

// Returns 255 when the symbol was listed and 0 when not. Only the first match goes, so a symbol
// should be listed once.
uint8_t hud_symbol_remove(HudSymbol* symbol) {
  for (int16_t i = 0; i < g_hud_symbol_count; i++)
    if (g_hud_symbols[i] == symbol) {
      hud_symbol_remove_at(i);
      return 255;
    }
  return 0;
}

void hud_symbols_clear() {
  for (int16_t i = 0; i < g_hud_symbol_count; i++) {
    if (g_hud_symbols[i]) g_hud_symbols[i]->flags &= ~HUD_SYM_ALLOCATED;
    g_hud_symbols[i] = nullptr;
  }
  g_hud_symbol_count = 0;
  g_hud_trail_mode = 0;
  g_target_box_moving = 0;
}

void hud_symbols_drop_dead_markers() {
  for (int16_t i = 0; i < g_hud_symbol_count;) {
    HudSymbol* s = g_hud_symbols[i];
    const WorldObject* o = s ? s->binding : nullptr;
    // Markers are recognised by their draw callback, as no flag is consulted for the kind.
    const bool marker = s && s->draw == hud_symbol_marker_draw;
    // A parked object keeps its marker even when it is not in use or belongs to another system.
    if (marker && o && !(o->flags & OBJ_PARKED) && (!(o->flags & OBJ_IN_USE) || o->system != g_current_system))
      hud_symbol_remove_at(i);  // the next entry moved into i
    else
      i++;
  }
}

void hud_symbols_show_all() {
  g_hud_lit = 255;
  for (int16_t i = 0; i < g_hud_symbol_count; i++)
    if (g_hud_symbols[i]) g_hud_symbols[i]->flags &= ~HUD_SYM_HIDDEN;
}

void hud_symbols_hide_all() {
  g_hud_lit = 0;
  for (int16_t i = 0; i < g_hud_symbol_count; i++)
    if (g_hud_symbols[i]) g_hud_symbols[i]->flags |= HUD_SYM_HIDDEN;
}

// Moves only world-space symbols. Screen positions and depths stay as they were until the next
// projection.
void hud_symbols_shift(float dx, float dy, float dz) {
  for (int16_t i = 0; i < g_hud_symbol_count; i++) {
    HudSymbol* s = g_hud_symbols[i];
    if (!s || !(s->flags & HUD_SYM_WORLD_SPACE)) continue;
    for (int16_t p = 0; p < point_count(s); p++) {
      s->points[p].world[0] += dx;
      s->points[p].world[1] += dy;
      s->points[p].world[2] += dz;
    }
  }
}

// ---- Projection ---------------------------------------------------------------------------------

void hud_symbol_project(HudSymbol* s) {
  if (!s) return;
  // Inverted extremes, so the first point sets both. A symbol without points keeps them as they
  // are.
  float far_d = -1.0e11f, near_d = 1.0e11f;
  if (s->flags & HUD_SYM_NEEDS_PILOT) {
    const WorldObject* o = s->binding;
    // Leaves before anything is written, so the previous projection stays in place.
    if (!o || !o->body || !o->body->pilot) return;
  }
  WorldObject* eye = hud_view_eye();
  if (!eye || !eye->body) return;
  const Mat4& m = eye->body->matrix;
  const ObjectController* c = eye->controller;
  int32_t range = c ? int32_t(c->slot[3]) : 0;
  // With no controller the grid falls to mode 2, which plots x against y.
  const int32_t mode = c ? int32_t(c->slot[1]) : 2;
  float scale = float(range * 56);
  if (scale == 0.0f) scale = 1.0f;  // no range set: the grid's scale stays finite
  for (int16_t i = 0; i < point_count(s); i++) {
    HudSymbolPoint& p = s->points[i];
    p.flags |= HUD_POINT_PROJECTED;
    const Vec3 v = {p.world[0] - m.m[12], p.world[1] - m.m[13], p.world[2] - m.m[14]};
    // The grid uses world axes without the eye's rotation: mode 0 plots z against y, mode 1 x
    // against -z, any other x against y. With range 1000 the scale is 56000, so an offset of
    // 112000 lands at 2.
    if (g_tac_grid_mode) {
      float a = v.x, b = v.y;
      if (mode == 0)
        a = v.z, b = v.y;
      else if (mode == 1)
        a = v.x, b = -v.z;
      p.screen[0] = a / scale;
      p.screen[1] = b / scale;
      p.depth = v.z;
    } else {
      Vec3 e;
      mat4_unrotate_dir(&e, &v, &m);
      // A point in the eye's plane projects far off the screen, never to a division by 0.
      const float z = e.z == 0.0f ? 1.0e-6f : e.z;
      p.screen[0] = e.x * g_focal_length / z;
      p.screen[1] = e.y * g_focal_length / z;
      // Keeps the true depth, not the substituted divisor, so the near limit judges the real
      // distance.
      p.depth = e.z;
    }
    if (p.depth > far_d) far_d = p.depth;
    if (p.depth < near_d) near_d = p.depth;
  }
  s->far_depth = far_d;
  s->near_depth = near_d;
}

void hud_symbol_project_view() {
  HudSymbol* s = view_symbol();
  if (!s) return;
  // Runs before the hidden test, so the callback can show or hide the symbol for this same pass.
  if (s->update) s->update(s);
  if (s->flags & HUD_SYM_HIDDEN) return;
  float far_d = -1.0e11f, near_d = 1.0e11f;
  for (int16_t i = 0; i < point_count(s); i++) {
    HudSymbolPoint& p = s->points[i];
    const float z = p.world[2] == 0.0f ? 1.0e-6f : p.world[2];
    // The world fields of the view's symbol are used as eye-space coordinates, so only the
    // perspective division is needed: x 10, focal length 256 and z 100 give 25.6.
    p.screen[0] = p.world[0] * g_focal_length / z;
    p.screen[1] = p.world[1] * g_focal_length / z;
    p.depth = p.world[2];
    if (p.depth > far_d) far_d = p.depth;
    if (p.depth < near_d) near_d = p.depth;
  }
  s->far_depth = far_d;
  s->near_depth = near_d;
}

// ---- Drawing ------------------------------------------------------------------------------------

uint8_t hud_symbol_draw(HudSymbol* s) {
  // 255 means skipped and 0 means a drawing routine was called, whatever it put on screen.
  if (!s || (s->flags & HUD_SYM_HIDDEN)) return 255;
  // A symbol with a select callback needs a binding unless one of these two flags excuses it.
  if (s->select && !s->binding && !(s->flags & (HUD_SYM_UNBOUND_OK | HUD_SYM_SELF_SELECT))) return 255;
  if ((s->flags & HUD_SYM_NEEDS_PILOT) && !piloted_in_use(s->binding)) return 255;
  if (s->draw)
    s->draw(s);
  else
    hud_symbol_draw_default(s);
  return 0;
}

int16_t hud_symbol_draw_default(HudSymbol* s) {
  int16_t* box = g_hud_symbol_bbox;
  // Reset before the early exits, so a null symbol or a jammed screen leaves the box inverted,
  // meaning empty.
  box[0] = box[1] = 32767;
  box[2] = box[3] = -32767;
  if (!s) return 0;
  if (g_screen_jam_ticks != 0) {
    hud_symbol_draw_glitch(s);
    return 0;
  }
  // The box covers every point, even those no visible segment uses, and leaves out the draw
  // offset.
  for (int16_t i = 0; i < point_count(s); i++) {
    const float x = s->points[i].screen[0], y = s->points[i].screen[1];
    if (x < box[0]) box[0] = int16_t(hud_pixel(x));
    if (y < box[1]) box[1] = int16_t(hud_pixel(y));
    if (x > box[2]) box[2] = int16_t(hud_pixel(x));
    if (y > box[3]) box[3] = int16_t(hud_pixel(y));
  }
  PixelBuffer* target = g_view_colour_target;
  const float range = cue_range(s);
  const float ox = g_hud_draw_offset[0], oy = g_hud_draw_offset[1];
  int16_t drawn = 0;
  for (int16_t i = 0; i < segment_count(s); i++) {
    const HudSymbolSegment& g = s->segments[i];
    if (!segment_visible(s, g)) continue;
    const uint8_t colour = segment_colour(s, g, range);
    const HudSymbolPoint& a = s->points[g.from];
    const HudSymbolPoint& b = s->points[g.to];
    if (target)
      r3d_pix_line(target, hud_pixel(a.screen[0] + ox), hud_pixel(a.screen[1] + oy), hud_pixel(b.screen[0] + ox),
                   hud_pixel(b.screen[1] + oy), colour);
    // Counts visible segments even when there is no target to draw on.
    drawn++;
  }
  return drawn;
}

void hud_symbol_draw_glitch(HudSymbol* s) {
  if (!s) return;
  PixelBuffer* target = g_view_colour_target;
  const float range = cue_range(s);
  const int32_t ox = g_hud_draw_offset[0], oy = g_hud_draw_offset[1];
  for (int16_t i = 0; i < segment_count(s); i++) {
    const HudSymbolSegment& g = s->segments[i];
    if (!segment_visible(s, g)) continue;
    const uint8_t colour = segment_colour(s, g, range);
    const HudSymbolPoint& a = s->points[g.from];
    const HudSymbolPoint& b = s->points[g.to];
    // Each segment becomes a horizontal streak at one height derived from both ends.
    const int32_t y = hud_pixel((a.screen[1] + b.screen[1]) / HUD_DEPTH_DIVISOR);
    int32_t w = hud_pixel(b.screen[0] - a.screen[0]);
    int32_t left = hud_pixel(a.screen[0]);
    // A segment running right to left is turned round: ends 50 and 10 give width 40 starting at
    // 10.
    if (w < 0) {
      w = -w;
      left = hud_pixel(b.screen[0]);
    }
    // A vertical segment has width 0, which must not reach the modulo. It collapses to a single
    // position.
    const int16_t r = int16_t(w > 0 ? hud_rand() % w : 0);
    // Centres the streak in the segment's span: left 10, width 40 and r 16 give 22 to 38.
    const int32_t x0 = left + (w - r) / 2;
    if (target) r3d_pix_line(target, x0 + ox, y + oy, x0 + r + ox, y + oy, colour);
  }
}

void hud_symbol_refresh(HudSymbol* symbol) {
  if (!g_controlled_object) return;
  // Projects the current view's own symbol, not the argument, so the drawing is fresh only if both
  // are the same symbol.
  hud_symbol_project_view();
  hud_symbol_draw(symbol);
}

void hud_symbol_update_transform(HudSymbol* s) {
  if (!s || !s->binding) return;
  WorldObject* o = s->binding;
  // When the bound object is gone the symbol frees itself. That shortens the active list if it was
  // on it, which matters to a caller walking the list.
  if (!(o->flags & OBJ_IN_USE) || !o->controller) {
    s->binding = nullptr;
    // Cleared here as well because hud_symbol_remove frees only symbols it finds in the list.
    s->flags &= ~HUD_SYM_ALLOCATED;
    hud_symbol_remove(s);
    return;
  }
  // World points are rebuilt from the local ones each time, by rotation and then translation, so
  // no error builds up over repeated updates.
  const Mat4& m = o->controller->render_matrix;
  for (int16_t i = 0; i < point_count(s); i++) {
    HudSymbolPoint& p = s->points[i];
    const Vec3 local = {p.local[0], p.local[1], p.local[2]};
    Vec3 w;
    mat4_rotate_dir(&w, &local, &m);
    p.world[0] = w.x + m.m[12];
    p.world[1] = w.y + m.m[13];
    p.world[2] = w.z + m.m[14];
  }
}

// ---- Named objects ------------------------------------------------------------------------------

WorldObject* obj_find_by_name(const char* name) {
  if (!name) return nullptr;
  // A leading digit means a body number, which the script hook turns into a name; the search then
  // goes on with that name. The limit keeps the number within int16_t.
  if (name[0] >= '0' && name[0] <= '9') {
    char* end = nullptr;
    const long n = std::strtol(name, &end, 10);
    name = (g_hud_hooks.body_name && n >= 0 && n < 32768) ? g_hud_hooks.body_name(int16_t(n)) : nullptr;
    if (!name) return nullptr;
  }
  // The list is circular with g_world_objects as its head, so returning to the head ends the walk.
  for (WorldObject* o = g_world_objects.next; o && o != &g_world_objects; o = o->next) {
    const ObjectController* c = o->controller;
    // Only named bodies in the current system can match, so the same name elsewhere is not found.
    if (!c || !(c->role_bits & ROLE_NAMED_BODY) || o->system != g_current_system) continue;
    const char* own = reinterpret_cast<const char*>(c->slot[CTRL_SLOT_NAME]);
    if (own && std::strcmp(own, name) == 0) return o;
  }
  return nullptr;
}
