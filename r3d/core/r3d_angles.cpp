// Euler angles and quaternions. The matrices are the transposes of the usual
// column-vector forms, so that they apply to row vectors on the left like every other
// matrix of the library. Intermediate values are doubles; stored values are floats.
#include "r3d/core/r3d_angles.h"

#include <cmath>

#include "r3d/core/r3d_math.h"

namespace {

constexpr double PI = 3.14159265358979323846;
// One turn is 65536 units, about 10430.4 units per radian, so pi / 2 radians stands for 16384
// units. Multiplying by it turns radians into units and dividing turns units into radians.
constexpr double UNITS_PER_RADIAN = 65536.0 / (2.0 * PI);

// Being constexpr, the builder serves both the table definition and the static_assert below it.
constexpr std::array<std::array<uint8_t, 4>, R3D_EULER_ORDER_COUNT> make_euler_axes() {
  // Four entries, because first axis 2 reads index i + 1 = 3; the last entry repeats the first to
  // wrap round.
  constexpr uint8_t next[4] = {1, 2, 0, 1};
  std::array<std::array<uint8_t, 4>, R3D_EULER_ORDER_COUNT> t{};
  for (int order = 0; order < R3D_EULER_ORDER_COUNT; order++) {
    int i = order & 3;
    bool exists = i < 3;
    if (!exists) i = 0;
    int odd = (order & R3D_EULER_ODD) ? 1 : 0;
    // Order 4 (XZY_S) has i = 0 and odd = 1, so j = next[1] = 2 and k = next[0] = 1. The repeated
    // and exchanged bits do not alter the axes, so the same eight rows occur four times.
    t[order] = {(uint8_t)i, next[i + odd], next[i + 1 - odd], (uint8_t)(exists ? 1 : 0)};
  }
  return t;
}

// Sine and cosine of a 16-bit angle, reduced by quarter turns so that whole quarter turns
// are exact and the four quadrants agree to the last bit.
void sincos_units(uint16_t angle, double* s, double* c) {
  // The low 14 bits are the position inside a quarter turn, so r stays in [0, pi / 2). The top two
  // bits pick the quadrant.
  double r = (angle & 0x3FFF) / UNITS_PER_RADIAN;
  double s0 = std::sin(r), c0 = std::cos(r);
  // Each quarter turn maps (sin, cos) to (cos, -sin). For 0x4000, r is 0 and case 1 gives a sine
  // of exactly 1 and a zero cosine.
  switch (angle >> 14) {
    case 0: *s = s0, *c = c0; break;
    case 1: *s = c0, *c = -s0; break;
    case 2: *s = -s0, *c = -c0; break;
    default: *s = -c0, *c = s0; break;
  }
}

double sin_units(uint16_t angle) {
  double s, c;
  sincos_units(angle, &s, &c);
  return s;
}

// A count of angle units rounded towards zero, modulo 65536. Values that are not finite
// (a NaN matrix, an infinite t) give 0 rather than reach an integer conversion.
uint16_t units_to_angle(double units) {
  if (!std::isfinite(units)) return 0;
  // The fmod must come before the cast, since converting a double outside the int32 range is
  // undefined. It keeps the sign, and the unsigned cast then wraps: -1.5 becomes -1 and then
  // 65535.
  return (uint16_t)(int32_t)std::fmod(std::trunc(units), 65536.0);
}

uint16_t radians_to_angle(double radians) { return units_to_angle(radians * UNITS_PER_RADIAN); }

// Wraps modulo 65536: 16384 becomes 49152, while 0 and 32768 map to themselves.
uint16_t negate_angle(uint16_t a) { return (uint16_t)(0u - a); }

// The order table entry of an order byte.
const std::array<uint8_t, 4>& euler_axes(uint8_t order) { return g_euler_axes[order & (R3D_EULER_ORDER_COUNT - 1)]; }

}  // namespace

// constinit guarantees that the table is filled before any dynamic initialiser runs. The extern
// declaration in the header gives this const object external linkage.
constinit const std::array<std::array<uint8_t, 4>, R3D_EULER_ORDER_COUNT> g_euler_axes = make_euler_axes();

static_assert(make_euler_axes()[R3D_EULER_XYZ_S][1] == 1 && make_euler_axes()[R3D_EULER_XZY_S][1] == 2 &&
              make_euler_axes()[R3D_EULER_ZYX_S][2] == 0 && make_euler_axes()[3][3] == 0);

void r3d_angle_sincos(uint16_t angle, float* s, float* c) {
  double sd, cd;
  sincos_units(angle, &sd, &cd);
  *s = (float)sd;
  *c = (float)cd;
}

// ---- Euler angles ----

