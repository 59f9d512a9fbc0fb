#include "engine/search_subscribers.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <string>

#include "base/path.h"
#include "engine/engine.h"

namespace lodex::impl {

namespace {

// The stamp an event gave, or what stat says of the path where it could
// not tell (an error of -1).
FileStamp given_or_stat(const Io& io, const std::string& path, const FileStamp& stamp) {
  return stamp.error == -1 ? stamp_of(io, path) : stamp;
}

class CacheObservation final : public SearchObserver {
 public:
  CacheObservation(Engine& engine, PackageSet& set) : engine_(engine), set_(set) {}

  bool wants_dir_stamps() const override { return true; }
  void dir_examined(size_t, const std::string& path, bool, const FileStamp& stamp) override {
    engine_.observe(set_, path, given_or_stat(engine_.io, path, stamp));
  }
  void stat_seen(const std::string& path, const FileStamp& stamp) override { engine_.observe(set_, path, stamp); }
  // A name that is not there at all shows in the directory's stamp; a link
  // whose target is missing does not.
  void entry_missing(const std::string& path, int error) override {
    struct stat link_info;
    if (error != ENOENT || engine_.io.lstat(path.c_str(), &link_info) == 0)
      engine_.observe(set_, path, FileStamp::failed(error));
  }
  void file_read(const std::string& path, const FileStamp& stamp, bool read) override {
    if (read) engine_.observe(set_, path, stamp);
  }

 private:
  Engine& engine_;
  PackageSet& set_;
};

class InputRecorder final : public SearchObserver {
 public:
  InputRecorder(InputLog& log, const Io& io) : log_(log), io_(io) {}

  bool wants_each_probe() const override { return true; }
  void dir_examined(size_t dir, const std::string&, bool opened, const FileStamp&) override {
    log_.dirs[dir].consulted = true;
    log_.dirs[dir].opened = opened;
  }
  void dir_listed(size_t dir) override { log_.dirs[dir].listed = true; }
  void probed(size_t dir, std::string_view entry, InputLog::Found result) override {
    log_.add_probe(dir, entry, result);
  }
  // A link among the names looked for that leads to no regular file makes
  // its target an input of the answers: the target may appear, or become a
  // file.
  void not_regular(const std::string& path) override {
    struct stat entry;
    if (io_.lstat(path.c_str(), &entry) != 0 || !S_ISLNK(entry.st_mode)) return;
    char target[4096];
    const ssize_t length = io_.readlink(path.c_str(), target, sizeof target);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof target) return;
    std::string resolved(target, static_cast<size_t>(length));
    if (resolved[0] != '/') resolved = std::string(path_get_dirname(path)) + "/" + resolved;
    log_.add_file(resolved, stamp_of(io_, resolved));
  }
  // The file is an input however reading it ends: read, refused, or not
  // readable at all (then stat tells what is there).
  void file_read(const std::string& path, const FileStamp& stamp, bool) override {
    log_.add_file(path, given_or_stat(io_, path, stamp));
  }

 private:
  InputLog& log_;
  const Io& io_;
};

// As the cache's observation, but every file tried counts: a file named by
// its path that was not there is an input too.
class StampNotes final : public SearchObserver {
 public:
  StampNotes(AnswerStamps& stamps, const Io& io) : stamps_(stamps), io_(io) {}

  bool wants_links_told() const override { return true; }
  bool takes_probe_stamps() const override { return true; }
  bool wants_dir_stamps() const override { return true; }
  void dir_examined(size_t, const std::string& path, bool, const FileStamp& stamp) override {
    stamps_.note(path, given_or_stat(io_, path, stamp));
  }
  void stat_seen(const std::string& path, const FileStamp& stamp) override { stamps_.note(path, stamp); }
  // A name that is not there at all shows in the directory's stamp; a link
  // that leads nowhere is told (not_regular, then entry_missing) and takes
  // the error the search's stat gave, one that leads to no regular file
  // what that stat saw (stat_seen). Never a stat of the path now: a link
  // among its components may lead elsewhere by then.
  void not_regular(const std::string& path) override { link_told_ = path; }
  void entry_missing(const std::string& path, int error) override {
    if (error != ENOENT || path == link_told_) stamps_.note(path, FileStamp::failed(error));
    link_told_.clear();
  }
  // A file is stamped as the read saw it. One whose open failed with no
  // stamp (a file that may not be read, not found as a regular entry of a
  // directory held open) keeps that: a stat of its path now may find
  // another file, and the record is not written.
  void file_read(const std::string& path, const FileStamp& stamp, bool) override { stamps_.note(path, stamp); }

 private:
  AnswerStamps& stamps_;
  const Io& io_;
  std::string link_told_;  // the entry not_regular told of last
};

}  // namespace

std::unique_ptr<SearchObserver> observe_for_cache(Engine& engine, PackageSet& set) {
  return std::make_unique<CacheObservation>(engine, set);
}

std::unique_ptr<SearchObserver> record_inputs_in(InputLog& log, const Io& io) {
  return std::make_unique<InputRecorder>(log, io);
}

std::unique_ptr<SearchObserver> note_stamps_in(AnswerStamps& stamps, const Io& io) {
  return std::make_unique<StampNotes>(stamps, io);
}

}  // namespace lodex::impl
