// Base definitions of the 3D library: result codes, the named-item prefix that every
// registry item starts with, and the rule for "number or pointer" values.
//
// 64-bit rule: every value that the library holds as "a number or a pointer" (tag values,
// lexer token values, driver object slots, configuration values, the entry words of tag
// templates) is pointer-wide (intptr_t). Buffers are sized by sizeof of the records that
// go in them, never by 32-bit byte counts. Data arrays whose elements are plain numbers
// (vectors and matrices of integers, fixed-point values or floats) keep 4-byte elements.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Results of the library's operations; driver results pass through unchanged.
enum R3dResult : int32_t {
  R3D_OK = 0,
  R3D_ERR_TAG_UNKNOWN = 4097,    // the tag is not in the object's template
  R3D_ERR_NOT_FOUND = 4098,      // not found, or nothing to act on
  R3D_ERR_NO_MEMORY = 4099,      // out of memory
  R3D_ERR_BUFFER_SMALL = 4100,   // the caller's buffer or array is too small
  R3D_ERR_NOT_BEGUN = 4102,      // the module has not begun
  R3D_ERR_ALREADY_BEGUN = 4103,  // the module has already begun
};

// The prefix of every item kept in a registry: a word the registry never reads, then the
// pointer to the item's name text. Finds match their patterns against that name.
struct R3dNamed {
  intptr_t reserved;
  const char* identifier;
};

// The name of a registry item (the pointer in its second word).
inline const char* r3d_item_name(const void* item) { return static_cast<const R3dNamed*>(item)->identifier; }

// A value of type T read from or written to bytes at any address (records in files and
// in tag blocks need not be aligned).
template <typename T>
inline T r3d_load(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <typename T>
inline void r3d_store(uint8_t* p, T v) {
  std::memcpy(p, &v, sizeof v);
}
