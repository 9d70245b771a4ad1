// Fixed-point kernel: 16.16 arithmetic with 64-bit intermediates, table-driven
// trigonometry and integer square roots. The tables are computed at compile time.
#include "r3d/core/r3d_fixed.h"

#include <bit>
#include <cstdint>

namespace {

// ---- Compile-time maths for the tables ----

constexpr double CX_PI = 3.14159265358979323846;
// 16-bit angle units per radian.
constexpr double CX_UNITS_PER_RADIAN = 65536.0 / (2.0 * CX_PI);

constexpr double cx_sqrt(double x) {
  if (x <= 0.0) return 0.0;
  double r = x > 1.0 ? x : 1.0;  // Newton's method from above converges monotonically
  for (int i = 0; i < 200; i++) {
    double next = 0.5 * (r + x / r);
    if (next >= r) break;
    r = next;
  }
  return r;
}

// Sine by its series after reduction to -pi/2 ... pi/2.
constexpr double cx_sin(double x) {
  while (x > CX_PI) x -= 2.0 * CX_PI;
  while (x < -CX_PI) x += 2.0 * CX_PI;
  if (x > CX_PI / 2) x = CX_PI - x;
  if (x < -CX_PI / 2) x = -CX_PI - x;
  double term = x, sum = x;
  for (int n = 1; n < 30; n++) {
    term *= -x * x / ((2.0 * n) * (2.0 * n + 1.0));
    sum += term;
  }
  return sum;
}

// Arc tangent by its series after two argument halvings (|x| <= tan(pi/16) then).
constexpr double cx_atan(double x) {
  double scale = 1.0;
  for (int i = 0; i < 2; i++) {
    x = x / (1.0 + cx_sqrt(1.0 + x * x));
    scale *= 2.0;
  }
  double power = x, sum = x;
  for (int n = 1; n < 40; n++) {
    power *= -x * x;
    sum += power / (2.0 * n + 1.0);
  }
  return scale * sum;
}

constexpr double cx_asin(double x) { return 2.0 * cx_atan(x / (1.0 + cx_sqrt(1.0 - x * x))); }

constexpr int64_t cx_round(double x) { return x >= 0.0 ? (int64_t)(x + 0.5) : -(int64_t)(-x + 0.5); }

constexpr std::array<int16_t, R3D_FIXED_SIN_ENTRIES> make_sin_table() {
  std::array<int16_t, R3D_FIXED_SIN_ENTRIES> t{};
  for (int n = 0; n < R3D_FIXED_SIN_ENTRIES; n++) {
    int64_t v = cx_round(cx_sin(2.0 * CX_PI * n / 256.0) * 32768.0);
    if (v > 32767) v = 32767;  // the peaks: 32768 does not fit a 16-bit entry
    if (v < -32768) v = -32768;
    t[n] = (int16_t)v;
  }
  return t;
}

// acos = false: arc sine; true: arc cosine, whose half turn is kept by its bit pattern.
constexpr std::array<int16_t, R3D_FIXED_ASIN_ENTRIES> make_asin_table(bool acos) {
  std::array<int16_t, R3D_FIXED_ASIN_ENTRIES> t{};
  for (int n = 0; n < R3D_FIXED_ASIN_ENTRIES; n++) {
    double s = cx_asin((n - 128) / 128.0);
    double a = acos ? CX_PI / 2 - s : s;
    t[n] = (int16_t)(uint16_t)cx_round(a * CX_UNITS_PER_RADIAN);
  }
  return t;
}

constexpr std::array<int16_t, R3D_FIXED_ATAN_ENTRIES> make_atan_table() {
  std::array<int16_t, R3D_FIXED_ATAN_ENTRIES> t{};
  for (int n = 0; n < R3D_FIXED_ATAN_ENTRIES; n++) t[n] = (int16_t)cx_round(cx_atan(n / 256.0) * CX_UNITS_PER_RADIAN);
  return t;
}

constexpr std::array<uint16_t, R3D_FIXED_ROOT_ENTRIES> make_root_table(bool reciprocal) {
  std::array<uint16_t, R3D_FIXED_ROOT_ENTRIES> t{};
  for (int i = 0; i < R3D_FIXED_ROOT_ENTRIES; i++) {
    double root = cx_sqrt(64.0 + i);
    t[i] = (uint16_t)cx_round(reciprocal ? 262144.0 / root : root * 4096.0);
  }
  return t;
}

}  // namespace

