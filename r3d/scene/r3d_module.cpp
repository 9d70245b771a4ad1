// The 3D module's state, registries and life cycle.
#include "r3d/scene/r3d_module.h"

#include <cstring>

#include "r3d/scene/r3d_buckets.h"
#include "r3d/scene/r3d_light.h"
#include "r3d/scene/r3d_project.h"
#include "r3d/scene/r3d_render.h"

// Keeps four name-searchable registries (models, materials, maps, tables) and ties their items to
// one current renderer. Adding an item registers and prepares it, and removing it does the
// reverse. Renderer begin finds the device services and then updates the defaults and every
// registered item; teardown unprepares them before it frees the renderer. The module must be begun
// before any of this, since its begin sets up the registries and the anchor block. The z-buffer
// and z-sort modes sit on top and share a single renderer, which goes when the last active mode
// ends.
#define R3D_SOURCE "r3d_mod3d"

int32_t g_r3d_mod3d_begun = 0;
// The two mode flags together decide when the shared renderer is made and freed: made when both
// are 0, freed when both are 0 again.
int32_t g_r3d_dsort_active = 0;
int32_t g_r3d_dbuf_active = 0;
// Non-null from r3d_renderer_begin to teardown; the end functions test it to see whether there is
// anything to tear down.
DriverObject* g_r3d_renderer = nullptr;
DriverObject* g_r3d_geometry_service = nullptr;
DriverObject* g_r3d_primitive_service = nullptr;
DriverObject* g_r3d_aux_service = nullptr;
Registry g_r3d_models = {};
Registry g_r3d_materials = {};
Registry g_r3d_maps = {};
Registry g_r3d_tables = {};
void* g_r3d_anchor3d = nullptr;
Model* g_r3d_default_model = nullptr;
Material* g_r3d_default_material = nullptr;
void* g_r3d_default_buckets = nullptr;
void* g_r3d_merge_buckets = nullptr;
void* g_r3d_scene_buckets = nullptr;
// The last two arguments of r3d_dsort_begin, kept as given.
intptr_t g_r3d_dsort_values[2] = {};

// The static default sort-bucket table, made at module begin under the anchor and made the
// default (g_r3d_default_buckets) at every renderer begin.
static SortBuckets* s_default_table = nullptr;

// The anchor block uses the core's anchor class (22); these are the module's own.
const ResBlockClass g_r3d_mod3d_classes[] = {
    {0, "vertices", R3D_CLASS_VERTICES, nullptr, 0},
    {0, "faces", R3D_CLASS_FACES, nullptr, 0},
    {0, "model", R3D_CLASS_MODEL, nullptr, 0},
    {0, "material", R3D_CLASS_MATERIAL, nullptr, 0},
    {0, "material list", R3D_CLASS_MATERIAL_LIST, nullptr, 0},
    {0, "scene node", R3D_CLASS_NODE, nullptr, 0},
    {0, "light", R3D_CLASS_LIGHT, nullptr, 0},
    {0, "camera", R3D_CLASS_CAMERA, nullptr, 0},
    {0, "bounds", R3D_CLASS_BOUNDS, nullptr, 0},
    {0, "clip plane", R3D_CLASS_CLIP_PLANE, nullptr, 0},
    {0, "transform", R3D_CLASS_TRANSFORM, nullptr, 0},
    {0, "enable slots", R3D_CLASS_ENABLES, nullptr, 0},
    {0, "model geometry", R3D_CLASS_GEOMETRY, nullptr, 0},
    {0, "sort buckets", R3D_CLASS_BUCKETS, nullptr, 0},
};
// Used by both begin and end, so the classes registered are exactly the ones removed.
const int32_t g_r3d_mod3d_class_count = int32_t(sizeof g_r3d_mod3d_classes / sizeof g_r3d_mod3d_classes[0]);
// Pins the table's length: adding or dropping a class means changing this number too.
static_assert(sizeof g_r3d_mod3d_classes / sizeof g_r3d_mod3d_classes[0] == 14);

