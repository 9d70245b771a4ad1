// The 3D library's matrices and transforms: the row-vector convention and turning senses
// everything else builds on, which side the pre and post forms multiply, the inverses and
// their failure rule, and the seven transform kinds with their conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>

#include "r3d/core/r3d_math.h"
#include "tests/r3d_core/test_r3d_math_util.h"

namespace {

using r3d_math_test::expect_m34_near;
using r3d_math_test::expect_m4_near;
using r3d_math_test::expect_vec_near;
using r3d_math_test::identity34;
using r3d_math_test::QUARTER;

// General tolerance for coordinates of a few units. Floats near 5 lie about 5e-7 apart, so 1e-5
// leaves room for the rounding of several products and sums. Tests that expect untouched or
// bit-equal output pass 0 instead.
constexpr float TOL = 1e-5f;

// Fills the matrix, translation row included, with one value. A constructor run on such a matrix
// must write all twelve elements, because a skipped one keeps the 7 or 9 and spoils the result.
// The same fill shows that a failed call wrote nothing.
Mat3x4 filled34(float v) {
  Mat3x4 m;
  for (auto& row : m.m)
    for (float& e : row) e = v;
  return m;
}

// Swaps rows and columns of the flat array, where row r, column c sits at r * 4 + c: element 1
// (row 0, column 1) goes to index 4. It builds the reference matrix for the apply forms whose
// names end in _t.
Mat4x4 transpose4(const Mat4x4& m) {
  Mat4x4 t;
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++) t.m[c * 4 + r] = m.m[r * 4 + c];
  return t;
}

float dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Passes for a proper rotation, whatever the translation row holds. The dot products check unit
// length (i == j) and right angles (i != j). A mirrored set of axes would pass those too, so the
// determinant must also be +1 and not -1. A NaN element fails as well, since EXPECT_NEAR does not
// accept one.
void expect_orthonormal(const Mat3x4& m, const char* what) {
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) EXPECT_NEAR(dot3(m.m[i], m.m[j]), i == j ? 1.0f : 0.0f, 1e-5f) << what << i << j;
  float det = r3d_m3_determinant(m.m[0][0], m.m[0][1], m.m[0][2], m.m[1][0], m.m[1][1], m.m[1][2], m.m[2][0], m.m[2][1],
                                 m.m[2][2]);
  EXPECT_NEAR(det, 1.0f, 1e-5f) << what << " keeps handedness";
}

// Angles are 16-bit with 65536 units to a full turn, so 0x8000 is a half turn and 0xC000 three
// quarters. The table fixes the sense of each single-axis turn as X to Y, Y to Z, Z to X; a
// flipped sine sign would land on the opposite axis and fail.
TEST(R3dMatrix, RotationsTurnTheRightWay) {
  const float X[3] = {1, 0, 0}, Y[3] = {0, 1, 0}, Z[3] = {0, 0, 1}, NEG_X[3] = {-1, 0, 0}, NEG_Z[3] = {0, 0, -1};
  struct {
    const char* what;
    std::function<void(Mat3x4*)> build;
    // Input and expected output point into the axis arrays above, which have to outlive the table.
    const float* in;
    const float* want;
  } cases[] = {
      {"about X a quarter: +Y to +Z", [](Mat3x4* m) { r3d_m34_rotate_x(m, QUARTER); }, Y, Z},
      {"about Y a quarter: +Z to +X", [](Mat3x4* m) { r3d_m34_rotate_y(m, QUARTER); }, Z, X},
      {"about Z a quarter: +X to +Y", [](Mat3x4* m) { r3d_m34_rotate_z(m, QUARTER); }, X, Y},
      {"about Z a half turn", [](Mat3x4* m) { r3d_m34_rotate_z(m, 0x8000); }, X, NEG_X},
      {"about X three quarters: +Y to -Z", [](Mat3x4* m) { r3d_m34_rotate_x(m, 0xC000); }, Y, NEG_Z},
      {"about the axis X", [&](Mat3x4* m) { r3d_m34_rotate(m, QUARTER, X); }, Y, Z},
      {"about the axis Y", [&](Mat3x4* m) { r3d_m34_rotate(m, QUARTER, Y); }, Z, X},
      {"about the axis Z", [&](Mat3x4* m) { r3d_m34_rotate(m, QUARTER, Z); }, X, Y},
      {"rolling ball dragged right: about +Y", [](Mat3x4* m) { r3d_m34_roll(m, 1, 0, 0); }, Z, X},
  };
  for (const auto& c : cases) {
    // The matrix starts out as sevens, so a builder that counts on an identity or zeroed matrix
    // gives a wrong point.
    Mat3x4 m = filled34(7.0f);
    c.build(&m);
    float out[3];
    r3d_m34_apply_point(out, c.in, &m);
    expect_vec_near(out, c.want, 3, 1e-7f, c.what);
  }
  // The general axis formula agrees with the single-axis forms at every angle tried.
  for (int a = 0; a < 65536; a += 4099) {
    // The step of 4099 is 4096 + 3, which gives 16 angles from 0 to 61485. Apart from 0 none is a
    // multiple of an eighth turn, so sine and cosine are both non-zero and differ in size;
    // swapping them would show.
    Mat3x4 single, general;
    r3d_m34_rotate_x(&single, (uint16_t)a);
    r3d_m34_rotate(&general, (uint16_t)a, X);
    expect_m34_near(general, single, 1e-6f, "rotate about X");
    r3d_m34_rotate_y(&single, (uint16_t)a);
    r3d_m34_rotate(&general, (uint16_t)a, Y);
    expect_m34_near(general, single, 1e-6f, "rotate about Y");
    r3d_m34_rotate_z(&single, (uint16_t)a);
    r3d_m34_rotate(&general, (uint16_t)a, Z);
    expect_m34_near(general, single, 1e-6f, "rotate about Z");
  }
  Mat2x3 m2;
  r3d_m23_rotate(&m2, QUARTER);
  float p2[2] = {1, 0}, out2[2];
  r3d_m23_apply_point(out2, p2, &m2);
  // The 2D turn has the sense of the 3D turn about Z, so the first two components of Y serve as
  // the expected point.
  expect_vec_near(out2, Y, 2, 1e-7f, "2D quarter turn: +x to +y");
}

TEST(R3dMatrix, ProductAppliesItsFirstOperandFirst) {
  Mat3x4 rot, move, ab, ba;
  r3d_m34_rotate_z(&rot, QUARTER);
  r3d_m34_translate(&move, 5, 0, 0);
  // Points are rows multiplied from the left, p x first x second, so the left operand acts first.
  // Through ab, (1, 0, 0) turns to (0, 1, 0) and then moves to (5, 1, 0). Through ba it moves to
  // (6, 0, 0) first and then turns to (0, 6, 0).
  r3d_m34_mul(&ab, &rot, &move);
  r3d_m34_mul(&ba, &move, &rot);
  const float p[3] = {1, 0, 0};
  const float turn_then_move[3] = {5, 1, 0}, move_then_turn[3] = {0, 6, 0};
  float out[3];
  r3d_m34_apply_point(out, p, &ab);
  expect_vec_near(out, turn_then_move, 3, TOL, "rotate x translate");
  r3d_m34_apply_point(out, p, &ba);
  expect_vec_near(out, move_then_turn, 3, TOL, "translate x rotate");

  // A pre translation moves along the matrix's own X axis, a post one along the world's.
  const float origin[3] = {0, 0, 0}, own_x[3] = {0, 1, 0}, world_x[3] = {1, 0, 0};
  // Both start from the same quarter turn. With the pre form the origin is moved to (1, 0, 0) and
  // then turned, ending at (0, 1, 0). With the post form the turn leaves the origin in place and
  // the move comes after it, ending at (1, 0, 0).
  Mat3x4 pre = rot, post = rot;
  r3d_m34_pre_translate(&pre, 1, 0, 0);
  r3d_m34_post_translate(&post, 1, 0, 0);
  r3d_m34_apply_point(out, origin, &pre);
  expect_vec_near(out, own_x, 3, TOL, "pre_translate");
  r3d_m34_apply_point(out, origin, &post);
  expect_vec_near(out, world_x, 3, TOL, "post_translate");
}

