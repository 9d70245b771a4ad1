// The galaxy's files: the star catalogue made from a star description or converted from
// a fixed-column star list, the body table checked through the game's reader, and their
// summaries for swtool info.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gfx/random.h"
#include "res/file.h"
#include "tools/swtool/swtool.h"
#include "world/galaxy.h"
#include "world/system.h"

namespace {

// Appends the bytes unchanged. Binary mode keeps carriage returns and the exact size, which
// matters because the same function loads the binary catalogue and the table that check_bodies
// copies.
bool read_text(const char* path, std::string* out) {
  FILE* f = fopen(path, "rb");
  if (!f) return false;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out->append(buf, n);
  fclose(f);
  return true;
}

// Returns at least one field, even for an empty line, so callers may look at the first without a
// check. Empty fields are kept: "a,,b" gives three.
std::vector<std::string> split(const std::string& line, char sep) {
  std::vector<std::string> out(1);
  for (char c : line) {
    if (c == sep)
      out.emplace_back();
    else
      out.back() += c;
  }
  // Trims blanks around the fields. The carriage return of a CRLF line ends up at the back of the
  // last field and goes here too.
  for (std::string& s : out) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.pop_back();
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.erase(0, 1);
  }
  return out;
}

// Accepts only text that is a finite number to its end, so "", "3x", "nan" and the overflowing
// "1e999" fail. *out is written even on failure, so it counts only when the result is true.
bool number(const std::string& s, double* out) {
  char* end = nullptr;
  *out = strtod(s.c_str(), &end);
  return !s.empty() && end && *end == 0 && std::isfinite(*out);
}

// Derives the flags from the position, magnitude and system, which must be filled in before the
// call. index is the star's place in the catalogue.
uint32_t star_flags(int index, const StarRecord& s) {
  uint32_t f = s.system ? uint32_t(STAR_HAS_SYSTEM) : 0u;
  const Vec3d p{s.position.x, s.position.y, s.position.z};
  if (vec3d_length(&p) < STAR_NEAR_DISTANCE) f |= STAR_NEAR;
  // A larger magnitude means a dimmer star. The home star at index 0 is exempt, so it never counts
  // as faint.
  if (index > 0 && s.magnitude > STAR_FAINT_MAGNITUDE) f |= STAR_FAINT;
  return f;
}

