// Helpers shared by the 3D library's maths tests: near-equality of matrices and vectors,
// and random matrices and rotations from a fixed seed.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "r3d/core/r3d_math.h"

namespace r3d_math_test {

inline void expect_m34_near(const Mat3x4& got, const Mat3x4& want, float tol, const char* what) {
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 3; c++) EXPECT_NEAR(got.m[r][c], want.m[r][c], tol) << what << " [" << r << "][" << c << "]";
}

inline void expect_m4_near(const Mat4x4& got, const Mat4x4& want, float tol, const char* what) {
  for (int i = 0; i < 16; i++) EXPECT_NEAR(got.m[i], want.m[i], tol) << what << " element " << i;
}

inline void expect_vec_near(const float* got, const float* want, int n, float tol, const char* what) {
  for (int i = 0; i < n; i++) EXPECT_NEAR(got[i], want[i], tol) << what << " component " << i;
}

inline Mat3x4 identity34() {
  Mat3x4 m;
  r3d_m34_identity(&m);
  return m;
}

// A rotation about a random axis by a random angle, with a random translation.
inline Mat3x4 random_rigid(std::mt19937& rng) {
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  float axis[3], len;
  do {
    for (float& a : axis) a = u(rng);
    len = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
  } while (len < 0.1f);
  for (float& a : axis) a /= len;
  Mat3x4 m;
  r3d_m34_rotate(&m, (uint16_t)(rng() & 0xFFFF), axis);
  for (float& t : m.m[3]) t = 10.0f * u(rng);
  return m;
}

// A general affine matrix, well away from singular (diagonally dominant).
inline Mat3x4 random_affine(std::mt19937& rng) {
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  Mat3x4 m;
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 3; c++) m.m[r][c] = (r < 3 && r == c ? 3.5f : 0.0f) + u(rng) * (r == 3 ? 5.0f : 1.0f);
  return m;
}

// The angle of a rotation about its axis from a quarter-turn count: 16384 units a quarter.
constexpr uint16_t QUARTER = 0x4000;

}  // namespace r3d_math_test
