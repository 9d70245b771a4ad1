// The project's software renderer as a driver module of the 3D library. It registers
// built-in images ("soft_f", "soft", "soft_x") whose exported driver entry makes a device:
//   device "<image name>"
//     renderer service "renderer_soft_f" (class 42)
//       geometry service "geometry_soft_f" (class 49): transforms, lights, culls, clips
//         and projects model geometry, then hands triangles, lines and points to the
//         rasteriser (soft_raster.h)
//       primitive service "primitive_soft_f" (class 50): draws the sort buckets of
//         z-sort scenes, into which the geometry service files primitives in such scenes
//       aux service "aux_soft_f" (class 51): required by the library, never called
//     output service "output_soft_f" (class 39): makes memory screen pixel buffers, so
//       tools can render without a window
// Renderers work without a destination: they draw into the colour (8-bit indices, or
// 15-bit or 5-6-5 colour) and depth (8-, 16- or 32-bit) pixel buffers each scene hands them.
#pragma once

#include <cstdint>

#include "r3d/drivers/soft_raster.h"

// Registers the built-in driver images. Call after r3d_lib_begin (or r3d_core_begin);
// the core's end unregisters every image. Calling it again while registered does nothing.
void soft_driver_register();
// Unregisters the images early (the core's end does it too); safe when not registered.
void soft_driver_unregister();

// The rasteriser entry points the geometry service draws through. They start as the
// soft_raster functions; a test may point them elsewhere to see the exact stream of
// screen-space primitives (and must put them back).
struct SoftRasterFns {
  void (*triangle)(SoftTarget* target, const SoftSurface* surface, const SoftVertex* a, const SoftVertex* b,
                   const SoftVertex* c);
  void (*line)(SoftTarget* target, const SoftSurface* surface, const SoftVertex* a, const SoftVertex* b);
  void (*point)(SoftTarget* target, const SoftSurface* surface, const SoftVertex* p);
  // Prepared draws (soft_raster_begin, soft_raster_prepared): the geometry draws a group's
  // unclipped faces through them, its other triangles through triangle. A null begin, or
  // one that refuses the draw, sends every triangle through triangle.
  bool (*begin)(SoftRasterDraw* draw, SoftTarget* target, const SoftSurface* surface);
  void (*prepared)(const SoftRasterDraw* draw, const SoftRasterVertex* a, const SoftRasterVertex* b,
                   const SoftRasterVertex* c);
};
extern SoftRasterFns g_soft_raster;
// The rasteriser's own functions (what g_soft_raster starts as).
extern const SoftRasterFns g_soft_raster_default;

// The renderer's answer to the bounds test for a box partly on screen (276 wholly on
// screen, 277 wholly off screen).
constexpr uint32_t SOFT_BOUNDS_PARTIAL = 0;
