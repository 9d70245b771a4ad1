// The vector display: the node tree, the numbering of outline pieces, the view's drift
// toward its target, and the drawing of the grid, the outlines and the selected node's
// label.
#include "cockpit/vector.h"

#include <cmath>
#include <cstdlib>

#include "app/app.h"
#include "app/dbg.h"
#include "gfx/picture.h"
#include "gfx/random.h"
#include "gfx/stroke.h"
#include "r3d/core/r3d_pixbuf.h"
#include "scene/lwo.h"
#include "scene/scene.h"
#include "script/hooks.h"
#include "script/sym.h"
#include "ui/widget.h"
#include "world/hooks.h"
#include "world/shipsys.h"

VectorNode g_vec_root;
VectorNode* g_vec_selected;
uint16_t g_vec_filter = 0xFFFF;
int16_t g_vec_colour_mode;
float g_vec_view_x, g_vec_view_y, g_vec_view_span = VEC_DEFAULT_SPAN;
float g_vec_target_x, g_vec_target_y, g_vec_target_span = VEC_DEFAULT_SPAN;
uint8_t g_vec_fit_pending;
float g_vec_fit_x, g_vec_fit_y, g_vec_fit_span;
const char* const k_vec_default_outline = "models\\rock_small.lwo";

namespace {

// The random scenes' constants: rand_unit's divisor; the walk's start (x Ka - Kb), its
// step (Kq - unit x Kd2) and the squares' largest half-size Ke; the random target's
// offset Kh and width Kw.
constexpr float KR = 1023.0f;
constexpr float KA = 200.0f, KB = 100.0f, KQ = 10.0f, KD2 = 20.0f, KE = 15.0f;
constexpr float KH = 0.5f, KW = 200.0f;

// The work tables: the screen points of the outline being drawn, the screen size of each
// piece, and the numbering's provisional numbers and piece boxes.
float s_points[VEC_WORK_SIZE][3];
int16_t s_piece_size[VEC_WORK_SIZE];
int16_t s_numbers[VEC_WORK_SIZE];
float s_boxes[VEC_WORK_SIZE][4];

// The display's own generator state (the C library's rand() of the random scenes).
uint32_t s_rand_state = 1;

void line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int16_t colour) {
  if (g_view_colour_target) r3d_pix_line(g_view_colour_target, x1, y1, x2, y2, uint8_t(colour));
}

int32_t rand_c() { return sw_rand_on(&s_rand_state); }

const OutlineMap* outline_of(const VectorNode* n) {
  return n && (n->flags & VEC_NODE_OUTLINE) ? static_cast<const OutlineMap*>(n->shape) : nullptr;
}

}  // namespace

// ---- Nodes --------------------------------------------------------------------------------

VectorNode* vec_node_new(void* shape, int16_t colour) {
  // The node record is larger than the 32 bytes of the node allocator on a 64-bit build.
  VectorNode* n = static_cast<VectorNode*>(mem_alloc(sizeof(VectorNode)));
  if (!n) return nullptr;
  n->shape = shape;
  n->colour = colour;
  n->flags = colour == VEC_COLOUR_ANCHOR ? (VEC_NODE_SHOWN | VEC_NODE_DRAWN | VEC_NODE_ANCHOR)
                                         : (VEC_NODE_SHOWN | VEC_NODE_DRAWN | VEC_NODE_OUTLINE);
  return n;
}

VectorNode* vec_symbol_shape(const ScriptSymbol* s) {
  // A name that is an object or render node name as well holds that (as place takes it).
  if (!s || !(s->type & SCR_TYPE_SHAPE) || (s->type & SCR_TYPE_HOLDS_NODE)) return nullptr;
  if (!s->value || s->value == (intptr_t)s->data) return nullptr;
  return reinterpret_cast<VectorNode*>(s->value);
}

VectorNode* vec_node_append_child(VectorNode* parent, VectorNode* node) {
  if (!parent || !node) return nullptr;
  if (!parent->child) {
    parent->child = node;
    return parent;
  }
  vec_node_append(parent->child, node);
  return nullptr;
}

VectorNode* vec_node_append(VectorNode* node, VectorNode* added) {
  if (!node || !added) return added;
  VectorNode* last = node;
  while (last->next) {
    // A node appended twice would close the list into a ring.
    if (last == added) return added;
    last = last->next;
  }
  if (last != added) last->next = added;
  return added;
}

int32_t vec_top_level_count() {
  int32_t n = 0;
  for (const VectorNode* v = g_vec_root.child; v; v = v->next) n++;
  return n;
}

