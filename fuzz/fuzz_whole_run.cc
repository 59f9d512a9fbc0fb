// A whole run: a small tree of package files made from the input, and one
// query chosen by it, through the library's C API as the program runs it;
// then the same query again on the same client, which must answer the same.
//
// Input: one byte choosing the query, then the package files p0.lx, p1.lx,
// ... separated by 0xFF bytes. Files may require each other (p0, p1, ...),
// cycles included.
#include <cstdint>
#include <string>
#include <vector>

#include <lodex/lodex.h>

#include "api/client_access.h"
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

constexpr int kMaxFiles = 6;

}  // namespace

struct Answer {
  int status;
  std::string out, err;
  bool operator==(const Answer& other) const {
    return status == other.status && out == other.out && err == other.err;
  }
};

Answer ask(lodex_client* client, const std::vector<const char*>& argv) {
  lodex_output* output = nullptr;
  const int status = lodex_run(client, static_cast<int>(argv.size()), argv.data(), &output);
  FUZZ_CHECK(output != nullptr);
  size_t out_length = 0, err_length = 0;
  const char* out = lodex_output_stdout(output, &out_length);
  const char* err = lodex_output_stderr(output, &err_length);
  Answer answer{status, std::string(out, out_length), std::string(err, err_length)};
  lodex_output_free(output);
  return answer;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;

  const std::string& dir = fuzz_tree_dir();
  write_fuzz_tree(dir, data + 1, size - 1, kMaxFiles);

  const std::string search = "LODEX_PATH=" + dir;
  const char* const environment[] = {search.c_str(), "LODEX_LIBDIR=", nullptr};
  lodex_client* client = lodex_client_new_from(environment);
  FUZZ_CHECK(client != nullptr);
  // The files were written just now but stay as they are: the second run
  // may use what the first one read.
  lodex::impl::client_of(client).cache.recent_ns = 0;

  const std::vector<const char*>& query = queries[data[0] % queries.size()];
  std::vector<const char*> argv = {"lodex"};
  argv.insert(argv.end(), query.begin(), query.end());

  const Answer first = ask(client, argv);
  FUZZ_CHECK(first.status == 0 || first.status == 1);
  const Answer second = ask(client, argv);
  FUZZ_CHECK(second == first);
  lodex_client_free(client);
  return 0;
}
