// Surfaces drawn through the library's scene render: texture maps (perspective and
// parallel views, the map transform, maps rewritten in place), shade tables,
// translucency through the blend table, fog, the screen door, and 16-bit screens with
// 15-bit maps, 8-bit maps through the screen's palette and the material colour.
#include <cstdlib>

#include "tests/r3d_drivers/soft_test_scene.h"

using namespace soft_test;

namespace {

using SurfaceTest = SceneFixture;

uint16_t pixel15(const PixelBuffer* b, int x, int y) {
  const uint8_t* p = b->pixels + intptr_t(b->base_y + y) * b->row_bytes + (b->base_x + x) * 2;
  return uint16_t(p[0] | (p[1] << 8));
}

}  // namespace

// The texel at a world point of a tilted square is the one its map coordinates name, in
// a perspective view (which an affine mapping would miss by texels in the middle) and a
// parallel one; the map transform moves the texels; the frames are pinned.
TEST_F(SurfaceTest, MappedSquareSamplesTheTexelOfEachPoint) {
  struct Case {
    const char* name;
    bool parallel_view;
    uint16_t tilt;  // about x, 1/65536 turn
    bool doubled;   // map transform: the map twice across each way
    uint32_t golden;
  };
  const Case cases[] = {
      {"perspective facing", false, 0, false, 0x386DB4F9},
      {"perspective tilted", false, 0xE000, false, 0xEC173BCC},
      {"parallel tilted", true, 0xE000, false, 0xB13200DF},
      {"perspective tilted doubled", false, 0xE000, true, 0x19787057},
  };
  PixelBuffer* map = map8();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Material* m = material(0x2 | 0x1000, map);
    if (c.doubled) r3d_m23_scale(&m->map_transform, 2.0f, 2.0f);
    add_material(m);
    if (c.parallel_view) parallel(1.5f);
    Mat3x4 t;
    r3d_m34_rotate_x(&t, c.tilt);
    SceneNode* n = square(m, 1.0f, 0.0f, &t);
    const uint32_t crc = frame(c.name);
    expect_golden(crc, c.golden, c.name);
    EXPECT_GT(count_drawn(colour), 300);
    // Texel centres of the map (once, or twice with the transform) land on their texels.
    const int per = c.doubled ? 2 : 1;
    for (int ty = 0; ty < MAP * per; ty += 3)
      for (int tx = 0; tx < MAP * per; tx += 3) {
        const float u = (float(tx) + 0.5f) / float(MAP * per), v = (float(ty) + 0.5f) / float(MAP * per);
        const float local[3] = {2.0f * u - 1.0f, 1.0f - 2.0f * v, 0.0f};
        float p[3];
        r3d_m34_apply_point(p, local, &t);
        int x, y;
        screen_of(p, &x, &y);
        EXPECT_EQ(colour_at(colour, x, y), texel_of(tx % MAP, ty % MAP)) << tx << "," << ty << " at " << x << "," << y;
      }
    n->style = R3D_STYLE_HIDDEN;
    cam()->type = R3D_CAMERA_PERSPECTIVE;
  }
}

