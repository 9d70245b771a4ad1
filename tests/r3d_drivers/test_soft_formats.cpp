// Buffer layouts the software renderer draws with: shade, blend and fog tables whose
// rows are not 256 bytes apart (padded, bottom-up, sub-buffers), and 8- and 32-bit depth
// buffers.
#include <cstring>

#include "tests/r3d_drivers/soft_test_scene.h"

using namespace soft_test;

namespace {

using FormatTest = SceneFixture;

enum Layout { PACKED, PADDED, BOTTOM_UP, SUB_BUFFER };

// A registered table of 256 columns, entry (row, column) = fn(row, column), laid out as
// asked: packed rows of 256, rows of a 300-wide buffer, rows upwards in memory, or a
// window at (40, 3) of a larger buffer.
template <typename Fn>
PixelBuffer* table_laid(Layout layout, int rows, Fn fn, const char* name) {
  PixelBuffer* b = nullptr;
  if (layout == PACKED) b = r3d_pix_allocate(R3D_PIXEL_INDEX8, 256, uint32_t(rows), nullptr, 0);
  if (layout == PADDED) b = r3d_pix_allocate(R3D_PIXEL_INDEX8, 300, uint32_t(rows), nullptr, 0);
  if (layout == BOTTOM_UP)
    b = r3d_pix_allocate(R3D_PIXEL_INDEX8, 256, uint32_t(rows), nullptr, R3D_PIX_ALLOC_BOTTOM_UP);
  if (layout == SUB_BUFFER) {
    PixelBuffer* parent = r3d_pix_allocate(R3D_PIXEL_INDEX8, 320, uint32_t(rows + 5), nullptr, 0);
    r3d_pix_fill(parent, 0xEE);
    b = r3d_pix_allocate_sub(parent, 40, 3, 256, rows);
  }
  EXPECT_TRUE(b);
  if (!b) return nullptr;
  for (int r = 0; r < rows; r++)
    for (int c = 0; c < 256; c++) b->pixels[intptr_t(b->base_y + r) * b->row_bytes + b->base_x + c] = uint8_t(fn(r, c));
  b->identifier = r3d_res_strdup(b, name);
  r3d_table_add(b);
  return b;
}

}  // namespace

// A tilted fogged square, mapped through a shade table, behind a translucent one: every
// layout of the three tables gives the frame of the packed ones.
TEST_F(FormatTest, TablesAreReadThroughTheirRowPitch) {
  const char* names[] = {"packed", "padded", "bottom-up", "sub-buffer"};
  PixelBuffer* map = map8();
  uint32_t packed = 0;
  for (Layout layout : {PACKED, PADDED, BOTTOM_UP, SUB_BUFFER}) {
    SCOPED_TRACE(names[layout]);
    PixelBuffer* shade = table_laid(
        layout, 64, [](int r, int c) { return (c + 3 * r) & 127; }, "light");
    PixelBuffer* blend = table_laid(
        layout, 256, [](int s, int d) { return 128 + ((s ^ d) & 127); }, "blend");
    PixelBuffer* fog = table_laid(
        layout, 16, [](int r, int c) { return r ? 200 + r : c; }, "fog");
    ASSERT_TRUE(shade && blend && fog);
    Material* glass = material(0x2);
    glass->index_base = 90, glass->index_range = 0;
    glass->opacity = 128;
    glass->index_blend = blend;
    add_material(glass);
    Material* fogged = material(0x2 | 0x80000 | 0x1000, map);
    fogged->fog_a = 2, fogged->fog_b = 12;
    fogged->index_fog = fog;
    fogged->index_shade = shade;
    add_material(fogged);
    // The world draws its newest child first: the fogged square is added last.
    SceneNode* front = square(glass, 0.5f, 1.0f);
    Mat3x4 t;
    r3d_m34_rotate_x(&t, 0xC400);  // leaning away, far edge up
    r3d_m34_post_translate(&t, 0.0f, 0.0f, -4.0f);
    SceneNode* back = square(fogged, 6.0f, 0.0f, &t);
    const uint32_t crc = frame(layout == PACKED ? "tables packed" : nullptr);
    int fogged_pixels = 0, blended = 0;
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++) {
        const int c = colour_at(colour, x, y);
        fogged_pixels += c > 200;
        blended += c >= 128 && c < 200;
      }
    EXPECT_GT(fogged_pixels, 100);
    EXPECT_GT(blended, 50);
    if (layout == PACKED) {
      packed = crc;
      expect_golden(crc, 0x7B514908, "tables packed");
    } else {
      EXPECT_EQ(crc, packed);
    }
    front->style = back->style = R3D_STYLE_HIDDEN;
  }
}

