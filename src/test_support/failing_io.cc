/*
 * Each override either sets errno and returns its call's failure value, or passes the call on to
 * Io. Since a read carries no path, open remembers the descriptor of a matching file and read
 * compares against it.
 */
#include "test_support/failing_io.h"

#include <cerrno>
#include <string_view>

namespace lodex::impl {

bool FailingIo::fails(Call call, const char* path) const {
  const std::string_view name(path);
  // The length check keeps the subtraction from wrapping. For suffix "b.lx", "/a/b.lx" is compared
  // from offset 3 (7 - 4); an empty suffix matches every path.
  return call_ == call && name.size() >= suffix_.size() &&
         name.compare(name.size() - suffix_.size(), suffix_.size(), suffix_) == 0;
}

int FailingIo::fail() const {
  errno = error_;
  return -1;
}

int FailingIo::open(const char* path, int flags, mode_t mode) const {
  if (fails(Call::open, path)) return fail();
  const int fd = Io::open(path, flags, mode);
  // The open itself succeeds; one slot holds the latest matching descriptor.
  if (fd >= 0 && fails(Call::read, path)) failing_fd_ = fd;
  return fd;
}

ssize_t FailingIo::read(int fd, void* buffer, size_t size) const {
  if (call_ == Call::read && fd == failing_fd_) return fail();
  return Io::read(fd, buffer, size);
}

int FailingIo::stat(const char* path, struct stat* info) const {
  return fails(Call::stat, path) ? fail() : Io::stat(path, info);
}

int FailingIo::lstat(const char* path, struct stat* info) const {
  return fails(Call::stat, path) ? fail() : Io::lstat(path, info);
}

DIR* FailingIo::opendir(const char* path) const {
  if (!fails(Call::opendir, path)) return Io::opendir(path);
  errno = error_;
  return nullptr;
}

struct dirent* FailingIo::readdir(DIR* dir) const {
  if (call_ != Call::readdir) return Io::readdir(dir);
  errno = error_;
  return nullptr;
}

}  // namespace lodex::impl
