// Checking a just-loaded package, and taking system directories out of its
// flags.
#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "main/diagnostics.h"
#include "pkg/pkg.h"

namespace {

[[noreturn]] void fail() { lodex_exit(1); }

void check_mandatory_fields(const Package& package) {
  const char* key = package.key.c_str();
  if (!package.name) {
    verbose_error("Package '%s' has no Name: field\n", key);
    fail();
  }
  if (!package.version) {
    verbose_error("Package '%s' has no Version: field\n", key);
    fail();
  }
  if (!package.description) {
    verbose_error("Package '%s' has no Description: field\n", key);
    fail();
  }
}

const char* version_or_null(const VersionRequirement& req) {
  return req.version ? req.version->c_str() : nullptr;
}

void check_required_versions(const Package& package) {
  for (const Package* required : package.requires_private_pkgs) {
    auto entry = package.requirement_index.find(required->key);
    if (entry == package.requirement_index.end()) continue;
    const VersionRequirement& req = *entry->second;
    // A package met again inside a requirement cycle may not be complete
    // yet; its own verification reports a missing Version field.
    if (!required->version) continue;
    if (version_test(req.comparison, required->version->c_str(), version_or_null(req))) continue;
    verbose_error("Package '%s' requires '%s %s %s' but version of %s is %s\n",
                  package.key.c_str(), required->key.c_str(), comparison_to_str(req.comparison),
                  version_or_null(req) ? version_or_null(req) : "(null)", required->key.c_str(),
                  required->version->c_str());
    if (required->url)
      verbose_error("You may find new versions of %s at %s\n",
                    required->name ? required->name->c_str() : "(null)", required->url->c_str());
    fail();
  }
}

void check_conflicts(Package* package) {
  std::deque<Package*> closure;
  recursive_fill_list(package, true, closure);
  for (const Package* member : closure) {
    // An absent version (a package still being loaded) counts as empty.
    const char* member_version = member->version ? member->version->c_str() : "";
    for (const VersionRequirement& conflict : package->conflict_specs) {
      if (conflict.name != member->key) continue;
      if (!version_test(conflict.comparison, member_version, version_or_null(conflict))) continue;
      const Package* owner = conflict.owner;
      verbose_error("Version %s of %s creates a conflict.\n(%s %s %s conflicts with %s %s)\n",
                    member_version, member->key.c_str(), conflict.name.c_str(),
                    comparison_to_str(conflict.comparison),
                    conflict.version ? conflict.version->c_str() : "(any)", owner->key.c_str(),
                    owner->version ? owner->version->c_str() : "");
      fail();
    }
  }
}

bool starts_with(const std::string& text, const char* prefix) {
  return text.compare(0, strlen(prefix), prefix) == 0;
}

// The directory a -I or -L flag names, or null for a flag of another shape.
const char* flag_directory(const std::string& arg, char letter) {
  const char spaced[] = {'-', letter, ' ', '\0'};
  const char plain[] = {'-', letter, '\0'};
  if (starts_with(arg, spaced)) return arg.c_str() + 3;
  if (starts_with(arg, plain)) return arg.c_str() + 2;
  return nullptr;
}

// Takes out the -I (cflags) or -L (libs) flags that name one of the system
// directories, unless the environment allows them.
void remove_system_dirs(Package& package, bool cflags, const std::vector<std::string>& system_dirs,
                        bool allowed) {
  std::vector<Flag>& flags = cflags ? package.cflags : package.libs;
  const uint8_t type = cflags ? CFLAGS_I : LIBS_L;
  const char* key = package.key.c_str();

  // Mark first, remove after: the scan walks an unchanged list.
  std::vector<bool> removed(flags.size(), false);
  for (size_t i = 0; i < flags.size(); ++i) {
    const Flag& flag = flags[i];
    if (!(flag.type & type)) continue;
    const char* dir = flag_directory(flag.arg, cflags ? 'I' : 'L');
    if (dir == nullptr) continue;
    for (const std::string& system_dir : system_dirs) {
      if (system_dir != dir) continue;
      if (cflags)
        debug_spew("Package %s has %s in Cflags\n", key, flag.arg.c_str());
      else
        debug_spew("Package %s has -L %s in Libs\n", key, system_dir.c_str());
      if (allowed) continue;
      if (cflags)
        debug_spew("Removing %s from cflags for %s\n", flag.arg.c_str(), key);
      else
        debug_spew("Removing -L %s from libs for %s\n", system_dir.c_str(), key);
      removed[i] = true;
      break;
    }
  }
  size_t kept = 0;
  for (size_t i = 0; i < flags.size(); ++i) {
    if (removed[i]) continue;
    if (kept != i) flags[kept] = std::move(flags[i]);
    kept++;
  }
  flags.resize(kept);
}

void remove_system_include_dirs(Package& package) {
  std::vector<std::string> system_dirs;
  const char* include_path = getenv("LODEX_SYSTEM_INCLUDE_PATH");
  add_env_variable_to_list(system_dirs, include_path ? include_path : "/usr/include");
  if (const char* c_path = getenv("C_INCLUDE_PATH")) add_env_variable_to_list(system_dirs, c_path);
  if (const char* cxx_path = getenv("CPLUS_INCLUDE_PATH"))
    add_env_variable_to_list(system_dirs, cxx_path);
  remove_system_dirs(package, true, system_dirs, getenv("LODEX_ALLOW_SYSTEM_CFLAGS") != nullptr);
}

void remove_system_library_dirs(Package& package) {
  std::vector<std::string> system_dirs;
  const char* library_path = getenv("LODEX_SYSTEM_LIBRARY_PATH");
  add_env_variable_to_list(system_dirs, library_path ? library_path : "/usr/lib:/lib");
  remove_system_dirs(package, false, system_dirs, getenv("LODEX_ALLOW_SYSTEM_LIBS") != nullptr);
}

}  // namespace

void add_env_variable_to_list(std::vector<std::string>& list, const char* text) {
  gchar** components = g_strsplit(text, ":", -1);
  for (gchar** it = components; *it != nullptr; ++it) list.emplace_back(*it);
  g_strfreev(components);
}

void verify_package(Package* package) {
  if (package->key.empty()) {
    fprintf(stderr, "Internal lodex error, package with no key, please file a bug report\n");
    fflush(stderr);
    fail();
  }
  check_mandatory_fields(*package);
  check_required_versions(*package);
  check_conflicts(package);
  remove_system_include_dirs(*package);
  remove_system_library_dirs(*package);
}
