// Named registries, the name-pattern rule of every lookup in the 3D library, the resource
// class registry and a sort routine.
//
// A registry is a headed list of nodes that reference items (it does not own them);
// every item holds its name in its second word (R3dNamed). New items go to the head, so
// finds see the newest item first and r3d_reg_enum visits items in the order they came.
//
// Name patterns: '*' matches any run of characters (the shortest first), '?' exactly one
// character, a '/' or the end of the pattern ends it (the name must end there too), and
// the letters a to z match either case (no other characters are folded). A null pattern
// matches every name, including a null one; a non-null pattern never matches a null name.
#pragma once

#include <cstddef>
#include <cstdint>

#include "r3d/core/r3d_block.h"
#include "r3d/core/r3d_list.h"

// Called when a find matches nothing: (pattern) -> an item or null.
typedef void* (*R3dFindFailedFn)(const char* pattern);

struct Registry {
  ListHeader list;
  int32_t count;                // the number of nodes
  R3dFindFailedFn find_failed;  // or null
};

// A node of a registry: a block of class 18 under the core anchor.
struct RegistryNode {
  ListNode link;
  void* item;
};

// The registry of all registered class descriptors, newest first.
extern Registry g_r3d_classes;

// 1 when the name matches the pattern.
int32_t r3d_name_match(const char* pattern, const char* name);
// True when the two texts are equal without regard to the case of A to Z.
bool r3d_name_equal_nocase(const char* a, const char* b);

// An empty registry (the find-failed hook is not touched); returns it.
Registry* r3d_reg_init(Registry* registry);
// Frees every node; count 0. Returns the registry.
Registry* r3d_reg_clear(Registry* registry);
// A new node at the head; returns the item, or null when no node can be made.
void* r3d_reg_add(Registry* registry, void* item);
// Adds the n items in array order; returns the number added.
int32_t r3d_reg_add_many(Registry* registry, void* const* items, int32_t n);
// Frees the item's node; returns the item, or null when it is not registered.
void* r3d_reg_remove(Registry* registry, const void* item);
// Returns the number of items removed.
int32_t r3d_reg_remove_many(Registry* registry, void* const* items, int32_t n);
// The first matching item from the head; none: find_failed(pattern) when set, else null.
void* r3d_reg_find(Registry* registry, const char* pattern);
// Stores at most max matching items from the head into out; returns the number stored.
int32_t r3d_reg_find_many(Registry* registry, const char* pattern, void** out, int32_t max);
// The number of matching items (count itself for a null pattern).
int32_t r3d_reg_count(const Registry* registry, const char* pattern);
// callback(item, user) for each matching item from the tail to the head; the first
// non-zero result, else 0.
typedef int32_t (*R3dItemFn)(void* item, void* user);
int32_t r3d_reg_enum(Registry* registry, const char* pattern, R3dItemFn callback, void* user);

// Resource classes (over g_r3d_classes and g_r3d_class_table).
// Registers the descriptor and stores it in the table; returns it, or null on failure.
const ResBlockClass* r3d_res_class_add(const ResBlockClass* descriptor);
// Unregisters it and clears its table slot; returns it, or null when it was not registered.
const ResBlockClass* r3d_res_class_remove(const ResBlockClass* descriptor);
int32_t r3d_res_class_add_many(const ResBlockClass* descriptors, int32_t n);
int32_t r3d_res_class_remove_many(const ResBlockClass* descriptors, int32_t n);
const ResBlockClass* r3d_res_class_find(const char* pattern);
int32_t r3d_res_class_find_many(const char* pattern, const ResBlockClass** out, int32_t max);
int32_t r3d_res_class_count(const char* pattern);
int32_t r3d_res_class_enum(const char* pattern, R3dItemFn callback, void* user);
// Sets the class registry's find-failed hook; returns the previous one.
R3dFindFailedFn r3d_res_class_hook_set(R3dFindFailedFn hook);

// Sorts the array in place with the C library's quicksort.
void r3d_sort_array(void* base, size_t count, size_t element_size, int (*compare)(const void*, const void*));
