// HUD symbol kinds: the builders that fill a symbol with its shape and callbacks, and the
// kinds' own update and draw callbacks. Object-bound kinds ride with their object through
// hud_symbol_update_transform; target-bound kinds are their own select callback and are
// rebuilt on the HUD target whenever it changes.
#include <cmath>
#include <cstring>

#include "ai/dock.h"
#include "ai/pilot.h"
#include "app/app.h"
#include "cockpit/hud.h"
#include "combat/contacts.h"
#include "combat/launcher.h"
#include "scene/cam.h"
#include "scene/scene.h"
#include "script/hooks.h"
#include "world/coll.h"
#include "world/flight.h"
#include "world/obj.h"
#include "world/part.h"
#include "world/readouts.h"
#include "world/weapons.h"

// Shapes are built as small wireframes in a symbol's fixed point and segment arrays, and callbacks
// stored in the same symbol move and draw them. hud_frame runs update, projects, draws and only
// then calls select on a target change, so a shape rebuilt for a new target first shows on the
// next frame. A draw callback that edits local points must therefore transform and project again
// itself. Some state crosses kinds: the streaks set g_speed_scale, which the radar reads as its
// range scale, and the marker and the jump guide both slide the one g_target_box.
float g_speed_scale = HUD_SPEED_SCALE_START, g_speed_coarse;
// Lattice points per axis for the speed streaks; hud_symbol_speed_grid_draw brings it into 2 to 15
// before use.
int16_t g_speed_grid_size = HUD_STREAK_GRID;
// Half the clip rectangle's width and height in pixels. hud_symbol_speed_grid_draw refreshes both
// before its first streak_project call, which reads them as the screen limits.
float g_view_half_w, g_view_half_h;
// Distance under which hud_symbol_subsystem_boxes_draw shows the selected box and clears
// g_subsys_out_of_range.
float g_subsys_lock_range = 60000.0f;

namespace {

constexpr uint8_t NEUTRAL = CONTACT_COLOUR_NEUTRAL;  // 97, the markers' colour

// Follows the current contact, not the symbol's binding; with no contact it falls back to the
// neutral marker colour.
uint8_t contact_colour() { return g_current_contact ? contacts_class_colour(g_current_contact->class_bits) : NEUTRAL; }

// Room for n more points and m more segments.
bool fits(const HudSymbol* s, int32_t n, int32_t m) {
  // add_point and add_segment write without a bounds check, so builders that loop over lists of
  // unknown length ask here first, with the full size of one item. An item is then added whole or
  // not at all.
  return s->point_count + n <= HUD_SYMBOL_POINTS && s->segment_count + m <= HUD_SYMBOL_SEGMENTS;
}

// Sets the world position equal to the local one, so the point holds a defined place even before
// an update has transformed it. The caller must have made sure there is room.
int16_t add_point(HudSymbol* s, float x, float y, float z) {
  const int16_t i = s->point_count++;
  hud_point_set_local(&s->points[i], x, y, z);
  hud_point_set_world(&s->points[i], x, y, z);
  return i;
}

void add_segment(HudSymbol* s, int16_t from, int16_t to, uint8_t colour) {
  hud_segment_set(&s->segments[s->segment_count++], from, to, colour);
}

// A builder's start: empty shape, the callbacks and the binding.
void begin(HudSymbol* s, WorldObject* object, intptr_t user, HudSelectFn select, HudSymbolFn update, HudSymbolFn draw) {
  // Flags, label and kind words are left as they were: builders that need them set them after this
  // call. A select callback that passes itself here is called again by hud_frame for the next
  // target.
  s->select = select;
  s->binding = object;
  s->user = user;
  s->update = update;
  s->draw = draw;
  s->point_count = s->segment_count = 0;
}

// sx and sy are measured from the view centre while the clip rectangle is in buffer coordinates,
// hence the subtraction. With left 0, right 640 and a centre of 320, sx may run from -320 to 320,
// both ends included.
bool inside_view(float sx, float sy) {
  return sx >= g_clip_rect.left - g_view_centre[0] && sx <= g_clip_rect.right - g_view_centre[0] &&
         sy >= g_clip_rect.top - g_view_centre[1] && sy <= g_clip_rect.bottom - g_view_centre[1];
}

// The root part's depth along the view (its view position as the scene set it).
float root_depth(const WorldObject* o) {
  // An object without a root part gets a depth beyond any real range, so the jump guide's search
  // passes over it and its draw stops at the contact range.
  const PartNode* p = hud_root_part(o);
  return p ? p->view_pos.z : 1.0e30f;
}

// The node shows the part's full-detail model (no node: the part's own model counts).
bool full_detail(const PartNode* p) {
  // The first detail model is the reference, or the part's plain model where that slot is empty. A
  // node that has no model counts as not full detail.
  if (!p) return false;
  if (!p->node) return true;
  return p->node->model && p->node->model == (p->lod_models[0] ? p->lod_models[0] : p->model);
}

// The collision boxes from the root down the chain of first children, at most max.
int16_t part_boxes(const WorldObject* target, CollisionBox** out, int16_t max) {
  // The walk ends at the first part without boxes, even if parts further down have some, and at
  // max, so out never receives more entries than the caller's array holds.
  int16_t n = 0;
  for (const PartNode* p = hud_root_part(target); p && p->boxes && n < max; p = p->child)
    for (CollisionBox* b = p->boxes->boxes; b && n < max; b = b->next) out[n++] = b;
  return n;
}

// The eight corners of a box in the order the edges below name them.
void box_corners(const CollisionBox* b, Vec3 out[8]) {
  // The bits of k choose the side: bit 0 is x, bit 1 is z and bit 2 is y. Corner 5 (binary 101) is
  // thus max x, min z, max y.
  for (int k = 0; k < 8; k++)
    out[k] = {(k & 1) ? b->max[0] : b->min[0], (k & 4) ? b->max[1] : b->min[1], (k & 2) ? b->max[2] : b->min[2]};
}
// Two corners share an edge when their numbers differ in one bit. The first four pairs go round
// the min-y face, the next four round the max-y face, and the last four join the two. This fits
// box_corners' order only, not the cube marker's, which numbers its corners round the square.
constexpr int16_t k_box_edges[12][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}, {4, 5}, {5, 7},
                                        {7, 6}, {6, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};

}  // namespace

// ---- The target box -------------------------------------------------------------------------------

void hud_target_box_slide(const int16_t box[4]) {
  // Moves each edge of the shared box half of the remaining way per call and snaps it once the gap
  // is within HUD_SLIDE_LIMIT. From 100 toward 200 an edge goes 150, 175, 187 and so on. The limit
  // must be at least 1: a gap of 1 halves to 0 in integers, so with a limit of 0 the edge would
  // never arrive.
  int16_t* edge[4] = {&g_target_box.left, &g_target_box.top, &g_target_box.right, &g_target_box.bottom};
  bool settled = true;
  for (int i = 0; i < 4; i++) {
    const int32_t d = int32_t(box[i]) - *edge[i];
    if (d > HUD_SLIDE_LIMIT || d < -HUD_SLIDE_LIMIT) {
      *edge[i] = int16_t(*edge[i] + d / 2);
      settled = false;
    } else {
      *edge[i] = box[i];
    }
  }
  // The moving flag drops only when no edge had to be halved in this call; one late edge keeps the
  // whole box counted as moving.
  if (settled) g_target_box_moving = 0;
}

void hud_target_box_lines(uint8_t colour) {
  const ClipRect& b = g_target_box;
  hud_view_line(b.left, b.top, b.right, b.top, colour);
  hud_view_line(b.right, b.top, b.right, b.bottom, colour);
  hud_view_line(b.right, b.bottom, b.left, b.bottom, colour);
  hud_view_line(b.left, b.bottom, b.left, b.top, colour);
}

