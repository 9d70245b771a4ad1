// Movie playback: the front end every caller uses, the frame-buffer back end, the
// windowed movies of both back ends and the plain handles.
#include "audio/movie.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/app.h"
#include "app/dbg.h"
#include "app/input.h"
#include "audio/sound.h"
#include "display/display.h"
#include "gfx/raster.h"
#include "ui/widget.h"

// Plays movies by two main routes. Full-screen play keeps one handle in g_movie: movie_play turns
// a name into a path and opens it through g_movie_ops, and movie_step is then called until it
// gives false. A windowed movie belongs to the caller's cell; it is decoded into a picture hung on
// its handle and copied from there to the back buffer, and s_live records which handles are open.
// The clip settings are globals, not fields of the handle, so opening another movie changes them.
// Plain handles bypass the back-end table and write to the caller's pixels.
MovieHandle* g_movie;
char g_movie_name[64];
char g_movie_path[MOVIE_PATH_SIZE];
uint8_t g_movie_fullscreen;
uint8_t g_movie_first_frame;
uint8_t g_movie_double;
uint8_t* g_movie_half_frame;
Palette g_movie_palette;
Picture* g_clip_picture;
int16_t g_clip_frame;
// -1 means no start frame. Full-screen and windowed opening both reset it, and
// movie_next_into_sized reads it for plain handles too.
int16_t g_clip_start_frame = -1;
int16_t g_clip_hold_frame = -1;
uint8_t g_clip_held;
uint8_t g_clip_overlay;
MovieHooks g_movie_hooks;
const MovieBackendOps* g_movie_ops = &k_movie8_ops;

namespace {
constexpr int32_t SHORT_NAME_MAX = 12;
constexpr int32_t FILE_PART_MAX = 32;              // a long name's file part is shorter than this
constexpr int32_t DOUBLED_WIDTH = 320;             // movies this wide are shown doubled
const char* const k_short_name_format = "%s\\%s";  // movie directory, name
const char* const k_long_name_format = "%s%s";     // movie directory, "\name"
constexpr int32_t LIVE_HANDLES = 16;

// The windowed handles that are open: a cell that still names a handle closed at the end
// of its movie is told apart from a live one, so it is never used again.
MovieHandle* s_live[LIVE_HANDLES];

void live_add(MovieHandle* h) {
  for (MovieHandle*& s : s_live) {
    if (!s) {
      s = h;
      return;
    }
  }
}
void live_remove(MovieHandle* h) {
  for (MovieHandle*& s : s_live) {
    if (s == h) s = nullptr;
  }
}
// Compares the address and never reads through it, so a pointer to a handle already closed can be
// tested.
bool live(const MovieHandle* h) {
  if (!h) return false;
  for (MovieHandle* s : s_live) {
    if (s == h) return true;
  }
  return false;
}

// Runs before each mlib_open here, so a change of g_sound_enabled is passed on with the next movie
// opened.
void hand_over_sound() { os_movie_use_sound(g_sound_enabled && g_dsound ? g_dsound : nullptr); }

bool root_is_manual() { return g_ui_root && (g_ui_root->flags & WIDGET_MANUAL); }
bool inside_view() { return g_movie_hooks.inside_view && g_movie_hooks.inside_view(); }

// The header and the pixels share one allocation, so a single free releases both. The pixels start
// as 0, which an overlay copy leaves out.
Picture* new_clip_picture(int32_t w, int32_t h) {
  Picture* p = static_cast<Picture*>(calloc(1, sizeof(Picture) + (size_t)w * (size_t)h));
  if (!p) return nullptr;
  p->pixels = reinterpret_cast<uint8_t*>(p + 1);
  p->width = (int16_t)w;
  p->height = (int16_t)h;
  return p;
}

void clear_back_buffer() {
  if (g_back_buffer && g_back_buffer->pixels) gfx_clear(g_back_buffer, 0);
}
}  // namespace

// ---- Front end -----------------------------------------------------------------------------

