// The maths kit's conventions that every caller relies on: storage order, product
// order, turning senses, the table look-up rule and the error of the approximate lengths.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "math/mat4.h"
#include "math/trig.h"
#include "math/vec.h"

namespace {

constexpr float EPS = 1e-6f;

void expect_vec(const Vec3& v, float x, float y, float z, const char* what) {
  EXPECT_NEAR(v.x, x, EPS) << what;
  EXPECT_NEAR(v.y, y, EPS) << what;
  EXPECT_NEAR(v.z, z, EPS) << what;
}

// A matrix with 16 distinct values, so that a misplaced index shows.
Mat4 sample(float base) {
  Mat4 m;
  for (int i = 0; i < 16; i++) m.m[i] = base + (float)i + 0.1f * (float)(i * i % 7);
  return m;
}

// The textbook product a x b in column-major storage.
Mat4 reference_mul(const Mat4& a, const Mat4& b) {
  Mat4 r{};
  for (int row = 0; row < 4; row++)
    for (int col = 0; col < 4; col++)
      for (int k = 0; k < 4; k++) r.m[4 * col + row] += a.m[4 * k + row] * b.m[4 * col + k];
  return r;
}

void expect_mat(const Mat4& got, const Mat4& want, const char* what) {
  for (int i = 0; i < 16; i++) EXPECT_NEAR(got.m[i], want.m[i], 1e-4f) << what << " element " << i;
}

// Each rotation turns a unit vector 90 degrees where its sense says: X and Y by the
// right-hand rule, Z the other way; the matrix forms, the vector forms and the in-place
// matrix turns agree.
TEST(Math, RotationSensesAt90Degrees) {
  struct Case {
    char axis;
    Vec3 in, out;
  } cases[] = {
      {'x', {0, 1, 0}, {0, 0, 1}},  {'x', {0, 0, 1}, {0, -1, 0}}, {'y', {0, 0, 1}, {1, 0, 0}},
      {'y', {1, 0, 0}, {0, 0, -1}}, {'z', {1, 0, 0}, {0, -1, 0}}, {'z', {0, 1, 0}, {1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.axis);
    Mat4 m = sample(3.0f);  // only the rotation part may be written
    Mat4 before = m;
    Mat4 turned;
    mat4_identity(&turned);
    Vec3 v, w;
    switch (c.axis) {
      case 'x': mat4_set_rotation_x(90, &m), vec3_rotate_x_deg(&w, 90, &c.in), mat4_rotate_x(90, &turned); break;
      case 'y': mat4_set_rotation_y(90, &m), vec3_rotate_y_deg(&w, 90, &c.in), mat4_rotate_y(90, &turned); break;
      default: mat4_set_rotation_z(90, &m), vec3_rotate_z_deg(&w, 90, &c.in), mat4_rotate_z(90, &turned);
    }
    expect_vec(*mat4_rotate_dir(&v, &c.in, &m), c.out.x, c.out.y, c.out.z, "set_rotation");
    expect_vec(w, c.out.x, c.out.y, c.out.z, "vec3_rotate_deg");
    expect_vec(*mat4_rotate_dir(&v, &c.in, &turned), c.out.x, c.out.y, c.out.z, "mat4_rotate");
    for (int i : {3, 7, 11, 12, 13, 14, 15}) EXPECT_EQ(m.m[i], before.m[i]) << "element " << i;
  }
}

// mat4_rotate_* is m = m x R: R acts first, in m's own axes, and the translation stays.
TEST(Math, MatrixTurnsPostmultiply) {
  Mat4 m;
  mat4_identity(&m);
  mat4_translate(5, 6, 7, &m);
  mat4_rotate_y(90, &m);
  mat4_rotate_x(90, &m);  // (0,1,0) -> X turn (0,0,1) -> Y turn (1,0,0)
  Vec3 v{0, 1, 0}, w;
  expect_vec(*mat4_rotate_dir(&w, &v, &m), 1, 0, 0, "order");
  EXPECT_EQ(m.m[12], 5);
  EXPECT_EQ(m.m[13], 6);
  EXPECT_EQ(m.m[14], 7);
  // Angles beyond a turn and negative ones are ordinary angles here.
  Vec3 a, b;
  vec3_rotate_z_deg(&a, 450, &v);
  vec3_rotate_z_deg(&b, -270, &v);
  expect_vec(a, 1, 0, 0, "450");
  expect_vec(b, 1, 0, 0, "-270");
}

TEST(Math, ProductsMatchTheTextbookProduct) {
  Mat4 a = sample(1.0f), b = sample(-2.0f);
  Mat4 m = a;
  mat4_premultiply(&m, &b);
  expect_mat(m, reference_mul(b, a), "premultiply = b x m");
  m = a;
  mat4_postmultiply(&m, &b);
  expect_mat(m, reference_mul(a, b), "postmultiply = m x b");
  m = a;
  mat4_postmultiply(&m, &m);
  expect_mat(m, reference_mul(a, a), "aliased");

  m = a;
  mat4_postmultiply_rotation(&m, &b);
  for (int c = 0; c < 4; c++)
    for (int r = 0; r < 4; r++) {
      int i = 4 * c + r;
      if (r < 3 && c < 3) {
        float want = a.m[r] * b.m[4 * c] + a.m[4 + r] * b.m[4 * c + 1] + a.m[8 + r] * b.m[4 * c + 2];
        EXPECT_NEAR(m.m[i], want, 1e-4f) << i;
      } else {
        EXPECT_EQ(m.m[i], a.m[i]) << i;
      }
    }
}

// A translation premultiplied by a rotation has its translation turned; postmultiplied it
// does not.
TEST(Math, PremultiplyTurnsTheTranslation) {
  Mat4 t, r;
  mat4_identity(&t);
  mat4_translate(1, 2, 3, &t);
  mat4_identity(&r);
  mat4_set_rotation_z(90, &r);
  Mat4 pre = t, post = t;
  mat4_premultiply(&pre, &r);
  mat4_postmultiply(&post, &r);
  expect_vec({pre.m[12], pre.m[13], pre.m[14]}, 2, -1, 3, "pre");
  expect_vec({post.m[12], post.m[13], post.m[14]}, 1, 2, 3, "post");
}

TEST(Math, PointsAndDirections) {
  Mat4 m;
  mat4_identity(&m);
  mat4_rotate_z(30, &m);
  mat4_rotate_x(-70, &m);
  Vec3 v{0.3f, -2.0f, 5.0f}, w, back;
  mat4_unrotate_dir(&back, mat4_rotate_dir(&w, &v, &m), &m);
  expect_vec(back, v.x, v.y, v.z, "unrotate of rotate");
  Vec3 into;
  mat4_rotate_dir_into(&m, &v, &into);
  expect_vec(into, w.x, w.y, w.z, "rotate_dir_into");

  mat4_translate(4, 6, 8, &m);
  Vec3 p{1, 2, 3}, one, two;
  mat4_transform_point(&m, &p, &one);
  m.m[15] = 2;
  mat4_transform_point(&m, &p, &two);
  expect_vec(two, one.x / 2, one.y / 2, one.z / 2, "element 15 divides");
  // A projection matrix has 0 there: no division, the result stays finite.
  m.m[15] = 0;
  mat4_transform_point(&m, &p, &p);
  expect_vec(p, one.x, one.y, one.z, "element 15 zero");
}

TEST(Math, TransposeNegate) {
  Mat4 m = sample(0.5f);
  m.m[12] = 1, m.m[13] = 2, m.m[14] = 3;
  Mat4 out;
  mat4_transpose_negate(&out, &m);
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) EXPECT_EQ(out.m[4 * c + r], m.m[4 * r + c]);
  for (int i : {3, 7, 11, 15}) EXPECT_EQ(out.m[i], m.m[i]);
  expect_vec({out.m[12], out.m[13], out.m[14]}, -1, -2, -3, "translation not rotated");
  mat4_transpose_negate(&m, &m);
  expect_mat(m, out, "aliased");
}

TEST(Math, SmallMatrixOperations) {
  Mat4 m = sample(2.0f), orig = m;
  mat4_reset_rotation(&m);
  for (int i = 0; i < 16; i++) {
    bool rot = i % 4 < 3 && i < 12;
    EXPECT_EQ(m.m[i], rot ? (i % 5 == 0 ? 1.0f : 0.0f) : orig.m[i]) << i;
  }

  // Scaling is S x m: rows scale, the translation with them.
  m = orig;
  mat4_scale(2, &m);
  for (int i = 0; i < 16; i++) EXPECT_EQ(m.m[i], i % 4 == 3 ? orig.m[i] : 2 * orig.m[i]) << i;
  Mat4 s;
  mat4_make_scale(3, &s);
  m = orig;
  mat4_premultiply(&m, &s);
  Mat4 n = orig;
  mat4_scale(3, &n);
  expect_mat(n, m, "scale = make_scale premultiplied");
  m = orig;
  mat4_scale_y(-1, &m);
  for (int i = 0; i < 16; i++) EXPECT_EQ(m.m[i], i % 4 == 1 ? -orig.m[i] : orig.m[i]) << i;

  float rows[9];
  mat4_extract_mat3_rows(&orig, rows);
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) EXPECT_EQ(rows[3 * r + c], orig.m[4 * c + r]);
  mat4_extract_mat3_rows(&orig, nullptr);