// Each pre form equals the operand times the matrix, each post form the matrix times the
// operand, with the operand built by the plain constructor.
TEST(R3dMatrix, PreAndPostFormsMultiplyOnTheirSide) {
  // The fixed seed makes the generator repeat its sequence on each run. The values drawn through a
  // standard distribution can still differ between library implementations, so the checks compare
  // computed results with each other and hold no recorded numbers.
  std::mt19937 rng(3);
  const Mat3x4 base = r3d_math_test::random_affine(rng);
  // Not quite a unit vector: its squared length is 0.09 + 0.25 + 0.64 = 0.98. The plain, pre and
  // post rotations therefore have to agree on how they treat the axis length as well as on the
  // angle.
  const float axis[3] = {0.3f, -0.5f, 0.8f};
  using Op = std::function<void(Mat3x4*)>;
  // build overwrites its matrix, while pre and post update the one they are given. The parameters
  // in a row must be the same in all three, or the comparison below means nothing.
  struct {
    const char* what;
    Op build, pre, post;
  } cases[] = {
      {"rotate_x", [](Mat3x4* m) { r3d_m34_rotate_x(m, 1234); }, [](Mat3x4* m) { r3d_m34_pre_rotate_x(m, 1234); },
       [](Mat3x4* m) { r3d_m34_post_rotate_x(m, 1234); }},
      {"rotate_y", [](Mat3x4* m) { r3d_m34_rotate_y(m, 777); }, [](Mat3x4* m) { r3d_m34_pre_rotate_y(m, 777); },
       [](Mat3x4* m) { r3d_m34_post_rotate_y(m, 777); }},
      {"rotate_z", [](Mat3x4* m) { r3d_m34_rotate_z(m, 40000); }, [](Mat3x4* m) { r3d_m34_pre_rotate_z(m, 40000); },
       [](Mat3x4* m) { r3d_m34_post_rotate_z(m, 40000); }},
      {"rotate", [&](Mat3x4* m) { r3d_m34_rotate(m, 9000, axis); },
       [&](Mat3x4* m) { r3d_m34_pre_rotate(m, 9000, axis); }, [&](Mat3x4* m) { r3d_m34_post_rotate(m, 9000, axis); }},
      {"translate", [](Mat3x4* m) { r3d_m34_translate(m, 1, -2, 3); },
       [](Mat3x4* m) { r3d_m34_pre_translate(m, 1, -2, 3); }, [](Mat3x4* m) { r3d_m34_post_translate(m, 1, -2, 3); }},
      {"scale", [](Mat3x4* m) { r3d_m34_scale(m, 2, 3, -4); }, [](Mat3x4* m) { r3d_m34_pre_scale(m, 2, 3, -4); },
       [](Mat3x4* m) { r3d_m34_post_scale(m, 2, 3, -4); }},
      {"shear_x", [](Mat3x4* m) { r3d_m34_shear_x(m, 0.5f, -1); }, [](Mat3x4* m) { r3d_m34_pre_shear_x(m, 0.5f, -1); },
       [](Mat3x4* m) { r3d_m34_post_shear_x(m, 0.5f, -1); }},
      {"shear_y", [](Mat3x4* m) { r3d_m34_shear_y(m, 2, 0.25f); }, [](Mat3x4* m) { r3d_m34_pre_shear_y(m, 2, 0.25f); },
       [](Mat3x4* m) { r3d_m34_post_shear_y(m, 2, 0.25f); }},
      {"shear_z", [](Mat3x4* m) { r3d_m34_shear_z(m, -3, 1); }, [](Mat3x4* m) { r3d_m34_pre_shear_z(m, -3, 1); },
       [](Mat3x4* m) { r3d_m34_post_shear_z(m, -3, 1); }},
  };
  for (const auto& c : cases) {
    Mat3x4 op, want_pre, want_post;
    c.build(&op);
    // The expected values come from the general product, whose operand order is pinned by the test
    // before this one. As base is a general affine matrix, multiplying on the wrong side gives a
    // clearly different result.
    r3d_m34_mul(&want_pre, &op, &base);
    r3d_m34_mul(&want_post, &base, &op);
    Mat3x4 pre = base, post = base;
    c.pre(&pre);
    c.post(&post);
    expect_m34_near(pre, want_pre, TOL, c.what);
    expect_m34_near(post, want_post, TOL, c.what);
  }
  // A second random matrix checks the general in-place products, where the source operand is also
  // the destination and must be read before it is overwritten.
  Mat3x4 n = r3d_math_test::random_affine(rng), pre = base, post = base, want;
  r3d_m34_pre_mul(&pre, &n);
  r3d_m34_mul(&want, &n, &base);
  expect_m34_near(pre, want, TOL, "pre_mul");
  r3d_m34_post_mul(&post, &n);
  r3d_m34_mul(&want, &base, &n);
  expect_m34_near(post, want, TOL, "post_mul");
}

