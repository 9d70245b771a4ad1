// The guide overlays: the reference grid, the motion trail and the axis cross round a
// followed object, each a world object whose render node shows an empty model drawn by
// its render callback (lines projected by the 3D library's current model-to-screen
// transform, drawn into the back buffer).
#include "cockpit/guides.h"

#include <cmath>

#include "app/app.h"
#include "gfx/line.h"
#include "r3d/core/r3d_pixbuf.h"
#include "r3d/scene/r3d_model.h"
#include "r3d/scene/r3d_module.h"
#include "r3d/scene/r3d_node.h"
#include "r3d/scene/r3d_project.h"
#include "scene/particle.h"
#include "scene/scene.h"
#include "world/handler.h"
#include "world/movers.h"
#include "world/obj.h"
#include "world/part.h"

WorldObject* g_guide_grid;
WorldObject* g_guide_trail;
WorldObject* g_guide_axes;
Model* g_guide_grid_model;
Model* g_guide_trail_model;
Model* g_guide_axes_model;
const char* const k_guide_model_names[GUIDE_KINDS] = {"guide_grid", "guide_trail", "guide_axes"};

namespace {

constexpr float BOUNDS = 1e32f;
// The cross line's base lies cross / KT behind the sample point: the line is centred on
// the path.
constexpr float KT = 2.0f;
// The axis cross: the forward axis, its two bars, the up and the side axes.
constexpr float AXES[5][6] = {{0, 0, 13000, 0, 0, 0},
                              {1300, 0, 9750, -1300, 0, 9750},
                              {1625, 0, 8125, -1625, 0, 8125},
                              {0, 5000, 0, 0, -5000, 0},
                              {8000, 0, 0, -8000, 0, 0}};

// An overlay: its world object, what it follows (null once that is gone) and, for the
// trail, the large emitter that holds its samples.
struct Overlay {
  WorldObject* overlay;
  WorldObject* followed;
  ParticleEmitter* trail;
  GuideKind kind;
};
Overlay s_overlays[GUIDE_OVERLAYS];

WorldObject** global_of(GuideKind k) {
  return k == GUIDE_GRID ? &g_guide_grid : k == GUIDE_TRAIL ? &g_guide_trail : &g_guide_axes;
}
Model** model_of(GuideKind k) {
  return k == GUIDE_GRID ? &g_guide_grid_model : k == GUIDE_TRAIL ? &g_guide_trail_model : &g_guide_axes_model;
}
R3dModelRenderFn draw_of(GuideKind k) {
  return k == GUIDE_GRID ? guide_grid_draw : k == GUIDE_TRAIL ? guide_trail_draw : guide_axes_draw;
}

bool live(const WorldObject* o) { return o && (o->flags & OBJ_IN_USE) && o->body && o->controller; }

Overlay* find(const WorldObject* overlay) {
  if (!overlay) return nullptr;
  for (Overlay& o : s_overlays)
    if (o.overlay == overlay) return &o;
  return nullptr;
}

// The overlay a node draws: its part's owner (the node's user field is its part).
Overlay* of_node(void* node) {
  const auto* n = static_cast<const SceneNode*>(node);
  const auto* part = n ? reinterpret_cast<const PartNode*>(n->user) : nullptr;
  Overlay* o = part ? find(part->owner) : nullptr;
  return o && live(o->overlay) ? o : nullptr;
}

void release(Overlay* o) {
  if (o->trail) o->trail->flags = 0;
  WorldObject** g = global_of(o->kind);
  if (*g == o->overlay) *g = nullptr;
  *o = Overlay{};
}

// A world point (or direction) in the frame the overlay's node is drawn in.
Vec3 to_node(const WorldObject* overlay, Vec3 p, bool point = true) {
  const Mat4& m = overlay->controller->render_matrix;
  const Vec3 d = point ? Vec3{p.x - m.m[12], p.y - m.m[13], p.z - m.m[14]} : p;
  Vec3 out;
  mat4_unrotate_dir(&out, &d, &m);
  return out;
}
Vec3 translation(const Mat4& m) { return {m.m[12], m.m[13], m.m[14]}; }

// The screen point of a model-space point: the colour target's base row added, whole
// pixels toward zero; false when it is not visible.
bool project(const float p[3], int32_t* x, int32_t* y) {
  float out[3] = {0.0f, 0.0f, 0.0f};
  if (r3d_proj_point_to_screen(out, p) & 0xFFFFu) return false;
  *x = int32_t(out[0]);
  *y = int32_t(out[1]) + (g_view_colour_target ? g_view_colour_target->base_y : 0);
  return true;
}

void line2d(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t colour) {
  if (g_back_buffer)
    gfx_line_clipped(g_back_buffer, int16_t(x0), int16_t(y0), int16_t(x1), int16_t(y1), uint8_t(colour), &g_clip_rect);
}

void build(GuideKind kind) {
  Model** global = model_of(kind);
  Model* m = r3d_model_allocate(k_guide_model_names[kind], 8, 8);
  if (!m) return;
  m->flags |= 0x26 | R3D_MODEL_FIXED_BOUNDS;  // custom render, source arrays kept; bounds as set below
  m->render_callback = draw_of(kind);
  m = r3d_model_add(m);
  if (!m) return;
  m->render_callback = draw_of(kind);
  for (int i = 0; i < 3; i++) m->bounds_min[i] = -BOUNDS, m->bounds_max[i] = BOUNDS, m->pivot[i] = 0.0f;
  *global = m;
}

}  // namespace