const char* movie_path(const char* name) {
  // Emptied first, so a null or overlong name gives an empty path and not the previous movie's.
  // The result is this shared buffer, which the next call overwrites.
  g_movie_path[0] = 0;
  if (!name) return g_movie_path;
  char game_path[MOVIE_PATH_SIZE];
  size_t len = strlen(name);
  // Up to 12 characters, the length of a full 8.3 name, the name is joined whole. A longer one
  // loses its directories and keeps only the file part.
  if (len <= (size_t)SHORT_NAME_MAX) {
    snprintf(game_path, sizeof game_path, k_short_name_format, g_movie_directory, name);
  } else {
    // The file part from the last separator on (a host path's slash counts too): a path of
    // any directory is looked for in the movie directory.
    const char* part = name;
    for (const char* c = name; *c; c++) {
      if (*c == '\\' || *c == '/') part = c;
    }
    char with_sep[FILE_PART_MAX + 2];
    // The separator is counted whether it is there already or about to be added: 31 characters
    // without one make 32 and still fit, 32 make 33 and are refused.
    if (strlen(part) + (*part == '\\' || *part == '/' ? 0 : 1) > (size_t)FILE_PART_MAX)
      return g_movie_path;  // too long
    snprintf(with_sep, sizeof with_sep, "\\%s", *part == '\\' || *part == '/' ? part + 1 : part);
    snprintf(game_path, sizeof game_path, k_long_name_format, g_movie_directory, with_sep);
  }
  // A hook does the whole translation, and its failure leaves an empty path. Without one,
  // backslashes are simply turned into slashes.
  if (g_movie_hooks.host_path) {
    if (!g_movie_hooks.host_path(game_path, g_movie_path, (int32_t)sizeof g_movie_path)) g_movie_path[0] = 0;
  } else {
    snprintf(g_movie_path, sizeof g_movie_path, "%s", game_path);
    for (char* c = g_movie_path; *c; c++) {
      if (*c == '\\') *c = '/';
    }
  }
  return g_movie_path;
}

bool movie_play(const char* name) {
  if (!name) return false;
  snprintf(g_movie_name, sizeof g_movie_name, "%s", name);
  return g_movie_ops->open(movie_path(name));
}

// The sounds go quiet before the movie opens and come back here only if opening fails; after a
// success, movie_step or movie_stop gives them back.
bool movie_play_muted(const char* name) {
  snd_mute_all();
  if (movie_play(name)) return true;
  snd_resume_all();
  return false;
}

bool movie_step() {
  if (input_event_count() > 0) {
    // Esc and the mouse buttons are the skip itself; any other key stays for the game.
    uint8_t scan = (uint8_t)(input_event_peek() >> 8);
    // The event is only peeked at until its key is known: 0x0100 (Esc) is taken out of the ring,
    // while 0x1900 (P) also stops the movie but stays there.
    if (scan == INPUT_SCAN_ESC || (scan >= INPUT_KEY_MOUSE_LEFT && scan <= INPUT_KEY_MOUSE_DOUBLE)) input_event_pop();
    movie_stop();
    return false;
  }
  // A movie that ends by itself gives the game's sounds back as a stopped one does: every
  // full-screen movie is started with them muted.
  if (g_movie_ops->step()) return true;
  snd_resume_all();
  return false;
}

void movie_stop() {
  g_movie_ops->stop();
  snd_resume_all();
}

bool movie_open_windowed(MovieHandle** cell, const char* name, int16_t start_frame, int16_t hold_frame, uint8_t overlay,
                         int32_t value) {
  if (!name || !cell) return false;
  return g_movie_ops->open_windowed(cell, movie_path(name), start_frame, hold_frame, overlay, value);
}

// A handle no longer in s_live is passed on as null, for which windowed_step gives false, so a
// stale cell is not read.
bool movie_step_windowed(MovieHandle* handle, const ClipRect* rect) {
  return g_movie_ops->step_windowed(live(handle) ? handle : nullptr, rect);
}

void movie_close_windowed(MovieHandle* handle) {
  if (live(handle)) g_movie_ops->close_windowed(handle);
}

bool movie_windowed_live(const MovieHandle* handle) { return live(handle); }

void movie8_nop() {}

// Only the table changes. Call it between movies: one already open is neither closed nor moved to
// the other back end.
void movie_select_backend(bool exclusive_display) { g_movie_ops = exclusive_display ? &k_movie_dd_ops : &k_movie8_ops; }

// ---- Frame-buffer back end: full screen ---------------------------------------------------

