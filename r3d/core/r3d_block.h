// Resource blocks: every piece of memory the 3D library owns is a header followed by the
// caller's area. Blocks form a tree (freeing a block frees its subtree); each carries a
// class id whose descriptor gives the area's alignment and the destructor that runs when
// the block is freed. Pointers handed out and taken back are always to the caller's
// area; the header is found from it by stepping back over the zero-filled alignment gap
// to the header's last byte, the high byte of the magic (0xDE, never zero). So an area
// must never be moved or copied without its header.
#pragma once

#include <cstddef>
#include <cstdint>

#include "r3d/core/r3d_list.h"

// Size of a block header in bytes.
constexpr size_t R3D_BLOCK_HEADER_SIZE = 40;
// The magic of a live header, and the values a freed header gets.
constexpr uint32_t R3D_BLOCK_MAGIC = 0xDEADBEEFu;
constexpr uint32_t R3D_BLOCK_MAGIC_FREED = 1;
constexpr uint8_t R3D_CLASS_FREED = 127;
// The alignment of the caller's area for a class that asks for 0 or less.
constexpr uint32_t R3D_BLOCK_DEFAULT_ALIGN = 8;
// The largest size_words (24 bits) and so the largest request.
constexpr uint32_t R3D_BLOCK_MAX_WORDS = 0xFFFFFFu;
constexpr size_t R3D_BLOCK_MAX_SIZE = size_t(R3D_BLOCK_MAX_WORDS) * 4 - R3D_BLOCK_HEADER_SIZE;

// The header of every block. The fields keep their roles; on 64-bit the pointers come
// first so that the magic stays the last four bytes before the caller's area.
struct ResBlockHeader {
  ChainNode link;          // next sibling / address of the word pointing here (null: no parent)
  ChainNode* first_child;  // newest child's header, or null
  ResBlockHeader* self;    // the header itself; null once freed
  uint8_t size_words[3];   // 4-byte words: header + size rounded up to 4 (slack not counted)
  uint8_t class_id;        // 127 once freed
  uint32_t magic;          // 0xDEADBEEF, least significant byte first; 1 once freed
};
static_assert(sizeof(ResBlockHeader) == R3D_BLOCK_HEADER_SIZE, "header size");
static_assert(offsetof(ResBlockHeader, magic) + 4 == R3D_BLOCK_HEADER_SIZE, "magic ends the header");

// A destructor: (caller's area, class id, block size in bytes including the header).
typedef void (*R3dDestructor)(void* area, uint32_t class_id, uint32_t block_bytes);

// A class descriptor. Static data of the module that registers it.
struct ResBlockClass {
  intptr_t reserved;         // never read
  const char* identifier;    // the class's name (registries match names against it)
  uint32_t class_id;         // low byte: the id (0..255, never 127)
  R3dDestructor destructor;  // or null
  int32_t alignment;         // of the caller's area: 0 or less means 8, else a power of two
};

// Class ids of the library's blocks.
enum R3dClassId : uint8_t {
  R3D_CLASS_SCRATCH = 1,  // the scratch block; the configuration store and its entries
  R3D_CLASS_PIXBUF = 2,   // PixelBuffer record
  R3D_CLASS_PIXELS = 3,   // pixel memory of a memory pixel buffer
  R3D_CLASS_VERTICES = 4,
  R3D_CLASS_FACES = 5,
  R3D_CLASS_MODEL = 7,
  R3D_CLASS_MATERIAL = 8,
  R3D_CLASS_MATERIAL_LIST = 9,
  R3D_CLASS_NODE = 10,
  R3D_CLASS_LIGHT = 13,
  R3D_CLASS_CAMERA = 14,
  R3D_CLASS_BOUNDS = 15,
  R3D_CLASS_CLIP_PLANE = 16,
  R3D_CLASS_STRING = 17,  // r3d_res_strdup, r3d_mem_strdup
  R3D_CLASS_REGISTRY_NODE = 18,
  R3D_CLASS_TRANSFORM = 19,
  R3D_CLASS_FILE = 21,    // open file record; its destructor closes the host file
  R3D_CLASS_ANCHOR = 22,  // anchor blocks (size 0)
  R3D_CLASS_CHUNK_FILE = 25,
  R3D_CLASS_IMAGE = 26,
  R3D_CLASS_IMAGE_SECTIONS = 27,
  R3D_CLASS_IMAGE_EXPORTS = 28,
  R3D_CLASS_IMAGE_IMPORTS = 29,
  R3D_CLASS_TAG = 32,         // TagEntry
  R3D_CLASS_TAG_MAP = 33,     // member maps of a tag template
  R3D_CLASS_DRIVERS = 36,     // the driver table; temporary object arrays
  R3D_CLASS_LEXER = 37,       // Lexer, its token buffer and its sources
  R3D_CLASS_CHILD_LIST = 38,  // child-list head of a container driver object
  R3D_CLASS_CHILD_NODE = 39,  // child node of a container driver object
  R3D_CLASS_ENABLES = 40,
  R3D_CLASS_GEOMETRY = 42,
  R3D_CLASS_BUCKETS = 43,
  R3D_CLASS_TEMPLATE = 45,  // tag template
  R3D_CLASS_VALUES = 128,   // tag matchers, configuration values
};