// ---- Creation and removal -------------------------------------------------------------------

void guide_grid_build() { build(GUIDE_GRID); }
void guide_trail_build() { build(GUIDE_TRAIL); }
void guide_axes_build() { build(GUIDE_AXES); }

int16_t guide_create(GuideKind kind, WorldObject* object) {
  if (kind < 0 || kind >= GUIDE_KINDS || !live(object)) return 0;
  Overlay* slot = nullptr;
  for (Overlay& o : s_overlays)
    if (!o.overlay && !slot) slot = &o;
  if (!slot) return 0;
  ParticleEmitter* trail = nullptr;
  if (kind == GUIDE_TRAIL) {
    // No emitter, no trail: its samples would have nowhere to go.
    trail = fx_emitter_take_large();
    if (!trail) return 0;
    trail->count = GUIDE_TRAIL_SLOTS - 1;
    trail->kind = GUIDE_TRAIL_WIDTH;
    trail->active = 0;
    trail->life = 0;
    trail->counter = GUIDE_TRAIL_RATE;
    trail->lifetime = -1;  // the game time of the last sampling
    fx_emitter_set_owner(trail, object);
  }
  PartNode* root = nullptr;
  WorldObject* o = obj_create_with_body(nullptr, &root);
  if (!o) {
    if (trail) trail->flags = 0;
    return 0;
  }
  obj_link(o, OBJ_TAIL);
  if (!o->mailbox) obj_enable_messages(o, obj_message_handler);
  obj_set_think(o, nullptr);
  obj_set_controller_fns(o, obj_sync_node, obj_update_parts);
  o->body->flight_model = nullptr;
  Model** model = model_of(kind);
  if (!*model) build(kind);
  root->model = *model;
  root->flags = (root->flags & ~uint32_t(PART_COLLIDABLE)) | PART_VISIBLE;
  if (!*model || !part_attach_render(root, *model, 0)) {
    obj_destroy(o);
    if (trail) trail->flags = 0;
    return 0;
  }
  *slot = Overlay{o, object, trail, kind};
  *global_of(kind) = o;
  return 1;
}

int16_t guide_grid_create(WorldObject* object) { return guide_create(GUIDE_GRID, object); }
int16_t guide_trail_create(WorldObject* object) { return guide_create(GUIDE_TRAIL, object); }
int16_t guide_axes_create(WorldObject* object) { return guide_create(GUIDE_AXES, object); }

void guide_remove(GuideKind kind) {
  if (kind < 0 || kind >= GUIDE_KINDS) return;
  WorldObject* o = *global_of(kind);
  // Only an overlay still alive is destroyed: a freed slot may be another object by now.
  if (Overlay* ov = find(o); ov && live(o)) {
    release(ov);
    obj_destroy(o);
  }
  *global_of(kind) = nullptr;
}

void guide_grid_remove() { guide_remove(GUIDE_GRID); }
void guide_trail_remove() { guide_remove(GUIDE_TRAIL); }
void guide_axes_remove() { guide_remove(GUIDE_AXES); }