namespace {
bool in_tree(const VectorNode* tree, const VectorNode* n) {
  for (const VectorNode* v = tree; v; v = v->next)
    if (v == n || in_tree(v->child, n)) return true;
  return false;
}

bool unlink_from(VectorNode** link, const VectorNode* n) {
  for (; *link; link = &(*link)->next) {
    VectorNode* v = *link;
    if (v == n) {
      *link = v->next;
      v->next = nullptr;
      return true;
    }
    if (unlink_from(&v->child, n)) return true;
  }
  return false;
}

bool start_up(const VectorNode* n) { return (n->flags & VEC_NODE_START_UP) != 0; }

// Takes every start-up node whose parent is a level's node out of the subtrees of the
// list's nodes and links it at the top of the tree (with its subtree), so that it does
// not go with them. The list is linked nowhere.
void lift_start_up(VectorNode* list) {
  for (VectorNode* n = list; n; n = n->next) {
    for (VectorNode** link = &n->child; *link;) {
      VectorNode* c = *link;
      if (start_up(c) && !start_up(n)) {
        *link = c->next;
        c->next = nullptr;
        vec_node_append_child(&g_vec_root, c);
      } else {
        link = &c->next;
      }
    }
    lift_start_up(n->child);
  }
}

void mark_start_up(VectorNode* list) {
  for (VectorNode* n = list; n; n = n->next) {
    n->flags |= VEC_NODE_START_UP;
    mark_start_up(n->child);
  }
}

void free_tree(VectorNode* n) {
  while (n) {
    VectorNode* next = n->next;
    free_tree(n->child);
    if (n->flags & VEC_NODE_OWN_MAP) lwo_map_free(static_cast<OutlineMap*>(n->shape));
    mem_free(n);
    n = next;
  }
}

// Nothing keeps a node that goes: the selection and the systems let go of it and of its
// subtree (their start-up nodes come back with the next mission's systems), and so does
// a script name holding one (a start-up name a level gave a shape outlives the level):
// the name holds its own data cell again, no shape.
void drop_tree(VectorNode* cut) {
  if (!cut) return;
  lift_start_up(cut);
  if (g_vec_selected && in_tree(cut, g_vec_selected)) g_vec_selected = nullptr;
  for (ShipSystem& s : g_ship_systems)
    if (s.display_node && in_tree(cut, s.display_node)) s.display_node = nullptr;
  bool names_changed = false;
  for (int32_t i = 0; i < g_scr_symbol_count; i++) {
    ScriptSymbol& s = g_scr_symbols[i];
    const VectorNode* n = vec_symbol_shape(&s);
    if (!n || !in_tree(cut, n)) continue;
    s.value = (intptr_t)s.data;
    names_changed = true;
  }
  if (names_changed) scr_decoded_forget();
  free_tree(cut);
}

// Unlinks and drops every node of the list at *link that is no start-up node, and every
// such node below the start-up nodes of the list.
void drop_level_nodes(VectorNode** link) {
  while (*link) {
    VectorNode* n = *link;
    if (start_up(n)) {
      drop_level_nodes(&n->child);
      link = &n->next;
      continue;
    }
    *link = n->next;
    n->next = nullptr;
    drop_tree(n);
  }
}

// Unlinks and drops every node of the list at *link (and below) that shows the map.
void drop_showing(VectorNode** link, const OutlineMap* map) {
  while (*link) {
    VectorNode* n = *link;
    if (outline_of(n) == map) {
      *link = n->next;
      n->next = nullptr;
      drop_tree(n);
    } else {
      drop_showing(&n->child, map);
      link = &n->next;
    }
  }
}
}  // namespace

bool vec_node_holds(const VectorNode* node, const VectorNode* other) {
  return node && other && (node == other || in_tree(node->child, other));
}

bool vec_node_unlink(VectorNode* parent, VectorNode* node) {
  return parent && node && unlink_from(&parent->child, node);
}

bool vec_node_detach(VectorNode* node) {
  if (vec_node_unlink(&g_vec_root, node)) return true;
  for (int32_t i = 0; i < g_scr_symbol_count; i++)
    if (vec_node_unlink(vec_symbol_shape(&g_scr_symbols[i]), node)) return true;
  return false;
}