void r3d_euler_to_m34(Mat3x4* m, const EulerAngles* angles) {
  const auto& axes = euler_axes(angles->order);
  int i = axes[0], j = axes[1], k = axes[2];
  uint16_t a = angles->first, b = angles->second, c = angles->third;
  // Rotations about turning axes equal the same rotations about fixed axes in reverse order, so
  // swapping the outer angles lets one set of formulas serve both kinds.
  if (angles->order & R3D_EULER_EXCHANGED) {
    uint16_t swap = a;
    a = c;
    c = swap;
  }
  // The formulas below assume that (i, j, k) is a cyclic permutation. An odd one reverses the
  // sense of rotation, which negating all three angles makes up for.
  if (angles->order & R3D_EULER_ODD) {
    a = negate_angle(a);
    b = negate_angle(b);
    c = negate_angle(c);
  }
  double ci, si, cj, sj, ch, sh;
  sincos_units(a, &si, &ci);
  sincos_units(b, &sj, &cj);
  sincos_units(c, &sh, &ch);
  double cc = ci * ch, cs = ci * sh, sc = si * ch, ss = si * sh;
  double r[3][3];
  if (angles->order & R3D_EULER_REPEATED) {
    r[i][i] = cj;
    r[j][i] = sj * si;
    r[k][i] = sj * ci;
    r[i][j] = sj * sh;
    r[j][j] = cc - cj * ss;
    r[k][j] = -(sc + cj * cs);
    r[i][k] = -sj * ch;
    r[j][k] = cs + cj * sc;
    r[k][k] = cj * cc - ss;
  } else {
    // For XYZ_S with only third = 16384, cs is 1 and cc, sc and ss are 0. Row 0 becomes (0, 1, 0),
    // so +X goes to +Y.
    r[i][i] = cj * ch;
    r[j][i] = sj * sc - cs;
    r[k][i] = sj * cc + ss;
    r[i][j] = cj * sh;
    r[j][j] = sj * ss + cc;
    r[k][j] = sj * cs - sc;
    r[i][k] = -sj;
    r[j][k] = cj * si;
    r[k][k] = cj * ci;
  }
  for (int row = 0; row < 3; row++)
    for (int col = 0; col < 3; col++) m->m[row][col] = (float)r[row][col];
  m->m[3][0] = m->m[3][1] = m->m[3][2] = 0.0f;
}

void r3d_euler_from_m34(EulerAngles* angles, const Mat3x4* m) {
  const auto& axes = euler_axes(angles->order);
  int i = axes[0], j = axes[1], k = axes[2];
  auto at = [m](int row, int col) { return (double)m->m[row][col]; };
  double a, b, c;
  if (angles->order & R3D_EULER_REPEATED) {
    // This is the absolute sine of the middle angle, as the sine and cosine of a cancel in the sum
    // of squares. The positive root puts b between 0 and pi.
    double s = std::sqrt(at(j, i) * at(j, i) + at(k, i) * at(k, i));
    if (s > R3D_EULER_LIMIT) {
      a = std::atan2(at(j, i), at(k, i));
      b = std::atan2(s, at(i, i));
      c = std::atan2(at(i, j), -at(i, k));
    } else {
      // With no middle rotation left, the outer two turn about the same axis and cannot be told
      // apart. Taking c as 0 reduces these two elements to -sin a and cos a.
      a = std::atan2(-at(k, j), at(j, j));
      b = std::atan2(s, at(i, i));
      c = 0.0;
    }
  } else {
    // The absolute cosine of the middle angle, so b falls between -pi / 2 and pi / 2. While it is
    // above the limit, it scales both arguments of the other atan2 calls equally and drops out.
    double cy = std::sqrt(at(i, j) * at(i, j) + at(i, i) * at(i, i));
    if (cy > R3D_EULER_LIMIT) {
      a = std::atan2(at(j, k), at(k, k));
      b = std::atan2(-at(i, k), cy);
      c = std::atan2(at(i, j), at(i, i));
    } else {
      a = std::atan2(-at(k, j), at(j, j));
      b = std::atan2(-at(i, k), cy);
      c = 0.0;
    }
  }
  // Negative radians wrap to the upper half of the range here. Truncation means an angle may not
  // come back to the exact unit it started from.
  uint16_t first = radians_to_angle(a), second = radians_to_angle(b), third = radians_to_angle(c);
  // Undoes the negation and the exchange of r3d_euler_to_m34. All three angles are negated alike,
  // so the order of these two steps does not matter.
  if (angles->order & R3D_EULER_ODD) {
    first = negate_angle(first);
    second = negate_angle(second);
    third = negate_angle(third);
  }
  if (angles->order & R3D_EULER_EXCHANGED) {
    uint16_t swap = first;
    first = third;
    third = swap;
  }
  angles->first = first;
  angles->second = second;
  angles->third = third;
}

