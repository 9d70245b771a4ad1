// Models and their preparation.
#include "r3d/scene/r3d_model.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "r3d/scene/r3d_module.h"

#define R3D_SOURCE "r3d_model"

namespace {

constexpr float R3D_TWO_PI = 6.28318530717958647692f;
constexpr uint32_t R3D_GEOMETRY_ALIGN = 32;

// A face corner of a rebuild: the normal sum, the model vertex number (later the merged
// vertex number) and the face number.
struct FaceCorner {
  float sum[3];
  uint16_t vertex;
  uint16_t face;
  uint16_t merged;
};

// An item of the edge hash of edge numbering.
struct EdgeHashItem {
  EdgeHashItem* next;
  uint16_t first;
  uint16_t second;
  uint16_t number;
  uint8_t paired;
};

// The model whose corners and faces the comparators look at (qsort takes no context).
const Model* s_sort_model = nullptr;

size_t raise32(size_t n) { return (n + R3D_GEOMETRY_ALIGN - 1) & ~size_t(R3D_GEOMETRY_ALIGN - 1); }

const char* model_name(const Model* model) { return model->name ? model->name : "(unnamed model)"; }

int compare_float(float a, float b) { return a < b ? -1 : (a > b ? 1 : 0); }
int compare_ptr(const void* a, const void* b) {
  const uintptr_t x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
  return x < y ? -1 : (x > y ? 1 : 0);
}

const Material* corner_material(const FaceCorner* c) { return s_sort_model->faces[c->face].material; }

// The materials of the model being prepared in the order their first faces come: groups
// go by this order, never by where the materials happen to lie in memory (which would
// make the drawing order, and so the pixels where two groups meet, differ between runs).
std::vector<const Material*> s_material_order;
void note_material_order(const Model* model, uint32_t face_count) {
  s_material_order.clear();
  for (uint32_t i = 0; i < face_count; i++) {
    const Material* m = model->faces[i].material;
    if (std::find(s_material_order.begin(), s_material_order.end(), m) == s_material_order.end())
      s_material_order.push_back(m);
  }
}
int compare_material(const Material* a, const Material* b) {
  if (a == b) return 0;
  const auto ia = std::find(s_material_order.begin(), s_material_order.end(), a);
  const auto ib = std::find(s_material_order.begin(), s_material_order.end(), b);
  if (ia != ib) return ia < ib ? -1 : 1;
  return compare_ptr(a, b);
}

int compare_faces(const void* a, const void* b) {
  return compare_material((*static_cast<Face* const*>(a))->material, (*static_cast<Face* const*>(b))->material);
}

int compare_position(const FaceCorner* p, const FaceCorner* q) {
  if (p->vertex == q->vertex) return 0;
  const float* x = s_sort_model->vertices[p->vertex].position;
  const float* y = s_sort_model->vertices[q->vertex].position;
  for (int i = 0; i < 3; i++)
    if (int r = compare_float(x[i], y[i])) return r;
  return 0;
}

int compare_corner_position(const void* a, const void* b) {
  return compare_position(*static_cast<FaceCorner* const*>(a), *static_cast<FaceCorner* const*>(b));
}

int compare_sum(const FaceCorner* p, const FaceCorner* q) {
  for (int i = 0; i < 3; i++)
    if (int r = compare_float(p->sum[i], q->sum[i])) return r;
  return 0;
}

// The merge order: material, then vertex number or position and map coordinates, then
// the normal sum.
int compare_merge(const FaceCorner* p, const FaceCorner* q) {
  if (int r = compare_material(corner_material(p), corner_material(q))) return r;
  if (s_sort_model->flags & R3D_MODEL_BY_NUMBER) {
    if (p->vertex != q->vertex) return p->vertex < q->vertex ? -1 : 1;
    return compare_sum(p, q);
  }
  if (int r = compare_position(p, q)) return r;
  const Vertex& x = s_sort_model->vertices[p->vertex];
  const Vertex& y = s_sort_model->vertices[q->vertex];
  if (int r = compare_float(x.u, y.u)) return r;
  if (int r = compare_float(x.v, y.v)) return r;
  return compare_sum(p, q);
}

int compare_corner_merge(const void* a, const void* b) {
  return compare_merge(*static_cast<FaceCorner* const*>(a), *static_cast<FaceCorner* const*>(b));
}

// Writes the unit vector of the sum, or (1, 0, 0) when it is too short.
void unit_or_x(float out[3], const float sum[3]) {
  const float length = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
  if (length > R3D_NORMAL_LIMIT) {
    for (int i = 0; i < 3; i++) out[i] = sum[i] / length;
  } else {
    out[0] = 1.0f, out[1] = 0.0f, out[2] = 0.0f;
  }
}

uint32_t vertex_colour(const Vertex& v) { return r3d_colour_pack(v.colour_index, v.red, v.green, v.blue); }
uint32_t face_colour(const Face& f) { return r3d_colour_pack(f.colour_index, f.red, f.green, f.blue); }
DriverObject* material_state(const Material* material) { return material ? material->prepared : nullptr; }

// ---- smoothing: the normal sums of the corners at one position ----

// A corner adds the normal of every corner at its position whose face shares a smoothing
// bit with its own (with a crease, only those that meet it at less than the crease
// angle), its own always. A run of a few corners compares every pair, as written; larger
// runs gather their corners into classes first, so that preparation time does not grow
// with the square of the corners at one position.
constexpr uint32_t SMOOTH_PAIRWISE_MAX = 64;  // corners of a run compared pair by pair
constexpr uint32_t SMOOTH_TABLE_MIN = 256;    // classes from which one table of all words sums them
constexpr uint32_t SMOOTH_WORDS = 65536;

struct SmoothRule {
  const Model* model;
  bool crease;
  float crease_value;  // cosine of the crease angle
};

bool smooth_pair(const SmoothRule& r, const Face& pf, const Face& qf) {
  if (!(pf.smoothing & qf.smoothing)) return false;
  return !r.crease ||
         pf.normal[0] * qf.normal[0] + pf.normal[1] * qf.normal[1] + pf.normal[2] * qf.normal[2] > r.crease_value;
}

void smooth_pairwise(const SmoothRule& r, FaceCorner* const* run, uint32_t n) {
  for (uint32_t i = 0; i < n; i++) {
    FaceCorner* p = run[i];
    const Face& pf = r.model->faces[p->face];
    for (uint32_t j = 0; j < n; j++) {
      const FaceCorner* q = run[j];
      const Face& qf = r.model->faces[q->face];
      if (q == p || smooth_pair(r, pf, qf))
        for (int k = 0; k < 3; k++) p->sum[k] += qf.normal[k];
    }
  }
}

// Corners whose faces have the same smoothing word and the same normal add the same
// normals: one class. Its key orders the corners of a run by class.
int compare_smooth_class(const void* a, const void* b) {
  const Face& x = s_sort_model->faces[(*static_cast<FaceCorner* const*>(a))->face];
  const Face& y = s_sort_model->faces[(*static_cast<FaceCorner* const*>(b))->face];
  if (x.smoothing != y.smoothing) return x.smoothing < y.smoothing ? -1 : 1;
  return std::memcmp(x.normal, y.normal, sizeof x.normal);
}

struct SmoothClass {
  uint32_t first;  // position of its first corner in the sorted run
  uint32_t count;
  double weight[3];  // the normals of its corners added
  double sum[3];
};

// The sums of a large run by classes: each pair of classes once, or without a crease one
// table over every smoothing word (a class adds to every word that shares a bit with its
// own). False when there is no memory for the work (the caller compares pairs instead).
bool smooth_by_class(const SmoothRule& r, FaceCorner* const* run, uint32_t n) {
  const size_t class_bytes = (sizeof(SmoothClass) * n + alignof(FaceCorner*) - 1) & ~(alignof(FaceCorner*) - 1);
  auto* base = static_cast<uint8_t*>(r3d_mem_allocate(class_bytes + sizeof(FaceCorner*) * n, R3D_CLASS_SCRATCH));
  if (!base) return false;
  auto* classes = reinterpret_cast<SmoothClass*>(base);
  auto** sorted = reinterpret_cast<FaceCorner**>(base + class_bytes);
  std::memcpy(sorted, run, sizeof(FaceCorner*) * n);
  r3d_sort_array(sorted, n, sizeof(FaceCorner*), compare_smooth_class);
  uint32_t nc = 0;
  for (uint32_t i = 0; i < n; i++) {
    if (i == 0 || compare_smooth_class(&sorted[i - 1], &sorted[i]) != 0) classes[nc++] = SmoothClass{i, 0, {}, {}};
    SmoothClass& c = classes[nc - 1];
    const Face& f = r.model->faces[sorted[i]->face];
    c.count++;
    for (int k = 0; k < 3; k++) c.weight[k] += f.normal[k];
  }
  const auto face_of = [&](const SmoothClass& c) -> const Face& { return r.model->faces[sorted[c.first]->face]; };
  double* table = nullptr;
  if (!r.crease && nc >= SMOOTH_TABLE_MIN)
    table = static_cast<double*>(r3d_mem_allocate(sizeof(double) * 3 * SMOOTH_WORDS, R3D_CLASS_SCRATCH));
  if (table) {
    // table[w] = the weights of the classes whose word lies within w (sums over subsets),
    // so a word's sum is everything less what lies within its complement.
    double total[3] = {};
    for (uint32_t i = 0; i < nc; i++) {
      const uint32_t w = face_of(classes[i]).smoothing;
      for (int k = 0; k < 3; k++) table[w * 3 + k] += classes[i].weight[k], total[k] += classes[i].weight[k];
    }
    for (uint32_t bit = 1; bit < SMOOTH_WORDS; bit <<= 1)
      for (uint32_t w = 0; w < SMOOTH_WORDS; w++)
        if (w & bit)
          for (int k = 0; k < 3; k++) table[w * 3 + k] += table[(w ^ bit) * 3 + k];
    for (uint32_t i = 0; i < nc; i++) {
      const uint32_t rest = ~uint32_t(face_of(classes[i]).smoothing) & (SMOOTH_WORDS - 1);
      for (int k = 0; k < 3; k++) classes[i].sum[k] = total[k] - table[rest * 3 + k];
    }
    r3d_mem_free(table);
  } else {
    for (uint32_t i = 0; i < nc; i++) {
      SmoothClass& c = classes[i];
      const Face& cf = face_of(c);
      // Its own corners: each its own normal, and the others' when they pass the rule.
      const double own = smooth_pair(r, cf, cf) ? double(c.count) : 1.0;
      for (int k = 0; k < 3; k++) c.sum[k] += own * cf.normal[k];
      for (uint32_t j = 0; j < nc; j++)
        if (j != i && smooth_pair(r, cf, face_of(classes[j])))
          for (int k = 0; k < 3; k++) c.sum[k] += classes[j].weight[k];
    }
  }
  for (uint32_t i = 0; i < nc; i++)
    for (uint32_t m = 0; m < classes[i].count; m++) {
      FaceCorner* p = sorted[classes[i].first + m];
      for (int k = 0; k < 3; k++) p->sum[k] = float(classes[i].sum[k]);
    }
  r3d_mem_free(base);
  return true;
}

void compute_bounds(Model* model) {
  float largest = 0.0f;
  for (uint32_t i = 0; i < model->vertex_count; i++) {
    const float* p = model->vertices[i].position;
    const float s = p[0] * p[0] + p[1] * p[1] + p[2] * p[2];
    if (s > largest) largest = s;
    for (int k = 0; k < 3; k++) {
      if (i == 0 || p[k] < model->bounds_min[k]) model->bounds_min[k] = p[k];
      if (i == 0 || p[k] > model->bounds_max[k]) model->bounds_max[k] = p[k];
    }
  }
  model->radius = std::sqrt(largest);
}

// Numbers the edges of one group from the source faces' edge flags. The scratch block
// holds one hash head per group vertex and three items per face.
// Edge numbering pairs each edge with the first unpaired edge of the opposite direction
// that came before it. Edges are hashed by their two vertices and leave their chain once
// paired, so that many edges at one vertex (or many copies of one edge) cost no more than
// a few.
void number_group_edges(const Model* model, GeometryGroup* group, const uint8_t* edge_flags) {
  const uint32_t edges = uint32_t(group->face_count) * 3;
  uint32_t bits = 1;
  while ((1u << bits) < 2 * edges) bits++;
  const size_t buckets = size_t(1) << bits;
  const size_t bytes = buckets * 2 * sizeof(EdgeHashItem*) + size_t(edges) * sizeof(EdgeHashItem);
  auto* base = static_cast<uint8_t*>(r3d_scratch_allocate(bytes));
  if (!base) {
    r3d_err_fatal("no memory to number the edges of %s", model_name(model));
    return;
  }
  std::memset(base, 0, bytes);
  auto** head = reinterpret_cast<EdgeHashItem**>(base);
  auto** tail = head + buckets;
  auto* items = reinterpret_cast<EdgeHashItem*>(base + buckets * 2 * sizeof(EdgeHashItem*));
  const auto bucket_of = [bits](uint16_t from, uint16_t to) {
    return size_t(((uint32_t(from) << 16 | to) * 0x9E3779B1u) >> (32 - bits));
  };
  uint32_t used = 0;
  uint32_t count = 0;
  for (uint32_t f = 0; f < group->face_count; f++) {
    GroupFace& face = group->faces[f];
    const uint8_t flags = edge_flags ? edge_flags[f] : 0;
    for (int e = 0; e < 3; e++) {
      if (flags & (1u << e)) {
        face.edges[e] = 0;
        continue;
      }
      const uint16_t first = face.v[e], second = face.v[(e + 1) % 3];
      R3D_ASSERT(first < group->vertex_count && second < group->vertex_count);
      // The first unpaired edge from second to first, taken out of its chain.
      const size_t back = bucket_of(second, first);
      EdgeHashItem* found = nullptr;
      for (EdgeHashItem *p = head[back], *before = nullptr; p; before = p, p = p->next)
        if (p->first == second && p->second == first) {
          found = p;
          (before ? before->next : head[back]) = p->next;
          if (tail[back] == p) tail[back] = before;
          break;
        }
      uint16_t number;
      if (found) {
        found->paired = 1;
        number = found->number;
      } else {
        R3D_ASSERT(used < edges);
        EdgeHashItem* item = &items[used++];
        item->first = first;
        item->second = second;
        item->number = static_cast<uint16_t>(count++);
        item->paired = 0;
        item->next = nullptr;
        const size_t b = bucket_of(first, second);
        (tail[b] ? tail[b]->next : head[b]) = item;
        tail[b] = item;
        number = item->number;
      }
      face.edges[e] = static_cast<uint16_t>(number + 1);
    }
  }
  group->edge_count = static_cast<uint16_t>(count + 1);
  r3d_scratch_release();
}

void number_all_edges(Model* model) {
  ModelGeometry* g = model->geometry;
  if (!g || !model->faces) return;
  for (uint32_t i = 0; i < g->group_count; i++) {
    GeometryGroup* group = &g->groups[i];
    // The source faces' edge flags, gathered ahead of the scratch block's use.
    for (uint32_t f = 0; f < group->face_count; f++) R3D_ASSERT(group->face_numbers[f] < model->face_count);
    uint8_t flags_small[64];
    uint8_t* flags = flags_small;
    void* big = nullptr;
    if (group->face_count > sizeof flags_small) {
      big = r3d_mem_allocate(group->face_count, R3D_CLASS_SCRATCH);
      if (!big) {
        r3d_err_fatal("no memory to number the edges of %s", model_name(model));
        return;
      }
      flags = static_cast<uint8_t*>(big);
    }
    for (uint32_t f = 0; f < group->face_count; f++) flags[f] = model->faces[group->face_numbers[f]].edge_flags;
    number_group_edges(model, group, flags);
    r3d_mem_free(big);
  }
}

// The face planes from the vertices; false (after the fatal report) when a corner names
// no vertex.
bool face_planes(Model* model) {
  for (uint32_t i = 0; i < model->face_count; i++) {
    Face& f = model->faces[i];
    const uint16_t corners[3] = {f.a, f.b, f.c};
    for (int k = 0; k < 3; k++)
      if (corners[k] >= model->vertex_count) {
        r3d_err_fatal("%s: face %u corner %d uses vertex %u of %u", model_name(model), i, k, corners[k],
                      model->vertex_count);
        return false;
      }
    float plane[4];
    r3d_plane_from_points(plane, model->vertices[f.a].position, model->vertices[f.b].position,
                          model->vertices[f.c].position);
    for (int k = 0; k < 3; k++) f.normal[k] = r3d_clamp_unit(plane[k]);
    f.d = plane[3];
  }
  return true;
}

void full_rebuild(Model* model) {
  if (!model->vertices || !model->faces) return;
  model->flags &= uint16_t(~R3D_MODEL_NO_MATERIAL);
  if (!face_planes(model)) return;
  for (uint32_t i = 0; i < model->face_count; i++)
    if (!model->faces[i].material) model->flags |= R3D_MODEL_NO_MATERIAL;
  r3d_model_build_groups(model);
  number_all_edges(model);
}

void partial_update(Model* model, uint32_t mask) {
  ModelGeometry* g = model->geometry;
  if (model->vertices && (mask & (R3D_UPD_POSITIONS | R3D_UPD_COLOURS | R3D_UPD_MAP_COORDS | R3D_UPD_NORMALS))) {
    const bool normals = (mask & R3D_UPD_NORMALS) && (model->flags & R3D_MODEL_GIVEN_NORMALS);
    for (uint32_t gi = 0; gi < g->group_count; gi++) {
      GeometryGroup& group = g->groups[gi];
      for (uint32_t i = 0; i < group.vertex_count; i++) {
        const uint16_t n = group.vertex_numbers[i];
        R3D_ASSERT(n < model->vertex_count);
        if (n >= model->vertex_count) continue;
        const Vertex& src = model->vertices[n];
        GroupVertex& dst = group.vertices[i];
        if (mask & R3D_UPD_POSITIONS)
          for (int k = 0; k < 3; k++) dst.position[k] = src.position[k] - model->pivot[k];
        if (mask & R3D_UPD_COLOURS) group.vertex_colours[i] = vertex_colour(src);
        if (mask & R3D_UPD_MAP_COORDS) dst.u = src.u, dst.v = src.v;
        if (normals)
          for (int k = 0; k < 3; k++) dst.normal[k] = src.normal[k];
      }
    }
  }
  if (model->faces && (mask & R3D_UPD_FACE_COLOURS)) {
    for (uint32_t gi = 0; gi < g->group_count; gi++) {
      GeometryGroup& group = g->groups[gi];
      for (uint32_t i = 0; i < group.face_count; i++) {
        const uint16_t n = group.face_numbers[i];
        R3D_ASSERT(n < model->face_count);
        if (n < model->face_count) group.face_colours[i] = face_colour(model->faces[n]);
      }
    }
  }
  if (!(mask & R3D_UPD_POSITIONS)) return;
  for (uint32_t gi = 0; gi < g->group_count; gi++) {
    GeometryGroup& group = g->groups[gi];
    for (uint32_t i = 0; i < group.face_count; i++) {
      GroupFace& f = group.faces[i];
      R3D_ASSERT(f.v[0] < group.vertex_count && f.v[1] < group.vertex_count && f.v[2] < group.vertex_count);
      float plane[4];
      r3d_plane_from_points(plane, group.vertices[f.v[0]].position, group.vertices[f.v[1]].position,
                            group.vertices[f.v[2]].position);
      for (int k = 0; k < 3; k++) f.normal[k] = plane[k];
      f.d = plane[3];
    }
    if (model->flags & R3D_MODEL_GIVEN_NORMALS || group.vertex_count == 0) continue;
    auto* sums = static_cast<float*>(r3d_scratch_allocate(size_t(group.vertex_count) * 3 * sizeof(float)));
    if (!sums) {
      r3d_err_fatal("no memory to update %s", model_name(model));
      return;
    }
    std::memset(sums, 0, size_t(group.vertex_count) * 3 * sizeof(float));
    for (uint32_t i = 0; i < group.face_count; i++) {
      const GroupFace& f = group.faces[i];
      for (int c = 0; c < 3; c++)
        for (int k = 0; k < 3; k++) sums[f.v[c] * 3 + k] += f.normal[k];
    }
    for (uint32_t i = 0; i < group.vertex_count; i++) unit_or_x(group.vertices[i].normal, &sums[i * 3]);
    r3d_scratch_release();
  }
}

void release_source(Model* model) {
  r3d_res_free(model->vertices);
  r3d_res_free(model->faces);
  model->vertices = nullptr;
  model->faces = nullptr;
  model->vertex_count = 0;
  model->face_count = 0;
}

void release_stored_buffer(Model* model) {
  if (model->stored_buffer) r3d_obj_free(model->stored_buffer);
  model->stored_buffer = nullptr;
}

void make_stored_buffer(Model* model) {
  if (!g_r3d_renderer || !g_r3d_geometry_service || !model->geometry) return;
  if ((model->flags & R3D_MODEL_KEEP_SOURCE) || !(model->flags & R3D_MODEL_STORED_BUFFER)) return;
  release_stored_buffer(model);
  const TagValue list[] = {{R3D_TAG_PREPARE_STORE, 1}, {0, 0}};
  const auto* service = reinterpret_cast<const GeometryServiceMethods*>(g_r3d_geometry_service->methods);
  DriverObject* buffer = nullptr;
  const int32_t r =
      service->buffer_new(g_r3d_geometry_service, g_r3d_renderer, &buffer, model->geometry, R3D_TAG_FACES, list);
  if (r != R3D_OK || !buffer) return;
  model->stored_buffer = buffer;
  intptr_t keep = 0;
  if (buffer->methods->query && buffer->methods->query(buffer, &keep, R3D_TAG_KEEP_SOURCE) == R3D_OK && keep == 0) {
    r3d_res_free(model->geometry);
    model->geometry = nullptr;
  }
}

}  // namespace

