// The headless back end: no device at all. A virtual clock that moves at presents and waits,
// input from a script or from tests, frames kept in memory, logged and captured.
#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/headless/headless_internal.h"
#include "platform/os.h"
#include "platform/os_headless.h"
#include "platform/os_system.h"

namespace {

// Runs the game with no device, on state held in the one static record s. Script lines, from a
// file or a test, become records sorted by frame; a pump or a present hands over those whose frame
// has come, as queue messages, joystick state or a capture name. A present copies the picture,
// logs and captures it, then counts the frame and moves the clock and the sound by one step.
// hl_init resets s, so input and settings given before it are lost, except the frame writer.
enum EventKind {
  EV_KEY_DOWN,
  EV_KEY_UP,
  EV_CHAR,
  EV_MOUSE_MOVE,
  EV_MOUSE_DOWN,
  EV_MOUSE_UP,
  EV_DROP,
  EV_CAPTURE,
  EV_QUIT,
  // The fake joystick's records: they change what the next poll reads, no message.
  EV_JOY_PLUG,
  EV_JOY_UNPLUG,
  EV_JOY_AXIS,    // a: the axis (JOY_AXIS_X...), b: the raw value
  EV_JOY_BUTTON,  // a: the button's bit, b: 1 down, 0 up
  EV_JOY_POV,     // b: 1/100 degree, 65535 centred
};
// The order is shared with the axis table in joy_apply and with k_axes in os_headless_input_line;
// change all three together.
enum JoyAxis { JOY_AXIS_X, JOY_AXIS_Y, JOY_AXIS_Z, JOY_AXIS_R, JOY_AXIS_U, JOY_AXIS_V };
constexpr int JOY_SCRIPT_BUTTONS = 32;
// These values index the flag and message tables in deliver.
enum MouseButton { BTN_LEFT, BTN_RIGHT, BTN_MIDDLE };

// What a and b hold depends on kind: a scan code, a character, a position, a button or a joystick
// value. Only drops and captures use text.
struct Event {
  uint32_t frame;
  EventKind kind;
  int a, b;
  std::string text;
};

constexpr uint64_t START_TIME_US = 1000000;

struct State {
  uint64_t time_us = START_TIME_US;
  // The clock time one present takes: 20000 us is 20 ms, or 50 frames a second.
  uint64_t step_us = 20000;
  // Frames presented so far, which is also the number of the frame about to be presented, counted
  // from 0.
  uint32_t frames = 0;
  // 0 means no limit.
  uint32_t frame_limit = 0;
  // Lets one quit through per limit. It also keeps the exit code 1 of a failed frame log from
  // being replaced by the 0 of the frame limit when both fall in the same present.
  bool quit_posted = false;
  std::vector<Event> events;  // in frame order, stable
  // Records before this index have been delivered; they stay in the list and are not looked at
  // again.
  size_t next_event = 0;
  // Kept apart from events because joystick records apply without a window, while the others wait
  // for one.
  std::vector<Event> joy_events;  // the joystick's records, in frame order, stable
  size_t next_joy_event = 0;
  int mouse_x = 0, mouse_y = 0;
  uint32_t mouse_keys = 0;
  // Rows are packed without padding, so the pitch of this copy equals frame_w.
  std::vector<uint8_t> frame;
  int frame_w = 0, frame_h = 0;
  uint8_t palette[1024] = {};
  std::string capture_dir;
  // The name for the next present to capture under; empty when none is asked for. A second capture
  // record before that present replaces the first.
  std::string capture_next;
  FILE* framelog = nullptr;
  std::string framelog_path;
  std::string clipboard;
  bool joy_present = false;
  // What a poll of the present stick returns. Unplugging changes this and leaves joy_present set,
  // so the device still counts and still reports its caps.
  uint32_t joy_pos_result = 0;
  OsJoyCaps joy_caps = {};
  OsJoyInfo joy_info = {};
  int cursor_count = 0;
  // Both hl_shutdown and the exit hook call write_last; this lets only the first that has a frame
  // to write do so.
  bool last_written = false;
  uint32_t waits = 0;
  uint32_t last_wait_ms = 0;
};

State s;
// Registered before the back end starts, so it outlives the state that each start resets.
OsFrameWriter s_pcx_writer;

// Base 0 lets strtol take 0x1C as hexadecimal and 010 as octal 8. The whole text must be a number,
// so "12x" fails, and *out is untouched on failure. Callers check the range themselves.
bool parse_number(const char* t, long* out) {
  if (!t || !*t) return false;
  char* end;
  long v = strtol(t, &end, 0);
  if (*end) return false;
  *out = v;
  return true;
}

// A frame log that cannot be written is named once and closed; the run then ends with
// exit code 1, as what it was run for is lost.
void framelog_failed(int error) {
  fprintf(stderr, "STARWAKE_FRAMELOG=%s: cannot write the frame log (%s)\n", s.framelog_path.c_str(), strerror(error));
  fclose(s.framelog);
  s.framelog = nullptr;
  // A quit already posted keeps its exit code.
  if (!s.quit_posted) {
    s.quit_posted = true;
    os_post_quit_message(1);
  }
}

void framelog_close() {
  if (!s.framelog) return;
  // fclose writes out what is still buffered, so an error can first show here. The pointer is
  // cleared below, which makes a second call do nothing.
  if (fclose(s.framelog) != 0)
    fprintf(stderr, "STARWAKE_FRAMELOG=%s: cannot write the frame log (%s)\n", s.framelog_path.c_str(),
            strerror(errno));
  s.framelog = nullptr;
}

// The search starts at next, so a record for a frame long past goes in among the pending ones and
// is still delivered. With frames 3, 5, 5, 8 pending, a new 5 lands between the second 5 and the
// 8.
void insert_into(std::vector<Event>* list, size_t next, const Event& e) {
  // Keep frame order; events of one frame stay in the order they were given.
  auto it = std::upper_bound(list->begin() + (long)next, list->end(), e.frame,
                             [](uint32_t f, const Event& x) { return f < x.frame; });
  list->insert(it, e);
}

void insert_event(const Event& e) {
  // The joystick kinds must stay together at the end of EventKind for this comparison to sort them
  // out.
  if (e.kind >= EV_JOY_PLUG)
    insert_into(&s.joy_events, s.next_joy_event, e);
  else
    insert_into(&s.events, s.next_event, e);
}

// The scripted joystick: a stick with X, Y, Z (throttle) and R (twist) over the driver's
// full range, a point of view reporting its angle, and 32 buttons. Plugged in, it rests
// centred with the throttle closed; unplugged, it stays listed and its polls report it
// unplugged (as a driver does for a pulled cable).
void joy_plug() {
  OsJoyCaps caps = {};
  // The minimums stay 0 from the initialiser, and so do the limits of U and V, which are not among
  // the four axes.
  caps.x_max = caps.y_max = caps.z_max = caps.r_max = 65535;
  caps.num_buttons = JOY_SCRIPT_BUTTONS;
  caps.num_axes = 4;
  caps.caps = OS_JOYCAPS_HASZ | OS_JOYCAPS_HASR | OS_JOYCAPS_HASPOV | OS_JOYCAPS_POVCTS;
  s.joy_present = true;
  s.joy_caps = caps;
  // Clears the error an earlier unplug left, so a stick can be plugged in again.
  s.joy_pos_result = OS_JOYERR_NOERROR;
  // A plug starts afresh: buttons held and axes moved before it are forgotten.
  s.joy_info = OsJoyInfo{};
  s.joy_info.x = s.joy_info.y = s.joy_info.r = s.joy_info.u = s.joy_info.v = 32767;
  s.joy_info.z = 65535;
  s.joy_info.pov = OS_JOY_POVCENTERED;
}

void joy_apply(const Event& e) {
  OsJoyInfo& j = s.joy_info;
  switch (e.kind) {
    case EV_JOY_PLUG: joy_plug(); break;
    case EV_JOY_UNPLUG: s.joy_pos_result = OS_JOYERR_UNPLUGGED; break;
    case EV_JOY_AXIS: {
      // Indexed by JoyAxis. The parser lets only 0 to 5 through, so there is no check here.
      uint32_t* axis[] = {&j.x, &j.y, &j.z, &j.r, &j.u, &j.v};
      *axis[e.a] = (uint32_t)e.b;
      break;
    }
    case EV_JOY_BUTTON:
      if (e.b)
        j.buttons |= (uint32_t)e.a;
      else
        j.buttons &= ~(uint32_t)e.a;
      j.button_number = 0;
      // Counts the buttons now down: bits & (bits - 1) clears the lowest set bit, so 101 becomes
      // 100, then 0, which makes two.
      for (uint32_t bits = j.buttons; bits; bits &= bits - 1) j.button_number++;
      break;
    case EV_JOY_POV: j.pov = (uint32_t)e.b; break;
    default: break;
  }
}

// The joystick's records of frames already presented hold from then on; they need no
// window, so a joystick of frame 0 is there when the game first looks for one.
void joy_apply_due() {
  // s.frames starts at 0, so records of frame 0 are due before the first present. One for frame 3
  // is due after the third present, when frames 0, 1 and 2 are done.
  while (s.next_joy_event < s.joy_events.size() && s.joy_events[s.next_joy_event].frame <= s.frames) {
    joy_apply(s.joy_events[s.next_joy_event]);
    s.next_joy_event++;
  }
}

// Writes a PNG, and a PCX as well when a writer is registered. A failure is reported and the run
// goes on.
void write_capture(const std::string& name) {
  if (s.capture_dir.empty() || s.frame.empty()) return;
  std::string base = s.capture_dir + "/" + name;
  if (!os_write_png((base + ".png").c_str(), s.frame.data(), s.frame_w, s.frame_w, s.frame_h, s.palette))
    fprintf(stderr, "headless: cannot write %s.png\n", base.c_str());
  if (s_pcx_writer &&
      !s_pcx_writer((base + ".pcx").c_str(), s.frame.data(), s.frame_w, s.frame_w, s.frame_h, s.palette))
    fprintf(stderr, "headless: cannot write %s.pcx\n", base.c_str());
}

void write_last() {
  if (s.last_written || s.capture_dir.empty() || s.frame.empty()) return;
  // Set before the write, so a failed write is reported once and not tried again at exit.
  s.last_written = true;
  std::string path = s.capture_dir + "/last.png";
  if (!os_write_png(path.c_str(), s.frame.data(), s.frame_w, s.frame_w, s.frame_h, s.palette))
    fprintf(stderr, "headless: cannot write %s\n", path.c_str());
}

void deliver(const Event& e) {
  OsWindow w = os_main_window();
  switch (e.kind) {
    // The low bits hold a repeat count of 1 and the scan code starts at bit 16, where
    // os_translate_message reads it: 0x1C gives 0x001C0001.
    case EV_KEY_DOWN: os_queue_post(w, OS_WM_KEYDOWN, 0, (intptr_t)(1u | ((uint32_t)e.a << 16))); break;
    // A release also sets the top two bits, so 0x1C gives 0xC01C0001.
    case EV_KEY_UP: os_queue_post(w, OS_WM_KEYUP, 0, (intptr_t)(1u | ((uint32_t)e.a << 16) | (3u << 30))); break;
    case EV_CHAR: os_queue_post(w, OS_WM_CHAR, (uintptr_t)(uint8_t)e.a, 1); break;
    case EV_MOUSE_MOVE:
      // Button records carry no position; they use the one remembered here, which is 0, 0 until
      // the first move.
      s.mouse_x = e.a;
      s.mouse_y = e.b;
      os_queue_post(w, OS_WM_MOUSEMOVE, s.mouse_keys, os_make_lparam(e.a, e.b));
      break;
    case EV_MOUSE_DOWN:
    case EV_MOUSE_UP: {
      static const uint32_t flag[] = {OS_MK_LBUTTON, OS_MK_RBUTTON, OS_MK_MBUTTON};
      static const uint32_t down[] = {OS_WM_LBUTTONDOWN, OS_WM_RBUTTONDOWN, OS_WM_MBUTTONDOWN};
      static const uint32_t up[] = {OS_WM_LBUTTONUP, OS_WM_RBUTTONUP, OS_WM_MBUTTONUP};
      bool is_down = e.kind == EV_MOUSE_DOWN;
      // The mask changes before the post, so a press message includes its own button and a release
      // message does not. A left press while the right is held reports both.
      if (is_down)
        s.mouse_keys |= flag[e.a];
      else
        s.mouse_keys &= ~flag[e.a];
      os_queue_post(w, is_down ? down[e.a] : up[e.a], s.mouse_keys, os_make_lparam(s.mouse_x, s.mouse_y));
      break;
    }
    case EV_DROP: {
      // os_drop_create copies the name, so this pointer need only last for the call. The list then
      // belongs to the message, and os_drag_finish frees it.
      const char* f = e.text.c_str();
      os_queue_post(w, OS_WM_DROPFILES, (uintptr_t)os_drop_create(&f, 1), 0);
      break;
    }
    // Nothing is written yet. A capture for frame 5 comes due when five frames are done, and the
    // next present is the one the frame log numbers 5.
    case EV_CAPTURE: s.capture_next = e.text; break;
    // Asks the window to close, as a user would, so its procedure decides what follows; the quit
    // message is not posted directly.
    case EV_QUIT: os_queue_post(w, OS_WM_CLOSE, 0, 0); break;
    default: break;
  }
}

// Events of frames already presented enter the queue once a window exists to take them.
void deliver_due() {
  joy_apply_due();
  // Without a window the records stay pending and next_event does not move.
  if (!os_main_window()) return;
  while (s.next_event < s.events.size() && s.events[s.next_event].frame <= s.frames) {
    deliver(s.events[s.next_event]);
    s.next_event++;
  }
}

bool hl_init() {
  // Must come first, as the settings below are written into the fresh state.
  s = State();
  hl_audio_start();
  if (const char* v = os_getenv("STARWAKE_FRAME_MS")) {
    long ms;
    if (!parse_number(v, &ms) || ms <= 0 || ms > 60000) {
      fprintf(stderr, "STARWAKE_FRAME_MS=%s: expected milliseconds from 1 to 60000\n", v);
      return false;
    }
    // Milliseconds to microseconds: 20 becomes 20000.
    s.step_us = (uint64_t)ms * 1000;
  }
  if (const char* v = os_getenv("STARWAKE_FRAMES")) {
    long n;
    if (!parse_number(v, &n) || n < 0 || n > 0x7FFFFFFF) {
      fprintf(stderr, "STARWAKE_FRAMES=%s: expected a frame count\n", v);
      return false;
    }
    s.frame_limit = (uint32_t)n;
  }
  if (const char* v = os_getenv("STARWAKE_CAPTURE")) {
    s.capture_dir = v;
    // A folder left from an earlier run is reused. Only the last part of the path is created, so
    // its parent must exist.
    if (mkdir(v, 0755) != 0 && errno != EEXIST) {
      fprintf(stderr, "STARWAKE_CAPTURE=%s: cannot create the folder\n", v);
      return false;
    }
  }
  if (const char* v = os_getenv("STARWAKE_FRAMELOG")) {
    s.framelog = fopen(v, "w");
    s.framelog_path = v;
    if (!s.framelog) {
      fprintf(stderr, "STARWAKE_FRAMELOG=%s: cannot create the file (%s)\n", v, strerror(errno));
      return false;
    }
  }
  if (const char* v = os_getenv("STARWAKE_INPUT")) {
    std::string err;
    if (!os_headless_load_input(v, &err)) {
      fprintf(stderr, "%s\n", err.c_str());
      return false;
    }
  }
  // Static, so it outlives the reset of s: a back end started several times in one process
  // registers the hook once.
  static bool exit_hook = false;
  if (!exit_hook) {
    exit_hook = true;
    // Covers a process that exits without os_shutdown. After a normal shutdown both calls find
    // their work done.
    atexit([] {
      write_last();
      framelog_close();
    });
  }
  return true;
}

// The rest of s stays as it is, so the last frame, its palette and the counts can still be read
// until the next start.
void hl_shutdown() {
  write_last();
  framelog_close();
}

// os_peek_message calls this on each look, which is how records of frame 0 reach the queue before
// anything has been presented.
void hl_pump() { deliver_due(); }
// A wait lets its time pass on the virtual clock: the main loop waits so only while it has
// nothing to present (a movie's start delay counted down by the clock, a pause), and a
// clock that stood still there would hold the game in that wait for ever.
void hl_wait(uint32_t timeout_ms) {
  // The count and the last timeout are kept for tests to read. Frames and sound do not move on
  // here, so no script record comes due through waiting.
  s.waits++;
  s.last_wait_ms = timeout_ms;
  s.time_us += uint64_t(timeout_ms) * 1000u;
}
bool hl_window_create(OsWindow, const char*, int, int) { return true; }
void hl_window_destroy(OsWindow) {}
// With no device to report activation, showing the window posts it. Creating a visible window
// comes through here too.
void hl_window_show(OsWindow w) { os_queue_post(w, OS_WM_ACTIVATEAPP, 1, 0); }
void hl_window_set_title(OsWindow, const char*) {}
void hl_set_cursor(OsCursor) {}
// Returns the count after the change, which starts at 0, so a first hide gives -1.
int hl_show_cursor(bool show) { return show ? ++s.cursor_count : --s.cursor_count; }
// Returns at once after printing, so a run without a user is not held up.
void hl_message_box(OsWindow, const char* text, const char* caption, uint32_t) {
  fprintf(stderr, "%s: %s\n", caption, text);
}
bool hl_clipboard_set_text(const char* text) {
  s.clipboard = text;
  return true;
}
// Microseconds, to match the frequency of 1000000 below. Two readings with no present or wait
// between them are equal unless a test sets the clock.
uint64_t hl_perf_counter() { return s.time_us; }
uint64_t hl_perf_frequency() { return 1000000; }

uint32_t hl_joy_num_devs() {
  // Polls apply due records themselves, so they do not depend on the message loop having pumped.
  joy_apply_due();
  return s.joy_present ? 1 : 0;
}
uint32_t hl_joy_get_pos(uint32_t id, OsJoyInfo* info) {
  joy_apply_due();
  if (id != 0 || !s.joy_present) return id != 0 ? OS_MMSYSERR_BADDEVICEID : OS_JOYERR_UNPLUGGED;
  // A failing device fills in nothing, as a driver does.
  if (s.joy_pos_result != OS_JOYERR_NOERROR) return s.joy_pos_result;
  // The flags are the caller's request, so they are carried across the copy that overwrites the
  // rest.
  uint32_t flags = info->flags;
  *info = s.joy_info;
  info->flags = flags;
  return s.joy_pos_result;
}
uint32_t hl_joy_get_caps(uint32_t id, OsJoyCaps* caps) {
  joy_apply_due();
  // An unplugged stick passes, since joy_present is still set; only an absent one or another id is
  // refused.
  if (id != 0 || !s.joy_present) return OS_MMSYSERR_BADDEVICEID;
  *caps = s.joy_caps;
  return OS_JOYERR_NOERROR;
}

bool hl_display_open(OsWindow, int width, int height, bool) { return width > 0 && height > 0; }

void hl_display_present(const uint8_t* pixels, int pitch, int width, int height, const uint8_t* palette) {
  s.frame.resize((size_t)width * (size_t)height);
  // Copies row by row to drop the padding: with a width of 320 and a pitch of 384, row 2 is read
  // from byte 768 and stored at byte 640.
  for (int y = 0; y < height; y++)
    memcpy(s.frame.data() + (size_t)y * (size_t)width, pixels + (size_t)y * (size_t)pitch, (size_t)width);
  s.frame_w = width;
  s.frame_h = height;
  // Reads 1024 bytes, so the caller's palette must be at least that long.
  memcpy(s.palette, palette, sizeof s.palette);
  if (s.framelog) {
    // The count has not moved yet, so the first line is numbered 0. The two checksums cover the
    // packed pixels and the palette.
    bool ok = fprintf(s.framelog, "%u %08x %08x\n", s.frames, os_crc32(s.frame.data(), s.frame.size()),
                      os_crc32(s.palette, sizeof s.palette)) > 0;
    // A full disk may show only when the buffer is flushed, so each line is flushed. The flush
    // stands first in the condition so that it runs even after a failed print.
    ok = fflush(s.framelog) == 0 && ok;
    if (!ok) framelog_failed(errno);
  }
  if (!s.capture_next.empty()) {
    write_capture(s.capture_next);
    // One record gives one capture.
    s.capture_next.clear();
  }
  // Count and clock move after the log and capture, which use the old number, and before
  // deliver_due, which needs the new one to see what is due.
  s.frames++;
  s.time_us += s.step_us;
  hl_audio_advance(s.step_us);
  // With a limit of 3 the quit is posted in the third present. Records delivered below still come
  // out first, as os_peek_message empties the queue before it reports the quit.
  if (s.frame_limit && s.frames >= s.frame_limit && !s.quit_posted) {
    s.quit_posted = true;
    os_post_quit_message(0);
  }
  deliver_due();
}

void hl_display_close() {}

const OsBackend k_headless = {
    .name = "headless",
    .init = hl_init,
    .shutdown = hl_shutdown,
    .pump = hl_pump,
    .wait = hl_wait,
    .window_create = hl_window_create,
    .window_destroy = hl_window_destroy,
    .window_show = hl_window_show,
    .window_set_title = hl_window_set_title,
    .set_cursor = hl_set_cursor,
    .show_cursor = hl_show_cursor,
    .message_box = hl_message_box,
    .clipboard_set_text = hl_clipboard_set_text,
    .perf_counter = hl_perf_counter,
    .perf_frequency = hl_perf_frequency,
    .joy_num_devs = hl_joy_num_devs,
    .joy_get_pos = hl_joy_get_pos,
    .joy_get_caps = hl_joy_get_caps,
    .display_open = hl_display_open,
    .display_present = hl_display_present,
    .display_close = hl_display_close,
};

}  // namespace

