// Benchmark of the software renderer through the library's scene render: a sphere of 64
// slices by 64 stacks (8,064 triangles), radius 1, seen from 3 units away with a 60
// degree vertical field of view, one directional light, smooth shading, z-buffer, back
// faces culled, turned one degree a frame, into a 640x480 8-bit buffer with a 16-bit
// depth buffer. Two scenes: the sphere on the palette ramp, and the same sphere mapped
// with a 256x256 8-bit map through a 256x64 shade table (the game's light-level image:
// 64 levels), perspective-correct. Prints milliseconds per frame over 1,000 frames after
// 20 unmeasured ones for each, and the library allocations made during the measured
// frames (there should be none).
//
//   bench_render [--ramp] [--dump file.pgm]   (--ramp: the ramp scene alone; --dump: the last
//                                              frame of each scene as a grey image, for a look:
//                                              file.pgm and file.pgm with "-mapped" added)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "r3d/drivers/soft_driver.h"
#include "r3d/scene/r3d_scene.h"

namespace {

constexpr int WIDTH = 640, HEIGHT = 480;
constexpr int SLICES = 64, STACKS = 64;
constexpr int WARM_FRAMES = 20, FRAMES = 1000;
constexpr float PI = 3.14159265358979f;

// Counts the library's allocations on top of the default allocator.
long s_allocations = 0;
const AllocatorOps* s_default = nullptr;
void* count_allocate(size_t size, uint32_t class_id) {
  s_allocations++;
  return s_default->allocate(size, class_id);
}
void count_free(void* memory) { s_default->free(memory); }
uint32_t count_inquire(int32_t kind) { return s_default->inquire ? s_default->inquire(kind) : 0; }
uint32_t count_alignment(uint32_t class_id) { return s_default->alignment ? s_default->alignment(class_id) : 0; }
const AllocatorOps s_counting = {0, count_allocate, count_free, count_inquire, count_alignment};

// A UV sphere: two poles and STACKS - 1 rings of SLICES vertices, counter-clockwise
// faces seen from outside, one smoothing group.
// mapped: each ring gets one more vertex where u wraps from 1 back to 0, and map
// coordinates u around, v down.
Model* sphere(bool mapped) {
  const int rings = STACKS - 1;
  const int columns = mapped ? SLICES + 1 : SLICES;
  const int vertex_count = 2 + rings * columns;
  const int face_count = 2 * SLICES + 2 * SLICES * (rings - 1);
  Model* m = r3d_model_allocate(mapped ? "mapped sphere" : "sphere", uint32_t(vertex_count), uint32_t(face_count));
  if (!m) return nullptr;
  auto set = [&](int i, float x, float y, float z) {
    m->vertices[i].position[0] = x, m->vertices[i].position[1] = y, m->vertices[i].position[2] = z;
  };
  set(0, 0.0f, 1.0f, 0.0f);
  set(1, 0.0f, -1.0f, 0.0f);
  m->vertices[0].u = m->vertices[1].u = 0.5f;
  m->vertices[0].v = 0.0f, m->vertices[1].v = 1.0f;
  for (int r = 0; r < rings; r++) {
    const float phi = PI * float(r + 1) / float(STACKS);
    for (int s = 0; s < columns; s++) {
      const float theta = 2.0f * PI * float(s) / float(SLICES);
      const int i = 2 + r * columns + s;
      set(i, std::sin(phi) * std::cos(theta), std::cos(phi), -std::sin(phi) * std::sin(theta));
      m->vertices[i].u = float(s) / float(SLICES);
      m->vertices[i].v = float(r + 1) / float(STACKS);
    }
  }
  auto ring = [columns](int r, int s) { return uint16_t(2 + r * columns + (columns > SLICES ? s : s % SLICES)); };
  int f = 0;
  auto face = [&](uint16_t a, uint16_t b, uint16_t c) {
    m->faces[f] = Face{a, b, c, 0, nullptr, 0, 0, 0, 0, 0, {0, 0, 0}, 0};
    f++;
  };
  for (int s = 0; s < SLICES; s++) {
    face(0, ring(0, s), ring(0, s + 1));
    face(1, ring(rings - 1, s + 1), ring(rings - 1, s));
  }
  for (int r = 0; r + 1 < rings; r++)
    for (int s = 0; s < SLICES; s++) {
      face(ring(r, s), ring(r + 1, s), ring(r + 1, s + 1));
      face(ring(r, s), ring(r + 1, s + 1), ring(r, s + 1));
    }
  return m;
}

// Runs the scene for the warm and measured frames; prints the figures under the label.
void measure(const char* label, int triangles, SceneNode* world, SceneNode* camera, SceneNode* object,
             PixelBuffer* colour, PixelBuffer* depth) {
  std::vector<double> ms;
  ms.reserve(FRAMES);
  long allocations = 0;
  for (int frame = 0; frame < WARM_FRAMES + FRAMES; frame++) {
    if (frame == WARM_FRAMES) allocations = s_allocations;
    const auto start = std::chrono::steady_clock::now();
    r3d_pix_fill(colour, 0);
    r3d_pix_fill(depth, 0xFFFF);
    r3d_m34_rotate_y(&object->transform.data.matrix, uint16_t(frame * 65536 / 360));
    r3d_dbuf_scene_render(world, camera, colour, depth);
    const auto end = std::chrono::steady_clock::now();
    if (frame >= WARM_FRAMES) ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  }
  allocations = s_allocations - allocations;
  long drawn = 0;
  for (int y = 0; y < HEIGHT; y++)
    for (int x = 0; x < WIDTH; x++) drawn += colour->pixels[intptr_t(y) * colour->row_bytes + x] != 0;
  double total = 0.0;
  for (double v : ms) total += v;
  std::vector<double> sorted = ms;
  std::sort(sorted.begin(), sorted.end());
  std::printf("bench_render %s: %d triangles, %dx%d, %d frames\n", label, triangles, WIDTH, HEIGHT, FRAMES);
  std::printf("  mean %.3f ms/frame, median %.3f, fastest %.3f (clears included)\n", total / FRAMES, sorted[FRAMES / 2],
              sorted[0]);
  std::printf("  %ld pixels drawn in the last frame, %ld library allocations in the measured frames\n", drawn,
              allocations);
}

void write_pgm(const char* name, const PixelBuffer* b, bool ramp) {
  FILE* out = std::fopen(name, "wb");
  if (!out) {
    std::fprintf(stderr, "bench_render: cannot write %s\n", name);
    return;
  }
  std::fprintf(out, "P5\n%d %d\n255\n", int(b->width), int(b->height));
  std::vector<uint8_t> row(b->width);
  for (int y = 0; y < b->height; y++) {
    const uint8_t* p = b->pixels + intptr_t(y) * b->row_bytes;
    // Ramp indices 10..41 spread over the grey scale; the mapped scene's shade rows are
    // grey levels already.
    for (int x = 0; x < b->width; x++) row[size_t(x)] = ramp ? uint8_t(std::min(255, p[x] * 6)) : p[x];
    std::fwrite(row.data(), 1, row.size(), out);
  }
  std::fclose(out);
}

}  // namespace

