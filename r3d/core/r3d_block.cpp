// Resource blocks and the memory outside the tree.
#include "r3d/core/r3d_block.h"

#include <cstring>

#include "r3d/core/r3d_error.h"
#include "r3d/core/r3d_host.h"

// The source name passed with __LINE__ to r3d_err_assert below.
#define R3D_SOURCE "r3d_block"

// Static storage starts as zeros, so an id reads as null until a descriptor is stored for it.
const ResBlockClass* g_r3d_class_table[256];

namespace {

// v & (v - 1) clears the lowest set bit, which leaves 0 for a power of two; zero itself is ruled
// out first.
bool is_power_of_two(uint64_t v) { return v != 0 && (v & (v - 1)) == 0; }

// Correct for powers of two alone, because the mask relies on it: align_up(41, 16) is 48.
uintptr_t align_up(uintptr_t v, uintptr_t alignment) { return (v + alignment - 1) & ~(alignment - 1); }

// The alignment of the caller's area for a class: its descriptor's, or 8 for 0 or less
// (also for an id without a descriptor, whose use the caller has already reported).
uint32_t class_alignment(uint32_t class_id) {
  const ResBlockClass* cls = g_r3d_class_table[class_id & 0xFF];
  if (!cls || cls->alignment <= 0) return R3D_BLOCK_DEFAULT_ALIGN;
  return static_cast<uint32_t>(cls->alignment);
}

// The most gap bytes that align_up(p + header, c) - (p + header) can need when p is a
// multiple of b. (Memory aligned to b >= c always needs the same gap; memory aligned to
// b < c may need up to c - b bytes more than the header's own remainder modulo b.)
size_t slack_for(uint32_t b, uint32_t c) {
  const size_t h = R3D_BLOCK_HEADER_SIZE;
  if (b >= c) return (c - h % c) % c;
  // With b = 16 and c = 64, the header end lies 8 past a multiple of 16, so the gap can reach 48 +
  // 8 = 56 bytes.
  return (c - b) + (b - h % b) % b;
}

uint32_t size_words_of(const ResBlockHeader* h) {
  return uint32_t(h->size_words[0]) | uint32_t(h->size_words[1]) << 8 | uint32_t(h->size_words[2]) << 16;
}

// link is the first member of the header, so the node and its header share one address.
ResBlockHeader* header_of_chain(ChainNode* node) { return reinterpret_cast<ResBlockHeader*>(node); }

// Recomputes the address that r3d_res_allocate returned. A class's alignment must therefore stay
// the same while blocks of that class exist.
uint8_t* area_of(ResBlockHeader* h) {
  uintptr_t end = reinterpret_cast<uintptr_t>(h) + R3D_BLOCK_HEADER_SIZE;
  return reinterpret_cast<uint8_t*>(align_up(end, class_alignment(h->class_id)));
}

void free_block(ResBlockHeader* h, bool run_destructor) {
  if (h->class_id == R3D_CLASS_FREED) return;
  const uint32_t class_id = h->class_id;
  const ResBlockClass* cls = g_r3d_class_table[class_id];
  // Must come before class_id is overwritten, since area_of looks up the alignment by that id.
  uint8_t* area = area_of(h);
  // Marked before the destructor runs, so that a destructor which frees its own block again finds
  // it already marked and does nothing.
  h->class_id = R3D_CLASS_FREED;
  // The children are still linked and allocated at this point, so the destructor can use them.
  if (run_destructor && cls && cls->destructor) cls->destructor(area, class_id, size_words_of(h) * 4);
  while (h->first_child) free_block(header_of_chain(r3d_chain_remove_head(&h->first_child)), true);
  // A null back pointer means no parent. Otherwise the parent's list would keep pointing at
  // released memory.
  if (h->link.back) r3d_chain_unlink(&h->link);
  // The marks are written before the memory goes back to the hook, as the header must not be
  // touched afterwards.
  h->magic = R3D_BLOCK_MAGIC_FREED;
  h->self = nullptr;
  const AllocatorOps* ops = r3d_alloc_ops();
  R3D_ASSERT(ops->free);
  if (ops->free) ops->free(h);
}

// The header of a live block, or null (reported) for anything else.
ResBlockHeader* live_header(const void* block) {
  ResBlockHeader* h = r3d_res_header(block);
  // Returns without a report, as this is the ordinary case of a block freed again from its own
  // destructor.
  if (h->class_id == R3D_CLASS_FREED) return nullptr;
  if (h->self != h || h->magic != R3D_BLOCK_MAGIC) {
    r3d_err_assert("r3d_res_check(block)", R3D_SOURCE, __LINE__);
    return nullptr;
  }
  return h;
}

}  // namespace

