// The software renderer's geometry pipeline: model-space vertices through the
// model-to-view and view-to-screen matrices into clip space, ramp lighting, back-face
// culling, clipping in homogeneous clip space (near, far, the four sides and the user
// planes), projection to area pixels and depth values, and the rasteriser calls.
//
// Clip space: a point (x, y, z, w) is inside when -w <= x < w, -w <= y < w, -w <= z < w
// and a x + b y + c z + d w >= 0 for every user plane. z = w is the near (hither) plane,
// so a point exactly at hither is outside. Projection to the colour buffer's area:
//   x = (w/2) / cw * cx + w/2,  y = -(h/2) / cw * cy + h/2   (w, h: area size, integer halves)
//   depth = clamp(-32768 * cz / cw + 32768, 0, 65535)         (0 near, 65535 far)
// which is the library's screen mapping less the colour buffer's base x.
//
// Lighting (ramp level 0..1, computed in model space):
//   level = ka + sum over lights of I * (kd * max(0, N.L) + ks * max(0, N.H)^power)
// with I = brightness x attenuation x cone factor, brightness = the largest of the
// light's red, green and blue / 255, attenuation = 1 / (c + l d + q d^2) clamped to 1
// (d = 0 for directional lights), L the unit vector towards the light and H the unit
// half vector between L and the direction towards the eye. A directional light's
// direction is its node's z axis, which points from the scene towards the light (the
// light shines along its -z, as a camera looks along its -z), so L = that axis. A cone
// light shines along its -z: the cone factor is 1 inside the inner cone, 0 outside the
// outer one and linear in the cosine between them. A face of a double-sided material
// seen from behind is lit on that side (its normals turned round).
#include <emmintrin.h>

#include <cmath>
#include <cstddef>
#include <cstring>

#include "r3d/drivers/soft_driver_impl.h"

#define R3D_SOURCE "soft_geometry"

