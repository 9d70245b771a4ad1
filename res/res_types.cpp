// The kinds of resource: size rules, store classes and loaders, and the loaders of the
// resource table's own kinds (data files, 64K tables, full-screen pictures).
#include <cstdio>
#include <cstring>

#include "gfx/fontfile.h"
#include "gfx/iff.h"
#include "gfx/pcx.h"
#include "res/res.h"

uint8_t* g_screen_picture_pixels;
char g_screen_picture_name[RES_NAME_SIZE];
Palette g_screen_picture_palette;

namespace {
Picture s_screen_picture;  // the picture in the shared buffer

// The picture and palette readers take host paths.
template <int32_t (*Size)(const char*)>
int32_t host_size(const char* name) {
  char path[FILE_HOST_PATH_MAX];
  return file_host_path(name, path, sizeof path) ? Size(path) : 0;
}

template <void* (*Load)(const char*, void*, int32_t, int32_t*)>
void* host_load(const char* name, void* block, int32_t capacity, int32_t* size_out) {
  char path[FILE_HOST_PATH_MAX];
  return file_host_path(name, path, sizeof path) ? Load(path, block, capacity, size_out) : nullptr;
}

// A data file needs its bytes and a terminator: from the pack of its class when that
// holds it, else from the loose file; 0 when neither exists.
int32_t data_file_size(const char* name) {
  uint32_t size = 0;
  if (const char* pack = res_class_pack(RES_STORE_DATA_FILES)) size = pack_entry_size(pack, name);
  if (size == 0) {
    FILE* f = file_open(nullptr, name, &size);
    if (!f) {
      res_fail("%s: the file is not found", name);
      return 0;
    }
    fclose(f);
  }
  return size < (uint32_t)INT32_MAX ? (int32_t)size + 1 : 0;
}

// Reads a data file into its block and ends it with a NUL. The block was sized when the
// name was declared: a file that has grown since is refused, never read past the block.
void* load_data_file(const char* name, void* block, int32_t capacity, int32_t* size_out) {
  if (!block || capacity < 1) {
    res_fail("%s: the file is not found", name);
    return nullptr;
  }
  uint32_t room = (uint32_t)capacity - 1;
  char* text = static_cast<char*>(block);
  if (const char* pack = res_class_pack(RES_STORE_DATA_FILES)) {
    uint32_t size = pack_entry_size(pack, name);
    if (size > room) {
      res_fail("%s: the pack entry has %u bytes, %u were reserved when it was declared", name, size, room);
      return nullptr;
    }
    if (size > 0 && pack_read_entry(pack, name, block, room)) {
      text[size] = 0;
      if (size_out) *size_out = (int32_t)size + 1;
      return block;
    }
  }
  uint32_t size = 0;
  FILE* f = file_open(nullptr, name, &size);
  if (!f) {
    res_fail("%s: the file is not found", name);
    return nullptr;
  }
  bool ok = size <= room;
  if (!ok) res_fail("%s: the file has %u bytes, %u were reserved when it was declared", name, size, room);
  if (ok) ok = fread(text, 1, size, f) == size;
  fclose(f);
  if (!ok) return nullptr;
  text[size] = 0;
  if (size_out) *size_out = (int32_t)size + 1;
  return block;
}

// A full-screen picture reads its PCX file into the shared buffer only when another
// picture holds it; its header then points at the shared pixels.
void* load_screen_picture(const char* name, void* block, int32_t capacity, int32_t* size_out) {
  if (!block || capacity < (int32_t)sizeof(Picture) || !g_screen_picture_pixels) return nullptr;
  if (strcmp(g_screen_picture_name, name) != 0) {
    g_screen_picture_name[0] = 0;
    char path[FILE_HOST_PATH_MAX];
    Picture picture;
    if (!file_host_path(name, path, sizeof path) ||
        !pcx_read(path, &picture, &g_screen_picture_palette, g_screen_picture_pixels,
                  RES_SCREEN_WIDTH * RES_SCREEN_HEIGHT)) {
      return nullptr;
    }
    s_screen_picture = picture;
    snprintf(g_screen_picture_name, sizeof g_screen_picture_name, "%s", name);
  }
  *static_cast<Picture*>(block) = s_screen_picture;
  if (size_out) *size_out = (int32_t)sizeof(Picture);
  return block;
}

constexpr uint8_t V = RES_TF_VALID;
constexpr uint8_t PENDING = RES_TF_VALID | RES_TF_PENDING;

// By code. Kinds whose loaders live in modules not built yet are RES_TF_PENDING until
// those modules register them.
ResTypeInfo s_types[RES_TYPE_COUNT] = {
    /* 0 */ {"anonymous block", 0, nullptr, 0, nullptr, RES_TF_VALID | RES_TF_NO_FILE},
    /* 1 */ {"IFF palette", 0, host_size<iff_palette_size>, 0, host_load<iff_load_palette>, V},
    /* 2 */ {"IFF picture", 0, host_size<iff_picture_size>, 1, host_load<iff_load_picture>, V | RES_TF_NO_STATUS},
    /* 3 */
    {"empty picture", (int32_t)sizeof(Picture), nullptr, 2, nullptr, V | RES_TF_RELOAD_AT_DECLARE | RES_TF_NO_FILE},
    /* 4 */ {"PCX palette", 0, host_size<pcx_palette_size>, 0, host_load<pcx_load_palette>, V},
    /* 5 */ {"PCX picture", 0, host_size<pcx_picture_size>, 1, host_load<pcx_load_picture>, V},
    /* 6 */
    {"full-screen picture", (int32_t)sizeof(Picture), nullptr, 2, load_screen_picture,
     V | RES_TF_RELOAD_AT_DECLARE | RES_TF_RELOAD_AFTER_LOAD},
    /* 7 */ {"64K table", RES_TABLE_64K_SIZE, nullptr, 3, res_load_table64k, V},
    /* 8 */ {"font", 0, host_size<font_file_size>, 4, host_load<font_load>, V | RES_TF_NEVER_SHARED},
    /* 9 */ {"font image", 0, host_size<font_image_file_size>, 4, host_load<font_load_image>, V | RES_TF_NEVER_SHARED},
    /* 10 */ {"sequence table", 0, nullptr, 5, nullptr, PENDING},
    /* 11 */ {"mesh model", 0, nullptr, RES_STORE_MODELS, nullptr, PENDING | RES_TF_KEEP_AFTER_LOAD},
    /* 12 */ {"model file", 0, nullptr, RES_STORE_MODELS, nullptr, PENDING | RES_TF_KEEP_AFTER_LOAD},
    /* 13 */ {"no kind", 0, nullptr, 0, nullptr, 0},
    /* 14 */ {"data file", 0, data_file_size, RES_STORE_DATA_FILES, load_data_file, V | RES_TF_NO_STATUS},
    /* 15 */ {"LightWave model", 0, nullptr, RES_STORE_MODELS, nullptr, PENDING | RES_TF_KEEP_AFTER_LOAD},
    // Outline maps are small and the start-up loads one per ship system: they step no
    // loading bar (each step presents a frame).
    /* 16 */ {"LightWave map", 0, nullptr, 7, nullptr, PENDING | RES_TF_KEEP_AFTER_LOAD | RES_TF_NO_STATUS},
    /* 17 */ {"placeholder", 0, nullptr, RES_STORE_NO_FILE, nullptr, V | RES_TF_NO_FILE},
    /* 18 */ {"second placeholder", 0, nullptr, 12, nullptr, V | RES_TF_NO_FILE},
    /* 19 */ {"sound", 0, nullptr, RES_STORE_SOUNDS, nullptr, PENDING},
};
const ResTypeInfo k_no_kind = {"unknown kind", 0, nullptr, 0, nullptr, 0};
}  // namespace

