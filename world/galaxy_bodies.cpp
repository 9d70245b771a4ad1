// The celestial bodies: the comma-separated body table, the physical values it leaves
// out, orbit positions, lookups and the alternative names of the systems' stars.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/dbg.h"
#include "gfx/random.h"
#include "res/file.h"
#include "world/galaxy.h"

// Turns the text of the body table into a fixed array of bodies linked as trees, one root at a
// time, then derives the masses, radii, orbits and periods that were left empty. A row can only
// attach to a parent read before it under the current root, so the order of rows matters, and the
// physics pass relies on it to find parents already completed. The array owns the heap copies of
// the names, and clearing it ends the life of each pointer to them. The lookups scan the array in
// table order, so the first match wins.
CelestialBody g_bodies[CBODY_MAX];
int16_t g_body_count;

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// One field of the table: its text (cut to the buffer), the line it began on, whether it
// began a line, and whether it was cut.
struct Field {
  char text[CBODY_FIELD_MAX];
  int32_t line;
  bool line_start;
  bool cut;
};

// The next field from text[*pos]: ends at a comma, a line feed or the end; every double
// quote is dropped. False at the end of the text (nothing left to begin a field).
bool next_field(const char* text, size_t size, size_t* pos, int32_t* line, bool* at_line_start, Field* f) {
  // A position equal to the size still yields one last field; only size + 1, set when the text
  // runs out, means finished. For "a,b" the second field ends at 3, the position becomes 4 and the
  // next call returns false.
  if (*pos > size) return false;
  // A blank line holds no row: read as fields it would shift every later row.
  while (*at_line_start && *pos < size) {
    // The scan uses its own index, so the leading blanks of a line that does hold a row stay in
    // its first field.
    size_t end = *pos;
    while (end < size && (text[end] == ' ' || text[end] == '\t' || text[end] == '\r')) end++;
    if (end < size && text[end] != '\n') break;
    *pos = end < size ? end + 1 : end;
    if (end < size) ++*line;
  }
  f->line = *line;
  f->line_start = *at_line_start;
  f->cut = false;
  size_t n = 0;
  while (*pos < size) {
    const char c = text[*pos];
    ++*pos;
    if (c == ',') {
      *at_line_start = false;
      f->text[n] = 0;
      return true;
    }
    if (c == '\n') {
      ++*line;
      *at_line_start = true;
      f->text[n] = 0;
      return true;
    }
    // Quotes don't protect a comma: it ends the field inside them too.
    if (c == '"') continue;
    // One byte is kept for the terminator. Characters beyond that are still consumed, so the field
    // ends at its own comma and the later columns stay in place.
    if (n + 1 < sizeof f->text)
      f->text[n++] = c;
    else
      f->cut = true;
  }
  // The end of the text ends this field; the next call finds nothing.
  ++*pos;
  f->text[n] = 0;
  return true;
}

// Clamping to the 16-bit range keeps the callers' narrowing from wrapping: 70000 reads as 32767,
// which is then refused as a body number instead of turning into a valid one. Empty text and text
// without a leading number read as 0.
int32_t field_int(const char* s) {
  if (!s[0]) return 0;
  const long v = strtol(s, nullptr, 10);
  return v < -32768 ? -32768 : v > 32767 ? 32767 : int32_t(v);
}

// The flag is set but never cleared here, so one flag can gather the result of a whole row. A
// value such as 1e50 overflows to infinity and reads as empty.
float field_real(const char* s, bool* bad) {
  if (!s[0]) return CBODY_E;
  const float v = strtof(s, nullptr);
  if (!std::isfinite(v)) {
    *bad = true;
    return CBODY_E;
  }
  return v;
}

float base_mass(uint32_t flags) {
  switch (flags) {
    case CBODY_STAR: return 1.99e30f;
    case CBODY_PLANET: return 5.98e24f;
    case CBODY_MOON: return 8.9e22f;
    default: return 2.0f;
  }
}

// The signed remainder of a draw of the world's generator.
int32_t draw_mod(int32_t m) { return int32_t(random_bits32()) % m; }

// Adding at the end keeps the children in table order. The child's own sibling link must still be
// null, as it is for a newly cleared body.
void append_child(CelestialBody* parent, CelestialBody* child) {
  child->parent = parent;
  CelestialBody** link = &parent->first_child;
  while (*link) link = &(*link)->next_sibling;
  *link = child;
}

