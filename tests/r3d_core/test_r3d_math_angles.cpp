// Euler angles and quaternions: each of the 24 orders means the rotations its name says,
// angles survive the trip through a matrix within one unit, the quaternion forms agree
// with the matrix forms, and the product and interpolation keep their conventions.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "r3d/core/r3d_angles.h"
#include "r3d/core/r3d_math.h"
#include "tests/r3d_core/test_r3d_math_util.h"

namespace {

using r3d_math_test::expect_m34_near;
using r3d_math_test::identity34;
using r3d_math_test::QUARTER;

// The signed distance between two angles on the circle, in units.
int angle_diff(uint16_t a, uint16_t b) { return (int16_t)(uint16_t)(a - b); }

void axis_rotation(Mat3x4* m, char axis, uint16_t angle) {
  switch (axis) {
    case 'X': r3d_m34_rotate_x(m, angle); break;
    case 'Y': r3d_m34_rotate_y(m, angle); break;
    default: r3d_m34_rotate_z(m, angle); break;
  }
}

// Every order by name: the axes of the first, second and third fields, and whether they
// turn with the body (R) or stay fixed (S).
struct NamedOrder {
  uint8_t order;
  const char* axes;
  bool rotating;
};
constexpr NamedOrder ORDERS[] = {
    {R3D_EULER_XYZ_S, "XYZ", false}, {R3D_EULER_XYX_S, "XYX", false}, {R3D_EULER_XZY_S, "XZY", false},
    {R3D_EULER_XZX_S, "XZX", false}, {R3D_EULER_YZX_S, "YZX", false}, {R3D_EULER_YZY_S, "YZY", false},
    {R3D_EULER_YXZ_S, "YXZ", false}, {R3D_EULER_YXY_S, "YXY", false}, {R3D_EULER_ZXY_S, "ZXY", false},
    {R3D_EULER_ZXZ_S, "ZXZ", false}, {R3D_EULER_ZYX_S, "ZYX", false}, {R3D_EULER_ZYZ_S, "ZYZ", false},
    {R3D_EULER_ZYX_R, "ZYX", true},  {R3D_EULER_XYX_R, "XYX", true},  {R3D_EULER_YZX_R, "YZX", true},
    {R3D_EULER_XZX_R, "XZX", true},  {R3D_EULER_XZY_R, "XZY", true},  {R3D_EULER_YZY_R, "YZY", true},
    {R3D_EULER_ZXY_R, "ZXY", true},  {R3D_EULER_YXY_R, "YXY", true},  {R3D_EULER_YXZ_R, "YXZ", true},
    {R3D_EULER_ZXZ_R, "ZXZ", true},  {R3D_EULER_XYZ_R, "XYZ", true},  {R3D_EULER_ZYZ_R, "ZYZ", true},
};

// The product of the three single-axis rotations: fixed axes apply the first field
// first; turning axes apply it last about the fixed axes.
Mat3x4 expected_rotation(const NamedOrder& o, const EulerAngles& e) {
  Mat3x4 a, b, c, ab, abc;
  axis_rotation(&a, o.axes[0], e.first);
  axis_rotation(&b, o.axes[1], e.second);
  axis_rotation(&c, o.axes[2], e.third);
  if (o.rotating) {
    r3d_m34_mul(&ab, &c, &b);
    r3d_m34_mul(&abc, &ab, &a);
  } else {
    r3d_m34_mul(&ab, &a, &b);
    r3d_m34_mul(&abc, &ab, &c);
  }
  return abc;
}

bool repeated(const NamedOrder& o) { return o.axes[0] == o.axes[2]; }

TEST(R3dEuler, OrderTableHoldsPermutations) {
  for (int order = 0; order < R3D_EULER_ORDER_COUNT; order++) {
    const auto& e = g_euler_axes[order];
    EXPECT_EQ(e[3], (order & 3) != 3 ? 1 : 0) << order;
    EXPECT_EQ((1 << e[0]) | (1 << e[1]) | (1 << e[2]), 7) << order;
  }
  // Bits above the five that the table reads change nothing.
  EulerAngles plain = {100, 2000, 30000, R3D_EULER_ZXY_S}, high = plain;
  high.order |= 0xE0;
  Mat3x4 a, b;
  r3d_euler_to_m34(&a, &plain);
  r3d_euler_to_m34(&b, &high);
  expect_m34_near(b, a, 0.0f, "high order bits");
}

TEST(R3dEuler, EachOrderRotatesAboutTheAxesItNames) {
  const EulerAngles samples[] = {
      {QUARTER, 0, 0, 0}, {0, QUARTER, 0, 0}, {0, 0, QUARTER, 0}, {1000, 7000, 50000, 0}, {40000, 60000, 123, 0}};
  for (const NamedOrder& o : ORDERS) {
    for (EulerAngles e : samples) {
      e.order = o.order;
      Mat3x4 m;
      r3d_euler_to_m34(&m, &e);
      expect_m34_near(m, expected_rotation(o, e), 1e-6f, o.axes);
    }
  }
}

TEST(R3dEuler, AnglesSurviveAMatrixWithinOneUnit) {
  std::mt19937 rng(37);
  for (const NamedOrder& o : ORDERS) {
    bool odd = (o.order & R3D_EULER_ODD) != 0;
    for (int n = 0; n < 40; n++) {
      EulerAngles e = {(uint16_t)(rng() & 0xFFFF), 0, (uint16_t)(rng() & 0xFFFF), o.order};
      // The middle angle in the range the conversion returns, away from gimbal lock:
      // -3/16 ... 3/16 turn without a repeated axis; 1/16 ... 7/16 turn (negated for odd
      // orders) with one.
      int middle = repeated(o) ? 0x1000 + (int)(rng() % 0x6000) : (int)(rng() % 0x6000) - 0x3000;
      e.second = (uint16_t)(repeated(o) && odd ? -middle : middle);
      Mat3x4 m;
      r3d_euler_to_m34(&m, &e);
      EulerAngles back = {0, 0, 0, o.order};
      r3d_euler_from_m34(&back, &m);
      EXPECT_LE(std::abs(angle_diff(back.first, e.first)), 1) << o.axes << o.rotating;
      EXPECT_LE(std::abs(angle_diff(back.second, e.second)), 1) << o.axes << o.rotating;
      EXPECT_LE(std::abs(angle_diff(back.third, e.third)), 1) << o.axes << o.rotating;
      // The 4 x 4 forms go through the same conversion.
      Mat4x4 wide;
      r3d_euler_to_m4(&wide, &e);
      EulerAngles back4 = {0, 0, 0, o.order};
      r3d_euler_from_m4(&back4, &wide);
      EXPECT_EQ(back4.first, back.first);
      EXPECT_EQ(back4.third, back.third);
    }
  }
}

// At gimbal lock the third angle comes back as 0 and the first takes the whole turn, so
// the angles still give the same matrix.
TEST(R3dEuler, GimbalLockPutsTheTurnInTheFirstAngle) {
  for (const NamedOrder& o : ORDERS) {
    bool odd = (o.order & R3D_EULER_ODD) != 0;
    uint16_t lock = repeated(o) ? 0 : (odd ? 0xC000 : QUARTER);
    EulerAngles e = {5000, lock, 9000, o.order};
    Mat3x4 m, again;
    r3d_euler_to_m34(&m, &e);
    EulerAngles back = {1, 1, 1, o.order};
    r3d_euler_from_m34(&back, &m);
    EXPECT_EQ(o.rotating ? back.first : back.third, 0) << o.axes << o.rotating;
    r3d_euler_to_m34(&again, &back);
    expect_m34_near(again, m, 3e-4f, o.axes);
  }
}

TEST(R3dEuler, QuaternionFormMatchesTheMatrixForm) {
  std::mt19937 rng(41);
  for (const NamedOrder& o : ORDERS) {
    for (int n = 0; n < 20; n++) {
      // Even angles: the quaternion halves each angle by a shift, so an odd one loses half
      // a unit there.
      EulerAngles e = {(uint16_t)(rng() & 0xFFFE), (uint16_t)(rng() & 0xFFFE), (uint16_t)(rng() & 0xFFFE), o.order};
      Quaternion q;
      r3d_euler_to_quat(&q, &e);
      EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0f, 1e-6f);
      Mat3x4 from_quat, direct;
      r3d_quat_to_m34(&from_quat, &q);
      r3d_euler_to_m34(&direct, &e);
      expect_m34_near(from_quat, direct, 1e-5f, o.axes);
    }
  }
  // And back from the quaternion through its matrix.
  EulerAngles e = {1111, 2222, 3333, R3D_EULER_YXZ_R}, back = {0, 0, 0, R3D_EULER_YXZ_R};
  Quaternion q;
  r3d_euler_to_quat(&q, &e);
  r3d_euler_from_quat(&back, &q);
  EXPECT_LE(std::abs(angle_diff(back.first, e.first)), 1);
  EXPECT_LE(std::abs(angle_diff(back.second, e.second)), 1);
  EXPECT_LE(std::abs(angle_diff(back.third, e.third)), 1);
}

