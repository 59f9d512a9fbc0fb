#include "engine/directory_search.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "base/path.h"
#include "engine/engine.h"
#include "engine/package_cache.h"
#include "reader/file_names.h"
#include "reader/file_reader.h"

namespace lodex::impl {

namespace {

[[noreturn]] void fail_stat(Engine& engine, const std::string& path, int error) {
  engine.diagnostics.system_error("Failed to stat '%s': %s\n", path.c_str(), error_text(error).c_str());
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

// Opens the search directory of that index as the scan does. A directory
// that cannot be opened is left out; one the system fails to open ends the
// run.
DIR* open_search_dir(Engine& engine, const PackageSet& set, size_t index, int* why = nullptr) {
  DIR* handle = open_dir(engine.io, set.dir_names[index]);
  if (handle == nullptr) {
    const int error = errno;
    if (why) *why = error;
    if (!is_absence(error)) {
      engine.diagnostics.system_error("Cannot open directory '%s' in package search path: %s\n",
                                      engine.search_dirs[index].c_str(), error_text(error).c_str());
      end_run(1);
    }
    engine.observers.dir_unopened(index, error);
  }
  return handle;
}

// Gives the search directories up to the one at index their state, in
// order, so that each gets the position the scan would give it.
const SearchDir& examine_dir(Engine& engine, PackageSet& set, size_t index) {
  while (set.examined_dirs <= index) {
    const size_t k = set.examined_dirs;
    int error = 0;
    FileStamp stamp = FileStamp::failed(-1);
    if (DIR* handle = open_search_dir(engine, set, k, &error)) {
      set.dirs[k].state = SearchDir::State::open;
      set.dirs[k].position = ++set.opened_dirs;
      set.dirs[k].handle = handle;
      struct stat info;
      if (engine.io.fstat(dirfd(handle), &info) == 0) {
        set.dirs[k].probes_before_listing = probes_before_listing(info.st_size);
        stamp = FileStamp::of(info);
      }
    } else {
      set.dirs[k].state = SearchDir::State::closed;
      set.dirs[k].position = 0;
      // Nothing there at all (a link that leads nowhere too); another error
      // may hide an entry that is there.
      if (error == ENOENT) stamp = FileStamp::failed(ENOENT);
    }
    engine.observers.dir_examined(k, set.dir_names[k], set.dirs[k].state == SearchDir::State::open, stamp);
    set.examined_dirs++;
  }
  return set.dirs[index];
}

// A directory's entries, from the cache while the directory is unchanged.
// They are indexed by name when the caller asks them for names, and always
// when the cache keeps them.
std::shared_ptr<const DirListing> read_entries(Engine& engine, DIR* handle, const std::string& dir, bool index) {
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
      engine.diagnostics.system_error("Failed to read directory '%s': %s\n", dir.c_str(), error_text(errno).c_str());
      end_run(1);
    }
    listing->add(entry->d_name, entry->d_type);
  }
  if (index || cache) listing->finish();
  if (cache) cache->keep_listing(dir, stamp, engine.trusted(stamp), listing);
  return listing;
}

// The set will know at most that many more names: room for them at once,
// rather than step by step.
void make_room(PackageSet& set, const DirListing& listing) {
  set.names.reserve(set.names.size() + listing.size());
  set.index.reserve(set.names.size() + listing.size());
  set.packages.reserve(set.packages.size() + listing.size());
}

// Whether a listing of the directory can be taken into the set: no
// directory before it is left to provide a name first.
bool may_absorb(const PackageSet& set, size_t index) {
  for (size_t j = 0; j < index; ++j)
    if (set.dirs[j].state != SearchDir::State::closed && !set.dirs[j].absorbed) return false;
  return true;
}

// Takes the package files of a listed directory into the set: each regular
// NAME.lx becomes a name found there (as the scan would find it), and the
// listing keeps only the entries that need a stat to tell (links, and
// entries of unknown type). A name the set knows already keeps what it
// knows.
void absorb_listing(PackageSet& set, size_t index) {
  SearchDir& dir = set.dirs[index];
  auto rest = std::make_shared<DirListing>();
  dir.listing->for_each([&](std::string_view name, uint8_t type) {
    if (!ends_in_dotlx(name)) return;
    if (type != DT_REG) {
      rest->add(name, type);
      return;
    }
    KnownName& known = set.find_or_add(std::string_view(name.data(), name.size() - 3));
    if (known.where != KnownName::Where::unknown) return;
    known.where = KnownName::Where::found;
    known.dir = static_cast<uint32_t>(index);
    known.position = dir.position;
  });
  rest->finish();
  dir.listing = std::move(rest);
  dir.absorbed = true;
}

// Whether the entry at path is a regular file, as the scan's test (stat,
// links followed) tells it; the entry's type, when the listing gives one,
// saves the stat for a regular file.
bool is_regular_entry(Engine& engine, const std::string& path, int type) {
  if (type == DT_REG) return true;
  struct stat info;
  const bool exists = stat_path(engine.io, path.c_str(), &info) == 0;
  const int error = errno;
  if (!exists && !is_absence(error)) fail_stat(engine, path, error);
  engine.observers.stat_seen(path, exists ? FileStamp::of(info) : FileStamp::failed(error));
  const bool regular = exists && S_ISREG(info.st_mode);
  if (!regular) engine.observers.not_regular(path);
  return regular;
}

void scan_dir(Engine& engine, PackageSet& set, size_t index) {
  const SearchObservers& observers = engine.observers;
  const std::string& dirname = set.dir_names[index];

  close_search_dir(engine, set.dirs[index]);
  int error = 0;
  const OpenDir handle(engine.io, open_search_dir(engine, set, index, &error));
  // The stamp, for the observers that keep it, is the listed directory's
  // own: the path may lead elsewhere by now (a link to a directory switched
  // to another).
  FileStamp stamp = FileStamp::failed(-1);
  struct stat info;
  if (handle.get() != nullptr && observers.want_dir_stamps() && engine.io.fstat(dirfd(handle.get()), &info) == 0)
    stamp = FileStamp::of(info);
  else if (handle.get() == nullptr && error == ENOENT)
    stamp = FileStamp::failed(ENOENT);
  observers.dir_examined(index, dirname, handle.get() != nullptr, stamp);
  if (handle.get() != nullptr) observers.dir_listed(index);
  if (handle.get() == nullptr) {
    set.dirs[index] = {SearchDir::State::closed, 0, 0, nullptr};
    return;
  }
  observers.scan_started(index);
  const int32_t position = ++set.opened_dirs;
  // Once scanned, the set asks no directory for a name.
  const std::shared_ptr<const DirListing> listing = read_entries(engine, handle.get(), dirname, false);
  make_room(set, *listing);
  set.dirs[index] = {SearchDir::State::open, position, 0, listing};

  std::string path = dirname + "/";
  const size_t dir_length = path.size();
  listing->for_each([&](std::string_view name, uint8_t type) {
    const bool package_file = ends_in_dotlx(name);
    observers.scan_met(index, name, package_file);
    if (!package_file) return;
    const std::string_view key(name.data(), name.size() - 3);
    KnownName* known = set.find(key);
    // The first directory that provides a key wins. (A set used again may
    // know the key from a probe of this very directory.)
    if (known && known->where == KnownName::Where::found && known->dir < index) {
      observers.scan_shadowed(index, name, key);
      return;
    }
    path.resize(dir_length);
    path += name;
    const bool regular = is_regular_entry(engine, path, type);
    if (regular) {
      KnownName& found = known ? *known : set.find_or_add(key);
      found.where = KnownName::Where::found;
      found.position = position;
      found.dir = static_cast<uint32_t>(index);
      set.scan_order.push_back(static_cast<uint32_t>(&found - set.names.data()));
    }
    observers.scan_tested(index, key, path, regular);
  });
}

// NAME.lx, the entry a name is looked for as; names are short, so it is
// made on the stack.
class EntryName {
 public:
  explicit EntryName(std::string_view name) {
    if (name.size() + 4 <= sizeof bytes_) {
      memcpy(bytes_, name.data(), name.size());
      memcpy(bytes_ + name.size(), ".lx", 4);
      view_ = std::string_view(bytes_, name.size() + 3);
    } else {
      view_ = long_.assign(name).append(".lx");
    }
  }
  EntryName(const EntryName&) = delete;
  EntryName& operator=(const EntryName&) = delete;
  std::string_view view() const { return view_; }

