// The pixel buffer interface: the type table, the default font and the wrappers that
// dispatch to the owning device's method slots.
#include "r3d/core/r3d_pixbuf.h"

#include <array>
#include <cstdarg>
#include <cstring>

#include "r3d/core/r3d_core.h"
#include "r3d/core/r3d_error.h"
#include "r3d/core/r3d_memdev.h"
#include "r3d/core/r3d_tags.h"

// Turns calls on a pixel buffer into calls of its device's method slots. A wrapper checks its
// pointers, gives a record without a table the memory device's one, packs loose coordinates into
// points and rectangles and calls the slot; a slot missing from the table gives
// R3D_ERR_NOT_PROVIDED. Copies first pick a route from the two buffers' devices and flags: one
// device's own slot, or a lock of both buffers around a memory copy. Match requests become tag
// lists, and palette calls go through an object queried from the buffer. The default font and the
// pixel type table serve these paths.
#define R3D_SOURCE "r3d_pixbuf"

// The pixel type is the index, so rows must keep their places; an unused type is a row of zeros
// and reports 0 bits. In the used rows the third figure times the bytes per pixel is a multiple of
// four: 1x4, 2x2, 3x4 and 4x1.
const PixelTypeInfo g_pix_types[R3D_PIXEL_TYPE_COUNT] = {
    {0, 0, 0, 0},
    {0, 0, 0, 0},
    {0, 0, 0, 0},
    {8, 1, 4, R3D_PIX_KIND_INDEXED},  // 3: 8-bit index
    {16, 2, 2, R3D_PIX_KIND_DIRECT},  // 4: 15-bit colour
    {16, 2, 2, R3D_PIX_KIND_DIRECT},  // 5: 16-bit colour
    {24, 1, 4, R3D_PIX_KIND_DIRECT},  // 6: 24-bit colour
    {32, 4, 1, R3D_PIX_KIND_DIRECT},  // 7: 32-bit colour 0x00RRGGBB
    {0, 0, 0, 0},
    {0, 0, 0, 0},
    {0, 0, 0, 0},
    {16, 2, 2, R3D_PIX_KIND_DEPTH},  // 11: 16-bit depth
    {32, 4, 1, R3D_PIX_KIND_DEPTH},  // 12: 32-bit depth
    {0, 0, 0, 0},
    {0, 0, 0, 0},
    {0, 0, 0, 0},
    {0, 0, 0, 0},
    {0, 0, 0, 0},
    {0, 0, 0, 0},
    {0, 0, 0, 0},
    {0, 0, 0, 0},
    {0, 0, 0, 0},
    {8, 1, 4, R3D_PIX_KIND_DEPTH},  // 22: 8-bit depth
    {0, 0, 0, 0},
};

