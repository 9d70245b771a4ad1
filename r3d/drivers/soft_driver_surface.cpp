// The software renderer's surfaces: from a material's parts (colour, opacity, the colour
// map with its transform, the shade, blend and fog tables, the screen door, fog values)
// to the rasteriser's SoftSurface, and the drawing target of the output buffers.
//
// Choices:
// - Maps and tables are the library's pixel buffers themselves, read at every draw (a
//   movie rewrites its texture in place with no map update). 8-bit maps are index maps
//   (pixel type 3), 15-bit maps (type 4) serve 16-bit screens. A map the target cannot
//   use (a 15-bit map on an 8-bit screen, an unknown type, pixels not addressable) leaves
//   the surface unmapped: it draws with the palette ramp (or the material colour).
// - Shade, blend and fog tables are 8-bit buffers of at least 256 columns, read through
//   their own row pitch (a sub-buffer, padded rows or a bottom-up table all do); other
//   tables are not used. The blend table needs 256 rows.
// - Translucent: the material's opacity (0..1 as sent) rounded to 0..255 is below 255. A
//   255-opaque material is never translucent. 8-bit targets mix through the blend table
//   (without one the surface draws opaque); 16-bit targets mix by the opacity. Translucent
//   surfaces test the depth but do not write it, so they never hide what is drawn later;
//   like every z-buffer renderer, they must be drawn after what shows through them.
// - Keyed: a material with surface flag 0x20 (tag 127) and an 8-bit map draws nothing where
//   the texel is 0, on any screen: the holes of a sprite's frames and of a see-through
//   planet's texture.
// - Vertex shades: a material with surface flag 0x40 is not lit; each vertex's level is
//   its colour index (0..255) over 255, interpolated across the face (the sky spheres'
//   random shading and the noise surface write those indices).
// - Fog: with the fog switch on, the fog values are view distances: a from where fog
//   begins, b where it is full (a < b, else no fog); c is the fog colour 0xRRGGBB of
//   16-bit targets. The distances become depth-buffer values through the view-to-screen
//   matrix, the same way vertices are projected, so fog follows the camera's hither/yon.
//   8-bit targets need the fog table.
// - Screens: 8-bit index buffers, 15-bit (type 4) and 5-6-5 (type 5) colour buffers; on a
//   5-6-5 screen the 15-bit colours (maps, palette, material and fog colours) are widened
//   by the rasteriser. Depth buffers of 8, 16 and 32 bits are tested and written alike
//   (8-bit: the 16-bit value >> 8; 32-bit: the library's 16.16 depth value).
// - Perspective: mapped surfaces are perspective-correct under a perspective camera (the
//   rasteriser corrects whenever the vertices' 1/w differ); a parallel camera gives equal
//   1/w, so its mapping is affine.
#include <cstring>

#include "r3d/drivers/soft_driver_impl.h"

#define R3D_SOURCE "soft_surface"