// ---- Rings ------------------------------------------------------------------------------------------

bool hud_symbol_add_ring(HudSymbol* s, int16_t* point, int16_t* segment, Vec3 centre, float r, float angle,
                         const Mat4* m, uint8_t colour, int16_t n) {
  // Checked before anything is written, so a ring that does not fit leaves the symbol and both
  // cursors untouched.
  if (n <= 0 || *point + n > HUD_SYMBOL_POINTS || *segment + n > HUD_SYMBOL_SEGMENTS) return false;
  const int16_t first = *point;
  for (int16_t k = 0; k < n; k++) {
    const float t = 2.0f * float(M_PI) * float(k) / float(n);
    const Vec3 v = {r * std::cos(t), r * std::sin(t), 0.0f};
    Vec3 a, b;
    // The circle is made in the xy plane, turned by angle degrees about y, then by m if given. The
    // centre is added after both turns, so a caller that wants the centre turned too must do that
    // itself, as the radar does.
    vec3_rotate_y_deg(&a, angle, &v);
    if (m)
      mat4_rotate_dir(&b, &a, m);
    else
      b = a;
    const int16_t i = (*point)++;
    hud_point_set_local(&s->points[i], b.x + centre.x, b.y + centre.y, b.z + centre.z);
    hud_point_set_world(&s->points[i], b.x + centre.x, b.y + centre.y, b.z + centre.z);
    hud_segment_set(&s->segments[(*segment)++], i, int16_t(i + 1), colour);
  }
  // Each segment was aimed at the next point, which for the last one lies past the ring; pointing
  // it back to the first point closes the circle. With n = 12 starting at point 4, segment 15 to
  // 16 becomes 15 to 4.
  s->segments[*segment - 1].to = first;
  // The counts are only raised, so a ring written over existing points does not cut off what lies
  // after it. Raising them also lets add_point and add_segment carry on behind the ring.
  if (*point > s->point_count) s->point_count = *point;
  if (*segment > s->segment_count) s->segment_count = *segment;
  return true;
}

// ---- Cube markers -----------------------------------------------------------------------------------

void hud_symbol_object_marker(HudSymbol* s, const char* label, WorldObject* object, intptr_t user, const Vec3* offset) {
  // No select callback: the marker stays on the object it was made for when the HUD target
  // changes.
  begin(s, object, user, nullptr, hud_symbol_update_transform, hud_symbol_marker_draw);
  s->label = label;
  const Vec3 o = offset ? *offset : Vec3{0.0f, 0.0f, 0.0f};
  constexpr float k = 5000.0f;
  for (int i = 0; i < 8; i++) {
    // p0..p3 the lower square, p4..p7 the upper one.
    const float x = (i % 4 == 1 || i % 4 == 2) ? k : -k;
    // The corners go round the square: (-k,-k), (k,-k), (k,k), (-k,k) in x and z. That is why the
    // next index modulo 4 is always a neighbour in the loop below.
    const float z = (i % 4 >= 2) ? k : -k;
    add_point(s, x + o.x, (i < 4 ? -k : k) + o.y, z + o.z);
  }
  for (int16_t i = 0; i < 4; i++) {
    add_segment(s, i, int16_t((i + 1) % 4), NEUTRAL);
    add_segment(s, int16_t(i + 4), int16_t((i + 1) % 4 + 4), NEUTRAL);
    add_segment(s, i, int16_t(i + 4), NEUTRAL);
  }
  // The diagonal through the cube, from the corner with all minimum coordinates to the opposite
  // one; it is the 13th segment after the 12 edges.
  add_segment(s, 0, 6, NEUTRAL);
}

HudSymbol* hud_marker_add(WorldObject* object, const char* label, const Vec3* offset) {
  // Returns null when the pool gives no symbol. The shape and callbacks are filled in before the
  // symbol is put on the list that hud_frame runs.
  HudSymbol* s = pool_new_hud_symbol();
  if (!s) return nullptr;
  hud_symbol_object_marker(s, label, object, 0, offset);
  hud_symbol_add(s);
  return s;
}

void hud_symbol_marker_draw(HudSymbol* s) {
  WorldObject* o = s->binding;
  PartNode* p = hud_root_part(o);
  // Nothing is drawn under the free camera, nor for an object without a root part.
  if (g_free_camera || !p) return;
  Vec3 e;
  if (!hud_eye_point(p->centre, &e)) return;
  // The part's view position is refreshed here from its centre, so later readers of view_pos see
  // the same depth that this marker is tested with.
  p->view_pos = e;
  if (e.z < 0.0f || e.z > g_contact_range) return;
  const float sx = e.x * g_focal_length / e.z, sy = e.y * g_focal_length / e.z;
  // The link line to the object this one is linked with.
  // (The slot is read as an object only when it holds one of the pool's.)
  if (const WorldObject* w = ai_arg_object(o->controller->slot[0]); w && (w->flags & OBJ_IN_USE)) {
    Vec3 we;
    if (const PartNode* wp = hud_root_part(w); wp && hud_eye_point(wp->centre, &we) && we.z > 0.0f)
      hud_view_line(hud_pixel(we.x * g_focal_length / we.z), hud_pixel(we.y * g_focal_length / we.z), hud_pixel(sx),
                    hud_pixel(sy), NEUTRAL);
  }
  // Tested after the link line, so a marker off the screen still shows the line that leads to its
  // linked object.
  if (!inside_view(sx, sy)) return;
  const int32_t ix = hud_pixel(sx), iy = hud_pixel(sy);
  p->screen_rect[0] = int16_t(ix - HUD_MARKER_E1), p->screen_rect[1] = int16_t(iy - HUD_MARKER_E1);
  p->screen_rect[2] = int16_t(ix - HUD_MARKER_E2), p->screen_rect[3] = int16_t(iy - HUD_MARKER_E2);
  // The screen rectangle is already stored at this point: an object whose marker these two filters
  // hide still has its place on the screen recorded. Planets depend on their own switch; other
  // objects, except named bodies, vanish beyond HUD_MARKER_RANGE unless bit 0x10 of the label
  // filter is set.
  const uint32_t role = o->controller->role_bits;
  if ((role & ROLE_PLANET) && !g_show_planet_markers) return;
  if (!(role & (ROLE_PLANET | ROLE_NAMED_BODY)) && e.z > HUD_MARKER_RANGE && !(g_label_filter & 0x10)) return;
  const bool near = e.z <= HUD_CUBE_RANGE;
  int16_t box[4];
  if (near) {
    hud_symbol_draw_default(s);
    // The cube's extent on the screen is taken over at once, as the bounding box is shared by the
    // symbols and the next one drawn may replace it. The other two branches make their own small
    // box round the point instead.
    std::memcpy(box, g_hud_symbol_bbox, sizeof box);
  } else if (g_contact_mode == CONTACT_KIND_BODY) {
    box[0] = int16_t(ix), box[1] = int16_t(iy), box[2] = int16_t(ix + 8), box[3] = int16_t(iy + 8);
    hud_view_line(box[0], box[1], box[2], box[1], NEUTRAL);
    hud_view_line(box[2], box[1], box[2], box[3], NEUTRAL);
    hud_view_line(box[2], box[3], box[0], box[3], NEUTRAL);
    hud_view_line(box[0], box[3], box[0], box[1], NEUTRAL);
  } else {
    box[0] = int16_t(ix - 4), box[1] = int16_t(iy - 4), box[2] = int16_t(ix + 4), box[3] = int16_t(iy + 4);
    hud_view_line(ix - HUD_STROKE_F2, iy, ix - HUD_STROKE_F1, iy, NEUTRAL);
    hud_view_line(ix, iy - HUD_STROKE_F2, ix, iy - HUD_STROKE_F1, NEUTRAL);
  }
  if (g_current_contact && g_current_contact->object == o) {
    const int16_t grown[4] = {int16_t(box[0] - 2), int16_t(box[1] - 2), int16_t(box[2] + 2), int16_t(box[3] + 2)};
    // Read before the slide, because the slide clears the flag when the box arrives. The frame in
    // which it settles thus still draws the lines; after that they stay only for a marker close
    // enough to show its cube.
    const bool moving = g_target_box_moving != 0;
    hud_target_box_slide(grown);
    if (near || moving) hud_target_box_lines(NEUTRAL);
  }
  if (g_contact_mode == CONTACT_KIND_BODY) hud_view_text(ix + 10, iy + 14, s->label, NEUTRAL);
}

