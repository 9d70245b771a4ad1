// Generic methods of driver objects: tag queries over templates, and containers.
#include "r3d/core/r3d_object.h"

#include <cstring>

#include "r3d/core/r3d_block.h"
#include "r3d/core/r3d_core.h"
#include "r3d/core/r3d_error.h"
#include "r3d/core/r3d_registry.h"

// Answers tag queries about driver objects and keeps the child lists of containers. A query
// fetches the object's template through its method table and leaves the lookup to the template
// functions. Children hang on a chain of small nodes, newest first, and a search walks that chain
// testing class tag, name pattern and, when a tag list is given, a matcher. The matcher is made
// before the walk, reused from child to child and freed after it. Removing a child frees its node
// but not the child; r3d_obj_free_matching does both.
#define R3D_SOURCE "r3d_object"

namespace {

// Null stands alike for a missing object, table, slot or template, so the query methods need a
// single test before they report 4097.
TagTemplate* template_of(DriverObject* self) {
  return self && self->methods && self->methods->tag_template ? self->methods->tag_template(self) : nullptr;
}

// The result is the address of the list's head: an empty list gives a non-null pointer to a null
// head, while null means that the container has no list.
ChainNode** child_list_of(DriverObject* container) {
  if (!container || !container->methods) return nullptr;
  const ContainerMethods* m = r3d_obj_container(container);
  return m->child_list ? m->child_list(container) : nullptr;
}

// The cast holds because link is the first member of ObjChildNode; moving it would break the walks
// below.
ObjChildNode* node_of(ChainNode* link) { return reinterpret_cast<ObjChildNode*>(link); }

// The container's own matcher slots, or the generic ones.
void* matcher_new(DriverObject* container, uint32_t class_tag, const TagValue* list) {
  // The three matcher slots belong together. The generic test and free expect the block that
  // r3d_obj_matcher_new makes, so a container whose slot 18 returns something else has to fill
  // slots 19 and 20 too.
  const ContainerMethods* m = r3d_obj_container(container);
  return m->matcher_new ? m->matcher_new(container, class_tag, list) : r3d_obj_matcher_new(container, class_tag, list);
}
int32_t matcher_test(DriverObject* container, DriverObject* child, void* matcher) {
  const ContainerMethods* m = r3d_obj_container(container);
  return m->matcher_test ? m->matcher_test(container, child, matcher) : r3d_obj_matcher_test(container, child, matcher);
}
void matcher_free(DriverObject* container, void* matcher) {
  const ContainerMethods* m = r3d_obj_container(container);
  if (m->matcher_free)
    m->matcher_free(container, matcher);
  else
    r3d_obj_matcher_free(container, matcher);
}

bool child_matches(DriverObject* container, DriverObject* child, uint32_t class_tag, const char* pattern,
                   void* matcher) {
  // The matcher comes last because it copies the tag list and queries the child, work that is
  // wasted on a child its class or name already rules out.
  if (class_tag && r3d_obj_class_tag(child) != class_tag) return false;
  if (!r3d_name_match(pattern, r3d_obj_identifier(child))) return false;
  return !matcher || matcher_test(container, child, matcher);
}

// A matcher: the caller's list, a working copy that the children's values go into, and
// a value buffer that grows as children need.
struct Matcher {
  // list, work and buffer are allocated under the matcher's own block, and r3d_obj_matcher_free
  // frees that block alone.
  TagValue* list;
  TagValue* work;
  size_t pairs;  // including the end pair
  void* buffer;
  size_t buffer_size;
};

}  // namespace

const char* r3d_obj_identifier(DriverObject* object) {
  return object && object->methods && object->methods->identifier ? object->methods->identifier(object) : nullptr;
}

uint32_t r3d_obj_class_tag(DriverObject* object) {
  return object && object->methods && object->methods->class_tag ? object->methods->class_tag(object) : 0;
}

int32_t r3d_obj_query(DriverObject* self, intptr_t* value, uint32_t tag) {
  TagTemplate* t = template_of(self);
  if (!t) {
    *value = 0;
    return R3D_ERR_TAG_UNKNOWN;
  }
  return r3d_tmpl_query(value, nullptr, 0, tag, self, t);
}

int32_t r3d_obj_query_buffer(DriverObject* self, intptr_t* value, void* buffer, size_t size, uint32_t tag) {
  TagTemplate* t = template_of(self);
  if (!t) {
    *value = 0;
    return R3D_ERR_TAG_UNKNOWN;
  }
  return r3d_tmpl_query(value, buffer, size, tag, self, t);
}

int32_t r3d_obj_query_many(DriverObject* self, TagValue* list, void* buffer, size_t size, int32_t* count) {
  TagTemplate* t = template_of(self);
  if (!t) {
    if (count) *count = 0;
    return R3D_ERR_TAG_UNKNOWN;
  }
  return r3d_tmpl_query_list(list, buffer, size, count, self, t);
}