// The class table (null for an id that no class has registered).
extern const ResBlockClass* g_r3d_class_table[256];

// ---- memory outside the tree (no header, no parent) ----

// size bytes from the allocator hook, zero-filled; null when there is no memory.
void* r3d_mem_allocate(size_t size, uint32_t class_id);
// count x size bytes, zero-filled; null on overflow or when there is no memory.
void* r3d_mem_calloc(size_t count, size_t size, uint32_t class_id);
// Hands the memory to the hook's free (null does nothing).
void r3d_mem_free(void* memory);
// The hook's inquire answer.
uint32_t r3d_mem_inquire(int32_t kind);
// The hook's alignment for the class, or 0 when the hook has none.
uint32_t r3d_mem_alignment(uint32_t class_id);
// A copy of the text (length + 1 bytes, class 17); null for a null text or no memory.
char* r3d_mem_strdup(const char* text);

// ---- blocks ----

// A zero-filled block of size bytes at the front of the parent's children (parent null:
// no parent). Null when there is no memory, the size is above R3D_BLOCK_MAX_SIZE or
// the class's alignment cannot be met (each also reported).
void* r3d_res_allocate(void* parent, size_t size, uint32_t class_id);
// Frees the block and its subtree: the block's destructor runs first, then its children
// are freed, newest first, each in the same way. Null and freed blocks do nothing.
void r3d_res_free(void* block);
// The same without this block's destructor (its descendants still get theirs).
void r3d_res_free_silent(void* block);
// Moves the block to the front of the new parent's children; returns the block.
void* r3d_res_add_child(void* parent, void* block);
// Unlinks the block from its parent (it and its subtree stay allocated); returns it.
void* r3d_res_remove(void* block);
// 1 when the block is a direct child of the parent, else 0.
int32_t r3d_res_is_child(const void* parent, const void* block);
// The block's class id.
uint8_t r3d_res_class_of(const void* block);
// The requested size rounded up to a multiple of 4.
size_t r3d_res_size(const void* block);
// r3d_res_size of the block and all its descendants.
size_t r3d_res_size_total(const void* block);
// callback(child's area, user) for each direct child, newest first; the first non-zero
// result, else 0.
typedef int32_t (*R3dBlockEnumFn)(void* child, void* user);
int32_t r3d_res_enum_children(void* block, R3dBlockEnumFn callback, void* user);
// 1 when the header's self pointer and magic are those of a live block.
int32_t r3d_res_check(const void* block);
// A child block of class 17 holding a copy of the text (null text: null).
char* r3d_res_strdup(void* parent, const char* text);
// Writes one line per block of the subtree (indented two spaces per level) through
// callback(text, user); a block of an unregistered class gets one line and its children
// are not visited. Returns the result of the last callback.
typedef int32_t (*R3dTextFn)(const char* text, void* user);
int32_t r3d_res_dump(void* block, R3dTextFn callback, void* user);
// The identifier of the registered class, or "(no class)".
const char* r3d_res_class_identifier(uint32_t class_id);
// The header of a block (found through the zero gap).
ResBlockHeader* r3d_res_header(const void* block);