const OsBackend* os_headless_backend() { return &k_headless; }

// Moves only the clock; frames, pending records and sound stay where they are.
void os_headless_set_time_us(uint64_t us) { s.time_us = us; }
uint64_t os_headless_time_us() { return s.time_us; }
void os_headless_set_frame_step_us(uint64_t us) { s.step_us = us; }
uint32_t os_headless_frame_count() { return s.frames; }
uint32_t os_headless_wait_count() { return s.waits; }
uint32_t os_headless_last_wait_ms() { return s.last_wait_ms; }
// The limit counts from the start of the run, not from this call: after 100 frames, a limit of 10
// quits at the next present. Clearing quit_posted lets the new limit post again.
void os_headless_set_frame_limit(uint32_t frames) {
  s.frame_limit = frames;
  s.quit_posted = false;
}

namespace {
// Splits off the next word of text from pos; returns false at the end.
bool next_word(const std::string& text, size_t* pos, std::string* word) {
  // Leaves pos just past the word: "10 key down" from 0 gives "10" and pos 2. The next call skips
  // the blanks.
  size_t b = text.find_first_not_of(" \t", *pos);
  if (b == std::string::npos) return false;
  size_t e = text.find_first_of(" \t", b);
  if (e == std::string::npos) e = text.size();
  *word = text.substr(b, e - b);
  *pos = e;
  return true;
}
}  // namespace