namespace {

// The default font's glyphs, codes 32 to 126: five rows of three pixels each, a row an
// octal digit (4 the left pixel, 1 the right one). Letters have one form for both cases.
constexpr const char* s_glyph_rows[95] = {
    "00000", "22202", "55000", "57575", "36236", "51245", "25253", "22000", "12221", "42224",  // space to )
    "05250", "02720", "00024", "00700", "00002", "11244", "75557", "26227", "71747", "71717",  // * to 3
    "55711", "74717", "74757", "71111", "75757", "75717", "02020", "02024", "12421", "07070",  // 4 to =
    "42124", "71202", "25543", "25755", "65656", "34443", "65556", "74647", "74644", "34553",  // > to G
    "55755", "72227", "11153", "55655", "44447", "57755", "65555", "25552", "65644", "25573",  // H to Q
    "65655", "34216", "72222", "55557", "55552", "55775", "55255", "55222", "71247", "64446",  // R to [
    "44211", "62226", "25000", "00007", "42000", "25755", "65656", "34443", "65556", "74647",  // \ to e
    "74644", "34553", "55755", "72227", "11153", "55655", "44447", "57755", "65555", "25552",  // f to o
    "65644", "25573", "65655", "34216", "72222", "55557", "55552", "55775", "55255", "55222",  // p to y
    "71247", "32623", "22222", "62326", "03600",                                               // z to ~
};
// Moves each octal digit into the top three bits of a byte, so that the left pixel is bit 7. Code
// 65 is glyph 33, rows "25755", and fills bytes 165 to 169 with 0x40, 0xA0, 0xE0, 0xA0, 0xA0.
constexpr std::array<uint8_t, 95 * 5> make_glyphs() {
  std::array<uint8_t, 95 * 5> bytes{};
  for (size_t g = 0; g < 95; g++)
    for (size_t r = 0; r < 5; r++) bytes[g * 5 + r] = uint8_t((s_glyph_rows[g][r] - '0') << 5);
  return bytes;
}
// Built at compile time with static storage, so the pointer held by the default font is valid for
// the whole run.
constexpr std::array<uint8_t, 95 * 5> s_glyphs = make_glyphs();

// Reads ops without a test, so r3d_pix_ops_default must have run on the buffer first.
const ObjMethods& common(const PixelBuffer* b) { return b->ops->common; }

// A table without a device slot gives null, and two such buffers then compare as belonging to the
// same device.
DriverObject* device_of(PixelBuffer* b) { return common(b).device ? common(b).device(r3d_pix_object(b)) : nullptr; }

// Which slot an operation between two buffers takes.
enum Route { SAME_DEVICE, FROM_ADDRESSABLE, TO_ADDRESSABLE, THROUGH_LOCKS };
// The order of the tests decides who does the work. When the devices differ and neither buffer is
// device-owned, the source test wins and the destination's device copies; the source's device is
// asked only when the source is device-owned and the destination is not.
Route route(PixelBuffer* d, PixelBuffer* s) {
  if (device_of(d) == device_of(s)) return SAME_DEVICE;
  if (!(s->flags & R3D_PIX_DEVICE_OWNED)) return FROM_ADDRESSABLE;
  if (!(d->flags & R3D_PIX_DEVICE_OWNED)) return TO_ADDRESSABLE;
  return THROUGH_LOCKS;
}

// The generic copies for two buffers whose pixels belong to other devices: both are
// locked, the pixels moved, both unlocked.
template <typename Fn>
int32_t through_locks(PixelBuffer* d, PixelBuffer* s, Fn move) {
  // Both locks must hold before any pixel moves. If the second fails, the first is undone, so a
  // failed copy leaves neither buffer locked by this call.
  if (!r3d_pix_direct_lock(d, 1)) return R3D_ERR_NOT_FOUND;
  if (!r3d_pix_direct_lock(s, 1)) {
    r3d_pix_direct_unlock(d);
    return R3D_ERR_NOT_FOUND;
  }
  // The result of the move is kept across the unlocks, whose own results are not reported.
  const int32_t result = move();
  r3d_pix_direct_unlock(s);
  r3d_pix_direct_unlock(d);
  return result;
}

// A slot that may be missing from a device's table.
#define R3D_PIX_SLOT(buffer, slot, ...) ((buffer)->ops->slot ? (buffer)->ops->slot(__VA_ARGS__) : R3D_ERR_NOT_PROVIDED)

// The purpose of a match kind.
uint32_t purpose_of(uint32_t kind) {
  // Only the low byte counts. Kinds 1 and 2 share the depth purpose; the callers tell them apart
  // by adding a 16-bit request for kind 1. Kinds from 6 up give 0 here, although r3d_pix_match
  // knows 6 to 11.
  switch (kind & 0xFF) {
    case 0: return R3D_TAG_PURPOSE_COLOUR;
    case 1:
    case 2: return R3D_TAG_PURPOSE_DEPTH;
    case 3: return R3D_TAG_PURPOSE_AUX_A;
    case 4: return R3D_TAG_PURPOSE_AUX_B;
    case 5: return R3D_TAG_PURPOSE_AUX_C;
    default: return 0;
  }
}

// Null covers a null buffer, a missing slot and a device that finds no match; the error code
// itself is dropped.
PixelBuffer* match_with(PixelBuffer* b, const TagValue* list) {
  if (!b) return nullptr;
  r3d_pix_ops_default(b);
  PixelBuffer* out = nullptr;
  if (R3D_PIX_SLOT(b, match, b, &out, list) != R3D_OK) return nullptr;
  return out;
}

// Frees a matched buffer that differs from the request.
PixelBuffer* refuse(PixelBuffer* made) {
  // Gives back null in every case, so that a match function can return the call directly.
  if (made) r3d_pix_free(made);
  return nullptr;
}

// A null object comes with either an error or R3D_OK. The second case, a null buffer, no query
// slot or a null palette value, means that there is no palette to change.
DriverObject* palette_object(PixelBuffer* b, int32_t* result) {
  *result = R3D_OK;
  if (!b) return nullptr;
  r3d_pix_ops_default(b);
  intptr_t value = 0;
  if (!common(b).query) return nullptr;
  *result = common(b).query(r3d_pix_object(b), &value, R3D_TAG_PALETTE);
  return *result == R3D_OK ? r3d_tv_ptr<DriverObject>(value) : nullptr;
}

// The object's table must be laid out as PaletteMethods; nothing here checks it.
const PaletteMethods* palette_methods(DriverObject* object) {
  return reinterpret_cast<const PaletteMethods*>(object->methods);
}

}  // namespace