namespace {

// The default model: frozen and empty, so renderer begin's update leaves it alone.
Model make_default_template() {
  // Value-initialised, so all pointers are null and both counts are 0 before the flag is set.
  Model m{};
  m.flags = R3D_MODEL_FROZEN;
  return m;
}
// Copied whole into the default model's block at module begin; the template itself is never handed
// out.
const Model s_default_model_template = make_default_template();

// Only forgets, never frees: whatever these pointers own must be released first. It also resets
// state declared by the bucket, projection and render headers, so a new begin does not see values
// left from the last run. It sets the begun flag to 0, so module begin has to raise that flag
// after this call.
void state_clear() {
  g_r3d_mod3d_begun = 0;
  g_r3d_dsort_active = 0;
  g_r3d_dbuf_active = 0;
  g_r3d_renderer = nullptr;
  g_r3d_geometry_service = nullptr;
  g_r3d_primitive_service = nullptr;
  g_r3d_aux_service = nullptr;
  g_r3d_models = {};
  g_r3d_materials = {};
  g_r3d_maps = {};
  g_r3d_tables = {};
  g_r3d_anchor3d = nullptr;
  g_r3d_default_model = nullptr;
  g_r3d_default_material = nullptr;
  g_r3d_default_buckets = nullptr;
  g_r3d_merge_buckets = nullptr;
  g_r3d_scene_buckets = nullptr;
  s_default_table = nullptr;
  g_r3d_bucket_list = nullptr;
  g_r3d_proj_cache_valid = 0;
  g_r3d_scene_mode = R3D_SCENE_NONE;
  g_r3d_scene_world = nullptr;
  g_r3d_scene_colour = nullptr;
  g_r3d_bounds_callback = nullptr;
  g_r3d_dsort_primitive_callback = nullptr;
  g_r3d_dsort_values[0] = g_r3d_dsort_values[1] = 0;
}

// ---- the registries' shared operations ----

typedef void (*PrepareFn)(void* item);
typedef void (*UnprepareFn)(void* item);

// Registers first and prepares second. A null item is refused before the registry is touched, so
// callers may pass the result of a failed load straight in.
void* reg_add(Registry* r, void* item, PrepareFn prepare) {
  if (!item) return nullptr;
  r3d_reg_add(r, item);
  prepare(item);
  return item;
}
// Mirror image of reg_add: the item gives up its prepared data while it is still registered. The
// result is the registry's own, which reg_remove_many uses to count.
void* reg_remove(Registry* r, void* item, UnprepareFn unprepare) {
  if (!item) return nullptr;
  unprepare(item);
  return r3d_reg_remove(r, item);
}
// Null entries are skipped and not counted, so {a, null, b} with n = 3 adds two items and returns
// 2. A null array or an n of 0 or less returns 0.
int32_t reg_add_many(Registry* r, void* const* items, int32_t n, PrepareFn prepare) {
  int32_t added = 0;
  for (int32_t i = 0; items && i < n; i++)
    if (items[i]) {
      reg_add(r, items[i], prepare);
      added++;
    }
  return added;
}
// Counts only the entries for which the registry's removal gave back a non-null item, so the
// result can be lower than the number of non-null entries.
int32_t reg_remove_many(Registry* r, void* const* items, int32_t n, UnprepareFn unprepare) {
  int32_t removed = 0;
  for (int32_t i = 0; items && i < n; i++)
    if (reg_remove(r, items[i], unprepare)) removed++;
  return removed;
}
// Hands back the previous hook so that a caller can restore it later.
R3dFindFailedFn hook_set(Registry* r, R3dFindFailedFn hook) {
  R3dFindFailedFn old = r->find_failed;
  r->find_failed = hook;
  return old;
}

// R3D_UPD_ALL is 0x7FFF and shares bits with R3D_UPD_FULL_BITS (0x7FFF & 0xFFD0 = 0x7FD0), so
// adding a model asks for a full rebuild, not a partial refresh.
void model_prepare(void* item) { r3d_model_update(static_cast<Model*>(item), R3D_UPD_ALL); }
void model_unprepare(void* item) { r3d_model_unprepare(static_cast<Model*>(item)); }
void mtl_prepare(void* item) { r3d_mtl_update(static_cast<Material*>(item), R3D_MTL_UPD_ALL); }
void mtl_unprepare(void* item) { r3d_mtl_unprepare(static_cast<Material*>(item)); }
// The mask must stay equal to the one in each_map, so that a map added under a running renderer is
// updated just like one added before it; table_prepare and each_table pair up the same way.
void map_prepare(void* item) { r3d_map_update(static_cast<PixelBuffer*>(item), 0xFFF); }
void table_prepare(void* item) { r3d_table_update(static_cast<PixelBuffer*>(item), 0x7FFF); }
// Serves both maps and tables: both are PixelBuffers and are released by the same call.
void pix_unprepare(void* item) { r3d_map_unprepare(static_cast<PixelBuffer*>(item)); }

// ---- renderer begin and teardown callbacks ----

int32_t each_table(void* item, void*) {
  // A null entry trips the assertion, and the test below still skips it where assertions do
  // nothing.
  R3D_ASSERT(item != nullptr);
  if (item) r3d_table_update(static_cast<PixelBuffer*>(item), 0x7FFF);
  return 0;
}
int32_t each_map(void* item, void*) {
  R3D_ASSERT(item != nullptr);
  if (item) r3d_map_update(static_cast<PixelBuffer*>(item), 0xFFF);
  return 0;
}
int32_t each_material(void* item, void*) {
  R3D_ASSERT(item != nullptr);
  if (item) r3d_mtl_update(static_cast<Material*>(item), 255);
  return 0;
}
int32_t each_model(void* item, void*) {
  R3D_ASSERT(item != nullptr);
  if (item) r3d_model_update(static_cast<Model*>(item), R3D_UPD_ALL);
  return 0;
}
int32_t each_pix_unprepare(void* item, void*) {
  R3D_ASSERT(item != nullptr);
  if (item) r3d_map_unprepare(static_cast<PixelBuffer*>(item));
  return 0;
}
int32_t each_material_unprepare(void* item, void*) {
  R3D_ASSERT(item != nullptr);
  if (item) r3d_mtl_unprepare(static_cast<Material*>(item));
  return 0;
}
int32_t each_model_unprepare(void* item, void*) {
  R3D_ASSERT(item != nullptr);
  if (item) r3d_model_unprepare(static_cast<Model*>(item));
  return 0;
}

// Tears the current renderer down; returns its free's result (the free slot returns
// nothing, so 0).
int32_t renderer_teardown() {
  // All prepared data is given up while the renderer still exists; its free comes last.
  r3d_reg_enum(&g_r3d_tables, nullptr, each_pix_unprepare, nullptr);
  r3d_reg_enum(&g_r3d_maps, nullptr, each_pix_unprepare, nullptr);
  r3d_reg_enum(&g_r3d_materials, nullptr, each_material_unprepare, nullptr);
  r3d_reg_enum(&g_r3d_models, nullptr, each_model_unprepare, nullptr);
  // The defaults are unprepared separately, through their own pointers, and either may be null if
  // its allocation failed at module begin.
  if (g_r3d_default_material) r3d_mtl_unprepare(g_r3d_default_material);
  if (g_r3d_default_model) r3d_model_unprepare(g_r3d_default_model);
  // Cleared, not freed: the default table stays in s_default_table and the next renderer begin
  // installs it again.
  g_r3d_default_buckets = nullptr;
  g_r3d_merge_buckets = nullptr;
  g_r3d_scene_buckets = nullptr;
  g_r3d_geometry_service = nullptr;
  // The global is cleared before the free, so nothing that runs during the free can find the dying
  // renderer as the current one.
  DriverObject* renderer = g_r3d_renderer;
  g_r3d_renderer = nullptr;
  if (renderer) r3d_obj_free(renderer);
  return R3D_OK;
}

}  // namespace

