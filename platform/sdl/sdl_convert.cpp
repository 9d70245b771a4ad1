// The pure conversions of the sdl back end: key lParams, joystick values, text, mouse
// flags, the scaling rule, the palette conversion of presented frames and the test for
// an unchanged frame.
#include <cstring>

#include "platform/os_window.h"
#include "platform/sdl/os_sdl.h"

// Masking to 8 bits keeps a larger code from spilling into the extended flag. An extended 0x1C
// going up gives 0xC11C0001; a plain first press gives 0x001C0001.
uint32_t os_sdl_key_lparam(int set1, bool extended, bool repeat, bool up) {
  uint32_t l = 1u | ((uint32_t)(set1 & 0xFF) << 16);
  if (extended) l |= 1u << 24;
  // A repeat and a release share this bit because in both cases the key was already down.
  if (repeat || up) l |= 1u << 30;
  if (up) l |= 1u << 31;
  return l;
}

uint32_t os_sdl_axis_to_joy(int value) {
  // Without the clamp, -32769 would wrap to a huge unsigned value. In range, -32768 gives 0, 0
  // gives 32768 and 32767 gives 65535.
  if (value < -32768) value = -32768;
  if (value > 32767) value = 32767;
  return (uint32_t)(value + 32768);
}

uint32_t os_sdl_hat_to_pov(unsigned hat) {
  // Indexed by the four direction bits; opposite directions together are no direction.
  static constexpr uint32_t k_pov[16] = {
      65535, 0,     9000,  4500,   // -, up, right, up+right
      18000, 65535, 13500, 65535,  // down, up+down, right+down, up+right+down
      27000, 31500, 65535, 65535,  // left, up+left, left+right, ...
      22500, 65535, 65535, 65535,  // down+left, ...
  };
  // The mask keeps the index inside the table whatever higher bits are set; up+right is 3 and
  // yields 4500.
  return k_pov[hat & 15];
}

size_t os_sdl_utf8_to_latin1(const char* text, uint8_t* out, size_t size) {
  if (!text || !out) return 0;
  const uint8_t* p = (const uint8_t*)text;
  size_t n = 0;
  // The output gets no terminating zero, so callers must go by the returned count.
  while (*p && n < size) {
    uint8_t c = *p;
    if (c < 0x80) {
      out[n++] = c;
      p++;
      continue;
    }
    // Length of the sequence from its lead byte; stray continuation bytes and bad leads skip one byte.
    int len = (c >= 0xC2 && c <= 0xDF) ? 2 : (c >= 0xE0 && c <= 0xEF) ? 3 : (c >= 0xF0 && c <= 0xF4) ? 4 : 0;
    if (len == 0) {
      p++;
      continue;
    }
    // The terminating zero is not a continuation byte, so this scan stops at it and a cut-off
    // sequence never reads past the text.
    int i = 1;
    while (i < len && (p[i] & 0xC0) == 0x80) i++;
    if (i < len) {  // cut short: resume at the byte that broke it
      p += i;
      continue;
    }
    // Only the leads C2 and C3 encode code points 128 to 255: C3 A9 becomes 0xE9. Longer or higher
    // sequences are skipped whole.
    if (len == 2 && c <= 0xC3) out[n++] = (uint8_t)(((c & 0x1F) << 6) | (p[1] & 0x3F));
    p += len;
  }
  return n;
}

uint32_t os_sdl_mouse_keys(uint32_t sdl_buttons, bool shift, bool ctrl) {
  uint32_t k = 0;
  // The bits are mapped one by one because the orders differ: right is 4 in SDL's mask but 2 in
  // the OS_MK_ flags.
  if (sdl_buttons & 1) k |= OS_MK_LBUTTON;
  if (sdl_buttons & 2) k |= OS_MK_MBUTTON;
  if (sdl_buttons & 4) k |= OS_MK_RBUTTON;
  if (shift) k |= OS_MK_SHIFT;
  if (ctrl) k |= OS_MK_CONTROL;
  return k;
}

bool os_sdl_integer_scale_fits(int out_w, int out_h, int frame_w, int frame_h) {
  if (frame_w <= 0 || frame_h <= 0) return false;
  return out_w >= 2 * frame_w && out_h >= 2 * frame_h;
}

OsSdlRect os_sdl_letterbox(int out_w, int out_h, int frame_w, int frame_h) {
  if (out_w <= 0 || out_h <= 0 || frame_w <= 0 || frame_h <= 0) return OsSdlRect{0, 0, 0, 0};
  int w = out_w, h = out_h;
  // The frame wider than the output fills its width, else its height (equal: both).
  const bool wider = (int64_t)frame_w * out_h > (int64_t)frame_h * out_w;
  if (os_sdl_integer_scale_fits(out_w, out_h, frame_w, frame_h)) {
    // The tighter direction sets the step, so the other fits too. A 640x480 frame in 1920x1080
    // takes step 1080 / 480 = 2, giving a 1280x960 box at (320, 60).
    const int step = wider ? out_w / frame_w : out_h / frame_h;
    w = frame_w * step;
    h = frame_h * step;
  } else if (wider) {
    h = (int)((int64_t)frame_h * out_w / frame_w);
  } else {
    // The product is 64-bit to avoid overflow. At 1000x700 a 640x480 frame becomes 933x700, with x
    // = 33.
    w = (int)((int64_t)frame_w * out_h / frame_h);
  }
  return OsSdlRect{(out_w - w) / 2, (out_h - h) / 2, w, h};
}

