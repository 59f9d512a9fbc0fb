// What a run touches while it looks for package files: the search
// directories it examines and lists, the entries it probes or stats, the
// files it reads; and the steps it takes: each entry a scan meets, each
// lookup, file read and package registered, each requirement sought. The
// search tells each of it to the run's observers (the client cache's
// observation of stamps, the log of an answer's inputs, the trace, and
// whatever subscribes later) and asks them, where it has a choice, what
// they need; it knows none of them.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_stamp.h"
#include "engine/input_log.h"

namespace lodex::impl {

class SearchObserver {
 public:
  virtual ~SearchObserver() = default;

  // Whether the search is to show this observer every name it looks for in
  // every directory, and each entry that could be a link: then it takes no
  // listing into the set for names it was not asked, reads a directory for
  // its own probes only, and asks for an entry itself (lstat) before it
  // follows a link.
  virtual bool wants_each_probe() const { return false; }
  // Whether the search is to tell not_regular() only of entries that are
  // links (or no regular file), asking for an entry itself (lstat) before it
  // follows it; otherwise a name that is not there may be told as one that
  // could be a link.
  virtual bool wants_links_told() const { return false; }
  // Whether the search is to show this observer all of itself: then the
  // run takes no package set from the cache (whose search is done) and
  // reads every search directory when it starts (package_init), as a
  // listing of every package does, rather than probing names as they are
  // asked. Such an observer is subscribed before the set is made (see
  // Engine::watch_search).
  virtual bool wants_whole_search() const { return false; }
  // Whether the observer is to be told the steps of the scan and of the
  // lookups (the calls from dir_unopened on): only those that want them are,
  // so that they cost the others nothing.
  virtual bool wants_steps() const { return false; }
  // Whether the observer takes, for the stamp file_read gives of a file a
  // probe found in a directory held open (the entry itself, no link), what
  // lstat said of it when the probe found it: then, when every observer
  // does, the reader makes no fstat of its own. (A change between the two
  // shows as a stamp that is no longer the file's, or in the directory's.)
  virtual bool takes_probe_stamps() const { return false; }
  // Whether the observer keeps the stamps dir_examined gives: a search
  // directory listed is then stamped by the fstat of what was listed, which
  // the search makes only for such observers.
  virtual bool wants_dir_stamps() const { return false; }

  // The search directory of that index (path, shortened) was reached;
  // opened: it could be opened. stamp: what fstat said of it once opened,
  // or the error of a directory not there; an error of -1 when the search
  // cannot tell (stat of the path then says).
  virtual void dir_examined(size_t /*dir*/, const std::string& /*path*/, bool /*opened*/,
                            const FileStamp& /*stamp*/) {}
  // The entries of the directory were read, and answer names looked for.
  virtual void dir_listed(size_t /*dir*/) {}
  // What the name (NAME.lx) was in the directory.
  virtual void probed(size_t /*dir*/, std::string_view /*entry*/, InputLog::Found /*result*/) {}
  // What stat said of an entry of a search directory.
  virtual void stat_seen(const std::string& /*path*/, const FileStamp& /*stamp*/) {}
  // An entry looked for is not there (stat failed with that error); told
  // after not_regular, when that is told of the entry.
  virtual void entry_missing(const std::string& /*path*/, int /*error*/) {}
  // The entry at path, a name looked for, leads to no regular file; it may
  // be a link.
  virtual void not_regular(const std::string& /*path*/) {}
  // A package file was read (read: a record came of it; otherwise it could
  // not be read, or the reader refused it). The stamp is what fstat said of
  // it; an error of -1 when the reader could not tell.
  virtual void file_read(const std::string& /*path*/, const FileStamp& /*stamp*/, bool /*read*/) {}

  // The steps of the scan (scan_every_dir), in the order it takes them,
  // told to an observer that wants_steps().
  // The search directory of that index could not be opened (error: why,
  // an absence): it is left out.
  virtual void dir_unopened(size_t /*dir*/, int /*error*/) {}
  // The scan reads the entries of the directory.
  virtual void scan_started(size_t /*dir*/) {}
  // The scan meets an entry; package_file: its name is that of a package
  // file (NAME.lx), and one of the two calls below follows.
  virtual void scan_met(size_t /*dir*/, std::string_view /*entry*/, bool /*package_file*/) {}
  // The key of the entry is found in a directory before: the entry is left.
  virtual void scan_shadowed(size_t /*dir*/, std::string_view /*entry*/, std::string_view /*key*/) {}
  // The entry at path, the key's, was asked for; regular: it is a regular
  // file (links followed), and the key is found there.
  virtual void scan_tested(size_t /*dir*/, std::string_view /*key*/, const std::string& /*path*/, bool /*regular*/) {}

