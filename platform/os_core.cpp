// The shared part of the platform layer: back-end choice, window classes and records,
// the message queue, painting, cursor, message boxes, clipboard and drops. Everything
// that needs a device goes through the running back end's table.
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/os.h"
#include "platform/os_display.h"
#include "platform/os_system.h"
#include "platform/os_window.h"

// Keeps windows, classes and waiting messages in fixed static tables and passes what needs a
// device to the back end that os_init chose. Back ends post into a ring queue; the main loop
// peeks, translates and dispatches, and dispatch calls the window's procedure. A window handle is
// a pointer into the window table, checked before use. A class must be registered before its
// window is created, and os_shutdown destroys the windows while the back end is still there.
struct OsWindowRec {
  bool alive;
  bool accept_drops;
  uint32_t ex_style;
  uint32_t style;
  uint32_t class_style;
  OsWndProc proc;
  char title[128];
};

// Owns copies of the file names. It is made by os_drop_create and freed by os_drag_finish.
struct OsDropRec {
  std::vector<std::string> files;
};

namespace {

constexpr int MAX_CLASSES = 8;
constexpr int MAX_WINDOWS = 8;
constexpr int QUEUE_SIZE = 1024;

struct ClassRec {
  bool used;
  // A copy, so the caller's string need not outlive the registration.
  char name[64];
  OsWindowClass cls;
};

ClassRec s_classes[MAX_CLASSES];
OsWindowRec s_windows[MAX_WINDOWS];
OsMsg s_queue[QUEUE_SIZE];
int s_queue_head;   // next message to take
int s_queue_count;  // messages waiting
// Messages lost because the queue was full.
uint32_t s_queue_dropped;
// A quit is a flag and not a queue entry, so a full queue cannot lose it and it comes out after
// the messages that wait.
bool s_quit_pending;
int s_quit_code;

const OsBackend* s_backend;
const OsBackend* s_sdl_backend;

// Set by the signal handler, taken by os_peek_message: a handler may do nothing more.
volatile sig_atomic_t s_close_signal;

void on_close_signal(int) { s_close_signal = 1; }

// A close signal becomes the close of the main window, as when the user closes it.
void take_close_signal() {
  if (!s_close_signal) return;
  // Cleared before posting, so one signal gives one close.
  s_close_signal = 0;
  if (OsWindow w = os_main_window())
    os_queue_post(w, OS_WM_CLOSE, 0, 0);
  else
    os_post_quit_message(0);
}

// The range is checked before alive is read, so a pointer outside the table is not followed.
bool window_valid(OsWindow w) {
  return w != nullptr && w >= s_windows && w < s_windows + MAX_WINDOWS && w->alive;
}

void queue_push_front(const OsMsg& m) {
  if (s_queue_count == QUEUE_SIZE) {
    s_queue_dropped++;
    return;
  }
  // Steps back by one without going negative: from head 0, (0 + 1023) % 1024 gives 1023.
  s_queue_head = (s_queue_head + QUEUE_SIZE - 1) % QUEUE_SIZE;
  s_queue[s_queue_head] = m;
  s_queue_count++;
}

}  // namespace

// ---- back end ---------------------------------------------------------------------

void os_register_sdl_backend(const OsBackend* backend) { s_sdl_backend = backend; }

bool os_init(OsBackendChoice choice) {
  // A second call keeps the running back end, whatever it asks for.
  if (s_backend) return true;
  if (choice == OS_BACKEND_AUTO) {
    // The variable counts only for AUTO. Unset or empty, it leaves the choice at AUTO; another
    // word is an error and not a fallback.
    const char* env = os_getenv("STARWAKE_PLATFORM");
    if (env && strcmp(env, "headless") == 0) choice = OS_BACKEND_HEADLESS;
    else if (env && strcmp(env, "sdl") == 0) choice = OS_BACKEND_SDL;
    else if (env && *env) {
      fprintf(stderr, "STARWAKE_PLATFORM=%s: expected sdl or headless\n", env);
      return false;
    }
  }
  // Tried in order. A null entry, such as an sdl back end that was not registered, is skipped.
  const OsBackend* candidates[2] = {nullptr, nullptr};
  switch (choice) {
    case OS_BACKEND_SDL: candidates[0] = s_sdl_backend; break;
    case OS_BACKEND_HEADLESS: candidates[0] = os_headless_backend(); break;
    case OS_BACKEND_AUTO:
      candidates[0] = s_sdl_backend;
      candidates[1] = os_headless_backend();
      break;
  }
  for (const OsBackend* b : candidates) {
    if (b && b->init()) {
      // Set only after init succeeds, so a back end that failed is not left in charge.
      s_backend = b;
      return true;
    }
  }
  return false;
}

