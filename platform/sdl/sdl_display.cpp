// Presentation of the sdl back end: the 8-bit frame goes through its palette into a
// streaming ARGB texture that the renderer scales to the window with the aspect kept
// (letterboxed, in whole-number steps once the window is at least twice the frame).
// "Exclusive full screen" becomes SDL's desktop full screen. A frame that did not change
// is not presented again: the present then only waits for the display's next refresh, as
// a presented frame would, so that a still screen costs almost nothing.
//
// Where the renderer would draw through a GL that rasterises in software (Mesa's llvmpipe,
// softpipe or swrast, as on a virtual X server or a machine without a GPU driver), its
// textured, scaled present cost about half a core at 60 frames a second, many times the
// game's own frame, and the driver's shader compiler held a hundred megabytes. There the
// renderer is given up for the window's own surface: the frame is converted and scaled
// into it in one pass (os_sdl_scale_frame, in the box the renderer's logical size would
// have used) and the surface is shown, paced to the display's refresh as the renderer's
// vertical sync paced it. An accelerated renderer is kept as it was.
#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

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
  uint32_t refresh_hz;   // and the refreshes a second
  uint64_t next_due;     // the window-surface path: the performance count the next frame is due at
  // The window-surface path (no renderer): the surface, its size when the box was laid
  // out, the box, the palette in the surface's pixel format with the frame palette it was
  // made from (made again only when that or the surface changes), and the frame column
  // under each column of the box with the frame width they were made for (made again
  // when either changes).
  bool surface_mode;
  SDL_Surface* surface;
  int surface_w, surface_h;
  OsSdlRect box;
  uint32_t surface_lut[256];
  uint8_t surface_lut_palette[1024];
  bool surface_lut_valid;
  std::vector<int> columns;
  int columns_width;
};

static SdlDisplay g_sdl_display;
static uint32_t g_sdl_frames_uploaded;
// Set once a renderer turned out unaccelerated: a display opened again (a mode change)
// goes to the window surface without making one.
static bool g_sdl_renderer_unaccelerated;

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

static uint32_t refresh_hz_of(SDL_Window* win) {
  SDL_DisplayMode mode;
  return (uint32_t)(SDL_GetWindowDisplayMode(win, &mode) == 0 && mode.refresh_rate > 0 ? mode.refresh_rate
                                                                                       : DEFAULT_REFRESH_HZ);
}

// The window surface as it stands (made again by SDL after a resize); when its size
// changed, the box is laid out again and the borders are cleared. False without a usable
// 32-bit surface.
static bool surface_ready() {
  SdlDisplay& d = g_sdl_display;
  SDL_Surface* s = SDL_GetWindowSurface(d.sdl_window);
  if (!s || s->format->BytesPerPixel != 4) return false;
  if (s != d.surface || s->w != d.surface_w || s->h != d.surface_h) {
    d.surface = s;
    d.surface_w = s->w;
    d.surface_h = s->h;
    d.box = os_sdl_letterbox(s->w, s->h, d.width, d.height);
    d.surface_lut_valid = false;  // a new surface may have another pixel format
    SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 0, 0));
  }
  return true;
}

// Converts the kept frame into the window surface and shows it.
static void show_surface() {
  SdlDisplay& d = g_sdl_display;
  const OsSdlFrameCache& k = d.kept;
  if (!k.valid || k.width != d.width || k.height != d.height || !surface_ready()) return;
  SDL_Surface* s = d.surface;
  if (!d.surface_lut_valid || memcmp(d.surface_lut_palette, k.palette, sizeof d.surface_lut_palette) != 0) {
    for (int i = 0; i < 256; i++)
      d.surface_lut[i] = SDL_MapRGBA(s->format, k.palette[4 * i], k.palette[4 * i + 1], k.palette[4 * i + 2], 255);
    memcpy(d.surface_lut_palette, k.palette, sizeof d.surface_lut_palette);
    d.surface_lut_valid = true;
  }
  if (d.columns_width != d.width || (int)d.columns.size() != d.box.w) {
    os_sdl_scale_columns(d.width, d.box.w, &d.columns);
    d.columns_width = d.width;
  }
  if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0) return;
  os_sdl_scale_frame(k.pixels.data(), k.width, k.width, k.height, d.surface_lut, d.columns.data(), s->pixels, s->pitch,
                     d.box);
  if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
  SDL_UpdateWindowSurface(d.sdl_window);
  d.shown_ms = SDL_GetTicks64();
}

