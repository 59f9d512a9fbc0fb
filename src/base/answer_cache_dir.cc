#include "base/answer_cache_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "base/answer_record.h"
#include "base/hex.h"
#include "base/io.h"
#include "base/text.h"

namespace lodex::impl {

namespace {

constexpr char kRecordSuffix[] = ".lxr";
constexpr char kTemporaryPrefix[] = ".tmp-";
constexpr char kLedger[] = "ledger";
// The bytes of randomness in an unfinished record's name, and of the
// ledger's total.
constexpr size_t kRandomBytes = 8;
constexpr size_t kLedgerBytes = 8;
// Past the limit, records go until this share of it is left, so that the
// next few writes need not count the directory again.
constexpr uint64_t kKeepPercent = 75;
// An unfinished record this old was left by a run that died.
constexpr time_t kStaleTemporarySeconds = 3600;

std::string random_suffix() {
  unsigned char bytes[kRandomBytes];
  if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    // No entropy yet: the time and the process still make a name no other
    // writer takes (the file is created exclusively all the same).
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    const uint64_t mixed = fnv1a64(std::string_view(reinterpret_cast<const char*>(&now), sizeof now)) ^
                           (static_cast<uint64_t>(getpid()) << 32);
    memcpy(bytes, &mixed, sizeof bytes);
  }
  return hex_string(std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes));
}

// The names of the files this code writes: a record, 32 digits of its key's
// hash and the suffix; an unfinished one, the prefix and 16 random digits;
// each in lowercase hexadecimal. Nothing else in the directory is counted or
// removed: a directory named by mistake (a home or a shared cache directory)
// may hold files of other programs by like names.
bool is_record_name(std::string_view name) {
  return name.size() == kRecordNameSize - 1 && ends_with(name, kRecordSuffix) &&
         is_hex_digits(name.substr(0, name.size() - (sizeof kRecordSuffix - 1)));
}

bool is_temporary_name(std::string_view name) {
  return name.size() == sizeof kTemporaryPrefix - 1 + 2 * kRandomBytes && starts_with(name, kTemporaryPrefix) &&
         is_hex_digits(name.substr(sizeof kTemporaryPrefix - 1));
}

// A ledger is a regular file that holds the bytes of a total, or fewer
// when it is new or a write of it failed (then the directory is counted
// again); a larger file by that name is not one, and is neither written nor
// removed.
bool is_ledger(const struct stat& info) {
  return S_ISREG(info.st_mode) && info.st_size >= 0 && static_cast<size_t>(info.st_size) <= kLedgerBytes;
}

struct Entry {
  int64_t mtime_ns;
  std::string name;
  uint64_t size;
  bool temporary;  // an unfinished record, not a record
};

// The records (and unfinished ones) in the directory. Unfinished records of
// runs that died long ago are removed on the way. Sets error when the
// directory could not be listed whole (a directory its owner may not
// search, say).
std::vector<Entry> list_records(int dir_fd, bool remove_stale, int* error = nullptr) {
  std::vector<Entry> entries;
  const int fd = openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = fd < 0 ? nullptr : fdopendir(fd);
  if (dir == nullptr) {
    if (error) *error = errno;
    if (fd >= 0) ::close(fd);
    return entries;
  }
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(dir);
    if (entry == nullptr) {
      if (errno != 0 && error) *error = errno;
      break;
    }
    const std::string_view name = entry->d_name;
    const bool record = is_record_name(name);
    const bool temporary = is_temporary_name(name);
    if (!record && !temporary) continue;
    struct stat info;
    if (fstatat(dir_fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) continue;
    if (temporary && remove_stale && info.st_mtim.tv_sec + kStaleTemporarySeconds < now.tv_sec) {
      unlinkat(dir_fd, entry->d_name, 0);
      continue;
    }
    entries.push_back({int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec, std::string(name),
                       static_cast<uint64_t>(info.st_size), temporary});
  }
  closedir(dir);
  return entries;
}

// Counts the directory again and removes the oldest records until what is
// left is well under the limit. Returns the bytes left.
uint64_t shrink(int dir_fd, uint64_t max_bytes) {
  std::vector<Entry> entries = list_records(dir_fd, true);
  uint64_t total = 0;
  for (const Entry& entry : entries) total += entry.size;
  if (total <= max_bytes) return total;
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.mtime_ns < b.mtime_ns; });
  const uint64_t keep = max_bytes / 100 * kKeepPercent;
  for (const Entry& entry : entries) {
    if (total <= keep) break;
    if (entry.temporary) continue;  // another run is writing it
    if (unlinkat(dir_fd, entry.name.c_str(), 0) == 0 || errno == ENOENT) total -= entry.size;
  }
  return total;
}

