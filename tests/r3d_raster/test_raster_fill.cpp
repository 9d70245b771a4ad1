// Triangles, lines and points of the software rasteriser: the fill rule (shared edges
// drawn exactly once), depth, levels, clipping, hostile input, bottom-up targets, the
// drawn rectangle and golden checksums of a small fixture scene.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "r3d/drivers/soft_raster_impl.h"
#include "tests/r3d_raster/raster_test_util.h"

using namespace raster_test;

namespace {

using Tri = std::array<SoftVertex, 3>;

// The vertices go in the order given, and that order matters: a flat surface takes its level from
// the first vertex. The call also widens the drawn rectangle in c.t, so successive draws into one
// canvas accumulate there.
void draw(Canvas& c, const SoftSurface& s, const Tri& t) { soft_raster_triangle(&c.t, &s, &t[0], &t[1], &t[2]); }

// Draws every triangle alone into a cleared target and counts how many drew each pixel.
std::vector<int> coverage(const std::vector<Tri>& tris, int w, int h, bool with_depth) {
  // Row-major, one counter a pixel: pixel x,y is at y * w + x.
  std::vector<int> count((size_t)w * h, 0);
  const SoftSurface s = flat_surface(1);
  for (const Tri& t : tris) {
    // A fresh canvas for each triangle is what makes double drawing visible. In a shared one a
    // second write of colour 1 would look like the first, and with depth it would be rejected
    // anyway, since vtx gives equal depths by default.
    Canvas c(w, h, with_depth);
    draw(c, s, t);
    EXPECT_TRUE(c.guard_intact());
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) count[(size_t)y * w + x] += c.get(x, y) == 1;
  }
  return count;
}

// Signed distance of a point from a polygon's outline (positive inside).
double inside_margin(const std::vector<std::array<double, 2>>& poly, double px, double py) {
  // Even-odd rule: each edge crossed by the ray going right from the point flips the state, so the
  // winding of the outline does not matter.
  bool inside = false;
  double m = 1e30;
  // j trails i by one and starts at the last point, so the closing edge is included.
  for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    const auto& p = poly[i];
    const auto& q = poly[j];
    // The comparison of the two ends against py is false for a horizontal edge, so the division by
    // q[1] - p[1] is reached only when the heights differ. Taking one end as strictly above and
    // the other as not also counts a shared corner once.
    if ((p[1] > py) != (q[1] > py) && px < (q[0] - p[0]) * (py - p[1]) / (q[1] - p[1]) + p[0]) inside = !inside;
    const double ex = q[0] - p[0], ey = q[1] - p[1];
    // Place of the nearest point on the edge's line, 0 at p and 1 at q. The clamp below holds it
    // to the segment, so past an end the distance is to the corner and not to the extended line.
    double t = ((px - p[0]) * ex + (py - p[1]) * ey) / (ex * ex + ey * ey);
    t = std::max(0.0, std::min(1.0, t));
    m = std::min(m, std::hypot(px - p[0] - t * ex, py - p[1] - t * ey));
  }
  return inside ? m : -m;
}

// Every pixel drawn at most once; every centre well inside the polygon drawn, every
// centre well outside not.
void expect_partition(const std::vector<Tri>& tris, const std::vector<std::array<double, 2>>& poly, int w, int h,
                      const std::string& what) {
  // The same fill rule must hold with and without a depth buffer. An ASSERT that fails here leaves
  // only this function, so the calling test goes on to its next case.
  for (bool with_depth : {false, true}) {
    const std::vector<int> count = coverage(tris, w, h, with_depth);
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        const int n = count[(size_t)y * w + x];
        // A pixel counts by its centre, so pixel 2,3 is judged at 2.5, 3.5.
        const double m = inside_margin(poly, x + 0.5, y + 0.5);
        ASSERT_LE(n, 1) << what << ": pixel " << x << "," << y << " drawn twice";
        // A centre within 0.001 of the outline may go either way, through the fill rule or
        // rounding, and is held only to the limit of one drawing above. Centres on an inner shared
        // edge are far from the outline, so they must be drawn exactly once.
        if (m > 1e-3) {
          ASSERT_EQ(n, 1) << what << ": hole at " << x << "," << y;
        }
        if (m < -1e-3) {
          ASSERT_EQ(n, 0) << what << ": pixel " << x << "," << y << " outside drawn";
        }
      }
  }
}

// A convex quad, given as its corners so that it can be cut along either diagonal.
struct QuadCase {
  const char* what;
  std::array<std::array<float, 2>, 4> p;  // in order round the quad
};

