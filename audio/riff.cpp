// The RIFF chunk reader and writer on a stdio file.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/types.h>

#include "audio/riff.h"

// Reads and writes nested chunks on a stdio file, with the file position as the state that the
// calls share. A reader descends into a chunk, reads its data and ascends to the next, each search
// being held inside the parent and the file. A writer creates a chunk with a provisional size,
// writes its data, then ascends to fill in the real size, so inner chunks must be ascended before
// outer ones. A writer's failed flag is never cleared: one failed write or seek makes riff_close
// delete the temporary file instead of renaming it.
struct RiffFile {
  FILE* fp;
  uint64_t size;  // bytes in the file (a writer: the furthest byte written)
  bool writing;
  bool failed;  // a write or seek of a writer failed
  char path[1024];
  char temp[1040];
};

namespace {

RiffFileOpener s_opener;

// Built byte by byte, so host byte order and alignment do not matter: bytes 10 27 00 00 (hex) give
// 10000.
uint32_t get_u32(const uint8_t* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

void put_u32(uint8_t* p, uint32_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
  p[2] = (uint8_t)(v >> 16);
  p[3] = (uint8_t)(v >> 24);
}

// The end of the region a chunk of parent lives in: the parent's data, never past the file.
uint64_t region_end(const RiffFile* f, const RiffChunk* parent) {
  if (!parent) return f->size;
  // The sum is 64-bit, so even a size of 0xFFFFFFFF cannot wrap round to a small end.
  uint64_t end = parent->data_offset + parent->size;
  return end < f->size ? end : f->size;
}

bool is_list(uint32_t id) { return id == RIFF_ID_RIFF || id == RIFF_ID_LIST; }

}  // namespace

void riff_set_file_opener(RiffFileOpener opener) { s_opener = opener; }

int32_t riff_open_read(const char* name, RiffFile** out) {
  *out = nullptr;
  if (!name) return RIFF_ERR_CANNOT_OPEN;
  FILE* fp = s_opener ? s_opener(name, "rb") : fopen(name, "rb");
  if (!fp) return RIFF_ERR_CANNOT_OPEN;
  off_t size = -1;
  if (fseeko(fp, 0, SEEK_END) == 0) size = ftello(fp);
  if (size < 0 || fseeko(fp, 0, SEEK_SET) != 0) {
    fclose(fp);
    return RIFF_ERR_CANNOT_SEEK;
  }
  RiffFile* f = (RiffFile*)calloc(1, sizeof(RiffFile));
  if (!f) {
    fclose(fp);
    return RIFF_ERR_NO_MEMORY;
  }
  f->fp = fp;
  f->size = (uint64_t)size;
  snprintf(f->path, sizeof f->path, "%s", name);
  *out = f;
  return RIFF_OK;
}

int32_t riff_open_write(const char* host_path, RiffFile** out) {
  *out = nullptr;
  // A longer path would be cut short by snprintf and the rename would go to another name. At most
  // 1023 characters pass, and temp has room for those plus the suffix.
  if (!host_path || strlen(host_path) >= sizeof(RiffFile::path)) return RIFF_ERR_CANNOT_OPEN;
  RiffFile* f = (RiffFile*)calloc(1, sizeof(RiffFile));
  if (!f) return RIFF_ERR_NO_MEMORY;
  snprintf(f->path, sizeof f->path, "%s", host_path);
  snprintf(f->temp, sizeof f->temp, "%s.tmp", host_path);
  f->fp = fopen(f->temp, "w+b");
  if (!f->fp) {
    free(f);
    return RIFF_ERR_CANNOT_OPEN;
  }
  f->writing = true;
  *out = f;
  return RIFF_OK;
}

int32_t riff_close(RiffFile* f) {
  if (!f) return RIFF_OK;
  int32_t r = RIFF_OK;
  // fclose writes out what stdio still buffers, so a full disk may show only here. Its result must
  // be known before the rename.
  bool closed = fclose(f->fp) == 0;
  if (f->writing) {
    if (f->failed || !closed || rename(f->temp, f->path) != 0) {
      remove(f->temp);
      r = RIFF_ERR_CANNOT_WRITE;
    }
  }
  free(f);
  return r;
}

void riff_discard(RiffFile* f) {
  if (!f) return;
  fclose(f->fp);
  if (f->writing) remove(f->temp);
  free(f);
}

uint64_t riff_file_size(const RiffFile* f) { return f->size; }

uint64_t riff_tell(const RiffFile* f) {
  off_t at = ftello(f->fp);
  return at < 0 ? 0 : (uint64_t)at;
}

int32_t riff_seek(RiffFile* f, uint64_t offset) {
  // A larger offset would turn negative as off_t. A writer that failed to seek would write its
  // next bytes in the wrong place, so its file is given up.
  if (offset > (uint64_t)INT64_MAX || fseeko(f->fp, (off_t)offset, SEEK_SET) != 0) {
    if (f->writing) f->failed = true;
    return RIFF_ERR_CANNOT_SEEK;
  }
  return RIFF_OK;
}

int32_t riff_read(RiffFile* f, void* dest, uint32_t bytes, uint32_t* got) {
  size_t n = bytes ? fread(dest, 1, bytes, f->fp) : 0;
  *got = (uint32_t)n;
  if (n < bytes && ferror(f->fp)) {
    clearerr(f->fp);
    return RIFF_ERR_CANNOT_READ;
  }
  clearerr(f->fp);  // an end of file is only a short read
  return RIFF_OK;
}

int32_t riff_write(RiffFile* f, const void* src, uint32_t bytes) {
  if (!f->writing || fwrite(src, 1, bytes, f->fp) != bytes) {
    f->failed = true;
    return RIFF_ERR_CANNOT_WRITE;
  }
  uint64_t at = riff_tell(f);
  // Grows only past the furthest byte, so going back to fill in a size field leaves it alone.
  if (at > f->size) f->size = at;
  return RIFF_OK;
}

int32_t riff_descend(RiffFile* f, RiffChunk* ck, const RiffChunk* parent, uint32_t flags) {
  const uint64_t end = region_end(f, parent);
  const bool find = (flags & (RIFF_FIND_CHUNK | RIFF_FIND_RIFF | RIFF_FIND_LIST)) != 0;
  // ck carries the request in and the result out, so the wanted values are saved before a match
  // overwrites it.
  const uint32_t want_id = (flags & RIFF_FIND_RIFF) ? RIFF_ID_RIFF : (flags & RIFF_FIND_LIST) ? RIFF_ID_LIST : ck->id;
  const uint32_t want_form = ck->form;
  uint64_t at = riff_tell(f);
  for (;;) {
    // A header must fit whole: with the end at 100, a position of 93 already ends the search.
    if (at + RIFF_HEADER_SIZE > end) return RIFF_ERR_CHUNK_NOT_FOUND;
    if (riff_seek(f, at) != RIFF_OK) return RIFF_ERR_CANNOT_SEEK;
    uint8_t header[RIFF_HEADER_SIZE + RIFF_FORM_SIZE];
    uint32_t got;
    if (riff_read(f, header, RIFF_HEADER_SIZE, &got) != RIFF_OK) return RIFF_ERR_CANNOT_READ;
    if (got != RIFF_HEADER_SIZE) return RIFF_ERR_CHUNK_NOT_FOUND;
    RiffChunk c = {};
    c.id = get_u32(header);
    c.size = get_u32(header + 4);
    c.data_offset = at + RIFF_HEADER_SIZE;
    if (c.data_offset + c.size > end) c.flags |= RIFF_CHUNK_OVERRUN;
    // The form type is read only if it lies inside the region; otherwise form stays 0 and the
    // position stays at the start of the data.
    bool has_form = is_list(c.id) && c.size >= RIFF_FORM_SIZE && c.data_offset + RIFF_FORM_SIZE <= end;
    if (has_form) {
      if (riff_read(f, header + RIFF_HEADER_SIZE, RIFF_FORM_SIZE, &got) != RIFF_OK) return RIFF_ERR_CANNOT_READ;
      if (got != RIFF_FORM_SIZE) return RIFF_ERR_CHUNK_NOT_FOUND;
      c.form = get_u32(header + RIFF_HEADER_SIZE);
    }
    bool match = !find || (c.id == want_id && (!(flags & (RIFF_FIND_RIFF | RIFF_FIND_LIST)) || c.form == want_form));
    if (match) {
      *ck = c;
      return RIFF_OK;
    }
    // Step over the chunk and its pad byte, never over one that does not fit.
    if (c.flags & RIFF_CHUNK_OVERRUN) return RIFF_ERR_CHUNK_NOT_FOUND;
    // A chunk of size 5 with data at 20 is followed by a pad byte, so the next header is at 26.
    at = c.data_offset + c.size + (c.size & 1);
  }
}

int32_t riff_ascend(RiffFile* f, RiffChunk* ck) {
  if (!(ck->flags & RIFF_CHUNK_DIRTY)) {
    uint64_t next = ck->data_offset + ck->size + (ck->size & 1);
    return riff_seek(f, next);
  }
  uint64_t at = riff_tell(f);
  // The size comes from the current position, not the furthest write, so a writer must stand at
  // the end of the data when it ascends. The limit keeps the size and its pad byte within 32 bits.
  if (at < ck->data_offset || at - ck->data_offset > 0xFFFFFFFEu) {
    f->failed = true;
    return RIFF_ERR_CANNOT_WRITE;
  }
  // With data at 20 and the position at 25 the size is 5. The pad goes in at 25 and is not counted
  // here, but the parent counts it, as its own size is measured from the later position.
  uint32_t size = (uint32_t)(at - ck->data_offset);
  if (size & 1) {
    static const uint8_t k_pad = 0;
    if (riff_write(f, &k_pad, 1) != RIFF_OK) return RIFF_ERR_CANNOT_WRITE;
  }
  uint64_t after = riff_tell(f);
  uint8_t field[4];
  put_u32(field, size);
  // The size field is the four bytes just before the data.
  if (riff_seek(f, ck->data_offset - 4) != RIFF_OK) return RIFF_ERR_CANNOT_SEEK;
  if (riff_write(f, field, 4) != RIFF_OK) return RIFF_ERR_CANNOT_WRITE;
  // Back to the end, so that the next chunk follows this one instead of overwriting its data.
  if (riff_seek(f, after) != RIFF_OK) return RIFF_ERR_CANNOT_SEEK;
  ck->size = size;
  ck->flags &= ~RIFF_CHUNK_DIRTY;
  return RIFF_OK;
}

int32_t riff_create_chunk(RiffFile* f, RiffChunk* ck, uint32_t flags) {
  if (!f->writing) return RIFF_ERR_CANNOT_WRITE;
  if (flags & RIFF_CREATE_RIFF) ck->id = RIFF_ID_RIFF;
  if (flags & RIFF_CREATE_LIST) ck->id = RIFF_ID_LIST;
  bool form = (flags & (RIFF_CREATE_RIFF | RIFF_CREATE_LIST)) != 0;
  uint8_t header[RIFF_HEADER_SIZE + RIFF_FORM_SIZE];
  put_u32(header, ck->id);
  put_u32(header + 4, form ? RIFF_FORM_SIZE : 0);
  put_u32(header + 8, ck->form);
  uint64_t at = riff_tell(f);
  if (riff_write(f, header, form ? sizeof header : RIFF_HEADER_SIZE) != RIFF_OK) return RIFF_ERR_CANNOT_WRITE;
  // For "RIFF" and "LIST" the data begins at the form type, so riff_ascend counts its four bytes:
  // such a chunk created at 0 and left empty has data at 8, the position at 12 and a size of 4.
  ck->data_offset = at + RIFF_HEADER_SIZE;
  ck->size = form ? RIFF_FORM_SIZE : 0;
  ck->flags = RIFF_CHUNK_DIRTY;
  return RIFF_OK;
}