int32_t r3d_obj_query_many_size(DriverObject* self, size_t* size, const TagValue* list) {
  TagTemplate* t = template_of(self);
  if (!t) {
    *size = 0;
    return R3D_ERR_TAG_UNKNOWN;
  }
  return r3d_tmpl_query_list_size(size, list, self, t);
}

int32_t r3d_obj_query_all(DriverObject* self, TagValue* out, size_t size) {
  TagTemplate* t = template_of(self);
  // Without a template nothing is written to out, not even an end pair, so a caller must test the
  // result before reading the list.
  if (!t) return R3D_ERR_TAG_UNKNOWN;
  return r3d_tmpl_query_all(out, size, self, t);
}

int32_t r3d_obj_query_all_size(DriverObject* self, size_t* size) {
  TagTemplate* t = template_of(self);
  if (!t) {
    *size = 0;
    return R3D_ERR_TAG_UNKNOWN;
  }
  return r3d_tmpl_query_all_size(size, self, t);
}

void r3d_obj_free(DriverObject* object) {
  if (object && object->methods && object->methods->free) object->methods->free(object);
}

ChainNode** r3d_obj_list_new(void* parent) {
  return static_cast<ChainNode**>(r3d_res_allocate(parent, sizeof(ChainNode*), R3D_CLASS_CHILD_LIST));
}

int32_t r3d_obj_add(DriverObject* container, DriverObject* child) {
  ChainNode** head = child_list_of(container);
  if (!head) return R3D_ERR_NOT_FOUND;
  // The node belongs to the list's head block; the child is merely pointed to. Duplicates are not
  // looked for: a child added twice has two nodes, and r3d_obj_remove takes off the newer one.
  auto* node = static_cast<ObjChildNode*>(r3d_res_allocate(head, sizeof(ObjChildNode), R3D_CLASS_CHILD_NODE));
  if (!node) return R3D_ERR_NO_MEMORY;
  node->child = child;
  // Adding at the head keeps the chain newest first, the order that r3d_obj_find,
  // r3d_obj_find_many and r3d_obj_remove_first depend on.
  r3d_chain_add_head(head, &node->link);
  return R3D_OK;
}

int32_t r3d_obj_remove(DriverObject* container, DriverObject* child) {
  ChainNode** head = child_list_of(container);
  if (!head) return R3D_ERR_NOT_FOUND;
  for (ChainNode* n = *head; n; n = n->next)
    if (node_of(n)->child == child) {
      // The walk has to end here, since n->next cannot be read once the node is freed.
      r3d_chain_unlink(n);
      r3d_res_free(n);
      return R3D_OK;
    }
  return R3D_ERR_NOT_FOUND;
}

int32_t r3d_obj_remove_first(DriverObject* container, DriverObject** child) {
  *child = nullptr;
  ChainNode** head = child_list_of(container);
  if (!head || !*head) return R3D_ERR_NOT_FOUND;
  // The head is the newest child. Calling this until it returns 4098 empties the list, and the
  // caller is left holding each child it was given.
  ChainNode* n = r3d_chain_remove_head(head);
  *child = node_of(n)->child;
  r3d_res_free(n);
  return R3D_OK;
}

int32_t r3d_obj_find(DriverObject* container, DriverObject** out, uint32_t class_tag, const char* pattern,
                     const TagValue* list) {
  *out = nullptr;
  ChainNode** head = child_list_of(container);
  if (!head) return R3D_ERR_NOT_FOUND;
  void* matcher = list ? matcher_new(container, class_tag, list) : nullptr;
  // A null matcher is normal without a list. With one it means that memory ran out, and going on
  // would accept children by class and name alone.
  if (list && !matcher) return R3D_ERR_NO_MEMORY;
  // Every child is tested; the last match in chain order is the earliest added.
  for (ChainNode* n = *head; n; n = n->next)
    if (child_matches(container, node_of(n)->child, class_tag, pattern, matcher)) *out = node_of(n)->child;
  if (matcher) matcher_free(container, matcher);
  return *out ? R3D_OK : R3D_ERR_NOT_FOUND;
}

int32_t r3d_obj_find_many(DriverObject* container, DriverObject** out, int32_t max, int32_t* count, uint32_t class_tag,
                          const char* pattern, const TagValue* list) {
  int32_t found = 0;
  if (count) *count = 0;
  ChainNode** head = child_list_of(container);
  if (!head) return R3D_ERR_NOT_FOUND;
  void* matcher = list ? matcher_new(container, class_tag, list) : nullptr;
  if (list && !matcher) return R3D_ERR_NO_MEMORY;
  for (ChainNode* n = *head; n; n = n->next)
    if (child_matches(container, node_of(n)->child, class_tag, pattern, matcher)) {
      // Counting goes on after out is full: with max 2 and five matches, out gets the two newest,
      // count becomes 5 and the result is 4100.
      if (found < max) out[found] = node_of(n)->child;
      found++;
    }
  if (matcher) matcher_free(container, matcher);
  if (count) *count = found;
  return found > max ? R3D_ERR_BUFFER_SMALL : R3D_OK;
}

