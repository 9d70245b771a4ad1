// The windowed back end: the back buffer is an 8-bit bitmap section of palette indices,
// stretched onto the window at every present, with a logical palette of reserved
// entries; and the palette fade, which blends that logical palette.
#include <cmath>
#include <cstring>

#include "app/app.h"
#include "app/dbg.h"
#include "display/display.h"

OsWindow g_gdi_window;
OsDC g_gdi_memory_dc;
OsGdiBitmap g_gdi_old_bitmap;
OsDC g_gdi_window_dc;
OsGdiBitmap g_gdi_section;
uint8_t* g_gdi_bits;
OsBitmapInfo g_gdi_bitmap_info;
OsLogPalette g_gdi_logpalette;

int32_t g_fade_ticks;
int32_t g_fade_duration = PAL_FADE_TICKS;
const Palette* g_fade_source;
const char* const k_fade_source_symbol = "fade_palette";

namespace {
// This back end's copy of the gamma rule's constants: identity at gamma 1.
constexpr double GDI_GAMMA_A = 255.0;
constexpr double GDI_GAMMA_B = 1.0;
constexpr double GDI_GAMMA_C = 255.0;
constexpr int FIRST_GAME_ENTRY = 10;  // entries 10 to 245 are the game's; the rest are the system's
constexpr int GAME_ENTRY_COUNT = 236;

// The fade's source, copied: the resource it came from may be released with its level.
Palette s_fade_source_copy;

OsGdiPalette palette_handle() { return reinterpret_cast<OsGdiPalette>(g_palette_handle); }

void apply_gamma() {
  double exponent = GDI_GAMMA_B / (g_gamma > 0.0f ? g_gamma : 1.0f);
  for (int i = FIRST_GAME_ENTRY; i < FIRST_GAME_ENTRY + GAME_ENTRY_COUNT; i++) {
    OsGdiPaletteEntry& e = g_gdi_logpalette.entries[i];
    uint8_t* c[3] = {&e.red, &e.green, &e.blue};
    for (uint8_t* v : c) {
      double x = std::pow((double)*v / GDI_GAMMA_A, exponent) * GDI_GAMMA_C;
      *v = (uint8_t)(x < 0 ? 0 : x > 255 ? 255 : (int)x);
    }
  }
}

// Hands the game's entries of the logical palette to the palette object; the window's
// palette message realises them.
void publish_game_entries() {
  OsGdiPalette handle = palette_handle();
  if (!handle) return;
  os_gdi_set_palette_entries(handle, FIRST_GAME_ENTRY, GAME_ENTRY_COUNT, &g_gdi_logpalette.entries[FIRST_GAME_ENTRY]);
  if (g_gdi_window) os_send_message(g_gdi_window, OS_WM_PALETTECHANGED, 0, 0);
}

void release_section() {
  if (g_gdi_memory_dc) {
    os_gdi_select_bitmap(g_gdi_memory_dc, g_gdi_old_bitmap);
    if (g_gdi_section) os_gdi_delete_bitmap(g_gdi_section);
    os_gdi_delete_dc(g_gdi_memory_dc);
  }
  g_gdi_memory_dc = nullptr;
  g_gdi_old_bitmap = nullptr;
  g_gdi_section = nullptr;
  g_gdi_bits = nullptr;
}
}  // namespace

void gdi_palette_create(const Palette* palette) {
  if (!palette) return;
  g_last_palette = palette;
  g_gdi_logpalette.version = 0x300;
  g_gdi_logpalette.count = 256;
  os_gdi_get_system_palette_entries(nullptr, 0, FIRST_GAME_ENTRY, g_gdi_logpalette.entries);
  os_gdi_get_system_palette_entries(nullptr, FIRST_GAME_ENTRY + GAME_ENTRY_COUNT, FIRST_GAME_ENTRY,
                                    &g_gdi_logpalette.entries[FIRST_GAME_ENTRY + GAME_ENTRY_COUNT]);
  for (int i = 0; i < FIRST_GAME_ENTRY; i++) {
    g_gdi_logpalette.entries[i].flags = 0;
    g_gdi_logpalette.entries[FIRST_GAME_ENTRY + GAME_ENTRY_COUNT + i].flags = 0;
  }
  for (int i = FIRST_GAME_ENTRY; i < FIRST_GAME_ENTRY + GAME_ENTRY_COUNT; i++) {
    const PaletteEntry& e = palette->entries[i];
    g_gdi_logpalette.entries[i] = OsGdiPaletteEntry{e.red, e.green, e.blue, OS_PC_RESERVED};
  }
  apply_gamma();
  for (int i = 0; i < 256; i++) g_gdi_bitmap_info.colours[i] = (uint16_t)i;
}