float r3d_clamp_unit(float value) {
  if (value <= -1.0f) return -0.99999988f;
  if (value >= 1.0f) return 1.0f;
  return value;
}

Model* r3d_model_allocate(const char* name, uint32_t vertex_count, uint32_t face_count) {
  R3D_ASSERT(vertex_count <= 0xFFFF && face_count <= 0xFFFF);
  auto* model = static_cast<Model*>(r3d_res_allocate(g_r3d_anchor3d, sizeof(Model), R3D_CLASS_MODEL));
  if (!model) return nullptr;
  model->vertex_count = static_cast<uint16_t>(vertex_count);
  model->face_count = static_cast<uint16_t>(face_count);
  if (name) model->name = r3d_res_strdup(model, name);
  if (vertex_count)
    model->vertices = static_cast<Vertex*>(r3d_res_allocate(model, sizeof(Vertex) * vertex_count, R3D_CLASS_VERTICES));
  if (face_count)
    model->faces = static_cast<Face*>(r3d_res_allocate(model, sizeof(Face) * face_count, R3D_CLASS_FACES));
  if ((name && !model->name) || (vertex_count && !model->vertices) || (face_count && !model->faces)) {
    r3d_res_free(model);
    return nullptr;
  }
  return model;
}

void r3d_model_free(Model* model) { r3d_res_free(model); }

