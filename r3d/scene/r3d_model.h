// Models: the library's triangle meshes, and their preparation into the compact geometry
// that a renderer's geometry service draws. Preparation computes bounds and radius, face
// planes, smoothed vertex normals (smoothing groups, optional crease angle), regroups the
// faces by material, merges vertices and numbers the edges. Partial updates refresh an
// existing geometry in place. Also the map-coordinate generators and the fit matrix.
//
// 64-bit layout: the geometry's pointers are 8 bytes, so its header is 32 bytes and a
// group record 64 bytes; the face (28) and vertex (32) records keep their sizes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "r3d/core/r3d.h"

struct Material;
struct Model;

// A model vertex.
struct Vertex {
  float position[3];
  float u, v;
  uint8_t colour_index, red, green, blue;
  float normal[3];  // read only with R3D_MODEL_GIVEN_NORMALS
};

// Edge flags of a face: the edge is hidden and gets no edge number.
enum : uint8_t { R3D_EDGE_AB = 0x1, R3D_EDGE_BC = 0x2, R3D_EDGE_CA = 0x4 };

// A model face.
struct Face {
  uint16_t a, b, c;
  uint16_t smoothing;  // smoothing-group bits; 0 is rewritten to 0xFFFF by preparation
  Material* material;  // or null
  uint8_t colour_index, red, green, blue;
  uint8_t edge_flags;
  float normal[3];  // the face plane, computed by preparation
  float d;
};

// Model flags.
enum : uint16_t {
  R3D_MODEL_BY_NUMBER = 0x0001,
  R3D_MODEL_HOST_A = 0x0002,  // host bits: either one makes every update keep the source
  R3D_MODEL_HOST_B = 0x0004,
  R3D_MODEL_HOST_C = 0x0010,  // kept by the file reader; no effect here
  R3D_MODEL_CUSTOM_RENDER = 0x0020,
  R3D_MODEL_FROZEN = 0x0040,
  R3D_MODEL_KEEP_SOURCE = 0x0080,
  R3D_MODEL_CREASE = 0x0100,
  R3D_MODEL_GIVEN_NORMALS = 0x0200,
  R3D_MODEL_FIXED_BOUNDS = 0x0400,
  R3D_MODEL_STORED_BUFFER = 0x0800,
  R3D_MODEL_NO_MATERIAL = 0x8000,
};

// Update mask bits of r3d_model_update.
enum : uint32_t {
  R3D_UPD_POSITIONS = 0x0001,
  R3D_UPD_COLOURS = 0x0002,
  R3D_UPD_MAP_COORDS = 0x0004,
  R3D_UPD_NORMALS = 0x0008,
  R3D_UPD_FACE_MATERIALS = 0x0010,
  R3D_UPD_FACE_COLOURS = 0x0020,
  R3D_UPD_GEOMETRY = 0x0040,
  R3D_UPD_REBUILD = 0x0100,
  R3D_UPD_ALL = 0x7FFF,
  R3D_UPD_FULL_BITS = 0xFFD0,  // any of these forces a full rebuild
};

// A prepared face: vertex numbers within its group, edge numbers (from 1; 0 hidden), plane.
struct GroupFace {
  uint16_t v[3];
  uint16_t edges[3];  // a-b, b-c, c-a
  float normal[3];
  float d;
};
static_assert(sizeof(GroupFace) == 28 && offsetof(GroupFace, normal) == 12 && offsetof(GroupFace, d) == 24);

// A prepared (merged) vertex: position relative to the pivot, map coordinates, unit normal.
struct GroupVertex {
  float position[3];
  float u, v;
  float normal[3];
};
static_assert(sizeof(GroupVertex) == 32 && offsetof(GroupVertex, u) == 12 && offsetof(GroupVertex, normal) == 20);

// The faces of one material: slices of the geometry's shared arrays.
struct GeometryGroup {
  DriverObject* state;  // the material's prepared renderer state, or null
  GroupFace* faces;
  uint32_t* face_colours;
  uint16_t* face_numbers;  // source face numbers
  GroupVertex* vertices;
  uint32_t* vertex_colours;
  uint16_t* vertex_numbers;  // source vertex numbers
  uint16_t face_count;
  uint16_t vertex_count;
  uint16_t edge_count;  // number of edges plus one
  uint16_t reserved;
};
static_assert(sizeof(GeometryGroup) == 64 && offsetof(GeometryGroup, face_count) == 56);

// The prepared geometry: this header, then the arrays (groups, group faces, group
// vertices, vertex colours, face colours: each raised to a multiple of 32 bytes; then the
// source vertex and face numbers), all in one block of class 42 under the model.
struct ModelGeometry {
  uint32_t size;  // the block's size in bytes (decides reuse)
  uint32_t reserved0;
  uint16_t group_count;
  uint8_t reserved1[14];
  GeometryGroup* groups;
};
static_assert(sizeof(ModelGeometry) == 32 && offsetof(ModelGeometry, groups) == 24);

