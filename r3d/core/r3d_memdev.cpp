// The memory pixel buffer device.
#include "r3d/core/r3d_memdev.h"

#include <cstring>

#include "r3d/core/r3d_block.h"
#include "r3d/core/r3d_error.h"
#include "r3d/core/r3d_tags.h"

// Implements pixel buffers that live in plain addressable memory and gathers their operations in
// one table. Drawing calls take coordinates relative to a buffer's origin, clip them to area
// coordinates and turn these into byte addresses. A small shared table remembers buffers filled
// whole with one value and the rectangle drawn since, so that a repeated fill with that value
// rewrites only that rectangle. The methods that write pixels keep this table true themselves;
// code that writes through the pixel pointer has to report it before the next whole fill.
#define R3D_SOURCE "r3d_memdev"

// The resource under which the buffers and both templates are allocated. While it is null,
// allocation fails and no template is built.
void* g_pix_anchor = nullptr;
TagTemplate* g_mempix_tmpl = nullptr;
TagTemplate* g_mempix_match_tmpl = nullptr;

namespace {

uint32_t bytes_per_pixel(const PixelBuffer* b) {
  // A type outside the table and a type of fewer than 8 bits both give 0 (4 / 8 = 0), which
  // usable() turns away.
  return b->type < R3D_PIXEL_TYPE_COUNT ? g_pix_types[b->type].bits / 8u : 0;
}

// The address of area column c, row r.
uint8_t* address(const PixelBuffer* b, int64_t c, int64_t r) {
  // The sums are 64-bit and signed because row_bytes is negative in a bottom-up buffer: with no
  // base offset, -100 bytes a row and 2 bytes a pixel, column 3 of row 2 lies at pixels - 200 + 6.
  // No bounds are checked here, so callers clip first.
  return b->pixels + (int64_t(b->base_y) + r) * b->row_bytes + (int64_t(b->base_x) + c) * bytes_per_pixel(b);
}

// The buffer can be drawn into: pixels, and whole bytes per pixel.
bool usable(const PixelBuffer* b) { return b && b->pixels && bytes_per_pixel(b) > 0; }

// row_bytes for a type and width (0 when the row does not fit a signed 16-bit value).
int32_t row_bytes_for(uint32_t type, uint32_t width) {
  if (type >= R3D_PIXEL_TYPE_COUNT || g_pix_types[type].bits == 0) return 0;
  const PixelTypeInfo& t = g_pix_types[type];
  const uint64_t align = t.row_align ? t.row_align : 1;
  // The alignment counts pixels, not bytes: width 5 with row_align 4 and 16 bits rounds up to 8
  // pixels, which makes 16 bytes.
  const uint64_t bytes = (uint64_t(width) + align - 1) / align * align * t.bits / 8;
  // The limit comes from PixelBuffer, which keeps row_bytes in 16 signed bits. Width 0 also gives
  // 0, so callers take 0 as a failure only when the width is above 0.
  return bytes <= uint64_t(INT16_MAX) ? int32_t(bytes) : 0;
}

// Flags 0x02 and 0x04 from the row layout.
uint8_t layout_flags(uint32_t type, uint32_t width, int32_t row_bytes) {
  const uint32_t bits = g_pix_types[type].bits;
  // The sign only tells the direction of the rows, so a bottom-up buffer gets the same flags as a
  // top-down one.
  const int64_t rb = row_bytes < 0 ? -int64_t(row_bytes) : row_bytes;
  uint8_t flags = 0;
  // No padding after the row's pixels. Width 5 at 16 bits with 16 bytes a row fails this test (10
  // bytes needed) but passes the next one, since 128 bits hold a whole number of 16-bit pixels.
  if (rb == int64_t(width) * (bits / 8)) flags |= R3D_PIX_CONTIGUOUS;
  if (bits && (rb * 8) % bits == 0) flags |= R3D_PIX_WHOLE_ROWS;
  return flags;
}

// Turns a top-down buffer bottom-up: row 0 becomes the highest row in memory.
void make_bottom_up(PixelBuffer* b) {
  // Has to come before the sign change, as it needs the positive step. With 3 rows of 8 bytes,
  // pixels moves up by 16 and row_bytes becomes -8, so row 2 lands on the start of the block.
  if (b->pixels) b->pixels += int64_t(b->height > 0 ? b->height - 1 : 0) * b->row_bytes;
  b->row_bytes = int16_t(-b->row_bytes);
}

// The first byte of the pixel block (its lowest address).
uint8_t* block_start(const PixelBuffer* b) {
  if (!b->pixels) return nullptr;
  // Undoes the move of make_bottom_up, so height and row_bytes must still be those the block was
  // laid out with.
  return b->row_bytes < 0 ? b->pixels + int64_t(b->height > 0 ? b->height - 1 : 0) * b->row_bytes : b->pixels;
}

struct FindChild {
  const void* area;
  bool found;
};
int32_t is_that_child(void* child, void* user) {
  auto* f = static_cast<FindChild*>(user);
  if (child == f->area) f->found = true;
  // Once found, the flag stays set, so the answer holds even if the walk goes on to further
  // children.
  return f->found ? 1 : 0;
}
// Frees the buffer's pixel block when the buffer owns it (a child block of the buffer); a
// caller's block and a parent's block are left alone. Found by walking the children, so
// that no header is looked for in front of memory that is not a block.
void free_own_block(PixelBuffer* b) {
  uint8_t* start = block_start(b);
  if (!start) return;
  FindChild f = {start, false};
  r3d_res_enum_children(b, is_that_child, &f);
  if (f.found) r3d_res_free(start);
}

// ---- cleared-area tracking ----

// A buffer (8-bit index, 15- or 16-bit colour, depth) filled whole with value, and the
// rectangle written since.
struct Cleared {
  PixelBuffer* buffer;  // null: a free entry
  uint32_t mark;        // the buffer's clear_mark when the fill was made
  // The layout at the fill: a buffer that points elsewhere since is not this entry's.
  const uint8_t* pixels;
  int16_t row_bytes;
  uint16_t base_x, base_y, width, height;
  uint8_t type;
  uint32_t value;
  const uint8_t* low;  // the bytes the area spans, low to high
  // One past the last byte of the area, so two spans overlap when each low lies below the other's
  // high.
  const uint8_t* high;
  int32_t x0, y0, x1, y1;  // written since the fill, inclusive (x0 > x1: nothing)
};
constexpr int32_t CLEARED_COUNT = 4;
Cleared s_cleared[CLEARED_COUNT];
int32_t s_cleared_used = 0;  // entries with a buffer
int32_t s_cleared_next = 0;  // the entry taken when every one is in use
// The mark given to the latest tracked fill. It is stored both in the buffer and in its entry, so
// that another buffer at the same address is not taken for the one that was filled.
uint32_t s_clear_mark = 0;

// The bytes from the area's first to its last pixel (both null for an empty area).
void area_span(const PixelBuffer* b, const uint8_t** low, const uint8_t** high) {
  *low = *high = nullptr;
  // An empty span overlaps nothing, so forget_over can then match an entry only by the buffer
  // pointer.
  if (!b->pixels || !b->width || !b->height) return;
  // In a bottom-up buffer the last row has the lower address, hence the comparison of the two row
  // starts. The width of one row is then added to the higher of them. Bytes between the rows count
  // as part of the span.
  const uint8_t* first = address(b, 0, 0);
  const uint8_t* last = address(b, 0, b->height - 1);
  *low = first < last ? first : last;
  *high = (first < last ? last : first) + size_t(b->width) * bytes_per_pixel(b);
}

// The entry must be in use: the count goes down without a check, and forget_over and cleared_of
// return early when it reaches 0.
void cleared_drop(Cleared* e) {
  e->buffer = nullptr;
  s_cleared_used--;
}

// Ends every tracking over the buffer's pixels (or of the buffer itself), but keep's.
void forget_over(const PixelBuffer* b, const Cleared* keep) {
  // Called before pixels are written or their memory is released. The test works on whole spans,
  // so a write to a sub-buffer ends its parent's tracking, and so does a write to bytes between
  // the tracked rows. Dropping an entry too many costs one full fill, while keeping a stale one
  // would leave wrong pixels behind.
  if (!s_cleared_used || !b) return;
  const uint8_t *low, *high;
  area_span(b, &low, &high);
  for (Cleared& e : s_cleared)
    if (e.buffer && &e != keep && (e.buffer == b || (e.low < high && low < e.high))) cleared_drop(&e);
}

// The entry of the buffer as it is laid out now, or null.
Cleared* cleared_of(const PixelBuffer* b) {
  if (!s_cleared_used) return nullptr;
  // Each field that address() depends on is compared, so a buffer whose pixels, stride, offsets,
  // size or type were changed directly gets no shortcut and is filled in full.
  for (Cleared& e : s_cleared)
    if (e.buffer == b && b->clear_mark == e.mark && e.pixels == b->pixels && e.row_bytes == b->row_bytes &&
        e.base_x == b->base_x && e.base_y == b->base_y && e.width == b->width && e.height == b->height &&
        e.type == b->type)
      return &e;
  return nullptr;
}

// Buffers the renderer draws into (8-bit index, 15- and 16-bit colour, depth) whose
// pixels are still the block the device made for them: no sub-buffer, no caller's or
// display's memory.
bool trackable(const PixelBuffer* b) {
  if ((b->flags & R3D_PIX_DEVICE_OWNED) || b->type >= R3D_PIXEL_TYPE_COUNT) return false;
  const bool drawn = b->type == R3D_PIXEL_INDEX8 || b->type == R3D_PIXEL_RGB555 || b->type == R3D_PIXEL_RGB565 ||
                     g_pix_types[b->type].kind == R3D_PIX_KIND_DEPTH;
  // own_block is null for a caller's memory and for a sub-buffer. The second comparison also
  // refuses a buffer whose pixels were pointed elsewhere after its block was made.
  return drawn && b->own_block && b->own_block == block_start(b);
}

// The caller has already run forget_over on the buffer, so it has no older entry here that could
// be found in place of the new one.
void cleared_add(PixelBuffer* b, uint32_t value) {
  Cleared* e = nullptr;
  for (Cleared& f : s_cleared)
    if (!f.buffer) {
      e = &f;
      break;
    }
  if (!e) {
    // With all entries in use, they are replaced in turn: 0, 1, 2, 3, then 0 again. Dropping the
    // old one first keeps the count right when it is raised below.
    e = &s_cleared[s_cleared_next];
    s_cleared_next = (s_cleared_next + 1) % CLEARED_COUNT;
    cleared_drop(e);
  }
  // Zero is skipped when the counter wraps, because clear_mark 0 stands for a buffer without a
  // tracked fill, as r3d_pix_allocate_from sets it.
  if (++s_clear_mark == 0) s_clear_mark = 1;
  b->clear_mark = s_clear_mark;
  *e = Cleared{b,       s_clear_mark, b->pixels, b->row_bytes, b->base_x, b->base_y, b->width, b->height,
               b->type, value,        nullptr,   nullptr,      1,         0,         0,        -1};
  // The rectangle above starts as x0 = 1, x1 = 0, which reads as nothing written; the span is
  // filled in here for the overlap tests.
  area_span(b, &e->low, &e->high);
  s_cleared_used++;
}

// Copies the region (width x height pixels) between two addressable buffers: one run
// when both regions are unbroken runs in the same direction, else row by row (rows in
// the order that keeps an overlapping copy within one block correct).
void copy_region(PixelBuffer* d, int64_t dc, int64_t dr, PixelBuffer* s, int64_t sc, int64_t sr, int64_t w, int64_t h) {
  // The regions must already be clipped and both buffers must have the same pixel size, since only
  // the destination's is used.
  forget_over(d, nullptr);
  const uint32_t bpp = bytes_per_pixel(d);
  // The whole width has to be copied and neither side may have padding, otherwise a single run
  // would carry bytes from outside the region.
  const bool runs =
      d->row_bytes == s->row_bytes && w == d->width && w == s->width &&
      (d->flags & (R3D_PIX_CONTIGUOUS | R3D_PIX_WHOLE_ROWS)) == (R3D_PIX_CONTIGUOUS | R3D_PIX_WHOLE_ROWS) &&
      (s->flags & (R3D_PIX_CONTIGUOUS | R3D_PIX_WHOLE_ROWS)) == (R3D_PIX_CONTIGUOUS | R3D_PIX_WHOLE_ROWS);
  if (runs) {
    // From each region's first pixel in memory order.
    const int64_t first = d->row_bytes < 0 ? h - 1 : 0;
    // For a negative stride the lowest address belongs to the region's last row: with h = 4 the
    // run starts at row dr + 3 and goes up through row dr.
    r3d_mempix_block_copy(address(d, dc, dr + first), d->qualifier, address(s, sc, sr + first), s->qualifier,
                          size_t(w * h), bpp);
    return;
  }
  r3d_mempix_block_copy_2d(address(d, dc, dr), d->qualifier, address(s, sc, sr), s->qualifier, uint32_t(w), uint32_t(h),
                           d->row_bytes, s->row_bytes, bpp);
}

void fill_region(PixelBuffer* b, int64_t c, int64_t r, int64_t w, int64_t h, uint32_t value) {
  const uint32_t bpp = bytes_per_pixel(b);
  // A full-width fill without padding is one run of w * h pixels. Any other fill goes row by row,
  // so that bytes beside the region keep their contents.
  if (w == b->width &&
      (b->flags & (R3D_PIX_CONTIGUOUS | R3D_PIX_WHOLE_ROWS)) == (R3D_PIX_CONTIGUOUS | R3D_PIX_WHOLE_ROWS)) {
    // In a bottom-up buffer the last row of the region lies lowest in memory, and the run has to
    // start there.
    const int64_t first = b->row_bytes < 0 ? h - 1 : 0;
    r3d_mempix_block_fill(address(b, c, r + first), b->qualifier, size_t(w * h), bpp, value);
    return;
  }
  r3d_mempix_block_fill_2d(address(b, c, r), b->qualifier, uint32_t(w), uint32_t(h), b->row_bytes, bpp, value);
}

uint32_t pixel_load(const uint8_t* p, uint32_t bpp) {
  uint32_t v = 0;
  // Lowest byte first, whatever the byte order of the machine, to match r3d_mempix_pixel_store:
  // the bytes 34 12 give 0x1234.
  for (uint32_t i = 0; i < bpp && i < 4; i++) v |= uint32_t(p[i]) << (8 * i);
  return v;
}

// ---- templates ----

int32_t bits_get(TagValue* pair, TmplRoom*, const void* object, const TmplEntry*) {
  const auto* b = static_cast<const PixelBuffer*>(object);
  pair->value = b->type < R3D_PIXEL_TYPE_COUNT ? g_pix_types[b->type].bits : 0;
  return R3D_OK;
}
size_t bits_size(const void*, const TmplEntry*) { return 0; }
// The pixel depth is not stored in the buffer but looked up from its type, so the tag needs a
// getter of its own. There is no setter.
const TmplCustom s_bits = {bits_get, nullptr, bits_size};

constexpr uint8_t RL = R3D_TF_READ | R3D_TF_LISTED;
// These tags carry no write flag: size and type are tied to the pixel block, and r3d_mempix_resize
// is the way to change the size.
const TmplEntry s_mempix_entries[] = {
    {R3D_TAG_WIDTH, nullptr, intptr_t(offsetof(PixelBuffer, width)), RL, R3D_CONV_U16, 0, 0},
    {R3D_TAG_HEIGHT, nullptr, intptr_t(offsetof(PixelBuffer, height)), RL, R3D_CONV_U16, 0, 0},
    {R3D_TAG_PIXEL_TYPE, nullptr, intptr_t(offsetof(PixelBuffer, type)), RL, R3D_CONV_U8, 0, 0},
    {R3D_TAG_PIXEL_BITS, nullptr, 0, RL, R3D_CONV_CUSTOM, reinterpret_cast<intptr_t>(&s_bits), 0},
};

// A match request, filled from the caller's list.
struct MatchRequest {
  int32_t purpose;
  int32_t type;
  int32_t depth_bits;
  int32_t width;
  int32_t height;
  int32_t reserved;  // the sixth field: no tag sets it
};
constexpr uint8_t RW = R3D_TF_READ | R3D_TF_WRITE;
// Unlike the buffer's own tags these are writable, because r3d_mempix_match uses them to store the
// caller's list into a MatchRequest.
const TmplEntry s_match_entries[] = {
    {R3D_TAG_PURPOSE, nullptr, intptr_t(offsetof(MatchRequest, purpose)), RW, R3D_CONV_I32, 0, 0},
    {R3D_TAG_PIXEL_TYPE, nullptr, intptr_t(offsetof(MatchRequest, type)), RW, R3D_CONV_I32, 0, 0},
    {R3D_TAG_PIXEL_BITS, nullptr, intptr_t(offsetof(MatchRequest, depth_bits)), RW, R3D_CONV_I32, 0, 0},
    {R3D_TAG_WIDTH, nullptr, intptr_t(offsetof(MatchRequest, width)), RW, R3D_CONV_I32, 0, 0},
    {R3D_TAG_HEIGHT, nullptr, intptr_t(offsetof(MatchRequest, height)), RW, R3D_CONV_I32, 0, 0},
    {0, nullptr, intptr_t(offsetof(MatchRequest, reserved)), RW, R3D_CONV_I32, 0, 0},
};

// ---- slots that the device does not provide ----

int32_t no_two(PixelBuffer*, PixelBuffer*) { return R3D_ERR_NOT_PROVIDED; }
int32_t no_rects_value(PixelBuffer*, uint32_t, const PixRect*, int32_t) { return R3D_ERR_NOT_PROVIDED; }
int32_t no_rect_value(PixelBuffer*, const PixRect*, uint32_t) { return R3D_ERR_NOT_PROVIDED; }
int32_t no_rect_values(PixelBuffer*, const PixRect*, uint32_t, uint32_t) { return R3D_ERR_NOT_PROVIDED; }

}  // namespace