// Splits each quad into two triangles and checks that together they fill it without gap or
// overlap, whichever diagonal is shared and whichever way the halves wind.
TEST(RasterFill, QuadOfTwoTrianglesSplitEitherWay) {
  const QuadCase cases[] = {
      {"edges through pixel centres", {{{2.5f, 3.5f}, {20.5f, 3.5f}, {20.5f, 15.5f}, {2.5f, 15.5f}}}},
      {"edges on pixel corners", {{{2, 3}, {21, 3}, {21, 16}, {2, 16}}}},
      {"rotated, fractional", {{{11.3f, 1.7f}, {28.9f, 9.2f}, {19.1f, 27.6f}, {2.2f, 18.05f}}}},
      {"rotated, centres on the diagonal", {{{4.5f, 4.5f}, {24.5f, 2.5f}, {26.5f, 24.5f}, {6.5f, 26.5f}}}},
      {"thin sliver", {{{1.1f, 2.0f}, {30.7f, 2.6f}, {30.7f, 3.1f}, {1.1f, 2.4f}}}},
      {"over the area's edges", {{{-7.25f, -3.5f}, {40.5f, 1.5f}, {35.75f, 40.0f}, {-3.0f, 29.5f}}}},
  };
  for (const QuadCase& q : cases) {
    std::vector<std::array<double, 2>> poly;
    std::array<SoftVertex, 4> v;
    for (int i = 0; i < 4; i++) {
      // The rasteriser and the reference outline get the same float corners; widening them to
      // double for poly is exact, so no difference comes from the input.
      v[i] = vtx(q.p[i][0], q.p[i][1]);
      poly.push_back({q.p[i][0], q.p[i][1]});
    }
    // Both diagonals, and both windings of each half.
    expect_partition({{v[0], v[1], v[2]}, {v[0], v[2], v[3]}}, poly, 32, 30, std::string(q.what) + " (0-2)");
    // The shared edge is now v[1] to v[3], and each half lists it in the opposite direction to the
    // other.
    expect_partition({{v[1], v[2], v[3]}, {v[3], v[0], v[1]}}, poly, 32, 30, std::string(q.what) + " (1-3)");
    // The 0-2 split again with both vertex orders reversed, so the result must not depend on which
    // side counts as the front.
    expect_partition({{v[2], v[1], v[0]}, {v[0], v[3], v[2]}}, poly, 32, 30, std::string(q.what) + " (reversed)");
  }
}

TEST(RasterFill, TopLeftRuleOnCentres) {
  // Edges through pixel centres: the left and top edges own them, the right and bottom
  // ones do not, so x in [2.5, 20.5) and y in [3.5, 15.5) give columns 2..19, rows 3..14.
  Canvas c(32, 30, false);
  // No depth buffer here, so this checks the final picture only; overlaps are counted by the
  // partition tests.
  const SoftSurface s = flat_surface(1);
  draw(c, s, {vtx(2.5f, 3.5f), vtx(20.5f, 3.5f), vtx(20.5f, 15.5f)});
  // The shared diagonal falls 2 rows in 3 columns and so runs through pixel centres, such as 5.5,
  // 5.5. Pixel 5,5 is thus a tie for both triangles and must not be left out by both.
  draw(c, s, {vtx(2.5f, 3.5f), vtx(20.5f, 15.5f), vtx(2.5f, 15.5f)});
  for (int y = 0; y < c.h; y++)
    for (int x = 0; x < c.w; x++)
      ASSERT_EQ(c.get(x, y), (x >= 2 && x <= 19 && y >= 3 && y <= 14) ? 1 : 0) << x << "," << y;
}

// Many triangles meet in one vertex, so the pixel at the hub is contested by all of them and must
// still be drawn once.
TEST(RasterFill, FanRoundAPoint) {
  struct FanCase {
    const char* what;
    double cx, cy, r, phase;
    int n;
  };
  // Hub, radius, starting angle in radians and number of triangles. With the hub at 16.5, 15.5 it
  // lies exactly on the centre of pixel 16,15; the radius of 30 puts rim points outside the 32 x
  // 30 area.
  const FanCase cases[] = {
      {"centre on a pixel centre", 16.5, 15.5, 12.0, 0.0, 12},
      {"centre on a pixel corner", 16.0, 15.0, 13.0, 0.3, 9},
      {"fractional centre, many thin triangles", 15.37, 14.81, 14.0, 0.1, 40},
      {"rim outside the area", 16.2, 15.1, 30.0, 0.7, 7},
  };
  for (const FanCase& f : cases) {
    std::vector<std::array<float, 2>> rim;
    for (int i = 0; i < f.n; i++) {
      const double a = f.phase + 2 * M_PI * i / f.n;
      // Half the rim points rounded to pixel centres, where the fill rule is decided.
      float x = float(f.cx + f.r * std::cos(a)), y = float(f.cy + f.r * std::sin(a));
      // Only the odd points are moved, for example 17.3 to 17.5. The outline is built from the
      // moved points afterwards, so it still matches the triangles.
      if (i % 2) {
        x = std::floor(x) + 0.5f;
        y = std::floor(y) + 0.5f;
      }
      rim.push_back({x, y});
    }
    std::vector<std::array<double, 2>> poly;
    for (auto& p : rim) poly.push_back({p[0], p[1]});
    std::vector<Tri> tris;
    const SoftVertex centre = vtx(float(f.cx), float(f.cy));
    for (int i = 0; i < f.n; i++) {
      // The index wraps at f.n, so the last triangle closes the fan back to the first rim point.
      const SoftVertex a = vtx(rim[i][0], rim[i][1]), b = vtx(rim[(i + 1) % f.n][0], rim[(i + 1) % f.n][1]);
      // Varies both the winding and which vertex comes first: the first form winds one way, the
      // other two the opposite way, and the hub is passed as the first, third or second vertex.
      tris.push_back(i % 3 == 0 ? Tri{centre, a, b} : i % 3 == 1 ? Tri{b, a, centre} : Tri{a, centre, b});
    }
    expect_partition(tris, poly, 32, 30, f.what);
  }
}

