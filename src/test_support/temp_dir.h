// A fresh directory for one test, removed with everything in it afterwards.
#pragma once

#include <string>

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // Writes a file (creating its parent directories) and returns its path.
  std::string write(const std::string& relative, const std::string& content) const;
  // The bytes of a file, read whole; empty when it cannot be read.
  std::string read(const std::string& relative) const;
  // Creates a directory (and its parents) and returns its path.
  std::string mkdir(const std::string& relative) const;

 private:
  std::string path_;
};