// The first node of root's tree (in the order: a node, its first child's tree, then its
// next sibling's) numbered `number`, or null.
CelestialBody* find_in_tree(CelestialBody* root, int32_t number) {
  CelestialBody* stack[CBODY_MAX];
  int32_t top = 0;
  stack[top++] = root;
  while (top > 0) {
    CelestialBody* n = stack[--top];
    if (n->number == number) return n;
    // The sibling waits under the child so that the child's tree is searched first.
    if (n != root && n->next_sibling && top < CBODY_MAX) stack[top++] = n->next_sibling;
    if (n->first_child && top < CBODY_MAX) stack[top++] = n->first_child;
  }
  return nullptr;
}

void add_body(const Field* fields, const char* file_name, CelestialBody** root) {
  const int32_t line = fields[0].line;
  const int32_t number = field_int(fields[0].text);
  if (number < 0 || number >= GALAXY_SYSTEMS * CBODY_PER_SYSTEM) {
    galaxy_problem("%s:%d: body number %d is outside the systems 1..%d; the row is skipped", file_name, int(line),
                   int(number), int(GALAXY_SYSTEMS));
    return;
  }
  if (g_body_count >= CBODY_MAX) return;
  CelestialBody* b = &g_bodies[g_body_count++];
  *b = CelestialBody{};
  // The range check above leaves 0 to 2499, which fits the 16-bit field.
  b->number = int16_t(number);
  b->name = cbody_str_dup(fields[1].text);
  bool bad = false;
  const int32_t parent_number = field_int(fields[2].text);
  const char* type = fields[3].text;
  b->texture_set = int16_t(field_int(fields[4].text));
  b->style = field_real(fields[5].text, &bad);
  b->mass = field_real(fields[6].text, &bad);
  b->radius = field_real(fields[7].text, &bad);
  const float orbit = field_real(fields[8].text, &bad);
  b->period = field_real(fields[9].text, &bad);
  b->longitude = field_real(fields[10].text, &bad);
  const float eccentricity = field_real(fields[11].text, &bad);
  b->inclination = field_real(fields[12].text, &bad) * CBODY_F2;
  if (bad) galaxy_problem("%s:%d: %s: a number out of range reads as empty", file_name, int(line), b->name);

  // An empty parent field reads as 0, so it starts a new tree just as a body naming itself does.
  // From then on the earlier tree can't be reached, and the rows of a system must follow their own
  // root.
  if (parent_number == 0 || parent_number == number) {
    *root = b;
  } else if (CelestialBody* p = *root ? find_in_tree(*root, parent_number) : nullptr) {
    append_child(p, b);
  } else {
    galaxy_problem("%s:%d: %s: parent %d is not in the tree of the system's root; the body has none", file_name,
                   int(line), b->name, int(parent_number));
  }

  // The flags are assigned rather than added, which loses nothing because a body read just now has
  // no children to have marked it. An unknown or empty type is a planet, and an L without a 4
  // after it is L5.
  switch (type[0]) {
    case 'B': b->flags = CBODY_BELT; break;
    case 'G': b->flags = CBODY_GAS_GIANT | CBODY_PLANET; break;
    case 'L':
      b->flags = CBODY_LAGRANGE | (type[1] == '4' ? CBODY_L4 : CBODY_L5);
      if (b->parent) b->parent->flags |= CBODY_HAS_LAGRANGE;
      break;
    case 'M': b->flags = CBODY_MOON; break;
    case 'S': b->flags = CBODY_STAR; break;
    default: b->flags = CBODY_PLANET; break;
  }

  b->orbit_radius = orbit;
  // The table measures from the parent's surface, while the field holds the distance from its
  // centre: 400000 m above a radius of 6371 km becomes 6771000 m. An empty orbit stays at -1 so
  // that the physics pass still finds it missing.
  if (b->parent && orbit != CBODY_E && number > 100) b->orbit_radius += b->parent->radius * CBODY_F1 * CBODY_F2;
  b->eccentricity = eccentricity;
  // A value above 1 is taken as a distance and divided by the orbit: 5e9 on an orbit of 1e11
  // becomes 0.05.
  if (eccentricity > 1.0f) b->eccentricity = b->orbit_radius > 0.0f ? eccentricity / b->orbit_radius : 0.0f;
  // The phase is a fraction of a turn, 0 to 0.999. Each accepted row takes one draw, even a
  // Lagrange point whose phase is replaced later, so adding or dropping a draw shifts the random
  // sequence for the rows after it.
  b->phase = float(std::abs(draw_mod(1000))) / CBODY_F1;

  // The parent keeps its widest orbit. That starts at 0, so a child with an empty orbit of -1
  // neither widens it nor sets the flag.
  if (!(b->flags & CBODY_LAGRANGE) && b->parent && b->orbit_radius > b->parent->outer_orbit) {
    b->parent->outer_orbit = b->orbit_radius;
    b->parent->flags |= CBODY_HAS_ORBITERS;
  }
}

}  // namespace

