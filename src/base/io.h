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
  // With a null resolved, the path made is malloc's, for the caller to free.
  virtual char* realpath(const char* path, char* resolved) const;
  virtual DIR* opendir(const char* path) const;
  virtual struct dirent* readdir(DIR* dir) const;
  virtual int closedir(DIR* dir) const;
  // The calls that make a file in place of another: a new file under a
  // name nobody can predict (pattern ends in XXXXXX, replaced by the name
  // made), its mode, the name it takes, and one removed.
  virtual int mkostemp(char* pattern, int flags) const;
  virtual int fchmod(int fd, mode_t mode) const;
  virtual int rename(const char* from, const char* to) const;
  virtual int unlink(const char* path) const;

  // open and stat of a name in a directory the caller holds open (its
  // descriptor), as openat and fstatat do them: the system's calls need not
  // walk the directory's path again. dir is that path: a stand-in joins it
  // with the name and asks open or stat, and so do these unless the
  // system's calls take their place (system_io()).
  virtual int open_at(int dir_fd, const std::string& dir, const char* name, int flags, mode_t mode) const;
  virtual int stat_at(int dir_fd, const std::string& dir, const char* name, struct stat* info) const;
  // The same as lstat: a link is not followed.
  virtual int lstat_at(int dir_fd, const std::string& dir, const char* name, struct stat* info) const;
};

// The system's calls.
const Io& system_io();

// Errors that mean a name is not there for lodex (it does not exist, is not
// reachable, or may not be read) rather than that the system failed.
bool is_absence(int error);

// The helpers below retry calls that a signal interrupted.

// A name in a directory the caller holds open, for the calls that take one.
struct NameInDir {
  int dir_fd;
  const std::string& dir;
  const char* name;
};

// Opens for reading; -1 with errno on failure. Unless it may block, a FIFO
// opens at once and reads as empty. With in_dir, the file is that name of
// the directory (and path is where it lies).
int open_for_reading(const Io& io, const char* path, bool may_block, const NameInDir* in_dir = nullptr);
// Reads until the end of the file into content (appending); false with
// errno on failure. info is what fstat said of fd, if that is known.
bool read_to_end(const Io& io, int fd, std::string& content, const struct stat* info = nullptr);
// The same for a file known to be a regular one, without asking its size:
// reads into buffer from its start, until a read gives less than it asked
// for (which for a regular file is its end), and gives the length read. The
// buffer only grows: what it held before is room, not filled in again.
bool read_regular_to_end(const Io& io, int fd, std::string& buffer, size_t& length);
// How reading a whole file went.
enum class FileRead {
  read,         // content holds the file
  other_kind,   // what opened is not a file to read (info says what): not read
  open_failed,  // error holds open's errno
  read_failed,  // error holds the errno of fstat or read
};
// Opens path for reading (as open_for_reading does, without waiting unless
// may_block) and reads it to its end into content (appending), when it is
// a regular file or, with may_block, a FIFO (which ends with its writer):
// a directory or a device (which may never end) is not read. info gets what
// fstat said of it. The file is closed again in every case.
FileRead read_file(const Io& io, const char* path, bool may_block, std::string& content, struct stat& info,
                   int& error);
// Writes all of data; false with errno on failure (a write that makes no
// progress counts as ENOSPC).
bool write_all(const Io& io, int fd, std::string_view data);
// Closes; an interrupted close has closed the descriptor too.
int close_fd(const Io& io, int fd);
int stat_path(const Io& io, const char* path, struct stat* info);
int stat_in_dir(const Io& io, const NameInDir& file, struct stat* info);
int lstat_in_dir(const Io& io, const NameInDir& file, struct stat* info);

}  // namespace lodex::impl