// ---- block routines ----

void r3d_mempix_block_fill(uint8_t* address, uint32_t, size_t count, uint32_t bpp, uint32_t value) {
  if (!address || !count || !bpp) return;
  // A value of one repeated byte (the depth clear's 0xFFFF) is a byte fill.
  const uint32_t low = value & 0xFF;
  // Four bytes are a case of their own because shifting a 32-bit value by 32 is undefined. For 2
  // bytes the mask is 0xFFFF, so bits of value above the pixel do not count in the comparison.
  const uint32_t mask = bpp >= 4 ? 0xFFFFFFFFu : (1u << (8 * bpp)) - 1u;
  if (bpp == 1 || (bpp <= 4 && (value & mask) == ((low * 0x01010101u) & mask))) {
    std::memset(address, int(low), count * bpp);
    return;
  }
  r3d_mempix_pixel_store(address, 0, bpp, value);
  // Doubling copies of the first pixel.
  const size_t total = count * bpp;
  size_t done = bpp;
  // The filled part serves as the source for the next piece. Five pixels of 2 bytes grow from 2 to
  // 4, 8 and 10 bytes in three copies; n is at most done, so source and target do not overlap, as
  // memcpy requires.
  while (done < total) {
    const size_t n = done < total - done ? done : total - done;
    std::memcpy(address + done, address, n);
    done += n;
  }
}

