// Pixel buffers on the memory device and on a (mock) driver device: allocation, match,
// sub-buffers, copies, fills, lines, text, rectangle lists and pixel queries, each
// checked against a model at every clip edge, for top-down and bottom-up buffers.
#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/r3d_core/mock_driver.h"

using r3d_mock::CoreTest;
using r3d_test::Fatal;

namespace {

using Lines = std::vector<std::string>;

class PixTest : public CoreTest {};

constexpr uint32_t BORDER = 0xEE;
constexpr int PW = 12, PH = 10;                // the parent
constexpr int SX = 2, SY = 3, SW = 6, SH = 4;  // the sub-buffer's place in it
constexpr int OX = 1, OY = 2;                  // the sub-buffer's drawing origin

// A parent filled with a border value and a sub-buffer of it with an origin: operations
// on the sub-buffer are checked pixel by pixel over the whole parent, so that anything
// written outside the sub-area shows.
struct Frame {
  PixelBuffer* parent;
  PixelBuffer* sub;
};
Frame frame(uint32_t type, bool bottom_up) {
  Frame f;
  f.parent = r3d_pix_allocate(type, PW, PH, nullptr, bottom_up ? R3D_PIX_ALLOC_BOTTOM_UP : 0);
  r3d_pix_fill(f.parent, BORDER);
  f.sub = r3d_pix_allocate_sub(f.parent, SX, SY, SW, SH);
  f.sub->origin_x = OX;
  f.sub->origin_y = OY;
  return f;
}

// The parent's pixels against a model of the sub-area (in sub-area coordinates).
void expect_frame(const Frame& f, const std::function<uint32_t(int c, int r, uint32_t before)>& model,
                  const std::string& what) {
  for (int r = 0; r < PH; r++)
    for (int c = 0; c < PW; c++) {
      const uint32_t got = r3d_pix_pixel_query(f.parent, c, r);
      const bool inside = c >= SX && c < SX + SW && r >= SY && r < SY + SH;
      const uint32_t want = inside ? model(c - SX, r - SY, BORDER) : BORDER;
      ASSERT_EQ(got, want) << what << " at " << c << "," << r;
    }
}

struct RectCase {
  const char* what;
  PixRect rect;  // relative to the sub-buffer's origin
};
// Rectangles at every edge of the sub-area (area x from -OX to SW - OX, y from -OY).
const std::vector<RectCase> s_rects = {
    {"inside", {0, -1, 2, 2}},
    {"the whole area", {-OX, -OY, SW, SH}},
    {"larger than the area", {-OX - 3, -OY - 3, SW + 6, SH + 6}},
    {"over the left edge", {-OX - 2, 0, 3, 1}},
    {"over the right edge", {SW - OX - 1, 0, 3, 1}},
    {"over the top edge", {0, -OY - 2, 1, 3}},
    {"over the bottom edge", {0, SH - OY - 1, 1, 3}},
    {"over the top left corner", {-OX - 1, -OY - 1, 2, 2}},
    {"over the bottom right corner", {SW - OX - 1, SH - OY - 1, 2, 2}},
    {"left of the area", {-OX - 3, 0, 3, 1}},
    {"right of the area", {SW - OX, 0, 3, 1}},
    {"above the area", {0, -OY - 3, 1, 3}},
    {"below the area", {0, SH - OY, 1, 3}},
    {"zero width", {0, 0, 0, 2}},
    {"negative height", {0, 0, 2, -2}},
    {"far away", {INT32_MAX - 1, INT32_MIN + 1, INT32_MAX, INT32_MAX}},
};
bool in_rect(const PixRect& r, int c, int row) {
  const int64_t x = int64_t(c) - OX, y = int64_t(row) - OY;
  return x >= r.x && x < int64_t(r.x) + r.width && y >= r.y && y < int64_t(r.y) + r.height;
}

}  // namespace

