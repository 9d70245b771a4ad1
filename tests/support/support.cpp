// Shared helpers of the test suites. Each test process gets its own configuration
// folder, so that tests running side by side never share a lock file or a registry.
#include "tests/support/support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>

namespace {
struct TempDir {
  std::string path;
  TempDir() {
    char tmpl[] = "/tmp/starwake-test-XXXXXX";
    if (char* p = mkdtemp(tmpl)) path = p;
    std::string config = path + "/config";
    std::filesystem::create_directories(config);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  }
  ~TempDir() {
    std::error_code ec;
    if (!path.empty() && !getenv("STARWAKE_KEEP_TEST_FILES")) std::filesystem::remove_all(path, ec);
  }
};
TempDir& temp() {
  static TempDir t;
  return t;
}
// Made before any test runs, so that the configuration folder is set from the start.
[[maybe_unused]] const TempDir& s_early = temp();
}  // namespace

const std::string& test_temp_dir() { return temp().path; }

void test_copy_folder(const std::string& from, const std::string& to) {
  for (int attempt = 1;; attempt++) {
    std::error_code ec;
    std::filesystem::remove_all(to, ec);
    std::filesystem::copy(from, to, std::filesystem::copy_options::recursive, ec);
    if (!ec) return;
    if (attempt == 5) throw std::filesystem::filesystem_error("the folder cannot be copied", from, to, ec);
  }
}

std::string test_write_file(const std::string& name, const std::string& text) {
  std::string path = test_temp_dir() + "/" + name;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return "";
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
  return path;
}

int test_run(const std::string& command) {
  int status = system(command.c_str());
  if (status == -1) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int test_run_output(const std::string& command, std::string* out) {
  const std::string file = test_temp_dir() + "/command.out";
  const int rc = test_run(command + " >" + file + " 2>&1");
  const std::vector<uint8_t> bytes = test_read_file(file);
  out->assign(bytes.begin(), bytes.end());
  return rc;
}

std::vector<uint8_t> test_read_file(const std::string& path) {
  std::vector<uint8_t> out;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return out;
  uint8_t buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
  fclose(f);
  return out;
}
