// Font files (layouts A and B): the checked loaders that build the glyph table beside the
// file image, the writers that size their buffer from the glyphs, and fonts built from
// one IFF picture per character.
#include "gfx/fontfile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gfx/file_error.h"
#include "gfx/iff.h"

// Reads and writes fonts in two file layouts that share one record format and differ in their
// headers, and also builds fonts from single picture files. Loading checks the offsets and sizes
// in a temporary copy, then moves the file image into the caller's block, where the glyph pictures
// point straight into it. Saving measures the records, fills a buffer of that size and replaces
// the target file through a temporary one. Fonts made from pictures own a separate allocation per
// distinct glyph instead, so the two kinds must be released in different ways.
const char k_font_glyph_separator[] = "__";
const char k_font_glyph_extension[] = ".iff";

// Assembling the value byte by byte works at any address and on any byte order; record offsets in
// a file need not be aligned.
static uint32_t get_le32(const uint8_t* p) {
  return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}
// Going through uint16_t keeps the sign: bytes FF FF give -1, which is how negative glyph sizes
// are noticed.
static int16_t get_le16(const uint8_t* p) { return (int16_t)(uint16_t)(p[0] | (p[1] << 8)); }
static void put_le32(uint8_t* p, uint32_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
  p[2] = (uint8_t)(v >> 16);
  p[3] = (uint8_t)(v >> 24);
}
static void put_le16(uint8_t* p, int16_t v) {
  p[0] = (uint8_t)((uint16_t)v);
  p[1] = (uint8_t)((uint16_t)v >> 8);
}

// The two layouts differ in their header: where the offset table sits and where the
// records may start.
struct FontLayout {
  int32_t table;   // offset of the 256 record offsets
  int32_t header;  // bytes before the first record
};
static constexpr FontLayout k_layout_a = {0, FONT_A_HEADER};
static constexpr FontLayout k_layout_b = {FONT_B_OFS_TABLE, FONT_B_HEADER};

// ---- Loading ----------------------------------------------------------------------------

// The file's size + FONT_BLOCK_OVERHEAD, or 0 (with the reason) when it cannot be opened
// or is too large.
static int32_t font_block_size(const char* path) {
  // Both layouts need the same extra room: the Font and its Picture headers stand before the file
  // image in the block.
  long length = gfx_file_length(path, FONT_FILE_MAX, "font file");
  return length < 0 ? 0 : (int32_t)length + FONT_BLOCK_OVERHEAD;
}

// Checks every character's record against the file: it must lie behind the header, and
// its header and width x height pixels must end inside the file.
static bool check_records(const char* path, const uint8_t* file, size_t size, const FontLayout& layout) {
  // This comes first because the loop reads the offset table, which must be present in full before
  // any entry is looked at.
  if (size < (size_t)layout.header)
    return gfx_file_fail(path, "file of %zu bytes is shorter than the %d-byte font header", size, layout.header);
  for (int32_t c = 0; c < FONT_CODES; c++) {
    // The offset is widened to 64 bits so that the sums below cannot wrap; in 32 bits 0xFFFFFFF8
    // plus a record header would come out small and pass.
    uint64_t offset = get_le32(file + layout.table + 4 * c);
    if (offset < (uint64_t)layout.header)
      return gfx_file_fail(path, "record of character %d at offset %llu lies inside the %d-byte header", c,
                           (unsigned long long)offset, layout.header);
    if (offset + FONT_RECORD_HEADER > size)
      return gfx_file_fail(path, "record of character %d at offset %llu lies past the end of the %zu-byte file", c,
                           (unsigned long long)offset, size);
    // Width and height can be read now that the record header is known to end inside the file.
    int32_t w = get_le16(file + offset + 4);
    int32_t h = get_le16(file + offset + 6);
    if (w < 0 || h < 0) return gfx_file_fail(path, "glyph of character %d has a negative size (%d x %d)", c, w, h);
    if (offset + FONT_RECORD_HEADER + (uint64_t)w * (uint64_t)h > size)
      return gfx_file_fail(path,
                           "glyph of character %d (%d x %d at offset %llu) runs past the end of the %zu-byte file", c,
                           w, h, (unsigned long long)offset, size);
  }
  return true;
}

