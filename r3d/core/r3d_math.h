// Floating-point geometry of the 3D library: the three matrix shapes, points, vectors,
// homogeneous vectors and planes, and the Transform record of scene nodes.
//
// Conventions every caller relies on:
// - Points and vectors are row vectors multiplied on the left: p' = p x M. For a Mat3x4
//   with rows r0 ... r3, p' = x r0 + y r1 + z r2 + r3 (r3 the translation); a vector
//   (direction) leaves r3 out.
// - r3d_m34_mul(out, A, B) = A x B applies A first, then B. The pre operations apply
//   their operand first (m = X x m: X acts in m's own frame); the post operations apply it
//   last (m = m x X: X acts in the outer frame).
// - Rotations are right-handed: a positive angle about X turns +Y towards +Z, about Y
//   turns +Z towards +X, about Z turns +X towards +Y. Angles are unsigned 16-bit
//   fractions of a turn.
// - Points are float[3], homogeneous vectors and planes float[4]. Every operation may be
//   given the same array or matrix as input and output (results go through locals).
#pragma once

#include <cstddef>
#include <cstdint>

#include "r3d/core/r3d_angles.h"

// A rigid or affine 3D transform: row 0 is the image of the X axis, row 1 of Y, row 2 of
// Z, row 3 the translation.
struct Mat3x4 {
  float m[4][3];
};

// A projective transform, row-major (element r x 4 + c), same row-vector convention:
// elements 12 ... 14 are the translation, column 3 (3, 7, 11, 15) makes the w.
struct Mat4x4 {
  float m[16];
};

// A 2D transform for texture maps: rows (m00, m01), (m10, m11), translation (tx, ty);
// p' = (x m00 + y m10 + tx, x m01 + y m11 + ty).
struct Mat2x3 {
  float m[3][2];
};

// The kinds of Transform.
enum : uint16_t {
  R3D_XFORM_MATRIX = 0,       // any Mat3x4
  R3D_XFORM_LP_MATRIX = 1,    // a Mat3x4 whose rows 0 ... 2 are orthonormal (length-preserving)
  R3D_XFORM_QUATERNION = 2,   // a Quaternion
  R3D_XFORM_EULER = 3,        // an EulerAngles record
  R3D_XFORM_LOOK_UP = 4,      // a direction and an up vector
  R3D_XFORM_TRANSLATION = 5,  // a translation only
  R3D_XFORM_IDENTITY = 6,     // nothing; the translation is ignored
  R3D_XFORM_KIND_COUNT = 7,
};

// The data of a Transform by kind. All are 48 bytes laid out as a Mat3x4, with the
// translation in the fourth row whatever the kind.
struct TransformQuat {
  Quaternion q;
  float reserved[5];
  float translation[3];
};
struct TransformEuler {
  EulerAngles angles;
  uint8_t reserved[36 - sizeof(EulerAngles)];
  float translation[3];
};
struct TransformLookUp {
  float direction[3];
  float up[3];
  float reserved[3];
  float translation[3];
};
union TransformData {
  Mat3x4 matrix;  // kinds 0, 1, 5 and 6 (5 and 6 use its row 3 only)
  TransformQuat quat;
  TransformEuler euler;
  TransformLookUp look;
};
static_assert(sizeof(TransformData) == 48);
static_assert(offsetof(TransformQuat, translation) == 36 && offsetof(TransformEuler, translation) == 36 &&
              offsetof(TransformLookUp, translation) == 36);

// A scene node's transform: its kind and the data that kind reads.
struct Transform {
  uint16_t kind;
  TransformData data;
};

// Small limits: vectors shorter than R3D_LENGTH_LIMIT are not normalised; the general
// inverses need |det| above R3D_DET_LIMIT and |det| / (sum of the absolute values of its
// products) at least R3D_DET_RELATIVE_LIMIT; r3d_m4_inverse needs |det| above
// R3D_M4_DET_LIMIT. The inverses return R3D_INVERSE_FAILED when they fail.
constexpr float R3D_LENGTH_LIMIT = 1e-6f;
constexpr double R3D_DET_LIMIT = 1e-30;
constexpr double R3D_DET_RELATIVE_LIMIT = 1e-6;
constexpr float R3D_M4_DET_LIMIT = 1e-30f;
constexpr float R3D_INVERSE_FAILED = 0.0f;
// The depth factor k of r3d_m4_perspective (element 14 = k near far / (far - near)):
// with near = -hither and far = -yon the hither plane gives depth +1 and the yon plane -1
// after the divide by w.
constexpr float R3D_PERSPECTIVE_K = -2.0f;