void r3d_mempix_block_copy(uint8_t* to, uint32_t, const uint8_t* from, uint32_t, size_t count, uint32_t bpp) {
  // memmove, because both regions may lie in the same block and overlap. An empty or null request
  // does nothing.
  if (to && from && count && bpp) std::memmove(to, from, count * bpp);
}

// Here address is row 0, not the lowest byte: a negative row_bytes walks down through memory.
// Bytes between the rows are left as they are.
void r3d_mempix_block_fill_2d(uint8_t* address, uint32_t qualifier, uint32_t width, uint32_t height, int32_t row_bytes,
                              uint32_t bpp, uint32_t value) {
  for (uint32_t r = 0; r < height; r++)
    r3d_mempix_block_fill(address + int64_t(r) * row_bytes, qualifier, width, bpp, value);
}

void r3d_mempix_block_copy_2d(uint8_t* to, uint32_t to_qualifier, const uint8_t* from, uint32_t from_qualifier,
                              uint32_t width, uint32_t height, int32_t to_row_bytes, int32_t from_row_bytes,
                              uint32_t bpp) {
  if (!height) return;
  // A destination above its source in memory is copied from its first row on, one below
  // from its last row back, so that overlapping rows are read before they are written.
  const bool backward = to > from;
  for (uint32_t i = 0; i < height; i++) {
    const uint32_t r = backward ? height - 1 - i : i;
    r3d_mempix_block_copy(to + int64_t(r) * to_row_bytes, to_qualifier, from + int64_t(r) * from_row_bytes,
                          from_qualifier, width, bpp);
  }
}