TEST(R3dQuaternion, QuarterTurnAboutZTakesXToY) {
  const float h = std::sqrt(0.5f);
  Quaternion q = {0, 0, h, h};
  Mat3x4 m, want;
  r3d_quat_to_m34(&m, &q);
  r3d_m34_rotate_z(&want, QUARTER);
  expect_m34_near(m, want, 1e-6f, "quarter about Z");
  Mat4x4 wide;
  r3d_quat_to_m4(&wide, &q);
  EXPECT_NEAR(wide.m[1], 1.0f, 1e-6f);  // row 0 (the image of X) is +Y
  EXPECT_EQ(wide.m[15], 1.0f);
}

TEST(R3dQuaternion, MatrixRoundTripTakesBothBranches) {
  std::mt19937 rng(43);
  std::normal_distribution<float> g(0.0f, 1.0f);
  auto same_rotation = [](const Quaternion& a, const Quaternion& b) {
    float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    return std::fabs(std::fabs(d) - 1.0f) < 1e-5f;
  };
  for (int n = 0; n < 200; n++) {
    Quaternion q = {g(rng), g(rng), g(rng), g(rng)};
    r3d_quat_normalise(&q, &q);
    Mat3x4 m;
    r3d_quat_to_m34(&m, &q);
    Quaternion back;
    r3d_quat_from_m34(&back, &m);
    EXPECT_TRUE(same_rotation(back, q)) << n;
    Mat4x4 wide;
    r3d_m4_from_m34(&wide, &m);
    Quaternion back4;
    r3d_quat_from_m4(&back4, &wide);
    EXPECT_TRUE(same_rotation(back4, q)) << n;
  }
  // Half turns have trace -1 and take the second branch, one per largest diagonal.
  struct {
    char axis;
    Quaternion want;
  } halves[] = {{'X', {1, 0, 0, 0}}, {'Y', {0, 1, 0, 0}}, {'Z', {0, 0, 1, 0}}};
  for (const auto& h : halves) {
    Mat3x4 m;
    axis_rotation(&m, h.axis, 0x8000);
    Quaternion q;
    r3d_quat_from_m34(&q, &m);
    EXPECT_TRUE(same_rotation(q, h.want)) << h.axis;
    EXPECT_NEAR(q.w, 0.0f, 1e-7f);
  }
}