void r3d_euler_to_m4(Mat4x4* m, const EulerAngles* angles) {
  Mat3x4 r;
  r3d_euler_to_m34(&r, angles);
  r3d_m4_from_m34(m, &r);
}

void r3d_euler_from_m4(EulerAngles* angles, const Mat4x4* m) {
  Mat3x4 r;
  r3d_m34_from_m4(&r, m);
  r3d_euler_from_m34(angles, &r);
}

void r3d_euler_to_quat(Quaternion* q, const EulerAngles* angles) {
  const auto& axes = euler_axes(angles->order);
  int i = axes[0], j = axes[1], k = axes[2];
  uint16_t a = angles->first, c = angles->third;
  if (angles->order & R3D_EULER_EXCHANGED) {
    uint16_t swap = a;
    a = c;
    c = swap;
  }
  // Half angles as unsigned 16-bit values: a three-quarter turn halves to three eighths,
  // which gives the negated quaternion of the same rotation.
  uint16_t ha = a >> 1, hb = angles->second >> 1, hc = c >> 1;
  // An odd order needs all angles negated and the vector part flipped. Negating just the middle
  // half angle here and v[j] at the end gives the same four components. Halving comes first, so
  // 16384 becomes 8192 and then 57344, which is -8192.
  if (angles->order & R3D_EULER_ODD) hb = negate_angle(hb);
  double ci, si, cj, sj, ch, sh;
  sincos_units(ha, &si, &ci);
  sincos_units(hb, &sj, &cj);
  sincos_units(hc, &sh, &ch);
  double cc = ci * ch, cs = ci * sh, sc = si * ch, ss = si * sh;
  double v[3], w;
  if (angles->order & R3D_EULER_REPEATED) {
    v[i] = cj * (cs + sc);
    v[j] = sj * (cc + ss);
    v[k] = sj * (cs - sc);
    w = cj * (cc - ss);
  } else {
    v[i] = cj * sc - sj * cs;
    v[j] = cj * ss + sj * cc;
    v[k] = cj * cs - sj * sc;
    w = cj * cc + sj * ss;
  }
  if (angles->order & R3D_EULER_ODD) v[j] = -v[j];
  q->x = (float)v[0];
  q->y = (float)v[1];
  q->z = (float)v[2];
  q->w = (float)w;
}

// q should be of unit length, since the matrix step does not normalise it.
void r3d_euler_from_quat(EulerAngles* angles, const Quaternion* q) {
  Mat3x4 r;
  r3d_quat_to_m34(&r, q);
  r3d_euler_from_m34(angles, &r);
}

// ---- Quaternions ----

void r3d_quat_mul(Quaternion* out, const Quaternion* p, const Quaternion* q) {
  // The Hamilton product with eight multiplications.
  float px = p->x, py = p->y, pz = p->z, pw = p->w;
  // All eight inputs are copied before the first write to out, which is what allows out to be p or
  // q.
  float qx = q->x, qy = q->y, qz = q->z, qw = q->w;
  float g = (qx + qy) * (px + pz);
  float m = (pw + py) * (qw - qz);
  float o = (qw + qz) * (pw - py);
  float r = g + m + o;
  // t gathers the terms shared by the four results. With both inputs (0, 0, 0, 1), g = 0, m = o =
  // 1, r = 2 and t = 1, which gives (0, 0, 0, 1) again.
  float t = ((qx - qy) * (pz - px) + r) * 0.5f;
  out->x = (qw + qx) * (pw + px) + t - r;
  out->y = (qy + qz) * (pw - px) + t - o;
  out->z = (pz + py) * (qw - qx) + t - m;
  out->w = t + (qy - qz) * (pz - py) - g;
}

void r3d_quat_normalise(Quaternion* out, const Quaternion* q) {
  double len = std::sqrt((double)q->x * q->x + (double)q->y * q->y + (double)q->z * q->z + (double)q->w * q->w);
  // Written as a negated test so that a NaN length also gives the identity.
  if (!(len >= R3D_LENGTH_LIMIT)) {
    *out = {0.0f, 0.0f, 0.0f, 1.0f};
    return;
  }
  *out = {(float)(q->x / len), (float)(q->y / len), (float)(q->z / len), (float)(q->w / len)};
}

void r3d_quat_conjugate(Quaternion* out, const Quaternion* q) { *out = {-q->x, -q->y, -q->z, q->w}; }