// ---- memory outside the tree ----

void* r3d_mem_allocate(size_t size, uint32_t class_id) {
  const AllocatorOps* ops = r3d_alloc_ops();
  R3D_ASSERT(ops->allocate);
  if (!ops->allocate) return nullptr;
  void* p = ops->allocate(size, class_id);
  // r3d_res_allocate depends on this fill: the alignment gap must be zero for r3d_res_header to
  // step over it, and the link of a block without a parent must be null.
  if (p) std::memset(p, 0, size);
  return p;
}

void* r3d_mem_calloc(size_t count, size_t size, uint32_t class_id) {
  // Tests by division because the product itself could wrap. The size != 0 check avoids dividing
  // by zero.
  if (size != 0 && count > SIZE_MAX / size) return nullptr;
  return r3d_mem_allocate(count * size, class_id);
}

void r3d_mem_free(void* memory) {
  if (!memory) return;
  const AllocatorOps* ops = r3d_alloc_ops();
  R3D_ASSERT(ops->free);
  if (ops->free) ops->free(memory);
}

uint32_t r3d_mem_inquire(int32_t kind) {
  const AllocatorOps* ops = r3d_alloc_ops();
  R3D_ASSERT(ops->inquire);
  return ops->inquire ? ops->inquire(kind) : 0;
}

uint32_t r3d_mem_alignment(uint32_t class_id) {
  const AllocatorOps* ops = r3d_alloc_ops();
  return ops->alignment ? ops->alignment(class_id) : 0;
}

char* r3d_mem_strdup(const char* text) {
  if (!text) return nullptr;
  size_t n = std::strlen(text) + 1;
  char* copy = static_cast<char*>(r3d_mem_allocate(n, R3D_CLASS_STRING));
  if (copy) std::memcpy(copy, text, n);
  return copy;
}

// ---- blocks ----

ResBlockHeader* r3d_res_header(const void* block) {
  // The block must be a non-null area pointer that the block functions handed out. Writing a
  // non-zero byte into the gap before the area would stop the walk early and yield a wrong header.
  const uint8_t* p = static_cast<const uint8_t*>(block);
  while (p[-1] == 0) p--;
  return reinterpret_cast<ResBlockHeader*>(const_cast<uint8_t*>(p) - R3D_BLOCK_HEADER_SIZE);
}

