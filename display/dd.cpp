// The exclusive full-screen back end: one primary surface with an attached back buffer
// that page-flips, or an optional system-memory surface copied to the primary with one
// fast blit per frame, and a hardware palette with the gamma rule.
#include <cmath>

#include "app/app.h"
#include "display/display.h"
#include "platform/os_ddraw.h"
#include "platform/os_system.h"

// This option is read while the surfaces are created. Afterwards the code tests g_dd_sysmem
// instead, so a change takes effect at the next open.
uint8_t g_use_sysmem_surface;
uint8_t g_keep_display_mode;

namespace {
// Null while the back end is closed; dd_open takes a value here as the sign that an earlier mode
// must be closed first.
OsDD g_dd;
OsDDSurface g_dd_primary;
OsDDSurface g_dd_back;
// Another name for either the back buffer or the system-memory surface. It owns nothing, so it is
// cleared on closing but never released itself.
OsDDSurface g_dd_draw_surface;
OsDDSurface g_dd_sysmem;
uint8_t* g_dd_sysmem_pixels;
OsDDPalette g_dd_palette;
OsDDSurfaceDesc g_dd_desc;  // reused by every lock

// The gamma rule's constants: identity at gamma 1.
constexpr double GAMMA_A = 255.0;
constexpr double GAMMA_B = 1.0;
constexpr double GAMMA_C = 255.0;

const char* const k_caption = "Starwake display";

// Its result is always false, so a failing step can report and return in one statement.
bool surface_failure(const char* text) {
  os_message_box(g_main_window, text, k_caption, OS_MB_OK | OS_MB_ICONSTOP);
  return false;
}

void to_os_entries(const PaletteEntry in[256], OsDDPaletteEntry out[256]) {
  for (int i = 0; i < 256; i++) out[i] = OsDDPaletteEntry{in[i].red, in[i].green, in[i].blue, 0};
}
}  // namespace

void dd_gamma_entries(const Palette* palette, float gamma, PaletteEntry out[256]) {
  // A gamma of 0 or less counts as 1, which avoids a division by zero and a negative exponent.
  double exponent = GAMMA_B / (gamma > 0.0f ? gamma : 1.0f);
  for (int i = 0; i < 256; i++) {
    const PaletteEntry& e = palette->entries[i];
    out[i] = PaletteEntry{e.red, e.green, e.blue, 0};
    // The first and last ten entries keep the plain copy made above, because Windows reserves them
    // for its system colours on 8-bit displays.
    if (i < 10 || i > 245) continue;
    uint8_t* c[3] = {&out[i].red, &out[i].green, &out[i].blue};
    for (uint8_t* v : c) {
      // The channel is scaled to 0..1, raised to 1 / gamma and scaled back. With gamma 2, a value
      // of 64 becomes the square root of 0.251, about 0.501, times 255, which is cut down to 127.
      double x = std::pow((double)*v / GAMMA_A, exponent) * GAMMA_C;
      *v = (uint8_t)(x < 0 ? 0 : x > 255 ? 255 : (int)x);
    }
  }
}

OsDD dd_device() { return g_dd; }
OsDDSurface dd_primary() { return g_dd_primary; }
OsDDSurface dd_drawing_surface() { return g_dd_draw_surface; }
OsDDPalette dd_palette() { return g_dd_palette; }

// Probes by creating a device and releasing it at once; g_dd is not touched, so an open display is
// not replaced.
bool dd_available() {
  OsDD dd;
  if (os_dd_create(&dd) != OS_DD_OK) return false;
  os_dd_release(dd);
  return true;
}

