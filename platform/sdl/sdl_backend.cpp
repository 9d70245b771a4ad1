// The sdl back end's table: start and stop, the event pump that turns SDL's events into
// classic window messages, windows, cursors, message boxes, clipboard and the counter.
#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/os_system.h"
#include "platform/sdl/os_sdl.h"
#include "platform/sdl/sdl_internal.h"
#include "platform/sdl/sdl_keys.h"

struct SdlWindowSlot {
  OsWindow window;  // null: free
  SDL_Window* sdl;
  uint32_t id;
};

static constexpr int SDL_MAX_WINDOWS = 8;
static constexpr int DEFAULT_WIDTH = 640;  // size of a window asked for as 0 by 0
static constexpr int DEFAULT_HEIGHT = 480;

static SdlWindowSlot g_sdl_windows[SDL_MAX_WINDOWS];
static SDL_Cursor* g_sdl_cursors[3];  // by OsCursorId; OS_CURSOR_NONE is a blank cursor
static int g_sdl_cursor_count;        // display count of show_cursor
static uint32_t g_sdl_buttons;        // SDL button mask as the events so far leave it
static bool g_sdl_in_drop;            // between SDL_DROPBEGIN and SDL_DROPCOMPLETE
static uint32_t g_sdl_drop_window;
static std::vector<char*> g_sdl_drop_files;  // SDL's strings of the drop being gathered

// ---- windows ------------------------------------------------------------------------

static SdlWindowSlot* slot_of(OsWindow window) {
  if (!window) return nullptr;
  for (auto& s : g_sdl_windows) {
    if (s.window == window) return &s;
  }
  return nullptr;
}

SDL_Window* sdl_window_of(OsWindow window) {
  SdlWindowSlot* s = slot_of(window);
  return s ? s->sdl : nullptr;
}

OsWindow sdl_window_from_id(uint32_t sdl_window_id) {
  if (sdl_window_id != 0) {
    for (auto& s : g_sdl_windows) {
      if (s.window && s.id == sdl_window_id && os_is_window(s.window)) return s.window;
    }
  }
  return os_main_window();
}

static bool any_window() {
  for (auto& s : g_sdl_windows) {
    if (s.window) return true;
  }
  return false;
}