void r3d_model_drawn_box(const Model* model, float min[3], float max[3]) {
  for (int i = 0; i < 3; i++)
    min[i] = model->bounds_min[i] - model->pivot[i], max[i] = model->bounds_max[i] - model->pivot[i];
}

void r3d_model_unprepare(Model* model) {
  R3D_ASSERT(model != nullptr);
  if (!model) return;
  r3d_res_free(model->geometry);
  model->geometry = nullptr;
  release_stored_buffer(model);
}

void r3d_model_update(Model* model, uint32_t mask) {
  R3D_ASSERT(model != nullptr);
  if (!model || (model->flags & R3D_MODEL_FROZEN)) return;
  if (!model->vertices || !model->faces) {
    r3d_err_fatal("model %s has no vertex or face array to prepare", model_name(model));
    return;
  }
  if (mask & R3D_UPD_REBUILD) mask |= R3D_UPD_POSITIONS;
  if (model->flags & (R3D_MODEL_HOST_A | R3D_MODEL_HOST_B)) model->flags |= R3D_MODEL_KEEP_SOURCE;
  if (!(model->flags & R3D_MODEL_FIXED_BOUNDS) && (mask & (R3D_UPD_POSITIONS | R3D_UPD_GEOMETRY)))
    compute_bounds(model);
  if (model->geometry && !(mask & R3D_UPD_FULL_BITS))
    partial_update(model, mask);
  else
    full_rebuild(model);
  if (!(model->flags & R3D_MODEL_KEEP_SOURCE)) release_source(model);
  make_stored_buffer(model);
}