TEST_F(PixTest, AllocationRowsFlagsAndBottomUp) {
  struct Case {
    uint32_t type, width;
    int row_bytes;
    uint8_t flags;
  };
  const Case cases[] = {
      {R3D_PIXEL_INDEX8, 3, 4, R3D_PIX_WHOLE_ROWS},
      {R3D_PIXEL_INDEX8, 4, 4, R3D_PIX_WHOLE_ROWS | R3D_PIX_CONTIGUOUS},
      {R3D_PIXEL_DEPTH16, 3, 8, R3D_PIX_WHOLE_ROWS},
      {R3D_PIXEL_RGB888, 5, 24, R3D_PIX_WHOLE_ROWS},
      {R3D_PIXEL_XRGB, 3, 12, R3D_PIX_WHOLE_ROWS | R3D_PIX_CONTIGUOUS},
  };
  for (const Case& c : cases) {
    PixelBuffer* b = r3d_pix_allocate(c.type, c.width, 2, nullptr, 0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->row_bytes, c.row_bytes) << c.type << " " << c.width;
    EXPECT_EQ(b->flags, c.flags) << c.type << " " << c.width;
    EXPECT_EQ(b->ops, &g_mempix_ops);
    PixelBuffer* up = r3d_pix_allocate(c.type, c.width, 2, nullptr, R3D_PIX_ALLOC_BOTTOM_UP);
    EXPECT_EQ(up->row_bytes, -c.row_bytes);
    // Row 0 is the highest row of the block: the block starts one row lower.
    EXPECT_EQ(r3d_res_size(up->pixels + up->row_bytes), size_t(2 * c.row_bytes));
    r3d_pix_free(up);
    r3d_pix_free(b);
  }
  EXPECT_EQ(r3d_pix_allocate(0, 4, 4, nullptr, 0), nullptr);                  // no such type
  EXPECT_EQ(r3d_pix_allocate(R3D_PIXEL_XRGB, 9000, 1, nullptr, 0), nullptr);  // rows beyond row_bytes
  PixelBuffer* empty = r3d_pix_allocate(R3D_PIXEL_INDEX8, 4, 4, nullptr, R3D_PIX_ALLOC_NO_PIXELS);
  EXPECT_EQ(empty->pixels, nullptr);
  EXPECT_EQ(r3d_pix_fill(empty, 1), R3D_ERR_NOT_FOUND);  // nothing to draw into
  EXPECT_EQ(r3d_pix_type_bits(empty), 8u);
  EXPECT_EQ(r3d_pix_type_info_a(empty), 1u);
  uint8_t own[8] = {};
  PixelBuffer* over = r3d_pix_allocate(R3D_PIXEL_INDEX8, 4, 2, own, 0);
  EXPECT_EQ(over->pixels, own);
  r3d_pix_pixel_set(over, 1, 1, 9);
  EXPECT_EQ(own[5], 9);
  // A caller's block is never freed: not by a resize, not with the buffer.
  ASSERT_NE(r3d_pix_resize(over, 3, 3), nullptr);
  EXPECT_NE(over->pixels, own);
  EXPECT_EQ(over->row_bytes, 4);
  r3d_pix_free(over);
  EXPECT_EQ(own[5], 9);
}

TEST_F(PixTest, RecordFilledInByHandIsAMemoryBuffer) {
  uint8_t pixels[8] = {};
  PixelBuffer hand{};
  hand.pixels = pixels;
  hand.type = R3D_PIXEL_INDEX8;
  hand.width = 4;
  hand.height = 2;
  hand.row_bytes = 4;
  ASSERT_EQ(r3d_pix_fill(&hand, 5), R3D_OK);
  EXPECT_EQ(hand.ops, &g_mempix_ops);
  EXPECT_EQ(pixels[7], 5);
  // Two memory buffers share the device, however they were made.
  PixelBuffer* other = r3d_pix_allocate(R3D_PIXEL_INDEX8, 4, 2, nullptr, 0);
  r3d_pix_pixel_set(other, 2, 1, 8);
  EXPECT_EQ(r3d_pix_copy(&hand, other), R3D_OK);
  EXPECT_EQ(pixels[6], 8);
  EXPECT_EQ(pixels[0], 0);
}

TEST_F(PixTest, RectangleFillAtEveryClipEdge) {
  for (uint32_t type : {uint32_t(R3D_PIXEL_INDEX8), uint32_t(R3D_PIXEL_DEPTH16), uint32_t(R3D_PIXEL_XRGB)})
    for (bool bottom_up : {false, true})
      for (const RectCase& k : s_rects) {
        const Frame f = frame(type, bottom_up);
        const PixRect& r = k.rect;
        ASSERT_EQ(r3d_pix_rect_fill(f.sub, r.x, r.y, r.width, r.height, 7), R3D_OK);
        expect_frame(
            f, [&](int c, int row, uint32_t) { return in_rect(r, c, row) ? 7u : BORDER; },
            std::string(k.what) + (bottom_up ? " bottom-up" : "") + " type " + std::to_string(type));
        // The same through a list of one rectangle.
        r3d_pix_fill(f.sub, 1);
        ASSERT_EQ(r3d_pix_rects_fill(f.sub, r.x, r.y, r.width, r.height, 0xFFFF), R3D_OK);
        const uint32_t mask = type == R3D_PIXEL_INDEX8 ? 0xFF : 0xFFFF;
        expect_frame(
            f, [&](int c, int row, uint32_t) { return in_rect(r, c, row) ? mask : 1u; }, k.what);
        r3d_pix_free(f.sub);
        r3d_pix_free(f.parent);
      }
}

TEST_F(PixTest, PixelsLinesAndQueriesAtTheEdges) {
  for (bool bottom_up : {false, true}) {
    const Frame f = frame(R3D_PIXEL_DEPTH16, bottom_up);
    const PixPoint points[] = {{-OX, -OY},   {SW - OX - 1, SH - OY - 1}, {-OX - 1, 0}, {SW - OX, 0}, {0, -OY - 1},
                               {0, SH - OY}, {INT32_MIN, INT32_MAX}};
    for (const PixPoint& p : points) ASSERT_EQ(r3d_pix_pixel_set(f.sub, p.x, p.y, 0x1234), R3D_OK);
    expect_frame(
        f, [](int c, int r, uint32_t) { return (c == 0 && r == 0) || (c == SW - 1 && r == SH - 1) ? 0x1234u : BORDER; },
        "pixels");
    EXPECT_EQ(r3d_pix_pixel_query(f.sub, SW - OX - 1, SH - OY - 1), 0x1234u);
    uint32_t value = 77;
    const PixPoint outside = {SW - OX, 0};
    EXPECT_EQ(f.sub->ops->pixel_query(f.sub, &value, &outside), R3D_ERR_NOT_FOUND);
    EXPECT_EQ(value, 77u);
    r3d_pix_free(f.sub);
    r3d_pix_free(f.parent);
  }
}

