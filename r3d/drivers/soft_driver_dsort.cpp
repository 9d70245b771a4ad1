// Z-sort rendering in the software renderer: while a z-sort scene is traversed, each
// clipped and projected primitive is filed into the current sort-bucket table by its
// w-depth (the library's depth-to-bucket rule and the table's sort type); the primitive
// service then draws bucket lists from the far end to the near end, each list sorted far
// to near by its primitives' depth-buffer depth, with no depth test.
//
// Primitives and their surfaces live in an arena of blocks owned by the renderer: rewound
// at each z-sort scene begin and grown by a block only when a scene files more than ever
// before, so steady scenes allocate nothing.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "r3d/drivers/soft_driver_impl.h"
#include "r3d/scene/r3d_buckets.h"

#define R3D_SOURCE "soft_dsort"

namespace {

constexpr size_t ARENA_FIRST_BLOCK = 64 * 1024;
constexpr size_t ARENA_ALIGN = 16;
constexpr int32_t ORDER_FIRST = 256;

size_t aligned(size_t n) { return (n + ARENA_ALIGN - 1) & ~(ARENA_ALIGN - 1); }
uint8_t* block_data(SoftArenaBlock* b) { return reinterpret_cast<uint8_t*>(b) + aligned(sizeof(SoftArenaBlock)); }

void* arena_take(SoftRenderer* r, size_t bytes) {
  SoftArena& a = r->arena;
  bytes = aligned(bytes);
  SoftArenaBlock* b = a.current;
  while (b && b->used + bytes > b->size) {
    b = b->next;
    if (b) b->used = 0;  // blocks after the current one are free in this scene
  }
  if (!b) {
    size_t size = ARENA_FIRST_BLOCK;
    for (SoftArenaBlock* k = a.first; k; k = k->next)
      if (k->size * 2 > size) size = k->size * 2;
    if (size < bytes) size = bytes;
    auto* fresh =
        static_cast<SoftArenaBlock*>(r3d_res_allocate(r, aligned(sizeof(SoftArenaBlock)) + size, R3D_CLASS_DRIVERS));
    if (!fresh) return nullptr;
    fresh->next = nullptr, fresh->size = size, fresh->used = 0;
    // Appended after the last block, so a rewind reuses every block in order.
    SoftArenaBlock** tail = &a.first;
    while (*tail) tail = &(*tail)->next;
    *tail = fresh;
    b = fresh;
  }
  a.current = b;
  void* p = block_data(b) + b->used;
  b->used += bytes;
  return p;
}

bool order_reserve(SoftRenderer* r, int32_t n) {
  SoftArena& a = r->arena;
  if (n <= a.order_room) return true;
  int32_t room = a.order_room ? a.order_room : ORDER_FIRST;
  while (room < n) room *= 2;
  auto* order = static_cast<SoftPrim**>(r3d_res_allocate(r, size_t(room) * sizeof(SoftPrim*), R3D_CLASS_DRIVERS));
  if (!order) return false;
  if (a.order) r3d_res_free(a.order);
  a.order = order;
  a.order_room = room;
  return true;
}

// Far first; equal depths in the order they were filed.
bool farther(const SoftPrim* a, const SoftPrim* b) {
  if (a->key != b->key) return a->key > b->key;
  return a->sequence < b->sequence;
}

void widen_rect(SoftTarget* t, const SoftVertex* v, int32_t count) {
  float x0 = v[0].x, y0 = v[0].y, x1 = v[0].x, y1 = v[0].y;
  for (int32_t i = 1; i < count; i++) {
    x0 = std::fmin(x0, v[i].x), x1 = std::fmax(x1, v[i].x);
    y0 = std::fmin(y0, v[i].y), y1 = std::fmax(y1, v[i].y);
  }
  // The pixels the primitive can touch, clamped to the area (in float first).
  auto clamp = [](float f, int32_t hi) {
    if (!(f > 0.0f)) return 0;
    return f >= float(hi) ? hi : int32_t(f);
  };
  const int32_t ix0 = clamp(std::floor(x0), t->width - 1), ix1 = clamp(std::floor(x1), t->width - 1);
  const int32_t iy0 = clamp(std::floor(y0), t->height - 1), iy1 = clamp(std::floor(y1), t->height - 1);
  if (x1 < 0.0f || y1 < 0.0f || x0 >= float(t->width) || y0 >= float(t->height)) return;
  t->drawn_x0 = std::min(t->drawn_x0, ix0), t->drawn_x1 = std::max(t->drawn_x1, ix1);
  t->drawn_y0 = std::min(t->drawn_y0, iy0), t->drawn_y1 = std::max(t->drawn_y1, iy1);
}

}  // namespace