// A shade table turns (level, texel) into the colour: unlit surfaces take the brightest
// row, lit smooth ones rows by their level.
TEST_F(SurfaceTest, ShadeTableShadesTexelsByLevel) {
  // Entry (row r, texel t) = 128 + 2 r + (t & 1): the pixel tells the row.
  PixelBuffer* shade = table(
      64, [](int r, int c) { return 128 + 2 * r + (c & 1); }, "light");
  PixelBuffer* map = map8();
  Material* unlit = material(0x2, map);
  unlit->index_shade = shade;
  add_material(unlit);
  SceneNode* n = square(unlit);
  frame("shade unlit");
  int x, y;
  const float centre[3] = {0.0f, 0.0f, 0.0f};
  screen_of(centre, &x, &y);
  EXPECT_EQ(colour_at(colour, x, y), 128 + 2 * 63 + (texel_of(4, 4) & 1));
  n->style = R3D_STYLE_HIDDEN;

  // Lit and smooth under a point light close to one corner: several rows show.
  SceneNode* light = r3d_node_allocate(R3D_NODE_LIGHT, nullptr);
  auto* l = static_cast<Light*>(light->type_data);
  l->flags = R3D_LIGHT_POINT;
  l->colour = 0xFFFFFF;
  l->attenuation_constant = 1.0f;
  light->transform.kind = R3D_XFORM_LP_MATRIX;
  r3d_m34_translate(&light->transform.data.matrix, -0.8f, 0.8f, 0.4f);
  r3d_node_add(world, light);
  r3d_light_enable(light);
  Material* lit = material(0x1 | 0x4, map);
  lit->index_shade = shade;
  add_material(lit);
  square(lit);
  expect_golden(frame("shade lit"), 0xA00BB60F, "shade lit");
  bool rows[64] = {};
  for (int py = 0; py < H; py++)
    for (int px = 0; px < W; px++) {
      const int c = colour_at(colour, px, py);
      if (!c) continue;
      ASSERT_GE(c, 128) << px << "," << py;
      rows[(c - 128) / 2] = true;
    }
  int seen = 0;
  for (bool r : rows) seen += r;
  EXPECT_GE(seen, 4);
}

// Translucent surfaces (opacity below 255), drawn after what is behind them, mix with it
// through the blend table and leave the depth as it was; opacity 255 draws opaque and
// writes the depth, the blend table notwithstanding.
TEST_F(SurfaceTest, TranslucentSquareBlendsOverAnother) {
  // blend[src][dst] = 200 + (dst == 40) + 2 (src == 120): the result tells both inputs.
  PixelBuffer* blend = table(
      256, [](int s, int d) { return 200 + (d == 40) + 2 * (s == 120); }, "blend");
  Material* back = material(0x2);
  back->index_base = 40, back->index_range = 0;
  add_material(back);
  int x, y;
  const float centre[3] = {0.0f, 0.0f, 0.5f};
  screen_of(centre, &x, &y);
  SceneNode* alone = square(back, 1.0f, -0.5f);
  frame();
  const uint16_t back_depth = depth_at(depth, x, y);
  alone->style = R3D_STYLE_HIDDEN;
  struct Case {
    uint8_t opacity;
    uint8_t expect;  // at the centre
    uint32_t golden;
  };
  const Case cases[] = {{128, 203, 0xF692824A}, {254, 203, 0xF692824A}, {255, 120, 0xF4A04A31}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.opacity));
    Material* front = material(0x2);
    front->index_base = 120, front->index_range = 0;
    front->opacity = c.opacity;
    front->index_blend = blend;
    add_material(front);
    // The world draws its newest child first: the back square is added last.
    SceneNode* f = square(front, 0.5f, 0.5f);
    SceneNode* b = square(back, 1.0f, -0.5f);
    char name[32];
    std::snprintf(name, sizeof name, "translucent %d", int(c.opacity));
    const uint32_t crc = frame(name);
    EXPECT_EQ(colour_at(colour, x, y), c.expect);
    if (c.opacity < 255)
      EXPECT_EQ(depth_at(depth, x, y), back_depth);
    else
      EXPECT_LT(depth_at(depth, x, y), back_depth);
    expect_golden(crc_of(depth, crc), c.golden, name);
    f->style = b->style = R3D_STYLE_HIDDEN;
  }
}