// Reads one line of the form FRAME EVENT ARGUMENTS and inserts one record, or none when any part
// is wrong. A null, blank or comment line counts as success. err may be null.
bool os_headless_input_line(const char* line, std::string* err) {
  std::string text(line ? line : "");
  size_t hash = text.find('#');
  // A # ends the line wherever it stands, so no argument can hold one; the character itself is
  // written as char 35.
  if (hash != std::string::npos) text.resize(hash);
  while (!text.empty() && strchr(" \t\r\n", text.back())) text.pop_back();
  auto fail = [&](const char* why) {
    if (err) *err = std::string("input line \"") + text + "\": " + why;
    return false;
  };
  size_t pos = 0;
  std::string frame_word, kind;
  if (!next_word(text, &pos, &frame_word)) return true;  // blank or comment
  long frame;
  if (!parse_number(frame_word.c_str(), &frame) || frame < 0 || frame > 0x7FFFFFFF)
    return fail("expected a frame number first");
  if (!next_word(text, &pos, &kind)) return fail("expected an event after the frame number");
  // EV_QUIT is the starting kind: the quit branch leaves it, the others set their own.
  Event e{(uint32_t)frame, EV_QUIT, 0, 0, ""};
  if (kind == "drop" || kind == "capture") {  // the rest of the line is the argument
    size_t b = text.find_first_not_of(" \t", pos);
    if (b == std::string::npos) return fail(kind == "drop" ? "expected drop PATH" : "expected capture NAME");
    // Taken whole and not split into words, so a path may contain blanks.
    e.text = text.substr(b);
    // The name is joined to the capture folder, so a slash or a dot name would lead out of it.
    if (kind == "capture" && (e.text.find('/') != std::string::npos || e.text == "." || e.text == ".."))
      return fail("a capture name is a plain file name");
    e.kind = kind == "drop" ? EV_DROP : EV_CAPTURE;
    insert_event(e);
    return true;
  }
  std::vector<std::string> w;
  for (std::string word; next_word(text, &pos, &word);) w.push_back(word);
  long v1 = 0, v2 = 0;
  if (kind == "key") {
    if (w.size() != 2 || (w[0] != "down" && w[0] != "up")) return fail("expected key down|up SCANCODE");
    if (!parse_number(w[1].c_str(), &v1) || v1 < 1 || v1 > 255) return fail("scan code must be 1 to 255");
    e.kind = w[0] == "down" ? EV_KEY_DOWN : EV_KEY_UP;
    e.a = (int)v1;
  } else if (kind == "char") {
    if (w.size() != 1) return fail("expected char C");
    // A single character stands for itself, even a digit: "char 7" sends code 55, and code 7 has
    // to be written 0x7.
    if (w[0].size() == 1)
      v1 = (unsigned char)w[0][0];
    else if (!parse_number(w[0].c_str(), &v1) || v1 < 0 || v1 > 255)
      return fail("expected one character or a code 0 to 255");
    e.kind = EV_CHAR;
    e.a = (int)v1;
  } else if (kind == "mouse" && !w.empty() && w[0] == "move") {
    if (w.size() != 3 || !parse_number(w[1].c_str(), &v1) || !parse_number(w[2].c_str(), &v2) || v1 < -32768 ||
        v1 > 32767 || v2 < -32768 || v2 > 32767)
      return fail("expected mouse move X Y");
    e.kind = EV_MOUSE_MOVE;
    e.a = (int)v1;
    e.b = (int)v2;
  } else if (kind == "mouse") {
    if (w.size() != 2 || (w[0] != "down" && w[0] != "up")) return fail("expected mouse down|up left|right|middle");
    e.kind = w[0] == "down" ? EV_MOUSE_DOWN : EV_MOUSE_UP;
    if (w[1] == "left")
      e.a = BTN_LEFT;
    else if (w[1] == "right")
      e.a = BTN_RIGHT;
    else if (w[1] == "middle")
      e.a = BTN_MIDDLE;
    else
      return fail("expected left, right or middle");
  } else if (kind == "quit") {
    if (!w.empty()) return fail("quit takes nothing more");
  } else if (kind == "joy") {
    static const char* const k_axes[] = {"x", "y", "z", "r", "u", "v"};
    const std::string what = w.empty() ? "" : w[0];
    if (what == "plug" || what == "unplug") {
      if (w.size() != 1) return fail("expected joy plug|unplug");
      e.kind = what == "plug" ? EV_JOY_PLUG : EV_JOY_UNPLUG;
    } else if (what == "axis") {
      if (w.size() != 3) return fail("expected joy axis x|y|z|r|u|v VALUE");
      // -1 marks that no name matched.
      e.a = -1;
      for (int i = 0; i < 6; i++)
        if (w[1] == k_axes[i]) e.a = i;
      if (e.a < 0) return fail("expected an axis x, y, z, r, u or v");
      if (!parse_number(w[2].c_str(), &v1) || v1 < 0 || v1 > 65535) return fail("an axis value is 0 to 65535");
      e.kind = EV_JOY_AXIS;
      e.b = (int)v1;
    } else if (what == "button") {
      if (w.size() != 3 || (w[2] != "down" && w[2] != "up")) return fail("expected joy button N down|up");
      if (!parse_number(w[1].c_str(), &v1) || v1 < 1 || v1 > JOY_SCRIPT_BUTTONS)
        return fail("a button number is 1 to 32");
      e.kind = EV_JOY_BUTTON;
      // Button 1 is bit 0 and button 3 gives 4. Button 32 takes the sign bit of the int, and
      // joy_apply casts it back to unsigned.
      e.a = (int)(1u << (v1 - 1));
      e.b = w[2] == "down";
    } else if (what == "pov") {
      if (w.size() != 2) return fail("expected joy pov ANGLE|centre");
      if (w[1] == "centre")
        v1 = OS_JOY_POVCENTERED;
      else if (!parse_number(w[1].c_str(), &v1) || v1 < 0 || v1 >= 36000)
        return fail("a point of view is 0 to 35999 (1/100 degree) or centre");
      e.kind = EV_JOY_POV;
      e.b = (int)v1;
    } else {
      return fail("expected joy plug, unplug, axis, button or pov");
    }
  } else {
    return fail("unknown event (key, char, mouse, drop, capture, joy, quit)");
  }
  insert_event(e);
  return true;
}