TEST(R3dQuaternion, ProductAppliesTheRightFactorFirst) {
  std::mt19937 rng(47);
  std::normal_distribution<float> g(0.0f, 1.0f);
  const Quaternion one = {0, 0, 0, 1};
  for (int n = 0; n < 50; n++) {
    Quaternion p = {g(rng), g(rng), g(rng), g(rng)}, q = {g(rng), g(rng), g(rng), g(rng)};
    r3d_quat_normalise(&p, &p);
    r3d_quat_normalise(&q, &q);
    Quaternion pq;
    r3d_quat_mul(&pq, &p, &q);
    // The Hamilton product written out.
    EXPECT_NEAR(pq.x, p.w * q.x + p.x * q.w + p.y * q.z - p.z * q.y, 1e-5f);
    EXPECT_NEAR(pq.y, p.w * q.y - p.x * q.z + p.y * q.w + p.z * q.x, 1e-5f);
    EXPECT_NEAR(pq.z, p.w * q.z + p.x * q.y - p.y * q.x + p.z * q.w, 1e-5f);
    EXPECT_NEAR(pq.w, p.w * q.w - p.x * q.x - p.y * q.y - p.z * q.z, 1e-5f);
    // As matrices: q's rotation, then p's.
    Mat3x4 mp, mq, want, got;
    r3d_quat_to_m34(&mp, &p);
    r3d_quat_to_m34(&mq, &q);
    r3d_m34_mul(&want, &mq, &mp);
    r3d_quat_to_m34(&got, &pq);
    expect_m34_near(got, want, 1e-5f, "p q as a rotation");
    // The identity on the left changes nothing; the output may be an operand.
    Quaternion same;
    r3d_quat_mul(&same, &one, &q);
    EXPECT_NEAR(same.x, q.x, 1e-6f);
    EXPECT_NEAR(same.y, q.y, 1e-6f);
    EXPECT_NEAR(same.z, q.z, 1e-6f);
    EXPECT_NEAR(same.w, q.w, 1e-6f);
    Quaternion in_place = p;
    r3d_quat_mul(&in_place, &in_place, &q);
    EXPECT_EQ(in_place.x, pq.x);
    EXPECT_EQ(in_place.w, pq.w);
    // A quaternion times its conjugate is its squared length on the scalar part.
    Quaternion c, qc;
    r3d_quat_conjugate(&c, &q);
    r3d_quat_mul(&qc, &q, &c);
    EXPECT_NEAR(qc.x, 0.0f, 1e-6f);
    EXPECT_NEAR(qc.w, 1.0f, 1e-6f);
  }
}

