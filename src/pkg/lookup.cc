// Finding, loading and listing packages.
#include <dirent.h>
#include <glib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "build_config.h"
#include "main/diagnostics.h"
#include "main/options.h"
#include "parse/file_reader.h"
#include "pkg/pkg.h"

namespace {

struct PackageSet {
  std::vector<std::unique_ptr<Package>> owned;  // every package ever loaded
  std::unordered_map<std::string, Package*> packages;
  StringTable locations;  // key -> package file found by the scan
  std::unordered_map<std::string, int> path_positions;
  int scanned_dir_count = 0;
  bool initialized = false;
};

// Lives until the process ends; it is never destroyed, so exiting costs
// nothing however many packages were loaded.
std::unique_ptr<PackageSet>& package_set_ptr() {
  static auto* set = new std::unique_ptr<PackageSet>(std::make_unique<PackageSet>());
  return *set;
}

PackageSet& package_set() { return *package_set_ptr(); }

bool ends_with(const std::string& text, const char* suffix) {
  const size_t n = strlen(suffix);
  return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

bool ends_in_dotlx(const std::string& name) { return name.size() > 3 && ends_with(name, ".lx"); }

bool name_ends_in_uninstalled(const std::string& name) {
  return name.size() >= 13 && ends_with(name, "-uninstalled");
}

// The key of a package read by file name: from its last '/' (included) up to
// the extension.
std::string key_for_file_name(const std::string& name) {
  const size_t slash = name.rfind('/');
  const size_t start = slash == std::string::npos ? 0 : slash;
  return name.substr(start, name.size() - 3 - start);
}

const char* or_null(const std::optional<std::string>& text) {
  return text ? text->c_str() : "(null)";
}

void scan_dir(const std::string& dir) {
  PackageSet& set = package_set();
  std::string dirname = dir;
  if (dirname.size() > 1 && dirname.back() == '/') dirname.pop_back();

  DIR* handle = opendir(dirname.c_str());
  if (handle == nullptr) {
    debug_spew("Cannot open directory '%s' in package search path: %s\n", dir.c_str(),
               strerror(errno));
    return;
  }
  debug_spew("Scanning directory '%s'\n", dir.c_str());
  const int position = ++set.scanned_dir_count;

  while (const dirent* entry = readdir(handle)) {
    const std::string name = entry->d_name;
    if (!ends_in_dotlx(name)) {
      debug_spew("Ignoring file '%s' in search directory; not a .lx file\n", name.c_str());
      continue;
    }
    debug_spew("File '%s' appears to be a .lx file\n", name.c_str());
    const std::string key = name.substr(0, name.size() - 3);
    if (set.locations.contains(key.c_str())) {
      debug_spew("File '%s' ignored, we already know about package '%s'\n", name.c_str(),
                 key.c_str());
      continue;
    }
    const std::string path = dirname + "/" + name;
    if (g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR)) {
      set.locations.insert(key.c_str(), path.c_str());
      set.path_positions[key] = position;
      debug_spew("Will find package '%s' in file '%s'\n", key.c_str(), path.c_str());
    } else {
      debug_spew("Ignoring '%s' while looking for '%s'; not a regular file.\n", key.c_str(),
                 path.c_str());
    }
  }
  closedir(handle);
}

void add_virtual_lodex_package() {
  PackageSet& set = package_set();
  auto package = std::make_unique<Package>();
  package->key = "lodex";
  package->name = "lodex";
  package->version = LODEX_VERSION;
  package->description = "lodex is a system for managing compile/link flags for libraries";
  package->url = LODEX_URL;
  package->variables = std::make_unique<StringTable>();
  package->variables->insert("lx_path", lodex_lx_path);
  debug_spew("Adding virtual 'lodex' package to list of known packages\n");
  set.packages[package->key] = package.get();
  set.owned.push_back(std::move(package));
}

// A package file, identified by device and inode.
struct FileId {
  dev_t dev;
  ino_t ino;
  bool operator==(const FileId& other) const { return dev == other.dev && ino == other.ino; }
};
struct FileIdHash {
  size_t operator()(const FileId& id) const {
    return std::hash<dev_t>()(id.dev) * 31 + std::hash<ino_t>()(id.ino);
  }
};

// One pending lookup. Lookups nest (the uninstalled variant, then every
// requirement), so they are kept on an explicit stack instead of the call
// stack: requirement chains of any depth are fine.
struct Lookup {
  enum class Step { Start, TriedUninstalled, Locate, Read, Public, Private };