// ---- registries ----

Model* r3d_model_add(Model* model) { return static_cast<Model*>(reg_add(&g_r3d_models, model, model_prepare)); }
Model* r3d_model_remove(Model* model) {
  // The caller still holds the model afterwards: this path unprepares it, which keeps the source
  // arrays, and takes it out of the registry.
  return static_cast<Model*>(reg_remove(&g_r3d_models, model, model_unprepare));
}
Model* r3d_model_find(const char* pattern) { return static_cast<Model*>(r3d_reg_find(&g_r3d_models, pattern)); }
R3dFindFailedFn r3d_model_find_hook_set(R3dFindFailedFn hook) { return hook_set(&g_r3d_models, hook); }
int32_t r3d_model_add_many(Model* const* models, int32_t count) {
  // The cast only views the array of typed pointers as untyped ones; the array is read, not
  // changed.
  return reg_add_many(&g_r3d_models, reinterpret_cast<void* const*>(models), count, model_prepare);
}
int32_t r3d_model_remove_many(Model* const* models, int32_t count) {
  return reg_remove_many(&g_r3d_models, reinterpret_cast<void* const*>(models), count, model_unprepare);
}
int32_t r3d_model_find_many(const char* pattern, Model** out, int32_t max) {
  return r3d_reg_find_many(&g_r3d_models, pattern, reinterpret_cast<void**>(out), max);
}
int32_t r3d_model_count(const char* pattern) { return r3d_reg_count(&g_r3d_models, pattern); }
int32_t r3d_model_enum(const char* pattern, R3dItemFn callback, void* user) {
  // Renderer begin and teardown pass a null pattern here to the same registry call when they mean
  // to reach every item.
  return r3d_reg_enum(&g_r3d_models, pattern, callback, user);
}