// The star description: "star,NAME,X,Y,Z,COLOUR,MAGNITUDE,SYSTEM" lines in catalogue order
// (the first is the home star at the origin), and "faint,COUNT,SEED,MAG_MIN,MAG_MAX,
// DISTANCE" lines that add COUNT named background stars (F0001...) in directions drawn
// from the seed. '#' starts a comment.
int build_catalogue(const char* source, const char* out) {
  std::string text;
  if (!read_text(source, &text)) {
    fprintf(stderr, "swtool: %s: cannot be read\n", source);
    return TOOL_EXIT_FAILURE;
  }
  // The stars are collected in the global catalogue, so what it held before has to go first.
  star_catalogue_clear();
  int line_no = 0, errors = 0, faint_names = 0;
  size_t pos = 0;
  // Appends one star to the global catalogue. It captures line_no by reference, so a message names
  // the line being read at that moment.
  auto add = [&](const char* name, Vec3 p, float colour, float magnitude, int system) {
    // Past the last slot nothing is stored. The error counted here later stops the file from being
    // written.
    if (g_star_count >= STAR_CATALOGUE_SIZE) {
      fprintf(stderr, "swtool: %s:%d: the catalogue holds %d stars\n", source, line_no, int(STAR_CATALOGUE_SIZE));
      errors++;
      return;
    }
    StarRecord& s = g_star_catalogue[g_star_count];
    snprintf(s.name, sizeof s.name, "%s", name);
    s.position = p;
    s.colour = colour;
    s.magnitude = magnitude;
    s.system = uint8_t(system);
    // Has to follow the assignments above, which it reads, and to precede the increment, because
    // g_star_count is still this star's own index.
    s.flags = star_flags(g_star_count, s);
    if (s.flags & STAR_FAINT) g_faint_star_count++;
    g_star_count++;
  };
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    // A last line without a newline runs to the end of the text; pos then passes the end and the
    // loop stops.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    line_no++;
    // Cuts at the first '#' anywhere in the line, so a name cannot contain one.
    if (size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::vector<std::string> f = split(line, ',');
    // Blank lines and lines holding only a comment leave a single empty field. They are skipped,
    // but line_no has already counted them.
    if (f.size() == 1 && f[0].empty()) continue;
    double v[6] = {};
    if (f[0] == "star" && f.size() == 8) {
      // The size includes the terminating zero, so the longest name is one character shorter, and
      // add never cuts a checked name.
      bool ok = !f[1].empty() && f[1].size() < size_t(STAR_NAME_SIZE);
      // Fields 2 to 7 go to v[0] to v[5]: position, colour, magnitude and system. The loop stops
      // at the first bad number.
      for (int k = 0; k < 6 && ok; k++) ok = number(f[2 + k], &v[k]);
      // The system must be a whole number, so 3.5 is refused; 0 means that the star has none.
      ok = ok && v[5] >= 0 && v[5] <= GALAXY_SYSTEMS && v[5] == std::floor(v[5]);
      if (!ok) {
        fprintf(stderr,
                "swtool: %s:%d: a star is NAME (1 to 19 characters), X, Y, Z, colour, magnitude, system 0..25\n",
                source, line_no);
        errors++;
        continue;
      }
      // The misplaced star is still added below, so that the next line is not taken for the first
      // star and reported as well.
      if (g_star_count == 0 && (v[0] != 0 || v[1] != 0 || v[2] != 0)) {
        fprintf(stderr, "swtool: %s:%d: the first star is the home star at the origin\n", source, line_no);
        errors++;
      }
      add(f[1].c_str(), Vec3{float(v[0]), float(v[1]), float(v[2])}, float(v[3]), float(v[4]), int(v[5]));
    } else if (f[0] == "faint" && f.size() == 6) {
      bool ok = true;
      for (int k = 0; k < 5 && ok; k++) ok = number(f[1 + k], &v[k]);
      // The upper limit on the count keeps the loop below from running far beyond what the
      // catalogue could hold. Equal magnitudes are allowed and give stars of one brightness.
      if (!ok || v[0] < 0 || v[0] > STAR_CATALOGUE_SIZE || v[2] > v[3] || v[4] <= 0) {
        fprintf(stderr, "swtool: %s:%d: faint stars are COUNT, SEED, lowest and highest magnitude, distance\n", source,
                line_no);
        errors++;
        continue;
      }
      // Seeding for each line makes its stars depend on that line alone and not on earlier "faint"
      // lines. The draws below run in a fixed order (height, angle, magnitude, colour), and
      // changing that order would change the generated sky.
      sw_srand(uint32_t(v[1]));
      for (int i = 0; i < int(v[0]); i++) {
        // A direction evenly over the sphere: height uniform in -1..1, angle uniform.
        const double h = sw_rand() / 16383.5 - 1.0, a = sw_rand() / 32768.0 * 2.0 * M_PI;
        // The radius of the circle at height h. With h = 0.6 it is 0.8 times the distance, so the
        // star lies exactly at the distance from the origin. The max keeps rounding from putting a
        // negative number under the root.
        const double r = std::sqrt(std::max(0.0, 1.0 - h * h)) * v[4];
        // Scales the draw between the limits: 0 gives the lowest magnitude and 32767 the highest.
        const float mag = float(v[2] + (v[3] - v[2]) * (sw_rand() / 32767.0));
        char name[STAR_NAME_SIZE];
        // The number runs on over several "faint" lines, so their names do not repeat.
        snprintf(name, sizeof name, "F%04d", ++faint_names);
        // The colour is a whole number from 0 to 20, and system 0 leaves the background star
        // without a system.
        add(name, Vec3{float(r * std::cos(a)), float(h * v[4]), float(r * std::sin(a))}, float(sw_rand() % 21), mag, 0);
      }
    } else {
      fprintf(stderr, "swtool: %s:%d: a line is \"star,...\" or \"faint,...\"\n", source, line_no);
      errors++;
    }
  }
  // Checked only after the whole text has been read, so one run reports the errors of all lines
  // and a faulty source leaves the output file untouched.
  if (errors) return TOOL_EXIT_FAILURE;
  // The file has a fixed size, however many stars were added.
  std::vector<uint8_t> bytes(STAR_FILE_BYTES);
  star_catalogue_encode(bytes.data());
  if (!file_write_replace(out, bytes.data(), bytes.size())) {
    fprintf(stderr, "swtool: %s: cannot be written\n", out);
    return TOOL_EXIT_FAILURE;
  }
  return TOOL_EXIT_OK;
}