bool gdi_open(DisplayMode* mode) {
  if (g_gdi_window_dc || g_gdi_memory_dc) gdi_close();  // a second mode replaces the first
  g_window_created = 255;
  g_gdi_window = g_main_window;
  g_back_buffer_picture.width = mode->width;
  g_back_buffer_picture.height = mode->height;
  if (!g_gdi_logpalette.count) {  // no palette came first: the system colours and black
    g_gdi_logpalette.version = 0x300;
    g_gdi_logpalette.count = 256;
    os_gdi_get_system_palette_entries(nullptr, 0, 256, g_gdi_logpalette.entries);
  }
  if (palette_handle()) os_gdi_delete_palette(palette_handle());
  g_palette_handle = reinterpret_cast<intptr_t>(os_gdi_create_palette(&g_gdi_logpalette));
  // Each step is checked: a window without its section would be drawn into nowhere.
  g_gdi_memory_dc = os_gdi_create_compatible_dc(nullptr);
  if (!g_gdi_memory_dc) {
    dbg_printf("display: the window's drawing context could not be made");
    return false;
  }
  os_gdi_select_palette(g_gdi_memory_dc, palette_handle(), true);
  os_gdi_realize_palette(g_gdi_memory_dc);
  for (int i = 0; i < 256; i++) g_gdi_bitmap_info.colours[i] = (uint16_t)i;
  g_gdi_bitmap_info.width = mode->width;
  g_gdi_bitmap_info.height = -mode->height;  // the first row at the top, as the back buffer's
  g_gdi_bitmap_info.planes = 1;
  g_gdi_bitmap_info.bit_count = (uint16_t)g_colour_depth;
  g_gdi_section = os_gdi_create_dib_section(g_gdi_memory_dc, &g_gdi_bitmap_info, OS_DIB_PAL_COLORS, &g_gdi_bits);
  if (!g_gdi_section) {
    dbg_printf("display: no %dx%d bitmap section at %d bits for the window", mode->width, mode->height,
               (int)g_colour_depth);
    release_section();
    return false;
  }
  g_gdi_old_bitmap = os_gdi_select_bitmap(g_gdi_memory_dc, g_gdi_section);
  g_gdi_window_dc = os_gdi_get_dc(g_gdi_window);
  if (!g_gdi_window_dc) {
    dbg_printf("display: the window has no drawing context");
    release_section();
    return false;
  }
  os_gdi_select_palette(g_gdi_window_dc, palette_handle(), true);
  os_gdi_realize_palette(g_gdi_window_dc);
  g_back_buffer_picture.pixels = g_gdi_bits;
  mode->frame = &g_back_buffer_picture;
  mode->present = gdi_blit;
  g_back_buffer = &g_back_buffer_picture;
  return true;
}

int32_t gdi_lock(DisplayMode*) {
  os_gdi_flush();
  return g_gdi_bits ? 0 : -1;
}

int32_t gdi_blit(DisplayMode* mode) {
  return os_gdi_stretch_dib_bits(g_gdi_window_dc, 0, 0, mode->width, mode->height, 0, 0, mode->width, mode->height,
                                 g_gdi_bits, &g_gdi_bitmap_info, OS_DIB_PAL_COLORS, OS_SRCCOPY);
}

void gdi_present(DisplayMode* mode) {
  if (mode->present) mode->present(mode);
}

void gdi_close() {
  if (g_gdi_window_dc) os_gdi_release_dc(g_gdi_window, g_gdi_window_dc);
  g_gdi_window_dc = nullptr;
  release_section();
  g_back_buffer_picture.pixels = nullptr;  // the section is gone: nothing may draw through it
}

void gdi_palette_update(const Palette* palette) {
  if (!palette) return;
  if (g_fade_ticks != 0) {
    pal_blend_frame(palette);
    return;
  }
  g_last_palette = palette;
  for (int i = 0; i < 256; i++) {
    const PaletteEntry& e = palette->entries[i];
    g_gdi_logpalette.entries[i] = OsGdiPaletteEntry{e.red, e.green, e.blue, OS_PC_RESERVED};
  }
  apply_gamma();
  publish_game_entries();
}

void gdi_palette_clear() {
  OsLogPalette black = {};
  black.version = 0x300;
  black.count = 256;
  OsGdiPalette p = os_gdi_create_palette(&black);
  OsDC dc = os_gdi_get_dc(g_gdi_window);
  if (dc && p) {
    OsGdiPalette old = os_gdi_select_palette(dc, p, false);
    os_gdi_realize_palette(dc);
    os_gdi_select_palette(dc, old, false);
    os_gdi_realize_palette(dc);
  }
  if (dc) os_gdi_release_dc(g_gdi_window, dc);
  if (p) os_gdi_delete_palette(p);
}

void pal_fade_start(int32_t ticks) {
  g_fade_duration = ticks;
  g_fade_ticks = ticks > 0 ? ticks : 0;
  g_fade_source = nullptr;
}

void pal_blend_frame(const Palette* target) {
  if (!target) return;
  g_last_palette = target;
  if (!g_fade_source) {
    const Palette* found = g_display_hooks.fade_source ? g_display_hooks.fade_source() : nullptr;
    if (found) {
      s_fade_source_copy = *found;
    } else {
      // No source palette: the fade comes in from black.
      memset(&s_fade_source_copy, 0, sizeof s_fade_source_copy);
      dbg_printf("palette fade: no palette \"%s\", fading from black", k_fade_source_symbol);
    }
    g_fade_source = &s_fade_source_copy;
  }
  // The source's share: 1 when the countdown is the whole duration, 0 at its end. A fade
  // of no duration is at its end at once (no division by zero).
  float t = g_fade_duration > 0 ? (float)g_fade_ticks / (float)g_fade_duration : 0.0f;
  if (t < 0.0f) t = 0.0f;
  if (t > 1.0f) t = 1.0f;
  float u = (float)GDI_GAMMA_B - t;
  for (int i = 0; i < 256; i++) {
    const PaletteEntry& a = target->entries[i];
    const PaletteEntry& b = g_fade_source->entries[i];
    g_gdi_logpalette.entries[i] =
        OsGdiPaletteEntry{(uint8_t)(int)(u * a.red + t * b.red), (uint8_t)(int)(u * a.green + t * b.green),
                          (uint8_t)(int)(u * a.blue + t * b.blue), OS_PC_RESERVED};
  }
  apply_gamma();
  publish_game_entries();
}
