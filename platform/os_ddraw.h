// The exclusive display: a device object, a cooperative level and a display mode, a
// primary surface with an attached back buffer that page-flips, off-screen surfaces in
// system memory, locks that hand out the pixel address, fast blits, and an 8-bit
// palette attached to the primary. The calls keep the result codes that callers test
// for: a lock can find the surface busy, a flip can find the last one still drawing or
// the surface lost.
//
// Surfaces are memory here; a flip swaps the primary's two buffers and hands the new
// front buffer, with the primary's palette, to the back end's frame presenter, so the
// back buffer after a flip holds the frame before last, as on real page-flipping hardware.
#pragma once

#include <cstdint>

#include "platform/os_window.h"

enum : int32_t {
  OS_DD_OK = 0,
  OS_DDERR_GENERIC = -1,
  OS_DDERR_INVALIDPARAMS = -2,
  OS_DDERR_NODIRECTDRAWHW = -3,
  OS_DDERR_OUTOFMEMORY = -4,
  OS_DDERR_NOEXCLUSIVEMODE = -5,
  OS_DDERR_SURFACEBUSY = -6,
  OS_DDERR_WASSTILLDRAWING = -7,
  OS_DDERR_SURFACELOST = -8,
  OS_DDERR_NOTLOCKED = -9,
  OS_DDERR_NOPALETTEATTACHED = -10,
};

// Cooperative levels.
enum : uint32_t {
  OS_DDSCL_NORMAL = 0x08,
  OS_DDSCL_FULLSCREEN = 0x01,
  OS_DDSCL_EXCLUSIVE = 0x10,
};

// Surface capabilities.
enum : uint32_t {
  OS_DDSCAPS_BACKBUFFER = 0x0004,
  OS_DDSCAPS_COMPLEX = 0x0008,
  OS_DDSCAPS_FLIP = 0x0010,
  OS_DDSCAPS_OFFSCREENPLAIN = 0x0040,
  OS_DDSCAPS_PRIMARYSURFACE = 0x0200,
  OS_DDSCAPS_SYSTEMMEMORY = 0x0800,
};

// Lock, flip and blit flags.
enum : uint32_t {
  OS_DDLOCK_WAIT = 0x01,
  OS_DDGFS_ISFLIPDONE = 0x02,
  OS_DDBLTFAST_WAIT = 0x10,
  OS_DDPCAPS_8BIT = 0x04,
  OS_DDBLT_WAIT = 0x01000000,
  OS_DDBLT_ASYNC = 0x00000200,
  OS_DDBLT_COLORFILL = 0x00000400,
  OS_DDWAITVB_BLOCKBEGIN = 0x01,
};

struct OsDDRec;
struct OsDDSurfaceRec;
struct OsDDPaletteRec;
typedef OsDDRec* OsDD;
typedef OsDDSurfaceRec* OsDDSurface;
typedef OsDDPaletteRec* OsDDPalette;

struct OsDDSurfaceDesc {
  uint32_t caps;               // OS_DDSCAPS_ flags
  int32_t width, height;       // off-screen surfaces: their size; out: the surface's size
  int32_t back_buffer_count;   // primary surfaces: 1 or 2
  uint8_t* pixels;             // out (lock): the first pixel
  int32_t pitch;               // out (lock): bytes per row
};

struct OsDDCaps {
  uint32_t caps;
  uint32_t video_memory;
};

struct OsDDRect {
  int32_t left, top, right, bottom;  // right and bottom exclusive
};

struct OsDDPaletteEntry {
  uint8_t red, green, blue, flags;
};

// Device.
int32_t os_dd_create(OsDD* out);
void os_dd_release(OsDD dd);
int32_t os_dd_set_cooperative_level(OsDD dd, OsWindow window, uint32_t flags);
int32_t os_dd_set_display_mode(OsDD dd, int32_t width, int32_t height, int32_t bits_per_pixel);
int32_t os_dd_get_caps(OsDD dd, OsDDCaps* driver, OsDDCaps* emulation);

// Surfaces. Releasing the primary releases its back buffer too.
int32_t os_dd_create_surface(OsDD dd, const OsDDSurfaceDesc* desc, OsDDSurface* out);
int32_t os_dd_get_attached_surface(OsDDSurface surface, uint32_t caps, OsDDSurface* out);
void os_dd_surface_release(OsDDSurface surface);
int32_t os_dd_surface_lock(OsDDSurface surface, OsDDSurfaceDesc* desc, uint32_t flags);
int32_t os_dd_surface_unlock(OsDDSurface surface);
int32_t os_dd_surface_get_flip_status(OsDDSurface surface, uint32_t flags);
int32_t os_dd_surface_flip(OsDDSurface primary, uint32_t flags);
int32_t os_dd_surface_blt_fast(OsDDSurface dest, int32_t x, int32_t y, OsDDSurface src, const OsDDRect* rect,
                               uint32_t flags);
int32_t os_dd_surface_restore(OsDDSurface surface);
// A blit that stretches src_rect of src onto dest_rect of dest (nearest pixel), or with
// OS_DDBLT_COLORFILL fills dest_rect with fill_colour (src is then ignored). Null
// rectangles mean the whole surface. Rectangles must lie inside their surfaces.
int32_t os_dd_surface_blt(OsDDSurface dest, const OsDDRect* dest_rect, OsDDSurface src, const OsDDRect* src_rect,
                          uint32_t flags, uint8_t fill_colour);
// Waits for the start of the vertical blank (here: returns at once).
int32_t os_dd_wait_for_vertical_blank(OsDD dd, uint32_t flags);
// Marks a surface lost, as when another program took the display (tests).
void os_dd_surface_lose(OsDDSurface surface);

// Palettes.
int32_t os_dd_create_palette(OsDD dd, uint32_t flags, const OsDDPaletteEntry entries[256], OsDDPalette* out);
void os_dd_palette_release(OsDDPalette palette);
int32_t os_dd_surface_set_palette(OsDDSurface surface, OsDDPalette palette);
int32_t os_dd_palette_set_entries(OsDDPalette palette, uint32_t flags, uint32_t start, uint32_t count,
                                  const OsDDPaletteEntry* entries);

// Test control: the next `count` calls of one kind answer `result` (OS_DD_OK stops it).
enum OsDDFault : int { OS_DD_FAULT_CREATE, OS_DD_FAULT_LOCK, OS_DD_FAULT_FLIP, OS_DD_FAULT_FLIP_STATUS,
                       OS_DD_FAULT_CREATE_SURFACE, OS_DD_FAULT_COUNT };
void os_dd_inject_fault(OsDDFault kind, int32_t result, int count);
