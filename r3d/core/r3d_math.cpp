// Matrices, vectors, planes and transforms of the 3D library (row-vector convention).
// Every operation builds its result in a local and writes it out last, so inputs and
// outputs may be the same object and nothing here keeps state between calls.
#include "r3d/core/r3d_math.h"

#include <cmath>

// ---- Vector helpers ----

static float dot3(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Computed in locals first, since out may be a or b.
static void cross3(float out[3], const float a[3], const float b[3]) {
  float x = a[1] * b[2] - a[2] * b[1];
  float y = a[2] * b[0] - a[0] * b[2];
  float z = a[0] * b[1] - a[1] * b[0];
  out[0] = x, out[1] = y, out[2] = z;
}

// out = v / |v|, or (1, 0, 0) when v is shorter than the length limit.
static void normalise_or_x(float out[3], const float v[3]) {
  float len = std::sqrt(dot3(v, v));
  // The negated comparison also sends a NaN length to the fallback.
  if (!(len >= R3D_LENGTH_LIMIT)) {
    out[0] = 1.0f, out[1] = 0.0f, out[2] = 0.0f;
    return;
  }
  out[0] = v[0] / len, out[1] = v[1] / len, out[2] = v[2] / len;
}

static void copy3(float out[3], const float in[3]) { out[0] = in[0], out[1] = in[1], out[2] = in[2]; }

// ---- Mat3x4 ----

void r3d_m34_copy(Mat3x4* out, const Mat3x4* in) { *out = *in; }

// With row vectors the product applies a first, then b. The absent fourth column counts as 0, 0,
// 0, 1, so b's translation is added in row 3 alone. Translating by 1 in x and then scaling by 2
// gives a translation of 2.
void r3d_m34_mul(Mat3x4* out, const Mat3x4* a, const Mat3x4* b) {
  Mat3x4 r;
  for (int row = 0; row < 4; row++)
    for (int col = 0; col < 3; col++)
      r.m[row][col] = a->m[row][0] * b->m[0][col] + a->m[row][1] * b->m[1][col] + a->m[row][2] * b->m[2][col] +
                      (row == 3 ? b->m[3][col] : 0.0f);
  *out = r;
}

void r3d_m34_identity(Mat3x4* m) { *m = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}}; }

// Row 1 is the image of +Y, (0, c, s): a quarter turn takes +Y to +Z.
void r3d_m34_rotate_x(Mat3x4* m, uint16_t angle) {
  float s, c;
  r3d_angle_sincos(angle, &s, &c);
  *m = {{{1, 0, 0}, {0, c, s}, {0, -s, c}, {0, 0, 0}}};
}

// Row 2 is the image of +Z, (s, 0, c): a quarter turn takes +Z to +X.
void r3d_m34_rotate_y(Mat3x4* m, uint16_t angle) {
  float s, c;
  r3d_angle_sincos(angle, &s, &c);
  *m = {{{c, 0, -s}, {0, 1, 0}, {s, 0, c}, {0, 0, 0}}};
}

// Row 0 is the image of +X, (c, s, 0): a quarter turn takes +X to +Y.
void r3d_m34_rotate_z(Mat3x4* m, uint16_t angle) {
  float s, c;
  r3d_angle_sincos(angle, &s, &c);
  *m = {{{c, s, 0}, {-s, c, 0}, {0, 0, 1}, {0, 0, 0}}};
}

// The rotation with cosine c and sine s about the axis vector as given.
static void rotation_about(Mat3x4* m, float c, float s, const float axis[3]) {
  float x = axis[0], y = axis[1], z = axis[2];
  // The axis-angle formula; with axis (0, 0, 1) it gives the same rows as r3d_m34_rotate_z.
  float k = 1.0f - c;
  *m = {{{c + k * x * x, k * x * y + s * z, k * x * z - s * y},
         {k * x * y - s * z, c + k * y * y, k * y * z + s * x},
         {k * x * z + s * y, k * y * z - s * x, c + k * z * z},
         {0, 0, 0}}};
}

// The axis must have length 1, because it is not normalised here; any other length gives a matrix
// that is not a pure rotation.
void r3d_m34_rotate(Mat3x4* m, uint16_t angle, const float axis[3]) {
  float s, c;
  r3d_angle_sincos(angle, &s, &c);
  rotation_about(m, c, s, axis);
}

void r3d_m34_translate(Mat3x4* m, float x, float y, float z) { *m = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {x, y, z}}}; }

void r3d_m34_scale(Mat3x4* m, float x, float y, float z) { *m = {{{x, 0, 0}, {0, y, 0}, {0, 0, z}, {0, 0, 0}}}; }

// Adds a times x to y and b times x to z: with a = 3 and b = 0 the point (2, 0, 0) goes to (2, 6,
// 0). The other two shears do the same from y and from z.
void r3d_m34_shear_x(Mat3x4* m, float a, float b) { *m = {{{1, a, b}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}}; }

void r3d_m34_shear_y(Mat3x4* m, float a, float b) { *m = {{{1, 0, 0}, {a, 1, b}, {0, 0, 1}, {0, 0, 0}}}; }

void r3d_m34_shear_z(Mat3x4* m, float a, float b) { *m = {{{1, 0, 0}, {0, 1, 0}, {a, b, 1}, {0, 0, 0}}}; }

