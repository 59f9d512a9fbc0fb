/*
 * Looks up and replaces what is kept between runs. A lookup answers only when the entry is trusted
 * and its stamp equals the one passed in; a stale entry stays until a newer one overwrites it.
 */
#include "engine/package_cache.h"

#include <algorithm>

namespace lodex::impl {

const PackageFile* PackageStore::find(const std::string& path, const FileStamp& stamp) const {
  auto it = records_.find(path);
  if (it == records_.end() || !it->second.trusted || it->second.stamp != stamp) return nullptr;
  return it->second.file.get();
}

const PackageFile* PackageStore::keep(const std::string& path, const FileStamp& stamp,
                                      bool trusted, PackageFilePtr file) {
  Record& record = records_[path];
  // The old record has to be moved out before the assignment below, which would otherwise delete
  // it.
  if (record.file) retired_.push_back(std::move(record.file));
  record.stamp = stamp;
  record.trusted = trusted;
  record.file = std::move(file);
  return record.file.get();
}

PackageStore& PackageCache::store(const std::string& key) {
  auto it = std::find_if(stores_.begin(), stores_.end(),
                         [&](const auto& entry) { return entry.first == key; });
  if (it == stores_.end()) {
    // The last store is the least recently used; references to it end here.
    if (stores_.size() == kMaxStores) stores_.pop_back();
    stores_.insert(stores_.begin(), {key, std::make_unique<PackageStore>()});
  } else if (it != stores_.begin()) {
    // Moves the store to the front and keeps the others in order: A B C becomes C A B when C is
    // asked for.
    std::rotate(stores_.begin(), it, it + 1);
  }
  return *stores_.front().second;
}

std::shared_ptr<const DirListing> PackageCache::listing(const std::string& dir, const FileStamp& stamp) const {
  auto it = listings_.find(dir);
  if (it == listings_.end() || !it->second.trusted || it->second.stamp != stamp) return nullptr;
  return it->second.entries;
}

void PackageCache::keep_listing(const std::string& dir, const FileStamp& stamp, bool trusted,
                                std::shared_ptr<const DirListing> entries) {
  Listing& listing = listings_[dir];
  listing.stamp = stamp;
  listing.trusted = trusted;
  listing.entries = std::move(entries);
}

void PackageCache::clear() {
  stores_.clear();
  listings_.clear();
}

}  // namespace lodex::impl
