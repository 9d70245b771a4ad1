// Model, scene node and material files: the record templates, the reading handlers, the
// load and count loops, and the writers.
#include "r3d/scene/r3d_file3d.h"

#include <cstddef>
#include <cstring>

#include "r3d/scene/r3d_module.h"

// Moves models, scene nodes and materials between chunk files and memory. Record templates
// describe the stored fields of each struct, and the readers and writers share them. On loading,
// each chunk goes to a handler from a table; handlers build objects on the global load stack,
// later chunks attach to what lies on top, and read_objects pops each finished object and checks
// it. The writers emit chunks in the order that stack needs: an object, its attachments, then an
// end chunk. Failure travels in cf->failed, which ends the loops and makes the cleanup free
// unfinished entries.
#define R3D_SOURCE "r3d_file3d"

namespace {

// ---- record templates ----

#define MEMBER(type, record, field) \
  { R3D_MT_##type, int32_t(offsetof(record, field)), #field, nullptr }

// The offsets point into the live structs, so a record is read straight into its object. Counts,
// array pointers and references to other objects are not listed here; they travel in chunks of
// their own.
const RecordMember s_model_members[] = {
    MEMBER(STRING, Model, name),        MEMBER(U16, Model, flags),     MEMBER(SVEC3, Model, pivot),
    MEMBER(ANGLE, Model, crease_angle), MEMBER(SCALAR, Model, radius), MEMBER(SVEC3, Model, bounds_min),
    MEMBER(SVEC3, Model, bounds_max),
};
// The older model record has no crease angle, radius or bounds, so those fields keep what
// r3d_model_allocate gave them.
const RecordMember s_model_members_old[] = {
    MEMBER(STRING, Model, name),
    MEMBER(U16, Model, flags),
    MEMBER(SVEC3, Model, pivot),
};
const RecordMember s_vertex_members[] = {
    MEMBER(SVEC3, Vertex, position), MEMBER(U8, Vertex, colour_index), MEMBER(U8, Vertex, red),
    MEMBER(U8, Vertex, green),       MEMBER(U8, Vertex, blue),
};
const RecordMember s_vertex_uv_members_old[] = {
    MEMBER(SVEC3, Vertex, position),
    MEMBER(SCALAR, Vertex, u),
    MEMBER(SCALAR, Vertex, v),
};
const RecordMember s_vertex_members_old[] = {
    MEMBER(SVEC3, Vertex, position),
};
// These offsets are inside Vertex and the template's record size is a whole Vertex. That lets
// h_map_coords pass the model's vertex array and fill in u and v while positions and colours stay
// as read.
const RecordMember s_map_members[] = {
    MEMBER(SCALAR, Vertex, u),
    MEMBER(SCALAR, Vertex, v),
};
const RecordMember s_face_members[] = {
    MEMBER(U16, Face, a),         MEMBER(U16, Face, b),           MEMBER(U16, Face, c),
    MEMBER(U16, Face, smoothing), MEMBER(U8, Face, colour_index), MEMBER(U8, Face, red),
    MEMBER(U8, Face, green),      MEMBER(U8, Face, blue),         MEMBER(U8, Face, edge_flags),
};
// Older faces go through OldFaceRecord because their material is a 16-bit index, while Face holds
// a pointer. h_old_faces converts between them.
const RecordMember s_face_members_old[] = {
    MEMBER(U16, OldFaceRecord, a),        MEMBER(U16, OldFaceRecord, b),         MEMBER(U16, OldFaceRecord, c),
    MEMBER(U16, OldFaceRecord, material), MEMBER(U16, OldFaceRecord, smoothing), MEMBER(U8, OldFaceRecord, edge_flags),
};
// The map transform is stored as three pairs of floats, at elements 0, 2 and 4 of its matrix. The
// pixel buffers are left out, since each has a chunk holding its name.
const RecordMember s_mtl_members[] = {
    MEMBER(STRING, Material, name),
    MEMBER(COLOUR, Material, colour),
    MEMBER(U8, Material, opacity),
    MEMBER(SCALAR, Material, ka),
    MEMBER(SCALAR, Material, kd),
    MEMBER(SCALAR, Material, ks),
    MEMBER(SCALAR, Material, power),
    MEMBER(U32, Material, flags),
    {R3D_MT_SVEC2, int32_t(offsetof(Material, map_transform) + offsetof(Mat2x3, m)), "map_x", nullptr},
    {R3D_MT_SVEC2, int32_t(offsetof(Material, map_transform) + offsetof(Mat2x3, m) + 2 * sizeof(float)), "map_y",
     nullptr},
    {R3D_MT_SVEC2, int32_t(offsetof(Material, map_transform) + offsetof(Mat2x3, m) + 4 * sizeof(float)), "map_offset",
     nullptr},
    MEMBER(U8, Material, index_base),
    MEMBER(U8, Material, index_range),
    MEMBER(U32, Material, flags2),
    MEMBER(I32, Material, fog_a),
    MEMBER(I32, Material, fog_b),
    MEMBER(I32, Material, fog_c),
    MEMBER(I32, Material, mode_value),
};
const RecordMember s_mtl_members_old[] = {
    MEMBER(STRING, Material, name),  MEMBER(COLOUR, Material, colour), MEMBER(U8, Material, opacity),
    MEMBER(SCALAR, Material, ka),    MEMBER(SCALAR, Material, kd),     MEMBER(SCALAR, Material, ks),
    MEMBER(SCALAR, Material, power), MEMBER(U32, Material, flags),
};
// The transform, material, model, type data and children of a node are separate chunks that follow
// this record.
const RecordMember s_node_members[] = {
    MEMBER(STRING, SceneNode, name),
    MEMBER(U8, SceneNode, type),
    MEMBER(U8, SceneNode, style),
};
const RecordMember s_light_members[] = {
    MEMBER(U8, Light, flags),
    MEMBER(COLOUR, Light, colour),
    MEMBER(SCALAR, Light, attenuation_constant),
    MEMBER(SCALAR, Light, attenuation_linear),
    MEMBER(SCALAR, Light, attenuation_quadratic),
    MEMBER(ANGLE, Light, outer_angle),
    MEMBER(ANGLE, Light, inner_angle),
};
const RecordMember s_camera_members[] = {
    MEMBER(U8, Camera, type),       MEMBER(ANGLE, Camera, fov),     MEMBER(SCALAR, Camera, hither),
    MEMBER(SCALAR, Camera, yon),    MEMBER(SCALAR, Camera, aspect), MEMBER(SCALAR, Camera, width),
    MEMBER(SCALAR, Camera, height),
};
const RecordMember s_bounds_members[] = {
    MEMBER(SVEC3, Bounds, min),
    MEMBER(SVEC3, Bounds, max),
};
const RecordMember s_clip_members[] = {
    MEMBER(SVEC4, ClipPlane, plane),
};

// The transform records lie in the TransformData of the transform.
constexpr int32_t ROW = int32_t(3 * sizeof(float));
// Four rows of three floats: with 4-byte floats the translation starts at byte 36.
const RecordMember s_xform_matrix_members[] = {
    {R3D_MT_SVEC3, 0 * ROW, "x_axis", nullptr},
    {R3D_MT_SVEC3, 1 * ROW, "y_axis", nullptr},
    {R3D_MT_SVEC3, 2 * ROW, "z_axis", nullptr},
    {R3D_MT_SVEC3, 3 * ROW, "translation", nullptr},
};
const RecordMember s_xform_quat_members[] = {
    {R3D_MT_SVEC4, int32_t(offsetof(TransformQuat, q)), "quaternion", nullptr},
    {R3D_MT_SVEC3, int32_t(offsetof(TransformQuat, translation)), "translation", nullptr},
};
const RecordMember s_xform_euler_members[] = {
    {R3D_MT_ANGLE, int32_t(offsetof(TransformEuler, angles) + offsetof(EulerAngles, first)), "first", nullptr},
    {R3D_MT_ANGLE, int32_t(offsetof(TransformEuler, angles) + offsetof(EulerAngles, second)), "second", nullptr},
    {R3D_MT_ANGLE, int32_t(offsetof(TransformEuler, angles) + offsetof(EulerAngles, third)), "third", nullptr},
    {R3D_MT_U8, int32_t(offsetof(TransformEuler, angles) + offsetof(EulerAngles, order)), "order", nullptr},
    {R3D_MT_SVEC3, int32_t(offsetof(TransformEuler, translation)), "translation", nullptr},
};
const RecordMember s_xform_look_members[] = {
    {R3D_MT_SVEC3, int32_t(offsetof(TransformLookUp, direction)), "direction", nullptr},
    {R3D_MT_SVEC3, int32_t(offsetof(TransformLookUp, up)), "up", nullptr},
    {R3D_MT_SVEC3, int32_t(offsetof(TransformLookUp, translation)), "translation", nullptr},
};
// The translation sits at the same offset as in the matrix form, after the three axis rows, which
// this record doesn't store.
const RecordMember s_xform_translation_members[] = {
    {R3D_MT_SVEC3, 3 * ROW, "translation", nullptr},
};

#undef MEMBER

// The length comes from the array's type, so adding a member to a table can't leave its template
// with an old count.
template <size_t N>
constexpr int32_t count_of(const RecordMember (&)[N]) {
  return int32_t(N);
}

}  // namespace

const RecordTemplate g_r3d_model_tmpl = {"model", count_of(s_model_members), s_model_members, int32_t(sizeof(Model))};
const RecordTemplate g_r3d_model_tmpl_old = {"model_v1", count_of(s_model_members_old), s_model_members_old,
                                             int32_t(sizeof(Model))};
const RecordTemplate g_r3d_vertex_tmpl = {"vertex", count_of(s_vertex_members), s_vertex_members,
                                          int32_t(sizeof(Vertex))};
const RecordTemplate g_r3d_vertex_uv_tmpl_old = {"vertex_uv_v1", count_of(s_vertex_uv_members_old),
                                                 s_vertex_uv_members_old, int32_t(sizeof(Vertex))};
const RecordTemplate g_r3d_vertex_tmpl_old = {"vertex_v1", count_of(s_vertex_members_old), s_vertex_members_old,
                                              int32_t(sizeof(Vertex))};
const RecordTemplate g_r3d_map_coords_tmpl = {"map_coords", count_of(s_map_members), s_map_members,
                                              int32_t(sizeof(Vertex))};
const RecordTemplate g_r3d_face_tmpl = {"face", count_of(s_face_members), s_face_members, int32_t(sizeof(Face))};
const RecordTemplate g_r3d_face_tmpl_old = {"face_v1", count_of(s_face_members_old), s_face_members_old,
                                            int32_t(sizeof(OldFaceRecord))};
const RecordTemplate g_r3d_mtl_tmpl = {"material", count_of(s_mtl_members), s_mtl_members, int32_t(sizeof(Material))};
const RecordTemplate g_r3d_mtl_tmpl_old = {"material_v1", count_of(s_mtl_members_old), s_mtl_members_old,
                                           int32_t(sizeof(Material))};
const RecordTemplate g_r3d_node_tmpl = {"node", count_of(s_node_members), s_node_members, int32_t(sizeof(SceneNode))};
const RecordTemplate g_r3d_light_tmpl = {"light", count_of(s_light_members), s_light_members, int32_t(sizeof(Light))};
const RecordTemplate g_r3d_camera_tmpl = {"camera", count_of(s_camera_members), s_camera_members,
                                          int32_t(sizeof(Camera))};
const RecordTemplate g_r3d_bounds_tmpl = {"bounds", count_of(s_bounds_members), s_bounds_members,
                                          int32_t(sizeof(Bounds))};
const RecordTemplate g_r3d_clip_plane_tmpl = {"clip_plane", count_of(s_clip_members), s_clip_members,
                                              int32_t(sizeof(ClipPlane))};

namespace {
// All the transform templates carry the size of TransformData, because each one is read into the
// same data field of a Transform, whichever form its kind selects.
const RecordTemplate s_xform_matrix_tmpl = {"xform_matrix", count_of(s_xform_matrix_members), s_xform_matrix_members,
                                            int32_t(sizeof(TransformData))};
const RecordTemplate s_xform_lp_tmpl = {"xform_lp_matrix", count_of(s_xform_matrix_members), s_xform_matrix_members,
                                        int32_t(sizeof(TransformData))};
const RecordTemplate s_xform_quat_tmpl = {"xform_quaternion", count_of(s_xform_quat_members), s_xform_quat_members,
                                          int32_t(sizeof(TransformData))};
const RecordTemplate s_xform_euler_tmpl = {"xform_euler", count_of(s_xform_euler_members), s_xform_euler_members,
                                           int32_t(sizeof(TransformData))};
const RecordTemplate s_xform_look_tmpl = {"xform_look_up", count_of(s_xform_look_members), s_xform_look_members,
                                          int32_t(sizeof(TransformData))};
const RecordTemplate s_xform_translation_tmpl = {"xform_translation", count_of(s_xform_translation_members),
                                                 s_xform_translation_members, int32_t(sizeof(TransformData))};
}  // namespace

// Indexed by transform kind, in step with the chunk ids below: chunk 46 is entry 3, the Euler
// form. The last kind has no template, so its chunk carries no record.
const RecordTemplate* const g_r3d_xform_tmpls[R3D_XFORM_KIND_COUNT] = {
    &s_xform_matrix_tmpl,      &s_xform_lp_tmpl, &s_xform_quat_tmpl, &s_xform_euler_tmpl, &s_xform_look_tmpl,
    &s_xform_translation_tmpl, nullptr,
};
const uint32_t g_r3d_xform_chunk_ids[R3D_XFORM_KIND_COUNT] = {43, 44, 45, 46, 47, 48, 49};
// s_node_entries spells out the numbers 43 to 49, so moving the first id or adding a kind has to
// stop the build until that table is changed too.
static_assert(R3D_CHUNK_TRANSFORM_FIRST == 43 && R3D_XFORM_KIND_COUNT == 7);

namespace {

// ---- shared reading helpers ----

constexpr uint32_t COUNT_MAX = 0xFFFF;  // vertex and face counts are 16-bit

const char* name_of(const char* name) { return name ? name : "(no name)"; }

// The top of the load stack when it is of the type; otherwise a violation naming the
// file and the chunk (null).
void* top_of(ChunkFile* cf, int32_t type, const char* what) {
  if (r3d_lstack_top_type() != type) {
    r3d_cfile_violation(cf, "chunk %u: no %s to hold it", unsigned(cf->chunk_id), what);
    return nullptr;
  }
  return r3d_lstack_top(type, nullptr);
}
void* pop_of(ChunkFile* cf, int32_t type, const char* what, int32_t* count = nullptr) {
  // The type is checked before anything is popped, so an unexpected entry stays on the stack,
  // where drop_above can free it.
  if (!top_of(cf, type, what)) return nullptr;
  return r3d_lstack_pop(type, count);
}

int32_t push(ChunkFile* cf, int32_t type, void* data, int32_t count) {
  // The depth is tested first so that the report can name the file. On either failure the data has
  // not been taken over, and the caller still has to free it.
  if (g_r3d_load_depth >= R3D_LSTACK_SIZE) {
    r3d_cfile_violation(cf, "objects nested more than %d deep", int(R3D_LSTACK_SIZE));
    return -1;
  }
  if (r3d_lstack_push(type, data, count) != 0) {
    cf->failed = 1;  // reported by the load stack
    return -1;
  }
  return 0;
}

// Reads a record whose texts become blocks under parent.
bool read_record(ChunkFile* cf, const RecordTemplate* tmpl, void* record, void* parent) {
  // The texts become children of the object being read, so freeing that object after a failure
  // takes them along. The former parent is put back because the ChunkFile is shared by all
  // handlers.
  void* saved = cf->parent;
  cf->parent = parent;
  const int32_t ok = cf->ops->record_read(cf, tmpl, record);
  cf->parent = saved;
  return ok && !cf->failed;
}

// The units one record of a template without texts takes in the file's encoding.
uint32_t record_units(ChunkFile* cf, const RecordTemplate* tmpl) {
  alignas(16) static const uint8_t s_zero[256] = {};
  static_assert(sizeof s_zero >= sizeof(Vertex) && sizeof s_zero >= sizeof(Face) &&
                sizeof s_zero >= sizeof(OldFaceRecord));
  // Every record of such a template takes the same number of units, so an all-zero one can be
  // measured. A template with texts would not work here, since its size varies with the text.
  R3D_ASSERT(tmpl->record_size <= int32_t(sizeof s_zero));
  return cf->ops->record_size(cf, tmpl, s_zero);
}

// Whether n records of the template (of a fixed size) fit what is left of the chunk.
bool records_fit(ChunkFile* cf, uint32_t n, const RecordTemplate* tmpl) {
  if (n > COUNT_MAX) {
    r3d_cfile_violation(cf, "chunk %u: %u records, at most %u", unsigned(cf->chunk_id), unsigned(n),
                        unsigned(COUNT_MAX));
    return false;
  }
  // This test runs before the callers allocate, so a count read from the file can't ask for more
  // memory than its chunk could fill. The product is taken in 64 bits. For example, 1000 records
  // of 16 units don't fit when 12000 are left. A negative chunk_left skips the test.
  const uint64_t each = record_units(cf, tmpl);
  if (cf->chunk_left >= 0 && uint64_t(n) * each > uint64_t(cf->chunk_left)) {
    r3d_cfile_violation(cf, "chunk %u: %u records do not fit its length", unsigned(cf->chunk_id), unsigned(n));
    return false;
  }
  return true;
}

// The number of records of the template that the chunk's whole length holds (older
// chunks without a count), or -1 after a violation.
int32_t records_in_length(ChunkFile* cf, uint32_t length, const RecordTemplate* tmpl) {
  const uint32_t each = record_units(cf, tmpl);
  // With 12 units per record a length of 120 gives 10 records, while 125 is refused. Testing each
  // for 0 first keeps the remainder from dividing by zero.
  if (each == 0 || length % each != 0) {
    r3d_cfile_violation(cf, "chunk %u: length %u is not a whole number of records", unsigned(cf->chunk_id),
                        unsigned(length));
    return -1;
  }
  if (length / each > COUNT_MAX) {
    r3d_cfile_violation(cf, "chunk %u: %u records, at most %u", unsigned(cf->chunk_id), unsigned(length / each),
                        unsigned(COUNT_MAX));
    return -1;
  }
  return int32_t(length / each);
}

// Reads exactly n records into records; false after a violation.
bool read_records(ChunkFile* cf, const RecordTemplate* tmpl, void* records, uint32_t n) {
  // A short read need not have failed the file by itself, so a shortfall is turned into a
  // violation here. Callers can then rely on the result alone.
  const int32_t got = r3d_cfile_struct_read_many(cf, tmpl, records, int32_t(n));
  if (!cf->failed && got != int32_t(n))
    r3d_cfile_violation(cf, "chunk %u: %d of %u records", unsigned(cf->chunk_id), int(got), unsigned(n));
  return !cf->failed;
}

void* allocate(ChunkFile* cf, void* parent, size_t size, uint32_t class_id) {
  // A size of 0 is raised to 1 byte, so that a null result means a failure and nothing else.
  // h_face_materials depends on this for a model without faces.
  void* p = r3d_res_allocate(parent, size ? size : 1, class_id);
  if (!p) r3d_cfile_violation(cf, "no memory for %zu bytes", size);
  return p;
}

// Frees an object left on the load stack by its type.
void free_entry(const LoadStackEntry& e) {
  // Models, materials and nodes have free functions of their own. The default case covers what is
  // a plain block: pending arrays, name lists, transforms and type data.
  switch (e.type) {
    case R3D_LS_MODEL: r3d_model_free(static_cast<Model*>(e.data)); break;
    case R3D_LS_MATERIAL: r3d_mtl_free(static_cast<Material*>(e.data)); break;
    case R3D_LS_NODE: r3d_node_free(static_cast<SceneNode*>(e.data)); break;
    default: r3d_res_free(e.data); break;
  }
}

// Frees every entry readers left above the file.
void drop_above(int32_t base) {
  while (g_r3d_load_depth > base) {
    // The entry is copied and the depth lowered before the object is freed, so the stack doesn't
    // hold a pointer to freed memory. A file entry ends the sweep, because free_entry would treat
    // it as a plain block.
    const LoadStackEntry e = g_r3d_load_stack[g_r3d_load_depth - 1];
    if (e.type == R3D_LS_FILE) break;
    g_r3d_load_depth--;
    free_entry(e);
  }
}

// ---- model handlers ----

Model* top_model(ChunkFile* cf) { return static_cast<Model*>(top_of(cf, R3D_LS_MODEL, "model")); }

// Replaces the model's name by the one a record read left in it.
void free_old_name(Model* m, const char* old) {
  // The comparison covers a read that stopped before replacing the name, and the child test covers
  // a name that isn't a block of this model. In both cases the old text must not be freed.
  if (old && old != m->name && r3d_res_is_child(m, old)) r3d_res_free(const_cast<char*>(old));
}

Model* new_model(ChunkFile* cf, const RecordTemplate* tmpl, bool mask) {
  Model* m = r3d_model_allocate(nullptr, 0, 0);
  if (!m) {
    r3d_cfile_violation(cf, "no memory for a model");
    return nullptr;
  }
  // The model is its own record's parent, so r3d_model_free also releases a name that was read
  // before the failure.
  if (!read_record(cf, tmpl, m, m)) {
    r3d_model_free(m);
    return nullptr;
  }
  // Bits outside R3D_MODEL_FILE_FLAGS describe state that a file may not set, so they are dropped
  // here, just as r3d_model_write drops them.
  if (mask) m->flags &= R3D_MODEL_FILE_FLAGS;
  return m;
}

// Reads a model record by the template and pushes the new model.
int32_t push_new_model(ChunkFile* cf, const RecordTemplate* tmpl, bool mask) {
  Model* m = new_model(cf, tmpl, mask);
  if (!m) return -1;
  if (push(cf, R3D_LS_MODEL, m, 1) != 0) {
    r3d_model_free(m);
    return -1;
  }
  return 0;
}

int32_t h_model(ChunkFile* cf, uint32_t, uint32_t, uint32_t) { return push_new_model(cf, &g_r3d_model_tmpl, true); }

int32_t h_model_old(ChunkFile* cf, uint32_t, uint32_t, uint32_t) {
  return push_new_model(cf, &g_r3d_model_tmpl_old, false);
}

// An older model record: the model takes the pending face and vertex arrays.
int32_t h_model_adopt(ChunkFile* cf, uint32_t, uint32_t, uint32_t) {
  Model* m = new_model(cf, &g_r3d_model_tmpl, true);
  if (!m) return -1;
  // Here the arrays come before the model. The faces must lie above the vertices, as they do when
  // the chunks run vertices, names, faces, model. With the two swapped, the vertices would be
  // taken and the faces left beneath the model, and read_objects would then find two entries and
  // report the file.
  if (r3d_lstack_top_type() == R3D_LS_FACES) {
    int32_t n = 0;
    m->faces = static_cast<Face*>(r3d_lstack_pop(R3D_LS_FACES, &n));
    m->face_count = uint16_t(n);
    // The pending arrays were allocated under the global anchor. Making them children of the model
    // hands over their ownership, so from here r3d_model_free releases them, including when the
    // push below fails.
    r3d_res_add_child(m, m->faces);
  }
  if (r3d_lstack_top_type() == R3D_LS_VERTICES) {
    int32_t n = 0;
    m->vertices = static_cast<Vertex*>(r3d_lstack_pop(R3D_LS_VERTICES, &n));
    m->vertex_count = uint16_t(n);
    r3d_res_add_child(m, m->vertices);
  }
  if (push(cf, R3D_LS_MODEL, m, 1) != 0) {
    r3d_model_free(m);
    return -1;
  }
  return 0;
}

int32_t h_model_amend(ChunkFile* cf, uint32_t, uint32_t, uint32_t) {
  Model* m = top_model(cf);
  if (!m) return -1;
  // The record read overwrites the name pointer, so the old one is kept to be freed afterwards.
  // That happens on failure too; the model itself stays on the stack for drop_above.
  const char* old = m->name;
  const bool ok = read_record(cf, &g_r3d_model_tmpl, m, m);
  free_old_name(m, old);
  m->flags &= R3D_MODEL_FILE_FLAGS;
  return ok ? 0 : -1;
}

int32_t h_vertices(ChunkFile* cf, uint32_t, uint32_t, uint32_t n) {
  Model* m = top_model(cf);
  if (!m) return -1;
  // A second array would replace the pointer and the count that earlier map coordinates were
  // checked against.
  if (m->vertices) {
    r3d_cfile_violation(cf, "model %s: a second vertex array", name_of(m->name));
    return -1;
  }
  if (!records_fit(cf, n, &g_r3d_vertex_tmpl)) return -1;
  if (n == 0) return 0;
  auto* v = static_cast<Vertex*>(allocate(cf, m, sizeof(Vertex) * n, R3D_CLASS_VERTICES));
  if (!v) return -1;
  if (!read_records(cf, &g_r3d_vertex_tmpl, v, n)) {
    r3d_res_free(v);
    return -1;
  }
  // The array is attached after the whole read has succeeded, so a failed read leaves the model
  // without a pointer to the freed block. The cast is exact, since records_fit has limited n to
  // 65535.
  m->vertices = v;
  m->vertex_count = uint16_t(n);
  return 0;
}

int32_t h_map_coords(ChunkFile* cf, uint32_t, uint32_t, uint32_t n) {
  Model* m = top_model(cf);
  if (!m) return -1;
  // Map coordinates are written into existing vertices, so the vertex chunk has to come first.
  // There may be fewer of them than vertices; the remaining vertices keep the u and v they had.
  if (n > m->vertex_count || (n && !m->vertices)) {
    r3d_cfile_violation(cf, "model %s: map coordinates for %u vertices, it has %u", name_of(m->name), unsigned(n),
                        unsigned(m->vertex_count));
    return -1;
  }
  if (!records_fit(cf, n, &g_r3d_map_coords_tmpl)) return -1;
  return n == 0 || read_records(cf, &g_r3d_map_coords_tmpl, m->vertices, n) ? 0 : -1;
}

Face* read_faces(ChunkFile* cf, Model* m, uint32_t n) {
  if (m->faces) {
    r3d_cfile_violation(cf, "model %s: a second face array", name_of(m->name));
    return nullptr;
  }
  if (!records_fit(cf, n, &g_r3d_face_tmpl)) return nullptr;
  // Null is returned both for no faces and for a failure, so the callers have to look at
  // cf->failed to tell the two apart.
  if (n == 0) return nullptr;
  auto* f = static_cast<Face*>(allocate(cf, m, sizeof(Face) * n, R3D_CLASS_FACES));
  if (!f) return nullptr;
  if (!read_records(cf, &g_r3d_face_tmpl, f, n)) {
    r3d_res_free(f);
    return nullptr;
  }
  m->faces = f;
  m->face_count = uint16_t(n);
  return f;
}

int32_t h_faces(ChunkFile* cf, uint32_t, uint32_t, uint32_t n) {
  Model* m = top_model(cf);
  if (!m) return -1;
  read_faces(cf, m, n);
  return cf->failed ? -1 : 0;
}

// Older counted faces: the smoothing field holds a group number (0: every group).
int32_t h_faces_group(ChunkFile* cf, uint32_t, uint32_t, uint32_t n) {
  Model* m = top_model(cf);
  if (!m) return -1;
  Face* f = read_faces(cf, m, n);
  if (cf->failed) return -1;
  for (uint32_t i = 0; f && i < n; i++) {
    const uint32_t group = f[i].smoothing;
    // Group 1 becomes bit 0 (0x0001) and group 5 becomes bit 4 (0x0010). Numbers above 16 wrap
    // round, so group 17 shares bit 0 with group 1. Group 0 sets all sixteen bits.
    f[i].smoothing = group == 0 ? uint16_t(0xFFFF) : uint16_t(1u << ((group - 1) % 16));
  }
  return 0;
}

int32_t h_material_names(ChunkFile* cf, uint32_t, uint32_t, uint32_t k) {
  if (!top_model(cf)) return -1;
  // The list has one entry more than there are names, because index 0 means no material: names 1
  // to k go to entries 1 to k. The list is pushed above the model and waits there for the face
  // materials chunk.
  auto** list = static_cast<Material**>(
      allocate(cf, g_r3d_anchor3d, sizeof(Material*) * (size_t(k) + 1), R3D_CLASS_MATERIAL_LIST));
  if (!list) return -1;
  char name[R3D_CFILE_TEXT_MAX + 1];
  for (uint32_t i = 0; i < k; i++) {
    cf->ops->name_read(cf, name);
    if (cf->failed) {
      r3d_res_free(list);
      return -1;
    }
    list[i + 1] = name[0] ? r3d_mtl_find(name) : nullptr;
  }
  if (push(cf, R3D_LS_MATERIAL_LIST, list, int32_t(k + 1)) != 0) {
    r3d_res_free(list);
    return -1;
  }
  return 0;
}

int32_t h_face_materials(ChunkFile* cf, uint32_t, uint32_t, uint32_t) {
  int32_t count = 0;
  // The name list lies above its model, so it has to be popped before the model can be seen at the
  // top. From here this handler owns the list and frees it on every way out.
  auto** list = static_cast<Material**>(pop_of(cf, R3D_LS_MATERIAL_LIST, "material name list", &count));
  if (!list) return -1;
  Model* m = top_model(cf);
  if (!m) {
    r3d_res_free(list);
    return -1;
  }
  // The block may hold a unit per face at most (the read refuses more).
  uint32_t units = m->face_count;
  auto* block = static_cast<uint16_t*>(allocate(cf, g_r3d_anchor3d, sizeof(uint16_t) * units, R3D_CLASS_SCRATCH));
  // The loop runs to the count block_read leaves in units, so faces past the end of a shorter
  // block keep their material. With three names the count is 4: index 0 gives no material, 3 gives
  // the third name, and 9 is out of range and gives none.
  if (block && cf->ops->block_read(cf, block, &units, sizeof(uint16_t), R3D_CLASS_SCRATCH))
    for (uint32_t i = 0; i < units; i++) m->faces[i].material = block[i] < uint32_t(count) ? list[block[i]] : nullptr;
  r3d_res_free(block);
  r3d_res_free(list);
  return cf->failed ? -1 : 0;
}

// Older vertex arrays without a count, pushed as pending arrays.
int32_t read_pending_vertices(ChunkFile* cf, uint32_t length, const RecordTemplate* tmpl) {
  const int32_t n = records_in_length(cf, length, tmpl);
  // An empty chunk pushes nothing, and the model that follows then finds no vertices to adopt.
  if (n <= 0) return n < 0 ? -1 : 0;
  // There is no model yet in this older order of chunks, so the array hangs from the global anchor
  // until h_model_adopt takes it over.
  auto* v = static_cast<Vertex*>(allocate(cf, g_r3d_anchor3d, sizeof(Vertex) * size_t(n), R3D_CLASS_VERTICES));
  if (!v) return -1;
  if (!read_records(cf, tmpl, v, uint32_t(n)) || push(cf, R3D_LS_VERTICES, v, n) != 0) {
    r3d_res_free(v);
    return -1;
  }
  return 0;
}
int32_t h_old_vertices_uv(ChunkFile* cf, uint32_t, uint32_t length, uint32_t) {
  return read_pending_vertices(cf, length, &g_r3d_vertex_uv_tmpl_old);
}
int32_t h_old_vertices(ChunkFile* cf, uint32_t, uint32_t length, uint32_t) {
  return read_pending_vertices(cf, length, &g_r3d_vertex_tmpl_old);
}

// The names of an older name block (zero-ended; the last may end with the block): their
// number, and with a list each one's material.
uint32_t block_names(const char* text, uint32_t bytes, Material** list) {
  uint32_t k = 0;
  // The loop runs one step past the last byte so that a name without a closing zero is still
  // ended. For the six bytes "ab", 0, 0, "cd" it finds ab at i = 2, skips the empty name at i = 3
  // and finds cd at i = 6, which makes two names.
  for (uint32_t i = 0, start = 0; i <= bytes; i++) {
    if (i < bytes && text[i] != 0) continue;
    if (i > start) {
      if (list) {
        char name[R3D_CFILE_TEXT_MAX + 1];
        // Longer names are cut to R3D_CFILE_TEXT_MAX characters, which leaves room for the closing
        // zero.
        const uint32_t n = i - start < R3D_CFILE_TEXT_MAX ? i - start : uint32_t(R3D_CFILE_TEXT_MAX);
        std::memcpy(name, text + start, n);
        name[n] = 0;
        list[k] = r3d_mtl_find(name);
      }
      k++;
    }
    start = i + 1;
  }
  return k;
}

// An older name list: one block of zero-ended names, without the null entry 0.
int32_t h_old_name_block(ChunkFile* cf, uint32_t, uint32_t, uint32_t) {
  uint32_t bytes = 0;
  auto* text = static_cast<char*>(cf->ops->block_read(cf, nullptr, &bytes, 1, R3D_CLASS_MATERIAL_LIST));
  if (!text) return -1;
  // The first pass counts the names to size the list and the second fills it. Both use the same
  // function, so they agree on which empty names are skipped.
  const uint32_t k = block_names(text, bytes, nullptr);
  Material** list = nullptr;
  if (k) list = static_cast<Material**>(allocate(cf, g_r3d_anchor3d, sizeof(Material*) * k, R3D_CLASS_MATERIAL_LIST));
  if (list) block_names(text, bytes, list);
  r3d_res_free(text);
  // A block without names leaves nothing on the stack, and h_old_faces then gives its faces no
  // material.
  if (k == 0 || !list) return cf->failed ? -1 : 0;
  if (push(cf, R3D_LS_MATERIAL_LIST, list, int32_t(k)) != 0) {
    r3d_res_free(list);
    return -1;
  }
  return 0;
}

// Older faces without a count: material indices into the pending name list (which they
// use up); smoothing 0 means every group. Pushed as a pending array.
int32_t h_old_faces(ChunkFile* cf, uint32_t, uint32_t length, uint32_t) {
  // The name list is taken whether or not any faces follow. Left on the stack, it would hide the
  // vertices from h_model_adopt.
  Material** list = nullptr;
  int32_t count = 0;
  if (r3d_lstack_top_type() == R3D_LS_MATERIAL_LIST)
    list = static_cast<Material**>(r3d_lstack_pop(R3D_LS_MATERIAL_LIST, &count));
  const int32_t n = records_in_length(cf, length, &g_r3d_face_tmpl_old);
  OldFaceRecord* old = nullptr;
  Face* faces = nullptr;
  if (n > 0) {
    old =
        static_cast<OldFaceRecord*>(allocate(cf, g_r3d_anchor3d, sizeof(OldFaceRecord) * size_t(n), R3D_CLASS_SCRATCH));
    if (old) faces = static_cast<Face*>(allocate(cf, g_r3d_anchor3d, sizeof(Face) * size_t(n), R3D_CLASS_FACES));
  }
  if (faces && read_records(cf, &g_r3d_face_tmpl_old, old, uint32_t(n))) {
    // The index counts from 0 here, unlike in the newer face materials chunk: with two names, 0 is
    // the first, 1 is the second and 2 or more gives no material.
    for (int32_t i = 0; i < n; i++) {
      faces[i].a = old[i].a;
      faces[i].b = old[i].b;
      faces[i].c = old[i].c;
      faces[i].smoothing = old[i].smoothing ? old[i].smoothing : uint16_t(0xFFFF);
      faces[i].edge_flags = old[i].edge_flags;
      faces[i].material = list && old[i].material < count ? list[old[i].material] : nullptr;
    }
  }
  r3d_res_free(old);
  r3d_res_free(list);
  // An empty face chunk also ends here, with null faces and no failure, and returns 0. In the
  // other cases the array has no owner yet and is freed.
  if (cf->failed || !faces || push(cf, R3D_LS_FACES, faces, n) != 0) {
    r3d_res_free(faces);
    return cf->failed ? -1 : 0;
  }
  return 0;
}

// A model is whole when every face names vertices it has.
bool model_complete(ChunkFile* cf, void* object) {
  const Model* m = static_cast<const Model*>(object);
  // This waits until the object is finished because the face handlers accept a face chunk before
  // the vertices it refers to have arrived.
  for (uint32_t i = 0; m->faces && i < m->face_count; i++) {
    const Face& f = m->faces[i];
    // Checking the largest of the three indices covers all of them. A face 0, 7, 3 in a model of 7
    // vertices has worst = 7 and is refused, since the valid indices are 0 to 6.
    const uint16_t worst = f.a > f.b ? (f.a > f.c ? f.a : f.c) : (f.b > f.c ? f.b : f.c);
    if (worst >= m->vertex_count || !m->vertices) {
      r3d_cfile_violation(cf, "model %s: face %u names vertex %u of %u", name_of(m->name), unsigned(i), unsigned(worst),
                          unsigned(m->vertex_count));
      return false;
    }
  }
  return true;
}

// The middle number is 1 for the handlers that use their last argument, the count of records. The
// older arrays without a count work from the chunk's length instead. The end chunk stops the
// reader, so that each call of r3d_cfile_chunks_read delivers one object.
const ChunkHandlerEntry s_model_entries[] = {
    {R3D_CHUNK_MODEL, 0, h_model},
    {R3D_CHUNK_VERTICES, 1, h_vertices},
    {R3D_CHUNK_MAP_COORDS, 1, h_map_coords},
    {R3D_CHUNK_FACES, 1, h_faces},
    {R3D_CHUNK_MATERIAL_NAMES, 1, h_material_names},
    {R3D_CHUNK_FACE_MATERIALS, 0, h_face_materials},
    {R3D_CHUNK_OLD_VERTICES_UV, 0, h_old_vertices_uv},
    {R3D_CHUNK_OLD_VERTICES, 0, h_old_vertices},
    {R3D_CHUNK_OLD_NAME_BLOCK, 0, h_old_name_block},
    {R3D_CHUNK_OLD_FACES, 0, h_old_faces},
    {R3D_CHUNK_OLD_FACES_GROUP, 1, h_faces_group},
    {R3D_CHUNK_OLD_MODEL_ADOPT, 0, h_model_adopt},
    {R3D_CHUNK_OLD_MODEL, 0, h_model_old},
    {R3D_CHUNK_MODEL_AMEND, 0, h_model_amend},
    {R3D_CHUNK_END, 0, r3d_cfile_handler_stop},
};

// ---- scene node handlers ----

SceneNode* top_node(ChunkFile* cf) { return static_cast<SceneNode*>(top_of(cf, R3D_LS_NODE, "scene node")); }

// Loading and writing share this test: node_complete refuses a loaded node that lacks its data,
// and r3d_node_write refuses to save one, so a saved node passes the check when it is read back.
bool has_type_data(uint8_t type) {
  return type == R3D_NODE_LIGHT || type == R3D_NODE_CAMERA || type == R3D_NODE_BOUNDS || type == R3D_NODE_BOUNDS_ALL ||
         type == R3D_NODE_CLIP_PLANE;
}

// A node is whole when a light, camera, culling box or clip plane has its data.
bool node_complete(ChunkFile* cf, void* object) {
  const SceneNode* n = static_cast<const SceneNode*>(object);
  if (has_type_data(n->type) && !n->type_data) {
    r3d_cfile_violation(cf, "node %s of type %u has no type data", name_of(n->name), unsigned(n->type));
    return false;
  }
  return true;
}

int32_t h_node(ChunkFile* cf, uint32_t, uint32_t, uint32_t) {
  SceneNode* n = r3d_node_allocate(R3D_NODE_GROUP, nullptr);
  if (!n) {
    r3d_cfile_violation(cf, "no memory for a scene node");
    return -1;
  }
  if (!read_record(cf, &g_r3d_node_tmpl, n, n)) {
    r3d_node_free(n);
    return -1;
  }
  // The node record holds no transform, and the writer leaves out the transform chunks for the
  // identity. A node without them must therefore start as the identity.
  n->transform.kind = R3D_XFORM_IDENTITY;
  if (push(cf, R3D_LS_NODE, n, 1) != 0) {
    r3d_node_free(n);
    return -1;
  }
  return 0;
}

int32_t h_transform(ChunkFile* cf, uint32_t id, uint32_t, uint32_t) {
  // The chunk's position in the id table is the transform kind: id 45 gives kind 2, the
  // quaternion. Not finding it means that the handler table and the id table disagree, which is a
  // program error and not a damaged file, hence the assertion report.
  uint32_t kind = 0;
  while (kind < R3D_XFORM_KIND_COUNT && g_r3d_xform_chunk_ids[kind] != id) kind++;
  if (kind == R3D_XFORM_KIND_COUNT) {
    r3d_err_assert("a transform chunk id of the table", R3D_SOURCE, __LINE__);
    cf->failed = 1;
    return -1;
  }
  auto* t = static_cast<Transform*>(allocate(cf, g_r3d_anchor3d, sizeof(Transform), R3D_CLASS_TRANSFORM));
  if (!t) return -1;
  t->kind = uint16_t(kind);
  // The kind without a template skips the read and is pushed with its data as allocated. Texts
  // would belong to t, so freeing t is the whole cleanup.
  if ((g_r3d_xform_tmpls[kind] && !read_record(cf, g_r3d_xform_tmpls[kind], &t->data, t)) ||
      push(cf, R3D_LS_TRANSFORM, t, 1) != 0) {
    r3d_res_free(t);
    return -1;
  }
  return 0;
}

int32_t h_node_transform(ChunkFile* cf, uint32_t, uint32_t, uint32_t) {
  // The transform was pushed after its node, so it has to come off before the node can be reached.
  // Its kind and data are copied into the node and the block is then freed.
  auto* t = static_cast<Transform*>(pop_of(cf, R3D_LS_TRANSFORM, "transform"));
  if (!t) return -1;
  SceneNode* n = top_node(cf);
  if (n) {
    n->transform.kind = t->kind;
    n->transform.data = t->data;
  }
  r3d_res_free(t);
  return n ? 0 : -1;
}

int32_t h_node_material(ChunkFile* cf, uint32_t, uint32_t, uint32_t) {
  SceneNode* n = top_node(cf);
  if (!n) return -1;
  char name[R3D_CFILE_TEXT_MAX + 1];
  cf->ops->name_read(cf, name);
  if (cf->failed) return -1;
  // The file stores a name, and the pointer is looked up once, at this moment. Materials that a
  // node file refers to should therefore be in place before it is loaded; the same holds for
  // models in h_node_model.
  n->material = r3d_mtl_find(name);
  return 0;
}

int32_t h_node_model(ChunkFile* cf, uint32_t, uint32_t, uint32_t) {
  SceneNode* n = top_node(cf);
  if (!n) return -1;
  char name[R3D_CFILE_TEXT_MAX + 1];
  cf->ops->name_read(cf, name);
  if (cf->failed) return -1;
  n->model = r3d_model_find(name);
  return 0;
}

// The type data records: chunk ids, load stack types, classes and templates.
struct TypeData {
  // Type data arrives in two steps: the record chunk builds the object on the load stack, and the
  // attach chunk moves it into the node below.
  uint32_t record_chunk;
  uint32_t attach_chunk;
  int32_t stack_type;
  uint32_t class_id;
  size_t size;
  const RecordTemplate* tmpl;
  // Used in the reports.
  const char* what;
};
// The order of the entries matters, because takes() refers to them by index.
const TypeData s_type_data[] = {
    {R3D_CHUNK_LIGHT, R3D_CHUNK_NODE_LIGHT, R3D_LS_LIGHT, R3D_CLASS_LIGHT, sizeof(Light), &g_r3d_light_tmpl, "light"},
    {R3D_CHUNK_CAMERA, R3D_CHUNK_NODE_CAMERA, R3D_LS_CAMERA, R3D_CLASS_CAMERA, sizeof(Camera), &g_r3d_camera_tmpl,
     "camera"},
    {R3D_CHUNK_BOUNDS, R3D_CHUNK_NODE_BOUNDS, R3D_LS_BOUNDS, R3D_CLASS_BOUNDS, sizeof(Bounds), &g_r3d_bounds_tmpl,
     "culling box"},
    {R3D_CHUNK_CLIP_PLANE, R3D_CHUNK_NODE_CLIP_PLANE, R3D_LS_CLIP_PLANE, R3D_CLASS_CLIP_PLANE, sizeof(ClipPlane),
     &g_r3d_clip_plane_tmpl, "clip plane"},
};

// Whether a node of the type takes the type data of entry i.
bool takes(uint8_t type, size_t i) {
  // The cases follow s_type_data: 0 light, 1 camera, 2 culling box, 3 clip plane. A new entry
  // needs its own case here, or it would be matched to clip plane nodes by the default.
  switch (i) {
    case 0: return type == R3D_NODE_LIGHT;
    case 1: return type == R3D_NODE_CAMERA;
    case 2: return type == R3D_NODE_BOUNDS || type == R3D_NODE_BOUNDS_ALL;
    default: return type == R3D_NODE_CLIP_PLANE;
  }
}

int32_t h_type_record(ChunkFile* cf, uint32_t id, uint32_t, uint32_t) {
  for (const TypeData& d : s_type_data) {
    if (d.record_chunk != id) continue;
    void* data = allocate(cf, g_r3d_anchor3d, d.size, d.class_id);
    if (!data) return -1;
    // The record is its own parent, so one free releases everything read so far. If the push
    // fails, the data still belongs to this handler.
    if (!read_record(cf, d.tmpl, data, data) || push(cf, d.stack_type, data, 1) != 0) {
      r3d_res_free(data);
      return -1;
    }
    return 0;
  }
  r3d_err_assert("a type data chunk of the table", R3D_SOURCE, __LINE__);
  cf->failed = 1;
  return -1;
}

int32_t h_type_attach(ChunkFile* cf, uint32_t id, uint32_t, uint32_t) {
  for (size_t i = 0; i < sizeof s_type_data / sizeof s_type_data[0]; i++) {
    const TypeData& d = s_type_data[i];
    if (d.attach_chunk != id) continue;
    // As with transforms, the data lies above its node and is popped first; until it is attached
    // below, this handler has to free it.
    void* data = pop_of(cf, d.stack_type, d.what);
    if (!data) return -1;
    SceneNode* n = top_node(cf);
    if (n && !takes(n->type, i))
      r3d_cfile_violation(cf, "node %s of type %u given %s data", name_of(n->name), unsigned(n->type), d.what);
    else if (n && n->type_data)
      r3d_cfile_violation(cf, "node %s: a second type data", name_of(n->name));
    // This one test covers a missing node, which top_of has already reported, as well as a wrong
    // type and a second attachment. Past it, n is known not to be null.
    if (cf->failed) {
      r3d_res_free(data);
      return -1;
    }
    n->type_data = data;
    r3d_res_add_child(n, data);  // freed with its node
    return 0;
  }
  r3d_err_assert("a type data chunk of the table", R3D_SOURCE, __LINE__);
  cf->failed = 1;
  return -1;
}

int32_t h_node_child(ChunkFile* cf, uint32_t, uint32_t, uint32_t) {
  auto* child = static_cast<SceneNode*>(pop_of(cf, R3D_LS_NODE, "child node"));
  if (!child) return -1;
  // read_objects checks the root of a tree and nothing beneath it, so each child is checked here,
  // when it is attached. At this point the child has been popped and must be freed if it can't be
  // given to a parent.
  SceneNode* parent = node_complete(cf, child) ? top_node(cf) : nullptr;
  if (!parent) {
    r3d_node_free(child);
    return -1;
  }
  r3d_node_add(parent, child);
  return 0;
}

// The transform chunks share one handler, as do the type records and their attachments; each looks
// up its chunk id to find out what it is reading.
const ChunkHandlerEntry s_node_entries[] = {
    {R3D_CHUNK_NODE, 0, h_node},
    {43, 0, h_transform},
    {44, 0, h_transform},
    {45, 0, h_transform},
    {46, 0, h_transform},
    {47, 0, h_transform},
    {48, 0, h_transform},
    {49, 0, h_transform},
    {R3D_CHUNK_NODE_TRANSFORM, 0, h_node_transform},
    {R3D_CHUNK_NODE_MATERIAL, 0, h_node_material},
    {R3D_CHUNK_NODE_MODEL, 0, h_node_model},
    {R3D_CHUNK_LIGHT, 0, h_type_record},
    {R3D_CHUNK_CAMERA, 0, h_type_record},
    {R3D_CHUNK_BOUNDS, 0, h_type_record},
    {R3D_CHUNK_CLIP_PLANE, 0, h_type_record},
    {R3D_CHUNK_NODE_LIGHT, 0, h_type_attach},
    {R3D_CHUNK_NODE_CAMERA, 0, h_type_attach},
    {R3D_CHUNK_NODE_BOUNDS, 0, h_type_attach},
    {R3D_CHUNK_NODE_CLIP_PLANE, 0, h_type_attach},
    {R3D_CHUNK_NODE_CHILD, 0, h_node_child},
    {R3D_CHUNK_END, 0, r3d_cfile_handler_stop},
};

// ---- material handlers ----

// The pixel buffer chunks of a material: the field, and whether the name is a texture
// map (else a shade table).
struct MtlBuffer {
  uint32_t chunk;
  size_t offset;
  // Chooses the lookup in h_material_buffer: r3d_map_find when true, r3d_table_find when false.
  bool map;
};
// Reading and writing both run from this table, so a new buffer needs an entry here and one in
// s_mtl_entries, without which its chunk would not reach the handler.
const MtlBuffer s_mtl_buffers[] = {
    {R3D_CHUNK_COLOUR_MAP, offsetof(Material, colour_map), true},
    {R3D_CHUNK_INDEX_SHADE, offsetof(Material, index_shade), false},
    {R3D_CHUNK_INDEX_BLEND, offsetof(Material, index_blend), false},
    {R3D_CHUNK_SCREENDOOR, offsetof(Material, screendoor), true},
    {R3D_CHUNK_INDEX_FOG, offsetof(Material, index_fog), false},
};

PixelBuffer** buffer_field(Material* m, const MtlBuffer& b) {
  // Adds the table's byte offset to the material's address, so one loop can reach all the buffer
  // fields without naming them.
  return reinterpret_cast<PixelBuffer**>(reinterpret_cast<uint8_t*>(m) + b.offset);
}

int32_t read_material(ChunkFile* cf, const RecordTemplate* tmpl) {
  Material* m = r3d_mtl_allocate(nullptr);
  if (!m) {
    r3d_cfile_violation(cf, "no memory for a material");
    return -1;
  }
  if (!read_record(cf, tmpl, m, m) || push(cf, R3D_LS_MATERIAL, m, 1) != 0) {
    r3d_mtl_free(m);
    return -1;
  }
  return 0;
}
int32_t h_material(ChunkFile* cf, uint32_t, uint32_t, uint32_t) { return read_material(cf, &g_r3d_mtl_tmpl); }
int32_t h_material_old(ChunkFile* cf, uint32_t, uint32_t, uint32_t) { return read_material(cf, &g_r3d_mtl_tmpl_old); }

// The material stays on the stack, since further buffer chunks may follow. A buffer is stored by
// name and looked up here, so it has to be findable when the material is read.
int32_t h_material_buffer(ChunkFile* cf, uint32_t id, uint32_t, uint32_t) {
  for (const MtlBuffer& b : s_mtl_buffers) {
    if (b.chunk != id) continue;
    auto* m = static_cast<Material*>(top_of(cf, R3D_LS_MATERIAL, "material"));
    if (!m) return -1;
    char name[R3D_CFILE_TEXT_MAX + 1];
    cf->ops->name_read(cf, name);
    if (cf->failed) return -1;
    *buffer_field(m, b) = b.map ? r3d_map_find(name) : r3d_table_find(name);
    return 0;
  }
  r3d_err_assert("a pixel buffer chunk of the material table", R3D_SOURCE, __LINE__);
  cf->failed = 1;
  return -1;
}

const ChunkHandlerEntry s_mtl_entries[] = {
    {R3D_CHUNK_MATERIAL, 0, h_material},           {R3D_CHUNK_OLD_MATERIAL, 0, h_material_old},
    {R3D_CHUNK_COLOUR_MAP, 0, h_material_buffer},  {R3D_CHUNK_INDEX_SHADE, 0, h_material_buffer},
    {R3D_CHUNK_INDEX_BLEND, 0, h_material_buffer}, {R3D_CHUNK_SCREENDOOR, 0, h_material_buffer},
    {R3D_CHUNK_INDEX_FOG, 0, h_material_buffer},   {R3D_CHUNK_END, 0, r3d_cfile_handler_stop},
};

// Materials have no part that must be present, but read_objects calls the check without testing it
// for null.
bool always_complete(ChunkFile*, void*) { return true; }

template <size_t N>
constexpr ChunkHandlerTable table_of(const ChunkHandlerEntry (&entries)[N]) {
  return {int32_t(N), entries};
}

}  // namespace

const ChunkHandlerTable g_r3d_model_handlers = table_of(s_model_entries);
const ChunkHandlerTable g_r3d_node_handlers = table_of(s_node_entries);
const ChunkHandlerTable g_r3d_mtl_handlers = table_of(s_mtl_entries);

namespace {

// ---- the load and count loops ----

struct FileKind {
  const ChunkHandlerTable* handlers;
  // Tells read_objects which type may be left on the load stack when a call stops.
  int32_t object_type;                            // the load stack type of the file's objects
  bool (*complete)(ChunkFile* cf, void* object);  // checks a finished object (reports when not)
  const char* what;
};
const FileKind s_model_kind = {&g_r3d_model_handlers, R3D_LS_MODEL, model_complete, "model"};
const FileKind s_node_kind = {&g_r3d_node_handlers, R3D_LS_NODE, node_complete, "scene node"};
const FileKind s_mtl_kind = {&g_r3d_mtl_handlers, R3D_LS_MATERIAL, always_complete, "material"};

// Reads objects until max are read or the file ends, storing them into out when given.
// The number read, or -1 when the file cannot be opened.
int32_t read_objects(const char* file_name, const FileKind& kind, void** out, int32_t max) {
  R3D_ASSERT(file_name != nullptr);
  ChunkFile* cf = file_name ? r3d_cfile_open(file_name, 0, R3D_SCALAR_FLOAT) : nullptr;
  if (!cf) return -1;
  // The depth is taken after opening, so entries that were already on the stack are not counted as
  // this file's objects and are not freed with them.
  const int32_t base = g_r3d_load_depth;
  int32_t n = 0;
  while (n < max) {
    const int32_t r = r3d_cfile_chunks_read(cf, kind.handlers);
    // After a stop at most the finished object may be left: anything else (an object
    // still open, a pending array or list) means the file is cut or damaged.
    const int32_t left = g_r3d_load_depth - base;
    // One entry of the right type is a finished object, and none means the file has ended. Two
    // entries, such as a node and a transform that was not attached, or a single name list, are
    // refused.
    if (r >= 0 && !cf->failed && (left > 1 || (left == 1 && r3d_lstack_top_type() != kind.object_type)))
      r3d_cfile_violation(cf, "the file ends inside a %s", kind.what);
    // The object is handled before r is tested for the end of the file, so a last object that is
    // closed by the file's end and not by an end chunk still counts.
    if (r >= 0 && !cf->failed && left == 1) {
      void* object = r3d_lstack_pop(kind.object_type, nullptr);
      if (kind.complete(cf, object)) {
        if (out) out[n] = object;
        n++;
      } else {
        // The object has left the stack by now, so drop_above can't reach it and it has to be
        // freed here.
        free_entry({kind.object_type, object, 1});
      }
    }
    if (cf->failed) drop_above(base);
    if (r <= 0 || cf->failed) break;
  }
  r3d_cfile_close(cf);
  // Objects finished before a failure stay in out and are counted: if the third of five models is
  // damaged, the result is 2.
  return n;
}

int32_t load_many(const char* file_name, const FileKind& kind, void** out, int32_t max) {
  R3D_ASSERT(out != nullptr || max == 0);
  if (!out || max <= 0) return 0;
  // The callers of the load functions get 0 both for a file that can't be opened and for one
  // without objects.
  const int32_t n = read_objects(file_name, kind, out, max);
  return n < 0 ? 0 : n;
}

int32_t file_count(const char* file_name, const FileKind& kind, int32_t* count) {
  // A null count returns success before the file is touched. Otherwise count is 0 on the way in
  // and stays 0 when the file can't be opened.
  if (!count) return R3D_OK;
  *count = 0;
  const int32_t n = read_objects(file_name, kind, nullptr, INT32_MAX);
  if (n < 0) return R3D_ERR_NOT_FOUND;
  *count = n;
  return R3D_OK;
}

// ---- writing ----

// A writer's refusal: the assertion report, and the file is failed so that the save
// gives 0 and leaves the old file.
void refuse(ChunkFile* cf, const char* expression, int line) {
  r3d_err_assert(expression, R3D_SOURCE, line);
  cf->failed = 1;
}

void write_record(ChunkFile* cf, uint32_t id, const RecordTemplate* tmpl, const void* record) {
  // A header carries the length of its chunk and comes before the contents, so each record has to
  // be measured before it is written.
  cf->ops->header_write(cf, id, cf->ops->record_size(cf, tmpl, record));
  cf->ops->record_write(cf, tmpl, record);
}

void write_name(ChunkFile* cf, uint32_t id, const char* name) {
  cf->ops->header_write(cf, id, cf->ops->name_size(cf, name));
  cf->ops->name_write(cf, name);
}

// A counted chunk of n records of a template of fixed size.
void write_counted(ChunkFile* cf, uint32_t id, const RecordTemplate* tmpl, const void* records, uint32_t n) {
  // Measuring the first record is enough, because the records of these templates are all the same
  // size. The callers make sure that n is not 0, so there is a first record.
  const uint64_t size = cf->ops->count_size(cf) + uint64_t(n) * cf->ops->record_size(cf, tmpl, records);
  cf->ops->header_write(cf, id, uint32_t(size));
  cf->ops->count_write(cf, n);
  r3d_cfile_struct_write_many(cf, tmpl, records, int32_t(n));
}

int compare_pointers(const void* a, const void* b) {
  // The addresses are compared and not subtracted, because a 64-bit difference would not fit the
  // int result.
  const uintptr_t x = reinterpret_cast<uintptr_t>(*static_cast<void* const*>(a));
  const uintptr_t y = reinterpret_cast<uintptr_t>(*static_cast<void* const*>(b));
  return x < y ? -1 : x > y ? 1 : 0;
}

// The faces' material names (chunk 22) and each face's entry (chunk 26).
void write_face_materials(const Model* m, ChunkFile* cf) {
  // One block holds the pointer list followed by the 16-bit units. The pointers come first because
  // they need the stricter alignment, and a single free releases both.
  const uint32_t nf = m->face_count;
  auto** list = static_cast<Material**>(
      r3d_res_allocate(g_r3d_anchor3d, sizeof(Material*) * nf + sizeof(uint16_t) * nf, R3D_CLASS_MATERIAL_LIST));
  if (!list) {
    r3d_err_warning("model %s: no memory to write its materials", name_of(m->name));
    cf->failed = 1;
    return;
  }
  auto* units = reinterpret_cast<uint16_t*>(list + nf);
  for (uint32_t i = 0; i < nf; i++) list[i] = m->faces[i].material;
  r3d_sort_array(list, nf, sizeof(Material*), compare_pointers);
  uint32_t k = 0;
  // Sorting brings equal materials together and the distinct ones are packed to the front in
  // place; k can't overtake i. Faces using B, none, A, B, with A at the lower address, sort to
  // null, A, B, B and leave A, B, so the units below become 2, 0, 1, 2.
  for (uint32_t i = 0; i < nf; i++)
    if (list[i] && (k == 0 || list[k - 1] != list[i])) list[k++] = list[i];
  // Without any material both chunks are left out, and the faces read back with none.
  if (k) {
    uint64_t size = cf->ops->count_size(cf);
    for (uint32_t i = 0; i < k; i++) {
      // The names are checked while the size is added up, which is before the header, so a refusal
      // comes before any part of this chunk is written.
      if (!list[i]->name) {
        refuse(cf, "a face material with a name", __LINE__);
        r3d_res_free(list);
        return;
      }
      size += cf->ops->name_size(cf, list[i]->name);
    }
    cf->ops->header_write(cf, R3D_CHUNK_MATERIAL_NAMES, uint32_t(size));
    cf->ops->count_write(cf, k);
    for (uint32_t i = 0; i < k; i++) cf->ops->name_write(cf, list[i]->name);
    for (uint32_t i = 0; i < nf; i++) {
      const Material* want = m->faces[i].material;
      units[i] = 0;
      uint32_t lo = 0, hi = k;  // the sorted distinct list
      while (want && lo < hi) {
        const uint32_t mid = (lo + hi) / 2;
        if (list[mid] == want) {
          // One is added because entry 0 of the list that h_material_names builds stands for no
          // material.
          units[i] = uint16_t(mid + 1);
          break;
        }
        if (reinterpret_cast<uintptr_t>(list[mid]) < reinterpret_cast<uintptr_t>(want))
          lo = mid + 1;
        else
          hi = mid;
      }
    }
    // The units are written as a single row of nf elements of 2 bytes each, so the stride is the
    // length of the whole row.
    const int32_t stride = int32_t(sizeof(uint16_t) * nf);
    cf->ops->header_write(cf, R3D_CHUNK_FACE_MATERIALS, cf->ops->block_size(cf, units, nf, stride, 1, 2));
    cf->ops->block_write(cf, units, nf, stride, 1, 2);
  }
  r3d_res_free(list);
}

}  // namespace

void r3d_model_write(Model* model, ChunkFile* cf) {
  R3D_ASSERT(model != nullptr && cf != nullptr);
  if (!model || !cf || cf->failed) return;
  if (!model->vertices || !model->faces) {
    if (!model->vertices) r3d_err_warning("model %s has no vertex array", name_of(model->name));
    if (!model->faces) r3d_err_warning("model %s has no face array", name_of(model->name));
    r3d_cfile_violation(cf, "model %s cannot be written without its arrays", name_of(model->name));
    return;
  }
  // The flags are masked in a copy, so that saving doesn't change the caller's model. The copy
  // shares the arrays and the name, and it is used for this one record.
  Model copy = *model;
  copy.flags &= R3D_MODEL_FILE_FLAGS;
  write_record(cf, R3D_CHUNK_MODEL, &g_r3d_model_tmpl, &copy);
  const uint32_t nv = model->vertex_count, nf = model->face_count;
  if (nv) write_counted(cf, R3D_CHUNK_VERTICES, &g_r3d_vertex_tmpl, model->vertices, nv);
  // The map coordinates are written for all vertices or for none: one value other than zero is
  // enough to store the whole array.
  bool mapped = false;  // a negative zero counts as zero
  for (uint32_t i = 0; i < nv && !mapped; i++) mapped = model->vertices[i].u != 0.0f || model->vertices[i].v != 0.0f;
  if (mapped) write_counted(cf, R3D_CHUNK_MAP_COORDS, &g_r3d_map_coords_tmpl, model->vertices, nv);
  if (nf) {
    write_counted(cf, R3D_CHUNK_FACES, &g_r3d_face_tmpl, model->faces, nf);
    // The materials must follow the faces, because h_face_materials sizes its buffer by the face
    // count of the model it finds.
    write_face_materials(model, cf);
  }
  r3d_cfile_chunk_end(cf);
}

void r3d_mtl_write(Material* material, ChunkFile* cf) {
  R3D_ASSERT(material != nullptr && cf != nullptr);
  if (!material || !cf || cf->failed) return;
  // All the buffers are checked before the first chunk goes out, so a refused material leaves no
  // partial chunks behind.
  for (const MtlBuffer& b : s_mtl_buffers) {
    const PixelBuffer* p = *buffer_field(material, b);
    if (p && !p->identifier) {
      refuse(cf, "a material's pixel buffer with a name", __LINE__);
      return;
    }
  }
  write_record(cf, R3D_CHUNK_MATERIAL, &g_r3d_mtl_tmpl, material);
  for (const MtlBuffer& b : s_mtl_buffers)
    if (const PixelBuffer* p = *buffer_field(material, b)) write_name(cf, b.chunk, p->identifier);
  r3d_cfile_chunk_end(cf);
}

void r3d_node_write(SceneNode* node, ChunkFile* cf) {
  R3D_ASSERT(node != nullptr && cf != nullptr);
  if (!node || !cf || cf->failed) return;
  // The kind indexes the template and chunk id tables below, so it is checked before either is
  // used. The other refusals are for links that the file could not express, since materials and
  // models are stored by name.
  const uint16_t kind = node->transform.kind;
  if (kind >= R3D_XFORM_KIND_COUNT) return refuse(cf, "a transform kind of 0 to 6", __LINE__);
  if (node->material && !node->material->name) return refuse(cf, "a node material with a name", __LINE__);
  if (node->model && !node->model->name) return refuse(cf, "a node model with a name", __LINE__);
  if (has_type_data(node->type) && !node->type_data) return refuse(cf, "a typed node with its type data", __LINE__);
  write_record(cf, R3D_CHUNK_NODE, &g_r3d_node_tmpl, node);
  if (kind != R3D_XFORM_IDENTITY) {
    const RecordTemplate* tmpl = g_r3d_xform_tmpls[kind];
    cf->ops->header_write(cf, g_r3d_xform_chunk_ids[kind],
                          tmpl ? cf->ops->record_size(cf, tmpl, &node->transform.data) : 0);
    if (tmpl) cf->ops->record_write(cf, tmpl, &node->transform.data);
    // The transform chunk puts the data on the reader's stack, and this empty chunk attaches it to
    // the node. The pair has to stay together and in this order.
    cf->ops->header_write(cf, R3D_CHUNK_NODE_TRANSFORM, 0);
  }
  if (node->material) write_name(cf, R3D_CHUNK_NODE_MATERIAL, node->material->name);
  if (node->model) write_name(cf, R3D_CHUNK_NODE_MODEL, node->model->name);
  // Culling boxes of both kinds keep their box, so that the node reads back usable.
  for (size_t i = 0; i < sizeof s_type_data / sizeof s_type_data[0]; i++)
    if (takes(node->type, i)) {
      write_record(cf, s_type_data[i].record_chunk, s_type_data[i].tmpl, node->type_data);
      // The attachment comes straight after the record, while the data is on top of the reader's
      // stack and the node just below it.
      cf->ops->header_write(cf, s_type_data[i].attach_chunk, 0);
    }
  // The children from the last to the first: the reader inserts each first.
  uint32_t n = 0;
  for (const SceneNode* c = node->children; c; c = c->next) n++;
  if (n == 0) return;
  auto** children =
      static_cast<SceneNode**>(r3d_res_allocate(g_r3d_anchor3d, sizeof(SceneNode*) * n, R3D_CLASS_MATERIAL_LIST));
  if (!children) {
    r3d_err_warning("node %s: no memory to write its children", name_of(node->name));
    cf->failed = 1;
    return;
  }
  uint32_t i = 0;
  // The list is linked forwards, so its nodes are gathered into an array that can be walked
  // backwards. Children A, B, C are written C, B, A, and inserting each one first gives A, B, C
  // again.
  for (SceneNode* c = node->children; c; c = c->next) children[i++] = c;
  while (i > 0 && !cf->failed) {
    // Each child is written with its whole subtree before the chunk that attaches it. The reader
    // therefore holds one open node per level, and trees deeper than its load stack allows can be
    // written but not read back.
    r3d_node_write(children[--i], cf);
    cf->ops->header_write(cf, R3D_CHUNK_NODE_CHILD, 0);
  }
  // No end chunk is written here, because this function also writes children and an end inside a
  // tree would stop the reader there. save_objects adds it after the root.
  r3d_res_free(children);
}

// ---- loads and counts ----

int32_t r3d_model_load_many(const char* file_name, Model** out, int32_t max) {
  return load_many(file_name, s_model_kind, reinterpret_cast<void**>(out), max);
}
int32_t r3d_node_load_many(const char* file_name, SceneNode** out, int32_t max) {
  return load_many(file_name, s_node_kind, reinterpret_cast<void**>(out), max);
}
int32_t r3d_mtl_load_many(const char* file_name, Material** out, int32_t max) {
  return load_many(file_name, s_mtl_kind, reinterpret_cast<void**>(out), max);
}

Model* r3d_model_load(const char* file_name) {
  Model* m = nullptr;
  // With a limit of 1 the reading stops after the first object, and any others in the file are
  // ignored.
  return r3d_model_load_many(file_name, &m, 1) == 1 ? m : nullptr;
}
SceneNode* r3d_node_load(const char* file_name) {
  SceneNode* n = nullptr;
  return r3d_node_load_many(file_name, &n, 1) == 1 ? n : nullptr;
}
Material* r3d_mtl_load(const char* file_name) {
  Material* m = nullptr;
  return r3d_mtl_load_many(file_name, &m, 1) == 1 ? m : nullptr;
}

int32_t r3d_model_file_count(const char* file_name, int32_t* count) {
  return file_count(file_name, s_model_kind, count);
}
int32_t r3d_node_file_count(const char* file_name, int32_t* count) { return file_count(file_name, s_node_kind, count); }
int32_t r3d_mtl_file_count(const char* file_name, int32_t* count) { return file_count(file_name, s_mtl_kind, count); }

// ---- saves ----

namespace {

typedef void (*ObjectWriter)(void* object, ChunkFile* cf);

int32_t save_objects(const char* file_name, uint32_t file_type, void* const* objects, int32_t count, ObjectWriter write,
                     bool end_each) {
  R3D_ASSERT(file_name != nullptr);
  if (!file_name) return 0;
  ChunkFile* cf = r3d_cfile_open(file_name, 1, R3D_SCALAR_FLOAT);
  if (!cf) return 0;
  r3d_cfile_header_write(cf, file_type);
  for (int32_t i = 0; i < count && !cf->failed; i++) {
    write(objects[i], cf);
    if (end_each) r3d_cfile_chunk_end(cf);
  }
  // The close gives the final verdict, including failures that the writers recorded, so the result
  // is the full count or 0 and not a partial number.
  return r3d_cfile_close(cf) == 0 ? count : 0;
}

// These adapters give the typed writers the common signature. Calling them through a cast function
// pointer would be undefined behaviour.
void model_writer(void* object, ChunkFile* cf) { r3d_model_write(static_cast<Model*>(object), cf); }
void mtl_writer(void* object, ChunkFile* cf) { r3d_mtl_write(static_cast<Material*>(object), cf); }
void node_writer(void* object, ChunkFile* cf) { r3d_node_write(static_cast<SceneNode*>(object), cf); }

// Saves the given objects, or with none every registered one, newest first.
int32_t save_registered(const char* file_name, uint32_t file_type, void* const* objects, int32_t count,
                        Registry* registry, ObjectWriter write) {
  // A given array is written as it stands. Its objects already end their own chunks, which is why
  // the last argument is false here.
  if (objects) return save_objects(file_name, file_type, objects, count, write, false);
  const int32_t n = registry->count;
  // At least one slot is requested, so an empty registry still gets a valid array and writes a
  // file with a header and no objects.
  void** all = static_cast<void**>(
      r3d_res_allocate(g_r3d_anchor3d, sizeof(void*) * size_t(n > 0 ? n : 1), R3D_CLASS_MATERIAL_LIST));
  if (!all) return 0;
  const int32_t found = r3d_reg_find_many(registry, nullptr, all, n);
  const int32_t saved = save_objects(file_name, file_type, all, found, write, false);
  // The array holds borrowed pointers; the registered objects themselves are left alone.
  r3d_res_free(all);
  return saved;
}

}  // namespace

// Null models save every registered model, and count is then ignored.
int32_t r3d_model_save_many(const char* file_name, Model* const* models, int32_t count) {
  return save_registered(file_name, R3D_MODEL_FILE_TYPE, reinterpret_cast<void* const*>(models), count, &g_r3d_models,
                         model_writer);
}
int32_t r3d_mtl_save_many(const char* file_name, Material* const* materials, int32_t count) {
  return save_registered(file_name, R3D_MTL_FILE_TYPE, reinterpret_cast<void* const*>(materials), count,
                         &g_r3d_materials, mtl_writer);
}
int32_t r3d_node_save_many(const char* file_name, SceneNode* const* nodes, int32_t count) {
  R3D_ASSERT(nodes != nullptr || count == 0);
  // Nodes have no registry here to fall back on, so a null array is accepted with a count of 0 and
  // nothing else.
  if (!nodes && count) return 0;
  return save_objects(file_name, R3D_NODE_FILE_TYPE, reinterpret_cast<void* const*>(nodes), count, node_writer, true);
}

int32_t r3d_model_save(const char* file_name, Model* model) {
  // Null has to be caught at this point: the address of the parameter is not null, so further down
  // it would pass as an array with one null object in it.
  return model && r3d_model_save_many(file_name, &model, 1) == 1 ? 1 : 0;
}
int32_t r3d_mtl_save(const char* file_name, Material* material) {
  return material && r3d_mtl_save_many(file_name, &material, 1) == 1 ? 1 : 0;
}
int32_t r3d_node_save(const char* file_name, SceneNode* node) {
  return node && r3d_node_save_many(file_name, &node, 1) == 1 ? 1 : 0;
}