// The game's converter parses the list and writes the output itself. Problems it counts are only
// printed; the exit code depends on its result alone. cmd_galaxy passes a limit of 0 when the
// option is absent.
int convert_list(const char* list, const char* out, int32_t limit) {
  std::string text;
  if (!read_text(list, &text)) {
    fprintf(stderr, "swtool: %s: cannot be read\n", list);
    return TOOL_EXIT_FAILURE;
  }
  g_galaxy_problems = 0;
  const uint8_t done = star_catalogue_convert_text(text.data(), text.size(), list, limit, out);
  if (!done) return TOOL_EXIT_FAILURE;
  printf("%s: %d stars, %d faint, %d problems\n", out, int(g_star_count), int(g_faint_star_count),
         int(g_galaxy_problems));
  return TOOL_EXIT_OK;
}

// The body table through the game's reader; any problem fails, so that the demo content
// is clean. The file is copied as it is.
int check_bodies(const char* in, const char* out) {
  std::string text;
  if (!read_text(in, &text)) {
    fprintf(stderr, "swtool: %s: cannot be read\n", in);
    return TOOL_EXIT_FAILURE;
  }
  // The counter is global, so it is reset to count this table's problems only.
  g_galaxy_problems = 0;
  cbody_table_read(text.data(), text.size(), in);
  const int32_t problems = g_galaxy_problems;
  cbody_table_clear();
  if (problems) {
    fprintf(stderr, "swtool: %s: %d problems\n", in, int(problems));
    return TOOL_EXIT_FAILURE;
  }
  // Writes the text as it was read, not the parsed table, so the copy matches the input byte for
  // byte.
  if (!file_write_replace(out, text.data(), text.size())) {
    fprintf(stderr, "swtool: %s: cannot be written\n", out);
    return TOOL_EXIT_FAILURE;
  }
  return TOOL_EXIT_OK;
}

std::string lower_extension(const char* path) { return tool_extension(path); }

// A comma-separated file whose first line holds the body table's 13 columns.
bool looks_like_body_table(const std::string& text) {
  // Without a newline the whole text counts as the first line.
  const size_t end = text.find('\n');
  const std::string first = text.substr(0, end == std::string::npos ? text.size() : end);
  // The line is compared untrimmed, so "number" must stand at its very start. This keeps other CSV
  // files from being claimed by swtool info.
  return split(first, ',').size() == size_t(CBODY_COLUMNS) && first.compare(0, 6, "number") == 0;
}

int info_catalogue(const char* path) {
  std::string text;
  if (!read_text(path, &text)) {
    fprintf(stderr, "swtool: %s: cannot be read\n", path);
    return TOOL_EXIT_FAILURE;
  }
  g_galaxy_problems = 0;
  const bool read = star_catalogue_read(reinterpret_cast<const uint8_t*>(text.data()), text.size(), path);
  // Fills g_system_stars, which the system list below reads, so it has to follow the reading of
  // the catalogue.
  system_index_build();
  printf("file: %s\nformat: star catalogue\nbytes: %zu (a whole catalogue is %d)\n", path, text.size(),
         int(STAR_FILE_BYTES));
  int with_system = 0, near = 0, known = 0;
  for (int i = 0; i < g_star_count; i++) {
    with_system += g_star_catalogue[i].system != 0;
    near += (g_star_catalogue[i].flags & STAR_NEAR) != 0;
    known += (g_star_catalogue[i].flags & STAR_KNOWN) != 0;
  }
  printf("stars: %d named, %d faint, %d with a system, %d near, %d known\n", int(g_star_count), int(g_faint_star_count),
         with_system, near, known);
  printf("home star: %s\n", g_star_count > 0 ? g_star_catalogue[0].name : "(none)");
  int systems = 0;
  // An entry is the catalogue index of the system's star, and a negative one means there is none.
  // Systems count from 1.
  for (int s = 1; s <= GALAXY_SYSTEMS; s++) systems += g_system_stars[s] >= 0;
  printf("systems: %d\n", systems);
  for (int s = 1; s <= GALAXY_SYSTEMS; s++)
    if (g_system_stars[s] >= 0) printf("  system %2d: %s\n", s, g_star_catalogue[g_system_stars[s]].name);
  route_links_build();
  printf("route links: %d of %d (a pair naming a system without a star is left out)\n", int(g_route_link_count),
         int(ROUTE_PAIRS));
  printf("problems: %d\n", int(g_galaxy_problems));
  // The summary is printed even for a damaged catalogue, but a failed read or any counted problem
  // makes the command fail.
  return read && g_galaxy_problems == 0 ? TOOL_EXIT_OK : TOOL_EXIT_FAILURE;
}