  Mat4 a, b;
  mat4_identity(&a);
  mat4_identity(&b);
  EXPECT_NEAR(mat3_rotation_cosine(&a, &b), 1, EPS);
  mat4_rotate_x(90, &b);
  EXPECT_NEAR(mat3_rotation_cosine(&a, &b), 0, EPS);
  mat4_rotate_x(90, &b);
  EXPECT_NEAR(mat3_rotation_cosine(&a, &b), -1, EPS);
  mat4_identity(&b);
  mat4_rotate_y(60, &b);
  EXPECT_NEAR(mat3_rotation_cosine(&a, &b), 0.5f, EPS);
}

TEST(Math, Frustum) {
  Mat4 m;
  ASSERT_TRUE(mat4_frustum(0, 2, -1, 3, 1, 3, &m));
  Mat4 want{};
  want.m[0] = 1;     // 2n / (r - l)
  want.m[8] = 1;     // (r + l) / (r - l)
  want.m[5] = 0.5f;  // 2n / (t - b)
  want.m[9] = 0.5f;  // (t + b) / (t - b)
  want.m[10] = -2;   // -(f + n) / (f - n)
  want.m[14] = -3;   // -2 f n / (f - n)
  want.m[11] = -1;   // w = -z
  expect_mat(m, want, "frustum");
  // Degenerate planes would divide by zero: refused, the matrix untouched.
  Mat4 keep = sample(1.0f), copy = keep;
  EXPECT_FALSE(mat4_frustum(1, 1, -1, 1, 1, 3, &keep));
  EXPECT_FALSE(mat4_frustum(-1, 1, 2, 2, 1, 3, &keep));
  EXPECT_FALSE(mat4_frustum(-1, 1, -1, 1, 3, 3, &keep));
  expect_mat(keep, copy, "unchanged");
}