static bool sdl_window_create(OsWindow window, const char* title, int width, int height) {
  SdlWindowSlot* slot = nullptr;
  for (auto& s : g_sdl_windows) {
    if (!s.window) {
      slot = &s;
      break;
    }
  }
  if (!slot) return false;
  if (width <= 0 || height <= 0) {
    width = DEFAULT_WIDTH;
    height = DEFAULT_HEIGHT;
  }
  SDL_Window* w = SDL_CreateWindow(title ? title : "", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                   SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
  if (!w) {
    fprintf(stderr, "sdl: cannot create a window: %s\n", SDL_GetError());
    return false;
  }
  *slot = SdlWindowSlot{window, w, SDL_GetWindowID(w)};
  SDL_StartTextInput();
  return true;
}

static void sdl_window_destroy(OsWindow window) {
  SdlWindowSlot* s = slot_of(window);
  if (!s) return;
  sdl_display_window_gone(window);
  SDL_DestroyWindow(s->sdl);
  *s = SdlWindowSlot{};
  if (!any_window()) SDL_StopTextInput();
}

static void sdl_window_show(OsWindow window) {
  SDL_Window* w = sdl_window_of(window);
  if (!w) return;
  SDL_ShowWindow(w);
  SDL_RaiseWindow(w);
  // Without a window manager no focus event may ever come; the game waits for activation.
  os_queue_post(window, OS_WM_ACTIVATEAPP, 1, 0);
}

static void sdl_window_set_title(OsWindow window, const char* title) {
  SDL_Window* w = sdl_window_of(window);
  if (w) SDL_SetWindowTitle(w, title ? title : "");
}

// ---- the pump -----------------------------------------------------------------------

static void post_key(const SDL_KeyboardEvent& k, bool up) {
  bool extended = false;
  int code = os_sdl_scancode_to_set1(k.keysym.scancode, &extended);
  if (code == 0) return;  // keys the game has no code for
  uint32_t lparam = os_sdl_key_lparam(code, extended, k.repeat != 0, up);
  os_queue_post(sdl_window_from_id(k.windowID), up ? OS_WM_KEYUP : OS_WM_KEYDOWN,
                (uintptr_t)os_sdl_scancode_to_vk(k.keysym.scancode), (intptr_t)lparam);
}

static void post_text(const SDL_TextInputEvent& t) {
  uint8_t bytes[sizeof t.text];
  size_t n = os_sdl_utf8_to_latin1(t.text, bytes, sizeof bytes);
  OsWindow w = sdl_window_from_id(t.windowID);
  for (size_t i = 0; i < n; i++) os_queue_post(w, OS_WM_CHAR, bytes[i], 1);
}

// Mouse position in frame pixels (the renderer's logical size already maps window pixels
// to frame pixels; without a renderer the display maps them); positions over the borders
// are pulled onto the frame's edge.
static intptr_t mouse_lparam(int x, int y) {
  sdl_display_window_to_frame(&x, &y);
  int fw = 0, fh = 0;
  if (sdl_display_frame_size(&fw, &fh)) {
    x = x < 0 ? 0 : x >= fw ? fw - 1 : x;
    y = y < 0 ? 0 : y >= fh ? fh - 1 : y;
  }
  return os_make_lparam(x, y);
}

static uintptr_t mouse_keys() {
  SDL_Keymod mod = SDL_GetModState();
  return os_sdl_mouse_keys(g_sdl_buttons, (mod & KMOD_SHIFT) != 0, (mod & KMOD_CTRL) != 0);
}

static void post_button(const SDL_MouseButtonEvent& b, bool down) {
  uint32_t message;
  switch (b.button) {
    case SDL_BUTTON_LEFT:
      // The second click of a pair comes as a double click, as for a class with double clicks.
      message = !down                                  ? OS_WM_LBUTTONUP
                : (b.clicks >= 2 && b.clicks % 2 == 0) ? OS_WM_LBUTTONDBLCLK
                                                       : OS_WM_LBUTTONDOWN;
      break;
    case SDL_BUTTON_RIGHT: message = down ? OS_WM_RBUTTONDOWN : OS_WM_RBUTTONUP; break;
    case SDL_BUTTON_MIDDLE: message = down ? OS_WM_MBUTTONDOWN : OS_WM_MBUTTONUP; break;
    default: return;
  }
  if (down)
    g_sdl_buttons |= SDL_BUTTON(b.button);
  else
    g_sdl_buttons &= ~(uint32_t)SDL_BUTTON(b.button);
  os_queue_post(sdl_window_from_id(b.windowID), message, mouse_keys(), mouse_lparam(b.x, b.y));
}

static void drop_free_all() {
  for (char* f : g_sdl_drop_files) SDL_free(f);
  g_sdl_drop_files.clear();
}

// One OS_WM_DROPFILES for all the files of a drop, so the game can tell one file from several.
static void drop_post(uint32_t sdl_window_id) {
  if (!g_sdl_drop_files.empty()) {
    OsDrop drop = os_drop_create(g_sdl_drop_files.data(), (uint32_t)g_sdl_drop_files.size());
    os_queue_post(sdl_window_from_id(sdl_window_id), OS_WM_DROPFILES, (uintptr_t)drop, 0);
  }
  drop_free_all();
}

static void on_drop(const SDL_DropEvent& d) {
  switch (d.type) {
    case SDL_DROPBEGIN:
      drop_free_all();
      g_sdl_in_drop = true;
      g_sdl_drop_window = d.windowID;
      break;
    case SDL_DROPFILE:
      if (!d.file) break;
      g_sdl_drop_files.push_back(d.file);
      if (!g_sdl_in_drop) drop_post(d.windowID);  // a drop without its bracket is one file
      break;
    case SDL_DROPTEXT: SDL_free(d.file); break;
    case SDL_DROPCOMPLETE:
      g_sdl_in_drop = false;
      drop_post(g_sdl_drop_window);
      break;
    default: break;
  }
}

// Returns true when it posted a close, so that the SDL_QUIT that follows the last window's
// close in the same pump does not post a second one.
static bool on_window_event(const SDL_WindowEvent& w) {
  OsWindow win = sdl_window_from_id(w.windowID);
  switch (w.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED: os_queue_post(win, OS_WM_ACTIVATEAPP, 1, 0); break;
    case SDL_WINDOWEVENT_FOCUS_LOST: os_queue_post(win, OS_WM_ACTIVATEAPP, 0, 0); break;
    case SDL_WINDOWEVENT_EXPOSED:
      sdl_display_exposed();
      os_queue_post(win, OS_WM_PAINT, 0, 0);
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED: sdl_display_resized(); break;
    case SDL_WINDOWEVENT_CLOSE:
      if (win) {
        os_queue_post(win, OS_WM_CLOSE, 0, 0);
        return true;
      }
      break;
    default: break;
  }
  return false;
}

static void sdl_pump() {
  bool close_posted = false;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_KEYDOWN: post_key(e.key, false); break;
      case SDL_KEYUP: post_key(e.key, true); break;
      case SDL_TEXTINPUT: post_text(e.text); break;
      case SDL_MOUSEMOTION:
        g_sdl_buttons = e.motion.state;
        os_queue_post(sdl_window_from_id(e.motion.windowID), OS_WM_MOUSEMOVE, mouse_keys(),
                      mouse_lparam(e.motion.x, e.motion.y));
        break;
      case SDL_MOUSEBUTTONDOWN: post_button(e.button, true); break;
      case SDL_MOUSEBUTTONUP: post_button(e.button, false); break;
      case SDL_WINDOWEVENT: close_posted |= on_window_event(e.window); break;
      case SDL_QUIT:
        if (close_posted) break;
        if (OsWindow w = os_main_window())
          os_queue_post(w, OS_WM_CLOSE, 0, 0);
        else
          os_post_quit_message(0);
        break;
      case SDL_DROPBEGIN:
      case SDL_DROPFILE:
      case SDL_DROPTEXT:
      case SDL_DROPCOMPLETE: on_drop(e.drop); break;
      case SDL_JOYDEVICEADDED: sdl_joy_device_added(); break;
      case SDL_JOYDEVICEREMOVED: sdl_joy_device_removed(e.jdevice.which); break;
      case SDL_RENDER_DEVICE_RESET: sdl_display_device_reset(); break;
      default: break;
    }
  }
}