constinit const std::array<int16_t, R3D_FIXED_SIN_ENTRIES> g_fixed_sin = make_sin_table();
constinit const std::array<int16_t, R3D_FIXED_ASIN_ENTRIES> g_fixed_asin = make_asin_table(false);
constinit const std::array<int16_t, R3D_FIXED_ASIN_ENTRIES> g_fixed_acos = make_asin_table(true);
constinit const std::array<int16_t, R3D_FIXED_ATAN_ENTRIES> g_fixed_atan = make_atan_table();
constinit const std::array<uint16_t, R3D_FIXED_ROOT_ENTRIES> g_fixed_sqrt = make_root_table(false);
constinit const std::array<uint16_t, R3D_FIXED_ROOT_ENTRIES> g_fixed_rsqrt = make_root_table(true);

static_assert(make_sin_table()[64] == 32767 && make_sin_table()[192] == -32768 && make_sin_table()[0] == 0);
static_assert(make_atan_table()[256] == 0x2000 && make_asin_table(false)[256] == 0x4000);
static_assert((uint16_t)make_asin_table(true)[0] == 0x8000 && make_asin_table(true)[256] == 0);
static_assert(make_root_table(false)[0] == 32768 && make_root_table(true)[0] == 32768);

// ---- Helpers ----

// A 64-bit quotient clamped into 32 bits.
static int32_t saturate32(int64_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return (int32_t)v;
}

// num / den rounded towards zero, saturated; a zero divisor saturates by num's sign.
static int32_t saturating_div(int64_t num, int64_t den) {
  if (den == 0) return num > 0 ? INT32_MAX : (num < 0 ? INT32_MIN : 0);
  if (den == -1) return num == INT64_MIN ? INT32_MAX : saturate32(-num);
  return saturate32(num / den);
}

// The product a x b as an unsigned 64-bit value, so that sums of products wrap rather
// than overflow (sums of four full-range products can exceed 63 bits).
static uint64_t product(int32_t a, int32_t b) { return (uint64_t)((int64_t)a * (int64_t)b); }

static uint64_t square(int32_t a) { return product(a, a); }

// The table look-up with interpolation: entry u >> 8 plus the fraction u & 0xFF of the
// step to the next entry, in 16-bit modular arithmetic. The last entry has no neighbour,
// so an index on it (the arc sine's x = 1.0) reads it alone.
static int16_t table_lerp(const int16_t* table, uint32_t count, uint32_t u) {
  uint32_t h = u >> 8;
  int32_t l = (int32_t)(u & 0xFF);
  if (h >= count - 1) return table[count - 1];
  int16_t base = table[h];
  int16_t step = (int16_t)(uint16_t)(table[h + 1] - base);
  return (int16_t)(uint16_t)(base + ((l * step) >> 8));
}

// ---- Products ----

int32_t r3d_fixed_abs(int32_t a) { return a < 0 ? (int32_t)(0u - (uint32_t)a) : a; }

int32_t r3d_fixed_mul(int32_t a, int32_t b) { return (int32_t)((int64_t)product(a, b) >> 16); }

int32_t r3d_fixed_sqr(int32_t a) { return (int32_t)((int64_t)square(a) >> 16); }

int32_t r3d_fixed_mac2(int32_t a1, int32_t b1, int32_t a2, int32_t b2) {
  return (int32_t)((int64_t)(product(a1, b1) + product(a2, b2)) >> 16);
}

int32_t r3d_fixed_mac3(int32_t a1, int32_t b1, int32_t a2, int32_t b2, int32_t a3, int32_t b3) {
  return (int32_t)((int64_t)(product(a1, b1) + product(a2, b2) + product(a3, b3)) >> 16);
}

int32_t r3d_fixed_mac4(int32_t a1, int32_t b1, int32_t a2, int32_t b2, int32_t a3, int32_t b3, int32_t a4, int32_t b4) {
  return (int32_t)((int64_t)(product(a1, b1) + product(a2, b2) + product(a3, b3) + product(a4, b4)) >> 16);
}

int32_t r3d_fixed_fdot2(int16_t f1, int32_t b1, int16_t f2, int32_t b2) {
  return (int32_t)(((int64_t)f1 * b1 + (int64_t)f2 * b2) >> 15);
}

int32_t r3d_fixed_fdot3(int16_t f1, int32_t b1, int16_t f2, int32_t b2, int16_t f3, int32_t b3) {
  return (int32_t)(((int64_t)f1 * b1 + (int64_t)f2 * b2 + (int64_t)f3 * b3) >> 15);
}

int32_t r3d_fixed_fdot4(int16_t f1, int32_t b1, int16_t f2, int32_t b2, int16_t f3, int32_t b3, int16_t f4,
                        int32_t b4) {
  return (int32_t)(((int64_t)f1 * b1 + (int64_t)f2 * b2 + (int64_t)f3 * b3 + (int64_t)f4 * b4) >> 15);
}