void os_shutdown() {
  // Comes before the back end's shutdown, as each procedure gets its destroy message and
  // window_destroy still needs the table.
  for (auto& w : s_windows) {
    if (w.alive) os_destroy_window(&w);
  }
  if (s_backend) s_backend->shutdown();
  s_backend = nullptr;
  memset(s_classes, 0, sizeof s_classes);
  s_queue_head = s_queue_count = 0;
  s_quit_pending = false;
}

const char* os_backend_name() { return s_backend ? s_backend->name : ""; }
const OsBackend* os_backend() { return s_backend; }

// ---- classes and windows ------------------------------------------------------------

bool os_register_class(const OsWindowClass* cls) {
  // A name of 64 characters or more is refused and not cut, since two cut names could look the
  // same.
  if (!cls || !cls->name || !cls->proc || strlen(cls->name) >= sizeof s_classes[0].name) return false;
  for (auto& c : s_classes) {
    if (c.used && strcmp(c.name, cls->name) == 0) return false;  // already registered
  }
  for (auto& c : s_classes) {
    if (!c.used) {
      c.used = true;
      snprintf(c.name, sizeof c.name, "%s", cls->name);
      c.cls = *cls;
      // The copied record still points at the caller's string, so it is turned to the copy held
      // here.
      c.cls.name = c.name;
      return true;
    }
  }
  return false;
}

// Takes the first free slot. Returns null without a back end, for an unknown class, with all slots
// in use or when the back end refuses. The position is ignored.
OsWindow os_create_window(uint32_t ex_style, const char* class_name, const char* title, uint32_t style,
                          int x, int y, int width, int height) {
  (void)x;
  (void)y;
  if (!s_backend || !class_name) return nullptr;
  const ClassRec* cls = nullptr;
  for (const auto& c : s_classes) {
    if (c.used && strcmp(c.name, class_name) == 0) cls = &c;
  }
  if (!cls) return nullptr;
  OsWindowRec* w = nullptr;
  for (auto& slot : s_windows) {
    if (!slot.alive) {
      w = &slot;
      break;
    }
  }
  if (!w) return nullptr;
  memset(w, 0, sizeof *w);
  w->alive = true;
  w->ex_style = ex_style;
  w->style = style;
  w->class_style = cls->cls.style;
  w->proc = cls->cls.proc;
  w->accept_drops = (ex_style & OS_WS_EX_ACCEPTFILES) != 0;
  // Cut to 127 characters and the ending zero.
  snprintf(w->title, sizeof w->title, "%s", title ? title : "");
  if (!s_backend->window_create(w, w->title, width, height)) {
    // Gives the slot back, since the window was not made.
    w->alive = false;
    return nullptr;
  }
  // Called directly and not queued, so the procedure has seen the creation before the window is
  // shown or the caller gets the handle.
  w->proc(w, OS_WM_CREATE, 0, 0);
  if (style & OS_WS_VISIBLE) s_backend->window_show(w);
  return w;
}

void os_destroy_window(OsWindow window) {
  if (!window_valid(window)) return;
  // The procedure runs while the window is still valid, so it can use the handle one last time.
  window->proc(window, OS_WM_DESTROY, 0, 0);
  window->alive = false;
  if (s_backend) s_backend->window_destroy(window);
}

bool os_is_window(OsWindow window) { return window_valid(window); }

void os_show_window(OsWindow window, int show_cmd) {
  (void)show_cmd;
  if (window_valid(window) && s_backend) s_backend->window_show(window);
}

void os_update_window(OsWindow window) {
  // Paints at once by calling the procedure; nothing is queued.
  if (window_valid(window)) window->proc(window, OS_WM_PAINT, 0, 0);
}

void os_set_focus(OsWindow) {}
void os_set_foreground_window(OsWindow) {}

void os_set_window_text(OsWindow window, const char* text) {
  if (!window_valid(window)) return;
  snprintf(window->title, sizeof window->title, "%s", text ? text : "");
  if (s_backend) s_backend->window_set_title(window, window->title);
}

OsWindow os_main_window() {
  // Takes the lowest live slot. As os_create_window fills the lowest free one, the first window
  // keeps this role while it lives.
  for (auto& w : s_windows) {
    if (w.alive) return &w;
  }
  return nullptr;
}