// A deterministic jittered grid of triangles reaching past the area on every side: every
// pixel of the area must be drawn exactly once.
TEST(RasterFill, JitteredMeshCoversTheAreaOnce) {
  // N cells a side need N + 1 points a side: 64 points, 49 cells and 98 triangles.
  const int W = 40, H = 34, N = 7;
  uint32_t seed = 12345;
  // A linear congruential generator on wrapping unsigned arithmetic, with a fixed seed, so each
  // run builds the same mesh. The low 8 bits are dropped because they repeat with short periods.
  auto rnd = [&]() {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  std::vector<std::array<float, 2>> grid((N + 1) * (N + 1));
  for (int j = 0; j <= N; j++)
    for (int i = 0; i <= N; i++) {
      // Spreads the points evenly from -6 to 6 past the far side: x runs to 46 in steps of about
      // 7.4, y to 40 in steps of about 6.6.
      float x = -6.0f + i * (W + 12.0f) / N, y = -6.0f + j * (H + 12.0f) / N;
      // Only inner points are moved. The outer ones keep the mesh's outline a rectangle that holds
      // the whole area, which the count of exactly one relies on.
      if (i > 0 && i < N && j > 0 && j < N) {
        // Jitter in quarter pixels about a pixel centre or corner, or free.
        if (rnd() % 2) {
          // Adds -1 to +1 in steps of 0.25 to the rounded-down value: 8.86 becomes 8 and then
          // something from 7 to 9. With the rounding a point moves by less than 2 pixels, too
          // little to fold a cell more than 6 pixels wide.
          x = std::floor(x) + 0.25f * float(rnd() % 9) - 1.0f;
          y = std::floor(y) + 0.25f * float(rnd() % 9) - 1.0f;
        } else {
          // The free case: an offset from -1 to just under +1 in steps of 0.002.
          x += float(rnd() % 1000) / 500.0f - 1.0f;
          y += float(rnd() % 1000) / 500.0f - 1.0f;
        }
      }
      grid[j * (N + 1) + i] = {x, y};
    }
  std::vector<Tri> tris;
  for (int j = 0; j < N; j++)
    for (int i = 0; i < N; i++) {
      // Corner at column a, row b of the grid. Neighbouring cells read the same stored floats, so
      // their shared edges have identical ends.
      auto g = [&](int a, int b) { return vtx(grid[b * (N + 1) + a][0], grid[b * (N + 1) + a][1]); };
      // The diagonal alternates between cells like a chessboard, so edges of both slants meet at
      // the grid points.
      if ((i + j) % 2) {
        tris.push_back({g(i, j), g(i + 1, j), g(i + 1, j + 1)});
        tris.push_back({g(i, j + 1), g(i + 1, j + 1), g(i, j)});  // other winding
      } else {
        tris.push_back({g(i, j), g(i + 1, j), g(i, j + 1)});
        tris.push_back({g(i + 1, j + 1), g(i, j + 1), g(i + 1, j)});
      }
    }
  // Every centre of the area lies inside the mesh, so the count can be compared with 1 directly,
  // with no margin for an outline.
  const std::vector<int> count = coverage(tris, W, H, false);
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) ASSERT_EQ(count[(size_t)y * W + x], 1) << x << "," << y;
}

TEST(RasterDepth, NearerWinsInEitherOrder) {
  // The two colours show which triangle was the last to pass at a pixel.
  const SoftSurface red = flat_surface(1), blue = flat_surface(2);
  const Tri near_t = {vtx(2, 2, 1000), vtx(30, 4, 1000), vtx(6, 26, 1000)};
  const Tri far_t = {vtx(8, 6, 2000), vtx(31, 28, 2000), vtx(3, 29, 2000)};
  Canvas ab(32, 30, true), ba(32, 30, true);
  draw(ab, red, near_t);
  draw(ab, blue, far_t);
  draw(ba, blue, far_t);
  draw(ba, red, near_t);
  // Includes the depth values, so the drawing order may change neither the picture nor what is
  // left in the depth buffer.
  EXPECT_EQ(ab.crc(true), ba.crc(true));
  EXPECT_GT(count_colour(ab, 1), 0);
  EXPECT_GT(count_colour(ab, 2), 0);
  for (int y = 0; y < ab.h; y++)
    for (int x = 0; x < ab.w; x++) {
      // Colour and depth must be written together: each pixel holds the depth of the triangle
      // whose colour it shows, and an undrawn one still holds the cleared value.
      if (ab.get(x, y) == 1) {
        ASSERT_EQ(ab.z(x, y), 1000);
      }
      if (ab.get(x, y) == 2) {
        ASSERT_EQ(ab.z(x, y), 2000);
      }
      if (ab.get(x, y) == 0) {
        ASSERT_EQ(ab.z(x, y), 0xFFFF);
      }
    }
}

TEST(RasterDepth, StrictLessThanAndFarPlane) {
  Canvas c(32, 30, true);
  // One depth at all three vertices, so the second drawing meets exactly the values stored by the
  // first.
  const Tri t = {vtx(1, 1, 500), vtx(31, 2, 500), vtx(4, 29, 500)};
  draw(c, flat_surface(1), t);
  const int drawn = count_colour(c, 1);
  EXPECT_GT(drawn, 200);
  draw(c, flat_surface(2), t);  // equal depth: not drawn
  EXPECT_EQ(count_colour(c, 2), 0);
  // Depth 65535 never passes over a cleared buffer, and does not grow the rectangle.
  Canvas far(32, 30, true);
  // The vertex depths are at or above 65535, the value the buffer was cleared to. Values too large
  // for 16 bits must not wrap round to something near.
  draw(far, flat_surface(3), {vtx(1, 1, 65535), vtx(31, 2, 70000), vtx(4, 29, 1e30f)});
  EXPECT_EQ(count_colour(far, 3), 0);
  // An empty rectangle is one whose first column lies after its last, the state expected after a
  // reset.
  EXPECT_GT(far.t.drawn_x0, far.t.drawn_x1);
}

