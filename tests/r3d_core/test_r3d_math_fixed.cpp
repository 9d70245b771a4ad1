// The 3D library's 16.16 kernel: exact results of the products and divisions, the
// saturating answers where the plain formula would divide by zero or overflow, the table
// trigonometry (including the sine peak that must not wrap) and the integer roots.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

#include "r3d/core/r3d_fixed.h"

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double UNITS_PER_RADIAN = 65536.0 / (2.0 * PI);

// The signed distance between two angles on the circle, in units.
int angle_diff(uint16_t a, uint16_t b) { return (int16_t)(uint16_t)(a - b); }

struct IntCase {
  const char* what;
  int64_t got;
  int64_t want;
};

TEST(R3dFixed, ProductsAndQuotientsGiveExactValues) {
  const IntCase cases[] = {
      {"mul 1.0 x 1.0", r3d_fixed_mul(0x10000, 0x10000), 0x10000},
      {"mul rounds towards minus infinity", r3d_fixed_mul(-1, 1), -1},
      {"mul 0.5 x 0.5", r3d_fixed_mul(0x8000, 0x8000), 0x4000},
      {"mul -1.5 x 2.0", r3d_fixed_mul(-0x18000, 0x20000), -0x30000},
      {"sqr -1.5", r3d_fixed_sqr(-0x18000), 0x24000},
      {"half a turn in degrees", r3d_fixed_mul(0x8000, 0x1680000), 0xB40000},
      {"degrees back to half a turn", r3d_fixed_muldiv(0xB40000, 0x10000, 0x1680000), 0x8000},
      {"div 1/3", r3d_fixed_div(0x10000, 0x30000), 0x5555},
      {"div rounds towards zero", r3d_fixed_div(-0x10000, 0x30000), -0x5555},
      {"div of a tiny negative", r3d_fixed_div(-1, 0x10000), -1},
      {"div_biased of a tiny negative", r3d_fixed_div_biased(-1, 0x10000), 0},
      {"div_biased of a positive", r3d_fixed_div_biased(0x30000, 0x20000), 0x18000},
      {"div_frac31 one half", r3d_fixed_div_frac31(1, 2), 0x40000000},
      {"div_frac31 just below 2", r3d_fixed_div_frac31(3, 2), 0xC0000000},
      {"one_minus_frac31 1 - 1/4", r3d_fixed_one_minus_frac31(1, 4), 0x60000000},
      {"one_minus_frac31 1 - 0", r3d_fixed_one_minus_frac31(0, 9), 0x80000000},
      {"reciprocal of 2.0", r3d_fixed_reciprocal(0x20000), 0x8000},
      {"reciprocal of -0.25", r3d_fixed_reciprocal(-0x4000), -0x40000},
      {"mac2", r3d_fixed_mac2(0x10000, 0x20000, 0x30000, 0x40000), 0xE0000},
      {"mac3 (1,2,3).(4,5,6)", r3d_fixed_mac3(0x10000, 0x40000, 0x20000, 0x50000, 0x30000, 0x60000), 0x200000},
      {"mac4 with negatives", r3d_fixed_mac4(0x10000, -0x10000, 0x10000, 0x10000, 0x8000, 0x20000, 0, 7), 0x10000},
      {"fdot2 halves of 2.0", r3d_fixed_fdot2(0x4000, 0x20000, 0x4000, 0x20000), 0x20000},
      {"fdot3 with a negative fraction", r3d_fixed_fdot3(-0x8000, 0x10000, 0, 5, 0x2000, 0x40000), 0},
      {"fdot4", r3d_fixed_fdot4(0x4000, 0x10000, 0x4000, 0x10000, 0x4000, 0x10000, 0x4000, 0x10000), 0x20000},
      {"len_sq2 (3, 4)", r3d_fixed_len_sq2(0x30000, 0x40000), 0x190000},
      {"len_sq3 (1, 2, 2)", r3d_fixed_len_sq3(0x10000, 0x20000, 0x20000), 0x90000},
      {"len_sq4 (1, 1, 1, 1)", r3d_fixed_len_sq4(0x10000, 0x10000, 0x10000, 0x10000), 0x40000},
      {"length2 (3, 4)", r3d_fixed_length2(0x30000, -0x40000), 0x50000},
      {"length3 (3, 4, 0)", r3d_fixed_length3(0x30000, 0x40000, 0), 0x50000},
      {"length4 (1, 1, 1, 1)", r3d_fixed_length4(0x10000, -0x10000, 0x10000, 0x10000), 0x20000},
      {"muldiv rounds towards zero", r3d_fixed_muldiv(-7, 1, 2), -3},
      {"mac2_div", r3d_fixed_mac2_div(3, 4, 5, 6, 7), 6},
      {"mac3_div negative", r3d_fixed_mac3_div(3, 4, 5, 6, -1, 1, -9), -4},
      {"mac4_div", r3d_fixed_mac4_div(1, 1, 1, 1, 1, 1, 1, 1, 4), 1},
      {"abs", r3d_fixed_abs(-0x12345), 0x12345},
  };
  for (const IntCase& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

// The divisions saturate where the plain formula would divide by zero or produce a
// quotient that does not fit: the result keeps the sign of the true quotient.
TEST(R3dFixed, DivisionsSaturateInsteadOfTrapping) {
  const IntCase cases[] = {
      {"div by zero, positive", r3d_fixed_div(1, 0), INT32_MAX},
      {"div by zero, negative", r3d_fixed_div(-1, 0), INT32_MIN},
      {"div 0 / 0", r3d_fixed_div(0, 0), 0},
      {"div quotient too large", r3d_fixed_div(0x7FFFFFFF, 1), INT32_MAX},
      {"div quotient too negative", r3d_fixed_div(0x7FFFFFFF, -1), INT32_MIN},
      {"div_biased by zero", r3d_fixed_div_biased(-5, 0), INT32_MIN},
      {"muldiv by zero", r3d_fixed_muldiv(-3, 4, 0), INT32_MIN},
      {"muldiv of -2^31 by -1", r3d_fixed_muldiv(INT32_MIN, 1, -1), INT32_MAX},
      {"mac2_div by zero", r3d_fixed_mac2_div(1, 1, 1, 1, 0), INT32_MAX},
      {"mac3_div by zero", r3d_fixed_mac3_div(0, 0, 0, 0, 0, 0, 0), 0},
      {"mac4_div by -1", r3d_fixed_mac4_div(INT32_MIN, INT32_MIN, 0, 0, 0, 0, 0, 0, -1), INT32_MIN},
      {"reciprocal of 0", r3d_fixed_reciprocal(0), INT32_MAX},
      {"reciprocal of 1 (2^32)", r3d_fixed_reciprocal(1), INT32_MAX},
      {"reciprocal of -1", r3d_fixed_reciprocal(-1), INT32_MIN},
      {"div_frac31 by zero", r3d_fixed_div_frac31(1, 0), 0xFFFFFFFF},
      {"div_frac31 beyond 2.0", r3d_fixed_div_frac31(5, 2), 0xFFFFFFFF},
      {"div_frac31 negative quotient", r3d_fixed_div_frac31(5, -2), 0},
      {"one_minus_frac31 by zero", r3d_fixed_one_minus_frac31(3, 0), 0},
  };
  for (const IntCase& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

// Degrees in 16.16 and 16-bit angles, as the chunk files' text form converts them: every
// angle comes back exactly.
TEST(R3dFixed, AngleDegreeConversionRoundTripsEveryAngle) {
  for (int32_t a = 0; a < 65536; a++) {
    int32_t degrees = r3d_fixed_mul(a, 0x1680000);
    ASSERT_EQ(degrees, a * 360) << a;
    ASSERT_EQ(r3d_fixed_muldiv(degrees, 0x10000, 0x1680000), a) << a;
  }
}

// The sine's peak samples are 32767: stored as 32768 they would wrap to -32768 in a 16-bit
// table and the sine of a quarter turn would come out as -1.0.
TEST(R3dFixed, SineTableHoldsItsPeaksWithoutWrapping) {
  EXPECT_EQ(g_fixed_sin[64], 32767);
  EXPECT_EQ(g_fixed_sin[320], 32767);
  EXPECT_EQ(g_fixed_sin[192], -32768);
  struct {
    uint16_t angle;
    int32_t sin, cos;
  } cases[] = {
      {0, 0, 65534},
      {0x4000, 65534, 0},
      {0x8000, 0, -65536},
      {0xC000, -65536, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(r3d_fixed_sin(c.angle), c.sin) << c.angle;
    EXPECT_EQ(r3d_fixed_cos(c.angle), c.cos) << c.angle;
  }
  // Every angle, including those interpolated next to the peaks, stays within a few
  // units of the true value and never changes sign wrongly.
  for (int a = 0; a < 65536; a++) {
    double r = a / UNITS_PER_RADIAN;
    ASSERT_NEAR(r3d_fixed_sin((uint16_t)a), std::sin(r) * 65536.0, 10.0) << a;
    ASSERT_NEAR(r3d_fixed_cos((uint16_t)a), std::cos(r) * 65536.0, 10.0) << a;
  }
}

TEST(R3dFixed, ArcSineAndCosineCoverTheirRangeAndClamp) {
  struct {
    int32_t x;
    uint16_t asin, acos;
  } cases[] = {
      {0x10000, 0x4000, 0},        {-0x10000, 0xC000, 0x8000}, {0, 0, 0x4000},
      {0x20000, 0x4000, 0},         // beyond 1.0: clamped
      {INT32_MIN, 0xC000, 0x8000},  // far below -1.0: clamped
  };
  for (const auto& c : cases) {
    EXPECT_EQ(r3d_fixed_asin(c.x), c.asin) << c.x;
    EXPECT_EQ(r3d_fixed_acos(c.x), c.acos) << c.x;
  }
  for (int32_t x = -58000; x <= 58000; x += 997) {
    double v = x / 65536.0;
    EXPECT_LE(std::abs(angle_diff(r3d_fixed_asin(x), (uint16_t)(int)std::lround(std::asin(v) * UNITS_PER_RADIAN))), 6)
        << x;
    EXPECT_LE(std::abs(angle_diff(r3d_fixed_acos(x), (uint16_t)(int)std::lround(std::acos(v) * UNITS_PER_RADIAN))), 6)
        << x;
  }
  // Next to -1.0 the arc cosine interpolates from its half-turn entry, held by its bit
  // pattern: modular arithmetic keeps the result just under a half turn.
  int32_t x = -0x10000 + 256;
  double want = std::acos(x / 65536.0) * UNITS_PER_RADIAN;
  EXPECT_NEAR(r3d_fixed_acos(x), want, 300.0);
}

TEST(R3dFixed, Atan2PlacesEachOctantAndTheAxes) {
  struct {
    int32_t y, x;
    uint16_t want;
  } cases[] = {
      {1, 1, 0x2000},
      {0, -5, 0x8000},
      {-3, 0, 0xC000},
      {-7, -7, 0xA000},
      {0, 0, 0},
      {0, 9, 0},
      {4, 0, 0x4000},
      {5, -5, 0x6000},
      {-5, 5, 0xE000},
      {INT32_MIN, INT32_MIN, 0xA000},
      {INT32_MIN, 0, 0xC000},
  };
  for (const auto& c : cases) EXPECT_EQ(r3d_fixed_atan2(c.y, c.x), c.want) << c.y << ", " << c.x;
  EXPECT_EQ(r3d_fixed_atan2_fast(-3, 0), 0xC000);
  EXPECT_EQ(r3d_fixed_atan2_fast(-7, -7), 0xA000);
  EXPECT_EQ(r3d_fixed_atan2_fast(3, 0), 0x4000);
  // Around the whole circle, one vector in each of many directions: the table form is
  // within two units, the linear form within its approximation error.
  for (int a = 0; a < 65536; a += 113) {
    double r = a / UNITS_PER_RADIAN;
    int32_t y = (int32_t)std::lround(std::sin(r) * 1e6), x = (int32_t)std::lround(std::cos(r) * 1e6);
    EXPECT_LE(std::abs(angle_diff(r3d_fixed_atan2(y, x), (uint16_t)a)), 2) << a;
    EXPECT_LE(std::abs(angle_diff(r3d_fixed_atan2_fast(y, x), (uint16_t)a)), 800) << a;
  }
}

TEST(R3dFixed, IntegerRootsAreFloors) {
  EXPECT_EQ(r3d_fixed_isqrt32(0xFFFFFFFFu), 0xFFFF);
  EXPECT_EQ(r3d_fixed_isqrt32(15), 3);
  EXPECT_EQ(r3d_fixed_isqrt32(16), 4);
  EXPECT_EQ(r3d_fixed_isqrt32(0), 0);
  EXPECT_EQ(r3d_fixed_sqrt64(UINT64_MAX), 0xFFFFFFFFu);
  EXPECT_EQ(r3d_fixed_sqrt64(UINT64_C(0xFFFFFFFE00000001)), 0xFFFFFFFFu);  // (2^32 - 1)^2
  EXPECT_EQ(r3d_fixed_sqrt64(UINT64_C(0xFFFFFFFE00000000)), 0xFFFFFFFEu);
  std::mt19937_64 rng(7);
  for (int i = 0; i < 2000; i++) {
    uint64_t x = rng() >> (rng() % 64);
    uint64_t r = r3d_fixed_sqrt64(x);
    ASSERT_LE(r * r, x) << x;
    if (r < 0xFFFFFFFFu) {
      ASSERT_GT((r + 1) * (r + 1), x) << x;  // (r + 1)^2 fits below 2^64
    }
    uint32_t x32 = (uint32_t)x;
    uint32_t r32 = r3d_fixed_isqrt32(x32);
    ASSERT_LE((uint64_t)r32 * r32, x32) << x32;
    ASSERT_GT((uint64_t)(r32 + 1) * (r32 + 1), x32) << x32;
  }
}

// The fast roots read 8 significant bits (a mantissa of at least 64), so they are good
// to 0.8 percent.
TEST(R3dFixed, FastRootsFollowTheTables) {
  EXPECT_EQ(r3d_fixed_sqrt_fast(0), 0);
  EXPECT_EQ(r3d_fixed_sqrt_fast(1), 1);
  EXPECT_EQ(r3d_fixed_sqrt_fast(4), 2);
  EXPECT_EQ(r3d_fixed_sqrt_fast(0x10000), 0x100);
  EXPECT_EQ(r3d_fixed_rsqrt_fast(0), 0u);
  EXPECT_EQ(r3d_fixed_rsqrt_fast(1), 0xFFFFFFFFu);  // 2^32 does not fit: saturated
  EXPECT_EQ(r3d_fixed_rsqrt64(0), 0u);
  EXPECT_EQ(r3d_fixed_rlength3(0x10000, 0, 0), 0x10000u);  // 1 / 1.0
  EXPECT_EQ(r3d_fixed_rlength2(0, 0x40000), 0x4000u);      // 1 / 4.0
  EXPECT_NEAR((double)r3d_fixed_rlength4(0x30000, 0x40000, 0, 0), 65536.0 / 5.0, 65536.0 / 5.0 * 0.006);
  EXPECT_NEAR((double)r3d_fixed_rlength3(0x10000, 0x10000, 0x10000), 65536.0 / std::sqrt(3.0), 230.0);
  std::mt19937_64 rng(11);
  for (int i = 0; i < 2000; i++) {
    uint64_t x64 = (rng() >> (rng() % 64)) | 2;
    uint32_t x = (uint32_t)(x64 >> (rng() % 32)) | 2;
    double root = std::sqrt((double)x);
    ASSERT_NEAR(r3d_fixed_sqrt_fast(x), root, root * 0.008 + 1.0) << x;
    ASSERT_NEAR((double)r3d_fixed_rsqrt_fast(x), 4294967296.0 / root, 4294967296.0 / root * 0.008) << x;
    double root64 = std::sqrt((double)x64);
    ASSERT_NEAR((double)r3d_fixed_rsqrt64(x64), 4294967296.0 / root64, 4294967296.0 / root64 * 0.008 + 1.0) << x64;
  }
}

}  // namespace
