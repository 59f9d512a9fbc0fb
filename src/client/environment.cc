/*
 * Takes a snapshot of the variables lodex reads and derives the system directories from it. One
 * table pairs each name with its field, and visiting, reading the process and reading given
 * entries all loop over it, so they cover the same names. system_dirs_from() then reads only the
 * snapshot: path lists are split at ':', and an allow switch is on when its variable is set at
 * all, even to the empty text.
 */
#include "client/environment.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "build_config.h"
#include "base/text.h"

namespace lodex::impl {

namespace {

struct EnvironmentVariable {
  const char* name;
  std::optional<std::string> Environment::*field;
};

// The order here is the order in which for_each() visits. A variable added to Environment needs a
// row here, or neither reader fills it.
constexpr EnvironmentVariable kVariables[] = {
    {"LODEX_DEBUG_SPEW", &Environment::debug_spew},
    {"LODEX_PATH", &Environment::path},
    {"LODEX_LIBDIR", &Environment::libdir},
    {"LODEX_SYSROOT_DIR", &Environment::sysroot_dir},
    {"LODEX_TOP_BUILD_DIR", &Environment::top_build_dir},
    {"LODEX_DISABLE_UNINSTALLED", &Environment::disable_uninstalled},
    {"LODEX_LOG", &Environment::log},
    {"LODEX_SYSTEM_INCLUDE_PATH", &Environment::system_include_path},
    {"C_INCLUDE_PATH", &Environment::c_include_path},
    {"CPLUS_INCLUDE_PATH", &Environment::cplus_include_path},
    {"LODEX_ALLOW_SYSTEM_CFLAGS", &Environment::allow_system_cflags},
    {"LODEX_SYSTEM_LIBRARY_PATH", &Environment::system_library_path},
    {"LODEX_ALLOW_SYSTEM_LIBS", &Environment::allow_system_libs},
    {"LODEX_TARGET", &Environment::target},
    {"LODEX_TARGET_PATH", &Environment::target_path},
};

}  // namespace

void Environment::for_each(
    const std::function<void(const char* name, const std::optional<std::string>& value)>& visit) const {
  for (const EnvironmentVariable& variable : kVariables) visit(variable.name, this->*variable.field);
}

Environment Environment::from_process() {
  Environment environment;
  for (const EnvironmentVariable& variable : kVariables)
    if (const char* value = getenv(variable.name)) environment.*variable.field = value;
  return environment;
}

Environment Environment::from_entries(const char* const* entries) {
  Environment environment;
  for (const char* const* entry = entries; entry && *entry; ++entry) {
    const char* equals = strchr(*entry, '=');
    if (equals == nullptr) continue;
    const std::string_view name(*entry, static_cast<size_t>(equals - *entry));
    for (const EnvironmentVariable& variable : kVariables) {
      std::optional<std::string>& field = environment.*variable.field;
      // A field that already has a value is left alone, which makes the first entry of a name win.
      // Of "LODEX_PATH=a=b" the value is "a=b", as strchr finds the first '='.
      if (name == variable.name && !field) field = equals + 1;
    }
  }
  return environment;
}

SystemDirs system_dirs_from(const Environment& environment) {
  return system_dirs_from(environment, LODEX_DEFAULT_SYSTEM_INCLUDE_PATH, LODEX_DEFAULT_SYSTEM_LIBRARY_PATH);
}

SystemDirs system_dirs_from(const Environment& environment, std::string_view include_default,
                            std::string_view library_default) {
  SystemDirs dirs;
  // A variable set to the empty text still replaces the default, and then gives no directory.
  append_path_list(dirs.include, environment.system_include_path ? *environment.system_include_path
                                                                 : include_default);
  // These two add to the list, whether it began with the variable or the default.
  if (environment.c_include_path) append_path_list(dirs.include, *environment.c_include_path);
  if (environment.cplus_include_path) append_path_list(dirs.include, *environment.cplus_include_path);
  append_path_list(dirs.library, environment.system_library_path ? *environment.system_library_path
                                                                 : library_default);
  dirs.allow_cflags = environment.allow_system_cflags.has_value();
  dirs.allow_libs = environment.allow_system_libs.has_value();
  return dirs;
}

}  // namespace lodex::impl
