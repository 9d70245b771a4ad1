// Pixel buffer files (reading and writing) and the pixel buffer module's begin and end.
#include "r3d/core/r3d_pixfile.h"

#include <cstring>

#include "r3d/core/r3d_block.h"
#include "r3d/core/r3d_core.h"
#include "r3d/core/r3d_error.h"
#include "r3d/core/r3d_memdev.h"
#include "r3d/core/r3d_registry.h"

// Saves pixel buffers to chunk files, loads them back, and begins and ends the module that offers
// them. Writing goes through write_buffer, which calls itself for a palette before it writes the
// pixels. Reading is driven by the handler table and meets on the load stack: a header handler
// pushes a new buffer, the pixel handler fills the top one, and the palette handler pops one and
// hangs it on the next. The load loop then takes the finished buffer off the stack. A handler that
// fails may leave its buffer there, so the loop also clears the stack down to its starting depth.
#define R3D_SOURCE "r3d_pixfile"

namespace {

const RecordMember s_header_members[] = {
    {R3D_MT_STRING, int32_t(offsetof(PixelBuffer, identifier)), "identifier", nullptr},
    {R3D_MT_U8, int32_t(offsetof(PixelBuffer, type)), "type", nullptr},
    {R3D_MT_U16, int32_t(offsetof(PixelBuffer, width)), "width", nullptr},
    {R3D_MT_U16, int32_t(offsetof(PixelBuffer, height)), "height", nullptr},
    {R3D_MT_I16, int32_t(offsetof(PixelBuffer, row_bytes)), "row_bytes", nullptr},
    {R3D_MT_I16, int32_t(offsetof(PixelBuffer, mip_offset)), "mip_offset", nullptr},
    {R3D_MT_I16, int32_t(offsetof(PixelBuffer, origin_x)), "origin_x", nullptr},
    {R3D_MT_I16, int32_t(offsetof(PixelBuffer, origin_y)), "origin_y", nullptr},
};
// This form has no row_bytes, which is no loss: read_header works it out from width and type for
// both forms and overwrites what the newer record holds.
const RecordMember s_header_members_old[] = {
    {R3D_MT_U8, int32_t(offsetof(PixelBuffer, type)), "type", nullptr},
    {R3D_MT_U16, int32_t(offsetof(PixelBuffer, width)), "width", nullptr},
    {R3D_MT_U16, int32_t(offsetof(PixelBuffer, height)), "height", nullptr},
};

const ChunkHandlerEntry s_handlers[] = {
    {R3D_CHUNK_PIXBUF, 0, r3d_chunk_pixbuf_61}, {R3D_CHUNK_PIXBUF_OLD, 0, r3d_chunk_pixbuf},
    {R3D_CHUNK_PIXELS, 0, r3d_chunk_pixels},    {R3D_CHUNK_ADD_PALETTE, 0, r3d_chunk_add_palette},
    {R3D_CHUNK_END, 0, r3d_cfile_handler_stop},
};

// The module's classes.
const ResBlockClass s_classes[] = {
    {0, "pixel buffer", R3D_CLASS_PIXBUF, nullptr, 0},
    {0, "pixels", R3D_CLASS_PIXELS, nullptr, 0},
};

// The functions the module offers to drivers, sorted by name.
const char* const s_pix_names[] = {
    "r3d_pix_allocate", "r3d_pix_allocate_sub", "r3d_pix_copy",  "r3d_pix_fill",
    "r3d_pix_free",     "r3d_pix_load",         "r3d_pix_match", "r3d_pix_save",
};
// Entry i belongs to entry i of s_pix_names, so a new function goes into the same place in both
// lists. The assertion below compares only the lengths, not the order.
const R3dProc s_pix_functions[] = {
    reinterpret_cast<R3dProc>(&r3d_pix_allocate), reinterpret_cast<R3dProc>(&r3d_pix_allocate_sub),
    reinterpret_cast<R3dProc>(&r3d_pix_copy),     reinterpret_cast<R3dProc>(&r3d_pix_fill),
    reinterpret_cast<R3dProc>(&r3d_pix_free),     reinterpret_cast<R3dProc>(&r3d_pix_load),
    reinterpret_cast<R3dProc>(&r3d_pix_match),    reinterpret_cast<R3dProc>(&r3d_pix_save),
};
constexpr uint32_t PIX_EXPORTS = sizeof s_pix_names / sizeof s_pix_names[0];
static_assert(sizeof s_pix_functions / sizeof s_pix_functions[0] == PIX_EXPORTS, "one function per name");
// Name i leads to function i. A list shorter than PIX_EXPORTS would still compile, with zeros at
// the end that lead to the first function, so extend it along with the names.
constexpr uint16_t s_pix_ordinals[PIX_EXPORTS] = {0, 1, 2, 3, 4, 5, 6, 7};

// How deep palettes of palettes are written.
constexpr int32_t PALETTE_DEPTH_MAX = 4;

// Adds up the square levels from width down to 1, halving with the remainder dropped: width 4 at 1
// byte gives 16 + 4 + 1 = 21, width 5 gives 25 + 4 + 1 = 30. The sum is 64-bit because large
// widths pass 32 bits.
uint64_t pyramid_bytes(uint32_t width, uint32_t bpp) {
  uint64_t total = 0;
  for (uint64_t side = width; side; side /= 2) total += side * side * bpp;
  return total;
}

// Carries the address to look for into child_size and the size of that block back out; size keeps
// its starting value when no child has the address.
struct FindChild {
  const void* area;
  size_t size;
};
int32_t child_size(void* child, void* user) {
  auto* f = static_cast<FindChild*>(user);
  if (child != f->area) return 0;
  f->size = r3d_res_size(child);
  return 1;
}

// Writes one buffer at the given nesting depth and returns 0 on every path. The caller's buffer
// has depth 0, so four levels of palettes pass and a fifth is refused, which also ends the
// recursion for a palette that leads back to itself.
int32_t write_buffer(PixelBuffer* b, ChunkFile* cf, int32_t depth) {
  if (depth > PALETTE_DEPTH_MAX) {
    r3d_err_assert("palettes nested at most 4 deep", R3D_SOURCE, __LINE__);
    return 0;
  }
  r3d_pix_ops_default(b);
  if (!r3d_pix_direct_lock(b, 1) || !b->pixels) {
    r3d_err_assert("b->pixels != nullptr", R3D_SOURCE, __LINE__);
    return 0;
  }
  const uint32_t bpp = r3d_pix_type_bytes(b->type);
  // The type table is indexed only when bpp is non-zero. Rows are written in whole elements, so a
  // row of 6 bytes passes with 2-byte elements and is refused with 4-byte ones.
  const uint32_t element = bpp ? g_pix_types[b->type].element_size : 0;
  if (!bpp || !element || (uint64_t(b->width) * bpp) % element != 0) {
    r3d_err_assert("a pixel type with whole bytes per pixel", R3D_SOURCE, __LINE__);
    r3d_pix_direct_unlock(b);
    return 0;
  }
  // The header must describe rows without padding, while the live buffer keeps its own stride. For
  // width 10 at 2 bytes and a stride of 32, the copy says 20.
  PixelBuffer copy = *b;
  copy.row_bytes = int16_t(uint32_t(b->width) * bpp);
  cf->ops->header_write(cf, R3D_CHUNK_PIXBUF, cf->ops->record_size(cf, &g_pix_header_tmpl, &copy));
  cf->ops->record_write(cf, &g_pix_header_tmpl, &copy);
  // The palette comes before this buffer's pixels and gets no end chunk, since that would stop the
  // reader in the middle of the outer buffer. The empty chunk after it tells the reader to attach
  // it.
  if (b->palette) {
    write_buffer(b->palette, cf, depth + 1);
    cf->ops->header_write(cf, R3D_CHUNK_ADD_PALETTE, 0);
  }
  // Finds the first pixel of the area inside a larger image: base_y 2, stride 32, base_x 3 and 2
  // bytes per pixel give 64 + 6 = 70. The signed 64-bit product also holds for a negative stride.
  const uint8_t* first = b->pixels + int64_t(b->base_y) * b->row_bytes + int64_t(b->base_x) * bpp;
  if (b->mip_offset == 0) {
    const uint32_t units = uint32_t(b->width) * bpp / element;
    // The size goes into the chunk header ahead of the data, so block_size and block_write must
    // get the same arguments. The stride is passed apart from the units, which leaves row padding
    // out of the file.
    const uint32_t size = cf->ops->block_size(cf, first, units, b->row_bytes, b->height, element);
    cf->ops->header_write(cf, R3D_CHUNK_PIXELS, size);
    cf->ops->block_write(cf, first, units, b->row_bytes, b->height, element);
  } else {
    const uint64_t total = pyramid_bytes(b->width, bpp);
    // The pyramid lies after the image in the buffer's own block: it must be all there.
    FindChild f = {b->pixels, 0};
    // When the pixels are not a child block of the buffer, f.size stays 0 and the test below goes
    // by the shape and base alone.
    r3d_res_enum_children(b, child_size, &f);
    const bool fits = b->width == b->height && b->base_x == 0 && b->base_y == 0 && (!f.size || f.size >= total);
    if (!fits || total / element > UINT32_MAX) {
      r3d_err_assert("a pyramid of a square buffer, wholly in its block", R3D_SOURCE, __LINE__);
      r3d_pix_direct_unlock(b);
      return 0;
    }
    // The whole pyramid goes out as a single row: a 4 by 4 buffer with 1-byte pixels and elements
    // is 21 units.
    const uint32_t units = uint32_t(total / element);
    const uint32_t size = cf->ops->block_size(cf, first, units, int32_t(total), 1, element);
    cf->ops->header_write(cf, R3D_CHUNK_PIXELS, size);
    cf->ops->block_write(cf, first, units, int32_t(total), 1, element);
  }
  r3d_pix_direct_unlock(b);
  return 0;
}

// Starts from an empty 0 by 0 buffer, lets the record fill it, checks it, and leaves it on the
// load stack. On -1 the buffer has been freed and nothing was pushed.
int32_t read_header(ChunkFile* cf, const RecordTemplate* tmpl) {
  PixelBuffer* b = r3d_pix_allocate_impl(R3D_PIXEL_INDEX8, 0, 0, nullptr, R3D_PIX_ALLOC_NO_PIXELS);
  if (!b) {
    r3d_cfile_violation(cf, "no memory for a pixel buffer");
    return -1;
  }
  // The buffer stands in as parent only while its record is read. The old parent is put back
  // before the exits below, so cf never keeps a pointer to a freed buffer.
  void* parent = cf->parent;
  cf->parent = b;
  const int32_t read = cf->ops->record_read(cf, tmpl, b);
  cf->parent = parent;
  const uint32_t bpp = r3d_pix_type_bytes(b->type);
  // row_bytes is a signed 16-bit field, so at 2 bytes per pixel width 16383 (32766 bytes) passes
  // and 16384 does not. Refusing unknown types here is what lets the later code index g_pix_types
  // without a check.
  if (read && (!bpp || uint64_t(b->width) * bpp > uint64_t(INT16_MAX)))
    r3d_cfile_violation(cf, "a pixel buffer of type %u and width %u", unsigned(b->type), unsigned(b->width));
  if (!read || cf->failed) {
    r3d_res_free(b);
    return -1;
  }
  b->row_bytes = int16_t(uint32_t(b->width) * bpp);
  b->flags = 0;
  // Set when the row's bits divide evenly by the pixel's bits: 20 bytes are 160 bits, a multiple
  // of 16 but not of 24.
  if ((int32_t(b->row_bytes) * 8) % int32_t(g_pix_types[b->type].bits) == 0) b->flags |= R3D_PIX_WHOLE_ROWS;
  b->base_x = b->base_y = 0;
  if (r3d_lstack_push(R3D_LS_PIXBUF, b, 1) != 0) {
    r3d_res_free(b);
    return -1;
  }
  return 0;
}

// Frees the buffers that readers left above the file on the load stack.
void drop_buffers(int32_t base) {
  // Entries at or below base belong to whoever was loading before this call and must stay.
  while (g_r3d_load_depth > base && r3d_lstack_top_type() == R3D_LS_PIXBUF)
    r3d_res_free(r3d_lstack_pop(R3D_LS_PIXBUF, nullptr));
}

}  // namespace

