// What a client keeps from one run to the next: the records of package
// files, the listings of search directories and whole package sets, each
// used again only while stat shows the files it came from unchanged.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/file_stamp.h"
#include "engine/package_set.h"
#include "reader/package_file.h"

namespace lodex::impl {

// The records of files read with one choice of loading switches and global
// variables, and the last package set built from them.
class PackageStore {
 public:
  // The record of the file at path when it was read with this stamp and can
  // be trusted; otherwise null.
  const PackageFile* find(const std::string& path, const FileStamp& stamp) const;
  // Keeps a record (replacing an older one of the path) and returns it.
  const PackageFile* keep(const std::string& path, const FileStamp& stamp, bool trusted,
                          PackageFilePtr file);
  // Records replaced since drop_retired(): a set filled meanwhile may point
  // to them, so it is not kept, and they live until it is gone.
  bool has_retired() const { return !retired_.empty(); }
  void drop_retired() { retired_.clear(); }

  std::unique_ptr<PackageSet> set;

 private:
  struct Record {
    FileStamp stamp;
    bool trusted = false;
    PackageFilePtr file;
  };
  std::unordered_map<std::string, Record> records_;
  std::vector<PackageFilePtr> retired_;
};

class PackageCache {
 public:
  // The store for a key (loading switches and global variables); the least
  // recently used one goes when there are too many.
  PackageStore& store(const std::string& key);

  // A directory's entries in the order the system gave them, when it was
  // read with this stamp and can be trusted; otherwise null.
  std::shared_ptr<const DirListing> listing(const std::string& dir, const FileStamp& stamp) const;
  void keep_listing(const std::string& dir, const FileStamp& stamp, bool trusted,
                    std::shared_ptr<const DirListing> listing);

  void clear();

  // A file changed this close to the time it was read may change again
  // without its stamp showing it (the clock ticks coarsely), so what was
  // read from it is not used again.
  int64_t recent_ns = 2'000'000'000;

 private:
  static constexpr size_t kMaxStores = 8;
  std::vector<std::pair<std::string, std::unique_ptr<PackageStore>>> stores_;  // most recent first
  struct Listing {
    FileStamp stamp;
    bool trusted = false;
    std::shared_ptr<const DirListing> entries;
  };
  std::unordered_map<std::string, Listing> listings_;
};

}  // namespace lodex::impl
