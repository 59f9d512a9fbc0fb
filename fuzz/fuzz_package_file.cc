// One package file from arbitrary bytes, through the real reader. The first
// byte chooses the reader's switches and the diagnostics.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "reader/file_reader.h"

using namespace lodex::impl;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  FuzzEngine fuzz;
  Engine& engine = fuzz.engine;
  const uint8_t choice = data[0];
  engine.diagnostics.want_verbose_errors = (choice & 8) != 0;
  engine.diagnostics.want_debug_spew = (choice & 16) != 0;
  std::string content(reinterpret_cast<const char*>(data + 1), size - 1);
  try {
    if (choice & 32) define_global_variable(engine, "prefix", "/global");
    ReaderSwitches switches;
    switches.ignore_requires = (choice & 1) != 0;
    switches.ignore_private_libs = (choice & 2) != 0;
    switches.ignore_requires_private = (choice & 4) != 0;
    PackageFilePtr file = parse_package_bytes(engine.reader, content, "/fuzz/dir/p.lx", switches);
    // Every recorded requirement has a name and a version exactly when it
    // has an operator; no flag is empty.
    for (const Span<const VersionRequirement> list :
         {file->requires_specs(), file->requires_private_specs(), file->conflict_specs()})
      for (const VersionRequirement& r : list) {
        FUZZ_CHECK(r.name != nullptr && r.name[0] != '\0');
        FUZZ_CHECK((r.version != nullptr) == (r.comparison != Comparison::any));
      }
    for (const Span<const Flag> flags : {file->libs(), file->cflags()})
      for (const Flag& flag : flags) FUZZ_CHECK(flag.arg[0] != '\0');
    // Each variable is found under its name.
    for (const Variable& variable : file->variables()) FUZZ_CHECK(file->own_variable(variable.name_view()).data() == variable.value);
  } catch (const RunEnded& ended) {
    FUZZ_CHECK(ended.status == 1);
  }
  return 0;
}
