#include "base/io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace lodex::impl {

int Io::open(const char* path, int flags, mode_t mode) const { return ::open(path, flags, mode); }
ssize_t Io::read(int fd, void* buffer, size_t size) const { return ::read(fd, buffer, size); }
ssize_t Io::write(int fd, const void* data, size_t size) const { return ::write(fd, data, size); }
int Io::close(int fd) const { return ::close(fd); }
int Io::fstat(int fd, struct stat* info) const { return ::fstat(fd, info); }
int Io::stat(const char* path, struct stat* info) const { return ::stat(path, info); }
int Io::lstat(const char* path, struct stat* info) const { return ::lstat(path, info); }
ssize_t Io::readlink(const char* path, char* buffer, size_t size) const { return ::readlink(path, buffer, size); }
DIR* Io::opendir(const char* path) const { return ::opendir(path); }
struct dirent* Io::readdir(DIR* dir) const { return ::readdir(dir); }
int Io::closedir(DIR* dir) const { return ::closedir(dir); }

namespace {
const Io kSystemIo;
}  // namespace

const Io& system_io() { return kSystemIo; }

bool is_absence(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
    case EACCES:
    case EPERM:
    case ELOOP:
    case ENAMETOOLONG:
      return true;
  }
  return false;
}

int open_for_reading(const Io& io, const char* path, bool may_block) {
  const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | (may_block ? 0 : O_NONBLOCK);
  for (;;) {
    const int fd = io.open(path, flags, 0);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

bool read_to_end(const Io& io, int fd, std::string& content, const struct stat* known) {
  // One read of the size fstat gives; then reads into a small buffer until
  // the end shows (the file may have grown meanwhile).
  struct stat asked;
  const struct stat* info = known ? known : io.fstat(fd, &asked) == 0 ? &asked : nullptr;
  if (info && S_ISREG(info->st_mode) && info->st_size > 0) {
    const size_t size = static_cast<size_t>(info->st_size);
    const size_t old_size = content.size();
    content.resize(old_size + size);
    size_t filled = 0;
    while (filled < size) {
      const ssize_t n = io.read(fd, &content[old_size + filled], size - filled);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        content.resize(old_size);
        return false;
      }
      if (n == 0) break;
      filled += static_cast<size_t>(n);
    }
    content.resize(old_size + filled);
    if (filled < size) return true;  // it shrank: this was its end
  }
  char buffer[16384];
  for (;;) {
    const ssize_t n = io.read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    content.append(buffer, static_cast<size_t>(n));
  }
}

bool write_all(const Io& io, int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = io.write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

int close_fd(const Io& io, int fd) {
  const int rc = io.close(fd);
  return rc != 0 && errno == EINTR ? 0 : rc;
}

int stat_path(const Io& io, const char* path, struct stat* info) {
  for (;;) {
    const int rc = io.stat(path, info);
    if (rc == 0 || errno != EINTR) return rc;
  }
}

}  // namespace lodex::impl