namespace {
void movie8_close();

bool movie8_open(const char* path) {
  g_movie_fullscreen = 1;
  g_movie_first_frame = 1;
  g_clip_start_frame = g_clip_hold_frame = -1;
  g_movie_double = 0;
  // A movie still open is closed and its private frame freed before the new one takes over the
  // same globals.
  if (g_movie) {
    mlib_close(g_movie);
    g_movie = nullptr;
  }
  free(g_movie_half_frame);
  g_movie_half_frame = nullptr;
  hand_over_sound();
  g_movie = mlib_open(path);
  if (!g_movie) return false;
  // A movie 320 wide is decoded into a private frame first, because its pixels are spread out on
  // the way to the back buffer: 320 by 200 covers 640 by 400.
  if (g_movie->width == DOUBLED_WIDTH) {
    g_movie_half_frame = static_cast<uint8_t*>(calloc((size_t)g_movie->width * (size_t)g_movie->height, 1));
    if (!g_movie_half_frame) {
      mlib_close(g_movie);
      g_movie = nullptr;
      return false;
    }
    g_movie_double = 1;
  }
  return true;
}

// Where the next frame goes: the private frame when doubled, else the back buffer, centred.
void movie8_target() {
  if (g_movie_double) {
    mlib_to_buffer(g_movie, 0, 0, g_movie->width, g_movie->height, g_movie_half_frame);
  } else if (g_back_buffer && g_back_buffer->pixels) {
    // A 512 by 384 movie in a 640 by 480 buffer starts at (64, 48).
    mlib_to_buffer(g_movie, (g_back_buffer->width - g_movie->width) / 2, (g_back_buffer->height - g_movie->height) / 2,
                   g_back_buffer->width, g_back_buffer->height, g_back_buffer->pixels);
  } else {
    mlib_to_buffer(g_movie, 0, 0, 0, 0, nullptr);
  }
}

bool movie8_step() {
  if (!g_movie) return false;
  // A centred movie can leave a border, so the old screen is cleared and shown once before the
  // first frame. Each display_present here is followed by display_lock before the back buffer is
  // drawn in again.
  if (g_movie_first_frame && !g_movie_double) {
    clear_back_buffer();
    display_present();
    display_lock();
  }
  g_movie_first_frame = 0;
  if (mlib_wait(g_movie)) {
    // Not due yet: the frame on show is shown again, which waits for the display's next
    // refresh instead of spinning (and moves the headless clock on).
    display_present();
    display_lock();
    return true;
  }
  // Set again for each frame, so that the decoder writes to the pixels g_back_buffer has after the
  // latest lock.
  movie8_target();
  mlib_do_frame(g_movie);
  // Merged before the frame is presented, so that new pixels are not shown in the old colours.
  if (g_movie->new_palette) movie8_merge_palette(g_movie->palette);
  // A doubled frame is drawn only when the buffer holds twice its size in both directions.
  // Otherwise the movie keeps stepping without being drawn.
  if (g_movie_double && g_back_buffer && g_back_buffer->pixels && g_back_buffer->width >= 2 * g_movie->width &&
      g_back_buffer->height >= 2 * g_movie->height)
    gfx_double_pixels(g_movie_half_frame, g_movie->width, g_movie->height, g_back_buffer->pixels, g_back_buffer->width);
  display_present();
  display_lock();
  // The last frame has been presented by now. Closing here means that the caller gets false with
  // g_movie already null.
  if (g_movie->frame_num >= g_movie->frames || !mlib_next_frame(g_movie)) {
    movie8_close();
    return false;
  }
  return true;
}

void movie8_close() {
  if (!g_movie) return;
  mlib_close(g_movie);
  g_movie = nullptr;
  // The screen is restored only if movie mode was on. A centred movie is cleared away; a doubled
  // one is covered by the root picture, unless the inside_view hook says otherwise. The game's
  // palette comes back unless the root widget is manual.
  if (g_movie_mode && g_movie_fullscreen) {
    if (!g_movie_double) {
      clear_back_buffer();
    } else {
      if (!inside_view() && g_ui_root && g_back_buffer && g_back_buffer->pixels) ui_paint_picture(g_ui_root);
      g_movie_double = 0;
    }
    display_present();
    display_lock();
    if (!root_is_manual()) display_update_palette(g_palette);
    ui_invalidate_all();
  }
  free(g_movie_half_frame);
  g_movie_half_frame = nullptr;
  g_movie_double = 0;
  g_movie_mode = 0;
}
}  // namespace