namespace {

// Outcode bits (the low bits of the library's outcodes), then one per user plane.
enum : uint32_t {
  OUT_LEFT = 0x01,            // x < -w
  OUT_RIGHT = 0x02,           // x >= w
  OUT_TOP = 0x04,             // y >= w
  OUT_BOTTOM = 0x08,          // y < -w
  OUT_NEAR = 0x10,            // z >= w
  OUT_FAR = 0x20,             // z < -w
  OUT_USER = 0x40,            // << plane index
  OUT_INVALID = 0x80000000u,  // a coordinate is NaN: the vertex is never drawn
};
constexpr int32_t PLANE_COUNT = 6 + SOFT_CLIP_PLANE_COUNT;
// Room for a triangle clipped by every plane (each plane adds at most one vertex).
constexpr int32_t CLIP_ROOM = 3 + PLANE_COUNT + 1;
// The order planes are clipped in: near first, so that every later plane sees w > 0.
constexpr int32_t PLANE_ORDER[PLANE_COUNT] = {4, 5, 0, 1, 2, 3, 6, 7, 8, 9, 10, 11};

constexpr float DEPTH_HALF = 32768.0f;
constexpr float DEPTH_MAX = 65535.0f;
// Below this w a vertex of geometry said to be on screen is not projected.
constexpr float MIN_W = 1e-20f;

// A light in model space.
struct Lit {
  uint32_t mode;
  float position[3];
  float direction[3];  // unit: towards the light (directional), the cone's axis (cone)
  float constant, linear, quadratic;
  float bright;
  float directional_intensity;  // directional lights: bright x the attenuation at distance 0
  float cos_outer, cos_inner;
};

// What one draw call needs.
struct Pass {
  SoftTarget target;
  SoftRenderer* filing;  // z-sort: primitives are filed into this renderer's sort buckets; null: drawn
  Mat4x4 mp;             // model to clip
  float hw, hh;
  bool parallel;
  bool can_cull;      // the model-space eye is known
  float eye[3];       // perspective: the camera in model space
  float view_dir[3];  // parallel: the unit direction towards the viewer in model space
  Lit lights[SOFT_LIGHT_COUNT];
  int32_t light_count;
  float planes[SOFT_CLIP_PLANE_COUNT][4];
  uint32_t plane_bits;  // OUT_USER << i for each plane in use
};

// A vertex while a polygon is clipped.
struct ClipVertex {
  float c[4];
  float level, u, v;
};

float dot3(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

bool normalise(float v[3]) {
  const float len = std::sqrt(dot3(v, v));
  if (!(len > 1e-12f)) return false;
  v[0] /= len, v[1] /= len, v[2] /= len;
  return true;
}

float clamp01(float x) { return x > 1.0f ? 1.0f : (x > 0.0f ? x : 0.0f); }

// out[c] = p[0] e[c] + p[1] e[4 + c] + p[2] e[8 + c] + e[12 + c], added left to right in
// every lane, so the four lanes give the bits the sum one column at a time gives.
inline void to_clip(float out[4], const float p[3], const Mat4x4* m) {
  const float* e = m->m;
  const __m128 x = _mm_mul_ps(_mm_set1_ps(p[0]), _mm_loadu_ps(e));
  const __m128 y = _mm_mul_ps(_mm_set1_ps(p[1]), _mm_loadu_ps(e + 4));
  const __m128 z = _mm_mul_ps(_mm_set1_ps(p[2]), _mm_loadu_ps(e + 8));
  _mm_storeu_ps(out, _mm_add_ps(_mm_add_ps(_mm_add_ps(x, y), z), _mm_loadu_ps(e + 12)));
}

// The six sides compared in the lanes (x, y, z against -w and w, NaN false in every
// comparison as one by one), then the user planes.
inline uint32_t outcode(const float c[4], const Pass& pass) {
  const float x = c[0], y = c[1], z = c[2], w = c[3];
  const __m128 v = _mm_loadu_ps(c);
  const __m128 wide = _mm_set1_ps(w);
  const int below = _mm_movemask_ps(_mm_cmplt_ps(v, _mm_xor_ps(wide, _mm_set1_ps(-0.0f))));  // < -w
  const int above = _mm_movemask_ps(_mm_cmpge_ps(v, wide));                                  // >= w
  uint32_t out = uint32_t(below & 1) * OUT_LEFT | uint32_t(above & 1) * OUT_RIGHT |
                 uint32_t((above >> 1) & 1) * OUT_TOP | uint32_t((below >> 1) & 1) * OUT_BOTTOM |
                 uint32_t((above >> 2) & 1) * OUT_NEAR | uint32_t((below >> 2) & 1) * OUT_FAR;
  if (_mm_movemask_ps(_mm_cmpunord_ps(v, v))) out |= OUT_INVALID;
  if (pass.plane_bits)
    for (int i = 0; i < SOFT_CLIP_PLANE_COUNT; i++) {
      const uint32_t bit = OUT_USER << i;
      if (!(pass.plane_bits & bit)) continue;
      const float* p = pass.planes[i];
      if (!(p[0] * x + p[1] * y + p[2] * z + p[3] * w >= 0.0f)) out |= bit;
    }
  return out;
}

// The signed distance of a clip-space point to plane k: >= 0 inside (> 0 for the
// strict planes, which outcode() tells apart).
float plane_distance(const float c[4], int32_t k, const Pass& pass) {
  switch (k) {
    case 0: return c[0] + c[3];
    case 1: return c[3] - c[0];
    case 2: return c[3] - c[1];
    case 3: return c[1] + c[3];
    case 4: return c[3] - c[2];
    case 5: return c[2] + c[3];
    default: {
      const float* p = pass.planes[k - 6];
      return p[0] * c[0] + p[1] * c[1] + p[2] * c[2] + p[3] * c[3];
    }
  }
}

bool inside_plane(const float c[4], int32_t k, const Pass& pass) {
  const float d = plane_distance(c, k, pass);
  // The right, top and near planes are open (x < w, y < w, z < w).
  return (k == 1 || k == 2 || k == 4) ? d > 0.0f : d >= 0.0f;
}

SoftVertex project(const float c[4], float level, float u, float v, const Pass& pass) {
  SoftVertex s;
  const float w = c[3];
  s.x = pass.hw / w * c[0] + pass.hw;
  s.y = -pass.hh / w * c[1] + pass.hh;
  const float depth = c[2] / w * -DEPTH_HALF + DEPTH_HALF;
  s.z = depth > DEPTH_MAX ? DEPTH_MAX : (depth > 0.0f ? depth : 0.0f);
  s.inv_w = 1.0f / w;
  s.level = level;
  s.u = u, s.v = v;
  return s;
}

// project()'s x, y, clamped depth and inv_w in four lanes, its operations lane by lane:
// {hw, -hh, cz, 1} / w times {cx, cy, -DEPTH_HALF, 1} plus {hw, hh, DEPTH_HALF, 0}, then the
// depth clamped as max(depth, 0) then min(depth, DEPTH_MAX), which is project()'s clamp
// (NaN gives 0). The last lane is 1 / w exactly: w > 0 there, so 1 / w is never -0.
inline __m128 project_lanes(const float c[4], const Pass& pass) {
  const __m128 v = _mm_loadu_ps(c);
  const __m128 w = _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3));
  const __m128 num = _mm_setr_ps(pass.hw, -pass.hh, c[2], 1.0f);
  const __m128 scale = _mm_movelh_ps(v, _mm_setr_ps(-DEPTH_HALF, 1.0f, 0.0f, 0.0f));
  const __m128 p = _mm_add_ps(_mm_mul_ps(_mm_div_ps(num, w), scale), _mm_setr_ps(pass.hw, pass.hh, DEPTH_HALF, 0.0f));
  const __m128 clamped = _mm_min_ps(_mm_set1_ps(DEPTH_MAX), _mm_max_ps(p, _mm_setzero_ps()));
  const __m128 depth_lane = _mm_castsi128_ps(_mm_setr_epi32(0, 0, -1, 0));
  return _mm_or_ps(_mm_andnot_ps(depth_lane, p), _mm_and_ps(depth_lane, clamped));
}

// ---- lighting ----

float brightness(uint32_t colour) {
  const uint32_t r = (colour >> 16) & 0xFF, g = (colour >> 8) & 0xFF, b = colour & 0xFF;
  const uint32_t m = r > g ? (r > b ? r : b) : (g > b ? g : b);
  return float(m) / 255.0f;
}

float attenuation(const Lit& l, float d) {
  const float den = l.constant + l.linear * d + l.quadratic * d * d;
  if (!(den > 1.0f)) return 1.0f;  // also for 0, negative or NaN
  return 1.0f / den;
}

bool material_lit(const SoftMaterial* m) {
  return m->lighting && m->shade_model != R3D_TAG_SHADE_UNLIT && !m->vertex_shades;
}