void vec_let_go(ScriptSymbol* name) {
  VectorNode* n = vec_symbol_shape(name);
  if (!n) return;
  name->value = (intptr_t)name->data;
  scr_decoded_forget();
  if (in_tree(g_vec_root.child, n)) return;
  for (int32_t i = 0; i < g_scr_symbol_count; i++)
    if (&g_scr_symbols[i] != name && vec_node_holds(vec_symbol_shape(&g_scr_symbols[i]), n)) return;
  drop_tree(n);
}

void vec_keep_top_level(int32_t n) {
  VectorNode** link = &g_vec_root.child;
  for (int32_t i = 0; i < n && *link; i++) link = &(*link)->next;
  VectorNode* cut = *link;
  *link = nullptr;
  drop_tree(cut);
}

void vec_mark_start_up() {
  mark_start_up(g_vec_root.child);
  for (int32_t i = 0; i < g_scr_symbol_count; i++)
    if (VectorNode* v = vec_symbol_shape(&g_scr_symbols[i])) {
      v->flags |= VEC_NODE_START_UP;
      mark_start_up(v->child);
    }
}

void vec_drop_level_nodes() {
  // The start-up nodes that a level's node held go to the top of the tree as it goes, and
  // are walked there in their turn.
  drop_level_nodes(&g_vec_root.child);
  for (int32_t i = 0; i < g_scr_symbol_count; i++) {
    VectorNode* v = vec_symbol_shape(&g_scr_symbols[i]);
    if (v && start_up(v)) drop_level_nodes(&v->child);
  }
}

void vec_drop_outline(const OutlineMap* map) {
  if (!map) return;
  drop_showing(&g_vec_root.child, map);
  // A shape a script name holds outside the tree (made and never attached, as the sight
  // outline is) goes too when it shows the map (out of the subtree of the shape it is
  // under, if any), and so does a node under it that shows the map.
  for (int32_t i = 0; i < g_scr_symbol_count; i++) {
    VectorNode* v = vec_symbol_shape(&g_scr_symbols[i]);
    if (!v) continue;
    if (outline_of(v) != map) {
      drop_showing(&v->child, map);
      continue;
    }
    vec_node_detach(v);
    drop_tree(v);
  }
}

void outline_centre(VectorNode* node) {
  OutlineMap* m = node ? static_cast<OutlineMap*>(node->shape) : nullptr;
  if (!m || !(node->flags & VEC_NODE_OUTLINE) || m->point_count <= 0 || !m->points) return;
  double sx = 0.0, sy = 0.0;
  for (int32_t i = 0; i < m->point_count; i++) sx += m->points[i][0], sy += m->points[i][1];
  const float mx = float(sx / m->point_count), my = float(sy / m->point_count);
  for (int32_t i = 0; i < m->point_count; i++) m->points[i][0] -= mx, m->points[i][1] -= my;
  node->x += mx;
  node->y += my;
}

int16_t outline_number_edges(OutlineMap* m) {
  if (!m) return 0;
  free(m->components);
  m->components = nullptr;
  m->component_count = 0;
  if (m->point_count > VEC_WORK_SIZE) return -1;
  const int32_t np = m->point_count > 0 ? m->point_count : 0;
  int16_t number[VEC_WORK_SIZE];
  for (int32_t i = 0; i < np; i++) number[i] = -1;
  int32_t made = 0;
  for (int32_t e = 0; e < m->edge_count; e++) {
    const int32_t a = m->edges[e][0], b = m->edges[e][1];
    if (a >= np || b >= np) continue;
    if (number[a] < 0 && number[b] < 0) {
      if (made >= VEC_WORK_SIZE) return -1;
      number[a] = number[b] = int16_t(made);
      s_numbers[made] = int16_t(made);
      made++;
    } else if (number[a] < 0) {
      number[a] = number[b];
    } else if (number[b] < 0) {
      number[b] = number[a];
    } else if (number[a] != number[b]) {
      const int16_t lo = number[a] < number[b] ? number[a] : number[b];
      const int16_t hi = number[a] < number[b] ? number[b] : number[a];
      s_numbers[hi] = -1;
      for (int32_t i = 0; i < np; i++)
        if (number[i] == hi) number[i] = lo;
    }
  }
  int16_t pieces = 0;
  for (int32_t n = 0; n < made; n++)
    if (s_numbers[n] >= 0) s_numbers[n] = pieces++;
  for (int32_t k = 0; k < pieces; k++) s_boxes[k][0] = s_boxes[k][1] = 1e10f, s_boxes[k][2] = s_boxes[k][3] = -1e10f;
  for (int32_t i = 0; i < np; i++) {
    // A point no edge touches belongs to no piece: it keeps -1 and widens no box.
    if (number[i] < 0) {
      m->points[i][2] = -1.0f;
      continue;
    }
    const int16_t k = s_numbers[number[i]];
    m->points[i][2] = float(k);
    float* box = s_boxes[k];
    const float x = m->points[i][0], y = m->points[i][1];
    if (x < box[0]) box[0] = x;
    if (y < box[1]) box[1] = y;
    if (x > box[2]) box[2] = x;
    if (y > box[3]) box[3] = y;
  }
  if (pieces > 0) {
    m->components = static_cast<float(*)[4]>(calloc(size_t(pieces), sizeof(float[4])));
    if (!m->components) return 0;
    for (int32_t k = 0; k < pieces; k++) {
      m->components[k][0] = s_boxes[k][0];
      m->components[k][1] = s_boxes[k][1];
      m->components[k][2] = s_boxes[k][2] - s_boxes[k][0];
      m->components[k][3] = s_boxes[k][3] - s_boxes[k][1];
    }
  }
  m->component_count = pieces;
  return pieces;
}

