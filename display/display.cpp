// The display operations table, its wrappers and the choice of back end.
#include "display/display.h"

#include "app/app.h"

// The wrappers for present and lock pass this record to the back end, so display_set_mode fills in
// its size before opening.
DisplayMode g_display_mode;
// Null until a back end is selected. The wrappers test it, so early calls do nothing or report
// failure.
const DisplayDriverOps* g_display_ops;
uint8_t g_page_flip;
uint8_t g_display_ddraw;
uint8_t g_lib_device_active;
uint8_t g_display_chosen;
int32_t g_colour_depth = 8;
float g_gamma = 1.0f;
DisplayHooks g_display_hooks;

namespace {
const Palette* s_shown_palette;  // the palette last given to the display
// The entries are matched by position, so their order must follow DisplayDriverOps; the empty
// functions fill op2, op5 and op6, which lets the wrappers call any slot without a null test.
const DisplayDriverOps k_dd_ops = {
    dd_open, dd_close, [](int) {}, dd_present, dd_lock, [] {}, [](int) {}, dd_palette_create, dd_palette_update,
};

const DisplayDriverOps k_gdi_ops = {
    gdi_open, gdi_close, [](int) {}, gdi_present, gdi_lock, [] {}, [](int) {}, gdi_palette_create, gdi_palette_update,
};

// Until the 3D library's device fills its entry, its back end refuses to open and the
// rest does nothing.
bool no_open(DisplayMode*) { return false; }
int32_t no_lock(DisplayMode*) { return -1; }
const DisplayDriverOps k_unavailable_ops = {
    no_open,
    [] {},
    [](int) {},
    [](DisplayMode*) {},
    no_lock,
    [] {},
    [](int) {},
    [](const Palette*) {},
    [](const Palette*) {},
};
}  // namespace

bool display_open(DisplayMode* mode) { return g_display_ops && g_display_ops->open(mode); }
void display_close() {
  if (g_display_ops) g_display_ops->close();
}
void display_op2(int value) {
  if (g_display_ops) g_display_ops->op2(value);
}
const Palette* display_shown_palette() { return s_shown_palette; }

void display_present() {
  if (g_display_ops) g_display_ops->present(&g_display_mode);
}
int32_t display_lock() { return g_display_ops ? g_display_ops->lock(&g_display_mode) : -1; }
void display_op5() {
  if (g_display_ops) g_display_ops->op5();
}
void display_op6(int value) {
  if (g_display_ops) g_display_ops->op6(value);
}
// A null palette is not remembered but is still passed to the back end, whereas
// display_update_palette stops it here.
void display_set_palette(const Palette* palette) {
  if (palette) s_shown_palette = palette;
  if (g_display_ops) g_display_ops->set_palette(palette);
}
void display_update_palette(const Palette* palette) {
  if (palette) s_shown_palette = palette;
  if (g_display_ops && palette) g_display_ops->update_palette(palette);
}

bool display_select_driver() {
  // With a back end already chosen, nothing is probed or changed; the answer comes from the flag
  // its selection left.
  if (g_display_chosen) return g_display_ddraw != 0;
  if (dd_available()) {
    g_display_ops = &k_dd_ops;
    // The table and the three flags change together: display_set_mode goes by the flags, while the
    // wrappers go by the table.
    g_page_flip = 255;
    g_display_ddraw = 255;
    g_lib_device_active = 0;
    return true;
  }
  display_use_gdi();
  return false;
}

void display_use_gdi() {
  g_display_ops = &k_gdi_ops;
  g_page_flip = 0;
  g_display_ddraw = 0;
  g_lib_device_active = 0;
}

void display_use_3d_device() {
  // The hook is read at this moment, so device_ops must be filled before the selection; filling it
  // later does not replace the refusing table.
  g_display_ops = g_display_hooks.device_ops ? g_display_hooks.device_ops : &k_unavailable_ops;
  g_page_flip = 0;
  g_display_ddraw = 0;
  g_lib_device_active = 255;
}

const char* display_backend_name() {
  if (!g_display_ops) return "none";
  if (g_display_ops == &k_dd_ops) return "exclusive";
  if (g_display_ops == &k_gdi_ops) return "window";
  // Any other table counts as the device, including the one that refuses to open.
  return "device";
}

bool display_set_mode(const Palette* palette, int16_t width, int16_t height) {
  g_display_mode.width = width;
  g_display_mode.height = height;
  g_display_mode.depth = 8;
  // The exclusive back end needs its device and primary surface before it can create and attach a
  // palette, so it opens first. The windowed one gets its palette before opening. In both cases
  // the result is that of the open alone.
  if (g_display_ddraw || g_lib_device_active) {
    bool ok = display_open(&g_display_mode);
    display_set_palette(palette);
    return ok;
  }
  display_set_palette(palette);
  return display_open(&g_display_mode);
}
