// Run-length sprites: an index of the opaque runs of a picture, drawn with block copies
// that never look at the transparent pixels. The block layout is described in blit.h.
#include <cstddef>
#include <cstring>

#include "gfx/blit.h"

// Encodes a picture into alternating skip and run entries, row by row, and draws from that index.
// Each row starts with its entry count; even entries hold a number of transparent pixels, odd ones
// a run length and the run's offset in the source pixels. The pixels are not copied into the
// block, so drawing needs the source picture too, and the block's header records its address to
// pair the two. The plain and clipped drawing loops each serve both a copying and a colour-filling
// function.
static void put_i16(uint8_t* at, int16_t v) { memcpy(at, &v, sizeof v); }
static void put_i32(uint8_t* at, int32_t v) { memcpy(at, &v, sizeof v); }
// Entries are packed without padding, so values may sit at unaligned addresses; memcpy reads them
// without relying on alignment.
static int16_t get_i16(const uint8_t* at) {
  int16_t v;
  memcpy(&v, at, sizeof v);
  return v;
}
static int32_t get_i32(const uint8_t* at) {
  int32_t v;
  memcpy(&v, at, sizeof v);
  return v;
}

// Compares addresses, not contents: a block goes with the very Picture object it was encoded from.
// On a mismatch the drawing functions return without drawing anything.
static bool rle_source_is(const RlePicture* rle, const Picture* source) {
  const Picture* encoded;
  memcpy(&encoded, rle, sizeof encoded);
  return encoded == source;
}

// Steps over one row of entries and returns the start of the next row.
static const uint8_t* rle_skip_row(const uint8_t* row) {
  int16_t count = get_i16(row);
  row += 2;
  for (int16_t k = 0; k < count; k++) row += (k & 1) ? RLE_RUN_BYTES : RLE_SKIP_BYTES;
  return row;
}

// Returns 0 when start is already at length, so the scan never reads past the row.
int16_t rle_run_equal(const uint8_t* row, int16_t start, uint8_t key, int16_t length) {
  int32_t i = start;
  while (i < length && row[i] == key) i++;
  return (int16_t)(i - start);
}

int16_t rle_run_other(const uint8_t* row, int16_t start, uint8_t key, int16_t length) {
  int32_t i = start;
  while (i < length && row[i] != key) i++;
  return (int16_t)(i - start);
}

// Returns the bytes used, or 0 when capacity runs out, in which case out may be partly written.
// With key 0 and width 5, the row 0 0 7 7 0 becomes count 3, skip 2, run 2 at offset y x 5 + 2,
// skip 1.
size_t rle_encode(const Picture* source, RlePicture* out, size_t capacity, uint8_t key) {
  if (capacity < RLE_HEADER_BYTES) return 0;
  memcpy(out, &source, sizeof source);
  size_t used = RLE_HEADER_BYTES;
  int16_t width = source->width;
  for (int32_t y = 0; y < source->height; y++) {
    const uint8_t* row = source->pixels + (ptrdiff_t)y * width;
    if (capacity - used < 2) return 0;
    // The count is known only once the row has been scanned, so its place is reserved here and
    // filled in after the loop.
    size_t count_at = used;
    used += 2;
    int16_t count = 0;
    int16_t p = 0;
    for (;;) {
      // Every row begins with a skip, of length 0 if its first pixel is opaque, because readers
      // tell skips from runs by the entry's parity alone.
      int16_t skip = rle_run_equal(row, p, key, width);
      if (capacity - used < RLE_SKIP_BYTES) return 0;
      put_i16(out + used, skip);
      used += RLE_SKIP_BYTES;
      count++;
      p = (int16_t)(p + skip);
      if (p >= width) break;
      int16_t run = rle_run_other(row, p, key, width);
      if (capacity - used < RLE_RUN_BYTES) return 0;
      put_i16(out + used, run);
      // The offset counts from the start of the picture's pixels, not of the row, so drawing needs
      // no row arithmetic on the source.
      put_i32(out + used + 2, y * (int32_t)width + p);
      used += RLE_RUN_BYTES;
      count++;
      p = (int16_t)(p + run);
      if (p >= width) break;
    }
    put_i16(out + count_at, count);
  }
  return used;
}

// Shared by rle_draw and rle_fill: copy_runs copies the source pixels, otherwise the
// runs are filled with the colour.
static void rle_draw_rows(Picture* destination, const Picture* source, int16_t x, int16_t y, const RlePicture* rle,
                          bool copy_runs, uint8_t colour) {
  if (!rle_source_is(rle, source)) return;
  const uint8_t* entry = rle + RLE_HEADER_BYTES;
  // The hot spot lands on (x, y). Nothing is clipped here, so the whole sprite must fit inside the
  // destination.
  uint8_t* row_start =
      destination->pixels + ((ptrdiff_t)y - source->hot_y) * destination->width + ((int32_t)x - source->hot_x);
  for (int32_t r = 0; r < source->height; r++, row_start += destination->width) {
    int16_t count = get_i16(entry);
    entry += 2;
    uint8_t* d = row_start;
    for (int16_t k = 0; k < count; k++) {
      int16_t n = get_i16(entry);
      if ((k & 1) == 0) {
        entry += RLE_SKIP_BYTES;
      } else {
        if (n > 0) {
          if (copy_runs)
            memcpy(d, source->pixels + get_i32(entry + 2), (size_t)n);
          else
            memset(d, colour, (size_t)n);
        }
        entry += RLE_RUN_BYTES;
      }
      // Skips and runs both advance the destination, which is how transparent pixels are passed
      // over untouched.
      d += n;
    }
  }
}

