// 4 x 4 matrices, column-major: element (r, c) is m[4c + r].
#include "math/mat4.h"

#include <cmath>

// Element (r, c) of the product a x b, written out.
#define MAT4_MUL(a, b, r, c)                                                                   \
  ((a)[r] * (b)[4 * (c)] + (a)[4 + (r)] * (b)[4 * (c) + 1] + (a)[8 + (r)] * (b)[4 * (c) + 2] + \
   (a)[12 + (r)] * (b)[4 * (c) + 3])
// Element (r, c) of the product of the two rotation parts.
#define MAT3_MUL(a, b, r, c) ((a)[r] * (b)[4 * (c)] + (a)[4 + (r)] * (b)[4 * (c) + 1] + (a)[8 + (r)] * (b)[4 * (c) + 2])

// out = a x b; out may be a or b.
static void mat4_mul(Mat4* out, const Mat4* a, const Mat4* b) {
  // The product is built in a local and stored at the end, because out may be one of the operands
  // still being read.
  const float* x = a->m;
  const float* y = b->m;
  Mat4 r{{
      MAT4_MUL(x, y, 0, 0),
      MAT4_MUL(x, y, 1, 0),
      MAT4_MUL(x, y, 2, 0),
      MAT4_MUL(x, y, 3, 0),
      MAT4_MUL(x, y, 0, 1),
      MAT4_MUL(x, y, 1, 1),
      MAT4_MUL(x, y, 2, 1),
      MAT4_MUL(x, y, 3, 1),
      MAT4_MUL(x, y, 0, 2),
      MAT4_MUL(x, y, 1, 2),
      MAT4_MUL(x, y, 2, 2),
      MAT4_MUL(x, y, 3, 2),
      MAT4_MUL(x, y, 0, 3),
      MAT4_MUL(x, y, 1, 3),
      MAT4_MUL(x, y, 2, 3),
      MAT4_MUL(x, y, 3, 3),
  }};
  *out = r;
}

void mat4_identity(Mat4* m) { *m = Mat4{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}; }

void mat4_reset_rotation(Mat4* m) {
  float* e = m->m;
  e[0] = 1, e[1] = 0, e[2] = 0;
  e[4] = 0, e[5] = 1, e[6] = 0;
  e[8] = 0, e[9] = 0, e[10] = 1;
}

void mat4_copy(Mat4* dst, const Mat4* src) { *dst = *src; }

// The result undoes m only if m's translation is zero or lies along the rotation axis; a true
// inverse would also rotate the negated translation.
void mat4_transpose_negate(Mat4* out, const Mat4* m) {
  const float* e = m->m;
  Mat4 r{{
      e[0],
      e[4],
      e[8],
      e[3],  //
      e[1],
      e[5],
      e[9],
      e[7],  //
      e[2],
      e[6],
      e[10],
      e[11],  //
      -e[12],
      -e[13],
      -e[14],
      e[15],
  }};
  *out = r;
}

void mat4_premultiply(Mat4* m, const Mat4* b) { mat4_mul(m, b, m); }

void mat4_postmultiply(Mat4* m, const Mat4* b) { mat4_mul(m, m, b); }

// Neither translation is read. The nine results wait in r because x and e point at the same
// elements.
void mat4_postmultiply_rotation(Mat4* m, const Mat4* b) {
  const float* x = m->m;
  const float* y = b->m;
  float r[9] = {
      MAT3_MUL(x, y, 0, 0), MAT3_MUL(x, y, 1, 0), MAT3_MUL(x, y, 2, 0), MAT3_MUL(x, y, 0, 1), MAT3_MUL(x, y, 1, 1),
      MAT3_MUL(x, y, 2, 1), MAT3_MUL(x, y, 0, 2), MAT3_MUL(x, y, 1, 2), MAT3_MUL(x, y, 2, 2),
  };
  float* e = m->m;
  e[0] = r[0], e[1] = r[1], e[2] = r[2];
  e[4] = r[3], e[5] = r[4], e[6] = r[5];
  e[8] = r[6], e[9] = r[7], e[10] = r[8];
}

// Cosine and sine for the matrix rotations: degrees / divisor x factor radians.
static void mat4_cos_sin(float degrees, float* c, float* s) {
  // The double constants make the whole sum run in double; only the finished cosine and sine are
  // rounded to float.
  double r = degrees / MAT4_DEG_DIVISOR * MAT4_DEG_FACTOR;
  *c = (float)std::cos(r);
  *s = (float)std::sin(r);
}

