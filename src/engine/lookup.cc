// Finding, loading and listing packages.
//
// A package file is found in one of two ways that give the same answers:
// by probing DIR/NAME.lx in search-path order when a name is first looked
// up, or by scanning every search directory at start-up, which a run that
// lists every package, or traces its work, does.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_map>

#include "build_config.h"
#include "reader/file_reader.h"
#include "engine/engine.h"
#include "base/name_index.h"
#include "engine/package_cache.h"
#include "engine/pkg.h"
#include "base/glib_order.h"

namespace lodex::impl {

namespace {

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool ends_in_dotlx(std::string_view name) { return name.size() > 3 && ends_with(name, ".lx"); }

// Names probed in one directory before it is read whole instead.
constexpr uint32_t kProbesBeforeListing = 16;

bool name_ends_in_uninstalled(std::string_view name) {
  return name.size() >= 13 && ends_with(name, "-uninstalled");
}

// The key of a package read by file name: from its last '/' (included) up to
// the extension.
std::string_view key_for_file_name(std::string_view name) {
  const size_t slash = name.rfind('/');
  const size_t start = slash == std::string_view::npos ? 0 : slash;
  return name.substr(start, name.size() - 3 - start);
}

// Notes what stat says of a path, when the run may hand the set to a later
// one. A stamp too recent to prove anything keeps the set from being used
// again.
void observe(Engine& engine, PackageSet& set, const std::string& path, const FileStamp& stamp) {
  if (!engine.store()) return;
  if (stamp.recent(engine.started_ns - engine.cache->recent_ns)) set.reusable = false;
  set.observations.push_back({path, stamp});
}

FileStamp stamp_of(const Io& io, const std::string& path) {
  struct stat info;
  return stat_path(io, path.c_str(), &info) == 0 ? FileStamp::of(info) : FileStamp::failed(errno);
}

[[noreturn]] void fail_stat(Engine& engine, const std::string& path, int error) {
  engine.diagnostics.error("Failed to stat '%s': %s\n", path.c_str(), error_text(error).c_str());
  end_run(1);
}

DIR* open_dir(const Io& io, const std::string& path) {
  for (;;) {
    DIR* handle = io.opendir(path.c_str());
    if (handle || errno != EINTR) return handle;
  }
}

// An open directory, closed when it goes.
class OpenDir {
 public:
  OpenDir(const Io& io, DIR* handle) : io_(io), handle_(handle) {}
  ~OpenDir() {
    if (handle_) io_.closedir(handle_);
  }
  OpenDir(const OpenDir&) = delete;
  OpenDir& operator=(const OpenDir&) = delete;
  DIR* get() const { return handle_; }