// ---- The view -------------------------------------------------------------------------------

void vec_fit_view(VectorNode* node, float dx, float dy) {
  if (!node) return;
  float largest = 0.0f;
  if (const OutlineMap* m = outline_of(node))
    for (int32_t k = 0; m->components && k < m->component_count; k++) {
      if (m->components[k][2] > largest) largest = m->components[k][2];
      if (m->components[k][3] > largest) largest = m->components[k][3];
    }
  g_vec_fit_x = node->x + dx;
  g_vec_fit_y = node->y + dy;
  g_vec_fit_span = 2.0f * largest;
  g_vec_fit_pending = 255;
}

namespace {
// One step of a value toward its target: a fixed part of the way, and onto it when near.
float approach(float v, float target) {
  const float d = target - v;
  if (!std::isfinite(d) || std::fabs(d) < VEC_DRIFT_SNAP) return std::isfinite(target) ? target : v;
  return v + d * VEC_DRIFT_RATE;
}
}  // namespace

void vec_drift_step() {
  if (g_vec_fit_pending) {
    g_vec_fit_pending = 0;
    g_vec_target_span = g_vec_fit_span;
    g_vec_target_x = g_vec_fit_x;
    g_vec_target_y = g_vec_fit_y;
  }
  g_vec_view_span = approach(g_vec_view_span, g_vec_target_span);
  g_vec_view_x = approach(g_vec_view_x, g_vec_target_x);
  g_vec_view_y = approach(g_vec_view_y, g_vec_target_y);
}

float vec_piece_area_at(const VectorNode* node, float x, float y) {
  const OutlineMap* m = outline_of(node);
  if (!m || !m->components || m->component_count <= 0) return 0.0f;
  float area = 0.0f;
  for (int32_t k = 0; k < m->component_count; k++) {
    const float* c = m->components[k];
    if (c[0] < x && x < c[0] + c[2] && c[1] < y && y < c[1] + c[3]) area = c[2] * c[3];
  }
  return area;
}

// ---- Drawing --------------------------------------------------------------------------------

namespace {
// Pixels per map unit for a view of that span; 0 for a span that shows nothing.
float scale_of(float span) {
  const float s = float(g_clip_rect.right - g_clip_rect.left) / span;
  return std::isfinite(s) && s > 0.0f ? s : 0.0f;
}
int32_t trunc_i(float v) { return std::isfinite(v) && std::fabs(v) < 1e9f ? int32_t(v) : 0; }
}  // namespace

void vec_draw_degree_grid(float x, float y, float span) {
  const float s = scale_of(span);
  if (s == 0.0f) return;
  const float gx = x * VEC_GRID_DEGREES, gy = y * VEC_GRID_DEGREES;
  for (float g = VEC_GRID_FIRST;; g += VEC_GRID_STEP) {
    const int32_t sx = trunc_i((g - gx) * s);
    line(sx, trunc_i((VEC_GRID_FIRST - gy) * s), sx, trunc_i((VEC_GRID_LAST - gy) * s), VEC_GRID_COLOUR);
    if (!(g + VEC_GRID_STEP < VEC_GRID_LAST)) break;
  }
  for (float g = VEC_GRID_FIRST;; g += VEC_GRID_STEP) {
    const int32_t sy = trunc_i((g - gy) * s);
    line(trunc_i((VEC_GRID_FIRST - gx) * s), sy, trunc_i((VEC_GRID_LAST - gx) * s), sy, VEC_GRID_COLOUR);
    if (!(g + VEC_GRID_STEP < VEC_GRID_LAST)) break;
  }
}

