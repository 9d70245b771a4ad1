// The vector display on the cockpit's fixture: the numbering of outline pieces (joins,
// merges, points no edge touches, the work tables' bound and the reader's refusal), the
// tree's drawing (the size cull, the blink, the override, filters and subtrees), the fit
// request and the drift, and the golden frame of a fixture schematic.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <array>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app.h"
#include "cockpit/vector.h"
#include "gfx/random.h"
#include "gfx/stroke.h"
#include "gfx/textfile.h"
#include "scene/lwo.h"
#include "scene/lwo_write.h"
#include "tests/cockpit/hud_fixture.h"
#include "tests/support/support.h"
#include "world/shipsys.h"

namespace {

using hud_test::H;
using hud_test::W;

// A square of side s with its top left at (x, y): four points from n on, four edges.
void square(std::vector<std::pair<float, float>>* p, std::vector<std::pair<int, int>>* e, float x, float y, float s) {
  const int n = int(p->size());
  p->insert(p->end(), {{x, y}, {x + s, y}, {x + s, y + s}, {x, y + s}});
  e->insert(e->end(), {{n, n + 1}, {n + 1, n + 2}, {n + 2, n + 3}, {n + 3, n}});
}

// A heap outline map (as the reader makes them) of squares, numbered.
OutlineMap* squares_map(std::initializer_list<std::array<float, 3>> squares) {
  std::vector<std::pair<float, float>> p;
  std::vector<std::pair<int, int>> e;
  for (const auto& s : squares) square(&p, &e, s[0], s[1], s[2]);
  OutlineMap* m = static_cast<OutlineMap*>(calloc(1, sizeof(OutlineMap)));
  m->point_count = int16_t(p.size());
  m->edge_count = int16_t(e.size());
  m->points = static_cast<float(*)[3]>(calloc(p.size(), sizeof(float[3])));
  m->edges = static_cast<uint16_t(*)[2]>(calloc(e.size(), sizeof(uint16_t[2])));
  for (size_t i = 0; i < p.size(); i++) m->points[i][0] = p[i].first, m->points[i][1] = p[i].second;
  for (size_t i = 0; i < e.size(); i++) m->edges[i][0] = uint16_t(e[i].first), m->edges[i][1] = uint16_t(e[i].second);
  outline_number_edges(m);
  return m;
}

TEST(VectorNumbering, PiecesJoinMergeAndNumberInTheOrderOfTheirFirstEdges) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> edges;
    int pieces;
    std::vector<float> numbers;  // of points 0..5
  };
  const Case cases[] = {
      {"two separate pairs, the later-found first", {{4, 5}, {0, 1}}, 2, {1, 1, -1, -1, 0, 0}},
      {"(0,1), (2,3) then (1,2): 1 merges into 0", {{0, 1}, {2, 3}, {1, 2}}, 1, {0, 0, 0, 0, -1, -1}},
      {"a merge renumbers the pieces left", {{0, 1}, {2, 3}, {4, 5}, {1, 2}}, 2, {0, 0, 0, 0, 1, 1}},
      {"no edges: no pieces", {}, 0, {-1, -1, -1, -1, -1, -1}},
  };
  for (const Case& c : cases) {
    std::vector<float> pts;
    for (int i = 0; i < 6; i++) pts.insert(pts.end(), {float(i * 10), float(i), 0.0f});
    std::vector<uint16_t> es;
    for (auto [a, b] : c.edges) es.insert(es.end(), {uint16_t(a), uint16_t(b)});
    OutlineMap m{};
    m.point_count = 6;
    m.edge_count = int16_t(c.edges.size());
    m.points = reinterpret_cast<float(*)[3]>(pts.data());
    m.edges = reinterpret_cast<uint16_t(*)[2]>(es.data());
    EXPECT_EQ(outline_number_edges(&m), c.pieces) << c.what;
    EXPECT_EQ(m.component_count, c.pieces) << c.what;
    for (int i = 0; i < 6; i++) EXPECT_EQ(m.points[i][2], c.numbers[size_t(i)]) << c.what << ", point " << i;
    free(m.components);
  }
}

