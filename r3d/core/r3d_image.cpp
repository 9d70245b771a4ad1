// The image list: built-in images, references, loading through the parser and the host
// loader, and export lookup.
#include "r3d/core/r3d_image.h"

#include <cstdio>
#include <cstring>

#include "r3d/core/r3d_block.h"
#include "r3d/core/r3d_core.h"
#include "r3d/core/r3d_error.h"
#include "r3d/core/r3d_object.h"
#include "r3d/core/r3d_registry.h"
#include "r3d/core/r3d_tags.h"

// Driver modules are kept as Image records in one list and shared by reference count. A request by
// name goes first to the list; on a miss the name's extension decides whether the parser or the
// host loader is tried first, and the loaded record is linked at the head. Export lookups branch
// on the image kind: host images ask the host's hooks, the others use the record's own sorted
// tables. The core's life cycle runs the list init, then the built-in registration, and at the end
// the list end before the anchor's blocks go; s_ending carries that last step over to the
// destructor.
#define R3D_SOURCE "r3d_image"

// The two end nodes point at each other, which is an empty list even before r3d_image_list_init
// has run.
ListHeader g_r3d_images = {{&g_r3d_images.tail, nullptr}, {nullptr, &g_r3d_images.head}};
void* g_r3d_image_pair[2] = {nullptr, nullptr};

// ".drv" is not cut from names, so "soft.drv" keeps its extension and picks the parser first in
// r3d_image_reference, while "soft.dll" arrives there as plain "soft".
const char* const g_r3d_image_known_ext[3] = {".dll", ".so", ".mod"};
const char* const g_r3d_image_own_ext[2] = {".dll", ".drv"};