// 8- and 32-bit depth buffers (top-down and bottom-up) hide the farther of two
// overlapping triangles in either drawing order, like the 16-bit one: the same colours,
// 8-bit depth the 16-bit value >> 8, 32-bit depth the library's 16.16 depth value (its top
// half the 16-bit value once rounded).
TEST_F(SoftTest, DepthBuffersOfEachWidthHideTheFarther) {
  const Model* near_model = model_of({overlap_near()}, material_of(1, 100, 10), "near");
  const Model* far_model = model_of({overlap_far()}, material_of(1, 50, 10), "far");
  draw(near_model);
  draw(far_model);
  const uint32_t colours16 = crc_of(colour);
  std::vector<uint16_t> depth16;
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) depth16.push_back(depth_at(depth, x, y));
  struct Case {
    uint32_t type;
    bool bottom_up;
  };
  const Case cases[] = {
      {R3D_PIXEL_DEPTH8, false}, {R3D_PIXEL_DEPTH8, true}, {R3D_PIXEL_DEPTH32, false}, {R3D_PIXEL_DEPTH32, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "type " << k.type << (k.bottom_up ? " bottom-up" : ""));
    PixelBuffer* d = r3d_pix_allocate(k.type, W, H, nullptr, k.bottom_up ? R3D_PIX_ALLOC_BOTTOM_UP : 0);
    ASSERT_TRUE(d);
    const uint32_t bytes = r3d_pix_type_bytes(k.type);
    auto value = [&](int x, int y) {
      uint32_t v = 0;
      std::memcpy(&v, d->pixels + intptr_t(y) * d->row_bytes + intptr_t(x) * bytes, bytes);
      return v;
    };
    auto clear_depth = [&] {
      for (int y = 0; y < H; y++) std::memset(d->pixels + intptr_t(y) * d->row_bytes, 0xFF, size_t(W) * bytes);
    };
    rm()->part_set(g_r3d_renderer, R3D_TAG_PART_OUTPUT, 0, R3D_TAG_DEPTH_BUFFER, r3d_tv_from_ptr(d));
    uint32_t first = 0;
    for (bool near_first : {true, false}) {
      r3d_pix_fill(colour, 0);
      clear_depth();
      draw(near_first ? near_model : far_model);
      draw(near_first ? far_model : near_model);
      EXPECT_EQ(crc_of(colour), colours16);
      if (near_first)
        first = crc_of(d);
      else
        EXPECT_EQ(crc_of(d), first);
    }
    int covered = 0;
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++) {
        const uint16_t z16 = depth16[size_t(y) * W + x];
        const uint32_t v = value(x, y);
        if (z16 == 0xFFFF) {
          ASSERT_EQ(v, bytes == 1 ? 0xFFu : 0xFFFFFFFFu) << x << "," << y;
          continue;
        }
        covered++;
        if (bytes == 1) {
          ASSERT_EQ(v, uint32_t(z16 >> 8)) << x << "," << y;
        } else {
          ASSERT_EQ((uint64_t(v) + 0x8000) >> 16, z16) << x << "," << y;
        }
      }
    EXPECT_GT(covered, 200);
    rm()->part_set(g_r3d_renderer, R3D_TAG_PART_OUTPUT, 0, R3D_TAG_DEPTH_BUFFER, r3d_tv_from_ptr(depth));
    r3d_pix_free(d);
  }
}
