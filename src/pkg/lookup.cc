// Finding, loading and listing packages.
#include <dirent.h>
#include <glib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "build_config.h"
#include "main/diagnostics.h"
#include "main/options.h"
#include "parse/file_reader.h"
#include "pkg/name_index.h"
#include "pkg/pkg.h"

namespace {

// One name the package set knows: found by the directory scan (a location
// with the position of its directory), registered as a loaded package, or
// both. This one table stands for three: the packages loaded so far, the
// locations the scan found and their path positions.
struct KnownName {
  std::string key;
  bool scanned = false;        // the scan found KEY.lx in a search directory
  int position = 0;            // the position of that directory
  uint32_t dir = 0;            // and its name, in PackageSet::scanned_dirs
  Package* package = nullptr;  // the registered package
};

struct PackageSet {
  std::vector<std::unique_ptr<Package>> owned;  // every package ever loaded
  std::vector<KnownName> names;                 // in the order they became known
  NameIndex index;                              // key -> position in names
  std::vector<uint32_t> scan_order;             // names the scan found, in its order
  std::vector<std::string> scanned_dirs;        // directories that could be opened

  // The package file the scan found for a name.
  std::string location(const KnownName& known) const {
    const std::string& dir = scanned_dirs[known.dir];
    std::string path;
    path.reserve(dir.size() + known.key.size() + 4);
    path.append(dir).append("/").append(known.key).append(".lx");
    return path;
  }
  int scanned_dir_count = 0;
  bool initialized = false;