void r3d_mempix_pixel_store(uint8_t* address, uint32_t, uint32_t bpp, uint32_t value) {
  // Writes the lowest byte first and at most four bytes, the order in which pixel_load reads them
  // back.
  for (uint32_t i = 0; i < bpp && i < 4; i++) address[i] = uint8_t(value >> (8 * i));
}

// Plain memory needs no qualifier, and the block routines above leave theirs unused.
uint32_t r3d_mempix_qualifier() { return 0; }

// ---- clipping ----

bool r3d_mempix_clip_point(PixPoint* out, const PixPoint* point, const PixelBuffer* b) {
  // The sum is made in 64 bits, so a point near the int32 limits cannot wrap round into the area.
  const int64_t c = int64_t(point->x) + b->origin_x, r = int64_t(point->y) + b->origin_y;
  if (c < 0 || r < 0 || c >= b->width || r >= b->height) return false;
  *out = {int32_t(c), int32_t(r)};
  return true;
}

// Turns a rectangle in origin coordinates into the visible part in area coordinates. With origin 0
// and a buffer 10 wide, x = -5 and width 20 span -5 to 15 and come out as x = 0, width 10. False
// means that nothing is visible, which includes a zero or negative size.
bool r3d_mempix_clip_rect(PixRect* out, const PixRect* rect, const PixelBuffer* b) {
  int64_t x0 = int64_t(rect->x) + b->origin_x, y0 = int64_t(rect->y) + b->origin_y;
  int64_t x1 = x0 + rect->width, y1 = y0 + rect->height;
  if (x0 < 0) x0 = 0;
  if (y0 < 0) y0 = 0;
  if (x1 > b->width) x1 = b->width;
  if (y1 > b->height) y1 = b->height;
  if (x1 <= x0 || y1 <= y0) return false;
  *out = {int32_t(x0), int32_t(y0), int32_t(x1 - x0), int32_t(y1 - y0)};
  return true;
}

bool r3d_mempix_clip_copy(PixRect* out_from, PixPoint* out_to, const PixRect* from, const PixPoint* to,
                          const PixelBuffer* d, const PixelBuffer* s) {
  int64_t sx = int64_t(from->x) + s->origin_x, sy = int64_t(from->y) + s->origin_y;
  int64_t dx = int64_t(to->x) + d->origin_x, dy = int64_t(to->y) + d->origin_y;
  int64_t w = from->width, h = from->height;
  // What is cut from one side must be cut from the other to keep pixels paired. A source x of -3,
  // target x 10 and width 8 become source 0, target 13, width 5. The other coordinate is moved
  // first, as sx loses its value at the end.
  if (sx < 0) dx -= sx, w += sx, sx = 0;
  if (sy < 0) dy -= sy, h += sy, sy = 0;
  // The same cut for a target that starts before its area. It only moves the source further in, so
  // the source start stays at 0 or above.
  if (dx < 0) sx -= dx, w += dx, dx = 0;
  if (dy < 0) sy -= dy, h += dy, dy = 0;
  // The far edges come last, once both starts are final; they shorten the size and move nothing. A
  // size cut to zero or below means no copy.
  if (sx + w > s->width) w = s->width - sx;
  if (sy + h > s->height) h = s->height - sy;
  if (dx + w > d->width) w = d->width - dx;
  if (dy + h > d->height) h = d->height - dy;
  if (w <= 0 || h <= 0) return false;
  *out_from = {int32_t(sx), int32_t(sy), int32_t(w), int32_t(h)};
  *out_to = {int32_t(dx), int32_t(dy)};
  return true;
}

// ---- copies between addressable buffers ----

int32_t r3d_mempix_copy_area(PixelBuffer* d, PixelBuffer* s) {
  // Only the pixel size has to agree, not the type: the bytes are copied as they are, without any
  // colour conversion.
  if (!usable(d) || !usable(s) || bytes_per_pixel(d) != bytes_per_pixel(s)) return R3D_ERR_NOT_FOUND;
  if (d->width != s->width || d->height != s->height) return R3D_ERR_NOT_FOUND;  // no copy past either area
  if (d->width && d->height) copy_region(d, 0, 0, s, 0, 0, d->width, d->height);
  return R3D_OK;
}

int32_t r3d_mempix_copy_rect(PixelBuffer* d, const PixPoint* to, PixelBuffer* s, const PixRect* from) {
  if (!usable(d) || !usable(s) || bytes_per_pixel(d) != bytes_per_pixel(s)) return R3D_ERR_NOT_FOUND;
  PixRect f;
  PixPoint t;
  // A copy that is clipped away entirely still succeeds, so callers need not test for visibility
  // first.
  if (!r3d_mempix_clip_copy(&f, &t, from, to, d, s)) return R3D_OK;
  copy_region(d, t.x, t.y, s, f.x, f.y, f.width, f.height);
  return R3D_OK;
}

int32_t r3d_mempix_stretch_rect(PixelBuffer* d, const PixRect* to, PixelBuffer* s, const PixRect* from) {
  if (!usable(d) || !usable(s) || bytes_per_pixel(d) != bytes_per_pixel(s)) return R3D_ERR_NOT_FOUND;
  // Empty and negative sizes draw nothing and count as success; this also keeps the divisions
  // below away from zero.
  if (to->width <= 0 || to->height <= 0 || from->width <= 0 || from->height <= 0) return R3D_OK;
  PixRect clipped;
  if (!r3d_mempix_clip_rect(&clipped, to, d)) return R3D_OK;
  forget_over(d, nullptr);
  const uint32_t bpp = bytes_per_pixel(d);
  // Sampling is measured from the unclipped target corner, so a partly hidden stretch shows the
  // same pixels as a fully visible one.
  const int64_t tx = int64_t(to->x) + d->origin_x, ty = int64_t(to->y) + d->origin_y;
  const int64_t fx = int64_t(from->x) + s->origin_x, fy = int64_t(from->y) + s->origin_y;
  for (int64_t r = clipped.y; r < clipped.y + clipped.height; r++) {
    // The source pixel whose span holds the centre of this destination pixel.
    const int64_t sr = fy + ((2 * (r - ty) + 1) * from->height) / (2 * int64_t(to->height));
    // Source positions outside the source area leave the target pixel as it was.
    if (sr < 0 || sr >= s->height) continue;
    for (int64_t c = clipped.x; c < clipped.x + clipped.width; c++) {
      const int64_t sc = fx + ((2 * (c - tx) + 1) * from->width) / (2 * int64_t(to->width));
      if (sc < 0 || sc >= s->width) continue;
      std::memmove(address(d, c, r), address(s, sc, sr), bpp);
    }
  }
  return R3D_OK;
}