  Lookup(std::string name_, bool warn_) : name(std::move(name_)), warn(warn_) {}

  std::string name;
  bool warn;
  Step step = Step::Start;
  std::string location;           // the package file to read
  bool by_file_name = false;      // the name is itself a file name
  std::optional<FileId> file;     // its identity, for a file-name lookup
  Package* package = nullptr;     // once read and registered
  size_t next = 0;                // requirement being resolved
  bool waiting = false;           // a nested lookup for `next` is under way
};

Package* register_package(Lookup& lookup, std::unique_ptr<Package> package) {
  PackageSet& set = package_set();
  if (lookup.location.find("uninstalled.lx") != std::string::npos) package->uninstalled = 1;
  package->key = lookup.by_file_name ? key_for_file_name(lookup.name) : lookup.name;
  auto position = set.path_positions.find(package->key);
  package->path_position = position == set.path_positions.end() ? 0 : position->second;
  debug_spew("Path position of '%s' is %d\n", package->key.c_str(), package->path_position);
  debug_spew("Adding '%s' to list of known packages\n", package->key.c_str());
  Package* registered = package.get();
  set.packages[registered->key] = registered;
  set.owned.push_back(std::move(package));
  return registered;
}

// Takes the result of a nested requirement lookup into the package's lists.
void add_requirement(Package* package, const VersionRequirement& spec, Package* found,
                     bool is_private, size_t index) {
  if (found == nullptr) {
    verbose_error("Package '%s', required by '%s', not found\n", spec.name.c_str(),
                  package->key.c_str());
    lodex_exit(1);
  }
  package->requirement_index[spec.name] = &spec;
  if (is_private) {
    // Private requirements come before the public ones, in line order.
    package->requires_private_pkgs.insert(
        package->requires_private_pkgs.begin() + static_cast<std::ptrdiff_t>(index), found);
  } else {
    package->requires_pkgs.push_back(found);
    package->requires_private_pkgs.push_back(found);
  }
}

Package* internal_get_package(const char* name, bool warn) {
  PackageSet& set = package_set();
  std::vector<Lookup> stack;
  // Packages being loaded through a file-name lookup on the current chain.
  // A file that requires itself by path, directly or through others, is cut
  // here as a key-based cycle is cut by registration.
  std::unordered_map<FileId, Package*, FileIdHash> files_loading;
  Package* result = nullptr;

  auto finish = [&](Package* value) {
    result = value;
    stack.pop_back();
  };

  stack.emplace_back(name, warn);
  while (!stack.empty()) {
    Lookup& lookup = stack.back();
    switch (lookup.step) {
      case Lookup::Step::Start: {
        auto known = set.packages.find(lookup.name);
        if (known != set.packages.end()) {
          finish(known->second);
          break;
        }
        debug_spew("Looking for package '%s'\n", lookup.name.c_str());
        if (ends_in_dotlx(lookup.name)) {
          debug_spew("Considering '%s' to be a filename rather than a package name\n",
                     lookup.name.c_str());
          struct stat info;
          if (stat(lookup.name.c_str(), &info) == 0) {
            const FileId id{info.st_dev, info.st_ino};
            auto loading = files_loading.find(id);
            if (loading != files_loading.end()) {
              finish(loading->second);
              break;
            }
            lookup.file = id;
          }
          lookup.location = lookup.name;
          lookup.by_file_name = true;
          lookup.step = Lookup::Step::Read;
        } else if (!disable_uninstalled && !name_ends_in_uninstalled(lookup.name)) {
          lookup.step = Lookup::Step::TriedUninstalled;
          std::string variant = lookup.name + "-uninstalled";
          stack.emplace_back(std::move(variant), false);
        } else {
          lookup.step = Lookup::Step::Locate;
        }
        break;
      }

      case Lookup::Step::TriedUninstalled:
        if (result != nullptr) {
          debug_spew("Preferring uninstalled version of package '%s'\n", lookup.name.c_str());
          finish(result);
          break;
        }
        lookup.step = Lookup::Step::Locate;
        break;

      case Lookup::Step::Locate: {
        const char* location = set.locations.lookup(lookup.name.c_str());
        if (location == nullptr) {
          if (lookup.warn)
            verbose_error(
                "Package %s was not found in the lodex search path.\n"
                "Perhaps you should add the directory containing `%s.lx'\n"
                "to the LODEX_PATH environment variable\n",
                lookup.name.c_str(), lookup.name.c_str());
          finish(nullptr);
          break;
        }
        lookup.location = location;
        lookup.step = Lookup::Step::Read;
        break;
      }

      case Lookup::Step::Read: {
        debug_spew("Reading '%s' from file '%s'\n", lookup.name.c_str(), lookup.location.c_str());
        std::unique_ptr<Package> package = parse_package_file(
            lookup.location.c_str(), ignore_requires, ignore_private_libs, ignore_requires_private);
        if (!package) {
          debug_spew("Failed to parse '%s'\n", lookup.location.c_str());
          finish(nullptr);
          break;
        }
        lookup.package = register_package(lookup, std::move(package));
        if (lookup.file) files_loading[*lookup.file] = lookup.package;
        lookup.step = Lookup::Step::Public;
        lookup.next = 0;
        break;
      }

      case Lookup::Step::Public:
      case Lookup::Step::Private: {
        const bool is_private = lookup.step == Lookup::Step::Private;
        Package* package = lookup.package;
        const std::vector<VersionRequirement>& specs =
            is_private ? package->requires_private_specs : package->requires_specs;
        if (lookup.waiting) {
          lookup.waiting = false;
          add_requirement(package, specs[lookup.next], result, is_private, lookup.next);
          lookup.next++;
        }
        if (lookup.next < specs.size()) {
          const VersionRequirement& spec = specs[lookup.next];
          debug_spew(is_private ? "Searching for '%s' private requirement '%s'\n"
                                : "Searching for '%s' requirement '%s'\n",
                     package->key.c_str(), spec.name.c_str());
          lookup.waiting = true;
          const bool nested_warn = lookup.warn;
          stack.emplace_back(spec.name, nested_warn);
          break;
        }
        if (!is_private) {
          lookup.step = Lookup::Step::Private;
          lookup.next = 0;
          break;
        }
        verify_package(package);
        if (lookup.file) files_loading.erase(*lookup.file);
        finish(package);
        break;
      }
    }
  }
  return result;
}

}  // namespace

void package_init() {
  PackageSet& set = package_set();
  if (set.initialized) return;
  set.initialized = true;
  add_virtual_lodex_package();
  for (const std::string& dir : search_dirs) scan_dir(dir);
}

Package* get_package(const char* name) { return internal_get_package(name, true); }

Package* get_package_quiet(const char* name) { return internal_get_package(name, false); }

void print_package_list() {
  PackageSet& set = package_set();
  ignore_requires = 1;
  ignore_requires_private = 1;

  size_t max_len = 0;
  set.locations.for_each([&](const char* key, const char*) {  // max_len_foreach
    max_len = std::max(max_len, strlen(key));
  });
  const size_t width = max_len + 1;

  set.locations.for_each([&](const char* key, const char*) {  // packages_foreach
    Package* package = get_package(key);
    if (package == nullptr) return;
    const size_t key_len = package->key.size();
    const std::string pad(width > key_len ? width - key_len : 0, ' ');
    printf("%s%s%s - %s\n", package->key.c_str(), pad.c_str(), or_null(package->name),
           or_null(package->description));
  });
}

void reset_package_set() { package_set_ptr() = std::make_unique<PackageSet>(); }