// ---- The jump guide ---------------------------------------------------------------------------------

namespace {

float funnel(float z) {
  // The ring radius of the guide at depth z, a cosine profile. It depends on the size of z, not
  // its sign, as the cosine is even.
  return HUD_FUNNEL_A - (HUD_FUNNEL_B - std::cos(z / HUD_FUNNEL_C * HUD_FUNNEL_D / HUD_FUNNEL_E)) * HUD_FUNNEL_G;
}

// These counts must match the order in which the create function fills the symbol. The short form
// is the arrow and one ring: 4 + 12 points, 3 + 12 segments. The full form adds six rings of 12
// points and 12 segments and four joins of 12 segments: 16 + 72 = 88 points, 15 + 72 + 48 = 135
// segments.
constexpr int16_t GUIDE_SHORT_POINTS = 16, GUIDE_SHORT_SEGMENTS = 15;
constexpr int16_t GUIDE_FULL_POINTS = 88, GUIDE_FULL_SEGMENTS = 135;

}  // namespace

void hud_symbol_jump_guide_create(HudSymbol* s, const char* label, WorldObject* object, intptr_t user) {
  begin(s, object, user, nullptr, hud_symbol_jump_guide_update, hud_symbol_jump_guide_draw);
  s->label = label;
  s->kind[0] = 37500, s->kind[1] = 112500;
  // The arrow has to come first, and the ring at the origin second: the short form is made merely
  // by lowering the counts, which keeps the first 16 points and 15 segments.
  add_point(s, 0, 0, -18750), add_point(s, 0, 0, 18750), add_point(s, 0, -3125, 14062.5f),
      add_point(s, 0, 3125, 14062.5f);
  add_segment(s, 0, 1, NEUTRAL), add_segment(s, 1, 2, NEUTRAL), add_segment(s, 1, 3, NEUTRAL);
  int16_t pc = s->point_count, sc = s->segment_count;
  hud_symbol_add_ring(s, &pc, &sc, {0, 0, 0}, funnel(0.0f), 0.0f, nullptr, NEUTRAL, 12);
  int16_t first[7] = {};
  for (int k = 0; k < 7; k++) {
    // The fourth ring is left out, which makes a gap between the two groups of three; first[3]
    // stays 0 and is not used by the joins below.
    if (k == 3) continue;
    const float z = -150000.0f - float(k) * HUD_GUIDE_SPACING;
    first[k] = pc;
    hud_symbol_add_ring(s, &pc, &sc, {0, 0, z}, funnel(z), 0.0f, nullptr, k < 3 ? 141 : 72, 12);
  }
  // The rings of each group joined point to point.
  for (int k : {0, 1, 4, 5})
    for (int16_t i = 0; i < 12; i++) add_segment(s, int16_t(first[k] + i), int16_t(first[k + 1] + i), k < 3 ? 141 : 72);
}

void hud_symbol_jump_guide_update(HudSymbol* s) {
  // Rebinds the guide each frame to the jump point of the current system with the least depth that
  // is not below HUD_GUIDE_FLOOR. If none qualifies, the last binding and label stay.
  float best = 1.0e30f;
  // The object list is a ring through its head, so the walk ends on coming back to
  // g_world_objects.
  for (WorldObject* o = g_world_objects.next; o && o != &g_world_objects; o = o->next) {
    const ObjectController* c = o->controller;
    if (!c || !(c->role_bits & ROLE_JUMP_POINT) || o->system != g_current_system) continue;
    const float z = root_depth(o);
    if (z < HUD_GUIDE_FLOOR || !(z < best)) continue;
    best = z;
    s->binding = o;
    if (const char* name = reinterpret_cast<const char*>(c->slot[CTRL_SLOT_NAME])) s->label = name;
  }
  // Both forms share one set of points: the contact mode chooses how many are shown, and the depth
  // cue goes with the long form only. The counts are set before the transform so that it works on
  // the form chosen for this frame.
  const bool full = g_contact_mode == CONTACT_KIND_BODY;
  s->point_count = full ? GUIDE_FULL_POINTS : GUIDE_SHORT_POINTS;
  s->segment_count = full ? GUIDE_FULL_SEGMENTS : GUIDE_SHORT_SEGMENTS;
  if (full)
    s->flags |= HUD_SYM_DEPTH_CUE;
  else
    s->flags &= ~HUD_SYM_DEPTH_CUE;
  hud_symbol_update_transform(s);
}

void hud_symbol_jump_guide_draw(HudSymbol* s) {
  WorldObject* o = s->binding;
  // The update can leave an old binding in place when it finds no jump point, so the system is
  // checked again before drawing.
  if (g_free_camera || !o || o->system != g_current_system) return;
  const float z = root_depth(o);
  if (z > g_contact_range) return;
  // Far away the guide is shown as a plain object marker, with that function's own filters, label
  // and target box.
  if (z > HUD_GUIDE_RANGE) {
    hud_symbol_marker_draw(s);
    return;
  }
  if (hud_symbol_draw_default(s) > 0)
    hud_view_text(g_hud_symbol_bbox[2] + 6, g_hud_symbol_bbox[3] + 12, s->label, NEUTRAL);
  // Unlike the cube marker, the guide shows the target box only while it is still sliding; once
  // settled, no box is drawn round it.
  if (g_current_contact && g_current_contact->object == o && g_target_box_moving) {
    const int16_t* b = g_hud_symbol_bbox;
    const int16_t grown[4] = {int16_t(b[0] - 2), int16_t(b[1] - 2), int16_t(b[2] + 2), int16_t(b[3] + 2)};
    hud_target_box_slide(grown);
    hud_target_box_lines(NEUTRAL);
  }
}

// ---- Target-bound shapes ----------------------------------------------------------------------------

namespace {

// Resets the points but leaves the segments alone, so the draw callback can resize the arrow each
// frame without joining it up again. Points 0 and 1 are the two ends on z, 2 and 3 the rear
// corners, 4 the middle and 5 the fin's top.
void arrow_points(HudSymbol* s, float r) {
  s->point_count = 0;
  add_point(s, 0, 0, r), add_point(s, 0, 0, -r), add_point(s, r, 0, -r), add_point(s, -r, 0, -r);
  add_point(s, 0, 0, 0), add_point(s, 0, r / HUD_ARROW_FIN, -r);
}

}  // namespace

void hud_symbol_target_arrow_select(HudSymbol* s, WorldObject* target, intptr_t user) {
  begin(s, target, user, hud_symbol_target_arrow_select, hud_symbol_update_transform, hud_symbol_target_arrow_draw);
  s->flags |= HUD_SYM_NEEDS_PILOT;
  const PartNode* p = hud_root_part(target);
  // Without a target or root part the symbol keeps its callbacks with an empty shape, ready for
  // the next target change.
  if (!p) return;
  arrow_points(s, p->radius);
  const int16_t pairs[6][2] = {{0, 1}, {0, 2}, {0, 3}, {2, 3}, {4, 5}, {5, 1}};
  for (const auto& q : pairs) add_segment(s, q[0], q[1], g_hud_colour);
}