void os_sdl_window_to_frame(const OsSdlRect& box, int frame_w, int frame_h, int* x, int* y) {
  // An empty box, as os_sdl_letterbox returns for bad sizes, leaves the position untouched and
  // avoids dividing by zero.
  if (box.w <= 0 || box.h <= 0) return;
  *x = (int)((int64_t)(*x - box.x) * frame_w / box.w);
  *y = (int)((int64_t)(*y - box.y) * frame_h / box.h);
}

void os_sdl_palette_to_argb(const uint8_t* palette, uint32_t* lut256) {
  for (int i = 0; i < 256; i++) {
    const uint8_t* e = palette + 4 * i;
    // The fourth byte, the flags, is ignored and alpha is forced to full: bytes 10 20 30 (hex)
    // give 0xFF102030.
    lut256[i] = 0xFF000000u | ((uint32_t)e[0] << 16) | ((uint32_t)e[1] << 8) | e[2];
  }
}

void os_sdl_convert_frame(const uint8_t* pixels, int pitch, int width, int height, const uint32_t* lut256, void* dst,
                          int dst_pitch) {
  uint8_t* row_out = (uint8_t*)dst;
  for (int y = 0; y < height; y++) {
    const uint8_t* src = pixels + (size_t)y * (size_t)pitch;
    // Pitches count bytes, so the row offset is added before the cast to 32-bit pixels.
    uint32_t* out = (uint32_t*)(row_out + (size_t)y * (size_t)dst_pitch);
    for (int x = 0; x < width; x++) out[x] = lut256[src[x]];
  }
}

void os_sdl_scale_columns(int width, int box_w, std::vector<int>* columns) {
  columns->resize(box_w > 0 ? (size_t)box_w : 0);
  // Integer form of (x + 0.5) * width / box_w. Width 2 over 4 columns gives 0, 0, 1, 1; the result
  // stays below width, so it is a valid index.
  for (int x = 0; x < box_w; x++) (*columns)[(size_t)x] = (int)((int64_t)(2 * x + 1) * width / (2 * box_w));
}

void os_sdl_scale_frame(const uint8_t* pixels, int pitch, int width, int height, const uint32_t* lut256,
                        const int* columns, void* dst, int dst_pitch, const OsSdlRect& box) {
  if (box.w <= 0 || box.h <= 0 || width <= 0 || height <= 0) return;
  // Only the box is written, without clipping; the borders are left as they were.
  uint8_t* base = (uint8_t*)dst + (size_t)box.y * (size_t)dst_pitch + (size_t)box.x * 4;
  // No row is -1, so the first one is always converted and the copy below never reaches above the
  // box.
  int last_row = -1;
  for (int y = 0; y < box.h; y++) {
    uint32_t* out = (uint32_t*)(base + (size_t)y * (size_t)dst_pitch);
    const int row = (int)((int64_t)(2 * y + 1) * height / (2 * box.h));
    // Source rows never decrease with y, so repeats are adjacent; at double height every second
    // row is a copy.
    if (row == last_row) {  // a row drawn again: the one above
      memcpy(out, base + (size_t)(y - 1) * (size_t)dst_pitch, (size_t)box.w * 4);
      continue;
    }
    last_row = row;
    const uint8_t* src = pixels + (size_t)row * (size_t)pitch;
    for (int x = 0; x < box.w; x++) out[x] = lut256[src[columns[(size_t)x]]];
  }
}

bool os_sdl_frame_changed(OsSdlFrameCache* cache, const uint8_t* pixels, int pitch, int width, int height,
                          const uint8_t* palette) {
  const size_t row = (size_t)width;
  // Sizes are compared before any pixels, because the kept buffer only matches this row layout
  // when they agree. The palette comparison includes the flags bytes.
  bool same = cache->valid && cache->width == width && cache->height == height &&
              memcmp(cache->palette, palette, sizeof cache->palette) == 0;
  for (int y = 0; same && y < height; y++)
    same = memcmp(cache->pixels.data() + (size_t)y * row, pixels + (size_t)y * (size_t)pitch, row) == 0;
  if (same) return false;
  cache->pixels.resize(row * (size_t)height);  // allocates only when the frame grows
  for (int y = 0; y < height; y++)
    memcpy(cache->pixels.data() + (size_t)y * row, pixels + (size_t)y * (size_t)pitch, row);
  memcpy(cache->palette, palette, sizeof cache->palette);
  cache->width = width;
  cache->height = height;
  cache->valid = true;
  return true;
}
