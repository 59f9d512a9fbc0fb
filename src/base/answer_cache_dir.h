// The directory of the answer cache (LODEX_CACHE_DIR): opened only when it
// is safe to trust, its records read and written by name, and its size kept
// under a limit.
//
// In the directory: NAME.lxr, a record (see answer_record.h); .tmp-RANDOM, a
// record being written, renamed to its name when whole; "ledger", the
// running total of the records' bytes. Nothing in it is followed through a
// link, and nothing that is not a regular file is read or replaced. Only
// files by exactly those names (NAME and RANDOM in lowercase hexadecimal, a
// ledger of at most 8 bytes) are counted, removed or written over: other
// files by like names stay as they are.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace lodex::impl {

constexpr uint64_t kDefaultCacheMaxBytes = 10 * 1024 * 1024;
// A file larger than this is no record of a run.
constexpr off_t kMaxRecordSize = 64 * 1024 * 1024;

// The cache directory of a run. A directory that may not be used has fd -1
// and says why in refusal (empty when no directory was named).
class CacheDir {
 public:
  // Opens the directory at path, creating it (mode 0700, and its missing
  // parents alike) when it is missing and create is set. It is used only
  // when it is a directory, not a link, owned by the user the process runs
  // as, and writable by nobody else.
  static CacheDir open(const char* path, bool create = true);

  CacheDir() = default;
  ~CacheDir();
  CacheDir(CacheDir&& other) noexcept;
  CacheDir& operator=(CacheDir&& other) noexcept;
  CacheDir(const CacheDir&) = delete;
  CacheDir& operator=(const CacheDir&) = delete;

  bool usable() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  const std::string& refusal() const { return refusal_; }

  // Writes a record under its name, whole or not at all, then removes the
  // oldest records while the records' bytes pass max_bytes. False when it
  // could not be written (a full disk, say); nothing half-written stays.
  bool write(const std::string& name, std::string_view bytes, uint64_t max_bytes) const;

  struct Stats {
    uint64_t records = 0;
    uint64_t bytes = 0;
    int error = 0;  // why the directory could not be listed (then the counts are not all)
  };
  Stats stats() const;
  // Removes every record and unfinished one; false when one could not be
  // removed, or the directory could not be listed.
  bool clear() const;

 private:
  int fd_ = -1;
  std::string path_;
  std::string refusal_;
};

// Why a directory, as stat tells of it, may not hold the answer cache of
// the user a process runs as; null when it may. (The front end asks this
// too, without the C library.)
inline const char* cache_dir_fault(const struct stat& info, uid_t user) {
  if (info.st_uid != user) return "it belongs to another user";
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return "it is writable by users other than its owner";
  return nullptr;
}

// The file name of the record for a key.
std::string record_name(std::string_view key);

// LODEX_CACHE_MAX's value: a number of bytes, with an optional K, M or G
// (powers of 1024); the default when unset, empty or not such a number.
uint64_t cache_max_bytes(const char* value);

}  // namespace lodex::impl