TEST(R3dMatrix, ShearsAndScalesMoveTheAxesTheyName) {
  // Three different coordinates make each term traceable. For shear_x(10, 100) row 0 is (1, 10,
  // 100), so x = 1 adds 10 to y and 100 to z: (1, 2 + 10, 3 + 100) = (1, 12, 103). For shear_y the
  // factor is y = 2, for shear_z it is z = 3.
  const float p[3] = {1, 2, 3};
  struct {
    const char* what;
    std::function<void(Mat3x4*)> build;
    float want[3];
  } cases[] = {
      {"shear_x: row 0 = (1, a, b)", [](Mat3x4* m) { r3d_m34_shear_x(m, 10, 100); }, {1, 12, 103}},
      {"shear_y: row 1 = (a, 1, b)", [](Mat3x4* m) { r3d_m34_shear_y(m, 10, 100); }, {21, 2, 203}},
      {"shear_z: row 2 = (a, b, 1)", [](Mat3x4* m) { r3d_m34_shear_z(m, 10, 100); }, {31, 302, 3}},
      {"scale", [](Mat3x4* m) { r3d_m34_scale(m, 2, -1, 0.5f); }, {2, -2, 1.5f}},
      {"box (-2, 0, 1)-(4, 0, 5): flat Y keeps scale 1",
       [](Mat3x4* m) {
         // Boxes are stored as the minimum corner followed by the maximum one. This one has centre
         // (1, 0, 3) and half sizes (3, 0, 2). A half size of 0 would flatten Y and make the
         // matrix singular, so the scale there is 1: (1, 2, 3) goes to (4, 2, 9).
         const float box[6] = {-2, 0, 1, 4, 0, 5};
         r3d_m34_from_box(m, box);
       },
       {1 + 3 * 1, 0 + 2, 3 + 2 * 3}},
  };
  for (const auto& c : cases) {
    Mat3x4 m = filled34(9.0f);
    c.build(&m);
    float out[3];
    r3d_m34_apply_point(out, p, &m);
    expect_vec_near(out, c.want, 3, TOL, c.what);
  }
  // The box map takes the cube's corners to the box's.
  const float box[6] = {-2, -1, 1, 4, 3, 5}, lo[3] = {-1, -1, -1}, hi[3] = {1, 1, 1};
  Mat3x4 m;
  // The map scales by the half sizes (3, 2, 2) and then moves to the centre (1, 1, 3). The corner
  // (-1, -1, -1) thus goes to (-2, -1, 1) and (1, 1, 1) to (4, 3, 5), the two halves of the box
  // array.
  r3d_m34_from_box(&m, box);
  float out[3];
  r3d_m34_apply_point(out, lo, &m);
  expect_vec_near(out, box, 3, TOL, "box min corner");
  r3d_m34_apply_point(out, hi, &m);
  expect_vec_near(out, box + 3, 3, TOL, "box max corner");
}

TEST(R3dMatrix, InverseUndoesTheMatrixAndReturnsTheDeterminant) {
  std::mt19937 rng(5);
  for (int i = 0; i < 50; i++) {
    Mat3x4 m = r3d_math_test::random_affine(rng), inv, prod;
    // The return value is the determinant of the 3 x 3 part. Its size varies with the random
    // matrix, so the tolerance below is a fraction of it and not a fixed amount.
    float det = r3d_m34_inverse(&inv, &m);
    EXPECT_NEAR(det,
                r3d_m3_determinant(m.m[0][0], m.m[0][1], m.m[0][2], m.m[1][0], m.m[1][1], m.m[1][2], m.m[2][0],
                                   m.m[2][1], m.m[2][2]),
                std::fabs(det) * 1e-5f);
    // Multiplying on both sides also checks the translation row, which must be carried back
    // through the inverted 3 x 3 part and not merely negated.
    r3d_m34_mul(&prod, &m, &inv);
    expect_m34_near(prod, identity34(), 1e-5f, "m x inverse");
    r3d_m34_mul(&prod, &inv, &m);
    expect_m34_near(prod, identity34(), 1e-5f, "inverse x m");
    Mat3x4 in_place = m;
    // Source and destination may be the same matrix, so the inverse has to finish reading its
    // input before it stores over it.
    r3d_m34_inverse(&in_place, &in_place);
    expect_m34_near(in_place, inv, 1e-6f, "in place");

    // The lp form is compared on a rigid matrix, one that turns and moves without scaling. There
    // the inverse of the 3 x 3 part is its transpose; with scale or shear in the matrix the two
    // functions would not agree.
    Mat3x4 rigid = r3d_math_test::random_rigid(rng), lp, general;
    r3d_m34_lp_inverse(&lp, &rigid);
    r3d_m34_inverse(&general, &rigid);
    expect_m34_near(lp, general, 1e-5f, "lp_inverse of a rigid matrix");
  }
  // A uniformly tiny scale is regular: the relative test does not reject it.
  Mat3x4 tiny, inv;
  // The determinant is 1e-3 cubed, or 1e-9. A fixed threshold such as 1e-6 would call this
  // singular although it inverts cleanly to a scale of 1000.
  r3d_m34_scale(&tiny, 1e-3f, 1e-3f, 1e-3f);
  EXPECT_NEAR(r3d_m34_inverse(&inv, &tiny), 1e-9f, 1e-12f);
  EXPECT_NEAR(inv.m[1][1], 1000.0f, 1e-2f);
}

TEST(R3dMatrix, InverseOfASingularMatrixFailsAndLeavesTheOutput) {
  const float nan = std::nanf("");
  // In the fourth case the determinant is about -3e-6, while the products that make it up reach 3
  // x 5 x 7 = 105, so what remains is no larger than their rounding. The NaN case needs a
  // singularity test that fails when a comparison with NaN is false.
  const Mat3x4 cases[] = {
      {{{1, 2, 3}, {1, 2, 3}, {0, 0, 1}, {4, 5, 6}}},          // two equal rows
      {{{1, 2, 3}, {0, 0, 0}, {7, 8, 9}, {0, 0, 0}}},          // a zero row
      {{{1, 2, 3}, {2, 4, 6}, {3, 6, 9}, {0, 0, 0}}},          // rank one
      {{{1, 2, 3}, {4, 5, 6}, {7, 8, 9.000001f}, {0, 0, 0}}},  // nearly singular against its size
      {{{1, 0, 0}, {0, nan, 0}, {0, 0, 1}, {0, 0, 0}}},        // not a number
  };
  for (const Mat3x4& m : cases) {
    Mat3x4 out = filled34(7.0f);
    // The failure value must equal itself for this check to pass, so it cannot be a NaN. Callers
    // tell failure by the return value; the output keeps its earlier content, checked here with
    // tolerance 0.
    EXPECT_EQ(r3d_m34_inverse(&out, &m), R3D_INVERSE_FAILED);
    expect_m34_near(out, filled34(7.0f), 0.0f, "output untouched");
  }
  // Rows (1, 2) and (2, 4) give 1 x 4 - 2 x 2 = 0, so the 2D inverse follows the same rule: it
  // reports failure and keeps the output.
  Mat2x3 flat = {{{1, 2}, {2, 4}, {5, 5}}}, out2 = {{{7, 7}, {7, 7}, {7, 7}}};
  EXPECT_EQ(r3d_m23_inverse(&out2, &flat), R3D_INVERSE_FAILED);
  EXPECT_EQ(out2.m[2][1], 7.0f);
}

