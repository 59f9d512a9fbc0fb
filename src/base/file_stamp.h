// What stat says of a path, compared to tell whether it changed.
#pragma once

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "base/io.h"

namespace lodex::impl {

struct FileStamp {
  int error = 0;  // stat's error number; the fields below count only when it is 0
  dev_t dev = 0;
  ino_t ino = 0;
  mode_t mode = 0;
  uid_t uid = 0;
  gid_t gid = 0;
  off_t size = 0;
  int64_t mtime_ns = 0;
  int64_t ctime_ns = 0;

  static FileStamp of(const struct stat& info) {
    FileStamp stamp;
    stamp.dev = info.st_dev;
    stamp.ino = info.st_ino;
    stamp.mode = info.st_mode;
    stamp.uid = info.st_uid;
    stamp.gid = info.st_gid;
    stamp.size = info.st_size;
    stamp.mtime_ns = int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    stamp.ctime_ns = int64_t(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    return stamp;
  }
  static FileStamp failed(int error) {
    FileStamp stamp;
    stamp.error = error;
    return stamp;
  }

  bool operator==(const FileStamp& other) const {
    if (error != 0 || other.error != 0) return error == other.error;
    return dev == other.dev && ino == other.ino && mode == other.mode && uid == other.uid &&
           gid == other.gid && size == other.size && mtime_ns == other.mtime_ns &&
           ctime_ns == other.ctime_ns;
  }
  bool operator!=(const FileStamp& other) const { return !(*this == other); }

  // Changed at or after the time given: a later change within the same
  // clock tick would leave the stamp as it is, so it proves nothing.
  bool recent(int64_t since_ns) const {
    return error == 0 && (mtime_ns >= since_ns || ctime_ns >= since_ns);
  }
};

// What stat says of the path now.
inline FileStamp stamp_of(const Io& io, const std::string& path) {
  struct stat info;
  return stat_path(io, path.c_str(), &info) == 0 ? FileStamp::of(info) : FileStamp::failed(errno);
}

}  // namespace lodex::impl