int32_t r3d_fixed_len_sq2(int32_t x, int32_t y) { return (int32_t)((square(x) + square(y)) >> 16); }

int32_t r3d_fixed_len_sq3(int32_t x, int32_t y, int32_t z) {
  return (int32_t)((square(x) + square(y) + square(z)) >> 16);
}

int32_t r3d_fixed_len_sq4(int32_t x, int32_t y, int32_t z, int32_t w) {
  return (int32_t)((square(x) + square(y) + square(z) + square(w)) >> 16);
}

int32_t r3d_fixed_length2(int32_t x, int32_t y) { return (int32_t)r3d_fixed_sqrt64(square(x) + square(y)); }

int32_t r3d_fixed_length3(int32_t x, int32_t y, int32_t z) {
  return (int32_t)r3d_fixed_sqrt64(square(x) + square(y) + square(z));
}

int32_t r3d_fixed_length4(int32_t x, int32_t y, int32_t z, int32_t w) {
  return (int32_t)r3d_fixed_sqrt64(square(x) + square(y) + square(z) + square(w));
}

uint32_t r3d_fixed_rlength2(int32_t x, int32_t y) { return r3d_fixed_rsqrt64(square(x) + square(y)); }

uint32_t r3d_fixed_rlength3(int32_t x, int32_t y, int32_t z) {
  return r3d_fixed_rsqrt64(square(x) + square(y) + square(z));
}

uint32_t r3d_fixed_rlength4(int32_t x, int32_t y, int32_t z, int32_t w) {
  return r3d_fixed_rsqrt64(square(x) + square(y) + square(z) + square(w));
}

// ---- Divisions ----

int32_t r3d_fixed_div(int32_t a, int32_t b) { return saturating_div((int64_t)a * 65536, b); }

int32_t r3d_fixed_div_biased(int32_t a, int32_t b) {
  return saturating_div((int64_t)a * 65536 + (a < 0 ? 65535 : 0), b);
}

uint32_t r3d_fixed_div_frac31(int32_t a, int32_t b) {
  int64_t num = (int64_t)a * (INT64_C(1) << 31);
  if (b == 0) return a == 0 ? 0u : 0xFFFFFFFFu;
  int64_t q = num / b;
  if (q < 0) return 0;
  if (q > (int64_t)UINT32_MAX) return UINT32_MAX;
  return (uint32_t)q;
}

uint32_t r3d_fixed_one_minus_frac31(int32_t a, int32_t b) {
  if (b == 0) return 0;
  int64_t q = (int64_t)a * (INT64_C(1) << 30) / b;
  return (uint32_t)(uint64_t)((INT64_C(1) << 31) - 2 * q);
}

int32_t r3d_fixed_reciprocal(int32_t a) { return saturating_div(INT64_C(1) << 32, a); }

int32_t r3d_fixed_muldiv(int32_t a, int32_t b, int32_t c) { return saturating_div((int64_t)a * b, c); }

int32_t r3d_fixed_mac2_div(int32_t a1, int32_t b1, int32_t a2, int32_t b2, int32_t d) {
  return saturating_div((int64_t)(product(a1, b1) + product(a2, b2)), d);
}

int32_t r3d_fixed_mac3_div(int32_t a1, int32_t b1, int32_t a2, int32_t b2, int32_t a3, int32_t b3, int32_t d) {
  return saturating_div((int64_t)(product(a1, b1) + product(a2, b2) + product(a3, b3)), d);
}

int32_t r3d_fixed_mac4_div(int32_t a1, int32_t b1, int32_t a2, int32_t b2, int32_t a3, int32_t b3, int32_t a4,
                           int32_t b4, int32_t d) {
  return saturating_div((int64_t)(product(a1, b1) + product(a2, b2) + product(a3, b3) + product(a4, b4)), d);
}

// ---- Trigonometry ----

int32_t r3d_fixed_sin(uint16_t angle) { return 2 * table_lerp(g_fixed_sin.data(), R3D_FIXED_SIN_ENTRIES, angle); }

int32_t r3d_fixed_cos(uint16_t angle) {
  return 2 * table_lerp(g_fixed_sin.data(), R3D_FIXED_SIN_ENTRIES, (uint32_t)angle + 64 * 256);
}

// Maps -1.0 ... 1.0 onto the index range 0 ... 65536; x outside is clamped so that the
// look-up stays inside the table.
static uint32_t asin_index(int32_t x) {
  if (x > 65536) x = 65536;
  if (x < -65536) x = -65536;
  return (uint32_t)(x + 65536) >> 1;
}