TEST_F(PixTest, LinesKeepTheirPixelsWhenClipped) {
  // Both end points are drawn; the path rounds the minor coordinate.
  PixelBuffer* b = r3d_pix_allocate(R3D_PIXEL_INDEX8, 5, 3, nullptr, 0);
  r3d_pix_line(b, 0, 0, 4, 2, 1);
  const char* want[3] = {"1....", ".11..", "...11"};
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 5; c++) EXPECT_EQ(r3d_pix_pixel_query(b, c, r), want[r][c] == '1' ? 1u : 0u) << c << "," << r;
  r3d_pix_free(b);

  // A line drawn into a small window of a big picture gives the big picture's pixels in
  // that window, whatever its direction and however far its ends lie outside.
  struct Line {
    int x1, y1, x2, y2;
  };
  const Line lines[] = {{-30, 4, 90, 4}, {7, -50, 7, 60},   {-20, -20, 60, 60}, {60, -7, -25, 31}, {3, 40, 5, -44},
                        {-9, 9, 90, 10}, {40, 41, 41, -60}, {12, 12, 12, 12},   {-70, 25, 70, -25}};
  const int BIG = 200, OFF = 100, WX = 2, WY = 3, WW = 9, WH = 7;
  for (bool bottom_up : {false, true})
    for (const Line& l : lines) {
      PixelBuffer* big = r3d_pix_allocate(R3D_PIXEL_INDEX8, BIG, BIG, nullptr, 0);
      r3d_pix_line(big, l.x1 + OFF, l.y1 + OFF, l.x2 + OFF, l.y2 + OFF, 9);
      PixelBuffer* small = r3d_pix_allocate(R3D_PIXEL_INDEX8, WW, WH, nullptr, bottom_up ? R3D_PIX_ALLOC_BOTTOM_UP : 0);
      small->origin_x = -WX;
      small->origin_y = -WY;
      r3d_pix_line(small, l.x1, l.y1, l.x2, l.y2, 9);
      for (int r = 0; r < WH; r++)
        for (int c = 0; c < WW; c++)
          ASSERT_EQ(r3d_pix_pixel_query(small, c + WX, r + WY), r3d_pix_pixel_query(big, c + WX + OFF, r + WY + OFF))
              << l.x1 << "," << l.y1 << "-" << l.x2 << "," << l.y2 << " at " << c << "," << r;
      r3d_pix_free(small);
      r3d_pix_free(big);
    }
  // Ends at the far limits of the coordinates: drawn across the area without delay.
  PixelBuffer* row = r3d_pix_allocate(R3D_PIXEL_INDEX8, 8, 2, nullptr, 0);
  r3d_pix_line(row, INT32_MIN, 1, INT32_MAX, 1, 3);
  for (int c = 0; c < 8; c++) EXPECT_EQ(r3d_pix_pixel_query(row, c, 1), 3u);
  EXPECT_EQ(r3d_pix_pixel_query(row, 0, 0), 0u);
  r3d_pix_free(row);
}

TEST_F(PixTest, RectangleCopyAtEveryClipEdge) {
  struct Case {
    const char* what;
    PixPoint to;   // in the destination (the sub-buffer, origin OX, OY)
    PixRect from;  // in the source (origin 0, 0; 5 by 4)
  };
  const Case cases[] = {
      {"inside", {0, 0}, {1, 1, 2, 2}},
      {"source over its left and top", {0, 0}, {-2, -1, 4, 3}},
      {"source over its right and bottom", {0, 0}, {3, 2, 4, 4}},
      {"destination over its left and top", {-OX - 2, -OY - 1}, {0, 0, 5, 4}},
      {"destination over its right and bottom", {SW - OX - 2, SH - OY - 1}, {0, 0, 5, 4}},
      {"both clipped", {-OX - 1, SH - OY - 2}, {-1, 1, 6, 4}},
      {"wholly outside the destination", {SW, 0}, {0, 0, 2, 2}},
      {"wholly outside the source", {0, 0}, {5, 0, 2, 2}},
      {"far away", {INT32_MIN, INT32_MAX}, {INT32_MAX, INT32_MIN, INT32_MAX, INT32_MAX}},
  };
  for (bool bottom_up : {false, true})
    for (const Case& k : cases) {
      const Frame f = frame(R3D_PIXEL_DEPTH16, bottom_up);
      PixelBuffer* src = r3d_pix_allocate(R3D_PIXEL_DEPTH16, 5, 4, nullptr, bottom_up ? 0 : R3D_PIX_ALLOC_BOTTOM_UP);
      for (int r = 0; r < 4; r++)
        for (int c = 0; c < 5; c++) r3d_pix_pixel_set(src, c, r, uint32_t(0x100 * r + c));
      ASSERT_EQ(r3d_pix_rect_copy(f.sub, &k.to, src, &k.from), R3D_OK);
      expect_frame(
          f,
          [&](int c, int r, uint32_t before) {
            const int64_t sx = int64_t(c) - OX - k.to.x + k.from.x, sy = int64_t(r) - OY - k.to.y + k.from.y;
            const bool in_from = sx >= k.from.x && sx < int64_t(k.from.x) + k.from.width && sy >= k.from.y &&
                                 sy < int64_t(k.from.y) + k.from.height;
            const bool in_source = sx >= 0 && sx < 5 && sy >= 0 && sy < 4;
            return in_from && in_source ? uint32_t(0x100 * sy + sx) : before;
          },
          std::string(k.what) + (bottom_up ? " bottom-up" : ""));
      r3d_pix_free(src);
      r3d_pix_free(f.sub);
      r3d_pix_free(f.parent);
    }
}

