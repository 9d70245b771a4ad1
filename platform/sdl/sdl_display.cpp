// Presentation of the sdl back end: the 8-bit frame goes through its palette into a
// streaming ARGB texture that the renderer scales to the window with the aspect kept
// (letterboxed, in whole-number steps once the window is at least twice the frame).
// "Exclusive full screen" becomes SDL's desktop full screen. A frame that did not change
// is not presented again: the present then only waits for the display's next refresh, as
// a presented frame would, so that a still screen costs almost nothing.
#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "platform/os_system.h"
#include "platform/sdl/os_sdl.h"
#include "platform/sdl/sdl_internal.h"

struct SdlDisplay {
  OsWindow window;
  SDL_Window* sdl_window;
  SDL_Renderer* renderer;
  SDL_Texture* texture;
  int width, height;     // of the frame and the texture
  uint32_t lut[256];     // palette of the frame being presented, as ARGB
  OsSdlFrameCache kept;  // the frame on screen
  uint64_t shown_ms;     // when the frame on screen was presented or last stood for a refresh
  uint32_t refresh_ms;   // one refresh of the window's display
};

static SdlDisplay g_sdl_display;
static uint32_t g_sdl_frames_uploaded;

static constexpr int DEFAULT_REFRESH_HZ = 60;  // when the display does not say

static bool windowed_forced() {
  const char* v = os_getenv("STARWAKE_WINDOWED");
  return v && strcmp(v, "1") == 0;
}

static void apply_integer_scale() {
  SdlDisplay& d = g_sdl_display;
  int out_w = 0, out_h = 0;
  if (SDL_GetRendererOutputSize(d.renderer, &out_w, &out_h) != 0) return;
  SDL_RenderSetIntegerScale(d.renderer,
                            os_sdl_integer_scale_fits(out_w, out_h, d.width, d.height) ? SDL_TRUE : SDL_FALSE);
}

