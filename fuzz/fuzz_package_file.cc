// One package file from arbitrary bytes, through the real reader. The first
// byte chooses the reader's switches and the diagnostics.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "parse/file_reader.h"
#include "pkg/pkg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = fuzz_setup();
  (void)ready;
  if (size == 0) return 0;
  reset_lodex();
  const uint8_t choice = data[0];
  want_verbose_errors = (choice & 8) != 0;
  want_debug_spew = (choice & 16) != 0;
  std::string content(reinterpret_cast<const char*>(data + 1), size - 1);
  try {
    define_global_variable("lx_sysrootdir", "/");
    if (choice & 32) define_global_variable("prefix", "/global");
    std::unique_ptr<Package> package =
        parse_package_bytes(content, "/fuzz/dir/p.lx", choice & 1, (choice & 2) != 0,
                            (choice & 4) != 0);
    if (package) {
      // Every recorded requirement has a name and a version exactly when it
      // has an operator.
      for (const auto* list : {&package->requires_specs, &package->requires_private_specs,
                               &package->conflict_specs})
        for (const VersionRequirement& r : *list) {
          FUZZ_CHECK(!r.name.empty());
          FUZZ_CHECK(r.version.has_value() == (r.comparison != CMP_ANY));
        }
      for (const auto* flags : {&package->libs, &package->cflags})
        for (const Flag& flag : *flags) FUZZ_CHECK(!flag.arg.empty());
    }
  } catch (const FuzzExit& e) {
    FUZZ_CHECK(e.status == 1);
  }
  return 0;
}