// The caller owns the copy and releases it with mem_free. A failed allocation gives null, which is
// why the name lookups test for it.
char* cbody_str_dup(const char* text) {
  const size_t n = strlen(text) + 1;
  char* p = static_cast<char*>(mem_alloc(uint32_t(n)));
  if (p) memcpy(p, text, n);
  return p;
}

void cbody_table_clear() {
  // The names must go before the memset, which wipes the only pointers that own them.
  for (int32_t i = 0; i < g_body_count; i++) mem_free(g_bodies[i].name);
  memset(g_bodies, 0, sizeof g_bodies);
  g_body_count = 0;
  // The stars' alternative names pointed into the bodies' names.
  for (StarRecord& s : g_star_catalogue) s.display_name = s.name;
}

int32_t cbody_table_read(const char* text, size_t size, const char* file_name) {
  cbody_table_clear();
  size_t pos = 0;
  int32_t line = 1;
  bool at_line_start = true;
  Field fields[CBODY_COLUMNS];
  // The header: 13 fields, read and ignored.
  for (int32_t i = 0; i < CBODY_COLUMNS; i++)
    if (!next_field(text, size, &pos, &line, &at_line_start, &fields[0])) {
      galaxy_problem("%s: the header of the body table is not whole; no body is read", file_name);
      return 0;
    }
  CelestialBody* root = nullptr;
  bool reported_cut = false, reported_shift = false;
  for (;;) {
    int32_t n = 0;
    bool any = false;
    // Rows are counted in fields, not lines: a row of 12 fields takes its thirteenth from the next
    // line, and every row after it starts one column off until another miscount makes up for it.
    while (n < CBODY_COLUMNS && next_field(text, size, &pos, &line, &at_line_start, &fields[n])) {
      any = any || fields[n].text[0] != 0;
      if (fields[n].cut && !reported_cut) {
        galaxy_problem("%s:%d: a field is longer than %d characters; it is cut", file_name, int(fields[n].line),
                       int(CBODY_FIELD_MAX - 1));
        reported_cut = true;
      }
      n++;
    }
    if (n == 0) break;
    // The end of the text leaves one empty field after the last line feed: no row. A
    // last row without its line feed is kept.
    if (!any && n < CBODY_COLUMNS) break;
    // At least one field was read, so n - 1 is a valid index. Padding also overwrites what the
    // previous row left in these entries.
    for (int32_t i = n; i < CBODY_COLUMNS; i++) fields[i] = Field{{0}, fields[n - 1].line, false, false};
    if (n < CBODY_COLUMNS)
      galaxy_problem("%s:%d: the last row has %d of %d fields; the others read as empty", file_name,
                     int(fields[0].line), int(n), int(CBODY_COLUMNS));
    if (!fields[0].line_start && !reported_shift) {
      galaxy_problem("%s:%d: a row begins inside a line: a row above has more or fewer than %d fields", file_name,
                     int(fields[0].line), int(CBODY_COLUMNS));
      reported_shift = true;
    }
    if (g_body_count >= CBODY_MAX) {
      galaxy_problem("%s:%d: the table holds %d bodies; the rows from here on are not read", file_name,
                     int(fields[0].line), int(CBODY_MAX));
      break;
    }
    add_body(fields, file_name, &root);
    if (n < CBODY_COLUMNS) break;
  }
  return g_body_count;
}

bool cbody_table_load(const char* file_name) {
  FILE* f = file_open_game(file_name, "rb");
  if (!f) {
    dbg_break();
    galaxy_problem("%s: the body table cannot be opened", file_name);
    // A failed load leaves an empty table, not the bodies of an earlier one.
    cbody_table_clear();
    return false;
  }
  std::vector<char> bytes;
  char chunk[4096];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
  fclose(f);
  cbody_table_read(bytes.data(), bytes.size(), file_name);
  return true;
}