void hud_symbol_target_arrow_draw(HudSymbol* s) {
  const PartNode* p = hud_root_part(s->binding);
  // The arrow stands in for a craft whose full model is not on show; full_detail also says yes for
  // a part without a node, so that case draws nothing.
  if (!p || full_detail(p)) return;
  arrow_points(s, p->radius * HUD_ARROW_FAR);
  // hud_frame projected the points before calling this, so the resized arrow must be transformed
  // and projected anew or the old size would be drawn.
  hud_symbol_update_transform(s);
  hud_symbol_project(s);
  hud_symbol_draw_default(s);
}

void hud_symbol_draw_in_range(HudSymbol* s) {
  const PartNode* p = hud_root_part(s->binding);
  // The depth used is the root part's, and this kind of drawing is limited to the cockpit screen.
  // A part whose node shows a reduced model is skipped as well, so fine marks do not float round a
  // coarse shape.
  if (g_flight_screen_state != FLIGHT_SCREEN_COCKPIT || !p || p->view_pos.z > HUD_IN_RANGE) return;
  if (p->node && !full_detail(p)) return;
  hud_symbol_draw_default(s);
}

void hud_symbol_target_ports_select(HudSymbol* s, WorldObject* target, intptr_t user) {
  begin(s, target, user, hud_symbol_target_ports_select, hud_symbol_update_transform, hud_symbol_draw_in_range);
  s->flags |= HUD_SYM_NEEDS_PILOT;
  const Body* body = target ? target->body : nullptr;
  if (!body || !body->pilot || !g_current_contact) return;
  const uint8_t colour = contact_colour();
  // The port mark grows with the craft, but between two bounds, so it stays visible on small craft
  // and does not swamp large ones.
  float size = body->radius;
  if (size < HUD_PORT_SMALL) size = HUD_PORT_SMALL;
  if (size > HUD_PORT_LARGE) size = HUD_PORT_LARGE;
  const float k = size / HUD_PORT_DIVISOR;
  // Point 0 is the port itself, 1 to 4 a square round it, 5 the middle of one side, and 6 to 10
  // steps outward along z.
  static constexpr float k_port[11][3] = {{0, 0, 0},      {650, 650, 0}, {650, -650, 0}, {-650, -650, 0},
                                          {-650, 650, 0}, {0, 650, 0},   {0, 0, 1000},   {0, 0, 2000},
                                          {0, 0, 3000},   {0, 0, 4000},  {0, 0, 5000}};
  int32_t guard = 0;
  // The guard stops the walk after 1000 entries even if the list should not end; the room test
  // asks for the 11 points and 8 segments that one port takes.
  for (const AttachPoint* a = body->pilot->attach_points; a && guard < 1000 && fits(s, 11, 8); a = a->next, guard++) {
    const int16_t b = s->point_count;
    for (const auto& t : k_port) {
      // Turned as the point's outward axis is: about x by the elevation, then about y.
      const Vec3 v = {t[0] * k, t[1] * k, t[2] * k};
      Vec3 e, r;
      vec3_rotate_x_deg(&e, a->elevation, &v);
      vec3_rotate_y_deg(&r, a->azimuth, &e);
      add_point(s, r.x + a->position.x, r.y + a->position.y, r.z + a->position.z);
    }
    // The modulo closes the square: for i = 4 the end is b + 0 + 1, the first corner again.
    for (int16_t i = 1; i <= 4; i++) add_segment(s, int16_t(b + i), int16_t(b + i % 4 + 1), colour);
    add_segment(s, int16_t(b + 5), b, colour);
    // The outward axis is dashed: drawn from 0 to 1000, 2000 to 3000 and 4000 to 5000 (before
    // scaling), with gaps between.
    add_segment(s, b, int16_t(b + 6), colour);
    add_segment(s, int16_t(b + 7), int16_t(b + 8), colour);
    add_segment(s, int16_t(b + 9), int16_t(b + 10), colour);
  }
}

void hud_symbol_target_hull_select(HudSymbol* s, WorldObject* target, intptr_t user) {
  begin(s, target, user, hud_symbol_target_hull_select, hud_symbol_update_transform, nullptr);
  const PartNode* p = hud_root_part(target);
  const CollisionBoxSet* set = p ? p->boxes : nullptr;
  if (!set) return;
  // The stored count is capped at the size of the hull array, so the loop cannot read past it.
  const int n = set->point_count < COLL_HULL_MAX ? set->point_count : COLL_HULL_MAX;
  for (int i = 0; i < n && fits(s, 4, 2); i++) {
    const Vec3& h = set->hull[i];
    const int16_t b = s->point_count;
    // A cross at each hull point: two diagonals, 300 units to each side, lying flat at the point's
    // z. They are in the object's frame and turn with it.
    add_point(s, h.x - 300, h.y - 300, h.z), add_point(s, h.x + 300, h.y + 300, h.z);
    add_point(s, h.x + 300, h.y - 300, h.z), add_point(s, h.x - 300, h.y + 300, h.z);
    add_segment(s, b, int16_t(b + 1), 162), add_segment(s, int16_t(b + 2), int16_t(b + 3), 162);
  }
}

namespace {

// The launcher mark: a small diamond pointing along the mount's sector, its tip first.
constexpr float k_launcher_mark[5][3] = {{0, 0, 600}, {-250, 0, 0}, {250, 0, 0}, {0, 250, 0}, {0, 0, -300}};
// The sector headings (degrees) of a direction code's low nibble: ahead, right, behind,
// left, and the four diagonals; the rest ahead.
float sector_heading(int16_t code) {
  static constexpr float k_heading[16] = {0, 90, 180, 270, 45, 135, 225, 315, 0, 0, 0, 0, 0, 0, 0, 0};
  // Only the low nibble counts, which also keeps the index inside the table. A code of 0x12 gives
  // entry 2, 180 degrees, so the mark's tip points backward.
  return k_heading[code & 0xF];
}

}  // namespace

void hud_symbol_target_launchers_select(HudSymbol* s, WorldObject* target, intptr_t user) {
  begin(s, target, user, hud_symbol_target_launchers_select, hud_symbol_update_transform, hud_symbol_draw_in_range);
  s->flags |= HUD_SYM_NEEDS_PILOT | HUD_SYM_DEPTH_CUE;
  // The colour is that of the current contact, so without one the mark is left empty, just as for
  // a target without a pilot.
  if (!target || !target->body || !target->body->pilot || !g_current_contact) return;
  const uint8_t colour = contact_colour();
  int32_t guard = 0;
  for (const Launcher* l = target->body->launchers; l && guard < 1000 && fits(s, 5, 6); l = l->next, guard++) {
    const int16_t b = s->point_count;
    for (const auto& t : k_launcher_mark) {
      const Vec3 v = {t[0], t[1], t[2]};
      Vec3 r;
      vec3_rotate_y_deg(&r, -sector_heading(l->direction), &v);
      add_point(s, r.x + l->mount_offset.x, r.y + l->mount_offset.y, r.z + l->mount_offset.z);
    }
    // The tip (b) and the rear point (b + 4) are each joined to the three points between them: six
    // segments, the number asked of fits above.
    for (int16_t k = 1; k <= 3; k++) {
      add_segment(s, b, int16_t(b + k), colour);
      add_segment(s, int16_t(b + 4), int16_t(b + k), colour);
    }
  }
}

