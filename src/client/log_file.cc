/*
 * Appends lines to a log in batches: add_line() gathers whole lines and writes the pending ones
 * before a batch would outgrow kBatch, and close() writes the rest.
 */
#include "client/log_file.h"

#include <fcntl.h>

#include <cerrno>

namespace lodex::impl {

namespace {
// Lines are written in batches of about this size, each ending at a line end.
constexpr size_t kBatch = 4096;
}  // namespace

LogFile::~LogFile() {
  if (fd_ >= 0) close_fd(io_, fd_);
}

bool LogFile::open() {
  for (;;) {
    fd_ = io_.open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd_ >= 0 || errno != EINTR) return fd_ >= 0;
  }
}

bool LogFile::write_pending() {
  if (pending_.empty()) return true;
  const bool written = write_all(io_, fd_, pending_);
  pending_.clear();
  return written;
}

bool LogFile::add_line(std::string_view line) {
  if (!pending_.empty() && pending_.size() + line.size() > kBatch && !write_pending()) return false;
  pending_.append(line);
  return true;
}

bool LogFile::close() {
  if (fd_ < 0) return true;
  const bool written = write_pending();
  // Closing may change errno, so the error of a failed write is kept and put back: the first
  // failure is the one reported.
  const int write_error = errno;
  const int fd = fd_;
  fd_ = -1;
  const bool closed = close_fd(io_, fd) == 0;
  if (!written) errno = write_error;
  return written && closed;
}

}  // namespace lodex::impl
