// Lens flares: the glow of a flare part where the sky pass projects it, and the ghosts of
// the large ones after the main pass.
#include <cmath>
#include <cstdlib>

#include "app/app.h"
#include "gfx/effects.h"
#include "gfx/random.h"
#include "gfx/picture.h"
#include "r3d/core/r3d_pixbuf.h"
#include "r3d/scene/r3d_model.h"
#include "r3d/scene/r3d_module.h"
#include "r3d/scene/r3d_node.h"
#include "r3d/scene/r3d_project.h"
#include "scene/backdrop.h"
#include "scene/scene.h"
#include "world/obj.h"
#include "world/part.h"

// Draws the glow of flare parts straight onto the back buffer, from the render callbacks of two
// carrier models made on first request. The first callback also records large glows in a shared
// table, with the address and value of the pixel under their centre. The ghost pass, which has to
// run once the scene is drawn, compares those pixels, draws ghosts for the unchanged ones and
// empties the table for the next frame.
FlareRecord g_flares[FLARE_RECORDS];
int16_t g_flare_count;
const char* const k_flare_model_a_name = "flare_a";
const char* const k_flare_model_b_name = "flare_b";
const FlareGhost k_flare_ghosts[4] = {{0.5f, 0.5f}, {0.7f, 0.9f}, {0.9f, 1.0f}, {1.6f, 0.7f}};

namespace {

constexpr int32_t FLARE_B_SLOT = 9;  // colour in the high 16 bits, countdown ticks in the low 16

// The cell is filled only after both the allocation and the registration succeed, so a failed
// attempt is made again on the next call.
Model* make_model(Model** cell, const char* name, float bound, R3dModelRenderFn render) {
  if (*cell) return *cell;
  Model* m = r3d_model_allocate(name, 8, 8);
  if (!m) return nullptr;
  m->flags |= 0x26 | R3D_MODEL_FIXED_BOUNDS;
  m->render_callback = render;
  m = r3d_model_add(m);
  if (!m) return nullptr;
  for (int i = 0; i < 3; i++) m->bounds_min[i] = -bound, m->bounds_max[i] = bound, m->pivot[i] = 0.0f;
  *cell = m;
  return m;
}

// Converting a float outside the int16_t range is undefined in C++, and a ghost of a glow near the
// edge can land far off the screen.
int16_t clamp16(float v) { return int16_t(v < -32768.0f ? -32768.0f : v > 32767.0f ? 32767.0f : v); }

// Where the node's part stands on the back buffer this render: false when it is behind
// or too near the eye, or outside the clip rectangle.
bool project(void* node, PartNode** part_out, int16_t* x, int16_t* y) {
  auto* n = static_cast<SceneNode*>(node);
  PartNode* part = n ? reinterpret_cast<PartNode*>(n->user) : nullptr;
  if (!part || !g_back_buffer || !g_view_colour_target) return false;
  // The library's eye looks along its -z: the depth in front is -z.
  Mat3x4 to_view;
  if (r3d_proj_model_to_view(&to_view) != 0) return false;
  // Written as a negated comparison so that a NaN depth is rejected as well; the screen test below
  // does the same.
  if (!(-to_view.m[3][2] > FLARE_CZ)) return false;
  float out[3] = {0, 0, 0};
  if (r3d_proj_origin_to_screen(out) & 0xFFFu) return false;
  // The projected row is relative to the view target, so its first row is added to get a back
  // buffer row.
  const float sx = out[0], sy = out[1] + float(g_view_colour_target->base_y);
  if (!(sx >= g_clip_rect.left && sx <= g_clip_rect.right && sy >= g_clip_rect.top && sy <= g_clip_rect.bottom))
    return false;
  *part_out = part;
  *x = int16_t(sx), *y = int16_t(sy);
  return true;
}

}  // namespace

Model* flare_model_a() { return make_model(&g_flare_model_a, k_flare_model_a_name, 1e32f, flare_render_a); }
Model* flare_model_b() { return make_model(&g_flare_model_b, k_flare_model_b_name, 1e30f, flare_render_b); }

