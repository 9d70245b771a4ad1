// Mesh fracture benchmark: a closed mesh of about 250, 750 and 1,500 faces (a latitude and
// longitude sphere) broken by the random fracture into 9 pieces of one debris holder, and
// split in two capped halves, each timed from a fresh world; the median and the worst of
// 200 breaks are printed. Headless: the 3D library runs without a scene, so no render
// node is made.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "gfx/random.h"
#include "r3d/scene/r3d_model.h"
#include "r3d/scene/r3d_module.h"
#include "scene/fracture.h"
#include "world/handler.h"
#include "world/msg.h"
#include "world/obj.h"
#include "world/part.h"

namespace {

constexpr int RUNS = 200;

// A sphere of radius r with rings x segments quads, two triangles each (poles included).
Model* sphere(int rings, int segments, float r) {
  const int vertices = (rings + 1) * segments, faces = 2 * rings * segments;
  Model* m = r3d_model_allocate("bench_sphere", (uint32_t)vertices, (uint32_t)faces);
  if (!m) return nullptr;
  for (int i = 0; i <= rings; i++)
    for (int j = 0; j < segments; j++) {
      const float th = 3.14159265f * (float)i / (float)rings, ph = 6.2831853f * (float)j / (float)segments;
      Vertex& v = m->vertices[i * segments + j];
      v.position[0] = r * std::sin(th) * std::cos(ph);
      v.position[1] = r * std::cos(th);
      v.position[2] = r * std::sin(th) * std::sin(ph);
    }
  int f = 0;
  for (int i = 0; i < rings; i++)
    for (int j = 0; j < segments; j++) {
      const uint16_t a = (uint16_t)(i * segments + j), b = (uint16_t)(i * segments + (j + 1) % segments);
      const uint16_t c = (uint16_t)(a + segments), d = (uint16_t)(b + segments);
      m->faces[f].a = a, m->faces[f].b = c, m->faces[f].c = b, f++;
      m->faces[f].a = b, m->faces[f].b = c, m->faces[f].c = d, f++;
    }
  m->flags |= R3D_MODEL_HOST_A | R3D_MODEL_HOST_B;
  return r3d_model_add(m);
}

WorldObject* target(Model* m) {
  WorldObject* o = obj_create();
  if (!o || !obj_attach_body(o, nullptr)) return nullptr;
  PartNode* root = part_new_root(o);
  if (!root) return nullptr;
  root->model = m;
  root->radius = 1000.0f;
  o->body->radius = 1000.0f;
  o->body->mass = 1000.0f;
  o->body->matrix.m[14] = 5000.0f;
  obj_link(o, 0);
  obj_enable_messages(o, obj_message_handler);
  return o;
}

struct Figures {
  double median_us, worst_us;
};

template <typename Fn>
Figures measure(Model* m, Fn brk) {
  std::vector<double> t;
  for (int i = 0; i < RUNS; i++) {
    world_reset();
    fracture_models_free();
    WorldObject* o = target(m);
    if (!o) break;
    const auto a = std::chrono::steady_clock::now();
    brk(o);
    const auto b = std::chrono::steady_clock::now();
    t.push_back(std::chrono::duration<double, std::micro>(b - a).count());
  }
  std::sort(t.begin(), t.end());
  return {t.empty() ? 0.0 : t[t.size() / 2], t.empty() ? 0.0 : t.back()};
}

}  // namespace

int main() {
  if (!msg_init() || r3d_lib_begin() != 0) {
    std::fprintf(stderr, "bench_fracture: the message queue or the 3D library did not start\n");
    return 1;
  }
  sw_srand(1);
  const int sizes[][2] = {{11, 12}, {25, 15}, {30, 25}};
  std::printf("%8s %8s %22s %22s\n", "faces", "vertices", "random 9 (med/worst us)", "split (med/worst us)");
  for (const auto& s : sizes) {
    Model* m = sphere(s[0], s[1], 1000.0f);
    if (!m) return 1;
    const Figures r = measure(m, [](WorldObject* o) { fracture_random(o, o->controller->root, 9, 0, 0, 0, 3.0f); });
    const Figures h =
        measure(m, [](WorldObject* o) { fracture_at_point(o, o->controller->root, 5, 300, 0, 200, 3.0f, 255, 0); });
    std::printf("%8u %8u %10.1f / %-10.1f %10.1f / %-10.1f\n", (unsigned)m->face_count, (unsigned)m->vertex_count,
                r.median_us, r.worst_us, h.median_us, h.worst_us);
  }
  world_reset();
  fracture_models_free();
  return 0;
}