// Fog by distance: nearer than fog_a the fog table's row 0, beyond fog_b its last row,
// between them rows in between; a tilted square shows the rows in order.
TEST_F(SurfaceTest, FogDeepensWithDistance) {
  // Row 0 leaves the colour; row r > 0 gives 200 + r.
  PixelBuffer* fog = table(
      16, [](int r, int c) { return r ? 200 + r : c; }, "fog");
  struct Case {
    float z;         // the square's depth (the camera is at 3)
    int expect_low;  // the centre colour's range
    int expect_high;
  };
  const Case cases[] = {{1.5f, 100, 100}, {-2.0f, 201, 214}, {-20.0f, 215, 215}};
  PixelBuffer* map = map8();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.z);
    Material* m = material(0x2 | 0x80000, map);
    m->fog_a = 2, m->fog_b = 10;
    m->index_fog = fog;
    add_material(m);
    SceneNode* n = square(m, 0.4f, c.z);
    frame();
    int x, y;
    const float centre[3] = {0.05f, -0.05f, c.z};
    screen_of(centre, &x, &y);
    const int got = colour_at(colour, x, y);
    EXPECT_GE(got, c.expect_low);
    EXPECT_LE(got, c.expect_high);
    n->style = R3D_STYLE_HIDDEN;
  }
  // Without the fog switch the fog values do nothing.
  Material* off = material(0x2, map);
  off->fog_a = 2, off->fog_b = 10;
  off->index_fog = fog;
  add_material(off);
  SceneNode* n = square(off, 0.4f, -20.0f);
  frame();
  int x, y;
  const float centre[3] = {0.05f, -0.05f, -20.0f};
  screen_of(centre, &x, &y);
  EXPECT_LT(colour_at(colour, x, y), 128);
  n->style = R3D_STYLE_HIDDEN;
  Material* tilted = material(0x2 | 0x80000 | 0x1000, map);
  tilted->fog_a = 2, tilted->fog_b = 12;
  tilted->index_fog = fog;
  add_material(tilted);
  Mat3x4 t;
  r3d_m34_rotate_x(&t, 0xC400);  // leaning away, far edge up
  r3d_m34_post_translate(&t, 0.0f, 0.0f, -4.0f);
  square(tilted, 6.0f, 0.0f, &t);
  expect_golden(crc_of(depth, frame("fog tilted")), 0x5E1D5E87, "fog tilted");
  // Down the middle column, from the near (bottom) edge up: the fog never lessens.
  int last = 0;
  for (int py = H - 1; py >= 0; py--) {
    const int c = colour_at(colour, W / 2, py);
    if (!c) continue;
    const int row = c > 200 ? c - 200 : 0;
    EXPECT_GE(row, last) << py;
    last = row;
  }
  EXPECT_GT(last, 5);
}

// The screen door draws only where its pattern is non-zero (tiled from the area's
// pixel 0, 0), and leaves colour and depth elsewhere.
TEST_F(SurfaceTest, ScreenDoorMasksPixels) {
  PixelBuffer* door = r3d_pix_allocate(R3D_PIXEL_INDEX8, 2, 2, nullptr, 0);
  door->pixels[0] = 1, door->pixels[door->row_bytes + 1] = 1;  // a checkerboard
  door->identifier = r3d_res_strdup(door, "door");
  r3d_map_add(door);
  Material* m = material(0x2, map8());
  m->screendoor = door;
  add_material(m);
  square(m);
  expect_golden(crc_of(depth, frame("screen door")), 0x1E981916, "screen door");
  int drawn = 0;
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      if ((x + y) % 2) {
        ASSERT_EQ(colour_at(colour, x, y), 0) << x << "," << y;
        ASSERT_EQ(depth_at(depth, x, y), 0xFFFF) << x << "," << y;
      }
      drawn += colour_at(colour, x, y) != 0;
    }
  EXPECT_GT(drawn, 150);
}

