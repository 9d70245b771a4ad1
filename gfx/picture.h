// The raster library's shared types: 8-bit pictures, the inclusive clip rectangle,
// palettes and the 64K colour map.
#pragma once

#include <cstdint>

// An 8-bit picture. `width` is also the row stride in bytes. A picture made by a loader
// is one block: this header followed directly by width x height pixels.
struct Picture {
  uint8_t* pixels;
  int16_t width;
  int16_t height;
  int16_t hot_x;
  int16_t hot_y;
};

// All four bounds are inclusive: (x, y) is inside when left <= x <= right and top <= y <= bottom.
struct ClipRect {
  int16_t left;
  int16_t top;
  int16_t right;
  int16_t bottom;
};

// One palette entry: red, green, blue (0..255) and a flag byte handed on to the display.
struct PaletteEntry {
  uint8_t red;
  uint8_t green;
  uint8_t blue;
  uint8_t flags;
};
static_assert(sizeof(PaletteEntry) == 4);

struct Palette {
  PaletteEntry entries[256];
};
static_assert(sizeof(Palette) == 1024);

// Maps a colour to the nearest palette entry; the index of an RGB colour is
// (R >> 3) << 11 | (G >> 3) << 6 | (B >> 2).
struct ColourMap64K {
  uint8_t entries[65536];
};

inline uint32_t colour_map_index(uint32_t r, uint32_t g, uint32_t b) {
  return ((r >> 3) << 11) | ((g >> 3) << 6) | (b >> 2);
}

extern Picture g_back_buffer_picture;  // the back buffer; the display back end sets its pixels
extern Picture* g_back_buffer;         // target of nearly all drawing
extern ClipRect g_clip_rect;           // clip rectangle of the current view
extern Palette* g_palette;             // palette in use
extern ColourMap64K* g_colour_map;     // colour map in use
