// Target profiles: the reader on any bytes, a profile it can use written
// back and read again (it must read back as the same profile), and a whole
// run answering for a target whose profile file is the input.
//
// Input: one byte choosing the question, then the profile's text.
#include <lodex/lodex.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "api/client_access.h"
#include "client/target_profile.h"
#include "fuzz_support.h"

namespace {

const std::vector<std::vector<const char*>> kQuestions = {
    {"--cflags", "--libs", "p0"},
    {"--exists", "p0"},
    {"--print-variables", "p0"},
    {"--variable=prefix", "p0"},
    {"--list-all"},
    {"--debug", "--static", "--libs", "p0"},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string content(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string& dir = fuzz_tree_dir();
  const std::string file = dir + "/fz.lxtarget";

  const lodex::impl::ProfileReading reading = lodex::impl::read_target_profile("fz", file, content);
  for (size_t i = 1; i < reading.problems.size(); ++i)
    FUZZ_CHECK(reading.problems[i - 1].line <= reading.problems[i].line);
  // A profile written back reads as it was, unless a value holds what has
  // no spelling in a profile's line: a backslash that a NUL byte or an
  // expansion left at a value's end or before a '#', or blanks an expansion
  // left at its ends, which reading trims (lodex_target_profiles writes the
  // build's own directories, which hold none of them).
  auto holds_backslash = [](const lodex::impl::TargetProfile& profile) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
    auto in = [&blank](const std::string& text) {
      return text.find('\\') != std::string::npos || (!text.empty() && (blank(text.front()) || blank(text.back())));
    };
    if (in(profile.path) || in(profile.system_include_path) || in(profile.system_library_path)) return true;
    if (profile.sysroot && in(*profile.sysroot)) return true;
    for (const auto& [name, value] : profile.variables)
      if (in(name) || in(value)) return true;
    return false;
  };
  if (reading.usable() && !holds_backslash(reading.profile)) {
    const lodex::impl::TargetProfile& profile = reading.profile;
    const std::string text = lodex::impl::format_target_profile(profile, "Read back by a fuzzer.");
    const lodex::impl::ProfileReading again = lodex::impl::read_target_profile("fz", file, text);
    FUZZ_CHECK(again.usable());
    FUZZ_CHECK(again.profile.path == profile.path);
    FUZZ_CHECK(again.profile.sysroot == profile.sysroot);
    FUZZ_CHECK(again.profile.system_include_path == profile.system_include_path);
    FUZZ_CHECK(again.profile.system_library_path == profile.system_library_path);
    FUZZ_CHECK(again.profile.variables == profile.variables);
  }

  // The profile as a file of a profile directory, and a package beside it
  // that its Path may name.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
  std::ofstream(dir + "/p0.lx", std::ios::trunc)
      << "prefix=/opt\nName: p0\nVersion: 1.0\nDescription: d\nCflags: -I${prefix}/include -I/usr/include\n"
         "Libs: -L${prefix}/lib -L/usr/lib -lp0\n";
  const std::string target_path = "LODEX_TARGET_PATH=" + dir;
  const char* const environment[] = {target_path.c_str(), "LODEX_TARGET=fz", "LODEX_PATH=", "LODEX_LIBDIR=",
                                     nullptr};
  lodex_client* client = lodex_client_new_from(environment);
  FUZZ_CHECK(client != nullptr);
  lodex::impl::client_of(client).cache.recent_ns = 0;
  const std::vector<const char*>& question = kQuestions[data[0] % kQuestions.size()];
  std::vector<const char*> argv = {"lodex"};
  argv.insert(argv.end(), question.begin(), question.end());
  lodex_output* output = nullptr;
  const int status = lodex_run(client, static_cast<int>(argv.size()), argv.data(), &output);
  FUZZ_CHECK(output != nullptr);
  FUZZ_CHECK(status == 0 || status == 1);
  // A profile the reader refuses is refused by the run, with a message.
  size_t err_length = 0;
  lodex_output_stderr(output, &err_length);
  if (!reading.usable()) FUZZ_CHECK(status == 1 && err_length > 0);
  lodex_output_free(output);
  lodex_client_free(client);
  return 0;
}
