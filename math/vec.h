// The game's 3-vectors: single precision for directions, velocities and local
// positions, double precision for world positions. Angles are in degrees. The
// approximate lengths trade accuracy for speed (no square root); the exact ones do not.
#pragma once

#include <cstdint>
#include <cstring>

// A single-precision 3-vector.
struct Vec3 {
  float x, y, z;
};

// A double-precision 3-vector: world positions.
struct Vec3d {
  double x, y, z;
};

// Degrees to radians, for the vector rotations and the sine/cosine tables.
constexpr double MATH_DEG_TO_RAD = 3.14159265358979323846 / 180.0;
// A length equal to this counts as zero: normalising leaves such a vector alone.
constexpr float MATH_ZERO = 0.0f;
// The factor of vec3_scale_to_z; 1 makes the rewritten x and y direction cosines.
constexpr float MATH_SCALE_TO_Z_FACTOR = 1.0f;
// Weights of the approximate lengths: result = largest - (A x second + B x third).
// Both are negative, so the smaller components add to the largest one; a positive
// weight would subtract them and give far too short a length (under a fifth of it on
// a diagonal). A equals B because the two smaller components are not sorted, so only
// equal weights make the result independent of the order the exchanges leave them in.
// 11/32 keeps the error small both ways: 2D within -5.0% .. +5.8%, 3D within
// -5.0% .. +11.2% of the true length (exact along the axes).
constexpr float MATH_APPROX_A = -0.34375f;
constexpr float MATH_APPROX_B = -0.34375f;

// Euclidean length, as a float (summed in double so that large components do not overflow).
float vec3_length(const Vec3* v);
// Euclidean length of a world position, in double precision.
double vec3d_length(const Vec3d* v);
// Length of a - b.
float vec3_distance(const Vec3* a, const Vec3* b);
// a . b
float vec3_dot(const Vec3* a, const Vec3* b);
// out = a x b (out may be a or b).
void vec3_cross(const Vec3* a, const Vec3* b, Vec3* out);
// Divides v by its length and returns the old length; a vector whose length equals
// MATH_ZERO is left unchanged.
float vec3_normalize(Vec3* v);
// With L = |v|: rewrites v as (z K / L, x K / L, L) and returns y K / L (K =
// MATH_SCALE_TO_Z_FACTOR). A vector whose length equals MATH_ZERO is left unchanged and
// the result is 0.
float vec3_scale_to_z(Vec3* v);
// Approximate length of the 2-vector v[0], v[1]: max(|x|, |y|) - A min(|x|, |y|).
float vec2_approx_length(const float* v);
// Approximate length without a square root: largest absolute component - (A b + B c).
float vec3_approx_length(const Vec3* v);
// The same in double precision.
double vec3d_approx_length(const Vec3d* v);

// Exchanges two 32-bit values (integers or floats).
template <typename T>
requires(sizeof(T) == 4) inline void math_swap32(T* a, T* b) {
  T t = *a;
  *a = *b;
  *b = t;
}

// v turned about X by degrees (right-hand rule): y' = c y - s z, z' = s y + c z.
// out may be v; returns out.
Vec3* vec3_rotate_x_deg(Vec3* out, float degrees, const Vec3* v);
// v turned about Y (right-hand rule): x' = c x + s z, z' = -s x + c z.
Vec3* vec3_rotate_y_deg(Vec3* out, float degrees, const Vec3* v);
// v turned about Z the other way (left-hand sense): x' = c x + s y, y' = -s x + c y.
Vec3* vec3_rotate_z_deg(Vec3* out, float degrees, const Vec3* v);