float light_level(const Pass& pass, const SoftMaterial* m, const float p[3], const float n[3]) {
  if (!material_lit(m)) return 1.0f;
  float level = m->ka;
  const bool specular = m->ks > 0.0f && m->specular_model != R3D_TAG_SPECULAR_NONE;
  for (int32_t i = 0; i < pass.light_count; i++) {
    const Lit& l = pass.lights[i];
    float to_light[3];
    float intensity = l.bright;
    if (l.mode == R3D_TAG_LIGHT_DIRECTIONAL) {
      to_light[0] = l.direction[0], to_light[1] = l.direction[1], to_light[2] = l.direction[2];
      intensity = l.directional_intensity;
    } else {
      to_light[0] = l.position[0] - p[0], to_light[1] = l.position[1] - p[1], to_light[2] = l.position[2] - p[2];
      const float d = std::sqrt(dot3(to_light, to_light));
      if (!(d > 1e-12f)) continue;
      to_light[0] /= d, to_light[1] /= d, to_light[2] /= d;
      intensity *= attenuation(l, d);
      if (l.mode == R3D_TAG_LIGHT_CONE) {
        const float c = dot3(l.direction, to_light);
        if (l.cos_inner > l.cos_outer)
          intensity *= clamp01((c - l.cos_outer) / (l.cos_inner - l.cos_outer));
        else if (c < l.cos_outer)
          intensity = 0.0f;
      }
    }
    const float nl = dot3(n, to_light);
    if (nl <= 0.0f || !(intensity > 0.0f)) continue;
    float sum = m->kd * nl;
    if (specular) {
      float to_eye[3];
      if (pass.parallel) {
        to_eye[0] = pass.view_dir[0], to_eye[1] = pass.view_dir[1], to_eye[2] = pass.view_dir[2];
      } else {
        to_eye[0] = pass.eye[0] - p[0], to_eye[1] = pass.eye[1] - p[1], to_eye[2] = pass.eye[2] - p[2];
        normalise(to_eye);
      }
      float h[3] = {to_light[0] + to_eye[0], to_light[1] + to_eye[1], to_light[2] + to_eye[2]};
      if (normalise(h)) {
        const float nh = dot3(n, h);
        if (nh > 0.0f) sum += m->ks * std::pow(nh, m->power);
      }
    }
    level += intensity * sum;
  }
  return clamp01(level);
}

// ---- set-up of a draw call ----

void pass_init(Pass* pass, const SoftState& s) {
  const SoftMatrices& m = s.matrices;
  r3d_m4_mul_m34(&pass->mp, &m.mv, &m.view_to_screen);
  const PixelBuffer* c = s.output.colour;
  pass->hw = float(c->width / 2);
  pass->hh = float(c->height / 2);
  pass->parallel = m.camera_kind == R3D_TAG_CAMERA_PARALLEL;

  // The view-to-model matrix brings the eye and the lights into model space.
  Mat3x4 inverse;
  bool have_inverse = true;
  if (m.kind == R3D_TAG_MATRIX_RIGID)
    r3d_m34_lp_inverse(&inverse, &m.mv);
  else
    have_inverse = r3d_m34_inverse(&inverse, &m.mv) != R3D_INVERSE_FAILED;
  if (!have_inverse) r3d_m34_identity(&inverse);
  pass->can_cull = have_inverse;
  const float origin[3] = {0.0f, 0.0f, 0.0f}, towards_viewer[3] = {0.0f, 0.0f, 1.0f};
  r3d_m34_apply_point(pass->eye, origin, &inverse);
  r3d_m34_apply_vector(pass->view_dir, towards_viewer, &inverse);
  if (!normalise(pass->view_dir)) pass->can_cull = false;

  pass->light_count = 0;
  for (const SoftLight& l : s.lights) {
    if (l.mode != R3D_TAG_POINT && l.mode != R3D_TAG_LIGHT_DIRECTIONAL && l.mode != R3D_TAG_LIGHT_CONE) continue;
    Lit& out = pass->lights[pass->light_count];
    out.mode = l.mode;
    r3d_m34_apply_point(out.position, l.position, &inverse);
    r3d_m34_apply_vector(out.direction, l.direction, &inverse);
    if (!normalise(out.direction) && l.mode != R3D_TAG_POINT) continue;
    out.constant = l.constant, out.linear = l.linear, out.quadratic = l.quadratic;
    out.bright = brightness(l.colour);
    out.directional_intensity = out.bright * attenuation(out, 0.0f);
    out.cos_outer = l.cos_outer, out.cos_inner = l.cos_inner;
    pass->light_count++;
  }

  pass->plane_bits = 0;
  for (int i = 0; i < SOFT_CLIP_PLANE_COUNT; i++) {
    if (s.clips[i].mode != R3D_TAG_CLIP_ON) continue;
    std::memcpy(pass->planes[i], s.clips[i].plane, sizeof pass->planes[i]);
    pass->plane_bits |= OUT_USER << i;
  }
}

// ---- scratch ----

