// Projection of model-space points to pixels with clip outcodes, depth conversions and
// pick rays. The model-to-screen cache is refilled by the renderer side of the scene code
// whenever a new model starts to be drawn.
#include "r3d/scene/r3d_project.h"

#define R3D_SOURCE "r3d_project"

#include <bit>
#include <cmath>

#include "r3d/scene/r3d_module.h"

float g_r3d_screen_centre_x = 0.0f;
float g_r3d_screen_centre_y = 0.0f;
float g_r3d_screen_scale_x = 1.0f;
float g_r3d_screen_scale_y = -1.0f;
Mat4x4 g_r3d_proj_cache = {};
int32_t g_r3d_proj_cache_valid = 0;

// Pixel coordinates are those of the pixel grid's corners (no half-pixel shift), so a
// pick ray through pixel (x, y) projects back to exactly (x, y).
static constexpr float SCREEN_CENTRE_C = 0.0f;

static bool is_parallel(uint8_t type) { return type == R3D_CAMERA_PARALLEL_OFFSET || type == R3D_CAMERA_PARALLEL; }
static bool is_perspective(uint8_t type) {
  return type == R3D_CAMERA_PERSPECTIVE_OFFSET || type == R3D_CAMERA_PERSPECTIVE;
}

void r3d_proj_screen_mapping_set(const PixelBuffer* colour) {
  R3D_ASSERT(colour != nullptr && colour->width >= 2 && colour->height >= 2);
  if (!colour || colour->width < 2 || colour->height < 2) return;
  const int32_t hw = colour->width / 2, hh = colour->height / 2;
  g_r3d_screen_offset_x = static_cast<float>(colour->origin_x - hw) / static_cast<float>(hw);
  g_r3d_screen_offset_y = -static_cast<float>(colour->origin_y - hh) / static_cast<float>(hh);
  g_r3d_screen_centre_x = static_cast<float>(colour->base_x + hw) + SCREEN_CENTRE_C;
  g_r3d_screen_centre_y = static_cast<float>(hh) + SCREEN_CENTRE_C;
  g_r3d_screen_scale_x = static_cast<float>(hw);
  g_r3d_screen_scale_y = -static_cast<float>(hh);
}

void r3d_proj_cache_load(const Mat4x4* view_to_screen, const Mat3x4* model_to_view) {
  R3D_ASSERT(view_to_screen != nullptr && model_to_view != nullptr);
  if (!view_to_screen || !model_to_view) return;
  g_r3d_proj_cache = *view_to_screen;
  r3d_m4_pre_mul_m34(&g_r3d_proj_cache, model_to_view);
  g_r3d_proj_cache_valid = 1;
}

static const RendererMethods* renderer_methods() {
  R3D_ASSERT(g_r3d_renderer != nullptr);
  if (!g_r3d_renderer) return nullptr;
  return reinterpret_cast<const RendererMethods*>(g_r3d_renderer->methods);
}

int32_t r3d_proj_model_to_view(Mat3x4* out) {
  const RendererMethods* m = renderer_methods();
  if (!m || !out) return R3D_ERR_TAG_UNKNOWN;
  intptr_t v = 0;
  return m->part_query(g_r3d_renderer, R3D_TAG_PART_MATRICES, 0, &v, out, sizeof *out, R3D_TAG_MODEL_TO_VIEW);
}

Mat4x4* r3d_proj_model_to_screen(Mat4x4* out) {
  const RendererMethods* m = renderer_methods();
  if (!m || !out) return out;
  Mat4x4 view_to_screen;
  Mat3x4 model_to_view;
  intptr_t v = 0;
  // A renderer that cannot answer leaves identities rather than stack garbage.
  r3d_m4_identity(&view_to_screen);
  r3d_m34_identity(&model_to_view);
  m->part_query(g_r3d_renderer, R3D_TAG_PART_MATRICES, 0, &v, &view_to_screen, sizeof view_to_screen,
                R3D_TAG_VIEW_TO_SCREEN);
  m->part_query(g_r3d_renderer, R3D_TAG_PART_MATRICES, 0, &v, &model_to_view, sizeof model_to_view,
                R3D_TAG_MODEL_TO_VIEW);
  *out = view_to_screen;
  r3d_m4_pre_mul_m34(out, &model_to_view);
  return out;
}