bool dd_open(DisplayMode* mode) {
  if (g_dd) dd_close();  // a second mode replaces the first
  // Must be set before dd_create_surfaces, which reads it for the number of back buffers and sets
  // it to 0 again when it draws through system memory.
  g_page_flip = 255;
  g_display_ddraw = 255;
  g_back_buffer_picture.width = mode->width;
  g_back_buffer_picture.height = mode->height;
  // The device stays in a local until the mode is set and the capabilities are read, so each early
  // failure releases only this one and leaves g_dd null.
  OsDD dd;
  if (os_dd_create(&dd) != OS_DD_OK) {
    os_debug_output("display: no display device");
    return false;
  }
  // DirectDraw lets only an application with exclusive access change the display mode, so this
  // call has to come before the mode change.
  if (os_dd_set_cooperative_level(dd, g_main_window, OS_DDSCL_EXCLUSIVE | OS_DDSCL_FULLSCREEN) != OS_DD_OK) {
    os_debug_output("display: exclusive full-screen mode refused");
    os_dd_release(dd);
    return false;
  }
  if (!g_keep_display_mode && os_dd_set_display_mode(dd, mode->width, mode->height, g_colour_depth) != OS_DD_OK) {
    os_debug_output("display: the display mode could not be set");
    os_dd_release(dd);
    return false;
  }
  OsDDCaps driver, emulation;
  if (os_dd_get_caps(dd, &driver, &emulation) != OS_DD_OK) {
    os_debug_output("display: the device's capabilities could not be read");
    os_dd_release(dd);
    return false;
  }
  // dd_create_surfaces works through g_dd, so the device is published before the call and
  // withdrawn again if the surfaces fail.
  g_dd = dd;
  if (!dd_create_surfaces(mode)) {
    os_dd_release(g_dd);
    g_dd = nullptr;
    g_dd_primary = g_dd_back = g_dd_draw_surface = g_dd_sysmem = nullptr;
    return false;
  }
  mode->frame = &g_back_buffer_picture;
  mode->present = dd_flip;
  g_back_buffer = &g_back_buffer_picture;
  // A first lock fetches a pixel address, so the back buffer picture has one before the first
  // dd_lock. A busy surface is not unlocked here, as that lock was not taken by this call.
  int32_t r = os_dd_surface_lock(g_dd_draw_surface, &g_dd_desc, OS_DDLOCK_WAIT);
  if (r != OS_DDERR_SURFACEBUSY) {
    if (r == OS_DD_OK) g_back_buffer_picture.pixels = g_dd_desc.pixels;
    os_dd_surface_unlock(g_dd_draw_surface);
  }
  return true;
}

bool dd_create_surfaces(DisplayMode* mode) {
  OsDDSurfaceDesc desc = {};
  desc.caps = OS_DDSCAPS_PRIMARYSURFACE | OS_DDSCAPS_FLIP | OS_DDSCAPS_COMPLEX;
  // One back buffer when flipping, two otherwise. dd_open sets g_page_flip to 255 beforehand, so
  // its surfaces get one.
  desc.back_buffer_count = g_page_flip ? 1 : 2;
  if (os_dd_create_surface(g_dd, &desc, &g_dd_primary) != OS_DD_OK)
    return surface_failure("The primary display surface could not be created.");
  if (os_dd_get_attached_surface(g_dd_primary, OS_DDSCAPS_BACKBUFFER, &g_dd_back) != OS_DD_OK)
    return surface_failure("The back buffer could not be found.");
  g_dd_draw_surface = g_dd_back;
  if (!g_use_sysmem_surface) return true;
  // With the system-memory surface a frame is copied, not flipped, so code that repaints for two
  // alternating pages need not do so.
  g_page_flip = 0;
  OsDDSurfaceDesc sys = {};
  sys.caps = OS_DDSCAPS_OFFSCREENPLAIN | OS_DDSCAPS_SYSTEMMEMORY;
  sys.width = mode->width;
  sys.height = mode->height;
  if (os_dd_create_surface(g_dd, &sys, &g_dd_sysmem) != OS_DD_OK)
    return surface_failure("The drawing surface in system memory could not be created.");
  // Locked once just to learn the pixel address, which dd_lock hands to the frame before taking
  // its own lock.
  if (os_dd_surface_lock(g_dd_sysmem, &g_dd_desc, OS_DDLOCK_WAIT) != OS_DD_OK)
    return surface_failure("The drawing surface in system memory could not be locked.");
  g_dd_sysmem_pixels = g_dd_desc.pixels;
  g_dd_draw_surface = g_dd_sysmem;
  os_dd_surface_unlock(g_dd_sysmem);
  return true;
}

int32_t dd_lock(DisplayMode* mode) {
  if (g_dd_sysmem) {
    mode->frame->pixels = g_dd_sysmem_pixels;
    int32_t r = os_dd_surface_lock(g_dd_sysmem, &g_dd_desc, OS_DDLOCK_WAIT);
    if (r == OS_DD_OK) g_dd_sysmem_pixels = g_dd_desc.pixels;
    return r;
  }
  if (!g_dd_back) return OS_DDERR_GENERIC;
  if (g_page_flip) {
    // Waits until the last flip has finished, so that drawing does not start on a page still being
    // exchanged. Any status other than "still drawing", errors included, ends the wait.
    while (os_dd_surface_get_flip_status(g_dd_back, OS_DDGFS_ISFLIPDONE) == OS_DDERR_WASSTILLDRAWING) {
    }
  }
  int32_t r = os_dd_surface_lock(g_dd_back, &g_dd_desc, OS_DDLOCK_WAIT);
  // After a failed lock the frame keeps its former pointer; the caller has to check the returned
  // code before drawing.
  if (r == OS_DD_OK) mode->frame->pixels = g_dd_desc.pixels;
  return r;
}