  // The steps of the lookups (get_package), told to an observer that
  // wants_steps(). Names and keys end in a zero byte.
  // The lookup of the name starts; file_name: the name is a package file's.
  virtual void lookup_started(const char* /*name*/, bool /*file_name*/) {}
  // The lookup of the name ends with the package of its uninstalled variant.
  virtual void uninstalled_taken(const char* /*name*/) {}
  // The package file of the name is read from path now (file_read follows).
  virtual void file_reading(const char* /*name*/, const std::string& /*path*/) {}
  // Reading the file gave no package: the lookup ends without one. (A file
  // that ends the run is told by file_read alone.)
  virtual void file_unread(const std::string& /*path*/) {}
  // The package of the key is registered, at its search-path position.
  virtual void package_registered(const char* /*key*/, int /*position*/) {}
  // The lookup of a requirement of the package starts (or finds it
  // registered already).
  virtual void requirement_sought(const char* /*package*/, const char* /*requirement*/, bool /*is_private*/) {}
};

// The observers of a run. Each call goes to every observer, in the order
// they subscribed (a step only to those that want steps); a run that nobody
// observes pays one test of a pointer range per call.
class SearchObservers {
 public:
  void subscribe(std::unique_ptr<SearchObserver> observer) {
    if (observer->wants_each_probe()) each_probe_ = true;
    if (observer->wants_links_told()) links_told_ = true;
    if (observer->wants_whole_search()) whole_search_ = true;
    probe_stamps_ = (observers_.empty() || probe_stamps_) && observer->takes_probe_stamps();
    if (observer->wants_dir_stamps()) dir_stamps_ = true;
    if (observer->wants_steps()) {
      steps_.push_back(observer.get());
      stepping_ = true;
    }
    observers_.push_back(std::move(observer));
  }
  void clear() {
    steps_.clear();
    stepping_ = false;
    observers_.clear();
    each_probe_ = false;
    links_told_ = false;
    whole_search_ = false;
    probe_stamps_ = false;
    dir_stamps_ = false;
  }

  bool any() const { return !observers_.empty(); }
  bool want_each_probe() const { return each_probe_; }
  bool want_links_told() const { return each_probe_ || links_told_; }
  bool want_whole_search() const { return whole_search_; }
  bool take_probe_stamps() const { return probe_stamps_; }
  bool want_dir_stamps() const { return dir_stamps_; }

  void dir_examined(size_t dir, const std::string& path, bool opened, const FileStamp& stamp) const {
    for (const auto& o : observers_) o->dir_examined(dir, path, opened, stamp);
  }
  void dir_listed(size_t dir) const {
    for (const auto& o : observers_) o->dir_listed(dir);
  }
  void probed(size_t dir, std::string_view entry, InputLog::Found result) const {
    for (const auto& o : observers_) o->probed(dir, entry, result);
  }
  void stat_seen(const std::string& path, const FileStamp& stamp) const {
    for (const auto& o : observers_) o->stat_seen(path, stamp);
  }
  void entry_missing(const std::string& path, int error) const {
    for (const auto& o : observers_) o->entry_missing(path, error);
  }
  void not_regular(const std::string& path) const {
    for (const auto& o : observers_) o->not_regular(path);
  }
  void file_read(const std::string& path, const FileStamp& stamp, bool read) const {
    for (const auto& o : observers_) o->file_read(path, stamp, read);
  }

  void dir_unopened(size_t dir, int error) const {
    if (stepping())
      for (SearchObserver* o : steps_) o->dir_unopened(dir, error);
  }
  void scan_started(size_t dir) const {
    if (stepping())
      for (SearchObserver* o : steps_) o->scan_started(dir);
  }
  void scan_met(size_t dir, std::string_view entry, bool package_file) const {
    if (stepping())
      for (SearchObserver* o : steps_) o->scan_met(dir, entry, package_file);
  }
  void scan_shadowed(size_t dir, std::string_view entry, std::string_view key) const {
    if (stepping())
      for (SearchObserver* o : steps_) o->scan_shadowed(dir, entry, key);
  }
  void scan_tested(size_t dir, std::string_view key, const std::string& path, bool regular) const {
    if (stepping())
      for (SearchObserver* o : steps_) o->scan_tested(dir, key, path, regular);
  }
  void lookup_started(const char* name, bool file_name) const {
    if (stepping())
      for (SearchObserver* o : steps_) o->lookup_started(name, file_name);
  }
  void uninstalled_taken(const char* name) const {
    if (stepping())
      for (SearchObserver* o : steps_) o->uninstalled_taken(name);
  }
  void file_reading(const char* name, const std::string& path) const {
    if (stepping())
      for (SearchObserver* o : steps_) o->file_reading(name, path);
  }
  void file_unread(const std::string& path) const {
    if (stepping())
      for (SearchObserver* o : steps_) o->file_unread(path);
  }
  void package_registered(const char* key, int position) const {
    if (stepping())
      for (SearchObserver* o : steps_) o->package_registered(key, position);
  }
  void requirement_sought(const char* package, const char* requirement, bool is_private) const {
    if (stepping())
      for (SearchObserver* o : steps_) o->requirement_sought(package, requirement, is_private);
  }

 private:
  bool stepping() const { return stepping_; }

  std::vector<std::unique_ptr<SearchObserver>> observers_;
  std::vector<SearchObserver*> steps_;  // those of observers_ that want steps
  bool each_probe_ = false;
  bool links_told_ = false;
  bool whole_search_ = false;
  bool probe_stamps_ = false;  // every observer takes_probe_stamps()
  bool dir_stamps_ = false;    // some observer wants_dir_stamps()
  bool stepping_ = false;  // steps_ holds one
};

}  // namespace lodex::impl
