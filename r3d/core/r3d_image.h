// Loadable images: the modules that driver code comes from. Images are held in a list
// with reference counts; each exports functions by name and by ordinal.
//
// Three kinds:
// - built-in images: static records of the program itself (the core's, the pixel buffer
//   module's, and the game's own drivers, registered by name), so that a driver needs no
//   file at all;
// - host images: modules that the host's loader (dlopen) loads from its driver folder;
// - parsed images: Windows DLL files read by the library's own parser. Code from such a
//   file can never run on this platform, so the parser only reads and checks the file's
//   headers, sections, exports, imports and relocations (every offset and size against
//   the file and the image), keeps the export tables for inspection, never runs any of
//   the image's code and hands back no callable entry: a lookup in a parsed image gives
//   null. Its imports are checked but not loaded.
#pragma once

#include <cstddef>
#include <cstdint>

#include "r3d/core/r3d_host.h"
#include "r3d/core/r3d_list.h"

// Image kinds.
constexpr int32_t R3D_IMAGE_PARSED = 1;   // read by the library's own parser (no callable entries)
constexpr int32_t R3D_IMAGE_BUILTIN = 2;  // a static record of the program
constexpr int32_t R3D_IMAGE_HOST = 3;     // loaded by the host's loader

// One section of a parsed image (an array of class 28 under the image).
struct ImageSection {
  char name[9];              // the section's name (at most 8 characters)
  uint8_t* address;          // its copy in the image memory (data only; never run)
  uint32_t virtual_address;  // relative to the image base
  uint32_t virtual_size;
  uint32_t raw_offset;  // of its data in the file
  uint32_t raw_size;
};

// An image: a block of class 26 under the core anchor (parsed and host images) or a
// static record (built-in images).
struct Image {
  ListNode link;           // in the image list
  const char* identifier;  // the name without extension
  int32_t kind;            // R3D_IMAGE_*
  int32_t ref_count;       // references held
  uint32_t ordinal_base;   // the ordinal of functions[0]
  uint32_t function_count;
  const R3dProc* functions;  // built-in images: the exported functions (parsed: null)
  uint32_t name_count;
  const char* const* names;       // sorted (strcmp) for binary search
  const uint16_t* name_ordinals;  // index into functions (or function_rvas) per name
  uint16_t import_count;
  Image** imports;  // images referenced by this one (released with it), or null
  uint16_t section_count;
  ImageSection* sections;           // parsed images
  void* host_handle;                // host images
  const uint32_t* function_rvas;    // parsed images: the export addresses relative to the base
  const char* const* import_names;  // parsed images: the names of the imported modules
  uint8_t* memory;                  // parsed images: the image memory (data only)
  uint32_t memory_size;             // its size (the image's size)
};

// The image list, newest first, and the two words beside it.
extern ListHeader g_r3d_images;
extern void* g_r3d_image_pair[2];

// The core's built-in image (registered at the resource begin) and its export names.
extern Image g_r3d_core_image;
// The name that a driver image exports its entry function under.
constexpr const char* R3D_DRIVER_ENTRY_NAME = "r3d_driver_entry";

// The known extensions (cut from names before a search), the own parser's two
// extensions and the two defaults tried for a name without one.
extern const char* const g_r3d_image_known_ext[3];
extern const char* const g_r3d_image_own_ext[2];

// Puts a built-in image at the head of the list (once); returns 1.
int32_t r3d_image_register(Image* image);
// Takes it out of the list; returns 1.
int32_t r3d_image_unregister(Image* image);
// The first image whose identifier matches the name (a pattern; a known extension is cut
// first), or null.
Image* r3d_image_find(const char* name);
// Finds the image (adding a reference) or loads it: by the parser and the host loader in
// the order the extension gives. Null when nothing loads. A new image holds one reference.
Image* r3d_image_reference(const char* name);
// Releases one reference; the last one unloads (built-in images stay in the list).
void r3d_image_dereference(Image* image);
// The address of an exported symbol: the symbol itself, then without a leading
// underscore, then with one put in front; each try checks the name at the hint index and
// then searches the sorted names. Null when not found, and always for parsed images.
R3dProc r3d_image_lookup_name(const Image* image, const char* symbol, int32_t hint);
// The address of the export of that ordinal, or null (also for parsed images).
R3dProc r3d_image_lookup_ordinal(const Image* image, uint32_t ordinal);
// The export index of a symbol by the same tries (every kind but host images), or -1.
int32_t r3d_image_export_index(const Image* image, const char* symbol, int32_t hint);
// The library's own parser of Windows DLL files (see above): a parsed image with one
// reference (not yet in the list), or null when the file is not a sound i386 DLL.
Image* r3d_image_load_pe(const char* file_name);
// The destructor of image records: releases the images in imports.
void r3d_image_release_imports(void* area, uint32_t class_id, uint32_t block_bytes);
void r3d_image_release_imports_other(void* area, uint32_t class_id, uint32_t block_bytes);
// The two words beside the list.
void* r3d_image_pair_get();
void* r3d_image_pair_set(void* first, void* second);

// The core life cycle's steps: an empty list; register the core's image; at the end,
// take every image out of the list (host images are released) before the anchor goes;
// clear the state.
void r3d_image_list_init();
void r3d_image_builtin_register();
void r3d_image_list_end();
void r3d_image_state_clear();