TEST(RasterDepth, InterpenetratingPlanes) {
  // Two full-area triangles whose depth planes cross along x = 16: the nearer plane wins
  // each pixel, the stored depth is its value rounded.
  auto za = [](double x, double) { return 20000.0 + 100.0 * x; };
  // The planes are equal where x = 16 + 0.015 y. In row 0, column 15 has 21550 against 21651.5 and
  // shows colour 1; column 16 has 21650 against 21551.5 and shows colour 2.
  auto zb = [](double x, double y) { return 23200.0 - 100.0 * x + 3.0 * y; };
  Canvas c(32, 30, true);
  // Both triangles reach far past the area, so each covers all of it and the depth alone decides.
  // Their vertex depths, from 3800 to 53200, stay within 16 bits, so no limiting bends the planes.
  const Tri ta = {vtx(-100, -100), vtx(300, -100), vtx(-100, 300)};
  Tri tb = {vtx(200, 200), vtx(-300, 0), vtx(100, -300)};
  Tri t1 = ta;
  for (SoftVertex& p : t1) p.z = float(za(p.x, p.y));
  for (SoftVertex& p : tb) p.z = float(zb(p.x, p.y));
  draw(c, flat_surface(1), t1);
  draw(c, flat_surface(2), tb);
  for (int y = 0; y < 30; y++)
    for (int x = 0; x < 32; x++) {
      const double a = za(x + 0.5, y + 0.5), b = zb(x + 0.5, y + 0.5);
      // Depths this close could be ordered either way once rounded, so such pixels are not judged.
      if (std::fabs(a - b) < 2) continue;
      ASSERT_EQ(c.get(x, y), a < b ? 1 : 2) << x << "," << y;
      ASSERT_NEAR(c.z(x, y), std::min(a, b), 1.0) << x << "," << y;
    }
}

TEST(RasterDepth, NullDepthMeansNoTest) {
  Canvas c(32, 30, false);
  draw(c, flat_surface(1), {vtx(1, 1, 100), vtx(31, 2, 100), vtx(4, 29, 100)});
  // The same triangle much farther away. Without a depth buffer the later drawing wins, so nothing
  // of colour 1 may remain.
  draw(c, flat_surface(2), {vtx(1, 1, 60000), vtx(31, 2, 60000), vtx(4, 29, 60000)});
  EXPECT_EQ(count_colour(c, 1), 0);
  EXPECT_GT(count_colour(c, 2), 200);
  EXPECT_TRUE(c.guard_intact());
}

TEST(RasterLevel, SmoothRampAndFlatFirstVertex) {
  SoftSurface s{};
  s.flags = SOFT_SMOOTH;
  s.index_base = 16;
  s.index_range = 31;
  // Level 0 at the left edge, 1 at the right: colour = 16 + round(31 x / 32) within one.
  Canvas c(32, 30, true);
  // Two triangles make up the whole area, and their levels agree along the shared diagonal, so the
  // level is x / 32 in both and the ramp has no seam.
  draw(c, s, {vtx(0, 0, 10, 0), vtx(32, 0, 10, 1), vtx(32, 30, 10, 1)});
  draw(c, s, {vtx(0, 0, 10, 0), vtx(32, 30, 10, 1), vtx(0, 30, 10, 0)});
  for (int y = 0; y < 30; y++)
    for (int x = 0; x < 32; x++) ASSERT_NEAR(c.get(x, y), 16 + 31.0 * (x + 0.5) / 32 + 0.5, 1.01) << x << "," << y;
  // The ends of the ramp are pinned exactly: column 0 has 16 + 0.48 and gives 16, column 31 has 16
  // + 30.52 and gives 47.
  EXPECT_EQ(c.get(0, 5), 16);
  EXPECT_EQ(c.get(31, 5), 47);

  // Flat: the first vertex's level even when it is not the top one; ramps past 255 stop
  // at 255.
  s.flags = 0;
  Canvas f(32, 30, false);
  draw(f, s, {vtx(3, 28, 10, 0.5f), vtx(5, 1, 10, 1.0f), vtx(30, 10, 10, 0.0f)});
  // Colour 0 is the background, so this is the number of pixels drawn in whatever colour. The
  // check below then requires all of them to be 32, from 16 + 15.5 rounded up.
  const int drawn = 32 * 30 - count_colour(f, 0);
  EXPECT_GT(drawn, 100);
  EXPECT_EQ(count_colour(f, 16 + 16), drawn);
  // Level 1 now asks for 250 + 31 = 281, which does not fit a byte; it must stop at 255 and not
  // wrap to 25.
  s.index_base = 250;
  Canvas g(32, 30, false);
  draw(g, s, {vtx(3, 28, 10, 1.0f), vtx(5, 1, 10, 1.0f), vtx(30, 10, 10, 0.0f)});
  EXPECT_GT(count_colour(g, 255), 100);
  s.flags = SOFT_SMOOTH;
  // Levels above 1, below 0 and NaN may give any step of the ramp, but no index below its base.
  // Zero is allowed as well, for pixels never drawn.
  draw(g, s, {vtx(3, 28, 10, 2.0f), vtx(5, 1, 10, std::numeric_limits<float>::quiet_NaN()), vtx(30, 10, 10, -1)});
  for (int y = 0; y < 30; y++)
    for (int x = 0; x < 32; x++) ASSERT_TRUE(g.get(x, y) == 0 || g.get(x, y) >= 250) << x << "," << y;
}