namespace {

constexpr int32_t TABLE_COLUMNS = 256;
constexpr int32_t BLEND_ROWS = 256;
constexpr int32_t MAP_SIDE_MAX = 32768;
constexpr float DEPTH_HALF = 32768.0f;
constexpr float DEPTH_MAX = 65535.0f;

uint16_t rgb15(uint32_t rgb) {
  const uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  return uint16_t(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
}

// Pixels a surface may read outside any lock.
bool readable(const PixelBuffer* b) {
  return b && b->pixels && !(b->flags & R3D_PIX_DEVICE_OWNED) && b->width > 0 && b->height > 0;
}

const uint8_t* area_of(const PixelBuffer* b, uint32_t bytes) {
  return b->pixels + intptr_t(b->base_y) * b->row_bytes + intptr_t(b->base_x) * bytes;
}

// A table of 256 columns and at least min_rows rows with its row pitch, or null.
const uint8_t* table_of(DriverObject* object, int32_t min_rows, int32_t* rows, intptr_t* pitch) {
  const PixelBuffer* b = soft_pixels_of(object);
  if (!readable(b) || r3d_pix_type_bytes(b->type) != 1) return nullptr;
  if (b->width < TABLE_COLUMNS || b->height < min_rows || b->row_bytes == 0) return nullptr;
  *rows = b->height;
  *pitch = b->row_bytes;
  return area_of(b, 1);
}

// The 15-bit colours of the palette buffer's entries (0x00RRGGBB, one a row, or one a
// column for a single-row palette), made again only when they changed.
const uint16_t* palette15_of(SoftRenderer* r, const PixelBuffer* palette) {
  if (!readable(palette) || r3d_pix_type_bytes(palette->type) != 4) return nullptr;
  const bool by_rows = palette->height > 1;
  uint32_t n = by_rows ? palette->height : palette->width;
  if (n > 256) n = 256;
  uint32_t entries[256] = {};
  const uint8_t* base = area_of(palette, 4);
  for (uint32_t i = 0; i < n; i++)
    std::memcpy(&entries[i], base + (by_rows ? intptr_t(i) * palette->row_bytes : intptr_t(i) * 4), 4);
  SoftPalette15& cache = r->palette15;
  if (cache.source == palette && std::memcmp(cache.entries, entries, sizeof entries) == 0) return cache.colours;
  cache.source = palette;
  std::memcpy(cache.entries, entries, sizeof entries);
  for (int i = 0; i < 256; i++) cache.colours[i] = rgb15(entries[i]);
  return cache.colours;
}

// The depth-buffer value of a point straight ahead at the view distance d.
uint16_t depth_at_distance(const Mat4x4& m, float d) {
  const float cz = -d * m.m[10] + m.m[14];
  const float cw = -d * m.m[11] + m.m[15];
  if (!(cw > 0.0f)) return 0;
  const float depth = cz / cw * -DEPTH_HALF + DEPTH_HALF;
  if (!(depth > 0.0f)) return 0;
  return depth >= DEPTH_MAX ? uint16_t(DEPTH_MAX) : uint16_t(depth + 0.5f);
}

void map_surface(SoftRenderer* r, const SoftMaterial* m, const SoftTarget& t, SoftSurface* s, SoftTexelMap* tx) {
  const PixelBuffer* map = soft_pixels_of(m->colour_map);
  if (!readable(map) || map->width > MAP_SIDE_MAX || map->height > MAP_SIDE_MAX) return;
  int32_t bits = 0;
  if (map->type == R3D_PIXEL_INDEX8) bits = 8;
  if (map->type == R3D_PIXEL_RGB555 && t.bits == 16) bits = 15;
  if (!bits) return;
  const PixelBuffer* colour = r->state.output.colour;
  if (bits == 8 && t.bits == 16) {
    // Index texels on a 16-bit screen: through the screen's palette, else the map's own.
    s->palette15 = palette15_of(r, colour && colour->palette ? colour->palette : map->palette);
    if (!s->palette15) return;
  }
  s->flags |= SOFT_MAPPED;
  s->map = SoftMap{area_of(map, bits == 8 ? 1 : 2), map->row_bytes, map->width, map->height, bits};
  if (t.bits != 16) s->shade = table_of(m->shade_table, 1, &s->shade_rows, &s->shade_pitch);
  const float w = float(map->width), h = float(map->height);
  const Mat2x3& mt = m->map_transform;
  for (int row = 0; row < 3; row++) tx->m[row][0] = mt.m[row][0] * w, tx->m[row][1] = mt.m[row][1] * h;
}

}  // namespace

bool soft_target_of(const SoftOutput& out, SoftTarget* t, bool with_depth) {
  const PixelBuffer* c = out.colour;
  if (!c || !c->pixels || c->width == 0 || c->height == 0) return false;
  const uint32_t bytes = r3d_pix_type_bytes(c->type);
  // 8-bit colour indices, or 15-bit or 5-6-5 colour; other colour types are not drawn.
  if (bytes != 1 && c->type != R3D_PIXEL_RGB555 && c->type != R3D_PIXEL_RGB565) return false;
  *t = SoftTarget{};
  t->bits = bytes == 1 ? 8 : 16;
  t->format = c->type == R3D_PIXEL_RGB565 ? SOFT_FORMAT_565 : SOFT_FORMAT_555;
  t->colour = c->pixels + intptr_t(c->base_y) * c->row_bytes + intptr_t(c->base_x) * bytes;
  t->colour_pitch = c->row_bytes;
  t->width = c->width, t->height = c->height;
  const PixelBuffer* d = with_depth ? out.depth : nullptr;
  // 8-, 16- and 32-bit depth buffers whose rows are whole depth values apart are drawn
  // into; any other depth type draws without depth.
  const int32_t depth_bits = !d                             ? 0
                             : d->type == R3D_PIXEL_DEPTH8  ? 8
                             : d->type == R3D_PIXEL_DEPTH16 ? 16
                             : d->type == R3D_PIXEL_DEPTH32 ? 32
                                                            : 0;
  const int32_t depth_bytes = depth_bits / 8;
  if (depth_bits && d->pixels && d->row_bytes % depth_bytes == 0) {
    t->depth = d->pixels + intptr_t(d->base_y) * d->row_bytes + intptr_t(d->base_x) * depth_bytes;
    t->depth_pitch = d->row_bytes / depth_bytes;
    t->depth_bits = depth_bits;
    if (d->width < t->width) t->width = d->width;
    if (d->height < t->height) t->height = d->height;
  }
  soft_target_rect_reset(t);
  return true;
}

void soft_surface_make(SoftRenderer* r, const SoftMaterial* m, const SoftTarget& t, const Mat4x4& view_to_screen,
                       SoftSurface* s, SoftTexelMap* tx) {
  *s = SoftSurface{};
  *tx = SoftTexelMap{{{1.0f, 0.0f}, {0.0f, 1.0f}, {0.0f, 0.0f}}};
  const bool wide = t.bits == 16;
  s->flags = m->smooth || m->vertex_shades ? uint32_t(SOFT_SMOOTH) : 0u;
  s->index_base = m->index_base;
  s->index_range = m->index_range;
  s->colour15 = rgb15(m->colour);
  if (m->colour_map) map_surface(r, m, t, s, tx);
  if (m->keyed) s->flags |= SOFT_KEYED;  // the rasteriser keys only 8-bit maps

  const float opacity = m->opacity > 1.0f ? 1.0f : (m->opacity > 0.0f ? m->opacity : 0.0f);  // NaN: 0
  const uint8_t opacity8 = uint8_t(opacity * 255.0f + 0.5f);
  if (opacity8 < 255) {
    int32_t rows = 0;
    s->blend = wide ? nullptr : table_of(m->blend_table, BLEND_ROWS, &rows, &s->blend_pitch);
    if (wide || s->blend) {
      s->flags |= SOFT_TRANSLUCENT | SOFT_NO_DEPTH_WRITE;
      s->opacity = opacity8;
    }
  }

  if (m->fog && m->fog_a < m->fog_b) {
    s->fog_near = depth_at_distance(view_to_screen, float(m->fog_a));
    s->fog_far = depth_at_distance(view_to_screen, float(m->fog_b));
    s->fog_colour15 = rgb15(uint32_t(m->fog_c));
    if (!wide) s->fog = table_of(m->fog_table, 1, &s->fog_rows, &s->fog_pitch);
    if (s->fog_near < s->fog_far && (wide || s->fog)) s->flags |= SOFT_FOG;
  }

  const PixelBuffer* door = soft_pixels_of(m->screen_door);
  if (readable(door) && r3d_pix_type_bytes(door->type) == 1)
    s->door = SoftPattern{area_of(door, 1), door->row_bytes, door->width, door->height};
}
