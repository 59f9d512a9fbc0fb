// The file-system calls lodex makes, behind one seam: the system's, or a
// stand-in that tests put in their place to make calls fail.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <string_view>

namespace lodex::impl {

// Each call behaves as the system call of the same name: -1 (or null) with
// errno set on failure. Nothing here retries.
class Io {
 public:
  virtual ~Io() = default;
  virtual int open(const char* path, int flags, mode_t mode) const;
  virtual ssize_t read(int fd, void* buffer, size_t size) const;
  virtual ssize_t write(int fd, const void* data, size_t size) const;
  virtual int close(int fd) const;
  virtual int fstat(int fd, struct stat* info) const;
  virtual int stat(const char* path, struct stat* info) const;
  virtual int lstat(const char* path, struct stat* info) const;
  virtual ssize_t readlink(const char* path, char* buffer, size_t size) const;
  virtual DIR* opendir(const char* path) const;
  virtual struct dirent* readdir(DIR* dir) const;
  virtual int closedir(DIR* dir) const;
};

// The system's calls.
const Io& system_io();

// Errors that mean a name is not there for lodex (it does not exist, is not
// reachable, or may not be read) rather than that the system failed.
bool is_absence(int error);

// The helpers below retry calls that a signal interrupted.

// Opens for reading; -1 with errno on failure. Unless it may block, a FIFO
// opens at once and reads as empty.
int open_for_reading(const Io& io, const char* path, bool may_block);
// Reads until the end of the file into content (appending); false with
// errno on failure. info is what fstat said of fd, if that is known.
bool read_to_end(const Io& io, int fd, std::string& content, const struct stat* info = nullptr);
// Writes all of data; false with errno on failure (a write that makes no
// progress counts as ENOSPC).
bool write_all(const Io& io, int fd, std::string_view data);
// Closes; an interrupted close has closed the descriptor too.
int close_fd(const Io& io, int fd);
int stat_path(const Io& io, const char* path, struct stat* info);

}  // namespace lodex::impl