// A window of a larger target: the same triangles drawn into the window directly (shifted
// by the window's place) give the same pixels as the larger target has there.
TEST(RasterClip, WindowMatchesTheLargerTarget) {
  // The window's top left pixel is pixel 70,50 of the larger target.
  const int BW = 200, BH = 160, OX = 70, OY = 50, WW = 40, WH = 30;
  SoftSurface s{};
  s.flags = SOFT_SMOOTH;
  s.index_base = 16;
  s.index_range = 31;
  const std::vector<Tri> tris = {
      {vtx(60, 40, 10, 0), vtx(130, 60, 900, 1), vtx(90, 95, 400, 0.5f)},        // over every window edge
      {vtx(75.25f, 55.5f, 300, 1), vtx(78, 58, 30, 0), vtx(105, 45, 20, 0.2f)},  // small, over the top
      {vtx(-5e5f, 60, 50, 0), vtx(5e5f, 61.5f, 50, 1), vtx(100, 70, 60, 0.5f)},  // very long and thin
      {vtx(0, 0, 800, 0.3f), vtx(199, 3, 5, 1), vtx(10, 159, 1000, 0)},          // round the window
  };
  for (const Tri& t : tris) {
    Canvas big(BW, BH, true), win(WW, WH, true);
    draw(big, s, t);
    Tri w = t;
    for (SoftVertex& p : w) {
      // The shift is a whole number of pixels and these coordinates stay exact in float, so the
      // pixel centres fall at the same places in the triangle in both targets.
      p.x -= OX;
      p.y -= OY;
    }
    draw(win, s, w);
    EXPECT_TRUE(win.guard_intact());
    // The same pixels; their values stepped from a different first pixel may round
    // differently by one.
    for (int y = 0; y < WH; y++)
      for (int x = 0; x < WW; x++) {
        const int wc = win.get(x, y), bc = big.get(x + OX, y + OY);
        // The ramp starts at 16, so 0 means not drawn. Coverage has to agree exactly; only colour
        // and depth are given a tolerance of one.
        ASSERT_EQ(wc == 0, bc == 0) << &t - tris.data() << ": " << x << "," << y;
        ASSERT_NEAR(wc, bc, 1) << &t - tris.data() << ": " << x << "," << y;
        ASSERT_NEAR(win.z(x, y), big.z(x + OX, y + OY), 1) << &t - tris.data() << ": " << x << "," << y;
      }
  }
}

TEST(RasterClip, HostileTriangles) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  // NONE: no pixel may be drawn. ALL: the whole area must be. ANY: the outcome is left open and
  // only the guard border is checked.
  enum Expect { NONE, ALL, ANY };
  struct Case {
    const char* what;
    Tri t;
    Expect expect;
  };
  // Coordinates of 3e6 must be refused while 9e5 still has to draw correctly. The horizontal line
  // runs through pixel centres at 7.5, yet has no area and so draws nothing. Row 30 is the first
  // one below the area.
  const Case cases[] = {
      {"NaN x", {vtx(nan, 1), vtx(30, 2), vtx(4, 28)}, NONE},
      {"NaN y", {vtx(1, 1), vtx(30, nan), vtx(4, 28)}, NONE},
      {"infinite x", {vtx(1, 1), vtx(30, 2), vtx(-inf, 28)}, NONE},
      {"NaN depth", {vtx(1, 1, nan), vtx(30, 2), vtx(4, 28)}, NONE},
      {"beyond the coordinate limit", {vtx(-3e6f, -3e6f), vtx(3e6f, 0), vtx(0, 3e6f)}, NONE},
      {"huge, covering the area", {vtx(-9e5f, -9e5f), vtx(9e5f, -1000), vtx(-1000, 9e5f)}, ALL},
      {"one point", {vtx(5.5f, 5.5f), vtx(5.5f, 5.5f), vtx(5.5f, 5.5f)}, NONE},
      {"collinear", {vtx(1, 1), vtx(10.5f, 10.5f), vtx(25, 25)}, NONE},
      {"horizontal line", {vtx(1, 7.5f), vtx(10, 7.5f), vtx(25, 7.5f)}, NONE},
      {"sliver far away", {vtx(-1e6f, 3), vtx(1e6f, 3.001f), vtx(1e6f, 3.002f)}, ANY},
      {"wholly left", {vtx(-50, 1), vtx(-1, 2), vtx(-20, 28)}, NONE},
      {"wholly below", {vtx(1, 30), vtx(31, 30), vtx(20, 99)}, NONE},
      {"depths out of range", {vtx(1, 1, -1e9f), vtx(31, 1, 1e9f), vtx(1, 29, inf)}, ANY},
  };
  // Both modes share one expectation, so a NaN depth must reject the triangle even when there is
  // no depth buffer to test against.
  for (const Case& k : cases)
    for (bool with_depth : {false, true}) {
      Canvas c(32, 30, with_depth);
      draw(c, flat_surface(1), k.t);
      EXPECT_TRUE(c.guard_intact()) << k.what;
      const int n = count_colour(c, 1);
      if (k.expect == NONE) {
        EXPECT_EQ(n, 0) << k.what;
      }
      if (k.expect == ALL) {
        EXPECT_EQ(n, 32 * 30) << k.what;
      }
    }
}

TEST(RasterTarget, BottomUpMatchesTopDown) {
  SoftSurface s{};
  s.flags = SOFT_SMOOTH;
  s.index_base = 48;
  s.index_range = 31;
  // Only the row order in memory differs. Canvas addresses rows through the signed pitch, so both
  // checksums are taken from the top row down and can be compared.
  Canvas down(32, 30, true), up(32, 30, true, true);
  const Tri t1 = {vtx(-3, 2, 100, 0), vtx(35, 9, 600, 1), vtx(12, 33, 300, 0.5f)};
  const Tri t2 = {vtx(5, 5, 50, 1), vtx(28, 4, 900, 0), vtx(20, 25, 200, 1)};
  const SoftVertex l0 = vtx(-10, 28, 10, 0), l1 = vtx(40, 1, 10, 1);
  for (Canvas* c : {&down, &up}) {
    draw(*c, s, t1);
    draw(*c, s, t2);
    soft_raster_line(&c->t, &s, &l0, &l1);
    // In the top right pixel, at depth 1, nearer than anything the triangles and the line have
    // there.
    const SoftVertex p = vtx(31.5f, 0.5f, 1);
    soft_raster_point(&c->t, &s, &p);
  }
  EXPECT_TRUE(up.guard_intact());
  EXPECT_EQ(up.crc(true), down.crc(true));
  EXPECT_EQ(up.t.drawn_x0, down.t.drawn_x0);
  EXPECT_EQ(up.t.drawn_y1, down.t.drawn_y1);
}