// Stops at the first bad line and names its number. Records from the lines before it stay
// inserted.
bool os_headless_load_input(const char* path, std::string* err) {
  FILE* f = fopen(path, "r");
  if (!f) {
    if (err) *err = std::string(path) + ": cannot open the input script (" + strerror(errno) + ")";
    return false;
  }
  char line[1024];
  int number = 0;
  bool ok = true;
  while (ok && fgets(line, sizeof line, f)) {
    number++;
    // No newline means the line did not fit the buffer, unless the file ended there: a last line
    // without a newline is accepted.
    if (!strchr(line, '\n') && !feof(f)) {
      if (err) *err = std::string(path) + ":" + std::to_string(number) + ": line too long";
      ok = false;
      break;
    }
    std::string why;
    if (!os_headless_input_line(line, &why)) {
      if (err) *err = std::string(path) + ":" + std::to_string(number) + ": " + why;
      ok = false;
    }
  }
  // A folder opens, but reading it fails: that is no empty script.
  if (ok && ferror(f)) {
    if (err) *err = std::string(path) + ": cannot read the input script (" + strerror(errno) + ")";
    ok = false;
  }
  fclose(f);
  return ok;
}

// Drops the records, delivered and pending. What they already did remains: queued messages, held
// mouse buttons, the joystick's state and a capture name not yet used.
void os_headless_clear_input() {
  s.events.clear();
  s.next_event = 0;
  s.joy_events.clear();
  s.next_joy_event = 0;
}