namespace {

void draw_label(const VectorNode* n, const OutlineMap* m, float X, float Y, float s) {
  const ClipRect& clip = g_clip_rect;
  const int32_t hw = (clip.right - clip.left) / 2, hh = (clip.bottom - clip.top) / 2;
  const int32_t colour = n->colour;
  const int32_t base = ((colour - 16) & ~31) + 16;
  const char* name = n->item ? n->item->name : nullptr;
  if (!name || !g_back_buffer || !g_stroke_font) return;
  for (int32_t k = 0; k < m->component_count; k++) {
    int16_t lx = int16_t(trunc_i((m->components[k][0] - X) * s + float(hw) + float(clip.left)));
    int16_t ly = int16_t(trunc_i((m->components[k][1] - Y - VEC_LABEL_LIFT) * s + float(hh) + float(clip.top)));
    float t = s < VEC_LABEL_SIZE_MIN ? 2.0f : s;
    int32_t lc = base - trunc_i((t - VEC_LABEL_SIZE_MIN) / VEC_LABEL_FADE * float(colour - base));
    if (lc > colour) lc = colour;
    if (t > VEC_LABEL_SIZE_MAX) t = VEC_LABEL_SIZE_MAX;
    if (lc == base || lx <= clip.left || lx >= clip.right || ly <= clip.top || ly >= clip.bottom) continue;
    stroke_draw_text_scaled(g_back_buffer, t, &lx, &ly, name, g_stroke_font, &g_clip_rect, uint8_t(lc));
    return;
  }
}

void draw_outline(VectorNode* n, const OutlineMap* m, float X, float Y, float s, int16_t override) {
  if (!m->components || m->component_count <= 0 || m->point_count > VEC_WORK_SIZE || m->component_count > VEC_WORK_SIZE)
    return;
  for (int32_t k = 0; k < m->component_count; k++) {
    const float w = m->components[k][2], h = m->components[k][3];
    s_piece_size[k] = int16_t(trunc_i(s * (w > h ? w : h) * VEC_PIECE_FACTOR));
    if (s_piece_size[k] > VEC_PIECE_MIN_PIXELS) n->flags |= VEC_NODE_DRAWN;
  }
  if (!(n->flags & VEC_NODE_DRAWN)) return;
  int16_t c = n->colour;
  if (n == g_vec_selected && g_time_ticks % VEC_BLINK_PERIOD < VEC_BLINK_PERIOD / 2) c = int16_t(c - VEC_BLINK_STEP);
  if (g_vec_colour_mode == 1) c = VEC_COLOUR_MODE_COLOUR;
  if (override != 0) c = override;
  const float dx = n->x - X, dy = n->y - Y;
  for (int32_t i = 0; i < m->point_count; i++) {
    s_points[i][0] = (m->points[i][0] + dx) * s;
    s_points[i][1] = (m->points[i][1] + dy) * s;
    s_points[i][2] = float(c);
  }
  if (c != VEC_SKIP_COLOUR)
    for (int32_t e = 0; e < m->edge_count; e++) {
      const int32_t a = m->edges[e][0], b = m->edges[e][1];
      if (a >= m->point_count || b >= m->point_count) continue;
      line(trunc_i(s_points[a][0]), trunc_i(s_points[a][1]), trunc_i(s_points[b][0]), trunc_i(s_points[b][1]), c);
    }
  if (n == g_vec_selected) draw_label(n, m, X, Y, s);
}

}  // namespace

void vec_draw_tree(VectorNode* n, float X, float Y, float span, int32_t reserved, int16_t override) {
  if (!n) return;
  // Later siblings (and their subtrees) first, so that earlier nodes lie over them.
  if (n->next) vec_draw_tree(n->next, X, Y, span, reserved, override);
  if (!(n->flags & VEC_NODE_SHOWN) || !(n->filter & g_vec_filter)) return;
  n->flags &= ~uint32_t(VEC_NODE_DRAWN);
  const float s = scale_of(span);
  if (n->flags & VEC_NODE_OUTLINE) {
    const OutlineMap* m = static_cast<const OutlineMap*>(n->shape);
    if (!m || s == 0.0f) return;
    draw_outline(n, m, X, Y, s, override);
    if (!(n->flags & VEC_NODE_DRAWN)) return;  // too small to show, with its subtree
  } else if ((n->flags & VEC_NODE_ANCHOR) && n->shape) {
    Widget* w = static_cast<Widget*>(n->shape);
    const int32_t hw = (g_clip_rect.right - g_clip_rect.left) / 2, hh = (g_clip_rect.bottom - g_clip_rect.top) / 2;
    w->x = int16_t(trunc_i(s * (n->x - X) + float(hw)));
    w->y = int16_t(trunc_i(s * (n->y - Y) + float(hh)));
  }
  if (n->child) vec_draw_tree(n->child, X, Y, span, reserved, override);
}

