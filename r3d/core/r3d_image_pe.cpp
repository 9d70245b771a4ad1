// The library's own parser of Windows DLL files. It reads the headers and the sections
// into an image memory that only ever holds data, checks every offset and size against
// the file and the image's size, and keeps the export tables for inspection. It never
// runs any of the image's code and hands back no callable entry; imports and base
// relocations are checked but not resolved or applied.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "r3d/core/r3d_block.h"
#include "r3d/core/r3d_core.h"
#include "r3d/core/r3d_error.h"
#include "r3d/core/r3d_fs.h"
#include "r3d/core/r3d_image.h"

// A file is opened, read strictly forwards through a Reader and turned into one Image record. The
// headers are checked before anything is allocated; then the section data is copied to its
// image-relative places, and the export, import and relocation tables are read from that memory,
// not from the file. Each table block is a child of the image, so a failed check just returns
// false and parse drops everything with one free. The finished record is not linked;
// r3d_image_reference does that.
#define R3D_SOURCE "r3d_pe"

namespace {

// Layout of the parts the parser reads (offsets in bytes).
constexpr size_t DOS_HEADER = 64;
// Where the DOS header holds the file offset of the "PE" signature.
constexpr size_t DOS_PE_OFFSET = 60;
constexpr size_t FILE_HEADER = 20;
// Exactly the 96 bytes before the directories plus 16 directories of 8 bytes each.
constexpr size_t OPTIONAL_HEADER = 224;
constexpr size_t SECTION_HEADER = 40;
constexpr uint16_t MACHINE_I386 = 332;
constexpr uint16_t CHAR_RELOCS_STRIPPED = 0x0001;
constexpr uint16_t CHAR_EXECUTABLE = 0x0002;
constexpr uint16_t CHAR_DLL = 0x2000;
constexpr uint16_t OPTIONAL_MAGIC = 0x10B;
constexpr size_t OPT_IMAGE_BASE = 28;
constexpr size_t OPT_SECTION_ALIGN = 32;
constexpr size_t OPT_IMAGE_SIZE = 56;
constexpr size_t OPT_DIR_COUNT = 92;
constexpr size_t OPT_DIRS = 96;
constexpr uint32_t DIR_EXPORT = 0, DIR_IMPORT = 1, DIR_RELOC = 5;
constexpr size_t EXPORT_DIR = 40;
constexpr size_t IMPORT_DESC = 20;
// Bounds the parser holds every file to.
constexpr uint32_t MAX_SECTIONS = 96;
// 16 MiB. The limit is tested before the image memory is allocated, so a header cannot ask for
// more.
constexpr uint32_t MAX_IMAGE_SIZE = 16u << 20;
constexpr uint32_t MAX_SECTION_ALIGN = 1u << 16;
// Name ordinals are 16 bits wide, so 65536 functions are as many as a name can reach.
constexpr uint32_t MAX_EXPORTS = 65536;
constexpr uint32_t MAX_IMPORTS = 1024;
constexpr uint32_t MAX_THUNKS = 65536;

// Built from single bytes, so neither the host's byte order nor the alignment of p matters: 4C 01
// gives 0x014C, the 332 of MACHINE_I386.
uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A sequential reader with the file's size.
struct Reader {
  R3dFile* file;
  // Counted here because the file hooks can move on but not tell or set a position.
  uint64_t position;
  int64_t size;  // -1: unknown (short reads still end the parse)
};

bool read(Reader* r, void* out, size_t n) {
  // With a known size a read past the end is refused before the file is touched; with an unknown
  // size the short count below decides.
  if (r->size >= 0 && r->position + n > uint64_t(r->size)) return false;
  const size_t got = r3d_fs_read(out, 1, n, r->file);
  r->position += got;
  return got == n;
}

bool skip_to(Reader* r, uint64_t offset) {
  // Going back is impossible with a forward skip, so an offset already passed fails the parse.
  if (offset < r->position || (r->size >= 0 && offset > uint64_t(r->size))) return false;
  const uint64_t n = offset - r->position;
  // The skip hook takes a long, which has only 32 bits on some platforms.
  if (n > uint64_t(0x7FFFFFFF)) return false;
  if (n && r3d_fs_skip(long(n), r->file) != 0) return false;
  r->position = offset;
  return true;
}

// An image-relative range [rva, rva + n) inside the image memory.
bool inside(const Image* image, uint64_t rva, uint64_t n) {
  // Comparing against the remainder avoids a sum that could wrap. With 4096 bytes of memory, rva
  // 4090 takes n = 6 but not 7, and rva 4096 takes only n = 0.
  return rva <= image->memory_size && n <= image->memory_size - rva;
}

// A zero-ended text at rva wholly inside the image memory.
const char* text_at(const Image* image, uint32_t rva) {
  if (rva >= image->memory_size) return nullptr;
  const auto* start = image->memory + rva;
  // The zero must lie inside the memory; strcmp and the copies made later rely on it.
  return std::memchr(start, 0, image->memory_size - rva) ? reinterpret_cast<const char*>(start) : nullptr;
}

// Keeps a name and its ordinal together while the sort moves them.
struct NameEntry {
  const char* name;
  uint16_t ordinal;
};
int compare_names(const void* a, const void* b) {
  // The same strcmp order that the binary search in r3d_image.cpp goes by.
  return std::strcmp(static_cast<const NameEntry*>(a)->name, static_cast<const NameEntry*>(b)->name);
}

bool parse_exports(Image* image, uint32_t rva, uint32_t size) {
  // The directory's stated size may be below the 40 bytes read here, so both ranges are checked.
  if (!inside(image, rva, EXPORT_DIR) || !inside(image, rva, size)) return false;
  const uint8_t* d = image->memory + rva;
  const uint32_t name_rva = le32(d + 12);
  const uint32_t base = le32(d + 16);
  const uint32_t functions = le32(d + 20);
  const uint32_t names = le32(d + 24);
  const uint32_t functions_rva = le32(d + 28);
  const uint32_t names_rva = le32(d + 32);
  const uint32_t ordinals_rva = le32(d + 36);
  if (functions > MAX_EXPORTS || names > functions) return false;
  // All three tables are checked in full before the allocations, so the loops below read without
  // further range checks.
  if (!inside(image, functions_rva, uint64_t(functions) * 4) || !inside(image, names_rva, uint64_t(names) * 4) ||
      !inside(image, ordinals_rva, uint64_t(names) * 2))
    return false;
  const char* dll_name = text_at(image, name_rva);
  if (!dll_name) return false;
  // The extra bytes here and below keep the request above zero when a count is 0.
  auto* rvas = static_cast<uint32_t*>(r3d_res_allocate(image, size_t(functions) * 4 + 4, R3D_CLASS_IMAGE_EXPORTS));
  auto* entries =
      static_cast<NameEntry*>(r3d_res_allocate(image, size_t(names) * sizeof(NameEntry) + 1, R3D_CLASS_IMAGE_EXPORTS));
  auto* sorted_names =
      static_cast<const char**>(r3d_res_allocate(image, size_t(names) * sizeof(char*) + 1, R3D_CLASS_IMAGE_EXPORTS));
  auto* ordinals = static_cast<uint16_t*>(r3d_res_allocate(image, size_t(names) * 2 + 2, R3D_CLASS_IMAGE_EXPORTS));
  if (!rvas || !entries || !sorted_names || !ordinals) return false;
  for (uint32_t i = 0; i < functions; i++) rvas[i] = le32(image->memory + functions_rva + 4 * i);
  for (uint32_t i = 0; i < names; i++) {
    // The names are not copied: they point into the image memory and live as long as it does.
    const char* name = text_at(image, le32(image->memory + names_rva + 4 * i));
    const uint16_t ordinal = le16(image->memory + ordinals_rva + 2 * i);
    // An ordinal here is an index into the function table, without the base added.
    if (!name || ordinal >= functions) return false;
    entries[i] = {name, ordinal};
  }
  // Kept sorted whatever order the file has, so that the binary search holds.
  std::qsort(entries, names, sizeof(NameEntry), compare_names);
  for (uint32_t i = 0; i < names; i++) {
    sorted_names[i] = entries[i].name;
    ordinals[i] = entries[i].ordinal;
  }
  // The image gets its tables only after every entry has passed. The functions field stays null,
  // which is what makes lookups in a parsed image give null.
  image->ordinal_base = base;
  image->function_count = functions;
  image->function_rvas = rvas;
  image->name_count = names;
  image->names = sorted_names;
  image->name_ordinals = ordinals;
  char id[256];
  std::snprintf(id, sizeof id, "%s", dll_name);
  // The identifier is the module's own name up to the first dot: "soft.v2.dll" gives "soft".
  if (char* dot = std::strchr(id, '.')) *dot = 0;
  image->identifier = r3d_res_strdup(image, id);
  return image->identifier != nullptr;
}

// Checks each import descriptor: the module name, and the lookup and address tables with
// every name they point to. The names are kept; nothing is loaded.
bool parse_imports(Image* image, uint32_t rva, uint32_t size) {
  if (!inside(image, rva, size)) return false;
  uint32_t count = 0;
  for (;; count++) {
    // The table has no count; it ends at a descriptor whose first word is 0. With two modules the
    // third descriptor stops the loop at count 2. Reaching the limit fails, so count stays at 1023
    // or less and fits import_count.
    if (count >= MAX_IMPORTS || !inside(image, uint64_t(rva) + uint64_t(count) * IMPORT_DESC, IMPORT_DESC))
      return false;
    if (le32(image->memory + rva + count * IMPORT_DESC) == 0) break;
  }
  auto* names =
      static_cast<const char**>(r3d_res_allocate(image, size_t(count) * sizeof(char*) + 1, R3D_CLASS_IMAGE_IMPORTS));
  if (!names) return false;
  for (uint32_t i = 0; i < count; i++) {
    const uint8_t* desc = image->memory + rva + i * IMPORT_DESC;
    const uint32_t lookup = le32(desc);
    const uint32_t name_rva = le32(desc + 12);
    const uint32_t address = le32(desc + 16);
    names[i] = text_at(image, name_rva);
    if (!names[i]) return false;
    // The two tables are walked in step, but only the lookup table's zero ends the walk; the
    // address table just has to be as long inside the image.
    for (uint32_t k = 0;; k++) {
      if (k >= MAX_THUNKS || !inside(image, uint64_t(lookup) + 4ull * k, 4) ||
          !inside(image, uint64_t(address) + 4ull * k, 4))
        return false;
      const uint32_t entry = le32(image->memory + lookup + 4 * k);
      if (entry == 0) break;
      if (entry & 0x80000000u) continue;                                         // by ordinal
      // The first check leaves entry at most two bytes below the end, so entry + 2 cannot wrap.
      if (!inside(image, entry, 2) || !text_at(image, entry + 2)) return false;  // hint, then the name
    }
  }
  // These names are what import_count counts for a parsed image.
  image->import_names = names;
  image->import_count = uint16_t(count);
  return true;
}

// Checks the base relocation blocks: each block inside the directory, each target inside
// the image, each type one that the format allows (4 and 5 are refused).
bool check_relocations(const Image* image, uint32_t rva, uint32_t size) {
  if (!inside(image, rva, size)) return false;
  uint64_t offset = 0;
  // Fewer than 8 bytes at the end cannot hold a block header and are ignored.
  while (offset + 8 <= size) {
    const uint8_t* block = image->memory + rva + offset;
    const uint32_t page = le32(block);
    const uint32_t block_size = le32(block + 4);
    // A size below 8 would not cover the header, and 0 would keep the loop in place for ever.
    if (block_size < 8 || block_size > size - offset) return false;
    // Entries of two bytes follow the header: a block of 12 bytes holds two, as 8 + 4 + 2 is past
    // its end.
    for (uint32_t e = 0; 8 + 2 * uint64_t(e) + 2 <= block_size; e++) {
      const uint16_t entry = le16(block + 8 + 2 * e);
      const uint32_t type = entry >> 12;
      // The low 12 bits are the offset in the page: entry 0x3A10 with page 0x1000 is type 3 at
      // 0x1A10.
      const uint64_t target = uint64_t(page) + (entry & 0xFFF);
      // Type 0 is padding and has no target to check.
      if (type == 0) continue;
      if (type > 3) return false;
      // Type 3 covers a 32-bit word, types 1 and 2 a 16-bit half.
      if (!inside(image, target, type == 3 ? 4 : 2)) return false;
    }
    offset += block_size;
  }
  return true;
}

Image* parse(Reader* r, const char* file_name) {
  uint8_t dos[DOS_HEADER];
  if (!read(r, dos, sizeof dos) || dos[0] != 'M' || dos[1] != 'Z') return nullptr;
  const uint32_t pe_offset = le32(dos + DOS_PE_OFFSET);
  // The 64 header bytes are already consumed, so a signature inside them could not be reached.
  if (pe_offset < DOS_HEADER || !skip_to(r, pe_offset)) return nullptr;
  uint8_t head[4 + FILE_HEADER];
  if (!read(r, head, sizeof head) || std::memcmp(head, "PE\0\0", 4) != 0) return nullptr;
  const uint8_t* fh = head + 4;
  const uint16_t machine = le16(fh);
  const uint16_t section_count = le16(fh + 2);
  const uint16_t optional_size = le16(fh + 16);
  const uint16_t characteristics = le16(fh + 18);
  if (machine != MACHINE_I386 || (characteristics & CHAR_RELOCS_STRIPPED) || !(characteristics & CHAR_EXECUTABLE) ||
      !(characteristics & CHAR_DLL) || optional_size != OPTIONAL_HEADER || section_count > MAX_SECTIONS)
    return nullptr;
  uint8_t opt[OPTIONAL_HEADER];
  if (!read(r, opt, sizeof opt) || le16(opt) != OPTIONAL_MAGIC) return nullptr;
  const uint32_t preferred_base = le32(opt + OPT_IMAGE_BASE);
  const uint32_t align = le32(opt + OPT_SECTION_ALIGN);
  const uint32_t image_size = le32(opt + OPT_IMAGE_SIZE);
  uint32_t dir_count = le32(opt + OPT_DIR_COUNT);
  // The header has room for 16 directories; a larger count would make dir read past opt.
  if (dir_count > 16) dir_count = 16;
  // A power of two shares no bit with the number below it: 4096 & 4095 is 0, while 4097 & 4096 is
  // not.
  if (align == 0 || (align & (align - 1)) || align > MAX_SECTION_ALIGN || image_size == 0 ||
      image_size > MAX_IMAGE_SIZE)
    return nullptr;
  // A directory beyond the count reads as size 0, which the steps below take as absent.
  auto dir = [&](uint32_t index, uint32_t* rva, uint32_t* size) {
    *rva = index < dir_count ? le32(opt + OPT_DIRS + 8 * index) : 0;
    *size = index < dir_count ? le32(opt + OPT_DIRS + 8 * index + 4) : 0;
  };

  auto* image = static_cast<Image*>(r3d_res_allocate(g_r3d_anchor, sizeof(Image), R3D_CLASS_IMAGE));
  if (!image) return nullptr;
  image->kind = R3D_IMAGE_PARSED;
  image->ref_count = 1;
  image->section_count = section_count;
  image->sections = static_cast<ImageSection*>(
      r3d_res_allocate(image, size_t(section_count) * sizeof(ImageSection) + 1, R3D_CLASS_IMAGE_EXPORTS));
  // The align - 1 spare bytes leave room to move the start up to an aligned address.
  auto* memory =
      static_cast<uint8_t*>(r3d_res_allocate(image, size_t(image_size) + align - 1, R3D_CLASS_IMAGE_SECTIONS));
  if (!image->sections || !memory) {
    r3d_res_free(image);
    return nullptr;
  }
  const uintptr_t p = reinterpret_cast<uintptr_t>(memory);
  // Rounds up: with align 4096 and a block at 0x10010 the memory starts 0xFF0 bytes in, at
  // 0x11000. It is therefore not always the block's own address and must not be freed through this
  // pointer.
  image->memory = memory + ((p + align - 1) / align * align - p);
  image->memory_size = image_size;

  bool good = true;
  for (uint16_t i = 0; i < section_count && good; i++) {
    uint8_t sh[SECTION_HEADER];
    good = read(r, sh, sizeof sh);
    if (!good) break;
    ImageSection& s = image->sections[i];
    std::memcpy(s.name, sh, 8);
    // The file's eight bytes have no closing zero when the name fills them.
    s.name[8] = 0;
    s.virtual_size = le32(sh + 8);
    s.virtual_address = le32(sh + 12);
    s.raw_size = le32(sh + 16);
    s.raw_offset = le32(sh + 20);
    // The larger size is checked because raw_size bytes are copied even where virtual_size is
    // smaller.
    const uint32_t extent = s.virtual_size > s.raw_size ? s.virtual_size : s.raw_size;
    good = inside(image, s.virtual_address, extent) &&
           (s.raw_size == 0 || r->size < 0 || uint64_t(s.raw_offset) + s.raw_size <= uint64_t(r->size));
    // A section out of range gets the start of the memory, so no pointer outside it is formed
    // before the image is dropped.
    s.address = image->memory + (good ? s.virtual_address : 0);
  }
  // Sections are read in file order, each from where the last ended or later.
  for (uint16_t i = 0; i < section_count && good; i++) {
    const ImageSection& s = image->sections[i];
    // A section without file data may give any offset, even 0, which skip_to would refuse as a
    // step back.
    if (s.raw_size == 0) continue;
    good = skip_to(r, s.raw_offset) && read(r, image->memory + s.virtual_address, s.raw_size);
  }
  uint32_t rva, size;
  if (good) {
    dir(DIR_EXPORT, &rva, &size);
    if (size) good = parse_exports(image, rva, size);
  }
  if (good) {
    dir(DIR_IMPORT, &rva, &size);
    if (size) good = parse_imports(image, rva, size);
  }
  // At its preferred base an image needs no relocation, so the blocks are looked at only for
  // another address.
  if (good && uint64_t(reinterpret_cast<uintptr_t>(image->memory)) != preferred_base) {
    dir(DIR_RELOC, &rva, &size);
    if (size) good = check_relocations(image, rva, size);
  }
  if (!good) {
    r3d_res_free(image);
    return nullptr;
  }
  if (!image->identifier) {
    // No export directory: the file's name without its folder and extension.
    const char* slash = std::strrchr(file_name, '/');
    char id[256];
    std::snprintf(id, sizeof id, "%s", slash ? slash + 1 : file_name);
    if (char* dot = std::strchr(id, '.')) *dot = 0;
    // A null copy does not fail the parse; r3d_image_reference then tries again from the requested
    // name.
    image->identifier = r3d_res_strdup(image, id);
  }
  return image;
}

}  // namespace

Image* r3d_image_load_pe(const char* file_name) {
  if (!file_name) return nullptr;
  R3dFile* file = r3d_fs_open_read(file_name, 0, nullptr, nullptr);
  if (!file) return nullptr;
  // The size may be -1, in which case the reader depends on short reads alone.
  Reader reader = {file, 0, r3d_fs_size(file)};
  Image* image = parse(&reader, file_name);
  // Closed whether or not the parse succeeded; the image holds its own copy of what it needs.
  r3d_fs_close(file);
  return image;
}