// Runs once per table read: a second pass would move each Lagrange point up another level. Parents
// stand earlier in the array than their children, so a body sees its parent's values already
// filled in.
void cbody_complete_physics() {
  for (int32_t i = 0; i < g_body_count; i++) {
    CelestialBody* b = &g_bodies[i];
    if (b->flags & CBODY_LAGRANGE) {
      if (const CelestialBody* p = b->parent) {
        // The point now orbits what its parent orbits, on the same path but 60 degrees to one
        // side: a parent at longitude 90 puts L4 at 30 and L5 at 150. Only the parent pointer
        // moves; the point stays in the old parent's list of children.
        b->parent = p->parent;
        b->period = p->period;
        b->orbit_radius = p->orbit_radius;
        b->inclination = p->inclination;
        b->eccentricity = p->eccentricity;
        b->phase = p->phase;
        b->longitude = (b->flags & CBODY_L4) ? p->longitude - CBODY_A : p->longitude + CBODY_A;
      }
    }
    if ((b->flags & CBODY_HAS_LAGRANGE) && b->parent && b->parent->parent && (b->parent->parent->flags & CBODY_STAR)) {
      const CelestialBody* q = b->parent;
      // Phase counts in turns and longitude in degrees, hence the divisions by 360. The two
      // longitudes cancel out, which leaves the body at its parent's angle, give or take 249 x
      // 0.0004 = 0.0996 of a turn. Its Lagrange points come later in the array and copy this
      // phase.
      b->phase =
          (q->phase - q->longitude / CBODY_R) + b->longitude / CBODY_R + CBODY_H + float(draw_mod(250)) * CBODY_J;
    }
    // A draw of 250 gives exactly the base mass: (750 + 250) x 0.001 = 1.
    if (b->mass < CBODY_M0) b->mass = float(base_mass(b->flags & 0xFFFF) * CBODY_G1 * (750 + sw_rand() % 500));
    // Needs the mass from the step above. A mass of 5.98e24 kg with a draw of 100 gives a radius
    // of about 6370 km. A radius below -1 is not taken as missing and stays.
    if (b->radius < CBODY_M0 && !(b->radius < CBODY_E))
      b->radius = float(std::pow(double(b->mass) / CBODY_G2, 0.3333) * (900 + sw_rand() % 200) / CBODY_G3);
    if ((b->orbit_radius < CBODY_M0 || b->period < CBODY_M0) && b->parent) {
      const CelestialBody* p = b->parent;
      double m = p->mass;
      if (m < CBODY_M1) m = base_mass(p->flags);
      if (b->orbit_radius < CBODY_M0) {
        // Kepler's third law solved for the radius: a period of 365.25 days around 1.99e30 kg
        // gives about 1.496e11 m. If the period is missing too, its -1 is squared away and acts as
        // one day.
        const double w = double(CBODY_F2) / b->period;
        double r = std::cbrt(m * CBODY_G4 / (w * w));
        // The factor 2000 turns kilometres into two parent radii in metres. With the radius added
        // next, a derived orbit lies at least three parent radii from the centre.
        if (p->radius * CBODY_G5 > r) r = p->radius * CBODY_G5;
        r += double(p->radius) * CBODY_F1 * CBODY_F2;
        b->orbit_radius = float(r);
      }
      // The same law solved for the period. It comes after the orbit because it needs the radius
      // just derived.
      if (b->period < CBODY_M0)
        b->period =
            float(std::sqrt(double(b->orbit_radius) * b->orbit_radius * b->orbit_radius * CBODY_G6 / (m * CBODY_G7)));
    }
    // Values the table made impossible (a negative radius under a root's orbit, say)
    // would put the body nowhere: they become 0.
    if (!std::isfinite(b->orbit_radius)) b->orbit_radius = 0.0f;
    if (!std::isfinite(b->period)) b->period = 0.0f;
    if (!std::isfinite(b->mass)) b->mass = 0.0f;
    if (!std::isfinite(b->radius)) b->radius = 0.0f;
  }
}

void cbody_orbit_position(Vec3d* out, const CelestialBody* body, float time, float scale) {
  // Periods of a day or less, including empty and zero ones, run as one day, so the division can't
  // fail.
  const double q = body->period > CBODY_P0 ? double(time) / body->period : double(time) / CBODY_P0;
  // Whole turns are dropped before the phase is added: time 30 with period 20 leaves 0.5, and a
  // phase of 0.25 makes it 0.75 of a turn.
  const double mean = (std::fmod(q, 1.0) + body->phase) * CBODY_T;
  const double a = body->orbit_radius, c = a * body->eccentricity;
  // With a = 100 and eccentricity 0.1, x runs from -90 to 110 and z from -90 to 90. The flat orbit
  // is then tilted about x by the inclination and turned about y by the longitude.
  double x = (a * std::cos(mean) + c) * scale, y = 0.0, z = (a - c) * std::sin(mean) * scale;
  const double i = body->inclination * CBODY_D;
  const double y1 = y * std::cos(i) + z * std::sin(i), z1 = z * std::cos(i) - y * std::sin(i);
  y = y1, z = z1;
  const double l = body->longitude * CBODY_D;
  const double x2 = x * std::cos(l) + z * std::sin(l), z2 = z * std::cos(l) - x * std::sin(l);
  x = x2, z = z2;
  // The parent's view position is added unscaled, so it must already be computed at the same
  // scale. Without one the result is relative to the parent.
  if (body->parent && body->parent->view_position) {
    x += body->parent->view_position->x;
    y += body->parent->view_position->y;
    z += body->parent->view_position->z;
  }
  *out = {x, y, z};
}