TEST(R3dMatrix, Mat4InverseAndDeterminants) {
  std::mt19937 rng(9);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  Mat4x4 id;
  r3d_m4_identity(&id);
  for (int i = 0; i < 30; i++) {
    Mat4x4 m, inv, prod;
    // Indices 0, 5, 10 and 15 are the diagonal. Adding 4 puts those between 3 and 5 while the rest
    // stay between -1 and 1, which keeps the random matrices well away from singular.
    for (int k = 0; k < 16; k++) m.m[k] = u(rng) + (k % 5 == 0 ? 4.0f : 0.0f);
    float det = r3d_m4_inverse(&inv, &m);
    // The inverse and the separate determinant function must return the same number, within a
    // millionth of its size.
    EXPECT_NEAR(det, r3d_m4_determinant(&m), 1e-6f * std::fabs(det));
    r3d_m4_mul(&prod, &m, &inv);
    expect_m4_near(prod, id, 1e-5f, "m x inverse");
  }
  // Widening keeps the determinant of the 3 x 3 part.
  Mat3x4 a = r3d_math_test::random_affine(rng);
  Mat4x4 wide;
  // The widened matrix has the last column (0, 0, 0, 1), so the translation drops out of the
  // determinant and the 3 x 3 one remains.
  r3d_m4_from_m34(&wide, &a);
  EXPECT_NEAR(r3d_m4_determinant(&wide),
              r3d_m3_determinant(a.m[0][0], a.m[0][1], a.m[0][2], a.m[1][0], a.m[1][1], a.m[1][2], a.m[2][0], a.m[2][1],
                                 a.m[2][2]),
              1e-3f);
  // Small whole numbers are exact in float, so these compare with EXPECT_EQ. Swapping two rows of
  // the identity flips the sign, and the third works out as 2 x (3 x 4 - 0) + 1 x (1 x 1 - 0) =
  // 25.
  EXPECT_EQ(r3d_m3_determinant(1, 0, 0, 0, 1, 0, 0, 0, 1), 1.0f);
  EXPECT_EQ(r3d_m3_determinant(0, 1, 0, 1, 0, 0, 0, 0, 1), -1.0f);
  EXPECT_EQ(r3d_m3_determinant(2, 0, 1, 1, 3, 0, 0, 1, 4), 25.0f);
  // A singular 4 x 4 fails and leaves the adjugate in the output.
  Mat4x4 sing = {{1, 2, 3, 4, 1, 2, 3, 4, 0, 1, 0, 1, 5, 0, 2, 1}}, out, adj;
  // Unlike the 3 x 4 inverse, this one does write its output on failure. The first two rows are
  // equal but the rank is still 3, so the adjugate is not zero and the comparison has real values
  // to match.
  EXPECT_EQ(r3d_m4_inverse(&out, &sing), R3D_INVERSE_FAILED);
  r3d_m4_adjugate(&adj, &sing);
  expect_m4_near(out, adj, 0.0f, "adjugate on failure");
}

TEST(R3dMatrix, Mat2x3OperationsInvertAndCompose) {
  std::mt19937 rng(13);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  Mat2x3 id;
  r3d_m23_identity(&id);
  auto expect_m23 = [](const Mat2x3& got, const Mat2x3& want, float tol, const char* what) {
    for (int r = 0; r < 3; r++)
      for (int c = 0; c < 2; c++) EXPECT_NEAR(got.m[r][c], want.m[r][c], tol) << what << r << c;
  };
  for (int i = 0; i < 20; i++) {
    // The diagonal lies between 1.5 and 3.5 and the other two between -1 and 1, so the determinant
    // stays above about 1.5 x 1.5 - 1 = 1.25 and the inverse exists.
    Mat2x3 m = {{{2.5f + u(rng), u(rng)}, {u(rng), 2.5f + u(rng)}, {5 * u(rng), 5 * u(rng)}}}, inv, prod;
    float det = r3d_m23_inverse(&inv, &m);
    EXPECT_NEAR(det, m.m[0][0] * m.m[1][1] - m.m[0][1] * m.m[1][0], 1e-5f);
    r3d_m23_mul(&prod, &m, &inv);
    expect_m23(prod, id, 1e-5f, "m x inverse");
    Mat2x3 rigid, lp, general;
    r3d_m23_rotate(&rigid, (uint16_t)(rng() & 0xFFFF));
    // The turn is built first and the move applied after it, so the matrix stays rigid, as
    // lp_inverse requires. The language leaves open which of the two random arguments is drawn
    // first; the check holds for either order.
    r3d_m23_post_translate(&rigid, 5 * u(rng), 5 * u(rng));
    r3d_m23_lp_inverse(&lp, &rigid);
    r3d_m23_inverse(&general, &rigid);
    expect_m23(lp, general, 1e-5f, "lp_inverse of a rotation");
  }
  // What each constructor does to the point (1, 2), and its pre and post forms.
  using Op = std::function<void(Mat2x3*)>;
  // The expected points follow from (1, 2): the quarter turn takes (x, y) to (-y, x) = (-2, 1),
  // shear x gives y = 2 + 10 x 1 = 12, and shear y gives x = 1 + 10 x 2 = 21.
  struct {
    const char* what;
    Op build, pre, post;
    float want[2];
  } cases[] = {
      {"rotate a quarter",
       [](Mat2x3* m) { r3d_m23_rotate(m, QUARTER); },
       [](Mat2x3* m) { r3d_m23_pre_rotate(m, QUARTER); },
       [](Mat2x3* m) { r3d_m23_post_rotate(m, QUARTER); },
       {-2, 1}},
      {"translate",
       [](Mat2x3* m) { r3d_m23_translate(m, 3, -1); },
       [](Mat2x3* m) { r3d_m23_pre_translate(m, 3, -1); },
       [](Mat2x3* m) { r3d_m23_post_translate(m, 3, -1); },
       {4, 1}},
      {"scale",
       [](Mat2x3* m) { r3d_m23_scale(m, 2, -3); },
       [](Mat2x3* m) { r3d_m23_pre_scale(m, 2, -3); },
       [](Mat2x3* m) { r3d_m23_post_scale(m, 2, -3); },
       {2, -6}},
      {"shear x: y += a x",
       [](Mat2x3* m) { r3d_m23_shear_x(m, 10); },
       [](Mat2x3* m) { r3d_m23_pre_shear_x(m, 10); },
       [](Mat2x3* m) { r3d_m23_post_shear_x(m, 10); },
       {1, 12}},
      {"shear y: x += a y",
       [](Mat2x3* m) { r3d_m23_shear_y(m, 10); },
       [](Mat2x3* m) { r3d_m23_pre_shear_y(m, 10); },
       [](Mat2x3* m) { r3d_m23_post_shear_y(m, 10); },
       {21, 2}},
  };
  // Not symmetric and with a non-zero translation row, so a product on the wrong side, a
  // transposed one or a lost translation changes the result.
  const Mat2x3 base = {{{1.5f, 0.5f}, {-0.25f, 2}, {3, 4}}};
  for (const auto& c : cases) {
    // The operand starts as nines because its constructor must set all six elements. pre and post
    // start as copies of base because those forms update in place.
    Mat2x3 op = {{{9, 9}, {9, 9}, {9, 9}}}, want_pre, want_post, pre = base, post = base;
    c.build(&op);
    const float p[2] = {1, 2};
    float out[2];
    r3d_m23_apply_point(out, p, &op);
    expect_vec_near(out, c.want, 2, TOL, c.what);
    r3d_m23_mul(&want_pre, &op, &base);
    r3d_m23_mul(&want_post, &base, &op);
    c.pre(&pre);
    c.post(&post);
    expect_m23(pre, want_pre, TOL, c.what);
    expect_m23(post, want_post, TOL, c.what);
  }
  // Vectors skip t; the transposed form uses the columns as rows.
  const float v[2] = {1, 2}, want_v[2] = {1 * 1.5f + 2 * -0.25f, 1 * 0.5f + 2 * 2}, want_t[2] = {2.5f, 3.75f};
  float out[2];
  // The plain form sums over columns: x = 1 x 1.5 + 2 x -0.25 = 1 and y = 1 x 0.5 + 2 x 2 = 4.5.
  // The two transposed forms take the dot product with each row instead: 1.5 + 2 x 0.5 = 2.5 and
  // -0.25 + 2 x 2 = 3.75. The translation (3, 4) appears in neither.
  r3d_m23_apply_vector(out, v, &base);
  expect_vec_near(out, want_v, 2, TOL, "apply_vector");
  r3d_m23_apply_vector_t(out, v, &base);
  expect_vec_near(out, want_t, 2, TOL, "apply_vector_t");
  r3d_m23_apply_vector_t2(out, v, &base);
  expect_vec_near(out, want_t, 2, TOL, "apply_vector_t2");
}

