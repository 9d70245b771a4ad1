// The game's file layer: the path rule that turns a game file name into a host path,
// pack files (one archive holding many game files by name), the pack-then-loose lookup
// and the lookup of script and other game files by their extension.
//
// Game names use backslashes (forward slashes are taken too) and were made for a
// case-insensitive file system. A name is relative to the data folder (the working
// directory), or to the player's folder when it begins with FILE_PLAYER_PREFIX. Absolute
// names, drive letters and ".." components are refused, so no name from data or scripts
// reaches outside those two folders.
//
// Failures to open or find a file are silent (null or 0). A pack whose header or
// directory does not fit in the file is refused with a line naming it in res_error().
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// ---- Path rule ---------------------------------------------------------------------------

constexpr size_t FILE_HOST_PATH_MAX = 1024;        // bytes of a host path, with its terminator
constexpr const char* FILE_PLAYER_PREFIX = "~\\";  // names under the player's folder start so ("~/" too)

// Checks a game name and turns its separators into '/': no absolute name, no drive
// letter, no ".." component; empty and "." components are dropped. The player prefix is
// kept as "~/". False when the name is refused or does not fit.
bool file_relative_path(const char* name, char* out, size_t out_size);
// The host path of a game name: the relative path under the data folder (or the player's
// folder), where each component that does not exist as spelled is replaced by an entry of
// its folder that matches it without regard to case (the first in byte order). Components
// that match nothing stay as spelled, so the result also names a file to be created.
bool file_host_path(const char* name, char* out, size_t out_size);
// Opens a game file through the path rule (mode as for fopen). Null when refused or missing.
FILE* file_open_game(const char* name, const char* mode);
// The game file (one leading backslash skipped) opens for reading.
bool file_exists(const char* name);
// Writes bytes to a host path through a temporary file renamed over the old one. False
// (the old file untouched) when any step fails.
bool file_write_replace(const char* host_path, const void* bytes, size_t size);

// ---- Pack files ---------------------------------------------------------------------------

// Pack file (little-endian): u32 ignored, u32 entry count, u32 directory offset; the
// directory is count entries of PACK_ENTRY_SIZE bytes: name[64] (NUL-terminated, matched
// without regard to case), u32 data offset, u32 data size.
constexpr int32_t PACK_HEADER_SIZE = 12;
constexpr int32_t PACK_OFS_COUNT = 4;
constexpr int32_t PACK_OFS_DIRECTORY = 8;
constexpr int32_t PACK_NAME_SIZE = 64;
constexpr int32_t PACK_ENTRY_OFS_OFFSET = 64;
constexpr int32_t PACK_ENTRY_OFS_SIZE = 68;
constexpr int32_t PACK_ENTRY_SIZE = 72;
static_assert(PACK_ENTRY_OFS_SIZE + 4 == PACK_ENTRY_SIZE);
static_assert(PACK_OFS_DIRECTORY + 4 == PACK_HEADER_SIZE);

// A directory entry as read from a pack; the name always ends within the array.
struct PackEntry {
  char name[PACK_NAME_SIZE + 1];
  uint32_t offset;
  uint32_t size;
};

constexpr int32_t RES_STORE_CLASSES = 14;
extern const char* g_pack_names[RES_STORE_CLASSES];  // pack name of each store class, null for none
extern uint8_t g_no_packs;                           // option: packs are never read
extern const char* g_pack_path_format;               // game path of a pack from its name ("%s.pak")

// The entry's size, 0 when the pack cannot be opened or does not hold the name. The name
// is reduced to what follows the first four characters of the pack's name within it.
uint32_t pack_entry_size(const char* pack_name, const char* file_name);
// Reads the entry's data into buffer (capacity bytes) and returns buffer; null when the
// pack cannot be opened, does not hold the name, or the entry is larger than capacity.
void* pack_read_entry(const char* pack_name, const char* file_name, void* buffer, uint32_t capacity);
// Opens a game file, the pack first (unless g_no_packs or pack_name is null), then the
// loose file. The stream stands at the data's start; size_out (may be null) gets the
// data's size, which the caller must not read past. The caller closes the stream.
FILE* file_open(const char* pack_name, const char* file_name, uint32_t* size_out);

// Packs by host path, for the content tool: every entry in order (false, with a message,
// when the pack cannot be read or its directory does not fit the file; fn may stop the
// walk by returning false), an entry's data, and writing a whole pack.
bool pack_each_entry(const char* host_path, bool (*fn)(void* context, const PackEntry* entry), void* context);
bool pack_read_entry_data(const char* host_path, const PackEntry* entry, void* buffer, uint32_t capacity);
struct PackSource {
  const char* name;  // the entry name, at most 63 bytes, unique without regard to case
  const uint8_t* data;
  uint32_t size;
};
// Writes the header, the data of each source in order and then the directory, through a
// temporary file. False with a message in res_error() when a name is empty, too long or
// used twice, or the pack would pass 4 GB.
bool pack_write(const char* host_path, const PackSource* sources, int32_t count);

// ---- Lookup by extension -------------------------------------------------------------------

struct ExtDirectory {
  const char* extension;  // three letters, matched without regard to case; null ends the table
  const char* directory;
};
extern const ExtDirectory* g_ext_directories;
extern const char* g_unresolved_prefix;  // names beginning so are used as given
extern char g_directory_separator;
extern const char* g_resolved_pack;  // pack of names given a directory by extension
extern const char* g_plain_pack;     // pack of names used as given (null: none)
constexpr size_t FILE_RESOLVED_PATH_SIZE = 96;
extern char g_resolved_path[FILE_RESOLVED_PATH_SIZE];

// The script compiler's source-name area: each path opened by file_open_resolved is
// copied here while it fits, and g_scr_source_name points at the last copy made, for
// error reports.
constexpr size_t SCR_NAMES_SIZE = 2000;
extern char* g_scr_names_base;
extern char* g_scr_names_next;
extern char* g_scr_names_end;
extern const char* g_scr_source_name;
void file_names_reset();  // empties the area and forgets the last name

// The lookup of script and other game files: a name ending in an extension of
// g_ext_directories becomes directory + separator + name and is opened through
// g_resolved_pack; a drive-letter name, a name beginning with g_unresolved_prefix or one
// with no listed extension is opened as given through g_plain_pack. A path longer than
// g_resolved_path opens nothing. The path is recorded in the name area either way.
FILE* file_open_resolved(const char* name, uint32_t* size_out);

// ---- Failure text ----------------------------------------------------------------------------

// The last failure of the file layer and the resource table ("" before the first).
const char* res_error();
void res_error_clear();
// Records "<formatted text>" as the failure and writes it to the debug output (unless
// quiet is on: the resource table turns it on while a loader runs, and names the failure
// itself, once per resource).
void res_fail(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Records the failure without writing it anywhere.
void res_record(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Sets quiet and returns its previous value.
bool res_set_quiet(bool quiet);