bool scratch_reserve(SoftRenderer* r, int32_t vertices, int32_t edges) {
  SoftScratch& s = r->scratch;
  if (s.block && vertices <= s.vertices && edges <= s.edges) return true;
  const int32_t nv = vertices > s.vertices ? vertices : s.vertices;
  const int32_t ne = edges > s.edges ? edges : s.edges;
  const size_t v = size_t(nv), e = size_t(ne);
  const size_t bytes = v * (4 * sizeof(float) + sizeof(uint32_t) + sizeof(SoftRasterVertex) + 2 * sizeof(uint32_t)) +
                       e * sizeof(uint32_t) + 64;
  void* block = r3d_res_allocate(r, bytes, R3D_CLASS_DRIVERS);
  if (!block) return false;
  if (s.block) r3d_res_free(s.block);
  std::memset(block, 0, bytes);
  auto* p = static_cast<uint8_t*>(block);
  s.block = block;
  s.vertices = nv, s.edges = ne;
  s.screen = reinterpret_cast<SoftRasterVertex*>(p), p += v * sizeof(SoftRasterVertex);
  s.clip = reinterpret_cast<float*>(p), p += v * 4 * sizeof(float);
  s.outcode = reinterpret_cast<uint32_t*>(p), p += v * sizeof(uint32_t);
  s.stamp = reinterpret_cast<uint32_t*>(p), p += v * sizeof(uint32_t);
  s.code_stamp = reinterpret_cast<uint32_t*>(p), p += v * sizeof(uint32_t);
  s.edge_stamp = reinterpret_cast<uint32_t*>(p);
  s.group_stamp = 0;
  s.edge_mark = 0;
  return true;
}

// The next stamp; arrays stamped with an old value are cleared when the counter wraps.
uint32_t next_stamp(uint32_t* counter, uint32_t* array, int32_t count) {
  if (++*counter == 0) {
    std::memset(array, 0, size_t(count) * sizeof(uint32_t));
    *counter = 1;
  }
  return *counter;
}

// The next group stamp; both per-vertex stamp arrays are cleared when the counter wraps.
uint32_t next_group_stamp(SoftScratch* s) {
  if (++s->group_stamp == 0) {
    std::memset(s->stamp, 0, size_t(s->vertices) * sizeof(uint32_t));
    std::memset(s->code_stamp, 0, size_t(s->vertices) * sizeof(uint32_t));
    s->group_stamp = 1;
  }
  return s->group_stamp;
}

// ---- one group ----

struct Group {
  const GeometryGroup* g;
  const SoftMaterial* m;
  SoftSurface surface;
  SoftTexelMap texels;       // map coordinates to texels (mapped surfaces)
  const SoftSurface* filed;  // z-sort: the surface's copy in the arena, made with the first primitive
  SoftScratch* s;
  SoftRasterDraw draw;  // the group's unclipped triangles are drawn through it
  bool prepared;        // draw is ready (else every triangle goes through the plain entry)
  uint32_t stamp;
  bool w_only;  // the outcodes need only keep w positive: the geometry is wholly inside
  bool plain;   // lit smooth levels under directional lights alone, without a highlight
};

// light_level for a lit material under directional lights alone without a highlight: the
// same terms in the same order, without the tests that never apply.
inline float plain_level(const Pass& pass, const SoftMaterial* m, const float n[3]) {
  float level = m->ka;
  for (int32_t i = 0; i < pass.light_count; i++) {
    const Lit& l = pass.lights[i];
    const float intensity = l.directional_intensity;
    const float nl = dot3(n, l.direction);
    if (nl <= 0.0f || !(intensity > 0.0f)) continue;
    level += intensity * (m->kd * nl);
  }
  return clamp01(level);
}

bool lights_plain(const Pass& pass, const SoftMaterial* m) {
  if (!material_lit(m) || (m->ks > 0.0f && m->specular_model != R3D_TAG_SPECULAR_NONE)) return false;
  for (int32_t i = 0; i < pass.light_count; i++)
    if (pass.lights[i].mode != R3D_TAG_LIGHT_DIRECTIONAL) return false;
  return true;
}

const SoftRasterVertex& vertex_make(const Pass& pass, Group& grp, int32_t i);

// The vertex's clip-space position and outcode, made for the group when a primitive first
// asks for them: vertices of culled faces alone are never transformed. A vertex inside is
// lit and projected with them, as every primitive that asks for its code then draws it or
// clips with it.
[[gnu::noinline]] uint32_t code_make(const Pass& pass, Group& grp, int32_t i) {
  float* c = grp.s->clip + 4 * i;
  to_clip(c, grp.g->vertices[i].position, &pass.mp);
  const uint32_t code = grp.w_only ? (c[3] > MIN_W ? 0u : uint32_t(OUT_NEAR)) : outcode(c, pass);
  grp.s->outcode[i] = code;
  grp.s->code_stamp[i] = grp.stamp;
  if (code == 0) vertex_make(pass, grp, i);
  return code;
}

inline uint32_t vertex_code(const Pass& pass, Group& grp, int32_t i) {
  if (grp.s->code_stamp[i] == grp.stamp) return grp.s->outcode[i];
  return code_make(pass, grp, i);
}

// The vertex's level and (when inside) projection, made for the group once its clip-space
// position is.
[[gnu::noinline]] const SoftRasterVertex& vertex_make(const Pass& pass, Group& grp, int32_t i) {
  SoftRasterVertex& rv = grp.s->screen[i];
  SoftVertex& sv = rv.v;
  const GroupVertex& gv = grp.g->vertices[i];
  const float* c = grp.s->clip + 4 * i;
  float level = !grp.m->smooth ? 0.0f
                : grp.plain    ? plain_level(pass, grp.m, gv.normal)
                               : light_level(pass, grp.m, gv.position, gv.normal);
  if (grp.m->vertex_shades) level = grp.g->vertex_colours ? float(grp.g->vertex_colours[i] >> 24) / 255.0f : 1.0f;
  float u = gv.u, v = gv.v;
  if (grp.surface.flags & SOFT_MAPPED) {
    const float(*t)[2] = grp.texels.m;
    u = gv.u * t[0][0] + gv.v * t[1][0] + t[2][0];
    v = gv.u * t[0][1] + gv.v * t[1][1] + t[2][1];
  }
  static_assert(offsetof(SoftVertex, inv_w) == offsetof(SoftVertex, x) + 3 * sizeof(float));
  _mm_storeu_ps(&sv.x, c[3] > MIN_W ? project_lanes(c, pass) : _mm_setzero_ps());
  sv.level = level;
  sv.u = u, sv.v = v;
  if (grp.prepared) soft_raster_vertex(&grp.draw, &rv);
  grp.s->stamp[i] = grp.stamp;
  return rv;
}