TEST_F(PixTest, WholeCopiesNeedEqualSizes) {
  PixelBuffer* a = r3d_pix_allocate(R3D_PIXEL_INDEX8, 6, 4, nullptr, 0);
  PixelBuffer* up = r3d_pix_allocate(R3D_PIXEL_INDEX8, 6, 4, nullptr, R3D_PIX_ALLOC_BOTTOM_UP);
  PixelBuffer* small = r3d_pix_allocate(R3D_PIXEL_INDEX8, 3, 4, nullptr, 0);
  for (int i = 0; i < 24; i++) r3d_pix_pixel_set(a, i % 6, i / 6, uint32_t(i + 1));
  EXPECT_EQ(r3d_pix_copy(small, a), R3D_ERR_NOT_FOUND);  // no copy past the smaller area
  EXPECT_EQ(r3d_pix_copy(a, small), R3D_ERR_NOT_FOUND);
  EXPECT_EQ(r3d_pix_pixel_query(small, 0, 0), 0u);
  ASSERT_EQ(r3d_pix_copy(up, a), R3D_OK);  // rows keep their order across directions
  for (int i = 0; i < 24; i++) EXPECT_EQ(r3d_pix_pixel_query(up, i % 6, i / 6), uint32_t(i + 1));
  // A sub-buffer as source and as destination.
  PixelBuffer* part = r3d_pix_allocate_sub(a, 2, 1, 3, 2);
  PixelBuffer* three = r3d_pix_allocate(R3D_PIXEL_INDEX8, 3, 2, nullptr, 0);
  ASSERT_EQ(r3d_pix_copy(three, part), R3D_OK);
  EXPECT_EQ(r3d_pix_pixel_query(three, 0, 0), 9u);
  EXPECT_EQ(r3d_pix_pixel_query(three, 2, 1), 17u);
  r3d_pix_fill(three, 0x55);
  ASSERT_EQ(r3d_pix_copy(part, three), R3D_OK);
  EXPECT_EQ(r3d_pix_pixel_query(a, 1, 1), 8u);
  EXPECT_EQ(r3d_pix_pixel_query(a, 2, 1), 0x55u);
  EXPECT_EQ(r3d_pix_pixel_query(a, 5, 1), 12u);
  // copy_fit stretches when the sizes differ.
  PixelBuffer* twice = r3d_pix_allocate(R3D_PIXEL_INDEX8, 6, 4, nullptr, 0);
  ASSERT_EQ(r3d_pix_copy_fit(twice, three), R3D_OK);
  EXPECT_EQ(r3d_pix_pixel_query(twice, 5, 3), 0x55u);
  r3d_pix_fill(three, 0);
  r3d_pix_pixel_set(three, 2, 1, 4);
  ASSERT_EQ(r3d_pix_copy_fit(twice, three), R3D_OK);
  EXPECT_EQ(r3d_pix_pixel_query(twice, 4, 2), 4u);
  EXPECT_EQ(r3d_pix_pixel_query(twice, 3, 2), 0u);
}

TEST_F(PixTest, SubBuffersFlagsFillsAndResizes) {
  for (bool bottom_up : {false, true}) {
    Frame f = frame(R3D_PIXEL_INDEX8, bottom_up);
    EXPECT_EQ(f.parent->flags & R3D_PIX_CONTIGUOUS, R3D_PIX_CONTIGUOUS);
    EXPECT_EQ(f.sub->flags & R3D_PIX_CONTIGUOUS, 0);                   // narrower than its parent
    PixelBuffer* rows = r3d_pix_allocate_sub(f.parent, -3, 2, 40, 3);  // clipped to the full width
    EXPECT_EQ(rows->width, PW);
    EXPECT_EQ(rows->flags & R3D_PIX_CONTIGUOUS, R3D_PIX_CONTIGUOUS);
    EXPECT_EQ(r3d_pix_allocate_sub(f.parent, PW, 0, 2, 2), nullptr);  // empty
    r3d_pix_free(rows);
    ASSERT_EQ(r3d_pix_fill(f.sub, 3), R3D_OK);
    expect_frame(
        f, [](int, int, uint32_t) { return 3u; }, "fill");
    // A resized sub-buffer gets a block of its own and never writes into its parent.
    ASSERT_NE(r3d_pix_resize(f.sub, 20, 15), nullptr);
    EXPECT_EQ(f.sub->base_x, 0);
    EXPECT_EQ(f.sub->row_bytes, bottom_up ? -20 : 20);
    ASSERT_EQ(r3d_pix_fill(f.sub, 4), R3D_OK);
    r3d_pix_pixel_set(f.sub, 19 - OX, 14 - OY, 5);
    EXPECT_EQ(r3d_pix_pixel_query(f.sub, 19 - OX, 14 - OY), 5u);
    expect_frame(
        f, [](int, int, uint32_t) { return 3u; }, "after the resize");
    EXPECT_GE(r3d_pix_object(f.sub)->methods->memory_used(r3d_pix_object(f.sub)), size_t(300));
    r3d_pix_free(f.sub);
    r3d_pix_free(f.parent);
  }
}

