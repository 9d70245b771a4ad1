// The LightWave object import: the game's own models are object files of the published
// LWOB form (an IFF form with the chunks PNTS, POLS, SRFS and SURF; every number
// big-endian). lwo_load_model turns one into a registered model of the 3D library with a
// material per surface, map coordinates from the surfaces' image maps, smoothing groups
// (kept in a small cache file beside the object file) and the collision boxes of its
// companion box file. Also the outline maps of the vector display and the point export.
//
// Every length, count, point number and surface number of a file is checked against the
// file and the tables; a file that breaks one is refused with a line naming it
// (lwo_error() keeps the last such line).
//
// Names: an object file "X.lwo" has the box file "X_box.lwo" and the smoothing cache
// "X.smo" (the first ".lwo" replaced; a name without it gets the suffix appended).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct Model;
struct Material;
struct PixelBuffer;
struct CollisionBoxSet;

// ---- The form ---------------------------------------------------------------------------------

// A form read into memory: the bytes after the 8-byte header (the form type first).
struct LwoForm {
  std::string name;  // the file's game name, for messages
  std::vector<uint8_t> bytes;
};
// A chunk or sub-chunk inside the form: its data and length.
struct LwoChunk {
  const uint8_t* data;
  uint32_t size;
};

uint16_t lwo_be16(const uint8_t* p);
uint32_t lwo_be32(const uint8_t* p);
float lwo_bef32(const uint8_t* p);

// Reads the form of a game file (pack first under the pack word, then a loose file).
// 0 read; 1 the file cannot be opened; 2 a short read or a broken chunk walk (refused,
// with a message).
int32_t lwo_read_form(const char* pack, const char* name, LwoForm* out);
// The same from bytes in memory (the whole file, header included).
int32_t lwo_form_from_bytes(const char* name, const uint8_t* bytes, size_t size, LwoForm* out);
// The first chunk of the id; false when there is none.
bool lwo_find_chunk(const LwoForm& form, const char* id, LwoChunk* out);

const char* lwo_error();
void lwo_fail(const char* format, ...) __attribute__((format(printf, 1, 2)));

// ---- The import -------------------------------------------------------------------------------

constexpr int32_t LWO_SURFACES = 256;     // slot 0 unused: at most 255 surfaces
constexpr int32_t LWO_MAX_ITEMS = 32767;  // points and triangles (numbers are i16)
constexpr float LWO_DEFAULT_SMOOTH_ANGLE = 1.5207f;
constexpr float LWO_RANDOM_MAP = 0.01f;  // k: random map coordinates (0..99) x k
constexpr float LWO_PLANAR_HALF = 2.0f;  // h
constexpr float LWO_LATITUDE_DIVISOR = 3.14159265f;
constexpr float LWO_AXIS_OFFSET = 0.5f;
constexpr float LWO_SEAM_LOW = 0.25f, LWO_SEAM_HIGH = 0.75f, LWO_SEAM_DIVISOR = 2.0f;
constexpr float LWO_COLOUR_DIVISOR = 255.0f, LWO_COLOUR_CLAMP = 1.0f;
constexpr float LWO_SCALE_H = 1.0f;           // f: x and z
constexpr float LWO_SCALE_V = -1.0f;          // g: y (the game's up is -y, the format's +y)
constexpr double LWO_FLAT_EDGE_ANGLE = 0.01;  // radians: an edge this flat draws no outline

struct SurfaceSlot {
  const char* name;  // inside the form buffer; valid during one read
  Material* material;
  const uint8_t* sub_first;  // the range in which sub-chunks are looked up
  const uint8_t* sub_end;
  float smooth_angle;  // radians
};
extern SurfaceSlot g_surface_slots[LWO_SURFACES];

struct LwoTriangle {
  LwoTriangle* neighbour[3];
  int16_t corner[3];  // the file's point numbers, later the welded vertex numbers
  float pos[3][3];
  float normal[3];
  int16_t surface;
  int16_t group;       // 0 unassigned, 1..16, 17 none
  float st[3][2];      // s, t per corner (the mesh takes t as u and s as v)
  uint8_t edge_flags;  // bit 0 edge 0-1, bit 1 edge 1-2, bit 2 edge 2-0: no outline
};