void movie8_merge_palette(const uint8_t movie_palette[768]) {
  for (int i = 0; i < 256; i++) {
    PaletteEntry& e = g_movie_palette.entries[i];
    // Entries 0 to 9 and 246 to 255 stay the game's, so whatever is drawn in them keeps its
    // colours during the movie. Without a game palette all 256 come from the movie, three bytes
    // each: entry 10 is bytes 30 to 32.
    if ((i < 10 || i > 245) && g_palette) {
      e = g_palette->entries[i];
    } else {
      e = PaletteEntry{movie_palette[i * 3], movie_palette[i * 3 + 1], movie_palette[i * 3 + 2], 0};
    }
  }
  display_update_palette(&g_movie_palette);
}

// ---- Windowed movies (both back ends) -------------------------------------------------------

void movie8_copy_frame(Picture* dst, const Picture* src, int32_t xo, int32_t yo, int32_t w, int32_t h, int32_t dx,
                       int32_t dy, int32_t sx, int32_t sy) {
  if (!dst || !src || !dst->pixels || !src->pixels) return;
  // The offset xo, yo moves the source and the destination alike. A source position left of or
  // above the picture copies nothing, while the far edges are merely cut.
  int32_t src_x = sx + xo, src_y = sy + yo, dst_x = dx + xo, dst_y = dy + yo;
  if (src_x < 0 || src_y < 0) return;
  if (h > src->height - src_y) h = src->height - src_y;
  if (w > src->width - src_x) w = src->width - src_x;
  // The destination's bounds too: a rectangle reaching past the picture is cut.
  if (dst_x < 0) {
    // Columns cut from the left must be skipped in the source too, or the picture would slide:
    // dst_x -5, w 20 and src_x 0 become 0, 15 and 5. The top edge works the same way.
    w += dst_x;
    src_x -= dst_x;
    dst_x = 0;
  }
  if (dst_y < 0) {
    h += dst_y;
    src_y -= dst_y;
    dst_y = 0;
  }
  if (w > dst->width - dst_x) w = dst->width - dst_x;
  if (h > dst->height - dst_y) h = dst->height - dst_y;
  if (w <= 0 || h <= 0) return;
  for (int32_t y = 0; y < h; y++) {
    // Rows lie exactly width bytes apart in both pictures, with no padding.
    const uint8_t* in = src->pixels + (size_t)(src_y + y) * (size_t)src->width + (size_t)src_x;
    uint8_t* out = dst->pixels + (size_t)(dst_y + y) * (size_t)dst->width + (size_t)dst_x;
    if (g_clip_overlay) {
      for (int32_t x = 0; x < w; x++) {
        // Colour 0 is transparent in an overlay and leaves the destination pixel as it was.
        if (in[x]) out[x] = in[x];
      }
    } else {
      memcpy(out, in, (size_t)w);
    }
  }
}

