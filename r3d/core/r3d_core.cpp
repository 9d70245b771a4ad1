// Begin and end of the core, its class descriptors and the current screen.
#include "r3d/core/r3d_core.h"

#include <cstring>

#include "r3d/core/r3d_chunk.h"
#include "r3d/core/r3d_config.h"
#include "r3d/core/r3d_driver.h"
#include "r3d/core/r3d_error.h"
#include "r3d/core/r3d_fs.h"
#include "r3d/core/r3d_host.h"
#include "r3d/core/r3d_image.h"
#include "r3d/core/r3d_pixfile.h"
#include "r3d/core/r3d_registry.h"
#include "r3d/core/r3d_tags.h"

// Brings the core up and down on two levels. r3d_core_begin stacks the host layer and the pixel
// buffer module on top of r3d_res_begin, and r3d_core_end removes the drivers and then unwinds
// that stack in reverse. The resource level hangs its blocks under g_r3d_anchor, so one free
// releases them, after which clear_core_state resets the globals. Steps owned by images, drivers,
// chunk files and pixel buffers are reached through the table in s_ext, where a null entry is
// skipped.
#define R3D_SOURCE "r3d_core"

int32_t g_r3d_res_begun = 0;
int32_t g_r3d_core_begun = 0;
void* g_r3d_anchor = nullptr;
PixelBuffer* g_r3d_screen = nullptr;

namespace {

// The library's own parts: chunk files, images, drivers and the pixel buffer module.
void clear_parts() {
  r3d_image_state_clear();
  r3d_driver_state_clear();
}
// Despite its name this is the full default table. It is filled by position, so its order has to
// follow the fields of R3dCoreExt exactly.
const R3dCoreExt s_no_ext = {r3d_cfile_reset,
                             r3d_image_list_init,
                             r3d_driver_table_init,
                             r3d_driver_list_reset,
                             r3d_image_builtin_register,
                             r3d_image_list_end,
                             clear_parts,
                             r3d_image_release_imports,
                             r3d_driver_remove_all,
                             r3d_pix_begin,
                             r3d_pix_end};
const R3dCoreExt* s_ext = &s_no_ext;

// Image records release their imports through the image part's destructor.
void image_destroy(void* area, uint32_t class_id, uint32_t bytes) {
  // The table is looked up when an image record is freed, not when the class is registered, so the
  // table current at that moment decides what is released.
  if (s_ext->image_destroy) s_ext->image_destroy(area, class_id, bytes);
}

// Puts the class table, the class registry and the tag registry back to empty.
void clear_registries() {
  // Descriptors are only pointed to from this table, so zeroing it drops the registrations without
  // freeing anything.
  std::memset(g_r3d_class_table, 0, sizeof g_r3d_class_table);
  r3d_reg_init(&g_r3d_classes);
  g_r3d_classes.find_failed = nullptr;
  r3d_tag_end();
}

// Clears every piece of core state after the anchor is gone (or was never made).
void clear_core_state() {
  // Runs after the anchor has been freed, so the parts may only forget their pointers here and
  // must not free them again.
  if (s_ext->state_clear) s_ext->state_clear();
  g_r3d_res_begun = 0;
  clear_registries();
  // The hook tables go too. begin_failed puts the host's own back afterwards, while r3d_res_end
  // leaves them null.
  g_r3d_err_handler = nullptr;
  g_r3d_fs_ops = nullptr;
  g_r3d_alloc_ops = nullptr;
  g_r3d_anchor = nullptr;
  r3d_scratch_forget();
  r3d_config_forget();
}

}  // namespace

// The first two are installed in the table before anything else: registering a class
// allocates a registry node (class 18) under the anchor (class 22).
const ResBlockClass g_r3d_core_classes[] = {
    {0, "registry node", R3D_CLASS_REGISTRY_NODE, nullptr, 0},
    {0, "anchor", R3D_CLASS_ANCHOR, nullptr, 0},
    {0, "scratch", R3D_CLASS_SCRATCH, nullptr, 0},
    {0, "string", R3D_CLASS_STRING, nullptr, 0},
    {0, "file", R3D_CLASS_FILE, r3d_fs_close_host, 0},
    {0, "chunk file", R3D_CLASS_CHUNK_FILE, nullptr, 0},
    {0, "image", R3D_CLASS_IMAGE, image_destroy, 0},
    {0, "image sections", R3D_CLASS_IMAGE_SECTIONS, nullptr, 0},
    {0, "image exports", R3D_CLASS_IMAGE_EXPORTS, nullptr, 0},
    {0, "image imports", R3D_CLASS_IMAGE_IMPORTS, nullptr, 0},
    {0, "tag", R3D_CLASS_TAG, nullptr, 0},
    {0, "tag map", R3D_CLASS_TAG_MAP, nullptr, 0},
    {0, "driver table", R3D_CLASS_DRIVERS, nullptr, 0},
    {0, "lexer", R3D_CLASS_LEXER, nullptr, 0},
    {0, "child list", R3D_CLASS_CHILD_LIST, nullptr, 0},
    {0, "child node", R3D_CLASS_CHILD_NODE, nullptr, 0},
    {0, "tag template", R3D_CLASS_TEMPLATE, nullptr, 0},
    {0, "values", R3D_CLASS_VALUES, nullptr, 0},
};
// Derived from the array, 18 entries at present, so a new class needs only a new row.
// r3d_res_begin compares the number of classes registered with it.
const int32_t g_r3d_core_class_count = int32_t(sizeof g_r3d_core_classes / sizeof g_r3d_core_classes[0]);