// ---- allocation ----

PixelBuffer* r3d_pix_allocate_impl(uint32_t type, uint32_t width, uint32_t height, void* pixels, uint32_t flags) {
  // Both sizes are stored in 16 bits, so larger ones are refused rather than cut short.
  if (!g_pix_anchor || width > UINT16_MAX || height > UINT16_MAX) return nullptr;
  const int32_t row_bytes = row_bytes_for(type, width);
  if (row_bytes == 0 && width > 0) return nullptr;
  auto* b = static_cast<PixelBuffer*>(r3d_res_allocate(g_pix_anchor, sizeof(PixelBuffer), R3D_CLASS_PIXBUF));
  if (!b) return nullptr;
  b->ops = &g_mempix_ops;
  b->type = uint8_t(type);
  b->width = uint16_t(width);
  b->height = uint16_t(height);
  b->row_bytes = int16_t(row_bytes);
  b->flags = layout_flags(type, width, row_bytes);
  // R3D_PIX_ALLOC_NO_PIXELS wins over a given pixels pointer. A caller's block must hold height
  // rows at the stride computed above, lowest address first, even for a bottom-up buffer.
  if (!(flags & R3D_PIX_ALLOC_NO_PIXELS)) {
    if (pixels) {
      b->pixels = static_cast<uint8_t*>(pixels);
    } else {
      // The block is a child of the buffer, which is how free_own_block recognises it later. Its
      // size is at most 65535 * 32767 = 2147385345 bytes.
      b->pixels = static_cast<uint8_t*>(r3d_res_allocate(b, size_t(height) * size_t(row_bytes), R3D_CLASS_PIXELS));
      if (!b->pixels) {
        r3d_res_free(b);
        return nullptr;
      }
      // Set for a block made here and not for a caller's; trackable() relies on this.
      b->own_block = b->pixels;
    }
  }
  b->qualifier = r3d_mempix_qualifier();
  // Comes after own_block is set, because it moves pixels away from the start of the block.
  if (flags & R3D_PIX_ALLOC_BOTTOM_UP) make_bottom_up(b);
  // The caller's block, or freed memory that the new one took, may lie under a tracking.
  forget_over(b, nullptr);
  return b;
}

// ---- the methods ----

void r3d_mempix_free(DriverObject* self) {
  // Has to come before the release, since it reads the buffer's layout and the table must not keep
  // a pointer to freed memory.
  forget_over(r3d_pix_of(self), nullptr);
  r3d_res_free(self);
}
const char* r3d_mempix_identifier(DriverObject* self) { return r3d_pix_of(self)->identifier; }
uint32_t r3d_mempix_class_tag(DriverObject*) { return R3D_TAG_CLASS_MEMORY_PIXEL_BUFFER; }
int32_t r3d_mempix_is_class(DriverObject*, uint32_t tag) {
  return tag == R3D_TAG_CLASS_MEMORY_PIXEL_BUFFER || tag == R3D_TAG_CLASS_PIXEL_BUFFER ? 1 : 0;
}
DriverObject* r3d_mempix_device(DriverObject*) { return nullptr; }
size_t r3d_mempix_memory_used(DriverObject* self) { return r3d_res_size_total(self); }

TagTemplate* r3d_mempix_tag_template(DriverObject*) {
  // Built at the first request and then kept. While there is no anchor the result is null, and a
  // later call tries again.
  if (!g_mempix_tmpl && g_pix_anchor)
    g_mempix_tmpl = r3d_tmpl_allocate(g_pix_anchor, s_mempix_entries,
                                      int32_t(sizeof s_mempix_entries / sizeof s_mempix_entries[0]));
  return g_mempix_tmpl;
}

int32_t r3d_mempix_op17(PixelBuffer*) { return R3D_OK; }

int32_t r3d_mempix_resize(PixelBuffer* self, uint32_t width, uint32_t height) {
  // These checks come before anything is changed, so a refused size leaves the buffer and its
  // pixels intact.
  if (width > UINT16_MAX || height > UINT16_MAX) return R3D_ERR_NOT_FOUND;
  const int32_t row_bytes = row_bytes_for(self->type, width);
  if (row_bytes == 0 && width > 0) return R3D_ERR_NOT_FOUND;
  // Read before row_bytes is overwritten below with a positive stride; the direction is put back
  // at the end.
  const bool bottom_up = self->row_bytes < 0;
  forget_over(self, nullptr);
  // Needs the old pixels, height and row_bytes to find the start of the block, so it runs before
  // they change. The old contents are not carried over, and a block that is not the buffer's own
  // is merely let go.
  free_own_block(self);
  self->pixels = nullptr;
  // The new block is the buffer's own: a sub-buffer's offsets into its parent's block
  // no longer apply.
  self->base_x = self->base_y = 0;
  self->width = uint16_t(width);
  self->height = uint16_t(height);
  self->row_bytes = int16_t(row_bytes);
  self->flags = uint8_t((self->flags & R3D_PIX_DEVICE_OWNED) | layout_flags(self->type, width, row_bytes));
  self->pixels = static_cast<uint8_t*>(r3d_res_allocate(self, size_t(height) * size_t(row_bytes), R3D_CLASS_PIXELS));
  self->own_block = self->pixels;
  self->qualifier = r3d_mempix_qualifier();
  // The old block is already gone at this point: the buffer keeps its new size with null pixels,
  // and usable() turns it away from drawing.
  if (!self->pixels) return R3D_ERR_NO_MEMORY;
  if (bottom_up) make_bottom_up(self);
  forget_over(self, nullptr);  // what was tracked in freed memory that the new block took
  return R3D_OK;
}