static void cache_fill() {
  if (g_r3d_proj_cache_valid) return;
  r3d_proj_model_to_screen(&g_r3d_proj_cache);
  g_r3d_proj_cache_valid = 1;
}

uint32_t r3d_proj_outcode(float x, float y, float z, float w) {
  uint32_t out = R3D_OUTCODE_ALWAYS;
  out |= (x >= w) ? 0x02u : 0x02u << 16;
  out |= (x < -w) ? 0x01u : 0x01u << 16;
  out |= (y >= w) ? 0x04u : 0x04u << 16;
  out |= (y < -w) ? 0x08u : 0x08u << 16;
  out |= (z >= w) ? 0x10u : 0x10u << 16;
  out |= (z < -w) ? 0x20u : 0x20u << 16;
  return out;
}

static void transform(float out[4], const float p[3]) {
  cache_fill();
  const float* m = g_r3d_proj_cache.m;
  for (int c = 0; c < 4; c++) out[c] = p[0] * m[c] + p[1] * m[4 + c] + p[2] * m[8 + c] + m[12 + c];
}

// Pixel x, y of a transformed point. A w of 0 (the point in the camera's plane) has no
// projection; it maps to the screen centre instead of producing infinities.
static void to_pixels(float out[2], const float t[4]) {
  if (t[3] == 0.0f) {
    out[0] = g_r3d_screen_centre_x, out[1] = g_r3d_screen_centre_y;
    return;
  }
  out[0] = g_r3d_screen_scale_x / t[3] * t[0] + g_r3d_screen_centre_x;
  out[1] = g_r3d_screen_scale_y / t[3] * t[1] + g_r3d_screen_centre_y;
}

static uint32_t project_clipped(float out[3], const float t[4]) {
  const uint32_t code = r3d_proj_outcode(t[0], t[1], t[2], t[3]);
  // Inside implies |x| < w or so, hence w > 0: the divisions below are safe.
  if ((code & 0xFFFu) == 0 && t[3] > 0.0f) {
    to_pixels(out, t);
    out[2] = t[2] / t[3] * R3D_PROJ_DEPTH_SCALE;
  }
  return code;
}

int32_t r3d_proj_origin_to_screen_xy(float out[2]) {
  const float o[3] = {0.0f, 0.0f, 0.0f};
  return r3d_proj_point_to_screen_xy(out, o);
}

uint32_t r3d_proj_origin_to_screen(float out[3]) {
  const float o[3] = {0.0f, 0.0f, 0.0f};
  return r3d_proj_point_to_screen(out, o);
}

int32_t r3d_proj_point_to_screen_xy(float out[2], const float point[3]) {
  float t[4];
  transform(t, point);
  to_pixels(out, t);
  return t[2] > 0.0f ? 1 : 0;
}

uint32_t r3d_proj_point_to_screen(float out[3], const float point[3]) {
  float t[4];
  transform(t, point);
  return project_clipped(out, t);
}

void r3d_proj_points_to_screen_xy(float* out, const float* points, int32_t count) {
  for (int32_t i = 0; i < count; i++) {
    float t[4];
    transform(t, points + 3 * i);
    to_pixels(out + 2 * i, t);
  }
}

int32_t r3d_proj_points_to_screen(float* out, uint32_t* outcodes, const float* points, int32_t count) {
  for (int32_t i = 0; i < count; i++) {
    float t[4];
    transform(t, points + 3 * i);
    outcodes[i] = project_clipped(out + 3 * i, t);
  }
  return 0;
}

// Depth-buffer values hold the screen depth in 16.16 fixed point, offset by 2^31.
static constexpr float DEPTH_TO_Z = 1.0f / 65536.0f;
static constexpr float Z_TO_DEPTH = 65536.0f;

float r3d_depth_to_screen_z(uint32_t value) {
  return static_cast<float>(static_cast<int32_t>(value ^ 0x80000000u)) * DEPTH_TO_Z;
}

uint32_t r3d_screen_z_to_depth(float depth) {
  if (std::isnan(depth)) return 0x80000000u;  // no depth: the middle, not an undefined conversion
  if (depth <= R3D_PROJ_SCREEN_Z_MIN) return 0;
  if (depth >= R3D_PROJ_SCREEN_Z_MAX) return 0xFFFFFFFFu;
  // |depth| < 32768, so depth x 65536 fits a 32-bit integer (the product is exact in
  // float up to 2^31 - 128, the largest float below 32768 times 65536).
  return static_cast<uint32_t>(static_cast<int32_t>(depth * Z_TO_DEPTH)) ^ 0x80000000u;
}