// The drawn rectangle: the box of the pixels that changed since the reset.
void expect_rect_of_changes(const Canvas& c, const char* what) {
  // Start values that the first changed pixel replaces on all four sides; x1 still at -1
  // afterwards means none was found. A pixel drawn in colour 0 counts as unchanged.
  int x0 = INT32_MAX, y0 = INT32_MAX, x1 = -1, y1 = -1;
  for (int y = 0; y < c.h; y++)
    for (int x = 0; x < c.w; x++)
      if (c.get(x, y) != 0) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
      }
  // With nothing drawn there is no box to compare, only the requirement that both axes be empty,
  // first after last.
  if (x1 < 0) {
    EXPECT_GT(c.t.drawn_x0, c.t.drawn_x1) << what;
    EXPECT_GT(c.t.drawn_y0, c.t.drawn_y1) << what;
    return;
  }
  // All four bounds are inclusive: a single pixel at 5,7 gives 5,7 to 5,7.
  EXPECT_EQ(c.t.drawn_x0, x0) << what;
  EXPECT_EQ(c.t.drawn_y0, y0) << what;
  EXPECT_EQ(c.t.drawn_x1, x1) << what;
  EXPECT_EQ(c.t.drawn_y1, y1) << what;
}

TEST(RasterTarget, DrawnRectangleAccumulates) {
  // One canvas for all steps: neither pixels nor rectangle are reset until the end, so each check
  // covers everything drawn so far.
  Canvas c(32, 30, true);
  expect_rect_of_changes(c, "reset");
  draw(c, flat_surface(1), {vtx(10, 10, 100), vtx(14, 11, 100), vtx(11, 15, 100)});
  expect_rect_of_changes(c, "one triangle");
  // Hidden behind the first: no pixel written, no growth.
  draw(c, flat_surface(2), {vtx(10, 10, 900), vtx(14, 11, 900), vtx(11, 15, 900)});
  expect_rect_of_changes(c, "a hidden triangle");
  // Partly hidden: only its visible part counts.
  draw(c, flat_surface(3), {vtx(9, 9, 900), vtx(16, 9, 50), vtx(9, 16, 900)});
  expect_rect_of_changes(c, "a partly hidden triangle");
  draw(c, flat_surface(1), {vtx(-20, 25, 100), vtx(5, 26, 100), vtx(-5, 40, 100)});
  expect_rect_of_changes(c, "a triangle over the corner");
  const SoftSurface s = flat_surface(4);
  // The line enters through the top edge near x = 29 and leaves at the right edge near y = 1.6, so
  // the rectangle may grow only by that visible piece and not by the line's own ends.
  const SoftVertex a = vtx(20, -5, 10), b = vtx(40, 6, 10), p = vtx(25.5f, 3.25f, 1);
  soft_raster_line(&c.t, &s, &a, &b);
  expect_rect_of_changes(c, "a line");
  soft_raster_point(&c.t, &s, &p);
  expect_rect_of_changes(c, "a point");
  // Both steps are needed: clear rewrites pixels and depth but leaves the rectangle alone, and the
  // reset does the opposite.
  soft_target_rect_reset(&c.t);
  c.clear(0, 0xFFFF);
  expect_rect_of_changes(c, "reset again");
}

// Spans whose first sixteen pixels pass the depth test and whose others fail: the drawn
// rectangle ends at the last pixel written, in either depth loop.
TEST(RasterTarget, DrawnRectangleEndsWhereASpanStopsPassing) {
  // The flag is global and chooses the loop used, so it is put back at the end for later tests.
  // The checks inside are EXPECT, which go on after a failure; an ASSERT would return before the
  // flag is restored.
  const bool wide_here = g_raster_wide;
  for (bool wide : {false, true}) {
    // The wide loop is tried only if the flag was already set on entry.
    if (wide && !wide_here) continue;
    g_raster_wide = wide;
    Canvas c(40, 8, true);
    // A near band from column 16 on, in colour 0 (no change to see).
    draw(c, flat_surface(0), {vtx(16, 0, 10), vtx(40, 0, 10), vtx(40, 8, 10)});
    draw(c, flat_surface(0), {vtx(16, 0, 10), vtx(40, 8, 10), vtx(16, 8, 10)});
    // The band was written, although in colour 0, so it has grown the rectangle. Without this
    // reset the rectangle would reach column 39, which the helper cannot see as a change.
    soft_target_rect_reset(&c.t);
    // Rows 2 to 5 at depth 900: columns 0 to 15 pass against the cleared buffer, columns from 16
    // on fail against the band at 10. The rectangle must therefore end at column 15, not at 36
    // where the span ends.
    draw(c, flat_surface(1), {vtx(0, 2, 900), vtx(37, 2, 900), vtx(37, 6, 900)});
    draw(c, flat_surface(1), {vtx(0, 2, 900), vtx(37, 6, 900), vtx(0, 6, 900)});
    EXPECT_EQ(c.get(15, 3), 1);
    expect_rect_of_changes(c, wide ? "512-bit loop" : "SSE2 loop");
  }
  g_raster_wide = wide_here;
}

// The two ends of a line, in drawing order.
struct LineCase {
  const char* what;
  float x0, y0, x1, y1;
};