namespace {
bool windowed_open(MovieHandle** cell, const char* path, int16_t start_frame, int16_t hold_frame, uint8_t overlay) {
  g_movie_fullscreen = 0;
  g_movie_first_frame = 1;
  g_clip_held = 1;
  g_clip_frame = 1;
  g_clip_start_frame = g_clip_hold_frame = -1;
  hand_over_sound();
  MovieHandle* h = live(*cell) ? *cell : nullptr;
  // A start frame above 1 with a live clip in the cell moves within that clip and keeps its
  // picture. Start 40 therefore jumps, while start 1 or none closes the clip and opens the path
  // again.
  if (!(start_frame > 1 && h)) {
    if (h) {  // a clip still open in the cell is closed, not lost
      movie_close_windowed(h);
      h = nullptr;
    }
    *cell = nullptr;
    h = mlib_open(path);
    if (h) {
      Picture* p = new_clip_picture(h->width, h->height);
      if (!p) {
        mlib_close(h);
        h = nullptr;
      } else {
        // From here the handle carries its picture, and windowed_close frees the two together.
        h->user = p;
        g_clip_picture = p;
        live_add(h);
      }
    }
  }
  if (h) {
    if (start_frame > 0) {
      g_clip_start_frame = start_frame;
      mlib_goto(h, start_frame);
      g_clip_frame = start_frame;
    }
    // A hold frame that was asked for wins. Without one, an open message box makes the clip hold
    // at its last frame number.
    if (hold_frame > 0)
      g_clip_hold_frame = hold_frame;
    else if (g_movie_hooks.msgbox_open && g_movie_hooks.msgbox_open())
      g_clip_hold_frame = (int16_t)h->frames;
  }
  g_clip_overlay = overlay;
  *cell = h;
  return h != nullptr;
}

// The copy of the windowed movie's picture into the rectangle, centred or cropped.
struct ClipPlace {
  int32_t w, h, dx, dy, sx, sy;
};

ClipPlace clip_place(const MovieHandle* handle, const ClipRect* rect, bool inclusive) {
  ClipPlace p{};
  // The frame-buffer back end counts the right and bottom edges in: left 10 and right 109 make 100
  // columns, against 99 on the exclusive display.
  p.w = rect->right - rect->left + (inclusive ? 1 : 0);
  p.h = rect->bottom - rect->top + (inclusive ? 1 : 0);
  p.dx = rect->left;
  p.dy = rect->top;
  // Negative when the movie is smaller than the area: 100 in 160 gives -30, so dx moves 30 to the
  // right and sx becomes 0. A movie 200 wide gives 20, cropping that many columns on the left. The
  // width stays 160 until movie8_copy_frame cuts it to the picture.
  p.sx = (handle->width - p.w) >> 1;  // halves round down
  p.sy = (handle->height - p.h) >> 1;
  if (p.sx < 0) {
    p.dx -= p.sx;
    p.sx = 0;
  }
  if (p.sy < 0) {
    p.dy -= p.sy;
    p.sy = 0;
  }
  return p;
}

void copy_clip(const MovieHandle* handle, const ClipPlace& p) {
  if (g_back_buffer)
    movie8_copy_frame(g_back_buffer, static_cast<Picture*>(handle->user), 0, 0, p.w, p.h, p.dx, p.dy, p.sx, p.sy);
}

void windowed_close(MovieHandle* handle, bool dd);

bool windowed_step(MovieHandle* handle, const ClipRect* rect, bool dd) {
  g_clip_held = 0;
  if (!handle || !rect) return false;
  g_clip_frame = (int16_t)handle->frame_num;
  ClipPlace place = clip_place(handle, rect, !dd);
  // On the exclusive display the hold comes before the wait and copies nothing. The frame-buffer
  // back end checks it after the wait and copies the picture again.
  if (dd && g_clip_hold_frame > 0 && handle->frame_num == g_clip_hold_frame) {
    g_clip_held = 1;
    return true;
  }
  bool waiting = g_movie_hooks.message_waiting && g_movie_hooks.message_waiting();
  // While the next frame is not due, the last decoded one is copied again. Frame number 0 and, for
  // a start frame of 40, number 39 skip that wait, so a frame is decoded there at once. A waiting
  // message holds the clip at those numbers too.
  if ((mlib_wait(handle) && handle->frame_num > 0 && handle->frame_num != g_clip_start_frame - 1) || waiting) {
    copy_clip(handle, place);
    return true;
  }
  if (!dd && g_clip_hold_frame > 0 && handle->frame_num == g_clip_hold_frame) {
    copy_clip(handle, place);
    g_clip_held = 1;
    return true;
  }
  Picture* pic = static_cast<Picture*>(handle->user);
  mlib_color_remap(handle, g_clip_overlay ? nullptr : g_palette);
  // Decoding goes to the clip's own picture and not to the back buffer, so the frame can be copied
  // again on later steps.
  mlib_to_buffer(handle, 0, 0, pic->width, pic->height, pic->pixels);
  mlib_do_frame(handle);
  copy_clip(handle, place);
  if (handle->frame_num >= handle->frames || !mlib_next_frame(handle)) {
    // The overlay's last frame is presented and then copied once more into the newly locked
    // buffer, before the close frees its picture.
    if (dd && g_clip_overlay) {
      display_present();
      display_lock();
      copy_clip(handle, place);
    }
    // This frees the handle while the caller's cell still names it. The false result reports that,
    // and live() turns the old pointer away later.
    windowed_close(handle, dd);
    return false;
  }
  return true;
}

void windowed_close(MovieHandle* handle, bool dd) {
  if (!handle) return;
  // Fetched before mlib_close, after which the handle must not be read.
  Picture* pic = static_cast<Picture*>(handle->user);
  if (g_clip_picture == pic) g_clip_picture = nullptr;
  // Taken off the list before the close, so s_live does not name a closed handle.
  live_remove(handle);
  mlib_close(handle);
  free(pic);
  g_clip_overlay = 0;
  g_clip_held = 1;
  if (!dd && g_movie_mode && g_movie_fullscreen) {
    clear_back_buffer();
    display_present();
    display_lock();
    display_update_palette(g_palette);
    ui_invalidate_all();
    g_movie_mode = 0;
  }
}

bool movie8_open_windowed(MovieHandle** cell, const char* path, int16_t start, int16_t hold, uint8_t overlay, int32_t) {
  return windowed_open(cell, path, start, hold, overlay);
}
bool movie8_step_windowed(MovieHandle* handle, const ClipRect* rect) { return windowed_step(handle, rect, false); }
void movie8_close_windowed(MovieHandle* handle) { windowed_close(handle, false); }
void nothing() {}
}  // namespace