TEST(VectorNumbering, BoxesHoldTheirPiecesAndPointsOfNoEdgeWidenNone) {
  // Two squares joined by an edge are one piece; a third stands apart; a point no edge
  // touches lies far out and must not reach any box (nor the memory before them).
  std::vector<std::pair<float, float>> p;
  std::vector<std::pair<int, int>> e;
  square(&p, &e, 0, 0, 10);
  square(&p, &e, 20, 5, 10);
  e.push_back({1, 4});
  square(&p, &e, -50, -40, 4);
  p.push_back({1000, 1000});
  OutlineMap m{};
  std::vector<float> pts;
  for (auto [x, y] : p) pts.insert(pts.end(), {x, y, 0.0f});
  std::vector<uint16_t> es;
  for (auto [a, b] : e) es.insert(es.end(), {uint16_t(a), uint16_t(b)});
  m.point_count = int16_t(p.size());
  m.edge_count = int16_t(e.size());
  m.points = reinterpret_cast<float(*)[3]>(pts.data());
  m.edges = reinterpret_cast<uint16_t(*)[2]>(es.data());
  ASSERT_EQ(outline_number_edges(&m), 2);
  const float expect[2][4] = {{0, 0, 30, 15}, {-50, -40, 4, 4}};
  for (int k = 0; k < 2; k++)
    for (int i = 0; i < 4; i++) EXPECT_EQ(m.components[k][i], expect[k][i]) << "piece " << k << " field " << i;
  EXPECT_EQ(m.points[12][2], -1.0f) << "the lone point keeps no piece";
  free(m.components);
}

TEST(VectorNumbering, OutlinesBeyondTheWorkTablesAreRefused) {
  // 201 points, and 201 separate pairs of points (201 provisional numbers).
  for (int pairs : {0, 1}) {
    const int n = pairs ? 402 : 201;
    std::vector<float> pts(size_t(n) * 3, 0.0f);
    std::vector<uint16_t> es;
    if (pairs)
      for (int i = 0; i < n; i += 2) es.insert(es.end(), {uint16_t(i), uint16_t(i + 1)});
    OutlineMap m{};
    m.point_count = int16_t(n);
    m.edge_count = int16_t(es.size() / 2);
    m.points = reinterpret_cast<float(*)[3]>(pts.data());
    m.edges = reinterpret_cast<uint16_t(*)[2]>(es.data());
    EXPECT_EQ(outline_number_edges(&m), -1) << n << " points";
    EXPECT_EQ(m.component_count, 0);
    EXPECT_EQ(m.components, nullptr);
  }
}

TEST(VectorNumbering, TheReaderRefusesAnOutlineTooLargeNamingTheFile) {
  vec_register_hooks();
  LwoObjectDesc d;
  d.surfaces.push_back({"Outline", {}});
  for (int i = 0; i < 51; i++) {
    const uint16_t b = uint16_t(d.points.size() / 3);
    for (int k = 0; k < 4; k++) d.points.insert(d.points.end(), {float(i * 10 + (k & 1)), 0.0f, float(k >> 1)});
    d.polygons.push_back({{b, uint16_t(b + 1), uint16_t(b + 3), uint16_t(b + 2)}, 1});
  }
  // The reader takes game names: the file is read from a folder of the test's own.
  const std::filesystem::path here = std::filesystem::current_path();
  std::filesystem::current_path(test_temp_dir());
  ASSERT_TRUE(lwo_write_file("big_outline.lwo", d));
  EXPECT_EQ(lwo_load_map("big_outline.lwo", nullptr, nullptr), nullptr);
  EXPECT_NE(std::string(lwo_error()).find("big_outline.lwo"), std::string::npos) << lwo_error();
  d.points.resize(200 * 3);
  d.polygons.resize(50);
  ASSERT_TRUE(lwo_write_file("big_outline.lwo", d));
  OutlineMap* m = lwo_load_map("big_outline.lwo", nullptr, nullptr);
  std::filesystem::current_path(here);
  ASSERT_NE(m, nullptr) << "200 points are taken";
  EXPECT_EQ(m->component_count, 50);
  lwo_map_free(m);
}

class Vector : public hud_test::HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    g_vec_root = VectorNode{};
    g_vec_selected = nullptr;
    g_vec_filter = 0xFFFF;
    g_vec_colour_mode = 0;
    g_vec_fit_pending = 0;
    paint_setup();
  }
  void TearDown() override {
    for (OutlineMap* m : maps) lwo_map_free(m);
    for (VectorNode* n : nodes) mem_free(n);
    g_vec_root = VectorNode{};
    g_vec_selected = nullptr;
    HudTest::TearDown();
  }
  VectorNode* node(OutlineMap* m, int16_t colour, float x = 0, float y = 0, uint16_t filter = 1) {
    maps.push_back(m);
    VectorNode* n = vec_node_new(m, colour);
    nodes.push_back(n);
    n->x = x, n->y = y, n->filter = filter;
    return n;
  }
  // One paint of the tree over a cleared screen with the view at (0, 0) of that span.
  void draw(float span, int16_t override = 0) {
    clear_screen();
    vec_draw_tree(g_vec_root.child, 0.0f, 0.0f, span, -1, override);
  }
  std::vector<OutlineMap*> maps;
  std::vector<VectorNode*> nodes;
};