TEST(R3dQuaternion, NormaliseMakesUnitLengthAndMendsZero) {
  Quaternion q = {0, 3, 0, 4}, out;
  r3d_quat_normalise(&out, &q);
  EXPECT_FLOAT_EQ(out.y, 0.6f);
  EXPECT_FLOAT_EQ(out.w, 0.8f);
  Quaternion zero = {0, 0, 0, 0};
  r3d_quat_normalise(&out, &zero);
  EXPECT_EQ(out.w, 1.0f);
  EXPECT_EQ(out.x, 0.0f);
}

float quat_dot(const Quaternion& a, const Quaternion& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

void expect_quat_near(const Quaternion& got, const Quaternion& want, float tol, const char* what) {
  EXPECT_NEAR(got.x, want.x, tol) << what;
  EXPECT_NEAR(got.y, want.y, tol) << what;
  EXPECT_NEAR(got.z, want.z, tol) << what;
  EXPECT_NEAR(got.w, want.w, tol) << what;
}

TEST(R3dQuaternion, SlerpRunsFromPToQTheShortWay) {
  const float h = std::sqrt(0.5f);
  const Quaternion p = {0, 0, 0, 1}, q = {0, 0, h, h}, neg_q = {0, 0, -h, -h};  // a quarter turn about Z
  Quaternion out;
  r3d_quat_slerp(&out, &p, &q, 0.0f, 0);
  expect_quat_near(out, p, 1e-6f, "t = 0");
  r3d_quat_slerp(&out, &p, &q, 1.0f, 0);
  expect_quat_near(out, q, 2e-4f, "t = 1");
  // q given with the opposite sign: the same end rotation, reached by the shorter arc.
  r3d_quat_slerp(&out, &p, &neg_q, 1.0f, 0);
  expect_quat_near(out, q, 2e-4f, "t = 1, negated q");
  // Halfway is an eighth of a turn about Z.
  r3d_quat_slerp(&out, &p, &q, 0.5f, 0);
  Mat3x4 m, want;
  r3d_quat_to_m34(&m, &out);
  r3d_m34_rotate_z(&want, 0x2000);
  expect_m34_near(m, want, 3e-4f, "t = 0.5");
  EXPECT_NEAR(quat_dot(out, out), 1.0f, 1e-4f);
  // Equal ends take the linear path.
  r3d_quat_slerp(&out, &q, &q, 0.3f, 0);
  expect_quat_near(out, q, 1e-6f, "equal ends");
}

// One extra spin adds 32766 units (not 32768) to the arc: at t = 1 the result is q turned
// by almost a half turn of the quaternion arc, that is nearly -q; at t = 0.5 it uses
// (arc + 32766) / 2 rounded towards zero.
TEST(R3dQuaternion, SlerpSpinsAddAlmostHalfTurns) {
  const float h = std::sqrt(0.5f);
  const Quaternion p = {0, 0, 0, 1}, q = {0, 0, h, h};
  const double arc_units = 8192.0;  // acos(p . q) = 45 degrees = 8192 units
  const double two_pi = 2.0 * 3.14159265358979323846;
  auto sin_units = [&](double u) { return std::sin(u * two_pi / 65536.0); };
  struct {
    float t;
    double r;
  } cases[] = {{1.0f, arc_units + 32766.0}, {0.5f, std::trunc((arc_units + 32766.0) / 2.0)}};
  for (const auto& c : cases) {
    Quaternion out;
    r3d_quat_slerp(&out, &p, &q, c.t, 1);
    double wq = sin_units(c.r) / sin_units(arc_units);
    double wp = sin_units(arc_units - c.r) / sin_units(arc_units);
    Quaternion want = {(float)(wp * p.x + wq * q.x), (float)(wp * p.y + wq * q.y), (float)(wp * p.z + wq * q.z),
                       (float)(wp * p.w + wq * q.w)};
    expect_quat_near(out, want, 1e-5f, "spins = 1");
  }
  Quaternion end;
  r3d_quat_slerp(&end, &p, &q, 1.0f, 1);
  EXPECT_NEAR(quat_dot(end, q), -1.0f, 1e-3f);
}

// NaN input reaches the angle conversion as a NaN; it gives angle 0, not an undefined
// integer conversion.
TEST(R3dEuler, NotANumberGivesZeroAngles) {
  Mat3x4 m = identity34();
  m.m[0][0] = m.m[1][2] = m.m[2][2] = std::nanf("");
  EulerAngles e = {5, 5, 5, R3D_EULER_XYZ_S};
  r3d_euler_from_m34(&e, &m);
  EXPECT_EQ(e.first, 0);
  EXPECT_EQ(e.second, 0);
  EXPECT_EQ(e.third, 0);
  const float inf = INFINITY;
  Quaternion out, p = {0, 0, 0, 1}, q = {0, 1, 0, 0};
  r3d_quat_slerp(&out, &p, &q, inf, 0);  // must not trap; the result is unspecified
  SUCCEED();
}

}  // namespace
