// Bitmap-font text: measuring, drawing in one colour, word-wrapped drawing (keyed and
// opaque), centred text, attributed text (a font per character) and token-wrapped text.
//
// Texts are NUL-terminated 8-bit strings whose codes index the font's tables directly; a
// line feed (10) starts a new line in every operation and returns x to the value it had
// when the call began. The drawing operations take the pen as two pointers to 16-bit
// values (a baseline position), draw from there and leave the pen where the text ended,
// so that calls can continue one another. Glyphs are clipped to the given inclusive
// rectangle, which the caller keeps inside the destination.
//
// text_draw, text_draw_wrapped, text_draw_wrapped_opaque and text_draw_attributed draw
// nothing and leave the pen alone when the clip rectangle's left >= right or top >= bottom.
#pragma once

#include <cstdint>

#include "gfx/font.h"
#include "gfx/picture.h"

constexpr int32_t TEXT_WORD_MAX = 256;         // a word is cut after this many characters
constexpr int32_t TEXT_WRAP_LEADING = 4;       // extra rows between the lines of wrapped text
constexpr int32_t TEXT_TOKEN_MARGIN = 4;       // inner margin of the token-wrapped rectangle
constexpr int32_t TEXT_TOKEN_PIECE_MAX = 254;  // characters the token wrap takes at a time
constexpr int32_t TEXT_ATTRIBUTE_FONTS = 5;    // fonts an attribute byte can choose (0..4)
extern const char k_text_token_delimiters[];   // characters that split the token-wrapped text

// Mono text in one colour (glyph value 16 is background): a carriage return is ignored, a
// space only advances, a line feed steps down by line_height.
void text_draw(Picture* destination, int16_t* x, int16_t* y, const char* text, const Font* font, uint8_t colour,
               const ClipRect* clip);
// Colour text (glyph values 0..16 transparent) wrapped before a word whose right end would
// reach the clip rectangle's right bound; lines are line_height + 4 apart. The first word
// of a line is never moved, so a word wider than the line runs over the bound (and is cut).
void text_draw_wrapped(Picture* destination, int16_t* x, int16_t* y, const char* text, const Font* font,
                       const ClipRect* clip);
// As text_draw_wrapped, but the glyph rectangles are copied opaque, the line breaks before
// a word that would reach starting x + width, and lines are line_height apart.
void text_draw_wrapped_opaque(Picture* destination, int16_t* x, int16_t* y, const char* text, const Font* font,
                              const ClipRect* clip, int16_t width);
// One attribute byte per character of the text chooses its font among fonts[0..4]; an
// attribute above 4 or a null font passes the character over without moving the pen.
// Glyphs are drawn keyed; a line feed steps down by the chosen font's line_height.
void text_draw_attributed(Picture* destination, int16_t* x, int16_t* y, const char* text, const uint8_t* attributes,
                          const Font* const* fonts, const ClipRect* clip);
// Centres the text (by text_measure) in the rectangle, with the first baseline at its
// middle + half the text's height, and draws it with text_draw_wrapped clipped to it.
void text_draw_centred(Picture* destination, const char* text, const Font* font, const ClipRect* rect);
// Opaque text inside the rectangle, 4 pixels in from its sides, split into tokens at
// k_text_token_delimiters and wrapped before a token that would reach right - 4. The line
// step is line_height, or when that is 0 the height of 'A' plus the descent of 'g'.
// Stops once the pen passes bottom - 4.
void text_draw_tokens(Picture* destination, const char* text, const Font* font, const ClipRect* rect);

// Width (widest line, by advances) and height (the tallest glyph of the first line, plus
// line_height per line feed) of an unwrapped text. A null text writes nothing.
void text_measure(const char* text, const Font* font, int16_t* width_out, int16_t* height_out);
// Height of the text wrapped to the width by the rule of text_draw_wrapped: (line_height
// + 4) per line, so one line (or an empty text) is line_height + 4 high.
int32_t text_height_wrapped(const char* text, const Font* font, int16_t width);