 private:
  const Io& io_;
  DIR* handle_;
};

// Opens a search directory as the scan does. A directory that cannot be
// opened is left out; one the system fails to open ends the run.
DIR* open_search_dir(Engine& engine, const std::string& dir, const std::string& shortened) {
  DIR* handle = open_dir(engine.io, shortened);
  if (handle == nullptr) {
    const int error = errno;
    if (!is_absence(error)) {
      engine.diagnostics.error("Cannot open directory '%s' in package search path: %s\n",
                               dir.c_str(), error_text(error).c_str());
      end_run(1);
    }
    engine.diagnostics.debug_spew("Cannot open directory '%s' in package search path: %s\n",
                                  dir.c_str(), error_text(error).c_str());
  }
  return handle;
}

// Gives the search directories up to the one at index their state, in
// order, so that each gets the position the scan would give it.
const SearchDir& examine_dir(Engine& engine, PackageSet& set, size_t index) {
  while (set.examined_dirs <= index) {
    const size_t k = set.examined_dirs;
    const std::string& shortened = set.dir_names[k];
    if (OpenDir(engine.io, open_search_dir(engine, engine.search_dirs[k], shortened)).get()) {
      set.dirs[k].state = SearchDir::State::open;
      set.dirs[k].position = ++set.opened_dirs;
    } else {
      set.dirs[k].state = SearchDir::State::closed;
      set.dirs[k].position = 0;
    }
    if (engine.store()) observe(engine, set, shortened, stamp_of(engine.io, shortened));
    set.examined_dirs++;
  }
  return set.dirs[index];
}

std::string file_path(const PackageSet& set, uint32_t dir, std::string_view key) {
  const std::string& dir_name = set.dir_names[dir];
  std::string path;
  path.reserve(dir_name.size() + key.size() + 4);
  path.append(dir_name).append("/").append(key).append(".lx");
  return path;
}

std::shared_ptr<const DirListing> read_entries(Engine& engine, DIR* handle, const std::string& dir);
bool is_regular_entry(Engine& engine, PackageSet& set, const std::string& path, int type);

// Where the search path provides NAME.lx: the first directory, in order,
// where it is a regular file (links followed). A name found is remembered;
// one not found is not (a set that remembered every name it ever probed
// would hold one more for every package: its uninstalled variant), unless
// keep_absent asks for an entry to register a package under.
KnownName* locate(Engine& engine, PackageSet& set, std::string_view name, bool keep_absent = false) {
  if (KnownName* known = set.find(name); known && known->where != KnownName::Where::unknown) return known;
  auto absent = [&]() -> KnownName* {
    if (!keep_absent) return nullptr;
    KnownName& known = set.find_or_add(name);
    known.where = KnownName::Where::absent;
    return &known;
  };
  // A directory entry never holds a '/'; the scan finds only entries.
  if (set.scanned || name.empty() || name.find('/') != std::string_view::npos) return absent();
  for (size_t i = 0; i < set.dirs.size(); ++i) {
    SearchDir& dir = set.dirs[i];
    examine_dir(engine, set, i);
    if (dir.state != SearchDir::State::open) continue;
    const std::string path = file_path(set, static_cast<uint32_t>(i), name);
    // A directory asked for many names is read once; its entries then
    // answer (as the scan's would) without a stat for each name.
    if (!dir.listing && ++dir.probes > kProbesBeforeListing) {
      const OpenDir handle(engine.io, open_dir(engine.io, set.dir_names[i]));
      if (handle.get()) dir.listing = read_entries(engine, handle.get(), set.dir_names[i]);
    }
    if (dir.listing) {
      const int type = dir.listing->type_of(std::string_view(path).substr(set.dir_names[i].size() + 1));
      if (type >= 0 && is_regular_entry(engine, set, path, type)) {
        KnownName& known = set.find_or_add(name);
        known.where = KnownName::Where::found;
        known.dir = static_cast<uint32_t>(i);
        known.position = dir.position;
        return &known;
      }
      continue;
    }
    struct stat info;
    if (stat_path(engine.io, path.c_str(), &info) == 0) {
      if (S_ISREG(info.st_mode)) {
        KnownName& known = set.find_or_add(name);
        known.where = KnownName::Where::found;
        known.dir = static_cast<uint32_t>(i);
        known.position = dir.position;
        return &known;
      }
      observe(engine, set, path, FileStamp::of(info));
      continue;
    }
    const int error = errno;
    if (!is_absence(error)) fail_stat(engine, path, error);
    // A name that is not there at all shows in the directory's stamp; a
    // link whose target is missing does not.
    struct stat entry;
    if (engine.store() && (error != ENOENT || engine.io.lstat(path.c_str(), &entry) == 0))
      observe(engine, set, path, FileStamp::failed(error));
  }
  return absent();
}

// A directory's entries, from the cache while the directory is unchanged.
std::shared_ptr<const DirListing> read_entries(Engine& engine, DIR* handle, const std::string& dir) {
  PackageCache* cache = engine.store() ? engine.cache : nullptr;
  FileStamp stamp;
  if (cache) {
    struct stat info;
    stamp = engine.io.fstat(dirfd(handle), &info) == 0 ? FileStamp::of(info) : FileStamp::failed(errno);
    if (std::shared_ptr<const DirListing> cached = cache->listing(dir, stamp)) return cached;
  }
  auto listing = std::make_shared<DirListing>();
  for (;;) {
    errno = 0;
    const dirent* entry = engine.io.readdir(handle);
    if (entry == nullptr) {
      if (errno == EINTR) continue;
      if (errno == 0) break;
      engine.diagnostics.error("Failed to read directory '%s': %s\n", dir.c_str(), error_text(errno).c_str());
      end_run(1);
    }
    listing->add(entry->d_name, entry->d_type);
  }
  if (cache)
    cache->keep_listing(dir, stamp, stamp.error == 0 && !stamp.recent(engine.started_ns - cache->recent_ns),
                        listing);
  return listing;
}

// Whether the entry at path is a regular file, as the scan's test (stat,
// links followed) tells it; the entry's type, when the listing gives one,
// saves the stat for a regular file.
bool is_regular_entry(Engine& engine, PackageSet& set, const std::string& path, int type) {
  if (type == DT_REG) return true;
  struct stat info;
  const bool exists = stat_path(engine.io, path.c_str(), &info) == 0;
  const int error = errno;
  if (!exists && !is_absence(error)) fail_stat(engine, path, error);
  observe(engine, set, path, exists ? FileStamp::of(info) : FileStamp::failed(error));
  return exists && S_ISREG(info.st_mode);
}

void scan_dir(Engine& engine, PackageSet& set, size_t index) {
  Diagnostics& diagnostics = engine.diagnostics;
  const std::string& dir = engine.search_dirs[index];
  const std::string& dirname = set.dir_names[index];

  const OpenDir handle(engine.io, open_search_dir(engine, dir, dirname));
  if (engine.store()) observe(engine, set, dirname, stamp_of(engine.io, dirname));
  if (handle.get() == nullptr) {
    set.dirs[index] = {SearchDir::State::closed, 0, 0, nullptr};
    return;
  }
  diagnostics.debug_spew("Scanning directory '%s'\n", dir.c_str());
  const int32_t position = ++set.opened_dirs;
  const std::shared_ptr<const DirListing> listing = read_entries(engine, handle.get(), dirname);
  set.dirs[index] = {SearchDir::State::open, position, 0, listing};

  std::string path = dirname + "/";
  const size_t dir_length = path.size();
  listing->for_each([&](std::string_view name, uint8_t type) {
    if (!ends_in_dotlx(name)) {
      diagnostics.debug_spew("Ignoring file '%s' in search directory; not a .lx file\n", name.data());
      return;
    }
    diagnostics.debug_spew("File '%s' appears to be a .lx file\n", name.data());
    const std::string_view key = name.substr(0, name.size() - 3);
    KnownName* known = set.find(key);
    // The first directory that provides a key wins. (A set used again may
    // know the key from a probe of this very directory.)
    if (known && known->where == KnownName::Where::found && known->dir < index) {
      diagnostics.debug_spew("File '%s' ignored, we already know about package '%s'\n", name.data(), known->key);
      return;
    }
    path.resize(dir_length);
    path += name;
    if (is_regular_entry(engine, set, path, type)) {
      KnownName& found = known ? *known : set.find_or_add(key);
      found.where = KnownName::Where::found;
      found.position = position;
      found.dir = static_cast<uint32_t>(index);
      set.scan_order.push_back(static_cast<uint32_t>(&found - set.names.data()));
      diagnostics.debug_spew("Will find package '%s' in file '%s'\n", found.key, path.c_str());
    } else {
      const std::string shown(key);
      diagnostics.debug_spew("Ignoring '%s' while looking for '%s'; not a regular file.\n", shown.c_str(),
                             path.c_str());
    }
  });
}

void scan_every_dir(Engine& engine, PackageSet& set) {
  // Directories already examined by probes are read again: the scan gives
  // every directory its state itself.
  set.opened_dirs = 0;
  for (size_t i = 0; i < set.dirs.size(); ++i) scan_dir(engine, set, i);
  set.examined_dirs = set.dirs.size();
  set.scanned = true;
  // Names probed before the scan and not found by it stay absent.
  for (KnownName& known : set.names)
    if (known.where == KnownName::Where::unknown) known.where = KnownName::Where::absent;
}

void add_virtual_lodex_package(Engine& engine, PackageSet& set) {
  PackageBuilder builder;
  builder.reset_without_file();
  builder.name = builder.add_text("lodex");
  builder.version = builder.add_text(LODEX_VERSION);
  builder.description = builder.add_text("lodex is a system for managing compile/link flags for libraries");
  builder.url = builder.add_text(LODEX_URL);
  builder.add_variable("lx_path", engine.lodex_lx_path);
  set.own_files.push_back(builder.freeze());

  Package* package = set.arena.make<Package>();
  package->file = set.own_files.back().get();
  KnownName& known = set.find_or_add("lodex");
  package->key = known.key;
  engine.diagnostics.debug_spew("Adding virtual 'lodex' package to list of known packages\n");
  known.package = package;
  set.packages.push_back(package);
}

// The record of a package file: the cache's while the file is unchanged,
// otherwise read now. Null when the file cannot be read.
const PackageFile* load_file(Engine& engine, PackageSet& set, const std::string& path,
                             bool by_file_name) {
  PackageStore* store = engine.store();
  if (store) {
    const FileStamp stamp = stamp_of(engine.io, path);
    if (const PackageFile* file = store->find(path, stamp)) {
      observe(engine, set, path, stamp);
      return file;
    }
  }
  const uint64_t errors_before = engine.diagnostics.verbose_errors();
  FileStamp stamp;
  PackageFilePtr file =
      parse_package_file(engine, path.c_str(), engine.switches, by_file_name, store ? &stamp : nullptr);
  if (!file) return nullptr;
  if (!store) {
    set.own_files.push_back(std::move(file));
    return set.own_files.back().get();
  }
  observe(engine, set, path, stamp);
  // A file that made the reader say something is read again, so that the
  // message is said again.
  const bool trusted = stamp.error == 0 && !stamp.recent(engine.started_ns - engine.cache->recent_ns) &&
                       engine.diagnostics.verbose_errors() == errors_before;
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
  enum class Step : uint8_t { Start, TriedUninstalled, Read, Public, Private };

  Lookup(std::string_view name_, bool warn_) : name(name_), warn(warn_) {}

  std::string_view name;  // in memory that outlives the lookup
  bool warn;
  Step step = Step::Start;
  bool by_file_name = false;   // the name is itself a file name
  bool waiting = false;        // a nested lookup for `next` is under way
  bool has_file_id = false;
  FileId file_id{};            // the file's identity, for a file-name lookup
  KnownName* known = nullptr;  // where the search path provides the name
  Package* package = nullptr;  // once read and registered
  uint32_t next = 0;           // requirement being resolved
};

Package* register_package(Engine& engine, PackageSet& set, const Lookup& lookup,
                          const std::string& location, const PackageFile* file) {
  Diagnostics& diagnostics = engine.diagnostics;
  Package* package = set.arena.make<Package>();
  package->file = file;
  if (location.find("uninstalled.lx") != std::string::npos) package->uninstalled = true;
  // The position is the search path's for the key, also for a package read
  // by file name whose key has no '/'.
  KnownName& known = lookup.by_file_name ? *locate(engine, set, key_for_file_name(lookup.name), true)
                                         : *lookup.known;
  package->key = known.key;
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

// Takes the result of a requirement lookup into the package's lists.
void add_requirement(Engine& engine, Package* package, const VersionRequirement& spec,
                     Package* found, bool is_private) {
  if (found == nullptr) {
    engine.diagnostics.verbose_error("Package '%s', required by '%s', not found\n", spec.name,
                                     package->key);
    end_run(1);
  }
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
      case Lookup::Step::Start: {
        if (KnownName* known = set.find(lookup.name); known && known->package) {
          // Met again while it is still loading: what verifies now sees it
          // unfinished, as a fresh run might not.
          if (known->package->loading) set.reusable = false;
          finish(known->package);
          break;
        }
        const char* shown = lookup.name.data();  // every name ends in a zero byte
        diagnostics.debug_spew("Looking for package '%s'\n", shown);
        if (ends_in_dotlx(lookup.name)) {
          diagnostics.debug_spew("Considering '%s' to be a filename rather than a package name\n", shown);
          struct stat info;
          if (stat_path(engine.io, shown, &info) == 0) {
            const FileId id{info.st_dev, info.st_ino};
            auto loading = files_loading.find(id);
            if (loading != files_loading.end()) {
              finish(loading->second);
              break;
            }
            lookup.file_id = id;
            lookup.has_file_id = true;
          }
          lookup.by_file_name = true;
          lookup.step = Lookup::Step::Read;
        } else if (!engine.disable_uninstalled && !name_ends_in_uninstalled(lookup.name)) {
          lookup.step = Lookup::Step::TriedUninstalled;
          // The variant's name is needed only until it is read and
          // registered (under a key of the set's own), which happens before
          // any other lookup starts.
          variant.assign(lookup.name);
          variant += "-uninstalled";
          stack.emplace_back(variant, false);
        } else {
          lookup.step = Lookup::Step::Read;
        }
        break;
      }

      case Lookup::Step::TriedUninstalled:
        if (result != nullptr) {
          diagnostics.debug_spew("Preferring uninstalled version of package '%s'\n", lookup.name.data());
          finish(result);
          break;
        }
        lookup.step = Lookup::Step::Read;
        break;

      case Lookup::Step::Read: {
        const char* shown = lookup.name.data();
        if (lookup.by_file_name) {
          location.assign(lookup.name);
        } else {
          lookup.known = locate(engine, set, lookup.name);
          if (lookup.known == nullptr || lookup.known->where != KnownName::Where::found) {
            if (lookup.warn)
              diagnostics.verbose_error(
                  "Package %s was not found in the lodex search path.\n"
                  "Perhaps you should add the directory containing `%s.lx'\n"
                  "to the LODEX_PATH environment variable\n",
                  shown, shown);
            finish(nullptr);
            break;
          }
          location = file_path(set, lookup.known->dir, lookup.known->key);
        }
        diagnostics.debug_spew("Reading '%s' from file '%s'\n", shown, location.c_str());
        const PackageFile* file = load_file(engine, set, location, lookup.by_file_name);
        if (!file) {
          diagnostics.debug_spew("Failed to parse '%s'\n", location.c_str());
          finish(nullptr);
          break;
        }
        // A package read by file name depends on the working directory and
        // may take the key of one in the search path.
        if (lookup.by_file_name) set.reusable = false;
        lookup.package = register_package(engine, set, lookup, location, file);
        lookup.name = lookup.package->key;
        if (lookup.has_file_id) files_loading[lookup.file_id] = lookup.package;
        lookup.step = Lookup::Step::Public;
        lookup.next = 0;
        break;
      }

      case Lookup::Step::Public:
      case Lookup::Step::Private: {
        const bool is_private = lookup.step == Lookup::Step::Private;
        Package* package = lookup.package;
        const Span<const VersionRequirement> specs =
            is_private ? package->file->requires_private_specs() : package->file->requires_specs();
        if (lookup.waiting) {
          lookup.waiting = false;
          add_requirement(engine, package, specs[lookup.next], result, is_private);
          lookup.next++;
        }
        // Requirements already registered are taken at once; the first one
        // that is not gets a nested lookup.
        while (lookup.next < specs.size()) {
          const VersionRequirement& spec = specs[lookup.next];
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
          lookup.waiting = true;
          const bool nested_warn = lookup.warn;
          stack.emplace_back(specs[lookup.next].name_view(), nested_warn);
          break;
        }
        if (!is_private) {
          lookup.step = Lookup::Step::Private;
          lookup.next = 0;
          break;
        }
        package->loading = false;
        verify_package(engine, package);
        if (lookup.has_file_id) files_loading.erase(lookup.file_id);
        finish(package);
        break;
      }
    }
  }
  return result;
}

}  // namespace