namespace {

// The library functions the core offers to drivers, sorted by name.
const char* const s_core_names[] = {
    "r3d_err_assert", "r3d_err_fatal",  "r3d_err_warning",   "r3d_mem_allocate", "r3d_mem_free",  "r3d_obj_add",
    "r3d_obj_count",  "r3d_obj_find",   "r3d_obj_find_many", "r3d_obj_list_new", "r3d_obj_query", "r3d_res_allocate",
    "r3d_res_free",   "r3d_tag_create", "r3d_tmpl_allocate", "r3d_tmpl_query",   "r3d_tmpl_set",
};
// Runs parallel to s_core_names: entry i is the function of name i, so both lists change together.
const R3dProc s_core_functions[] = {
    reinterpret_cast<R3dProc>(&r3d_err_assert),    reinterpret_cast<R3dProc>(&r3d_err_fatal),
    reinterpret_cast<R3dProc>(&r3d_err_warning),   reinterpret_cast<R3dProc>(&r3d_mem_allocate),
    reinterpret_cast<R3dProc>(&r3d_mem_free),      reinterpret_cast<R3dProc>(&r3d_obj_add),
    reinterpret_cast<R3dProc>(&r3d_obj_count),     reinterpret_cast<R3dProc>(&r3d_obj_find),
    reinterpret_cast<R3dProc>(&r3d_obj_find_many), reinterpret_cast<R3dProc>(&r3d_obj_list_new),
    reinterpret_cast<R3dProc>(&r3d_obj_query),     reinterpret_cast<R3dProc>(&r3d_res_allocate),
    reinterpret_cast<R3dProc>(&r3d_res_free),      reinterpret_cast<R3dProc>(&r3d_tag_create),
    reinterpret_cast<R3dProc>(&r3d_tmpl_allocate), reinterpret_cast<R3dProc>(&r3d_tmpl_query),
    reinterpret_cast<R3dProc>(&r3d_tmpl_set),
};
constexpr uint32_t CORE_EXPORTS = sizeof s_core_names / sizeof s_core_names[0];
static_assert(sizeof s_core_functions / sizeof s_core_functions[0] == CORE_EXPORTS, "one function per name");
// Name i maps to function i. A new name needs its number here too: a shorter initializer compiles
// and leaves 0, the first function, in the last place.
constexpr uint16_t s_core_ordinals[CORE_EXPORTS] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// Set while the list is being emptied at the core's end: image blocks then go with the
// anchor, and their imports were taken out of the list already.
bool s_ending = false;

constexpr size_t NAME_SIZE = 256;

// The cast holds only while link is the first member of Image.
Image* image_of(ListNode* node) { return reinterpret_cast<Image*>(node); }

// A node in the list has a neighbour or an end node on each side, so two null pointers mean that
// it is outside.
bool linked(const Image* image) { return image->link.next != nullptr || image->link.back != nullptr; }

// Copies the name and cuts its last extension when it is a known one.
void base_name(const char* name, char* out) {
  std::snprintf(out, NAME_SIZE, "%s", name ? name : "");
  // Only the last extension goes: "a.b.dll" becomes "a.b", and "a.b" stays as it is.
  char* dot = std::strrchr(out, '.');
  if (!dot) return;
  for (const char* ext : g_r3d_image_known_ext)
    if (r3d_name_equal_nocase(dot, ext)) {
      *dot = 0;
      return;
    }
}

// The text after a name's first dot, with the dot ("" when none).
const char* first_extension(const char* name) {
  const char* dot = std::strchr(name, '.');
  return dot ? dot : "";
}

// A name made a list identifier: cut at its first dot, in a class-17 child of the image.
const char* identifier_of(Image* image, const char* name) {
  char text[NAME_SIZE];
  std::snprintf(text, sizeof text, "%s", name);
  if (char* dot = std::strchr(text, '.')) *dot = 0;
  return r3d_res_strdup(image, text);
}

Image* load_parsed(const char* file) {
  const HostOps* host = r3d_host_ops();
  char path[1100];
  if (host->module_path) {
    // A name that the host refuses ends the attempt; without the hook the name itself serves as
    // the path.
    if (!host->module_path(file, path, sizeof path)) return nullptr;
  } else {
    std::snprintf(path, sizeof path, "%s", file);
  }
  return r3d_image_load_pe(path);
}

Image* load_host(const char* name) {
  const HostOps* host = r3d_host_ops();
  if (!host->module_load) return nullptr;
  void* handle = host->module_load(name);
  if (!handle) return nullptr;
  // The record is made after the module is loaded, so a failure here has to give the module back.
  // Fields not set below (link, imports) are read later, so the code counts on a zeroed block.
  auto* image = static_cast<Image*>(r3d_res_allocate(g_r3d_anchor, sizeof(Image), R3D_CLASS_IMAGE));
  if (!image) {
    if (host->module_release) host->module_release(handle);
    return nullptr;
  }
  image->kind = R3D_IMAGE_HOST;
  image->host_handle = handle;
  image->identifier = identifier_of(image, name);
  image->ref_count = 1;
  return image;
}

Image* load_parsed_with(const char* base, const char* ext) {
  // Room for 255 characters of base, a four-character extension and the zero.
  char file[NAME_SIZE + 8];
  std::snprintf(file, sizeof file, "%s%s", base, ext);
  return load_parsed(file);
}

// The export index of exactly this name: the hint first, then a binary search.
int32_t search(const Image* image, const char* symbol, int32_t hint) {
  if (!image->names || !image->name_ordinals) return -1;
  const int32_t count = int32_t(image->name_count);
  if (hint >= 0 && hint < count && image->names[hint] && std::strcmp(image->names[hint], symbol) == 0)
    return image->name_ordinals[hint];
  // Needs strcmp order. For "r3d_mem_free" among the 17 core names the probes are 8, 3, 5 and 4,
  // and the answer is the ordinal entry of name 4.
  int32_t low = 0, high = count - 1;
  while (low <= high) {
    const int32_t mid = low + (high - low) / 2;
    const int c = std::strcmp(image->names[mid], symbol);
    if (c == 0) return image->name_ordinals[mid];
    if (c < 0)
      low = mid + 1;
    else
      high = mid - 1;
  }
  return -1;
}

}  // namespace

