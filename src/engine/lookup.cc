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
                             bool by_file_name, const NameInDir* in_dir, const FileStamp* probed) {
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
  // Until the reader says what fstat said (or what the probe saw, when the
  // observers take that).
  const bool from_probe = !store && probed && probed->error != -1 && observers.take_probe_stamps();
  FileStamp stamp = from_probe ? *probed : FileStamp::failed(-1);
  // Without a store, the record lives and goes with the set.
  Arena* arena = store ? nullptr : &set.arena;
  PackageFilePtr file;
  try {
    file = parse_package_file(engine.reader, path.c_str(), engine.switches, by_file_name,
                              store || (observers.any() && !from_probe) ? &stamp : nullptr, arena, in_dir);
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
  engine.observers.package_registered(package->key, package->path_position);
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

// The lookups of one name and of all it requires, step by step.
class Lookups {
 public:
  explicit Lookups(Engine& engine)
      : engine_(engine), diagnostics_(engine.diagnostics), set_(engine.packages()), observers_(engine.observers) {}

  // The package of the name with its requirements resolved; null when it
  // is not found (said when warn is set) or cannot be read.
  Package* resolve(const char* name, bool warn) {
    stack_.emplace_back(name, warn);
    while (!stack_.empty()) {
      Lookup& lookup = stack_.back();
      switch (lookup.step) {
        case Lookup::Step::start:
          start(lookup);
          break;
        case Lookup::Step::tried_uninstalled:
          take_uninstalled(lookup);
          break;
        case Lookup::Step::read:
          read(lookup);
          break;
        case Lookup::Step::public_requirements:
        case Lookup::Step::private_requirements:
          resolve_requirements(lookup);
          break;
      }
    }
    return result_;
  }

 private:
  // Ends the lookup on top of the stack with its result.
  void finish(Package* value) {
    result_ = value;
    stack_.pop_back();
  }

  // A name registered already is its package; a file name is read as it
  // is; a name is first looked up as its uninstalled variant.
  void start(Lookup& lookup) {
    if (KnownName* known = set_.find(lookup.name()); known && known->package) {
      // Met again while it is still loading: what verifies now sees it
      // unfinished, as a fresh run might not.
      if (known->package->loading) set_.reusable = false;
      finish(known->package);
      return;
    }
    const char* shown = lookup.name().data();  // every name ends in a zero byte
    const bool file_name = ends_in_dotlx(lookup.name());
    observers_.lookup_started(shown, file_name);
    if (file_name) {
      struct stat info;
      if (stat_path(engine_.io, shown, &info) == 0) {
        const FileId id{info.st_dev, info.st_ino};
        auto loading = files_loading_.find(id);
        if (loading != files_loading_.end()) {
          finish(loading->second);
          return;
        }
        // Noted as loading once registered, under this identity.
        file_id_ = id;
        lookup.has_file_id = true;
      }
      lookup.by_file_name = true;
      lookup.step = Lookup::Step::read;
    } else if (!engine_.disable_uninstalled && !name_ends_in_uninstalled(lookup.name())) {
      lookup.step = Lookup::Step::tried_uninstalled;
      // The variant's name is needed only until it is read and registered
      // (under a key of the set's own), which happens before any other
      // lookup starts.
      variant_.assign(lookup.name());
      variant_ += "-uninstalled";
      stack_.emplace_back(variant_, false);
    } else {
      lookup.step = Lookup::Step::read;
    }
  }

  // The uninstalled variant, when there is one, is the answer.
  void take_uninstalled(Lookup& lookup) {
    if (result_ != nullptr) {
      observers_.uninstalled_taken(lookup.name().data());
      finish(result_);
      return;
    }
    lookup.step = Lookup::Step::read;
  }

  // Where the search path provides the name, into location_; null (and
  // the lookup finished) when it does not.
  KnownName* find_in_search_path(Lookup& lookup) {
    KnownName* known = locate(engine_, set_, lookup.name());
    if (known == nullptr || known->where != KnownName::Where::found) {
      const char* shown = lookup.name().data();
      if (lookup.warn)
        diagnostics_.verbose_error(
            "Package %s was not found in the lodex search path.\n"
            "Perhaps you should add the directory containing `%s.lx'\n"
            "to the LODEX_PATH environment variable\n",
            shown, shown);
      finish(nullptr);
      return nullptr;
    }
    file_path(set_, known->dir, known->key, location_);
    return known;
  }

  // Reads the package file and registers its package.
  void read(Lookup& lookup) {
    KnownName* known = nullptr;
    if (lookup.by_file_name) {
      location_.assign(lookup.name());
    } else if ((known = find_in_search_path(lookup)) == nullptr) {
      return;
    }
    observers_.file_reading(lookup.name().data(), location_);
    // A file of the search path is opened in its directory, held open.
    DIR* const handle = known ? set_.dirs[known->dir].handle : nullptr;
    const std::string& dir_name = known ? set_.dir_names[known->dir] : location_;
    const NameInDir in_dir{handle ? dirfd(handle) : -1, dir_name,
                           handle ? location_.c_str() + dir_name.size() + 1 : location_.c_str()};
    const bool probed = known && set_.probed_name == static_cast<uint32_t>(known - set_.names.data());
    const PackageFile* file = load_file(engine_, set_, location_, lookup.by_file_name, handle ? &in_dir : nullptr,
                                        probed ? &set_.probed_stamp : nullptr);
    if (!file) {
      observers_.file_unread(location_);
      finish(nullptr);
      return;
    }
    // A package read by file name depends on the working directory and
    // may take the key of one in the search path.
    if (lookup.by_file_name) set_.reusable = false;
    lookup.package = register_package(engine_, set_, lookup, known, location_, file);
    lookup.set_name(lookup.package->key_view());
    if (lookup.has_file_id) files_loading_[file_id_] = lookup.package;
    lookup.step = Lookup::Step::public_requirements;
    lookup.next = 0;
  }

  // Takes the requirements registered already at once, and starts a
  // nested lookup for the first that is not; the package is verified
  // once its public and private requirements are in.
  void resolve_requirements(Lookup& lookup) {
    const bool is_private = lookup.step == Lookup::Step::private_requirements;
    Package* package = lookup.package;
    const Span<const VersionRequirement> specs =
        is_private ? package->file->requires_private_specs() : package->file->requires_specs();
    if (lookup.waiting) {
      lookup.waiting = false;
      set_.names_pending -= specs.size() - lookup.next - 1;
      add_requirement(engine_, package, specs[lookup.next], result_, is_private);
      lookup.next++;
    }
    while (lookup.next < specs.size()) {
      const VersionRequirement& spec = specs[lookup.next];
      observers_.requirement_sought(package->key, spec.name, is_private);
      KnownName* known = set_.find(spec.name_view());
      if (known == nullptr || known->package == nullptr) break;
      if (known->package->loading) set_.reusable = false;
      add_requirement(engine_, package, spec, known->package, is_private);
      lookup.next++;
    }
    if (lookup.next < specs.size()) {
      set_.names_pending += specs.size() - lookup.next - 1;
      lookup.waiting = true;
      const bool nested_warn = lookup.warn;
      stack_.emplace_back(specs[lookup.next].name_view(), nested_warn);
      return;
    }
    if (!is_private) {
      lookup.step = Lookup::Step::private_requirements;
      lookup.next = 0;
      return;
    }
    package->loading = false;
    verify_package(engine_, package);
    if (lookup.has_file_id) forget_file_loading(package);
    finish(package);
  }

  void forget_file_loading(const Package* package) {
    for (auto it = files_loading_.begin(); it != files_loading_.end(); ++it) {
      if (it->second == package) {
        files_loading_.erase(it);
        return;
      }
    }
  }

  Engine& engine_;
  Diagnostics& diagnostics_;
  PackageSet& set_;
  const SearchObservers& observers_;
  std::vector<Lookup> stack_;
  // Packages being loaded through a file-name lookup on the current chain.
  // A file that requires itself by path, directly or through others, is
  // cut here as a key-based cycle is cut by registration.
  std::unordered_map<FileId, Package*, FileIdHash> files_loading_;
  FileId file_id_{};      // of the file a file-name lookup is about to read
  std::string variant_;   // the name of the uninstalled variant being looked up
  std::string location_;  // the package file being read
  Package* result_ = nullptr;
};

Package* internal_get_package(Engine& engine, const char* name, bool warn) {
  return Lookups(engine).resolve(name, warn);
}

}  // namespace

void package_init(Engine& engine) {
  if (engine.initialized) return;
  engine.initialized = true;
  // Observers that watch the whole search (the trace) are shown the scan,
  // now, before any name is looked up.
  engine.watch_search();
  if (engine.observers.want_whole_search()) {
    engine.scan_search_path = true;
    engine.packages();
  }
}

Package* get_package(Engine& engine, const char* name) { return internal_get_package(engine, name, true); }

Package* get_package_quiet(Engine& engine, const char* name) {
  return internal_get_package(engine, name, false);
}

}  // namespace lodex::impl