// Posts one drop with all the files at once, outside the script. The names are copied before this
// returns.
void os_headless_drop_files(const std::vector<std::string>& files) {
  std::vector<const char*> ptrs;
  for (const auto& f : files) ptrs.push_back(f.c_str());
  os_queue_post(os_main_window(), OS_WM_DROPFILES, (uintptr_t)os_drop_create(ptrs.data(), (uint32_t)ptrs.size()), 0);
}

// Refers to the live buffer, which the next present overwrites; copy it to compare two frames. It
// is empty before the first present.
const std::vector<uint8_t>& os_headless_last_frame(int* width, int* height) {
  if (width) *width = s.frame_w;
  if (height) *height = s.frame_h;
  return s.frame;
}

const uint8_t* os_headless_last_palette() { return s.palette; }
const std::string& os_headless_clipboard() { return s.clipboard; }

// Sets the stick directly, without the script; null caps become all zero. The position is left
// alone, and joystick records that come due later still change this state.
void os_headless_set_joystick(bool present, const OsJoyCaps* caps, uint32_t pos_result) {
  s.joy_present = present;
  s.joy_pos_result = pos_result;
  s.joy_caps = caps ? *caps : OsJoyCaps{};
}

// Null gives all zeros, which puts the axes at their low end and not in the centre.
void os_headless_set_joystick_pos(const OsJoyInfo* info) { s.joy_info = info ? *info : OsJoyInfo{}; }
void os_headless_set_pcx_writer(OsFrameWriter writer) { s_pcx_writer = writer; }