// Sorts one product of a determinant into the positive or the negative sum.
static void det_term(double term, double* pos, double* neg) {
  // A NaN fails this test and lands in the negative sum, which makes the determinant NaN and thus
  // unusable.
  if (term >= 0.0)
    *pos += term;
  else
    *neg += term;
}

// Whether a determinant built from the sums is far enough from 0, absolutely and
// relative to the size of its products. A NaN determinant is not.
static bool det_usable(double pos, double neg) {
  double det = pos + neg;
  // neg is at most 0, so this is the sum of the products' magnitudes. Sums of 6 and -4 give a
  // determinant of 2 against a size of 10; heavy cancellation makes that ratio small.
  double size = pos - neg;
  return std::fabs(det) > R3D_DET_LIMIT && std::fabs(det) >= R3D_DET_RELATIVE_LIMIT * size;
}

// Returns the determinant of the 3x3 part. On failure it returns R3D_INVERSE_FAILED and leaves out
// unwritten, unlike r3d_m4_inverse, so a caller must test the result before using out.
float r3d_m34_inverse(Mat3x4* out, const Mat3x4* in) {
  double a[3][3];
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) a[r][c] = in->m[r][c];
  double pos = 0.0, neg = 0.0;
  // The six signed products of the 3x3 determinant go in one by one, so that det_usable can weigh
  // their sum against their sizes.
  det_term(a[0][0] * a[1][1] * a[2][2], &pos, &neg);
  det_term(a[0][1] * a[1][2] * a[2][0], &pos, &neg);
  det_term(a[0][2] * a[1][0] * a[2][1], &pos, &neg);
  det_term(-a[0][2] * a[1][1] * a[2][0], &pos, &neg);
  det_term(-a[0][1] * a[1][0] * a[2][2], &pos, &neg);
  det_term(-a[0][0] * a[1][2] * a[2][1], &pos, &neg);
  if (!det_usable(pos, neg)) return R3D_INVERSE_FAILED;
  double det = pos + neg;
  // The transposed cofactors over the determinant, kept in double until the final store.
  double b[3][3] = {
      {(a[1][1] * a[2][2] - a[1][2] * a[2][1]) / det, -(a[0][1] * a[2][2] - a[0][2] * a[2][1]) / det,
       (a[0][1] * a[1][2] - a[0][2] * a[1][1]) / det},
      {-(a[1][0] * a[2][2] - a[1][2] * a[2][0]) / det, (a[0][0] * a[2][2] - a[0][2] * a[2][0]) / det,
       -(a[0][0] * a[1][2] - a[0][2] * a[1][0]) / det},
      {(a[1][0] * a[2][1] - a[1][1] * a[2][0]) / det, -(a[0][0] * a[2][1] - a[0][1] * a[2][0]) / det,
       (a[0][0] * a[1][1] - a[0][1] * a[1][0]) / det},
  };
  Mat3x4 r;
  for (int row = 0; row < 3; row++)
    for (int col = 0; col < 3; col++) r.m[row][col] = (float)b[row][col];
  // The new translation is the old one, negated and taken through the inverted 3x3 part. Scale 2
  // with translation 6 inverts to scale 0.5 with translation -3.
  for (int col = 0; col < 3; col++)
    r.m[3][col] = (float)-(in->m[3][0] * b[0][col] + in->m[3][1] * b[1][col] + in->m[3][2] * b[2][col]);
  *out = r;
  return (float)det;
}

// Transposes in place of dividing by a determinant, which is an inverse only when the three rows
// are orthonormal. Nothing checks this; use r3d_m34_inverse for a matrix with scale or shear.
void r3d_m34_lp_inverse(Mat3x4* out, const Mat3x4* in) {
  Mat3x4 r;
  for (int row = 0; row < 3; row++)
    for (int col = 0; col < 3; col++) r.m[row][col] = in->m[col][row];
  // Column col of the transpose is row col of the input, hence the dot product with that row.
  for (int col = 0; col < 3; col++) r.m[3][col] = -dot3(in->m[3], in->m[col]);
  *out = r;
}

// Keeps the direction of row 2, takes row 0 as row 1 x row 2, and rebuilds row 1 from those two.
// Row 1 is therefore the one that bends when the input is skewed. The input's row 0 is not read,
// so a mirrored input loses its mirroring.
void r3d_m34_lp_normalise(Mat3x4* out, const Mat3x4* in) {
  Mat3x4 r;
  normalise_or_x(r.m[2], in->m[2]);
  float x[3];
  cross3(x, in->m[1], r.m[2]);
  normalise_or_x(r.m[0], x);
  cross3(r.m[1], r.m[2], r.m[0]);
  copy3(r.m[3], in->m[3]);
  *out = r;
}