// The method table of a renderer's prepared model buffer (a stored buffer): the common
// slots (4 free, 11 query: tag 109 answers whether the source geometry must be kept),
// then 17 render and 18 render wholly on screen with the renderer and a material state.
struct PreparedModelMethods {
  ObjMethods common;
  int32_t (*render)(DriverObject* self, DriverObject* renderer, DriverObject* state);            // 17
  int32_t (*render_on_screen)(DriverObject* self, DriverObject* renderer, DriverObject* state);  // 18
};
static_assert(offsetof(PreparedModelMethods, render) == 17 * sizeof(void*));

// The model's own drawing, called instead of the normal drawing under
// R3D_MODEL_CUSTOM_RENDER: (node, model, material, sort-bucket table, style, on-screen code).
typedef int32_t (*R3dModelRenderFn)(void* node, Model* model, Material* material, void* buckets, uint8_t style,
                                    uint32_t code);

// A model (block of class 7 under the module anchor).
struct Model {
  intptr_t reserved;  // never read
  const char* name;   // string block owned by the model, or null
  Vertex* vertices;   // block of class 4 under the model, or null
  Face* faces;        // block of class 5 under the model, or null
  uint16_t vertex_count;
  uint16_t face_count;
  float pivot[3];  // prepared positions are relative to it
  uint16_t flags;
  R3dModelRenderFn render_callback;
  uint16_t reserved2;
  uint16_t crease_angle;  // 1/65536 turn, with R3D_MODEL_CREASE
  float radius;           // farthest vertex from the origin
  float bounds_min[3];
  float bounds_max[3];
  ModelGeometry* geometry;      // or null while unprepared
  DriverObject* stored_buffer;  // the renderer's prepared buffer, or null
};

// Map generator kinds of r3d_model_apply_map.
enum : int32_t {
  R3D_MAP_PLANAR = 0,
  R3D_MAP_SPHERICAL = 1,
  R3D_MAP_CYLINDRICAL = 2,
  R3D_MAP_DISC = 3,
  R3D_MAP_NONE = 4
};

// The fixed map constants: offset a, planar scale h, fraction-to-unit k, scales s_u and
// s_v, the fit numerator g. With them a fitted planar map spans 0..1, and spherical v
// runs from 1 at the +y pole to 0 at the -y pole.
constexpr float R3D_MAP_OFFSET = 1.0f;
constexpr float R3D_MAP_PLANAR_SCALE = 0.5f;
constexpr float R3D_MAP_ANGLE_UNIT = 1.0f / 65536.0f;
constexpr float R3D_MAP_SCALE_U = 1.0f;
constexpr float R3D_MAP_SCALE_V = 2.0f;
constexpr float R3D_MAP_FIT = 1.0f;
// Normal sums not longer than this become (1, 0, 0).
constexpr float R3D_NORMAL_LIMIT = 1e-6f;

// Packs colour index, red, green and blue into one word (index in bits 24-31).
inline uint32_t r3d_colour_pack(uint8_t index, uint8_t r, uint8_t g, uint8_t b) {
  return uint32_t(index) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
}

// A model with the two counts and zero-filled arrays (none for a count of 0) and its own
// copy of the name; null when a block cannot be made.
Model* r3d_model_allocate(const char* name, uint32_t vertex_count, uint32_t face_count);
// Frees the model with everything it owns (not the stored buffer: remove or unprepare first).
void r3d_model_free(Model* model);
// Prepares or refreshes the model for the mask.
void r3d_model_update(Model* model, uint32_t mask);
// Frees the geometry and releases the stored buffer; the source arrays stay.
void r3d_model_unprepare(Model* model);
// Renumbers the edges of every group from the source faces' edge flags.
void r3d_model_number_edges(Model* model);
// Writes every vertex's map coordinates from its position through the matrix (null:
// identity) by the generator kind; kinds above 4 leave the vertices alone.
void r3d_model_apply_map(Model* model, int32_t kind, const Mat3x4* matrix);
// Fills the matrix that fits the model's bounds into map space with model axis u along
// u and axis v along v (0 x, 1 y, 2 z); returns it.
Mat3x4* r3d_model_fit_map(const Model* model, int32_t axis_u, int32_t axis_v, Mat3x4* matrix);
// The box the prepared vertices fill: bounds_min and bounds_max less the pivot, as the
// drawn positions are. Culling, the box styles, depth ranges and hierarchy bounds use it.
void r3d_model_drawn_box(const Model* model, float min[3], float max[3]);
// The clamp of a face-normal component: at or below -1 gives -0.99999988, at or above 1
// gives 1.
float r3d_clamp_unit(float value);
// Builds the groups of the full rebuild (planes must be computed).
void r3d_model_build_groups(Model* model);
// The most vertices a prepared model can hold (its vertex numbers are 16 bits); a model
// that would need more is a fatal error of the preparation.
constexpr uint32_t R3D_PREPARED_VERTICES_MAX = 0xFFFF;
// How many vertices the model would have once prepared (corners merged by position, map
// coordinates, material and smoothing), without preparing it: an importer can refuse a
// model the preparation cannot take. The face planes are computed on the way. 0 for a
// model without faces or vertices; UINT32_MAX when the working memory is missing.
uint32_t r3d_model_prepared_vertex_count(Model* model);
