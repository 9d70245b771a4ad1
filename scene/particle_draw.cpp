// Particle drawing: the particle Model whose render callback projects an emitter's
// living particles during the z-buffered pass, and the software pass after it that draws
// every emitter part's particles into the 8-bit back buffer, each tested against the
// 16-bit depth buffer: glow sprites, streak lines, filled triangles and the ring band.
//
// Coordinates: the projection gives x in the whole back buffer's columns (the colour
// target's base x is in it) and y in the target's own rows (its base y is not). The
// depth value under a particle is read through the depth target's own addressing (row
// base y + y of the depth buffer, column x), and everything drawn into the back buffer
// adds the target's base y, glows and triangles alike; streaks go through the colour
// target, relative to its origin.
#include <cmath>

#include "gfx/effects.h"
#include "gfx/line.h"
#include "gfx/picture.h"
#include "r3d/scene/r3d_model.h"
#include "r3d/scene/r3d_node.h"
#include "r3d/scene/r3d_project.h"
#include "scene/fx_mesh.h"
#include "scene/particle.h"
#include "scene/scene.h"
#include "world/obj.h"
#include "world/part.h"

const char* const k_fx_particle_model_name = "particles";

namespace {

constexpr float DEPTH_OFFSET = 32768.0f;  // screen depth -32768..32768 to the depth buffer's 0..65535
constexpr float BOUNDS = 1e32f;

// The depth-buffer value under (x, y); false when the point is not on the depth target.
bool depth_under(const PixelBuffer* depth, float sx, float sy, uint32_t* value) {
  if (!depth || !depth->pixels) return false;
  const int32_t x = int32_t(sx), y = int32_t(sy);
  if (x < depth->base_x || x >= depth->base_x + depth->width || y < 0 || y >= depth->height) return false;
  const uint8_t* row = depth->pixels + intptr_t(depth->base_y + y) * depth->row_bytes;
  *value = reinterpret_cast<const uint16_t*>(row)[x];
  return true;
}

int16_t clamp16(float v) { return int16_t(v < -32768.0f ? -32768.0f : v > 32767.0f ? 32767.0f : v); }

// A triangle filled with horizontal spans, each edge stepped in 8.8 fixed point.
void fill_triangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t colour) {
  if (y1 < y0) std::swap(x0, x1), std::swap(y0, y1);
  if (y2 < y0) std::swap(x0, x2), std::swap(y0, y2);
  if (y2 < y1) std::swap(x1, x2), std::swap(y1, y2);
  if (y2 == y0) return;
  const int32_t top = y0 < g_clip_rect.top ? g_clip_rect.top : y0;
  const int32_t bottom = y2 > g_clip_rect.bottom ? g_clip_rect.bottom : y2;
  for (int32_t y = top; y <= bottom; y++) {
    const int32_t xa = (x0 << 8) + int32_t(int64_t(x2 - x0) * 256 * (y - y0) / (y2 - y0));
    int32_t xb;
    if (y < y1)
      xb = (x0 << 8) + int32_t(int64_t(x1 - x0) * 256 * (y - y0) / (y1 - y0));
    else if (y2 != y1)
      xb = (x1 << 8) + int32_t(int64_t(x2 - x1) * 256 * (y - y1) / (y2 - y1));
    else
      xb = x1 << 8;
    gfx_line_clipped(g_back_buffer, int16_t(xa >> 8), int16_t(y), int16_t(xb >> 8), int16_t(y), colour, &g_clip_rect);
  }
}

}  // namespace

Model* fx_particle_model() {
  if (g_particle_model) return g_particle_model;
  Model* m = r3d_model_allocate(k_fx_particle_model_name, 8, 8);
  if (!m) return nullptr;
  m->flags |= 0x26 | R3D_MODEL_FIXED_BOUNDS;  // custom render, source arrays kept; bounds as set below
  m->render_callback = fx_particle_render;
  m = r3d_model_add(m);
  if (!m) return nullptr;
  // Bounds that the library never culls.
  for (int i = 0; i < 3; i++) m->bounds_min[i] = -BOUNDS, m->bounds_max[i] = BOUNDS, m->pivot[i] = 0.0f;
  g_particle_model = m;
  return m;
}