// ---- Mat3x4 ----

// out = in.
void r3d_m34_copy(Mat3x4* out, const Mat3x4* in);
// out = a x b: a applied first.
void r3d_m34_mul(Mat3x4* out, const Mat3x4* a, const Mat3x4* b);
// m = the identity.
void r3d_m34_identity(Mat3x4* m);
// m = a rotation about X, Y or Z, translation 0. X: rows (1,0,0), (0,c,s), (0,-s,c);
// Y: (c,0,-s), (0,1,0), (s,0,c); Z: (c,s,0), (-s,c,0), (0,0,1).
void r3d_m34_rotate_x(Mat3x4* m, uint16_t angle);
void r3d_m34_rotate_y(Mat3x4* m, uint16_t angle);
void r3d_m34_rotate_z(Mat3x4* m, uint16_t angle);
// m = a rotation about the axis vector, taken as given (not normalised), translation 0.
void r3d_m34_rotate(Mat3x4* m, uint16_t angle, const float axis[3]);
// m = the identity with translation (x, y, z).
void r3d_m34_translate(Mat3x4* m, float x, float y, float z);
// m = the scale by (x, y, z), translation 0.
void r3d_m34_scale(Mat3x4* m, float x, float y, float z);
// m = the identity with row 0 = (1, a, b) / row 1 = (a, 1, b) / row 2 = (a, b, 1).
void r3d_m34_shear_x(Mat3x4* m, float a, float b);
void r3d_m34_shear_y(Mat3x4* m, float a, float b);
void r3d_m34_shear_z(Mat3x4* m, float a, float b);
// out = the inverse of in; returns the determinant, or R3D_INVERSE_FAILED with out left
// as it was when in is singular or too nearly so.
float r3d_m34_inverse(Mat3x4* out, const Mat3x4* in);
// out = the inverse of a length-preserving in: rows 0 ... 2 transposed, t' = -(t.r0,
// t.r1, t.r2).
void r3d_m34_lp_inverse(Mat3x4* out, const Mat3x4* in);
// out = in re-orthonormalised: row 2 keeps its direction, row 0 is rebuilt from row 1,
// translation copied.
void r3d_m34_lp_normalise(Mat3x4* out, const Mat3x4* in);
// m = the rolling-ball rotation for a 2D drag (dx, dy) over a ball of the given radius,
// translation 0; no drag gives the identity.
void r3d_m34_roll(Mat3x4* m, int32_t dx, int32_t dy, int32_t radius);
// m = the map of the cube -1 ... 1 onto the box (min x, y, z, max x, y, z): scale by half
// the extent per axis (1 for a flat axis), then move to the centre.
void r3d_m34_from_box(Mat3x4* m, const float box[6]);
// out = in without its column 3.
void r3d_m34_from_m4(Mat3x4* out, const Mat4x4* in);
// out = p x m with the translation.
void r3d_m34_apply_point(float out[3], const float p[3], const Mat3x4* m);
// out = v x m without the translation.
void r3d_m34_apply_vector(float out[3], const float v[3], const Mat3x4* m);
// out = m x v: each component a row of m dotted with v; for a length-preserving m, the
// inverse rotation. Three names of one operation.
void r3d_m34_apply_vector_t(float out[3], const float v[3], const Mat3x4* m);
void r3d_m34_apply_vector_t2(float out[3], const float v[3], const Mat3x4* m);
void r3d_m34_apply_vector_t3(float out[3], const float v[3], const Mat3x4* m);
// out = x r0 + y r1 + z r2 + w r3 for v = (x, y, z, w).
void r3d_m34_apply_vec4(float out[3], const float v[4], const Mat3x4* m);
// out = the plane (a, b, c, d) through m: (a', b', c') = rows 0 ... 2 dotted with (a, b, c),
// d' = r3 . (a, b, c) + d.
void r3d_m34_apply_plane(float out[4], const float in[4], const Mat3x4* m);
// m = n x m / m = m x n.
void r3d_m34_pre_mul(Mat3x4* m, const Mat3x4* n);
void r3d_m34_post_mul(Mat3x4* m, const Mat3x4* n);
// m = R x m / m = m x R with R the rotation of r3d_m34_rotate_x, _y, _z or r3d_m34_rotate.
void r3d_m34_pre_rotate_x(Mat3x4* m, uint16_t angle);
void r3d_m34_post_rotate_x(Mat3x4* m, uint16_t angle);
void r3d_m34_pre_rotate_y(Mat3x4* m, uint16_t angle);
void r3d_m34_post_rotate_y(Mat3x4* m, uint16_t angle);
void r3d_m34_pre_rotate_z(Mat3x4* m, uint16_t angle);
void r3d_m34_post_rotate_z(Mat3x4* m, uint16_t angle);
void r3d_m34_pre_rotate(Mat3x4* m, uint16_t angle, const float axis[3]);
void r3d_m34_post_rotate(Mat3x4* m, uint16_t angle, const float axis[3]);
// The same with a translation, a scale and the shears.
void r3d_m34_pre_translate(Mat3x4* m, float x, float y, float z);
void r3d_m34_post_translate(Mat3x4* m, float x, float y, float z);
void r3d_m34_pre_scale(Mat3x4* m, float x, float y, float z);
void r3d_m34_post_scale(Mat3x4* m, float x, float y, float z);
void r3d_m34_pre_shear_x(Mat3x4* m, float a, float b);
void r3d_m34_post_shear_x(Mat3x4* m, float a, float b);
void r3d_m34_pre_shear_y(Mat3x4* m, float a, float b);
void r3d_m34_post_shear_y(Mat3x4* m, float a, float b);
void r3d_m34_pre_shear_z(Mat3x4* m, float a, float b);
void r3d_m34_post_shear_z(Mat3x4* m, float a, float b);
// m = (the transform's matrix) x m / m = m x (the transform's matrix); an identity
// transform, or one of no known kind, leaves m alone.
void r3d_m34_pre_xform(Mat3x4* m, const Transform* x);
void r3d_m34_post_xform(Mat3x4* m, const Transform* x);