TEST(R3dMatrix, Mat2x3NormaliseRebuildsRowZeroFromRowOne) {
  // Row 1 = (x, y) is scaled to unit length and row 0 becomes (y, -x), which keeps the determinant
  // at +1. (3, 4) has length 5, giving (0.6, 0.8) and row 0 = (0.8, -0.6). A zero row 1 falls back
  // to (1, 0), hence row 0 = (0, -1). Row 2, the translation, passes through.
  struct {
    const char* what;
    Mat2x3 in;
    Mat2x3 want;
  } cases[] = {
      {"row 1 along +y", {{{5, 5}, {0, 2}, {3, 4}}}, {{{1, 0}, {0, 1}, {3, 4}}}},
      {"row 1 at an angle", {{{0, 0}, {3, 4}, {0, 0}}}, {{{0.8f, -0.6f}, {0.6f, 0.8f}, {0, 0}}}},
      {"row 1 too short", {{{5, 5}, {0, 0}, {1, 2}}}, {{{0, -1}, {1, 0}, {1, 2}}}},
  };
  for (const auto& c : cases) {
    Mat2x3 out = c.in;
    r3d_m23_lp_normalise(&out, &out);
    for (int r = 0; r < 3; r++)
      for (int col = 0; col < 2; col++) EXPECT_NEAR(out.m[r][col], c.want.m[r][col], 1e-6f) << c.what;
  }
}

TEST(R3dMatrix, NormaliseKeepsRowTwoAndIgnoresRowZero) {
  std::mt19937 rng(17);
  std::uniform_real_distribution<float> u(-0.05f, 0.05f);
  for (int i = 0; i < 20; i++) {
    Mat3x4 m = r3d_math_test::random_rigid(rng);
    // Rows 1 and 2 are shifted by up to 0.05 per element, so they lose their unit length and right
    // angle slightly, much as accumulated rounding would do. Row 0 needs no noise because it is
    // rebuilt from the other two.
    for (int r = 1; r < 3; r++)
      for (float& e : m.m[r]) e += u(rng);
    Mat3x4 a, b = m;
    r3d_m34_lp_normalise(&a, &m);
    b.m[0][0] = 100.0f, b.m[0][1] = -3.0f, b.m[0][2] = 0.0f;  // row 0 of the input is not read
    // This runs in place on the matrix with a ruined row 0, and must match the separate-output
    // result exactly. That holds only if row 0 has no influence and the rows are read before they
    // are replaced.
    r3d_m34_lp_normalise(&b, &b);
    expect_m34_near(b, a, 0.0f, "row 0 ignored, in place");
    expect_orthonormal(a, "normalised");
    float len = std::sqrt(dot3(m.m[2], m.m[2]));
    // A unit vector's dot product with row 2 reaches row 2's length only when both point the same
    // way. So row 2 is merely rescaled, and row 1 is the one that gives way to restore the right
    // angle.
    EXPECT_NEAR(dot3(a.m[2], m.m[2]), len, 1e-5f) << "row 2 keeps its direction";
    for (int c = 0; c < 3; c++) EXPECT_EQ(a.m[3][c], m.m[3][c]);
  }
}

TEST(R3dMatrix, RollingBall) {
  // With no drag there is no axis to turn about, so the result must be the exact identity, also
  // for a zero or negative radius where a division could go wrong.
  for (int radius : {0, 1, 250, -3}) {
    Mat3x4 m = filled34(5.0f);
    r3d_m34_roll(&m, 0, 0, radius);
    expect_m34_near(m, identity34(), 0.0f, "no drag");
  }
  Mat3x4 m, want;
  // The cases fit an angle whose tangent is drag over radius: 10 / 10 gives 45 degrees, or 0x2000
  // units, and radius 0 in the first test gives a quarter turn.
  r3d_m34_roll(&m, 10, 0, 10);  // a drag of one radius: an eighth of a turn about +Y
  r3d_m34_rotate_y(&want, 0x2000);
  expect_m34_near(m, want, 1e-6f, "drag along x");
  r3d_m34_roll(&m, 0, 10, 10);  // axis (-1, 0, 0)
  // An eighth of a turn about -X is the same as minus an eighth about +X: 0x10000 - 0x2000 =
  // 0xE000.
  r3d_m34_rotate_x(&want, 0xE000);
  expect_m34_near(m, want, 1e-6f, "drag along y");
  // Full-range drags stay a finite rotation (the squares are not formed in 32 bits).
  r3d_m34_roll(&m, INT32_MAX, INT32_MIN, INT32_MAX);
  // Each square here is close to 2^62, so the sum of three is about 3 x 2^62, which is past the
  // signed 64-bit range too. An infinite or NaN length would fail the checks for unit rows.
  expect_orthonormal(m, "huge drag");
}