  uint32_t position_of(std::string_view key) const {
    return index.find(key, [this](uint32_t i) -> std::string_view { return names[i].key; });
  }
  KnownName* find(std::string_view key) {
    const uint32_t position = position_of(key);
    return position == NameIndex::npos ? nullptr : &names[position];
  }
  KnownName& find_or_add(std::string_view key) {
    if (KnownName* known = find(key)) return *known;
    names.emplace_back();
    names.back().key = key;
    index.insert(names.back().key, static_cast<uint32_t>(names.size() - 1));
    return names.back();
  }
};

// Lives until the process ends; it is never destroyed, so exiting costs
// nothing however many packages were loaded.
std::unique_ptr<PackageSet>& package_set_ptr() {
  static auto* set = new std::unique_ptr<PackageSet>(std::make_unique<PackageSet>());
  return *set;
}

PackageSet& package_set() { return *package_set_ptr(); }

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool ends_in_dotlx(std::string_view name) { return name.size() > 3 && ends_with(name, ".lx"); }

bool name_ends_in_uninstalled(std::string_view name) {
  return name.size() >= 13 && ends_with(name, "-uninstalled");
}

// The key of a package read by file name: from its last '/' (included) up to
// the extension.
std::string key_for_file_name(std::string_view name) {
  const size_t slash = name.rfind('/');
  const size_t start = slash == std::string_view::npos ? 0 : slash;
  return std::string(name.substr(start, name.size() - 3 - start));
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
  set.scanned_dirs.push_back(dirname);

  std::string path = dirname + "/";
  const size_t dir_length = path.size();
  while (const dirent* entry = readdir(handle)) {
    const std::string_view name = entry->d_name;
    if (!ends_in_dotlx(name)) {
      debug_spew("Ignoring file '%s' in search directory; not a .lx file\n", entry->d_name);
      continue;
    }
    debug_spew("File '%s' appears to be a .lx file\n", entry->d_name);
    const std::string_view key = name.substr(0, name.size() - 3);
    KnownName* known = set.find(key);
    if (known && known->scanned) {
      debug_spew("File '%s' ignored, we already know about package '%s'\n", entry->d_name,
                 known->key.c_str());
      continue;
    }
    path.resize(dir_length);
    path += name;
    if (g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR)) {
      KnownName& found = known ? *known : set.find_or_add(key);
      found.scanned = true;
      found.position = position;
      found.dir = static_cast<uint32_t>(set.scanned_dirs.size() - 1);
      set.scan_order.push_back(static_cast<uint32_t>(&found - set.names.data()));
      debug_spew("Will find package '%s' in file '%s'\n", found.key.c_str(), path.c_str());
    } else {
      const std::string shown(key);
      debug_spew("Ignoring '%s' while looking for '%s'; not a regular file.\n", shown.c_str(),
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
  package->variables.insert("lx_path", lodex_lx_path);
  debug_spew("Adding virtual 'lodex' package to list of known packages\n");
  set.find_or_add(package->key).package = package.get();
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
  enum class Step { Start, TriedUninstalled, Read, Public, Private };

  Lookup(std::string name_, bool warn_) : name(std::move(name_)), warn(warn_) {}

  std::string name;
  bool warn;
  Step step = Step::Start;
  bool by_file_name = false;   // the name is itself a file name
  std::optional<FileId> file;  // its identity, for a file-name lookup
  uint32_t known = NameIndex::npos;  // the name's entry in the package set, if any
  Package* package = nullptr;        // once read and registered
  size_t next = 0;                   // requirement being resolved
  bool waiting = false;        // a nested lookup for `next` is under way
};

Package* register_package(const Lookup& lookup, const char* location,
                          std::unique_ptr<Package> package) {
  PackageSet& set = package_set();
  if (strstr(location, "uninstalled.lx") != nullptr) package->uninstalled = 1;
  package->key = lookup.by_file_name ? key_for_file_name(lookup.name) : lookup.name;
  KnownName& known = !lookup.by_file_name && lookup.known != NameIndex::npos
                         ? set.names[lookup.known]
                         : set.find_or_add(package->key);
  package->path_position = known.scanned ? known.position : 0;
  debug_spew("Path position of '%s' is %d\n", package->key.c_str(), package->path_position);
  debug_spew("Adding '%s' to list of known packages\n", package->key.c_str());
  known.package = package.get();
  set.owned.push_back(std::move(package));
  return known.package;
}

// Takes the result of a nested requirement lookup into the package's lists.
void add_requirement(Package* package, const VersionRequirement& spec, Package* found,
                     bool is_private, size_t index) {
  if (found == nullptr) {
    verbose_error("Package '%s', required by '%s', not found\n", spec.name.c_str(),
                  package->key.c_str());
    lodex_exit(1);
  }
  package->requirement_index.set(spec);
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
        lookup.known = set.position_of(lookup.name);
        if (lookup.known != NameIndex::npos && set.names[lookup.known].package) {
          finish(set.names[lookup.known].package);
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
          lookup.by_file_name = true;
          lookup.step = Lookup::Step::Read;
        } else if (!disable_uninstalled && !name_ends_in_uninstalled(lookup.name)) {
          lookup.step = Lookup::Step::TriedUninstalled;
          std::string variant = lookup.name + "-uninstalled";
          stack.emplace_back(std::move(variant), false);
        } else {
          lookup.step = Lookup::Step::Read;
        }
        break;
      }

      case Lookup::Step::TriedUninstalled:
        if (result != nullptr) {
          debug_spew("Preferring uninstalled version of package '%s'\n", lookup.name.c_str());
          finish(result);
          break;
        }
        lookup.step = Lookup::Step::Read;
        break;

      case Lookup::Step::Read: {
        std::string location;
        if (lookup.by_file_name) {
          location = lookup.name;
        } else {
          const KnownName* known =
              lookup.known == NameIndex::npos ? nullptr : &set.names[lookup.known];
          if (known == nullptr || !known->scanned) {
            if (lookup.warn)
              verbose_error(
                  "Package %s was not found in the lodex search path.\n"
                  "Perhaps you should add the directory containing `%s.lx'\n"
                  "to the LODEX_PATH environment variable\n",
                  lookup.name.c_str(), lookup.name.c_str());
            finish(nullptr);
            break;
          }
          location = set.location(*known);
        }
        debug_spew("Reading '%s' from file '%s'\n", lookup.name.c_str(), location.c_str());
        std::unique_ptr<Package> package = parse_package_file(
            location.c_str(), ignore_requires, ignore_private_libs, ignore_requires_private);
        if (!package) {
          debug_spew("Failed to parse '%s'\n", location.c_str());
          finish(nullptr);
          break;
        }
        lookup.package = register_package(lookup, location.c_str(), std::move(package));
        Package* registered = lookup.package;
        registered->requires_pkgs.reserve(registered->requires_specs.size());
        registered->requires_private_pkgs.reserve(registered->requires_specs.size() +
                                                  registered->requires_private_specs.size());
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
        // Requirements already registered are taken at once; the first one
        // that is not gets a nested lookup.
        while (lookup.next < specs.size()) {
          const VersionRequirement& spec = specs[lookup.next];
          debug_spew(is_private ? "Searching for '%s' private requirement '%s'\n"
                                : "Searching for '%s' requirement '%s'\n",
                     package->key.c_str(), spec.name.c_str());
          KnownName* known = set.find(spec.name);
          if (known == nullptr || known->package == nullptr) break;
          add_requirement(package, spec, known->package, is_private, lookup.next);
          lookup.next++;
        }
        if (lookup.next < specs.size()) {
          lookup.waiting = true;
          const bool nested_warn = lookup.warn;
          stack.emplace_back(specs[lookup.next].name, nested_warn);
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

  // The keys the scan found, in the order it found them.
  std::vector<std::string> keys;
  size_t max_len = 0;  // max_len_foreach
  for (uint32_t position : set.scan_order) {
    keys.push_back(set.names[position].key);
    max_len = std::max(max_len, keys.back().size());
  }
  const size_t width = max_len + 1;

  for_each_in_glib_order(
      keys.size(), [&](size_t i) { return keys[i].c_str(); },
      [&](size_t i) {  // packages_foreach
        Package* package = get_package(keys[i].c_str());
        if (package == nullptr) return;
        // "%s%s%s - %s\n": the key, its padding, the name and the description.
        std::string line = package->key;
        line.append(width > line.size() ? width - line.size() : 0, ' ');
        line.append(text_or(package->name, "(null)"))
            .append(" - ")
            .append(text_or(package->description, "(null)"));
        line += '\n';
        fwrite(line.data(), 1, line.size(), stdout);
      });
}

void reset_package_set() {
  package_set_ptr() = std::make_unique<PackageSet>();
  forget_system_dirs();
}