// Surface flag 0x40: the ramp level at each corner is the vertex's colour index over 255,
// not lit, across the face; a colours-only update shows in the next frame. Flag 0x20: a
// map's texel 0 draws nothing, so what lies behind shows.
TEST_F(SurfaceTest, VertexShadesAndKeyedTexels) {
  Material* m = material(0x2 | 0x40);
  m->index_base = 100, m->index_range = 31;
  add_material(m);
  // The square of the fixture, its source kept (model flags 0x6) to be shaded again.
  Model* model = r3d_model_allocate("shaded", 4, 2);
  model->flags |= 0x6;
  const float xy[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
  for (int i = 0; i < 4; i++) {
    model->vertices[i].position[0] = xy[i][0], model->vertices[i].position[1] = xy[i][1];
    model->vertices[i].colour_index = i == 1 || i == 2 ? 255 : 0;  // dark left, bright right
  }
  model->faces[0] = Face{0, 2, 1, 0, m, 0, 0, 0, 0, 0, {0, 0, 0}, 0};
  model->faces[1] = Face{0, 3, 2, 0, m, 0, 0, 0, 0, 0, {0, 0, 0}, 0};
  r3d_model_add(model);
  SceneNode* n = node_of(model, nullptr);
  frame();
  int lx, ly, rx, ry, cx, cy;
  const float left[3] = {-0.9f, 0.0f, 0.0f}, right[3] = {0.9f, 0.0f, 0.0f}, centre[3] = {0.0f, 0.0f, 0.0f};
  screen_of(left, &lx, &ly);
  screen_of(right, &rx, &ry);
  screen_of(centre, &cx, &cy);
  EXPECT_NEAR(colour_at(colour, lx, ly), 100 + 1, 2) << "the dark corners";
  EXPECT_NEAR(colour_at(colour, rx, ry), 131 - 1, 2) << "the bright corners";
  EXPECT_NEAR(colour_at(colour, cx, cy), 115.5, 2) << "between them";
  for (int i = 0; i < 4; i++) model->vertices[i].colour_index = 255;
  r3d_model_update(model, 0x2);
  frame();
  EXPECT_EQ(colour_at(colour, lx, ly), 131);

  // A keyed map over a square of colour 9 behind it: the holes show the square behind.
  Material* back = material(0x2);
  back->index_base = 9, back->index_range = 0;
  add_material(back);
  PixelBuffer* map = map8();
  map->pixels[4 * map->row_bytes + 4] = 0;
  Material* keyed = add_material(material(0x2 | 0x20, map));
  r3d_node_remove(n);
  square(back, 1.0f, -0.5f);
  square(keyed);
  frame();
  EXPECT_EQ(colour_at(colour, cx, cy), 9) << "the hole at texel (4, 4)";
  const float beside[3] = {-0.6f, -0.6f, 0.0f};
  screen_of(beside, &lx, &ly);
  EXPECT_NE(colour_at(colour, lx, ly), 9);
}

// A movie rewrites its texture's pixels in place and never updates the map: the next
// frame shows the new texels.
TEST_F(SurfaceTest, MapRewrittenInPlaceShowsInTheNextFrame) {
  PixelBuffer* map = map8();
  Material* m = add_material(material(0x2, map));
  square(m);
  const uint32_t before = frame();
  int x, y;
  const float centre[3] = {0.0f, 0.0f, 0.0f};
  screen_of(centre, &x, &y);
  EXPECT_EQ(colour_at(colour, x, y), texel_of(4, 4));
  for (int ty = 0; ty < MAP; ty++)
    for (int tx = 0; tx < MAP; tx++) map->pixels[ty * map->row_bytes + tx] = uint8_t(150 + tx);
  EXPECT_NE(frame(), before);
  EXPECT_EQ(colour_at(colour, x, y), 154);
}

// 16-bit screens: 15-bit maps draw their texels, unmapped surfaces the material colour,
// 8-bit maps through the screen's palette (made again when the palette changes); 565
// screens show the same colours widened to 5-6-5.
TEST_F(SurfaceTest, SixteenBitScreenDrawsColour) {
  PixelBuffer* screen = r3d_pix_allocate(R3D_PIXEL_RGB555, W, H, nullptr, 0);
  use_screen(screen);
  // A 15-bit map: texel (x, y) = red x, green y, blue 9.
  PixelBuffer* map15 = r3d_pix_allocate(R3D_PIXEL_RGB555, MAP, MAP, nullptr, 0);
  auto texel15 = [](int x, int y) { return uint16_t((x * 4) << 10 | (y * 4) << 5 | 9); };
  for (int ty = 0; ty < MAP; ty++)
    for (int tx = 0; tx < MAP; tx++) {
      const uint16_t t = texel15(tx, ty);
      map15->pixels[ty * map15->row_bytes + tx * 2] = uint8_t(t);
      map15->pixels[ty * map15->row_bytes + tx * 2 + 1] = uint8_t(t >> 8);
    }
  map15->identifier = r3d_res_strdup(map15, "map15");
  r3d_map_add(map15);
  Material* mapped = add_material(material(0x2, map15));
  Mat3x4 t;
  r3d_m34_rotate_x(&t, 0xE800);
  SceneNode* a = square(mapped, 1.0f, 0.0f, &t);
  expect_golden(frame("sixteen map15"), 0xE0B1C96D, "16-bit screen, 15-bit map");
  for (int ty = 1; ty < MAP; ty += 3)
    for (int tx = 1; tx < MAP; tx += 3) {
      const float local[3] = {2.0f * (tx + 0.5f) / MAP - 1.0f, 1.0f - 2.0f * (ty + 0.5f) / MAP, 0.0f};
      float p[3];
      r3d_m34_apply_point(p, local, &t);
      int x, y;
      screen_of(p, &x, &y);
      EXPECT_EQ(pixel15(screen, x, y), texel15(tx, ty)) << tx << "," << ty;
    }
  a->style = R3D_STYLE_HIDDEN;

  int x, y;
  const float centre[3] = {0.0f, 0.0f, 0.0f};
  screen_of(centre, &x, &y);
  Material* plain = material(0x2);
  plain->colour = 0xF08040;
  add_material(plain);
  SceneNode* b = square(plain);
  frame();
  EXPECT_EQ(pixel15(screen, x, y), rgb15(0xF08040));
  b->style = R3D_STYLE_HIDDEN;

  // An 8-bit map through the screen's palette (entry i = 0x00RRGGBB with red i).
  PixelBuffer* palette = r3d_pix_allocate(R3D_PIXEL_XRGB, 1, 256, nullptr, 0);
  auto entry = [&](int i) { return reinterpret_cast<uint32_t*>(palette->pixels + i * palette->row_bytes); };
  for (int i = 0; i < 256; i++) *entry(i) = uint32_t(i) << 16 | 0x0080;
  screen->palette = palette;
  SceneNode* p = square(add_material(material(0x2, map8())));
  frame("sixteen palette");
  EXPECT_EQ(pixel15(screen, x, y), rgb15(uint32_t(texel_of(4, 4)) << 16 | 0x80));
  *entry(texel_of(4, 4)) = 0x00FF00;  // the palette changes in place
  frame();
  EXPECT_EQ(pixel15(screen, x, y), rgb15(0x00FF00));
  screen->palette = nullptr;
  r3d_pix_free(palette);
  p->style = R3D_STYLE_HIDDEN;
  // 565 screens: the texels and the material colour widened (green g becomes g << 1 | g >> 4).
  auto to565 = [](uint16_t c) {
    const int g = (c >> 5) & 31;
    return uint16_t(((c >> 10) & 31) << 11 | ((g << 1) | (g >> 4)) << 5 | (c & 31));
  };
  PixelBuffer* screen565 = r3d_pix_allocate(R3D_PIXEL_RGB565, W, H, nullptr, 0);
  use_screen(screen565);
  a->style = R3D_STYLE_INHERIT;
  expect_golden(frame("sixteen 565 map15"), 0xC2FC7214, "565 screen, 15-bit map");
  int drawn = 0;
  for (int ty = 1; ty < MAP; ty += 3)
    for (int tx = 1; tx < MAP; tx += 3) {
      const float local[3] = {2.0f * (tx + 0.5f) / MAP - 1.0f, 1.0f - 2.0f * (ty + 0.5f) / MAP, 0.0f};
      float q[3];
      r3d_m34_apply_point(q, local, &t);
      int px, py;
      screen_of(q, &px, &py);
      EXPECT_EQ(pixel15(screen565, px, py), to565(texel15(tx, ty))) << tx << "," << ty;
      drawn++;
    }
  EXPECT_GT(drawn, 4);
  a->style = R3D_STYLE_HIDDEN;
  b->style = R3D_STYLE_INHERIT;
  frame();
  EXPECT_EQ(pixel15(screen565, x, y), to565(rgb15(0xF08040)));
  use_screen(nullptr);
}