void hud_symbol_target_boxes_select(HudSymbol* s, WorldObject* target, intptr_t user) {
  begin(s, target, user, hud_symbol_target_boxes_select, hud_symbol_update_transform, nullptr);
  CollisionBox* boxes[10];
  const int16_t n = part_boxes(target, boxes, 10);
  for (int16_t i = 0; i < n && fits(s, 8, 12); i++) {
    const CollisionBox* box = boxes[i];
    uint8_t colour = (box->flags & BOX_EXCLUSION) ? 204 : g_hud_colour;
    // Set last, so the selected subsystem's colour wins over the exclusion colour. The colours are
    // fixed when the shape is built; a new selection on the same target shows only after select
    // runs again, which g_hud_force_select brings about.
    if (g_subsys_aim && box == g_subsys_selected_box) colour = 160;
    Vec3 c[8];
    box_corners(box, c);
    const int16_t b = s->point_count;
    for (const Vec3& v : c) add_point(s, v.x, v.y, v.z);
    for (const auto& e : k_box_edges) add_segment(s, int16_t(b + e[0]), int16_t(b + e[1]), colour);
  }
}

// ---- Subsystem boxes: the selected box's edges, its corners easing toward the box ----------------

namespace {

// The goal corners of each subsystem symbol (the standing set has one; a few more fit).
struct EaseGoals {
  const HudSymbol* owner;
  int16_t count;
  Vec3 goal[HUD_SYMBOL_POINTS];
};
EaseGoals s_goals[4];

// With make false it only looks up. With make true it may take over a slot that has no owner,
// whose owner has been freed, or whose owner has since been rebuilt as another kind. It returns
// null when all four slots are in real use, and the callers then do without goals.
EaseGoals* goals_of(const HudSymbol* s, bool make) {
  for (EaseGoals& g : s_goals)
    if (g.owner == s) return &g;
  if (!make) return nullptr;
  for (EaseGoals& g : s_goals)
    if (!g.owner || !(g.owner->flags & HUD_SYM_ALLOCATED) || g.owner->select != hud_symbol_subsystem_boxes_select) {
      g = EaseGoals{s, 0, {}};
      return &g;
    }
  return nullptr;
}

}  // namespace

void hud_symbol_subsystem_boxes_select(HudSymbol* s, WorldObject* target, intptr_t user) {
  // The fields are set by hand instead of through begin, which would zero the point count: the
  // present corners must survive as the start of the move to the new box.
  s->select = hud_symbol_subsystem_boxes_select;
  s->binding = target;
  s->user = user;
  s->update = hud_symbol_subsystem_boxes_update;
  s->draw = hud_symbol_subsystem_boxes_draw;
  if (!g_subsys_aim) return;
  EaseGoals* g = goals_of(s, true);
  if (!g) return;
  const uint8_t colour = contact_colour();
  CollisionBox* boxes[64];
  const int16_t n = part_boxes(target, boxes, 64);
  // The points keep their positions and ease toward the new corners.
  int16_t points = 0;
  // The edges are built afresh while the points stay. Of the target's boxes only the selected one
  // passes the test below, so the result is one box of 8 goals and 12 edges, or no edges at all if
  // the selection is not among them.
  s->segment_count = 0;
  for (int16_t i = 0; i < n && points + 8 <= HUD_SYMBOL_POINTS && s->segment_count + 12 <= HUD_SYMBOL_SEGMENTS; i++) {
    if (boxes[i] != g_subsys_selected_box) continue;
    Vec3 c[8];
    box_corners(boxes[i], c);
    for (int k = 0; k < 8; k++) g->goal[points + k] = c[k];
    for (const auto& e : k_box_edges) add_segment(s, int16_t(points + e[0]), int16_t(points + e[1]), colour);
    points = int16_t(points + 8);
  }
  g->count = points;
  if (points > s->point_count) s->point_count = points;
}

void hud_symbol_subsystem_boxes_update(HudSymbol* s) {
  // The corners are changed in the object's own frame and transformed afterwards, so the object's
  // motion is not mixed into the easing. Without a goal slot the symbol simply rides with its
  // object.
  if (const EaseGoals* g = goals_of(s, false)) {
    for (int16_t i = 0; i < g->count && i < HUD_SYMBOL_POINTS; i++) {
      float* p = s->points[i].local;
      p[0] -= (g->goal[i].x - p[0]) * HUD_EASE;
      p[1] -= (g->goal[i].y - p[1]) * HUD_EASE;
      p[2] -= (g->goal[i].z - p[2]) * HUD_EASE;
    }
  }
  hud_symbol_update_transform(s);
}

void hud_symbol_subsystem_boxes_draw(HudSymbol* s) {
  if (!g_subsys_aim) return;
  // Out of range is assumed first and withdrawn only by a passed distance test, so a missing craft
  // or target also counts as out of range. While subsystem aiming is off the flag is not touched.
  g_subsys_out_of_range = 255;
  const WorldObject* c = g_controlled_object;
  const WorldObject* t = s->binding;
  if (!c || !c->body || !t || !t->controller) return;
  const Mat4& m = t->controller->render_matrix;
  // Measured from the controlled craft's body to the target's render matrix. An offset of (30000,
  // 40000, 0) has length 50000 and lies within the default 60000; exactly 60000 does not.
  const Vec3 d = {m.m[12] - c->body->matrix.m[12], m.m[13] - c->body->matrix.m[13], m.m[14] - c->body->matrix.m[14]};
  if (vec3_length(&d) < g_subsys_lock_range) {
    g_subsys_out_of_range = 0;
    hud_symbol_draw_default(s);
  }
}

// ---- The beacon -----------------------------------------------------------------------------------

namespace {

constexpr int BEACON_EDGES = 9;
// Start offsets within the 80-tick cycle. Sorted they are 0, 9, 18, 27, 36, 45, 53, 62, 71: about
// a ninth of the cycle apart, so the edges light up in turn instead of together.
constexpr int32_t k_beacon_phase[BEACON_EDGES] = {0, 27, 53, 9, 36, 62, 18, 45, 71};

}  // namespace

void hud_symbol_beacon_create(HudSymbol* s, WorldObject* object, intptr_t user) {
  begin(s, object, user, nullptr, hud_symbol_update_transform, hud_symbol_beacon_draw);
  // A triangle in the plane y = 0 with one peak above and one below: three sides, three edges to
  // the low peak and three to the high one make the nine.
  const Vec3 corner[3] = {{1300000, 0, 750000}, {-1300000, 0, 750000}, {0, 0, -1500000}};
  const Vec3 low = {0, -1500000, 0}, high = {0, 1500000, 0};
  Vec3 ends[BEACON_EDGES][2];
  for (int k = 0; k < 3; k++) {
    ends[k][0] = corner[k], ends[k][1] = corner[(k + 1) % 3];
    ends[3 + k][0] = corner[k], ends[3 + k][1] = low;
    ends[6 + k][0] = corner[k], ends[6 + k][1] = high;
  }
  // Two copies of the 18 end points are stored. The draw callback overwrites the first copy each
  // frame and reads the second, which therefore has to stay unchanged.
  for (int pass = 0; pass < 2; pass++)
    for (const auto& e : ends) add_point(s, e[0].x, e[0].y, e[0].z), add_point(s, e[1].x, e[1].y, e[1].z);
  for (int16_t k = 0; k < BEACON_EDGES; k++) add_segment(s, int16_t(2 * k), int16_t(2 * k + 1), 128);
  // The shown shape is the first 18 points; the rest keep the edges at rest.
  s->point_count = 2 * BEACON_EDGES;
  // The timer; the other words are never read (and take nothing of the game's generator,
  // which the simulation shares).
  s->kind[2] = 0;
}