// A colour or depth buffer filled whole rewrites, at the next fill of the same value, only
// what the renderer said it drew, and ends that tracking at every other write over its
// pixels: each writer below leaves pixels that the second fill must clear.
TEST_F(PixTest, RepeatedFillsClearEveryWriteSince) {
  constexpr int DW = 16, DH = 9;
  uint32_t type = 0, FAR = 0;
  struct Writer {
    const char* what;
    std::function<void(PixelBuffer*& d)> write;
  };
  auto poke = [](PixelBuffer* b, int c, int r, uint16_t v) {
    const uint32_t bpp = r3d_pix_type_bytes(b->type);
    std::memcpy(b->pixels + intptr_t(b->base_y + r) * b->row_bytes + (b->base_x + c) * bpp, &v, bpp);
  };
  std::vector<Writer> writers = {
      {"pixel set", [&](PixelBuffer*& d) { r3d_pix_pixel_set(d, 3, 4, 7); }},
      {"rectangle fill", [&](PixelBuffer*& d) { r3d_pix_rect_fill(d, 1, 1, 5, 3, 0); }},
      {"rectangle list fill", [&](PixelBuffer*& d) { r3d_pix_rects_fill(d, 2, 2, 3, 3, 0); }},
      {"line", [&](PixelBuffer*& d) { r3d_pix_line(d, 0, 0, DW - 1, DH - 1, 1); }},
      {"text", [&](PixelBuffer*& d) { r3d_pix_text(d, 1, 1, 2, nullptr, "AB"); }},
      {"whole copy",
       [&](PixelBuffer*& d) {
         PixelBuffer* s = r3d_pix_allocate(type, DW, DH, nullptr, 0);
         r3d_pix_copy(d, s);
         r3d_pix_free(s);
       }},
      {"rectangle copy",
       [&](PixelBuffer*& d) {
         PixelBuffer* s = r3d_pix_allocate(type, 4, 4, nullptr, 0);
         r3d_pix_rect_copy_xy(d, 5, 2, s, 0, 0, 4, 4);
         r3d_pix_free(s);
       }},
      {"stretch",
       [&](PixelBuffer*& d) {
         PixelBuffer* s = r3d_pix_allocate(type, 2, 2, nullptr, 0);
         r3d_pix_rect_stretch_xywh(d, 0, 0, 8, 8, s, 0, 0, 2, 2);
         r3d_pix_free(s);
       }},
      {"a sub-buffer's pixel",
       [&](PixelBuffer*& d) {
         PixelBuffer* sub = r3d_pix_allocate_sub(d, 4, 4, 3, 3);
         r3d_pix_pixel_set(sub, 1, 1, 9);
         r3d_pix_free(sub);
       }},
      {"a sub-buffer's own fill",
       [&](PixelBuffer*& d) {
         PixelBuffer* sub = r3d_pix_allocate_sub(d, 4, 4, 3, 3);
         r3d_pix_fill(sub, 9);
         r3d_pix_free(sub);
       }},
      {"a direct lock",
       [&](PixelBuffer*& d) {
         r3d_pix_direct_lock(d, 1);
         poke(d, 6, 6, 5);
         r3d_pix_direct_unlock(d);
       }},
      {"drawing reported on another record over the pixels",
       [&](PixelBuffer*& d) {
         PixelBuffer other = *d;
         poke(&other, 2, 7, 5);
         r3d_mempix_drawn(&other, 2, 7, 2, 7);
       }},
      {"drawing reported outside the area",
       [&](PixelBuffer*& d) {
         poke(d, DW - 1, DH - 1, 5);
         r3d_mempix_drawn(d, DW - 1, DH - 1, DW + 40, DH + 40);
       }},
      {"two drawings",
       [&](PixelBuffer*& d) {
         poke(d, 1, 1, 5), poke(d, 12, 7, 6);
         r3d_mempix_drawn(d, 1, 1, 1, 1);
         r3d_mempix_drawn(d, 12, 7, 12, 7);
       }},
      {"another value's fill", [&](PixelBuffer*& d) { r3d_pix_fill(d, 0x1234); }},
      {"a resize", [&](PixelBuffer*& d) { r3d_pix_resize(d, DW, DH); }},
      {"a new buffer in the freed one's place",
       [&](PixelBuffer*& d) {
         r3d_pix_free(d);
         d = r3d_pix_allocate(type, DW, DH, nullptr, 0);
       }},
  };
  // A record filled in by hand is never tracked (nor looked at as a block).
  writers.push_back({"a hand-made record over the pixels, filled between", [&](PixelBuffer*& d) {
                       PixelBuffer hand = *d;
                       hand.own_block = nullptr;
                       r3d_pix_fill(&hand, 3);
                     }});
  const uint32_t types[][2] = {{R3D_PIXEL_DEPTH16, 0xFFFF}, {R3D_PIXEL_INDEX8, 11}, {R3D_PIXEL_RGB565, 0x1234}};
  for (const auto& tv : types)
    for (bool bottom_up : {false, true})
      for (const Writer& w : writers) {
        type = tv[0], FAR = tv[1];
        PixelBuffer* d = r3d_pix_allocate(type, DW, DH, nullptr, bottom_up ? R3D_PIX_ALLOC_BOTTOM_UP : 0);
        ASSERT_TRUE(d);
        ASSERT_EQ(r3d_pix_fill(d, FAR), R3D_OK);
        w.write(d);
        ASSERT_TRUE(d);
        ASSERT_EQ(r3d_pix_fill(d, FAR), R3D_OK);
        for (int r = 0; r < DH; r++)
          for (int c = 0; c < DW; c++)
            ASSERT_EQ(r3d_pix_pixel_query(d, c, r), FAR)
                << w.what << ", type " << type << (bottom_up ? ", bottom up" : "") << " at " << c << "," << r;
        r3d_pix_free(d);
      }
  // A depth record filled in by hand over memory of the caller's is filled whole each time.
  uint16_t own[4 * 3];
  PixelBuffer hand{};
  hand.pixels = reinterpret_cast<uint8_t*>(own);
  hand.type = R3D_PIXEL_DEPTH16;
  hand.width = 4, hand.height = 3, hand.row_bytes = 8;
  for (int k = 0; k < 2; k++) {
    ASSERT_EQ(r3d_pix_fill(&hand, 0xFFFF), R3D_OK);
    for (uint16_t v : own) ASSERT_EQ(v, 0xFFFF);
    own[5] = 1;
    r3d_mempix_drawn(&hand, 0, 0, 0, 0);
  }
  type = R3D_PIXEL_DEPTH16, FAR = 0xFFFF;
  // The tracking is real: a pixel written through the pointer and not reported is left
  // by the fill, which rewrites the reported rectangle alone.
  PixelBuffer* d = r3d_pix_allocate(type, DW, DH, nullptr, 0);
  r3d_pix_fill(d, FAR);
  poke(d, 3, 3, 5), poke(d, 10, 5, 6);
  r3d_mempix_drawn(d, 2, 2, 4, 4);
  r3d_pix_fill(d, FAR);
  EXPECT_EQ(r3d_pix_pixel_query(d, 3, 3), FAR);
  EXPECT_EQ(r3d_pix_pixel_query(d, 10, 5), 6u);
  r3d_pix_free(d);
}

