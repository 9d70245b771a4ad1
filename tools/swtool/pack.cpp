// swtool pack (create, list, extract) and the summaries of packs, records and pilot
// files, all through the game's own pack and roster code.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "flow/roster.h"
#include "res/file.h"
#include "tools/swtool/swtool.h"

namespace {
// Builds, lists and unpacks pack files, and prints summaries of packs, records and pilot files.
// cmd_pack hands the words after create, list or extract to the matching function, while
// tool_info_game_file chooses a summary by file extension. Listing, extracting and summarising a
// pack all start from directory, which gathers the entries into a vector. Failures of the work go
// through error and give 1, wrong command lines through tool_usage_error.
int error(const std::string& text) {
  fprintf(stderr, "swtool: %s\n", text.c_str());
  return 1;
}

// Replaces the contents of out with the whole file, read in blocks of up to 64 KB. An empty file
// succeeds with an empty vector; err is written only on failure.
bool read_all(const std::string& path, std::vector<uint8_t>* out, std::string* err) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) {
    *err = path + ": cannot open (" + strerror(errno) + ")";
    return false;
  }
  out->clear();
  uint8_t buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out->insert(out->end(), buf, buf + n);
  // fread returns 0 both at the end and on a failure, so ferror tells them apart, and it must be
  // asked before fclose ends the stream.
  bool ok = !ferror(f);
  fclose(f);
  if (!ok) *err = path + ": cannot read";
  return ok;
}

// Makes every folder of a host path's parent.
bool make_parents(const std::string& path) {
  // The search starts at 1 so that the slash of an absolute path does not yield an empty folder
  // name. For "out/a/b.txt" it makes "out", then "out/a"; the last component is left for the file.
  for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
    std::string dir = path.substr(0, at);
    // EEXIST is expected, since entries of one pack often share folders.
    if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  return true;
}

// Callers must test ok before they use the entries returned.
std::vector<PackEntry> directory(const char* pak, bool* ok) {
  std::vector<PackEntry> entries;
  *ok = pack_each_entry(
      pak,
      [](void* context, const PackEntry* e) {
        // A lambda that captures nothing can serve as a plain function pointer, so the vector
        // travels through context.
        static_cast<std::vector<PackEntry>*>(context)->push_back(*e);
        return true;
      },
      &entries);
  return entries;
}

// The entry name of a file: a backslash, then its path relative to the base folder (or
// its last component when it is absolute and no base is given).
bool entry_name(const std::string& file, bool has_base, std::string* out, std::string* err) {
  // With no base, "/tmp/art/ship.pcx" becomes "ship.pcx"; a relative path keeps its folders.
  std::string rel = file;
  if (!has_base && !file.empty() && file[0] == '/') rel = file.substr(file.find_last_of('/') + 1);
  char clean[FILE_HOST_PATH_MAX];
  if (!file_relative_path(rel.c_str(), clean, sizeof clean) || clean[0] == '~') {
    *err = file + ": not a path inside the folder of the pack's files";
    return false;
  }
  *out = "\\";
  // "art/ship.pcx" is stored as "\art\ship.pcx".
  for (const char* p = clean; *p; p++) *out += *p == '/' ? '\\' : *p;
  return true;
}

int pack_create(int argc, char** argv) {
  if (argc < 1) return tool_usage_error("usage: swtool pack create OUT.pak [-C DIR] FILES...");
  const char* out = argv[0];
  std::string base;
  std::vector<std::string> files;
  for (int i = 1; i < argc; i++) {
    // The files are read only after this loop, so -C applies to names before it too, and the last
    // -C wins. As the final word, with no folder after it, -C is taken as a file name.
    if (strcmp(argv[i], "-C") == 0 && i + 1 < argc)
      base = argv[++i];
    else
      files.push_back(argv[i]);
  }
  // All three vectors get their full size here because sources keeps pointers into names and data;
  // growing either later could move the strings or bytes and leave those pointers dangling.
  std::vector<std::string> names(files.size());
  std::vector<std::vector<uint8_t>> data(files.size());
  std::vector<PackSource> sources(files.size());
  std::string err;
  for (size_t i = 0; i < files.size(); i++) {
    if (!entry_name(files[i], !base.empty(), &names[i], &err)) return error(err);
    std::string path = base.empty() ? files[i] : base + "/" + files[i];
    if (!read_all(path, &data[i], &err)) return error(err);
    // The size is narrowed to 32 bits on the next line and would wrap without this test.
    if (data[i].size() > UINT32_MAX) return error(path + ": larger than 4 GB");
    sources[i] = PackSource{names[i].c_str(), data[i].data(), (uint32_t)data[i].size()};
  }
  if (!pack_write(out, sources.data(), (int32_t)sources.size())) return error(res_error());
  return 0;
}

int pack_list(int argc, char** argv) {
  if (argc != 1) return tool_usage_error("usage: swtool pack list PAK");
  bool ok;
  std::vector<PackEntry> entries = directory(argv[0], &ok);
  if (!ok) return error(res_error());
  for (const PackEntry& e : entries) printf("%10u  %s\n", e.size, e.name);
  return 0;
}

