// The shade tables through which every translucent 2D effect mixes colours, the two glow
// images that the glow effect samples, and 32-entry colour ramps made through the colour
// map.
#pragma once

#include <cstdint>

#include "gfx/picture.h"

// 16 tables x 16 levels (rows) x 256 palette entries. Applying level j of table t to a
// destination pixel d writes entry t * 4096 + j * 256 + d. Held flat, so that an index
// a * 256 + d with a source value a above 15 stays inside the 65,536 bytes.
struct ShadeTable {
  uint8_t entries[65536];
};
static_assert(sizeof(ShadeTable) == 65536);

constexpr uint32_t shade_index(uint32_t table, uint32_t level, uint32_t colour) {
  return table * 4096 + level * 256 + colour;
}

// The kinds of table, by number:
//   0..7   light tables: a destination gets brighter by an amount that falls with the row
//          (table 3 instead darkens from black at row 0 to the colour's own brightness);
//   8      shift table: a destination moves along its own family by a per-row shift;
//   9..15  level tables: a destination takes a tint family and at least a minimum shade
//          that falls with the row; row 0 is the identity.
constexpr int SHADE_TABLES = 16;
constexpr int SHADE_LEVELS = 16;
constexpr int SHADE_LIGHT_LAST = 7;
constexpr int SHADE_SHIFT_TABLE = 8;

// Family bases used by the builder, indexed by table AND 7.
constexpr uint8_t k_shade_family[8] = {48, 112, 80, 48, 48, 144, 144, 16};
// Shift of each row j of the shift table is k_shade_shift[15 - j]: row 0 moves a colour
// 12 shades up its family, row 11 leaves it, the last rows darken it a little (a soft
// shadow). The family 176..207 moves twice as far.
constexpr int16_t k_shade_shift[16] = {-4, -3, -2, -1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12};
// The ramp into which table 13 maps every level: the 32 shades of the 80..111 family.
extern const uint8_t k_shade_level_ramp[32];
// Minimum shade of a level table row with M = 15 - row below 10: M * M / K.
constexpr double SHADE_LEVEL_K = 3.0;
// Divisors of the ramps: two-colour entry i is at i / D of the way, five-colour entry
// 8k + i at i / E of its segment.
constexpr double SHADE_RAMP_D = 31.0;
constexpr double SHADE_RAMP_E = 8.0;

// Glow images: two 128 x 128 images of levels, image 0 then image 1. A texel of 0 is
// empty; 1..15 are rows of the shade table (low levels at the centre are the brightest).
constexpr int SHADE_IMAGE_SIDE = 128;
constexpr int SHADE_IMAGE_BYTES = SHADE_IMAGE_SIDE * SHADE_IMAGE_SIDE;
// The file numbers of the two glow images (part of their names).
constexpr int SHADE_IMAGE_FIRST = 0;
constexpr int SHADE_IMAGE_SECOND = 4;

extern ShadeTable g_shade_table;                      // the game's shade tables, built after the palette loads
extern uint8_t g_glow_images[2 * SHADE_IMAGE_BYTES];  // glow image 0, then glow image 1
// Folder (with its closing '/', or "") in front of the glow image names "glow<N>.pcx" and
// of the dump names "glowdump<N>.pcx"; the game runs in its data folder and leaves it "".
extern const char* g_shade_image_dir;

// Brightness of a palette entry: red + green + blue (0..765).
int32_t shade_brightness(const Palette* palette, int32_t entry);
// Position (0..31) of the darkest shade of the family at base that is brighter than
// target, or 31 when none is. The family's brightness must rise with the position.
int32_t shade_search(const Palette* palette, int32_t base, int32_t target);

// Builds the tables into table, then loads the glow images into g_glow_images. other is
// a second resource that the display command hands on; it is not read.
void shade_tables_build(ShadeTable* table, const Palette* palette, const void* other);
// The builder itself: all 16 tables from the palette.
void shade_build_tables(ShadeTable* table, const Palette* palette);
// Loads glow image 0 into the first 16,384 bytes of buffer and glow image 4 into the
// second. Returns the number of images loaded (0..2); a file that cannot be read leaves
// its half of the buffer as it was (the reason is in gfx_file_error()).
int32_t shade_load_images(uint8_t* buffer);
// Loads the numbered glow image and copies its first 16,384 pixels to buffer, levels
// above 15 lowered to 15 (so that a texel always names a row of the table). False, with
// buffer untouched, when the file cannot be read or has fewer pixels.
bool shade_load_image(uint8_t* buffer, int32_t number);
// Writes a 128 x 128 buffer as the numbered compressed PCX dump file with the header and
// palette of the template PCX (a debugging aid). False when the template or the write fails.
bool shade_dump_image(const uint8_t* pixels, int32_t number);

// Colour ramps: 32 palette entries, each the colour map's entry for a colour (components
// 0..255; values outside are held to that range before the look-up).
//
// From (r1, g1, b1) at entry 0 toward (r0, g0, b0), reached exactly at entry 31: entry i
// is second + (first - second) * i / 31. Note the order: the SECOND colour of the
// arguments comes first in the ramp.
void ramp_two_colours(const ColourMap64K* colour_map, uint8_t* ramp, int16_t r0, int16_t g0, int16_t b0, int16_t r1,
                      int16_t g1, int16_t b1);
// Through five key colours (r_k, g_k, b_k for k = 0..4) in four segments of 8 entries:
// entries 0, 8, 16 and 24 are the first four colours exactly, entries 25..31 approach the
// fifth (entry 8k + i = colour k + (colour k+1 - colour k) * i / 8).
void ramp_five_colours(const ColourMap64K* colour_map, uint8_t* ramp, int16_t r0, int16_t g0, int16_t b0, int16_t r1,
                       int16_t g1, int16_t b1, int16_t r2, int16_t g2, int16_t b2, int16_t r3, int16_t g3, int16_t b3,
                       int16_t r4, int16_t g4, int16_t b4);