void mat4_set_rotation_x(float degrees, Mat4* out) {
  float c, s;
  mat4_cos_sin(degrees, &c, &s);
  float* e = out->m;
  // Each line writes one column. At 90 degrees the second is (0, 0, 1), so the y axis turns to +z.
  e[0] = 1, e[1] = 0, e[2] = 0;
  e[4] = 0, e[5] = c, e[6] = s;
  e[8] = 0, e[9] = -s, e[10] = c;
}

void mat4_set_rotation_y(float degrees, Mat4* out) {
  float c, s;
  mat4_cos_sin(degrees, &c, &s);
  float* e = out->m;
  // At 90 degrees the first column is (0, 0, -1), so the x axis turns to -z.
  e[0] = c, e[1] = 0, e[2] = -s;
  e[4] = 0, e[5] = 1, e[6] = 0;
  e[8] = s, e[9] = 0, e[10] = c;
}

void mat4_set_rotation_z(float degrees, Mat4* out) {
  float c, s;
  mat4_cos_sin(degrees, &c, &s);
  float* e = out->m;
  // At 90 degrees the first column is (0, -1, 0), so the x axis turns to -y, against the
  // right-hand rule.
  e[0] = c, e[1] = -s, e[2] = 0;
  e[4] = s, e[5] = c, e[6] = 0;
  e[8] = 0, e[9] = 0, e[10] = 1;
}

void mat4_rotate_x(float degrees, Mat4* m) {
  Mat4 r;
  // The setter writes only nine elements, while the multiplication reads all sixteen, so the rest
  // must be filled first. The identity's last column is also what keeps m's translation unchanged.
  mat4_identity(&r);
  mat4_set_rotation_x(degrees, &r);
  mat4_postmultiply(m, &r);
}

void mat4_rotate_y(float degrees, Mat4* m) {
  Mat4 r;
  mat4_identity(&r);
  mat4_set_rotation_y(degrees, &r);
  mat4_postmultiply(m, &r);
}

void mat4_rotate_z(float degrees, Mat4* m) {
  Mat4 r;
  mat4_identity(&r);
  mat4_set_rotation_z(degrees, &r);
  mat4_postmultiply(m, &r);
}

void mat4_make_scale(float s, Mat4* out) {
  mat4_identity(out);
  float k = s / MAT4_SCALE_DIVISOR;
  out->m[0] = k, out->m[5] = k, out->m[10] = k;
}

// S x m with S diagonal (1 in element 15) scales row r of m by S's element (r, r).
static void mat4_scale_row(Mat4* m, int row, float k) {
  float* e = m->m;
  // Steps of 4 walk along a row: row 1 is elements 1, 5, 9 and 13, the last being the y
  // translation.
  e[row] *= k, e[4 + row] *= k, e[8 + row] *= k, e[12 + row] *= k;
}

// Row 3 is left out, so the divisor in element 15 stays. With s = 2 a translation of (3, 0, 0)
// becomes (6, 0, 0).
void mat4_scale(float s, Mat4* m) {
  float k = s / MAT4_SCALE_DIVISOR;
  mat4_scale_row(m, 0, k);
  mat4_scale_row(m, 1, k);
  mat4_scale_row(m, 2, k);
}

void mat4_scale_x(float s, Mat4* m) { mat4_scale_row(m, 0, s / MAT4_SCALE_DIVISOR); }
void mat4_scale_y(float s, Mat4* m) { mat4_scale_row(m, 1, s / MAT4_SCALE_DIVISOR); }
void mat4_scale_z(float s, Mat4* m) { mat4_scale_row(m, 2, s / MAT4_SCALE_DIVISOR); }

void mat4_translate(float x, float y, float z, Mat4* m) {
  m->m[12] += x;
  m->m[13] += y;
  m->m[14] += z;
}

bool mat4_frustum(float left, float right, float bottom, float top, float near, float far, Mat4* out) {
  float w = right - left, h = top - bottom, d = far - near;
  if (w == 0.0f || h == 0.0f || d == 0.0f) return false;
  // Starts from zeros, so element 15 stays 0 along with the others not set below.
  Mat4 r{};
  r.m[0] = 2 * near / w;
  r.m[8] = (right + left) / w;
  r.m[5] = 2 * near / h;
  r.m[9] = (top + bottom) / h;
  // Elements 10 and 14 map the near plane to -1 and the far plane to 1 once divided by -z. With
  // near 1 and far 3 they are -2 and -3: z = -1 gives -1 / 1 = -1, and z = -3 gives 3 / 3 = 1.
  r.m[10] = -(far + near) / d;
  r.m[14] = -2 * far * near / d;
  r.m[11] = -1;
  *out = r;
  return true;
}