// Turns a drag into a rotation that leans +Z towards (dx, dy), by the angle whose tangent is the
// drag length over the radius. A drag of (3, 4) with radius 12 gives f = 5, h = 13, cosine 12/13,
// sine 5/13 and axis (-0.8, 0.6, 0).
void r3d_m34_roll(Mat3x4* m, int32_t dx, int32_t dy, int32_t radius) {
  // In doubles: the squares of 32-bit drags overflow 32-bit integers.
  double fx = dx, fy = dy, rad = radius;
  double f = std::sqrt(fx * fx + fy * fy);
  // No drag has no direction to build an axis from, and the divisions by f would fail.
  if (f == 0.0) {
    r3d_m34_identity(m);
    return;
  }
  double h = std::sqrt(f * f + rad * rad);
  float axis[3] = {(float)(-fy / f), (float)(fx / f), 0.0f};
  rotation_about(m, (float)(rad / h), (float)(f / h), axis);
}

// Maps the cube from -1 to 1 onto the box, whose two corners are box[0..2] and box[3..5]. A side
// from 2 to 6 gives half 2 and centre 4, so -1 goes to 2 and 1 goes to 6.
void r3d_m34_from_box(Mat3x4* m, const float box[6]) {
  float half[3], centre[3];
  for (int i = 0; i < 3; i++) {
    // A flat side gets scale 1, because a scale of 0 would leave the matrix without an inverse.
    half[i] = box[i] == box[i + 3] ? 1.0f : (box[i + 3] - box[i]) * 0.5f;
    centre[i] = (box[i] + box[i + 3]) * 0.5f;
  }
  *m = {{{half[0], 0, 0}, {0, half[1], 0}, {0, 0, half[2]}, {centre[0], centre[1], centre[2]}}};
}

// Drops the fourth column, so a projection does not survive the conversion.
void r3d_m34_from_m4(Mat3x4* out, const Mat4x4* in) {
  Mat3x4 r;
  for (int row = 0; row < 4; row++)
    for (int col = 0; col < 3; col++) r.m[row][col] = in->m[row * 4 + col];
  *out = r;
}

// A point picks up the translation in row 3; r3d_m34_apply_vector leaves it out, as directions
// need.
void r3d_m34_apply_point(float out[3], const float p[3], const Mat3x4* m) {
  float r[3];
  for (int c = 0; c < 3; c++) r[c] = p[0] * m->m[0][c] + p[1] * m->m[1][c] + p[2] * m->m[2][c] + m->m[3][c];
  copy3(out, r);
}

void r3d_m34_apply_vector(float out[3], const float v[3], const Mat3x4* m) {
  float r[3];
  for (int c = 0; c < 3; c++) r[c] = v[0] * m->m[0][c] + v[1] * m->m[1][c] + v[2] * m->m[2][c];
  copy3(out, r);
}

// Multiplies by the transposed 3x3 part. For an orthonormal matrix this undoes
// r3d_m34_apply_vector.
void r3d_m34_apply_vector_t(float out[3], const float v[3], const Mat3x4* m) {
  float r[3] = {dot3(m->m[0], v), dot3(m->m[1], v), dot3(m->m[2], v)};
  copy3(out, r);
}

void r3d_m34_apply_vector_t2(float out[3], const float v[3], const Mat3x4* m) { r3d_m34_apply_vector_t(out, v, m); }

void r3d_m34_apply_vector_t3(float out[3], const float v[3], const Mat3x4* m) { r3d_m34_apply_vector_t(out, v, m); }

// v[3] weighs the translation: 1 treats the input as a point, 0 as a direction.
void r3d_m34_apply_vec4(float out[3], const float v[4], const Mat3x4* m) {
  float r[3];
  for (int c = 0; c < 3; c++) r[c] = v[0] * m->m[0][c] + v[1] * m->m[1][c] + v[2] * m->m[2][c] + v[3] * m->m[3][c];
  copy3(out, r);
}

// Multiplies the four numbers as a column, so in evaluated at p * m equals out evaluated at p. It
// thus carries a plane backwards through m: with a translation of 5 in x, (1, 0, 0, -7) becomes
// (1, 0, 0, -2), matching x = 2 moving to x = 7.
void r3d_m34_apply_plane(float out[4], const float in[4], const Mat3x4* m) {
  float r[4] = {dot3(m->m[0], in), dot3(m->m[1], in), dot3(m->m[2], in), dot3(m->m[3], in) + in[3]};
  for (int i = 0; i < 4; i++) out[i] = r[i];
}

// The left operand acts first, so n takes effect before what m already does; r3d_m34_post_mul
// makes it take effect afterwards.
void r3d_m34_pre_mul(Mat3x4* m, const Mat3x4* n) { r3d_m34_mul(m, n, m); }

void r3d_m34_post_mul(Mat3x4* m, const Mat3x4* n) { r3d_m34_mul(m, m, n); }

// The pre and post forms build their operand, then multiply on their side.
void r3d_m34_pre_rotate_x(Mat3x4* m, uint16_t angle) {
  Mat3x4 op;
  r3d_m34_rotate_x(&op, angle);
  r3d_m34_mul(m, &op, m);
}

// A post rotation turns m's translation as well, while a pre rotation leaves row 3 as it is.
void r3d_m34_post_rotate_x(Mat3x4* m, uint16_t angle) {
  Mat3x4 op;
  r3d_m34_rotate_x(&op, angle);
  r3d_m34_mul(m, m, &op);
}

void r3d_m34_pre_rotate_y(Mat3x4* m, uint16_t angle) {
  Mat3x4 op;
  r3d_m34_rotate_y(&op, angle);
  r3d_m34_mul(m, &op, m);
}