const ResTypeInfo* res_type_info(int32_t type) {
  return type >= 0 && type < RES_TYPE_COUNT ? &s_types[type] : &k_no_kind;
}

bool res_register_loader(int32_t type, ResSizeRule size, ResLoader load, ResFree free_data) {
  if (type <= RES_BLOCK || type >= RES_TYPE_COUNT || !(s_types[type].flags & RES_TF_VALID) || !load) return false;
  s_types[type].size = size;
  s_types[type].load = load;
  s_types[type].free_data = free_data;
  s_types[type].flags &= (uint8_t)~RES_TF_PENDING;
  return true;
}

const char* res_class_pack(int32_t store_class) {
  if (g_no_packs || store_class < 0 || store_class >= RES_STORE_CLASSES) return nullptr;
  return g_pack_names[store_class];
}

void* res_load_table64k(const char* name, void* block, int32_t capacity, int32_t* size_out) {
  if (!block || capacity < RES_TABLE_64K_SIZE) return nullptr;
  uint32_t size = 0;
  FILE* f = file_open(res_class_pack(3), name, &size);
  if (!f) {
    res_fail("%s: the file is not found", name);
    return nullptr;
  }
  bool ok = size >= (uint32_t)RES_TABLE_64K_SIZE;
  if (ok) ok = fread(block, 1, RES_TABLE_64K_SIZE, f) == (size_t)RES_TABLE_64K_SIZE;
  fclose(f);
  if (!ok) {
    res_fail("%s: a 64K table needs %d bytes, the file has %u", name, RES_TABLE_64K_SIZE, size);
    return nullptr;
  }
  if (size_out) *size_out = RES_TABLE_64K_SIZE;
  return block;
}

bool res_save_table64k(const char* name, const uint8_t* table) {
  char path[FILE_HOST_PATH_MAX];
  if (!table || !file_host_path(name, path, sizeof path)) return false;
  return file_write_replace(path, table, RES_TABLE_64K_SIZE);
}