void mat4_transform_point(const Mat4* m, const Vec3* p, Vec3* out) {
  const float* e = m->m;
  Vec3 r{e[0] * p->x + e[4] * p->y + e[8] * p->z + e[12], e[1] * p->x + e[5] * p->y + e[9] * p->z + e[13],
         e[2] * p->x + e[6] * p->y + e[10] * p->z + e[14]};
  // The divisor is element 15 alone; elements 3, 7 and 11 are not read, so a frustum matrix gets
  // no perspective division here.
  if (e[15] != 0.0f) r.x /= e[15], r.y /= e[15], r.z /= e[15];
  *out = r;
}

Vec3* mat4_rotate_dir(Vec3* dst, const Vec3* src, const Mat4* m) {
  const float* e = m->m;
  Vec3 r{e[0] * src->x + e[4] * src->y + e[8] * src->z, e[1] * src->x + e[5] * src->y + e[9] * src->z,
         e[2] * src->x + e[6] * src->y + e[10] * src->z};
  *dst = r;
  return dst;
}

void mat4_rotate_dir_into(const Mat4* m, const Vec3* v, Vec3* out) { mat4_rotate_dir(out, v, m); }

// Takes the dot product of src with each column. This undoes mat4_rotate_dir only while the
// columns are perpendicular unit vectors; with a uniform scale of 2 the round trip returns 4 times
// the vector.
Vec3* mat4_unrotate_dir(Vec3* dst, const Vec3* src, const Mat4* m) {
  const float* e = m->m;
  Vec3 r{e[0] * src->x + e[1] * src->y + e[2] * src->z, e[4] * src->x + e[5] * src->y + e[6] * src->z,
         e[8] * src->x + e[9] * src->y + e[10] * src->z};
  *dst = r;
  return dst;
}

void mat4_look_along(const Vec3* direction, const Vec3* up, Mat4* out) {
  // Up is negated so that the two cross products below give a right-handed set: direction (0, 0,
  // 1) with the default up yields x = (1, 0, 0) and y = (0, 1, 0), the identity.
  Vec3 t = up ? Vec3{-up->x, -up->y, -up->z} : Vec3{0.0f, -1.0f, 0.0f};
  Vec3 d = *direction;
  vec3_normalize(&d);
  Vec3 x, y;
  vec3_cross(&d, &t, &x);
  // The cross product is as long as the sine of the angle between d and t, so x needs normalising;
  // y, made from two perpendicular unit vectors, does not. A direction parallel to up has no such
  // x axis, so callers must avoid it.
  vec3_normalize(&x);
  vec3_cross(&d, &x, &y);
  float* e = out->m;
  e[0] = x.x, e[1] = x.y, e[2] = x.z, e[3] = 0;
  e[4] = y.x, e[5] = y.y, e[6] = y.z, e[7] = 0;
  e[8] = d.x, e[9] = d.y, e[10] = d.z, e[11] = 0;
  e[15] = 1;
}

float mat3_rotation_cosine(const Mat4* a, const Mat4* b) {
  const float* x = a->m;
  const float* y = b->m;
  float sum = x[0] * y[0] + x[1] * y[1] + x[2] * y[2] + x[4] * y[4] + x[5] * y[5] + x[6] * y[6] + x[8] * y[8] +
              x[9] * y[9] + x[10] * y[10];
  // For pure rotations the sum is 1 + 2 cos(angle): equal orientations give 3 and so 1, a half
  // turn gives -1 and so -1. Rounding can pass these limits slightly, so clamp before taking an
  // arc cosine.
  return (sum - MAT3_COSINE_BIAS) / MAT3_COSINE_DIVISOR;
}

void mat4_extract_mat3_rows(const Mat4* m, float* out) {
  if (!out) return;
  const float* e = m->m;
  // Writes straight from m without a local, so out must not overlap m: out[1] would overwrite e[1]
  // before it is read.
  out[0] = e[0], out[1] = e[4], out[2] = e[8];
  out[3] = e[1], out[4] = e[5], out[5] = e[9];
  out[6] = e[2], out[7] = e[6], out[8] = e[10];
}