// SDL's own wait leaves the event in its queue for the pump.
static void sdl_wait(uint32_t timeout_ms) { SDL_WaitEventTimeout(nullptr, (int)timeout_ms); }

// ---- cursor, message box, clipboard, counter ------------------------------------------

static void sdl_set_cursor(OsCursor cursor) {
  if (cursor < 0 || cursor > OS_CURSOR_CROSS) return;
  SDL_Cursor*& c = g_sdl_cursors[cursor];
  if (!c) {
    switch (cursor) {
      case OS_CURSOR_ARROW: c = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW); break;
      case OS_CURSOR_CROSS: c = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_CROSSHAIR); break;
      default: {
        // No cursor: a blank one, so that the display count stays the only thing hiding it.
        static const uint8_t k_blank[8] = {};
        c = SDL_CreateCursor(k_blank, k_blank, 8, 8, 0, 0);
        break;
      }
    }
  }
  if (c) SDL_SetCursor(c);
}

static int sdl_show_cursor(bool show) {
  g_sdl_cursor_count += show ? 1 : -1;
  SDL_ShowCursor(g_sdl_cursor_count >= 0 ? SDL_ENABLE : SDL_DISABLE);
  return g_sdl_cursor_count;
}

static void sdl_message_box(OsWindow window, const char* text, const char* caption, uint32_t flags) {
  fprintf(stderr, "%s: %s\n", caption, text);
  // Without a window of the game's the box stands alone (the display may not be open yet;
  // the video subsystem starts for it).
  if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
  SDL_Window* parent = any_window() ? sdl_window_of(window) : nullptr;
  if (!parent && any_window()) parent = sdl_window_of(os_main_window());
  uint32_t kind = (flags & OS_MB_ICONSTOP) ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
  if (SDL_ShowSimpleMessageBox(kind, caption, text, parent) != 0)
    fprintf(stderr, "sdl: no message box: %s\n", SDL_GetError());
}

