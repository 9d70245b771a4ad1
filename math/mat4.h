// 4 x 4 matrices in column-major order: the element of row r and column c is
// m[4c + r]. Elements 0..2, 4..6 and 8..10 are the rotation part, whose columns are the
// transformed x, y and z axes; 12..14 the translation; 15 the homogeneous divisor;
// 3, 7 and 11 the bottom row. A matrix maps a column vector on its right: p' = M p.
// Rotations about X and Y follow the right-hand rule; rotations about Z turn the
// other way.
#pragma once

#include "math/vec.h"

// A 4 x 4 matrix, column-major.
struct Mat4 {
  float m[16];
};

// The matrix rotations turn degrees into radians as degrees / divisor x factor.
constexpr double MAT4_DEG_DIVISOR = 180.0;
constexpr double MAT4_DEG_FACTOR = 3.14159265358979323846;
// mat4_make_scale and the mat4_scale family put s / MAT4_SCALE_DIVISOR on the diagonal.
constexpr float MAT4_SCALE_DIVISOR = 1.0f;
// mat3_rotation_cosine = (trace(a^T b) - Q1) / Q2: the cosine of the angle of the
// rotation between two orientations.
constexpr float MAT3_COSINE_BIAS = 1.0f;
constexpr float MAT3_COSINE_DIVISOR = 2.0f;

// m = the identity.
void mat4_identity(Mat4* m);
// The rotation part becomes the identity; the other elements stay.
void mat4_reset_rotation(Mat4* m);
// dst = src.
void mat4_copy(Mat4* dst, const Mat4* src);
// out's rotation part = the transpose of m's; elements 3, 7, 11, 15 copied; translation
// = -(m's translation), not rotated. out may be m.
void mat4_transpose_negate(Mat4* out, const Mat4* m);
// m = b x m: b is applied after m.
void mat4_premultiply(Mat4* m, const Mat4* b);
// m = m x b: b is applied before m.
void mat4_postmultiply(Mat4* m, const Mat4* b);
// m's rotation part = m's rotation part x b's; the rest of m stays.
void mat4_postmultiply_rotation(Mat4* m, const Mat4* b);
// Writes the rotation part of a turn about X (right-hand rule); the rest of out stays.
void mat4_set_rotation_x(float degrees, Mat4* out);
// Writes the rotation part of a turn about Y (right-hand rule); the rest of out stays.
void mat4_set_rotation_y(float degrees, Mat4* out);
// Writes the rotation part of a turn about Z (the other sense); the rest of out stays.
void mat4_set_rotation_z(float degrees, Mat4* out);
// m = m x R: m turned about its own X, Y or Z axis; the translation stays.
void mat4_rotate_x(float degrees, Mat4* m);
void mat4_rotate_y(float degrees, Mat4* m);
void mat4_rotate_z(float degrees, Mat4* m);
// out = the identity with s / MAT4_SCALE_DIVISOR in elements 0, 5 and 10.
void mat4_make_scale(float s, Mat4* out);
// m = S x m with S = mat4_make_scale(s): rows 0..2 scaled, translation included.
void mat4_scale(float s, Mat4* m);
// m = S x m with only the X (Y, Z) diagonal element s / MAT4_SCALE_DIVISOR.
void mat4_scale_x(float s, Mat4* m);
void mat4_scale_y(float s, Mat4* m);
void mat4_scale_z(float s, Mat4* m);
// Adds x, y, z to the translation (not rotated).
void mat4_translate(float x, float y, float z, Mat4* m);
// out = the perspective frustum of the given planes. Returns false and leaves out
// unchanged when right = left, top = bottom or far = near (the matrix would divide by 0).
bool mat4_frustum(float left, float right, float bottom, float top, float near, float far, Mat4* out);
// out = (rotation part x p + translation) / element 15; no division when element 15 is
// 0 (a projection matrix), so the result stays finite. out may be p.
void mat4_transform_point(const Mat4* m, const Vec3* p, Vec3* out);
// dst = rotation part x src: a direction in m's axes into the parent's. Returns dst.
Vec3* mat4_rotate_dir(Vec3* dst, const Vec3* src, const Mat4* m);
// out = rotation part x v (mat4_rotate_dir with the arguments in this order).
void mat4_rotate_dir_into(const Mat4* m, const Vec3* v, Vec3* out);
// dst = transpose of the rotation part x src: a parent direction into m's axes. Returns dst.
Vec3* mat4_unrotate_dir(Vec3* dst, const Vec3* src, const Mat4* m);
// out's rotation part = the orientation whose z axis is direction and whose y axis
// leans toward up (+Y when up is null); elements 3, 7, 11 = 0, element 15 = 1; the
// translation stays.
void mat4_look_along(const Vec3* direction, const Vec3* up, Mat4* out);
// (sum of the products of corresponding rotation elements - Q1) / Q2: 1 for equal
// orientations, -1 for opposite ones.
float mat3_rotation_cosine(const Mat4* a, const Mat4* b);
// Writes the rotation part into out[0..8] row by row; nothing when out is null.
void mat4_extract_mat3_rows(const Mat4* m, float* out);