uint16_t r3d_fixed_asin(int32_t x) {
  return (uint16_t)table_lerp(g_fixed_asin.data(), R3D_FIXED_ASIN_ENTRIES, asin_index(x));
}

uint16_t r3d_fixed_acos(int32_t x) {
  return (uint16_t)table_lerp(g_fixed_acos.data(), R3D_FIXED_ASIN_ENTRIES, asin_index(x));
}

// Reduces (x, y) to the first eighth of a turn, finds the angle a there (by table, or
// linearly when fast) and places it back by quadrant and by the larger magnitude.
static uint16_t atan2_reduced(int32_t y, int32_t x, bool fast) {
  if (y == 0) return x >= 0 ? 0 : 0x8000;
  uint32_t ay = y < 0 ? 0u - (uint32_t)y : (uint32_t)y;
  uint32_t ax = x < 0 ? 0u - (uint32_t)x : (uint32_t)x;
  if (ax == ay) {
    if (y > 0) return x > 0 ? 0x2000 : 0x6000;
    return x < 0 ? 0xA000 : 0xE000;
  }
  bool x_larger = ax > ay;
  uint32_t smaller = x_larger ? ay : ax;
  uint32_t larger = x_larger ? ax : ay;
  uint32_t r = (uint32_t)((((uint64_t)smaller << 32) / larger) >> 16);  // 0.16 fraction, below 1.0
  int32_t a = fast ? (int32_t)(r >> 3) : table_lerp(g_fixed_atan.data(), R3D_FIXED_ATAN_ENTRIES, r);
  int32_t angle;
  if (y > 0) {
    if (x >= 0)
      angle = x_larger ? a : 0x4000 - a;
    else
      angle = x_larger ? 0x8000 - a : 0x4000 + a;
  } else {
    if (x <= 0)
      angle = x_larger ? 0x8000 + a : 0xC000 - a;
    else
      angle = x_larger ? -a : 0xC000 + a;
  }
  return (uint16_t)angle;
}

uint16_t r3d_fixed_atan2(int32_t y, int32_t x) { return atan2_reduced(y, x, false); }

uint16_t r3d_fixed_atan2_fast(int32_t y, int32_t x) { return atan2_reduced(y, x, true); }

// ---- Square roots ----

uint16_t r3d_fixed_isqrt32(uint32_t x) {
  uint32_t remainder = 0, root = 0;
  for (int i = 0; i < 16; i++) {
    remainder = (remainder << 2) | (x >> 30);
    x <<= 2;
    root <<= 1;
    uint32_t trial = 2 * root + 1;
    if (trial <= remainder) {
      remainder -= trial;
      root |= 1;
    }
  }
  return (uint16_t)root;
}

uint32_t r3d_fixed_sqrt64(uint64_t x) {
  uint64_t remainder = 0, root = 0;
  for (int i = 0; i < 32; i++) {
    remainder = (remainder << 2) | (x >> 62);
    x <<= 2;
    root <<= 1;
    uint64_t trial = 2 * root + 1;
    if (trial <= remainder) {
      remainder -= trial;
      root |= 1;
    }
  }
  return (uint32_t)root;
}

// The even exponent e with 2^(e-2) <= x < 2^e, and the 8-bit mantissa m = 64 ... 255 of x
// over it: x is about m x 2^(e-8).
static int root_exponent(uint64_t x) { return ((63 - std::countl_zero(x)) | 1) + 1; }

static uint32_t root_mantissa(uint64_t x, int e) { return (uint32_t)(e >= 8 ? x >> (e - 8) : x << (8 - e)); }

uint16_t r3d_fixed_sqrt_fast(uint32_t x) {
  if (x == 0) return 0;
  int e = root_exponent(x);
  // sqrt(m) x 4096 x 2^(e/2 - 4) / 2^12 = sqrt(x).
  return (uint16_t)(g_fixed_sqrt[root_mantissa(x, e) - 64] >> (16 - e / 2));
}

uint32_t r3d_fixed_rsqrt64(uint64_t x) {
  if (x == 0) return 0;
  int e = root_exponent(x);
  // 2^32 / sqrt(x) = (2^18 / sqrt(m)) x 2^(18 - e/2).
  uint64_t r = g_fixed_rsqrt[root_mantissa(x, e) - 64];
  int shift = 18 - e / 2;
  if (shift < 0) return (uint32_t)(r >> -shift);
  r <<= shift;
  return r > UINT32_MAX ? UINT32_MAX : (uint32_t)r;
}

uint32_t r3d_fixed_rsqrt_fast(uint32_t x) { return r3d_fixed_rsqrt64(x); }
