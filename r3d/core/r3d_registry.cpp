// Registries, name patterns and the resource class registry.
#include "r3d/core/r3d_registry.h"

#include <cstdlib>

#include "r3d/core/r3d_core.h"
#include "r3d/core/r3d_error.h"

// Keeps lists of nodes that point to named items and finds the items by matching a pattern against
// their names. Finds, counts and removals walk from the head, where new nodes go, while
// enumeration walks from the tail. The resource class functions are a layer over one such
// registry, g_r3d_classes, and keep g_r3d_class_table in step with it, so a class can be reached
// by name or directly by id.
#define R3D_SOURCE "r3d_reg"

Registry g_r3d_classes;

// Class descriptors are registry items: their name sits where every item keeps it.
static_assert(offsetof(ResBlockClass, identifier) == offsetof(R3dNamed, identifier), "class name word");

namespace {

// A slash ends a pattern just as the zero does, so "abc/def" matches the name "abc".
bool pattern_end(char c) { return c == 0 || c == '/'; }

// Folds only ASCII letters and does not depend on the locale. Going through unsigned char keeps
// bytes above 127 from turning negative.
unsigned fold(char c) {
  unsigned u = static_cast<unsigned char>(c);
  return u >= 'a' && u <= 'z' ? u - ('a' - 'A') : u;
}

// The cast holds only while link is the first member of RegistryNode.
RegistryNode* node_of(ListNode* link) { return reinterpret_cast<RegistryNode*>(link); }

// Compares addresses, not names, and gives the newest node when an item was added more than once.
RegistryNode* find_node(const Registry* registry, const void* item) {
  for (ListNode* n = r3d_list_first(&registry->list); n; n = r3d_list_next(n))
    if (node_of(n)->item == item) return node_of(n);
  return nullptr;
}

}  // namespace

// Stars and question marks are plain characters here, and neither text may be null.
bool r3d_name_equal_nocase(const char* a, const char* b) {
  for (;; a++, b++) {
    unsigned ca = static_cast<unsigned char>(*a), cb = static_cast<unsigned char>(*b);
    if (ca >= 'A' && ca <= 'Z') ca += 'a' - 'A';
    if (cb >= 'A' && cb <= 'Z') cb += 'a' - 'A';
    if (ca != cb) return false;
    if (!ca) return true;
  }
}

// Tracing "a*bc" against "abxbc": the star first takes nothing, "b" matches and "c" fails on "x".
// The star then takes "b", fails again on "x", takes that too, and "bc" matches the rest.
int32_t r3d_name_match(const char* pattern, const char* name) {
  // This test must come first, so that a null pattern matches a null name as well.
  if (!pattern) return 1;
  if (!name) return 0;
  // Greedy matching with a return to the last star: the same answer as trying every
  // run for every star, in time linear in the name for each star.
  const char* star_p = nullptr;
  const char* star_n = nullptr;
  const char* p = pattern;
  const char* n = name;
  for (;;) {
    char c = *p;
    if (c == '*') {
      // Remembers the pattern after the star and the name position where its run begins, at first
      // an empty run. A later star replaces an earlier one.
      star_p = ++p;
      star_n = n;
      continue;
    }
    // When the pattern ends with name left over, control falls through to the retry: "*a" against
    // "aa" matches only after the star has taken the first letter.
    if (pattern_end(c)) {
      if (*n == 0) return 1;
    } else if (*n != 0 && (c == '?' || fold(c) == fold(*n))) {
      p++;
      n++;
      continue;
    }
    // Mismatch: let the last star take one more character, when there is one to take.
    if (!star_p || *star_n == 0) return 0;
    p = star_p;
    n = ++star_n;
  }
}

Registry* r3d_reg_init(Registry* registry) {
  r3d_list_init(&registry->list);
  registry->count = 0;
  return registry;
}

// Only the nodes are freed; the items stay with their owners. The link's address serves as the
// node's because link comes first.
Registry* r3d_reg_clear(Registry* registry) {
  while (ListNode* n = r3d_list_remove_head(&registry->list)) r3d_res_free(n);
  registry->count = 0;
  return registry;
}

// Duplicates are not looked for: an item added twice has two nodes, counts twice and needs two
// removals.
void* r3d_reg_add(Registry* registry, void* item) {
  auto* node =
      static_cast<RegistryNode*>(r3d_res_allocate(g_r3d_anchor, sizeof(RegistryNode), R3D_CLASS_REGISTRY_NODE));
  if (!node) return nullptr;
  node->item = item;
  r3d_list_add_head(&registry->list, &node->link);
  registry->count++;
  return item;
}

int32_t r3d_reg_add_many(Registry* registry, void* const* items, int32_t n) {
  int32_t added = 0;
  for (int32_t i = 0; i < n; i++)
    if (r3d_reg_add(registry, items[i])) added++;
  return added;
}

void* r3d_reg_remove(Registry* registry, const void* item) {
  RegistryNode* node = find_node(registry, item);
  if (!node) return nullptr;
  r3d_list_unlink(&node->link);
  r3d_res_free(node);
  registry->count--;
  return const_cast<void*>(item);
}

int32_t r3d_reg_remove_many(Registry* registry, void* const* items, int32_t n) {
  int32_t removed = 0;
  for (int32_t i = 0; i < n; i++)
    if (r3d_reg_remove(registry, items[i])) removed++;
  return removed;
}

