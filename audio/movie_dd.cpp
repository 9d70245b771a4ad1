// The movies' exclusive-display back end: a full-screen movie is decoded into an
// off-screen surface of its own size and blitted straight to the screen (stretched two
// times for a doubled movie), so it shows without a page flip.
#include <cstdlib>
#include <cstring>

#include "app/app.h"
#include "audio/movie.h"
#include "audio/sound.h"
#include "display/display.h"
#include "gfx/raster.h"
#include "ui/widget.h"

// Decodes a full-screen movie into a system-memory surface and copies each frame from there
// straight to the primary surface. dd_open makes the movie and its surface as a pair; dd_step then
// shows the current frame again while the next is not due, or decodes, blits and moves on. The end
// of the stream and an outside stop both pass through dd_stop into dd_close_windowed, which closes
// the handle, brings the game's picture back and resets the shared movie state. Windowed movies
// share only that closing path; their opening and stepping are passed on to the functions declared
// here.
bool movie_dd_windowed_open(MovieHandle** cell, const char* path, int16_t start, int16_t hold, uint8_t overlay);
bool movie_dd_windowed_step(MovieHandle* handle, const ClipRect* rect);
void movie_dd_windowed_free(MovieHandle* handle);

namespace {
OsDDSurface s_movie_surface;  // the movie's off-screen surface (the global movie surface)
constexpr int32_t DOUBLED_WIDTH = 320;

int32_t screen_width() { return g_back_buffer ? g_back_buffer->width : g_display_mode.width; }
int32_t screen_height() { return g_back_buffer ? g_back_buffer->height : g_display_mode.height; }

// A null surface is skipped, so callers can pass a display surface without checking it. The right
// and bottom edges are exclusive.
void clear_rect(OsDDSurface surface, int32_t x, int32_t y, int32_t w, int32_t h) {
  if (!surface) return;
  OsDDRect r{x, y, x + w, y + h};
  os_dd_surface_blt(surface, &r, nullptr, nullptr, OS_DDBLT_COLORFILL | OS_DDBLT_WAIT | OS_DDBLT_ASYNC, 0);
}

// Entries 0 to 9 and 246 to 255 keep the game's colours when a palette is loaded; the 236 between
// them come from the movie.
void merge_palette() {
  if (!g_movie) return;
  OsDDPaletteEntry entries[256];
  for (int i = 0; i < 256; i++) {
    entries[i] = OsDDPaletteEntry{g_movie->palette[i * 3], g_movie->palette[i * 3 + 1], g_movie->palette[i * 3 + 2], 0};
    if ((i < 10 || i > 245) && g_palette) {
      const PaletteEntry& e = g_palette->entries[i];
      entries[i] = OsDDPaletteEntry{e.red, e.green, e.blue, 0};
    }
  }
  // Changing the palette at the start of the vertical blank keeps a refresh from showing half the
  // screen in the old colours.
  os_dd_wait_for_vertical_blank(dd_device(), OS_DDWAITVB_BLOCKBEGIN);
  if (dd_palette()) os_dd_palette_set_entries(dd_palette(), 0, 0, 256, entries);
}

// Blits (x, y, w, h) of the movie surface to the screen at the centring offset, scaled;
// the part that would fall off the screen is cut (from the source too).
void blit(int32_t x, int32_t y, int32_t w, int32_t h) {
  OsDDSurface primary = dd_primary();
  if (!primary || !s_movie_surface || !g_movie) return;
  int32_t scale = g_movie_double ? 2 : 1;
  // The offset is negative when the movie is larger than the screen: 800 wide on 640 gives -80,
  // and the cuts below then take 80 columns from each side.
  int32_t ox = g_movie_double ? 0 : (screen_width() - g_movie->width) / 2;
  int32_t oy = g_movie_double ? 0 : (screen_height() - g_movie->height) / 2;
  OsDDRect src{x, y, x + w, y + h};
  OsDDRect dst{x * scale + ox, y * scale + oy, x * scale + ox + w * scale, y * scale + oy + h * scale};
  if (dst.left < 0) {
    src.left += (-dst.left + scale - 1) / scale;
    dst.left = ox + src.left * scale;
  }
  if (dst.top < 0) {
    src.top += (-dst.top + scale - 1) / scale;
    dst.top = oy + src.top * scale;
  }
  if (dst.right > screen_width()) {
    // The cut is rounded up to whole source pixels and the edge worked out again from the source,
    // so both rectangles keep the same scale. A doubled movie one pixel too wide loses one source
    // column and two screen columns.
    src.right -= (dst.right - screen_width() + scale - 1) / scale;
    dst.right = ox + src.right * scale;
  }
  if (dst.bottom > screen_height()) {
    src.bottom -= (dst.bottom - screen_height() + scale - 1) / scale;
    dst.bottom = oy + src.bottom * scale;
  }
  if (src.left >= src.right || src.top >= src.bottom) return;
  for (int attempt = 0; attempt < 3; attempt++) {
    int32_t r = scale == 1
                    ? os_dd_surface_blt_fast(primary, dst.left, dst.top, s_movie_surface, &src, OS_DDBLTFAST_WAIT)
                    : os_dd_surface_blt(primary, &dst, s_movie_surface, &src, OS_DDBLT_WAIT | OS_DDBLT_ASYNC, 0);
    if (r != OS_DDERR_SURFACELOST) return;
    if (os_dd_surface_restore(primary) == OS_DD_OK) {
      // A restored primary needs its palette attached and filled again before the retry, or the
      // frame would show in the wrong colours.
      os_dd_surface_set_palette(primary, dd_palette());
      merge_palette();
    }
    os_dd_surface_restore(s_movie_surface);
  }
}

void dd_close_windowed(MovieHandle* handle);

// A movie still open is dropped without the repaint that dd_stop brings. On failure g_movie is
// null, so a later dd_step just returns false.
bool dd_open(const char* path) {
  g_movie_fullscreen = 1;
  g_movie_first_frame = 1;
  g_movie_double = 0;
  g_clip_picture = nullptr;
  if (s_movie_surface) os_dd_surface_release(s_movie_surface);
  s_movie_surface = nullptr;
  if (g_movie) {
    mlib_close(g_movie);
    g_movie = nullptr;
  }
  os_movie_use_sound(g_sound_enabled && g_dsound ? g_dsound : nullptr);
  g_movie = mlib_open(path);
  if (!g_movie) return false;
  if (g_movie->width == DOUBLED_WIDTH) g_movie_double = 1;
  OsDDSurfaceDesc desc{};
  desc.caps = OS_DDSCAPS_OFFSCREENPLAIN | OS_DDSCAPS_SYSTEMMEMORY;
  desc.width = g_movie->width;
  desc.height = g_movie->height;
  // Without a surface the movie is closed too: dd_step relies on g_movie never being set without
  // one.
  if (!dd_device() || os_dd_create_surface(dd_device(), &desc, &s_movie_surface) != OS_DD_OK) {
    s_movie_surface = nullptr;
    mlib_close(g_movie);
    g_movie = nullptr;
    g_movie_double = 0;
    return false;
  }
  return true;
}

// With g_movie already null, dd_close_windowed tells a clip from a full-screen movie by the
// handle's user pointer alone, which mlib_open leaves null. A null handle still resets the state.
void dd_stop() {
  MovieHandle* h = g_movie;
  g_movie = nullptr;
  dd_close_windowed(h);
}

bool dd_step() {
  if (!g_movie) return false;
  // Both surfaces are cleared so that the margins round a centred movie do not show the game's
  // last picture.
  if (g_movie_first_frame && !g_movie_double) {
    clear_rect(dd_primary(), 0, 0, screen_width(), screen_height());
    clear_rect(dd_drawing_surface(), 0, 0, screen_width(), screen_height());
  }
  g_movie_first_frame = 0;
  if (mlib_wait(g_movie)) {
    // Not due yet: the frame on show is shown again (the display's pace, not a spin).
    blit(0, 0, g_movie->width, g_movie->height);
    return true;
  }
  OsDDSurfaceDesc desc{};
  int32_t r = os_dd_surface_lock(s_movie_surface, &desc, OS_DDLOCK_WAIT);
  // If the surface stays lost, this frame is not decoded, but the movie still moves on below.
  for (int attempt = 0; r == OS_DDERR_SURFACELOST && attempt < 3; attempt++) {
    os_dd_surface_restore(s_movie_surface);
    r = os_dd_surface_lock(s_movie_surface, &desc, OS_DDLOCK_WAIT);
  }
  if (r == OS_DD_OK) {
    mlib_color_remap(g_movie, nullptr);
    // The destination is set again for every frame because pitch and address are known only from
    // this lock. The null remap leaves indices unchanged, as merge_palette puts the movie's
    // colours in the display palette.
    mlib_to_buffer(g_movie, 0, 0, desc.pitch, desc.height, desc.pixels);
    mlib_do_frame(g_movie);
    // The surface must be unlocked before the blit, which cannot read a locked one.
    os_dd_surface_unlock(s_movie_surface);
    if (g_movie->new_palette) merge_palette();
    blit(0, 0, g_movie->width, g_movie->height);
  }
  // When frame 120 of 120 has been shown, the movie ends here without asking for another frame.
  // dd_stop deletes the handle, so g_movie must not be used after it.
  if (g_movie->frame_num >= g_movie->frames || !mlib_next_frame(g_movie)) {
    dd_stop();
    return false;
  }
  return true;
}

void dd_close_windowed(MovieHandle* handle) {
  if (handle && handle != g_movie && handle->user) {
    movie_dd_windowed_free(handle);  // a windowed clip: its picture goes with it
  } else if (handle) {
    mlib_close(handle);
  }
  if (g_movie_mode && g_movie_fullscreen) {
    if (!g_movie_double) {
      clear_rect(dd_primary(), 0, 0, screen_width(), screen_height());
    } else if (!(g_movie_hooks.inside_view && g_movie_hooks.inside_view()) && g_ui_root) {
      // Two passes, each ending in a present, so that both pages of the flip get the game's
      // picture.
      for (int page = 0; page < 2; page++) {
        // Each page is cleared first: a root without a picture paints nothing, and the
        // page would show what it held before the movie.
        display_lock();
        if (g_back_buffer && g_back_buffer->pixels) {
          gfx_clear(g_back_buffer, 0);
          ui_paint_picture(g_ui_root);
        }
        display_present();
      }
      display_lock();
    }
    // Puts back the colours merge_palette replaced, unless the root widget carries the manual
    // flag.
    if (!(g_ui_root && (g_ui_root->flags & WIDGET_MANUAL))) display_update_palette(g_palette);
    ui_invalidate_all();
  }
  if (s_movie_surface) os_dd_surface_release(s_movie_surface);
  s_movie_surface = nullptr;
  g_clip_overlay = 0;
  g_movie_double = 0;
  g_clip_held = 1;
  // Cleared last, since the repaint above depends on it.
  g_movie_mode = 0;
}

bool dd_open_windowed(MovieHandle** cell, const char* path, int16_t start, int16_t hold, uint8_t overlay, int32_t) {
  return movie_dd_windowed_open(cell, path, start, hold, overlay);
}
bool dd_step_windowed(MovieHandle* handle, const ClipRect* rect) { return movie_dd_windowed_step(handle, rect); }
void nothing() {}
}  // namespace

// The entries are matched by position with MovieBackendOps. Several share a signature, so swapping
// dd_stop with an empty entry would still compile.
const MovieBackendOps k_movie_dd_ops = {
    dd_open, dd_step, dd_open_windowed, dd_step_windowed, dd_stop, dd_close_windowed, nothing, nothing,
};