TEST(Math, LookAlong) {
  Mat4 m = sample(1.0f);
  Vec3 ahead{0, 0, 5};
  mat4_look_along(&ahead, nullptr, &m);
  Mat4 want;
  mat4_identity(&want);
  Mat4 s = sample(1.0f);  // the translation stays
  want.m[12] = s.m[12], want.m[13] = s.m[13], want.m[14] = s.m[14];
  expect_mat(m, want, "null up, +z");

  // Looking along +x with +y up: x axis -z, y axis +y, a right-handed frame.
  Vec3 east{3, 0, 0}, up{0, 2, 0};
  mat4_look_along(&east, &up, &m);
  expect_vec({m.m[0], m.m[1], m.m[2]}, 0, 0, -1, "x axis");
  expect_vec({m.m[4], m.m[5], m.m[6]}, 0, 1, 0, "y axis");
  expect_vec({m.m[8], m.m[9], m.m[10]}, 1, 0, 0, "z axis");
  // An up that is not square to the direction is straightened.
  Vec3 leaning{0, 1, 1}, dir{0, 0, 1};
  mat4_look_along(&dir, &leaning, &m);
  expect_vec({m.m[4], m.m[5], m.m[6]}, 0, 1, 0, "y axis straightened");
}

TEST(Math, VectorBasics) {
  Vec3 x{1, 0, 0}, y{0, 1, 0}, z;
  vec3_cross(&x, &y, &z);
  expect_vec(z, 0, 0, 1, "x cross y");
  vec3_cross(&z, &x, &z);
  expect_vec(z, 0, 1, 0, "z cross x, aliased");

  Vec3 turned{1, 2, 3};
  vec3_rotate_y_deg(&turned, 90, &turned);
  expect_vec(turned, 3, 2, -1, "rotate in place");

  Vec3 v{3, 0, -4};
  EXPECT_FLOAT_EQ(vec3_length(&v), 5);
  Vec3 huge{3e30f, 0, 4e30f};
  EXPECT_FLOAT_EQ(vec3_length(&huge), 5e30f);
  Vec3 o{1, 1, 1}, p{4, 1, 5};
  EXPECT_FLOAT_EQ(vec3_distance(&o, &p), 5);
  EXPECT_FLOAT_EQ(vec3_dot(&o, &p), 10);
  Vec3d w{2, -3, 6};
  EXPECT_DOUBLE_EQ(vec3d_length(&w), 7);

  EXPECT_FLOAT_EQ(vec3_normalize(&v), 5);
  expect_vec(v, 0.6f, 0, -0.8f, "normalised");
  Vec3 zero{0, 0, 0};
  EXPECT_EQ(vec3_normalize(&zero), 0);
  expect_vec(zero, 0, 0, 0, "zero untouched");

  // (x, y, z) -> (z K / L, x K / L, L), returning y K / L.
  Vec3 q{1, 2, 2};
  EXPECT_FLOAT_EQ(vec3_scale_to_z(&q), 2.0f / 3);
  expect_vec(q, 2.0f / 3, 1.0f / 3, 3, "scale_to_z");
  Vec3 nothing{0, 0, 0};
  EXPECT_EQ(vec3_scale_to_z(&nothing), 0);
  expect_vec(nothing, 0, 0, 0, "scale_to_z of zero");

  uint32_t i = 1, j = 2;
  math_swap32(&i, &j);
  EXPECT_EQ(i, 2u);
  EXPECT_EQ(j, 1u);
}