TEST_F(Vector, TheRockThatFillsAnEmptyTreeGoesWithItsOutline) {
  vec_scene_random_rock();
  VectorNode* rock = g_vec_root.child;
  ASSERT_NE(rock, nullptr);
  ASSERT_NE(rock->shape, nullptr) << "its outline is read from the data folder";
  EXPECT_EQ(rock->flags & (VEC_NODE_OUTLINE | VEC_NODE_ANCHOR), 0u) << "never drawn";
  vec_keep_top_level(0);  // under the sanitizers an outline left behind is a leak
  EXPECT_EQ(g_vec_root.child, nullptr);
}

TEST_F(Vector, APieceShowsWhenItsSizeOnScreenPassesSixPixels) {
  // A span of 2000 over a clip 400 wide: 0.2 pixels per map unit. 35 units make 7 pixels
  // (shown), 34 make 6 (the node and its subtree are skipped).
  g_clip_rect = {0, 0, 400, 300};
  VectorNode* big = node(squares_map({{{0, 0, 35}}}), 72);
  VectorNode* small = node(squares_map({{{0, 0, 34}}}), 104);
  VectorNode* child = node(squares_map({{{-200, -200, 400}}}), 136);
  vec_node_append_child(&g_vec_root, big);
  vec_node_append_child(&g_vec_root, small);
  vec_node_append_child(small, child);
  draw(2000.0f);
  EXPECT_GT(count_colour(72), 0);
  EXPECT_TRUE(big->flags & VEC_NODE_DRAWN);
  EXPECT_EQ(count_colour(104), 0);
  EXPECT_FALSE(small->flags & VEC_NODE_DRAWN);
  EXPECT_EQ(count_colour(136), 0) << "a skipped node hides its subtree";
}

TEST_F(Vector, TheSelectedNodeBlinksAndAnOverrideWinsOverModeAndBlink) {
  VectorNode* n = node(squares_map({{{-50, -50, 100}}}), 72);
  vec_node_append_child(&g_vec_root, n);
  g_vec_selected = n;
  struct Case {
    int32_t ticks;
    int16_t mode, override;
    uint8_t colour;
  };
  for (const Case& c :
       {Case{0, 0, 0, 64}, Case{49, 0, 0, 64}, Case{50, 0, 0, 72}, Case{150, 1, 0, 24}, Case{10, 1, 200, 200}}) {
    g_time_ticks = c.ticks;
    g_vec_colour_mode = c.mode;
    draw(300.0f, c.override);
    EXPECT_GT(count_colour(c.colour), 0) << "ticks " << c.ticks << " mode " << c.mode;
    for (uint8_t other : {64, 72, 24, 200})
      if (other != c.colour) {
        EXPECT_EQ(count_colour(other), 0) << "ticks " << c.ticks << " colour " << int(other);
      }
  }
}

TEST_F(Vector, AFilteredNodeHidesItsSubtreeButNotItsLaterSiblings) {
  VectorNode* a = node(squares_map({{{-100, -50, 40}}}), 72, 0, 0, 4);
  VectorNode* a_child = node(squares_map({{{0, 0, 40}}}), 104, 0, 0, 1);
  VectorNode* b = node(squares_map({{{60, -50, 40}}}), 136, 0, 0, 1);
  vec_node_append_child(&g_vec_root, a);
  vec_node_append_child(&g_vec_root, b);
  vec_node_append_child(a, a_child);
  g_vec_filter = 0xFFFF & ~4;
  draw(300.0f);
  EXPECT_EQ(count_colour(72), 0);
  EXPECT_EQ(count_colour(104), 0);
  EXPECT_GT(count_colour(136), 0);
  g_vec_filter = 0xFFFF;
  draw(300.0f);
  EXPECT_GT(count_colour(72), 0);
  EXPECT_GT(count_colour(104), 0);
}

