// Animated mesh surfaces: the sky spheres' random shading (black seams and poles, the
// 2000-vertex limit), the noise pattern (its set-up, its fade and its range), the movie
// surface beside it, and the two mesh-vertex walks that emitters start particles from.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/app.h"
#include "gfx/random.h"
#include "platform/os.h"
#include "platform/os_headless.h"
#include "r3d/scene/r3d_material.h"
#include "r3d/scene/r3d_model.h"
#include "r3d/scene/r3d_module.h"
#include "scene/particle.h"
#include "scene/surface.h"
#include "tests/scene/scene_fixture.h"

namespace scene_test {
namespace {

// A grid of n x n quads, two triangles each: every inner vertex is used by six faces, the
// border ones by fewer.
Model* grid(int n, const char* name = "surface_grid") {
  const int side = n + 1;
  Model* m = r3d_model_allocate(name, uint32_t(side * side), uint32_t(n * n * 2));
  for (int j = 0; j < side; j++)
    for (int i = 0; i < side; i++) {
      Vertex& v = m->vertices[j * side + i];
      v.position[0] = float(i), v.position[1] = float(j) - float(n) / 2, v.position[2] = float(i + j);
      v.u = float(i) / float(n), v.v = float(j) / float(n);
    }
  int f = 0;
  for (int j = 0; j < n; j++)
    for (int i = 0; i < n; i++) {
      const uint16_t a = uint16_t(j * side + i), b = uint16_t(a + 1), c = uint16_t(a + side), d = uint16_t(c + 1);
      m->faces[f].a = a, m->faces[f].b = b, m->faces[f].c = d, f++;
      m->faces[f].a = a, m->faces[f].b = d, m->faces[f].c = c, f++;
    }
  m->flags = R3D_MODEL_HOST_A | R3D_MODEL_HOST_B;
  r3d_model_add(m);
  r3d_model_update(m, R3D_UPD_ALL);
  return m;
}

int uses(const Model* m, int v) {
  int n = 0;
  for (int f = 0; f < m->face_count; f++) n += (m->faces[f].a == v) + (m->faces[f].b == v) + (m->faces[f].c == v);
  return n;
}

using Surface = SceneTest;

TEST_F(Surface, RandomShadingBlackensSeamsAndKeepsToItsRange) {
  for (uint8_t by_height : {uint8_t(0), uint8_t(255)}) {
    Model* m = grid(8);
    Material* mtl = r3d_mtl_add(r3d_mtl_allocate("surface_any"));
    for (int f = 0; f < m->face_count; f++) m->faces[f].material = mtl;
    sw_srand(7);
    surface_randomize_shades(m, 40, 200, 0, by_height);
    int lit = 0;
    for (int i = 0; i < m->vertex_count; i++) {
      const uint8_t s = m->vertices[i].colour_index;
      if (uses(m, i) < SURFACE_MIN_USES) {
        EXPECT_EQ(s, 0) << "seam vertex " << i;
        continue;
      }
      // By height: lo..lo + (hi - lo) / 2, scaled down towards the bounds' ends.
      EXPECT_LE(s, by_height ? 40 + 80 : 200) << i;
      if (!by_height) {
        EXPECT_GE(s, 40) << i;
      }
      lit += s > 0;
    }
    EXPECT_GT(lit, 0);
    for (int f = 0; f < m->face_count; f++) EXPECT_EQ(m->faces[f].material, nullptr);
  }
}

TEST_F(Surface, ModelsOfMoreThan2000VerticesKeepTheirShadesAndNoiseState) {
  Model* m = r3d_model_allocate("surface_big", 2001, 1);
  for (int i = 0; i < 2001; i++) m->vertices[i].colour_index = 9, m->vertices[i].position[1] = float(i);
  m->faces[0].a = 0, m->faces[0].b = 1, m->faces[0].c = 2;
  m->flags = R3D_MODEL_HOST_A | R3D_MODEL_HOST_B;
  r3d_model_add(m);
  r3d_model_update(m, R3D_UPD_ALL);
  surface_randomize_shades(m, 0, 255, 0, 255);
  EXPECT_EQ(m->vertices[100].colour_index, 9);

  WorldObject* o = thing(m, {0, 0, 5000});
  g_noise_phase[0] = g_noise_phase[1] = 0.25f;
  r3d_mtl_add(r3d_mtl_allocate("surface_noise_mtl"));
  surface_noise_setup(o, 10, 90, "surface_noise_mtl");
  EXPECT_EQ(g_noise_lo, 10);
  EXPECT_EQ(g_noise_hi, 90);
  EXPECT_NE(g_noise_material, nullptr);
  EXPECT_FLOAT_EQ(g_noise_height, (m->bounds_max[1] - m->bounds_min[1]) / 2.0f);
  EXPECT_FLOAT_EQ(g_noise_phase[0], 0.25f) << "phases are left as they were";
  EXPECT_EQ(m->vertices[100].colour_index, 9);
}

// The pattern is set up at lo on the named material, stays within lo..hi, is unlit (hi)
// at the poles, and fades out while a countdown below 250 runs down.
TEST_F(Surface, NoisePatternSetUpAnimatedAndFaded) {
  Model* m = grid(8, "surface_noise_grid");
  Material* mtl = r3d_mtl_add(r3d_mtl_allocate("surface_noise_face"));
  WorldObject* o = thing(m, {0, 0, 5000});
  sw_srand(3);
  surface_noise_setup(o, 20, 120, "surface_noise_face");
  for (int i = 0; i < m->vertex_count; i++) EXPECT_EQ(m->vertices[i].colour_index, 20);
  for (int f = 0; f < m->face_count; f++) EXPECT_EQ(m->faces[f].material, mtl);
  EXPECT_FLOAT_EQ(g_noise_span, 1.0f / 20.0f);

  struct Case {
    int16_t countdown;
    bool faded;
  };
  auto darkest = [&](int16_t countdown) {
    const float phase[2] = {g_noise_phase[0], g_noise_phase[1]}, drift[2] = {g_noise_drift[0], g_noise_drift[1]};
    const uint32_t seed = sw_rand_state();
    surface_noise_animate(o, countdown);
    g_noise_phase[0] = phase[0], g_noise_phase[1] = phase[1];
    g_noise_drift[0] = drift[0], g_noise_drift[1] = drift[1];
    sw_srand(seed);
    int lo = 255;
    for (int i = 0; i < m->vertex_count; i++) {
      const uint8_t s = m->vertices[i].colour_index;
      EXPECT_GE(s, 20);
      EXPECT_LE(s, 120);
      if (m->vertices[i].position[1] == m->bounds_max[1]) {
        EXPECT_EQ(s, 120) << "the pole is unlit";
      }
      lo = std::min<int>(lo, s);
    }
    return lo;
  };
  const int full = darkest(0);
  EXPECT_LT(full, 120);
  for (Case c : {Case{0, false}, Case{250, false}, Case{1000, false}, Case{125, true}, Case{1, true}}) {
    const int d = darkest(c.countdown);
    if (c.faded)
      EXPECT_GT(d, full) << c.countdown;
    else
      EXPECT_EQ(d, full) << c.countdown;
  }
  const Mat4 before = o->body->matrix;
  surface_noise_animate(o, 0);
  EXPECT_NE(before.m[0], o->body->matrix.m[0]) << "the body turns with the drift";
}

// The movie surface binds the movie material and decodes into that material's map; a
// noise set-up afterwards (the fast object's, on a material without a map) leaves the
// movie going into its own map, and a second movie surface binds the material too.
TEST_F(Surface, AMovieGoesOnIntoItsOwnMapAfterANoiseSetUp) {
  ASSERT_TRUE(os_init(OS_BACKEND_HEADLESS));
  snprintf(g_movie_directory, sizeof g_movie_directory, "movies");
  scene_build_main();
  Model* screen = grid(4, "surface_movie_grid");
  WorldObject* o = thing(screen, {0, 0, 5000});
  part_attach_render(o->controller->root, screen, 0);
  Material* movie = r3d_mtl_find(k_surface_movie_material);
  ASSERT_TRUE(movie && movie->colour_map);
  PixelBuffer* map = movie->colour_map;
  const size_t bytes = size_t(map->row_bytes) * map->height;
  auto next_frame = [&] {
    std::memset(map->pixels, 7, bytes);
    os_headless_set_time_us(os_headless_time_us() + 1000000);
    surface_movie_update(o);
    return size_t(std::count(map->pixels, map->pixels + bytes, uint8_t(7))) < bytes;
  };
  EXPECT_TRUE(next_frame()) << "the first frame";
  ASSERT_NE(g_surface_movie, nullptr);
  for (int f = 0; f < screen->face_count; f++) EXPECT_EQ(screen->faces[f].material, movie);

  WorldObject* burst = thing(grid(4, "surface_burst_grid"), {0, 0, 9000});
  part_attach_render(burst->controller->root, burst->controller->root->model, 0);
  surface_noise_setup(burst, 0, 255, "fast_surface");
  ASSERT_NE(g_noise_material, movie);
  EXPECT_TRUE(next_frame()) << "the movie goes on into its map";
  // A second movie surface (another planet of the default model, on its own slot's
  // sphere) shows the same movie.
  Model* second = grid(4, "surface_movie_grid_b");
  WorldObject* o2 = thing(second, {0, 0, 7000});
  part_attach_render(o2->controller->root, second, 0);
  surface_movie_update(o2);
  for (int f = 0; f < second->face_count; f++) EXPECT_EQ(second->faces[f].material, movie) << f;
  surface_forget();
  EXPECT_EQ(g_surface_movie, nullptr);
  os_shutdown();
}

// A movie that cannot be opened is not looked for again in the level, and is tried
// again in the next (the level's end forgets the failure); opening it leaves the noise
// pattern's material as the noise set-up made it.
TEST_F(Surface, AMovieThatFailedToOpenIsTriedAgainInTheNextLevel) {
  ASSERT_TRUE(os_init(OS_BACKEND_HEADLESS));
  snprintf(g_movie_directory, sizeof g_movie_directory, "movies");
  scene_build_main();
  Material* noise = r3d_mtl_add(r3d_mtl_allocate("surface_noise_kept"));
  WorldObject* burst = thing(grid(4, "surface_kept_grid"), {0, 0, 9000});
  part_attach_render(burst->controller->root, burst->controller->root->model, 0);
  surface_noise_setup(burst, 0, 255, "surface_noise_kept");
  Model* screen = grid(4, "surface_retry_grid");
  WorldObject* o = thing(screen, {0, 0, 5000});
  part_attach_render(o->controller->root, screen, 0);

  char name[sizeof g_surface_movie_name];
  snprintf(name, sizeof name, "%s", g_surface_movie_name);
  snprintf(g_surface_movie_name, sizeof g_surface_movie_name, "no_such_movie.mkv");
  surface_movie_update(o);
  EXPECT_EQ(g_surface_movie, nullptr);
  snprintf(g_surface_movie_name, sizeof g_surface_movie_name, "%s", name);
  surface_movie_update(o);
  EXPECT_EQ(g_surface_movie, nullptr) << "not looked for again in the level";
  surface_forget();
  surface_noise_setup(burst, 0, 255, "surface_noise_kept");
  surface_movie_update(o);
  EXPECT_NE(g_surface_movie, nullptr) << "the next level opens it";
  EXPECT_EQ(g_noise_material, noise) << "the noise pattern keeps its material";
  surface_forget();
  os_shutdown();
}

// The free-vertex walk skips marked vertices and wraps; a fully marked model gives the
// origin and keeps its cursor. The band walk looks at no more than 45 vertices a call.
TEST_F(Surface, VertexWalksKeepTheirCursors) {
  Model* m = grid(9, "surface_walk");  // 100 vertices, z = i + j
  WorldObject* o = thing(m, {0, 0, 5000});
  PartNode* root = o->controller->root;
  for (int i = 0; i < m->vertex_count; i++) m->vertices[i].colour_index = i == 5 || i == 97 ? 0 : 1;
  int16_t cursor = 0;
  Vec3 v;
  mesh_next_free_vertex(&v, root, &cursor);
  EXPECT_EQ(cursor, 6);
  mesh_next_free_vertex(&v, root, &cursor);
  EXPECT_EQ(cursor, 98);
  cursor = 98;
  mesh_next_free_vertex(&v, root, &cursor);
  EXPECT_EQ(cursor, 6) << "wraps to the start";
  m->vertices[99].colour_index = 0;
  cursor = 99;
  mesh_next_free_vertex(&v, root, &cursor);
  EXPECT_EQ(cursor, 0) << "after the last vertex the next starts at 0";
  for (int i = 0; i < m->vertex_count; i++) m->vertices[i].colour_index = 1;
  cursor = 40;
  mesh_next_free_vertex(&v, root, &cursor);
  EXPECT_EQ(cursor, 40);
  EXPECT_EQ(v.x + v.y + v.z, 0.0f);

  // Vertex k lies at z = k % 10 + k / 10: from 0 on, the first in the band (8.5, 9.5) is 9.
  int32_t band = 0;
  mesh_next_vertex_in_band(&v, root, &band, 8.5f, 9.5f);
  EXPECT_EQ(band, 10);
  EXPECT_FLOAT_EQ(v.z, 9.0f);
  band = 50;  // no vertex lies in the band
  mesh_next_vertex_in_band(&v, root, &band, 100.0f, 200.0f);
  EXPECT_EQ(band, 95) << "45 tries, then the origin";
  EXPECT_EQ(v.x + v.y + v.z, 0.0f);
}

}  // namespace
}  // namespace scene_test
