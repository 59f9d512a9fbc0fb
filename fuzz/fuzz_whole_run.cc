// A whole run: a small tree of package files made from the input, and one
// query chosen by it, through the same path as the program's own main.
//
// Input: one byte choosing the query, then the package files p0.lx, p1.lx,
// ... separated by 0xFF bytes. Files may require each other (p0, p1, ...),
// cycles included.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz_support.h"

namespace {

const std::vector<std::vector<const char*>> queries = {
    {"--exists", "p0"},
    {"--cflags", "p0"},
    {"--libs", "p0", "p1"},
    {"--static", "--libs", "p0"},
    {"--cflags", "--libs", "--static", "p1", "p0"},
    {"--modversion", "p0 >= 1.0", "p1"},
    {"--print-requires", "--print-requires-private", "p0"},
    {"--print-variables", "p0", "p1"},
    {"--print-provides", "p0"},
    {"--variable=prefix", "p0", "p2"},
    {"--uninstalled", "p0"},
    {"--list-all"},
    {"--atleast-version=2", "p0"},
    {"--debug", "--libs", "p0"},
    {"--print-errors", "--exists", "p0, p1 != 1"},
    {"--short-errors", "--libs-only-l", "p3", "p0"},
};

const std::string& tree_dir() {
  static const std::string dir = [] {
    char templ[] = "/tmp/lodex-fuzz-XXXXXX";
    const char* made = mkdtemp(templ);
    return std::string(made ? made : "/tmp");
  }();
  return dir;
}

constexpr int kMaxFiles = 6;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = fuzz_setup();
  (void)ready;
  if (size == 0) return 0;

  const std::string& dir = tree_dir();
  std::vector<std::string> files(1);
  for (size_t i = 1; i < size; ++i) {
    if (data[i] == 0xff) {
      if (files.size() == kMaxFiles) break;
      files.emplace_back();
    } else {
      files.back() += static_cast<char>(data[i]);
    }
  }
  for (int i = 0; i < kMaxFiles; ++i) {
    const std::string path = dir + "/p" + std::to_string(i) + ".lx";
    if (static_cast<size_t>(i) < files.size())
      std::ofstream(path, std::ios::binary | std::ios::trunc) << files[i];
    else
      unlink(path.c_str());
  }

  setenv("LODEX_PATH", dir.c_str(), 1);
  setenv("LODEX_LIBDIR", "", 1);
  unsetenv("LODEX_DEBUG_SPEW");

  const std::vector<const char*>& query = queries[data[0] % queries.size()];
  std::vector<char*> argv = {const_cast<char*>("lodex")};
  for (const char* word : query) argv.push_back(const_cast<char*>(word));
  argv.push_back(nullptr);

  reset_lodex();
  try {
    const int status = run_lodex(static_cast<int>(argv.size() - 1), argv.data());
    FUZZ_CHECK(status == 0 || status == 1);
  } catch (const FuzzExit& e) {
    FUZZ_CHECK(e.status == 1);
  }
  fflush(stdout);
  return 0;
}
