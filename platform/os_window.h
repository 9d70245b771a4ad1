// Windows, window classes, the message queue, cursor, title, message boxes, clipboard
// and dropped files. Messages carry the classic window-message numbers, a wParam and
// an lParam, so that the game's window procedure reads them as its key data expects:
// key messages hold the PC set-1 scan code in lParam bits 16 to 23, mouse messages hold
// signed client coordinates in lParam's low and high words and the OS_MK_ flags in wParam.
#pragma once

#include <cstddef>
#include <cstdint>

struct OsWindowRec;
typedef OsWindowRec* OsWindow;
typedef intptr_t OsResult;
typedef OsResult (*OsWndProc)(OsWindow window, uint32_t message, uintptr_t wparam, intptr_t lparam);

// Message numbers (the values are fixed facts that key and message data rely on).
enum : uint32_t {
  OS_WM_NULL = 0x0000,
  OS_WM_CREATE = 0x0001,
  OS_WM_DESTROY = 0x0002,
  OS_WM_PAINT = 0x000F,
  OS_WM_CLOSE = 0x0010,
  OS_WM_QUIT = 0x0012,
  OS_WM_ACTIVATEAPP = 0x001C,
  OS_WM_SETCURSOR = 0x0020,
  OS_WM_KEYDOWN = 0x0100,
  OS_WM_KEYUP = 0x0101,
  OS_WM_CHAR = 0x0102,
  OS_WM_MOUSEMOVE = 0x0200,
  OS_WM_LBUTTONDOWN = 0x0201,
  OS_WM_LBUTTONUP = 0x0202,
  OS_WM_LBUTTONDBLCLK = 0x0203,
  OS_WM_RBUTTONDOWN = 0x0204,
  OS_WM_RBUTTONUP = 0x0205,
  OS_WM_RBUTTONDBLCLK = 0x0206,
  OS_WM_MBUTTONDOWN = 0x0207,
  OS_WM_MBUTTONUP = 0x0208,
  OS_WM_DROPFILES = 0x0233,
  OS_WM_QUERYNEWPALETTE = 0x030F,
  OS_WM_PALETTECHANGED = 0x0311,
  OS_WM_USER = 0x0400,
  OS_MCIWNDM_NOTIFYMODE = OS_WM_USER + 200,
};

// Key-state flags of mouse messages (wParam).
enum : uint32_t {
  OS_MK_LBUTTON = 0x0001,
  OS_MK_RBUTTON = 0x0002,
  OS_MK_SHIFT = 0x0004,
  OS_MK_CONTROL = 0x0008,
  OS_MK_MBUTTON = 0x0010,
};

// Window styles, class styles and show commands that the game passes.
enum : uint32_t {
  OS_CS_VREDRAW = 0x0001,
  OS_CS_HREDRAW = 0x0002,
  OS_CS_DBLCLKS = 0x0008,
  OS_WS_EX_TOPMOST = 0x0008,
  OS_WS_EX_ACCEPTFILES = 0x0010,
  OS_WS_SYSMENU = 0x00080000,
  OS_WS_VISIBLE = 0x10000000,
  OS_WS_POPUP = 0x80000000,
  OS_SW_SHOWNORMAL = 1,
};

// Message-box flags and results.
enum : uint32_t {
  OS_MB_OK = 0x0000,
  OS_MB_ICONSTOP = 0x0010,
  OS_MB_ICONINFORMATION = 0x0040,
  OS_MB_TASKMODAL = 0x2000,
  OS_IDOK = 1,
};

// Cursors that can be loaded.
enum OsCursorId : int { OS_CURSOR_NONE = 0, OS_CURSOR_ARROW = 1, OS_CURSOR_CROSS = 2 };
typedef int OsCursor;

struct OsMsg {
  OsWindow window;
  uint32_t message;
  uintptr_t wparam;
  intptr_t lparam;
};