TEST(R3dMatrix, ApplyFormsAgree) {
  std::mt19937 rng(19);
  const Mat3x4 m = r3d_math_test::random_affine(rng);
  const float p[3] = {0.5f, -2.0f, 3.0f};
  float point[3], vector[3], out[3];
  r3d_m34_apply_point(point, p, &m);
  r3d_m34_apply_vector(vector, p, &m);
  // Points and vectors share the 3 x 3 part and differ by the translation row alone. A vec4
  // interpolates between them through w, which scales that row: 1 gives the point, 0 the vector.
  for (int c = 0; c < 3; c++) EXPECT_NEAR(point[c], vector[c] + m.m[3][c], TOL);
  const float p1[4] = {p[0], p[1], p[2], 1.0f}, p0[4] = {p[0], p[1], p[2], 0.0f};
  r3d_m34_apply_vec4(out, p1, &m);
  expect_vec_near(out, point, 3, TOL, "vec4 with w = 1");
  r3d_m34_apply_vec4(out, p0, &m);
  expect_vec_near(out, vector, 3, TOL, "vec4 with w = 0");
  float in_place[3] = {p[0], p[1], p[2]};
  // Writing x into the array before y and z are computed would corrupt them, so the three inputs
  // must be held first. The tolerance of 0 demands the same numbers as with a separate output.
  r3d_m34_apply_point(in_place, in_place, &m);
  expect_vec_near(in_place, point, 3, 0.0f, "in place");

  // The transposed forms undo a rotation.
  const Mat3x4 rot = r3d_math_test::random_rigid(rng);
  float turned[3];
  r3d_m34_apply_vector(turned, p, &rot);
  // The transpose of a rotation is its inverse, so turning by the matrix and then by its transpose
  // returns p. This needs the rigid matrix; with the general m it would not hold. The three
  // functions share one signature, which lets them sit in one list.
  for (auto fn : {r3d_m34_apply_vector_t, r3d_m34_apply_vector_t2, r3d_m34_apply_vector_t3}) {
    fn(out, turned, &rot);
    expect_vec_near(out, p, 3, 1e-5f, "inverse rotation");
  }

  // A plane (a x + b y + c z + d = 0) given in m's output space, taken back through m,
  // holds the points whose images lie on it.
  const float plane[4] = {0.6f, 0.0f, 0.8f, -2.0f};
  float back[4];
  r3d_m34_apply_plane(back, plane, &m);
  // The second point is read from p1 starting at its second element, so it is (-2, 3, 1). Neither
  // point has to lie on the plane: the plane's expression must give the same value at q in input
  // space as at its image in output space, and that includes the zero case.
  for (const float* q : {p, p1 + 1}) {
    float image[3];
    r3d_m34_apply_point(image, q, &m);
    EXPECT_NEAR(dot3(back, q) + back[3], dot3(plane, image) + plane[3], 1e-4f);
  }

  // The 4 x 4 forms: a widened matrix gives the same points with w = 1; the transposed
  // forms are the plain ones on the transposed matrix.
  Mat4x4 wide;
  r3d_m4_from_m34(&wide, &m);
  float out4[4];
  r3d_m4_apply_point(out4, p, &wide);
  expect_vec_near(out4, point, 3, TOL, "m4 point");
  // The point form supplies w = 1 and the vector form w = 0. The widened matrix's last column (0,
  // 0, 0, 1) hands that w on unchanged, hence the exact comparison.
  EXPECT_EQ(out4[3], 1.0f);
  r3d_m4_apply_vector(out4, p, &wide);
  expect_vec_near(out4, vector, 3, TOL, "m4 vector");
  EXPECT_EQ(out4[3], 0.0f);
  Mat4x4 full;
  // Gives whole numbers from -5 to 5 without symmetry: index 1 holds 2 and its mirror, index 4,
  // holds 1. The last column is not (0, 0, 0, 1) either, so a transposed form that treats w like
  // an affine one would fail.
  for (int k = 0; k < 16; k++) full.m[k] = (float)(k * 7 % 11) - 5.0f;
  const Mat4x4 tr = transpose4(full);
  const float v4[4] = {1, -2, 3, 0.5f};
  float want4[4];
  r3d_m4_apply_vec4(want4, v4, &tr);
  r3d_m4_apply_vec4_t(out4, v4, &full);
  expect_vec_near(out4, want4, 4, TOL, "apply_vec4_t");
  r3d_m4_apply_point(want4, p, &tr);
  r3d_m4_apply_point_t(out4, p, &full);
  expect_vec_near(out4, want4, 4, TOL, "apply_point_t");
  r3d_m4_apply_vector(want4, p, &tr);
  r3d_m4_apply_vector_t(out4, p, &full);
  expect_vec_near(out4, want4, 4, TOL, "apply_vector_t");
}

TEST(R3dMatrix, Mat4Constructors) {
  std::mt19937 rng(23);
  const Mat3x4 a = r3d_math_test::random_affine(rng);
  Mat4x4 b, wide, want, got;
  for (int k = 0; k < 16; k++) b.m[k] = (float)(k * 5 % 7) - 3.0f;
  r3d_m4_from_m34(&wide, &a);
  // Indices 3, 7, 11 and 15 are the last column, which the 3 x 4 type leaves out. The translation
  // row starts at index 12.
  EXPECT_EQ(wide.m[3], 0.0f);
  EXPECT_EQ(wide.m[7], 0.0f);
  EXPECT_EQ(wide.m[11], 0.0f);
  EXPECT_EQ(wide.m[15], 1.0f);
  EXPECT_EQ(wide.m[12], a.m[3][0]);
  Mat3x4 back;
  r3d_m34_from_m4(&back, &wide);
  expect_m34_near(back, a, 0.0f, "narrow again");
  // The product of the widened a with b is the reference for both shortcuts: mul_m34 writes to a
  // separate output, and pre_mul_m34 replaces b in place with a on the left.
  r3d_m4_mul(&want, &wide, &b);
  r3d_m4_mul_m34(&got, &a, &b);
  expect_m4_near(got, want, TOL, "mul_m34");
  got = b;
  r3d_m4_pre_mul_m34(&got, &a);
  expect_m4_near(got, want, TOL, "pre_mul_m34");

  const float p[3] = {1, 2, 3};
  float out[4];
  // The factors are row 2's, as in the 3 x 4 form: z = 3 adds 3 x 10 to x and 3 x 100 to y. w
  // stays 1 because neither constructor is projective.
  r3d_m4_shear_z(&got, 10, 100);
  r3d_m4_apply_point(out, p, &got);
  const float sheared[4] = {31, 302, 3, 1};
  expect_vec_near(out, sheared, 4, TOL, "shear_z");
  r3d_m4_scale(&got, 2, 3, 4);
  r3d_m4_apply_point(out, p, &got);
  const float scaled[4] = {2, 6, 12, 1};
  expect_vec_near(out, scaled, 4, TOL, "scale");
}

// The camera passes -hither and -yon: after the divide by w = -z the hither plane comes
// out at depth +1 and the yon plane at -1.
TEST(R3dMatrix, PerspectiveLooksAlongMinusZ) {
  Mat4x4 m;
  r3d_m4_perspective(&m, QUARTER, 2.0f, -1.0f, -10.0f);  // 90 degrees across
  // Element 5 is the cotangent of half the angle, cot 45 = 1, and element 0 is that divided by the
  // aspect ratio 2. Element 11 = -1 with element 15 = 0 makes w = -z.
  EXPECT_NEAR(m.m[0], 0.5f, 1e-6f);
  EXPECT_NEAR(m.m[5], 1.0f, 1e-6f);
  EXPECT_EQ(m.m[11], -1.0f);
  EXPECT_EQ(m.m[15], 0.0f);
  // Depth before the divide is A z + B. Requiring +1 at z = -1 and -1 at z = -10 gives A = 11/9
  // and B = 20/9. At z = -2 that is (-22/9 + 20/9) / 2 = -1/9, and x = 2 becomes 2 x 0.5 / 2 =
  // 0.5.
  struct {
    float p[3];
    float x, z;
  } cases[] = {
      {{0, 0, -1}, 0.0f, 1.0f}, {{0, 0, -10}, 0.0f, -1.0f}, {{2, 0, -2}, 0.5f, -1.0f / 9.0f},  // (-2 x 11/9 + 20/9) / 2
  };
  for (const auto& c : cases) {
    float out[4];
    r3d_m4_apply_point(out, c.p, &m);
    EXPECT_NEAR(out[3], -c.p[2], 1e-6f);
    EXPECT_NEAR(out[0] / out[3], c.x, 1e-6f);
    EXPECT_NEAR(out[2] / out[3], c.z, 1e-5f);
  }
  // Degenerate inputs give finite matrices, with 0 where the division had no divisor.
  struct {
    uint16_t fov;
    float aspect, near, far;
    // Flat indices of the elements expected to be 0. No angle clears both focal scales (0 and 5),
    // and an angle of one unit counts as none. Aspect 0 clears just the x scale, so its index is
    // given twice. Equal hither and yon clear the depth pair (10 and 14).
    int zero_a, zero_b;
  } degenerate[] = {
      {0, 1, -1, -10, 0, 5},
      {1, 1, -1, -10, 0, 5},
      {QUARTER, 0, -1, -10, 0, 0},
      {QUARTER, 1, -5, -5, 10, 14},
  };
  for (const auto& d : degenerate) {
    r3d_m4_perspective(&m, d.fov, d.aspect, d.near, d.far);
    for (float e : m.m) EXPECT_TRUE(std::isfinite(e));
    EXPECT_EQ(m.m[d.zero_a], 0.0f);
    EXPECT_EQ(m.m[d.zero_b], 0.0f);
  }
}