static const Camera* camera_of(const SceneNode* camera) {
  R3D_ASSERT(camera != nullptr && camera->type_data != nullptr);
  if (!camera) return nullptr;
  return static_cast<const Camera*>(camera->type_data);
}

// Near and far screen depths of the parallel distance conversion.
static constexpr float PARALLEL_NEAR_Z = R3D_PROJ_SCREEN_Z_MIN;
static constexpr float PARALLEL_FAR_Z = R3D_PROJ_SCREEN_Z_MAX;

float r3d_camera_distance_to_z(float t, const SceneNode* camera) {
  const Camera* c = camera_of(camera);
  if (!c) return PARALLEL_NEAR_Z;
  const float h = c->hither, y = c->yon;
  if (!(t > h)) return PARALLEL_NEAR_Z;
  if (t >= y) return PARALLEL_FAR_Z;
  // t lies strictly between hither and yon here, so y - h > 0.
  return ((t * R3D_PROJ_E - y - h) / (y - h)) * R3D_PROJ_F * R3D_PROJ_E;
}

float r3d_camera_z_to_distance(float d, const SceneNode* camera) {
  const Camera* c = camera_of(camera);
  if (!c) return 0.0f;
  const float h = c->hither, y = c->yon;
  if (d <= R3D_PROJ_SCREEN_Z_MIN) return h;
  if (d >= R3D_PROJ_SCREEN_Z_MAX) return y;
  return ((y + h) + (y - h) * d * R3D_PROJ_A * R3D_PROJ_B) * R3D_PROJ_A;
}

// The camera-space z given for cameras without a depth mapping.
static constexpr float OTHER_CAMERA_Z = 0.0f;

float r3d_camera_depth_to_z(const SceneNode* camera, float d) {
  const Camera* c = camera_of(camera);
  if (!c) return OTHER_CAMERA_Z;
  const float h = c->hither, y = c->yon;
  if (d <= R3D_PROJ_SCREEN_Z_MIN) return -h;
  if (d >= R3D_PROJ_SCREEN_Z_MAX) return -y;
  if (is_parallel(c->type)) return (h - y) * R3D_PROJ_A * d * R3D_PROJ_A * R3D_PROJ_B - (y + h) * R3D_PROJ_A;
  if (is_perspective(c->type)) {
    const float den = (y - h) * R3D_PROJ_A * d * R3D_PROJ_B - (y + h);
    // A degenerate camera (hither = yon = 0) would divide by zero: give the far plane.
    if (den == 0.0f) return -y;
    return R3D_PROJ_E * h * y / den;
  }
  return OTHER_CAMERA_Z;
}

int32_t r3d_pick_ray_from_screen(float out[3], const SceneNode* camera, const PixelBuffer* buffer, int32_t x, int32_t y,
                                 float d) {
  R3D_ASSERT(out != nullptr && buffer != nullptr);
  const Camera* c = camera_of(camera);
  if (!c || !buffer || !out || buffer->width == 0 || buffer->height == 0) return 0;
  const float cz = r3d_camera_depth_to_z(camera, d);
  const float w = buffer->width, hgt = buffer->height;
  const float gx = (w - 2.0f * static_cast<float>(x + buffer->origin_x)) / w;
  const float gy = (2.0f * static_cast<float>(y + buffer->origin_y) - hgt) / hgt;
  if (is_parallel(c->type)) {
    out[0] = -gx * c->width * c->aspect * R3D_PROJ_A;
    out[1] = -gy * c->height * R3D_PROJ_A;
    out[2] = cz;
    return 1;
  }
  if (is_perspective(c->type)) {
    const float theta = static_cast<float>(c->fov >> 1) * (2.0f * 3.14159265358979f / 65536.0f);
    const float s = std::sin(theta), co = std::cos(theta);
    // A field of view of 0 or of a half turn has no finite ray: write nothing.
    if (s == 0.0f || co == 0.0f) return 0;
    const float cot = co / s;
    out[0] = c->aspect * gx * cz / cot;
    out[1] = gy * cz / cot;
    out[2] = cz;
    return 1;
  }
  return 0;
}