// The counts 8 and 3 are written by hand and must follow the lengths of the two member tables.
const RecordTemplate g_pix_header_tmpl = {"pixel_buffer", 8, s_header_members, int32_t(sizeof(PixelBuffer))};
const RecordTemplate g_pix_header_tmpl_old = {"pixel_buffer_v1", 3, s_header_members_old, int32_t(sizeof(PixelBuffer))};
const ChunkHandlerTable g_pix_chunk_handlers = {int32_t(sizeof s_handlers / sizeof s_handlers[0]), s_handlers};

Image g_pix_image = {{nullptr, nullptr},
                     "r3dpix",
                     R3D_IMAGE_BUILTIN,
                     0,
                     1,
                     PIX_EXPORTS,
                     s_pix_functions,
                     PIX_EXPORTS,
                     s_pix_names,
                     s_pix_ordinals,
                     0,
                     nullptr,
                     0,
                     nullptr,
                     nullptr,
                     nullptr,
                     nullptr,
                     nullptr,
                     0};

int32_t r3d_chunk_pixbuf_61(ChunkFile* cf, uint32_t, uint32_t, uint32_t) { return read_header(cf, &g_pix_header_tmpl); }
int32_t r3d_chunk_pixbuf(ChunkFile* cf, uint32_t, uint32_t, uint32_t) {
  return read_header(cf, &g_pix_header_tmpl_old);
}