void r3d_m34_post_rotate_y(Mat3x4* m, uint16_t angle) {
  Mat3x4 op;
  r3d_m34_rotate_y(&op, angle);
  r3d_m34_mul(m, m, &op);
}

void r3d_m34_pre_rotate_z(Mat3x4* m, uint16_t angle) {
  Mat3x4 op;
  r3d_m34_rotate_z(&op, angle);
  r3d_m34_mul(m, &op, m);
}

void r3d_m34_post_rotate_z(Mat3x4* m, uint16_t angle) {
  Mat3x4 op;
  r3d_m34_rotate_z(&op, angle);
  r3d_m34_mul(m, m, &op);
}

// The axis is read in the space m maps from; in r3d_m34_post_rotate it is read in the space m maps
// to.
void r3d_m34_pre_rotate(Mat3x4* m, uint16_t angle, const float axis[3]) {
  Mat3x4 op;
  r3d_m34_rotate(&op, angle, axis);
  r3d_m34_mul(m, &op, m);
}

void r3d_m34_post_rotate(Mat3x4* m, uint16_t angle, const float axis[3]) {
  Mat3x4 op;
  r3d_m34_rotate(&op, angle, axis);
  r3d_m34_mul(m, m, &op);
}

// The offset passes through m: when m scales by 2, a pre translation of 1 moves the result by 2, a
// post translation of 1 moves it by 1.
void r3d_m34_pre_translate(Mat3x4* m, float x, float y, float z) {
  Mat3x4 op;
  r3d_m34_translate(&op, x, y, z);
  r3d_m34_mul(m, &op, m);
}

void r3d_m34_post_translate(Mat3x4* m, float x, float y, float z) {
  Mat3x4 op;
  r3d_m34_translate(&op, x, y, z);
  r3d_m34_mul(m, m, &op);
}

// Leaves m's translation alone, as the operand's own row 3 is zero.
void r3d_m34_pre_scale(Mat3x4* m, float x, float y, float z) {
  Mat3x4 op;
  r3d_m34_scale(&op, x, y, z);
  r3d_m34_mul(m, &op, m);
}

// Scales m's translation together with its axes.
void r3d_m34_post_scale(Mat3x4* m, float x, float y, float z) {
  Mat3x4 op;
  r3d_m34_scale(&op, x, y, z);
  r3d_m34_mul(m, m, &op);
}

// Shears the input of m, so the translation of m stays as it was.
void r3d_m34_pre_shear_x(Mat3x4* m, float a, float b) {
  Mat3x4 op;
  r3d_m34_shear_x(&op, a, b);
  r3d_m34_mul(m, &op, m);
}

void r3d_m34_post_shear_x(Mat3x4* m, float a, float b) {
  Mat3x4 op;
  r3d_m34_shear_x(&op, a, b);
  r3d_m34_mul(m, m, &op);
}

void r3d_m34_pre_shear_y(Mat3x4* m, float a, float b) {
  Mat3x4 op;
  r3d_m34_shear_y(&op, a, b);
  r3d_m34_mul(m, &op, m);
}

void r3d_m34_post_shear_y(Mat3x4* m, float a, float b) {
  Mat3x4 op;
  r3d_m34_shear_y(&op, a, b);
  r3d_m34_mul(m, m, &op);
}

void r3d_m34_pre_shear_z(Mat3x4* m, float a, float b) {
  Mat3x4 op;
  r3d_m34_shear_z(&op, a, b);
  r3d_m34_mul(m, &op, m);
}

// Shears the output of m, its translation included.
void r3d_m34_post_shear_z(Mat3x4* m, float a, float b) {
  Mat3x4 op;
  r3d_m34_shear_z(&op, a, b);
  r3d_m34_mul(m, m, &op);
}

// The matrix of a transform, or false for a kind that has none (the identity kind has
// one: the identity).
static bool xform_matrix(Mat3x4* m, const Transform* x) {
  const TransformData& d = x->data;
  switch (x->kind) {
    case R3D_XFORM_MATRIX:
    case R3D_XFORM_LP_MATRIX: *m = d.matrix; return true;
    case R3D_XFORM_QUATERNION:
      r3d_quat_to_m34(m, &d.quat.q);
      // Written after the conversion so that row 3 holds this translation whatever the conversion
      // put there.
      copy3(m->m[3], d.quat.translation);
      return true;
    case R3D_XFORM_EULER:
      r3d_euler_to_m34(m, &d.euler.angles);
      copy3(m->m[3], d.euler.translation);
      return true;
    case R3D_XFORM_LOOK_UP: {
      // The local -Z axis points along the direction and +Y leans towards the up vector.
      Mat3x4 r;
      float dir[3];
      normalise_or_x(dir, d.look.direction);
      // With direction (0, 0, -1) and up (0, 1, 0) row 2 is (0, 0, 1), row 0 becomes (1, 0, 0) and
      // row 1 (0, 1, 0): the identity.
      r.m[2][0] = -dir[0], r.m[2][1] = -dir[1], r.m[2][2] = -dir[2];
      float x_axis[3];
      cross3(x_axis, d.look.up, r.m[2]);
      // The up vector need not have length 1 or be perpendicular to the direction. When the two
      // are parallel the cross product vanishes and +X is used.
      normalise_or_x(r.m[0], x_axis);
      cross3(r.m[1], r.m[2], r.m[0]);
      copy3(r.m[3], d.look.translation);
      *m = r;
      return true;
    }
    // Reads just row 3 of the stored matrix; the other rows need not be set for this kind.
    case R3D_XFORM_TRANSLATION: r3d_m34_translate(m, d.matrix.m[3][0], d.matrix.m[3][1], d.matrix.m[3][2]); return true;
    case R3D_XFORM_IDENTITY: r3d_m34_identity(m); return true;
    // m is left unwritten, so callers must check the result before using it.
    default: return false;
  }
}

