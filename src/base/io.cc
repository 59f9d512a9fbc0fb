/*
 * Forwards file-system calls to the system through virtual methods, and builds on them the helpers
 * that retry interrupted calls and carry on after partial reads and writes. The base class reaches
 * a name in a directory by its joined path, while the system's object uses the directory's
 * descriptor. read_file chains the helpers: open, fstat, check the kind, read to the end, close.
 * Failures are told through errno, so it has to be taken before a later call can change it.
 */
#include "base/io.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace lodex::impl {

int Io::open(const char* path, int flags, mode_t mode) const { return ::open(path, flags, mode); }
ssize_t Io::read(int fd, void* buffer, size_t size) const { return ::read(fd, buffer, size); }
ssize_t Io::write(int fd, const void* data, size_t size) const { return ::write(fd, data, size); }
int Io::close(int fd) const { return ::close(fd); }
int Io::fstat(int fd, struct stat* info) const { return ::fstat(fd, info); }
int Io::stat(const char* path, struct stat* info) const { return ::stat(path, info); }
int Io::lstat(const char* path, struct stat* info) const { return ::lstat(path, info); }
ssize_t Io::readlink(const char* path, char* buffer, size_t size) const { return ::readlink(path, buffer, size); }
char* Io::realpath(const char* path, char* resolved) const { return ::realpath(path, resolved); }
DIR* Io::opendir(const char* path) const { return ::opendir(path); }
struct dirent* Io::readdir(DIR* dir) const { return ::readdir(dir); }
int Io::closedir(DIR* dir) const { return ::closedir(dir); }
int Io::mkostemp(char* pattern, int flags) const { return ::mkostemp(pattern, flags); }
int Io::fchmod(int fd, mode_t mode) const { return ::fchmod(fd, mode); }
int Io::rename(const char* from, const char* to) const { return ::rename(from, to); }
int Io::unlink(const char* path) const { return ::unlink(path); }

namespace {

std::string joined(const std::string& dir, const char* name) {
  std::string path;
  // One allocation holds the result: "/usr/lib" and "a.lx" need 8 + 1 + 4 = 13 characters.
  path.reserve(dir.size() + 1 + strlen(name));
  path.append(dir).append("/").append(name);
  return path;
}

}  // namespace

// The descriptor is ignored and the call goes through the virtual open, so a subclass that
// overrides only open also governs names in directories. stat_at and lstat_at work the same way.
int Io::open_at(int, const std::string& dir, const char* name, int flags, mode_t mode) const {
  return open(joined(dir, name).c_str(), flags, mode);
}
int Io::stat_at(int, const std::string& dir, const char* name, struct stat* info) const {
  return stat(joined(dir, name).c_str(), info);
}
int Io::lstat_at(int, const std::string& dir, const char* name, struct stat* info) const {
  return lstat(joined(dir, name).c_str(), info);
}

namespace {

// The system's calls, names in a directory asked of the directory itself.
class SystemIo : public Io {
 public:
  int open_at(int dir_fd, const std::string&, const char* name, int flags, mode_t mode) const override {
    return ::openat(dir_fd, name, flags, mode);
  }
  int stat_at(int dir_fd, const std::string&, const char* name, struct stat* info) const override {
    // Flags of 0 follow a symbolic link to its target, as stat does.
    return ::fstatat(dir_fd, name, info, 0);
  }
  int lstat_at(int dir_fd, const std::string&, const char* name, struct stat* info) const override {
    return ::fstatat(dir_fd, name, info, AT_SYMLINK_NOFOLLOW);
  }
};

const SystemIo kSystemIo;

}  // namespace

const Io& system_io() { return kSystemIo; }

// Errors outside this list, such as EMFILE or EIO, give false and so count as failures of the
// system.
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