// The figures have to agree with the glyph table: cells of 3 by 5 pixels, 95 codes from 32 on and
// one byte a row. With no flags and no width table, text in it is measured by the cell width.
const PixFont g_r3d_default_font = {0, 3, 5, nullptr, 32, 95, 1, s_glyphs.data()};

// Lets a record filled in by hand be used like an allocated one. The table is stored in the record
// itself, a table already there is kept, and null passes through, so wrappers can call this on
// each entry.
PixelBuffer* r3d_pix_ops_default(PixelBuffer* buffer) {
  if (buffer && !buffer->ops) buffer->ops = &g_mempix_ops;
  return buffer;
}

// ---- creation, size and release ----

PixelBuffer* r3d_pix_allocate(uint32_t type, uint32_t width, uint32_t height, void* pixels, uint32_t flags) {
  return r3d_pix_allocate_impl(type, width, height, pixels, flags);
}

PixelBuffer* r3d_pix_allocate_sub(PixelBuffer* buffer, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (!buffer) return nullptr;
  r3d_pix_ops_default(buffer);
  // The rectangle lives on the stack, so it is good only for the length of the slot call.
  const PixRect rect = {x, y, width, height};
  PixelBuffer* out = nullptr;
  if (R3D_PIX_SLOT(buffer, sub_buffer, buffer, &out, &rect) != R3D_OK) return nullptr;
  return out;
}

int32_t r3d_pix_free(PixelBuffer* buffer) {
  if (!buffer) return R3D_ERR_NOT_FOUND;
  r3d_pix_ops_default(buffer);
  // The current screen is cleared before the buffer goes, otherwise the library would keep a
  // pointer to a freed buffer.
  if (buffer == r3d_screen_current()) r3d_screen_current_set(nullptr);
  if (common(buffer).free) common(buffer).free(r3d_pix_object(buffer));
  return R3D_OK;
}

// Success returns the same record, so pointers to it stay good. Failure returns null, and a caller
// that stores the result over its only pointer loses the buffer.
PixelBuffer* r3d_pix_resize(PixelBuffer* buffer, uint32_t width, uint32_t height) {
  if (!buffer) return nullptr;
  r3d_pix_ops_default(buffer);
  return R3D_PIX_SLOT(buffer, resize, buffer, width, height) == R3D_OK ? buffer : nullptr;
}