void* r3d_res_allocate(void* parent, size_t size, uint32_t class_id) {
  R3D_ASSERT(class_id < 256 && class_id != R3D_CLASS_FREED);
  class_id &= 0xFF;
  // Checked before the sum below, so that sum cannot wrap and the word count fits the 24 bits of
  // size_words.
  if (size > R3D_BLOCK_MAX_SIZE) {
    r3d_err_warning("block of %zu bytes is above the limit", size);
    return nullptr;
  }
  // A request of 5 bytes gives 5 + 40 rounded up to 48, stored as 12 words.
  const size_t a = (size + R3D_BLOCK_HEADER_SIZE + 3) & ~size_t(3);
  // The allocator's alignment; 0 (or no alignment entry) is the platform's natural one.
  uint32_t b = r3d_mem_alignment(class_id);
  if (b == 0) b = alignof(std::max_align_t);
  if (!is_power_of_two(b) || b < alignof(ResBlockHeader)) {
    // The header holds pointers, so memory below pointer alignment cannot carry one.
    r3d_err_assert("allocator alignment is a power of two >= 8", R3D_SOURCE, __LINE__);
    return nullptr;
  }
  R3D_ASSERT(g_r3d_class_table[class_id] != nullptr);
  const uint32_t c = class_alignment(class_id);
  if (!is_power_of_two(c)) {
    r3d_err_assert("class alignment is a power of two", R3D_SOURCE, __LINE__);
    return nullptr;
  }
  // The real address is not known yet, so the worst-case gap is added to the request.
  const size_t slack = slack_for(b, c);
  uint8_t* p = static_cast<uint8_t*>(r3d_mem_allocate(a + slack, class_id));
  if (!p) return nullptr;
  const uintptr_t end = reinterpret_cast<uintptr_t>(p) + R3D_BLOCK_HEADER_SIZE;
  // The gap actually needed at this address, at most slack when the allocator keeps its promise.
  const size_t gap = align_up(end, c) - end;
  if (gap > slack || reinterpret_cast<uintptr_t>(p) % alignof(ResBlockHeader) != 0) {
    // The allocator gave less alignment than it promised: the area would overrun. The
    // memory goes back first, since a fatal report does not return.
    r3d_mem_free(p);
    r3d_err_assert("gap <= slack", R3D_SOURCE, __LINE__);
    r3d_err_fatal("allocator memory for class %u is misaligned", class_id);
    return nullptr;
  }
  ResBlockHeader* h = reinterpret_cast<ResBlockHeader*>(p);
  const uint32_t words = static_cast<uint32_t>(a / 4);
  h->class_id = static_cast<uint8_t>(class_id);
  // Least significant byte first, as size_words_of reads it back.
  h->size_words[0] = static_cast<uint8_t>(words);
  h->size_words[1] = static_cast<uint8_t>(words >> 8);
  h->size_words[2] = static_cast<uint8_t>(words >> 16);
  h->first_child = nullptr;
  h->magic = R3D_BLOCK_MAGIC;
  // The header's own address serves as a check: live_header and r3d_res_check compare it, so a
  // header copied elsewhere no longer matches.
  h->self = h;
  // The new block goes in at the head, which makes the list run from newest to oldest.
  if (parent) {
    ResBlockHeader* ph = r3d_res_header(parent);
    r3d_chain_add_head(&ph->first_child, &h->link);
  }
  return p + R3D_BLOCK_HEADER_SIZE + gap;
}

void r3d_res_free(void* block) {
  if (!block) return;
  if (ResBlockHeader* h = live_header(block)) free_block(h, true);
}

void r3d_res_free_silent(void* block) {
  if (!block) return;
  if (ResBlockHeader* h = live_header(block)) free_block(h, false);
}

void* r3d_res_add_child(void* parent, void* block) {
  ResBlockHeader* h = r3d_res_header(block);
  // A block sits in one list at a time, so it leaves the old one first. A null parent just
  // detaches it. The new parent must not be the block or one of its descendants, or the tree would
  // become a loop.
  if (h->link.back) r3d_chain_unlink(&h->link);
  if (parent) r3d_chain_add_head(&r3d_res_header(parent)->first_child, &h->link);
  return block;
}

void* r3d_res_remove(void* block) {
  ResBlockHeader* h = r3d_res_header(block);
  if (h->link.back) r3d_chain_unlink(&h->link);
  return block;
}

int32_t r3d_res_is_child(const void* parent, const void* block) {
  if (!parent || !block) return 0;
  const ResBlockHeader* h = r3d_res_header(block);
  // A linear walk over the direct children; deeper descendants are not found.
  for (ChainNode* c = r3d_res_header(parent)->first_child; c; c = c->next)
    if (header_of_chain(c) == h) return 1;
  return 0;
}

uint8_t r3d_res_class_of(const void* block) { return r3d_res_header(block)->class_id; }

