// The file system with one call failing as the system may fail it, for the
// tests of what a failure leaves behind.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "base/io.h"

namespace lodex::impl {

// One kind of call fails with error on the paths that end in suffix: for
// read, on what was opened from such a path; readdir fails on every
// directory. Every other call is the system's.
class FailingIo final : public Io {
 public:
  enum class Call { none, open, read, stat, opendir, readdir };
  FailingIo(Call call, std::string suffix, int error) : call_(call), suffix_(std::move(suffix)), error_(error) {}

  int open(const char* path, int flags, mode_t mode) const override;
  ssize_t read(int fd, void* buffer, size_t size) const override;
  // stat and lstat alike.
  int stat(const char* path, struct stat* info) const override;
  int lstat(const char* path, struct stat* info) const override;
  DIR* opendir(const char* path) const override;
  struct dirent* readdir(DIR* dir) const override;

 private:
  bool fails(Call call, const char* path) const;
  int fail() const;

  Call call_;
  std::string suffix_;
  int error_;
  mutable int failing_fd_ = -1;
};

}  // namespace lodex::impl