PixelBuffer* r3d_pix_match(PixelBuffer* buffer, uint32_t kind) {
  // A tag of 0 ends the list. The second pair stays zero unless the kind asks for a depth size, so
  // a plain request ends right after the purpose.
  TagValue list[3] = {{R3D_TAG_PURPOSE, 0}, {0, 0}, {0, 0}};
  // Depth kinds differ in the bits they ask for: 1, 8, 10 and 11 want 16, kind 6 wants 8, kinds 7
  // and 9 want 32, and kind 2 leaves the size to the device. Kind 0x107 is treated as 7 and so
  // asks for 32-bit depth.
  switch (kind & 0xFF) {
    case 0: list[0].value = R3D_TAG_PURPOSE_COLOUR; break;
    case 1:
    case 8:
    case 10:
    case 11: list[0].value = R3D_TAG_PURPOSE_DEPTH, list[1] = {R3D_TAG_PIXEL_BITS, 16}; break;
    case 2: list[0].value = R3D_TAG_PURPOSE_DEPTH; break;
    case 3: list[0].value = R3D_TAG_PURPOSE_AUX_A; break;
    case 4: list[0].value = R3D_TAG_PURPOSE_AUX_B; break;
    case 5: list[0].value = R3D_TAG_PURPOSE_AUX_C; break;
    case 6: list[0].value = R3D_TAG_PURPOSE_DEPTH, list[1] = {R3D_TAG_PIXEL_BITS, 8}; break;
    case 7:
    case 9: list[0].value = R3D_TAG_PURPOSE_DEPTH, list[1] = {R3D_TAG_PIXEL_BITS, 32}; break;
    default: list[0].value = 0; break;
  }
  return match_with(buffer, list);
}

PixelBuffer* r3d_pix_match_size(PixelBuffer* buffer, uint32_t kind, uint32_t width, uint32_t height) {
  // The pixel bits pair must stay last before the end pair: for kinds other than 1 its tag is 0,
  // which ends the list there.
  TagValue list[5] = {{R3D_TAG_PURPOSE, intptr_t(purpose_of(kind))},
                      {R3D_TAG_WIDTH, intptr_t(width)},
                      {R3D_TAG_HEIGHT, intptr_t(height)},
                      {(kind & 0xFF) == 1 ? uint32_t(R3D_TAG_PIXEL_BITS) : 0u, 16},
                      {0, 0}};
  PixelBuffer* made = match_with(buffer, list);
  // A device may answer with a buffer of another size. It is freed here, so the caller gets the
  // exact size or null.
  if (made && (made->width != width || made->height != height)) return refuse(made);
  return made;
}

PixelBuffer* r3d_pix_match_type(PixelBuffer* buffer, uint32_t kind, uint32_t type) {
  TagValue list[4] = {{R3D_TAG_PURPOSE, intptr_t(purpose_of(kind))},
                      {R3D_TAG_PIXEL_TYPE, intptr_t(type & 0xFF)},
                      {(kind & 0xFF) == 1 ? uint32_t(R3D_TAG_PIXEL_BITS) : 0u, 16},
                      {0, 0}};
  PixelBuffer* made = match_with(buffer, list);
  // The type is checked after the match too, and a buffer of any other type is freed instead of
  // being handed out.
  if (made && made->type != type) return refuse(made);
  return made;
}

PixelBuffer* r3d_pix_match_type_size(PixelBuffer* buffer, uint32_t kind, uint32_t type, uint32_t width,
                                     uint32_t height) {
  // Width, height and type come before the optional pixel bits pair, since a tag of 0 in that
  // place would hide whatever followed it.
  TagValue list[6] = {{R3D_TAG_PURPOSE, intptr_t(purpose_of(kind))},
                      {R3D_TAG_WIDTH, intptr_t(width)},
                      {R3D_TAG_HEIGHT, intptr_t(height)},
                      {R3D_TAG_PIXEL_TYPE, intptr_t(type & 0xFF)},
                      {(kind & 0xFF) == 1 ? uint32_t(R3D_TAG_PIXEL_BITS) : 0u, 16},
                      {0, 0}};
  PixelBuffer* made = match_with(buffer, list);
  // One difference in type, width or height is enough to refuse the buffer.
  if (made && (made->type != type || made->width != width || made->height != height)) return refuse(made);
  return made;
}

PixelBuffer* r3d_pix_match_102(PixelBuffer* buffer) {
  const TagValue list[2] = {{R3D_TAG_PURPOSE, R3D_TAG_PURPOSE_AUX_D}, {0, 0}};
  return match_with(buffer, list);
}

// ---- whole-buffer and block operations ----