// Adds a change of the records' bytes to the ledger, and shrinks the
// directory when the total passes the limit. The ledger is locked while it
// is read and written, so that writers at once each count.
void account(int dir_fd, int64_t change, uint64_t max_bytes) {
  const int fd = openat(dir_fd, kLedger, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0 || !is_ledger(info) || flock(fd, LOCK_EX) != 0) {
    // No ledger to keep (another program's file or link by its name, or
    // none could be made): the directory is counted each time instead.
    if (change > 0) shrink(dir_fd, max_bytes);
    if (fd >= 0) ::close(fd);
    return;
  }
  unsigned char bytes[kLedgerBytes] = {0};
  uint64_t total = 0;
  bool known = pread(fd, bytes, sizeof bytes, 0) == static_cast<ssize_t>(sizeof bytes);
  for (size_t i = sizeof bytes; i-- > 0;) total = (total << 8) | bytes[i];
  if (!known) {
    total = shrink(dir_fd, max_bytes);  // counted afresh, the new record among them
  } else {
    total = change < 0 && static_cast<uint64_t>(-change) > total ? 0 : total + static_cast<uint64_t>(change);
    if (total > max_bytes) total = shrink(dir_fd, max_bytes);
  }
  for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<unsigned char>((total >> (8 * i)) & 0xff);
  if (pwrite(fd, bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) ftruncate(fd, 0);
  ::close(fd);
}

// Makes the directory path, and first each of its parents that is missing,
// as mkdir -p does; each is the user's own, mode 0700, as a cache directory
// and the ~/.cache it may lie in are made. True when path is there now
// (another process may have made it meanwhile); errno tells why not.
bool make_directories(const std::string& path) {
  if (mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) return true;
  const size_t slash = path.find_last_of('/');
  if (errno != ENOENT || slash == std::string::npos || slash == 0) return false;
  return make_directories(path.substr(0, slash)) && (mkdir(path.c_str(), 0700) == 0 || errno == EEXIST);
}

}  // namespace

CacheDir CacheDir::open(const char* given, bool create) {
  CacheDir dir;
  dir.path_ = given;
  // A trailing slash would make open follow a link in the last place.
  while (dir.path_.size() > 1 && dir.path_.back() == '/') dir.path_.pop_back();
  const char* path = dir.path_.c_str();
  int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT && create && make_directories(dir.path_))
    fd = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    struct stat info;
    if (lstat(path, &info) == 0 && S_ISLNK(info.st_mode))
      dir.refusal_ = "it is a symbolic link";
    else if (error == ENOTDIR || error == EEXIST)
      dir.refusal_ = "it is not a directory";
    else
      dir.refusal_ = std::string("it cannot be opened: ") + strerror(error);
    return dir;
  }
  struct stat info;
  if (fstat(fd, &info) != 0) {
    dir.refusal_ = std::string("it cannot be examined: ") + strerror(errno);
  } else if (const char* fault = cache_dir_fault(info, geteuid())) {
    dir.refusal_ = fault;
  } else {
    dir.fd_ = fd;
    return dir;
  }
  ::close(fd);
  return dir;
}

CacheDir::~CacheDir() {
  if (fd_ >= 0) ::close(fd_);
}

CacheDir::CacheDir(CacheDir&& other) noexcept
    : fd_(other.fd_), path_(std::move(other.path_)), refusal_(std::move(other.refusal_)) {
  other.fd_ = -1;
}

CacheDir& CacheDir::operator=(CacheDir&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
    path_ = std::move(other.path_);
    refusal_ = std::move(other.refusal_);
  }
  return *this;
}

bool CacheDir::write(const std::string& name, std::string_view bytes, uint64_t max_bytes) const {
  const std::string temporary = kTemporaryPrefix + random_suffix();
  const int fd = openat(fd_, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool written = write_all(system_io(), fd, bytes);
  const bool closed = ::close(fd) == 0;
  // What is in the record's place is replaced only when it is a record.
  struct stat old;
  const bool occupied = fstatat(fd_, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
  if (!written || !closed || (occupied && !S_ISREG(old.st_mode)) ||
      renameat(fd_, temporary.c_str(), fd_, name.c_str()) != 0) {
    unlinkat(fd_, temporary.c_str(), 0);
    return false;
  }
  account(fd_, static_cast<int64_t>(bytes.size()) - (occupied ? static_cast<int64_t>(old.st_size) : 0), max_bytes);
  return true;
}

CacheDir::Stats CacheDir::stats() const {
  Stats stats;
  for (const Entry& entry : list_records(fd_, false, &stats.error)) {
    if (entry.temporary) continue;
    ++stats.records;
    stats.bytes += entry.size;
  }
  return stats;
}

bool CacheDir::clear() const {
  int error = 0;
  const std::vector<Entry> entries = list_records(fd_, false, &error);
  bool cleared = error == 0;
  for (const Entry& entry : entries)
    if (unlinkat(fd_, entry.name.c_str(), 0) != 0 && errno != ENOENT) cleared = false;
  struct stat ledger;
  if (fstatat(fd_, kLedger, &ledger, AT_SYMLINK_NOFOLLOW) == 0 && is_ledger(ledger) && unlinkat(fd_, kLedger, 0) != 0 &&
      errno != ENOENT)
    cleared = false;
  return cleared;
}

std::string record_name(std::string_view key) {
  char name[kRecordNameSize];
  record_file_name(key, name);
  return name;
}

uint64_t cache_max_bytes(const char* value) {
  if (value == nullptr || *value == '\0') return kDefaultCacheMaxBytes;
  uint64_t number = 0;
  const char* p = value;
  for (; *p >= '0' && *p <= '9'; ++p) {
    const uint64_t digit = static_cast<uint64_t>(*p - '0');
    if (number > (UINT64_MAX - digit) / 10) return kDefaultCacheMaxBytes;
    number = number * 10 + digit;
  }
  if (p == value) return kDefaultCacheMaxBytes;
  int shift = 0;
  if (*p == 'K' || *p == 'k') shift = 10;
  if (*p == 'M' || *p == 'm') shift = 20;
  if (*p == 'G' || *p == 'g') shift = 30;
  if (shift != 0) ++p;
  if (*p != '\0' || number > (UINT64_MAX >> shift)) return kDefaultCacheMaxBytes;
  return number << shift;
}

}  // namespace lodex::impl