void r3d_m34_pre_xform(Mat3x4* m, const Transform* x) {
  Mat3x4 op;
  // Identity would multiply to the same matrix, so it is skipped; a kind without a matrix also
  // leaves m unchanged.
  if (x->kind == R3D_XFORM_IDENTITY || !xform_matrix(&op, x)) return;
  r3d_m34_mul(m, &op, m);
}

void r3d_m34_post_xform(Mat3x4* m, const Transform* x) {
  Mat3x4 op;
  if (x->kind == R3D_XFORM_IDENTITY || !xform_matrix(&op, x)) return;
  r3d_m34_mul(m, m, &op);
}

// ---- Mat4x4 ----

void r3d_m4_copy(Mat4x4* out, const Mat4x4* in) { *out = *in; }

void r3d_m4_identity(Mat4x4* m) { *m = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}; }

// Elements are stored row by row, m[row * 4 + col]. As with the 3x4 form, a acts first.
void r3d_m4_mul(Mat4x4* out, const Mat4x4* a, const Mat4x4* b) {
  Mat4x4 r;
  for (int row = 0; row < 4; row++)
    for (int col = 0; col < 4; col++) {
      float sum = 0.0f;
      for (int k = 0; k < 4; k++) sum += a->m[row * 4 + k] * b->m[k * 4 + col];
      r.m[row * 4 + col] = sum;
    }
  *out = r;
}

void r3d_m4_scale(Mat4x4* m, float x, float y, float z) { *m = {{x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0, 0, 0, 0, 1}}; }

void r3d_m4_shear_z(Mat4x4* m, float a, float b) { *m = {{1, 0, 0, 0, 0, 1, 0, 0, a, b, 1, 0, 0, 0, 0, 1}}; }

// Expands along the first row. r3d_m4_adjugate and r3d_m4_determinant both get their minors
// through it.
float r3d_m3_determinant(float a1, float a2, float a3, float b1, float b2, float b3, float c1, float c2, float c3) {
  return a1 * (b2 * c3 - b3 * c2) - a2 * (b1 * c3 - b3 * c1) + a3 * (b1 * c2 - b2 * c1);
}

