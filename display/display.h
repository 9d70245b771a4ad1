// The display: the mode record, the table of nine display operations that each back end
// fills, the wrappers through which the game calls the current back end, the choice of
// back end, the exclusive full-screen back end with page flipping, an optional
// system-memory surface and a gamma-corrected palette, the windowed back end that shows a
// bitmap section through a logical palette, and the palette fade.
//
// Calling order: open before the first palette (the windowed back end wants the palette
// first), lock before drawing into the back buffer, present after drawing. Between a lock
// and the next present the back buffer's pixel pointer is valid; it can change at every lock.
#pragma once

#include <cstdint>

#include "gfx/picture.h"
#include "platform/os_ddraw.h"
#include "platform/os_gdi.h"

struct DisplayMode {
  int16_t width;
  int16_t height;
  int16_t depth;                     // bits per pixel of the game's drawing: 8
  int32_t (*present)(DisplayMode*);  // the back end's present, set by its open
  Picture* frame;                    // the back buffer's picture, set by open
};

struct DisplayDriverOps {
  bool (*open)(DisplayMode* mode);
  void (*close)();
  void (*op2)(int value);  // never called
  void (*present)(DisplayMode* mode);
  int32_t (*lock)(DisplayMode* mode);
  void (*op5)();           // never called
  void (*op6)(int value);  // never called
  void (*set_palette)(const Palette* palette);
  void (*update_palette)(const Palette* palette);
};

extern DisplayMode g_display_mode;
extern const DisplayDriverOps* g_display_ops;
extern uint8_t g_page_flip;           // the back end flips pages: widgets repaint for two frames
extern uint8_t g_display_ddraw;       // the exclusive full-screen back end is selected
extern uint8_t g_lib_device_active;   // the 3D library's device is the display
extern uint8_t g_use_sysmem_surface;  // option: draw into a system-memory surface, blit at present
extern uint8_t g_keep_display_mode;   // option: leave the screen's resolution alone
extern int32_t g_colour_depth;        // colour depth of the mode change: 8 normally
extern float g_gamma;                 // gamma of the settings screen; 1.0 leaves colours alone

// What the display needs of the modules above it, filled at start-up (a null entry is
// skipped).
struct DisplayHooks {
  // The table of the back end over the 3D library's output device (null: that back end
  // refuses to open).
  const DisplayDriverOps* device_ops;
  // The palette a fade starts from: the data of the resource that the script symbol
  // k_fade_source_symbol names, or null when there is none.
  const Palette* (*fade_source)();
};
extern DisplayHooks g_display_hooks;

// Wrappers: each calls its slot of the current table.
bool display_open(DisplayMode* mode);
void display_close();
void display_op2(int value);
void display_present();
int32_t display_lock();
void display_op5();
void display_op6(int value);
void display_set_palette(const Palette* palette);
void display_update_palette(const Palette* palette);  // a null palette is ignored
const Palette* display_shown_palette();               // the palette last given to the display (null: none yet)

// Back-end choice.
// Selects the exclusive full-screen back end, or the windowed one when there is none;
// true when the exclusive one is selected. A back end named on the command line
// (g_display_chosen) is kept: the start-up script's selection does not replace it, nor
// does the movie back end chosen with it then stop matching the display.
bool display_select_driver();
extern uint8_t g_display_chosen;
void display_use_gdi();
void display_use_3d_device();
// The back end selected: "exclusive", "window", "device", or "none" before any choice.
const char* display_backend_name();

// Opens width x height at depth 8 with the palette, in the order the back end needs.
bool display_set_mode(const Palette* palette, int16_t width, int16_t height);

// The exclusive full-screen back end.
bool dd_available();
bool dd_open(DisplayMode* mode);
void dd_close();
void dd_present(DisplayMode* mode);
int32_t dd_lock(DisplayMode* mode);
void dd_palette_create(const Palette* palette);
void dd_palette_update(const Palette* palette);
int32_t dd_flip(DisplayMode* mode);
bool dd_create_surfaces(DisplayMode* mode);
bool dd_restore();
// The exclusive back end's objects, for the movies that blit to its screen (null when closed).
OsDD dd_device();
OsDDSurface dd_primary();
OsDDSurface dd_drawing_surface();
OsDDPalette dd_palette();
// The gamma rule: entries 10 to 245 corrected, the system colours 0 to 9 and 246 to 255 as they are.
void dd_gamma_entries(const Palette* palette, float gamma, PaletteEntry out[256]);

// The windowed back end: the back buffer is the pixels of an 8-bit bitmap section of
// palette indices, stretched onto the window at every present; its logical palette
// keeps the system colours at 0 to 9 and 246 to 255 and takes the game's colours (with
// the gamma rule) at 10 to 245.
extern OsWindow g_gdi_window;
extern OsDC g_gdi_memory_dc;
extern OsGdiBitmap g_gdi_old_bitmap;
extern OsDC g_gdi_window_dc;
extern OsGdiBitmap g_gdi_section;
extern uint8_t* g_gdi_bits;
extern OsBitmapInfo g_gdi_bitmap_info;
extern OsLogPalette g_gdi_logpalette;
bool gdi_open(DisplayMode* mode);  // false (nothing kept) when the window or its section cannot be made
void gdi_close();
void gdi_present(DisplayMode* mode);
int32_t gdi_lock(DisplayMode* mode);
int32_t gdi_blit(DisplayMode* mode);
void gdi_palette_create(const Palette* palette);
void gdi_palette_update(const Palette* palette);
void gdi_palette_clear();  // a black palette realised in the window and deleted again

// The palette fade: while g_fade_ticks is positive, each step blends the windowed back
// end's palette from the fade's source palette (all of it when the countdown equals the
// fade's duration) towards the target (all of it at 0). The countdown is lowered by the
// game's frame.
constexpr int32_t PAL_FADE_TICKS = 200;  // the duration of a fade started by setting g_fade_ticks
extern int32_t g_fade_ticks;             // countdown in ticks; 0 = no fade
extern int32_t g_fade_duration;          // ticks of the whole fade; 0 or less: the target at once
extern const Palette* g_fade_source;     // the source palette, looked up at the first step of a fade
extern const char* const k_fade_source_symbol;
// Starts a fade of the given duration (the source is looked up again at its first step).
void pal_fade_start(int32_t ticks);
void pal_blend_frame(const Palette* target);