// The approximate lengths: exact along the axes, independent of the order of the two
// smaller components, and within the stated error everywhere else.
TEST(Math, ApproximateLengths) {
  const float k = -MATH_APPROX_A;
  float two[2] = {-3, 4};
  EXPECT_FLOAT_EQ(vec2_approx_length(two), 4 + k * 3);
  Vec3 axis{0, -7, 0};
  EXPECT_FLOAT_EQ(vec3_approx_length(&axis), 7);
  Vec3 a{1, -2, 3}, b{-3, 2, 1}, c{2, 3, -1};
  EXPECT_FLOAT_EQ(vec3_approx_length(&a), 3 + k * 3);
  EXPECT_FLOAT_EQ(vec3_approx_length(&b), vec3_approx_length(&a));
  EXPECT_FLOAT_EQ(vec3_approx_length(&c), vec3_approx_length(&a));
  Vec3d d{1e9, -2e9, 3e9};
  EXPECT_NEAR(vec3d_approx_length(&d), 3e9 + 0.34375 * 3e9, 1);

  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-1000, 1000);
  for (int n = 0; n < 2000; n++) {
    Vec3 v{u(rng), u(rng), u(rng)};
    float r3 = vec3_approx_length(&v) / vec3_length(&v);
    EXPECT_GT(r3, 0.949f);
    EXPECT_LT(r3, 1.113f);
    float xy[2] = {v.x, v.y};
    float r2 = vec2_approx_length(xy) / std::hypot(v.x, v.y);
    EXPECT_GT(r2, 0.949f);
    EXPECT_LT(r2, 1.059f);
    Vec3d vd{v.x * 1e6, v.y * 1e6, v.z * 1e6};
    EXPECT_NEAR(vec3d_approx_length(&vd) / vec3d_length(&vd), r3, 1e-5);
  }
}

// Entry i holds the values of i / 2 degrees; a look-up takes the entry at or below the
// angle (no interpolation), also for negative angles and angles beyond a turn.
TEST(Math, TrigTables) {
  trig_tables_init();
  ASSERT_TRUE(g_trig_ready);
  for (int i = 0; i < TRIG_TABLE_SIZE; i += 45) {
    double rad = i * 0.5 * MATH_DEG_TO_RAD;
    EXPECT_NEAR(g_sin_table[i], std::sin(rad), 1e-7) << i;
    EXPECT_NEAR(g_cos_table[i], std::cos(rad), 1e-7) << i;
  }
  struct Case {
    float degrees;
    int entry;
  } cases[] = {
      {0, 0},       {0.5f, 1}, {90, 180},  {359.5f, 719},   {360, 0},     {10.3f, 20},  {10.7f, 21}, {-30, 660},
      {-0.3f, 719}, {-720, 0}, {450, 180}, {1000.25f, 560}, {-1000, 160}, {20000, 400}, {1e9f, 560}, {-90, 540},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(trig_sin_deg(c.degrees), g_sin_table[c.entry]) << c.degrees;
    EXPECT_EQ(trig_cos_deg(c.degrees), g_cos_table[c.entry]) << c.degrees;
  }
  EXPECT_NEAR(trig_sin_deg(-30), -0.5f, EPS);
  EXPECT_NEAR(trig_cos_deg(120), -0.5f, EPS);
  EXPECT_EQ(trig_sin_deg(NAN), g_sin_table[0]);
  EXPECT_EQ(trig_cos_deg(INFINITY), g_cos_table[0]);
}

}  // namespace