void soft_dsort_reset(SoftRenderer* r) {
  SoftArena& a = r->arena;
  if (a.first) a.first->used = 0;
  a.current = a.first;
  a.sequence = 0;
}

const SoftSurface* soft_dsort_surface(SoftRenderer* r, const SoftSurface* surface) {
  auto* copy = static_cast<SoftSurface*>(arena_take(r, sizeof(SoftSurface)));
  if (!copy) return nullptr;
  *copy = *surface;
  if (surface->palette15) {
    // The renderer's palette cache may be made again for another palette before the
    // scene ends: the surface keeps the colours it was filed with.
    auto* colours = static_cast<uint16_t*>(arena_take(r, 256 * sizeof(uint16_t)));
    if (!colours) return nullptr;
    std::memcpy(colours, surface->palette15, 256 * sizeof(uint16_t));
    copy->palette15 = colours;
  }
  return copy;
}

bool soft_dsort_file(SoftRenderer* r, SoftTarget* target, const SoftSurface* surface, const SoftVertex* v,
                     int32_t count) {
  auto* table = r3d_tv_ptr<SortBuckets>(r->state.sort.buckets);
  if (!table || !table->buckets || table->count == 0 || count < 1 || count > 3) return false;
  auto* p = static_cast<SoftPrim*>(arena_take(r, sizeof(SoftPrim)));
  if (!p) return false;
  float w[3] = {0.0f, 0.0f, 0.0f};
  float key = 0.0f;
  for (int32_t i = 0; i < count; i++) {
    p->v[i] = v[i];
    w[i] = v[i].inv_w > 0.0f ? 1.0f / v[i].inv_w : 0.0f;
    key += v[i].z;
  }
  for (int32_t i = count; i < 3; i++) p->v[i] = SoftVertex{};
  p->next = nullptr;
  p->surface = surface;
  p->key = key / float(count);
  p->sequence = r->arena.sequence++;
  p->kind = uint8_t(count);
  const int32_t tag = count == 3 ? R3D_TAG_FACES : count == 2 ? R3D_TAG_EDGES : R3D_TAG_POINT;
  const int32_t index =
      r3d_buckets_bucket_of(w, tag, table->min_depth, table->max_depth, table->count, table->sort_type);
  r3d_buckets_insert(table, p, index);
  widen_rect(target, v, count);
  return true;
}

int32_t soft_dsort_render(SoftRenderer* r, void* const* buckets, int32_t count) {
  if (!buckets || count <= 0) return R3D_OK;
  SoftTarget target;
  if (!soft_target_of(r->state.output, &target, false)) return R3D_ERR_NOT_FOUND;
  PixelBuffer* colour = r->state.output.colour;
  const bool lock = (colour->flags & R3D_PIX_DEVICE_OWNED) != 0;
  if (lock) {
    if (!r3d_pix_direct_lock(colour, 1)) return R3D_ERR_NOT_FOUND;
    soft_target_of(r->state.output, &target, false);  // the lock may move the pixels
  }
  int32_t result = R3D_OK;
  for (int32_t i = count - 1; i >= 0; i--) {
    int32_t n = 0;
    for (auto* p = static_cast<SoftPrim*>(buckets[i]); p; p = p->next) n++;
    if (n == 0) continue;
    if (!order_reserve(r, n)) {
      result = R3D_ERR_NO_MEMORY;
      break;
    }
    SoftPrim** order = r->arena.order;
    n = 0;
    for (auto* p = static_cast<SoftPrim*>(buckets[i]); p; p = p->next) order[n++] = p;
    std::sort(order, order + n, farther);
    for (int32_t k = 0; k < n; k++) {
      const SoftPrim* p = order[k];
      if (p->kind == 3)
        g_soft_raster.triangle(&target, p->surface, &p->v[0], &p->v[1], &p->v[2]);
      else if (p->kind == 2)
        g_soft_raster.line(&target, p->surface, &p->v[0], &p->v[1]);
      else
        g_soft_raster.point(&target, p->surface, &p->v[0]);
    }
  }
  r3d_mempix_drawn(colour, target.drawn_x0, target.drawn_y0, target.drawn_x1, target.drawn_y1);
  if (lock) r3d_pix_direct_unlock(colour);
  return result;
}