void r3d_model_number_edges(Model* model) {
  R3D_ASSERT(model != nullptr);
  if (model) number_all_edges(model);
}

namespace {
// The corners of a model's faces sorted and smoothed as the preparation merges them, in
// the library's scratch memory (released by the caller), and the counts they give.
struct SortedCorners {
  FaceCorner* corners;
  FaceCorner** cp;
  Face** fp;
  uint32_t nv, ng;
};

bool sort_corners(Model* model, SortedCorners* out) {
  const uint32_t nf = model->face_count;
  const uint32_t nc = nf * 3;
  const bool crease = (model->flags & R3D_MODEL_CREASE) != 0;
  const float crease_value = std::cos(float(model->crease_angle) * (R3D_TWO_PI / 65536.0f));

  // Working memory: the corners, the corner pointers and the face pointers.
  // The pointer arrays start on pointer alignment after the corners.
  const size_t corner_bytes = (nc * sizeof(FaceCorner) + alignof(void*) - 1) & ~(alignof(void*) - 1);
  const size_t bytes = corner_bytes + nc * sizeof(FaceCorner*) + nf * sizeof(Face*);
  auto* base = static_cast<uint8_t*>(r3d_scratch_allocate(bytes));
  if (!base) return false;
  std::memset(base, 0, bytes);
  auto* corners = reinterpret_cast<FaceCorner*>(base);
  auto** cp = reinterpret_cast<FaceCorner**>(base + corner_bytes);
  auto** fp = reinterpret_cast<Face**>(base + corner_bytes + nc * sizeof(FaceCorner*));
  for (uint32_t i = 0; i < nf; i++) {
    Face& f = model->faces[i];
    if (f.smoothing == 0) f.smoothing = 0xFFFF;
    const uint16_t v[3] = {f.a, f.b, f.c};
    for (int k = 0; k < 3; k++) {
      corners[i * 3 + k].vertex = v[k];
      corners[i * 3 + k].face = static_cast<uint16_t>(i);
      cp[i * 3 + k] = &corners[i * 3 + k];
    }
    fp[i] = &f;
  }
  s_sort_model = model;
  note_material_order(model, nf);
  r3d_sort_array(fp, nf, sizeof(Face*), compare_faces);
  r3d_sort_array(cp, nc, sizeof(FaceCorner*), compare_corner_position);

  // Smoothing over runs of corners at one position.
  const SmoothRule rule = {model, crease, crease_value};
  for (uint32_t start = 0; start < nc;) {
    uint32_t end = start + 1;
    while (end < nc && compare_position(cp[start], cp[end]) == 0) end++;
    if (end - start <= SMOOTH_PAIRWISE_MAX || !smooth_by_class(rule, cp + start, end - start))
      smooth_pairwise(rule, cp + start, end - start);
    start = end;
  }

  r3d_sort_array(cp, nc, sizeof(FaceCorner*), compare_corner_merge);
  uint32_t nv = 1;
  for (uint32_t i = 1; i < nc; i++)
    if (compare_merge(cp[i - 1], cp[i]) != 0) nv++;
  uint32_t ng = 1;
  for (uint32_t i = 1; i < nf; i++)
    if (fp[i - 1]->material != fp[i]->material) ng++;
  *out = SortedCorners{corners, cp, fp, nv, ng};
  return true;
}
}  // namespace

