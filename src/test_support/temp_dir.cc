/*
 * Makes a uniquely named directory under /tmp, resolves relative names against it, and deletes the
 * tree on destruction. Writing and making directories share one helper that creates missing
 * parents.
 */
#include "test_support/temp_dir.h"

#include <ftw.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {

// A nonzero result from remove ends the walk.
int remove_entry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

void make_parents(const std::string& path) {
  // The search starts at 1 to skip the root slash: "/tmp/x/a/b" makes "/tmp", "/tmp/x" and
  // "/tmp/x/a", not "b". Directories that already exist just make mkdir fail, which is ignored.
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1))
    ::mkdir(path.substr(0, slash).c_str(), 0755);
}

}  // namespace

TempDir::TempDir() {
  char templ[] = "/tmp/lodex-unit-XXXXXX";
  if (mkdtemp(templ) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
}

// FTW_DEPTH visits contents before their directory, which must be empty to be removed; FTW_PHYS
// keeps the walk from following links out of the tree.
TempDir::~TempDir() { nftw(path_.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS); }

std::string TempDir::write(const std::string& relative, const std::string& content) const {
  const std::string full = path_ + "/" + relative;
  make_parents(full);
  std::ofstream stream(full, std::ios::binary);
  stream.write(content.data(), static_cast<std::streamsize>(content.size()));
  return full;
}

std::string TempDir::read(const std::string& relative) const {
  std::ifstream stream(path_ + "/" + relative, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

std::string TempDir::mkdir(const std::string& relative) const {
  const std::string full = path_ + "/" + relative;
  // The added slash makes the last component count as a parent too.
  make_parents(full + "/");
  return full;
}