struct TexPreloadEntry {
  TexPreloadEntry* next;
  const char* key;  // the caller's text, kept by reference
  PixelBuffer* map;
};
extern TexPreloadEntry* g_tex_preload_list;

extern uint8_t g_lwo_skip_smoothing;
extern uint8_t g_lwo_surface_flag_option;
extern uint8_t g_lwo_built_shade;                  // 255: imported textures shade through g_light_lookup
extern const char* const k_lwo_pack;               // the pack word of models, boxes, caches and maps
extern const char* const k_lwo_template_material;  // lighting defaults of imported surfaces
extern const char* const k_lwo_shade_table;        // the shade table when g_lwo_built_shade is 0

Model* lwo_load_model(const char* name, void* buffer, Model** out);
int32_t lwo_model_size(const char* name);
void tex_preload(const char* key, const char* path);
TexPreloadEntry* tex_preload_find(const char* key);
void tex_preload_clear();
void lwo_use_built_shade();
Material* lwo_ramp_material(int16_t* cursor);
// The derived name: the first ".lwo" of name replaced by suffix (appended when absent).
std::string lwo_derived_name(const char* name, const char* suffix);

// The steps of the import, for the smoothing code and the tests.
void lwo_map_triangle(LwoTriangle* t, int32_t kind, int32_t axis, const float size[3], const float centre[3],
                      float width_wrap, float height_wrap);
int32_t lwo_weld(LwoTriangle* tris, int32_t n);  // the vertex count

// ---- Collision boxes --------------------------------------------------------------------------

extern const char* const k_lwo_box_suffix;   // "_box.lwo"
extern const char* const k_lwo_exclusion_a;  // "EXA"
extern const char* const k_lwo_exclusion_b;  // "EXB"
extern const char* const k_lwo_subsystem;    // "SYS"
CollisionBoxSet* lwo_attach_boxes(const char* name, Model* model);
CollisionBoxSet* lwo_load_boxes(const char* box_name);
// The box labels of points (two coordinates equal join them), for the tests.
void lwo_group_points(const float (*points)[3], int32_t n, int16_t* labels, int16_t* next);
extern int32_t g_lwo_box_warnings;  // boxes whose corners were not 8 points

// ---- Smoothing --------------------------------------------------------------------------------

extern const char* const k_lwo_cache_ext;  // ".smo"
constexpr uint32_t LWO_CACHE_VERSION = 2;
void lwo_face_normals(LwoTriangle* tris, int32_t n);
bool lwo_read_smoothing_cache(LwoTriangle* tris, int32_t n, const char* name);
void lwo_find_adjacency(LwoTriangle* tris, int32_t n);
void lwo_assign_smoothing_groups(LwoTriangle* tris, int32_t n);
bool lwo_write_smoothing_cache(const LwoTriangle* tris, int32_t n, const char* name);

// ---- Outline maps and the point export ---------------------------------------------------------

struct OutlineMap {
  int16_t point_count;
  int16_t edge_count;
  int16_t component_count;
  float (*points)[3];      // (-z, x, piece number)
  uint16_t (*edges)[2];    // point numbers
  float (*components)[4];  // per piece: left, top, width, height; null until numbered
};
// The vector display numbers the map's connected pieces: the piece count, or -1 when the
// map is larger than its work tables (the reader then refuses the map).
extern int16_t (*g_outline_number_edges)(OutlineMap* map);
OutlineMap* lwo_load_map(const char* name, void* buffer, OutlineMap** out);
int32_t lwo_map_size(const char* name);
void lwo_map_free(OutlineMap* map);
bool lwo_export_points(const char* object_name, const char* text_name);

// Registers the model kinds of the resource table: text meshes, chunk models, object
// files and outline maps.
void lwo_register();