void guide_forget_level_refs() {
  for (Overlay& o : s_overlays) o = Overlay{};
  g_guide_grid = g_guide_trail = g_guide_axes = nullptr;
  g_guide_grid_model = g_guide_trail_model = g_guide_axes_model = nullptr;
}

void guide_forget_object(WorldObject* obj) {
  if (!obj) return;
  for (Overlay& o : s_overlays) {
    if (!o.overlay) continue;
    if (o.overlay == obj)
      release(&o);
    else if (o.followed == obj)
      o.followed = nullptr;
  }
}

// ---- Drawing --------------------------------------------------------------------------------

void guide_line3d(float x0, float y0, float z0, float x1, float y1, float z1, int32_t colour) {
  const float a[3] = {x0, y0, z0}, b[3] = {x1, y1, z1};
  int32_t ax, ay, bx, by;
  if (project(a, &ax, &ay) && project(b, &bx, &by)) line2d(ax, ay, bx, by, colour);
}

int32_t guide_snap(int32_t p, int32_t step) { return step > 0 ? p - p % step - GUIDE_GRID_BACK : p; }

int32_t guide_grid_draw(void* node, Model*, Material*, void*, uint8_t, uint32_t) {
  Overlay* ov = of_node(node);
  if (!ov || !live(ov->followed)) return 0;
  // The followed object's position in the node's frame: the lattice stays on the
  // multiples of its steps there, wherever the origin has moved since.
  const Vec3 p = to_node(ov->overlay, translation(ov->followed->controller->render_matrix));
  auto whole = [](float v) { return std::isfinite(v) && std::fabs(v) < 2.0e9f ? int32_t(v) : 0; };
  const int32_t x0 = guide_snap(whole(p.x), GUIDE_GRID_STEP), z0 = guide_snap(whole(p.z), GUIDE_GRID_STEP);
  const int32_t y0 = guide_snap(whole(p.y), GUIDE_LAYER_STEP);
  struct Point {
    int32_t x, y;
    bool seen;
  };
  static Point s[GUIDE_LAYERS][GUIDE_COLUMNS][GUIDE_COLUMNS];
  for (int k = 0; k < GUIDE_LAYERS; k++)
    for (int j = 0; j < GUIDE_COLUMNS; j++)
      for (int i = 0; i < GUIDE_COLUMNS; i++) {
        const float q[3] = {float(x0 + GUIDE_GRID_STEP * i), float(y0 + GUIDE_LAYER_STEP * k),
                            float(z0 + GUIDE_GRID_STEP * j)};
        Point& pt = s[k][j][i];
        pt.seen = project(q, &pt.x, &pt.y);
      }
  for (int k = 0; k < GUIDE_LAYERS; k++)
    for (int j = 0; j < GUIDE_COLUMNS; j++)
      for (int i = 0; i < GUIDE_COLUMNS; i++) {
        const Point& a = s[k][j][i];
        if (!a.seen) continue;
        if (j + 1 < GUIDE_COLUMNS && s[k][j + 1][i].seen)
          line2d(a.x, a.y, s[k][j + 1][i].x, s[k][j + 1][i].y, GUIDE_COLOUR);
        if (i + 1 < GUIDE_COLUMNS && s[k][j][i + 1].seen)
          line2d(a.x, a.y, s[k][j][i + 1].x, s[k][j][i + 1].y, GUIDE_COLOUR);
      }
  return 0;
}

int32_t guide_trail_sample(ParticleEmitter* r, int32_t ticks, const float at[3], const float cross[3]) {
  if (!r || !r->particles) return 0;
  const int32_t last = r->count < r->capacity ? r->count : r->capacity - 1;
  const int32_t rate = r->counter > 0 ? r->counter : 1;
  int32_t acc = ticks + r->life;
  int32_t taken = 0;
  if (acc > rate) {
    const Vec3 C = {cross[0], cross[1], cross[2]};
    const Vec3 H = {C.x / KT, C.y / KT, C.z / KT};
    const Vec3 T = {at[0], at[1], at[2]};
    while (acc > rate) {
      const float f = float(rate) / float(acc);
      const Particle& newest = r->particles[r->active];
      // The way from the last sample point (none yet: the object itself) to the object
      // is shared out evenly over the time still to sample.
      const Vec3 B = newest.life > 0 ? newest.offset : T;
      const Vec3 N = {B.x + (T.x - B.x) * f, B.y + (T.y - B.y) * f, B.z + (T.z - B.z) * f};
      r->active = int16_t(r->active >= last ? 0 : r->active + 1);
      Particle& p = r->particles[r->active];
      p.position = Vec3{N.x - H.x, N.y - H.y, N.z - H.z};
      p.offset = N;
      p.velocity = C;
      p.life = 1;
      acc -= rate;
      taken++;
    }
  }
  // The newest and the oldest samples are never joined.
  r->particles[r->active >= last ? 0 : r->active + 1].life = 0;
  r->life = int16_t(acc);
  return taken;
}

