// Driver objects: records whose first word is a method table. Every object answers the
// common slots 4 to 16 (free, identity, class, tag queries); containers (devices and
// services) add slots 17 to 26 over a child list. The tables are typed structs laid out
// slot by slot (slot n is the n-th pointer), so each kind of object extends the common
// part with its own slots (see the driver module interface and the pixel buffer).
// The generic implementations below serve every object whose slot 10 gives a template.
#pragma once

#include <cstddef>
#include <cstdint>

#include "r3d/core/r3d_list.h"
#include "r3d/core/r3d_tags.h"
#include "r3d/core/r3d_template.h"

struct DriverObject;
struct ObjMethods;

// A driver object: any record whose first word is its method table.
struct DriverObject {
  const ObjMethods* methods;
};

typedef void (*R3dMethod)();

// The common slots 0 to 16.
struct ObjMethods {
  R3dMethod reserved[4];                                                // 0-3: never called
  void (*free)(DriverObject* self);                                     // 4
  const char* (*identifier)(DriverObject* self);                        // 5
  uint32_t (*class_tag)(DriverObject* self);                            // 6
  int32_t (*is_class)(DriverObject* self, uint32_t tag);                // 7
  DriverObject* (*device)(DriverObject* self);                          // 8
  size_t (*memory_used)(DriverObject* self);                            // 9
  TagTemplate* (*tag_template)(DriverObject* self);                     // 10
  int32_t (*query)(DriverObject* self, intptr_t* value, uint32_t tag);  // 11
  int32_t (*query_buffer)(DriverObject* self, intptr_t* value, void* buffer, size_t size, uint32_t tag);  // 12
  int32_t (*query_list)(DriverObject* self, TagValue* list, void* buffer, size_t size, int32_t* count);   // 13
  int32_t (*query_list_size)(DriverObject* self, size_t* size, const TagValue* list);                     // 14
  int32_t (*query_all)(DriverObject* self, TagValue* out, size_t size);                                   // 15
  int32_t (*query_all_size)(DriverObject* self, size_t* size);                                            // 16
};

// The slots 17 to 26 of containers, after the common ones.
struct ContainerMethods {
  ObjMethods common;
  ChainNode** (*child_list)(DriverObject* self);                                       // 17
  void* (*matcher_new)(DriverObject* self, uint32_t class_tag, const TagValue* list);  // 18
  int32_t (*matcher_test)(DriverObject* self, DriverObject* child, void* matcher);     // 19
  void (*matcher_free)(DriverObject* self, void* matcher);                             // 20
  int32_t (*add)(DriverObject* self, DriverObject* child);                             // 21
  int32_t (*remove_first)(DriverObject* self, DriverObject** child);                   // 22
  int32_t (*remove)(DriverObject* self, DriverObject* child);                          // 23
  int32_t (*find)(DriverObject* self, DriverObject** out, uint32_t class_tag, const char* pattern,
                  const TagValue* list);  // 24
  int32_t (*find_many)(DriverObject* self, DriverObject** out, int32_t max, int32_t* count, uint32_t class_tag,
                       const char* pattern, const TagValue* list);  // 25
  int32_t (*count)(DriverObject* self, int32_t* count, uint32_t class_tag, const char* pattern,
                   const TagValue* list);  // 26
};

// Slot n sits at n pointers into the table.
static_assert(offsetof(ObjMethods, free) == 4 * sizeof(void*), "slot 4");
static_assert(offsetof(ObjMethods, query_all_size) == 16 * sizeof(void*), "slot 16");
static_assert(offsetof(ContainerMethods, child_list) == 17 * sizeof(void*), "slot 17");
static_assert(offsetof(ContainerMethods, count) == 26 * sizeof(void*), "slot 26");

// The container table of an object (its table must be a ContainerMethods).
inline const ContainerMethods* r3d_obj_container(const DriverObject* object) {
  return reinterpret_cast<const ContainerMethods*>(object->methods);
}

// A child node of a container (a block of class 39 under the child-list head block).
struct ObjChildNode {
  ChainNode link;
  DriverObject* child;
};

// Slot calls that tolerate a missing object or slot: the identifier (null), the class
// tag (0).
const char* r3d_obj_identifier(DriverObject* object);
uint32_t r3d_obj_class_tag(DriverObject* object);

// Slots 11 to 16 over the template from slot 10 (4097 without a template).
int32_t r3d_obj_query(DriverObject* self, intptr_t* value, uint32_t tag);
int32_t r3d_obj_query_buffer(DriverObject* self, intptr_t* value, void* buffer, size_t size, uint32_t tag);
int32_t r3d_obj_query_many(DriverObject* self, TagValue* list, void* buffer, size_t size, int32_t* count);
int32_t r3d_obj_query_many_size(DriverObject* self, size_t* size, const TagValue* list);
int32_t r3d_obj_query_all(DriverObject* self, TagValue* out, size_t size);
int32_t r3d_obj_query_all_size(DriverObject* self, size_t* size);

// Calls slot 4 when the object and its table are not null.
void r3d_obj_free(DriverObject* object);
// An empty child-list head block (class 38) under parent; null without memory.
ChainNode** r3d_obj_list_new(void* parent);
// The container methods (slots 17 to 26) over the child list of slot 17.
int32_t r3d_obj_add(DriverObject* container, DriverObject* child);            // 0, 4098 no child list, 4099
int32_t r3d_obj_remove(DriverObject* container, DriverObject* child);         // 0 or 4098
int32_t r3d_obj_remove_first(DriverObject* container, DriverObject** child);  // 0, or 4098 with null
// The earliest-added child whose class (slot 6) is class_tag (0: any), whose identifier
// (slot 5) matches the pattern and that the container's matcher for the list accepts.
int32_t r3d_obj_find(DriverObject* container, DriverObject** out, uint32_t class_tag, const char* pattern,
                     const TagValue* list);
// Stores the first max matches from the newest child on; count = all matches; 4100 when
// more than max match.
int32_t r3d_obj_find_many(DriverObject* container, DriverObject** out, int32_t max, int32_t* count, uint32_t class_tag,
                          const char* pattern, const TagValue* list);
int32_t r3d_obj_count(DriverObject* container, int32_t* count, uint32_t class_tag, const char* pattern,
                      const TagValue* list);
// A matcher for the list (null for a null list or without memory): a copy of the list
// whose values are queried from each child and compared with the list.
void* r3d_obj_matcher_new(DriverObject* container, uint32_t class_tag, const TagValue* list);
// 1 when the child answers the list's tags with the list's values (a null matcher
// accepts every child); tags the child does not know keep the list's own values.
int32_t r3d_obj_matcher_test(DriverObject* container, DriverObject* child, void* matcher);
void r3d_obj_matcher_free(DriverObject* container, void* matcher);
// Removes and frees every matching child; 0 or the count error.
int32_t r3d_obj_free_matching(DriverObject* container, uint32_t class_tag, const char* pattern, const TagValue* list);
// An empty method.
void r3d_obj_nop();