// (Re)makes the texture and the logical size for a frame of width x height.
static bool make_texture(int width, int height) {
  SdlDisplay& d = g_sdl_display;
  if (d.texture) SDL_DestroyTexture(d.texture);
  d.texture = SDL_CreateTexture(d.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
  if (!d.texture) {
    fprintf(stderr, "sdl: cannot make a %dx%d texture: %s\n", width, height, SDL_GetError());
    return false;
  }
  d.width = width;
  d.height = height;
  SDL_RenderSetLogicalSize(d.renderer, width, height);
  apply_integer_scale();
  return true;
}

static uint32_t refresh_ms_of(SDL_Window* win) {
  SDL_DisplayMode mode;
  int hz = SDL_GetWindowDisplayMode(win, &mode) == 0 && mode.refresh_rate > 0 ? mode.refresh_rate : DEFAULT_REFRESH_HZ;
  return (uint32_t)(1000 / hz);
}

// Shows the texture, letterboxed on black.
static void show_texture() {
  SdlDisplay& d = g_sdl_display;
  SDL_SetRenderDrawColor(d.renderer, 0, 0, 0, 255);
  SDL_RenderClear(d.renderer);
  SDL_RenderCopy(d.renderer, d.texture, nullptr, nullptr);
  SDL_RenderPresent(d.renderer);
  d.shown_ms = SDL_GetTicks64();
}

// Converts the kept frame into the texture and shows it.
static void upload_kept() {
  SdlDisplay& d = g_sdl_display;
  const OsSdlFrameCache& k = d.kept;
  os_sdl_palette_to_argb(k.palette, d.lut);
  void* texels = nullptr;
  int texel_pitch = 0;
  if (SDL_LockTexture(d.texture, nullptr, &texels, &texel_pitch) != 0) return;
  os_sdl_convert_frame(k.pixels.data(), k.width, k.width, k.height, d.lut, texels, texel_pitch);
  SDL_UnlockTexture(d.texture);
  g_sdl_frames_uploaded++;
  show_texture();
}

// An unchanged frame stands for one refresh: wait for its end, or less when an event
// comes in first (the game then answers it at once).
static void wait_for_refresh() {
  SdlDisplay& d = g_sdl_display;
  uint64_t due = d.shown_ms + d.refresh_ms;
  uint64_t now = SDL_GetTicks64();
  if (now < due) SDL_WaitEventTimeout(nullptr, (int)(due - now));
  now = SDL_GetTicks64();
  if (now >= due) d.shown_ms = now;
}

uint32_t os_sdl_frames_uploaded() { return g_sdl_frames_uploaded; }

void sdl_display_close() {
  SdlDisplay& d = g_sdl_display;
  if (d.texture) SDL_DestroyTexture(d.texture);
  if (d.renderer) SDL_DestroyRenderer(d.renderer);
  d = SdlDisplay{};
}

bool sdl_display_open(OsWindow window, int width, int height, bool fullscreen) {
  sdl_display_close();
  SDL_Window* win = sdl_window_of(window);
  if (!win || width <= 0 || height <= 0) return false;
  SdlDisplay& d = g_sdl_display;

  // Square pixels: nearest sampling, no smoothing of the 8-bit art.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  d.renderer = SDL_CreateRenderer(win, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (!d.renderer) d.renderer = SDL_CreateRenderer(win, -1, SDL_RENDERER_SOFTWARE);
  if (!d.renderer) {
    fprintf(stderr, "sdl: no renderer: %s\n", SDL_GetError());
    return false;
  }
  d.window = window;
  d.sdl_window = win;
  d.refresh_ms = refresh_ms_of(win);
  // The window mode is set once the renderer exists: making a renderer may remake the
  // window, which would lose a position set before.
  if (fullscreen && !windowed_forced()) {
    // The window first covers its display itself: with no window manager the full-screen
    // request changes nothing on the X server, while SDL already draws for the whole display.
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(win), &bounds) == 0) {
      SDL_SetWindowPosition(win, bounds.x, bounds.y);
      SDL_SetWindowSize(win, bounds.w, bounds.h);
    }
    if (SDL_SetWindowFullscreen(win, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
      fprintf(stderr, "sdl: full screen refused, staying in a window: %s\n", SDL_GetError());
  } else {
    bool was_fullscreen = (SDL_GetWindowFlags(win) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(win, 0);
    int ww = 0, wh = 0;
    SDL_GetWindowSize(win, &ww, &wh);
    if (was_fullscreen) ww = wh = 0;  // back from full screen: a window of the frame's size
    if (ww < width || wh < height) {
      SDL_SetWindowSize(win, ww < width ? width : ww, wh < height ? height : wh);
      SDL_SetWindowPosition(win, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    }
  }

  if (!make_texture(width, height)) {
    sdl_display_close();
    return false;
  }
  SDL_SetRenderDrawColor(d.renderer, 0, 0, 0, 255);
  SDL_RenderClear(d.renderer);
  SDL_RenderPresent(d.renderer);
  return true;
}

void sdl_display_present(const uint8_t* pixels, int pitch, int width, int height, const uint8_t* palette) {
  SdlDisplay& d = g_sdl_display;
  if (!d.renderer) return;
  if ((width != d.width || height != d.height || !d.texture) && !make_texture(width, height)) {
    d.kept.valid = false;
    return;
  }
  if (!os_sdl_frame_changed(&d.kept, pixels, pitch, width, height, palette)) {
    wait_for_refresh();
    return;
  }
  upload_kept();
}

void sdl_display_window_gone(OsWindow window) {
  if (g_sdl_display.renderer && g_sdl_display.window == window) sdl_display_close();
}

void sdl_display_resized() {
  SdlDisplay& d = g_sdl_display;
  if (!d.renderer) return;
  apply_integer_scale();
  if (d.kept.valid) show_texture();  // the new layout at once, also while no frame runs
}

void sdl_display_exposed() {
  SdlDisplay& d = g_sdl_display;
  if (d.renderer && d.texture && d.kept.valid) show_texture();
}

void sdl_display_device_reset() {
  SdlDisplay& d = g_sdl_display;
  if (!d.renderer) return;
  if (!make_texture(d.width, d.height)) {
    d.kept.valid = false;
    return;
  }
  if (d.kept.valid && d.kept.width == d.width && d.kept.height == d.height) upload_kept();
}

bool sdl_display_frame_size(int* width, int* height) {
  if (!g_sdl_display.renderer) return false;
  *width = g_sdl_display.width;
  *height = g_sdl_display.height;
  return true;
}