int32_t r3d_pix_fill(PixelBuffer* buffer, uint32_t value) {
  if (!buffer) return R3D_ERR_NOT_FOUND;
  // This has to come before the slot call, which reads ops; a record filled in by hand may still
  // have none.
  r3d_pix_ops_default(buffer);
  return R3D_PIX_SLOT(buffer, fill, buffer, value);
}

int32_t r3d_pix_copy(PixelBuffer* d, PixelBuffer* s) {
  if (!d || !s) return R3D_ERR_NOT_FOUND;
  r3d_pix_ops_default(d);
  r3d_pix_ops_default(s);
  // Whole-area copies move width x height pixels: areas of other sizes would be read or
  // written past their ends.
  if (d->width != s->width || d->height != s->height) return R3D_ERR_NOT_FOUND;
  // The buffer whose device does the work is the first argument. That is the destination for the
  // first two routes; for TO_ADDRESSABLE it is the source, so the two buffers change places in the
  // call.
  switch (route(d, s)) {
    case SAME_DEVICE: return R3D_PIX_SLOT(d, copy_same, d, s);
    case FROM_ADDRESSABLE: return R3D_PIX_SLOT(d, copy_from, d, s);
    case TO_ADDRESSABLE: return R3D_PIX_SLOT(s, copy_to, s, d);
    default: return through_locks(d, s, [&] { return r3d_mempix_copy_area(d, s); });
  }
}

int32_t r3d_pix_copy_fit(PixelBuffer* d, PixelBuffer* s) {
  if (!d || !s) return R3D_ERR_NOT_FOUND;
  // Equal sizes take the plain copy, so the stretch runs only when the areas differ.
  if (d->width == s->width && d->height == s->height) return r3d_pix_copy(d, s);
  // Coordinates count from the buffer's origin, so its area begins at minus the origin. A 320 by
  // 200 buffer with its origin at (160, 100) is covered by the rectangle at (-160, -100), 320 wide
  // and 200 high.
  const PixRect to = {-d->origin_x, -d->origin_y, d->width, d->height};
  const PixRect from = {-s->origin_x, -s->origin_y, s->width, s->height};
  return r3d_pix_rect_stretch_copy(d, &to, s, &from);
}

// Unlike r3d_pix_copy this sets no condition on the two sizes, as the rectangle and the point say
// what moves.
int32_t r3d_pix_rect_copy(PixelBuffer* d, const PixPoint* to, PixelBuffer* s, const PixRect* from) {
  if (!d || !s || !to || !from) return R3D_ERR_NOT_FOUND;
  r3d_pix_ops_default(d);
  r3d_pix_ops_default(s);
  switch (route(d, s)) {
    case SAME_DEVICE: return R3D_PIX_SLOT(d, rect_copy_same, d, to, s, from);
    case FROM_ADDRESSABLE: return R3D_PIX_SLOT(d, rect_copy_from, d, to, s, from);
    // As in r3d_pix_copy the source's device is called, so s comes first and d takes the other
    // buffer's place; to still lies in d and from in s.
    case TO_ADDRESSABLE: return R3D_PIX_SLOT(s, rect_copy_to, s, to, d, from);
    default: return through_locks(d, s, [&] { return r3d_mempix_copy_rect(d, to, s, from); });
  }
}

int32_t r3d_pix_rect_copy_xy(PixelBuffer* d, int32_t x, int32_t y, PixelBuffer* s, int32_t sx, int32_t sy,
                             int32_t width, int32_t height) {
  const PixPoint to = {x, y};
  const PixRect from = {sx, sy, width, height};
  return r3d_pix_rect_copy(d, &to, s, &from);
}

