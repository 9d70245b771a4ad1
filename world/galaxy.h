// The galaxy: the binary star catalogue (3,900 stars, the named ones first) and the
// celestial bodies of the star systems, read from a comma-separated body table. Both are
// loaded once per run by the space set-up (world/system.h), the bodies completed with
// the physical values the table leaves out, looked up by name and number, and marked
// known. The system index gives each system number its catalogue star, and the route
// links join fixed pairs of systems for the star map.
//
// Units (the constants below are chosen so that the world's unit is one metre): body
// masses in kilograms, body radii in kilometres, orbit radii in metres above the parent's
// surface, periods in days, angles in degrees. Catalogue positions are galaxy coordinates
// in metres, the home star at the origin.
//
// Every reader takes the bytes of its file with the file's name, checks every size and
// count, and names the file in each message (dbg_printf); bad input is skipped or
// refused, never trusted.
#pragma once

#include <cstddef>
#include <cstdint>

#include "math/vec.h"

struct WorldObject;

// Problems the readers found since the count was last set to 0; each is named with its
// file on the debug output as it is found.
extern int32_t g_galaxy_problems;
void galaxy_problem(const char* format, ...) __attribute__((format(printf, 1, 2)));

// ---- Star catalogue ----------------------------------------------------------------------------

constexpr int32_t STAR_CATALOGUE_SIZE = 3900;
constexpr int32_t STAR_NAME_SIZE = 20;  // with its terminator
constexpr int32_t STAR_RECORD_BYTES = 45;
constexpr int32_t STAR_FILE_BYTES = STAR_CATALOGUE_SIZE * STAR_RECORD_BYTES;
static_assert(STAR_FILE_BYTES == 175500);
constexpr int32_t GALAXY_SYSTEMS = 25;  // system numbers 1..25; 0 is none

enum StarFlags : uint32_t {
  STAR_ROUTE_ADJACENT = 0x2,  // joined by a route link to the current system's star
  STAR_HAS_SYSTEM = 0x4,
  STAR_NEAR = 0x8,
  STAR_SYSTEM_PRIMARY = 0x10,  // the first catalogue star of its system number
  STAR_KNOWN = 0x80,
  STAR_FAINT = 0x100,  // magnitude above STAR_FAINT_MAGNITUDE
};
constexpr float STAR_FAINT_MAGNITUDE = 12.0f;

struct StarRecord {
  Vec3 position;
  char name[STAR_NAME_SIZE];
  const char* display_name;  // the name, or the alternative name from the body table
  Vec3 screen;               // written by the star map each frame
  Vec3 view;                 // the star in the map camera's space
  float colour;
  float magnitude;
  uint8_t system;  // 1..25, 0 none
  uint32_t flags;  // StarFlags
};

extern StarRecord g_star_catalogue[STAR_CATALOGUE_SIZE];
extern int16_t g_star_count;        // records with a name; they come first
extern int16_t g_faint_star_count;  // records with STAR_FAINT
// By system number: the catalogue index of the system's first star, or -1 (entry 0 too).
extern int32_t g_system_stars[GALAXY_SYSTEMS + 1];

// File names, relative to the data folder.
extern const char* const k_star_catalogue_file;
extern const char* const k_star_list_file;
extern const char* const k_cbody_table_file;

// The catalogue from its bytes. A file shorter than the whole catalogue keeps the records
// it holds in full (the rest are empty); a name without its terminator is cut; a system
// number above 25 is dropped; a named record after an empty one is dropped (the named
// records must come first). Each problem is named with the file; true when the bytes held
// at least one whole record.
bool star_catalogue_read(const uint8_t* bytes, size_t size, const char* file_name);
// 255 on success, 0 when the file cannot be opened (or holds no whole record).
uint8_t star_catalogue_load(const char* file_name);
// The 3,900 records in their file form (STAR_FILE_BYTES into out).
void star_catalogue_encode(uint8_t* out);
// 255 when written (through a temporary file), 0 otherwise.
uint8_t star_catalogue_save(const char* file_name);
// The fixed-column text star list into the catalogue, saved to out_file (the host path).
// limit <= 0 means the whole catalogue. 255 when written.
uint8_t star_catalogue_convert_text(const char* text, size_t size, const char* in_name, int32_t limit,
                                    const char* out_file);
uint8_t star_catalogue_convert(const char* file_name, int32_t limit);
// Empties the catalogue (every record zero, both counts 0).
void star_catalogue_clear();

// The converter's constants: parallax in milliarcseconds (to arcseconds, to degrees),
// the distance unit (an astronomical unit) and the near distance, in metres.
constexpr double STAR_PARALLAX_V1 = 1000.0, STAR_PARALLAX_V2 = 3600.0;
constexpr double STAR_DISTANCE_UNIT = 1.496e11;
constexpr double STAR_NEAR_DISTANCE = 1.0e17;
constexpr int32_t STAR_LIST_LINE = 300;  // lines of up to 299 characters
constexpr int32_t STAR_LIST_HEADER_LINES = 3;

// Lookups over the first g_star_count records. A digit-led text is a system number; the
// reserved name names nothing.
StarRecord* star_find(const char* text, int32_t count);
const char* star_by_system(int32_t system);  // "" when none
void star_mark_known(const char* name);
void star_flag_near();
extern const char* const k_galaxy_reserved_name;