TEST(RasterLine, BothEndsAndOnePixelPerStep) {
  const LineCase cases[] = {
      {"horizontal", 2.5f, 3.5f, 20.5f, 3.5f},
      {"vertical upwards", 7.2f, 25.9f, 7.9f, 1.1f},
      {"diagonal", 1.5f, 1.5f, 20.5f, 20.5f},
      {"shallow leftwards", 30.1f, 10.4f, 0.2f, 17.8f},
      {"steep", 15.5f, 0.5f, 18.5f, 28.5f},
      {"one pixel", 4.1f, 4.9f, 4.8f, 4.2f},
      {"ends on pixel corners", 3.0f, 3.0f, 9.0f, 21.0f},
  };
  const SoftSurface s = flat_surface(1);
  for (const LineCase& k : cases) {
    Canvas c(32, 30, true);
    const SoftVertex a = vtx(k.x0, k.y0), b = vtx(k.x1, k.y1);
    soft_raster_line(&c.t, &s, &a, &b);
    // The pixel holding an end is found by rounding down, so 7.9 and 7.2 are both in column 7.
    const int ax = int(std::floor(k.x0)), ay = int(std::floor(k.y0)), bx = int(std::floor(k.x1)),
              by = int(std::floor(k.y1));
    EXPECT_EQ(c.get(ax, ay), 1) << k.what;
    EXPECT_EQ(c.get(bx, by), 1) << k.what;
    const int dx = std::abs(bx - ax), dy = std::abs(by - ay);
    // One pixel for each step along the longer axis, both ends included. The steep case goes from
    // 15,0 to 18,28, so it has max(3, 28) + 1 = 29 pixels; a line within one pixel has 1.
    EXPECT_EQ(count_colour(c, 1), std::max(dx, dy) + 1) << k.what;
    // One pixel in every row (steep) or column (shallow) between the ends.
    for (int m = 0; m <= std::max(dx, dy); m++) {
      int n = 0;
      // m walks the longer axis and o scans right across the area. The total alone would not
      // notice a doubled pixel in one column made up for by a gap in another.
      for (int o = 0; o < (dx >= dy ? 30 : 32); o++)
        n += dx >= dy ? c.get(std::min(ax, bx) + m, o) == 1 : c.get(o, std::min(ay, by) + m) == 1;
      EXPECT_EQ(n, 1) << k.what << " step " << m;
    }
  }
}

TEST(RasterLine, ClippedLinesMatchTheLargerTarget) {
  const int BW = 200, BH = 160, OX = 70, OY = 50, WW = 40, WH = 30;
  SoftSurface s{};
  s.flags = SOFT_SMOOTH;
  s.index_base = 16;
  s.index_range = 31;
  // The last case stays above row 50 throughout, so the window must remain empty, as that part of
  // the larger target does.
  const LineCase cases[] = {
      {"across", 50.3f, 45.2f, 150.7f, 90.9f},
      {"steep across", 80.5f, 10.5f, 95.5f, 150.5f},
      {"from far left", -5e5f, 60.0f, 90.0f, 70.0f},
      {"ending inside", 199.0f, 0.0f, 85.0f, 60.0f},
      {"outside, passing by", 0.0f, 0.0f, 199.0f, 40.0f},
  };
  for (const LineCase& k : cases) {
    Canvas big(BW, BH, true), win(WW, WH, true);
    const SoftVertex a = vtx(k.x0, k.y0, 100, 0), b = vtx(k.x1, k.y1, 5000, 1);
    soft_raster_line(&big.t, &s, &a, &b);
    // The ends move by whole pixels while depth and level stay with them, so clipping must not
    // restart the ramp at the window's edge.
    const SoftVertex wa = vtx(k.x0 - OX, k.y0 - OY, 100, 0), wb = vtx(k.x1 - OX, k.y1 - OY, 5000, 1);
    soft_raster_line(&win.t, &s, &wa, &wb);
    EXPECT_TRUE(win.guard_intact()) << k.what;
    for (int y = 0; y < WH; y++)
      for (int x = 0; x < WW; x++) {
        // Stricter than for triangles: the colours must be equal, and only the depth may differ by
        // one.
        ASSERT_EQ(win.get(x, y), big.get(x + OX, y + OY)) << k.what << " " << x << "," << y;
        ASSERT_NEAR(win.z(x, y), big.z(x + OX, y + OY), 1) << k.what << " " << x << "," << y;
      }
  }
}

TEST(RasterLine, DepthTestedAndLevelInterpolated) {
  SoftSurface s{};
  s.flags = SOFT_SMOOTH;
  s.index_base = 16;
  s.index_range = 31;
  Canvas c(40, 10, true);
  // A wall at depth 400 over columns 10..19 of row 5.
  for (int x = 10; x < 20; x++) c.set_z(x, 5, 400);
  // From column 0 to column 31 is 31 steps for a range of 31, so the colour rises by one a pixel:
  // column x should hold 16 + x.
  const SoftVertex a = vtx(0.5f, 5.5f, 500, 0), b = vtx(31.5f, 5.5f, 500, 1);
  soft_raster_line(&c.t, &s, &a, &b);
  EXPECT_EQ(c.get(0, 5), 16);
  EXPECT_EQ(c.get(31, 5), 47);
  int prev = 0;
  for (int x = 0; x < 32; x++) {
    // The line at 500 is behind the wall at 400, so neither colour nor depth may change here. The
    // level still advances: past the wall, column 20 is expected near 36.
    if (x >= 10 && x < 20) {
      EXPECT_EQ(c.get(x, 5), 0) << x;
      EXPECT_EQ(c.z(x, 5), 400) << x;
      continue;
    }
    EXPECT_GE(c.get(x, 5), prev) << x;
    EXPECT_NEAR(c.get(x, 5), 16 + x + 0.0, 1.0) << x;
    EXPECT_EQ(c.z(x, 5), 500) << x;
    prev = c.get(x, 5);
  }
  // A flat line takes the first end's level; a hostile one draws nothing.
  s.flags = 0;
  Canvas f(40, 10, false);
  const SoftVertex fa = vtx(0.5f, 2.5f, 5, 0.5f), fb = vtx(31.5f, 2.5f, 5, 1);
  soft_raster_line(&f.t, &s, &fa, &fb);
  // The two 32s are different things: the colour is 16 + 15.5 rounded up, and the count is columns
  // 0 to 31.
  EXPECT_EQ(count_colour(f, 32), 32);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // One line with a NaN end, and one whose ends are finite but too far out, though it would cross
  // the area.
  const SoftVertex na = vtx(nan, 1), nb = vtx(3, 3), ha = vtx(-3e6f, 1), hb = vtx(3e6f, 8);
  Canvas h(40, 10, true);
  soft_raster_line(&h.t, &s, &na, &nb);
  soft_raster_line(&h.t, &s, &ha, &hb);
  // 40 x 10 pixels, all still background.
  EXPECT_EQ(count_colour(h, 0), 400);
  EXPECT_TRUE(h.guard_intact());
}

