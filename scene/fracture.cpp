// Mesh fracture.
#include "scene/fracture.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/dbg.h"
#include "gfx/random.h"
#include "math/mat4.h"
#include "r3d/scene/r3d_material.h"
#include "r3d/scene/r3d_model.h"
#include "r3d/scene/r3d_module.h"
#include "r3d/scene/r3d_node.h"
#include "scene/particle.h"
#include "scene/scene.h"
#include "world/coll.h"
#include "world/handler.h"
#include "world/movers.h"
#include "world/msg.h"
#include "world/obj.h"
#include "world/part.h"

namespace {

// ---- Design values ----------------------------------------------------------------------
constexpr float K_RANDOM_DIVISOR = 32767.0f;  // rand() / this lies in 0..1
constexpr float K_SIDE = 0.0f;                // the side threshold of seeds, caps and deflections
constexpr float K_UNIT = 1.0f;                // the unit offset
constexpr float K_SPIN_DIVISOR = 32767.0f;    // debris spin = rand() x 6 / this - K_SPIN_OFFSET
constexpr float K_SPIN_OFFSET = 3.0f;
constexpr float K_DEBRIS_SPEED = 1.0e6f;  // a seed piece flies out at this / the object's radius
constexpr float K_SMALL_RADIUS = 1.0f;    // below it the radius counts as K_SMALL_RADIUS_AS
constexpr float K_SMALL_RADIUS_AS = 35000.0f;
constexpr float K_SEPARATION = 1.0f;  // a piece object's offset from the centre, times this
constexpr float K_MASS_DIVISOR = 2.0f;
constexpr float K_HEALTH_DIVISOR = 10.0f;
constexpr float K_HEALTH_FACTOR = 1.0f;
constexpr int32_t K_RIM_USES = 5;  // a vertex used by at most this many faces lies on the cut
constexpr uint8_t K_COLOUR_RANGE = 191;
constexpr int32_t SELF_DESTRUCT_DELAY = 500;
constexpr int32_t SELF_DESTRUCT_SPREAD = 100;
constexpr int16_t SPLIT_BURST_TICKS = 10000;
constexpr int32_t MODEL_SLOTS = 512;  // fracture models alive at once

const char* const k_seed_model_name = "debris_piece";
const char* const k_capped_model_name = "debris_half";
const char* const k_seed_material_name = "debris_inner";
const char* const k_capped_material_name = "debris_cap";
const char* const k_debris_map_name = "debris_map";
const char* const k_jitter_prefix = "debris_pi";  // nine characters: the seed pieces
static_assert(sizeof("debris_pi") - 1 == 9);

// ---- Work arrays ------------------------------------------------------------------------
FacePartition s_partition;
// Piece number of each source vertex, written by the two partition functions and read by vote.
// These work arrays are shared by all breaks, so one break must finish with them before the next
// starts.
int16_t s_vertex_piece[FRACTURE_MAX_VERTICES];
// Source vertex to piece vertex for the piece being collected; the model's vertex count marks a
// vertex not met yet.
int16_t s_remap[FRACTURE_MAX_VERTICES];
int16_t s_piece_vertex_source[FRACTURE_MAX_VERTICES];  // source vertex of each piece vertex
uint8_t s_piece_vertex_boundary[FRACTURE_MAX_VERTICES];
Face s_piece_faces[FRACTURE_MAX_FACES];
// How many of the piece's faces use each vertex, counted only for a split.
int16_t s_uses[FRACTURE_MAX_VERTICES];
int32_t s_piece_vertices, s_piece_face_count;
// Keeps track of the fracture models until they are freed; a null entry is a free slot.
Model* s_models[MODEL_SLOTS];

// Guards the fixed work arrays, which are indexed by vertex and face number without further
// checks. Empty models are refused too, so later code can count on at least one vertex and one
// face.
bool fits(const Model* m) {
  return m && m->vertices && m->faces && m->vertex_count <= FRACTURE_MAX_VERTICES &&
         m->face_count <= FRACTURE_MAX_FACES && m->vertex_count > 0 && m->face_count > 0;
}

Vec3 vpos(const Vertex& v) { return {v.position[0], v.position[1], v.position[2]}; }
Vec3 vsub(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 vscale(Vec3 a, float k) { return {a.x * k, a.y * k, a.z * k}; }

// Looks at the current model and at the full-detail one, because a part showing another level
// still needs the latter.
bool model_in_use(const Model* m) {
  for (int32_t i = 0; i < PART_POOL_SIZE; i++) {
    const PartNode* p = part_pool_slot(i);
    if ((p->flags & PART_IN_USE) && (p->model == m || p->lod_models[0] == m)) return true;
  }
  return false;
}

// Takes the table entry by reference so that the slot becomes free together with the model, which
// leaves the module's list before its memory goes.
void free_model(Model*& m) {
  r3d_model_remove(m);
  r3d_model_free(m);
  m = nullptr;
}

// Models of parts that have ended are given back before new ones are made.
void collect_models() {
  for (Model*& m : s_models)
    if (m && !model_in_use(m)) free_model(m);
}

// The slot is looked for before allocating, so no model is made that the table cannot track. Null
// means the table is full or the allocation failed, and the builders then stop with the pieces
// they have.
Model* new_model(const char* name, int32_t vertices, int32_t faces) {
  Model** slot = nullptr;
  for (Model*& m : s_models)
    if (!m) {
      slot = &m;
      break;
    }
  if (!slot) return nullptr;
  Model* m = r3d_model_allocate(name, (uint32_t)vertices, (uint32_t)faces);
  if (!m) return nullptr;
  *slot = m;
  return m;
}

// The debris material of a builder, set up the first time.
Material* debris_material(const char* name, uint32_t flags) {
  Material* mat = r3d_mtl_find(name);
  // A missing colour map is the sign that the material has not been set up; if the map cannot be
  // found, the setup is tried again at the next break.
  if (mat && !mat->colour_map) {
    mat->index_shade = g_light_lookup;
    mat->colour_map = r3d_map_find(k_debris_map_name);
    mat->flags = flags;
    r3d_mtl_update(mat, 0x7FFF);
  }
  return mat;
}

// The full-detail model becomes the part's model and its render node's.
Model* full_detail(PartNode* part) {
  // The partition functions and the builders read part->model, so this has to run before them, or
  // a reduced level of detail would be broken instead.
  if (part->lod_models[0]) part->model = part->lod_models[0];
  if (part->node) part->node->model = part->model;
  return part->model;
}

// The broken object stops colliding and ends through its destroy message.
void end_broken(WorldObject* obj) {
  // The destroy message is handled later, so contacts are switched off here to keep the object
  // from reacting in the meantime.
  if (obj->controller) {
    obj->controller->contact_fn = nullptr;
    if (obj->controller->root) obj->controller->root->flags &= ~(uint32_t)PART_COLLIDABLE;
  }
  msg_post(obj->mailbox, obj->mailbox, 0, MSG_DESTROY, 0, nullptr);
}

// A model that cannot be broken is destroyed whole; one above the work arrays' limits gets
// a note in the log (a part without a model has nothing to break and goes quietly).
bool refuse(WorldObject* obj, const Model* m) {
  // The only way out that leaves the object alone; on true the caller must return at once, as the
  // end has already been posted.
  if (fits(m)) return false;
  if (m && m->vertices && m->faces) {
    char line[128];
    snprintf(line, sizeof line, "fracture: model %s (%u vertices, %u faces) above %d: destroyed whole\n",
             m->name ? m->name : "?", (unsigned)m->vertex_count, (unsigned)m->face_count, (int)FRACTURE_MAX_FACES);
    dbg_out(line);
  }
  end_broken(obj);
  return true;
}

// The face's piece: a random corner's, then the majority (later matches win).
void vote(FaceRecord& r, const Face& f) {
  // Corners in pieces 2, 2 and 5 give piece 2 with the boundary mark; 4, 4 and 4 give piece 4
  // without it; three different pieces leave the random choice. The random number is drawn even
  // when a majority overrides it, so every voted face advances the sequence by one.
  const int16_t p[3] = {s_vertex_piece[f.a], s_vertex_piece[f.b], s_vertex_piece[f.c]};
  int16_t piece = p[sw_rand() % 3];
  if (p[0] == p[1]) piece = p[0];
  if (p[1] == p[2]) piece = p[1];
  if (p[2] == p[0]) piece = p[2];
  r.piece = piece;
  r.boundary = (p[0] == p[1] && p[1] == p[2]) ? 0 : 255;
  r.collected = 0;
}

// The result points to the one shared partition and holds until the next call. A piece may end up
// without faces, which collect_piece reports.
const FacePartition* vote_all(const Model* m, int16_t pieces) {
  s_partition.piece_count = pieces;
  s_partition.face_count = (int16_t)m->face_count;
  for (int32_t i = 0; i < m->face_count; i++) {
    FaceRecord& r = s_partition.faces[i];
    r.face = (int16_t)i;
    const Face& f = m->faces[i];
    if (f.a >= m->vertex_count || f.b >= m->vertex_count || f.c >= m->vertex_count) {
      r.piece = -1;  // a face naming a vertex the model lacks goes to no piece
      r.boundary = 0;
      r.collected = 0;
      continue;
    }
    vote(r, f);
  }
  return &s_partition;
}

void reset_remap(const Model* m) {
  // The vertex count can serve as the marker because piece vertices are numbered from 0 and there
  // are never more of them than source vertices.
  for (int32_t i = 0; i < m->vertex_count; i++) s_remap[i] = (int16_t)m->vertex_count;
  s_piece_vertices = 0;
  s_piece_face_count = 0;
}

// Numbers vertices in the order they are first met. If the first face is 7, 3, 9 it becomes 0, 1,
// 2, and a following face 3, 9, 12 becomes 1, 2, 3, so shared corners stay shared within the
// piece.
void collect_face(FaceRecord& r, const Model* m) {
  const Face& f = m->faces[r.face];
  const uint16_t corners[3] = {f.a, f.b, f.c};
  uint16_t mapped[3];
  for (int k = 0; k < 3; k++) {
    const uint16_t v = corners[k];
    if (s_remap[v] == (int16_t)m->vertex_count) {
      s_remap[v] = (int16_t)s_piece_vertices;
      s_piece_vertex_source[s_piece_vertices] = (int16_t)v;
      s_piece_vertex_boundary[s_piece_vertices] = 0;
      s_piece_vertices++;
    }
    // All three corners of a boundary face are marked, and the mark stays when later faces inside
    // the piece use the same vertex.
    if (r.boundary) s_piece_vertex_boundary[s_remap[v]] = 1;
    mapped[k] = (uint16_t)s_remap[v];
  }
  Face& out = s_piece_faces[s_piece_face_count++];
  // The whole face is copied first so that material, smoothing and flags carry over; only the
  // corner numbers change.
  out = f;
  out.a = mapped[0], out.b = mapped[1], out.c = mapped[2];
  r.collected++;
}

// Collects every face of the piece; false when it has none.
bool collect_piece(const FacePartition* fp, const Model* m, int16_t piece) {
  // Starts from empty work arrays, so the previous piece must have been copied into its model by
  // now. Faces marked -1 match no piece, because the builders ask from 0 upwards.
  reset_remap(m);
  for (int32_t i = 0; i < fp->face_count; i++)
    if (s_partition.faces[i].piece == piece) collect_face(s_partition.faces[i], m);
  return s_piece_face_count > 0;
}

struct Bounds {
  // Starts inside out so that the first vertex sets both ends; this relies on coordinates staying
  // within 1.0e8 of zero.
  Vec3 min{1.0e8f, 1.0e8f, 1.0e8f}, max{-1.0e8f, -1.0e8f, -1.0e8f};
};

// The collected vertices copied into the model's first v (colour index 0, 1 on a boundary),
// the collected faces into its first f; their bounds.
Bounds copy_collected(Model* out, const Model* src) {
  // The caller must have allocated at least the collected number of vertices and faces; whatever
  // lies beyond them is left for the shell or the cap.
  Bounds b;
  for (int32_t i = 0; i < s_piece_vertices; i++) {
    Vertex& v = out->vertices[i];
    v = src->vertices[s_piece_vertex_source[i]];
    v.colour_index = s_piece_vertex_boundary[i];
    b.min.x = std::fmin(b.min.x, v.position[0]), b.max.x = std::fmax(b.max.x, v.position[0]);
    b.min.y = std::fmin(b.min.y, v.position[1]), b.max.y = std::fmax(b.max.y, v.position[1]);
    b.min.z = std::fmin(b.min.z, v.position[2]), b.max.z = std::fmax(b.max.z, v.position[2]);
  }
  for (int32_t k = 0; k < s_piece_face_count; k++) out->faces[k] = s_piece_faces[k];
  return b;
}

// A flat piece has no extent along one axis; it gets 0 there instead of a division by zero.
// Otherwise x 5 in a range from 0 to 20 gives 0.25.
float ratio(float x, float lo, float size) { return size > 0.0f ? (x - lo) / size : 0.0f; }

// The map rule of the inner copies: u along x, v along z or y, whichever is the larger.
void map_vertex(Vertex& v, const Bounds& b) {
  const Vec3 size = vsub(b.max, b.min);
  v.u = ratio(v.position[0], b.min.x, size.x);
  v.v = size.z > size.y ? ratio(v.position[2], b.min.z, size.z) : ratio(v.position[1], b.min.y, size.y);
}

// The inner shell behind the first v vertices and f faces: a copy of each vertex after
// them, mapped by the map rule with a random shade, and the reversed inner faces (the
// copies' vertices in the other order) with the material.
void add_inner_shell(Model* out, int32_t v, int32_t f, const Bounds& b, Material* mat) {
  for (int32_t i = 0; i < v; i++) {
    Vertex& c = out->vertices[v + i];
    // Separate copies are needed because the inside has its own map coordinates and shade, which a
    // vertex shared with the outside could not hold.
    c = out->vertices[i];
    map_vertex(c, b);
    c.colour_index = (uint8_t)(sw_rand() % K_COLOUR_RANGE);
  }
  for (int32_t k = 0; k < f; k++) {
    const Face& src = out->faces[k];
    Face& in = out->faces[f + k];
    in = src;
    // With v 4, the face 0, 1, 2 becomes 6, 5, 4: the copied vertices in reverse order, so the
    // inner face looks the opposite way.
    in.a = (uint16_t)(v + src.c), in.b = (uint16_t)(v + src.b), in.c = (uint16_t)(v + src.a);
    in.material = mat;
    // A value of 1 becomes 2, while 0 stays 0.
    in.smoothing = (uint16_t)(src.smoothing << 1);
  }
}

// The seeds of the random fracture (toward the model's far corner from the centre).
void seeds_random(const Model* m, Vec3 c, int16_t n, float exponent, Vec3* seeds) {
  Vec3 hi, lo;
  // The upper corner comes first in this call, then the lower one.
  coll_mesh_bounds(m, &hi, &lo);
  for (int16_t i = 0; i < n; i++) {
    const float r1 = (float)sw_rand() / K_RANDOM_DIVISOR;
    const float r2 = (float)sw_rand() / K_RANDOM_DIVISOR;
    const float r3 = (float)sw_rand() / K_RANDOM_DIVISOR;
    // The random numbers lie in 0..1, so an exponent above 1 draws the seeds toward the centre and
    // one below 1 pushes them outward: 0.5 becomes 0.25 with exponent 2.
    const float g[3] = {std::pow(r1, exponent), std::pow(r2, exponent), std::pow(r3, exponent)};
    const float cc[3] = {c.x, c.y, c.z}, mm[3] = {lo.x, lo.y, lo.z}, MM[3] = {hi.x, hi.y, hi.z};
    float s[3];
    // With the centre at 10, the upper bound at 50 and a factor of 0.25, the seed lies at 20.
    for (int a = 0; a < 3; a++) s[a] = g[0] > K_SIDE ? cc[a] + g[a] * (MM[a] - cc[a]) : cc[a] + g[a] * (cc[a] - mm[a]);
    seeds[i] = Vec3{s[0], s[1], s[2]};
  }
}

// The seeds of the break at a point: each axis its own side.
void seeds_at_point(const Model* m, Vec3 c, int16_t n, float exponent, Vec3* seeds) {
  Vec3 hi, lo;
  coll_mesh_bounds(m, &hi, &lo);
  for (int16_t i = 0; i < n; i++) {
    float r[3];
    // Spreads 0..1 over -1..1, so a draw of 0.75 becomes 0.5.
    for (float& x : r) x = (float)sw_rand() / K_RANDOM_DIVISOR * 2.0f - K_UNIT;
    const float cc[3] = {c.x, c.y, c.z}, mm[3] = {lo.x, lo.y, lo.z}, MM[3] = {hi.x, hi.y, hi.z};
    float s[3];
    for (int a = 0; a < 3; a++) {
      const float g = std::pow(r[a], exponent);
      s[a] = g > K_SIDE ? cc[a] + g * (MM[a] - cc[a]) : cc[a] + g * (mm[a] - cc[a]);
    }
    seeds[i] = Vec3{s[0], s[1], s[2]};
  }
}

// Keeps the count within the callers' seed arrays, which hold FRACTURE_MAX_SEEDS entries.
int16_t clamp_seeds(int16_t n) { return n < 1 ? 1 : (n > FRACTURE_MAX_SEEDS ? FRACTURE_MAX_SEEDS : n); }

// A random whole number from 0 up to the size of the value: 3.7 gives 0..3, -2.5 gives 0..2, and 0
// gives 0. The result is not negative even for a negative value.
int32_t deflection(float value) {
  int32_t n = value > K_SIDE ? (int32_t)value + 1 : (int32_t)(K_UNIT - value);
  if (n < 1) n = 1;
  return sw_rand() % n;
}

// Makes one holder object and hangs each piece on it as a sibling part, so the debris moves and
// ends as a single object. The pieces differ only in their parts' offsets and velocities.
WorldObject* build_seed_debris(const FacePartition* fp, PartNode* part, WorldObject* obj) {
  WorldObject* holder = debris_clone_node(obj);
  if (!holder) return nullptr;
  const Model* src = part->model;
  Material* mat = debris_material(k_seed_material_name, 6);
  // Keeps the speed below from growing without limit for a tiny radius: a radius of 500 gives
  // 2000, while 0.5 counts as 35000 and gives about 28.6.
  const float radius = obj->body->radius < K_SMALL_RADIUS ? K_SMALL_RADIUS_AS : obj->body->radius;
  PartNode* root = holder->controller->root;
  PartNode* last = root;
  for (int16_t piece = 0; piece < fp->piece_count; piece++) {
    // A seed that won no face makes no part, so there can be fewer parts than seeds.
    if (!collect_piece(fp, src, piece)) continue;
    const int32_t v = s_piece_vertices, f = s_piece_face_count;
    // Room for the outside and for an inner shell of the same size.
    Model* m = new_model(k_seed_model_name, 2 * v, 2 * f);
    if (!m) break;
    m->flags |= 6;
    // copy_collected is an argument here, so it fills the first half of the model before
    // add_inner_shell copies that half.
    add_inner_shell(m, v, f, copy_collected(m, src), mat);
    // The geometry now lies around its own centre, and the old centre becomes the part's offset,
    // so the piece starts where it was in the whole model. It also gives the direction outward
    // from the model's origin.
    Vec3 centre = mesh_recentre(m);
    Vec3 dir = centre;
    vec3_normalize(&dir);
    r3d_model_add(m);
    PartNode* p = part_add_sibling(last, m, centre.x, centre.y, centre.z);
    // The model stays in the table without a part, so the next collect_models frees it.
    if (!p) break;
    last = p;
    p->offset_velocity = vscale(dir, K_DEBRIS_SPEED / radius);
    p->material_name = root->material_name;
    p->flags = (p->flags & ~(uint32_t)PART_COLLIDABLE) | PART_VISIBLE;
    // The channels name the holder's two slots, which debris_clone_node filled with random spins;
    // the pieces therefore share the same turning rates.
    anim_channel_add(p, ANIM_KEEP, SLOT_SHOOTER);
    anim_channel_add(p, ANIM_TURN_Y, SLOT_SHOOTER);
    anim_channel_add(p, ANIM_TURN_X, SLOT_SPAWN_POINTS);
    // True for about half of the pieces, as the random numbers run up to 32767.
    if (sw_rand() > 0x4000) p->flags |= PART_MIRRORED;
    p->radius = coll_radius_from_mesh(p);
    part_attach_render(p, m, 0);
    if (p->node && part->node) p->node->material = part->node->material;
  }
  // Taken after the loop, when the pieces hang beside the root.
  root->radius = coll_radius_from_mesh(root);
  return holder;
}

// Gives each piece an object and body of its own, unlike the seed debris. A split closes the cut
// with a fan of cap triangles and lets the halves drift apart from where they were; otherwise the
// pieces get an inner shell and start well away from the centre.
void build_capped_pieces(const FacePartition* fp, PartNode* part, WorldObject* obj, uint8_t split,
                         uint8_t self_destruct, Vec3 normal) {
  const Model* src = part->model;
  Material* mat = debris_material(k_capped_material_name, 5);
  ObjectController* bc = obj->controller;
  Body* bb = obj->body;
  WorldObject* made[2] = {nullptr, nullptr};
  int32_t made_count = 0;
  for (int16_t piece = 0; piece < fp->piece_count; piece++) {
    if (!collect_piece(fp, src, piece)) continue;
    const int32_t v = s_piece_vertices, f = s_piece_face_count;
    // The vertices twice, plus one for the middle of the cap.
    Model* m = new_model(k_capped_model_name, 2 * v + 1, 2 * f);
    if (!m) break;
    m->flags |= 6;
    const Bounds bounds = copy_collected(m, src);
    int32_t faces = f;
    // Counts the faces at each vertex to find the rim. In a regular triangle grid an inner vertex
    // has six faces, so a vertex with K_RIM_USES or fewer is taken to have lost some to the cut.
    if (split) {
      for (int32_t i = 0; i < v; i++) s_uses[i] = 0;
      for (int32_t k = 0; k < f; k++) {
        s_uses[m->faces[k].a]++;
        s_uses[m->faces[k].b]++;
        s_uses[m->faces[k].c]++;
      }
      Vec3 rim{0, 0, 0};
      int32_t rim_count = 0;
      for (int32_t i = 0; i < v; i++) {
        // The cap uses its own copies, since the outside keeps its map coordinates and shade. Rim
        // copies get colour index 0, the others and the centre K_COLOUR_RANGE.
        Vertex& c = m->vertices[v + i];
        c = m->vertices[i];
        map_vertex(c, bounds);
        c.colour_index = K_COLOUR_RANGE;
        if (s_uses[i] <= K_RIM_USES) {
          c.colour_index = 0;
          rim = Vec3{rim.x + c.position[0], rim.y + c.position[1], rim.z + c.position[2]};
          rim_count++;
        }
      }
      // Without a rim there is nothing to close, and the piece keeps only its outer faces.
      if (rim_count > 0) {
        const int32_t centre = 2 * v;
        Vertex& cv = m->vertices[centre];
        // Copying a vertex fills the fields that are not set below; the position becomes the
        // average of the rim.
        cv = m->vertices[0];
        cv.position[0] = rim.x / (float)rim_count;
        cv.position[1] = rim.y / (float)rim_count;
        cv.position[2] = rim.z / (float)rim_count;
        map_vertex(cv, bounds);
        cv.colour_index = K_COLOUR_RANGE;
        // The bound keeps the cap inside the 2 * f faces allocated: with f 10 at most nine cap
        // faces are added, which makes 19.
        for (int32_t k = 0; k < f && faces + 1 < 2 * f; k++) {
          const Face src_face = m->faces[k];
          const uint16_t corner[3] = {src_face.a, src_face.b, src_face.c};
          bool on_rim[3];
          int rims = 0;
          for (int q = 0; q < 3; q++) rims += (on_rim[q] = s_uses[corner[q]] <= K_RIM_USES) ? 1 : 0;
          uint16_t pa, pb;
          // When all three corners are on the rim, only the edge between the first two gets a cap
          // triangle.
          if (rims == 3) {
            pa = corner[0], pb = corner[1];
          } else if (rims == 2) {
            // Picks the two rim corners in face order: corners 0 and 1 give 0, 1; corners 1 and 2
            // give 1, 2; corners 0 and 2 give 0, 2.
            const int first = on_rim[0] ? 0 : 1;
            const int second = on_rim[2] ? 2 : 1;
            pa = corner[first], pb = corner[second];
          } else {
            // With fewer than two rim corners the face has no edge on the cut.
            continue;
          }
          uint16_t A = (uint16_t)(v + pa), B = (uint16_t)(v + pb);
          const uint16_t C = (uint16_t)centre;
          const Vec3 a = vpos(m->vertices[A]), bv = vpos(m->vertices[B]), cvp = vpos(m->vertices[C]);
          const Vec3 ab = vsub(bv, a), ac = vsub(cvp, a);
          Vec3 cross;
          vec3_cross(&ab, &ac, &cross);
          const float side = vec3_dot(&cross, &normal);
          // Piece 0 lies on the side the normal points to, so its cap has to face against the
          // normal, and the cap of piece 1 along it. Swapping two corners turns the triangle
          // round.
          if ((piece == 0 && side > K_SIDE) || (piece == 1 && side < K_SIDE)) {
            const uint16_t t = A;
            A = B, B = t;
          }
          Face& cap = m->faces[faces++];
          cap = src_face;
          cap.a = A, cap.b = B, cap.c = C;
          cap.material = mat;
          cap.smoothing = 1;
        }
      }
      // The model was allocated for 2 * f faces; the count is cut to those written so that the
      // empty rest is not used.
      m->face_count = (uint16_t)faces;
    } else {
      add_inner_shell(m, v, f, bounds, mat);
    }
    Vec3 centre = mesh_recentre(m);
    Vec3 o;
    // The centre is in model axes, while positions and velocities are in world axes, so it is
    // turned by the body's matrix first.
    mat4_rotate_dir(&o, &centre, &bb->matrix);
    dbg_float_ok(o.x);
    r3d_model_add(m);

    PartNode* root = nullptr;
    WorldObject* p = obj_create_with_body(beh_turn_by_rates, &root);
    // Pieces already made stay in the world; this model has no part, so a later collect_models
    // frees it.
    if (!p) break;
    p->flags |= OBJ_NOTICED;
    obj_set_think(p, nullptr);
    obj_set_controller_fns(p, obj_sync_node, obj_update_parts);
    ObjectController* c = p->controller;
    c->contact_fn = g_scene_hooks.debris_contact_fn;
    c->role_bits = bc->role_bits;
    root->flags |= PART_VISIBLE | PART_COLLIDABLE;
    root->model = m;
    root->material_name = nullptr;
    Body* b = p->body;
    if (bb->pilot && g_scene_hooks.debris_pilot_copy) b->pilot = g_scene_hooks.debris_pilot_copy(bb->pilot);
    // Each piece gets half the mass, whatever the number of pieces. A mass of 1000 gives 500 and a
    // health of 50.
    b->mass = bb->mass / K_MASS_DIVISOR;
    b->health = (int32_t)(b->mass / K_HEALTH_DIVISOR * K_HEALTH_FACTOR);
    root->radius = coll_radius_from_mesh(root);
    b->velocity = bb->velocity;
    b->matrix = bb->matrix;
    b->prev_matrix = bb->prev_matrix;
    Vec3 s = vscale(o, K_SEPARATION);
    // Pieces of an unsplit break start at least two radii from the old centre: with radius 100, an
    // offset of length 30 is stretched to 200. A piece exactly at the centre has no direction, so
    // it goes along z.
    if (!split) {
      const float len = vec3_approx_length(&s);
      const float want = 2.0f * bb->radius;
      if (len < want) {
        Vec3 dir = s;
        if (vec3_normalize(&dir) == 0.0f) dir = Vec3{0, 0, 1};
        s = vscale(dir, want);
      }
      b->position = Vec3d{bb->position.x + s.x, bb->position.y + s.y, bb->position.z + s.z};
      p->roll = (float)deflection(obj->roll);
      p->yaw = (float)deflection(obj->yaw);
    } else {
      // The offset from the centre also serves as a push, which drives the halves apart, while the
      // position uses it unchanged so that they first appear in place.
      b->velocity = Vec3{b->velocity.x + s.x, b->velocity.y + s.y, b->velocity.z + s.z};
      b->speed = vec3_approx_length(&s);
      b->position = Vec3d{bb->position.x + o.x, bb->position.y + o.y, bb->position.z + o.z};
      // The slot falls by one with each break, so later pieces spin faster: a slot of 2 gives
      // rates within -2..2, a slot of 1 within -4..4.
      const float gen = 3.0f - (float)bc->slot[SLOT_SPAWN_POINTS];
      p->roll = ((float)sw_rand() * 4.0f / K_RANDOM_DIVISOR - K_MASS_DIVISOR) * gen;
      p->yaw = ((float)sw_rand() * 4.0f / K_RANDOM_DIVISOR - K_MASS_DIVISOR) * gen;
    }
    // The matrix was copied from the broken body and still holds its position, so it must be
    // brought in line with the new one before the object is linked and synchronised.
    b->matrix.m[12] = (float)b->position.x, b->matrix.m[13] = (float)b->position.y;
    b->matrix.m[14] = (float)b->position.z;
    c->hit_fn = bc->hit_fn;
    c->slot[SLOT_SPAWN_POINTS] = bc->slot[SLOT_SPAWN_POINTS] - 1;
    obj_link(p, 0);
    obj_move_to_tail(p);
    obj_enable_messages(p, obj_message_handler);
    part_attach_render(root, m, 0);
    // The piece shares the broken root's boxes rather than getting its own; they are set before
    // the collision tree is updated below.
    root->boxes = bc->root ? bc->root->boxes : nullptr;
    obj_sync_node(p);
    coll_update_tree(p);
    coll_update_radius(p);
    if (self_destruct) {
      // The piece sends itself a hit that arrives 500 to 599 later and names the piece as its own
      // hitter.
      HitInfo hit{};
      hit.hitter = p;
      msg_post(p->mailbox, p->mailbox, SELF_DESTRUCT_DELAY + sw_rand() % SELF_DESTRUCT_SPREAD, MSG_HIT,
               (int32_t)sizeof hit, &hit);
    }
    if (split) fx_white_burst(p, SPLIT_BURST_TICKS);
    if (made_count < 2) made[made_count] = p;
    made_count++;
  }
  // Only a split that made both halves links them, each as the other's owner.
  if (split && made[0] && made[1]) {
    made[0]->controller->owner = made[1];
    made[1]->controller->owner = made[0];
  }
}

}  // namespace

// ---- Partitions -----------------------------------------------------------------------------

const FacePartition* mesh_partition_by_seeds(PartNode* part, int16_t seed_count, const Vec3* seeds) {
  // Each vertex goes to its nearest seed by approximate length, and vote_all then settles the
  // faces. On a tie the lower seed number wins, because only a strictly smaller distance replaces
  // the best.
  const Model* m = part ? part->model : nullptr;
  if (!fits(m) || !seeds || seed_count < 1 || seed_count > FRACTURE_MAX_SEEDS) return nullptr;
  for (int32_t i = 0; i < m->vertex_count; i++) {
    const Vec3 p = vpos(m->vertices[i]);
    float best = 1.0e25f;
    int16_t piece = 0;
    for (int16_t s = 0; s < seed_count; s++) {
      const Vec3 d = vsub(p, seeds[s]);
      const float l = vec3_approx_length(&d);
      if (l < best) {
        best = l;
        piece = s;
      }
    }
    s_vertex_piece[i] = piece;
  }
  return vote_all(m, seed_count);
}

// Only pieces 0 and 1 are handed out, and piece_count is passed on as given. With normal (1, 0, 0)
// and d 5, a vertex at x 5 goes to piece 1 and one at x 6 to piece 0.
const FacePartition* mesh_partition_by_plane(PartNode* part, int16_t piece_count, Vec3 normal, float d) {
  const Model* m = part ? part->model : nullptr;
  if (!fits(m)) return nullptr;
  for (int32_t i = 0; i < m->vertex_count; i++) {
    const Vec3 p = vpos(m->vertices[i]);
    s_vertex_piece[i] = vec3_dot(&p, &normal) <= d ? 1 : 0;
  }
  return vote_all(m, piece_count);
}

// Moves the vertices so that their average lies at the origin and returns what was subtracted; the
// caller must add it to the piece's position or the piece would jump. Null or empty models give
// zero. The sums are kept in double to limit rounding over many vertices.
Vec3 mesh_recentre(Model* model) {
  if (!model || !model->vertices || model->vertex_count == 0) return Vec3{0, 0, 0};
  double sum[3] = {0, 0, 0};
  for (int32_t i = 0; i < model->vertex_count; i++)
    for (int a = 0; a < 3; a++) sum[a] += model->vertices[i].position[a];
  const Vec3 c{(float)(sum[0] / model->vertex_count), (float)(sum[1] / model->vertex_count),
               (float)(sum[2] / model->vertex_count)};
  for (int32_t i = 0; i < model->vertex_count; i++) {
    model->vertices[i].position[0] -= c.x;
    model->vertices[i].position[1] -= c.y;
    model->vertices[i].position[2] -= c.z;
  }
  return c;
}

// Works only on models whose name starts with the seed piece prefix, so capped pieces are left
// alone. The change is -3 to 4 in byte arithmetic, so 0 with -3 becomes 253.
void mesh_shade_jitter(Model* m) {
  if (!m || !m->name || strncmp(m->name, k_jitter_prefix, 9) != 0) return;
  for (int32_t i = 0; i < m->vertex_count; i++)
    m->vertices[i].colour_index = (uint8_t)(m->vertices[i].colour_index + (uint8_t)((sw_rand() & 7) - 3));
  r3d_model_update(m, R3D_UPD_GEOMETRY);
}

// Walks siblings in a loop and children by recursion. The guard ends the loop even if the sibling
// list runs in a circle, and the depth limit does the same for the children.
void debug_dump_node_tree(const PartNode* node, int32_t depth) {
  for (int32_t guard = 0; node && guard < PART_POOL_SIZE; node = node->sibling, guard++) {
    char line[160];
    snprintf(line, sizeof line, "%*s%s flags %#x radius %g\n", (int)(depth * 2 > 60 ? 60 : depth * 2), "",
             node->model && node->model->name ? node->model->name : "(no model)", (unsigned)node->flags,
             (double)node->radius);
    dbg_out(line);
    if (node->child && depth < 32) debug_dump_node_tree(node->child, depth + 1);
  }
}

// ---- Debris ---------------------------------------------------------------------------------

WorldObject* debris_clone_node(WorldObject* obj) {
  // Makes a moving carrier without a model: it takes the body's motion, place and mass, but its
  // root is hidden and does not collide. build_seed_debris then hangs the visible pieces beside
  // that root.
  if (!obj || !obj->body || !obj->controller) return nullptr;
  PartNode* root = nullptr;
  WorldObject* d = obj_create_with_body(beh_drift, &root);
  if (!d) return nullptr;
  obj_set_think(d, nullptr);
  obj_set_controller_fns(d, obj_sync_node, obj_update_parts);
  Body* b = d->body;
  const Body* ob = obj->body;
  b->velocity = ob->velocity;
  b->matrix = ob->matrix;
  b->prev_matrix = ob->prev_matrix;
  b->position = ob->position;
  b->mass = ob->mass;
  root->flags = (root->flags & ~(uint32_t)(PART_VISIBLE | PART_COLLIDABLE)) | PART_FIXED;
  if (obj->controller->root) root->material_name = obj->controller->root->material_name;
  root->model = nullptr;
  ObjectController* c = d->controller;
  // The cast drops the fraction, so the spins are whole numbers from -3 to 3: a random number of 0
  // gives -3, and 30000 gives 2.
  c->slot[SLOT_SHOOTER] = (intptr_t)((float)sw_rand() * 6.0f / K_SPIN_DIVISOR - K_SPIN_OFFSET);
  c->slot[SLOT_SPAWN_POINTS] = (intptr_t)((float)sw_rand() * 6.0f / K_SPIN_DIVISOR - K_SPIN_OFFSET);
  c->contact_fn = g_scene_hooks.debris_contact_fn;
  obj_link(d, OBJ_TAIL);
  obj_enable_messages(d, obj_message_handler);
  obj_sync_node(d);
  return d;
}

WorldObject* fracture_random(WorldObject* obj, PartNode* part, int16_t seed_count, float cx, float cy, float cz,
                             float exponent) {
  if (!obj) {
    dbg_break();
    return nullptr;
  }
  // A part outside the object's own tree ends the call with the object untouched, unlike a refused
  // model, which destroys it.
  if (!obj->body || !obj->controller || !part || part_tree_count(obj->controller->root, part) == 0) return nullptr;
  const Model* m = full_detail(part);
  if (refuse(obj, m)) return nullptr;
  // Has to come before the builder runs, because a model just made has no part yet and would be
  // freed as unused.
  collect_models();
  Vec3 seeds[FRACTURE_MAX_SEEDS];
  const int16_t n = clamp_seeds(seed_count);
  seeds_random(m, Vec3{cx, cy, cz}, n, exponent, seeds);
  const FacePartition* fp = mesh_partition_by_seeds(part, n, seeds);
  WorldObject* holder = fp ? build_seed_debris(fp, part, obj) : nullptr;
  if (holder) holder->controller->slot[9] = m->face_count;
  // The object ends even when no debris could be made, and the caller then gets null.
  end_broken(obj);
  return holder;
}

void fracture_at_point(WorldObject* obj, PartNode* part, int16_t seed_count, float px, float py, float pz,
                       float exponent, uint8_t split, uint8_t self_destruct) {
  if (!obj) {
    dbg_break();
    return;
  }
  if (!obj->body || !obj->controller || !part || part_tree_count(obj->controller->root, part) == 0) return;
  const Model* m = full_detail(part);
  if (refuse(obj, m)) return;
  collect_models();
  const FacePartition* fp = nullptr;
  Vec3 normal{0, 0, 0};
  // A split takes the point as an offset in world axes and turns it into model axes; the seed
  // branch uses it as model coordinates directly.
  if (split) {
    const Vec3 world{px, py, pz};
    Vec3 p;
    mat4_unrotate_dir(&p, &world, &obj->body->matrix);
    const Vec3 down{0, -1, 0};
    // The normal is at right angles to both the point and the vertical, so the plane runs upright
    // through the model's origin and the point. A point of (10, 4, 0) gives (0, 0, -1), and the
    // distance passed below comes out as 0.
    vec3_cross(&p, &down, &normal);
    vec3_normalize(&normal);
    fp = mesh_partition_by_plane(part, 2, normal, vec3_dot(&p, &normal));
  } else {
    Vec3 seeds[FRACTURE_MAX_SEEDS];
    const int16_t n = clamp_seeds(seed_count);
    seeds_at_point(m, Vec3{px, py, pz}, n, exponent, seeds);
    fp = mesh_partition_by_seeds(part, n, seeds);
  }
  // Without a partition no pieces appear, but the object still ends.
  if (fp) build_capped_pieces(fp, part, obj, split, self_destruct, normal);
  end_broken(obj);
}

// Counts used slots, so models whose parts have ended are included until the next collection.
int32_t fracture_model_count() {
  int32_t n = 0;
  for (const Model* m : s_models) n += m ? 1 : 0;
  return n;
}

// Frees only models no part uses; the others stay in the table for a later call.
void fracture_models_free() { collect_models(); }

// Empties the table without freeing, after which collect_models can no longer give those models
// back.
void fracture_models_forget() {
  for (Model*& m : s_models) m = nullptr;
}
