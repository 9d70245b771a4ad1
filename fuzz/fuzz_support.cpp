// Shared helpers of the fuzz targets.
#include "fuzz/fuzz_support.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
// Path of the process's one working folder; empty until fuzz_dir makes it, which is also how
// remove_dir knows whether there is anything to delete.
char s_dir[512];

// Removes a folder and what the inputs left in it (files and folders of files).
void remove_tree(const char* dir, int depth) {
  if (DIR* d = opendir(dir)) {
    while (dirent* e = readdir(d)) {
      if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
      char path[1024];
      snprintf(path, sizeof path, "%s/%s", dir, e->d_name);
      // unlink fails on a folder, which sends it to the recursive call; the depth limit bounds the
      // descent.
      if (unlink(path) != 0 && depth < 4) remove_tree(path, depth + 1);
    }
    closedir(d);
  }
  rmdir(dir);
}

void remove_dir() {
  if (s_dir[0]) remove_tree(s_dir, 0);
}
}  // namespace

const char* fuzz_dir() {
  if (s_dir[0]) return s_dir;
  const char* tmp = getenv("TMPDIR");
  // A relative TMPDIR is passed over because the path would stop resolving after fuzz_enter_dir
  // changes folder.
  if (!tmp || tmp[0] != '/') tmp = "/tmp";
  snprintf(s_dir, sizeof s_dir, "%s/swfuzz-XXXXXX", tmp);
  if (!mkdtemp(s_dir)) {
    fprintf(stderr, "fuzz: cannot make a working folder under %s\n", tmp);
    abort();
  }
  // Exit handlers run in reverse order, so those registered later still find the folder. After
  // abort none run and it stays on disk.
  atexit(remove_dir);
  return s_dir;
}

void fuzz_enter_dir() {
  if (chdir(fuzz_dir()) != 0) {
    fprintf(stderr, "fuzz: cannot enter %s\n", fuzz_dir());
    abort();
  }
}

// The returned path is a static buffer, overwritten by the next call.
const char* fuzz_write_file(const char* name, const uint8_t* data, size_t size) {
  static char path[1024];
  snprintf(path, sizeof path, "%s/%s", fuzz_dir(), name);
  FILE* f = fopen(path, "wb");
  if (!f || (size > 0 && fwrite(data, 1, size, f) != size) || fclose(f) != 0) {
    fprintf(stderr, "fuzz: cannot write %s\n", path);
    abort();
  }
  return path;
}

// Zero bytes within the input are kept, so C string readers stop at the first; the next call
// invalidates the pointer.
const char* fuzz_text(const uint8_t* data, size_t size) {
  static std::vector<char> text;
  text.assign(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size);
  text.push_back(0);
  return text.data();
}