// The two rectangles carry their own sizes, and their difference gives the scaling. The routes are
// those of r3d_pix_rect_copy.
int32_t r3d_pix_rect_stretch_copy(PixelBuffer* d, const PixRect* to, PixelBuffer* s, const PixRect* from) {
  if (!d || !s || !to || !from) return R3D_ERR_NOT_FOUND;
  r3d_pix_ops_default(d);
  r3d_pix_ops_default(s);
  switch (route(d, s)) {
    case SAME_DEVICE: return R3D_PIX_SLOT(d, stretch_same, d, to, s, from);
    case FROM_ADDRESSABLE: return R3D_PIX_SLOT(d, stretch_from, d, to, s, from);
    case TO_ADDRESSABLE: return R3D_PIX_SLOT(s, stretch_to, s, to, d, from);
    default: return through_locks(d, s, [&] { return r3d_mempix_stretch_rect(d, to, s, from); });
  }
}

int32_t r3d_pix_rect_stretch_xywh(PixelBuffer* d, int32_t x, int32_t y, int32_t width, int32_t height, PixelBuffer* s,
                                  int32_t sx, int32_t sy, int32_t swidth, int32_t sheight) {
  const PixRect to = {x, y, width, height};
  const PixRect from = {sx, sy, swidth, sheight};
  return r3d_pix_rect_stretch_copy(d, &to, s, &from);
}

int32_t r3d_pix_rects_copy(PixelBuffer* d, PixelBuffer* s, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (!d || !s) return R3D_ERR_NOT_FOUND;
  r3d_pix_ops_default(d);
  r3d_pix_ops_default(s);
  // One rectangle serves both buffers, so the pixels land at the coordinates they came from. The
  // slots take an array of rectangles, here with a count of 1.
  const PixRect rect = {x, y, width, height};
  switch (route(d, s)) {
    case SAME_DEVICE: return R3D_PIX_SLOT(d, rects_copy_same, d, s, &rect, 1);
    case FROM_ADDRESSABLE: return R3D_PIX_SLOT(d, rects_copy_from, d, s, &rect, 1);
    case TO_ADDRESSABLE: return R3D_PIX_SLOT(s, rects_copy_to, s, d, &rect, 1);
    default: {
      // The locked copy wants a destination point, so the rectangle's own corner is given to keep
      // the same place.
      const PixPoint to = {x, y};
      return through_locks(d, s, [&] { return r3d_mempix_copy_rect(d, &to, s, &rect); });
    }
  }
}

int32_t r3d_pix_rects_fill(PixelBuffer* b, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t value) {
  if (!b) return R3D_ERR_NOT_FOUND;
  r3d_pix_ops_default(b);
  const PixRect rect = {x, y, width, height};
  // The slots for several rectangles take the value before the array and its count; those for one
  // rectangle, as in r3d_pix_rect_fill, take the rectangle first. Mixing up the two orders is the
  // mistake to watch for when adding a wrapper.
  return R3D_PIX_SLOT(b, rects_fill, b, value, &rect, 1);
}

int32_t r3d_pix_rects_op30(PixelBuffer* b, uint32_t value, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (!b) return R3D_ERR_NOT_FOUND;
  r3d_pix_ops_default(b);
  const PixRect rect = {x, y, width, height};
  // Takes its arguments in the order of rects_fill, again with a single rectangle.
  return R3D_PIX_SLOT(b, rects_op30, b, value, &rect, 1);
}

int32_t r3d_pix_rect_op31(PixelBuffer* b, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t value) {
  if (!b) return R3D_ERR_NOT_FOUND;
  r3d_pix_ops_default(b);
  const PixRect rect = {x, y, width, height};
  return R3D_PIX_SLOT(b, rect_op31, b, &rect, value);
}

int32_t r3d_pix_rect_op32(PixelBuffer* b, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t value,
                          uint32_t second) {
  if (!b) return R3D_ERR_NOT_FOUND;
  r3d_pix_ops_default(b);
  const PixRect rect = {x, y, width, height};
  // This slot takes a second value after the first; both are passed on unchanged.
  return R3D_PIX_SLOT(b, rect_op32, b, &rect, value, second);
}

int32_t r3d_pix_rect_fill(PixelBuffer* b, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t value) {
  if (!b) return R3D_ERR_NOT_FOUND;
  r3d_pix_ops_default(b);
  const PixRect rect = {x, y, width, height};
  return R3D_PIX_SLOT(b, rect_fill, b, &rect, value);
}