int32_t r3d_mempix_match(PixelBuffer* self, PixelBuffer** out, const TagValue* list) {
  if (!g_mempix_match_tmpl && g_pix_anchor)
    g_mempix_match_tmpl =
        r3d_tmpl_allocate(g_pix_anchor, s_match_entries, int32_t(sizeof s_match_entries / sizeof s_match_entries[0]));
  if (!g_mempix_match_tmpl) return R3D_ERR_NOT_FOUND;
  // Type and size default to this buffer's own, and the list overrides whichever of the fields it
  // names. With no bit count given, a depth request gets the 8-bit type.
  MatchRequest req = {1, self->type, 0, self->width, self->height, 0};
  if (list) r3d_tmpl_set_list(&req, nullptr, nullptr, list, g_mempix_match_tmpl);
  // Negative values must be stopped before the casts to unsigned below. Sizes above 65535 are
  // refused by the allocation.
  if (req.width < 0 || req.height < 0 || req.type < 0 || req.type >= R3D_PIXEL_TYPE_COUNT) return R3D_ERR_NOT_FOUND;
  const bool bottom_up = self->row_bytes < 0;
  PixelBuffer* made = nullptr;
  switch (req.purpose) {
    case R3D_TAG_PURPOSE_AUX_A:
    case R3D_TAG_PURPOSE_COLOUR:
    case R3D_TAG_PURPOSE_AUX_D:
    case R3D_TAG_PURPOSE_AUX_B:
    case R3D_TAG_PURPOSE_AUX_C:
      made = r3d_pix_allocate_impl(uint32_t(req.type), uint32_t(req.width), uint32_t(req.height), nullptr,
                                   bottom_up ? uint32_t(R3D_PIX_ALLOC_BOTTOM_UP) : 0u);
      break;
    case R3D_TAG_PURPOSE_DEPTH: {
      uint32_t type;
      switch (req.depth_bits) {
        case 0:
        case 8: type = R3D_PIXEL_DEPTH8; break;
        case 16: type = R3D_PIXEL_DEPTH16; break;
        case 32: type = R3D_PIXEL_DEPTH32; break;
        default: return R3D_ERR_NOT_FOUND;
      }
      // As many pixels a row as this buffer's rows hold, so that depth rows walk in step
      // with the colour rows (and at least the width asked for).
      const uint32_t bpp = bytes_per_pixel(self);
      const int64_t rb = self->row_bytes < 0 ? -int64_t(self->row_bytes) : self->row_bytes;
      // Turns the stride into pixels, rounding up: 1288 bytes at 2 bytes a pixel make 644 a row,
      // even if only 641 were asked for. A 16-bit depth row then also takes 1288 bytes.
      int64_t per_row = bpp ? (rb + bpp - 1) / bpp : 0;
      if (per_row < req.width) per_row = req.width;
      const int64_t row_bytes = per_row * (g_pix_types[type].bits / 8);
      if (row_bytes > INT16_MAX) return R3D_ERR_NOT_FOUND;
      // Made without pixels at first, because the block has to be sized with the stride worked out
      // here rather than the one the allocation derives from the width.
      made = r3d_pix_allocate_impl(type, uint32_t(req.width), uint32_t(req.height), nullptr, R3D_PIX_ALLOC_NO_PIXELS);
      if (!made) return R3D_ERR_NOT_FOUND;
      made->row_bytes = int16_t(row_bytes);
      // The flags set by the allocation belong to its own stride and have to be worked out again
      // for this one.
      made->flags = layout_flags(type, made->width, int32_t(row_bytes));
      made->pixels = static_cast<uint8_t*>(r3d_res_allocate(made, size_t(row_bytes) * made->height, R3D_CLASS_PIXELS));
      if (!made->pixels) {
        r3d_res_free(made);
        return R3D_ERR_NOT_FOUND;
      }
      made->own_block = made->pixels;
      if (bottom_up) make_bottom_up(made);
      forget_over(made, nullptr);
      break;
    }
    default: return R3D_ERR_NOT_FOUND;
  }
  if (!made) return R3D_ERR_NOT_FOUND;
  // The new buffer takes over the origin, so the same coordinates reach the same place in both.
  // out is written only on success.
  made->origin_x = self->origin_x;
  made->origin_y = self->origin_y;
  *out = made;
  return R3D_OK;
}

// Makes a view of part of the buffer that shares its pixels, so the parent's block must outlive
// it. The rectangle is in the parent's origin coordinates and is clipped; one with no visible part
// is an error.
int32_t r3d_pix_allocate_from(PixelBuffer* self, PixelBuffer** out, const PixRect* rect) {
  PixRect c;
  if (!g_pix_anchor || !r3d_mempix_clip_rect(&c, rect, self)) return R3D_ERR_NOT_FOUND;
  auto* b = static_cast<PixelBuffer*>(r3d_res_allocate(g_pix_anchor, sizeof(PixelBuffer), R3D_CLASS_PIXBUF));
  if (!b) return R3D_ERR_NOT_FOUND;
  *b = *self;
  // Offsets add up over nested views: with origins at 0, a view at (10, 20) and a view of it at
  // (5, 5) end with base (15, 25). pixels itself stays that of the parent.
  b->base_x = uint16_t(b->base_x + c.x);
  b->base_y = uint16_t(b->base_y + c.y);
  b->width = uint16_t(c.width);
  b->height = uint16_t(c.height);
  // Coordinates in the view count from its own top left corner.
  b->origin_x = b->origin_y = 0;
  b->stored_buffer = nullptr;
  b->own_block = nullptr;  // the parent's block
  // The mark was copied from the parent and is cleared, so the view matches no entry of the table.
  b->clear_mark = 0;
  b->ops = &g_mempix_ops;
  // A narrower view has other pixels between its rows, so it must not be filled or copied as a
  // single run.
  if (b->width != self->width) b->flags &= uint8_t(~R3D_PIX_CONTIGUOUS);
  *out = b;
  return R3D_OK;
}

// self is the destination here; in r3d_mempix_copy_from it is the source.
int32_t r3d_mempix_copy_to(PixelBuffer* self, PixelBuffer* source) { return r3d_mempix_copy_area(self, source); }
int32_t r3d_mempix_copy_from(PixelBuffer* self, PixelBuffer* dest) { return r3d_mempix_copy_area(dest, self); }

int32_t r3d_mempix_fill(PixelBuffer* self, uint32_t value) {
  if (!usable(self)) return R3D_ERR_NOT_FOUND;
  if (!self->width || !self->height) return R3D_OK;
  // Filled with this value before and written since only inside the rectangle: the rest
  // holds the value still.
  Cleared* e = cleared_of(self);
  if (e && e->value == value) {
    // After a tracked fill of a 640 x 480 buffer and drawing in columns 10 to 19 and rows 5 to 9,
    // only these 10 x 5 pixels are written again. The bounds are inclusive, hence the + 1.
    if (e->x0 <= e->x1 && e->y0 <= e->y1) fill_region(self, e->x0, e->y0, e->x1 - e->x0 + 1, e->y1 - e->y0 + 1, value);
    e->x0 = 1, e->x1 = 0, e->y0 = 0, e->y1 = -1;
    return R3D_OK;
  }
  // Ends an entry with another value as well, which leaves room for cleared_add to make a new one.
  forget_over(self, nullptr);
  fill_region(self, 0, 0, self->width, self->height, value);
  if (trackable(self)) cleared_add(self, value);
  return R3D_OK;
}

// Reports pixels that were drawn directly into the buffer. The bounds are inclusive area
// coordinates, without the origin added; an empty rectangle changes nothing.
void r3d_mempix_drawn(PixelBuffer* b, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  if (!s_cleared_used || !b || x0 > x1 || y0 > y1) return;
  Cleared* e = cleared_of(b);
  if (e) {
    // Widened by the part inside the area.
    if (x0 < 0) x0 = 0;
    if (y0 < 0) y0 = 0;
    if (x1 >= b->width) x1 = b->width - 1;
    if (y1 >= b->height) y1 = b->height - 1;
    if (x0 <= x1 && y0 <= y1) {
      // The first drawing since the fill replaces the empty rectangle; widening it instead would
      // pull in its placeholder bounds.
      if (e->x0 > e->x1 || e->y0 > e->y1) {
        e->x0 = x0, e->y0 = y0, e->x1 = x1, e->y1 = y1;
      } else {
        if (x0 < e->x0) e->x0 = x0;
        if (y0 < e->y0) e->y0 = y0;
        if (x1 > e->x1) e->x1 = x1;
        if (y1 > e->y1) e->y1 = y1;
      }
    }
  }
  // The buffer's own entry survives with its wider rectangle, while others over the same memory
  // are dropped. If e is null, a stale entry of this buffer goes too.
  forget_over(b, e);
}