// Reads and checks the file, then lays out block: the Font, the Picture headers, the file
// image. Characters whose offsets are equal share one picture. Returns the font or null.
static Font* load_font_block(const char* path, void* block, int32_t capacity, const FontLayout& layout,
                             const uint8_t** file_image, int32_t* size_out) {
  // The Font is placed at the very start of the block, so the block itself must have the Font's
  // alignment.
  if (!block || (uintptr_t)block % alignof(Font) != 0)
    return gfx_file_fail(path, "the font block is missing or not aligned"), nullptr;
  size_t size = 0;
  uint8_t* file = gfx_read_whole_file(path, FONT_FILE_MAX, &size);
  if (!file) return nullptr;
  bool ok = check_records(path, file, size, layout);
  // The file is measured again here, so one that grew after the caller sized the block is refused.
  // Up to this point the block has not been written, and a failed load leaves it unchanged.
  if (ok && (int64_t)size + FONT_BLOCK_OVERHEAD > (int64_t)capacity)
    ok = gfx_file_fail(path, "font needs %lld bytes, the block holds %d", (long long)size + FONT_BLOCK_OVERHEAD,
                       capacity);
  if (!ok) {
    std::free(file);
    return nullptr;
  }
  uint8_t* bytes = static_cast<uint8_t*>(block);
  uint8_t* image = bytes + FONT_BLOCK_OVERHEAD;
  // The glyphs' pixels stay in this image, so the font lives exactly as long as the block. Its
  // pictures are not allocations of their own and must not go to fontgen_free_font or
  // font_free_pictures.
  memcpy(image, file, size);
  std::free(file);

  Font* font = reinterpret_cast<Font*>(bytes);
  Picture* pictures = reinterpret_cast<Picture*>(bytes + sizeof(Font));
  const uint8_t* table = image + layout.table;
  for (int32_t c = 0; c < FONT_CODES; c++) {
    uint32_t offset = get_le32(table + 4 * c);
    font->glyphs[c] = nullptr;
    // Looks for an earlier character with the same offset and takes over its picture. Shared
    // pointers matter to save_font, which writes a picture shared with the space once.
    for (int32_t k = 0; k < c; k++) {
      if (get_le32(table + 4 * k) == offset) {
        font->glyphs[c] = font->glyphs[k];
        break;
      }
    }
    if (font->glyphs[c]) continue;
    const uint8_t* record = image + offset;
    Picture* p = &pictures[c];
    p->pixels = image + offset + FONT_RECORD_HEADER;
    p->width = get_le16(record + 4);
    p->height = get_le16(record + 6);
    p->hot_x = get_le16(record + 8);
    p->hot_y = get_le16(record + 10);
    font->glyphs[c] = p;
  }
  // The advances and the line height are still unset at this point; the two public loaders fill
  // them in their own way.
  font->spare = 0;
  *file_image = image;
  if (size_out) *size_out = (int32_t)size + FONT_BLOCK_OVERHEAD;
  return font;
}

int32_t font_file_size(const char* path) { return font_block_size(path); }

int32_t font_image_file_size(const char* path) { return font_block_size(path); }

void* font_load(const char* path, void* block, int32_t capacity, int32_t* size_out) {
  const uint8_t* image = nullptr;
  Font* font = load_font_block(path, block, capacity, k_layout_a, &image, size_out);
  if (!font) return nullptr;
  for (int32_t c = 0; c < FONT_CODES; c++) font->advance[c] = (int16_t)(font->glyphs[c]->width + 1);
  // With an 'A' of 10 rows and a 'g' of 9 rows whose hot_y is 6, the descent is 9 - 6 - 1 = 2 and
  // the line height 10 + 2 + 2 = 14.
  font->line_height = (int16_t)(font->glyphs['A']->height + font_glyph_descent(font->glyphs['g']) + 2);
  return block;
}

void* font_load_image(const char* path, void* block, int32_t capacity, int32_t* size_out) {
  const uint8_t* image = nullptr;
  Font* font = load_font_block(path, block, capacity, k_layout_b, &image, size_out);
  if (!font) return nullptr;
  // This layout stores the advances as 256 two-byte values at the start of the file, so they are
  // not derived from the glyph widths.
  for (int32_t c = 0; c < FONT_CODES; c++) font->advance[c] = get_le16(image + 2 * c);
  // The line height is worked out from the glyphs rather than read from the file: the tallest
  // capital plus the deepest descent among the small letters.
  int32_t tallest = 0, deepest = 0;
  for (int32_t c = 'A'; c <= 'Z'; c++)
    if (font->glyphs[c]->height > tallest) tallest = font->glyphs[c]->height;
  for (int32_t c = 'a'; c <= 'z'; c++)
    if (font_glyph_descent(font->glyphs[c]) > deepest) deepest = font_glyph_descent(font->glyphs[c]);
  font->line_height = (int16_t)(tallest + deepest);
  return block;
}

// ---- Writing ----------------------------------------------------------------------------