uint32_t r3d_model_prepared_vertex_count(Model* model) {
  R3D_ASSERT(model != nullptr);
  if (!model || !model->vertices || !model->faces || model->face_count == 0 || model->vertex_count == 0) return 0;
  if (!face_planes(model)) return 0;
  SortedCorners sc{};
  const bool sorted = sort_corners(model, &sc);
  s_sort_model = nullptr;
  r3d_scratch_release();
  return sorted ? sc.nv : UINT32_MAX;
}

void r3d_model_build_groups(Model* model) {
  const uint32_t nf = model->face_count;
  const uint32_t nc = nf * 3;
  if (nf == 0 || model->vertex_count == 0) {
    // Nothing to draw: an empty model keeps no geometry.
    r3d_res_free(model->geometry);
    model->geometry = nullptr;
    return;
  }
  SortedCorners sc{};
  if (!sort_corners(model, &sc)) {
    r3d_err_fatal("no memory to prepare %s", model_name(model));
    return;
  }
  FaceCorner* corners = sc.corners;
  FaceCorner** cp = sc.cp;
  Face** fp = sc.fp;
  const uint32_t nv = sc.nv, ng = sc.ng;
  if (nv > R3D_PREPARED_VERTICES_MAX) {
    r3d_scratch_release();
    r3d_err_fatal("%s has too many prepared vertices", model_name(model));
    return;
  }

  const size_t size = sizeof(ModelGeometry) + raise32(sizeof(GeometryGroup) * ng) + raise32(sizeof(GroupFace) * nf) +
                      raise32(sizeof(GroupVertex) * nv) + raise32(4 * nv) + raise32(4 * nf) + 2 * nv + 2 * nf;
  ModelGeometry* g = model->geometry;
  if (g && g->size < size) {
    r3d_res_free(g);
    g = nullptr;
  }
  uint32_t block_size = g ? g->size : uint32_t(size);
  if (!g) g = static_cast<ModelGeometry*>(r3d_res_allocate(model, size, R3D_CLASS_GEOMETRY));
  model->geometry = g;
  if (!g) {
    r3d_scratch_release();
    r3d_err_fatal("no memory for the geometry of %s", model_name(model));
    return;
  }
  std::memset(g, 0, size);
  g->size = block_size;
  g->group_count = static_cast<uint16_t>(ng);
  auto* at = reinterpret_cast<uint8_t*>(g) + sizeof(ModelGeometry);
  g->groups = reinterpret_cast<GeometryGroup*>(at);
  at += raise32(sizeof(GeometryGroup) * ng);
  auto* all_faces = reinterpret_cast<GroupFace*>(at);
  at += raise32(sizeof(GroupFace) * nf);
  auto* all_vertices = reinterpret_cast<GroupVertex*>(at);
  at += raise32(sizeof(GroupVertex) * nv);
  auto* vertex_colours = reinterpret_cast<uint32_t*>(at);
  at += raise32(4 * nv);
  auto* face_colours = reinterpret_cast<uint32_t*>(at);
  at += raise32(4 * nf);
  auto* vertex_numbers = reinterpret_cast<uint16_t*>(at);
  at += 2 * nv;
  auto* face_numbers = reinterpret_cast<uint16_t*>(at);

  // Faces in material order.
  GeometryGroup* group = &g->groups[0];
  group->state = material_state(fp[0]->material);
  group->faces = all_faces;
  group->face_colours = face_colours;
  group->face_numbers = face_numbers;
  for (uint32_t i = 0; i < nf; i++) {
    if (i > 0 && fp[i]->material != fp[i - 1]->material) {
      group++;
      group->state = material_state(fp[i]->material);
      group->faces = all_faces + i;
      group->face_colours = face_colours + i;
      group->face_numbers = face_numbers + i;
    }
    const Face& f = *fp[i];
    GroupFace& out = group->faces[group->face_count];
    out.v[0] = f.a, out.v[1] = f.b, out.v[2] = f.c;
    for (int k = 0; k < 3; k++) out.normal[k] = f.normal[k];
    out.d = f.d;
    group->face_colours[group->face_count] = face_colour(f);
    group->face_numbers[group->face_count] = static_cast<uint16_t>(&f - model->faces);
    group->face_count++;
  }

  // Merged vertices in merge order.
  group = &g->groups[0];
  group->vertices = all_vertices;
  group->vertex_colours = vertex_colours;
  group->vertex_numbers = vertex_numbers;
  uint32_t merged = 0;
  for (uint32_t i = 0; i < nc; i++) {
    const FaceCorner* c = cp[i];
    if (i > 0) {
      const bool new_group = corner_material(cp[i - 1]) != corner_material(c);
      if (compare_merge(cp[i - 1], c) != 0) merged++;
      if (new_group) {
        group++;
        R3D_ASSERT(group < g->groups + ng);
        group->vertices = all_vertices + merged;
        group->vertex_colours = vertex_colours + merged;
        group->vertex_numbers = vertex_numbers + merged;
      }
    }
    cp[i]->merged = static_cast<uint16_t>(merged);
    if (i == 0 || compare_merge(cp[i - 1], c) != 0) {
      const Vertex& src = model->vertices[c->vertex];
      GroupVertex& out = all_vertices[merged];
      for (int k = 0; k < 3; k++) out.position[k] = src.position[k] - model->pivot[k];
      out.u = src.u, out.v = src.v;
      unit_or_x(out.normal, c->sum);
      vertex_colours[merged] = vertex_colour(src);
      vertex_numbers[merged] = c->vertex;
      group->vertex_count++;
    }
  }
  R3D_ASSERT(merged + 1 == nv);

  // Group faces refer to merged vertices within their group.
  for (uint32_t gi = 0; gi < ng; gi++) {
    GeometryGroup& gr = g->groups[gi];
    const uint32_t first = uint32_t(gr.vertices - all_vertices);
    for (uint32_t i = 0; i < gr.face_count; i++) {
      const uint32_t face = gr.face_numbers[i];
      for (int k = 0; k < 3; k++) gr.faces[i].v[k] = static_cast<uint16_t>(corners[face * 3 + k].merged - first);
    }
  }
  s_sort_model = nullptr;
  r3d_scratch_release();
}

