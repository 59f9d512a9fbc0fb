// The environment variables lodex reads, taken once: runs read this
// snapshot, never the live environment.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/system_dirs.h"

namespace lodex::impl {

struct Environment {
  // A variable that is set but empty is the empty text; one not set is none.
  std::optional<std::string> debug_spew;           // LODEX_DEBUG_SPEW
  std::optional<std::string> path;                 // LODEX_PATH
  std::optional<std::string> libdir;               // LODEX_LIBDIR
  std::optional<std::string> sysroot_dir;          // LODEX_SYSROOT_DIR
  std::optional<std::string> top_build_dir;        // LODEX_TOP_BUILD_DIR
  std::optional<std::string> disable_uninstalled;  // LODEX_DISABLE_UNINSTALLED
  std::optional<std::string> log;                  // LODEX_LOG
  std::optional<std::string> system_include_path;  // LODEX_SYSTEM_INCLUDE_PATH
  std::optional<std::string> c_include_path;       // C_INCLUDE_PATH
  std::optional<std::string> cplus_include_path;   // CPLUS_INCLUDE_PATH
  std::optional<std::string> allow_system_cflags;  // LODEX_ALLOW_SYSTEM_CFLAGS
  std::optional<std::string> system_library_path;  // LODEX_SYSTEM_LIBRARY_PATH
  std::optional<std::string> allow_system_libs;    // LODEX_ALLOW_SYSTEM_LIBS
  std::optional<std::string> target;               // LODEX_TARGET
  std::optional<std::string> target_path;          // LODEX_TARGET_PATH

  // Calls visit(name, value) for every variable, in a fixed order.
  void for_each(const std::function<void(const char* name, const std::optional<std::string>& value)>& visit) const;

  // From the process environment.
  static Environment from_process();
  // From "NAME=VALUE" entries (the first entry of a name counts, as with
  // getenv); null means an empty environment.
  static Environment from_entries(const char* const* entries);
};

// The system directories that verification takes out of flags, from the
// environment and the build's defaults.
SystemDirs system_dirs_from(const Environment& environment);
// The same where the environment does not say, from these defaults (':'-
// separated) in place of the build's.
SystemDirs system_dirs_from(const Environment& environment, std::string_view include_default,
                            std::string_view library_default);

}  // namespace lodex::impl
