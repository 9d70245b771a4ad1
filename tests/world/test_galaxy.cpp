// The galaxy's files and tables: the binary star catalogue (byte-exact round trip,
// damaged files), the text star-list converter, the body table with its quirks, the
// physics completion, orbit positions, lookups, alternative names and route links.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "gfx/random.h"
#include "tests/support/demo_bodies.h"
#include "world/galaxy.h"

namespace {

void put_f32(uint8_t* p, float f) { memcpy(p, &f, 4); }

// A catalogue image: n named records with varied values (names keep bytes after their
// terminator), then empty records up to the whole catalogue.
std::vector<uint8_t> catalogue_bytes(int named) {
  std::vector<uint8_t> b(STAR_FILE_BYTES, 0);
  sw_srand(7);
  for (int i = 0; i < named; i++) {
    uint8_t* p = b.data() + i * STAR_RECORD_BYTES;
    for (int k = 0; k < 3; k++) put_f32(p + 4 * k, float(sw_rand() - 16384) * 1.3e12f);
    char name[STAR_NAME_SIZE] = {};
    snprintf(name, sizeof name, "S%04d", i);
    if (i % 3 == 0) memcpy(name + 10, "junk", 4);  // bytes after the terminator
    if (i == 5) memset(name, 'N', STAR_NAME_SIZE - 1);
    memcpy(p + 12, name, STAR_NAME_SIZE);
    put_f32(p + 32, float(sw_rand() % 21));
    put_f32(p + 36, float(sw_rand() % 200) / 10.0f);
    p[40] = uint8_t(i < 30 ? i % 26 : 0);
    const uint32_t flags = (p[40] ? 0x4u : 0u) | (i % 7 == 0 ? 0x100u : 0u) | (i % 11 == 0 ? 0x80u : 0u);
    memcpy(p + 41, &flags, 4);
  }
  return b;
}

std::string temp_path(const char* name) { return std::string(testing::TempDir()) + name; }

std::vector<uint8_t> read_all(const std::string& path) {
  std::vector<uint8_t> out;
  if (FILE* f = fopen(path.c_str(), "rb")) {
    uint8_t buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    fclose(f);
  }
  return out;
}

class Galaxy : public ::testing::Test {
 protected:
  void SetUp() override {
    star_catalogue_clear();
    cbody_table_clear();
    g_random_seed = 12345;
    sw_srand(1);
  }
  void TearDown() override {
    cbody_table_clear();
    star_catalogue_clear();
  }
  // Reads the text as a body table and returns what it wrote to standard error.
  std::string read_table(const std::string& text) {
    testing::internal::CaptureStderr();
    cbody_table_read(text.data(), text.size(), "test.csv");
    return testing::internal::GetCapturedStderr();
  }
};

const char* const k_header = TEST_BODY_TABLE_HEADER;

// The demo galaxy of the authoring notes: systems 2, 20 and 22.
const char* const k_demo_rows = TEST_DEMO_BODY_ROWS;

TEST_F(Galaxy, CatalogueRoundTripsByteForByte) {
  const std::vector<uint8_t> in = catalogue_bytes(300);
  ASSERT_TRUE(star_catalogue_read(in.data(), in.size(), "stars.cat"));
  EXPECT_EQ(g_star_count, 300);
  int faint = 0;
  for (int i = 0; i < 300; i++) faint += i % 7 == 0;
  EXPECT_EQ(g_faint_star_count, faint);
  EXPECT_STREQ(g_star_catalogue[3].name, "S0003");
  EXPECT_EQ(g_star_catalogue[3].display_name, g_star_catalogue[3].name);
  std::vector<uint8_t> out(STAR_FILE_BYTES);
  star_catalogue_encode(out.data());
  EXPECT_EQ(0, memcmp(in.data(), out.data(), in.size()));

  // Through the file too: the system index sets the primary flag on load's side only.
  const std::string path = temp_path("roundtrip.cat");
  system_index_build();
  for (StarRecord& s : g_star_catalogue) s.flags &= ~uint32_t(STAR_SYSTEM_PRIMARY);
  std::vector<uint8_t> again(STAR_FILE_BYTES);
  star_catalogue_encode(again.data());
  EXPECT_EQ(in, again);
  unlink(path.c_str());
}

TEST_F(Galaxy, DamagedCataloguesAreNamedAndKeepWhatIsWhole) {
  struct Case {
    const char* what;
    size_t size;  // bytes kept of the image
    void (*damage)(std::vector<uint8_t>&);
    const char* message;
    int16_t stars;
    bool read;
  };
  const Case cases[] = {
      {"empty", 0, nullptr, "holds 0 of the 3900", 0, false},
      {"part of one record", 44, nullptr, "end in a part of a star record", 0, false},
      {"short", 10 * STAR_RECORD_BYTES + 7, nullptr, "holds 10 of the 3900", 10, true},
      {"long", STAR_FILE_BYTES + STAR_RECORD_BYTES, nullptr, "holds 3901 star records", 20, true},
      {"name without terminator", STAR_FILE_BYTES,
       [](std::vector<uint8_t>& b) { memset(b.data() + 2 * STAR_RECORD_BYTES + 12, 'A', 20); }, "no terminator", 20,
       true},
      {"system beyond 25", STAR_FILE_BYTES, [](std::vector<uint8_t>& b) { b[4 * STAR_RECORD_BYTES + 40] = 200; },
       "system number 200", 20, true},
      {"magnitude not a number", STAR_FILE_BYTES,
       [](std::vector<uint8_t>& b) { put_f32(b.data() + 19 * STAR_RECORD_BYTES + 36, NAN); }, "not finite", 19, true},
      {"a star after a gap", STAR_FILE_BYTES,
       [](std::vector<uint8_t>& b) { memcpy(b.data() + 40 * STAR_RECORD_BYTES + 12, "Lost", 5); },
       "follows an empty record", 20, true},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> b = catalogue_bytes(20);
    b.resize(std::max<size_t>(b.size(), c.size), 0);
    if (c.damage) c.damage(b);
    testing::internal::CaptureStderr();
    const bool read = star_catalogue_read(b.data(), c.size, "bad.cat");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(read, c.read) << c.what;
    EXPECT_NE(err.find("bad.cat"), std::string::npos) << c.what << ": " << err;
    EXPECT_NE(err.find(c.message), std::string::npos) << c.what << ": " << err;
    EXPECT_EQ(g_star_count, c.stars) << c.what;
    for (int i = 0; i < STAR_CATALOGUE_SIZE; i++) {
      ASSERT_TRUE(memchr(g_star_catalogue[i].name, 0, STAR_NAME_SIZE)) << c.what;
      ASSERT_LE(g_star_catalogue[i].system, GALAXY_SYSTEMS) << c.what;
      ASSERT_TRUE(std::isfinite(g_star_catalogue[i].magnitude)) << c.what;
    }
  }
  EXPECT_EQ(star_catalogue_load("no\\such.cat"), 0);
}

// A line of the text star list with each field at its column.
std::string star_line(const char* name, int system, const char* ra, const char* dec, const char* mag,
                      const char* parallax, const char* colour) {
  std::string l(200, ' ');
  auto at = [&](int col, const char* s) { l.replace(col, strlen(s), s); };
  at(0, "HIP");
  at(15, name);
  char sys[8];
  snprintf(sys, sizeof sys, "%4d", system);
  at(87, sys);
  at(101, ra);
  at(114, dec);
  at(142, mag);
  at(179, parallax);
  at(190, colour);
  return l + "\n";
}

Vec3 expected_position(double h, double m, double s, double dec, double parallax_mas) {
  const double ra = (h + m / 60 + s / 3600) * 15 * M_PI / 180, de = dec * M_PI / 180;
  const double d = 1.496e11 / std::sin(parallax_mas / 1000 / 3600 * M_PI / 180);
  return Vec3{float(d * cos(de) * cos(ra)), float(-d * sin(de)), float(d * cos(de) * sin(ra))};
}

TEST_F(Galaxy, ConverterPlacesTheListsStarsByTheirColumns) {
  std::string text = "header one\nheader two\nheader three\n";
  text += star_line("Home", 0, " 0  0  0", "+00 00.0", "  1.00", " 1000.0", "   10");
  text += star_line("Beta", 2, " 6 45  9", "-16 42.9", "  1.50", "  379.2", "   14");
  text += star_line("South Of Zero", 0, "12  0  0", "-00 30.0", " 12.00", "  100.0", "    3");
  text += star_line("A Very Long Star Name Indeed", 30, "18 36 56", "+38 47.0", " 12.50", "  130.2", "   20");
  text += star_line("Far", 4, " 3  0  0", "+10 00.0", " 14.0", "    5.0", "   25");
  const std::string out = temp_path("converted.cat");
  testing::internal::CaptureStderr();
  ASSERT_EQ(star_catalogue_convert_text(text.data(), text.size(), "list.txt", 0, out.c_str()), 255);
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_EQ(g_star_count, 5);
  const StarRecord* s = g_star_catalogue;
  EXPECT_EQ(s[0].position.x, 0.0f);  // the home star at the origin
  EXPECT_EQ(s[0].position.z, 0.0f);
  EXPECT_STREQ(s[1].name, "Beta");
  const Vec3 beta = expected_position(6, 45, 9, -(16 + 42.9 / 60), 379.2);
  EXPECT_NEAR(s[1].position.x, beta.x, std::fabs(beta.x) * 1e-5);
  EXPECT_NEAR(s[1].position.y, beta.y, std::fabs(beta.y) * 1e-5);
  EXPECT_GT(s[1].position.y, 0.0f) << "south is +y";
  EXPECT_NEAR(s[1].position.z, beta.z, std::fabs(beta.z) * 1e-5);
  EXPECT_EQ(s[1].system, 2);
  EXPECT_EQ(s[1].flags, uint32_t(STAR_HAS_SYSTEM | STAR_SYSTEM_PRIMARY | STAR_NEAR));
  EXPECT_FLOAT_EQ(s[1].magnitude, 1.5f);
  EXPECT_FLOAT_EQ(s[1].colour, 14.0f);
  // -00 30 is half a degree south, not north.
  const Vec3 south = expected_position(12, 0, 0, -0.5, 100.0);
  EXPECT_NEAR(s[2].position.y, south.y, std::fabs(south.y) * 1e-5);
  EXPECT_GT(s[2].position.y, 0.0f);
  EXPECT_EQ(s[2].flags & STAR_FAINT, 0u) << "magnitude exactly 12 is not faint";
  EXPECT_STREQ(s[3].name, "A Very Long Star Na");  // 19 characters
  EXPECT_EQ(s[3].system, 0) << "system 30 is ignored";
  EXPECT_NE(err.find("system number 30"), std::string::npos) << err;
  EXPECT_NE(s[3].flags & STAR_FAINT, 0u);
  EXPECT_EQ(s[4].flags & STAR_NEAR, 0u) << "200 pc is not near";
  EXPECT_EQ(g_faint_star_count, 2);
  // The file holds what the catalogue holds.
  const std::vector<uint8_t> file = read_all(out);
  ASSERT_EQ(file.size(), size_t(STAR_FILE_BYTES));
  std::vector<uint8_t> mem(STAR_FILE_BYTES);
  star_catalogue_encode(mem.data());
  EXPECT_EQ(file, mem);
  // A limit stops the list; a parallax of 0, or one too small to give a distance, is
  // refused rather than put at infinity.
  text += star_line("Nowhere", 0, " 1  0  0", "+00 00.0", "  5.0", "    0.0", "    1");
  text += star_line("Too Far", 0, " 1  0  0", "+00 00.0", "  5.0", "  1e-20", "    1");
  testing::internal::CaptureStderr();
  star_catalogue_convert_text(text.data(), text.size(), "list.txt", 0, nullptr);
  const std::string refused = testing::internal::GetCapturedStderr();
  EXPECT_NE(refused.find("Nowhere: the parallax is not above 0"), std::string::npos) << refused;
  EXPECT_NE(refused.find("Too Far: the parallax is too small"), std::string::npos) << refused;
  EXPECT_EQ(g_star_count, 5);
  star_catalogue_convert_text(text.data(), text.size(), "list.txt", 2, nullptr);
  EXPECT_EQ(g_star_count, 2);
  unlink(out.c_str());
}

TEST_F(Galaxy, BodyTableBuildsTheDemoSystems) {
  read_table(std::string(k_header) + k_demo_rows);
  ASSERT_EQ(g_body_count, 14);
  const CelestialBody* b = g_bodies;
  EXPECT_STREQ(b[0].name, "Beta|Beta Prime");
  EXPECT_EQ(b[0].flags, uint32_t(CBODY_STAR | CBODY_HAS_ORBITERS));
  EXPECT_EQ(b[0].parent, nullptr);
  EXPECT_EQ(b[1].parent, &b[0]);
  EXPECT_EQ(b[1].flags, uint32_t(CBODY_PLANET | CBODY_HAS_ORBITERS | CBODY_HAS_LAGRANGE));
  EXPECT_EQ(b[2].parent, &b[1]);
  EXPECT_EQ(b[2].flags, uint32_t(CBODY_MOON));
  EXPECT_EQ(b[3].flags, uint32_t(CBODY_PLANET | CBODY_GAS_GIANT));
  EXPECT_EQ(b[4].flags, uint32_t(CBODY_LAGRANGE | CBODY_L4));
  EXPECT_EQ(b[5].flags, uint32_t(CBODY_LAGRANGE | CBODY_L5));
  EXPECT_EQ(b[0].first_child, &b[1]);
  EXPECT_EQ(b[1].next_sibling, &b[3]);
  EXPECT_EQ(b[1].first_child, &b[2]);
  // The orbit is the height above the parent's surface (101 on), and the star's outer
  // orbit is its farthest planet's.
  EXPECT_FLOAT_EQ(b[1].orbit_radius, 1.5e11f + 696000.0f * 1000.0f);
  EXPECT_FLOAT_EQ(b[0].orbit_radius, 0.0f);
  EXPECT_FLOAT_EQ(b[0].outer_orbit, b[3].orbit_radius);
  EXPECT_FLOAT_EQ(b[13].inclination, 0.0f);
  EXPECT_FLOAT_EQ(b[11].inclination, 2.0f);
  for (int i = 0; i < g_body_count; i++) {
    EXPECT_GE(b[i].phase, 0.0f);
    EXPECT_LT(b[i].phase, 1.0f);
  }
  // Body 100 is a root; body 1900's tree holds only its own system.
  EXPECT_EQ(b[7].parent, &b[6]);
  EXPECT_EQ(b[6].parent, nullptr);
}

TEST_F(Galaxy, BodyTableQuirksAndMends) {
  struct Case {
    const char* what;
    std::string rows;
    const char* message;  // in the messages, or "" for none
    int16_t count;
  };
  const std::string long_name(300, 'x');
  std::string many;
  for (int i = 0; i < 610; i++)
    many += std::to_string(100 + i % 99) + ",B" + std::to_string(i) + ",0,S,,,1,1,0,1,0,0,0\n";
  const Case cases[] = {
      {"a last row without its line feed is kept", "100,Star,0,S,,,1,1,0,1,0,0,0\n101,Last,100,P,,,1,1,1,1,0,0,0", "",
       2},
      {"system number beyond 25", "2600,Far,0,S,,,1,1,0,1,0,0,0\n100,Star,0,S,,,1,1,0,1,0,0,0\n", "outside the systems",
       1},
      {"negative body number", "-5,Neg,0,S,,,1,1,0,1,0,0,0\n", "outside the systems", 0},
      {"a field longer than the buffer is cut", "100," + long_name + ",0,S,,,1,1,0,1,0,0,0\n", "is cut", 1},
      {"more rows than the table holds", many, "holds 600 bodies", 600},
      {"a row above with a field too few shifts the rows",
       "100,Star,0,S,,,1,1,0,1,0,0\n101,Next,100,P,,,1,1,1,1,0,0,0\n102,Last,100,P,,,1,1,1,1,0,0,0\n",
       "begins inside a line", 3},
      {"a header that is not whole", "", "", 0},
      {"a parent outside the latest root's tree",
       "100,A,0,S,,,1,1,0,1,0,0,0\n200,B,0,S,,,1,1,0,1,0,0,0\n"
       "201,C,100,P,,,1,1,1,1,0,0,0\n",
       "is not in the tree", 3},
      {"an overflowing number reads as empty", "100,Big,0,S,,,1e99,1,0,1,0,0,0\n", "out of range", 1},
  };
  for (const Case& c : cases) {
    const std::string err =
        read_table(c.what == std::string("a header that is not whole") ? "a,b,c" : k_header + c.rows);
    EXPECT_EQ(g_body_count, c.count) << c.what;
    if (c.message[0]) {
      EXPECT_NE(err.find(c.message), std::string::npos) << c.what << ": " << err;
      EXPECT_NE(err.find("test.csv"), std::string::npos) << c.what;
    }
  }
  read_table(std::string(k_header) + "100,Star,0,S,,,1,1,0,1,0,0,0\n101,Last,100,P,,,1,1,1,1,0,0,0");
  EXPECT_STREQ(g_bodies[1].name, "Last");
  read_table(std::string(k_header) + "100," + long_name + ",0,S,,,1,1,0,1,0,0,0\n");
  EXPECT_EQ(strlen(g_bodies[0].name), size_t(CBODY_FIELD_MAX - 1));
  read_table(std::string(k_header) +
             "100,A,0,S,,,1,1,0,1,0,0,0\n200,B,0,S,,,1,1,0,1,0,0,0\n201,C,100,P,,,1,1,1,1,0,0,0\n");
  EXPECT_EQ(g_bodies[2].parent, nullptr);
  read_table(std::string(k_header) + "100,Big,0,S,,,1e99,1,0,1,0,0,0\n");
  EXPECT_EQ(g_bodies[0].mass, CBODY_E);
  // Blank lines (empty, spaces, CR LF) hold no row and shift none; the line numbers count them.
  std::string err = read_table(std::string(k_header) +
                               "\n100,Star,0,S,,,1,1,0,1,0,0,0\n\n  \r\n101,Next,100,P,,,1,5,7,1,0,0,0\n\n"
                               "2600,Far,0,Z,,,1,1,0,1,0,0,0\n\n");
  ASSERT_EQ(g_body_count, 2) << err;
  EXPECT_STREQ(g_bodies[1].name, "Next");
  EXPECT_EQ(g_bodies[1].parent, &g_bodies[0]);
  EXPECT_FLOAT_EQ(g_bodies[1].radius, 5.0f);
  EXPECT_NE(err.find("test.csv:8: body number 2600"), std::string::npos) << err;
  EXPECT_EQ(err.find("inside a line"), std::string::npos) << err;
}

// The orbit is a height above the parent's surface from body 101 on: body 100, the first
// of its system, keeps its orbit as given even with a parent.
TEST_F(Galaxy, OnlyBodiesAfterTheFirstOfASystemOrbitAboveTheSurface) {
  read_table(std::string(k_header) +
             "150,Star,0,S,,,1,700,0,1,0,0,0\n"
             "100,First,150,P,,,1,1,1000,1,0,0,0\n"
             "101,Second,150,P,,,1,1,1000,1,0,0,0\n");
  ASSERT_EQ(g_body_count, 3);
  ASSERT_EQ(g_bodies[1].parent, &g_bodies[0]);
  EXPECT_FLOAT_EQ(g_bodies[1].orbit_radius, 1000.0f);
  EXPECT_FLOAT_EQ(g_bodies[2].orbit_radius, 1000.0f + 700.0f * 1000.0f);
}

TEST_F(Galaxy, BodyTableFieldSyntax) {
  read_table(std::string(k_header) +
             "100,\"Star\",0,S,,,1,1,0,1,0,0,0\n"
             "101,L point,100,L,,,1,1,0,1,0,0,0\n"
             "102,Untyped,100,,,,1,1,0,1,0,0,0\n"
             "103,Wide,100,P,,,1,1,1e10,1,0,5e9,0\n");
  ASSERT_EQ(g_body_count, 4);
  EXPECT_STREQ(g_bodies[0].name, "Star") << "the quotes are dropped";
  EXPECT_EQ(g_bodies[1].flags, uint32_t(CBODY_LAGRANGE | CBODY_L5)) << "L without a digit";
  EXPECT_EQ(g_bodies[2].flags, uint32_t(CBODY_PLANET)) << "no type";
  EXPECT_FLOAT_EQ(g_bodies[3].eccentricity, 5e9f / (1e10f + 1000.0f)) << "an eccentricity above 1 is a distance";
  EXPECT_FLOAT_EQ(g_bodies[0].style, CBODY_E) << "an empty real";
  // A comma between quotes still splits: the name is cut and the row runs one field over.
  const std::string err = read_table(std::string(k_header) +
                                     "100,\"A, B\",0,S,,,1,1,0,1,0,0,0\n"
                                     "101,Next,100,P,,,1,1,1,1,0,0,0\n");
  EXPECT_STREQ(g_bodies[0].name, "A");
  EXPECT_NE(err.find("begins inside a line"), std::string::npos) << err;
}

TEST_F(Galaxy, PhysicsCompletionFillsWhatTheTableLeavesOut) {
  read_table(std::string(k_header) + k_demo_rows +
             "300,Lone,0,S,,,,696000,0,1,0,0,0\n"
             "301,Made,300,P,,,,,,365,0,0,0\n"
             "302,Timed,300,P,,,5.98e24,6371,1.496e11,,0,0,0\n");
  // A star with planets carries more than the star flag: its missing mass takes the base 2.0.
  const int lone = 14;
  ASSERT_EQ(g_bodies[lone].flags, uint32_t(CBODY_STAR | CBODY_HAS_ORBITERS));
  cbody_complete_physics();
  const CelestialBody* b = g_bodies;
  EXPECT_GE(b[lone].mass, 2.0f * 1e-3f * 750);
  EXPECT_LT(b[lone].mass, 2.0f * 1e-3f * 1250);
  // The Lagrange points take their planet's orbit and stand 60 degrees either side.
  EXPECT_EQ(b[4].parent, &b[0]);
  EXPECT_FLOAT_EQ(b[4].orbit_radius, b[1].orbit_radius);
  EXPECT_FLOAT_EQ(b[4].phase, b[1].phase);
  EXPECT_FLOAT_EQ(b[4].longitude, -60.0f);
  EXPECT_FLOAT_EQ(b[5].longitude, 60.0f);
  EXPECT_EQ(b[1].first_child->next_sibling, &b[4]) << "the points stay in the planet's child list";
  // A planet with only its period: mass from the base, radius from the mass, the orbit by
  // Kepler about a parent whose mass is the small base mass.
  const CelestialBody& made = b[lone + 1];
  EXPECT_GE(made.mass, 5.98e24f * 0.75f);
  EXPECT_LT(made.mass, 5.98e24f * 1.25f);
  EXPECT_GT(made.radius, 5000.0f);
  EXPECT_LT(made.radius, 9000.0f);
  const double m = b[lone].mass;
  const double kepler = std::cbrt(m * CBODY_G4 * 365.0 * 365.0);
  const double expect = std::max(kepler, 696000.0 * CBODY_G5) + 696000.0 * 1000.0;
  EXPECT_NEAR(made.orbit_radius, expect, expect * 1e-5);
  // The period from an orbit: one year at one astronomical unit about a solar mass.
  read_table(std::string(k_header) +
             "100,Sun,0,S,,,1.99e30,696000,0,1,0,0,0\n101,Earth,100,P,,,5.98e24,6371,1.48904e11,,0,0,0\n");
  cbody_complete_physics();
  EXPECT_NEAR(g_bodies[1].period, 365.0f, 2.0f);
}

TEST_F(Galaxy, OrbitPositionsRunFromTheParentsFocus) {
  CelestialBody parent{}, body{};
  Vec3d parent_view{100, 200, 300};
  parent.view_position = &parent_view;
  body.parent = &parent;
  body.orbit_radius = 1000;
  body.eccentricity = 0.5f;
  body.period = 10;
  Vec3d p;
  cbody_orbit_position(&p, &body, 0, 2);
  EXPECT_NEAR(p.x, 100 + 3000, 1e-6);  // (a + c) x s at the start, the far end of the ellipse
  EXPECT_NEAR(p.z, 300, 1e-6);
  cbody_orbit_position(&p, &body, 5, 2);  // half a revolution: a - c from the focus
  EXPECT_NEAR(p.x, 100 - 1000, 1e-6);
  cbody_orbit_position(&p, &body, 2.5f, 1);  // a quarter: the short half-axis along z
  EXPECT_NEAR(p.x, 100 + 500, 1e-6);
  EXPECT_NEAR(p.z, 300 + 500, 1e-6);
  // Tilted 90 degrees about x, the z excursion turns into +y; turned 90 about y, x goes to -z.
  body.inclination = 90;
  cbody_orbit_position(&p, &body, 2.5f, 1);
  EXPECT_NEAR(p.y, 200 + 500, 1e-6);
  body.inclination = 0;
  body.longitude = 90;
  body.eccentricity = 0;
  cbody_orbit_position(&p, &body, 0, 1);
  EXPECT_NEAR(p.z, 300 - 1000, 1e-6);
  EXPECT_NEAR(p.x, 100, 1e-6);
  // A period below the smallest one counts as the smallest; the phase adds revolutions.
  body.longitude = 0;
  body.period = 0;
  body.phase = 0.25f;
  cbody_orbit_position(&p, &body, 0, 1);
  EXPECT_NEAR(p.z, 300 + 1000, 1e-6);
}

TEST_F(Galaxy, LookupsNamesAndRouteLinks) {
  std::vector<uint8_t> cat(STAR_FILE_BYTES, 0);
  const struct {
    const char* name;
    uint8_t system;
  } stars[] = {{"Home", 0}, {"Beta", 2}, {"Tau", 20}, {"Sigma", 22}, {"Other Beta", 2}, {"Sys04", 4}};
  for (size_t i = 0; i < std::size(stars); i++) {
    memcpy(cat.data() + i * STAR_RECORD_BYTES + 12, stars[i].name, strlen(stars[i].name));
    cat[i * STAR_RECORD_BYTES + 40] = stars[i].system;
  }
  ASSERT_TRUE(star_catalogue_read(cat.data(), cat.size(), "stars.cat"));
  read_table(std::string(k_header) + k_demo_rows);
  cbody_complete_physics();
  route_links_build();
  cbody_split_alt_names();

  EXPECT_EQ(star_find("2", g_star_count), &g_star_catalogue[1]);
  EXPECT_EQ(star_find("Other Beta", g_star_count), &g_star_catalogue[4]);
  EXPECT_EQ(star_find("beta", g_star_count), nullptr);
  EXPECT_EQ(star_find("none", g_star_count), nullptr);
  EXPECT_EQ(star_find("7", g_star_count), nullptr);
  EXPECT_STREQ(star_by_system(22), "Sigma");
  EXPECT_STREQ(star_by_system(9), "");
  EXPECT_EQ(g_system_stars[2], 1);
  EXPECT_EQ(g_system_stars[0], -1);
  EXPECT_EQ(g_system_stars[9], -1);
  EXPECT_TRUE(g_star_catalogue[1].flags & STAR_SYSTEM_PRIMARY);
  EXPECT_FALSE(g_star_catalogue[4].flags & STAR_SYSTEM_PRIMARY);

  // The alternative name: the body keeps the first part, the system's star shows the second.
  EXPECT_STREQ(g_bodies[0].name, "Beta");
  EXPECT_STREQ(g_star_catalogue[1].display_name, "Beta Prime");
  EXPECT_STREQ(g_star_catalogue[4].display_name, "Other Beta");

  EXPECT_EQ(cbody_find_in_system(2, "Gate"), &g_bodies[4]);
  EXPECT_EQ(cbody_find_in_system(20, "Gate"), &g_bodies[8]);
  EXPECT_EQ(cbody_find_in_system(3, "Gate"), nullptr);
  EXPECT_EQ(cbody_find_in_system(7, "2102"), &g_bodies[12]) << "a number is found in any system";
  EXPECT_STREQ(cbody_name_by_id("1901"), "Kora");
  EXPECT_EQ(cbody_name_by_id("999"), nullptr);
  EXPECT_EQ(cbody_find("Far Gate", 0), &g_bodies[5]);
  EXPECT_EQ(cbody_find("Far Gate", 5), nullptr);
  EXPECT_EQ(cbody_find("none", 0), nullptr);
  cbody_mark_known("Kora", "Tau");
  cbody_mark_known("Kora", "Beta");  // not in that system: nothing
  cbody_mark_known("Kora", "Nowhere");
  int known = 0;
  for (int i = 0; i < g_body_count; i++) known += (g_bodies[i].flags & CBODY_KNOWN) != 0;
  EXPECT_EQ(known, 1);
  EXPECT_TRUE(g_bodies[7].flags & CBODY_KNOWN);

  // Only the links between systems the catalogue has: (5,4) etc. are left out; (4,20),
  // (20,2), (22,20) and (2,22) stay.
  EXPECT_EQ(g_route_link_count, 4);
  g_current_star = &g_star_catalogue[2];  // Tau
  star_mark_known("Tau");
  star_mark_known("Beta");
  route_links_update();
  EXPECT_TRUE(g_star_catalogue[1].flags & STAR_ROUTE_ADJACENT);
  EXPECT_TRUE(g_star_catalogue[3].flags & STAR_ROUTE_ADJACENT);
  EXPECT_TRUE(g_star_catalogue[5].flags & STAR_ROUTE_ADJACENT);
  int lit = 0;
  for (int i = 0; i < g_route_link_count; i++) lit += g_route_links[i].lit == 255;
  EXPECT_EQ(lit, 1);
  g_current_star = &g_star_catalogue[3];
  route_links_update();
  EXPECT_FALSE(g_star_catalogue[5].flags & STAR_ROUTE_ADJACENT);
  g_current_star = nullptr;
}

TEST(GalaxyText, SmallHelpers) {
  char name[64];
  const struct {
    const char* in;
    const char* out;
  } names[] = {{"Beta Prime", "Beta_Prime"},
               {"../../etc/passwd", "etcpasswd"},
               {"..", "body"},
               {"a/b\\c", "abc"},
               {".hidden", "hidden"},
               {"x..y", "x.y"}};
  for (const auto& n : names) {
    galaxy_safe_file_name(n.in, name, sizeof name);
    EXPECT_STREQ(name, n.out) << n.in;
  }
  char code[8] = "G0xyz";
  EXPECT_EQ(code_to_bit(code), 1u << 7);
  EXPECT_STREQ(code, "G0");
  char one[2] = "G";
  EXPECT_EQ(code_to_bit(one), 0u);
  char other[4] = "ZZ";
  EXPECT_EQ(code_to_bit(other), 0u);
  EXPECT_EQ(angle_parse_hm("6.30 1800"), 7);  // 6 h 30 m and half an hour
  EXPECT_EQ(angle_parse_hm("2.15 0"), 2);
  char trim[16] = "ab   ";
  str_trim_right(trim, 5);
  EXPECT_STREQ(trim, "ab");
}

}  // namespace
