// Checking a just-loaded package, and taking system directories out of its
// flags.
#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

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

void check_required_versions(const Package& package) {
  for (const Package* required : package.requires_private_pkgs) {
    const VersionRequirement* entry = package.requirement_index.find(required->key);
    if (entry == nullptr) continue;
    const VersionRequirement& req = *entry;
    // A package met again inside a requirement cycle may not be complete
    // yet; its own verification reports a missing Version field.
    if (!required->version) continue;
    if (version_test(req.comparison, required->version->c_str(), text_or(req.version, nullptr)))
      continue;
    verbose_error("Package '%s' requires '%s %s %s' but version of %s is %s\n",
                  package.key.c_str(), required->key.c_str(), comparison_to_str(req.comparison),
                  text_or(req.version, "(null)"), required->key.c_str(),
                  required->version->c_str());
    if (required->url)
      verbose_error("You may find new versions of %s at %s\n",
                    text_or(required->name, "(null)"), required->url->c_str());
    fail();
  }
}

// The first Conflicts item of the package that the member matches, or none.
// An absent version (a package still being loaded) counts as empty.
const VersionRequirement* conflict_with(const Package& package, const Package* member) {
  for (const VersionRequirement& conflict : package.conflict_specs) {
    if (conflict.name == member->key &&
        version_test(conflict.comparison, text_or(member->version, ""),
                     text_or(conflict.version, nullptr)))
      return &conflict;
  }
  return nullptr;
}

void check_conflicts(Package* package) {
  // Every member of the walk, private requirements included, against every
  // Conflicts item; the first match ends the run.
  const Package* member = nullptr;
  const VersionRequirement* conflict = nullptr;
  if (want_debug_spew) {
    // The literal walk, for its trace.
    std::deque<Package*> closure;
    recursive_fill_list(package, true, closure);
    for (const Package* candidate : closure) {
      conflict = conflict_with(*package, candidate);
      if (conflict) {
        member = candidate;
        break;
      }
    }
  } else if (!package->conflict_specs.empty()) {
    member = find_in_walk(package, [&](const Package* candidate) {
      conflict = conflict_with(*package, candidate);
      return conflict != nullptr;
    });
  }
  if (member == nullptr) return;

  const Package* owner = conflict->owner;
  verbose_error("Version %s of %s creates a conflict.\n(%s %s %s conflicts with %s %s)\n",
                text_or(member->version, ""), member->key.c_str(), conflict->name.c_str(),
                comparison_to_str(conflict->comparison),
                text_or(conflict->version, "(any)"), owner->key.c_str(),
                text_or(owner->version, ""));
  fail();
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
  std::vector<bool> removed;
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
      if (removed.empty()) removed.resize(flags.size(), false);
      removed[i] = true;
      break;
    }
  }
  if (removed.empty()) return;
  size_t kept = 0;
  for (size_t i = 0; i < flags.size(); ++i) {
    if (removed[i]) continue;
    if (kept != i) flags[kept] = std::move(flags[i]);
    kept++;
  }
  flags.resize(kept);
}

// The system directories and whether their flags may stay, from the
// environment. lodex never changes its environment, so reading it once per
// package set gives what reading it for every package would.
struct SystemDirs {
  std::vector<std::string> include;
  std::vector<std::string> library;
  bool allow_cflags;
  bool allow_libs;
};

std::optional<SystemDirs>& system_dirs_cache() {
  static auto* cache = new std::optional<SystemDirs>;
  return *cache;
}

const SystemDirs& system_dirs() {
  std::optional<SystemDirs>& cache = system_dirs_cache();
  if (!cache) {
    SystemDirs dirs;
    const char* include_path = getenv("LODEX_SYSTEM_INCLUDE_PATH");
    add_env_variable_to_list(dirs.include, include_path ? include_path : "/usr/include");
    if (const char* c_path = getenv("C_INCLUDE_PATH")) add_env_variable_to_list(dirs.include, c_path);
    if (const char* cxx_path = getenv("CPLUS_INCLUDE_PATH"))
      add_env_variable_to_list(dirs.include, cxx_path);
    const char* library_path = getenv("LODEX_SYSTEM_LIBRARY_PATH");
    add_env_variable_to_list(dirs.library, library_path ? library_path : "/usr/lib:/lib");
    dirs.allow_cflags = getenv("LODEX_ALLOW_SYSTEM_CFLAGS") != nullptr;
    dirs.allow_libs = getenv("LODEX_ALLOW_SYSTEM_LIBS") != nullptr;
    cache = std::move(dirs);
  }
  return *cache;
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
  const SystemDirs& dirs = system_dirs();
  remove_system_dirs(*package, true, dirs.include, dirs.allow_cflags);
  remove_system_dirs(*package, false, dirs.library, dirs.allow_libs);
}

void forget_system_dirs() { system_dirs_cache().reset(); }