void hud_symbol_beacon_draw(HudSymbol* s) {
  s->kind[2] += g_frame_ticks;
  for (int k = 0; k < BEACON_EDGES; k++) {
    // The place in the cycle scaled to a run along the edge. At timer 60 an edge with phase 27
    // stands at 87 % 80 = 7 ticks.
    const float u = float((s->kind[2] + k_beacon_phase[k]) % 80) / HUD_BEACON_W1 * HUD_BEACON_W2;
    // The lit piece reaches from tail to head, both as fractions of the edge. The head stops at
    // the edge's far end and the tail waits at its start, so the piece grows out of one end and
    // then closes up toward the other.
    const float head = u > HUD_BEACON_HEAD ? 1.0f : u;
    const float tail = u - HUD_BEACON_V >= HUD_BEACON_TAIL ? u - HUD_BEACON_V : 0.0f;
    const float* a = s->points[2 * BEACON_EDGES + 2 * k].local;
    const float* b = s->points[2 * BEACON_EDGES + 2 * k + 1].local;
    for (int i = 0; i < 3; i++) {
      s->points[2 * k].local[i] = a[i] + tail * (b[i] - a[i]);
      s->points[2 * k + 1].local[i] = a[i] + head * (b[i] - a[i]);
    }
  }
  // The end points were moved after hud_frame's projection, so transform and projection are
  // repeated before drawing.
  hud_symbol_update_transform(s);
  hud_symbol_project(s);
  hud_symbol_draw_default(s);
}

// ---- The globe and the box-and-circle ---------------------------------------------------------------

void hud_symbol_globe(HudSymbol* s, WorldObject* object, intptr_t user, Vec3 centre, Vec3 axes) {
  begin(s, object, user, nullptr, hud_symbol_update_transform, nullptr);
  s->flags |= HUD_SYM_DEPTH_CUE;
  constexpr int16_t k_ring[6] = {12, 16, 16, 16, 16, 12};
  constexpr int16_t k_links[5] = {4, 8, 16, 8, 4};
  int16_t first[6];
  for (int r = 0; r < 6; r++) {
    // Divides the half turn from pole to pole into sevenths and skips the poles: the rings lie at
    // about -64, -39, -13, 13, 39 and 64 degrees.
    const float lat = float(M_PI) * (float(r) + 1.0f) / 7.0f - float(M_PI) / 2.0f;
    first[r] = s->point_count;
    for (int16_t k = 0; k < k_ring[r]; k++) {
      const float t = 2.0f * float(M_PI) * float(k) / float(k_ring[r]);
      add_point(s, centre.x + axes.x * std::cos(lat) * std::cos(t), centre.y + axes.y * std::sin(lat),
                centre.z + axes.z * std::cos(lat) * std::sin(t));
      // The point index wraps by the ring's own size, which closes each ring without a doubled
      // point.
      add_segment(s, int16_t(first[r] + k), int16_t(first[r] + (k + 1) % k_ring[r]), 80);
    }
  }
  // Meridian pieces between neighbouring rings, evenly spaced round each.
  for (int r = 0; r < 5; r++)
    for (int16_t j = 0; j < k_links[r]; j++)
      add_segment(s, int16_t(first[r] + j * k_ring[r] / k_links[r]),
                  int16_t(first[r + 1] + j * k_ring[r + 1] / k_links[r]), 80);
  add_segment(s, 0, 1, 80);
}

// The level's one field globe. While it is set, hud_field_globe_add refuses another;
// field_globe_update clears it when the symbol has been freed.
HudSymbol* g_field_globe;

namespace {

// A field has no body and never moves: its globe stands where its points were given, the
// world points the globe was made with. A zone's globe goes with the zone's body.
void field_globe_update(HudSymbol* s) {
  const WorldObject* o = s->binding;
  // All of these must hold for the globe to stay put; an object no longer in use goes on to the
  // normal transform, which deals with its removal.
  if (o && (o->flags & OBJ_IN_USE) && o->controller && !o->body) return;
  hud_symbol_update_transform(s);
  // Freed with its field or zone: the level has no globe any more.
  if (!(s->flags & HUD_SYM_ALLOCATED) && s == g_field_globe) g_field_globe = nullptr;
}

}  // namespace

HudSymbol* hud_field_globe_add(WorldObject* object, Vec3 centre, Vec3 axes) {
  // Null is returned if a globe already stands, if no object is given or if the pool has no symbol
  // left.
  if (g_field_globe || !object) return nullptr;
  HudSymbol* s = pool_new_hud_symbol();
  if (!s) return nullptr;
  hud_symbol_globe(s, object, 0, centre, axes);
  // Must follow hud_symbol_globe, which installs the ordinary transform as the update.
  s->update = field_globe_update;
  hud_symbol_add(s);
  return g_field_globe = s;
}

void hud_symbol_box_ring_create(HudSymbol* s, WorldObject* object, intptr_t user, Vec3 centre, Vec3 half) {
  begin(s, object, user, nullptr, hud_symbol_update_transform, hud_symbol_box_ring_draw);
  // The first eight points are the box corners the draw callback measures, so they must stay at
  // indices 0 to 7. No segments join them.
  for (int k = 0; k < 8; k++)
    add_point(s, centre.x + ((k & 1) ? half.x : -half.x) * HUD_BOX_RING_K,
              centre.y + ((k & 4) ? half.y : -half.y) * HUD_BOX_RING_K,
              centre.z + ((k & 2) ? half.z : -half.z) * HUD_BOX_RING_K);
  const int16_t first = s->point_count;
  // 33 points for 32 segments: the last point falls on the first and closes the ring without an
  // index wrap.
  for (int16_t k = 0; k < 33; k++) {
    const float t = 2.0f * float(M_PI) * float(k) / 32.0f;
    add_point(s, centre.x + half.x * std::cos(t), centre.y + half.y * std::sin(t), centre.z);
    if (k > 0) add_segment(s, int16_t(first + k - 1), int16_t(first + k), 205);
  }
}

void hud_symbol_box_ring_draw(HudSymbol* s) {
  // Draws an ellipse fitted to the screen bounds of the eight corners, not the stored ring
  // segments. The corners must already be projected, which hud_frame does just before the draw.
  float lo[2] = {1.0e30f, 1.0e30f}, hi[2] = {-1.0e30f, -1.0e30f};
  for (int k = 0; k < 8; k++) {
    const HudSymbolPoint& p = s->points[k];
    // A single corner not beyond the near limit cancels the whole ellipse, since its screen
    // position could not be used for the bounds.
    if (!(p.depth > HUD_NEAR_LIMIT)) return;
    for (int i = 0; i < 2; i++) lo[i] = std::fmin(lo[i], p.screen[i]), hi[i] = std::fmax(hi[i], p.screen[i]);
  }
  // Centre and half sizes of the bounds: from 100 to 300 across gives a centre of 200 and a radius
  // of 100.
  const float cx = (lo[0] + hi[0]) / 2.0f, cy = (lo[1] + hi[1]) / 2.0f;
  const float rx = (hi[0] - lo[0]) / 2.0f, ry = (hi[1] - lo[1]) / 2.0f;
  const int32_t ox = g_hud_draw_offset[0], oy = g_hud_draw_offset[1];
  int32_t px = 0, py = 0;
  for (int k = 0; k < 33; k++) {
    const float t = 2.0f * float(M_PI) * float(k) / 32.0f;
    const int32_t x = hud_pixel(cx + rx * std::cos(t)) + ox, y = hud_pixel(cy + ry * std::sin(t)) + oy;
    if (k > 0) hud_view_line(px, py, x, y, 207);
    px = x, py = y;
  }
}

// ---- The radar globe ---------------------------------------------------------------------------------

namespace {

// The matrix the globe counter-rotates with: the target camera's on the weapons screen,
// else the controlled craft's.
const Mat4* radar_source() {
  if (g_flight_screen_state == 3 && g_target_camera && g_target_camera->body) return &g_target_camera->body->matrix;
  const WorldObject* c = g_controlled_object;
  return c && c->body ? &c->body->matrix : nullptr;
}

}  // namespace