Material* r3d_mtl_add(Material* material) {
  return static_cast<Material*>(reg_add(&g_r3d_materials, material, mtl_prepare));
}
Material* r3d_mtl_remove(Material* material) {
  return static_cast<Material*>(reg_remove(&g_r3d_materials, material, mtl_unprepare));
}
Material* r3d_mtl_find(const char* pattern) {
  return static_cast<Material*>(r3d_reg_find(&g_r3d_materials, pattern));
}
R3dFindFailedFn r3d_mtl_find_hook_set(R3dFindFailedFn hook) { return hook_set(&g_r3d_materials, hook); }
int32_t r3d_mtl_add_many(Material* const* materials, int32_t count) {
  return reg_add_many(&g_r3d_materials, reinterpret_cast<void* const*>(materials), count, mtl_prepare);
}
int32_t r3d_mtl_remove_many(Material* const* materials, int32_t count) {
  return reg_remove_many(&g_r3d_materials, reinterpret_cast<void* const*>(materials), count, mtl_unprepare);
}
int32_t r3d_mtl_find_many(const char* pattern, Material** out, int32_t max) {
  return r3d_reg_find_many(&g_r3d_materials, pattern, reinterpret_cast<void**>(out), max);
}
int32_t r3d_mtl_count(const char* pattern) { return r3d_reg_count(&g_r3d_materials, pattern); }
int32_t r3d_mtl_enum(const char* pattern, R3dItemFn callback, void* user) {
  return r3d_reg_enum(&g_r3d_materials, pattern, callback, user);
}

// Maps and tables have the same type, so the registry chosen here, with its update function, is
// all that tells them apart. A buffer must be removed through the same family it was added with.
PixelBuffer* r3d_map_add(PixelBuffer* map) { return static_cast<PixelBuffer*>(reg_add(&g_r3d_maps, map, map_prepare)); }
PixelBuffer* r3d_map_remove(PixelBuffer* map) {
  return static_cast<PixelBuffer*>(reg_remove(&g_r3d_maps, map, pix_unprepare));
}
PixelBuffer* r3d_map_find(const char* pattern) { return static_cast<PixelBuffer*>(r3d_reg_find(&g_r3d_maps, pattern)); }
R3dFindFailedFn r3d_map_find_hook_set(R3dFindFailedFn hook) { return hook_set(&g_r3d_maps, hook); }
int32_t r3d_map_add_many(PixelBuffer* const* maps, int32_t count) {
  return reg_add_many(&g_r3d_maps, reinterpret_cast<void* const*>(maps), count, map_prepare);
}
int32_t r3d_map_remove_many(PixelBuffer* const* maps, int32_t count) {
  return reg_remove_many(&g_r3d_maps, reinterpret_cast<void* const*>(maps), count, pix_unprepare);
}
int32_t r3d_map_find_many(const char* pattern, PixelBuffer** out, int32_t max) {
  return r3d_reg_find_many(&g_r3d_maps, pattern, reinterpret_cast<void**>(out), max);
}
int32_t r3d_map_count(const char* pattern) { return r3d_reg_count(&g_r3d_maps, pattern); }
int32_t r3d_map_enum(const char* pattern, R3dItemFn callback, void* user) {
  return r3d_reg_enum(&g_r3d_maps, pattern, callback, user);
}

PixelBuffer* r3d_table_add(PixelBuffer* table) {
  return static_cast<PixelBuffer*>(reg_add(&g_r3d_tables, table, table_prepare));
}
PixelBuffer* r3d_table_remove(PixelBuffer* table) {
  return static_cast<PixelBuffer*>(reg_remove(&g_r3d_tables, table, pix_unprepare));
}
PixelBuffer* r3d_table_find(const char* pattern) {
  return static_cast<PixelBuffer*>(r3d_reg_find(&g_r3d_tables, pattern));
}
R3dFindFailedFn r3d_table_find_hook_set(R3dFindFailedFn hook) { return hook_set(&g_r3d_tables, hook); }
int32_t r3d_table_add_many(PixelBuffer* const* tables, int32_t count) {
  return reg_add_many(&g_r3d_tables, reinterpret_cast<void* const*>(tables), count, table_prepare);
}
int32_t r3d_table_remove_many(PixelBuffer* const* tables, int32_t count) {
  return reg_remove_many(&g_r3d_tables, reinterpret_cast<void* const*>(tables), count, pix_unprepare);
}
int32_t r3d_table_find_many(const char* pattern, PixelBuffer** out, int32_t max) {
  return r3d_reg_find_many(&g_r3d_tables, pattern, reinterpret_cast<void**>(out), max);
}
int32_t r3d_table_count(const char* pattern) { return r3d_reg_count(&g_r3d_tables, pattern); }
int32_t r3d_table_enum(const char* pattern, R3dItemFn callback, void* user) {
  return r3d_reg_enum(&g_r3d_tables, pattern, callback, user);
}

