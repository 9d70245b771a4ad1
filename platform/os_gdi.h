// Windowed drawing: device contexts, logical palettes and device-independent bitmap
// sections of 8 bits a pixel, shown in a window by stretching a section onto the
// window's context.
//
// A section made with OS_DIB_PAL_COLORS holds palette indices: a stretch onto the window's
// context shows each pixel in the colour of that entry of the palette realised in the
// context (the last os_gdi_realize_palette of the selected palette), through the back
// end's frame presenter (the sdl back end's window texture, the headless back end's
// frame record). The presenter is opened at the window's first stretch, at the size of
// the stretch, and closed when the window's context is released.
//
// There are no colours reserved by a desktop here: the system palette's entries 0 to 9
// and 246 to 255 are the twenty fixed colours of a 256-colour desktop, and those
// between them are black.
#pragma once

#include <cstdint>

#include "platform/os_window.h"

enum : uint32_t {
  OS_PC_RESERVED = 0x01,  // palette entry flag: the entry may change at any time
  OS_DIB_PAL_COLORS = 1,  // a section's colour table holds 16-bit palette indices
  OS_SRCCOPY = 0x00CC0020,
};

struct OsGdiPaletteEntry {
  uint8_t red, green, blue, flags;
};

struct OsLogPalette {
  uint16_t version;  // 0x300
  uint16_t count;    // entries used, at most 256
  OsGdiPaletteEntry entries[256];
};

struct OsBitmapInfo {
  int32_t width;
  int32_t height;  // negative: rows from the top down
  uint16_t planes;
  uint16_t bit_count;     // 8
  uint16_t colours[256];  // OS_DIB_PAL_COLORS: the palette index of each pixel value
};

struct OsDCRec;
struct OsGdiPaletteRec;
struct OsGdiBitmapRec;
typedef OsDCRec* OsDC;
typedef OsGdiPaletteRec* OsGdiPalette;
typedef OsGdiBitmapRec* OsGdiBitmap;

// Contexts: a window's (one per window: a second get gives the same, and it lasts until
// every get is released), and memory
// contexts compatible with another (or with the screen for null).
OsDC os_gdi_get_dc(OsWindow window);
int os_gdi_release_dc(OsWindow window, OsDC dc);  // 1 when released
OsDC os_gdi_create_compatible_dc(OsDC dc);
bool os_gdi_delete_dc(OsDC dc);

// Palettes. Selecting returns the palette selected before (null when none).
uint32_t os_gdi_get_system_palette_entries(OsDC dc, uint32_t start, uint32_t count, OsGdiPaletteEntry* out);
OsGdiPalette os_gdi_create_palette(const OsLogPalette* log);
uint32_t os_gdi_set_palette_entries(OsGdiPalette palette, uint32_t start, uint32_t count,
                                    const OsGdiPaletteEntry* entries);  // entries set
bool os_gdi_delete_palette(OsGdiPalette palette);
OsGdiPalette os_gdi_select_palette(OsDC dc, OsGdiPalette palette, bool background);
uint32_t os_gdi_realize_palette(OsDC dc);  // entries that changed in the context

// Sections. The pixels are width x |height| bytes, owned by the section.
OsGdiBitmap os_gdi_create_dib_section(OsDC dc, const OsBitmapInfo* info, uint32_t usage, uint8_t** bits);
OsGdiBitmap os_gdi_select_bitmap(OsDC dc, OsGdiBitmap bitmap);  // the bitmap selected before
bool os_gdi_delete_bitmap(OsGdiBitmap bitmap);
// Waits until earlier drawing calls are done (all are done at once here).
bool os_gdi_flush();
// Stretches the source rectangle of the bits onto the destination rectangle of the
// context; returns the rows copied (0 on failure). Only whole-window copies of the same
// size with OS_SRCCOPY reach the presenter; other rectangles fail.
int32_t os_gdi_stretch_dib_bits(OsDC dc, int32_t x, int32_t y, int32_t width, int32_t height, int32_t src_x,
                                int32_t src_y, int32_t src_width, int32_t src_height, const uint8_t* bits,
                                const OsBitmapInfo* info, uint32_t usage, uint32_t rop);