// ---- messages -----------------------------------------------------------------------

void os_queue_post(OsWindow window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  // A window that does not accept drops will not get the message, so the list is freed here.
  if (message == OS_WM_DROPFILES && window_valid(window) && !window->accept_drops) {
    os_drag_finish((OsDrop)wparam);
    return;
  }
  // Only a class that asked for double clicks gets them; for the others the second click is
  // another press.
  if (message == OS_WM_LBUTTONDBLCLK && window_valid(window) && !(window->class_style & OS_CS_DBLCLKS)) {
    message = OS_WM_LBUTTONDOWN;
  }
  if (s_queue_count == QUEUE_SIZE) {
    s_queue_dropped++;
    // The message that would have carried the list is lost, so the list must go with it.
    if (message == OS_WM_DROPFILES) os_drag_finish((OsDrop)wparam);
    return;
  }
  // The free place after the last waiting message, wrapped round: head 1000 with 30 waiting gives
  // 1030 % 1024, which is 6.
  s_queue[(s_queue_head + s_queue_count) % QUEUE_SIZE] = OsMsg{window, message, wparam, lparam};
  s_queue_count++;
}

bool os_post_message(OsWindow window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  // A null window is allowed; os_dispatch_message later ignores such a message.
  if (window && !window_valid(window)) return false;
  os_queue_post(window, message, wparam, lparam);
  return true;
}

// A later call before the quit is taken replaces the exit code.
void os_post_quit_message(int exit_code) {
  s_quit_pending = true;
  s_quit_code = exit_code;
}

void os_close_on_signals() {
  struct sigaction sa = {};
  sa.sa_handler = on_close_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESETHAND;  // the next one takes the default action: the process ends
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);
}

void os_wait_message(uint32_t timeout_ms) {
  // Returns at once when something is ready to be taken, as blocking then would hold it up.
  if (s_queue_count > 0 || s_quit_pending || s_close_signal || !s_backend) return;
  s_backend->wait(timeout_ms);
}

// Pumps first, so events that have just come in are seen by this call. The queue comes before the
// quit. With remove false, the same message or quit comes back next time.
bool os_peek_message(OsMsg* msg, bool remove) {
  if (s_backend) s_backend->pump();
  take_close_signal();
  if (s_queue_count > 0) {
    *msg = s_queue[s_queue_head];
    if (remove) {
      s_queue_head = (s_queue_head + 1) % QUEUE_SIZE;
      s_queue_count--;
    }
    return true;
  }
  if (s_quit_pending) {
    *msg = OsMsg{nullptr, OS_WM_QUIT, (uintptr_t)(intptr_t)s_quit_code, 0};
    if (remove) s_quit_pending = false;
    return true;
  }
  return false;
}

// Call it after the key has been removed from the queue; with the key still at the head, its
// character would go in front of it. Only the four keys below make a character here.
void os_translate_message(const OsMsg* msg) {
  if (!msg || msg->message != OS_WM_KEYDOWN) return;
  // Bits 16 to 23 hold the scan code: 0x001C0001 gives 0x1C, which becomes character 13.
  unsigned scan = ((uintptr_t)msg->lparam >> 16) & 0xFF;
  bool extended = ((uintptr_t)msg->lparam >> 24) & 1;
  unsigned ch = 0;
  switch (scan) {
    case 0x01: ch = 27; break;  // Esc
    case 0x0E: ch = 8; break;   // Backspace
    case 0x0F: ch = 9; break;   // Tab
    case 0x1C: ch = 13; break;  // Enter (also the keypad's)
    default: break;
  }
  (void)extended;
  // The character comes out next, before anything queued after the key.
  if (ch) queue_push_front(OsMsg{msg->window, OS_WM_CHAR, ch, msg->lparam});
}

OsResult os_dispatch_message(const OsMsg* msg) {
  // The window may have been destroyed while the message waited, so it is checked again here.
  if (!msg || !window_valid(msg->window)) return 0;
  return msg->window->proc(msg->window, msg->message, msg->wparam, msg->lparam);
}

OsResult os_send_message(OsWindow window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  if (!window_valid(window)) return 0;
  return window->proc(window, message, wparam, lparam);
}

