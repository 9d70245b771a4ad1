// Glows, starbursts, translucent lines, shaded triangles, dots, the lens and screenshots.
#include "gfx/effects.h"

#include <cstdio>
#include <cstdlib>

#include "gfx/line.h"
#include "gfx/pcx.h"
#include "gfx/random.h"
#include "gfx/shade.h"

int32_t g_jitter[GFX_JITTER_ENTRIES];
bool g_jitter_filled = false;

// A bright shade of each table's family (the light tables' families, then the same for
// the level tables), for glows too small to sample the image.
const uint8_t k_glow_pixel_colours[16] = {76, 140, 108, 76, 76, 172, 172, 44, 72, 136, 104, 72, 72, 168, 168, 40};
// The screen's centre and three points off its corners, so that rays fan out.
const GlowRayTarget k_starburst_targets[4] = {{320, 240}, {700, -60}, {-60, 160}, {480, 540}};

int32_t g_screenshot_count = 0;
const char* g_screenshot_dir = "";

// The shade table entry for level j of table t over destination d, kept inside the table.
static inline uint8_t shade_at(int32_t table, int32_t level, uint8_t d) {
  return g_shade_table.entries[(uint32_t)(table * 4096 + level * 256 + d) & 0xFFFFu];
}

static int32_t clamp_i32(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }
static int16_t clamp16(int64_t v) { return (int16_t)(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

void gfx_init_jitter() {
  for (int i = 0; i < GFX_JITTER_ENTRIES; i++) g_jitter[i] = sw_rand() % 512;
  g_jitter_filled = true;
}

// The first jitter entry of a call.
static int32_t jitter_start() {
  if (!g_jitter_filled) gfx_init_jitter();
  return sw_rand() % GFX_JITTER_STARTS;
}
static int32_t jitter_next(int32_t j) { return j + 1 < GFX_JITTER_ENTRIES ? j + 1 : 0; }

// ---- Glows ---------------------------------------------------------------------------

void gfx_glow(Picture* picture, int16_t level_cap, uint8_t kind, int16_t /*ignored*/, int16_t x, int16_t y,
              int16_t size, uint8_t rays, const ClipRect* clip) {
  if (!g_jitter_filled) gfx_init_jitter();
  const int32_t sz = size < 5 ? 5 : size;
  if (level_cap <= 0) return;
  const int32_t t = kind & 15;
  uint8_t* pixels = picture->pixels;
  const int32_t stride = picture->width;
  if (sz == 5) {
    const int32_t px = clamp_i32(x - 1, clip->left, clip->right), py = clamp_i32(y - 1, clip->top, clip->bottom);
    pixels[py * stride + px] = k_glow_pixel_colours[t];
    return;
  }
  const int32_t cap = level_cap < 4 ? 4 : level_cap;
  const int32_t s = 32768 / sz;  // 8.8 texel step: 128 texels across the square
  int32_t x0 = x - sz / 2, y0 = y - sz / 2;
  int32_t x1 = x0 + sz, y1 = y0 + sz;
  int32_t column_offset = 0, row_acc = 0;
  if (x0 < clip->left) {
    column_offset = ((clip->left - x0) * s) >> 8;
    x0 = clip->left;
  }
  if (x1 < clip->left || x0 > clip->right) return;
  if (x1 > clip->right) x1 = clip->right;
  if (y0 < clip->top) {
    row_acc = (clip->top - y0) * s;
    y0 = clip->top;
  }
  if (y1 > clip->bottom || y0 > clip->bottom) return;
  if (y1 < clip->top) y1 = clip->top;

  const uint8_t* image = g_glow_images + (t >> 3) * SHADE_IMAGE_BYTES;
  constexpr int32_t last = SHADE_IMAGE_SIDE - 1;
  int32_t j = jitter_start();
  for (int32_t row = y0; row < y1; row++) {
    // The jitter can carry the last columns one or two texels past the image's right
    // edge; they repeat its last column instead of reading the next row (or past the
    // second image).
    const uint8_t* texels = image + (row_acc >> 8 > last ? last : row_acc >> 8) * SHADE_IMAGE_SIDE;
    uint8_t* out = pixels + row * stride;
    int32_t u = g_jitter[j];
    for (int32_t col = x0; col < x1; col++) {
      int32_t c = column_offset + (u >> 8);
      const uint8_t a = texels[c > last ? last : c];
      if (a != 0 && a <= cap) out[col] = shade_at(t, a, out[col]);
      u += s;
    }
    row_acc += s;
    j = jitter_next(j);
  }
  if (rays && sz > 8 && t <= 7) gfx_starburst(picture, (uint8_t)t, x, y, (int16_t)sz);
}

void gfx_starburst(Picture* picture, uint8_t table, int16_t x, int16_t y, int16_t size) {
  int32_t length = (int32_t)((float)size * GFX_STARBURST_LENGTH);
  for (int i = 0; i < 4 && length > 8; i++) {
    const int64_t dx = k_starburst_targets[i].x - x, dy = k_starburst_targets[i].y - y;
    const int64_t m = (dx < 0 ? -dx : dx) + (dy < 0 ? -dy : dy);
    if (m == 0) continue;
    const int64_t ox = dx * length / m, oy = dy * length / m;
    gfx_line_shaded(picture, x, y, clamp16(x + ox), clamp16(y + oy), table, &g_clip_rect);
    if (i == 0) gfx_line_shaded(picture, x, y, clamp16(x - ox), clamp16(y - oy), table, &g_clip_rect);
    length = (int32_t)((float)length * GFX_STARBURST_DECAY);
  }
}

// ---- Translucent lines ----------------------------------------------------------------

void gfx_line_shaded_span(Picture* picture, int16_t x0, int16_t y0, int16_t x1, int16_t y1, uint8_t table) {
  LineWalk walk;
  gfx_line_walk_begin(&walk, x0, y0, x1, y1);
  uint8_t* pixels = picture->pixels;
  const int32_t stride = picture->width;
  const int32_t step = 3072 / walk.count;
  int32_t level = 512;
  for (int32_t n = walk.count; n > 0; n--) {
    level += step;
    uint8_t* p = pixels + walk.y * stride + walk.x;
    *p = shade_at(table, level >> 8, *p);
    gfx_line_walk_step(&walk);
  }
}

void gfx_line_shaded(Picture* picture, int16_t x0, int16_t y0, int16_t x1, int16_t y1, uint8_t table,
                     const ClipRect* clip) {
  if (gfx_clip_line(&x0, &y0, &x1, &y1, clip)) gfx_line_shaded_span(picture, x0, y0, x1, y1, table);
}

// ---- Shaded triangles -------------------------------------------------------------------

void gfx_tri_span(Picture* picture, int16_t x_apex, int16_t y_apex, int16_t rows, int16_t x_a, int16_t x_b,
                  int16_t level_apex, int16_t level_a, int16_t level_b, uint8_t table) {
  if (rows == 0) return;
  const int32_t n = rows < 0 ? -rows : rows, dir = rows < 0 ? -1 : 1;
  if (x_a > x_b) {
    int16_t t = x_a;
    x_a = x_b;
    x_b = t;
    t = level_a;
    level_a = level_b;
    level_b = t;
  }
  // Everything in 8.8 fixed point.
  int32_t width = 256, left = x_apex * 256;
  const int32_t width_step = ((x_b - x_a) * 256) / n, left_step = ((x_a - x_apex) * 256) / n;
  int32_t level_left = level_apex * 256, level_right = level_apex * 256;
  const int32_t left_level_step = (level_a - level_apex) * 256 / n;
  const int32_t right_level_step = (level_b - level_apex) * 256 / n;
  uint8_t* pixels = picture->pixels;
  const int32_t stride = picture->width;
  int32_t j = jitter_start();
  int32_t y = y_apex;
  for (int32_t r = 0; r < n; r++) {
    const int32_t w = width >> 8;
    const int32_t level_step = (level_right - level_left) / (w + 1);
    int32_t level = level_left + (g_jitter[j] & 0xFF);
    uint8_t* p = pixels + y * stride + (left >> 8);
    for (int32_t i = 0; i < w; i++) {
      level += level_step;
      p[i] = shade_at(table, level >> 8, p[i]);
    }
    y += dir;
    left += left_step;
    width += width_step;
    level_left += left_level_step;
    level_right += right_level_step;
    j = jitter_next(j);
  }
}

void gfx_tri_split(Picture* picture, int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t x2, int16_t y2,
                   int16_t level0, int16_t level1, int16_t level2, uint8_t table) {
  // Corners sorted by y (ties keep their argument order); the levels stay in place.
  int16_t xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2};
  for (int i = 1; i < 3; i++)
    for (int k = i; k > 0 && ys[k - 1] > ys[k]; k--) {
      int16_t t = xs[k];
      xs[k] = xs[k - 1];
      xs[k - 1] = t;
      t = ys[k];
      ys[k] = ys[k - 1];
      ys[k - 1] = t;
    }
  const int32_t x_top = xs[0], y_top = ys[0], x_mid = xs[1], y_mid = ys[1], x_bottom = xs[2], y_bottom = ys[2];
  // A triangle flat on one row has no rows to draw; t = 0 keeps the division defined.
  const float t = y_bottom > y_top ? (float)(y_mid - y_top) / (float)(y_bottom - y_top) : 0.0f;
  const int16_t x_long = (int16_t)(x_top + (float)(x_bottom - x_top) * t);
  const int16_t level_long = (int16_t)(level0 + (float)(level2 - level0) * t);
  gfx_tri_span(picture, (int16_t)x_top, (int16_t)y_top, (int16_t)(y_mid - y_top), (int16_t)x_mid, x_long, level0,
               level1, level_long, table);
  if (y_bottom > y_mid)
    gfx_tri_span(picture, (int16_t)x_bottom, (int16_t)y_bottom, (int16_t) - (y_bottom - y_mid + 1), (int16_t)x_mid,
                 x_long, level2, level1, level_long, table);
}

void gfx_tri_shaded(Picture* picture, int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t x2, int16_t y2,
                    int16_t level0, int16_t level1, int16_t level2, uint8_t table) {
  auto on = [picture](int16_t x, int16_t y) { return x >= 0 && x < picture->width && y >= 0 && y < picture->height; };
  if (!on(x0, y0) || !on(x1, y1) || !on(x2, y2)) return;
  gfx_tri_split(picture, x0, y0, x1, y1, x2, y2, level0, level1, level2, table);
}

void gfx_tri_test() { gfx_tri_shaded(g_back_buffer, 100, 100, 130, 160, 75, 180, 15, 1, 15, 8); }

// ---- Dot and lens ------------------------------------------------------------------------

// The dot shapes, one row a byte (bit i = column i), in cells of 1, 2, 3, 3 and 5 pixels.
struct DotShape {
  uint8_t side;
  uint8_t rows[5];
};
static constexpr DotShape k_dot_shapes[5] = {
    {1, {0x01}},                          // one pixel
    {2, {0x03, 0x03}},                    // 2 x 2 block
    {3, {0x02, 0x07, 0x02}},              // plus
    {3, {0x07, 0x07, 0x07}},              // 3 x 3 block
    {5, {0x04, 0x0E, 0x1F, 0x0E, 0x04}},  // diamond
};

void gfx_dot(Picture* picture, uint8_t colour, int16_t /*ignored*/, int16_t x, int16_t y, int16_t size,
             const ClipRect* clip) {
  const int32_t sz = clamp_i32(size, 1, 5);
  int32_t cx = x - sz, cy = y - sz;
  if (cx < clip->left) cx = clip->left;
  if (cy < clip->top) cy = clip->top;
  if (cx > clip->right) cx = clip->right;
  if (cy > clip->bottom) cy = clip->bottom;
  const DotShape& shape = k_dot_shapes[sz - 1];
  for (int32_t j = 0; j < shape.side; j++)
    for (int32_t i = 0; i < shape.side; i++) {
      const int32_t px = cx + i, py = cy + j;
      // Near the right and bottom bounds the shape is cut there.
      if ((shape.rows[j] >> i & 1) && px <= clip->right && py <= clip->bottom)
        picture->pixels[py * picture->width + px] = colour;
    }
}

void gfx_zoom_lens(Picture* picture, int16_t strength, int16_t /*ignored0*/, int16_t /*ignored1*/, int16_t x, int16_t y,
                   int16_t size, const ClipRect* clip) {
  if (strength <= 0) return;
  int32_t r = size / 2;
  if (r > x - clip->left) r = x - clip->left;
  if (r > clip->right - x) r = clip->right - x;
  if (r > y - clip->top) r = y - clip->top;
  if (r > clip->bottom - y) r = clip->bottom - y;
  if (r <= 0) return;
  int32_t h = (int32_t)((GFX_LENS_P - (float)strength / GFX_LENS_Q) * (float)r);
  if (h > r) h = r;  // the magnified square never leaves the square checked above
  if (h <= 0) return;
  const float w = (float)r * GFX_LENS_SOURCE / (float)h;
  uint8_t* pixels = picture->pixels;
  const int32_t stride = picture->width;
  // Each quadrant from its outer edge toward the centre: a destination pixel's source
  // lies nearer the centre, so it is read before it is overwritten.
  for (int32_t sy = -1; sy <= 1; sy += 2)
    for (int32_t sx = -1; sx <= 1; sx += 2)
      for (int32_t j = h; j >= 1; j--) {
        const int32_t src_y = y + sy * (int32_t)(w * (float)j);
        uint8_t* dst_row = pixels + (y + sy * j) * stride;
        const uint8_t* src_row = pixels + src_y * stride;
        for (int32_t i = h; i >= 1; i--) dst_row[x + sx * i] = src_row[x + sx * (int32_t)(w * (float)i)];
      }
}

// ---- Screenshots ---------------------------------------------------------------------------

static bool file_exists(const char* path) {
  FILE* f = fopen(path, "rb");
  if (!f) return false;
  fclose(f);
  return true;
}

bool gfx_screenshot(const Picture* picture) {
  if (!picture || !picture->pixels) return false;
  PcxImage* templ = gfx_pcx_template();
  if (!templ) return false;
  if (g_palette)
    for (int i = 0; i < 256; i++) {
      templ->palette[i * 3 + 0] = g_palette->entries[i].red;
      templ->palette[i * 3 + 1] = g_palette->entries[i].green;
      templ->palette[i * 3 + 2] = g_palette->entries[i].blue;
    }
  char path[512];
  for (;;) {
    const int n = snprintf(path, sizeof path, GFX_SCREENSHOT_PATTERN, g_screenshot_dir ? g_screenshot_dir : "",
                           (int)g_screenshot_count);
    if (n < 0 || (size_t)n >= sizeof path) return false;
    if (!file_exists(path)) break;
    g_screenshot_count++;
  }
  PcxImage* image =
      pcx_create(templ, PCX_FLAG_ENCODED, picture->pixels, picture->width, picture->height, templ->palette);
  g_screenshot_count++;
  if (!image) return false;
  const bool ok = pcx_write(path, image);
  pcx_free(image);
  return ok;
}

void gfx_nop() {}