// Shows the texture, letterboxed on black.
static void show_texture() {
  SdlDisplay& d = g_sdl_display;
  if (d.surface_mode) {
    show_surface();
    return;
  }
  SDL_SetRenderDrawColor(d.renderer, 0, 0, 0, 255);
  SDL_RenderClear(d.renderer);
  SDL_RenderCopy(d.renderer, d.texture, nullptr, nullptr);
  SDL_RenderPresent(d.renderer);
  d.shown_ms = SDL_GetTicks64();
}

// Converts the kept frame into the texture and shows it.
static void upload_kept() {
  SdlDisplay& d = g_sdl_display;
  if (d.surface_mode) {
    g_sdl_frames_uploaded++;
    show_surface();
    return;
  }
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

// The surface has no vertical sync: new frames are shown one refresh apart, each due a
// refresh after the one before (a frame more than a refresh late starts the count again),
// so that the game keeps the display's pace as it does with a renderer.
static void pace_surface() {
  SdlDisplay& d = g_sdl_display;
  const uint64_t freq = SDL_GetPerformanceFrequency();
  const uint64_t period = freq / d.refresh_hz;
  const uint64_t now = SDL_GetPerformanceCounter();
  if (d.next_due == 0 || now > d.next_due + period)
    d.next_due = now;
  else if (now < d.next_due)
    SDL_Delay((uint32_t)((d.next_due - now) * 1000 / freq));
  d.next_due += period;
}

// Whether the renderer draws in software: SDL's own, or a GL whose renderer string names
// one of Mesa's software rasterisers.
static bool renderer_unaccelerated(SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0) return false;
  if (!(info.flags & SDL_RENDERER_ACCELERATED)) return true;
  if (strncmp(info.name, "opengl", 6) != 0) return false;  // "opengl" and "opengles2" only
  typedef const unsigned char* (*GetString)(unsigned name);
  const GetString get_string = (GetString)SDL_GL_GetProcAddress("glGetString");
  constexpr unsigned GL_RENDERER_NAME = 0x1F01;  // GL_RENDERER
  const char* name = get_string ? (const char*)get_string(GL_RENDERER_NAME) : nullptr;
  if (!name) return false;
  static const char* const k_software[] = {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"};
  for (const char* s : k_software)
    if (strstr(name, s)) return true;
  return false;
}

// Whether the window's X server could give a GL that draws on a GPU: one with a direct
// rendering extension (DRI3, DRI2 or the vendor's own). Without one (a virtual X server)
// every GL it gives rasterises in software, and no renderer is tried: making one would
// load the driver and its shader compiler for nothing. Another video driver, or an X
// library that cannot be asked, counts as could.
static bool display_may_accelerate(SDL_Window* win) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(win, &info) || info.subsystem != SDL_SYSWM_X11) return true;
  void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);  // the one SDL loaded
  if (!x11) return true;
  typedef int (*QueryExtension)(Display*, const char*, int*, int*, int*);
  const QueryExtension query = (QueryExtension)dlsym(x11, "XQueryExtension");
  bool may = !query;
  for (const char* name : {"DRI3", "DRI2", "NV-GLX"}) {
    int opcode = 0, event = 0, error = 0;
    if (query && query(info.info.x11.display, name, &opcode, &event, &error)) may = true;
  }
  dlclose(x11);
  return may;
}

// STARWAKE_PRESENT: "renderer" or "surface" forces that path; anything else, the choice.
static const char* forced_present() {
  const char* v = os_getenv("STARWAKE_PRESENT");
  return v && (strcmp(v, "renderer") == 0 || strcmp(v, "surface") == 0) ? v : nullptr;
}

