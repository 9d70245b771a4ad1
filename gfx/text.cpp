// Bitmap-font text. Word widths come from the advance table without drawing; every
// character is one blit call; no state is kept between calls but the caller's pen.
#include "gfx/text.h"

#include "gfx/blit.h"

// Walks a text by character, blitting glyphs at a 16-bit pen that moves by the advance table. The
// two wrapped variants differ in blit, right bound and line step but share draw_words, which
// measures a whole word before drawing any of it. text_height_wrapped repeats that loop without
// drawing, so the break rule must change in both together. Centred text is measured and then sent
// through the wrapped path, while token text has its own wrapping based on glyph widths. Functions
// that take pen pointers store the pen only at the end.
const char k_text_token_delimiters[] = " \t\r";

// The blit a wrapped-text variant draws its glyphs with.
typedef void (*GlyphBlit)(Picture* destination, const Picture* source, const ClipRect* clip, int16_t x, int16_t y);

// The bounds are inclusive, yet equal ones count as empty, so a clip one pixel wide or high draws
// nothing.
static bool clip_is_empty(const ClipRect* clip) { return clip->left >= clip->right || clip->top >= clip->bottom; }

// Length of the word at p: up to and including the next space or line feed, or to the end
// of the text, cut after TEXT_WORD_MAX characters.
static int32_t word_length(const uint8_t* p) {
  // "ab cd" splits into "ab " (3) and "cd" (2). When *p is not zero the result is at least 1,
  // which the callers' loops need in order to move forward.
  int32_t n = 0;
  while (n < TEXT_WORD_MAX && p[n] != 0) {
    uint8_t c = p[n++];
    if (c == ' ' || c == '\n') break;
  }
  return n;
}

// Sum of the advances of the word's characters, its closing space or line feed included.
static int32_t word_width(const uint8_t* p, int32_t length, const Font* font) {
  int32_t w = 0;
  for (int32_t i = 0; i < length; i++) w += font->advance[p[i]];
  return w;
}

void text_draw(Picture* destination, int16_t* x, int16_t* y, const char* text, const Font* font, uint8_t colour,
               const ClipRect* clip) {
  if (!text || clip_is_empty(clip)) return;
  const int16_t x0 = *x;
  int16_t pen_x = x0, pen_y = *y;
  for (const uint8_t* p = (const uint8_t*)text; *p; p++) {
    uint8_t c = *p;
    if (c == '\r') continue;
    if (c == '\n') {
      pen_y = (int16_t)(pen_y + font->line_height);
      pen_x = x0;
      continue;
    }
    if (c != ' ' && font->glyphs[c]) gfx_draw_glyph_mono(destination, font->glyphs[c], clip, pen_x, pen_y, colour);
    pen_x = (int16_t)(pen_x + font->advance[c]);
  }
  *x = pen_x;
  *y = pen_y;
}

// The word loop of both wrapped variants: a word moves to the next line when x + its
// width >= right and it is not the first word of the line.
static void draw_words(Picture* destination, int16_t* x, int16_t* y, const uint8_t* p, const Font* font,
                       const ClipRect* clip, int32_t right, int32_t line_step, GlyphBlit blit) {
  const int16_t x0 = *x;
  int16_t pen_x = x0, pen_y = *y;
  while (*p) {
    int32_t n = word_length(p);
    // The width counts the closing space: with advances of 8, "ab " at x = 80 reaches 80 + 24 =
    // 104 and breaks before a bound of 100, although its letters end by 96. Without the pen_x
    // test, a too-wide word at the line start would leave an empty line above it.
    if ((int32_t)pen_x + word_width(p, n, font) >= right && pen_x != x0) {
      pen_y = (int16_t)(pen_y + line_step);
      pen_x = x0;
    }
    for (int32_t i = 0; i < n; i++) {
      uint8_t c = p[i];
      if (c == '\n') {
        pen_y = (int16_t)(pen_y + line_step);
        pen_x = x0;
        continue;
      }
      if (font->glyphs[c]) blit(destination, font->glyphs[c], clip, pen_x, pen_y);
      pen_x = (int16_t)(pen_x + font->advance[c]);
    }
    p += n;
  }
  *x = pen_x;
  *y = pen_y;
}

void text_draw_wrapped(Picture* destination, int16_t* x, int16_t* y, const char* text, const Font* font,
                       const ClipRect* clip) {
  if (!text || clip_is_empty(clip)) return;
  draw_words(destination, x, y, (const uint8_t*)text, font, clip, clip->right, font->line_height + TEXT_WRAP_LEADING,
             gfx_draw_picture_keyed);
}

void text_draw_wrapped_opaque(Picture* destination, int16_t* x, int16_t* y, const char* text, const Font* font,
                              const ClipRect* clip, int16_t width) {
  if (!text || clip_is_empty(clip)) return;
  // The bound is computed from the pen before draw_words moves it, in 32 bits so that the sum
  // cannot wrap.
  draw_words(destination, x, y, (const uint8_t*)text, font, clip, (int32_t)*x + width, font->line_height,
             gfx_draw_picture);
}