// For writes whose extent is not known: it gives up the tracking, so the next whole fill covers
// every pixel.
void r3d_mempix_touched(const PixelBuffer* b) { forget_over(b, nullptr); }

void r3d_mempix_tracking_end() {
  // Clears the entries without reading the buffers they point to. s_clear_mark keeps its value, so
  // marks still held by buffers do not match entries made later.
  for (Cleared& e : s_cleared) e.buffer = nullptr;
  s_cleared_used = 0;
  s_cleared_next = 0;
}

int32_t r3d_mempix_rects_copy_to(PixelBuffer* self, PixelBuffer* source, const PixRect* rects, int32_t n) {
  for (int32_t i = 0; i < n; i++) {
    // Each rectangle is used at the same coordinates in both buffers, and each buffer adds its own
    // origin. The first error ends the loop.
    const PixPoint to = {rects[i].x, rects[i].y};
    if (int32_t r = r3d_mempix_copy_rect(self, &to, source, &rects[i])) return r;
  }
  return R3D_OK;
}

int32_t r3d_mempix_rects_copy_from(PixelBuffer* self, PixelBuffer* dest, const PixRect* rects, int32_t n) {
  return r3d_mempix_rects_copy_to(dest, self, rects, n);
}

int32_t r3d_mempix_rects_fill(PixelBuffer* self, uint32_t value, const PixRect* rects, int32_t n) {
  for (int32_t i = 0; i < n; i++)
    if (int32_t r = r3d_mempix_rect_fill(self, &rects[i], value)) return r;
  return R3D_OK;
}

int32_t r3d_mempix_rect_copy_to(PixelBuffer* self, const PixPoint* to, PixelBuffer* source, const PixRect* from) {
  return r3d_mempix_copy_rect(self, to, source, from);
}

int32_t r3d_mempix_rect_copy_from(PixelBuffer* self, const PixPoint* to, PixelBuffer* dest, const PixRect* from) {
  return r3d_mempix_copy_rect(dest, to, self, from);
}

int32_t r3d_mempix_stretch_to(PixelBuffer* self, const PixRect* to, PixelBuffer* source, const PixRect* from) {
  return r3d_mempix_stretch_rect(self, to, source, from);
}

int32_t r3d_mempix_stretch_from(PixelBuffer* self, const PixRect* to, PixelBuffer* dest, const PixRect* from) {
  return r3d_mempix_stretch_rect(dest, to, self, from);
}

int32_t r3d_mempix_rect_fill(PixelBuffer* self, const PixRect* rect, uint32_t value) {
  if (!usable(self)) return R3D_ERR_NOT_FOUND;
  PixRect c;
  if (!r3d_mempix_clip_rect(&c, rect, self)) return R3D_OK;
  // A partial fill ends the tracking instead of widening its rectangle, so the next whole fill
  // writes the full area.
  forget_over(self, nullptr);
  fill_region(self, c.x, c.y, c.width, c.height, value);
  return R3D_OK;
}

int32_t r3d_mempix_pixel_set(PixelBuffer* self, const PixPoint* at, uint32_t value) {
  if (!usable(self)) return R3D_ERR_NOT_FOUND;
  PixPoint p;
  if (!r3d_mempix_clip_point(&p, at, self)) return R3D_OK;
  forget_over(self, nullptr);
  r3d_mempix_pixel_store(address(self, p.x, p.y), self->qualifier, bytes_per_pixel(self), value);
  return R3D_OK;
}

int32_t r3d_mempix_line(PixelBuffer* self, const PixPoint* from, const PixPoint* to, uint32_t value) {
  if (!usable(self)) return R3D_ERR_NOT_FOUND;
  // Area coordinates of the two end points.
  const int64_t x0 = int64_t(from->x) + self->origin_x, y0 = int64_t(from->y) + self->origin_y;
  const int64_t x1 = int64_t(to->x) + self->origin_x, y1 = int64_t(to->y) + self->origin_y;
  const int64_t dx = x1 > x0 ? x1 - x0 : x0 - x1, dy = y1 > y0 ? y1 - y0 : y0 - y1;
  const int64_t sx = x1 >= x0 ? 1 : -1, sy = y1 >= y0 ? 1 : -1;
  // The longer direction advances one pixel a step, so the line has no gaps; both end points are
  // drawn.
  const bool x_major = dx >= dy;
  const int64_t major = x_major ? dx : dy, minor = x_major ? dy : dx;
  // Step i of the major axis sits at minor offset floor((2 i minor + major) / (2 major)),
  // the rounded path. Only the steps whose major coordinate lies inside the area are
  // visited: at most width (or height) of them however long the line.
  const int64_t m0 = x_major ? x0 : y0, ms = x_major ? sx : sy;
  const int64_t extent = x_major ? self->width : self->height;
  int64_t first = 0, last = major;
  // With an area 100 wide, a line from x = -50 to x = 950 runs from step 50 to step 149. If the
  // line misses the area in this direction, first ends above last and nothing is drawn.
  if (ms > 0) {
    if (m0 < 0) first = -m0;
    if (m0 + last >= extent) last = extent - 1 - m0;
  } else {
    // Going down from x = 120 in an area 100 wide, the first step is 21, at x = 99, and the last
    // is at most 120, at x = 0.
    if (m0 >= extent) first = m0 - (extent - 1);
    if (m0 - last < 0) last = m0;
  }
  const uint32_t bpp = bytes_per_pixel(self);
  forget_over(self, nullptr);
  for (int64_t i = first; i <= last; i++) {
    // From (0, 0) to (4, 2) the offsets are 0, 1, 1, 2, 2. The product can exceed 64 bits, as both
    // lengths may come close to 2^32. A line of one point has major 0 and must not divide.
    const int64_t offset = major ? int64_t((__int128(2) * i * minor + major) / (__int128(2) * major)) : 0;
    const int64_t c = x_major ? x0 + sx * i : x0 + sx * offset;
    const int64_t r = x_major ? y0 + sy * offset : y0 + sy * i;
    // The step range bounds only the major direction; the other coordinate can still leave the
    // area.
    if (c < 0 || r < 0 || c >= self->width || r >= self->height) continue;
    r3d_mempix_pixel_store(address(self, c, r), self->qualifier, bpp, value);
  }
  return R3D_OK;
}

