// Inside the software renderer module: the renderer record with its state parts and
// state stack, prepared states and buffers, shared by the object code (soft_driver.cpp),
// the state code (soft_driver_state.cpp) and the geometry pipeline
// (soft_driver_geometry.cpp). Nothing here is seen by the library.
#pragma once

#include <cstdint>

#include "r3d/core/r3d_memdev.h"
#include "r3d/drivers/soft_driver.h"
#include "r3d/scene/r3d_scene.h"

constexpr int32_t SOFT_LIGHT_COUNT = 16;
constexpr int32_t SOFT_CLIP_PLANE_COUNT = 6;

// State mask bits: which parts a push, pop, save, restore or default acts on. The
// library uses 0x80000041 (the material parts), 2 (the matrices) and 32 (the drawn
// rectangle); the other bits name the remaining parts.
enum : uint32_t {
  SOFT_MASK_FACES = 0x00000001,     // culling
  SOFT_MASK_MATRICES = 0x00000002,  // model-to-view, view-to-screen, environment
  SOFT_MASK_LIGHTS = 0x00000004,
  SOFT_MASK_CLIP_PLANES = 0x00000008,
  SOFT_MASK_OUTPUT = 0x00000010,  // colour and depth buffers
  SOFT_MASK_RECT = 0x00000020,    // the drawn rectangle
  SOFT_MASK_SURFACE = 0x00000040,
  SOFT_MASK_SORT = 0x00000080,
  SOFT_MASK_CALLBACKS = 0x00000100,
  SOFT_MASK_LIGHTING = 0x80000000u,
  SOFT_MASK_MATERIAL = SOFT_MASK_FACES | SOFT_MASK_SURFACE | SOFT_MASK_LIGHTING,
};
static_assert(SOFT_MASK_MATERIAL == R3D_STATE_MATERIAL);

// The material parts: culling, lighting coefficients, surface.
struct SoftMaterial {
  uint32_t cull;  // R3D_TAG_CULL_BACK culls back faces; anything else draws both sides
  uint32_t colour;
  float opacity, ka, kd, ks, power;
  uint8_t lighting;         // 0: unlit (full level)
  uint32_t shade_model;     // R3D_TAG_SHADE_UNLIT: unlit
  uint32_t specular_model;  // R3D_TAG_SPECULAR_NONE: no highlight
  Mat2x3 map_transform;
  uint8_t smooth;  // interpolate levels (else one level a face)
  uint8_t index_base, index_range;
  uint8_t translucent, transparent;
  uint8_t keyed;             // the map's texel 0 is a hole (the material's surface flag 0x20)
  uint8_t vertex_shades;     // unlit; a vertex's level is its colour index / 255 (surface flag 0x40)
  DriverObject* colour_map;  // prepared pixel buffers (SoftPixels), or null
  DriverObject* shade_table;
  DriverObject* blend_table;
  DriverObject* fog_table;
  DriverObject* screen_door;
  uint8_t fog;                  // fog asked for (the fog switch is on)
  int32_t fog_a, fog_b, fog_c;  // fog start and end (view distances), 16-bit fog colour 0xRRGGBB
};

// The matrices. mv is the current model-to-view matrix: before the view commit it holds
// the camera-to-world matrix the scene gave, after it the world-to-view matrix, and node
// transforms are concatenated onto it.
struct SoftMatrices {
  Mat3x4 mv;
  uint32_t kind;  // R3D_TAG_MATRIX_RIGID: mv is length-preserving
  Mat4x4 view_to_screen;
  uint32_t camera_kind;  // R3D_TAG_CAMERA_PERSPECTIVE or R3D_TAG_CAMERA_PARALLEL
  Mat3x4 environment;
  uint32_t environment_mode;
};

// A light in view space.
struct SoftLight {
  uint32_t mode;  // R3D_TAG_OFF, R3D_TAG_POINT, R3D_TAG_LIGHT_DIRECTIONAL, R3D_TAG_LIGHT_CONE
  uint32_t colour;
  float constant, linear, quadratic;
  uint32_t light_switch;
  float position[3];
  float direction[3];  // the light node's z axis: it points from the lit scene towards the light
  float cos_outer, cos_inner;
};

