// swtool's galaxy commands and the summaries of the demo galaxy's files, as an author runs them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/support.h"

namespace {

// Runs the info and galaxy commands and looks for exact pieces of their output. The first test
// pins the counts of the built demo galaxy, so a change to that data means changing the numbers
// here. The others write small inputs into the temporary folder, some correct and some damaged,
// and check the messages and the exit codes.
const std::string k_tool = std::string(SW_BIN_DIR) + "/swtool";
const std::string k_data = std::string(SW_BIN_DIR) + "/../data/galaxy/";

int swtool(const std::string& args, std::string* out) { return test_run_output(k_tool + " " + args, out); }

// ASSERT_TRUE returns from this helper alone, which is why it must be void; the calling test
// carries on with its next line.
void write(const std::string& path, const std::string& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_TRUE(f);
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(SwtoolGalaxy, TheDemoGalaxysSummaries) {
  std::string out;
  ASSERT_EQ(swtool("info " + k_data + "stars.cat", &out), 0) << out;
  EXPECT_TRUE(has(out, "format: star catalogue")) << out;
  EXPECT_TRUE(has(out, "stars: 926 named, 900 faint, 25 with a system")) << out;
  // System numbers are padded to two characters, hence the two spaces before a single digit.
  EXPECT_TRUE(has(out, "system  2: Beta")) << out;
  EXPECT_TRUE(has(out, "system 22: Sigma")) << out;
  EXPECT_TRUE(has(out, "route links: 29 of 29")) << out;
  EXPECT_TRUE(has(out, "problems: 0")) << out;
  ASSERT_EQ(swtool("info " + k_data + "bodies.csv", &out), 0) << out;
  // The three systems checked below hold 5, 6 and 3 bodies, which leaves 4 for the fourth. Within
  // a system the kinds add up to its total, as in 1 + 1 + 0 + 1 + 2 = 5 for system 22.
  EXPECT_TRUE(has(out, "bodies: 18")) << out;
  EXPECT_TRUE(has(out, "system 22: 5 bodies (1 stars, 1 planets, 0 moons, 1 belts, 2 jump points)")) << out;
  EXPECT_TRUE(has(out, "system  2: 6 bodies (1 stars, 2 planets, 1 moons, 0 belts, 2 jump points)")) << out;
  EXPECT_TRUE(has(out, "Gate->20 Far Gate->22")) << out;
  EXPECT_TRUE(has(out, "system 21: 3 bodies (1 stars, 1 planets, 0 moons, 0 belts, 1 jump points), star Sys21; Gate->2"))
      << out;
  EXPECT_TRUE(has(out, "systems: 4")) << out;
}

TEST(SwtoolGalaxy, DamagedFilesAreNamedAndFail) {
  const std::string dir = test_temp_dir();
  std::vector<uint8_t> cat = test_read_file(k_data + "stars.cat");
  // 3900 records of 45 bytes make 175500. The cut to 1000 bytes then holds 22 whole records, 990
  // bytes, and 10 bytes over, which are the figures in the two messages below.
  ASSERT_EQ(cat.size(), 175500u);
  write(dir + "/short.cat", std::string(cat.begin(), cat.begin() + 1000));
  std::string out;
  EXPECT_EQ(swtool("info " + dir + "/short.cat", &out), 1) << out;
  EXPECT_TRUE(has(out, dir + "/short.cat: 10 bytes end in a part of a star record")) << out;
  EXPECT_TRUE(has(out, "holds 22 of the 3900 star records")) << out;
  // For the jump point in row 101 the radius column holds the number of the system it leads to,
  // here 7. No row gives that system a body, so its Gate cannot be found.
  write(dir + "/bodies.csv",
        "number,name,parent,type,texture,style,mass,radius,orbit,period,longitude,eccentricity,inclination\n"
        "100,Star,0,S,,,1,1,0,1,0,0,0\n"
        "101,Point,100,L4,,,1,7,0,1,0,0,0\n"
        "9999,Far,0,S,,,1,1,0,1,0,0,0\n");
  EXPECT_EQ(swtool("info " + dir + "/bodies.csv", &out), 1) << out;
  EXPECT_TRUE(has(out, "body number 9999 is outside the systems")) << out;
  // Both problems must come out of the same run, so the check has to go on after the first one.
  EXPECT_TRUE(has(out, "Point of system 2 leads to system 7, which has no body named Gate")) << out;
  EXPECT_EQ(swtool("galaxy bodies " + dir + "/bodies.csv " + dir + "/copy.csv", &out), 1) << out;
  EXPECT_EQ(swtool("galaxy frobnicate", &out), 2);
}

TEST(SwtoolGalaxy, TheCatalogueFromADescriptionAndFromAStarList) {
  const std::string dir = test_temp_dir();
  write(dir + "/desc.txt",
        "# two stars and three faint ones\n"
        "star,Home,0,0,0,10,1.0,0\n"
        "star,Beta,3e16,0,0,5,2.5,2\n"
        "faint,3,1,13,14,2e17\n");
  std::string out;
  ASSERT_EQ(swtool("galaxy catalogue " + dir + "/desc.txt " + dir + "/made.cat", &out), 0) << out;
  ASSERT_EQ(swtool("info " + dir + "/made.cat", &out), 0) << out;
  // The three faint stars count among the named ones too, so 2 + 3 = 5. Only Beta has a system,
  // from the 2 that ends its line; Home's 0 means none.
  EXPECT_TRUE(has(out, "stars: 5 named, 3 faint, 1 with a system, 2 near")) << out;
  // Each line has one thing wrong: Home is moved off the origin, and Beta's system number is 31
  // instead of 2. Both must be reported, each with its own line number.
  write(dir + "/bad.txt", "star,Home,1,0,0,10,1.0,0\nstar,Beta,3e16,0,0,5,2.5,31\n");
  EXPECT_EQ(swtool("galaxy catalogue " + dir + "/bad.txt " + dir + "/bad.cat", &out), 1) << out;
  EXPECT_TRUE(has(out, "bad.txt:1: the first star is the home star at the origin")) << out;
  EXPECT_TRUE(has(out, "bad.txt:2: a star is NAME")) << out;
  // The fixed-column list: three header lines, then fields by column.
  std::string line(200, ' ');
  // Overwrites as many characters as it puts in, so the line stays 200 long and the other fields
  // keep their columns, counted from 0.
  auto at = [&](std::string& l, size_t col, const std::string& s) { l.replace(col, s.size(), s); };
  std::string home = line, beta = line;
  at(home, 15, "Home"), at(home, 101, " 0  0  0"), at(home, 114, "+00 00.0"), at(home, 142, "1.0"),
      at(home, 179, "1000"), at(home, 190, "10");
  // Only Beta gets a number at column 87, and it comes back as its system in the last check.
  at(beta, 15, "Beta"), at(beta, 87, "   2"), at(beta, 101, " 6 45  9"), at(beta, 114, "-16 42.9"),
      at(beta, 142, "1.5"), at(beta, 179, "379.2"), at(beta, 190, "14");
  // The header lines can hold anything; the count of 2 stars shows that none of them was read as a
  // star.
  write(dir + "/list.txt", "a\nb\nc\n" + home + "\n" + beta + "\n");
  ASSERT_EQ(swtool("galaxy convert " + dir + "/list.txt " + dir + "/list.cat", &out), 0) << out;
  EXPECT_TRUE(has(out, "2 stars, 0 faint, 0 problems")) << out;
  ASSERT_EQ(swtool("info " + dir + "/list.cat", &out), 0) << out;
  EXPECT_TRUE(has(out, "system  2: Beta")) << out;
}

}  // namespace
