// The movie library: handles over the platform's movie reader with the calls the movie
// player is written against.
#include <cstdio>
#include <cstring>

#include "app/dbg.h"
#include "audio/movie.h"

// Wraps the platform's movie reader in a heap handle that mirrors its size, frame count and frame
// number. mlib_to_buffer and mlib_color_remap only store settings; mlib_do_frame applies them when
// it decodes, so they must be set before it. mlib_next_frame or mlib_goto then moves the reader
// and refreshes the mirrored numbers. The caller owns the handle until mlib_close, and every call
// that takes a handle accepts null.
MovieHandle* mlib_open(const char* path) {
  char why[256] = "";
  OsMovie m = path && *path ? os_movie_open(path, why, sizeof why) : nullptr;
  if (!m) {
    dbg_printf("%s: the movie cannot be played: %s", path && *path ? path : "(no name)",
               path && *path ? why : "the name is refused");
    return nullptr;
  }
  MovieHandle* h = new MovieHandle{};
  const OsMovieInfo* info = os_movie_info(m);
  h->movie = m;
  h->width = info->width;
  h->height = info->height;
  h->frames = info->frames;
  h->frame_num = 1;
  snprintf(h->path, sizeof h->path, "%s", path);
  return h;
}

void mlib_close(MovieHandle* h) {
  if (!h) return;
  os_movie_close(h->movie);
  delete h;
}

// The pointer is kept, not the pixels: the buffer must stay valid for every mlib_do_frame until
// another is set.
void mlib_to_buffer(MovieHandle* h, int32_t left, int32_t top, int32_t pitch, int32_t height, uint8_t* pixels) {
  if (!h) return;
  h->dest = pixels;
  h->dest_left = left;
  h->dest_top = top;
  h->dest_pitch = pitch;
  h->dest_height = height;
}

bool mlib_wait(MovieHandle* h) { return h && os_movie_wait(h->movie); }

void mlib_color_remap(MovieHandle* h, const Palette* palette) {
  if (h) h->remap = palette;
}

// A loaded colour map wins and the palette is then ignored. Otherwise the smallest squared
// distance is taken, the lowest index winning a tie; with neither, the result is 0.
uint8_t mlib_map_rgb(const Palette* palette, uint8_t r, uint8_t g, uint8_t b) {
  if (g_colour_map) return g_colour_map->entries[colour_map_index(r, g, b)];
  if (!palette) return 0;
  int best = 10;
  int32_t best_d = INT32_MAX;
  for (int i = 10; i <= 245; i++) {
    const PaletteEntry& e = palette->entries[i];
    int32_t d = (e.red - r) * (e.red - r) + (e.green - g) * (e.green - g) + (e.blue - b) * (e.blue - b);
    if (d < best_d) {
      best_d = d;
      best = i;
    }
  }
  return (uint8_t)best;
}

void mlib_do_frame(MovieHandle* h) {
  if (!h) return;
  OsMovieFrame f{};
  os_movie_frame(h->movie, &f);
  h->frame_num = os_movie_frame_number(h->movie);
  h->new_palette = f.new_palette ? 255 : 0;
  if (f.palette) memcpy(h->palette, f.palette, sizeof h->palette);
  // The frame number and palette are already updated here, so they stay current even when there is
  // nowhere to draw.
  if (!h->dest || h->dest_pitch <= 0 || h->dest_height <= 0 || !f.pixels) return;
  // The part of the frame that lands inside the destination buffer: nothing is ever
  // written left of column 0, right of the row's pitch, above row 0 or below its height.
  int32_t x0 = h->dest_left < 0 ? -h->dest_left : 0;
  int32_t y0 = h->dest_top < 0 ? -h->dest_top : 0;
  int32_t x1 = f.width, y1 = f.height;
  // Pixels are one byte, so the pitch is also the limit in columns: a frame 100 wide at left 600
  // in a pitch of 640 is cut to 40 columns.
  if (h->dest_left + x1 > h->dest_pitch) x1 = h->dest_pitch - h->dest_left;
  if (h->dest_top + y1 > h->dest_height) y1 = h->dest_height - h->dest_top;
  if (x0 >= x1 || y0 >= y1) return;
  // Each of the 256 indices is mapped once here, not once per pixel, as a mapping without a colour
  // map searches 236 entries.
  uint8_t lut[256];
  if (f.palette) {
    for (int i = 0; i < 256; i++)
      lut[i] =
          h->remap ? mlib_map_rgb(h->remap, f.palette[i * 3], f.palette[i * 3 + 1], f.palette[i * 3 + 2]) : (uint8_t)i;
  }
  for (int32_t y = y0; y < y1; y++) {
    // Starting at x0 and y0 keeps these sums from being negative before the casts: with a top of
    // -5, y starts at 5 and the first row written is 0.
    uint8_t* out = h->dest + (size_t)(h->dest_top + y) * (size_t)h->dest_pitch + (size_t)(h->dest_left + x0);
    const uint8_t* in = f.pixels + (size_t)y * (size_t)f.pitch;
    if (f.palette) {
      for (int32_t x = x0; x < x1; x++) *out++ = lut[in[x]];
    } else {
      for (int32_t x = x0; x < x1; x++, out++) *out = mlib_map_rgb(h->remap, in[x * 3], in[x * 3 + 1], in[x * 3 + 2]);
    }
  }
}

bool mlib_next_frame(MovieHandle* h) {
  if (!h) return false;
  bool ok = os_movie_next(h->movie);
  // Read again even after a failed move, so the handle agrees with where the reader really stands.
  h->frame_num = os_movie_frame_number(h->movie);
  h->frames = os_movie_info(h->movie)->frames;
  return ok;
}

bool mlib_goto(MovieHandle* h, int32_t frame) {
  if (!h) return false;
  bool ok = os_movie_goto(h->movie, frame);
  h->frame_num = os_movie_frame_number(h->movie);
  h->frames = os_movie_info(h->movie)->frames;
  return ok;
}