// A user clip plane in clip space: points with a x + b y + c z + d w >= 0 are kept.
struct SoftClipPlane {
  uint32_t mode;  // R3D_TAG_CLIP_ON or off
  float plane[4];
};

struct SoftOutput {
  PixelBuffer* colour;  // 8-bit, 15-bit or 5-6-5 colour buffer, or null: nothing is drawn
  PixelBuffer* depth;   // 8-, 16- or 32-bit depth buffer, or null: no depth test
};

// The drawn rectangle in the colour buffer's area pixels, inclusive; empty while x0 > x1.
struct SoftRect {
  float x0, y0, x1, y1;
};

struct SoftSort {
  uint32_t mode;
  intptr_t buckets;
  float values[2];
  intptr_t primitive[4];  // callback, node, model, material
};

// Every part of the renderer state.
struct SoftState {
  SoftMaterial material;
  SoftMatrices matrices;
  SoftLight lights[SOFT_LIGHT_COUNT];
  SoftClipPlane clips[SOFT_CLIP_PLANE_COUNT];
  SoftOutput output;
  SoftRect rect;
  SoftSort sort;
  uint8_t bounds_callback;
};

// One pushed state: the mask and the parts it saved.
struct SoftFrame {
  uint32_t mask;
  SoftState saved;
};

// Scratch arrays of the geometry pipeline, grown when a bigger group comes and then kept
// (no allocation per frame).
struct SoftScratch {
  void* block;               // one block (under the renderer's) holding every array, or null
  int32_t vertices;          // room for this many vertices
  int32_t edges;             // and edge numbers
  float* clip;               // 4 per vertex: clip-space position
  uint32_t* outcode;         // per vertex
  SoftRasterVertex* screen;  // per vertex: projected (when inside) and lit, made ready for the group's draw
  uint32_t* stamp;           // per vertex: == the group stamp when screen[] is filled
  uint32_t* code_stamp;      // per vertex: == the group stamp when clip[] and outcode[] are filled
  uint32_t* edge_stamp;      // per edge number: == the render stamp when drawn
  uint32_t group_stamp;
  uint32_t edge_mark;
};

// The 15-bit colours of an 8-bit palette, for 8-bit maps on 16-bit targets: made again
// only when the palette buffer or its entries change (no allocation).
struct SoftPalette15 {
  const PixelBuffer* source;  // the palette buffer the colours were made from, or null
  uint32_t entries[256];      // its entries when they were made
  uint16_t colours[256];
};

// One primitive filed into a sort bucket in a z-sort scene. The first word links the
// bucket's list (the library's convention).
struct SoftPrim {
  SoftPrim* next;
  const SoftSurface* surface;  // the group's surface, copied into the arena
  float key;                   // depth-buffer depth (mean of the vertices): orders a bucket far to near
  uint32_t sequence;           // filing order: equal keys draw in it
  uint8_t kind;                // 3 triangle, 2 line, 1 point
  SoftVertex v[3];
};

// A block of the z-sort arena.
struct SoftArenaBlock {
  SoftArenaBlock* next;
  size_t size;  // bytes of data after the header
  size_t used;
};

// The z-sort primitive storage: blocks under the renderer's, kept across scenes and
// rewound at each z-sort scene begin; grown by a new block when the current ones are full.
struct SoftArena {
  SoftArenaBlock* first;
  SoftArenaBlock* current;
  uint32_t sequence;  // the next primitive's filing number
  SoftPrim** order;   // drawing scratch: one bucket's primitives, sorted
  int32_t order_room;
};

// A renderer.
struct SoftRenderer {
  DriverObject base;
  DriverObject* service;  // the renderer service that made it
  SoftState state;
  SoftFrame* stack;  // pushed states (a block grown by doubling)
  int32_t depth, capacity;
  SoftScratch scratch;
  SoftPalette15 palette15;
  SoftArena arena;
};

// A prepared state: the material parts (or whichever the mask named).
struct SoftPrepared {
  DriverObject base;
  uint32_t mask;
  SoftState state;
};