 private:
  char bytes_[96];
  std::string long_;
  std::string_view view_;
};

// A directory asked for many names is read once; its entries then answer
// (as the scan's would) without a stat for each name. The names still
// pending count, unless the observers want each probe: then the directory
// is read for its own probes only, and no listing is taken into the set.
// Gives the name's entry when the listing taken into the set holds it.
KnownName* list_when_asked_much(Engine& engine, PackageSet& set, size_t i, std::string_view name) {
  SearchDir& dir = set.dirs[i];
  const bool each_probe = engine.observers.want_each_probe();
  if (dir.listing || ++dir.probes + (each_probe ? 0 : set.names_pending) <= dir.probes_before_listing) return nullptr;
  // The directory held open is read once (a set used again opens it anew).
  const OpenDir reopened(engine.io, dir.handle ? nullptr : open_dir(engine.io, set.dir_names[i]));
  DIR* handle = dir.handle ? dir.handle : reopened.get();
  if (!handle) return nullptr;
  const bool absorbing = !each_probe && may_absorb(set, i);
  dir.listing = read_entries(engine, handle, set.dir_names[i], !absorbing);
  make_room(set, *dir.listing);
  if (!absorbing) return nullptr;
  absorb_listing(set, i);
  // The set may know the name now.
  KnownName* known = set.find(name);
  return known && known->where == KnownName::Where::found ? known : nullptr;
}

// Whether the listing of the directory of that index holds the entry as a
// regular file (links followed).
bool listing_holds_file(Engine& engine, PackageSet& set, size_t i, std::string_view name, std::string_view entry) {
  const SearchObservers& observers = engine.observers;
  observers.dir_listed(i);
  const int type = set.dirs[i].listing->type_of(entry);
  if (type < 0) {
    observers.probed(i, entry, InputLog::Found::nothing);
    return false;
  }
  std::string& path = set.probe_path;
  if (type != DT_REG) file_path(set, static_cast<uint32_t>(i), name, path);
  if (type == DT_REG || is_regular_entry(engine, path, type)) {
    observers.probed(i, entry, InputLog::Found::file);
    return true;
  }
  observers.probed(i, entry, InputLog::Found::other);
  return false;
}

// Whether the entry is a regular file (links followed) in the directory of
// that index, asked of the directory held open when there is one; the path
// is made only to be shown or told.
bool dir_holds_file(Engine& engine, PackageSet& set, size_t i, std::string_view name, std::string_view entry) {
  const SearchObservers& observers = engine.observers;
  const SearchDir& dir = set.dirs[i];
  std::string& path = set.probe_path;
  struct stat info;
  bool exists;
  bool maybe_link = true;  // the entry may be a link (whose target observers may want)
  if (dir.handle && observers.want_links_told()) {
    // Observers that are shown the links that lead nowhere have the entry
    // itself asked for first: most names are not there, and one call
    // says so.
    const NameInDir in_dir{dirfd(dir.handle), set.dir_names[i], entry.data()};
    exists = lstat_in_dir(engine.io, in_dir, &info) == 0;
    maybe_link = exists && S_ISLNK(info.st_mode);
    if (maybe_link) exists = stat_in_dir(engine.io, in_dir, &info) == 0;
  } else {
    exists = dir.handle ? stat_in_dir(engine.io, {dirfd(dir.handle), set.dir_names[i], entry.data()}, &info) == 0
                        : (file_path(set, static_cast<uint32_t>(i), name, path),
                           stat_path(engine.io, path.c_str(), &info) == 0);
  }
  if (exists && S_ISREG(info.st_mode)) {
    // What the probe saw is the stamp of the file read only when it saw the
    // entry itself: a link is followed again by the open, and a link among
    // its target's components may lead elsewhere by then (the reader's
    // fstat tells, an error of -1 asks for it).
    if (observers.take_probe_stamps()) set.probed_stamp = maybe_link ? FileStamp::failed(-1) : FileStamp::of(info);
    observers.probed(i, entry, InputLog::Found::file);
    return true;
  }
  const int error = errno;
  if (dir.handle && (observers.any() || !exists)) file_path(set, static_cast<uint32_t>(i), name, path);
  if (exists) {
    observers.probed(i, entry, InputLog::Found::other);
    observers.stat_seen(path, FileStamp::of(info));
    if (maybe_link) observers.not_regular(path);
    return false;
  }
  if (!is_absence(error)) fail_stat(engine, path, error);
  observers.probed(i, entry, error == EACCES || error == EPERM ? InputLog::Found::unreachable : InputLog::Found::nothing);
  if (maybe_link) observers.not_regular(path);
  observers.entry_missing(path, error);
  return false;
}

}  // namespace