TEST(RasterPoint, PixelHoldingThePoint) {
  SoftSurface s{};
  s.index_base = 16;
  s.index_range = 31;
  Canvas c(8, 6, true);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float x, y, z, level;
    int px, py;  // expected pixel, or -1
    int colour;
  };
  // The area is 8 x 6, so 7.999, 5.999 falls in its last pixel, while 8.0 and 6.0 are already
  // outside. For -0.01, cutting off the fraction would give column 0; rounding down gives -1,
  // which must not be drawn.
  const Case cases[] = {
      {0.0f, 0.0f, 10, 0.0f, 0, 0, 16},    {7.999f, 5.999f, 10, 1.0f, 7, 5, 47}, {3.5f, 2.5f, 10, 0.5f, 3, 2, 32},
      {-0.01f, 2.0f, 10, 1.0f, -1, -1, 0}, {8.0f, 2.0f, 10, 1.0f, -1, -1, 0},    {2.0f, 6.0f, 10, 1.0f, -1, -1, 0},
      {nan, 1.0f, 10, 1.0f, -1, -1, 0},    {1.0f, 1.0f, nan, 1.0f, -1, -1, 0},
  };
  for (const Case& k : cases) {
    // Each case starts from an empty canvas, so the counts of 48 and 47 below hold for that point
    // alone.
    c.clear(0, 0xFFFF);
    const SoftVertex p = vtx(k.x, k.y, k.z, k.level);
    soft_raster_point(&c.t, &s, &p);
    EXPECT_TRUE(c.guard_intact());
    if (k.px < 0) {
      EXPECT_EQ(count_colour(c, 0), 48) << k.x << "," << k.y;
      continue;
    }
    EXPECT_EQ(c.get(k.px, k.py), k.colour) << k.x << "," << k.y;
    EXPECT_EQ(c.z(k.px, k.py), 10);
    EXPECT_EQ(count_colour(c, 0), 47);
    // Behind what is there: not drawn.
    const SoftVertex q = vtx(k.x, k.y, 11, 0.0f);
    soft_raster_point(&c.t, &s, &q);
    EXPECT_EQ(c.get(k.px, k.py), k.colour);
  }
}

// A small fixed scene: any change in the pixels drawn shows in the checksums.
TEST(RasterGolden, FixtureScene) {
  // 200 lies outside the smooth ramp of 80 to 111, so the two surfaces cannot be confused in the
  // picture.
  SoftSurface flat = flat_surface(200), smooth{};
  smooth.flags = SOFT_SMOOTH;
  smooth.index_base = 80;
  smooth.index_range = 31;
  Canvas c(64, 48, true);
  draw(c, flat, {vtx(3.2f, 4.7f, 3000), vtx(60.1f, 10.3f, 3000), vtx(20.6f, 44.9f, 3000)});
  draw(c, smooth, {vtx(10.5f, 2.5f, 100, 0), vtx(50.25f, 40.75f, 6000, 1), vtx(5.0f, 30.0f, 2000, 0.4f)});
  draw(c, smooth, {vtx(63.9f, 0.1f, 4000, 1), vtx(30.0f, 47.9f, 10, 0), vtx(62.0f, 47.0f, 4000, 0.7f)});
  const SoftVertex a = vtx(0.5f, 47.5f, 50, 0), b = vtx(63.5f, 20.5f, 50, 1);
  soft_raster_line(&c.t, &smooth, &a, &b);
  // The second scene has no depth buffer, so its result depends on the drawing order: the flat
  // triangle overwrites the smooth one.
  Canvas n(64, 48, false);
  draw(n, smooth, {vtx(-8.0f, 12.0f, 0, 1), vtx(70.0f, 3.0f, 0, 0), vtx(33.0f, 52.0f, 0, 0.5f)});
  draw(n, flat, {vtx(12.0f, 12.0f), vtx(40.0f, 20.0f), vtx(18.0f, 35.0f)});
  // The second checksum covers the colours of the first plus the depth. If it alone differs, the
  // picture is the same and only stored depths have changed.
  const uint32_t crcs[] = {c.crc(false), c.crc(true), n.crc(false)};
  const uint32_t want[] = {0xe819bb64u, 0xf5490040u, 0xf8643c93u};
  // A mismatch prints the index and the new checksum in hexadecimal, the form used in the table
  // above.
  for (int i = 0; i < 3; i++) EXPECT_EQ(crcs[i], want[i]) << i << ": 0x" << std::hex << crcs[i];
}

}  // namespace