int32_t fx_particle_render(void* node, Model*, Material*, void*, uint8_t, uint32_t) {
  auto* n = static_cast<SceneNode*>(node);
  auto* e = n ? static_cast<ParticleEmitter*>(n->type_data) : nullptr;
  if (!e || !e->particles) return 0;
  for (int32_t i = 0; i < e->count && i < e->capacity; i++) {
    Particle& p = e->particles[i];
    if (p.life <= 0) continue;
    const float point[3] = {p.position.x, p.position.y, p.position.z};
    float out[3] = {0, 0, 0};
    const uint32_t code = r3d_proj_point_to_screen(out, point);
    if (code & 0xFFFu) {
      p.screen[2] = 0.0f;
      continue;
    }
    p.screen[0] = out[0], p.screen[1] = out[1];
    const float d = out[2] + DEPTH_OFFSET;
    p.screen[2] = d > 1.0f ? d : 1.0f;
  }
  return 0;
}

void fx_draw_emitters(uint8_t all) {
  const uint32_t mask = all ? 0x2008u : 0x8u;
  for (WorldObject* o = g_world_objects.next; o != &g_world_objects; o = o->next)
    if (o->controller && o->controller->root) fx_draw_emitter_tree(o->controller->root, mask);
}

void fx_draw_emitter_tree(PartNode* part, uint32_t mask) {
  for (; part; part = part->sibling) {
    if ((part->flags & mask) == mask) fx_draw_emitter_part(part);
    if (part->child) fx_draw_emitter_tree(part->child, mask);
  }
}

void fx_draw_emitter_part(PartNode* part) {
  ParticleEmitter* e = part ? part->emitter : nullptr;
  if (!e || !e->particles || !(e->flags & EMIT_IN_USE)) return;
  if (e->flags & EMIT_RING) {
    trail_draw(part);
    return;
  }
  // A far owner (its root shows the null level of detail) shows no blinking lights; a
  // stretched shot (moved by the streak mesh) is never far, whatever its root shows.
  const WorldObject* owner = part->owner;
  const PartNode* root = owner && owner->controller ? owner->controller->root : nullptr;
  const bool far = root && root->node && root->lod_models[2] && root->node->model == root->lod_models[2] &&
                   root->lod_models[2] != root->lod_models[0] && owner->controller->transform_fn != vfx_streak_update;
  if (e->flags & EMIT_HIDDEN) return;
  const uint8_t rays = (e->flags & EMIT_NO_GLOW) ? 0 : 1;
  const PixelBuffer* depth = g_view_depth_target;
  PixelBuffer* colour = g_view_colour_target;
  if (!depth || !colour || !g_back_buffer) return;
  const int32_t base_y = colour->base_y;
  const int32_t lifetime = e->lifetime > 0 ? e->lifetime : 1;
  int32_t slot = 0;
  bool seen[3] = {false, false, false};
  int16_t tx[3] = {0, 0, 0}, ty[3] = {0, 0, 0};
  const int32_t top = (e->count < e->capacity ? e->count : e->capacity) - 1;
  for (int32_t i = top; i >= 0; i--) {
    Particle& p = e->particles[i];
    uint32_t under = 0;
    const bool on = p.life > 0 && p.screen[1] > FX_DRAW_CS && p.screen[2] > FX_DRAW_CS &&
                    depth_under(depth, p.screen[0], p.screen[1], &under);
    if (!on) {
      if (e->kind == EMIT_KIND_STREAK) p.offset.z = 0.0f;
      continue;
    }
    int32_t level = p.life * 54 / lifetime;
    if (level > 31) level = 31;
    if (level < 0) level = 0;
    const float z = p.screen[2];
    switch (e->kind) {
      case EMIT_KIND_PLAIN: {
        if (far && (e->flags & EMIT_ATTACHED) && p.on_time != 0) break;
        if (!(z + FX_DRAW_KD1 - FX_DRAW_KD2 < float(under))) break;
        const float distance = g_scene_camera ? -r3d_camera_depth_to_z(g_scene_camera, z - DEPTH_OFFSET) : 1.0f;
        float s = distance > 0.0f ? g_glow_scale / distance : g_glow_scale_cap;
        if (s > g_glow_scale_cap) s = g_glow_scale_cap;
        gfx_glow(g_back_buffer, p.ramp_index, uint8_t(p.colour & 0xFF), clamp16(z), clamp16(p.screen[0]),
                 clamp16(p.screen[1] + float(base_y)), clamp16(s * p.size), rays, &g_clip_rect);
        break;
      }
      case EMIT_KIND_FRAGMENT: {
        seen[slot] = z + FX_DRAW_KD1 < float(under);
        tx[slot] = clamp16(p.screen[0]), ty[slot] = clamp16(p.screen[1] + float(base_y));
        if (seen[0] && seen[1] && seen[2])
          gfx_tri_shaded(g_back_buffer, tx[0], ty[0], tx[1], ty[1], tx[2], ty[2], 1, 15, 7, 4);
        slot = (slot + 1) % 3;
        break;
      }
      case EMIT_KIND_STREAK: {
        if (!(z + FX_DRAW_KD1 < float(under))) {
          p.offset.z = 0.0f;
          break;
        }
        const float x = p.screen[0] - float(colour->origin_x) - float(colour->base_x);
        const float y = p.screen[1] - float(colour->origin_y);
        if (p.offset.z == 0.0f) {
          p.offset = {x, y, 1.0f};
          break;
        }
        int32_t base, shade;
        if (!(e->flags & 0x40000)) {
          base = ((e->ramp[level] + 16) & 0xE0) - 16;
          shade = level * FX_STREAK_KS;
        } else {
          base = ((p.colour + 16) & 0xE0) - 16;
          shade = p.colour - base;
        }
        const float v[2] = {x - p.offset.x, y - p.offset.y};
        const float d = vec2_approx_length(v);
        if (e->flags & EMIT_BEAM) {
          if (d > FX_STREAK_KB) {
            shade = int32_t(float(shade) * 16.0f / d);
            if (shade < 8) shade = 8;
          }
        } else if (d > FX_STREAK_KL) {
          shade = int32_t(float(shade) / (d / FX_STREAK_KL));
          if (shade < 0) shade = 0;
        }
        if (shade > 0)
          r3d_pix_line(colour, int32_t(x), int32_t(y), int32_t(p.offset.x), int32_t(p.offset.y),
                       uint32_t(uint8_t(base + shade)));
        p.offset.x = x, p.offset.y = y;
        break;
      }
      default: break;
    }
  }
}