// ---- life cycle ----

int32_t r3d_lib_begin() {
  // The core comes first because the module allocates its anchor block from it; if the core fails,
  // the module is not begun.
  const int32_t r = r3d_core_begin();
  if (r != R3D_OK) return r;
  return r3d_mod3d_begin();
}

int32_t r3d_lib_end() {
  // The module ends first, as its end still frees blocks and removes classes through the core. The
  // test lets this work when only the core was begun; the result is the core's.
  if (g_r3d_mod3d_begun) r3d_mod3d_end();
  return r3d_core_end();
}

int32_t r3d_mod3d_begin() {
  if (g_r3d_mod3d_begun) return R3D_ERR_ALREADY_BEGUN;
  // Runs before the flag is raised, because it also clears the flag.
  state_clear();
  g_r3d_mod3d_begun = 1;
  r3d_reg_init(&g_r3d_models);
  r3d_reg_init(&g_r3d_materials);
  r3d_reg_init(&g_r3d_maps);
  r3d_reg_init(&g_r3d_tables);
  g_r3d_anchor3d = r3d_res_allocate(nullptr, 0, R3D_CLASS_ANCHOR);
  if (!g_r3d_anchor3d) {
    // Drops the begun flag too, so a later begin can try again instead of returning
    // R3D_ERR_ALREADY_BEGUN.
    state_clear();
    return R3D_ERR_NO_MEMORY;
  }
  // The classes are registered before the first block of one of them, the default model, is made.
  r3d_res_class_add_many(g_r3d_mod3d_classes, g_r3d_mod3d_class_count);
  g_r3d_default_model = static_cast<Model*>(r3d_res_allocate(g_r3d_anchor3d, sizeof(Model), R3D_CLASS_MODEL));
  // A failed allocation is not an error here: the pointer stays null and renderer begin and
  // teardown test it.
  if (g_r3d_default_model) *g_r3d_default_model = s_default_model_template;
  r3d_mtl_default_allocate();
  s_default_table =
      r3d_buckets_allocate(R3D_DEFAULT_BUCKETS_COUNT, R3D_DEFAULT_BUCKETS_FLAGS, R3D_DEFAULT_BUCKETS_SORT);
  r3d_enables_init();
  return R3D_OK;
}

int32_t r3d_mod3d_end() {
  if (!g_r3d_mod3d_begun) return R3D_ERR_NOT_BEGUN;
  // A renderer still current is ended first: clearing the state below would otherwise
  // forget it without freeing it.
  if (g_r3d_renderer) r3d_renderer_end();
  g_r3d_mod3d_begun = 0;
  // Comes after the renderer's end, whose teardown walks these registries to unprepare their
  // items.
  r3d_reg_clear(&g_r3d_models);
  r3d_reg_clear(&g_r3d_materials);
  r3d_reg_clear(&g_r3d_maps);
  r3d_reg_clear(&g_r3d_tables);
  // The anchor, with the module blocks under it, goes before the classes that describe those
  // blocks are removed.
  r3d_res_free(g_r3d_anchor3d);
  r3d_res_class_remove_many(g_r3d_mod3d_classes, g_r3d_mod3d_class_count);
  r3d_enables_clear();
  // Last, since the globals still point at blocks that went with the anchor, such as the default
  // model.
  state_clear();
  return R3D_OK;
}