TEST_F(PixTest, MatchMakesColourAndDepthBuffers) {
  // A 16-bit depth buffer for a bottom-up 8-bit screen of 640 by 480: rows of 1,280 bytes,
  // bottom-up, contiguous.
  PixelBuffer* screen = r3d_pix_allocate(R3D_PIXEL_INDEX8, 640, 480, nullptr, R3D_PIX_ALLOC_BOTTOM_UP);
  screen->origin_x = 3;
  PixelBuffer* depth = r3d_pix_match(screen, 1);
  ASSERT_NE(depth, nullptr);
  EXPECT_EQ(depth->type, R3D_PIXEL_DEPTH16);
  EXPECT_EQ(depth->row_bytes, -1280);
  EXPECT_EQ(depth->flags & R3D_PIX_CONTIGUOUS, R3D_PIX_CONTIGUOUS);
  EXPECT_EQ(depth->origin_x, 3);
  r3d_pix_rects_fill(depth, -3, 0, 640, 480, 0xFFFF);
  EXPECT_EQ(r3d_pix_pixel_query(depth, 636, 479), 0xFFFFu);
  // Depth rows walk in step with the colour rows, padding included.
  PixelBuffer* odd = r3d_pix_allocate(R3D_PIXEL_INDEX8, 5, 2, nullptr, 0);  // 8-byte rows
  PixelBuffer* odd_depth = r3d_pix_match(odd, 1);
  EXPECT_EQ(odd_depth->row_bytes, 16);
  EXPECT_EQ(odd_depth->flags & R3D_PIX_CONTIGUOUS, 0);
  EXPECT_EQ(r3d_pix_match(screen, 7)->type, R3D_PIXEL_DEPTH32);
  EXPECT_EQ(r3d_pix_match(screen, 2)->type, R3D_PIXEL_DEPTH8);
  PixelBuffer* back = r3d_pix_match(screen, 0);
  EXPECT_EQ(back->type, R3D_PIXEL_INDEX8);
  EXPECT_LT(back->row_bytes, 0);
  EXPECT_EQ(r3d_pix_match(screen, 12), nullptr);  // purpose 0: refused
  const TagValue deep[] = {{R3D_TAG_PURPOSE, R3D_TAG_PURPOSE_DEPTH}, {R3D_TAG_PIXEL_BITS, 24}, {0, 0}};
  PixelBuffer* out = nullptr;
  EXPECT_EQ(screen->ops->match(screen, &out, deep), R3D_ERR_NOT_FOUND);
  PixelBuffer* sized = r3d_pix_match_type_size(screen, 0, R3D_PIXEL_XRGB, 16, 8);
  ASSERT_NE(sized, nullptr);
  EXPECT_EQ(sized->width, 16);
  EXPECT_EQ(sized->type, R3D_PIXEL_XRGB);
  EXPECT_NE(r3d_pix_match_size(screen, 1, 32, 24), nullptr);
  EXPECT_NE(r3d_pix_match_type(screen, 0, R3D_PIXEL_RGB555), nullptr);
  EXPECT_NE(r3d_pix_match_102(screen), nullptr);
}

