#include "engine/lookup.h"

#include <sys/stat.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "engine/directory_search.h"
#include "engine/engine.h"
#include "engine/package_cache.h"
#include "engine/verify.h"
#include "reader/file_names.h"
#include "reader/file_reader.h"

namespace lodex::impl {

namespace {

// The record of a package file: the cache's while the file is unchanged,
// otherwise read now. Null when the file cannot be read.
const PackageFile* load_file(Engine& engine, PackageSet& set, const std::string& path,
                             bool by_file_name, const NameInDir* in_dir) {
  PackageStore* store = engine.store();
  const SearchObservers& observers = engine.observers;
  if (store) {
    const FileStamp stamp = stamp_of(engine.io, path);
    if (const PackageFile* file = store->find(path, stamp)) {
      observers.file_read(path, stamp, true);
      return file;
    }
  }
  const uint64_t errors_before = engine.diagnostics.verbose_errors();
  // Until the reader says what fstat said.
  FileStamp stamp = FileStamp::failed(-1);
  // Without a store, the record lives and goes with the set.
  Arena* arena = store ? nullptr : &set.arena;
  PackageFilePtr file;
  try {
    file = parse_package_file(engine.reader, path.c_str(), engine.switches, by_file_name,
                              store || observers.any() ? &stamp : nullptr, arena, in_dir);
  } catch (const RunEnded&) {
    observers.file_read(path, stamp, false);
    if (engine.failure) {
      Failure failure;
      failure.kind = Failure::Kind::refused_file;
      failure.file = path;
      note_failure(engine, std::move(failure));
    }
    throw;
  }
  observers.file_read(path, stamp, file != nullptr);
  if (!file) return nullptr;
  if (!store) return file.release();
  // A file that made the reader say something is read again, so that the
  // message is said again.
  const bool trusted = engine.trusted(stamp) && engine.diagnostics.verbose_errors() == errors_before;
  return store->keep(path, stamp, trusted, std::move(file));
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
  enum class Step : uint8_t { start, tried_uninstalled, read, public_requirements, private_requirements };

  Lookup(std::string_view name_, bool warn_)
      : name_data(name_.data()), name_size(static_cast<uint32_t>(name_.size())), warn(warn_) {}
  // The name, in memory that outlives the lookup (kept in two parts: chains
  // of lookups are as deep as the set is large).
  std::string_view name() const { return {name_data, name_size}; }
  void set_name(std::string_view name_) {
    name_data = name_.data();
    name_size = static_cast<uint32_t>(name_.size());
  }

  const char* name_data;
  Package* package = nullptr;  // once read and registered
  uint32_t name_size;
  uint32_t next = 0;           // requirement being resolved
  bool warn;
  Step step = Step::start;
  bool by_file_name = false;   // the name is itself a file name
  bool waiting = false;        // a nested lookup for `next` is under way
  bool has_file_id = false;    // the file is in files_loading (a file-name lookup)
};

// found: where the search path provides the name (for a name, not a file
// name).
Package* register_package(Engine& engine, PackageSet& set, const Lookup& lookup, KnownName* found,
                          const std::string& location, const PackageFile* file) {
  Diagnostics& diagnostics = engine.diagnostics;
  Package* package = set.arena.make<Package>();
  package->file = file;
  // A large closure holds megabytes of paths that only an answer model or
  // an explanation shows.
  if (engine.keeps_paths()) package->path = set.arena.store(location);
  package->uninstalled = path_marks_uninstalled(location);
  // The position is the search path's for the key, also for a package read
  // by file name whose key has no '/'.
  KnownName& known = lookup.by_file_name ? *locate(engine, set, key_for_file_name(lookup.name()), true) : *found;
  package->key = known.key;
  package->key_length = static_cast<uint16_t>(known.key_length);
  package->path_position = known.where == KnownName::Where::found ? known.position : 0;
  diagnostics.debug_spew("Path position of '%s' is %d\n", package->key, package->path_position);
  diagnostics.debug_spew("Adding '%s' to list of known packages\n", package->key);
  package->public_pkgs = set.arena.make_array<Package*>(file->requires_specs().size());
  package->private_pkgs = set.arena.make_array<Package*>(file->requires_private_specs().size());
  package->loading = true;
  known.package = package;
  set.packages.push_back(package);
  return package;
}

// Ends the run: a requirement of the package was not found.
[[noreturn]] void requirement_not_found(Engine& engine, const Package* package, const VersionRequirement& spec,
                                        bool is_private) {
  engine.diagnostics.verbose_error("Package '%s', required by '%s', not found\n", spec.name, package->key);
  if (engine.failure) {
    Failure failure;
    failure.kind = Failure::Kind::requirement_not_found;
    failure.requirement = {spec.name, spec.comparison,
                           spec.version ? std::optional<std::string>(spec.version) : std::nullopt, is_private};
    note_failure(engine, std::move(failure));
  }
  end_run(1);
}

// Takes the result of a requirement lookup into the package's lists.
void add_requirement(Engine& engine, Package* package, const VersionRequirement& spec,
                     Package* found, bool is_private) {
  if (found == nullptr) requirement_not_found(engine, package, spec, is_private);
  if (is_private)
    package->private_pkgs[package->private_count++] = found;
  else
    package->public_pkgs[package->public_count++] = found;
}

Package* internal_get_package(Engine& engine, const char* name, bool warn) {
  Diagnostics& diagnostics = engine.diagnostics;
  PackageSet& set = engine.packages();
  std::vector<Lookup> stack;
  // Packages being loaded through a file-name lookup on the current chain.
  // A file that requires itself by path, directly or through others, is cut
  // here as a key-based cycle is cut by registration.
  std::unordered_map<FileId, Package*, FileIdHash> files_loading;
  FileId file_id{};      // of the file a file-name lookup is about to read
  std::string variant;  // the name of the uninstalled variant being looked up
  std::string location;  // the package file being read
  Package* result = nullptr;

  auto finish = [&](Package* value) {
    result = value;
    stack.pop_back();
  };

  stack.emplace_back(name, warn);
  while (!stack.empty()) {
    Lookup& lookup = stack.back();
    switch (lookup.step) {
      case Lookup::Step::start: {
        if (KnownName* known = set.find(lookup.name()); known && known->package) {
          // Met again while it is still loading: what verifies now sees it
          // unfinished, as a fresh run might not.
          if (known->package->loading) set.reusable = false;
          finish(known->package);
          break;
        }
        const char* shown = lookup.name().data();  // every name ends in a zero byte
        diagnostics.debug_spew("Looking for package '%s'\n", shown);
        if (ends_in_dotlx(lookup.name())) {
          diagnostics.debug_spew("Considering '%s' to be a filename rather than a package name\n", shown);
          struct stat info;
          if (stat_path(engine.io, shown, &info) == 0) {
            const FileId id{info.st_dev, info.st_ino};
            auto loading = files_loading.find(id);
            if (loading != files_loading.end()) {
              finish(loading->second);
              break;
            }
            // Noted as loading once registered, under this identity.
            file_id = id;
            lookup.has_file_id = true;
          }
          lookup.by_file_name = true;
          lookup.step = Lookup::Step::read;
        } else if (!engine.disable_uninstalled && !name_ends_in_uninstalled(lookup.name())) {
          lookup.step = Lookup::Step::tried_uninstalled;
          // The variant's name is needed only until it is read and
          // registered (under a key of the set's own), which happens before
          // any other lookup starts.
          variant.assign(lookup.name());
          variant += "-uninstalled";
          stack.emplace_back(variant, false);
        } else {
          lookup.step = Lookup::Step::read;
        }
        break;
      }

      case Lookup::Step::tried_uninstalled:
        if (result != nullptr) {
          diagnostics.debug_spew("Preferring uninstalled version of package '%s'\n", lookup.name().data());
          finish(result);
          break;
        }
        lookup.step = Lookup::Step::read;
        break;

      case Lookup::Step::read: {
        const char* shown = lookup.name().data();
        KnownName* known = nullptr;
        if (lookup.by_file_name) {
          location.assign(lookup.name());
        } else {
          known = locate(engine, set, lookup.name());
          if (known == nullptr || known->where != KnownName::Where::found) {
            if (lookup.warn)
              diagnostics.verbose_error(
                  "Package %s was not found in the lodex search path.\n"
                  "Perhaps you should add the directory containing `%s.lx'\n"
                  "to the LODEX_PATH environment variable\n",
                  shown, shown);
            finish(nullptr);
            break;
          }
          file_path(set, known->dir, known->key, location);
        }
        diagnostics.debug_spew("Reading '%s' from file '%s'\n", shown, location.c_str());
        // A file of the search path is opened in its directory, held open.
        DIR* const handle = known ? set.dirs[known->dir].handle : nullptr;
        const std::string& dir_name = known ? set.dir_names[known->dir] : location;
        const NameInDir in_dir{handle ? dirfd(handle) : -1, dir_name,
                               handle ? location.c_str() + dir_name.size() + 1 : location.c_str()};
        const PackageFile* file = load_file(engine, set, location, lookup.by_file_name, handle ? &in_dir : nullptr);
        if (!file) {
          diagnostics.debug_spew("Failed to parse '%s'\n", location.c_str());
          finish(nullptr);
          break;
        }
        // A package read by file name depends on the working directory and
        // may take the key of one in the search path.
        if (lookup.by_file_name) set.reusable = false;
        lookup.package = register_package(engine, set, lookup, known, location, file);
        lookup.set_name(lookup.package->key_view());
        if (lookup.has_file_id) files_loading[file_id] = lookup.package;
        lookup.step = Lookup::Step::public_requirements;
        lookup.next = 0;
        break;
      }

      case Lookup::Step::public_requirements:
      case Lookup::Step::private_requirements: {
        const bool is_private = lookup.step == Lookup::Step::private_requirements;
        Package* package = lookup.package;
        const Span<const VersionRequirement> specs =
            is_private ? package->file->requires_private_specs() : package->file->requires_specs();
        if (lookup.waiting) {
          lookup.waiting = false;
          set.names_pending -= specs.size() - lookup.next - 1;
          add_requirement(engine, package, specs[lookup.next], result, is_private);
          lookup.next++;
        }
        // Requirements already registered are taken at once; the first one
        // that is not gets a nested lookup.
        while (lookup.next < specs.size()) {
          const VersionRequirement& spec = specs[lookup.next];
          if (diagnostics.want_debug_spew)
            diagnostics.debug_spew(is_private ? "Searching for '%s' private requirement '%s'\n"
                                              : "Searching for '%s' requirement '%s'\n",
                                   package->key, spec.name);
          KnownName* known = set.find(spec.name_view());
          if (known == nullptr || known->package == nullptr) break;
          if (known->package->loading) set.reusable = false;
          add_requirement(engine, package, spec, known->package, is_private);
          lookup.next++;
        }
        if (lookup.next < specs.size()) {
          set.names_pending += specs.size() - lookup.next - 1;
          lookup.waiting = true;
          const bool nested_warn = lookup.warn;
          stack.emplace_back(specs[lookup.next].name_view(), nested_warn);
          break;
        }
        if (!is_private) {
          lookup.step = Lookup::Step::private_requirements;
          lookup.next = 0;
          break;
        }
        package->loading = false;
        verify_package(engine, package);
        if (lookup.has_file_id) {
          for (auto it = files_loading.begin(); it != files_loading.end(); ++it) {
            if (it->second == package) {
              files_loading.erase(it);
              break;
            }
          }
        }
        finish(package);
        break;
      }
    }
  }
  return result;
}

}  // namespace

void package_init(Engine& engine) {
  if (engine.initialized) return;
  engine.initialized = true;
  // A run that traces its work shows the scan, now.
  if (engine.diagnostics.want_debug_spew) {
    engine.scan_search_path = true;
    engine.packages();
  }
}

Package* get_package(Engine& engine, const char* name) { return internal_get_package(engine, name, true); }

Package* get_package_quiet(Engine& engine, const char* name) {
  return internal_get_package(engine, name, false);
}

}  // namespace lodex::impl