// Draws the set bits of a one-bit image in value and leaves the target alone where a bit is clear.
// from selects the part of the image, which must lie within the caller's bits, as its far edges
// cannot be checked here.
int32_t r3d_mempix_copy_bits(PixelBuffer* self, const PixPoint* at, const uint8_t* bits, int32_t bits_row_bytes,
                             const PixRect* from, uint32_t value) {
  if (!usable(self) || !bits || from->x < 0 || from->y < 0 || bits_row_bytes < 0) return R3D_ERR_NOT_FOUND;
  const int64_t c0 = int64_t(at->x) + self->origin_x, r0 = int64_t(at->y) + self->origin_y;
  // Skips what falls before the area: with c0 = -3 the loop starts at image column 3 of the part.
  int64_t i0 = c0 < 0 ? -c0 : 0, i1 = from->width;
  int64_t j0 = r0 < 0 ? -r0 : 0, j1 = from->height;
  if (c0 + i1 > self->width) i1 = self->width - c0;
  if (r0 + j1 > self->height) j1 = self->height - r0;
  forget_over(self, nullptr);
  const uint32_t bpp = bytes_per_pixel(self);
  for (int64_t j = j0; j < j1; j++) {
    const uint8_t* row = bits + (from->y + j) * int64_t(bits_row_bytes);
    for (int64_t i = i0; i < i1; i++) {
      const int64_t bit = from->x + i;
      // The highest bit of a byte is the leftmost pixel: bit 10 is tested in byte 1 with mask
      // 0x20.
      if (row[bit >> 3] & (0x80 >> (bit & 7)))
        r3d_mempix_pixel_store(address(self, c0 + i, r0 + j), self->qualifier, bpp, value);
    }
  }
  return R3D_OK;
}

int32_t r3d_mempix_text(PixelBuffer* self, const PixPoint* at, const PixFont* font, const char* text, uint32_t value) {
  if (!font) font = &g_r3d_default_font;
  if (!usable(self)) return R3D_ERR_NOT_FOUND;
  if (!text) return R3D_OK;
  const bool proportional = (font->flags & R3D_FONT_PROPORTIONAL) && font->widths;
  int64_t x = at->x;
  for (const char* p = text; *p; p++) {
    // Cast to unsigned so that characters above 127 do not become negative indices where char is
    // signed.
    const unsigned code = static_cast<unsigned char>(*p);
    int32_t width = font->cell_width;
    // The width table is read only for codes below 128, and a negative width counts as 0. Other
    // codes advance by the cell width.
    if (proportional && code < 128) width = font->widths[code] < 0 ? 0 : font->widths[code];
    // Glyph rows hold 8 pixels a byte, so a width beyond that would read into the next row.
    const int32_t drawn = width < font->glyph_row_bytes * 8 ? width : font->glyph_row_bytes * 8;
    if (font->glyphs && code >= font->first_code && code < uint32_t(font->first_code) + font->code_count) {
      // Glyphs lie one after another from first_code on: with first code 32, height 8 and 1 byte a
      // row, code 65 starts at byte 33 * 8 = 264.
      const uint8_t* glyph = font->glyphs + size_t(code - font->first_code) * font->height * font->glyph_row_bytes;
      const PixPoint point = {int32_t(x), at->y};
      const PixRect from = {0, 0, drawn, font->height};
      if (x >= INT32_MIN && x <= INT32_MAX)
        r3d_mempix_copy_bits(self, &point, glyph, font->glyph_row_bytes, &from, value);
    }
    // One blank column follows each character: a cell width of 5 puts glyphs at x = 10, 16 and 22.
    // Codes without a glyph, line breaks included, just advance. x is 64-bit, so long text cannot
    // wrap round to the left edge.
    x += width + 1;
  }
  return R3D_OK;
}

int32_t r3d_mempix_pixel_query(PixelBuffer* self, uint32_t* value, const PixPoint* at) {
  if (!usable(self)) return R3D_ERR_NOT_FOUND;
  PixPoint p;
  // A point outside the area is an error here, unlike in r3d_mempix_pixel_set, because there is no
  // value to return; *value is left unwritten.
  if (!r3d_mempix_clip_point(&p, at, self)) return R3D_ERR_NOT_FOUND;
  *value = pixel_load(address(self, p.x, p.y), bytes_per_pixel(self));
  return R3D_OK;
}

int32_t r3d_mempix_lock(PixelBuffer* self, int32_t) {
  forget_over(self, nullptr);  // the holder of a lock may write through the pointer
  return R3D_OK;
}
// Nothing to do: the tracking was already ended when the lock was taken.
int32_t r3d_mempix_unlock(PixelBuffer*) { return R3D_OK; }
int32_t r3d_mempix_unsupported_a(PixelBuffer*) { return R3D_ERR_NOT_PROVIDED; }
int32_t r3d_mempix_unsupported_b(PixelBuffer*) { return R3D_ERR_NOT_FOUND; }

// The entries are matched by position, so their order must follow PixelBufferOps. Several
// operations sit in more than one slot, and slots without an implementation hold a function that
// returns an error, so callers need not test them for null.
const PixelBufferOps g_mempix_ops = {
    {{nullptr, nullptr, nullptr, nullptr},
     r3d_mempix_free,
     r3d_mempix_identifier,
     r3d_mempix_class_tag,
     r3d_mempix_is_class,
     r3d_mempix_device,
     r3d_mempix_memory_used,
     r3d_mempix_tag_template,
     r3d_obj_query,
     r3d_obj_query_buffer,
     r3d_obj_query_many,
     r3d_obj_query_many_size,
     r3d_obj_query_all,
     r3d_obj_query_all_size},
    r3d_mempix_op17,
    r3d_mempix_resize,
    r3d_mempix_match,
    r3d_pix_allocate_from,
    r3d_mempix_copy_to,
    r3d_mempix_copy_to,
    r3d_mempix_copy_from,
    r3d_mempix_fill,
    no_two,
    r3d_mempix_rects_copy_to,
    r3d_mempix_rects_copy_to,
    r3d_mempix_rects_copy_from,
    r3d_mempix_rects_fill,
    no_rects_value,
    no_rect_value,
    no_rect_values,
    r3d_mempix_rect_copy_to,
    r3d_mempix_rect_copy_to,
    r3d_mempix_rect_copy_from,
    r3d_mempix_stretch_to,
    r3d_mempix_stretch_to,
    r3d_mempix_stretch_from,
    r3d_mempix_rect_fill,
    r3d_mempix_pixel_set,
    r3d_mempix_line,
    r3d_mempix_copy_bits,
    r3d_mempix_text,
    r3d_mempix_unsupported_a,
    r3d_mempix_unsupported_a,
    r3d_mempix_unsupported_b,
    r3d_mempix_unsupported_b,
    r3d_mempix_pixel_query,
    r3d_mempix_unsupported_a,
    r3d_mempix_unsupported_a,
    r3d_mempix_unsupported_a,
    r3d_mempix_unsupported_a,
    r3d_mempix_op17,
    r3d_mempix_lock,
    r3d_mempix_unlock,
};