// The vertex's level and (when inside) projection, once per group.
inline const SoftVertex& vertex_ready(const Pass& pass, Group& grp, int32_t i) {
  if (grp.s->stamp[i] == grp.stamp) return grp.s->screen[i].v;
  vertex_code(pass, grp, i);  // which makes a vertex inside
  if (grp.s->stamp[i] == grp.stamp) return grp.s->screen[i].v;
  return vertex_make(pass, grp, i).v;
}

ClipVertex clip_vertex(const Pass& pass, Group& grp, int32_t i, float flat_level, bool flat) {
  const SoftVertex& sv = vertex_ready(pass, grp, i);
  ClipVertex cv;
  std::memcpy(cv.c, grp.s->clip + 4 * i, sizeof cv.c);
  cv.level = flat ? flat_level : sv.level;
  cv.u = sv.u, cv.v = sv.v;
  return cv;
}

ClipVertex lerp(const ClipVertex& a, const ClipVertex& b, float t) {
  ClipVertex r;
  for (int k = 0; k < 4; k++) r.c[k] = a.c[k] + (b.c[k] - a.c[k]) * t;
  r.level = a.level + (b.level - a.level) * t;
  r.u = a.u + (b.u - a.u) * t;
  r.v = a.v + (b.v - a.v) * t;
  return r;
}

// Clips the polygon against every plane whose bit is in planes; returns the new count.
int32_t clip_polygon(ClipVertex* poly, int32_t n, uint32_t planes, const Pass& pass) {
  ClipVertex other[CLIP_ROOM];
  ClipVertex* in = poly;
  ClipVertex* out = other;
  for (int32_t j = 0; j < PLANE_COUNT && n >= 3; j++) {
    const int32_t k = PLANE_ORDER[j];
    if (!(planes & (1u << k))) continue;
    int32_t m = 0;
    for (int32_t i = 0; i < n; i++) {
      const ClipVertex& a = in[i];
      const ClipVertex& b = in[(i + 1) % n];
      const bool ia = inside_plane(a.c, k, pass), ib = inside_plane(b.c, k, pass);
      if (ia && m < CLIP_ROOM) out[m++] = a;
      if (ia != ib && m < CLIP_ROOM) {
        const float da = plane_distance(a.c, k, pass), db = plane_distance(b.c, k, pass);
        out[m++] = lerp(a, b, da / (da - db));
      }
    }
    n = m;
    ClipVertex* t = in;
    in = out;
    out = t;
  }
  if (in != poly) std::memcpy(poly, in, size_t(n) * sizeof(ClipVertex));
  return n;
}

// The rasteriser calls, or in a z-sort scene the filing of the primitive.
bool file_ready(Pass& pass, Group& grp) {
  if (!grp.filed) grp.filed = soft_dsort_surface(pass.filing, &grp.surface);
  return grp.filed != nullptr;
}
inline void emit_triangle(Pass& pass, Group& grp, const SoftVertex& a, const SoftVertex& b, const SoftVertex& c) {
  if (!pass.filing) {
    g_soft_raster.triangle(&pass.target, &grp.surface, &a, &b, &c);
    return;
  }
  const SoftVertex v[3] = {a, b, c};
  if (file_ready(pass, grp)) soft_dsort_file(pass.filing, &pass.target, grp.filed, v, 3);
}
void emit_line(Pass& pass, Group& grp, const SoftVertex& a, const SoftVertex& b) {
  if (!pass.filing) {
    g_soft_raster.line(&pass.target, &grp.surface, &a, &b);
    return;
  }
  const SoftVertex v[2] = {a, b};
  if (file_ready(pass, grp)) soft_dsort_file(pass.filing, &pass.target, grp.filed, v, 2);
}
void emit_point(Pass& pass, Group& grp, const SoftVertex& p) {
  if (!pass.filing) {
    g_soft_raster.point(&pass.target, &grp.surface, &p);
    return;
  }
  if (file_ready(pass, grp)) soft_dsort_file(pass.filing, &pass.target, grp.filed, &p, 1);
}

void draw_clipped_triangle(Pass& pass, Group& grp, const ClipVertex tri[3], uint32_t planes) {
  ClipVertex poly[CLIP_ROOM];
  std::memcpy(poly, tri, 3 * sizeof(ClipVertex));
  const int32_t n = clip_polygon(poly, 3, planes, pass);
  if (n < 3) return;
  SoftVertex sv[CLIP_ROOM];
  for (int32_t i = 0; i < n; i++) {
    // Clipping against the near plane leaves w >= the camera's hither > 0.
    if (!(poly[i].c[3] > MIN_W)) return;
    sv[i] = project(poly[i].c, poly[i].level, poly[i].u, poly[i].v, pass);
  }
  for (int32_t i = 1; i + 1 < n; i++) emit_triangle(pass, grp, sv[0], sv[i], sv[i + 1]);
}

