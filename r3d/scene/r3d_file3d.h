// Model, scene node and material files: chunk files (either encoding) holding several
// objects each, one chunk group per object ended by the end chunk. Writers take each
// chunk's length from the engine's size operations; readers run the chunk loop with
// the file type's handler table and pass objects between handlers on the load stack.
// Loaded objects are not registered (the caller registers them). Files are opened with
// float scalars.
//
// Model file (type 0xFACE), per model: 54 model record; 23 count and vertex records
// (when there are vertices); 24 count and map coordinates records (when some vertex has
// a non-zero u or v); 53 count and face records (when there are faces); 22 count and
// the names of the faces' distinct materials and 26 one 16-bit unit per face (0 none,
// else 1 + the name's position in chunk 22), when some face has a material; 0.
// Older forms are also read: vertex arrays without a count (chunks 1 and 2), a name
// block (3), faces without a count holding material indices (4), faces holding a
// smoothing group number (5), model records that adopt pending arrays (6), keep every
// flag (7) or amend the model on top (8).
//
// Scene node file (type 1), per tree: the root's node group, then 0. A node group: 35
// node record; unless the transform is the identity (kind 6) the transform chunk of its
// kind (43 + kind) and 37; 38 material name; 36 model name; the type data (light 51 and
// 39, camera 52 and 40, culling box of type 5 or 6: 50 and 41, clip plane 56 and 55);
// the children last to first, each a node group followed by 42.
//
// Material file (type 5), per material: 60 material record (57 the older form, read
// only); the names of its pixel buffers: 28 colour map and 32 screendoor (texture maps),
// 31 index shade, 30 index blend and 59 index fog (shade tables); 0.
//
// Readers check what they read against what they have: counts against the chunk, map
// coordinates and face materials against the model's counts, face vertex numbers
// against the vertex count, typed nodes (lights, cameras, culling boxes, clip planes)
// against their type data, type data against the node's type. Each failure is a fatal
// report naming the file; when the handler returns, the damaged object is dropped.
#pragma once

#include <cstdint>

#include "r3d/core/r3d.h"
#include "r3d/scene/r3d_light.h"
#include "r3d/scene/r3d_material.h"
#include "r3d/scene/r3d_model.h"
#include "r3d/scene/r3d_node.h"

// File types.
constexpr uint32_t R3D_MODEL_FILE_TYPE = 0xFACE;
constexpr uint32_t R3D_NODE_FILE_TYPE = 1;
constexpr uint32_t R3D_MTL_FILE_TYPE = 5;

// Chunk ids of the three file types.
enum : uint32_t {
  R3D_CHUNK_OLD_VERTICES_UV = 1,  // older: vertex records with map coordinates, no count
  R3D_CHUNK_OLD_VERTICES = 2,     // older: vertex records of positions only, no count
  R3D_CHUNK_OLD_NAME_BLOCK = 3,   // older: one block of zero-ended material names
  R3D_CHUNK_OLD_FACES = 4,        // older: face records with material indices, no count
  R3D_CHUNK_OLD_FACES_GROUP = 5,  // older: counted faces whose smoothing is a group number
  R3D_CHUNK_OLD_MODEL_ADOPT = 6,  // older: a model record taking the pending arrays
  R3D_CHUNK_OLD_MODEL = 7,        // older: a model record whose flags are kept whole
  R3D_CHUNK_MODEL_AMEND = 8,      // a model record read into the model on top
  R3D_CHUNK_MATERIAL_NAMES = 22,
  R3D_CHUNK_VERTICES = 23,
  R3D_CHUNK_MAP_COORDS = 24,
  R3D_CHUNK_FACE_MATERIALS = 26,
  R3D_CHUNK_COLOUR_MAP = 28,
  R3D_CHUNK_INDEX_BLEND = 30,
  R3D_CHUNK_INDEX_SHADE = 31,
  R3D_CHUNK_SCREENDOOR = 32,
  R3D_CHUNK_NODE = 35,
  R3D_CHUNK_NODE_MODEL = 36,
  R3D_CHUNK_NODE_TRANSFORM = 37,
  R3D_CHUNK_NODE_MATERIAL = 38,
  R3D_CHUNK_NODE_LIGHT = 39,
  R3D_CHUNK_NODE_CAMERA = 40,
  R3D_CHUNK_NODE_BOUNDS = 41,
  R3D_CHUNK_NODE_CHILD = 42,
  R3D_CHUNK_TRANSFORM_FIRST = 43,  // 43 + kind: the transform record of kind 0 to 6
  R3D_CHUNK_BOUNDS = 50,
  R3D_CHUNK_LIGHT = 51,
  R3D_CHUNK_CAMERA = 52,
  R3D_CHUNK_FACES = 53,
  R3D_CHUNK_MODEL = 54,
  R3D_CHUNK_NODE_CLIP_PLANE = 55,
  R3D_CHUNK_CLIP_PLANE = 56,
  R3D_CHUNK_OLD_MATERIAL = 57,  // older: the material record without map transform and flags2
  R3D_CHUNK_INDEX_FOG = 59,
  R3D_CHUNK_MATERIAL = 60,
};