TEST(R3dMatrix, PlaneFromPoints) {
  const float s3 = 1.0f / std::sqrt(3.0f);
  // The normal is (p1 - p0) x (p2 - p0) made unit length, so the order of the points picks its
  // side. The fourth number is the normal's dot product with a point: z = 2 gives +2. In the form
  // a x + b y + c z + d = 0, used with apply_plane above, the same plane has d = -2.
  struct {
    const char* what;
    float p0[3], p1[3], p2[3];
    // 0 means a proper plane. 1 means the points span no area; the output is then still filled,
    // with the normal (0, 0, 1) and the points' own z as the fourth number.
    int result;
    float plane[4];
  } cases[] = {
      {"anticlockwise in z = 2", {0, 0, 2}, {1, 0, 2}, {0, 1, 2}, 0, {0, 0, 1, 2}},
      {"clockwise in z = 2", {0, 0, 2}, {0, 1, 2}, {1, 0, 2}, 0, {0, 0, -1, -2}},
      {"sloped", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 0, {s3, s3, s3, s3}},
      {"collinear", {1, 1, 5}, {2, 2, 5}, {4, 4, 5}, 1, {0, 0, 1, 5}},
      {"one point", {3, 2, -7}, {3, 2, -7}, {3, 2, -7}, 1, {0, 0, 1, -7}},
  };
  for (const auto& c : cases) {
    float plane[4];
    EXPECT_EQ(r3d_plane_from_points(plane, c.p0, c.p1, c.p2), c.result) << c.what;
    expect_vec_near(plane, c.plane, 4, 1e-6f, c.what);
  }
}

// Zeroing the whole record before setting the kind gives the fields a known start and also fixes
// the padding and spare bytes, which the memcmp checks below depend on. A zeroed look-up has
// neither direction nor up vector.
Transform make_xform(uint16_t kind) {
  Transform x;
  std::memset(&x, 0, sizeof x);
  x.kind = kind;
  return x;
}

TEST(R3dTransform, EachKindGivesItsMatrix) {
  Mat3x4 quarter_z, quarter_y_back, moved;
  r3d_m34_rotate_z(&quarter_z, QUARTER);
  // The translation (1, 2, 3) is written into the matrix directly, so it is the last row and acts
  // after the turn. The quaternion and Euler cases carry the same numbers in their own fields and
  // must end at the same matrix.
  quarter_z.m[3][0] = 1, quarter_z.m[3][1] = 2, quarter_z.m[3][2] = 3;
  r3d_m34_rotate_y(&quarter_y_back, 0xC000);
  r3d_m34_translate(&moved, 1, 2, 3);
  Mat3x4 id = identity34(), id_moved = moved;
  struct {
    const char* what;
    std::function<void(Transform*)> fill;
    Mat3x4 want;
  } cases[] = {
      {"matrix", [&](Transform* x) { x->kind = R3D_XFORM_MATRIX, x->data.matrix = quarter_z; }, quarter_z},
      {"length-preserving", [&](Transform* x) { x->kind = R3D_XFORM_LP_MATRIX, x->data.matrix = quarter_z; },
       quarter_z},
      {"quaternion a quarter about Z",
       [](Transform* x) {
         x->kind = R3D_XFORM_QUATERNION;
         // The components run x, y, z, w. A quarter turn uses the half angle of 45 degrees, whose
         // sine and cosine are both the root of 0.5, so z and w are equal.
         x->data.quat.q = {0, 0, std::sqrt(0.5f), std::sqrt(0.5f)};
         x->data.quat.translation[0] = 1, x->data.quat.translation[1] = 2, x->data.quat.translation[2] = 3;
       },
       quarter_z},
      {"Euler angles a quarter about Z",
       [](Transform* x) {
         x->kind = R3D_XFORM_EULER;
         x->data.euler.angles = {0, 0, QUARTER, R3D_EULER_XYZ_S};
         x->data.euler.translation[0] = 1, x->data.euler.translation[1] = 2, x->data.euler.translation[2] = 3;
       },
       quarter_z},
      {"look along -Z with +Y up",
       [](Transform* x) {
         x->kind = R3D_XFORM_LOOK_UP;
         // A direction of length 4 and an up vector of length 0.5 must not scale the result.
         // Looking along -Z with +Y up is the rest position, so just the translation is left.
         x->data.look.direction[2] = -4;
         x->data.look.up[1] = 0.5f;
         x->data.look.translation[0] = 1, x->data.look.translation[1] = 2, x->data.look.translation[2] = 3;
       },
       id_moved},
      {"look along +X",
       [](Transform* x) {
         x->kind = R3D_XFORM_LOOK_UP;
         // The view direction is minus row 2. Turning about Y by 0xC000, a quarter back, takes +Z
         // to -X, so row 2 is (-1, 0, 0) and the direction is +X. A zero direction falls back to
         // this same view.
         x->data.look.direction[0] = 2;
         x->data.look.up[1] = 1;
       },
       quarter_y_back},
      {"look with no direction: along +X",
       [](Transform* x) {
         x->kind = R3D_XFORM_LOOK_UP;
         x->data.look.up[1] = 1;
       },
       quarter_y_back},
      {"translation",
       [](Transform* x) {
         x->kind = R3D_XFORM_TRANSLATION;
         x->data.matrix.m[0][0] = 42;  // ignored
         x->data.matrix.m[3][0] = 1, x->data.matrix.m[3][1] = 2, x->data.matrix.m[3][2] = 3;
       },
       moved},
      {"identity ignores its translation",
       [](Transform* x) {
         x->kind = R3D_XFORM_IDENTITY;
         x->data.matrix.m[3][0] = 9;
       },
       id},
  };
  for (const auto& c : cases) {
    Transform x = make_xform(0);
    c.fill(&x);
    Mat3x4 m = filled34(7.0f);
    r3d_xform_to_m34(&m, &x);
    expect_m34_near(m, c.want, 1e-6f, c.what);
  }
  // A kind outside the seven leaves the output as it was, so a caller must give the matrix a value
  // beforehand if the kind may be unknown.
  Transform unknown = make_xform(9);
  Mat3x4 m = filled34(7.0f);
  r3d_xform_to_m34(&m, &unknown);
  expect_m34_near(m, filled34(7.0f), 0.0f, "unknown kind writes nothing");
}

