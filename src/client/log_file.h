// The log file of LODEX_LOG: one line appended per requested package. Lines
// reach the file whole (each write ends at a line end, and the file is
// opened for appending), so that runs writing to one log at once never mix
// their lines.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "base/io.h"

namespace lodex::impl {

class LogFile {
 public:
  LogFile(const Io& io, std::string path) : io_(io), path_(std::move(path)) {}
  ~LogFile();
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  // Opens (creating) the file; false with errno when it cannot be opened.
  bool open();
  // Adds a line (its line end included). False with errno when writing
  // failed.
  bool add_line(std::string_view line);
  // Writes what is left and closes; false with errno when that failed.
  bool close();
  bool is_open() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }

 private:
  bool write_pending();

  const Io& io_;
  std::string path_;
  int fd_ = -1;
  std::string pending_;  // whole lines not written yet
};

}  // namespace lodex::impl