// The exclusive-display back end's windowed movies differ in their copy area, the place of
// the hold check and the overlay's last frame (movie_dd.cpp).
bool movie_dd_windowed_open(MovieHandle** cell, const char* path, int16_t start, int16_t hold, uint8_t overlay) {
  return windowed_open(cell, path, start, hold, overlay);
}
bool movie_dd_windowed_step(MovieHandle* handle, const ClipRect* rect) { return windowed_step(handle, rect, true); }
void movie_dd_windowed_free(MovieHandle* handle) { windowed_close(handle, true); }

const MovieBackendOps k_movie8_ops = {
    movie8_open, movie8_step, movie8_open_windowed, movie8_step_windowed, movie8_close, movie8_close_windowed,
    nothing,     nothing,
};

// ---- Other ways in ------------------------------------------------------------------------

void movie_play_blocking(const char* path) {
  // Takes a finished path, not a name, and uses the frame-buffer back end whatever g_movie_ops
  // holds.
  if (!movie8_open(path)) return;
  for (;;) {
    OsMsg msg;
    if (os_peek_message(&msg, true)) {
      if (msg.message == OS_WM_QUIT) break;
      os_translate_message(&msg);
      os_dispatch_message(&msg);
      // Pending messages are all dispatched before the next movie step.
      continue;
    }
    if (!movie8_step()) break;
  }
  // Still open only after a quit message; when movie8_step ended the movie, g_movie is already
  // null.
  if (g_movie) movie8_close();
}

// The handle gets no picture and is not entered in s_live, so movie_windowed_live gives false for
// it. The caller ends it with movie_close_handle.
MovieHandle* movie_open_handle(const char* name) {
  hand_over_sound();
  return mlib_open(movie_path(name));
}

bool movie_next_into(MovieHandle* handle, uint8_t* pixels) {
  // The null test has to come first, because the handle's own size is read for the call. The
  // buffer must hold width times height bytes.
  return handle && movie_next_into_sized(handle, pixels, handle->width, handle->height);
}

bool movie_next_into_sized(MovieHandle* handle, uint8_t* pixels, int32_t pitch, int32_t height) {
  if (!handle) return false;
  // True with nothing written: the frame is not due, and the buffer keeps the previous one. The
  // result does not tell whether the pixels changed.
  if (mlib_wait(handle) && handle->frame_num != g_clip_start_frame - 1) return true;
  mlib_color_remap(handle, g_palette);
  mlib_to_buffer(handle, 0, 0, pitch, height, pixels);
  mlib_do_frame(handle);
  // After the last frame it goes back to frame 1, so a plain handle loops until the caller closes
  // it.
  if (handle->frame_num >= handle->frames || !mlib_next_frame(handle)) mlib_goto(handle, 1);
  return true;
}

void movie_close_handle(MovieHandle* handle) { mlib_close(handle); }
