// Vector operations.
#include "math/vec.h"

#include <cmath>
#include <utility>

// Computes lengths, products and axis rotations of small vectors, with no state kept between
// calls. Distance, normalising and vec3_scale_to_z all build on this exact length, while the
// approximate lengths need only absolute values and weights. Functions with a separate out vector
// finish the result in a local first, so out may be an input.
float vec3_length(const Vec3* v) {
  double x = v->x, y = v->y, z = v->z;
  return (float)std::sqrt(x * x + y * y + z * z);
}

double vec3d_length(const Vec3d* v) { return std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z); }

float vec3_distance(const Vec3* a, const Vec3* b) {
  Vec3 d{a->x - b->x, a->y - b->y, a->z - b->z};
  return vec3_length(&d);
}

float vec3_dot(const Vec3* a, const Vec3* b) { return a->x * b->x + a->y * b->y + a->z * b->z; }

void vec3_cross(const Vec3* a, const Vec3* b, Vec3* out) {
  Vec3 r{a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x};
  *out = r;
}

float vec3_normalize(Vec3* v) {
  float len = vec3_length(v);
  if (len != MATH_ZERO) {
    v->x /= len;
    v->y /= len;
    v->z /= len;
  }
  return len;
}

float vec3_scale_to_z(Vec3* v) {
  float len = vec3_length(v);
  if (len == MATH_ZERO) return 0.0f;
  const float k = MATH_SCALE_TO_Z_FACTOR;
  // Saved first because v is overwritten below. (0, 3, 4) has length 5, becomes (0.8, 0, 5) and
  // returns 0.6.
  float x = v->x, y = v->y, z = v->z;
  v->x = z * k / len;
  v->y = x * k / len;
  v->z = len;
  return y * k / len;
}

float vec2_approx_length(const float* v) {
  float a = std::fabs(v[0]), b = std::fabs(v[1]);
  if (a < b) math_swap32(&a, &b);
  // The weight is negative, so this adds: (3, 4) gives 4 + 0.34375 x 3 = 5.03125 against a true 5.
  return a - MATH_APPROX_A * b;
}

// The exchanges put the largest component in a; b and c keep whatever order they leave.
float vec3_approx_length(const Vec3* v) {
  float a = std::fabs(v->x), b = std::fabs(v->y), c = std::fabs(v->z);
  if (a < b) math_swap32(&a, &b);
  if (a < c) math_swap32(&a, &c);
  return a - (MATH_APPROX_A * b + MATH_APPROX_B * c);
}

double vec3d_approx_length(const Vec3d* v) {
  double a = std::fabs(v->x), b = std::fabs(v->y), c = std::fabs(v->z);
  // math_swap32 accepts only 4-byte types, hence std::swap for doubles.
  if (a < b) std::swap(a, b);
  if (a < c) std::swap(a, c);
  return a - ((double)MATH_APPROX_A * b + (double)MATH_APPROX_B * c);
}

// Cosine and sine of an angle in degrees, from the library functions.
static void vec_cos_sin(float degrees, float* c, float* s) {
  double r = degrees * MATH_DEG_TO_RAD;
  *c = (float)std::cos(r);
  *s = (float)std::sin(r);
}

Vec3* vec3_rotate_x_deg(Vec3* out, float degrees, const Vec3* v) {
  float c, s;
  vec_cos_sin(degrees, &c, &s);
  Vec3 r{v->x, c * v->y - s * v->z, s * v->y + c * v->z};
  *out = r;
  return out;
}

Vec3* vec3_rotate_y_deg(Vec3* out, float degrees, const Vec3* v) {
  float c, s;
  vec_cos_sin(degrees, &c, &s);
  Vec3 r{c * v->x + s * v->z, v->y, -s * v->x + c * v->z};
  *out = r;
  return out;
}

Vec3* vec3_rotate_z_deg(Vec3* out, float degrees, const Vec3* v) {
  float c, s;
  vec_cos_sin(degrees, &c, &s);
  // At 90 degrees (1, 0, 0) becomes (0, -1, 0), the same sense as mat4_set_rotation_z.
  Vec3 r{c * v->x + s * v->y, -s * v->x + c * v->y, v->z};
  *out = r;
  return out;
}
