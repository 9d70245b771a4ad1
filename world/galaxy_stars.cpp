// The star catalogue: its binary file, the text star-list converter, the lookups, the
// system index and the route links.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/dbg.h"
#include "res/file.h"
#include "script/hooks.h"
#include "world/galaxy.h"

// Holds the star table and what is derived from it. The table is filled from fixed-size binary
// records or from a text list in fixed columns, and the converter can write it back as records.
// Used stars lie without gaps from entry 0 up to g_star_count. system_index_build needs a filled
// table; route_links_build calls it and then keeps pointers into the table, so both have to be
// built again once the table is refilled. route_links_update combines those links with
// g_current_star and the STAR_KNOWN flags. Bad input is reported through galaxy_problem and then
// cut, emptied or skipped.
StarRecord g_star_catalogue[STAR_CATALOGUE_SIZE];
int16_t g_star_count;
int16_t g_faint_star_count;
// Indexed directly by system number, hence the extra entry; entry 0 stays -1 because system 0
// stands for no system. The -1 must be written out for the whole array, as entries left out would
// become 0, which is a valid star index.
int32_t g_system_stars[GALAXY_SYSTEMS + 1] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                              -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
RouteLink g_route_links[ROUTE_PAIRS];
int32_t g_route_link_count;
StarRecord* g_current_star;

const char* const k_star_catalogue_file = "galaxy\\stars.cat";
const char* const k_star_list_file = "galaxy\\starlist.txt";
const char* const k_cbody_table_file = "galaxy\\bodies.csv";
const char* const k_galaxy_reserved_name = "none";

// These system numbers are used unchecked as indexes into g_system_stars, so they must stay within
// 0..GALAXY_SYSTEMS. The order inside a pair makes no difference to route_links_update.
const uint8_t k_route_pairs[ROUTE_PAIRS][2] = {
    {13, 16}, {16, 9}, {9, 6},   {6, 1},  {1, 5},  {5, 11},  {12, 19}, {19, 5}, {5, 4},  {4, 18},
    {18, 8},  {8, 17}, {17, 14}, {14, 8}, {6, 3},  {3, 4},   {4, 20},  {20, 2}, {2, 10}, {10, 22},
    {22, 20}, {2, 22}, {4, 5},   {1, 4},  {5, 23}, {23, 25}, {25, 18}, {18, 7}, {7, 25}};

int32_t g_galaxy_problems;

void galaxy_problem(const char* format, ...) {
  char text[512];
  va_list ap;
  va_start(ap, format);
  vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  g_galaxy_problems++;
  dbg_out(text);
}

namespace {

// Field offsets of a catalogue record in the file.
constexpr int32_t OFS_X = 0, OFS_NAME = 12, OFS_COLOUR = 32, OFS_MAGNITUDE = 36, OFS_SYSTEM = 40, OFS_FLAGS = 41;
// The flags are the last four bytes, so a record takes 45 bytes and this field starts at the odd
// offset 41. Fields are therefore read byte by byte; a cast pointer would be misaligned.
static_assert(OFS_FLAGS + 4 == STAR_RECORD_BYTES);

// Joins the bytes low first, whatever the byte order of the machine, and copies the bits without
// converting the value: 00 00 80 3F gives 0x3F800000, which is 1.0.
float get_f32(const uint8_t* p) {
  uint32_t u = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  float f;
  memcpy(&f, &u, 4);
  return f;
}
uint32_t get_u32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void put_u32(uint8_t* p, uint32_t u) {
  p[0] = uint8_t(u), p[1] = uint8_t(u >> 8), p[2] = uint8_t(u >> 16), p[3] = uint8_t(u >> 24);
}
void put_f32(uint8_t* p, float f) {
  uint32_t u;
  memcpy(&u, &f, 4);
  put_u32(p, u);
}

bool read_file(const char* name, std::vector<uint8_t>* out) {
  FILE* f = file_open_game(name, "rb");
  if (!f) return false;
  uint8_t chunk[4096];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) out->insert(out->end(), chunk, chunk + n);
  fclose(f);
  return true;
}