// Works on the top buffer and leaves it on the stack, where a palette chunk or the load loop picks
// it up. On failure the buffer also stays, for drop_buffers to free.
int32_t r3d_chunk_pixels(ChunkFile* cf, uint32_t, uint32_t, uint32_t) {
  auto* b = static_cast<PixelBuffer*>(r3d_lstack_top(R3D_LS_PIXBUF, nullptr));
  if (!b) {
    cf->failed = 1;  // reported by the load stack
    return -1;
  }
  if (b->pixels) {
    r3d_cfile_violation(cf, "a second pixel chunk for one buffer");
    return -1;
  }
  const uint32_t bpp = r3d_pix_type_bytes(b->type);
  const uint32_t element = g_pix_types[b->type].element_size;
  // pyramid_bytes counts from the width alone, so its answer holds only for a square.
  if (b->mip_offset && b->width != b->height) {
    r3d_cfile_violation(cf, "a pyramid of a %u by %u buffer", unsigned(b->width), unsigned(b->height));
    return -1;
  }
  // An 8 by 4 image at 2 bytes needs 64 bytes; a 4 by 4 pyramid at 1 byte needs 21, not 16.
  const uint64_t want = b->mip_offset ? pyramid_bytes(b->width, bpp) : uint64_t(b->width) * b->height * bpp;
  void* parent = cf->parent;
  cf->parent = b;
  uint32_t units = 0;
  void* pixels = cf->ops->block_read(cf, nullptr, &units, element, R3D_CLASS_PIXELS);
  cf->parent = parent;
  if (!pixels) return -1;
  // The sizes must agree exactly before the block is attached, because later users take the extent
  // from the header fields.
  if (uint64_t(units) * element != want) {
    r3d_res_free(pixels);
    r3d_cfile_violation(cf, "%llu bytes of pixels, the header calls for %llu",
                        static_cast<unsigned long long>(uint64_t(units) * element),
                        static_cast<unsigned long long>(want));
    return -1;
  }
  b->pixels = static_cast<uint8_t*>(pixels);
  b->flags |= R3D_PIX_CONTIGUOUS;
  return 0;
}