// The plane bits (1 << plane number) of an outcode.
uint32_t planes_of(uint32_t code) { return code & ~uint32_t(OUT_INVALID); }

// Whether the face's front is towards the eye (perspective) at its corner a.
inline bool faces_eye(const float normal[3], const float eye[3], const float a[3]) {
  const float to_eye[3] = {eye[0] - a[0], eye[1] - a[1], eye[2] - a[2]};
  return dot3(normal, to_eye) > 0.0f;
}

inline bool face_visible(const Pass& pass, const GroupFace& f, const GroupVertex& a) {
  if (!pass.can_cull) return true;
  if (pass.parallel) return dot3(f.normal, pass.view_dir) > 0.0f;
  return faces_eye(f.normal, pass.eye, a.position);
}

// The level of a flat face at its centre; a face seen from behind (double-sided
// materials) is lit on that side, with the normal turned round.
float face_level(const Pass& pass, const Group& grp, const GroupFace& f, bool back) {
  const GroupVertex* v = grp.g->vertices;
  const float* a = v[f.v[0]].position;
  const float* b = v[f.v[1]].position;
  const float* c = v[f.v[2]].position;
  const float centre[3] = {(a[0] + b[0] + c[0]) / 3.0f, (a[1] + b[1] + c[1]) / 3.0f, (a[2] + b[2] + c[2]) / 3.0f};
  if (!back) return light_level(pass, grp.m, centre, f.normal);
  const float n[3] = {-f.normal[0], -f.normal[1], -f.normal[2]};
  return light_level(pass, grp.m, centre, n);
}

// The smooth level of a vertex lit from behind (not cached: only double-sided faces
// seen from behind need it).
float back_level(const Pass& pass, const Group& grp, int32_t i) {
  const GroupVertex& gv = grp.g->vertices[i];
  const float n[3] = {-gv.normal[0], -gv.normal[1], -gv.normal[2]};
  return light_level(pass, grp.m, gv.position, n);
}

// Whether the material lights each face with one level.
bool faces_flat(const SoftMaterial* m) { return !m->smooth && !m->vertex_shades; }

// How a face loop tells a face's side.
enum FaceSide { SIDE_NONE, SIDE_EYE, SIDE_PARALLEL };

template <FaceSide Side, bool Cull, bool Flat>
void draw_faces_as(Pass& pass, Group& grp) {
  const GeometryGroup* g = grp.g;
  const GroupFace* faces = g->faces;
  const GroupVertex* vertices = g->vertices;
  const uint32_t face_count = g->face_count;
  const int32_t last = g->vertex_count - 1;
  const bool flat = Flat;
  const float eye[3] = {pass.eye[0], pass.eye[1], pass.eye[2]};
  const float view_dir[3] = {pass.view_dir[0], pass.view_dir[1], pass.view_dir[2]};
  // Held here, as the calls below may write what they see of the group.
  const bool prepared = grp.prepared;
  SoftRasterVertex* screen = grp.s->screen;
  for (uint32_t fi = 0; fi < face_count; fi++) {
    const GroupFace& f = faces[fi];
    // A corner past the vertices draws nothing; the side first (from the first corner),
    // as a culled face's other corners need neither that test nor outcodes.
    const int32_t a = f.v[0];
    if (a > last) continue;
    bool back = false;
    if (Side != SIDE_NONE) {
      back =
          Side == SIDE_PARALLEL ? !(dot3(f.normal, view_dir) > 0.0f) : !faces_eye(f.normal, eye, vertices[a].position);
      if (back && Cull) continue;
    }
    const int32_t b = f.v[1], c = f.v[2];
    if (b > last || c > last) continue;
    const uint32_t oa = vertex_code(pass, grp, a), ob = vertex_code(pass, grp, b), oc = vertex_code(pass, grp, c);
    if ((oa & ob & oc) || ((oa | ob | oc) & OUT_INVALID)) continue;
    const float level = flat ? face_level(pass, grp, f, back) : 0.0f;
    const bool smooth_back = back && !flat;
    if ((oa | ob | oc) == 0) {
      // Made with their outcodes.
      SoftRasterVertex& pa = screen[a];
      SoftRasterVertex& pb = screen[b];
      SoftRasterVertex& pc = screen[c];
      if (!flat && !smooth_back) {  // the vertices as they are
        if (prepared)
          g_soft_raster.prepared(&grp.draw, &pa, &pb, &pc);
        else
          emit_triangle(pass, grp, pa.v, pb.v, pc.v);
        continue;
      }
      if (flat && prepared) {
        // Drawn from the prepared vertices with the face's level put in them: every face of a
        // flat group puts its own there before it draws, and nothing else reads those levels.
        // A flat surface takes the first vertex's level as it stands, so the prepared
        // vertices' fixed-point levels (read by smooth surfaces only) are not made again.
        pa.v.level = pb.v.level = pc.v.level = level;
        g_soft_raster.prepared(&grp.draw, &pa, &pb, &pc);
        continue;
      }
      SoftVertex va = pa.v, vb = pb.v, vc = pc.v;
      if (flat) va.level = vb.level = vc.level = level;
      if (smooth_back) {
        va.level = back_level(pass, grp, a);
        vb.level = back_level(pass, grp, b);
        vc.level = back_level(pass, grp, c);
      }
      emit_triangle(pass, grp, va, vb, vc);
      continue;
    }
    ClipVertex tri[3] = {clip_vertex(pass, grp, a, level, flat), clip_vertex(pass, grp, b, level, flat),
                         clip_vertex(pass, grp, c, level, flat)};
    if (smooth_back)
      for (int k = 0; k < 3; k++) tri[k].level = back_level(pass, grp, f.v[k]);
    draw_clipped_triangle(pass, grp, tri, planes_of(oa | ob | oc));
  }
}