bool PackageSet::still_true(const Io& io) const {
  for (const Observation& observation : observations)
    if (stamp_of(io, observation.path) != observation.stamp) return false;
  return true;
}

PackageSet& Engine::packages() {
  if (set_) return *set_;
  if (cache && !diagnostics.want_debug_spew) {
    std::string key;
    key += switches.ignore_requires ? 'R' : 'r';
    key += switches.ignore_private_libs ? 'L' : 'l';
    key += switches.ignore_requires_private ? 'P' : 'p';
    key += disable_uninstalled ? 'U' : 'u';
    key += static_cast<char>('a' + switches.keep);
    for (const std::string& dir : search_dirs) key.append(dir).push_back('\0');
    key.push_back('\0');
    key += globals.fingerprint();
    store_ = &cache->store(key);
    if (store_->set && store_->set->still_true(io)) set_ = std::move(store_->set);
    store_->set.reset();
  }
  if (!set_) {
    set_ = std::make_unique<PackageSet>(search_dirs.size());
    for (const std::string& dir : search_dirs) {
      // One trailing slash is dropped, unless the directory is "/".
      set_->dir_names.push_back(dir.size() > 1 && dir.back() == '/' ? dir.substr(0, dir.size() - 1) : dir);
    }
    add_virtual_lodex_package(*this, *set_);
  }
  if (scan_search_path && !set_->scanned) scan_every_dir(*this, *set_);
  return *set_;
}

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