int32_t r3d_pix_double_buffer(PixelBuffer* screen, PixelBuffer* back) {
  if (!screen) return R3D_ERR_NOT_FOUND;
  r3d_pix_ops_default(screen);
  // Only screen is tested for null. A null back passes through this call and reaches the slot as
  // it is.
  r3d_pix_ops_default(back);
  return R3D_PIX_SLOT(screen, double_buffer, screen, back);
}

// ---- drawing ----

int32_t r3d_pix_pixel_set(PixelBuffer* b, int32_t x, int32_t y, uint32_t value) {
  if (!b) return R3D_ERR_NOT_FOUND;
  r3d_pix_ops_default(b);
  const PixPoint at = {x, y};
  return R3D_PIX_SLOT(b, pixel_set, b, &at, value);
}

uint32_t r3d_pix_pixel_query(PixelBuffer* b, int32_t x, int32_t y) {
  uint32_t value = 0;
  if (!b) return 0;
  r3d_pix_ops_default(b);
  const PixPoint at = {x, y};
  // The slot's result is dropped, so a point outside the area or a missing slot reads as 0 and
  // cannot be told from a pixel whose value is 0.
  R3D_PIX_SLOT(b, pixel_query, b, &value, &at);
  return value;
}

int32_t r3d_pix_line(PixelBuffer* b, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t value) {
  if (!b) return R3D_ERR_NOT_FOUND;
  r3d_pix_ops_default(b);
  // Both end points are given as coordinates, not as a start and a length.
  const PixPoint from = {x1, y1}, to = {x2, y2};
  return R3D_PIX_SLOT(b, line, b, &from, &to, value);
}

int32_t r3d_pix_copy_bits(PixelBuffer* b, int32_t x, int32_t y, const uint8_t* bits, int32_t bits_row_bytes,
                          int32_t first_column, int32_t end_column, int32_t rows, uint32_t value) {
  if (!b) return R3D_ERR_NOT_FOUND;
  r3d_pix_ops_default(b);
  const PixPoint at = {x, y};
  // end_column is the first column not drawn, so the width is the difference: columns 2 to 10 give
  // a rectangle 8 wide. Rows count from the first row of bits.
  const PixRect from = {first_column, 0, end_column - first_column, rows};
  return R3D_PIX_SLOT(b, copy_bits, b, &at, bits, bits_row_bytes, &from, value);
}

int32_t r3d_pix_text(PixelBuffer* b, int32_t x, int32_t y, uint32_t value, const PixFont* font, const char* text) {
  if (!b) return R3D_ERR_NOT_FOUND;
  r3d_pix_ops_default(b);
  const PixPoint at = {x, y};
  // A null font means the default font, but text goes to the slot as it is, null included.
  return R3D_PIX_SLOT(b, text, b, &at, font ? font : &g_r3d_default_font, text, value);
}

int32_t r3d_pix_text_printf(PixelBuffer* b, int32_t x, int32_t y, uint32_t value, const PixFont* font,
                            const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The text is built in the library's shared string buffer, with its size as the limit. The call
  // overwrites what was there, so no argument may point into that buffer, and two threads must not
  // do this at once.
  r3d_fmt_vprint_sized(g_r3d_string, sizeof g_r3d_string, format, args);
  va_end(args);
  return r3d_pix_text(b, x, y, value, font, g_r3d_string);
}

uint16_t r3d_pix_text_width(PixelBuffer*, const PixFont* font, const char* text) {
  if (!font) font = &g_r3d_default_font;
  // Null text asks for the width of one cell.
  if (!text) return font->cell_width;
  // Empty text has to leave early: the subtraction at the end would turn a width of 0 into 65535.
  if (!*text) return 0;
  uint16_t width = 0;
  // A font marked proportional but without a width table is measured by its cell width.
  if ((font->flags & R3D_FONT_PROPORTIONAL) && font->widths) {
    for (const char* p = text; *p; p++) {
      // The cast keeps codes above 127 from becoming negative indexes where char is signed.
      const unsigned code = static_cast<unsigned char>(*p);
      // The table is read for codes below 128 only; higher ones count as a full cell. Each
      // character adds one column of space, so widths of 2 and 5 give 3 + 6 = 9 here and 8 after
      // the last space is taken off.
      width = uint16_t(width + (code < 128 ? font->widths[code] : font->cell_width) + 1);
    }
  } else {
    // Three characters of the default font give 4 x 3 = 12, and 11 once the last space is dropped.
    // The sum is kept in 16 bits and wraps for very long text.
    width = uint16_t((font->cell_width + 1) * std::strlen(text));
  }
  return uint16_t(width - 1);
}