TEST_F(Vector, CentringKeepsTheOutlineWhereItWasAndTheFitKeepsTheLastRequest) {
  VectorNode* n = node(squares_map({{{100, 40, 20}}, {{140, 40, 60}}}), 72);
  vec_node_append_child(&g_vec_root, n);
  draw(300.0f);
  const int before = count_colour(72);
  std::vector<uint8_t> first(g_back_buffer->pixels, g_back_buffer->pixels + W * H);
  outline_centre(n);
  EXPECT_FLOAT_EQ(n->x, 140.0f);
  EXPECT_FLOAT_EQ(n->y, 60.0f);
  draw(300.0f);
  EXPECT_EQ(count_colour(72), before);
  EXPECT_TRUE(std::equal(first.begin(), first.end(), g_back_buffer->pixels)) << "the same lines on screen";
  // The boxes stay in the schematic's units: a point inside the larger square is in it.
  EXPECT_FLOAT_EQ(vec_piece_area_at(n, 170.0f, 70.0f), 3600.0f);
  EXPECT_FLOAT_EQ(vec_piece_area_at(n, 130.0f, 70.0f), 0.0f);

  VectorNode* other = node(squares_map({{{0, 0, 10}}}), 104);
  vec_fit_view(other, 1.0f, 2.0f);
  vec_fit_view(n, 5.0f, -5.0f);
  g_vec_view_x = g_vec_view_y = 0.0f;
  g_vec_view_span = 300.0f;
  vec_drift_step();
  EXPECT_FLOAT_EQ(g_vec_target_x, 145.0f);
  EXPECT_FLOAT_EQ(g_vec_target_y, 55.0f);
  EXPECT_FLOAT_EQ(g_vec_target_span, 120.0f) << "twice the largest piece";
  for (int i = 0; i < 100; i++) vec_drift_step();
  EXPECT_FLOAT_EQ(g_vec_view_x, 145.0f) << "the view stands on its target";
  EXPECT_FLOAT_EQ(g_vec_view_span, 120.0f);
}

// The demo fighter's hull outline, made by the content tool from its collision boxes: the
// fuselage, the two wings and the engine box, seen from above (map x = -z, y = x) at 0.27
// map units per model unit, each box a piece of its own.
TEST_F(Vector, TheFightersHullOutlineIsItsCollisionBoxesSeenFromAbove) {
  vec_register_hooks();
  OutlineMap* m = lwo_load_map("models\\sys_hull.lwo", nullptr, nullptr);
  ASSERT_NE(m, nullptr) << lwo_error();
  maps.push_back(m);
  ASSERT_EQ(m->component_count, 4);
  const float k = 0.27f;
  const float boxes[4][4] = {{-420, -95, 860, 190}, {-100, 95, 400, 325}, {-100, -420, 400, 325}, {340, -80, 100, 160}};
  for (int i = 0; i < 4; i++)
    for (int f = 0; f < 4; f++)
      EXPECT_NEAR(m->components[i][f], boxes[i][f] * k, 0.05f) << "piece " << i << " field " << f;
}

// A fixture schematic: a grid, a hull of two pieces, three systems and the selected one
// with its label, looked at and pinned.
TEST_F(Vector, GoldenFrameOfAFixtureSchematic) {
  ShipSystem named{};
  named.name = "Reactor";
  g_vec_root = VectorNode{};
  VectorNode* hull = node(squares_map({{{-120, -30, 240}}, {{-40, -90, 60}}}), 36);
  hull->filter = 1;
  VectorNode* reactor = node(squares_map({{{-20, -15, 30}}}), 72);
  reactor->item = &named;
  VectorNode* engine = node(squares_map({{{90, -20, 40}}}), 104);
  VectorNode* gun = node(squares_map({{{-60, 40, 12}}, {{-60, -52, 12}}}), 136);
  for (VectorNode* n : {hull, reactor, engine, gun}) {
    vec_node_append_child(&g_vec_root, n);
    outline_centre(n);
  }
  g_vec_selected = reactor;
  g_time_ticks = 60;
  void* block = std::aligned_alloc(alignof(uint8_t*), SEQTAB_BLOCK_BYTES);
  const std::string font = std::string(SW_FIXTURES) + "/../../data/fonts/stroke.txt";
  ASSERT_TRUE(seqtab_load(font.c_str(), block, SEQTAB_BLOCK_BYTES, nullptr));
  const StrokeGlyph* saved_font = g_stroke_font;
  g_stroke_font = reinterpret_cast<const StrokeGlyph*>(seqtab_glyphs(block));
  clear_screen();
  g_clip_rect = {0, 0, W - 1, H - 1};
  // Zoomed so that the label shows: 6 pixels per map unit, centred near the reactor.
  vec_draw_degree_grid(-10.0f, 0.0f, 106.5f);
  vec_draw_tree(g_vec_root.child, -10.0f, 0.0f, 106.5f, -1, 0);
  EXPECT_GT(count_colour(72), 0);
  EXPECT_GT(count_colour(VEC_GRID_COLOUR), 0);
  g_stroke_font = saved_font;
  std::free(block);
  scene_test::write_png("vector_fixture");
  hud_test::expect_golden(scene_test::frame_crc(), 0x69E2BC22u, "vector fixture schematic");
}

}  // namespace
