// Everything one run of the package set works with: the settings start-up
// makes (search path, global variables, loading switches), the diagnostics,
// the package set, and the reader. Nothing of it is shared with another run
// except through the client's cache.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/diagnostics.h"
#include "base/file_stamp.h"
#include "base/io.h"
#include "base/output.h"
#include "engine/answer_stamps.h"
#include "engine/failure.h"
#include "engine/package_set.h"
#include "engine/search_observer.h"
#include "engine/system_dirs.h"
#include "reader/global_variables.h"
#include "reader/reader.h"
#include "reader/reader_switches.h"

namespace lodex::impl {

class PackageCache;
class PackageStore;

class Engine {
 public:
  Engine(Output& output, const SystemDirs& system_dirs, const Io& io);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  Output& output;
  Diagnostics diagnostics;
  // The settings from here to system_dirs() decide what a package set
  // answers: each is part of reuse_key(), and a setting added here must be
  // too (the switches and the system directories check their own).
  GlobalVariables globals;
  ReaderSwitches switches;
  // Set: a lookup by name does not try the uninstalled variant first.
  bool disable_uninstalled = false;
  // Directories in which package files are searched, in search order.
  std::vector<std::string> search_dirs;
  // LODEX_SYSROOT_DIR, or none when it is not set.
  std::optional<std::string> sysroot;
  // The built-in default search path (a target's search path, for a run
  // that answers for a target).
  const char* builtin_search_path = nullptr;
  // The directories whose -I and -L flags verification drops: those given
  // to the constructor, or a target's (see use_system_dirs).
  const SystemDirs& system_dirs() const { return *system_dirs_; }
  // In place of the constructor's; they must outlive the run.
  void use_system_dirs(const SystemDirs& dirs) { system_dirs_ = &dirs; }
  const Io& io;
  Reader reader;

  // The client's records and sets, for a run that may use them; when the
  // run started, to tell a recent change of a file.
  PackageCache* cache = nullptr;
  int64_t started_ns = 0;

  // Whether the package set records what its answers depend on (see
  // InputLog); such a set is never shared with another run.
  bool record_inputs = false;
  // Where the stamps of what the answer rests on are noted, for a record of
  // the answer cache; null: nowhere.
  AnswerStamps* answer_stamps = nullptr;
  // Where the first failure of the run is described, for a run that is to
  // be explained; null: nowhere.
  Failure* failure = nullptr;
  // Whether the packages keep the paths of their files, which only an
  // answer model or an explanation shows.
  bool keeps_paths() const { return record_inputs || failure != nullptr; }

  // Who is told what the search touches: subscribed when the package set is
  // made (the cache's observation, the log of inputs), or before it for
  // those that watch the search itself (see watch_search), and gone with it.
  SearchObservers observers;
  // Subscribes the observers of the run's search itself, rather than of
  // its package set: the trace, for a run that traces its work. They come
  // before the set is made or taken from the cache, for they may want a
  // whole search of the run's own; once they are in, a call does nothing.
  void watch_search();

  // Whether the search path is scanned (the run lists every package, or
  // its observers watch the whole search) rather than probed name by name.
  bool initialized = false;
  bool scan_search_path = false;

  // What tells this run's settings from those of runs whose package sets
  // answer otherwise: the client keeps one set for each.
  std::string reuse_key() const;

  // The package set of the run, made (or taken from the cache) on first use,
  // once the loading switches are final.
  PackageSet& packages();
  // The package set if the run made one already, else null.
  const PackageSet* current_packages() const { return set_.get(); }
  // The cache's store for this run's switches and global variables, if the
  // run uses the cache.
  PackageStore* store() const { return store_; }
  // Notes what stat says of a path, when the run may hand the set to a
  // later one. A stamp too recent to prove anything keeps the set from
  // being used again.
  void observe(PackageSet& set, const std::string& path, const FileStamp& stamp);
  // Whether what was read with this stamp may be used by a later run.
  bool trusted(const FileStamp& stamp) const;
  // Ends the run's use of the package set: a set that a later run could use
  // goes back to the cache when the run completed.
  void finish(bool completed);

  // A value no package's walk_mark holds yet, for one fast walk.
  uint32_t new_walk_mark();

 private:
  const SystemDirs* system_dirs_;
  // Closes the search directories the run held open.
  void close_search_dirs();

  std::unique_ptr<PackageSet> set_;
  PackageStore* store_ = nullptr;
  bool watching_ = false;  // the observers of the search itself are in
};

}  // namespace lodex::impl