int main(int argc, char** argv) {
  const char* dump = nullptr;
  bool ramp_only = false;
  for (int i = 1; i < argc; i++) {
    if (std::strcmp(argv[i], "--ramp") == 0) {
      ramp_only = true;
    } else if (std::strcmp(argv[i], "--dump") == 0 && i + 1 < argc) {
      dump = argv[++i];
    } else {
      std::fprintf(stderr, "usage: bench_render [--ramp] [--dump file.pgm]\n");
      return 2;
    }
  }
  s_default = r3d_alloc_ops_default();
  r3d_alloc_ops_set(&s_counting);
  if (r3d_lib_begin() != R3D_OK) return 1;
  soft_driver_register();
  r3d_dbuf_begin(R3D_PIXEL_INDEX8, R3D_PIXEL_DEPTH16);

  PixelBuffer* colour = r3d_pix_allocate(R3D_PIXEL_INDEX8, WIDTH, HEIGHT, nullptr, 0);
  PixelBuffer* depth = r3d_pix_allocate(R3D_PIXEL_DEPTH16, WIDTH, HEIGHT, nullptr, 0);
  Material* material = r3d_mtl_allocate("smooth");
  Model* model = sphere(false);
  const int triangles = model ? int(model->face_count) : 0;  // the source faces go after preparation
  if (!colour || !depth || !material || !model) return 1;
  material->flags = 0x1 | 0x4;  // lit, smooth
  r3d_mtl_add(material);
  for (uint32_t i = 0; i < model->face_count; i++) model->faces[i].material = material;
  r3d_model_add(model);

  // The mapped sphere: a 256x256 map of 16-texel checks in two index bands, through a
  // shade table of 64 levels whose row r scales an index's brightness by (r + 1) / 64.
  PixelBuffer* map = r3d_pix_allocate(R3D_PIXEL_INDEX8, 256, 256, nullptr, 0);
  PixelBuffer* shade = r3d_pix_allocate(R3D_PIXEL_INDEX8, 256, 64, nullptr, 0);
  Material* mapped_material = r3d_mtl_allocate("mapped");
  Model* mapped = sphere(true);
  if (!map || !shade || !mapped_material || !mapped) return 1;
  const int mapped_triangles = int(mapped->face_count);
  for (int y = 0; y < 256; y++)
    for (int x = 0; x < 256; x++)
      map->pixels[y * map->row_bytes + x] = uint8_t((((x >> 4) ^ (y >> 4)) & 1) ? 128 + (x & 127) : 255 - (y & 63));
  for (int r = 0; r < 64; r++)
    for (int c = 0; c < 256; c++) shade->pixels[r * shade->row_bytes + c] = uint8_t(c * (r + 1) / 64);
  map->identifier = r3d_res_strdup(map, "bench map");
  shade->identifier = r3d_res_strdup(shade, "bench light");
  r3d_map_add(map);
  r3d_table_add(shade);
  mapped_material->flags = 0x1 | 0x4;  // lit, smooth
  mapped_material->colour_map = map;
  mapped_material->index_shade = shade;
  r3d_mtl_add(mapped_material);
  for (uint32_t i = 0; i < mapped->face_count; i++) mapped->faces[i].material = mapped_material;
  r3d_model_add(mapped);

  SceneNode* world = r3d_node_allocate(R3D_NODE_GROUP, nullptr);
  world->transform.kind = R3D_XFORM_IDENTITY;
  SceneNode* camera = r3d_node_allocate(R3D_NODE_CAMERA, nullptr);
  auto* cam = static_cast<Camera*>(camera->type_data);
  cam->type = R3D_CAMERA_PERSPECTIVE;
  cam->fov = uint16_t(65536 / 6);
  cam->hither = 0.1f, cam->yon = 100.0f, cam->aspect = float(WIDTH) / float(HEIGHT);
  camera->transform.kind = R3D_XFORM_LP_MATRIX;
  r3d_m34_translate(&camera->transform.data.matrix, 0.0f, 0.0f, 3.0f);
  r3d_node_add(world, camera);
  // The light's z axis points from the sphere towards it: up, left and in front.
  SceneNode* light = r3d_node_allocate(R3D_NODE_LIGHT, nullptr);
  auto* l = static_cast<Light*>(light->type_data);
  l->flags = R3D_LIGHT_DIRECTIONAL;
  l->colour = 0xFFFFFF;
  l->attenuation_constant = 1.0f;
  light->transform.kind = R3D_XFORM_LP_MATRIX;
  r3d_m34_rotate_x(&light->transform.data.matrix, uint16_t(65536 - 65536 / 8));
  r3d_m34_post_rotate_y(&light->transform.data.matrix, uint16_t(65536 - 65536 / 8));
  r3d_node_add(world, light);
  r3d_light_enable(light);
  SceneNode* object = r3d_node_allocate(R3D_NODE_MODEL, nullptr);
  object->model = model;
  object->transform.kind = R3D_XFORM_LP_MATRIX;
  r3d_m34_identity(&object->transform.data.matrix);
  r3d_node_add(world, object);

  measure("ramp", triangles, world, camera, object, colour, depth);
  if (dump) write_pgm(dump, colour, true);
  object->model = mapped;
  if (!ramp_only) measure("mapped", mapped_triangles, world, camera, object, colour, depth);
  if (dump && !ramp_only) {
    char name[512];
    std::snprintf(name, sizeof name, "%s-mapped", dump);
    write_pgm(name, colour, false);
  }
  r3d_dbuf_end();
  r3d_lib_end();
  return 0;
}
