// The 3D module: its state (renderer, services, registries, anchor, defaults), the
// registries of models, materials, texture maps and shade tables, the module's begin and
// end, and the renderer's life cycle with the z-buffer and z-sort modes over it.
#pragma once

#include <cstdint>

#include "r3d/core/r3d.h"
#include "r3d/scene/r3d_material.h"
#include "r3d/scene/r3d_model.h"

// ---- module state (zeroed at begin and at end) ----

extern int32_t g_r3d_mod3d_begun;         // the module has begun
extern int32_t g_r3d_dsort_active;        // z-sort rendering is begun
extern int32_t g_r3d_dbuf_active;         // z-buffer rendering is begun
extern DriverObject* g_r3d_renderer;      // the current renderer, or null
extern DriverObject* g_r3d_geometry_service;   // class 49, required
extern DriverObject* g_r3d_primitive_service;  // class 50, null when the device has none
extern DriverObject* g_r3d_aux_service;        // class 51, required
extern Registry g_r3d_models;             // registered models
extern Registry g_r3d_materials;          // registered materials
extern Registry g_r3d_maps;               // registered texture maps (pixel buffers)
extern Registry g_r3d_tables;             // registered shade tables (pixel buffers)
extern void* g_r3d_anchor3d;              // parent of every block of the module
extern Model* g_r3d_default_model;        // handed to the root of every traversal
extern Material* g_r3d_default_material;  // the template of every new material
extern void* g_r3d_default_buckets;       // the default sort-bucket table
extern void* g_r3d_merge_buckets;         // the merge sort-bucket table
extern void* g_r3d_scene_buckets;         // the scene's starting sort-bucket table
extern intptr_t g_r3d_dsort_values[2];    // the two values given to r3d_dsort_begin

// The module's resource classes (registered by r3d_mod3d_begin).
extern const ResBlockClass g_r3d_mod3d_classes[];
extern const int32_t g_r3d_mod3d_class_count;

// ---- registries (each the same nine operations) ----

Model* r3d_model_add(Model* model);  // adds, then updates with R3D_UPD_ALL
Model* r3d_model_remove(Model* model);  // unprepares, then removes the first entry (null: none)
Model* r3d_model_find(const char* pattern);  // newest match, else the hook's answer
R3dFindFailedFn r3d_model_find_hook_set(R3dFindFailedFn hook);  // returns the previous hook
int32_t r3d_model_add_many(Model* const* models, int32_t count);  // the number of non-null entries
int32_t r3d_model_remove_many(Model* const* models, int32_t count);  // the number removed
int32_t r3d_model_find_many(const char* pattern, Model** out, int32_t max);  // no hook
int32_t r3d_model_count(const char* pattern);
int32_t r3d_model_enum(const char* pattern, R3dItemFn callback, void* user);  // first non-zero result

Material* r3d_mtl_add(Material* material);  // adds, then r3d_mtl_update with 0x7FFF
Material* r3d_mtl_remove(Material* material);  // r3d_mtl_unprepare, then removes
Material* r3d_mtl_find(const char* pattern);
R3dFindFailedFn r3d_mtl_find_hook_set(R3dFindFailedFn hook);
int32_t r3d_mtl_add_many(Material* const* materials, int32_t count);
int32_t r3d_mtl_remove_many(Material* const* materials, int32_t count);
int32_t r3d_mtl_find_many(const char* pattern, Material** out, int32_t max);
int32_t r3d_mtl_count(const char* pattern);
int32_t r3d_mtl_enum(const char* pattern, R3dItemFn callback, void* user);

PixelBuffer* r3d_map_add(PixelBuffer* map);  // adds, then r3d_map_update with 0xFFF
PixelBuffer* r3d_map_remove(PixelBuffer* map);  // r3d_map_unprepare, then removes
PixelBuffer* r3d_map_find(const char* pattern);
R3dFindFailedFn r3d_map_find_hook_set(R3dFindFailedFn hook);
int32_t r3d_map_add_many(PixelBuffer* const* maps, int32_t count);
int32_t r3d_map_remove_many(PixelBuffer* const* maps, int32_t count);
int32_t r3d_map_find_many(const char* pattern, PixelBuffer** out, int32_t max);
int32_t r3d_map_count(const char* pattern);
int32_t r3d_map_enum(const char* pattern, R3dItemFn callback, void* user);

PixelBuffer* r3d_table_add(PixelBuffer* table);  // adds, then r3d_table_update with 0x7FFF
PixelBuffer* r3d_table_remove(PixelBuffer* table);  // r3d_map_unprepare, then removes
PixelBuffer* r3d_table_find(const char* pattern);
R3dFindFailedFn r3d_table_find_hook_set(R3dFindFailedFn hook);
int32_t r3d_table_add_many(PixelBuffer* const* tables, int32_t count);
int32_t r3d_table_remove_many(PixelBuffer* const* tables, int32_t count);
int32_t r3d_table_find_many(const char* pattern, PixelBuffer** out, int32_t max);
int32_t r3d_table_count(const char* pattern);
int32_t r3d_table_enum(const char* pattern, R3dItemFn callback, void* user);

// ---- life cycle ----

// Begins the core, then the module: the module's result.
int32_t r3d_lib_begin();
// Ends the module if begun, then the core: 4102 when the core is not begun, else 0.
int32_t r3d_lib_end();
// 0, or 4103 when begun already.
int32_t r3d_mod3d_begin();
// Frees everything under the module anchor and zeroes the state: 0, or 4102.
int32_t r3d_mod3d_end();
// Binds a renderer (given, or made by the destination's renderer service) drawing into
// the destination (may be null), finds its services and prepares every registered item.
// 0 or the first failing step's code (the renderer then stays current).
int32_t r3d_renderer_begin(PixelBuffer* destination, DriverObject* renderer);
// The current renderer, or null.
DriverObject* r3d_renderer_current();
// Unprepares everything and frees the renderer: 0, or 4098 without a renderer.
int32_t r3d_renderer_end();
// Z-buffer and z-sort rendering over one renderer begun on the current screen.
void r3d_dbuf_begin(uint32_t colour_type, uint32_t depth_type);
void r3d_dsort_begin(intptr_t ignored, intptr_t first, intptr_t second);
void r3d_dbuf_end();
// 1 when z-buffer rendering stays, 0 without a renderer, else the renderer free's result.
int32_t r3d_dsort_end();