void close_search_dir(Engine& engine, SearchDir& dir) {
  if (dir.handle) engine.io.closedir(dir.handle);
  dir.handle = nullptr;
}

void file_path(const PackageSet& set, uint32_t dir, std::string_view key, std::string& path) {
  const std::string& dir_name = set.dir_names[dir];
  path.resize(dir_name.size() + key.size() + 4);
  char* at = &path[0];
  memcpy(at, dir_name.data(), dir_name.size());
  at += dir_name.size();
  *at++ = '/';
  memcpy(at, key.data(), key.size());
  memcpy(at + key.size(), ".lx", 3);
}

KnownName* locate(Engine& engine, PackageSet& set, std::string_view name, bool keep_absent) {
  if (KnownName* known = set.find(name); known && known->where != KnownName::Where::unknown) return known;
  // A directory entry never holds a '/'; the scan finds only entries.
  if (!set.scanned && !name.empty() && name.find('/') == std::string_view::npos) {
    const EntryName entry(name);
    for (size_t i = 0; i < set.dirs.size(); ++i) {
      examine_dir(engine, set, i);
      if (set.dirs[i].state != SearchDir::State::open) continue;
      if (KnownName* known = list_when_asked_much(engine, set, i, name)) return known;
      const bool listed = set.dirs[i].listing != nullptr;
      if (listed ? listing_holds_file(engine, set, i, name, entry.view())
                 : dir_holds_file(engine, set, i, name, entry.view())) {
        KnownName& known = set.find_or_add(name);
        set.probed_name = listed ? UINT32_MAX : static_cast<uint32_t>(&known - set.names.data());
        known.where = KnownName::Where::found;
        known.dir = static_cast<uint32_t>(i);
        known.position = set.dirs[i].position;
        return &known;
      }
    }
  }
  if (!keep_absent) return nullptr;
  KnownName& known = set.find_or_add(name);
  known.where = KnownName::Where::absent;
  return &known;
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

}  // namespace lodex::impl