// The values follow the field order of Image; the 1 after the zero count is the ordinal base.
Image g_r3d_core_image = {{nullptr, nullptr},
                          "r3dcore",
                          R3D_IMAGE_BUILTIN,
                          0,
                          1,
                          CORE_EXPORTS,
                          s_core_functions,
                          CORE_EXPORTS,
                          s_core_names,
                          s_core_ordinals,
                          0,
                          nullptr,
                          0,
                          nullptr,
                          nullptr,
                          nullptr,
                          nullptr,
                          nullptr,
                          0};

int32_t r3d_image_register(Image* image) {
  if (!image) return 0;
  // The strict comparison also catches duplicate names, for which the binary search could give
  // either one.
  for (uint32_t i = 1; image->names && i < image->name_count; i++)
    R3D_ASSERT(std::strcmp(image->names[i - 1], image->names[i]) < 0);
  // Linking a node a second time would break the chain, so a repeated call changes nothing.
  if (!linked(image)) r3d_list_add_head(&g_r3d_images, &image->link);
  return 1;
}

int32_t r3d_image_unregister(Image* image) {
  if (image && linked(image)) r3d_list_unlink(&image->link);
  return 1;
}

Image* r3d_image_find(const char* name) {
  char base[NAME_SIZE];
  base_name(name, base);
  // The newest match wins. No reference is added, so the result stays valid only as long as
  // someone else holds the image.
  for (ListNode* n = r3d_list_first(&g_r3d_images); n; n = r3d_list_next(n))
    if (r3d_name_match(base, image_of(n)->identifier)) return image_of(n);
  return nullptr;
}

Image* r3d_image_reference(const char* name) {
  R3D_ASSERT(name != nullptr);
  if (!name) return nullptr;
  char base[NAME_SIZE];
  base_name(name, base);
  if (Image* found = r3d_image_find(base)) {
    found->ref_count++;
    return found;
  }
  // An empty name can only be answered from the list; there is no file to try.
  if (!*base) return nullptr;
  const char* ext = first_extension(base);
  Image* image = nullptr;
  // For "soft" the tries are the parser on "soft.dll", the host loader on "soft", then the parser
  // on "soft.drv".
  if (!*ext) {
    image = load_parsed_with(base, g_r3d_image_own_ext[0]);
    if (!image) image = load_host(base);
    if (!image) image = load_parsed_with(base, g_r3d_image_own_ext[1]);
  } else if (r3d_name_equal_nocase(ext, g_r3d_image_own_ext[0]) ||
             r3d_name_equal_nocase(ext, g_r3d_image_own_ext[1])) {
    image = load_parsed(base);
    if (!image) image = load_host(base);
  } else {
    image = load_host(base);
    if (!image) image = load_parsed(base);
  }
  if (!image) return nullptr;
  // The loaders set the identifier themselves; this is a second attempt for when their copy gave
  // null.
  if (!image->identifier) image->identifier = identifier_of(image, base);
  r3d_list_add_head(&g_r3d_images, &image->link);
  return image;
}

void r3d_image_dereference(Image* image) {
  if (!image) return;
  // A built-in image starts at count 0, so a surplus release takes it to -1 and the branch below
  // puts it back to 0.
  if (--image->ref_count > 0) return;
  if (image->kind == R3D_IMAGE_BUILTIN) {
    image->ref_count = 0;
    return;
  }
  if (image->kind == R3D_IMAGE_HOST) {
    const HostOps* host = r3d_host_ops();
    if (image->host_handle && host->module_release) host->module_release(image->host_handle);
    image->host_handle = nullptr;
  }
  // Unlinked before the block is freed, or the list would run through freed memory.
  if (linked(image)) r3d_list_unlink(&image->link);
  r3d_res_free(image);
}

int32_t r3d_image_export_index(const Image* image, const char* symbol, int32_t hint) {
  if (!image || !symbol || image->kind == R3D_IMAGE_HOST) return -1;
  int32_t index = search(image, symbol, hint);
  // The hint goes with each spelling, since it is only taken when the name at that index is equal.
  if (index < 0 && symbol[0] == '_') index = search(image, symbol + 1, hint);
  if (index < 0) {
    char prefixed[NAME_SIZE + 1];
    std::snprintf(prefixed, sizeof prefixed, "_%s", symbol);
    index = search(image, prefixed, hint);
  }
  // The range check lets callers index functions with any result that is not negative.
  return index >= 0 && uint32_t(index) < image->function_count ? index : -1;
}