static bool sdl_clipboard_set_text(const char* text) { return SDL_SetClipboardText(text ? text : "") == 0; }

static uint64_t sdl_perf_counter() { return SDL_GetPerformanceCounter(); }
static uint64_t sdl_perf_frequency() { return SDL_GetPerformanceFrequency(); }

// ---- start and stop ---------------------------------------------------------------------

static constexpr uint32_t SDL_OWN_SYSTEMS = SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_JOYSTICK;

static bool sdl_init() {
  // The game's own quit path ends the process; SDL must not take over SIGINT and SIGTERM.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  const char* forced = os_getenv("STARWAKE_PLATFORM");
  bool say_why = forced && strcmp(forced, "sdl") == 0;  // silent when headless can take over
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    if (say_why) fprintf(stderr, "sdl: video does not start: %s\n", SDL_GetError());
    return false;
  }
  // With no display SDL falls back on its invisible drivers; that is no display either,
  // unless SDL_VIDEODRIVER asked for one of them.
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = os_getenv("SDL_VIDEODRIVER");
  bool invisible = driver && (strcmp(driver, "offscreen") == 0 || strcmp(driver, "dummy") == 0);
  if (!driver || (invisible && !(asked && strcmp(asked, driver) == 0)) || SDL_GetNumVideoDisplays() < 1) {
    if (say_why) fprintf(stderr, "sdl: no display (video driver %s)\n", driver ? driver : "none");
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
    return false;
  }
  // A joystick is optional: without the subsystem there is simply none.
  if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) fprintf(stderr, "sdl: no joystick support: %s\n", SDL_GetError());
  SDL_EventState(SDL_DROPBEGIN, SDL_ENABLE);
  SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
  SDL_EventState(SDL_DROPCOMPLETE, SDL_ENABLE);
  g_sdl_cursor_count = 0;
  g_sdl_buttons = 0;
  g_sdl_in_drop = false;
  sdl_joy_open_first();
  os_sound_set_backend(os_sdl_sound_backend());
  return true;
}

static void sdl_shutdown() {
  sdl_display_close();
  for (auto& s : g_sdl_windows) {
    if (s.window) sdl_window_destroy(s.window);
  }
  for (SDL_Cursor*& c : g_sdl_cursors) {
    if (c) SDL_FreeCursor(c);
    c = nullptr;
  }
  sdl_joy_close();
  sdl_audio_close();
  drop_free_all();
  g_sdl_in_drop = false;
  SDL_StopTextInput();
  SDL_QuitSubSystem(SDL_OWN_SYSTEMS);
  if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

static const OsBackend k_sdl_backend = {
    .name = "sdl",
    .init = sdl_init,
    .shutdown = sdl_shutdown,
    .pump = sdl_pump,
    .wait = sdl_wait,
    .window_create = sdl_window_create,
    .window_destroy = sdl_window_destroy,
    .window_show = sdl_window_show,
    .window_set_title = sdl_window_set_title,
    .set_cursor = sdl_set_cursor,
    .show_cursor = sdl_show_cursor,
    .message_box = sdl_message_box,
    .clipboard_set_text = sdl_clipboard_set_text,
    .perf_counter = sdl_perf_counter,
    .perf_frequency = sdl_perf_frequency,
    .joy_num_devs = sdl_joy_num_devs,
    .joy_get_pos = sdl_joy_get_pos,
    .joy_get_caps = sdl_joy_get_caps,
    .display_open = sdl_display_open,
    .display_present = sdl_display_present,
    .display_close = sdl_display_close,
};

const OsBackend* os_sdl_backend() { return &k_sdl_backend; }