int32_t flare_render_a(void* node, Model*, Material*, void*, uint8_t, uint32_t) {
  PartNode* part = nullptr;
  int16_t x = 0, y = 0;
  if (!project(node, &part, &x, &y)) return 0;
  const float d = vec3_length(&part->view_pos);
  // The size falls with distance: twice as far away gives half the size.
  float s = d > FLARE_CZ ? part->radius * FLARE_KF1 / FLARE_KF2 / d : 0.0f;
  // The negated test catches infinity and NaN too, so the conversion to int16_t below stays in
  // range.
  if (!(s < 30000.0f)) s = d > FLARE_CZ ? 30000.0f : 0.0f;
  int16_t size = int16_t(s);
  if (size < FLARE_MIN_SIZE) size = FLARE_MIN_SIZE;
  const uint8_t colour = uint8_t(part->flare_colour & 0xFF);
  gfx_glow(g_back_buffer, 34, uint8_t(colour | 0x48), -1, x, y, int16_t(size / 2), 0xFF, &g_clip_rect);
  // The glow has to be drawn before this point, because the recorded pixel value must already
  // include it.
  if (g_flare_count < FLARE_RECORDS && size >= FLARE_GHOST_SIZE) {
    // Limits only the ghosts, since the glow itself has been drawn at full size.
    if (size > FLARE_MAX_RECORD) size = FLARE_MAX_RECORD;
    uint8_t* pixel = g_back_buffer->pixels + intptr_t(y) * g_back_buffer->width + x;
    g_flares[g_flare_count++] = FlareRecord{x, y, 255, size, pixel, *pixel};
  }
  return 0;
}

int32_t flare_render_b(void* node, Model*, Material*, void*, uint8_t, uint32_t) {
  PartNode* part = nullptr;
  int16_t x = 0, y = 0;
  if (!project(node, &part, &x, &y)) return 0;
  int32_t v = sw_rand() % 40;
  intptr_t colour = 0;
  if (ObjectController* c = part->owner ? part->owner->controller : nullptr) {
    // For example 0x00480064 holds colour 0x48 and a countdown of 100 ticks. The countdown moves
    // only in renders where the part passes the projection test.
    const intptr_t w = c->slot[FLARE_B_SLOT];
    colour = (w >> 16) & 0xFFFF;
    int32_t countdown = int32_t(w & 0xFFFF);
    if (countdown != 0) {
      countdown -= g_frame_ticks;
      if (countdown < 0) countdown = 0;
      c->slot[FLARE_B_SLOT] = (colour << 16) | countdown;
      // A ramp up and down with a floor of 30: countdown 150 gives 50, 100 gives 100, 50 gives 50,
      // and 10 gives 30.
      v = 100 - std::abs(countdown - 100);
      if (v < 30) v = 30;
    } else {
      v = sw_rand() % 50;
    }
  }
  gfx_glow(g_back_buffer, int16_t(v), uint8_t(colour & 0xFF), -1, x, y, 12, 0xFF, &g_clip_rect);
  return 0;
}

void flare_draw_ghosts() {
  if (!g_back_buffer) return;
  const int16_t cx = int16_t((g_clip_rect.left + g_clip_rect.right) / 2);
  const int16_t cy = int16_t((g_clip_rect.top + g_clip_rect.bottom) / 2);
  for (int16_t i = int16_t(g_flare_count - 1); i >= 0; i--) {
    FlareRecord& f = g_flares[i];
    // A changed pixel means something was drawn over the flare's centre after it was recorded, so
    // a covered flare shows no ghosts.
    if (f.valid && f.pixel && *f.pixel == f.value) {
      for (const FlareGhost& g : k_flare_ghosts) {
        // Ghosts lie on the line through the screen centre, on the other side of it: with cx 320,
        // x 420 and an offset of 0.5, gx is 270.
        const float gx = float(cx) - float(f.x - cx) * g.offset, gy = float(cy) - float(f.y - cy) * g.offset;
        gfx_glow(g_back_buffer, 34, 0, -1, clamp16(gx), clamp16(gy), int16_t(g.size * float(f.size)), 0xFF,
                 &g_clip_rect);
      }
    }
    f.valid = 0;
  }
  g_flare_count = 0;
}
