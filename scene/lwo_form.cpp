// The LWOB form in memory: reading it from a game file, the chunk walk with its bounds,
// big-endian numbers, derived names and the import's error line.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "app/dbg.h"
#include "res/file.h"
#include "scene/lwo.h"

namespace {
char s_error[512];
}

uint16_t lwo_be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
uint32_t lwo_be32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}
float lwo_bef32(const uint8_t* p) {
  const uint32_t bits = lwo_be32(p);
  float f;
  memcpy(&f, &bits, sizeof f);
  return f;
}

const char* lwo_error() { return s_error; }

void lwo_fail(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vsnprintf(s_error, sizeof s_error, format, args);
  va_end(args);
  dbg_out(s_error);
}

std::string lwo_derived_name(const char* name, const char* suffix) {
  std::string s = name ? name : "";
  // The extension is found without regard to case, as the game's names are.
  for (size_t i = 0; i + 4 <= s.size(); i++) {
    if (s[i] == '.' && (s[i + 1] | 0x20) == 'l' && (s[i + 2] | 0x20) == 'w' && (s[i + 3] | 0x20) == 'o')
      return s.substr(0, i) + suffix;
  }
  return s + suffix;
}

// The walk must end inside the form: every chunk header and its data lie within it.
static bool walk_ok(const LwoForm& form) {
  const size_t n = form.bytes.size();
  size_t at = 4;
  while (at + 8 <= n) {
    const uint32_t len = lwo_be32(&form.bytes[at + 4]);
    if (len > n - at - 8) {
      lwo_fail("%s: the chunk %.4s of %u bytes runs past the end of the form", form.name.c_str(),
               reinterpret_cast<const char*>(&form.bytes[at]), len);
      return false;
    }
    at += 8 + size_t(len);
  }
  return true;
}

int32_t lwo_form_from_bytes(const char* name, const uint8_t* bytes, size_t size, LwoForm* out) {
  out->name = name ? name : "";
  out->bytes.clear();
  if (size < 8) {
    lwo_fail("%s: %zu bytes are too few for a form header", out->name.c_str(), size);
    return 2;
  }
  const uint32_t len = lwo_be32(bytes + 4);
  if (len < 4 || len > size - 8) {
    lwo_fail("%s: the form says %u bytes, the file holds %zu after its header", out->name.c_str(), len, size - 8);
    return 2;
  }
  // The later versions of the format keep its chunk names with other layouts: read as
  // the version-1 form they would give wrong models or none.
  if (memcmp(bytes + 8, "LWO2", 4) == 0 || memcmp(bytes + 8, "LWLO", 4) == 0) {
    lwo_fail("%s: an object of the later %.4s form; the game reads the version-1 form, LWOB", out->name.c_str(),
             reinterpret_cast<const char*>(bytes + 8));
    return 2;
  }
  out->bytes.assign(bytes + 8, bytes + 8 + len);
  return walk_ok(*out) ? 0 : 2;
}

int32_t lwo_read_form(const char* pack, const char* name, LwoForm* out) {
  uint32_t size = 0;
  FILE* f = file_open(pack, name, &size);
  if (!f) return 1;
  std::vector<uint8_t> bytes(size);
  const bool read = size == 0 || fread(bytes.data(), 1, size, f) == size;
  fclose(f);
  if (!read) {
    out->name = name;
    lwo_fail("%s: the file cannot be read", name);
    return 2;
  }
  return lwo_form_from_bytes(name, bytes.data(), bytes.size(), out);
}

bool lwo_find_chunk(const LwoForm& form, const char* id, LwoChunk* out) {
  const size_t n = form.bytes.size();
  size_t at = 4;
  while (at + 8 <= n) {
    const uint32_t len = lwo_be32(&form.bytes[at + 4]);
    if (len > n - at - 8) return false;
    if (memcmp(&form.bytes[at], id, 4) == 0) {
      out->data = &form.bytes[at + 8];
      out->size = len;
      return true;
    }
    at += 8 + size_t(len);
  }
  return false;
}