void trail_draw(PartNode* part) {
  ParticleEmitter* e = part ? part->emitter : nullptr;
  if (!e || e->count < 201 || e->capacity < 201 || !g_back_buffer || !g_view_colour_target) return;
  const int32_t base_y = g_view_colour_target->base_y;
  auto visible = [e](int32_t i) { return e->particles[i].screen[2] > 0.0f; };
  auto px = [e](int32_t i) { return int32_t(e->particles[i].screen[0]); };
  auto py = [e, base_y](int32_t i) { return int32_t(e->particles[i].screen[1]) + base_y; };
  // The band between the outer edge (points 1..100) and the inner edge (101..200), one
  // segment at a time; a segment with a point off screen ends the fill.
  int32_t first = 0;
  while (first < 100 && !(visible(1 + first) && visible(101 + first))) first++;
  if (first == 100) return;
  for (int32_t step = 0; step < 100; step++) {
    const int32_t i = (first + step) % 100, j = (i + 1) % 100;
    const int32_t o0 = 1 + i, o1 = 1 + j, n0 = 101 + i, n1 = 101 + j;
    if (!visible(o1) || !visible(n1)) break;
    // Rising segments are lit, falling ones shaded, the closing one bright.
    uint8_t c = 63;
    if (j == first)
      c = 95;
    else if (py(o1) < py(o0))
      c = 161;
    else if (py(o1) > py(o0))
      c = 133;
    fill_triangle(px(o0), py(o0), px(o1), py(o1), px(n1), py(n1), c);
    fill_triangle(px(o0), py(o0), px(n1), py(n1), px(n0), py(n0), c);
  }
}