TEST(R3dTransform, LookUpFromMatrixKeepsOrSetsTheUpVector) {
  Mat3x4 m;
  r3d_m34_rotate_y(&m, 0xC000);
  m.m[3][0] = 4;
  // A zero up vector in the target is replaced with (0, 1, 0), and a non-zero one is kept.
  // Negative zeros count as zero, though their bits are not all clear, so the test has to compare
  // numbers. The last case keeps (1, 0, 0) even though it is parallel to the view direction.
  struct {
    float up[3];
    float want_up[3];
  } cases[] = {
      {{0, 0, 0}, {0, 1, 0}},
      {{-0.0f, 0.0f, -0.0f}, {0, 1, 0}},
      {{1, 0, 0}, {1, 0, 0}},
  };
  for (const auto& c : cases) {
    Transform x = make_xform(R3D_XFORM_LOOK_UP);
    for (int i = 0; i < 3; i++) x.data.look.up[i] = c.up[i];
    r3d_xform_from_m34(&x, &m);
    const float dir[3] = {1, 0, 0}, t[3] = {4, 0, 0};
    expect_vec_near(x.data.look.direction, dir, 3, 1e-7f, "direction = -row 2");
    expect_vec_near(x.data.look.up, c.want_up, 3, 0.0f, "up");
    expect_vec_near(x.data.look.translation, t, 3, 0.0f, "translation");
  }
  // The identity kind takes nothing; the translation kind takes only the translation.
  Transform id = make_xform(R3D_XFORM_IDENTITY), before = id;
  r3d_xform_from_m34(&id, &m);
  // The whole data area is compared, so not even an unused field may be written for the identity
  // kind.
  EXPECT_EQ(std::memcmp(&id.data, &before.data, sizeof id.data), 0);
  Transform move = make_xform(R3D_XFORM_TRANSLATION);
  r3d_xform_from_m34(&move, &m);
  EXPECT_EQ(move.data.matrix.m[3][0], 4.0f);
  EXPECT_EQ(move.data.matrix.m[0][0], 0.0f);
}

TEST(R3dTransform, ConversionsRoundTripThroughEveryKind) {
  std::mt19937 rng(29);
  for (int i = 0; i < 10; i++) {
    Transform src = make_xform(R3D_XFORM_LP_MATRIX);
    src.data.matrix = r3d_math_test::random_rigid(rng);
    const Mat3x4& want = src.data.matrix;
    const uint8_t orders[] = {R3D_EULER_XYZ_S, R3D_EULER_ZXZ_R, R3D_EULER_YXZ_S};
    for (int k = 0; k < 5; k++) {
      // The target's kind, set before the call, decides what the conversion produces. Passes 0 to
      // 2 are Euler angles in different orders, 3 is a quaternion and 4 a look-up. The Euler order
      // is likewise read from the target, so it must be filled in first.
      Transform mid = make_xform(k < 3 ? R3D_XFORM_EULER : (k == 3 ? R3D_XFORM_QUATERNION : R3D_XFORM_LOOK_UP));
      if (k < 3) mid.data.euler.angles.order = orders[k];
      // A look-up keeps a non-zero up vector: the matrix's own Y axis brings it back.
      if (k == 4) std::memcpy(mid.data.look.up, want.m[1], sizeof mid.data.look.up);
      r3d_xform_convert(&mid, &src);
      Transform back = make_xform(R3D_XFORM_LP_MATRIX);
      r3d_xform_convert(&back, &mid);
      // Euler angles are whole angle units: a unit is 1e-4 radians.
      expect_m34_near(back.data.matrix, want, k < 3 ? 4e-4f : 1e-5f, "round trip");
    }
  }
  // Equal kinds copy the whole record, spare bytes included.
  Transform a = make_xform(R3D_XFORM_QUATERNION), b = make_xform(R3D_XFORM_QUATERNION);
  // Not a unit quaternion. A conversion that went through a matrix would not give back these four
  // numbers, so equal bytes show a plain copy.
  a.data.quat.q = {1, 2, 3, 4};
  a.data.quat.reserved[2] = 99;
  r3d_xform_convert(&b, &a);
  EXPECT_EQ(b.kind, a.kind);
  EXPECT_EQ(std::memcmp(&a.data, &b.data, sizeof a.data), 0);
  // A general matrix going into a length-preserving one is made orthonormal.
  Transform skew = make_xform(R3D_XFORM_MATRIX), lp = make_xform(R3D_XFORM_LP_MATRIX);
  skew.data.matrix = r3d_math_test::random_affine(rng);
  r3d_xform_convert(&lp, &skew);
  // Scale and shear in the source are lost here: the length-preserving kind requires unit rows at
  // right angles, and a plain copy of the matrix would break that rule.
  expect_orthonormal(lp.data.matrix, "lp from a general matrix");
  // An identity source gives the identity; a source of no known kind changes nothing.
  Transform id = make_xform(R3D_XFORM_IDENTITY), unknown = make_xform(12);
  r3d_xform_convert(&lp, &id);
  expect_m34_near(lp.data.matrix, identity34(), 0.0f, "from identity");
  // Taken after the identity conversion, so the target holds known content when the source of
  // unknown kind is tried.
  Transform before = lp;
  r3d_xform_convert(&lp, &unknown);
  EXPECT_EQ(std::memcmp(&lp.data, &before.data, sizeof lp.data), 0);
}

TEST(R3dTransform, PreAndPostTransformMultiplyOrSkip) {
  std::mt19937 rng(31);
  const Mat3x4 base = r3d_math_test::random_affine(rng);
  Transform q = make_xform(R3D_XFORM_QUATERNION);
  // A unit quaternion with w = 0.5, the cosine of 60 degrees, so it turns by 120 degrees about (1,
  // 1, 1) and cycles X to Y to Z. With the added translation, the pre and post results differ
  // clearly.
  q.data.quat.q = {0.5f, 0.5f, 0.5f, 0.5f};
  q.data.quat.translation[1] = 3;
  Mat3x4 xm, want, got = base;
  // The matrix from r3d_xform_to_m34 is the reference operand, so these shortcuts must agree with
  // converting first and multiplying after.
  r3d_xform_to_m34(&xm, &q);
  r3d_m34_pre_xform(&got, &q);
  r3d_m34_mul(&want, &xm, &base);
  expect_m34_near(got, want, TOL, "pre_xform");
  got = base;
  r3d_m34_post_xform(&got, &q);
  r3d_m34_mul(&want, &base, &xm);
  expect_m34_near(got, want, TOL, "post_xform");
  Mat4x4 wide, wide_want;
  r3d_m4_from_m34(&wide, &base);
  r3d_m4_pre_xform(&wide, &q);
  r3d_m34_mul(&want, &xm, &base);
  // Multiplying in 3 x 4 form and widening afterwards must equal the direct 4 x 4 update, since
  // the affine last column survives the product.
  r3d_m4_from_m34(&wide_want, &want);
  expect_m4_near(wide, wide_want, TOL, "m4_pre_xform");

  Transform id = make_xform(R3D_XFORM_IDENTITY), unknown = make_xform(7);
  // The identity kind ignores its data, so this 5 must not show up as a move along X.
  id.data.matrix.m[3][0] = 5;
  // Both kinds must skip the product altogether. The tolerance of 0 holds the matrix to its exact
  // earlier values, after a pre and a post call in a row.
  for (const Transform* x : {&id, &unknown}) {
    got = base;
    r3d_m34_pre_xform(&got, x);
    r3d_m34_post_xform(&got, x);
    expect_m34_near(got, base, 0.0f, "left alone");
    Mat4x4 w4;
    r3d_m4_from_m34(&w4, &base);
    Mat4x4 before = w4;
    r3d_m4_pre_xform(&w4, x);
    expect_m4_near(w4, before, 0.0f, "m4 left alone");
  }
}

}  // namespace