// Bytes of the records, or -1 with *bad_code the character that prevents the save (32
// when there is no space picture, else a glyph of negative size).
static int64_t measure_records(const Font* font, int32_t* bad_code) {
  const Picture* space = font->glyphs[FONT_BLANK];
  *bad_code = FONT_BLANK;
  if (!space || space->width < 0 || space->height < 0) return -1;
  int64_t total = FONT_RECORD_HEADER + (int64_t)space->width * space->height;
  for (int32_t c = 0; c < FONT_CODES; c++) {
    const Picture* g = font->glyphs[c];
    // The same rule as in save_font, and the two must stay in step: null glyphs and those sharing
    // the space's picture add nothing. Other shared pictures are counted once per character, since
    // each character gets its own record.
    if (!g || g == space) continue;
    if (g->width < 0 || g->height < 0) {
      *bad_code = c;
      return -1;
    }
    total += FONT_RECORD_HEADER + (int64_t)g->width * g->height;
  }
  return total;
}

int64_t font_records_size(const Font* font) {
  int32_t bad = 0;
  return font ? measure_records(font, &bad) : -1;
}

// Writes one record at *cursor and moves the cursor behind it. A missing glyph, a negative size or
// too little room returns null and leaves the cursor where it was.
uint8_t* font_append_glyph(const Font* font, int32_t code, uint8_t** cursor, const uint8_t* end) {
  const Picture* g = font->glyphs[code & 0xFF];
  if (!g || g->width < 0 || g->height < 0) return nullptr;
  size_t pixels = (size_t)g->width * (size_t)g->height;
  uint8_t* record = *cursor;
  if ((size_t)(end - record) < FONT_RECORD_HEADER + pixels) return nullptr;
  // The first four bytes of a record are written as 0; the loaders here do not read them.
  put_le32(record, 0);
  put_le16(record + 4, g->width);
  put_le16(record + 6, g->height);
  put_le16(record + 8, g->hot_x);
  put_le16(record + 10, g->hot_y);
  if (pixels) memcpy(record + FONT_RECORD_HEADER, g->pixels, pixels);
  *cursor = record + FONT_RECORD_HEADER + pixels;
  return record;
}

// Writes size bytes to a temporary file beside path and renames it over path.
static bool write_file_replacing(const char* path, const uint8_t* data, size_t size) {
  char temp[4096];
  int n = snprintf(temp, sizeof temp, "%s.tmp", path);
  if (n < 0 || (size_t)n >= sizeof temp) return gfx_file_fail(path, "file name too long");
  FILE* f = fopen(temp, "wb");
  if (!f) return gfx_file_fail(path, "cannot create (%s)", strerror(errno));
  bool ok = fwrite(data, 1, size, f) == size;
  // fclose stands first so that the file is closed even after a short write, and its result counts
  // because buffered bytes may fail to reach the disk only then.
  ok = fclose(f) == 0 && ok;
  if (!ok) {
    remove(temp);
    return gfx_file_fail(path, "write error");
  }
  // The target is replaced only after a complete write, so a failure before this point leaves the
  // old font file as it was.
  if (rename(temp, path) != 0) {
    // errno is kept because remove may change it before the message is formed.
    int e = errno;
    remove(temp);
    return gfx_file_fail(path, "cannot replace the file (%s)", strerror(e));
  }
  return true;
}

static bool save_font(const Font* font, const char* path, const FontLayout& layout) {
  if (!path) return gfx_file_fail(path, "no file name given");
  if (!font) return gfx_file_fail(path, "no font given");
  int32_t bad = 0;
  int64_t records = measure_records(font, &bad);
  if (records < 0) {
    if (bad == FONT_BLANK) return gfx_file_fail(path, "the font has no usable picture for character 32 (space)");
    return gfx_file_fail(path, "glyph of character %d has a negative size", bad);
  }
  int64_t total = layout.header + records;
  // The loaders apply the same limit, so a larger file could not be read back.
  if (total > (int64_t)FONT_FILE_MAX)
    return gfx_file_fail(path, "the font's %lld bytes exceed the %zu bytes a font file may hold", (long long)total,
                         FONT_FILE_MAX);
  uint8_t* buffer = static_cast<uint8_t*>(std::calloc((size_t)total, 1));
  if (!buffer) return gfx_file_fail(path, "out of memory for %lld bytes", (long long)total);
  // The table offset tells the layouts apart; only this one has room for advances in front of the
  // table.
  if (layout.table == FONT_B_OFS_TABLE) {
    for (int32_t c = 0; c < FONT_CODES; c++) put_le16(buffer + 2 * c, font->advance[c]);
    put_le16(buffer + FONT_B_OFS_LINE_HEIGHT, font->line_height);
    put_le16(buffer + FONT_B_OFS_SPARE, 0);
  }
  uint8_t* table = buffer + layout.table;
  uint8_t* cursor = buffer + layout.header;
  const uint8_t* end = buffer + total;
  const Picture* space = font->glyphs[FONT_BLANK];
  // The space goes first because its record stands in for each character without a picture of its
  // own. Their table entries then hold equal offsets, which the loader turns back into one shared
  // picture.
  uint8_t* space_record = font_append_glyph(font, FONT_BLANK, &cursor, end);
  bool ok = space_record != nullptr;
  for (int32_t c = 0; ok && c < FONT_CODES; c++) {
    const Picture* g = font->glyphs[c];
    uint8_t* record = (!g || g == space) ? space_record : font_append_glyph(font, c, &cursor, end);
    if (!record)
      ok = false;
    else
      put_le32(table + 4 * c, (uint32_t)(record - buffer));
  }
  if (ok)
    ok = write_file_replacing(path, buffer, (size_t)total);
  else
    gfx_file_fail(path, "glyph records do not fit the measured size");
  std::free(buffer);
  return ok;
}