// The face loop of the side mode for whether back faces are culled and faces lit flat.
template <FaceSide Side>
void draw_faces_sided(Pass& pass, Group& grp, bool cull, bool flat) {
  if (cull)
    flat ? draw_faces_as<Side, true, true>(pass, grp) : draw_faces_as<Side, true, false>(pass, grp);
  else
    flat ? draw_faces_as<Side, false, true>(pass, grp) : draw_faces_as<Side, false, false>(pass, grp);
}

// The face loop for the group: the side of a face is needed to cull it and to light it
// from behind; without a model-space eye every face is a front face.
void draw_faces(Pass& pass, Group& grp, bool cull) {
  const bool sided = (cull || material_lit(grp.m)) && pass.can_cull;
  const FaceSide side = !sided ? SIDE_NONE : pass.parallel ? SIDE_PARALLEL : SIDE_EYE;
  const bool flat = faces_flat(grp.m);
  if (side == SIDE_NONE)
    draw_faces_sided<SIDE_NONE>(pass, grp, false, flat);  // nothing to cull without a side
  else if (side == SIDE_EYE)
    draw_faces_sided<SIDE_EYE>(pass, grp, cull, flat);
  else
    draw_faces_sided<SIDE_PARALLEL>(pass, grp, cull, flat);
}

void draw_line(Pass& pass, Group& grp, int32_t a, int32_t b, float flat_level) {
  const uint32_t oa = vertex_code(pass, grp, a), ob = vertex_code(pass, grp, b);
  if ((oa & ob) || ((oa | ob) & OUT_INVALID)) return;
  const bool flat = !grp.m->smooth;
  ClipVertex va = clip_vertex(pass, grp, a, flat_level, flat), vb = clip_vertex(pass, grp, b, flat_level, flat);
  const uint32_t planes = planes_of(oa | ob);
  float t0 = 0.0f, t1 = 1.0f;
  for (int32_t j = 0; j < PLANE_COUNT; j++) {
    const int32_t k = PLANE_ORDER[j];
    if (!(planes & (1u << k))) continue;
    const float da = plane_distance(va.c, k, pass), db = plane_distance(vb.c, k, pass);
    const bool ia = inside_plane(va.c, k, pass), ib = inside_plane(vb.c, k, pass);
    if (!ia && !ib) return;
    if (!ia) t0 = std::fmax(t0, da / (da - db));
    if (!ib) t1 = std::fmin(t1, da / (da - db));
    if (t0 > t1) return;
  }
  const ClipVertex ca = t0 > 0.0f ? lerp(va, vb, t0) : va;
  const ClipVertex cb = t1 < 1.0f ? lerp(va, vb, t1) : vb;
  if (!(ca.c[3] > MIN_W) || !(cb.c[3] > MIN_W)) return;
  const SoftVertex sa = project(ca.c, ca.level, ca.u, ca.v, pass);
  const SoftVertex sb = project(cb.c, cb.level, cb.u, cb.v, pass);
  emit_line(pass, grp, sa, sb);
}

void draw_edges(Pass& pass, Group& grp, bool cull) {
  const GeometryGroup* g = grp.g;
  SoftScratch* s = grp.s;
  const uint32_t mark = next_stamp(&s->edge_mark, s->edge_stamp, s->edges);
  const bool flat = !grp.m->smooth;
  for (uint32_t fi = 0; fi < g->face_count; fi++) {
    const GroupFace& f = g->faces[fi];
    if (f.v[0] >= g->vertex_count || f.v[1] >= g->vertex_count || f.v[2] >= g->vertex_count) continue;
    if (cull && !face_visible(pass, f, g->vertices[f.v[0]])) continue;
    const float level = flat ? face_level(pass, grp, f, false) : 0.0f;
    for (int k = 0; k < 3; k++) {
      const uint16_t e = f.edges[k];
      // Edge 0 is hidden; every other edge is drawn once, by the first face that has it.
      if (e == 0 || e >= g->edge_count || s->edge_stamp[e] == mark) continue;
      s->edge_stamp[e] = mark;
      draw_line(pass, grp, f.v[k], f.v[(k + 1) % 3], level);
    }
  }
}

void draw_points(Pass& pass, Group& grp) {
  const GeometryGroup* g = grp.g;
  for (int32_t i = 0; i < g->vertex_count; i++) {
    if (vertex_code(pass, grp, i)) continue;
    SoftVertex v = vertex_ready(pass, grp, i);
    if (!grp.m->smooth) v.level = light_level(pass, grp.m, g->vertices[i].position, g->vertices[i].normal);
    emit_point(pass, grp, v);
  }
}

const SoftMaterial* material_of(const SoftRenderer* r, DriverObject* group_state, DriverObject* state) {
  if (const SoftState* s = soft_prepared_of(group_state)) return &s->material;
  if (const SoftState* s = soft_prepared_of(state)) return &s->material;
  return &r->state.material;
}

void rect_merge(SoftRect* rect, const SoftTarget& t) {
  if (t.drawn_x0 > t.drawn_x1 || t.drawn_y0 > t.drawn_y1) return;
  if (float(t.drawn_x0) < rect->x0) rect->x0 = float(t.drawn_x0);
  if (float(t.drawn_y0) < rect->y0) rect->y0 = float(t.drawn_y0);
  if (float(t.drawn_x1) > rect->x1) rect->x1 = float(t.drawn_x1);
  if (float(t.drawn_y1) > rect->y1) rect->y1 = float(t.drawn_y1);
}

}  // namespace