namespace {
PixelBuffer* s_wrong = nullptr;
int32_t match_wrong_size(PixelBuffer*, PixelBuffer** out, const TagValue*) {
  *out = s_wrong;
  return R3D_OK;
}
}  // namespace

TEST_F(PixTest, MatchResultsThatDifferAreFreedAndClearTheScreen) {
  PixelBufferOps ops = g_mempix_ops;
  ops.match = match_wrong_size;
  PixelBuffer* device_buffer = r3d_pix_allocate(R3D_PIXEL_INDEX8, 4, 4, nullptr, 0);
  device_buffer->ops = &ops;
  s_wrong = r3d_pix_allocate(R3D_PIXEL_INDEX8, 8, 8, nullptr, 0);
  r3d_screen_current_set(s_wrong);
  EXPECT_EQ(r3d_pix_match_size(device_buffer, 0, 4, 4), nullptr);
  EXPECT_EQ(r3d_screen_current(), nullptr);
  s_wrong = r3d_pix_allocate(R3D_PIXEL_INDEX8, 8, 8, nullptr, 0);
  EXPECT_EQ(r3d_pix_match_type(device_buffer, 0, R3D_PIXEL_XRGB), nullptr);
  device_buffer->ops = &g_mempix_ops;
}

TEST_F(PixTest, BitImagesAndText) {
  // Set bits of a two-row image drawn over the sub-area's corner: only what falls inside.
  for (bool bottom_up : {false, true}) {
    const Frame f = frame(R3D_PIXEL_INDEX8, bottom_up);
    const uint8_t bits[4] = {0xF0, 0x0F, 0xAA, 0x55};  // rows of 16 pixels
    ASSERT_EQ(r3d_pix_copy_bits(f.sub, -OX - 2, -OY, bits, 2, 2, 14, 2, 6), R3D_OK);
    expect_frame(
        f,
        [&](int c, int r, uint32_t before) {
          // The image's columns 2 to 13 land on area columns -2 to 9: column c shows bit c + 4.
          const int bit = c + 4;
          if (r > 1 || bit >= 14) return before;
          return (bits[r * 2 + bit / 8] & (0x80 >> (bit % 8))) ? 6u : before;
        },
        "copy bits");
    r3d_pix_free(f.sub);
    r3d_pix_free(f.parent);
  }
  // The default font: 'A' is .#. / #.# / ### / #.# / #.#.
  PixelBuffer* b = r3d_pix_allocate(R3D_PIXEL_INDEX8, 10, 6, nullptr, 0);
  ASSERT_EQ(r3d_pix_text(b, 1, 0, 2, nullptr, "Ab"), R3D_OK);
  const char* want[5] = {".#.", "#.#", "###", "#.#", "#.#"};
  for (int r = 0; r < 5; r++)
    for (int c = 0; c < 3; c++) EXPECT_EQ(r3d_pix_pixel_query(b, c + 1, r), want[r][c] == '#' ? 2u : 0u);
  EXPECT_EQ(r3d_pix_pixel_query(b, 5, 0), 2u);  // 'b' starts one column after the cell
  r3d_pix_fill(b, 0);
  r3d_pix_text_printf(b, -2, 3, 1, nullptr, "%d", 7);  // clipped at the left and bottom
  EXPECT_EQ(r3d_pix_pixel_query(b, 0, 3), 1u);
  EXPECT_EQ(r3d_pix_text_width(b, nullptr, "abc"), 11);
  const PixFont fixed = {0, 7, 9, nullptr, 0, 0, 1, nullptr};
  EXPECT_EQ(r3d_pix_text_width(b, &fixed, "abc"), 23);
  EXPECT_EQ(r3d_pix_text_width(b, &fixed, nullptr), 7);
  EXPECT_EQ(r3d_pix_text_width(b, &fixed, ""), 0);
  EXPECT_EQ(r3d_pix_text_height(b, &fixed), 9);
  int8_t widths[128] = {};
  widths['i'] = 1;
  widths['m'] = 5;
  const PixFont proportional = {R3D_FONT_PROPORTIONAL, 7, 9, widths, 0, 0, 1, nullptr};
  EXPECT_EQ(r3d_pix_text_width(b, &proportional, "mi"), 7);
}