void vec_paint(Widget* view) {
  if (!view) return;
  if (!g_vec_root.child) vec_scene_random_rock();
  view3d_create_targets(view);
  g_view_colour_target = static_cast<PixelBuffer*>(view->view_colour);
  g_view_depth_target = static_cast<PixelBuffer*>(view->view_depth);
  if (g_view_colour_target && g_back_buffer) {
    g_view_colour_target->pixels = g_back_buffer->pixels;
    if (g_screen_pixelmap) g_screen_pixelmap->pixels = g_back_buffer->pixels;
    r3d_pix_fill(g_view_colour_target, 0);
    if (g_vec_root.child) vec_draw_tree(g_vec_root.child, g_vec_view_x, g_vec_view_y, g_vec_view_span, -1, 0);
  }
  vec_drift_step();
  ui_invalidate_overlapping(view);
  view3d_release_targets(view);
  g_view_colour_target = g_view_depth_target = nullptr;
}

// ---- Random scenes ----------------------------------------------------------------------------

float rand_unit() { return float(rand_c() % 1024) / KR; }

void vec_scene_random_rock() {
  VectorNode* n = static_cast<VectorNode*>(mem_alloc(sizeof(VectorNode)));
  if (!n) return;
  n->shape = lwo_load_map(k_vec_default_outline, nullptr, nullptr);
  n->colour = int16_t(40 + 32 * (rand_c() % 7));
  // Shown but neither outline nor anchor, filter 0: never drawn; it keeps the root from
  // being empty. The map it read goes with it.
  n->flags = VEC_NODE_SHOWN | VEC_NODE_DRAWN | VEC_NODE_OWN_MAP;
  vec_node_append_child(&g_vec_root, n);
}

OutlineMap* rock_outline_random(int16_t n) {
  if (n <= 0 || n > VEC_WORK_SIZE / 4) return nullptr;
  OutlineMap* m = static_cast<OutlineMap*>(calloc(1, sizeof(OutlineMap)));
  if (!m) return nullptr;
  m->point_count = m->edge_count = int16_t(4 * n);
  m->points = static_cast<float(*)[3]>(calloc(size_t(4 * n), sizeof(float[3])));
  m->edges = static_cast<uint16_t(*)[2]>(calloc(size_t(4 * n), sizeof(uint16_t[2])));
  if (!m->points || !m->edges) {
    lwo_map_free(m);
    return nullptr;
  }
  float x = rand_unit() * KA - KB;
  float y = rand_unit() * KA - KB;
  for (int32_t k = 0; k < n; k++) {
    x -= KQ - rand_unit() * KD2;
    y -= KQ - rand_unit() * KD2;
    const float h = rand_unit() * rand_unit() * KE;
    const float px[4] = {x + h, x - h, x - h, x + h}, py[4] = {y + h, y + h, y - h, y - h};
    for (int32_t i = 0; i < 4; i++) {
      m->points[4 * k + i][0] = px[i];
      m->points[4 * k + i][1] = py[i];
    }
    const uint16_t b = uint16_t(4 * k);
    const uint16_t e[4][2] = {{b, uint16_t(b + 3)},
                              {uint16_t(b + 1), b},
                              {uint16_t(b + 2), uint16_t(b + 1)},
                              {uint16_t(b + 3), uint16_t(b + 2)}};
    for (int32_t i = 0; i < 4; i++) m->edges[4 * k + i][0] = e[i][0], m->edges[4 * k + i][1] = e[i][1];
  }
  return m;
}

void vec_drift_random() {
  g_vec_target_x = (rand_unit() - KH) * KW;
  g_vec_target_y = (rand_unit() - KH) * KW;
  g_vec_target_span = float(rand_c() % 570 + 30);
}

void vec_register_hooks() {
  g_outline_number_edges = outline_number_edges;
  g_scr_hooks.shape_let_go = vec_let_go;
  g_world_hooks.vector_node_colour = [](VectorNode* node, uint8_t colour) {
    if (node) node->colour = colour;
  };
}