// ---- Mat4x4 ----

// out = in; m = the identity.
void r3d_m4_copy(Mat4x4* out, const Mat4x4* in);
void r3d_m4_identity(Mat4x4* m);
// out = a x b.
void r3d_m4_mul(Mat4x4* out, const Mat4x4* a, const Mat4x4* b);
// m = diagonal (x, y, z, 1).
void r3d_m4_scale(Mat4x4* m, float x, float y, float z);
// m = the identity with element 8 = a and element 9 = b (x += a z, y += b z).
void r3d_m4_shear_z(Mat4x4* m, float a, float b);
// out = adjugate / determinant; returns the determinant, or R3D_INVERSE_FAILED when
// |det| is not above R3D_M4_DET_LIMIT (out then holds the adjugate).
float r3d_m4_inverse(Mat4x4* out, const Mat4x4* in);
// out = the adjugate (transposed cofactors) of in.
void r3d_m4_adjugate(Mat4x4* out, const Mat4x4* in);
// The determinant of in.
float r3d_m4_determinant(const Mat4x4* in);
// The determinant of the rows (a1, a2, a3), (b1, b2, b3), (c1, c2, c3).
float r3d_m3_determinant(float a1, float a2, float a3, float b1, float b2, float b3, float c1, float c2, float c3);
// m = the perspective projection for a field of view (angle), aspect ratio and near and
// far values (the camera passes -hither and -yon): w' = -z, so the camera looks along -Z.
// A zero divisor (field of view below 2 units, aspect 0, far = near) gives 0 in the
// elements it would divide.
void r3d_m4_perspective(Mat4x4* m, uint16_t fov, float aspect, float near, float far);
// out = in with column 3 = (0, 0, 0, 1).
void r3d_m4_from_m34(Mat4x4* out, const Mat3x4* in);
// out = a (as a 4 x 4) x b.
void r3d_m4_mul_m34(Mat4x4* out, const Mat3x4* a, const Mat4x4* b);
// m = a x m.
void r3d_m4_pre_mul_m34(Mat4x4* m, const Mat3x4* a);
// m = (the transform's matrix) x m; an identity transform, or one of no known kind,
// leaves m alone.
void r3d_m4_pre_xform(Mat4x4* m, const Transform* x);
// out = the row vector v x m: v = (x, y, z, w), (x, y, z, 1) for a point, (x, y, z, 0) for
// a vector.
void r3d_m4_apply_vec4(float out[4], const float v[4], const Mat4x4* m);
void r3d_m4_apply_point(float out[4], const float p[3], const Mat4x4* m);
void r3d_m4_apply_vector(float out[4], const float v[3], const Mat4x4* m);
// out = m x the column vector (x, y, z, w), (x, y, z, 1), (x, y, z, 0).
void r3d_m4_apply_vec4_t(float out[4], const float v[4], const Mat4x4* m);
void r3d_m4_apply_point_t(float out[4], const float p[3], const Mat4x4* m);
void r3d_m4_apply_vector_t(float out[4], const float v[3], const Mat4x4* m);