int32_t r3d_renderer_begin(PixelBuffer* destination, DriverObject* renderer) {
  // Stays null when the caller brings its own renderer; the device service lookups below then get
  // only the renderer to go by.
  DriverObject* service = nullptr;
  if (!renderer) {
    int32_t r = r3d_renderer_service_find(&service, destination, 12);
    if (r != R3D_OK) return r;
    // Tag lists end with a zero tag. Without a destination the tag is left out altogether rather
    // than passed with a null value.
    const TagValue with[] = {{R3D_TAG_DESTINATION, r3d_tv_from_ptr(destination)}, {0, 0}};
    const TagValue without[] = {{0, 0}};
    const auto* methods = reinterpret_cast<const RendererServiceMethods*>(service->methods);
    r = methods->create(service, &renderer, destination ? with : without);
    if (r != R3D_OK) return r;
  }
  // Made current before any item is updated.
  g_r3d_renderer = renderer;
  int32_t r = r3d_device_service_find(&g_r3d_geometry_service, renderer, service, 12, R3D_TAG_CLASS_GEOMETRY_SERVICE);
  if (r != R3D_OK) {
    g_r3d_geometry_service = nullptr;
    return r;
  }
  // The one optional service: if it is not found the pointer is nulled and begin carries on,
  // whereas a missing geometry or auxiliary service ends begin with the error code.
  if (r3d_device_service_find(&g_r3d_primitive_service, renderer, service, 12, R3D_TAG_CLASS_PRIMITIVE_SERVICE) !=
      R3D_OK)
    g_r3d_primitive_service = nullptr;
  r = r3d_device_service_find(&g_r3d_aux_service, renderer, service, 12, R3D_TAG_CLASS_AUX_SERVICE);
  if (r != R3D_OK) {
    g_r3d_aux_service = nullptr;
    return r;
  }
  if (g_r3d_default_model) r3d_model_update(g_r3d_default_model, R3D_UPD_ALL);
  if (g_r3d_default_material) r3d_mtl_update(g_r3d_default_material, R3D_MTL_UPD_ALL);
  // Put back at each begin because teardown nulls it.
  g_r3d_default_buckets = s_default_table;
  g_r3d_merge_buckets = nullptr;
  // Materials must come before models: a model's geometry groups hold the prepared state of their
  // material, which has to exist when the groups are built.
  r3d_reg_enum(&g_r3d_tables, nullptr, each_table, nullptr);
  r3d_reg_enum(&g_r3d_maps, nullptr, each_map, nullptr);
  r3d_reg_enum(&g_r3d_materials, nullptr, each_material, nullptr);
  r3d_reg_enum(&g_r3d_models, nullptr, each_model, nullptr);
  return R3D_OK;
}

DriverObject* r3d_renderer_current() { return g_r3d_renderer; }

int32_t r3d_renderer_end() {
  // With no current renderer this is an error code and nothing is touched, so a second call in a
  // row is harmless.
  if (!g_r3d_renderer) return R3D_ERR_NOT_FOUND;
  renderer_teardown();
  return R3D_OK;
}

namespace {
void mode_renderer_start(const char* mode) {
  // Whichever mode starts first makes the renderer; the second finds a flag set and shares it.
  if (g_r3d_dbuf_active || g_r3d_dsort_active) return;
  const int32_t r = r3d_renderer_begin(r3d_screen_current(), nullptr);
  // The mode functions have no way to report a failed begin, so it is fatal here.
  if (r != R3D_OK) r3d_err_fatal("cannot begin %s rendering (%d)", mode, r);
}
}  // namespace

void r3d_dbuf_begin(uint32_t, uint32_t) {
  // Must run before the flag is set: with the flag already 1 it would return at once and no
  // renderer would be made.
  mode_renderer_start("z-buffer");
  g_r3d_dbuf_active = 1;
}

void r3d_dsort_begin(intptr_t, intptr_t first, intptr_t second) {
  mode_renderer_start("z-sort");
  g_r3d_dsort_values[0] = first;
  g_r3d_dsort_values[1] = second;
  g_r3d_dsort_active = 1;
}

void r3d_dbuf_end() {
  // Its own flag falls first, then the other mode decides. For z-buffer begin, z-sort begin,
  // z-buffer end, z-sort end, the renderer is made by the first call and freed by the fourth.
  g_r3d_dbuf_active = 0;
  // The renderer may already be gone if r3d_renderer_end was called while the mode was active.
  if (g_r3d_dsort_active || !g_r3d_renderer) return;
  renderer_teardown();
}

// Returns 1 when the z-buffer mode still needs the renderer, 0 when there is none left to free,
// and otherwise the teardown's result.
int32_t r3d_dsort_end() {
  g_r3d_dsort_active = 0;
  if (g_r3d_dbuf_active) return 1;
  if (!g_r3d_renderer) return 0;
  return renderer_teardown();
}