// The model flags a file keeps.
constexpr uint16_t R3D_MODEL_FILE_FLAGS = 0x17;

// The transform chunk id of each kind 0 to 6.
extern const uint32_t g_r3d_xform_chunk_ids[R3D_XFORM_KIND_COUNT];

// Record templates: model (and its older form), vertex (and the two older vertex forms),
// map coordinates (the u and v of a Vertex, stride sizeof(Vertex)), face, material (and
// its older form), scene node, light, camera, culling box, clip plane, and one per
// transform kind (null for kind 6, which has no data).
extern const RecordTemplate g_r3d_model_tmpl;
extern const RecordTemplate g_r3d_model_tmpl_old;
extern const RecordTemplate g_r3d_vertex_tmpl;
extern const RecordTemplate g_r3d_vertex_uv_tmpl_old;
extern const RecordTemplate g_r3d_vertex_tmpl_old;
extern const RecordTemplate g_r3d_map_coords_tmpl;
extern const RecordTemplate g_r3d_face_tmpl;
extern const RecordTemplate g_r3d_face_tmpl_old;
extern const RecordTemplate g_r3d_mtl_tmpl;
extern const RecordTemplate g_r3d_mtl_tmpl_old;
extern const RecordTemplate g_r3d_node_tmpl;
extern const RecordTemplate g_r3d_light_tmpl;
extern const RecordTemplate g_r3d_camera_tmpl;
extern const RecordTemplate g_r3d_bounds_tmpl;
extern const RecordTemplate g_r3d_clip_plane_tmpl;
extern const RecordTemplate* const g_r3d_xform_tmpls[R3D_XFORM_KIND_COUNT];

// The face record of the older face chunk (4): the material is an index into the
// pending name list.
struct OldFaceRecord {
  uint16_t a, b, c;
  uint16_t material;
  uint16_t smoothing;
  uint8_t edge_flags;
};

// The reading handler tables of the three file types.
extern const ChunkHandlerTable g_r3d_model_handlers;
extern const ChunkHandlerTable g_r3d_node_handlers;
extern const ChunkHandlerTable g_r3d_mtl_handlers;

// ---- loading ----

// Reads at most max objects into out: the number read (0 when the file cannot be opened).
int32_t r3d_model_load_many(const char* file_name, Model** out, int32_t max);
int32_t r3d_node_load_many(const char* file_name, SceneNode** out, int32_t max);
int32_t r3d_mtl_load_many(const char* file_name, Material** out, int32_t max);
// The first object of the file (reading stops after it), or null.
Model* r3d_model_load(const char* file_name);
SceneNode* r3d_node_load(const char* file_name);
Material* r3d_mtl_load(const char* file_name);
// Counts the objects of the file into *count: 0, or 4098 when the file cannot be opened
// (count 0). A null count gives 0 and reads nothing. The objects read stay allocated
// under the module anchor.
int32_t r3d_model_file_count(const char* file_name, int32_t* count);
int32_t r3d_node_file_count(const char* file_name, int32_t* count);
int32_t r3d_mtl_file_count(const char* file_name, int32_t* count);

// ---- saving (through a temporary file renamed over the old one) ----

// Saves count models (null: every registered model, newest first, and count becomes the
// registry's count): count, or 0 when the file cannot be made or a write failed.
int32_t r3d_model_save_many(const char* file_name, Model* const* models, int32_t count);
// The same for materials (null: every registered material).
int32_t r3d_mtl_save_many(const char* file_name, Material* const* materials, int32_t count);
// Saves count node trees, each followed by the end chunk: count, or 0.
int32_t r3d_node_save_many(const char* file_name, SceneNode* const* nodes, int32_t count);
// One object: 1, or 0.
int32_t r3d_model_save(const char* file_name, Model* model);
int32_t r3d_mtl_save(const char* file_name, Material* material);
int32_t r3d_node_save(const char* file_name, SceneNode* node);
// Writes one object's chunk group into an open file: the model's and the material's end
// with the end chunk, the node's does not (its callers write what follows). A model
// without vertex or face array, a named item without a name and a typed node without
// type data are reported and fail the file (nothing of the object is written).
void r3d_model_write(Model* model, ChunkFile* cf);
void r3d_mtl_write(Material* material, ChunkFile* cf);
void r3d_node_write(SceneNode* node, ChunkFile* cf);
