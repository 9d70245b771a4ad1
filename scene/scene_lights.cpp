// The scene's two lights: the sun follows the system's light source (or, for a while,
// another object or a point), and the flash light that explosions switch on and that
// then dims frame by frame.
#include <cmath>

#include "app/app.h"
#include "scene/scene.h"
#include "script/hooks.h"
#include "world/obj.h"
#include "world/part.h"

int32_t g_light_follow_ticks;
int32_t g_flash_ticks;
float g_flash_factor = 1.0f;
uint8_t g_flash_lights_option = 255;

namespace {

// A timed follow runs from light_follow_set with ticks above 0 until its ticks first
// fall below 0. It is kept apart from the count, which may rest on exactly 0 for a frame
// and must not be taken for "no timed follow" then (the follow would never end).
uint8_t s_follow_timed;

Light* light_of(SceneNode* n) { return n ? static_cast<Light*>(n->type_data) : nullptr; }
void set_kind(Light* l, uint8_t kind) { l->flags = uint8_t((l->flags & ~R3D_LIGHT_KIND_MASK) | kind); }

}  // namespace

void lights_reset() {
  g_light_source_object = g_light_follow_object = nullptr;
  g_light_follow_ticks = 0;
  s_follow_timed = 0;
  g_flash_ticks = 0;
  g_flash_factor = 1.0f;
  g_sun_light = g_flash_light = nullptr;
}

void light_follow_update(WorldObject* object, Mat3x4* light) {
  if (!object || !object->body || !light) return;
  const Body* b = object->body;
  // From the object to the player's craft; without a craft, towards the origin.
  Vec3 d = {-float(b->position.x), -float(b->position.y), -float(b->position.z)};
  if (g_player_craft && g_player_craft->body) {
    const Vec3d& p = g_player_craft->body->position;
    d = {float(p.x - b->position.x), float(p.y - b->position.y), float(p.z - b->position.z)};
  }
  if (d.x == 0.0f && d.y == 0.0f && d.z == 0.0f) return;  // no direction: the light stays
  const Vec3 up = {light->m[1][0], light->m[1][1], light->m[1][2]};
  Mat4 m;
  mat4_identity(&m);
  mat4_look_along(&d, &up, &m);
  for (int row = 0; row < 3; row++)
    for (int k = 0; k < 3; k++) light->m[row][k] = -m.m[4 * row + k];
  for (int k = 0; k < 3; k++) light->m[3][k] = b->matrix.m[12 + k];
}

void lights_update() {
  if (g_light_follow_object && g_sun_light)
    light_follow_update(g_light_follow_object, &g_sun_light->transform.data.matrix);
  if (s_follow_timed) {
    if (!g_zone_ambient) g_light_follow_ticks -= g_frame_ticks;
    if (g_light_follow_ticks < 0) {
      s_follow_timed = 0;
      g_light_follow_object = g_light_source_object;
      if (Light* l = light_of(g_sun_light)) set_kind(l, R3D_LIGHT_DIRECTIONAL);
    }
  }
  if (g_flash_ticks > 0) {
    g_flash_ticks -= g_frame_ticks;
    if (g_flash_ticks > 0) {
      if (Light* l = light_of(g_flash_light)) l->attenuation_constant *= g_flash_factor;
    } else if (g_flash_light) {
      r3d_light_disable(g_flash_light);
    }
  }
}

void light_follow_set(WorldObject* object, const Vec3* point, int32_t ticks, uint8_t flag) {
  g_light_follow_object = object;
  if (!object && point && g_sun_light) {
    Mat3x4* m = &g_sun_light->transform.data.matrix;
    m->m[3][0] = point->x, m->m[3][1] = point->y, m->m[3][2] = point->z;
  }
  if (Light* l = light_of(g_sun_light)) set_kind(l, flag == 255 ? R3D_LIGHT_POINT : R3D_LIGHT_DIRECTIONAL);
  g_light_follow_ticks = ticks;
  s_follow_timed = ticks > 0 ? 1 : 0;
}

void light_preset_dim() {
  Light* l = light_of(g_sun_light);
  if (!l) return;
  set_kind(l, R3D_LIGHT_POINT);
  l->attenuation_constant = 0.025f;
  l->attenuation_linear = 0.00001f;
}

void light_preset_full() {
  Light* l = light_of(g_sun_light);
  if (!l) return;
  set_kind(l, R3D_LIGHT_DIRECTIONAL);
  l->attenuation_constant = 1.0f;
  l->attenuation_linear = 0.0f;
}

void light_flash(const Vec3d* point, int32_t ticks) {
  Light* l = light_of(g_flash_light);
  // A flash of no time would divide by zero below and never be switched off.
  if (!g_flash_lights_option || !l || !point || ticks <= 0) return;
  Mat3x4* m = &g_flash_light->transform.data.matrix;
  m->m[3][0] = float(point->x), m->m[3][1] = float(point->y), m->m[3][2] = float(point->z);
  const int32_t previous = g_flash_ticks;
  g_flash_ticks = ticks;
  l->attenuation_linear = SCENE_FLASH_LINEAR_START;
  l->attenuation_constant = SCENE_FLASH_CONSTANT;
  g_flash_factor = std::pow(110.0f, SCENE_FLASH_KF1 / (float(ticks) / SCENE_FLASH_KF2));
  if (previous <= 0) r3d_light_enable(g_flash_light);
}