void r3d_quat_slerp(Quaternion* out, const Quaternion* p, const Quaternion* q, float t, int16_t spins) {
  double qv[4] = {q->x, q->y, q->z, q->w};
  double pv[4] = {p->x, p->y, p->z, p->w};
  double d = pv[0] * qv[0] + pv[1] * qv[1] + pv[2] * qv[2] + pv[3] * qv[3];
  if (d < 0.0) {  // the shorter way round
    d = -d;
    for (double& c : qv) c = -c;
  }
  double wp, wq;
  // A dot product that rounding pushes above 1 also takes the linear branch, so acos gets no
  // argument above 1 and sin_arc is not zero.
  if (1.0 - d > R3D_SLERP_LIMIT) {
    uint16_t arc = radians_to_angle(std::acos(d));
    // With arc = 16384, t = 0.5 and no spins, r is 8192 and both weights are sin 45, about 0.707.
    double r = (double)t * ((double)arc + 32766.0 * spins);
    double sin_arc = sin_units(arc);
    wq = sin_units(units_to_angle(r)) / sin_arc;
    wp = sin_units(units_to_angle((double)arc - r)) / sin_arc;
  } else {
    // The linear weights ignore spins, and the result is not normalised.
    wp = 1.0 - t;
    wq = t;
  }
  out->x = (float)(wp * pv[0] + wq * qv[0]);
  out->y = (float)(wp * pv[1] + wq * qv[1]);
  out->z = (float)(wp * pv[2] + wq * qv[2]);
  out->w = (float)(wp * pv[3] + wq * qv[3]);
}

void r3d_quat_to_m34(Mat3x4* m, const Quaternion* q) {
  double x = q->x, y = q->y, z = q->z, w = q->w;
  // For (0, 0, sin 45, cos 45), 2zw is 1, so row 0 is (0, 1, 0). A zero quaternion gives the
  // identity matrix.
  m->m[0][0] = (float)(1.0 - 2.0 * (y * y + z * z));
  m->m[0][1] = (float)(2.0 * x * y + 2.0 * z * w);
  m->m[0][2] = (float)(2.0 * x * z - 2.0 * y * w);
  m->m[1][0] = (float)(2.0 * x * y - 2.0 * z * w);
  m->m[1][1] = (float)(1.0 - 2.0 * (x * x + z * z));
  m->m[1][2] = (float)(2.0 * y * z + 2.0 * x * w);
  m->m[2][0] = (float)(2.0 * x * z + 2.0 * y * w);
  m->m[2][1] = (float)(2.0 * y * z - 2.0 * x * w);
  m->m[2][2] = (float)(1.0 - 2.0 * (x * x + y * y));
  m->m[3][0] = m->m[3][1] = m->m[3][2] = 0.0f;
}

void r3d_quat_from_m34(Quaternion* q, const Mat3x4* m) {
  auto at = [m](int row, int col) { return (double)m->m[row][col]; };
  double trace = at(0, 0) + at(1, 1) + at(2, 2);
  double v[3], w;
  // For a rotation matrix, trace + 1 is 4w squared. In this branch s is at least 1, so the
  // divisions are well conditioned.
  if (trace >= 0.0) {
    double s = std::sqrt(trace + 1.0);
    w = s / 2.0;
    v[0] = (at(1, 2) - at(2, 1)) / (2.0 * s);
    v[1] = (at(2, 0) - at(0, 2)) / (2.0 * s);
    v[2] = (at(0, 1) - at(1, 0)) / (2.0 * s);
  } else {
    constexpr int next[3] = {1, 2, 0};
    // Picks the largest diagonal element, whose vector component is the largest, to keep h away
    // from zero. A half turn about Z has diagonal (-1, -1, 1): a = 2, h = 2, v[2] = 1 and w = 0.
    int a = at(1, 1) > at(0, 0) ? 1 : 0;
    if (at(2, 2) > at(a, a)) a = 2;
    int b = next[a], c = next[b];
    double h = std::sqrt(1.0 + at(a, a) - at(b, b) - at(c, c));
    v[a] = h / 2.0;
    w = (at(b, c) - at(c, b)) / (2.0 * h);
    v[b] = (at(a, b) + at(b, a)) / (2.0 * h);
    v[c] = (at(a, c) + at(c, a)) / (2.0 * h);
  }
  *q = {(float)v[0], (float)v[1], (float)v[2], (float)w};
}

void r3d_quat_to_m4(Mat4x4* m, const Quaternion* q) {
  Mat3x4 r;
  r3d_quat_to_m34(&r, q);
  r3d_m4_from_m34(m, &r);
}

void r3d_quat_from_m4(Quaternion* q, const Mat4x4* m) {
  Mat3x4 r;
  r3d_m34_from_m4(&r, m);
  r3d_quat_from_m34(q, &r);
}