void r3d_model_apply_map(Model* model, int32_t kind, const Mat3x4* matrix) {
  R3D_ASSERT(model != nullptr);
  if (!model || !model->vertices || kind < 0 || kind > R3D_MAP_NONE) return;
  Mat3x4 identity;
  r3d_m34_identity(&identity);
  if (!matrix) matrix = &identity;
  // A(x): radians to an unsigned 16-bit fraction of a turn, negative angles wrapping.
  auto turn = [](float radians) -> float {
    const double f = double(radians) * 65536.0 / double(R3D_TWO_PI);
    return float(uint16_t(int64_t(f) & 0xFFFF));
  };
  for (uint32_t i = 0; i < model->vertex_count; i++) {
    Vertex& v = model->vertices[i];
    float p[3];
    r3d_m34_apply_point(p, v.position, matrix);
    switch (kind) {
      case R3D_MAP_PLANAR:
        v.u = (p[0] + R3D_MAP_OFFSET) * R3D_MAP_PLANAR_SCALE;
        v.v = (p[1] + R3D_MAP_OFFSET) * R3D_MAP_PLANAR_SCALE;
        break;
      case R3D_MAP_SPHERICAL:
      case R3D_MAP_CYLINDRICAL:
        v.u = turn(std::atan2(-p[2], p[0])) * R3D_MAP_ANGLE_UNIT * R3D_MAP_SCALE_U;
        if (kind == R3D_MAP_SPHERICAL)
          v.v = R3D_MAP_OFFSET -
                turn(std::atan2(std::sqrt(p[2] * p[2] + p[0] * p[0]), p[1])) * R3D_MAP_ANGLE_UNIT * R3D_MAP_SCALE_V;
        else
          v.v = (p[1] + R3D_MAP_OFFSET) * R3D_MAP_PLANAR_SCALE;
        break;
      case R3D_MAP_DISC:
        v.u = turn(std::atan2(-p[1], p[0])) * R3D_MAP_ANGLE_UNIT * R3D_MAP_SCALE_U;
        v.v = std::sqrt(p[1] * p[1] + p[0] * p[0]);
        break;
      default: v.u = 0.0f, v.v = 0.0f; break;
    }
  }
}