int32_t text_height_wrapped(const char* text, const Font* font, int16_t width) {
  const int32_t step = font->line_height + TEXT_WRAP_LEADING;
  int32_t height = 0;
  if (text) {
    int32_t w = 0;
    for (const uint8_t* p = (const uint8_t*)text; *p;) {
      int32_t n = word_length(p);
      // w is the offset from the line start, so w != 0 plays the part of pen_x != x0 in
      // draw_words. To predict text_draw_wrapped, width must be clip->right minus the starting x.
      if (w + word_width(p, n, font) >= width && w != 0) {
        height += step;
        w = 0;
      }
      for (int32_t i = 0; i < n; i++) {
        if (p[i] == '\n') {
          height += step;
          w = 0;
        } else {
          w += font->advance[p[i]];
        }
      }
      p += n;
    }
  }
  // The last line has had no break to count it, so its step is added here.
  return height + step;
}

void text_measure(const char* text, const Font* font, int16_t* width_out, int16_t* height_out) {
  if (!text) return;
  int32_t w = 0, h = 0, widest = 0;
  for (const uint8_t* p = (const uint8_t*)text; *p; p++) {
    uint8_t c = *p;
    if (c == '\n') {
      h += font->line_height;
      if (w > widest) widest = w;
      w = 0;
      continue;
    }
    w += font->advance[c];
    // h runs on across lines, so a later glyph raises it only when taller than the total so far:
    // with line_height 12 and glyphs 10 high, "A", line feed, "A" gives 10, then 22, and stays 22.
    if (font->glyphs[c] && font->glyphs[c]->height > h) h = font->glyphs[c]->height;
  }
  *width_out = (int16_t)(widest > w ? widest : w);
  *height_out = (int16_t)h;
}

void text_draw_centred(Picture* destination, const char* text, const Font* font, const ClipRect* rect) {
  if (!text) return;
  int16_t w = 0, h = 0;
  text_measure(text, font, &w, &h);
  // In a rectangle 0..100 by 0..50, a text of 40 x 10 starts at x = 50 - 20 = 30 with its baseline
  // at y = 25 + 5 = 30.
  int16_t x = (int16_t)(((int32_t)rect->left + rect->right) / 2 - w / 2);
  int16_t y = (int16_t)(((int32_t)rect->top + rect->bottom) / 2 + h / 2);
  text_draw_wrapped(destination, &x, &y, text, font, rect);
}

void text_draw_attributed(Picture* destination, int16_t* x, int16_t* y, const char* text, const uint8_t* attributes,
                          const Font* const* fonts, const ClipRect* clip) {
  if (!text || clip_is_empty(clip)) return;
  const int16_t x0 = *x;
  int16_t pen_x = x0, pen_y = *y;
  for (int32_t i = 0; text[i]; i++) {
    uint8_t c = (uint8_t)text[i];
    uint8_t a = attributes[i];
    // Tested before the line feed, so a line feed with an unusable attribute starts no new line.
    if (a >= TEXT_ATTRIBUTE_FONTS || !fonts[a]) continue;
    const Font* font = fonts[a];
    if (c == '\n') {
      pen_y = (int16_t)(pen_y + font->line_height);
      pen_x = x0;
      continue;
    }
    if (font->glyphs[c]) gfx_draw_picture_keyed(destination, font->glyphs[c], clip, pen_x, pen_y);
    pen_x = (int16_t)(pen_x + font->advance[c]);
  }
  *x = pen_x;
  *y = pen_y;
}

static bool is_token_delimiter(uint8_t c) {
  for (const char* d = k_text_token_delimiters; *d; d++)
    if ((uint8_t)*d == c) return true;
  return false;
}

void text_draw_tokens(Picture* destination, const char* text, const Font* font, const ClipRect* rect) {
  if (!text) return;
  int32_t step = font->line_height;
  if (step == 0) {
    const Picture* a = font->glyphs['A'];
    const Picture* g = font->glyphs['g'];
    // With 'A' 12 high, 'g' 13 high and its hot_y 9, the step is 12 + (13 - 9 - 1) = 15.
    step = (a ? a->height : 0) + (g ? g->height - g->hot_y - 1 : 0);
  }
  const int16_t left = (int16_t)(rect->left + TEXT_TOKEN_MARGIN);
  const int32_t right = (int32_t)rect->right - TEXT_TOKEN_MARGIN;
  int16_t x = left;
  int16_t y = (int16_t)(rect->top + step + TEXT_TOKEN_MARGIN);
  const uint8_t* p = (const uint8_t*)text;
  // The bottom bound is tested only between pieces, so a piece once begun is processed to its end.
  do {
    // The next piece: up to and including the next line feed, at most a buffer's worth.
    int32_t n = 0;
    while (n < TEXT_TOKEN_PIECE_MAX && p[n] != 0) {
      if (p[n++] == '\n') break;
    }
    for (int32_t i = 0; i < n;) {
      while (i < n && is_token_delimiter(p[i])) i++;
      if (i >= n) break;
      int32_t start = i;
      int32_t width = 0;
      // A line feed is not a delimiter, so it stays in its token and the line change happens in
      // the drawing loop below.
      for (; i < n && !is_token_delimiter(p[i]); i++) width += (font->glyphs[p[i]] ? font->glyphs[p[i]]->width : 0) + 1;
      if ((int32_t)x + width >= right) {
        x = left;
        y = (int16_t)(y + step);
      }
      for (int32_t k = start; k < i; k++) {
        uint8_t c = p[k];
        if (c == '\n') {
          x = left;
          y = (int16_t)(y + step);
        }
        if (font->glyphs[c]) gfx_draw_picture(destination, font->glyphs[c], rect, x, y);
        x = (int16_t)(x + font->advance[c]);
      }
      x = (int16_t)(x + font->advance[' ']);
    }
    p += n;
  } while (*p && y < (int32_t)rect->bottom - TEXT_TOKEN_MARGIN);
}