int32_t guide_trail_draw(void* node, Model*, Material*, void*, uint8_t, uint32_t) {
  Overlay* ov = of_node(node);
  ParticleEmitter* r = ov ? ov->trail : nullptr;
  if (!r || !r->particles) return 0;
  // One sampling a game frame, however many views draw the scene.
  if (live(ov->followed) && r->lifetime != g_time_ticks) {
    r->lifetime = g_time_ticks;
    const Mat4& m = ov->followed->controller->render_matrix;
    const Vec3 at = to_node(ov->overlay, translation(m));
    const Vec3 c = to_node(ov->overlay, Vec3{m.m[0] * r->kind, m.m[1] * r->kind, m.m[2] * r->kind}, false);
    const float a[3] = {at.x, at.y, at.z}, x[3] = {c.x, c.y, c.z};
    guide_trail_sample(r, g_frame_ticks, a, x);
  }
  const int32_t last = r->count < r->capacity ? r->count : r->capacity - 1;
  // The previous sample starts as the ring's last slot.
  bool prev = false;
  int32_t pa[2] = {0, 0}, pq[2] = {0, 0};
  bool prev_a = false, prev_q = false;
  auto ends = [](const Particle& s, int32_t* a, int32_t* q, bool* sa, bool* sq) {
    const float P[3] = {s.position.x, s.position.y, s.position.z};
    const float Q[3] = {P[0] + s.velocity.x, P[1] + s.velocity.y, P[2] + s.velocity.z};
    *sa = project(P, &a[0], &a[1]);
    *sq = project(Q, &q[0], &q[1]);
  };
  if (r->particles[last].life > 0) {
    ends(r->particles[last], pa, pq, &prev_a, &prev_q);
    prev = true;
  }
  for (int32_t i = 0; i <= last; i++) {
    const Particle& s = r->particles[i];
    if (s.life <= 0) {
      prev = false;
      continue;
    }
    int32_t a[2], q[2];
    bool sa, sq;
    ends(s, a, q, &sa, &sq);
    if (sa && sq) line2d(a[0], a[1], q[0], q[1], GUIDE_TRAIL_COLOUR);
    if (prev && sa && prev_a) line2d(a[0], a[1], pa[0], pa[1], GUIDE_TRAIL_COLOUR);
    if (prev && sq && prev_q) line2d(q[0], q[1], pq[0], pq[1], GUIDE_TRAIL_COLOUR);
    pa[0] = a[0], pa[1] = a[1], pq[0] = q[0], pq[1] = q[1];
    prev_a = sa, prev_q = sq, prev = true;
  }
  return 0;
}

int32_t guide_axes_draw(void* node, Model*, Material*, void*, uint8_t, uint32_t) {
  Overlay* ov = of_node(node);
  if (!ov || !live(ov->followed)) return 0;
  // The cross follows the object in every frame: its points go through the object's
  // render matrix into the node's frame.
  const Mat4& m = ov->followed->controller->render_matrix;
  for (const auto& s : AXES) {
    Vec3 a = {s[0], s[1], s[2]}, b = {s[3], s[4], s[5]}, wa, wb;
    mat4_rotate_dir(&wa, &a, &m);
    mat4_rotate_dir(&wb, &b, &m);
    const Vec3 t = translation(m);
    wa = to_node(ov->overlay, Vec3{wa.x + t.x, wa.y + t.y, wa.z + t.z});
    wb = to_node(ov->overlay, Vec3{wb.x + t.x, wb.y + t.y, wb.z + t.z});
    guide_line3d(wa.x, wa.y, wa.z, wb.x, wb.y, wb.z, GUIDE_COLOUR);
  }
  return 0;
}