int32_t soft_geometry_draw(SoftRenderer* r, const ModelGeometry* geometry, DriverObject* state, uint32_t primitive,
                           bool on_screen) {
  if (!r || !geometry) return R3D_ERR_NOT_FOUND;
  if (primitive != R3D_TAG_FACES && primitive != R3D_TAG_EDGES && primitive != R3D_TAG_POINT) return R3D_ERR_NOT_FOUND;
  Pass pass;
  // In a z-sort scene primitives are filed for the end of the scene, never drawn here.
  const bool filing = r->state.sort.mode == SOFT_SORT_MODE_DSORT && r->state.sort.buckets != 0;
  pass.filing = filing ? r : nullptr;
  if (!soft_target_of(r->state.output, &pass.target, !filing)) return R3D_ERR_NOT_FOUND;
  PixelBuffer* colour = r->state.output.colour;
  PixelBuffer* depth = r->state.output.depth;
  // Buffers whose pixels are not always addressable are locked around the drawing.
  const bool lock_colour = !filing && (colour->flags & R3D_PIX_DEVICE_OWNED) != 0;
  const bool lock_depth = pass.target.depth && (depth->flags & R3D_PIX_DEVICE_OWNED) != 0;
  if (lock_colour && !r3d_pix_direct_lock(colour, 1)) return R3D_ERR_NOT_FOUND;
  if (lock_depth && !r3d_pix_direct_lock(depth, 1)) {
    if (lock_colour) r3d_pix_direct_unlock(colour);
    return R3D_ERR_NOT_FOUND;
  }
  if (lock_colour || lock_depth) soft_target_of(r->state.output, &pass.target, true);  // the lock may move the pixels
  pass_init(&pass, r->state);

  int32_t result = R3D_OK;
  for (uint32_t gi = 0; gi < geometry->group_count && geometry->groups; gi++) {
    const GeometryGroup* g = &geometry->groups[gi];
    if (!g->vertices || (g->face_count && !g->faces) || g->vertex_count == 0) continue;
    if (!scratch_reserve(r, g->vertex_count, g->edge_count ? g->edge_count : 1)) {
      result = R3D_ERR_NO_MEMORY;
      break;
    }
    Group grp;
    grp.g = g;
    grp.m = material_of(r, g->state, state);
    soft_surface_make(r, grp.m, pass.target, r->state.matrices.view_to_screen, &grp.surface, &grp.texels);
    grp.filed = nullptr;
    grp.s = &r->scratch;
    grp.prepared = !filing && primitive == R3D_TAG_FACES && g_soft_raster.begin &&
                   g_soft_raster.begin(&grp.draw, &pass.target, &grp.surface);
    grp.stamp = next_group_stamp(&r->scratch);
    // Geometry wholly on screen needs no outcodes beyond the one that keeps w positive;
    // other geometry has each vertex's full outcode made when a face not culled first
    // asks for it (fewer than the vertices, so that no pass over them all to place the
    // geometry first would pay).
    grp.w_only = on_screen;
    grp.plain = lights_plain(pass, grp.m);
    const bool cull = grp.m->cull == R3D_TAG_CULL_BACK;
    if (primitive == R3D_TAG_FACES)
      draw_faces(pass, grp, cull);
    else if (primitive == R3D_TAG_EDGES)
      draw_edges(pass, grp, cull);
    else
      draw_points(pass, grp);
  }
  rect_merge(&r->state.rect, pass.target);
  const SoftTarget& t = pass.target;
  if (!filing) r3d_mempix_drawn(colour, t.drawn_x0, t.drawn_y0, t.drawn_x1, t.drawn_y1);
  if (t.depth) r3d_mempix_drawn(depth, t.drawn_x0, t.drawn_y0, t.drawn_x1, t.drawn_y1);
  if (lock_depth) r3d_pix_direct_unlock(depth);
  if (lock_colour) r3d_pix_direct_unlock(colour);
  return result;
}

uint32_t soft_bounds_code(const SoftRenderer* r, const Bounds* b) {
  Pass pass;
  r3d_m4_mul_m34(&pass.mp, &r->state.matrices.mv, &r->state.matrices.view_to_screen);
  pass.plane_bits = 0;
  for (int i = 0; i < SOFT_CLIP_PLANE_COUNT; i++) {
    if (r->state.clips[i].mode != R3D_TAG_CLIP_ON) continue;
    std::memcpy(pass.planes[i], r->state.clips[i].plane, sizeof pass.planes[i]);
    pass.plane_bits |= OUT_USER << i;
  }
  uint32_t all = ~0u, any = 0;
  for (int i = 0; i < 8; i++) {
    const float p[3] = {(i & 4) ? b->max[0] : b->min[0], (i & 2) ? b->max[1] : b->min[1],
                        (i & 1) ? b->max[2] : b->min[2]};
    float c[4];
    to_clip(c, p, &pass.mp);
    const uint32_t code = outcode(c, pass);
    all &= code;
    any |= code;
  }
  // The box is convex and so is the clip volume: all corners inside means the box is
  // inside; all corners beyond one plane means it is wholly outside.
  if (any == 0) return R3D_TAG_ON_SCREEN;
  if (all != 0) return R3D_TAG_OFF_SCREEN;
  return SOFT_BOUNDS_PARTIAL;
}
