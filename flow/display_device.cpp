// The display back end over the 3D library's output device: the software driver's
// memory screen with page flipping. The game draws into a pixel buffer matching the
// screen; a present flips it onto the screen, shows the screen through the frame
// presenter with the screen's palette, and takes the back buffer's pixel address again,
// since the flip gives it the other page.
#include <cstdio>

#include "app/app.h"
#include "app/dbg.h"
#include "display/display.h"
#include "flow/flow.h"
#include "platform/os_display.h"
#include "r3d/core/r3d_core.h"
#include "r3d/core/r3d_driver.h"
#include "r3d/core/r3d_host.h"
#include "r3d/core/r3d_pixbuf.h"
#include "r3d/core/r3d_tags.h"
#include "r3d/drivers/soft_driver.h"
#include "r3d/scene/r3d_module.h"
#include "scene/scene.h"

PixelBuffer* g_lib_screen;

namespace {
// The device the library begins: the software driver, which makes memory screens.
const char* const k_device_setup = "soft_f";
// The host's setup text: the device the library takes when a setup names none.
HostOps s_host_ops;
bool s_host_ops_made;

// The screen, while the library still holds it (its end frees it).
PixelBuffer* live_screen() { return g_lib_screen && g_r3d_screen == g_lib_screen ? g_lib_screen : nullptr; }

bool take_pixels(DisplayMode* mode) {
  if (!g_screen_pixelmap || !r3d_pix_direct_lock(g_screen_pixelmap, 0)) return false;
  g_back_buffer_picture.pixels = g_screen_pixelmap->pixels;
  mode->frame = &g_back_buffer_picture;
  r3d_pix_direct_unlock(g_screen_pixelmap);
  return true;
}

void dev3d_close() {}

int32_t dev3d_lock(DisplayMode*) { return g_back_buffer_picture.pixels ? 0 : -1; }
}  // namespace

bool dev3d_open(DisplayMode* mode) {
  g_back_buffer_picture.width = mode->width;
  g_back_buffer_picture.height = mode->height;
  if (live_screen()) {
    // A second mode: the screen stays; only one of its size can be used.
    return live_screen()->width == mode->width && live_screen()->height == mode->height && take_pixels(mode);
  }
  if (!s_host_ops_made) {
    s_host_ops = *r3d_host_ops();
    s_host_ops.default_setup = [] { return k_device_setup; };
    s_host_ops_made = true;
  }
  r3d_host_ops_set(&s_host_ops);
  r3d_lib_begin();
  soft_driver_register();
  PixelBuffer* screen = nullptr;
  int32_t r = r3d_dev_begin(&screen, k_device_setup, R3D_TAG_WINDOW, reinterpret_cast<intptr_t>(g_main_window),
                            R3D_TAG_WINDOW_ATTACH, 1, R3D_TAG_WIDTH, mode->width, R3D_TAG_HEIGHT, mode->height,
                            R3D_TAG_PIXEL_BITS, g_colour_depth);
  if (!screen || r != 0) {
    dbg_printf("display: the 3D library's device did not begin (%d)", (int)r);
    return false;
  }
  // The game draws one byte a pixel: a screen of wider pixels is no back buffer for it.
  if (screen->type != R3D_PIXEL_INDEX8) {
    dbg_printf("display: the 3D library's device gave a screen of %u bits a pixel", r3d_pix_type_bits(screen));
    r3d_screen_end();
    return false;
  }
  g_lib_screen = screen;
  r3d_dbuf_begin(screen->type, R3D_PIXEL_DEPTH16);
  g_screen_pixelmap = r3d_pix_match(screen, 0);
  if (!take_pixels(mode)) {
    dbg_printf("display: no back buffer matches the 3D library's screen");
    return false;
  }
  g_screen_pixelmap->origin_x = 0;
  g_screen_pixelmap->origin_y = 0;
  g_depth_pixelmap = r3d_pix_match(g_screen_pixelmap, 1);
  if (g_depth_pixelmap) r3d_pix_fill(g_depth_pixelmap, 0xFFFF);  // far everywhere
  g_back_buffer = &g_back_buffer_picture;
  mode->present = nullptr;
  g_lib_device_active = 255;
  if (!os_display_open(g_main_window, mode->width, mode->height, true)) {
    dbg_printf("display: the window cannot show the 3D library's screen");
    return false;
  }
  return true;
}

void dev3d_present(DisplayMode* mode) {
  PixelBuffer* screen = live_screen();
  if (!screen || !g_screen_pixelmap) return;
  r3d_pix_double_buffer(screen, g_screen_pixelmap);
  take_pixels(mode);
  uint8_t colours[1024] = {};
  const PixelBuffer* p = screen->palette;
  if (p && p->pixels) {
    for (uint32_t i = 0; i < 256 && i < p->height; i++) {
      const uint8_t* e = p->pixels + intptr_t(i) * p->row_bytes;  // blue, green, red, 0
      colours[i * 4] = e[2];
      colours[i * 4 + 1] = e[1];
      colours[i * 4 + 2] = e[0];
    }
  }
  if (screen->pixels) os_display_present(screen->pixels, screen->row_bytes, screen->width, screen->height, colours);
}

void dev3d_set_palette(const Palette* palette) {
  if (!palette) return;
  g_last_palette = palette;
  PixelBuffer* screen = live_screen();
  if (!screen) return;
  uint8_t entries[256 * 4];
  for (int i = 0; i < 256; i++) {
    entries[i * 4] = palette->entries[i].blue;
    entries[i * 4 + 1] = palette->entries[i].green;
    entries[i * 4 + 2] = palette->entries[i].red;
    entries[i * 4 + 3] = 0;
  }
  PixelBuffer buffer = {};
  buffer.pixels = entries;
  buffer.row_bytes = 4;
  buffer.type = R3D_PIXEL_XRGB;
  buffer.width = 1;
  buffer.height = 256;
  r3d_pix_palette_set(screen, &buffer);
}

const DisplayDriverOps g_dev3d_ops = {
    dev3d_open, dev3d_close, [](int) {},        dev3d_present,     dev3d_lock,
    [] {},      [](int) {},  dev3d_set_palette, dev3d_set_palette,
};