int open_for_reading(const Io& io, const char* path, bool may_block, const NameInDir* in_dir) {
  // O_CLOEXEC keeps the descriptor out of programs started later, O_NOCTTY keeps a terminal from
  // becoming the controlling one, and O_NONBLOCK lets a FIFO open without waiting for a writer.
  const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | (may_block ? 0 : O_NONBLOCK);
  for (;;) {
    const int fd = in_dir ? io.open_at(in_dir->dir_fd, in_dir->dir, in_dir->name, flags, 0) : io.open(path, flags, 0);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

bool read_to_end(const Io& io, int fd, std::string& content, const struct stat* known) {
  // A regular file is read asking for one byte more than fstat says it
  // holds: a read that gives less than asked for has met its end. Only when
  // it gives all (the file grew meanwhile) are the rest read into a small
  // buffer until the end shows.
  struct stat asked;
  // A failed fstat is no error here: info stays null and the buffered loop below reads the file. A
  // regular file with a reported size of 0 goes there too, since some, as under /proc, have
  // content all the same.
  const struct stat* info = known ? known : io.fstat(fd, &asked) == 0 ? &asked : nullptr;
  if (info && S_ISREG(info->st_mode) && info->st_size > 0) {
    // For a file of 100 bytes, 101 are asked for; getting 100 shows the end without another read.
    // If all 101 arrive, ended stays false and reading goes on below.
    const size_t wanted = static_cast<size_t>(info->st_size) + 1;
    const size_t old_size = content.size();
    content.resize(old_size + wanted);
    size_t filled = 0;
    bool ended = false;
    while (filled < wanted && !ended) {
      const size_t asked_for = wanted - filled;
      const ssize_t n = io.read(fd, &content[old_size + filled], asked_for);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        // Takes back the room added, so a failure in this loop leaves content as the caller passed
        // it.
        content.resize(old_size);
        return false;
      }
      filled += static_cast<size_t>(n);
      ended = static_cast<size_t>(n) < asked_for;
    }
    content.resize(old_size + filled);
    if (ended) return true;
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

FileRead read_file(const Io& io, const char* path, bool may_block, std::string& content, struct stat& info,
                   int& error) {
  const int fd = open_for_reading(io, path, may_block);
  if (fd < 0) {
    error = errno;
    return FileRead::open_failed;
  }
  FileRead result = FileRead::read;
  // Asks the open descriptor rather than the path, so the kind checked is that of the very file
  // that will be read, even if the path is replaced meanwhile.
  if (io.fstat(fd, &info) != 0) {
    error = errno;
    result = FileRead::read_failed;
  } else if (!S_ISREG(info.st_mode) && !(may_block && S_ISFIFO(info.st_mode))) {
    result = FileRead::other_kind;
  } else if (!read_to_end(io, fd, content, &info)) {
    error = errno;
    result = FileRead::read_failed;
  }
  // error was set from errno before this point because closing may change errno. The result of
  // closing does not affect what was read.
  close_fd(io, fd);
  return result;
}

// length, not buffer.size(), tells where the content ends. A file of exactly 4096 bytes fills the
// first read, so the buffer doubles to 8192 and a second read, giving 0, shows the end.
bool read_regular_to_end(const Io& io, int fd, std::string& buffer, size_t& length) {
  if (buffer.size() < 4096) buffer.resize(4096);
  length = 0;
  for (;;) {
    const size_t asked = buffer.size() - length;
    const ssize_t n = io.read(fd, &buffer[length], asked);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    length += static_cast<size_t>(n);
    if (static_cast<size_t>(n) < asked) return true;
    buffer.resize(buffer.size() * 2);
  }
}

bool write_all(const Io& io, int fd, std::string_view data) {
  while (!data.empty()) {
    // A write may take only part: if 4 of 10 bytes go out, the next round offers the other 6. An
    // interrupted write is repeated with the same data, and empty data succeeds without a call.
    const ssize_t n = io.write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // Without this, a write that keeps returning 0 would loop forever; errno is set here because
    // such a write does not set it.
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
  // An interrupted close is not repeated: the number may already belong to a file another thread
  // has opened, which a second close would shut.
  return rc != 0 && errno == EINTR ? 0 : rc;
}

// Only EINTR leads to another try; other errors return -1 at once with errno intact for the
// caller.
int stat_path(const Io& io, const char* path, struct stat* info) {
  for (;;) {
    const int rc = io.stat(path, info);
    if (rc == 0 || errno != EINTR) return rc;
  }
}

int stat_in_dir(const Io& io, const NameInDir& file, struct stat* info) {
  for (;;) {
    const int rc = io.stat_at(file.dir_fd, file.dir, file.name, info);
    if (rc == 0 || errno != EINTR) return rc;
  }
}

int lstat_in_dir(const Io& io, const NameInDir& file, struct stat* info) {
  for (;;) {
    const int rc = io.lstat_at(file.dir_fd, file.dir, file.name, info);
    if (rc == 0 || errno != EINTR) return rc;
  }
}

}  // namespace lodex::impl