// A null pattern gives the newest item. The hook is asked only after the whole list has failed,
// and its answer is returned unchecked.
void* r3d_reg_find(Registry* registry, const char* pattern) {
  for (ListNode* n = r3d_list_first(&registry->list); n; n = r3d_list_next(n)) {
    void* item = node_of(n)->item;
    if (r3d_name_match(pattern, r3d_item_name(item))) return item;
  }
  return registry->find_failed ? registry->find_failed(pattern) : nullptr;
}

// Unlike r3d_reg_find, this does not call the hook when nothing matches.
int32_t r3d_reg_find_many(Registry* registry, const char* pattern, void** out, int32_t max) {
  int32_t stored = 0;
  for (ListNode* n = r3d_list_first(&registry->list); n && stored < max; n = r3d_list_next(n)) {
    void* item = node_of(n)->item;
    if (r3d_name_match(pattern, r3d_item_name(item))) out[stored++] = item;
  }
  return stored;
}

int32_t r3d_reg_count(const Registry* registry, const char* pattern) {
  if (!pattern) return registry->count;
  int32_t count = 0;
  for (ListNode* n = r3d_list_first(&registry->list); n; n = r3d_list_next(n))
    if (r3d_name_match(pattern, r3d_item_name(node_of(n)->item))) count++;
  return count;
}

int32_t r3d_reg_enum(Registry* registry, const char* pattern, R3dItemFn callback, void* user) {
  R3D_ASSERT(callback != nullptr);
  if (!callback) return 0;
  ListNode* n = r3d_list_last(&registry->list);
  while (n) {
    // Only the current item may be removed by the callback: taking out the one in prev would leave
    // the walk on a freed node.
    ListNode* prev = r3d_list_prev(n);  // the callback may remove the item
    void* item = node_of(n)->item;
    if (!pattern || r3d_name_match(pattern, r3d_item_name(item))) {
      int32_t r = callback(item, user);
      if (r) return r;
    }
    n = prev;
  }
  return 0;
}

// ---- resource classes ----

const ResBlockClass* r3d_res_class_add(const ResBlockClass* descriptor) {
  // Only the low byte selects the table slot, so ids 0x102 and 2 share one.
  const uint32_t id = descriptor->class_id & 0xFF;
  R3D_ASSERT(id != R3D_CLASS_FREED);
  if (id == R3D_CLASS_FREED) return nullptr;
  // Registering comes first, so a failed node allocation leaves the table as it was. A later
  // descriptor with the same id takes over the slot.
  if (!r3d_reg_add(&g_r3d_classes, const_cast<ResBlockClass*>(descriptor))) return nullptr;
  g_r3d_class_table[id] = descriptor;
  return descriptor;
}

const ResBlockClass* r3d_res_class_remove(const ResBlockClass* descriptor) {
  if (!r3d_reg_remove(&g_r3d_classes, descriptor)) return nullptr;
  const uint32_t id = descriptor->class_id & 0xFF;
  // The slot may belong to a newer descriptor by now. If A and then B were added under one id,
  // removing A leaves B in place; removing B empties the slot and does not bring A back.
  if (g_r3d_class_table[id] == descriptor) g_r3d_class_table[id] = nullptr;
  return descriptor;
}

// The registry and the table keep pointers into this array, so it must stay in place until its
// classes are removed.
int32_t r3d_res_class_add_many(const ResBlockClass* descriptors, int32_t n) {
  int32_t added = 0;
  for (int32_t i = 0; i < n; i++)
    if (r3d_res_class_add(&descriptors[i])) added++;
  return added;
}

int32_t r3d_res_class_remove_many(const ResBlockClass* descriptors, int32_t n) {
  int32_t removed = 0;
  for (int32_t i = 0; i < n; i++)
    if (r3d_res_class_remove(&descriptors[i])) removed++;
  return removed;
}

const ResBlockClass* r3d_res_class_find(const char* pattern) {
  return static_cast<const ResBlockClass*>(r3d_reg_find(&g_r3d_classes, pattern));
}

int32_t r3d_res_class_find_many(const char* pattern, const ResBlockClass** out, int32_t max) {
  int32_t stored = 0;
  for (ListNode* n = r3d_list_first(&g_r3d_classes.list); n && stored < max; n = r3d_list_next(n)) {
    // Reads the name directly, which is the same word r3d_item_name uses for an item, as the
    // assertion at the top ensures.
    auto* cls = static_cast<const ResBlockClass*>(node_of(n)->item);
    if (r3d_name_match(pattern, cls->identifier)) out[stored++] = cls;
  }
  return stored;
}

int32_t r3d_res_class_count(const char* pattern) { return r3d_reg_count(&g_r3d_classes, pattern); }

int32_t r3d_res_class_enum(const char* pattern, R3dItemFn callback, void* user) {
  return r3d_reg_enum(&g_r3d_classes, pattern, callback, user);
}

R3dFindFailedFn r3d_res_class_hook_set(R3dFindFailedFn hook) {
  R3dFindFailedFn old = g_r3d_classes.find_failed;
  g_r3d_classes.find_failed = hook;
  return old;
}

void r3d_sort_array(void* base, size_t count, size_t element_size, int (*compare)(const void*, const void*)) {
  // Arrays of zero or one element never reach qsort, so base may be null for an empty one.
  // Elements that compare equal end up in no particular order.
  if (count > 1) std::qsort(base, count, element_size, compare);
}