TEST_F(PixTest, FreeingTheScreenClearsIt) {
  PixelBuffer* b = r3d_pix_allocate(R3D_PIXEL_INDEX8, 2, 2, nullptr, 0);
  r3d_screen_current_set(b);
  r3d_pix_free(b);
  EXPECT_EQ(r3d_screen_current(), nullptr);
  PixelBuffer* c = r3d_pix_allocate(R3D_PIXEL_INDEX8, 2, 2, nullptr, 0);
  EXPECT_EQ(r3d_pix_double_buffer(c, c), R3D_ERR_NOT_PROVIDED);
  EXPECT_EQ(r3d_pix_direct_lock(c, 1), c);
  EXPECT_EQ(r3d_pix_direct_unlock(c), c);
  EXPECT_EQ(r3d_pix_palette_entries_set(c, 0, 0, nullptr), R3D_ERR_TAG_UNKNOWN);  // no palette object
  intptr_t width = 0;
  EXPECT_EQ(r3d_obj_query(r3d_pix_object(c), &width, R3D_TAG_WIDTH), R3D_OK);
  EXPECT_EQ(width, 2);
  intptr_t bits = 0;
  EXPECT_EQ(r3d_obj_query(r3d_pix_object(c), &bits, R3D_TAG_PIXEL_BITS), R3D_OK);
  EXPECT_EQ(bits, 8);
}

TEST_F(PixTest, TwoBufferOperationsChooseTheSlotByWhereThePixelsLive) {
  r3d_mock::add_image({.name = "dev1"});
  r3d_mock::add_image({.name = "dev2"});
  DriverObject *d1 = nullptr, *d2 = nullptr;
  ASSERT_EQ(r3d_driver_load(&d1, "dev1", nullptr), R3D_OK);
  ASSERT_EQ(r3d_driver_load(&d2, "dev2", nullptr), R3D_OK);
  PixelBuffer* a1 = r3d_mock::screen_new(r3d_mock::of(d1), R3D_PIXEL_INDEX8, 4, 3, "a1");
  PixelBuffer* a2 = r3d_mock::screen_new(r3d_mock::of(d1), R3D_PIXEL_INDEX8, 4, 3, "a2");
  PixelBuffer* b = r3d_mock::screen_new(r3d_mock::of(d2), R3D_PIXEL_INDEX8, 4, 3, "b");
  PixelBuffer* memory = r3d_pix_allocate(R3D_PIXEL_INDEX8, 4, 3, nullptr, 0);
  r3d_pix_fill(a2, 2);
  r3d_mock::log().clear();
  EXPECT_EQ(r3d_pix_copy(a1, a2), R3D_OK);      // same device: the destination's slot 21
  EXPECT_EQ(r3d_pix_copy(memory, a1), R3D_OK);  // source not addressable: the source's slot 23
  EXPECT_EQ(r3d_pix_copy(a2, memory), R3D_OK);  // source addressable: the destination's slot 22
  EXPECT_EQ(r3d_pix_copy(b, a1), R3D_OK);       // neither: through both locks
  EXPECT_EQ(r3d_mock::log(), (Lines{"a1.copy_same a2", "a1.copy_to memory", "a2.copy_from memory", "b.lock 1",
                                    "a1.lock 1", "a1.unlock", "b.unlock"}));
  EXPECT_EQ(r3d_pix_pixel_query(b, 3, 2), 2u);
  EXPECT_EQ(r3d_pix_pixel_query(memory, 0, 0), 2u);

  r3d_mock::log().clear();
  const PixPoint to = {1, 1};
  const PixRect from = {0, 0, 2, 2};
  r3d_pix_rect_copy(a1, &to, a2, &from);
  r3d_pix_rect_copy(memory, &to, b, &from);
  r3d_pix_rect_stretch_xywh(b, 0, 0, 4, 3, memory, 0, 0, 2, 2);
  r3d_pix_rects_copy(a1, b, 0, 0, 2, 2);
  r3d_pix_double_buffer(a1, a2);
  EXPECT_EQ(r3d_mock::log(), (Lines{"a1.rect_copy_same a2", "b.rect_copy_to memory", "b.stretch_from memory",
                                    "a1.lock 1", "b.lock 1", "b.unlock", "a1.unlock", "a1.double_buffer a2"}));

  // Palettes go to the buffer's palette object.
  PixelBuffer* palette = r3d_pix_allocate(R3D_PIXEL_XRGB, 1, 3, nullptr, 0);
  for (int i = 0; i < 3; i++) r3d_pix_pixel_set(palette, 0, i, uint32_t(0x010203 * (i + 1)));
  r3d_mock::log().clear();
  r3d_pix_palette_set(a1, palette);
  const uint32_t entries[2] = {0xFF0000, 0x00FF00};
  EXPECT_EQ(r3d_pix_palette_entries_set(a1, 4, 2, entries), R3D_OK);
  EXPECT_EQ(r3d_mock::log(), (Lines{"a1.query 68", "a1.palette.entries_set 0 3 010203 020406 030609", "a1.query 68",
                                    "a1.palette.entries_set 4 2 FF0000 00FF00"}));
}