int pack_extract(int argc, char** argv) {
  if (argc != 2) return tool_usage_error("usage: swtool pack extract PAK DIR");
  bool ok;
  std::vector<PackEntry> entries = directory(argv[0], &ok);
  if (!ok) return error(res_error());
  std::string dir = argv[1];
  for (const PackEntry& e : entries) {
    // Names made by pack create begin with a backslash, which has to go before the name can be
    // treated as relative to DIR.
    const char* name = e.name;
    while (*name == '\\' || *name == '/') name++;
    char rel[FILE_HOST_PATH_MAX];
    // Stops at the first name that is refused; entries already extracted stay on disk.
    if (!file_relative_path(name, rel, sizeof rel)) {
      return error(std::string(argv[0]) + ": the entry \"" + e.name + "\" names no file inside the folder");
    }
    std::vector<uint8_t> bytes(e.size);
    if (!pack_read_entry_data(argv[0], &e, bytes.data(), e.size)) return error(res_error());
    std::string path = dir + "/" + rel;
    // The path always holds the slash after dir, so this makes DIR itself as well as the folders
    // below it.
    if (!make_parents(path)) return error(path + ": cannot make its folder");
    if (!file_write_replace(path.c_str(), bytes.data(), bytes.size())) return error(res_error());
  }
  return 0;
}

int info_pack(const char* path) {
  bool ok;
  std::vector<PackEntry> entries = directory(path, &ok);
  if (!ok) return error(res_error());
  // 64 bits wide, as the sizes of several entries can add up to more than 4 GB.
  uint64_t total = 0;
  for (const PackEntry& e : entries) total += e.size;
  printf("file: %s\nformat: pack\nentries: %zu\ndata bytes: %llu\n", path, entries.size(), (unsigned long long)total);
  return 0;
}

int info_records(const char* path, const std::vector<uint8_t>& bytes) {
  RecordsFile r;
  char why[160];
  if (!records_decode(bytes.data(), bytes.size(), &r, why, sizeof why)) return error(std::string(path) + ": " + why);
  printf("file: %s\nformat: records\npilot: %d\nlast mission slot: %d\n", path, r.pilot_index, r.mission_slot);
  printf("last result: %d\nlast success: %d\nlast score: %d\n", r.result_code, r.success, r.score);
  for (int i = 0; i < ROSTER_MISSIONS; i++) {
    // One slot has 0 as its unset time instead of RECORDS_DEFAULT_TIME; comparing it with the
    // common default would list it even when untouched.
    int32_t default_time = i == RECORDS_SLOT_REVERSED ? 0 : RECORDS_DEFAULT_TIME;
    if (r.best_score[i] != 0 || r.best_time[i] != default_time) {
      printf("slot %d: best score %d, best time %d\n", i, r.best_score[i], r.best_time[i]);
    }
  }
  return 0;
}

int info_pilot(const char* path, const std::vector<uint8_t>& bytes) {
  PilotFile p;
  char why[160];
  if (!pilot_decode(bytes.data(), bytes.size(), &p, why, sizeof why)) return error(std::string(path) + ": " + why);
  int done = 0;
  // Adds 1 for any nonzero value, so a stored 3 still counts as one mission.
  for (int i = 0; i < ROSTER_MISSIONS; i++) done += p.done[i] != 0;
  // The line is left open after "history:" for the loop to append to; an empty history leaves the
  // label alone.
  printf("file: %s\nformat: pilot\nname: %s\ntotal score: %d\nmissions done: %d\nhistory:", path, p.name, p.total_score,
         done);
  for (int i = 0; i < p.history_count; i++) printf(" %d", p.history[i]);
  printf("\n");
  return 0;
}
}  // namespace

// Each function receives the words after its own name, so argv[0] is already its first operand.
int cmd_pack(int argc, char** argv) {
  if (argc >= 1 && strcmp(argv[0], "create") == 0) return pack_create(argc - 1, argv + 1);
  if (argc >= 1 && strcmp(argv[0], "list") == 0) return pack_list(argc - 1, argv + 1);
  if (argc >= 1 && strcmp(argv[0], "extract") == 0) return pack_extract(argc - 1, argv + 1);
  return tool_usage_error("usage: swtool pack create OUT.pak [-C DIR] FILES... | pack list PAK | pack extract PAK DIR");
}

int tool_info_game_file(const char* path) {
  std::string ext = tool_extension(path);
  if (ext == ".pak") return info_pack(path);
  // -1 means the extension is none of these, which keeps it distinct from the 0 and 1 of a summary
  // that was tried.
  if (ext != ".rec" && ext != ".plt") return -1;
  std::vector<uint8_t> bytes;
  std::string err;
  if (!read_all(path, &bytes, &err)) return error(err);
  return ext == ".rec" ? info_records(path, bytes) : info_pilot(path, bytes);
}