void print_package_list(Engine& engine, ListVisitor visitor, void* context) {
  engine.switches.ignore_requires = true;
  engine.switches.ignore_requires_private = true;
  engine.scan_search_path = true;  // the listing is of what the scan finds
  PackageSet& set = engine.packages();

  // The keys the scan found, in the order it found them.
  std::vector<const char*> keys;
  keys.reserve(set.scan_order.size());
  size_t max_len = 0;  // max_len_foreach
  for (uint32_t position : set.scan_order) {
    keys.push_back(set.names[position].key);
    max_len = std::max(max_len, strlen(keys.back()));
  }
  const size_t width = max_len + 1;

  std::string line;
  for_each_in_glib_order(
      keys.size(), [&](size_t i) { return keys[i]; },
      [&](size_t i) {  // packages_foreach
        Package* package = get_package(engine, keys[i]);
        if (package == nullptr) return;
        // "%s%s%s - %s\n": the key, its padding, the name and the description.
        const char* name = text_or(package->file->name, "(null)");
        const char* description = text_or(package->file->description, "(null)");
        line.assign(package->key);
        line.append(width > line.size() ? width - line.size() : 0, ' ');
        line.append(name).append(" - ").append(description);
        line += '\n';
        engine.output.write(Stream::out, line);
        if (visitor) visitor(context, {package->key, name, description});
      });
}

}  // namespace lodex::impl