// The minor of element (row, col): the determinant of the other three rows and columns.
static float m4_minor(const Mat4x4* in, int row, int col) {
  float v[9];
  int n = 0;
  for (int r = 0; r < 4; r++) {
    if (r == row) continue;
    for (int c = 0; c < 4; c++)
      if (c != col) v[n++] = in->m[r * 4 + c];
  }
  return r3d_m3_determinant(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
}

// Stores each signed minor at the transposed place. The input times this result is the determinant
// times the identity, and since nothing is divided it also exists for a singular matrix.
void r3d_m4_adjugate(Mat4x4* out, const Mat4x4* in) {
  Mat4x4 r;
  for (int row = 0; row < 4; row++)
    for (int col = 0; col < 4; col++) {
      float cofactor = m4_minor(in, row, col);
      r.m[col * 4 + row] = (row + col) % 2 ? -cofactor : cofactor;
    }
  *out = r;
}

float r3d_m4_determinant(const Mat4x4* in) {
  float det = 0.0f;
  // Expansion along row 0, with signs +, -, +, - by column.
  for (int col = 0; col < 4; col++) {
    float term = in->m[col] * m4_minor(in, 0, col);
    det += col % 2 ? -term : term;
  }
  return det;
}

// Both the determinant and the adjugate are taken before out is written, so out may be in.
float r3d_m4_inverse(Mat4x4* out, const Mat4x4* in) {
  float det = r3d_m4_determinant(in);
  Mat4x4 adj;
  r3d_m4_adjugate(&adj, in);
  // Here a failure does write out: it receives the undivided adjugate. The negated test also
  // catches a NaN determinant, and the limit is absolute, so very small uniform scales can fail
  // it.
  if (!(std::fabs(det) > R3D_M4_DET_LIMIT)) {
    *out = adj;
    return R3D_INVERSE_FAILED;
  }
  for (float& v : adj.m) v /= det;
  *out = adj;
  return det;
}

// q is the cotangent of half the field of view. Element 11 makes the output w equal to -z, so
// points in front have negative z. With q = 1 and aspect 1, (2, 0, -4) gives x = 2 and w = 4,
// which is 0.5 after the divide.
void r3d_m4_perspective(Mat4x4* m, uint16_t fov, float aspect, float near, float far) {
  float s, c;
  r3d_angle_sincos((uint16_t)(fov >> 1), &s, &c);
  // Zero sine, aspect or depth gives a zero element here and below in place of a division by zero.
  float q = s != 0.0f ? c / s : 0.0f;
  float depth = far - near;
  Mat4x4 r{};
  r.m[0] = aspect != 0.0f ? q / aspect : 0.0f;
  r.m[5] = q;
  r.m[10] = depth != 0.0f ? (far + near) / depth : 0.0f;
  r.m[11] = -1.0f;
  r.m[14] = depth != 0.0f ? R3D_PERSPECTIVE_K * near * far / depth : 0.0f;
  *m = r;
}

// The added fourth column is 0, 0, 0, 1, which makes the wide matrix act on points exactly as the
// narrow one does.
void r3d_m4_from_m34(Mat4x4* out, const Mat3x4* in) {
  Mat4x4 r;
  for (int row = 0; row < 4; row++) {
    for (int col = 0; col < 3; col++) r.m[row * 4 + col] = in->m[row][col];
    r.m[row * 4 + 3] = row == 3 ? 1.0f : 0.0f;
  }
  *out = r;
}

void r3d_m4_mul_m34(Mat4x4* out, const Mat3x4* a, const Mat4x4* b) {
  Mat4x4 wide;
  r3d_m4_from_m34(&wide, a);
  r3d_m4_mul(out, &wide, b);
}

void r3d_m4_pre_mul_m34(Mat4x4* m, const Mat3x4* a) { r3d_m4_mul_m34(m, a, m); }

// The transform acts before the existing matrix, for instance placing an object ahead of a
// projection; identity and kinds without a matrix change nothing.
void r3d_m4_pre_xform(Mat4x4* m, const Transform* x) {
  Mat3x4 op;
  if (x->kind == R3D_XFORM_IDENTITY || !xform_matrix(&op, x)) return;
  r3d_m4_mul_m34(m, &op, m);
}

void r3d_m4_apply_vec4(float out[4], const float v[4], const Mat4x4* m) {
  float r[4];
  for (int c = 0; c < 4; c++) r[c] = v[0] * m->m[c] + v[1] * m->m[4 + c] + v[2] * m->m[8 + c] + v[3] * m->m[12 + c];
  for (int c = 0; c < 4; c++) out[c] = r[c];
}

// Extends the point with w = 1, so row 3 is added. The result is homogeneous: the caller does the
// divide by out[3].
void r3d_m4_apply_point(float out[4], const float p[3], const Mat4x4* m) {
  float v[4] = {p[0], p[1], p[2], 1.0f};
  r3d_m4_apply_vec4(out, v, m);
}

// With w = 0 row 3 has no effect, so a direction is not translated.
void r3d_m4_apply_vector(float out[4], const float v[3], const Mat4x4* m) {
  float w[4] = {v[0], v[1], v[2], 0.0f};
  r3d_m4_apply_vec4(out, w, m);
}

// Takes dot products with the rows, so v acts as a column. A plane's four numbers pass backwards
// through m this way, as in r3d_m34_apply_plane.
void r3d_m4_apply_vec4_t(float out[4], const float v[4], const Mat4x4* m) {
  float r[4];
  for (int row = 0; row < 4; row++) {
    const float* e = &m->m[row * 4];
    r[row] = e[0] * v[0] + e[1] * v[1] + e[2] * v[2] + e[3] * v[3];
  }
  for (int i = 0; i < 4; i++) out[i] = r[i];
}

void r3d_m4_apply_point_t(float out[4], const float p[3], const Mat4x4* m) {
  float v[4] = {p[0], p[1], p[2], 1.0f};
  r3d_m4_apply_vec4_t(out, v, m);
}

void r3d_m4_apply_vector_t(float out[4], const float v[3], const Mat4x4* m) {
  float w[4] = {v[0], v[1], v[2], 0.0f};
  r3d_m4_apply_vec4_t(out, w, m);
}

// ---- Mat2x3 ----

void r3d_m23_copy(Mat2x3* out, const Mat2x3* in) { *out = *in; }

void r3d_m23_identity(Mat2x3* m) { *m = {{{1, 0}, {0, 1}, {0, 0}}}; }

// The absent third column counts as 0, 0, 1, so b's translation is added in row 2 alone, and a
// acts first.
void r3d_m23_mul(Mat2x3* out, const Mat2x3* a, const Mat2x3* b) {
  Mat2x3 r;
  for (int row = 0; row < 3; row++)
    for (int col = 0; col < 2; col++)
      r.m[row][col] = a->m[row][0] * b->m[0][col] + a->m[row][1] * b->m[1][col] + (row == 2 ? b->m[2][col] : 0.0f);
  *out = r;
}

void r3d_m23_rotate(Mat2x3* m, uint16_t angle) {
  float s, c;
  r3d_angle_sincos(angle, &s, &c);
  *m = {{{c, s}, {-s, c}, {0, 0}}};
}

void r3d_m23_translate(Mat2x3* m, float x, float y) { *m = {{{1, 0}, {0, 1}, {x, y}}}; }

void r3d_m23_scale(Mat2x3* m, float x, float y) { *m = {{{x, 0}, {0, y}, {0, 0}}}; }

// Adds a times x to y; r3d_m23_shear_y adds a times y to x.
void r3d_m23_shear_x(Mat2x3* m, float a) { *m = {{{1, a}, {0, 1}, {0, 0}}}; }

void r3d_m23_shear_y(Mat2x3* m, float a) { *m = {{{1, 0}, {a, 1}, {0, 0}}}; }

// Follows r3d_m34_inverse: the same determinant test, doubles until the store, and out unwritten
// on failure.
float r3d_m23_inverse(Mat2x3* out, const Mat2x3* in) {
  double m00 = in->m[0][0], m01 = in->m[0][1], m10 = in->m[1][0], m11 = in->m[1][1];
  double pos = 0.0, neg = 0.0;
  det_term(m00 * m11, &pos, &neg);
  det_term(-m01 * m10, &pos, &neg);
  if (!det_usable(pos, neg)) return R3D_INVERSE_FAILED;
  double det = pos + neg;
  double b[2][2] = {{m11 / det, -m01 / det}, {-m10 / det, m00 / det}};
  // Read before out is written, which may be the same matrix.
  double tx = in->m[2][0], ty = in->m[2][1];
  *out = {{{(float)b[0][0], (float)b[0][1]},
           {(float)b[1][0], (float)b[1][1]},
           {(float)-(tx * b[0][0] + ty * b[1][0]), (float)-(tx * b[0][1] + ty * b[1][1])}}};
  return (float)det;
}

// Swaps and negates the elements without dividing, so it is the inverse only when the determinant
// is 1, as in a rotation: rows (c, s), (-s, c) become (c, -s), (s, c).
void r3d_m23_lp_inverse(Mat2x3* out, const Mat2x3* in) {
  float m00 = in->m[0][0], m01 = in->m[0][1], m10 = in->m[1][0], m11 = in->m[1][1];
  float tx = in->m[2][0], ty = in->m[2][1];
  *out = {{{m11, -m01}, {-m10, m00}, {ty * m10 - m11 * tx, m01 * tx - m00 * ty}}};
}

// Keeps the direction of row 1 and derives row 0 as its perpendicular, so the determinant is 1.
// Row 1 of (3, 4) gives rows (0.8, -0.6) and (0.6, 0.8). The input's row 0 is not read.
void r3d_m23_lp_normalise(Mat2x3* out, const Mat2x3* in) {
  float x = in->m[1][0], y = in->m[1][1];
  float len = std::sqrt(x * x + y * y);
  if (len >= R3D_LENGTH_LIMIT) {
    x /= len;
    y /= len;
  } else {
    x = 1.0f;
    y = 0.0f;
  }
  *out = {{{y, -x}, {x, y}, {in->m[2][0], in->m[2][1]}}};
}

void r3d_m23_apply_point(float out[2], const float p[2], const Mat2x3* m) {
  float x = p[0] * m->m[0][0] + p[1] * m->m[1][0] + m->m[2][0];
  float y = p[0] * m->m[0][1] + p[1] * m->m[1][1] + m->m[2][1];
  out[0] = x, out[1] = y;
}

void r3d_m23_apply_vector(float out[2], const float v[2], const Mat2x3* m) {
  float x = v[0] * m->m[0][0] + v[1] * m->m[1][0];
  float y = v[0] * m->m[0][1] + v[1] * m->m[1][1];
  out[0] = x, out[1] = y;
}

// Uses the transposed 2x2 part, which undoes r3d_m23_apply_vector when the rows are orthonormal.
void r3d_m23_apply_vector_t(float out[2], const float v[2], const Mat2x3* m) {
  float x = m->m[0][0] * v[0] + m->m[0][1] * v[1];
  float y = m->m[1][0] * v[0] + m->m[1][1] * v[1];
  out[0] = x, out[1] = y;
}

void r3d_m23_apply_vector_t2(float out[2], const float v[2], const Mat2x3* m) { r3d_m23_apply_vector_t(out, v, m); }

void r3d_m23_pre_mul(Mat2x3* m, const Mat2x3* n) { r3d_m23_mul(m, n, m); }

void r3d_m23_post_mul(Mat2x3* m, const Mat2x3* n) { r3d_m23_mul(m, m, n); }

// Turns the input of m, so its translation stays; r3d_m23_post_rotate turns the translation too.
void r3d_m23_pre_rotate(Mat2x3* m, uint16_t angle) {
  Mat2x3 op;
  r3d_m23_rotate(&op, angle);
  r3d_m23_mul(m, &op, m);
}

void r3d_m23_post_rotate(Mat2x3* m, uint16_t angle) {
  Mat2x3 op;
  r3d_m23_rotate(&op, angle);
  r3d_m23_mul(m, m, &op);
}

void r3d_m23_pre_scale(Mat2x3* m, float x, float y) {
  Mat2x3 op;
  r3d_m23_scale(&op, x, y);
  r3d_m23_mul(m, &op, m);
}

void r3d_m23_post_scale(Mat2x3* m, float x, float y) {
  Mat2x3 op;
  r3d_m23_scale(&op, x, y);
  r3d_m23_mul(m, m, &op);
}

void r3d_m23_pre_shear_x(Mat2x3* m, float a) {
  Mat2x3 op;
  r3d_m23_shear_x(&op, a);
  r3d_m23_mul(m, &op, m);
}

void r3d_m23_post_shear_x(Mat2x3* m, float a) {
  Mat2x3 op;
  r3d_m23_shear_x(&op, a);
  r3d_m23_mul(m, m, &op);
}

void r3d_m23_pre_shear_y(Mat2x3* m, float a) {
  Mat2x3 op;
  r3d_m23_shear_y(&op, a);
  r3d_m23_mul(m, &op, m);
}

void r3d_m23_post_shear_y(Mat2x3* m, float a) {
  Mat2x3 op;
  r3d_m23_shear_y(&op, a);
  r3d_m23_mul(m, m, &op);
}

// The offset goes through m's rows first, so it is scaled and turned by them.
void r3d_m23_pre_translate(Mat2x3* m, float x, float y) {
  Mat2x3 op;
  r3d_m23_translate(&op, x, y);
  r3d_m23_mul(m, &op, m);
}

// A translation on the right changes nothing but row 2, so adding to it equals the full product.
void r3d_m23_post_translate(Mat2x3* m, float x, float y) {
  m->m[2][0] += x;
  m->m[2][1] += y;
}

// ---- Planes and transforms ----

int r3d_plane_from_points(float plane[4], const float p0[3], const float p1[3], const float p2[3]) {
  // The normal is (p1 - p0) x (p2 - p0), in doubles to limit cancellation. Points (0, 0, 5), (1,
  // 0, 5) and (0, 1, 5) give normal (0, 0, 1) and plane[3] = 5, so points on the plane have a dot
  // product with the normal equal to plane[3].
  double u[3] = {(double)p1[0] - p0[0], (double)p1[1] - p0[1], (double)p1[2] - p0[2]};
  double v[3] = {(double)p2[0] - p0[0], (double)p2[1] - p0[1], (double)p2[2] - p0[2]};
  double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  // Set just when the cross product is exactly zero, as for coincident points; the plane then gets
  // normal +Z through p0.
  int degenerate = len == 0.0 ? 1 : 0;
  float r[3];
  if (degenerate) {
    r[0] = 0.0f, r[1] = 0.0f, r[2] = 1.0f;
  } else {
    r[0] = (float)(n[0] / len), r[1] = (float)(n[1] / len), r[2] = (float)(n[2] / len);
  }
  // Done before the normal is stored, since p0 may be the same array as plane.
  plane[3] = dot3(p0, r);
  copy3(plane, r);
  return degenerate;
}

// Goes through a local, and m keeps its old value when the kind has no matrix.
void r3d_xform_to_m34(Mat3x4* m, const Transform* x) {
  Mat3x4 r;
  if (xform_matrix(&r, x)) *m = r;
}

// The kind must be set beforehand, since it selects how m is stored. Kinds that cannot hold
// everything lose the rest: the translation kind keeps row 3 alone, and identity stores nothing.
void r3d_xform_from_m34(Transform* x, const Mat3x4* m) {
  TransformData& d = x->data;
  switch (x->kind) {
    case R3D_XFORM_MATRIX: d.matrix = *m; break;
    case R3D_XFORM_LP_MATRIX: r3d_m34_lp_normalise(&d.matrix, m); break;
    case R3D_XFORM_QUATERNION:
      r3d_quat_from_m34(&d.quat.q, m);
      copy3(d.quat.translation, m->m[3]);
      break;
    case R3D_XFORM_EULER:
      r3d_euler_from_m34(&d.euler.angles, m);
      copy3(d.euler.translation, m->m[3]);
      break;
    case R3D_XFORM_LOOK_UP:
      d.look.direction[0] = -m->m[2][0], d.look.direction[1] = -m->m[2][1], d.look.direction[2] = -m->m[2][2];
      // An up vector that is already set is kept, so any roll in m about the direction is not
      // recovered. A zero one becomes +Y, and the field must therefore hold a defined value on
      // entry.
      if (d.look.up[0] == 0.0f && d.look.up[1] == 0.0f && d.look.up[2] == 0.0f) {
        d.look.up[0] = 0.0f, d.look.up[1] = 1.0f, d.look.up[2] = 0.0f;
      }
      copy3(d.look.translation, m->m[3]);
      break;
    case R3D_XFORM_TRANSLATION: copy3(d.matrix.m[3], m->m[3]); break;
    default: break;
  }
}

// dst->kind is an input that names the wanted form. Equal kinds copy the whole record; otherwise
// the value passes through a matrix. A source kind without a matrix leaves dst unchanged.
void r3d_xform_convert(Transform* dst, const Transform* src) {
  if (dst->kind == src->kind) {
    *dst = *src;
    return;
  }
  Mat3x4 m;
  if (!xform_matrix(&m, src)) return;
  // Depends on the order of the kind values: those from R3D_XFORM_QUATERNION up are stored by
  // r3d_xform_from_m34, and those below it keep a matrix directly.
  if (dst->kind >= R3D_XFORM_QUATERNION) {
    r3d_xform_from_m34(dst, &m);
    return;
  }
  dst->data.matrix = m;
  // Only a length-preserving destination differs from its source here: a general
  // matrix source must be made orthonormal for it.
  if (src->kind == R3D_XFORM_MATRIX) r3d_m34_lp_normalise(&dst->data.matrix, &dst->data.matrix);
}
