#include "tools/inspect/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

namespace lodex::inspect {

namespace {

// Links followed before the chain counts as a loop, as the kernel counts.
constexpr int kMaxLinks = 40;

// An open descriptor, closed at the end of its scope unless closed before.
class Descriptor {
 public:
  Descriptor(const lodex::impl::Io& io, int fd) : io_(io), fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) io_.close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  // Closes it; false with errno when the kernel reports a failed write.
  bool close() {
    const int fd = fd_;
    fd_ = -1;
    return io_.close(fd) == 0;
  }

 private:
  const lodex::impl::Io& io_;
  int fd_;
};

// A temporary file's name, removed at the end of its scope unless kept.
class TemporaryName {
 public:
  TemporaryName(const lodex::impl::Io& io, std::string path) : io_(io), path_(std::move(path)) {}
  ~TemporaryName() {
    if (!kept_) io_.unlink(path_.c_str());
  }
  TemporaryName(const TemporaryName&) = delete;
  TemporaryName& operator=(const TemporaryName&) = delete;
  const std::string& path() const { return path_; }
  void keep() { kept_ = true; }

 private:
  const lodex::impl::Io& io_;
  std::string path_;
  bool kept_ = false;
};

// The path a write to path reaches: path itself, or the end of the chain of
// links at it (a relative link read from the link's directory). False with
// errno for a loop or a link that cannot be read.
bool follow_links(const lodex::impl::Io& io, std::string path, std::string& reached) {
  for (int links = 0; links <= kMaxLinks; ++links) {
    struct stat info;
    if (io.lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
      reached = std::move(path);
      return true;
    }
    std::vector<char> buffer(static_cast<size_t>(info.st_size) + 2);
    const ssize_t n = io.readlink(path.c_str(), buffer.data(), buffer.size());
    if (n < 0) return false;
    if (static_cast<size_t>(n) >= buffer.size() || n == 0) {
      errno = n == 0 ? ENOENT : EAGAIN;  // empty, or changed while it was read
      return false;
    }
    std::string target(buffer.data(), static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    if (target.front() != '/' && slash != std::string::npos) target.insert(0, path, 0, slash + 1);
    path = std::move(target);
  }
  errno = ELOOP;
  return false;
}

// Into a new file beside path, renamed over it.
bool write_beside(const lodex::impl::Io& io, const std::string& path, std::string_view text, mode_t mode,
                  std::string& problem) {
  const size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string base = path.substr(slash == std::string::npos ? 0 : slash + 1);
  if (base.empty() || base == "." || base == "..") {
    problem = strerror(EISDIR);
    return false;
  }
  // Hidden, and short enough for any base name the directory can hold.
  std::string pattern = directory + "." + base.substr(0, 200) + ".XXXXXX";
  const int fd = io.mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) {
    problem = strerror(errno);
    return false;
  }
  Descriptor file(io, fd);
  TemporaryName temporary(io, pattern);
  if (io.fchmod(file.get(), mode) != 0 || !lodex::impl::write_all(io, file.get(), text) || !file.close() ||
      io.rename(temporary.path().c_str(), path.c_str()) != 0) {
    problem = strerror(errno);
    return false;
  }
  temporary.keep();
  return true;
}

// Into what is there, opened for writing as it is (not created, not cut
// short). Where a regular file took its place meanwhile, that is replaced.
bool write_in_place(const lodex::impl::Io& io, const std::string& path, std::string_view text,
                    std::string& problem) {
  Descriptor file(io, io.open(path.c_str(), O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC, 0));
  struct stat info;
  if (file.get() < 0 || io.fstat(file.get(), &info) != 0) {
    problem = strerror(errno);
    return false;
  }
  if (S_ISREG(info.st_mode)) return write_beside(io, path, text, info.st_mode & 0777, problem);
  if (!lodex::impl::write_all(io, file.get(), text) || !file.close()) {
    problem = strerror(errno);
    return false;
  }
  return true;
}

}  // namespace

bool replace_file(const std::string& path, std::string_view text, std::string& problem,
                  const lodex::impl::Io& io) {
  std::string reached;
  if (!follow_links(io, path, reached)) {
    problem = strerror(errno);
    return false;
  }
  struct stat info;
  if (io.lstat(reached.c_str(), &info) != 0) {
    if (errno != ENOENT) {
      problem = strerror(errno);
      return false;
    }
    const mode_t mask = umask(0);
    umask(mask);
    return write_beside(io, reached, text, 0666 & ~mask, problem);
  }
  if (S_ISREG(info.st_mode)) return write_beside(io, reached, text, info.st_mode & 0777, problem);
  if (S_ISDIR(info.st_mode)) {
    problem = strerror(EISDIR);
    return false;
  }
  // A FIFO, a device; a socket cannot be opened, and says so.
  return write_in_place(io, reached, text, problem);
}

}  // namespace lodex::inspect