void hud_symbol_radar_create(HudSymbol* s, WorldObject* object, intptr_t user) {
  begin(s, object, user, nullptr, hud_symbol_radar_update, hud_symbol_radar_draw);
  s->flags |= HUD_SYM_UNBOUND_OK | HUD_SYM_DEPTH_CUE;
  // The draw callback reads these as the globe's radius, the largest distance from the centre at
  // which a contact is placed, and the globe's distance in front of the eye.
  s->kind[0] = 1000, s->kind[1] = 1250, s->kind[2] = 8000;
  int16_t pc = 0, sc = 0;
  for (int k = 0; k < 4; k++)
    hud_symbol_add_ring(s, &pc, &sc, {0, 0, 0}, 1000.0f, float(k) * HUD_RADAR_STEP, nullptr, 141, 16);
  Mat4 m;
  mat4_set_rotation_x(90.0f, &m);
  for (int k = 0; k < 4; k++) {
    const float lat = float(k) * HUD_RADAR_STEP * float(M_PI) / 180.0f;
    // A parallel at latitude lat on a sphere has its centre shifted by the sine and its radius
    // shrunk by the cosine. The shift is turned by m here because hud_symbol_add_ring turns only
    // the circle, not its centre.
    const Vec3 axis = {0, 0, HUD_RADAR_PARALLEL * std::sin(lat)};
    Vec3 centre;
    mat4_rotate_dir(&centre, &axis, &m);
    hud_symbol_add_ring(s, &pc, &sc, centre, HUD_RADAR_PARALLEL * std::cos(lat), 0.0f, &m, k == 2 ? 72 : 141, 16);
  }
}

void hud_symbol_radar_update(HudSymbol* s) {
  const Mat4* m = radar_source();
  // With no matrix to turn by, the points keep their last positions.
  if (!m) return;
  for (int16_t i = 0; i < s->point_count && i < HUD_SYMBOL_POINTS; i++) {
    HudSymbolPoint& p = s->points[i];
    const Vec3 l = {p.local[0], p.local[1], p.local[2]};
    Vec3 w;
    mat4_unrotate_dir(&w, &l, m);
    // What goes into the world slots is not a place in the world but one in front of the eye: the
    // point turned into the craft's frame and pushed out along z. The globe therefore stands still
    // on the screen while its rings show the craft's attitude.
    hud_point_set_world(&p, w.x, w.y, w.z + float(s->kind[2]));
  }
}

void hud_symbol_radar_draw(HudSymbol* s) {
  hud_symbol_draw_default(s);
  const Mat4* m = radar_source();
  const WorldObject* craft = g_controlled_object;
  if (!m || !craft || !craft->body) return;
  const float r1 = float(s->kind[0]), r2 = float(s->kind[1]), d = float(s->kind[2]);
  // World units per globe unit, so that a contact at g_speed_scale lies on the surface. At 100000
  // and a radius of 1000, q is 100: a contact at 50000 is drawn at 500, halfway out. The test
  // keeps a zero radius from dividing by 0.
  const float q = g_speed_scale / (r1 != 0.0f ? r1 : 1.0f);
  const int32_t ox = g_hud_draw_offset[0], oy = g_hud_draw_offset[1];
  const float f = g_focal_length;
  // Uses the same push along z as the update, so lines and rings share one perspective. It fails
  // for points at or behind the eye, and the callers then leave the line out.
  auto proj = [&](const Vec3& v, int32_t* x, int32_t* y) {
    const float z = v.z + d;
    if (!(z > 1.0f)) return false;
    *x = hud_pixel(v.x * f / z) + ox, *y = hud_pixel(v.y * f / z) + oy;
    return true;
  };
  // The own velocity: a small arrow from the centre along it, in the globe's frame.
  const Body* b = craft->body;
  if (b->speed != 0.0f) {
    Vec3 v = b->velocity;
    // Speeds above the reference are cut down to it while the direction stays, so the arrow
    // reaches the globe's surface at most.
    if (b->speed > HUD_RADAR_REF_SPEED) {
      const float k = b->speed / HUD_RADAR_REF_SPEED;
      v = {v.x / k, v.y / k, v.z / k};
    }
    v = {v.x * r1 / HUD_RADAR_REF_SPEED, v.y * r1 / HUD_RADAR_REF_SPEED, v.z * r1 / HUD_RADAR_REF_SPEED};
    Vec3 tip;
    mat4_unrotate_dir(&tip, &v, m);
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (proj({0, 0, 0}, &x0, &y0) && proj(tip, &x1, &y1)) {
      // The depth term is held between 0 and 15, which keeps the shade within the 16 values from
      // 145 to 160.
      const uint8_t shade = uint8_t(144 + 16 - std::fmin(15.0f, std::fmax(0.0f, tip.z * HUD_RADAR_SHADE / r2)));
      hud_view_line(x0, y0, x1, y1, shade);
      hud_view_line(x1 - 2, y1, x1 + 2, y1, shade);
      hud_view_line(x1, y1, x1, y1, 160);
    }
  }
  // The contacts: a line from the globe's surface out to each contact's place.
  for (const ContactEntry& c : g_contacts) {
    const WorldObject* o = c.object;
    if (!(c.flags & CONTACT_IN_USE) || !o || !(o->flags & OBJ_IN_USE)) continue;
    // Contacts of the automatic kind appear only in that contact mode; bodies and jump points only
    // while they are the current contact.
    if (c.kind == CONTACT_KIND_AUTO && g_contact_mode != CONTACT_KIND_AUTO) continue;
    const bool target = g_current_contact && g_current_contact->object == o;
    if ((c.kind == CONTACT_KIND_BODY || c.kind == CONTACT_KIND_JUMP_POINT) && !target) continue;
    if (!(c.flags & CONTACT_LISTED)) continue;
    const PartNode* p = hud_root_part(o);
    if (!p) continue;
    const Vec3 rel = {p->centre.x - m->m[12], p->centre.y - m->m[13], p->centre.z - m->m[14]};
    Vec3 v;
    mat4_unrotate_dir(&v, &rel, m);
    uint8_t colour = 97;
    const uint32_t k = c.class_bits;
    // Later tests override earlier ones, so the order is the ranking: bits 0x180 give 64, not 133.
    // The missile rule comes last and replaces whatever the class gave.
    if (k & 0x80) colour = 133;
    if (k & 0x100) colour = 64;
    if (k & 0x600) colour = 160;
    if (k & 0x1000) colour = 47;
    if (c.kind == CONTACT_KIND_MISSILE) colour = (k & 0x80) ? 252 : 160;
    const float len = vec3_length(&v);
    // A contact exactly at the centre has no direction, and the divisions by len below need one.
    if (!(len > 0.0f)) continue;
    const Vec3 surface = {v.x / len * r1, v.y / len * r1, v.z / len * r1};
    Vec3 pos = {v.x / q, v.y / q, v.z / q};
    // Contacts too far for the scale are held at the outer radius in their true direction. At q =
    // 100, one at 200000 would stand at 2000 and is put at 1250.
    if (len / q > r2) pos = {v.x / len * r2, v.y / len * r2, v.z / len * r2};
    // Rounds the colour to the base of a block of 32 and shifts it by depth: 97 becomes 96, plus 4
    // is 100, less the depth term.
    const uint8_t shade = uint8_t(int32_t(((colour + 16) & 0xE0) + 4) - hud_pixel(pos.z * HUD_RADAR_SHADE / r2));
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (!proj(surface, &x0, &y0) || !proj(pos, &x1, &y1)) continue;
    hud_view_line(x0, y0, x1, y1, shade);
    hud_view_line(x1, y1, x1 + 1, y1, shade);
    hud_view_line(x1, y1 + 1, x1 + 1, y1 + 1, shade);
    // The four dots round the current contact blink: they show for ticks 26 to 49 of every 50.
    if (target && g_time_ticks % 50 > 25) {
      hud_view_line(x1 - 2, y1, x1 - 2, y1, 47), hud_view_line(x1 + 3, y1, x1 + 3, y1, 47);
      hud_view_line(x1, y1 - 2, x1, y1 - 2, 47), hud_view_line(x1, y1 + 3, x1, y1 + 3, 47);
    }
  }
}