// ---- Mat2x3 ----

// out = in; m = the identity.
void r3d_m23_copy(Mat2x3* out, const Mat2x3* in);
void r3d_m23_identity(Mat2x3* m);
// out = a x b: a applied first.
void r3d_m23_mul(Mat2x3* out, const Mat2x3* a, const Mat2x3* b);
// m = rows (c, s), (-s, c), t = 0: a positive angle turns +x towards +y.
void r3d_m23_rotate(Mat2x3* m, uint16_t angle);
// m = the identity with t = (x, y); m = diagonal (x, y).
void r3d_m23_translate(Mat2x3* m, float x, float y);
void r3d_m23_scale(Mat2x3* m, float x, float y);
// m = the identity with m01 = a (y += a x) / with m10 = a (x += a y).
void r3d_m23_shear_x(Mat2x3* m, float a);
void r3d_m23_shear_y(Mat2x3* m, float a);
// out = the inverse of in; returns the determinant, or R3D_INVERSE_FAILED with out left
// as it was (same limits as r3d_m34_inverse).
float r3d_m23_inverse(Mat2x3* out, const Mat2x3* in);
// out = the inverse of in when its determinant is 1: rows (m11, -m01), (-m10, m00),
// t' = (ty m10 - m11 tx, m01 tx - m00 ty).
void r3d_m23_lp_inverse(Mat2x3* out, const Mat2x3* in);
// out = in with row 1 normalised ((1, 0) when shorter than the limit) and row 0 rebuilt as
// (m11, -m10) of the new row 1; t copied.
void r3d_m23_lp_normalise(Mat2x3* out, const Mat2x3* in);
// out = p x m with and without t.
void r3d_m23_apply_point(float out[2], const float p[2], const Mat2x3* m);
void r3d_m23_apply_vector(float out[2], const float v[2], const Mat2x3* m);
// out = (m00 x + m01 y, m10 x + m11 y); two names of one operation.
void r3d_m23_apply_vector_t(float out[2], const float v[2], const Mat2x3* m);
void r3d_m23_apply_vector_t2(float out[2], const float v[2], const Mat2x3* m);
// m = n x m / m = m x n.
void r3d_m23_pre_mul(Mat2x3* m, const Mat2x3* n);
void r3d_m23_post_mul(Mat2x3* m, const Mat2x3* n);
// Pre (operand first) and post (operand last) forms of the operations above.
void r3d_m23_pre_rotate(Mat2x3* m, uint16_t angle);
void r3d_m23_post_rotate(Mat2x3* m, uint16_t angle);
void r3d_m23_pre_translate(Mat2x3* m, float x, float y);
void r3d_m23_post_translate(Mat2x3* m, float x, float y);  // adds (x, y) to t
void r3d_m23_pre_scale(Mat2x3* m, float x, float y);
void r3d_m23_post_scale(Mat2x3* m, float x, float y);
void r3d_m23_pre_shear_x(Mat2x3* m, float a);
void r3d_m23_post_shear_x(Mat2x3* m, float a);
void r3d_m23_pre_shear_y(Mat2x3* m, float a);
void r3d_m23_post_shear_y(Mat2x3* m, float a);

// ---- Planes and transforms ----

// plane = (n, d) through three points, n = (p1 - p0) x (p2 - p0) normalised, d = p0 . n.
// Returns 1 when the points give no plane (then n = (0, 0, 1)), else 0.
int r3d_plane_from_points(float plane[4], const float p0[3], const float p1[3], const float p2[3]);
// m = the matrix of the transform; a transform of no known kind leaves m unwritten.
void r3d_xform_to_m34(Mat3x4* m, const Transform* x);
// Sets the transform's data from a matrix, keeping its kind (identity and unknown kinds:
// nothing).
void r3d_xform_from_m34(Transform* x, const Mat3x4* m);
// Sets dst's data to represent src, keeping dst's kind; a src of no known kind leaves
// dst alone.
void r3d_xform_convert(Transform* dst, const Transform* src);