Mat3x4* r3d_model_fit_map(const Model* model, int32_t axis_u, int32_t axis_v, Mat3x4* matrix) {
  static const float axes[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  R3D_ASSERT(model && matrix && axis_u >= 0 && axis_u < 3 && axis_v >= 0 && axis_v < 3);
  if (!model || !matrix || axis_u < 0 || axis_u > 2 || axis_v < 0 || axis_v > 2) return matrix;
  r3d_m34_identity(matrix);
  const float* u = axes[axis_u];
  const float* v = axes[axis_v];
  const float w[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  for (int i = 0; i < 3; i++) {
    matrix->m[i][0] = u[i];
    matrix->m[i][1] = v[i];
    matrix->m[i][2] = w[i];
  }
  float t[3], s[3];
  for (int i = 0; i < 3; i++) {
    const float lo = model->bounds_min[i] * R3D_MAP_PLANAR_SCALE, hi = model->bounds_max[i] * R3D_MAP_PLANAR_SCALE;
    t[i] = -(lo + hi);
    s[i] = model->bounds_max[i] == model->bounds_min[i] ? 1.0f : R3D_MAP_FIT / (hi - lo);
  }
  r3d_m34_pre_scale(matrix, s[0], s[1], s[2]);
  r3d_m34_pre_translate(matrix, t[0], t[1], t[2]);
  return matrix;
}