// ---- Speed streaks --------------------------------------------------------------------------------

void hud_symbol_speed_grid_create(HudSymbol* s, WorldObject* object, intptr_t user) {
  // The symbol holds no points and needs no update: the draw callback works everything out afresh
  // from the craft and the eye.
  begin(s, object, user, nullptr, nullptr, hud_symbol_speed_grid_draw);
  s->flags |= HUD_SYM_DEPTH_CUE;
}

namespace {

struct Streak {
  int32_t ax, ay, bx, by;
  float za, zb;
  uint8_t colour;
};

// A point relative to the eye as a screen point: in front beyond the near limit and inside
// the view's half sizes.
bool streak_project(const Mat4& eye, const Vec3& v, float* x, float* y, float* z) {
  Vec3 e;
  mat4_unrotate_dir(&e, &v, &eye);
  if (!(e.z >= HUD_NEAR_LIMIT)) return false;
  *x = e.x * g_focal_length / e.z, *y = e.y * g_focal_length / e.z, *z = e.z;
  return std::fabs(*x) <= g_view_half_w && std::fabs(*y) <= g_view_half_h;
}

// For a positive m the result lies from 0 up to m even for negative a: -3 by 10 gives 7, where
// std::fmod gives -3. The streak lattice thus keeps its spacing across the world's origin.
double floor_mod(double a, double m) { return a - std::floor(a / m) * m; }

}  // namespace

void hud_symbol_speed_grid_draw(HudSymbol*) {
  if (g_tac_grid_mode || g_free_camera) return;
  const WorldObject* craft = g_controlled_object;
  const WorldObject* eye = hud_view_eye();
  if (!craft || !craft->body || !eye || !eye->body) return;
  g_view_half_w = float(g_clip_rect.right - g_clip_rect.left) / 2.0f;
  g_view_half_h = float(g_clip_rect.bottom - g_clip_rect.top) / 2.0f;
  const Body* b = craft->body;
  const bool drive = (b->flags & BODY_DRIVE) != 0;
  const float v = drive ? b->thrust[2] : b->speed;
  static constexpr uint8_t k_colours[8] = {48, 112, 176, 16, 48, 112, 176, 16};
  // Leaves before the logarithm, which has no finite value at 0. g_speed_scale keeps its last
  // value then, and with it the radar's range.
  if (v == 0.0f) return;
  // Picks the power of ten for the spacing. The added 0.6021 is about log10 of 4, so without the
  // drive a speed of 300000 gives 5.477 + 0.602, floored to 6: a spacing of one million. With the
  // drive the addend is about log10 of 2.
  int32_t n = int32_t(std::floor(std::log10(std::fabs(v)) + (drive ? 0.302f : 0.6021f)));
  // The lower bound also keeps n - 5 a valid index into the eight colours, as does the upper one.
  n = n < 5 ? 5 : (n > 12 ? 12 : n);
  g_speed_scale = std::pow(10.0f, float(n));
  g_speed_coarse = g_speed_scale * 12.0f - 5.0f;
  const int32_t ci = n - int32_t(HUD_STREAK_L2);
  const uint8_t fine = uint8_t(k_colours[n - 5] + 2), coarse = uint8_t(k_colours[ci < 0 ? 0 : (ci > 7 ? 7 : ci)] + 2);
  Vec3 w;
  // The streak's length and direction: along the craft's forward axis under the drive, else along
  // its velocity.
  if (drive) {
    const float k = b->thrust[2] * HUD_STREAK_Y / HUD_STREAK_D2;
    w = {b->matrix.m[8] * k, b->matrix.m[9] * k, b->matrix.m[10] * k};
  } else {
    w = {b->velocity.x / HUD_STREAK_L2, b->velocity.y / HUD_STREAK_L2, b->velocity.z / HUD_STREAK_L2};
  }
  const Mat4& em = eye->body->matrix;
  const double spacing = g_speed_scale;
  // The upper bound of 15 belongs to the size of kept below; raising one without the other would
  // write past the array.
  const int32_t N = g_speed_grid_size > 1 ? (g_speed_grid_size > 15 ? 15 : g_speed_grid_size) : 2;
  const double h = double(N - 1) * spacing / HUD_DEPTH_DIVISOR;
  const double origin[3] = {eye->body->position.x, eye->body->position.y, eye->body->position.z};
  double start[3];
  // Snaps the eye down to the lattice, then steps back by h. With a spacing of 100000 an eye at
  // 1234567 snaps to 1200000. The lattice is fixed in the world, so streaks pass by as the eye
  // moves.
  for (int i = 0; i < 3; i++) start[i] = origin[i] - floor_mod(origin[i], spacing) - h;
  static Streak kept[15 * 15 * 15];
  int32_t count = 0;
  float zmax = 0.0f;
  for (int32_t i = 0; i < N; i++)
    for (int32_t j = 0; j < N; j++)
      for (int32_t k = 0; k < N; k++) {
        const double p[3] = {start[0] + i * spacing, start[1] + j * spacing, start[2] + k * spacing};
        // The sum of the three distances is used, not the straight length, so the kept points fill
        // an eight-sided body round the eye and the cube's corners are dropped.
        if (std::fabs(p[0] - origin[0]) + std::fabs(p[1] - origin[1]) + std::fabs(p[2] - origin[2]) > h * HUD_STREAK_X)
          continue;
        const double c = g_speed_coarse;
        const bool is_coarse = floor_mod(p[0], c) == HUD_STREAK_COARSE_TEST &&
                               floor_mod(p[1], c) == HUD_STREAK_COARSE_TEST &&
                               floor_mod(p[2], c) == HUD_STREAK_COARSE_TEST;
        // The subtraction is done in double and only the small difference becomes float; far from
        // the origin, float positions would be too coarse for this.
        const Vec3 a = {float(p[0] - origin[0]), float(p[1] - origin[1]), float(p[2] - origin[2])};
        const Vec3 bb = {a.x - w.x, a.y - w.y, a.z - w.z};
        Streak st{};
        float ax, ay, bx, by;
        // Both ends must be in view. A streak that crosses the screen's edge is dropped whole, not
        // clipped.
        if (!streak_project(em, a, &ax, &ay, &st.za) || !streak_project(em, bb, &bx, &by, &st.zb)) continue;
        st.ax = hud_pixel(ax), st.ay = hud_pixel(ay), st.bx = hud_pixel(bx), st.by = hud_pixel(by);
        st.colour = is_coarse ? coarse : fine;
        kept[count++] = st;
        zmax = std::fmax(zmax, std::fmax(st.za, st.zb));
      }
  // Also covers the case of no streak kept, and guards the division by zmax below. The shading
  // needs the greatest depth of all streaks, which is why drawing waits for a second pass.
  if (!(zmax > 0.0f)) return;
  for (int32_t i = 0; i < count; i++) {
    const Streak& st = kept[i];
    const float c = st.colour;
    const float shaded = std::trunc(c - (zmax - (st.za + st.zb) / HUD_DEPTH_DIVISOR) * HUD_STREAK_K / zmax);
    // The larger value is taken, so the shade never falls below the streak's own colour.
    hud_view_line(st.ax, st.ay, st.bx, st.by, uint8_t(std::fmax(c, shaded)));
  }
}