// The renderer, or none for the window-surface path (surface set then).
static SDL_Renderer* choose_renderer(SDL_Window* win, bool* surface) {
  const char* forced = forced_present();
  if (!forced && !g_sdl_renderer_unaccelerated && !display_may_accelerate(win)) g_sdl_renderer_unaccelerated = true;
  *surface = forced ? strcmp(forced, "surface") == 0 : g_sdl_renderer_unaccelerated;
  if (*surface) return nullptr;
  SDL_Renderer* r = SDL_CreateRenderer(win, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (r && !forced && renderer_unaccelerated(r)) {
    g_sdl_renderer_unaccelerated = true;
    SDL_DestroyRenderer(r);
    // The GL library the renderer loaded goes with it.
    SDL_GL_UnloadLibrary();
    *surface = true;
    return nullptr;
  }
  if (!r) r = SDL_CreateRenderer(win, -1, SDL_RENDERER_SOFTWARE);
  return r;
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
  // The window's surface is then SDL's own shared image, not a texture of another GL.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  bool surface = false;
  d.renderer = choose_renderer(win, &surface);
  if (!d.renderer && !surface) {
    fprintf(stderr, "sdl: no renderer: %s\n", SDL_GetError());
    return false;
  }
  d.surface_mode = surface;
  d.window = window;
  d.sdl_window = win;
  d.refresh_hz = refresh_hz_of(win);
  d.refresh_ms = 1000 / d.refresh_hz;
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

  if (d.surface_mode) {
    d.width = width;
    d.height = height;
    if (!surface_ready()) {
      fprintf(stderr, "sdl: the window has no 32-bit surface: %s\n", SDL_GetError());
      sdl_display_close();
      return false;
    }
    SDL_UpdateWindowSurface(win);
    return true;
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
  if (d.surface_mode) {
    if (width != d.width || height != d.height) {
      d.width = width;
      d.height = height;
      d.surface = nullptr;  // the box is laid out again for the new frame size
    }
  } else if (!d.renderer) {
    return;
  } else if ((width != d.width || height != d.height || !d.texture) && !make_texture(width, height)) {
    d.kept.valid = false;
    return;
  }
  if (!os_sdl_frame_changed(&d.kept, pixels, pitch, width, height, palette)) {
    wait_for_refresh();
    return;
  }
  if (d.surface_mode) pace_surface();
  upload_kept();
}

void sdl_display_window_gone(OsWindow window) {
  if ((g_sdl_display.renderer || g_sdl_display.surface_mode) && g_sdl_display.window == window) sdl_display_close();
}

void sdl_display_resized() {
  SdlDisplay& d = g_sdl_display;
  if (d.surface_mode) {
    show_surface();  // the surface is made again at its new size, the box with it
    return;
  }
  if (!d.renderer) return;
  apply_integer_scale();
  if (d.kept.valid) show_texture();  // the new layout at once, also while no frame runs
}

void sdl_display_exposed() {
  SdlDisplay& d = g_sdl_display;
  if ((d.surface_mode || (d.renderer && d.texture)) && d.kept.valid) show_texture();
}

void sdl_display_device_reset() {
  SdlDisplay& d = g_sdl_display;
  if (d.surface_mode) {
    show_surface();
    return;
  }
  if (!d.renderer) return;
  if (!make_texture(d.width, d.height)) {
    d.kept.valid = false;
    return;
  }
  if (d.kept.valid && d.kept.width == d.width && d.kept.height == d.height) upload_kept();
}

bool sdl_display_window_to_frame(int* x, int* y) {
  const SdlDisplay& d = g_sdl_display;
  if (!d.surface_mode || !d.surface) return false;
  os_sdl_window_to_frame(d.box, d.width, d.height, x, y);
  return true;
}

bool sdl_display_frame_size(int* width, int* height) {
  if (!g_sdl_display.renderer && !g_sdl_display.surface_mode) return false;
  *width = g_sdl_display.width;
  *height = g_sdl_display.height;
  return true;
}