void dd_present(DisplayMode* mode) {
  if (mode->present) mode->present(mode);
}

int32_t dd_flip(DisplayMode* mode) {
  if (g_dd_sysmem) {
    // The lock taken by dd_lock ends here, since DirectDraw does not blit from a locked surface or
    // flip one.
    os_dd_surface_unlock(g_dd_sysmem);
    OsDDRect rect = {0, 0, mode->width, mode->height};
    return os_dd_surface_blt_fast(g_dd_primary, 0, 0, g_dd_sysmem, &rect, OS_DDBLTFAST_WAIT);
  }
  if (!g_dd_primary) return OS_DDERR_GENERIC;
  os_dd_surface_unlock(g_dd_back);
  // Repeats the flip while an earlier one is pending. A lost surface is restored, but the loss is
  // still returned and the flip is not retried: restoring brings back the memory, not the picture,
  // so the frame must be drawn again.
  for (;;) {
    int32_t r = os_dd_surface_flip(g_dd_primary, 0);
    if (r == OS_DDERR_SURFACELOST) {
      os_dd_surface_restore(g_dd_primary);
      return r;
    }
    if (r != OS_DDERR_WASSTILLDRAWING) return r;
  }
}

bool dd_restore() {
  if (g_dd_primary) {
    if (os_dd_surface_restore(g_dd_primary) != OS_DD_OK) return false;
    // Restored surfaces have undefined contents, so the whole interface is asked to repaint.
    if (g_app_services.ui_invalidate_all) g_app_services.ui_invalidate_all();
  }
  if (g_dd_sysmem && os_dd_surface_restore(g_dd_sysmem) != OS_DD_OK) return false;
  return true;
}

// Surfaces and palette go before the device that made them. The back buffer is not released
// separately because it belongs to the primary's flipping chain. Clearing every handle makes a
// second call harmless.
void dd_close() {
  if (g_dd_primary) os_dd_surface_release(g_dd_primary);
  if (g_dd_sysmem) os_dd_surface_release(g_dd_sysmem);
  g_dd_primary = g_dd_back = g_dd_draw_surface = g_dd_sysmem = nullptr;
  g_dd_sysmem_pixels = nullptr;
  if (g_dd_palette) os_dd_palette_release(g_dd_palette);
  g_dd_palette = nullptr;
  if (g_dd) os_dd_release(g_dd);
  g_dd = nullptr;
  g_back_buffer_picture.pixels = nullptr;  // the surfaces are gone: nothing may draw through it
}

void dd_palette_create(const Palette* palette) {
  if (!palette) return;
  // Keeps the pointer, not a copy, so the palette must stay alive as long as g_last_palette is
  // used.
  g_last_palette = palette;
  PaletteEntry corrected[256];
  dd_gamma_entries(palette, g_gamma, corrected);
  OsDDPaletteEntry entries[256];
  to_os_entries(corrected, entries);
  if (g_dd_palette) os_dd_palette_release(g_dd_palette);
  g_dd_palette = nullptr;
  // The palette is attached to the primary, the surface on screen, so this needs an open display.
  if (os_dd_create_palette(g_dd, OS_DDPCAPS_8BIT, entries, &g_dd_palette) == OS_DD_OK && g_dd_primary)
    os_dd_surface_set_palette(g_dd_primary, g_dd_palette);
}

// Rewrites the entries of the existing palette object, so nothing has to be attached again. Before
// dd_palette_create has made one, only g_last_palette changes.
void dd_palette_update(const Palette* palette) {
  if (g_colour_depth != 8 || !palette) return;
  g_last_palette = palette;
  PaletteEntry corrected[256];
  dd_gamma_entries(palette, g_gamma, corrected);
  OsDDPaletteEntry entries[256];
  to_os_entries(corrected, entries);
  if (g_dd_palette) os_dd_palette_set_entries(g_dd_palette, 0, 0, 256, entries);
}