OsResult os_def_window_proc(OsWindow window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  (void)lparam;
  switch (message) {
    case OS_WM_CLOSE: os_destroy_window(window); return 0;
    // Frees the list for a procedure that passes the drop on; one that handles it must call
    // os_drag_finish itself.
    case OS_WM_DROPFILES: os_drag_finish((OsDrop)wparam); return 0;
    case OS_WM_SETCURSOR: return 0;
    default: return 0;
  }
}

void os_begin_paint(OsWindow) {}
void os_end_paint(OsWindow) {}

// ---- cursor, message box, clipboard -------------------------------------------------

OsCursor os_load_cursor(OsCursorId id) { return (OsCursor)id; }

void os_set_cursor(OsCursor cursor) {
  if (s_backend) s_backend->set_cursor(cursor);
}

int os_show_cursor(bool show) { return s_backend ? s_backend->show_cursor(show) : (show ? 0 : -1); }

int os_message_box(OsWindow window, const char* text, const char* caption, uint32_t flags) {
  if (s_backend) s_backend->message_box(window, text ? text : "", caption ? caption : "", flags);
  else fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
  // The result is the same whatever flags ask for, so a caller cannot learn a choice from it.
  return OS_IDOK;
}

namespace {
bool s_clipboard_open;
}

bool os_clipboard_open(OsWindow window) {
  // One opening at a time: a second fails until os_clipboard_close. Setting the text works only in
  // between.
  if (!s_backend || s_clipboard_open || (window && !window_valid(window))) return false;
  s_clipboard_open = true;
  return true;
}

void os_clipboard_empty() {}

bool os_clipboard_set_text(const char* text) {
  if (!s_clipboard_open || !text) return false;
  return s_backend->clipboard_set_text(text);
}

void os_clipboard_close() { s_clipboard_open = false; }

// ---- drops --------------------------------------------------------------------------

void os_drag_accept_files(OsWindow window, bool accept) {
  if (window_valid(window)) window->accept_drops = accept;
}

OsDrop os_drop_create(const char* const* files, uint32_t count) {
  OsDropRec* d = new OsDropRec;
  // Copies each name, so the caller's strings may go afterwards; a null entry becomes an empty
  // name.
  for (uint32_t i = 0; i < count; i++) d->files.emplace_back(files[i] ? files[i] : "");
  return d;
}

uint32_t os_drag_query_file(OsDrop drop, uint32_t index, char* buf, uint32_t size) {
  if (!drop) return 0;
  // This index asks for the number of files and needs no buffer.
  if (index == 0xFFFFFFFFu) return (uint32_t)drop->files.size();
  if (index >= drop->files.size() || !buf || size == 0) return 0;
  const std::string& f = drop->files[index];
  // Leaves room for the ending zero: "abcdef" into a buffer of 4 gives "abc" and returns 3.
  uint32_t n = (uint32_t)f.size() < size - 1 ? (uint32_t)f.size() : size - 1;
  memcpy(buf, f.data(), n);
  buf[n] = 0;
  return n;
}

// Deleting null does nothing, so a null drop is accepted. The handle must not be used afterwards.
void os_drag_finish(OsDrop drop) { delete drop; }

// ---- display and joystick pass-through ---------------------------------------------

bool os_display_open(OsWindow window, int width, int height, bool fullscreen) {
  return s_backend && window_valid(window) && s_backend->display_open(window, width, height, fullscreen);
}

void os_display_present(const uint8_t* pixels, int pitch, int width, int height, const uint8_t* palette) {
  // Back ends rely on this check: sizes are positive and the pitch covers a row, so
  // hl_display_present can convert them to unsigned and copy. A frame that fails it is skipped
  // without a report.
  if (s_backend && pixels && palette && width > 0 && height > 0 && pitch >= width)
    s_backend->display_present(pixels, pitch, width, height, palette);
}

void os_display_close() {
  if (s_backend) s_backend->display_close();
}

uint32_t os_joy_get_num_devs() { return s_backend ? s_backend->joy_num_devs() : 0; }

uint32_t os_joy_get_pos(uint32_t id, OsJoyInfo* info) {
  // Checked here, so a back end can write to info without its own test.
  if (!info) return OS_MMSYSERR_INVALPARAM;
  return s_backend ? s_backend->joy_get_pos(id, info) : OS_MMSYSERR_NODRIVER;
}

uint32_t os_joy_get_caps(uint32_t id, OsJoyCaps* caps) {
  if (!caps) return OS_MMSYSERR_INVALPARAM;
  return s_backend ? s_backend->joy_get_caps(id, caps) : OS_MMSYSERR_NODRIVER;
}
