// Fixed-point kernel of the 3D library: signed 32-bit 16.16 values (65536 = 1.0) and
// unsigned 16-bit angles (65536 to the turn). Products and sums of products are formed in
// 64 bits; the table functions interpolate between samples in 16-bit modular arithmetic.
//
// Limits the callers keep (the results outside them are defined but meaningless):
// quotients fit in 32 bits; lengths' sums of squares stay below 2^62; the arc sine and
// arc cosine take -1.0 ... 1.0. Where the plain rule would divide by zero or read past a
// table, these routines saturate or clamp instead (stated on each function); sums of
// full-range products wrap in 64 bits rather than overflow.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>

// Sine samples over a turn and a quarter: entry n = sin(n/256 turn) in units of 1/32768,
// n = 0 ... 320; the cosine reads 64 entries further on. The peaks (entries 64 and 320)
// hold 32767, the largest 16-bit value, in place of 32768.
constexpr int R3D_FIXED_SIN_ENTRIES = 321;
extern const std::array<int16_t, R3D_FIXED_SIN_ENTRIES> g_fixed_sin;
// Arc sine and arc cosine of (n - 128)/128 as 16-bit angles, n = 0 ... 256. The arc
// cosine's entry 0 (a half turn, 0x8000) is stored by its bit pattern, as -32768: the
// look-up works modulo 65536.
constexpr int R3D_FIXED_ASIN_ENTRIES = 257;
extern const std::array<int16_t, R3D_FIXED_ASIN_ENTRIES> g_fixed_asin;
extern const std::array<int16_t, R3D_FIXED_ASIN_ENTRIES> g_fixed_acos;
// Arc tangent of n/256 as a 16-bit angle, n = 0 ... 256 (entry 256 = 0x2000).
constexpr int R3D_FIXED_ATAN_ENTRIES = 257;
extern const std::array<int16_t, R3D_FIXED_ATAN_ENTRIES> g_fixed_atan;
// Square-root tables indexed by m - 64 for an 8-bit mantissa m = 64 ... 255:
// g_fixed_sqrt = sqrt(m) x 4096 and g_fixed_rsqrt = 2^18 / sqrt(m), rounded. Both go up to
// 65408 and 32768, so they are unsigned.
constexpr int R3D_FIXED_ROOT_ENTRIES = 192;
extern const std::array<uint16_t, R3D_FIXED_ROOT_ENTRIES> g_fixed_sqrt;
extern const std::array<uint16_t, R3D_FIXED_ROOT_ENTRIES> g_fixed_rsqrt;