uint16_t r3d_pix_text_height(PixelBuffer*, const PixFont* font) {
  return font ? font->height : g_r3d_default_font.height;
}

// ---- pixel types ----

uint32_t r3d_pix_type_bytes(uint32_t type) { return type < R3D_PIXEL_TYPE_COUNT ? g_pix_types[type].bits / 8u : 0; }
uint32_t r3d_pix_type_bits(const PixelBuffer* b) {
  // The type is checked against the table's size because a record filled in by hand can hold any
  // number; null and unknown types give 0.
  return b && b->type < R3D_PIXEL_TYPE_COUNT ? g_pix_types[b->type].bits : 0;
}
uint32_t r3d_pix_type_info_a(const PixelBuffer* b) {
  return b && b->type < R3D_PIXEL_TYPE_COUNT ? g_pix_types[b->type].element_size : 0;
}
uint32_t r3d_pix_type_info_b(const PixelBuffer* b) {
  return b && b->type < R3D_PIXEL_TYPE_COUNT ? g_pix_types[b->type].kind : 0;
}

// ---- palettes ----

void r3d_pix_palette_set(PixelBuffer* b, const PixelBuffer* palette) {
  int32_t result;
  DriverObject* object = palette_object(b, &result);
  // Does nothing without a palette object or without pixels to read from, and the caller is not
  // told.
  if (!object || !palette || !palette->pixels) return;
  const PaletteMethods* m = palette_methods(object);
  // The palette buffer is read as a column of 32-bit entries: its height is the count, and its row
  // length is not used, so the entries must follow each other without gaps.
  if (m->entries_set) m->entries_set(object, 0, palette->height, reinterpret_cast<const uint32_t*>(palette->pixels));
}

void r3d_pix_palette_entry_set(PixelBuffer* b, uint32_t index, uint32_t value) {
  int32_t result;
  DriverObject* object = palette_object(b, &result);
  // A failed query and a buffer without a palette end the same way here;
  // r3d_pix_palette_entries_set is the call that reports the difference.
  if (!object) return;
  const PaletteMethods* m = palette_methods(object);
  if (m->entry_set) m->entry_set(object, index, value);
}

int32_t r3d_pix_palette_entries_set(PixelBuffer* b, uint32_t first, uint32_t count, const uint32_t* entries) {
  int32_t result;
  DriverObject* object = palette_object(b, &result);
  // The query's error goes first. After it a null object means that there is no palette, which
  // counts as success with nothing set.
  if (result != R3D_OK) return result;
  if (!object) return R3D_OK;
  const PaletteMethods* m = palette_methods(object);
  return m->entries_set ? m->entries_set(object, first, count, entries) : R3D_ERR_NOT_PROVIDED;
}

// ---- direct access ----

PixelBuffer* r3d_pix_direct_lock(PixelBuffer* b, int32_t mode) {
  if (!b) return nullptr;
  r3d_pix_ops_default(b);
  // Returns the buffer itself as the sign of success, so callers test for null. A lock that
  // succeeds is to be paired with r3d_pix_direct_unlock, as through_locks does.
  return R3D_PIX_SLOT(b, lock, b, mode) == R3D_OK ? b : nullptr;
}

PixelBuffer* r3d_pix_direct_unlock(PixelBuffer* b) {
  if (!b) return nullptr;
  r3d_pix_ops_default(b);
  // Null means that the slot failed or is missing, not that the buffer is gone.
  return R3D_PIX_SLOT(b, unlock, b) == R3D_OK ? b : nullptr;
}