// A prepared pixel buffer (texture map or shade table): the buffer itself, read live.
struct SoftPixels {
  DriverObject base;
  uint32_t use;  // R3D_TAG_COLOUR_MAP or R3D_TAG_USE_SHADE_TABLE
  PixelBuffer* source;
  uint8_t dynamic;
};

// A prepared model buffer: the geometry it draws (kept by the library).
struct SoftModelBuffer {
  DriverObject base;
  const ModelGeometry* geometry;
};

// ---- soft_driver_state.cpp ----

// The renderer's method table and its constructor / destructor.
extern const RendererMethods g_soft_renderer_methods;
// The renderer behind a driver object, or null when it is not one of ours.
SoftRenderer* soft_renderer_of(DriverObject* object);
// The state of a prepared state object, or null when it is not one of ours.
const SoftState* soft_prepared_of(DriverObject* object);
// A new renderer drawing into destination (may be null); null without memory.
SoftRenderer* soft_renderer_new(DriverObject* service, PixelBuffer* destination);
// Resets the parts of the mask to their defaults.
void soft_state_default(SoftState* state, uint32_t mask);
// Copies the parts of the mask from one state into another.
void soft_state_copy(SoftState* to, const SoftState* from, uint32_t mask);

// The pixel buffer behind a prepared pixel-buffer buffer, or null when it is not one of ours.
PixelBuffer* soft_pixels_of(DriverObject* object);

// ---- soft_driver_surface.cpp ----

// How a group's map coordinates become texels: u' = (u m00 + v m10 + tx) * width and
// v' = (u m01 + v m11 + ty) * height (the material's map transform, then the map's size).
struct SoftTexelMap {
  float m[3][2];
};

// The drawing target of the output buffers: 8-bit index colour buffers, or 15-bit
// (0RRRRRGGGGGBBBBB) and 5-6-5 ones as 16-bit targets, with an 8-, 16- or 32-bit depth
// buffer; with_depth false leaves the depth out. False when nothing can be drawn.
bool soft_target_of(const SoftOutput& out, SoftTarget* target, bool with_depth);
// The rasteriser surface of a material for the target, and its texel mapping (the
// identity when the surface is not mapped). view_to_screen places the fog.
void soft_surface_make(SoftRenderer* renderer, const SoftMaterial* material, const SoftTarget& target,
                       const Mat4x4& view_to_screen, SoftSurface* surface, SoftTexelMap* texels);

// ---- soft_driver_dsort.cpp ----

// The sort mode of z-sort scenes: primitives are filed into sort buckets, not drawn.
constexpr uint32_t SOFT_SORT_MODE_DSORT = 0x101;
// Rewinds the primitive arena (a z-sort scene begins).
void soft_dsort_reset(SoftRenderer* renderer);
// A copy of the surface in the arena, or null without memory.
const SoftSurface* soft_dsort_surface(SoftRenderer* renderer, const SoftSurface* surface);
// Files a projected primitive of count vertices (3, 2 or 1) into the current sort-bucket
// table by its w-depth; widens the target's drawn rectangle by its screen box. False
// without memory or without a table.
bool soft_dsort_file(SoftRenderer* renderer, SoftTarget* target, const SoftSurface* surface, const SoftVertex* v,
                     int32_t count);
// The primitive service's drawing: the bucket lists from the last (far) to the first, each
// sorted far to near, into the renderer's colour buffer without depth.
int32_t soft_dsort_render(SoftRenderer* renderer, void* const* buckets, int32_t count);

// ---- soft_driver_geometry.cpp ----

// Draws the geometry with the material state (null: each group's, else the renderer's
// current one) as faces (267), edges (266) or points (209). on_screen: the caller
// knows it is wholly inside, so no clipping is done. 0 or a code.
int32_t soft_geometry_draw(SoftRenderer* renderer, const ModelGeometry* geometry, DriverObject* state,
                           uint32_t primitive, bool on_screen);
// The bounds test of a box in model space under the current matrices: R3D_TAG_ON_SCREEN,
// R3D_TAG_OFF_SCREEN or SOFT_BOUNDS_PARTIAL.
uint32_t soft_bounds_code(const SoftRenderer* renderer, const Bounds* bounds);