// |a| (the absolute value of INT32_MIN is INT32_MIN, as in two's complement).
int32_t r3d_fixed_abs(int32_t a);
// (a x b) >> 16, rounded towards minus infinity.
int32_t r3d_fixed_mul(int32_t a, int32_t b);
// (a x a) >> 16.
int32_t r3d_fixed_sqr(int32_t a);
// (sum of ai x bi) >> 16: dot products of 2, 3 and 4 components.
int32_t r3d_fixed_mac2(int32_t a1, int32_t b1, int32_t a2, int32_t b2);
int32_t r3d_fixed_mac3(int32_t a1, int32_t b1, int32_t a2, int32_t b2, int32_t a3, int32_t b3);
int32_t r3d_fixed_mac4(int32_t a1, int32_t b1, int32_t a2, int32_t b2, int32_t a3, int32_t b3, int32_t a4, int32_t b4);
// (sum of fi x bi) >> 15: dot products of 1.15 fractions fi with 16.16 values bi.
int32_t r3d_fixed_fdot2(int16_t f1, int32_t b1, int16_t f2, int32_t b2);
int32_t r3d_fixed_fdot3(int16_t f1, int32_t b1, int16_t f2, int32_t b2, int16_t f3, int32_t b3);
int32_t r3d_fixed_fdot4(int16_t f1, int32_t b1, int16_t f2, int32_t b2, int16_t f3, int32_t b3, int16_t f4, int32_t b4);
// (sum of xi^2) >> 16: squared lengths in 16.16.
int32_t r3d_fixed_len_sq2(int32_t x, int32_t y);
int32_t r3d_fixed_len_sq3(int32_t x, int32_t y, int32_t z);
int32_t r3d_fixed_len_sq4(int32_t x, int32_t y, int32_t z, int32_t w);
// Lengths in 16.16, rounded down: r3d_fixed_sqrt64 of the exact 64-bit sum of squares.
int32_t r3d_fixed_length2(int32_t x, int32_t y);
int32_t r3d_fixed_length3(int32_t x, int32_t y, int32_t z);
int32_t r3d_fixed_length4(int32_t x, int32_t y, int32_t z, int32_t w);
// Approximate reciprocal lengths, 1/length as an unsigned 16.16 value:
// r3d_fixed_rsqrt64 of the exact sum of squares.
uint32_t r3d_fixed_rlength2(int32_t x, int32_t y);
uint32_t r3d_fixed_rlength3(int32_t x, int32_t y, int32_t z);
uint32_t r3d_fixed_rlength4(int32_t x, int32_t y, int32_t z, int32_t w);
// (a x 65536) / b rounded towards zero: the 16.16 quotient. A zero divisor or a quotient
// beyond 32 bits saturates to INT32_MAX / INT32_MIN by the quotient's sign (0 / 0 = 0).
int32_t r3d_fixed_div(int32_t a, int32_t b);
// (a x 65536 + (65535 when a < 0, else 0)) / b rounded towards zero; saturates as above.
int32_t r3d_fixed_div_biased(int32_t a, int32_t b);
// (a x 2^31) / b as an unsigned 1.31 fraction, for 0 <= a < 2b; a zero divisor or a
// quotient outside 32 bits gives 0xFFFFFFFF (or 0 for a negative one).
uint32_t r3d_fixed_div_frac31(int32_t a, int32_t b);
// 2^31 - 2 x ((a x 2^30) / b): the 1.31 fraction of 1 - a/b (low 32 bits); b = 0 gives 0.
uint32_t r3d_fixed_one_minus_frac31(int32_t a, int32_t b);
// 2^32 / a rounded towards zero: 1/a in 16.16, for |a| > 1; a = 0, 1 and -1 saturate.
int32_t r3d_fixed_reciprocal(int32_t a);
// (a x b) / c with a 64-bit product, rounded towards zero; saturates like r3d_fixed_div.
int32_t r3d_fixed_muldiv(int32_t a, int32_t b, int32_t c);
// (sum of ai x bi) / d rounded towards zero; saturates like r3d_fixed_div.
int32_t r3d_fixed_mac2_div(int32_t a1, int32_t b1, int32_t a2, int32_t b2, int32_t d);
int32_t r3d_fixed_mac3_div(int32_t a1, int32_t b1, int32_t a2, int32_t b2, int32_t a3, int32_t b3, int32_t d);
int32_t r3d_fixed_mac4_div(int32_t a1, int32_t b1, int32_t a2, int32_t b2, int32_t a3, int32_t b3, int32_t a4,
                           int32_t b4, int32_t d);
// Sine and cosine of a 16-bit angle in 16.16 (twice the interpolated sample): -65536 ...
// 65534, so a quarter turn gives 65534, not 65536.
int32_t r3d_fixed_sin(uint16_t angle);
int32_t r3d_fixed_cos(uint16_t angle);
// Arc sine and arc cosine of a 16.16 value as 16-bit angles; x is clamped to -1.0 ... 1.0.
uint16_t r3d_fixed_asin(int32_t x);
uint16_t r3d_fixed_acos(int32_t x);
// The 16-bit angle of the vector (x, y): 0 along +x, 0x4000 along +y, by table.
uint16_t r3d_fixed_atan2(int32_t y, int32_t x);
// The same with a linear approximation inside each eighth of a turn.
uint16_t r3d_fixed_atan2_fast(int32_t y, int32_t x);
// floor(sqrt(x)), two bits at a time.
uint16_t r3d_fixed_isqrt32(uint32_t x);
uint32_t r3d_fixed_sqrt64(uint64_t x);
// sqrt(x) from the 8 significant bits of x through g_fixed_sqrt (x = 0 gives 0).
uint16_t r3d_fixed_sqrt_fast(uint32_t x);
// 2^32 / sqrt(x) from the 8 significant bits of x through g_fixed_rsqrt: for x a sum of
// squares of 16.16 values, the reciprocal length in unsigned 16.16. x = 0 gives 0; x = 1
// (whose 2^32 does not fit) saturates to 0xFFFFFFFF.
uint32_t r3d_fixed_rsqrt_fast(uint32_t x);
uint32_t r3d_fixed_rsqrt64(uint64_t x);

// A float in 16.16, rounding toward zero and clamped to the 32-bit range (NaN gives 0).
inline int32_t r3d_fixed_of_double(double f) {
  double v = std::trunc(f * 65536.0);
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return int32_t(v);
}