R3dProc r3d_image_lookup_name(const Image* image, const char* symbol, int32_t hint) {
  if (!image || !symbol) return nullptr;
  // The host gets the symbol as it stands: neither the hint nor the underscore spellings apply
  // here.
  if (image->kind == R3D_IMAGE_HOST) {
    R3D_ASSERT(image->host_handle != nullptr);
    const HostOps* host = r3d_host_ops();
    return image->host_handle && host->module_symbol ? host->module_symbol(image->host_handle, symbol) : nullptr;
  }
  const int32_t index = r3d_image_export_index(image, symbol, hint);
  if (index < 0 || !image->functions) return nullptr;  // a parsed image hands out nothing
  return image->functions[index];
}

R3dProc r3d_image_lookup_ordinal(const Image* image, uint32_t ordinal) {
  if (!image) return nullptr;
  if (image->kind == R3D_IMAGE_HOST) {
    R3D_ASSERT(image->host_handle != nullptr);
    const HostOps* host = r3d_host_ops();
    return image->host_handle && host->module_ordinal ? host->module_ordinal(image->host_handle, ordinal) : nullptr;
  }
  // Signed 64 bits keep an ordinal below the base negative. With the core's base of 1, ordinal 0
  // gives -1 and null, 17 gives index 16, r3d_tmpl_set, and 18 is past the end.
  const int64_t index = int64_t(ordinal) - int64_t(image->ordinal_base);
  if (index < 0 || index >= int64_t(image->function_count) || !image->functions) return nullptr;
  return image->functions[index];
}

void r3d_image_release_imports(void* area, uint32_t, uint32_t) {
  auto* image = static_cast<Image*>(area);
  // The test is on imports and not on the count, because the parser sets import_count for its
  // import names and leaves imports null.
  if (s_ending || !image->imports) return;
  for (uint16_t i = 0; i < image->import_count; i++) r3d_image_dereference(image->imports[i]);
  // Cleared so that a second run finds nothing to release.
  image->imports = nullptr;
  image->import_count = 0;
}

void r3d_image_release_imports_other(void* area, uint32_t class_id, uint32_t block_bytes) {
  r3d_image_release_imports(area, class_id, block_bytes);
}

void* r3d_image_pair_get() { return g_r3d_image_pair[0]; }

// Returns the new first word, not the one it replaces.
void* r3d_image_pair_set(void* first, void* second) {
  g_r3d_image_pair[0] = first;
  g_r3d_image_pair[1] = second;
  return first;
}

void r3d_image_list_init() {
  r3d_list_init(&g_r3d_images);
  // Lets the destructor release imports again after an earlier end.
  s_ending = false;
}

void r3d_image_builtin_register() {
  // The record is static, so a count from an earlier run would otherwise carry over.
  g_r3d_core_image.ref_count = 0;
  r3d_image_register(&g_r3d_core_image);
}

void r3d_image_list_end() {
  r3d_image_unregister(&g_r3d_core_image);
  const HostOps* host = r3d_host_ops();
  while (ListNode* n = r3d_list_remove_head(&g_r3d_images)) {
    Image* image = image_of(n);
    // Cleared by hand so that linked() is false and a built-in image can be registered again.
    n->next = n->back = nullptr;
    if (image->kind == R3D_IMAGE_HOST && image->host_handle && host->module_release)
      host->module_release(image->host_handle);
    // The record itself stays allocated until the anchor goes; only the module is given back here.
    image->host_handle = nullptr;
    if (image->kind == R3D_IMAGE_BUILTIN) image->ref_count = 0;
  }
  // From here until the next init the destructor leaves imports alone, since the blocks they point
  // to may already be gone.
  s_ending = true;
}

void r3d_image_state_clear() {
  // Resets the header without visiting the nodes, so images still linked would keep stale links;
  // the list end has to come first.
  r3d_list_init(&g_r3d_images);
  g_r3d_image_pair[0] = g_r3d_image_pair[1] = nullptr;
  s_ending = false;
}
