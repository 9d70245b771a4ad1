// Begin and end of the 3D library's core, its anchor block and class registrations, the
// current screen, and the interface through which the core's life cycle reaches the
// parts built on top of it (images, drivers, chunk files, the pixel buffer module).
#pragma once

#include <cstdint>

#include "r3d/core/r3d_base.h"
#include "r3d/core/r3d_block.h"

struct PixelBuffer;

// The steps of the core's life cycle that belong to the parts built on the core (chunk
// files, images, drivers, the pixel buffer module). Each entry may be null (the step
// does nothing).
struct R3dCoreExt {
  // r3d_res_begin: reset the chunk files' default write format.
  void (*cfile_reset)();
  // r3d_res_begin: make the image list empty (before the driver table).
  void (*images_init)();
  // r3d_res_begin: allocate the driver table under the anchor; non-zero fails the begin.
  int32_t (*drivers_init)(void* anchor);
  // r3d_res_begin, after the configuration is read: clear the driver-list-loaded flag.
  void (*drivers_list_reset)();
  // r3d_res_begin, last step: register the core's built-in image.
  void (*builtin_image_register)();
  // r3d_res_end, first step: remove the built-in image from the image list.
  void (*builtin_image_unregister)();
  // r3d_res_end, after the anchor is freed: clear the image list and the driver table.
  void (*state_clear)();
  // The destructor of image records (class 26): releases the images it imports.
  R3dDestructor image_destroy;
  // r3d_core_end: remove every loaded driver.
  void (*drivers_remove_all)();
  // r3d_core_begin and r3d_core_end: the pixel buffer module's begin and end.
  int32_t (*pix_begin)();
  void (*pix_end)();
};

// Installs another table of these steps (null: the library's own, which chunk files,
// images, drivers and the pixel buffer module fill); returns the table current before
// (null when the library's own was). The table is kept, so it must outlive the core.
const R3dCoreExt* r3d_core_ext_set(const R3dCoreExt* ext);

// 1 between r3d_res_begin and r3d_res_end.
extern int32_t g_r3d_res_begun;
// 1 between r3d_core_begin and r3d_core_end.
extern int32_t g_r3d_core_begun;
// The core anchor: parent of every block the core makes (null while not begun).
extern void* g_r3d_anchor;
// The current screen pixel buffer, or null.
extern PixelBuffer* g_r3d_screen;

// The core's static class descriptors, registered in this order by r3d_res_begin.
extern const ResBlockClass g_r3d_core_classes[];
extern const int32_t g_r3d_core_class_count;

// Resource begin: installs the default hook tables where none is set, registers the
// core's classes, makes the anchor, registers the predefined tags and reads the
// configuration. 0, 4103 when begun already, 4099 when the anchor cannot be made.
int32_t r3d_res_begin();
// Frees the anchor with everything under it and clears all core state (the hook tables
// too, so the next begin installs the defaults unless new ones are set first). 0 or 4102.
int32_t r3d_res_end();
// Core begin: the resource begin, the host layer's begin, the pixel buffer module's
// begin. 0, 4103 when begun already, or the failing step's result.
int32_t r3d_core_begin();
// Core end: removes every driver, ends the pixel buffer module, the host layer and the
// resources. 0 or 4102.
int32_t r3d_core_end();

// The current screen pixel buffer.
PixelBuffer* r3d_screen_current();
void r3d_screen_current_set(PixelBuffer* screen);
