// The 3D library's host layer: the tables of hooks through which the library reaches
// memory, files, text output and its start-up configuration sources. Each table has a
// default on the C and C++ standard library; a host replaces a table before the core
// begins (the library keeps the host's table, so it must outlive its use).
#pragma once

#include <cstddef>
#include <cstdint>

// The allocator hook table.
struct AllocatorOps {
  intptr_t reserved;
  // size bytes for a block of the class, aligned to at least alignment(class); null when
  // there is no memory. Required.
  void* (*allocate)(size_t size, uint32_t class_id);
  // Gives back memory from allocate. Required.
  void (*free)(void* memory);
  // A host-defined answer (free memory and the like). Required by r3d_mem_inquire.
  uint32_t (*inquire)(int32_t kind);
  // The alignment that allocate gives for the class, a power of two; null or 0 means the
  // platform's natural alignment (alignof(std::max_align_t)).
  uint32_t (*alignment)(uint32_t class_id);
};

// An address handed out by a module loader (cast to the function's own type to call it).
typedef void (*R3dProc)();

// The answer of a sniff callback for the first bytes of a file.
typedef int32_t (*R3dSniffFn)(const uint8_t* bytes, size_t length);

// The filesystem hook table; handles are the host's.
struct FilesystemOps {
  intptr_t reserved;
  // File attributes; passed through by r3d_fs_attributes, not called by the library.
  int32_t (*attributes)(const char* name, int32_t kind, void* out);
  // Opens for reading. With a sniff length and callback, reads that many bytes (fewer at
  // a short file), stores sniff(bytes, length) through kind and leaves the file at its
  // start.
  void* (*open_read)(const char* name, size_t sniff_length, R3dSniffFn sniff, int32_t* kind);
  // Opens (creates) for writing in the given format.
  void* (*open_write)(const char* name, int32_t format);
  void (*close)(void* handle);
  int32_t (*eof)(void* handle);      // non-zero at the end of the file
  int32_t (*getchar)(void* handle);  // a byte value, or -1 at the end
  int32_t (*putchar)(int32_t character, void* handle);
  size_t (*read)(void* buffer, size_t size, size_t count, void* handle);  // items read
  size_t (*write)(const void* buffer, size_t size, size_t count, void* handle);
  char* (*gets)(char* buffer, size_t size, void* handle);  // one line; null at the end
  int32_t (*puts)(const char* text, void* handle);
  int32_t (*skip)(long count, void* handle);  // moves on by count bytes; 0 when done
  // The entries below may be null. The size of the open file in bytes, or -1 when
  // unknown (readers then bound what they read by the chunk lengths alone).
  int64_t (*size)(void* handle);
  // Renames a closed file over another (savers write a temporary file and rename it);
  // 0 when done. Without it savers write the file in place.
  int32_t (*rename)(const char* from, const char* to);
  // Removes a file (a temporary file that was not completed); 0 when done.
  int32_t (*remove)(const char* name);
};

// The rest of the host layer: begin and end, text output and the configuration sources.
struct HostOps {
  intptr_t reserved;
  // Run by r3d_core_begin after the resource begin, and by r3d_core_end before the
  // resource end.
  int32_t (*begin)();
  void (*end)();
  // Text output of r3d_host_print and of the default error handler.
  void (*text_output)(const char* text, size_t length);
  // Profile lookup: the value of name in the section profile of the profile file (null:
  // the host's default profile file). 1 with the value in out (at most size - 1
  // characters and a zero), 0 when the file, section or name is missing.
  int32_t (*profile_lookup)(const char* file, const char* profile, const char* name, char* out, size_t size);
  // Registry: 1 when the sub-key of the root can be opened.
  int32_t (*registry_open)(const char* root, const char* sub_key);
  // Registry lookup: 1 with the value in out, 0 when it is missing.
  int32_t (*registry_lookup)(const char* root, const char* sub_key, const char* name, char* out, size_t size);
  // Environment lookup: 1 with the value in out, 0 when the variable is not set.
  int32_t (*environment_lookup)(const char* name, char* out, size_t size);
  // The default device setup text (the value of the default-device key when no source
  // has one).
  const char* (*default_setup)();
  // The host's module loader (images loaded by the host). Each entry may be null (no
  // host loader). Modules come only from the host's driver folder: module_load refuses
  // a name that is not a plain module name (r3d_module_name_ok), and a name without a
  // dot gets the host's module extension (".so"). Null when refused or not loadable.
  void* (*module_load)(const char* name);
  // The address of an exported symbol, or null.
  R3dProc (*module_symbol)(void* handle, const char* symbol);
  // The address of an export by ordinal, or null (a host without ordinals gives null).
  R3dProc (*module_ordinal)(void* handle, uint32_t ordinal);
  // Releases a loaded module.
  void (*module_release)(void* handle);
  // The path of a module file in the driver folder, for the library's own image parser:
  // 1 with the path in out (at most size - 1 characters), 0 when the name is refused.
  int32_t (*module_path)(const char* name, char* out, size_t size);
};

// The current tables (null: the defaults).
extern const AllocatorOps* g_r3d_alloc_ops;
extern const FilesystemOps* g_r3d_fs_ops;
extern const HostOps* g_r3d_host_ops;

// Install a table (null: the default); each returns the table that was current before.
const AllocatorOps* r3d_alloc_ops_set(const AllocatorOps* ops);
const FilesystemOps* r3d_fs_ops_set(const FilesystemOps* ops);
const HostOps* r3d_host_ops_set(const HostOps* ops);

// The default tables: malloc and free; stdio; stderr, an INI-style profile file, a
// registry that holds nothing, getenv, the setup text "*" (any loaded driver) and dlopen
// on the driver folder.
const AllocatorOps* r3d_alloc_ops_default();
const FilesystemOps* r3d_fs_ops_default();
const HostOps* r3d_host_ops_default();

// The tables in force: the current one, or the default when none is set.
const AllocatorOps* r3d_alloc_ops();
const FilesystemOps* r3d_fs_ops();
const HostOps* r3d_host_ops();

// The default host's profile file: lines "[profile]" open a section, "name=value" set a
// value, lines starting with ';' or '#' are comments; section and value names compare
// without regard to letter case. Initially "r3d.ini" in the working directory; null: no
// profile file. The path is copied (at most 255 characters).
void r3d_host_profile_file_set(const char* path);
// The default profile lookup over a given file (the default host's implementation).
int32_t r3d_host_profile_read(const char* file, const char* profile, const char* name, char* out, size_t size);

// The default host's driver folder: where its module loader looks for modules. Initially
// the folder "drivers" beside the running executable; null sets that default again. The
// path is copied (at most 1023 characters).
void r3d_host_driver_folder_set(const char* path);
// The driver folder in force.
const char* r3d_host_driver_folder();
