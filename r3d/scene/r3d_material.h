// Materials, texture maps and shade tables, and their translation into renderer state.
// A material becomes a prepared renderer state once (and again after the host edits it);
// pixel buffers used as texture maps or shade tables become stored renderer buffers.
#pragma once

#include <cstdint>

#include "r3d/core/r3d.h"

// A material (block of class 8 under the module anchor).
struct Material {
  intptr_t reserved;  // never read
  const char* name;   // string block owned by the material, or null
  uint32_t colour;    // 0xRRGGBB
  uint8_t opacity;    // 255 opaque
  float ka, kd, ks, power;
  uint32_t flags;
  Mat2x3 map_transform;
  uint8_t index_base, index_range;
  PixelBuffer* colour_map;
  PixelBuffer* screendoor;
  PixelBuffer* index_shade;
  PixelBuffer* index_blend;
  PixelBuffer* index_fog;
  const TagValue* extra_lighting_tags;  // passed to part 117 as they are, or null
  const TagValue* extra_surface_tags;   // passed to part 124 as they are, or null
  int32_t fog_a, fog_b, fog_c;          // sent with flag 0x80000
  uint32_t flags2;
  int32_t mode_value;      // sent with flag 0x100000
  DriverObject* prepared;  // the prepared renderer state, or null
};

// Update mask groups of r3d_mtl_update.
enum : uint32_t {
  R3D_MTL_UPD_TRANSFORM = 0x01,
  R3D_MTL_UPD_SURFACE = 0x02,
  R3D_MTL_UPD_LIGHTING = 0x04,
  R3D_MTL_UPD_MAPS = 0x08,
  R3D_MTL_UPD_SCREENDOOR = 0x10,
  R3D_MTL_UPD_EXTRA_LIGHTING = 0x20,
  R3D_MTL_UPD_EXTRA_SURFACE = 0x40,
  R3D_MTL_UPD_ALL = 0x7FFF,
};
// The renderer state mask of the material parts.
constexpr uint32_t R3D_STATE_MATERIAL = 0x80000041u;
// Opacity is sent scaled to 0..1.
constexpr float R3D_OPACITY_FACTOR = 1.0f / 255.0f;
// The pixel buffer update bit asking for a dynamic prepared buffer (tag 111 = 1).
constexpr uint32_t R3D_PIX_UPD_DYNAMIC = 0x8000;

// The method table of a renderer's prepared pixel-buffer buffer: the common slots (4 free),
// then 17 refresh from the pixel buffer with a tag-value list.
struct PreparedPixelsMethods {
  ObjMethods common;
  int32_t (*refresh)(DriverObject* self, PixelBuffer* source, const TagValue* list);  // 17
};
static_assert(offsetof(PreparedPixelsMethods, refresh) == 17 * sizeof(void*));

// The default material's name.
extern const char g_r3d_default_material_name[];

// A copy of the default material with its own copy of the name (null: none); no state.
Material* r3d_mtl_allocate(const char* name);
// Frees the material and its name (not its prepared state).
void r3d_mtl_free(Material* material);
// Makes the default material (also kept in g_r3d_default_material); null without memory.
Material* r3d_mtl_default_allocate();
// Rebuilds the prepared state for the groups of the mask: the state pop's result; 0 and
// nothing done without a renderer.
int32_t r3d_mtl_update(Material* material, uint32_t mask);
// Releases the prepared state and clears the field.
void r3d_mtl_unprepare(Material* material);
// Creates or refreshes the pixel buffer's stored buffer as a texture map / shade table.
int32_t r3d_map_update(PixelBuffer* pixels, uint32_t mask);
int32_t r3d_table_update(PixelBuffer* pixels, uint32_t mask);
// The common operation with a use tag (165 texture map, 171 shade table); 0 without a renderer.
int32_t r3d_pix_prepared_update(PixelBuffer* pixels, uint32_t use, uint32_t mask);
// Releases the stored buffer of a texture map or shade table and clears the field.
void r3d_map_unprepare(PixelBuffer* pixels);