// The system index and the route links: g_system_stars from the catalogue, then one link
// per pair of the fixed table whose two systems both have a star (a pair naming a missing
// system is left out). route_links_update marks the stars joined to g_current_star.
struct RouteLink {
  StarRecord* a;
  StarRecord* b;
  uint8_t lit;  // 255 once both stars are known
};
constexpr int32_t ROUTE_PAIRS = 29;
extern const uint8_t k_route_pairs[ROUTE_PAIRS][2];
extern RouteLink g_route_links[ROUTE_PAIRS];
extern int32_t g_route_link_count;
extern StarRecord* g_current_star;
void system_index_build();
void route_links_build();  // the system index first
void route_links_update();

// Hours and minutes as h.mm with seconds, to whole hours; two letters to one of eleven bits.
int32_t angle_parse_hm(const char* text);
uint32_t code_to_bit(char* text);  // 0 when the code is none of them
void str_trim_right(char* buffer, int32_t length);

// ---- Celestial bodies --------------------------------------------------------------------------

constexpr int32_t CBODY_MAX = 600;
constexpr int32_t CBODY_PER_SYSTEM = 100;
constexpr int32_t CBODY_FIELD_MAX = 128;  // bytes of one field with its terminator; longer ones are cut
constexpr int32_t CBODY_COLUMNS = 13;

enum CbodyFlags : uint32_t {
  CBODY_STAR = 0x1,
  CBODY_PLANET = 0x2,
  CBODY_MOON = 0x4,
  CBODY_LAGRANGE = 0x40,
  CBODY_BELT = 0x100,
  CBODY_L4 = 0x800,
  CBODY_L5 = 0x1000,
  CBODY_GAS_GIANT = 0x2000,
  CBODY_HAS_ORBITERS = 0x4000,
  CBODY_KNOWN = 0x8000,
  CBODY_HAS_LAGRANGE = 0x10000,
};

struct CelestialBody {
  int16_t number;  // (system - 1) x 100 + n; n = 0 is the system's star
  char* name;      // heap copy
  CelestialBody* parent;
  CelestialBody* first_child;
  CelestialBody* next_sibling;
  Vec3d* view_position;  // in the current system view, null until one is built for its system
  WorldObject* object;   // made when its system is populated
  uint32_t flags;        // CbodyFlags
  int16_t texture_set;
  float style;
  float mass;
  float radius;
  float orbit_radius;
  float period;
  float longitude;
  float eccentricity;
  float inclination;
  float phase;
  float outer_orbit;
};

extern CelestialBody g_bodies[CBODY_MAX];
extern int16_t g_body_count;

// The table's constants. E is what an empty real field reads as; M0 and M1 the limits
// below which a value counts as missing; F1 and F2 the table's scale factors; A the
// Lagrange angle; R one revolution in degrees; H and J the offset and spread of a moon's
// phase beside its Lagrange points; G1..G7 the mass spread, the radius-from-mass divisors,
// the gravitational factor (metres cubed per kilogram per day squared), the minimum
// orbit in parent radii (km to m) and the period factors; P0 the smallest period; T one
// revolution in radians; D degrees to radians.
constexpr float CBODY_E = -1.0f;
constexpr float CBODY_M0 = 1.0e-3f, CBODY_M1 = 1.0e-3f;
constexpr float CBODY_F1 = 1000.0f, CBODY_F2 = 1.0f;
constexpr float CBODY_A = 60.0f, CBODY_R = 360.0f;
constexpr float CBODY_H = 0.0f, CBODY_J = 0.0004f;
constexpr double CBODY_G1 = 1.0e-3, CBODY_G2 = 2.31e13, CBODY_G3 = 1000.0;
constexpr double CBODY_G4 = 1.262e-2, CBODY_G5 = 2000.0, CBODY_G6 = 1.0, CBODY_G7 = CBODY_G4;
constexpr double CBODY_P0 = 1.0;
constexpr double CBODY_T = 6.283185307179586;
constexpr double CBODY_D = 3.14159265358979323846 / 180.0;

// Every body freed (names too), the count 0.
void cbody_table_clear();
// The table from its text; the number of bodies read. Problems (a field cut, rows beyond
// the table, a body number outside the 25 systems, a parent not found) are named with the
// file and line; a row with a bad body number is skipped.
int32_t cbody_table_read(const char* text, size_t size, const char* file_name);
// False when the file cannot be opened (the debug trap fires first).
bool cbody_table_load(const char* file_name);
void cbody_complete_physics();
void cbody_orbit_position(Vec3d* out, const CelestialBody* body, float time, float scale);
CelestialBody* cbody_find_in_system(int32_t system, const char* text);
const char* cbody_name_by_id(const char* text);
const char* cbody_name_by_number(int16_t number);
CelestialBody* cbody_find(const char* text, int32_t count);
void cbody_mark_known(const char* body_name, const char* star_name);
// A system star's "first|second" name: the body keeps "first", the system's catalogue
// star shows "second".
void cbody_split_alt_names();
char* cbody_str_dup(const char* text);
// A name reduced to the characters that are safe in a file name (letters, digits, '_',
// '-', '.'; blanks become '_', others dropped, no "..", never empty) into out.
void galaxy_safe_file_name(const char* name, char* out, size_t out_size);