int32_t r3d_obj_count(DriverObject* container, int32_t* count, uint32_t class_tag, const char* pattern,
                      const TagValue* list) {
  // With max 0 the test found < max fails for every match, so the null out is never written. No
  // match at all gives 0 > 0, which is already R3D_OK.
  const int32_t r = r3d_obj_find_many(container, nullptr, 0, count, class_tag, pattern, list);
  return r == R3D_ERR_BUFFER_SMALL ? R3D_OK : r;  // no room was given: every match is "too many"
}

void* r3d_obj_matcher_new(DriverObject*, uint32_t, const TagValue* list) {
  if (!list) return nullptr;
  auto* m = static_cast<Matcher*>(r3d_res_allocate(g_r3d_anchor, sizeof(Matcher), R3D_CLASS_VALUES));
  if (!m) return nullptr;
  // The extra pair is the end pair, which has to be copied too: a list of two tags takes three
  // pairs.
  m->pairs = r3d_tagval_length(list) + 1;
  m->list = static_cast<TagValue*>(r3d_res_allocate(m, m->pairs * sizeof(TagValue), R3D_CLASS_VALUES));
  m->work = static_cast<TagValue*>(r3d_res_allocate(m, m->pairs * sizeof(TagValue), R3D_CLASS_VALUES));
  if (!m->list || !m->work) {
    // Frees the matcher together with whichever of the two copies was made under it.
    r3d_res_free(m);
    return nullptr;
  }
  std::memcpy(m->list, list, m->pairs * sizeof(TagValue));
  // buffer and buffer_size are not set here; the first test relies on them starting as null and 0.
  return m;
}

int32_t r3d_obj_matcher_test(DriverObject*, DriverObject* child, void* matcher) {
  if (!matcher) return 1;
  auto* m = static_cast<Matcher*>(matcher);
  // Each child starts from the list's own values, so that a tag this child does not
  // know is never compared with a value the previous child gave.
  std::memcpy(m->work, m->list, m->pairs * sizeof(TagValue));
  const ObjMethods* methods = child ? child->methods : nullptr;
  // A child that cannot be queried leaves the work copy equal to the list, so the comparison
  // accepts it.
  if (!methods || !methods->query_list) return r3d_tagval_equal(m->work, m->list);
  size_t need = 0;
  if (methods->query_list_size) methods->query_list_size(child, &need, m->work);
  if (need > m->buffer_size) {
    // The old values need no saving: the work copy was just reset from the list and no longer
    // refers to them. The buffer only grows, so children with smaller needs reuse it.
    r3d_res_free(m->buffer);
    m->buffer = r3d_res_allocate(m, need, R3D_CLASS_VALUES);
    m->buffer_size = m->buffer ? need : 0;
    // Without memory the child counts as not matching, and the size of 0 makes the next child that
    // needs room try again.
    if (!m->buffer) return 0;
  }
  int32_t filled = 0;
  // The result and the filled count are not looked at; the comparison below decides from whatever
  // values the child wrote.
  methods->query_list(child, m->work, m->buffer, m->buffer_size, &filled);
  return r3d_tagval_equal(m->work, m->list);
}

void r3d_obj_matcher_free(DriverObject*, void* matcher) { r3d_res_free(matcher); }

int32_t r3d_obj_free_matching(DriverObject* container, uint32_t class_tag, const char* pattern, const TagValue* list) {
  // The container must not be null and its table must be a ContainerMethods, as it is read without
  // a test.
  const ContainerMethods* m = r3d_obj_container(container);
  int32_t count = 0;
  // The matches are counted, then gathered, and only then removed, because removing a child during
  // the walk would free the node the walk stands on.
  int32_t r = m->count ? m->count(container, &count, class_tag, pattern, list)
                       : r3d_obj_count(container, &count, class_tag, pattern, list);
  if (r != R3D_OK) return r;
  if (count <= 0) return R3D_OK;
  auto** found = static_cast<DriverObject**>(r3d_mem_calloc(size_t(count), sizeof(DriverObject*), R3D_CLASS_DRIVERS));
  if (!found) return R3D_ERR_NO_MEMORY;
  int32_t got = 0;
  if (m->find_many)
    m->find_many(container, found, count, &got, class_tag, pattern, list);
  else
    r3d_obj_find_many(container, found, count, &got, class_tag, pattern, list);
  // got reports the matches found, which can exceed the entries stored, so it is held to the
  // array's size.
  if (got > count) got = count;
  for (int32_t i = 0; i < got; i++) {
    // Removal comes before the free, so that the list does not point to an object that is already
    // gone.
    if (m->remove)
      m->remove(container, found[i]);
    else
      r3d_obj_remove(container, found[i]);
    r3d_obj_free(found[i]);
  }
  r3d_mem_free(found);
  return R3D_OK;
}

void r3d_obj_nop() {}