// The built-in table is reported as null and null selects it again, so passing the returned value
// back later restores the previous state in either case. Swap tables only while the core is not
// begun, or the end steps of one table would run against the begin steps of another.
const R3dCoreExt* r3d_core_ext_set(const R3dCoreExt* ext) {
  const R3dCoreExt* old = s_ext == &s_no_ext ? nullptr : s_ext;
  s_ext = ext ? ext : &s_no_ext;
  return old;
}

namespace {
// A begin that fails leaves the host's hook tables as they were before it.
int32_t begin_failed(void* anchor, int32_t result, const ErrorHandler* err, const FilesystemOps* fs,
                     const AllocatorOps* alloc) {
  // The anchor is freed before the state is cleared, because clear_core_state resets the class
  // table and the allocator hooks.
  r3d_res_free(anchor);
  clear_core_state();
  g_r3d_err_handler = err;
  g_r3d_fs_ops = fs;
  g_r3d_alloc_ops = alloc;
  return result;
}
}  // namespace

int32_t r3d_res_begin() {
  if (g_r3d_res_begun) return R3D_ERR_ALREADY_BEGUN;
  // Kept before the defaults go in, so a failed begin can give back exactly what the host had set,
  // null included.
  const ErrorHandler* host_err = g_r3d_err_handler;
  const FilesystemOps* host_fs = g_r3d_fs_ops;
  const AllocatorOps* host_alloc = g_r3d_alloc_ops;
  if (!g_r3d_err_handler) g_r3d_err_handler = r3d_err_handler_default();
  if (!g_r3d_fs_ops) g_r3d_fs_ops = r3d_fs_ops_default();
  if (!g_r3d_alloc_ops) g_r3d_alloc_ops = r3d_alloc_ops_default();
  if (s_ext->cfile_reset) s_ext->cfile_reset();

  clear_registries();
  // These two entries are written by hand to break a circle: the anchor's class must be known
  // before the anchor exists, and registration needs the anchor. r3d_res_class_add_many below then
  // registers all the rows, these two included.
  g_r3d_class_table[R3D_CLASS_REGISTRY_NODE] = &g_r3d_core_classes[0];
  g_r3d_class_table[R3D_CLASS_ANCHOR] = &g_r3d_core_classes[1];
  g_r3d_anchor = r3d_res_allocate(nullptr, 0, R3D_CLASS_ANCHOR);
  if (!g_r3d_anchor) return begin_failed(nullptr, R3D_ERR_NO_MEMORY, host_err, host_fs, host_alloc);
  if (r3d_res_class_add_many(g_r3d_core_classes, g_r3d_core_class_count) != g_r3d_core_class_count)
    return begin_failed(g_r3d_anchor, R3D_ERR_NO_MEMORY, host_err, host_fs, host_alloc);
  if (s_ext->images_init) s_ext->images_init();
  if (s_ext->drivers_init) {
    int32_t r = s_ext->drivers_init(g_r3d_anchor);
    if (r != R3D_OK) return begin_failed(g_r3d_anchor, r, host_err, host_fs, host_alloc);
  }
  // Set only once the steps that can fail the begin are done; nothing after this point makes
  // r3d_res_begin return an error.
  g_r3d_res_begun = 1;
  r3d_tag_begin();
  r3d_config_begin();  // a store that cannot be made is reported; the lookups find nothing
  if (s_ext->drivers_list_reset) s_ext->drivers_list_reset();
  if (s_ext->builtin_image_register) s_ext->builtin_image_register();
  return R3D_OK;
}

int32_t r3d_res_end() {
  if (!g_r3d_res_begun) return R3D_ERR_NOT_BEGUN;
  // Must come before the anchor is freed, while the image list is still intact.
  if (s_ext->builtin_image_unregister) s_ext->builtin_image_unregister();
  r3d_res_free(g_r3d_anchor);
  clear_core_state();
  return R3D_OK;
}

int32_t r3d_core_begin() {
  if (g_r3d_core_begun) return R3D_ERR_ALREADY_BEGUN;
  int32_t r = r3d_res_begin();
  // A host may have called r3d_res_begin itself, so resources that are already begun count as
  // success here.
  if (r != R3D_OK && r != R3D_ERR_ALREADY_BEGUN) return r;
  const HostOps* host = r3d_host_ops();
  if (host->begin && (r = host->begin()) != R3D_OK) {
    r3d_res_end();
    return r;
  }
  if (s_ext->pix_begin && (r = s_ext->pix_begin()) != R3D_OK) {
    // Undoes the completed steps in reverse order: host layer first, then the resources.
    if (host->end) host->end();
    r3d_res_end();
    return r;
  }
  g_r3d_core_begun = 1;
  r3d_config_hook_begin();
  return R3D_OK;
}

int32_t r3d_core_end() {
  if (!g_r3d_core_begun) return R3D_ERR_NOT_BEGUN;
  r3d_config_hook_end();
  g_r3d_core_begun = 0;
  // Drivers go first, while the pixel buffer module, the host layer and the anchor they may depend
  // on are still up.
  if (s_ext->drivers_remove_all) s_ext->drivers_remove_all();
  if (s_ext->pix_end) s_ext->pix_end();
  const HostOps* host = r3d_host_ops();
  if (host->end) host->end();
  r3d_res_end();
  return R3D_OK;
}

PixelBuffer* r3d_screen_current() { return g_r3d_screen; }
// Only stores the pointer; the screen that was current before is not freed.
void r3d_screen_current_set(PixelBuffer* screen) { g_r3d_screen = screen; }