int32_t r3d_chunk_add_palette(ChunkFile* cf, uint32_t, uint32_t, uint32_t) {
  // The palette's chunks were read last, so it is on top and its owner lies just below. Once
  // popped, the palette is held by nobody else and has to be freed on each failure here.
  auto* palette = static_cast<PixelBuffer*>(r3d_lstack_pop(R3D_LS_PIXBUF, nullptr));
  if (!palette) {
    cf->failed = 1;  // reported by the load stack
    return -1;
  }
  auto* b = static_cast<PixelBuffer*>(r3d_lstack_top(R3D_LS_PIXBUF, nullptr));
  if (!b || !palette->pixels) {
    r3d_res_free(palette);
    if (b)
      r3d_cfile_violation(cf, "a palette without pixels");
    else
      cf->failed = 1;
    return -1;
  }
  // A later palette chunk for the same buffer replaces the earlier palette.
  if (b->palette) r3d_res_free(b->palette);
  b->palette = palette;
  r3d_res_add_child(b, palette);
  return 0;
}

// Buffers stored before a failure stay in out and are counted in the result, so the caller must
// look at the number even when the file turns out bad.
int32_t r3d_pix_load_many(const char* file_name, PixelBuffer** out, uint16_t count) {
  R3D_ASSERT(file_name != nullptr && out != nullptr);
  if (!file_name || !out) return 0;
  ChunkFile* cf = r3d_cfile_open(file_name, 0, R3D_SCALAR_FIXED);
  if (!cf) return 0;
  // Loads may begin with entries already on the stack; depths are measured from here.
  const int32_t base = g_r3d_load_depth;
  int32_t n = 0;
  while (n < count) {
    const int32_t r = r3d_cfile_chunks_read(cf, &g_pix_chunk_handlers);
    // After a stop exactly one buffer may be open: one whose palette was never attached,
    // or a file that ends inside a buffer, is not a buffer.
    if (r >= 0 && g_r3d_load_depth - base > 1) r3d_cfile_violation(cf, "the file ends inside a pixel buffer");
    if (r >= 0 && !cf->failed && r3d_lstack_top_type() == R3D_LS_PIXBUF) {
      auto* b = static_cast<PixelBuffer*>(r3d_lstack_pop(R3D_LS_PIXBUF, nullptr));
      if (b->pixels) {
        out[n++] = b;
      } else {
        r3d_res_free(b);
        r3d_cfile_violation(cf, "a pixel buffer without pixels");
      }
    }
    if (cf->failed) drop_buffers(base);
    // A positive result means a stop at an end chunk, with perhaps more to read. With zero or less
    // the loop ends, after any buffer from this pass has been stored.
    if (r <= 0 || cf->failed) break;
  }
  r3d_cfile_close(cf);
  return n;
}

