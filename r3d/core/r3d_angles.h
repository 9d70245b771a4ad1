// Rotations of the 3D library held as Euler angles (24 axis orders chosen by an order
// byte) or as quaternions, and their conversions to and from the row-vector matrices of
// r3d_math.h. Angles are unsigned 16-bit fractions of a turn: a x 2 pi / 65536 radians.
// Matrix element [r][c] is row r, column c of the 3 x 3 part of a Mat3x4.
#pragma once

#include <array>
#include <cstdint>
#include <limits>

struct Mat3x4;
struct Mat4x4;

// A rotation as a unit quaternion; w is the scalar part. (0, 0, sin 45, cos 45) is a
// quarter turn about Z, taking +X to +Y.
struct Quaternion {
  float x, y, z, w;
};

// Order-byte bits above the two that pick the first axis.
enum : uint8_t {
  R3D_EULER_ODD = 0x04,        // (i, j, k) an odd permutation: angles negated in and out
  R3D_EULER_REPEATED = 0x08,   // the third rotation is about the first axis again
  R3D_EULER_EXCHANGED = 0x10,  // first and third angles exchange roles (rotating axes)
};

// Makes an order byte: first axis (0 X, 1 Y, 2 Z) and the three flags.
constexpr uint8_t r3d_euler_order(int first_axis, bool odd, bool repeated, bool exchanged) {
  return (uint8_t)(first_axis | (odd ? R3D_EULER_ODD : 0) | (repeated ? R3D_EULER_REPEATED : 0) |
                   (exchanged ? R3D_EULER_EXCHANGED : 0));
}

// The 24 orders. Suffix S: the rotations are about the fixed axes, the first field about
// the first letter's axis, applied first. Suffix R: about the axes as they turn, the first
// field about the first letter's axis, applied first (that is, last about fixed axes).
enum : uint8_t {
  R3D_EULER_XYZ_S = r3d_euler_order(0, false, false, false),
  R3D_EULER_XYX_S = r3d_euler_order(0, false, true, false),
  R3D_EULER_XZY_S = r3d_euler_order(0, true, false, false),
  R3D_EULER_XZX_S = r3d_euler_order(0, true, true, false),
  R3D_EULER_YZX_S = r3d_euler_order(1, false, false, false),
  R3D_EULER_YZY_S = r3d_euler_order(1, false, true, false),
  R3D_EULER_YXZ_S = r3d_euler_order(1, true, false, false),
  R3D_EULER_YXY_S = r3d_euler_order(1, true, true, false),
  R3D_EULER_ZXY_S = r3d_euler_order(2, false, false, false),
  R3D_EULER_ZXZ_S = r3d_euler_order(2, false, true, false),
  R3D_EULER_ZYX_S = r3d_euler_order(2, true, false, false),
  R3D_EULER_ZYZ_S = r3d_euler_order(2, true, true, false),
  R3D_EULER_ZYX_R = r3d_euler_order(0, false, false, true),
  R3D_EULER_XYX_R = r3d_euler_order(0, false, true, true),
  R3D_EULER_YZX_R = r3d_euler_order(0, true, false, true),
  R3D_EULER_XZX_R = r3d_euler_order(0, true, true, true),
  R3D_EULER_XZY_R = r3d_euler_order(1, false, false, true),
  R3D_EULER_YZY_R = r3d_euler_order(1, false, true, true),
  R3D_EULER_ZXY_R = r3d_euler_order(1, true, false, true),
  R3D_EULER_YXY_R = r3d_euler_order(1, true, true, true),
  R3D_EULER_YXZ_R = r3d_euler_order(2, false, false, true),
  R3D_EULER_ZXZ_R = r3d_euler_order(2, false, true, true),
  R3D_EULER_XYZ_R = r3d_euler_order(2, true, false, true),
  R3D_EULER_ZYZ_R = r3d_euler_order(2, true, true, true),
};

// Three angles and the order byte that says how to read them.
struct EulerAngles {
  uint16_t first, second, third;
  uint8_t order;
};

// The order table, indexed by the order byte's low five bits (bits above are ignored):
// axis indices i, j, k, then 1 for an order that exists. The first-axis value 3 does not
// exist; its entries read as first axis X so that no order byte leaves the table.
constexpr int R3D_EULER_ORDER_COUNT = 32;
extern const std::array<std::array<uint8_t, 4>, R3D_EULER_ORDER_COUNT> g_euler_axes;

// Limit of the matrix-to-angles conversion below which the middle rotation counts as
// degenerate (gimbal lock).
constexpr float R3D_EULER_LIMIT = 16.0f * std::numeric_limits<float>::epsilon();
// Interpolation limit: slerp uses the linear form when 1 - p.q is not above it; large
// enough that the arc is then at least one angle unit (about 14 units at the limit).
constexpr double R3D_SLERP_LIMIT = 1e-6;

// Sine and cosine of a 16-bit angle, exact at whole quarter turns.
void r3d_angle_sincos(uint16_t angle, float* s, float* c);

// m = the rotation of the angles, translation row 0.
void r3d_euler_to_m34(Mat3x4* m, const EulerAngles* angles);
// Sets the three angles for the order byte already in angles from m's 3 x 3 part.
void r3d_euler_from_m34(EulerAngles* angles, const Mat3x4* m);
// The same through a Mat4x4 (its column 3 is (0, 0, 0, 1) on output, ignored on input).
void r3d_euler_to_m4(Mat4x4* m, const EulerAngles* angles);
void r3d_euler_from_m4(EulerAngles* angles, const Mat4x4* m);
// q = the quaternion of the angles.
void r3d_euler_to_quat(Quaternion* q, const EulerAngles* angles);
// Angles for the order byte in angles, through r3d_quat_to_m34 and r3d_euler_from_m34.
void r3d_euler_from_quat(EulerAngles* angles, const Quaternion* q);

// out = p q: as a rotation, q first and then p. out may be p or q.
void r3d_quat_mul(Quaternion* out, const Quaternion* p, const Quaternion* q);
// out = q / |q|; a quaternion of length below the limit gives (0, 0, 0, 1).
void r3d_quat_normalise(Quaternion* out, const Quaternion* q);
// out = (-x, -y, -z, w).
void r3d_quat_conjugate(Quaternion* out, const Quaternion* q);
// Interpolates from p (t = 0) to q (t = 1) the shorter way round, plus spins extra half
// turns of 32766 units each.
void r3d_quat_slerp(Quaternion* out, const Quaternion* p, const Quaternion* q, float t, int16_t spins);
// m = the rotation of q (q is not normalised first), translation row 0.
void r3d_quat_to_m34(Mat3x4* m, const Quaternion* q);
// q = the quaternion of m's 3 x 3 part.
void r3d_quat_from_m34(Quaternion* q, const Mat3x4* m);
// The same through a Mat4x4.
void r3d_quat_to_m4(Mat4x4* m, const Quaternion* q);
void r3d_quat_from_m4(Quaternion* q, const Mat4x4* m);