size_t r3d_res_size(const void* block) {
  // The 5-byte request above reads back as 48 - 40 = 8. Alignment slack is not part of the stored
  // size.
  return size_t(size_words_of(r3d_res_header(block))) * 4 - R3D_BLOCK_HEADER_SIZE;
}

namespace {
size_t size_total(const ResBlockHeader* h) {
  size_t total = size_t(size_words_of(h)) * 4 - R3D_BLOCK_HEADER_SIZE;
  // Recurses once per level, so stack use grows with the depth of the tree.
  for (ChainNode* c = h->first_child; c; c = c->next) total += size_total(header_of_chain(c));
  return total;
}
}  // namespace

size_t r3d_res_size_total(const void* block) { return size_total(r3d_res_header(block)); }

int32_t r3d_res_enum_children(void* block, R3dBlockEnumFn callback, void* user) {
  R3D_ASSERT(callback != nullptr);
  if (!callback) return 0;
  ChainNode* c = r3d_res_header(block)->first_child;
  while (c) {
    ChainNode* next = c->next;  // the callback may free the child
    int32_t r = callback(area_of(header_of_chain(c)), user);
    // A non-zero result ends the walk, and the remaining children are not visited.
    if (r) return r;
    c = next;
  }
  return 0;
}

int32_t r3d_res_check(const void* block) {
  const ResBlockHeader* h = r3d_res_header(block);
  // The class id is not tested, so a block whose destructor is running still counts as live.
  return h->self == h && h->magic == R3D_BLOCK_MAGIC ? 1 : 0;
}

char* r3d_res_strdup(void* parent, const char* text) {
  if (!text) return nullptr;
  size_t n = std::strlen(text) + 1;
  char* copy = static_cast<char*>(r3d_res_allocate(parent, n, R3D_CLASS_STRING));
  if (copy) std::memcpy(copy, text, n);
  return copy;
}

namespace {
int32_t dump(ResBlockHeader* h, int depth, R3dTextFn callback, void* user) {
  // Every line is built in the one shared buffer, so a callback that wants to keep the text must
  // copy it.
  char* s = g_r3d_string;
  const size_t size = sizeof g_r3d_string;
  size_t indent = size_t(depth) * 2;
  // Capping the indent at half the buffer leaves room for the text at any depth.
  if (indent > size / 2) indent = size / 2;
  std::memset(s, ' ', indent);
  const ResBlockClass* cls = g_r3d_class_table[h->class_id];
  if (!cls) {
    r3d_fmt_print_sized(s + indent, size - indent, "%p class %u (no class)",
                        static_cast<void*>(reinterpret_cast<uint8_t*>(h) + R3D_BLOCK_HEADER_SIZE),
                        unsigned(h->class_id));
    return callback(s, user);
  }
  r3d_fmt_print_sized(s + indent, size - indent, "%p %s %u bytes", static_cast<void*>(area_of(h)),
                      cls->identifier ? cls->identifier : "(unnamed)", unsigned(size_words_of(h) * 4));
  int32_t result = callback(s, user);
  // Each child's result replaces the previous one, so a non-zero value does not stop the dump.
  for (ChainNode* c = h->first_child; c; c = c->next) result = dump(header_of_chain(c), depth + 1, callback, user);
  return result;
}
}  // namespace

int32_t r3d_res_dump(void* block, R3dTextFn callback, void* user) {
  R3D_ASSERT(callback != nullptr);
  if (!callback || !block) return 0;
  return dump(r3d_res_header(block), 0, callback, user);
}

const char* r3d_res_class_identifier(uint32_t class_id) {
  // The range is tested here instead of masked, so id 256 gives "(no class)" and not the name of
  // class 0.
  const ResBlockClass* cls = class_id < 256 ? g_r3d_class_table[class_id] : nullptr;
  if (!cls) return "(no class)";
  return cls->identifier ? cls->identifier : "(unnamed)";
}