PixelBuffer* r3d_pix_load(const char* file_name) {
  PixelBuffer* b = nullptr;
  return r3d_pix_load_many(file_name, &b, 1) == 1 ? b : nullptr;
}

int32_t r3d_pix_write(PixelBuffer* buffer, ChunkFile* cf) { return buffer && cf ? write_buffer(buffer, cf, 0) : 0; }

// The end chunk after each buffer is what lets the reader take them one at a time. Success is
// judged once, from the result of closing the file.
int32_t r3d_pix_save_many(const char* file_name, PixelBuffer* const* buffers, int32_t count) {
  R3D_ASSERT(file_name != nullptr && buffers != nullptr);
  if (!file_name || !buffers) return 0;
  ChunkFile* cf = r3d_cfile_open(file_name, 1, R3D_SCALAR_FIXED);
  if (!cf) return 0;
  r3d_cfile_header_write(cf, R3D_PIX_FILE_TYPE);
  for (int32_t i = 0; i < count; i++) {
    r3d_pix_write(buffers[i], cf);
    r3d_cfile_chunk_end(cf);
  }
  return r3d_cfile_close(cf) == 0 ? count : 0;
}

int32_t r3d_pix_save(const char* file_name, PixelBuffer* buffer) {
  return r3d_pix_save_many(file_name, &buffer, 1) == 1 ? 1 : 0;
}

// The shared pointers are cleared before the allocation, so a failure leaves them null with no
// class or image registered.
int32_t r3d_pix_begin() {
  r3d_mempix_tracking_end();
  g_pix_anchor = nullptr;
  g_mempix_tmpl = nullptr;
  g_mempix_match_tmpl = nullptr;
  g_pix_anchor = r3d_res_allocate(nullptr, 0, R3D_CLASS_ANCHOR);
  if (!g_pix_anchor) return R3D_ERR_NO_MEMORY;
  r3d_res_class_add_many(s_classes, 2);
  g_pix_image.ref_count = 0;
  r3d_image_register(&g_pix_image);
  return R3D_OK;
}

// The classes are removed only after the anchor is freed, so their descriptors are still
// registered while the blocks go. The pointers are cleared last.
void r3d_pix_end() {
  r3d_image_unregister(&g_pix_image);
  r3d_mempix_tracking_end();
  r3d_res_free(g_pix_anchor);
  r3d_res_class_remove_many(s_classes, 2);
  g_pix_anchor = nullptr;
  g_mempix_tmpl = nullptr;
  g_mempix_match_tmpl = nullptr;
}