struct OsWindowClass {
  const char* name;   // copied on registration
  uint32_t style;     // OS_CS_ flags; OS_CS_DBLCLKS enables double-click messages
  OsWndProc proc;
  int icon_id;        // resource number of the icon (kept, not shown)
  OsCursor cursor;
};

// Classes and windows. A window's procedure receives OS_WM_CREATE inside os_create_window.
bool os_register_class(const OsWindowClass* cls);
OsWindow os_create_window(uint32_t ex_style, const char* class_name, const char* title, uint32_t style,
                          int x, int y, int width, int height);
void os_destroy_window(OsWindow window);  // sends OS_WM_DESTROY, then the handle is dead
bool os_is_window(OsWindow window);
void os_show_window(OsWindow window, int show_cmd);
void os_update_window(OsWindow window);
void os_set_focus(OsWindow window);
void os_set_foreground_window(OsWindow window);
void os_set_window_text(OsWindow window, const char* text);

// The message queue of the thread. os_peek_message takes device events into the queue
// first; OS_WM_QUIT comes out only once no other message is waiting.
bool os_peek_message(OsMsg* msg, bool remove);
void os_translate_message(const OsMsg* msg);  // key downs of Enter, Backspace, Tab, Esc post their OS_WM_CHAR
OsResult os_dispatch_message(const OsMsg* msg);
OsResult os_send_message(OsWindow window, uint32_t message, uintptr_t wparam, intptr_t lparam);
bool os_post_message(OsWindow window, uint32_t message, uintptr_t wparam, intptr_t lparam);
// Waits until a message can be taken or timeout_ms have passed; at once when one is
// already waiting. For a loop that has nothing to do until its next message or timer.
void os_wait_message(uint32_t timeout_ms);
// SIGTERM, SIGINT and SIGHUP become the main window's OS_WM_CLOSE (OS_WM_QUIT when there
// is no window yet) at the next os_peek_message, so the program ends through its normal
// exit. The same signal a second time ends the process at once (a program that hangs).
void os_close_on_signals();
void os_post_quit_message(int exit_code);
OsResult os_def_window_proc(OsWindow window, uint32_t message, uintptr_t wparam, intptr_t lparam);

// Painting: the pair brackets a repaint; both are harmless when nothing needs painting.
void os_begin_paint(OsWindow window);
void os_end_paint(OsWindow window);

// Cursor.
OsCursor os_load_cursor(OsCursorId id);
void os_set_cursor(OsCursor cursor);
int os_show_cursor(bool show);  // returns the display count, as the classic call does

// Message box: shown in a dialog where a display exists; the text always goes to standard error too.
int os_message_box(OsWindow window, const char* text, const char* caption, uint32_t flags);

// Clipboard text: open, empty, set, close, in this order.
bool os_clipboard_open(OsWindow window);
void os_clipboard_empty();
bool os_clipboard_set_text(const char* text);
void os_clipboard_close();

// Dropped files. An OS_WM_DROPFILES message carries an OsDrop in wParam.
struct OsDropRec;
typedef OsDropRec* OsDrop;
void os_drag_accept_files(OsWindow window, bool accept);
// With index 0xFFFFFFFF returns the number of files; otherwise copies file `index` into
// buf (cut to size - 1 characters and terminated) and returns the characters copied.
uint32_t os_drag_query_file(OsDrop drop, uint32_t index, char* buf, uint32_t size);
void os_drag_finish(OsDrop drop);

// Lparam helpers.
inline int16_t os_lparam_x(intptr_t lparam) { return (int16_t)(uint16_t)((uintptr_t)lparam & 0xFFFF); }
inline int16_t os_lparam_y(intptr_t lparam) { return (int16_t)(uint16_t)(((uintptr_t)lparam >> 16) & 0xFFFF); }
inline intptr_t os_make_lparam(int lo, int hi) {
  return (intptr_t)(((uint32_t)(uint16_t)hi << 16) | (uint16_t)lo);
}