int info_bodies(const char* path, const std::string& text) {
  g_galaxy_problems = 0;
  cbody_table_read(text.data(), text.size(), path);
  printf("file: %s\nformat: celestial-body table\nbodies: %d\n", path, int(g_body_count));
  int systems = 0;
  for (int s = 1; s <= GALAXY_SYSTEMS; s++) {
    // Body numbers come in blocks, one per system: system 1 starts at 0 and system 2 at
    // CBODY_PER_SYSTEM. The gate search below uses the inverse, number / CBODY_PER_SYSTEM + 1.
    const int first = (s - 1) * CBODY_PER_SYSTEM, last = s * CBODY_PER_SYSTEM - 1;
    int n = 0, stars = 0, planets = 0, moons = 0, belts = 0, points = 0;
    const char* star = nullptr;
    std::string dest;
    for (int i = 0; i < g_body_count; i++) {
      const CelestialBody& b = g_bodies[i];
      if (b.number < first || b.number > last) continue;
      n++;
      // Counts all stars but keeps the name of the first. The flags are tested one by one, so a
      // body with two of them appears in two counts.
      if (b.flags & CBODY_STAR) stars++, star = star ? star : b.name;
      if (b.flags & CBODY_PLANET) planets++;
      if (b.flags & CBODY_MOON) moons++;
      if (b.flags & CBODY_BELT) belts++;
      if (b.flags & CBODY_LAGRANGE) {
        points++;
        // For a jump point the radius carries the destination: multiplied by CBODY_F2 it gives the
        // number of the system it leads to.
        const int to = int(b.radius * CBODY_F2);
        dest += " " + std::string(b.name) + "->" + std::to_string(to);
        bool has_gate = false;
        // Searches the whole table, because the destination's bodies may stand before or after
        // this one. Bodies without a name are passed over before strcmp.
        for (int j = 0; j < g_body_count; j++)
          has_gate = has_gate || (g_bodies[j].number / CBODY_PER_SYSTEM + 1 == to && g_bodies[j].name &&
                                  strcmp(g_bodies[j].name, k_system_arrival_body) == 0);
        if (!has_gate)
          galaxy_problem("%s: %s of system %d leads to system %d, which has no body named %s", path, b.name, s, to,
                         k_system_arrival_body);
      }
    }
    // A system without bodies is simply not listed, and is not reported for lacking a star either.
    if (!n) continue;
    systems++;
    printf("  system %2d: %d bodies (%d stars, %d planets, %d moons, %d belts, %d jump points), star %s;%s\n", s, n,
           stars, planets, moons, belts, points, star ? star : "(none)", dest.empty() ? " no jumps" : dest.c_str());
    if (!stars) galaxy_problem("%s: system %d has no star", path, s);
  }
  printf("systems: %d\nproblems: %d\n", systems, int(g_galaxy_problems));
  // Taken before the table is cleared, so the exit code rests on the count that was printed.
  const int32_t problems = g_galaxy_problems;
  cbody_table_clear();
  return problems == 0 ? TOOL_EXIT_OK : TOOL_EXIT_FAILURE;
}

}  // namespace

// Returns -1 for a file that is not one of the galaxy's, so that cmd_info goes on to its next
// probe. A .cat file is claimed by its extension alone, while a .csv must also show the body
// table's header; one that cannot be read is left to the later probes.
int tool_info_galaxy_file(const char* path) {
  const std::string ext = lower_extension(path);
  if (ext == ".cat") return info_catalogue(path);
  if (ext != ".csv") return -1;
  std::string text;
  if (!read_text(path, &text) || !looks_like_body_table(text)) return -1;
  return info_bodies(path, text);
}

// argv[0] is the subcommand, so argc includes it: "convert" takes 3 arguments, or 5 with --limit
// and its value. Any other combination ends in the usage error.
int cmd_galaxy(int argc, char** argv) {
  const char* usage =
      "usage: swtool galaxy catalogue SOURCE OUT.cat | convert LIST OUT.cat [--limit N] | bodies IN.csv OUT.csv";
  if (argc < 1) return tool_usage_error(usage);
  const std::string sub = argv[0];
  if (sub == "catalogue" && argc == 3) return build_catalogue(argv[1], argv[2]);
  if (sub == "convert" && (argc == 3 || (argc == 5 && strcmp(argv[3], "--limit") == 0)))
    return convert_list(argv[1], argv[2], argc == 5 ? atoi(argv[4]) : 0);
  if (sub == "bodies" && argc == 3) return check_bodies(argv[1], argv[2]);
  return tool_usage_error(usage);
}