// Columns first..last (0-based, inclusive) of a line, as a terminated text ("" past its end).
void column(const char* line, int32_t length, int32_t first, int32_t last, char* out, size_t out_size) {
  size_t n = 0;
  // The test on n + 1 keeps one place free for the terminator, so an over-wide column is cut to
  // the buffer.
  for (int32_t i = first; i <= last && i < length && n + 1 < out_size; i++) out[n++] = line[i];
  out[n] = 0;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// The buffer needs length + 1 bytes, since the terminator is written at buffer[length]. The loop
// stops at index 1, so a text of three blanks is left as one blank; the converter removes that one
// in its leading-blank step.
void str_trim_right(char* buffer, int32_t length) {
  buffer[length] = 0;
  for (int32_t i = length - 1; i >= 1 && buffer[i] == ' '; i--) buffer[i] = 0;
}

void star_catalogue_clear() {
  memset(g_star_catalogue, 0, sizeof g_star_catalogue);
  // The memset leaves these pointers null, so they are aimed at the record's own name again,
  // including in records that stay empty.
  for (StarRecord& s : g_star_catalogue) s.display_name = s.name;
  g_star_count = 0;
  g_faint_star_count = 0;
}

bool star_catalogue_read(const uint8_t* bytes, size_t size, const char* file_name) {
  star_catalogue_clear();
  // The division drops a partial record at the end: 100 bytes hold 2 records of 45, and the last
  // 10 are reported and ignored.
  size_t records = size / STAR_RECORD_BYTES;
  if (size % STAR_RECORD_BYTES)
    galaxy_problem("%s: %u bytes end in a part of a star record; the part is not read", file_name,
                   unsigned(size % STAR_RECORD_BYTES));
  if (records > size_t(STAR_CATALOGUE_SIZE)) {
    galaxy_problem("%s: holds %u star records, the catalogue %d; the rest are not read", file_name, unsigned(records),
                   int(STAR_CATALOGUE_SIZE));
    records = STAR_CATALOGUE_SIZE;
  } else if (records < size_t(STAR_CATALOGUE_SIZE)) {
    galaxy_problem("%s: holds %u of the %d star records; the others are empty", file_name, unsigned(records),
                   int(STAR_CATALOGUE_SIZE));
  }
  // g_star_count covers the unbroken run of named records from the start. Records behind the first
  // empty one are still stored but not counted, and one message is enough for all of them.
  bool gap = false, reported = false;
  for (size_t i = 0; i < records; i++) {
    const uint8_t* p = bytes + i * STAR_RECORD_BYTES;
    StarRecord& s = g_star_catalogue[i];
    s.position = {get_f32(p + OFS_X), get_f32(p + OFS_X + 4), get_f32(p + OFS_X + 8)};
    memcpy(s.name, p + OFS_NAME, STAR_NAME_SIZE);
    s.colour = get_f32(p + OFS_COLOUR);
    s.magnitude = get_f32(p + OFS_MAGNITUDE);
    s.system = p[OFS_SYSTEM];
    // The primary mark belongs to system_index_build, which gives it to one star per system. A bit
    // taken over from the file would stay on stars the index does not choose.
    s.flags = get_u32(p + OFS_FLAGS) & ~uint32_t(STAR_SYSTEM_PRIMARY);
    s.display_name = s.name;
    // This has to come before the messages below, which print the name as a terminated text.
    if (!memchr(s.name, 0, STAR_NAME_SIZE)) {
      galaxy_problem("%s: star record %u: the name has no terminator; it is cut to %d characters", file_name,
                     unsigned(i), int(STAR_NAME_SIZE - 1));
      s.name[STAR_NAME_SIZE - 1] = 0;
    }
    if (!std::isfinite(s.position.x) || !std::isfinite(s.position.y) || !std::isfinite(s.position.z) ||
        !std::isfinite(s.colour) || !std::isfinite(s.magnitude)) {
      galaxy_problem("%s: star record %u (%s) holds a number that is not finite; it is emptied", file_name, unsigned(i),
                     s.name);
      // Emptying clears the name too, so this record acts as a gap and the stars behind it are not
      // counted. The reset also drops display_name, which must be set again.
      s = StarRecord{};
      s.display_name = s.name;
    }
    if (s.system > GALAXY_SYSTEMS) {
      galaxy_problem("%s: star record %u (%s): system number %u is beyond %d; the star has no system", file_name,
                     unsigned(i), s.name, unsigned(s.system), int(GALAXY_SYSTEMS));
      s.system = 0;
    }
    if (s.flags & STAR_FAINT) g_faint_star_count++;
    if (!s.name[0]) {
      gap = true;
    } else if (!gap) {
      g_star_count++;
    } else if (!reported) {
      galaxy_problem("%s: star record %u (%s) follows an empty record; only the %d stars before the gap are used",
                     file_name, unsigned(i), s.name, int(g_star_count));
      reported = true;
    }
  }
  return records > 0;
}

// Returns 255 for success and 0 for failure. A file that cannot be opened leaves the catalogue
// cleared, not holding the previous stars.
uint8_t star_catalogue_load(const char* file_name) {
  std::vector<uint8_t> bytes;
  if (!read_file(file_name, &bytes)) {
    star_catalogue_clear();
    galaxy_problem("%s: the star catalogue cannot be opened", file_name);
    return 0;
  }
  return star_catalogue_read(bytes.data(), bytes.size(), file_name) ? 255 : 0;
}

// Writes the whole table, empty records included, so out needs room for STAR_CATALOGUE_SIZE
// records. display_name is left out, as a pointer means nothing in a file; reading sets it anew.
void star_catalogue_encode(uint8_t* out) {
  for (int32_t i = 0; i < STAR_CATALOGUE_SIZE; i++) {
    uint8_t* p = out + i * STAR_RECORD_BYTES;
    const StarRecord& s = g_star_catalogue[i];
    put_f32(p + OFS_X, s.position.x);
    put_f32(p + OFS_X + 4, s.position.y);
    put_f32(p + OFS_X + 8, s.position.z);
    memcpy(p + OFS_NAME, s.name, STAR_NAME_SIZE);
    put_f32(p + OFS_COLOUR, s.colour);
    put_f32(p + OFS_MAGNITUDE, s.magnitude);
    p[OFS_SYSTEM] = s.system;
    put_u32(p + OFS_FLAGS, s.flags);
  }
}

uint8_t star_catalogue_save(const char* file_name) {
  std::vector<uint8_t> bytes(STAR_FILE_BYTES);
  star_catalogue_encode(bytes.data());
  char host[FILE_HOST_PATH_MAX];
  if (!file_host_path(file_name, host, sizeof host)) {
    galaxy_problem("%s: not a name the game writes to", file_name);
    return 0;
  }
  if (!file_write_replace(host, bytes.data(), bytes.size())) {
    galaxy_problem("%s: the star catalogue cannot be written", file_name);
    return 0;
  }
  return 255;
}

uint8_t star_catalogue_convert_text(const char* text, size_t size, const char* in_name, int32_t limit,
                                    const char* out_file) {
  // A limit of 0, below 0 or above the table size means the full table. The loop condition below
  // relies on this to keep g_star_count inside the array.
  if (limit <= 0 || limit > STAR_CATALOGUE_SIZE) limit = STAR_CATALOGUE_SIZE;
  star_catalogue_clear();
  size_t pos = 0;
  int32_t line_no = 0;
  char line[STAR_LIST_LINE];
  while (pos < size && g_star_count < limit) {
    // One line of up to 299 characters; a longer one is cut (its rest skipped).
    int32_t n = 0;
    while (pos < size && text[pos] != '\n') {
      if (n < STAR_LIST_LINE - 1) line[n++] = text[pos];
      pos++;
    }
    if (pos < size) pos++;
    if (n > 0 && line[n - 1] == '\r') n--;
    line[n] = 0;
    // Header and blank lines are counted as well, so the numbers in the messages match the lines
    // of the text, starting from 1.
    if (++line_no <= STAR_LIST_HEADER_LINES) continue;
    if (n == 0) continue;
    char f[64];
    // The next free slot; it is claimed by the increment of g_star_count at the end of the loop. A
    // line rejected halfway must reset the slot, or its fields would leak into the next star.
    StarRecord& s = g_star_catalogue[g_star_count];
    column(line, n, 15, 49, f, sizeof f);
    f[STAR_NAME_SIZE - 1] = 0;
    memcpy(s.name, f, STAR_NAME_SIZE);
    str_trim_right(s.name, int32_t(strlen(s.name)));
    if (s.name[0] == ' ') {  // leading blanks too, so that lookups by name find it
      size_t k = strspn(s.name, " ");
      memmove(s.name, s.name + k, strlen(s.name + k) + 1);
    }
    if (!s.name[0]) {
      galaxy_problem("%s:%d: the star has no name; the line is skipped", in_name, int(line_no));
      s = StarRecord{};
      continue;
    }
    column(line, n, 87, 90, f, sizeof f);
    int32_t system = atoi(f);
    if (system < 0 || system > GALAXY_SYSTEMS) {
      galaxy_problem("%s:%d: system number %d is outside 1..%d; the star has no system", in_name, int(line_no),
                     int(system), int(GALAXY_SYSTEMS));
      system = 0;
    }
    int32_t h = 0, m = 0, sec = 0;
    column(line, n, 101, 111, f, sizeof f);
    sscanf(f, "%d %d %d", &h, &m, &sec);
    int32_t dec_deg = 0;
    float dec_min = 0.0f;
    column(line, n, 114, 124, f, sizeof f);
    sscanf(f, "%d %f", &dec_deg, &dec_min);
    // The minutes take the sign of the degrees, and a written minus sign counts at 0
    // degrees too (-00 30 is half a degree south).
    const bool south = dec_deg < 0 || (dec_deg == 0 && strchr(f, '-') != nullptr);
    // The size is built from positive parts and the sign is applied once afterwards: -10 30 gives
    // 10 + 0.5 and then -10.5, where adding signed degrees to plain minutes would give -9.5.
    dec_min = std::fabs(dec_min);
    column(line, n, 142, 149, f, sizeof f);
    s.magnitude = float(atof(f));
    column(line, n, 179, 185, f, sizeof f);
    const double parallax = atof(f);
    column(line, n, 190, 196, f, sizeof f);
    s.colour = float(atof(f));
    // Written as a negated test so that a NaN fails it too. A blank column reads as 0 and is
    // rejected here, before the division by the sine.
    if (!(parallax > 0.0) || !std::isfinite(parallax)) {
      galaxy_problem("%s:%d: %s: the parallax is not above 0; the line is skipped", in_name, int(line_no), s.name);
      s = StarRecord{};
      continue;
    }
    // 24 hours make a full circle, so one hour is 15 degrees: 6 30 0 gives 6.5 * 15 = 97.5
    // degrees.
    const double ra = (h + m / 60.0 + sec / 3600.0) * 15.0;
    double dec = std::abs(dec_deg) + dec_min / 60.0;
    if (south) dec = -dec;
    const double angle = parallax / STAR_PARALLAX_V1 / STAR_PARALLAX_V2;
    // The distance grows as the parallax shrinks: for such small angles, half the parallax gives
    // about twice the distance.
    const double d = STAR_DISTANCE_UNIT / std::sin(angle * CBODY_D);
    // Catches NaN and infinity as well as distances that are too large; the bound lies well inside
    // the range of float, to which the position is narrowed below.
    if (!(d < 1.0e30)) {
      galaxy_problem("%s:%d: %s: the parallax is too small to place the star; the line is skipped", in_name,
                     int(line_no), s.name);
      s = StarRecord{};
      continue;
    }
    const double rr = ra * CBODY_D, dr = dec * CBODY_D;
    // Turns the two angles and the distance into coordinates, with y pointing south: at
    // declination 0, right ascension 0 lies on +x and 90 degrees on +z, while declination +90
    // gives y = -d.
    s.position = {float(d * std::cos(dr) * std::cos(rr)), float(-d * std::sin(dr)),
                  float(d * std::cos(dr) * std::sin(rr))};
    s.system = uint8_t(system);
    // The primary bit goes to each star with a system here, but star_catalogue_read masks it out
    // and system_index_build then picks the first star.
    if (system) s.flags |= STAR_HAS_SYSTEM | STAR_SYSTEM_PRIMARY;
    if (d < STAR_NEAR_DISTANCE) s.flags |= STAR_NEAR;
    s.display_name = s.name;
    g_star_count++;
  }
  // The first star accepted becomes the origin, whatever position its line gave. That line still
  // needs a usable parallax, or it would have been skipped.
  if (g_star_count > 0) g_star_catalogue[0].position = {0, 0, 0};
  // A larger magnitude means a dimmer star. The loop starts at 1, so the star at the origin is not
  // marked faint.
  for (int32_t i = 1; i < g_star_count; i++)
    if (g_star_catalogue[i].magnitude > STAR_FAINT_MAGNITUDE) {
      g_star_catalogue[i].flags |= STAR_FAINT;
      g_faint_star_count++;
    }
  if (!out_file) return 255;
  std::vector<uint8_t> bytes(STAR_FILE_BYTES);
  star_catalogue_encode(bytes.data());
  if (!file_write_replace(out_file, bytes.data(), bytes.size())) {
    galaxy_problem("%s: the star catalogue cannot be written", out_file);
    return 0;
  }
  return 255;
}

// Nothing is cleared until both the list has been read and the output path found, so a failure in
// either leaves the present catalogue as it was.
uint8_t star_catalogue_convert(const char* file_name, int32_t limit) {
  std::vector<uint8_t> bytes;
  if (!read_file(file_name, &bytes)) {
    galaxy_problem("%s: the star list cannot be opened", file_name);
    return 0;
  }
  char host[FILE_HOST_PATH_MAX];
  if (!file_host_path(k_star_catalogue_file, host, sizeof host)) return 0;
  return star_catalogue_convert_text(reinterpret_cast<const char*>(bytes.data()), bytes.size(), file_name, limit, host);
}

// A text that starts with a digit is taken as a system number, so "12" returns the first star of
// system 12 and "0" returns null. Other texts must match a name exactly, including case. The first
// match wins.
StarRecord* star_find(const char* text, int32_t count) {
  if (!text) return nullptr;
  if (count > STAR_CATALOGUE_SIZE) count = STAR_CATALOGUE_SIZE;
  if (is_digit(text[0])) {
    const int32_t system = atoi(text);
    for (int32_t i = 0; i < count; i++)
      if (g_star_catalogue[i].system == system && system != 0) return &g_star_catalogue[i];
    return nullptr;
  }
  if (strcmp(text, k_galaxy_reserved_name) == 0) return nullptr;
  for (int32_t i = 0; i < count; i++)
    if (g_star_catalogue[i].name[0] && strcmp(g_star_catalogue[i].name, text) == 0) return &g_star_catalogue[i];
  return nullptr;
}

// Returns an empty text and not null when no star fits. Otherwise the pointer leads into the
// table, so its text changes when the catalogue is refilled.
const char* star_by_system(int32_t system) {
  if (system > 0)
    for (int32_t i = 0; i < g_star_count; i++)
      if (g_star_catalogue[i].system == system) return g_star_catalogue[i].name;
  return "";
}

void star_mark_known(const char* name) {
  if (StarRecord* s = star_find(name, g_star_count)) s->flags |= STAR_KNOWN;
}

// The assignment replaces the whole flag word, so known, faint, system and primary marks set
// earlier are lost. Call it before the steps that set those.
void star_flag_near() {
  for (int32_t i = 0; i < g_star_count; i++) {
    StarRecord& s = g_star_catalogue[i];
    const Vec3d p{s.position.x, s.position.y, s.position.z};
    s.flags = vec3d_length(&p) < STAR_NEAR_DISTANCE ? uint32_t(STAR_NEAR) : 0u;
  }
}

// Stars are visited in table order and an entry already taken is left alone, so the first star
// listed for a system becomes its primary.
void system_index_build() {
  for (int32_t& e : g_system_stars) e = -1;
  for (int32_t i = 0; i < g_star_count; i++) {
    StarRecord& s = g_star_catalogue[i];
    if (s.system == 0 || s.system > GALAXY_SYSTEMS || g_system_stars[s.system] != -1) continue;
    g_system_stars[s.system] = i;
    s.flags |= STAR_SYSTEM_PRIMARY;
  }
}

void route_links_build() {
  system_index_build();
  g_route_link_count = 0;
  for (const auto& pair : k_route_pairs) {
    const int32_t a = g_system_stars[pair[0]], b = g_system_stars[pair[1]];
    if (a < 0 || b < 0) continue;  // a system the catalogue does not have
    g_route_links[g_route_link_count++] = RouteLink{&g_star_catalogue[a], &g_star_catalogue[b], 0};
  }
}

// Clearing takes a pass of its own because links share stars. With system 5 current, the pair {1,
// 5} marks the star of system 1; in a single pass the later pair {1, 4} would clear that mark
// again.
void route_links_update() {
  for (int32_t i = 0; i < g_route_link_count; i++) {
    g_route_links[i].a->flags &= ~uint32_t(STAR_ROUTE_ADJACENT);
    g_route_links[i].b->flags &= ~uint32_t(STAR_ROUTE_ADJACENT);
  }
  for (int32_t i = 0; i < g_route_link_count; i++) {
    RouteLink& l = g_route_links[i];
    if (g_current_star && (l.a == g_current_star || l.b == g_current_star)) {
      l.a->flags |= STAR_ROUTE_ADJACENT;
      l.b->flags |= STAR_ROUTE_ADJACENT;
    }
    // This is a one-way step: lit is not taken back here when a star loses STAR_KNOWN.
    if ((l.a->flags & STAR_KNOWN) && (l.b->flags & STAR_KNOWN)) l.lit = 255;
  }
}

// The two digits after the point are minutes and the second number is seconds: "12.30 36" gives 12
// + 0.5 + 0.01 = 12.51. The result is cut towards zero, so 12 is returned; null or unreadable text
// gives 0.
int32_t angle_parse_hm(const char* text) {
  float h = 0.0f;
  int32_t s = 0;
  if (!text || sscanf(text, "%f %d", &h, &s) < 1) return 0;
  const double whole = std::trunc(double(h));
  const double v = whole + (double(h) - whole) * 100.0 / 60.0 + s / 3600.0;
  // Keeps the conversion to int32_t within range; the negated form rejects NaN too.
  if (!(std::fabs(v) < 2.0e9)) return 0;
  return int32_t(std::trunc(v));
}

// Shortens the caller's text to two characters, so it must be writable. "G5V" becomes "G5", the
// code at index 8, and returns 256; "G2V" becomes "G2", matches no code and returns 0.
uint32_t code_to_bit(char* text) {
  static const char k_codes[11][3] = {"O5", "B0", "B5", "A0", "A5", "F0", "F5", "G0", "G5", "K0", "M0"};
  if (!text || !text[0] || !text[1]) return 0;  // shorter than a code: nothing is cut
  text[2] = 0;
  for (uint32_t k = 0; k < 11; k++)
    if (strcmp(text, k_codes[k]) == 0) return 1u << k;
  return 0;
}