bool font_save(const Font* font, const char* path) { return save_font(font, path, k_layout_a); }

bool font_save_image(const Font* font, const char* path) { return save_font(font, path, k_layout_b); }

// ---- Fonts from pictures ----------------------------------------------------------------

// The characters above 126 and below 192 that have pictures of their own.
static constexpr uint8_t k_picture_codes_extra[] = {145, 146, 147, 148, 153, 161, 163,
                                                    166, 169, 174, 176, 178, 179, 191};

// Base name "big" and code 65 give "big__065.iff"; the code is always three digits.
bool font_glyph_file_name(const char* base_name, int32_t code, char* out, size_t out_size) {
  if (!base_name || strlen(base_name) > (size_t)FONT_GLYPH_BASE_MAX) return false;
  int n = snprintf(out, out_size, "%s%s%03d%s", base_name, k_font_glyph_separator, code & 0xFF, k_font_glyph_extension);
  return n >= 0 && (size_t)n < out_size;
}

bool font_load_glyph(Font* font, const char* base_name, int32_t code) {
  // The separator, three digits, the extension and the final zero take 10 bytes, so 16 beyond the
  // longest base name are enough.
  char name[FONT_GLYPH_BASE_MAX + 16];
  if (!font_glyph_file_name(base_name, code, name, sizeof name))
    return gfx_file_fail(base_name, "glyph picture base name longer than %d characters", FONT_GLYPH_BASE_MAX);
  int32_t size = iff_picture_size(name);
  if (size <= 0) return false;
  void* block = std::calloc((size_t)size, 1);
  if (!block) return gfx_file_fail(name, "out of memory for %d bytes", size);
  if (!iff_load_picture(name, block, size, nullptr)) {
    std::free(block);
    return false;
  }
  Picture* picture = static_cast<Picture*>(block);
  // Moves the baseline one row below the one in the file: with 10 rows and a stored hot_y of 7 it
  // becomes 8, and the descent drops from 2 to 1.
  picture->hot_y = (int16_t)(picture->hot_y + 1);
  // The earlier pointer in this slot is overwritten without being freed, so a caller replacing a
  // picture must release the old one itself. On failure the slot keeps its old value.
  font->glyphs[code & 0xFF] = picture;
  return true;
}

// The space is loaded first and put in every slot, so a character whose file fails to load keeps
// the space's picture. Such failures do not change the result, though they may leave a failure
// text behind. Without a space the result is false and the slots may hold both nulls and loaded
// pictures, which still have to be freed. Advances and line height are not set here.
bool font_build_from_pictures(Font* font, const char* base_name) {
  for (Picture*& g : font->glyphs) g = nullptr;
  bool has_space = font_load_glyph(font, base_name, FONT_BLANK);
  for (Picture*& g : font->glyphs) g = font->glyphs[FONT_BLANK];
  // With a space picture 'a'..'z' become 'A'..'Z' below, so their own files are not read.
  auto load = [&](int32_t c) {
    if (has_space && c >= 'a' && c <= 'z') return;
    font_load_glyph(font, base_name, c);
  };
  for (int32_t c = 33; c <= 126; c++) load(c);
  for (uint8_t c : k_picture_codes_extra) load(c);
  for (int32_t c = 192; c <= 255; c++) load(c);
  // This must follow the loading of the capitals, whose final pictures are copied by pointer; if
  // 'A' is missing, 'a' shows the space too.
  if (has_space)
    for (int32_t c = 'a'; c <= 'z'; c++) font->glyphs[c] = font->glyphs[c - 'a' + 'A'];
  return has_space;
}

// Marks the lowest code of each distinct picture first and frees afterwards, so that each block is
// released once and no freed pointer is compared. The Font itself stays with the caller, with its
// glyphs set to null.
void font_free_pictures(Font* font) {
  bool first[FONT_CODES];
  for (int32_t c = 0; c < FONT_CODES; c++) {
    first[c] = font->glyphs[c] != nullptr;
    for (int32_t k = 0; first[c] && k < c; k++)
      if (font->glyphs[k] == font->glyphs[c]) first[c] = false;
  }
  for (int32_t c = 0; c < FONT_CODES; c++)
    if (first[c]) std::free(font->glyphs[c]);
  for (Picture*& g : font->glyphs) g = nullptr;
}