namespace {
CelestialBody* body_by_number(int32_t number) {
  for (int32_t i = 0; i < g_body_count; i++)
    if (g_bodies[i].number == number) return &g_bodies[i];
  return nullptr;
}
}  // namespace

CelestialBody* cbody_find_in_system(int32_t system, const char* text) {
  if (!text) return nullptr;
  // Text that starts with a digit is a body number and ignores the system, so a name starting with
  // a digit can't be found this way.
  if (is_digit(text[0])) return body_by_number(atoi(text));
  const int32_t first = (system - 1) * CBODY_PER_SYSTEM, last = system * CBODY_PER_SYSTEM - 1;
  for (int32_t i = 0; i < g_body_count; i++) {
    CelestialBody* b = &g_bodies[i];
    if (b->number >= first && b->number <= last && b->name && strcmp(b->name, text) == 0) return b;
  }
  return nullptr;
}

// The returned name still belongs to the table and is valid until the table is cleared.
const char* cbody_name_by_id(const char* text) {
  if (!text || !is_digit(text[0])) return nullptr;
  const CelestialBody* b = body_by_number(atoi(text));
  return b ? b->name : nullptr;
}

const char* cbody_name_by_number(int16_t number) {
  const CelestialBody* b = body_by_number(number);
  return b ? b->name : nullptr;
}

CelestialBody* cbody_find(const char* text, int32_t count) {
  if (!text) return nullptr;
  // A count of 0 or less, or one beyond the table, means the whole table.
  if (count <= 0 || count > g_body_count) count = g_body_count;
  if (is_digit(text[0])) {
    const int32_t number = atoi(text);
    for (int32_t i = 0; i < count; i++)
      if (g_bodies[i].number == number) return &g_bodies[i];
    return nullptr;
  }
  if (strcmp(text, k_galaxy_reserved_name) == 0) return nullptr;
  for (int32_t i = 0; i < count; i++)
    if (g_bodies[i].name && strcmp(g_bodies[i].name, text) == 0) return &g_bodies[i];
  return nullptr;
}

void cbody_mark_known(const char* body_name, const char* star_name) {
  const StarRecord* s = star_find(star_name, g_star_count);
  if (!s) return;
  if (CelestialBody* b = cbody_find_in_system(s->system, body_name)) b->flags |= CBODY_KNOWN;
}

// Needs g_system_stars to be built first. "Abc|Xyz" is cut in place: the body keeps "Abc" and the
// star points at "Xyz" in the same allocation, which is still freed once through the body's name.
// A second call finds no bar and changes nothing.
void cbody_split_alt_names() {
  for (int32_t i = 0; i < g_body_count; i++) {
    CelestialBody* b = &g_bodies[i];
    if (b->number % CBODY_PER_SYSTEM != 0 || !b->name) continue;
    const int32_t system = b->number / CBODY_PER_SYSTEM + 1;
    if (system < 1 || system > GALAXY_SYSTEMS) continue;
    const int32_t k = g_system_stars[system];
    if (k < 0) continue;
    for (char* p = b->name; *p; p++)
      if (*p == '|') {
        *p = 0;
        g_star_catalogue[k].display_name = p + 1;
      }
  }
}

// A dot is kept only after a character other than a dot, so "..a b" becomes "a_b" and "a..b"
// becomes "a.b". Output that doesn't fit is cut with room left for the terminator.
void galaxy_safe_file_name(const char* name, char* out, size_t out_size) {
  if (out_size == 0) return;
  size_t n = 0;
  for (const char* p = name ? name : ""; *p && n + 1 < out_size; p++) {
    char c = *p;
    if (c == ' ') c = '_';
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_digit(c) || c == '_' || c == '-' ||
                    (c == '.' && n > 0 && out[n - 1] != '.');
    if (ok) out[n++] = c;
  }
  out[n] = 0;
  if (n == 0) snprintf(out, out_size, "%s", "body");
}
