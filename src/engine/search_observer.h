// What a run touches while it looks for package files: the search
// directories it examines and lists, the entries it probes or stats, the
// files it reads. The search tells each of it to the run's observers (the
// client cache's observation of stamps, the log of an answer's inputs, and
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

  // The search directory of that index (path, shortened) was reached;
  // opened: it could be opened.
  virtual void dir_examined(size_t /*dir*/, const std::string& /*path*/, bool /*opened*/) {}
  // The entries of the directory were read, and answer names looked for.
  virtual void dir_listed(size_t /*dir*/) {}
  // What the name (NAME.lx) was in the directory.
  virtual void probed(size_t /*dir*/, std::string_view /*entry*/, InputLog::Found /*result*/) {}
  // What stat said of an entry of a search directory.
  virtual void stat_seen(const std::string& /*path*/, const FileStamp& /*stamp*/) {}
  // An entry looked for is not there (stat failed with that error).
  virtual void entry_missing(const std::string& /*path*/, int /*error*/) {}
  // The entry at path, a name looked for, leads to no regular file; it may
  // be a link.
  virtual void not_regular(const std::string& /*path*/) {}
  // A package file was read (read: a record came of it; otherwise it could
  // not be read, or the reader refused it). The stamp is what fstat said of
  // it; an error of -1 when the reader could not tell.
  virtual void file_read(const std::string& /*path*/, const FileStamp& /*stamp*/, bool /*read*/) {}
};

// The observers of a run. Each call goes to every observer, in the order
// they subscribed; a run that nobody observes pays one test of a pointer
// range per call.
class SearchObservers {
 public:
  void subscribe(std::unique_ptr<SearchObserver> observer) {
    if (observer->wants_each_probe()) each_probe_ = true;
    if (observer->wants_links_told()) links_told_ = true;
    observers_.push_back(std::move(observer));
  }
  void clear() {
    observers_.clear();
    each_probe_ = false;
    links_told_ = false;
  }

  bool any() const { return !observers_.empty(); }
  bool want_each_probe() const { return each_probe_; }
  bool want_links_told() const { return each_probe_ || links_told_; }

  void dir_examined(size_t dir, const std::string& path, bool opened) const {
    for (const auto& o : observers_) o->dir_examined(dir, path, opened);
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

 private:
  std::vector<std::unique_ptr<SearchObserver>> observers_;
  bool each_probe_ = false;
  bool links_told_ = false;
};

}  // namespace lodex::impl