void rle_draw(Picture* destination, const Picture* source, int16_t x, int16_t y, const RlePicture* rle) {
  rle_draw_rows(destination, source, x, y, rle, true, 0);
}

void rle_fill(Picture* destination, const Picture* source, uint8_t colour, int16_t x, int16_t y,
              const RlePicture* rle) {
  rle_draw_rows(destination, source, x, y, rle, false, colour);
}

// Shared by rle_draw_clipped and rle_fill_clipped, as rle_draw_rows is.
static void rle_draw_clipped_rows(Picture* destination, const Picture* source, int16_t x, int16_t y,
                                  const RlePicture* rle, const ClipRect* clip, bool copy_runs, uint8_t colour) {
  if (!rle_source_is(rle, source)) return;
  // The clipping of the hot-spot blits, in 32 bits.
  int32_t left = (int32_t)x - source->hot_x;
  int32_t top = (int32_t)y - source->hot_y;
  // A sprite that ends exactly at the clip's left or top edge gets past this test, but its w or h
  // then drops to 0 and the later check returns.
  if (left > clip->right || top > clip->bottom || left + source->width < clip->left || top + source->height < clip->top)
    return;
  int32_t cut_left = 0, cut_top = 0, w = source->width, h = source->height;
  if (left < clip->left) {
    cut_left = clip->left - left;
    w -= cut_left;
    left = clip->left;
  }
  if (top < clip->top) {
    cut_top = clip->top - top;
    h -= cut_top;
    top = clip->top;
  }
  // The clip's right edge is inclusive: left = 10 with clip->right = 14 leaves at most 5 columns.
  if (left + w - 1 > clip->right) w = clip->right - left + 1;
  if (top + h - 1 > clip->bottom) h = clip->bottom - top + 1;
  if (w <= 0 || h <= 0) return;

  const uint8_t* entry = rle + RLE_HEADER_BYTES;
  // Rows vary in length, so those above the clip have to be stepped over one at a time.
  for (int32_t r = 0; r < cut_top; r++) entry = rle_skip_row(entry);

  uint8_t* row_start = destination->pixels + (ptrdiff_t)top * destination->width + left;
  for (int32_t r = 0; r < h; r++, row_start += destination->width) {
    // Found before drawing starts, since the loops below may stop partway through the row's
    // entries.
    const uint8_t* next_row = rle_skip_row(entry);
    int16_t count = get_i16(entry);
    entry += 2;
    uint8_t* d = row_start;
    int32_t c = 0;  // sprite column at the start of the next entry
    int16_t k = 0;
    // Entries that begin left of the cut: only their parts right of it count.
    for (; k < count && c < cut_left; k++) {
      int32_t n = get_i16(entry);
      if ((k & 1) == 0) {
        c += n;
        // A skip that crosses the cut moves d only by its visible part: a skip of 5 with cut_left
        // = 3 advances it by 2.
        if (c > cut_left) d += c - cut_left;
        entry += RLE_SKIP_BYTES;
      } else {
        c += n;
        if (c > cut_left) {
          // With cut_left = 3, a run of 4 starting at column 2 ends at c = 6, so shown = 3 and
          // copying begins 1 pixel into the run. The result is also limited to w, as one run may
          // cross both edges.
          int32_t shown = c - cut_left;
          int32_t copied = shown < w ? shown : w;
          if (copy_runs)
            memcpy(d, source->pixels + get_i32(entry + 2) + (n - shown), (size_t)copied);
          else
            memset(d, colour, (size_t)copied);
          d += shown;
        }
        entry += RLE_RUN_BYTES;
      }
    }
    // Entries inside the visible columns; a run is cut at the right edge.
    for (; k < count && c < cut_left + w; k++) {
      int32_t n = get_i16(entry);
      if ((k & 1) == 0) {
        entry += RLE_SKIP_BYTES;
      } else {
        // With cut_left = 3 and w = 5 the visible columns are 3..7; a run of 4 starting at column
        // 6 gives over = 2, so 2 pixels are drawn.
        int32_t over = c + n - cut_left - w;
        int32_t copied = over > 0 ? n - over : n;
        if (copied > 0 && copy_runs)
          memcpy(d, source->pixels + get_i32(entry + 2), (size_t)copied);
        else if (copied > 0)
          memset(d, colour, (size_t)copied);
        entry += RLE_RUN_BYTES;
      }
      // c advances by the full length even when the run was cut, which ends the loop once the
      // right edge is passed.
      c += n;
      d += n;
    }
    entry = next_row;  // the remaining entries of the row are passed over
  }
}

void rle_draw_clipped(Picture* destination, const Picture* source, int16_t x, int16_t y, const RlePicture* rle,
                      const ClipRect* clip) {
  rle_draw_clipped_rows(destination, source, x, y, rle, clip, true, 0);
}

void rle_fill_clipped(Picture* destination, const Picture* source, uint8_t colour, int16_t x, int16_t y,
                      const RlePicture* rle, const ClipRect* clip) {
  rle_draw_clipped_rows(destination, source, x, y, rle, clip, false, colour);
}
